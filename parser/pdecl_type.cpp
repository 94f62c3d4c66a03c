// One declaration of a TYPE section: its name (with the parameter count of
// a generic), the completion of a class declared forward, the type symbol,
// the type itself, unique copies (`T = type AnsiString(1252)`), the
// directives that may follow each kind of type, the system unit's TGUID,
// JMP_BUF and TEXCEPTADDR records and the binding of pending custom
// attributes.  And what happens when the section ends: every pointer or
// class-reference type whose target was named before its declaration gets
// the type now declared under that name.

#include <memory>
#include <string>

#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/ncon.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "parser/pfuncref.h"
#include "parser/pgenutil.h"
#include "parser/ptype.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symattr.h"
#include "symbols/symconstsym.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"

namespace {

constexpr int32_t ie_forward_without_name = 200211201;
constexpr int32_t ie_specialized_target_kind = 2016120901;
constexpr int32_t ie_forward_list_kind = 200811071;

// The words that complete a class-like type declared forward.
bool at_class_like_keyword() {
  for (ttoken word : {_CLASS, _INTERFACE, _DISPINTERFACE, _OBJCCLASS, _OBJCPROTOCOL, _OBJCCATEGORY})
    if (at_word(word)) return true;
  return false;
}

// The object kind the current completion keyword declares.
tobjecttyp object_kind_of_keyword() {
  if (at_word(_CLASS)) return odt_class;
  if (at_word(_DISPINTERFACE)) return odt_dispinterface;
  if (at_word(_OBJCCLASS)) return odt_objcclass;
  if (at_word(_OBJCPROTOCOL)) return odt_objcprotocol;
  if (at_word(_OBJCCATEGORY)) return odt_objccategory;
  switch (active_settings.interface_kind) {
    case it_interfacecorba:
      return odt_interfacecorba;
    case it_interfacejava:
      return odt_interfacejava;
    default:
      return odt_interfacecom;
  }
}

bool is_forward_object(const tdef* def) {
  return def != nullptr && def->kind == objectdef &&
         static_cast<const tobjectdef*>(def)->object_options.contains(oo_is_forward);
}

// Stops the token recording of a generic on every way out.
class ttokenrecording {
 public:
  void start(tdynamicarray* target) {
    scanner().begin_token_recording(target);
    active_ = true;
  }
  void stop() {
    if (!active_) return;
    active_ = false;
    scanner().end_token_recording();
  }
  ~ttokenrecording() {
    if (active_ && active_scanner() != nullptr && active_scanner()->is_recording_tokens())
      active_scanner()->end_token_recording();
  }

 private:
  bool active_ = false;
};

// The code page of a unique ansistring copy: "(" an integer constant
// from 0 to 65535 ")".  3314 and code page 0 for a value outside, 3203
// for a value that is no integer constant.
void read_copy_code_page(tstringdef* copy) {
  expect_token(_LKLAMMER);
  std::unique_ptr<tnode> value(parse_checked_expression(texprflags{}));
  if (value != nullptr && value->nodetype == ordconstn && def_is_integer(value->resultdef)) {
    const Tconstexprint number = static_cast<tordconstnode*>(value.get())->value;
    const bool negative = number.is_signed && number.svalue() < 0;
    if (number.overflow || negative || number.value > 65535) {
      emit_message(msg_parser_invalid_codepage);
      copy->code_page = 0;
    } else {
      copy->code_page = static_cast<uint16_t>(number.value);
    }
  } else {
    emit_message(msg_parser_illegal_expression);
  }
  expect_token(_RKLAMMER);
}

// A unique copy of the type read (`T = type Source`): a new definition
// that remembers its source and carries df_unique.
tdef* make_unique_copy(tdef* source, ttypesym* type_sym) {
  auto* stored = static_cast<tstoreddef*>(source);
  tstoreddef* copy = stored->duplicate();
  if (copy == nullptr || copy->kind == errordef) return copy;
  copy->source_def = source;
  if (source->kind == objectdef && copy->kind == objectdef) {
    // A copied class derives from its source.
    static_cast<tobjectdef*>(copy)->parent_def = static_cast<tobjectdef*>(source);
  }
  if (def_is_ansistring(copy) && scanner().token == _LKLAMMER)
    read_copy_code_page(static_cast<tstringdef*>(copy));
  if (copy->kind == pointerdef || copy->kind == classrefdef) {
    const tdef* target = static_cast<tabstractpointerdef*>(copy)->pointed_def;
    if (target != nullptr && target->kind == forwarddef && current_module != nullptr)
      current_module->forward_type_references.append(copy);
  }
  copy->def_options.include(df_unique);
  if (copy->kind == recorddef || copy->kind == objectdef)
    static_cast<tabstractrecorddef*>(copy)->set_name(type_sym->real_name);
  return copy;
}

// Hint directives into the type symbol; true when any were read.
bool read_type_hints(ttypesym* type_sym) {
  return parse_hint_directives(type_sym->sym_options, type_sym->deprecation_message);
}

void read_type_hints_and_semicolon(ttypesym* type_sym) {
  read_type_hints(type_sym);
  expect_token(_SEMICOLON);
}

void read_pointer_directives(ttypesym* type_sym) {
  read_type_hints_and_semicolon(type_sym);
  if (accept_token(_FAR)) {
    emit_message_1arg(msg_parser_pointer_type_ignored, "FAR");
    expect_token(_SEMICOLON);
  }
}

void read_object_directives(tobjectdef* object, ttypesym* type_sym, bool is_alias) {
  if (def_is_invokable_interface(object)) {
    if (!is_routine_directive(true)) read_type_hints_and_semicolon(type_sym);
    read_procvar_directives(object);
    if (read_type_hints(type_sym)) expect_token(_SEMICOLON);
  } else {
    read_type_hints_and_semicolon(type_sym);
  }
  if (!is_alias && !object->object_options.contains(oo_is_forward)) {
    if (object->object_options.contains(oo_inherits_not_specialized))
      complete_struct_method_headings(object);
    else
      run_vmt_builder(object);
  }
  if (object->object_kind == odt_cppclass && object->object_options.contains(oo_is_external))
    object->set_cpp_method_names();
  // The methods of a complete Objective-C class, protocol or category get
  // their selectors and category-helper entries (errors 3266, 5070, 3178);
  // an alias names a type prepared already.
  if (!is_alias && !object->object_options.contains(oo_is_forward) &&
      (is_objc_class_or_protocol_def(object) || is_objc_category_def(object)))
    object->prepare_objc_methods();
}

// The directives of a routine type; a function reference becomes its
// interface type here (5007 without function references).  Answers the
// definition the declaration ends with.
tdef* read_procvar_type_directives(tprocvardef* procvar, ttypesym* type_sym, tsym* generic_dummy,
                                   const tfileposinfo& position) {
  if (!is_routine_directive(true)) read_type_hints_and_semicolon(type_sym);
  {
    // A function reference's routine type belongs to no table until it
    // becomes its interface: a fatal error in its directives frees it.
    struct tunownedtype {
      tprocvardef* def;
      ttypesym* sym;
      ~tunownedtype() {
        if (def == nullptr) return;
        if (sym != nullptr && sym->type_def == def) sym->type_def = error_type;
        if (symtable_stack != nullptr) symtable_stack->remove_all(def->para_symtable);
        delete def;
      }
    } unowned{procvar->owner == nullptr && procvar->proc_options.contains(po_is_function_ref)
                  ? procvar
                  : nullptr,
              type_sym};
    read_procvar_directives(procvar);
    unowned.def = nullptr;
  }
  tdef* result = procvar;
  if (procvar->proc_options.contains(po_is_function_ref)) {
    if (mode_on(m_function_references)) {
      result = finish_function_reference_type(procvar, type_sym, generic_dummy);
      if (result == nullptr) result = error_type;
      type_sym->type_def = result;
    } else {
      emit_message_at(position, msg_sym_error_in_type_definition);
    }
    if (scanner().active_replay_count() == 0 && result != error_type)
      result->register_with_module();
  }
  if (result->kind == procvardef) {
    check_and_complete_routine_heading(
        static_cast<tabstractprocdef*>(result),
        thccflags{hcc_declaration, hcc_check, hcc_insert_hidden_paras});
  } else if (def_is_invokable_interface(result)) {
    check_and_complete_routine_heading(invoke_method_of_invokable(result),
                                       thccflags{hcc_declaration, hcc_check});
  }
  if (read_type_hints(type_sym)) expect_token(_SEMICOLON);
  return result;
}

// While the system unit is compiled: its TGUID (of 16 bytes), JMP_BUF and
// TEXCEPTADDR records become the compiler's types of those records.
void note_system_record(const std::string& lookup_name, tdef* def) {
  if (!active_settings.module_switch_set.contains(cs_compilesystem) || def->kind != recorddef)
    return;
  if (lookup_name == "TGUID") {
    if (tguid_def == nullptr && def->byte_size() == 16) tguid_def = def;
  } else if (lookup_name == "JMP_BUF") {
    if (jmp_buf_def == nullptr) jmp_buf_def = def;
  } else if (lookup_name == "TEXCEPTADDR") {
    if (texceptaddr_def == nullptr) texceptaddr_def = def;
  }
}

// A generic's parameters are registered with the module for a new
// declaration.
void register_generic_parameters(TZEObjectList* params) {
  for (int32_t i = 0; i < params->count(); ++i) {
    auto* sym = static_cast<tsym*>(params->item_at(i));
    sym->register_with_module();
    if (sym->kind == typesym && sym->symbol_type() != nullptr)
      sym->symbol_type()->register_with_module();
  }
}

// The base-name symbol of a generic (`G` for `G$1`): in Delphi mode an
// existing symbol becomes a generic dummy, elsewhere it is a duplicate;
// without one an undefined type under the base name stands for the
// generic.  Answers the dummy (nil when none was made or marked).
tsym* declare_generic_base_name(const std::string& base_written, const std::string& written_name) {
  TSymtable* table = symtable_stack->top();
  const std::string base_key = TSymtable::make_key(base_written);
  if (tsym* existing = table->find_symbol(base_key)) {
    if (mode_on(m_delphi)) {
      existing->sym_options.include(sp_generic_dummy);
      register_generic_dummy(existing, base_key);
    } else {
      emit_message_1arg(msg_sym_duplicate_identifier_error, written_name);
    }
    return existing;
  }
  tdef* undefined = cundefineddef->create(ctor_def_create{}, true);
  auto* dummy =
      static_cast<ttypesym*>(ctypesym->create(ctor_sym_create{}, base_written, undefined));
  dummy->sym_options.include(sp_generic_dummy);
  undefined->type_symbol = dummy;
  dummy->visibility = table->current_visibility;
  register_generic_dummy(dummy, base_key);
  table->add_symbol(dummy, true);
  return dummy;
}

bool may_be_generic(const tdef* def) {
  switch (def->kind) {
    case arraydef:
    case recorddef:
    case objectdef:
    case procvardef:
      return !is_any_helper_def(def);
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Forward targets

// The type symbol a forward target names inside a specialisation: the
// generic's own name there denotes the specialisation being made.
ttypesym* specialization_symbol_for(const tdef* def, const ttypesym* sym) {
  for (const TSymtable* table = def->owner; table != nullptr;) {
    tdef* enclosing = table->def_owner;
    if (enclosing == nullptr) break;
    if (auto* stored = dynamic_cast<tstoreddef*>(enclosing)) {
      if (stored->has_bound_generic_parameter()) {
        if (stored->generic_def == sym->type_def && stored->type_symbol != nullptr &&
            stored->type_symbol->kind == typesym)
          return static_cast<ttypesym*>(stored->type_symbol);
        break;
      }
    }
    table = enclosing->owner;
  }
  return nullptr;
}

const tfileposinfo& position_of_def(const tdef* def, const tfileposinfo& fallback) {
  return def->type_symbol != nullptr ? def->type_symbol->file_pos : fallback;
}

void resolve_forward_target(tabstractpointerdef* def) {
  if (def->pointed_def == nullptr || def->pointed_def->kind != forwarddef) return;
  auto* forward = static_cast<tforwarddef*>(def->pointed_def);
  if (forward->forward_name.empty()) {
    def->pointed_def = error_type;
    if (forward->owner == nullptr) delete forward;
    report_internal_error(ie_forward_without_name);
  }
  const std::string written_name = forward->forward_name;
  const tfileposinfo forward_position = forward->forward_position;
  def->pointed_def = nullptr;
  if (forward->owner == nullptr) delete forward;

  tsym* found = nullptr;
  TSymtable* table = nullptr;
  if (!lookup_symbol(TSymtable::make_key(written_name), found, table) || found == nullptr ||
      found->kind != typesym) {
    emit_message_at_1arg(forward_position, msg_sym_forward_type_not_resolved, written_name);
    def->pointed_def = error_type;
    return;
  }
  auto* sym = static_cast<ttypesym*>(found);
  const bool is_dummy = sym->sym_options.contains(sp_generic_dummy);
  if (is_dummy && sym->type_def != nullptr && sym->type_def->kind != undefineddef)
    if (ttypesym* own = specialization_symbol_for(def, sym)) sym = own;
  tdef* target = sym->type_def != nullptr ? sym->type_def : error_type;
  def->pointed_def = target;
  // What a pointer points to is in linear memory.
  if (def->kind == pointerdef && def_is_wasm_reference_type(target))
    emit_message_at(forward_position, msg_type_webassembly_reference_in_memory);
  if (target->def_options.contains(df_generic))
    def->def_options.include(df_generic);
  else
    def->def_options.exclude(df_generic);
  if (target->def_options.contains(df_specialization)) {
    def->def_options.include(df_specialization);
    tdef* target_generic = static_cast<tstoreddef*>(target)->generic_def;
    if (def->kind == pointerdef)
      def->generic_def = tpointerdef::get_shared(target_generic);
    else if (def->kind == classrefdef)
      def->generic_def = cclassrefdef->create(ctor_def_create{}, target_generic);
    else
      report_internal_error(ie_specialized_target_kind);
  }
  sym->add_references(1);
  if (def->kind == classrefdef && !is_class_def(target) && !is_objc_class_def(target)) {
    emit_message_at_1arg(position_of_def(def, forward_position),
                         msg_type_class_type_expected_but_got, target->qualified_type_name());
    // The reference stays a reference to no class, so that its uses give
    // no follow-on faults.
    def->pointed_def = error_type;
  }
  const auto* stored_target = dynamic_cast<const tstoreddef*>(target);
  if ((is_dummy && target->kind == undefineddef) ||
      (stored_target != nullptr && stored_target->is_open_generic() &&
       !same_outermost_generic(def, target)))
    emit_message_at(def->type_symbol != nullptr ? def->type_symbol->file_pos : sym->file_pos,
                    msg_parser_generics_without_specialization_cannot_be_used);
}

void check_forward_object(tobjectdef* def) {
  if (def->object_options.contains(oo_is_forward)) {
    if (!mode_on(m_zek))
      emit_message_at_1arg(position_of_def(def, current_source_position),
                           msg_type_type_is_not_completely_defined, def->qualified_type_name());
  } else if (def->is_open_generic()) {
    complete_deferred_specializations(def);
  }
}

// Empties the module's forward list on every way out, so that it never
// holds definitions of a section that ended with an error.
class tforwardlistclearer {
 public:
  explicit tforwardlistclearer(TZEObjectList& list) : list_(list) {}
  ~tforwardlistclearer() { list_.release_all(); }
  tforwardlistclearer(const tforwardlistclearer&) = delete;
  tforwardlistclearer& operator=(const tforwardlistclearer&) = delete;

 private:
  TZEObjectList& list_;
};

}  // namespace

// ---------------------------------------------------------------------------
// One declaration

tdef* resolve_forward_type_declaration(ttypesym* found, const std::string& written_name,
                                       tdef* generic_def, TZEObjectList* generic_params) {
  if (!at_class_like_keyword() || !is_forward_object(found->type_def)) {
    emit_message_1arg(msg_parser_type_redefinition, written_name);
    return nullptr;
  }
  auto* forward = static_cast<tobjectdef*>(found->type_def);
  const tobjecttyp forward_kind = forward->object_kind;
  const tobjecttyp kind = object_kind_of_keyword();
  scanner().read_next_token(true);
  tobjectdef* completed = parse_object_type(kind, written_name, found, generic_def,
                                            generic_params, forward, ht_none);
  if (forward_kind != kind)
    emit_message_1arg(msg_type_the_interface_type_of_the_forward, forward->qualified_type_name());
  return completed != nullptr ? static_cast<tdef*>(completed) : forward;
}

void read_type_declaration(bool, bool is_generic, trtti_attribute_list*& pending_attributes) {
  tscannerfile& s = scanner();
  const tfileposinfo position = current_token_position;
  std::string lookup_name = s.pattern;
  std::string written_name = s.raw_pattern;
  const std::string base_written = written_name;
  expect_token(_ID);
  if (mode_on(m_delphi)) is_generic = s.token == _LSHARPBRACKET || s.token == _LT;

  // The parameters of a generic; the symbols that nothing takes are freed
  // when the declaration ends.
  TZEObjectList* generic_params = nullptr;
  struct tparamsguard {
    TZEObjectList*& params;
    ~tparamsguard() { free_generic_parameter_list(params); }
  } params_guard{generic_params};
  if (is_generic) {
    if (current_generic_def != nullptr)
      emit_message(msg_parser_declaration_of_generic_inside_another_generic);
    if (!accept_token(_LSHARPBRACKET)) expect_token(_LT);
    generic_params = parse_generic_parameter_list(true);
    if (!accept_token(_RSHARPBRACKET)) expect_token(_GT);
    const std::string suffix =
        "$" + std::to_string(generic_params != nullptr ? generic_params->count() : 0);
    lookup_name += suffix;
    written_name += suffix;
  }

  expect_token(_EQ);
  bool unique_copy_wanted = accept_token(_TYPE);
  if (mode_on(m_mac) && at_word(_OBJECT)) s.token = _CLASS;
  ttokenrecording recording;
  std::unique_ptr<tdynamicarray> generic_tokens;
  if (is_generic) {
    generic_tokens = std::make_unique<tdynamicarray>(generic_token_block_size);
    recording.start(generic_tokens.get());
  }

  TSymtable* table = symtable_stack->top();
  ttypesym* type_sym = nullptr;
  tdef* declared_def = error_type;
  tsym* generic_dummy = nullptr;
  bool read_new_type = true;

  // An earlier declaration of the name: a class or interface declared
  // forward is completed here; anything else is a redefinition.
  tsym* found = table->find_symbol(lookup_name);
  if (found != nullptr && found->kind == typesym) {
    auto* found_type = static_cast<ttypesym*>(found);
    const tdef* found_def = found_type->type_def;
    const bool is_dummy = found->sym_options.contains(sp_generic_dummy);
    if ((found_def != nullptr && found_def->kind != undefineddef) || !is_dummy) {
      if (tdef* completed = resolve_forward_type_declaration(
              found_type, written_name, generic_counterpart_type(lookup_name), generic_params)) {
        type_sym = found_type;
        declared_def = completed;
        read_new_type = false;
      }
    }
  }

  tdef* specialization_def = nullptr;
  if (read_new_type) {
    if (is_generic && generic_params != nullptr) register_generic_parameters(generic_params);
    if (is_generic) {
      generic_dummy = declare_generic_base_name(base_written, written_name);
    } else if (found != nullptr && found->kind == typesym &&
               found->sym_options.contains(sp_generic_dummy)) {
      auto* dummy = static_cast<ttypesym*>(found);
      if (dummy->type_def != nullptr && dummy->type_def->kind == undefineddef) {
        // A generic of the same base name came first: its dummy names
        // this type too.
        type_sym = dummy;
        type_sym->type_def = error_type;
        type_sym->set_declared_name(written_name);
      }
    }
    if (!is_generic) specialization_def = generic_counterpart_type(lookup_name);
    if (type_sym == nullptr) {
      type_sym =
          static_cast<ttypesym*>(ctypesym->create(ctor_sym_create{}, written_name, error_type));
      type_sym->file_pos = position;
      type_sym->visibility = table->current_visibility;
      table->add_new_symbol(type_sym);
    }
    parse_type_expression(declared_def, type_sym, specialization_def, generic_params, false,
                          unique_copy_wanted);
    if (declared_def == nullptr) declared_def = error_type;
  }

  bool is_alias = false;
  if (declared_def != error_type) {
    if (declared_def->type_symbol != nullptr && declared_def->type_symbol != type_sym) {
      is_alias = true;
      type_sym->sym_options.include(sp_explicitrename);
    }
    if (unique_copy_wanted) {
      tdef* copy = make_unique_copy(declared_def, type_sym);
      declared_def = copy != nullptr ? copy : error_type;
    }
    if (declared_def->type_symbol == nullptr && declared_def != error_type) {
      declared_def->type_symbol = type_sym;
      if (type_sym->sym_options.contains(sp_generic_dummy)) register_generic_dummy(type_sym, "");
    }
  }

  // Outside Delphi mode the base name of a generic names the generic too.
  if (is_generic && !mode_on(m_delphi) && generic_dummy != nullptr &&
      generic_dummy->kind == typesym && generic_dummy->sym_options.contains(sp_generic_dummy)) {
    auto* dummy = static_cast<ttypesym*>(generic_dummy);
    if (dummy->type_def != nullptr && dummy->type_def->kind == undefineddef)
      dummy->type_def = declared_def;
  }

  type_sym->type_def = declared_def;
  const bool is_function_ref =
      declared_def->kind == procvardef &&
      static_cast<tprocvardef*>(declared_def)->proc_options.contains(po_is_function_ref);
  if (s.active_replay_count() == 0 && declared_def != error_type && !is_function_ref)
    declared_def->register_with_module();

  note_system_record(lookup_name, declared_def);

  switch (declared_def->kind) {
    case pointerdef:
      read_pointer_directives(type_sym);
      break;
    case objectdef:
      read_object_directives(static_cast<tobjectdef*>(declared_def), type_sym, is_alias);
      break;
    case procvardef:
      if (!is_alias) {
        // The base-name symbol follows the routine type into its interface
        // only where it took the routine type as its own above (outside
        // Delphi mode).  A Delphi placeholder keeps its undefined type, and
        // a plain type of the base name declared earlier keeps its own.
        tsym* base_name_sym = generic_dummy;
        if (base_name_sym != nullptr &&
            (base_name_sym->kind != typesym ||
             static_cast<ttypesym*>(base_name_sym)->type_def != declared_def))
          base_name_sym = nullptr;
        declared_def = read_procvar_type_directives(static_cast<tprocvardef*>(declared_def),
                                                    type_sym, base_name_sym, position);
        type_sym->type_def = declared_def;
        break;
      }
      read_type_hints_and_semicolon(type_sym);
      break;
    default:
      read_type_hints_and_semicolon(type_sym);
      break;
  }

  if ((!is_alias || unique_copy_wanted) && declared_def != error_type &&
      trtti_attribute_list::attribute_count(pending_attributes) > 0) {
    auto* stored = static_cast<tstoreddef*>(declared_def);
    if (stored->attribute_list == nullptr)
      trtti_attribute_list::bind_pending(pending_attributes, stored->attribute_list);
  }
  if (declared_def->def_options.contains(df_generic) && declared_def->owner != nullptr)
    declared_def->owner->include_option_upward(sto_has_generic);

  if (is_generic && (declared_def == error_type || !may_be_generic(declared_def))) {
    type_sym->type_def = error_type;
    emit_message(msg_parser_this_type_cannot_be_a_generic);
  }

  if (is_generic) {
    recording.stop();
    if (declared_def != error_type) {
      auto* stored = static_cast<tstoreddef*>(declared_def);
      stored->generic_tokens = std::move(generic_tokens);
      stored->type_symbol = type_sym;
    }
  }
}

// ---------------------------------------------------------------------------
// The end of a section

void resolve_forward_pointer_types() {
  if (current_module == nullptr) return;
  TZEObjectList& list = current_module->forward_type_references;
  const tforwardlistclearer clearer(list);
  for (int32_t i = 0; i < list.count(); ++i) {
    auto* def = static_cast<tdef*>(list.item_at(i));
    if (def == nullptr) continue;
    switch (def->kind) {
      case pointerdef:
      case classrefdef:
        resolve_forward_target(static_cast<tabstractpointerdef*>(def));
        break;
      case objectdef:
        check_forward_object(static_cast<tobjectdef*>(def));
        break;
      default:
        report_internal_error(ie_forward_list_kind);
    }
  }
}

tforwardtypesection::tforwardtypesection() : module_(current_module) {
  if (module_ == nullptr) return;
  TZEObjectList& list = module_->forward_type_references;
  saved_.reserve(static_cast<std::size_t>(list.count()));
  for (int32_t i = 0; i < list.count(); ++i) saved_.push_back(list.item_at(i));
  list.release_all();
}

tforwardtypesection::~tforwardtypesection() {
  if (module_ == nullptr) return;
  TZEObjectList& list = module_->forward_type_references;
  // A section that ends early (an abort before its end) leaves pointer and
  // class-reference types at their forward placeholders: nothing else owns
  // those.
  for (int32_t i = 0; i < list.count(); ++i) {
    auto* def = static_cast<tdef*>(list.item_at(i));
    if (def == nullptr || (def->kind != pointerdef && def->kind != classrefdef)) continue;
    auto* pointer = static_cast<tabstractpointerdef*>(def);
    tdef* target = pointer->pointed_def;
    if (target == nullptr || target->kind != forwarddef || target->owner != nullptr) continue;
    pointer->pointed_def = error_type;
    delete target;
  }
  list.release_all();
  for (TZEObject* item : saved_) list.append(item);
}
