// Common subexpression elimination: within an expression whose evaluation
// has no side effects (a domain), equal subtrees are computed once into a
// temp made in front of the expression and read from it everywhere.

#include "optimize/optcse.h"

#include <algorithm>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "nodes/compinnr.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/opttree.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// These kinds may appear in a domain and, setelementn apart, may also start one in
// process_cse_domain. Loads, parameters and built-ins are missing here because domain_test checks
// them separately: they are accepted inside a domain but do not start one.
bool is_cse_kind(tnodetype kind) {
  switch (kind) {
    case addn: case muln: case subn: case divn: case symdifn: case modn: case assignn:
    case ltn: case lten: case gtn: case gten: case equaln: case unequaln: case inn:
    case orn: case xorn: case shrn: case shln: case slashn: case andn: case subscriptn:
    case derefn: case addrn: case ordconstn: case typeconvn: case realconstn:
    case unaryminusn: case vecn: case pointerconstn: case stringconstn: case notn:
    case niln: case setelementn: case setconstn: case isn: case asn: case starstarn:
    case temprefn: case nothingn: case loadparentfpn:
      return true;
    default:
      return false;
  }
}

// The two range tests at the end depend on the numeric order of the built-in numbers: a number
// inserted between the bounds is accepted as free of side effects without being named here.
bool is_cse_builtin(int32_t number) {
  switch (number) {
    case in_length_x: case in_assigned_x: case in_abs_long: case in_popcnt_x:
    case in_trunc_real: case in_round_real: case in_exp_real: case in_cos_real:
    case in_pi_real: case in_abs_real: case in_sqr_real: case in_sqrt_real:
    case in_arctan_real: case in_ln_real: case in_sin_real:
      return true;
    default:
      return (number >= in_fma_single && number <= in_fma_float128) ||
             (number >= in_max_single && number <= in_max_int64);
  }
}

// A type that is not a tstoreddef gives null, so the three tests below answer false for it instead
// of failing.
const tstoreddef* stored(const tdef* def) { return dynamic_cast<const tstoreddef*>(def); }
bool fits_int(const tdef* def) { return stored(def) != nullptr && stored(def)->fits_integer_register(); }
bool fits_fpu(const tdef* def) { return stored(def) != nullptr && stored(def)->fits_fpu_register(); }
bool implicit_pointer(const tdef* def) {
  return stored(def) != nullptr && stored(def)->is_implicit_pointer_value();
}

bool is_volatile_load(const tnode* node) {
  if (node->nodetype != loadn) return false;
  const tsym* sym = static_cast<const tloadnode*>(node)->symbol;
  return is_variable_symbol(sym) &&
         static_cast<const tabstractvarsym*>(sym)->var_options.contains(vo_volatile);
}

// Walk callback of test_cse_domain. The flag behind arg starts as true and can only be cleared, so
// one failing node disqualifies the whole subtree, whatever is visited after it.
foreachnoderesult domain_test(tnode*& slot, void* arg) {
  const tnode* node = slot;
  bool passes;
  if (is_cse_kind(node->nodetype)) passes = true;
  else if (node->nodetype == inlinen)
    passes = is_cse_builtin(static_cast<const tinlinenode*>(node)->inlinenumber);
  else if (node->nodetype == callparan)
    passes = static_cast<const tcallparanode*>(node)->right == nullptr;
  else if (node->nodetype == loadn) passes = !is_volatile_load(node);
  else passes = false;
  if (passes) return fen_false;
  *static_cast<bool*>(arg) = false;
  // The answer is settled, so the children of the failing node are not visited.
  return fen_norecurse_false;
}

tnode* under_noop_conversions(tnode* node) {
  tnode* stripped = node;
  return strip_noop_conversions(stripped);
}

bool is_array_record_or_object(const tdef* def) {
  return def->kind == arraydef || def->kind == recorddef || def->kind == objectdef;
}

// Counts field symbols only; other members of the record do not matter. A record without a member
// table answers false.
bool is_single_field_record(const tdef* def) {
  if (def->kind != recorddef) return false;
  const auto* table = static_cast<const trecorddef*>(def)->member_table;
  if (table == nullptr) return false;
  int32_t fields = 0;
  for (int32_t i = 0; i < table->sym_list->count(); ++i)
    if (table->sym_list->item_at(static_cast<uint64_t>(i))->kind == fieldvarsym) ++fields;
  return fields == 1;
}

// Decides whether a subtree is worth a temp and can be held in one. Flags and the variable are
// read from the node below no-op conversions, type and complexity from the node itself.
bool is_candidate(tnode* node) {
  tdef* def = node->resultdef;
  if (def == nullptr) return false;
  tnode* bare = under_noop_conversions(node);
  const bool register_sized =
      fits_int(def) || fits_fpu(def) || implicit_pointer(def);
  // Arrays and records are normally kept out. The last alternative takes an ordinary array that
  // fits neither register kind; since register_sized must hold as well, such an array passes only
  // as an implicit pointer value.
  const bool shape_ok = (def->kind != arraydef && def->kind != recorddef) ||
                        is_single_field_record(def) || def_is_dynamic_array(def) ||
                        (def->kind == arraydef && !def_is_special_array(def) &&
                         !fits_int(def) && !fits_fpu(def));
  bool variable_ok = true;
  if (bare->nodetype == loadn && is_variable_symbol(static_cast<tloadnode*>(bare)->symbol)) {
    const auto* variable = static_cast<const tabstractvarsym*>(static_cast<tloadnode*>(bare)->symbol);
    // Reading a variable that may live in a register is already as cheap as reading a temp, so it
    // counts only when the conversions around it bring the complexity above 1.
    variable_ok = (!variable->is_register_candidate(false) &&
                   !variable->var_options.contains(vo_volatile)) ||
                  estimate_complexity(node) > 1;
  }
  // A node that is written, modified or has its address taken must stay the original location: a
  // temp would receive the write, or lend its address, in place of the variable. Constants of
  // complexity 1 gain nothing from a temp.
  const bool plain =
      !bare->flags.contains(nf_write) && !bare->flags.contains(nf_modify) &&
      !bare->flags.contains(nf_address_taken) && register_sized && shape_ok && !def_is_void(def) &&
      node->nodetype != callparan && node->nodetype != setelementn &&
      node->nodetype != temprefn && variable_ok &&
      (!is_constant_node(node) || estimate_complexity(node) > 1);
  if (plain) return true;
  // A static array, record or object is reached through its address.
  if (node->nodetype == loadn) {
    const tsym* sym = static_cast<tloadnode*>(node)->symbol;
    return sym != nullptr && sym->kind == staticvarsym && is_array_record_or_object(def) &&
           !def_is_dynamic_array(def);
  }
  return false;
}

// Fills the lists for one domain in a single walk, parents before children and left before right.
// Because of that order an equal subtree always refers back to a smaller index, which
// process_domain relies on.
class tcollector {
public:
  explicit tcollector(tlists& target) : lists(target) {}

  void collect(tnode*& slot);

private:
  void add(tnode*& slot);

  tlists& lists;
  // Inside the right operand of an and/or: what is collected there may not
  // run, so nothing may be computed early for its sake.
  int32_t conditional_depth = 0;
};

// Appends to all four vectors together, so one index describes a candidate in each of them. The
// address of the slot is kept, not just the node, because process_domain later overwrites that
// field with a temp reference.
void tcollector::add(tnode*& slot) {
  const auto index = static_cast<int32_t>(lists.candidates.size());
  lists.candidates.push_back(slot);
  lists.locations.push_back(&slot);
  lists.first_equal.push_back(-1);
  lists.repeats.push_back(0);
  // A candidate met under a conditional operand is recorded but never offered for reuse, as its
  // temp would be computed even when the operand does not run.
  if (conditional_depth == 0) dynset_include(lists.available, static_cast<uint32_t>(index));
}

// For (a*b)+(a*b) the sum gets index 0 and the first a*b index 1, followed by those of its
// operands that qualify. The second a*b then matches index 1, so first_equal holds 1 for it and
// repeats[1] becomes 1.
void tcollector::collect(tnode*& slot) {
  tnode* node = slot;
  if (node == nullptr) return;
  // 1. Untyped const arguments and absolute conversions stay as they are.
  if (node->nodetype == callparan) {
    // An untyped const parameter receives the location of its argument, so the argument must not
    // be replaced by a temp.
    const auto* parameter = static_cast<const tcallparanode*>(node);
    if (parameter->parasym != nullptr && parameter->parasym->var_kind == vs_const &&
        parameter->parasym->var_type != nullptr &&
        parameter->parasym->var_type->kind == formaldef)
      return;
  }
  if (node->nodetype == typeconvn && node->flags.contains(nf_absolute)) return;
  // 2./3. A candidate, matched against the earlier ones.
  if (is_candidate(node)) {
    // Taken before add, so it is the index the node is about to get and the loop compares it with
    // earlier candidates only.
    const auto index = static_cast<int32_t>(lists.candidates.size());
    add(slot);
    for (int32_t j = 0; j < index; ++j) {
      if (!dynset_contains(lists.available, static_cast<uint32_t>(j))) continue;
      if (!nodes_equal(lists.candidates[j], node)) continue;
      // If the match is itself a duplicate, its own first candidate is used. Duplicates therefore
      // point straight at the candidate that gets the temp, and all repeats are counted there.
      const int32_t first = lists.first_equal[j] >= 0 ? lists.first_equal[j] : j;
      lists.first_equal[index] = first;
      ++lists.repeats[first];
      // The operands of a duplicate are not collected. process_domain deletes the duplicate with
      // its whole subtree, and a location recorded inside it would then dangle.
      return;
    }
  }
  // 4. The right operands of and/or may not run.
  if ((node->nodetype == orn || node->nodetype == andn) &&
      def_is_boolean(static_cast<tbinarynode*>(node)->left->resultdef)) {
    // Walks down the left operands of the same operator. For (a and b) and c, rights becomes c, b
    // and the chain ends at a; a is collected as unconditional, then b and c in source order as
    // conditional. The inner and-node is passed over and is no candidate itself.
    std::vector<tnode**> rights;
    tnode** chain = &slot;
    const tnodetype kind = node->nodetype;
    while ((*chain)->nodetype == kind) {
      rights.push_back(&static_cast<tbinarynode*>(*chain)->right);
      chain = &static_cast<tbinarynode*>(*chain)->left;
    }
    collect(*chain);
    for (auto it = rights.rbegin(); it != rights.rend(); ++it) {
      // A counter rather than a flag, because and/or expressions can be nested inside a right
      // operand; leaving the inner one must not make the rest of the outer one unconditional.
      ++conditional_depth;
      collect(**it);
      --conditional_depth;
    }
    return;
  }
  // 5. A load's base expression is not entered.
  if (node->nodetype == loadn) return;
  if (node->nodetype == callparan) {
    auto* parameter = static_cast<tcallparanode*>(node);
    collect(parameter->left);
    collect(parameter->right);
    return;
  }
  // Nodes that are neither binary nor unary end the walk here: they may be candidates, but nothing
  // below them is collected.
  if (auto* binary = dynamic_cast<tbinarynode*>(node)) {
    collect(binary->left);
    collect(binary->right);
  } else if (auto* unary = dynamic_cast<tunarynode*>(node)) {
    collect(unary->left);
  }
}

// Shared by all domains of one eliminate_common_subexpressions run. deletion_tail is the last
// statement of the single block that gathers the temp deletions.
struct tcsestate {
  tstatementnode* deletion_tail = nullptr;
  bool changed = false;
};

// Input of find_unplaced_temp. made and placed run in step, and self is the temp whose value is
// being searched.
struct treadsearch {
  const std::vector<tnode*>* made;
  const std::vector<bool>* placed;
  std::size_t self;
};

// A reference to a temp of the domain that is not created yet.
foreachnoderesult find_unplaced_temp(tnode*& slot, void* arg) {
  if (slot->nodetype != temprefn) return fen_false;
  const auto* search = static_cast<const treadsearch*>(arg);
  const ttempinfo* info = static_cast<const ttemprefnode*>(slot)->tempinfo;
  for (std::size_t k = 0; k < search->made->size(); ++k) {
    // The temp under test is skipped, and so are those already placed, since their creation comes
    // earlier in the block.
    if (k == search->self || (*search->placed)[k]) continue;
    if (static_cast<ttempcreatenode*>((*search->made)[k])->tempinfo == info) return fen_true;
  }
  return fen_false;
}

bool types_are_equal_for_cse(const tnode* a, const tnode* b) {
  return a->resultdef != nullptr && b->resultdef != nullptr &&
         types_are_equal(a->resultdef, b->resultdef);
}

// Builds a read of the temp to put in place of an equal subtree. With address set, the temp holds
// a pointer and the dereference gives the original value back.
tnode* temp_reference(ttempcreatenode* temp, bool address, const tfileposinfo& position) {
  tnode* reference = ttemprefnode_impl->create(ctor_node_create{}, temp);
  if (address) reference = tderefnode_impl->create(ctor_node_create{}, reference);
  reference->fileposinfo = position;
  run_type_check(reference);
  run_first_pass(reference);
  return reference;
}

// Rewrites one domain. The first candidate of each group of equal ones becomes the initial value
// of a new temp, all of them become reads of it, and the expression is replaced by a block that
// creates the temps and then evaluates it. Without repeats the tree is left untouched.
void process_domain(tnode*& domain, tcsestate& state) {
  tlists lists;
  tcollector collector(lists);
  collector.collect(domain);
  const auto count = static_cast<int32_t>(lists.candidates.size());
  std::vector<ttempcreatenode*> temps(static_cast<std::size_t>(count), nullptr);
  std::vector<bool> address_temps(static_cast<std::size_t>(count), false);
  tblocknode* result = nullptr;
  tblocknode* creations = nullptr;
  std::vector<tnode*> made;
  // Ascending order matters: a first candidate has a smaller index than its duplicates, so its
  // temp exists when they are reached.
  for (int32_t i = 0; i < count; ++i) {
    tnode* candidate = lists.candidates[i];
    tnode** location = lists.locations[i];
    const tfileposinfo position = candidate->fileposinfo;
    if (lists.repeats[i] > 0) {
      // The blocks are made at the first repeat, so a null result after the loop means that
      // nothing was shared.
      if (result == nullptr) {
        tstatementnode* unused = nullptr;
        creations = create_internal_block(unused);
        result = tblocknode_impl->create(
            ctor_node_create{}, tstatementnode_impl->create(ctor_node_create{}, creations, nullptr));
      }
      tdef* def = candidate->resultdef;
      // These types are not copied: the temp holds their address, and the reads go through it.
      const bool address = is_array_record_or_object(def) && !def_is_dynamic_array(def);
      ttempcreatenode* temp;
      if (address) {
        tdef* pointer = tpointerdef::get_shared(def);
        // The candidate itself moves into the temp's value, here and in the other branch; it is
        // not copied. Locations recorded inside it therefore remain valid, and later rounds can
        // replace subtrees within the value.
        tnode* value = taddrnode_impl->create(ctor_node_create_internal{}, candidate);
        temp = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
            ctor_node_create_initialised{}, pointer, static_cast<int32_t>(pointer->byte_size()),
            tt_persistent, true, value));
      } else {
        const bool in_register = fits_int(def) || fits_fpu(def) ||
                                 implicit_pointer(def);
        temp = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
            ctor_node_create_initialised{}, def, static_cast<int32_t>(def->byte_size()),
            tt_persistent, in_register, candidate));
      }
      include_temp_flag(*temp->tempinfo, ti_const);
      include_temp_flag(*temp->tempinfo, ti_may_be_in_reg);
      temp->fileposinfo = position;
      creations->fileposinfo = position;
      tnode* creation = temp;
      run_type_check(creation);
      run_first_pass(creation);
      // Kept aside instead of being appended at once, because the order of creation is known only
      // when all replacements are done.
      made.push_back(creation);
      auto* deletion = ttempdeletenode_impl->create(ctor_node_create{}, temp);
      include_temp_flag(*temp->tempinfo, ti_cleanup_only);
      // The deletion goes to the shared block behind the whole code, not behind this domain, so
      // the temp lasts until the code has run.
      append_statement(state.deletion_tail, deletion);
      temps[static_cast<std::size_t>(i)] = temp;
      address_temps[static_cast<std::size_t>(i)] = address;
      *location = temp_reference(temp, address, position);
    } else if (lists.first_equal[i] >= 0) {
      const auto first = static_cast<std::size_t>(lists.first_equal[i]);
      *location = temp_reference(temps[first], address_temps[first], position);
      // Its slot already holds the temp reference, so the duplicate is no longer part of the tree
      // and is freed here.
      delete candidate;
    }
  }
  if (result == nullptr) return;
  // A temp may be read by the value of another (an equal subtree inside a
  // larger one): each is created after the temps its value reads.
  tstatementnode* creation_tail = last_statement_of_block(creations);
  std::vector<bool> placed(made.size(), false);
  // Each round places at most one temp, the first whose value reads no unplaced one. If T1 holds
  // a*b+c and T2 holds a*b, T1 is made first but reads T2: round 0 skips T1 and places T2, round 1
  // places T1.
  for (std::size_t round = 0; round < made.size(); ++round) {
    for (std::size_t k = 0; k < made.size(); ++k) {
      if (placed[k]) continue;
      treadsearch search{&made, &placed, k};
      tnode* value = static_cast<ttempcreatenode*>(made[k])->tempinfo->tempinit;
      if (value != nullptr && walk_nodes(value, find_unplaced_temp, &search)) continue;
      placed[k] = true;
      append_statement(creation_tail, made[k]);
      break;
    }
  }
  // Temps that the rounds could not place are still appended, so that none of them is referenced
  // without being created.
  for (std::size_t k = 0; k < made.size(); ++k)
    if (!placed[k]) append_statement(creation_tail, made[k]);
  result->fileposinfo = domain->fileposinfo;
  tstatementnode* result_tail = last_statement_of_block(result);
  // The expression has to be the last statement: the block stands where the expression stood and
  // yields its value.
  append_statement(result_tail, domain);
  tnode* replacement = result;
  run_type_check(replacement);
  run_first_pass(replacement);
  domain = replacement;
  state.changed = true;
}

// (A op B) op C becomes A op (B op C) where that makes B op C a domain.
void reassociate(tnode* node) {
  const tnodetype kind = node->nodetype;
  // Regrouping needs an associative operator, so subtraction and division are left out.
  if (kind != addn && kind != muln && kind != orn && kind != andn) return;
  auto* top = static_cast<taddnode*>(node);
  if (top->left == nullptr || top->left->nodetype != kind) return;
  tdef* def = top->resultdef;
  if (def == nullptr) return;
  const bool type_ok = def_is_integer(def) || (def->kind == floatdef && !def_is_currency(def)) ||
                       def_is_set(def) || def_is_boolean(def) || array_fits_vector_register(def);
  if (!type_ok) return;
  // Regrouping changes the intermediate results, and with them where an overflow or range error
  // shows. Both nodes must therefore have these checks off.
  const bool unchecked_integer =
      def_is_integer(def) && !top->localswitches.contains(cs_check_overflow) &&
      !top->localswitches.contains(cs_check_range) &&
      !top->left->localswitches.contains(cs_check_overflow) &&
      !top->left->localswitches.contains(cs_check_range);
  // Real sums depend on the grouping: in double precision (1e20 + -1e20) + 1 is 1, but 1e20 +
  // (-1e20 + 1) is 0. Such types need cs_opt_fastmath, while sets, or/and and unchecked integers
  // do without it.
  if (!active_settings.optimizer_switch_set.contains(cs_opt_fastmath) && kind != orn &&
      kind != andn && !unchecked_integer && !def_is_set(def))
    return;
  // Each round turns the tree once and looks at the new left operand. ((a+b)+c)+d becomes
  // (a+b)+(c+d), then a+(b+(c+d)). A return in between leaves a complete tree with the turns made
  // so far.
  while (top->left->nodetype == kind) {
    auto* inner = static_cast<taddnode*>(top->left);
    // With one operator short-circuited and the other not, regrouping would change which operands
    // are evaluated.
    if ((kind == orn || kind == andn) && def_is_boolean(def) &&
        inner->addnodeflags.contains(anf_short_bool) != top->addnodeflags.contains(anf_short_bool))
      return;
    // The inner node is reused for B op C and keeps its result type, so the types have to agree.
    if (!types_are_equal_for_cse(inner->left, inner) || !types_are_equal_for_cse(inner, top->right))
      return;
    // Both B and C must be free of side effects, or the new right operand would be no domain and
    // nothing would be gained.
    if (!test_cse_domain(top->right) || !test_cse_domain(inner->right)) return;
    if (inner->localswitches.contains(cs_full_boolean_eval)) {
      top->localswitches.include(cs_full_boolean_eval);
      inner->localswitches.exclude(cs_full_boolean_eval);
    }
    if (kind == orn || kind == andn) {
      if (top->addnodeflags.contains(anf_short_bool)) inner->addnodeflags.include(anf_short_bool);
      else inner->addnodeflags.exclude(anf_short_bool);
      top->addnodeflags.exclude(anf_short_bool);
    }
    // (A op B) op C: A becomes the left operand, B op C the right.
    tnode* a = inner->left;
    tnode* c = top->right;
    inner->left = inner->right;
    inner->right = c;
    top->left = a;
    top->right = inner;
    // The inner node has new operands, so its mark as processed is cleared before the first pass
    // runs on it again.
    inner->transient_flags.exclude(tnf_pass1_done);
    run_first_pass(top->right);
  }
}

// Walk callback that takes the largest domain it meets and treats it as a whole, hence no descent
// afterwards. Any other node may be regrouped first; the walk then goes on into its operands,
// where the newly formed B op C can be found as a domain.
foreachnoderesult process_cse_domain(tnode*& slot, void* arg) {
  tnode* node = slot;
  if (!is_cse_kind(node->nodetype) || node->nodetype == setelementn) return fen_false;
  if (test_cse_domain(node)) {
    process_domain(slot, *static_cast<tcsestate*>(arg));
    return fen_norecurse_false;
  }
  reassociate(node);
  return fen_false;
}

}  // namespace

bool test_cse_domain(tnode* node) {
  bool result = true;
  // The walker wants a slot it could write to. domain_test never replaces a node, so a local copy
  // of the pointer is enough.
  tnode* slot = node;
  walk_nodes(slot, domain_test, &result);
  return result;
}

void eliminate_common_subexpressions(tnode*& code) {
  if (code == nullptr) return;
  tstatementnode* tail = nullptr;
  tblocknode* deletions = create_internal_block(tail);
  tcsestate state;
  state.deletion_tail = tail;
  walk_nodes(code, process_cse_domain, &state);
  if (!state.changed) {
    // A domain that appends a deletion also sets changed, so this block is still empty.
    delete deletions;
    return;
  }
  // The deletions follow the code, so the temps still exist at every read in it.
  tnode* block = tblocknode_impl->create(
      ctor_node_create{},
      tstatementnode_impl->create(
          ctor_node_create{}, code,
          tstatementnode_impl->create(ctor_node_create{}, deletions, nullptr)));
  block->fileposinfo = code->fileposinfo;
  code = block;
  run_first_pass(code);
}

// ---------------------------------------------------------------------------
// Hoisting repeated real constants and costly static addresses

namespace {

bool is_static_variable_load(const tnode* node) {
  if (node->nodetype != loadn) return false;
  const tsym* sym = static_cast<const tloadnode*>(node)->symbol;
  return sym != nullptr && sym->kind == staticvarsym;
}

// The cast to a variable symbol relies on the check for a static variable made just before it.
bool is_thread_variable_load(const tnode* node) {
  return is_static_variable_load(node) &&
         static_cast<const tabstractvarsym*>(static_cast<const tloadnode*>(node)->symbol)
             ->var_options.contains(vo_is_thread_var);
}

struct thoisting {
  tconstentries entries;
};

// Counts the uses of each distinct real constant or costly reference, comparing the node with the
// entries found so far.
foreachnoderesult collect_constant(tnode*& slot, void* arg) {
  tnode* node = slot;
  if (node->nodetype != realconstn && !is_costly_reference(node)) return fen_false;
  auto& entries = static_cast<thoisting*>(arg)->entries;
  for (tconstentry& entry : entries) {
    if (!nodes_equal(entry.value_copy, node)) continue;
    entry.use_weight += 1;
    // Where thread variables have no section support, each further use of one weighs 2. Three uses
    // give 1 + 2 + 2 = 5.
    if (!target_info.flags.contains(tf_section_threadvars) && is_thread_variable_load(node))
      entry.use_weight += 1;
    return fen_false;
  }
  tconstentry entry;
  // The entry needs a copy of its own, since replace_hoisted deletes the nodes in the tree while
  // the entry is still compared against.
  entry.value_copy = node->copy_tree();
  if (current_procinfo != nullptr) entry.value_copy->fileposinfo = current_procinfo->entry_position;
  entry.use_weight = 1;
  entries.push_back(entry);
  return fen_false;
}

// Quicksort by ascending weight over the inclusive range lo to hi, which must not be empty. It
// recurses into the left part and loops over the right one. Entries of equal weight may change
// places.
void sort_entries(tconstentries& entries, int64_t lo, int64_t hi) {
  int64_t i;
  do {
    i = lo;
    int64_t j = hi;
    int64_t p = (lo + hi) / 2;
    do {
      while (entries[i].use_weight < entries[p].use_weight) ++i;
      while (entries[p].use_weight < entries[j].use_weight) --j;
      if (i <= j) {
        std::swap(entries[i], entries[j]);
        // The pivot is known by its index, so the index follows when the pivot is swapped. With
        // weights 3, 1, 2 the pivot is the 1 at index 1; swapping it with index 0 sets p to 0.
        if (p == i) p = j;
        else if (p == j) p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) sort_entries(entries, lo, j);
    lo = i;
  } while (i < hi);
}

struct treplacement {
  const tconstentry* entry;
  bool address;
};

// Replaces one use of a hoisted value by a read of its temp. The new node is not entered again.
foreachnoderesult replace_hoisted(tnode*& slot, void* arg) {
  const auto* replacement = static_cast<const treplacement*>(arg);
  if (!nodes_equal(slot, replacement->entry->value_copy)) return fen_false;
  const tfileposinfo position = slot->fileposinfo;
  tnode* reference =
      ttemprefnode_impl->create(ctor_node_create{}, replacement->entry->temp_creation);
  reference->fileposinfo = position;
  // The temp holds an address here: the dereference reaches the variable, and the conversion
  // restores the type the use had before.
  if (replacement->address) {
    reference = tderefnode_impl->create(ctor_node_create{}, reference);
    reference->fileposinfo = position;
    reference = ttypeconvnode_impl->create(ctor_node_create_internal{}, reference,
                                           replacement->entry->value_copy->resultdef);
    reference->fileposinfo = position;
  }
  run_type_check(reference);
  run_first_pass(reference);
  delete slot;
  slot = reference;
  return fen_norecurse_false;
}

}  // namespace

bool is_costly_reference(const tnode* node) {
  if (!is_static_variable_load(node)) return false;
  return is_thread_variable_load(node) ||
         active_settings.module_switch_set.contains(cs_create_pic);
}

void hoist_repeated_real_constants(tnode*& code) {
  if (code == nullptr || current_procinfo == nullptr) return;
  thoisting hoisting;
  walk_nodes(code, collect_constant, &hoisting);
  tconstentries& entries = hoisting.entries;
  if (entries.empty()) return;
  const bool makes_calls = current_procinfo->flags.contains(pi_do_call);
  // Without calls, one real constant and one address may be hoisted. With calls the temps have to
  // survive them, so the budgets follow the callee-saved registers, rounded down: 10 float
  // registers allow 10 / 5 = 2 constants, 4 allow none, and 6 integer registers allow 6 / 4 = 1
  // address.
  int64_t real_budget = 1;
  int64_t reference_budget = 1;
  if (makes_calls) {
    const tproccalloption convention = current_procinfo->procdef->calling_convention;
    real_budget =
        static_cast<int64_t>(parameter_manager->callee_saved_float_registers(convention).size()) / 5;
    reference_budget =
        static_cast<int64_t>(parameter_manager->callee_saved_int_registers(convention).size()) / 4;
  }
  sort_entries(entries, 0, static_cast<int64_t>(entries.size()) - 1);

  tblocknode* creations = nullptr;
  tstatementnode* creation_tail = nullptr;
  std::vector<ttempcreatenode*> temps;
  const tfileposinfo saved_position = current_source_position;
  // The list is sorted ascending, so going backwards gives the budget to the heaviest entries
  // first.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    tconstentry& entry = *it;
    const bool real = entry.value_copy->nodetype == realconstn;
    // The weight must exceed this: a real constant needs four uses in a routine with calls and two
    // otherwise, a reference a weight of 3 or 2.
    const int64_t threshold = real ? (makes_calls ? 3 : 1) : (makes_calls ? 2 : 1);
    if (entry.use_weight <= threshold) continue;
    // A reference to the counter, so that the decrement below lasts beyond this entry. Constants
    // and addresses are budgeted separately.
    int64_t& budget = real ? real_budget : reference_budget;
    if (budget <= 0) break;
    --budget;
    current_source_position = current_procinfo->entry_position;
    if (creations == nullptr) creations = create_internal_block(creation_tail);
    // Another copy goes into the tree, because value_copy is still needed for the comparison and
    // the type in replace_hoisted and is freed at the end.
    tnode* value = entry.value_copy->copy_tree();
    run_type_check(value);
    tdef* type = real ? value->resultdef : tpointerdef::get_shared(value->resultdef);
    auto* temp = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
        ctor_node_create{}, type, static_cast<int32_t>(type->byte_size()), tt_persistent, true));
    entry.temp_creation = temp;
    temps.push_back(temp);
    tnode* source = real ? value : taddrnode_impl->create(ctor_node_create_internal{}, value);
    tnode* assignment = tassignmentnode_impl->create(
        ctor_node_create_internal{}, ttemprefnode_impl->create(ctor_node_create{}, temp), source);
    append_statement(creation_tail, temp);
    append_statement(creation_tail, assignment);
    current_source_position = saved_position;
    treplacement replacement{&entry, !real};
    // Walks the code only. The assignment that fills the temp sits in the separate creations
    // block, so its own value is not replaced by a read of the temp.
    walk_nodes(code, replace_hoisted, &replacement);
  }
  current_source_position = saved_position;
  // Frees the copies of all entries, hoisted or not, and therefore comes before the early return.
  for (tconstentry& entry : entries) delete entry.value_copy;
  if (creations == nullptr) return;
  // The temps live for the whole routine: deleted after its last statement.
  tstatementnode* deletion_tail = nullptr;
  tblocknode* deletions = create_internal_block(deletion_tail);
  for (ttempcreatenode* temp : temps)
    append_statement(deletion_tail, ttempdeletenode_impl->create(ctor_node_create{}, temp));
  tnode* root = tblocknode_impl->create(
      ctor_node_create{},
      tstatementnode_impl->create(
          ctor_node_create{}, creations,
          tstatementnode_impl->create(
              ctor_node_create{}, code,
              tstatementnode_impl->create(ctor_node_create{}, deletions, nullptr))));
  root->fileposinfo = code->fileposinfo;
  code = root;
  run_type_check(code);
  run_first_pass(code);
}
