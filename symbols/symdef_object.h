#ifndef ZEK_SYMBOLS_SYMDEF_OBJECT_H
#define ZEK_SYMBOLS_SYMDEF_OBJECT_H

// Object-like types: classes, old-style objects, the interface kinds,
// helpers and the Objective-C and Java kinds (tobjectdef), and the
// interfaces a class implements (TImplementedInterface).
//
// An object type extends the structured-type base with its kind, its
// parent, the entries of its class table (VMT) and the hidden field that
// points to the table, the implemented interfaces and the interface
// identity (GUID and IID text).
//
//   tobjectdef* base = cobjectdef->create(ctor_def_create{}, odt_class, "TBase", nullptr, true);
//   tobjectdef* derived = cobjectdef->create(ctor_def_create{}, odt_class, "TDerived", base, true);
//   derived->add_implemented_interface(some_interface, true);
//
// Entry 48 after the structured-type part: kind, helper kind, external
// name, the table's layout values, the class-table field and the parent,
// for COM, CORBA and dispatch interfaces the GUID and IID text, the
// abstract-method count, for helpers the extended type, the class-table
// entries, the implemented interfaces (when the kind has a list), the
// thunk class of COM and CORBA interfaces and, for a copy, the type it was
// copied from.  The target extras close the entry; unless the type is a
// copy its object table follows.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/classref.h"
#include "base/globutil.h"
#include "symbols/symconst.h"
#include "symbols/symdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symppu.h"

class tfieldvarsym;
class tprocdef;
class tsym;

// The type a helper extends; one stored byte.
enum thelpertype : uint8_t { ht_none, ht_class, ht_record, ht_type };

// How a class provides an implemented interface; one stored byte.
enum tinterfaceentrytype : uint8_t {
  etStandard,
  etVirtualMethodResult,
  etStaticMethodResult,
  etFieldValue,
  etVirtualMethodClass,
  etStaticMethodClass,
  etFieldValueClass,
};

// What the whole-program optimiser learnt about a class-table slot.
enum tvmcallstatic : uint8_t { vmcs_default, vmcs_yes, vmcs_no, vmcs_unreachable };

// One entry of a class table.
struct tvmtentry {
  tprocdef* routine = nullptr;
  tderef routine_ref;
  tvisibility visibility = vis_public;
};

// ---------------------------------------------------------------------------
// Implemented interfaces

class tobjectdef;

// The two constructors of an implemented-interface entry.
struct ctor_intf_create {};
struct ctor_intf_create_from_references {};

class TImplementedInterface {
public:
  // An entry for the interface: no offset yet (-1), etStandard, no
  // mappings, routines or getter.
  TImplementedInterface(ctor_intf_create, tobjectdef* interface);
  // The same with the interface unset and both references given (loading).
  TImplementedInterface(ctor_intf_create_from_references, const tderef& interface_ref,
                        const tderef& getter_ref);
  virtual ~TImplementedInterface() = default;

  // instance_offset when assigned; otherwise, for an interface delegated
  // to a field, that field's offset; otherwise -1.
  int32_t instance_offset_of() const;
  // Method resolution clauses: interface method name to implementing name.
  void map_method_name(std::string_view interface_name, std::string_view implementing_name);
  // The implementing name mapped to the interface method; empty when none.
  std::string mapped_method_name(std::string_view interface_name) const;
  void append_implementing_routine(tprocdef* routine);
  // Whether this entry can use the other entry's method table: both
  // etStandard with routine lists, and every routine of this list is the
  // routine at the same position in the other.  `count` is the number of
  // shared routines.
  bool can_share_table_with(const TImplementedInterface& other, int32_t& count) const;
  // A copy with the stored references reset and a duplicate of every
  // implementing routine.
  std::unique_ptr<TImplementedInterface> copy() const;

  int32_t instance_offset = -1;
  tobjectdef* interface_def = nullptr;
  tderef interface_def_ref;
  tinterfaceentrytype entry_kind = etStandard;
  TImplementedInterface* shared_table_entry = nullptr;
  std::vector<std::pair<std::string, std::string>> name_mappings;
  // Not owned; nil until the first routine is appended.
  std::unique_ptr<std::vector<tprocdef*>> implementing_routines;
  tsym* getter_sym = nullptr;
  tderef getter_sym_ref;
  tfieldvarsym* implementing_field = nullptr;
};

// ---------------------------------------------------------------------------
// Object-like types

class tobjectdef : public tabstractrecorddef {
public:
  // An unnamed, unregistered odt_none definition without a table of its
  // own; a table assigned to member_table afterwards stays owned by
  // whoever made it.
  tobjectdef();
  // The structured-type part (objectdef); an owned object table with the
  // active record packing; the parent attached; a zero GUID for COM,
  // CORBA and dispatch interfaces; an interface list for the kinds that
  // have one.  A helper marks its owner table and the enclosing tables
  // with sto_has_helper.
  tobjectdef(ctor_def_create, tobjecttyp kind, std::string_view name, tobjectdef* parent,
             bool do_register);
  // Entry 48 up to the target extras; the object table (unless a copy) is
  // read by load_member_table.
  tobjectdef(ctor_def_load, Tcompilerppufile& ppufile);
  ~tobjectdef() override;

  // --- Operations of tdef and tstoreddef
  void encode_references() override;
  void resolve_references() override;
  // "<Currently Parsed Class>" without type symbol, else the readable name.
  std::string display_name() const override;
  // void_pointer's for the reference kinds, else the table's values.
  int64_t byte_size() const override;
  int32_t natural_alignment() const override;
  tdef* ancestor_def() const override;
  tpublishproperty can_be_published() const override;
  // A unique alias answers its parent's label; Objective-C classes and
  // protocols the labels of the Objective-C runtime (objc_type_info_label,
  // initrtti: void_pointer's); every other type the stored-definition label.
  std::string type_info_label(trttitype rtti_kind) override;
  // The structured-type part; for Objective-C classes, protocols and class
  // helpers, each routine is registered again under its category-helper
  // symbol.
  void resolve_implementation_references() override;
  bool needs_init_final() const override;
  bool has_separate_init_info(bool check_parent) const override;
  bool has_field_layout() const override;
  // A new type of the same kind, name and parent sharing this type's
  // table (df_copied_def), with copies of the interface identity, the
  // implemented interfaces and the class-table entries.
  tstoreddef* duplicate() override;
  // Marks an instance as created in the module being compiled; unless the
  // type is local to a routine, the whole-program information notes it.
  void note_class_instantiation() override;
  // Entry 48, then (unless a copy) the object table.
  void write_to_unit_file(Tcompilerppufile& ppufile) override;
  // Stores the clause and the sets; rtc_inherit unites each set with the
  // parent's when the parent has a directive.
  void apply_rtti_directive(trtti_clause clause,
                            const trtti_visibility_sets& visibilities) override;
  // The type's own, else the parent's.
  tprocdef* find_enumerator_getter() override;
  tprocdef* find_enumerator_move_next() override;
  tpropertysym* find_enumerator_current() override;
  // The record check except for the interface kinds; error 5022 while
  // the type is still forward.
  void check_unresolved_methods() override;

  // --- Operations added here
  // Every routine of an external C++ class gets the target's C prefix +
  // its mangled name as assembler name; with an import library the
  // routines become imports of the module being compiled, without one
  // (on targets with a library scanner) names the scanner resolves.
  void set_cpp_method_names();
  // Prepares the routines of an Objective-C class, protocol or category:
  // the category-helper symbol "CH$" + name in the enclosing table, the
  // "message" directive (3266), the colon count (5070) and selector name,
  // the varargs checks of a type that is not external (3178); an external
  // type counts its private fields as referenced.
  void prepare_objc_methods();
  // Whether every field, visible parameter and result of the type's
  // routines can be encoded for the Objective-C runtime; error 4092 for
  // each one that cannot.
  bool check_objc_compatible_types();
  void load_member_table(Tcompilerppufile& ppufile);
  // Does nothing when a parent is set; otherwise takes over the parent's
  // inherited options, abstract-method count and, for the kinds whose
  // instance data continues the parent's, the layout and class-table field.
  void attach_parent(tobjectdef* new_parent);
  // The hidden field "_vptr$" + the upper-case name pointing to the class
  // table, laid out at the end of the instance data; nothing for the kinds
  // without such a field.  Internal error 2020100816 when there is one.
  void insert_vmt_pointer_field();
  // The class table's assembler label; note 3023 when the type has none.
  std::string vmt_label_name() const;
  // A zero GUID and empty IID text when the type has none.
  void prepare_interface_guid();
  // 0 for the kinds without class-table field, else that field's offset.
  int32_t vmt_pointer_offset() const;
  // Byte offset of the index-th virtual method in the class table.
  int32_t vmt_slot_offset(int32_t index) const;
  bool is_unique_alias() const;
  // Internal error 2019081401 when this type already has entries.
  void take_vmt_entries_from(const tobjectdef& other);
  tprocdef* nearest_destructor() const;
  // This type or an ancestor implements an interface.
  bool has_interfaces() const;
  TImplementedInterface* add_implemented_interface(tobjectdef* interface, bool prepare_guid);
  int32_t next_dispatch_id();
  // The fields need initialisation or finalisation, or separate
  // initialisation information including the ancestors'.
  bool needs_instance_init() const;
  // The record type describing the class table's layout: the type of the
  // object table's "vmtdef" type symbol (the parent's for a unique
  // alias); internal error 2015052501 when that is no record, or the
  // fatal message naming the unit file the table was read from.
  tdef* vmt_layout_record() const;
  // The field of the class-table layout record that holds the index-th
  // virtual method: one of the size of a code address.  Internal error
  // 2026121701 when there is none, or the fatal message naming the unit
  // file the table was read from.
  tfieldvarsym* vmt_slot_field(int32_t index) const;
  // What the whole-program optimiser learns of the module: a class
  // reference of this class is created; an instance may be created
  // through a class reference (not noted once an instance is created).
  void note_class_ref_created();
  void note_created_via_class_ref();
  // A call of the class-table slot (classes and old-style objects only).
  void note_vmt_entry_use(int32_t index);
  // The kind and parent tests used by the type-compatibility rules.
  bool is_interface_kind() const;
  bool derives_from(const tobjectdef* other) const;

  tobjectdef* parent_def = nullptr;
  // The same slot under the name the older users know.
  tobjectdef*& parent = parent_def;
  int32_t dispatch_id_counter = 0;
  mutable tderef parent_def_ref;
  tdef* extended_def = nullptr;
  tderef extended_def_ref;
  thelpertype helper_kind = ht_none;
  std::unique_ptr<std::string> external_name;  // nil when empty
  std::vector<tvmtentry> vmt_entries;
  std::unique_ptr<std::vector<tvmcallstatic>> static_call_info;
  tfieldvarsym* vmt_field = nullptr;
  tderef vmt_field_ref;
  std::unique_ptr<tguid> interface_guid;
  std::unique_ptr<std::string> interface_guid_text;
  // Present only for the kinds that implement interfaces.
  std::unique_ptr<std::vector<std::unique_ptr<TImplementedInterface>>> implemented_interfaces;
  int32_t abstract_method_count = 0;
  bool writing_debug_record = false;
  bool created_in_module = false;
  bool maybe_created_in_module = false;
  bool classref_created_in_module = false;
  // Whole-program devirtualisation's decision per class-table slot while
  // a program's information is gathered (0 undecided, 1 single target,
  // 2 several targets, 3 never called); nil until it is made.
  std::unique_ptr<std::vector<uint8_t>> vmt_slot_state;
  tobjecttyp object_kind = odt_none;
  tobjectdef* thunk_class_def = nullptr;
  tderef thunk_class_def_ref;

private:
  // Fills the standard type table's slot of a type the compiler needs by
  // name: TObject, IUnknown, IDispatch and the Java base classes of the
  // system unit, and the Objective-C class Protocol of any unit.
  void remember_standard_type();

  // Set by the table-less constructor: the table assigned later is not
  // released with the definition.
  bool borrowed_table_ = false;
};

// Kinds whose values are references (size and alignment of a pointer).
bool object_kind_is_reference(tobjecttyp kind);
// Kinds without a hidden class-table pointer field.
bool object_kind_has_no_vmt_field(tobjecttyp kind);
// COM, CORBA and dispatch interfaces.
bool object_kind_has_guid(tobjecttyp kind);

// ---------------------------------------------------------------------------
// Class-reference variables

using timplementedinterfaceclass =
    TClassObject<TImplementedInterface,
                 TClassCtor<ctor_intf_create, TImplementedInterface, tobjectdef*>,
                 TClassCtor<ctor_intf_create_from_references, TImplementedInterface,
                            const tderef&, const tderef&>>;
extern const timplementedinterfaceclass* cimplementedinterface;
extern const TClassOf<TImplementedInterface, timplementedinterfaceclass>
    timplementedinterface_class;

using tobjectdefclass =
    TClassObject<tobjectdef,
                 TClassCtor<ctor_def_create, tobjectdef, tobjecttyp, std::string_view, tobjectdef*,
                            bool>,
                 TClassCtor<ctor_def_load, tobjectdef, Tcompilerppufile&>>;
extern const tobjectdefclass* cobjectdef;
extern const TClassOf<tobjectdef, tobjectdefclass> tobjectdef_class;

// Start-up of the object definitions (runs once; later calls do nothing):
// runs init_symdef_record, fills cobjectdef and cimplementedinterface when
// they are still empty, and installs the loader of entry 48 in
// def_entry_loaders.
void init_symdef_object();

// The entry of the class or of its nearest ancestor that lists the
// interface among its implemented interfaces; nil when none does.
const TImplementedInterface* implementing_entry(tdef* class_def, tdef* interface_def);

// A second class-table pointer field.
inline constexpr int32_t ie_second_vmt_field = 2020100816;
// Class-table entries copied into a type that already has some.
inline constexpr int32_t ie_vmt_entries_not_empty = 2019081401;
// The init/final question for a kind that has no answer.
inline constexpr int32_t ie_init_final_for_kind = 200108267;
// No class-table layout record.
inline constexpr int32_t ie_no_vmt_layout_record = 2015052501;
// No field of a code address's size for a class-table slot.
inline constexpr int32_t ie_no_vmt_slot_field = 2026121701;
// A copied object type whose stored reference names no object type.
inline constexpr int32_t ie_copied_object_without_source = 2026031611;

// The field of a class-table layout record at the offset of a virtual
// method's slot (tobjectdef.vmt_slot_field), with the same check.
tfieldvarsym* vmt_slot_field_at(const tabstractrecorddef* layout, int32_t offset);

// The type as an object type; nil when it is none.
inline tobjectdef* as_object(tdef* def) {
  return def != nullptr && def->kind == objectdef ? static_cast<tobjectdef*>(def) : nullptr;
}

// A COM or CORBA interface.
inline bool is_com_or_corba(const tobjectdef* def) {
  return def->object_kind == odt_interfacecom || def->object_kind == odt_interfacecorba;
}

#endif
