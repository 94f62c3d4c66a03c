// The checks for variables that may be read before they are written, and
// for function results that may be left unassigned, over the life
// information of a routine.

#include <vector>

#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "optimize/optdfa.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

constexpr int32_t ie_no_check_rule = 2013111301;
constexpr int32_t msg_function_result_uninitialised = 5059;
constexpr int32_t msg_managed_function_result_uninitialised = 5093;
constexpr int32_t msg_function_result_uninitialised_hint = 5060;

struct TSearchNodeInfo {
  tnode* searched_node = nullptr;
  // Where a message was given already, or where the variable counts as
  // initialised.
  std::vector<tfileposinfo> warned_positions;
  // Set by the search when the node searched gives the variable a value
  // without a message: the path through it needs no further check.
  bool path_initialised = false;

  bool warned(const tfileposinfo& position) const {
    for (const tfileposinfo& p : warned_positions)
      if (p == position) return true;
    return false;
  }
};

// Whether the variable is one the check reports: a local of the current
// routine, an out parameter of it, or its function result; never an
// external or compiler-made one.
bool is_warning_candidate(const tsym* sym) {
  if (sym == nullptr || current_procinfo == nullptr || current_procinfo->procdef == nullptr)
    return false;
  const auto* var = static_cast<const tabstractvarsym*>(sym);
  if (var->var_options.contains(vo_is_external) || var->var_options.contains(vo_is_internal))
    return false;
  // A variable that a nested routine (or, for a program's variable, any
  // routine) uses may be set by a call the life information does not
  // follow.
  if (var->accessed_from_other_scope()) return false;
  const tprocdef* def = current_procinfo->procdef;
  const TSymtable* locals = def->local_symtable;
  const TSymtable* params = def->para_symtable;
  const TSymtable* owner = sym->owner;
  if (owner == nullptr) return false;
  if (locals != nullptr && owner == locals && owner->symtable_level == locals->symtable_level)
    // A local declared with an initial value gets it on every entry, in
    // code added to the routine after this check.
    return sym->kind != localvarsym ||
           static_cast<const tabstractnormalvarsym*>(sym)->default_value == nullptr;
  if (params != nullptr && owner == params && var->var_kind == vs_out) return true;
  return var->var_options.contains(vo_is_funcret) && params != nullptr &&
         owner->symtable_level == params->symtable_level;
}

bool is_managed(const tdef* def) { return def != nullptr && def->needs_init_final(); }

std::string declared_name_of(const tsym* sym) {
  return !sym->real_name.empty() ? sym->real_name : sym->display_name();
}

bool search_tree(tnode*& slot, TSearchNodeInfo& info);

// The variable load an argument stands for, through fields, elements and
// conversions (nil when it is something else).
tnode* stripped_argument(const tnode* value) {
  while (value != nullptr && (value->nodetype == subscriptn || value->nodetype == typeconvn ||
                              value->nodetype == vecn))
    value = static_cast<const tunarynode*>(value)->left;
  return value != nullptr && value->nodetype == loadn ? const_cast<tnode*>(value) : nullptr;
}

// Whether the if statement is the one a Read makes to store the value it
// read into a variable of another type: "if zek_io_succeeded then
// variable := value", for the searched variable (or a field or element
// of it).
bool stores_read_value(const tifnode* branch, const tnode* searched) {
  const tnode* condition = branch->left;
  const tnode* assignment = branch->right;
  return branch->loop_field1 == nullptr && condition != nullptr && condition->nodetype == calln &&
         static_cast<const tcallnode*>(condition)->routine_name() == "zek_io_succeeded" &&
         assignment != nullptr && assignment->nodetype == assignn &&
         nodes_equal(stripped_argument(static_cast<const tbinarynode*>(assignment)->left), searched);
}

// Whether the call is a runtime helper of Read that stores what it read
// into its parameter "value" (or leaves it as it was when reading failed).
bool is_read_helper_call(const tcallnode* call) {
  if (call->called_procdef == nullptr ||
      !call->called_procdef->proc_options.contains(po_compilerproc))
    return false;
  const std::string name = call->routine_name();
  return name.starts_with("zek_read_text_") || name == "zek_typed_read" ||
         name == "zek_typed_read_iso";
}

// The argument of a Read helper that receives the value read, or nil.
tcallparanode* read_helper_value(tcallnode* call) {
  for (tnode* item = call->left; item != nullptr; item = static_cast<tcallparanode*>(item)->right) {
    auto* argument = static_cast<tcallparanode*>(item);
    if (argument->parasym != nullptr && argument->parasym->var_kind == vs_var &&
        argument->parasym->name() == "VALUE")
      return argument;
  }
  return nullptr;
}

foreachnoderesult search_node(tnode*& slot, void* arg) {
  auto& info = *static_cast<TSearchNodeInfo*>(arg);
  if (info.path_initialised) return fen_norecurse_false;
  tnode* node = slot;
  switch (node->nodetype) {
    case loadn: {
      auto* load = static_cast<tloadnode*>(node);
      tsym* sym = load->symbol;
      if (!is_variable_symbol(sym) || !nodes_equal(node, info.searched_node)) break;
      const bool read = node->flags.contains(nf_modify) || !node->flags.contains(nf_write);
      if (!read || sym->owner == nullptr || !is_warning_candidate(sym)) break;
      const auto* var = static_cast<const tabstractvarsym*>(sym);
      if (var->var_options.contains(vo_is_funcret)) {
        if (info.warned(node->fileposinfo)) break;
        const tprocdef* def = current_procinfo->procdef;
        emit_message_guarded_at(node->fileposinfo,
                                is_managed(def->return_def)
                                    ? msg_managed_function_result_uninitialised
                                    : msg_function_result_uninitialised);
        info.warned_positions.push_back(node->fileposinfo);
        return fen_norecurse_true;
      }
      if (var->var_options.contains(vo_is_typed_const) || info.warned(node->fileposinfo)) break;
      report_uninitialised(node->fileposinfo, false, sym->kind == localvarsym,
                           is_managed(var->var_type), declared_name_of(sym));
      info.warned_positions.push_back(node->fileposinfo);
      return fen_norecurse_true;
    }
    case orn:
    case andn: {
      auto* operation = static_cast<tbinarynode*>(node);
      // The right operand runs only for some values of the left one.
      if (search_tree(operation->left, info)) return fen_norecurse_true;
      return search_tree(operation->right, info) ? fen_norecurse_true : fen_norecurse_false;
    }
    case calln: {
      auto* call = static_cast<tcallnode*>(node);
      if (is_read_helper_call(call)) {
        tcallparanode* value = read_helper_value(call);
        tnode* load = value != nullptr ? stripped_argument(value->left) : nullptr;
        if (load != nullptr && nodes_equal(load, info.searched_node)) {
          // Reading into the variable gives it its value; the other
          // arguments (the file) are evaluated before.
          for (tnode* item = call->left; item != nullptr;
               item = static_cast<tcallparanode*>(item)->right)
            if (item != value && search_tree(static_cast<tcallparanode*>(item)->left, info))
              return fen_norecurse_true;
          info.path_initialised = true;
          return fen_norecurse_false;
        }
      }
      if (call->methodpointer == nullptr || call->methodpointer->nodetype == typen) break;
      tnode* stripped = call->methodpointer;
      while (stripped != nullptr &&
             (stripped->nodetype == subscriptn || stripped->nodetype == vecn))
        stripped = static_cast<tunarynode*>(stripped)->left;
      if (stripped == nullptr) break;
      tnode* held = stripped;
      stripped = strip_noop_conversions(held);
      const tdef* self_type = call->methodpointer->resultdef;
      const bool constructor =
          call->called_procdef != nullptr && call->called_procdef->proc_type == potype_constructor;
      bool static_method = false;
      if (self_type != nullptr && nodes_equal(stripped, info.searched_node)) {
        if (self_type->kind == recorddef)
          static_method = true;
        else if (self_type->kind == objectdef)
          static_method = !static_cast<const tabstractrecorddef*>(self_type)
                               ->object_options.contains(oo_has_virtual);
      }
      if (!constructor && !static_method) break;
      // A method call on a record or a plain object initialises it.
      info.warned_positions.push_back(stripped->fileposinfo);
      if (!search_tree(call->left, info)) search_tree(call->right, info);
      return fen_norecurse_true;
    }
    case callparan: {
      auto* argument = static_cast<tcallparanode*>(node);
      const tparavarsym* parameter = argument->parasym;
      if (parameter == nullptr ||
          (parameter->var_kind != vs_var && parameter->var_kind != vs_out))
        break;
      tnode* value = stripped_argument(argument->left);
      if (value == nullptr || info.warned(value->fileposinfo)) break;
      auto* load = static_cast<tloadnode*>(value);
      if (!is_variable_symbol(load->symbol) || !is_warning_candidate(load->symbol) ||
          !nodes_equal(value, info.searched_node))
        break;
      const auto* var = static_cast<const tabstractvarsym*>(load->symbol);
      if (parameter->var_kind == vs_var && var->var_options.contains(vo_is_funcret)) {
        // The function result's own texts; a managed result passed on
        // unset is a warning, as in the checks without data flow.
        const bool managed = is_managed(var->var_type);
        emit_message_guarded_at(value->fileposinfo,
                                managed ? msg_managed_function_result_uninitialised
                                        : msg_function_result_uninitialised_hint);
      } else if (parameter->var_kind == vs_var) {
        report_uninitialised(value->fileposinfo, true,
                             load->symtable != nullptr &&
                                 load->symtable->symtable_type == localsymtable,
                             is_managed(var->var_type), declared_name_of(load->symbol));
      }
      info.warned_positions.push_back(value->fileposinfo);
      return fen_norecurse_true;
    }
    default:
      break;
  }
  return fen_false;
}

bool search_tree(tnode*& slot, TSearchNodeInfo& info) {
  if (slot == nullptr) return false;
  return walk_nodes(slot, search_node, &info);
}

class tuninit_checker {
public:
  explicit tuninit_checker(tnode* searched) { info_.searched_node = searched; }
  ~tuninit_checker() {
    for (tnode* node : visited_) node->transient_flags.exclude(tnf_processing);
  }

  bool visit(tnode* node);

private:
  TSearchNodeInfo info_;
  std::vector<tnode*> visited_;
};

bool tuninit_checker::visit(tnode* node) {
  if (node == nullptr || node->transient_flags.contains(tnf_processing)) return false;
  node->transient_flags.include(tnf_processing);
  visited_.push_back(node);
  const toptinfo* record = node->optinfo.get();
  const tnode* searched = info_.searched_node;
  if (record == nullptr || searched->optinfo == nullptr) return false;
  const auto index = static_cast<uint32_t>(searched->optinfo->dfa_index);
  if (!dynset_contains(record->life, index)) return false;

  const bool touches = node->nodetype != statementn && node->nodetype != blockn &&
                       (dynset_contains(record->use, index) || dynset_contains(record->def, index));
  bool reported = false;
  // Whether the variable got its value on this path without a message.
  bool initialised = false;
  auto search_in = [&](tnode*& slot) {
    if (!touches || reported || initialised) return;
    reported = search_tree(slot, info_);
    initialised = info_.path_initialised;
    info_.path_initialised = false;
  };
  auto visit_child = [&](tnode* child) {
    if (!reported && !initialised) reported = visit(child);
  };

  switch (node->nodetype) {
    case assignn:
    case loadn:
    case typeconvn:
    case calln:
    case inlinen:
    case labeln:
    case tempcreaten:
    case temprefn:
    case tempdeleten:
    case derefn:
    case asn: {
      tnode* slot = node;
      search_in(slot);
      break;
    }
    case blockn:
      visit_child(static_cast<tblocknode*>(node)->left);
      break;
    case statementn:
      visit_child(static_cast<tstatementnode*>(node)->left);
      break;
    case ifn: {
      auto* branch = static_cast<tifnode*>(node);
      search_in(branch->left);
      if (!reported && !initialised && stores_read_value(branch, searched)) {
        // A read stores into the variable only when it succeeded and
        // otherwise leaves it as it was, as a read straight into it does:
        // the variable counts as initialised on this path, with no message.
        initialised = true;
        break;
      }
      visit_child(branch->right);
      visit_child(branch->loop_field1);
      break;
    }
    case whilerepeatn: {
      auto* loop = static_cast<twhilerepeatnode*>(node);
      search_in(loop->left);
      visit_child(loop->right);
      break;
    }
    case forn: {
      auto* loop = static_cast<tfornode*>(node);
      search_in(loop->right);
      search_in(loop->loop_field1);
      visit_child(loop->loop_field2);
      break;
    }
    case casen: {
      auto* selection = static_cast<tcasenode*>(node);
      search_in(selection->left);
      for (int32_t i = 0; i < selection->case_blocks.count(); ++i)
        if (tcaseblock* block = selection->case_blocks.item_at(i))
          visit_child(block->block_statement);
      visit_child(selection->else_block);
      break;
    }
    case breakn:
    case continuen:
    case goton:
    case nothingn:
      break;
    case exitn: {
      auto* exit = static_cast<texitnode*>(node);
      search_in(exit->left);
      const tprocdef* def = current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
      if (!reported && exit->successor == nullptr && exit->left == nullptr && def != nullptr &&
          def->return_def != nullptr && !def_is_void(def->return_def) &&
          def->proc_type != potype_constructor && def->proc_type != potype_class_constructor &&
          !info_.warned(exit->fileposinfo)) {
        emit_message_guarded_at(exit->fileposinfo, is_managed(def->return_def)
                                                       ? msg_managed_function_result_uninitialised
                                                       : msg_function_result_uninitialised);
        info_.warned_positions.push_back(exit->fileposinfo);
      }
      break;
    }
    default:
      report_internal_error(ie_no_check_rule);
  }
  if (!reported && !initialised && node->successor != nullptr) reported = visit(node->successor);
  return reported;
}

}  // namespace

void check_uninitialised_variable_uses(tnode* tree, tnode* searched) {
  if (tree == nullptr || searched == nullptr) return;
  tuninit_checker checker(searched);
  checker.visit(tree);
}
