// Inline expansion: calls of routines with a kept body become a copy of
// that body, with the arguments bound to its parameters.  The call's type
// check decided which calls to expand (cnf_do_inline); the call node binds
// the arguments and replaces the loads of parameters and locals in the
// copy; this unit drives it.

#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/opttree.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symsym.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Internal errors: an expanded routine without a kept body; an expansion
// whose type differs from the call's result type.
constexpr int32_t ie_inline_body_missing = 200412021;
constexpr int32_t ie_inline_result_type = 200709171;

struct texpansion {
  bool changed = false;
};

// The symbol belongs to a unit other than the module being compiled.
bool from_other_module(const tsym* sym) {
  return sym != nullptr && sym->owner != nullptr && !sym->owner->belongs_to_current_module();
}

void import_symbol(tsym* sym) {
  if (current_module != nullptr && from_other_module(sym)) current_module->addimportedsym(sym, true);
}

// The walk over the copy before the replacement of parameters and locals:
// the user-code entry mark goes, the symbols of other units the copy
// reaches become imported symbols, and the calls in it get their depth.
struct tcopypreparation {
  uint64_t inline_depth;
};

foreachnoderesult prepare_copied_node(tnode*& slot, void* arg) {
  tnode* node = slot;
  if (node->flags.contains(nf_usercode_entry)) {
    node->flags.exclude(nf_usercode_entry);
    return fen_norecurse_false;
  }
  if (node->nodetype == loadn) {
    tsym* sym = static_cast<tloadnode*>(node)->symbol;
    if (sym != nullptr && (sym->kind == staticvarsym || sym->kind == constsym)) {
      if (sym->kind == staticvarsym) import_symbol(sym);
      else {
        const auto* constant = static_cast<const tconstsym*>(sym);
        if (constant->const_kind == constresourcestring ||
            constant->const_kind == constwresourcestring)
          import_symbol(sym);
      }
    }
  } else if (node->nodetype == calln) {
    auto* call = static_cast<tcallnode*>(node);
    if (call->called_procdef != nullptr && call->called_procdef->kind == procdef)
      import_symbol(static_cast<tprocdef*>(call->called_procdef)->proc_sym);
    call->inline_depth = static_cast<const tcopypreparation*>(arg)->inline_depth + 1;
  }
  return fen_false;
}

foreachnoderesult replace_in_copy(tnode*& slot, void* arg) {
  return static_cast<tcallnode*>(arg)->replace_inline_symbol_load(slot, nullptr);
}

void append_to(tstatementnode*& tail, tnode* node) {
  if (node != nullptr) append_statement(tail, node);
}

// The argument of the call's hidden function-result parameter, if any.
tnode* hidden_result_argument(tcallnode* call) {
  for (tnode* p = call->left; p != nullptr; p = static_cast<tcallparanode*>(p)->right) {
    auto* parameter = static_cast<tcallparanode*>(p);
    if (parameter->parasym != nullptr &&
        parameter->parasym->var_options.contains(vo_is_funcret) &&
        parameter->parasym->var_options.contains(vo_is_hidden_para))
      return parameter->left;
  }
  return nullptr;
}

std::string inline_routine_name(const tprocdef* routine) {
  tprocnameoptions options;
  options.include(pno_proctypeoption);
  options.include(pno_paranames);
  options.include(pno_ownername);
  options.include(pno_noclassmarker);
  options.include(pno_prettynames);
  return routine->full_name_with(options);
}

void expand_call(tnode*& slot, texpansion& state) {
  auto* call = static_cast<tcallnode*>(slot);
  auto* routine = static_cast<tprocdef*>(call->called_procdef);
  if (routine->inline_info == nullptr || routine->inline_info->code == nullptr)
    report_internal_error(ie_inline_body_missing);

  delete call->inline_locals;
  call->inline_locals = new TZETypedObjectList<tnode>;
  if (current_procinfo != nullptr) {
    for (tprocinfoflag kept : {pi_has_assembler_block, pi_do_call, pi_uses_exceptions})
      if (routine->inline_info->flags.contains(kept)) current_procinfo->flags.include(kept);
  }

  tstatementnode* tail = nullptr;
  tblocknode* expansion = create_internal_block(tail);
  expansion->flags.include(nf_no_lvalue);
  // The empty statement the block starts with makes way for the first.
  tstatementnode* first_tail = tail;
  if (call->callinitblock != nullptr) append_to(tail, call->callinitblock->copy_tree());

  call->prepare_inline_arguments();

  tnode* body = routine->inline_info->code->copy_tree();
  tcopypreparation preparation{call->inline_depth};
  walk_nodes(body, prepare_copied_node, &preparation);
  walk_nodes_ordered(pm_preprocess, body, replace_in_copy, call);

  append_to(tail, call->inline_init_statements);
  call->inline_init_statements = nullptr;
  append_to(tail, body);
  append_to(tail, call->inline_cleanup_statements);
  call->inline_cleanup_statements = nullptr;
  if (call->callcleanupblock != nullptr) append_to(tail, call->callcleanupblock->copy_tree());

  tdef* result_type = call->resultdef;
  const bool result_used = call->callflags.contains(cnf_return_value_used);
  if (result_used && result_type != nullptr && !def_is_void(result_type)) {
    if (call->funcretnode != nullptr) append_to(tail, call->funcretnode->copy_tree());
    else if (tnode* hidden = hidden_result_argument(call)) append_to(tail, hidden->copy_tree());
  }
  // The statement list started with an empty statement: drop it.
  if (first_tail->right != nullptr && first_tail->left != nullptr &&
      first_tail->left->nodetype == nothingn) {
    expansion->left = first_tail->right;
    first_tail->right = nullptr;
    delete first_tail;
  }

  tnode* replacement = expansion;
  run_type_check(replacement);
  simplify_tree(replacement);
  run_first_pass(replacement);
  if (result_used && !types_are_equal(replacement->resultdef, result_type))
    report_internal_error(ie_inline_result_type);

  delete call->inline_locals;
  call->inline_locals = nullptr;

  if (tnode* reduced = call->find_inlined_result_statement(replacement)) {
    delete replacement;
    replacement = reduced;
  }
  replacement->fileposinfo = call->fileposinfo;
  call->set_para_back_links(nullptr);
  delete call;
  slot = replacement;
  state.changed = true;
}

foreachnoderesult expand_inline_call(tnode*& slot, void* arg) {
  if (slot->nodetype != calln) return fen_false;
  auto* call = static_cast<tcallnode*>(slot);
  if (call->called_procdef == nullptr || call->called_procdef->kind != procdef) return fen_false;
  auto* routine = static_cast<tprocdef*>(call->called_procdef);
  if (!routine->proc_options.contains(po_inline)) return fen_false;
  if (!call->is_inlinable_or_plain()) {
    if (!routine->proc_options.contains(po_compilerproc)) {
      const tfileposinfo saved = current_source_position;
      current_source_position = call->fileposinfo;
      emit_message_1arg(msg_cg_call_to_subroutine_marked_as_inline, inline_routine_name(routine));
      current_source_position = saved;
    }
    return fen_false;
  }
  expand_call(slot, *static_cast<texpansion*>(arg));
  // The walk goes on into what now stands in the call's place.
  return fen_false;
}

foreachnoderesult resort_call_parameters(tnode*& slot, void*) {
  if (slot->nodetype != calln) return fen_false;
  auto* call = static_cast<tcallnode*>(slot);
  if (call->callflags.contains(cnf_uses_varargs) && call->called_procdef != nullptr)
    parameter_manager->assign_parameter_locations_with_varargs(call->called_procdef, callerside);
  call->sort_parameters_by_location();
  return fen_false;
}

}  // namespace

bool expand_inline_calls(tnode*& code) {
  if (code == nullptr) return false;
  texpansion state;
  walk_nodes(code, expand_inline_call, &state);
  if (!state.changed) return false;
  simplify_tree(code);
  walk_nodes(code, resort_call_parameters, nullptr);
  return true;
}
