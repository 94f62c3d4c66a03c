// Field access and indexing: the field of a record, object or class, and
// the element of an array, string, pointer or variant.

#include <cstdint>
#include <ostream>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/compinnr.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

namespace {

// These are the switches in force while the node is being processed. The range check of open
// arrays asks the node's own localswitches instead, because there the switch has to be turned off
// for a single node.
bool local_switch_on(tlocalswitch which) {
  return active_settings.local_switch_set.contains(which);
}

// An access size the memory has natively.
bool is_whole_access_size(int64_t bits) {
  return bits == 8 || bits == 16 || bits == 32 || bits == 64;
}

}  // namespace

// ---------------------------------------------------------------------------
// tsubscriptnode

tsubscriptnode::tsubscriptnode(ctor_node_create, tsym* field_sym, tnode* record)
    : tunarynode(ctor_node_create{}, subscriptn, record), field(field_sym) {}

// Reads in the order write_to_unit_file writes: base data first, then the symbol reference. The
// field pointer is not set here; it becomes usable once resolve_deref_info has run.
tsubscriptnode::tsubscriptnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {
  field_ref = file.read_deref();
}

tsubscriptnode::tsubscriptnode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

void tsubscriptnode::write_to_unit_file(Tcompilerppufile& file) {
  tunarynode::write_to_unit_file(file);
  file.write_deref(field_ref);
}

// Has to run before write_to_unit_file, which stores field_ref and not the field pointer.
void tsubscriptnode::build_deref_info() {
  tunarynode::build_deref_info();
  field_ref.encode_symbol(field);
}

void tsubscriptnode::resolve_deref_info() {
  tunarynode::resolve_deref_info();
  field = field_ref.resolve_symbol();
}

// The node's type is the declared type of the field, whatever the operand is. The operand is still
// checked first, as the tests after it read its resultdef.
tnode* tsubscriptnode::check_types() {
  run_type_check(left);
  // A procedural variable used as the operand is called here, so that left->resultdef below is the
  // type of the call's result.
  insert_implicit_procvar_call(left, true);
  resultdef = field->symbol_type();
  // Taking a floating-point field out of a record held in a general register is not supported by
  // the locations first_pass offers, so the record is restricted in how it may be kept in a
  // register.
  if (left->resultdef != nullptr && left->resultdef->kind == recorddef &&
      def_is_float(resultdef))
    forbid_register_allocation(left, tregableinfoflags{ra_addr_regable});
  if (resultdef != nullptr && def_is_currency(resultdef)) flags.include(nf_is_currency);
  return nullptr;
}

// Predicts where the field will be found from where the operand will be. It works on
// left->expectloc, so the operand's own first pass has to come first.
tnode* tsubscriptnode::first_pass() {
  run_first_pass(left);
  if (error_already_shown) return nullptr;
  // The operand's value is an address here, so the field lies in memory even if that address
  // itself is in a register.
  if (is_implicitly_dereferenced_def(left->resultdef)) {
    expectloc = LOC_REFERENCE;
    return nullptr;
  }
  switch (left->expectloc) {
    case LOC_CONSTANT:
    case LOC_REGISTER:
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
    case LOC_SUBSETREG:
      // A part of a register can be named as long as the whole operand has at most 4 bytes: a
      // 4-byte record gives LOC_SUBSETREG, an 8-byte one LOC_REFERENCE.
      expectloc = left->resultdef->byte_size() <= 4 ? LOC_SUBSETREG : LOC_REFERENCE;
      break;
    case LOC_CREGISTER:
    case LOC_CSUBSETREG:
      // For a register variable the field stays part of that variable, with no size test, so a
      // write to the field reaches the variable.
      expectloc = LOC_CSUBSETREG;
      break;
    case LOC_CREFERENCE:
    case LOC_REFERENCE:
      // Passing the location on unchanged keeps the difference between constant and ordinary
      // memory for the nodes above.
      expectloc = left->expectloc;
      break;
    default:
      report_internal_error(ie_subscript_operand_location);
  }
  return nullptr;
}

// Writing a field of a plain record changes the record variable, so the mark travels down the
// operand. With an implicit dereference the variable just holds the address and is not changed, so
// the mark stops here.
void tsubscriptnode::mark_written() {
  flags.include(nf_write);
  if (!is_implicitly_dereferenced_def(left->resultdef)) left->mark_written();
}

bool tsubscriptnode::fields_equal(const tnode* other) const {
  // The base comparison stands first, so the cast is reached after it has succeeded. Two accesses
  // are equal if they name the same symbol object, not merely the same field name.
  return tunarynode::fields_equal(other) && field == static_cast<const tsubscriptnode*>(other)->field;
}

// Both nodes point to the same symbol; the symbol itself is not duplicated. A member added to the
// class that a copy needs must be copied here too.
tnode* tsubscriptnode::clone() const {
  auto* copy = static_cast<tsubscriptnode*>(tunarynode::clone());
  copy->field = field;
  return copy;
}

void tsubscriptnode::dump_data(std::ostream& out) const {
  tunarynode::dump_data(out);
  out << tree_indent << "field = " << field->real_name << '\n';
}

tnode* tsubscriptnode::create_blank() const { return new tsubscriptnode(ctor_node_blank{}); }

// The argument must be a subscript node, as the cast is not checked. A node without an operand
// gives false.
bool is_implicit_deref_subscript(const tnode* subscript) {
  const tnode* record = static_cast<const tsubscriptnode*>(subscript)->left;
  return record != nullptr && is_implicitly_dereferenced_def(record->resultdef);
}

// Ranks an access as 0, 1 or 2. Ordinal fields that start inside a byte have already left with 2,
// so 1 remains for fields of other types at such an offset; a byte-aligned 8-bit field costs 0.
uint32_t subscript_node_cost(const tnode* subscript) {
  if (is_implicit_deref_subscript(subscript) || accesses_unaligned_bitpacked_data(subscript))
    return 2;
  const auto* node = static_cast<const tsubscriptnode*>(subscript);
  const tnode* record = node->left;
  if (record != nullptr && def_is_bitpacked_struct(record->resultdef)) {
    const auto* field = static_cast<const tfieldvarsym*>(node->field);
    if (field->field_offset % 8 != 0) return 1;
  }
  return 0;
}

// Tells whether reading the value takes more than one plain load. An ordinal field needs both a
// native size and a byte boundary: 8 bits at bit offset 16 gives false, 8 bits at offset 12 gives
// true, and 3 bits at offset 16 gives true.
bool accesses_unaligned_bitpacked_data(const tnode* node) {
  if (node->nodetype == subscriptn) {
    const auto* subscript = static_cast<const tsubscriptnode*>(node);
    if (subscript->left == nullptr || !def_is_bitpacked_struct(subscript->left->resultdef))
      return false;
    const auto* field = static_cast<const tfieldvarsym*>(subscript->field);
    const tdef* type = field->symbol_type();
    if (!def_is_ordinal(type)) return false;
    return !(is_whole_access_size(field->packed_bit_size()) && field->field_offset % 8 == 0);
  }
  if (node->nodetype == vecn) {
    const tnode* array = static_cast<const tvecnode*>(node)->left;
    if (array == nullptr || !def_is_bitpacked_array(array->resultdef)) return false;
    const auto* def = static_cast<const tarraydef*>(array->resultdef);
    if (!def_is_ordinal(def->element_def)) return false;
    // The size alone decides for arrays: elements of 8, 16, 32 or 64 bits follow one another on
    // byte boundaries, while 3-bit or 24-bit elements count as unaligned.
    return !is_whole_access_size(def->element_bit_size());
  }
  return false;
}

// ---------------------------------------------------------------------------
// tvecnode

tvecnode::tvecnode(ctor_node_create, tnode* array, tnode* index)
    : tbinarynode(ctor_node_create{}, vecn, array, index) {}

tvecnode::tvecnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {
  uint8_t bits = 0;
  file.read_set_bytes(&bits, 0);
  vecnodeflags = TVecNodeFlags::from_bits(bits);
}

tvecnode::tvecnode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

void tvecnode::write_to_unit_file(Tcompilerppufile& file) {
  tbinarynode::write_to_unit_file(file);
  // The set travels as one byte, so flags beyond the eighth would be lost here. The constructor
  // that loads the node reads the same single byte after the base data.
  uint8_t bits = static_cast<uint8_t>(vecnodeflags.to_bits());
  file.write_set_bytes(&bits, 0);
}

namespace {

// Whether one element of the array is as large as an Int64; the elements
// of a bit-packed array are measured in bits.
bool has_int64_sized_elements(const tarraydef* array) {
  // With an Int64 of 8 bytes, a bit-packed element has to take 64 bits to match.
  if (def_is_bitpacked_array(array)) return array->element_bit_size() == 8 * int64_def->byte_size();
  return array->element_byte_size() == int64_def->byte_size();
}

// The type an index of `index_type` is converted to for indexing `array`;
// `internal_extra` asks for a further compiler-made conversion to LongInt.
tdef* static_array_index_type(tarraydef* array, tnode* index, bool& internal_extra) {
  tdef* range = array->range_def;
  tdef* index_type = index->resultdef;
  const Tconstexprint array_low = constexpr_from_int64(array->low_range);
  const Tconstexprint array_high = constexpr_from_int64(array->high_range);
  // Enumerations match when they share a root, so subranges of one enumeration can index each
  // other's arrays. A new subrange with the array's bounds is needed if the array covers less than
  // its declared range, or if range checking must see those bounds.
  if (def_is_enum(range) && def_is_enum(index_type) &&
      static_cast<tenumdef*>(range)->root_enum() == static_cast<tenumdef*>(index_type)->root_enum()) {
    auto* range_enum = static_cast<tenumdef*>(range);
    if (array->low_range != range_enum->min_value() || array->high_range != range_enum->max_value() ||
        local_switch_on(cs_check_range))
      return cenumdef->create(ctor_def_create_range_of{},
                              static_cast<tenumdef*>(index_type)->root_enum(), array->low_range,
                              array->high_range);
  } else if (range->kind == orddef && index_type->kind == orddef && !def_is_boolean(index_type)) {
    auto* range_ord = static_cast<torddef*>(range);
    auto* index_ord = static_cast<torddef*>(index_type);
    // If kind and both bounds agree, no new type is made and the array's own range type is
    // returned at the end.
    const bool same = index_ord->ord_kind == range_ord->ord_kind &&
                      constexpr_to_int64(range_ord->low) == array->low_range &&
                      constexpr_to_int64(range_ord->high) == array->high_range;
    if (!same) {
      tordtype kind = index_ord->ord_kind;
      if (def_is_64bit_integer(index_ord)) {
        // A 64-bit index is brought down to the kind of LongInt, though the type created below
        // still carries the array's bounds.
        kind = static_cast<torddef*>(longint_def)->ord_kind;
      } else if (def_is_integer(index_ord) &&
                 (index_ord->low < constexpr_from_int64(0) || array->low_range < 0)) {
        // The kind has to hold the index's values as well as the array's bounds, as a negative
        // number may occur on either side. A Byte index into array[-5..10] gives the span -5..255,
        // and ordtype_for_range picks a kind for that. A span reaching above LongInt keeps the
        // index's own kind.
        const Tconstexprint low = index_ord->low < array_low ? index_ord->low : array_low;
        const Tconstexprint high = array_high < index_ord->high ? index_ord->high : array_high;
        if (static_cast<torddef*>(longint_def)->high < high)
          kind = index_ord->ord_kind;
        else
          kind = ordtype_for_range(low, high);
      }
      // Whatever kind was chosen, the bounds are those of the array, so the conversion to this
      // type checks the index against the array and not against the wider kind.
      return corddef->create(ctor_def_create{}, kind, array_low, array_high, true);
    }
  }
  // A range type narrower than LongInt, such as a Byte range, is widened in a second step. With
  // range checking on, the conversion to the range type stands alone.
  internal_extra = def_is_integer(range) && range->byte_size() < longint_def->byte_size() &&
                   !local_switch_on(cs_check_range);
  return range;
}

// Extended Pascal substring s[i..j]: the string value of the characters i
// to j, of length j - i + 1, as Copy(s, i, j - i + 1); with an index i that
// is not constant, Copy(Copy(s, 1, j), i, High(SizeInt)), so that i is
// evaluated once.  Takes over the string and the range's bounds.
tnode* make_substring(tnode* string, tnode* low, tnode* high) {
  // Parameter nodes are chained from the last argument to the first, so count is the head of the
  // list and value its tail.
  auto copy = [](tnode* value, tnode* start, tnode* count) {
    tnode* arguments = tcallparanode_impl->create(
        ctor_node_create{}, count,
        tcallparanode_impl->create(
            ctor_node_create{}, start,
            tcallparanode_impl->create(ctor_node_create{}, value, nullptr)));
    return create_inline_node(in_copy_x, false, arguments);
  };
  // The lower bound is needed twice here, as start and inside the count, hence the copy of its
  // tree. For s[3..7] the count is 7 - 3 + 1 = 5, giving Copy(s, 3, 5).
  if (low->nodetype == ordconstn) {
    tnode* count = taddnode_impl->create(
        ctor_node_create{}, addn,
        taddnode_impl->create(ctor_node_create{}, subn, high, low->copy_tree()),
        create_integer_constant(constexpr_from_int64(1)));
    return copy(string, low, count);
  }
  tnode* head = copy(string, create_integer_constant(constexpr_from_int64(1)), high);
  // The inner copy already ends at the upper bound, so any count large enough will do, as Copy
  // stops at the end of the string. With i = 3 and j = 7 the outer call takes characters 3 to 7 of
  // a 7-character head.
  return copy(head, low, create_integer_constant(constexpr_from_int64(INT32_MAX)));
}

}  // namespace

// Settles the index type first, then the result type. It may hand back a replacement node: a Copy
// call for an Extended Pascal substring, or a block holding a range check.
tnode* tvecnode::check_types() {
  run_type_check(left);
  run_type_check(right);
  if (left->nodetype == stringconstn &&
      static_cast<tstringconstnode*>(left)->kind == cst_conststring) {
    const auto* literal = static_cast<tstringconstnode*>(left);
    // A literal has no string type of its own yet, and the tests below need one. 255 characters is
    // the most a short string holds, so a literal of 256 becomes an AnsiString.
    insert_implicit_conversion(left, literal->length <= 255 ? shortstring_def : ansistring_def);
  }
  if (right->nodetype == rangen && left->resultdef != nullptr && def_is_string(left->resultdef) &&
      active_settings.mode_switch_set.contains(m_extpas) && !error_already_shown) {
    auto* range = static_cast<trangenode*>(right);
    tnode* substring = make_substring(left, range->left, range->right);
    // The string and both bounds now belong to the new call. They are detached from this node and
    // from the range so that no tree has two owners.
    left = nullptr;
    range->left = nullptr;
    range->right = nullptr;
    run_type_check(substring);
    return substring;
  }
  tdef* type = left->resultdef;
  // For these types the variable holds an address that indexing follows, so it must have a value
  // even when an element is being written. An ordinary array may be filled element by element, so
  // it is not marked as read here.
  if (type != nullptr &&
      (def_is_dynamic_array(type) || def_is_heap_string(type) || type->kind == pointerdef))
    set_variable_state(left, vs_read, tvarstateflags{vsf_must_be_valid});
  set_variable_state(right, vs_read, tvarstateflags{vsf_must_be_valid});
  if (error_already_shown) return nullptr;

  const bool range_index = right->nodetype == rangen;
  // A range such as a[2..5] keeps its bounds unconverted, and the node then stands for a slice
  // with an array type, not for an element.
  if (!range_index) {
    if (def_is_variant_array(type)) report_internal_error(ie_index_of_variant_array);
    bool internal_extra = false;
    tdef* target = longint_def;
    if (def_is_open_array(type) || def_is_array_constructor(type)) {
      target = def_is_signed(right->resultdef) && !is_constant_value(right) ? longint_def : ulong_def;
    } else if (def_is_dynamic_array(type) || def_is_array_of_const(type)) {
      target = ulong_def;
    } else if (type->kind == arraydef) {
      target = static_array_index_type(static_cast<tarraydef*>(type), right, internal_extra);
    } else if (type->kind == pointerdef) {
      target = static_cast<tpointerdef*>(type)->signed_arith_type();
    } else if (def_is_open_shortstring(type)) {
      target = byte_def;
    } else if (def_is_shortstring(type)) {
      // The bounds are 0 to the declared maximum, so string[20] accepts 0..20. Zero is included
      // because element 0 of a short string is its length byte.
      target = corddef->create(ctor_def_create{}, u8bit, constexpr_from_int64(0),
                               constexpr_from_int64(static_cast<tstringdef*>(type)->max_length),
                               true);
    } else if (def_is_string(type)) {
      target = ulong_def;
    }
    insert_implicit_conversion(right, target);
    if (internal_extra) insert_internal_conversion(right, longint_def);
  }

  // Elements picked by a computed index need memory to be addressed in. A static array is spared
  // this when the index is constant and the elements are as large as an Int64.
  if ((def_is_static_array(type) &&
       (!is_constant_value(right) || !has_int64_sized_elements(static_cast<tarraydef*>(type)))) ||
      def_is_shortstring(type) || def_is_longstring(type))
    forbid_register_allocation(left, tregableinfoflags{ra_addr_regable});

  if (type->kind == arraydef) {
    auto* array = static_cast<tarraydef*>(type);
    if (!range_index && array->range_def != nullptr &&
        type_compatibility(right->resultdef, array->range_def, right->nodetype) == te_incompatible)
      complain_type_mismatch(right->resultdef, array->range_def);
    resultdef = range_index ? type : array->element_def;
    // A bit-packed element of an enumeration is read in the bits it takes:
    // its value has the smallest size that holds the enumeration's range,
    // not the size the enumeration packing gave the declared type.
    if (def_is_enum(resultdef) && def_is_bitpacked_array(array)) {
      auto* element = static_cast<tenumdef*>(resultdef);
      // The division drops the odd bits: a 3-bit element gives 0, which differs from any real byte
      // size, so the smaller type is made.
      if (array->element_bit_size() / 8 != element->byte_size()) {
        auto* packed = static_cast<tenumdef*>(cenumdef->create(
            ctor_def_create_range_of{}, element->root_enum(), element->min_value(),
            element->max_value()));
        packed->set_size_for_packing(1);
        resultdef = packed;
      }
    }
    // The copy inside the checked block, and the block whose value it is,
    // keep the currency mark: an assignment would scale the value again.
    if (def_is_currency(resultdef)) flags.include(nf_is_currency);
    // Runs once resultdef and the currency mark are set, since the block contains a copy of this
    // node. A null answer means no check is needed and the node stays as it is.
    if (tnode* checked = insert_range_check()) {
      if (def_is_currency(resultdef)) checked->flags.include(nf_is_currency);
      return checked;
    }
  } else if (type->kind == pointerdef && !def_is_untyped_pointer(type)) {
    auto* pointer = static_cast<tpointerdef*>(type);
    if (local_switch_on(cs_pointermath) || pointer->has_pointer_math || def_is_pchar(type) ||
        def_is_pwidechar(type)) {
      // The pointer is given an array type over the memory it points to. From here on the node
      // indexes an array, and first_pass takes its array branch.
      tdef* view = carraydef->create(ctor_def_create_view_of_pointer{}, pointer);
      insert_implicit_conversion(left, view);
      resultdef = range_index ? view : static_cast<tarraydef*>(view)->element_def;
    } else {
      emit_message_guarded(msg_type_array_type_required);
    }
  } else if (def_is_string(type)) {
    const bool wide = def_is_wide_or_unicode_string(type);
    if (range_index) {
      resultdef = carraydef->create(ctor_def_create_view_of_pointer{},
                                    static_cast<tpointerdef*>(wide ? widechar_pointer : char_pointer));
    } else {
      // Heap strings count from 1 unless zero-based strings are switched on, so a constant 0 can
      // be refused during compilation. Short strings are exempt because of their length byte.
      if (right->nodetype == ordconstn && !def_is_shortstring(type) &&
          constexpr_to_int64(static_cast<tordconstnode*>(right)->value) == 0 &&
          !local_switch_on(cs_zerobasedstrings))
        emit_message_guarded(msg_cg_element_zero_of_an_ansi_wide);
      resultdef = wide ? widechar_def : ansichar_def;
    }
  } else if (type->kind == variantdef) {
    resultdef = variant_def;
  } else {
    emit_message_guarded(msg_type_array_type_required);
  }
  if (resultdef != nullptr && def_is_currency(resultdef)) flags.include(nf_is_currency);
  return nullptr;
}

// Makes a shared string unique where asked, refuses a leftover range index, and predicts the
// element's location.
tnode* tvecnode::first_pass() {
  run_first_pass(left);
  run_first_pass(right);
  if (error_already_shown) return nullptr;
  // Strings are reference counted and may be shared; writing a character in place would change it
  // for the other holders as well. The helper's result takes the place of the operand, so the
  // element is addressed in the unshared string.
  if (vecnodeflags.contains(vnf_callunique)) {
    tdef* type = left->resultdef;
    // No target of this compiler shares wide strings with the host's
    // system strings, so wide strings are made unique like the others.
    if (def_is_ansistring(type) || def_is_unicodestring(type) || def_is_widestring(type)) {
      tnode* as_pointer = left;
      left = nullptr;
      insert_internal_conversion(as_pointer, void_pointer);
      const std::string helper = std::string("zek_") +
                                 static_cast<tstringdef*>(type)->helper_name_part() + "_unique";
      tnode* call = tcallnode_impl->create(
          ctor_node_create_compiler_routine_call{}, helper,
          tcallparanode_impl->create(ctor_node_create{}, as_pointer, nullptr));
      call = ttypeconvnode_impl->create(ctor_node_create_internal{}, call, type);
      // The new call was not there when the operand had its first pass above, so it gets both
      // passes now.
      run_type_check(call);
      run_first_pass(call);
      left = call;
    }
    // Cleared for other operand types too, so that running this pass again does not wrap the
    // string in a second call.
    vecnodeflags.exclude(vnf_callunique);
  }
  // Ranges are legal where an enclosing construct accepts a slice. One that still gets a first
  // pass of its own is an error, reported at the position of the range.
  if (right->nodetype == rangen) {
    emit_message_guarded_at(right->fileposinfo, msg_parser_illegal_expression);
    return nullptr;
  }
  if (left->resultdef->kind == arraydef) {
    set_expected_location();
  } else {
    expectloc = left->expectloc == LOC_CREFERENCE ? LOC_CREFERENCE : LOC_REFERENCE;
  }
  return nullptr;
}

// Elements whose size is no multiple of 8 bits, such as 3-bit ones, have no address of their own
// and need a bit-level reference. Constant memory stays marked as constant in both cases.
tnode* tvecnode::set_expected_location() {
  const auto* array = static_cast<const tarraydef*>(left->resultdef);
  const bool constant = left->expectloc == LOC_CREFERENCE;
  if (def_is_bitpacked_array(array) && array->element_bit_size() % 8 != 0)
    expectloc = constant ? LOC_CSUBSETREF : LOC_SUBSETREF;
  else
    expectloc = constant ? LOC_CREFERENCE : LOC_REFERENCE;
  return nullptr;
}

// Builds a block that saves the index, compares it with the hidden high parameter, raises a range
// error if it is too large, and ends in the element access. Static and dynamic arrays get null
// here.
tnode* tvecnode::insert_range_check() {
  if (!localswitches.contains(cs_check_range)) return nullptr;
  if (!def_is_open_array(left->resultdef) && !def_is_array_of_const(left->resultdef))
    return nullptr;
  if (right->nodetype == rangen) return nullptr;
  tnode* array = skip_deref_of_address(left);
  // The upper bound comes from the parameter's hidden companion, so the array must lead back to a
  // parameter load once a dereferenced address is stripped.
  if (array->nodetype != loadn ||
      static_cast<tloadnode*>(array)->symbol->kind != paravarsym)
    report_internal_error(ie_open_array_index_without_parameter);
  auto* parameter = static_cast<tabstractvarsym*>(static_cast<tloadnode*>(array)->symbol);
  auto* routine = static_cast<tabstractprocdef*>(parameter->owner->def_owner);
  // Under these calling conventions no high value is passed, so there is nothing to compare with.
  if (routine != nullptr && no_high_parameter_conventions.contains(routine->calling_convention))
    return nullptr;

  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  ttempcreatenode* temp = nullptr;
  // The index is used in the comparison and again in the access. A temp keeps it from being
  // evaluated twice, which matters if it calls a function; a constant can simply be repeated.
  if (!is_constant_value(right)) {
    tdef* index_type = right->resultdef;
    temp = ttempcreatenode_impl->create(ctor_node_create{}, index_type, index_type->byte_size(),
                                        tt_persistent, true);
    tnode* checked_temp = temp;
    run_type_check(checked_temp);
    append_statement(last, temp);
    append_statement(last, tassignmentnode_impl->create(
                               ctor_node_create{},
                               ttemprefnode_impl->create(ctor_node_create{}, temp), right));
    // From here this node owns a reference to the temp, the original index having moved into the
    // assignment. Both copies made below therefore read the saved value.
    right = ttemprefnode_impl->create(ctor_node_create{}, temp);
    run_type_check(right);
  }
  // Must come before copy_tree at the end: a copy with the switch still on would ask for a check
  // again when its types are checked, and so on without end.
  localswitches.exclude(cs_check_range);
  // Comparing as unsigned covers both ends with one test: a negative index turns into a very large
  // number. With high = 4 the bound is 5, so index 4 passes while 5 and -1 raise the error.
  tdef* unsigned_type = unsigned_type_of_same_size(right->resultdef);
  tnode* high = make_high_parameter_load(parameter);
  insert_explicit_conversion(high, unsigned_type);
  tnode* bound = taddnode_impl->create(ctor_node_create{}, addn, high,
                                       create_integer_constant(constexpr_from_int64(1)));
  // Adding 1 to the high value may run past the end of its type, and this internal sum must not
  // raise an error of its own.
  bound->localswitches.exclude(cs_check_overflow);
  bound->localswitches.exclude(cs_check_range);
  tnode* index = right->copy_tree();
  insert_explicit_conversion(index, unsigned_type);
  tnode* condition = taddnode_impl->create(ctor_node_create_internal{}, gten, index, bound);
  tnode* raise =
      tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_rangeerror", nullptr);
  append_statement(last, tifnode_impl->create(ctor_node_create{}, condition, raise, nullptr));
  // The statement after this one still reads the temp and has to stay last, since it supplies the
  // block's value. The temp is therefore released to normal before it instead of being deleted
  // outright.
  if (temp != nullptr)
    append_statement(last, ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, temp));
  append_statement(last, copy_tree());
  return block;
}

// Replaces a constant character of a literal by its code: 'abc'[2] reads data index 1 and becomes
// 98. If the address is taken the node must stay, as a constant has none, and a position outside
// 1..length is left alone.
tnode* tvecnode::try_simplify(bool) {
  if (flags.contains(nf_address_taken) || left->nodetype != stringconstn ||
      right->nodetype != ordconstn)
    return nullptr;
  const auto* literal = static_cast<const tstringconstnode*>(left);
  const int64_t position = constexpr_to_int64(static_cast<const tordconstnode*>(right)->value);
  if (position <= 0 || position > literal->length) return nullptr;
  // The cast to an unsigned byte keeps characters above 127 positive: byte $E9 gives 233, not a
  // negative number widened to 64 bits.
  const uint64_t code = literal->wide_value != nullptr
                            ? literal->wide_value->data[position - 1]
                            : static_cast<uint8_t>(literal->value[position - 1]);
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_qword(code), resultdef,
                                    false);
}

// An element of a dynamic array or heap string lies outside the variable, which just refers to it,
// so the variable is not marked. Elements of other arrays and of short strings are part of the
// variable, and the mark is passed down.
void tvecnode::mark_written() {
  flags.include(nf_write);
  const tdef* type = left->resultdef;
  if (!def_is_dynamic_array(type) && !def_is_heap_string(type)) left->mark_written();
}

tnode* tvecnode::clone() const {
  auto* copy = static_cast<tvecnode*>(tbinarynode::clone());
  // The flags are carried over so that a copy made before first_pass still makes its string
  // unique.
  copy->vecnodeflags = vecnodeflags;
  return copy;
}

tnode* tvecnode::create_blank() const { return new tvecnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Class references

namespace {
const TClassOf<tsubscriptnode, tsubscriptnodeclass> tsubscriptnode_class;
const TClassOf<tvecnode, tvecnodeclass> tvecnode_class;
}  // namespace

// These pointers are variables, and node_class_table receives the value they hold when the
// function below runs. A pointer changed afterwards would not reach the table.
const tsubscriptnodeclass* tsubscriptnode_impl = &tsubscriptnode_class;
const tvecnodeclass* tvecnode_impl = &tvecnode_class;

// Also enters the two load nodes whose classes are defined in nodes/nmem_loads.cpp. A node kind
// added to this group needs its entry here to be found through the table.
void register_nmem_access_node_classes() {
  node_class_table[subscriptn] = tsubscriptnode_impl;
  node_class_table[vecn] = tvecnode_impl;
  node_class_table[loadvmtaddrn] = tloadvmtaddrnode_impl;
  node_class_table[loadparentfpn] = tloadparentfpnode_impl;
}
