// The high-level code generator: the code around a routine's body: the
// actions at the entry and exit of the main program, the initialisation
// and finalisation of managed temps and value parameters, the stack check,
// the symbols that open and close a routine, forwarding routines, and the
// hand-over of a routine's code to the module.

#include <algorithm>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "codegen/cgobj.h"
#include "codegen/hlcgobj.h"
#include "codegen/ncgutil.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "modules/fmodule.h"
#include "modules/pmodules_driver.h"
#include "symbols/symdef.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Calls the runtime routine without parameters and gives its result back.
void call_runtime_routine_without_parameters(thlcgobj& hlcg, TAsmList* list,
                                             const std::string& name) {
  TCGPara result = hlcg.call_runtime_routine_by_name(list, name, tcgparaarray{}, nullptr);
  result.release_if_temporary();
}

// The routine's managed temps: those that keep a def needing
// initialisation and finalisation, in the order of the temp list.
template <typename Action>
void for_each_managed_temp(Action action) {
  // The link to the next item is read after the action has run, so an action must not remove the
  // current item from the list.
  for (ttempitem* item = current_temp_generator->temp_list; item != nullptr; item = item->next)
    if (item->keeps_def && item->def != nullptr && item->def->needs_init_final()) action(item);
}

bool in_exception_filter() {
  return current_procinfo->procdef->proc_type == potype_exceptfilter;
}

// The stack-check routine and the location of its one parameter.
tprocdef* stack_check_routine() {
  return static_cast<tprocdef*>(lookup_system_routine("zek_stackcheck"));
}

}  // namespace

void thlcgobj::jump_to_symbol_name(TAsmList* list, const std::string& name) {
  // Names are cut to their first 255 characters: one of 300 loses its last 45, a shorter one is
  // passed whole.
  current_code_generator->jump_to_symbol_name(list, name.substr(0, 255));
}

// The routine consists of a single jump, with no frame set up and no parameters moved, so the
// target finds everything as the caller left it. It gets a section of its own under its own name,
// and the start symbol must precede the jump and the end symbol follow it.
void thlcgobj::emit_forwarding_routine(TAsmList* list, tprocdef* routine, const std::string& name,
                                       const std::string& target, bool global) {
  mark_object_file_cut(*list);
  begin_section(*list, sec_code, name, routine_code_alignment(), secorder_default);
  // Nothing asks for a forwarding routine that is not global; such a one
  // gets a local symbol.
  TAsmSymbol* symbol = current_asm_data->declare_symbol(name, global ? AB_GLOBAL : AB_LOCAL,
                                                        AT_FUNCTION, routine);
  list->append_item(global ? tai_symbol::create_with_global_bind(symbol, 0)
                           : tai_symbol::create(symbol, 0));
  jump_to_symbol_name(list, target);
  list->append_item(new tai_symbol_end(symbol));
}

// Closes the symbol opened under the same assembler name by emit_routine_start_symbols. The item
// is also recorded in the routine, which thereby knows where its code ends.
void thlcgobj::emit_routine_end_symbol(TAsmList* list) {
  tprocdef* routine = current_procinfo->procdef;
  tai_symbol_end* item = tai_symbol_end::create_for_name(routine->assembler_name());
  list->append_item(item);
  routine->set_code_end_item(item);
}

void thlcgobj::emit_external_routine_forwarder(TAsmList* list, tprocdef* routine,
                                               const std::string& external_name) {
  // A forwarder is needed only when an earlier declaration promised the routine and an external
  // one has since fulfilled it. Otherwise the import data has to stay in place.
  if (routine->is_forward() || !routine->has_forward_declaration()) return;
  if (!external_name.empty())
    emit_forwarding_routine(list, routine, routine->assembler_name(), external_name, true);
  // The forwarder now defines the routine's name in this module, so every mark of an import is
  // removed together. This happens for an empty external name too, in which case no forwarder was
  // emitted.
  routine->proc_options.exclude(po_external);
  routine->proc_options.exclude(po_has_importdll);
  routine->proc_options.exclude(po_has_importname);
  routine->import_dll.reset();
  routine->import_name.reset();
  routine->import_number = 0;
}

void thlcgobj::emit_variable_initialization(TAsmList* list) {
  const tproctypeoption kind = current_procinfo->procdef->proc_type;
  // The variables of the module's local symbol table are handled here once, by the initialisation
  // routine of the program or unit; ordinary routines skip this step.
  if ((kind == potype_proginit || kind == potype_unitinit) && current_module != nullptr &&
      current_module->local_symtable != nullptr) {
    TSymList& symbols = *current_module->local_symtable->sym_list;
    for (int32_t i = 0; i < symbols.count(); ++i) clear_register_variable(symbols.item_at(i), list);
  }
  // An exception filter works on its parent's temps, which hold live values and must not be
  // initialised again. On the one system where it is done all the same, initialize_managed_temps
  // passes over temps that are not based on the filter's own frame.
  if (kind != potype_exceptfilter || target_info.system == system_aarch64_win64)
    initialize_managed_temps(list);
}

void thlcgobj::emit_variable_finalization(TAsmList* list) {
  tprocinfo* const saved = current_procinfo;
  // The current routine may be switched to the parent below, and the destructor undoes that on
  // each way out, the early return included.
  struct trestore {
    tprocinfo* saved;
    ~trestore() { current_procinfo = saved; }
  } restore{saved};

  bool exception_filter = false;
  // A filter that its parent does not name as its own has nothing to finalise.
  if (in_exception_filter()) {
    // The filter performs its parent's finalisation, when the parent says so.
    if (saved->parent == nullptr || saved->parent->exception_filter_info != saved) return;
    current_procinfo = saved->parent;
    // Has to be remembered, because once the parent is current in_exception_filter would answer
    // false, while the temps' references still need adjusting for code that runs in the filter.
    exception_filter = true;
  }
  tprocdef* routine = current_procinfo->procdef;
  // The value parameters are those of the parent when a filter is being generated. A routine
  // written in assembler gets no generated code for its parameters.
  if (routine->para_symtable != nullptr && !routine->proc_options.contains(po_assembler)) {
    TSymList& symbols = *routine->para_symtable->sym_list;
    for (int32_t i = 0; i < symbols.count(); ++i) finalize_value_parameter(symbols.item_at(i), list);
  }
  finalize_managed_temps(list, exception_filter);
}

void thlcgobj::emit_entry_actions(TAsmList* list) {
  tprocdef* routine = current_procinfo->procdef;
  if (active_settings.module_switch_set.contains(cs_profile) &&
      !routine->proc_options.contains(po_assembler))
    emit_profiling_code(list);
  // At most one of three ways starts the units: a library has its own runtime routine, a program
  // normally calls the general one, and a system that initialises by direct calls uses a table
  // routine, which is left out when no module has initialisation code.
  if (routine->proc_type == potype_proginit) {
    if (current_module->is_library)
      call_runtime_routine_without_parameters(*this, list, "zek_libinitializeunits");
    else if (!target_info.flags.contains(tf_init_final_units_by_calls))
      call_runtime_routine_without_parameters(*this, list, "zek_initializeunits");
    else if (any_module_has_init_code())
      current_code_generator->emit_call_by_name(list, "ZEK_INIT_FUNC_TABLE", false);
  }
  list->append_item(new tai_force_line);
}

void thlcgobj::emit_exit_actions(TAsmList* list) {
  // A library hands control back to the program that loaded it, so just a program ends with the
  // call that shuts the runtime down.
  if (current_procinfo->procdef->proc_type == potype_proginit && !current_module->is_library)
    call_runtime_routine_without_parameters(*this, list, "zek_do_exit");
}

void thlcgobj::initialize_managed_temps(TAsmList* list) {
  const bool filter = in_exception_filter();
  for_each_managed_temp([&](ttempitem* item) {
    treference reference;
    current_temp_generator->temp_item_reference(item, reference);
    if (filter) {
      current_code_generator->adjust_reference_in_exception_filter(reference);
      // After the adjustment, a base other than the filter's frame pointer marks a temp of the
      // parent, which is already in use. The return leaves the action for this one temp, and the
      // walk goes on with the next.
      if (reference.base_register != current_procinfo->frame_pointer) return;
    }
    initialize_managed_value(list, item->def, reference);
  });
}

void thlcgobj::finalize_managed_temps(TAsmList* list, bool exception_filter) {
  for_each_managed_temp([&](ttempitem* item) {
    // Set only once a managed temp is actually found, so a routine without one is not given an
    // implicit finally block. For a filter the flag goes to the parent, which is current at this
    // point.
    current_procinfo->flags.include(pi_needs_implicit_finally);
    treference reference;
    current_temp_generator->temp_item_reference(item, reference);
    if (exception_filter) current_code_generator->adjust_reference_in_exception_filter(reference);
    finalize_managed_value(list, item->def, reference);
  });
}

// First half of the stack check: the frame size is put where the routine expects its parameter,
// and call_stack_check then makes the call. The size is emitted as a constant, so it has to be
// final when this runs.
void thlcgobj::pass_stack_check_size(TAsmList* list) {
  tprocdef* routine = stack_check_routine();
  TCGPara parameter;
  parameter_manager->location_of_routine_parameter(current_asm_data->current_list.get(), routine,
                                                   1, parameter);
  current_high_level_generator->pass_constant_as_parameter(
      list, parameter.para_def, current_procinfo->frame_size(), parameter);
  parameter.release_locations();
}

void thlcgobj::call_stack_check(TAsmList* list) {
  tprocdef* routine = stack_check_routine();
  // The parameter's place is worked out again the same way as in pass_stack_check_size. It is
  // merely described to the call here; the value must already have been put there.
  TCGPara parameter;
  parameter_manager->location_of_routine_parameter(current_asm_data->current_list.get(), routine,
                                                   1, parameter);
  TCGPara result =
      call_runtime_routine_by_name(list, "zek_stackcheck", tcgparaarray{&parameter}, nullptr);
  result.release_if_temporary();
  parameter.release_locations();
}

void thlcgobj::add_routine_code_to_module(tprocdef* routine, TAsmList* code, TAsmList* data) {
  helper_class->add_routine_code_to_module(routine, code, data);
}

void thlcgobj::emit_routine_start_symbols_via_helper(TAsmList* list) {
  helper_class->emit_routine_start_symbols(list);
}

// The helper class --------------------------------------------------------------------------

void thlcgobjhelpers::emit_routine_start_symbols(TAsmList* list) const {
  tprocdef* routine = current_procinfo->procdef;
  const bool global = routine->needs_global_symbol();
  // The routine's assembler names: its own name first, then its aliases.
  // The alias list usually starts with the routine's own name as well; a
  // name is defined once only, or the object file would hold it twice.
  const std::string first_name = routine->assembler_name();
  list->append_item(global ? tai_symbol::create_for_name_global_bind(first_name, AT_FUNCTION, 0,
                                                                     routine)
                           : tai_symbol::create_for_name_private_bind(first_name, AT_FUNCTION, 0,
                                                                      routine));
  if (!target_asm.flags.contains(af_stabs_use_function_absolute_addresses))
    list->append_item(new tai_function_name(first_name));
  // Holds pointers and not copies, which works because first_name and the strings in the alias
  // list both outlive the loop. With the first name P and the aliases P, Q, Q, a single pair for Q
  // is emitted.
  std::vector<const std::string*> emitted{&first_name};
  for (auto* item = routine->alias_names.first; item != nullptr; item = item->next) {
    const std::string& name = static_cast<TCmdStrListItem*>(item)->str;
    if (std::any_of(emitted.begin(), emitted.end(),
                    [&name](const std::string* seen) { return *seen == name; }))
      continue;
    emitted.push_back(&name);
    // An alias has no code of its own; it is set equal to the first name, which must therefore
    // have been defined above, and it has the same visibility.
    list->append_item(new tai_symbolpair(global ? spk_set_global : spk_set, name, first_name));
  }
  // Recorded after the names, so the start item is the last one emitted: the final alias, or
  // without aliases the item that came before them.
  routine->set_code_start_item(static_cast<tai*>(list->last));
}

void thlcgobjhelpers::add_routine_code_to_module(tprocdef* routine, TAsmList* code,
                                                 TAsmList* data) const {
  TAsmList& module_list = current_asm_data->list(
      routine->proc_options.contains(po_assembler) ? al_pure_assembler : al_procedures);
  // The cut comes before the section begins, so that the routine's section falls wholly behind it.
  mark_object_file_cut(module_list);
  // A section name given in the source takes precedence and leads to a user section marked as
  // executable; otherwise the section is named after the routine. Both names are put in lower
  // case.
  if (routine->section_name != nullptr)
    begin_executable_section(module_list, sec_user, lower_string(*routine->section_name),
                             routine_code_alignment(), secorder_default);
  else
    begin_section(module_list, sec_code, lower_string(routine->assembler_name()),
                  routine_code_alignment(), secorder_default);
  module_list.append_list(*code);
  // No new section is begun, so the data follows the code directly in the routine's section. A
  // null list and an empty one are both accepted.
  if (data != nullptr && data->first != nullptr) module_list.append_list(*data);
}
