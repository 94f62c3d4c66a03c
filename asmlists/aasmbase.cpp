/*
 * Creates the named symbols and numbered labels of the assembler output, fits names to the
 * target's assembler and answers which form of smart linking applies. The label constructors
 * compose a name from a prefix, type letters and a number and hand it to the symbol constructor,
 * which passes dictionary and name on to its hash-object base. Alternatives are made through
 * own_class(), so the alternative of a label is again a label. Name adaptation and the
 * smart-linking predicates read the global target and settings records at each call, so these must
 * be set up first.
 */
#include "asmlists/aasmbase.h"

#include <algorithm>

#include "base/ccrc.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/targetreg.h"
#include "base/verbose.h"

// Indexed by TAsmLabelType, so the order must follow the enumeration. The number follows the
// letters directly in a name, so two types with the same letters would give equal names for equal
// numbers.
const char* const asm_label_type_letters[asm_label_type_count] = {"j", "a", "d", "l", "f",
                                                                  "t", "c", "eb", "ee"};

namespace {

const TClassOf<TAsmSymbol, TAsmSymbolClass> asm_symbol_class_object;
const TClassOf<TAsmLabel, TAsmSymbolClass> asm_label_class_object;

// The parts are joined without a separator: prefix ".L", alt_data and 5 give ".Ld5".
std::string label_name(std::string_view prefix, int32_t number, TAsmLabelType type) {
  std::string name(prefix);
  name += asm_label_type_letters[type];
  name += std::to_string(number);
  return name;
}

TAsmsymtype label_symbol_type(TAsmLabelType type) {
  if (type == alt_addr) return AT_ADDR;
  if (type == alt_data) return AT_DATA;
  return AT_LABEL;
}

}  // namespace

const TAsmSymbolClass& asm_symbol_class = asm_symbol_class_object;
const TAsmSymbolClass& asm_label_class = asm_label_class_object;

// ---------------------------------------------------------------------------
// Symbols

TAsmSymbol::TAsmSymbol(ctor_asmsym_create, TZEHashObjectList* dictionary, std::string_view name,
                       TAsmsymbind symbol_bind, TAsmsymtype symbol_type)
    : TZEHashObject(dictionary, name), bind(symbol_bind), typ(symbol_type) {}

// The count is lowered before the test, so a drop on an unreferenced symbol takes it from 0 to -1
// and is reported. Each drop must pair with an earlier add_reference().
void TAsmSymbol::drop_reference() {
  if (--refs < 0) report_internal_error(ie_asm_symbol_refs_below_zero);
}

const TAsmSymbolClass& TAsmSymbol::own_class() const { return asm_symbol_class; }

// own_class() is virtual, so this one body also builds labels when TAsmLabel calls it. Number 2 on
// a symbol named "x" gives "x_2".
TAsmSymbol* TAsmSymbol::create_alternative(TZEHashObjectList* dictionary, int32_t number) const {
  return own_class().create(ctor_asmsym_create{}, dictionary,
                            std::string_view(name() + "_" + std::to_string(number)), bind, typ);
}

// ---------------------------------------------------------------------------
// Labels

TAsmLabel::TAsmLabel(ctor_asmlabel_create_named, TZEHashObjectList* dictionary, int32_t number,
                     TAsmLabelType type, std::string_view prefix)
    : TAsmSymbol(ctor_asmsym_create{}, dictionary, label_name(prefix, number, type), AB_LOCAL,
                 label_symbol_type(type)),
      label_number(number),
      label_type(type) {}

TAsmLabel::TAsmLabel(ctor_asmlabel_create, TZEHashObjectList* dictionary, int32_t number,
                     TAsmLabelType type)
    : TAsmLabel(ctor_asmlabel_create_named{}, dictionary, number, type, target_asm.label_prefix) {
}

TAsmLabel::TAsmLabel(ctor_asmlabel_create_with_fixed_prefix, TZEHashObjectList* dictionary,
                     int32_t number, TAsmLabelType type)
    : TAsmLabel(ctor_asmlabel_create_named{}, dictionary, number, type, "_$$zeklocal$_l") {}

// Does not delegate to the named constructor, because that one binds AB_LOCAL and derives the
// symbol type from the label type. Here the type only supplies letters: name part "main", number 3
// and alt_data give "_$main$_Ld3".
TAsmLabel::TAsmLabel(ctor_asmlabel_create_with_global_name, TZEHashObjectList* dictionary,
                     std::string_view name_part, int32_t number, TAsmLabelType type)
    : TAsmSymbol(ctor_asmsym_create{}, dictionary,
                 label_name("_$" + std::string(name_part) + "$_L", number, type), AB_GLOBAL,
                 AT_DATA),
      label_number(number),
      label_type(type) {
  add_reference();
}

TAsmLabel::TAsmLabel(ctor_asmsym_create, TZEHashObjectList* dictionary, std::string_view name,
                     TAsmsymbind symbol_bind, TAsmsymtype symbol_type)
    : TAsmSymbol(ctor_asmsym_create{}, dictionary, name, symbol_bind, symbol_type) {}

const TAsmSymbolClass& TAsmLabel::own_class() const { return asm_label_class; }

TAsmSymbol* TAsmLabel::create_alternative(TZEHashObjectList* dictionary, int32_t number) const {
  // Checked first, so that no alternative is left behind in the dictionary.
  if (bind != AB_LOCAL && bind != AB_GLOBAL && bind != AB_PRIVATE_EXTERN)
    report_internal_error(ie_asm_label_alternative_bind);
  // The cast holds because own_class() answers the label class here. The constructor behind it
  // receives a finished name and leaves number and type at their defaults, so both are copied
  // below.
  auto* result = static_cast<TAsmLabel*>(TAsmSymbol::create_alternative(dictionary, number));
  result->label_number = label_number;
  result->label_type = label_type;
  result->is_placed = false;
  if (bind != AB_LOCAL) result->add_reference();
  return result;
}

// ---------------------------------------------------------------------------
// Names as the assembler sees them

std::string adapt_symbol_name_to_assembler(std::string_view name) {
  std::string result(name);
  // A description that gives no substitute keeps "$".
  const char substitute = target_asm.dollar_sign != '\0' ? target_asm.dollar_sign : '$';
  // With as_i386_wasm the dot is replaced, and "$" can itself be the substitute. Otherwise "$" is
  // replaced, and when both characters are equal there is nothing to do.
  const char replaced = target_asm.id == as_i386_wasm ? '.' : '$';
  if (replaced != substitute)
    std::replace(result.begin(), result.end(), replaced, substitute);
  const int32_t maximum = target_asm.max_symbol_length;
  // A limit of zero or less means that names may have any length.
  if (maximum <= 0 || static_cast<int64_t>(result.size()) <= maximum)
    return result;
  // Taken over the whole substituted name before the cut, so that long names which differ only in
  // the deleted middle normally still end up different.
  const uint32_t crc =
      crc32_continue(0, result.data(), static_cast<int32_t>(result.size()));
  const int64_t length = static_cast<int64_t>(result.size());
  // The 13 makes room for the inserted "_", substitute, "CRC" and eight hex digits, so the result
  // has exactly the maximum length. With length 300 and maximum 255, cut is 58 and start is 120:
  // 242 characters remain, and 13 more make 255.
  const int64_t cut = length - maximum + 13;
  // Deleted from the 1-based position (length - cut) div 2.
  int64_t start = (length - cut) / 2 - 1;
  // Limits of 13 and 14 give -1 here. Below 13 the cut is longer than the name, so nothing is
  // erased and the length check at the end reports the error.
  if (start < 0) start = 0;
  if (cut <= length - start) result.erase(static_cast<size_t>(start), static_cast<size_t>(cut));
  result.insert(0, std::string("_") + substitute + "CRC" + upper_hex8(crc));
  if (static_cast<int64_t>(result.size()) > maximum)
    report_internal_error(ie_asm_symbol_name_too_long);
  return result;
}

// ---------------------------------------------------------------------------
// Smart linking

bool smartlink_by_sections() {
  // Depends on assembler and target alone; the module switch cs_create_smart plays no part.
  return target_asm.flags.contains(af_smartlink_sections) &&
         target_info.flags.contains(tf_smartlink_sections);
}

bool smartlink_by_library() {
  // Yields to smart linking by sections, so at most one of the two predicates is true.
  return active_settings.module_switch_set.contains(cs_create_smart) &&
         target_info.flags.contains(tf_smartlink_library) && !smartlink_by_sections();
}

bool smartlinking_on() {
  // True exactly when one of the two predicates above is. The library condition can leave out its
  // exclusion of sections, because it is evaluated only after the section test has failed.
  return smartlink_by_sections() ||
         (active_settings.module_switch_set.contains(cs_create_smart) &&
          target_info.flags.contains(tf_smartlink_library));
}
