// Routine symbols: the overloads of one routine name in one scope, their
// stored references, unresolved forward declarations and the overload
// questions of the parser and the type checker.

#include <memory>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symsym.h"

namespace {

bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

// With ts_lowercase_proc_start the leading run of capitals is lowered, the
// last capital staying when it starts a word (URLDecode: urlDecode,
// YToX: yToX, RC64Encode: rc64Encode, Test: test, ABC: abc).
std::string routine_symbol_name(std::string_view name) {
  // With "URLDecode" the scan stops at position 5, the e, and steps back to 4, so the loop lowers
  // positions 1 to 3. With "RC64Encode" it stops at 3 on a digit, takes no step back and lowers
  // both capitals.
  std::string result(name);
  if (result.empty() || !active_settings.target_switch_set.contains(ts_lowercase_proc_start))
    return result;
  // Positions count from 1: i is the first position after the first
  // character that does not hold a capital.
  std::size_t i = 2;
  while (i <= result.size() && is_upper_letter(result[i - 1])) ++i;
  // A step back from 2 would leave i at 1 and the loop with nothing to do, so "Test" would keep
  // its capital; hence the test i > 2.
  if (i <= result.size() && is_lower_letter(result[i - 1]) && i > 2) --i;
  for (std::size_t k = 0; k + 1 < i; ++k) result[k] = lower_char(result[k]);
  return result;
}

void free_deref_list(tdereflist*& list) {
  if (list == nullptr) return;
  for (tderef* ref : *list) delete ref;
  delete list;
  list = nullptr;
}

// Empties the list, or creates it.
void reset_deref_list(tdereflist*& list) {
  if (list == nullptr) {
    list = new tdereflist;
    return;
  }
  for (tderef* ref : *list) delete ref;
  list->release_all();
}

void append_deref(tdereflist& list, const tderef& ref) {
  // The copy is held until append has returned, so an exception thrown while the list grows does
  // not leak it. After that the list has the pointer and the holder must let go.
  auto copy = std::make_unique<tderef>(ref);
  list.append(copy.get());
  copy.release();
}

void read_deref_list(Tcompilerppufile& ppufile, tdereflist& list) {
  const uint16_t count = ppufile.read_word();
  for (uint16_t i = 0; i < count && !ppufile.error; ++i) append_deref(list, ppufile.read_deref());
}

void write_deref_list(Tcompilerppufile& ppufile, const tdereflist& list) {
  ppufile.write_word(static_cast<uint16_t>(list.count()));
  for (const tderef* ref : list) ppufile.write_deref(*ref);
}

// The only parameter that is not hidden; nil when there are none or more.
tparavarsym* single_visible_parameter(const tprocdef* def) {
  // A second visible parameter gives nil, not the first one found, so callers can take nil to mean
  // that the routine does not have the shape of a conversion operator.
  tparavarsym* found = nullptr;
  if (def->para_list == nullptr) return nullptr;
  for (tparavarsym* para : *def->para_list) {
    if (para->var_options.contains(vo_is_hidden_para)) continue;
    if (found != nullptr) return nullptr;
    found = para;
  }
  return found;
}

int32_t short_string_length(const tdef* def) {
  return static_cast<const tstringdef*>(def)->max_length;
}

bool either_unique(const tdef* a, const tdef* b) {
  return (a != nullptr && a->def_options.contains(df_unique)) ||
         (b != nullptr && b->def_options.contains(df_unique));
}

// An operator of another unit's implementation cannot be called here.
bool hidden_in_other_unit(const tprocdef* def) {
  return def->owner != nullptr && def->owner->symtable_type == staticsymtable &&
         !def->owner->belongs_to_current_module();
}

// The grade of the operator's parameter against the source type; an exact
// match through a unique type counts as a conversion.
tequaltype operator_parameter_grade(tdef* source, const tprocdef* def) {
  tparavarsym* para = single_visible_parameter(def);
  if (para == nullptr) return te_incompatible;
  tconverttype conversion = tc_none;
  tprocdef* operator_def = nullptr;
  tequaltype grade = classify_type_conversion(source, para->var_type, nothingn, conversion,
                                              operator_def, tcompare_defs_options());
  // Lowering the grade keeps the operator searches from returning this operator at once, as they
  // do for te_exact. An operator that takes the source type itself can then still win further down
  // the list.
  if (grade == te_exact && para->var_type != source && either_unique(para->var_type, source))
    grade = te_convert_l1;
  return grade;
}

}  // namespace

tprocsym::tprocsym(ctor_sym_create, std::string_view name)
    : tstoredsym(procsym, routine_symbol_name(name)) {
  visibility = vis_public;
}

tprocsym::tprocsym(ctor_sym_load, Tcompilerppufile& ppufile) : tstoredsym(procsym, ppufile) {
  // The base constructor has read sym_options by now, and they decide whether a second list
  // follows. The order of reading has to match write_to_unit_file. The overloads themselves stay
  // empty until resolve_references turns the references into definitions.
  overload_refs = new tdereflist;
  read_deref_list(ppufile, *overload_refs);
  if (sym_options.contains(sp_generic_dummy)) {
    generic_overload_refs = new tdereflist;
    read_deref_list(ppufile, *generic_overload_refs);
    // The list is refilled when the references are resolved.
    if (generic_overload_refs->count() > 0) generic_overloads = new tprocsymlist(false);
  }
  read_target_extras(ppufile);
}

tprocsym::~tprocsym() {
  free_deref_list(overload_refs);
  free_deref_list(generic_overload_refs);
  delete generic_overloads;
}

// Deals with overloads whose body never came. Only definitions owned by this symbol's own table
// are taken, so an overload shared from another table is not reported through this symbol as well,
// and specializations are passed over.
void tprocsym::check_unresolved_forwards() {
  for (int32_t i = 0; i < overloads.count(); ++i) {
    tprocdef* def = overloads.item_at(i);
    if (def->owner != owner || !def->is_forward() ||
        def->def_options.contains(df_specialization))
      continue;
    // In Mac mode a missing body is taken to be external under the C prefix plus the declared
    // name, so a prefix of "_" turns Foo into "_Foo". The name is set in an interface-only unit
    // too; only the message is left out there.
    if (active_settings.mode_switch_set.contains(m_mac) && def->may_become_external()) {
      def->set_assembler_name(target_info.c_prefix + declared_name());
      const bool interface_only_unit = current_module != nullptr && current_module->is_unit &&
                                       current_module->interface_only;
      if (!interface_only_unit)
        emit_message_at_1arg(def->decl_position,
                             msg_sym_forward_declaration_not_resolved_assumed_external,
                             def->full_name(false));
    } else {
      emit_message_at_1arg(def->decl_position, msg_sym_forward_declaration_not_solved,
                           def->full_name(false));
    }
    // Cleared in both cases, so a second call passes over this definition and the message does not
    // come twice.
    def->set_forward(false);
  }
}

void tprocsym::encode_references() {
  tstoredsym::encode_references();
  // Overloads that other tables added to this symbol are stored there.
  reset_deref_list(overload_refs);
  // Rebuilt from scratch on each call, so encoding twice does not store an overload twice. The
  // order of the overloads is kept, and with it the order in which the searches below try them
  // after loading.
  for (int32_t i = 0; i < overloads.count(); ++i) {
    tprocdef* def = overloads.item_at(i);
    if (def->owner != owner) continue;
    tderef ref;
    ref.encode_definition(def);
    append_deref(*overload_refs, ref);
  }
  if (sym_options.contains(sp_generic_dummy)) {
    // The list is created even when there are no generic overloads, because write_to_unit_file
    // takes a nil list of a dummy symbol as an internal error; an empty one is written as a count
    // of 0.
    reset_deref_list(generic_overload_refs);
    if (generic_overloads != nullptr)
      for (int32_t i = 0; i < generic_overloads->count(); ++i) {
        tderef ref;
        ref.encode_symbol(generic_overloads->item_at(i));
        append_deref(*generic_overload_refs, ref);
      }
  }
}

void tprocsym::resolve_references() {
  tstoredsym::resolve_references();
  if (overload_refs == nullptr) report_internal_error(ie_overload_refs_not_loaded);
  // Emptying first lets the method run again without doubling the overloads. A reference that does
  // not resolve to a routine definition gives nil in the cast and is dropped.
  overloads.release_all();
  for (const tderef* ref : *overload_refs)
    if (auto* def = dynamic_cast<tprocdef*>(ref->resolve_definition())) overloads.append(def);
  if (sym_options.contains(sp_generic_dummy)) {
    if (generic_overload_refs == nullptr)
      report_internal_error(ie_generic_overload_refs_not_loaded);
    // generic_overloads is nil when the stored list was empty. It stays so, and
    // may_specialize_implicitly then answers false.
    if (generic_overloads != nullptr) {
      generic_overloads->release_all();
      for (const tderef* ref : *generic_overload_refs)
        if (auto* sym = dynamic_cast<tprocsym*>(ref->resolve_symbol()))
          generic_overloads->append(sym);
    }
  }
}

void tprocsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoredsym::write_to_unit_file(ppufile);
  if (overload_refs == nullptr) report_internal_error(ie_overload_refs_not_built);
  write_deref_list(ppufile, *overload_refs);
  if (sym_options.contains(sp_generic_dummy)) {
    if (generic_overload_refs == nullptr) report_internal_error(ie_generic_overload_refs_not_built);
    write_deref_list(ppufile, *generic_overload_refs);
  }
  close_unit_file_entry(ppufile, ibprocsym);
}

void tprocsym::list_declarations_except(const tprocdef* skip) const {
  for (int32_t i = 0; i < overloads.count(); ++i) {
    const tprocdef* def = overloads.item_at(i);
    if (def == skip) continue;
    emit_message_at_1arg(def->decl_position, msg_sym_found_declaration_error,
                         def->full_name(false));
  }
}

tprocdef* tprocsym::first_overload_of_kind(tproctypeoption kind) const {
  for (int32_t i = 0; i < overloads.count(); ++i)
    if (tprocdef* def = overloads.item_at(i); def->proc_type == kind) return def;
  return nullptr;
}

// The overload must have all the options asked for and may have more, so an empty set matches the
// first overload.
tprocdef* tprocsym::first_overload_with_options(const tprocoptions& options) const {
  for (int32_t i = 0; i < overloads.count(); ++i)
    if (tprocdef* def = overloads.item_at(i); options.subset_of(def->proc_options)) return def;
  return nullptr;
}

// Takes the first overload that fits, in list order, without looking for a better one. A grade of
// te_equal or above fits; with cpo_allowconvert anything but te_incompatible does. The same
// measure is used for the result type, which is ignored when nil.
tprocdef* tprocsym::match_overload_by_params(tparalist* params, tdef* result_type,
                                             const tcompare_paras_options& options) const {
  const bool allow_convert = options.contains(cpo_allowconvert);
  auto accepted = [allow_convert](tequaltype grade) {
    return grade >= te_equal || (allow_convert && grade != te_incompatible);
  };
  for (int32_t i = 0; i < overloads.count(); ++i) {
    tprocdef* def = overloads.item_at(i);
    if (result_type != nullptr &&
        !accepted(type_compatibility(result_type, def->return_def, nothingn)))
      continue;
    if (accepted(grade_parameter_lists(params, def->para_list, cp_value_equal_const, options)))
      return def;
  }
  return nullptr;
}

// Works as match_overload_by_params does, but the routine kind is tested first, so an overload of
// another kind is dropped before its types are compared.
tprocdef* tprocsym::match_overload_by_kind_and_params(tproctypeoption kind, tparalist* params,
                                                      tdef* result_type,
                                                      const tcompare_paras_options& options) const {
  const bool allow_convert = options.contains(cpo_allowconvert);
  auto accepted = [allow_convert](tequaltype grade) {
    return grade >= te_equal || (allow_convert && grade != te_incompatible);
  };
  for (int32_t i = 0; i < overloads.count(); ++i) {
    tprocdef* def = overloads.item_at(i);
    if (def->proc_type != kind) continue;
    if (result_type != nullptr &&
        !accepted(type_compatibility(result_type, def->return_def, nothingn)))
      continue;
    if (accepted(grade_parameter_lists(params, def->para_list, cp_value_equal_const, options)))
      return def;
  }
  return nullptr;
}

// One of the two targets is nil, and a function reference goes first when set. The search starts
// with this symbol and may go on to the symbols of the same name in ancestor classes, carrying the
// best candidate and its grade along.
tprocdef* tprocsym::best_overload_for(tprocvardef* procvar, tobjectdef* funcref) const {
  tprocdef* best = nullptr;
  tequaltype best_grade = te_incompatible;
  const tprocsym* current = this;
  while (current != nullptr) {
    for (int32_t i = 0; i < current->overloads.count(); ++i) {
      tprocdef* def = current->overloads.item_at(i);
      const tequaltype grade = funcref != nullptr ? routine_fits_function_reference(def, funcref)
                                                  : routine_matches_procvar(def, procvar, false);
      if (grade <= te_convert_l2) continue;
      // Two candidates that fit equally well: none is taken.
      if (best != nullptr && grade == best_grade) return nullptr;
      if (grade > best_grade) {
        best = def;
        best_grade = grade;
      }
    }
    // An equal or exact match ends the search before the parent class is looked at; a weaker one
    // may still be beaten there.
    if (best_grade >= te_equal) break;
    // A method that does not overload hides nothing: the same name is
    // searched in the parent class.
    const tprocsym* next = nullptr;
    const TSymtable* table = current->owner;
    if (table != nullptr && table->symtable_type == ObjectSymtable &&
        table->def_owner != nullptr && table->def_owner->kind == objectdef &&
        (best == nullptr || !best->proc_options.contains(po_overload))) {
      // The next symbol stays nil when there is no ancestor or its table holds the name as
      // something other than a routine, and the outer loop ends.
      const tdef* parent = table->def_owner->ancestor_def();
      const TSymtable* parent_table =
          parent != nullptr ? parent->own_symtable(gs_record) : nullptr;
      if (parent_table != nullptr) {
        tsym* sym = parent_table->find_symbol(current->name());
        if (sym != nullptr && sym->kind == procsym) next = static_cast<tprocsym*>(sym);
      }
    }
    current = next;
  }
  return best;
}

tprocdef* tprocsym::best_overload_for_procvar(tprocvardef* target) const {
  return best_overload_for(target, nullptr);
}

tprocdef* tprocsym::best_overload_for_funcref(tobjectdef* target) const {
  if (!def_is_invokable_interface(target)) report_internal_error(ie_funcref_overload_target_kind);
  return best_overload_for(nullptr, target);
}

// The grade and the result go together: te_incompatible comes with nil, otherwise it is the grade
// of the operator returned. Among equal grades the earlier operator wins, because a later one must
// be strictly better.
tprocdef* tprocsym::best_conversion_operator(tdef* source, tdef* target, tequaltype& grade,
                                             bool is_explicit) const {
  grade = te_incompatible;
  tprocdef* best = nullptr;
  // An implicit conversion to a short string of another length than 255
  // prefers the string[255] operator and refuses to choose among operators
  // to other lengths.
  const bool short_string_check =
      !is_explicit && def_is_shortstring(target) && short_string_length(target) != 255;
  int32_t other_length_results = 0;
  // Overloads are mostly declared in runs with the same result type (all
  // conversions to one type, say): the test of the result is made once per
  // run.
  const tdef* tested_result = nullptr;
  bool result_fits = false;
  for (int32_t i = 0; i < overloads.count(); ++i) {
    tprocdef* def = overloads.item_at(i);
    if (hidden_in_other_unit(def)) continue;
    tdef* result = def->return_def;
    // The second test matters for a nil result type, which equals the starting marker and would
    // otherwise pass as already tested.
    if (result != tested_result || tested_result == nullptr) {
      tested_result = result;
      // An implicit conversion also accepts a short string of another length. A unique type on
      // either side must be the very same definition, even if types_are_equal holds.
      result_fits = (types_are_equal(result, target) ||
                     (!is_explicit && def_is_shortstring(result) && def_is_shortstring(target))) &&
                    (result == target || !either_unique(result, target));
    }
    if (!result_fits) continue;
    if (single_visible_parameter(def) == nullptr) continue;
    const tequaltype current_grade = operator_parameter_grade(source, def);
    bool string255_variant = false;
    if (short_string_check && def_is_shortstring(result)) {
      if (short_string_length(result) == 255)
        string255_variant = true;
      else
        ++other_length_results;
    }
    // For a target of string[20] an exact operator to string[255] is returned here, while an exact
    // one to string[30] is only noted as the best so far and the loop goes on.
    if (current_grade == te_exact && (!short_string_check || string255_variant)) {
      grade = te_exact;
      return def;
    }
    if (current_grade > grade) {
      grade = current_grade;
      best = def;
    }
  }
  // With a target of string[20] and operators to string[30] and string[40] the count reaches 2 and
  // both are refused. The grade is reset too, as the loop may have raised it.
  if (short_string_check && other_length_results > 1) {
    grade = te_incompatible;
    return nullptr;
  }
  return best;
}

// Finds the operator that gives an enumerator for the source. Its result must be an object or
// record whose current property has the target type; the parameter is then graded as for
// conversion operators, and an exact match ends the search.
tprocdef* tprocsym::best_enumerator_operator(tdef* source, tdef* target,
                                             tequaltype& grade) const {
  grade = te_incompatible;
  tprocdef* best = nullptr;
  for (int32_t i = 0; i < overloads.count(); ++i) {
    tprocdef* def = overloads.item_at(i);
    if (hidden_in_other_unit(def)) continue;
    tdef* result = def->return_def;
    if (result == nullptr || (result->kind != objectdef && result->kind != recorddef)) continue;
    auto* record = dynamic_cast<tabstractrecorddef*>(result);
    tpropertysym* current = record != nullptr ? record->find_enumerator_current() : nullptr;
    if (current == nullptr) continue;
    tdef* element = current->property_type;
    if (!types_are_equal(element, target) &&
        (!def_is_shortstring(element) || !def_is_shortstring(target)))
      continue;
    if (element != target && either_unique(element, target)) continue;
    if (single_visible_parameter(def) == nullptr) continue;
    const tequaltype current_grade = operator_parameter_grade(source, def);
    if (current_grade == te_exact) {
      grade = te_exact;
      return def;
    }
    if (current_grade > grade) {
      grade = current_grade;
      best = def;
    }
  }
  return best;
}

void tprocsym::append_generic_overload(tprocsym* generic_sym) {
  if (!sym_options.contains(sp_generic_dummy)) report_internal_error(ie_generic_overload_not_dummy);
  if (generic_overloads == nullptr) generic_overloads = new tprocsymlist(false);
  if (generic_overloads->position_of(generic_sym) < 0) generic_overloads->append(generic_sym);
}

bool tprocsym::may_specialize_implicitly() const {
  return active_settings.mode_switch_set.contains(m_implicit_function_specialization) &&
         sym_options.contains(sp_generic_dummy) && generic_overloads != nullptr;
}
