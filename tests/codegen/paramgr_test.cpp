// The generic parameter manager on the recording target: stack sizes by
// parameter kind, hidden high parameters by calling convention, the
// locations of a routine's parameters, releasing locations and the
// compact description of a part.

#include "codegen/paramgr.h"

#include <memory>

#include "driver/options.h"
#include "recording_target.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "tests/nodes/node_kinds_fixture.h"

namespace {

// The fixture points the global parameter_manager at its own recording manager, so generic code
// reached through the global and direct calls on manager use the same object. The recording class
// supplies the target-dependent answers and tparamanager everything else.
class GenericParamgrTest : public NodeKindsTest {
protected:
  // size_sint_def must be set before a test calls array(), which passes it to each tarraydef. The
  // convention set holds cdecl and cppdecl, the two for which the high-parameter test expects no
  // hidden bound.
  void SetUp() override {
    NodeKindsTest::SetUp();
    size_sint_def = longint_def;
    cdecl_like_conventions = tproccalloptions{pocall_cdecl, pocall_cppdecl};
  }
  // Elements are byte_def, so the byte size equals the element count: array(0, 11) is 12 bytes,
  // over the manager's limit of 8. The range 0 to -1 is empty and serves for open arrays, which
  // are told apart by their options.
  tarraydef* array(int32_t low, int32_t high, tarraydefoptions options = {}) {
    auto* def = keep(new tarraydef(ctor_def_create{}, low, high, size_sint_def));
    def->element_def = byte_def;
    def->array_options = options;
    return def;
  }
  tsavedglobal<tproccalloptions> saved_cdecl{cdecl_like_conventions};
  // The address is taken before manager is constructed, which is valid as long as nothing calls
  // through it until the fixture is complete.
  tsavedglobal<tparamanager*> saved_manager{parameter_manager, &manager};
  trecordingparamanager manager;
};

// An address takes 4 bytes whatever it points to, so the 12-byte array gives 4 both as var and as
// value. An int64 is exactly 8 bytes and still goes by value. The byte gives 1 because rounding to
// a slot happens later, in assign_parameter_locations.
TEST_F(GenericParamgrTest, StackSizesFollowTheParameterKind) {
  tdef* twelve = array(0, 11);
  tdef* open = array(0, -1, tarraydefoptions{ado_OpenArray});
  tdef* of_const = array(0, -1, tarraydefoptions{ado_IsArrayOfConst, ado_OpenArray});
  struct tcase {
    const char* what;
    tvarspez kind;
    tdef* def;
    int32_t size;
  } cases[] = {
      {"var longint", vs_var, longint_def, 4},
      {"var of a large array", vs_var, twelve, 4},
      {"out", vs_out, twelve, 4},
      {"constref", vs_constref, byte_def, 4},
      {"value longint", vs_value, longint_def, 4},
      {"value byte", vs_value, byte_def, 1},
      {"value int64", vs_value, int64_def, 8},
      {"value large array by reference", vs_value, twelve, 4},
      {"const open array", vs_const, open, 4},
      {"value array of const", vs_value, of_const, 0},
      {"final", vs_final, longint_def, -1},
  };
  for (const tcase& c : cases)
    EXPECT_EQ(manager.parameter_stack_size(c.kind, c.def, pocall_pascal), c.size) << c.what;
}

TEST_F(GenericParamgrTest, HiddenHighParametersDependOnTheConvention) {
  tdef* open = array(0, -1, tarraydefoptions{ado_OpenArray});
  // Fixed bounds are known from the type, so no high bound is passed even under a convention that
  // passes one for open arrays.
  tdef* fixed = array(0, 3);
  EXPECT_TRUE(manager.passes_hidden_high_parameter(vs_value, open, pocall_pascal));
  EXPECT_TRUE(manager.passes_hidden_high_parameter(vs_const, open, pocall_stdcall));
  EXPECT_FALSE(manager.passes_hidden_high_parameter(vs_value, open, pocall_cdecl));
  EXPECT_FALSE(manager.passes_hidden_high_parameter(vs_value, open, pocall_cppdecl));
  EXPECT_FALSE(manager.passes_hidden_high_parameter(vs_value, fixed, pocall_pascal));
  EXPECT_TRUE(manager.passes_hidden_high_parameter(vs_value, openshortstring_def, pocall_pascal));
  // Without a hidden high parameter the callee has no way to learn the range.
  EXPECT_FALSE(manager.open_array_range_known_to_callee(vs_value, open, pocall_cdecl));
  // The front end's set is the C-like conventions.
  EXPECT_EQ(&no_high_parameter_conventions, &cdecl_like_conventions);
}

TEST_F(GenericParamgrTest, LocationsOfRoutineParameters) {
  auto routine = std::make_unique<tprocdef>(2, false);
  auto* first = new tparavarsym("A", 1, vs_value, longint_def, tvaroptions{});
  auto* second = new tparavarsym("B", 2, vs_var, int64_def, tvaroptions{});
  routine->para_symtable->add_symbol(first, false);
  routine->para_symtable->add_symbol(second, false);
  // The manager walks para_list when it places parameters, so the list is rebuilt after both
  // symbols are in the table.
  routine->rebuild_param_list();

  TCGPara location;
  // Numbers start at 1, so 2 is B. As a var parameter it is a 4-byte address placed after A's 4
  // bytes, hence displacement 4 and size 4 although its type is int64.
  manager.location_of_routine_parameter(nullptr, routine.get(), 2, location);
  ASSERT_NE(location.first_location, nullptr);
  EXPECT_EQ(location.first_location->loc_kind, LOC_REFERENCE);
  EXPECT_EQ(location.first_location->stack_ref.disp, 4);
  EXPECT_EQ(location.byte_size, 4);
  // A copy: changing it leaves the parameter's own location alone.
  location.first_location->stack_ref.disp = 99;
  EXPECT_EQ(second->caller_location.first_location->stack_ref.disp, 4);
  // These are the numbers just outside the valid range of 1 to 2.
  for (int32_t number : {0, 3})
    expect_internal_error(ie_routine_parameter_number, [&] {
      manager.location_of_routine_parameter(nullptr, routine.get(), number, location);
    });
  // A's value at 0 and B's address at 4 give 8; B by value would have needed 12.
  EXPECT_EQ(manager.parameter_area_size(routine.get()), 8);
}

TEST_F(GenericParamgrTest, ReleasingLocationsAndTheirCompactForm) {
  TCGPara location;
  TCGParaLocation* slot = location.append_location();
  slot->loc_kind = LOC_REFERENCE;
  slot->stack_ref.index_reg = make_register(R_INTREGISTER, R_SUBNONE, 1);
  slot->stack_ref.disp = -8;
  TCGParaLocation* nothing = location.append_location();
  // The void part needs no release either, yet it still gets an entry in the compact form, which
  // is why two are expected.
  nothing->loc_kind = LOC_VOID;
  manager.release_parameter_location(nullptr, location);  // nothing to release
  EXPECT_TRUE(manager.location_part_on_stack(slot));

  trttiparalocs compact;
  manager.rtti_parameter_locations(compact, location.first_location);
  ASSERT_EQ(compact.size(), 2u);
  // For a stack part the class combines 128 with the type of the index register, and the entry's
  // register and offset give the address.
  EXPECT_EQ(compact[0].loc_class, 128 | R_INTREGISTER);
  EXPECT_EQ(compact[0].reg_index, 1);
  EXPECT_EQ(compact[0].frame_offset, -8);

  // Flags are neither a stack slot, a register nor an empty part, so releasing them is an internal
  // error.
  TCGPara flags;
  flags.append_location()->loc_kind = LOC_FLAGS;
  expect_internal_error(ie_release_parameter_location_kind,
                        [&] { manager.release_parameter_location(nullptr, flags); });
}

// The recording manager overrides none of the methods called on it here, so these are the base
// class's answers.
TEST_F(GenericParamgrTest, GenericAnswers) {
  EXPECT_EQ(manager.callee_saved_int_registers(pocall_pascal), tcpuregisterarray{65535});
  EXPECT_TRUE(manager.outgoing_parameters_pushed());
  EXPECT_FALSE(manager.passes_copy_out_parameter(vs_out, longint_def, pocall_pascal));
  EXPECT_EQ(manager.parameter_alignment(pocall_cdecl), 1);
  expect_internal_error(ie_explicit_result_register,
                        [&] { manager.explicit_result_register(nullptr, "r0"); });
  TCGPara result;
  manager.default_result_location(result);
  EXPECT_TRUE(result.is_temporary);
  ASSERT_NE(result.first_location, nullptr);
  EXPECT_EQ(result.first_location->loc_kind, LOC_REGISTER);
  EXPECT_EQ(result.byte_size, 4);
  // A plain tparamanager cannot decide between value and reference; a target has to override that
  // method, as the recording manager does.
  tparamanager generic;
  expect_internal_error(211, [&] {
    generic.passes_parameter_by_reference(vs_value, longint_def, pocall_pascal);
  });
}

}  // namespace
