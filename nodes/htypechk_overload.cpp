// The candidates of an overloaded call or operator: collecting the routines
// a name or an operator may mean (from a structure and its ancestors, its
// helpers, the enclosing scopes and the used units), rating each one
// argument by argument, choosing the best and reporting a failed choice.

#include <algorithm>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pgenutil.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Hidden parameters take no argument from the chain, so the backward walks over a parameter list
// pass over them before they match the next argument.
bool is_hidden_para(const tparavarsym* para) {
  return para->var_options.contains(vo_is_hidden_para);
}

bool is_by_reference(tvarspez kind) { return kind == vs_var || kind == vs_out; }

// A class, COM, CORBA or dispatch interface: the object kinds helpers extend.
bool is_class_like(const tdef* def) {
  return is_class_def(def) || is_interface_like_def(def);
}

// Gives nullptr when the table is missing, has no owner, or belongs to something other than a
// record or object type.
tabstractrecorddef* struct_of_table(const TSymtable* table) {
  if (table == nullptr || table->def_owner == nullptr) return nullptr;
  if (!is_record_or_object_def(table->def_owner)) return nullptr;
  return static_cast<tabstractrecorddef*>(table->def_owner);
}

// ---------------------------------------------------------------------------
// Collecting

class tcollector {
public:
  tcollector(tcallcandidates& cc, const tcallcandidatesflags& flags) : cc_(cc), flags_(flags) {}

  // The three public steps run in this order: collect gathers routines in collected_,
  // add_collected filters them into the candidate list of cc, and add_inheritance_distance then
  // compares the owners of the candidates listed. fill_candidates makes one collector for each
  // search.
  void collect(tprocsym* sym, TSymtable* table, const std::string& name);
  void add_collected(tdef* context, tdef* instance_type);
  void add_inheritance_distance(tprocsym* sym);

private:
  bool process_symbol(tprocsym* sym, bool& found, bool in_extended, bool anon_filter);
  void search_structure(tabstractrecorddef* start, const std::string& name);
  bool search_helper_chain(tobjectdef* helper, const std::string& name);
  void search_scopes(TSymtable* table, const std::string& name);
  bool matches_routine_being_compiled(tprocdef* pd) const;
  bool already_collected(const tprocdef* pd) const {
    return std::find(collected_.begin(), collected_.end(), pd) != collected_.end();
  }
  bool visible(tprocdef* pd, tdef* context) const;
  void add_candidate(tprocdef* pd);

  tcallcandidates& cc_;
  tcallcandidatesflags flags_;
  // Holds the routines in the order they were found, nearest scope first. The hiding rule in
  // call_candidates_choose_best depends on this order.
  std::vector<tprocdef*> collected_;
  tdef* helper_context_ = nullptr;
};

// Used for an inherited call without a name. A message handler is matched by its message number or
// text, so the parameter lists are not compared for it. Other routines must have parameter lists
// graded te_equal or better, with hidden parameters left out.
bool tcollector::matches_routine_being_compiled(tprocdef* pd) const {
  tprocdef* current = current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
  if (current == nullptr) return false;
  if (current->proc_options.contains(po_msgint))
    return pd->proc_options.contains(po_msgint) &&
           pd->message_info.number == current->message_info.number;
  if (current->proc_options.contains(po_msgstr))
    return pd->proc_options.contains(po_msgstr) && pd->message_info.text &&
           current->message_info.text && *pd->message_info.text == *current->message_info.text;
  tcompare_paras_options options;
  options.include(cpo_ignorehidden);
  return grade_parameter_lists(current->para_list, pd->para_list, cp_all, options) >= te_equal;
}

// Takes the overloads of one routine symbol; answers whether one taken is
// marked overload.
bool tcollector::process_symbol(tprocsym* sym, bool& found, bool in_extended, bool anon_filter) {
  bool has_overload = false;
  if (sym->may_specialize_implicitly()) {
    bool specialised_overload = false;
    if (infer_generic_routine_specialization(sym, cc_.params, collected_, cc_.spez_context, cc_,
                                             specialised_overload)) {
      found = true;
      has_overload = has_overload || specialised_overload;
    }
  }
  for (int32_t i = 0; i < sym->overloads.count(); ++i) {
    tprocdef* pd = sym->overloads.item_at(i);
    if (!specialize_generic_routine(pd, cc_.spez_context)) continue;
    // These routines do not compete, but they are remembered: call_candidates_choose_best may put
    // one in the place of the winner. The list is made on first use, belongs to cc and is freed in
    // call_candidates_destroy.
    if (pd->proc_options.contains(po_ignore_for_overload_resolution)) {
      if (cc_.ignored_procdefs == nullptr) cc_.ignored_procdefs = new std::vector<tprocdef*>;
      cc_.ignored_procdefs->push_back(pd);
      continue;
    }
    if (anon_filter && flags_.contains(cc_anoninherited) && !matches_routine_being_compiled(pd))
      continue;
    found = true;
    // Records the first symbol that supplies a usable routine, which need not be the symbol the
    // search began with.
    if (cc_.procsym == nullptr) cc_.procsym = sym;
    if (pd->proc_options.contains(po_overload)) has_overload = true;
    // Two generics whose specialisations have the same heading give one
    // routine (the later heading completes the earlier one): it is taken,
    // and freed, once.
    if ((in_extended || cc_.spez_context != nullptr) && already_collected(pd)) continue;
    collected_.push_back(pd);
  }
  return has_overload;
}

// The helper and its parents; true when the search of the structure ends.
bool tcollector::search_helper_chain(tobjectdef* helper, const std::string& name) {
  bool answered = false;
  for (tobjectdef* h = helper; h != nullptr; h = h->parent) {
    if (h->member_table == nullptr) continue;
    tsym* sym = h->member_table->find_symbol(name);
    if (sym == nullptr || sym->kind != procsym) continue;
    auto* routines = static_cast<tprocsym*>(sym);
    if (routines->overloads.count() == 0) continue;
    bool found = false;
    const bool has_overload = process_symbol(routines, found, false, true);
    answered = !has_overload;
    // A routine without the overload marking hides those of the same name in the parent helpers,
    // so the walk stops here. If a marked one was found, the parents are searched as well.
    if (found && !has_overload) break;
  }
  return answered;
}

// At each level the helpers of the type come first, then its own members, then the parent. A level
// that supplies a routine but none marked overload ends the search, as it hides everything farther
// away.
void tcollector::search_structure(tabstractrecorddef* start, const std::string& name) {
  tabstractrecorddef* structure = start;
  tabstractrecorddef* extended = nullptr;
  bool in_extended = false;
  while (structure != nullptr) {
    if (flags_.contains(cc_searchhelpers) &&
        (is_record_def(structure) || is_class_like(structure))) {
      if (mode_on(m_multi_helpers)) {
        if (TZEObjectList* helpers = helpers_of_type(structure)) {
          // With several helpers active they are tried from the last in the list to the first, so
          // a later helper takes precedence over an earlier one.
          for (int32_t i = helpers->count() - 1; i >= 0; --i) {
            auto* helper = dynamic_cast<tobjectdef*>(helpers->item_at(i));
            if (helper == nullptr) continue;
            // A helper declared at unit level is usable as it is. One nested in another type must
            // be visible from the structure the search is made for.
            const bool usable =
                is_unit_symtable(helper->owner) ||
                (helper->type_symbol != nullptr &&
                 symbol_visible_from_struct(helper->type_symbol, helper_context_));
            if (usable && search_helper_chain(helper, name)) return;
          }
        }
      } else {
        tdef* helper = nullptr;
        if (last_visible_helper_for(structure, helper_context_, helper) && helper != nullptr &&
            helper->kind == objectdef &&
            search_helper_chain(static_cast<tobjectdef*>(helper), name))
          return;
      }
    }
    if (structure->member_table != nullptr) {
      tsym* sym = structure->member_table->find_symbol(name);
      if (sym != nullptr && sym->kind == procsym) {
        bool found = false;
        const bool has_overload =
            process_symbol(static_cast<tprocsym*>(sym), found, in_extended, true);
        if (found && !has_overload) return;
      }
    }
    if (is_any_helper_def(structure)) {
      auto* helper = static_cast<tobjectdef*>(structure);
      // A method inside a helper also sees the type the helper extends. Members of that type are
      // taken right after those of the helper itself and before its parent helpers. Only the first
      // helper on the way up sets the extended type.
      if (extended == nullptr && helper->extended_def != nullptr &&
          is_record_or_object_def(helper->extended_def)) {
        extended = static_cast<tabstractrecorddef*>(helper->extended_def);
        if ((is_record_def(extended) || is_class_like(extended)) &&
            extended->member_table != nullptr) {
          tsym* sym = extended->member_table->find_symbol(name);
          if (sym != nullptr && sym->kind == procsym &&
              static_cast<tprocsym*>(sym)->overloads.count() > 0) {
            bool found = false;
            const bool has_overload =
                process_symbol(static_cast<tprocsym*>(sym), found, true, true);
            if (found && !has_overload) return;
          }
        }
      }
    }
    tabstractrecorddef* next = nullptr;
    if (structure->kind == objectdef) next = static_cast<tobjectdef*>(structure)->parent;
    // When the chain of parent helpers is exhausted, the walk goes on once with the extended type
    // and its ancestors. The members of that type were already taken above, so in_extended makes
    // process_symbol drop repeated routines. The flag also keeps this step from happening twice.
    if (next == nullptr && extended != nullptr && !in_extended) {
      next = extended;
      in_extended = true;
    }
    structure = next;
  }
}

void tcollector::search_scopes(TSymtable* table, const std::string& name) {
  if (symtable_stack == nullptr || symtable_stack->top_item == nullptr) return;
  psymtablestackitem item = nullptr;
  if (table != nullptr) item = symtable_stack->find_entry(table);
  // The walk begins at the given table if it is on the stack, and otherwise at the innermost
  // scope.
  if (item == nullptr) item = symtable_stack->top_item;
  const bool explicit_unit = flags_.contains(cc_explicitunit) && is_unit_symtable(table);
  const bool is_operator = cc_.operator_token != NOTOKEN;
  for (; item != nullptr; item = item->next) {
    TSymtable* scope = item->symtable;
    // For a name qualified by a unit, the walk ends as soon as it leaves the tables of that
    // module, so routines of other units cannot join in.
    if (explicit_unit && scope->module_id != table->module_id) break;
    const TSymtabletype kind = scope->symtable_type;
    if (kind != globalsymtable && kind != staticsymtable && kind != localsymtable) continue;
    // Tables without any operator are skipped by their flag, which spares a name lookup in each of
    // them.
    if (is_operator && !scope->table_options.contains(sto_has_operator)) continue;
    tsym* sym = scope->find_symbol(name);
    if (sym == nullptr || sym->kind != procsym) continue;
    auto* routines = static_cast<tprocsym*>(sym);
    // A symbol with no overloads is normally passed over, but a generic dummy is still processed
    // because process_symbol may infer a specialisation from the arguments.
    if (routines->overloads.count() == 0 && !routines->sym_options.contains(sp_generic_dummy))
      continue;
    bool found = false;
    const bool has_overload = process_symbol(routines, found, false, false);
    // The nearest scope that supplies a routine hides the farther ones unless one of its routines
    // is marked overload. With cc_objcidcall the search goes on through all scopes regardless.
    if (found && !has_overload && !flags_.contains(cc_objcidcall)) break;
  }
}

void tcollector::collect(tprocsym* sym, TSymtable* table, const std::string& name) {
  const bool is_operator = cc_.operator_token != NOTOKEN;
  // The visibility context of the helpers searched.
  helper_context_ = current_struct_def;
  // A method is looked up only in its structure, the ancestors and the helpers. The enclosing
  // scopes are not searched, so a plain routine of the same name does not compete with it.
  if (!flags_.contains(cc_objcidcall) && !is_operator && sym != nullptr &&
      is_struct_symtable(sym->owner)) {
    helper_context_ = struct_of_table(sym->owner);
    search_structure(struct_of_table(sym->owner), name);
    return;
  }
  if (is_operator) {
    // Operators declared inside records are found through the operands. The scopes are searched
    // afterwards in any case, so operators of both origins compete. With r1 + r2 of one record
    // type that record is searched twice, and add_collected removes the repetition.
    for (tcallparanode* p = cc_.params; p != nullptr; p = p->next()) {
      tdef* type = p->left != nullptr ? p->left->resultdef : nullptr;
      if (!is_record_def(type)) continue;
      auto* record = static_cast<tabstractrecorddef*>(type);
      if (record->member_table != nullptr &&
          record->member_table->table_options.contains(sto_has_operator))
        search_structure(record, name);
    }
  }
  search_scopes(table, name);
}

bool tcollector::visible(tprocdef* pd, tdef* context) const {
  if (flags_.contains(cc_ignorevisibility)) return true;
  // A fresh specialisation has no owner yet, so its visibility is that of the generic routine it
  // was made from.
  if (pd->has_bound_generic_parameter() && pd->owner == nullptr) {
    auto* generic = pd->generic_def;
    if (generic == nullptr) return false;
    return !is_struct_symtable(generic->owner) || procdef_visible_from_struct(generic, context);
  }
  if (pd->owner == nullptr) return false;
  return !is_struct_symtable(pd->owner) || procdef_visible_from_struct(pd, context);
}

// Frees a routine made for this call by an implicit specialisation.
void free_call_specialization(tprocdef* pd) {
  // The routine is taken out of the overload list of its symbol first, so that the symbol does not
  // keep a pointer to a freed definition. A routine missing from that list is an internal error.
  auto* sym = static_cast<tprocsym*>(pd->proc_sym);
  if (sym == nullptr || sym->overloads.remove_first(pd) < 0)
    report_internal_error(ie_overload_specialization_not_listed);
  // The owning table's list frees the definition it removes.
  if (pd->owner != nullptr)
    pd->owner->remove_def(pd);
  else
    delete pd;
}

void tcollector::add_candidate(tprocdef* pd) {
  auto* candidate = new tcandidate;
  // New candidates go to the head of the list, which reverses the order of collection: the first
  // in the list comes from the farthest place searched. The choice of the best relies on this.
  candidate->next = cc_.candidates;
  cc_.candidates = candidate;
  ++cc_.candidate_count;
  candidate->data = pd;
  int32_t index = pd->para_list->count() - 1;
  if (!pd->proc_options.contains(po_varargs)) {
    while (index >= 0 && is_hidden_para(pd->para_list->item_at(index))) --index;
    // Arguments are matched from the last to the first, so trailing parameters left to their
    // defaults are skipped here. With three visible parameters and two arguments, one is skipped
    // and rating starts at the second. A skipped parameter without a default value is an internal
    // error, since add_collected has already checked the counts.
    for (int32_t skip = pd->max_param_count - cc_.param_count; skip > 0; --skip) {
      while (index >= 0 && is_hidden_para(pd->para_list->item_at(index))) --index;
      if (index < 0 || pd->para_list->item_at(index)->default_value == nullptr)
        report_internal_error(ie_overload_defaults_missing);
      --index;
    }
  }
  candidate->first_param_index = index;
}

void tcollector::add_collected(tdef* context, tdef* instance_type) {
  for (tprocdef* pd : collected_) {
    // Fewer arguments than min_param_count rule a routine out. More than max_param_count do so as
    // well unless it takes varargs. Without cc_allowdefaultparas the count must equal
    // max_param_count exactly.
    bool take = cc_.param_count >= pd->min_param_count;
    if (take) {
      if (flags_.contains(cc_allowdefaultparas))
        take = pd->max_param_count >= cc_.param_count || pd->proc_options.contains(po_varargs);
      else
        take = pd->max_param_count == cc_.param_count;
    }
    // A member not visible from the calling context may still be taken if it is visible from the
    // type of the instance, when one is given.
    take = take && (visible(pd, context) ||
                    (instance_type != nullptr && instance_type != context &&
                     visible(pd, instance_type)));
    // The same routine can be collected twice, for instance an operator of a record that is the
    // type of both operands. A second entry would tie with the first and make the choice look
    // ambiguous.
    bool listed = false;
    for (pcandidate c = cc_.candidates; c != nullptr && !listed; c = c->next)
      listed = c->data == pd;
    if (take && !listed) {
      add_candidate(pd);
    } else if (!take && cc_.spez_context != nullptr && !pd->has_module_id()) {
      free_call_specialization(pd);
    }
  }
}

void tcollector::add_inheritance_distance(tprocsym* sym) {
  if (sym == nullptr || sym->owner == nullptr) return;
  TSymtable* reference = sym->owner;
  if (flags_.contains(cc_objcidcall)) {
    if (reference->def_owner != nullptr) reference = reference->def_owner->owner;
  } else if (reference->symtable_type == ObjectSymtable) {
    // Climbs from the class of the called symbol to the nearest ancestor that owns a candidate. If
    // the class itself declares none and its parent does, the parent becomes the reference.
    for (TSymtable* table = reference; table != nullptr;) {
      if (table->def_owner == nullptr) report_internal_error(ie_overload_table_without_owner);
      bool owns = false;
      for (pcandidate c = cc_.candidates; c != nullptr && !owns; c = c->next)
        owns = c->data->owner == table;
      if (owns) {
        reference = table;
        break;
      }
      tobjectdef* parent = table->def_owner->kind == objectdef
                               ? static_cast<tobjectdef*>(table->def_owner)->parent
                               : nullptr;
      table = parent != nullptr ? parent->member_table : nullptr;
    }
  }
  // A candidate from any other owner than the reference gets one step of distance. Distances are
  // compared only after all conversion grades, so this settles ties in favour of the nearest class
  // and does not outweigh a better match.
  for (pcandidate c = cc_.candidates; c != nullptr; c = c->next)
    if (c->data->owner != reference) ++c->ordinal_distance;
}

// The structure whose members' visibility the candidates are judged from.
tdef* visibility_context(const TSymtable* table) {
  tdef* owner = nullptr;
  if (table != nullptr && table->def_owner != nullptr &&
      (is_struct_symtable(table) ||
       (table->symtable_type == withsymtable && is_record_or_object_def(table->def_owner))))
    owner = table->def_owner;
  // The owner of the table is used only when it is declared at unit level or nested in a type, and
  // in the current module. In all other cases visibility is judged from the structure being
  // compiled, or from none.
  if (owner != nullptr && owner->owner != nullptr) {
    const TSymtabletype kind = owner->owner->symtable_type;
    if ((kind == globalsymtable || kind == staticsymtable || kind == ObjectSymtable ||
         kind == recordsymtable) &&
        owner->owner->belongs_to_current_module())
      return owner;
  }
  return current_struct_def;
}

void fill_candidates(tcallcandidates& cc, tprocsym* sym, TSymtable* table, ttoken op,
                     tcallparanode* params, const tcallcandidatesflags& flags,
                     tdef* instance_type) {
  // The arguments stay the caller's property: cc only points to the chain, which must live as long
  // as the candidates are rated. The candidate list and count are not reset here, so a cc used
  // before must go through call_candidates_destroy first.
  cc.operator_token = op;
  cc.params = params;
  int32_t count = 0;
  bool any_variant = false;
  for (tcallparanode* p = params; p != nullptr; p = p->next()) {
    ++count;
    if (p->left != nullptr && p->left->resultdef != nullptr &&
        p->left->resultdef->kind == variantdef)
      any_variant = true;
  }
  cc.param_count = count;
  // For an operator, conversions to and from Variant are allowed only if an operand is itself a
  // Variant. Otherwise the Variant operators would accept almost any pair of operands.
  cc.allow_variant = op == NOTOKEN || any_variant;
  std::string name;
  if (op != NOTOKEN)
    name = overloaded_operator_names[op];
  else if (flags.contains(cc_objcidcall))
    name = "CH$" + sym->name();
  else
    name = sym->name();
  tcollector collector(cc, flags);
  collector.collect(sym, table, name);
  collector.add_collected(visibility_context(table), instance_type);
  collector.add_inheritance_distance(op == NOTOKEN ? sym : nullptr);
}

// ---------------------------------------------------------------------------
// Rating

void add_distance(tcandidate* c, uint64_t low, uint64_t high) {
  // The distance is a 96-bit sum in two parts. An unsigned sum smaller than its old value has
  // wrapped: adding 1 to 2^64 - 1 gives 0, and the carry goes to the overflow part.
  // candidate_compare therefore compares the overflow part first.
  const uint64_t before = c->ordinal_distance;
  c->ordinal_distance += low;
  if (c->ordinal_distance < before) ++c->ordinal_distance_overflow;
  c->ordinal_distance_overflow += static_cast<uint32_t>(high);
}

// Widens both signed and unsigned 64-bit bounds to 128 bits, so that the difference of two bounds
// cannot overflow.
__int128 wide_value(const Tconstexprint& v) {
  return v.is_signed ? static_cast<__int128>(v.svalue()) : static_cast<__int128>(v.value);
}

// The steps are uneven on purpose of the arithmetic in grade_of_argument: single 1, double 2 and
// extended 4 give each pair of kinds a different gap.
int32_t float_precision_grade(tfloattype kind) {
  if (kind == s80real || kind == sc80real) return 4;
  if (kind == s64real) return 2;
  return 1;
}

bool is_binary_float_kind(tfloattype kind) {
  return kind == s32real || kind == s64real || kind == s80real || kind == sc80real;
}

// A class known only by its forward declaration is replaced by its full definition, because a walk
// along the parents needs the latter. If there is none, the given type is kept.
tdef* full_class_of(tdef* def) {
  tdef* full = full_definition_of_formal(def, false);
  return full != nullptr ? full : def;
}

// The routine a call value calls, for the TP procedure-variable rules.
tabstractprocdef* routine_of_call_value(tnode* value) {
  // Before the call has been resolved only its symbol is known, and the first overload then stands
  // for it. The result is nullptr when the value is no call or its symbol has no routines.
  if (value->nodetype != calln) return nullptr;
  auto* call = static_cast<tcallnode*>(value);
  if (call->called_procdef != nullptr) return call->called_procdef;
  if (call->called_procsym != nullptr && call->called_procsym->overloads.count() > 0)
    return call->called_procsym->overloads.item_at(0);
  return nullptr;
}

bool array_constructor_not_variant(tnode* value) {
  return value->nodetype == arrayconstructorn &&
         (value->resultdef == nullptr || !def_is_variant_array(value->resultdef));
}

// Grades a by-reference argument for which the ordinary conversion test found less than te_equal.
// A variable must fit without a converted copy, so only a few pairs are accepted and the rest are
// te_incompatible.
tequaltype by_reference_grade(tnode* value, tdef* from, tdef* to) {
  if (def_is_open_array(to)) {
    tdef* element = static_cast<tarraydef*>(to)->element_def;
    // An open array parameter takes a dynamic array of equal elements at te_convert_l2, and a
    // single variable of the element type at te_convert_l3. An overload for the whole array is
    // thus preferred to one that treats the argument as an array of one element.
    if (def_is_dynamic_array(from) &&
        types_are_equal(static_cast<tarraydef*>(from)->element_def, element))
      return te_convert_l2;
    if (types_are_equal(from, element)) return te_convert_l3;
    return te_incompatible;
  }
  switch (to->kind) {
    case pointerdef:
      return from->kind == pointerdef ? te_convert_l1 : te_incompatible;
    case orddef:
    case enumdef:
      // Ordinals of different types are accepted by reference only in TP7 mode and only at equal
      // size, since the routine writes that many bytes through the reference.
      return mode_on(m_tp7) && def_is_ordinal(from) && from->byte_size() == to->byte_size()
                 ? te_convert_l1
                 : te_incompatible;
    case stringdef:
      return def_is_shortstring(to) && def_is_shortstring(from) ? te_equal : te_incompatible;
    case objectdef:
      return is_object_def(to) && is_object_def(from) && def_derives_from(from, to)
                 ? te_convert_l1
                 : te_incompatible;
    case filedef:
      return static_cast<tfiledef*>(to)->file_kind == ft_untyped && from->kind == filedef &&
                     static_cast<tfiledef*>(from)->file_kind == ft_typed
                 ? te_convert_l1
                 : te_incompatible;
    case formaldef:
      // An untyped parameter accepts anything with storage. It gets te_convert_l6, the lowest
      // grade short of a conversion operator, so that a typed overload wins where one fits.
      return is_constant_node(value) ? te_incompatible : te_convert_l6;
    default:
      return te_incompatible;
  }
}

// Gives a second chance to a value argument that the general conversion test graded below
// te_equal. The grade eq is returned unchanged wherever no special rule applies.
tequaltype value_grade(tnode* value, tdef* from, tdef* to, tequaltype eq) {
  const bool tp_procvar = mode_on(m_tp_procvar) || mode_on(m_mac_procvar);
  switch (to->kind) {
    case stringdef:
      if (from->kind == stringdef &&
          static_cast<tstringdef*>(from)->string_kind == static_cast<tstringdef*>(to)->string_kind &&
          static_cast<tstringdef*>(from)->code_page == static_cast<tstringdef*>(to)->code_page)
        return te_equal;
      return eq;
    case setdef:
    case formaldef:
      return array_constructor_not_variant(value) ? te_equal : eq;
    case arraydef: {
      tdef* element = static_cast<tarraydef*>(to)->element_def;
      if (!tp_procvar || element == nullptr || element->kind != procvardef ||
          !array_constructor_not_variant(value) ||
          static_cast<tbinarynode*>(value)->left == nullptr)
        return eq;
      // The constructor is a list linked through right with an element in left. Its grade is that
      // of its worst element, and one incompatible element ends the loop.
      tequaltype lowest = te_exact;
      for (tnode* n = value; n != nullptr && lowest != te_incompatible;
           n = static_cast<tbinarynode*>(n)->right) {
        tnode* item = static_cast<tbinarynode*>(n)->left;
        if (item == nullptr || item->resultdef == nullptr) continue;
        tequaltype grade;
        if (tabstractprocdef* routine = routine_of_call_value(item))
          grade = routine_matches_procvar(routine, static_cast<tabstractprocdef*>(element), false);
        else
          grade = type_compatibility(item->resultdef, element, item->nodetype);
        lowest = std::min(lowest, grade);
      }
      return lowest;
    }
    case procvardef: {
      // The rules are tried in turn while the grade is still te_incompatible: the routine of a
      // call in TP or Mac mode, a nested routine, then a function's own result variable in Mac
      // mode. If all fail, the grade of the general test stands.
      tequaltype grade = te_incompatible;
      auto* target = static_cast<tabstractprocdef*>(to);
      if (tp_procvar)
        if (tabstractprocdef* routine = routine_of_call_value(value))
          grade = routine_matches_procvar(routine, target, false);
      tprocdef* routine = nullptr;
      if (grade == te_incompatible && mode_on(m_nested_procvars) &&
          is_proc_to_procvar_conversion(value, routine) && routine != nullptr)
        grade = routine_matches_procvar(routine, target, false);
      routine = nullptr;
      if (grade == te_incompatible && mode_on(m_mac) &&
          is_own_function_result_load(value, routine) && routine != nullptr)
        grade = routine_matches_procvar(routine, target, false);
      return grade != te_incompatible ? grade : eq;
    }
    case objectdef:
      if (tp_procvar && def_is_invokable_interface(to))
        if (tabstractprocdef* routine = routine_of_call_value(value)) {
          const tequaltype grade = routine_matches_function_reference(routine, to);
          if (grade != te_incompatible) return grade;
        }
      return eq;
    default:
      return eq;
  }
}

// Fixes, in the argument, the overload of a routine name given to a
// routine-variable or function-reference parameter.
void choose_routine_for_parameter(tnode* value, tdef* to) {
  if (to == nullptr) return;
  const bool procvar = to->kind == procvardef;
  const bool funcref = !procvar && def_is_invokable_interface(to);
  if (!procvar && !funcref) return;
  tnode* load = value;
  ttypeconvnode* conversion = nullptr;
  // The routine name may already be wrapped in a conversion to a routine variable. Only an
  // implicit conversion whose target is still void is opened, as this marks a type not yet fixed;
  // an explicit cast by the programmer is left alone.
  if (value->nodetype == typeconvn) {
    conversion = static_cast<ttypeconvnode*>(value);
    if (conversion->convtype != tc_proc_2_procvar || conversion->flags.contains(nf_explicit) ||
        !def_is_void(conversion->totypedef))
      return;
    load = conversion->left;
  }
  if (load == nullptr || load->nodetype != loadn) return;
  auto* loadnode = static_cast<tloadnode*>(load);
  if (loadnode->symbol == nullptr || loadnode->symbol->kind != procsym) return;
  auto* routines = static_cast<tprocsym*>(loadnode->symbol);
  tprocdef* chosen = procvar ? routines->best_overload_for_procvar(static_cast<tprocvardef*>(to))
                             : routines->best_overload_for_funcref(static_cast<tobjectdef*>(to));
  if (chosen == nullptr) return;
  // This changes the argument node itself and not a copy, so it is repeated for each candidate and
  // once more for the winner. The conversion around the name must then take the type of the chosen
  // routine, or it would still show the former one.
  loadnode->choose_procdef(chosen, true);
  if (conversion != nullptr) {
    conversion->totypedef = tprocvardef::get_shared(chosen, pc_normal);
    conversion->resultdef = conversion->totypedef;
  }
}

// The copy of an array constructor that rating turns into a set.  Only
// the constructor's list, its constant elements and its ranges are copied;
// any other element that is already checked stands in as an empty node of
// its type, position and switches, which is all the set's type depends on.
// So a call nested in the constructor of an argument of another call is not
// copied again at every level of the nesting.
tnode* constructor_copy_for_set_rating(tnode* constructor) {
  tnode* head = nullptr;
  // The pointer tail always addresses the slot for the next node, first head and then the right
  // field of the last copy, so the list grows in order without a special case for its start.
  tnode** tail = &head;
  try {
    for (auto* node = static_cast<tbinarynode*>(constructor); node != nullptr;
         node = static_cast<tbinarynode*>(node->right)) {
      if (node->nodetype != arrayconstructorn) {
        *tail = node->copy_tree();
        break;
      }
      tnode* element = node->left;
      tnode* rest = node->right;
      // Both links are taken off while the node is cloned and put back right after, so the clone
      // carries neither the element nor the rest of the list. These are attached separately below.
      node->left = nullptr;
      node->right = nullptr;
      auto* item = static_cast<tbinarynode*>(node->clone());
      node->left = element;
      node->right = rest;
      *tail = item;
      tail = &item->right;
      if (element == nullptr) continue;
      const bool stands_in =
          element->resultdef != nullptr && element->nodetype != ordconstn &&
          element->nodetype != arrayconstructorrangen &&
          !element->transient_flags.contains(tnf_error) &&
          (element->resultdef->kind == orddef || element->resultdef->kind == enumdef);
      if (!stands_in) {
        item->left = element->copy_tree();
        continue;
      }
      tnode* stand_in = tnothingnode_impl->create(ctor_node_create{});
      stand_in->resultdef = element->resultdef;
      stand_in->fileposinfo = element->fileposinfo;
      stand_in->localswitches = element->localswitches;
      stand_in->verbosity = element->verbosity;
      item->left = stand_in;
    }
  } catch (...) {
    // What has been copied so far hangs from head and belongs to this function until it returns,
    // so it is freed before the exception goes on.
    delete head;
    throw;
  }
  return head;
}

// Grades one argument against one parameter and adds its distance to the candidate. The branches
// below run from the special cases to the general conversion test, and the first one that applies
// decides. A null formal stands for an extra argument of a varargs routine.
tequaltype grade_of_argument(tcallcandidates& cc, tcandidate* candidate, tcallparanode* para,
                             tparavarsym* formal, int32_t argument_number) {
  tprocdef* pd = candidate->data;
  tnode* value = para->left;
  tdef* from = value != nullptr ? value->resultdef : nullptr;
  tdef* to = formal != nullptr ? formal->var_type : nullptr;
  const bool extra_vararg = pd->proc_options.contains(po_varargs) &&
                            argument_number > pd->min_param_count && formal == nullptr;
  if (from == nullptr) report_internal_error(ie_overload_argument_without_type);
  if (to == nullptr && !extra_vararg) report_internal_error(ie_overload_parameter_without_type);

  // A routine-variable value that needs no arguments is rated as called.
  tnode* copy = nullptr;
  if (to != nullptr && from->kind == procvardef &&
      static_cast<tprocvardef*>(from)->min_param_count == 0 && to->kind != formaldef &&
      to->kind != procvardef) {
    auto* procvar = static_cast<tprocvardef*>(from);
    // With a single candidate there is nothing to tell apart, so the call is assumed. With
    // several, the call is tried only when the type it returns can be converted to the parameter.
    bool rate_called = cc.candidate_count == 1;
    if (!rate_called && procvar->return_def != nullptr) {
      tconverttype conversion;
      tprocdef* op = nullptr;
      rate_called = classify_type_conversion(procvar->return_def, to, nothingn, conversion, op,
                                             tcompare_defs_options{}) > te_incompatible;
    }
    if (rate_called) {
      // The call is inserted into a copy, because the same argument may be rated as an uncalled
      // variable for the next candidate. If no call can be inserted, the copy is dropped and the
      // original value is rated.
      copy = value->copy_tree();
      if (insert_implicit_procvar_call(copy, false)) {
        run_type_check(copy);
        value = copy;
        from = copy->resultdef;
      } else {
        delete copy;
        copy = nullptr;
      }
    }
  }
  const tnode_slot_guard<tnode> guard(copy);

  if (to != nullptr && copy == nullptr) {
    // Choosing an overload can change the type of the argument node, so from is read again
    // afterwards.
    choose_routine_for_parameter(value, to);
    from = value->resultdef;
  }

  tcompare_defs_options options;
  options.include(cdo_check_operator);
  if (cc.allow_variant) options.include(cdo_allow_variant);
  const bool by_reference = formal != nullptr && is_by_reference(formal->var_kind);
  // Set by the branches that have already applied their own rule for references, so that the final
  // variable test below is not applied on top of it.
  bool special_rule = false;
  tequaltype eq;
  if (formal == nullptr) {
    eq = value->nodetype == arrayconstructorn || def_is_array_of_const(from) ? te_incompatible
                                                                              : te_equal;
  } else if (extra_vararg && !def_is_array_of_const(from) &&
             value->nodetype != arrayconstructorn) {
    eq = te_equal;
  } else if (from == to) {
    eq = te_exact;
  } else if (def_is_integer(from) && def_is_integer(to) && !by_reference &&
             range_within(from, to)) {
    eq = te_equal;
    const auto* f = static_cast<const torddef*>(from);
    const auto* t = static_cast<const torddef*>(to);
    // The distance is the number of values the wider type has beyond the narrower. Byte to Word
    // gives 0 + (65535 - 255) = 65280, and Byte to SmallInt gives 32768 + (32767 - 255) = 65280 as
    // well. The count of sign mismatches, 0 against 1, then decides for Word.
    const unsigned __int128 distance = static_cast<unsigned __int128>(
        (wide_value(f->low) - wide_value(t->low)) + (wide_value(t->high) - wide_value(f->high)));
    add_distance(candidate, static_cast<uint64_t>(distance), static_cast<uint64_t>(distance >> 64));
    if (def_is_signed(from) != def_is_signed(to)) ++candidate->sign_mismatches;
  } else if (from->kind == floatdef && to->kind == floatdef && !by_reference &&
             is_binary_float_kind(static_cast<tfloatdef*>(from)->float_kind) &&
             is_binary_float_kind(static_cast<tfloatdef*>(to)->float_kind)) {
    eq = te_equal;
    const int32_t gf = float_precision_grade(static_cast<tfloatdef*>(from)->float_kind);
    const int32_t gt = float_precision_grade(static_cast<tfloatdef*>(to)->float_kind);
    // Widening costs the gap and narrowing sixteen times the gap. From single, double costs 1 and
    // extended 3. From extended, double costs 16 * 2 = 32 and single 16 * 3 = 48, so any widening
    // is closer than any narrowing.
    add_distance(candidate, gt >= gf ? gt - gf : 16 * (gf - gt), 0);
  } else if (from->kind == objectdef && to->kind == objectdef && !by_reference &&
             static_cast<tobjectdef*>(from)->object_kind ==
                 static_cast<tobjectdef*>(to)->object_kind &&
             def_derives_from(full_class_of(from), full_class_of(to))) {
    // Every ancestor gets the same grade, and the steps up the class chain become the distance. An
    // overload for the parent class (1 step) thus beats one for the grandparent (2 steps).
    eq = te_convert_l1;
    special_rule = true;
    tdef* target = full_class_of(to);
    uint64_t steps = 0;
    for (auto* c = static_cast<tobjectdef*>(full_class_of(from)); c != nullptr && c != target;
         c = c->parent)
      ++steps;
    add_distance(candidate, steps, 0);
  } else if (to->kind == setdef && value->nodetype == arrayconstructorn) {
    special_rule = true;
    tnode* set = constructor_copy_for_set_rating(value);
    // The constructor is turned into a set only in a copy, since another candidate may want the
    // same argument as an array. The copy serves for its type and is deleted once graded.
    replace_array_constructor_by_set(set);
    run_type_check(set);
    tconverttype conversion;
    tprocdef* op = nullptr;
    eq = set->resultdef != nullptr
             ? classify_type_conversion(set->resultdef, to, set->nodetype, conversion, op, options)
             : te_incompatible;
    delete set;
  } else if (def_is_open_array(to) && is_class_or_any_interface_def(
                                          static_cast<tarraydef*>(to)->element_def) &&
             value->nodetype == arrayconstructorn &&
             static_cast<tbinarynode*>(value)->left != nullptr) {
    special_rule = true;
    tdef* element = static_cast<tarraydef*>(to)->element_def;
    eq = te_exact;
    for (tnode* n = value; n != nullptr && eq != te_incompatible;
         n = static_cast<tbinarynode*>(n)->right) {
      tnode* item = static_cast<tbinarynode*>(n)->left;
      tequaltype grade = te_incompatible;
      if (item != nullptr && item->nodetype != arrayconstructorrangen &&
          item->resultdef != nullptr) {
        tconverttype conversion;
        tprocdef* op = nullptr;
        grade = classify_type_conversion(item->resultdef, element, item->nodetype, conversion, op,
                                         options);
      }
      // The grades rise from te_incompatible to te_exact, so the minimum is the worst grade, and a
      // single unsuitable element makes the whole argument unsuitable.
      eq = std::min(eq, grade);
    }
  } else if (def_is_ansistring(from) && def_is_ansistring(to) && by_reference &&
             static_cast<tstringdef*>(from)->code_page != static_cast<tstringdef*>(to)->code_page &&
             !pd->proc_options.contains(po_compilerproc) &&
             !pd->proc_options.contains(po_rtlproc)) {
    // Strings of different code pages can still be passed by reference, but at a lower grade, so
    // an overload with the matching code page wins. Compiler and run-time routines are left to the
    // general test.
    eq = te_convert_l1;
    special_rule = true;
  } else {
    tconverttype conversion;
    tprocdef* op = nullptr;
    eq = classify_type_conversion(from, to, value->nodetype, conversion, op, options);
    // Grades from te_equal upwards are final. Below that, a reference allows fewer conversions
    // than a value does, so each has its own function.
    if (eq < te_equal) {
      if (by_reference) {
        eq = by_reference_grade(value, from, to);
        special_rule = true;
      } else {
        eq = value_grade(value, from, to, eq);
      }
    }
  }
  // A universal parameter takes any plain value of the same size when nothing else fits. The low
  // grade te_convert_l5 keeps it behind properly typed overloads.
  if (eq == te_incompatible && formal != nullptr && formal->is_univ &&
      def_is_plain_value_type(from) && from->byte_size() == to->byte_size())
    eq = te_convert_l5;
  // A match reached only by calling the routine variable must not count as exact, so that it ranks
  // behind a candidate that takes the argument exactly as written.
  if (eq == te_exact && copy != nullptr) eq = te_equal;
  // Even with a fitting type, an argument passed by reference must be something that can be
  // written to. Untyped and open array parameters are exempt, as are the cases marked by
  // special_rule.
  if (by_reference && !special_rule && eq > te_incompatible && !check_var_argument(value, false) &&
      to->kind != formaldef && !def_is_open_array(to))
    eq = te_incompatible;
  return eq;
}

static_assert(sizeof(tcandidate::literal_counts) / sizeof(int32_t) == te_exact,
              "one literal count per grade above te_incompatible");

// A string or character literal (a constant with no string type yet) given
// by value to a parameter of a string type.
bool is_literal_for_string(const tnode* value, const tparavarsym* formal) {
  if (value == nullptr || value->resultdef == nullptr || formal == nullptr ||
      formal->var_type == nullptr || formal->var_type->kind != stringdef ||
      is_by_reference(formal->var_kind))
    return false;
  // A string constant whose type is still an array has not been bound to a string type. One that
  // already has a string type is rated as an ordinary typed argument.
  if (value->nodetype == stringconstn) return value->resultdef->kind == arraydef;
  return value->nodetype == ordconstn &&
         (def_is_char(value->resultdef) || def_is_widechar(value->resultdef));
}

// Walks the arguments and the parameters together from last to first and counts how many arguments
// reach each grade. It must run only once per candidate, because the counts and distances are
// added to and not reset.
void rate_candidate(tcallcandidates& cc, tcandidate* candidate) {
  tprocdef* pd = candidate->data;
  tparalist* formals = pd->para_list;
  int32_t index = candidate->first_param_index;
  int32_t argument_number = cc.param_count;
  const bool varargs = pd->proc_options.contains(po_varargs);
  for (tcallparanode* para = cc.params; para != nullptr; para = para->next(), --argument_number) {
    tparavarsym* formal = nullptr;
    const int32_t formal_index = index;
    // Extra arguments of a varargs routine have no parameter. With max_param_count 1 and three
    // arguments, numbers 3 and 2 get a null formal and leave index where it is, and number 1 meets
    // the declared parameter.
    if (!(varargs && argument_number > pd->max_param_count)) {
      while (index >= 0 && is_hidden_para(formals->item_at(index))) --index;
      if (index >= 0) formal = formals->item_at(index);
    }
    const tequaltype eq = grade_of_argument(cc, candidate, para, formal, argument_number);
    if (eq != te_incompatible && is_literal_for_string(para->left, formal)) {
      // Literals are counted apart and skip the ordinary counts. The lowest usable grade has the
      // value 1, hence the index eq - 1; te_incompatible has no slot and falls through to the
      // switch.
      ++candidate->literal_counts[eq - 1];
      if (formal != nullptr) --index;
      continue;
    }
    switch (eq) {
      case te_convert_operator: ++candidate->operator_count; break;
      case te_convert_l6: ++candidate->l6_count; break;
      case te_convert_l5: ++candidate->l5_count; break;
      case te_convert_l4: ++candidate->l4_count; break;
      case te_convert_l3: ++candidate->l3_count; break;
      case te_convert_l2: ++candidate->l2_count; break;
      case te_convert_l1: ++candidate->l1_count; break;
      case te_equal: ++candidate->equal_count; break;
      case te_exact: ++candidate->exact_count; break;
      default:
        // The first unsuitable argument, seen from the right, ends the rating, so the counts of an
        // invalid candidate are incomplete. The stored index and number let
        // call_candidates_report_wrong_argument find the argument again.
        candidate->invalid = true;
        candidate->wrong_param_index = formal != nullptr ? index : formal_index;
        candidate->wrong_param_number = argument_number;
        return;
    }
    if (formal != nullptr) --index;
  }
  while (index >= 0 && is_hidden_para(formals->item_at(index))) --index;
  // Each visible parameter must have met an argument, apart from the defaults skipped in
  // add_candidate. Anything left on either side means that the counts disagree, which is an
  // internal error.
  if (index >= 0 || argument_number != 0) report_internal_error(ie_overload_arguments_left);
}

// ---------------------------------------------------------------------------
// Choosing

bool candidate_has_same_parameters(const tcandidate* current, const tcandidate* best) {
  // Decides whether one candidate hides the other, and is not a measure of how well they fit the
  // arguments. Hidden parameters are ignored, since a caller cannot tell two routines apart by
  // them.
  tcompare_paras_options options;
  options.include(cpo_ignorehidden);
  if (best->data->proc_options.contains(po_compilerproc)) options.include(cpo_compilerproc);
  if (best->data->proc_options.contains(po_rtlproc)) options.include(cpo_rtlproc);
  if (grade_parameter_lists(current->data->para_list, best->data->para_list, cp_value_equal_const,
                            options) < te_equal)
    return false;
  if (best->data->proc_options.contains(po_objc)) {
    const auto& a = current->data->message_info.text;
    const auto& b = best->data->message_info.text;
    // Objective-C methods must also agree in their message text: both have none, or both have the
    // same one. Otherwise they are different methods in spite of equal parameters.
    if ((a == nullptr) != (b == nullptr) || (a != nullptr && *a != *b)) return false;
  }
  // A specialised and an ordinary routine with equal parameters do not hide each other here.
  // candidate_compare settles such a tie in favour of the ordinary one.
  if (mode_on(m_implicit_function_specialization) &&
      current->data->has_bound_generic_parameter() != best->data->has_bound_generic_parameter())
    return false;
  return true;
}

template <typename T>
int32_t fewer(T current, T best) {
  // A positive result favours current: fewer(0, 2) is 1, fewer(2, 0) is -1 and equal values give
  // 0. Where more is better, as with exact matches, the caller negates the result.
  return current < best ? 1 : (current > best ? -1 : 0);
}

enum tvariantequaltype : uint8_t {
  tve_incompatible,
  tve_chari64,
  tve_ustring,
  tve_wstring,
  tve_astring,
  tve_sstring,
  tve_boolformal,
  tve_extended,
  tve_dblcurrency,
  tve_single,
  tve_cardinal,
  tve_longint,
  tve_smallint,
  tve_word,
  tve_shortint,
  tve_byte,
};

// Sorts a parameter type into the classes that candidate_compare_single_variant ranks. 64-bit
// integers and characters share one class, so two overloads that differ only in these remain tied.
// Types without a class give tve_incompatible and lose to those that have one.
tvariantequaltype variant_class_of_type(const tdef* def) {
  switch (def->kind) {
    case orddef:
      switch (static_cast<const torddef*>(def)->ord_kind) {
        case u8bit: return tve_byte;
        case u16bit: return tve_word;
        case u32bit: return tve_cardinal;
        case u64bit: return tve_chari64;
        case s8bit: return tve_shortint;
        case s16bit: return tve_smallint;
        case s32bit: return tve_longint;
        case s64bit: return tve_chari64;
        case uchar:
        case uwidechar: return tve_chari64;
        case scurrency: return tve_dblcurrency;
        case uvoid:
        case u128bit:
        case s128bit:
        case customint: return tve_incompatible;
        default:
          return def_is_boolean(def) ? tve_boolformal : tve_incompatible;
      }
    case floatdef:
      switch (static_cast<const tfloatdef*>(def)->float_kind) {
        case s32real: return tve_single;
        case s64real:
        case s64comp:
        case s64currency: return tve_dblcurrency;
        default: return tve_extended;
      }
    case stringdef:
      switch (static_cast<const tstringdef*>(def)->string_kind) {
        case st_shortstring: return tve_sstring;
        case st_longstring:
        case st_ansistring: return tve_astring;
        case st_widestring: return tve_wstring;
        default: return tve_ustring;
      }
    case formaldef:
      return tve_boolformal;
    default:
      return tve_incompatible;
  }
}

bool is_string_class(tvariantequaltype c) {
  return c == tve_sstring || c == tve_astring || c == tve_wstring || c == tve_ustring;
}

tparavarsym* first_visible_parameter(const tcandidate* candidate) {
  tparalist* formals = candidate->data->para_list;
  for (int32_t i = 0; i < formals->count(); ++i)
    if (!is_hidden_para(formals->item_at(i))) return formals->item_at(i);
  report_internal_error(ie_overload_variant_without_parameter);
}

// The range includes from and excludes to. Everything between the old best and the new one is
// beaten too, as it was at most as good as the old best.
void mark_invalid_from(pcandidate from, pcandidate to) {
  for (pcandidate c = from; c != nullptr && c != to; c = c->next) c->invalid = true;
}

// Gives the routine names passed to routine-variable parameters the
// overloads that fit the chosen candidate: rating fixes them once per
// candidate, so they hold the choice for the candidate rated last.
void fix_routine_arguments_for(tcallcandidates& cc, tcandidate* chosen) {
  tparalist* formals = chosen->data->para_list;
  int32_t index = chosen->first_param_index;
  int32_t argument_number = cc.param_count;
  const bool varargs = chosen->data->proc_options.contains(po_varargs);
  for (tcallparanode* para = cc.params; para != nullptr; para = para->next(), --argument_number) {
    // An extra argument has no parameter, so it is passed over without moving index, in the same
    // way as in rate_candidate.
    if (varargs && argument_number > chosen->data->max_param_count) continue;
    while (index >= 0 && is_hidden_para(formals->item_at(index))) --index;
    if (index < 0) return;
    if (para->left != nullptr) choose_routine_for_parameter(para->left, formals->item_at(index)->var_type);
    --index;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points

tcallcandidates::~tcallcandidates() { call_candidates_destroy(*this); }

// The candidates are ready for call_candidates_rate afterwards, but not yet graded. cc takes over
// spez_context and frees it in call_candidates_destroy, while params remains the caller's.
void call_candidates_create(tcallcandidates& cc, tprocsym* sym, TSymtable* table,
                            tcallparanode* params, const tcallcandidatesflags& flags,
                            tspecializationcontext* spez_context, tdef* instance_type) {
  if (sym == nullptr) report_internal_error(ie_overload_no_symbol);
  cc.procsym = nullptr;
  cc.procsym_table = table;
  cc.spez_context = spez_context;
  fill_candidates(cc, sym, table, NOTOKEN, params, flags, instance_type);
  // If no routine was collected, the symbol asked for is kept, so procsym is set even with an
  // empty candidate list.
  if (cc.procsym == nullptr) cc.procsym = sym;
}

void call_candidates_create_operator(tcallcandidates& cc, ttoken op, tcallparanode* params) {
  cc.procsym = nullptr;
  cc.procsym_table = nullptr;
  fill_candidates(cc, nullptr, nullptr, op, params, tcallcandidatesflags{}, nullptr);
}

// Leaves the pointers and the count cleared, so cc can be filled again, and the later run by the
// destructor finds nothing to free twice.
void call_candidates_destroy(tcallcandidates& cc) {
  delete cc.ignored_procdefs;
  cc.ignored_procdefs = nullptr;
  delete cc.spez_context;
  cc.spez_context = nullptr;
  while (cc.candidates != nullptr) {
    pcandidate next = cc.candidates->next;
    tprocdef* pd = cc.candidates->data;
    // Specialisations made for this call are freed with their candidate unless they have a module
    // id. A chosen one that is to outlive cc must therefore have received its id before this runs.
    if (pd != nullptr && pd->has_bound_generic_parameter() && !pd->has_module_id())
      free_call_specialization(pd);
    delete cc.candidates;
    cc.candidates = next;
  }
  cc.candidate_count = 0;
  free_inferred_symbols(cc.inferred_symbols);
}

void call_candidates_rate(tcallcandidates& cc) {
  for (pcandidate c = cc.candidates; c != nullptr; c = c->next) rate_candidate(cc, c);
}

// A positive result means that current is better, a negative one that best is, and 0 a tie. Each
// criterion counts only if all earlier ones are equal, beginning with the worst conversions. A
// candidate with one te_convert_l1 and one exact match thus loses to one with two te_equal
// matches, because l1_count is compared before exact_count.
int32_t candidate_compare(const tcandidate* current, const tcandidate* best) {
  if (current->invalid || best->invalid) {
    if (current->invalid && best->invalid) return 0;
    return current->invalid ? -1 : 1;
  }
  int32_t r = fewer(current->operator_count, best->operator_count);
  if (r == 0) r = fewer(current->l6_count, best->l6_count);
  if (r == 0) r = fewer(current->l5_count, best->l5_count);
  if (r == 0) r = fewer(current->l4_count, best->l4_count);
  if (r == 0) r = fewer(current->l3_count, best->l3_count);
  if (r == 0) r = fewer(current->l2_count, best->l2_count);
  if (r == 0) r = fewer(current->l1_count, best->l1_count);
  // Of two candidates with the same conversions, the one with more exact matches is better, hence
  // the minus sign.
  if (r == 0) r = -fewer(current->exact_count, best->exact_count);
  if (r == 0) r = fewer(current->equal_count, best->equal_count);
  // String literals decide only between candidates the typed arguments rate
  // alike: 'llo' goes with the UnicodeString form when the other argument
  // is a UnicodeString.
  for (int32_t grade = te_convert_operator; r == 0 && grade < te_equal; ++grade)
    r = fewer(current->literal_counts[grade - 1], best->literal_counts[grade - 1]);
  // The literals repeat the order of the typed arguments: conversions from the worst up, then more
  // exact ones, then fewer equal ones.
  if (r == 0) r = -fewer(current->literal_counts[te_exact - 1], best->literal_counts[te_exact - 1]);
  if (r == 0) r = fewer(current->literal_counts[te_equal - 1], best->literal_counts[te_equal - 1]);
  if (r == 0 && mode_on(m_implicit_function_specialization))
    r = fewer(current->data->has_bound_generic_parameter() ? 1 : 0,
              best->data->has_bound_generic_parameter() ? 1 : 0);
  // The overflow part holds the high bits of the distance, so the low part means something only
  // when the overflow parts are equal. Sign mismatches come last and settle cases such as Byte to
  // Word against Byte to SmallInt.
  if (r == 0) r = fewer(current->ordinal_distance_overflow, best->ordinal_distance_overflow);
  if (r == 0) r = fewer(current->ordinal_distance, best->ordinal_distance);
  if (r == 0) r = fewer(current->sign_mismatches, best->sign_mismatches);
  return r;
}

// Ranks two candidates by the class of their first visible parameter alone, with the same sign
// convention as candidate_compare. If either parameter is itself a Variant, the ordinary
// comparison is used.
int32_t candidate_compare_single_variant(const tcandidate* current, const tcandidate* best) {
  tdef* current_type = first_visible_parameter(current)->var_type;
  tdef* best_type = first_visible_parameter(best)->var_type;
  if (current_type->kind == variantdef || best_type->kind == variantdef)
    return candidate_compare(current, best);
  const tvariantequaltype c = variant_class_of_type(current_type);
  const tvariantequaltype b = variant_class_of_type(best_type);
  if (c == b) return 0;
  if (b == tve_incompatible) return 1;
  if (c == tve_incompatible) return -1;
  // A Boolean or untyped parameter beats 64-bit integers, characters and strings, and ties with
  // the remaining number classes. The next line is the mirror image for best.
  if (c == tve_boolformal) return b == tve_chari64 || is_string_class(b) ? 1 : 0;
  if (b == tve_boolformal) return c == tve_chari64 || is_string_class(c) ? -1 : 0;
  struct tpreference {
    tvariantequaltype preferred;
    std::vector<tvariantequaltype> ties;
  };
  static const tpreference preferences[] = {
      {tve_byte, {tve_shortint}},
      {tve_shortint, {tve_cardinal, tve_word}},
      {tve_word, {tve_smallint}},
      {tve_smallint, {tve_cardinal}},
      {tve_cardinal, {tve_longint}},
  };
  for (const tpreference& p : preferences) {
    if (c != p.preferred && b != p.preferred) continue;
    auto in_ties = [&p](tvariantequaltype v) {
      return std::find(p.ties.begin(), p.ties.end(), v) != p.ties.end();
    };
    // The preferred class wins by 1 unless the other one is in its tie list, which takes that 1
    // away. Byte against ShortInt gives 1 - 1 = 0, a tie, while Byte against Word gives 1. The
    // rows are read from the top, so the first one whose preferred class takes part decides.
    return (b == p.preferred ? -1 : 1) + (in_ties(c) ? 1 : 0) - (in_ties(b) ? 1 : 0);
  }
  static const tvariantequaltype order[] = {tve_longint,  tve_single,  tve_dblcurrency,
                                             tve_extended, tve_wstring, tve_ustring,
                                             tve_astring,  tve_sstring};
  // For the remaining pairs the class that comes first in this list wins. The class tve_chari64 is
  // not listed, so it loses to every class that is.
  for (tvariantequaltype v : order) {
    if (c == v) return 1;
    if (b == v) return -1;
  }
  report_internal_error(ie_overload_variant_no_rule);
}

// Returns the number of equally good candidates: 0 means that none fits, 1 a clear choice, and
// more an ambiguity. Candidates must have been rated before. With a non-empty list best_def is set
// even when the result is 0, so callers must look at the count first.
int32_t call_candidates_choose_best(tcallcandidates& cc, tprocdef*& best_def, bool single_variant) {
  best_def = nullptr;
  if (cc.candidates == nullptr) return 0;
  pcandidate best = cc.candidates;
  int32_t count = best->invalid ? 0 : 1;
  if (cc.candidates->next != nullptr) {
    for (pcandidate c = cc.candidates; c != nullptr; c = c->next) c->saved_invalid = c->invalid;
    bool restart = true;
    while (restart) {
      restart = false;
      // Comparing marks the losers invalid, so each new round begins from the saved state. Only
      // hidden candidates are marked in the saved state as well. Each restart marks one more that
      // was valid, so the rounds come to an end.
      for (pcandidate c = cc.candidates; c != nullptr; c = c->next) c->invalid = c->saved_invalid;
      best = cc.candidates;
      count = best->invalid ? 0 : 1;
      for (pcandidate current = best->next; current != nullptr; current = current->next) {
        if (!best->invalid && candidate_has_same_parameters(current, best)) {
          // The best one was collected later, from a farther scope or an
          // ancestor: the current one hides it.
          best->saved_invalid = true;
          restart = true;
          break;
        }
        int32_t r;
        // An invalid best gives way to the next candidate even if that one is invalid too; the
        // count then stays 0 until a valid one turns up.
        if (best->invalid)
          r = 1;
        else if (current->invalid)
          r = -1;
        else
          r = single_variant ? candidate_compare_single_variant(current, best)
                             : candidate_compare(current, best);
        if (r > 0) {
          // The candidates that tied with the old best are beaten along with it, so they are
          // marked and the count begins again at 1.
          mark_invalid_from(best, current);
          best = current;
          count = best->invalid ? 0 : 1;
        } else if (r < 0) {
          current->invalid = true;
        } else if (!current->invalid) {
          ++count;
        }
      }
    }
    int32_t valid = 0;
    for (pcandidate c = cc.candidates; c != nullptr; c = c->next)
      if (!c->invalid) ++valid;
    if (valid != count) report_internal_error(ie_overload_count_mismatch);
    for (pcandidate c = cc.candidates; c != nullptr; c = c->next) {
      if (c->invalid) continue;
      // The main loop compares only with the current best, so two tied candidates can still hide
      // each other. The one earlier in the list was collected later and is therefore the hidden
      // one.
      for (pcandidate later = c->next; later != nullptr; later = later->next)
        if (candidate_has_same_parameters(c, later)) {
          c->invalid = true;
          break;
        }
    }
    count = 0;
    pcandidate first_valid = nullptr;
    for (pcandidate c = cc.candidates; c != nullptr; c = c->next)
      if (!c->invalid) {
        if (first_valid == nullptr) first_valid = c;
        ++count;
      }
    // The first valid candidate must be the best: those before it were marked when it took over,
    // and it cannot be hidden itself, because the main loop has already compared it with all that
    // follow.
    if (first_valid != nullptr && first_valid != best)
      report_internal_error(ie_overload_best_not_first);
  }
  best_def = best->data;
  if (count == 1) {
    // Done only for a clear choice, since with a tie there is no single candidate whose parameter
    // types could fix the routine names passed as arguments.
    fix_routine_arguments_for(cc, best);
    if (cc.ignored_procdefs != nullptr) {
      tcompare_paras_options options;
      options.include(cpo_ignorehidden);
      options.include(cpo_openequalisexact);
      options.include(cpo_ignoreuniv);
      tabstractrecorddef* best_struct = best_def->owning_struct;
      // A routine left out of the competition takes the place of the winner when both are of the
      // same kind and have exactly the same parameters. The loop ends at the first one declared in
      // an ancestor of the winner's structure, so a method is not replaced by an inherited one.
      for (tprocdef* pd : *cc.ignored_procdefs) {
        tabstractrecorddef* pd_struct = pd->owning_struct;
        if (pd_struct != best_struct && best_struct != nullptr && pd_struct != nullptr &&
            def_derives_from(best_struct, pd_struct))
          break;
                if (pd->proc_type == best_def->proc_type &&
            pd->proc_options.contains(po_classmethod) ==
                best_def->proc_options.contains(po_classmethod) &&
            pd->proc_options.contains(po_methodpointer) ==
                best_def->proc_options.contains(po_methodpointer) &&
            grade_parameter_lists(pd->para_list, best_def->para_list, cp_all, options) ==
                te_exact) {
          best_def = pd;
          break;
        }
      }
    }
  }
  return count;
}

// After a choice, the candidates still valid are those that tied, so without all the hints list
// just the routines the ambiguity is between.
void call_candidates_list_hints(tcallcandidates& cc, bool all) {
  for (pcandidate c = cc.candidates; c != nullptr; c = c->next)
    if (all || !c->invalid)
      emit_message_at_1arg(c->data->decl_position, 5039, c->data->full_name(false));
}

// Explains the failure of the first candidate in the list. That candidate must have been rated and
// found invalid, because the argument number and parameter index it uses are stored only then.
void call_candidates_report_wrong_argument(tcallcandidates& cc) {
  pcandidate candidate = cc.candidates;
  if (candidate == nullptr) report_internal_error(ie_overload_report_without_candidate);
  tcallparanode* para = cc.params;
  // The chain begins with the last argument, so the number is counted down from param_count while
  // walking it. Argument 1 of three is reached after two steps.
  for (int32_t number = cc.param_count; para != nullptr && number != candidate->wrong_param_number;
       --number)
    para = para->next();
  tparalist* formals = candidate->data->para_list;
  if (para == nullptr || para->left == nullptr || candidate->wrong_param_index < 0 ||
      candidate->wrong_param_index >= formals->count())
    report_internal_error(ie_overload_wrong_argument_missing);
  tparavarsym* formal = formals->item_at(candidate->wrong_param_index);
  tnode* value = para->left;
  tdef* got = value->resultdef;
  tdef* expected = formal->var_type;
  const std::string number = std::to_string(candidate->wrong_param_number);
  const std::string got_name = def_name_for_message(got, expected);
  const std::string expected_name = def_name_for_message(expected, got);
  if (is_by_reference(formal->var_kind)) {
    // The type alone would do, but the argument cannot be passed by reference, so the message
    // speaks of that and not of a type mismatch.
    if (type_compatibility(got, expected, value->nodetype) > te_incompatible &&
        !check_var_argument(value, false)) {
      check_var_argument(value, true);
      emit_message_guarded_at(value->fileposinfo, 4004);
      return;
    }
    emit_message_at_3args(value->fileposinfo, 3069, number, got_name, expected_name);
    return;
  }
  emit_message_at_3args(value->fileposinfo, 4025, number, got_name, expected_name);
}
