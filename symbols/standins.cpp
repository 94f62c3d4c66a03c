// Stand-ins for the neighbours of the symbol classes that are not written
// yet: the grading rules tests may replace.  Each does only what the
// symbols need of it.

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symsym.h"

// ---------------------------------------------------------------------------
// Type compatibility and parameter lists

namespace {
const tstandin_type_rules default_type_rules;
}  // namespace

// The rules in force, which can be exchanged by pointing this at another object. It is initialized
// with a constant address, so it is already set when constructors of other globals run. The object
// is not owned through this pointer.
const tstandin_type_rules* standin_type_rules = &default_type_rules;

// Types are compared by identity: two separate definitions with the same structure are
// incompatible.
tequaltype tstandin_type_rules::conversion_grade(tdef* from, tdef* to, tnodetype,
                                                 const tcompare_defs_options&) const {
  return from == to ? te_exact : te_incompatible;
}

// Walks both lists in step and answers the lowest grade of the pairs, so one te_equal among
// te_exact pairs gives te_equal. A null list counts as empty, and two empty lists are te_exact.
tequaltype tstandin_type_rules::parameter_lists_grade(
    tparalist* list1, tparalist* list2, tcompare_paras_type compare_kind,
    const tcompare_paras_options& options) const {
  const int32_t count1 = list1 != nullptr ? list1->count() : 0;
  const int32_t count2 = list2 != nullptr ? list2->count() : 0;
  const bool skip_hidden = options.contains(cpo_ignorehidden);
  // Moves the index past a run of hidden parameters. It runs before the loop and after each step,
  // so trailing hidden ones do not count as left over. For (hidden, x) against (x), i1 starts at 1
  // and i2 at 0, and both lists end together.
  auto skip = [skip_hidden](tparalist* list, int32_t count, int32_t& i) {
    while (skip_hidden && i < count && list->item_at(i)->var_options.contains(vo_is_hidden_para))
      ++i;
  };
  tequaltype lowest = te_exact;
  int32_t i1 = 0, i2 = 0;
  skip(list1, count1, i1);
  skip(list2, count2, i2);
  while (i1 < count1 && i2 < count2) {
    const tparavarsym* p1 = list1->item_at(i1);
    const tparavarsym* p2 = list2->item_at(i2);
    if (compare_kind != cp_none && !options.contains(cpo_ignorevarspez) &&
        p1->var_kind != p2->var_kind) {
      // Under cp_value_equal_const, value and const parameters may stand for each other; any other
      // difference in kind is still a mismatch.
      const bool value_or_const = (p1->var_kind == vs_value || p1->var_kind == vs_const) &&
                                  (p2->var_kind == vs_value || p2->var_kind == vs_const);
      if (compare_kind != cp_value_equal_const || !value_or_const) return te_incompatible;
    }
    tconverttype conversion = tc_none;
    tprocdef* operator_def = nullptr;
    tequaltype grade = classify_type_conversion(p1->var_type, p2->var_type, nothingn, conversion,
                                                operator_def, tcompare_defs_options());
    // For procedural variables a parameter that would need a conversion is a mismatch, not a lower
    // grade.
    if (compare_kind == cp_procvar && grade < te_equal) grade = te_incompatible;
    if (grade == te_incompatible) return te_incompatible;
    if (grade < lowest) lowest = grade;
    ++i1;
    ++i2;
    skip(list1, count1, i1);
    skip(list2, count2, i2);
  }
  // Parameters left in either list mean that the counts differ.
  return i1 < count1 || i2 < count2 ? te_incompatible : lowest;
}

tequaltype tstandin_type_rules::procvar_grade(tabstractprocdef* source, tabstractprocdef* target,
                                              bool) const {
  if (source == nullptr || target == nullptr) return te_incompatible;
  if (!types_are_equal(source->return_def, target->return_def)) return te_incompatible;
  tcompare_paras_options options;
  options.include(cpo_ignoreframepointer);
  const tequaltype grade =
      grade_parameter_lists(source->para_list, target->para_list, cp_procvar, options);
  // A full match is lowered to te_equal, so te_exact is not answered for a procedural variable.
  return grade == te_exact ? te_equal : grade;
}

tequaltype tstandin_type_rules::function_reference_grade(tabstractprocdef* source,
                                                         tobjectdef* target) const {
  if (source == nullptr || target == nullptr || target->member_table == nullptr)
    return te_incompatible;
  // The key is upper case, as symbols are looked up here, and only the first overload is compared.
  auto* invoke = dynamic_cast<tprocsym*>(target->member_table->find_symbol("INVOKE"));
  if (invoke == nullptr || invoke->overloads.count() == 0) return te_incompatible;
  const tequaltype grade = procvar_grade(source, invoke->overloads.item_at(0), false);
  // Grades above te_convert_operator are evened out to te_equal; the rest pass unchanged.
  return grade > te_convert_operator ? te_equal : grade;
}

// Compares addresses, so even another object of the same class counts as a replacement.
bool standin_type_rules_replaced() { return standin_type_rules != &default_type_rules; }
