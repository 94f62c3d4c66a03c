// Instruction items and their operands, unwind directives, attributes and
// call-frame information items.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "wasm/wasmtypes.h"

namespace {

// An arbitrary value: the tests only check that it is carried into items and their copies.
constexpr TAsmOp some_opcode = static_cast<TAsmOp>(7);
// The two registers differ only in their last number, so a swapped base and index shows up in a
// comparison.
constexpr TRegister reg_a = make_register(R_INTREGISTER, R_SUBD, 5);
constexpr TRegister reg_b = make_register(R_INTREGISTER, R_SUBD, 6);

// The registers the operand setters report, with the instruction of each.
class tregisterrecorder {
public:
  // Appends to both vectors together, so equal positions in them belong to the same report and the
  // order of calls is kept.
  void note(tai_cpu_abstract* instruction, TRegister reg) {
    instructions.push_back(instruction);
    registers.push_back(reg);
  }
  std::vector<tai_cpu_abstract*> instructions;
  std::vector<TRegister> registers;
};

// Gives each test its own assembler data and an empty register hook. Members are built in
// declaration order, so data exists and both globals have been handed to their savers before the
// constructor body overwrites them. At the end the savers are destroyed before data is.
class InstructionTest : public ::testing::Test {
protected:
  InstructionTest() : saved_data(current_asm_data), saved_hook(register_use_hook) {
    current_asm_data = data.get();
    register_use_hook = {};
  }

  // Creates through the class variable instead of naming a class, so the tests run on whatever
  // instruction class is installed. The caller owns the result.
  std::unique_ptr<tai_cpu_abstract> new_instruction() {
    return std::unique_ptr<tai_cpu_abstract>(
        instruction_item_class->create(ctor_cpu_create{}, some_opcode));
  }
  // Fills the whole record first and then sets the registers on top. The full addressing mode
  // matters: with position-independent code switched on, a symbol reference without a mode raises
  // an internal error.
  static treference reference_to(TAsmSymbol* symbol, TRegister base, TRegister index,
                                 int32_t displacement) {
    treference reference;
    clear_reference_to_symbol(reference, symbol, displacement, 4, tvolatilityset{});
    reference.base_register = base;
    reference.index_register = index;
    reference.addressing = addr_full;
    return reference;
  }

  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, "PROG")};
  tsavedglobal<TAsmData*> saved_data;
  tsavedglobal<tregisterusehook> saved_hook;
  // Local operands need a real symbol, since a null one is refused. As a fixture member it
  // outlives the instructions the test bodies create.
  std::unique_ptr<tlocalvarsym> variable{
      new tlocalvarsym(ctor_sym_create{}, "V", vs_value, nullptr, tvaroptions{})};
};

TEST_F(InstructionTest, TheInstructionClassMakesAFreshInstruction) {
  auto instruction = new_instruction();
  EXPECT_NE(dynamic_cast<tai_cpu_abstract_sym*>(instruction.get()), nullptr);
  EXPECT_EQ(instruction->kind, ait_instruction);
  EXPECT_EQ(instruction->opcode, some_opcode);
  EXPECT_EQ(static_cast<uint8_t>(instruction->condition), 0);
  EXPECT_EQ(instruction->operand_count, 0);
  EXPECT_EQ(instruction->allocated_operands, 0);
  EXPECT_EQ(instruction->spare_flag, 0);
  EXPECT_EQ(instruction->encoded_size(nullptr), 0);
  // Neither operand has a record yet, and the access question is still answered, with read as the
  // default.
  for (int32_t index : {0, 1})
    EXPECT_EQ(instruction->reference_register_access(index, reg_a), operand_read);
}

TEST_F(InstructionTest, OperandRecordsAreMadeOnDemandAndKept) {
  auto instruction = new_instruction();
  // Setting operand 1 also creates the record for operand 0, which stays empty. The setters leave
  // operand_count alone, so code that builds an instruction must set the count itself.
  instruction->set_const_operand(1, -3);
  ASSERT_EQ(instruction->allocated_operands, 2);
  EXPECT_EQ(instruction->operands[0]->op_kind, top_none);
  EXPECT_EQ(instruction->operands[0]->type_mask, 0);
  EXPECT_EQ(instruction->operands[1]->op_kind, top_const);
  EXPECT_EQ(instruction->operands[1]->op_const, -3);
  EXPECT_EQ(instruction->operand_count, 0);

  // A reference replaces the constant; a second reference reuses its
  // record; a constant frees it again (the sanitizer build sees a leak or
  // a double free).
  TAsmSymbol* symbol = data->declare_symbol("s", AB_GLOBAL, AT_DATA, nullptr);
  instruction->set_reference_operand(1, reference_to(symbol, reg_a, NR_NO, 8));
  // Kept to show that the second reference is written into the same allocation. The constant set
  // further down frees this record, so the pointer must not be read after that.
  treference* record = instruction->operands[1]->op_ref;
  instruction->set_reference_operand(1, reference_to(nullptr, reg_b, NR_NO, 12));
  EXPECT_EQ(instruction->operands[1]->op_ref, record);
  EXPECT_EQ(record->displacement, 12);
  EXPECT_EQ(record->base_register, reg_b);
  instruction->set_const_operand(1, 5);
  EXPECT_EQ(instruction->operands[1]->op_kind, top_const);
  // Each reference set counts on its symbol; none is dropped.
  EXPECT_EQ(symbol->reference_count(), 1);

  // A symbol operand is stored as a reference with full addressing and an alignment of 1, and it
  // counts on the symbol like any other reference.
  instruction->set_symbol_operand(0, symbol, 16);
  const treference& by_symbol = *instruction->operands[0]->op_ref;
  EXPECT_EQ(by_symbol.target_symbol, symbol);
  EXPECT_EQ(by_symbol.displacement, 16);
  EXPECT_EQ(by_symbol.addressing, addr_full);
  EXPECT_EQ(by_symbol.align_bytes, 1);
  EXPECT_EQ(symbol->reference_count(), 2);

  // Replaces the reference just stored in operand 0, so its record has to be released and a local
  // record allocated in its place.
  instruction->set_local_operand(0, variable.get(), -4, reg_a, 2, true, false);
  const tlocaloper& local = *instruction->operands[0]->op_local;
  EXPECT_EQ(local.sym, variable.get());
  EXPECT_EQ(local.disp, -4);
  EXPECT_EQ(local.index_reg, reg_a);
  EXPECT_EQ(local.scale, 2);
  EXPECT_TRUE(local.take_offset);
  EXPECT_FALSE(local.must_be_ref);
  EXPECT_EQ(local.sym_ref.data_index, -1);
  // Resetting empties the operand but keeps its record, which is why operands[0] can still be read
  // afterwards.
  instruction->reset_operand(0);
  EXPECT_EQ(instruction->operands[0]->op_kind, top_none);
}

// Runs each setter on a fresh instruction, once with a recording hook and once without. A
// reference reports its base and then its index, even when they are NR_NO, so a hook must accept
// NR_NO. A symbol operand therefore reports two of them. Constants report nothing, and neither do
// locals, even one with an index register.
TEST_F(InstructionTest, RegisterUsesReachTheHook) {
  struct tcase {
    const char* what;
    std::function<void(tai_cpu_abstract&)> set;
    std::vector<TRegister> reported;
  };
  toper register_record{};
  register_record.op_kind = top_reg;
  register_record.op_reg = reg_b;
  // Base and index are the reverse of the plain reference case, so the expected order cannot come
  // from the register numbers. The record below only points at this local variable, so the
  // instruction has to make its own copy of it.
  treference copied_reference = reference_to(nullptr, reg_b, reg_a, 0);
  toper reference_record{};
  reference_record.op_kind = top_ref;
  reference_record.op_ref = &copied_reference;
  const tcase cases[] = {
      {"register", [](tai_cpu_abstract& i) { i.set_register_operand(0, reg_a); }, {reg_a}},
      {"reference: base, then index",
       [&](tai_cpu_abstract& i) { i.set_reference_operand(1, reference_to(nullptr, reg_a, reg_b, 0)); },
       {reg_a, reg_b}},
      {"reference without index",
       [&](tai_cpu_abstract& i) { i.set_reference_operand(0, reference_to(nullptr, reg_a, NR_NO, 0)); },
       {reg_a, NR_NO}},
      {"symbol", [&](tai_cpu_abstract& i) { i.set_symbol_operand(0, nullptr, 4); }, {NR_NO, NR_NO}},
      {"constant", [](tai_cpu_abstract& i) { i.set_const_operand(0, 1); }, {}},
      {"local",
       [&](tai_cpu_abstract& i) { i.set_local_operand(0, variable.get(), 0, reg_a, 1, false, false); },
       {}},
      {"copied register", [&](tai_cpu_abstract& i) { i.copy_operand_from(1, register_record); },
       {reg_b}},
      {"copied reference", [&](tai_cpu_abstract& i) { i.copy_operand_from(0, reference_record); },
       {reg_b, reg_a}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    tregisterrecorder recorder;
    // The hook is an object pointer paired with a plain function, so the lambda captures nothing
    // and gets the recorder back by casting the pointer.
    register_use_hook = {&recorder, [](void* object, tai_cpu_abstract* instruction, TRegister reg) {
                           static_cast<tregisterrecorder*>(object)->note(instruction, reg);
                         }};
    auto instruction = new_instruction();
    c.set(*instruction);
    EXPECT_EQ(recorder.registers, c.reported);
    for (tai_cpu_abstract* reported : recorder.instructions)
      EXPECT_EQ(reported, instruction.get());
    // Without the hook the same operand reports nothing and still works.
    register_use_hook = {};
    auto quiet = new_instruction();
    c.set(*quiet);
    // The recorder still holds just the reports of the first run, so the quiet instruction added
    // none.
    EXPECT_EQ(recorder.registers.size(), c.reported.size());
  }
}

// Copies whole instructions and single operands, then frees one side and reads the other, so a
// record shared between them would show. The two ways differ in counting: make_copy adds a
// reference to each symbol it finds, while copy_operand_from adds none.
TEST_F(InstructionTest, ACopiedInstructionOwnsItsOperands) {
  TAsmSymbol* symbol = data->declare_symbol("s", AB_GLOBAL, AT_DATA, nullptr);
  TAsmSymbol* minus = data->declare_symbol("m", AB_GLOBAL, AT_DATA, nullptr);
  auto source = new_instruction();
  // Set by hand, because the operand setters do not change the count.
  source->operand_count = 2;
  treference reference = reference_to(symbol, reg_a, NR_NO, 20);
  // The subtracted symbol is counted as well: storing the reference brings it to 1 and the copy to
  // 2, the same as the main symbol.
  reference.minus_symbol = minus;
  source->set_reference_operand(0, reference);
  // The function type is written straight into the record without a setter, so the record must
  // exist first. The kind set afterwards says which field of the record is in use.
  source->ensure_operand_records(2);
  source->operands[1]->op_functype = new TWasmFuncType({wbt_i32, wbt_i64}, {wbt_f64});
  source->operands[1]->op_kind = top_functype;
  source->condition = static_cast<TAsmCond>(0);
  EXPECT_EQ(symbol->reference_count(), 1);

  std::unique_ptr<tai_cpu_abstract> copy(static_cast<tai_cpu_abstract*>(source->make_copy()));
  EXPECT_NE(dynamic_cast<tai_cpu_abstract_sym*>(copy.get()), nullptr);
  EXPECT_EQ(copy->opcode, some_opcode);
  ASSERT_EQ(copy->allocated_operands, 2);
  EXPECT_NE(copy->operands[0], source->operands[0]);
  ASSERT_EQ(copy->operands[0]->op_kind, top_ref);
  EXPECT_NE(copy->operands[0]->op_ref, source->operands[0]->op_ref);
  EXPECT_EQ(copy->operands[0]->op_ref->displacement, 20);
  EXPECT_EQ(symbol->reference_count(), 2);
  EXPECT_EQ(minus->reference_count(), 2);
  ASSERT_EQ(copy->operands[1]->op_kind, top_functype);
  // The function type is duplicated too, so the two instructions can be destroyed independently.
  EXPECT_NE(copy->operands[1]->op_functype, source->operands[1]->op_functype);
  EXPECT_EQ(copy->operands[1]->op_functype->params, (TWasmResultType{wbt_i32, wbt_i64}));
  EXPECT_EQ(copy->operands[1]->op_functype->results, TWasmResultType{wbt_f64});

  // Freeing the copy leaves the source whole.
  copy.reset();
  EXPECT_EQ(source->operands[0]->op_ref->displacement, 20);
  EXPECT_EQ(source->operands[1]->op_functype->params.size(), 2u);

  // A local operand, copied with the instruction and copied as an operand.
  auto with_local = new_instruction();
  with_local->operand_count = 1;
  with_local->set_local_operand(0, variable.get(), 8, NR_NO, 1, false, true);
  std::unique_ptr<tai_cpu_abstract> local_copy(
      static_cast<tai_cpu_abstract*>(with_local->make_copy()));
  ASSERT_EQ(local_copy->operands[0]->op_kind, top_local);
  EXPECT_NE(local_copy->operands[0]->op_local, with_local->operands[0]->op_local);
  EXPECT_EQ(local_copy->operands[0]->op_local->disp, 8);
  EXPECT_TRUE(local_copy->operands[0]->op_local->must_be_ref);

  auto target = new_instruction();
  target->copy_operand_from(0, *with_local->operands[0]);
  // Operand 1 is overwritten several times, from function type to reference and back. Each copy
  // has to release what the operand held before and allocate a new record of its own.
  target->copy_operand_from(1, *source->operands[1]);
  target->copy_operand_from(1, *source->operands[0]);
  EXPECT_NE(target->operands[0]->op_local, with_local->operands[0]->op_local);
  EXPECT_NE(target->operands[1]->op_ref, source->operands[0]->op_ref);
  // An operand copied alone adds no symbol reference.
  EXPECT_EQ(symbol->reference_count(), 2);
  target->copy_operand_from(1, *source->operands[1]);
  EXPECT_NE(target->operands[1]->op_functype, source->operands[1]->op_functype);
  target.reset();
  // With both duplicates gone, the original local record must still be readable.
  local_copy.reset();
  EXPECT_EQ(with_local->operands[0]->op_local->sym, variable.get());
}

// Calls each operand setter with places outside 0 and 1. The index has to be checked before
// anything is stored or counted, which the symbol's count shows at the end.
TEST_F(InstructionTest, OperandIndexBeyondTheTwoPlacesIsAnInternalError) {
  TAsmSymbol* symbol = data->declare_symbol("s", AB_GLOBAL, AT_DATA, nullptr);
  const toper none{};
  const std::function<void(tai_cpu_abstract&, int32_t)> setters[] = {
      [](tai_cpu_abstract& i, int32_t n) { i.set_register_operand(n, reg_a); },
      [](tai_cpu_abstract& i, int32_t n) { i.set_const_operand(n, 1); },
      [&](tai_cpu_abstract& i, int32_t n) {
        i.set_reference_operand(n, reference_to(symbol, reg_a, NR_NO, 0));
      },
      [&](tai_cpu_abstract& i, int32_t n) { i.set_symbol_operand(n, symbol, 0); },
      [&](tai_cpu_abstract& i, int32_t n) {
        i.set_local_operand(n, variable.get(), 0, NR_NO, 1, false, false);
      },
      [&](tai_cpu_abstract& i, int32_t n) { i.copy_operand_from(n, none); },
      [](tai_cpu_abstract& i, int32_t n) { i.reset_operand(n); },
  };
  for (const auto& set : setters) {
    // 2 is the first place past the end, and -1 checks the lower bound.
    for (int32_t index : {2, 3, -1}) {
      SCOPED_TRACE(index);
      auto instruction = new_instruction();
      expect_internal_error(ie_operand_index_out_of_range, [&] { set(*instruction, index); });
      // A refused call may already have created records, but not more than the instruction has
      // room for.
      EXPECT_LE(instruction->allocated_operands, max_operands);
    }
  }
  auto instruction = new_instruction();
  // This takes a number of records, not an index, so 2 is still valid and 3 is the first value
  // refused.
  expect_internal_error(ie_operand_index_out_of_range,
                        [&] { instruction->ensure_operand_records(3); });
  // Nothing was stored, so nothing was counted on the symbol.
  EXPECT_EQ(symbol->reference_count(), 0);
}

TEST_F(InstructionTest, TheOtherInternalErrors) {
  auto instruction = new_instruction();
  expect_internal_error(200204251, [&] {
    instruction->set_local_operand(0, nullptr, 0, NR_NO, 1, false, false);
  });
  // The installed instruction class has no answer to these two questions and raises an error
  // instead of guessing, so code may ask them only of a class that overrides them.
  expect_internal_error(2004040901,
                        [&] { instruction->is_move_within_register_type(R_INTREGISTER); });
  expect_internal_error(2004040902, [&] { instruction->operand_access(0); });
  // The base instruction leaves the stored form of operands to a subclass.
  tai_cpu_abstract plain(ctor_cpu_create{}, some_opcode);
  toper operand{};
  expect_internal_error(211, [&] { plain.build_operand_deref_info(operand); });
  expect_internal_error(211, [&] { plain.resolve_operand_deref_info(operand); });

  // A symbol without addressing mode is refused only for position-
  // independent code.
  TAsmSymbol* symbol = data->declare_symbol("s", AB_GLOBAL, AT_DATA, nullptr);
  treference bare = reference_to(symbol, NR_NO, NR_NO, 0);
  // Undoes the full addressing that reference_to sets. The first store, made before the switch is
  // turned on, must succeed.
  bare.addressing = addr_no;
  instruction->set_reference_operand(0, bare);
  // The settings are handed to the saver before the switch is changed, so it holds them as they
  // were.
  tsavedglobal<tsettings> saved_settings(active_settings);
  active_settings.module_switch_set.include(cs_create_pic);
  expect_internal_error(200502052, [&] { instruction->set_reference_operand(0, bare); });
  // With the switch still on, a difference of two symbols is accepted without an addressing mode.
  // The symbol operand after it passes because its setter uses full addressing.
  treference difference = bare;
  difference.minus_symbol = symbol;
  instruction->set_reference_operand(1, difference);
  instruction->set_symbol_operand(1, symbol, 0);
}

// ---------------------------------------------------------------------------
// Unwind directives, attributes and call-frame information

TEST(UnwindItemTest, DirectivesCarryTheDataOfTheirKind) {
  struct tcase {
    TAsmSehDirective directive;
    TSehDirectiveDatatype data_kind;
  };
  for (const tcase c : {tcase{ash_proc, sd_string}, tcase{ash_handler, sd_string},
                        tcase{ash_endproc, sd_none}, tcase{ash_savenv, sd_none},
                        tcase{ash_pushreg, sd_reg}, tcase{ash_pushnv, sd_reg},
                        tcase{ash_stackalloc, sd_offset}, tcase{ash_savefplr_x, sd_offset},
                        tcase{ash_setframe, sd_regoffset}, tcase{ash_savefregp_x, sd_regoffset}}) {
    SCOPED_TRACE(static_cast<int>(c.directive));
    tai_seh_directive item(c.directive);
    EXPECT_EQ(item.kind, ait_seh_directive);
    EXPECT_EQ(item.data_kind, c.data_kind);
  }
  // Names are cut to 255 characters, so 300 go in and 255 remain, in the copy as well.
  std::unique_ptr<tai_seh_directive> named(
      tai_seh_directive::create_with_name(ash_proc, std::string(300, 'p')));
  EXPECT_EQ(named->name.size(), 255u);
  std::unique_ptr<tai_seh_directive> copy(static_cast<tai_seh_directive*>(named->make_copy()));
  // The original is freed before the copy is read, so the copy must hold the text itself.
  named.reset();
  EXPECT_EQ(copy->name, std::string(255, 'p'));
  // ash_setframe is one of the register-with-offset directives in the table above, so this
  // creation function suits it.
  std::unique_ptr<tai_seh_directive> frame(
      tai_seh_directive::create_with_register_offset(ash_setframe, reg_a, 32));
  EXPECT_EQ(frame->register_, reg_a);
  EXPECT_EQ(frame->offset, 32u);
}

TEST(UnwindItemTest, AttributesAndCallFrameItemsKeepTheirFields) {
  // One class serves both attribute item kinds. The caller passes the item kind, while the
  // creation function used decides whether the value is a number or text.
  std::unique_ptr<tai_attribute> number(tai_attribute::create_dword(ait_attribute, 4, 9));
  EXPECT_EQ(number->kind, ait_attribute);
  EXPECT_EQ(number->attribute_type, eattrtype_dword);
  EXPECT_EQ(number->value, 9u);
  std::unique_ptr<tai_attribute> text(tai_attribute::create_text(ait_eabi_attribute, 5, "cpu"));
  EXPECT_EQ(text->kind, ait_eabi_attribute);
  EXPECT_EQ(text->attribute_type, eattrtype_ntbs);
  std::unique_ptr<tai_attribute> text_copy(static_cast<tai_attribute*>(text->make_copy()));
  text.reset();
  EXPECT_EQ(text_copy->text, "cpu");
  EXPECT_EQ(text_copy->tag, 5u);

  std::unique_ptr<tai_cfi_op_string_string> names(
      new tai_cfi_op_string_string(cfi_personality, "first", "second"));
  // Copying goes through the general item pointer, and the cast below succeeds only if make_copy
  // built the same derived class with both strings.
  std::unique_ptr<tai> names_copy(static_cast<tai*>(names->make_copy()));
  names.reset();
  auto* copied = dynamic_cast<tai_cfi_op_string_string*>(names_copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->kind, ait_cfi);
  EXPECT_EQ(copied->cfi_kind, cfi_personality);
  EXPECT_EQ(copied->text, "first");
  EXPECT_EQ(copied->text2, "second");
  // A negative value shows that the number keeps its sign through the copy.
  std::unique_ptr<tai> offset(new tai_cfi_op_reg_val(cfi_offset, reg_a, -8));
  std::unique_ptr<tai> offset_copy(static_cast<tai*>(offset->make_copy()));
  auto* reg_val = dynamic_cast<tai_cfi_op_reg_val*>(offset_copy.get());
  ASSERT_NE(reg_val, nullptr);
  EXPECT_EQ(reg_val->register_, reg_a);
  EXPECT_EQ(reg_val->value, -8);
}

}  // namespace
