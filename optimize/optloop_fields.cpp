// Fields of local records cached in temps around while and repeat loops:
// loaded before the loop, used inside it and stored back after it.

#include <memory>
#include <vector>

#include "base/clinkedlists.h"
#include "codegen/procinfo.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/optloop.h"
#include "optimize/opttree.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// The registers a loop may give to cached fields before its own variables
// and temps are taken off.
constexpr int32_t field_register_budget = 7;

// One cached field of one record variable.
class TFieldTempPair : public TLinkedListItem {
public:
  tsym* variable = nullptr;
  tsym* field = nullptr;
  ttempcreatenode* temp = nullptr;  // owned until it goes into the result
  bool first_access_reads = false;
  bool read = false;
  bool written = false;
  int32_t count = 0;
  int32_t loop_depth = 0;

  // A temp that never went into the tree is freed with its record.
  ~TFieldTempPair() override {
    if (temp != nullptr) delete ttempdeletenode_impl->create(ctor_node_create{}, temp);
    delete temp;
  }
};

// A type whose values the code generator may keep in a register.
bool fits_a_register(const tdef* def) {
  if (def == nullptr) return false;
  const auto* stored = dynamic_cast<const tstoreddef*>(def);
  if (stored == nullptr) return false;
  if (stored->fits_integer_register() && def->byte_size() <= 8) return true;
  if (stored->fits_fpu_register()) return true;
  return def_is_vector_array(def) && array_fits_vector_register(def);
}

bool is_load_of(const tnode* node, const tsym* sym) {
  return node != nullptr && node->nodetype == loadn &&
         static_cast<const tloadnode*>(node)->symbol == sym;
}

// Whether the tree holds a load of the variable other than as the record
// operand of a field access.
struct tuse_search {
  const tsym* variable;
  bool found = false;
};

foreachnoderesult find_whole_use(tnode*& slot, void* arg) {
  auto* search = static_cast<tuse_search*>(arg);
  if (slot->nodetype == subscriptn && is_load_of(left_of(slot), search->variable))
    return fen_norecurse_false;
  if (is_load_of(slot, search->variable)) {
    search->found = true;
    return fen_norecurse_true;
  }
  return fen_false;
}

bool loop_uses_variable(tnode* loop, const tsym* variable) {
  tuse_search search{variable};
  walk_nodes(loop, find_whole_use, &search);
  return search.found;
}

foreachnoderesult count_temp_reference(tnode*& slot, void* arg) {
  if (slot->nodetype == temprefn) ++*static_cast<int32_t*>(arg);
  return fen_false;
}

// Another local variable placed at this record through an access path that
// starts with a plain load of it.
bool is_overlaid(TSymtable* table, const tsym* record) {
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    const tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != absolutevarsym) continue;
    const auto* absolute = static_cast<const tabsolutevarsym*>(sym);
    if (absolute->absolute_kind != tovar || absolute->absolute_ref == nullptr) continue;
    const tpropaccesslistitem* first = absolute->absolute_ref->first_step;
    if (first != nullptr && first->kind == sl_load && first->sym == record) return true;
  }
  return false;
}

int32_t field_count(const tdef* record) {
  const TSymtable* table = record->own_symtable(gs_record);
  if (table == nullptr) return 0;
  int32_t fields = 0;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    const tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym != nullptr && sym->kind == fieldvarsym && !sym->sym_options.contains(sp_static))
      ++fields;
  }
  return fields;
}

// The field accesses of one record variable in a loop, counted with weights.
class tfield_counter {
public:
  tfield_counter(TLinkedList& pairs, tsym* record) : pairs_(pairs), record_(record) {}

  // Visits the tree at a nesting depth of control nodes.  Below a control
  // node the accesses of its condition and branches count twice (as if
  // walked once for the node and once more by the walk of its children),
  // and the branches sit one level deeper.
  void visit(tnode*& slot, int32_t depth, int32_t weight) {
    tstate state{this, depth, weight};
    walk_nodes(slot, &tfield_counter::step, &state);
  }

private:
  struct tstate {
    tfield_counter* self;
    int32_t depth;
    int32_t weight;
  };

  static bool is_control_node(const tnode* node) {
    return node->nodetype == ifn || node->nodetype == whilerepeatn || node->nodetype == forn ||
           node->nodetype == tryexceptn;
  }

  static int32_t doubled(int32_t weight) {
    return weight > INT32_MAX / 2 ? INT32_MAX : weight * 2;
  }

  static foreachnoderesult step(tnode*& slot, void* arg) {
    auto* state = static_cast<tstate*>(arg);
    tnode* node = slot;
    if (is_control_node(node)) {
      auto* loop = static_cast<tloopnode*>(node);
      const int32_t twice = doubled(state->weight);
      state->self->visit(loop->left, state->depth, twice);
      state->self->visit(loop->right, state->depth + 1, twice);
      state->self->visit(loop->loop_field1, state->depth + 1, twice);
      state->self->visit(loop->loop_field2, state->depth, state->weight);
      return fen_norecurse_false;
    }
    if (node->nodetype == subscriptn && is_load_of(left_of(node), state->self->record_)) {
      state->self->count_access(static_cast<tsubscriptnode*>(node), state->depth, state->weight);
    }
    return fen_false;
  }

  void count_access(tsubscriptnode* access, int32_t depth, int32_t weight) {
    const tdef* type = access->resultdef;
    if (type == nullptr || def_is_string(type) || type->kind == objectdef ||
        type->needs_init_final() || !fits_a_register(type))
      return;
    const tnode* load = access->left;
    TFieldTempPair* pair = nullptr;
    for (auto* item = static_cast<TFieldTempPair*>(pairs_.first); item != nullptr;
         item = static_cast<TFieldTempPair*>(item->next)) {
      if (item->variable == record_ && item->field == access->field) {
        pair = item;
        break;
      }
    }
    const bool writes = load->flags.contains(nf_write);
    const bool modifies = load->flags.contains(nf_modify);
    if (pair == nullptr) {
      pair = new TFieldTempPair();
      pair->variable = record_;
      pair->field = access->field;
      pair->first_access_reads = modifies || !writes;
      pair->loop_depth = depth;
      pairs_.append_item(pair);
    }
    auto add = [&](int32_t points) {
      const int64_t total = static_cast<int64_t>(pair->count) + static_cast<int64_t>(points) * weight;
      pair->count = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
    };
    if (writes || modifies) {
      pair->written = true;
      add(3);
      if (modifies) {
        pair->read = true;
        add(2);
      }
    } else {
      pair->read = true;
      add(2);
    }
  }

  TLinkedList& pairs_;
  tsym* record_;
};

struct treplacement {
  TLinkedList* pairs;
  bool replaced = false;
};

foreachnoderesult replace_field_access(tnode*& slot, void* arg) {
  auto* replacement = static_cast<treplacement*>(arg);
  if (slot->nodetype != subscriptn) return fen_false;
  tnode* record = left_of(slot);
  if (record == nullptr || record->nodetype != loadn) return fen_false;
  const tsym* variable = static_cast<tloadnode*>(record)->symbol;
  if (variable == nullptr || (variable->kind != localvarsym && variable->kind != paravarsym))
    return fen_false;
  const tsym* field = static_cast<tsubscriptnode*>(slot)->field;
  for (auto* pair = static_cast<TFieldTempPair*>(replacement->pairs->first); pair != nullptr;
       pair = static_cast<TFieldTempPair*>(pair->next)) {
    if (pair->variable != variable || pair->field != field) continue;
    tnode* reference = ttemprefnode_impl->create(ctor_node_create{}, pair->temp);
    reference->fileposinfo = slot->fileposinfo;
    if (record->flags.contains(nf_write)) reference->flags.include(nf_write);
    if (record->flags.contains(nf_modify)) reference->flags.include(nf_modify);
    delete slot;
    slot = reference;
    run_type_check(slot);
    replacement->replaced = true;
    return fen_norecurse_false;
  }
  return fen_norecurse_false;
}

tnode* field_of_variable(tsym* variable, tsym* field, TSymtable* table) {
  tnode* load = tloadnode_impl->create(ctor_node_create{}, variable, table);
  return tsubscriptnode_impl->create(ctor_node_create{}, field, load);
}

// Rewrites one while or repeat loop; true when it was replaced.
bool cache_fields_of_loop(tnode*& slot) {
  tnode* loop = slot;
  int32_t temp_references = 0;
  walk_nodes(slot, count_temp_reference, &temp_references);
  int32_t budget = field_register_budget - temp_references;
  if (temp_references != 0 && budget <= 0) return false;
  if (current_procinfo == nullptr || current_procinfo->procdef == nullptr) return false;
  // The values go back to the record only when the loop ends normally: a
  // goto out of the loop, or an exception caught in the routine, would
  // leave the record with its old fields.
  if (current_procinfo->flags.contains(pi_uses_exceptions) ||
      tree_contains_node_kind(slot, tnodetypeset{goton}))
    return false;
  TSymtable* table = current_procinfo->procdef->local_symtable;
  if (table == nullptr || table->symtable_type != localsymtable) return false;

  TLinkedList pairs;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != localvarsym) continue;
    auto* variable = static_cast<tabstractvarsym*>(sym);
    if (variable->address_taken() || variable->accessed_from_other_scope()) continue;
    const tdef* type = variable->var_type;
    if (type == nullptr) continue;
    if (type->kind != recorddef) {
      if (fits_a_register(type) && loop_uses_variable(slot, sym)) --budget;
      continue;
    }
    if (static_cast<const trecorddef*>(type)->has_variant_part) continue;
    if (field_count(type) <= 1) {
      --budget;
      continue;
    }
    if (is_overlaid(table, sym) || loop_uses_variable(slot, sym)) continue;
    tfield_counter(pairs, sym).visit(slot, 0, 1);
  }

  int32_t kept = pairs.count;
  if (kept == 0 || kept + budget <= 0) return false;
  // The least used fields go first; a budget of no register leaves none.
  while (kept > 0 && kept > budget) {
    TFieldTempPair* smallest = nullptr;
    for (auto* pair = static_cast<TFieldTempPair*>(pairs.first); pair != nullptr;
         pair = static_cast<TFieldTempPair*>(pair->next))
      if (smallest == nullptr || pair->count < smallest->count) smallest = pair;
    pairs.unlink_item(smallest);
    delete smallest;
    --kept;
  }
  if (kept == 0) return false;

  for (auto* pair = static_cast<TFieldTempPair*>(pairs.first); pair != nullptr;
       pair = static_cast<TFieldTempPair*>(pair->next)) {
    tdef* type = pair->field->symbol_type();
    pair->temp = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
        ctor_node_create{}, type, static_cast<int32_t>(type->byte_size()), tt_persistent, true));
    pair->temp->fileposinfo = loop->fileposinfo;
  }
  treplacement replacement{&pairs};
  walk_nodes(slot, replace_field_access, &replacement);
  if (!replacement.replaced) return false;

  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  block->fileposinfo = loop->fileposinfo;
  for (auto* pair = static_cast<TFieldTempPair*>(pairs.first); pair != nullptr;
       pair = static_cast<TFieldTempPair*>(pair->next)) {
    append_statement(last, pair->temp);
    if (pair->first_access_reads || pair->loop_depth != 0) {
      tnode* load = tassignmentnode_impl->create(
          ctor_node_create_internal{}, ttemprefnode_impl->create(ctor_node_create{}, pair->temp),
          field_of_variable(pair->variable, pair->field, table));
      set_tree_fileposinfo(load, loop->fileposinfo);
      append_statement(last, load);
    }
  }
  clear_tree_flags(loop, tnodeflags{}, TTransientNodeFlags{tnf_pass1_done});
  loop->flags.include(nf_internal);
  append_statement(last, loop);
  slot = block;
  for (auto* pair = static_cast<TFieldTempPair*>(pairs.last); pair != nullptr;
       pair = static_cast<TFieldTempPair*>(pair->previous)) {
    if (pair->written) {
      tnode* store = tassignmentnode_impl->create(
          ctor_node_create_internal{}, field_of_variable(pair->variable, pair->field, table),
          ttemprefnode_impl->create(ctor_node_create{}, pair->temp));
      set_tree_fileposinfo(store, loop->fileposinfo);
      run_type_check(store);
      append_statement(last, store);
    } else {
      include_temp_flag(*pair->temp->tempinfo, ti_const);
    }
    tnode* deletion = ttempdeletenode_impl->create(ctor_node_create{}, pair->temp);
    deletion->fileposinfo = loop->fileposinfo;
    append_statement(last, deletion);
  }
  // The temps belong to the block now.
  for (auto* pair = static_cast<TFieldTempPair*>(pairs.first); pair != nullptr;
       pair = static_cast<TFieldTempPair*>(pair->next))
    pair->temp = nullptr;
  run_type_check(slot);
  run_first_pass(slot);
  return true;
}

foreachnoderesult cache_fields_of_loop_node(tnode*& slot, void* arg) {
  if (slot->nodetype != whilerepeatn || slot->flags.contains(nf_internal)) return fen_false;
  if (cache_fields_of_loop(slot)) *static_cast<bool*>(arg) = true;
  return fen_false;
}

}  // namespace

bool cache_record_fields_in_loops(tnode*& code) {
  bool changed = false;
  walk_nodes_ordered(pm_preprocess, code, cache_fields_of_loop_node, &changed);
  return changed;
}
