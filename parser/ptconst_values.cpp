// The scalar values of typed constants: ordinals, floating-point values,
// class references, pointers, sets, enumerations and strings, each checked
// against the declared type and written through the data builder.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "base/constexp.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/htypechk.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nmem.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/ptconst.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Codes handed to report_internal_error, each used by one consistency check, so the number shown
// tells which check failed. They mark states of the type tables or the builder, while mistakes in
// the source text are shown as ordinary messages.
constexpr int32_t ie_typed_const_ordinal_kind = 200611052;
constexpr int32_t ie_typed_const_set_size = 2015112207;
constexpr int32_t ie_typed_const_enum_size = 2022040301;
constexpr int32_t ie_typed_const_string_kind = 200107081;
constexpr int32_t ie_typed_const_wide_init_offset = 2012051704;

// Error 4001 for a value of the wrong type; a tree without a type had its
// error shown already.
void complain_mismatch(tnode* node, tdef* def) {
  if (node->resultdef != nullptr) complain_type_mismatch(node->resultdef, def);
}

// The value is a constant of the wrong type: 4001; not a constant: 3203
// (nothing while a generic is parsed, where values may depend on its
// parameters).  A tree without a type had its error shown already.
void report_not_constant(tnode* node, tdef* def) {
  if (node->resultdef == nullptr) return;
  // The order of the tests matters: a constant of the wrong type is an error even inside a
  // generic, because its type is already known, while a non-constant value is tolerated there.
  if (is_constant_node(node)) {
    complain_mismatch(node, def);
  } else if (!parsing_generic) {
    emit_message(msg_parser_illegal_expression);
  }
}

// Error 4109 for a value that cannot be represented in the type.
void report_value_out_of_range(const std::string& value, const std::string& low,
                               const std::string& high) {
  emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error, value, low,
                     high);
}

// The limits of a signed 64-bit integer divided by the scale of 10000: 9223372036854775807 becomes
// 922337203685477.5807. They are texts because they serve only as arguments of the range message.
const char* const currency_low = "-922337203685477.5808";
const char* const currency_high = "922337203685477.5807";

// The currency value (scaled by 10000) of an integer constant; 4109 and 0
// when it does not fit.
int64_t integer_to_currency(const tordconstnode* node) {
  // A constant flagged nf_is_currency holds the scaled number already, so multiplying it again
  // would make it 10000 times too large. An overflowed one falls through to the range error below.
  if (node->flags.contains(nf_is_currency) && !node->value.overflow)
    return node->value.svalue();
  const Tconstexprint scaled = node->value * constexpr_from_int64(10000);
  // The product may be held as an unsigned number that has not overflowed and still be too large
  // for the signed result. For example, 922337203685477 scales to 9223372036854770000 and fits,
  // whereas 922337203685478 gives 9223372036854780000, above the limit of 9223372036854775807.
  const bool negative_out = !scaled.is_signed && scaled.value > uint64_t{INT64_MAX};
  if (node->value.overflow || scaled.overflow || negative_out) {
    report_value_out_of_range(constexpr_to_str(node->value), currency_low, currency_high);
    return 0;
  }
  return scaled.svalue();
}

// The double of an integer constant; 4109 and 0.0 for one whose value is
// not exact (an overflowed constant expression).
double integer_to_double(const tordconstnode* node) {
  if (node->value.overflow) {
    report_value_out_of_range(constexpr_to_str(node->value), "-1.7E308", "1.7E308");
    return 0.0;
  }
  return constexpr_real_value(node->value);
}

// Rounds to the nearest integer, ties going to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A
// value outside the signed 64-bit range is reported and becomes 0, so callers can write the result
// without a test of their own.
int64_t round_half_even(double value) {
  const double rounded = std::nearbyint(value);  // the default rounding is to even
  // The test is written as a negated "in range" so that a NaN, for which both comparisons are
  // false, is refused too. The upper bound is exclusive because the double nearest to the largest
  // int64_t is 2^63, one too many, and casting such a value would be undefined behaviour.
  if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18)) {
    report_value_out_of_range(std::to_string(value), "-9223372036854775808",
                              "9223372036854775807");
    return 0;
  }
  return static_cast<int64_t>(rounded);
}

// The count covers every byte written, not just the text: callers include the length byte of a
// short string or the terminating zero of a character block.
tdef* char_array_def(int64_t count) {
  return tarraydef::get_shared_plain_unowned(ansichar_def, static_cast<int32_t>(count));
}

// A nil address typed def.
void emit_nil(ttai_typedconstbuilder& builder, tdef* def) {
  builder.emit_item(tai_const::create_symbol_address(nullptr), def);
}

// The address of a symbol given by name, typed def.
void emit_named_address(ttai_typedconstbuilder& builder, const std::string& name, tdef* def) {
  builder.emit_item(tai_const::create_named_symbol_address(name, 0), def);
}

}  // namespace

// ---------------------------------------------------------------------------
// Ordinals

void tasmlisttypedconstbuilder::emit_ordinal_value(tdef* def, tnode*& node) {
  // Dispatches on the ordinal kind, since integers, booleans, characters and currency each accept
  // different constants. The node is passed by reference because the character cases may replace
  // it by a converted one. For a refused integer, boolean or character nothing is written; a
  // refused currency value is written as 0.
  auto* ord = static_cast<torddef*>(def);
  const bool range_check = active_settings.local_switch_set.contains(cs_check_range);
  switch (ord->ord_kind) {
    case u8bit: case u16bit: case u32bit: case u64bit:
    case s8bit: case s16bit: case s32bit: case s64bit:
    case pasbool1: case pasbool8: case pasbool16: case pasbool32: case pasbool64:
    case bool8bit: case bool16bit: case bool32bit: case bool64bit: {
      // Relies on the enumerators from pasbool1 to bool64bit being contiguous and holding only
      // boolean kinds; a new ordinal kind placed between them would be treated as a boolean here.
      const bool boolean = ord->ord_kind >= pasbool1 && ord->ord_kind <= bool64bit;
      if (boolean ? !is_boolean_constant(node) : !is_integer_constant(node)) {
        report_not_constant(node, def);
        return;
      }
      // A copy is fitted to the type, so the tree keeps the value as it was read. With range
      // checking on, the flag passed on asks for the stricter handling of a value that does not
      // fit.
      Tconstexprint value = static_cast<tordconstnode*>(node)->value;
      fit_constant_to_type(def, value, false, false, range_check);
      data_builder->emit_ordinal(static_cast<int64_t>(value.value), def);
      return;
    }
    case uchar:
      // The conversion comes first so that a wide character with an ansichar counterpart passes
      // the plain test below. In Delphi mode a constant that is still wide afterwards is also
      // taken if its code is at most 255, and that code is written as the byte.
      if (is_widechar_constant(node)) insert_implicit_conversion(node, ansichar_def);
      if (is_char_constant(node) ||
          (active_settings.mode_switch_set.contains(m_delphi) && is_widechar_constant(node) &&
           static_cast<tordconstnode*>(node)->value.value <= 255)) {
        data_builder->emit_ordinal(
            static_cast<int64_t>(static_cast<tordconstnode*>(node)->value.value & 0xFF), def);
      } else {
        report_not_constant(node, def);
      }
      return;
    case uwidechar:
      // The mirror image of the uchar case: a single-byte character is widened first, so one test
      // for a wide character then covers both spellings.
      if (is_char_constant(node)) insert_implicit_conversion(node, widechar_def);
      if (is_widechar_constant(node))
        data_builder->emit_ordinal(
            static_cast<int64_t>(static_cast<tordconstnode*>(node)->value.value & 0xFFFF), def);
      else
        report_not_constant(node, def);
      return;
    // Currency as an ordinal is a 64-bit integer counting ten-thousandths: the integer constant 3
    // is written as 30000. A real constant carries its scaled form in value_currency, which is
    // read after the fit has been checked.
    case scurrency: {
      int64_t value = 0;
      if (is_integer_constant(node))
        value = integer_to_currency(static_cast<tordconstnode*>(node));
      else if (node->nodetype == realconstn) {
        check_real_constant_fits_currency(static_cast<trealconstnode*>(node));
        value = static_cast<trealconstnode*>(node)->value_currency;
      }
      else
        complain_mismatch(node, def);
      data_builder->emit_ordinal(value, def);
      return;
    }
    default:
      report_internal_error(ie_typed_const_ordinal_kind);
  }
}

// ---------------------------------------------------------------------------
// Floating-point values

void tasmlisttypedconstbuilder::emit_float_value(tdef* def, tnode*& node) {
  // Works in two stages: the node is first reduced to a double, or to an exact scaled integer for
  // currency, and the declared kind then chooses the item to write. A refused value is reported
  // and leaves 0.0, which is still written, so the item keeps its place in the data.
  double value = 0.0;
  bool integer_currency = false;
  int64_t currency = 0;
  if (node->nodetype == realconstn) {
    value = static_cast<trealconstnode*>(node)->value;
  } else if (is_integer_constant(node)) {
    auto* ord = static_cast<tordconstnode*>(node);
    // A double has 53 bits of mantissa, so scaled integers above 2^53 could lose their last
    // digits; keeping them as int64_t avoids that.
    if (static_cast<tfloatdef*>(def)->float_kind == s64currency) {
      // Scaled exactly, without the rounding of a double.
      integer_currency = true;
      currency = integer_to_currency(ord);
    } else {
      value = integer_to_double(ord);
    }
  } else if (is_constant_node(node)) {
    complain_mismatch(node, def);
  } else {
    emit_message(msg_parser_illegal_expression);
  }
  const tfloattype kind = static_cast<tfloatdef*>(def)->float_kind;
  switch (kind) {
    case s32real:
    case s64real:
    case s128real:
      data_builder->emit_item(create_real_item(kind, value, def->byte_size()), def);
      break;
    case s80real:
      // The size comes from the s80real_def type rather than from def, unlike the kinds above,
      // while the item itself is still typed as def.
      data_builder->emit_item(create_real_item(kind, value, s80real_def->byte_size()), def);
      break;
    case sc80real:
      data_builder->emit_item(create_real_item(kind, value, sc80real_def->byte_size()), def);
      break;
    case s64comp:
      // The comp type is a 64-bit integer in storage, so the fraction is rounded away before the
      // item is created: 2.5 is stored as 2.
      data_builder->emit_item(tai_realconst::create_comp(round_half_even(value)), def);
      break;
    case s64currency:
      // Three sources, one format. An integer was scaled above, a real flagged nf_is_currency is
      // scaled already and needs only rounding, and a plain real is multiplied here: 1.5 becomes
      // 15000. Multiplying a flagged value as well would scale it twice.
      if (integer_currency)
        data_builder->emit_item(tai_const::create_int64(currency), def);
      else if (node->flags.contains(nf_is_currency))
        data_builder->emit_item(tai_const::create_int64(round_half_even(value)), def);
      else
        data_builder->emit_item(tai_const::create_int64(round_half_even(value * 10000.0)), def);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Class references

void tasmlisttypedconstbuilder::emit_classref_value(tdef* def, tnode*& node) {
  // Accepts nil or a class type whose VMT address can be loaded. The value written is the address
  // of the VMT label, found by name, so the class itself need not have been written yet.
  if (node->nodetype == niln) {
    emit_nil(*data_builder, def);
  } else if (node->nodetype == loadvmtaddrn) {
    // The class is taken from the type of the node, which must be a class reference; a missing or
    // different type leaves null here and ends in the mismatch below.
    tdef* loaded = node->resultdef != nullptr && node->resultdef->kind == classrefdef
                       ? static_cast<tclassrefdef*>(node->resultdef)->pointed_def
                       : nullptr;
    tdef* wanted = static_cast<tclassrefdef*>(def)->pointed_def;
    auto* object = loaded != nullptr && loaded->kind == objectdef
                       ? static_cast<tobjectdef*>(loaded)
                       : nullptr;
    // The named class must derive from the one the declared reference points to. After a mismatch
    // the address is still written if the class is known, which keeps the item in place while the
    // error stands.
    if (object == nullptr || wanted == nullptr || !def_derives_from(object, wanted))
      complain_mismatch(node, def);
    if (object != nullptr) emit_named_address(*data_builder, object->vmt_label_name(), def);
  } else if (is_constant_node(node)) {
    complain_mismatch(node, def);
  } else {
    emit_message(msg_parser_illegal_expression);
  }
}

// ---------------------------------------------------------------------------
// Pointers

namespace {

// Replaces the node by its operand, which it releases.
void unwrap(tnode*& node) {
  // Requires a node whose operand is in left. That link is cleared before the delete because the
  // wrapper would otherwise take the operand with it, and the caller's reference would point to
  // freed memory.
  auto* wrapper = static_cast<tunarynode*>(node);
  tnode* operand = wrapper->left;
  wrapper->left = nullptr;
  delete wrapper;
  node = operand;
}

// Conversions of an address to the declared type or to an unsigned
// integer go, and so does the address of a dereference.
void simplify_pointer_tree(tdef* def, tnode*& node) {
  // Runs before the address test below, so an address hidden under a conversion becomes visible to
  // it. A nil is freed from its conversion only when the types are equal, while an address may
  // also come out of a conversion to ptr_uint_def.
  if (node->nodetype == typeconvn) {
    tnode* operand = static_cast<ttypeconvnode*>(node)->left;
    if (operand != nullptr &&
        (((operand->nodetype == addrn || operand->nodetype == niln) &&
          types_are_equal(node->resultdef, def)) ||
         (operand->nodetype == addrn && node->resultdef == ptr_uint_def)))
      unwrap(node);
  }
  if (node->nodetype == addrn) {
    tnode* operand = static_cast<taddrnode*>(node)->left;
    // Taking the address of a dereference yields the pointer itself, so both nodes go: the first
    // call removes the address node and the second the dereference, and @p^ becomes p.
    if (operand != nullptr && operand->nodetype == derefn) {
      unwrap(node);
      unwrap(node);
    }
  }
}

}  // namespace

void tasmlisttypedconstbuilder::emit_pointer_value(tdef* def, tnode*& node) {
  // A value whose error was shown while it was read is not reported again.
  if (node->nodetype == errorn || node->resultdef == error_type) return;
  // Simplifying comes before the tests on the node type, because nil and address nodes would
  // otherwise be missed under a conversion. The cases that follow are tried in order, and a value
  // that matches none reaches the error at the end.
  simplify_pointer_tree(def, node);
  if (node->nodetype == pointerconstn) {
    // The builder's address calls form a bracket: begin_address opens it, the steps of the path
    // are added, and one of the finish calls closes it and writes the value.
    data_builder->begin_address(def);
    data_builder->address_type_conversion(ptr_sint_def, def);
    data_builder->finish_address_as_ordinal(
        static_cast<int32_t>(static_cast<tpointerconstnode*>(node)->value), ptr_sint_def);
    return;
  }
  if (node->nodetype == niln) {
    emit_nil(*data_builder, def);
    return;
  }
  tdef* pointed = static_cast<tpointerdef*>(def)->pointed_def;
  // A pointer to characters given a text or a character gets a zero-terminated block of its own in
  // the list of separate data, and the pointer is written as the address of that block. Anything
  // else assigned to such a pointer, such as an address, goes on to the cases below.
  if (pointed != nullptr && def_is_char(pointed) &&
      (node->nodetype == stringconstn || is_char_constant(node) || is_widechar_constant(node))) {
    // Wide input is brought to single-byte form first, since the block is made of bytes. The
    // conversion may turn the character into a string constant, which is why the node type is
    // tested again afterwards.
    if (is_widechar_constant(node)) insert_implicit_conversion(node, ansistring_def);
    if (node->nodetype == stringconstn) {
      auto* text = static_cast<tstringconstnode*>(node);
      if (text->kind == cst_widestring || text->kind == cst_unicodestring)
        text->convert_representation(ansistring_def);
    }
    std::string bytes;
    int32_t alignment = 1;
    if (node->nodetype == stringconstn) {
      auto* text = static_cast<tstringconstnode*>(node);
      int32_t length = text->length;
      // In TP7 mode the text is cut to 255 characters without a message, the most a length byte
      // can count.
      if (active_settings.mode_switch_set.contains(m_tp7) && length > 255) length = 255;
      bytes.assign(text->char_data(), static_cast<size_t>(length));
      alignment = alignment_for_size(length);
    } else if (is_char_constant(node)) {
      // A single character is treated as a text of length one, so 'A' gives a block of two bytes:
      // the character and the zero. It keeps the alignment of 1 set above.
      bytes.push_back(static_cast<char>(static_cast<tordconstnode*>(node)->value.value));
    } else {
      emit_message(msg_parser_illegal_expression);
      return;
    }
    std::unique_ptr<ttai_typedconstbuilder> block;
    TAsmLabel* label = nullptr;
    // The block is filled through a builder of its own, so the constant under construction in
    // data_builder is not disturbed. The label set here has to reach both end_separate_data, which
    // places it, and the address written afterwards.
    data_builder->begin_separate_data(separate_data_list.get(), sec_rodata_norel, "", block,
                                      label);
    // One element more than the text has, for the terminating zero: five characters make an array
    // of six.
    tdef* array = char_array_def(static_cast<int64_t>(bytes.size()) + 1);
    block->emit_zero_terminated_chars(bytes.data(), static_cast<int32_t>(bytes.size()));
    data_builder->end_separate_data(block, label, array, clamp_const_alignment(alignment));
    data_builder->begin_address(def);
    // The label has the type of the whole array, while the pointer wants its first element; index
    // 0 makes that step in the types without moving the address.
    data_builder->address_add_index(array, constexpr_from_int64(0));
    data_builder->finish_address_of_symbol(label, array);
    return;
  }
  // Ordinal constants are let in without a closer look, because the conversion to a unicode string
  // in emit_widechar_block decides whether they can serve as text.
  if (pointed != nullptr && def_is_widechar(pointed) &&
      (node->nodetype == ordconstn || node->nodetype == stringconstn)) {
    emit_widechar_block(def, node);
    return;
  }
  tprocdef* converted_routine = nullptr;
  if (node->nodetype == addrn || node->nodetype == addn || node->nodetype == subn ||
      is_proc_to_procvar_conversion(node, converted_routine)) {
    emit_address_path(def, node);
    return;
  }
  // The typeof intrinsic applied to an object type stands for the address of its VMT. The operand
  // may be wrapped in a parameter node, which is stepped over first; an operand that is not an
  // object type falls through to the error.
  if (node->nodetype == inlinen && static_cast<tinlinenode*>(node)->inlinenumber == in_typeof_x) {
    tnode* operand = static_cast<tinlinenode*>(node)->left;
    if (operand != nullptr && operand->nodetype == callparan)
      operand = static_cast<tunarynode*>(operand)->left;
    if (operand != nullptr && operand->nodetype == typen && operand->resultdef != nullptr &&
        operand->resultdef->kind == objectdef) {
      emit_named_address(*data_builder,
                         static_cast<tobjectdef*>(operand->resultdef)->vmt_label_name(),
                         void_pointer);
      return;
    }
  }
  emit_message(msg_parser_illegal_expression);
}

// A pointer to wide characters: the value as a unicode string, written as a
// zero-terminated block of UTF-16 code units of its own.
void tasmlisttypedconstbuilder::emit_widechar_block(tdef* def, tnode*& node) {
  // Brings characters and single-byte strings to one form, so that the loop below deals with
  // UTF-16 units only. If the result is not a wide string constant, the method leaves without
  // opening a block.
  insert_implicit_conversion(node, unicodestring_def);
  if (node->nodetype != stringconstn) return;
  auto* text = static_cast<tstringconstnode*>(node);
  if (text->kind != cst_widestring && text->kind != cst_unicodestring) return;
  // A missing wide_value counts as an empty text; the block then holds just the terminator, and
  // the loop never touches the null pointer.
  const int64_t length = text->wide_value != nullptr ? widestring_length(text->wide_value) : 0;
  std::unique_ptr<ttai_typedconstbuilder> block;
  TAsmLabel* label = nullptr;
  data_builder->begin_separate_data(separate_data_list.get(), sec_rodata, "", block, label);
  // Sized for the terminator as well: a text of two code units gives an array of three. The count
  // is of code units, so a character outside the basic plane takes two places.
  tdef* array = tarraydef::get_shared_plain(widechar_def, static_cast<int32_t>(length + 1));
  block->open_named_aggregate(array);
  for (int64_t i = 0; i < length; ++i)
    block->emit_ordinal(static_cast<uint16_t>(widestring_char_at(text->wide_value, i)), widechar_def);
  block->emit_ordinal(0, widechar_def);
  block->close_named_aggregate(array);
  data_builder->end_separate_data(block, label, array, clamp_const_alignment(4));
  data_builder->begin_address(def);
  data_builder->address_add_index(array, constexpr_from_int64(0));
  data_builder->finish_address_of_symbol(label, array);
}

namespace {

// An integer, enumeration, char or boolean constant usable as an offset or
// an index of a constant address.
bool is_offset_constant(const tnode* node) {
  // Characters and booleans are covered by orddef, so an array indexed by them can be addressed as
  // well as one indexed by integers or an enumeration.
  return node != nullptr && node->nodetype == ordconstn && node->resultdef != nullptr &&
         (node->resultdef->kind == orddef || node->resultdef->kind == enumdef);
}

int64_t offset_value(const tnode* node) {
  // The stored bits are read as a signed number, so an offset of -1 held as 64 set bits comes out
  // as -1 again. Call it only after is_offset_constant has accepted the node.
  return static_cast<int64_t>(static_cast<const tordconstnode*>(node)->value.value);
}

}  // namespace

// An address built from a symbol: offsets, array elements, fields and
// type conversions along the path, the loaded symbol at its end.
void tasmlisttypedconstbuilder::emit_address_path(tdef* def, tnode*& node) {
  // The conversion to the declared type becomes part of the tree and so of the path, where it is
  // checked and written like the other steps. The method then makes three passes from the root
  // down the left operands: to find the symbol, to check the steps and to write them.
  insert_implicit_conversion(node, def);
  tnode* walk = node;
  // Follows left operands only, so the address has to be on the left of an addition. In an
  // expression such as 1 + @x the walk ends at the constant 1, which is not a load node, and is
  // refused.
  while (walk != nullptr &&
         (walk->nodetype == addn || walk->nodetype == subn || walk->nodetype == subscriptn ||
          walk->nodetype == addrn || walk->nodetype == typeconvn || walk->nodetype == vecn))
    walk = static_cast<tunarynode*>(walk)->left;
  if (walk == nullptr || walk->nodetype != loadn) {
    emit_message(msg_parser_illegal_expression);
    return;
  }
  // The path and the symbol are checked before anything is written.
  for (tnode* step = node; step != walk; step = static_cast<tunarynode*>(step)->left) {
    bool valid = true;
    if (step->nodetype == addn || step->nodetype == subn) {
      // Offsets need a constant on the right and a pointer on the left, because the pointer type
      // is what the builder is given to work out the step.
      auto* binary = static_cast<tbinarynode*>(step);
      valid = is_offset_constant(binary->right) && binary->left->resultdef != nullptr &&
              binary->left->resultdef->kind == pointerdef;
    } else if (step->nodetype == vecn) {
      auto* vec = static_cast<tvecnode*>(step);
      // Elements of counted arrays and strings are refused: their variable holds a reference to
      // data kept elsewhere, so the element has no fixed distance from the symbol.
      valid = is_offset_constant(vec->right) && vec->left->resultdef != nullptr &&
              !is_counted_array_or_string_def(vec->left->resultdef);
    } else if (step->nodetype == typeconvn) {
      // Only conversions that leave the address unchanged can be expressed in static data; one
      // that needs code at run time is refused.
      const auto convtype = static_cast<ttypeconvnode*>(step)->convtype;
      valid = convtype == tc_equal || convtype == tc_proc_2_procvar;
    }
    if (!valid) {
      emit_message(msg_parser_illegal_expression);
      return;
    }
  }
  tsym* symbol = static_cast<tloadnode*>(walk)->symbol;
  tprocdef* routine = nullptr;
  // A missing symbol is mapped to abstractsym so that it lands in the default case and is reported
  // there, instead of being dereferenced.
  switch (symbol != nullptr ? symbol->kind : abstractsym) {
    case staticvarsym:
    case labelsym:
      break;
    case procsym: {
      auto* routines = static_cast<tprocsym*>(symbol);
      // Overloads are reported, but the first one is still used, so the remaining checks and the
      // address are carried out as for a single routine.
      if (routines->overloads.count() > 1)
        emit_message(msg_parser_function_variables_of_overloaded_functions_are);
      routine = routines->overloads.first_item();
      if (routine == nullptr) {
        emit_message(msg_type_constant_expression_expected);
        return;
      }
      // An abstract method has no body, and therefore no code address that could be stored.
      if (routine->proc_options.contains(po_abstractmethod)) {
        emit_message(msg_type_the_address_of_an_abstract_method);
        return;
      }
      break;
    }
    case constsym: {
      const auto kind = static_cast<tconstsym*>(symbol)->const_kind;
      if (kind == constresourcestring || kind == constwresourcestring) break;
      emit_message(msg_type_constant_expression_expected);
      return;
    }
    default:
      emit_message(msg_type_constant_expression_expected);
      return;
  }

  // From here on there is no early return, so the address opened here always reaches one of the
  // finish calls below. A new check belongs in the pass above; returning from within this part
  // would leave the builder with an open address.
  data_builder->begin_address(def);
  // Steps go to the builder from the outermost inwards and the symbol comes last. For @r.a[3] that
  // is the address node, which adds nothing, then index 3, then field a, and finally the variable
  // r.
  for (tnode* step = node; step != walk; step = static_cast<tunarynode*>(step)->left) {
    switch (step->nodetype) {
      case addn:
      case subn: {
        auto* binary = static_cast<tbinarynode*>(step);
        if (step->nodetype == addn)
          data_builder->address_add_pointer_offset(binary->left->resultdef,
                                                   offset_value(binary->right));
        else
          data_builder->address_subtract_pointer_offset(binary->left->resultdef,
                                                        offset_value(binary->right));
        break;
      }
      case vecn: {
        auto* vec = static_cast<tvecnode*>(step);
        data_builder->address_add_index(vec->left->resultdef,
                                        static_cast<tordconstnode*>(vec->right)->value);
        break;
      }
      case subscriptn: {
        auto* subscript = static_cast<tsubscriptnode*>(step);
        data_builder->address_add_field(subscript->left->resultdef,
                                        static_cast<tfieldvarsym*>(subscript->field));
        break;
      }
      case typeconvn: {
        auto* conversion = static_cast<ttypeconvnode*>(step);
        data_builder->address_type_conversion(conversion->left->resultdef, conversion->resultdef);
        break;
      }
      default:
        break;
    }
  }
  switch (symbol->kind) {
    case staticvarsym:
      data_builder->finish_address_of_static(static_cast<tabstractvarsym*>(symbol));
      break;
    case procsym:
      data_builder->finish_address_of_routine(routine);
      break;
    case labelsym:
      data_builder->finish_address_of_named_symbol(symbol->linker_name());
      break;
    default:
      // Only resource strings arrive here, since the first switch has turned away other constants
      // and the remaining kinds of symbol.
      data_builder->finish_address_of_resourcestring(static_cast<tconstsym*>(symbol));
      break;
  }
}

// ---------------------------------------------------------------------------
// Sets

void tasmlisttypedconstbuilder::emit_set_value(tdef* def, tnode*& node) {
  if (node->nodetype != setconstn) {
    emit_message(msg_parser_illegal_expression);
    return;
  }
  insert_implicit_conversion(node, def);
  // Tested a second time because the conversion can replace the node; the cast below would be
  // wrong for anything but a set constant.
  if (node->nodetype != setconstn) {
    emit_message(msg_parser_illegal_expression);
    return;
  }
  auto* set = static_cast<tsetconstnode*>(node);
  // A subtree in left means the set is not described by its value bytes alone, so it cannot be
  // written as data.
  if (set->left != nullptr) {
    emit_message(msg_parser_illegal_expression);
    return;
  }
  // Has to precede the reading of the bytes, which are written from the first one on and must
  // already match the lower bound of the set type.
  set->adjust_to_lower_bound();
  const tconstsetbytes empty{};
  // A set without a value is written as the empty set, with zeros over the full size of the type.
  const tconstsetbytes& bytes = set->value != nullptr ? *set->value : empty;
  const int64_t size = def->byte_size();
  data_builder->open_named_aggregate(def);
  if (def_is_register_sized_set(def)) {
    uint32_t number = 0;
    // Byte 0 supplies the lowest eight bits, so the bytes 01 and 02 of a two-byte set give the
    // number 0201 in hexadecimal. The set then goes out as one ordinal and takes the byte order of
    // the target, unlike the larger sets below, which are written byte by byte.
    for (int64_t i = 0; i < size; ++i) number |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    tdef* item = size == 1 ? byte_def : size == 2 ? word_def : size == 4 ? ulong_def : nullptr;
    if (item == nullptr) report_internal_error(ie_typed_const_set_size);
    data_builder->emit_ordinal(number, item);
  } else {
    for (int64_t i = 0; i < size; ++i) data_builder->emit_ordinal(bytes[i], byte_def);
  }
  data_builder->close_named_aggregate(def);
}

// ---------------------------------------------------------------------------
// Enumerations

void tasmlisttypedconstbuilder::emit_enum_value(tdef* def, tnode*& node) {
  if (node->nodetype != ordconstn) {
    emit_message(msg_parser_illegal_expression);
    return;
  }
  auto* ord = static_cast<tordconstnode*>(node);
  // The same type is taken as it stands, while a type of the same ordinal family is accepted but
  // has to be fitted to the declared range. Anything else is a mismatch, and nothing is written.
  const bool equal = types_are_equal(node->resultdef, def);
  if (!equal && !same_ordinal_family(node->resultdef, def)) {
    complain_mismatch(node, def);
    return;
  }
  Tconstexprint value = ord->value;
  if (!equal)
    fit_constant_to_type(def, value, false, false,
                         active_settings.local_switch_set.contains(cs_check_range));
  const int64_t size = node->resultdef->byte_size();
  if (size != 1 && size != 2 && size != 4) report_internal_error(ie_typed_const_enum_size);
  // The value in the size of the constant's own type.
  tai_const* item = size == 1   ? tai_const::create_int8(static_cast<uint8_t>(value.value))
                    : size == 2 ? tai_const::create_int16(static_cast<uint16_t>(value.value))
                                : tai_const::create_int32(static_cast<int32_t>(value.value));
  data_builder->emit_item(item, def);
}

// ---------------------------------------------------------------------------
// Strings

// Whether a value that needs run-time initialisation gets it: the constant
// lives at program or unit level, or the value stands inside a constant.
bool tasmlisttypedconstbuilder::starts_up_here() const {
  return (var_sym->owner != nullptr && var_sym->owner->symtable_level <= 1) ||
         outer_block_type == bt_const;
}

// Appends a start-up item for the value being parsed to the module's list of
// resource-string or wide-string initialisations; the constant becomes
// writable data.
void tasmlisttypedconstbuilder::record_init_item(TAsmSymbol* data, tdef* pointer_def,
                                                 bool resource_string) {
  // Set even if there is no module data to hold the item, so the variable is treated alike in both
  // cases.
  var_sym->var_options.include(vo_force_finalize);
  if (current_asm_data == nullptr) return;
  TAsmList& list = resource_string ? *current_asm_data->resourcestring_inits
                                   : *current_asm_data->wide_string_inits;
  // The item identifies the place to fill by the variable, the offset of the value being parsed
  // and the label of its block. It must therefore be recorded while value_offset and
  // value_block_label still belong to this value.
  auto* item = new TTCInitItem(var_sym, value_offset, data, pointer_def);
  item->block_label = value_block_label;
  list.append_item(item);
}

void tasmlisttypedconstbuilder::emit_string_value(tdef* def, tnode*& node) {
  // The first half reduces the node to text or wide, together with length, and the second writes
  // these in the layout of the string kind. Only one of text and wide is filled, and length counts
  // characters without any terminator.
  auto* type = static_cast<tstringdef*>(def);
  std::string text;
  const tcompilerwidestring* wide = nullptr;
  int32_t length = 0;
  if (node->nodetype == stringconstn || is_char_constant(node) || is_widechar_constant(node) ||
      ((type->string_kind == st_widestring || type->string_kind == st_unicodestring) &&
       node->nodetype != stringconstn)) {
    // The conversion shows its own errors. Comparing the count before and after keeps a second
    // message from being added for the same value.
    const int32_t errors_before = counted_errors();
    insert_implicit_conversion(node, def);
    if (counted_errors() != errors_before) return;
    if (node->nodetype != stringconstn) {
      emit_message(msg_parser_unicodechar_string_constants_cannot_be_converted);
      return;
    }
    auto* constant = static_cast<tstringconstnode*>(node);
    length = constant->length;
    if (constant->kind == cst_widestring || constant->kind == cst_unicodestring)
      wide = constant->wide_value;
    else if (length > 0)
      text.assign(constant->char_data(), static_cast<size_t>(length));
    if (constant->resultdef == nullptr || constant->resultdef->kind != stringdef)
      report_internal_error(ie_typed_const_string_type);
    // From here on the type of the converted constant decides the layout and the code page, since
    // that is the form its characters are now in.
    type = static_cast<tstringdef*>(constant->resultdef);
  } else if (is_resourcestring_load(node)) {
    auto* resource = static_cast<tconstsym*>(static_cast<tloadnode*>(node)->symbol);
    if (resource->const_kind == constwresourcestring) {
      wide = resource->wide_value();
      length = wide != nullptr ? static_cast<int32_t>(widestring_length(wide)) : 0;
      if (type->string_kind != st_widestring && type->string_kind != st_unicodestring) {
        emit_message(msg_parser_unicodechar_string_constants_cannot_be_converted);
        return;
      }
    } else {
      text.assign(resource->text_value());
      length = static_cast<int32_t>(text.size());
      wide = nullptr;
    }
    // A short string keeps its characters inside the constant and needs nothing at start-up. The
    // other kinds get an item that refers to the resource string's symbol, in addition to the text
    // written below as the initial value.
    if (type->string_kind != st_shortstring && starts_up_here()) {
      TAsmSymbol* data = nullptr;
      if (current_asm_data != nullptr)
        data = current_asm_data->reference_symbol(
            build_assembler_name("RESSTR", resource->owner, resource->name()), AT_DATA);
      record_init_item(data, char_pointer, true);
    }
  } else {
    emit_message(msg_parser_illegal_expression);
    return;
  }
  switch (type->string_kind) {
    case st_shortstring: {
      const int64_t size = type->byte_size();
      // The size includes the length byte, so string[5] has size 6 and holds at most 5 characters.
      // A text of 6 is reported and cut to 5, which keeps the copy below within the buffer.
      if (length >= size) {
        emit_message_2args(msg_parser_string_is_longer_than, text, std::to_string(size - 1));
        length = static_cast<int32_t>(size - 1);
      }
      // The whole declared size is written, not just the text. With size 6, "abc" becomes the
      // length 3, the three letters, a zero and one space; a text that fills the string has no
      // room for the zero and gets none.
      std::string bytes(static_cast<size_t>(size), ' ');
      bytes[0] = static_cast<char>(length);
      if (length > 0) std::memcpy(&bytes[1], text.data(), static_cast<size_t>(length));
      if (length + 1 < size) bytes[static_cast<size_t>(length) + 1] = '\0';
      data_builder->open_named_aggregate(def);
      data_builder->emit_item(
          tai_string::create_from_buffer(bytes.data(), static_cast<int32_t>(size), false),
          char_array_def(size));
      data_builder->close_named_aggregate(def);
      break;
    }
    case st_ansistring: {
      // An empty string is nil.
      if (length > 0)
        data_builder->emit_string_pointer(
            data_builder->emit_ansistring_data(separate_data_list.get(), text.data(), length,
                                               type->code_page),
            type->string_kind, false);
      else
        emit_nil(*data_builder, def);
      break;
    }
    case st_widestring:
    case st_unicodestring: {
      // Applies to st_widestring alone, and only on targets with that flag; a unicode string is
      // written in the ordinary way everywhere.
      const bool windows_like = type->string_kind == st_widestring &&
                                target_info.flags.contains(tf_winlikewidestring);
      tasmlabofs data;
      if (length > 0 && wide != nullptr)
        data = data_builder->emit_widestring_data(separate_data_list.get(), *wide,
                                                  type->code_page, windows_like);
      if (windows_like && data.label != nullptr && starts_up_here()) {
        // The runtime allocates a Windows-like wide string: the constant
        // holds nil until start-up stores the block's address.
        if (data.offset != 0) report_internal_error(ie_typed_const_wide_init_offset);
        record_init_item(data.label, widechar_pointer, false);
        // Clearing the label after it was recorded makes the test below write nil. Where there is
        // no start-up code for the value, the label stays and the pointer to the block is written
        // directly.
        data = tasmlabofs{};
      }
      if (data.label != nullptr)
        data_builder->emit_string_pointer(data, type->string_kind, windows_like);
      else
        emit_nil(*data_builder, def);
      break;
    }
    default:
      report_internal_error(ie_typed_const_string_kind);
  }
}
