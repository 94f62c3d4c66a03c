// Exception frames of try statements: the runtime library's setjmp model.

#include "codegen/cgexcept.h"

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/systeminfo.h"
#include "codegen/cgobj.h"
#include "codegen/hlcgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "modules/fmodule.h"
#include "symbols/defutil.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"

const tcgexceptionstatehandler tcgexceptionstatehandler_class;
// Only the pointer is mutable: a target changes the handler by assigning this variable, and
// callers reach the operations by virtual calls through it. The address of a namespace-scope
// object is a constant expression, so the pointer is set before any dynamic initialisation runs
// and an assignment made during start-up is not overwritten.
const tcgexceptionstatehandlerclass* exception_state_handler_class =
    &tcgexceptionstatehandler_class;

namespace {

// The result type of "zek_setjmp", looked up by the first frame and kept
// while the same system unit is loaded.
tdef* cached_setjmp_result = nullptr;
// The cached type is tied to two keys, a load count and the address of the symbol table. The
// address alone would not do, because a table allocated later may get the address of one that was
// freed.
int64_t setjmp_result_load = -1;
const TSymtable* setjmp_result_system = nullptr;

}  // namespace

// A type pointer is good only for the system unit it came from, so the lookup is repeated as soon
// as either key differs. With a type cached at load count 1, a call at count 2 fails the second
// test and looks the routine up again. The cast is unchecked: "zek_setjmp" has to name a routine.
tdef* setjmp_result_type() {
  if (cached_setjmp_result == nullptr || setjmp_result_load != system_unit_loads ||
      setjmp_result_system != system_unit_symtable) {
    cached_setjmp_result =
        static_cast<tprocdef*>(lookup_system_routine("zek_setjmp"))->return_def;
    // The keys change only after the lookup has answered. Should the lookup leave by an exception,
    // the old keys stay and the next call tries again.
    setjmp_result_load = system_unit_loads;
    setjmp_result_system = system_unit_symtable;
  }
  return cached_setjmp_result;
}

namespace {

// A call of a runtime routine without parameters.
void call_without_parameters(TAsmList* list, const char* name) {
  // The call answers a result parameter even when nobody reads the result, and its location has to
  // be given back here because no caller sees it.
  TCGPara result =
      current_high_level_generator->call_runtime_routine_by_name(list, name, {}, nullptr);
  result.release_if_temporary();
}

// The result of the runtime call in `result`, moved into a new register
// of its type (an address register for a pointer).
TRegister result_into_new_register(TAsmList* list, const TCGPara& result, tdef* def,
                                   bool address) {
  // The result arrives where the calling convention puts it, a place the next call may overwrite.
  // The copy in a new register lets the callers use the value past later calls. They release
  // `result` themselves, and only after this copy. The location kind is LOC_REGISTER for pointers
  // too; `address` decides only which register is requested.
  thlcgobj& hlcg = *current_high_level_generator;
  tlocation location;
  clear_location(location, LOC_REGISTER, size_class_of_def(def));
  location.reg = address ? hlcg.new_address_register(list, def) : hlcg.new_int_register(list, def);
  hlcg.copy_incoming_parameter_to_location(list, def, result, location, false);
  return location.reg;
}

// The answer of the lookup is used without a test, so the name must be a type that the system unit
// declares.
tdef* type_of_system(const char* name) { return lookup_system_type(name)->symbol_type(); }

}  // namespace

// The sizes come from the system unit's own types, so the temps follow the layout the runtime
// library was built with. They are persistent because the runtime holds the addresses of the
// buffer and the record while the protected statements run, and those statements reserve temps of
// their own.
void tcgexceptionstatehandler::allocate_exception_temps(TAsmList* list,
                                                        texceptiontemps& temps) const {
  tdef* reason_def = setjmp_result_type();
  tdef* address_record_def = type_of_system("TEXCEPTADDR");
  tdef* jump_buffer_def = type_of_system("JMP_BUF");
  ttgobj& temps_of_routine = *current_temp_generator;
  temps_of_routine.reserve_temp(list, address_record_def,
                                static_cast<int32_t>(address_record_def->byte_size()),
                                tt_persistent, temps.address_record);
  temps_of_routine.reserve_temp(list, jump_buffer_def,
                                static_cast<int32_t>(jump_buffer_def->byte_size()), tt_persistent,
                                temps.jump_buffer);
  temps_of_routine.reserve_temp(list, reason_def, static_cast<int32_t>(reason_def->byte_size()),
                                tt_persistent, temps.reason);
}

// To be called after the frame is popped on the paths that lead here: until then the runtime's
// chain still refers to the record and the buffer, and a reused temp would overwrite them.
void tcgexceptionstatehandler::release_exception_temps(TAsmList* list,
                                                       const texceptiontemps& temps) const {
  current_temp_generator->give_back_temp(list, temps.jump_buffer);
  current_temp_generator->give_back_temp(list, temps.address_record);
  current_temp_generator->give_back_temp(list, temps.reason);
}

// The code emitted after the call of "zek_setjmp" is reached twice when an exception occurs: first
// on the way in, with 0, and again when the runtime comes back with another value. The frame kind
// is not looked at, so the generic code is the same for all kinds.
void tcgexceptionstatehandler::open_exception_frame(TAsmList* list, const texceptiontemps& temps,
                                                    texceptframekind,
                                                    texceptionstate& state) const {
  thlcgobj& hlcg = *current_high_level_generator;
  current_asm_data->new_jump_label(state.exception_label);
  // Has to be saved before the end of this method replaces the set; finish_protected_statements
  // puts it back.
  state.old_flow_control = flow_control_state;
  state.finally_code_label = nullptr;

  // zek_pushexceptaddr(frame type, @jump buffer, @address record)
  tprocdef* push = system_routine("zek_pushexceptaddr");
  TCGPara frame_type;
  TCGPara jump_buffer;
  TCGPara address_record;
  // The three locations are settled before the first load, which leaves the loads free to be
  // emitted in either order below.
  parameter_manager->location_of_routine_parameter(list, push, 1, frame_type);
  parameter_manager->location_of_routine_parameter(list, push, 2, jump_buffer);
  parameter_manager->location_of_routine_parameter(list, push, 3, address_record);
  auto load_frame_type = [&] {
    hlcg.pass_constant_as_parameter(list, frame_type.para_def, 1, frame_type);
  };
  auto load_jump_buffer = [&] {
    hlcg.pass_address_as_parameter(list, type_of_system("JMP_BUF"), temps.jump_buffer,
                                   jump_buffer);
  };
  auto load_address_record = [&] {
    hlcg.pass_address_as_parameter(list, type_of_system("TEXCEPTADDR"), temps.address_record,
                                   address_record);
  };
  // The order of these calls is the order of the emitted loads: parameters 1, 2, 3 for a routine
  // that requires exact parameter types, and 3, 2, 1 otherwise.
  if (push->requires_exact_param_types()) {
    load_frame_type();
    load_jump_buffer();
    load_address_record();
  } else {
    load_address_record();
    load_jump_buffer();
    load_frame_type();
  }
  // Released only when all three are loaded. Giving one back earlier would let the next load use
  // its register and destroy a parameter already in place.
  parameter_manager->release_parameter_location(list, address_record);
  parameter_manager->release_parameter_location(list, jump_buffer);
  parameter_manager->release_parameter_location(list, frame_type);
  TCGPara pushed = hlcg.call_runtime_routine(
      list, push, tcgparaarray{&frame_type, &jump_buffer, &address_record}, nullptr);
  tdef* pushed_def = push->return_def;
  // "zek_setjmp" gets the buffer address that the push routine answered, not the address of the
  // temp computed a second time. That is why the result is taken as an address and passed on with
  // the push routine's result type.
  const TRegister buffer = result_into_new_register(list, pushed, pushed_def, true);
  pushed.release_if_temporary();

  // zek_setjmp(jump buffer)
  tprocdef* setjmp = system_routine("zek_setjmp");
  TCGPara buffer_parameter;
  parameter_manager->location_of_routine_parameter(list, setjmp, 1, buffer_parameter);
  hlcg.pass_register_as_parameter(list, pushed_def, buffer, buffer_parameter);
  parameter_manager->release_parameter_location(list, buffer_parameter);
  TCGPara returned = hlcg.call_runtime_routine(list, setjmp, tcgparaarray{&buffer_parameter},
                                               nullptr);
  tdef* reason_def = setjmp_result_type();
  const TRegister reason = result_into_new_register(list, returned, reason_def, false);
  returned.release_if_temporary();

  // The store comes before the jump so that both ways through leave their reason in the temp. With
  // 0 the code falls into the protected statements; if the runtime comes back with 1, then 1 is
  // stored and the jump to the exception label is taken. close_exception_frame reads the temp
  // later to tell the two apart.
  hlcg.store_frame_exit_reason_from_register(list, reason_def, reason_def, reason, temps.reason);
  hlcg.compare_constant_with_register_and_jump(list, reason_def, OC_NE, 0, reason,
                                               state.exception_label);
  // The protected statements start with a fresh set, so what is saved at their end does not
  // include flags from before the frame.
  flow_control_state = tflowcontrol{fc_inflowcontrol, fc_catching_exceptions};
}

void tcgexceptionstatehandler::place_exception_label(TAsmList* list, texceptframekind,
                                                     texceptionstate& state,
                                                     texceptiontemps&) const {
  // Normal completion falls into this label and an exception jumps to it. Nothing but the stored
  // reason separates the two afterwards.
  current_code_generator->emit_label(list, state.exception_label);
}

void tcgexceptionstatehandler::finish_protected_statements(TAsmList*, texceptframekind,
                                                           const texceptiontemps&,
                                                           texceptionstate& state,
                                                           TAsmLabel*) const {
  // The order matters: restoring first would lose the set of the protected statements. Nothing is
  // merged here, so a caller that wants an exit or break inside the frame to count outside it has
  // to read new_flow_control.
  state.new_flow_control = flow_control_state;
  flow_control_state = state.old_flow_control;
}

void tcgexceptionstatehandler::close_exception_frame(TAsmList* list, const texceptiontemps& temps,
                                                     const texceptionstate&,
                                                     int64_t reason_value, TAsmLabel* target,
                                                     bool only_unlink) const {
  // The pop comes before the test, so it happens on the normal and on the exceptional path alike.
  // The handler then runs outside this frame, and an exception raised in it goes to the next frame
  // out.
  unlink_exception_frame(list);
  if (only_unlink) return;
  thlcgobj& hlcg = *current_high_level_generator;
  tdef* reason_def = setjmp_result_type();
  // The reason is loaded from its temp again, since a register filled before the protected
  // statements cannot be relied on after the runtime has jumped back. With `reason_value` 0, a
  // stored 0 goes to `target`, while a stored 1 falls through into the code that follows.
  const TRegister reason = hlcg.new_int_register(list, reason_def);
  hlcg.load_frame_exit_reason(list, reason_def, reason_def, temps.reason, reason);
  hlcg.compare_constant_with_register_and_jump(list, reason_def, OC_EQ, reason_value, reason,
                                               target);
}

// The nested frame must have been opened with these temps and this state. If the handler's
// statements end normally, the reason is 0 and the jump to `handled` skips the raise and finishes
// the exception. With another reason the code falls through to "zek_raise_nested". The steps are
// virtual calls, so a target's replacements of them take effect here as well.
void tcgexceptionstatehandler::raise_nested_exception(TAsmList* list, texceptiontemps& temps,
                                                      texceptionstate& entry_state) const {
  TAsmLabel* handled = nullptr;
  current_asm_data->new_jump_label(handled);
  catch_everything_hook(list);
  finish_protected_statements(list, tek_except, temps, entry_state, handled);
  place_exception_label(list, tek_except, entry_state, temps);
  list->append_item(new tai_marker(mark_NoLineInfoStart));
  close_exception_frame(list, temps, entry_state, exit_reason_normal, handled, false);
  call_without_parameters(list, "zek_raise_nested");
  current_code_generator->emit_label(list, handled);
  finish_current_exception(list);
}

void tcgexceptionstatehandler::reraise_exception(TAsmList* list, const texceptiontemps&,
                                                 const texceptionstate&,
                                                 texceptframekind) const {
  // No parameter says which exception is meant: the runtime itself keeps track of the current one,
  // so this belongs inside a handler, before the exception is finished.
  call_without_parameters(list, "zek_reraise");
}

TCGPara call_zek_catches(TAsmList* list, tobjectdef* exception_class, tdef*& result_def) {
  thlcgobj& hlcg = *current_high_level_generator;
  const std::string table_name = exception_class->vmt_label_name();
  TAsmSymbol* table = current_asm_data->reference_symbol(table_name, AT_DATA, false);
  treference table_reference;
  clear_reference_to_symbol(table_reference, table, 0, 4, tvolatilityset{});
  // A class table of another unit is an external symbol of this module.
  TSymtable* class_unit = tdef::unit_level_symtable(exception_class->owner);
  // The module of the routine being compiled counts; current_module stands in when there is no
  // current routine or its owner leads to no unit-level table.
  TSymtable* routine_unit =
      current_procinfo != nullptr && current_procinfo->procdef != nullptr
          ? tdef::unit_level_symtable(current_procinfo->procdef->owner)
          : nullptr;
  tmodule* routine_module =
      routine_unit != nullptr ? module_by_id(routine_unit->module_id) : current_module;
  // Modules are compared rather than symbol tables, so two tables with the same module id count as
  // one. A class of unit A caught in a routine of unit B is declared external; caught in a routine
  // of A it is not. A class without a unit-level table gets no declaration.
  if (class_unit != nullptr && module_by_id(class_unit->module_id) != routine_module)
    current_module->declare_referenced_asm_symbol(table_name, AB_EXTERNAL, AT_DATA);

  tprocdef* catches = system_routine("zek_catches");
  TCGPara table_parameter;
  parameter_manager->location_of_routine_parameter(list, catches, 1, table_parameter);
  // A class still declared forward only gets its class table (and the
  // record of its layout) when it is completed later in the module; its
  // table is named already.  One never completed is reported at the end of
  // the module.
  tdef* layout = exception_class->object_options.contains(oo_is_forward)
                     ? void_def
                     : exception_class->vmt_layout_record();
  hlcg.pass_address_as_parameter(list, layout, table_reference, table_parameter);
  parameter_manager->release_parameter_location(list, table_parameter);
  // Handed out with the result parameter because the caller needs the type to choose a register
  // and to compare the value.
  result_def = catches->return_def;
  return hlcg.call_runtime_routine(list, catches, tcgparaarray{&table_parameter}, nullptr);
}

// Clauses form a chain: a nil answer jumps to `next_handler`, where the test of the following
// clause can be placed. The register holds the exception object only on the path that falls
// through, so code at `next_handler` must not use it.
void tcgexceptionstatehandler::start_on_clause(TAsmList* list, tobjectdef* exception_class,
                                               TAsmLabel* next_handler, tdef*& value_def,
                                               TRegister& value_register) const {
  tdef* result_def = nullptr;
  TCGPara result = call_zek_catches(list, exception_class, result_def);
  const TRegister object = result_into_new_register(list, result, result_def, true);
  result.release_if_temporary();
  current_high_level_generator->compare_constant_with_register_and_jump(
      list, result_def, OC_EQ, 0, object, next_handler);
  value_def = result_def;
  value_register = object;
}

// The generic model needs no code at these four points. They exist for a target's subclass, and
// raise_nested_exception calls catch_everything_hook before it ends the protected statements.
void tcgexceptionstatehandler::finish_on_clause(TAsmList*) const {}
void tcgexceptionstatehandler::start_catch_everything(TAsmList*) const {}
void tcgexceptionstatehandler::catch_everything_hook(TAsmList*) const {}
void tcgexceptionstatehandler::finish_catch_everything(TAsmList*) const {}

void tcgexceptionstatehandler::finish_current_exception(TAsmList* list) const {
  call_without_parameters(list, "zek_doneexception");
}

// The routine is not told which frame to pop, so frames have to be closed in the reverse order of
// their opening.
void tcgexceptionstatehandler::unlink_exception_frame(TAsmList* list) const {
  call_without_parameters(list, "zek_popaddrstack");
}

// Other kinds answer false at once. An implicit frame answers false only if the target has
// safecall exceptions and the current routine is a safecall one; in a stdcall routine, or with no
// current routine, it answers true.
bool tcgexceptionstatehandler::implicit_finally_frame(texceptframekind kind) {
  if (kind != tek_implicitfinally) return false;
  const bool safecall = target_info.flags.contains(tf_safecall_exceptions) &&
                        current_procinfo != nullptr && current_procinfo->procdef != nullptr &&
                        current_procinfo->procdef->calling_convention == pocall_safecall;
  return !safecall;
}
