// What the parameter manager answers the node passes: which value
// parameters go by address, which results come back through a hidden
// parameter, and which parameters carry a hidden high bound.

#include "codegen/paramgr.h"

#include "node_kinds_fixture.h"
#include "driver/options.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"

namespace {

// Adds to the base fixture two builders for definitions that differ in one option only, so a
// differing answer can be traced to that option. Both builders pass each new definition through
// keep().
class ParamgrTest : public NodeKindsTest {
protected:
  // The base set-up must run first because the next assignment reads longint_def. size_sint_def
  // must be set before a test calls array(), which uses it as the index type of every array it
  // builds.
  void SetUp() override {
    NodeKindsTest::SetUp();
    size_sint_def = longint_def;
  }
  // An array of bytes; a static one without options.
  tarraydef* array(int32_t low, int32_t high, tarraydefoptions options = {}) {
    // The bounds are inclusive: 0 and 2 give three elements. Open and dynamic arrays are built
    // with 0 and -1, an empty range, as their length is not part of the type.
    auto* def = keep(new tarraydef(ctor_def_create{}, low, high, size_sint_def));
    def->element_def = byte_def;
    def->array_options = options;
    return def;
  }
  tprocvardef* procvar(bool method) {
    auto* def = keep(new tprocvardef(ctor_def_create{}, 1, true));
    // With this option the value is a code pointer plus an instance pointer; without it, a code
    // pointer alone.
    if (method) def->proc_options.include(po_methodpointer);
    return def;
  }
};

TEST_F(ParamgrTest, ValueParametersGoByAddressByTheirType) {
  // Restores the set when the test ends, so the convention included next does not leak into other
  // tests. It has to be constructed before that change.
  tsavedglobal<tproccalloptions> saved_cdecl{cdecl_like_conventions};
  cdecl_like_conventions.include(pocall_cdecl);
  tstringdef* shortstr = keep(new tstringdef(ctor_def_create_short_string_type{}, 255, true));
  tstringdef* ansistr = keep(new tstringdef(ctor_def_create_ansi_string_type{}, 0, true));
  // At one bit per element, 0..31 needs 32 bits and 0..255 needs 256. The table expects the first
  // to travel as a value and the second by address.
  tsetdef* small_set = keep(new tsetdef(ctor_def_create{}, byte_def, 0, 31, true));
  tsetdef* big_set = keep(new tsetdef(ctor_def_create{}, byte_def, 0, 255, true));
  // Three bytes are less than a pointer takes, yet the table still expects an address, so being
  // small does not make a static array a value.
  tdef* three_bytes = array(0, 2);
  // Same bounds as the open array below; only the option differs, and the expected answers are
  // opposite.
  tdef* dynamic = array(0, -1, tarraydefoptions{ado_IsDynamicArray});
  tdef* open = array(0, -1, tarraydefoptions{ado_OpenArray});
  tdef* formal = keep(new tformaldef(ctor_def_create{}, false));
  tdef* variant = keep(new tvariantdef(ctor_def_create{}, vt_normalvariant));
  // The rows fill these fields by position, so a reordered field needs every row changed.
  struct tcase {
    const char* what;
    tvarspez kind;
    tdef* def;
    tproccalloption convention;
    bool by_address;
  } cases[] = {
      {"var longint", vs_var, longint_def, pocall_pascal, true},
      {"out longint", vs_out, longint_def, pocall_pascal, true},
      {"constref longint", vs_constref, longint_def, pocall_pascal, true},
      {"value longint", vs_value, longint_def, pocall_pascal, false},
      {"const double", vs_const, s64real_def, pocall_pascal, false},
      {"shortstring", vs_value, shortstr, pocall_pascal, true},
      {"ansistring", vs_value, ansistr, pocall_pascal, false},
      {"set of 32", vs_value, small_set, pocall_pascal, false},
      {"set of 256", vs_value, big_set, pocall_pascal, true},
      {"array of 3 bytes", vs_value, three_bytes, pocall_pascal, true},
      {"dynamic array", vs_value, dynamic, pocall_pascal, false},
      {"open array", vs_const, open, pocall_pascal, true},
      {"formal", vs_const, formal, pocall_pascal, true},
      {"variant", vs_value, variant, pocall_pascal, true},
      {"pointer", vs_value, void_pointer, pocall_pascal, false},
      {"method pointer", vs_value, procvar(true), pocall_pascal, true},
      {"method pointer, cdecl", vs_value, procvar(true), pocall_cdecl, false},
      {"procedure variable", vs_value, procvar(false), pocall_pascal, false},
  };
  // EXPECT_EQ does not stop at a failure, so every row is checked, and the label tells which one
  // failed.
  for (const tcase& c : cases)
    EXPECT_EQ(parameter_manager->passes_parameter_by_reference(c.kind, c.def, c.convention),
              c.by_address)
        << c.what;
}

TEST_F(ParamgrTest, HiddenHighParameterAndKnownRange) {
  tsavedglobal<tproccalloptions> saved_cdecl{cdecl_like_conventions};
  cdecl_like_conventions.include(pocall_cdecl);
  tdef* open = array(0, -1, tarraydefoptions{ado_OpenArray});
  tdef* of_const = array(0, -1, tarraydefoptions{ado_IsArrayOfConst});
  tdef* dynamic = array(0, -1, tarraydefoptions{ado_IsDynamicArray});
  EXPECT_TRUE(parameter_manager->passes_hidden_high_parameter(vs_const, open, pocall_pascal));
  EXPECT_FALSE(parameter_manager->passes_hidden_high_parameter(vs_const, open, pocall_cdecl));
  // A dynamic array carries its own length, so the callee needs no extra bound.
  EXPECT_FALSE(parameter_manager->passes_hidden_high_parameter(vs_value, dynamic, pocall_pascal));
  // An array of const keeps its range even where no high bound is passed.
  EXPECT_TRUE(parameter_manager->open_array_range_known_to_callee(vs_const, of_const, pocall_cdecl));
  // For a plain open array the known range follows the hidden bound: absent under cdecl here,
  // present under pascal below.
  EXPECT_FALSE(parameter_manager->open_array_range_known_to_callee(vs_const, open, pocall_cdecl));
  EXPECT_TRUE(parameter_manager->open_array_range_known_to_callee(vs_const, open, pocall_pascal));
}

TEST_F(ParamgrTest, ResultsThroughAHiddenParameter) {
  // One routine serves the whole test, so the table has to run before its proc_type is changed to
  // a constructor.
  tprocdef routine(2, false);
  tstringdef* shortstr = keep(new tstringdef(ctor_def_create_short_string_type{}, 255, true));
  // As a value parameter this type is not passed by address, but as a result it needs the hidden
  // parameter because it is managed.
  tstringdef* ansistr = keep(new tstringdef(ctor_def_create_ansi_string_type{}, 0, true));
  tsetdef* small_set = keep(new tsetdef(ctor_def_create{}, byte_def, 0, 31, true));
  tsetdef* big_set = keep(new tsetdef(ctor_def_create{}, byte_def, 0, 255, true));
  struct tcase {
    const char* what;
    tdef* def;
    bool hidden;
  } cases[] = {
      {"longint", longint_def, false},   {"double", s64real_def, false},
      {"shortstring", shortstr, true},   {"ansistring (managed)", ansistr, true},
      {"set of 32", small_set, false},   {"set of 256", big_set, true},
      {"method pointer", procvar(true), true}, {"procedure variable", procvar(false), false},
  };
  for (const tcase& c : cases)
    EXPECT_EQ(parameter_manager->result_via_hidden_parameter(c.def, &routine), c.hidden) << c.what;
  // A constructor returns its instance as a value.
  routine.proc_type = potype_constructor;
  // The same short string gave true in the table, so only the routine's kind accounts for the
  // different answer.
  EXPECT_FALSE(parameter_manager->result_via_hidden_parameter(shortstr, &routine));
}

}  // namespace
