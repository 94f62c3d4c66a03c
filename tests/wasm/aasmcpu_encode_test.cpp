// The WebAssembly instruction item: its constructors and operands, and its
// binary encoding into a WebAssembly object data in the size and write
// passes.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "objects/ogwasm.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "wasm/aasmcpu.h"

namespace {

// Joins the chained blocks of a section's store into one flat vector, in list order. Just the
// first `used` bytes of a block are copied, so capacity that has not been filled does not show up
// in the comparisons. An empty chain gives an empty vector.
std::vector<uint8_t> bytes_of(const tdynamicarray& store) {
  std::vector<uint8_t> result;
  for (const tdynamicblock* block = store.first_block(); block != nullptr; block = block->next)
    result.insert(result.end(), block->data(), block->data() + block->used);
  return result;
}

using tmaker = std::function<taicpu*()>;

// Gives each test one assembler data with four symbols of different types and one object data
// whose current section is the place all encoding goes. The section is not emptied between the
// instructions of a test, so offsets inside it keep growing and expected positions have to be
// taken relative to where an instruction began.
class WasmInstructionTest : public ::testing::Test {
protected:
  // The initialiser for saved_data already uses asm_data.get(). That works because members are
  // initialised in the order of their declaration, not in the order written here, and asm_data is
  // declared before saved_data.
  WasmInstructionTest()
      : saved_switches(active_settings.target_switch_set), saved_data(current_asm_data, asm_data.get()) {
    // Without this switch the constructors refuse atomic opcodes with internal error 2024070701,
    // and the atomic cases of the tables below could not even be built. saved_switches is
    // initialised before this line runs, so it sees the set as it was before the change.
    active_settings.target_switch_set.include(ts_wasm_threads);
    section = data->find_or_create_section(".text.n_f", 1, TObjSectionOptions{oso_Data}, false);
    // The passes are handed only the object data, not a section; they work on whatever section is
    // current there. The tests read `section` directly, so the two must be the same.
    data->set_current_section(section);
    // The four symbols differ in type because the opcodes want different things: a call refers to
    // a function, an address constant to data, global.get to a global and throw to an exception
    // tag. The one-letter names are what the relocation checks compare against.
    function = asm_data->reference_symbol("F", AT_FUNCTION);
    memory = asm_data->reference_symbol("M", AT_DATA);
    global = asm_data->reference_symbol("G", AT_WASM_GLOBAL);
    tag = asm_data->reference_symbol("T", AT_WASM_EXCEPTION_TAG);
  }

  // Both passes over one instruction at the end of the section: the bytes
  // written, checked against the size the size pass gave.
  std::vector<uint8_t> encode(taicpu& instruction) {
    // Taken before either pass, since earlier instructions of the same test may already have
    // filled part of the section. It serves as the expected section_offset, as the base for the
    // written length and as the cut for the returned bytes.
    const uint32_t start = section->Size;
    // The size pass must come first: it stores the current end of the section in section_offset,
    // and the write pass raises an internal error when the section has moved since then. It does
    // not grow the section itself, which is why the size can be compared with the growth below.
    const int32_t size = instruction.encoded_size(data.get());
    EXPECT_EQ(instruction.section_offset, static_cast<int32_t>(start));
    instruction.encode(data.get());
    EXPECT_EQ(section->Size - start, static_cast<uint32_t>(size));
    std::vector<uint8_t> all = bytes_of(*section->data);
    // Drops everything written before this instruction, so that a caller can compare with the
    // bytes of the one instruction alone, whatever the section held already.
    return std::vector<uint8_t>(all.begin() + start, all.end());
  }

  // Answers the relocation added most recently, or null when the section has no list yet or an
  // empty one. As relocations are appended, this belongs to the instruction just encoded, provided
  // that instruction made one; otherwise it is still that of an earlier instruction.
  TWasmObjRelocation* last_relocation() {
    if (section->Relocations == nullptr || section->Relocations->count() == 0) return nullptr;
    return static_cast<TWasmObjRelocation*>(
        section->Relocations->item_at(section->Relocations->count() - 1));
  }

  // A local variable is expressed as a reference based on NR_LOCAL_STACK_POINTER_REG, with the
  // local's index in the place of an offset. local_reference(3) given to local.tee therefore
  // encodes as 0x22 0x03.
  static treference local_reference(int32_t index) {
    treference reference;
    clear_reference_to_base(reference, NR_LOCAL_STACK_POINTER_REG, index, treftemppos{}, 1,
                            tvolatilityset{});
    return reference;
  }
  // A reference with neither base register nor symbol, just a number. Constants and memory
  // accesses take it as a plain immediate: -3 in i32.const gives 0x7D, and 16 in i64.store32 gives
  // the offset byte 0x10.
  static treference offset_reference(int32_t displacement) {
    treference reference;
    clear_reference(reference, 1, tvolatilityset{});
    reference.displacement = displacement;
    return reference;
  }
  // The displacement is carried along with the symbol and ends up in the padded field: memory plus
  // 8 in i32.const gives a field that starts with 0x88. Opcodes that name an index, such as
  // global.get or throw, refuse a displacement other than zero.
  treference symbol_reference(TAsmSymbol* symbol, int32_t displacement) {
    treference reference;
    clear_reference_to_symbol(reference, symbol, displacement, 1, tvolatilityset{});
    return reference;
  }

  // The order of these members matters. saved_switches comes first so that it is set up before the
  // constructor body changes the switches, and asm_data stands before saved_data, which is given
  // its pointer. Destruction runs the other way round, so saved_data goes while asm_data still
  // exists.
  tsavedglobal<ttargetswitches> saved_switches;
  std::unique_ptr<TAsmData> asm_data{asm_data_class->create(ctor_asmdata_create{}, "test")};
  tsavedglobal<TAsmData*> saved_data;
  // The class object's create answers a more general type, hence the cast; the tests need the
  // WebAssembly class for members such as FuncTypes.
  std::unique_ptr<TWasmObjData> data{static_cast<TWasmObjData*>(
      wasm_obj_data_class.create(ctor_objdata_create{}, std::string("test.o")))};
  TObjSection* section = nullptr;
  TAsmSymbol* function = nullptr;
  TAsmSymbol* memory = nullptr;
  TAsmSymbol* global = nullptr;
  TAsmSymbol* tag = nullptr;
};

// Covers operands that are written as plain numbers. An integer takes as few LEB128 bytes as its
// value allows, in contrast to the fixed five bytes of a symbol field, and floats are stored as
// their raw little-endian bits.
TEST_F(WasmInstructionTest, ImmediatesAreMinimalLeb128) {
  struct tcase {
    const char* name;
    tmaker make;
    std::vector<uint8_t> bytes;
  };
  const float one_single = 1.0f;
  // Constants are signed LEB128: 64 needs 0xC0 0x00, since a lone 0x40 would read as -64. Indices
  // and offsets are unsigned: 200 is 0x48 plus 128, so 0xC8 0x01. A memory access writes the
  // base-2 logarithm of its alignment before the offset: i32.load 300 gives 0x02 for four bytes,
  // then 0xAC 0x02. Blocks without a result write the empty type 0x40.
  const std::vector<tcase> cases = {
      {"i32.const -1", [] { return taicpu::create_with_constant(a_i32_const, -1); }, {0x41, 0x7F}},
      {"i32.const 64", [] { return taicpu::create_with_constant(a_i32_const, 64); },
       {0x41, 0xC0, 0x00}},
      {"i32.const 2^32+1 keeps the low 32 bits",
       [] { return taicpu::create_with_constant(a_i32_const, 4294967297); }, {0x41, 0x01}},
      {"i64.const 2^32+1", [] { return taicpu::create_with_constant(a_i64_const, 4294967297); },
       {0x42, 0x81, 0x80, 0x80, 0x80, 0x10}},
      {"i64.const min",
       [] { return taicpu::create_with_constant(a_i64_const, INT64_MIN); },
       {0x42, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}},
      {"i32.const of a reference without symbol",
       [] { return taicpu::create_with_reference(a_i32_const, offset_reference(-3)); },
       {0x41, 0x7D}},
      {"f32.const", [=] { return taicpu::create_with_single(a_f32_const, one_single); },
       {0x43, 0x00, 0x00, 0x80, 0x3F}},
      {"f64.const", [] { return taicpu::create_with_double(a_f64_const, 1.0); },
       {0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
      {"local.get 200", [] { return taicpu::create_with_constant(a_local_get, 200); },
       {0x20, 0xC8, 0x01}},
      {"local.tee of a local reference",
       [] { return taicpu::create_with_reference(a_local_tee, local_reference(3)); }, {0x22, 0x03}},
      {"i64.load8_u 0", [] { return taicpu::create_with_constant(a_i64_load8_u, 0); },
       {0x31, 0x00, 0x00}},
      {"i32.load 300", [] { return taicpu::create_with_constant(a_i32_load, 300); },
       {0x28, 0x02, 0xAC, 0x02}},
      {"i64.store32 of an offset reference",
       [] { return taicpu::create_with_reference(a_i64_store32, offset_reference(16)); },
       {0x3E, 0x02, 0x10}},
      {"f64.store", [] { return taicpu::create_with_constant(a_f64_store, 8); },
       {0x39, 0x03, 0x08}},
      {"block", [] { return taicpu::create_plain(a_block); }, {0x02, 0x40}},
      {"loop of the empty type",
       [] { return taicpu::create_with_functype(a_loop, new TWasmFuncType({}, {})); },
       {0x03, 0x40}},
      {"if with an f64 result",
       [] { return taicpu::create_with_functype(a_if, new TWasmFuncType({}, {wbt_f64})); },
       {0x04, 0x7C}},
      {"legacy try", [] { return taicpu::create_plain(a_legacy_try); }, {0x06, 0x40}},
      {"try_table without clauses", [] { return taicpu::create_plain(a_try_table); },
       {0x1F, 0x40, 0x00}},
      {"try_table with catch_all clauses",
       [] {
         // Traced through the expected bytes: 0x1F and the empty block type 0x40, then 0x02 for
         // the number of clauses, then each clause as its kind and its label. catch_all is kind
         // 0x02 with label 1, catch_all_ref is kind 0x03 with label 200 in two bytes.
         return taicpu::create_with_instruction_array(
             a_try_table, {taicpu::create_with_constant(a_catch_all, 1),
                           taicpu::create_with_constant(a_catch_all_ref, 200)});
       },
       {0x1F, 0x40, 0x02, 0x02, 0x01, 0x03, 0xC8, 0x01}},
      {"br 3", [] { return taicpu::create_with_constant(a_br, 3); }, {0x0C, 0x03}},
      {"br_if 0", [] { return taicpu::create_with_constant(a_br_if, 0); }, {0x0D, 0x00}},
      {"delegate 1", [] { return taicpu::create_with_constant(a_legacy_delegate, 1); },
       {0x18, 0x01}},
      {"rethrow 0", [] { return taicpu::create_with_constant(a_legacy_rethrow, 0); },
       {0x09, 0x00}},
      {"memory.size", [] { return taicpu::create_plain(a_memory_size); }, {0x3F, 0x00}},
      {"memory.grow", [] { return taicpu::create_plain(a_memory_grow); }, {0x40, 0x00}},
      {"memory.copy", [] { return taicpu::create_plain(a_memory_copy); },
       {0xFC, 0x0A, 0x00, 0x00}},
      {"memory.fill", [] { return taicpu::create_plain(a_memory_fill); }, {0xFC, 0x0B, 0x00}},
      {"memory.init 5", [] { return taicpu::create_with_constant(a_memory_init, 5); },
       {0xFC, 0x08, 0x05, 0x00}},
      {"data.drop 200", [] { return taicpu::create_with_constant(a_data_drop, 200); },
       {0xFC, 0x09, 0xC8, 0x01}},
      {"ref.null func", [] { return taicpu::create_plain(a_ref_null_funcref); }, {0xD0, 0x70}},
      {"ref.null extern", [] { return taicpu::create_plain(a_ref_null_externref); },
       {0xD0, 0x6F}},
      {"i32.trunc_sat_f32_s", [] { return taicpu::create_plain(a_i32_trunc_sat_f32_s); },
       {0xFC, 0x00}},
      {"i64.trunc_sat_f64_u", [] { return taicpu::create_plain(a_i64_trunc_sat_f64_u); },
       {0xFC, 0x07}},
      {"i32.atomic.load", [] { return taicpu::create_with_constant(a_i32_atomic_load, 0); },
       {0xFE, 0x10, 0x02, 0x00}},
      {"i32.atomic.load8_u", [] { return taicpu::create_with_constant(a_i32_atomic_load8_u, 4); },
       {0xFE, 0x12, 0x00, 0x04}},
      {"i64.atomic.store32", [] { return taicpu::create_with_constant(a_i64_atomic_store32, 0); },
       {0xFE, 0x1D, 0x02, 0x00}},
      {"i32.atomic.rmw.add", [] { return taicpu::create_with_constant(a_i32_atomic_rmw_add, 0); },
       {0xFE, 0x1E, 0x02, 0x00}},
      {"i32.atomic.rmw8.sub_u",
       [] { return taicpu::create_with_constant(a_i32_atomic_rmw8_sub_u, 0); },
       {0xFE, 0x27, 0x00, 0x00}},
      {"i64.atomic.rmw.xchg", [] { return taicpu::create_with_constant(a_i64_atomic_rmw_xchg, 0); },
       {0xFE, 0x42, 0x03, 0x00}},
      {"i64.atomic.rmw32.cmpxchg_u",
       [] { return taicpu::create_with_constant(a_i64_atomic_rmw32_cmpxchg_u, 0); },
       {0xFE, 0x4E, 0x02, 0x00}},
      {"memory.atomic.notify",
       [] { return taicpu::create_with_constant(a_memory_atomic_notify, 0); },
       {0xFE, 0x00, 0x02, 0x00}},
      {"memory.atomic.wait64",
       [] { return taicpu::create_with_constant(a_memory_atomic_wait64, 0); },
       {0xFE, 0x02, 0x03, 0x00}},
      {"atomic.fence", [] { return taicpu::create_plain(a_atomic_fence); }, {0xFE, 0x03, 0x00}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The maker runs here rather than when the table is built, so an instruction lives only for
    // its own round and is freed at the end of it.
    std::unique_ptr<taicpu> instruction(c.make());
    EXPECT_EQ(encode(*instruction), c.bytes);
  }
  // Checked once after all cases: none of these operands names a symbol or a signature index, so
  // the section must still have no relocation at all.
  EXPECT_EQ(last_relocation(), nullptr);
}

// These opcodes have no immediate, so the opcode byte is the whole encoding. A second byte would
// fail both the size comparison in encode and the comparison of the vectors here.
TEST_F(WasmInstructionTest, InstructionsWithoutImmediatesAreOneByte) {
  struct tcase {
    TAsmOp op;
    uint8_t byte;
  };
  // The end opcodes are separate values for the different kinds of block they close, yet all of
  // them write the same byte 0x0B. The distinction exists only in the instruction list and is lost
  // in the object data.
  const tcase cases[] = {
      {a_unreachable, 0x00},       {a_nop, 0x01},           {a_else, 0x05},
      {a_end_block, 0x0B},         {a_end_loop, 0x0B},      {a_end_if, 0x0B},
      {a_end_function, 0x0B},      {a_end_legacy_try, 0x0B}, {a_end_try_table, 0x0B},
      {a_return, 0x0F},            {a_drop, 0x1A},          {a_legacy_catch_all, 0x19},
      {a_throw_ref, 0x0A},         {a_ref_is_null, 0xD1},   {a_i32_add, 0x6A},
      {a_i64_add, 0x7C},           {a_i64_div_u, 0x80},     {a_i64_rotr, 0x8A},
      {a_i32_clz, 0x67},           {a_i64_popcnt, 0x7B},    {a_i32_eqz, 0x45},
      {a_i64_eqz, 0x50},           {a_f32_sqrt, 0x91},      {a_f64_sqrt, 0x9F},
      {a_f32_ceil, 0x8D},          {a_f64_abs, 0x99},       {a_f64_copysign, 0xA6},
      {a_i32_lt_u, 0x49},          {a_i32_le_s, 0x4C},      {a_i64_gt_s, 0x55},
      {a_i64_ge_u, 0x5A},          {a_f32_le, 0x5F},        {a_f32_gt, 0x5E},
      {a_f64_ge, 0x66},            {a_i32_wrap_i64, 0xA7},  {a_i64_extend_i32_u, 0xAD},
      {a_i64_extend32_s, 0xC4},    {a_i32_trunc_f64_s, 0xAA}, {a_i64_trunc_f32_u, 0xAF},
      {a_f32_demote_f64, 0xB6},    {a_f64_promote_f32, 0xBB}, {a_f32_convert_i64_s, 0xB4},
      {a_f64_convert_i64_u, 0xBA}, {a_i32_reinterpret_f32, 0xBC},
      {a_f64_reinterpret_i64, 0xBF},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(opcode_text_names[c.op]);
    std::unique_ptr<taicpu> instruction(taicpu::create_plain(c.op));
    EXPECT_EQ(encode(*instruction), std::vector<uint8_t>{c.byte});
  }
}

// The final index or address is not known while the object is written, so the field is padded to
// the full five LEB128 bytes. Whoever resolves the relocation can then put in any 32-bit value
// without moving the bytes that follow.
TEST_F(WasmInstructionTest, SymbolOperandsBecomeFiveByteFieldsWithARelocation) {
  struct tcase {
    const char* name;
    tmaker make;
    std::vector<uint8_t> bytes;
    TObjRelocationType relocation;
    // Counted from the first byte of the instruction to the first byte of the padded field, so it
    // equals the number of bytes before the field. A plain opcode gives 1, an opcode with an
    // alignment byte 2, and i32.atomic.store gives 3 for its prefix, its opcode and its alignment.
    uint32_t field_offset;
    const char* symbol;
  };
  // Index fields are written as zero, 0x80 0x80 0x80 0x80 0x00. Address fields hold the
  // displacement instead: 8 turns the first byte into 0x88, and 4 turns it into 0x84. Signed and
  // unsigned address fields get different relocation types, so i32.const and i64.load differ
  // although both name the same symbol.
  const std::vector<tcase> cases = {
      {"call",
       [&] {
         // The signature is the second operand that a call must have; a call with the symbol alone
         // is refused in both passes. It does not appear in the bytes, which hold just the opcode
         // and the function index.
         return taicpu::create_with_symbol_and_functype(a_call, function,
                                                        new TWasmFuncType({wbt_i32}, {}));
       },
       {0x10, 0x80, 0x80, 0x80, 0x80, 0x00}, RELOC_FUNCTION_INDEX_LEB, 1, "F"},
      {"i32.const of an address",
       [&] { return taicpu::create_with_reference(a_i32_const, symbol_reference(memory, 8)); },
       {0x41, 0x88, 0x80, 0x80, 0x80, 0x00}, RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB, 1, "M"},
      {"i64.load of an address",
       [&] { return taicpu::create_with_reference(a_i64_load, symbol_reference(memory, 0)); },
       {0x29, 0x03, 0x80, 0x80, 0x80, 0x80, 0x00}, RELOC_MEMORY_ADDR_LEB, 2, "M"},
      {"i32.atomic.store of an address",
       [&] {
         return taicpu::create_with_reference(a_i32_atomic_store, symbol_reference(memory, 4));
       },
       {0xFE, 0x17, 0x02, 0x84, 0x80, 0x80, 0x80, 0x00}, RELOC_MEMORY_ADDR_LEB, 3, "M"},
      {"global.get", [&] { return taicpu::create_with_symbol(a_global_get, global); },
       {0x23, 0x80, 0x80, 0x80, 0x80, 0x00}, RELOC_GLOBAL_INDEX_LEB, 1, "G"},
      {"global.set", [&] { return taicpu::create_with_symbol(a_global_set, global); },
       {0x24, 0x80, 0x80, 0x80, 0x80, 0x00}, RELOC_GLOBAL_INDEX_LEB, 1, "G"},
      {"throw", [&] { return taicpu::create_with_symbol(a_throw, tag); },
       {0x08, 0x80, 0x80, 0x80, 0x80, 0x00}, RELOC_TAG_INDEX_LEB, 1, "T"},
      {"legacy catch", [&] { return taicpu::create_with_symbol(a_legacy_catch, tag); },
       {0x07, 0x80, 0x80, 0x80, 0x80, 0x00}, RELOC_TAG_INDEX_LEB, 1, "T"},
      {"try_table with a catch_ref clause",
       [&] {
         // The tag field sits inside the clause. Before it come 0x1F, the block type 0x40, the
         // clause count 1 and the kind 0x01 of catch_ref, which makes the field offset 4. The
         // label 2 follows after the five padded bytes.
         return taicpu::create_with_instruction_array(
             a_try_table, {taicpu::create_with_symbol_and_constant(a_catch_ref, tag, 2)});
       },
       {0x1F, 0x40, 0x01, 0x01, 0x80, 0x80, 0x80, 0x80, 0x00, 0x02}, RELOC_TAG_INDEX_LEB, 4,
       "T"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<taicpu> instruction(c.make());
    // DataOffset counts from the start of the section, not of the instruction. The call fills
    // bytes 0 to 5, so the second case starts at 6 and its field is expected at 6 + 1 = 7.
    const uint32_t start = section->Size;
    EXPECT_EQ(encode(*instruction), c.bytes);
    TWasmObjRelocation* relocation = last_relocation();
    // Has to be an ASSERT, since the lines below dereference the pointer. The same holds for the
    // symbol, which is null in relocations that carry a type index.
    ASSERT_NE(relocation, nullptr);
    EXPECT_EQ(relocation->effective_type(), c.relocation);
    EXPECT_EQ(relocation->DataOffset, start + c.field_offset);
    ASSERT_NE(relocation->symbol, nullptr);
    EXPECT_EQ(relocation->symbol->name(), c.symbol);
  }
}

// An indirect call writes the index of its signature, and equal signatures must get the same index
// even when they come from separate TWasmFuncType objects. The three instructions therefore each
// own a new object, two of them with the same parameters and results.
TEST_F(WasmInstructionTest, IndirectCallsOfOneSignatureShareATypeIndex) {
  std::unique_ptr<taicpu> first(
      taicpu::create_with_functype(a_call_indirect, new TWasmFuncType({wbt_i32}, {wbt_f64})));
  std::unique_ptr<taicpu> other(
      taicpu::create_with_functype(a_call_indirect, new TWasmFuncType({}, {})));
  std::unique_ptr<taicpu> same(
      taicpu::create_with_functype(a_call_indirect, new TWasmFuncType({wbt_i32}, {wbt_f64})));
  // The size pass registers the signatures.
  EXPECT_EQ(first->encoded_size(data.get()), 7);
  // Sizing `first` alone has already entered its signature, as index 0, although nothing was
  // written. The 7 bytes it reports are the opcode, the five-byte type index and the table byte.
  EXPECT_EQ(data->FuncTypes->count(), 1);
  // This signature is new and becomes index 1, so its field starts with 0x81. The one after it
  // matches the signature of `first` and gets index 0 back.
  EXPECT_EQ(encode(*other), (std::vector<uint8_t>{0x11, 0x81, 0x80, 0x80, 0x80, 0x00, 0x00}));
  EXPECT_EQ(encode(*same), (std::vector<uint8_t>{0x11, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}));
  // Still two after three instructions and several passes, so neither a repeated signature nor the
  // write pass following the size pass adds an entry.
  EXPECT_EQ(data->FuncTypes->count(), 2);
  TWasmObjRelocation* relocation = last_relocation();
  ASSERT_NE(relocation, nullptr);
  EXPECT_EQ(relocation->effective_type(), RELOC_TYPE_INDEX_LEB);
  // The relocation for a signature carries the index itself and not a symbol.
  EXPECT_EQ(relocation->TypeIndex, 0);
  // `first` was only sized and takes no room. `other` fills bytes 0 to 6, `same` has its opcode at
  // 7, and its index field begins at 8.
  EXPECT_EQ(relocation->DataOffset, 8u);
}

// The write pass compares the section's end with the offset kept by the size pass. Here the nop is
// sized at 0 and one foreign byte then moves the end to 1, so encode must raise the error.
TEST_F(WasmInstructionTest, AChangedSectionOffsetStopsTheWritePass) {
  std::unique_ptr<taicpu> instruction(taicpu::create_plain(a_nop));
  EXPECT_EQ(instruction->encoded_size(data.get()), 1);
  data->write_uint8(0);
  expect_internal_error(200130121, [&] { instruction->encode(data.get()); });
  // The one byte is the foreign one: the check comes before anything is written, so a refused nop
  // leaves no trace in the section.
  EXPECT_EQ(section->Size, 1u);
}

TEST_F(WasmInstructionTest, OpcodesWithoutEncodingAreRefusedInBothPasses) {
  // The catch opcodes are in this list because they have an encoding only as clauses of a
  // try_table. As instructions of their own they are refused like the opcodes that are not
  // supported at all.
  for (TAsmOp op : {A_None, a_br_table, a_select, a_ref_func, a_table_get, a_table_init,
                    a_elem_drop, a_catch, a_catch_ref, a_catch_all, a_catch_all_ref}) {
    SCOPED_TRACE(opcode_text_names[op]);
    std::unique_ptr<taicpu> instruction(taicpu::create_plain(op));
    expect_internal_error(2021092623, [&] { instruction->encoded_size(data.get()); });
    // Set by hand to the current end of the section, so that the write pass gets past its offset
    // check and reports the missing encoding, not a moved section.
    instruction->section_offset = static_cast<int32_t>(section->Size);
    expect_internal_error(2021092624, [&] { instruction->encode(data.get()); });
  }
  EXPECT_EQ(section->Size, 0u);
}

// Pins down which internal error each pass raises for each kind of wrong operand. The two passes
// check operands independently, so a change in one of them does not carry over to the other, and
// the numbers may differ for the same mistake.
TEST_F(WasmInstructionTest, OperandsThatDoNotFitTheOpcodeAreInternalErrors) {
  // The instruction is made by its constructors, then its operands are set
  // past their checks.
  auto with_reference = [](TAsmOp op, const treference& reference) {
    // Starting from a plain instruction and setting the count by hand avoids
    // create_with_reference, which already refuses some of these references, for instance a based
    // one in i32.load, and would keep the passes from ever seeing them.
    taicpu* instruction = taicpu::create_plain(op);
    instruction->operand_count = 1;
    instruction->set_reference_operand(0, reference);
    return instruction;
  };
  // With a count of 0 the instruction simply has no operand. With a count above 0, as for the
  // block with two, the operand records must exist too, since a pass may look at them once the
  // count says they are there.
  auto without_operand = [](TAsmOp op, uint8_t count) {
    taicpu* instruction = taicpu::create_plain(op);
    instruction->operand_count = count;
    instruction->ensure_operand_records(count);
    return instruction;
  };
  treference based = offset_reference(0);
  // A base register is wrong for both groups of opcodes: constants and loads accept none, and
  // locals accept NR_LOCAL_STACK_POINTER_REG alone.
  based.base_register = NR_FRAME_POINTER_REG;
  treference local_with_index = local_reference(1);
  // The base is the right one here, so the check for the base passes and it is the index register
  // that gets refused.
  local_with_index.index_register = NR_FRAME_POINTER_REG;

  struct tcase {
    const char* name;
    tmaker make;
    // The f32.const and f64.const cases are the ones with 0. Their size is fixed by the opcode, so
    // the size pass does not look at the operand, and a missing or wrong one comes to light in the
    // write pass.
    int32_t size_pass;  // 0: the size pass passes
    int32_t write_pass;
  };
  // Each case breaks one thing and leaves the rest in order, because a pass stops at its first
  // failed check. Something wrong in an earlier operand or in the operand count would hide the
  // error that the case is about.
  const std::vector<tcase> cases = {
      {"i32.const without operand", [&] { return without_operand(a_i32_const, 0); }, 2021092001,
       2021092001},
      {"i64.const of a register",
       [] { return taicpu::create_with_register(a_i64_const, NR_FRAME_POINTER_REG); }, 2021092615,
       2021092615},
      {"i32.const of a based reference", [&] { return with_reference(a_i32_const, based); },
       2021092018, 2021092018},
      {"i32.load of a based reference", [&] { return with_reference(a_i32_load, based); },
       2021092018, 2021092018},
      {"local.get without operand", [&] { return without_operand(a_local_get, 0); }, 2021092001,
       2021092004},
      {"local.set of a symbol",
       [&] { return with_reference(a_local_set, symbol_reference(memory, 0)); }, 2021092005,
       2021092005},
      {"local.get of another base", [&] { return with_reference(a_local_get, based); },
       2021092006, 2021092006},
      {"local.get with an index register",
       [&] { return with_reference(a_local_get, local_with_index); }, 2021092007, 2021092007},
      {"local.get of a float", [] { return taicpu::create_with_single(a_local_get, 1.0f); },
       2021092008, 2021092008},
      {"global.get without operand", [&] { return without_operand(a_global_get, 0); },
       2021092010, 2021092010},
      {"global.get of a constant", [] { return taicpu::create_with_constant(a_global_get, 0); },
       2021092011, 2021092011},
      {"global.get without symbol", [&] { return with_reference(a_global_get, offset_reference(0)); },
       2021092012, 2021092012},
      {"global.get with a displacement",
       [&] { return with_reference(a_global_get, symbol_reference(global, 4)); }, 2021092013,
       2021092013},
      {"block with two operands", [&] { return without_operand(a_block, 2); }, 2021092015,
       2021092015},
      {"block of a constant", [] { return taicpu::create_with_constant(a_block, 0); }, 2021092620,
       2021092620},
      {"if with a parameter",
       [] { return taicpu::create_with_functype(a_if, new TWasmFuncType({wbt_i32}, {})); },
       2021092621, 2021092621},
      {"loop with two results",
       [] { return taicpu::create_with_functype(a_loop, new TWasmFuncType({}, {wbt_i32, wbt_i32})); },
       2021092621, 2021092621},
      {"i32.store without operand", [&] { return without_operand(a_i32_store, 0); }, 2021092016,
       2021092016},
      {"i32.store of a float", [] { return taicpu::create_with_double(a_i32_store, 0.0); },
       2021092017, 2021092017},
      {"call with one operand", [&] { return taicpu::create_with_symbol(a_call, function); },
       2021092021, 2021092021},
      {"call of a constant",
       [] {
         // Made with two operands so that the operand count is accepted. The null symbol does not
         // matter, as the next line replaces that operand with a constant, which is what the
         // passes then refuse.
         taicpu* instruction = taicpu::create_with_symbol_and_constant(a_call, nullptr, 0);
         instruction->set_const_operand(0, 1);
         return instruction;
       },
       2021092022, 2021092022},
      {"call with a displacement",
       [&] {
         taicpu* instruction = taicpu::create_with_symbol_and_constant(a_call, function, 0);
         // Reaches into the reference directly, since the constructor used here takes a symbol but
         // no displacement. Symbol and count stay correct, so the displacement is the only thing
         // left to object to.
         instruction->operands[0]->op_ref->displacement = 4;
         return instruction;
       },
       2021092023, 2021092023},
      {"call_indirect without operand", [&] { return without_operand(a_call_indirect, 0); },
       2021092610, 2021092610},
      {"call_indirect of a constant",
       [] { return taicpu::create_with_constant(a_call_indirect, 0); }, 2021092611, 2021092611},
      {"br without operand", [&] { return without_operand(a_br, 0); }, 2021092610, 2021092610},
      {"br_if of a label", [&] { return taicpu::create_with_symbol(a_br_if, function); },
       2021092625, 2021092625},
      {"throw without operand", [&] { return without_operand(a_throw, 0); }, 2021092709,
       2021092709},
      {"throw of a constant", [] { return taicpu::create_with_constant(a_throw, 0); }, 2021092710,
       2021092710},
      {"throw with a displacement",
       [&] { return with_reference(a_legacy_throw, symbol_reference(tag, 1)); }, 2021092711,
       2021092711},
      {"memory.init without operand", [&] { return without_operand(a_memory_init, 0); },
       2022052802, 2022052806},
      {"memory.init of a float", [] { return taicpu::create_with_single(a_memory_init, 0.0f); },
       2022052803, 2022052807},
      {"data.drop without operand", [&] { return without_operand(a_data_drop, 0); }, 2022052804,
       2022052808},
      {"data.drop of a float", [] { return taicpu::create_with_single(a_data_drop, 0.0f); },
       2022052805, 2022052809},
      {"f32.const without operand", [&] { return without_operand(a_f32_const, 0); }, 0,
       2021092619},
      {"f32.const of a constant", [] { return taicpu::create_with_constant(a_f32_const, 1); }, 0,
       2021092618},
      {"f64.const without operand", [&] { return without_operand(a_f64_const, 0); }, 0,
       2021092616},
      {"f64.const of a single", [] { return taicpu::create_with_single(a_f64_const, 1.0f); }, 0,
       2021092617},
      {"try_table with a nop clause",
       [] { return taicpu::create_with_instruction_array(a_try_table, {taicpu::create_plain(a_nop)}); },
       2025100514, 2025100501},
      {"catch with one operand",
       [&] {
         // Has the tag but not the label. A catch clause needs both operands, while catch_all
         // needs the label only.
         return taicpu::create_with_instruction_array(a_try_table,
                                                      {taicpu::create_with_symbol(a_catch, tag)});
       },
       2025100508, 2025100502},
      {"catch with a displacement",
       [&] {
         taicpu* clause = taicpu::create_with_symbol_and_constant(a_catch, tag, 0);
         // The tag is written as an index, for which an offset has no meaning, so the clause is
         // refused just like a throw with a displacement.
         clause->operands[0]->op_ref->displacement = 2;
         return taicpu::create_with_instruction_array(a_try_table, {clause});
       },
       2025100509, 2025100503},
      {"catch of a constant",
       [&] {
         taicpu* clause = taicpu::create_with_symbol_and_constant(a_catch, tag, 0);
         // Overwrites the tag with a constant and keeps two operands, so the count check passes
         // and the kind of the first operand is what fails.
         clause->set_const_operand(0, 0);
         return taicpu::create_with_instruction_array(a_try_table, {clause});
       },
       2025100510, 2025100504},
      {"catch_ref with a label",
       [&] {
         taicpu* clause = taicpu::create_with_symbol_and_constant(a_catch_ref, tag, 0);
         // The label of a clause must be a constant nesting depth. A symbol in its place is
         // refused even though the tag before it is correct.
         clause->set_symbol_operand(1, tag, 0);
         return taicpu::create_with_instruction_array(a_try_table, {clause});
       },
       2025100511, 2025100505},
      {"catch_all without operand",
       [&] {
         return taicpu::create_with_instruction_array(a_try_table,
                                                      {taicpu::create_plain(a_catch_all_ref)});
       },
       2025100512, 2025100506},
      {"catch_all of a label",
       [&] {
         return taicpu::create_with_instruction_array(a_try_table,
                                                      {taicpu::create_with_symbol(a_catch_all, tag)});
       },
       2025100513, 2025100507},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<taicpu> instruction(c.make());
    // internal_error_of answers 0 when nothing was raised, which is how a case with size_pass 0
    // states that the size pass succeeds.
    EXPECT_EQ(internal_error_of([&] { instruction->encoded_size(data.get()); }), c.size_pass);
    // Needed because the size pass may have raised an error and cannot be relied on for the
    // offset. The section's size is read anew for each case, so the offset fits whether or not an
    // earlier refused instruction has left bytes behind.
    instruction->section_offset = static_cast<int32_t>(section->Size);
    EXPECT_EQ(internal_error_of([&] { instruction->encode(data.get()); }), c.write_pass);
  }
}

// ---------------------------------------------------------------------------
// Construction

TEST_F(WasmInstructionTest, ReferenceOperandsAreCheckedWhenMade) {
  // The same two malformed references as in the test before, but given to the public constructor
  // this time, which must refuse them before an instruction exists.
  treference based = offset_reference(0);
  based.base_register = NR_FRAME_POINTER_REG;
  treference local_with_index = local_reference(1);
  local_with_index.index_register = NR_FRAME_POINTER_REG;
  struct tcase {
    const char* name;
    TAsmOp op;
    treference reference;
    int32_t error;
  };
  // The opcode decides what a valid reference is. Local opcodes want the local base and no index
  // register, else 2021010201; the others want no base at all, else 2021010202. So
  // local_reference(2) is right for local.get and wrong for i32.const, and offset_reference(2) the
  // other way round.
  const tcase cases[] = {
      {"local of a local", a_local_get, local_reference(2), 0},
      {"local with an index register", a_local_set, local_with_index, 2021010201},
      {"local without base", a_local_tee, offset_reference(2), 2021010201},
      {"load of an offset", a_i32_load, offset_reference(2), 0},
      {"load of a based reference", a_i32_load, based, 2021010202},
      {"constant of a local", a_i32_const, local_reference(2), 2021010202},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The delete matters only when the constructor succeeds: the error 0 cases would otherwise
    // leak their instruction.
    EXPECT_EQ(internal_error_of([&] { delete taicpu::create_with_reference(c.op, c.reference); }),
              c.error);
  }
}

TEST_F(WasmInstructionTest, AtomicOpcodesNeedThreads) {
  // Takes back what the fixture's constructor switched on, so that this test alone runs without
  // threads.
  active_settings.target_switch_set.exclude(ts_wasm_threads);
  expect_internal_error(2024070701, [] { delete taicpu::create_plain(a_i32_atomic_rmw_add); });
  expect_internal_error(2024070701, [] { delete taicpu::create_plain(a_atomic_fence); });
  // The counterpart: an ordinary store is still accepted, so the refusal depends on the opcode and
  // is not a general one.
  EXPECT_EQ(internal_error_of([] { delete taicpu::create_with_constant(a_i64_store32, 0); }), 0);
}

// The access kind describes the memory operand, not the value on the stack. A plain store answers
// operand_write for it, the other opcodes tried here answer operand_read.
TEST_F(WasmInstructionTest, OnlyStoresWriteTheirOperand) {
  for (TAsmOp op : {a_i32_store, a_f64_store, a_i32_store8, a_i64_store32}) {
    std::unique_ptr<taicpu> instruction(taicpu::create_with_constant(op, 0));
    EXPECT_EQ(instruction->operand_access(0), operand_write) << opcode_text_names[op];
    // A store has one operand and takes its value from the stack, so it must not be reported as a
    // move between registers.
    EXPECT_FALSE(instruction->is_move_within_register_type(R_INTREGISTER));
  }
  // Two entries are easy to get wrong: local.set and the atomic store both answer operand_read
  // here, although they change a local or memory. Code that relies on the answer must not take it
  // as the full list of writes.
  for (TAsmOp op : {a_i32_load, a_i64_load32_u, a_memory_grow, a_local_set, a_i32_atomic_store}) {
    std::unique_ptr<taicpu> instruction(taicpu::create_with_constant(op, 0));
    EXPECT_EQ(instruction->operand_access(0), operand_read) << opcode_text_names[op];
  }
}

// Copies have to be deep. The test compares pointers, then frees the original and goes on using
// the copy, which would fail if the two shared a signature, a reference or a clause list.
TEST_F(WasmInstructionTest, ACopyOwnsItsFunctionTypeAndCatchClauses) {
  std::unique_ptr<taicpu> call(taicpu::create_with_symbol_and_functype(
      a_call, function, new TWasmFuncType({wbt_i64}, {wbt_i32})));
  // Set to a value other than the one a new instruction is expected to have, so that the check on
  // the copy shows that make_copy takes the flag along.
  call->is_goto_branch = true;
  std::unique_ptr<taicpu> call_copy(static_cast<taicpu*>(call->make_copy()));
  EXPECT_TRUE(call_copy->is_goto_branch);
  EXPECT_NE(call_copy->operands[1]->op_functype, call->operands[1]->op_functype);
  EXPECT_NE(call_copy->operands[0]->op_ref, call->operands[0]->op_ref);
  // Freed before the copy's signature is read, so the text below can come only from an object that
  // the copy owns.
  call.reset();
  EXPECT_EQ(call_copy->operands[1]->op_functype->to_text(), "(i64) -> (i32)");

  std::unique_ptr<taicpu> try_table(taicpu::create_with_instruction_array(
      a_try_table, {taicpu::create_with_symbol_and_constant(a_catch, tag, 1),
                    taicpu::create_with_constant(a_catch_all, 0)}));
  std::unique_ptr<taicpu> try_copy(static_cast<taicpu*>(try_table->make_copy()));
  ASSERT_NE(try_copy->catch_clauses, nullptr);
  EXPECT_EQ(try_copy->catch_clauses->count, 2);
  // The clauses are items in a list, and an item can be linked into one list at a time. The copy
  // therefore needs new clause items and not just a list of its own.
  EXPECT_NE(try_copy->catch_clauses->first, try_table->catch_clauses->first);
  try_table.reset();
  // Read clause by clause: two clauses, first kind 0x00 with the padded tag field and label 1,
  // then kind 0x02 with label 0. Order and operands of both survive the death of the original.
  EXPECT_EQ(encode(*try_copy),
            (std::vector<uint8_t>{0x1F, 0x40, 0x02, 0x00, 0x80, 0x80, 0x80, 0x80, 0x00, 0x01,
                                  0x02, 0x00}));

  // Setting a function type again frees the one held before.
  std::unique_ptr<taicpu> block(taicpu::create_with_functype(a_block, new TWasmFuncType({}, {})));
  // Replaces a signature with another one, then with a number, then sets a signature again. Each
  // step must release what the operand held and must not take the bits of a float for a pointer.
  block->set_functype_operand(0, new TWasmFuncType({}, {wbt_f32}));
  block->set_single_operand(0, 2.0f);
  block->set_functype_operand(0, new TWasmFuncType({}, {wbt_i64}));
  // Only the last signature counts: a block with one i64 result writes 0x7E as its type, with no
  // trace of the earlier f32 result.
  EXPECT_EQ(encode(*block), (std::vector<uint8_t>{0x02, 0x7E}));
  // An instruction other than try_table has no clause list at all, while a try_table has one even
  // when it is empty.
  EXPECT_EQ(std::unique_ptr<taicpu>(taicpu::create_plain(a_block))->catch_clauses, nullptr);
}

TEST_F(WasmInstructionTest, TheTargetsItemsAreInstalledInTheItemClasses) {
  // Both class variables are global and init_aasmcpu assigns them, so they are saved first;
  // otherwise the change would reach the tests that run later.
  tsavedglobal<const tai_cpu_class*> saved_instruction_class(instruction_item_class);
  tsavedglobal<const tai_align_class*> saved_align_class(alignment_item_class);
  init_aasmcpu();
  // Goes through the class variable, the way code without knowledge of the target makes an
  // instruction. The casts below then show that the item is the WebAssembly one.
  std::unique_ptr<tai_cpu_abstract> instruction(
      instruction_item_class->create(ctor_cpu_create{}, a_try_table));
  auto* made = dynamic_cast<taicpu*>(instruction.get());
  ASSERT_NE(made, nullptr);
  // try_table is chosen because its constructor has extra work to do. A list that is present shows
  // that creation through the class variable sets it up as well.
  EXPECT_NE(made->catch_clauses, nullptr);
  std::unique_ptr<tai_align_abstract> align(alignment_item_class->create(ctor_align_create{}, 4));
  EXPECT_NE(dynamic_cast<tai_align*>(align.get()), nullptr);
  EXPECT_EQ(align->alignment, 4);
}

// Every instruction item of the list through both passes, one after the
// other, into the data's current section; answers the section's bytes
// and its relocations as text (offset, type, symbol or type index, addend).
struct tencodedlist {
  std::vector<uint8_t> bytes;
  std::vector<std::string> relocations;
};

// Sizing and writing one item before the next keeps section_offset correct, as the section grows
// with every write. Sizing the whole list first would give each item the same offset, and the
// second write would be refused.
tencodedlist encode_list(TAsmList& list, TWasmObjData& object, TObjSection& into) {
  object.set_current_section(&into);
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
    // Labels, comments and notes produce no bytes. A finished run has the kind ait_instruction
    // too, so it is not skipped.
    if (static_cast<tai*>(item)->kind != ait_instruction) continue;
    // The common base class lets the same loop take single instructions and finished runs, so both
    // lists of a comparison go through exactly the same calls.
    auto* instruction = static_cast<tai_cpu_abstract*>(item);
    instruction->encoded_size(&object);
    instruction->encode(&object);
  }
  tencodedlist result{bytes_of(*into.data), {}};
  // The list of relocations may be null when nothing has asked for one, and the result then has no
  // entries.
  for (int32_t i = 0; into.Relocations != nullptr && i < into.Relocations->count(); ++i) {
    auto* relocation = static_cast<TWasmObjRelocation*>(into.Relocations->item_at(i));
    // Symbols are written by name and not by address, which lets results from two different object
    // datas be compared as text. A relocation without symbol shows its signature index instead.
    result.relocations.push_back(
        std::to_string(relocation->DataOffset) + " " +
        std::to_string(static_cast<int32_t>(relocation->effective_type())) + " " +
        (relocation->symbol != nullptr ? relocation->symbol->name()
                                       : std::to_string(relocation->TypeIndex)) +
        " " + std::to_string(relocation->Addend));
  }
  return result;
}

// Builds a list with most kinds of operand, turns its instructions into runs, and compares bytes
// and relocations with those of an untouched copy that is encoded one instruction at a time.
TEST_F(WasmInstructionTest, RunsOfFinishedInstructionsEncodeAsTheInstructionsWould) {
  TAsmLabel* label = nullptr;
  asm_data->new_jump_label(label);
  TAsmList list;
  list.append_item(new tai_comment("start"));
  list.append_item(taicpu::create_with_constant(a_i32_const, -200));
  list.append_item(taicpu::create_with_symbol_and_functype(a_call, function,
                                                           new TWasmFuncType({wbt_i32}, {})));
  list.append_item(tai_tempalloc::create_allocation_note(0, 4));
  list.append_item(taicpu::create_with_symbol(a_global_get, global));
  list.append_item(taicpu::create_with_reference(a_i64_load, symbol_reference(memory, 8)));
  list.append_item(taicpu::create_with_double(a_f64_const, 2.5));
  list.append_item(new tai_label(label));
  list.append_item(taicpu::create_with_symbol(a_throw, tag));
  list.append_item(taicpu::create_with_reference(a_i32_const, symbol_reference(memory, -4)));
  list.append_item(taicpu::create_with_instruction_array(
      a_try_table, {taicpu::create_with_symbol_and_constant(a_catch_ref, tag, 2)}));
  // An indirect call's signature index belongs to the object: it splits
  // the runs and stays an instruction.
  list.append_item(
      taicpu::create_with_functype(a_call_indirect, new TWasmFuncType({wbt_i32}, {wbt_f64})));
  list.append_item(taicpu::create_with_constant(a_local_get, 300));
  list.append_item(taicpu::create_plain(a_end_function));
  TAsmList original;
  // Copied before the conversion, because encode_instruction_runs changes the list in place and
  // its instructions are gone afterwards.
  original.append_list_copy(list);

  encode_instruction_runs(list);

  // The comment before the first run stays; the note inside it goes; the
  // label splits the runs; a lone throw is left as it is.
  std::vector<std::string> shape;
  // Describes the new list as text: a run with its length, a remaining instruction with its name
  // and anything else with its kind. A failure then shows the whole layout at once.
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
    const auto* listed = static_cast<tai*>(item);
    if (dynamic_cast<taicpu_encoded*>(item) != nullptr)
      shape.push_back("run " + std::to_string(static_cast<taicpu_encoded*>(item)->size()));
    else if (as_wasm_instruction(item) != nullptr)
      shape.push_back(std::string(opcode_text_names[as_wasm_instruction(item)->opcode]));
    else
      shape.push_back("kind " + std::to_string(listed->kind));
  }
  // The first run has 3 bytes for i32.const -200, 6 for the call, 6 for global.get, 7 for the load
  // and 9 for f64.const, 31 in all. The second has 6 for throw, 6 for the address constant and 10
  // for try_table, 22 in all. The last has 3 for local.get 300 and 1 for the end.
  const std::vector<std::string> expected_shape = {
      "kind " + std::to_string(ait_comment), "run 31", "kind " + std::to_string(ait_label),
      "run 22", std::string(opcode_text_names[a_call_indirect]), "run 4"};
  EXPECT_EQ(shape, expected_shape);

  // A second object data is needed so that both encodings start at offset 0 and with an empty
  // table of signatures. Otherwise relocation offsets and type indices would differ for reasons
  // that have nothing to do with the runs.
  std::unique_ptr<TWasmObjData> other(static_cast<TWasmObjData*>(
      wasm_obj_data_class.create(ctor_objdata_create{}, std::string("other.o"))));
  TObjSection* other_section =
      other->find_or_create_section(".text.n_f", 1, TObjSectionOptions{oso_Data}, false);
  const tencodedlist expected = encode_list(original, *other, *other_section);
  const tencodedlist encoded = encode_list(list, *data, *section);
  EXPECT_EQ(encoded.bytes, expected.bytes);
  // The offsets inside a run have to be moved to where the run lands in the section: the second
  // run starts at 31, so its throw field must be relocated at 32, as for the single instruction.
  EXPECT_EQ(encoded.relocations, expected.relocations);
  // Guards against two equal but incomplete lists. The seven come from the call, global.get, the
  // load, throw, the address constant, the catch_ref tag and the signature of call_indirect.
  EXPECT_EQ(encoded.relocations.size(), 7u);

}

// The frequent instructions of a run take a shorter way than the others;
// their bytes are still those each instruction writes alone, at the edges
// of the one-byte immediates and of the i32 constants too.
TEST_F(WasmInstructionTest, RunsOfFrequentInstructionsKeepTheirBytesAtTheEdges) {
  TAsmList list;
  // One signed LEB128 byte holds -64 to 63, so the first four values lie on both sides of each
  // edge: 63 and -64 take one byte, 64 and -65 two. 0x100000080 must be cut to its low 32 bits,
  // 128, and the last two values are the ends of the i32 range, at five bytes.
  const int64_t constants[] = {63, 64, -64, -65, 0x100000080LL, INT32_MIN, INT32_MAX};
  for (int64_t value : constants) list.append_item(taicpu::create_with_constant(a_i32_const, value));
  // The -1 is spelled as int64_t because a braced list in a range loop needs elements of one type.
  for (int64_t value : {INT64_MIN, INT64_MAX, int64_t{-1}})
    list.append_item(taicpu::create_with_constant(a_i64_const, value));
  // Indices are unsigned, so their edge lies at 127 and 128 and not at 63 and 64. The same local
  // opcodes follow with references, where the index comes from another place but has to give the
  // same bytes.
  list.append_item(taicpu::create_with_constant(a_local_set, 127));
  list.append_item(taicpu::create_with_constant(a_local_set, 128));
  list.append_item(taicpu::create_with_reference(a_local_get, local_reference(200)));
  list.append_item(taicpu::create_with_reference(a_local_tee, local_reference(5)));
  list.append_item(taicpu::create_with_constant(a_br_if, 0));
  list.append_item(taicpu::create_with_constant(a_br, 300));
  list.append_item(taicpu::create_plain(a_i32_add));
  // A prefixed opcode and a memory argument go the general way between them.
  list.append_item(taicpu::create_plain(a_i32_trunc_sat_f32_s));
  list.append_item(taicpu::create_with_constant(a_i32_load, 4));
  list.append_item(taicpu::create_plain(a_end_function));
  TAsmList original;
  original.append_list_copy(list);

  encode_instruction_runs(list);

  // Nothing in this list splits a run, so a single item must remain. A second item would mean that
  // one of the instructions was left out of the run. The ASSERT also protects the cast at the end.
  ASSERT_EQ(list.count, 1);
  ASSERT_NE(dynamic_cast<taicpu_encoded*>(list.first), nullptr);
  // With one item left, both ends of the list must point to it; a stale `last` would still refer
  // to a removed instruction.
  EXPECT_EQ(list.first, list.last);
  std::unique_ptr<TWasmObjData> other(static_cast<TWasmObjData*>(
      wasm_obj_data_class.create(ctor_objdata_create{}, std::string("other.o"))));
  TObjSection* other_section =
      other->find_or_create_section(".text.n_f", 1, TObjSectionOptions{oso_Data}, false);
  const tencodedlist expected = encode_list(original, *other, *other_section);
  const tencodedlist encoded = encode_list(list, *data, *section);
  EXPECT_EQ(encoded.bytes, expected.bytes);
  // The run's own size is compared as well, since it is the figure available before anything is
  // written.
  EXPECT_EQ(static_cast<taicpu_encoded*>(list.first)->size(), expected.bytes.size());
}

// The conversion must neither raise an error nor swallow an instruction that a pass would refuse.
// Such an instruction stays in the list, splits the runs, and raises its usual error when its pass
// comes.
TEST_F(WasmInstructionTest, InstructionsThePassesWouldRefuseAreLeftToThem) {
  TAsmList list;
  list.append_item(taicpu::create_plain(a_nop));
  list.append_item(taicpu::create_plain(a_br_table));
  list.append_item(taicpu::create_plain(a_drop));
  list.append_item(taicpu::create_plain(a_nop));
  // f32.const without its operand: the size pass counts it, the write
  // pass refuses it.
  list.append_item(taicpu::create_plain(a_f32_const));
  // Of the two stretches that could be converted, the single nop before br_table stays an
  // instruction, while drop and nop together become a run.
  encode_instruction_runs(list);
  std::vector<std::string> shape;
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next)
    shape.push_back(as_wasm_instruction(item) != nullptr
                        ? std::string(opcode_text_names[as_wasm_instruction(item)->opcode])
                        : std::string("run"));
  const std::vector<std::string> expected_shape = {
      std::string(opcode_text_names[a_nop]), std::string(opcode_text_names[a_br_table]), "run",
      std::string(opcode_text_names[a_f32_const])};
  EXPECT_EQ(shape, expected_shape);
  // The second item of the new list is br_table, as the shape above has confirmed. The static_cast
  // relies on that, because a finished run is not a taicpu.
  auto* refused = static_cast<taicpu*>(list.first->next);
  expect_internal_error(2021092623, [&] { refused->encoded_size(data.get()); });
  auto* f32 = static_cast<taicpu*>(list.last);
  // One opcode byte and four bytes for the float, counted without looking at the missing operand.
  // The conversion must therefore not take a successful size pass as proof that an instruction can
  // be written.
  EXPECT_EQ(f32->encoded_size(data.get()), 5);
  expect_internal_error(2021092619, [&] { f32->encode(data.get()); });
}

}  // namespace
