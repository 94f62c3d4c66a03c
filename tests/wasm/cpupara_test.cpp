// The WebAssembly parameter manager: which parameters travel by address,
// the size class and def of each parameter's location, the numbering of
// parameters as locals on the callee side, result locations and the
// hidden-result rule.

#include "wasm/cpupara.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "driver/options.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/nodes/node_kinds_fixture.h"
#include "tests/support/internal_errors.h"
#include "wasm/cpubase.h"
#include "wasm/hlcgcpu.h"

namespace {

// Builds small types and routines, hands them to a tcpuparamanager and compares the locations it
// computes with tables of expected values. The fixture's helpers make records, sets, method
// pointers and routines. Parameter locations are then read back from the routine's own parameter
// symbols, one set for the caller and one for the callee, while result locations come from the
// routine or from an object the test passes in. During a test the global parameter_manager points
// at the fixture's manager, because compute_param_locations is not handed one. The numbers in the
// locations are slots, not byte offsets.
class CpuParamgrTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    // Set after the base class has done its own setup, so that nothing there can replace it. The
    // tests that use pocall_cdecl depend on this set.
    cdecl_like_conventions = tproccalloptions{pocall_cdecl, pocall_cppdecl};
  }

  // A record of the field types in order, laid out as declared.
  trecorddef* record_of(std::initializer_list<tdef*> field_types) {
    // The record is created around its symbol table while that is still empty, and the fields are
    // added afterwards. An empty list therefore gives a record without fields, which one of the
    // tests below needs.
    auto* members = new trecordsymtable("TRec", 0, 1);
    trecorddef* def = keep(crecorddef->create(ctor_def_create{}, "TRec", members));
    int32_t number = 0;
    for (tdef* type : field_types) {
      auto* field = new tfieldvarsym(ctor_sym_create{}, "F" + std::to_string(++number), vs_value,
                                     type, tvaroptions{});
      members->add_symbol(field, true);
      // Placing follows the order of the list, so two words lie one after the other and make a
      // record of 4 bytes.
      members->place_field(field, vis_public);
    }
    // Padding comes after the last field, because it completes the size that the fields have built
    // up.
    members->pad_to_alignment();
    return def;
  }
  // The set covers the elements 0 to high with one bit each: 31 gives 32 bits or 4 bytes, 255
  // gives 256 bits or 32 bytes.
  tsetdef* set_of(int64_t high) {
    return keep(new tsetdef(ctor_def_create{}, byte_def, 0, high, false));
  }
  tprocvardef* method_pointer() {
    auto* def = keep(new tprocvardef(ctor_def_create{}, 1, false));
    // This option is the only thing that sets the def apart from the plain procedure variable in
    // the by-address test, and it changes the expected answer there.
    def->proc_options.include(po_methodpointer);
    return def;
  }
  // A routine with parameters of the kinds and types, in order.
  tprocdef* routine_of(std::initializer_list<std::pair<tvarspez, tdef*>> parameters,
                       tdef* result = nullptr,
                       tproccalloption convention = pocall_pascal) {
    auto* routine = keep(new tprocdef(2, false));
    routine->calling_convention = convention;
    // A missing result type means a procedure, whose result location is then LOC_VOID.
    routine->return_def = result != nullptr ? result : void_def;
    uint16_t number = 0;
    for (const auto& [kind, type] : parameters) {
      // Parameters are numbered from 1, so the first is P1, while its slot in the computed
      // locations is 0.
      ++number;
      routine->para_symtable->add_symbol(
          new tparavarsym("P" + std::to_string(number), number, kind, type, tvaroptions{}),
          false);
    }
    // The tests and the manager's results are reached through para_list, so it has to be rebuilt
    // once the last parameter is in the symbol table.
    routine->rebuild_param_list();
    return routine;
  }

  // Members are initialized before SetUp runs, so this holds the set as it was before SetUp
  // assigns the test's own.
  tsavedglobal<tproccalloptions> saved_cdecl{cdecl_like_conventions};
  tcpuparamanager manager;
  // Declared after manager and so destroyed before it: the global pointer is put back while the
  // manager still exists.
  tsavedglobal<tparamanager*> saved_manager{parameter_manager, &manager};
};

TEST_F(CpuParamgrTest, ValueOrAddressByTypeAndKind) {
  // one_longint and two_words both take 4 bytes, yet only the first travels by value; the single
  // field decides, not the size. The nested record shows that the rule looks through a record
  // inside a record, and the const row that the same record goes by address when it is a const
  // parameter.
  trecorddef* one_longint = record_of({longint_def});
  trecorddef* two_words = record_of({word_def, word_def});
  trecorddef* nested = record_of({one_longint});
  tarraydef* three_bytes = static_array(0, 2, byte_def);
  // A high bound below the low one leaves no elements, and such an array is expected to go by
  // value, unlike the array of 3 bytes.
  tarraydef* empty = static_array(1, 0, byte_def);
  tarraydef* open = keep(carraydef->create(ctor_def_create{}, 0, -1, longint_def));
  // The bounds 0 to -1 alone do not make an open array; the option does.
  open->array_options.include(ado_OpenArray);
  open->assign_element_type(byte_def);
  tprocvardef* plain_procedure = keep(new tprocvardef(ctor_def_create{}, 1, false));
  struct tcase {
    const char* what;
    tvarspez kind;
    tdef* def;
    tproccalloption convention;
    bool by_address;
  } cases[] = {
      {"var longint", vs_var, longint_def, pocall_pascal, true},
      {"out longint", vs_out, longint_def, pocall_pascal, true},
      {"constref byte", vs_constref, byte_def, pocall_pascal, true},
      {"value longint", vs_value, longint_def, pocall_pascal, false},
      {"record {LongInt} by value", vs_value, one_longint, pocall_pascal, false},
      {"record {LongInt} as const", vs_const, one_longint, pocall_pascal, true},
      {"record {record {LongInt}}", vs_value, nested, pocall_pascal, false},
      {"record of two words", vs_value, two_words, pocall_pascal, true},
      {"static array of 3 bytes", vs_value, three_bytes, pocall_pascal, true},
      {"empty static array", vs_value, empty, pocall_pascal, false},
      {"open array", vs_value, open, pocall_pascal, true},
      {"dynamic array", vs_value, dynamic_array(byte_def), pocall_pascal, false},
      {"shortstring", vs_value, shortstring_def, pocall_pascal, true},
      {"4-byte set", vs_value, set_of(31), pocall_pascal, false},
      {"32-byte set", vs_value, set_of(255), pocall_pascal, true},
      {"method pointer", vs_value, method_pointer(), pocall_pascal, true},
      {"method pointer under cdecl", vs_value, method_pointer(), pocall_cdecl, false},
      {"plain procedure variable", vs_value, plain_procedure, pocall_pascal, false},
      {"double", vs_value, s64real_def, pocall_pascal, false},
  };
  for (const tcase& c : cases)
    EXPECT_EQ(manager.passes_parameter_by_reference(c.kind, c.def, c.convention), c.by_address)
        << c.what;
  // A missing type has no answer of its own, neither value nor address, and must end in the
  // internal error.
  expect_internal_error(ie_paramgr_by_reference_not_built, [&] {
    manager.passes_parameter_by_reference(vs_value, nullptr, pocall_pascal);
  });
}

TEST_F(CpuParamgrTest, SingleFieldRecordsAndArrays) {
  EXPECT_TRUE(tcpuparamanager::is_single_field_record(record_of({longint_def})));
  EXPECT_TRUE(tcpuparamanager::is_single_field_record(record_of({s64real_def})));
  EXPECT_FALSE(tcpuparamanager::is_single_field_record(record_of({word_def, word_def})));
  EXPECT_FALSE(tcpuparamanager::is_single_field_record(record_of({})));
  // Three bytes is no register size.
  EXPECT_FALSE(tcpuparamanager::is_single_field_record(
      record_of({static_array(0, 2, byte_def)})));
  // The check looks through a one-element array to its element: the bounds 0 to 0 hold one double
  // of 8 bytes.
  EXPECT_TRUE(tcpuparamanager::is_single_field_record(
      record_of({static_array(0, 0, s64real_def)})));
  // Two words fill 4 bytes, the size of a LongInt, but there are two elements, so a fitting size
  // is not enough.
  EXPECT_FALSE(tcpuparamanager::is_single_field_record(
      record_of({static_array(0, 1, word_def)})));
  // The number of elements counts, not the bounds: 5 to 5 is 5 - 5 + 1 = 1 element.
  EXPECT_TRUE(tcpuparamanager::is_single_element_array(static_array(5, 5, longint_def)));
  EXPECT_FALSE(tcpuparamanager::is_single_element_array(static_array(0, 3, byte_def)));
}

// Every parameter is one reference part with alignment 1, numbered by its
// position; the callee side reads it from that local, the caller side
// from the operand stack.
TEST_F(CpuParamgrTest, ParametersAreNumberedLocalsOfEachSide) {
  trecorddef* one_longint = record_of({longint_def});
  trecorddef* one_single = record_of({s32real_def});
  tdef* small_set = set_of(31);
  tdef* large_set = set_of(255);
  tprocdef* routine = routine_of({{vs_value, one_longint},
                                  {vs_const, one_longint},
                                  {vs_value, shortstring_def},
                                  {vs_value, small_set},
                                  {vs_value, large_set},
                                  {vs_value, byte_def},
                                  {vs_value, word_def},
                                  {vs_value, one_single},
                                  {vs_var, int64_def},
                                  {vs_value, int64_def}});
  // The rows stand in the order of the parameters above, because the loop uses one index for both
  // and also expects it as the slot.
  struct texpected {
    const char* what;
    TCgSize size;
    tdef* def;  // nil: the shared pointer to the parameter's type
  } expected[] = {
      {"record {LongInt} by value", OS_32, one_longint},
      {"record {LongInt} as const", OS_32, nullptr},
      {"shortstring", OS_32, nullptr},
      {"4-byte set", OS_32, small_set},
      {"32-byte set", OS_32, nullptr},
      {"byte as the signed 8-bit type", OS_8, shortint_def},
      {"word as the signed 16-bit type", OS_16, smallint_def},
      {"record {Single}", OS_F32, one_single},
      {"var int64", OS_32, nullptr},
      {"int64", OS_S64, int64_def},
  };
  for (tcallercallee side : {callerside, calleeside}) {
    // The return value is the number of slots used, one for each of the ten parameters whatever
    // their size. Each side fills its own location, so the second pass leaves the first one's
    // results in place.
    EXPECT_EQ(manager.assign_parameter_locations(routine, side), 10);
    // The callee finds parameters among its locals, the caller on the evaluation stack; only this
    // register differs between the two sides.
    const TRegister index =
        side == calleeside ? NR_LOCAL_STACK_POINTER_REG : NR_EVAL_STACK_TOP_POINTER_REG;
    for (int32_t i = 0; i < 10; ++i) {
      SCOPED_TRACE(std::string(expected[i].what) + (side == calleeside ? " callee" : " caller"));
      const tparavarsym* parameter = routine->para_list->item_at(i);
      const TCGPara& location =
          side == calleeside ? parameter->callee_location : parameter->caller_location;
      tdef* def = expected[i].def;
      if (def == nullptr) {
        // The cast below is valid only for a pointer def, so any other kind has to stop the test
        // here.
        ASSERT_EQ(location.para_def->kind, pointerdef);
        EXPECT_EQ(static_cast<tpointerdef*>(location.para_def)->pointed_def,
                  parameter->var_type);
        // The pointer def comes from the manager and cannot be named in the table. Once its target
        // is checked, it becomes the expected value, so that the location's part must carry the
        // very same def.
        def = location.para_def;
      }
      EXPECT_EQ(location.align_bytes, 1);
      EXPECT_EQ(location.cg_size, expected[i].size);
      // For a parameter passed by address this is the size of the address: the 32-byte set is
      // expected with OS_32 and so takes 4 bytes.
      EXPECT_EQ(location.byte_size, operand_size_bytes[expected[i].size]);
      EXPECT_EQ(location.para_def, def);
      ASSERT_EQ(location.location_count(), 1);
      const TCGParaLocation* part = location.first_location;
      EXPECT_EQ(part->loc_kind, LOC_REFERENCE);
      EXPECT_EQ(part->loc_size, expected[i].size);
      EXPECT_EQ(part->loc_def, def);
      EXPECT_EQ(part->stack_ref.index_reg, index);
      // The displacement is the parameter's position: the final int64 is at 9, however many bytes
      // the parameters before it take.
      EXPECT_EQ(part->stack_ref.disp, i);
    }
  }
  // The result location of the side is stored with the parameters.
  EXPECT_EQ(routine->result_location(calleeside).first_location->loc_kind, LOC_VOID);
  EXPECT_EQ(routine->result_location(callerside).first_location->loc_kind, LOC_VOID);
}

// The call that stopped every compile with parameters on this target: its
// locations must carry an alignment and the routine a result location.
TEST_F(CpuParamgrTest, ComputedLocationsOfACallCarryAlignmentAndResult) {
  tprocdef* routine = routine_of({{vs_value, longint_def}});
  routine->compute_param_locations(callbothsides);
  const tparavarsym* parameter = routine->para_list->item_at(0);
  EXPECT_EQ(parameter->caller_location.align_bytes, 1);
  EXPECT_EQ(parameter->callee_location.align_bytes, 1);
  // The area is counted in slots, so one LongInt makes 1 and not 4.
  EXPECT_EQ(routine->caller_arg_area_size, 1);
  const TCGPara& result = routine->result_location(callerside);
  // Even a procedure without a result has a location part, marked LOC_VOID with size 0; code that
  // reads the part relies on it being there.
  ASSERT_NE(result.first_location, nullptr);
  EXPECT_EQ(result.first_location->loc_kind, LOC_VOID);
  EXPECT_EQ(result.cg_size, OS_NO);
  EXPECT_EQ(result.byte_size, 0);
  EXPECT_EQ(result.align_bytes, 1);
}

TEST_F(CpuParamgrTest, ResultLocations) {
  trecorddef* one_longint = record_of({longint_def});
  struct tcase {
    const char* what;
    tdef* result;
    tproctypeoption kind;
    // When set, this type replaces the routine's own result type: a LongInt function forced to
    // int64 gives OS_S64 and 8 bytes.
    tdef* forced;
    // Small results carry a signed size class where parameters do not: a byte is OS_S8 here but
    // OS_8 as a parameter, with shortint_def as the def in both.
    TCgSize size;
    int64_t bytes;
    tdef* def;
  } cases[] = {
      {"longint", longint_def, potype_function, nullptr, OS_S32, 4, longint_def},
      {"byte as the signed 8-bit type", byte_def, potype_function, nullptr, OS_S8, 1,
       shortint_def},
      {"double", s64real_def, potype_function, nullptr, OS_F64, 8, s64real_def},
      {"record {LongInt}", one_longint, potype_function, nullptr, OS_32, 4, one_longint},
      {"constructor", void_pointer, potype_constructor, nullptr, OS_32, 4, void_pointer},
      {"forced int64", longint_def, potype_function, int64_def, OS_S64, 8, int64_def},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    tprocdef* routine = routine_of({}, c.result);
    // The kind has to be set before the location is asked for, since routine_of has no argument
    // for it.
    routine->proc_type = c.kind;
    TCGPara location;
    manager.function_result_location(location, routine, calleeside, c.forced);
    EXPECT_EQ(location.align_bytes, 1);
    EXPECT_EQ(location.cg_size, c.size);
    EXPECT_EQ(location.byte_size, c.bytes);
    EXPECT_EQ(location.para_def, c.def);
    // Only a location made for a forced type is marked temporary.
    EXPECT_EQ(location.is_temporary, c.forced != nullptr);
    ASSERT_EQ(location.location_count(), 1);
    EXPECT_EQ(location.first_location->loc_kind, LOC_REFERENCE);
    // The result sits on top of the evaluation stack even though the callee side is asked for,
    // unlike parameters, which that side reads from locals.
    EXPECT_EQ(location.first_location->stack_ref.index_reg, NR_EVAL_STACK_TOP_POINTER_REG);
    EXPECT_EQ(location.first_location->stack_ref.disp, 0);
  }
}

TEST_F(CpuParamgrTest, SingleFieldRecordResultsComeBackAsValues) {
  trecorddef* one_longint = record_of({longint_def});
  trecorddef* two_longints = record_of({longint_def, longint_def});
  tprocdef* routine = routine_of({});
  EXPECT_FALSE(manager.result_via_hidden_parameter(one_longint, routine));
  EXPECT_TRUE(manager.result_via_hidden_parameter(two_longints, routine));
  EXPECT_TRUE(manager.result_via_hidden_parameter(shortstring_def, routine));
  EXPECT_FALSE(manager.result_via_hidden_parameter(longint_def, routine));
  // A constructor's record result goes through the shared rule first.
  routine->proc_type = potype_constructor;
  // The type is the one that came back as a value above; only the routine's kind has changed, and
  // that turns the answer round.
  EXPECT_TRUE(manager.result_via_hidden_parameter(one_longint, routine));
}

TEST_F(CpuParamgrTest, VariableArgumentsFollowTheParametersOnTheCallerSide) {
  tprocdef* routine = routine_of({{vs_value, longint_def}}, nullptr, pocall_cdecl);
  routine->proc_options.include(po_varargs);
  tvarargsparalist varargs;
  // The extra arguments have numbers of their own, again from 1, but their slots go on after the
  // declared parameters: the LongInt takes 0, V1 takes 1 and V2 takes 2, which makes 3 in all.
  varargs.push_back(std::make_unique<tparavarsym>("V1", 1, vs_value, s64real_def, tvaroptions{}));
  varargs.push_back(std::make_unique<tparavarsym>("V2", 2, vs_value, byte_def, tvaroptions{}));
  EXPECT_EQ(manager.assign_parameter_locations_with_varargs(routine, callerside, &varargs), 3);
  const TCGPara& second = varargs[1]->caller_location;
  EXPECT_EQ(second.first_location->stack_ref.disp, 2);
  // An extra argument gets the same treatment as a declared parameter, so a byte becomes the
  // signed 8-bit type here too.
  EXPECT_EQ(second.para_def, shortint_def);
  EXPECT_EQ(varargs[0]->caller_location.cg_size, OS_F64);
  // Without a list, the parameters alone.
  EXPECT_EQ(manager.assign_parameter_locations_with_varargs(routine, calleeside), 1);
  // Extra arguments are placed for the caller only; passing a list for the callee side is an
  // internal error, while the call above without one is allowed.
  expect_internal_error(ie_wasm_varargs_callee_side, [&] {
    manager.assign_parameter_locations_with_varargs(routine, calleeside, &varargs);
  });
}

TEST_F(CpuParamgrTest, FixedAnswers) {
  EXPECT_EQ(manager.callee_saved_int_registers(pocall_pascal), tcpuregisterarray{0});
  // This answer and the next are given for a null argument, so neither depends on a location or a
  // routine being there.
  EXPECT_TRUE(manager.location_part_on_stack(nullptr));
  EXPECT_TRUE(manager.signature_must_match_exactly(nullptr));
  TCGPara any;
  EXPECT_FALSE(manager.parameter_used_in_place(any));
  tarraydef* of_const = keep(carraydef->create(ctor_def_create{}, 0, -1, longint_def));
  // Both options are set: the def is an array of const as well as an open array.
  of_const->array_options = tarraydefoptions{ado_IsArrayOfConst, ado_OpenArray};
  of_const->assign_element_type(byte_def);
  EXPECT_TRUE(manager.open_array_range_known_to_callee(vs_value, of_const, pocall_cdecl));
  // A shortstring passed by value still travels by address, so it takes the 4 bytes of the address
  // and not the size of the string.
  EXPECT_EQ(manager.parameter_stack_size(vs_value, shortstring_def, pocall_pascal), 4);
}

}  // namespace
