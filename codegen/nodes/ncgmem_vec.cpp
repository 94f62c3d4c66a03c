// Code generation of indexing: static, open, dynamic and bit-packed
// arrays, reference-counted strings and arrays held in registers.

#include <string>

#include "asmlists/aasmdata.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/nodes/ncgmem.h"
#include "codegen/paramgr.h"
#include "nodes/nadd.h"
#include "nodes/ncon.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"

namespace {

// Covers the three string kinds whose variable holds a pointer to the characters. For any other
// string type, generate_code takes its general branch and emit_string_range_check emits nothing.
bool is_counted_string(const tdef* def) {
  return def_is_ansistring(def) || def_is_widestring(def) || def_is_unicodestring(def);
}

// The power p of the unit 2^p bytes through which a value of that many
// bits is loaded; `error` when the load size is no power of two.
int32_t load_unit_power(int64_t bits, int32_t error) {
  const int32_t bytes = small_size_category(static_cast<int32_t>(bits));
  if (!is_power_of_two(bytes)) report_internal_error(error);
  // Counts up until 2^power reaches the size: 1 byte gives 0, 4 bytes give 2. Callers add 3 to the
  // result to get the power of the unit's size in bits.
  int32_t power = 0;
  while ((1 << power) < bytes) ++power;
  return power;
}

}  // namespace

// ---------------------------------------------------------------------------
// Virtual steps

tdef* tcgvecnode::pointer_to_element_def() { return tpointerdef::get_shared(resultdef); }

// Works at compile time and emits no code. Negative indexes are normal here: generate_code passes
// -1 for one-based strings and the negated low bound for static and open arrays.
void tcgvecnode::add_constant_index(treference& reference, int64_t index, int64_t element_size) {
  reference.displacement += static_cast<int32_t>(index * element_size);
}

void tcgvecnode::index_hook_first() {}
void tcgvecnode::index_hook_second() {}

// Tells generate_code whether an index register can be used as it is. An index of another size, or
// one not in a register, is first converted to ulong_def.
bool tcgvecnode::index_size_is_32bit(TCgSize size) { return signed_operand_size[size] == OS_S32; }

// Adds index * element_size to the address in location.mem_ref. The index is retyped to the
// element pointer first, so the multiplication and the address share one type. The product goes
// into the base register if that is free, otherwise into the index register.
void tcgvecnode::add_variable_index(TRegister index, tdef* index_def, int64_t element_size) {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  tdef* element_pointer = pointer_to_element_def();
  hlcg.retype_pointer_register(list, index_def, element_pointer, index);
  if (element_size != 1) {
    // The product gets its own register, so the register passed in keeps its value. This matters
    // because generate_code passes the register of the right operand's location directly.
    const TRegister scaled = hlcg.new_address_register(list, element_pointer);
    hlcg.apply_op_constant_register_into_register(list, OP_IMUL, element_pointer, element_size,
                                                  index, scaled);
    index = scaled;
  }
  treference& reference = location.mem_ref;
  if (reference.base_register != NR_NO) {
    if (reference.index_register != NR_NO) {
      // Base and index are taken: the address so far becomes the base.
      const TRegister base = hlcg.new_address_register(list, element_pointer);
      // The load folds base, index and displacement into one register, which is why the reference
      // restarts with displacement 0. That frees the index register for the new index. The temp
      // position, alignment and access flags describe the same memory as before and are carried
      // over.
      hlcg.load_address_to_register(list, resultdef, element_pointer, reference, base);
      const treftemppos temp_position = reference.temp_position;
      const int32_t alignment = reference.align_bytes;
      const tvolatilityset access = reference.access_flags;
      hlcg.clear_reference_to_base(reference, element_pointer, base, 0, temp_position, alignment,
                                   access);
    }
    reference.index_register = index;
  } else {
    reference.base_register = index;
  }
  // An alignment of 0 would leave nothing to derive the element's alignment from. Otherwise it
  // falls to the largest power of two that divides both numbers: alignment 8 with 12-byte elements
  // gives 4, because element 1 starts at byte 12.
  if (reference.align_bytes == 0) report_internal_error(ie_vec_no_alignment);
  reference.align_bytes = static_cast<uint8_t>(
      largest_common_power_of_two(reference.align_bytes, static_cast<uint32_t>(element_size)));
}

void tcgvecnode::add_bitpacked_index(TRegister index, tdef* index_def, int64_t element_bits) {
  // Elements of whole bytes can be addressed directly, except ordinals of an odd size. A 24-bit
  // ordinal fails the test, since 3 is no power of two, and is read as a bit field below. A 24-bit
  // element that is no ordinal is indexed with a stride of 3 bytes.
  if (element_bits % 8 == 0 && (is_power_of_two(element_bits / 8) || !def_is_ordinal(resultdef))) {
    add_variable_index(index, index_def, element_bits / 8);
    return;
  }
  if (element_bits > 64) report_internal_error(ie_vec_bitpacked_stride);
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  tdef* element_pointer = pointer_to_element_def();
  hlcg.retype_pointer_register(list, index_def, element_pointer, index);
  // The element's bit offset from the array's start.
  const auto* array = static_cast<const tarraydef*>(left->resultdef);
  const TRegister bit_offset = hlcg.new_address_register(list, element_pointer);
  // The low bound comes off in units of elements, before the multiplication turns the index into
  // bits. With low bound 1 and 3-bit elements, index 12 gives (12 - 1) * 3 = 33. The difference
  // goes into a new register, so the index register is left alone.
  hlcg.apply_op_constant_register_into_register(list, OP_SUB, element_pointer, array->low_range,
                                                index, bit_offset);
  hlcg.apply_op_constant_register_into_register(list, OP_IMUL, element_pointer, element_bits,
                                                bit_offset, bit_offset);
  tsubsetreference field{};
  copy_reference_with_alignment(field.container_ref, location.mem_ref,
                                left->resultdef->natural_alignment());
  // The byte offset of the aligned unit that holds the element's first bit.
  const int32_t power = load_unit_power(resultdef->size_in_bits(), ie_vec_variable_load_size);
  const TRegister unit_offset = hlcg.new_address_register(list, element_pointer);
  // A unit has 2^(power + 3) bits, so the right shift gives the unit's number and the left shift
  // its byte offset. With 16-bit units (power 1), bit offset 37 gives unit 37 >> 4 = 2 and byte
  // offset 2 << 1 = 4.
  hlcg.apply_op_constant_register_into_register(list, OP_SHR, element_pointer, power + 3,
                                                bit_offset, unit_offset);
  hlcg.apply_op_constant_register_into_register(list, OP_SHL, element_pointer, power, unit_offset,
                                                unit_offset);
  treference& reference = field.container_ref;
  // The unit offset takes whichever address register is free. If both are used, the sum of base
  // and offset goes into a new register; the index register and displacement still apply, and the
  // old base register is not changed.
  if (reference.base_register == NR_NO) {
    reference.base_register = unit_offset;
  } else if (reference.index_register == NR_NO) {
    reference.index_register = unit_offset;
  } else {
    const TRegister base = hlcg.new_address_register(list, element_pointer);
    hlcg.apply_op_registers_into_register(list, OP_ADD, element_pointer, unit_offset,
                                          reference.base_register, base);
    reference.base_register = base;
  }
  // The bit within the unit.
  TRegister bit_index = bit_offset;
  // When the two types have the same size, bit_index is the same register as bit_offset, and the
  // mask below overwrites it. The unit offset must therefore have been computed from bit_offset
  // before this point.
  if (alu_uint_def->byte_size() != element_pointer->byte_size()) {
    bit_index = hlcg.new_int_register(list, alu_uint_def);
    hlcg.move_register_to_register(list, element_pointer, alu_uint_def, bit_offset, bit_index);
  }
  // Keeps the low power + 3 bits. For bit offset 37 in 16-bit units this is 37 & 15 = 5, the
  // element's first bit within the unit at byte 4.
  hlcg.apply_op_constant_register_into_register(list, OP_AND, alu_uint_def,
                                                (int64_t{1} << (power + 3)) - 1, bit_index,
                                                bit_index);
  field.bit_index_reg = bit_index;
  // The whole bit position is in the register, so the constant part is 0. For a constant index
  // generate_code does the opposite: no register, and the position in start_bit.
  field.start_bit = 0;
  field.bit_count = static_cast<uint8_t>(resultdef->size_in_bits());
  // A constant kind of reference stays constant as a bit field. The container was copied from
  // location.mem_ref earlier, before location changes its kind here.
  const TCGLoc kind = location.kind == LOC_REFERENCE ? LOC_SUBSETREF : LOC_CSUBSETREF;
  clear_location(location, kind, location.value_size);
  location.sub_ref = field;
}

// Returns the distance between neighbouring elements in bits for bit-packed arrays and in bytes
// for everything else, and stores the byte distance in byte_stride. Strings and other types that
// are no arrays use the size of the result type.
int64_t tcgvecnode::element_stride(int64_t& byte_stride) {
  int64_t stride;
  const bool bit_packed = def_is_bitpacked_array(left->resultdef);
  if (vecnodeflags.contains(vnf_memindex))
    stride = 1;
  else if (left->resultdef->kind != arraydef)
    stride = resultdef->byte_size();
  else if (bit_packed)
    stride = static_cast<const tarraydef*>(left->resultdef)->element_bit_size();
  else
    stride = static_cast<const tarraydef*>(left->resultdef)->element_byte_size();
  // The division drops a remainder: a 12-bit stride gives byte_stride 1. The byte value is exact
  // only when the bit stride is a multiple of 8.
  byte_stride = bit_packed ? stride / 8 : stride;
  return stride;
}

// ---------------------------------------------------------------------------
// Range checks

void tcgvecnode::emit_range_check_call(const char* routine_name, tdef* index_def) {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  // The routine is looked up by name and takes the array or string as its first parameter and the
  // index as its second. Both operands must already have been generated, since their locations are
  // read here.
  auto* routine = static_cast<tprocdef*>(lookup_system_routine(routine_name));
  TCGPara value;
  TCGPara index;
  parameter_manager->location_of_routine_parameter(list, routine, 1, value);
  parameter_manager->location_of_routine_parameter(list, routine, 2, index);
  // Only the order in which the two values are passed differs. Their places were already fixed
  // above by parameter number, so value and index keep their meaning in both branches.
  if (routine->requires_exact_param_types()) {
    hlcg.pass_location_as_parameter(list, left->resultdef, left->location, value);
    hlcg.pass_location_as_parameter(list, index_def, right->location, index);
  } else {
    hlcg.pass_location_as_parameter(list, index_def, right->location, index);
    hlcg.pass_location_as_parameter(list, left->resultdef, left->location, value);
  }
  parameter_manager->release_parameter_location(list, value);
  parameter_manager->release_parameter_location(list, index);
  // The routine is called for its check alone, so a result held in a temporary is given back at
  // once.
  TCGPara result = hlcg.call_runtime_routine(list, routine, tcgparaarray{&value, &index}, nullptr);
  result.release_if_temporary();
}

// Emits the call for dynamic arrays only; static and open arrays get no check here. A pointer
// indexed like an array is left out too, as it carries no length to compare with.
void tcgvecnode::emit_dynamic_array_range_check(tdef* index_def) {
  if (!def_is_dynamic_array(left->resultdef)) return;
  if (static_cast<const tarraydef*>(left->resultdef)->array_options.contains(ado_IsConvertedPointer))
    return;
  emit_range_check_call("zek_dynarray_rangecheck", index_def);
}

void tcgvecnode::emit_string_range_check(tdef* index_def) {
  if (!is_counted_string(left->resultdef)) return;
  // The name is put together from the string type's part and the index base: a part "x" gives
  // "zek_x_rangecheck", or "zek_x_zerobased_rangecheck" under cs_zerobasedstrings. The same switch
  // decides below in generate_code whether 1 is taken off the index, so check and address agree.
  std::string name = "zek_";
  name += static_cast<const tstringdef*>(left->resultdef)->helper_name_part();
  name += active_settings.local_switch_set.contains(cs_zerobasedstrings) ? "_zerobased_rangecheck"
                                                                          : "_rangecheck";
  emit_range_check_call(name.c_str(), index_def);
}

// ---------------------------------------------------------------------------
// Indexing

void tcgvecnode::generate_code() {
  // Generates the array or string first, then builds in location a reference that already has the
  // low bound taken off, and finally adds the index. A constant index only changes the
  // displacement or a fixed bit position; a variable one needs code from add_variable_index or
  // add_bitpacked_index.
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  int64_t byte_stride = 0;
  const int64_t stride = element_stride(byte_stride);
  const TCgSize new_size = size_class_of_def(resultdef);
  generate_node_code(left);
  tdef* array_def = left->resultdef;
  const bool bit_packed = def_is_bitpacked_array(array_def);
  const bool range_check = active_settings.local_switch_set.contains(cs_check_range);

  // Kept in a local because moving the array to memory further down changes left->location.
  const TCGLoc left_kind = left->location.kind;
  if (is_memory_kind(left_kind))
    clear_location_to_reference(location, left_kind, new_size, left->location.mem_ref.align_bytes,
                                left->location.mem_ref.access_flags);
  else
    clear_location_to_reference(location, LOC_REFERENCE, new_size, resultdef->natural_alignment(),
                                tvolatilityset{});
  treference& reference = location.mem_ref;

  // The base of the element's reference.
  if (is_counted_string(array_def)) {
    if (vecnodeflags.contains(vnf_callunique)) report_internal_error(ie_vec_callunique);
    switch (left_kind) {
      case LOC_CONSTANT:
        // A constant location holds the address itself, so it becomes the displacement and no
        // register is needed.
        reference.displacement = static_cast<int32_t>(left->location.const_value);
        break;
      case LOC_REGISTER:
      case LOC_CREGISTER:
        reference.base_register = left->location.reg;
        break;
      case LOC_REFERENCE:
      case LOC_CREFERENCE:
        // The location names the variable that holds the pointer, not the characters. The pointer
        // is loaded into a register, and the element is addressed from there.
        reference.base_register = hlcg.new_address_register(list, array_def);
        hlcg.load_memory_to_register(list, array_def, array_def, left->location.mem_ref,
                                     reference.base_register);
        break;
      default:
        report_internal_error(ie_vec_string_location);
    }
    const int64_t char_size = def_is_ansistring(array_def) ? 1 : 2;
    // Alignment and access flags taken from the left operand describe the string variable. The
    // characters are other memory, aligned to their own size of 1 or 2 bytes, so both are set
    // anew. With one-based indexing, the -1 below makes s[3] of a 2-byte string end at
    // displacement -2 + 6 = 4.
    reference.align_bytes = static_cast<uint8_t>(char_size);
    reference.access_flags = tvolatilityset{};
    if (!active_settings.local_switch_set.contains(cs_zerobasedstrings))
      add_constant_index(reference, -1, char_size);
  } else if (def_is_dynamic_array(array_def)) {
    switch (left_kind) {
      case LOC_REGISTER:
      case LOC_CREGISTER:
        reference.base_register = left->location.reg;
        break;
      case LOC_REFERENCE:
      case LOC_CREFERENCE:
        reference.base_register = hlcg.new_address_register(list, array_def);
        hlcg.load_memory_to_register(list, array_def, array_def, left->location.mem_ref,
                                     reference.base_register);
        break;
      default:
        report_internal_error(ie_vec_dynarray_location);
    }
    // The elements lie behind the loaded pointer, so the variable's own alignment and flags do not
    // apply. The pointer size is the starting alignment, and adding an index lowers it as the
    // stride requires.
    reference.align_bytes = static_cast<uint8_t>(void_pointer->byte_size());
    reference.access_flags = tvolatilityset{};
  } else {
    switch (left_kind) {
      case LOC_INVALID:
        report_internal_error(ie_vec_invalid_location);
      case LOC_CONSTANT:
        reference.displacement = static_cast<int32_t>(left->location.const_value);
        break;
      case LOC_REGISTER:
      case LOC_CREGISTER: {
        const auto* array = dynamic_cast<const tarraydef*>(array_def);
        if (right->nodetype == ordconstn && array != nullptr &&
            array->element_def != nullptr && alu_sint_def != nullptr &&
            array->element_def->byte_size() == alu_sint_def->byte_size()) {
          // Replaced by the register itself below.
          clear_location_to_reference(location, LOC_REFERENCE, OS_NO, 1, tvolatilityset{});
          break;
        }
        // An index is added to an address, so an array held in a register is first written to
        // memory. location then becomes a copy of that memory location.
        hlcg.make_location_memory(list, left->location, array_def);
        duplicate_location(location, left->location);
        break;
      }
      case LOC_MMREGISTER:
      case LOC_CMMREGISTER:
      case LOC_FPUREGISTER:
      case LOC_CFPUREGISTER:
      case LOC_SUBSETREG:
      case LOC_CSUBSETREG:
      case LOC_MMXREGISTER:
      case LOC_CMMXREGISTER:
        hlcg.make_location_memory(list, left->location, array_def);
        duplicate_location(location, left->location);
        break;
      default:
        // The remaining kinds are taken over as they are. One that is not memory is caught by the
        // check after this switch.
        duplicate_location(location, left->location);
    }
  }
  if (!is_memory_kind(location.kind)) report_internal_error(ie_vec_not_reference);

  // Static and open arrays count from their low bound.
  const bool byte_addressable =
      !bit_packed || (stride % 8 == 0 && is_power_of_two(byte_stride)) || !def_is_ordinal(resultdef);
  // An array [5..9] of 4-byte elements starts with -20; index 7 then adds 28, which leaves 8, the
  // third element. Dynamic arrays count from 0 and need no correction. Elements read as bit fields
  // take the low bound off in bits instead.
  if (array_def->kind == arraydef && !def_is_dynamic_array(array_def) && byte_addressable)
    add_constant_index(location.mem_ref,
                       -static_cast<int64_t>(static_cast<const tarraydef*>(array_def)->low_range),
                       byte_stride);

  if (right->nodetype == ordconstn) {
    const int64_t index = static_cast<tordconstnode*>(right)->value.svalue();
    // The index is already known, so its node is generated only because the check routine needs it
    // as a parameter. Without range checks it produces no code.
    if (range_check) {
      generate_node_code(right);
      if (array_def->kind == arraydef)
        emit_dynamic_array_range_check(right->resultdef);
      else
        emit_string_range_check(right->resultdef);
    }
    if (bit_packed && !byte_addressable) {
      const auto* array = static_cast<const tarraydef*>(array_def);
      // The same split as in add_bitpacked_index, done at compile time. With 32-bit units (power
      // 2), bit offset 75 gives unit 75 >> 5 = 2, so 2 << 2 = 8 is added to the displacement, and
      // start_bit is 75 & 31 = 11.
      const int64_t bit_offset = (index - array->low_range) * stride;
      const int32_t power = load_unit_power(resultdef->size_in_bits(), ie_vec_constant_load_size);
      tsubsetreference field{};
      copy_reference_with_alignment(field.container_ref, location.mem_ref,
                                    array_def->natural_alignment());
      field.container_ref.displacement +=
          static_cast<int32_t>((bit_offset >> (power + 3)) << power);
      field.bit_index_reg = NR_NO;
      field.start_bit = static_cast<uint8_t>(bit_offset & ((int64_t{1} << (power + 3)) - 1));
      field.bit_count = static_cast<uint8_t>(resultdef->size_in_bits());
      const TCGLoc kind = location.kind == LOC_REFERENCE ? LOC_SUBSETREF : LOC_CSUBSETREF;
      clear_location(location, kind, new_size);
      location.sub_ref = field;
    } else {
      add_constant_index(location.mem_ref, index, byte_stride);
      // The known byte offset limits the alignment: an element 12 bytes into memory aligned to 8
      // is aligned to 4.
      location.mem_ref.align_bytes = static_cast<uint8_t>(largest_common_power_of_two(
          location.mem_ref.align_bytes, static_cast<uint32_t>(index * byte_stride)));
      if (is_register_kind(left_kind) && array_def->kind == arraydef &&
          !def_is_dynamic_array(array_def) && !is_counted_string(array_def)) {
        // An array held in a register: the element is the register.
        const TRegister reg = left->location.reg;
        clear_location(location, left_kind,
                       size_class_of_def(static_cast<const tarraydef*>(array_def)->element_def));
        location.reg = reg;
      }
    }
  } else {
    // i + c, c + i and i - c index by i, moved by c elements.
    if (active_settings.optimizer_switch_set.contains(cs_opt_level1) && !range_check &&
        array_def->kind == arraydef && !bit_packed) {
      // index refers to the place in the tree that holds the node, so replacing it changes right
      // itself. For a[i + 2] with 4-byte elements, 8 goes into the displacement and only i is left
      // to evaluate. This is done without range checks only, because the check needs the full
      // index, and it must come before right is generated.
      tnode*& index = strip_noop_conversions(right);
      if (index->nodetype == addn || index->nodetype == subn) {
        auto* operation = static_cast<tbinarynode*>(index);
        if (operation->right->nodetype == ordconstn) {
          const int64_t c = static_cast<tordconstnode*>(operation->right)->value.svalue();
          add_constant_index(location.mem_ref, index->nodetype == addn ? c : -c, stride);
          move_node_into(index, operation->left);
        } else if (index->nodetype == addn && operation->left->nodetype == ordconstn) {
          // The constant may stand on the left only in an addition. In c - i the variable would
          // have to be negated, so that form is indexed as a whole.
          const int64_t c = static_cast<tordconstnode*>(operation->left)->value.svalue();
          add_constant_index(location.mem_ref, c, stride);
          move_node_into(index, operation->right);
        }
      }
    }
    if (!is_memory_kind(location.kind)) report_internal_error(ie_vec_variable_not_reference);
    generate_node_code(right);
    if ((right->location.kind == LOC_JUMP) != (right->expectloc == LOC_JUMP))
      report_internal_error(ie_vec_index_jump);
    TRegister index;
    tdef* index_def;
    if (is_register_kind(right->location.kind) &&
        index_size_is_32bit(right->location.value_size)) {
      index = right->location.reg;
      index_def = right->resultdef;
    } else {
      // Brings the index into a register of ulong_def and updates right->location. The range check
      // and the address computation below then use the same register, and the index is evaluated
      // once.
      hlcg.make_location_a_register(list, right->location, right->resultdef, ulong_def, false);
      index = right->location.reg;
      index_def = ulong_def;
    }
    if (range_check) {
      if (array_def->kind == arraydef)
        emit_dynamic_array_range_check(index_def);
      else
        emit_string_range_check(index_def);
    }
    if (bit_packed)
      add_bitpacked_index(index, index_def, stride);
    else
      add_variable_index(index, index_def, stride);
  }
  // Set last because the steps above can leave another size behind: copying the left operand's
  // location also copies the size of the whole array.
  location.value_size = new_size;
}

tnode* tcgvecnode::create_blank() const { return new tcgvecnode(ctor_node_blank{}); }
