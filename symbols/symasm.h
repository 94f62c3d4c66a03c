#ifndef ZEK_SYMBOLS_SYMASM_H
#define ZEK_SYMBOLS_SYMASM_H

// Assembler names and compiler-made types.
//
// Every routine, variable, type-information table and other global object
// the compiler emits gets an assembler name that is unique across the
// modules of a program and stable between compilations, because other
// units' object files refer to it.  build_assembler_name makes it from the
// chain of scopes the object sits in:
//
//   [type prefix "_$"] unit name (or "P$" + program name for a program's
//   own implementation table) ["$_$" inner part] ["_$$_" suffix]
//
// where the inner part names the enclosing routines (lookup key plus
// parameter suffix, joined by "_") and records or objects (upper-case name
// followed by "_$_"), outermost first.  Over-long parts are replaced by
// "$H" and 11 characters of their 64-bit FNV-1a hash, and a result longer
// than 126 characters keeps its first 113 characters, then "$H" and the
// hash of the whole name.  Examples: "RTTI_$SYSUTILS_$$_TFOO",
// "U1$_$FOO_$$_X", "P$DEMO_$$_COUNT".
//
// This unit also makes, on demand and at most once per name and module,
// the internal record types the table generators and the thread-variable
// support use ("$rtti_ord_inner$4", "$threadvar_record$0000002A" ...), and
// the ansi-string type of the current source code page.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/globals.h"

class tdef;
class tmodule;
class TSymtable;
class trecorddef;
class tarraydef;
class tstringdef;
class tfieldvarsym;

// ---------------------------------------------------------------------------
// Internal type names

// The compiler-made types that are looked up and created by name.
enum tinternaltypeprefix : uint8_t {
  itp_1byte,
  itp_emptyrec,
  itp_llvmstruct,
  itp_vmt_tstringmesssagetable,
  itp_vmt_msgint_table_entries,
  itp_vmt_tmethod_name_table,
  itp_vmt_intern_msgint_table,
  itp_vmt_intern_tmethodnamerec,
  itp_vmt_intern_tmethodnametable,
  itp_vmt_afterconstruction_local,
  itp_rttidef,
  itp_rtti_header,
  itp_rtti_outer,
  itp_rtti_case,
  itp_rtti_common_data,
  itp_rtti_prop,
  itp_rtti_ansistr,
  itp_rtti_attr_list,
  itp_rtti_attr_entry,
  itp_rtti_ord_outer,
  itp_rtti_ord_middle,
  itp_rtti_ord_inner,
  itp_rtti_ord_64bit,
  itp_rtti_normal_array,
  itp_rtti_normal_array_inner,
  itp_rtti_dyn_array,
  itp_rtti_dyn_array_inner,
  itp_rtti_pointer,
  itp_rtti_classref,
  itp_rtti_float,
  itp_rtti_proc_param,
  itp_rtti_enum_size_start_rec,
  itp_rtti_enum_size_start_rec2,
  itp_rtti_enum_min_max_rec,
  itp_rtti_enum_basetype_array_rec,
  itp_rtti_ref,
  itp_rtti_set_outer,
  itp_rtti_set_middle,
  itp_rtti_set_inner,
  itp_rtti_record,
  itp_rtti_record_inner,
  itp_init_mop_offset_entry,
  itp_threadvar_record,
  itp_objc_method_list,
  itp_objc_proto_list,
  itp_objc_cat_methods,
  itp_objc_prot_ext_methods,
  itb_objc_nf_ivars,
  itb_objc_nf_category,
  itb_objc_nf_class_ro_part,
  itb_objc_nf_meta_class,
  itb_objc_nf_class,
  itb_objc_fr_protocol_ext,
  itb_objc_fr_protocol,
  itb_objc_fr_category,
  itb_objc_fr_meta_class,
  itb_objc_fr_class,
  itp_vardisp_calldesc,
  itp_extended_rtti_table,
  itp_extended_rtti_field,
};
inline constexpr int tinternaltypeprefix_count = 60;

// The type name of each value: "$" + the value's name without "itp_" or
// "itb_" + "$" ("$rtti_header$", "$objc_nf_class$"), except for a few
// fixed texts ("$emptyrec", "$vmt_TStringMessageTable$", "$rtti_dyn_float$"
// ...).  Every name begins with "$", so its lookup key is the name without
// that character, in its own letter case.
extern const char* const internal_type_prefix_names[tinternaltypeprefix_count];

// ---------------------------------------------------------------------------
// Assembler names

// The longest assembler name build_assembler_name makes.
inline constexpr int32_t max_assembler_name_length = 126;

// The unique assembler name of an object declared in the table (see the
// top of this header).  Internal errors: 200204212 for a nil table,
// 200204173 for a local or parameter table that no routine owns, 200204174
// for a record or object table that no record or object type owns,
// 200204175 when the chain does not end in a unit's interface or
// implementation table.
std::string build_assembler_name(std::string_view type_prefix, TSymtable* table,
                                 std::string_view suffix);

// The name under which a routine or variable is imported from a library:
// the import name (after the target's C-symbol prefix for the C calling
// conventions), or "_index_" + the import index when no name is given.
// The library name does not enter the name on the WebAssembly targets.
std::string make_dll_import_name(std::string_view library_name, std::string_view import_name,
                                 uint16_t import_index, tproccalloption calling_convention);

// ---------------------------------------------------------------------------
// Compiler-made record types

// The internal record type of that name: found over the scope stack or in
// the current module, or else made in the current module (its
// implementation table, or its interface table when there is none) with
// the packing, the target's minimum record alignment and one unnamed field
// per type, in order.
trecorddef* internal_record_def_for(tinternaltypeprefix prefix, std::span<tdef* const> field_types,
                                    int8_t packing);
trecorddef* internal_record_def_for(tinternaltypeprefix prefix,
                                    std::initializer_list<tdef*> field_types, int8_t packing);

// A record of a header followed by an array [0 .. element_count - 1] of the
// element type (index type: the unsigned size integer), named by the
// prefix's name and the count ("$rtti_ord_inner$4").  Without elements the
// record holds the header only and `array` is nil.  A record found again
// gives, as `array`, the type of its first field at or after the header.
void internal_record_with_array_for(tinternaltypeprefix prefix, tdef* header_type,
                                    tdef* element_type, int32_t element_count, int8_t packing,
                                    trecorddef*& record, tarraydef*& array);

// The record of a thread variable of that type: a 32-bit unsigned index
// field and a field of the variable's type, packing and alignment 4; one
// per type and module ("$threadvar_record$" + the type's id in hex).  The
// two field symbols are returned through the out parameters.
trecorddef* threadvar_record_def_for(tdef* var_type, tfieldvarsym*& index_field,
                                     tfieldvarsym*& value_field);

// ---------------------------------------------------------------------------
// The ansi-string type of the source code page

// The predefined AnsiString while no code page is set explicitly (neither
// cs_explicit_codepage nor cs_system_codepage); otherwise the current
// module's own ansi string of the source code page, made on the first
// request in the module's interface table (while it compiles its interface
// part) or implementation table.  Internal error 2011101301 without a
// current module.
tstringdef* ansistring_def_for_code_page();

// The source code page when it is set explicitly, else 0.
uint16_t explicit_source_code_page();

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_asm_name_owning_routine = 200204173;
inline constexpr int32_t ie_asm_name_owning_struct = 200204174;
inline constexpr int32_t ie_asm_name_without_table = 200204212;
inline constexpr int32_t ie_asm_name_not_in_unit = 200204175;
inline constexpr int32_t ie_code_page_string_without_module = 2011101301;

#endif
