/*
 * Exercises symbol loads, assignments, array constructors, type nodes and type-information nodes
 * on small trees built by hand. A test creates a tree, sends it through checked, run_first_pass or
 * round_trip, and then looks at the node kind, the result type, the expected location or the
 * numbers of the messages shown. A pass may put a different node in the variable it is given, so
 * the tests go on with whatever that variable holds afterwards and delete that. The current
 * routine and the list of shown messages are shared state: a test that switches the routine puts
 * it back, and one that checks several messages in turn clears the list in between.
 */
#include "nodes/nld.h"

#include <gtest/gtest.h>

#include "msgidx.h"
#include "nodes/ncal.h"
#include "nodes/ninl.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

class NldTest : public NodeKindsTest {
protected:
  // The operands become children of the new node, target on the left and value on the right, so a
  // test deletes just the root. Nothing is type-checked until a pass runs.
  tnode* assign(tnode* target, tnode* value) {
    return tassignmentnode_impl->create(ctor_node_create{}, target, value);
  }
  // The type goes through keep, so no test deletes it and it can be shared by several variables
  // and record fields.
  tstringdef* ansistring() {
    return keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false));
  }
  // Builds the linked form of an array constructor, where each node holds one element and a
  // pointer to the next node. The list needs at least one element, because the flag is set through
  // the head; an empty constructor is made directly with two null arguments instead.
  tnode* element_chain(std::initializer_list<tnode*> elements) {
    tnode* chain = nullptr;
    std::vector<tnode*> in_order(elements);
    // A node takes its successor when it is created, so the chain grows from the back. For {a, b,
    // c} the steps are c with null, b with c, then a with b, and a is the head returned.
    for (auto it = in_order.rbegin(); it != in_order.rend(); ++it)
      chain = tarrayconstructornode_impl->create(ctor_node_create{}, *it, chain);
    // Only the head gets the flag; the later nodes are reached through it.
    static_cast<tarrayconstructornode*>(chain)->arrayconstructornodeflags.include(
        acnf_allow_array_constructor);
    return chain;
  }
};

// ---------------------------------------------------------------------------
// Loads

// A local of an enclosing routine is reached through that routine's frame:
// a parent-frame base, the frame marked used and the symbol captured.
TEST_F(NldTest, LocalOfAnEnclosingRoutineGetsAParentFrameBase) {
  tprocdef outer(2, false);
  tprocdef inner(3, false);
  // The frame pointer is a parameter of the inner routine, not of the outer one. The load of x has
  // to read it, which is why its var_state is expected to be vs_read later on.
  auto* frame = new tparavarsym("$parentfp", 1, vs_value, void_pointer, tvaroptions{});
  inner.para_symtable->add_symbol(frame, false);
  auto* local = new tlocalvarsym(ctor_sym_create{}, "x", vs_value, longint_def, tvaroptions{});
  outer.local_symtable->add_symbol(local, false);
  tprocinfo outer_info(nullptr);
  outer_info.procdef = &outer;
  auto* inner_info = new tprocinfo(&outer_info);
  inner_info->procdef = &inner;
  // With inner as the current routine, x belongs to the routine around it. That difference is what
  // brings in the parent-frame base.
  current_procinfo = inner_info;

  tnode* load = create_symbol_load(local);
  checked(load);
  EXPECT_EQ(load->resultdef, longint_def);
  // The base hangs on the left of the load and names the routine whose frame is wanted, here
  // outer, the owner of x.
  ASSERT_NE(left_of(load), nullptr);
  EXPECT_EQ(left_of(load)->nodetype, loadparentfpn);
  EXPECT_EQ(static_cast<tloadparentfpnode*>(left_of(load))->parent_procdef, &outer);
  EXPECT_EQ(frame->var_state, vs_read);
  ASSERT_NE(inner.captured_syms(), nullptr);
  EXPECT_EQ((*inner.captured_syms())[0].sym, local);
  delete load;
  // inner_info refers to routines that live on this test's stack, so the fixture's routine must be
  // current again before they go.
  current_procinfo = &routine;
}

TEST_F(NldTest, RoutineLoadsTakeTheFirstOverload) {
  tprocsym* routines = cprocsym->create(ctor_sym_create{}, "p");
  std::unique_ptr<tsym> owned(routines);
  tprocdef first(2, false);
  tprocdef second(2, false);
  // The two routines are built alike, so only the order of appending can decide which one the load
  // picks. The chosen routine is also the type of the load.
  routines->overloads.append(&first);
  routines->overloads.append(&second);
  tnode* load = tloadnode_impl->create(ctor_node_create{}, routines, nullptr);
  checked(load);
  EXPECT_EQ(static_cast<tloadnode*>(load)->procdef, &first);
  EXPECT_EQ(load->resultdef, &first);
  delete load;
}

// Where a variable lives decides the expected location of its load.
TEST_F(NldTest, LoadLocationsFollowTheVariable) {
  // The parameter field has two uses: it picks the symbol class and table, and it is the expected
  // answer of is_by_reference_param_load. This works because the only parameter row is a var
  // parameter.
  struct tcase {
    const char* name;
    tvarspez kind;
    bool parameter;
    TCGLoc expected;
  };
  const tcase cases[] = {
      {"a local", vs_value, false, LOC_REFERENCE},
      {"a const local", vs_const, false, LOC_CREFERENCE},
      {"a var parameter", vs_var, true, LOC_REFERENCE},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tprocdef owner(2, false);
    tsym* sym;
    if (c.parameter) {
      sym = new tparavarsym(ctor_sym_create{}, "p", 1, c.kind, longint_def, tvaroptions{});
      owner.para_symtable->add_symbol(sym, false);
    } else {
      sym = new tlocalvarsym(ctor_sym_create{}, "l", c.kind, longint_def, tvaroptions{});
      owner.local_symtable->add_symbol(sym, false);
    }
    tnode* load = create_symbol_load(sym);
    run_first_pass(load);
    EXPECT_EQ(load->expectloc, c.expected);
    EXPECT_EQ(static_cast<tloadnode*>(load)->is_by_reference_param_load(), c.parameter);
    delete load;
  }
}

TEST_F(NldTest, SymbolLoadErrors) {
  // A null symbol is handled at two levels. create_symbol_load reports an illegal expression and
  // still returns a node, of kind errorn, while creating the load node directly with null is an
  // internal error.
  tnode* nothing = create_symbol_load(nullptr);
  EXPECT_EQ(nothing->nodetype, errorn);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{msg_parser_illegal_expression}));
  delete nothing;
  expect_internal_error(ie_load_without_symbol, [&] {
    delete tloadnode_impl->create(ctor_node_create{}, static_cast<tsym*>(nullptr), nullptr);
  });
  // A label defined outside the current scope has neither code nor label.
  shown_messages.clear();
  tlabelsym label(ctor_sym_create{}, "outside");
  tnode* address = tloadnode_impl->create(ctor_node_create{}, &label, nullptr);
  run_first_pass(address);
  // The label counts as used even though taking its address is reported as an error.
  EXPECT_TRUE(label.is_used);
  EXPECT_EQ(message_numbers(),
            (std::vector<int32_t>{msg_parser_taking_the_address_of_labels_defined}));
  delete address;
}

// A stored load finds its symbol again, and its table is the symbol's owner
// whatever table the creator gave.
TEST_F(NldTest, LoadsRoundTripWithTheirSymbol) {
  // The routine belongs to the current module, so that its local table and
  // the symbol in it can be named by a stored reference.
  tprocdef& owner = *keep(new tprocdef(2, false));
  auto* sym = new tlocalvarsym(ctor_sym_create{}, "v", vs_value, longint_def, tvaroptions{});
  owner.local_symtable->add_symbol(sym, false);
  // The table argument is null here, while the node read back takes its table from the symbol's
  // owner. That is the one difference that makes nodes_equal fail below; a clone of the stored
  // node keeps the table and compares equal.
  auto* load = static_cast<tloadnode*>(tloadnode_impl->create(ctor_node_create{}, sym, nullptr));
  load->loadnodeflags.include(loadnf_is_self);
  std::unique_ptr<tnode> back = round_trip(load);
  auto* stored = static_cast<tloadnode*>(back.get());
  EXPECT_EQ(stored->symbol, sym);
  EXPECT_EQ(stored->symtable, owner.local_symtable);
  EXPECT_TRUE(stored->loadnodeflags.contains(loadnf_is_self));
  EXPECT_FALSE(nodes_equal(stored, load));  // the tables differ
  std::unique_ptr<tnode> copy(stored->clone());
  EXPECT_TRUE(nodes_equal(copy.get(), stored));
  EXPECT_NE(dump(stored).find("symbol = v"), std::string::npos);
  delete load;
}

// ---------------------------------------------------------------------------
// Assignments

TEST_F(NldTest, DynamicArrayGetsNilBySetLength) {
  // The option is what marks the array as dynamic. The bounds 0 and -1 span no elements, and an
  // empty array constructor gets the same bounds.
  tarraydef* dynamic = keep(carraydef->create(ctor_def_create{}, 0, -1, longint_def));
  dynamic->array_options.include(ado_IsDynamicArray);
  dynamic->assign_element_type(longint_def);
  tnode* tree = assign(var(dynamic), tnilnode_impl->create(ctor_node_create{}));
  checked(tree);
  // The assignment node is gone and a call of the built-in stands in its place, with the target as
  // argument 0 and the new length, zero, as argument 1. The kind is asserted first because the
  // static_cast below is valid only for that node class.
  ASSERT_EQ(tree->nodetype, inlinen);
  auto* builtin = static_cast<tinlinenode*>(tree);
  EXPECT_EQ(builtin->inlinenumber, in_setlength_x);
  ASSERT_EQ(builtin->argument_count(), 2);
  EXPECT_EQ(builtin->argument_value(0)->nodetype, loadn);
  EXPECT_TRUE(is_ordinal_constant_with_value(builtin->argument_value(1), constexpr_from_int64(0)));
  delete tree;
}

TEST_F(NldTest, LongLiteralIntoAShortStringWarns) {
  tstringdef* short_string =
      keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, false));
  shortstring_def = short_string;
  // 300 characters are 45 more than the 255 the target type is created with. The message does not
  // stop the assignment: its right side still ends up with the short string type.
  const std::string text(300, 'x');
  tnode* tree = assign(var(short_string),
                       tstringconstnode_impl->create(ctor_node_create_from_buffer{}, text.data(),
                                                     300, nullptr));
  checked(tree);
  EXPECT_EQ(message_numbers(),
            (std::vector<int32_t>{msg_type_string_literal_has_more_characters_than}));
  EXPECT_EQ(right_of(tree)->resultdef, short_string);
  delete tree;
}

// Managed targets become calls of runtime helpers, with the parameters in
// the helper's own order.
TEST_F(NldTest, ManagedAssignmentsCallTheirHelpers) {
  tstringdef* text = ansistring();
  tnode* strings = assign(var(text, 1), var(text, 2));
  run_first_pass(strings);
  ASSERT_EQ(strings->nodetype, calln);
  auto* call = static_cast<tcallnode*>(strings);
  EXPECT_EQ(call->routine_name(), "zek_ansistr_assign");
  ASSERT_EQ(call->parameter_count(), 2);
  // This helper takes the target first: v1 is parameter 0 and the source v2 is parameter 1. The
  // record helper further down uses the opposite order.
  EXPECT_EQ(left_of(call->parameter_value(0))->nodetype, loadn);
  EXPECT_EQ(static_cast<tloadnode*>(left_of(call->parameter_value(0)))->symbol->real_name, "v1");
  EXPECT_EQ(static_cast<tloadnode*>(left_of(call->parameter_value(1)))->symbol->real_name, "v2");
  // The replacement call must also be recorded on the current routine.
  EXPECT_TRUE(routine.flags.contains(pi_do_call));
  delete strings;

  // A record with an ansistring field is copied with its initialisation
  // information.
  auto* members = new trecordsymtable("r", 0, 1);
  trecorddef* record = keep(crecorddef->create(ctor_def_create{}, "r", members));
  // The managed field is the premise of this half of the test, so the assert confirms that the
  // record needs initialisation before the copy is tried.
  record->append_field("s", text);
  ASSERT_TRUE(record->needs_init_final());
  tnode* records = assign(var(record, 1), var(record, 2));
  run_first_pass(records);
  ASSERT_EQ(records->nodetype, calln);
  auto* copy = static_cast<tcallnode*>(records);
  EXPECT_EQ(copy->routine_name(), "zek_copy_proc");
  ASSERT_EQ(copy->parameter_count(), 3);
  // The addresses are passed as untyped pointers; a conversion to the
  // pointer type they have already disappears.
  auto address_in = [](tnode* value) {
    // Strips one conversion at most, so the checks hold whether or not the pass left it in place.
    return value->nodetype == typeconvn ? left_of(value) : value;
  };
  tnode* value_address = address_in(copy->parameter_value(0));
  ASSERT_EQ(value_address->nodetype, addrn);
  // Here the source address comes first and the target second, followed by the type information of
  // the record.
  EXPECT_EQ(static_cast<tloadnode*>(left_of(value_address))->symbol->real_name, "v2");
  tnode* target_address = address_in(copy->parameter_value(1));
  ASSERT_EQ(target_address->nodetype, addrn);
  EXPECT_EQ(static_cast<tloadnode*>(left_of(target_address))->symbol->real_name, "v1");
  tnode* rtti = left_of(copy->parameter_value(2));
  ASSERT_EQ(rtti->nodetype, rttin);
  EXPECT_EQ(static_cast<trttinode*>(rtti)->rtti_type, initrtti);
  EXPECT_EQ(static_cast<trttinode*>(rtti)->rtti_def, record);
  delete records;

  // Plain types stay plain assignments.
  tnode* plain = assign(var(longint_def, 1), var(longint_def, 2));
  run_first_pass(plain);
  EXPECT_EQ(plain->nodetype, assignn);
  delete plain;
}

TEST_F(NldTest, AssignmentErrors) {
  tarraydef* open = keep(carraydef->create(ctor_def_create_open{}));
  open->assign_element_type(longint_def);
  // The whole assignment is replaced by an error node, not just its target.
  tnode* to_open = assign(var(open), var(longint_def, 2));
  checked(to_open);
  EXPECT_EQ(to_open->nodetype, errorn);
  EXPECT_EQ(message_numbers(),
            (std::vector<int32_t>{msg_type_assignments_to_formal_parameters_and_open}));
  delete to_open;

  // message_numbers is compared as a complete list, so the first message has to go before the
  // second case runs.
  shown_messages.clear();
  tnode* from_procedure = assign(var(longint_def), call_of(void_def));
  checked(from_procedure);
  EXPECT_EQ(message_numbers(),
            (std::vector<int32_t>{msg_type_invalid_assignment_procedures_return_no_value}));
  delete from_procedure;
}

TEST_F(NldTest, AssignmentsRoundTripAndCompareByOperator) {
  // No pass is run on this tree, so a constant can stand as the target; only storing and comparing
  // matter.
  auto* tree = static_cast<tassignmentnode*>(
      tassignmentnode_impl->create(ctor_node_create_internal{}, constant(1, longint_def),
                                   constant(2, longint_def)));
  tree->assigntype = at_plus;
  tree->assignmentnodeflags.include(anf_assign_done_in_right);
  EXPECT_TRUE(tree->flags.contains(nf_internal));
  std::unique_ptr<tnode> back = round_trip(tree);
  auto* stored = static_cast<tassignmentnode*>(back.get());
  EXPECT_EQ(stored->assigntype, at_plus);
  EXPECT_TRUE(stored->assignmentnodeflags.contains(anf_assign_done_in_right));
  EXPECT_TRUE(nodes_equal(stored, tree));
  // The two trees were equal just before, so changing the operator alone is what makes them
  // differ.
  stored->assigntype = at_minus;
  EXPECT_FALSE(nodes_equal(stored, tree));
  delete tree;
}

// ---------------------------------------------------------------------------
// Array constructors

TEST_F(NldTest, ArrayConstructorTypes) {
  tnode* empty = tarrayconstructornode_impl->create(ctor_node_create{}, nullptr, nullptr);
  static_cast<tarrayconstructornode*>(empty)->arrayconstructornodeflags.include(
      acnf_allow_array_constructor);
  EXPECT_TRUE(is_empty_array_constructor(empty));
  checked(empty);
  auto* empty_type = static_cast<tarraydef*>(empty->resultdef);
  // The high bound is the element count minus one: 0 - 1 = -1 for the empty constructor, and 3 - 1
  // = 2 for the three numbers below.
  EXPECT_EQ(empty_type->low_range, 0);
  EXPECT_EQ(empty_type->high_range, -1);
  EXPECT_EQ(empty_type->element_def, void_def);
  EXPECT_TRUE(empty_type->array_options.contains(ado_IsConstructor));
  delete empty;

  // [1, 1000, 100000]: the element type widens to hold every element.
  tnode* widest = create_integer_constant(constexpr_from_int64(100000));
  // The type is read before the chain is checked, since the pass may replace the element nodes.
  tdef* widest_type = static_cast<tordconstnode*>(widest)->typedef_;
  tnode* numbers = element_chain({create_integer_constant(constexpr_from_int64(1)),
                                  create_integer_constant(constexpr_from_int64(1000)), widest});
  checked(numbers);
  auto* type = static_cast<tarraydef*>(numbers->resultdef);
  EXPECT_EQ(type->high_range, 2);
  EXPECT_EQ(type->element_def, widest_type);
  run_first_pass(numbers);
  EXPECT_EQ(numbers->expectloc, LOC_CREFERENCE);
  // The array needs temporary space for all its elements, 3 times the widened size; with a 4-byte
  // element type that is 12 bytes.
  EXPECT_EQ(routine.estimated_temp_size, 3 * widest_type->byte_size());
  delete numbers;
}

TEST_F(NldTest, RangesMustBecomeSets) {
  // The two stages treat a range differently. Type checking accepts it and gives it the type of
  // its bounds, and the message appears only in the first pass, when the range is still there as a
  // node of its own.
  tnode* range = tarrayconstructorrangenode_impl->create(ctor_node_create{}, constant(1, longint_def),
                                                         constant(5, longint_def));
  checked(range);
  EXPECT_EQ(range->resultdef, longint_def);
  run_first_pass(range);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{msg_parser_illegal_expression}));
  delete range;
}

TEST_F(NldTest, ArrayConstructorsRoundTrip) {
  tnode* chain = element_chain({constant(1, longint_def), constant(2, longint_def)});
  // The head now carries two flags, and the whole flag set is compared after the round trip, so
  // losing either one would show.
  static_cast<tarrayconstructornode*>(chain)->arrayconstructornodeflags.include(acnf_forcevaria);
  std::unique_ptr<tnode> back = round_trip(chain);
  EXPECT_TRUE(nodes_equal(back.get(), chain));
  EXPECT_EQ(static_cast<tarrayconstructornode*>(back.get())->arrayconstructornodeflags,
            static_cast<tarrayconstructornode*>(chain)->arrayconstructornodeflags);
  delete chain;
}

// ---------------------------------------------------------------------------
// Type and type-information nodes

TEST_F(NldTest, TypeNodes) {
  terrordef* failed = keep(cerrordef->create(ctor_def_create{}));
  tnode* bad = ttypenode_impl->create(ctor_node_create{}, failed);
  checked(bad);
  // The node keeps the failed type as its result even though the message is shown.
  EXPECT_EQ(bad->resultdef, failed);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{msg_parser_illegal_expression}));
  delete bad;

  // A type where a value must stand is reported in the first pass.
  shown_messages.clear();
  tnode* misplaced = ttypenode_impl->create(ctor_node_create{}, longint_def);
  run_first_pass(misplaced);
  EXPECT_EQ(message_numbers(),
            (std::vector<int32_t>{msg_parser_type_identifier_not_allowed_here}));
  delete misplaced;
  shown_messages.clear();
  auto* allowed = static_cast<ttypenode*>(ttypenode_impl->create(ctor_node_create{}, longint_def));
  allowed->type_allowed = true;
  // The pass may replace the node through the variable it gets, so it needs a plain tnode pointer.
  // Here the node stays in place: slot and allowed are the same object, which is used again for
  // the round trip and deleted once.
  tnode* slot = allowed;
  run_first_pass(slot);
  EXPECT_TRUE(shown_messages.empty());
  EXPECT_EQ(slot->expectloc, LOC_VOID);

  std::unique_ptr<tnode> back = round_trip(allowed);
  EXPECT_TRUE(nodes_equal(back.get(), allowed));
  EXPECT_TRUE(static_cast<ttypenode*>(back.get())->type_allowed);
  delete slot;
}

TEST_F(NldTest, TypeInformationIsAPointer) {
  // Whichever table is asked for, the result is an untyped pointer and not the described type, and
  // the data type must survive storing as well.
  for (trttitype table : {fullrtti, initrtti}) {
    tnode* info = trttinode_impl->create(ctor_node_create{}, longint_def, table, rdt_ord2str);
    run_first_pass(info);
    EXPECT_EQ(info->resultdef, void_pointer);
    EXPECT_EQ(info->expectloc, LOC_CREFERENCE);
    std::unique_ptr<tnode> back = round_trip(info);
    EXPECT_TRUE(nodes_equal(back.get(), info));
    EXPECT_EQ(static_cast<trttinode*>(back.get())->rtti_data_type, rdt_ord2str);
    delete info;
  }
}

}  // namespace
