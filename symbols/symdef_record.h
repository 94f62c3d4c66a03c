#ifndef ZEK_SYMBOLS_SYMDEF_RECORD_H
#define ZEK_SYMBOLS_SYMDEF_RECORD_H

// Structured types with named members: the common base of records and
// object-like types (tabstractrecorddef), and records (trecorddef).
//
// A structured type owns its member table (a record or object table) in
// which the fields, methods, properties and nested types live and in which
// the field layout is kept.  A distinct copy of a type ("type TB = type
// TA", df_copied_def) shares the table of the type it was copied from
// (tables are reference counted).  The base holds the type's names, its
// object options and extended-type-information directive, the name shown
// in messages (with the parameters of a specialisation), the lookups a
// for-in loop needs and the check for methods declared but never
// implemented.  Records add compiler-made records for internal data,
// appending fields, their unit-file entry (45) and the remembering of a few
// records of the system unit in the standard type table.
//
// Records are created through the class-reference variable crecorddef:
//
//   trecorddef* rec = crecorddef->create(ctor_def_create_compiler_record{}, "", 0, 1);
//   rec->append_field("", longint_def);
//
// Entry 45 after the common part of every definition: the structured-type
// part (name, import library, object options, RTTI directive), then for a
// copy only the reference of the record it was copied from, otherwise the
// layout values of the member table; the target extras close the entry and,
// unless the record is a copy, the member table follows as sub-entries.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/classref.h"
#include "base/constexp.h"
#include "base/settypes.h"
#include "symbols/symconst.h"
#include "symbols/symdef.h"
#include "symbols/symppu.h"
#include "symbols/symtable.h"

class tmodule;
class tnode;
class tprocdef;
class tpropertysym;
class tfieldvarsym;
class tsym;
enum tproctypeoption : uint8_t;

// ---------------------------------------------------------------------------
// Extended type information directive; stored bytes

enum trtti_clause : uint8_t { rtc_none, rtc_inherit, rtc_explicit };

enum trtti_visibility : uint8_t { rv_private, rv_protected, rv_public, rv_published };
using trtti_visibilities = tenumset<trtti_visibility, 4>;

// The index of rtti_visibilities.
enum trtti_option : uint8_t { ro_methods, ro_fields, ro_properties };
inline constexpr int trtti_option_count = 3;
using trtti_visibility_sets = std::array<trtti_visibilities, trtti_option_count>;

// ---------------------------------------------------------------------------
// Variant parts of records (built by the declaration parser, never stored)

struct tvariantrecdesc;

// One branch of a variant part: its selector values and the variant part
// nested in it (nil when none).
struct tvariantrecbranch {
  std::vector<Tconstexprint> values;
  std::unique_ptr<tvariantrecdesc> nested;
};

struct tvariantrecdesc {
  tsym* selector = nullptr;  // the selector field; nil without one
  tderef selector_ref;
  std::vector<tvariantrecbranch> branches;
};

// ---------------------------------------------------------------------------
// Constructor tags of the compiler-made records (see base/classref.h)

struct ctor_def_create_compiler_record {};
struct ctor_def_create_compiler_record_in {};

// The name a compiler-made record without a name gets, before its list
// index as 8 hexadecimal digits.
inline constexpr std::string_view internal_record_name_prefix = "$InternalRec";

// ---------------------------------------------------------------------------
// Structured types

class tabstractrecorddef : public tstoreddef {
public:
  // The stored-definition part (registered with the flag); struct_name is
  // the name in upper case, struct_real_name the name as given (each cut
  // to 255 characters); no object options; the import library is the
  // current module's namespace, with every "." replaced by "/".
  tabstractrecorddef(std::string_view name, tdeftyp kind, bool do_register);
  // Loads the common part of a definition's entry and the structured-type
  // part.
  tabstractrecorddef(tdeftyp kind, Tcompilerppufile& ppufile);
  // Releases the member table, frees the initialisation code of the typed
  // constants.
  ~tabstractrecorddef() override;

  // --- Operations added here

  // Unless the type is a copy: error 5005 (or warning 5064) for every
  // method of the member table declared but never implemented.
  virtual void check_unresolved_methods();
  // For for-in loops: the public GetEnumerator function returning a class,
  // object, COM or CORBA interface or record; the MoveNext method (marked
  // as such, or a public MOVENEXT function of a Boolean result without
  // required parameters); the Current property (marked as such, or a
  // public readable CURRENT property).  Nil when there is none.
  virtual tprocdef* find_enumerator_getter();
  virtual tprocdef* find_enumerator_move_next();
  virtual tpropertysym* find_enumerator_current();
  // Stores the three visibility sets; the clause becomes rtc_explicit
  // whatever was given (object types keep the clause and merge inherited
  // sets).
  virtual void apply_rtti_directive(trtti_clause clause, const trtti_visibility_sets& visibilities);

  // --- Operations of tdef and tstoreddef

  // The member table's, unless the type is a copy.
  void encode_implementation_references() override;
  void resolve_implementation_references() override;
  // gs_record: the member table; nil for every other kind.
  TSymtable* own_symtable(tgetsymtable which) const override;
  // The common part, then the structured-type part.
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // --- Queries

  // Replaces struct_real_name; struct_name stays.
  void set_name(std::string_view name);
  // The first routine definition of that kind among the routine symbols of
  // the member table, in table order; nil when none.
  tprocdef* find_method_of_kind(tproctypeoption kind) const;
  bool is_bit_packed() const;
  // An instance field whose type lives in floating-point registers, or a
  // record that contains one (searched recursively).
  bool contains_float_field() const;
  // The type's name in messages, computed once: the generic's name with
  // the module-qualified parameters of a specialisation in angle brackets,
  // one comma per parameter for an open generic, otherwise the enclosing
  // types and the name.  At most 255 characters; internal errors
  // 2014121201, 2014121202, 2014121203 and 2020042501 for inconsistent
  // specialisations.
  std::string readable_name() const;

  mutable std::string readable_name_cache;  // empty until first requested
  std::string struct_name;                  // upper case
  std::string struct_real_name;             // as declared
  std::unique_ptr<std::string> import_lib_name;  // nil when none
  // The members and the field layout: owned (released through its
  // reference count), shared with a copied type.
  tabstractrecordsymtable* member_table = nullptr;
  tabstractrecorddef* copied_from = nullptr;  // with df_copied_def
  tderef copied_from_ref;
  tobjectoptions object_options;
  trtti_clause rtti_clause = rtc_none;
  trtti_visibility_sets rtti_visibilities{};
  // Statements initialising the typed constants declared inside the type;
  // owned, nil when none.
  tnode* typed_const_init_code = nullptr;

protected:
  // An unnamed structured type, not registered and without member table,
  // for object-like types made before they have a name.
  explicit tabstractrecorddef(tdeftyp kind);

  // The parameter list of a specialisation's readable name in at most
  // `room` characters.
  std::string readable_parameter_list(int32_t room) const;
};

class trecorddef : public tabstractrecorddef {
public:
  // A registered record of the table; the table's owning definition
  // becomes this record unless the table is shared.
  trecorddef(ctor_def_create, std::string_view name, trecordsymtable* table);
  // A record made by the compiler for internal data, in the current
  // module's implementation table (or its interface table when it has
  // none).  See below.
  trecorddef(ctor_def_create_compiler_record, std::string_view name, int8_t packing,
             int8_t min_alignment);
  // A record made by the compiler for internal data, in the target table,
  // built while the scope stack is set aside: its own record table of the
  // packing and minimum alignment; an empty name becomes "$InternalRec"
  // and its list index in the current module; a given name gets an
  // internal type symbol in the target table.  No type information is
  // ever generated for it (ds_rtti_table_written, ds_init_table_written),
  // and it is df_internal.
  trecorddef(ctor_def_create_compiler_record_in, std::string_view name, int8_t packing,
             int8_t min_alignment, TSymtable* target);
  // Entry 45 up to the target extras.  A record that is not a copy has a
  // new record table holding the stored layout values; its entries follow
  // the target extras and are read by load_member_table.
  trecorddef(ctor_def_load, Tcompilerppufile& ppufile);

  // --- Operations of tdef and tstoreddef

  // A copy stores the record it was copied from (the shared table's owner);
  // any other record the references of its table.
  void encode_references() override;
  // A copy shares the table of the record it was copied from again.  A
  // record of the system unit named TGUID, JMP_BUF or TEXCEPTADDR fills its
  // slot of the standard type table while that is empty.
  void resolve_references() override;
  // "<record type>" without type symbol, else "<record type " + the
  // readable type name + ">".
  std::string display_name() const override;
  // The table's data_size and largest_field_alignment.
  int64_t byte_size() const override;
  int32_t natural_alignment() const override;
  // Declared management operators, or contents that need them.
  bool needs_init_final() const override;
  bool has_separate_init_info(bool check_parent) const override;
  bool has_field_layout() const override;
  // A new record sharing this record's table, df_copied_def.
  tstoreddef* duplicate() override;
  // Entry 45, then (unless a copy) the member table.
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // --- Operations added here

  // The member table's entries, after the target extras of entry 45;
  // nothing for a copy.
  void load_member_table(Tcompilerppufile& ppufile);
  // A value field of the type named by the name, or "$f" + the number of
  // symbols in the table, laid out at the end with vis_hidden.
  tfieldvarsym* append_field(std::string_view name, tdef* type);
  // One unnamed field per type, in order.
  void append_fields(std::span<tdef* const> types);

  trecordsymtable* record_table() const;

  // Descriptor of the variant part; nil when none.
  std::unique_ptr<tvariantrecdesc> variant_desc;
  bool has_variant_part = false;

private:
  // The compiler-made record, with the scope stack set aside by the
  // caller.
  struct tstackaside;
  trecorddef(const tstackaside& aside, std::string_view name, int8_t packing, int8_t min_alignment,
             TSymtable* target);
};

// ---------------------------------------------------------------------------
// Class-reference variable

using trecorddefclass = TClassObject<
    trecorddef, TClassCtor<ctor_def_create, trecorddef, std::string_view, trecordsymtable*>,
    TClassCtor<ctor_def_create_compiler_record, trecorddef, std::string_view, int8_t, int8_t>,
    TClassCtor<ctor_def_create_compiler_record_in, trecorddef, std::string_view, int8_t, int8_t,
               TSymtable*>,
    TClassCtor<ctor_def_load, trecorddef, Tcompilerppufile&>>;

extern const trecorddefclass* crecorddef;
extern const TClassOf<trecorddef, trecorddefclass> trecorddef_class;

// Start-up of the record definitions (runs once; later calls do nothing):
// runs init_symdef and init_symvar, fills crecorddef when it is still
// empty and installs the loader of entry 45 in def_entry_loaders.
void init_symdef_record();

// A copied record whose stored reference names no structured type.
inline constexpr int32_t ie_copied_record_without_source = 2026031601;
// A compiler-made record without a table to go into.
inline constexpr int32_t ie_compiler_record_without_table = 2026031602;
inline constexpr int32_t ie_readable_name_without_dollar = 2014121201;
inline constexpr int32_t ie_readable_parameters_room = 2014121203;
inline constexpr int32_t ie_readable_parameter_module = 2014121202;
inline constexpr int32_t ie_readable_parameter_kind = 2020042501;

#endif
