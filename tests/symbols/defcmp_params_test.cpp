// Parameter lists and routine-variable matching: grades of two parameter
// lists under each compare kind and option, "univ" parameters with their
// warning, and routines and routine variables against routine-variable
// types.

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
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "msgidx.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// Builds short parameter lists from brace-written rows and checks the grade the comparison gives
// each pair, then grades whole routines and routine variables against routine-variable types.
// SetUp makes the basic types, add_params turns `param` rows into parameter symbols, and procvar()
// and routine() wrap them in definitions that the fixture owns until TearDown. Tests of lists
// alone go through lists(); the later ones call routine_matches_procvar, where options, nesting
// level, return type and calling convention count as well. The mode switches and the message
// recorder are shared state, so a test that compares twice has to mind what the first comparison
// left behind.
Tconstexprint s(int64_t v) { return constexpr_from_int64(v); }

// A parameter as the tests describe it.
struct param {
  // Tests fill these members by position, so their order is part of the interface: {longint_def,
  // vs_value, false, true} means a visible value parameter marked univ. A member inserted in the
  // middle would silently shift the meaning of existing rows.
  tdef* type = nullptr;
  tvarspez kind = vs_value;
  bool hidden = false;
  bool univ = false;
  // Null stands for a parameter without a default value.
  tsym* default_value = nullptr;
  // Marks such as vo_is_self go here and do not hide the parameter; add_params adds
  // vo_is_hidden_para only when `hidden` is set. That is how the tests get a visible Self.
  tvaroptions extra_options = {};
};

// Starts from an empty set and includes one option after another, so a repeated option has no
// further effect.
tcompare_paras_options popts(std::initializer_list<tcompare_paras_option> list) {
  tcompare_paras_options result;
  for (tcompare_paras_option o : list) result.include(o);
  return result;
}

class DefcmpParamsTest : public ::testing::Test {
protected:
  // The init functions run before the first definition is created. Members are constructed earlier
  // still, so saved_settings sees active_settings as they were before the mode switches are
  // emptied here.
  void SetUp() override {
    init_symdef_ord();
    init_symvar();
    init_symdef_proc();
    init_symsym();
    // With no mode switch on, the tests for Delphi mode and nested routine variables can turn on
    // exactly the one they examine.
    active_settings.mode_switch_set = tmodeswitches();

    // The widths matter later: longint, longword and single take four bytes each and int64 takes
    // eight, which decides the univ cases.
    longint_def = ord(s32bit, s(-2147483648LL), s(2147483647LL));
    longword_def = ord(u32bit, s(0), s(4294967295LL));
    byte_def = ord(u8bit, s(0), s(255));
    int64_def = ord(s64bit, s(std::numeric_limits<int64_t>::min()),
                    s(std::numeric_limits<int64_t>::max()));
    // Return type of the routines built by the helpers. Sharing one object keeps the return type
    // from influencing a grade unless a test replaces it.
    void_def = ord(uvoid, s(0), s(0));
    single_def = keep(cfloatdef->create(ctor_def_create{}, s32real, false));
    // Owner of the definitions made by routine(). It is not in `defs`, so TearDown has to give it
    // up separately.
    unit_table = new tstaticsymtable("MyUnit", 0);
  }

  // Definitions go first, because those from routine() name unit_table as their owner and must not
  // outlast it.
  void TearDown() override {
    defs.clear();
    consts.clear();
    unit_table->release();
    clear_global_def_slots();
  }

  // Only the univ warnings count: creating definitions outside a module
  // reports other notes the tests do not look at.
  std::vector<std::string> univ_warnings() const {
    return capture.messages.texts_of(msg_type_coerced_univ_parameter_type_in_procedural);
  }

  // Takes ownership of a raw pointer and hands it back with its own static type, so callers can
  // still set members of the derived class. Pass each object once only; a second call would lead
  // to a double delete.
  template <class T>
  T* keep(T* def) {
    defs.emplace_back(def);
    return def;
  }
  // Makes a new object on each call, even for a kind and range that already exist. The unique-type
  // test needs this to get a second 32-bit type beside longint_def.
  torddef* ord(tordtype kind, Tconstexprint low, Tconstexprint high) {
    return keep(corddef->create(ctor_def_create{}, kind, low, high, false));
  }
  // Two calls with the same value return different symbols, so a test that finds constant(3) equal
  // to constant(3) has compared values and not pointers. Needs longint_def, hence SetUp.
  tconstsym* constant(int64_t value) {
    consts.emplace_back(cconstsym->create(ctor_sym_create_ordinal{}, "C", constord,
                                          constexpr_from_int64(value), longint_def));
    return consts.back().get();
  }

  // Numbers the parameters from 1 and uses the number in the name too, so a list of two becomes P1
  // and P2 and no name occurs twice in the symbol table.
  static void add_params(tabstractprocdef* def, const std::vector<param>& params) {
    uint16_t number = 1;
    for (const param& p : params) {
      tvaroptions options = p.extra_options;
      if (p.hidden) options.include(vo_is_hidden_para);
      tparavarsym* sym = cparavarsym->create(ctor_sym_create{}, "P" + std::to_string(number),
                                             number, p.kind, p.type, options);
      ++number;
      // The default value and the univ mark are not arguments of create, so they are set on the
      // finished symbol before it enters the table.
      sym->default_value = p.default_value;
      sym->is_univ = p.univ;
      def->para_symtable->add_symbol(sym, false);
    }
    // lists() reads para_list while the loop filled para_symtable, so without this step the
    // comparison would not see the new parameters.
    def->rebuild_param_list();
  }

  // Level 2 is the ordinary case and tests pass 3 for a nested type. The options given replace the
  // whole option set of the new definition, so two results differ only in what the test asked for.
  tprocvardef* procvar(const std::vector<param>& params, tprocoptions options = {},
                       uint8_t level = 2) {
    tprocvardef* def = keep(cprocvardef->create(ctor_def_create{}, level, false));
    def->return_def = void_def;
    def->proc_options = options;
    add_params(def, params);
    return def;
  }

  // Counterpart of procvar() for a real routine. The difference matters: some pairs get another
  // grade when the source is a tprocdef instead of a routine variable.
  tprocdef* routine(const std::vector<param>& params, tprocoptions options = {},
                    uint8_t level = 2) {
    tprocdef* def = keep(new tprocdef(level, false));
    // A routine declared in the unit (not listed there: the test owns it).
    def->owner = unit_table;
    def->return_def = void_def;
    def->proc_options = options;
    add_params(def, params);
    return def;
  }

  // Only the two parameter lists are passed on, so return type, routine options and nesting level
  // cannot affect the result. The order of `a` and `b` counts: univ marks and default values are
  // treated differently on the two sides.
  tequaltype lists(tabstractprocdef* a, tabstractprocdef* b, tcompare_paras_type kind,
                   const tcompare_paras_options& options = {}) {
    return grade_parameter_lists(a->para_list, b->para_list, kind, options);
  }

  // Owns what keep() receives; the raw pointers returned by the helpers stay valid until TearDown
  // clears this.
  std::vector<std::unique_ptr<tdef>> defs;
  std::vector<std::unique_ptr<tconstsym>> consts;
  TSymtable* unit_table = nullptr;
  // These types are members of the fixture, whereas DefcmpTest assigns names declared outside its
  // class.
  tdef* longint_def = nullptr;
  tdef* longword_def = nullptr;
  tdef* byte_def = nullptr;
  tdef* int64_def = nullptr;
  tdef* void_def = nullptr;
  tdef* single_def = nullptr;
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack, nullptr};
  // The catalogue with every message shown with its number (the compile
  // status comes back at the end), the messages and the internal errors.
  tmessagecapture capture{true};
  // Refers into `capture` and so must be declared after it, since members are initialised in order
  // of declaration.
  std::vector<int32_t>& internal_errors = capture.internal_errors.codes;
};

// ---------------------------------------------------------------------------
// Parameter lists

TEST_F(DefcmpParamsTest, ParameterKindsUnderEachCompareKind) {
  struct kind_case {
    const char* name;
    tvarspez kind1, kind2;
    tcompare_paras_type compare;
    tcompare_paras_options options;
    tequaltype grade;
  };
  // Both parameters are longint_def in each row, so the grade depends only on the two kinds, the
  // compare kind and the options. Value against const shows the range: te_exact under
  // cp_value_equal_const and cp_none, te_incompatible under cp_all and cp_procvar.
  const std::vector<kind_case> cases = {
      {"value/const, value_equal_const", vs_value, vs_const, cp_value_equal_const, {}, te_exact},
      {"value/const, all", vs_value, vs_const, cp_all, {}, te_incompatible},
      {"value/const, procvar", vs_value, vs_const, cp_procvar, {}, te_incompatible},
      {"value/const, none", vs_value, vs_const, cp_none, {}, te_exact},
      {"var/value, value_equal_const", vs_var, vs_value, cp_value_equal_const, {}, te_incompatible},
      {"value/out, value_equal_const", vs_value, vs_out, cp_value_equal_const, {}, te_incompatible},
      {"const/constref, value_equal_const", vs_const, vs_constref, cp_value_equal_const, {},
       te_incompatible},
      {"var/value, all", vs_var, vs_value, cp_all, {}, te_incompatible},
      {"var/value, all, ignorevarspez", vs_var, vs_value, cp_all, popts({cpo_ignorevarspez}),
       te_exact},
      {"var/value, value_equal_const, ignorevarspez", vs_var, vs_value, cp_value_equal_const,
       popts({cpo_ignorevarspez}), te_exact},
      {"var/var, all", vs_var, vs_var, cp_all, {}, te_exact},
  };
  for (const kind_case& c : cases) {
    tprocvardef* a = procvar({{longint_def, c.kind1}});
    tprocvardef* b = procvar({{longint_def, c.kind2}});
    EXPECT_EQ(static_cast<int>(lists(a, b, c.compare, c.options)), static_cast<int>(c.grade))
        << c.name;
  }
}

TEST_F(DefcmpParamsTest, WorstGradeOverAllPairs) {
  tprocvardef* a = procvar({{longint_def}, {byte_def}});
  tprocvardef* b = procvar({{longint_def}, {longint_def}});
  tprocvardef* c = procvar({{longint_def}, {single_def}});
  // The expected grade is taken from the type comparison itself. The two assertions then require
  // it to lie strictly between te_incompatible and te_equal; outside that range the checks below
  // could not tell the worst pair from the best one.
  const tequaltype byte_to_longint = type_compatibility_strict_undefined(byte_def, longint_def);
  ASSERT_GT(byte_to_longint, te_incompatible);
  ASSERT_LT(byte_to_longint, te_equal);
  // The first pair is longint with longint and the second byte with longint. The list gets the
  // lower grade of the second pair.
  EXPECT_EQ(lists(a, b, cp_value_equal_const), byte_to_longint);
  // Below te_equal is not good enough for a routine variable.
  EXPECT_EQ(lists(a, b, cp_procvar), te_incompatible);
  // One incompatible pair, single with longint, rejects the whole list although the first pair
  // matches exactly.
  EXPECT_EQ(lists(c, b, cp_value_equal_const), te_incompatible);
  EXPECT_EQ(lists(b, b, cp_all), te_exact);
}

TEST_F(DefcmpParamsTest, HiddenSelfAndFramePointerParameters) {
  tvaroptions self{vo_is_self};
  tvaroptions parentfp{vo_is_parentfp};
  // With cpo_ignorehidden the leading hidden byte is skipped and longint meets longint, on
  // whichever side the hidden parameter stands. Without the option the one-parameter list faces
  // two parameters and fails.
  tprocvardef* plain = procvar({{longint_def}});
  tprocvardef* with_hidden = procvar({{byte_def, vs_var, true}, {longint_def}});
  EXPECT_EQ(lists(plain, with_hidden, cp_all, popts({cpo_ignorehidden})), te_exact);
  EXPECT_EQ(lists(with_hidden, plain, cp_all, popts({cpo_ignorehidden})), te_exact);
  EXPECT_EQ(lists(plain, with_hidden, cp_all), te_incompatible);

  // Two hidden parameters of the same kind are graded like the others.
  tprocvardef* hidden_a = procvar({{longint_def, vs_var, true}});
  tprocvardef* hidden_b = procvar({{longint_def, vs_var, true}});
  // Differs from hidden_a only in its kind, so cpo_ignorevarspez is enough to turn the refusal
  // into te_exact.
  tprocvardef* hidden_c = procvar({{longint_def, vs_value, true}});
  EXPECT_EQ(lists(hidden_a, hidden_b, cp_all), te_exact);
  EXPECT_EQ(lists(hidden_a, hidden_c, cp_all), te_incompatible);
  EXPECT_EQ(lists(hidden_a, hidden_c, cp_all, popts({cpo_ignorevarspez})), te_exact);
  // Self against a hidden parameter that is not Self.
  tprocvardef* self_para = procvar({{longint_def, vs_value, true, false, nullptr, self}});
  // Both parameters are hidden longint values; the vo_is_self mark alone separates them.
  EXPECT_EQ(lists(self_para, hidden_c, cp_all), te_incompatible);

  // A visible Self or frame pointer is skipped only with its option.
  tprocvardef* with_self = procvar({{longint_def, vs_value, false, false, nullptr, self},
                                    {longint_def}});
  // The frame pointer comes last here, whereas Self comes first in with_self. The skip must
  // therefore also work once the other list has already run out.
  tprocvardef* with_fp = procvar({{longint_def}, {byte_def, vs_value, false, false, nullptr,
                                                  parentfp}});
  EXPECT_EQ(lists(with_self, plain, cp_all, popts({cpo_ignoreself})), te_exact);
  EXPECT_EQ(lists(with_self, plain, cp_all), te_incompatible);
  EXPECT_EQ(lists(plain, with_fp, cp_all, popts({cpo_ignoreframepointer})), te_exact);
  EXPECT_EQ(lists(plain, with_fp, cp_all), te_incompatible);
}

TEST_F(DefcmpParamsTest, DefaultValues) {
  tprocvardef* call = procvar({{longint_def}});
  tprocvardef* with_default = procvar({{longint_def}, {longint_def, vs_value, false, false,
                                                       constant(3)}});
  tprocvardef* without_default = procvar({{longint_def}, {longint_def}});
  // The call has one parameter and the routine two. The surplus one is accepted because it carries
  // a default, and the next check shows the longer list may also come first. Without a default, or
  // without cpo_allowdefaults, the lengths must agree.
  EXPECT_EQ(lists(call, with_default, cp_value_equal_const, popts({cpo_allowdefaults})),
            te_exact);
  EXPECT_EQ(lists(with_default, call, cp_value_equal_const, popts({cpo_allowdefaults})),
            te_exact);
  EXPECT_EQ(lists(call, with_default, cp_value_equal_const), te_incompatible);
  EXPECT_EQ(lists(call, without_default, cp_value_equal_const, popts({cpo_allowdefaults})),
            te_incompatible);

  // Compared default values.
  tprocvardef* three = procvar({{longint_def, vs_value, false, false, constant(3)}});
  // A separate constant symbol with the same value, so that equality by value is what gets tested.
  tprocvardef* also_three = procvar({{longint_def, vs_value, false, false, constant(3)}});
  tprocvardef* four = procvar({{longint_def, vs_value, false, false, constant(4)}});
  tprocvardef* none = procvar({{longint_def}});
  const tcompare_paras_options compare = popts({cpo_comparedefaultvalue});
  EXPECT_EQ(lists(three, also_three, cp_all, compare), te_exact);
  EXPECT_EQ(lists(three, four, cp_all, compare), te_incompatible);
  // The comparison is one-sided: a default found only in the second list is refused, while one
  // found only in the first list is accepted by the next check.
  EXPECT_EQ(lists(none, three, cp_all, compare), te_incompatible);
  EXPECT_EQ(lists(three, none, cp_all, compare), te_exact);
  // Without cpo_comparedefaultvalue, 3 and 4 do not count as a difference even under cp_all.
  EXPECT_EQ(lists(three, four, cp_all), te_exact);
}

TEST_F(DefcmpParamsTest, UniqueTypesMatchOnlyThemselves) {
  // Same kind and same range as longint_def, which leaves the df_unique flag as the only reason
  // for the refusal. Even cp_none, the most lenient kind for value against const, does not lift
  // it.
  torddef* unique = ord(s32bit, s(-2147483648LL), s(2147483647LL));
  unique->def_options.include(df_unique);
  tprocvardef* a = procvar({{unique}});
  tprocvardef* b = procvar({{longint_def}});
  EXPECT_EQ(lists(a, b, cp_none), te_incompatible);
  EXPECT_EQ(lists(a, a, cp_none), te_exact);
}

TEST_F(DefcmpParamsTest, RawByteStringAgainstAnotherCodePage) {
  tstringdef* raw = keep(new tstringdef(st_ansistring, -1));
  raw->code_page = code_page_none;
  tstringdef* utf8 = keep(new tstringdef(st_ansistring, -1));
  utf8->code_page = 65001;
  tprocvardef* a = procvar({{utf8}});
  tprocvardef* b = procvar({{raw}});
  // Grade with cpo_compilerproc set, used as the baseline. An ordinary comparison caps it at
  // te_convert_l1: a baseline of te_equal drops to te_convert_l1, and one already below the cap
  // stays as it is. With cpo_rtlproc the baseline comes back unchanged.
  const tequaltype plain = lists(a, b, cp_none, popts({cpo_compilerproc}));
  ASSERT_GT(plain, te_incompatible);
  EXPECT_EQ(lists(a, b, cp_none), plain < te_convert_l1 ? plain : te_convert_l1);
  EXPECT_EQ(lists(a, b, cp_none, popts({cpo_rtlproc})), plain);
}

// ---------------------------------------------------------------------------
// Univ parameters

TEST_F(DefcmpParamsTest, UnivParametersMatchBySize) {
  struct univ_case {
    const char* name;
    tdef* routine_type;
    tcompare_paras_type compare;
    tcompare_paras_options options;
    tequaltype grade;
    bool warns;
  };
  const tcompare_paras_options warn = popts({cpo_warn_incompatible_univ});
  // A univ target accepts a type of equal size with te_convert_l5. The warning needs three things
  // together: cp_procvar, the option that asks for it, and a pair considered risky. Single to
  // longint is such a pair, longword to longint is not. Int64 fails on size, and cpo_ignoreuniv
  // brings back the ordinary type check.
  const std::vector<univ_case> cases = {
      {"single to univ longint", single_def, cp_procvar, warn, te_convert_l5, true},
      {"single, no warning asked", single_def, cp_procvar, {}, te_convert_l5, false},
      {"single, value_equal_const", single_def, cp_value_equal_const, warn, te_convert_l5, false},
      {"longword to univ longint", longword_def, cp_procvar, warn, te_convert_l5, false},
      {"int64: other size", int64_def, cp_procvar, warn, te_incompatible, false},
      {"single, ignoreuniv", single_def, cp_procvar, popts({cpo_ignoreuniv}), te_incompatible,
       false},
  };
  for (const univ_case& c : cases) {
    // Emptied for each row so that the count below belongs to this row alone.
    capture.messages.clear();
    tprocvardef* source = procvar({{c.routine_type}});
    tprocvardef* target = procvar({{longint_def, vs_value, false, true}});
    EXPECT_EQ(static_cast<int>(lists(source, target, c.compare, c.options)),
              static_cast<int>(c.grade))
        << c.name;
    // Read before the reversed comparison, so only the messages of the first one are counted.
    EXPECT_EQ(univ_warnings().size(), c.warns ? 1u : 0u) << c.name;
    // The univ mark counts only on the second list.
    if (c.compare == cp_procvar) {
      EXPECT_EQ(lists(target, source, c.compare, c.options), te_incompatible) << c.name;
    }
  }
  // cp_all also requires the same univ marks.
  tprocvardef* univ = procvar({{longint_def, vs_value, false, true}});
  // The types are the same as in `univ`, so the missing mark alone causes the refusal under
  // cp_all.
  tprocvardef* plain = procvar({{longint_def}});
  EXPECT_EQ(lists(plain, univ, cp_all), te_incompatible);
  EXPECT_EQ(lists(univ, univ, cp_all), te_exact);
}

TEST_F(DefcmpParamsTest, UnivWarningThroughRoutineVariableAssignment) {
  // A four-byte single against a four-byte univ longint, the risky pair of equal size. The third
  // argument of the calls below asks for the warning; the grade is the same with and without it.
  tprocdef* handler = routine({{single_def}});
  tprocvardef* callback = procvar({{longint_def, vs_value, false, true}});
  EXPECT_EQ(routine_matches_procvar(handler, callback, true), te_convert_l5);
  const std::vector<std::string> warnings = univ_warnings();
  // A fatal assertion, because warnings[0] is read next and must exist.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Coerced univ parameter type in procedural variable may cause "
                             "crash or memory corruption"),
            std::string::npos)
      << warnings[0];
  // Dropping the first warning lets the final check prove that the second call adds none.
  capture.messages.clear();
  EXPECT_EQ(routine_matches_procvar(handler, callback, false), te_convert_l5);
  EXPECT_TRUE(univ_warnings().empty());
}

TEST_F(DefcmpParamsTest, UnsafeUnivCoercions) {
  // Three characters and the length byte make four bytes, so this string is as large as a longint
  // and the pair does not differ in size.
  tstringdef* shortstring = keep(new tstringdef(st_shortstring, 3));
  EXPECT_TRUE(univ_coercion_unsafe(single_def, longint_def));
  EXPECT_FALSE(univ_coercion_unsafe(longword_def, longint_def));
  EXPECT_FALSE(univ_coercion_unsafe(single_def, single_def));
  EXPECT_TRUE(univ_coercion_unsafe(longint_def, shortstring));
  EXPECT_TRUE(univ_coercion_unsafe(byte_def, single_def));
}

// ---------------------------------------------------------------------------
// Routines against routine-variable types

TEST_F(DefcmpParamsTest, RoutineKindsAgainstRoutineVariables) {
  const tprocoptions method{po_methodpointer};
  const tprocoptions none{};
  struct procvar_case {
    const char* name;
    tprocoptions source_options;
    uint8_t source_level;
    tprocoptions target_options;
    uint8_t target_level;
    tequaltype grade;
  };
  // Parameter and return type agree in each row, so options and level decide; a full match is
  // te_equal, not te_exact. The sources are routine variables: one of level 2 is refused by a
  // level 3 target, whereas the real routine tested after the loop gets te_convert_l1 for the same
  // levels.
  const std::vector<procvar_case> cases = {
      {"plain to plain", none, 2, none, 2, te_equal},
      {"method to plain", method, 2, none, 2, te_incompatible},
      {"plain to method", none, 2, method, 2, te_incompatible},
      {"method to method", method, 2, method, 2, te_equal},
      {"type to nested type", none, 2, none, 3, te_incompatible},
      {"nested type to type", none, 3, none, 2, te_incompatible},
      {"nested to nested", none, 3, none, 3, te_equal},
      {"interrupt mismatch", tprocoptions{po_interrupt}, 2, none, 2, te_incompatible},
  };
  for (const procvar_case& c : cases) {
    tprocvardef* source = procvar({{longint_def}}, c.source_options, c.source_level);
    tprocvardef* target = procvar({{longint_def}}, c.target_options, c.target_level);
    EXPECT_EQ(static_cast<int>(routine_matches_procvar(source, target, false)),
              static_cast<int>(c.grade))
        << c.name;
  }
  // A null source is an ordinary mismatch here and is graded, not thrown.
  EXPECT_EQ(routine_matches_procvar(nullptr, procvar({}), false), te_incompatible);
  // A routine that is not nested fits a nested routine variable.
  EXPECT_EQ(routine_matches_procvar(routine({{longint_def}}), procvar({{longint_def}}, none, 3),
                                    false),
            te_convert_l1);
}

TEST_F(DefcmpParamsTest, NestedRoutinesNeedTheNestedConvention) {
  // Nested routines are more than a code address only with nested
  // routine variables switched on.
  active_settings.mode_switch_set.include(m_nested_procvars);
  tprocvardef* nested_target = procvar({}, {}, 3);
  tprocvardef* plain_target = procvar({});
  // This routine and the next differ only in po_delphi_nested_cc. Neither has parameters, so the
  // convention is what makes one fit the nested target.
  tprocdef* nested = routine({}, {}, 3);
  tprocdef* nested_cc = routine({}, tprocoptions{po_delphi_nested_cc}, 3);
  EXPECT_EQ(routine_matches_procvar(nested, nested_target, false), te_incompatible);
  EXPECT_EQ(routine_matches_procvar(nested_cc, nested_target, false), te_equal);
  // The convention does not help when the target itself is not nested.
  EXPECT_EQ(routine_matches_procvar(nested_cc, plain_target, false), te_incompatible);
}

TEST_F(DefcmpParamsTest, SignatureDifferences) {
  tprocvardef* target = procvar({{longint_def}});
  // A byte converts to longint, but routine variables need parameters of at least te_equal, so
  // this is refused.
  tprocvardef* other_param = procvar({{byte_def}});
  tprocvardef* var_param = procvar({{longint_def, vs_var}});
  tprocvardef* function = procvar({{longint_def}});
  // Set after procvar() has filled in void_def, which makes the return type the only difference
  // from the target.
  function->return_def = longint_def;
  tprocvardef* cdecl_target = procvar({{longint_def}});
  cdecl_target->calling_convention = pocall_cdecl;
  EXPECT_EQ(routine_matches_procvar(other_param, target, false), te_incompatible);
  EXPECT_EQ(routine_matches_procvar(var_param, target, false), te_incompatible);
  EXPECT_EQ(routine_matches_procvar(function, target, false), te_incompatible);
  EXPECT_EQ(routine_matches_procvar(target, cdecl_target, false), te_incompatible);
  // A block target ignores the calling convention.
  cdecl_target->proc_options.include(po_is_block);
  // The match now succeeds, yet below te_equal: a block target costs one step.
  EXPECT_EQ(routine_matches_procvar(target, cdecl_target, false), te_convert_l1);
}

TEST_F(DefcmpParamsTest, VarargsMustAgreeExceptInDelphiMode) {
  tprocvardef* plain = procvar({{longint_def}});
  tprocvardef* varargs = procvar({{longint_def}}, tprocoptions{po_varargs});
  EXPECT_EQ(routine_matches_procvar(varargs, plain, false), te_incompatible);
  // Switched on between two gradings of the same pair, so the change from te_incompatible to
  // te_equal comes from the mode alone.
  active_settings.mode_switch_set.include(m_delphi);
  EXPECT_EQ(routine_matches_procvar(varargs, plain, false), te_equal);
}

TEST_F(DefcmpParamsTest, AnonymousRoutinesByWhatTheyCapture) {
  tprocdef* anonymous = routine({{longint_def}}, tprocoptions{po_anonymous});
  tprocvardef* plain = procvar({{longint_def}});
  tprocvardef* method = procvar({{longint_def}}, tprocoptions{po_methodpointer});
  // Declared inside a routine, for the nested targets.
  tprocdef* inner_anonymous = routine({{longint_def}}, tprocoptions{po_anonymous}, 3);
  tprocvardef* nested_cc = procvar({{longint_def}}, tprocoptions{po_delphi_nested_cc}, 3);

  // Nothing has been captured yet, so the routine fits all three target kinds, best the plain one
  // (l1), then the method (l2), then the nested one (l4). A lower number is the better grade.
  EXPECT_EQ(routine_matches_procvar(anonymous, plain, false), te_convert_l1);
  EXPECT_EQ(routine_matches_procvar(anonymous, method, false), te_convert_l2);
  EXPECT_EQ(routine_matches_procvar(inner_anonymous, nested_cc, false), te_convert_l4);
  // Nesting differs: that decides first.
  EXPECT_EQ(routine_matches_procvar(anonymous, nested_cc, false), te_convert_l1);

  // Belongs to no parameter list, so the test owns it. Both routines record a pointer to it, so it
  // has to last through the comparisons below.
  std::unique_ptr<tparavarsym> self(cparavarsym->create(
      ctor_sym_create{}, "self", 1, vs_value, longint_def, tvaroptions{vo_is_self}));
  // The anonymous routines are being compiled: they carry implementation
  // data in which their captures are recorded.
  anonymous->impl_data = std::make_unique<timplprocdefinfo>();
  inner_anonymous->impl_data = std::make_unique<timplprocdefinfo>();
  anonymous->add_captured_symbol(self.get(), longint_def, tfileposinfo());
  inner_anonymous->add_captured_symbol(self.get(), longint_def, tfileposinfo());
  // Capturing Self alone reorders the targets: the method rises from l2 to l1, the nested one from
  // l4 to l3, and the plain one, which has no place for Self, drops out.
  EXPECT_EQ(routine_matches_procvar(anonymous, method, false), te_convert_l1);
  EXPECT_EQ(routine_matches_procvar(anonymous, plain, false), te_incompatible);
  EXPECT_EQ(routine_matches_procvar(inner_anonymous, nested_cc, false), te_convert_l3);

  std::unique_ptr<tparavarsym> other(
      cparavarsym->create(ctor_sym_create{}, "x", 2, vs_value, longint_def, tvaroptions{}));
  anonymous->add_captured_symbol(other.get(), longint_def, tfileposinfo());
  inner_anonymous->add_captured_symbol(other.get(), longint_def, tfileposinfo());
  // With a second captured symbol a method pointer no longer suffices. The nested target remains
  // and rises again, from l3 to l2.
  EXPECT_EQ(routine_matches_procvar(anonymous, method, false), te_incompatible);
  EXPECT_EQ(routine_matches_procvar(inner_anonymous, nested_cc, false), te_convert_l2);

  // An anonymous routine-variable type captures nothing and fits nothing.
  tprocvardef* anonymous_type = procvar({{longint_def}}, tprocoptions{po_anonymous});
  EXPECT_EQ(routine_matches_procvar(anonymous_type, plain, false), te_incompatible);
}

TEST_F(DefcmpParamsTest, FunctionReferencesNeedInvokableInterfaces) {
  // Two nulls give a grade, in contrast to the calls below, which raise internal errors.
  EXPECT_EQ(routine_matches_function_reference(nullptr, nullptr), te_incompatible);
  tobjectdef* not_invokable = keep(new tobjectdef());
  tprocvardef* source = procvar({});
  internal_errors.clear();
  // An internal error arrives as ECompilerAbort. The exception type is the same for each check
  // that can fail, so the recorded code is what shows which one fired.
  EXPECT_THROW(routine_matches_function_reference(source, not_invokable), ECompilerAbort);
  ASSERT_EQ(internal_errors.size(), 1u);
  EXPECT_EQ(internal_errors[0], 2022011601);
  internal_errors.clear();
  EXPECT_THROW(function_references_match(not_invokable, not_invokable), ECompilerAbort);
  ASSERT_EQ(internal_errors.size(), 1u);
  EXPECT_EQ(internal_errors[0], 2022010714);
}

}  // namespace
