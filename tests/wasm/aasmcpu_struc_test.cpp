// Structured instructions: flat lists read into constructs and flattened
// back, the walk with its stack of constructs, and the lowering of if and
// loop constructs to labels and branches.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/clists.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "wasm/aasmcpu.h"

namespace {

// Builds flat instruction lists from opcodes, turns them into nested constructs and checks the
// result by flattening it back, by walking it with a stack of enclosing constructs, and by
// lowering it to labels and branches. Conversion takes instructions out of the list and gives them
// to a construct, so the tests reach the parts through casts once a list is converted. Labels
// placed by flattening depend on state set earlier, because a construct emits its label only after
// someone has asked for it. Malformed input is expected to end in an internal error with a
// specific number.
class WasmStructuredTest : public ::testing::Test {
protected:
  // The initializer reads data.get(), so data has to be declared before saved_data. Members are
  // destroyed in reverse order, so saved_data also goes away while the object it was given still
  // exists.
  WasmStructuredTest() : saved_data(current_asm_data, data.get()) {
    tag = data->reference_symbol("TAG", AT_WASM_EXCEPTION_TAG);
    other_tag = data->reference_symbol("OTHER", AT_WASM_EXCEPTION_TAG);
  }

  // The instruction of an opcode with the operands a flat list needs.
  taicpu* make(TAsmOp op) {
    // A legacy catch needs a tag symbol, while branches and delegate need a depth, here 0 for the
    // innermost construct. Block, loop, if and the try forms fall to the default and get no
    // operand, that is, no block type.
    switch (op) {
      case a_legacy_catch:
        return taicpu::create_with_symbol(op, tag);
      case a_legacy_delegate:
      case a_br:
      case a_br_if:
        return taicpu::create_with_constant(op, 0);
      case a_i32_const:
        return taicpu::create_with_constant(op, 7);
      default:
        return taicpu::create_plain(op);
    }
  }

  std::unique_ptr<TAsmList> flat_list(const std::vector<TAsmOp>& opcodes) {
    auto list = std::make_unique<TAsmList>();
    for (TAsmOp op : opcodes) list->append_item(make(op));
    return list;
  }

  // The opcodes of the instructions of a list, and "label" for a label.
  static std::vector<std::string> shape(const TAsmList& list) {
    // A construct counts as one entry and is not entered, so a list that was converted but not
    // flattened shows a single "construct". The kind is tested before the opcode is read because
    // the static cast is valid only for instructions.
    std::vector<std::string> result;
    for (TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
      const tai* entry = static_cast<const tai*>(item);
      if (entry->kind == ait_instruction)
        result.emplace_back(opcode_text_names[static_cast<const taicpu*>(entry)->opcode]);
      else if (entry->kind == ait_label)
        result.emplace_back("label");
      else if (entry->kind == ait_wasm_structured_instruction)
        result.emplace_back("construct");
      else
        result.emplace_back("other");
    }
    return result;
  }

  // Uses the same text table as shape, so expected and actual lists compare as strings and a
  // failure prints readable opcodes.
  static std::vector<std::string> names(const std::vector<TAsmOp>& opcodes) {
    std::vector<std::string> result;
    for (TAsmOp op : opcodes) result.emplace_back(opcode_text_names[op]);
    return result;
  }

  // Must stay above data, whose initializer reads it.
  std::string module_name = "PROG";
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, module_name)};
  tsavedglobal<TAsmData*> saved_data;
  // Each legacy catch from make gets this tag. A test that has to tell two clauses apart puts
  // other_tag into one of them by hand.
  TAsmSymbol* tag = nullptr;
  TAsmSymbol* other_tag = nullptr;
};

TEST_F(WasmStructuredTest, FlatListsRoundTripThroughTheirConstructs) {
  struct tcase {
    const char* name;
    std::vector<TAsmOp> flat;
    // The kind of the outermost construct only. The inner ones of the nested case are checked
    // through the flattened text.
    taiwstype kind;
  };
  // The delegate case has no end instruction, since delegate itself closes the try. A try that
  // ends without clauses still becomes a try-catch construct.
  const tcase cases[] = {
      {"block", {a_block, a_i32_const, a_drop, a_end_block}, aitws_block},
      {"if without else", {a_if, a_nop, a_end_if}, aitws_if},
      {"if with else", {a_if, a_nop, a_else, a_drop, a_end_if}, aitws_if},
      {"nested", {a_block, a_loop, a_br, a_if, a_end_if, a_end_loop, a_end_block}, aitws_block},
      {"try_table", {a_try_table, a_nop, a_end_try_table}, aitws_try_table},
      {"legacy catch",
       {a_legacy_try, a_nop, a_legacy_catch, a_drop, a_legacy_catch, a_nop, a_legacy_catch_all,
        a_unreachable, a_end_legacy_try},
       aitws_legacy_try_catch},
      {"legacy try without clauses", {a_legacy_try, a_nop, a_end_legacy_try},
       aitws_legacy_try_catch},
      {"legacy delegate", {a_legacy_try, a_nop, a_legacy_delegate}, aitws_legacy_try_delegate},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TAsmList> list = flat_list(c.flat);
    // The trailing return must stay outside the construct. A conversion that read past the closing
    // instruction would swallow it and leave one item instead of two.
    list->append_item(make(a_return));
    convert_list_to_structured_in_place(list);
    // Fatal on failure, like the kind check below, because what follows treats the first item as a
    // construct.
    ASSERT_EQ(list->count, 2);
    auto* construct = static_cast<taicpu_wasm_structured_instruction*>(list->first);
    ASSERT_EQ(construct->kind, ait_wasm_structured_instruction);
    EXPECT_EQ(construct->structure_kind, c.kind);
    flatten_structured_list_in_place(list);
    // Flattening has to give back the opening, separating and closing instructions too, so the
    // expected list is the input plus the return. No label appears because none was asked for.
    std::vector<TAsmOp> expected = c.flat;
    expected.push_back(a_return);
    EXPECT_EQ(shape(*list), names(expected));
  }
}

TEST_F(WasmStructuredTest, TheConstructsKeepTheirParts) {
  std::unique_ptr<TAsmList> list = flat_list({a_block, a_i32_const, a_drop, a_end_block});
  // Takes one construct from the front of the list and hands it to the caller, who owns it. Here
  // the four instructions form one block, so the list ends up empty.
  std::unique_ptr<tai> item(convert_next_to_structured(*list));
  // The cast to a reference throws if the construct has another class, so a wrong type fails the
  // test at once.
  auto& block = dynamic_cast<tai_wasmstruc_block&>(*item);
  EXPECT_TRUE(list->is_empty());
  EXPECT_EQ(block.block_instruction->opcode, a_block);
  EXPECT_EQ(shape(*block.inner_list), names({a_i32_const, a_drop}));

  list = flat_list({a_if, a_nop, a_end_if});
  // The reset destroys the previous construct, so the block reference above must not be used from
  // here on.
  item.reset(convert_next_to_structured(*list));
  auto& without_else = dynamic_cast<tai_wasmstruc_if&>(*item);
  EXPECT_EQ(shape(*without_else.then_list), names({a_nop}));
  // A missing else part is a null list, not an empty one. Code that reads else_list has to test it
  // first.
  EXPECT_EQ(without_else.else_list, nullptr);

  // Two clauses in source order, then the catch-all part.
  list = flat_list({a_legacy_try, a_nop, a_legacy_catch, a_drop, a_legacy_catch, a_legacy_catch_all,
                    a_unreachable, a_end_legacy_try});
  // Four steps from the try lead over nop, catch and drop to the second catch. Its tag is changed
  // before conversion, while it can still be reached through the list, so that swapped clauses
  // would be noticed.
  static_cast<taicpu*>(list->first->next->next->next->next)->operands[0]->op_ref->target_symbol =
      other_tag;
  item.reset(convert_next_to_structured(*list));
  auto& legacy = dynamic_cast<tai_wasmstruc_legacy_try_catch&>(*item);
  EXPECT_EQ(shape(*legacy.try_list), names({a_nop}));
  ASSERT_EQ(legacy.catch_clauses.size(), 2u);
  EXPECT_EQ(legacy.catch_clauses[0].catch_instruction->operands[0]->op_ref->target_symbol, tag);
  EXPECT_EQ(shape(*legacy.catch_clauses[0].catch_list), names({a_drop}));
  EXPECT_EQ(legacy.catch_clauses[1].catch_instruction->operands[0]->op_ref->target_symbol,
            other_tag);
  // A clause without instructions still has a list, which is empty, unlike the absent else part
  // above.
  EXPECT_TRUE(legacy.catch_clauses[1].catch_list->is_empty());
  ASSERT_NE(legacy.catch_all_list, nullptr);
  EXPECT_EQ(shape(*legacy.catch_all_list), names({a_unreachable}));
}

// A branch to a loop continues at its start, so the label follows the loop instruction. For the
// other constructs a branch leaves them, so the label follows the closing instruction, which for a
// legacy delegate is the delegate.
TEST_F(WasmStructuredTest, AUsedBranchLabelIsPlacedWhereABranchToItGoes) {
  struct tcase {
    std::vector<TAsmOp> flat;
    std::vector<std::string> flattened;
  };
  const tcase cases[] = {
      {{a_block, a_nop, a_end_block}, {"block", "nop", "end_block", "label"}},
      {{a_loop, a_nop, a_end_loop}, {"loop", "label", "nop", "end_loop"}},
      {{a_if, a_nop, a_else, a_drop, a_end_if}, {"if", "nop", "else", "drop", "end_if", "label"}},
      {{a_try_table, a_nop, a_end_try_table}, {"try_table", "nop", "end_try_table", "label"}},
      {{a_legacy_try, a_nop, a_legacy_delegate}, {"try", "nop", "delegate", "label"}},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<TAsmList> list = flat_list(c.flat);
    convert_list_to_structured_in_place(list);
    auto* construct = static_cast<taicpu_wasm_structured_instruction*>(list->first);
    // Conversion alone does not mark the label as used. The first call of exit_label sets the
    // flag, and a second call returns the same label instead of making another.
    EXPECT_FALSE(construct->exit_label_used);
    TAsmLabel* label = construct->exit_label();
    EXPECT_EQ(construct->exit_label(), label);
    EXPECT_TRUE(construct->exit_label_used);
    flatten_structured_list_in_place(list);
    EXPECT_EQ(shape(*list), c.flattened);
    // shape shows only that some label is there. This loop checks that it is the very one handed
    // out before flattening, which branches made in the meantime would name.
    for (TLinkedListItem* item = list->first; item != nullptr; item = item->next) {
      if (static_cast<tai*>(item)->kind == ait_label) {
        EXPECT_EQ(static_cast<tai_label*>(item)->label, label);
      }
    }
  }
}

// The error number tells which reader gave up: an instruction that cannot start an item, a part
// that ran into the end of the list, or a then part closed by the wrong instruction. Block and
// try_table share one number for a missing end, and so do catch clauses and the catch-all part.
TEST_F(WasmStructuredTest, MalformedFlatListsAreInternalErrors) {
  struct tcase {
    const char* name;
    std::vector<TAsmOp> flat;
    int32_t error;
  };
  const tcase cases[] = {
      {"stray end_if", {a_end_if}, 2023100503},
      {"stray catch clause", {a_catch_all}, 2023100503},
      {"else inside a block", {a_block, a_else, a_end_block}, 2023100503},
      {"block not ended", {a_block, a_nop}, 2023100305},
      {"try_table not ended", {a_try_table, a_nop}, 2023100305},
      {"loop not ended", {a_loop, a_nop}, 2023100307},
      {"then part not ended", {a_if, a_nop}, 2023100302},
      {"else part not ended", {a_if, a_else, a_nop}, 2023100303},
      {"then part ended by end_block", {a_if, a_nop, a_end_block}, 2023100501},
      {"legacy try not ended", {a_legacy_try, a_nop}, 2023100308},
      {"catch clause not ended", {a_legacy_try, a_legacy_catch, a_nop}, 2026139102},
      {"catch-all part not ended", {a_legacy_try, a_legacy_catch_all, a_nop}, 2026139102},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TAsmList> list = flat_list(c.flat);
    TAsmList output;
    // This variant takes a separate output list instead of replacing the input.
    expect_internal_error(c.error, [&] { convert_list_to_structured(*list, output); });
  }
}

// The constructors expect an opening instruction that has already been unlinked from its list.
// Passing the list's first item breaks that precondition, and each class reports it with its own
// number, except that block and try_table share one.
TEST_F(WasmStructuredTest, AnOpeningInstructionStillInAListIsRefused) {
  struct tcase {
    TAsmOp op;
    int32_t error;
  };
  const tcase cases[] = {
      {a_block, 2023100304}, {a_try_table, 2023100304}, {a_loop, 2023100306},
      {a_if, 2023100301},    {a_legacy_delegate, 2023100309}, {a_legacy_catch, 2023100310},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(opcode_text_names[c.op]);
    std::unique_ptr<TAsmList> list = flat_list({c.op, a_nop});
    auto* opening = static_cast<taicpu*>(list->first);
    expect_internal_error(c.error, [&] {
      // Each case builds a temporary just to run the constructor. The delegate and catch forms get
      // the try body as a finished list, and their instruction is the delegate or the first catch,
      // not the try. Only the delegate form needs no list to read on from, since nothing follows
      // its closing instruction.
      switch (c.op) {
        case a_block:
          tai_wasmstruc_block(opening, *list);
          break;
        case a_try_table:
          tai_wasmstruc_try_table(opening, *list);
          break;
        case a_loop:
          tai_wasmstruc_loop(opening, *list);
          break;
        case a_if:
          tai_wasmstruc_if(opening, *list);
          break;
        case a_legacy_delegate:
          tai_wasmstruc_legacy_try_delegate(opening, std::make_unique<TAsmList>());
          break;
        default:
          tai_wasmstruc_legacy_try_catch(opening, std::make_unique<TAsmList>(), *list);
          break;
      }
    });
    // The refusal has to come before anything is taken, so both instructions are still in the
    // list.
    EXPECT_EQ(list->count, 2);
  }
}

TEST_F(WasmStructuredTest, ACopyOwnsItsPartsAndSharesTheLabel) {
  std::unique_ptr<TAsmList> list =
      flat_list({a_if, a_nop, a_else, a_block, a_drop, a_end_block, a_end_if});
  convert_list_to_structured_in_place(list);
  auto* original = static_cast<tai_wasmstruc_if*>(list->first);
  // Asking before the copy is made creates the label and sets the used flag, so that the copy has
  // both to take over.
  TAsmLabel* label = original->exit_label();
  std::unique_ptr<tai_wasmstruc_if> copy(static_cast<tai_wasmstruc_if*>(original->make_copy()));
  EXPECT_NE(copy->if_instruction.get(), original->if_instruction.get());
  EXPECT_NE(copy->then_list->first, original->then_list->first);
  // The label is shared, not duplicated. Flattening both the original and the copy into one list
  // would therefore place the same label twice.
  EXPECT_EQ(copy->exit_asm_label, label);
  EXPECT_TRUE(copy->exit_label_used);
  // Destroying the original first makes sure that the copy does not lean on its instructions or
  // lists when it is flattened below.
  list.reset();
  TAsmList flat;
  TAsmList holder;
  // The copy passes from the unique_ptr to the holder list, because flattening works on a list and
  // not on a single construct.
  holder.append_item(copy.release());
  flatten_structured_list(holder, flat);
  EXPECT_EQ(shape(flat), (std::vector<std::string>{"if", "nop", "else", "block", "drop",
                                                   "end_block", "end_if", "label"}));
}

// ---------------------------------------------------------------------------
// The walk

TEST_F(WasmStructuredTest, TheWalkOffersEveryItemBeforeItsContentsWithItsConstructs) {
  std::unique_ptr<TAsmList> list = flat_list(
      {a_nop, a_block, a_loop, a_br, a_end_loop, a_if, a_drop, a_else, a_unreachable, a_end_if,
       a_end_block, a_return});
  convert_list_to_structured_in_place(list);
  // Indexed by structure_kind, so the order has to follow the values of that enumeration. Only if,
  // block and loop occur in this test.
  const char* const kind_names[] = {" if", " block", " loop", " delegate", " catch", " try_table"};
  std::vector<std::string> seen;
  // The number before the colon is the stack's size when the item is offered. A construct is
  // offered before it is pushed, so the outer block is seen at 0 and the loop inside it at 1.
  map_over_list_with_new_stack(list.get(), [&](tai* item, twasmstruc_stack& stack) {
    std::string entry = std::to_string(stack.items.size()) + ":";
    if (item->kind == ait_wasm_structured_instruction) {
      entry += "construct";
    } else {
      entry += std::string(opcode_text_names[static_cast<taicpu*>(item)->opcode]);
      // The constructs a branch of depth 0, 1, ... leaves.
      for (size_t depth = 0; depth < stack.items.size(); ++depth)
        entry += kind_names[stack.item_from_top(static_cast<int32_t>(depth))->structure_kind];
    }
    seen.push_back(entry);
    // A default result leaves the item in place and lets the walk enter a construct.
    return TAsmMapFuncResult{};
  });
  // For the br, depth 0 is the loop and depth 1 the block. The then and else parts see the same
  // stack, and the else and end instructions are not offered because they are no items of the
  // inner lists. The return is back at 0, so the stack was popped.
  EXPECT_EQ(seen, (std::vector<std::string>{"0:nop", "0:construct", "1:construct",
                                            "2:br loop block", "1:construct", "2:drop if block",
                                            "2:unreachable if block", "0:return"}));
}

TEST_F(WasmStructuredTest, TheCallbackReplacesInsertsAndDeletesItems) {
  std::unique_ptr<TAsmList> list =
      flat_list({a_nop, a_block, a_drop, a_end_block, a_i32_const, a_return, a_unreachable});
  convert_list_to_structured_in_place(list);
  std::vector<std::string> seen;
  // Owns the items that the answers take out of the list. Keeping them here instead of deleting
  // them in the callback leaves them intact while the walk acts on the answer.
  std::vector<std::unique_ptr<tai>> taken_out;
  map_over_list_with_new_stack(list.get(), [&](tai* item, twasmstruc_stack&) {
    TAsmMapFuncResult result;
    if (item->kind == ait_wasm_structured_instruction) {
      // Answering with the item itself keeps it and does not enter it.
      seen.emplace_back("construct");
      result.result_kind = amfrtNewAi;
      result.new_item = item;
      return result;
    }
    const TAsmOp op = static_cast<taicpu*>(item)->opcode;
    seen.emplace_back(opcode_text_names[op]);
    if (op == a_nop) {
      // A new item takes the place and is not offered itself.
      result.result_kind = amfrtNewAi;
      result.new_item = taicpu::create_plain(a_i32_eqz);
      taken_out.emplace_back(item);
    } else if (op == a_i32_const) {
      // Inserted items are offered in turn.
      result.result_kind = amfrtNewList;
      result.new_list = new TAsmList;
      result.new_list->append_item(taicpu::create_with_constant(a_local_get, 1));
      result.new_list->append_item(taicpu::create_plain(a_drop));
      taken_out.emplace_back(item);
    } else if (op == a_return) {
      result.result_kind = amfrtDeleteAi;
      taken_out.emplace_back(item);
    }
    return result;
  });
  // The i32.eqz is missing because a replacement is not offered. The one drop comes from the
  // inserted list, as the drop inside the block is never reached.
  EXPECT_EQ(seen, (std::vector<std::string>{"nop", "construct", "i32.const", "local.get", "drop",
                                            "return", "unreachable"}));
  EXPECT_EQ(shape(*list), (std::vector<std::string>{"i32.eqz", "construct", "local.get", "drop",
                                                    "unreachable"}));
  // The nop, the i32.const and the return were taken out. The construct was answered with itself
  // and stays in the list.
  EXPECT_EQ(taken_out.size(), 3u);
}

TEST_F(WasmStructuredTest, ATryTablesClausesAreWalkedOutsideIt) {
  // The clause is an operand of the try_table, not an item of the list. Its depth counts from
  // outside the try_table, so 0 means the construct around it.
  auto* clause = taicpu::create_with_constant(a_catch_all, 0);
  std::unique_ptr<TAsmList> list(new TAsmList);
  list->append_item(taicpu::create_with_instruction_array(a_try_table, {clause}));
  list->append_item(make(a_nop));
  list->append_item(make(a_end_try_table));
  convert_list_to_structured_in_place(list);
  std::vector<std::string> seen;
  map_over_list_with_new_stack(list.get(), [&](tai* item, twasmstruc_stack& stack) {
    // Skips the construct itself, which has no opcode to read.
    if (item->kind == ait_instruction)
      seen.push_back(std::to_string(stack.items.size()) + ":" +
                     std::string(opcode_text_names[static_cast<taicpu*>(item)->opcode]));
    return TAsmMapFuncResult{};
  });
  // The clause is offered with the try_table not yet on the stack, while the body sees it there. A
  // callback that adjusts depths relies on this difference.
  EXPECT_EQ(seen, (std::vector<std::string>{"0:catch_all", "1:nop"}));
}

TEST_F(WasmStructuredTest, ADepthOutsideTheStackIsAListIndexError) {
  twasmstruc_stack stack;
  // On an empty stack even depth 0 is out of range.
  EXPECT_THROW(stack.item_from_top(0), EListError);
  std::unique_ptr<TAsmList> list = flat_list({a_block, a_end_block});
  std::unique_ptr<tai> block(convert_next_to_structured(*list));
  // The stack gets a plain pointer, and block remains the owner. With one construct pushed, 0 is
  // the only valid depth.
  stack.push(static_cast<taicpu_wasm_structured_instruction*>(block.get()));
  EXPECT_EQ(stack.item_from_top(0), block.get());
  EXPECT_THROW(stack.item_from_top(1), EListError);
  EXPECT_THROW(stack.item_from_top(-1), EListError);
}

// ---------------------------------------------------------------------------
// Lowering

TEST_F(WasmStructuredTest, LoweringAnIfWithValuesPassesThemThroughNewLocals) {
  std::unique_ptr<TAsmList> list(new TAsmList);
  // The type lists parameters first and results second, so this if takes an i32 below its
  // condition and leaves an f64.
  list->append_item(taicpu::create_with_functype(a_if, new TWasmFuncType({wbt_i32}, {wbt_f64})));
  list->append_item(make(a_nop));
  list->append_item(make(a_else));
  list->append_item(make(a_drop));
  list->append_item(make(a_end_if));
  std::unique_ptr<tai> item(convert_next_to_structured(*list));
  auto& construct = static_cast<tai_wasmstruc_if&>(*item);

  std::vector<TWasmBasicType> allocated;
  TAsmList output;
  // Hands out 10, 11 and 12 in order of request: after the first push the size is 1, and 10 + 1 -
  // 1 is 10.
  construct.lower_to_branches(output, [&](TWasmBasicType type) {
    allocated.push_back(type);
    return static_cast<int32_t>(10 + allocated.size() - 1);
  });
  EXPECT_EQ(allocated, (std::vector<TWasmBasicType>{wbt_i32, wbt_i32, wbt_f64}));
  // The condition is on top of the stack, so it is stored first and the parameter second. The
  // condition is then reloaded for br_if, which jumps to the then part, so the else part comes
  // first in the output. Each part loads the parameter at its start and stores the result at its
  // end, and the result is loaded once after the last label.
  EXPECT_EQ(shape(output),
            (std::vector<std::string>{"local.set", "local.set", "local.get", "br_if", "local.get",
                                      "drop", "local.set", "br", "label", "local.get", "nop",
                                      "local.set", "label", "local.get"}));
  // condition 10, parameter 11, result 12
  std::vector<int64_t> locals;
  // Picks out the local numbers. Labels fail the cast, and the branches are left out because their
  // operand is a symbol reference, not a constant.
  for (TLinkedListItem* entry = output.first; entry != nullptr; entry = entry->next) {
    auto* instruction = dynamic_cast<taicpu*>(entry);
    if (instruction != nullptr && instruction->operand_count == 1 &&
        instruction->operands[0]->op_kind == top_const)
      locals.push_back(instruction->operands[0]->op_const);
  }
  // Both parts read parameter 11 and write result 12, so either path leaves the value where the
  // final load expects it.
  EXPECT_EQ(locals, (std::vector<int64_t>{10, 11, 10, 11, 12, 11, 12, 12}));
  // The branches go to the then label and to the construct's label, which
  // close the two parts.
  auto* branch_if = static_cast<taicpu*>(output.first->next->next->next);
  // Eight steps from the first item: two stores, a load, br_if, the three instructions of the else
  // part and its br come before this label.
  auto* then_label = static_cast<tai_label*>(output.first->next->next->next->next->next->next->next->next);
  EXPECT_EQ(branch_if->operands[0]->op_ref->target_symbol, then_label->label);
  EXPECT_EQ(static_cast<tai_label*>(output.last->previous)->label, construct.exit_asm_label);
}

// Without parameters or results the condition can stay on the stack for br_if, so no local is
// requested. The missing else part leaves only the br to the end label.
TEST_F(WasmStructuredTest, LoweringAnIfWithoutTypeOnlyBranches) {
  std::unique_ptr<TAsmList> list = flat_list({a_if, a_nop, a_end_if});
  std::unique_ptr<tai> item(convert_next_to_structured(*list));
  TAsmList output;
  int32_t allocations = 0;
  static_cast<tai_wasmstruc_if&>(*item).lower_to_branches(output, [&](TWasmBasicType) {
    return allocations++;
  });
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(shape(output), (std::vector<std::string>{"br_if", "br", "label", "nop", "label"}));
}

TEST_F(WasmStructuredTest, LoweringAnIfWithTwoOperandsIsAnInternalError) {
  std::unique_ptr<TAsmList> list = flat_list({a_if, a_end_if});
  std::unique_ptr<tai> item(convert_next_to_structured(*list));
  auto& construct = static_cast<tai_wasmstruc_if&>(*item);
  // The operands are changed after conversion, so that the error can only come from the lowering.
  // An if has at most one operand, its type.
  construct.if_instruction->operand_count = 2;
  construct.if_instruction->set_const_operand(0, 1);
  construct.if_instruction->set_const_operand(1, 2);
  TAsmList output;
  expect_internal_error(2023101701, [&] {
    construct.lower_to_branches(output, [](TWasmBasicType) { return 0; });
  });
}

TEST_F(WasmStructuredTest, LoweringALoopBranchesBackToItsStart) {
  std::unique_ptr<TAsmList> list = flat_list({a_loop, a_nop, a_end_loop});
  std::unique_ptr<tai> item(convert_next_to_structured(*list));
  auto& loop = static_cast<tai_wasmstruc_loop&>(*item);
  TAsmList output;
  // Takes no allocator, unlike the lowering of an if.
  loop.lower_to_branches(output);
  EXPECT_EQ(shape(output), (std::vector<std::string>{"label", "nop", "br"}));
  // Nobody asked for the label beforehand, so the lowering has to provide it itself. The label at
  // the start and the closing br name the same one.
  EXPECT_EQ(static_cast<tai_label*>(output.first)->label, loop.exit_asm_label);
  EXPECT_EQ(static_cast<taicpu*>(output.last)->operands[0]->op_ref->target_symbol,
            loop.exit_asm_label);
}

}  // namespace
