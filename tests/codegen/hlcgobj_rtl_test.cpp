// The high-level code generator's runtime calls on the recording target:
// range checks run on the line interpreter, managed values by kind, the
// order in which a call's parameters are loaded, short-string and variant
// copies, heap copies of open-array value parameters, nil-instance checks,
// block copies, and the type-information writer's labels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>

#include "hlcgobj_fixture.h"
#include "modules/pmodules_driver.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"

namespace {

using lines_t = std::vector<std::string>;

// A routine definition that asks for its parameters first to last, as the
// WebAssembly routine definitions do.
class texactprocdef : public tprocdef {
public:
  using tprocdef::tprocdef;
  bool requires_exact_param_types() const override { return true; }
};
const TClassOf<texactprocdef, tprocdefclass> texactprocdef_class;

// The recording generator, with the copy of a call's result into a
// location recorded as a line of its own.
class tresultcopyinghlcg : public ttesthlcg {
public:
  void copy_incoming_parameter_to_location(TAsmList* list, tdef*, const TCGPara& parameter,
                                           const tlocation& destination, bool) override {
    list->append_item(new tai_comment("result " + text(parameter.first_location->loc_reg) +
                                      " -> " + text(destination.reg)));
  }
};

class RuntimeCallTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    // The helpers start as generic routines (last to first), even when the
    // target's routine class was installed by an earlier compile.
    if (cprocdef != &tprocdef_class) {
      saved_procdef_class = std::make_unique<tsavedglobal<const tprocdefclass*>>(cprocdef);
      cprocdef = &tprocdef_class;
      system_unit->refresh();
    }
    active_settings.local_switch_set.include(cs_check_range);
    ansistring = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
    widestring = keep(cstringdef->create(ctor_def_create_wide_string_type{}, false));
    unicodestring = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
    variant = keep(cvariantdef->create(ctor_def_create{}, vt_normalvariant));
    dynamic_array = keep(carraydef->create(ctor_def_create{}, 0, -1, longint_def));
    dynamic_array->array_options.include(ado_IsDynamicArray);
    dynamic_array->element_def = ansistring;
    open_array = keep(carraydef->create(ctor_def_create_open{}));
    open_array->element_def = ansistring;
    open_array->range_def = longint_def;
    managed_record =
        keep(crecorddef->create(ctor_def_create{}, "TR", new trecordsymtable("TR", 0, 1)));
    managed_record->append_field("S", ansistring);
  }

  // Loads the runtime helpers again as routines that take their
  // parameters first to last.
  void declare_helpers_first_to_last() {
    if (!saved_procdef_class)
      saved_procdef_class = std::make_unique<tsavedglobal<const tprocdefclass*>>(cprocdef);
    cprocdef = &texactprocdef_class;
    system_unit->refresh();
  }

  static tlocation in_memory(tdef* def) {
    tlocation location;
    clear_location_to_reference(location, LOC_REFERENCE, size_class_of_def(def), 1,
                                tvolatilityset{});
    location.mem_ref = at(0);
    return location;
  }
  tdef* subrange(tordtype kind, int64_t low, int64_t high) {
    return keep(corddef->create(ctor_def_create{}, kind, constexpr_from_int64(low),
                                constexpr_from_int64(high), false));
  }
  // The recorded lines in a form that does not depend on what was
  // generated before: each call shortened to "call" and the helper's name
  // (the assembler name without its unit and signature), the registers
  // handed out by the allocator (4 .. 89) named vreg1, vreg2, ... in order
  // of appearance, and every store into a parameter's stack slot written
  // "param VALUE -> [ireg1+OFFSET]".
  lines_t calls_named() {
    static const std::regex allocated(R"(\bireg([0-9]+)\b)");
    static const std::regex parameter_store(R"(^store (?:\S+ )+?(\S+) -> (\[ireg1\+[0-9]+\])$)");
    std::map<std::string, std::string> names;
    lines_t result = lines();
    for (std::string& line : result) {
      if (line.compare(0, 5, "call ") == 0) {
        std::string name = line.substr(5);
        if (const size_t unit = name.find("_$$_"); unit != std::string::npos)
          name = name.substr(unit + 4);
        if (const size_t signature = name.find('$'); signature != std::string::npos)
          name.resize(signature);
        line = "call " + name;
        continue;
      }
      std::string renamed;
      auto from = line.cbegin();
      for (std::sregex_iterator it(line.begin(), line.end(), allocated), end; it != end; ++it) {
        const int number = std::stoi((*it)[1].str());
        renamed.append(from, (*it)[0].first);
        if (number >= 4 && number < 90) {
          auto [entry, added] =
              names.try_emplace(it->str(), "vreg" + std::to_string(names.size() + 1));
          renamed += entry->second;
        } else {
          renamed += it->str();
        }
        from = (*it)[0].second;
      }
      renamed.append(from, line.cend());
      line = std::regex_replace(renamed, parameter_store, "param $1 -> $2");
    }
    return result;
  }

  TRTTIWriter writer;
  tsavedglobal<TRTTIWriter*> saved_writer{rtti_writer, &writer};
  std::unique_ptr<tsavedglobal<const tprocdefclass*>> saved_procdef_class;
  tdef* ansistring = nullptr;
  tdef* widestring = nullptr;
  tdef* unicodestring = nullptr;
  tdef* variant = nullptr;
  tarraydef* dynamic_array = nullptr;
  tarraydef* open_array = nullptr;
  trecorddef* managed_record = nullptr;
};

// ---------------------------------------------------------------------------
// Range checks

// The check's shape: the value in a 32-bit unsigned register, minus the low
// bound, compared unsigned with the width of the range.
TEST_F(RuntimeCallTest, ASubrangeToItselfSubtractsItsLowBoundAndComparesUnsigned) {
  tdef* one_to_ten = subrange(u8bit, 1, 10);
  hlcg().emit_range_check(&list, in_memory(one_to_ten), one_to_ten, one_to_ten);
  EXPECT_EQ(calls_named(),
            (lines_t{"load OS_8 OS_32 [0] -> vreg1", "OP_SUB OS_32 1 -> vreg1",
                     "load OS_32 9 -> vreg2", "jump if vreg1 OC_BE vreg2 OS_32 to j1",
                     "call zek_rangeerror", "j1:"}));
  // LongInt to LongWord: 0 .. 2147483647, the high bound clamped.
  hlcg().emit_range_check(&list, in_memory(longint_def), longint_def, ulong_def);
  EXPECT_EQ(calls_named(),
            (lines_t{"load OS_S32 OS_32 [0] -> vreg1", "OP_SUB OS_32 0 -> vreg1",
                     "load OS_32 2147483647 -> vreg2", "jump if vreg1 OC_BE vreg2 OS_32 to j2",
                     "call zek_rangeerror", "j2:"}));
}

// What each check lets through, run on the interpreter for values at and
// beyond the bounds; the range error is recorded in a register.
TEST_F(RuntimeCallTest, RangeChecksRejectExactlyTheValuesOutsideTheDestination) {
  tdef* one_to_ten = subrange(u8bit, 1, 10);
  tdef* zero_to_hundred = subrange(u8bit, 0, 100);
  tdef* minus_ten_to_ten = subrange(s8bit, -10, 10);
  struct tcase {
    const char* name;
    tdef* from;
    tdef* to;
    std::vector<int64_t> accepted;
    std::vector<int64_t> rejected;
  };
  const tcase cases[] = {
      {"1..10 to itself", one_to_ten, one_to_ten, {1, 5, 10}, {0, 11, 255}},
      {"Word to 0..100", word_def, zero_to_hundred, {0, 100}, {101, 256, 65535}},
      {"LongInt to LongWord", longint_def, ulong_def, {0, 2147483647}, {-1, -2147483648LL}},
      {"LongWord to LongInt", ulong_def, longint_def, {0, 2147483647},
       {2147483648LL, 4294967295LL}},
      {"SmallInt to -10..10", smallint_def, minus_ten_to_ten, {-10, 0, 10}, {-11, 11, -32768}},
      {"Int64 to LongInt", int64_def, longint_def, {-2147483648LL, 0, 2147483647},
       {2147483648LL, -2147483649LL, INT64_MIN, INT64_MAX}},
      {"QWord to Int64", qword_def, int64_def, {0, INT64_MAX}, {-1, INT64_MIN}},
      {"Int64 to QWord", int64_def, qword_def, {0, INT64_MAX}, {-1, INT64_MIN}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    hlcg().emit_range_check(&list, in_memory(c.from), c.from, c.to);
    lines_t code = calls_named();
    ASSERT_EQ(std::count(code.begin(), code.end(), "call zek_rangeerror"), 1);
    for (std::string& line : code)
      if (line == "call zek_rangeerror") line = "load OS_32 1 -> rangereg";
    auto rejects = [&](int64_t value) {
      tlineinterpreter machine;
      const auto bits = static_cast<uint64_t>(value);
      for (int32_t i = 0; i < 8; ++i) machine.memory[i] = static_cast<uint8_t>(bits >> (8 * i));
      machine.run(code);
      return machine.reg("rangereg") == 1;
    };
    for (int64_t value : c.accepted) EXPECT_FALSE(rejects(value)) << value;
    for (int64_t value : c.rejected) EXPECT_TRUE(rejects(value)) << value;
  }
}

// No code where the destination holds every value of the source, for a
// C-style boolean destination or with range checks off; a source range
// entirely outside an unsigned destination is one unconditional error.
TEST_F(RuntimeCallTest, RangeChecksThatNeedNoCodeOrAlwaysFail) {
  tdef* c_boolean = subrange(bool32bit, 0, -1);
  tdef* minus_five_to_minus_one = subrange(s8bit, -5, -1);
  struct tcase {
    const char* name;
    tdef* from;
    tdef* to;
    lines_t expected;
  };
  const tcase cases[] = {
      {"Byte to Word", byte_def, word_def, {}},
      {"Byte to Byte", byte_def, byte_def, {}},
      {"Int64 to Int64", int64_def, int64_def, {}},
      {"LongWord to LongWord", ulong_def, ulong_def, {}},
      {"QWord to QWord", qword_def, qword_def, {}},
      {"Byte to LongInt", byte_def, longint_def, {}},
      {"LongInt to a C boolean", longint_def, c_boolean, {}},
      {"-5..-1 to Byte", minus_five_to_minus_one, byte_def, {"call zek_rangeerror"}},
      {"-5..-1 to LongWord", minus_five_to_minus_one, ulong_def, {"call zek_rangeerror"}},
      {"-5..-1 to QWord", minus_five_to_minus_one, qword_def, {"call zek_rangeerror"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    hlcg().emit_range_check(&list, in_memory(c.from), c.from, c.to);
    EXPECT_EQ(calls_named(), c.expected);
  }
  active_settings.local_switch_set.exclude(cs_check_range);
  hlcg().emit_range_check(&list, in_memory(word_def), word_def, byte_def);
  EXPECT_TRUE(lines().empty());
}

// An array destination is checked against its index range.
TEST_F(RuntimeCallTest, AnArrayIndexIsCheckedAgainstTheIndexRange) {
  auto* array = keep(carraydef->create(ctor_def_create{}, 3, 7, byte_def));
  array->element_def = byte_def;
  hlcg().emit_range_check(&list, in_memory(longint_def), longint_def, array);
  const lines_t code = calls_named();
  EXPECT_NE(std::find(code.begin(), code.end(), "OP_SUB OS_32 3 -> vreg1"), code.end());
  EXPECT_NE(std::find(code.begin(), code.end(), "load OS_32 4 -> vreg2"), code.end());
}

// ---------------------------------------------------------------------------
// Managed values

TEST_F(RuntimeCallTest, ManagedValuesByKind) {
  struct tcase {
    const char* name;
    void (thlcgobj::*operation)(TAsmList*, tdef*, const treference&);
    tdef* def;
    lines_t expected;
  };
  auto init = &thlcgobj::initialize_managed_value;
  auto addref = &thlcgobj::add_reference_to_managed_value;
  auto final = &thlcgobj::finalize_managed_value;
  // The parameters' stack slots are filled last to first here.
  const lines_t by_address{"address [8] -> vreg1", "param vreg1 -> [ireg1+0]"};
  const lines_t by_value{"load OS_32 OS_32 [8] -> vreg1", "param vreg1 -> [ireg1+0]"};
  auto with = [](lines_t code, const std::string& call) {
    code.push_back(call);
    return code;
  };
  const tcase cases[] = {
      {"AnsiString initialised", init, ansistring, {"store OS_32 0 -> [8]"}},
      {"WideString initialised", init, widestring, {"store OS_32 0 -> [8]"}},
      {"UnicodeString initialised", init, unicodestring, {"store OS_32 0 -> [8]"}},
      {"dynamic array initialised", init, dynamic_array, {"store OS_32 0 -> [8]"}},
      {"interface initialised", init, iunknown_def, {"store OS_32 0 -> [8]"}},
      {"variant initialised", init, variant, with(by_address, "call zek_variant_init")},
      {"AnsiString referenced", addref, ansistring,
       with(by_value, "call zek_ansistr_incr_ref")},
      {"UnicodeString referenced", addref, unicodestring,
       with(by_value, "call zek_unicodestr_incr_ref")},
      {"interface referenced", addref, iunknown_def,
       with(by_value, "call zek_intf_incr_ref")},
      {"dynamic array referenced", addref, dynamic_array,
       with(by_value, "call zek_dynarray_incr_ref")},
      {"WideString referenced", addref, widestring, with(by_address, "call zek_widestr_incr_ref")},
      {"AnsiString finalised", final, ansistring, with(by_address, "call zek_ansistr_decr_ref")},
      {"WideString finalised", final, widestring, with(by_address, "call zek_widestr_decr_ref")},
      {"UnicodeString finalised", final, unicodestring,
       with(by_address, "call zek_unicodestr_decr_ref")},
      {"interface finalised", final, iunknown_def, with(by_address, "call zek_intf_decr_ref")},
      {"variant finalised", final, variant, with(by_address, "call zek_variant_clear")},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    (hlcg().*c.operation)(&list, c.def, at(8));
    EXPECT_EQ(calls_named(), c.expected);
  }
}

// Other managed types go through their initialisation type information,
// passed after the value's address.
TEST_F(RuntimeCallTest, ManagedTypesWithoutAHelperOfTheirOwnUseTheirTypeInformation) {
  const std::string record_table = managed_record->type_info_label(initrtti);
  const std::string array_table = dynamic_array->type_info_label(initrtti);
  struct tcase {
    void (thlcgobj::*operation)(TAsmList*, tdef*, const treference&);
    tdef* def;
    const std::string& table;
    const char* routine;
  };
  const tcase cases[] = {
      {&thlcgobj::initialize_managed_value, managed_record, record_table, "zek_initialize"},
      {&thlcgobj::add_reference_to_managed_value, managed_record, record_table, "zek_addref"},
      {&thlcgobj::finalize_managed_value, managed_record, record_table, "zek_finalize"},
      {&thlcgobj::finalize_managed_value, dynamic_array, array_table, "zek_dynarray_clear"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.routine);
    (hlcg().*c.operation)(&list, c.def, at(8));
    // Last to first here: the table's address goes to the second slot
    // before the value's address goes to the first.
    EXPECT_EQ(calls_named(),
              (lines_t{"address [" + c.table + "+0] -> vreg1", "param vreg1 -> [ireg1+4]",
                       "address [8] -> vreg2", "param vreg2 -> [ireg1+0]",
                       std::string("call ") + c.routine}));
    // The table is referenced, not defined, in the module's data.
    TAsmSymbol* symbol = current_asm_data->find_symbol(c.table);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->bind, AB_EXTERNAL);
  }
  expect_internal_error(201103054,
                        [&] { hlcg().add_reference_to_managed_value(&list, open_array, at(8)); });
  expect_internal_error(201103052,
                        [&] { hlcg().initialize_managed_value(&list, open_array, at(8)); });
  expect_internal_error(201103051,
                        [&] { hlcg().finalize_managed_value(&list, open_array, at(8)); });
}

// On this target the parameters are loaded first to last; a routine that
// does not ask for that gets them last to first.  An array's element count
// is computed before any parameter is loaded.
TEST_F(RuntimeCallTest, ParametersAreLoadedInTheOrderTheRoutineAsksFor) {
  tlocation high;
  clear_location(high, LOC_REGISTER, OS_S32);
  high.reg = ireg(99);
  auto parameter_slots = [](const lines_t& code) {
    lines_t slots;
    for (const std::string& line : code)
      if (line.compare(0, 6, "param ") == 0) slots.push_back(line.substr(line.rfind(' ') + 1));
    return slots;
  };
  hlcg().apply_type_info_routine_to_array(&list, ansistring, at(8), high, "zek_addref_array");
  EXPECT_EQ(parameter_slots(calls_named()), (lines_t{"[ireg1+8]", "[ireg1+4]", "[ireg1+0]"}));

  declare_helpers_first_to_last();
  hlcg().apply_type_info_routine_to_array(&list, ansistring, at(8), high, "zek_addref_array");
  const lines_t code = calls_named();
  EXPECT_EQ(parameter_slots(code), (lines_t{"[ireg1+0]", "[ireg1+4]", "[ireg1+8]"}));
  ASSERT_FALSE(code.empty());
  const auto count = std::find(code.begin(), code.end(), "OP_ADD OS_S32 1 -> vreg1");
  const auto first_parameter = std::find_if(
      code.begin(), code.end(), [](const std::string& line) { return line.starts_with("param"); });
  EXPECT_LT(count, first_parameter) << "the count is computed first";
  EXPECT_EQ(code.back(), "call zek_addref_array");
  EXPECT_NE(std::find(code.begin(), code.end(), "address [8] -> vreg2"), code.end());

  // A constant high bound is passed as the count itself.
  tlocation constant;
  clear_location(constant, LOC_CONSTANT, OS_S32);
  constant.const_value = 4;
  hlcg().apply_type_info_routine_to_array(&list, ansistring, at(8), constant,
                                           "zek_finalize_array");
  const lines_t with_constant = calls_named();
  EXPECT_NE(std::find(with_constant.begin(), with_constant.end(), "param 5 -> [ireg1+8]"),
            with_constant.end());
}

// An open array without a high bound (a C-style routine's) has no element
// count: its elements are left alone rather than counted from an invalid
// location.
TEST_F(RuntimeCallTest, AnArrayWithoutItsHighBoundIsLeftAlone) {
  tlocation invalid;
  clear_location(invalid, LOC_INVALID, OS_NO);
  for (const char* routine : {"zek_addref_array", "zek_finalize_array", "zek_initialize_array"}) {
    SCOPED_TRACE(routine);
    hlcg().apply_type_info_routine_to_array(&list, ansistring, at(8), invalid, routine);
    EXPECT_TRUE(lines().empty());
  }
}

// A record value parameter gains its reference first to last.
TEST_F(RuntimeCallTest, AManagedRecordGainsAReferenceThroughZekAddref) {
  declare_helpers_first_to_last();
  hlcg().add_reference_to_managed_value(&list, managed_record, at(8));
  EXPECT_EQ(calls_named(),
            (lines_t{"address [8] -> vreg1", "param vreg1 -> [ireg1+0]",
                     "address [" + managed_record->type_info_label(initrtti) + "+0] -> vreg2",
                     "param vreg2 -> [ireg1+4]", "call zek_addref"}));
}

// ---------------------------------------------------------------------------
// Copies and calls by name

// The short string's copy gets its maximum length between the two
// addresses, as the open string's hidden high parameter.
TEST_F(RuntimeCallTest, ShortStringAndVariantCopies) {
  declare_helpers_first_to_last();
  auto* string20 = keep(cstringdef->create(ctor_def_create_short_string_type{}, 20, false));
  hlcg().duplicate_shortstring(&list, at(0), at(8), string20);
  EXPECT_EQ(calls_named(),
            (lines_t{"address [8] -> vreg1", "param vreg1 -> [ireg1+0]", "param 20 -> [ireg1+4]",
                     "address [0] -> vreg2", "param vreg2 -> [ireg1+8]",
                     "call zek_shortstr_to_shortstr"}));
  hlcg().duplicate_variant(&list, at(0), at(16), variant);
  EXPECT_EQ(calls_named(),
            (lines_t{"address [0] -> vreg1", "param vreg1 -> [ireg1+0]", "address [16] -> vreg2",
                     "param vreg2 -> [ireg1+4]", "call zek_variant_copy_overwrite"}));
}

TEST_F(RuntimeCallTest, CallsByName) {
  TCGPara result = hlcg().call_runtime_routine_by_name(&list, "zek_rangeerror", {}, nullptr, true);
  result.release_if_temporary();
  const lines_t code = lines();
  ASSERT_EQ(code.size(), 1u);
  EXPECT_EQ(code[0].substr(code[0].size() - 5), " weak");
  // A routine the system unit lacks ends the compile with message 6046.
  EXPECT_THROW(hlcg().call_runtime_routine_by_name(&list, "zek_no_such_helper", {}, nullptr),
               ECompilerAbort);
  ASSERT_FALSE(shown_messages.empty());
  EXPECT_EQ(shown_messages.back().number, 6046);
}

// Nil instances are runtime error 210 under object or range checks.
TEST_F(RuntimeCallTest, NilInstanceCheck) {
  declare_helpers_first_to_last();
  hlcg().emit_instance_pointer_check(&list, void_pointer, ireg(99));
  EXPECT_EQ(calls_named(),
            (lines_t{"load OS_32 0 -> vreg1", "jump if ireg99d OC_NE vreg1 OS_32 to j1",
                     "param 210 -> [ireg1+0]", "call zek_handleerror", "j1:"}));
  active_settings.local_switch_set.exclude(cs_check_range);
  hlcg().emit_instance_pointer_check(&list, void_pointer, ireg(99));
  EXPECT_TRUE(lines().empty());
}

// Floating-point values are copied through float registers, everything
// else through the memory copy.
TEST_F(RuntimeCallTest, BlockCopiesByKind) {
  hlcg().thlcgobj::copy_block_of_def(&list, s64real_def, at(0), at(8));
  EXPECT_EQ(lines(),
            (lines_t{"fload OS_F64 OS_F64 [0] -> freg4", "fstore OS_F64 OS_F64 freg4 -> [8]"}));
  hlcg().thlcgobj::copy_block_of_def(&list, longint_def, at(0), at(8));
  EXPECT_EQ(lines(),
            (lines_t{"load OS_S32 OS_S32 [0] -> ireg4", "store OS_S32 OS_S32 ireg4 -> [8]"}));
  // An unaligned copy is the (target's) block copy.
  hlcg().thlcgobj::copy_unaligned_block_of_def(&list, longint_def, at(0), at(8));
  EXPECT_EQ(lines(), (lines_t{"block 4 [0] -> [8] align 1"}));
}

// ---------------------------------------------------------------------------
// Heap copies of open-array value parameters

TEST_F(RuntimeCallTest, AnOpenArrayValueParameterIsCopiedToTheHeap) {
  declare_helpers_first_to_last();
  tresultcopyinghlcg generator;
  current_high_level_generator = &generator;
  auto* words = keep(carraydef->create(ctor_def_create_open{}));
  words->element_def = word_def;
  words->range_def = longint_def;
  tlocation high;
  clear_location_to_reference(high, LOC_REFERENCE, OS_S32, 4, tvolatilityset{});
  high.mem_ref = at(4);
  generator.heap_copy_of_open_array_parameter(&list, at(16), high, words, ireg(99));
  EXPECT_TRUE(routine.flags.contains(pi_has_open_array_parameter));
  // Size (high + 1) * 2 in vreg2, the data's address in vreg3, the block
  // in the destination register; then Move(data, block, size).
  EXPECT_EQ(calls_named(),
            (lines_t{"load OS_S32 OS_S32 [4] -> vreg1", "move OS_S32 OS_S32 vreg1 -> vreg2",
                     "OP_ADD OS_S32 1 -> vreg2", "OP_IMUL OS_S32 2 -> vreg2",
                     "address [16] -> vreg3", "param vreg2 -> [ireg1+0]", "call zek_getmem",
                     "result ireg0 -> ireg99d", "param vreg3 -> [ireg1+0]",
                     "param ireg99d -> [ireg1+4]", "param vreg2 -> [ireg1+8]", "call MOVE"}));
  tlocation pointer;
  clear_location(pointer, LOC_REGISTER, OS_32);
  pointer.reg = ireg(99);
  generator.free_heap_copy_of_open_array_parameter(&list, words, pointer);
  EXPECT_EQ(calls_named(), (lines_t{"param ireg99d -> [ireg1+0]", "call zek_freemem"}));
}

// ---------------------------------------------------------------------------
// Module services of the type-information writer

TEST_F(RuntimeCallTest, InitialisationCodeOfTheCurrentModule) {
  module->module_flags.exclude(mf_init);
  const bool before = any_module_has_init_code();
  module->module_flags.include(mf_init);
  EXPECT_TRUE(any_module_has_init_code());
  module->module_flags.exclude(mf_init);
  EXPECT_EQ(any_module_has_init_code(), before);
}

}  // namespace
