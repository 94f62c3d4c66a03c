// Temporaries on WebAssembly: the value type of a definition, the locals of
// a routine and their reuse, and which temporaries the temp generator puts
// in locals and which in the memory frame; then the routine's entry and
// exit code around "__stack_pointer" and the blocks around its body.

#include "wasm/tgcpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "codegen/procinfo.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/codegen/recording_target.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/record_unit_fixture.h"
#include "wasm/cpubase.h"
#include "wasm/cpupi.h"
#include "wasm/hlcgcpu.h"

namespace {

// ---------------------------------------------------------------------------
// Value type of a definition

class WasmTypeOfDefTest : public RecordUnitTest {
protected:
  // The class references used below to create pointer, array and routine variable definitions
  // belong to these units, as does the WebAssembly pointer class that makes an externref.
  void init_more_units() override {
    init_symdef_ptr();
    init_symdef_array();
    init_symdef_proc();
    init_symcpu();
  }

  // The base fixture goes first, since every definition made here is registered in its unit.
  void SetUp() override {
    RecordUnitTest::SetUp();
    word_type = new_ord(unit, "Word", u16bit, 0, 65535);
    int64_type = new_ord(unit, "Int64", s64bit, INT64_MIN, INT64_MAX);
    // The range 0..0 plays no part in the value type: QWord is expected to be i64 because of its
    // kind u64bit, although its stated range would fit in a byte.
    qword_type = new_ord(unit, "QWord", u64bit, 0, 0);
    bool64_type = new_ord(unit, "Boolean64", pasbool64, 0, 1);
    void_type = new_ord(unit, "Void", uvoid, 0, 0);
    int128_type = new_ord(unit, "Int128", s128bit, 0, 0);
    currency_type = new_ord(unit, "Currency", scurrency, INT64_MIN, INT64_MAX);
    // The global is pointed at the definition just made, so that code that looks at
    // s64currency_def and the Currency row of the table below mean the same object.
    s64currency_def = currency_type;
    single_type = own(cfloatdef->create(ctor_def_create{}, s32real, false));
    double_type = own(cfloatdef->create(ctor_def_create{}, s64real, false));
    extended_type = own(cfloatdef->create(ctor_def_create{}, s80real, false));
    comp_type = own(cfloatdef->create(ctor_def_create{}, s64comp, false));
  }

  // Registers a definition in the unit unless it already has an owner, so none is entered twice,
  // and returns the same pointer so that the call can wrap a creation. The definition must not be
  // null.
  template <class T>
  T* own(T* def) {
    if (def->owner == nullptr) unit->add_def(def);
    return def;
  }
  // Enters the field in the record's symbol table and then places it as a public instance field.
  // Both steps are needed for a field that counts: the class field in the first test is added to
  // the table but never placed.
  tfieldvarsym* add_field(trecorddef* record, std::string_view name, tdef* type) {
    tfieldvarsym* field =
        cfieldvarsym->create(ctor_sym_create{}, name, vs_value, type, tvaroptions());
    record->record_table()->add_symbol(field, true);
    record->record_table()->place_field(field, vis_public);
    return field;
  }
  // Builds a record with one field per given type, named f0, f1 and so on in that order. An empty
  // list gives a record without fields.
  trecorddef* record_of(std::string_view name, const std::vector<tdef*>& field_types) {
    trecorddef* def = new_record(unit, name);
    for (std::size_t i = 0; i < field_types.size(); ++i)
      add_field(def, "f" + std::to_string(i), field_types[i]);
    return def;
  }
  // Both bounds are inclusive, so 5..5 makes an array of one element and 0..1 one of two. The
  // element type is not known to the constructor and has to be assigned before the array is used.
  tarraydef* array_of(tdef* element, int32_t low, int32_t high) {
    tarraydef* def = own(carraydef->create(ctor_def_create{}, low, high, longint_type));
    def->assign_element_type(element);
    return def;
  }

  // Filled anew by SetUp for each test. The Byte, LongInt and Boolean definitions used next to
  // these come from the base fixture.
  tdef* word_type = nullptr;
  tdef* int64_type = nullptr;
  tdef* qword_type = nullptr;
  tdef* bool64_type = nullptr;
  tdef* void_type = nullptr;
  tdef* int128_type = nullptr;
  tdef* currency_type = nullptr;
  tdef* single_type = nullptr;
  tdef* double_type = nullptr;
  tdef* extended_type = nullptr;
  tdef* comp_type = nullptr;
};

// Checks both results of wasm_type_of_def, the returned flag and the type it stores, against a
// table. Records of one field and arrays of one element take the type of what they hold, through
// several levels if need be; anything with two or more parts has no value type.
TEST_F(WasmTypeOfDefTest, EachKindOfDefinitionGetsItsValueType) {
  tenumdef* colours = own(cenumdef->create(ctor_def_create{}));
  tdef* pointer = own(cpointerdef->create(ctor_def_create{}, longint_type));
  tdef* externref = own(tcpupointerdef::create_externref(void_type));
  // The two routine variables are created with the same arguments, so the option set on this one
  // is all that separates a funcref from a definition without a value type.
  tprocvardef* funcref = own(cprocvardef->create(ctor_def_create{}, 2, false));
  funcref->proc_options.include(po_wasm_funcref);
  tprocvardef* plain_procvar = own(cprocvardef->create(ctor_def_create{}, 2, false));

  // One field holds the record's value type, whatever its size class would
  // say: a Single in four bytes is f32, not i32.
  trecorddef* one_longint = record_of("RLongInt", {longint_type});
  trecorddef* one_single = record_of("RSingle", {single_type});
  trecorddef* one_double = record_of("RDouble", {double_type});
  trecorddef* one_byte = record_of("RByte", {byte_type});
  // Unwrapping takes two steps here: RNested holds RSingle, which holds a Single, so the result is
  // f32.
  trecorddef* nested = record_of("RNested", {one_single});
  // Two Words fill four bytes just as one LongInt does, yet the record gets no value type: the
  // number of fields decides, not the size.
  trecorddef* two_words = record_of("RTwoWords", {word_type, word_type});
  trecorddef* three_bytes = record_of("RThreeBytes", {byte_type, byte_type, byte_type});
  trecorddef* empty = record_of("REmpty", {});
  // A class field takes no room in the record and does not count as its
  // field.
  trecorddef* with_static = record_of("RStatic", {longint_type});
  // The class field is a Double next to a LongInt. If it were counted, the record would have two
  // fields and no value type; the expected i32 shows that only the LongInt is seen.
  tfieldvarsym* shared =
      cfieldvarsym->create(ctor_sym_create{}, "shared", vs_value, double_type, tvaroptions());
  shared->sym_options.include(sp_static);
  with_static->record_table()->add_symbol(shared, true);
  // A single field of no value type.
  trecorddef* of_array = record_of("RArray", {array_of(word_type, 0, 1)});

  // One row of the table: has_type is the expected return value, and type is compared only where
  // has_type is true. In the other rows wbt_Unknown merely fills the place.
  struct tcase {
    const char* label;
    tdef* def;
    bool has_type;
    TWasmBasicType type;
  };
  const tcase cases[] = {
      {"nil", nullptr, false, wbt_Unknown},
      {"funcref", funcref, true, wbt_funcref},
      {"externref", externref, true, wbt_externref},
      {"pointer", pointer, true, wbt_i32},
      {"routine variable", plain_procvar, false, wbt_Unknown},
      {"Currency", currency_type, true, wbt_i64},
      {"Byte", byte_type, true, wbt_i32},
      {"Word", word_type, true, wbt_i32},
      {"LongInt", longint_type, true, wbt_i32},
      {"Boolean", boolean_type, true, wbt_i32},
      {"Int64", int64_type, true, wbt_i64},
      {"QWord", qword_type, true, wbt_i64},
      {"Boolean64", bool64_type, true, wbt_i64},
      {"void", void_type, false, wbt_Unknown},
      {"Int128", int128_type, false, wbt_Unknown},
      {"enumeration", colours, true, wbt_i32},
      {"Single", single_type, true, wbt_f32},
      {"Double", double_type, true, wbt_f64},
      {"Extended", extended_type, true, wbt_f64},
      {"Comp", comp_type, false, wbt_Unknown},
      {"record {LongInt}", one_longint, true, wbt_i32},
      {"record {Single}", one_single, true, wbt_f32},
      {"record {Double}", one_double, true, wbt_f64},
      {"record {Byte}", one_byte, true, wbt_i32},
      {"record {record {Single}}", nested, true, wbt_f32},
      {"record {Word; Word}", two_words, false, wbt_Unknown},
      {"record of three bytes", three_bytes, false, wbt_Unknown},
      {"empty record", empty, false, wbt_Unknown},
      {"record with a class field", with_static, true, wbt_i32},
      {"record {array[0..1] of Word}", of_array, false, wbt_Unknown},
      {"array[0..0] of Double", array_of(double_type, 0, 0), true, wbt_f64},
      {"array[5..5] of Byte", array_of(byte_type, 5, 5), true, wbt_i32},
      {"array[0..0] of record {Single}", array_of(one_single, 0, 0), true, wbt_f32},
      {"array[0..1] of Word", array_of(word_type, 0, 1), false, wbt_Unknown},
      {"array[0..0] of array[0..1] of Word",
       array_of(array_of(word_type, 0, 1), 0, 0), false, wbt_Unknown},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.label);
    // Set afresh for each row, so that a type stored for the row before cannot make this one pass.
    TWasmBasicType type = wbt_Unknown;
    EXPECT_EQ(wasm_type_of_def(c.def, type), c.has_type);
    if (c.has_type) {
      EXPECT_EQ(type, c.type);
    }
  }
}

// ---------------------------------------------------------------------------
// Locals

// The locals in creation order as (index, type, in use, no reuse).
std::vector<std::tuple<int32_t, TWasmBasicType, bool, bool>> locals_of(
    const TWasmLocalVars& locals) {
  // Follows the chain through next_allocated, which runs across all value types, unlike
  // next_of_type, which links locals of one type.
  std::vector<std::tuple<int32_t, TWasmBasicType, bool, bool>> result;
  for (const TWasmLocal* local = locals.first_allocated; local != nullptr;
       local = local->next_allocated)
    result.emplace_back(local->local_index, local->value_type, local->in_use, local->no_reuse);
  return result;
}

// Locals of all types draw their index from one counter, while a search for a free one looks only
// at its own type. A permanent local takes its number from the same counter but stays out of every
// later search.
TEST(WasmLocals, FreedLocalsAreReusedPerTypeAndPermanentOnesNever) {
  // The argument is the index of the first local to be made, so 0 to 2 are never handed out here.
  // In WebAssembly the parameters of a function take the lowest local indexes.
  TWasmLocalVars locals(3);
  EXPECT_EQ(alloc_wasm_local(locals, wbt_i32), 3);
  EXPECT_EQ(locals.allocate_permanent_local(wbt_i32), 4);
  EXPECT_EQ(alloc_wasm_local(locals, wbt_f64), 5);
  EXPECT_EQ(alloc_wasm_local(locals, wbt_i32), 6);  // 3 is still in use
  locals.release_local(3);
  locals.release_local(4);   // permanent: freed, but never handed out again
  locals.release_local(99);  // no such local: nothing
  // Local 3 is free at this point, but it is an i32 and a local cannot change its type, so the f32
  // gets the new index 7.
  EXPECT_EQ(alloc_wasm_local(locals, wbt_f32), 7);  // no free f32
  // The search of the i32 chain finds 3 free and takes it. The next request passes 3 (in use
  // again), 4 (permanent) and 6 (in use), and so has to make local 8.
  EXPECT_EQ(alloc_wasm_local(locals, wbt_i32), 3);
  EXPECT_EQ(alloc_wasm_local(locals, wbt_i32), 8);
  locals.release_local(5);
  EXPECT_EQ(alloc_wasm_local(locals, wbt_f64), 5);
  // Six locals were made, 3 to 8. The two reuses, of 3 and of 5, did not move the counter.
  EXPECT_EQ(locals.next_index, 9);
  using local = std::tuple<int32_t, TWasmBasicType, bool, bool>;
  // Local 4 is the only one not in use, and its no-reuse mark is what kept the i32 requests above
  // from taking it.
  EXPECT_EQ(locals_of(locals), (std::vector<local>{{3, wbt_i32, true, false},
                                                    {4, wbt_i32, false, true},
                                                    {5, wbt_f64, true, false},
                                                    {6, wbt_i32, true, false},
                                                    {7, wbt_f32, true, false},
                                                    {8, wbt_i32, true, false}}));
  // The chain of one type keeps its creation order.
  std::vector<int32_t> i32_chain;
  // Locals 5 and 7 are missing from this chain because they are an f64 and an f32.
  for (const TWasmLocal* l = locals.first_of_type[wbt_i32]; l != nullptr; l = l->next_of_type)
    i32_chain.push_back(l->local_index);
  EXPECT_EQ(i32_chain, (std::vector<int32_t>{3, 4, 6, 8}));
  EXPECT_EQ(locals.last_allocated->local_index, 8);
}

// The search starts at the head of the type's chain and not at the local released last: after the
// releases 6, 3, 5 the locals come back as 3, 5, 6. Locals 2 and 4 stay in use throughout.
TEST(WasmLocals, TheFirstFreedLocalOfTheChainIsHandedOutOnceWhateverTheReleaseOrder) {
  TWasmLocalVars locals(2);
  for (int32_t expected = 2; expected <= 6; ++expected)
    EXPECT_EQ(alloc_wasm_local(locals, wbt_i32), expected);
  locals.release_local(6);
  locals.release_local(3);
  locals.release_local(5);
  locals.release_local(3);  // already free: still handed out once
  locals.release_local(1);  // below the first local: nothing
  // Three i32 locals are free, but an i64 cannot use them, so the counter moves to 7 and the next
  // new i32 will be 8.
  EXPECT_EQ(alloc_wasm_local(locals, wbt_i64), 7);
  EXPECT_EQ(alloc_wasm_local(locals, wbt_i32), 3);
  EXPECT_EQ(alloc_wasm_local(locals, wbt_i32), 5);
  EXPECT_EQ(alloc_wasm_local(locals, wbt_i32), 6);
  // Now 2 to 6 are all in use again. The second release of 3 did not queue it twice, or this
  // request would get 3 instead of a new local.
  EXPECT_EQ(alloc_wasm_local(locals, wbt_i32), 8);
  locals.release_local(7);
  EXPECT_EQ(alloc_wasm_local(locals, wbt_i64), 7);
  EXPECT_EQ(locals.next_index, 9);
}

// ---------------------------------------------------------------------------
// The temp generator

class WasmTempTest : public WasmTypeOfDefTest {
protected:
  // Temporaries in the memory frame are addressed from the frame pointer of the current routine,
  // so one has to be set before any is reserved. The alignment limits are fixed so that the tests
  // do not depend on settings left by others.
  void SetUp() override {
    WasmTypeOfDefTest::SetUp();
    current_procinfo = &routine;
    active_settings.align_info.local_align_min = 0;
    active_settings.align_info.local_align_max = 16;
  }

  // Tells a reference to a local from one to memory: the pseudo register
  // NR_LOCAL_STACK_POINTER_REG is the base and the displacement is the index of the local, not a
  // byte offset. No index register, symbol or frame position may be set, and the alignment is 1.
  static bool names_local(const treference& reference, int32_t index) {
    return reference.base_register == NR_LOCAL_STACK_POINTER_REG &&
           reference.displacement == index && reference.index_register == NR_NO &&
           reference.target_symbol == nullptr &&
           reference.temp_position.position == no_temp_position && reference.align_bytes == 1;
  }
  // Counts the allocation notes in the list. A temporary in memory adds one when it is reserved
  // and another when it is given back; one in a local adds none, which lets the tests tell where a
  // temporary went.
  int32_t temp_notes() const {
    int32_t count = 0;
    for (auto* item = list.first; item != nullptr; item = item->next)
      if (dynamic_cast<tai_tempalloc*>(item) != nullptr) ++count;
    return count;
  }

  // These two members take the old values while the fixture is constructed, before SetUp changes
  // the globals.
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<tsettings> saved_settings{active_settings};
  trecordingprocinfo routine;
  TAsmList list;
  ttgwasm temps;
};

// Each round gives its temporary back before the next one asks, so local 2 serves all ten and the
// counter stops at 3. The list of memory temporaries stays empty.
TEST_F(WasmTempTest, TenIntegerTemporariesOneAfterTheOtherShareOneLocal) {
  temps.start_temps_at(2);  // two parameters
  for (int i = 0; i < 10; ++i) {
    treference reference;
    temps.reserve_temp(&list, longint_type, 4, tt_regallocator, reference);
    EXPECT_TRUE(names_local(reference, 2)) << i;
    temps.give_back_temp(&list, reference);
  }
  EXPECT_EQ(temps.local_vars->next_index, 3);
  EXPECT_EQ(temps.temp_list, nullptr);
  EXPECT_EQ(temp_notes(), 0);
}

// The two temporaries overlap in time and differ in type, and each reason alone would keep them
// from sharing a local.
TEST_F(WasmTempTest, AnIntegerAndAFloatTemporaryAtOnceGetTwoLocals) {
  temps.start_temps_at(0);
  treference integer;
  treference real;
  temps.reserve_temp(&list, longint_type, 4, tt_regallocator, integer);
  temps.reserve_temp(&list, double_type, 8, tt_regallocator, real);
  EXPECT_TRUE(names_local(integer, 0));
  EXPECT_TRUE(names_local(real, 1));
  temps.give_back_temp(&list, integer);
  temps.give_back_temp(&list, real);
  // Freed, each serves its own type again; an Int64 needs a local of its own.
  treference again;
  temps.reserve_temp(&list, double_type, 8, tt_regallocator, again);
  EXPECT_TRUE(names_local(again, 1));
  // The reference is overwritten without giving local 1 back, so that local stays in use, as the
  // list below shows. The only free local is 0, an i32, which cannot hold an Int64.
  temps.reserve_temp(&list, int64_type, 8, tt_regallocator, again);
  EXPECT_TRUE(names_local(again, 2));
  using local = std::tuple<int32_t, TWasmBasicType, bool, bool>;
  EXPECT_EQ(locals_of(*temps.local_vars),
            (std::vector<local>{{0, wbt_i32, false, false},
                                {1, wbt_f64, true, false},
                                {2, wbt_i64, true, false}}));
}

// Both pointer locals are permanent: giving them back does not make 1 or 2 available, and the
// LongInt gets 3. Reusing one would overwrite an address that the exit code or the accesses to the
// frame still rely on.
TEST_F(WasmTempTest, FrameAndBasePointerLocalsAreNeverReused) {
  temps.start_temps_at(1);
  treference frame;
  treference base;
  temps.allocate_frame_pointer_local(&list, frame);
  temps.allocate_base_pointer_local(&list, base);
  EXPECT_TRUE(names_local(frame, 1));
  EXPECT_TRUE(names_local(base, 2));
  temps.give_back_temp(&list, frame);
  temps.give_back_temp(&list, base);
  treference temp;
  temps.reserve_temp(&list, longint_type, 4, tt_regallocator, temp);
  EXPECT_TRUE(names_local(temp, 3));
}

// WebAssembly cannot store reference values in linear memory, so an externref or funcref gets a
// local whatever kind of temporary is asked for. For other definitions a value type is not enough:
// the LongInt and the Double here have one and still go to the memory frame.
TEST_F(WasmTempTest, ReferenceTypesGetLocalsAndOtherTemporariesMemory) {
  temps.start_temps_at(1);
  tdef* externref = own(tcpupointerdef::create_externref(void_type));
  tprocvardef* funcref = own(cprocvardef->create(ctor_def_create{}, 2, false));
  funcref->proc_options.include(po_wasm_funcref);

  treference variable;
  temps.reserve_local_variable_temp(&list, 4, 4, 0, externref, nullptr, variable);
  EXPECT_TRUE(names_local(variable, 1));
  treference function;
  // Asked for as tt_normal, the same kind that sends the LongInt below to memory, so here the
  // definition decides and not the kind.
  temps.reserve_temp(&list, funcref, 4, tt_normal, function);
  EXPECT_TRUE(names_local(function, 2));
  EXPECT_EQ(temps.temp_list, nullptr);
  EXPECT_EQ(temp_notes(), 0);

  // A LongInt that is no register-allocator temporary lives in the memory
  // frame, addressed from the frame pointer.
  treference memory;
  temps.reserve_temp(&list, longint_type, 4, tt_normal, memory);
  EXPECT_EQ(memory.base_register, routine.frame_pointer);
  EXPECT_NE(memory.base_register, NR_LOCAL_STACK_POINTER_REG);
  treference local_variable;
  temps.reserve_local_variable_temp(&list, 8, 8, 0, double_type, nullptr, local_variable);
  EXPECT_EQ(local_variable.base_register, routine.frame_pointer);
  // One note for each of the two memory reservations; giving one of them back adds the third.
  EXPECT_EQ(temp_notes(), 2);
  temps.give_back_temp(&list, memory);
  EXPECT_EQ(temp_notes(), 3);
  // Only the externref and the funcref took locals, 1 and 2. The memory temporaries did not touch
  // the counter.
  EXPECT_EQ(temps.local_vars->next_index, 3);

  using local = std::tuple<int32_t, TWasmBasicType, bool, bool>;
  EXPECT_EQ(locals_of(*temps.local_vars),
            (std::vector<local>{{1, wbt_externref, true, false},
                                {2, wbt_funcref, true, false}}));
}

// A register-allocator temporary has to be a local, and a local needs a value type. The record of
// two Words has none although it is four bytes large, and neither has a null definition; both end
// in the internal error instead of falling back to memory.
TEST_F(WasmTempTest, RegisterAllocatorTemporariesNeedAValueType) {
  treference reference;
  expect_internal_error(ie_wasm_regallocator_temp_without_type, [&] {
    temps.reserve_temp(&list, record_of("RTwo", {word_type, word_type}), 4, tt_regallocator,
                       reference);
  });
  expect_internal_error(ie_wasm_regallocator_temp_without_type,
                        [&] { temps.reserve_temp(&list, nullptr, 4, tt_regallocator, reference); });
}

TEST(WasmTempClass, InitTgcpuInstallsTheWebAssemblyTempGenerator) {
  // Saved before init_tgcpu replaces the class, so that later tests find the former one.
  tsavedglobal<const ttgobjclass*> saved{temp_generator_class};
  init_tgcpu();
  std::unique_ptr<ttgobj> temps(temp_generator_class->create(ctor_tg_create{}));
  auto* wasm = dynamic_cast<ttgwasm*>(temps.get());
  ASSERT_NE(wasm, nullptr);
  // The table of locals exists as soon as the generator is created and starts at index 0, even
  // before start_temps_at is called.
  EXPECT_EQ(wasm->local_vars->next_index, 0);
}

// ---------------------------------------------------------------------------
// Routine entry and exit

class WasmRoutineEntryTest : public ::testing::Test {
protected:
  // Connects a routine named ROUTINE with its own temp generator and code generators through the
  // globals that the entry and exit code reads. The members below, among them the saved globals,
  // are initialised before this body runs, so the old values are kept before they are replaced.
  WasmRoutineEntryTest() {
    // The switches have to be settled before the routine's information is created, because its
    // constructor looks at them: the test of the branchful mode has to build a new one after
    // changing a switch.
    active_settings.target_switch_set = ttargetswitches{};
    active_settings.global_switch_set.exclude(cs_asm_regalloc);
    routine->set_assembler_name("ROUTINE");
    info = std::make_unique<tcpuprocinfo>(nullptr);
    info->procdef = routine.get();
    current_procinfo = info.get();
    current_temp_generator = &temps;
    current_code_generator = &cg;
    current_high_level_generator = &wasm;
    temps.start_temps_at(2);  // after two parameters
  }

  // The items of the list as text: instructions with their operands
  // ("local.set local3", "global.get __stack_pointer"), "functype NAME
  // SIGNATURE", "label"; the list is emptied.
  std::vector<std::string> emitted() {
    std::vector<std::string> result;
    for (auto* item = list.first; item != nullptr; item = item->next) {
      if (auto* instruction = dynamic_cast<taicpu*>(item)) {
        std::string text(opcode_text_names[instruction->opcode]);
        for (int32_t i = 0; i < instruction->operand_count; ++i) {
          const toper& operand = *instruction->operands[i];
          // A constant gives its number, a reference with a symbol the symbol's name, and any
          // other reference "local" with its displacement, so a displacement of 3 becomes
          // "local3". Operands of other kinds add nothing to the text.
          if (operand.op_kind == top_const) {
            text += " " + std::to_string(operand.op_const);
          } else if (operand.op_kind == top_ref) {
            const treference& reference = *operand.op_ref;
            text += reference.target_symbol != nullptr
                        ? " " + reference.target_symbol->name()
                        : " local" + std::to_string(reference.displacement);
          }
        }
        result.push_back(text);
      } else if (auto* type = dynamic_cast<tai_functype*>(item)) {
        result.push_back("functype " + type->function_name + " " +
                         type->function_type->to_text() +
                         (type->is_repeat_declaration ? " repeated" : ""));
      } else if (dynamic_cast<tai_label*>(item) != nullptr) {
        result.push_back("label");
      }
    }
    // Emptying the list lets a test call this after each step and see only what that step added.
    list.free_all_items();
    return result;
  }

  // The order of these members matters: the assembler data is created with the module name, and
  // the saved global after it is given a pointer to that data.
  std::string module_name = "PROG";
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, module_name)};
  tsavedglobal<TAsmData*> saved_data{current_asm_data, data.get()};
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<ttgobj*> saved_temps{current_temp_generator};
  tsavedglobal<tcg*> saved_cg{current_code_generator};
  tsavedglobal<thlcgobj*> saved_hlcg{current_high_level_generator};
  std::unique_ptr<tcpuprocdef> routine = std::make_unique<tcpuprocdef>(2, false);
  std::unique_ptr<tcpuprocinfo> info;
  ttgwasm temps;
  trecordingcg cg;
  thlcgwasm wasm;
  TAsmList list;
};

using texts = std::vector<std::string>;

// With 32 bytes, the old stack pointer is kept in local 3, the base pointer; the value less 32
// goes to local 2, the frame pointer, and back to the global. The exit restores the global from
// local 3 and does no arithmetic, so the 12 passed to it leaves no trace.
TEST_F(WasmRoutineEntryTest, TheFrameIsCutFromTheStackPointerAndGivenBack) {
  wasm.emit_routine_entry(&list, 32, false);
  EXPECT_EQ(emitted(), (texts{"functype ROUTINE () -> ()", "global.get __stack_pointer",
                              "local.set local3", "local.get local3", "i32.const 32", "i32.sub",
                              "local.set local2", "local.get local2",
                              "global.set __stack_pointer"}));
  // The height follows the emitted instructions: each get or constant pushes one value, each set
  // pops one, and i32.sub turns two into one, giving 1, 0, 1, 2, 1, 0, 1, 0.
  EXPECT_EQ(wasm.stack_height, 0);
  EXPECT_TRUE(is_wasm_local_reference(routine->frame_pointer_reference));
  EXPECT_EQ(routine->frame_pointer_reference.displacement, 2);
  EXPECT_EQ(routine->base_pointer_reference.displacement, 3);
  wasm.emit_routine_exit(&list, 12, false);
  EXPECT_EQ(emitted(), (texts{"local.get local3", "global.set __stack_pointer", "end_function"}));
  EXPECT_EQ(wasm.stack_height, 0);
  // "__stack_pointer" is an i32 global of the module.
  auto* stack_pointer =
      dynamic_cast<TWasmGlobalAsmSymbol*>(data->find_symbol("__stack_pointer"));
  ASSERT_NE(stack_pointer, nullptr);
}

// Without a frame there is nothing to subtract and the global is not written on entry. The old
// value is saved all the same, and the exit writes it back, which undoes any move made by the
// body. The base pointer is still local 3, as index 2 goes to the frame pointer.
TEST_F(WasmRoutineEntryTest, AnEmptyFrameSavesAndRestoresTheStackPointerWithoutMovingIt) {
  wasm.emit_routine_entry(&list, 0, false);
  EXPECT_EQ(emitted(), (texts{"functype ROUTINE () -> ()", "global.get __stack_pointer",
                              "local.set local3"}));
  wasm.emit_routine_exit(&list, 0, false);
  EXPECT_EQ(emitted(), (texts{"local.get local3", "global.set __stack_pointer", "end_function"}));
  EXPECT_EQ(wasm.stack_height, 0);
}

TEST_F(WasmRoutineEntryTest, WithoutFrameOnlyTheSignatureAndTheEnd) {
  // The size of 16 is ignored when the last argument is true: no local is made and
  // "__stack_pointer" is not touched.
  wasm.emit_routine_entry(&list, 16, true);
  EXPECT_EQ(emitted(), (texts{"functype ROUTINE () -> ()"}));
  EXPECT_EQ(temps.local_vars->first_allocated, nullptr);
  wasm.emit_routine_exit(&list, 0, true);
  EXPECT_EQ(emitted(), (texts{"end_function"}));
}

TEST_F(WasmRoutineEntryTest, ABasePointerLocalMadeEarlierIsKept) {
  // A built-in of the body asked for the base pointer first.
  temps.allocate_base_pointer_local(&list, routine->base_pointer_reference);
  // The base pointer already has local 2, so the entry code saves the stack pointer there and only
  // the frame pointer needs a new local, 3. The numbers are swapped compared with the other tests.
  wasm.emit_routine_entry(&list, 16, false);
  EXPECT_EQ(emitted(), (texts{"functype ROUTINE () -> ()", "global.get __stack_pointer",
                              "local.set local2", "local.get local2", "i32.const 16", "i32.sub",
                              "local.set local3", "local.get local3",
                              "global.set __stack_pointer"}));
  // Locals 2 and 3 and no more; a second base pointer local would have moved the counter to 5.
  EXPECT_EQ(temps.local_vars->next_index, 4);
}

TEST_F(WasmRoutineEntryTest, TheSignatureCanBeDeclaredAgainAtModuleLevel) {
  wasm.declare_function_type(&list, routine.get(), true);
  EXPECT_EQ(emitted(), (texts{"functype ROUTINE () -> () repeated"}));
}

// The entry actions open two blocks and the exit actions close only one of them, so code that
// relies on the nesting must count the other as still open after this step.
TEST_F(WasmRoutineEntryTest, TwoBlocksEncloseTheBodyAndTheStackMustBeEmptyAtTheEnd) {
  wasm.emit_entry_actions(&list);
  EXPECT_EQ(emitted(), (texts{"block", "block"}));
  wasm.emit_exit_actions(&list);
  EXPECT_EQ(emitted(), (texts{"end_block"}));

  // A value left on the operand stack.
  wasm.stack_height = 1;
  expect_internal_error(ie_wasm_stack_not_empty_at_exit, [&] { wasm.emit_exit_actions(&list); });
  // The failed call may have left items behind, and the last check expects an empty list.
  list.free_all_items();

  // An assembler routine gets neither blocks nor the check.
  routine->proc_options.include(po_assembler);
  wasm.emit_entry_actions(&list);
  wasm.emit_exit_actions(&list);
  EXPECT_EQ(emitted(), texts{});
}

TEST_F(WasmRoutineEntryTest, InTheBranchfulModeTheRaiseLabelEndsTheBody) {
  active_settings.target_switch_set.include(ts_wasm_bf_exceptions);
  // The raise label is made when the information is created, so the switch comes first and a new
  // object follows. Replacing it destroys the old one, which makes it necessary to set
  // current_procinfo again.
  info = std::make_unique<tcpuprocinfo>(nullptr);
  info->procdef = routine.get();
  current_procinfo = info.get();
  ASSERT_NE(info->raise_label, nullptr);
  wasm.emit_exit_actions(&list);
  ASSERT_NE(list.last, nullptr);
  auto* placed = dynamic_cast<tai_label*>(list.last);
  ASSERT_NE(placed, nullptr);
  // The text form says only "label", so the identity of the label is compared here, before
  // emitted() frees the items.
  EXPECT_EQ(placed->label, info->raise_label);
  EXPECT_EQ(emitted(), (texts{"end_block", "label"}));
}

TEST_F(WasmRoutineEntryTest, TheStackCheckIsLeftToTheEntryCode) {
  // The frame size is passed and the check called by the entry code,
  // before the frame lowers the stack pointer: the two steps that the
  // generic code runs at the body's marker, after the body, only mark the
  // routine, and put nothing there.
  treference temp;
  // Gives the routine a temporary of 20 bytes in memory, so that there is a frame size to pass.
  // The allocation note it leaves is cleared away before the steps under test.
  temps.reserve_temp_of_size(&list, 20, 4, tt_persistent, temp);
  list.free_all_items();
  ASSERT_FALSE(info->checks_stack_at_entry);
  wasm.call_stack_check(&list);
  wasm.pass_stack_check_size(&list);
  EXPECT_EQ(emitted(), texts{});
  EXPECT_EQ(wasm.stack_height, 0);
  // The flag is the only effect of the two calls: it was false before them, and no instruction was
  // added and the stack height did not change.
  EXPECT_TRUE(info->checks_stack_at_entry);
}

}  // namespace
