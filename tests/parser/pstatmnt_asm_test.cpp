// Inline code statements and asm statements as read into the items of an
// assembler block node: the size of each inline element, variable
// addresses with offsets, the block markers and the routine flags.
//
// Program P has the static LongInt variable G; statements are read in a
// routine Q of P whose local table holds the LongInt variable L.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "inlineasm/rabase.h"
#include "inlineasm/rawasm.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pstatmnt.h"
#include "parser/psystem.h"
#include "scanner/scanner.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/saved_global.h"
#include "wasm/aasmcpu.h"

namespace {

// Feeds short Pascal sources to the statement parser and checks the resulting assembler node, the
// errors reported, the token left over and the flags set on the routine. The fixture builds the
// surroundings a statement needs: an open program, a routine with its own symbol table, and the
// procedure info that the parser marks. A test usually calls statement(), strips the block markers
// with framed_items() and, for inline code, flattens the remaining items with constants_of() so
// they can be compared with a table. The items stay owned by the node, so the node has to outlive
// the pointers taken from it.
const tmodeswitches tp_mode{m_tp7};

class AsmStatementTest : public parser_test::ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    compile_status.error_limit = 50;
    // The program has to be open before its asmdata and local symbol table are used below.
    open_parser_program();
    // The symbols that inline elements name are entered in the program's data.
    current_asm_data = program->asmdata;
    register_wasm_asm_mode();
    program->local_symtable->add_symbol(
        cstaticvarsym->create(ctor_sym_create{}, "G", vs_value, longint_def, tvaroptions{}), true);
    routine = new tprocdef(2, false);
    routine->proc_type = potype_procedure;
    routine->local_symtable->add_symbol(
        clocalvarsym->create(ctor_sym_create{}, "L", vs_value, longint_def, tvaroptions{}), true);
    info.reset(cprocinfo->create(ctor_procinfo_create{}, nullptr));
    info->procdef = routine;
    current_procinfo = info.get();
    // Pushing the routine's table last lets a source name L directly; the tests write it as l,
    // since Pascal names ignore case.
    symtable_stack->push(routine->local_symtable);
  }

  void TearDown() override {
    // Teardown runs against the order of setup: the table leaves the stack and info, which points
    // at the routine, goes away before the routine that owns the table is deleted.
    symtable_stack->pop(routine->local_symtable);
    info.reset();
    current_procinfo = nullptr;
    delete routine;
    release_asm_mode_table();
    close_program_with_system();
    free_symtable_globals();
    // Some tests provoke errors on purpose, and their count must not carry over into the next
    // test.
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  std::unique_ptr<tnode> statement(const std::string& source) {
    start(source, tp_mode);
    return std::unique_ptr<tnode>(parse_statement());
  }

  // The items between the block markers, which must frame the list.
  std::vector<const tai*> framed_items(const tnode* node) {
    // The checks here are non-fatal because ASSERT macros cannot be used in a function that
    // returns a value; an unusable node therefore gives an empty list along with a recorded
    // failure.
    std::vector<const tai*> items;
    const auto* block = dynamic_cast<const tasmnode*>(node);
    if (block == nullptr || block->asm_list == nullptr) {
      ADD_FAILURE() << "no assembler block node";
      return items;
    }
    for (TLinkedListItem* item = block->asm_list->first; item != nullptr; item = item->next)
      items.push_back(static_cast<const tai*>(item));
    EXPECT_GE(items.size(), 2u);
    // With fewer than two items there are no separate front and back markers, and the range built
    // at the end would be invalid.
    if (items.size() < 2) return {};
    const auto* start = dynamic_cast<const tai_marker*>(items.front());
    const auto* end = dynamic_cast<const tai_marker*>(items.back());
    EXPECT_TRUE(start != nullptr && start->marker == mark_AsmBlockStart);
    EXPECT_TRUE(end != nullptr && end->marker == mark_AsmBlockEnd);
    return {items.begin() + 1, items.end() - 1};
  }

  std::vector<int32_t> errors() const { return messages.numbers_at_levels(vl_error); }

  // The fixture owns this and deletes it in TearDown; info and the symbol table stack only refer
  // to it.
  tprocdef* routine = nullptr;
  std::unique_ptr<tcgprocinfo> info;
  // The saved globals are captured when the fixture is constructed, before SetUp changes them, and
  // destroyed only after TearDown has finished.
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<int32_t> saved_error_limit{compile_status.error_limit};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  tsavedglobal<tfileposinfo> saved_token_position{current_token_position};
};

// One emitted constant in comparable form. When symbol_name is set, value is the offset from that
// symbol, so l+2 becomes 2 with "L"; a plain number has an empty name.
struct tconstitem {
  taiconst_type kind;
  int64_t value;
  std::string symbol_name;
};

std::vector<tconstitem> constants_of(const std::vector<const tai*>& items) {
  std::vector<tconstitem> result;
  for (const tai* item : items) {
    // Line entries depend on how the source is laid out, not on the elements, so they are left out
    // of the comparison.
    if (item->kind == ait_force_line) continue;
    const auto* constant = dynamic_cast<const tai_const*>(item);
    if (constant == nullptr) {
      ADD_FAILURE() << "an item of kind " << int(item->kind);
      continue;
    }
    result.push_back({constant->const_kind, constant->value, constant->symbol != nullptr ? constant->symbol->name() : std::string()});
  }
  return result;
}

// Comparing vectors with EXPECT_EQ needs this operator, and the one below makes a mismatch
// readable.
bool operator==(const tconstitem& a, const tconstitem& b) {
  return a.kind == b.kind && a.value == b.value && a.symbol_name == b.symbol_name;
}
std::ostream& operator<<(std::ostream& out, const tconstitem& item) {
  return out << "{" << int(item.kind) << ", " << item.value << ", \"" << item.symbol_name << "\"}";
}

TEST_F(AsmStatementTest, InlineElementsTakeTheirSizeFromPrefixOrValue) {
  struct tcase {
    const char* source;
    std::vector<tconstitem> items;
  };
  // The prefix < forces one byte and > forces two, so >7 takes 16 bits although 7 would fit in 8.
  // Without a prefix the value decides, and $3456 goes straight to 32 bits, not 16. A plain -1 is
  // stored as 0xFF, while the offset in <l-1 stays -1.
  const std::vector<tcase> cases = {
      {"inline($12/$3456/<$FF/>7)",
       {{aitconst_8bit, 0x12, ""}, {aitconst_32bit, 0x3456, ""}, {aitconst_8bit, 0xFF, ""},
        {aitconst_16bit, 7, ""}}},
      // -1 without prefix is one byte; 255 still is, 256 is not.
      {"inline(-1/255/256)",
       {{aitconst_8bit, 0xFF, ""}, {aitconst_8bit, 0xFF, ""}, {aitconst_32bit, 256, ""}}},
      // An element is a whole expression, parentheses and all.
      {"inline((1+2)*3/>(4 or 8))", {{aitconst_8bit, 9, ""}, {aitconst_16bit, 12, ""}}},
      // Variable addresses: a local by its name, a static by its assembler
      // name, both with an offset.
      {"inline(l/>l+2/<l-1)",
       {{aitconst_32bit, 0, "L"}, {aitconst_16bit, 2, "L"}, {aitconst_8bit, -1, "L"}}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source);
    // Messages pile up across the cases, so clearing them ties the error check to the current
    // source.
    messages.clear();
    auto node = statement(c.source);
    EXPECT_EQ(errors(), std::vector<int32_t>{});
    EXPECT_EQ(constants_of(framed_items(node.get())), c.items);
    EXPECT_EQ(token(), _EOF);
  }
  EXPECT_TRUE(info->flags.contains(pi_has_assembler_block));
}

// The prefix that is accepted for the local l is rejected for the static g, yet the parser
// recovers and still emits one 8-bit constant that refers to the variable.
TEST_F(AsmStatementTest, StaticVariableWithPrefixIsAnError) {
  auto node = statement("inline(<g)");
  EXPECT_EQ(errors(), std::vector<int32_t>{msg_type_integer_expression_expected_but_got});
  const std::vector<tconstitem> items = constants_of(framed_items(node.get()));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, aitconst_8bit);
  EXPECT_NE(items[0].symbol_name, "G");  // the assembler name, not the symbol's
  EXPECT_FALSE(items[0].symbol_name.empty());
}

TEST_F(AsmStatementTest, ElementsOnANewLineForceALineEntry) {
  auto node = statement("inline(1/\n2)");
  // The raw items are checked here because constants_of() would drop the line entry, which has to
  // stand directly before the constant that begins the new line.
  const std::vector<const tai*> items = framed_items(node.get());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->kind, ait_const);
  EXPECT_EQ(items[1]->kind, ait_force_line);
  EXPECT_EQ(items[2]->kind, ait_const);
}

TEST_F(AsmStatementTest, AsmBlockIsReadToItsEndAndMarksTheRoutine) {
  // An instruction end inside the block does not end it.
  auto node = statement("asm i32.const 1 drop end\n");
  const auto* block = dynamic_cast<const tasmnode*>(node.get());
  ASSERT_NE(block, nullptr);
  // The reader's items between the block markers.
  std::vector<const tai*> items = framed_items(node.get());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(static_cast<const taicpu*>(items[0])->opcode, a_i32_const);
  EXPECT_EQ(static_cast<const taicpu*>(items[1])->opcode, a_drop);
  EXPECT_FALSE(block->asmnodeflags.contains(asmnf_has_registerlist));
  EXPECT_TRUE(info->flags.contains(pi_has_assembler_block));
  // The parser must leave assembler mode once the block is closed, or the text after it would be
  // read as assembler.
  EXPECT_FALSE(in_asm_statement);
  EXPECT_EQ(token(), _EOF);
}

TEST_F(AsmStatementTest, EveryRegisterNameIsInvalidOnThisTarget) {
  auto node = statement("asm end ['r1', 'x']");
  // Each name in the list is reported separately, so one bad name does not stop the reading of the
  // next.
  EXPECT_EQ(errors(), (std::vector<int32_t>{msg_asmr_invalid_register_name,
                                            msg_asmr_invalid_register_name}));
  const auto* block = dynamic_cast<const tasmnode*>(node.get());
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(block->asmnodeflags.contains(asmnf_has_registerlist));
  // An empty block carries no markers either, which is why framed_items() is not used here.
  EXPECT_TRUE(block->asm_list->is_empty());
}

TEST_F(AsmStatementTest, AssemblerRoutineWithoutVariablesRunsOnTheLocalsStackPointer) {
  // Removing L leaves the routine without locals, the condition under which the frame pointer is
  // replaced.
  routine->local_symtable->remove_symbol(routine->local_symtable->find_symbol("L"));
  routine->proc_options.include(po_assembler);
  // Checking the starting value shows that the change seen at the end comes from parsing the body.
  EXPECT_EQ(info->frame_pointer, NR_FRAME_POINTER_REG);
  start("asm end\n", tp_mode);
  std::unique_ptr<tnode> body(parse_assembler_body());
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(info->flags.contains(pi_is_assembler));
  // The flag is set although the source has no register list.
  EXPECT_TRUE(static_cast<tasmnode*>(body.get())->asmnodeflags.contains(asmnf_has_registerlist));
  EXPECT_EQ(info->frame_pointer, NR_LOCAL_STACK_POINTER_REG);
}

}  // namespace
