/*
 * Builds raise, on, try-except and try-finally nodes by hand and checks what the compiler passes
 * make of them. Trees for raise and the jump buffer counts go through type check and first pass;
 * the class checks stop after checking, and the simplify and unit-file tests call those steps
 * directly. Lowering can put a different node in place of the one passed in, so tests go on with
 * the returned pointer and delete that root. Expected errors are read from the fixture's message
 * log, which has to be cleared between cases in the same test.
 */
#include <gtest/gtest.h>

#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_object.h"

namespace {

class NflwExcTest : public NodeKindsTest {
protected:
  // The base fixture is set up first because the class built here takes its tobject_def as parent.
  void SetUp() override {
    NodeKindsTest::SetUp();
    // An exception class derives from TObject, which zek_raiseexception takes.
    class_def = keep(cobjectdef->create(ctor_def_create{}, odt_class, "EFault",
                                        static_cast<tobjectdef*>(tobject_def), true));
  }
  // Type check has to run before the first pass. Both work on the local pointer, and its final
  // value is returned because a raise node, for example, comes back as a block.
  static tnode* lowered(tnode* tree) {
    run_type_check(tree);
    run_first_pass(tree);
    return tree;
  }
  static tnode* nothing() { return tnothingnode_impl->create(ctor_node_create{}); }
  tnode* statement(int32_t id) { return call_of(void_def, id); }
  static tnode* brk() { return tbreaknode_impl->create(ctor_node_create{}); }
  tdef* class_def = nullptr;
};

// raise E: a label at the raise, then zek_raiseexception(E, its address,
// the current frame), which never returns.
TEST_F(NflwExcTest, RaiseLowersToTheRuntimeCallAtItsOwnAddress) {
  tnode* exception = var(class_def);
  tnode* tree = lowered(traisenode_impl->create(ctor_node_create{}, exception, nullptr, nullptr));
  ASSERT_EQ(tree->nodetype, blockn);
  std::vector<tnode*> parts = statements(tree);
  // A fatal check, since the indexing of parts below would run out of range on a shorter list.
  ASSERT_EQ(parts.size(), 2u);
  ASSERT_EQ(parts[0]->nodetype, labeln);
  auto* label = static_cast<tlabelnode*>(parts[0]);
  EXPECT_TRUE(label->flags.contains(nf_internal));
  ASSERT_NE(label->label_symbol, nullptr);
  EXPECT_EQ(label->label_symbol->real_name, "$raiseaddr");
  ASSERT_EQ(parts[1]->nodetype, calln);
  auto* call = static_cast<tcallnode*>(parts[1]);
  EXPECT_EQ(call->routine_name(), "zek_raiseexception");
  EXPECT_TRUE(call->callflags.contains(cnf_call_never_returns));
  ASSERT_EQ(call->parameter_count(), 3);
  // The object goes as the TObject the helper takes.
  tnode* object = call->parameter_value(0);
  ASSERT_EQ(object->nodetype, typeconvn);
  EXPECT_EQ(object->resultdef, tobject_def);
  // Pointer identity shows that the exception expression was moved under the conversion and not
  // cloned, so deleting the root also frees it.
  EXPECT_EQ(static_cast<tunarynode*>(object)->left, exception);
  tnode* address = call->parameter_value(1);
  ASSERT_EQ(address->nodetype, addrn);
  // The address argument is an addrn over a loadn of the label's symbol, so the reported address
  // is the place of the label just before the call.
  tnode* loaded = static_cast<tunarynode*>(address)->left;
  ASSERT_EQ(loaded->nodetype, loadn);
  EXPECT_EQ(static_cast<tloadnode*>(loaded)->symbol, label->label_symbol);
  EXPECT_TRUE(is_inline_node_of(call->parameter_value(2), in_get_frame));

  // A copy raises at its own label, under a symbol of its own.
  std::unique_ptr<tnode> copy(tree->copy_tree());
  std::vector<tnode*> copied = statements(copy.get());
  auto* copied_label = static_cast<tlabelnode*>(copied[0]);
  tnode* copied_load = static_cast<tunarynode*>(
      static_cast<tcallnode*>(copied[1])->parameter_value(1))->left;
  ASSERT_NE(copied_label->label_symbol, nullptr);
  // The new name is the prefix "$copiedlabelfrom$" followed by the old name "$raiseaddr", hence
  // the two dollar signs in the middle.
  EXPECT_EQ(copied_label->label_symbol->real_name, "$copiedlabelfrom$$raiseaddr");
  EXPECT_EQ(static_cast<tloadnode*>(copied_load)->symbol, copied_label->label_symbol);
  // The symbol has to point back at the copied label node. If it still led to the original, the
  // copy would raise with an address from another tree.
  EXPECT_EQ(static_cast<tlabelsym*>(copied_label->label_symbol)->label_code, copied_label);
  // The copy is still alive here and is freed at the end of the scope, so it must not share nodes
  // with this tree.
  delete tree;
}

// The address and frame given with "at" are used as they are; a missing
// frame is nil.  A bare raise re-raises.
TEST_F(NflwExcTest, RaiseAtAndReRaise) {
  {
    SCOPED_TRACE("raise E at A");
    tnode* address = var(void_pointer, 2);
    tnode* tree = lowered(
        traisenode_impl->create(ctor_node_create{}, var(class_def), address, nullptr));
    std::vector<tnode*> parts = statements(tree);
    // With an address supplied no label is needed, so the block holds one statement instead of the
    // two of a plain raise.
    ASSERT_EQ(parts.size(), 1u);
    auto* call = static_cast<tcallnode*>(parts[0]);
    EXPECT_EQ(call->parameter_value(1), address);
    // A nil pointer constant (the constant 0 may be typed as nil).
    EXPECT_TRUE(is_pointer_or_nil_constant(call->parameter_value(2)));
    delete tree;
  }
  {
    SCOPED_TRACE("raise E at A, F");
    tnode* address = var(void_pointer, 2);
    tnode* frame = var(void_pointer, 3);
    tnode* tree =
        lowered(traisenode_impl->create(ctor_node_create{}, var(class_def), address, frame));
    auto* call = static_cast<tcallnode*>(statements(tree)[0]);
    EXPECT_EQ(call->parameter_value(1), address);
    EXPECT_EQ(call->parameter_value(2), frame);
    delete tree;
  }
  {
    SCOPED_TRACE("raise");
    tnode* tree = lowered(traisenode_impl->create(ctor_node_create{}, nullptr, nullptr, nullptr));
    std::vector<tnode*> parts = statements(tree);
    // Order matters: the address stack is popped first, because the second call does not return
    // and nothing after it would run.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(static_cast<tcallnode*>(parts[0])->routine_name(), "zek_popaddrstack");
    auto* reraise = static_cast<tcallnode*>(parts[1]);
    EXPECT_EQ(reraise->routine_name(), "zek_reraise");
    // No object is passed, unlike the three arguments of a raise with an exception.
    EXPECT_EQ(reraise->parameter_count(), 0);
    EXPECT_TRUE(reraise->callflags.contains(cnf_call_never_returns));
    delete tree;
  }
  EXPECT_TRUE(message_numbers().empty());
}

// Only classes can be raised or handled.
TEST_F(NflwExcTest, RaisingOrHandlingANonClassIs4009) {
  tnode* raise = traisenode_impl->create(ctor_node_create{}, var(longint_def), nullptr, nullptr);
  checked(raise);
  ASSERT_EQ(message_numbers(), std::vector<int32_t>{msg_type_class_type_expected_but_got});
  delete raise;

  // Both the log and the error flag are reset, so that the next result depends on its own node
  // alone and not on the message from the raise above.
  shown_messages.clear();
  error_already_shown = false;
  auto* handler = tonnode_impl->create(ctor_node_create{}, nullptr, statement(1));
  handler->exception_class = longint_def;
  // The check gets a plain tnode pointer that it may redirect, and the delete below goes through
  // that same pointer.
  tnode* slot = handler;
  checked(slot);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_type_class_type_expected_but_got});
  delete slot;

  shown_messages.clear();
  error_already_shown = false;
  // The counterpart of the case above: only the exception class differs, so the earlier message
  // must come from the type.
  auto* good = tonnode_impl->create(ctor_node_create{}, nullptr, statement(1));
  good->exception_class = class_def;
  slot = good;
  checked(slot);
  EXPECT_TRUE(message_numbers().empty());
  delete slot;
}

// Empty protected or finally parts simplify away; an implicit frame stays.
TEST_F(NflwExcTest, EmptyTryPartsSimplify) {
  {
    SCOPED_TRACE("try except on E do s end with an empty try part");
    auto* handler = tonnode_impl->create(ctor_node_create{}, nullptr, statement(1));
    handler->exception_class = class_def;
    std::unique_ptr<tnode> tree(
        ttryexceptnode_impl->create(ctor_node_create{}, nothing(), handler, nullptr));
    // Both the old tree and the result are owned here, so a child that is returned must have been
    // detached from its parent or it would be freed twice.
    std::unique_ptr<tnode> simple(tree->try_simplify(false));
    ASSERT_NE(simple, nullptr);
    EXPECT_EQ(simple->nodetype, nothingn);
  }
  {
    SCOPED_TRACE("try finally s end with an empty try part");
    tnode* finally_part = statement(2);
    std::unique_ptr<tnode> tree(
        ttryfinallynode_impl->create(ctor_node_create{}, nothing(), finally_part));
    std::unique_ptr<tnode> simple(tree->try_simplify(false));
    // The very same node comes back: with nothing to protect, the finally part simply runs as an
    // ordinary statement.
    EXPECT_EQ(simple.get(), finally_part);
  }
  {
    SCOPED_TRACE("user frame with an empty finally part");
    tnode* protected_part = statement(3);
    std::unique_ptr<tnode> tree(
        ttryfinallynode_impl->create(ctor_node_create{}, protected_part, nothing()));
    std::unique_ptr<tnode> simple(tree->try_simplify(false));
    EXPECT_EQ(simple.get(), protected_part);
  }
  {
    SCOPED_TRACE("implicit frame with an empty finally part");
    std::unique_ptr<tnode> tree(
        ttryfinallynode_impl->create(ctor_node_create_implicit{}, statement(4), nothing()));
    // A null result means that no simplification applies and the tree stays as it is.
    EXPECT_EQ(tree->try_simplify(false), nullptr);
  }
  {
    SCOPED_TRACE("non-empty try-except");
    std::unique_ptr<tnode> tree(
        ttryexceptnode_impl->create(ctor_node_create{}, statement(5), statement(6), nullptr));
    EXPECT_EQ(tree->try_simplify(false), nullptr);
  }
}

// One try-except and one try-finally reserve three jump buffers and mark
// the routine; an implicit frame does not count as using exceptions.
TEST_F(NflwExcTest, TryNodesReserveJumpBuffers) {
  // An 8-byte type stands in for the jump buffer, which makes the reserved sizes easy to count.
  jmp_buf_def = int64_def;
  tnode* tree = lowered(ttryexceptnode_impl->create(
      ctor_node_create{},
      ttryfinallynode_impl->create(ctor_node_create{}, statement(1), statement(2)), statement(3),
      statement(4)));
  // The total is 24 bytes. The lone try-finally further down reserves 8, so if the nested one
  // costs the same, the try-except accounts for the other 16, or two buffers.
  EXPECT_EQ(routine.estimated_temp_size, 3 * 8);
  EXPECT_TRUE(routine.flags.contains(pi_do_call));
  EXPECT_TRUE(routine.flags.contains(pi_uses_exceptions));
  EXPECT_EQ(tree->expectloc, LOC_VOID);
  delete tree;

  tprocinfo other;
  // A fresh routine record starts its own count and flags. In the first one, pi_uses_exceptions is
  // already set and would hide whether the implicit frame sets it.
  current_procinfo = &other;
  tnode* implicit = lowered(
      ttryfinallynode_impl->create(ctor_node_create_implicit{}, statement(1), statement(2)));
  EXPECT_EQ(other.estimated_temp_size, 8);
  EXPECT_TRUE(other.flags.contains(pi_do_call));
  EXPECT_FALSE(other.flags.contains(pi_uses_exceptions));
  delete implicit;
  // The local record dies with this scope, so the global pointer must go back to the fixture's
  // routine. The checks above are non-fatal, so this line is reached even when one of them fails.
  current_procinfo = &routine;
}

// The try nodes keep their shape through a unit file; the handler's type
// and table are not stored.
TEST_F(NflwExcTest, TryNodesSurviveAUnitFile) {
  auto* handler = tonnode_impl->create(ctor_node_create{}, nullptr, brk());
  handler->exception_class = class_def;
  handler->exception_symtable = new TSymtable("on");
  std::unique_ptr<tnode> tree(ttryexceptnode_impl->create(
      ctor_node_create{},
      ttryfinallynode_impl->create(ctor_node_create{}, brk(), brk()), handler,
      brk()));
  {
    // A copy shares the handler's table.
    std::unique_ptr<tnode> copy(tree->copy_tree());
    auto* copied = static_cast<tonnode*>(static_cast<ttryexceptnode*>(copy.get())->right);
    EXPECT_EQ(copied->exception_symtable, handler->exception_symtable);
    // The count goes from 1 to 2 because the copy takes a reference to the same table instead of
    // cloning it.
    EXPECT_EQ(handler->exception_symtable->ref_count, 2);
    EXPECT_EQ(copied->exception_class, class_def);
  }
  // The copy was destroyed at the closing brace above and gave its reference back, leaving the
  // original handler as the sole holder.
  EXPECT_EQ(handler->exception_symtable->ref_count, 1);

  std::unique_ptr<tnode> back = round_trip(tree.get());
  ASSERT_EQ(back->nodetype, tryexceptn);
  auto* loaded = static_cast<ttryexceptnode*>(back.get());
  EXPECT_EQ(loaded->left->nodetype, tryfinallyn);
  ASSERT_EQ(loaded->right->nodetype, onn);
  // The class was set before writing, so null here shows that it is dropped on the way through the
  // file, and a reader has to cope with a handler that lacks it.
  EXPECT_EQ(static_cast<tonnode*>(loaded->right)->exception_class, nullptr);
  EXPECT_EQ(static_cast<tonnode*>(loaded->right)->exception_symtable, nullptr);
  // The last constructor argument of the try-except ends up in this field, next to the protected
  // part in left and the handler in right.
  ASSERT_NE(loaded->loop_field1, nullptr);
  // This looks at the original tree, whose nested try-finally was built with the ordinary
  // constructor tag and not the implicit one.
  EXPECT_NE(dump(tree.get()).find("implicit_frame = false"), std::string::npos);
}

}  // namespace
