// Normalising statement expressions: statement blocks hidden inside the
// expression of a statement (the initialisation and clean-up blocks of
// calls, blocks that compute a value) move out into statements of their
// own before and after the statement, so that every statement's
// expression is flat.  Dead-store elimination judges whole statements and
// runs only on a routine that could be brought into that form.
//
// Statements nested in control flow (the branches of an if or a case, the
// body of a loop) are normalised within their own statement lists: what
// they hold runs conditionally or repeatedly and never moves in front of
// the statement that contains them.  A loop condition, evaluated on every
// iteration, keeps its blocks, and the routine then counts as not
// normalised.

#include "base/verbose.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "optimize/opttree.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

namespace {

// A block whose first child is neither nil nor a statement.
constexpr int32_t ie_normalise_block_without_statement = 2013120502;

const tnodetypeset block_kind = {blockn};

tstatementnode* as_statement(tnode* node) { return static_cast<tstatementnode*>(node); }

tnode* new_statement(tnode* content, tnode* next) {
  return tstatementnode_impl->create(ctor_node_create{}, content, next);
}

class tnormaliser {
public:
  // Normalises the statement list that starts in the slot.
  void statement_list(tnode*& first);
  // The walk over a whole tree, for the statement lists outside any
  // statement.
  foreachnoderesult visit_tree(tnode*& slot, void* arg);

  bool normalised = true;

private:
  // The statement being normalised: the slot that holds it (it changes as
  // statements are inserted before it).
  struct tcontext {
    tnode** slot;
    // The slot of the statement's own node.
    tnode** content;
  };

  // Normalises the statement in the slot and the statements inserted
  // before it; the slot follows the statement.  False when the statement
  // cannot be normalised.
  bool statement(tnode**& slot);
  foreachnoderesult visit_expression(tnode*& slot, void* arg);
  bool walk_expression(tnode*& slot, tcontext& context);
  void branch(tnode*& slot);
  foreachnoderesult control_flow(tnode* node, tcontext& context);
  foreachnoderesult value_block(tnode*& slot, tcontext& context);

  static void insert_before(tcontext& context, tnode* content);
  static void insert_after(tcontext& context, tnode* content);
};

void tnormaliser::insert_before(tcontext& context, tnode* content) {
  tnode* current = *context.slot;
  *context.slot = new_statement(content, current);
  context.slot = &as_statement(*context.slot)->right;
}

void tnormaliser::insert_after(tcontext& context, tnode* content) {
  tstatementnode* current = as_statement(*context.slot);
  current->right = new_statement(content, current->right);
}

void tnormaliser::statement_list(tnode*& first) {
  tnode** slot = &first;
  while (*slot != nullptr && (*slot)->nodetype == statementn) {
    if (!statement(slot)) {
      normalised = false;
      return;
    }
    slot = &as_statement(*slot)->right;
  }
}

bool tnormaliser::statement(tnode**& slot) {
  tnode** first_slot = slot;
  tstatementnode* current = as_statement(*slot);
  if (current->left == nullptr) return false;
  tcontext context{slot, &current->left};
  const bool reported = walk_expression(current->left, context);
  slot = context.slot;
  // The statements inserted before this one, each with what it inserts
  // before itself in turn.
  tnode** inserted = first_slot;
  while (*inserted != current) {
    if (!statement(inserted)) return false;
    inserted = &as_statement(*inserted)->right;
  }
  slot = inserted;
  return reported;
}

bool tnormaliser::walk_expression(tnode*& slot, tcontext& context) {
  return walk_nodes_method(slot, this, &tnormaliser::visit_expression, &context);
}

foreachnoderesult tnormaliser::visit_tree(tnode*& slot, void*) {
  if (slot->nodetype != statementn) return fen_false;
  statement_list(slot);
  return fen_norecurse_false;
}

void tnormaliser::branch(tnode*& slot) {
  tnode* node = slot;
  if (node == nullptr) return;
  if (node->nodetype == statementn) {
    statement_list(slot);
    return;
  }
  if (node->nodetype == blockn) {
    tnode*& first = static_cast<tblocknode*>(node)->left;
    if (first == nullptr) return;
    if (first->nodetype != statementn) report_internal_error(ie_normalise_block_without_statement);
    statement_list(first);
    return;
  }
  if (!tree_contains_node_kind(node, block_kind)) return;
  // A single statement that holds blocks gets a list of its own to move
  // them into.
  slot = tblocknode_impl->create(ctor_node_create{}, new_statement(node, nullptr));
  run_first_pass(slot);
  if (slot->nodetype == blockn && static_cast<tblocknode*>(slot)->left != nullptr &&
      static_cast<tblocknode*>(slot)->left->nodetype == statementn)
    statement_list(static_cast<tblocknode*>(slot)->left);
  else
    normalised = false;
}

foreachnoderesult tnormaliser::control_flow(tnode* node, tcontext& context) {
  switch (node->nodetype) {
    case ifn: {
      auto* choice = static_cast<tifnode*>(node);
      walk_expression(choice->left, context);
      branch(choice->right);
      branch(choice->loop_field1);
      return fen_norecurse_true;
    }
    case whilerepeatn: {
      auto* loop = static_cast<twhilerepeatnode*>(node);
      if (tree_contains_node_kind(loop->left, block_kind)) normalised = false;
      branch(loop->right);
      return fen_norecurse_true;
    }
    case forn: {
      auto* loop = static_cast<tfornode*>(node);
      // The counter and the bounds are evaluated once, before the loop.
      walk_expression(loop->left, context);
      walk_expression(loop->right, context);
      walk_expression(loop->loop_field1, context);
      branch(loop->loop_field2);
      return fen_norecurse_true;
    }
    case casen: {
      auto* choice = static_cast<tcasenode*>(node);
      walk_expression(choice->left, context);
      for (tcaseblock* block : choice->case_blocks)
        if (block != nullptr) branch(block->block_statement);
      branch(choice->else_block);
      return fen_norecurse_true;
    }
    default:
      // Exception handling never reaches here: the routine then has no
      // life information.
      normalised = false;
      return fen_norecurse_true;
  }
}

foreachnoderesult tnormaliser::value_block(tnode*& slot, tcontext& context) {
  auto* block = static_cast<tblocknode*>(slot);
  tstatementnode* last = nullptr;
  for (tnode* item = block->left; item != nullptr; item = as_statement(item)->right)
    if (as_statement(item)->left != nullptr) last = as_statement(item);
  if (last == nullptr) return fen_true;
  tnode* value = last->left;
  if (is_constant_node(value) && value->nodetype != niln && value->nodetype != guidconstn) {
    // A constant takes the block's place; the block runs before.
  } else if (value->nodetype == temprefn) {
    // So does a temp the block ends in; its deletion follows the statement.
    ttempinfo* info = static_cast<ttemprefnode*>(value)->tempinfo;
    tnode* deletion = nullptr;
    for (tnode* item = block->left; item != nullptr; item = as_statement(item)->right) {
      tnode*& content = as_statement(item)->left;
      if (content != nullptr && content->nodetype == tempdeleten &&
          static_cast<ttempdeletenode*>(content)->tempinfo == info) {
        deletion = content;
        content = tnothingnode_impl->create(ctor_node_create{});
        break;
      }
    }
    if (deletion != nullptr) insert_after(context, deletion);
  } else if (value->resultdef == nullptr || def_is_void(value->resultdef)) {
    return fen_true;
  } else {
    // Any other value goes through a temp.
    tdef* type = value->resultdef;
    tnode* create = ttempcreatenode_impl->create(
        ctor_node_create{}, type, static_cast<int32_t>(type->byte_size()), tt_persistent, true);
    run_first_pass(create);
    auto* temp = static_cast<ttempcreatenode*>(create);
    last->left = tassignmentnode_impl->create(
        ctor_node_create_internal{}, ttemprefnode_impl->create(ctor_node_create{}, temp), value);
    run_first_pass(last->left);
    tnode* reference = ttemprefnode_impl->create(ctor_node_create{}, temp);
    run_first_pass(reference);
    insert_after(context, ttempdeletenode_impl->create(ctor_node_create{}, temp));
    insert_before(context, create);
    insert_before(context, block);
    slot = reference;
    return fen_true;
  }
  last->left = tnothingnode_impl->create(ctor_node_create{});
  insert_before(context, block);
  slot = value;
  return fen_true;
}

foreachnoderesult tnormaliser::visit_expression(tnode*& slot, void* arg) {
  auto& context = *static_cast<tcontext*>(arg);
  tnode* node = slot;
  if (is_short_circuit_op(node) && tree_contains_node_kind(node, block_kind))
    return fen_norecurse_false;
  if (node->nodetype < calln) return fen_true;
  switch (node->nodetype) {
    case calln: {
      auto* call = static_cast<tcallnode*>(node);
      if (call->callinitblock != nullptr) {
        insert_before(context, call->callinitblock);
        call->callinitblock = nullptr;
      }
      if (call->callcleanupblock != nullptr) {
        insert_after(context, call->callcleanupblock);
        call->callcleanupblock = nullptr;
      }
      return fen_true;
    }
    case blockn: {
      tnode* first = static_cast<tblocknode*>(node)->left;
      if (first != nullptr && first->nodetype != statementn)
        report_internal_error(ie_normalise_block_without_statement);
      // A block that is the statement itself runs for its effects only,
      // whatever it yields.
      if (node->resultdef == nullptr || def_is_void(node->resultdef) ||
          &slot == context.content) {
        if (first != nullptr) statement_list(static_cast<tblocknode*>(node)->left);
        return fen_norecurse_true;
      }
      return value_block(slot, context);
    }
    case statementn:
      // A statement list inside a block that stays in the expression.
      statement_list(slot);
      return fen_norecurse_true;
    case ifn: case whilerepeatn: case forn: case casen: case tryexceptn: case tryfinallyn:
    case onn:
      return control_flow(node, context);
    default:
      return fen_true;
  }
}

}  // namespace

bool normalise_node_tree(tnode*& code) {
  tnormaliser normaliser;
  walk_nodes_method(code, &normaliser, &tnormaliser::visit_tree, nullptr);
  return normaliser.normalised;
}
