#ifndef ZEK_SYMBOLS_SYMDEF_H
#define ZEK_SYMBOLS_SYMDEF_H

// Stored definitions: the base class of every type definition that lives in
// a module and can be written to and loaded from a compiled-unit file
// (tstoreddef), with its registration in the module's definition list and
// its placement in the current scope, the common part of its unit-file
// entry, generics data, owner texts and register fitness; the placeholder
// definitions (forward, undefined and error types); the tests that classify
// object-like types; and the table of standard types.
//
// Every definition is created through the class-reference variable of its
// kind (cforwarddef, cundefineddef, cerrordef ...), so that the target's
// subclasses are made wherever a definition is created or loaded:
//
//   terrordef* def = cerrordef->create(ctor_def_create{});
//
// Write and load order of a definition's entry: the common part (below),
// the kind's own fields, the target extras, then the entry is closed with
// the kind's entry number.  References are encoded before writing
// (encode_references) and resolved once the whole table has been loaded
// (resolve_references).  The argument trees of the custom attributes follow
// the entry, each as an entry of its own (write_attribute_arguments).
//
// A load constructor reads the entry up to the target extras.  A C++
// constructor cannot reach an override of the target's subclass, so whoever
// creates a definition from a file calls read_target_extras right after the
// constructor (the entry loaders installed by init_symdef do).
//
// Common part of a definition's entry, in order; items 4 to 7 never enter
// the unit's checksums, item 8 (the tokens of a generic) always does:
//   1. def_id (32-bit)            6. with df_genconstraint: constraint data
//   2. type symbol reference      7. with df_generic or df_specialization:
//   3. options (2 set bytes)         parameter count, then name and reference
//   4. states (1 set byte)        8. with df_generic: token count and bytes
//   5. with df_unique: the        9. with df_specialization: the generic
//      source definition          10. the custom attribute list

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/chashlists.h"
#include "base/classref.h"
#include "base/clists.h"
#include "base/globtype.h"
#include "base/settypes.h"
#include "symbols/symattr.h"
#include "symbols/symbase.h"
#include "symbols/symconst.h"
#include "symbols/symppu.h"
#include "symbols/symtable.h"

class tdynamicarray;
struct THashSetItem;
class tmodule;

// ---------------------------------------------------------------------------
// Constructor tags of the definition classes (see base/classref.h): `create`
// makes a new definition, `load` reads one from a unit file.

struct ctor_def_create {};
struct ctor_def_load {};

// Constraints of a generic parameter; one stored set byte.
enum tgenericconstraintflag : uint8_t {
  gcf_none,
  gcf_constructor,
  gcf_class,
  gcf_record,
};
using tgenericconstraintflags = tenumset<tgenericconstraintflag, 4>;

// Kinds of object-like types (tobjectdef.object_type); one stored byte.
enum tobjecttyp : uint8_t {
  odt_none,
  odt_class,
  odt_object,
  odt_interfacecom,
  odt_interfacecom_property,
  odt_interfacecom_function,
  odt_interfacecorba,
  odt_cppclass,
  odt_dispinterface,
  odt_objcclass,
  odt_objcprotocol,
  odt_objccategory,
  odt_helper,
  odt_javaclass,
  odt_interfacejava,
};

// Size of the blocks of a generic's recorded token stream, and of the
// chunks in which a unit file carries it.
inline constexpr uint32_t generic_token_block_size = 256;

// ---------------------------------------------------------------------------
// The constraints of a generic parameter

class tgenericconstraintdata {
public:
  tgenericconstraintdata();
  // Frees the reference records and both lists.
  ~tgenericconstraintdata();
  tgenericconstraintdata(const tgenericconstraintdata&) = delete;
  tgenericconstraintdata& operator=(const tgenericconstraintdata&) = delete;

  // The flags byte, a 32-bit count and that many references; loading
  // appends a reference record per stored reference.
  void load_from_unit_file(Tcompilerppufile& ppufile);
  void write_to_unit_file(Tcompilerppufile& ppufile) const;
  // Appends a reference record per constraint definition (records already
  // there are kept).
  void encode_references();
  // Appends the definition of every reference record.
  void resolve_references();

  // The class and interface definitions the parameter is constrained to;
  // not owned.
  TZETypedObjectList<tdef> constraint_interfaces{false};
  // Heap-allocated records, owned.
  TZETypedList<tderef> constraint_interface_refs;
  tgenericconstraintflags constraint_flags;
};

// ---------------------------------------------------------------------------
// Stored definitions

class tstoreddef : public tdef {
public:
  // A new definition of the kind.  Unless the kind is forwarddef or
  // `do_register` is false, it is registered at once while the current
  // module compiles its interface part, and otherwise only put into the
  // current scope (it is registered when the unit file is written).
  tstoreddef(tdeftyp kind, bool do_register);
  // Loads the common part of an entry; the definition takes the slot of
  // its stored id in the current module's definition list.
  tstoreddef(tdeftyp kind, Tcompilerppufile& ppufile);
  // Internal error 200612311 while the definition still has an owner (its
  // owning table frees it).
  ~tstoreddef() override;

  tstoreddef* as_stored_def() const override { return const_cast<tstoreddef*>(this); }

  // --- Operations of tdef

  // Registers the definition when it has no id yet, then stores the type
  // symbol, the source and generic definitions, the attributes', the
  // constraints' and the generic parameters' references.
  void encode_references() override;
  void encode_implementation_references() override;
  void resolve_references() override;
  void resolve_implementation_references() override;
  // The assembler name of the definition's type information ("RTTI") or,
  // for a type with a separate initialisation table, of that ("INIT");
  // marks the table as used.
  std::string type_info_label(trttitype rtti_kind) override;
  std::string enclosing_types_prefix() const override;
  std::string enclosing_types_prefix_readable() const override;
  // The unit, enclosing routines (with their parameters unless skipped)
  // and records, each followed by ".".  The text with parameters is
  // cached in owner_text_cache.
  std::string unit_and_enclosing_prefix(bool skip_routine_params, bool readable) override;
  int64_t byte_size() const override;
  int32_t natural_alignment() const override;
  int32_t variant_type_code() const override;
  tpublishproperty can_be_published() const override;
  bool needs_init_final() const override;
  bool has_separate_init_info(bool check_parent) const override;
  bool has_field_layout() const override;
  // Gives the definition its id in the module that owns its owner table
  // (else the current module), registering the contents of its own tables
  // first; -1 when no module exists.
  void register_with_module() override;

  // --- Operations added here

  // Target-specific data, the last data of the entry; none here.
  virtual void write_target_extras(Tcompilerppufile& ppufile);
  virtual void read_target_extras(Tcompilerppufile& ppufile);
  // A copy for a unique type declaration.  Here: error 5056 and a new
  // error definition; the kinds that can be copied override it.
  virtual tstoreddef* duplicate();
  // The common part of the entry.  Each kind writes its own fields after
  // it and ends with close_unit_file_entry.
  virtual void write_to_unit_file(Tcompilerppufile& ppufile);
  // The argument trees of the attributes, each an entry of its own right
  // after the definition's entry.
  virtual void load_attribute_arguments(Tcompilerppufile& ppufile);
  virtual void write_attribute_arguments(Tcompilerppufile& ppufile);

  // Writes the target extras and closes the entry with its number.
  void close_unit_file_entry(Tcompilerppufile& ppufile, uint8_t entry_number);
  // Adds the definition to the innermost table of the scope stack that is
  // neither a with nor an exception table; nothing without a stack or when
  // it has an owner already.  Internal error 200602044 when there is no
  // such table, 2015022301 when that table is sealed.
  void add_to_current_scope();
  // For the per-module caches of shared pointer and array types: the new
  // definition (made of `element_def`) becomes the item's data and goes
  // into the element's table for shared definitions; then `saved_stack`
  // becomes the current scope stack again.  Internal error 2015111503 when
  // the new definition already has an owner.  `faulty` as for
  // table_for_shared_defs.
  static void setup_reusable_def(tdef* element_def, tdef* new_def, THashSetItem* item,
                                 TSymtablestack* saved_stack,
                                 TSymtabletype faulty = exceptsymtable);
  // Whether the unit-level table that (through the owning definitions)
  // holds the definition belongs to the module being compiled.
  bool in_current_module() const;

  // --- Register fitness

  // Pointers, ordinals, enumerations and class references; class-like
  // types without initialisation; sets of 1, 2 or 4 bytes; address-only
  // and method-pointer routine types.
  bool fits_integer_register() const;
  // Floating-point types unless floating point is emulated.
  bool fits_fpu_register() const;
  // Dynamic arrays, reference-counted strings and Pascal interfaces.
  bool is_implicit_pointer_value() const;

  // --- Generics

  // Internal error 200512131 when the buffer exists already.
  void create_generic_token_buffer();
  // A generic with parameters that are all its own, unnamed-type and
  // constant placeholders excepted.
  bool is_open_generic() const;
  // A specialisation with a parameter that is itself a generic parameter
  // of another definition (or a placeholder).
  bool has_bound_generic_parameter() const;
  bool generic_param_is_constant(int32_t index) const;
  // The type named by the type-symbol parameter at the index; nil for a
  // constant parameter.
  tdef* generic_param_type(int32_t index) const;

  // The position of the first parameter or field of `def`'s own tables
  // (nested type declarations searched too) whose type is named by the
  // type symbol.  False when there is none or `sym` is not a type symbol.
  static bool find_type_use_position(tdef* def, tsym* sym, tfileposinfo& position);

  // --- Fields

  std::string owner_text_cache;  // unit_and_enclosing_prefix with parameters
  tderef type_symbol_ref;
  tdef* generic_def = nullptr;  // the generic this is a specialisation of
  tderef generic_def_ref;
  // The recorded tokens of a generic's body; nil until created.
  std::unique_ptr<tdynamicarray> generic_tokens;
  // Parameter name -> its type or constant symbol (not owned); nil when
  // the definition has no generic parameters.
  std::unique_ptr<TZETypedHashObjectList<tsym>> generic_params;
  // One heap-allocated reference per parameter, in the same order; only
  // used while writing and loading.  The records are owned.
  std::unique_ptr<TZETypedList<tderef>> generic_param_refs;
  // With df_genconstraint.
  std::unique_ptr<tgenericconstraintdata> constraint_data;
  // The custom attributes; nil when there are none.  Owned.
  trtti_attribute_list* attribute_list = nullptr;
  tdef* source_def = nullptr;  // with df_unique: the type it was made from
  tderef source_def_ref;
  int32_t stored_size = 0;  // bytes of a value, kept by each kind

protected:
  // Frees the generic-parameter reference records (not the list).
  void free_generic_param_refs();
};

// ---------------------------------------------------------------------------
// Placeholder definitions

// A type used before its declaration (a pointer to a record declared
// later).  Never registered with the module and without an entry of its
// own.
class tforwarddef : public tstoreddef {
public:
  // The name is cut to 255 characters.
  tforwarddef(ctor_def_create, std::string_view name, const tfileposinfo& position);

  // "unresolved forward to " + the name.
  std::string display_name() const override;
  // A new forward definition with the same name and position.
  tstoreddef* duplicate() override;

  std::string forward_name;
  tfileposinfo forward_position;
};

// The type of a generic parameter that is not known yet.  Entry 58.
class tundefineddef : public tstoreddef {
public:
  tundefineddef(ctor_def_create, bool do_register);
  tundefineddef(ctor_def_load, Tcompilerppufile& ppufile);

  // "<undefined type>".
  std::string display_name() const override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;
};

// The type given to erroneous expressions, so that checking can go on.
// Always registered; size 1; never written.
class terrordef : public tstoreddef {
public:
  explicit terrordef(ctor_def_create);

  // "<erroneous type>".
  std::string display_name() const override;
  // "error".
  std::string param_mangle_text() const override;
  // Internal error 200411063.
  void write_to_unit_file(Tcompilerppufile& ppufile) override;
};

// ---------------------------------------------------------------------------
// Class-reference variables of this unit's definition classes.  They start
// empty; the target's initialisation installs its subclasses, and
// init_symdef fills any left empty with the classes of this unit.

using tforwarddefclass =
    TClassObject<tforwarddef,
                 TClassCtor<ctor_def_create, tforwarddef, std::string_view, const tfileposinfo&>>;
using tundefineddefclass =
    TClassObject<tundefineddef, TClassCtor<ctor_def_create, tundefineddef, bool>,
                 TClassCtor<ctor_def_load, tundefineddef, Tcompilerppufile&>>;
using terrordefclass = TClassObject<terrordef, TClassCtor<ctor_def_create, terrordef>>;

extern const tforwarddefclass* cforwarddef;
extern const tundefineddefclass* cundefineddef;
extern const terrordefclass* cerrordef;

extern const TClassOf<tforwarddef, tforwarddefclass> tforwarddef_class;
extern const TClassOf<tundefineddef, tundefineddefclass> tundefineddef_class;
extern const TClassOf<terrordef, terrordefclass> terrordef_class;

// Start-up of the definition classes (runs once; later calls do nothing):
// fills the class-reference variables still empty and installs the loader
// of entry 58 in def_entry_loaders.
void init_symdef();

// ---------------------------------------------------------------------------
// Object-kind tests.  Each answers false for nil and, unless noted, for
// anything but an object definition.

// The object kind of an object definition; false for other definitions
// and for an object definition without a kind yet.
bool object_kind_of(const tdef* def, tobjecttyp& type);
// The object options of a record or object definition; empty for others.
tobjectoptions object_options_of(const tdef* def);

bool is_com_interface_def(const tdef* def);
bool is_com_or_dispinterface_def(const tdef* def);
bool is_interface_like_def(const tdef* def);
bool is_corba_interface_def(const tdef* def);
bool is_pascal_interface_def(const tdef* def);
bool is_dispinterface_def(const tdef* def);
bool is_class_def(const tdef* def);
bool is_object_def(const tdef* def);
bool is_cpp_class_def(const tdef* def);
bool is_objc_class_def(const tdef* def);
bool is_helper_def(const tdef* def);
// A class-reference definition to an Objective-C class.
bool is_objc_class_ref_def(const tdef* def);
bool is_objc_protocol_def(const tdef* def);
// An Objective-C category, or an Objective-C class marked as class helper.
bool is_objc_category_def(const tdef* def);
bool is_objc_class_or_protocol_def(const tdef* def);
bool is_objc_protocol_or_category_def(const tdef* def);
bool is_any_helper_def(const tdef* def);
bool is_class_or_pascal_interface_def(const tdef* def);
bool is_class_interface_or_objc_def(const tdef* def);
bool is_reference_object_def(const tdef* def);
bool is_class_or_interface_any_def(const tdef* def);
bool is_class_object_or_interface_def(const tdef* def);
bool is_class_or_any_interface_def(const tdef* def);
// Class-like kinds passed by reference; also any record on the Java
// virtual machine targets.
bool is_implicitly_dereferenced_def(const tdef* def);
// Any dynamic array or ansi, wide or unicode string.
bool is_counted_array_or_string_def(const tdef* def);
bool is_class_or_object_def(const tdef* def);
// Any record definition.
bool is_record_def(const tdef* def);
bool is_java_class_def(const tdef* def);
// A class-reference definition to a Java class.
bool is_java_class_ref_def(const tdef* def);
bool is_java_interface_def(const tdef* def);
bool is_java_class_or_interface_def(const tdef* def);

// Whether values of the floating-point type live in vector registers;
// never on this target.
bool float_in_vector_registers(const tdef* def);

// ---------------------------------------------------------------------------
// The table of standard types: 108 slots through which every part of the
// compiler reaches the predefined types.  Filled when the system unit is
// set up, completed on demand, cleared when the compiler ends.
//
// Every slot is typed by the definition base class tdef: most kinds held
// here (pointers, ordinals, strings, arrays, records, classes, routine
// types) are classes of later units; users cast to the kind they know the
// slot holds.  The comment of each slot names what it holds where the name
// alone does not.

inline constexpr int32_t global_def_slot_count = 108;

enum tglobaldefslot : uint8_t {
  gds_void_pointer,                      // 0: the untyped pointer (pointer definition)
  gds_char_pointer,                      // 1: pointer to ansichar
  gds_widechar_pointer,                  // 2: pointer to widechar
  gds_code_pointer,                      // 3: the code-pointer type; set to void_pointer
  gds_second_code_pointer,               // 4: the second code-pointer type; set to void_pointer
  gds_parentfp_void_pointer,             // 5: pointer type of parent-frame parameters
  gds_wasm_void_externref,               // 6: WebAssembly external reference to void
  gds_undefined_def,                     // 7: tundefineddef
  gds_formal_def,                        // 8: untyped formal parameters (formal definition)
  gds_typedformal_def,                   // 9: typed formal parameters (formal definition)
  gds_void_def,                          // 10: the void ordinal
  gds_ansichar_def,                      // 11
  gds_widechar_def,                      // 12
  gds_system_char_def,                   // 13: the system unit's CHAR, looked up on first use
  gds_boolean_def,                       // 14
  gds_boolean8_def,                      // 15
  gds_boolean16_def,                     // 16
  gds_boolean32_def,                     // 17
  gds_boolean64_def,                     // 18
  gds_bytebool_def,                      // 19
  gds_wordbool_def,                      // 20
  gds_longbool_def,                      // 21
  gds_qwordbool_def,                     // 22
  gds_byte_def,                          // 23
  gds_shortint_def,                      // 24
  gds_word_def,                          // 25
  gds_smallint_def,                      // 26
  gds_uint24_def,                        // 27
  gds_sint24_def,                        // 28
  gds_ulong_def,                         // 29
  gds_longint_def,                       // 30
  gds_uint40_def,                        // 31
  gds_sint40_def,                        // 32
  gds_uint48_def,                        // 33
  gds_sint48_def,                        // 34
  gds_uint56_def,                        // 35
  gds_sint56_def,                        // 36
  gds_qword_def,                         // 37
  gds_int64_def,                         // 38
  gds_uint128_def,                       // 39
  gds_int128_def,                        // 40
  gds_s32real_def,                       // 41
  gds_s64real_def,                       // 42
  gds_s80real_def,                       // 43
  gds_sc80real_def,                      // 44
  gds_s64currency_def,                   // 45
  gds_shortstring_def,                   // 46
  gds_longstring_def,                    // 47
  gds_ansistring_def,                    // 48
  gds_widestring_def,                    // 49
  gds_unicodestring_def,                 // 50
  gds_openshortstring_def,               // 51
  gds_openchararray_def,                 // 52
  gds_file_def,                          // 53
  gds_methodpointer_def,                 // 54
  gds_nestedprocpointer_def,             // 55
  gds_hresult_def,                       // 56
  gds_ttypekind_def,                     // 57
  gds_variant_def,                       // 58: only when the system unit offers variants
  gds_olevariant_def,                    // 59: only when the system unit offers variants
  gds_native_sint_def,                   // 60: integer alias: longint
  gds_native_uint_def,                   // 61: integer alias: ulong
  gds_os_sint_def,                       // 62: integer alias: longint
  gds_os_uint_def,                       // 63: integer alias: ulong
  gds_alu_sint_def,                      // 64: integer alias: int64
  gds_alu_uint_def,                      // 65: integer alias: qword
  gds_size_uint_def,                     // 66: integer alias: ulong
  gds_size_sint_def,                     // 67: integer alias: longint
  gds_ptr_uint_def,                      // 68: pointer-sized unsigned integer
  gds_ptr_sint_def,                      // 69: pointer-sized signed integer
  gds_codeptr_uint_def,                  // 70: code-pointer-sized unsigned integer
  gds_codeptr_sint_def,                  // 71: code-pointer-sized signed integer
  gds_vtbl_ptr_type_def,                 // 72
  gds_vtblarray_def,                     // 73
  gds_pvmt_def,                          // 74
  gds_setjmp_result_def,                 // 75: result type of zek_setjmp, looked up on first use
  gds_tobject_def,                       // 76: TOBJECT, remembered while the system unit loads
  gds_tcustomattribute_def,              // 77: TCUSTOMATTRIBUTE, looked up on first use
  gds_iunknown_def,                      // 78: IUNKNOWN, remembered while the system unit loads
  gds_idispatch_def,                     // 79: IDISPATCH, remembered while the system unit loads
  gds_tguid_def,                         // 80: TGUID record of the system unit
  gds_jmp_buf_def,                       // 81: JMP_BUF record of the system unit
  gds_texceptaddr_def,                   // 82: TEXCEPTADDR record of the system unit
  gds_objc_pclass_def,                   // 83: POBJC_CLASS of unit OBJC
  gds_objc_psuper_def,                   // 84: POBJC_SUPER of unit OBJC
  gds_objc_id_def,                       // 85: ID of unit OBJC
  gds_objc_sel_def,                      // 86: SEL of unit OBJC
  gds_objc_object_def,                   // 87: OBJC_OBJECT of unit OBJC
  gds_objc_protocol_def,                 // 88: the Objective-C class PROTOCOL
  gds_ns_fast_enumeration_protocol_def,  // 89: NSFASTENUMERATIONPROTOCOL
  gds_ns_fast_enumeration_state_def,     // 90: NSFASTENUMERATIONSTATE
  gds_java_jlobject_def,                 // 91: JLOBJECT
  gds_java_jlthrowable_def,              // 92: JLTHROWABLE
  gds_java_base_record_def,              // 93: ZEKBASERECORDTYPE
  gds_java_jlstring_def,                 // 94: JLSTRING
  gds_java_jlenum_def,                   // 95: JLENUM
  gds_java_juenumset_def,                // 96: JUENUMSET
  gds_java_bitset_def,                   // 97: ZEKBITSET
  gds_java_ansistring_class_def,         // 98: ANSISTRINGCLASS
  gds_java_shortstring_class_def,        // 99: SHORTSTRINGCLASS
  gds_java_base_procvar_def,             // 100: ZEKBASEPROCVARTYPE
  gds_reserved_101_def,                  // 101: reserved
  gds_reserved_102_def,                  // 102: reserved
  gds_reserved_103_def,                  // 103: reserved
  gds_reserved_104_def,                  // 104: reserved
  gds_reserved_105_def,                  // 105: reserved
  gds_reserved_106_def,                  // 106: reserved
  gds_reserved_107_def,                  // 107: reserved
};

extern tdef* global_def_slots[global_def_slot_count];

// The internal type-symbol name under which the system unit provides the
// slot's type; empty for the slots filled in other ways.
extern const char* const global_def_slot_names[global_def_slot_count];

// Each slot by name.
inline tdef*& void_pointer = global_def_slots[gds_void_pointer];
inline tdef*& char_pointer = global_def_slots[gds_char_pointer];
inline tdef*& widechar_pointer = global_def_slots[gds_widechar_pointer];
inline tdef*& code_pointer = global_def_slots[gds_code_pointer];
inline tdef*& second_code_pointer = global_def_slots[gds_second_code_pointer];
inline tdef*& parentfp_void_pointer = global_def_slots[gds_parentfp_void_pointer];
inline tdef*& wasm_void_externref = global_def_slots[gds_wasm_void_externref];
inline tdef*& undefined_def = global_def_slots[gds_undefined_def];
inline tdef*& formal_def = global_def_slots[gds_formal_def];
inline tdef*& typedformal_def = global_def_slots[gds_typedformal_def];
inline tdef*& void_def = global_def_slots[gds_void_def];
inline tdef*& ansichar_def = global_def_slots[gds_ansichar_def];
inline tdef*& widechar_def = global_def_slots[gds_widechar_def];
inline tdef*& system_char_def = global_def_slots[gds_system_char_def];
inline tdef*& boolean_def = global_def_slots[gds_boolean_def];
inline tdef*& boolean8_def = global_def_slots[gds_boolean8_def];
inline tdef*& boolean16_def = global_def_slots[gds_boolean16_def];
inline tdef*& boolean32_def = global_def_slots[gds_boolean32_def];
inline tdef*& boolean64_def = global_def_slots[gds_boolean64_def];
inline tdef*& bytebool_def = global_def_slots[gds_bytebool_def];
inline tdef*& wordbool_def = global_def_slots[gds_wordbool_def];
inline tdef*& longbool_def = global_def_slots[gds_longbool_def];
inline tdef*& qwordbool_def = global_def_slots[gds_qwordbool_def];
inline tdef*& byte_def = global_def_slots[gds_byte_def];
inline tdef*& shortint_def = global_def_slots[gds_shortint_def];
inline tdef*& word_def = global_def_slots[gds_word_def];
inline tdef*& smallint_def = global_def_slots[gds_smallint_def];
inline tdef*& uint24_def = global_def_slots[gds_uint24_def];
inline tdef*& sint24_def = global_def_slots[gds_sint24_def];
inline tdef*& ulong_def = global_def_slots[gds_ulong_def];
inline tdef*& longint_def = global_def_slots[gds_longint_def];
inline tdef*& uint40_def = global_def_slots[gds_uint40_def];
inline tdef*& sint40_def = global_def_slots[gds_sint40_def];
inline tdef*& uint48_def = global_def_slots[gds_uint48_def];
inline tdef*& sint48_def = global_def_slots[gds_sint48_def];
inline tdef*& uint56_def = global_def_slots[gds_uint56_def];
inline tdef*& sint56_def = global_def_slots[gds_sint56_def];
inline tdef*& qword_def = global_def_slots[gds_qword_def];
inline tdef*& int64_def = global_def_slots[gds_int64_def];
inline tdef*& uint128_def = global_def_slots[gds_uint128_def];
inline tdef*& int128_def = global_def_slots[gds_int128_def];
inline tdef*& s32real_def = global_def_slots[gds_s32real_def];
inline tdef*& s64real_def = global_def_slots[gds_s64real_def];
inline tdef*& s80real_def = global_def_slots[gds_s80real_def];
inline tdef*& sc80real_def = global_def_slots[gds_sc80real_def];
inline tdef*& s64currency_def = global_def_slots[gds_s64currency_def];
inline tdef*& shortstring_def = global_def_slots[gds_shortstring_def];
inline tdef*& longstring_def = global_def_slots[gds_longstring_def];
inline tdef*& ansistring_def = global_def_slots[gds_ansistring_def];
inline tdef*& widestring_def = global_def_slots[gds_widestring_def];
inline tdef*& unicodestring_def = global_def_slots[gds_unicodestring_def];
inline tdef*& openshortstring_def = global_def_slots[gds_openshortstring_def];
inline tdef*& openchararray_def = global_def_slots[gds_openchararray_def];
inline tdef*& file_def = global_def_slots[gds_file_def];
inline tdef*& methodpointer_def = global_def_slots[gds_methodpointer_def];
inline tdef*& nestedprocpointer_def = global_def_slots[gds_nestedprocpointer_def];
inline tdef*& hresult_def = global_def_slots[gds_hresult_def];
inline tdef*& ttypekind_def = global_def_slots[gds_ttypekind_def];
inline tdef*& variant_def = global_def_slots[gds_variant_def];
inline tdef*& olevariant_def = global_def_slots[gds_olevariant_def];
inline tdef*& native_sint_def = global_def_slots[gds_native_sint_def];
inline tdef*& native_uint_def = global_def_slots[gds_native_uint_def];
inline tdef*& os_sint_def = global_def_slots[gds_os_sint_def];
inline tdef*& os_uint_def = global_def_slots[gds_os_uint_def];
inline tdef*& alu_sint_def = global_def_slots[gds_alu_sint_def];
inline tdef*& alu_uint_def = global_def_slots[gds_alu_uint_def];
inline tdef*& size_uint_def = global_def_slots[gds_size_uint_def];
inline tdef*& size_sint_def = global_def_slots[gds_size_sint_def];
inline tdef*& ptr_uint_def = global_def_slots[gds_ptr_uint_def];
inline tdef*& ptr_sint_def = global_def_slots[gds_ptr_sint_def];
inline tdef*& codeptr_uint_def = global_def_slots[gds_codeptr_uint_def];
inline tdef*& codeptr_sint_def = global_def_slots[gds_codeptr_sint_def];
inline tdef*& vtbl_ptr_type_def = global_def_slots[gds_vtbl_ptr_type_def];
inline tdef*& vtblarray_def = global_def_slots[gds_vtblarray_def];
inline tdef*& pvmt_def = global_def_slots[gds_pvmt_def];
inline tdef*& setjmp_result_def = global_def_slots[gds_setjmp_result_def];
inline tdef*& tobject_def = global_def_slots[gds_tobject_def];
inline tdef*& tcustomattribute_def = global_def_slots[gds_tcustomattribute_def];
inline tdef*& iunknown_def = global_def_slots[gds_iunknown_def];
inline tdef*& idispatch_def = global_def_slots[gds_idispatch_def];
inline tdef*& tguid_def = global_def_slots[gds_tguid_def];
inline tdef*& jmp_buf_def = global_def_slots[gds_jmp_buf_def];
inline tdef*& texceptaddr_def = global_def_slots[gds_texceptaddr_def];
inline tdef*& objc_pclass_def = global_def_slots[gds_objc_pclass_def];
inline tdef*& objc_psuper_def = global_def_slots[gds_objc_psuper_def];
inline tdef*& objc_id_def = global_def_slots[gds_objc_id_def];
inline tdef*& objc_sel_def = global_def_slots[gds_objc_sel_def];
inline tdef*& objc_object_def = global_def_slots[gds_objc_object_def];
inline tdef*& objc_protocol_def = global_def_slots[gds_objc_protocol_def];
inline tdef*& ns_fast_enumeration_protocol_def =
    global_def_slots[gds_ns_fast_enumeration_protocol_def];
inline tdef*& ns_fast_enumeration_state_def = global_def_slots[gds_ns_fast_enumeration_state_def];
inline tdef*& java_jlobject_def = global_def_slots[gds_java_jlobject_def];
inline tdef*& java_jlthrowable_def = global_def_slots[gds_java_jlthrowable_def];
inline tdef*& java_base_record_def = global_def_slots[gds_java_base_record_def];
inline tdef*& java_jlstring_def = global_def_slots[gds_java_jlstring_def];
inline tdef*& java_jlenum_def = global_def_slots[gds_java_jlenum_def];
inline tdef*& java_juenumset_def = global_def_slots[gds_java_juenumset_def];
inline tdef*& java_bitset_def = global_def_slots[gds_java_bitset_def];
inline tdef*& java_ansistring_class_def = global_def_slots[gds_java_ansistring_class_def];
inline tdef*& java_shortstring_class_def = global_def_slots[gds_java_shortstring_class_def];
inline tdef*& java_base_procvar_def = global_def_slots[gds_java_base_procvar_def];
inline tdef*& reserved_101_def = global_def_slots[gds_reserved_101_def];
inline tdef*& reserved_102_def = global_def_slots[gds_reserved_102_def];
inline tdef*& reserved_103_def = global_def_slots[gds_reserved_103_def];
inline tdef*& reserved_104_def = global_def_slots[gds_reserved_104_def];
inline tdef*& reserved_105_def = global_def_slots[gds_reserved_105_def];
inline tdef*& reserved_106_def = global_def_slots[gds_reserved_106_def];
inline tdef*& reserved_107_def = global_def_slots[gds_reserved_107_def];

// Sets all 108 slots to nil; called once, when the compiler ends.
void clear_global_def_slots();
// Slots 3 and 4 := void_pointer, once the system types exist.
void set_code_pointer_slots();
// Slots 60 to 67 := the integer aliases the target fixes: longint, ulong,
// longint, ulong, int64, qword, ulong, longint.
void set_integer_alias_slots();
// Slots 68 to 71 by the size of void_pointer: 2 gives word and smallint, 4
// ulong and longint, 8 qword and int64.  Another size (or no void_pointer)
// is internal error 2016100301 (for 68 and 69) or 2015112106 (70 and 71).
void set_pointer_sized_integer_slots();
// Slots 13, 75 and 77, looked up the first time they are asked for: the
// system unit's CHAR, the result type of its routine zek_setjmp, and its
// TCUSTOMATTRIBUTE.  Nil while the system unit is not loaded or lacks the
// type; a missing zek_setjmp is fatal 6046.
tdef* demand_system_char_def();
tdef* demand_setjmp_result_def();
tdef* demand_tcustomattribute_def();
// Slots 83 to 87 := POBJC_CLASS, POBJC_SUPER, ID, SEL and OBJC_OBJECT of
// unit OBJC; a missing one is fatal 6050.
void bind_objc_base_types();
// Only while slot 89 is empty: slots 89 and 90 := NSFASTENUMERATIONPROTOCOL
// and NSFASTENUMERATIONSTATE of unit IPHONEALL (iOS targets) or COCOAALL;
// nil, without a message, when not found.
void bind_cocoa_types();

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_def_freed_while_owned = 200612311;
inline constexpr int32_t ie_def_scope_missing = 200602044;
inline constexpr int32_t ie_def_scope_sealed = 2015022301;
inline constexpr int32_t ie_reusable_def_owned = 2015111503;
inline constexpr int32_t ie_generic_param_refs_missing = 2014052302;
inline constexpr int32_t ie_generic_param_refs_count = 2014052303;
inline constexpr int32_t ie_generic_param_ref_kind = 2026121411;
inline constexpr int32_t ie_def_written_without_id = 2015101401;
inline constexpr int32_t ie_generic_param_refs_unwritten = 2014052305;
inline constexpr int32_t ie_generic_tokens_twice = 200512131;
inline constexpr int32_t ie_open_generic_param_kind = 2014050903;
inline constexpr int32_t ie_bound_generic_param_kind = 2014050904;
inline constexpr int32_t ie_error_def_written = 200411063;
inline constexpr int32_t ie_pointer_sized_integer = 2016100301;
inline constexpr int32_t ie_code_pointer_sized_integer = 2015112106;

// Whether the type is a generic parameter: still undefined, or a constraint.
inline bool is_generic_parameter_type(const tdef* def) {
  return def != nullptr &&
         (def->kind == undefineddef || def->def_options.contains(df_genconstraint));
}

// A routine or a routine variable type.
inline bool is_routine_type(const tdef* def) {
  return def != nullptr && (def->kind == procdef || def->kind == procvardef);
}

#endif
