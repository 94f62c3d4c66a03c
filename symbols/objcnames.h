// Names and checks of routines and types that interoperate with
// Objective-C or with external C++ classes: Itanium-ABI mangled names of
// C++ methods, Objective-C selector symbols, the preparation checks of
// Objective-C message methods and the labels of the Objective-C runtime's
// type-information tables.
//
// The name builders are split into a part that works on plain values (used
// by the routine-level operations and directly testable) and the operations
// on routine definitions themselves.

#ifndef VELMAR_SYMBOLS_OBJCNAMES_H
#define VELMAR_SYMBOLS_OBJCNAMES_H

#include <cstdint>
#include <string>
#include <string_view>

#include "base/globals.h"
#include "symbols/symconst.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"

class tdef;
class tobjectdef;
class tprocdef;

// ---------------------------------------------------------------------------
// C++ (Itanium ABI) names

// The type code of an ordinal kind: "v", "h", "t", "j", "y", "a", "s", "i",
// "x", "b" for every boolean kind, "c", "w", "x" for currency, empty for the
// 128-bit kinds.  customint has no code of its own: internal error 2103001.
std::string cpp_ordinal_code(tordtype kind);
// The type code of a floating-point kind.
std::string cpp_float_code(tfloattype kind);
// The type code of a parameter type: pointers as "P" + the pointed-to code,
// ordinals and floats by kind, customint by the smallest ordinal kind
// covering its range; internal error 2103001 for any other type.
std::string cpp_type_code(const tdef* def);
// "_ZN" + length + class name + (C1 | D1 | length + routine name) + "E";
// the part used by itanium_cpp_name for methods of an object table.
std::string cpp_method_prefix(std::string_view class_name, tproctypeoption kind,
                              std::string_view routine_name);

// ---------------------------------------------------------------------------
// Objective-C selector symbols

// The longest selector symbol the assembler label allows.
inline constexpr std::size_t objc_max_message_symbol_length = 255;

// The selector symbol "\"+[Class msg]\"" / "\"-[Class msg]\"", for a
// category "\"-[Extended(Category) msg]\"" (category_extended_name not
// null).  When the symbol would be longer than 255 characters error 3269 is
// reported with the message text; the symbol is still answered.
std::string objc_selector_symbol(std::string_view class_name, std::string_view message_text,
                                 bool is_class_method, const std::string* category_extended_name);

// The number of ":" in the message text minus the number of parameters
// that must match one; not zero is error 5070.
int32_t objc_colon_balance(std::string_view message_text, int32_t matching_params);

// Registers the routine under the category-helper symbol "CH$" + its
// lookup name in the table enclosing `owner`: the routine symbol is made
// (counted as referenced) when absent; internal error 2009111501 when the
// name belongs to another kind of symbol.
void register_objc_category_helper(tprocdef& routine, const tobjectdef& owner);

// Steps 2 to 4 of preparing one Objective-C method of `owner`: the missing
// "message" directive (3266, the text becomes "MissingDeclaration"), the
// colon count (5070) and selector assembler name unless one is set, and for
// a type that is not external the varargs checks (3178).
void prepare_objc_method(tprocdef& routine, const tobjectdef& owner);

// ---------------------------------------------------------------------------
// Labels of the Objective-C type-information tables

// Whether the target uses the non-fragile Objective-C ABI (the 64-bit
// Darwin, iOS and iOS-simulator targets); none of the WebAssembly targets.
bool target_uses_objc_non_fragile_abi();

// The label of type information `rtti_kind` of an Objective-C class,
// category or protocol named `external_name`.  `non_fragile_abi` selects the
// 64-bit Darwin naming; `asm_label_prefix` is the assembler description's
// label prefix.  Kinds a type does not have are internal errors.
std::string objc_type_info_label(tobjecttyp kind, bool is_category, trttitype rtti_kind,
                                 bool non_fragile_abi, std::string_view asm_label_prefix,
                                 std::string_view external_name);

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_objc_encoding_type = 2103001;
inline constexpr int32_t ie_objc_message_without_selector = 2009030901;
inline constexpr int32_t ie_objc_category_helper_owner = 2009111501;
inline constexpr int32_t ie_objc_prefix_for_category = 2009111512;
inline constexpr int32_t ie_objc_prefix_for_protocol = 2009092501;
inline constexpr int32_t ie_objc_prefix_for_class = 2009092303;
inline constexpr int32_t ie_objc_protocol_suffix_kind = 2026062801;
inline constexpr int32_t ie_objc_suffix_for_category = 2009111511;
inline constexpr int32_t ie_objc_suffix_kind = 2009092302;

#endif  // VELMAR_SYMBOLS_OBJCNAMES_H
