// The instruction validator: its stacks, the checks of each instruction
// family, and the check of a whole finished routine.

#include "wasm/wasmvalid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "wasm/aasmcpu.h"

namespace {

using tinstructions = std::vector<std::unique_ptr<taicpu>>;
using tmaker = std::function<tinstructions()>;

// A local is addressed by the local stack pointer as base register, with the displacement holding
// the local's index and not a byte offset. Parameters are counted first, so index 2 is the first
// local after the two parameters of the fixture's routine.
treference local_reference(int32_t index) {
  treference reference;
  clear_reference_to_base(reference, NR_LOCAL_STACK_POINTER_REG, index, treftemppos{}, 1,
                          tvolatilityset{});
  return reference;
}

// The symbol may be null and the displacement nonzero: the global.get cases use both to build
// references the validator must refuse.
treference symbol_reference(TAsmSymbol* symbol, int32_t displacement) {
  treference reference;
  clear_reference_to_symbol(reference, symbol, displacement, 1, tvolatilityset{});
  return reference;
}

// Makes an instruction without operands. Constants, loads and arithmetic can be built this way
// too, because their checks here depend on the opcode's types and not on a value or an address.
std::unique_ptr<taicpu> plain(TAsmOp op) { return std::unique_ptr<taicpu>(taicpu::create_plain(op)); }
std::unique_ptr<taicpu> with_constant(TAsmOp op, int64_t value) {
  return std::unique_ptr<taicpu>(taicpu::create_with_constant(op, value));
}
std::unique_ptr<taicpu> local(TAsmOp op, int32_t index) {
  return std::unique_ptr<taicpu>(taicpu::create_with_reference(op, local_reference(index)));
}
// Gives a block, loop, if or call_indirect its signature as operand. The signature is made with
// new and handed over as a raw pointer; this helper keeps no hold on it.
std::unique_ptr<taicpu> with_type(TAsmOp op, TWasmResultType params, TWasmResultType results) {
  return std::unique_ptr<taicpu>(taicpu::create_with_functype(
      op, new TWasmFuncType(std::move(params), std::move(results))));
}

// Takes opcodes and not finished instructions, since the elements of an initializer list are const
// and a unique_ptr could not be moved out of it. Instructions with operands are therefore added
// through one and join.
tinstructions seq(std::initializer_list<TAsmOp> ops) {
  tinstructions list;
  for (const TAsmOp op : ops) list.push_back(plain(op));
  return list;
}

// Both lists are taken by value and emptied into the result, so callers pass temporaries and each
// instruction keeps exactly one owner.
tinstructions join(tinstructions first, tinstructions second) {
  for (auto& item : second) first.push_back(std::move(item));
  return first;
}

tinstructions one(std::unique_ptr<taicpu> item) {
  tinstructions list;
  list.push_back(std::move(item));
  return list;
}

// A row holds a function that makes its instructions and not the instructions themselves: a list
// of unique_ptr cannot be copied, and filling a vector from braces copies its rows. The expected
// stack is written bottom first, so {wbt_i32, wbt_f32} has the f32 on top.
struct tcase {
  const char* name;
  tmaker make;
  int32_t error;                       // 0: the sequence passes
  std::vector<TWasmBasicType> stack;  // the value stack afterwards, when it passes
};

// A routine (i32, i64) -> (f64) with the locals i32, i64, f32, f64 and
// externref after its two parameters, in a module's assembler data with
// the globals "g64" (i64) and "sp" (i32) and a plain data symbol "d".
class WasmValidatorTest : public ::testing::Test {
protected:
  // The initializers run in the order in which the members are declared, not in the order written
  // here; the comment at saved_switches tells what depends on that.
  WasmValidatorTest()
      : saved_switches(active_settings.target_switch_set),
        saved_data(current_asm_data, asm_data.get()),
        global64(ctor_globaltype_create_local{}, "g64", wbt_i64, false, nullptr),
        global32(ctor_globaltype_create_external{}, "sp", wbt_i32, false) {
    // The set is changed only after saved_switches has taken hold of it. The atomic case in
    // StackDiscipline thus expects its refusal with the threads switch on.
    active_settings.target_switch_set.include(ts_wasm_threads);
    // This symbol has no global type behind it. The tables use it as the target of calls, as a
    // label that is still a symbol, and as a symbol global.get must refuse.
    data_symbol = asm_data->reference_symbol("d", AT_DATA);
  }

  // Feeds the instructions to a new validator; the code of the internal
  // error that stopped it, 0 when all passed.  The value stack is kept in
  // final_stack.
  int32_t run(const tinstructions& list) {
    // Each run has its own validator, so no stack or unreachable state carries over from one case
    // to the next. The callback answers a local's type by index, and at() throws for an index
    // outside the list instead of reading past it. The routine's type supplies the results a
    // return must find.
    TWasmValidationStacks validator(
        [this](int32_t index) { return local_types.at(static_cast<size_t>(index)); },
        &function_type);
    // An internal error leaves the loop at once, so the instructions after the failing one are not
    // looked at and the code belongs to the first failure.
    const int32_t code = internal_error_of([&] {
      for (const auto& item : list) validator.validate(*item);
    });
    // Copied here because the validator and its stacks end with this function, while check
    // compares the types afterwards.
    final_stack = validator.value_stack->items;
    return code;
  }

  // The stack is compared only for rows that expect to pass. In a row with an error code the empty
  // list is a filler and says nothing about what the validator left behind.
  void check(const std::vector<tcase>& cases) {
    for (const tcase& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(run(c.make()), c.error);
      if (c.error == 0) {
        EXPECT_EQ(final_stack, c.stack);
      }
    }
  }

  std::unique_ptr<taicpu> global(TAsmOp op, TAsmSymbol* symbol, int32_t displacement = 0) {
    return std::unique_ptr<taicpu>(
        taicpu::create_with_reference(op, symbol_reference(symbol, displacement)));
  }

  // The parameters have the indexes 0 and 1, so local_types must begin with the same i32 and i64.
  // A return needs an f64 on top of the stack.
  TWasmFuncType function_type{{wbt_i32, wbt_i64}, {wbt_f64}};
  // The tables address these by position: 3 is an i64, 4 the f32, 5 the f64 and 6 the externref.
  // Inserting a type in the middle changes what those rows test.
  TWasmLocalsDynArray local_types{wbt_i32, wbt_i64, wbt_i32, wbt_i64, wbt_f32, wbt_f64,
                                  wbt_externref};
  std::vector<TWasmBasicType> final_stack;

  // The order of the members from here on matters. asm_data must exist before saved_data makes it
  // the current one, and it must be current before the two globals are built. Destruction runs the
  // other way round, so the globals go first and asm_data goes after saved_data.
  tsavedglobal<ttargetswitches> saved_switches;
  std::unique_ptr<TAsmData> asm_data{asm_data_class->create(ctor_asmdata_create{}, "test")};
  tsavedglobal<TAsmData*> saved_data;
  tai_globaltype global64;
  tai_globaltype global32;
  TAsmSymbol* data_symbol = nullptr;
};

// Two codes return throughout the tables: 2024013104 when a pop finds nothing left in the current
// frame, and 2024013105 when the popped type is not the wanted one.
TEST_F(WasmValidatorTest, StackDiscipline) {
  // After unreachable a pop on an empty frame succeeds with any type, so i32.add passes and still
  // pushes a real i32. A return has the same effect once it has popped its f64. end_function, in
  // contrast, does not compare the stack with the routine's results: the i32 left in its case is
  // accepted although the routine returns an f64. A new validator already has one frame open,
  // which is why the first end_block closes something and only the second fails.
  const std::vector<tcase> cases = {
      {"i32.add after unreachable pops values of any type",
       [] { return seq({a_unreachable, a_i32_add}); }, 0, {wbt_i32}},
      {"i32.add on an empty frame", [] { return seq({a_i32_add}); }, 2024013104, {}},
      {"i64.add of an i32 and an i64",
       [] { return seq({a_i32_const, a_i64_const, a_i64_add}); }, 2024013105, {}},
      {"i32.add of two i32", [] { return seq({a_i32_const, a_i32_const, a_i32_add}); }, 0,
       {wbt_i32}},
      {"drop on an empty frame", [] { return seq({a_drop}); }, 2024013104, {}},
      {"unreachable cuts the stack to the frame's height",
       [] { return seq({a_i64_const, a_f32_const, a_unreachable}); }, 0, {}},
      {"a return pops the routine's results",
       [] { return seq({a_f64_const, a_return, a_i32_add}); }, 0, {wbt_i32}},
      {"a return with a result of another type", [] { return seq({a_f32_const, a_return}); },
       2024013105, {}},
      {"a return without its result", [] { return seq({a_return}); }, 2024013104, {}},
      {"an instruction after end_function",
       [] { return seq({a_end_function, a_nop}); }, 2024022602, {}},
      {"end_function pops and checks nothing",
       [] { return seq({a_i32_const, a_end_function}); }, 0, {wbt_i32}},
      {"no instruction", [] { return seq({A_None}); }, 2024030502, {}},
      {"select is refused",
       [] { return seq({a_i32_const, a_i32_const, a_i32_const, a_select}); }, 2024030502, {}},
      {"an atomic instruction is refused",
       [] { return one(with_constant(a_i32_atomic_load, 0)); }, 2024030502, {}},
      {"br_table is refused", [] { return seq({a_br_table}); }, 2024030502, {}},
      {"closing the outer frame twice",
       [] { return seq({a_end_block, a_end_block}); }, 2024013106, {}},
  };
  check(cases);
}

TEST_F(WasmValidatorTest, OperationsPopAndPushTheTypesOfTheirNames) {
  // Operands are popped from the top, the last one first. For a store the address lies below the
  // value, so f64.store after f64, i32 meets the i32 where it wants the f64. In "f64.ge of an i32"
  // the upper operand fits and the lower one fails. memory.fill finds two of its three values and
  // fails on the third pop as an empty frame, not as a wrong type. Narrow loads push the full type
  // of their name: i64.load16_s gives an i64.
  const std::vector<tcase> cases = {
      {"i64.rotr", [] { return seq({a_i64_const, a_i64_const, a_i64_rotr}); }, 0, {wbt_i64}},
      {"i64.popcnt", [] { return seq({a_i64_const, a_i64_popcnt}); }, 0, {wbt_i64}},
      {"i64.eqz", [] { return seq({a_i64_const, a_i64_eqz}); }, 0, {wbt_i32}},
      {"f64.copysign", [] { return seq({a_f64_const, a_f64_const, a_f64_copysign}); }, 0,
       {wbt_f64}},
      {"f32.sqrt pops one", [] { return seq({a_i32_const, a_f32_const, a_f32_sqrt}); }, 0,
       {wbt_i32, wbt_f32}},
      {"f64.neg of an f32", [] { return seq({a_f32_const, a_f64_neg}); }, 2024013105, {}},
      {"i64.ge_u", [] { return seq({a_i64_const, a_i64_const, a_i64_ge_u}); }, 0, {wbt_i32}},
      {"f32.lt", [] { return seq({a_f32_const, a_f32_const, a_f32_lt}); }, 0, {wbt_i32}},
      {"f64.ge of an i32", [] { return seq({a_i32_const, a_f64_const, a_f64_ge}); }, 2024013105,
       {}},
      {"i32.wrap_i64", [] { return seq({a_i64_const, a_i32_wrap_i64}); }, 0, {wbt_i32}},
      {"i32.wrap_i64 of an i32", [] { return seq({a_i32_const, a_i32_wrap_i64}); }, 2024013105,
       {}},
      {"i64.extend32_s", [] { return seq({a_i64_const, a_i64_extend32_s}); }, 0, {wbt_i64}},
      {"i64.trunc_f32_u", [] { return seq({a_f32_const, a_i64_trunc_f32_u}); }, 0, {wbt_i64}},
      {"f32.demote_f64", [] { return seq({a_f64_const, a_f32_demote_f64}); }, 0, {wbt_f32}},
      {"f64.convert_i64_u", [] { return seq({a_i64_const, a_f64_convert_i64_u}); }, 0,
       {wbt_f64}},
      {"f32.reinterpret_i32", [] { return seq({a_i32_const, a_f32_reinterpret_i32}); }, 0,
       {wbt_f32}},
      {"i32.trunc_sat_f64_u", [] { return seq({a_f64_const, a_i32_trunc_sat_f64_u}); }, 0,
       {wbt_i32}},
      {"i64.load16_s", [] { return seq({a_i32_const, a_i64_load16_s}); }, 0, {wbt_i64}},
      {"f32.load from an i64 address", [] { return seq({a_i64_const, a_f32_load}); },
       2024013105, {}},
      {"i64.store32", [] { return seq({a_i32_const, a_i64_const, a_i64_store32}); }, 0, {}},
      {"f64.store with the operands swapped",
       [] { return seq({a_f64_const, a_i32_const, a_f64_store}); }, 2024013105, {}},
      {"memory.grow", [] { return seq({a_i32_const, a_memory_grow}); }, 0, {wbt_i32}},
      {"memory.copy pops three i32",
       [] { return seq({a_i32_const, a_i32_const, a_i32_const, a_memory_copy}); }, 0, {}},
      {"memory.fill of two values", [] { return seq({a_i32_const, a_i32_const, a_memory_fill}); },
       2024013104, {}},
      {"ref.is_null of an externref",
       [] { return seq({a_ref_null_externref, a_ref_is_null}); }, 0, {wbt_i32}},
      {"ref.is_null of an i32", [] { return seq({a_i32_const, a_ref_is_null}); }, 2024020501,
       {}},
  };
  check(cases);
}

TEST_F(WasmValidatorTest, Constructs) {
  // A frame hides the values below it, takes its parameters from outside and hands back only its
  // results. A block, loop or if made without an operand counts as () -> (). Each closing
  // instruction accepts only its own kind of opener and has its own code for a mismatch, except
  // that end_if also closes the frame that else opened.
  const std::vector<tcase> cases = {
      {"a block () -> (i32) leaves its result",
       [] {
         // The constant is pushed inside the block's frame; end_block pops it as the result and
         // pushes it again for the code outside.
         return join(one(with_type(a_block, {}, {wbt_i32})), seq({a_i32_const, a_end_block}));
       },
       0, {wbt_i32}},
      {"a block () -> (i32) whose body leaves two values",
       [] {
         // end_block takes the upper i32 as the result and then finds the other one still in the
         // frame, which is an error of its own and not a type mismatch.
         return join(one(with_type(a_block, {}, {wbt_i32})),
                     seq({a_i32_const, a_i32_const, a_end_block}));
       },
       2024013107, {}},
      {"a block (i64) -> (i64) takes its parameter from outside",
       [] {
         // Entering the block pops the outer i64 and pushes it inside, so the empty body already
         // ends with the i64 that the block must leave.
         return join(seq({a_i64_const}),
                     join(one(with_type(a_block, {wbt_i64}, {wbt_i64})), seq({a_end_block})));
       },
       0, {wbt_i64}},
      {"a block body cannot pop what lies below the block",
       [] { return seq({a_i32_const, a_block, a_drop}); }, 2024013104, {}},
      {"a block with two operands",
       [] {
         // The block starts out valid with one signature. The second is put beside it and
         // operand_count set to 2, so that the number of operands is what gets refused.
         auto block = with_type(a_block, {}, {});
         block->set_functype_operand(1, new TWasmFuncType({}, {}));
         block->operand_count = 2;
         return one(std::move(block));
       },
       2024022510, {}},
      {"a block whose operand is no function type", [] { return one(with_constant(a_block, 0)); },
       2024022511, {}},
      {"if pops its condition",
       [] { return seq({a_i32_const, a_if, a_end_if}); }, 0, {}},
      {"if without a condition", [] { return seq({a_if}); }, 2024013104, {}},
      {"end_if closes a frame opened by else",
       [] {
         // The else checks and removes the f32 of the first branch before the second one starts
         // with an empty frame. Each branch supplies its own f32, yet only one is left after
         // end_if, and the i32 condition is gone.
         return join(seq({a_i32_const}),
                     join(one(with_type(a_if, {}, {wbt_f32})),
                          seq({a_f32_const, a_else, a_f32_const, a_end_if})));
       },
       0, {wbt_f32}},
      {"else whose branch lacks the result",
       [] {
         // The first branch is empty, so the error comes at the else itself and the sequence needs
         // no end_if.
         return join(seq({a_i32_const}),
                     join(one(with_type(a_if, {}, {wbt_f32})), seq({a_else})));
       },
       2024013104, {}},
      {"else after block", [] { return seq({a_block, a_else}); }, 2024022512, {}},
      {"else after else",
       [] { return seq({a_i32_const, a_if, a_else, a_else}); }, 2024022512, {}},
      {"end_block after loop", [] { return seq({a_loop, a_end_block}); }, 2024022514, {}},
      {"end_loop after block", [] { return seq({a_block, a_end_loop}); }, 2024022515, {}},
      {"end_if after block", [] { return seq({a_block, a_end_if}); }, 2024022513, {}},
      {"legacy try, catch and end",
       [] { return seq({a_legacy_try, a_legacy_catch, a_legacy_catch, a_end_legacy_try}); }, 0,
       {}},
      {"catch after block", [] { return seq({a_block, a_legacy_catch}); }, 2024022701, {}},
      {"end_try after block", [] { return seq({a_block, a_end_legacy_try}); }, 2024022702, {}},
      {"throw makes the rest unreachable",
       [] { return seq({a_legacy_try, a_legacy_throw, a_i64_add, a_drop, a_end_legacy_try}); },
       0, {}},
  };
  check(cases);
}

TEST_F(WasmValidatorTest, Branches) {
  // Depth 0 is the innermost frame, and the routine's outer frame counts as one. With only that
  // frame open, br 1 passes the branch's own bound check and fails when the frame is fetched,
  // while br 2 is stopped by the bound check; hence the two codes. A branch to the outer frame
  // asks for no values, so it passes even though the routine returns an f64.
  const std::vector<tcase> cases = {
      {"br 0 in a loop carries the loop's start types",
       [] {
         // A branch to a loop goes to its start and therefore needs the parameter type, i64. What
         // follows is unreachable, so end_loop gets its f32 from an empty frame.
         return join(seq({a_i64_const}),
                     join(one(with_type(a_loop, {wbt_i64}, {wbt_f32})),
                          join(one(with_constant(a_br, 0)), seq({a_end_loop}))));
       },
       0, {wbt_f32}},
      {"br 0 in a loop given its end type",
       [] {
         // The body swaps the i64 for the f32 the loop ends with, but the branch still wants the
         // start type.
         return join(seq({a_i64_const}),
                     join(one(with_type(a_loop, {wbt_i64}, {wbt_f32})),
                          join(seq({a_drop, a_f32_const}), one(with_constant(a_br, 0)))));
       },
       2024013105, {}},
      {"br 0 in a block carries the block's end types",
       [] {
         // A branch to a block goes to its end, so here the result type f32 is what has to be on
         // the stack.
         return join(one(with_type(a_block, {}, {wbt_f32})),
                     join(seq({a_f32_const}),
                          join(one(with_constant(a_br, 0)), seq({a_end_block}))));
       },
       0, {wbt_f32}},
      {"br 1 out of a loop to the block around it",
       [] {
         // br 1 passes over the loop and carries the i32 the outer block wants. Only the loop's
         // frame becomes unreachable; after end_loop the block's own code is reachable again and
         // has to push an i32 of its own.
         return join(one(with_type(a_block, {}, {wbt_i32})),
                     join(seq({a_loop, a_i32_const}),
                          join(one(with_constant(a_br, 1)),
                               seq({a_end_loop, a_i32_const, a_end_block}))));
       },
       0, {wbt_i32}},
      {"br_if leaves the label types for the fall-through path",
       [] {
         // br_if pops the i32 condition, checks the i64 for the label and puts it back, so
         // end_block finds it when the branch is not taken.
         return join(one(with_type(a_block, {}, {wbt_i64})),
                     join(seq({a_i64_const, a_i32_const}),
                          join(one(with_constant(a_br_if, 0)), seq({a_end_block}))));
       },
       0, {wbt_i64}},
      {"br_if without its condition",
       [] { return join(seq({a_block}), one(with_constant(a_br_if, 0))); }, 2024013104, {}},
      {"br to the outer frame carries nothing",
       [] { return join(seq({a_i32_const}), one(with_constant(a_br, 0))); }, 0, {}},
      {"br with the depth of the frame count",
       [] { return one(with_constant(a_br, 1)); }, 2024013101, {}},
      {"br beyond the frames", [] { return one(with_constant(a_br, 2)); }, 2024022518, {}},
      {"br_if beyond the frames",
       [] { return join(seq({a_i32_const}), one(with_constant(a_br_if, 2))); }, 2024022521,
       {}},
      {"br without operand", [] { return seq({a_br}); }, 2024022516, {}},
      {"br_if without operand", [] { return seq({a_br_if}); }, 2024022519, {}},
      {"br to a label not yet resolved",
       [this] {
         // The validator wants branch targets as numeric depths. A symbol as operand is refused
         // whatever it names, so the data symbol serves here.
         return one(std::unique_ptr<taicpu>(
             taicpu::create_with_reference(a_br, symbol_reference(data_symbol, 0))));
       },
       2024022517, {}},
      {"br_if with a float depth",
       [] { return one(std::unique_ptr<taicpu>(taicpu::create_with_double(a_br_if, 0.0))); },
       2024022520, {}},
  };
  check(cases);
}

TEST_F(WasmValidatorTest, LocalsGlobalsAndCalls) {
  // A lambda captures variables and not members, so the symbols are copied into locals. Rows that
  // call global also capture this, because that helper belongs to the fixture.
  auto* g64 = global64.symbol;
  auto* sp = global32.symbol;
  auto* d = data_symbol;
  // A constant index is cut to 32 bits: 2^32 + 4 selects local 4, the f32. Each way a local or
  // global operand can be malformed has its own code, so the rows spoil one property at a time.
  // call_indirect pops an i32 slot before its parameters; without the slot it meets the f32
  // parameter in that place and reports a wrong type, not an empty frame.
  const std::vector<tcase> cases = {
      {"local.get of a parameter and of a local by reference",
       [] { return join(one(local(a_local_get, 1)), one(local(a_local_get, 5))); }, 0,
       {wbt_i64, wbt_f64}},
      {"local.get by constant index", [] { return one(with_constant(a_local_get, 6)); }, 0,
       {wbt_externref}},
      {"local.get by constant index uses its low 32 bits",
       [] { return one(with_constant(a_local_get, (int64_t{1} << 32) + 4)); }, 0, {wbt_f32}},
      {"local.tee pops and pushes the local's type",
       [] { return join(seq({a_f32_const}), one(local(a_local_tee, 4))); }, 0, {wbt_f32}},
      {"local.set of another type",
       [] { return join(seq({a_i32_const}), one(local(a_local_set, 3))); }, 2024013105, {}},
      {"local.get without operand", [] { return seq({a_local_get}); }, 2024020801, {}},
      {"local.get of a symbol reference",
       [d] {
         // Base register and index are those of a valid local, so the added symbol is the only
         // thing left to refuse.
         treference ref = local_reference(0);
         ref.target_symbol = d;
         auto item = plain(a_local_get);
         item->ensure_operand_records(1);
         item->set_reference_operand(0, ref);
         item->operand_count = 1;
         return one(std::move(item));
       },
       2024020802, {}},
      {"local.get based on another register",
       [] {
         // An instruction made by plain counts no operands, so operand_count is set to 1 along
         // with the reference. Otherwise the row would end in the error for a missing operand
         // before the base register is looked at.
         auto item = plain(a_local_get);
         treference ref;
         clear_reference_to_base(ref, NR_FRAME_POINTER_REG, 0, treftemppos{}, 1,
                                 tvolatilityset{});
         item->set_reference_operand(0, ref);
         item->operand_count = 1;
         return one(std::move(item));
       },
       2024020803, {}},
      {"local.get with an index register",
       [] {
         auto item = plain(a_local_get);
         // The base register is the right one here, so the check of the base passes and the index
         // register is what stops the instruction.
         treference ref = local_reference(0);
         ref.index_register = NR_FRAME_POINTER_REG;
         item->set_reference_operand(0, ref);
         item->operand_count = 1;
         return one(std::move(item));
       },
       2024020804, {}},
      {"local.get with a float operand",
       [] { return one(std::unique_ptr<taicpu>(taicpu::create_with_double(a_local_get, 1.0))); },
       2024020805, {}},
      {"global.get of an i64 global",
       [this, g64] { return one(global(a_global_get, g64)); }, 0, {wbt_i64}},
      {"global.set of an i32 global with an i32",
       [this, sp] { return join(seq({a_i32_const}), one(global(a_global_set, sp))); }, 0, {}},
      {"global.set of an i64 global with an i32",
       [this, g64] { return join(seq({a_i32_const}), one(global(a_global_set, g64))); },
       2024013105, {}},
      {"global.get without operand", [] { return seq({a_global_get}); }, 2024022504, {}},
      {"global.get of a constant", [] { return one(with_constant(a_global_get, 0)); },
       2024022505, {}},
      {"global.get of a reference without symbol",
       [this] { return one(global(a_global_get, nullptr, 0)); }, 2024022506, {}},
      {"global.get with an offset",
       [this, g64] { return one(global(a_global_get, g64, 4)); }, 2024022507, {}},
      {"global.get of a data symbol",
       [this, d] { return one(global(a_global_get, d)); }, 2024022508, {}},
      {"call pops the parameters and pushes the results",
       [d] {
         // The call takes the f64 and then the upper i32. The lower i32 is not a parameter and
         // stays, with the i64 result pushed above it.
         tinstructions list = seq({a_i32_const, a_i32_const, a_f64_const});
         list.push_back(std::unique_ptr<taicpu>(taicpu::create_with_symbol_and_functype(
             a_call, d, new TWasmFuncType({wbt_i32, wbt_f64}, {wbt_i64}))));
         return list;
       },
       0, {wbt_i32, wbt_i64}},
      {"call with parameters in the wrong order",
       [d] {
         // The last parameter has to be on top. The call looks for its f64 first and finds the
         // i32.
         tinstructions list = seq({a_f64_const, a_i32_const});
         list.push_back(std::unique_ptr<taicpu>(taicpu::create_with_symbol_and_functype(
             a_call, d, new TWasmFuncType({wbt_i32, wbt_f64}, {}))));
         return list;
       },
       2024013105, {}},
      {"call without function type",
       [d] { return one(std::unique_ptr<taicpu>(taicpu::create_with_symbol(a_call, d))); },
       2024022501, {}},
      {"call whose second operand is no function type",
       [d] {
         return one(std::unique_ptr<taicpu>(
             taicpu::create_with_symbol_and_constant(a_call, d, 0)));
       },
       2024022502, {}},
      {"call_indirect pops the table slot above the parameters",
       [] {
         // The i32 on top is the table slot and goes first, then the f32 parameter. Both results
         // are pushed in the order of the signature, so the i32 ends on top.
         return join(seq({a_f32_const, a_i32_const}),
                     one(with_type(a_call_indirect, {wbt_f32}, {wbt_f32, wbt_i32})));
       },
       0, {wbt_f32, wbt_i32}},
      {"call_indirect without its table slot",
       [] { return join(seq({a_f32_const}), one(with_type(a_call_indirect, {wbt_f32}, {}))); },
       2024013105, {}},
      {"call_indirect without operand", [] { return seq({a_call_indirect}); }, 2024022401, {}},
      {"call_indirect of a constant",
       [] { return one(with_constant(a_call_indirect, 0)); }, 2024022402, {}},
  };
  check(cases);
}

// Tests the two stacks directly, without a validator around them. Distances count from the top
// starting at 0, and reading, writing and popping outside a stack each have their own code.
TEST(WasmValidationStackTest, DistancesOutsideTheStacks) {
  TWasmValueStack values;
  expect_internal_error(2024011701, [&] { values.pop(); });
  values.push(wbt_i32);
  values.push(wbt_f64);
  EXPECT_EQ(values.item_from_top(0), wbt_f64);
  // The stack was i32, f64; distance 1 reaches the bottom item, giving i64, f64. Cutting the count
  // to 1 further down drops the f64 and keeps the changed item.
  values.set_item_from_top(1, wbt_i64);
  EXPECT_EQ(values.item_from_top(1), wbt_i64);
  expect_internal_error(2024011702, [&] { values.item_from_top(2); });
  expect_internal_error(2024011703, [&] { values.set_item_from_top(2, wbt_i32); });
  values.set_count(1);
  EXPECT_EQ(values.items, (std::vector<TWasmBasicType>{wbt_i64}));

  TWasmControlStack frames;
  TWasmControlFrame frame;
  expect_internal_error(2024013103, [&] { frames.pop(frame); });
  frame.opcode = a_loop;
  frames.push(frame);
  frame.opcode = a_if;
  frames.push(frame);
  // frame_from_top answers a pointer into the stack, so setting the flag changes the stored loop
  // frame. get_from_top fills a copy instead, and a change to that copy reaches the stack only
  // through set_from_top.
  frames.frame_from_top(1)->unreachable = true;
  frames.get_from_top(1, frame);
  EXPECT_EQ(frame.opcode, a_loop);
  EXPECT_TRUE(frame.unreachable);
  frame.opcode = a_block;
  frames.set_from_top(0, frame);
  EXPECT_EQ(frames.frame_from_top(0)->opcode, a_block);
  // Two frames are stacked, so 2 is the first distance outside. A negative distance is refused
  // with the same code as one too large.
  expect_internal_error(2024013101, [&] { frames.get_from_top(2, frame); });
  expect_internal_error(2024013101, [&] { frames.frame_from_top(-1); });
  expect_internal_error(2024013102, [&] { frames.set_from_top(2, frame); });
}

// A finished routine's list holds other items beside its instructions; the
// check reads the instructions only and learns the locals' types from the
// list it is given.
TEST_F(WasmValidatorTest, AFinishedRoutineIsCheckedInstructionByInstruction) {
  // The list is filled with raw pointers from new and the create functions, and the test releases
  // them itself with free_all_items at the end.
  TAsmList list;
  // This item declares an f64, while the types given to the check say that local 2 is an i32. The
  // conversion from i32 after local.get 2 can pass only if the given list is the one that counts.
  list.append_item(new tai_local({wbt_f64}));
  list.append_item(taicpu::create_with_reference(a_local_get, local_reference(0)));
  list.append_item(taicpu::create_with_reference(a_local_get, local_reference(2)));
  list.append_item(taicpu::create_plain(a_f64_convert_i32_s));
  list.append_item(taicpu::create_plain(a_return));
  // With these types the code pushes two i32, converts the upper one to f64 and returns it. The
  // i32 left below does not disturb the return.
  const TWasmLocalsDynArray types{wbt_i32, wbt_i64, wbt_i32};
  EXPECT_EQ(internal_error_of([&] { validate_wasm_routine(list, function_type, types); }), 0);

  // The types end at index 2, so 3 is the first index without a local. The instruction stands
  // after a return, which shows that the index is checked in unreachable code too.
  list.append_item(taicpu::create_with_reference(a_local_get, local_reference(3)));
  EXPECT_EQ(internal_error_of([&] { validate_wasm_routine(list, function_type, types); }),
            2026348101);
  list.free_all_items();
}

}  // namespace
