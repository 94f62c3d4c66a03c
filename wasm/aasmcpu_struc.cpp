// Structured instructions: reading a flat routine body into one item per
// construct, flattening it back, walking it with the stack of enclosing
// constructs, and lowering if and loop constructs to labels and branches.

#include <initializer_list>

#include "base/clists.h"
#include "base/verbose.h"
#include "wasm/aasmcpu.h"

namespace {

// False for an item that is not an instruction, such as a label, so read_until takes those into
// the body.
bool is_instruction_of(TLinkedListItem* item, std::initializer_list<TAsmOp> opcodes) {
  const taicpu* instruction = as_wasm_instruction(item);
  if (instruction == nullptr) return false;
  for (TAsmOp op : opcodes)
    if (instruction->opcode == op) return true;
  return false;
}

// The instruction a construct keeps, which must no longer be linked.
taicpu* unlinked(taicpu* instruction, int32_t error) {
  // The construct will own the instruction through a unique_ptr. If a list still held it, both
  // would delete it. The error number tells which construct was being read.
  if (instruction->previous != nullptr || instruction->next != nullptr) report_internal_error(error);
  return instruction;
}

// Converts items of the flat list into the body until its first item is
// one of the terminators, which is taken out and returned.  Internal error
// `at_end` when the list ends first.
std::unique_ptr<taicpu> read_until(TAsmList& flat, TAsmList& body,
                                   std::initializer_list<TAsmOp> terminators, int32_t at_end) {
  // A nested construct is read whole by convert_next_to_structured, its own end included, so a
  // terminator seen at the front here belongs to this level. In block, loop, end_loop, end_block
  // the inner pair is gone before end_block is tested. A terminator not in the given set goes to
  // the conversion, which reports it as stray.
  while (true) {
    if (flat.first == nullptr) report_internal_error(at_end);
    if (is_instruction_of(flat.first, terminators))
      return std::unique_ptr<taicpu>(static_cast<taicpu*>(flat.take_first()));
    body.append_item(convert_next_to_structured(flat));
  }
}

// Null stays null, which keeps an if without an else distinct from one whose else is empty.
std::unique_ptr<TAsmList> copy_of_list(const TAsmList* list) {
  if (list == nullptr) return nullptr;
  auto copy = std::make_unique<TAsmList>();
  copy->append_list_copy(*list);
  return copy;
}

std::unique_ptr<taicpu> copy_of_instruction(const std::unique_ptr<taicpu>& instruction) {
  if (instruction == nullptr) return nullptr;
  return std::unique_ptr<taicpu>(static_cast<taicpu*>(instruction->make_copy()));
}

// Only the items move. The list object stays with the construct, so a test such as else_list !=
// nullptr gives the same answer afterwards. A missing part adds nothing.
void move_list(TAsmList& list, std::unique_ptr<TAsmList>& part) {
  if (part != nullptr) list.append_list(*part);
}

void append_label(TAsmList& list, TAsmLabel* label) { list.append_item(new tai_label(label)); }

void append_local(TAsmList& list, TAsmOp op, int32_t local) {
  list.append_item(taicpu::create_with_constant(op, local));
}

}  // namespace

// ---------------------------------------------------------------------------
// The stack of enclosing constructs

taicpu_wasm_structured_instruction* twasmstruc_stack::item_from_top(int32_t n) const {
  // Counts outwards from the innermost construct, which is 0, like a branch depth. With three
  // constructs on the stack, 1 gives items[3 - 1 - 1], the middle one. The range is tested first
  // because the subtraction is unsigned.
  if (n < 0 || static_cast<size_t>(n) >= items.size())
    TZEList::raise_list_error(list_index_error_text, n);
  return items[items.size() - 1 - static_cast<size_t>(n)];
}

// ---------------------------------------------------------------------------
// The base of the constructs

void taicpu_wasm_structured_instruction::map_over_contents(const TAsmMapFunc&, twasmstruc_stack&) {
  // A construct class has to override this and flatten_into_list; reaching either of the base
  // versions is an error.
  abstract_method_error("taicpu_wasm_structured_instruction.map_over_contents");
}

void taicpu_wasm_structured_instruction::flatten_into_list(TAsmList&) {
  abstract_method_error("taicpu_wasm_structured_instruction.flatten_into_list");
}

// The label is made on the first request and the same one is returned afterwards. Asking for it
// also sets the flag that makes append_exit_label place it, so ask only when something will branch
// to it.
TAsmLabel* taicpu_wasm_structured_instruction::exit_label() {
  if (exit_asm_label == nullptr) {
    current_asm_data->new_jump_label(exit_asm_label);
    exit_label_used = true;
  }
  return exit_asm_label;
}

void taicpu_wasm_structured_instruction::append_exit_label(TAsmList& list) const {
  // Does nothing when no one asked for the label, so a construct that was merely read and
  // flattened gains no label.
  if (exit_label_used) append_label(list, exit_asm_label);
}

// ---------------------------------------------------------------------------
// if

tai_wasmstruc_if::tai_wasmstruc_if(taicpu* opening, TAsmList& flat)
    : taicpu_wasm_structured_instruction(aitws_if),
      if_instruction(unlinked(opening, ie_wasmstruc_if_linked)),
      then_list(std::make_unique<TAsmList>()) {
  // The set also holds terminators of other constructs. They stop the reading here, so a wrongly
  // nested body is reported below as a bad end of the then part and not as a stray terminator.
  std::unique_ptr<taicpu> terminator =
      read_until(flat, *then_list,
                 {a_else, a_end_block, a_end_loop, a_end_if, a_legacy_catch, a_legacy_catch_all,
                  a_legacy_delegate, a_end_legacy_try},
                 ie_wasmstruc_then_unterminated);
  if (terminator->opcode == a_else) {
    // Created as soon as an else is met, even if nothing follows it, so that flattening writes the
    // a_else back.
    else_list = std::make_unique<TAsmList>();
    // The returned a_end_if is dropped and deleted at once, since flattening makes a new one.
    read_until(flat, *else_list, {a_end_if}, ie_wasmstruc_else_unterminated);
  } else if (terminator->opcode != a_end_if) {
    report_internal_error(ie_wasmstruc_then_terminator);
  }
}

// Copies the opening instruction and both parts in depth, so the copy can be flattened or lowered
// without touching the original.
tai_wasmstruc_if::tai_wasmstruc_if(const tai_wasmstruc_if& other)
    : taicpu_wasm_structured_instruction(other),
      if_instruction(copy_of_instruction(other.if_instruction)),
      then_list(copy_of_list(other.then_list.get())),
      else_list(copy_of_list(other.else_list.get())) {}

tai_wasmstruc_if::~tai_wasmstruc_if() = default;

TLinkedListItem* tai_wasmstruc_if::make_copy() const { return new tai_wasmstruc_if(*this); }

// The construct is on the stack while its parts are walked, so the callback can count branch
// depths through it. The opening instruction is not handed to the callback, which sees the
// construct as a whole instead. A missing else part is skipped by map_over_list.
void tai_wasmstruc_if::map_over_contents(const TAsmMapFunc& callback, twasmstruc_stack& stack) {
  stack.push(this);
  map_over_list(then_list.get(), callback, stack);
  map_over_list(else_list.get(), callback, stack);
  stack.pop();
}

// Uses the construct up: the opening instruction is released to the list and the parts are emptied
// into it, so it can be done once, after which the construct is only fit to be deleted.
void tai_wasmstruc_if::flatten_into_list(TAsmList& list) {
  list.append_item(if_instruction.release());
  move_list(list, then_list);
  if (else_list != nullptr) {
    list.append_item(taicpu::create_plain(a_else));
    move_list(list, else_list);
  }
  list.append_item(taicpu::create_plain(a_end_if));
  // After the end, because a branch to an if leaves it.
  append_exit_label(list);
}

// Writes the if as a conditional branch over the else part: br_if to the then label, else part,
// branch to the exit, then label, then part, exit label. Parameters and results are carried across
// the labels in new locals, not on the stack. The items of both parts move to the output, so this
// too can be done only once.
void tai_wasmstruc_if::lower_to_branches(TAsmList& output,
                                         const TWasmLocalAllocator& allocate_local) {
  if (if_instruction->operand_count > 1) report_internal_error(ie_wasmstruc_if_operands);
  const TWasmFuncType* type = nullptr;
  // An operand of any other kind is treated like none at all: no parameters and no results are
  // carried over.
  if (if_instruction->operand_count == 1 && if_instruction->operands[0]->op_kind == top_functype)
    type = if_instruction->operands[0]->op_functype;

  // Stays -1 when there are no parameters. It is used only where param_locals is not empty, which
  // is exactly when it has been allocated.
  int32_t condition_local = -1;
  std::vector<int32_t> param_locals;
  std::vector<int32_t> result_locals;
  if (type != nullptr && !type->params.empty()) {
    condition_local = allocate_local(wbt_i32);
    for (TWasmBasicType param : type->params) param_locals.push_back(allocate_local(param));
  }
  if (type != nullptr)
    for (TWasmBasicType result : type->results) result_locals.push_back(allocate_local(result));

  TAsmLabel* then_label = nullptr;
  current_asm_data->new_jump_label(then_label);

  // Reloads the parameters in declared order. It is called at the start of both parts, as each of
  // them expects the parameters on the stack.
  auto push_params = [&] {
    for (int32_t local : param_locals) append_local(output, a_local_get, local);
  };
  auto store_results = [&] {
    // The last result lies on top of the stack, so the locals are filled from the back: for
    // results r0 and r1, r1 is set first and then r0.
    for (auto it = result_locals.rbegin(); it != result_locals.rend(); ++it)
      append_local(output, a_local_set, *it);
  };

  // With parameters a and b the stack holds a, b and the condition on top. The condition has to be
  // put aside to reach b and then a, and is fetched again for the br_if. Without parameters it can
  // stay where it is.
  if (!param_locals.empty()) {
    append_local(output, a_local_set, condition_local);
    for (auto it = param_locals.rbegin(); it != param_locals.rend(); ++it)
      append_local(output, a_local_set, *it);
    append_local(output, a_local_get, condition_local);
  }
  // A nonzero condition jumps to the then part, so the else part is what follows directly.
  output.append_item(taicpu::create_with_symbol(a_br_if, then_label));
  push_params();
  // Without an else part nothing is added here, and the parameters just pushed are stored as the
  // results. WebAssembly allows a missing else only where parameter and result types match, so the
  // numbers agree.
  move_list(output, else_list);
  store_results();
  // Needed to keep the else part from running on into the then part. exit_label() makes the label
  // here, and the later call returns the same one.
  output.append_item(taicpu::create_with_symbol(a_br, exit_label()));
  append_label(output, then_label);
  push_params();
  move_list(output, then_list);
  store_results();
  append_label(output, exit_label());
  // Both ways have stored their results by now, so the values are pushed once, in declared order,
  // for the code after the if.
  for (int32_t local : result_locals) append_local(output, a_local_get, local);
}

// ---------------------------------------------------------------------------
// block

tai_wasmstruc_block::tai_wasmstruc_block(taicpu* opening, TAsmList& flat)
    : taicpu_wasm_structured_instruction(aitws_block),
      block_instruction(unlinked(opening, ie_wasmstruc_block_linked)),
      inner_list(std::make_unique<TAsmList>()) {
  // Takes everything up to the matching a_end_block out of the flat list. The end itself is
  // dropped, and flatten_into_list makes a new one.
  read_until(flat, *inner_list, {a_end_block}, ie_wasmstruc_block_unterminated);
}

tai_wasmstruc_block::tai_wasmstruc_block(const tai_wasmstruc_block& other)
    : taicpu_wasm_structured_instruction(other),
      block_instruction(copy_of_instruction(other.block_instruction)),
      inner_list(copy_of_list(other.inner_list.get())) {}

tai_wasmstruc_block::~tai_wasmstruc_block() = default;

TLinkedListItem* tai_wasmstruc_block::make_copy() const { return new tai_wasmstruc_block(*this); }

// The block counts as one level for everything inside it and is off the stack again before the
// item after it is visited.
void tai_wasmstruc_block::map_over_contents(const TAsmMapFunc& callback,
                                            twasmstruc_stack& stack) {
  stack.push(this);
  map_over_list(inner_list.get(), callback, stack);
  stack.pop();
}

// Empties the construct into the list. The exit label, if one was asked for, follows the end,
// where a branch out of the block arrives.
void tai_wasmstruc_block::flatten_into_list(TAsmList& list) {
  list.append_item(block_instruction.release());
  move_list(list, inner_list);
  list.append_item(taicpu::create_plain(a_end_block));
  append_exit_label(list);
}

// ---------------------------------------------------------------------------
// loop

tai_wasmstruc_loop::tai_wasmstruc_loop(taicpu* opening, TAsmList& flat)
    : taicpu_wasm_structured_instruction(aitws_loop),
      loop_instruction(unlinked(opening, ie_wasmstruc_loop_linked)),
      inner_list(std::make_unique<TAsmList>()) {
  read_until(flat, *inner_list, {a_end_loop}, ie_wasmstruc_loop_unterminated);
}

tai_wasmstruc_loop::tai_wasmstruc_loop(const tai_wasmstruc_loop& other)
    : taicpu_wasm_structured_instruction(other),
      loop_instruction(copy_of_instruction(other.loop_instruction)),
      inner_list(copy_of_list(other.inner_list.get())) {}

tai_wasmstruc_loop::~tai_wasmstruc_loop() = default;

TLinkedListItem* tai_wasmstruc_loop::make_copy() const { return new tai_wasmstruc_loop(*this); }

void tai_wasmstruc_loop::map_over_contents(const TAsmMapFunc& callback, twasmstruc_stack& stack) {
  stack.push(this);
  map_over_list(inner_list.get(), callback, stack);
  stack.pop();
}

// The exit label stands at the start of the body, not after the end as in the other constructs,
// because a branch to a loop in WebAssembly goes back to its beginning.
void tai_wasmstruc_loop::flatten_into_list(TAsmList& list) {
  list.append_item(loop_instruction.release());
  append_exit_label(list);
  move_list(list, inner_list);
  list.append_item(taicpu::create_plain(a_end_loop));
}

void tai_wasmstruc_loop::lower_to_branches(TAsmList& output) {
  // The label goes to the head of the body, as in flatten_into_list. Both calls of exit_label()
  // give the same label, made by the first one unless it existed already.
  append_label(output, exit_label());
  move_list(output, inner_list);
  output.append_item(taicpu::create_with_symbol(a_br, exit_label()));
}

// ---------------------------------------------------------------------------
// try_table

tai_wasmstruc_try_table::tai_wasmstruc_try_table(taicpu* opening, TAsmList& flat)
    : taicpu_wasm_structured_instruction(aitws_try_table),
      try_table_instruction(unlinked(opening, ie_wasmstruc_block_linked)),
      inner_list(std::make_unique<TAsmList>()) {
  // Shares its error numbers with tai_wasmstruc_block, so a report of an unterminated block may
  // also mean a try_table.
  read_until(flat, *inner_list, {a_end_try_table}, ie_wasmstruc_block_unterminated);
}

tai_wasmstruc_try_table::tai_wasmstruc_try_table(const tai_wasmstruc_try_table& other)
    : taicpu_wasm_structured_instruction(other),
      try_table_instruction(copy_of_instruction(other.try_table_instruction)),
      inner_list(copy_of_list(other.inner_list.get())) {}

tai_wasmstruc_try_table::~tai_wasmstruc_try_table() = default;

TLinkedListItem* tai_wasmstruc_try_table::make_copy() const {
  return new tai_wasmstruc_try_table(*this);
}

void tai_wasmstruc_try_table::map_over_contents(const TAsmMapFunc& callback,
                                                twasmstruc_stack& stack) {
  // The clauses are walked before the push because the depths in them count from outside the
  // try_table. A clause depth of 0 means the construct around it, whereas a branch of depth 0 in
  // the body means the try_table itself.
  map_over_list(try_table_instruction->catch_clauses.get(), callback, stack);
  stack.push(this);
  map_over_list(inner_list.get(), callback, stack);
  stack.pop();
}

void tai_wasmstruc_try_table::flatten_into_list(TAsmList& list) {
  // The catch clauses hang on the instruction and go with it, so they are not moved separately.
  list.append_item(try_table_instruction.release());
  move_list(list, inner_list);
  list.append_item(taicpu::create_plain(a_end_try_table));
  append_exit_label(list);
}

// ---------------------------------------------------------------------------
// The legacy try forms

tai_wasmstruc_legacy_try::tai_wasmstruc_legacy_try(const tai_wasmstruc_legacy_try& other)
    : taicpu_wasm_structured_instruction(other), try_list(copy_of_list(other.try_list.get())) {}

// Reads the body first, since only its terminator tells which of the two classes is needed. A try
// closed without any catch becomes a tai_wasmstruc_legacy_try_catch with no clauses.
tai* read_legacy_try(TAsmList& flat) {
  auto body = std::make_unique<TAsmList>();
  std::unique_ptr<taicpu> terminator = read_until(
      flat, *body, {a_legacy_catch, a_legacy_catch_all, a_legacy_delegate, a_end_legacy_try},
      ie_wasmstruc_try_unterminated);
  switch (terminator->opcode) {
    case a_legacy_delegate:
      return new tai_wasmstruc_legacy_try_delegate(terminator.release(), std::move(body));
    case a_legacy_catch:
    case a_legacy_catch_all:
    case a_end_legacy_try:
      // The flat list is handed on because the catch bodies still lie in it. After a delegate
      // there is nothing more to read.
      return new tai_wasmstruc_legacy_try_catch(terminator.release(), std::move(body), flat);
    default:
      report_internal_error(ie_wasmstruc_try_terminator);
  }
}

tai_wasmstruc_legacy_try_catch::tai_wasmstruc_legacy_try_catch(taicpu* terminator,
                                                               std::unique_ptr<TAsmList> body,
                                                               TAsmList& flat)
    : tai_wasmstruc_legacy_try(aitws_legacy_try_catch, std::move(body)) {
  // Each turn handles one terminator, and reading a clause's body yields the next. For catch,
  // catch, catch_all, end this stores two clauses and the catch-all part, then returns.
  std::unique_ptr<taicpu> current(unlinked(terminator, ie_wasmstruc_catch_linked));
  while (true) {
    if (current == nullptr) report_internal_error(ie_wasmstruc_catch_not_instruction);
    switch (current->opcode) {
      case a_legacy_catch: {
        tai_wasmstruc_legacy_catch_clause& clause = catch_clauses.emplace_back();
        // Leaves `current` empty until read_until fills it with the terminator that ends this
        // clause.
        clause.catch_instruction = std::move(current);
        clause.catch_list = std::make_unique<TAsmList>();
        current = read_until(flat, *clause.catch_list,
                             {a_legacy_catch, a_legacy_catch_all, a_end_legacy_try},
                             ie_wasmstruc_catch_unterminated);
        break;
      }
      case a_legacy_catch_all:
        catch_all_instruction = std::move(current);
        catch_all_list = std::make_unique<TAsmList>();
        // Only the end of the try may follow a catch-all part, so a further catch after it is
        // reported as a stray terminator by the conversion.
        read_until(flat, *catch_all_list, {a_end_legacy_try}, ie_wasmstruc_catch_unterminated);
        return;
      case a_end_legacy_try:
        return;
      default:
        report_internal_error(ie_wasmstruc_catch_terminator);
    }
  }
}

tai_wasmstruc_legacy_try_catch::tai_wasmstruc_legacy_try_catch(
    const tai_wasmstruc_legacy_try_catch& other)
    : tai_wasmstruc_legacy_try(other),
      catch_all_instruction(copy_of_instruction(other.catch_all_instruction)),
      catch_all_list(copy_of_list(other.catch_all_list.get())) {
  // The clauses own their parts through unique_ptr and cannot be copied as a vector, so each one
  // is rebuilt with copies of its instruction and body.
  for (const tai_wasmstruc_legacy_catch_clause& clause : other.catch_clauses) {
    tai_wasmstruc_legacy_catch_clause& copy = catch_clauses.emplace_back();
    copy.catch_instruction = copy_of_instruction(clause.catch_instruction);
    copy.catch_list = copy_of_list(clause.catch_list.get());
  }
}

tai_wasmstruc_legacy_try_catch::~tai_wasmstruc_legacy_try_catch() = default;

// Falls back to the catch-all instruction, and gives null for a try that has neither. The
// instruction stays owned by the construct.
const taicpu* tai_wasmstruc_legacy_try_catch::first_catch_instruction() const {
  if (!catch_clauses.empty()) return catch_clauses.front().catch_instruction.get();
  return catch_all_instruction.get();
}

TLinkedListItem* tai_wasmstruc_legacy_try_catch::make_copy() const {
  return new tai_wasmstruc_legacy_try_catch(*this);
}

// The catch bodies are walked with the try still on the stack, as they lie within it. The catch
// instructions themselves are not shown to the callback.
void tai_wasmstruc_legacy_try_catch::map_over_contents(const TAsmMapFunc& callback,
                                                       twasmstruc_stack& stack) {
  stack.push(this);
  map_over_list(try_list.get(), callback, stack);
  for (tai_wasmstruc_legacy_catch_clause& clause : catch_clauses)
    map_over_list(clause.catch_list.get(), callback, stack);
  map_over_list(catch_all_list.get(), callback, stack);
  stack.pop();
}

void tai_wasmstruc_legacy_try_catch::flatten_into_list(TAsmList& list) {
  // Made anew, since convert_next_to_structured deletes the opening instruction when it reads the
  // try.
  list.append_item(taicpu::create_plain(a_legacy_try));
  move_list(list, try_list);
  for (tai_wasmstruc_legacy_catch_clause& clause : catch_clauses) {
    list.append_item(clause.catch_instruction.release());
    move_list(list, clause.catch_list);
  }
  // The list decides whether a catch-all part exists. If its instruction is absent, a plain one
  // takes its place.
  if (catch_all_list != nullptr) {
    list.append_item(catch_all_instruction != nullptr ? catch_all_instruction.release()
                                                      : taicpu::create_plain(a_legacy_catch_all));
    move_list(list, catch_all_list);
  }
  list.append_item(taicpu::create_plain(a_end_legacy_try));
  append_exit_label(list);
}

tai_wasmstruc_legacy_try_delegate::tai_wasmstruc_legacy_try_delegate(
    taicpu* delegate, std::unique_ptr<TAsmList> body)
    : tai_wasmstruc_legacy_try(aitws_legacy_try_delegate, std::move(body)),
      delegate_instruction(unlinked(delegate, ie_wasmstruc_delegate_linked)) {}

tai_wasmstruc_legacy_try_delegate::tai_wasmstruc_legacy_try_delegate(
    const tai_wasmstruc_legacy_try_delegate& other)
    : tai_wasmstruc_legacy_try(other),
      delegate_instruction(copy_of_instruction(other.delegate_instruction)) {}

tai_wasmstruc_legacy_try_delegate::~tai_wasmstruc_legacy_try_delegate() = default;

TLinkedListItem* tai_wasmstruc_legacy_try_delegate::make_copy() const {
  return new tai_wasmstruc_legacy_try_delegate(*this);
}

void tai_wasmstruc_legacy_try_delegate::map_over_contents(const TAsmMapFunc& callback,
                                                          twasmstruc_stack& stack) {
  stack.push(this);
  map_over_list(try_list.get(), callback, stack);
  stack.pop();
}

// The delegate instruction closes the try by itself, so no end instruction is written after it.
void tai_wasmstruc_legacy_try_delegate::flatten_into_list(TAsmList& list) {
  list.append_item(taicpu::create_plain(a_legacy_try));
  move_list(list, try_list);
  list.append_item(delegate_instruction.release());
  append_exit_label(list);
}

// ---------------------------------------------------------------------------
// Conversions and the walk

tai* convert_next_to_structured(TAsmList& flat) {
  // Takes one item off the front. An opening instruction pulls its whole construct out of the list
  // with it, nested ones included, and other items come back unchanged. The caller owns the
  // result, which is null for an empty list.
  TLinkedListItem* item = flat.take_first();
  if (item == nullptr) return nullptr;
  taicpu* instruction = as_wasm_instruction(item);
  if (instruction == nullptr) return static_cast<tai*>(item);
  switch (instruction->opcode) {
    case a_block:
      return new tai_wasmstruc_block(instruction, flat);
    case a_loop:
      return new tai_wasmstruc_loop(instruction, flat);
    case a_if:
      return new tai_wasmstruc_if(instruction, flat);
    case a_try_table:
      return new tai_wasmstruc_try_table(instruction, flat);
    case a_legacy_try:
      // The opening is not kept, as both legacy forms write a new a_legacy_try when flattened.
      delete instruction;
      return read_legacy_try(flat);
    case a_else:
    case a_end_block:
    case a_end_loop:
    case a_end_if:
    case a_legacy_catch:
    case a_legacy_catch_all:
    case a_legacy_delegate:
    case a_end_legacy_try:
    case a_catch:
    case a_catch_ref:
    case a_catch_all:
    case a_catch_all_ref:
    case a_end_try_table:
      // The readers take their terminators out of the list before calling this, so one that
      // arrives here has no construct open for it. Catch clauses of a try_table belong in its own
      // clause list, not in the routine body. The report does not return, so the deleted
      // instruction is not used again.
      delete instruction;
      report_internal_error(ie_wasmstruc_stray_terminator);
    default:
      return instruction;
  }
}

void convert_list_to_structured(TAsmList& flat, TAsmList& output) {
  while (!flat.is_empty()) output.append_item(convert_next_to_structured(flat));
}

// The old list object is destroyed and a new one put in its place, so plain pointers to the old
// one must not be used afterwards.
void convert_list_to_structured_in_place(std::unique_ptr<TAsmList>& list) {
  auto structured = std::make_unique<TAsmList>();
  convert_list_to_structured(*list, *structured);
  list = std::move(structured);
}

// Opens one level at a time. The contents of a construct go back to the front of the input, so
// nested constructs are met by the same loop and the order is kept. For a block holding x and a
// loop, the block's opening and x go out first, and then the loop is opened in its turn.
void flatten_structured_list(TAsmList& list, TAsmList& output) {
  TAsmList scratch;
  while (!list.is_empty()) {
    TLinkedListItem* item = list.take_first();
    if (static_cast<tai*>(item)->kind == ait_wasm_structured_instruction) {
      std::unique_ptr<taicpu_wasm_structured_instruction> construct(
          static_cast<taicpu_wasm_structured_instruction*>(item));
      // The scratch list is emptied by the prepend that follows and can serve the next construct.
      // The construct itself is deleted at the end of this branch, with its parts already moved
      // out.
      construct->flatten_into_list(scratch);
      list.prepend_list(scratch);
    } else {
      output.append_item(item);
    }
  }
}

void flatten_structured_list_in_place(std::unique_ptr<TAsmList>& list) {
  auto flat = std::make_unique<TAsmList>();
  flatten_structured_list(*list, *flat);
  list = std::move(flat);
}

// Calls the callback on each item and acts on its answer. The contents of a construct are walked
// only when the callback leaves it unchanged, and after the construct itself has been shown.
void map_over_list(TAsmList* list, const TAsmMapFunc& callback, twasmstruc_stack& stack) {
  if (list == nullptr) return;
  TLinkedListItem* item = list->first;
  while (item != nullptr) {
    tai* current = static_cast<tai*>(item);
    TAsmMapFuncResult result = callback(current, stack);
    switch (result.result_kind) {
      case amfrtNoChange:
        if (current->kind == ait_wasm_structured_instruction)
          static_cast<taicpu_wasm_structured_instruction*>(current)->map_over_contents(callback,
                                                                                       stack);
        item = current->next;
        break;
      case amfrtNewAi:
        if (result.new_item != current) {
          list->insert_item_after(result.new_item, current);
          list->unlink_item(current);
          // Goes on behind the replacement, so it is not shown to the callback, and if it is a
          // construct its contents are not walked either.
          item = result.new_item->next;
        } else {
          // The callback returned the item it was given: it stays in the list, but unlike with
          // amfrtNoChange its contents are not walked.
          item = current->next;
        }
        break;
      case amfrtNewList:
        // The new items are linked in right after the current one, so reading its next gives the
        // first of them and the callback sees them too. A callback must not answer its own output
        // with a new list each time, or the walk would not end. The list object must come from
        // new, as it is deleted here.
        list->insert_list_after(current, *result.new_list);
        delete result.new_list;
        item = current->next;
        list->unlink_item(current);
        break;
      case amfrtDeleteAi:
        // Read before the item is unlinked, while its next still leads on through the list.
        item = current->next;
        list->unlink_item(current);
        break;
    }
  }
}

// Starts with no enclosing construct, so it suits a whole routine body. For a part of a construct,
// use map_over_list with the stack that leads to it, or the depths would be counted too low.
void map_over_list_with_new_stack(TAsmList* list, const TAsmMapFunc& callback) {
  twasmstruc_stack stack;
  map_over_list(list, callback, stack);
}
