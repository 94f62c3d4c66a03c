// Type compatibility and class derivation.  classify_type_conversion runs a
// fixed order of checks: trivial and generic cases, then a decision by the
// kind of the target type and inside it by the kind of the source type,
// then the search for a user-defined conversion operator.

#include "symbols/defcmp.h"

#include "base/clists.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "msgidx.h"

// ---------------------------------------------------------------------------
// Object and routine facts

namespace {

// The implemented-interface entries of an object type; nil when its kind
// has no list.
const std::vector<std::unique_ptr<TImplementedInterface>>* interface_entries(const tdef* def) {
  // A failed cast and a missing list both come back as null, so callers test one pointer for "not
  // an object", "null definition" and "kind without a list". The vector stays owned by the object
  // definition; the pointer is valid only as long as that definition keeps its list.
  const auto* object = dynamic_cast<const tobjectdef*>(def);
  return object != nullptr ? object->implemented_interfaces.get() : nullptr;
}

}  // namespace

// A definition without a list counts zero interfaces, so a loop that runs up to this count needs
// no test of its own for null or for the kind of the definition.
int32_t implemented_interface_count(const tdef* def) {
  const auto* entries = interface_entries(def);
  return entries != nullptr ? static_cast<int32_t>(entries->size()) : 0;
}

// The index is checked against the same list that implemented_interface_count measures, so -1 or
// the count itself gives null instead of a read outside the vector. With two entries, indexes 0
// and 1 are valid and 2 gives null.
tdef* implemented_interface_at(const tdef* def, int32_t index) {
  const auto* entries = interface_entries(def);
  if (entries == nullptr || index < 0 || index >= static_cast<int32_t>(entries->size()))
    return nullptr;
  return (*entries)[static_cast<std::size_t>(index)]->interface_def;
}

namespace {

// A routine (variable) that is a plain code address for the target; any
// other definition counts as one.
bool is_plain_code_address_for_target(const tdef* routine) {
  // The failed cast yields true, so the answer means something only for routine kinds.
  // compare_to_pointer asks it in its procdef and procvardef cases, after the kind is known.
  const auto* signature = dynamic_cast<const tabstractprocdef*>(routine);
  return signature == nullptr || signature->is_plain_code_address_for_target();
}

// Null and definitions that are no routines give false, so any source may be asked. The answer
// decides whether compare_to_procvar accepts a routine name without one of the procedure-variable
// mode switches.
bool is_anonymous_routine(const tdef* routine) {
  const auto* routine_def = dynamic_cast<const tabstractprocdef*>(routine);
  return routine_def != nullptr && routine_def->proc_options.contains(po_anonymous);
}

// te_incompatible when the routine is no routine definition.
tequaltype routine_def_matches_function_reference(tdef* routine, tdef* funcref) {
  // funcref is passed on unchecked, and routine_matches_function_reference reports an internal
  // error when it is not invokable. Both calls in compare_to_object are made only where to_funcref
  // is true.
  auto* routine_def = dynamic_cast<tabstractprocdef*>(routine);
  if (routine_def == nullptr) return te_incompatible;
  return routine_matches_function_reference(routine_def, funcref);
}

}  // namespace

// ---------------------------------------------------------------------------
// Small helpers

namespace {

// te_convert_l4 .. te_exact drop by one level; lower grades stay.
tequaltype lower_one_level(tequaltype grade) {
  // Subtracting one relies on neighbouring enumerators being neighbouring grades. te_convert_l1
  // becomes te_convert_l2 and te_convert_l4 becomes te_convert_l5, while te_convert_l5 stays as it
  // is. A usable grade is therefore not pushed down to te_convert_operator or te_incompatible by
  // the extra step.
  return grade >= te_convert_l4 ? static_cast<tequaltype>(grade - 1) : grade;
}

// compare_undefined_and_constraints exempts these nodes from its rule that a constrained type and
// its counterpart must be of one kind. A literal's own type may differ in kind from the type it is
// finally used as, so leaving a constant node out of this list would reject it there.
bool is_constant_node(tnodetype kind) {
  return kind == ordconstn || kind == realconstn || kind == pointerconstn || kind == stringconstn ||
         kind == niln || kind == setconstn || kind == guidconstn;
}

// These three casts check nothing, so the kind of the definition must have been tested first.
// Compare stored() below, which casts dynamically and answers null for anything else.
tarraydef* as_array(tdef* def) { return static_cast<tarraydef*>(def); }
tstringdef* as_string(tdef* def) { return static_cast<tstringdef*>(def); }
tabstractpointerdef* as_pointer(tdef* def) { return static_cast<tabstractpointerdef*>(def); }

// Null gives false, which lets callers pass an element type straight from an array without testing
// it.
bool is_ord_kind(const tdef* def, tordtype kind) {
  return def != nullptr && def->kind == orddef && as_ord(def)->ord_kind == kind;
}

// An array that is not dynamic, open, a variant array, a constructor or an
// array of const.
bool is_ordinary_array(const tdef* def) {
  // The options are read directly and packing is not among them, so a bit-packed array still
  // counts as ordinary. Callers that care about the packing, such as is_char_array_target, test it
  // themselves.
  if (def == nullptr || def->kind != arraydef) return false;
  const tarraydefoptions& o = static_cast<const tarraydef*>(def)->array_options;
  return !o.contains(ado_IsDynamicArray) && !o.contains(ado_OpenArray) &&
         !o.contains(ado_IsVariant) && !o.contains(ado_IsConstructor) &&
         !o.contains(ado_IsArrayOfConst);
}

bool is_open_like_array(const tdef* def) {
  // ado_OpenArray alone is not enough here. Constructors, arrays of const, dynamic and variant
  // arrays are ruled out even when they carry the option, because compare_to_array has separate
  // rules for them.
  return def != nullptr && def->kind == arraydef &&
         static_cast<const tarraydef*>(def)->array_options.contains(ado_OpenArray) &&
         !def_is_dynamic_array(def) && !def_is_array_constructor(def) &&
         !def_is_array_of_const(def) && !def_is_variant_array(def);
}

// Bit-packed, except arrays of 8-bit chars and of wide chars.
bool counts_as_bitpacked(tdef* def) {
  // compare_to_array demands the same answer for both sides. The exemption lets a bit-packed array
  // of 8-bit chars meet an unpacked one, since each char still fills a whole byte, whereas
  // elements of 7 bits would make the two layouts differ.
  if (!def_is_bitpacked_array(def)) return false;
  tdef* element = as_array(def)->element_def;
  if (is_ord_kind(element, uchar) && as_array(def)->element_bit_size() == 8) return false;
  return !is_ord_kind(element, uwidechar);
}

// An ordinary array of uchar (not bit-packed, or with 8-bit elements) or of
// uwidechar: the targets a string converts to.
bool is_char_array_target(tdef* def) {
  // is_ordinary_array comes first because it also rejects null and non-arrays, which makes the
  // unchecked as_array below valid. A bit-packed array of uchar passes with 8-bit elements and
  // fails with any other width; uwidechar passes without a width test.
  if (!is_ordinary_array(def)) return false;
  tdef* element = as_array(def)->element_def;
  if (is_ord_kind(element, uwidechar)) return true;
  if (!is_ord_kind(element, uchar)) return false;
  return !def_is_bitpacked_array(def) || as_array(def)->element_bit_size() == 8;
}

// Only objects marked oo_is_formal are looked up; null and every other definition come back
// unchanged. Resolving both sides before comparing lets a formal declaration and its full
// definition meet in a plain pointer comparison.
tdef* full_object_def(tdef* def) {
  if (def != nullptr && def->kind == objectdef && object_options_of(def).contains(oo_is_formal))
    return full_class_definition_of_formal(def, false);
  return def;
}

// Null and non-objects give odt_none, so two definitions that are not objects would seem to agree.
// same_constraints and def_derives_from therefore compare object kinds only after establishing
// that both sides are objects.
tobjecttyp object_kind(const tdef* def) {
  tobjecttyp kind = odt_none;
  if (def != nullptr && def->kind == objectdef) object_kind_of(def, kind);
  return kind;
}

// Null comes back both for a null argument and for a definition that is no tstoreddef, so the
// accessors built on this need a single test.
tstoreddef* stored(tdef* def) { return dynamic_cast<tstoreddef*>(def); }

// Constraint data is made together with df_genconstraint, which is never
// taken away: the option saves the cast for every other definition.
tgenericconstraintdata* constraint_data_of(tdef* def) {
  if (def == nullptr || !def->def_options.contains(df_genconstraint)) return nullptr;
  tstoreddef* s = stored(def);
  return s != nullptr ? s->constraint_data.get() : nullptr;
}

// Null means that no generic is recorded. Callers have to reject null before comparing two
// results, as two definitions without a generic would otherwise seem to share one.
tdef* generic_def_of(tdef* def) {
  tstoreddef* s = stored(def);
  return s != nullptr ? s->generic_def : nullptr;
}

const TZETypedHashObjectList<tsym>* generic_params_of(tdef* def) {
  tstoreddef* s = stored(def);
  return s != nullptr ? s->generic_params.get() : nullptr;
}

// ---------------------------------------------------------------------------
// Ordinal classes and the tables of conversions between ordinal kinds

enum tordclass : uint8_t { oc_void, oc_char, oc_int, oc_bool };

// The result is used as row and column number of the two tables below, so the order of tordclass
// is tied to their layout. Every kind not listed falls into oc_int, which includes customint and
// scurrency; a new char or boolean kind must be added here or it will convert like an integer.
tordclass ord_class(tordtype kind) {
  switch (kind) {
    case uvoid:
      return oc_void;
    case uchar:
    case uwidechar:
      return oc_char;
    case pasbool1:
    case pasbool8:
    case pasbool16:
    case pasbool32:
    case pasbool64:
    case bool8bit:
    case bool16bit:
    case bool32bit:
    case bool64bit:
      return oc_bool;
    default:
      return oc_int;
  }
}

// Rows are the class of the source and columns the class of the target, in the order void, char,
// int, bool. Only the diagonal below void is filled: u8bit to s32bit finds tc_int_2_int in row 2,
// column 2, while an integer to a boolean finds tc_not_possible and needs an explicit conversion.
constexpr tconverttype implicit_ord_table[4][4] = {
    {tc_not_possible, tc_not_possible, tc_not_possible, tc_not_possible},
    {tc_not_possible, tc_char_2_char, tc_not_possible, tc_not_possible},
    {tc_not_possible, tc_not_possible, tc_int_2_int, tc_not_possible},
    {tc_not_possible, tc_not_possible, tc_not_possible, tc_bool_2_bool},
};

// With cdo_explicit the classes mix. A char to an integer reads row 1, column 2 and finds
// tc_int_2_int; a boolean to a char reads row 3, column 1 and finds tc_bool_2_int. The void row
// and column stay impossible even here.
constexpr tconverttype explicit_ord_table[4][4] = {
    {tc_not_possible, tc_not_possible, tc_not_possible, tc_not_possible},
    {tc_not_possible, tc_char_2_char, tc_int_2_int, tc_int_2_bool},
    {tc_not_possible, tc_int_2_int, tc_int_2_int, tc_int_2_bool},
    {tc_not_possible, tc_bool_2_int, tc_bool_2_int, tc_bool_2_bool},
};

// ---------------------------------------------------------------------------
// The working state of one test

struct tcompare_state {
  // classify_type_conversion rejects null arguments and resolves formal classes before it fills
  // these two in, so the compare functions read their kind without a test.
  tdef* from;
  tdef* to;
  tnodetype node;
  const tcompare_defs_options& options;
  // A reference to the caller's output: whatever a compare function stores here is visible outside
  // at once, while grade travels back only through the return value.
  tconverttype& conversion;
  // Starting as te_incompatible means that a compare function which finds no rule simply leaves
  // the state alone. That value is also what lets classify_type_conversion go on to the operator
  // search.
  tequaltype grade = te_incompatible;

  bool opt(tcompare_defs_option o) const { return options.contains(o); }
  // Use this where a conversion has to be named. Code that assigns grade alone leaves the
  // conversion at tc_not_possible, and the end of classify_type_conversion turns that into
  // tc_equal for te_equal.
  void set(tconverttype c, tequaltype g) {
    conversion = c;
    grade = g;
  }
};

// Decides which of the two character pointer types is the better target for a literal, and how a
// literal is graded against the string types.
bool unicode_default() { return mode_on(m_default_unicodestring); }

// The element grade of an array-constructor source against a target element.
tequaltype constructor_element_grade(tdef* from_element, tdef* to_element,
                                     tconverttype& element_conversion) {
  // Operators and variants are admitted, so an element may come back as te_convert_operator. The
  // operator found stays in the local variable: callers learn from the grade that one exists, not
  // which one. The arrayconstructorn node kind also opens the rules that compare_to_pointer
  // reserves for constructor elements.
  tcompare_defs_options options;
  options.include(cdo_check_operator);
  options.include(cdo_allow_variant);
  tprocdef* operator_def = nullptr;
  return classify_type_conversion(from_element, to_element, arrayconstructorn, element_conversion,
                                  operator_def, options);
}

// A pointer whose chain of pointed-to and element types comes back to it.
bool pointer_leads_back(tdef* pointer) {
  // Follows pointer and array element types until the chain reaches the starting pointer, a null
  // or another kind of type. For p = ^array of p the walk visits the array, then p, and answers
  // true. The bound of 256 steps ends a walk caught in a cycle that does not contain the starting
  // pointer; that case answers false.
  tdef* d = as_pointer(pointer)->pointed_def;
  for (int32_t steps = 0; d != nullptr && steps < 256; ++steps) {
    if (d == pointer) return true;
    if (d->kind == pointerdef)
      d = as_pointer(d)->pointed_def;
    else if (d->kind == arraydef)
      d = as_array(d)->element_def;
    else
      return false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Target array type

// Returns false when the test ends at once (no operator search).
bool compare_to_array(tcompare_state& s) {
  tarraydef* to = as_array(s.to);
  tdef* to_element = to->element_def;
  // A single value of the element type is taken as an open array of one element. This comes before
  // the switch so that, for an open array whose elements are themselves arrays, a matching array
  // is treated as one element and not compared element by element.
  if (def_is_open_array(s.to) && to_element != nullptr && to_element->kind == s.from->kind &&
      types_are_equal(to_element, s.from)) {
    s.set(tc_elem_2_openarray, te_convert_l3);
    return true;
  }
  switch (s.from->kind) {
    case arraydef: {
      tarraydef* from = as_array(s.from);
      tdef* from_element = from->element_def;
      // The only place that returns false. The caller then answers te_incompatible at once, so
      // arrays whose packing disagrees are not offered to the search for a conversion operator
      // either.
      if (counts_as_bitpacked(s.from) != counts_as_bitpacked(s.to)) return false;
      const bool from_constructor = def_is_array_constructor(s.from);
      if (def_is_dynamic_array(s.to)) {
        if (from_constructor) {
          // A constructor whose element type is void carries no element type to compare, so it is
          // graded as if its elements were equal to those of the target and fits a dynamic array
          // of any element type.
          tconverttype element_conversion = tc_not_possible;
          const tequaltype g =
              def_is_void(from_element)
                  ? te_equal
                  : constructor_element_grade(from_element, to_element, element_conversion);
          tequaltype grade;
          // The array ranks below its elements: equal elements give te_convert_l2, and elements at
          // te_convert_l1, l2 and l3 give l3, l4 and l5. The default takes the rest, including
          // te_convert_operator, as te_convert_l6. Whatever the elements need, the conversion
          // reported is tc_arrayconstructor_2_dynarray.
          switch (g) {
            case te_exact:
            case te_equal:
              grade = te_convert_l2;
              break;
            case te_convert_l1:
              grade = te_convert_l3;
              break;
            case te_convert_l2:
              grade = te_convert_l4;
              break;
            case te_convert_l3:
              grade = te_convert_l5;
              break;
            case te_incompatible:
              grade = te_incompatible;
              break;
            default:
              grade = te_convert_l6;
              break;
          }
          if (grade != te_incompatible) s.set(tc_arrayconstructor_2_dynarray, grade);
        } else if (types_are_equal(from_element, to_element)) {
          // A static array becomes a dynamic one only under m_array2dynarray and only when it
          // starts at index 0, as dynamic arrays do. An array with bounds 0..3 qualifies; one with
          // bounds 1..4 has as many elements and does not.
          if (def_is_dynamic_array(s.from))
            s.grade = te_equal;
          else if (mode_on(m_array2dynarray) && is_ordinary_array(s.from) &&
                   from->low_range == 0)
            s.set(tc_array_2_dynarray, te_convert_l2);
        }
      } else if (def_is_open_array(s.to)) {
        if (from_constructor) {
          tconverttype element_conversion = tc_not_possible;
          const tequaltype g =
              def_is_void(from_element)
                  ? te_equal
                  : constructor_element_grade(from_element, to_element, element_conversion);
          // Elements that need no conversion put the array at te_convert_l1. For an element grade
          // from te_convert_l1 to l5 the element's own conversion is passed on with the grade
          // lowered, so te_convert_l1 elements give te_convert_l2 and the call ranks below one
          // with matching elements.
          if (g >= te_equal)
            s.set(tc_equal, te_convert_l1);
          else if (g == te_incompatible || g == te_convert_operator || g == te_convert_l6)
            s.set(tc_not_possible, g);
          else
            s.set(element_conversion, lower_one_level(g));
        } else if (def_is_dynamic_array(s.from) && types_are_equal(from_element, to_element)) {
          s.set(tc_dynarray_2_openarray, te_convert_l2);
        } else if (is_open_like_array(s.from) && types_are_equal(from_element, to_element)) {
          // Identical element definitions make two open arrays te_exact; element types that are
          // merely equal give te_equal. grade_parameter_lists keeps the lowest grade of a list, so
          // the difference reaches the comparison of whole routines.
          s.grade = from_element == to_element ? te_exact : te_equal;
        } else if (!s.opt(cdo_parameter) && types_are_equal(from_element, to_element)) {
          // Fixed arrays arrive here, and only outside the comparison of parameter lists, where
          // cdo_parameter is set. A fixed array may be passed to an open array parameter, but two
          // routines that differ in exactly that must not count as having the same parameters.
          s.grade = s.node == stringconstn ? te_convert_l1 : te_equal;
        }
      } else if (def_is_array_of_const(s.to)) {
        // An array constructor is accepted without a look at its elements. Any other array has to
        // have an element type equal to that of the target and ranks one step lower.
        if (def_is_array_of_const(s.from) || from_constructor)
          s.grade = te_equal;
        else if (types_are_equal(from_element, to_element))
          s.set(tc_equal, te_convert_l1);
      } else {
        // The remaining targets are tried from the special to the general. A constructor fits a
        // fixed array only with the same number of elements, so three values fit bounds 0..2 but
        // not 0..3. An open array is accepted by a fixed one only outside parameter comparison, as
        // in the opposite direction above.
        if (s.node == stringconstn && is_char_array_target(s.to)) {
          s.set(tc_string_2_chararray, te_convert_l1);
        } else if (is_ordinary_array(s.to) && from_constructor &&
                   from->element_count() == to->element_count()) {
          s.set(tc_arrayconstructor_2_array, te_convert_l2);
        } else if (!s.opt(cdo_parameter) && is_open_like_array(s.from) &&
                   types_are_equal(from_element, to_element)) {
          s.grade = te_equal;
        } else if ((!(mode_on(m_tp7) || mode_on(m_delphi)) || def_is_vector_array(s.from)) &&
                   from->low_range == to->low_range && from->high_range == to->high_range &&
                   types_are_equal(from_element, to_element)) {
          // Two separately declared array types count as equal by structure: the same bounds,
          // equal elements and index types that convert. Bounds 0..9 and 1..10 do not match
          // despite their equal length. Modes m_tp7 and m_delphi accept this only for vector
          // arrays; since types_are_equal passes through here, that decides type identity in those
          // modes.
          tconverttype range_conversion = tc_not_possible;
          tprocdef* operator_def = nullptr;
          if (classify_type_conversion(from->range_def, to->range_def, nothingn,
                                       range_conversion, operator_def,
                                       tcompare_defs_options()) != te_incompatible)
            s.grade = te_equal;
        }
      }
      break;
    }
    case recorddef:
      if (def_is_array_of_const(s.to) && types_are_equal(to_element, s.from))
        s.set(tc_equal, te_convert_l1);
      break;
    case pointerdef:
      // In the pointer-to-array rule pointer_leads_back must stay ahead of types_are_equal. For p
      // = ^array of p, comparing the pointed-to array with the element p leads to the array case
      // of compare_to_pointer, which compares p with the array again, and the two functions would
      // call each other without end.
      if (def_is_dynamic_array(s.to) && (s.node == niln || def_is_untyped_pointer(s.from)))
        s.set(tc_equal, te_convert_l1);
      else if (is_ordinary_array(s.to) && to->low_range == 0 && !pointer_leads_back(s.from) &&
               types_are_equal(as_pointer(s.from)->pointed_def, to_element))
        s.set(tc_pointer_2_array, te_convert_l1);
      break;
    case orddef:
      if (is_ordinary_array(s.to) && is_ord_kind(to_element, uchar) &&
          as_ord(s.from)->ord_kind == uchar)
        s.set(tc_char_2_chararray, te_convert_l2);
      break;
    case stringdef:
      if (is_char_array_target(s.to)) s.set(tc_string_2_chararray, te_convert_l1);
      break;
    case setdef:
      if (static_cast<tsetdef*>(s.from)->element_def == nullptr && s.node == setconstn)
        s.set(tc_arrayconstructor_2_dynarray, te_convert_l1);
      break;
    case variantdef:
      if (def_is_dynamic_array(s.to)) s.set(tc_variant_2_dynarray, te_convert_l1);
      break;
    default:
      break;
  }
  // True says that the test may go on, not that a rule matched. With the grade still at
  // te_incompatible the caller proceeds to the operator search.
  return true;
}

// ---------------------------------------------------------------------------
// Target pointer type

bool is_objc_class_pointer(const tdef* def) { return def != nullptr && def == objc_pclass_def; }
bool is_objc_id(const tdef* def) { return def != nullptr && def == objc_id_def; }

// Grades each source kind against a pointer. Rules for literals come before those for typed
// values, and the tests for pchar and pwidechar are made once up front because several cases need
// them. A source that matches nothing leaves the state untouched for the operator search.
void compare_to_pointer(tcompare_state& s) {
  tdef* to_pointed = as_pointer(s.to)->pointed_def;
  const bool to_pchar = def_is_pchar(s.to);
  const bool to_pwidechar = def_is_pwidechar(s.to);
  switch (s.from->kind) {
    case arraydef: {
      tarraydef* from = as_array(s.from);
      if (((s.node == arrayconstructorn && is_ord_kind(from->element_def, uchar)) ||
           s.node == stringconstn) &&
          (to_pchar || to_pwidechar)) {
        // The pointer type that agrees with the default string type ranks one level higher. With a
        // unicode default, pwidechar gets te_convert_l2 and pchar te_convert_l3; without it the
        // two grades change places.
        const bool worse = (unicode_default() && to_pchar) || (!unicode_default() && to_pwidechar);
        s.set(tc_cstring_2_pchar, worse ? te_convert_l3 : te_convert_l2);
      } else if (((is_ordinary_array(s.from) && from->low_range == 0) ||
                  is_open_like_array(s.from)) &&
                 types_are_equal(from->element_def, to_pointed)) {
        // The array is seen as a pointer to its first element, hence the demand for a low bound of
        // 0 or an open array. A string constant ranks one level lower than a typed array.
        s.set(tc_array_2_pointer, s.node == stringconstn ? te_convert_l2 : te_convert_l1);
      } else if (mode_on(m_delphi) && def_is_dynamic_array(s.from) &&
                 def_is_untyped_pointer(s.to)) {
        s.grade = te_equal;
      }
      break;
    }
    case pointerdef: {
      auto* from_pointer = static_cast<tpointerdef*>(s.from);
      auto* to_pointer = static_cast<tpointerdef*>(s.to);
      // When the two pointer kinds are not compatible only nil is accepted. The break keeps the
      // comparison of the pointed-to types below from undoing that answer.
      if (!from_pointer->is_compatible_pointer_kind(to_pointer)) {
        s.grade = s.node == niln ? te_equal : te_incompatible;
        break;
      }
      tdef* from_pointed = from_pointer->pointed_def;
      // A forward definition says nothing about the type it will become, so comparing structure
      // would be pointless. The pair is decided by the symbol the pointer types were declared
      // under; nil fits in any case.
      if (s.to->type_symbol != nullptr &&
          ((from_pointed != nullptr && from_pointed->kind == forwarddef) ||
           (to_pointed != nullptr && to_pointed->kind == forwarddef))) {
        if (s.from->type_symbol == s.to->type_symbol || s.node == niln) s.grade = te_equal;
        break;
      }
      tdef* a = from_pointed;
      tdef* b = to_pointed;
      bool recursive = false;
      // Both chains are followed in step while each side is still a pointer. For p = ^p and q = ^q
      // the first round already stands at p and q, the pair the test began with, and recursive is
      // set.
      while (a != nullptr && b != nullptr && a->kind == pointerdef && b->kind == pointerdef &&
             a != b) {
        if (a == s.from && b == s.to) {
          recursive = true;
          break;
        }
        a = as_pointer(a)->pointed_def;
        b = as_pointer(b)->pointed_def;
      }
      // recursive has to be tested first: types_are_equal on the pointed-to types of such a pair
      // would arrive at the same pair again without end. The fallbacks in this branch all report
      // tc_equal and differ only in grade; a pointer to a descendant object, for example, fits a
      // pointer to its ancestor at te_convert_l1.
      if (recursive || !types_are_equal(from_pointed, to_pointed)) {
        if (from_pointed != nullptr && to_pointed != nullptr && from_pointed->kind == objectdef &&
            to_pointed->kind == objectdef && def_derives_from(from_pointed, to_pointed))
          s.set(tc_equal, te_convert_l1);
        else if (def_is_untyped_pointer(s.to))
          s.set(tc_equal, def_is_pchar(s.from) || def_is_pwidechar(s.from) ? te_convert_l2
                                                                              : te_convert_l1);
        else if (def_is_void(from_pointed) ||
                 (from_pointed != nullptr && from_pointed->kind == formaldef))
          s.set(tc_equal, to_pwidechar ? te_convert_l2 : te_convert_l1);
        else if ((is_objc_id(s.from) && is_objc_class_pointer(s.to)) ||
                 (is_objc_class_pointer(s.from) && is_objc_id(s.to)))
          s.set(tc_equal, te_convert_l2);
      } else {
        s.grade = te_equal;
      }
      break;
    }
    case orddef: {
      const tordtype kind = as_ord(s.from)->ord_kind;
      // Only constants and elements of array constructors get an implicit conversion. A char
      // constant ranks by the default string type, te_convert_l1 or l2, and an integer constant is
      // admitted in m_delphi mode at te_convert_l5.
      if (s.node == ordconstn || s.node == arrayconstructorn) {
        if ((kind == uchar || kind == uwidechar) && (to_pchar || to_pwidechar)) {
          const bool better =
              (to_pwidechar && unicode_default()) || (to_pchar && !unicode_default());
          s.set(tc_cchar_2_pchar, better ? te_convert_l1 : te_convert_l2);
        } else if (mode_on(m_delphi) && def_is_integer(s.from)) {
          s.set(tc_cord_2_pointer, te_convert_l5);
        }
      }
      // The test of grade keeps a result from the constant rules above, so an explicitly converted
      // integer constant in m_delphi mode stays tc_cord_2_pointer. Outside that mode an explicit
      // conversion takes integers only; cdo_internal admits every ordinal but uvoid.
      if (s.grade == te_incompatible && kind != uvoid &&
          ((s.opt(cdo_explicit) && (mode_on(m_delphi) || def_is_integer(s.from))) ||
           s.opt(cdo_internal)))
        s.set(tc_int_2_int, te_convert_l1);
      break;
    }
    case stringdef:
      if (s.node == stringconstn && (to_pchar || to_pwidechar)) {
        // A string literal ranks one level below a single char constant of the same fit:
        // te_convert_l2 and l3 here against l1 and l2 there. Strings that are no literals reach a
        // character pointer only by the next branch, which wants an explicit conversion or a
        // constructor element and a matching character width.
        const bool better = (to_pwidechar && unicode_default()) || (to_pchar && !unicode_default());
        s.set(tc_cstring_2_pchar, better ? te_convert_l2 : te_convert_l3);
      } else if ((s.opt(cdo_explicit) || s.node == arrayconstructorn) &&
                 ((to_pchar && def_is_ansistring(s.from)) ||
                  (to_pwidechar && def_is_wide_or_unicode_string(s.from)))) {
        s.set(tc_ansistring_2_pchar, te_convert_l1);
      }
      break;
    case enumdef:
      if ((s.opt(cdo_explicit) || s.opt(cdo_internal)) && mode_on(m_delphi))
        s.set(tc_int_2_int, te_convert_l1);
      break;
    case procdef:
      // Outside m_mac_procvar a routine name is not taken as an address. The routine must also be
      // a plain code address, because a single pointer has no room for anything that travels with
      // it.
      if (mode_on(m_mac_procvar) && is_plain_code_address_for_target(s.from))
        s.set(tc_proc_2_procvar, te_convert_l2);
      break;
    case objectdef:
    case classrefdef:
      // An object qualifies only if its value is already a pointer. te_convert_l5 is the lowest
      // grade given in this function, so any closer match for a class or class reference is
      // preferred to an untyped pointer.
      if (def_is_untyped_pointer(s.to) &&
          (is_implicitly_dereferenced_def(s.from) || s.from->kind == classrefdef))
        s.set(tc_equal, te_convert_l5);
      else if ((is_objc_class_or_protocol_def(s.from) && is_objc_id(s.to)) ||
               (is_objc_class_ref_def(s.from) && (is_objc_class_pointer(s.to) || is_objc_id(s.to))))
        s.set(tc_equal, te_convert_l2);
      break;
    case procvardef:
      // An untyped pointer takes such a variable in every mode, a typed one only under
      // m_mac_procvar. Routine variables that hold more than one code address are refused in both
      // cases.
      if ((def_is_untyped_pointer(s.to) || mode_on(m_mac_procvar)) &&
          is_plain_code_address_for_target(s.from))
        s.set(tc_equal, te_convert_l1);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Target ordinal type

void compare_to_ordinal(tcompare_state& s) {
  const torddef* to = as_ord(s.to);
  switch (s.from->kind) {
    case arraydef:
      if (mode_on(m_mac) && def_is_integer(s.to) && s.node == stringconstn)
        s.set(tc_cstring_2_int, te_convert_l3);
      break;
    case pointerdef:
    case procvardef:
    case classrefdef:
      // Values that are addresses need an explicit conversion to an ordinal. nil needs no change
      // of representation and is reported as tc_equal instead of tc_int_2_int.
      if (s.opt(cdo_explicit)) s.set(s.node == niln ? tc_equal : tc_int_2_int, te_convert_l1);
      break;
    case orddef: {
      const torddef* from = as_ord(s.from);
      if (from->ord_kind == to->ord_kind) {
        switch (from->ord_kind) {
          case u128bit:
          case s128bit:
          case customint:
            // Two ordinals of the same one of these three kinds are not expected to be compared by
            // range here, so such a pair is reported as an internal error instead of being given a
            // grade.
            report_internal_error(ie_ordinal_compare_kind);
          case u8bit:
          case u16bit:
          case u32bit:
          case u64bit:
          case s8bit:
          case s16bit:
          case s32bit:
          case s64bit:
          case uchar:
          case uwidechar:
            // Within one kind the ranges decide, and the answer depends on the direction. A source
            // of 1..10 lies inside a target of 0..255 and is te_equal; the other way round the
            // value may not fit and the result is te_convert_l1. types_are_equal inherits this, so
            // the order of its arguments matters for subranges.
            if (from->low >= to->low && from->high <= to->high)
              s.grade = te_equal;
            else
              s.set(tc_int_2_int, te_convert_l1);
            break;
          default:
            s.grade = te_equal;
            break;
        }
      } else {
        // Without cdo_explicit a currency source takes no rule for a different ordinal kind. The
        // break leaves the pair ungraded, so a conversion operator may still be found for it.
        if (def_is_currency(s.from) && !s.opt(cdo_explicit)) break;
        const tconverttype c = (s.opt(cdo_explicit) ? explicit_ord_table
                                                    : implicit_ord_table)[ord_class(from->ord_kind)]
                                                                         [ord_class(to->ord_kind)];
        if (c == tc_not_possible) break;
        // The table has chosen the conversion; the grade tells whether every source value fits.
        // u8bit to s32bit fits and gives te_convert_l1, while s32bit to u8bit can lose values and
        // gives te_convert_l3.
        s.set(c, range_within(s.from, s.to) ? te_convert_l1 : te_convert_l3);
      }
      break;
    }
    case enumdef:
      if (s.opt(cdo_explicit)) s.set(tc_int_2_int, te_convert_l1);
      break;
    case objectdef:
      if (mode_on(m_delphi) && is_implicitly_dereferenced_def(s.from) && s.opt(cdo_explicit))
        s.set(s.node == niln ? tc_equal : tc_int_2_int, te_convert_l1);
      break;
    case floatdef:
      // Among the ordinal types only currency takes a real number. Every other pair stays
      // incompatible at this point.
      if (def_is_currency(s.to)) s.set(tc_real_2_currency, te_convert_l2);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Target string type

void compare_to_string(tcompare_state& s) {
  tstringdef* to = as_string(s.to);
  const tstringtype to_kind = to->string_kind;
  switch (s.from->kind) {
    case arraydef: {
      tarraydef* from = as_array(s.from);
      tdef* element = from->element_def;
      const bool ordinary = is_ordinary_array(s.from);
      const bool open = is_open_like_array(s.from);
      // Dynamic arrays, constructors, variant arrays and arrays of const stop here and get no
      // string conversion. The next test drops bit-packed chars that do not fill a byte each,
      // since they cannot be read as consecutive characters.
      if (!ordinary && !open) break;
      if (is_ord_kind(element, uchar) && def_is_bitpacked_array(s.from) &&
          from->element_bit_size() != 8)
        break;
      if (is_ord_kind(element, uwidechar)) {
        tequaltype g;
        if (to_kind == st_widestring || to_kind == st_unicodestring)
          g = te_convert_l1;
        else if (to_kind == st_shortstring)
          g = open || from->byte_size() >= 511 ? te_convert_l2 : te_convert_l3;
        else
          g = te_convert_l3;
        s.set(tc_chararray_2_string, g);
      } else if (is_ord_kind(element, uchar)) {
        const bool refcounted = active_settings.local_switch_set.contains(cs_refcountedstrings);
        // For a literal the default string type ranks first. With counted strings and no unicode
        // default an ansistring is te_equal, a shortstring te_convert_l1 and a widestring or
        // unicodestring te_convert_l3. With both switches on, unicodestring is te_equal and
        // shortstring drops to te_convert_l5. The conversion is recorded as tc_string_2_string
        // even at te_equal, so the final step does not replace it.
        if (s.node == stringconstn) {
          tequaltype g;
          if (unicode_default() && refcounted) {
            switch (to_kind) {
              case st_shortstring: g = te_convert_l5; break;
              case st_ansistring: g = te_convert_l4; break;
              case st_widestring: g = te_convert_l1; break;
              case st_unicodestring: g = te_equal; break;
              default: g = te_convert_l6; break;
            }
          } else if (to_kind == st_shortstring && !refcounted) {
            g = te_equal;
          } else if (to_kind == st_ansistring && refcounted && !unicode_default()) {
            g = te_equal;
          } else if (to_kind == st_widestring || to_kind == st_unicodestring) {
            g = te_convert_l3;
          } else {
            g = te_convert_l1;
          }
          s.set(tc_string_2_string, g);
        } else if (open) {
          // The type of an open array does not tell its length, so no size test is possible. A
          // shortstring is therefore accepted at te_convert_l2, while the fixed arrays below are
          // refused when they are too large.
          s.set(tc_chararray_2_string,
                to_kind == st_ansistring ? te_convert_l1
                : (to_kind == st_widestring || to_kind == st_unicodestring) ? te_convert_l3
                                                                             : te_convert_l2);
        } else {
          // A shortstring holds at most 255 characters. An array of 100 chars gives te_convert_l1
          // for shortstring and te_convert_l2 for ansistring; one of 300 has no conversion to
          // shortstring and gives te_convert_l1 for ansistring.
          const bool small = from->byte_size() < 256;
          switch (to_kind) {
            case st_shortstring:
              if (small) s.set(tc_chararray_2_string, te_convert_l1);
              break;
            case st_ansistring:
              s.set(tc_chararray_2_string, small ? te_convert_l2 : te_convert_l1);
              break;
            case st_widestring:
            case st_unicodestring:
              s.set(tc_chararray_2_string, te_convert_l3);
              break;
            case st_longstring:
              s.set(tc_chararray_2_string, te_convert_l2);
              break;
          }
        }
      }
      break;
    }
    case pointerdef:
      // In m_tp7 mode neither character pointer converts to a string; the pair stays ungraded.
      if (mode_on(m_tp7)) break;
      if (def_is_pchar(s.from)) {
        s.set(tc_pchar_2_string, to_kind == st_ansistring ? te_convert_l2
                                 : (to_kind == st_widestring || to_kind == st_unicodestring)
                                     ? te_convert_l3
                                     : te_convert_l4);
      } else if (def_is_pwidechar(s.from)) {
        s.set(tc_pwchar_2_string, (to_kind == st_widestring || to_kind == st_unicodestring)
                                      ? te_convert_l1
                                      : te_convert_l3);
      }
      break;
    case orddef: {
      const tordtype kind = as_ord(s.from)->ord_kind;
      if (kind != uchar && kind != uwidechar) break;
      // Indexed by string kind and then by 0 for uchar or 1 for uwidechar, so the rows must follow
      // the order of tstringtype. A uchar to ansistring reads row 2, column 0 and gets
      // te_convert_l2; a uwidechar to unicodestring reads row 4, column 1 and gets te_convert_l1.
      static constexpr tequaltype char_grades[5][2] = {
          {te_convert_l1, te_convert_l4},  // shortstring
          {te_convert_l5, te_convert_l5},  // longstring
          {te_convert_l2, te_convert_l3},  // ansistring
          {te_convert_l4, te_convert_l2},  // widestring
          {te_convert_l3, te_convert_l1},  // unicodestring
      };
      s.set(tc_char_2_string, char_grades[to_kind][kind == uwidechar ? 1 : 0]);
      break;
    }
    case stringdef: {
      tstringdef* from = as_string(s.from);
      const tstringtype from_kind = from->string_kind;
      // A short literal fits a shortstring type of any maximum length. This has to precede the
      // general rule for equal kinds below, which asks for the same max_length.
      if (s.node == stringconstn && from_kind == st_shortstring && to_kind == st_shortstring) {
        s.grade = te_equal;
        break;
      }
      // The module's default ansistring type and its code page.
      auto is_default_ansistring = [](tstringdef* def) {
        return def == ansistring_def_for_code_page();
      };
      if (from_kind == st_ansistring && to_kind == st_ansistring) {
        const uint16_t a = from->code_page;
        const uint16_t b = to->code_page;
        const uint16_t default_cp = explicit_source_code_page();
        // Code page 0 matches the page that explicit_source_code_page returns, and code_page_none
        // on either side matches everything. Two other pages that differ need a conversion, ranked
        // by the target: 65001 first, then the module's default ansistring type, then the rest.
        // Pages 1250 and 1252 with neither being the default type thus give te_convert_l3.
        if (a == b || (a == 0 && b == default_cp) || (b == 0 && a == default_cp) ||
            a == code_page_none || b == code_page_none) {
          s.grade = te_equal;
        } else {
          s.set(tc_string_2_string, b == 65001                 ? te_convert_l1
                                    : is_default_ansistring(to) ? te_convert_l2
                                                                : te_convert_l3);
        }
        break;
      }
      // Two ansistrings have already been settled above. Shortstrings need the same maximum length
      // and unicodestrings the same code page to be equal; lengths of 20 and 30 fall through to
      // the switch and get te_convert_l1.
      if (from_kind == to_kind &&
          (from_kind != st_shortstring || from->max_length == to->max_length) &&
          (from_kind != st_unicodestring || from->code_page == to->code_page)) {
        s.grade = te_equal;
        break;
      }
      tequaltype g = te_incompatible;
      // What arrives here differs in kind, or in length for shortstrings or code page for
      // unicodestrings. Grades fall as the target gets further from the source: a unicodestring
      // goes to widestring at te_convert_l1, to ansistring at l2 and to shortstring at l3.
      switch (from_kind) {
        case st_shortstring:
          switch (to_kind) {
            case st_shortstring: g = te_convert_l1; break;
            case st_longstring: g = te_convert_l6; break;
            case st_ansistring:
              g = to->code_page == 65001       ? te_convert_l2
                  : is_default_ansistring(to) ? te_convert_l3
                                              : te_convert_l4;
              break;
            case st_widestring: g = te_convert_l6; break;
            case st_unicodestring: g = te_convert_l5; break;
          }
          break;
        case st_ansistring:
          switch (to_kind) {
            case st_shortstring:
            case st_longstring: g = te_convert_l6; break;
            case st_widestring: g = te_convert_l5; break;
            case st_unicodestring: g = te_convert_l4; break;
            default: break;
          }
          break;
        case st_widestring:
          switch (to_kind) {
            case st_shortstring:
            case st_longstring: g = te_convert_l3; break;
            case st_ansistring: g = te_convert_l2; break;
            case st_unicodestring: g = te_convert_l1; break;
            default: break;
          }
          break;
        case st_unicodestring:
          switch (to_kind) {
            case st_shortstring:
            case st_longstring: g = te_convert_l3; break;
            case st_ansistring: g = te_convert_l2; break;
            case st_widestring: g = te_convert_l1; break;
            case st_unicodestring: g = te_convert_l3; break;
          }
          break;
        case st_longstring:
          break;
      }
      // Combinations without a grade leave the conversion at tc_not_possible, which keeps the
      // state as the operator search expects it.
      if (g != te_incompatible) s.set(tc_string_2_string, g);
      break;
    }
    case objectdef:
      if (is_corba_interface_def(s.from)) s.set(tc_intf_2_string, te_convert_l1);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Target enumeration

const tenumdef* root_of(const tdef* def) {
  // Climbs from a subrange to the enumeration it was cut from, so two subranges of one enumeration
  // end at the same definition. The cast is unchecked: the callers have tested for enumdef. An
  // enumeration that is its own base ends the climb, and 256 steps bound a longer cycle.
  const auto* e = static_cast<const tenumdef*>(def);
  for (int32_t steps = 0; e->base_enum != nullptr && e->base_enum != e && steps < 256; ++steps)
    e = e->base_enum;
  return e;
}

// Explicit conversion accepts ordinals and any enumeration. Without it a common root is needed,
// and even then the grade is te_convert_l1, so types_are_equal denies that an enumeration and its
// subrange are one type. same_ordinal_family answers the wider question that sets need.
void compare_to_enum(tcompare_state& s) {
  switch (s.from->kind) {
    case pointerdef:
      if (s.opt(cdo_explicit) && mode_on(m_delphi)) s.set(tc_int_2_int, te_convert_l1);
      break;
    case orddef:
      if (s.opt(cdo_explicit)) s.set(tc_int_2_int, te_convert_l1);
      break;
    case enumdef: {
      if (s.opt(cdo_explicit)) {
        s.set(tc_int_2_int, te_convert_l1);
        break;
      }
      const tenumdef* a = root_of(s.from);
      const tenumdef* b = root_of(s.to);
      if (a == b) {
        s.set(tc_int_2_int, te_convert_l1);
      } else if (s.node == ordconstn) {
        // A constant is also accepted when both roots are different definitions that share the
        // symbol of their lowest value. The null test keeps two enumerations without such a symbol
        // from matching each other.
        tsym* first_a = a->lowest_value_symbol();
        if (first_a != nullptr && first_a == b->lowest_value_symbol())
          s.set(tc_int_2_int, te_convert_l1);
      }
      break;
    }
    case objectdef:
      if (s.opt(cdo_explicit) && mode_on(m_delphi) && is_class_or_any_interface_def(s.from))
        s.set(tc_int_2_int, te_convert_l1);
      break;
    case variantdef:
      s.set(tc_variant_2_enum, te_convert_l1);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Target object type

bool is_com_or_corba_interface(const tdef* def) {
  return is_com_interface_def(def) || is_corba_interface_def(def);
}

void compare_to_object(tcompare_state& s) {
  // cdo_equal_check skips the derivation test because a descendant is not an equal type, and
  // because def_derives_from itself calls types_are_equal for each ancestor; asking again here
  // would search the same chain over and over.
  if (!s.opt(cdo_equal_check) && s.from->kind == objectdef && def_derives_from(s.from, s.to)) {
    s.set(tc_equal, te_convert_l3);
    return;
  }
  const bool to_funcref = def_is_function_reference_interface(s.to);
  // An anonymous routine gets its own conversion, one level below the grade of the match, so
  // te_convert_l1 is reported as te_convert_l2. A failed match does not end the function; the
  // later rules are still tried.
  if (to_funcref && s.from->kind == procdef && is_anonymous_routine(s.from)) {
    const tequaltype g = routine_def_matches_function_reference(s.from, s.to);
    if (g != te_incompatible) {
      s.set(tc_anonproc_2_funcref, lower_one_level(g));
      return;
    }
  }
  // Two function references are compared by the signatures of their invoke methods, and that
  // answer is final even when it is te_incompatible. Under cdo_equal_check the step is skipped:
  // two separately declared interfaces with the same signature convert to each other but are not
  // one type.
  if (to_funcref && def_is_function_reference_interface(s.from) && !s.opt(cdo_equal_check)) {
    s.grade = function_references_match(s.from, s.to);
    if (s.grade >= te_equal) s.conversion = tc_equal;
    return;
  }
  // Objects that are not held through a pointer accept only the sources handled above, so nil,
  // pointers and interfaces stop here.
  if (!is_implicitly_dereferenced_def(s.to)) return;
  if (mode_on(m_delphi) && def_is_untyped_pointer(s.from)) {
    s.set(tc_equal, te_convert_l2);
  } else if (s.node == niln) {
    s.set(tc_equal, te_convert_l1);
  } else if (is_objc_class_or_protocol_def(s.to) && is_objc_id(s.from)) {
    s.set(tc_equal, te_convert_l2);
  } else if ((is_com_or_corba_interface(s.to) && is_class_def(s.from)) ||
             (is_objc_protocol_def(s.to) && is_objc_class_def(s.from)) ||
             (is_java_interface_def(s.to) && is_java_class_def(s.from))) {
    // implemented_interface_entry looks at one class alone, so the walk up the ancestors finds
    // interfaces that a parent class implements. te_convert_l4 ranks this below the te_convert_l3
    // of a conversion to an ancestor class.
    for (tdef* c = s.from; c != nullptr; c = c->ancestor_def()) {
      if (implemented_interface_entry(c, s.to) != nullptr) {
        s.set(is_com_or_corba_interface(s.to) ? tc_class_2_intf : tc_equal, te_convert_l4);
        return;
      }
    }
  } else if (to_funcref && (s.from->kind == procdef || s.from->kind == procvardef)) {
    // Named routines and routine variables come here, as do anonymous routines that failed to
    // match above. The conversion differs from theirs, the lowering by one level is the same.
    const tequaltype g = routine_def_matches_function_reference(s.from, s.to);
    if (g != te_incompatible) s.set(tc_procvar_2_funcref, lower_one_level(g));
  } else if (s.from->kind == variantdef && is_com_or_dispinterface_def(s.to)) {
    s.set(tc_variant_2_interface, te_convert_l2);
  } else if ((s.from->kind == enumdef || (s.from->kind == orddef && !def_is_void(s.from))) &&
             mode_on(m_delphi) && s.opt(cdo_explicit)) {
    s.set(tc_int_2_int, te_convert_l1);
  }
}

// ---------------------------------------------------------------------------
// Remaining target kinds

void compare_to_file(tcompare_state& s) {
  if (s.from->kind != filedef) return;
  auto* from = static_cast<tfiledef*>(s.from);
  auto* to = static_cast<tfiledef*>(s.to);
  // Files of one kind match when neither has an element type or when both have equal ones; one
  // present and one missing do not match. For typed files a void element on either side matches
  // any element. A typed and an untyped file convert both ways at te_convert_l1, and every other
  // mix of kinds stays incompatible.
  if (from->file_kind == to->file_kind) {
    tdef* a = from->element_def;
    tdef* b = to->element_def;
    if ((a == nullptr && b == nullptr) ||
        (a != nullptr && b != nullptr &&
         (types_are_equal(a, b) ||
          (from->file_kind == ft_typed && (def_is_void(a) || def_is_void(b))))))
      s.grade = te_equal;
  } else if ((from->file_kind == ft_typed && to->file_kind == ft_untyped) ||
             (from->file_kind == ft_untyped && to->file_kind == ft_typed)) {
    s.set(tc_equal, te_convert_l1);
  }
}

// An untyped parameter takes almost anything, so the grade is te_convert_l6 and any typed
// alternative is preferred. Abstract and error definitions are kept out.
void compare_to_formal(tcompare_state& s) {
  s.conversion = tc_equal;
  if (s.from->kind == formaldef)
    s.grade = te_equal;
  else if (s.from->kind != abstractdef && s.from->kind != errordef)
    s.grade = te_convert_l6;
}

void compare_to_set(tcompare_state& s) {
  if (s.from->kind == arraydef) {
    if (def_is_array_constructor(s.from)) s.set(tc_arrayconstructor_2_set, te_convert_l1);
    return;
  }
  if (s.from->kind != setdef) return;
  auto* from = static_cast<tsetdef*>(s.from);
  auto* to = static_cast<tsetdef*>(s.to);
  // A set without an element type converts to every set type. Otherwise equality needs the same
  // base, maximum and stored size besides equal elements, since a difference in any of them
  // changes the layout. Sets over one ordinal family that differ in layout are converted by
  // tc_set_to_set.
  if (from->element_def == nullptr || to->element_def == nullptr)
    s.set(tc_set_to_set, te_convert_l1);
  else if (types_are_equal(from->element_def, to->element_def) && from->set_base == to->set_base &&
           from->set_max == to->set_max && from->stored_size == to->stored_size)
    s.grade = te_equal;
  else if (same_ordinal_family(from->element_def, to->element_def))
    s.set(tc_set_to_set, te_convert_l1);
}

// Routine variables keep the grade that routine_matches_procvar gives, whereas routines named as
// values are lowered by one level, so a variable of the right type ranks ahead. check_univ only
// asks for the warning about univ parameters.
void compare_to_procvar(tcompare_state& s) {
  const bool check_univ = s.opt(cdo_warn_incompatible_univ);
  switch (s.from->kind) {
    case pointerdef:
      // nil for a plain address needs no work. A target that holds more than an address is given a
      // conversion of its own, tc_nil_2_methodprocvar.
      if (s.node == niln)
        s.set(is_address_only_routine_type(s.to) ? tc_equal : tc_nil_2_methodprocvar,
              te_convert_l1);
      else if (mode_on(m_pointer_2_procedure) && def_is_untyped_pointer(s.from) &&
               is_address_only_routine_type(s.to))
        s.set(tc_equal, te_convert_l1);
      break;
    case procdef:
      // A bare routine name is taken as a value only in the two procedure-variable modes. An
      // anonymous routine has no such restriction.
      if (mode_on(m_tp_procvar) || mode_on(m_mac_procvar) ||
          is_anonymous_routine(s.from)) {
        const tequaltype g =
            routine_matches_procvar(static_cast<tabstractprocdef*>(s.from),
                                    static_cast<tabstractprocdef*>(s.to), check_univ);
        if (g != te_incompatible) s.set(tc_proc_2_procvar, lower_one_level(g));
      }
      break;
    case procvardef: {
      const tequaltype g = routine_matches_procvar(static_cast<tabstractprocdef*>(s.from),
                                                   static_cast<tabstractprocdef*>(s.to),
                                                   check_univ);
      s.set(g >= te_equal ? tc_equal : tc_proc_2_procvar, g);
      break;
    }
    default:
      break;
  }
}

void compare_to_float(tcompare_state& s) {
  const auto* to = static_cast<const tfloatdef*>(s.to);
  if (s.from->kind == orddef) {
    if (def_is_integer(s.from)) {
      // In m_tp7 mode an explicit conversion of an integer to a real is refused here, unless
      // cdo_internal marks it as internal.
      if (s.opt(cdo_explicit) && !s.opt(cdo_internal) && mode_on(m_tp7)) return;
      s.set(tc_int_2_real, to->float_kind == s32real ? te_convert_l3 : te_convert_l4);
    } else if (as_ord(s.from)->ord_kind == scurrency && def_is_currency(s.from)) {
      // Currency kept as an ordinal prefers the two 80-bit kinds at te_convert_l1, then the
      // remaining kinds at te_convert_l2, with s32real last at te_convert_l3.
      tequaltype g;
      switch (to->float_kind) {
        case s80real:
        case sc80real: g = te_convert_l1; break;
        case s32real: g = te_convert_l3; break;
        default: g = te_convert_l2; break;
      }
      s.set(tc_int_2_real, g);
    }
  } else if (s.from->kind == floatdef) {
    const auto* from = static_cast<const tfloatdef*>(s.from);
    if (from->float_kind == to->float_kind) {
      s.grade = te_equal;
      return;
    }
    const bool currency_source = def_is_currency(s.from);
    // Going to a smaller type can lose precision: s64real to s32real gives te_convert_l2, the
    // reverse te_convert_l1. Currency is graded down for s32real and s64real whatever their sizes,
    // and for s32real it drops to te_convert_l3.
    if (s.to->byte_size() < s.from->byte_size() ||
        (currency_source && (to->float_kind == s32real || to->float_kind == s64real)))
      s.set(tc_real_2_real,
            currency_source && to->float_kind == s32real ? te_convert_l3 : te_convert_l2);
    else
      s.set(tc_real_2_real, te_convert_l1);
  }
}

// True while the class behind the reference is still only announced. compare_to_classref then has
// no class whose ancestors it could examine.
bool is_forward_class_ref(tdef* def) {
  if (def == nullptr || def->kind != classrefdef) return false;
  tdef* pointed = as_pointer(def)->pointed_def;
  return pointed != nullptr && pointed->kind == forwarddef;
}

void compare_to_classref(tcompare_state& s) {
  tdef* to_class = as_pointer(s.to)->pointed_def;
  // When a forward reference is involved, the else branch compares the declaring symbols and
  // accepts nil, much as compare_to_pointer does for forward pointers. The class comparison below
  // accepts a descendant for an ancestor, and with cdo_explicit any class reference for any other.
  if ((s.to->type_symbol == nullptr || !is_forward_class_ref(s.to)) &&
      !is_forward_class_ref(s.from)) {
    if (s.from->kind == classrefdef) {
      tdef* from_class = as_pointer(s.from)->pointed_def;
      if (types_are_equal(from_class, to_class))
        s.grade = te_equal;
      else {
        s.conversion = tc_equal;
        if (s.opt(cdo_explicit) ||
            (from_class != nullptr && to_class != nullptr && def_derives_from(from_class, to_class)))
          s.grade = te_convert_l1;
      }
    } else if (mode_on(m_delphi) && def_is_untyped_pointer(s.from)) {
      s.set(tc_equal, te_convert_l2);
    } else if (s.node == niln) {
      s.set(tc_equal, te_convert_l1);
    } else if (is_objc_id(s.from)) {
      s.set(tc_equal, te_convert_l1);
    }
  } else if ((s.from->type_symbol != nullptr && s.from->type_symbol == s.to->type_symbol) ||
             s.node == niln) {
    s.grade = te_equal;
  }
}

void compare_to_variant(tcompare_state& s) {
  // Only these sources have a built-in conversion; other types are left to the operator search.
  // Without cdo_allow_variant nothing is graded, so types_are_equal does not equate two distinct
  // variant definitions. An olevariant goes to a normal variant here, but not the reverse.
  if (!s.opt(cdo_allow_variant)) return;
  if (def_is_dynamic_array(s.from))
    s.set(tc_dynarray_2_variant, te_convert_l1);
  else if (s.from->kind == enumdef)
    s.set(tc_enum_2_variant, te_convert_l1);
  else if (is_com_or_dispinterface_def(s.from))
    s.set(tc_interface_2_variant, te_convert_l1);
  else if (s.from->kind == variantdef &&
           static_cast<tvariantdef*>(s.from)->variant_kind == vt_olevariant &&
           static_cast<tvariantdef*>(s.to)->variant_kind == vt_normalvariant)
    s.set(tc_equal, te_convert_l1);
}

// ---------------------------------------------------------------------------
// Generic parameters

bool same_constraints(tdef* a, tdef* b) {
  // Both sides must carry constraint data; a constrained and an unconstrained type do not count as
  // the same.
  tgenericconstraintdata* ca = constraint_data_of(a);
  tgenericconstraintdata* cb = constraint_data_of(b);
  if (ca == nullptr || cb == nullptr || a->kind != b->kind) return false;
  if (a->kind == objectdef) {
    if (object_kind(a) != object_kind(b)) return false;
    // types_are_equal answers false when both arguments are null. The added pointer comparison
    // lets two types without an ancestor pass.
    if (!types_are_equal(a->ancestor_def(), b->ancestor_def()) &&
        a->ancestor_def() != b->ancestor_def())
      return false;
  }
  if (!(ca->constraint_flags == cb->constraint_flags)) return false;
  // Interfaces are compared by position, here and in the loop below, so the same interfaces listed
  // in another order do not match.
  if (!lists_match_elementwise(&ca->constraint_interfaces, &cb->constraint_interfaces,
                               list_items_are_equal_types))
    return false;
  if (a->kind == objectdef) {
    const int32_t n = implemented_interface_count(a);
    if (n != implemented_interface_count(b)) return false;
    for (int32_t i = 0; i < n; ++i)
      if (!types_are_equal(implemented_interface_at(a, i),
                           implemented_interface_at(b, i)))
        return false;
  }
  return true;
}

// Step 5.  Returns true when the test ends with s.grade.
bool compare_undefined_and_constraints(tcompare_state& s) {
  const bool undefined = s.from->kind == undefineddef || s.to->kind == undefineddef;
  const bool constrained =
      constraint_data_of(s.from) != nullptr || constraint_data_of(s.to) != nullptr;
  // In the strict form an undefined or constrained type fits nothing but itself, and that case
  // never arrives here because identical definitions return earlier. grade_parameter_lists relies
  // on this failure to hand type parameters over to generic_parameters_correspond.
  if (s.opt(cdo_strict_undefined_check)) {
    if (undefined || constrained) {
      s.grade = te_incompatible;
      return true;
    }
    return false;
  }
  // A type parameter without a known type is te_exact with anything. The one exception is a strict
  // constraint check in which either side is constrained.
  if (undefined) {
    if (s.opt(cdo_strict_genconstraint_check) && constrained)
      s.grade = te_incompatible;
    else
      s.set(tc_equal, te_exact);
    return true;
  }
  if (!constrained) return false;
  // A constrained type must agree in kind with its counterpart. Formal definitions are exempt on
  // both sides, and so are constants, whose node kind matters more than their type.
  if (s.from->kind != s.to->kind && s.from->kind != formaldef && s.to->kind != formaldef &&
      !is_constant_node(s.node)) {
    s.grade = te_incompatible;
    return true;
  }
  if (s.opt(cdo_strict_genconstraint_check) && !same_constraints(s.from, s.to)) {
    s.grade = te_incompatible;
    return true;
  }
  auto open_generic = [](tdef* d) {
    return d->def_options.contains(df_generic) && !d->def_options.contains(df_specialization);
  };
  // False sends a constrained type facing an unspecialised generic through the ordinary rules,
  // which can still reject it. Any other pair that came this far is accepted as te_exact.
  if ((s.from->def_options.contains(df_genconstraint) && open_generic(s.to)) ||
      (s.to->def_options.contains(df_genconstraint) && open_generic(s.from)))
    return false;
  s.set(tc_equal, te_exact);
  return true;
}

// Step 6.  Returns true when the test ends.
bool compare_specialisations(tcompare_state& s) {
  if (!s.from->def_options.contains(df_specialization) ||
      !s.to->def_options.contains(df_specialization))
    return false;
  // Two specialisations are compared only if they come from the same generic. Every false in this
  // function means undecided: the comparison by kind still follows, so a specialised class can yet
  // turn out to descend from the other one.
  tdef* generic = generic_def_of(s.from);
  if (generic == nullptr || generic != generic_def_of(s.to)) return false;
  const auto* pa = generic_params_of(s.from);
  const auto* pb = generic_params_of(s.to);
  if ((pa == nullptr) != (pb == nullptr)) report_internal_error(ie_generic_params_one_sided);
  if (pa == nullptr) {
    // Types nested in specialisations carry no parameters of their own:
    // they are the same only where the types they are declared in are.
    tdef* outer_from = s.from->owner != nullptr ? s.from->owner->def_owner : nullptr;
    tdef* outer_to = s.to->owner != nullptr ? s.to->owner->def_owner : nullptr;
    // Both owners may be null, or the same definition, and then the types count as equal.
    // Otherwise a node type nested in one specialisation equals that of another only if the two
    // enclosing types are equal.
    if (outer_from != outer_to &&
        (outer_from == nullptr || outer_to == nullptr || !types_are_equal(outer_from, outer_to)))
      return false;
  } else {
    // Both lists stem from one generic, so a difference in number or in names points to a damaged
    // definition and not to unlike types. That is why these checks report internal errors, while
    // unlike arguments below return false.
    if (pa->count() != pb->count()) report_internal_error(ie_generic_params_count);
    for (int32_t i = 0; i < pa->count(); ++i) {
      if (pa->name_of(i) != pb->name_of(i)) report_internal_error(ie_generic_params_names);
      tsym* a = pa->item_at(i);
      tsym* b = pb->item_at(i);
      for (tsym* sym : {a, b})
        if (sym == nullptr || (sym->kind != typesym && sym->kind != constsym))
          report_internal_error(ie_generic_param_symbol_kind);
      if (a->kind != b->kind) return false;
      if (a->kind == constsym) {
        // A constant argument must agree in value and in type. Either difference alone makes the
        // two specialisations distinct.
        if (!constant_values_equal(a, b, true)) return false;
        if (!types_are_equal(static_cast<tconstsym*>(a)->const_type,
                             static_cast<tconstsym*>(b)->const_type))
          return false;
      } else if (!types_are_equal(static_cast<ttypesym*>(a)->type_def,
                                  static_cast<ttypesym*>(b)->type_def)) {
        return false;
      }
    }
  }
  // te_equal and not te_exact, because these remain two separate definitions; callers such as
  // grade_parameter_lists distinguish the two grades.
  s.set(tc_equal, te_equal);
  return true;
}

// Step 7.  Returns true when the test ends.
bool compare_generic_with_own_specialisation(tcompare_state& s) {
  // Equates a generic with a specialisation made from it while the generic's own parameters are
  // still undefined types. One parameter of any other kind is enough to refuse it. The roles are
  // not known in advance, so the check runs in both directions.
  auto check = [&s](tdef* generic, tdef* specialisation) {
    if (!generic->def_options.contains(df_generic) || generic_params_of(generic) == nullptr ||
        !specialisation->def_options.contains(df_specialization) ||
        generic_def_of(specialisation) != generic)
      return false;
    const auto* params = generic_params_of(generic);
    if (params->count() == 0) report_internal_error(ie_generic_without_params);
    bool all_undefined = true;
    for (int32_t i = 0; i < params->count(); ++i) {
      tsym* sym = params->item_at(i);
      if (sym == nullptr || sym->kind != typesym) report_internal_error(ie_generic_param_not_type);
      tdef* type = static_cast<ttypesym*>(sym)->type_def;
      if (type == nullptr || type->kind != undefineddef) all_undefined = false;
    }
    if (!all_undefined) return false;
    s.set(tc_equal, te_equal);
    return true;
  };
  return check(s.to, s.from) || check(s.from, s.to);
}

}  // namespace

// ---------------------------------------------------------------------------
// The test

tequaltype classify_type_conversion(tdef* def_from, tdef* def_to, tnodetype from_node_kind,
                                    tconverttype& conversion, tprocdef*& operator_def,
                                    const tcompare_defs_options& options) {
  // Set before anything else, so callers find a defined value even after an early return.
  // operator_def gets no such default: it is written only when an operator is found, and callers
  // have to initialise it.
  conversion = tc_not_possible;
  if (def_from == nullptr || def_to == nullptr) return te_incompatible;
  def_from = full_object_def(def_from);
  def_to = full_object_def(def_to);
  // Identity comes before all options, so even a strict check accepts an undefined or constrained
  // type against itself. Null was rejected above, which means two null definitions are not
  // identical here.
  if (def_from == def_to) {
    conversion = tc_equal;
    return te_exact;
  }

  tcompare_state s{def_from, def_to, from_node_kind, options, conversion};
  // These three steps may settle the pair before its kinds are looked at. They must stay ahead of
  // the switch, whose rules know nothing of type parameters and would grade an undefined type like
  // any other.
  if (compare_undefined_and_constraints(s)) return s.grade;
  if (compare_specialisations(s)) return s.grade;
  if (compare_generic_with_own_specialisation(s)) return s.grade;

  switch (def_to->kind) {
    case arraydef:
      if (!compare_to_array(s)) return te_incompatible;
      break;
    case recorddef:
      // An interface can stand for its identifier, but only where the target is the very
      // definition recorded in tguid_def; other records of the same layout do not qualify.
      if (tguid_def != nullptr && def_to == tguid_def && is_com_or_dispinterface_def(def_from))
        s.set(tc_intf_2_guid, te_convert_l1);
      break;
    case pointerdef:
      compare_to_pointer(s);
      break;
    case orddef:
      compare_to_ordinal(s);
      break;
    case stringdef:
      compare_to_string(s);
      break;
    case enumdef:
      compare_to_enum(s);
      break;
    case objectdef:
      compare_to_object(s);
      break;
    case filedef:
      compare_to_file(s);
      break;
    case formaldef:
      compare_to_formal(s);
      break;
    case setdef:
      compare_to_set(s);
      break;
    case procvardef:
      compare_to_procvar(s);
      break;
    case floatdef:
      compare_to_float(s);
      break;
    case classrefdef:
      compare_to_classref(s);
      break;
    case variantdef:
      compare_to_variant(s);
      break;
    default:
      break;
  }

  if (s.grade == te_incompatible) {
    const bool from_variant = def_from->kind == variantdef;
    const bool to_variant = def_to->kind == variantdef;
    const bool allow_variant = options.contains(cdo_allow_variant);
    // If a variant is involved, cdo_allow_variant is both needed and enough for the search. Other
    // pairs need cdo_check_operator, and cdo_internal blocks them unless variants are allowed. Two
    // variants are searched only under cdo_allow_variant. types_are_equal sets none of these
    // options, so equality does not depend on operators.
    if ((allow_variant || (!from_variant && !to_variant && !options.contains(cdo_internal))) &&
        ((allow_variant && (from_variant || to_variant)) ||
         (options.contains(cdo_check_operator) && !(from_variant && to_variant)))) {
      tdef* found = lookup_assignment_operator(def_from, def_to, options.contains(cdo_explicit));
      if (auto* routine = dynamic_cast<tprocdef*>(found)) {
        operator_def = routine;
        s.grade = te_convert_operator;
      }
    }
  }

  // Rules that only raised the grade to te_equal have named no conversion. This fills it in, and
  // leaves alone a conversion that a rule did name.
  if (s.grade == te_equal && conversion == tc_not_possible) conversion = tc_equal;
  return s.grade;
}

// Equality is the full test with cdo_equal_check, read as te_equal or better. Any null argument
// gives false, even two nulls, so callers that accept two missing types have to compare the
// pointers as well. For ordinal subranges the order of the arguments matters.
bool types_are_equal(tdef* a, tdef* b) {
  tconverttype conversion = tc_none;
  tprocdef* operator_def = nullptr;
  tcompare_defs_options options;
  options.include(cdo_equal_check);
  return classify_type_conversion(a, b, nothingn, conversion, operator_def, options) >= te_equal;
}

// For callers that need the grade alone: conversion and operator are dropped. A result of
// te_convert_operator still tells that an operator would be required.
tequaltype type_compatibility(tdef* source, tdef* target, tnodetype from_node_kind) {
  tconverttype conversion = tc_none;
  tprocdef* operator_def = nullptr;
  tcompare_defs_options options;
  options.include(cdo_check_operator);
  options.include(cdo_allow_variant);
  return classify_type_conversion(source, target, from_node_kind, conversion, operator_def,
                                  options);
}

// Same as type_compatibility, but without a node kind and with undefined or constrained types
// failing against anything other than themselves.
tequaltype type_compatibility_strict_undefined(tdef* source, tdef* target) {
  tconverttype conversion = tc_none;
  tprocdef* operator_def = nullptr;
  tcompare_defs_options options;
  options.include(cdo_check_operator);
  options.include(cdo_allow_variant);
  options.include(cdo_strict_undefined_check);
  return classify_type_conversion(source, target, nothingn, conversion, operator_def, options);
}

// Two missing lists match, but a missing list and an empty one do not. Items are paired by
// position and handed over as item of a, then item of b, which matters when the comparison depends
// on direction.
bool lists_match_elementwise(const TZEObjectList* a, const TZEObjectList* b,
                             bool (*same)(void* item_a, void* item_b)) {
  if (a == nullptr && b == nullptr) return true;
  if (a == nullptr || b == nullptr || a->count() != b->count()) return false;
  for (int32_t i = 0; i < a->count(); ++i)
    if (!same(a->item_at(i), b->item_at(i))) return false;
  return true;
}

// Adapter for lists_match_elementwise. The items must have been stored as tdef pointers, as the
// casts cannot check that.
bool list_items_are_equal_types(void* a, void* b) {
  return types_are_equal(static_cast<tdef*>(a), static_cast<tdef*>(b));
}

// Ignores range and size: u8bit and s32bit are one family, uchar and uwidechar are not. The range
// tests rely on the order of tordtype, so a kind inserted between pasbool1 and bool64bit would
// count as a boolean. Two customint types have to agree in both bounds, and enumerations in their
// root.
bool same_ordinal_family(const tdef* a, const tdef* b) {
  if (a == nullptr || b == nullptr) return false;
  if (a->kind == orddef && b->kind == orddef) {
    const tordtype ka = as_ord(a)->ord_kind;
    const tordtype kb = as_ord(b)->ord_kind;
    auto is_int = [](tordtype k) { return (k >= u8bit && k <= u64bit) || (k >= s8bit && k <= s64bit); };
    auto is_bool = [](tordtype k) { return k >= pasbool1 && k <= bool64bit; };
    if (is_int(ka) && is_int(kb)) return true;
    if (is_bool(ka) && is_bool(kb)) return true;
    if (ka == uchar && kb == uchar) return true;
    if (ka == uwidechar && kb == uwidechar) return true;
    return ka == customint && kb == customint && constexpr_equal(as_ord(a)->low, as_ord(b)->low) &&
           constexpr_equal(as_ord(a)->high, as_ord(b)->high);
  }
  if (a->kind == enumdef && b->kind == enumdef) return root_of(a) == root_of(b);
  return false;
}

// ---------------------------------------------------------------------------
// Class derivation and implemented interfaces

bool def_derives_from(tdef* def, tdef* other) {
  // def must exist, whereas other may be null and then gives false. A definition counts as derived
  // from itself.
  if (def == nullptr) report_internal_error(ie_derives_from_without_def);
  if (def->kind != objectdef) return false;
  if (other != nullptr && other->kind == objectdef) other = full_object_def(other);
  def = full_object_def(def);
  if (def == other) return true;
  if (is_objc_class_or_protocol_def(def) && other != nullptr && other == objc_id_def) return true;
  if (other == nullptr || other->kind != objectdef) return false;
  // Function references have no need to be related by declaration; a matching signature is enough.
  // With no match the ordinary search for an ancestor still follows.
  if (def_is_function_reference_interface(def) && def_is_function_reference_interface(other) &&
      function_references_match(def, other) >= te_equal)
    return true;
  // These interfaces can extend several others, so the whole graph is searched and not just the
  // single chain of ancestors. The answer is final.
  if (is_objc_protocol_def(def) || is_java_interface_def(def)) return interface_extends(def, other);
  if ((is_objc_class_def(def) || is_java_class_def(def)) && object_kind(def) == object_kind(other) &&
      (object_options_of(def).contains(oo_is_formal) ||
       object_options_of(other).contains(oo_is_formal))) {
    // A class still marked formal may exist as several definitions, so pointer comparison is not
    // enough and the external name identifies it. Java classes must also agree in the import
    // library name.
    const std::string name = def_external_name(def);
    if (name == def_external_name(other) &&
        (!is_java_class_def(def) ||
         def_import_library_name(def) == def_import_library_name(other)))
      return true;
  }
  // Ancestors are compared by types_are_equal and not by address, so an ancestor that is a
  // separate but equal specialisation of the same generic is recognised.
  for (tdef* ancestor = def->ancestor_def(); ancestor != nullptr;
       ancestor = ancestor->ancestor_def())
    if (types_are_equal(ancestor, other)) return true;
  return false;
}

// Searches only the list of class_def itself; callers that want inherited interfaces walk the
// ancestors. The result is the entry from the list, which may be another definition than
// interface_def though equal to it. Null arguments are internal errors, not a reason for a null
// result.
tdef* implemented_interface_entry(tdef* class_def, tdef* interface_def) {
  if (class_def == nullptr) report_internal_error(ie_interface_entry_without_class);
  if (interface_def == nullptr) report_internal_error(ie_interface_entry_without_interface);
  const int32_t n = implemented_interface_count(class_def);
  for (int32_t i = 0; i < n; ++i) {
    tdef* entry = implemented_interface_at(class_def, i);
    if (types_are_equal(entry, interface_def)) return entry;
  }
  return nullptr;
}

// The direction is fixed: b may descend from a, not a from b. The null tests precede
// def_derives_from because that function treats a null first argument as an internal error.
bool types_equal_or_interface_descendant(tdef* a, tdef* b) {
  if (types_are_equal(a, b)) return true;
  auto reference_kind = [](tdef* d) {
    return is_class_def(d) || is_com_interface_def(d) || is_corba_interface_def(d) ||
           is_objc_class_def(d) || is_objc_protocol_def(d) || is_java_class_def(d) ||
           is_java_interface_def(d);
  };
  return a != nullptr && b != nullptr && reference_kind(a) && reference_kind(b) &&
         def_derives_from(b, a);
}

namespace {

// The depth bound keeps a (faulty) cycle of interfaces from recursing
// without end.
bool interface_extends_within(tdef* interface_def, tdef* other, int32_t depth) {
  // Compares by address and goes depth first through every extended interface. An interface counts
  // as extending itself, and a search that comes too deep gives up on that path only.
  if (interface_def == other) return true;
  if (interface_def == nullptr || depth > 255) return false;
  const int32_t n = implemented_interface_count(interface_def);
  for (int32_t i = 0; i < n; ++i) {
    tdef* extended = implemented_interface_at(interface_def, i);
    if (extended != nullptr && interface_extends_within(extended, other, depth + 1)) return true;
  }
  return false;
}

}  // namespace

bool interface_extends(tdef* interface_def, tdef* other) {
  return interface_extends_within(interface_def, other, 0);
}

// ---------------------------------------------------------------------------
// Parameter lists

bool generic_parameters_correspond(const tdef* type1, const tdef* type2, const TSymtable* owner1,
                                   const TSymtable* owner2) {
  // Matches a type parameter of one declaration with that of another. Each symbol must belong to
  // its own side's table, and the names play no part. The sides are not interchangeable: type2
  // must be undefined and unconstrained, while type1 may carry constraints.
  if (type1 == nullptr || type2 == nullptr) return false;
  const tsym* sym1 = type1->type_symbol;
  const tsym* sym2 = type2->type_symbol;
  if (sym1 == nullptr || sym2 == nullptr || !sym1->sym_options.contains(sp_generic_para) ||
      !sym2->sym_options.contains(sp_generic_para))
    return false;
  if (sym1->owner != owner1 || sym2->owner != owner2) return false;
  if (type2->kind != undefineddef || type2->def_options.contains(df_genconstraint)) return false;
  return type1->kind == undefineddef || type1->def_options.contains(df_genconstraint);
}

namespace {

// A type whose value travels in one register: pointers, ordinals,
// routine variables, class references, implicit-pointer object kinds,
// dynamic arrays, small sets and the counted ansi and unicode strings.
bool is_register_valued(const tdef* def) {
  switch (def->kind) {
    case pointerdef:
    case orddef:
    case enumdef:
    case procvardef:
    case classrefdef:
      return true;
    case objectdef: {
      tobjecttyp object_kind = odt_none;
      if (!object_kind_of(def, object_kind)) return false;
      switch (object_kind) {
        case odt_class:
        case odt_interfacecom:
        case odt_interfacecom_property:
        case odt_interfacecom_function:
        case odt_interfacecorba:
        case odt_dispinterface:
        case odt_objcclass:
        case odt_objcprotocol:
        case odt_objccategory:
        case odt_javaclass:
        case odt_interfacejava:
          return true;
        default:
          // Object kinds not listed above, odt_object among them, are treated as values held in
          // memory.
          return false;
      }
    }
    case setdef:
      return def_is_register_sized_set(def);
    default:
      return def_is_dynamic_array(def) || def_is_ansistring(def) || def_is_unicodestring(def);
  }
}

bool is_old_style_object(const tdef* def) {
  tobjecttyp object_kind = odt_none;
  return def->kind == objectdef && object_kind_of(def, object_kind) &&
         object_kind == odt_object;
}

bool is_memory_valued_kind(const tdef* def) {
  switch (def->kind) {
    case arraydef:
    case recorddef:
    case filedef:
    case floatdef:
    case variantdef:
      return true;
    default:
      return false;
  }
}

// vs_const is missing on purpose of the comparison: under cp_value_equal_const a value and a const
// parameter may stand for each other, while one of these three must meet its own kind.
bool kind_is_reference(tvarspez kind) {
  return kind == vs_var || kind == vs_out || kind == vs_constref;
}

bool is_ansistring_with_code_page(const tdef* def, uint16_t& code_page) {
  // code_page is left untouched when the answer is false, so the caller has to give it a starting
  // value.
  if (!def_is_ansistring(def)) return false;
  code_page = static_cast<const tstringdef*>(def)->code_page;
  return true;
}

}  // namespace

// One difference in how the two values travel is enough. A record against an integer is reported
// at once, a pointer against an integer is not, since both travel in a register. Null on either
// side gives false, which means no warning.
bool univ_coercion_unsafe(const tdef* type1, const tdef* type2) {
  if (type1 == nullptr || type2 == nullptr) return false;
  if (is_memory_valued_kind(type1) && type1->kind != type2->kind) return true;
  if (is_register_valued(type1) != is_register_valued(type2)) return true;
  if (def_is_shortstring(type1) != def_is_shortstring(type2)) return true;
  if (def_is_widestring(type1) != def_is_widestring(type2)) return true;
  return is_old_style_object(type1) != is_old_style_object(type2);
}

// Walks both lists in step and returns the worst grade found, or te_incompatible at the first pair
// that fails. Two lists with nothing left to compare give te_exact. list1 and list2 are not
// interchangeable: univ, default values and the generic rule treat the sides differently.
tequaltype grade_parameter_lists(tparalist* list1, tparalist* list2,
                                 tcompare_paras_type compare_kind,
                                 const tcompare_paras_options& options) {
  const int32_t count1 = list1 != nullptr ? list1->count() : 0;
  const int32_t count2 = list2 != nullptr ? list2->count() : 0;
  // cdo_parameter keeps fixed and open arrays apart. The strict undefined check makes type
  // parameters fail in the ordinary test, so that they are accepted only through the cpo_generic
  // rule further down.
  const tcompare_defs_options def_options{cdo_check_operator, cdo_allow_variant, cdo_parameter,
                                          cdo_strict_undefined_check};
  const bool ignore_kinds = options.contains(cpo_ignorevarspez);

  int32_t i1 = 0;
  int32_t i2 = 0;
  // Repeats until a full round skips nothing, because passing one ignored parameter can bring
  // another kind into view, for example a frame pointer followed by Self. It has to run before the
  // first pair and after each one; otherwise a trailing ignored parameter would look like a
  // surplus one at the end.
  auto skip = [&]() {
    bool skipped = true;
    while (skipped) {
      skipped = false;
      if (options.contains(cpo_ignorehidden)) {
        while (i1 < count1 && is_hidden(list1->item_at(i1))) {
          ++i1;
          skipped = true;
        }
        while (i2 < count2 && is_hidden(list2->item_at(i2))) {
          ++i2;
          skipped = true;
        }
      }
      for (const tvaroption skipped_option : {vo_is_self, vo_is_parentfp}) {
        const tcompare_paras_option needed =
            skipped_option == vo_is_self ? cpo_ignoreself : cpo_ignoreframepointer;
        if (!options.contains(needed)) continue;
        if (i1 < count1 && list1->item_at(i1)->var_options.contains(skipped_option)) {
          ++i1;
          skipped = true;
        }
        if (i2 < count2 && list2->item_at(i2)->var_options.contains(skipped_option)) {
          ++i2;
          skipped = true;
        }
      }
    }
  };

  tequaltype lowest = te_exact;
  skip();
  while (i1 < count1 && i2 < count2) {
    tparavarsym* p1 = list1->item_at(i1);
    tparavarsym* p2 = list2->item_at(i2);
    tdef* type1 = p1->var_type;
    tdef* type2 = p2->var_type;
    // A type marked df_unique matches only itself, whatever conversion would exist, so this comes
    // before any grading.
    if (type1 != type2 && ((type1 != nullptr && type1->def_options.contains(df_unique)) ||
                           (type2 != nullptr && type2->def_options.contains(df_unique))))
      return te_incompatible;

    auto conversion_grade = [&]() {
      tconverttype conversion = tc_none;
      tprocdef* operator_def = nullptr;
      return classify_type_conversion(type1, type2, nothingn, conversion, operator_def,
                                      def_options);
    };

    tequaltype grade = te_incompatible;
    const bool hidden1 = is_hidden(p1);
    const bool hidden2 = is_hidden(p2);
    if (!hidden1 && !hidden2) {
      const bool kinds_differ = !ignore_kinds && p1->var_kind != p2->var_kind;
      switch (compare_kind) {
        case cp_none:
          break;
        case cp_value_equal_const:
          // With this kind of comparison a value and a const parameter agree. As soon as var, out
          // or constref is on one side, the kinds have to be the same.
          if (kinds_differ && (kind_is_reference(p1->var_kind) || kind_is_reference(p2->var_kind)))
            return te_incompatible;
          break;
        case cp_all:
          // The strictest mode: both the kind of passing and the univ mark must agree.
          if (kinds_differ || p1->is_univ != p2->is_univ)
            return te_incompatible;
          break;
        case cp_procvar:
          if (kinds_differ) return te_incompatible;
          break;
      }
      grade = conversion_grade();
      // A routine variable is called through its own signature, so nothing converts the arguments
      // on the way. Grades below te_equal therefore count as a failure, which the univ and generic
      // rules below may still mend.
      if (compare_kind == cp_procvar && grade < te_equal) grade = te_incompatible;
    } else {
      // A hidden parameter can be paired only with another hidden one. For Self and the vmt the
      // role is compared and not the type, so methods of different classes can match; other hidden
      // parameters are graded like visible ones.
      if (hidden1 != hidden2) return te_incompatible;
      grade = te_exact;
      const bool special1 =
          p1->var_options.contains(vo_is_self) || p1->var_options.contains(vo_is_vmt);
      const bool special2 =
          p2->var_options.contains(vo_is_self) || p2->var_options.contains(vo_is_vmt);
      if (!special1 && !special2) {
        if (!ignore_kinds && p1->var_kind != p2->var_kind) return te_incompatible;
        grade = conversion_grade();
        if (compare_kind == cp_procvar && grade < te_equal) grade = te_incompatible;
      } else if (p1->var_options.contains(vo_is_self) != p2->var_options.contains(vo_is_self) ||
                 p1->var_options.contains(vo_is_vmt) != p2->var_options.contains(vo_is_vmt)) {
        grade = te_incompatible;
      }
    }

    if (grade == te_incompatible) {
      // Only the univ mark of list2 counts, and both types must have the same size. The result is
      // te_convert_l5, so an ordinary match is preferred. The warning is given only for routine
      // variables, and only when the two types travel differently.
      if (!options.contains(cpo_ignoreuniv) && p2->is_univ && type1 != nullptr &&
          type2 != nullptr && def_is_plain_value_type(type1) &&
          type1->byte_size() == type2->byte_size()) {
        grade = te_convert_l5;
        if (compare_kind == cp_procvar && options.contains(cpo_warn_incompatible_univ) &&
            univ_coercion_unsafe(type1, type2))
          emit_message_2args(msg_type_coerced_univ_parameter_type_in_procedural,
                             type1->qualified_type_name(), type2->qualified_type_name());
      } else if (options.contains(cpo_generic) &&
                 generic_parameters_correspond(type1, type2, p1->owner, p2->owner)) {
        grade = te_exact;
      } else {
        return te_incompatible;
      }
    }

    // Lifts te_equal to te_exact for pairs that have to be separate definitions in two headings of
    // one generic routine: open arrays over corresponding type parameters, and two
    // specialisations. Without it such headings would not reach te_exact.
    if (options.contains(cpo_generic) && grade == te_equal) {
      const bool open_pair = def_is_open_array(type1) && def_is_open_array(type2);
      if (open_pair ? generic_parameters_correspond(
                          static_cast<const tarraydef*>(type1)->element_def,
                          static_cast<const tarraydef*>(type2)->element_def, p1->owner, p2->owner)
                    : type1->def_options.contains(df_specialization) &&
                          type2->def_options.contains(df_specialization))
        grade = te_exact;
    }

    // The same lift for types that are created anew wherever they are written, such as a routine
    // type without a name, which could not be identical in two headings.
    if (options.contains(cpo_openequalisexact) && grade == te_equal &&
        (def_is_array_of_const(type1) || def_is_open_shortstring(type1) ||
         (type1->kind == procvardef && type1->type_symbol == nullptr)))
      grade = te_exact;

    if (grade < lowest) lowest = grade;

    if (options.contains(cpo_comparedefaultvalue)) {
      const tsym* default1 = p1->default_value;
      const tsym* default2 = p2->default_value;
      // A default in list2 needs an equal default in list1, while a default in list1 alone is
      // accepted.
      if ((default1 != nullptr && default2 != nullptr &&
           !constant_values_equal(default1, default2, true)) ||
          (default1 == nullptr && default2 != nullptr))
        return te_incompatible;
    }

    if (!options.contains(cpo_compilerproc) && !options.contains(cpo_rtlproc)) {
      uint16_t code_page1 = 0;
      uint16_t code_page2 = 0;
      // compare_to_string calls an ansistring with code_page_none equal to every other. Here the
      // pair is lowered to te_convert_l1, so that two routines which differ only in this are told
      // apart; comparisons for cpo_compilerproc or cpo_rtlproc skip the step.
      if (is_ansistring_with_code_page(type1, code_page1) &&
          is_ansistring_with_code_page(type2, code_page2) && code_page1 != code_page2 &&
          (code_page1 == code_page_none || code_page2 == code_page_none)) {
        grade = te_convert_l1;
        if (grade < lowest) lowest = grade;
      }
    }

    ++i1;
    ++i2;
    skip();
  }

  if (i1 >= count1 && i2 >= count2) return lowest;
  // One list has parameters left over. With cpo_allowdefaults the first of them is examined: if it
  // has a default value the shorter list is accepted with the grade reached so far.
  if (!options.contains(cpo_allowdefaults)) return te_incompatible;
  if (i1 < count1 && list1->item_at(i1)->default_value != nullptr) return lowest;
  if (i2 < count2 && list2->item_at(i2)->default_value != nullptr) return lowest;
  return te_incompatible;
}

// ---------------------------------------------------------------------------
// Routines and routine variables against routine-variable types

namespace {

bool is_nested_signature(const tabstractprocdef* def) { return def->param_level() > 2; }

// A class method (not static) as a routine value is a method pointer whose
// Self is the class, as the routine-variable copy of it is.
bool is_class_method_value(const tabstractprocdef* def) {
  return def->kind == procdef && is_struct_symtable(def->owner) &&
         def->proc_options.contains(po_classmethod) &&
         !def->proc_options.contains(po_staticmethod);
}

// Applied to source and target alike, so that a class method used as a value pairs with a method
// pointer although it is not one itself.
bool is_instance_method(const tabstractprocdef* def) {
  return (def->is_method_pointer() || is_class_method_value(def)) &&
         !def->proc_options.contains(po_staticmethod);
}

// A class method brings its Self along and is therefore not a bare address, whatever
// is_address_only says.
bool is_address_only_value(const tabstractprocdef* def) {
  return def->is_address_only() && !is_class_method_value(def);
}

// Whether the routine's owner table belongs to a function-reference
// interface, i.e. the routine is that interface's invoke method.
bool is_invoke_method(const tabstractprocdef* def) {
  const TSymtable* owner = def->owner;
  return owner != nullptr && owner->def_owner != nullptr &&
         def_is_function_reference_interface(owner->def_owner);
}

bool is_self_capture(const tsym* sym) {
  // Other symbol kinds are ruled out first because the cast below is valid only for variables.
  if (sym == nullptr || (sym->kind != localvarsym && sym->kind != paravarsym)) return false;
  return static_cast<const tabstractvarsym*>(sym)->var_options.contains(vo_is_self);
}

// The grade of an anonymous routine s whose signature matched t.
tequaltype anonymous_routine_grade(tabstractprocdef* s, tabstractprocdef* t) {
  int32_t captured = 0;
  bool only_self = false;
  // Captured symbols are recorded for real routines only. A routine variable keeps the count of 0
  // and is turned away below; any other kind of definition is an internal error.
  if (s->kind == procdef) {
    const auto* routine = static_cast<const tprocdef*>(s);
    const std::vector<tcapturedsyminfo>* captures = routine->captured_syms();
    captured = captures != nullptr ? static_cast<int32_t>(captures->size()) : 0;
    only_self = captured == 1 && is_self_capture(captures->front().sym);
  } else if (s->kind != procvardef) {
    report_internal_error(ie_captured_symbols_unavailable);
  }
  const bool method_pointer = t->proc_options.contains(po_methodpointer);
  const bool nested_cc = t->proc_options.contains(po_delphi_nested_cc);
  const bool invoke = is_invoke_method(t);
  // With nothing captured every target will do, and the simplest ranks first: plain address l1,
  // method pointer l2, function reference l3, nested routine variable l4.
  if (captured == 0) {
    if (s->kind == procvardef) return te_incompatible;
    if (method_pointer) return te_convert_l2;
    if (nested_cc) return te_convert_l4;
    if (invoke) return te_convert_l3;
    return te_convert_l1;
  }
  // A lone Self fits into a method pointer, which now leads at te_convert_l1, followed by function
  // reference and nested routine variable. A plain address has no place for it.
  if (only_self) {
    if (method_pointer) return te_convert_l1;
    if (nested_cc) return te_convert_l3;
    if (invoke) return te_convert_l2;
    return te_incompatible;
  }
  // Any other capture needs a target that can reach the surrounding variables, so method pointers
  // and plain addresses are out.
  if (invoke) return te_convert_l1;
  if (nested_cc) return te_convert_l2;
  return te_incompatible;
}

}  // namespace

// Works from cheap to costly: the shape of the routines, calling convention, shared options,
// return type and last the parameters. Only a result of te_equal is then graded by what kind of
// value the target holds. invoke_target says that t is the invoke method of an interface, whose
// Self has no counterpart in s.
tequaltype routine_to_procvar_grade(tabstractprocdef* s, tabstractprocdef* t, bool check_univ,
                                    bool invoke_target) {
  if (s == nullptr || t == nullptr) return te_incompatible;
  const bool t_block = t->proc_options.contains(po_is_block);
  const bool s_anonymous = s->proc_options.contains(po_anonymous);
  const bool t_function_ref = t->proc_options.contains(po_is_function_ref);
  const bool s_nested = is_nested_signature(s);
  const bool t_nested = is_nested_signature(t);

  // Blocks, function references and anonymous routines are exempt, as their form may differ from
  // the target. For the rest a method never fits a non-method, and a plain routine fits a nested
  // variable while a nested routine needs both a nested target and po_delphi_nested_cc.
  if (!t_block && !s_anonymous && !t_function_ref) {
    if (is_instance_method(s) != is_instance_method(t)) return te_incompatible;
    if (is_address_only_value(s) != is_address_only_value(t) && (s_nested || !t_nested))
      return te_incompatible;
    if (s->kind == procdef && s_nested &&
        !(s->proc_options.contains(po_delphi_nested_cc) && t_nested))
      return te_incompatible;
    if (s->kind == procvardef && s_nested != t_nested) return te_incompatible;
  }

  tcompare_paras_options para_options{cpo_ignoreframepointer};
  if (t_block) para_options.include(cpo_ignorehidden);
  if (s_anonymous || invoke_target) para_options.include(cpo_ignoreself);
  if (check_univ) para_options.include(cpo_warn_incompatible_univ);

  // A WebAssembly funcref is another kind of value than a code address.
  tprocoptions agreeing{po_interrupt, po_iocheck, po_varargs, po_far, po_wasm_funcref};
  // Whether a method is static is compared only between two method pointers. Against anything else
  // the difference has already been judged by the shape tests.
  if (s->is_method_pointer() && t->is_method_pointer() && !t_function_ref)
    agreeing.include(po_staticmethod);
  // In m_delphi mode one side may have po_varargs and the other not.
  if (active_settings.mode_switch_set.contains(m_delphi)) agreeing.exclude(po_varargs);

  if (!t_block && s->calling_convention != t->calling_convention) return te_incompatible;
  // The product of two option sets is what they have in common, so only the options in agreeing
  // are compared. A source with po_iocheck and a target without it fail, while a difference in any
  // other option goes unnoticed.
  if (!(s->proc_options * agreeing == t->proc_options * agreeing) ||
      !types_are_equal(s->return_def, t->return_def))
    return te_incompatible;

  tequaltype grade = grade_parameter_lists(s->para_list, t->para_list, cp_procvar, para_options);
  // A routine and a variable type are never one definition, and the refinement below looks for
  // te_equal only; without this step identical parameter lists would pass it by.
  if (grade == te_exact) grade = te_equal;

  // A grade already lowered by the parameters, such as te_convert_l5 from a univ parameter, is
  // returned as it is. For a full match a difference in nesting or block form gives te_convert_l1,
  // a named routine for an invoke method te_convert_l2, and an anonymous routine is ranked by what
  // it captures.
  if (grade == te_equal) {
    if (s_nested != t_nested || s->proc_options.contains(po_is_block) != t_block)
      grade = te_convert_l1;
    else if (!s_anonymous && is_invoke_method(t))
      grade = te_convert_l2;
    else if (s_anonymous)
      grade = anonymous_routine_grade(s, t);
  }
  return grade;
}

// For targets that are routine types themselves: invoke_target is false, so a Self parameter is
// not skipped unless the source is anonymous.
tequaltype routine_matches_procvar(tabstractprocdef* source, tabstractprocdef* target,
                                   bool check_univ) {
  return routine_to_procvar_grade(source, target, check_univ, false);
}

// Missing arguments are merely incompatible, but a type that cannot be invoked is an internal
// error, so callers have to check it beforehand. Univ warnings are not requested here.
tequaltype routine_matches_function_reference(tabstractprocdef* source, tdef* function_ref) {
  if (source == nullptr || function_ref == nullptr) return te_incompatible;
  if (!def_is_invokable_interface(function_ref))
    report_internal_error(ie_funcref_match_not_invokable);
  return routine_to_procvar_grade(source, invoke_method_of_invokable(function_ref), false, true);
}

// For callers that only want to know whether the routine fits: every grade better than
// te_convert_operator is returned as te_equal, so the te_convert_l2 of a named routine counts as a
// full match.
tequaltype routine_fits_function_reference(tabstractprocdef* source, tobjectdef* target) {
  const tequaltype grade = routine_matches_function_reference(source, target);
  return grade > te_convert_operator ? te_equal : grade;
}

// Compares the two invoke methods as source and target. Matching signatures can come back as
// te_convert_l2 because the target is an invoke method, so usable grades are raised to te_equal;
// compare_to_object and def_derives_from both test for that. Each side must already be known as a
// function reference.
tequaltype function_references_match(tdef* a, tdef* b) {
  if (!def_is_function_reference_interface(a)) report_internal_error(ie_funcref_match_left_kind);
  if (!def_is_function_reference_interface(b)) report_internal_error(ie_funcref_match_right_kind);
  const tequaltype grade = routine_to_procvar_grade(invoke_method_of_invokable(a),
                                                    invoke_method_of_invokable(b), false, true);
  return grade > te_convert_operator ? te_equal : grade;
}
