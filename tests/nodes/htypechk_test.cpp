// Assignability, variable states and register restrictions.

#include <gtest/gtest.h>

#include <memory>

#include "node_kinds_fixture.h"
#include "nodes/htypechk.h"
#include "nodes/ncnv.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_record.h"
#include "symbols/symdef_procdef.h"

namespace {

class HtypechkTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    routine.procdef = &owner;
  }
  // A load of a new local of the routine being compiled.
  tnode* local(const char* name, tdef* def, tvaroptions options = {}) {
    auto* sym = new tlocalvarsym(ctor_sym_create{}, name, vs_value, def, options);
    owner.local_symtable->add_symbol(sym, false);
    tnode* load = create_symbol_load(sym);
    run_type_check(load);
    return load;
  }
  static tabstractvarsym* symbol_of(tnode* load) {
    return static_cast<tabstractvarsym*>(static_cast<tloadnode*>(load)->symbol);
  }
  tprocdef owner{2, false};
};

// Assigning to a for-loop counter names the counter; passing it to an
// untyped const parameter is allowed.
TEST_F(HtypechkTest, LoopCounterIsNotAssignable) {
  std::unique_ptr<tnode> counter(local("Counter", longint_def, tvaroptions{vo_is_loop_counter}));
  EXPECT_FALSE(check_assignment_target(counter.get(), true));
  ASSERT_EQ(message_numbers(), (std::vector<int32_t>{3208}));
  EXPECT_NE(shown_messages[0].text.find("Counter"), std::string::npos);
  shown_messages.clear();
  EXPECT_TRUE(check_formal_const_argument(counter.get(), true));
  EXPECT_FALSE(check_var_argument(counter.get(), false));
  EXPECT_TRUE(message_numbers().empty());
}

// A 4-byte variable cast to an 8-byte type on the left of an assignment
// gives 4037 with both sizes; cast to a 2-byte type in TP7 mode it is
// allowed and kept out of registers (elsewhere that cast does not keep the
// value).  A silent failure leaves the conversion unmarked.
TEST_F(HtypechkTest, TypecastSizesOnTheLeftOfAnAssignment) {
  tnode* wide = ttypeconvnode_impl->create(ctor_node_create_explicit{},
                                           local("l", longint_def), int64_def);
  run_type_check(wide);
  std::unique_ptr<tnode> owned_wide(wide);
  EXPECT_FALSE(check_assignment_target(wide, false));
  EXPECT_FALSE(static_cast<ttypeconvnode*>(wide)->assignment_side);
  EXPECT_TRUE(message_numbers().empty());
  EXPECT_FALSE(check_assignment_target(wide, true));
  ASSERT_FALSE(shown_messages.empty());
  EXPECT_EQ(shown_messages[0].number, 4037);
  EXPECT_NE(shown_messages[0].text.find("(4 -> 8)"), std::string::npos);

  shown_messages.clear();
  active_settings.mode_switch_set.include(m_tp7);
  tnode* variable = local("s", longint_def);
  symbol_of(variable)->register_class = vr_intreg;
  tnode* narrow = ttypeconvnode_impl->create(ctor_node_create_explicit{}, variable, smallint_def);
  run_type_check(narrow);
  std::unique_ptr<tnode> owned_narrow(narrow);
  EXPECT_TRUE(check_assignment_target(narrow, true));
  EXPECT_TRUE(message_numbers().empty());
  EXPECT_EQ(symbol_of(static_cast<ttypeconvnode*>(narrow)->left)->register_class, vr_none);
}

// Whether a conversion keeps its operand's bits.
TEST_F(HtypechkTest, ConversionKeepsValue) {
  struct tcase {
    const char* name;
    tdef* from;
    tdef* to;
    bool tp7;
    bool expected;
  };
  const tcase cases[] = {
      {"LongInt to LongWord", longint_def, ulong_def, false, true},
      {"LongInt to Int64", longint_def, int64_def, false, false},
      {"LongWord to Word", ulong_def, word_def, false, false},
      {"LongWord to Word in TP7 mode", ulong_def, word_def, true, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tp7)
      active_settings.mode_switch_set.include(m_tp7);
    else
      active_settings.mode_switch_set.exclude(m_tp7);
    std::unique_ptr<tnode> conversion(
        ttypeconvnode_impl->create(ctor_node_create{}, local("v", c.from), c.to));
    tnode* slot = conversion.get();
    run_type_check(slot);
    ASSERT_EQ(slot, conversion.get());
    EXPECT_EQ(conversion_keeps_value(conversion.get()), c.expected);
  }
}

// A local read before any write: 5036 once (5057 with hints), the second
// read silent; a written load is marked.
TEST_F(HtypechkTest, ReadBeforeWriteIsReportedOnce) {
  struct tcase {
    const char* name;
    tvarstateflags flags;
    tdef* type;
    int32_t expected;
  };
  const tcase cases[] = {
      {"warning", tvarstateflags{vsf_must_be_valid}, longint_def, 5036},
      {"hint", tvarstateflags{vsf_must_be_valid, vsf_use_hints}, longint_def, 5057},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    std::unique_ptr<tnode> first(local("x", c.type));
    symbol_of(first.get())->var_state = vs_declared;
    set_variable_state(first.get(), vs_read, c.flags);
    EXPECT_EQ(symbol_of(first.get())->var_state, vs_read);
    std::unique_ptr<tnode> second(create_symbol_load(symbol_of(first.get())));
    set_variable_state(second.get(), vs_read, c.flags);
    EXPECT_EQ(message_numbers(), (std::vector<int32_t>{c.expected}));
  }
  shown_messages.clear();
  std::unique_ptr<tnode> target(local("y", longint_def));
  symbol_of(target.get())->var_state = vs_declared;
  set_variable_state(target.get(), vs_written, tvarstateflags{});
  EXPECT_TRUE(target->flags.contains(nf_write));
  EXPECT_EQ(symbol_of(target.get())->var_state, vs_written);
  EXPECT_TRUE(message_numbers().empty());
}

// A variable of another routine's table is not reported.
TEST_F(HtypechkTest, VariableOutsideTheRoutineIsNotReported) {
  tprocdef other(2, false);
  auto* sym = new tlocalvarsym(ctor_sym_create{}, "g", vs_value, longint_def, tvaroptions{});
  other.local_symtable->add_symbol(sym, false);
  std::unique_ptr<tnode> load(create_symbol_load(sym));
  sym->var_state = vs_declared;
  set_variable_state(load.get(), vs_read, tvarstateflags{vsf_must_be_valid});
  EXPECT_TRUE(message_numbers().empty());
  EXPECT_EQ(sym->var_state, vs_read_not_warned);
}

TEST_F(HtypechkTest, StateTransitions) {
  EXPECT_EQ(next_variable_state(vs_declared, vs_read), vs_read);
  EXPECT_EQ(next_variable_state(vs_read, vs_written), vs_readwritten);
  EXPECT_EQ(next_variable_state(vs_written, vs_referred_not_inited), vs_written);
  EXPECT_EQ(next_variable_state(vs_referred_not_inited, vs_initialised), vs_read);
  EXPECT_EQ(next_variable_state(vs_readwritten, vs_none), vs_none);
}

TEST_F(HtypechkTest, EnumerationOperators) {
  active_settings.local_switch_set.exclude(cs_allow_enum_calc);
  EXPECT_TRUE(operator_allowed_on_enumerations(ltn));
  EXPECT_FALSE(operator_allowed_on_enumerations(addn));
  EXPECT_FALSE(operator_allowed_on_enumerations(muln));
  active_settings.local_switch_set.include(cs_allow_enum_calc);
  EXPECT_TRUE(operator_allowed_on_enumerations(addn));
}

}  // namespace

namespace {

class HtypechkPlaceTest : public HtypechkTest {
protected:
  // A record of one Byte field "f" at the given bit offset, bit-packed or not.
  trecorddef* record_with_field(int32_t offset, bool bit_packed) {
    auto* members = new trecordsymtable("r", 0, 1);
    if (bit_packed) members->field_alignment_setting = bit_field_alignment;
    trecorddef* record = keep(crecorddef->create(ctor_def_create{}, "r", members));
    last_field = record->append_field("f", byte_def);
    last_field->field_offset = offset;
    return record;
  }
  // rec.f over a local of such a record (or a property of it).
  tnode* field_of(int32_t offset, bool bit_packed, bool property) {
    tnode* base = local("rec", record_with_field(offset, bit_packed));
    if (property) base->flags.include(nf_isproperty);
    return tsubscriptnode_impl->create(ctor_node_create{}, last_field, base);
  }
  tfieldvarsym* last_field = nullptr;
};

}  // namespace

// Where a place may be passed, looped over or assigned to: a field of a
// bit-packed record off a byte boundary has no address (3221; 3223 as a loop
// counter) but may still be assigned to; a slice cannot be assigned to
// (3203); a field of a record property cannot be written (4029), while the
// property itself can.
TEST_F(HtypechkPlaceTest, FieldsSlicesAndProperties) {
  enum tuse { as_var_argument, as_loop_counter, as_assignment_target };
  struct tcase {
    const char* name;
    int32_t offset;
    bool bit_packed;
    bool property;
    tuse use;
    std::vector<int32_t> messages;  // none: allowed
  };
  const tcase cases[] = {
      {"packed field at bit 3, var argument", 3, true, false, as_var_argument, {3221}},
      {"packed field at bit 3, loop counter", 3, true, false, as_loop_counter, {3223}},
      {"packed field at bit 3, assigned", 3, true, false, as_assignment_target, {}},
      {"packed field at bit 8, var argument", 8, true, false, as_var_argument, {}},
      {"unpacked field, loop counter", 0, false, false, as_loop_counter, {}},
      {"field of a record property, assigned", 0, false, true, as_assignment_target, {4029}},
      {"field of a record property, var argument", 0, false, true, as_var_argument, {4028}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    error_already_shown = false;
    tnode* tree = field_of(c.offset, c.bit_packed, c.property);
    run_type_check(tree);
    std::unique_ptr<tnode> place(tree);
    bool result = false;
    switch (c.use) {
      case as_var_argument: result = check_var_argument(place.get(), true); break;
      case as_loop_counter: result = check_loop_variable(place.get(), true); break;
      case as_assignment_target: result = check_assignment_target(place.get(), true); break;
    }
    EXPECT_EQ(result, c.messages.empty());
    EXPECT_EQ(message_numbers(), c.messages);
  }

  // The property itself is assignable.
  shown_messages.clear();
  error_already_shown = false;
  std::unique_ptr<tnode> property(local("p", record_with_field(0, false)));
  property->flags.include(nf_isproperty);
  EXPECT_TRUE(check_assignment_target(property.get(), true));
  EXPECT_TRUE(message_numbers().empty());

  // a[1..2] := ... is an illegal expression at the range; as a var argument
  // (an open-array slice) it is allowed.
  error_already_shown = false;
  tarraydef* array = keep(carraydef->create(ctor_def_create{}, 0, 3, longint_def));
  std::unique_ptr<tnode> slice(tvecnode_impl->create(
      ctor_node_create{}, local("a", array),
      trangenode_impl->create(ctor_node_create{}, constant(1, longint_def), constant(2, longint_def))));
  EXPECT_FALSE(check_assignment_target(slice.get(), true));
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{3203}));
  shown_messages.clear();
  EXPECT_TRUE(check_var_argument(slice.get(), true));
  EXPECT_TRUE(message_numbers().empty());
}
