// Typed constants and initialised variables: the entry that reads a
// declaration's value, the builder's life, the dispatch by kind of type and
// the placement of the finished data in its section.

#include "parser/ptconst.h"

#include <memory>
#include <utility>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/node.h"
#include "optimize/wpobase.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pvar.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

const TClassOf<tasmlisttypedconstbuilder, ttypedconstbuilderclass> tasmlisttypedconstbuilder_class;
// parse_typed_constant_decl creates its builder through this pointer, so pointing it at another
// class object changes the builder for later declarations.
const ttypedconstbuilderclass* typed_constant_builder_class = &tasmlisttypedconstbuilder_class;

// ---------------------------------------------------------------------------
// The builders

// The operations of the base builder that a subclass provides.
void ttypedconstbuilder::parse_array_value(tdef*) {
  // Reaching a base version means that the builder class in use lacks an override for this kind of
  // type; the message names the operation. The others below work the same way.
  abstract_method_error("ttypedconstbuilder.parse_array_value");
}
void ttypedconstbuilder::parse_procvar_value(tdef*) {
  abstract_method_error("ttypedconstbuilder.parse_procvar_value");
}
void ttypedconstbuilder::parse_record_value(tdef*) {
  abstract_method_error("ttypedconstbuilder.parse_record_value");
}
void ttypedconstbuilder::parse_object_value(tdef*) {
  abstract_method_error("ttypedconstbuilder.parse_object_value");
}
// The node comes by reference so that an override can replace the tree. Whatever the variable
// holds afterwards is deleted by parse_one_value, so an override that frees the tree itself must
// also update the pointer.
void ttypedconstbuilder::emit_ordinal_value(tdef*, tnode*&) {
  abstract_method_error("ttypedconstbuilder.emit_ordinal_value");
}
void ttypedconstbuilder::emit_float_value(tdef*, tnode*&) {
  abstract_method_error("ttypedconstbuilder.emit_float_value");
}
void ttypedconstbuilder::emit_classref_value(tdef*, tnode*&) {
  abstract_method_error("ttypedconstbuilder.emit_classref_value");
}
void ttypedconstbuilder::emit_pointer_value(tdef*, tnode*&) {
  abstract_method_error("ttypedconstbuilder.emit_pointer_value");
}
void ttypedconstbuilder::emit_set_value(tdef*, tnode*&) {
  abstract_method_error("ttypedconstbuilder.emit_set_value");
}
void ttypedconstbuilder::emit_enum_value(tdef*, tnode*&) {
  abstract_method_error("ttypedconstbuilder.emit_enum_value");
}
void ttypedconstbuilder::emit_string_value(tdef*, tnode*&) {
  abstract_method_error("ttypedconstbuilder.emit_string_value");
}

// Two stores are set up: data_builder collects the value itself, and separate_data_list takes data
// that is placed apart from it, in the al_const list.
tasmlisttypedconstbuilder::tasmlisttypedconstbuilder(tabstractvarsym* sym)
    : ttypedconstbuilder(sym),
      var_sym(sym),
      data_builder(typed_const_builder_class->create(
          ctor_tcb_create{}, ttcasmlistoptions{tcalo_make_dead_strippable, tcalo_apply_constalign})),
      separate_data_list(std::make_unique<TAsmList>()) {}

// Defaulted here, where TAsmList is a complete type, as the unique_ptr member needs that to delete
// its list.
tasmlisttypedconstbuilder::~tasmlisttypedconstbuilder() = default;

namespace {

// Parses one expression of a value and hands it to an emit operation; the
// tree left afterwards is freed.
template <typename Emit>
void parse_one_value(Emit emit) {
  tnode* node = parse_checked_expression(texprflags{ef_accept_equal});
  struct tguard {
    // A reference, not a copy: the emit operation may replace the tree, and the one present at the
    // end must be freed. Null is fine too, since deleting it does nothing.
    tnode*& node;
    ~tguard() { delete node; }
  } guard{node};
  emit(node);
}

}  // namespace

// Arrays, records, objects and procedural variables parse their own syntax; the simple kinds read
// one expression and pass it to their emit operation. The former block types are saved in locals,
// so the method can be entered again for the parts of a structured value.
void tasmlisttypedconstbuilder::dispatch_typed_const(tdef* def) {
  const tblock_type saved_outer = outer_block_type;
  const tblock_type saved_block = current_block_type;
  // Has to come before the next assignment; the other way round, the outer block type would become
  // bt_const instead of the caller's.
  outer_block_type = current_block_type;
  current_block_type = bt_const;
  struct trestore {
    tasmlisttypedconstbuilder* builder;
    tblock_type outer;
    tblock_type block;
    // Also runs when parsing throws, so an error inside a value does not leave the parser in
    // bt_const.
    ~trestore() {
      builder->outer_block_type = outer;
      current_block_type = block;
    }
  } restore{this, saved_outer, saved_block};

  switch (def->kind) {
    case arraydef:
      parse_array_value(def);
      break;
    case recorddef:
      parse_record_value(def);
      break;
    case objectdef:
      parse_object_value(def);
      break;
    case procvardef:
      parse_procvar_value(def);
      break;
    case orddef:
      parse_one_value([&](tnode*& node) {
        // A C-style boolean is converted to the declared type before it is emitted; other ordinals
        // are handed on as parsed.
        if (def_is_c_boolean(def)) insert_implicit_conversion(node, def);
        emit_ordinal_value(def, node);
      });
      break;
    case floatdef:
      parse_one_value([&](tnode*& node) { emit_float_value(def, node); });
      break;
    case classrefdef:
      parse_one_value([&](tnode*& node) {
        // A class table stored as a constant lets instances of the class be
        // made through the reference: whole-program optimisation is told.
        if (node->nodetype == loadvmtaddrn && node->resultdef != nullptr &&
            node->resultdef->kind == classrefdef) {
          // The pointed-to type may be null or no object type, so both are tested before the cast.
          tdef* loaded = static_cast<tclassrefdef*>(node->resultdef)->pointed_def;
          if (loaded != nullptr && loaded->kind == objectdef &&
              (wpo_manager == nullptr || wpo_manager->current_routine_is_live()))
            static_cast<tobjectdef*>(loaded)->note_created_via_class_ref();
        }
        emit_classref_value(def, node);
      });
      break;
    case pointerdef:
      parse_one_value([&](tnode*& node) { emit_pointer_value(def, node); });
      break;
    case setdef:
      parse_one_value([&](tnode*& node) { emit_set_value(def, node); });
      break;
    case enumdef:
      parse_one_value([&](tnode*& node) { emit_enum_value(def, node); });
      break;
    case stringdef:
      parse_one_value([&](tnode*& node) { emit_string_value(def, node); });
      break;
    // Skipping to a closing bracket or the semicolon lets parsing resume near the end of the
    // declaration, so one bad type does not cause a run of further errors.
    case errordef:
      // The error was reported with the type: skip the value.
      if (token() == _LKLAMMER)
        skip_to_token(_RKLAMMER);
      else
        skip_to_token(_SEMICOLON);
      break;
    default:
      emit_message(msg_parser_typed_constants_of_classes_or_interfaces);
      break;
  }
}

// The type must not be null, because the dispatch reads its kind at once;
// parse_typed_constant_decl tests that beforehand.
void tasmlisttypedconstbuilder::parse_into_data() { dispatch_typed_const(var_sym->var_type); }

// ---------------------------------------------------------------------------
// The finished data

void finish_typed_constant_data(tasmlisttypedconstbuilder& builder, TAsmList*& data_list,
                                TAsmList*& separate_list, TAsmSectiontype& section) {
  tabstractvarsym* variable = builder.var_sym;
  // The cast is unchecked, so the symbol must really be a normal variable by the time its data is
  // finished.
  const auto* normal = static_cast<const tabstractnormalvarsym*>(variable);
  // A symbol needed outside becomes global. Any other is private extern where the target supports
  // hidden symbols, and stays local elsewhere.
  TAsmsymbind bind = AB_LOCAL;
  if (normal->needs_global_symbol())
    bind = AB_GLOBAL;
  else if (target_info.flags.contains(tf_supports_hidden_symbols))
    bind = AB_PRIVATE_EXTERN;
  const std::string name = variable->linker_name();
  TAsmSymbol* symbol = current_asm_data->declare_symbol(name, bind, AT_DATA, variable->var_type);
  // sec_data is the default. A section named in the source comes first, so a vs_const static
  // variable with vo_has_section lands in sec_user and not in sec_rodata. A constant with
  // vo_force_finalize stays in sec_data.
  section = sec_data;
  std::string section_name = name;
  if (variable->var_options.contains(vo_has_section) && variable->kind == staticvarsym) {
    section = sec_user;
    section_name = static_cast<tstaticvarsym*>(variable)->section_name;
  } else if (variable->var_kind == vs_const &&
             !variable->var_options.contains(vo_force_finalize)) {
    section = sec_rodata;
  }
  const int32_t alignment =
      variable->var_type != nullptr ? variable->var_type->natural_alignment() : 1;
  data_list = builder.data_builder->finished_list(symbol, variable->var_type, section,
                                                  section_name, alignment);
  // The builder keeps ownership, so the caller must use this list before the builder is destroyed.
  separate_list = builder.separate_data_list.get();
}

// The value, hints, linkage words and section name are read before the data is placed, because the
// section and the symbol's attributes must be settled by the time finish_typed_constant_data reads
// them.
void parse_typed_constant_decl(TAsmList* list, tabstractvarsym* sym, bool within_structure) {
  sym->var_options.include(vo_is_typed_const);
  sym->var_state = vs_initialised;
  sym->register_class = vr_none;

  const tfileposinfo saved_position = current_source_position;
  // The position moves to the symbol for the rest of the function; the guard below restores it on
  // every return and on an exception.
  current_source_position = sym->file_pos;
  struct trestore {
    tfileposinfo position;
    ~trestore() { current_source_position = position; }
  } restore{saved_position};

  // Lives until the function ends, since the placement at the bottom still reads its lists.
  std::unique_ptr<tasmlisttypedconstbuilder> builder(
      typed_constant_builder_class->create(ctor_typedconstbuilder_create{}, sym));
  if (sym->var_type != nullptr) builder->parse_into_data();

  parse_hint_directives(sym->sym_options, sym->deprecation_message);
  expect_token(_SEMICOLON);

  // Within a structure, the tokens after the semicolon are left for the caller.
  if (!within_structure) {
    const tscannerfile& scan = scanner();
    const tmodeswitches& modes = active_settings.mode_switch_set;
    const tlocalswitches& switches = active_settings.local_switch_set;
    // The linkage words arrive as identifiers, so the keyword is tested too; an ordinary name that
    // starts the next declaration does not match.
    const bool at_linkage_word =
        scan.token == _ID &&
        (scan.keyword_token == _CVAR || scan.keyword_token == _EXPORT ||
         scan.keyword_token == _PUBLIC || scan.keyword_token == _EXTERNAL ||
         scan.keyword_token == _WEAKEXTERNAL);
    // In m_mac mode either switch is enough to enter the directive parser, even with no linkage
    // word in the source.
    if ((modes.contains(m_cvar_support) && at_linkage_word) ||
        (modes.contains(m_mac) &&
         (switches.contains(cs_external_var) || switches.contains(cs_externally_visible))))
      parse_variable_linkage_directives(sym);
    const TSymtable* table = symtable_stack->top();
    if ((table->symtable_type == globalsymtable || table->symtable_type == staticsymtable) &&
        token() == _ID && scanner().keyword_token == _SECTION) {
      const std::string section = parse_section_name();
      if (!section.empty()) {
        // An external variable has its storage elsewhere, so choosing a section for it here makes
        // no sense.
        if (sym->var_options.contains(vo_is_external) ||
            sym->var_options.contains(vo_is_weak_external))
          emit_message(msg_parser_variables_being_declared_as_external_cannot);
        if (sym->kind != staticvarsym) {
          emit_message(msg_parser_non_static_and_non_global_variables);
        } else {
          // The name and the option belong together: finish_typed_constant_data reads the name
          // only when vo_has_section is set.
          static_cast<tstaticvarsym*>(sym)->section_name = section;
          sym->var_options.include(vo_has_section);
        }
      }
    }
  }

  if (!parsing_generic && sym->kind == staticvarsym &&
      lives_in_wasm_global(static_cast<tstaticvarsym*>(sym))) {
    // A WebAssembly global starts as zero, or as the null reference, which
    // is the only value a typed constant of a reference type can have.
    if (!def_is_wasm_reference_type(sym->var_type))
      emit_message_at(sym->file_pos, msg_type_webassembly_global_initial_value);
    else if (current_asm_data != nullptr)
      node_utilities_class->allocate_static_variable(static_cast<tstaticvarsym*>(sym));
    // Leaves before any data is placed, so what the builder collected is discarded with it.
    return;
  }

  // While a generic is parsed, the declaration is read and checked but no data is placed for it.
  if (!parsing_generic) {
    if (sym->var_options.contains(vo_is_public) && current_module != nullptr)
      current_module->declare_defined_asm_symbol(sym->linker_name(), AB_GLOBAL, AT_DATA);
    // Without a module's assembler data (a declaration read on its own)
    // the data has nowhere to go.
    if (current_asm_data != nullptr) {
      TAsmList* data = nullptr;
      TAsmList* separate = nullptr;
      TAsmSectiontype section = sec_none;
      // The call also reports the section, which picks the target list when the caller passed
      // none: a plain constant then goes to the list for sec_rodata.
      finish_typed_constant_data(*builder, data, separate, section);
      (list != nullptr ? *list : typed_constant_list(section)).append_list(*data);
      // Separate data goes to al_const even when the caller gave its own list. That list is made
      // on first use, and the test avoids creating it for nothing.
      if (separate->first != nullptr) {
        std::unique_ptr<TAsmList>& constants = current_asm_data->lists[al_const];
        if (constants == nullptr) constants = std::make_unique<TAsmList>();
        constants->append_list(*separate);
      }
    }
  }
}
