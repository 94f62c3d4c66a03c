// Structured typed constants: the values of array, record, object and
// routine-variable types, read token by token and written element by
// element (field by field) through the builder's data builder, and the
// bit packing that bit-packed arrays and records share.  `value_offset`
// is kept at the byte offset of the element or field being parsed.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/ptconst.h"
#include "scanner/scanner.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symconst.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

// ---------------------------------------------------------------------------
// Bit packing

void init_bitpack_state(tpackedbitsbuffer& state, uint8_t bit_size) {
  state.pending_bits = 0;
  state.overflow_bits = 0;
  state.bit_count = 0;
  // A bit-packed array keeps this width for its whole run of elements; a record starts with 0 and
  // sets element_bits anew before each ordinal field.
  state.element_bits = bit_size;
}

// The two guards come first because C++ leaves a shift of a 64-bit number by 64 or more, or by a
// negative count, undefined. For n = 3 the last line gives 8 - 1 = 7.
uint64_t low_bit_mask(int32_t n) {
  if (n >= 64) return ~uint64_t{0};
  if (n <= 0) return 0;
  return (uint64_t{1} << n) - 1;
}

// The value must already be masked to element_bits, since higher bits would be ORed into the
// places of the following elements. With bit_count 60, width 8 and value 0xAB, the low half 0xB
// lands in bits 60 to 63, 0xA goes to overflow_bits and bit_count becomes 68. The buffer has to be
// flushed before the next value then, because overflow_bits is overwritten, not extended.
void add_packed_value(uint64_t value, tpackedbitsbuffer& state) {
  if (state.bit_count < 64) state.pending_bits |= value << state.bit_count;
  // The zero test avoids a shift by 64 - 0 = 64, which is undefined.
  if (state.bit_count + state.element_bits > 64)
    state.overflow_bits = state.bit_count == 0 ? 0 : value >> (64 - state.bit_count);
  state.bit_count = static_cast<int16_t>(state.bit_count + state.element_bits);
}

// With fewer than 64 bits collected this ends a run: 11 bits become two bytes, the top five bits
// zero, and counting restarts at 0. With 64 or more it writes eight bytes and carries the rest
// over: a count of 68 leaves 4 bits, which move from overflow_bits into pending_bits. An empty
// buffer writes nothing.
void flush_packed_bytes(tpackedbitsbuffer& state, ttai_typedconstbuilder& builder) {
  int32_t b = state.bit_count;
  if (b < 64) {
    state.bit_count = 0;
    // Adding 7 and clearing the low three bits rounds up to whole bytes: 11 gives 16, while 16
    // stays 16.
    b = (b + 7) & ~7;
  } else {
    state.bit_count = static_cast<int16_t>(b - 64);
    b = 64;
  }
  for (int32_t i = 0; i < b / 8; ++i) {
    builder.emit_ordinal(state.pending_bits & 0xff, byte_def);
    state.pending_bits >>= 8;
  }
  // This must follow the loop, which still shifts the old bits out. In the partial case
  // overflow_bits is zero, so the buffer ends up empty.
  state.pending_bits = state.overflow_bits;
  state.overflow_bits = 0;
}

namespace {

// The value as the range message shows it.
std::string constant_text(const Tconstexprint& value) {
  // The sign flag picks the reading, so that an unsigned bound above the int64 range is not shown
  // as a negative number.
  return value.is_signed ? std::to_string(value.svalue()) : std::to_string(value.value);
}

// The bounds of an ordinal or enumeration type, as signed or unsigned
// 64-bit numbers (an unsigned upper bound above the int64 range is kept
// unsigned).
struct tordinalrange {
  Tconstexprint low;
  Tconstexprint high;
};

// Anything that is not an enumeration is cast to torddef without a check, so the caller must have
// established that def is one of the two. parse_packed_element is called for such elements and
// fields only.
tordinalrange ordinal_range_of(const tdef* def) {
  if (def->kind == enumdef) {
    const auto* e = static_cast<const tenumdef*>(def);
    return {constexpr_from_int64(e->min_value()), constexpr_from_int64(e->max_value())};
  }
  const auto* o = static_cast<const torddef*>(def);
  return {o->low, o->high};
}

// Whether a non-negative value lies above the upper bound or below the
// lower bound.
bool nonnegative_out_of_range(uint64_t value, const tordinalrange& range) {
  // The bounds are compared as unsigned numbers, where a negative one would look huge, so the
  // negative cases are settled first. For the range -4..3, the value 5 exceeds 3 and is rejected,
  // while 2 passes because a negative lower bound cannot exclude it. For 10..20, the value 5 fails
  // the last comparison.
  const bool high_negative = range.high.is_signed && range.high.svalue() < 0;
  if (high_negative || value > range.high.value) return true;
  const bool low_negative = range.low.is_signed && range.low.svalue() < 0;
  return !low_negative && value < range.low.value;
}

}  // namespace

// The result tells whether reading can go on, not whether the value was good: one that fails the
// range check is reported and adds no bits, yet true is returned so that the caller continues with
// the next element. Only a value of the wrong kind or type gives false.
bool parse_packed_element(tdef* element_def, tpackedbitsbuffer& state,
                          ttai_typedconstbuilder& builder) {
  tnode* node = parse_checked_expression(texprflags{ef_accept_equal});
  if (node->nodetype == ordconstn &&
      (node->resultdef == element_def || same_ordinal_family(node->resultdef, element_def))) {
    const Tconstexprint value = static_cast<tordconstnode*>(node)->value;
    if (value.is_signed && value.svalue() < 0) {
      emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error,
                         constant_text(value), "0", "18446744073709551615");
    } else {
      // A value wider than the element would run into the next elements:
      // it is checked against the element's range instead.
      const tordinalrange range = ordinal_range_of(element_def);
      if (nonnegative_out_of_range(value.value, range))
        emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error,
                           constant_text(value), constant_text(range.low),
                           constant_text(range.high));
      else
        add_packed_value(value.value & low_bit_mask(state.element_bits), state);
    }
    // The constant was copied out of the node above, so the node can go before the buffer is
    // flushed.
    delete node;
    // Flushing as soon as 64 bits are reached keeps bit_count below 64 whenever add_packed_value
    // is entered again, which its single overflow word relies on.
    if (state.bit_count >= 64) flush_packed_bytes(state, builder);
    return true;
  }
  // The message reads the node's type, so it has to come before the delete.
  complain_type_mismatch(node->resultdef, element_def);
  delete node;
  skip_to_token(_SEMICOLON);
  return false;
}

// ---------------------------------------------------------------------------
// Arrays

namespace {

// The bytes one element takes, also in a bit-packed array whose elements
// fill whole bytes.
int64_t element_size_in_bytes(const tarraydef* def) {
  // Without an element type the size is 0, and offsets computed from it do not advance.
  return def->element_def != nullptr ? def->element_def->byte_size() : 0;
}

// A bit-packed array of ordinal elements that do not fill whole bytes of a
// power-of-two count: its elements are packed bit by bit.
bool is_packed_ordinal_array(const tarraydef* def) {
  if (!def_is_bitpacked_array(def)) return false;
  const tdef* element = def->element_def;
  if (element == nullptr || (!def_is_ordinal(element) && element->kind != enumdef)) return false;
  int32_t exponent = 0;
  // A 3-bit element is packed because 3 is not a multiple of 8. An 8-bit element of one byte is
  // not packed and takes the ordinary bracketed path. An element of 24 bits held in three bytes is
  // packed again, as 3 is no power of two.
  return def->element_bit_size() % 8 != 0 || !test_power_of_two(element->byte_size(), exponent);
}

// False outside a routine. parse_array_value uses the answer to decide whether the number of
// elements is checked against the array's bounds.
bool inside_generic_routine() {
  return current_procinfo != nullptr && current_procinfo->procdef != nullptr &&
         current_procinfo->procdef->def_options.contains(df_generic);
}

// A nil address typed def.
void emit_nil_address(ttai_typedconstbuilder& builder, tdef* def) {
  // The item is a symbol address without a symbol; def only gives its type, so the same helper
  // serves an empty dynamic array, a nil class value and the second pointer of a routine variable.
  builder.emit_item(tai_const::create_symbol_address(nullptr), def);
}

// The internal errors of character constants the type checks exclude.
inline constexpr int32_t ie_widechar_conversion = 2010033001;
inline constexpr int32_t ie_char_element_size = 2010033002;
inline constexpr int32_t ie_ansi_string_conversion = 2010033003;
inline constexpr int32_t ie_string_element_size = 2010033005;
inline constexpr int32_t ie_ansichar_conversion = 2010033006;
inline constexpr int32_t ie_widechar_element_size = 2010033008;
inline constexpr int32_t ie_unicode_string_conversion = 2010033009;
inline constexpr int32_t ie_packed_element_not_ordinal = 2007022010;

// The ordinal constant the node became after a conversion to def, or nil.
tordconstnode* converted_char(tnode*& node, tdef* def) {
  // The conversion takes the node by reference and may replace it, so the caller must go on with
  // its own updated variable. The pointer returned is that same node under another type and must
  // not be freed separately.
  insert_implicit_conversion(node, def);
  if (node->nodetype != ordconstn) return nullptr;
  return static_cast<tordconstnode*>(node);
}

// Makes a separate block's builder the data builder while the elements
// are read, and gives the outer one back however the reading ends.
class tdatabuilderswap {
public:
  tdatabuilderswap(std::unique_ptr<ttai_typedconstbuilder>& current,
                   std::unique_ptr<ttai_typedconstbuilder>& other)
      : current(current), other(other) {
    current.swap(other);
  }
  // Swapping the same two pointers again undoes the first swap. While the guard lives, `other`
  // owns the outer builder, so the separate block may be finished only after the guard's scope has
  // ended.
  ~tdatabuilderswap() { current.swap(other); }
  tdatabuilderswap(const tdatabuilderswap&) = delete;
  tdatabuilderswap& operator=(const tdatabuilderswap&) = delete;

private:
  std::unique_ptr<ttai_typedconstbuilder>& current;
  std::unique_ptr<ttai_typedconstbuilder>& other;
};

}  // namespace

// At least one element is required, since the loop parses a value before it looks for `closing`;
// parse_array_value handles the empty list itself. The order is fixed: open the block, write its
// header, read the elements with the block as data builder, fill in the high index, end the block,
// and only then write the address into the outer constant.
void tasmlisttypedconstbuilder::parse_dynamic_array_elements(tarraydef* array, ttoken closing) {
  // The opening bracket is consumed.  The elements go to a block of their
  // own behind the header (reference count -1, high index); the constant
  // holds the address of the first element.
  const TAsmSectiontype section = var_sym->var_kind == vs_const ? sec_rodata : sec_data;
  std::unique_ptr<ttai_typedconstbuilder> block;
  TAsmLabel* label = nullptr;
  data_builder->begin_separate_data(separate_data_list.get(), section, "", block, label);
  // The header precedes the elements, but their number is known only once `closing` has been read,
  // so the high index is a placeholder filled in at the end.
  ttypedconstplaceholder* high_index = nullptr;
  TAsmLabel* elements_label = block->emit_dynarray_header(array, label, high_index);
  // Frees the placeholder if reading an element leaves this method by an exception.
  std::unique_ptr<ttypedconstplaceholder> high_index_owner(high_index);
  int64_t count = 0;
  {
    // The elements' places count from the label at the first element: a
    // start-up item of an element names that label, not the constant.
    tdatabuilderswap swap(data_builder, block);
    // An element may itself contain a dynamic array, which replaces the offset and the label
    // again. Each level saves what it found and puts it back on exit, so the enclosing level
    // continues at its own place.
    struct trestoreplace {
      tasmlisttypedconstbuilder& builder;
      int32_t offset;
      TAsmSymbol* label;
      ~trestoreplace() {
        builder.value_offset = offset;
        builder.value_block_label = label;
      }
    } restore_place{*this, value_offset, value_block_label};
    value_block_label = elements_label;
    value_offset = 0;
    const int64_t element_size = element_size_in_bytes(array);
    for (;;) {
      dispatch_typed_const(array->element_def);
      ++count;
      // With 4-byte elements the third one is parsed at offset 8 from elements_label.
      value_offset = static_cast<int32_t>(value_offset + element_size);
      if (accept_token(closing)) break;
      expect_token(_COMMA);
    }
  }
  // The guard lets go of the placeholder before it is handed to the finishing call; otherwise it
  // would be deleted here at the end of the method as well.
  high_index_owner.release();
  trecorddef* record = block->finish_dynarray_constant(array, count, high_index, elements_label);
  // The scope above has ended, so data_builder is the outer builder again and `block` holds the
  // finished elements.
  data_builder->end_separate_data(block, label, record, 4);
  data_builder->emit_label_address(elements_label, ttai_typedconstbuilder::dynarray_label_offset(),
                                   array);
}

// The forms are tried in a fixed order: dynamic arrays, bit-packed ordinal arrays, a bracketed
// element list, and last a character array given by one string or character expression. Because
// the bracketed list is tested before the character form, a character array can also be written
// element by element.
void tasmlisttypedconstbuilder::parse_array_value(tdef* def) {
  auto* array = static_cast<tarraydef*>(def);
  tdef* element = array->element_def;

  if (def_is_dynamic_array(def)) {
    const bool delphi = mode_on(m_delphi);
    // The closing token is settled while the opening one is still current, because the two kinds
    // of bracket must match and the opening one is consumed before the elements are read.
    const ttoken closing = delphi && token() == _LECKKLAMMER ? _RECKKLAMMER : _RKLAMMER;
    if (accept_token(_NIL)) {
      emit_nil_address(*data_builder, def);
      return;
    }
    if (token() == _LKLAMMER || (delphi && token() == _LECKKLAMMER)) {
      next_token();
      // An empty list gives the same nil address as the word nil, and no separate block is made
      // for it.
      if (accept_token(closing)) {
        emit_nil_address(*data_builder, def);
        return;
      }
      parse_dynamic_array_elements(array, closing);
      return;
    }
    // Reached when the value starts neither with nil nor with an accepted opening bracket.
    expect_token(_LKLAMMER);
    return;
  }

  if (is_packed_ordinal_array(array)) {
    if (!def_is_ordinal(element) && element->kind != enumdef)
      report_internal_error(ie_packed_element_not_ordinal);
    data_builder->open_named_aggregate(def);
    expect_token(_LKLAMMER);
    tpackedbitsbuffer state;
    init_bitpack_state(state, static_cast<uint8_t>(array->element_bit_size()));
    for (int64_t index = array->low_range; index <= array->high_range; ++index) {
      // On false the mismatch has been reported and the tokens skipped up to ";", so neither the
      // rest of the elements nor the closing bracket is looked for.
      if (!parse_packed_element(element, state, *data_builder)) return;
      if (index < array->high_range) expect_token(_COMMA);
    }
    // parse_packed_element writes out full 64-bit groups only; this writes the remainder. With 22
    // elements of 3 bits, the last one brings the count to 66: eight bytes go out there, 2 bits
    // remain, and this call adds the ninth byte.
    if (state.bit_count != 0) flush_packed_bytes(state, *data_builder);
    data_builder->close_named_aggregate(def);
    expect_token(_RKLAMMER);
    return;
  }

  if (accept_token(_LKLAMMER)) {
    data_builder->open_named_aggregate(def);
    const int32_t saved_offset = value_offset;
    value_offset = 0;
    // Here the brackets alone decide how many elements are read; the array's bounds are not
    // consulted.
    if (inside_generic_routine()) {
      for (;;) {
        dispatch_typed_const(element);
        if (token() == _RKLAMMER) break;
        expect_token(_COMMA);
      }
    } else {
      const int64_t element_size = element_size_in_bytes(array);
      // The loop leaves out the last element, which is parsed after it, because a comma must
      // follow each of the others. For bounds 1..3 it reads elements 1 and 2.
      for (int64_t index = array->low_range; index < array->high_range; ++index) {
        dispatch_typed_const(element);
        value_offset = static_cast<int32_t>(value_offset + element_size);
        // The list ended early. For bounds 1..5 with two values given, index is 2 here and the
        // message reports 5 - 2 = 3 missing elements.
        if (token() == _RKLAMMER) {
          emit_message_1arg(msg_parser_expected_another_array_elements,
                            std::to_string(array->high_range - index));
          expect_token(_RKLAMMER);
          value_offset = saved_offset;
          return;
        }
        expect_token(_COMMA);
      }
      dispatch_typed_const(element);
    }
    expect_token(_RKLAMMER);
    value_offset = saved_offset;
    // The test uses the running error count, so an error reported before this array also leaves
    // its aggregate unclosed.
    if (counted_errors() == 0) data_builder->close_named_aggregate(def);
    return;
  }

  if (def_is_any_char(element)) {
    // From here the value is a single expression, not a list. It is first turned into code units
    // of the element's width, and these are then written out to exactly the array's length.
    data_builder->open_named_aggregate(def);
    const int64_t e = element_size_in_bytes(array);
    tnode* node = parse_checked_expression(texprflags{ef_accept_equal});
    // The characters as code units (bytes for e = 1, 16-bit units for 2).
    std::vector<uint32_t> units;
    if (node->nodetype == stringconstn) {
      auto* text = static_cast<tstringconstnode*>(node);
      if (e == 1) {
        // The loop below reads the single-byte text in `value`, so a wide constant has to be
        // converted before it.
        if (is_wide_const_string_kind(text->kind)) {
          text->convert_representation(ansistring_def);
          if (node->nodetype != stringconstn) report_internal_error(ie_ansi_string_conversion);
        }
        for (int32_t i = 0; i < text->length; ++i)
          units.push_back(static_cast<uint8_t>(text->value[static_cast<size_t>(i)]));
      } else if (e == 2) {
        // The conversion is made for each string kind, because the loop below reads wide_value,
        // which must be present.
        text->convert_representation(unicodestring_def);
        if (node->nodetype != stringconstn || text->wide_value == nullptr)
          report_internal_error(ie_unicode_string_conversion);
        for (int64_t i = 0; i < text->wide_value->length; ++i)
          units.push_back(text->wide_value->data[static_cast<size_t>(i)]);
      } else {
        report_internal_error(ie_string_element_size);
      }
      // In this mode no more than 255 units are kept, so the length check below sees the shortened
      // text.
      if (mode_on(m_tp7) && units.size() > 255) units.resize(255);
    } else if (node->nodetype == ordconstn && def_is_char(node->resultdef)) {
      if (e == 1) {
        units.push_back(static_cast<uint32_t>(static_cast<tordconstnode*>(node)->value.value));
      } else if (e == 2) {
        // A single-byte character is converted to its wide counterpart instead of having its
        // number widened directly. The result must still be a constant, since the unit is taken
        // from it now.
        tordconstnode* wide = converted_char(node, widechar_def);
        if (wide == nullptr || !def_is_widechar(wide->resultdef))
          report_internal_error(ie_widechar_conversion);
        units.push_back(static_cast<uint32_t>(wide->value.value));
      } else {
        report_internal_error(ie_char_element_size);
      }
    } else if (node->nodetype == ordconstn && def_is_widechar(node->resultdef) &&
               active_settings.source_text_code_page != 65001) {
      if (e == 1) {
        tordconstnode* narrow = converted_char(node, ansichar_def);
        if (narrow == nullptr || !def_is_char(narrow->resultdef))
          report_internal_error(ie_ansichar_conversion);
        units.push_back(static_cast<uint32_t>(narrow->value.value));
      } else if (e == 2) {
        units.push_back(static_cast<uint32_t>(static_cast<tordconstnode*>(node)->value.value));
      } else {
        report_internal_error(ie_widechar_element_size);
      }
    } else {
      // A wide character constant ends here too when the source code page is 65001. No units were
      // collected, so the array is still written, filled with zeros.
      emit_message(msg_parser_illegal_expression);
    }
    // The units are copies, so the expression is no longer needed.
    delete node;
    const int64_t count = array->element_count();
    if (count < static_cast<int64_t>(units.size()))
      emit_message(msg_parser_string_length_is_larger_than_array);
    // Exactly `count` items are written whatever the text's length: 'abc' in an array of five
    // single-byte characters gives 97, 98, 99, 0, 0. A longer text has been reported above and
    // only its first `count` units are written.
    for (int64_t i = 0; i < count; ++i) {
      const uint32_t code = i < static_cast<int64_t>(units.size()) ? units[static_cast<size_t>(i)] : 0;
      data_builder->emit_item(tai_const::create_character(static_cast<int32_t>(e), code),
                              e == 1 ? byte_def : word_def);
    }
    data_builder->close_named_aggregate(def);
    return;
  }

  // A static array whose value has no opening bracket and whose elements are not characters ends
  // here.
  expect_token(_LKLAMMER);
}

// ---------------------------------------------------------------------------
// Records

namespace {

// The index of the first field without sp_static at or after `from` in the
// table's symbol list; -1 when none.
int32_t next_instance_field(const TSymtable* table, int32_t from) {
  // The list can hold symbols other than fields, so the result is an index into the whole list and
  // not a field number. A start at or beyond the end gives -1.
  for (int32_t i = from; i < table->sym_list->count(); ++i) {
    const tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym->kind == fieldvarsym && !sym->sym_options.contains(sp_static)) return i;
  }
  return -1;
}

// The symbol is compared by identity, not by name. The record parser needs the index to continue
// its search for the next instance field from there.
int32_t index_in_table(const TSymtable* table, const tsym* sym) {
  for (int32_t i = 0; i < table->sym_list->count(); ++i)
    if (table->sym_list->item_at(static_cast<uint64_t>(i)) == sym) return i;
  return -1;
}

// Writes the GUID of the text, or reports 3165.
void emit_guid_from_string(ttai_typedconstbuilder& builder, const tstringconstnode& text) {
  std::string characters = text.value_as_string();
  if (characters.size() > 255) characters.resize(255);
  tguid guid{};
  // Text that is not a valid GUID gets a message and no data.
  if (parse_guid(characters, guid))
    builder.emit_guid_record(guid);
  else
    emit_message(msg_parser_improper_guid_syntax);
}

// A zero or negative count writes nothing, so callers can pass a computed gap without testing it.
void write_zero_bytes(ttai_typedconstbuilder& builder, int64_t count) {
  for (int64_t i = 0; i < count; ++i) builder.emit_ordinal(0, byte_def);
}

}  // namespace

// A GUID may be given as a constant's name or as a string; other values are "name: value" pairs in
// brackets. Two positions are followed together: `expected`, the list index of the field that
// should come next, and `written_end`, where the data written so far stops. A field that is not
// the expected one is judged by comparing its offset with both.
void tasmlisttypedconstbuilder::parse_record_value(tdef* def) {
  if (def == tguid_def && tguid_def != nullptr) {
    // An identifier can name a string constant or a GUID constant, so the expression is parsed
    // first and its node decides. A value starting with another token falls through to the field
    // list, unless it is a string or character literal.
    if (token() == _ID) {
      tnode* node = parse_checked_expression(texprflags{ef_accept_equal});
      if (node->nodetype == stringconstn) {
        emit_guid_from_string(*data_builder, *static_cast<tstringconstnode*>(node));
      } else {
        insert_implicit_conversion(node, tguid_def);
        if (node->nodetype == guidconstn)
          data_builder->emit_guid_record(static_cast<tguidconstnode*>(node)->value);
        else
          emit_message(msg_parser_illegal_expression);
      }
      delete node;
      return;
    }
    if (token() == _CSTRING || token() == _CCHAR || token() == _CWSTRING ||
        token() == _CWCHAR) {
      tnode* node = parse_checked_expression(texprflags{ef_accept_equal});
      insert_implicit_conversion(node, shortstring_def);
      if (node->nodetype == stringconstn)
        emit_guid_from_string(*data_builder, *static_cast<tstringconstnode*>(node));
      else
        emit_message(msg_parser_illegal_expression);
      delete node;
      return;
    }
  }

  auto* record = static_cast<tabstractrecorddef*>(def);
  const TSymtable* table = record->member_table;
  data_builder->open_named_aggregate(def);
  const bool bitpacked = def_is_bitpacked_struct(def);
  tpackedbitsbuffer state;
  if (bitpacked) init_bitpack_state(state, 0);
  expect_token(_LKLAMMER);

  const int32_t saved_offset = value_offset;
  int64_t written_end = 0;  // bits in a bit-packed record, bytes otherwise
  int32_t expected = next_instance_field(table, 0);
  tfieldvarsym* last_given = nullptr;
  std::string last_given_name;
  bool failed = false;

  while (token() != _RKLAMMER) {
    // The name is taken before expect_token moves the scanner on to the next token.
    const std::string name = scanner().raw_pattern;
    expect_token(_ID);
    expect_token(_COLON);
    tsym* found = table->find_symbol(TSymtable::make_key(name));
    auto* field = found != nullptr && found->kind == fieldvarsym
                      ? static_cast<tfieldvarsym*>(found)
                      : nullptr;
    if (field == nullptr) {
      emit_message_1arg(msg_sym_unknown_record_field_identifier, name);
      failed = true;
    } else if (!failed) {
      const tsym* expected_sym =
          expected >= 0 ? table->sym_list->item_at(static_cast<uint64_t>(expected)) : nullptr;
      if (field != expected_sym) {
        const int32_t expected_offset =
            expected_sym != nullptr ? static_cast<const tfieldvarsym*>(expected_sym)->field_offset
                                    : -1;
        // Fields of alternative variants share an offset. If b and c both lie at offset 4 and b is
        // expected, c is accepted because the offsets agree, and the order continues from c.
        if (field->field_offset == expected_offset || field->field_offset == written_end) {
          expected = index_in_table(table, field);
        } else if (field->field_offset < written_end) {
          emit_message(msg_parser_illegal_order_of_record_elements);
          failed = true;
        } else if (mode_on(m_delphi)) {
          emit_message_1arg(msg_parser_some_fields_coming_before_were_not_warning, name);
          expected = index_in_table(table, field);
        } else {
          emit_message_1arg(msg_parser_some_fields_coming_before_were_not_error, name);
          failed = true;
        }
      }
    }
    if (failed) {
      skip_to_token(_SEMICOLON);
      continue;
    }

    if (written_end < field->field_offset && bitpacked) {
      flush_packed_bytes(state, *data_builder);
      // Follows the padding flush_packed_bytes has just written: 5 bits took a whole byte, so the
      // position becomes 8.
      written_end = (written_end + 7) & ~int64_t{7};
      write_zero_bytes(*data_builder, (field->field_offset - written_end) / 8);
    }
    written_end = field->field_offset +
                  (bitpacked ? field->var_type->size_in_bits() : field->var_type->byte_size());
    data_builder->select_next_field(field);
    tdef* field_def = field->var_type;
    if (bitpacked && (def_is_ordinal(field_def) || field_def->kind == enumdef)) {
      // Each field brings its own width, while the bits of neighbouring fields continue in the
      // same buffer.
      state.element_bits = static_cast<uint8_t>(field_def->size_in_bits());
      // The result can be ignored: after a mismatch the scanner stands at ";", which the end of
      // the loop accepts before the next field.
      parse_packed_element(field_def, state, *data_builder);
    } else {
      if (bitpacked) {
        // A field that is not ordinal is written as whole bytes, so the bits collected before it
        // have to go out first.
        flush_packed_bytes(state, *data_builder);
        written_end = (written_end + 7) & ~int64_t{7};
      }
      // Offsets are in bits in a bit-packed record, hence the division: bit 24 in a record at byte
      // 8 gives 11. Adding saved_offset keeps nested records relative to the same starting point.
      value_offset = saved_offset + (bitpacked ? field->field_offset / 8 : field->field_offset);
      dispatch_typed_const(field_def);
    }
    last_given = field;
    last_given_name = name;
    expected = next_instance_field(table, index_in_table(table, field) + 1);
    // The separator is optional after the last field, and a trailing one is allowed, since the
    // loop then stops at the closing bracket.
    if (accept_token(_SEMICOLON)) continue;
    if (mode_on(m_mac) && accept_token(_COMMA)) continue;
    break;
  }

  value_offset = saved_offset;
  // Only the next instance field is examined. If it lies at the same offset as the last one given,
  // it is another variant's field and nothing is reported. An empty list has no last field, so any
  // instance field gives the message, with an empty name.
  if (expected >= 0 &&
      (last_given == nullptr ||
       last_given->field_offset <
           static_cast<const tfieldvarsym*>(table->sym_list->item_at(static_cast<uint64_t>(expected)))
               ->field_offset))
    emit_message_1arg(msg_parser_some_fields_coming_after_were_not, last_given_name);
  if (counted_errors() == 0) {
    // Brings a bit-packed record to its full size. If 11 bits were written in a record of four
    // bytes, the flush makes them two bytes, written_end becomes 16, and two zero bytes follow.
    if (bitpacked) {
      flush_packed_bytes(state, *data_builder);
      written_end = (written_end + 7) & ~int64_t{7};
      write_zero_bytes(*data_builder, def->byte_size() - written_end / 8);
    }
    data_builder->close_named_aggregate(def);
  }
  expect_token(_RKLAMMER);
}

// ---------------------------------------------------------------------------
// Objects

namespace {

// The field of the name in the object's table or an ancestor's; `found`
// tells whether any symbol of the name exists.
tsym* find_object_member(tobjectdef* object, const std::string& key) {
  // The search starts at the object itself, so its own symbol hides one of the same name in an
  // ancestor. A symbol of any kind is returned; the caller checks that it is a field.
  for (tobjectdef* def = object; def != nullptr; def = def->parent_def)
    if (def->member_table != nullptr)
      if (tsym* sym = def->member_table->find_symbol(key)) return sym;
  return nullptr;
}

}  // namespace

// A class or interface value can only be nil, while a plain object is read as a field list like a
// record. Fields must come in rising offset order, and outside mode m_zek the class-table pointer
// is slipped in among them at its own offset.
void tasmlisttypedconstbuilder::parse_object_value(tdef* def) {
  auto* object = static_cast<tobjectdef*>(def);
  if (def_is_bitpacked_struct(def)) {
    emit_message(msg_type_constant_packed_records_and_objects_are);
    return;
  }
  if (is_implicitly_dereferenced_def(def)) {
    tnode* node = parse_checked_expression(texprflags{ef_accept_equal});
    if (node->nodetype == niln) {
      delete node;
      // A class or interface value is one address, not an aggregate.
      emit_nil_address(*data_builder, void_pointer);
      return;
    }
    delete node;
    emit_message(msg_parser_typed_constants_of_classes_or_interfaces);
    skip_to_token(_SEMICOLON);
    return;
  }
  const bool has_vmt = object->object_options.contains(oo_has_vmt);
  if (has_vmt && mode_on(m_zek)) {
    emit_message(msg_parser_constants_of_objects_containing_a_vmt);
    return;
  }

  data_builder->open_named_aggregate(def);
  expect_token(_LKLAMMER);
  const int32_t saved_offset = value_offset;
  int64_t written_end = 0;
  bool vmt_written = false;
  // The class-table pointer of an object with one, outside mode m_zek.
  auto write_vmt_pointer = [&]() {
    // An object may have no field symbol for the pointer; its type is then void_pointer and no
    // field is selected.
    if (object->vmt_field != nullptr) data_builder->select_next_field(object->vmt_field);
    tdef* pointer_def = object->vmt_field != nullptr ? object->vmt_field->var_type : void_pointer;
    data_builder->begin_address(pointer_def);
    data_builder->finish_address_of_named_symbol(object->vmt_label_name());
    // The pointer takes four bytes, and moving written_end past it makes the order check count it
    // as written data.
    written_end = object->vmt_pointer_offset() + 4;
    vmt_written = true;
  };

  while (token() != _RKLAMMER) {
    const std::string name = scanner().raw_pattern;
    expect_token(_ID);
    expect_token(_COLON);
    tsym* found = find_object_member(object, TSymtable::make_key(name));
    if (found == nullptr || found->kind != fieldvarsym) {
      if (found == nullptr)
        emit_message_1arg(msg_sym_identifier_not_found, name);
      else
        emit_message_1arg(msg_sym_unknown_record_field_identifier, name);
      skip_to_token(_RKLAMMER);
      break;
    }
    auto* field = static_cast<tfieldvarsym*>(found);
    // The message does not stop the parsing, so the remaining fields are still read and checked.
    if (field->field_offset < written_end) emit_message(msg_parser_illegal_order_of_record_elements);
    // The data goes out in offset order, so the pointer has to be written just before the first
    // field that lies beyond it. With the pointer at offset 8 and fields at 0, 4 and 12, it is
    // written when the field at 12 is reached.
    if (!mode_on(m_zek) && has_vmt && !vmt_written &&
        object->vmt_pointer_offset() < field->field_offset)
      write_vmt_pointer();
    data_builder->select_next_field(field);
    written_end = field->field_offset + field->var_type->byte_size();
    value_offset = saved_offset + field->field_offset;
    dispatch_typed_const(field->var_type);
    if (!accept_token(_SEMICOLON)) break;
  }

  value_offset = saved_offset;
  // Covers a pointer that lies behind the last field given, and an empty field list, for which
  // written_end is still 0.
  if (!mode_on(m_zek) && has_vmt && !vmt_written && object->vmt_pointer_offset() >= written_end)
    write_vmt_pointer();
  // A field value with an error may leave its own aggregate open.
  if (counted_errors() == 0) data_builder->close_named_aggregate(def);
  expect_token(_RKLAMMER);
}

// ---------------------------------------------------------------------------
// Routine variables

namespace {

inline constexpr int32_t ie_self_not_a_class_reference = 2021122301;

}  // namespace

// A plain routine variable is one address. The other kinds take a second pointer after it: the
// class table for a method pointer, nil for a nested routine type. Type conversions around the
// value are peeled off to find the routine, then recorded on the address.
void tasmlisttypedconstbuilder::parse_procvar_value(tdef* def) {
  auto* procvar = static_cast<tprocvardef*>(def);
  const bool plain = procvar->is_address_only();
  if (accept_token(_NIL)) {
    data_builder->open_named_aggregate(def);
    data_builder->emit_procvar_item(tai_const::create_symbol_address(nullptr), def);
    if (!plain) emit_nil_address(*data_builder, void_pointer);
    data_builder->close_named_aggregate(def);
    return;
  }

  // The count is a running total, so the checks below compare it with this starting value to
  // notice errors of this expression alone.
  const int32_t errors_before = counted_errors();
  tnode* node = nullptr;
  {
    const tassignment_target_reset target_reset;
    assignment_procvar_target = def;
    node = parse_checked_expression(texprflags{ef_accept_equal});
  }
  // Leaving here and after the conversion, before the aggregate is opened, means a failed
  // expression leaves nothing to close.
  if (counted_errors() != errors_before) {
    delete node;
    return;
  }
  insert_implicit_conversion(node, def);
  if (counted_errors() != errors_before) {
    delete node;
    return;
  }

  data_builder->open_named_aggregate(def);
  // Apart from block types, the first item is typed as the address-only form of the routine type,
  // since the second pointer is written as an item of its own.
  tdef* address_def = def_is_block_type(def)
                          ? def
                          : static_cast<tdef*>(tprocvardef::get_shared(procvar, pc_address_only));
  // The value under its conversions and address-of; the conversions are
  // recorded on the address once it is known to be one.
  std::vector<std::pair<tdef*, tdef*>> conversions;
  tnode* value = node;
  while (value->nodetype == typeconvn) {
    auto* conversion = static_cast<ttypeconvnode*>(value);
    // The pairs are collected from the outermost conversion inwards, and begin_address passes them
    // on in that order.
    conversions.emplace_back(conversion->left->resultdef, conversion->resultdef);
    value = conversion->left;
  }
  if (value->nodetype == addrn) value = static_cast<taddrnode*>(value)->left;
  // Kept as a step of its own so that an address is begun only in the branches that also finish
  // it; an illegal expression begins none.
  auto begin_address = [&]() {
    data_builder->begin_address(address_def);
    for (const auto& [from, to] : conversions) data_builder->address_type_conversion(from, to);
  };

  const bool nested = procvar->para_symtable != nullptr && procvar->para_symtable->symtable_level > 2;
  if (value->nodetype == loadn &&
      (static_cast<tloadnode*>(value)->symbol->kind == procsym ||
       (static_cast<tloadnode*>(value)->symbol->kind == staticvarsym &&
        static_cast<tloadnode*>(value)->symbol->sym_options.contains(sp_internal)))) {
    auto* load = static_cast<tloadnode*>(value);
    const bool is_static = load->symbol->kind == staticvarsym;
    begin_address();
    if (is_static)
      data_builder->finish_address_of_static(static_cast<tstaticvarsym*>(load->symbol));
    else
      data_builder->finish_address_of_routine(load->procdef);
    if (procvar->proc_options.contains(po_methodpointer)) {
      tnode* self = load->left;
      // The second pointer must be known at compile time, which holds when the method is named
      // through a class type. A method taken from an instance is refused below.
      if (self != nullptr && self->nodetype == loadvmtaddrn &&
          static_cast<tloadvmtaddrnode*>(self)->left != nullptr &&
          static_cast<tloadvmtaddrnode*>(self)->left->nodetype == typen) {
        tdef* class_ref = self->resultdef;
        if (class_ref == nullptr || class_ref->kind != classrefdef)
          report_internal_error(ie_self_not_a_class_reference);
        auto* class_def = static_cast<tobjectdef*>(static_cast<tclassrefdef*>(class_ref)->pointed_def);
        data_builder->begin_address(void_pointer);
        data_builder->finish_address_of_named_symbol(class_def->vmt_label_name());
      } else {
        emit_message(msg_parser_typed_constants_of_the_type_procedure_error_3183);
      }
    } else if (nested) {
      // A routine that is itself nested needs its parent's frame, which does not exist while a
      // constant is built, so it is refused. A routine at the outer level needs no frame and gets
      // nil as its second pointer.
      const bool nested_routine = !is_static && load->procdef != nullptr &&
                                  load->procdef->para_symtable != nullptr &&
                                  load->procdef->para_symtable->symtable_level > 2;
      if (is_static || nested_routine)
        emit_message(msg_parser_typed_constants_of_the_type_procedure_error_3296);
      emit_nil_address(*data_builder, void_pointer);
    }
  } else if (value->nodetype == pointerconstn || value->nodetype == niln) {
    // A bare nil was handled at the start, so a nil node found here stood inside a larger
    // expression, such as a type conversion.
    const uint64_t address =
        value->nodetype == niln ? 0 : static_cast<tpointerconstnode*>(value)->value;
    begin_address();
    data_builder->finish_address_as_ordinal(static_cast<int64_t>(address), address_def);
    if (!plain) emit_nil_address(*data_builder, void_pointer);
  } else {
    emit_message(msg_parser_illegal_expression);
  }
  data_builder->close_named_aggregate(def);
  // `value` only points into the tree that `node` owns, so freeing `node` releases both.
  delete node;
}
