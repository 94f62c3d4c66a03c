// Code generation of type conversions and of the `as` operator.

#include "codegen/nodes/ncgcnv.h"

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/tgobj.h"
#include "modules/fmodule.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nutils.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"

namespace {

thlcgobj& hlcg() { return *current_high_level_generator; }

bool in_int_register(const tlocation& location) {
  return location.kind == LOC_REGISTER || location.kind == LOC_CREGISTER;
}
bool in_float_or_vector_register(const tlocation& location) {
  return location.kind == LOC_FPUREGISTER || location.kind == LOC_CFPUREGISTER ||
         location.kind == LOC_MMREGISTER || location.kind == LOC_CMMREGISTER;
}

tdef* pointer_to(tdef* def) { return tpointerdef::get_shared(def); }

// The address of the runtime library's empty character in the register.
// The symbol is data of the system unit, external to every other module.
void load_empty_char_address(TAsmList* list, tdef* pointer_def, TRegister reg) {
  TAsmSymbol* symbol = current_asm_data->reference_symbol(empty_char_symbol_name, AT_DATA);
  if (current_module != nullptr && !current_module->module_flags.contains(mf_system_unit))
    current_module->declare_referenced_asm_symbol(empty_char_symbol_name, AB_EXTERNAL, AT_DATA);
  treference reference;
  clear_reference_to_symbol(reference, symbol, 0, 2, tvolatilityset{});
  // The pointed type only gives the address its type; the symbol is the same for each character
  // pointer. A target that is not a pointerdef falls back to ansichar_def.
  tdef* char_def = pointer_def->kind == pointerdef
                       ? static_cast<tpointerdef*>(pointer_def)->pointed_def
                       : ansichar_def;
  hlcg().load_address_to_register(list, char_def, pointer_def, reference, reg);
}

}  // namespace

// ---------------------------------------------------------------------------
// The node

void tcgtypeconvnode::generate_code() {
  // The three boolean kinds are left out because their operations generate the operand themselves;
  // emit_bool_2_bool, for one, hands over to emit_bool_2_int, which does so. Generating it here as
  // well would emit its code twice.
  if (convtype != tc_int_2_bool && convtype != tc_bool_2_bool && convtype != tc_bool_2_int) {
    generate_node_code(left);
    // After an error the operand's location cannot be relied on, so no conversion is emitted.
    if (left->transient_flags.contains(tnf_error)) return;
  }
  generate_by_kind(convtype);
}

tnode* tcgtypeconvnode::create_blank() const { return new tcgtypeconvnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Integers and booleans

void tcgtypeconvnode::emit_int_2_int() {
  TAsmList* list = code_list();
  tdef* source = left->resultdef;
  const TCgSize size = size_class_of_def(resultdef);
  const int64_t to_bytes = resultdef->byte_size();
  const int64_t from_bytes = source->byte_size();
  // The check reads the operand at its full source width, so it has to come before the location is
  // narrowed or retyped. Explicit casts and conversions marked internal skip it and just keep the
  // low bits.
  if (!flags.contains(nf_explicit) && !flags.contains(nf_internal))
    hlcg().emit_range_check(list, left->location, source, resultdef);

  location = left->location;
  // A void source has nothing to load, so its location is reused whatever the sizes. Unaligned
  // bit-packed data of the same byte size is kept out of this branch, because its bits must first
  // be extracted into a register.
  if ((to_bytes == from_bytes && !accesses_unaligned_bitpacked_data(left)) ||
      def_is_void(source)) {
    location.value_size = size;
    // Retyping is enough here for memory. In a register, a 32-bit signed value turned into a
    // 32-bit unsigned one has another size class and takes the branch below.
    if (to_bytes >= 8 || !in_int_register(location) || size == size_class_of_def(source)) {
      if (is_memory_location(location))
        hlcg().retype_pointer_memory(list, pointer_to(source), pointer_to(resultdef),
                                     location.mem_ref);
      else if (source != resultdef && !def_is_void(source))
        hlcg().make_location_a_register(list, location, source, resultdef, false);
    } else {
      // Same width, another size class (signed and unsigned): a register of
      // the target's class, so that a later widening extends it rightly.
      const TRegister reg = hlcg().new_int_register(list, resultdef);
      // Reads left->location.reg and not the copy, and runs before clear_location wipes the node's
      // location.
      hlcg().move_register_to_register(list, source, resultdef, left->location.reg, reg);
      clear_location(location, LOC_REGISTER, size);
      location.reg = reg;
    }
    return;
  }
  if (is_memory_location(location) && to_bytes < from_bytes) {
    // A narrower read of the same memory.
    hlcg().retype_pointer_memory(list, pointer_to(source), pointer_to(resultdef),
                                 location.mem_ref);
    location.value_size = size;
    // On a big-endian target the low bytes come last. Reading 1 byte of a 4-byte value at
    // displacement 16 advances by 3, to displacement 19; a little-endian target reads at 16. The
    // alignment is worked out again because the moved address may be less aligned than the old
    // one.
    if (target_info.endian == endian_big) {
      const auto advance = static_cast<int32_t>(from_bytes - to_bytes);
      location.mem_ref.displacement += advance;
      location.mem_ref.align_bytes = static_cast<uint8_t>(largest_common_power_of_two(
          location.mem_ref.align_bytes, static_cast<uint32_t>(advance)));
    }
    return;
  }
  // What remains is a widening, a narrowing of something outside memory, or packed bits. All of
  // these need a register of the target type, filled by extension or truncation from the source
  // type.
  hlcg().make_location_a_register(list, location, source, resultdef, false);
}

// Generates its own operand, so callers must not have done so. An explicit cast keeps the stored
// bits if the size class matches, or if equally wide data lies in memory, where signedness only
// matters at the next load. Jumps and flags have no stored bits and are always made a register.
void tcgtypeconvnode::emit_bool_2_int() {
  generate_node_code(left);
  if (left->transient_flags.contains(tnf_error)) return;
  TAsmList* list = code_list();
  tdef* source = left->resultdef;
  const TCgSize size = size_class_of_def(resultdef);
  location = left->location;
  if (flags.contains(nf_explicit) && location.kind != LOC_JUMP && location.kind != LOC_FLAGS &&
      (size == size_class_of_def(source) ||
       (resultdef->byte_size() == source->byte_size() && is_memory_location(location)))) {
    location.value_size = size;
    return;
  }
  hlcg().make_location_a_register(list, location, source, resultdef, true);
}

void tcgtypeconvnode::emit_bool_2_bool() {
  tdef* source = left->resultdef;
  const TCGLoc expected = left->expectloc;
  // A condition still held as a jump or flags can be passed on unchanged, which saves building a
  // value and testing it again. A C-style boolean is excluded because its True may need other bits
  // than the 1 of a Pascal boolean.
  if ((expected == LOC_JUMP || expected == LOC_FLAGS) && !def_is_c_boolean(resultdef)) {
    generate_node_code(left);
    if (left->transient_flags.contains(tnf_error)) return;
    // The choice above was made from expectloc before the operand was generated, so the real
    // location must agree with it.
    if (left->location.kind != expected) report_internal_error(ie_cgcnv_bool_location);
    location = left->location;
    return;
  }
  // With the same width and the same style of boolean the stored value is already right, and
  // emit_bool_2_int can reuse it. In the other cases the value has to be normalised by
  // emit_int_2_bool.
  if (resultdef->byte_size() == source->byte_size() &&
      def_is_c_boolean(resultdef) == def_is_c_boolean(source)) {
    emit_bool_2_int();
    return;
  }
  // The explicit flag asks for the bits to be kept, which cannot hold between different widths.
  // Dropping it makes emit_int_2_bool do a full conversion. This changes the node's flags for
  // good.
  if (resultdef->byte_size() != source->byte_size()) flags.exclude(nf_explicit);
  emit_int_2_bool();
}

// ---------------------------------------------------------------------------
// Kinds the type check always replaces

void tcgtypeconvnode::emit_cstring_2_int() { report_internal_error(ie_cgcnv_cstring_2_int); }
void tcgtypeconvnode::emit_cord_2_pointer() { report_internal_error(ie_cgcnv_cord_2_pointer); }
void tcgtypeconvnode::emit_char_2_char() { report_internal_error(ie_cgcnv_char_2_char); }

// ---------------------------------------------------------------------------
// Strings, characters, arrays and pointers

void tcgtypeconvnode::emit_cstring_2_pchar() {
  if (left->nodetype != stringconstn) report_internal_error(ie_cgcnv_cstring_operand);
  if (!def_is_pchar(resultdef) && !def_is_pwidechar(resultdef))
    report_internal_error(ie_cgcnv_cstring_target);
  TAsmList* list = code_list();
  auto* constant = static_cast<tstringconstnode*>(left);
  // Only the node's own location is reset; the cases below still read the operand's.
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  switch (constant->kind) {
    case cst_conststring:
    case cst_shortstring: {
      // A copy is adjusted, so the constant's own location still points at the length byte. For a
      // constant at displacement 8 the pointer becomes 8 + 1 = 9.
      treference reference = left->location.mem_ref;
      // A short string's characters follow its length byte.
      if (constant->kind == cst_shortstring) reference.displacement += 1;
      location.reg = hlcg().new_address_register(list, resultdef);
      hlcg().load_address_to_register(list, left->resultdef, resultdef, reference, location.reg);
      break;
    }
    case cst_longstring:
      report_internal_error(ie_cgcnv_longstring);
    case cst_ansistring:
    case cst_widestring:
    case cst_unicodestring:
      // An empty managed string is represented by nil, and a character pointer made from it must
      // still point at a terminating zero.
      if (constant->length != 0) {
        // Already the address of the first character.
        location.reg = left->location.reg;
      } else {
        location.reg = hlcg().new_address_register(list, resultdef);
        load_empty_char_address(list, resultdef, location.reg);
      }
      break;
  }
}

void tcgtypeconvnode::emit_ansistring_2_pchar() {
  TAsmList* list = code_list();
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  location.reg = hlcg().new_address_register(list, resultdef);
  // The string's value is its data pointer, so it is loaded first and then tested. If it is not
  // zero the jump skips the replacement and the register keeps it; if it is zero the same register
  // is overwritten with the empty character's address. Both paths meet at the label with the
  // result in one register.
  hlcg().load_location_to_register(list, left->resultdef, resultdef, left->location, location.reg);
  TAsmLabel* done = nullptr;
  current_asm_data->new_jump_label(done);
  hlcg().compare_constant_with_register_and_jump(list, resultdef, OC_NE, 0, location.reg, done);
  load_empty_char_address(list, resultdef, location.reg);
  hlcg().emit_label(list, done);
}

void tcgtypeconvnode::emit_string_2_chararray() {
  if (!def_is_char_array(left->resultdef)) report_internal_error(ie_cgcnv_string_2_chararray);
  location = left->location;
}

void tcgtypeconvnode::emit_array_2_pointer() {
  TAsmList* list = code_list();
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  location.reg = hlcg().new_address_register(list, resultdef);
  // Takes the address of the operand's memory reference, so the array has to lie in memory.
  hlcg().load_address_to_register(list, left->resultdef, resultdef, left->location.mem_ref,
                                  location.reg);
}

// No array data is read here: the result is a reference whose base is the pointer's value, and the
// load happens when an element is used. No nil check is emitted.
void tcgtypeconvnode::emit_pointer_2_array() {
  TAsmList* list = code_list();
  const int32_t alignment = resultdef->natural_alignment();
  clear_location_to_reference(location, LOC_REFERENCE, OS_NO, alignment, tvolatilityset{});
  switch (left->location.kind) {
    // A constant pointer needs no register; its value becomes the displacement of a reference
    // without a base.
    case LOC_CONSTANT:
      location.mem_ref.displacement = static_cast<int32_t>(left->location.const_value);
      break;
    case LOC_REGISTER:
    case LOC_CREGISTER:
      hlcg().clear_reference_to_base(location.mem_ref, left->resultdef, left->location.reg, 0,
                                     treftemppos{no_temp_position}, alignment, tvolatilityset{});
      break;
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
    case LOC_CREFERENCE:
    case LOC_REFERENCE: {
      // The pointer itself lies in memory or in packed bits, so it is first loaded into a register
      // that can serve as base. Its temp can be released afterwards, because the array is reached
      // through the register alone.
      const TRegister base = hlcg().new_address_register(list, left->resultdef);
      hlcg().load_location_to_register(list, left->resultdef, left->resultdef, left->location,
                                       base);
      hlcg().clear_reference_to_base(location.mem_ref, left->resultdef, base, 0,
                                     treftemppos{no_temp_position}, alignment, tvolatilityset{});
      release_location_temp(list, left->location);
      break;
    }
    default:
      report_internal_error(ie_cgcnv_pointer_2_array);
  }
}

void tcgtypeconvnode::emit_char_2_string() {
  if (!def_is_shortstring(resultdef)) report_internal_error(ie_cgcnv_char_2_string);
  TAsmList* list = code_list();
  clear_location_to_reference(location, LOC_REFERENCE, OS_NO, 2, tvolatilityset{});
  // The temp has the full size of the string type, although only its first two bytes are written.
  current_temp_generator->reserve_temp(list, resultdef,
                                       static_cast<int32_t>(resultdef->byte_size()), tt_normal,
                                       location.mem_ref);
  // The operand is the 16-bit image of the string: length 1, then the
  // character.
  treference start = location.mem_ref;
  // Only the copy is retyped, so the node's location stays a reference to the string. For the
  // character 'A', code 65, a little-endian target stores the word 65 * 256 + 1 = 16641, which
  // puts the bytes 1 and 65 in memory.
  hlcg().retype_pointer_memory(list, pointer_to(resultdef), pointer_to(left->resultdef), start);
  hlcg().store_location_to_memory(list, left->resultdef, left->resultdef, left->location, start);
  release_location_temp(list, left->location);
}

// ---------------------------------------------------------------------------
// Reals

void tcgtypeconvnode::emit_real_2_real() {
  // Works on a copy of the operand's location, so the steps that force it into another register
  // class leave left->location as it was. The operand's kind and expectloc together choose the
  // path. The value is first brought into the expected register class with its source type, and
  // the final move or load then changes the precision.
  TAsmList* list = code_list();
  const TCgSize size = size_class_of_def(resultdef);
  tdef* source = left->resultdef;
  tlocation operand = left->location;
  // A real held in an integer register is moved to a vector register first, so the switch only has
  // to deal with float registers, vector registers and memory.
  if (in_int_register(operand))
    hlcg().make_location_a_vector_register(list, operand, source, false);
  TRegister reg = NR_NO;
  switch (operand.kind) {
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
      if (expectloc == LOC_FPUREGISTER) {
        reg = hlcg().new_float_register(list, resultdef);
        hlcg().move_float_register(list, source, resultdef, operand.reg, reg);
      } else if (expectloc == LOC_MMREGISTER) {
        // Changing register class and changing precision are two steps: the first keeps the source
        // type, the second goes from source to target type.
        hlcg().make_location_a_vector_register(list, operand, source, false);
        reg = hlcg().new_vector_register(list, resultdef);
        hlcg().move_vector_register(list, source, resultdef, operand.reg, reg,
                                    scalar_move_shuffle);
      } else {
        report_internal_error(ie_cgcnv_real_from_fpu);
      }
      break;
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
      if (expectloc == LOC_FPUREGISTER) {
        hlcg().make_location_a_float_register(list, operand, source, false);
        reg = hlcg().new_float_register(list, resultdef);
        hlcg().move_float_register(list, source, resultdef, operand.reg, reg);
      } else if (expectloc == LOC_MMREGISTER) {
        reg = hlcg().new_vector_register(list, resultdef);
        hlcg().move_vector_register(list, source, resultdef, operand.reg, reg,
                                    scalar_move_shuffle);
      } else {
        report_internal_error(ie_cgcnv_real_from_vector);
      }
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      // A vector register can be loaded from memory with the precision change in one step, but the
      // operand's temp must then be released here.
      if (expectloc == LOC_MMREGISTER) {
        reg = hlcg().new_vector_register(list, resultdef);
        hlcg().load_location_to_vector_register(list, source, resultdef, operand, reg,
                                                scalar_move_shuffle);
        release_location_temp(list, operand);
      } else {
        // Loading into a float register gives the temp back.
        hlcg().make_location_a_float_register(list, operand, source, false);
        reg = hlcg().new_float_register(list, resultdef);
        hlcg().move_float_register(list, source, resultdef, operand.reg, reg);
      }
      break;
    default:
      report_internal_error(ie_cgcnv_real_location);
  }
  // The location is reset only now that the register has been filled. For an expected kind other
  // than a vector register the result is described as a float register.
  clear_location(location, expectloc == LOC_MMREGISTER ? LOC_MMREGISTER : LOC_FPUREGISTER, size);
  location.reg = reg;
}

// ---------------------------------------------------------------------------
// Routines

void tcgtypeconvnode::emit_proc_2_procvar() {
  TAsmList* list = code_list();
  auto* target = dynamic_cast<tabstractprocdef*>(resultdef);
  auto* source = dynamic_cast<tabstractprocdef*>(left->resultdef);
  // A target that is no routine type, such as an untyped pointer, counts as a plain code address.
  const bool plain_target = target == nullptr || target->is_plain_code_address_for_target();
  if (plain_target) {
    clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
    tdef* code_def = source != nullptr ? source->code_address_def() : code_pointer;
    // The width tells the two cases apart. If the operand is as wide as a code address, its
    // reference denotes the routine itself and the address is taken. A wider one is a stored pair,
    // such as 16 bytes against 8 on a 64-bit target, and its code half must be read.
    if (size_class_of_def(code_def) == left->location.value_size) {
      if (!is_memory_location(left->location)) report_internal_error(ie_cgcnv_proc_not_in_memory);
      location.reg = hlcg().new_address_register(list, resultdef);
      hlcg().load_address_to_register(list, left->resultdef, resultdef, left->location.mem_ref,
                                      location.reg);
      return;
    }
    // A method pointer: its code half.
    if (in_int_register(left->location)) {
      // The code address comes first in memory. In a register pair that is the low register on a
      // little-endian target and the high one on a big-endian target.
      location.reg =
          target_info.endian == endian_little ? left->location.reg : left->location.reg_high;
    } else if (is_memory_location(left->location)) {
      tdef* address_only =
          source != nullptr ? tprocvardef::get_shared(source, pc_address_only) : code_pointer;
      treference reference = left->location.mem_ref;
      // Once the reference is retyped as a bare code address, the load below reads the first field
      // of the pair and leaves the second alone.
      hlcg().retype_pointer_memory(list, pointer_to(left->resultdef), pointer_to(address_only),
                                   reference);
      location.reg = hlcg().new_address_register(list, resultdef);
      hlcg().load_memory_to_register(list, address_only, resultdef, reference, location.reg);
    } else {
      report_internal_error(ie_cgcnv_method_pointer_location);
    }
    return;
  }
  // A load node may have a plain routine type and yet already deliver a class method pointer with
  // both halves. It must not be widened again, since that would replace its self with nil.
  const auto* routine_load = left->nodetype == loadn ? dynamic_cast<tloadnode*>(left) : nullptr;
  const bool class_method_pointer =
      routine_load != nullptr && routine_load->loads_class_method_pointer();
  if (source != nullptr && source->is_plain_code_address_for_target() && !class_method_pointer) {
    // A plain routine made a method pointer or a nested-routine pointer:
    // its address, and nil for the other half.
    if (!is_memory_location(left->location))
      report_internal_error(ie_cgcnv_proc_to_method_not_in_memory);
    const int32_t size = static_cast<int32_t>(resultdef->byte_size());
    clear_location_to_reference(location, LOC_REFERENCE, int_operand_size_of_bytes(size, false), 4,
                                tvolatilityset{});
    current_temp_generator->reserve_temp(list, resultdef, size, tt_normal, location.mem_ref);
    // A parameter level above 2 selects the nested-routine record. The two records differ in the
    // name of their second field, so this choice must match the name used in the store below.
    const bool nested = target->param_level() > 2;
    auto* record = static_cast<tabstractrecorddef*>(nested ? nestedprocpointer_def
                                                           : methodpointer_def);
    treference fields = location.mem_ref;
    // The record view is set on a copy; the node's location keeps the type of the routine
    // variable.
    hlcg().retype_pointer_memory(list, pointer_to(resultdef), pointer_to(record), fields);
    const TRegister code = hlcg().new_address_register(list, code_pointer);
    hlcg().load_address_to_register(list, left->resultdef, code_pointer, left->location.mem_ref,
                                    code);
    hlcg().store_register_to_record_field(list, code_pointer, record, code, "proc", fields);
    hlcg().store_constant_to_record_field(list, record, 0, nested ? "parentfp" : "self", fields);
    return;
  }
  // The operand already has both halves, so its location serves as it is.
  location = left->location;
}

void tcgtypeconvnode::emit_nil_2_methodprocvar() {
  TAsmList* list = code_list();
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  // Each half is typed separately: the high register holds the data pointer and the low one the
  // code pointer.
  location.reg_high = hlcg().new_address_register(list, void_pointer);
  hlcg().load_constant_to_register(list, void_pointer, 0, location.reg_high);
  location.reg = hlcg().new_address_register(list, code_pointer);
  hlcg().load_constant_to_register(list, code_pointer, 0, location.reg);
}

// ---------------------------------------------------------------------------
// Interfaces

void tcgtypeconvnode::emit_class_2_intf() {
  TAsmList* list = code_list();
  tdef* source = left->resultdef;
  // The instance pointer is first brought into location.reg, and the interface offset is then
  // added in that same register. So the register must be one that may be overwritten.
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  const tlocation& operand = left->location;
  switch (operand.kind) {
    case LOC_CONSTANT:
      location.reg = hlcg().new_address_register(list, resultdef);
      hlcg().load_constant_to_register(list, source, operand.const_value, location.reg);
      break;
    case LOC_REGISTER:
      // A plain register holds an intermediate value and can be reused and changed in place.
      location.reg = operand.reg;
      hlcg().retype_pointer_register(list, source, resultdef, location.reg);
      break;
    case LOC_CREGISTER:
      // A register variable is never changed by an expression.
      location.reg = hlcg().new_address_register(list, resultdef);
      hlcg().move_register_to_register(list, source, resultdef, operand.reg, location.reg);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      location.reg = hlcg().new_address_register(list, resultdef);
      hlcg().load_memory_to_register(list, source, resultdef, operand.mem_ref, location.reg);
      release_location_temp(list, operand);
      break;
    default:
      report_internal_error(ie_cgcnv_instance_location);
  }
  // Finds the entry of the class, or of an ancestor, that implements the interface. Its
  // instance_offset is used below only for etStandard entries, where the interface pointer lies
  // inside the instance itself.
  const TImplementedInterface* entry = implementing_entry(source, resultdef);
  if (entry == nullptr) report_internal_error(ie_cgcnv_interface_not_implemented);
  if (entry->entry_kind != etStandard) report_internal_error(ie_cgcnv_interface_entry_kind);
  TAsmLabel* done = nullptr;
  current_asm_data->new_jump_label(done);
  // Without this jump a nil instance would become a small address that is not nil. With an offset
  // of 24, an instance at 4096 gives 4120, while 0 skips the addition and stays 0.
  hlcg().compare_constant_with_register_and_jump(list, resultdef, OC_EQ, 0, location.reg, done);
  hlcg().apply_op_constant_to_register(list, OP_ADD, resultdef, entry->instance_offset,
                                       location.reg);
  hlcg().emit_label(list, done);
}

// ---------------------------------------------------------------------------
// No code of their own

void tcgtypeconvnode::emit_elem_2_openarray() { emit_nothing(); }

void tcgtypeconvnode::emit_nothing() {
  location = left->location;
  const bool float_target = def_is_float(resultdef);
  // A float is never left as a constant, and a value cannot stay in a register of the wrong class,
  // so both go through memory with their bits unchanged. A Single in a float register read as a
  // 32-bit integer is one such case.
  if ((float_target && location.kind == LOC_CONSTANT) ||
      in_float_or_vector_register(location) != float_target)
    hlcg().make_location_memory(code_list(), location, left->resultdef);
  // Set last, because the store to memory must still use the operand's own type and size.
  location.value_size = size_class_of_def(resultdef);
}

// ---------------------------------------------------------------------------
// The `as` operator

void tcgasnode::generate_code() {
  // The operator has been turned into a call before this point, so only that call is generated and
  // no code is emitted for the node's own operands here.
  generate_node_code(lowered_call);
  location = lowered_call->location;
}

tnode* tcgasnode::create_blank() const { return new tcgasnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Start-up

const TClassOf<tcgtypeconvnode, ttypeconvnodeclass> tcgtypeconvnode_class;
const TClassOf<tcgasnode, tasnodeclass> tcgasnode_class;

// Until this has run, the two class variables do not point at these classes, so it must come
// before the first conversion node is created through them. Only addresses are stored; the class
// objects are static and last for the whole program.
void init_ncgcnv() {
  ttypeconvnode_impl = &tcgtypeconvnode_class;
  tasnode_impl = &tcgasnode_class;
}
