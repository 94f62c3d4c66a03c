// Routine bodies: the routine information (tcgprocinfo) that carries one
// body through its compile sequence, the sequence itself, the node-level
// optimisations it runs, and the node-tree log "tree.log".

#include "parser/psub.h"

#include <exception>
#include <fstream>
#include <memory>

#include "asmlists/aasmdata.h"
#include "base/cfileutl.h"
#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cgpass.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/nfilevar.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/optdfa.h"
#include "optimize/opttree.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

const TClassOf<tcgprocinfo, tcgprocinfoclass> tcgprocinfo_class;
const tcgprocinfoclass* cprocinfo = &tcgprocinfo_class;

namespace {

constexpr int32_t ie_generic_routine_compiled = 200511152;
constexpr int32_t ie_temp_generator_mismatch = 200309201;
constexpr int32_t ie_no_user_code_entry = 2013111004;
constexpr int32_t ie_struct_scopes_unbalanced = 2026123610;

const char* const tree_log_name = "tree.log";

bool is_variable_kind(const tsym* sym) {
  return sym->kind == staticvarsym || sym->kind == localvarsym || sym->kind == paravarsym;
}

// A reference count above 1 becomes 1 for every variable of the table.
void reset_reference_counts(TSymtable* table) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym != nullptr && is_variable_kind(sym) && sym->use_count > 1) sym->use_count = 1;
  }
}

// A local variable that is used and whose type needs finalising.
bool local_needs_finalisation(const tsym* sym) {
  if (sym->kind != localvarsym) return false;
  const auto* var = static_cast<const tabstractvarsym*>(sym);
  return var->use_count > 0 && var->var_type != nullptr && var->var_type->needs_init_final();
}

TSymtable* parameter_table(const tprocdef* def) { return def->para_symtable; }
TSymtable* local_table(const tprocdef* def) { return def->local_symtable; }

// Whether the variable needs finalising at the end of a unit: a referenced
// or interface thread variable that is not a constant (unless forced), not
// the result and not external, of a type that needs finalising.
bool threadvar_needs_finalisation(const tsym* sym, bool interface_table) {
  if (sym->kind != staticvarsym) return false;
  const auto* var = static_cast<const tabstractvarsym*>(sym);
  if (!var->var_options.contains(vo_is_thread_var)) return false;
  if (var->use_count <= 0 && !interface_table) return false;
  if (var->var_kind == vs_const && !var->var_options.contains(vo_force_finalize)) return false;
  if (var->var_options.contains(vo_is_funcret) || var->var_options.contains(vo_is_external))
    return false;
  return var->var_type != nullptr && var->var_type->needs_init_final();
}

void visit_threadvars(TSymtable* table, bool interface_table, tprocinfo* info) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr) continue;
    if (threadvar_needs_finalisation(sym, interface_table)) {
      info->flags.include(pi_uses_threadvar);
    } else if (sym->kind == procsym) {
      // The routines' own static tables of this routine symbol.
      TSymtable* owner = sym->owner;
      for (int32_t d = 0; owner != nullptr && d < owner->def_list->count(); ++d) {
        tdef* def = owner->def_list->item_at(d);
        if (def == nullptr || def->kind != procdef) continue;
        auto* routine = static_cast<tprocdef*>(def);
        TSymtable* locals = routine->local_symtable;
        if (routine->proc_sym == sym && locals != nullptr &&
            locals->symtable_type != staticsymtable)
          visit_threadvars(locals, false, info);
      }
    }
  }
}

foreachnoderesult find_entry_node(tnode*& slot, void* arg) {
  auto** found = static_cast<tnode**>(arg);
  if (*found != nullptr) return fen_norecurse_true;
  if (slot->flags.contains(nf_usercode_entry)) {
    *found = slot;
    return fen_norecurse_true;
  }
  return fen_false;
}

// A load of a parameter whose value is defined on entry: a var parameter
// that is not the result, or a hidden high, self, result or frame
// parameter.
bool is_defined_parameter_load(const tnode* node) {
  if (node->nodetype != loadn) return false;
  const tsym* sym = static_cast<const tloadnode*>(node)->symbol;
  if (sym == nullptr || sym->kind != paravarsym) return false;
  const auto* para = static_cast<const tabstractvarsym*>(sym);
  if (para->var_kind == vs_var && !para->var_options.contains(vo_is_funcret)) return true;
  return para->var_options.contains(vo_is_high_para) || para->var_options.contains(vo_is_self) ||
         para->var_options.contains(vo_is_result) || para->var_options.contains(vo_is_parentfp);
}

}  // namespace

// ---------------------------------------------------------------------------
// The routine information

tcgprocinfo::tcgprocinfo(tprocinfo* parent_info) : tprocinfo(parent_info) {}

tcgprocinfo::~tcgprocinfo() {
  delete code;
  delete dfa_builder;
}

void tcgprocinfo::free_code() {
  delete code;
  code = nullptr;
}

namespace {

// The structure whose member tables a method body sees: the routine's own
// structure, unless an enclosing routine belongs to one already (its
// tables are on the stack then).
tabstractrecorddef* struct_scope_of(const tprocinfo* info) {
  tabstractrecorddef* owner = info->procdef != nullptr ? info->procdef->owning_struct : nullptr;
  if (owner == nullptr) return nullptr;
  if (info->parent != nullptr && info->parent->procdef != nullptr &&
      info->parent->procdef->owning_struct != nullptr)
    return nullptr;
  return owner;
}

}  // namespace

void tcgprocinfo::push_routine_scopes() {
  // A method body sees its structure's members, its ancestors' and those
  // of the structures that enclose it, below its parameters and locals.
  pushed_struct_scopes = push_nested_struct_scopes(struct_scope_of(this));
  if (TSymtable* params = parameter_table(procdef);
      params != nullptr && params->symtable_level > 1)
    symtable_stack->push(params);
  if (TSymtable* locals = local_table(procdef); locals != nullptr && locals->symtable_level > 1)
    symtable_stack->push(locals);
}

void tcgprocinfo::pop_routine_scopes() {
  if (TSymtable* locals = local_table(procdef); locals != nullptr && locals->symtable_level > 1)
    symtable_stack->pop(locals);
  if (TSymtable* params = parameter_table(procdef);
      params != nullptr && params->symtable_level > 1)
    symtable_stack->pop(params);
  // While an abort unwinds, the count may be off by the scopes the abort
  // left early; a destructor cannot report it.
  if (pop_nested_struct_scopes(struct_scope_of(this)) != pushed_struct_scopes &&
      std::uncaught_exceptions() == 0)
    report_internal_error(ie_struct_scopes_unbalanced);
  pushed_struct_scopes = 0;
}

tnode* tcgprocinfo::find_user_code_entry() const {
  tnode* found = nullptr;
  tnode* root = code;
  if (root != nullptr) walk_nodes(root, find_entry_node, &found);
  if (found == nullptr) report_internal_error(ie_no_user_code_entry);
  return found;
}

void tcgprocinfo::check_threadvar_finalisation() {
  if (current_module == nullptr) return;
  visit_threadvars(current_module->global_symtable, true, this);
  visit_threadvars(current_module->local_symtable, false, this);
}

void tcgprocinfo::optimise_node_tree() {
  const toptimizerswitches& opt = active_settings.optimizer_switch_set;
  bool changed = false;
  // An inlined body may bring the implicit frame that closes its local
  // files: the data-flow analysis does not follow exception frames.
  const bool inlined = expand_inline_calls(code);
  if (opt.contains(cs_opt_tailrecursion) && flags.contains(pi_is_recursive))
    eliminate_tail_recursion(code, procdef);
  if (opt.contains(cs_opt_constant_propagate)) {
    propagate_constants(code, changed);
    changed = false;
  }
  if (opt.contains(cs_opt_nodedfa) && !flags.contains(pi_has_assembler_block) &&
      !flags.contains(pi_uses_exceptions) && !flags.contains(pi_is_assembler) &&
      !(inlined && tree_contains_node_kind(code, tnodetypeset{tryexceptn, tryfinallyn, onn}))) {
    dfa_builder = new TDFABuilder();
    dfa_builder->build_life_info(code);
    flags.include(pi_dfaavailable);
    changed = false;
    if (opt.contains(cs_opt_constant_propagate)) {
      propagate_constants(code, changed);
      if (changed) {
        dfa_builder->rebuild_life_info(code);
        changed = false;
      }
    }
    if (opt.contains(cs_opt_loopstrength) && !flags.contains(pi_has_label)) {
      changed = reduce_induction_variables(code);
      if (changed) {
        dfa_builder->rebuild_life_info(code);
        changed = false;
      }
    }
    if (opt.contains(cs_opt_forloop)) changed = normalise_for_loop_bounds(code);
    changed = convert_for_loops_in_tree(code) || changed;
    if (opt.contains(cs_opt_forloop)) changed = cache_record_fields_in_loops(code) || changed;
    if (changed) dfa_builder->rebuild_life_info(code);
    if (procdef->proc_type != potype_unitfinalize) {
      tnode* entry = find_user_code_entry();
      const TIndexedNodeSet* map = dfa_builder->variables;
      for (int32_t i = 0; map != nullptr && i < map->count(); ++i) {
        tnode* node = map->at(i);
        if (node == nullptr) continue;
        if (dfa_builder->is_live_at(entry, i)) {
          if (!is_defined_parameter_load(node)) check_uninitialised_variable_uses(code, node);
        }
        // A variable that is not live at the entry needs no initialisation
        // when it lives in a register: that mark belongs to the code
        // generator's locations, which do not exist yet.
      }
    }
    changed = false;
    if (opt.contains(cs_opt_dead_store_eliminate) && normalise_node_tree(code)) {
      eliminate_dead_stores(code, changed);
      if (changed) dfa_builder->rebuild_life_info(code);
    }
  } else {
    convert_for_loops_in_tree(code);
    if (opt.contains(cs_opt_forloop)) cache_record_fields_in_loops(code);
  }
  const tproctypeoption kind = procdef->proc_type;
  if (opt.contains(cs_opt_remove_empty_proc) &&
      (kind == potype_operator || kind == potype_procedure || kind == potype_function) &&
      code != nullptr && code->nodetype == blockn && static_cast<tblocknode*>(code)->left == nullptr)
    procdef->set_has_empty_body(true);
  if (opt.contains(cs_opt_nodecse)) eliminate_common_subexpressions(code);
  if (opt.contains(cs_opt_use_load_modify_store)) rewrite_inplace_assigns_in_tree(code);
  if (opt.contains(cs_opt_consts) && !active_settings.mode_switch_set.contains(m_non_local_goto))
    hoist_repeated_real_constants(code);
}

void tcgprocinfo::compile_routine_body() {
  if (code == nullptr || counted_errors() != 0) return;
  if (procdef->def_options.contains(df_generic)) report_internal_error(ie_generic_routine_compiled);
  // Only an exception filter, compiled within its parent's code, finds a
  // temp generator: it uses its parent's.
  if (temp_generator_exists() != (procdef->proc_type == potype_exceptfilter))
    report_internal_error(ie_temp_generator_mismatch);

  tsaved<tprocinfo*> saved_info(current_procinfo);
  tsaved<tfileposinfo> saved_position(current_source_position);
  tsaved<tabstractrecorddef*> saved_struct(current_struct_def);
  tsaved<int8_t> saved_fpu_registers(active_settings.max_fpu_registers);
  current_procinfo = this;
  current_source_position = entry_position;
  current_struct_def = procdef->owning_struct;

  code->flags.include(nf_usercode_entry);
  const tproctypeoption kind = procdef->proc_type;
  if (kind != potype_unitinit && kind != potype_unitfinalize)
    code = node_utilities_class->wrap_routine_body(procdef, code);

  if (active_settings.optimizer_switch_set.contains(cs_opt_autoinline) &&
      !procdef->proc_options.contains(po_noinline) && !procdef->has_inline_tree() &&
      !owns_nested_routines() && kind != potype_proginit && kind != potype_unitinit &&
      kind != potype_unitfinalize && kind != potype_constructor && kind != potype_destructor &&
      kind != potype_class_constructor && kind != potype_class_destructor &&
      !procdef->proc_options.contains(po_virtualmethod) &&
      !procdef->proc_options.contains(po_interrupt) &&
      !procdef->proc_options.contains(po_iocheck) &&
      !procdef->proc_options.contains(po_exports) &&
      !procdef->proc_options.contains(po_external) &&
      procdef->calling_convention != pocall_safecall && small_enough_for_auto_inlining() &&
      check_inlining_possible()) {
    emit_message_1arg(msg_cg_auto_inlining, procdef->display_name());
    procdef->proc_options.include(po_inline);
    store_inline_body();
  }

  // The code generated out of order (parameter loading, entry and exit
  // code, prologue and epilogue) before it is put in its place.
  const std::unique_ptr<TAsmList> temp_list = std::make_unique<TAsmList>();

  // Runs whatever way the sequence ends: the data-flow builder goes and the
  // scopes come off the stack again.
  struct tscope_guard {
    tcgprocinfo* info;
    ~tscope_guard() noexcept {
      delete info->dfa_builder;
      info->dfa_builder = nullptr;
      run_cleanup([this] { info->pop_routine_scopes(); });
    }
  };
  push_routine_scopes();
  tscope_guard scope_guard{this};

  reset_reference_counts(local_table(procdef));
  reset_reference_counts(parameter_table(procdef));

  TSymtable* locals = local_table(procdef);
  if (locals != nullptr && locals->symtable_level == 1 && current_module != nullptr &&
      !current_module->is_unit) {
    flags.include(pi_do_call);
    if (!current_module->is_library && kind == potype_proginit)
      procdef->proc_options.include(po_noreturn);
  }

  if (!procdef->proc_options.contains(po_assembler)) {
    auto note_finalisation = [this](TSymtable* table, bool parameters) {
      if (table == nullptr) return;
      for (int32_t i = 0; i < table->sym_list->count(); ++i) {
        tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
        if (sym == nullptr) continue;
        const bool needs = parameters ? sym->kind == paravarsym &&
                                            static_cast<tparavarsym*>(sym)->needs_callee_handling()
                                      : local_needs_finalisation(sym) ||
                                            local_holds_files(sym);
        if (needs) {
          flags.include(pi_needs_implicit_finally);
          flags.include(pi_do_call);
        }
      }
    };
    note_finalisation(parameter_table(procdef), true);
    note_finalisation(locals, false);
  }

  flow_control_state = tflowcontrol{};
  run_first_pass_checked(code);
  if (tree_log_enabled) append_tree_log("after the firstpass");
  optimise_node_tree();
  if (kind == potype_unitfinalize) check_threadvar_finalisation();
  add_entry_and_exit_code();
  if (counted_errors() != 0) return;

  // Without a target's code generators the body ends with its checked and
  // lowered tree.
  const bool generates_code = code_generation_installed();
  struct tgeneration_guard {
    tcgprocinfo* info;
    bool active = false;
    ~tgeneration_guard() {
      if (active) info->abandon_code_generation();
    }
  } generation_guard{this};
  if (generates_code) {
    generation_guard.active = true;
    prepare_code_generation(temp_list.get());
    assign_node_weights(code, unweighted_execution_weight);
  }
  current_source_position = entry_position;
  if (tree_log_enabled) append_tree_log("right before code generation");
  if (generates_code) {
    generate_routine_code(temp_list.get());
    generation_guard.active = false;
  }
}

void tcgprocinfo::compile_routine_tree() {
  compile_routine_body();
  for (tprocinfo* child = first_child_procinfo(); child != nullptr;
       child = static_cast<tprocinfo*>(child->next)) {
    if (child->procdef != nullptr && child->procdef->def_options.contains(df_generic)) continue;
    // Every routine information of the parser is a tcgprocinfo.
    static_cast<tcgprocinfo*>(child)->compile_routine_tree();
  }
  free_code();
}

// ---------------------------------------------------------------------------
// The tree log

void open_tree_log() {
  claim_output_file(tree_log_name);
  std::ofstream log(tree_log_name, std::ios::out | std::ios::trunc);
  if (!log) emit_text(vl_error, "Error creating tree.log");
}

void tcgprocinfo::append_tree_log(const std::string& title) {
  claim_output_file(tree_log_name);
  std::ofstream log(tree_log_name, std::ios::out | std::ios::app);
  if (!log) log.open(tree_log_name, std::ios::out | std::ios::trunc);
  if (!log) {
    emit_text(vl_error, "Error creating tree.log");
    return;
  }
  const std::string stars(79, '*');
  log << '\n' << stars << '\n' << title << '\n';
  // The internal names tell specialisations apart.
  log << (procdef != nullptr ? procdef->full_name_with(tprocnameoptions()) : std::string())
      << '\n';
  log << stars << '\n';
  dump_node(log, code);
}
