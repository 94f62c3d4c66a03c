// Overload candidates: collecting the routines a call may mean, rating them
// against the arguments, choosing the best and the reports of a failed
// choice.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "node_kinds_fixture.h"
#include "nodes/htypechk.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "tests/support/internal_errors.h"

namespace {

// One parameter of a test signature. The defaults let a plain value parameter be written as
// {type}, while {type, vs_value, true} gives it a default value.
struct tparam {
  tdef* type;
  tvarspez kind = vs_value;
  bool has_default = false;
};

class OverloadTest : public NodeKindsTest {
protected:
  // The base set-up runs first because the lines after it register symbols in the scope and use
  // the ordinal types of the base fixture.
  void SetUp() override {
    NodeKindsTest::SetUp();
    extended_def = keep(cfloatdef->create(ctor_def_create{}, s80real, false));
    variant_def = keep(cvariantdef->create(ctor_def_create{}, vt_normalvariant));
    ansistring_def =
        keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false));
    // The reports of a wrong argument quote type names, so the two types expected in those texts
    // get a type symbol here.
    name_type(byte_def, "Byte");
    name_type(longint_def, "LongInt");
    // One symbol serves as the default value of every parameter marked has_default. The tests need
    // a default to be present and never look at its value.
    default_value = new tlocalvarsym(ctor_sym_create{}, "dflt", vs_value, longint_def,
                                     tvaroptions{});
    scope->add_symbol(default_value, false);
  }

  // Links both ways: the symbol refers to the type, and the type refers back to the symbol through
  // type_symbol.
  void name_type(tdef* def, const char* name) {
    auto* sym = new ttypesym(ctor_sym_create{}, name, def);
    scope->add_symbol(sym, false);
    def->type_symbol = sym;
  }

  tprocsym* routine_symbol(const std::string& name, TSymtable* table) {
    auto* sym = new tprocsym(ctor_sym_create{}, name);
    table->add_symbol(sym, false);
    return sym;
  }

  // Fills the signature's parameter list (the parameters owned here).
  void add_parameters(tabstractprocdef* def, const std::vector<tparam>& params) {
    // Parameters count from 1 and are named after their number: p1, p2 and so on. The indexes of
    // the parameter list count from 0.
    uint16_t number = 1;
    for (const tparam& p : params) {
      parameters.push_back(std::make_unique<tparavarsym>("p" + std::to_string(number), number,
                                                         p.kind, p.type, tvaroptions{}));
      if (p.has_default) parameters.back()->default_value = default_value;
      // The list gets a raw pointer; ownership stays with the fixture's parameters vector.
      def->para_list->append(parameters.back().get());
      // The maximum counts each parameter, the minimum leaves out those with a default. For
      // (LongInt; LongInt = dflt) this gives a maximum of 2 and a minimum of 1, so one or two
      // arguments fit by count.
      ++def->max_param_count;
      if (!p.has_default) ++def->min_param_count;
      ++number;
    }
  }

  // An overload of the symbol owned by the table.
  tprocdef* overload(tprocsym* sym, TSymtable* table, const std::vector<tparam>& params,
                     bool overload_mark = true) {
    auto* def = new tprocdef;
    def->proc_sym = sym;
    def->proc_type = potype_procedure;
    if (overload_mark) def->proc_options.include(po_overload);
    add_parameters(def, params);
    // The routine is entered twice: in the table that owns it and in the overload list of its
    // symbol. Candidates are collected through the symbol, so a definition put in the table alone
    // would not be an overload of it.
    table->add_def(def);
    sym->overloads.append(def);
    return def;
  }

  // Builds a routine type with the same parameter helper as the overloads, so that a routine and a
  // routine type can be given matching signatures. The type goes to keep and not into a symbol
  // table.
  tprocvardef* procvar_type(const std::vector<tparam>& params) {
    tprocvardef* def = keep(cprocvardef->create(ctor_def_create{}, 2, false));
    add_parameters(def, params);
    return def;
  }

  tobjectdef* class_type(const char* name, tobjectdef* parent) {
    return keep(cobjectdef->create(ctor_def_create{}, odt_class, name, parent, false));
  }

  // The argument chain of the values, in source order; each value
  // type-checked.
  static tcallparanode* arguments(const std::vector<tnode*>& values) {
    // Each new node takes the chain so far as its successor, so the head is the last argument. For
    // f(a, b) the chain runs b, then a. An empty list gives a null chain.
    tnode* chain = nullptr;
    for (tnode* value : values) {
      // The value is checked before it is wrapped, because rating compares the type of the
      // argument with that of the parameter.
      run_type_check(value);
      chain = tcallparanode_impl->create(ctor_node_create{}, value, chain);
    }
    return static_cast<tcallparanode*>(chain);
  }

  // Collects, rates and chooses, as a call does.
  int32_t resolve(tprocsym* sym, TSymtable* table, tcallparanode* params, tprocdef*& best,
                  tcallcandidatesflags flags = {}, bool single_variant = false) {
    call_candidates_create(cc, sym, table, params, flags, nullptr);
    call_candidates_rate(cc);
    return call_candidates_choose_best(cc, best, single_variant);
  }

  tdef* extended_def = nullptr;
  tdef* variant_def = nullptr;
  tdef* ansistring_def = nullptr;
  tsym* default_value = nullptr;
  // Owns the parameters of all signatures, whose lists hold raw pointers to them. Through
  // unique_ptr the objects keep their addresses when the vector grows.
  std::vector<std::unique_ptr<tparavarsym>> parameters;
  tcallcandidates cc;
};

TEST_F(OverloadTest, TheBestOverloadWins) {
  tobjectdef* tc1 = class_type("TC1", nullptr);
  tobjectdef* tc2 = class_type("TC2", tc1);
  tobjectdef* tc3 = class_type("TC3", tc2);
  struct tcase {
    const char* what;
    tdef* argument;
    tdef* loser;  // declared first
    tdef* winner;
  };
  // In the second case Byte to Word costs 65535 - 255 = 65280, far less than Byte to LongInt. In
  // the last case TC3 is one step below TC2 and two below TC1.
  const tcase cases[] = {
      {"exact beats a wider range", byte_def, smallint_def, byte_def},
      {"the nearer range wins by distance", byte_def, longint_def, word_def},
      {"narrowing to Double costs less than to Single", extended_def, s32real_def, s64real_def},
      {"the nearer ancestor wins", tc3, tc1, tc2},
  };
  for (const tcase& c : cases) {
    // Each round gets its own symbol, F_0 to F_3, so the overloads of earlier rounds do not join
    // the candidates. The index comes from the address of c, which works because c is a reference
    // into the array.
    tprocsym* f = routine_symbol(std::string("F_") + std::to_string(&c - cases), scope);
    overload(f, scope, {{c.loser}});
    tprocdef* winner = overload(f, scope, {{c.winner}});
    std::unique_ptr<tnode> params(arguments({var(c.argument)}));
    tprocdef* best = nullptr;
    EXPECT_EQ(resolve(f, scope, static_cast<tcallparanode*>(params.get()), best), 1) << c.what;
    EXPECT_EQ(best, winner) << c.what;
    // The candidates go before the argument chain they were built from, which is freed at the end
    // of the round.
    call_candidates_destroy(cc);
  }
  EXPECT_TRUE(message_numbers().empty());
}

TEST_F(OverloadTest, DistancesAndGradesOfOneArgument) {
  tprocsym* f = routine_symbol("F", scope);
  overload(f, scope, {{word_def}});
  overload(f, scope, {{longint_def}});
  overload(f, scope, {{s32real_def}});
  std::unique_ptr<tnode> params(arguments({var(byte_def)}));
  // Collects and rates without choosing, since this test reads the counters of each candidate
  // directly.
  call_candidates_create(cc, f, scope, static_cast<tcallparanode*>(params.get()), {}, nullptr);
  call_candidates_rate(cc);
  // Newest first: Single, LongInt, Word.
  ASSERT_EQ(cc.candidate_count, 3);
  const tcandidate* single = cc.candidates;
  const tcandidate* longint = single->next;
  const tcandidate* word = longint->next;
  EXPECT_EQ(word->equal_count, 1);
  // Both ranges start at 0, so the distance is the difference of the upper bounds alone: 65280.
  EXPECT_EQ(word->ordinal_distance, 65535u - 255u);
  // The lower bounds differ by 2147483648 and the upper ones by 2147483392, together 4294967040.
  // The literals are unsigned because this sum does not fit a signed 32-bit integer.
  EXPECT_EQ(longint->ordinal_distance, 2147483648u + (2147483647u - 255u));
  // Byte is unsigned and LongInt signed, which counts as one mismatch; Word is unsigned as well
  // and has none.
  EXPECT_EQ(longint->sign_mismatches, 1);
  EXPECT_EQ(word->sign_mismatches, 0);
  EXPECT_EQ(single->equal_count + single->exact_count, 0);
  // A positive result means that the first operand is the better one. Swapping the operands must
  // turn the sign.
  EXPECT_GT(candidate_compare(word, longint), 0);
  EXPECT_LT(candidate_compare(longint, word), 0);
}

TEST_F(OverloadTest, TwoEquallyGoodAreAmbiguousAndListed) {
  tprocsym* f = routine_symbol("F", scope);
  // For two Word arguments the first two overloads each have one exact parameter and one widened
  // to LongInt, only in opposite positions. Their totals are the same, so neither wins. The third
  // takes a string first, which a Word does not fit.
  overload(f, scope, {{longint_def}, {word_def}});
  overload(f, scope, {{word_def}, {longint_def}});
  overload(f, scope, {{ansistring_def}, {longint_def}});
  std::unique_ptr<tnode> params(arguments({var(word_def, 1), var(word_def, 2)}));
  tprocdef* best = nullptr;
  EXPECT_EQ(resolve(f, scope, static_cast<tcallparanode*>(params.get()), best), 2);
  // With false the list holds the two candidates that fit; with true the string overload that was
  // ruled out is listed too, making three.
  call_candidates_list_hints(cc, false);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{5039, 5039}));
  // Emptied so that the second count does not include the two messages of the first listing.
  shown_messages.clear();
  call_candidates_list_hints(cc, true);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{5039, 5039, 5039}));
}

TEST_F(OverloadTest, WrongArgumentReports) {
  struct tcase {
    const char* what;
    tnode* value;
    tvarspez kind;
    int32_t number;
    std::vector<std::string> texts;
  };
  // A var parameter needs a variable of its own type, so a Byte variable is refused although Byte
  // converts to LongInt by value. A constant fails for another reason and has its own message
  // number. The third case fails on the type conversion itself.
  tcase cases[] = {
      {"Byte variable for var LongInt", var(byte_def), vs_var, 3069, {"1", "Byte", "LongInt"}},
      {"constant for var LongInt", constant(5, longint_def), vs_var, 4004, {}},
      {"String for a value LongInt", var(ansistring_def), vs_value, 4025, {"1", "LongInt"}},
  };
  for (tcase& c : cases) {
    tprocsym* f = routine_symbol(std::string("F_") + std::to_string(&c - cases), scope);
    overload(f, scope, {{longint_def, c.kind}});
    std::unique_ptr<tnode> params(arguments({c.value}));
    tprocdef* best = nullptr;
    EXPECT_EQ(resolve(f, scope, static_cast<tcallparanode*>(params.get()), best), 0) << c.what;
    // The number counts from 1, so the sole argument is 1, the same "1" that the texts look for.
    EXPECT_EQ(cc.candidates->wrong_param_number, 1) << c.what;
    call_candidates_report_wrong_argument(cc);
    // An ASSERT, because the next lines call back() on the list, which is undefined when it is
    // empty.
    ASSERT_FALSE(shown_messages.empty()) << c.what;
    EXPECT_EQ(shown_messages.back().number, c.number) << c.what;
    for (const std::string& text : c.texts)
      EXPECT_NE(shown_messages.back().text.find(text), std::string::npos)
          << c.what << ": " << shown_messages.back().text;
    // The messages and the error flag outlive a round, so both are reset before the next case.
    shown_messages.clear();
    error_already_shown = false;
    call_candidates_destroy(cc);
  }
}

// A Variant argument converts to every overload through the system unit's
// conversion operators; the single-variant comparison then decides.
TEST_F(OverloadTest, SingleVariantComparisonPrefersSmallerOrdinals) {
  // The comparison is called directly, without collecting or rating, so a candidate needs no more
  // than its routine.
  auto candidate_of = [](tprocdef* def) {
    tcandidate c;
    c.data = def;
    return c;
  };
  tprocsym* g = routine_symbol("G", scope);
  tcandidate byte_c = candidate_of(overload(g, scope, {{byte_def}}));
  tcandidate smallint_c = candidate_of(overload(g, scope, {{smallint_def}}));
  tcandidate string_c = candidate_of(overload(g, scope, {{ansistring_def}}));
  tcandidate shortint_c = candidate_of(overload(g, scope, {{shortint_def}}));
  tcandidate int64_c = candidate_of(overload(g, scope, {{int64_def}}));
  struct tcase {
    const tcandidate* current;
    const tcandidate* best;
    int32_t expected;
  };
  // 1 means that the current candidate is better, -1 that the best one so far is, 0 a tie. Byte
  // beats SmallInt, and SmallInt beats the string, but the string beats Int64. Byte and ShortInt
  // are of equal size and tie.
  const tcase cases[] = {
      {&byte_c, &smallint_c, 1},    {&smallint_c, &byte_c, -1}, {&string_c, &smallint_c, -1},
      {&smallint_c, &string_c, 1},  {&byte_c, &shortint_c, 0},  {&shortint_c, &smallint_c, 1},  {&int64_c, &string_c, -1},
      {&byte_c, &byte_c, 0},
  };
  for (const tcase& c : cases)
    EXPECT_EQ(candidate_compare_single_variant(c.current, c.best), c.expected)
        << (c.current - &byte_c) << " against " << (c.best - &byte_c);
}

TEST_F(OverloadTest, DefaultParametersNeedTheFlag) {
  tprocsym* f = routine_symbol("F", scope);
  overload(f, scope, {{longint_def}, {longint_def, vs_value, true}});
  for (bool allow : {false, true}) {
    std::unique_ptr<tnode> params(arguments({var(longint_def)}));
    tcallcandidatesflags flags;
    if (allow) flags.include(cc_allowdefaultparas);
    call_candidates_create(cc, f, scope, static_cast<tcallparanode*>(params.get()), flags,
                           nullptr);
    // Without the flag the routine is dropped while collecting, before any rating, because one
    // argument is below its two parameters.
    EXPECT_EQ(cc.candidate_count, allow ? 1 : 0) << allow;
    if (allow) {
      // The first argument is matched with the first parameter.
      EXPECT_EQ(cc.candidates->first_param_index, 0);
      call_candidates_rate(cc);
      EXPECT_FALSE(cc.candidates->invalid);
      // The omitted parameter adds nothing to the counters; the one exact match comes from the
      // argument given.
      EXPECT_EQ(cc.candidates->exact_count, 1);
    }
    call_candidates_destroy(cc);
  }
}

TEST_F(OverloadTest, InheritedTwinLosesByDistance) {
  tobjectdef* base = class_type("TBase", nullptr);
  tobjectdef* derived = class_type("TDerived", base);
  tprocsym* inherited_m = routine_symbol("M", base->member_table);
  tprocsym* own_m = routine_symbol("M", derived->member_table);
  // The signatures mirror each other, (LongInt, Word) and (Word, LongInt). As they differ, the
  // inherited method is not hidden and both become candidates.
  tprocdef* inherited = overload(inherited_m, base->member_table, {{longint_def}, {word_def}});
  tprocdef* own = overload(own_m, derived->member_table, {{word_def}, {longint_def}});
  std::unique_ptr<tnode> params(arguments({var(word_def, 1), var(word_def, 2)}));
  tprocdef* best = nullptr;
  EXPECT_EQ(resolve(own_m, derived->member_table, static_cast<tcallparanode*>(params.get()), best),
            1);
  EXPECT_EQ(best, own);
  ASSERT_EQ(cc.candidate_count, 2);
  // Equal counters and equal range distances: only the inheritance step
  // tells them apart.
  const tcandidate* first = cc.candidates;
  // Looks the candidates up by routine, so the test does not depend on the order in which the two
  // classes are searched.
  const tcandidate* inherited_c = first->data == inherited ? first : first->next;
  const tcandidate* own_c = first->data == inherited ? first->next : first;
  EXPECT_EQ(inherited_c->ordinal_distance, own_c->ordinal_distance + 1);
  EXPECT_EQ(inherited_c->exact_count, own_c->exact_count);
  EXPECT_EQ(inherited_c->equal_count, own_c->equal_count);
}

TEST_F(OverloadTest, SameParametersInAnInnerScopeHide) {
  tobjectdef* base = class_type("TBase", nullptr);
  tobjectdef* derived = class_type("TDerived", base);
  tprocsym* inherited_m = routine_symbol("M", base->member_table);
  tprocsym* own_m = routine_symbol("M", derived->member_table);
  // Here both parameter lists are (LongInt), unlike the mirrored ones of the test above, and the
  // call has to reach the method of the derived class.
  overload(inherited_m, base->member_table, {{longint_def}});
  tprocdef* own = overload(own_m, derived->member_table, {{longint_def}});
  std::unique_ptr<tnode> params(arguments({var(byte_def)}));
  tprocdef* best = nullptr;
  EXPECT_EQ(resolve(own_m, derived->member_table, static_cast<tcallparanode*>(params.get()), best),
            1);
  EXPECT_EQ(best, own);
}

TEST_F(OverloadTest, UnitQualifiedCallStaysInItsUnit) {
  // Unit B is used first (lower on the stack), unit A above it.
  auto* unit_b = new tglobalsymtable("UNITB", 2);
  auto* unit_a = new tglobalsymtable("UNITA", 1);
  symtable_stack->push(unit_b);
  symtable_stack->push(unit_a);
  tprocsym* in_a = routine_symbol("F", unit_a);
  tprocsym* in_b = routine_symbol("F", unit_b);
  tprocdef* of_a = overload(in_a, unit_a, {{longint_def}});
  // The Byte argument matches this routine exactly and the one in UNITA just by widening. When the
  // qualified call still yields of_a, UNITB was not searched.
  overload(in_b, unit_b, {{byte_def}});
  for (bool qualified : {false, true}) {
    std::unique_ptr<tnode> params(arguments({var(byte_def)}));
    tcallcandidatesflags flags;
    if (qualified) flags.include(cc_explicitunit);
    tprocdef* best = nullptr;
    EXPECT_EQ(resolve(in_a, unit_a, static_cast<tcallparanode*>(params.get()), best, flags), 1);
    EXPECT_EQ(cc.candidate_count, qualified ? 1 : 2) << qualified;
    if (qualified) {
      EXPECT_EQ(best, of_a);
    }
    call_candidates_destroy(cc);
  }
  // Without an overload mark the inner symbol hides the outer one.
  in_a->overloads.item_at(0)->proc_options.exclude(po_overload);
  std::unique_ptr<tnode> params(arguments({var(byte_def)}));
  call_candidates_create(cc, in_a, unit_a, static_cast<tcallparanode*>(params.get()), {}, nullptr);
  EXPECT_EQ(cc.candidate_count, 1);
  call_candidates_destroy(cc);
  // The tables leave the stack in the reverse order of the pushes, and before they are released.
  symtable_stack->pop(unit_a);
  symtable_stack->pop(unit_b);
  unit_a->release();
  unit_b->release();
}

// f(TProcA; LongInt) declared before f(TProcB; Byte), called as f(g, b)
// with g overloaded for both routine types: rating the older f last used
// to leave the g of TProcA in the argument although f(TProcB; Byte) wins.
TEST_F(OverloadTest, ChosenCandidateFixesTheRoutineArgument) {
  tprocvardef* proc_a = procvar_type({{longint_def}});
  tprocvardef* proc_b = procvar_type({{byte_def}});
  tprocsym* g = routine_symbol("G", scope);
  overload(g, scope, {{longint_def}});
  tprocdef* g_for_b = overload(g, scope, {{byte_def}});
  tprocsym* f = routine_symbol("F", scope);
  overload(f, scope, {{proc_a}, {longint_def}});
  // The second argument decides: Byte is exact here and has to be widened for the other f.
  tprocdef* f_b = overload(f, scope, {{proc_b}, {byte_def}});
  // In the TP procedure-variable modes a routine name is a routine value.
  active_settings.mode_switch_set.include(m_tp_procvar);
  tnode* load_g = tloadnode_impl->create(ctor_node_create{}, g, scope);
  std::unique_ptr<tnode> params(arguments({load_g, var(byte_def)}));
  tprocdef* best = nullptr;
  EXPECT_EQ(resolve(f, scope, static_cast<tcallparanode*>(params.get()), best), 1);
  EXPECT_EQ(best, f_b);
  // The load node began with the bare symbol G. After the choice it must name the overload that
  // fits TProcB, and its result type must be that same routine, so both fields are checked.
  EXPECT_EQ(static_cast<tloadnode*>(load_g)->procdef, g_for_b);
  EXPECT_EQ(load_g->resultdef, g_for_b);
}

TEST_F(OverloadTest, InternalErrors) {
  // Collecting needs a symbol to start from; a null one is an internal error and not an empty
  // candidate list.
  expect_internal_error(ie_overload_no_symbol, [&] {
    call_candidates_create(cc, nullptr, scope, nullptr, {}, nullptr);
  });
  // The report describes a rated candidate, so calling it while cc holds none is an internal error
  // too.
  expect_internal_error(ie_overload_report_without_candidate,
                        [&] { call_candidates_report_wrong_argument(cc); });
}

}  // namespace
