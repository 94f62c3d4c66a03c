// The code-generating steps of a routine's compile sequence
// (tcgprocinfo, parser/psub.h): they drive the code generators, the temp
// generator and the register allocators, so they live with the code
// generator, which the parser does not include.  The parser's
// compile_routine_body calls them in its order once the body is checked,
// lowered and wrapped with its entry and exit code.

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/cheap.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/ncgutil.h"
#include "codegen/tgobj.h"
#include "debuginfo/dbgbase.h"
#include "nodes/nbas.h"
#include "nodes/nutils.h"
#include "optimize/aopt.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

constexpr int32_t ie_implicit_finally_missing = 200405231;
constexpr int32_t ie_personality_routine_missing = 2019021005;
constexpr int32_t ie_exception_filter_kind = 201201141;

// The item a position marker recorded; nil when it has none.
TLinkedListItem* marker_item(const tasmnode* marker) {
  return marker != nullptr ? marker->position_item : nullptr;
}

// Inserts the list after the marker's item, or appends it to `code` when
// the marker recorded none.
void insert_at_marker(TAsmList* code, const tasmnode* marker, TAsmList* list) {
  // The list goes directly behind the marker, so of two lists inserted at one positioned marker
  // the later one stands first. The stack check depends on this: its call is inserted first, and
  // the size it takes is put in front of it afterwards.
  TLinkedListItem* at = marker_item(marker);
  if (at != nullptr) code->insert_list_after(at, *list);
  else code->append_list(*list);
}

bool is_variable(const tsym* sym) {
  return sym->kind == staticvarsym || sym->kind == localvarsym || sym->kind == paravarsym;
}

// Every variable in a register gets the register the allocator gave it.
void resolve_variable_registers(TSymtable* table) {
  // The symbols still hold the register numbers handed out before allocation. Translating the code
  // list does not change them, so they are resolved here. A nil table and empty slots in the
  // symbol list are accepted.
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || !is_variable(sym)) continue;
    auto* variable = static_cast<tabstractnormalvarsym*>(sym);
    for (tlocation* where : {&variable->initial_location, &variable->local_location}) {
      if (!is_any_register_kind(where->kind)) continue;
      current_code_generator->resolve_allocated_register(where->reg);
      if (where->reg_high != NR_NO) current_code_generator->resolve_allocated_register(where->reg_high);
    }
  }
}

// pi_uses_exceptions counts by itself, pi_needs_implicit_finally only together with the module
// switch. The same test decides whether a personality routine is set and, later, whether a missing
// one is an internal error.
bool uses_exception_tables(const tprocinfo& info) {
  return info.flags.contains(pi_uses_exceptions) ||
         (active_settings.module_switch_set.contains(cs_implicit_exceptions) &&
          info.flags.contains(pi_needs_implicit_finally));
}

}  // namespace

bool tcgprocinfo::code_generation_installed() { return create_code_generators_hook != nullptr; }

bool tcgprocinfo::temp_generator_exists() { return current_temp_generator != nullptr; }

void tcgprocinfo::create_temp_generator() {
  current_temp_generator = temp_generator_class->create(ctor_tg_create{});
  place_first_temp();
}

// The temp generator counts in its own direction, so multiplying by it gives the distance used.
// The result is rounded away from zero to the alignment, which must be a power of two for the mask
// to work: with direction -1, last_temp -20 and alignment 16 the size is 20 and becomes (20 + 15)
// & ~15 = 32; a size of -20 would become -32. The value is final only after register allocation,
// because spilling can reserve more temps.
int32_t tcgprocinfo::frame_size() {
  const int32_t size = current_temp_generator->direction * current_temp_generator->last_temp;
  const int32_t alignment = active_settings.align_info.local_align_min;
  if (alignment <= 0) return size;
  const int32_t mask = alignment - 1;
  return size >= 0 ? (size + mask) & ~mask : size & ~mask;
}

void tcgprocinfo::record_exception_handling_info() {
  tprocinfo::record_exception_handling_info();
  if (target_info.flags.contains(tf_use_psabieh) &&
      (uses_exception_tables(*this) || flags.contains(pi_has_except_table_data)))
    procdef->set_personality(
        static_cast<tprocdef*>(lookup_system_routine("_ZEK_PSABIEH_PERSONALITY_V0")));
}

void tcgprocinfo::place_exit_label(TAsmList* list) {
  current_code_generator->emit_label(list, exit_label);
}

// Compiles a filter while its parent is still the current routine. The three generator globals are
// saved and set to nil so that the filter gets its own, then put back. The temp generator is not
// among them: a filter makes none and keeps using its parent's, so that one must still exist when
// this is called.
void tcgprocinfo::compile_exception_filter(tcgprocinfo* filter) {
  if (filter->procdef->proc_type != potype_exceptfilter)
    report_internal_error(ie_exception_filter_kind);
  // The parent's code so far goes first: the filter's own body starts on
  // an empty list.
  code_list->append_list(*current_asm_data->current_list);
  thlcgobj* saved_high_level = current_high_level_generator;
  tcg* saved_low_level = current_code_generator;
  tcg128* saved_pair = pair_code_generator;
  current_high_level_generator = nullptr;
  current_code_generator = nullptr;
  pair_code_generator = nullptr;
  filter->compile_routine_body();
  filter->free_code();
  current_high_level_generator = saved_high_level;
  current_code_generator = saved_low_level;
  pair_code_generator = saved_pair;
  // The hook holds a plain pointer to a generator. After the filter's generators have been freed
  // it has to point at the parent's again, or register uses in the rest of the parent would not
  // reach the parent's allocators.
  if (current_code_generator != nullptr)
    register_use_hook = {current_code_generator,
                         [](void* object, tai_cpu_abstract* instruction, TRegister reg) {
                           static_cast<tcg*>(object)->note_register_use(instruction, reg);
                         }};
}

void tcgprocinfo::compile_exception_filters() {
  for (tprocinfo* child = first_child_procinfo(); child != nullptr;
       child = static_cast<tprocinfo*>(child->next)) {
    auto* filter = static_cast<tcgprocinfo*>(child);
    if (filter->procdef != nullptr && filter->procdef->proc_type == potype_exceptfilter &&
        filter->code != nullptr)
      compile_exception_filter(filter);
  }
}

// Creates the generators first, since the steps after it work through them. Parameters get their
// locations before the code that loads them is made; that code stays in temp_list until
// generate_routine_code inserts it at the parameter marker.
void tcgprocinfo::prepare_code_generation(TAsmList* temp_list) {
  create_code_generators_hook(nullptr);
  choose_exception_handling();
  if (procdef->proc_type != potype_exceptfilter) create_temp_generator();
  current_high_level_generator->setup_register_allocators();
  set_parameter_area_size();
  entry_setup_hook_first(code_list);
  entry_setup_hook_second(code_list);

  current_source_position = entry_position;
  allocate_symbol_locations(code_list, procdef, procdef->para_symtable);
  allocate_symbol_locations(code_list, procdef, procdef->local_symtable);
  // Taken after parameters and locals have their places, so it marks where the temps of the body
  // begin.
  temp_start = current_temp_generator->last_temp;

  current_source_position = entry_position;
  current_high_level_generator->load_incoming_parameters(temp_list);
  procdef->compute_param_locations(callerside);
}

// Generates the body first and then fits the other pieces around it at the markers the body left.
// temp_list carries one piece at a time and is reused at once, which relies on each insertion
// leaving it empty. Everything that asks for imaginary registers has to come before
// run_register_allocation; the prologue and the saving of registers come after it, when the
// registers in use are known.
void tcgprocinfo::generate_routine_code(TAsmList* temp_list) {
  TAsmList* body = current_asm_data->current_list.get();
  if (flags.contains(pi_has_assembler_block) || flags.contains(pi_is_assembler))
    current_asm_data->has_program_assembler = true;
  thlcgobj* hlcg = current_high_level_generator;
  tcg* cg = current_code_generator;

  // The body's code, with the parameter loading at its marker.
  start_fpu_need_pass();
  generate_routine_body_code(code);
  // An error found while generating the body (a control-flow statement in
  // a finally part) leaves its statement half generated: the routine's
  // code is never written, so it goes unfinished.
  if (counted_errors() != 0) {
    body->free_all_items();
    abandon_code_generation();
    return;
  }
  code_list->append_list(*body);
  insert_at_marker(code_list, parameter_load_marker, temp_list);

  // Entry and initialisation code.
  const tlocalswitches saved_switches = active_settings.local_switch_set;
  current_source_position = entry_position;
  active_settings.local_switch_set = entry_switches;
  // Entry code is generated after the body but stands in front of it. In this mode a first use
  // moves the start of a live range forward to the entry code and leaves an end found in the body
  // alone; exit code, which follows the body, is noted in forward mode again.
  cg->set_live_range_direction(rad_backwards);
  hlcg->emit_entry_actions(temp_list);
  insert_at_marker(code_list, entry_marker, temp_list);
  hlcg->emit_variable_initialization(temp_list);
  insert_at_marker(code_list, initialisation_marker, temp_list);

  // Finalisation and exit.
  current_source_position = exit_position;
  active_settings.local_switch_set = exit_switches;
  cg->set_live_range_direction(rad_forward);
  if (exception_filter_info != nullptr) {
    compile_exception_filter(static_cast<tcgprocinfo*>(exception_filter_info));
  } else if (!temps_finalised) {
    hlcg->emit_variable_finalization(temp_list);
    code_list->append_list(*temp_list);
  }
  place_exit_label(temp_list);
  insert_at_marker(code_list, exit_label_marker, temp_list);
  hlcg->emit_exit_actions(temp_list);
  code_list->append_list(*temp_list);

  // The routine's start symbols in front of everything.
  active_settings.local_switch_set = saved_switches;
  current_source_position = entry_position;
  hlcg->helper_class->emit_routine_start_symbols(temp_list);
  // The last start symbol is the anchor for all that goes to the front. Later pieces are inserted
  // directly behind it, each in front of the one before, so the final order is start symbols,
  // prologue, saved registers, entry hook code. With no start symbols the pieces are prepended
  // instead.
  tai* header = static_cast<tai*>(temp_list->last);
  code_list->prepend_list(*temp_list);

  current_source_position = exit_position;
  if (target_info.flags.contains(tf_pic_uses_got) && flags.contains(pi_needs_got) &&
      got_register != NR_NO)
    cg->emit_register_sync(code_list, got_register);
  if (flags.contains(pi_needs_tls) && tls_register != NR_NO)
    cg->emit_register_sync(code_list, tls_register);
  release_symbol_locations(code_list, procdef->local_symtable);
  release_symbol_locations(code_list, procdef->para_symtable);
  hlcg->load_function_result(temp_list);
  code_list->append_list(*temp_list);

  // The stack check, where the target does not check in its own way.
  const bool checks_stack = !target_info.flags.contains(tf_no_generic_stackcheck) &&
                            entry_switches.contains(cs_check_stack) &&
                            !procdef->proc_options.contains(po_assembler) &&
                            procdef->proc_type != potype_proginit;
  if (checks_stack) {
    current_source_position = entry_position;
    // Only the call is made here, because it may need registers from the allocator. The size is
    // passed by pass_stack_check_size further down, once spilling can no longer enlarge the frame.
    hlcg->call_stack_check(temp_list);
    insert_at_marker(code_list, stack_check_marker, temp_list);
  }

  // Register allocation.
  cg->set_live_range_direction(rad_backwards_reinit);
  current_source_position = entry_position;
  cg->emit_entry_hook_first(temp_list);
  if (header != nullptr) code_list->insert_list_after(header, *temp_list);
  else code_list->prepend_list(*temp_list);
  cg->emit_entry_hook_second(temp_list);
  insert_at_marker(code_list, stack_check_marker, temp_list);
  if (active_settings.optimizer_switch_set.contains(cs_opt_scheduler) &&
      !flags.contains(pi_is_assembler))
    run_instruction_scheduler(code_list);
  cg->run_register_allocation(code_list, header);
  if (!active_settings.global_switch_set.contains(cs_no_regalloc)) {
    resolve_variable_registers(procdef->para_symtable);
    resolve_variable_registers(procdef->local_symtable);
    if (target_info.flags.contains(tf_pic_uses_got) && flags.contains(pi_needs_got) &&
        got_register != NR_NO)
      cg->resolve_allocated_register(got_register);
  }

  // Saved registers, prologue and epilogue.
  auto insert_after_header = [this, header](TAsmList* list) {
    if (header != nullptr) code_list->insert_list_after(header, *list);
    else code_list->prepend_list(*list);
  };
  current_source_position = entry_position;
  save_callee_registers_of_routine(temp_list);
  // Read before the insertion, which empties temp_list.
  entry_code_end = static_cast<tai*>(temp_list->last);
  insert_after_header(temp_list);
  current_source_position = exit_position;
  restore_callee_registers_of_routine(code_list);
  if (checks_stack) {
    current_source_position = entry_position;
    hlcg->pass_stack_check_size(temp_list);
    insert_at_marker(code_list, stack_check_marker, temp_list);
  }
  record_exception_handling_info();
  current_source_position = entry_position;
  emit_routine_prologue(temp_list);
  insert_after_header(temp_list);
  current_source_position = exit_position;
  emit_routine_epilogue(temp_list);
  code_list->append_list(*temp_list);

  // Checks and the hand-over to the module.
  const tproctypeoption kind = procdef->proc_type;
  if (active_settings.module_switch_set.contains(cs_implicit_exceptions) &&
      kind != potype_unitinit && kind != potype_unitfinalize &&
      flags.contains(pi_needs_implicit_finally) && !flags.contains(pi_has_implicit_finally))
    report_internal_error(ie_implicit_finally_missing);
  if (procdef->personality() == nullptr && target_info.flags.contains(tf_use_psabieh) &&
      uses_exception_tables(*this))
    report_internal_error(ie_personality_routine_missing);
  for (tasmnode* marker : {entry_marker, parameter_load_marker, stack_check_marker,
                           initialisation_marker, exit_label_marker}) {
    if (marker == nullptr || marker->position_item == nullptr) continue;
    // All insertions at the markers are done, so their items leave the list before the optimizer
    // runs over it. The nodes outlive the items; setting position_item to nil keeps them from
    // pointing at freed memory.
    code_list->unlink_item(marker->position_item);
    delete marker->position_item;
    marker->position_item = nullptr;
  }
  // The assembler-level optimizer works on the allocated code, before the
  // post-processing turns labels into block depths.
  const bool assembler_routine = flags.contains(pi_is_assembler);
  if (!active_settings.global_switch_set.contains(cs_no_regalloc) &&
      active_settings.optimizer_switch_set.contains(cs_opt_level1) && !assembler_routine) {
    if (active_settings.optimizer_switch_set.contains(cs_opt_scheduler))
      run_instruction_scheduler(code_list);
    run_peephole_optimizer(code_list);
  }
  finish_routine_code();
  current_source_position = exit_position;
  hlcg->emit_routine_end_symbol(temp_list);
  code_list->append_list(*temp_list);
  if ((active_settings.module_switch_set.contains(cs_debuginfo) ||
       active_settings.global_switch_set.contains(cs_use_lineinfo)) &&
      procdef->frame_struct_var() != nullptr)
    alias_locals_into_frame_record(procdef);
  if ((active_settings.module_switch_set.contains(cs_debuginfo) ||
       active_settings.global_switch_set.contains(cs_use_lineinfo)) &&
      current_debug_info != nullptr)
    current_debug_info->add_routine_line_table(code_list);
  before_code_added_hook();
  hlcg->add_routine_code_to_module(procdef, code_list, data_list);
  // Has to run before the temp generator is deleted below, because the filters allocate from it. A
  // filter itself skips that deletion, as the generator belongs to its parent.
  compile_exception_filters();
  if (kind != potype_exceptfilter) {
    current_temp_generator->reset_temps();
    delete current_temp_generator;
    current_temp_generator = nullptr;
  }
  hlcg->release_register_allocators();
  free_code_generators();
  advise_heap_growth();
}

// Takes down what prepare_code_generation set up when errors stop the routine halfway. A filter
// leaves its parent's temp generator alone, and each global is tested first, so a state that was
// only partly set up is accepted.
void tcgprocinfo::abandon_code_generation() {
  if (procdef->proc_type != potype_exceptfilter && current_temp_generator != nullptr) {
    delete current_temp_generator;
    current_temp_generator = nullptr;
  }
  if (current_high_level_generator != nullptr) {
    if (current_code_generator != nullptr) current_code_generator->release_register_allocators();
    free_code_generators();
  }
}
