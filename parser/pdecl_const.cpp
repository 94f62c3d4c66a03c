// What one declaration of a CONST or RESOURCESTRING section creates: an
// untyped constant by the kind of its folded value, a typed constant as a
// static variable whose data the typed-constant reader writes, and a
// resource string.

#include <cstring>
#include <memory>
#include <string>

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "parser/pfuncref.h"
#include "parser/psynth.h"
#include "parser/ptconst.h"
#include "parser/ptype.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

constexpr int32_t ie_empty_constant_name = 9584582;

// Puts the source position of a declaration's identifier in force while
// its symbol is made, so that the symbol and the messages about its value
// carry the identifier's position; the old positions come back after.
class tdeclarationposition {
public:
  explicit tdeclarationposition(const tfileposinfo& position)
      : token_position_(current_token_position), source_position_(current_source_position) {
    current_token_position = position;
    current_source_position = position;
  }
  ~tdeclarationposition() {
    current_token_position = token_position_;
    current_source_position = source_position_;
  }
  tdeclarationposition(const tdeclarationposition&) = delete;
  tdeclarationposition& operator=(const tdeclarationposition&) = delete;

private:
  tfileposinfo token_position_;
  tfileposinfo source_position_;
};

bool is_com_or_corba_interface(const tobjectdef* def) {
  return def->object_kind == odt_interfacecom || def->object_kind == odt_interfacecorba;
}

// The constant symbol for a type node: a GUID for an interface that has
// one, otherwise nil after 3180 or 3203.
tconstsym* constant_from_type(const std::string& name, const ttypenode* node) {
  tdef* def = node->type_def;
  if (def != nullptr && def->kind == objectdef) {
    auto* object = static_cast<tobjectdef*>(def);
    if (object->is_interface_kind()) {
      if (is_com_or_corba_interface(object) &&
          object->object_options.contains(oo_has_valid_guid) && object->interface_guid)
        return cconstsym->create(ctor_sym_create_with_data{}, name, constguid,
                                 object->interface_guid.get(), def);
      emit_message_1arg(msg_parser_interface_has_no_interface_identification,
                        def->display_name());
      return nullptr;
    }
  }
  emit_message(msg_parser_illegal_expression);
  return nullptr;
}

tconstsym* constant_from_string(const std::string& name, const tstringconstnode* node) {
  if (node->kind == cst_widestring || node->kind == cst_unicodestring)
    return cconstsym->create(ctor_sym_create_wide_text{}, name, constwstring, node->wide_value);
  tdef* type = nullptr;
  if (node->resultdef != nullptr && def_is_ansistring(node->resultdef) &&
      static_cast<const tstringdef*>(node->resultdef)->code_page != 0)
    type = node->resultdef;
  const std::string_view characters(node->value.empty() ? "" : node->value.data(),
                                    static_cast<std::size_t>(node->length));
  return cconstsym->create(ctor_sym_create_text{}, name, conststring, characters, type);
}

// The constant of SizeOf or BitSizeOf of a generic parameter; 3372 first
// outside a generic, and 3203 for any other built-in.
tconstsym* constant_from_inline(const std::string& name, const tinlinenode* node) {
  if (!parsing_generic) emit_message(msg_parser_expression_cannot_be_evaluated_at_compile);
  switch (node->inlinenumber) {
    case in_sizeof_x:
      return cconstsym->create(ctor_sym_create_ordinal{}, name, constord,
                               constexpr_from_int64(1), node->resultdef);
    case in_bitsizeof_x:
      return cconstsym->create(ctor_sym_create_ordinal{}, name, constord,
                               constexpr_from_int64(8), node->resultdef);
    default:
      emit_message(msg_parser_illegal_expression);
      return nullptr;
  }
}

tconstsym* constant_from_node(const std::string& name, tnode* node) {
  switch (node->nodetype) {
    case ordconstn: {
      auto* ord = static_cast<tordconstnode*>(node);
      if (ord->resultdef != nullptr && ord->resultdef->kind == pointerdef)
        return cconstsym->create(ctor_sym_create_ordinal_pointer{}, name, constpointer,
                                 static_cast<uint32_t>(ord->value.value), ord->resultdef);
      return cconstsym->create(ctor_sym_create_ordinal{}, name, constord, ord->value,
                               ord->resultdef);
    }
    case stringconstn: return constant_from_string(name, static_cast<tstringconstnode*>(node));
    case realconstn: {
      const double value = static_cast<trealconstnode*>(node)->value;
      return cconstsym->create(ctor_sym_create_with_data{}, name, constreal, &value,
                               node->resultdef);
    }
    case setconstn: {
      auto* set = static_cast<tsetconstnode*>(node);
      const tconstsetbytes empty{};
      const tconstsetbytes* bytes = set->value ? set->value.get() : &empty;
      return cconstsym->create(ctor_sym_create_with_data{}, name, constset, bytes,
                               node->resultdef);
    }
    case pointerconstn:
      return cconstsym->create(ctor_sym_create_ordinal_pointer{}, name, constpointer,
                               static_cast<tpointerconstnode*>(node)->value, node->resultdef);
    case niln:
      return cconstsym->create(ctor_sym_create_ordinal{}, name, constnil,
                               constexpr_from_int64(0), node->resultdef);
    case typen: return constant_from_type(name, static_cast<ttypenode*>(node));
    case inlinen: return constant_from_inline(name, static_cast<tinlinenode*>(node));
    default:
      // A constant generic parameter stands in for a value not known yet.
      if (node->flags.contains(nf_generic_para))
        return cconstsym->create(ctor_sym_create_ordinal{}, name, constnil,
                                 constexpr_from_int64(0), node->resultdef);
      emit_message(msg_parser_illegal_expression);
      return nullptr;
  }
}

// The resource string made of the value, by the width of the system
// unit's Char; nil after 3203 for a value that is no text.
tconstsym* resource_string_from_node(const std::string& name, tnode* node) {
  const bool wide_char = system_char_is_wide();
  if (is_char_constant(node)) {
    const auto value = static_cast<uint8_t>(static_cast<tordconstnode*>(node)->value.value);
    if (!wide_char) {
      const char byte = static_cast<char>(value);
      return cconstsym->create(ctor_sym_create_text{}, name, constresourcestring,
                               std::string_view(&byte, 1), nullptr);
    }
    tcompilerwidestring* text = nullptr;
    new_widestring(text);
    widestring_append_char(text, static_cast<tcompilerwidechar>(value));
    tconstsym* sym =
        cconstsym->create(ctor_sym_create_wide_text{}, name, constwresourcestring, text);
    dispose_widestring(text);
    return sym;
  }
  if (node->nodetype != stringconstn) {
    emit_message(msg_parser_illegal_expression);
    return nullptr;
  }
  auto* text = static_cast<tstringconstnode*>(node);
  const bool is_wide = text->kind == cst_widestring || text->kind == cst_unicodestring;
  if (wide_char) {
    if (!is_wide) text->convert_representation(unicodestring_def);
    return cconstsym->create(ctor_sym_create_wide_text{}, name, constwresourcestring,
                             text->wide_value);
  }
  if (is_wide) text->convert_representation(ansistring_def_for_code_page());
  const std::string_view characters(text->value.empty() ? "" : text->value.data(),
                                    static_cast<std::size_t>(text->length));
  return cconstsym->create(ctor_sym_create_text{}, name, constresourcestring, characters,
                           nullptr);
}

// Hint directives after a constant, into the symbol (a message read
// without a symbol is dropped).
void read_constant_hints(tconstsym* sym) {
  tsymoptions options;
  std::unique_ptr<std::string> message;
  parse_hint_directives(options, message);
  if (sym == nullptr) return;
  sym->sym_options = sym->sym_options + options;
  if (message) sym->deprecation_message = std::move(message);
}

bool is_structure_table(const TSymtable* table) {
  return table->symtable_type == ObjectSymtable || table->symtable_type == recordsymtable;
}

}  // namespace

tconstsym* read_constant_declaration(const std::string& name, const tfileposinfo& position,
                                     tnodetype& value_kind) {
  if (name.empty()) report_internal_error(ie_empty_constant_name);
  std::unique_ptr<tnode> value(parse_checked_expression(texprflags{ef_accept_equal}));
  if (!value) return nullptr;
  tdeclarationposition at_identifier(position);
  value_kind = value->nodetype;
  tconstsym* sym = constant_from_node(name, value.get());
  if (sym != nullptr) {
    sym->file_pos = position;
    if (value->flags.contains(nf_generic_para)) {
      sym->sym_options.include(sp_generic_const);
      sym->sym_options.include(sp_generic_para);
    }
  }
  return sym;
}

// The "=" branch of a constant section: the constant, its hints, its
// visibility, the table and the module, then ";".
void read_untyped_constant(const std::string& name, const tfileposinfo& position) {
  expect_token(_EQ);
  tnodetype kind{};
  tconstsym* sym = read_constant_declaration(name, position, kind);
  // Freed here when the hints or the duplicate check end the compile
  // before the table took it.
  std::unique_ptr<tconstsym> held(sym);
  read_constant_hints(sym);
  if (sym != nullptr) {
    TSymtable* table = symtable_stack->top();
    sym->visibility = table->current_visibility;
    table->add_symbol(held.get(), true);
    held.release();
    sym->register_with_module();
  }
  expect_token(_SEMICOLON);
}

// The directives of a routine type written in place, after the type and
// before "=", and the completion of its heading.  A ";" followed by no
// directive ends the declaration without a value (false after 3157).
bool read_routine_type_directives(tdef*& type, tstaticvarsym* sym) {
  const bool semicolon = accept_token(_SEMICOLON);
  if (is_routine_directive(true)) {
    read_procvar_directives(type);
  } else if (semicolon) {
    emit_message(msg_parser_procedure_directive_expected);
    return false;
  }
  if (type->kind == procvardef &&
      static_cast<tprocvardef*>(type)->proc_options.contains(po_is_function_ref)) {
    // "reference to" written in place becomes its interface, as for a
    // variable.
    type = finish_function_reference_type(type, nullptr, nullptr);
    sym->assign_type(type);
    if (active_scanner()->active_replay_count() == 0)
      if (auto* stored = dynamic_cast<tstoreddef*>(type)) stored->register_with_module();
  }
  if (type->kind == procvardef)
    check_and_complete_routine_heading(
        static_cast<tprocvardef*>(type),
        thccflags{hcc_declaration, hcc_check, hcc_insert_hidden_paras});
  return true;
}

// The ":" branch of a constant section: the type, the variable symbol and
// the value through the typed-constant reader.
void read_typed_constant(const std::string& name, const tfileposinfo& position,
                         bool within_structure) {
  current_block_type = bt_const_type;
  expect_token(_COLON);
  tdef* type = nullptr;
  parse_anonymous_type(type, false, nullptr);
  current_block_type = bt_const;

  const bool writable = active_settings.local_switch_set.contains(cs_typed_const_writable);
  const tvarspez specifier = writable ? vs_value : vs_const;

  tstaticvarsym* sym = nullptr;
  {
    tdeclarationposition at_identifier(position);
    TSymtable* table = symtable_stack->top();
    if (is_structure_table(table)) {
      if (type == current_struct_def)
        emit_message_1arg(msg_type_type_is_not_completely_defined, type->display_name());
      tfieldvarsym* field = cfieldvarsym->create(ctor_sym_create{}, name, specifier, type,
                                                 tvaroptions());
      field->file_pos = position;
      table->add_symbol(field, true);
      sym = turn_field_into_static_variable(static_cast<tabstractrecordsymtable*>(table), field);
    } else {
      tstaticvarsym* variable =
          cstaticvarsym->create(ctor_sym_create{}, name, specifier, type, tvaroptions());
      variable->file_pos = position;
      variable->visibility = table->current_visibility;
      table->add_symbol(variable, true);
      sym = variable;
    }
    sym->register_with_module();
  }

  if ((type->kind == procvardef || def_is_function_reference_interface(type)) &&
      type->type_symbol == nullptr && !read_routine_type_directives(type, sym))
    return;

  expect_token(_EQ);
  // The data goes to the module's typed-constant data; the writable and
  // read-only lists are told apart by the symbol's specifier until the
  // module keeps one list per kind.
  parse_typed_constant_decl(nullptr, sym, within_structure);
}

// The "=" branch of a resource-string section.
void read_resource_string(const std::string& name, const tfileposinfo& position) {
  expect_token(_EQ);
  std::unique_ptr<tnode> value(parse_checked_expression(texprflags{ef_accept_equal}));
  tconstsym* sym = nullptr;
  {
    tdeclarationposition at_identifier(position);
    if (value) sym = resource_string_from_node(name, value.get());
    if (sym != nullptr) sym->file_pos = position;
  }
  read_constant_hints(sym);
  if (sym != nullptr) symtable_stack->top()->add_symbol(sym, true);
  expect_token(_SEMICOLON);
}
