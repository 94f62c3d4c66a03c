// The call's side of inlining: whether a call of an inline routine is
// expanded (body size by depth, private symbols of other units, unsafe
// arguments), how arguments are bound (as they are, through a value temp
// or through an address temp), the temps of the routine's locals, the
// replacement of parameter and local loads in the copied body, and the
// reduction of a body that only assigns its result.  The calls carry what
// the call's type check leaves: the chosen routine and the formal
// parameter of every argument.

#include <vector>

#include "base/comphook.h"
#include "base/systeminfo.h"
#include "codegen/procinfo.h"
#include "nodes/nadd.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_procdef.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

// Feeds hand-built routines and calls to the inlining steps and checks the nodes they leave
// behind. A parameter spec goes into inline_routine, which makes the symbols, stores the body and
// adds the overload; call_of_routine then ties argument values to those symbols by position, so
// the routine has to exist first. The decision tests read cnf_do_inline and the recorded messages,
// while the later ones run the binding and replacement steps directly and read the init, cleanup
// and locals lists on the call. A spec left at its defaults is a read-only integer-register
// parameter used once.
struct tparaspec {
  const char* name;
  tvarspez kind;
  tdef* type;
  tvarstate state = vs_read;
  tvarregable register_class = vr_intreg;
  int32_t uses = 1;
};

// Recorded messages are matched against this by equality, not by testing bits, so a refusal
// reported with one more or one fewer level bit would not be found.
constexpr int32_t not_inlining_level = vl_line_info | vl_debug;

// Holds the calling routine, whose local table supplies the arguments that a callee body cannot
// reach by name. Global settings changed by the tests are wrapped in the saved globals at the end
// of the class.
class NcalInlineTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    // With hidden symbols on the target, the use of another unit's private symbols is no obstacle
    // to inlining. Tests that are about something else start from there; the test of that rule
    // sets or clears the flag for every row.
    target_info.flags.include(tf_supports_hidden_symbols);
    caller = keep(new tprocdef(2, false));
  }

  // A body of exactly `count` nodes: nested blocks around a nothing node.
  static tnode* body_of_size(int32_t count) {
    // The innermost node counts as one, so the loop adds count - 1 blocks: a count of 3 gives a
    // block in a block around the nothing node. A count of 1 or less gives the bare nothing node.
    tnode* body = tnothingnode_impl->create(ctor_node_create{});
    for (int32_t i = 1; i < count; ++i) body = tblocknode_impl->create(ctor_node_create{}, body);
    return body;
  }

  // An inline routine with its parameters (in declaration order) and its
  // stored body; not registered anywhere when `table` is given.
  tprocdef* inline_routine(const std::vector<tparaspec>& params, tnode* body,
                           tdef* result = nullptr, TSymtable* table = nullptr) {
    // A routine belongs either to the given table or to the fixture. Giving it a table of another
    // unit is how a test makes the routine foreign, because its symbol goes into the fixture's
    // scope in both cases.
    auto* def = new tprocdef(2, false);
    if (table != nullptr)
      table->add_def(def);
    else
      keep(def);
    def->return_def = result != nullptr ? result : void_def;
    def->proc_options.include(po_inline);
    // Parameter numbers start at 1, while positions in para_list start at 0, so the first spec has
    // number 1 and is found at item_at(0).
    uint16_t number = 1;
    for (const tparaspec& p : params) {
      auto* sym = cparavarsym->create(ctor_sym_create{}, p.name, number++, p.kind, p.type,
                                      tvaroptions{});
      sym->var_state = p.state;
      sym->register_class = p.register_class;
      sym->use_count = p.uses;
      def->para_symtable->add_symbol(sym, false);
    }
    // The symbols were added to para_symtable. The list is rebuilt from there before
    // call_of_routine looks parameters up in para_list by position.
    def->rebuild_param_list();
    def->inline_info = std::make_unique<tinlininginfo>();
    def->inline_info->code = body;
    // Storing the code is not enough: a routine whose flag is cleared counts as having no body
    // even though inline_info still holds one, which one of the tests relies on.
    def->set_has_inline_tree(true);
    // The counter gives every routine its own name (Inl1, Inl2 and so on), since all the symbols
    // of a test share one scope. Expected message texts therefore take the name from proc_sym
    // instead of spelling it out.
    auto* sym = new tprocsym(ctor_sym_create{}, "Inl" + std::to_string(++routines));
    scope->add_symbol(sym, false);
    def->proc_sym = sym;
    sym->overloads.append(def);
    return def;
  }
  // Builds the call in the state that a type check would leave, without running one: routine,
  // result type and parasym are filled in by hand. There must be no more values than the routine
  // has parameters, because each value looks up the parameter at its own position.
  tcallnode* call_of_routine(tprocdef* def, const std::vector<tnode*>& values) {
    tnode* chain = nullptr;
    for (size_t i = 0; i < values.size(); ++i) {
      auto* p = static_cast<tcallparanode*>(
          tcallparanode_impl->create(ctor_node_create{}, values[i], chain));
      p->parasym = def->para_list->item_at(static_cast<int32_t>(i));
      // Each new argument goes in front of the earlier ones, so for values a, b the chain reads b,
      // a. The parameter is chosen by the source index i and not by the place in the chain, which
      // keeps a with the first parameter.
      chain = p;
    }
    auto* call = static_cast<tcallnode*>(tcallnode_impl->create(
        ctor_node_create{}, chain, static_cast<tprocsym*>(def->proc_sym), scope, nullptr,
        tcallnodeflags{}));
    call->called_procdef = def;
    call->resultdef = def->return_def;
    call->fileposinfo.line = 12;
    call->fileposinfo.column = 3;
    call->set_para_back_links(call);
    // The arguments alone get their first pass here. The call itself is left out, so that the
    // inlining steps run when a test calls them and not before.
    for (auto* p = static_cast<tcallparanode*>(call->left); p != nullptr; p = p->next())
      run_first_pass(p->left);
    return call;
  }
  // A load of a variable of the calling routine's own table.
  tnode* caller_local(tdef* def, const char* name, bool address_taken = false) {
    // The address-taken mark decides how such a variable may be bound. Without it a callee body
    // has no way to change the variable, so a read-only parameter can stand for it directly; with
    // it the body might write through a pointer, and the value has to be copied to a temp.
    auto* sym = new tlocalvarsym(ctor_sym_create{}, name, vs_value, def, tvaroptions{});
    sym->set_address_taken(address_taken);
    caller->local_symtable->add_symbol(sym, false);
    return tloadnode_impl->create(ctor_node_create{}, sym, caller->local_symtable);
  }
  tlocalvarsym* routine_local(tprocdef* def, const char* name, tdef* type,
                              tvaroptions options = {}) {
    // The order of calls matters to tests that index inline_locals: the local added first is
    // looked up at item 0, the next at item 1.
    auto* sym = new tlocalvarsym(ctor_sym_create{}, name, vs_value, type, options);
    def->local_symtable->add_symbol(sym, false);
    return sym;
  }

  // The kinds of the statements of a block (nothing for nil).
  static std::vector<tnodetype> statement_kinds(const tnode* block) {
    // A null block gives an empty list, so a call with no init or cleanup statements can be
    // compared in the same way. Any other argument must be a block whose left is a statement
    // chain, as the casts are unchecked.
    std::vector<tnodetype> kinds;
    if (block == nullptr) return kinds;
    for (const tnode* s = static_cast<const tblocknode*>(block)->left; s != nullptr;
         s = static_cast<const tstatementnode*>(s)->right)
      kinds.push_back(static_cast<const tstatementnode*>(s)->left->nodetype);
    return kinds;
  }
  // Messages of other levels are skipped. An empty result means that no refusal was reported, not
  // that nothing was shown.
  std::vector<std::string> not_inlining_texts() const {
    std::vector<std::string> texts;
    for (const trecordedmessage& m : shown_messages)
      if (m.level == not_inlining_level) texts.push_back(m.text);
    return texts;
  }

  tprocdef* caller = nullptr;
  // Counts the routines made in this test and supplies the number in their names.
  int32_t routines = 0;

private:
  // Set up with the fixture object, hence before SetUp changes the target flags.
  tsavedglobal<tsysteminfo> saved_target{target_info};
  // Fixes trash_state for the whole test, so that the expected statement lists do not depend on
  // the value it had before.
  tsavedglobal<int32_t> saved_trash{trash_state, -1};
};

// ---------------------------------------------------------------------------
// The decision

TEST_F(NcalInlineTest, BodySizeLimitFallsWithDepth) {
  // The rows sit on both sides of the limit. At depth 3 a body of 99 nodes passes and one of 100
  // does not; at depth 6 the step lies between 21 and 22, at depth 9 between 9 and 10, and at
  // depth 0 between 9999 and 10000. The 150-node rows follow one body down until depth 3 refuses
  // it. At depth 1000 even a single node is too much, which ends runaway recursion.
  struct tcase {
    int32_t body_nodes;
    uint64_t depth;
    bool inlined;
  } cases[] = {
      {150, 0, true},  {150, 1, true},   {150, 2, true},  {150, 3, false},
      {99, 3, true},   {100, 3, false},  {21, 6, true},   {22, 6, false},
      {9, 9, true},    {10, 9, false},   {9999, 0, true}, {10000, 0, false},
      {1, 1000, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.body_nodes << " nodes at depth " << c.depth);
    tnode* body = body_of_size(c.body_nodes);
    // A row next to the limit proves something only if the body has exactly the stated size, so
    // the builder is checked against the same kind of count first.
    ASSERT_EQ(count_tree_nodes(body, 20000), c.body_nodes);
    std::unique_ptr<tnode> call(call_of_routine(inline_routine({}, body), {}));
    auto* as_call = static_cast<tcallnode*>(call.get());
    as_call->inline_depth = c.depth;
    as_call->decide_inlining();
    EXPECT_EQ(as_call->callflags.contains(cnf_do_inline), c.inlined);
    // For an inline routine this answer follows the mark: a body that is too large makes the call
    // neither plain nor inlinable.
    EXPECT_EQ(as_call->is_inlinable_or_plain(), c.inlined);
  }
  // Refusal because of size is silent, unlike the refusals for arguments and private symbols.
  EXPECT_TRUE(not_inlining_texts().empty());
}

// A copy of a call (an argument copied before its first pass, a body copied
// again) keeps its depth, so copying does not lift the size limit.
TEST_F(NcalInlineTest, CopiesKeepTheInliningDepth) {
  std::unique_ptr<tnode> call(call_of_routine(inline_routine({}, body_of_size(150)), {}));
  // 150 nodes at depth 3 is a refused row of the size table, while the same body at depth 0 is
  // accepted. If the copy fell back to depth 0, the last check would find it marked.
  static_cast<tcallnode*>(call.get())->inline_depth = 3;
  std::unique_ptr<tnode> copy(call->copy_tree());
  auto* as_call = static_cast<tcallnode*>(copy.get());
  EXPECT_EQ(as_call->inline_depth, 3u);
  as_call->decide_inlining();
  EXPECT_FALSE(as_call->callflags.contains(cnf_do_inline));
}

// Separates the two questions asked of a call. decide_inlining sets or clears the mark;
// is_inlinable_or_plain is true for a routine that never asked to be inlined and false for one
// that asked but cannot be expanded.
TEST_F(NcalInlineTest, CallsThatAreNotInlineOrHaveNoBodyAreNeverMarked) {
  // A plain routine: not inlined, but nothing to report either.
  tprocdef* plain = inline_routine({}, body_of_size(3));
  plain->proc_options.exclude(po_inline);
  std::unique_ptr<tnode> plain_call(call_of_routine(plain, {}));
  auto* c1 = static_cast<tcallnode*>(plain_call.get());
  // The mark is set by hand first, so the test shows that the decision removes a stale mark and
  // does not merely leave it unset.
  c1->callflags.include(cnf_do_inline);
  c1->decide_inlining();
  EXPECT_FALSE(c1->callflags.contains(cnf_do_inline));
  EXPECT_TRUE(c1->is_inlinable_or_plain());

  // An inline routine whose body was not kept.
  tprocdef* no_body = inline_routine({}, body_of_size(3));
  // The stored code stays in place; clearing this flag alone is what makes the body unavailable.
  no_body->set_has_inline_tree(false);
  std::unique_ptr<tnode> call(call_of_routine(no_body, {}));
  auto* c2 = static_cast<tcallnode*>(call.get());
  c2->decide_inlining();
  EXPECT_FALSE(c2->callflags.contains(cnf_do_inline));
  EXPECT_FALSE(c2->is_inlinable_or_plain());

  // Marked for inlining, but the routine says it cannot be.
  tprocdef* impossible = inline_routine({}, body_of_size(3));
  std::unique_ptr<tnode> call3(call_of_routine(impossible, {}));
  auto* c3 = static_cast<tcallnode*>(call3.get());
  c3->decide_inlining();
  EXPECT_TRUE(c3->is_inlinable_or_plain());
  // The option is added after the call was marked, as can happen when the routine turns out to be
  // impossible to expand later. The mark stays on the call, yet the answer has to change, so the
  // routine is consulted again on each question.
  impossible->impl_options.include(pio_inline_not_possible);
  EXPECT_FALSE(c3->is_inlinable_or_plain());
  EXPECT_TRUE(not_inlining_texts().empty());
}

// The refusal depends on what is dereferenced. A nil or a constant address under the dereference
// stops the expansion, while a pointer variable in the same place does not.
TEST_F(NcalInlineTest, UnsafeArgumentsStopInliningWithAText) {
  auto* pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  struct tcase {
    const char* text;
    // Rows hold functions rather than nodes, so a tree is built when its row runs and goes
    // straight into the call that uses it.
    std::function<tnode*()> value;
    bool inlined;
  } cases[] = {
      {"p^ with p the constant nil",
       [&] { return tderefnode_impl->create(ctor_node_create{}, tnilnode_impl->create(ctor_node_create{})); },
       false},
      {"dereferenced pointer constant",
       [&] {
         return tderefnode_impl->create(
             ctor_node_create{},
             tpointerconstnode_impl->create(ctor_node_create{}, 0x1000, pointer));
       },
       false},
      {"dereferenced variable", [&] { return tderefnode_impl->create(ctor_node_create{}, var(pointer, 3)); },
       true},
      {"plain variable", [&] { return var(longint_def, 4); }, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    // Messages and the error mark would otherwise carry over from the row before, and the
    // comparison with a single expected text would fail.
    shown_messages.clear();
    error_already_shown = false;
    tprocdef* def = inline_routine({{"a", vs_value, longint_def}}, body_of_size(5));
    std::unique_ptr<tnode> call(
        call_of_routine(def, {c.value()}));
    auto* as_call = static_cast<tcallnode*>(call.get());
    as_call->decide_inlining();
    EXPECT_EQ(as_call->callflags.contains(cnf_do_inline), c.inlined);
    if (c.inlined) {
      EXPECT_TRUE(not_inlining_texts().empty());
    } else {
      EXPECT_EQ(not_inlining_texts(),
                std::vector<std::string>{"Not inlining \"" + def->proc_sym->real_name +
                                         "\", invocation parameter contains an "
                                         "unsafe/unsupported construct"});
      EXPECT_EQ(shown_messages.back().position.line, 12);
    }
  }
}

// Refusal needs three things together: a routine of another unit, a body that uses that unit's
// static symbols, and a target without hidden symbols. The first row has all three, and each later
// row takes one of them away.
TEST_F(NcalInlineTest, PrivateSymbolsOfAnotherUnitStopInliningWithoutHiddenSymbols) {
  struct tcase {
    const char* text;
    bool other_unit;
    bool uses_static;
    bool hidden_symbols;
    bool inlined;
  } cases[] = {
      {"another unit's routine using its static symbols", true, true, false, false},
      {"the same with hidden symbols on the target", true, true, true, true},
      {"another unit's routine without static symbols", true, false, false, true},
      {"this unit's routine using static symbols", false, true, false, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    shown_messages.clear();
    // The flag is written in both directions because target_info keeps its value from one row to
    // the next.
    if (c.hidden_symbols)
      target_info.flags.include(tf_supports_hidden_symbols);
    else
      target_info.flags.exclude(tf_supports_hidden_symbols);
    // An index one above this module's makes the table belong to a different unit.
    auto* other = new tglobalsymtable("OTHER", static_cast<uint16_t>(module->unit_index + 1));
    tprocdef* def = inline_routine({}, body_of_size(4), nullptr, c.other_unit ? other : nullptr);
    if (c.uses_static) def->inline_info->flags.include(pi_uses_static_symtable);
    {
      // The inner scope ends the call before the table is released, because the call points to a
      // routine that may be registered in that table. The expected text below also reads the
      // routine, so it too has to come before the release.
      std::unique_ptr<tnode> call(call_of_routine(def, {}));
      auto* as_call = static_cast<tcallnode*>(call.get());
      as_call->decide_inlining();
      EXPECT_EQ(as_call->callflags.contains(cnf_do_inline), c.inlined);
    }
    if (c.inlined)
      EXPECT_TRUE(not_inlining_texts().empty());
    else
      EXPECT_EQ(not_inlining_texts(),
                std::vector<std::string>{"Not inlining \"" + def->proc_sym->real_name +
                                         "\", references private symbols from other unit"});
    other->release();
  }
}

// ---------------------------------------------------------------------------
// Arguments

TEST_F(NcalInlineTest, ArgumentsAreSubstitutedOrBoundThroughValueTemps) {
  // A parameter may be replaced by the argument itself when the body cannot tell the difference. A
  // written value parameter would change the caller's variable, and a global, a dereference or an
  // address-taken local could change while the parameter must keep its old value; these go through
  // a temp. The last row needs a temp although a constant cannot change, because the parameter
  // cannot live in a register.
  auto* pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  struct tcase {
    const char* text;
    tparaspec parameter;
    std::function<tnode*()> value;
    bool temp;
  } cases[] = {
      {"var parameter", {"a", vs_var, longint_def, vs_readwritten},
       [&] { return var(longint_def, 1); }, false},
      {"read-only value parameter of a local", {"a", vs_value, longint_def, vs_read},
       [&] { return caller_local(longint_def, "l1"); }, false},
      {"written value parameter", {"a", vs_value, longint_def, vs_written},
       [&] { return caller_local(longint_def, "l2"); }, true},
      {"read-only value parameter of a global the body may change",
       {"a", vs_value, longint_def, vs_read}, [&] { return var(longint_def, 2); }, true},
      {"read-only value parameter of a local whose address is taken",
       {"a", vs_value, longint_def, vs_read},
       [&] { return caller_local(longint_def, "l3", true); }, true},
      {"read-only value parameter of a dereference", {"a", vs_value, longint_def, vs_read},
       [&] { return tderefnode_impl->create(ctor_node_create{}, caller_local(pointer, "l4")); },
       true},
      {"const parameter of a local", {"a", vs_const, longint_def, vs_read},
       [&] { return caller_local(longint_def, "l5"); }, false},
      {"constant for a parameter that cannot live in a register",
       {"a", vs_value, longint_def, vs_read, vr_none}, [&] { return constant(7, longint_def); },
       true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    tprocdef* def = inline_routine({c.parameter}, body_of_size(3));
    std::unique_ptr<tnode> call(call_of_routine(def, {c.value()}));
    auto* as_call = static_cast<tcallnode*>(call.get());
    // Taken before binding, to show later that a substituted argument still has the node kind it
    // came with.
    const tnodetype before = as_call->parameter_value(0)->nodetype;
    as_call->prepare_inline_arguments();
    tnode* value = as_call->parameter_value(0);
    if (c.temp) {
      EXPECT_EQ(value->nodetype, temprefn);
      EXPECT_EQ(value->resultdef, longint_def);
      // The temp is created and filled before the body runs and deleted after it, so the copy is
      // made once, at the point of the call.
      EXPECT_EQ(statement_kinds(as_call->inline_init_statements),
                (std::vector<tnodetype>{tempcreaten, assignn}));
      EXPECT_EQ(statement_kinds(as_call->inline_cleanup_statements),
                std::vector<tnodetype>{tempdeleten});
      const ttempinfoflags flags = temp_flags_of(*static_cast<ttemprefnode*>(value)->tempinfo);
      // Rows that reach this point have value parameters, so the flag must be absent; the const
      // row is substituted and gets no temp to look at.
      EXPECT_EQ(flags.contains(ti_const), c.parameter.kind == vs_const);
    } else {
      EXPECT_EQ(value->nodetype, before);
      EXPECT_EQ(as_call->inline_init_statements, nullptr);
      EXPECT_EQ(as_call->inline_cleanup_statements, nullptr);
    }
  }
}

TEST_F(NcalInlineTest, UnusedArgumentsWithoutSideEffectsAreLeftAlone) {
  // Written, so it would need a temp, but the body never refers to it.
  tprocdef* def =
      inline_routine({{"a", vs_value, longint_def, vs_written, vr_intreg, 0}}, body_of_size(3));
  // With this switch on, a use count of 0 and an argument without side effects make binding
  // pointless: nothing would read the temp.
  active_settings.optimizer_switch_set.include(cs_opt_dead_values);
  std::unique_ptr<tnode> call(call_of_routine(def, {caller_local(longint_def, "l")}));
  auto* as_call = static_cast<tcallnode*>(call.get());
  as_call->prepare_inline_arguments();
  EXPECT_EQ(as_call->parameter_value(0)->nodetype, loadn);
  EXPECT_EQ(as_call->inline_init_statements, nullptr);
  // Without the dead-value optimisation it is bound all the same.
  active_settings.optimizer_switch_set.exclude(cs_opt_dead_values);
  // The same call can be prepared again because the first run left its argument and statement
  // lists untouched. The written state now has its usual effect and forces a temp.
  as_call->prepare_inline_arguments();
  EXPECT_EQ(as_call->parameter_value(0)->nodetype, temprefn);
}

TEST_F(NcalInlineTest, ComplexVariableArgumentIsBoundThroughItsAddress) {
  auto* pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  tprocdef* def = inline_routine({{"a", vs_var, longint_def, vs_readwritten}}, body_of_size(3));
  // f()^ is too costly to evaluate at every use of the parameter.
  std::unique_ptr<tnode> call(call_of_routine(
      def, {tderefnode_impl->create(ctor_node_create{}, call_of(pointer))}));
  auto* as_call = static_cast<tcallnode*>(call.get());
  bool complex = false;
  auto* argument = static_cast<tcallparanode*>(as_call->left);
  // False together with complex set means that the argument was neither substituted nor copied. A
  // var parameter must refer to the original variable, so a value temp would lose the body's
  // writes, and the address has to be bound in a second step.
  EXPECT_FALSE(as_call->bind_inline_argument(argument, complex));
  EXPECT_TRUE(complex);
  as_call->inline_arg_to_temp(argument);
  tnode* value = as_call->parameter_value(0);
  // The parameter now reads as temp^, where temp holds the address. The function is called once,
  // in the init statements, however often the body uses the parameter.
  ASSERT_EQ(value->nodetype, derefn);
  EXPECT_EQ(value->resultdef, longint_def);
  const tnode* reference = static_cast<tderefnode*>(value)->left;
  ASSERT_EQ(reference->nodetype, temprefn);
  EXPECT_EQ(reference->resultdef->kind, pointerdef);
  EXPECT_EQ(statement_kinds(as_call->inline_init_statements),
            (std::vector<tnodetype>{tempcreaten, assignn}));
  // From the block to its first statement (the creation), then right to the second, whose left is
  // the assignment temp := @(f()^).
  const tnode* assignment =
      static_cast<tstatementnode*>(
          static_cast<tstatementnode*>(
              static_cast<tblocknode*>(as_call->inline_init_statements)->left)->right)->left;
  const tnode* address = static_cast<const tbinarynode*>(assignment)->right;
  ASSERT_EQ(address->nodetype, addrn);
  EXPECT_TRUE(static_cast<const taddrnode*>(address)->addrnodeflags.contains(anf_typedaddr));
  EXPECT_EQ(statement_kinds(as_call->inline_cleanup_statements),
            std::vector<tnodetype>{tempdeleten});
  EXPECT_FALSE(static_cast<ttempdeletenode*>(
                   static_cast<tstatementnode*>(
                       static_cast<tblocknode*>(as_call->inline_cleanup_statements)->left)->left)
                   ->release_to_normal);
}

// ---------------------------------------------------------------------------
// Locals and the copied body

TEST_F(NcalInlineTest, LocalsGetTempsAndTheResultVariableTheResultNode) {
  // Parameter a is read-only and gets a caller's local, so it is substituted and adds no
  // statements. The lists checked below therefore come from the routine's locals alone.
  tprocdef* def = inline_routine({{"a", vs_value, longint_def}}, body_of_size(3), longint_def);
  tlocalvarsym* local = routine_local(def, "x", longint_def);
  local->set_address_taken(true);
  routine_local(def, "result", longint_def, tvaroptions{vo_is_funcret});
  std::unique_ptr<tnode> call(call_of_routine(def, {caller_local(longint_def, "l")}));
  auto* as_call = static_cast<tcallnode*>(call.get());
  as_call->funcretnode = var(longint_def, 5);
  as_call->prepare_inline_arguments();
  ASSERT_NE(as_call->inline_locals, nullptr);
  ASSERT_GE(as_call->inline_locals->count(), 2);
  const tnode* x = as_call->inline_locals->item_at(0);
  ASSERT_EQ(x->nodetype, temprefn);
  // The mark on the symbol has to reach the temp, as the body takes the address of whatever
  // replaces x.
  EXPECT_TRUE(temp_flags_of(*static_cast<const ttemprefnode*>(x)->tempinfo).contains(ti_addr_taken));
  const tnode* result = as_call->inline_locals->item_at(1);
  ASSERT_EQ(result->nodetype, loadn);
  // The entry is a node of its own and not the call's funcretnode itself, so the two can be
  // changed or freed separately.
  EXPECT_NE(result, as_call->funcretnode);
  // One creation for x and none for the result variable, which uses the place the caller supplied.
  // No assignment follows, since x has no initial value.
  EXPECT_EQ(statement_kinds(as_call->inline_init_statements), std::vector<tnodetype>{tempcreaten});
  EXPECT_EQ(statement_kinds(as_call->inline_cleanup_statements),
            std::vector<tnodetype>{tempdeleten});
}

// Both errors come from a skipped step: no funcretnode was given to the call, and
// prepare_inline_arguments was not run, so y has no entry among the replacements.
TEST_F(NcalInlineTest, MissingReplacementsAreInternalErrors) {
  tprocdef* def = inline_routine({}, body_of_size(3), longint_def);
  tlocalvarsym* result = routine_local(def, "result", longint_def, tvaroptions{vo_is_funcret});
  std::unique_ptr<tnode> call(call_of_routine(def, {}));
  auto* as_call = static_cast<tcallnode*>(call.get());
  expect_internal_error(ie_inline_funcret_missing,
                        [&] { as_call->create_inline_local_temp(result); });
  tlocalvarsym* local = routine_local(def, "y", longint_def);
  tnode* load = tloadnode_impl->create(ctor_node_create{}, local, def->local_symtable);
  std::unique_ptr<tnode> owned;
  expect_internal_error(ie_inline_local_missing, [&] {
    as_call->replace_inline_symbol_load(load, nullptr);
  });
  // Taken over after the attempt and not before, so that the variable is owned with whatever node
  // it points to by then.
  owned.reset(load);
}

TEST_F(NcalInlineTest, LoadsInTheCopiedBodyBecomeTheirReplacements) {
  tprocdef* def = inline_routine({{"a", vs_value, longint_def}}, body_of_size(3));
  tlocalvarsym* local = routine_local(def, "x", longint_def);
  std::unique_ptr<tnode> call(call_of_routine(def, {caller_local(longint_def, "l")}));
  auto* as_call = static_cast<tcallnode*>(call.get());
  // Has to run before the walk: it fills inline_locals and settles the argument values, which are
  // what the walk puts in place of the loads.
  as_call->prepare_inline_arguments();
  tsym* parameter = def->para_list->item_at(0);
  // x := a + 1; the outside variable g stays.
  tnode* target = tloadnode_impl->create(ctor_node_create{}, local, def->local_symtable);
  // Marks x as the target of the assignment. The replacement must carry the flag on, or the temp
  // would look as if it were only read.
  target->flags.include(nf_write);
  tnode* sum = taddnode_impl->create(
      ctor_node_create{}, addn,
      tloadnode_impl->create(ctor_node_create{}, parameter, def->para_symtable),
      constant(1, longint_def));
  tnode* body = tassignmentnode_impl->create(ctor_node_create{}, target, sum);
  tnode* outside = var(longint_def, 6);
  tnode* statements = tblocknode_impl->create(
      ctor_node_create{},
      tstatementnode_impl->create(
          ctor_node_create{}, body, tstatementnode_impl->create(ctor_node_create{}, outside, nullptr)));
  // Replaces nodes in place while walking: x becomes its temp, a becomes a load of the caller's l,
  // and the body turns into temp := l + 1.
  walk_nodes_method(statements, as_call, &tcallnode::replace_inline_symbol_load, nullptr);
  std::unique_ptr<tnode> owned(statements);
  auto* assignment = static_cast<tbinarynode*>(
      static_cast<tstatementnode*>(static_cast<tblocknode*>(statements)->left)->left);
  ASSERT_EQ(assignment->left->nodetype, temprefn);
  EXPECT_TRUE(assignment->left->flags.contains(nf_write));
  EXPECT_EQ(assignment->left->resultdef, longint_def);
  const tnode* operand = static_cast<tbinarynode*>(assignment->right)->left;
  ASSERT_EQ(operand->nodetype, loadn);
  EXPECT_EQ(static_cast<const tloadnode*>(operand)->symbol,
            static_cast<const tloadnode*>(as_call->parameter_value(0))->symbol);
  // Each use gets a copy of the argument. Sharing the node would put it into two trees at once,
  // the body and the call's argument chain.
  EXPECT_NE(operand, as_call->parameter_value(0));
  const tnode* kept = static_cast<tstatementnode*>(
                          static_cast<tstatementnode*>(static_cast<tblocknode*>(statements)->left)
                              ->right)
                          ->left;
  EXPECT_EQ(kept, outside);
  // Nodes that stay also change: they take the position of the call, so the expanded code is
  // reported at the place where it was called.
  EXPECT_EQ(kept->fileposinfo, as_call->fileposinfo);
}

// ---------------------------------------------------------------------------
// The result of an expanded function

TEST_F(NcalInlineTest, BodyThatOnlyAssignsItsResultIsReducedToTheValue) {
  // Each shape differs from the plain one in a single point: what is assigned, how many statements
  // there are, or whether the caller wants the result.
  enum tshape { plain, self_reference, five_statements, result_unused };
  struct tcase {
    const char* text;
    tshape shape;
    bool reduced;
  } cases[] = {
      {"result := v", plain, true},
      {"result := result-temp", self_reference, false},
      {"a fifth statement", five_statements, false},
      {"result not used", result_unused, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    tprocdef* def = inline_routine({}, body_of_size(3), longint_def);
    std::unique_ptr<tnode> call(call_of_routine(def, {}));
    auto* as_call = static_cast<tcallnode*>(call.get());
    as_call->funcretnode = var(longint_def, 1);
    // Every call starts with its result used; a call as a statement has not.
    if (c.shape == result_unused) as_call->callflags.exclude(cnf_return_value_used);
    auto* temp = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
        ctor_node_create{}, longint_def, 4, tt_persistent, true));
    // The flag on the temp and on the references to it is what identifies them as the function
    // result.
    temp->flags.include(nf_is_funcret);
    auto funcret_ref = [&] {
      tnode* ref = ttemprefnode_impl->create(ctor_node_create{}, temp);
      ref->flags.include(nf_is_funcret);
      return ref;
    };
    // A value that reads the result temp cannot stand alone: the reduction drops the block, and
    // with it the statement that creates the temp.
    tnode* value = c.shape == self_reference ? funcret_ref() : var(longint_def, 2);
    tnode* tail = tstatementnode_impl->create(ctor_node_create{}, funcret_ref(), nullptr);
    if (c.shape == five_statements)
      tail = tstatementnode_impl->create(ctor_node_create{},
                                         tnothingnode_impl->create(ctor_node_create{}), tail);
    // The plain body has four statements: create the temp, assign the value, delete the temp,
    // yield the temp. The five-statement shape puts a nothing node before the last one, which is
    // enough to stop the reduction although it does no work.
    tnode* body = tblocknode_impl->create(
        ctor_node_create{},
        tstatementnode_impl->create(
            ctor_node_create{}, temp,
            tstatementnode_impl->create(
                ctor_node_create{},
                tassignmentnode_impl->create(ctor_node_create{}, funcret_ref(), value),
                tstatementnode_impl->create(
                    ctor_node_create{}, ttempdeletenode_impl->create(ctor_node_create{}, temp),
                    tail))));
    std::unique_ptr<tnode> owned_body(body);
    // The answer is held apart from the body. A reduced value is a new node, not the one in the
    // assignment, so both owners can free what they hold.
    std::unique_ptr<tnode> reduced(as_call->find_inlined_result_statement(body));
    if (!c.reduced) {
      EXPECT_EQ(reduced, nullptr);
      continue;
    }
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(reduced->resultdef, longint_def);
    // The value comes back with its first pass done, and no reference to the temp is left in it.
    EXPECT_TRUE(reduced->transient_flags.contains(tnf_pass1_done));
    EXPECT_FALSE(tree_contains_node_kind(reduced.get(), tnodetypeset{temprefn}));
    EXPECT_NE(reduced.get(), value);
  }
}

}  // namespace
