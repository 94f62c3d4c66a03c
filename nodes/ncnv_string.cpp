// The type checks of the conversions between strings, characters, arrays of
// characters and pointers to characters.  Each finishes its conversion at
// type-check time where it can: constants are folded, the operand is
// rewritten, or the conversion becomes a call of a runtime helper; what is
// left is lowered by the first pass.

#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nmat.h"
#include "nodes/npass.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"

namespace {

// An argument chain in the routine's own order: the chain holds the last
// argument first.
tnode* argument_chain(std::initializer_list<tnode*> values, tnode* last = nullptr) {
  // Each value is put in front of the chain, so {a, b, c} ends up as c, b, a. What is passed as
  // `last` stays at the tail and so holds the routine's first arguments.
  tnode* chain = last;
  for (tnode* value : values) chain = tcallparanode_impl->create(ctor_node_create{}, value, chain);
  return chain;
}

// The code page a helper with an AnsiString result is given: a Word
// constant, range-checked; "no code page" is passed as 0 unless `keep_none`.
tnode* code_page_argument(const tdef* def, bool keep_none = false) {
  const auto* string_def = static_cast<const tstringdef*>(def);
  // check_string_2_string is the caller that keeps the marker for no code page; the other
  // conversions here pass 0 in its place.
  const uint16_t page = keep_none ? string_def->code_page : string_def->code_page_or_zero();
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(page), word_def, true);
}

// The call node gets `result` as its type, so the conversion can be replaced by the call directly.
// Helpers that write to a destination go through create_helper_result_block instead.
tnode* typed_helper_call(const std::string& name, tnode* arguments, tdef* result) {
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call_typed{}, name, arguments,
                                result);
}

// Any type other than a wide character counts as "char", so callers have to pass a character type.
const char* char_word(const tdef* char_def) { return def_is_widechar(char_def) ? "widechar" : "char"; }

const char* helper_word(const tdef* string_def) {
  return static_cast<const tstringdef*>(string_def)->helper_name_part();
}

// The plain or explicit form of the string conversion warnings, with the
// operand's and the target's type names.
void warn_string_conversion(const ttypeconvnode* node, bool data_loss) {
  // Reads the operand and the result type from the node, so it must run while left is still
  // attached, before a helper call takes the operand over.
  const bool explicit_cast = node->flags.contains(nf_explicit);
  const int32_t number =
      data_loss ? (explicit_cast ? msg_type_explicit_string_typecast_with_potential_data
                                 : msg_type_implicit_string_type_conversion_with_potential)
                : (explicit_cast ? msg_type_explicit_string_typecast_from_to
                                 : msg_type_implicit_string_type_conversion_from_to);
  emit_message_2args(number, node->left->resultdef->qualified_type_name(),
                     node->resultdef->qualified_type_name());
}

// The UTF-8 bytes of one UTF-16 code unit.
std::string utf8_of_unit(uint16_t unit) {
  // One unit has at most 16 bits, so three bytes are enough. 0x41 stays one byte, 0xE9 gives C3
  // A9, and 0x20AC gives E2 82 AC.
  std::string bytes;
  if (unit < 0x80) {
    bytes += static_cast<char>(unit);
  } else if (unit < 0x800) {
    bytes += static_cast<char>(0xC0 | (unit >> 6));
    bytes += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    bytes += static_cast<char>(0xE0 | (unit >> 12));
    bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (unit & 0x3F));
  }
  return bytes;
}

// The cast is unchecked: the caller must already know that the node is an ordinal constant.
uint64_t ordinal_bits(const tnode* node) {
  return static_cast<uint64_t>(static_cast<const tordconstnode*>(node)->value.value);
}

}  // namespace

// For results the helper writes into a variable, here short strings and arrays of characters. The
// destination is the tail of the chain and thus the helper's first argument, followed by
// `arguments` in the order given.
tnode* create_helper_result_block(tdef* def, const std::string& helper,
                                  std::initializer_list<tnode*> arguments) {
  return temp_block(def, false, [&](tnode* destination) {
    tnode* chain = argument_chain(arguments, argument_chain({destination}));
    return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, helper, chain);
  });
}

tnode* ttypeconvnode::check_chararray_2_string() {
  const auto* array = static_cast<const tarraydef*>(left->resultdef);
  const std::string chars = char_word(array->element_def);
  // Tells the helper whether the array starts at index 0: array[0..9] passes 1, array[1..10]
  // passes 0.
  tnode* zero_based = tordconstnode_impl->create(
      ctor_node_create{}, constexpr_from_int64(array->low_range == 0 ? 1 : 0), boolean_def, false);
  // The operand moves into the call, and left is cleared so that this node no longer holds it as
  // well.
  tnode* operand = left;
  left = nullptr;
  if (def_is_shortstring(resultdef))
    return create_helper_result_block(resultdef, "zek_" + chars + "array_to_shortstr",
                                      {operand, zero_based});
  const std::string name = "zek_" + chars + "array_to_" + helper_word(resultdef);
  // An AnsiString helper takes the code page between the operand and the flag; the other string
  // types have no such argument.
  if (def_is_ansistring(resultdef))
    return typed_helper_call(name, argument_chain({operand, code_page_argument(resultdef), zero_based}),
                             resultdef);
  return typed_helper_call(name, argument_chain({operand, zero_based}), resultdef);
}

// A constant that fits an array of single-byte characters stays a constant and is left to the
// first pass. Everything else is brought to a string type if needed and copied by a helper into a
// temporary array.
tnode* ttypeconvnode::check_string_2_chararray() {
  const auto* array = static_cast<const tarraydef*>(resultdef);
  if (array->high_range < array->low_range) report_internal_error(ie_string_to_chararray_range);
  // The subtraction is done in 64 bits, so bounds far apart cannot overflow. array[1..10] gives
  // 10; an empty range has been ruled out above.
  const int64_t count = int64_t{array->high_range} - array->low_range + 1;
  tdef* element = array->element_def;
  if (left->nodetype == stringconstn &&
      static_cast<tstringconstnode*>(left)->kind == cst_conststring) {
    auto* constant = static_cast<tstringconstnode*>(left);
    const bool ansi_elements = def_is_char(element);
    // In ISO mode a length that differs from the array's is reported in either direction, but the
    // conversion still goes on.
    if (active_settings.mode_switch_set.contains(m_iso) && ansi_elements && constant->length != count)
      emit_message_2args(msg_type_the_length_of_the_constant_string,
                         std::to_string(constant->length), std::to_string(count));
    if (constant->length <= count && ansi_elements) {
      // 'abc' for an array of five becomes 'abc' and two #0. A constant of exactly five characters
      // needs no change.
      if (constant->length < count) {
        // The constant is padded with #0 to the array's length; the first
        // pass copies it as it stands.
        std::string padded(static_cast<size_t>(count), '\0');
        padded.replace(0, static_cast<size_t>(constant->length), constant->char_data(),
                       static_cast<size_t>(constant->length));
        // The padded buffer has its own copy of the characters, so the old constant can be deleted
        // before the new one is made.
        delete left;
        left = tstringconstnode_impl->create(ctor_node_create_from_buffer{}, padded.data(),
                                             static_cast<int32_t>(count), nullptr);
        run_type_check(left);
      }
      return nullptr;
    }
    // The constant needs a definite string type to select a helper. Wide elements take a
    // UnicodeString; otherwise up to 255 characters fit a short string with its one-byte length,
    // and 256 or more need an AnsiString.
    if (def_is_widechar(element))
      insert_implicit_conversion(left, unicodestring_def);
    else if (constant->length < 256)
      insert_implicit_conversion(left, shortstring_def);
    else
      insert_implicit_conversion(left, ansistring_def_for_code_page());
  }
  if (left->resultdef == nullptr || left->resultdef->kind != stringdef) {
    // A conversion of the constant that failed has been reported.
    if (error_already_shown) return nullptr;
    report_internal_error(ie_string_to_chararray_operand);
  }
  // The name uses the type left has now, after a conversion above may have changed it.
  const std::string name =
      std::string("zek_") + helper_word(left->resultdef) + "_to_" + char_word(element) + "array";
  tnode* operand = left;
  left = nullptr;
  return create_helper_result_block(resultdef, name, {operand});
}

// Tries three ways in order: fold a constant character, build a short string's image by
// arithmetic, or call a helper.
tnode* ttypeconvnode::check_char_2_string() {
  tdef* source = left->resultdef;
  const bool wide_char = def_is_widechar(source);
  const bool ansi_target = def_is_ansistring(resultdef);
  const bool wide_target = def_is_wide_or_unicode_string(resultdef);

  // Takes over the operand, so a caller must return its result and not touch left again.
  auto char_call = [&](const char* prefix) {
    tnode* operand = left;
    left = nullptr;
    const std::string name = std::string(prefix) + helper_word(resultdef);
    tnode* arguments = ansi_target ? argument_chain({operand, code_page_argument(resultdef)})
                                   : argument_chain({operand});
    return typed_helper_call(name, arguments, resultdef);
  };

  // 1. A constant character becomes a string constant.
  if (left->nodetype == ordconstn &&
      (ansi_target || wide_target || def_is_char(source) || wide_char)) {
    const uint64_t code = ordinal_bits(left);
    tstringconstnode* result = nullptr;
    // A wide target gets a one-unit wide string. A single-byte character is widened first, a wide
    // one is taken as it is.
    if (wide_target) {
      tcompilerwidestring* unit = nullptr;
      new_widestring(unit);
      widestring_append_char(unit, wide_char ? static_cast<tcompilerwidechar>(code)
                                             : ansichar_to_widechar(static_cast<uint8_t>(code)));
      result = tstringconstnode_impl->create(ctor_node_create_from_widestring{}, unit);
      dispose_widestring(unit);
      result->convert_representation(resultdef);
      return result;
    }
    const bool utf8_target =
        ansi_target && static_cast<const tstringdef*>(resultdef)->code_page == code_page_utf8;
    // UTF-8 can hold any such character, so no data-loss message is needed when the source text or
    // the target uses it.
    if (wide_char && (active_settings.source_text_code_page == code_page_utf8 || utf8_target)) {
      const std::string bytes = utf8_of_unit(static_cast<uint16_t>(code));
      result = tstringconstnode_impl->create(ctor_node_create_from_buffer{}, bytes.data(),
                                             static_cast<int32_t>(bytes.size()), nullptr);
      // The bytes are already in the target's code page, so the constant takes the target's type
      // before its representation is converted.
      if (utf8_target) {
        result->kind = cst_ansistring;
        result->ansi_def = resultdef;
        result->resultdef = resultdef;
      }
    } else if (wide_char) {
      // Beyond ASCII the character may have no single-byte form, so the choice is left to the
      // runtime helper. Up to 127 it is folded here.
      if (code > 127) {
        emit_message(msg_type_unicode_constant_cast_with_potential_data);
        return char_call("zek_uchar_to_");
      }
      result = tstringconstnode_impl->create(
          ctor_node_create{}, std::string(1, static_cast<char>(widechar_to_ansichar(
                                                 static_cast<tcompilerwidechar>(code)))));
    } else {
      result = tstringconstnode_impl->create(ctor_node_create{},
                                             std::string(1, static_cast<char>(code & 0xFF)));
    }
    tdef* representation = resultdef;
    // Code page 0 or none names no particular page, so the constant is converted to the AnsiString
    // type that ansistring_def_for_code_page supplies.
    if (ansi_target) {
      const uint16_t page = static_cast<const tstringdef*>(resultdef)->code_page;
      if (page == 0 || page == code_page_none) representation = ansistring_def_for_code_page();
    }
    result->convert_representation(representation);
    return result;
  }

  // 2. A single-byte character to a short string: the 16-bit image of the
  // one-character string, (c shl 8) or 1, which the first pass stores.
  if (def_is_shortstring(resultdef) && !wide_char) {
    auto native = [](int64_t v) {
      return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(v),
                                        native_uint_def, false);
    };
    // 'A' is 0x41, shifted to 0x4100, and with the length 1 gives 0x4101. The sum is built in the
    // native unsigned type, so the shift loses nothing, and is narrowed to a Word at the end.
    tnode* value = ttypeconvnode_impl->create(ctor_node_create_internal{}, left, native_uint_def);
    value = tshlshrnode_impl->create(ctor_node_create{}, shln, value, native(8));
    value = taddnode_impl->create(ctor_node_create{}, orn, value, native(1));
    left = ttypeconvnode_impl->create(ctor_node_create_internal{}, value, word_def);
    // The conversion node itself stays, now with the Word as its operand.
    run_type_check(left);
    return nullptr;
  }

  // 3. A runtime helper makes the string.
  if (wide_char) {
    // The warning comes before char_call, which clears the operand the warning has to name.
    if (!wide_target) warn_string_conversion(this, true);
    return char_call("zek_uchar_to_");
  }
  if (wide_target) warn_string_conversion(this, false);
  return char_call("zek_char_to_");
}

// The cases are ordered: constants that can be folded and AnsiStrings of different code pages
// return early, and what remains is at most warned about and left to the first pass.
tnode* ttypeconvnode::check_string_2_string() {
  tdef* source = left->resultdef;
  const bool wide_source = def_is_wide_or_unicode_string(source);
  const bool wide_target = def_is_wide_or_unicode_string(resultdef);
  const bool constant = left->nodetype == stringconstn;

  // Reuses the constant node itself: it is detached from this conversion, changed to the target's
  // form and returned in its place.
  auto constant_in_target_form = [&] {
    auto* result = static_cast<tstringconstnode*>(left);
    left = nullptr;
    result->convert_representation(resultdef);
    return result;
  };

  // Folding needs a definite code page to convert into, so a target without one goes on to the
  // tests below.
  if (constant && wide_source && def_is_ansistring(resultdef) &&
      static_cast<const tstringdef*>(resultdef)->code_page != code_page_none)
    return constant_in_target_form();
  // The pages are compared as they stand, and the target's is passed unchanged, with the marker
  // for none kept. AnsiStrings of the same page need no helper.
  if (def_is_ansistring(source) && def_is_ansistring(resultdef) &&
      static_cast<const tstringdef*>(source)->code_page !=
          static_cast<const tstringdef*>(resultdef)->code_page) {
    tnode* operand = left;
    left = nullptr;
    return typed_helper_call("zek_ansistr_to_ansistr",
                             argument_chain({operand, code_page_argument(resultdef, true)}),
                             resultdef);
  }
  // Pure ASCII has the same single-byte form in the short string, so it can be folded; a constant
  // with other characters is left for the first pass.
  if (constant && wide_source && def_is_shortstring(resultdef)) {
    if (!widestring_has_non_ascii(static_cast<tstringconstnode*>(left)->wide_value))
      return constant_in_target_form();
    return nullptr;
  }
  // Going from wide to single-byte characters can lose data and gets the stronger message. Two
  // strings of the same width give none.
  if (wide_source && !wide_target)
    warn_string_conversion(this, true);
  else if (!wide_source && wide_target)
    warn_string_conversion(this, false);
  return nullptr;
}

// Nothing can be settled at type-check time, so the conversion stays for the first pass.
tnode* ttypeconvnode::check_char_2_chararray() { return nullptr; }

// Only constants are folded; a character known at run time keeps its conversion node.
tnode* ttypeconvnode::check_char_2_char() {
  if (left->nodetype != ordconstn) return nullptr;
  const uint64_t code = ordinal_bits(left);
  if (def_is_widechar(left->resultdef) && def_is_char(resultdef)) {
    // A character beyond ASCII fits no single byte of UTF-8: the conversion
    // is left to run time, which cannot keep it either.
    if (code > 127) emit_message(msg_type_unicode_constant_cast_with_potential_data);
    if (active_settings.source_text_code_page == code_page_utf8) return nullptr;
    return tordconstnode_impl->create(
        ctor_node_create{},
        constexpr_from_int64(widechar_to_ansichar(static_cast<tcompilerwidechar>(code))), resultdef,
        true);
  }
  // The byte is mapped to its UTF-16 unit rather than just widened, as values above 127 depend on
  // the code page.
  if (def_is_char(left->resultdef) && def_is_widechar(resultdef))
    return tordconstnode_impl->create(
        ctor_node_create{}, constexpr_from_int64(ansichar_to_widechar(static_cast<uint8_t>(code))),
        resultdef, true);
  // A constant must go from wide to single-byte or the reverse; a pair of the same width ends in
  // this internal error.
  report_internal_error(ie_char_to_char_types);
}

// The character is made a string first. The conversion kind is then reset and the check started
// over, so that it is chosen again for a string operand.
tnode* ttypeconvnode::check_cchar_2_pchar() {
  insert_implicit_conversion(left, unicodestring_def);
  convtype = tc_none;
  return check_types();
}

tnode* ttypeconvnode::check_cstring_2_pchar() {
  // A pointer to wide characters needs wide data behind it, whatever the constant's own form.
  if (def_is_pwidechar(resultdef)) {
    insert_implicit_conversion(left, unicodestring_def);
    return nullptr;
  }
  // The opposite case: a wide constant is brought to single bytes before its address is taken. If
  // no string constant comes out of that, the converted operand replaces this node.
  if (def_is_pchar(resultdef) && def_is_wide_or_unicode_string(left->resultdef)) {
    insert_implicit_conversion(left, ansistring_def_for_code_page());
    if (left->nodetype != stringconstn) {
      tnode* operand = left;
      left = nullptr;
      return operand;
    }
  }
  return nullptr;
}

tnode* ttypeconvnode::check_cstring_2_int() {
  if (left->nodetype != stringconstn) report_internal_error(ie_cstring_to_int_operand);
  const auto* constant = static_cast<const tstringconstnode*>(left);
  // Needs Mac mode, an integer target and exactly four characters; any other string constant is
  // reported as an illegal conversion.
  if (active_settings.mode_switch_set.contains(m_mac) && def_is_integer(resultdef) &&
      constant->kind == cst_conststring && constant->length == 4) {
    // A four-character code: the first character is the highest byte.
    uint64_t value = 0;
    // 'ABCD' gives 0x41424344. The cast to an unsigned byte keeps characters above 127 from
    // spreading their sign bit over the higher bytes.
    for (int32_t i = 0; i < 4; ++i)
      value = (value << 8) | static_cast<uint8_t>(constant->char_data()[i]);
    return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(static_cast<int64_t>(value)),
                                      ulong_def, false);
  }
  emit_message_guarded_2args(msg_type_illegal_type_conversion_to,
                             left->resultdef->qualified_type_name(),
                             resultdef->qualified_type_name());
  return nullptr;
}

namespace {

// A pointer to characters converted to a string: `prefix` names the
// pointer's character kind in the helper's name.
tnode* pointer_to_string(tnode* operand, tdef* target, const char* prefix) {
  // The target picks the form of the call: a short string is written into a temporary, an
  // AnsiString also needs its code page, and other strings take the pointer alone.
  const std::string name = std::string(prefix) + helper_word(target);
  if (def_is_shortstring(target)) return create_helper_result_block(target, name, {operand});
  if (def_is_ansistring(target))
    return typed_helper_call(name, argument_chain({operand, code_page_argument(target)}), target);
  return typed_helper_call(name, argument_chain({operand}), target);
}

}  // namespace

// The operand is detached before the call is built. resultdef must be a string type, because the
// helper's name is made from it.
tnode* ttypeconvnode::check_pchar_2_string() {
  tnode* operand = left;
  left = nullptr;
  return pointer_to_string(operand, resultdef, "zek_pchar_to_");
}

// Differs from check_pchar_2_string just in the helper family, which reads wide characters.
tnode* ttypeconvnode::check_pwchar_2_string() {
  tnode* operand = left;
  left = nullptr;
  return pointer_to_string(operand, resultdef, "zek_pwidechar_to_");
}
