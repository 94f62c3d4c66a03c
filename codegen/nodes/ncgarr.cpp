// Code generation of array constructors and type-information references.

#include "codegen/nodes/ncgarr.h"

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
#include "modules/pmodules_driver.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symvar.h"

namespace {

// How a value goes into an array-of-const record: its type code, the
// field that receives it, and whether the field gets its address.
struct tvarrecslot {
  // Negative marks a default-constructed slot; store_variant_element turns it into internal error
  // ie_arrcon_no_vtype.
  int32_t vtype = -1;  // -1: the type has no code
  // Name of the record's value field, which record_field looks up; null when there is no code.
  const char* field = nullptr;
  // When set, the value must be in memory, since a pointer to it is stored instead of the value
  // itself.
  bool by_address = false;
};

tvarrecslot value_slot(tvarrectype vtype, const char* field) { return {vtype, field, false}; }
tvarrecslot address_slot(tvarrectype vtype, const char* field) { return {vtype, field, true}; }

// Picks the slot by ordinal kind. Booleans and characters share the VINTEGER field with integers,
// so only the type code tells them apart: a uchar of value 65 is stored as 65 in VINTEGER with
// code 2, an s8bit of value 65 as 65 with code 0.
tvarrecslot ordinal_slot(const torddef* def) {
  switch (def->ord_kind) {
    case u8bit:
    case u16bit:
    case u32bit:
    case s8bit:
    case s16bit:
    case s32bit:
      return value_slot(vtype_integer, "VINTEGER");
    case customint:
      // A custom integer range counts as an integer only up to 4 bytes; a wider one gets no slot,
      // so using it as an element is an internal error.
      if (def->byte_size() <= 4) return value_slot(vtype_integer, "VINTEGER");
      return {};
    case pasbool1:
    case pasbool8:
    case pasbool16:
    case pasbool32:
    case bool8bit:
    case bool16bit:
    case bool32bit:
      return value_slot(vtype_boolean, "VINTEGER");
    case uchar:
      return value_slot(vtype_char, "VINTEGER");
    case uwidechar:
      return value_slot(vtype_widechar, "VINTEGER");
    case s64bit:
      return address_slot(vtype_int64, "VINT64");
    case u64bit:
      return address_slot(vtype_qword, "VQWORD");
    case scurrency:
      return address_slot(vtype_currency, "VCURRENCY");
    default:  // the other 64-bit ordinals, 128-bit integers, void
      return {};
  }
}

// A short string holds its characters in place, so its address is stored; the other three kinds
// are themselves pointers and fit the field directly.
tvarrecslot string_slot(const tstringdef* def) {
  switch (def->string_kind) {
    case st_shortstring: return address_slot(vtype_string, "VSTRING");
    case st_ansistring: return value_slot(vtype_ansistring, "VANSISTRING");
    case st_widestring: return value_slot(vtype_widestring, "VWIDESTRING");
    case st_unicodestring: return value_slot(vtype_unicodestring, "VUNICODESTRING");
    default: return {};
  }
}

// The slot of a value of type `def`; internal error 200505171 for an
// object type that is neither an interface nor a class.
tvarrecslot slot_of(tdef* def) {
  switch (def->kind) {
    case enumdef:
      return value_slot(vtype_integer, "VINTEGER");
    case orddef:
      return ordinal_slot(static_cast<const torddef*>(def));
    case floatdef:
      // Currency is tested first because it has a type code of its own, the same one that an
      // scurrency ordinal gets; the remaining float kinds share the extended code.
      if (static_cast<const tfloatdef*>(def)->float_kind == s64currency)
        return address_slot(vtype_currency, "VCURRENCY");
      return address_slot(vtype_extended, "VEXTENDED");
    case stringdef:
      return string_slot(static_cast<const tstringdef*>(def));
    case pointerdef:
      // The two character pointer tests must precede the general pointer slot, which would
      // otherwise take these types too.
      if (def_is_pchar(def)) return value_slot(vtype_pchar, "VPCHAR");
      if (def_is_pwidechar(def)) return value_slot(vtype_pwidechar, "VPWIDECHAR");
      return value_slot(vtype_pointer, "VPOINTER");
    case procvardef:
      return value_slot(vtype_pointer, "VPOINTER");
    case objectdef:
      if (is_com_interface_def(def) || is_corba_interface_def(def))
        return value_slot(vtype_interface, "VINTERFACE");
      if (is_class_def(def)) return value_slot(vtype_object, "VOBJECT");
      // This case relies on report_internal_error not returning; if it did, control would run on
      // into the class-reference case.
      report_internal_error(ie_arrcon_object_kind);
    case classrefdef:
      return value_slot(vtype_class, "VCLASS");
    case variantdef:
      return address_slot(vtype_variant, "VVARIANT");
    default:
      return {};
  }
}

// A symbol of that name which is not a field makes the cast yield null, so it ends in the same
// internal error as a missing one. Callers may therefore use the result unchecked.
tfieldvarsym* record_field(tdef* record_def, const char* name) {
  auto* field = dynamic_cast<tfieldvarsym*>(lookup_struct_member_without_helpers(record_def, name));
  if (field == nullptr) report_internal_error(ie_arrcon_field_missing);
  return field;
}

// On these two systems generate_code never builds tagged records: the elements are stored plain,
// even for an array of const.
bool is_java_virtual_machine_target() {
  return target_info.system == system_jvm_java32 || target_info.system == system_jvm_android32;
}

}  // namespace

// ---------------------------------------------------------------------------
// Array constructors

void tcgarrayconstructornode::before_element_hook(treference&, tdef*) {}

// For example, from displacement 0 with alignment 8, an element size of 12 gives displacement 12
// and alignment 4, the most that is still guaranteed there. Alignment never grows back on later
// steps.
void tcgarrayconstructornode::advance_element_reference(treference& reference,
                                                        int64_t element_size) {
  reference.displacement += static_cast<int32_t>(element_size);
  reference.align_bytes = static_cast<uint8_t>(
      largest_common_power_of_two(reference.align_bytes, static_cast<uint32_t>(element_size)));
}

void tcgarrayconstructornode::generate_code() {
  // Packed elements need not start on a byte, while the loop below moves forward in whole bytes.
  if (def_is_bitpacked_array(resultdef)) report_internal_error(ie_arrcon_bitpacked);
  auto* array_def = static_cast<tarraydef*>(resultdef);
  // Either the node flag or the type of the result is enough to ask for tagged records.
  const bool variant = (arrayconstructornodeflags.contains(acnf_forcevaria) ||
                        def_is_variant_array(resultdef)) &&
                       !is_java_virtual_machine_target();
  tdef* element_def = array_def->element_def;
  const int64_t element_size = array_def->element_byte_size();
  // Looked up once here because each record needs it; the value field differs per element and is
  // looked up in store_variant_element.
  tfieldvarsym* vtype_field = variant ? record_field(element_def, "VTYPE") : nullptr;

  TAsmList* list = code_list();
  clear_location_to_reference(location, LOC_CREFERENCE, OS_NO, 0, tvolatilityset{});
  // The temp is sized from the high bound with indices counted from 0: a high bound of 2 with
  // 8-byte elements takes 24 bytes, and a high bound of -1 takes 0. The product is formed in 64
  // bits before it is narrowed.
  current_temp_generator->reserve_temp(
      list, resultdef,
      static_cast<int32_t>((static_cast<int64_t>(array_def->high_range) + 1) * element_size),
      tt_normal, location.mem_ref);
  // A copy moves through the array, so location keeps pointing at the first element.
  treference element_reference = location.mem_ref;
  before_element_hook(element_reference, element_def);

  thlcgobj& hlcg = *current_high_level_generator;
  // The constructor nodes form a chain through right, with the element in left; this node is the
  // first link.
  for (tnode* link = this; link != nullptr;
       link = static_cast<tarrayconstructornode*>(link)->right) {
    tnode* element = static_cast<tarrayconstructornode*>(link)->left;
    // A link without an element is skipped before the reference advances, so it takes up no place
    // in the array.
    if (element == nullptr) continue;
    generate_node_code(element);
    // expectloc was set before code generation; a mismatch in either direction means that the
    // passes disagree about the jump labels.
    if ((element->location.kind == LOC_JUMP) != (element->expectloc == LOC_JUMP))
      report_internal_error(ie_arrcon_element_jump);
    // Jumps and flags are states of the control flow or processor, not values that can be stored,
    // so they become a register first.
    if (element->location.kind == LOC_JUMP || element->location.kind == LOC_FLAGS)
      hlcg.make_location_a_register(list, element->location, element->resultdef,
                                    element->resultdef, false);
    bool release = true;
    if (variant) {
      release = store_variant_element(list, element, element_def, vtype_field, element_reference);
    } else {
      // For a plain array the type of the whole array decides: if it needs initialisation or
      // finalisation, the temps of its elements are not given back here.
      if (resultdef->needs_init_final()) release = false;
      store_plain_element(list, element, element_def, element_reference);
    }
    advance_element_reference(element_reference, element_size);
    // The temp is released after the store, which still reads from it.
    if (release) release_location_temp(list, element->location);
  }
}

// Fills the value field first and the type code second. The slot from slot_of decides whether the
// value or a pointer to it is stored.
bool tcgarrayconstructornode::store_variant_element(TAsmList* list, tnode* element,
                                                    tdef* record_def, tfieldvarsym* vtype_field,
                                                    const treference& reference) {
  thlcgobj& hlcg = *current_high_level_generator;
  tdef* value_def = element->resultdef;
  const tvarrecslot slot = slot_of(value_def);
  if (slot.vtype < 0) report_internal_error(ie_arrcon_no_vtype);
  tfieldvarsym* field = record_field(record_def, slot.field);
  // address_record_field gets a copy, because the start of the record is needed again for the
  // VTYPE field.
  treference field_reference = reference;
  hlcg.address_record_field(list, record_def, field, field_reference);
  if (slot.by_address) {
    // A value held in a register has no address, so it is moved to memory before the address is
    // taken.
    hlcg.make_location_memory(list, element->location, value_def);
    tdef* pointer_def = tpointerdef::get_shared(value_def);
    const TRegister address = hlcg.new_address_register(list, pointer_def);
    hlcg.load_address_to_register(list, value_def, pointer_def, element->location.mem_ref,
                                  address);
    hlcg.store_register_to_memory(list, pointer_def, field->var_type, address, field_reference);
  } else {
    // Both types are passed because they can differ in size, as with a one-byte value that goes
    // into VINTEGER.
    hlcg.store_location_to_memory(list, value_def, field->var_type, element->location,
                                  field_reference);
  }
  treference vtype_reference = reference;
  hlcg.address_record_field(list, record_def, vtype_field, vtype_reference);
  hlcg.store_constant_to_memory(list, vtype_field->var_type, slot.vtype, vtype_reference);
  // The record points at the value, and a string's reference must outlive
  // the constructor.
  return !slot.by_address && value_def->kind != stringdef;
}

// Chooses the store by where the value is: float register, vector register, memory, or anything
// else, which goes to the general store.
void tcgarrayconstructornode::store_plain_element(TAsmList* list, tnode* element,
                                                  tdef* element_def,
                                                  const treference& reference) {
  thlcgobj& hlcg = *current_high_level_generator;
  const tlocation& value = element->location;
  if (is_float_register_kind(value.kind)) {
    hlcg.store_float_register_to_memory(list, element->resultdef, element_def, value.reg,
                                        reference);
  } else if (is_vector_register_kind(value.kind)) {
    hlcg.store_vector_register_to_memory(list, element->resultdef, element_def, value.reg,
                                         reference, scalar_move_shuffle);
  } else if (is_memory_kind(value.kind)) {
    // Short strings have their own copy routine; other values in memory are copied as a block of
    // the element type's size.
    if (def_is_shortstring(element_def))
      hlcg.duplicate_shortstring(list, value.mem_ref, reference, element_def);
    else
      hlcg.copy_block_of_def(list, element_def, value.mem_ref, reference);
  } else {
    // The element type is given as both source and destination, so no conversion is asked for: the
    // value must already have that type.
    hlcg.store_location_to_memory(list, element_def, element_def, value, reference);
  }
}

tnode* tcgarrayconstructornode::create_blank() const {
  return new tcgarrayconstructornode(ctor_node_blank{});
}

// ---------------------------------------------------------------------------
// Type-information references

void tcgrttinode::generate_code() {
  clear_location_to_reference(location, LOC_CREFERENCE, OS_NO, 4, tvolatilityset{});
  const char* suffix = nullptr;
  switch (rtti_data_type) {
    case rdt_normal: suffix = ""; break;
    case rdt_ord2str: suffix = "_o2s"; break;
    case rdt_str2ord: suffix = "_s2o"; break;
  }
  // A data type outside the three cases leaves the location without a symbol.
  if (suffix == nullptr) return;
  location.mem_ref.target_symbol = rtti_writer->type_info_label_with_suffix(
      rtti_def, rtti_type,
      current_high_level_generator->type_info_needs_indirection(rtti_def), suffix);
}

tnode* tcgrttinode::create_blank() const { return new tcgrttinode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Start-up

const TClassOf<tcgarrayconstructornode, tarrayconstructornodeclass>
    tcgarrayconstructornode_class;
const TClassOf<tcgrttinode, trttinodeclass> tcgrttinode_class;

// Nodes are created through these two variables, so a constructor node made before this call would
// not be of the class defined here.
void init_ncgarr() {
  tarrayconstructornode_impl = &tcgarrayconstructornode_class;
  trttinode_impl = &tcgrttinode_class;
}
