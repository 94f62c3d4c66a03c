// Function references and anonymous routines: a declared "reference to"
// routine type becomes a COM interface with the one method "Invoke"; a
// routine, a routine value or an anonymous routine converted to such a
// type becomes a method of the capturer class of the routine in which the
// conversion is made, mapped to the interface's Invoke.

#include "parser/pfuncref.h"

#include <string>
#include <vector>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/htypechk.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/psub.h"
#include "parser/ptype.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

constexpr int32_t ie_not_a_function_reference_type = 2022020401;
constexpr int32_t ie_declared_symbol_not_a_type = 2022020402;
constexpr int32_t ie_interface_from_non_procvar = 2021040201;
constexpr int32_t ie_interface_without_funcref_option = 2021022101;
constexpr int32_t ie_generic_of_reference_not_an_object = 2021040501;
constexpr int32_t ie_implicit_name_not_a_type = 2022010708;
constexpr int32_t ie_implicit_name_not_a_funcref = 2022010709;
constexpr int32_t ie_interface_of_open_generic = 2022010710;
constexpr int32_t ie_capturer_not_a_variable = 2022010711;
constexpr int32_t ie_capturer_not_a_class = 2022010712;
constexpr int32_t ie_anonymous_converted_twice = 2022010713;
constexpr int32_t ie_no_outermost_self = 2022010905;
constexpr int32_t ie_anonymous_info_missing = 2022010906;
constexpr int32_t ie_routine_expression_expected = 2022022101;
constexpr int32_t ie_no_routine_load = 2022022102;
constexpr int32_t ie_routine_capturer_not_a_variable = 2022022103;
constexpr int32_t ie_routine_capturer_not_a_class = 2022022104;
constexpr int32_t ie_anonymous_option_missing = 2022022201;
// The conversion to a function reference raises the same number on purpose.
constexpr int32_t ie_routine_value_not_a_load = 2022032401;
// The conversion to a function reference raises the same number on purpose.
constexpr int32_t ie_routine_value_not_a_procsym = 2022032402;
constexpr int32_t ie_nested_walk_found_nothing = 2022041801;
constexpr int32_t ie_nested_definition_missing = 2022041802;
constexpr int32_t ie_nested_info_missing = 2022041803;
constexpr int32_t ie_nested_capturer_missing = 2022041804;
constexpr int32_t ie_method_self_missing = 2022110601;

// The symbol-table stack is emptied while compiler-made definitions are
// copied, so that nothing lands in the scopes being parsed.
class tempty_symtable_stack {
public:
  tempty_symtable_stack() : saved_(symtable_stack) { symtable_stack = &empty_; }
  ~tempty_symtable_stack() { symtable_stack = saved_; }
  tempty_symtable_stack(const tempty_symtable_stack&) = delete;
  tempty_symtable_stack& operator=(const tempty_symtable_stack&) = delete;

private:
  TSymtablestack empty_;
  TSymtablestack* saved_;
};

bool is_routine_or_routine_variable(const tdef* def) {
  return def != nullptr && (def->kind == procdef || def->kind == procvardef);
}

// Takes a definition out of its table and frees it.
void free_definition(tdef* def) {
  if (def->owner != nullptr) {
    if (def->owner->def_list->owns_objects()) def->owner->def_list->take_out(def);
    else def->owner->def_list->remove_first(def);
    def->owner = nullptr;
  }
  delete def;
}

// The parameter with the option, nil when none.
tparavarsym* first_parameter_with(tabstractprocdef* def, tvaroption option) {
  TSymList* symbols = def->para_symtable->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    if (sym != nullptr && sym->kind == paravarsym &&
        static_cast<tparavarsym*>(sym)->var_options.contains(option))
      return static_cast<tparavarsym*>(sym);
  }
  return nullptr;
}

void remove_parameter(tabstractprocdef* def, tparavarsym* para) {
  def->para_symtable->remove_symbol(para);
}

// The maps of the capturer's implemented interface: the interface's
// Invoke is implemented by the method.
void map_invoke_method(tobjectdef* capturer_class, tobjectdef* interface_def,
                       const std::string& method_name) {
  if (capturer_class->implemented_interfaces == nullptr) return;
  for (auto& entry : *capturer_class->implemented_interfaces) {
    if (entry->interface_def != interface_def) continue;
    const std::string interface_name =
        interface_def->type_symbol != nullptr ? interface_def->type_symbol->name()
                                              : upper_string(interface_def->struct_real_name);
    entry->map_method_name(upper_string(interface_name) + ".INVOKE", upper_string(method_name));
    return;
  }
}

// The record of the routine nested in the current routine (or one of the
// routines it is nested in) whose definition is `def`.
tprocinfo* nested_procinfo_of_procdef(tprocinfo* info, const tprocdef* def) {
  for (tprocinfo* child = info->first_child_procinfo(); child != nullptr;
       child = static_cast<tprocinfo*>(child->next)) {
    if (child->procdef == def) return child;
    if (tprocinfo* found = nested_procinfo_of_procdef(child, def)) return found;
  }
  return nullptr;
}

tprocinfo* find_nested_procinfo_outward(tprocinfo* start, const tprocdef* def) {
  for (tprocinfo* info = start; info != nullptr; info = info->parent) {
    if (tprocinfo* found = nested_procinfo_of_procdef(info, def)) return found;
    if (info->procdef == nullptr || info->procdef->param_level() <= 1) break;
  }
  return nullptr;
}

// The records of the routines nested in `info`, at any depth.
void collect_nested_procinfos(tprocinfo* info, std::vector<tprocinfo*>& nested) {
  for (tprocinfo* child = info->first_child_procinfo(); child != nullptr;
       child = static_cast<tprocinfo*>(child->next)) {
    nested.push_back(child);
    collect_nested_procinfos(child, nested);
  }
}

// Whether the table belongs to the routine or to a routine nested in it.  A
// function reference made in a nested routine is a method of that routine's
// capturer, which lives in the routine's local table: the walk goes on from
// there.
bool lies_within(const TSymtable* table, const tprocdef* routine) {
  const tdef* owner = table->def_owner;
  while (owner != nullptr && owner->kind == procdef) {
    if (owner == routine) return true;
    const TSymtable* outer = owner->owner;
    if (outer != nullptr && outer->symtable_type == ObjectSymtable) {
      const auto* capturer_class = static_cast<const tobjectdef*>(outer->def_owner);
      if (capturer_class == nullptr || !capturer_class->object_options.contains(oo_is_capturer))
        return false;
      outer = capturer_class->owner;
    }
    if (outer == nullptr || outer->symtable_type != localsymtable) return false;
    owner = outer->def_owner;
  }
  return false;
}

// Captures for `routine` what the routines of `inner_infos` (nested in it)
// use from outside it, and `own_self` (when given) although it is the
// routine's own.
void capture_uses_of_nested_routines(tprocdef* routine, const std::vector<tprocinfo*>& inner_infos,
                                     const tsym* own_self) {
  for (tprocinfo* inner : inner_infos) {
    const std::vector<tcapturedsyminfo>* inner_captured =
        inner->procdef != nullptr ? inner->procdef->captured_syms() : nullptr;
    if (inner_captured == nullptr) continue;
    for (const tcapturedsyminfo& entry : *inner_captured) {
      tsym* sym = entry.sym;
      if (sym == nullptr || sym->owner == nullptr) continue;
      if (sym != own_self && lies_within(sym->owner, routine)) continue;
      routine->add_captured_symbol(sym, entry.def, entry.position);
    }
  }
}

// Appends a record to the nested records of `parent`, keeping their order.
void append_nested_procinfo(tprocinfo* parent, tprocinfo* info) {
  if (parent->nested_procinfos == nullptr) parent->nested_procinfos = new TLinkedList;
  parent->nested_procinfos->append_item(info);
  info->parent = parent;
}

// Makes the records of the routines nested in `from` nested in `to`,
// keeping their order.
void move_nested_procinfos(tprocinfo* from, tprocinfo* to) {
  if (from->nested_procinfos == nullptr) return;
  while (auto* child = static_cast<tprocinfo*>(from->nested_procinfos->take_first()))
    append_nested_procinfo(to, child);
}

struct tframe_retarget {
  const tprocdef* from;
  tprocdef* to;
};

// A parent-frame pointer of one routine becomes that of another.
foreachnoderesult retarget_parent_frames(tnode*& slot, void* arg) {
  if (slot->nodetype != loadparentfpn) return fen_false;
  const auto* retarget = static_cast<const tframe_retarget*>(arg);
  auto* frame = static_cast<tloadparentfpnode*>(slot);
  if (frame->parent_procdef == retarget->from) frame->parent_procdef = retarget->to;
  return fen_false;
}

void log_generated_tree(tprocinfo* info) {
  if (tree_log_enabled) static_cast<tcgprocinfo*>(info)->append_tree_log("after parsing");
}

// --- Node-walk callbacks

foreachnoderesult find_routine_load(tnode*& slot, void* arg) {
  auto* found = static_cast<tsym**>(arg);
  if (*found != nullptr) return fen_norecurse_true;
  if (slot->nodetype == loadn && is_routine_or_routine_variable(slot->resultdef)) {
    *found = static_cast<tloadnode*>(slot)->symbol;
    return fen_norecurse_true;
  }
  return fen_false;
}

foreachnoderesult find_routine_def_in_tree(tnode*& slot, void* arg) {
  auto* found = static_cast<tprocdef**>(arg);
  if (*found != nullptr) return fen_norecurse_true;
  if (slot->resultdef != nullptr && slot->resultdef->kind == procdef) {
    *found = static_cast<tprocdef*>(slot->resultdef);
    return fen_norecurse_true;
  }
  return fen_false;
}

struct tself_search {
  tsym* found = nullptr;
  tsym* skip = nullptr;
};

foreachnoderesult find_other_self_load(tnode*& slot, void* arg) {
  auto* search = static_cast<tself_search*>(arg);
  if (search->found != nullptr) return fen_norecurse_true;
  if (slot->nodetype != loadn) return fen_false;
  tsym* sym = static_cast<tloadnode*>(slot)->symbol;
  if (sym != nullptr && sym != search->skip && sym->kind == paravarsym &&
      static_cast<tparavarsym*>(sym)->var_options.contains(vo_is_self)) {
    search->found = sym;
    return fen_norecurse_true;
  }
  return fen_false;
}

foreachnoderesult capture_nested_locals_callback(tnode*& slot, void* arg) {
  auto* method = static_cast<tprocdef*>(arg);
  if (slot->nodetype != loadn) return fen_false;
  auto* load = static_cast<tloadnode*>(slot);
  tsym* sym = load->symbol;
  TSymtable* table = load->symtable;
  if (sym == nullptr || table == nullptr) return fen_false;
  if ((sym->kind == localvarsym || sym->kind == paravarsym) &&
      (table->symtable_type == localsymtable || table->symtable_type == parasymtable) &&
      table->symtable_level > 2)
    method->add_captured_symbol(sym, load->resultdef, load->fileposinfo);
  return fen_false;
}

// The arguments that pass the routine's visible parameters on, the last
// parameter at the head of the chain.
tnode* forwarding_call_arguments(tabstractprocdef* routine) {
  tnode* chain = nullptr;
  if (routine->para_list == nullptr) return nullptr;
  for (int32_t i = 0; i < routine->para_list->count(); ++i) {
    tparavarsym* para = routine->para_list->item_at(static_cast<uint64_t>(i));
    if (para->var_options.contains(vo_is_hidden_para)) continue;
    chain = tcallparanode_impl->create(
        ctor_node_create{}, tloadnode_impl->create(ctor_node_create{}, para, routine->para_symtable),
        chain);
  }
  return chain;
}

// Exchanges two tables; each keeps the owner and the level of the field it
// now sits in.
template <typename T>
void swap_routine_symtables(T*& a, T*& b) {
  if (a == nullptr || b == nullptr) {
    std::swap(a, b);
    return;
  }
  std::swap(a, b);
  std::swap(a->def_owner, b->def_owner);
  std::swap(a->symtable_level, b->symtable_level);
}

// The capture field check of 5099 for one entry of a captured list.
void report_uncapturable(const tcapturedsyminfo& entry, tprocdef* routine) {
  if (can_capture_symbol(entry.sym, routine)) return;
  // Compiler-made names ("$result") are shown without their "$".
  const std::string& name = entry.sym->real_name;
  emit_message_at_1arg(entry.position, msg_sym_symbol_can_not_be_captured,
                       !name.empty() && name[0] == '$' ? name.substr(1) : name);
}

// The generic of a specialised routine type, its generic parameter list,
// and the parameter symbols its parameter table holds (with the types
// declared in that table, such as the placeholders of constrained
// parameters) move to the function-reference interface made of it.
void move_generic_parameters(tprocvardef* procvar, tobjectdef* interface_def) {
  if (procvar->generic_def != nullptr) {
    if (procvar->generic_def->kind != objectdef)
      report_internal_error(ie_generic_of_reference_not_an_object);
    interface_def->generic_def = procvar->generic_def;
  }
  if (!procvar->generic_params) return;
  interface_def->generic_params = std::move(procvar->generic_params);
  TSymtable* para_table = procvar->para_symtable;
  TSymtable* member_table = interface_def->member_table;
  for (int32_t i = 0; i < interface_def->generic_params->count(); ++i) {
    tsym* sym = interface_def->generic_params->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || para_table == nullptr || sym->owner != para_table) continue;
    sym->move_to_symtable(member_table);
    if (sym->kind != typesym) continue;
    tdef* type = static_cast<ttypesym*>(sym)->type_def;
    if (type != nullptr && type->owner == para_table) type->move_to_symtable(member_table);
  }
}

}  // namespace

std::string position_name_suffix(const tfileposinfo& position) {
  return std::to_string(position.moduleindex) + "_" + std::to_string(position.fileindex) + "_" +
         std::to_string(position.line) + "_" + std::to_string(position.column);
}

// ---------------------------------------------------------------------------
// Declared function-reference types

void make_function_reference_interface(const std::string& given_name, tdef*& def) {
  if (def == nullptr || def->kind != procvardef)
    report_internal_error(ie_interface_from_non_procvar);
  auto* procvar = static_cast<tprocvardef*>(def);
  if (!procvar->proc_options.contains(po_is_function_ref))
    report_internal_error(ie_interface_without_funcref_option);

  const std::string name =
      given_name.empty() ? "$FuncRef_" + position_name_suffix(current_source_position)
                         : given_name;
  auto* interface_def = cobjectdef->create(ctor_def_create{}, odt_interfacecom, name,
                                           static_cast<tobjectdef*>(iunknown_def), true);
  interface_def->object_options.include(oo_is_funcref);
  interface_def->object_options.include(oo_is_invokable);
  interface_def->object_options.include(oo_has_virtual);
  interface_def->type_symbol = procvar->type_symbol;
  if (procvar->type_symbol != nullptr && procvar->type_symbol->kind == typesym)
    static_cast<ttypesym*>(procvar->type_symbol)->type_def = interface_def;
  procvar->type_symbol = nullptr;
  for (tdefoption option : {df_generic, df_specialization}) {
    if (procvar->def_options.contains(option)) interface_def->def_options.include(option);
    const tdef* enclosing = current_struct_def;
    if (enclosing == nullptr && current_procinfo != nullptr) enclosing = current_procinfo->procdef;
    if (enclosing != nullptr && enclosing->def_options.contains(option))
      interface_def->def_options.include(option);
  }
  const bool rtti = switch_on(cs_generate_rtti);
  if (rtti) interface_def->object_options.include(oo_can_have_published);

  tprocdef* invoke = nullptr;
  {
    tempty_symtable_stack empty;
    invoke = static_cast<tprocdef*>(procvar->copy_as_kind(procdef, pc_normal_no_paras, "", false));
    invoke->owning_struct = interface_def;
    invoke->set_forward(false);
    invoke->proc_options.include(po_overload);
    invoke->proc_options.include(po_virtualmethod);
    auto* sym = cprocsym->create(ctor_sym_create{}, "Invoke");
    invoke->proc_sym = sym;
    sym->overloads.append(invoke);
    const tvisibility visibility = rtti ? vis_published : vis_public;
    sym->visibility = visibility;
    invoke->visibility = visibility;
    interface_def->member_table->add_symbol(sym, true);
    interface_def->member_table->add_def(invoke);

    // A generic or specialised routine type hands its generic and its
    // generic parameters to the interface.
    move_generic_parameters(procvar, interface_def);

    // The method takes over the routine type's parameters.
    if (invoke->para_symtable != nullptr) invoke->para_symtable->release();
    invoke->para_symtable = procvar->para_symtable;
    procvar->para_symtable = nullptr;
    if (invoke->para_symtable != nullptr) {
      invoke->para_symtable->def_owner = invoke;
      TSymList* params = invoke->para_symtable->sym_list;
      for (int32_t i = 0; i < params->count(); ++i) {
        tsym* sym_i = params->item_at(static_cast<uint64_t>(i));
        if (sym_i != nullptr && sym_i->kind == paravarsym &&
            static_cast<tparavarsym*>(sym_i)->var_type == procvar)
          static_cast<tparavarsym*>(sym_i)->assign_type(interface_def);
      }
    }
  }
  if (invoke->return_def == procvar) invoke->return_def = interface_def;
  check_and_complete_routine_heading(invoke, thccflags{hcc_declaration, hcc_check});
  match_previous_declaration(invoke);
  invoke->rebuild_param_list();
  free_definition(procvar);
  def = interface_def;
}

tdef* finish_function_reference_type(tdef* def, ttypesym* declared_sym, tsym* generic_dummy) {
  if (def_is_function_reference_interface(def)) return def;
  if (def == nullptr || def->kind != procvardef)
    report_internal_error(ie_not_a_function_reference_type);
  if (declared_sym != nullptr && declared_sym->kind != typesym)
    report_internal_error(ie_declared_symbol_not_a_type);
  auto* procvar = static_cast<tprocvardef*>(def);
  // Reported at the type symbol when there is one; unguarded, as an error
  // of an earlier construct may still be marked as shown.
  if (procvar->param_level() > 2 || def_is_method_pointer(procvar)) {
    if (declared_sym != nullptr)
      emit_message_at(declared_sym->file_pos, msg_type_subroutine_references_cannot_be_declared_as);
    else
      emit_message(msg_type_subroutine_references_cannot_be_declared_as);
  }

  if (procvar->proc_options.contains(po_is_block)) {
    if (declared_sym != nullptr && declared_sym->use_count > 0) {
      tfileposinfo position = declared_sym->file_pos;
      tstoreddef::find_type_use_position(def, declared_sym, position);
      emit_message_at_1arg(position, msg_type_type_is_not_completely_defined,
                           declared_sym->real_name);
    }
    return def;
  }

  ttypesym* dummy = generic_dummy != nullptr && generic_dummy->kind == typesym
                        ? static_cast<ttypesym*>(generic_dummy)
                        : nullptr;
  if (declared_sym != nullptr) declared_sym->type_def = nullptr;
  if (dummy != nullptr) dummy->type_def = nullptr;
  const std::string name = declared_sym != nullptr ? declared_sym->name() : std::string();
  make_function_reference_interface(name, def);
  if (declared_sym != nullptr) declared_sym->type_def = def;
  if (dummy != nullptr) dummy->type_def = def;
  run_vmt_builder(static_cast<tobjectdef*>(def));
  return def;
}

// ---------------------------------------------------------------------------
// Implicit interfaces

tobjectdef* function_reference_interface_for(tabstractprocdef* routine,
                                             const std::string& suffix) {
  if (routine->is_open_generic()) report_internal_error(ie_interface_of_open_generic);
  TSymtable* table = routine->owner;
  if ((table == nullptr || table->symtable_type == globalsymtable) && current_module != nullptr &&
      current_module->local_symtable != nullptr)
    table = current_module->local_symtable;
  const std::string key = "funcrefintf_" + suffix;
  if (tsym* existing = table->find_symbol(key)) {
    if (existing->kind != typesym) report_internal_error(ie_implicit_name_not_a_type);
    tdef* type = static_cast<ttypesym*>(existing)->type_def;
    if (!def_is_function_reference_interface(type))
      report_internal_error(ie_implicit_name_not_a_funcref);
    return static_cast<tobjectdef*>(type);
  }

  const std::string name = "$" + key;
  auto* interface_def = cobjectdef->create(ctor_def_create{}, odt_interfacecom, name,
                                           static_cast<tobjectdef*>(iunknown_def), false);
  interface_def->object_options.include(oo_is_funcref);
  interface_def->object_options.include(oo_is_invokable);
  auto* type_sym = static_cast<ttypesym*>(ctypesym->create(ctor_sym_create{}, name, interface_def));

  tprocdef* invoke = nullptr;
  {
    tempty_symtable_stack empty;
    invoke = static_cast<tprocdef*>(routine->copy_as_kind(procdef, pc_normal_no_hidden, "", false));
    invoke->owning_struct = interface_def;
    invoke->visibility = vis_public;
    auto* sym = cprocsym->create(ctor_sym_create{}, "Invoke");
    invoke->proc_sym = sym;
    sym->overloads.append(invoke);
    invoke->para_symtable->symtable_level = 2;
    if (invoke->local_symtable != nullptr) invoke->local_symtable->symtable_level = 2;
    invoke->proc_options.include(po_virtualmethod);
    invoke->proc_options.exclude(po_staticmethod);
    invoke->proc_options.exclude(po_classmethod);
    invoke->proc_options.exclude(po_anonymous);
    invoke->proc_options.exclude(po_delphi_nested_cc);
    invoke->set_forward(false);
    interface_def->member_table->add_symbol(sym, true);
    interface_def->member_table->add_def(invoke);
  }
  match_previous_declaration(invoke);
  invoke->rebuild_param_list();
  interface_def->object_options.include(oo_has_virtual);
  table->add_symbol(type_sym, true);
  table->add_def(interface_def);
  record_symbol_use_plain(type_sym);
  run_vmt_builder(interface_def);
  return interface_def;
}

// ---------------------------------------------------------------------------
// Routines and routine values converted to function references

namespace {

// The nested routine a routine of a local table stands for. When its frame
// is not that of the current routine, the routine enclosing it becomes
// the current one and its capturer is returned in capturer_sym.
tprocdef* find_named_nested_routine(tnode* expression, tabstractprocdef* expression_type,
                                    bool generic, tprocinfo*& current, tprocdef*& current_def,
                                    tsym*& capturer_sym) {
  tprocdef* nested = nullptr;
  if (expression_type->kind == procdef) {
    nested = static_cast<tprocdef*>(expression_type);
  } else {
    tnode* slot = expression;
    if (!walk_nodes_ordered(pm_preprocess, slot, find_routine_def_in_tree, &nested) &&
        nested == nullptr)
      report_internal_error(ie_nested_walk_found_nothing);
    if (nested == nullptr) report_internal_error(ie_nested_definition_missing);
  }
  tprocinfo* nested_info = nullptr;
  if (!generic) {
    nested_info = find_nested_procinfo_outward(current, nested);
    if (nested_info == nullptr) report_internal_error(ie_nested_info_missing);
    // The routines nested in it go with its body into the method, which
    // has no frame of the routines around it: what they use of those is
    // captured for the method like what the body itself uses (and refused
    // where the body would be refused).
    std::vector<tprocinfo*> inner_infos;
    collect_nested_procinfos(nested_info, inner_infos);
    capture_uses_of_nested_routines(nested, inner_infos, nullptr);
  }
  if (const auto* captured = nested->captured_syms())
    for (const tcapturedsyminfo& entry : *captured) report_uncapturable(entry, nested);
  if (!generic) {
    if (nested_info->parent != nullptr && nested_info->parent != current) {
      current = nested_info->parent;
      current_def = current->procdef;
      capturer_sym = get_or_create_capturer(current_def);
      if (capturer_sym == nullptr) report_internal_error(ie_nested_capturer_missing);
    }
  }
  return nested;
}

// The capturer's method that implements the interface: a copy of the
// routine's heading as a method of the capturer class.
tprocdef* create_implementing_method(tabstractprocdef* expression_type,
                                     tobjectdef* capturer_class, tprocsym* method_sym) {
  tprocdef* method = nullptr;
  {
    tempty_symtable_stack empty;
    method = static_cast<tprocdef*>(
        expression_type->copy_as_kind(procdef, pc_normal_no_hidden, "", false));
  }
  while (method->alias_names.first != nullptr)
    method->alias_names.remove_string(static_cast<TCmdStrListItem*>(method->alias_names.first)->str);
  method->proc_sym = method_sym;
  method->owning_struct = capturer_class;
  capturer_class->member_table->add_def(method);
  method->para_symtable->symtable_level = 2;
  if (method->local_symtable != nullptr) method->local_symtable->symtable_level = 2;
  method->proc_options = tprocoptions{};
  method_sym->overloads.append(method);
  method->set_forward(false);
  return method;
}

// The method's result: its own, or for a nested routine the nested
// routine's tables and result, the nested routine keeping a hidden result
// and frame parameter to be called through.
void set_up_method_result(tprocdef* method, tcgprocinfo* method_info, tprocdef* nested,
                          tprocinfo* routine_info) {
  if (nested == nullptr) {
    add_hidden_result_parameter(method);
    add_result_variable(method);
    method_info->flags.include(pi_do_call);
    return;
  }
  tprocinfo* nested_info = find_nested_procinfo_outward(routine_info, nested);
  if (nested_info != nullptr) nested_info->flags.include(pi_do_call);
  swap_routine_symtables(nested->para_symtable, method->para_symtable);
  swap_routine_symtables(nested->local_symtable, method->local_symtable);
  // A capturer of the routine's own lives in its local table, which is the
  // method's now: the method makes it at entry.
  if (nested->has_capturer()) {
    nested->set_has_capturer(false);
    method->set_has_capturer(true);
  }
  method->result_sym = nested->result_sym;
  nested->result_sym = nullptr;
  nested->forget_parent_frame_param();
  add_hidden_result_parameter(nested);
  add_result_variable(nested);
  // The copied heading has no hidden parameters: the open arrays and
  // strings it passes on need their high values again.
  std::vector<tparavarsym*> visible;
  TSymList* symbols = nested->para_symtable->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    if (sym != nullptr && sym->kind == paravarsym &&
        !static_cast<tparavarsym*>(sym)->var_options.contains(vo_is_hidden_para))
      visible.push_back(static_cast<tparavarsym*>(sym));
  }
  for (tparavarsym* para : visible) add_hidden_high_parameter(para, nested);
  add_hidden_parentfp_parameter(nested);
  // The forwarder reaches the capturer through the frame it is given:
  // calls checked from now on must pass it.
  if (tparavarsym* frame = first_parameter_with(nested, vo_is_parentfp))
    frame->var_state = vs_read;
  method->wrapped_nested_routine = nested;
}

// The method's own self and frame parameters give way to those of a
// method; returns its self parameter.
tparavarsym* replace_method_self_parameters(tprocdef* method, tprocdef* nested) {
  tparavarsym* own_self = first_parameter_with(method, vo_is_self);
  tparavarsym* own_frame = first_parameter_with(method, vo_is_parentfp);
  if (own_self != nullptr) remove_parameter(method, own_self);
  if (own_frame != nullptr) remove_parameter(method, own_frame);
  method->rebuild_param_list();
  if (nested != nullptr) nested->rebuild_param_list();
  add_hidden_self_parameters(method);
  method->rebuild_param_list();
  return first_parameter_with(method, vo_is_self);
}

// The method's body: a call of the nested routine (which keeps its code,
// moved here), of the routine value kept in a new field of the capturer
// (the field is returned in assignment_target), or of the routine; its
// value is assigned to the result.
void build_forwarding_body(tnode* expression, tabstractprocdef* expression_type,
                           tprocdef* nested, tprocinfo* routine_info, tcgprocinfo* method_info,
                           tprocdef* method, tprocsym* method_sym, tparavarsym* method_self,
                           tsym* capturer_sym, tobjectdef* capturer_class,
                           tnode*& assignment_target) {
  tstatementnode* last = nullptr;
  tnode* call = nullptr;
  if (nested != nullptr) {
    auto* nested_info = static_cast<tcgprocinfo*>(find_nested_procinfo_outward(routine_info, nested));
    if (nested_info != nullptr) {
      method_info->code = nested_info->code;
      nested_info->code = create_internal_block(last);
    } else {
      method_info->code = create_internal_block(last);
      last = nullptr;
    }
    tnode* self_load = tloadnode_impl->create(ctor_node_create{}, capturer_sym, capturer_sym->owner);
    forbid_register_allocation_simple(self_load, tregableinfoflags{ra_addr_regable, ra_addr_taken});
    call = tcallnode_impl->create(ctor_node_create{}, forwarding_call_arguments(nested), method_sym,
                                  capturer_class->member_table, self_load, tcallnodeflags{});
  } else {
    method_info->code = create_internal_block(last);
    if (expression_type->kind == procvardef) {
      auto* field = static_cast<tfieldvarsym*>(
          cfieldvarsym->create(ctor_sym_create{}, "$" + position_name_suffix(expression->fileposinfo),
                               vs_value, expression_type, tvaroptions{}));
      field->file_pos = expression->fileposinfo;
      capturer_class->member_table->add_symbol(field, true);
      capturer_class->member_table->place_field(field, vis_public);
      assignment_target = tsubscriptnode_impl->create(
          ctor_node_create{}, field,
          tloadnode_impl->create(ctor_node_create{}, capturer_sym, capturer_sym->owner));
      tnode* target = tsubscriptnode_impl->create(
          ctor_node_create{}, field,
          tloadnode_impl->create(ctor_node_create{}, method_self, method->para_symtable));
      call = tcallnode_impl->create(ctor_node_create_indirect_call{},
                                    forwarding_call_arguments(method), target);
    } else {
      if (expression->nodetype != loadn) report_internal_error(ie_routine_value_not_a_load);
      auto* load = static_cast<tloadnode*>(expression);
      if (load->symbol == nullptr || load->symbol->kind != procsym)
        report_internal_error(ie_routine_value_not_a_procsym);
      tnode* base = load->left;
      load->left = nullptr;
      call = tcallnode_impl->create(ctor_node_create{}, forwarding_call_arguments(method),
                                    static_cast<tprocsym*>(load->symbol), load->symtable,
                                    base, tcallnodeflags{});
    }
  }
  // The call's value is the result of the routine whose body holds it: the
  // forwarder's own result for a nested routine, else the method's.
  tsym* result_sym = nested != nullptr ? nested->result_sym : method->result_sym;
  if (method->return_def != nullptr && !def_is_void(method->return_def) &&
      result_sym != nullptr) {
    tnode* result_load = tloadnode_impl->create(ctor_node_create{}, result_sym, result_sym->owner);
    forbid_register_allocation_simple(result_load,
                                      tregableinfoflags{ra_addr_regable, ra_addr_taken});
    call = tassignmentnode_impl->create(ctor_node_create{}, result_load, call);
  }
  append_statement(last, call);
}

// What the method captures: the nested routine's captures and the
// capturer, or the self of the routine the expression loads (the current
// routine's own for one of its class's methods) or its nested locals.
void record_method_captures(tnode* expression, tabstractprocdef* expression_type,
                            tprocdef* nested, tcgprocinfo* method_info, tprocdef* method,
                            tparavarsym* method_self, tsym* capturer_sym,
                            tobjectdef* capturer_class, tprocdef* current_def) {
  if (nested != nullptr) {
    if (const auto* captured = nested->captured_syms())
      for (const tcapturedsyminfo& entry : *captured)
        method_info->record_symbol_capture(entry.sym, entry.def, entry.position);
    if (nested->impl_data != nullptr && nested->impl_data->captured_syms)
      nested->impl_data->captured_syms->clear();
    nested->add_captured_symbol(capturer_sym, capturer_class, expression->fileposinfo);
    return;
  }
  tself_search search;
  if (expression_type->kind == procvardef) search.skip = method_self;
  tnode* slot = expression;
  walk_nodes_ordered(pm_postprocess, slot, find_other_self_load, &search);
  if (search.found == nullptr) {
    const bool is_method = expression_type->kind == procdef &&
                           static_cast<tprocdef*>(expression_type)->owning_struct != nullptr &&
                           !expression_type->proc_options.contains(po_staticmethod);
    if (is_method && current_def->owning_struct != nullptr &&
        def_derives_from(current_def->owning_struct,
                         static_cast<tprocdef*>(expression_type)->owning_struct)) {
      search.found = first_parameter_with(current_def, vo_is_self);
      if (search.found == nullptr) report_internal_error(ie_method_self_missing);
    } else {
      walk_nodes_ordered(pm_postprocess, slot, capture_nested_locals_callback, method);
    }
  }
  if (search.found != nullptr && expression_type->kind != procvardef)
    method->add_captured_symbol(search.found, static_cast<tabstractvarsym*>(search.found)->var_type,
                                expression->fileposinfo);
}

// The routines nested in the wrapped routine are nested in the method,
// which holds their tables and body now: their records move under the
// method's, and the frame they reached the wrapped routine's variables
// and their own siblings through is the method's.
void move_nested_routines(tprocdef* nested, tprocdef* method, tprocinfo* routine_info,
                          tcgprocinfo* method_info) {
  tprocinfo* nested_info = find_nested_procinfo_outward(routine_info, nested);
  if (nested_info == nullptr) return;
  std::vector<tprocinfo*> inner_infos;
  collect_nested_procinfos(nested_info, inner_infos);
  move_nested_procinfos(nested_info, method_info);
  tframe_retarget retarget{nested, method};
  if (method_info->code != nullptr)
    walk_nodes_ordered(pm_preprocess, method_info->code, retarget_parent_frames, &retarget);
  for (tprocinfo* inner : inner_infos) {
    auto* inner_info = static_cast<tcgprocinfo*>(inner);
    if (inner_info->code != nullptr)
      walk_nodes_ordered(pm_preprocess, inner_info->code, retarget_parent_frames, &retarget);
  }
}

}  // namespace

tobjectdef* routine_to_function_reference(tprocinfo* routine_info, tnode* expression,
                                          tsym*& capturer, tnode*& assignment_target) {
  capturer = nullptr;
  assignment_target = nullptr;
  if (!is_routine_or_routine_variable(expression->resultdef))
    report_internal_error(ie_routine_expression_expected);
  auto* expression_type = static_cast<tabstractprocdef*>(expression->resultdef);

  tsym* routine_sym = nullptr;
  walk_nodes_ordered(pm_preprocess, expression, find_routine_load, &routine_sym);
  if (routine_sym == nullptr) report_internal_error(ie_no_routine_load);
  const std::string suffix = position_name_suffix(routine_sym->file_pos);
  tobjectdef* interface_def = function_reference_interface_for(expression_type, suffix);

  tprocinfo* current = routine_info;
  tprocdef* current_def = current != nullptr ? current->procdef : nullptr;
  const bool generic = current_def != nullptr && current_def->def_options.contains(df_generic);
  tprocdef* nested = nullptr;
  tsym* capturer_sym = nullptr;

  if (routine_sym->kind == procsym && routine_sym->owner != nullptr &&
      routine_sym->owner->symtable_type == localsymtable) {
    nested = find_named_nested_routine(expression, expression_type, generic, current, current_def,
                                       capturer_sym);
  } else if (expression_type->kind == procvardef &&
             expression_type->proc_options.contains(po_delphi_nested_cc)) {
    emit_message_at(expression->fileposinfo, msg_type_a_nested_function_variable_can_not);
    return interface_def;
  }
  if (generic) return interface_def;

  if (capturer_sym == nullptr) capturer_sym = get_or_create_capturer(current_def);
  if (capturer_sym->kind != localvarsym && capturer_sym->kind != staticvarsym)
    report_internal_error(ie_routine_capturer_not_a_variable);
  tdef* capturer_type = static_cast<tabstractvarsym*>(capturer_sym)->var_type;
  if (!is_class_def(capturer_type)) report_internal_error(ie_routine_capturer_not_a_class);
  auto* capturer_class = static_cast<tobjectdef*>(capturer_type);
  capturer = capturer_sym;
  if (implemented_interface_entry(capturer_class, interface_def) != nullptr) return interface_def;
  capturer_class->add_implemented_interface(interface_def, true);

  // The implementing method.
  const std::string method_name = "Invoke__ZEKINTERNAL__" + suffix;
  auto* method_sym = static_cast<tprocsym*>(cprocsym->create(ctor_sym_create{}, method_name));
  tprocdef* method = create_implementing_method(expression_type, capturer_class, method_sym);
  tcgprocinfo* method_info = cprocinfo->create(ctor_procinfo_create{}, nullptr);
  method_info->procdef = method;
  set_up_method_result(method, method_info, nested, routine_info);
  method->set_captures_converted(true);
  capturer_class->member_table->add_symbol(method_sym, true);
  append_nested_procinfo(current, method_info);
  tparavarsym* method_self = replace_method_self_parameters(method, nested);

  build_forwarding_body(expression, expression_type, nested, routine_info, method_info, method,
                        method_sym, method_self, capturer_sym, capturer_class, assignment_target);
  method->alias_names.prepend_string(method->assembler_name());
  if (nested != nullptr) move_nested_routines(nested, method, routine_info, method_info);

  record_method_captures(expression, expression_type, nested, method_info, method, method_self,
                         capturer_sym, capturer_class, current_def);
  log_generated_tree(method_info);
  if (nested != nullptr) {
    if (tprocinfo* nested_info = find_nested_procinfo_outward(routine_info, nested))
      log_generated_tree(nested_info);
  }

  map_invoke_method(capturer_class, interface_def, method_name);
  capture_symbols_into_capturers(method, current, capturer_class, nested);
  return interface_def;
}

// ---------------------------------------------------------------------------
// Anonymous routines converted to function references

tobjectdef* anonymous_routine_to_function_reference(tprocinfo* routine_info, tprocdef* anonymous,
                                                    tsym*& capturer) {
  capturer = nullptr;
  tsym* const anonymous_sym = anonymous->proc_sym;
  const tfileposinfo own_position =
      anonymous_sym != nullptr ? anonymous_sym->file_pos : anonymous->decl_position;
  const std::string suffix = position_name_suffix(own_position);
  tobjectdef* interface_def = function_reference_interface_for(anonymous, suffix);

  tprocdef* current_def = routine_info != nullptr ? routine_info->procdef : nullptr;
  if (current_def == nullptr) return interface_def;
  if (current_def->def_options.contains(df_generic)) {
    if (anonymous->proc_options.contains(po_anonymous))
      if (const auto* captured = anonymous->captured_syms())
        for (const tcapturedsyminfo& entry : *captured) report_uncapturable(entry, nullptr);
    return interface_def;
  }

  tsym* capturer_sym = get_or_create_capturer(current_def);
  capturer = capturer_sym;
  if (capturer_sym->kind != localvarsym && capturer_sym->kind != staticvarsym)
    report_internal_error(ie_capturer_not_a_variable);
  tdef* capturer_type = static_cast<tabstractvarsym*>(capturer_sym)->var_type;
  if (!is_class_def(capturer_type)) report_internal_error(ie_capturer_not_a_class);
  auto* capturer_class = static_cast<tobjectdef*>(capturer_type);
  if (implemented_interface_entry(capturer_class, interface_def) != nullptr) {
    if (anonymous->proc_options.contains(po_anonymous))
      report_internal_error(ie_anonymous_converted_twice);
    return interface_def;
  }

  capturer_class->add_implemented_interface(interface_def, true);
  if (!anonymous->proc_options.contains(po_anonymous))
    report_internal_error(ie_anonymous_option_missing);
  anonymous->move_to_symtable(capturer_class->member_table);
  anonymous->owning_struct = capturer_class;
  anonymous->proc_options.exclude(po_anonymous);
  anonymous->proc_options.exclude(po_delphi_nested_cc);
  anonymous->proc_options.exclude(po_staticmethod);
  anonymous->proc_options.exclude(po_classmethod);
  anonymous->set_captures_converted(true);
  const std::string method_name = "Invoke__ZEKINTERNAL__" + suffix;
  if (anonymous_sym != nullptr) {
    anonymous_sym->move_to_symtable_renamed(capturer_class->member_table, upper_string(method_name));
    anonymous_sym->real_name = method_name;
    anonymous_sym->sym_options.exclude(sp_internal);
  }
  anonymous->para_symtable->symtable_level = 2;
  if (anonymous->local_symtable != nullptr) anonymous->local_symtable->symtable_level = 2;

  tparavarsym* own_self = first_parameter_with(anonymous, vo_is_self);
  tparavarsym* own_frame = first_parameter_with(anonymous, vo_is_parentfp);
  if (own_frame != nullptr) remove_parameter(anonymous, own_frame);

  // The routines nested in the anonymous routine stay nested in the method,
  // which has no frame of the routine it was written in: what they use of
  // that routine (or of the routines around it), and the anonymous
  // routine's own Self, is reached through the capturer like what the body
  // itself uses, so it is captured for them too; a routine of those that
  // they call cannot be reached and is refused as when the body calls it.
  std::vector<tprocinfo*> nested_infos;
  if (tprocinfo* info = nested_procinfo_of_procdef(routine_info, anonymous))
    collect_nested_procinfos(info, nested_infos);
  capture_uses_of_nested_routines(anonymous, nested_infos, own_self);

  if (anonymous->impl_data != nullptr && anonymous->impl_data->captured_syms) {
    tprocinfo* outermost = nullptr;
    std::vector<tcapturedsyminfo>& captured = *anonymous->impl_data->captured_syms;
    for (tcapturedsyminfo& entry : captured) {
      report_uncapturable(entry, nullptr);
      if (own_self != nullptr && entry.sym == own_self) {
        if (outermost == nullptr) outermost = routine_info->outermost_non_nested();
        tparavarsym* outer_self =
            outermost != nullptr && outermost->procdef != nullptr
                ? first_parameter_with(outermost->procdef, vo_is_self)
                : nullptr;
        if (outer_self == nullptr) report_internal_error(ie_no_outermost_self);
        auto* anonymous_info =
            static_cast<tcgprocinfo*>(nested_procinfo_of_procdef(routine_info, anonymous));
        if (anonymous_info == nullptr) report_internal_error(ie_anonymous_info_missing);
        if (anonymous_info->code != nullptr)
          retarget_symbol_loads(anonymous_info->code, own_self, outer_self);
        for (tprocinfo* inner : nested_infos) {
          auto* inner_info = static_cast<tcgprocinfo*>(inner);
          if (inner_info->code != nullptr)
            retarget_symbol_loads(inner_info->code, own_self, outer_self);
          tprocdef* inner_def = inner_info->procdef;
          if (inner_def == nullptr || inner_def->impl_data == nullptr ||
              !inner_def->impl_data->captured_syms)
            continue;
          for (tcapturedsyminfo& inner_entry : *inner_def->impl_data->captured_syms) {
            if (inner_entry.sym != own_self) continue;
            inner_entry.sym = outer_self;
            inner_entry.def = outer_self->var_type;
          }
        }
        entry.sym = outer_self;
        entry.def = outer_self->var_type;
      }
      TSymtable* owner = entry.sym->owner;
      if (owner != current_def->para_symtable && owner != current_def->local_symtable)
        current_def->add_captured_symbol(entry.sym, entry.def, entry.position);
    }
  }
  if (own_self != nullptr) remove_parameter(anonymous, own_self);
  // The method's own Self is the capturer instance.
  anonymous->rebuild_param_list();
  add_hidden_self_parameters(anonymous);
  anonymous->rebuild_param_list();

  map_invoke_method(capturer_class, interface_def, method_name);
  capture_symbols_into_capturers(anonymous, routine_info, capturer_class, nullptr);
  return interface_def;
}
