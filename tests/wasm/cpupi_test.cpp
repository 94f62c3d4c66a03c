// The WebAssembly routine record: frames, the exception-mode choice, the
// exit label, and the post-processing of hand-built code lists (locals
// declaration, frame-pointer local, label levels and depths, the state
// machine).  Rewritten lists are run by a small interpreter of the control
// instructions, so that a test sees where control really goes.

#include "wasm/cpupi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "codegen/cgobj.h"
#include "codegen/tgobj.h"
#include "symbols/symcpu.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/nodes/node_kinds_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "wasm/cpupara.h"
#include "wasm/tgcpu.h"
#include "wasm/wasmvalid.h"

namespace {

// ---------------------------------------------------------------------------
// A run of a flat list: the control instructions, i32 arithmetic on
// locals, throw and try_table.  "i64.const k" records k in the trace (a
// drop follows it).  The run stops at end_function, at unreachable
// (trace -1) or after too many steps (trace -2).

class tcontrolrun {
public:
  // Keeps borrowed pointers to the list's instructions and drops labels, comments and
  // declarations, so an index in `code` counts instructions only. The list must outlive this
  // object. Changing an operand in place shows up in the next run object, but freeing items leaves
  // these pointers dangling.
  tcontrolrun(const TAsmList& list, std::map<int64_t, int64_t> initial_locals)
      : locals(std::move(initial_locals)) {
    for (TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
      const tai* entry = static_cast<const tai*>(item);
      if (entry->kind == ait_instruction) code.push_back(static_cast<const taicpu*>(entry));
    }
    std::vector<size_t> open;
    // One pass pairs constructs with a stack of open indices. An else is recorded without a pop
    // because its if is still open, and the matching end pops it. For if, else, end_if at 3, 6 and
    // 9 this gives else_of[3] = 6 and end_of[3] = 9. The ends are not checked against the kind of
    // opener, so the list has to be properly nested.
    for (size_t pc = 0; pc < code.size(); ++pc) {
      switch (code[pc]->opcode) {
        case a_block:
        case a_loop:
        case a_if:
        case a_try_table:
          open.push_back(pc);
          break;
        case a_else:
          else_of[open.back()] = pc;
          break;
        case a_end_block:
        case a_end_loop:
        case a_end_if:
        case a_end_try_table:
          end_of[open.back()] = pc;
          open.pop_back();
          break;
        default:
          break;
      }
    }
  }

  std::vector<int64_t> run() {
    size_t pc = 0;
    // The bound turns a routine that loops forever, such as a state machine that keeps picking the
    // same state, into a trace ending in -2 instead of a hanging test.
    for (int steps = 0; steps < 10000; ++steps) {
      // Also the way out after an uncaught throw, since throw_tag then returns code.size().
      if (pc >= code.size()) return trace;
      const taicpu& ins = *code[pc];
      switch (ins.opcode) {
        case a_block:
        case a_loop:
        case a_try_table:
          frames.push_back(pc);
          ++pc;
          break;
        // The condition is popped first. A true condition, or a false one with an else, opens a
        // frame that the later else or end_if pops. A false condition without an else jumps behind
        // the end_if, so no frame may be pushed, because nothing would pop it.
        case a_if: {
          const int64_t condition = pop();
          if (condition != 0) {
            frames.push_back(pc);
            ++pc;
          } else if (else_of.count(pc) != 0) {
            frames.push_back(pc);
            pc = else_of[pc] + 1;
          } else {
            pc = end_of[pc] + 1;
          }
          break;
        }
        // Control arrives here only by running off the end of the then part; a false condition
        // enters one instruction further on. The end_if is jumped over, so the frame has to be
        // popped here, after its index has been used to look up the end.
        case a_else:
          pc = end_of[frames.back()] + 1;
          frames.pop_back();
          break;
        case a_end_block:
        case a_end_loop:
        case a_end_if:
        case a_end_try_table:
          frames.pop_back();
          ++pc;
          break;
        case a_br:
          pc = branch(constant(ins, 0));
          break;
        // The condition leaves the stack whether or not the branch is taken.
        case a_br_if:
          pc = pop() != 0 ? branch(constant(ins, 0)) : pc + 1;
          break;
        case a_throw:
          pc = throw_tag(ins.operands[0]->op_ref->target_symbol);
          break;
        case a_i32_const:
          stack.push_back(ins.operands[0]->op_const);
          ++pc;
          break;
        // The constant goes into the trace, and a 0 is pushed in its place so that the drop that
        // follows finds a value.
        case a_i64_const:
          trace.push_back(ins.operands[0]->op_const);
          stack.push_back(0);
          ++pc;
          break;
        case a_drop:
          pop();
          ++pc;
          break;
        // The right operand was pushed last, so it is popped first. Two separate declarators keep
        // that order fixed, which matters for the subtraction below.
        case a_i32_eq: {
          const int64_t b = pop(), a = pop();
          stack.push_back(a == b ? 1 : 0);
          ++pc;
          break;
        }
        case a_i32_sub: {
          const int64_t b = pop(), a = pop();
          stack.push_back(a - b);
          ++pc;
          break;
        }
        // A local with no entry in the map is created as 0, which matches WebAssembly's
        // zero-initialised locals. Tests therefore pass in parameters alone and leave out the
        // state local that the machine adds.
        case a_local_get:
          stack.push_back(locals[constant(ins, 0)]);
          ++pc;
          break;
        case a_local_set:
          locals[constant(ins, 0)] = pop();
          ++pc;
          break;
        case a_unreachable:
          trace.push_back(-1);
          return trace;
        case a_end_function:
          return trace;
        // Whatever is not modelled is stepped over with no effect on the stack or the frames. The
        // legacy try instructions land here and open no frame, so branch depths counted inside
        // such a try would not match. A run gives a useful trace only when control stays out of
        // them.
        default:
          ++pc;
          break;
      }
    }
    trace.push_back(-2);
    return trace;
  }

private:
  // A branch that still refers to a label fails the expectation with the opcode's name. The
  // expectation is not fatal, so the run goes on with whatever op_const holds.
  static int64_t constant(const taicpu& ins, int index) {
    EXPECT_EQ(ins.operands[index]->op_kind, top_const) << opcode_text_names[ins.opcode];
    return ins.operands[index]->op_const;
  }
  int64_t pop() {
    if (stack.empty()) {
      ADD_FAILURE() << "operand stack empty";
      return 0;
    }
    const int64_t value = stack.back();
    stack.pop_back();
    return value;
  }
  // Leaves `depth` + 1 constructs; a loop is entered again.
  size_t branch(int64_t depth) {
    // The frames inside the target go first, then the target itself is read. With block, loop and
    // if open, depth 1 pops the if and finds the loop. The loop's frame stays, because its body
    // starts over at target + 1 without executing the loop instruction again. Depth 2 would find
    // the block, pop it and go on behind its end.
    for (int64_t i = 0; i < depth; ++i) frames.pop_back();
    const size_t target = frames.back();
    if (code[target]->opcode == a_loop) return target + 1;
    frames.pop_back();
    return end_of[target] + 1;
  }
  // The innermost try_table with a clause for the tag branches from its
  // outside by the clause's depth.
  size_t throw_tag(const TAsmSymbol* tag) {
    // Frames are popped while searching outward, and the try_table's own frame is gone before its
    // clauses are read. A clause depth of 0 thus names the construct around the try_table, not the
    // try_table itself. Clauses are tried in list order and the first match wins, so a catch_all
    // hides the clauses after it.
    while (!frames.empty()) {
      const size_t construct = frames.back();
      frames.pop_back();
      if (code[construct]->opcode != a_try_table) continue;
      for (TLinkedListItem* item = code[construct]->catch_clauses->first; item != nullptr;
           item = item->next) {
        const auto* clause = static_cast<const taicpu*>(item);
        if (clause->opcode == a_catch_all) return branch(constant(*clause, 0));
        if (clause->opcode == a_catch && clause->operands[0]->op_ref->target_symbol == tag)
          return branch(constant(*clause, 1));
      }
    }
    // An index past the end makes run() return the trace collected so far, after the failure has
    // been reported.
    ADD_FAILURE() << "uncaught throw";
    return code.size();
  }

  std::vector<const taicpu*> code;
  // Both maps are keyed by the index of the opening instruction; an if without an else has no
  // entry in else_of.
  std::map<size_t, size_t> end_of;
  std::map<size_t, size_t> else_of;
  // Indices into `code` of the constructs that are open at this point of the run, innermost last.
  std::vector<size_t> frames;
  std::vector<int64_t> stack;
  std::map<int64_t, int64_t> locals;
  std::vector<int64_t> trace;
};

// ---------------------------------------------------------------------------

class CpuProcInfoTest : public ::testing::Test {
protected:
  // Members are built in the order of their declaration, not of this list, so `data` already
  // exists when saved_data takes its pointer.
  CpuProcInfoTest()
      : saved_data(current_asm_data, data.get()),
        saved_switches(active_settings.target_switch_set),
        saved_handler(exception_state_handler_class),
        saved_procinfo(current_procinfo),
        saved_validation(wasm_validate_routines, true) {
    // The switches are emptied before the record is created because the record's constructor looks
    // at them: with the branchful switch set it would make a raise label. Tests that need a mode
    // set it afterwards.
    active_settings.target_switch_set = ttargetswitches{};
    info = std::make_unique<tcpuprocinfo>(nullptr);
    info->procdef = routine.get();
    current_procinfo = info.get();
    tag = data->reference_symbol("TAG", AT_WASM_EXCEPTION_TAG);
    other_tag = data->reference_symbol("OTHER", AT_WASM_EXCEPTION_TAG);
  }

  TAsmLabel* new_label() {
    TAsmLabel* label = nullptr;
    data->new_jump_label(label);
    return label;
  }

  // Builders of the code list.
  TAsmList& list() { return *info->code_list; }
  void op(TAsmOp opcode) { list().append_item(taicpu::create_plain(opcode)); }
  void constant(TAsmOp opcode, int64_t value) {
    list().append_item(taicpu::create_with_constant(opcode, value));
  }
  void branch(TAsmOp opcode, TAsmLabel* label) {
    list().append_item(taicpu::create_with_symbol(opcode, label));
  }
  // A goto needs both the flag on the instruction and the label's registration in the record. With
  // the flag alone, finish_routine_code ends in an internal error, as the last test shows. The
  // flag also sets a goto apart from an ordinary symbolic branch, which is first tried by depth.
  void go_to(TAsmLabel* label) {
    taicpu* instruction = taicpu::create_with_symbol(a_br, label);
    instruction->is_goto_branch = true;
    list().append_item(instruction);
    info->register_goto_label(label);
  }
  void place(TAsmLabel* label) { list().append_item(new tai_label(label)); }
  // The pair leaves the operand stack as it was, so a mark can stand between other instructions,
  // even above a pending value, without upsetting the validator. It uses i64 so that it cannot be
  // mistaken for the i32 constants of the state machine.
  void mark(int64_t value) {
    constant(a_i64_const, value);
    op(a_drop);
  }
  void function_type(TWasmResultType params) {
    list().append_item(new tai_functype("ROUTINE", new TWasmFuncType(std::move(params), {}), false));
  }
  // The frame of every routine: the two body blocks, the exit label
  // between their ends.
  void open_body(TWasmResultType params = {}) {
    // The function type comes first because the locals declaration is placed right after it. The
    // two blocks mean that code directly in the body stands at nesting level 2, which explains the
    // levels and depths the tests expect.
    function_type(std::move(params));
    op(a_block);
    op(a_block);
  }
  void close_body() {
    op(a_end_block);
    place(info->exit_label);
    op(a_end_block);
    op(a_end_function);
  }

  // The items of the list: opcode names, "label", "locals", "functype" or
  // the comment's text.
  std::vector<std::string> shape() {
    // Comments appear with their full text, so a test can check the notes that the rewriting
    // leaves in the list as well as the order of the instructions.
    std::vector<std::string> result;
    for (TLinkedListItem* item = list().first; item != nullptr; item = item->next) {
      const tai* entry = static_cast<const tai*>(item);
      switch (entry->kind) {
        case ait_instruction:
          result.emplace_back(opcode_text_names[static_cast<const taicpu*>(entry)->opcode]);
          break;
        case ait_label:
          result.emplace_back("label");
          break;
        case ait_local:
          result.emplace_back("locals");
          break;
        case ait_functype:
          result.emplace_back("functype");
          break;
        case ait_comment:
          result.emplace_back(static_cast<const tai_comment*>(entry)->text);
          break;
        default:
          result.emplace_back("other");
      }
    }
    return result;
  }
  bool has_item(const std::string& text) {
    for (const std::string& entry : shape())
      if (entry == text) return true;
    return false;
  }
  const tai_local* locals_declaration() {
    for (TLinkedListItem* item = list().first; item != nullptr; item = item->next)
      if (static_cast<tai*>(item)->kind == ait_local) return static_cast<tai_local*>(item);
    return nullptr;
  }
  // Every branch and catch clause has a constant depth.
  void expect_all_depths_constant() {
    for (TLinkedListItem* item = list().first; item != nullptr; item = item->next) {
      // Labels, comments and declarations share the list with the instructions; the cast gives
      // null for them and they are skipped.
      const auto* ins = dynamic_cast<const taicpu*>(item);
      if (ins == nullptr) continue;
      if (ins->opcode == a_br || ins->opcode == a_br_if) {
        EXPECT_EQ(ins->operands[0]->op_kind, top_const);
      }
      if (ins->opcode == a_try_table) {
        for (TLinkedListItem* c = ins->catch_clauses->first; c != nullptr; c = c->next) {
          const auto* clause = static_cast<const taicpu*>(c);
          // The clauses that name a tag hold it in operand 0 and their depth in operand 1. The
          // catch-all forms have no tag, so their depth is operand 0.
          const int index = clause->opcode == a_catch || clause->opcode == a_catch_ref ? 1 : 0;
          EXPECT_EQ(clause->operands[index]->op_kind, top_const);
        }
      }
    }
  }
  // A new interpreter is built for each call, so runs of the same list share no locals, stack or
  // trace.
  std::vector<int64_t> run(std::map<int64_t, int64_t> locals = {}) {
    return tcontrolrun(list(), std::move(locals)).run();
  }

  // Declared before `data`, whose initialiser reads it.
  std::string module_name = "PROG";
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, module_name)};
  tsavedglobal<TAsmData*> saved_data;
  tsavedglobal<ttargetswitches> saved_switches;
  tsavedglobal<const tcgexceptionstatehandlerclass*> saved_handler;
  tsavedglobal<tprocinfo*> saved_procinfo;
  // Every finished list goes through the validator.
  tsavedglobal<bool> saved_validation;
  // Declared before `info`, which holds a plain pointer to it in procdef, so that the record is
  // destroyed first.
  std::unique_ptr<tcpuprocdef> routine = std::make_unique<tcpuprocdef>(2, false);
  std::unique_ptr<tcpuprocinfo> info;
  TAsmSymbol* tag = nullptr;
  TAsmSymbol* other_tag = nullptr;
};

using texts = std::vector<std::string>;

// ---------------------------------------------------------------------------
// The record

TEST_F(CpuProcInfoTest, FramesAreAlignedTo16Bytes) {
  // With the minimum local alignment at 0, the multiples of 16 below cannot come from that
  // setting.
  tsavedglobal saved_alignment(active_settings.align_info.local_align_min, 0);
  ttgobj temps;
  tsavedglobal<ttgobj*> saved_temps(current_temp_generator, &temps);
  struct tcase {
    int32_t last_temp;
    int8_t direction;
    int32_t frame;
  };
  // The size is rounded up to a multiple of 16 and then takes the sign of the direction: 17
  // becomes 32 when temporaries grow upwards and -32 when they grow downwards. Exact multiples
  // such as 16 stay as they are, and 0 stays 0.
  const tcase cases[] = {{0, 1, 0},  {1, 1, 16},   {16, 1, 16},
                         {17, 1, 32}, {17, -1, -32}, {16, -1, -16}};
  for (const tcase& c : cases) {
    temps.last_temp = c.last_temp;
    temps.direction = c.direction;
    EXPECT_EQ(info->frame_size(), c.frame) << c.last_temp << " " << int(c.direction);
  }
}

TEST_F(CpuProcInfoTest, TheFirstExceptionSwitchInOrderChoosesTheHandler) {
  struct tcase {
    std::vector<ttargetswitch> switches;
    const tcgexceptionstatehandler* handler;
  };
  // The rows with one switch show the plain mapping; the rows with several pin the precedence.
  // Exnref wins over legacy, legacy over no exceptions, and no exceptions over branchful. The
  // order in which the switches are listed here does not matter, since they go into a set.
  const tcase cases[] = {
      {{ts_wasm_bf_exceptions}, &twasmexceptionstatehandler_bfexceptions_class},
      {{ts_wasm_no_exceptions}, &twasmexceptionstatehandler_noexceptions_class},
      {{ts_wasm_native_legacy_exceptions},
       &twasmexceptionstatehandler_nativelegacyexceptions_class},
      {{ts_wasm_native_exnref_exceptions},
       &twasmexceptionstatehandler_nativeexnrefexceptions_class},
      {{ts_wasm_bf_exceptions, ts_wasm_no_exceptions},
       &twasmexceptionstatehandler_noexceptions_class},
      {{ts_wasm_no_exceptions, ts_wasm_native_legacy_exceptions},
       &twasmexceptionstatehandler_nativelegacyexceptions_class},
      {{ts_wasm_bf_exceptions, ts_wasm_native_exnref_exceptions,
        ts_wasm_native_legacy_exceptions},
       &twasmexceptionstatehandler_nativeexnrefexceptions_class},
  };
  for (const tcase& c : cases) {
    active_settings.target_switch_set = ttargetswitches{};
    for (ttargetswitch s : c.switches) active_settings.target_switch_set.include(s);
    // Reset to the base handler, so that a call which chose nothing could not pass on the result
    // of the row before.
    exception_state_handler_class = &tcgexceptionstatehandler_class;
    info->choose_exception_handling();
    EXPECT_EQ(exception_state_handler_class, c.handler) << c.switches.size();
  }
  // With none of the mode switches set there is no default to fall back on, and the choice ends in
  // an internal error.
  active_settings.target_switch_set = ttargetswitches{};
  expect_internal_error(ie_wasm_no_exception_mode, [&] { info->choose_exception_handling(); });
}

TEST_F(CpuProcInfoTest, TheTargetsRoutineRecordsAreCreatedThroughTheClass) {
  tsavedglobal<const tcgprocinfoclass*> saved_class(cprocinfo);
  // Replaces the class in cprocinfo, so the create call below, made through the general pointer,
  // has to yield the WebAssembly record.
  init_cpupi();
  std::unique_ptr<tcgprocinfo> created(cprocinfo->create(ctor_procinfo_create{}, nullptr));
  EXPECT_NE(dynamic_cast<tcpuprocinfo*>(created.get()), nullptr);
}

TEST_F(CpuProcInfoTest, BranchfulModeGivesTheRecordARaiseLabel) {
  // The fixture's record was built while the switch set was empty. The label is decided at
  // construction, so the branchful case needs a second record created after the switch is
  // included.
  EXPECT_EQ(info->raise_label, nullptr);
  active_settings.target_switch_set.include(ts_wasm_bf_exceptions);
  tcpuprocinfo branchful(nullptr);
  EXPECT_NE(branchful.raise_label, nullptr);
}

TEST_F(CpuProcInfoTest, TheExitLabelFollowsTheEndOfTheInnerBlock) {
  tcg low_level;
  tsavedglobal<tcg*> saved_generator(current_code_generator, &low_level);
  TAsmList exit_code;
  // The call itself emits the end of the inner block before the label. This is the same sequence
  // that close_body writes by hand.
  info->place_exit_label(&exit_code);
  ASSERT_EQ(exit_code.count, 2);
  EXPECT_EQ(static_cast<taicpu*>(exit_code.first)->opcode, a_end_block);
  EXPECT_EQ(static_cast<tai_label*>(exit_code.last)->label, info->exit_label);

  // An assembler routine has no body blocks.
  exit_code.free_all_items();
  routine->proc_options.include(po_assembler);
  info->place_exit_label(&exit_code);
  ASSERT_EQ(exit_code.count, 1);
  EXPECT_EQ(static_cast<tai*>(exit_code.first)->kind, ait_label);
}

TEST_F(CpuProcInfoTest, GotoLabelsAreRegisteredByName) {
  TAsmLabel* registered = new_label();
  TAsmLabel* other = new_label();
  info->register_goto_label(registered);
  // Registering a label again is harmless: the count below stays at 1.
  info->register_goto_label(registered);
  EXPECT_TRUE(info->is_goto_label(registered));
  EXPECT_FALSE(info->is_goto_label(other));
  EXPECT_EQ(info->goto_labels->count(), 1);
}

// The temp generator starts after the callee-side parameters, so that the
// first temporary local's index is the parameter count.
class CpuProcInfoTempsTest : public NodeKindsTest {};

TEST_F(CpuProcInfoTempsTest, TheFirstTemporaryLocalFollowsTheParameters) {
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, "PROG")};
  tsavedglobal<TAsmData*> saved_data(current_asm_data, data.get());
  tcpuparamanager manager;
  tsavedglobal<tparamanager*> saved_manager(parameter_manager, &manager);
  auto* routine = keep(new tcpuprocdef(2, false));
  routine->return_def = void_def;
  routine->para_symtable->add_symbol(new tparavarsym("A", 1, vs_value, longint_def, tvaroptions{}),
                                     false);
  // A var parameter takes one local like the value parameter before it. The two occupy indices 0
  // and 1, which makes 2 the first free index.
  routine->para_symtable->add_symbol(new tparavarsym("B", 2, vs_var, s64real_def, tvaroptions{}),
                                     false);
  routine->rebuild_param_list();
  tcpuprocinfo info(nullptr);
  info.procdef = routine;
  ttgwasm temps;
  tsavedglobal<ttgobj*> saved_temps(current_temp_generator, &temps);
  info.place_first_temp();
  EXPECT_EQ(alloc_wasm_local(*temps.local_vars, wbt_f64), 2);
}

// ---------------------------------------------------------------------------
// Finishing the routine

// Without labels and gotos only the locals declaration is added, with the
// temp generator's locals after the parameters; constant depths stay, and
// the frame-pointer register becomes its local.
TEST_F(CpuProcInfoTest, WithoutLabelsOnlyTheLocalsAreDeclared) {
  ttgwasm temps;
  tsavedglobal<ttgobj*> saved_temps(current_temp_generator, &temps);
  // Must agree with the three parameters given to open_body below. The i64 local then gets index 3
  // and the frame pointer's local index 4.
  temps.start_temps_at(3);
  EXPECT_EQ(alloc_wasm_local(*temps.local_vars, wbt_i64), 3);
  treference frame_pointer;
  temps.allocate_frame_pointer_local(nullptr, frame_pointer);
  // This reference is what replaces the frame-pointer register in the instructions, so the
  // local.get below ends up with displacement 4.
  routine->frame_pointer_reference = frame_pointer;
  open_body({wbt_i32, wbt_f64, wbt_i32});
  constant(a_i32_const, 1);
  constant(a_br_if, 1);
  list().append_item(taicpu::create_with_register(a_local_get, NR_FRAME_POINTER_REG));
  op(a_drop);
  close_body();
  info->finish_routine_code();

  EXPECT_EQ(shape(), (texts{"functype", "locals", "block", "block", "i32.const", "br_if",
                            "local.get", "drop", "end_block", "label", "end_block",
                            "end_function"}));
  EXPECT_EQ(info->parameter_count, 3);
  EXPECT_EQ(info->local_count, 5);
  // The record lists parameters and added locals together, five in all, while the declaration in
  // the list holds just the two added ones, since the function type already declares the
  // parameters.
  EXPECT_EQ(info->local_types,
            (TWasmLocalsDynArray{wbt_i32, wbt_f64, wbt_i32, wbt_i64, wbt_i32}));
  ASSERT_NE(locals_declaration(), nullptr);
  EXPECT_EQ(locals_declaration()->locals, (TWasmLocalsDynArray{wbt_i64, wbt_i32}));
  // Five steps from the function type pass the locals, both blocks and the i32.const and reach the
  // br_if. Its depth was a constant from the start and has to come out unchanged.
  auto* branch = static_cast<taicpu*>(list().first->next->next->next->next->next);
  EXPECT_EQ(branch->operands[0]->op_const, 1);
  auto* frame_pointer_get = static_cast<taicpu*>(branch->next);
  ASSERT_EQ(frame_pointer_get->operands[0]->op_kind, top_ref);
  EXPECT_EQ(frame_pointer_get->operands[0]->op_ref->base_register, NR_LOCAL_STACK_POINTER_REG);
  EXPECT_EQ(frame_pointer_get->operands[0]->op_ref->displacement, 4);
}

TEST_F(CpuProcInfoTest, AnAssemblerRoutineGetsEmptyLocalsAndNothingElse) {
  routine->proc_options.include(po_assembler);
  // This label is not placed in the list. In an ordinary routine the branch would need resolving;
  // here it must still be a symbol reference at the end.
  TAsmLabel* unreachable_label = new_label();
  function_type({wbt_i32});
  branch(a_br, unreachable_label);
  place(info->exit_label);
  op(a_end_function);
  info->finish_routine_code();
  EXPECT_EQ(shape(), (texts{"functype", "locals", "br", "label", "end_function"}));
  EXPECT_TRUE(locals_declaration()->locals.empty());
  EXPECT_EQ(static_cast<taicpu*>(list().first->next->next)->operands[0]->op_kind, top_ref);
}

// The continue label right after loop repeats the loop; the break label
// after the block's end leaves the block; a label before an end leaves
// that construct.
TEST_F(CpuProcInfoTest, LabelsAtConstructEdgesBecomeDepths) {
  TAsmLabel* continue_label = new_label();
  TAsmLabel* break_label = new_label();
  TAsmLabel* skip_label = new_label();
  open_body({wbt_i32});
  op(a_block);
  op(a_loop);
  place(continue_label);
  mark(1);
  constant(a_local_get, 0);
  constant(a_i32_const, 1);
  op(a_i32_sub);
  constant(a_local_set, 0);
  constant(a_local_get, 0);
  op(a_if);
  branch(a_br, continue_label);
  op(a_end_if);
  op(a_block);
  branch(a_br, skip_label);
  mark(9);
  place(skip_label);
  op(a_end_block);
  branch(a_br, break_label);
  op(a_end_loop);
  op(a_end_block);
  place(break_label);
  mark(2);
  branch(a_br, info->exit_label);
  mark(8);
  close_body();
  info->finish_routine_code();

  // An index is the level of the construct that a branch to the label targets, so the depth is the
  // branch's level minus the index. The continue label sits in the loop at level 4, and the branch
  // in the if at level 5 gets depth 1. The exit label follows the end of level 2 but also stands
  // right before the end of level 1, and the latter decides, hence 1.
  EXPECT_EQ(continue_label->object_index, 4);
  EXPECT_EQ(skip_label->object_index, 5);
  EXPECT_EQ(break_label->object_index, 3);
  EXPECT_EQ(info->exit_label->object_index, 1);
  expect_all_depths_constant();
  EXPECT_FALSE(has_item("labels resolved via state machine"));
  // Local 0 counts down from 3: the loop records 1 and repeats at 2 and at 1, then at 0 the break
  // leads to mark 2. Marks 9 and 8 stand behind taken branches, so seeing either would mean a
  // wrong depth.
  EXPECT_EQ(run({{0, 3}}), (std::vector<int64_t>{1, 1, 1, 2}));
  EXPECT_EQ(run({{0, 1}}), (std::vector<int64_t>{1, 2}));
}

// A label with no construct around it cannot be reached by depth: the
// branch gets a comment and the routine becomes a state machine.
TEST_F(CpuProcInfoTest, AnUnreachableLabelSendsTheRoutineThroughTheStateMachine) {
  TAsmLabel* label = new_label();
  TAsmLabel* unused = new_label();
  open_body({wbt_i32});
  mark(1);
  constant(a_local_get, 0);
  branch(a_br_if, label);
  mark(2);
  place(unused);
  mark(3);
  place(label);
  mark(4);
  close_body();
  info->finish_routine_code();

  // The note carries the name of the label whose depth could not be found. A goto to a registered
  // label gets no such note, as the next test checks.
  EXPECT_TRUE(has_item("Unable to find destination of label " + label->name()));
  EXPECT_TRUE(has_item("labels resolved via state machine"));
  EXPECT_TRUE(has_item("machine state is in local 1"));
  EXPECT_TRUE(has_item("block 0 for label .start"));
  EXPECT_TRUE(has_item("block 1 for label " + label->name()));
  EXPECT_TRUE(has_item("branch br_if " + label->name() + " target_block_index=1"));
  // The unreferenced label and the dropped blocks leave no block behind.
  EXPECT_FALSE(has_item("block 2 for label " + unused->name()));
  // The machine needs one i32 local for its state. With a single parameter at index 0 it becomes
  // local 1, the number named in the comment above.
  EXPECT_EQ(locals_declaration()->locals, (TWasmLocalsDynArray{wbt_i32}));
  EXPECT_EQ(info->local_types, (TWasmLocalsDynArray{wbt_i32, wbt_i32}));
  expect_all_depths_constant();
  EXPECT_EQ(run({{0, 0}}), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(run({{0, 1}}), (std::vector<int64_t>{1, 4}));
}

// Gotos forward and backward, from inside an if, and an exit.
TEST_F(CpuProcInfoTest, GotosRunThroughTheStateMachine) {
  TAsmLabel* forward = new_label();
  TAsmLabel* backward = new_label();
  TAsmLabel* unused = new_label();
  open_body({wbt_i32});
  mark(1);
  go_to(forward);
  mark(2);
  // Three labels with no code between them: the outer two are goto targets and must keep their own
  // states, with the first falling through to the last, while the middle one has no branch to it
  // and must disappear from the list.
  place(forward);
  place(unused);
  place(backward);
  mark(3);
  constant(a_local_get, 0);
  constant(a_i32_const, 1);
  op(a_i32_sub);
  constant(a_local_set, 0);
  constant(a_local_get, 0);
  op(a_if);
  // This jump has to leave the if as well as go backwards, so the depth from inside the if must
  // count that extra level on the way to the machine's loop.
  go_to(backward);
  op(a_end_if);
  mark(4);
  branch(a_br, info->exit_label);
  mark(5);
  close_body();
  info->finish_routine_code();

  EXPECT_TRUE(has_item("labels resolved via state machine"));
  EXPECT_FALSE(has_item("Unable to find destination of label " + forward->name()));
  expect_all_depths_constant();
  for (TLinkedListItem* item = list().first; item != nullptr; item = item->next) {
    if (static_cast<tai*>(item)->kind == ait_label) {
      EXPECT_NE(static_cast<tai_label*>(item)->label, unused);
    }
  }
  // Starting from 3, the backward goto is taken at 2 and at 1 and not at 0, which gives mark 3
  // three times. Mark 2 is missing because the forward goto jumps over it.
  EXPECT_EQ(run({{0, 3}}), (std::vector<int64_t>{1, 3, 3, 3, 4}));
  EXPECT_EQ(run({{0, 1}}), (std::vector<int64_t>{1, 3, 4}));
  // The state local follows the parameter; the locals declaration comes
  // right after the function type.
  EXPECT_EQ(shape()[1], "locals");
  EXPECT_EQ(locals_declaration()->locals, (TWasmLocalsDynArray{wbt_i32}));
}

// Constructs without labels of the machine stay whole, so that a value
// pushed before an if (an argument of a call, say) is still on the operand
// stack after it: the validator checks the list, the run its flow.
TEST_F(CpuProcInfoTest, AnIfAboveAValueStaysWholeInTheStateMachine) {
  TAsmLabel* target = new_label();
  open_body({wbt_i32});
  go_to(target);
  place(target);
  mark(1);
  // The 5 lies below the condition and has to survive the whole if. Were the if cut into separate
  // states, its parts would start in other blocks of the machine, where this value is out of
  // reach.
  constant(a_i32_const, 5);
  constant(a_local_get, 0);
  op(a_if);
  mark(2);
  op(a_block);
  constant(a_local_get, 0);
  constant(a_br_if, 0);
  mark(3);
  op(a_end_block);
  op(a_else);
  mark(4);
  op(a_end_if);
  constant(a_local_set, 0);
  constant(a_local_get, 0);
  op(a_if);
  mark(5);
  // Local 0 holds 5 here, so this if is entered in both runs. Mark 6 would show that the branch to
  // the exit label was lost.
  branch(a_br, info->exit_label);
  op(a_end_if);
  mark(6);
  close_body();
  info->finish_routine_code();

  EXPECT_TRUE(has_item("labels resolved via state machine"));
  expect_all_depths_constant();
  // The value 5 reaches local 0 past the if, whichever branch it took.
  EXPECT_EQ(run({{0, 1}}), (std::vector<int64_t>{1, 2, 5}));
  EXPECT_EQ(run({{0, 0}}), (std::vector<int64_t>{1, 4, 5}));
}

// A branch out of a try form to a label that the routine's machine turned
// into a state (an exit from the protected statements) sets that state.
TEST_F(CpuProcInfoTest, ABranchOutOfATryReachesTheStateOfItsLabel) {
  TAsmLabel* target = new_label();
  open_body({wbt_i32});
  // The goto is what forces the state machine; the try form alone would not need one.
  go_to(target);
  place(target);
  op(a_legacy_try);
  mark(1);
  constant(a_local_get, 0);
  // The exit label lies outside the try, so the machine made for the protected statements has no
  // state for it. The branch has to pass its target on to the routine's machine.
  branch(a_br_if, info->exit_label);
  mark(2);
  list().append_item(taicpu::create_with_symbol(a_legacy_catch, tag));
  mark(3);
  op(a_end_legacy_try);
  mark(4);
  close_body();
  info->finish_routine_code();

  EXPECT_FALSE(has_item("Unable to find destination of label " + info->exit_label->name()));
  expect_all_depths_constant();
  int machines = 0;
  for (const std::string& entry : shape())
    if (entry == "labels resolved via state machine") ++machines;
  // One machine for the routine, one for the protected statements and one for the catch code. The
  // list is checked by its shape, its depths and the validator and is not run, as the interpreter
  // opens no frame for a legacy try.
  EXPECT_EQ(machines, 3);
}

// A state outside the blocks of the machine ends in unreachable.
TEST_F(CpuProcInfoTest, AStateOutsideTheMachineTraps) {
  TAsmLabel* target = new_label();
  open_body();
  go_to(target);
  place(target);
  mark(1);
  close_body();
  info->finish_routine_code();
  EXPECT_EQ(run(), (std::vector<int64_t>{1}));
  // The machine starts in state 0 (the first i32.const 0): make that 7.
  for (TLinkedListItem* item = list().first; item != nullptr; item = item->next) {
    auto* ins = dynamic_cast<taicpu*>(item);
    // The body itself has no i32.const, since marks use i64.const, so the first match is the
    // initial state. The loop stops after one change; a later i32.const 0 may be part of the
    // dispatch and must stay.
    if (ins != nullptr && ins->opcode == a_i32_const && ins->operands[0]->op_const == 0) {
      ins->set_const_operand(0, 7);
      break;
    }
  }
  EXPECT_EQ(run(), (std::vector<int64_t>{-1}));
}

// The catch clauses of a try_table reach their handlers through stubs that
// set the handler's state.
TEST_F(CpuProcInfoTest, TryTableClausesReachTheirHandlersInTheMachine) {
  wasm_validate_routines = false;  // the validator knows no try_table
  for (TAsmSymbol* thrown : {tag, other_tag}) {
    SCOPED_TRACE(thrown->name());
    list().free_all_items();
    // The same record finishes two lists in turn. Without this the state local of the first pass
    // would still be counted in the second.
    info->added_local_types.clear();
    TAsmLabel* tagged = new_label();
    TAsmLabel* any = new_label();
    TAsmLabel* skip = new_label();
    open_body({wbt_i32});
    mark(1);
    constant(a_local_get, 0);
    op(a_if);
    go_to(skip);
    op(a_end_if);
    // The clause is first made with a constant depth, then operand 1 is replaced by the label. The
    // tag clause stands before the catch-all, which would otherwise take both exceptions and leave
    // mark 5 unreached.
    taicpu* catch_tag = taicpu::create_with_symbol_and_constant(a_catch, tag, 0);
    catch_tag->set_symbol_operand(1, tagged, 0);
    list().append_item(taicpu::create_with_instruction_array(
        a_try_table, TCatchArray{catch_tag, taicpu::create_with_symbol(a_catch_all, any)}));
    mark(2);
    list().append_item(taicpu::create_with_symbol(a_throw, thrown));
    mark(3);
    op(a_end_try_table);
    mark(4);
    branch(a_br, info->exit_label);
    place(tagged);
    mark(5);
    branch(a_br, info->exit_label);
    place(any);
    mark(6);
    place(skip);
    mark(7);
    close_body();
    info->finish_routine_code();

    expect_all_depths_constant();
    // The known tag goes to mark 5 and exits. The other one falls to the catch-all, records 6 and
    // runs on into 7. Mark 3 behind the throw and mark 4 behind the try_table must not appear in
    // either case.
    const std::vector<int64_t> caught =
        thrown == tag ? std::vector<int64_t>{1, 2, 5} : std::vector<int64_t>{1, 2, 6, 7};
    EXPECT_EQ(run({{0, 0}}), caught);
    EXPECT_EQ(run({{0, 1}}), (std::vector<int64_t>{1, 7}));
  }
}

// A try_table whose clauses branch by depth resolves without the machine.
TEST_F(CpuProcInfoTest, TryTableClauseLabelsResolveByDepth) {
  wasm_validate_routines = false;  // the validator knows no try_table
  TAsmLabel* handler = new_label();
  open_body();
  op(a_block);
  list().append_item(
      taicpu::create_with_instruction_array(a_try_table, TCatchArray{taicpu::create_with_symbol(a_catch_all, handler)}));
  mark(1);
  list().append_item(taicpu::create_with_symbol(a_throw, tag));
  op(a_end_try_table);
  mark(2);
  op(a_end_block);
  // The label follows the end of the block at level 3. A clause's depth is counted from outside
  // its try_table at level 4, that is from level 3, so it becomes 0. Counted from inside it would
  // be 1, and the branch would leave the body's inner block as well.
  place(handler);
  mark(3);
  close_body();
  info->finish_routine_code();
  EXPECT_FALSE(has_item("labels resolved via state machine"));
  expect_all_depths_constant();
  EXPECT_EQ(run(), (std::vector<int64_t>{1, 3}));
}

// A legacy try ends with delegate as with end_try; with a goto, its try
// and catch code become regions of their own.
TEST_F(CpuProcInfoTest, LegacyTryFormsKeepTheirNesting) {
  wasm_validate_routines = false;  // the validator knows no delegate
  TAsmLabel* after_block = new_label();
  open_body();
  op(a_legacy_try);
  op(a_nop);
  // Closes the try just as an end does. If it were not counted, the next block would open at level
  // 4 and the label after it would get index 4 instead of the 3 expected below.
  constant(a_legacy_delegate, 0);
  op(a_block);
  branch(a_br, after_block);
  op(a_end_block);
  place(after_block);
  mark(1);
  close_body();
  info->finish_routine_code();
  EXPECT_EQ(after_block->object_index, 3);
  expect_all_depths_constant();
  EXPECT_FALSE(has_item("labels resolved via state machine"));

  list().free_all_items();
  wasm_validate_routines = true;
  TAsmLabel* target = new_label();
  open_body();
  // Jumps over the whole try, so the run records mark 3 alone and does not depend on how the
  // interpreter treats the legacy instructions. The try and catch code must still be rewritten,
  // which the count of machines confirms.
  go_to(target);
  op(a_legacy_try);
  mark(1);
  list().append_item(taicpu::create_with_symbol(a_legacy_catch, tag));
  mark(2);
  op(a_end_legacy_try);
  place(target);
  mark(3);
  close_body();
  info->finish_routine_code();
  int machines = 0;
  for (const std::string& entry : shape())
    if (entry == "labels resolved via state machine") ++machines;
  EXPECT_EQ(machines, 3);
  expect_all_depths_constant();
  EXPECT_EQ(run(), (std::vector<int64_t>{3}));
}

// ---------------------------------------------------------------------------
// Errors

TEST_F(CpuProcInfoTest, BadNestingAndBranchOperandsAreFatal) {
  tmessagecatalogue catalogue(true);
  struct tcase {
    std::vector<TAsmOp> body;
    const char* text;
  };
  // The end_block, block row has as many ends as openers, yet its level drops to -1 at the first
  // instruction, so the level has to be checked at every step and not just at the end. Ends must
  // also match the kind of their opener. The a_br row is built without operands.
  const tcase cases[] = {
      {{a_block, a_else, a_end_block}, "misplaced a_else"},
      {{a_if, a_else, a_else, a_end_if}, "misplaced a_else"},
      {{a_end_block, a_block}, "negative nesting level"},
      {{a_block, a_end_loop}, "incompatible nesting level"},
      {{a_try_table, a_end_block}, "incompatible nesting level"},
      {{a_block}, "unbalanced nesting level"},
      {{a_br}, "a_br or a_br_if with wrong operand count"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    // An aborted call may leave the list partly rewritten, so each row starts from an empty one.
    list().free_all_items();
    function_type({});
    for (TAsmOp opcode : c.body) op(opcode);
    op(a_end_function);
    tmessagerecorder recorder;
    EXPECT_THROW(info->finish_routine_code(), ECompilerAbort);
    // Exactly one message is expected: the first error stops the routine and nothing further is
    // reported.
    ASSERT_EQ(recorder.numbers(), (std::vector<int32_t>{3092}));
    EXPECT_NE(recorder.messages[0].text.find(c.text), std::string::npos)
        << recorder.messages[0].text;
  }

  // A label reference with an offset, and a catch clause of the wrong
  // operand count.
  TAsmLabel* label = new_label();
  list().free_all_items();
  open_body();
  treference with_offset;
  // A branch can name a label but not a place 4 bytes behind it, so only a bare symbol reference
  // is accepted.
  clear_reference_to_symbol(with_offset, label, 4, 1, tvolatilityset{});
  list().append_item(taicpu::create_with_reference(a_br, with_offset));
  close_body();
  {
    tmessagerecorder recorder;
    EXPECT_THROW(info->finish_routine_code(), ECompilerAbort);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_NE(recorder.messages[0].text.find("a_br or a_br_if with wrong ref type"),
              std::string::npos);
  }
  list().free_all_items();
  open_body();
  // A tag clause needs a tag and a target. Here the label is the sole operand and so stands where
  // the tag belongs.
  list().append_item(taicpu::create_with_instruction_array(
      a_try_table, TCatchArray{taicpu::create_with_symbol(a_catch, label)}));
  op(a_end_try_table);
  close_body();
  {
    tmessagerecorder recorder;
    EXPECT_THROW(info->finish_routine_code(), ECompilerAbort);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_NE(recorder.messages[0].text.find("a_catch or a_catch_ref with wrong operand count"),
              std::string::npos);
  }
}

TEST_F(CpuProcInfoTest, GotosMustBePlainBranchesToRegisteredLabels) {
  TAsmLabel* registered = new_label();
  TAsmLabel* stranger = new_label();
  info->register_goto_label(registered);
  struct tcase {
    taicpu* instruction;
    int32_t error;
  };
  // One row per rule: the label must be registered, the opcode must be an unconditional br, and
  // the operand must be a label, not a depth. The second row uses the registered label so that its
  // opcode alone is at fault.
  const tcase cases[] = {
      {taicpu::create_with_symbol(a_br, stranger), ie_wasm_goto_label_not_registered},
      {taicpu::create_with_symbol(a_br_if, registered), ie_wasm_goto_not_plain_branch},
      {taicpu::create_with_constant(a_br, 0), ie_wasm_goto_not_plain_branch},
  };
  for (const tcase& c : cases) {
    list().free_all_items();
    open_body();
    // Set by hand because go_to() would register the label and build a plain br, which would hide
    // the errors tested here.
    c.instruction->is_goto_branch = true;
    list().append_item(c.instruction);
    place(registered);
    close_body();
    expect_internal_error(c.error, [&] { info->finish_routine_code(); });
  }
}

}  // namespace
