// The object-kind tests and the table of standard types.

#include <initializer_list>

#include "base/systeminfo.h"
#include "base/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"

// ---------------------------------------------------------------------------
// Object-kind tests

bool object_kind_of(const tdef* def, tobjecttyp& type) {
  // Every object type definition is of kind objectdef.
  if (def == nullptr || def->kind != objectdef) return false;
  // The kind tag and the cast must agree before the object kind is read. With a nil cast result or
  // odt_none the function returns false and leaves type unwritten, so a caller may read type only
  // after a true result.
  const auto* object = dynamic_cast<const tobjectdef*>(def);
  if (object == nullptr || object->object_kind == odt_none) return false;
  type = object->object_kind;
  return true;
}

// Casting to the common base lets records answer as well as object types. A nil definition, or one
// without a member table of its own, gives the empty set, so callers can test an option without
// checking the kind first.
tobjectoptions object_options_of(const tdef* def) {
  const auto* structured = dynamic_cast<const tabstractrecorddef*>(def);
  return structured != nullptr ? structured->object_options : tobjectoptions{};
}

namespace {

// The class a class-reference definition refers to; nil for others.
tdef* class_ref_target(const tdef* def) {
  // dynamic_cast turns a nil argument into nil, so nil and definitions of another kind both end up
  // as a nil target, which the object-kind tests answer with false.
  const auto* class_ref = dynamic_cast<const tclassrefdef*>(def);
  return class_ref != nullptr ? class_ref->pointed_def : nullptr;
}

// Shared by the kind tests below, which thereby all accept nil and answer false for it. The local
// type has no value until object_kind_of succeeds, hence the early return before the loop. The
// order of the kinds does not affect the result.
bool is_object_of_kind(const tdef* def, std::initializer_list<tobjecttyp> kinds) {
  tobjecttyp type;
  if (!object_kind_of(def, type)) return false;
  for (tobjecttyp k : kinds)
    if (k == type) return true;
  return false;
}

bool is_jvm_target() {
  return target_info.system == system_jvm_java32 || target_info.system == system_jvm_android32;
}

// The simulator targets count as iOS too, since bind_cocoa_types uses this answer to choose the
// unit it searches.
bool is_ios_target() {
  switch (target_info.system) {
    case system_arm_ios:
    case system_aarch64_ios:
    case system_i386_iphonesim:
    case system_x86_64_iphonesim:
    case system_aarch64_iphonesim:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_com_interface_def(const tdef* def) { return is_object_of_kind(def, {odt_interfacecom}); }

bool is_com_or_dispinterface_def(const tdef* def) {
  return is_object_of_kind(def, {odt_interfacecom, odt_dispinterface});
}

// Categories need their own test because the kind alone does not identify them: some are an
// odt_objcclass that carries oo_is_classhelper. Listing odt_objcclass here instead would let
// ordinary Objective-C classes through.
bool is_interface_like_def(const tdef* def) {
  return is_object_of_kind(def, {odt_interfacecom, odt_interfacecorba, odt_dispinterface,
                                 odt_objcprotocol, odt_interfacejava}) ||
         is_objc_category_def(def);
}

bool is_corba_interface_def(const tdef* def) {
  return is_object_of_kind(def, {odt_interfacecorba});
}

// Dispatch interfaces are left out here; is_class_or_any_interface_def is the test that takes them
// together with classes.
bool is_pascal_interface_def(const tdef* def) {
  return is_object_of_kind(def, {odt_interfacecom, odt_interfacecorba});
}

bool is_dispinterface_def(const tdef* def) { return is_object_of_kind(def, {odt_dispinterface}); }

bool is_class_def(const tdef* def) { return is_object_of_kind(def, {odt_class}); }

bool is_object_def(const tdef* def) { return is_object_of_kind(def, {odt_object}); }

bool is_cpp_class_def(const tdef* def) { return is_object_of_kind(def, {odt_cppclass}); }

// Looks at the kind only, so an odt_objcclass with oo_is_classhelper passes this test and
// is_objc_category_def as well. Code that must tell the two apart has to ask for the category
// first.
bool is_objc_class_def(const tdef* def) { return is_object_of_kind(def, {odt_objcclass}); }

bool is_helper_def(const tdef* def) { return is_object_of_kind(def, {odt_helper}); }

bool is_objc_class_ref_def(const tdef* def) {
  return def != nullptr && def->kind == classrefdef &&
         is_objc_class_def(class_ref_target(def));
}

bool is_objc_protocol_def(const tdef* def) { return is_object_of_kind(def, {odt_objcprotocol}); }

// An odt_objccategory qualifies whatever its options are. An odt_objcclass qualifies only with
// oo_is_classhelper: with the option the result is true, without it false.
bool is_objc_category_def(const tdef* def) {
  tobjecttyp type;
  if (!object_kind_of(def, type)) return false;
  return type == odt_objccategory ||
         (type == odt_objcclass && object_options_of(def).contains(oo_is_classhelper));
}

bool is_objc_class_or_protocol_def(const tdef* def) {
  return is_object_of_kind(def, {odt_objcclass, odt_objcprotocol});
}

bool is_objc_protocol_or_category_def(const tdef* def) {
  return is_object_of_kind(def, {odt_objcprotocol}) || is_objc_category_def(def);
}

bool is_any_helper_def(const tdef* def) { return is_helper_def(def) || is_objc_category_def(def); }

bool is_class_or_pascal_interface_def(const tdef* def) {
  return is_object_of_kind(def, {odt_class, odt_interfacecom, odt_interfacecorba});
}

bool is_class_interface_or_objc_def(const tdef* def) {
  return is_object_of_kind(
      def, {odt_class, odt_interfacecom, odt_interfacecorba, odt_objcclass, odt_objcprotocol});
}

// Extends is_class_interface_or_objc_def by the Java classes and interfaces. odt_object,
// odt_dispinterface and odt_helper give false; the next test differs from this one only in
// accepting odt_dispinterface.
bool is_reference_object_def(const tdef* def) {
  return is_object_of_kind(def, {odt_class, odt_interfacecom, odt_interfacecorba, odt_objcclass,
                                 odt_objcprotocol, odt_javaclass, odt_interfacejava});
}

bool is_class_or_interface_any_def(const tdef* def) {
  return is_object_of_kind(
      def, {odt_class, odt_interfacecom, odt_interfacecorba, odt_objcclass, odt_objcprotocol,
            odt_javaclass, odt_interfacejava, odt_dispinterface});
}

bool is_class_object_or_interface_def(const tdef* def) {
  return is_object_of_kind(def, {odt_class, odt_object, odt_interfacecom, odt_interfacecorba});
}

bool is_class_or_any_interface_def(const tdef* def) {
  return is_object_of_kind(def,
                           {odt_class, odt_interfacecom, odt_interfacecorba, odt_dispinterface});
}

// Accepts what is_class_or_interface_any_def accepts, plus odt_helper. Records are decided first
// and depend on the target: a recorddef gives true on the two JVM systems and false elsewhere,
// because the kind list can match only object types.
bool is_implicitly_dereferenced_def(const tdef* def) {
  if (def != nullptr && def->kind == recorddef && is_jvm_target()) return true;
  return is_object_of_kind(
      def, {odt_class, odt_interfacecom, odt_interfacecorba, odt_dispinterface, odt_objcclass,
            odt_objcprotocol, odt_helper, odt_javaclass, odt_interfacejava});
}

// The kind is settled before the helper is asked, so each helper sees only the sort of definition
// it is meant for. An array that is not dynamic gives false, as does every kind other than arrays
// and strings.
bool is_counted_array_or_string_def(const tdef* def) {
  if (def == nullptr) return false;
  if (def->kind == arraydef) return def_is_dynamic_array(def);
  if (def->kind == stringdef) return is_counted_string_def(def);
  return false;
}

bool is_class_or_object_def(const tdef* def) {
  return is_object_of_kind(def, {odt_class, odt_object});
}

bool is_record_def(const tdef* def) { return def != nullptr && def->kind == recorddef; }

bool is_java_class_def(const tdef* def) { return is_object_of_kind(def, {odt_javaclass}); }

bool is_java_class_ref_def(const tdef* def) {
  return def != nullptr && def->kind == classrefdef &&
         is_java_class_def(class_ref_target(def));
}

bool is_java_interface_def(const tdef* def) { return is_object_of_kind(def, {odt_interfacejava}); }

bool is_java_class_or_interface_def(const tdef* def) {
  return is_object_of_kind(def, {odt_javaclass, odt_interfacejava});
}

// The answer is the same for every definition, nil included, so the argument is not even named.
bool float_in_vector_registers(const tdef*) { return false; }

// ---------------------------------------------------------------------------
// The table of standard types

tdef* global_def_slots[global_def_slot_count] = {};

// Runs parallel to global_def_slots, index by index, so inserting, removing or moving a slot
// requires the same change at the same position here. An initialiser that is too short still
// compiles and leaves nil pointers at the end, while one that is too long is rejected.
const char* const global_def_slot_names[global_def_slot_count] = {
    "void_pointer",
    "char_pointer",
    "widechar_pointer",
    "",
    "",
    "parentfp_void_pointer",
    "wasm_void_externref",
    "undefined",
    "formal",
    "typedformal",
    "void",
    "ansichar",
    "widechar",
    "",
    "boolean",
    "boolean8",
    "boolean16",
    "boolean32",
    "boolean64",
    "bytebool",
    "wordbool",
    "longbool",
    "qwordbool",
    "byte",
    "shortint",
    "word",
    "smallint",
    "uint24",
    "sint24",
    "ulong",
    "longint",
    "uint40",
    "sint40",
    "uint48",
    "sint48",
    "uint56",
    "sint56",
    "qword",
    "int64",
    "uint128",
    "int128",
    "s32real",
    "s64real",
    "s80real",
    "sc80real",
    "s64currency",
    "shortstring",
    "longstring",
    "ansistring",
    "widestring",
    "unicodestring",
    "openshortstring",
    "openchararray",
    "file",
    "methodpointer",
    "nestedprocpointer",
    "HRESULT",
    "TTYPEKIND",
    "variant",
    "olevariant",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "__vtbl_ptr_type",
    "vtblarray",
    "pvmt",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

// Drops the pointers only; the definitions they referred to are not deleted here.
void clear_global_def_slots() {
  for (tdef*& slot : global_def_slots) slot = nullptr;
}

// Copies the pointer held at the moment of the call, so void_pointer has to be filled first and a
// later change to it is not followed.
void set_code_pointer_slots() {
  code_pointer = void_pointer;
  second_code_pointer = void_pointer;
}

// The aliases share the definitions of the basic integer types, which therefore must exist before
// this runs. Native, operating-system and size integers use the longint and ulong pair, while the
// ALU aliases use int64 and qword.
void set_integer_alias_slots() {
  native_sint_def = longint_def;
  native_uint_def = ulong_def;
  os_sint_def = longint_def;
  os_uint_def = ulong_def;
  alu_sint_def = int64_def;
  alu_uint_def = qword_def;
  size_uint_def = ulong_def;
  size_sint_def = longint_def;
}

namespace {

// The unsigned and signed integer types of the size; false for another size.
bool integer_pair_of_size(int64_t size, tdef*& unsigned_def, tdef*& signed_def) {
  // The outputs are written only for sizes 2, 4 and 8. Size 4, for example, yields ulong_def and
  // longint_def; any other size leaves both arguments as they were and returns false.
  switch (size) {
    case 2:
      unsigned_def = word_def;
      signed_def = smallint_def;
      return true;
    case 4:
      unsigned_def = ulong_def;
      signed_def = longint_def;
      return true;
    case 8:
      unsigned_def = qword_def;
      signed_def = int64_def;
      return true;
    default:
      return false;
  }
}

}  // namespace

void set_pointer_sized_integer_slots() {
  // The code pointers have the size of void_pointer on this target.
  const int64_t size = void_pointer != nullptr ? void_pointer->byte_size() : 0;
  // Without void_pointer the size is 0, which matches no pair and ends in the internal error. The
  // integer types must be in their slots by now as well, since a nil slot would be copied without
  // complaint.
  if (!integer_pair_of_size(size, ptr_uint_def, ptr_sint_def))
    report_internal_error(ie_pointer_sized_integer);
  if (!integer_pair_of_size(size, codeptr_uint_def, codeptr_sint_def))
    report_internal_error(ie_code_pointer_sized_integer);
}

namespace {

// The type the system unit's type symbol of that name names; nil while the
// system unit is not loaded or has no such type.
tdef* system_unit_type(std::string_view name) {
  if (system_unit_symtable == nullptr) return nullptr;
  tsym* sym = lookup_system_type_if_present(name);
  return sym != nullptr ? sym->symbol_type() : nullptr;
}

}  // namespace

// The slot serves as a cache. A failed lookup leaves it nil, so asking before the system unit is
// loaded does no harm and the next call searches again.
tdef* demand_system_char_def() {
  if (system_char_def == nullptr) system_char_def = system_unit_type("CHAR");
  return system_char_def;
}

// The type is taken from the return type of the system unit's routine rather than from a type
// symbol. The slot stays nil, and is tried again on the next call, while the unit is not loaded or
// the routine is not found.
tdef* demand_setjmp_result_def() {
  if (setjmp_result_def == nullptr && system_unit_symtable != nullptr) {
    const auto* routine = dynamic_cast<const tabstractprocdef*>(lookup_system_routine("zek_setjmp"));
    if (routine != nullptr) setjmp_result_def = routine->return_def;
  }
  return setjmp_result_def;
}

tdef* demand_tcustomattribute_def() {
  if (tcustomattribute_def == nullptr) tcustomattribute_def = system_unit_type("TCUSTOMATTRIBUTE");
  return tcustomattribute_def;
}

namespace {

// The type named by the type symbol of the unit; nil when none is found.
tdef* unit_type(const char* unit_name, const char* type_name, bool report) {
  tsym* sym = lookup_unit_type(unit_name, type_name, report);
  return sym != nullptr ? sym->symbol_type() : nullptr;
}

}  // namespace

// There is no cached state here: each call searches again and overwrites all five slots, with nil
// for a type that is not found. The lookups are made with reporting switched on, unlike those in
// bind_cocoa_types.
void bind_objc_base_types() {
  objc_pclass_def = unit_type("OBJC", "POBJC_CLASS", true);
  objc_psuper_def = unit_type("OBJC", "POBJC_SUPER", true);
  objc_id_def = unit_type("OBJC", "ID", true);
  objc_sel_def = unit_type("OBJC", "SEL", true);
  objc_object_def = unit_type("OBJC", "OBJC_OBJECT", true);
}

void bind_cocoa_types() {
  // The protocol slot alone decides whether the search is skipped. While the protocol has not been
  // found, every call repeats both lookups, without reporting.
  if (ns_fast_enumeration_protocol_def != nullptr) return;
  const char* unit_name = is_ios_target() ? "IPHONEALL" : "COCOAALL";
  ns_fast_enumeration_protocol_def = unit_type(unit_name, "NSFASTENUMERATIONPROTOCOL", false);
  ns_fast_enumeration_state_def = unit_type(unit_name, "NSFASTENUMERATIONSTATE", false);
}
