// Synthetic routines: routines the compiler declares itself (forward, with a
// synthetic kind and kind-specific data) and whose bodies it writes as
// Pascal source text once the declarations of their table are complete.
// The texts are read by the ordinary parser as the routines'
// implementations, inside one compiler-made-code context per walk.

#include "parser/psynth.h"

#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/pgentext.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symstack.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Each of these numbers is passed to report_internal_error at a single place in this file, so a
// reported number tells which assumption about the routines was broken.
constexpr int32_t ie_kind_never_made = 2011032801;
constexpr int32_t ie_invoke_helper_outside_object = 2023061107;
constexpr int32_t ie_wrapper_without_data = 2015090801;
constexpr int32_t ie_name_taken_by_non_routine = 2011040601;

// The verbosity bit under which warnings are shown.
constexpr int32_t warnings_shown_bit = 0x8;

// "result:=" for a function.
void append_result_assignment(std::string& text, const tprocdef* def) {
  // A missing return type counts as none, just like void_def, so a procedure's text stays "begin "
  // while a function's becomes "begin result:=".
  if (def->return_def != nullptr && def->return_def != void_def) text += "result:=";
}

// Whether the body is read as a class method's: class methods but class
// constructors and destructors.
bool parses_as_class_method(const tprocdef* def) {
  return def->proc_options.contains(po_classmethod) && def->proc_type != potype_constructor &&
         def->proc_type != potype_destructor;
}

// The routine a call-through or no-parameter call calls.
tprocdef* called_routine(const tprocdef* def) {
  // The synthetic data is an untyped pointer whose meaning depends on synthetic_kind, so this cast
  // is valid only for tsk_callthrough and tsk_call_no_parameters. An interface wrapper stores a
  // tinterfacewrapperdata in the same place.
  return static_cast<tprocdef*>(def->synthetic_data());
}

// Switches warnings off while the body of an abstract method is parsed
// and on again afterwards, also when the parse ends by a fatal message.
class twarningsoffguard {
public:
  // The mask is read once, before anything is switched. If warnings were already off, neither "W-"
  // nor "W+" is issued, so the guard does not turn on warnings that were off before it.
  twarningsoffguard() : switched_((compile_status.verbosity_mask & warnings_shown_bit) != 0) {
    if (switched_) parse_verbosity_letters("W-");
  }
  ~twarningsoffguard() {
    if (switched_) parse_verbosity_letters("W+");
  }
  twarningsoffguard(const twarningsoffguard&) = delete;
  twarningsoffguard& operator=(const twarningsoffguard&) = delete;

private:
  bool switched_;
};

// Closes the context when the walk ends, also by a fatal message.
class tcontextguard {
public:
  explicit tcontextguard(tgeneratedcodecontext& context) : context_(context) {}
  ~tcontextguard() noexcept {
    // The destructor is noexcept, so an exception leaving it would terminate the program; the
    // closing therefore goes through run_cleanup.
    run_cleanup([this] { close_generated_code_context(context_); });
  }
  tcontextguard(const tcontextguard&) = delete;
  tcontextguard& operator=(const tcontextguard&) = delete;

private:
  // Borrowed, not owned: the context must outlive the guard.
  tgeneratedcodecontext& context_;
};

// The tables nested in the definition whose synthetic routines are
// implemented with those of its table: a routine's local table, the
// member table of a record or of an object type that is neither external
// nor a unique alias.
TSymtable* nested_table_of(tdef* def) {
  switch (def->kind) {
    case procdef: {
      auto* routine = static_cast<tprocdef*>(def);
      // Only a real local table is walked; a routine whose local_symtable is of another table type
      // is treated as having none.
      if (routine->local_symtable != nullptr &&
          routine->local_symtable->symtable_type == localsymtable)
        return routine->local_symtable;
      return nullptr;
    }
    case objectdef: {
      auto* object = static_cast<tobjectdef*>(def);
      if (object->object_options.contains(oo_is_external) || object->is_unique_alias())
        return nullptr;
      return object->member_table;
    }
    case recorddef:
      return static_cast<tabstractrecorddef*>(def)->member_table;
    default:
      return nullptr;
  }
}

// Handles a table's own routines first and then descends, depth first, into the tables of its
// definitions. The count is read again on each step, so definitions appended while bodies are
// being parsed are still visited.
void implement_synthetic_routines_nested(TSymtable* symtable) {
  implement_synthetic_routines_of_table(symtable);
  TDefList& defs = *symtable->def_list;
  for (int32_t i = 0; i < defs.count(); ++i) {
    TSymtable* nested = nested_table_of(defs.item_at(i));
    if (nested != nullptr) implement_synthetic_routines_nested(nested);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Text pieces

void synthetic_argument_list(std::string& text, const tprocdef* def) {
  if (def->para_list == nullptr) return;
  bool first = true;
  for (int32_t i = 0; i < def->para_list->count(); ++i) {
    const tparavarsym* para = def->para_list->item_at(i);
    // Hidden parameters take no part in the written call: a routine with a hidden self and visible
    // a and b gives "&a,&b".
    if (para->var_options.contains(vo_is_hidden_para)) continue;
    // The separator depends on what was written, not on the index; testing i > 0 would give a
    // leading comma when the first parameter is hidden.
    if (!first) text += ',';
    first = false;
    // In Pascal source, "&" makes the following word an identifier even when it is a reserved
    // word, so a parameter named "type" still parses.
    text += '&';
    text += para->real_name;
  }
}

void synthetic_unit_qualifier(std::string& text, const tprocdef* def) {
  // The text is replaced here, not appended to as in synthetic_argument_list, so callers build the
  // qualifier in a string of its own.
  text.clear();
  const TSymtable* table = def->owner;
  // A table with a def_owner belongs to a definition such as a record, object or routine, so its
  // routines are not at unit level and get no qualifier.
  if (table == nullptr || table->def_owner != nullptr || table->real_name.empty() ||
      table->module_id == 0)
    return;
  if (table->symtable_type != globalsymtable && table->symtable_type != staticsymtable) return;
  text += '\x01';
  text += table->real_name;
  text += '.';
}

std::string synthetic_body_text(const tprocdef* def) {
  std::string text;
  switch (def->synthetic_kind) {
    // For a function with parameters a and b whose target is Bar in unit Foo, the text is "begin
    // result:=", character 1, then "Foo.Bar(&a,&b) end;".
    case tsk_callthrough: {
      const tprocdef* target = called_routine(def);
      // An empty text is the signal for missing data; implement_callthrough turns it into an
      // internal error.
      if (target == nullptr) return text;
      std::string qualifier;
      synthetic_unit_qualifier(qualifier, target);
      text = "begin ";
      append_result_assignment(text, def);
      text += qualifier + routine_name(target) + "(";
      // The arguments are the names of def's parameters, not the target's, because the text is
      // parsed as def's body and only def's names are in scope there.
      synthetic_argument_list(text, def);
      text += ") end;";
      break;
    }
    case tsk_block_invoke_procvar:
      text = "begin ";
      append_result_assignment(text, def);
      text +=
          "__ZEK_BLOCK_INVOKE_PV_TYPE(PZEK_Block_literal_complex_procvar(ZEK_Block_Self)^.pv)(";
      synthetic_argument_list(text, def);
      text += ") end;";
      break;
    case tsk_interface_wrapper: {
      const auto* data = static_cast<const tinterfacewrapperdata*>(def->synthetic_data());
      if (data == nullptr || data->method == nullptr) return text;
      // The wrapper is entered with self pointing at the interface's place within the instance, so
      // the offset is taken off before the method is called. With offset 16, a self of 0x1010
      // becomes 0x1000, the start of the instance.
      text = "begin pointer(self):=pointer(self) - " + std::to_string(data->offset) + ";";
      append_result_assignment(text, def);
      text += "&" + routine_name(data->method) + "(";
      synthetic_argument_list(text, def);
      text += ") end;";
      break;
    }
    case tsk_call_no_parameters: {
      const tprocdef* target = called_routine(def);
      if (target == nullptr) return text;
      std::string qualifier;
      synthetic_unit_qualifier(qualifier, target);
      // Neither the arguments nor a result assignment are written, even if def has parameters or
      // returns a value.
      text = "begin " + qualifier + routine_name(target) + "; end;";
      break;
    }
    default:
      break;
  }
  return text;
}

// ---------------------------------------------------------------------------
// One operation per kind

void implement_callthrough(tprocdef* def) {
  const std::string text = synthetic_body_text(def);
  if (text.empty()) report_internal_error(ie_callthrough_body_empty);
  parse_generated_routine(text, def, parses_as_class_method(def));
}

// No check for an empty text is needed, since this template does not depend on the synthetic data.
void implement_block_invoke_procvar(tprocdef* def) {
  parse_generated_routine(synthetic_body_text(def), def, false);
}

void implement_interface_wrapper(tprocdef* def) {
  // The wrapper owns this record, which must have been allocated with new. It is read for the
  // text, then deleted after the parse and the pointer cleared, so nothing reaches the freed
  // record. A second call for the same routine ends in the internal error below.
  auto* data = static_cast<tinterfacewrapperdata*>(def->synthetic_data());
  if (data == nullptr) report_internal_error(ie_wrapper_without_data);
  const std::string text = synthetic_body_text(def);
  int32_t file_index = 1;
  int32_t line = 1;
  if (def->owner != nullptr && def->owner->belongs_to_current_module()) {
    file_index = def->decl_position.fileindex;
    line = def->decl_position.line;
  }
  // The call requires this output argument, but its value is not used here.
  tprocdef* result = nullptr;
  parse_generated_routine_at(text, def, file_index, line, false, result);
  delete data;
  def->set_synthetic_data(nullptr);
}

void implement_call_no_parameters(tprocdef* def) {
  const std::string text = synthetic_body_text(def);
  if (text.empty()) report_internal_error(ie_call_no_parameters_body_empty);
  // Created after the check above, so the internal error is reported with the verbosity unchanged
  // and only the parse runs without warnings.
  twarningsoffguard warnings_off;
  parse_generated_routine(text, def, parses_as_class_method(def));
}

// ---------------------------------------------------------------------------
// The walk

void implement_synthetic_routines_of_table(TSymtable* symtable) {
  TDefList& defs = *symtable->def_list;
  for (int32_t i = 0; i < defs.count(); ++i) {
    tdef* item = defs.item_at(i);
    // A definition listed here but owned by another table is skipped, so that it is not given a
    // body through the wrong table.
    if (item->kind != procdef || item->owner != symtable) continue;
    auto* def = static_cast<tprocdef*>(item);
    switch (def->synthetic_kind) {
      case tsk_callthrough: implement_callthrough(def); break;
      case tsk_block_invoke_procvar: implement_block_invoke_procvar(def); break;
      case tsk_interface_wrapper: implement_interface_wrapper(def); break;
      case tsk_call_no_parameters: implement_call_no_parameters(def); break;
      // The flag gives the place of the suspender parameter: false for first, true for last.
      case tsk_wasm_suspending_first: implement_wasm_suspending(def, false); break;
      case tsk_wasm_suspending_last: implement_wasm_suspending(def, true); break;
      case tsk_wasm_promising: implement_wasm_promising(def); break;
      case tsk_invoke_helper: {
        tdef* owner = symtable->def_owner;
        if (owner == nullptr || owner->kind != objectdef)
          report_internal_error(ie_invoke_helper_outside_object);
        // The loop index is passed on as the method's position in this definition list.
        create_invoke_helper(owner->display_name(), def, i);
        break;
      }
      case tsk_jvm_enum_values:
      case tsk_jvm_enum_valueof:
      case tsk_jvm_enum_classconstr:
      case tsk_jvm_enum_jumps_constr:
      case tsk_jvm_enum_zekordinal:
      case tsk_jvm_enum_zekvalueof:
      case tsk_jvm_enum_long2set:
      case tsk_jvm_enum_bitset2set:
      case tsk_jvm_enum_set2Set:
      case tsk_jvm_procvar_invoke:
      case tsk_jvm_procvar_intconstr:
      case tsk_jvm_virtual_clmethod:
        report_internal_error(ie_kind_never_made);
      default:
        // Ordinary routines, the kinds never made for this target and
        // values beyond the catalogue get no body here.
        break;
    }
  }
}

void implement_synthetic_routines(TSymtable* symtable) {
  // After an error the declarations may be incomplete, and text generated from them could only
  // cause further messages.
  if (symtable == nullptr || counted_errors() > 0) return;
  tgeneratedcodecontext context;
  open_generated_code_context("synthetic_impl", context);
  // Declared after the context and after the opening, so it is destroyed before the context, and a
  // failed opening is not followed by a closing.
  tcontextguard close(context);
  implement_synthetic_routines_nested(symtable);
}

// ---------------------------------------------------------------------------
// Declarations

void declare_synthetic_routine(tprocdef*& def, const std::string& name, TSymtable* symtable,
                               tabstractrecorddef* astruct) {
  // Names are cut to 255 characters, so two longer names with the same first 255 share one symbol.
  const std::string short_name = name.substr(0, 255);
  if (astruct != nullptr && astruct->def_options.contains(df_generic))
    def->def_options.include(df_generic);
  // Class constructors and destructors are entered under a lower-case key,
  // which no name in source text produces.
  const bool hidden_key =
      def->proc_type == potype_class_constructor || def->proc_type == potype_class_destructor;
  // An ordinary "MyProc" is looked up as "MYPROC", whereas a class constructor named "Create" is
  // looked up as "create" and so does not meet a method of the same name.
  const std::string key = hidden_key ? lower_string(short_name) : upper_string(short_name);
  tsym* sym = symtable->find_symbol(key);
  if (sym != nullptr) {
    // An existing routine symbol is reused, which lets the new routine join the others of that
    // name; a symbol of another kind cannot hold it.
    if (sym->kind != procsym) report_internal_error(ie_name_taken_by_non_routine);
  } else {
    sym = cprocsym->create(ctor_sym_create{}, hidden_key ? "$" + key : short_name);
    symtable->add_symbol(sym, true);
  }
  // A definition that already has an owner is not added again, which would list it twice.
  if (def->owner == nullptr) symtable->add_def(def);
  def->proc_sym = sym;
  def->owning_struct = astruct;
  // A copied heading still has the self type of the structure it came from. Self is retyped to
  // astruct, or to a new class reference to astruct where it was a class reference, as in class
  // methods.
  if (astruct != nullptr && def->para_symtable != nullptr) {
    symtable_stack->push(def->para_symtable);
    TSymList& paras = *def->para_symtable->sym_list;
    for (int32_t i = 0; i < paras.count(); ++i) {
      auto* para = dynamic_cast<tparavarsym*>(paras.item_at(i));
      if (para == nullptr || !para->var_options.contains(vo_is_self)) continue;
      if (para->var_type != nullptr && para->var_type->kind == classrefdef)
        para->assign_type(cclassrefdef->create(ctor_def_create{}, astruct));
      else
        para->assign_type(astruct);
    }
    // A constructor returns an instance of its structure, so the copied return type has to follow
    // the new owner.
    if (def->proc_type == potype_constructor) def->return_def = astruct;
    symtable_stack->pop(def->para_symtable);
  }
  // Runs after self has been retyped, so that the matching below sees the final parameters.
  def->rebuild_param_list();
  match_previous_declaration(def);
}

// Copies the heading, declares it, and only then adds the hidden parameters. For
// tsk_interface_wrapper, data must be a heap-allocated tinterfacewrapperdata, whose ownership
// passes to the wrapper until implement_interface_wrapper deletes it.
tprocdef* create_vmt_entry_wrapper(tprocdef* method, const std::string& name,
                                   const std::string& assembler_name, TSymtable* symtable,
                                   tobjectdef* astruct, tsynthetickind kind, void* data) {
  auto* wrapper =
      static_cast<tprocdef*>(method->copy_as_kind(procdef, pc_bareproc, "__ZEKW_", true));
  wrapper->set_assembler_name(assembler_name);
  declare_synthetic_routine(wrapper, name, symtable, astruct);
  // Only the class's tables refer to the wrapper: no source text can use
  // it, so it is never reported as unused.
  wrapper->proc_sym->sym_options.include(sp_internal);
  if (wrapper->para_symtable != nullptr) {
    // The parameters are collected first because adding a high parameter may insert into the
    // symbol list, which must not change while it is being walked.
    std::vector<tparavarsym*> declared;
    TSymList& paras = *wrapper->para_symtable->sym_list;
    for (int32_t i = 0; i < paras.count(); ++i)
      if (auto* para = dynamic_cast<tparavarsym*>(paras.item_at(i))) declared.push_back(para);
    for (tparavarsym* para : declared) add_hidden_high_parameter(para, wrapper);
  }
  add_hidden_self_parameters(wrapper);
  add_hidden_result_parameter(wrapper);
  // The list built by declare_synthetic_routine predates the hidden parameters, so it has to be
  // built again.
  wrapper->rebuild_param_list();
  wrapper->synthetic_kind = kind;
  wrapper->set_synthetic_data(data);
  return wrapper;
}

const std::string& routine_name(const tprocdef* def) {
  // The function returns a reference, so the empty name needs static storage; a local string would
  // be gone when the caller reads it.
  static const std::string none;
  return def->proc_sym != nullptr ? def->proc_sym->real_name : none;
}
