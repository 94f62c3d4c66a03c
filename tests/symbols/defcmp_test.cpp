// Type compatibility: grades and conversion kinds of the type-compatibility
// test for ordinals, floats, strings, pointers, sets, arrays and classes;
// class derivation and implemented interfaces.

#include "symbols/defcmp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// Converts pairs of hand-built type definitions on paper and checks two results for each: the
// grade and the conversion kind. Most tests list grade_case rows and hand them to check_cases,
// which runs each through classify() and so through classify_type_conversion. SetUp fills the
// standard type variables, which live outside the fixture, and the objects behind them belong to
// `defs`; TearDown deletes the objects and then clears the variables. Tests that change a mode
// switch do so after their first table, so order within a test matters. The last tests cover
// derivation, interface lists, internal errors and list comparison.
Tconstexprint s(int64_t v) { return constexpr_from_int64(v); }
// Needed for bounds above the int64_t range: 18446744073709551615, the upper bound of qword, would
// become -1 if it went through s().
Tconstexprint u(uint64_t v) { return constexpr_from_qword(v); }

tcompare_defs_options opts(std::initializer_list<tcompare_defs_option> list) {
  tcompare_defs_options result;
  for (tcompare_defs_option o : list) result.include(o);
  return result;
}

// Rows are filled by position, and {} in the options place means no options. The expected
// conversion kind is compared as well, so a refused pair needs tc_not_possible there.
struct grade_case {
  const char* name;
  tdef* from;
  tdef* to;
  // The kind of expression being converted can change the grade. A short string of length 10 going
  // to length 255 gets te_convert_l1 as an ordinary value but te_equal as a stringconstn.
  tnodetype node;
  tcompare_defs_options options;
  tequaltype grade;
  tconverttype conversion;
};

class DefcmpTest : public ::testing::Test {
protected:
  // make_standard_types comes last because it already creates definitions through the class
  // variables that the init functions are called for.
  void SetUp() override {
    init_symdef_ord();
    init_symdef_ptr();
    init_symdef_array();
    init_symsym();
    active_settings.mode_switch_set = tmodeswitches();
    make_standard_types();
  }
  // The standard type variables point at objects in `defs`. Once those are deleted the pointers
  // would dangle, so the slots are cleared straight afterwards.
  void TearDown() override {
    defs.clear();
    clear_global_def_slots();
  }

  // The fixture becomes the owner, so an object may be passed only once. Types built as local
  // variables in a test must not be passed at all.
  template <class T>
  T* keep(T* def) {
    defs.emplace_back(def);
    return def;
  }
  // Kind and range are independent: u8bit with 0..10 is a subrange that still has the kind of a
  // byte.
  torddef* ord(tordtype kind, Tconstexprint low, Tconstexprint high) {
    return keep(corddef->create(ctor_def_create{}, kind, low, high, false));
  }
  tfloatdef* real(tfloattype kind) { return keep(cfloatdef->create(ctor_def_create{}, kind, false)); }
  // The code page is applied to ansistrings only and ignored for the other kinds. Length -1 is the
  // default for strings without a fixed length.
  tstringdef* string_of(tstringtype kind, int32_t length = -1, uint16_t code_page = 0) {
    tstringdef* def = keep(new tstringdef(kind, length));
    if (kind == st_ansistring) def->code_page = code_page;
    return def;
  }
  // Each call makes a new pointer type, so two pointers to byte are distinct objects and can be
  // tested for te_equal instead of identity.
  tpointerdef* pointer_to(tdef* pointed) {
    return keep(cpointerdef->create(ctor_def_create{}, pointed));
  }
  // A null element type gives the empty set, which the set and array tests use as a source.
  tsetdef* set_of(tdef* element, int64_t low, int64_t high) {
    return keep(csetdef->create(ctor_def_create{}, element, low, high, false));
  }
  // Uses longint_def as the index type, so it works only after make_standard_types has run. The
  // given options replace the whole option set.
  tarraydef* array_of(tdef* element, int32_t low, int32_t high, tarraydefoptions options = {}) {
    tarraydef* def = keep(carraydef->create(ctor_def_create{}, low, high, longint_def));
    def->array_options = options;
    def->assign_element_type(element);
    return def;
  }
  // Made through a different create overload that takes no bounds; ado_IsDynamicArray is not set,
  // which is what separates it from the next helper.
  tarraydef* open_array_of(tdef* element) {
    tarraydef* def = keep(carraydef->create(ctor_def_create_open{}));
    def->assign_element_type(element);
    return def;
  }
  // The range 0..-1 contains no element, and ado_IsDynamicArray is what marks the type as dynamic.
  tarraydef* dynamic_array_of(tdef* element) {
    tarraydefoptions options;
    options.include(ado_IsDynamicArray);
    return array_of(element, 0, -1, options);
  }
  // The kind is set directly and no interfaces are attached; a test adds those with implement().
  tobjectdef* object_of(tobjecttyp type, tobjectdef* parent = nullptr) {
    tobjectdef* def = keep(new tobjectdef());
    def->parent = parent;
    def->object_kind = type;
    return def;
  }
  // Replaces the type's list of implemented interfaces.
  static void implement(tobjectdef* def, std::initializer_list<tobjectdef*> interfaces) {
    // A new list is installed even when no interfaces are given, so implement(derived, {}) leaves
    // an empty list and not a null pointer. Calling it again discards the earlier entries.
    def->implemented_interfaces =
        std::make_unique<std::vector<std::unique_ptr<TImplementedInterface>>>();
    for (tobjectdef* interface : interfaces)
      def->implemented_interfaces->push_back(
          std::make_unique<TImplementedInterface>(ctor_intf_create{}, interface));
  }

  // Order matters inside: longint_def has to exist before the three variables that copy it, and
  // void_def before void_pointer.
  void make_standard_types() {
    byte_def = ord(u8bit, s(0), s(255));
    shortint_def = ord(s8bit, s(-128), s(127));
    word_def = ord(u16bit, s(0), s(65535));
    smallint_def = ord(s16bit, s(-32768), s(32767));
    longint_def = ord(s32bit, s(-2147483648LL), s(2147483647LL));
    int64_def = ord(s64bit, s(std::numeric_limits<int64_t>::min()),
                    s(std::numeric_limits<int64_t>::max()));
    qword_def = ord(u64bit, s(0), u(std::numeric_limits<uint64_t>::max()));
    void_def = ord(uvoid, s(0), s(0));
    boolean_def = ord(pasbool1, s(0), s(1));
    // Has the same range as byte_def, as widechar_def has the same range as word_def. Where a test
    // refuses char to byte, the kind is the reason and not the values.
    ansichar_def = ord(uchar, s(0), s(255));
    widechar_def = ord(uwidechar, s(0), s(65535));
    // Three more names for the same object, which makes the tests behave as for a 32-bit target.
    // The object was given to keep() once, so it is deleted once.
    native_sint_def = longint_def;
    size_sint_def = longint_def;
    ptr_sint_def = longint_def;
    s32real_def = real(s32real);
    s64real_def = real(s64real);
    void_pointer = pointer_to(void_def);
    shortstring_def = string_of(st_shortstring, 255);
    ansistring_def = string_of(st_ansistring, -1, 0);
  }

  // Supplies the operator output that classify_type_conversion requires and drops it. The
  // conversion kind comes back through the last parameter.
  tequaltype classify(tdef* from, tdef* to, tnodetype node, const tcompare_defs_options& options,
                      tconverttype& conversion) {
    tprocdef* operator_def = nullptr;
    return classify_type_conversion(from, to, node, conversion, operator_def, options);
  }

  void check_cases(const std::vector<grade_case>& cases) {
    for (const grade_case& c : cases) {
      // Reset for each row, so a kind left over from the previous row cannot satisfy the check.
      tconverttype conversion = tc_none;
      const tequaltype grade = classify(c.from, c.to, c.node, c.options, conversion);
      // Non-fatal checks, so one wrong row does not hide those after it; the row name tells them
      // apart.
      EXPECT_EQ(static_cast<int>(grade), static_cast<int>(c.grade)) << c.name;
      EXPECT_EQ(static_cast<int>(conversion), static_cast<int>(c.conversion)) << c.name;
    }
  }

  std::vector<std::unique_ptr<tdef>> defs;
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack, nullptr};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  // A reference into `capture`, which must therefore be declared first.
  std::vector<int32_t>& internal_errors = capture.internal_errors.codes;
};

TEST_F(DefcmpTest, IdenticalAndNil) {
  // A local object, destroyed by the test itself and therefore not passed to keep(). Even an error
  // type matches itself exactly, since both sides are the same object.
  terrordef error(ctor_def_create{});
  tconverttype conversion = tc_none;
  EXPECT_EQ(classify(&error, &error, nothingn, {}, conversion), te_exact);
  EXPECT_EQ(conversion, tc_equal);
  // A missing source type is graded as incompatible and raises no internal error.
  EXPECT_EQ(classify(nullptr, byte_def, nothingn, {}, conversion), te_incompatible);
  EXPECT_EQ(conversion, tc_not_possible);
  EXPECT_TRUE(types_are_equal(byte_def, byte_def));
  EXPECT_FALSE(types_are_equal(byte_def, word_def));
}

TEST_F(DefcmpTest, Ordinals) {
  // A byte type limited to 0..10. It fits a full byte as te_equal, while the way back costs
  // te_convert_l1 because values above 10 may occur.
  torddef* small_byte = ord(u8bit, s(0), s(10));
  const tcompare_defs_options none;
  const tcompare_defs_options explicit_cast = opts({cdo_explicit});
  // Widening is cheap and narrowing dear: byte to word gets l1, word to byte l3. Int64 to qword
  // also gets l3, since the negative half has no counterpart. Boolean and char reach integers only
  // with an explicit cast. An integer prefers single (l3) to double (l4).
  check_cases({
      {"subrange to byte", small_byte, byte_def, nothingn, none, te_equal, tc_equal},
      {"byte to subrange", byte_def, small_byte, nothingn, none, te_convert_l1, tc_int_2_int},
      {"byte to word", byte_def, word_def, nothingn, none, te_convert_l1, tc_int_2_int},
      {"word to byte", word_def, byte_def, nothingn, none, te_convert_l3, tc_int_2_int},
      {"longint to int64", longint_def, int64_def, nothingn, none, te_convert_l1, tc_int_2_int},
      {"int64 to qword", int64_def, qword_def, nothingn, none, te_convert_l3, tc_int_2_int},
      {"boolean to integer", boolean_def, longint_def, nothingn, none, te_incompatible,
       tc_not_possible},
      {"boolean to integer, explicit", boolean_def, longint_def, nothingn, explicit_cast,
       te_convert_l1, tc_bool_2_int},
      {"byte to boolean, explicit", byte_def, boolean_def, nothingn, explicit_cast,
       te_convert_l3, tc_int_2_bool},
      {"char to widechar", ansichar_def, widechar_def, nothingn, none, te_convert_l1,
       tc_char_2_char},
      {"char to byte", ansichar_def, byte_def, nothingn, none, te_incompatible, tc_not_possible},
      {"char to byte, explicit", ansichar_def, byte_def, nothingn, explicit_cast, te_convert_l1,
       tc_int_2_int},
      {"integer to single", longint_def, s32real_def, nothingn, none, te_convert_l3,
       tc_int_2_real},
      {"integer to double", longint_def, s64real_def, nothingn, none, te_convert_l4,
       tc_int_2_real},
  });
}

TEST_F(DefcmpTest, IntegerToRealIsRefusedForExplicitCastsInTurboPascalMode) {
  active_settings.mode_switch_set.include(m_tp7);
  tconverttype conversion = tc_none;
  // The explicit cast is refused in this mode while the implicit conversion below still gets
  // te_convert_l4, the grade the ordinal table expects without the switch.
  EXPECT_EQ(classify(longint_def, s64real_def, nothingn, opts({cdo_explicit}), conversion),
            te_incompatible);
  EXPECT_EQ(classify(longint_def, s64real_def, nothingn, {}, conversion), te_convert_l4);
}

TEST_F(DefcmpTest, Floats) {
  // A second object of the same float kind, so the comparison cannot end at pointer identity; the
  // result is te_equal and not te_exact.
  tfloatdef* other_double = real(s64real);
  // Gaining precision ranks above losing it: single to double is l1, double to single l2.
  check_cases({
      {"double to double", other_double, s64real_def, nothingn, {}, te_equal, tc_equal},
      {"single to double", s32real_def, s64real_def, nothingn, {}, te_convert_l1, tc_real_2_real},
      {"double to single", s64real_def, s32real_def, nothingn, {}, te_convert_l2, tc_real_2_real},
  });
}

TEST_F(DefcmpTest, CharToShortStringBeatsAnsiString) {
  tstringdef* widestring = string_of(st_widestring);
  tstringdef* unicodestring = string_of(st_unicodestring);
  // This call returns just the grade, for callers that do not need the conversion kind.
  const tequaltype to_short = type_compatibility(ansichar_def, shortstring_def, nothingn);
  const tequaltype to_ansi = type_compatibility(ansichar_def, ansistring_def, nothingn);
  EXPECT_EQ(to_short, te_convert_l1);
  EXPECT_EQ(to_ansi, te_convert_l2);
  // A greater value means a better grade. The order is checked on its own because choosing the
  // short string depends on the relation and not on the two exact grades.
  EXPECT_GT(to_short, to_ansi);
  // Each character type prefers strings of its own width: widechar gets l1 for a unicodestring and
  // l4 for a shortstring, and an ansichar gets l4 for a widestring.
  check_cases({
      {"char to shortstring", ansichar_def, shortstring_def, nothingn, {}, te_convert_l1,
       tc_char_2_string},
      {"char to widestring", ansichar_def, widestring, nothingn, {}, te_convert_l4,
       tc_char_2_string},
      {"widechar to unicodestring", widechar_def, unicodestring, nothingn, {}, te_convert_l1,
       tc_char_2_string},
      {"widechar to shortstring", widechar_def, shortstring_def, nothingn, {}, te_convert_l4,
       tc_char_2_string},
  });
}

TEST_F(DefcmpTest, Strings) {
  tstringdef* short10 = string_of(st_shortstring, 10);
  tstringdef* other_short = string_of(st_shortstring, 255);
  tstringdef* ansi_default = string_of(st_ansistring, -1, 0);
  tstringdef* ansi_utf8 = string_of(st_ansistring, -1, 65001);
  tstringdef* ansi_1252 = string_of(st_ansistring, -1, 1252);
  // Carries code_page_none, and an ansistring with code page 1252 fits it as te_equal, without a
  // conversion step.
  tstringdef* ansi_raw = string_of(st_ansistring, -1, code_page_none);
  tstringdef* widestring = string_of(st_widestring);
  tstringdef* unicodestring = string_of(st_unicodestring);
  // Going to UTF-8 costs l1, but going from UTF-8 to 1252 costs l3; note that the row named "ansi
  // to 1252" starts from ansi_utf8. The most expensive row is ansistring to shortstring with l6,
  // below even short to unicode with l5.
  check_cases({
      {"same short length", other_short, shortstring_def, nothingn, {}, te_equal, tc_equal},
      {"short lengths differ", short10, shortstring_def, nothingn, {}, te_convert_l1,
       tc_string_2_string},
      {"short constant", short10, shortstring_def, stringconstn, {}, te_equal, tc_equal},
      {"ansi default code pages", ansi_default, ansistring_def, nothingn, {}, te_equal, tc_equal},
      {"ansi to utf8", ansi_default, ansi_utf8, nothingn, {}, te_convert_l1, tc_string_2_string},
      {"ansi to 1252", ansi_utf8, ansi_1252, nothingn, {}, te_convert_l3, tc_string_2_string},
      {"ansi to rawbytestring", ansi_1252, ansi_raw, nothingn, {}, te_equal, tc_equal},
      {"short to utf8 ansi", shortstring_def, ansi_utf8, nothingn, {}, te_convert_l2,
       tc_string_2_string},
      {"short to unicode", shortstring_def, unicodestring, nothingn, {}, te_convert_l5,
       tc_string_2_string},
      {"ansi to short", ansistring_def, shortstring_def, nothingn, {}, te_convert_l6,
       tc_string_2_string},
      {"wide to unicode", widestring, unicodestring, nothingn, {}, te_convert_l1,
       tc_string_2_string},
      {"unicode to ansi", unicodestring, ansistring_def, nothingn, {}, te_convert_l2,
       tc_string_2_string},
  });
}

TEST_F(DefcmpTest, Pointers) {
  tpointerdef* pbyte = pointer_to(byte_def);
  tpointerdef* other_pbyte = pointer_to(byte_def);
  tpointerdef* pword = pointer_to(word_def);
  tpointerdef* pchar = pointer_to(ansichar_def);
  tpointerdef* pwidechar = pointer_to(widechar_def);
  tarraydef* chars = array_of(ansichar_def, 0, 4);
  tarraydefoptions constant_string;
  constant_string.include(ado_IsConstString);
  // Same element type and bounds as `chars`; the ado_IsConstString option and the stringconstn
  // node make it a string constant.
  tarraydef* literal = array_of(ansichar_def, 0, 4, constant_string);
  // Grade and kind are separate answers: a typed pointer going to an untyped one gets only l1, or
  // l2 for pchar, yet its kind is tc_equal. Pointers and integers convert into each other only
  // with an explicit cast.
  check_cases({
      {"same pointed type", other_pbyte, pbyte, nothingn, {}, te_equal, tc_equal},
      {"different pointed types", pword, pbyte, nothingn, {}, te_incompatible, tc_not_possible},
      {"to untyped pointer", pbyte, void_pointer, nothingn, {}, te_convert_l1, tc_equal},
      {"pchar to untyped pointer", pchar, void_pointer, nothingn, {}, te_convert_l2, tc_equal},
      {"untyped pointer to typed", void_pointer, pbyte, nothingn, {}, te_convert_l1, tc_equal},
      {"untyped pointer to pwidechar", void_pointer, pwidechar, nothingn, {}, te_convert_l2,
       tc_equal},
      {"char array to pchar", chars, pchar, nothingn, {}, te_convert_l1, tc_array_2_pointer},
      {"string constant to pchar", literal, pchar, stringconstn, {}, te_convert_l2,
       tc_cstring_2_pchar},
      {"string constant to pwidechar", literal, pwidechar, stringconstn, {}, te_convert_l3,
       tc_cstring_2_pchar},
      {"integer to pointer", longint_def, pbyte, nothingn, {}, te_incompatible, tc_not_possible},
      {"integer to pointer, explicit", longint_def, pbyte, nothingn, opts({cdo_explicit}),
       te_convert_l1, tc_int_2_int},
      {"pointer to integer, explicit", pbyte, longint_def, nothingn, opts({cdo_explicit}),
       te_convert_l1, tc_int_2_int},
  });
  // The two character pointers trade places for a string constant: pchar falls from l2 to l3 and
  // pwidechar rises from l3 to l2. The rows above ran before the switch and keep the other order.
  active_settings.mode_switch_set.include(m_default_unicodestring);
  check_cases({
      {"string constant to pchar, unicode", literal, pchar, stringconstn, {}, te_convert_l3,
       tc_cstring_2_pchar},
      {"string constant to pwidechar, unicode", literal, pwidechar, stringconstn, {},
       te_convert_l2, tc_cstring_2_pchar},
  });
}

TEST_F(DefcmpTest, MutuallyRecursivePointersDoNotLoop) {
  // Two distinct types "^^...": p1 = ^p1, p2 = ^p2.
  tpointerdef* p1 = pointer_to(byte_def);
  // Created pointing at byte for the moment, because a pointer type cannot name itself before it
  // exists; the next lines redirect both.
  tpointerdef* p2 = pointer_to(byte_def);
  p1->pointed_def = p1;
  p2->pointed_def = p2;
  tconverttype conversion = tc_none;
  // Comparing the pointed types leads back to the same pair p1 and p2. The comparison has to
  // notice this and answer te_incompatible; if it did not, the test would hang or exhaust the
  // stack.
  EXPECT_EQ(classify(p1, p2, nothingn, {}, conversion), te_incompatible);
}

TEST_F(DefcmpTest, Sets) {
  tsetdef* bytes = set_of(byte_def, 0, 255);
  tsetdef* other_bytes = set_of(byte_def, 0, 255);
  // Element type and range both differ from `bytes`, but shortint and byte are both integers,
  // which is enough for te_convert_l1. A set of chars over 0..255 is refused even though its range
  // agrees.
  tsetdef* small = set_of(shortint_def, 0, 100);
  tsetdef* chars = set_of(ansichar_def, 0, 255);
  tsetdef* empty = set_of(nullptr, 0, 0);
  check_cases({
      {"same element type", other_bytes, bytes, nothingn, {}, te_equal, tc_equal},
      {"integer family", small, bytes, nothingn, {}, te_convert_l1, tc_set_to_set},
      {"empty set", empty, bytes, nothingn, {}, te_convert_l1, tc_set_to_set},
      {"chars to bytes", chars, bytes, nothingn, {}, te_incompatible, tc_not_possible},
  });
  // Width and sign play no part in the family: byte and int64 belong together, byte and ansichar
  // do not. A null argument gives false.
  EXPECT_TRUE(same_ordinal_family(byte_def, int64_def));
  EXPECT_FALSE(same_ordinal_family(byte_def, ansichar_def));
  EXPECT_FALSE(same_ordinal_family(nullptr, byte_def));
}

TEST_F(DefcmpTest, Arrays) {
  tarraydef* ints = open_array_of(longint_def);
  tarraydef* other_ints = open_array_of(longint_def);
  tarraydef* dynamic_ints = dynamic_array_of(longint_def);
  tarraydef* other_dynamic_ints = dynamic_array_of(longint_def);
  tarraydef* static_a = array_of(longint_def, 1, 5);
  tarraydef* static_b = array_of(longint_def, 1, 5);
  // Has five elements like static_a but runs from 0 to 4 instead of 1 to 5. It is refused, so
  // bounds are compared and not just the length.
  tarraydef* static_c = array_of(longint_def, 0, 4);
  tarraydef* chars = array_of(ansichar_def, 0, 9);
  tarraydefoptions constructor_options;
  constructor_options.include(ado_IsConstructor);
  // An empty array constructor: void as element type and the range 0..-1, which holds nothing.
  tarraydef* empty_constructor = array_of(void_def, 0, -1, constructor_options);
  tarraydef* byte_constructor = array_of(byte_def, 0, 2, constructor_options);
  tsetdef* empty_set = set_of(nullptr, 0, 0);
  // Open to open as a parameter is te_exact although its kind stays tc_not_possible, so the kind
  // alone does not tell whether a pair fits. A static array fits an open one as te_equal, but not
  // with cdo_parameter. The byte constructor going to an open array reports the conversion of its
  // elements, tc_int_2_int.
  check_cases({
      {"open to open", other_ints, ints, nothingn, opts({cdo_parameter}), te_exact,
       tc_not_possible},
      {"dynamic to open", dynamic_ints, ints, nothingn, {}, te_convert_l2,
       tc_dynarray_2_openarray},
      {"dynamic to dynamic", other_dynamic_ints, dynamic_ints, nothingn, {}, te_equal, tc_equal},
      {"element to open", longint_def, ints, nothingn, {}, te_convert_l3, tc_elem_2_openarray},
      {"static to open", static_a, ints, nothingn, {}, te_equal, tc_equal},
      {"static to open, parameter", static_a, ints, nothingn, opts({cdo_parameter}),
       te_incompatible, tc_not_possible},
      {"same bounds", static_a, static_b, nothingn, {}, te_equal, tc_equal},
      {"other bounds", static_c, static_a, nothingn, {}, te_incompatible, tc_not_possible},
      {"empty constructor to dynamic", empty_constructor, dynamic_ints, arrayconstructorn, {},
       te_convert_l2, tc_arrayconstructor_2_dynarray},
      {"byte constructor to dynamic", byte_constructor, dynamic_ints, arrayconstructorn, {},
       te_convert_l3, tc_arrayconstructor_2_dynarray},
      {"byte constructor to open", byte_constructor, ints, arrayconstructorn, {},
       te_convert_l2, tc_int_2_int},
      {"empty set to array", empty_set, dynamic_ints, setconstn, {}, te_convert_l1,
       tc_arrayconstructor_2_dynarray},
      {"char to char array", ansichar_def, chars, nothingn, {}, te_convert_l2,
       tc_char_2_chararray},
      {"string to char array", shortstring_def, chars, nothingn, {}, te_convert_l1,
       tc_string_2_chararray},
      {"char array to shortstring", chars, shortstring_def, nothingn, {}, te_convert_l1,
       tc_chararray_2_string},
      {"char array to ansistring", chars, ansistring_def, nothingn, {}, te_convert_l2,
       tc_chararray_2_string},
  });
  // The same pair got te_equal in the table above. With this switch, two separately declared
  // static arrays no longer match merely because their bounds and elements agree.
  active_settings.mode_switch_set.include(m_delphi);
  tconverttype conversion = tc_none;
  EXPECT_EQ(classify(static_a, static_b, nothingn, {}, conversion), te_incompatible);
}

TEST_F(DefcmpTest, ClassesAndInterfaces) {
  // The shapes used below: counted and other_intf descend from unknown; derived descends from
  // middle and middle from base. Only middle lists counted.
  tobjectdef* unknown = object_of(odt_interfacecom);
  tobjectdef* counted = object_of(odt_interfacecom, unknown);
  tobjectdef* other_intf = object_of(odt_interfacecom, unknown);
  tobjectdef* base = object_of(odt_class);
  tobjectdef* middle = object_of(odt_class, base);
  tobjectdef* derived = object_of(odt_class, middle);
  implement(middle, {counted});
  implement(derived, {});

  EXPECT_TRUE(def_derives_from(derived, derived));
  EXPECT_TRUE(def_derives_from(derived, base));
  EXPECT_FALSE(def_derives_from(base, derived));
  // Derivation follows the parent chain and does not count implemented interfaces.
  EXPECT_FALSE(def_derives_from(middle, counted));
  EXPECT_FALSE(def_derives_from(byte_def, base));
  EXPECT_EQ(implemented_interface_entry(middle, counted), counted);
  // Looks at the list of the given class alone, so the entry in the parent is not found here. The
  // conversion rows further down do find it by way of the parent.
  EXPECT_EQ(implemented_interface_entry(derived, counted), nullptr);
  // The ancestor goes first. With the arguments exchanged the answer is false.
  EXPECT_TRUE(types_equal_or_interface_descendant(unknown, counted));
  EXPECT_FALSE(types_equal_or_interface_descendant(counted, unknown));

  // A class that lists no interface of its own implements its parent's.
  tobjectdef* leaf = object_of(odt_class, middle);
  implement(leaf, {});
  // The class lists another interface, its parent the one looked for:
  // found through the parent.
  implement(derived, {other_intf});
  // Reaching an interface costs l4 whether the class lists it itself or inherits it. A class two
  // levels above costs l3, and going down from ancestor to descendant is refused. The nil row uses
  // the untyped pointer with the niln node.
  check_cases({
      {"interface through ancestor, empty own list", leaf, counted, nothingn, {},
       te_convert_l4, tc_class_2_intf},
      {"derived class to ancestor", derived, base, nothingn, {}, te_convert_l3, tc_equal},
      {"ancestor to derived class", base, derived, nothingn, {}, te_incompatible,
       tc_not_possible},
      {"interface through ancestor", derived, counted, nothingn, {}, te_convert_l4,
       tc_class_2_intf},
      {"interface of the class", middle, counted, nothingn, {}, te_convert_l4, tc_class_2_intf},
      {"interface not implemented", base, counted, nothingn, {}, te_incompatible,
       tc_not_possible},
      {"nil to class", void_pointer, base, niln, {}, te_convert_l1, tc_equal},
  });
  EXPECT_FALSE(types_are_equal(derived, base));
}

TEST_F(DefcmpTest, UndefinedGenericParameterTypes) {
  tundefineddef undefined(ctor_def_create{}, false);
  tconverttype conversion = tc_none;
  // An undefined type matches a concrete one exactly by default. With cdo_strict_undefined_check
  // it matches only itself, as the two calls below show.
  EXPECT_EQ(classify(&undefined, byte_def, nothingn, {}, conversion), te_exact);
  EXPECT_EQ(conversion, tc_equal);
  EXPECT_EQ(classify(byte_def, &undefined, nothingn, opts({cdo_strict_undefined_check}),
                     conversion),
            te_incompatible);
  EXPECT_EQ(classify(&undefined, &undefined, nothingn, opts({cdo_strict_undefined_check}),
                     conversion),
            te_exact);
}

TEST_F(DefcmpTest, ProtocolsExtendThroughTheirLists) {
  tobjectdef* base = object_of(odt_objcprotocol);
  tobjectdef* middle = object_of(odt_objcprotocol);
  tobjectdef* top = object_of(odt_objcprotocol);
  tobjectdef* other = object_of(odt_objcprotocol);
  // `other` is listed before `middle` on purpose of the search order: its own list will contain
  // itself, so a search for `base` that goes through the entries in order meets the cycle before
  // it reaches the right branch.
  implement(top, {other, middle});
  implement(middle, {base});
  // A faulty cycle must not recurse without end.
  implement(other, {other});
  EXPECT_TRUE(interface_extends(top, base));
  EXPECT_FALSE(interface_extends(base, top));
  // No parent is set on these types, so for protocols the derivation has to come from the lists.
  EXPECT_TRUE(def_derives_from(top, base));
  EXPECT_FALSE(def_derives_from(middle, other));
}

TEST_F(DefcmpTest, InternalErrors) {
  internal_errors.clear();
  EXPECT_THROW(def_derives_from(nullptr, byte_def), ECompilerAbort);
  EXPECT_THROW(implemented_interface_entry(nullptr, byte_def), ECompilerAbort);
  EXPECT_THROW(implemented_interface_entry(byte_def, nullptr), ECompilerAbort);
  // Two separate types of kind customint; comparing them raises an internal error instead of
  // giving a grade.
  torddef* custom_a = ord(customint, s(0), s(3));
  torddef* custom_b = ord(customint, s(0), s(7));
  tconverttype conversion = tc_none;
  EXPECT_THROW(classify(custom_a, custom_b, nothingn, {}, conversion), ECompilerAbort);
  // The recorder keeps the codes across the four throws, so the list has to follow the order of
  // the calls. A null class and a null interface have codes of their own, 2013102301 and
  // 2013102302.
  EXPECT_EQ(internal_errors, (std::vector<int32_t>{2013102303, 2013102301, 2013102302, 200210061}));
}

TEST_F(DefcmpTest, ListsMatchElementwise) {
  // byte_def goes into two lists and already belongs to `defs`, so the lists must not delete their
  // items.
  TZEObjectList a(false), b(false), c(false);
  a.append(byte_def);
  b.append(byte_def);
  c.append(word_def);
  // Two missing lists count as equal, a missing one against a present one does not. Otherwise the
  // callback decides item by item, here by type equality.
  EXPECT_TRUE(lists_match_elementwise(nullptr, nullptr, list_items_are_equal_types));
  EXPECT_FALSE(lists_match_elementwise(&a, nullptr, list_items_are_equal_types));
  EXPECT_TRUE(lists_match_elementwise(&a, &b, list_items_are_equal_types));
  EXPECT_FALSE(lists_match_elementwise(&a, &c, list_items_are_equal_types));
}

}  // namespace
