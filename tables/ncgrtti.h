#ifndef ZEK_TABLES_NCGRTTI_H
#define ZEK_TABLES_NCGRTTI_H

// The run-time type information writer: the tables the runtime library
// reads to name, initialise, copy and finalise values of a type.  Every
// table is a byte-packed record made up field by field with the
// typed-constant builder and ends in the module's al_rtti list under the
// symbol the definition names (tdef.type_info_label: "RTTI_..." for the
// full information, "INIT_..." for a separate initialisation table), with
// a pointer-sized "$indirect" cell beside it through which other tables
// refer to it.
//
// The front end knows the writer as TRTTIWriter (modules/pmodules_driver.h)
// and names tables through it; tcgrttiwriter, installed in rtti_writer_class
// by init_ncgrtti, writes them:
//
//   rtti_writer->write_rtti(def, fullrtti);      // the table and its dependencies
//   write_type_info_of_symtable(table, true);    // every table a unit's interface needs
//
// Split by topic: the framework (walk, names, header, attributes) here in
// ncgrtti.cpp, the bodies of ordinal, string, set, pointer, array and
// variant types in ncgrtti_simple.cpp, routine types, method entries,
// parameter entries and their shared location tables in
// ncgrtti_routine.cpp, records with their field, property and
// management-operator tables in ncgrtti_record.cpp, classes, old-style
// objects, interfaces and helpers in ncgrtti_class.cpp, and the lookup
// tables of enumeration names in ncgrtti_enum.cpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/globals.h"
#include "modules/pmodules_driver.h"
#include "symbols/symconst.h"
#include "symbols/symdef_record.h"

class TSymtable;
class TAsmLabel;
class tabstractprocdef;
class tabstractrecorddef;
class tarraydef;
class tdef;
class tenumdef;
class tenumsym;
class tfloatdef;
class tobjectdef;
class tpropertysym;
class trecorddef;
class torddef;
class tparavarsym;
class tprocdef;
class tprocvardef;
class tsetdef;
class tstringdef;
class ttai_typedconstbuilder;
class trtti_attribute_list;
struct TCGParaLocation;

class tcgrttiwriter : public TRTTIWriter {
public:
  explicit tcgrttiwriter(ctor_rtti_writer_create tag) : TRTTIWriter(tag) {}

  // --- The shared pieces
  void write_rtti(tdef* def, trttitype rtti_kind) override;
  void write_rtti_data(ttai_typedconstbuilder& builder, tdef* def, trttitype rtti_kind) override;
  void write_rtti_reference(ttai_typedconstbuilder& builder, tdef* def,
                            trttitype rtti_kind) override;
  void write_header(ttai_typedconstbuilder& builder, tdef* def, uint8_t type_kind) override;
  void write_rtti_name(ttai_typedconstbuilder& builder, tdef* def) override;
  void write_attribute_table(ttai_typedconstbuilder& builder,
                             trtti_attribute_list* attributes) override;
  void write_attribute_table_of(ttai_typedconstbuilder& builder, tdef* def,
                                trttitype rtti_kind) override;
  void write_comment(ttai_typedconstbuilder& builder, std::string_view text) override;

  // --- Dependencies, written before the table that refers to them
  void write_child_rtti_data(tdef* def, trttitype rtti_kind);
  // Every non-static field's type; for initrtti only managed ones.
  void fields_write_rtti(TSymtable* table, trttitype rtti_kind);
  // The parameter types (element types of open arrays and arrays of
  // const), hidden parameters only when asked.
  void params_write_rtti(tabstractprocdef* def, trttitype rtti_kind, bool include_hidden);
  // Result and parameter types of every overload of every routine symbol.
  void methods_write_rtti(TSymtable* table, trttitype rtti_kind, bool include_hidden);
  // Field and property types of published (or extended-visible) members.
  void published_write_rtti(TSymtable* table, trttitype rtti_kind);

  // --- Bodies of ordinal, string, set, pointer, array and variant types
  void write_ord_body(ttai_typedconstbuilder& builder, torddef* def, trttitype rtti_kind);
  void write_float_body(ttai_typedconstbuilder& builder, tfloatdef* def, trttitype rtti_kind);
  void write_string_body(ttai_typedconstbuilder& builder, tstringdef* def, trttitype rtti_kind);
  void write_set_body(ttai_typedconstbuilder& builder, tsetdef* def, trttitype rtti_kind);
  void write_enum_body(ttai_typedconstbuilder& builder, tenumdef* def, trttitype rtti_kind);
  void write_pointer_body(ttai_typedconstbuilder& builder, tdef* def, trttitype rtti_kind);
  void write_array_body(ttai_typedconstbuilder& builder, tarraydef* def, trttitype rtti_kind);
  void write_variant_body(ttai_typedconstbuilder& builder, tdef* def, trttitype rtti_kind);
  void write_fallback_body(ttai_typedconstbuilder& builder, tdef* def, trttitype rtti_kind);

  // --- Lookup tables of an enumeration's names, after its full table
  void write_lookup_tables(tenumdef* def);
  // The values its tables list, in symbol-table order: those of the
  // (base) enumeration within the def's bounds.
  static std::vector<tenumsym*> listed_enum_values(const tenumdef* def);
  // Whether the values, sorted by value, need the searched ordinal-to-name
  // table: equal values, bounds that are not the first and last value, or
  // more holes between them than there are values.
  static bool enum_names_need_search(const std::vector<tenumsym*>& by_value, int32_t low,
                                     int32_t high);

  // --- Records and old-style objects
  void write_record_body(ttai_typedconstbuilder& builder, trecorddef* def, trttitype rtti_kind);
  // The number of distinct property names of the def and its ancestors
  // whose visibility lies in the mask.
  static int32_t property_name_count(tabstractrecorddef* def, uint32_t visibility_mask);

  // --- Classes, old-style objects, interfaces and helpers
  // The kind byte of an object type's tables (internal error 200611034
  // for a kind without tables).
  static uint8_t object_kind_code(const tobjectdef* def);
  // Kind, name and attribute pointer, then the body of the kind: the class
  // body of classes and helpers, the interface body of interfaces, the
  // object body of old-style objects (and of every kind's initialisation
  // table but the interfaces', which hold the size alone).
  void write_object_kind_body(ttai_typedconstbuilder& builder, tobjectdef* def,
                              trttitype rtti_kind);
  // The field record: own initialisation table (full table of old-style
  // objects), size, for initrtti the Initialize routines of the fields
  // (classes) and a nil pointer, then the field table.
  void write_object_body(ttai_typedconstbuilder& builder, tobjectdef* def, trttitype rtti_kind);
  // Class table, parent (and helped type), published property count, unit
  // name, legacy and extended property tables.
  void write_class_body(ttai_typedconstbuilder& builder, tobjectdef* def);
  // Parent, flags, GUID, thunk class, unit name, then the CORBA
  // identifier, the published properties and the method entries.
  void write_interface_body(ttai_typedconstbuilder& builder, tobjectdef* def);
  // A pointer to the table of (routine, offset) pairs of the fields (the
  // ancestors' too) whose records declare the operator; nil when none.
  void write_mop_offset_table(ttai_typedconstbuilder& builder, tabstractrecorddef* def,
                              tmanagementoperator op);
  // The field count and an entry (type reference, offset) per field; for
  // initrtti only the fields that need initialisation.
  void write_field_table(ttai_typedconstbuilder& builder, tabstractrecorddef* def,
                         trttitype rtti_kind);
  void write_extended_field_table(ttai_typedconstbuilder& builder, tabstractrecorddef* def,
                                  int8_t packing);
  // The legacy (published) or extended property table of the def's own
  // properties whose visibility lies in the mask.
  void write_property_table(ttai_typedconstbuilder& builder, tabstractrecorddef* def,
                            bool extended, uint32_t visibility_mask);
  void write_property_info(ttai_typedconstbuilder& builder, tabstractrecorddef* def,
                           tpropertysym* property, bool extended, uint32_t visibility_mask);
  // The record operators table after a record's initialisation table.
  void write_record_operators(trecorddef* def, TAsmLabel* label);
  // Writes the record operators tables the last table asked for.
  void flush_record_operators();

  // --- Routine types, methods and parameters
  void write_procvar_body(ttai_typedconstbuilder& builder, tprocvardef* def,
                          trttitype rtti_kind);
  // The method entries of a table (non-extended: with the two counts).
  void write_method_entries(ttai_typedconstbuilder& builder, TSymtable* table, bool extended,
                            uint32_t visibility_mask);
  void write_parameter_entry(ttai_typedconstbuilder& builder, tparavarsym* parameter);
  // A pointer to the module's shared table of the location's parts; nil
  // for a location without parts.
  void write_parameter_locations(ttai_typedconstbuilder& builder,
                                 const TCGParaLocation* first_part);
  // The extended method table of a record or class.
  void write_method_table(ttai_typedconstbuilder& builder, tabstractrecorddef* def,
                          int8_t packing);
  static uint8_t method_kind_code(const tabstractprocdef* def);
  static uint8_t calling_convention_code(tproccalloption calling_convention);
  void write_calling_convention(ttai_typedconstbuilder& builder, tabstractprocdef* def);
  static uint16_t parameter_flags(const tparavarsym* parameter);

  // The mask over tvisibility values that selects the visibilities of a
  // trtti_visibility set; the published-only mask.
  static uint32_t visibility_mask_of(const trtti_visibilities& visibilities);
  static uint32_t published_mask() { return 1u << vis_published; }

protected:
  // The "$rtti_..." and anonymous records of the bodies use the writer's
  // packing and alignment.
  void open_record(ttai_typedconstbuilder& builder, std::string_view name);
  void open_record_packed(ttai_typedconstbuilder& builder, std::string_view name,
                          int8_t packing);
  // min(data_alignment, 4), used by the record of routine entries.
  int32_t small_alignment() const;
  // A nil pointer field.
  void emit_nil(ttai_typedconstbuilder& builder);

  // Records whose operators table follows the table being written, with
  // the label the table refers to it by.
  std::vector<std::pair<trecorddef*, TAsmLabel*>> pending_record_operators;
};

// Installs tcgrttiwriter as the writer the compiler makes at start.
void init_ncgrtti();

#endif
