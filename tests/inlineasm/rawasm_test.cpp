// The reader of asm blocks in WebAssembly text, driven through the asm
// statement: the items a block gives, its immediates and names, and the
// messages of text it does not take.
//
// Program P has the overloaded procedure R (first overload: one LongInt
// parameter; second: none) and the static variable G; blocks are read in a
// routine Q of P.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "inlineasm/rabase.h"
#include "inlineasm/rawasm.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "parser/pbase.h"
#include "parser/pstatmnt.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "wasm/aasmcpu.h"

namespace {

// Both the blocks that are read to their end and those that stop with a fatal error are started
// under this one mode set.
const tmodeswitches tp_mode{m_tp7};

// An instruction item as opcode and operands written out.
struct titem {
  TAsmOp opcode;
  std::vector<std::string> operands;
  // Memberwise comparison takes the opcode and then the operand texts in order, which lets whole
  // vectors of items be compared in one expectation.
  bool operator==(const titem&) const = default;
};
// Google Test finds this operator when a comparison fails and prints each item as its instruction
// name followed by its operands, rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const titem& item) {
  out << legacy_opcode_text_names[item.opcode];
  for (const std::string& operand : item.operands) out << " " << operand;
  return out;
}

// Turns an operand into text so that expected items can be written as literals. Reals go through
// std::to_string, which prints six decimals: 1 becomes "f32:1.000000", and values that differ only
// further down look equal, so an exact check has to read op_single or op_double itself. A function
// type is shown only as "functype"; its parameters need a check of their own. Unexpected kinds
// give "kind" and their number, which shows up as a mismatch.
std::string operand_text(const toper& operand) {
  switch (operand.op_kind) {
    case top_const: return std::to_string(operand.op_const);
    case top_ref:
      // A reference without a symbol gives "sym:?" instead of following a null pointer.
      return "sym:" + (operand.op_ref->target_symbol != nullptr ? operand.op_ref->target_symbol->name()
                                                         : std::string("?"));
    case top_single: return "f32:" + std::to_string(operand.op_single);
    case top_double: return "f64:" + std::to_string(operand.op_double);
    case top_functype: return "functype";
    default: return "kind" + std::to_string(int(operand.op_kind));
  }
}

// Each test runs against a small program built in SetUp. A block goes through start and
// parse_statement, the resulting node is kept in the fixture, and its instruction list is turned
// into items for comparison. Messages are recorded on the side and queried by number or text.
class WasmReaderTest : public parser_test::ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Some blocks report several errors on purpose, and reading has to go on after them, so the
    // limit must stay above what one test provokes.
    compile_status.error_limit = 50;
    open_parser_program();
    // The tests look up the symbols a block has referenced through current_asm_data, so it has to
    // point at the data of this program before any block is read.
    current_asm_data = program->asmdata;
    register_wasm_asm_mode();

    TSymtable* table = program->local_symtable;
    auto* r = static_cast<tprocsym*>(cprocsym->create(ctor_sym_create{}, "R"));
    table->add_symbol(r, true);
    // The parameter A makes the two overloads differ: a call that picks this one has the parameter
    // list {i32}, while the other would have an empty one.
    first_r = new tprocdef(1, false);
    first_r->proc_type = potype_procedure;
    first_r->para_symtable->add_symbol(
        cparavarsym->create(ctor_sym_create{}, "A", uint16_t{10}, vs_value, longint_def, tvaroptions{}), true);
    // Runs after A has been added to the parameter table, since the list is built from what the
    // table holds at that moment.
    first_r->rebuild_param_list();
    auto* second_r = new tprocdef(1, false);
    second_r->proc_type = potype_procedure;
    // The order of this loop is the order of the overloads. The overload test expects first_r to
    // be taken, so first_r must be appended first.
    for (tprocdef* def : {first_r, second_r}) {
      table->add_def(def);
      def->proc_sym = r;
      r->overloads.append(def);
    }
    table->add_symbol(
        cstaticvarsym->create(ctor_sym_create{}, "G", vs_value, longint_def, tvaroptions{}), true);

    // Unlike the two overloads, this definition is not added to the program's table, which is why
    // TearDown deletes it.
    routine = new tprocdef(2, false);
    routine->proc_type = potype_procedure;
    info.reset(cprocinfo->create(ctor_procinfo_create{}, nullptr));
    info->procdef = routine;
    // The global only borrows the pointer; info keeps the ownership until TearDown.
    current_procinfo = info.get();
    symtable_stack->push(routine->local_symtable);
  }

  // Undoes SetUp from the inside out: the local table is popped while the routine that holds it
  // still exists, and the procedure info, which points at the routine, goes before the routine
  // itself.
  void TearDown() override {
    symtable_stack->pop(routine->local_symtable);
    info.reset();
    current_procinfo = nullptr;
    delete routine;
    release_asm_mode_table();
    close_program_with_system();
    free_symtable_globals();
    // The count is global, and the errors provoked here must not be carried into the next test.
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // The instruction items of the block at the start of the text.  The
  // text goes on after the block, so that the token after it is read.
  std::vector<titem> items(const std::string& block) {
    start(block + "; x", tp_mode);
    // The node of the previous block is destroyed here, so instruction pointers taken from an
    // earlier block dangle after this call.
    node.reset(parse_statement());
    EXPECT_EQ(token(), _SEMICOLON) << "the token after the block";
    std::vector<titem> result;
    const auto* asm_node = dynamic_cast<const tasmnode*>(node.get());
    if (asm_node == nullptr) {
      // ASSERT macros return without a value and cannot be used in a function that returns a
      // vector, hence the recorded failure and the early return.
      ADD_FAILURE() << "no assembler block node";
      return result;
    }
    for (TLinkedListItem* item = asm_node->asm_list->first; item != nullptr; item = item->next) {
      const auto* instruction = dynamic_cast<const taicpu*>(item);
      // The list may hold entries other than instructions; they are passed over and do not appear
      // in the result.
      if (instruction == nullptr) continue;
      titem entry{instruction->opcode, {}};
      // An instruction must have no operand slots beyond those it uses, even where reading an
      // operand failed.
      EXPECT_EQ(instruction->allocated_operands, instruction->operand_count);
      for (int32_t i = 0; i < instruction->operand_count; ++i)
        entry.operands.push_back(operand_text(*instruction->operands[i]));
      result.push_back(entry);
    }
    return result;
  }

  // The first instruction item of the last block read.
  const taicpu* first_instruction() const {
    // The cast is unchecked: a block must have been read into node before this is called.
    const auto* asm_node = static_cast<const tasmnode*>(node.get());
    for (TLinkedListItem* item = asm_node->asm_list->first; item != nullptr; item = item->next)
      if (const auto* instruction = dynamic_cast<const taicpu*>(item)) return instruction;
    // Null means that the block gave no instruction, so callers check before they use the result.
    return nullptr;
  }

  // Hints and notes are left out. The loops below compare this with the numbers of the current
  // block alone, so they rely on every start beginning with an empty record.
  std::vector<int32_t> numbers() const {
    return messages.numbers_at_levels(vl_error | vl_warning | vl_fatal);
  }

  tprocdef* routine = nullptr;
  // Kept so that tests can ask for the assembler name of the overload a call should take; the
  // program's table holds the definition.
  tprocdef* first_r = nullptr;
  std::unique_ptr<tcgprocinfo> info;
  std::unique_ptr<tnode> node;
  // Members are constructed before SetUp runs, so this one and those after it are given the
  // globals as they were before SetUp changes them.
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<int32_t> saved_error_limit{compile_status.error_limit};
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  tsavedglobal<tfileposinfo> saved_token_position{current_token_position};
};

TEST_F(WasmReaderTest, FlatAndFoldedFormsGiveTheSameItems) {
  const std::vector<titem> expected = {
      {a_i32_const, {"1"}}, {a_i32_const, {"2"}}, {a_i32_add, {}}};
  EXPECT_EQ(items("asm i32.const 1 i32.const 2 i32.add end"), expected);
  EXPECT_EQ(items("asm (i32.add (i32.const 1) (i32.const 2)) end"), expected);
  // Comments after a blank, line breaks and an empty parenthesised group
  // at block level change nothing.
  EXPECT_EQ(items("asm (; one\n;two ;) i32.const 1 ;; three\n ( 5 ) (i32.const 2)\n i32.add END"),
            expected);
  EXPECT_TRUE(numbers().empty());
}

// The folded form is written out depth first: the two innermost instructions in their written
// order, then the addition that uses them, then the drop around it.
TEST_F(WasmReaderTest, OperandsOfAFoldedInstructionComeFirst) {
  EXPECT_EQ(items("asm (drop (i32.add (i32.const 7) (local.get 0))) end"),
            (std::vector<titem>{{a_i32_const, {"7"}},
                                {a_local_get, {"0"}},
                                {a_i32_add, {}},
                                {a_drop, {}}}));
}

TEST_F(WasmReaderTest, ImmediatesOfEachGroup) {
  struct tcase {
    const char* block;
    std::vector<titem> items;
  };
  // Integers are compared as signed decimal text, so 0x10 is expected as 16, and
  // 0xFFFFFFFFFFFFFFFF, with all 64 bits set, as -1. An integer literal is also accepted for a
  // real constant. Global names lose their leading "$" on the way to the symbol.
  const std::vector<tcase> cases = {
      {"asm i32.const 0x10 i64.const -1 i32.const +7 i64.const 0xFFFFFFFFFFFFFFFF end",
       {{a_i32_const, {"16"}}, {a_i64_const, {"-1"}}, {a_i32_const, {"7"}},
        {a_i64_const, {"-1"}}}},
      {"asm f32.const 1 f32.const 1.0 f64.const -2.5 end",
       {{a_f32_const, {"f32:1.000000"}}, {a_f32_const, {"f32:1.000000"}},
        {a_f64_const, {"f64:-2.500000"}}}},
      {"asm local.get 3 local.set 0 local.tee 1 end",
       {{a_local_get, {"3"}}, {a_local_set, {"0"}}, {a_local_tee, {"1"}}}},
      {"asm global.get $__stack_pointer global.set $__tls_align end",
       {{a_global_get, {"sym:__stack_pointer"}}, {a_global_set, {"sym:__tls_align"}}}},
      // Memory accesses read no immediates and carry the constant 0.
      {"asm i32.load f64.store i64.atomic.rmw.cmpxchg end",
       {{a_i32_load, {"0"}}, {a_f64_store, {"0"}}, {a_i64_atomic_rmw_cmpxchg, {"0"}}}},
      // Conversions and the memory operators keep the older spellings.
      {"asm i32.wrap/i64 f64.promote/f32 grow_memory current_memory f64.gt f64.ge end",
       {{a_i32_wrap_i64, {}}, {a_f64_promote_f32, {}}, {a_memory_grow, {}},
        {a_memory_size, {}}, {a_f64_gt, {}}, {a_f64_ge, {}}}},
      {"asm return unreachable nop i32.trunc_sat_f64_u atomic.fence end",
       {{a_return, {}}, {a_unreachable, {}}, {a_nop, {}}, {a_i32_trunc_sat_f64_u, {}},
        {a_atomic_fence, {}}}},
  };
  // The table contains atomic instructions, so the threads switch is on for all cases;
  // saved_settings has taken the settings from before.
  active_settings.target_switch_set.include(ts_wasm_threads);
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(items(c.block), c.items);
    EXPECT_TRUE(numbers().empty());
  }
}

// 0.1 has no exact binary form, and its single and double values differ. Both print as 0.100000 in
// operand_text, so the operands are compared directly.
TEST_F(WasmReaderTest, SingleConstantIsTheSingleNearestTheDouble) {
  items("asm f32.const 0.1 end");
  const taicpu* item = first_instruction();
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->operands[0]->op_kind, top_single);
  EXPECT_EQ(item->operands[0]->op_single, static_cast<float>(0.1));
  items("asm f64.const 0.1 end");
  // The instruction is fetched again because the second block has replaced the node that item
  // pointed into.
  ASSERT_NE(first_instruction(), nullptr);
  EXPECT_EQ(first_instruction()->operands[0]->op_double, 0.1);
}

TEST_F(WasmReaderTest, ThreadLocalGlobalsAreI32Globals) {
  items("asm global.get $__tls_base global.get $__tls_size end");
  for (const char* name : {"__tls_base", "__tls_size", "__stack_pointer"}) {
    // The first two names come from the block above; this one gets a block of its own, read just
    // before its symbol is looked up.
    if (std::string(name) == "__stack_pointer") items("asm global.get $__stack_pointer end");
    SCOPED_TRACE(name);
    auto* global = dynamic_cast<TWasmGlobalAsmSymbol*>(current_asm_data->find_symbol(name));
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->typ, AT_WASM_GLOBAL);
    EXPECT_EQ(global->global_type, wbt_i32);
  }
}

// The block writes $r although the symbol is named R, so names are found regardless of case. The
// call carries two operands: the symbol and the function type that describes it.
TEST_F(WasmReaderTest, CallOfAnOverloadedRoutineTakesTheFirstOverload) {
  EXPECT_EQ(items("asm i32.const 5 call $r end"),
            (std::vector<titem>{{a_i32_const, {"5"}},
                                {a_call, {"sym:" + first_r->assembler_name(), "functype"}}}));
  EXPECT_EQ(numbers(), std::vector<int32_t>{msg_asmr_calling_an_overload_function_in_assembler});
  // The call is expected directly behind the constant in the list; any other entry between them
  // makes the cast give null.
  const auto* call = dynamic_cast<const taicpu*>(first_instruction()->next);
  ASSERT_NE(call, nullptr);
  const TWasmFuncType* type = call->operands[1]->op_functype;
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->params, (TWasmResultType{wbt_i32}));
  EXPECT_TRUE(type->results.empty());
  // The routine is referenced as a function.
  TAsmSymbol* symbol = current_asm_data->find_symbol(first_r->assembler_name());
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->typ, AT_FUNCTION);
}

// G is found but is a variable, so it gives another message than a name that does not exist. In
// each case the call stays as an instruction without operands, and the nop behind it shows that
// reading resumed at the right token.
TEST_F(WasmReaderTest, CallOfWhatIsNoRoutineKeepsNoOperandsAndReadingGoesOn) {
  struct tcase {
    const char* block;
    int32_t message;
  };
  for (const tcase& c : {tcase{"asm call $nosuch nop end", msg_sym_unknown_identifier},
                         tcase{"asm call $g nop end", msg_asmr_wrong_symbol_type},
                         tcase{"asm (call $nosuch) nop end", msg_sym_unknown_identifier}}) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(items(c.block), (std::vector<titem>{{a_call, {}}, {a_nop, {}}}));
    EXPECT_EQ(numbers(), std::vector<int32_t>{c.message});
  }
  items("asm call $nosuch end");
  EXPECT_EQ(messages.texts_of(msg_sym_unknown_identifier),
            std::vector<std::string>{"Unknown identifier \"$nosuch\""});
}

// An object's globals get their indices when the module is linked: a
// global written by number is an error naming the number, and reading
// goes on with the constant operand.
TEST_F(WasmReaderTest, GlobalByIndexIsAnErrorAndReadingGoesOn) {
  EXPECT_EQ(items("asm global.get 3 global.set 0 nop end"),
            (std::vector<titem>{{a_global_get, {"3"}}, {a_global_set, {"0"}}, {a_nop, {}}}));
  // One error is expected for each number, not one for the whole block.
  EXPECT_EQ(numbers(), (std::vector<int32_t>{msg_asmr_webassembly_global_by_index,
                                             msg_asmr_webassembly_global_by_index}));
  EXPECT_EQ(messages.texts_of(msg_asmr_webassembly_global_by_index).front(),
            "Global index 3 cannot be used: name the global ($__stack_pointer, $__tls_size, "
            "$__tls_align or $__tls_base)");
}

TEST_F(WasmReaderTest, NumbersThatAreNotValidAsAWholeAreErrors) {
  struct tcase {
    const char* block;
    std::vector<titem> items;
    int32_t message;
  };
  // Each number is taken as one word and refused as a whole: 1e5 must not become 1 followed by
  // something else. 18446744073709551616 is 2 to the 64th, one more than 64 bits can hold. The
  // instruction is kept with the constant 0, and exactly one message is given.
  const std::vector<tcase> cases = {
      {"asm i32.const 1e5 end", {{a_i32_const, {"0"}}}, msg_parser_invalid_integer_expression},
      {"asm i32.const 0x1p4 end", {{a_i32_const, {"0"}}}, msg_parser_invalid_integer_expression},
      {"asm i64.const 18446744073709551616 end", {{a_i64_const, {"0"}}},
       msg_parser_invalid_integer_expression},
      {"asm i32.const 0x end", {{a_i32_const, {"0"}}}, msg_parser_invalid_integer_expression},
      {"asm f64.const 1.5e end", {{a_f64_const, {"f64:0.000000"}}},
       msg_parser_illegal_floating_point_constant},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(items(c.block), c.items);
    EXPECT_EQ(numbers(), std::vector<int32_t>{c.message});
  }
}

// Opcodes are matched with their case, although END is accepted in capitals elsewhere. The newer
// spellings i32.wrap_i64 and memory.grow are unknown here because the reader takes i32.wrap/i64
// and grow_memory.
TEST_F(WasmReaderTest, UnknownWordsAreReportedAndSkipped) {
  EXPECT_EQ(items("asm I32.ADD i32.wrap_i64 memory.grow nop end"),
            (std::vector<titem>{{a_nop, {}}}));
  EXPECT_EQ(messages.texts_of(msg_asmr_unrecognized_opcode),
            (std::vector<std::string>{"Unrecognized opcode I32.ADD",
                                      "Unrecognized opcode i32.wrap_i64",
                                      "Unrecognized opcode memory.grow"}));
}

TEST_F(WasmReaderTest, EscapesInStrings) {
  struct tcase {
    const char* block;
    std::vector<std::string> ignored;
  };
  // The raw literals hand the backslashes to the reader unchanged. D800 is a surrogate and 110000
  // lies above 10FFFF, the last Unicode code point, so both are ignored. In "\4z" the second
  // hexadecimal digit is missing, and the message names the characters read up to that point.
  const std::vector<tcase> cases = {
      {R"(asm "a\tb\n\r\"\'\\\41" end)", {}},
      {R"(asm "\u41x" end)", {}},
      {R"(asm "\ud800x" "\u110000x" end)", {"ud800", "u110000"}},
      {R"(asm "\uxy" "\4z" "\q" end)", {"u", "4z", "q"}},
      // The character that would end an escape is kept when it ends the
      // string.
      {R"(asm "\u41" "\4" nop end)", {"4\""}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.block);
    items(c.block);
    std::vector<std::string> ignored;
    // Cutting off the fixed start of the message leaves just the escape, for example "4z".
    for (const std::string& text : messages.texts_of(msg_asmr_escape_sequence_ignored))
      ignored.push_back(text.substr(std::string("Escape sequence ignored: ").size()));
    EXPECT_EQ(ignored, c.ignored);
    EXPECT_EQ(messages.numbers_at_levels(vl_error | vl_fatal), std::vector<int32_t>{});
  }
}

TEST_F(WasmReaderTest, FatalErrorsAndUnknownGlobals) {
  struct tcase {
    const char* block;
    std::string fatal;
  };
  // The number in parentheses is the character code in hexadecimal: "(" is $28 and "x" is $78. A
  // parenthesis is refused where an instruction name must follow and also directly behind an
  // immediate.
  const std::vector<tcase> cases = {
      {"asm ((i32.const 1)) end", "Illegal character \"'('\" ($28)"},
      {"asm i32.const 1(nop) end", "Illegal character \"'('\" ($28)"},
      {"asm nop ;x end", "Illegal character \"'x'\" ($78)"},
      {"asm local.get $x end", "Syntax error, \"integer\" expected but \"identifier\" found"},
      {"asm f32.const $x end", "Syntax error, \"float\" expected but \"identifier\" found"},
      {"asm call 1 end", "Syntax error, \"identifier\" expected but \"integer\" found"},
      {"asm (nop nop) end", "Syntax error, \"(\" expected but \"opcode\" found"},
      {"asm \"ab\ncd\" end", "String exceeds line"},
      {"asm \"a\x01\" end", "Illegal character \"#1\" ($01)"},
      // What this reader does not read stops with the feature named.
      {"asm br 0 end",
       "Use of unsupported feature: \"the WebAssembly instruction br in assembler blocks\"."},
      {"asm block end",
       "Use of unsupported feature: \"block, loop and if in WebAssembly assembler blocks\"."},
      {"asm (loop) end",
       "Use of unsupported feature: \"block, loop and if in WebAssembly assembler blocks\"."},
      {"asm f64.const 0x1.8 end",
       "Use of unsupported feature: \"hexadecimal real numbers in WebAssembly assembler blocks\"."},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.block);
    // The block is started directly instead of through items, which expects a finished node and a
    // semicolon after it.
    start(std::string(c.block) + ";", tp_mode);
    EXPECT_EQ(fatal_of([&] { node.reset(parse_statement()); }), c.fatal);
  }
  // A global other than the linker's is an error at the name; the block
  // is read on.
  items("asm global.get $g nop end");
  // G exists as a variable of the program, yet global.get accepts only the linker's own globals
  // and reports it as unknown.
  EXPECT_EQ(messages.texts_of(msg_sym_unknown_identifier),
            std::vector<std::string>{"Unknown identifier \"$g\""});
}

}  // namespace
