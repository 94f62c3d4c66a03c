// The WebAssembly routine record and the post-processing of a routine's
// finished code list: locals declaration, frame-pointer local, label
// levels and branch depths, and the state machine for gotos.

#include "wasm/cpupi.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "codegen/tgobj.h"
#include "msgidx.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "wasm/nwasmflw.h"
#include "wasm/tgcpu.h"
#include "wasm/wasmvalid.h"

namespace {

// init_cpupi stores the address of this object in cprocinfo, so it has to live as long as the
// program, which its namespace scope gives it.
const TClassOf<tcpuprocinfo, tcgprocinfoclass> tcpuprocinfo_class;

// Accepts nil, so the result of as_wasm_instruction can be passed straight in; a label or a
// comment then simply fails the test.
bool is_opcode(const taicpu* instruction, TAsmOp op) {
  return instruction != nullptr && instruction->opcode == op;
}

// The first instruction after the item, nil when none follows.
taicpu* next_instruction(TLinkedListItem* item) {
  for (TLinkedListItem* next = item->next; next != nullptr; next = next->next)
    if (taicpu* instruction = as_wasm_instruction(next)) return instruction;
  return nullptr;
}

// The locals declaration goes right behind this item. Callers have to handle nil, which means that
// the list carries no function type at all.
tai* first_function_type_item(TAsmList& list) {
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next)
    if (static_cast<tai*>(item)->kind == ait_functype) return static_cast<tai*>(item);
  return nullptr;
}

// Bad nesting or operands of the code list end the compile.
[[noreturn]] void unsupported(const char* text) {
  emit_message_1arg(msg_parser_use_of_unsupported_feature, text);
  throw ECompilerAbort();
}

// The end instructions after which (or before which) a label is at the
// edge of a construct that a branch leaves; end_loop does not count.
bool ends_leavable_construct(const taicpu* instruction) {
  if (instruction == nullptr) return false;
  const TAsmOp op = instruction->opcode;
  return op == a_end_block || op == a_end_if || op == a_end_legacy_try || op == a_end_try_table;
}

// The default stands for a_try_table: the one caller passes only opcodes that
// assign_label_nesting_levels has pushed, and those are the five openings. A new kind of construct
// needs its own case here, or its end will be reported as incompatible.
TAsmOp end_of(TAsmOp opening) {
  switch (opening) {
    case a_block:
      return a_end_block;
    case a_loop:
      return a_end_loop;
    case a_if:
      return a_end_if;
    case a_legacy_try:
      return a_end_legacy_try;
    default:
      return a_end_try_table;
  }
}

// The symbol of a label operand: a reference holding a symbol only.  The
// texts name the operand's fault for the fatal message.
struct toperandtexts {
  const char* wrong_ref_operand;
  const char* wrong_ref_type;
};

// The caller must have checked that the operand is a reference, since op_ref is read at once. A
// displacement, base or index cannot be expressed in a branch depth and would be lost when the
// operand is replaced, so any of them ends the compile.
TAsmSymbol* label_of_reference(const toper& operand, const toperandtexts& texts) {
  const treference& reference = *operand.op_ref;
  if (reference.target_symbol == nullptr) unsupported(texts.wrong_ref_operand);
  if (reference.displacement != 0 || reference.base_register != NR_NO ||
      reference.index_register != NR_NO)
    unsupported(texts.wrong_ref_type);
  return reference.target_symbol;
}

std::string unresolved_label_text(const TAsmSymbol* label) {
  return "Unable to find destination of label " + label->name();
}

// The routine's frame-pointer local, kept with the routine definition.
// The entry code of a routine without a frame of its own lowers no stack
// pointer and sets only the base-pointer local: that local is then the
// frame pointer too.
const treference& frame_pointer_local(tprocdef* routine, bool has_frame) {
  auto* wasm_routine = dynamic_cast<tcpuprocdef*>(routine);
  if (wasm_routine == nullptr) report_internal_error(ie_wasm_routine_class);
  // Only when the routine has no frame and its base pointer really is a wasm local does that local
  // serve; in every other case the frame-pointer reference is returned.
  if (!has_frame && is_wasm_local_reference(wasm_routine->base_pointer_reference))
    return wasm_routine->base_pointer_reference;
  return wasm_routine->frame_pointer_reference;
}

// The value types of the temp generator's locals in index order (none
// without a temp generator).
TWasmLocalsDynArray temp_generator_local_types() {
  TWasmLocalsDynArray types;
  if (current_temp_generator == nullptr) return types;
  auto* temps = dynamic_cast<ttgwasm*>(current_temp_generator);
  if (temps == nullptr) report_internal_error(ie_wasm_temp_generator_class);
  // The list is walked twice, first to count and then to copy, so that the result is allocated
  // once at its exact size. Both walks follow next_allocated, whose order is the index order of
  // the locals.
  size_t count = 0;
  for (const TWasmLocal* local = temps->local_vars->first_allocated; local != nullptr;
       local = local->next_allocated)
    ++count;
  types.reserve(count);
  for (const TWasmLocal* local = temps->local_vars->first_allocated; local != nullptr;
       local = local->next_allocated)
    types.push_back(local->value_type);
  return types;
}

// Counts the label that a branch or catch clause names.
void count_label_references(tai* item, std::unordered_map<const TAsmSymbol*, int32_t>& counts) {
  // Anything that names no label is passed over silently: a non-instruction, another opcode, an
  // unexpected operand count, or an operand that is already a constant depth. Only symbolic
  // operands raise a count, so depths must have become labels before these counts mean anything.
  const taicpu* instruction = as_wasm_instruction(item);
  if (instruction == nullptr) return;
  int32_t target = 0;
  switch (instruction->opcode) {
    case a_br:
    case a_br_if:
    case a_catch_all:
    case a_catch_all_ref:
      if (instruction->operand_count != 1) return;
      break;
    case a_catch:
    case a_catch_ref:
      if (instruction->operand_count != 2) return;
      target = 1;
      break;
    default:
      return;
  }
  const toper& operand = *instruction->operands[target];
  if (operand.op_kind == top_ref && operand.op_ref->target_symbol != nullptr)
    ++counts[operand.op_ref->target_symbol];
}

// Blocks, loops and ifs, the constructs that a state machine dissolves.
bool is_plain_construct(const taicpu_wasm_structured_instruction& construct) {
  // The try forms are left out on purpose: they cannot be turned into branches, so they survive
  // the rewrite and their contents become regions of their own.
  return construct.structure_kind == aitws_if || construct.structure_kind == aitws_block ||
         construct.structure_kind == aitws_loop;
}

taicpu* local_instruction(TAsmOp op, int32_t local) {
  return taicpu::create_with_constant(op, local);
}

}  // namespace

// ---------------------------------------------------------------------------
// The record

tcpuprocinfo::tcpuprocinfo(tprocinfo* parent_info) : tcgprocinfo(parent_info) {
  goto_labels = new TZEHashObjectList(false);
  // The raise label exists only in this exception mode, and only when there is assembler data to
  // create it in.
  if (active_settings.target_switch_set.contains(ts_wasm_bf_exceptions) &&
      current_asm_data != nullptr)
    current_asm_data->new_jump_label(raise_label);
}

tcpuprocinfo::~tcpuprocinfo() {
  delete goto_labels;
  goto_labels = nullptr;
}

// Rounds the inherited size away from zero to a multiple of 16. A size of 20 gives (20 + 15) & ~15
// = 32, and -20 gives -20 & ~15 = -32; 0 stays 0, which replace_frame_pointer_register takes to
// mean that there is no frame.
int32_t tcpuprocinfo::frame_size() {
  const int32_t size = tcgprocinfo::frame_size();
  if (size < 0) return size & ~15;
  return (size + 15) & ~15;
}

void tcpuprocinfo::place_first_temp() {
  // The parameter locations come first because the next line reads the size of the argument area;
  // the temps start behind that area.
  procdef->compute_param_locations(calleeside);
  current_temp_generator->start_temps_at(procdef->callee_arg_area_size);
}

// The order of the tests decides when more than one switch is set: exnref wins over legacy, then
// no exceptions, then the branchful mode. With none set there is no handler to fall back on, so
// that is an internal error.
void tcpuprocinfo::choose_exception_handling() {
  const ttargetswitches& switches = active_settings.target_switch_set;
  if (switches.contains(ts_wasm_native_exnref_exceptions))
    exception_state_handler_class = &twasmexceptionstatehandler_nativeexnrefexceptions_class;
  else if (switches.contains(ts_wasm_native_legacy_exceptions))
    exception_state_handler_class = &twasmexceptionstatehandler_nativelegacyexceptions_class;
  else if (switches.contains(ts_wasm_no_exceptions))
    exception_state_handler_class = &twasmexceptionstatehandler_noexceptions_class;
  else if (switches.contains(ts_wasm_bf_exceptions))
    exception_state_handler_class = &twasmexceptionstatehandler_bfexceptions_class;
  else
    report_internal_error(ie_wasm_no_exception_mode);
}

void tcpuprocinfo::place_exit_label(TAsmList* list) {
  const tprocdef* routine = current_procinfo != nullptr ? current_procinfo->procdef : procdef;
  // The end_block has to come before the inherited step: a label placed right behind it gets a
  // level in assign_label_nesting_levels that branches inside the block can reach. Assembler
  // routines get no end_block, and finish_routine_code does not touch their branches either.
  if (!routine->proc_options.contains(po_assembler))
    list->append_item(taicpu::create_plain(a_end_block));
  tcgprocinfo::place_exit_label(list);
}

// Labels are keyed by name and a second registration under the same name is ignored, so the first
// label stays and repeated calls do no harm.
void tcpuprocinfo::register_goto_label(TAsmLabel* label) {
  if (goto_labels->lookup(label->name()) == nullptr) goto_labels->append(label->name(), label);
}

// Compares names, not symbol objects. check_goto_branches uses this to verify gotos, and
// keeps_whole uses it to refuse constructs that a goto may enter.
bool tcpuprocinfo::is_goto_label(const TAsmSymbol* symbol) const {
  return goto_labels->lookup(symbol->name()) != nullptr;
}

// Returns the index of the new local, counted behind the parameters and the temp generator's
// locals. With 2 parameters and 3 temps local_count is 5, so the first added local is 5 and the
// next one 6. build_locals_declaration must have run before, as it sets local_count and refills
// local_types.
int32_t tcpuprocinfo::add_local(TWasmBasicType type) {
  added_local_types.push_back(type);
  local_types.push_back(type);
  return local_count + static_cast<int32_t>(added_local_types.size()) - 1;
}

// ---------------------------------------------------------------------------
// Finishing the routine

void tcpuprocinfo::finish_routine_code() {
  TAsmList& list = *code_list;
  // The body of an assembler routine stays as written: it gets a locals declaration, but no
  // frame-pointer replacement, no branch depths and no state machine.
  if (procdef->proc_options.contains(po_assembler)) {
    declare_empty_locals(list);
    return;
  }
  const bool has_gotos = check_goto_branches(list);
  // The declaration is built now but inserted only at the end. Building it fixes local_count,
  // which add_local needs during the rewrite, while the rewrite may still add locals that the
  // declaration must list.
  std::unique_ptr<TAsmList> declarations = build_locals_declaration(list);
  replace_frame_pointer_register(list);
  bool resolved = true;
  // Depths are not tried when there are gotos, because a goto may lead to a place that no
  // enclosing construct ends at. Without gotos a failed attempt may leave part of the branches as
  // depths already; rewrite_as_state_machine turns those back into labels first.
  if (!has_gotos) resolved = resolve_branch_labels(&list);
  if (has_gotos || !resolved) rewrite_as_state_machine(list);
  // Has to follow the rewrite, which allocates the state locals and those that lowering an if asks
  // for. Only from here on is the number of locals final, so the limit is checked after it.
  add_post_processing_locals(*declarations);
  // Engines refuse the whole module for one function over the limit, so the
  // routine is refused here instead.
  if (local_types.size() > wasm_max_function_locals)
    emit_message_3args(msg_asmw_wasm_routine_too_many_locals, wasm_routine_message_name(procdef),
                       std::to_string(local_types.size()),
                       std::to_string(wasm_max_function_locals));
  insert_locals_declaration(list, *declarations);
  // local_types holds the parameters, the temps and the added locals in index order, which is the
  // numbering that the finished code uses.
  if (wasm_validate_routines && function_type != nullptr)
    validate_wasm_routine(list, *function_type, local_types);
}

// While this is false, before_code_added_hook leaves every code list as single instructions.
bool wasm_encode_finished_code = true;

void tcpuprocinfo::before_code_added_hook() {
  // The runs are encoded only for the as_wasm32_wasm output, and only without debug information or
  // line info.
  if (!wasm_encode_finished_code || target_asm.id != as_wasm32_wasm || code_list == nullptr ||
      active_settings.module_switch_set.contains(cs_debuginfo) ||
      active_settings.global_switch_set.contains(cs_use_lineinfo))
    return;
  encode_instruction_runs(*code_list);
  // It may have been one of the instructions just freed.
  entry_code_end = nullptr;
}

// Despite the name the declaration lists the temp generator's locals and is empty only when there
// are none. Without a function type item there is no place for it, and the list stays as it is.
void tcpuprocinfo::declare_empty_locals(TAsmList& list) {
  tai* function_type_item = first_function_type_item(list);
  if (function_type_item == nullptr) return;
  list.insert_item_after(new tai_local(temp_generator_local_types()), function_type_item);
}

// Tells whether the routine has gotos and checks every one of them on the way. The rewrite can
// only redirect a plain a_br with a bare symbol operand, so any other form stops here as an
// internal error instead of surfacing later as a lost branch.
bool tcpuprocinfo::check_goto_branches(TAsmList& list) {
  bool has_gotos = false;
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
    taicpu* instruction = as_wasm_instruction(item);
    if (instruction == nullptr || !instruction->is_goto_branch) continue;
    has_gotos = true;
    if (instruction->opcode != a_br || instruction->operand_count != 1 ||
        instruction->operands[0]->op_kind != top_ref)
      report_internal_error(ie_wasm_goto_not_plain_branch);
    const treference& reference = *instruction->operands[0]->op_ref;
    if (reference.target_symbol == nullptr || reference.displacement != 0 ||
        reference.base_register != NR_NO || reference.index_register != NR_NO)
      report_internal_error(ie_wasm_goto_not_plain_branch);
    // An unregistered label would slip past keeps_whole, which recognises goto targets by this
    // registry, and the label could then end up hidden inside a construct that is kept whole.
    if (!is_goto_label(reference.target_symbol))
      report_internal_error(ie_wasm_goto_label_not_registered);
  }
  return has_gotos;
}

std::unique_ptr<TAsmList> tcpuprocinfo::build_locals_declaration(TAsmList& list) {
  auto declarations = std::make_unique<TAsmList>();
  // Cleared first, so that a list without a function type leaves nil here; finish_routine_code
  // then skips the validation. The pointer is only borrowed from the function type item in the
  // list, which keeps owning the type.
  function_type = nullptr;
  if (tai* function_type_item = first_function_type_item(list))
    function_type = static_cast<tai_functype*>(function_type_item)->function_type.get();
  TWasmLocalsDynArray temp_types = temp_generator_local_types();
  // The parameters, then the temp generator's locals, in one allocation.
  local_types.clear();
  if (function_type != nullptr) {
    local_types.reserve(function_type->params.size() + temp_types.size());
    local_types.assign(function_type->params.begin(), function_type->params.end());
  } else {
    local_types.reserve(temp_types.size());
  }
  // Taken between the two fills of local_types: at this point it holds the parameters only, two
  // lines later the temps as well. Without a function type the count is 0 and the temps start at
  // index 0.
  parameter_count = static_cast<int32_t>(local_types.size());
  local_types.insert(local_types.end(), temp_types.begin(), temp_types.end());
  local_count = static_cast<int32_t>(local_types.size());
  // The temp types are moved away here, so this must stay behind their copying into local_types.
  // The parameters are not declared, since the function type already introduces them.
  declarations->append_item(new tai_local(std::move(temp_types)));
  return declarations;
}

// Wasm has no registers, so every operand that names the frame-pointer register becomes a
// reference to the local that holds the frame pointer.
void tcpuprocinfo::replace_frame_pointer_register(TAsmList& list) {
  bool have_reference = false;
  treference frame_pointer;
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
    taicpu* instruction = as_wasm_instruction(item);
    if (instruction == nullptr) continue;
    for (int32_t i = 0; i < instruction->operand_count; ++i) {
      const toper* operand = instruction->operands[i];
      if (operand == nullptr || operand->op_kind != top_reg ||
          operand->op_reg != NR_FRAME_POINTER_REG)
        continue;
      // The reference is looked up at the first use and then shared by all operands. A routine
      // that never names the register thus never reaches the class check in frame_pointer_local.
      // Without a temp generator no size can be asked for, and a frame is assumed.
      if (!have_reference) {
        const bool has_frame = current_temp_generator == nullptr || frame_size() >= 1;
        frame_pointer = frame_pointer_local(procdef, has_frame);
        have_reference = true;
      }
      instruction->set_reference_operand(i, frame_pointer);
    }
  }
}

// Two walks over the same list: the first stores a nesting level in each label's object_index, the
// second turns label operands into depths from those levels. A nil list counts as resolved. False
// means that at least one label was out of reach, while the other operands have been replaced.
bool tcpuprocinfo::resolve_branch_labels(TAsmList* list) {
  if (list == nullptr) return true;
  assign_label_nesting_levels(*list);
  return replace_labels_by_depths(*list);
}

// Gives each label the nesting level of the construct that a branch to it targets, or -1 when it
// stands at no such edge. In "block, br L, end_block, L:" the label follows the end at level 0 and
// gets 0 + 1 = 1; the branch stands at level 1, so its depth becomes 1 - 1 = 0. The walk also
// checks the nesting, and a fault in it ends the compile.
void tcpuprocinfo::assign_label_nesting_levels(TAsmList& list) {
  int32_t level = 0;
  // The open constructs: opening instruction and, for an if, its else.
  // Kept from routine to routine: emptied here, its room stays.
  struct topenconstruct {
    const taicpu* opening_instruction;
    const taicpu* else_instruction;
  };
  static std::vector<topenconstruct> stack;
  stack.clear();
  const taicpu* previous = nullptr;
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
    const tai* entry = static_cast<const tai*>(item);
    if (entry->kind == ait_label) {
      TAsmLabel* label = static_cast<const tai_label*>(entry)->label;
      label->object_index = -1;
      // Only instructions count as neighbours: next_instruction and previous both skip labels and
      // comments, so several labels in a row get the same level.
      const taicpu* next = next_instruction(item);
      // The order of the cases matters between two ends. In "block, block, end_block, L:,
      // end_block" the label gets the outer level 1, not 2, so code of the outer block that stands
      // outside the inner one can reach it as well.
      if (ends_leavable_construct(next))
        label->object_index = level;
      else if (is_opcode(previous, a_loop))
        label->object_index = level;
      else if (ends_leavable_construct(previous))
        label->object_index = level + 1;
      else if (is_opcode(next, a_loop))
        label->object_index = level + 1;
      continue;
    }
    taicpu* instruction = as_wasm_instruction(item);
    if (instruction == nullptr) continue;
    const TAsmOp op = instruction->opcode;
    // One switch instead of asking each kind of construct in turn: most
    // instructions are none of these.
    switch (op) {
      case a_block:
      case a_loop:
      case a_if:
      case a_legacy_try:
      case a_try_table:
        stack.push_back({instruction, nullptr});
        ++level;
        break;
      // An else splits its if without changing the level. It is accepted only directly inside an
      // if, and only once.
      case a_else:
        if (stack.empty() || stack.back().opening_instruction->opcode != a_if ||
            stack.back().else_instruction != nullptr)
          unsupported("misplaced a_else");
        stack.back().else_instruction = instruction;
        break;
      // A legacy try ends with end_try or with delegate.
      case a_end_block:
      case a_end_loop:
      case a_end_if:
      case a_end_legacy_try:
      case a_legacy_delegate:
      case a_end_try_table: {
        // The level is lowered and checked before the stack is consulted, so a surplus end is
        // reported as negative nesting and not as a mismatched pair.
        --level;
        if (level < 0) unsupported("negative nesting level");
        const bool open = !stack.empty();
        const TAsmOp expected = open ? end_of(stack.back().opening_instruction->opcode) : A_None;
        if (open) stack.pop_back();
        if (!open ||
            (op != expected && !(op == a_legacy_delegate && expected == a_end_legacy_try)))
          unsupported("incompatible nesting level");
        break;
      }
      default:
        break;
    }
    previous = instruction;
  }
  if (level != 0) unsupported("unbalanced nesting level");
}

// Counts levels just as assign_label_nesting_levels does, so that both walks agree on them. An
// unreachable label does not stop the walk: every remaining operand is still handled, and the
// result tells the caller that a state machine is needed.
bool tcpuprocinfo::replace_labels_by_depths(TAsmList& list) {
  static const toperandtexts branch_texts = {"a_br or a_br_if with wrong ref operand",
                                             "a_br or a_br_if with wrong ref type"};
  static const toperandtexts catch_texts = {"a_catch or a_catch_ref with wrong ref operand",
                                            "a_catch or a_catch_ref with wrong ref type"};
  static const toperandtexts catch_all_texts = {
      "a_catch_all or a_catch_all_ref with wrong ref operand",
      "a_catch_all or a_catch_all_ref with wrong ref type"};

  int32_t level = 0;
  bool all_resolved = true;
  // Makes the label operand a depth from `from_level`; a label out of
  // reach gets the comment after `comment_after` instead.
  auto resolve = [&](taicpu* instruction, int32_t index, const toperandtexts& texts,
                     int32_t from_level, TLinkedListItem* comment_after) {
    const toper& operand = *instruction->operands[index];
    // A constant operand is a depth already and stays.
    if (operand.op_kind != top_ref) return;
    TAsmSymbol* label = label_of_reference(operand, texts);
    const int32_t label_level = label->object_index;
    // A label deeper than the branch belongs to no construct that is open around it, so no depth
    // can name it. The comment inserted into the list is harmless to the running walk, which skips
    // everything that is not an instruction.
    if (label_level == -1 || label_level > from_level) {
      all_resolved = false;
      list.insert_item_after(new tai_comment(unresolved_label_text(label)), comment_after);
      return;
    }
    // The depth counts the constructs between the branch and its target: from level 3 to a label
    // of level 1 it is 3 - 1 = 2, where 0 would name the innermost one.
    instruction->set_const_operand(index, from_level - label_level);
  };

  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
    taicpu* instruction = as_wasm_instruction(item);
    if (instruction == nullptr) continue;
    switch (instruction->opcode) {
      case a_br:
      case a_br_if:
        if (instruction->operand_count != 1)
          unsupported("a_br or a_br_if with wrong operand count");
        resolve(instruction, 0, branch_texts, level, instruction);
        break;
      case a_try_table:
        // The clauses are resolved before the level is raised, because their depths count from
        // outside the try_table. Comments about their labels go behind the try_table instruction,
        // as the clauses live in a list of their own.
        if (instruction->catch_clauses != nullptr) {
          for (TLinkedListItem* clause_item = instruction->catch_clauses->first;
               clause_item != nullptr; clause_item = clause_item->next) {
            taicpu* clause = as_wasm_instruction(clause_item);
            if (clause == nullptr) report_internal_error(ie_wasm_catch_clause_kind);
            switch (clause->opcode) {
              case a_catch:
              case a_catch_ref:
                if (clause->operand_count != 2)
                  unsupported("a_catch or a_catch_ref with wrong operand count");
                resolve(clause, 1, catch_texts, level, instruction);
                break;
              case a_catch_all:
              case a_catch_all_ref:
                if (clause->operand_count != 1)
                  unsupported("a_catch_all or a_catch_all_ref with wrong operand count");
                resolve(clause, 0, catch_all_texts, level, instruction);
                break;
              default:
                report_internal_error(ie_wasm_catch_clause_kind);
            }
          }
        }
        ++level;
        break;
      case a_block:
      case a_loop:
      case a_if:
      case a_legacy_try:
        ++level;
        break;
      case a_end_block:
      case a_end_loop:
      case a_end_if:
      case a_end_legacy_try:
      case a_legacy_delegate:
      case a_end_try_table:
        --level;
        if (level < 0) unsupported("negative nesting level");
        break;
      default:
        break;
    }
  }
  if (level != 0) unsupported("unbalanced nesting level");
  return all_resolved;
}

// Extends the declaration that build_locals_declaration put first. The added types go behind the
// temps, in the order of the add_local calls, so the declared positions match the indices those
// calls returned.
void tcpuprocinfo::add_post_processing_locals(TAsmList& declarations) {
  auto* first = static_cast<tai*>(declarations.first);
  if (first == nullptr || first->kind != ait_local)
    report_internal_error(ie_wasm_locals_declaration_missing);
  static_cast<tai_local*>(first)->add_locals(added_local_types);
}

// Without a function type item the declaration has no place in the list, and its items are freed
// instead.
void tcpuprocinfo::insert_locals_declaration(TAsmList& list, TAsmList& declarations) {
  tai* function_type_item = first_function_type_item(list);
  if (function_type_item == nullptr) {
    declarations.free_all_items();
    return;
  }
  list.insert_list_after(function_type_item, declarations);
}

// ---------------------------------------------------------------------------
// The goto fallback

void tcpuprocinfo::rewrite_as_state_machine(TAsmList& list) {
  // Prologue: everything before the first block; epilogue: everything
  // after the last end_block; the body lies between them.
  TAsmList prologue;
  TAsmList epilogue;
  // Only the outermost extent matters: the first a_block and the last a_end_block of the flat
  // list. The code before and behind them stays outside the machine and is joined on again at the
  // end.
  TLinkedListItem* first_block = nullptr;
  TLinkedListItem* last_end = nullptr;
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
    const taicpu* instruction = as_wasm_instruction(item);
    if (first_block == nullptr && is_opcode(instruction, a_block)) first_block = item;
    if (is_opcode(instruction, a_end_block)) last_end = item;
  }
  while (list.first != nullptr && list.first != first_block) prologue.append_item(list.take_first());
  // Without a block the loop above has already moved the whole list to the prologue, and the body
  // stays empty.
  if (first_block != nullptr && last_end != nullptr)
    while (list.last != nullptr && list.last != last_end) epilogue.prepend_item(list.take_last());
  auto body = std::make_unique<TAsmList>();
  body->append_list(list);

  // The levels tell the labels that a branch can reach by depth where they
  // stand; a construct kept whole needs nothing else of its labels.
  assign_label_nesting_levels(*body);
  // From here on the body is a tree whose constructs hold their own lists. The levels had to be
  // assigned before, as they are read off the flat sequence of instructions.
  convert_list_to_structured_in_place(body);

  // Constant depths become the labels of the constructs they leave.  A
  // rethrow names the try whose exception it raises again: the try stays
  // whole, but what stands between the two changes, so its depth is
  // counted again at the end (restore_rethrow_depths).
  std::unordered_map<const taicpu*, const taicpu*> rethrow_targets;
  // The stack holds the constructs around the visited item, so item_from_top with a depth finds
  // the construct that the depth names. Constants may come from the code generator or from an
  // earlier, partly successful resolve_branch_labels.
  map_over_list_with_new_stack(body.get(), [&rethrow_targets](tai* item,
                                                              twasmstruc_stack& stack) {
    taicpu* instruction = as_wasm_instruction(item);
    if (instruction == nullptr) return TAsmMapFuncResult{};
    int32_t operands = 1;
    int32_t target = 0;
    switch (instruction->opcode) {
      case a_br:
      case a_br_if:
      case a_catch_all:
      case a_catch_all_ref:
        break;
      case a_legacy_rethrow: {
        // A rethrow without a constant depth is left alone, and it gets no entry in
        // rethrow_targets.
        if (instruction->operand_count != 1 || instruction->operands[0]->op_kind != top_const)
          return TAsmMapFuncResult{};
        taicpu_wasm_structured_instruction* construct =
            stack.item_from_top(static_cast<int32_t>(instruction->operands[0]->op_const));
        if (construct->structure_kind == aitws_legacy_try_catch) {
          // The first catch instruction serves as the mark of the try, because it is still present
          // in the flat list where restore_rethrow_depths looks for it.
          const taicpu* anchor =
              static_cast<tai_wasmstruc_legacy_try_catch*>(construct)->first_catch_instruction();
          if (anchor != nullptr) rethrow_targets.emplace(instruction, anchor);
        }
        return TAsmMapFuncResult{};
      }
      case a_catch:
      case a_catch_ref:
        operands = 2;
        target = 1;
        break;
      default:
        return TAsmMapFuncResult{};
    }
    if (instruction->operand_count != operands)
      report_internal_error(ie_wasm_rewrite_operand_count);
    const toper& operand = *instruction->operands[target];
    if (operand.op_kind == top_const) {
      taicpu_wasm_structured_instruction* construct =
          stack.item_from_top(static_cast<int32_t>(operand.op_const));
      // The exit label takes the place of the depth. Marking it as used records that a branch now
      // depends on it, and the symbolic operand stays valid however much the nesting changes.
      TAsmLabel* label = construct->exit_label();
      construct->exit_label_used = true;
      instruction->set_symbol_operand(target, label, 0);
    }
    return TAsmMapFuncResult{};
  });

  // Constructs that hold no label the machine needs stay whole, so that
  // the values below them on the operand stack (the arguments of a call
  // already pushed when an if of an expression starts) stay where they
  // are: a placeholder stands in for each until its region is built.
  std::unordered_map<const TAsmSymbol*, int32_t> references;
  // Counted over the whole body before anything is taken out; keeps_whole compares these totals
  // with the references found inside one construct.
  map_over_list_with_new_stack(body.get(), [&references](tai* item, twasmstruc_stack&) {
    count_label_references(item, references);
    return TAsmMapFuncResult{};
  });
  map_over_list_with_new_stack(body.get(), [&](tai* item, twasmstruc_stack&) {
    TAsmMapFuncResult result;
    if (item->kind != ait_wasm_structured_instruction) return result;
    auto* construct = static_cast<taicpu_wasm_structured_instruction*>(item);
    if (!is_plain_construct(*construct) || !keeps_whole(*construct, references)) return result;
    // The construct leaves the tree here and is known only to kept_constructs_ until
    // append_label_block_items finds the placeholder and puts it back. Meanwhile the later walks
    // cannot dissolve it, and the removal of blocks below does not touch its blocks.
    auto* placeholder = new tai_comment("construct kept whole");
    kept_constructs_.emplace(placeholder, construct);
    result.result_kind = amfrtNewAi;
    result.new_item = placeholder;
    return result;
  });

  // Ifs and loops become labels and branches; the walk hands the replaced
  // constructs over, to be freed once it is done.
  std::vector<std::unique_ptr<tai>> replaced;
  // Lowering an if may need locals; they come from add_local, so they end up in the declaration
  // with the state locals.
  const TWasmLocalAllocator allocate_local = [this](TWasmBasicType type) {
    return add_local(type);
  };
  map_over_list_with_new_stack(body.get(), [&](tai* item, twasmstruc_stack&) {
    TAsmMapFuncResult result;
    if (item->kind != ait_wasm_structured_instruction ||
        static_cast<taicpu_wasm_structured_instruction*>(item)->structure_kind != aitws_if)
      return result;
    auto* lowered = new TAsmList;
    static_cast<tai_wasmstruc_if*>(item)->lower_to_branches(*lowered, allocate_local);
    // The vector takes over the old construct, because the walk may still be using it when the
    // callback returns; it is freed after both walks.
    replaced.emplace_back(item);
    result.result_kind = amfrtNewList;
    result.new_list = lowered;
    return result;
  });
  map_over_list_with_new_stack(body.get(), [&](tai* item, twasmstruc_stack&) {
    TAsmMapFuncResult result;
    if (item->kind != ait_wasm_structured_instruction ||
        static_cast<taicpu_wasm_structured_instruction*>(item)->structure_kind != aitws_loop)
      return result;
    auto* lowered = new TAsmList;
    static_cast<tai_wasmstruc_loop*>(item)->lower_to_branches(*lowered);
    replaced.emplace_back(item);
    result.result_kind = amfrtNewList;
    result.new_list = lowered;
    return result;
  });
  replaced.clear();

  // The blocks go: their labels stay where they ended.
  flatten_structured_list_in_place(body);
  for (TLinkedListItem* item = body->first; item != nullptr;) {
    // The successor is read before the item can be deleted.
    TLinkedListItem* next = item->next;
    const taicpu* instruction = as_wasm_instruction(item);
    if (is_opcode(instruction, a_block) || is_opcode(instruction, a_end_block)) {
      body->unlink_item(item);
      delete item;
    }
    item = next;
  }

  // Ifs, loops and blocks are gone except inside kept constructs, so this second conversion finds
  // only try forms, which rewrite_regions insists on.
  convert_list_to_structured_in_place(body);
  rewrite_regions(*body);
  flatten_structured_list_in_place(body);

  // The depths are counted on the flat list, after the machines have added their blocks and loops.
  if (!rethrow_targets.empty()) restore_rethrow_depths(*body, rethrow_targets);
  list.append_list(prologue);
  list.append_list(*body);
  list.append_list(epilogue);
  // The labels of the machines and of the kept constructs become depths in this last pass. There
  // is nothing left to fall back on, so an unreachable label is now an internal error.
  if (!resolve_branch_labels(&list)) report_internal_error(ie_wasm_labels_unresolved);
}

void tcpuprocinfo::restore_rethrow_depths(
    TAsmList& list, const std::unordered_map<const taicpu*, const taicpu*>& targets) {
  // For every open construct, the first catch or catch_all seen in it.
  std::vector<const taicpu*> catches;
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
    taicpu* instruction = as_wasm_instruction(item);
    if (instruction == nullptr) continue;
    switch (instruction->opcode) {
      case a_block:
      case a_loop:
      case a_if:
      case a_legacy_try:
      case a_try_table:
        // Nil marks a construct in which no catch has been met yet. It also keeps one entry for
        // each open construct, so a position in the vector can be read as a depth.
        catches.push_back(nullptr);
        break;
      case a_legacy_catch:
      case a_legacy_catch_all:
        // Only the first catch is stored, since that is the mark recorded for the try; later
        // clauses of the same try must not replace it.
        if (!catches.empty() && catches.back() == nullptr) catches.back() = instruction;
        break;
      case a_end_block:
      case a_end_loop:
      case a_end_if:
      case a_end_legacy_try:
      case a_end_try_table:
      case a_legacy_delegate:
        if (!catches.empty()) catches.pop_back();
        break;
      case a_legacy_rethrow: {
        const auto found = targets.find(instruction);
        if (found == targets.end()) break;
        size_t depth = 0;
        // Searches from the innermost construct outwards. With the entries {A, nil, nil} and A as
        // the target, two entries are passed and the depth is 2.
        while (depth < catches.size() && catches[catches.size() - 1 - depth] != found->second)
          ++depth;
        if (depth == catches.size()) report_internal_error(ie_wasm_rethrow_target_lost);
        instruction->set_const_operand(0, static_cast<int32_t>(depth));
        break;
      }
      default:
        break;
    }
  }
}

// Rewrites one region, which is a list whose only constructs are try forms. Anything else here
// would mean that an earlier step failed to dissolve it, and is an internal error. It is called
// for the body and again for each list inside a try form.
void tcpuprocinfo::rewrite_regions(TAsmList& list) {
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
    tai* entry = static_cast<tai*>(item);
    if (entry->kind != ait_wasm_structured_instruction) continue;
    switch (static_cast<taicpu_wasm_structured_instruction*>(entry)->structure_kind) {
      case aitws_legacy_try_delegate:
      case aitws_legacy_try_catch:
      case aitws_try_table:
        break;
      default:
        report_internal_error(ie_wasm_regions_construct);
    }
  }
  // The regions of the try forms are rewritten while this region's states
  // are known (rewrite_inner_regions).
  rewrite_region_as_state_machine(list);
}

// A construct is kept if it holds no try form, and if each referenced label in it can be reached
// by depth, is no goto target and is named from inside only. A label with 2 references in the body
// but 1 inside the construct makes it dissolve, because the other branch has to enter from
// outside.
bool tcpuprocinfo::keeps_whole(taicpu_wasm_structured_instruction& construct,
                               const std::unordered_map<const TAsmSymbol*, int32_t>& references) {
  bool keep = true;
  std::unordered_map<const TAsmSymbol*, int32_t> inside;
  std::vector<const TAsmSymbol*> placed;
  twasmstruc_stack stack;
  construct.map_over_contents(
      [&](tai* item, twasmstruc_stack&) {
        if (!keep) return TAsmMapFuncResult{};
        if (item->kind == ait_wasm_structured_instruction) {
          if (!is_plain_construct(*static_cast<taicpu_wasm_structured_instruction*>(item)))
            keep = false;
        } else if (item->kind == ait_label) {
          const TAsmLabel* label = static_cast<tai_label*>(item)->label;
          // Labels that nothing refers to do not matter and are ignored.
          if (references.count(label) != 0) {
            if (label->object_index < 0 || is_goto_label(label))
              keep = false;
            else
              placed.push_back(label);
          }
        } else {
          count_label_references(item, inside);
        }
        return TAsmMapFuncResult{};
      },
      stack);
  if (!keep) return false;
  // These comparisons wait until the walk is over, because a reference may stand before or behind
  // its label.
  for (const TAsmSymbol* label : placed) {
    auto found = inside.find(label);
    if (found == inside.end() || found->second != references.at(label)) return false;
  }
  return true;
}

// Searches from the innermost open region outwards and returns its index in open_regions_. When
// the label has no state in any of them, the result is -1 and state is left unchanged.
int32_t tcpuprocinfo::region_of_label(const TAsmSymbol* label, int32_t& state) const {
  for (size_t i = open_regions_.size(); i-- > 0;) {
    auto found = open_regions_[i].states->find(label);
    if (found != open_regions_[i].states->end()) {
      state = found->second;
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Stores the state in the region's local and branches back to its dispatch. The branch names the
// loop label and not a depth, so the sequence works at any nesting inside the region; the final
// resolve_branch_labels computes the depth.
void tcpuprocinfo::append_enter_state(TAsmList& list, int32_t region, int32_t state) {
  const tstate_region& target = open_regions_[static_cast<size_t>(region)];
  list.append_item(taicpu::create_with_constant(a_i32_const, state));
  list.append_item(local_instruction(a_local_set, target.state_local));
  list.append_item(taicpu::create_with_symbol(a_br, target.loop_start));
}

// Used on constructs that are kept whole. Branches to labels inside the construct stay, as those
// labels were never cut into states; a branch to a label of an open region becomes a change of
// state.
void tcpuprocinfo::redirect_branches_to_states(TAsmList& list) {
  std::vector<std::unique_ptr<tai>> replaced;
  map_over_list_with_new_stack(&list, [&](tai* item, twasmstruc_stack&) {
    TAsmMapFuncResult result;
    taicpu* instruction = as_wasm_instruction(item);
    if (!(is_opcode(instruction, a_br) || is_opcode(instruction, a_br_if)) ||
        instruction->operand_count != 1 || instruction->operands[0]->op_kind != top_ref ||
        instruction->operands[0]->op_ref->target_symbol == nullptr)
      return result;
    const TAsmSymbol* label = instruction->operands[0]->op_ref->target_symbol;
    int32_t state = -1;
    const int32_t region = region_of_label(label, state);
    if (region < 0) return result;
    auto* redirected = new TAsmList;
    redirected->append_item(new tai_comment("branch " +
                                            std::string(opcode_text_names[instruction->opcode]) +
                                            " " + label->name() +
                                            " target_block_index=" + std::to_string(state)));
    const bool conditional = instruction->opcode == a_br_if;
    // The if consumes the condition that the br_if would have taken from the operand stack, so
    // nothing before the branch has to change.
    if (conditional) redirected->append_item(taicpu::create_plain(a_if));
    append_enter_state(*redirected, region, state);
    if (conditional) redirected->append_item(taicpu::create_plain(a_end_if));
    // Holds the old branch until the walk is over; the vector frees it when the function returns.
    replaced.emplace_back(item);
    result.result_kind = amfrtNewList;
    result.new_list = redirected;
    return result;
  });
}

namespace {

// One label block of a region: the items from a referenced label (or the
// region's start) to the next.
struct tlabelblock {
  std::string name;
  TAsmList items;
};

// Cuts the region into label blocks: a referenced label starts a block and
// gets its index as its state; every label item goes.
void cut_into_label_blocks(TAsmList& region, std::vector<std::unique_ptr<tlabelblock>>& blocks,
                           std::unordered_map<const TAsmSymbol*, int32_t>& states) {
  // Block 0 takes the code before the first referenced label and is where the machine starts; the
  // first referenced label therefore gets state 1.
  blocks.push_back(std::make_unique<tlabelblock>());
  blocks.back()->name = ".start";
  while (TLinkedListItem* item = region.take_first()) {
    tai* entry = static_cast<tai*>(item);
    if (entry->kind == ait_label) {
      TAsmLabel* label = static_cast<tai_label*>(entry)->label;
      // An unreferenced label starts no block. It is dropped, and the code behind it stays in the
      // current block.
      if (label->is_referenced()) {
        states.emplace(label, static_cast<int32_t>(blocks.size()));
        blocks.push_back(std::make_unique<tlabelblock>());
        blocks.back()->name = label->name();
      }
      delete entry;
      continue;
    }
    blocks.back()->items.append_item(entry);
  }
}

// The dispatch: state i leaves i + 1 of the count blocks and lands at the
// code of label block i. Returns the loop start the states branch to.
TAsmLabel* append_state_dispatch(TAsmList& region, int32_t count, int32_t state_local) {
  region.append_item(new tai_comment("machine state is in local " + std::to_string(state_local)));
  // The state is set to 0 before the loop, so each entry into the region begins at its first
  // block, even when the region is run repeatedly.
  region.append_item(taicpu::create_with_constant(a_i32_const, 0));
  region.append_item(local_instruction(a_local_set, state_local));
  // This outer block surrounds the loop; leaving it is the way out of the machine.
  region.append_item(taicpu::create_plain(a_block));
  region.append_item(taicpu::create_plain(a_loop));
  TAsmLabel* loop_start = nullptr;
  current_asm_data->new_jump_label(loop_start);
  region.append_item(new tai_label(loop_start));
  for (int32_t i = 0; i < count; ++i) region.append_item(taicpu::create_plain(a_block));
  // With 3 blocks and state 1, br_if 1 leaves the two innermost blocks and continues behind the
  // second end_block, where rewrite_region_as_state_machine puts the code of label block 1.
  for (int32_t i = 0; i < count; ++i) {
    region.append_item(local_instruction(a_local_get, state_local));
    region.append_item(taicpu::create_with_constant(a_i32_const, i));
    region.append_item(taicpu::create_plain(a_i32_eq));
    region.append_item(taicpu::create_with_constant(a_br_if, i));
  }
  // Reached only if the local holds none of the listed states.
  region.append_item(taicpu::create_plain(a_unreachable));
  return loop_start;
}

}  // namespace

// Each list of a try form becomes a region with its own state local and dispatch. The caller still
// has the surrounding region open, so branches out of the try find their states there. Other kinds
// do nothing here; the caller reports them.
void tcpuprocinfo::rewrite_regions_in_try_form(taicpu_wasm_structured_instruction* construct) {
  switch (construct->structure_kind) {
    case aitws_legacy_try_delegate:
      rewrite_regions(*static_cast<tai_wasmstruc_legacy_try_delegate*>(construct)->try_list);
      break;
    case aitws_legacy_try_catch: {
      auto* with_catch = static_cast<tai_wasmstruc_legacy_try_catch*>(construct);
      rewrite_regions(*with_catch->try_list);
      for (tai_wasmstruc_legacy_catch_clause& clause : with_catch->catch_clauses)
        rewrite_regions(*clause.catch_list);
      if (with_catch->catch_all_list != nullptr) rewrite_regions(*with_catch->catch_all_list);
      break;
    }
    case aitws_try_table:
      rewrite_regions(*static_cast<tai_wasmstruc_try_table*>(construct)->inner_list);
      break;
    default:
      break;
  }
}

void tcpuprocinfo::append_try_table_in_region(TAsmList& region, tai* entry) {
  TAsmList* clauses =
      static_cast<tai_wasmstruc_try_table*>(entry)->try_table_instruction->catch_clauses.get();
  const int32_t clause_count = clauses != nullptr ? clauses->count : 0;
  // Without clauses nothing can branch out of the try_table on an exception, so it needs no stubs
  // around it.
  if (clause_count == 0) {
    region.append_item(entry);
    return;
  }
  // Every clause branches out of the added blocks to its stub;
  // the normal end leaves them all.
  std::vector<taicpu*> clause_list;
  std::vector<TAsmSymbol*> targets;
  for (TLinkedListItem* clause_item = clauses->first; clause_item != nullptr;
       clause_item = clause_item->next) {
    taicpu* clause = as_wasm_instruction(clause_item);
    if (clause == nullptr) report_internal_error(ie_wasm_region_catch_clause_kind);
    int32_t label_index = 0;
    switch (clause->opcode) {
      case a_catch:
      case a_catch_ref:
        if (clause->operand_count != 2 || clause->operands[1]->op_kind != top_ref ||
            clause->operands[1]->op_ref->target_symbol == nullptr)
          report_internal_error(ie_wasm_region_catch_operands);
        label_index = 1;
        break;
      case a_catch_all:
      case a_catch_all_ref:
        if (clause->operand_count != 1 || clause->operands[0]->op_kind != top_ref ||
            clause->operands[0]->op_ref->target_symbol == nullptr)
          report_internal_error(ie_wasm_region_catch_all_operands);
        break;
      default:
        report_internal_error(ie_wasm_region_catch_clause_kind);
    }
    clause_list.push_back(clause);
    // The target must be saved before the next statement overwrites the operand with a depth.
    targets.push_back(clause->operands[label_index]->op_ref->target_symbol);
    // Clause 0 gets the largest depth. With 2 clauses, clause 0 gets 1 and clause 1 gets 0, which
    // fits the stubs below: they are written from the last clause to the first, as the innermost
    // block ends first.
    clause->set_const_operand(label_index, clause_count - 1 -
                                               static_cast<int32_t>(clause_list.size() - 1));
  }
  // One block for each clause and one more around them for the normal end. With 2 clauses that
  // makes 3 blocks, and the br 2 behind the try_table skips both stubs.
  for (int32_t j = 0; j <= clause_count; ++j) region.append_item(taicpu::create_plain(a_block));
  region.append_item(entry);
  region.append_item(taicpu::create_with_constant(a_br, clause_count));
  for (int32_t j = clause_count - 1; j >= 0; --j) {
    region.append_item(taicpu::create_plain(a_end_block));
    int32_t target_state = -1;
    const int32_t target_region = region_of_label(targets[j], target_state);
    // A handler outside the open regions is reached by its label.
    if (target_region >= 0)
      append_enter_state(region, target_region, target_state);
    else
      region.append_item(taicpu::create_with_symbol(a_br, targets[j]));
  }
  // Ends the outermost added block, where the normal end of the try_table lands; the code that
  // follows it in the region continues here.
  region.append_item(taicpu::create_plain(a_end_block));
}

// True means that the branch was replaced and the instruction deleted, so the caller must not use
// it again. False leaves the instruction with the caller, which has to append it. Nil and
// non-branches give false too.
bool tcpuprocinfo::append_branch_to_state(
    TAsmList& region, taicpu* instruction,
    const std::unordered_map<const TAsmSymbol*, int32_t>& states) {
  if (!(is_opcode(instruction, a_br) || is_opcode(instruction, a_br_if)) ||
      instruction->operand_count != 1 || instruction->operands[0]->op_kind != top_ref ||
      instruction->operands[0]->op_ref->target_symbol == nullptr)
    return false;
  const TAsmSymbol* label = instruction->operands[0]->op_ref->target_symbol;
  const auto found = states.find(label);
  // The number in the comment covers the states of this region alone and is -1 for a label of a
  // surrounding region, even though such a branch is redirected as well.
  const int32_t listed_state = found != states.end() ? found->second : -1;
  region.append_item(new tai_comment("branch " +
                                     std::string(opcode_text_names[instruction->opcode]) + " " +
                                     label->name() +
                                     " target_block_index=" + std::to_string(listed_state)));
  // A label of this region or of a region around it (a branch out
  // of a try form to the code after it).
  int32_t target_state = -1;
  const int32_t target_region = region_of_label(label, target_state);
  if (target_region < 0) return false;
  // Read before the instruction is deleted on the next line; the text of the comment was made
  // before that for the same reason.
  const bool conditional = instruction->opcode == a_br_if;
  delete instruction;
  if (conditional) region.append_item(taicpu::create_plain(a_if));
  append_enter_state(region, target_region, target_state);
  if (conditional) region.append_item(taicpu::create_plain(a_end_if));
  return true;
}

void tcpuprocinfo::append_label_block_items(
    TAsmList& region, TAsmList& items,
    const std::unordered_map<const TAsmSymbol*, int32_t>& states) {
  while (TLinkedListItem* item = items.take_first()) {
    tai* entry = static_cast<tai*>(item);
    // A placeholder is exchanged for its construct, which sits in a list of its own for a moment
    // so that redirect_branches_to_states can walk it. This has to wait until now, because the
    // states of the region must be known. The map entry goes, so the construct is placed once.
    if (auto kept = kept_constructs_.find(entry); kept != kept_constructs_.end()) {
      TAsmList whole;
      whole.append_item(kept->second);
      kept_constructs_.erase(kept);
      delete entry;
      redirect_branches_to_states(whole);
      region.append_list(whole);
      continue;
    }
    if (entry->kind == ait_wasm_structured_instruction) {
      auto* construct = static_cast<taicpu_wasm_structured_instruction*>(entry);
      // The inner regions are finished before the try form itself is placed. A try_table then
      // still needs its clauses redirected, while the legacy forms are appended as they are.
      rewrite_regions_in_try_form(construct);
      switch (construct->structure_kind) {
        case aitws_legacy_try_delegate:
        case aitws_legacy_try_catch:
          region.append_item(entry);
          break;
        case aitws_try_table:
          append_try_table_in_region(region, entry);
          break;
        default:
          delete entry;
          report_internal_error(ie_wasm_region_construct);
      }
      continue;
    }
    if (append_branch_to_state(region, as_wasm_instruction(entry), states)) continue;
    region.append_item(entry);
  }
}

// Empties the region into label blocks and refills it with the dispatch, the blocks and the exit.
// A region without referenced labels still becomes a machine, with a single state.
void tcpuprocinfo::rewrite_region_as_state_machine(TAsmList& region) {
  std::vector<std::unique_ptr<tlabelblock>> blocks;
  std::unordered_map<const TAsmSymbol*, int32_t> states;
  cut_into_label_blocks(region, blocks, states);

  const int32_t count = static_cast<int32_t>(blocks.size());
  region.append_item(new tai_comment("labels resolved via state machine"));
  // Every region has its own state local, so a machine inside a try form cannot disturb the state
  // of the one around it.
  const int32_t state_local = add_local(wbt_i32);
  TAsmLabel* loop_start = append_state_dispatch(region, count, state_local);
  TAsmLabel* exit_label_of_machine = nullptr;
  current_asm_data->new_jump_label(exit_label_of_machine);

  // This region is open while its blocks are built: the regions of its try
  // forms and the constructs kept whole reach its states.
  open_regions_.push_back(tstate_region{&states, state_local, loop_start});
  // open_regions_ holds a pointer to the local states map, so the entry has to go before the map
  // does. The closer is declared after the map and is thus destroyed first, also when an exception
  // leaves the function.
  struct tregion_closer {
    std::vector<tstate_region>& regions;
    ~tregion_closer() { regions.pop_back(); }
  } closer{open_regions_};

  for (int32_t i = 0; i < count; ++i) {
    // This end closes the block that a branch for state i leaves last, so the code of label block
    // i must follow directly.
    region.append_item(taicpu::create_plain(a_end_block));
    region.append_item(
        new tai_comment("block " + std::to_string(i) + " for label " + blocks[i]->name));
    append_label_block_items(region, blocks[i]->items, states);
    // Running off the end of a block means going on with the next label block, which is done by
    // setting state i + 1 and dispatching again. The last block leaves the machine instead.
    if (i + 1 < count) {
      region.append_item(taicpu::create_with_constant(a_i32_const, i + 1));
      region.append_item(local_instruction(a_local_set, state_local));
      region.append_item(taicpu::create_with_symbol(a_br, loop_start));
    } else {
      region.append_item(taicpu::create_with_symbol(a_br, exit_label_of_machine));
    }
  }
  region.append_item(taicpu::create_plain(a_end_loop));
  region.append_item(taicpu::create_plain(a_end_block));
  // The label stands right behind the end of the outer block, so assign_label_nesting_levels gives
  // it that block's level, and the exit branch inside the loop can reach it.
  region.append_item(new tai_label(exit_label_of_machine));
}

std::string wasm_routine_message_name(const tprocdef* routine) {
  if (routine == nullptr) return std::string();
  // The full name without its parameter list, cut before the directives,
  // the nesting remark and the result type.
  std::string name =
      routine->full_name_with(tprocnameoptions{pno_ownername, pno_noparams, pno_writtennames});
  // The cuts run from the back of the text to the front: first the directives, then the remarks,
  // and the result type last, because each cut exposes the end that the next one looks at.
  if (const std::size_t end = name.find(';'); end != std::string::npos) name.resize(end);
  for (std::string_view remark : {" is nested", " is block"})
    if (name.size() > remark.size() && name.ends_with(remark)) name.resize(name.size() - remark.size());
  const bool has_result = routine->return_def != nullptr && routine->return_def != void_def &&
                          routine->proc_type != potype_constructor &&
                          routine->proc_type != potype_class_constructor &&
                          routine->proc_type != potype_destructor &&
                          routine->proc_type != potype_class_destructor;
  // The last colon is the one before the result type. A routine without a result keeps its name
  // whole, even if there is a colon in it.
  if (const std::size_t colon = name.rfind(':'); has_result && colon != std::string::npos)
    name.resize(colon);
  return name;
}

bool check_wasm_signature_limits(const tprocdef* routine, const TWasmFuncType& type) {
  // The name is made only for a report.
  return wasm_function_type_within_limits(type) ||
         report_wasm_function_type_limits(wasm_routine_message_name(routine), type);
}

// Reports against the routine that contains the call. It returns false after the message, so the
// caller can avoid using the type.
bool check_wasm_call_type_limits(const tprocdef* caller, const TWasmFuncType& type) {
  if (wasm_function_type_within_limits(type)) return true;
  emit_message_4args(msg_asmw_wasm_call_type_too_many_values, wasm_routine_message_name(caller),
                     std::to_string(type.params.size()), std::to_string(type.results.size()),
                     std::to_string(wasm_max_function_params));
  return false;
}

// Must run before routine records are created through cprocinfo, or they will not be of this
// class.
void init_cpupi() { cprocinfo = &tcpuprocinfo_class; }
