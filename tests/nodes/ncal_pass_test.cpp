// The call's first pass: hidden class-table and self values, the result
// written straight into the assignment's destination or into a temp, the
// evaluation order of the arguments, removal of empty calls, and the
// folding of Str and Val on constants.  The call trees carry what the
// call's type check leaves: the chosen routine, the hidden arguments as
// empty placeholders and the formal parameter of every argument.

#include <functional>
#include <vector>

#include "nodes/compinnr.h"
#include "nodes/nbas_temp.h"
#include "nodes/nmem.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

// One formal parameter of a test routine. make_routine numbers the entries from 1 by their
// position, so the order in the braces is the declaration order; empty options make an ordinary
// visible parameter.
struct tparaspec {
  const char* name;
  tvarspez kind;
  tdef* type;
  tvaroptions options;
};

// The pair matters: one option marks the parameter as hidden, the other says which hidden value
// belongs there. hidden(vo_is_self), for example, yields the set {vo_is_hidden_para, vo_is_self}.
tvaroptions hidden(tvaroption what) { return tvaroptions{vo_is_hidden_para, what}; }

// Builds routines and call trees by hand, so that a test can run one step of the call's first pass
// in isolation. make_routine or method supplies the routine, call_of_routine wraps it in a call,
// and argument_of finds an argument again after a step has changed it.
class NcalPassTest : public NodeKindsTest {
protected:
  void SetUp() override {
    // The base fixture comes first, since keep and the standard types used by the helpers belong
    // to it. The class reference follows the class because it is created from it.
    NodeKindsTest::SetUp();
    klass = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TFoo", nullptr, false));
    klass_ref = keep(cclassrefdef->create(ctor_def_create{}, klass));
  }

  // A routine with its parameters (in declaration order) and result.
  tprocdef* make_routine(const std::vector<tparaspec>& params, tdef* result,
                    tproctypeoption type = potype_function) {
    auto* def = keep(new tprocdef(2, false));
    def->return_def = result;
    def->proc_type = type;
    uint16_t number = 1;
    for (const tparaspec& p : params)
      def->para_symtable->add_symbol(
          cparavarsym->create(ctor_sym_create{}, p.name, number++, p.kind, p.type, p.options),
          false);
    // Runs once all parameters are in the symbol table, because call_of_routine picks each formal
    // parameter out of para_list by index.
    def->rebuild_param_list();
    // The counter gives every routine of a test its own name (f1, f2, ...), as they all go into
    // the same scope.
    auto* sym = new tprocsym(ctor_sym_create{}, "f" + std::to_string(++routines));
    scope->add_symbol(sym, false);
    // Symbol and definition are linked both ways: call_of_routine reaches the symbol through
    // proc_sym, and the symbol lists the definition among its overloads.
    def->proc_sym = sym;
    sym->overloads.append(def);
    return def;
  }
  // A method of the class with hidden self and class-table parameters.
  tprocdef* method(tproctypeoption type) {
    // Self has index 0 and the class table index 1, which is why calls of such a method pass
    // {nullptr, nullptr}: two placeholders in that order.
    tprocdef* def = make_routine({{"self", vs_value, klass, hidden(vo_is_self)},
                             {"vmt", vs_value, void_pointer, hidden(vo_is_vmt)}},
                            void_def, type);
    def->owning_struct = klass;
    return def;
  }
  // A call of the routine as the type check leaves it: `values` gives the
  // argument of each parameter in declaration order, nil for a hidden
  // placeholder.
  tcallnode* call_of_routine(tprocdef* def, const std::vector<tnode*>& values,
                             tnode* method_pointer = nullptr, tcallnodeflags flags = {}) {
    // Each new argument is put in front of the chain, so the last parameter ends up first. Values
    // {a, b, c} give the chain c, b, a, and call->left is the argument for c.
    tnode* chain = nullptr;
    for (size_t i = 0; i < values.size(); ++i) {
      // A nothing node stands for a hidden argument whose value is still to be built;
      // fill_hidden_parameters replaces it.
      tnode* value = values[i] != nullptr ? values[i] : tnothingnode_impl->create(ctor_node_create{});
      auto* p = static_cast<tcallparanode*>(
          tcallparanode_impl->create(ctor_node_create{}, value, chain));
      // Values and parameters are matched by index alone, so the vector must not be longer than
      // the routine's parameter list.
      p->parasym = def->para_list->item_at(static_cast<int32_t>(i));
      chain = p;
    }
    auto* call = static_cast<tcallnode*>(tcallnode_impl->create(
        ctor_node_create{}, chain, static_cast<tprocsym*>(def->proc_sym), scope, method_pointer,
        flags));
    // No type check runs on this call, so the chosen routine and the result type are set by hand
    // before a pass step reads them.
    call->called_procdef = def;
    call->resultdef = def->return_def;
    call->set_para_back_links(call);
    return call;
  }
  // Matches by parameter name and not by position, so it still works after the chain has been
  // sorted. An unknown name gives nil, which the callers dereference without a check; pass only
  // names the routine declares.
  static tcallparanode* argument_of(tcallnode* call, const char* name) {
    for (auto* p = static_cast<tcallparanode*>(call->left); p != nullptr; p = p->next())
      if (p->parasym->real_name == name) return p;
    return nullptr;
  }
  tnode* checked_var(tdef* def, int32_t id) {
    tnode* node = var(def, id);
    return checked(node);
  }

  tobjectdef* klass = nullptr;
  tclassrefdef* klass_ref = nullptr;
  int32_t routines = 0;
};

// ---------------------------------------------------------------------------
// Hidden class-table and self values

TEST_F(NcalPassTest, ClassTableArgumentOfConstructorsAndDestructors) {
  // Each row pairs a way of calling with the constant expected for the class table: 1 for a
  // destructor on an instance and for a constructor through the type, 0 for an inherited
  // destructor, and 0xFFFFFFFF for a constructor called on an existing instance. Self is the
  // loaded instance, except for TFoo.Create, where no instance exists yet and the class table's
  // address takes its place.
  struct tcase {
    const char* text;
    tproctypeoption type;
    tcallnodeflags flags;
    bool through_type;  // TFoo.X rather than Obj.X
    uint32_t vmt;
    tnodetype self_kind;
  } cases[] = {
      {"Obj.Done", potype_destructor, {}, false, 1, loadn},
      {"inherited Done", potype_destructor, {cnf_inherited}, false, 0, loadn},
      {"TFoo.Create", potype_constructor, {}, true, 1, loadvmtaddrn},
      {"Obj.Create outside a constructor", potype_constructor, {}, false, 0xFFFFFFFFu, loadn},
      {"Done of the own instance", potype_destructor, {cnf_member_call}, false, 1, loadn},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    tnode* instance = c.through_type ? ttypenode_impl->create(ctor_node_create{}, klass_ref)
                                     : checked_var(klass, 1);
    // The type node still needs its check here; checked_var has already done it for the instance.
    if (c.through_type) run_type_check(instance);
    tcallnode* call = call_of_routine(method(c.type), {nullptr, nullptr},
                                      c.flags.contains(cnf_inherited) ? nullptr : instance,
                                      c.flags);
    std::unique_ptr<tnode> owned(call);
    // An inherited call has no method pointer, so the instance is handed over as the call's self
    // node. It goes into exactly one of the two places, never both.
    if (c.flags.contains(cnf_inherited)) call->call_self_node = instance;
    call->fill_hidden_parameters();
    tnode* vmt = argument_of(call, "vmt")->left;
    // Must stop the test on failure, because the cast on the next line is valid only for a pointer
    // constant.
    ASSERT_EQ(vmt->nodetype, pointerconstn);
    EXPECT_EQ(static_cast<tpointerconstnode*>(vmt)->value, c.vmt);
    EXPECT_EQ(argument_of(call, "self")->left->nodetype, c.self_kind);
  }
}

TEST_F(NcalPassTest, HiddenValuesThatCannotBeBuiltAreInternalErrors) {
  // The trees are made by functions so that each is built inside the loop, under its own trace
  // text.
  struct tcase {
    const char* text;
    int32_t error;
    std::function<tcallnode*()> make;
  } cases[] = {
      {"class table of a plain method", ie_call_vmt_not_constructor,
       [&] {
         // The method declares a class-table parameter although it is neither a constructor nor a
         // destructor, so there is no value to put there.
         tprocdef* def = method(potype_procedure);
         return call_of_routine(def, {nullptr, nullptr}, checked_var(klass, 1));
       }},
      {"destructor through a class reference", ie_call_vmt_classref_destructor,
       [&] {
         // A destructor needs an instance, and a class reference does not provide one.
         tnode* type = ttypenode_impl->create(ctor_node_create{}, klass_ref);
         return call_of_routine(method(potype_destructor), {nullptr, nullptr}, checked(type));
       }},
      {"result placeholder without a result node", ie_call_funcret_missing,
       [&] {
         // create_funcret_temp_if_needed is deliberately not called, so funcretnode is still nil
         // when the result placeholder has to be filled.
         tprocdef* def = make_routine({{"result", vs_var, longint_def, hidden(vo_is_funcret)}},
                                 longint_def);
         return call_of_routine(def, {nullptr});
       }},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<tnode> call(c.make());
    expect_internal_error(c.error,
                          [&] { static_cast<tcallnode*>(call.get())->fill_hidden_parameters(); });
  }
}

TEST_F(NcalPassTest, InheritedCallWithoutSelfReports3203) {
  // Both sources of self are absent: the method pointer is nil and call_self_node is never set.
  tcallnode* call = call_of_routine(method(potype_procedure), {nullptr, nullptr}, nullptr,
                                    {cnf_inherited});
  std::unique_ptr<tnode> owned(call);
  // The value is returned to the caller and not hung into the call, so it needs an owner of its
  // own. Even on failure a node comes back, an error node, so callers need not handle nil here.
  tnode* self = call->build_self_value();
  std::unique_ptr<tnode> owned_self(self);
  EXPECT_EQ(self->nodetype, errorn);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{3203});
}

// ---------------------------------------------------------------------------
// The result

class NcalPassResultTest : public NcalPassTest {
protected:
  // A record of two LongInt fields: returned through a hidden parameter.
  trecorddef* two_field_record() {
    // The field offsets are set by hand: two LongInts of four bytes, at 0 and 4.
    auto* members = new trecordsymtable("r", 0, 1);
    trecorddef* record = keep(crecorddef->create(ctor_def_create{}, "r", members));
    record->append_field("a", longint_def)->field_offset = 0;
    record->append_field("b", longint_def)->field_offset = 4;
    return record;
  }
};

// x := f(y) writes into x; x := f(x) cannot, as f still reads x.
TEST_F(NcalPassResultTest, AssignmentDestinationBecomesTheResultUnlessAnArgumentReadsIt) {
  trecorddef* record = two_field_record();
  tprocdef* f = make_routine({{"a", vs_value, record, {}},
                         {"result", vs_var, record, hidden(vo_is_funcret)}},
                        record);
  // done_in_right tells whether the call itself stores into the destination, which leaves nothing
  // for the assignment to do. In the second row the argument is the same variable as the
  // destination, so the result has to go through a temp.
  struct tcase {
    const char* text;
    bool argument_is_destination;
    tnodetype result_kind;
    bool done_in_right;
  } cases[] = {
      {"x := f(y)", false, loadn, true},
      {"x := f(x)", true, temprefn, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    tnode* x = checked_var(record, 1);
    // The argument is a copy because x itself becomes the left side of the assignment, and one
    // node cannot sit in two places of a tree. The copy still names the same variable, which is
    // what the step has to notice.
    tnode* argument = c.argument_is_destination ? x->copy_tree() : checked_var(record, 2);
    tcallnode* call = call_of_routine(f, {argument, nullptr});
    // The assignment takes over both x and the call, so the call gets no owner of its own.
    std::unique_ptr<tnode> assignment(
        tassignmentnode_impl->create(ctor_node_create{}, x, call));
    // The call learns its destination from this global. It is declared after the assignment and
    // therefore restored before the tree is deleted, so the global does not keep pointing at a
    // freed node.
    tsavedglobal<tassignmentnode*> in_progress{
        current_assignment_node, static_cast<tassignmentnode*>(assignment.get())};
    // Has to precede fill_hidden_parameters, which takes the value of the hidden result argument
    // from the funcretnode made here.
    call->create_funcret_temp_if_needed();
    ASSERT_NE(call->funcretnode, nullptr);
    EXPECT_EQ(call->funcretnode->nodetype, c.result_kind);
    EXPECT_TRUE(call->funcretnode->flags.contains(nf_is_funcret));
    EXPECT_EQ(static_cast<tassignmentnode*>(assignment.get())
                  ->assignmentnodeflags.contains(anf_assign_done_in_right),
              c.done_in_right);
    // The init block exists only when a temp was needed, as it holds the temp's creation. Writing
    // straight into x needs no preparation.
    EXPECT_EQ(call->callinitblock != nullptr, !c.done_in_right);
    // The hidden result argument takes the destination over; a temp
    // reference is copied so that the value stays readable afterwards.
    call->fill_hidden_parameters();
    EXPECT_EQ(argument_of(call, "result")->left->nodetype, c.result_kind);
    // With x as the destination the node has moved into the argument and funcretnode is nil again;
    // with a temp the call keeps its reference.
    EXPECT_EQ(call->funcretnode != nullptr, c.result_kind == temprefn);
  }
}

TEST_F(NcalPassResultTest, ResultInARegisterNeedsNoTemp) {
  // A LongInt result has no hidden result parameter, in contrast to the record above, so the call
  // needs neither a destination nor a temp.
  tprocdef* f = make_routine({{"a", vs_value, longint_def, {}}}, longint_def);
  tcallnode* call = call_of_routine(f, {constant(1, longint_def)});
  std::unique_ptr<tnode> owned(call);
  call->create_funcret_temp_if_needed();
  EXPECT_EQ(call->funcretnode, nullptr);
  EXPECT_EQ(call->result_location_kind(), LOC_REGISTER);
}

// ---------------------------------------------------------------------------
// Argument order

TEST_F(NcalPassTest, ArgumentsComeOutInParameterOrderOnWebAssembly) {
  // The mix of value, var and 64-bit parameters shows that neither the kind nor the size of a
  // parameter changes the order.
  tprocdef* f = make_routine({{"a", vs_value, longint_def, {}},
                         {"b", vs_var, longint_def, {}},
                         {"c", vs_value, int64_def, {}}},
                        void_def);
  tcallnode* call = call_of_routine(
      f, {constant(1, longint_def), checked_var(longint_def, 1), constant(3, int64_def)});
  std::unique_ptr<tnode> owned(call);
  // Sorting reads the caller-side locations, so they must be computed first; an argument without
  // one is an internal error.
  f->compute_param_locations(callerside);
  call->sort_parameters_by_location();
  std::vector<std::string> order;
  std::vector<int32_t> numbers;
  for (auto* p = static_cast<tcallparanode*>(call->left); p != nullptr; p = p->next()) {
    order.push_back(p->parasym->real_name);
    numbers.push_back(p->order_number);
  }
  // The chain was built as c, b, a and comes out reversed. The numbers were given before the move:
  // c had 0, b 1 and a 2, hence 2, 1, 0 in the new order.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  // Numbered in the chain order they had (the last argument first).
  EXPECT_EQ(numbers, (std::vector<int32_t>{2, 1, 0}));
  // The lookup goes by the number an argument was given and not by its present place, so 0 still
  // finds c, now the last in the chain.
  EXPECT_EQ(call->para_by_order(0)->parasym->real_name, "c");
}

// Memory arguments by offset first, then register arguments with the more
// complex value first, then the rest.
TEST_F(NcalPassTest, MemoryArgumentsByOffsetThenRegistersByComplexity) {
  tprocdef* f = make_routine({{"r1", vs_value, longint_def, {}},
                         {"m1", vs_value, longint_def, {}},
                         {"r2", vs_value, longint_def, {}},
                         {"m2", vs_value, longint_def, {}}},
                        void_def);
  // Gives each parameter a location that place can then overwrite; without it there would be no
  // first part to write to.
  f->compute_param_locations(callerside);
  // Sets location kind and stack offset directly, so that the test does not depend on how the
  // target would pass these four LongInts.
  auto place = [&](int32_t index, TCGLoc kind, int32_t offset) {
    TCGParaLocation* part = f->para_list->item_at(index)->caller_location.first_location;
    part->loc_kind = kind;
    part->stack_ref.disp = offset;
  };
  place(0, LOC_REGISTER, 0);
  place(1, LOC_REFERENCE, 16);
  place(2, LOC_REGISTER, 0);
  place(3, LOC_REFERENCE, 8);
  // Only r2 gets a call as its value; the others are constants. That makes r2 the more complex of
  // the two register arguments.
  tcallnode* call = call_of_routine(
      f, {constant(1, longint_def), constant(2, longint_def), call_of(longint_def),
          constant(4, longint_def)});
  std::unique_ptr<tnode> owned(call);
  call->sort_parameters_by_location();
  std::vector<std::string> order;
  for (auto* p = static_cast<tcallparanode*>(call->left); p != nullptr; p = p->next())
    order.push_back(p->parasym->real_name);
  // m2 at offset 8 precedes m1 at 16 although it was declared later. Then r2, a call, precedes r1,
  // a constant: evaluating the call last could overwrite a register already loaded for r1.
  EXPECT_EQ(order, (std::vector<std::string>{"m2", "m1", "r2", "r1"}));
}

TEST_F(NcalPassTest, ArgumentWithoutLocationIsAnInternalError) {
  tprocdef* f = make_routine({{"a", vs_value, longint_def, {}}}, void_def);
  f->compute_param_locations(callerside);
  // Takes the computed location away again, so that the parameter list is complete and the missing
  // location is the sole irregularity.
  f->para_list->item_at(0)->caller_location.release_locations();
  std::unique_ptr<tnode> call(call_of_routine(f, {constant(1, longint_def)}));
  expect_internal_error(ie_call_para_without_location, [&] {
    static_cast<tcallnode*>(call.get())->sort_parameters_by_location();
  });
}

// ---------------------------------------------------------------------------
// The whole pass

// A call of an empty procedure goes when every argument may be dropped:
// not when one has side effects, not without dead-value removal.
TEST_F(NcalPassTest, EmptyProcedureCallsGoOnlyWithDroppableArguments) {
  struct tcase {
    const char* text;
    bool side_effects;
    bool dead_values;
    bool removed;
  } cases[] = {
      {"constant argument", false, true, true},
      {"argument that calls a function", true, true, false},
      {"dead values off", false, false, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    // Restores the settings after each row. The last row needs dead-value removal off and never
    // excludes it, so the switch set by the rows before must not carry over.
    tsavedglobal<tsettings> settings{active_settings};
    active_settings.optimizer_switch_set.include(cs_opt_remove_empty_proc);
    if (c.dead_values) active_settings.optimizer_switch_set.include(cs_opt_dead_values);
    tprocdef* p = make_routine({{"a", vs_value, longint_def, {}}}, void_def, potype_procedure);
    // The flag alone marks the routine as empty; no body is built for it.
    p->set_has_empty_body(true);
    tnode* value = c.side_effects ? call_of(longint_def) : constant(5, longint_def);
    if (c.side_effects) run_type_check(value);
    tnode* call = call_of_routine(p, {value});
    // The call stands as a statement. A call whose result is still used could not simply
    // disappear.
    static_cast<tcallnode*>(call)->callflags.exclude(cnf_return_value_used);
    // The pass may put another node in place of the call through the reference it gets. The old
    // pointer is kept to show that a call that stays is the same node, and ownership is taken only
    // after the pass, of whatever node is then in place.
    tnode* original = call;
    run_first_pass(call);
    std::unique_ptr<tnode> owned(call);
    EXPECT_EQ(call->nodetype == nothingn, c.removed);
    if (!c.removed) {
      EXPECT_EQ(call, original);
      // A call that stays must have been processed fully: a procedure yields no value, and the
      // surrounding routine is marked as one that makes calls.
      EXPECT_EQ(call->expectloc, LOC_VOID);
      EXPECT_TRUE(current_procinfo->flags.contains(pi_do_call));
    }
    EXPECT_TRUE(internal_errors.empty());
  }
}

// ---------------------------------------------------------------------------
// Str and Val of constants

class NcalPassFoldTest : public NcalPassTest {
protected:
  void SetUp() override {
    // The base set-up comes first; level 3 is then switched on because Str is not folded below it.
    NcalPassTest::SetUp();
    active_settings.optimizer_switch_set.include(cs_opt_level3);
  }
  // A helper call with intrinsiccode; `values` in source order.
  tcallnode* helper_call(const std::string& name, int32_t builtin,
                         const std::vector<tnode*>& values, tdef* result) {
    // Prepending reverses the source order, so the last source argument heads the chain, just as
    // in call_of_routine.
    tnode* chain = nullptr;
    for (tnode* value : values) chain = tcallparanode_impl->create(ctor_node_create{}, value, chain);
    auto* sym = new tprocsym(ctor_sym_create{}, "$" + name);
    scope->add_symbol(sym, false);
    auto* call = static_cast<tcallnode*>(
        tcallnode_impl->create(ctor_node_create{}, chain, sym, scope, nullptr, tcallnodeflags{}));
    // No routine definition is attached to the call. The intrinsic code tells the folding which
    // helper it has before it, and the result type is given by hand as no type check runs.
    call->intrinsiccode = builtin;
    call->resultdef = result;
    return call;
  }
};

TEST_F(NcalPassFoldTest, StrOfConstantsBecomesAnAssignment) {
  tdef* shortstring =
      keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, false));
  // The width is a minimum: 42 in five places gets three leading blanks, while -42 needs three
  // places and is not cut to two. A negative width adds nothing. A text of one character is
  // expected as an ordinal constant holding the character, not as a string constant.
  struct tcase {
    const char* text;
    int64_t value;
    int64_t width;
    tnodetype kind;
    std::string expected;
  } cases[] = {
      {"Str(42:5, s)", 42, 5, stringconstn, "   42"},
      {"Str(-42:2, s)", -42, 2, stringconstn, "-42"},
      {"Str(7:1, s)", 7, 1, ordconstn, "7"},
      {"Str(7:-1, s)", 7, -1, ordconstn, "7"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<tnode> call(helper_call(
        "zek_shortstr_sint", in_str_x_string,
        {constant(c.value, longint_def), constant(c.width, longint_def), var(shortstring)},
        void_def));
    // The folded tree is separate from the call and has its own owner; nil would mean that nothing
    // could be folded.
    std::unique_ptr<tnode> folded(call->try_simplify(false));
    ASSERT_NE(folded, nullptr);
    ASSERT_EQ(folded->nodetype, assignn);
    tnode* target = static_cast<tassignmentnode*>(folded.get())->left;
    tnode* value = static_cast<tassignmentnode*>(folded.get())->right;
    EXPECT_EQ(target->nodetype, loadn);
    ASSERT_EQ(value->nodetype, c.kind);
    // An ordinal constant is compared by character code, so "7" is checked as the code of '7' and
    // not as the number 7.
    if (c.kind == stringconstn)
      EXPECT_EQ(static_cast<tstringconstnode*>(value)->value_as_string(), c.expected);
    else
      EXPECT_EQ(static_cast<tordconstnode*>(value)->value.svalue(), c.expected[0]);
  }
}

TEST_F(NcalPassFoldTest, StrIsNotFoldedForAVariableOrBelowLevel3) {
  tdef* shortstring =
      keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, false));
  // Width and destination are as in the folded cases; the variable as the value is what prevents
  // folding, even at level 3.
  std::unique_ptr<tnode> variable(helper_call(
      "zek_shortstr_sint", in_str_x_string,
      {checked_var(longint_def, 1), constant(5, longint_def), var(shortstring, 2)}, void_def));
  EXPECT_EQ(variable->try_simplify(false), nullptr);
  std::unique_ptr<tnode> constant_value(helper_call(
      "zek_shortstr_sint", in_str_x_string,
      {constant(1, longint_def), constant(5, longint_def), var(shortstring, 3)}, void_def));
  // This call has constants for value and width and differs from the folded ones just by the lower
  // level.
  active_settings.optimizer_switch_set.exclude(cs_opt_level3);
  EXPECT_EQ(constant_value->try_simplify(false), nullptr);
}

TEST_F(NcalPassFoldTest, ValOfAConstantBecomesTheErrorPositionAndTheValue) {
  // The position is 0 on success, else the 1-based place of the character that stopped the
  // conversion, and the value is then 0. "12a" stops at 3. "300" into one signed byte also stops
  // at 3, since 30 still fits and 300 exceeds 127, while "-128" just fits. A minus sign fails at 1
  // for an unsigned result. Leading blanks are skipped, and the prefixes $ and % select base 16
  // and base 2: $FF is 255, %101 is 5.
  struct tcase {
    const char* text;
    const char* helper;
    int64_t size;
    tdef* result;
    int64_t value;
    int64_t position;
  } cases[] = {
      {"123", "zek_val_sint_shortstr", 4, longint_def, 123, 0},
      {"  -5", "zek_val_sint_shortstr", 4, longint_def, -5, 0},
      {"$FF", "zek_val_uint_shortstr", 1, byte_def, 255, 0},
      {"%101", "zek_val_sint_shortstr", 4, longint_def, 5, 0},
      {"12a", "zek_val_sint_shortstr", 4, longint_def, 0, 3},
      {"", "zek_val_sint_shortstr", 4, longint_def, 0, 1},
      {"300", "zek_val_sint_shortstr", 1, shortint_def, 0, 3},
      {"-128", "zek_val_sint_shortstr", 1, shortint_def, -128, 0},
      {"-1", "zek_val_uint_shortstr", 4, ulong_def, 0, 1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    // The arguments are the size of the result in bytes, the text, and the variable that receives
    // the error position.
    std::unique_ptr<tnode> call(helper_call(
        c.helper, in_val_x,
        {constant(c.size, longint_def),
         tstringconstnode_impl->create(ctor_node_create{}, std::string(c.text)),
         checked_var(longint_def, 1)},
        c.result));
    std::unique_ptr<tnode> folded(call->try_simplify(false));
    ASSERT_NE(folded, nullptr);
    ASSERT_EQ(folded->nodetype, blockn);
    // The block holds two statements linked through right: the first stores the error position,
    // the second is the bare value, which makes it the result of the whole block.
    auto* first = static_cast<tstatementnode*>(static_cast<tblocknode*>(folded.get())->left);
    ASSERT_EQ(first->left->nodetype, assignn);
    tnode* position = static_cast<tassignmentnode*>(first->left)->right;
    EXPECT_EQ(static_cast<tordconstnode*>(position)->value.svalue(), c.position);
    auto* second = static_cast<tstatementnode*>(first->right);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->left->nodetype, ordconstn);
    EXPECT_EQ(static_cast<tordconstnode*>(second->left)->value.svalue(), c.value);
    // The constant must carry the call's result type, so that the surrounding expression sees the
    // same type as before the folding.
    EXPECT_EQ(static_cast<tordconstnode*>(second->left)->typedef_, c.result);
  }
}

TEST_F(NcalPassFoldTest, ValWithAnOddSizeIsAnInternalError) {
  // The text "1" would convert without trouble, so the size of three bytes is the only thing that
  // can raise the error.
  std::unique_ptr<tnode> call(helper_call(
      "zek_val_sint_shortstr", in_val_x,
      {constant(3, longint_def), tstringconstnode_impl->create(ctor_node_create{}, std::string("1")),
       checked_var(longint_def, 1)},
      longint_def));
  // Deleting the result frees a tree that might come back should no error be raised; deleting nil
  // does nothing.
  expect_internal_error(ie_call_val_size, [&] { delete call->try_simplify(false); });
}

}  // namespace
