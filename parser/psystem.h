#ifndef ZEK_PARSER_PSYSTEM_H
#define ZEK_PARSER_PSYSTEM_H

// The system unit's base types, built-in routines and class tables.
//
// The compiler's built-in types live in the system unit and are reachable
// through the standard type slots (symbols/symdef.h).  When the system unit
// is compiled from source, create_base_types makes every definition and
// enters type symbols for them into the system unit's interface table,
// under user-visible names (Byte, LongInt ...) and under internal names
// that start with "$" (whose keys keep their case, so no identifier of the
// source can name them).  When the system unit is loaded, load_base_types
// sets the slots from the loaded type symbols, found by internal name.
// create_builtin_routine_symbols enters the built-in routines and the
// constants False and True.

#include <cstdint>
#include <span>
#include <string_view>

class tabstractrecordsymtable;
class tdef;
class tsym;

// Internal error: the system unit's interface table does not exist while
// its types or built-in routines are created.
inline constexpr int32_t ie_system_table_missing = 2026122220;

// ---------------------------------------------------------------------------
// Base types

// Creates every built-in type definition in the system unit's interface
// table (system_unit_symtable) and enters its type symbols.  The float
// types exist only when the start-up settings have an fpu; the variant
// types only when the target's features hold f_variants.
void create_base_types();
// Sets every standard type slot from the type symbol of the loaded system
// unit with the slot's internal name (and HRESULT and TTYPEKIND), then the
// alias slots.  No module is current meanwhile.  A missing type is fatal
// 6047 naming it; no system unit is fatal 5100.
void load_base_types();
// One slot from the system unit's type symbol of the key.
void load_base_type(std::string_view key, tdef*& slot);
// A new type symbol for the definition, inserted into the system unit's
// interface table with the duplicate check.
void register_system_type_symbol(std::string_view name, tdef* def);
// Inserts the field into the record table (duplicate check) and lays it
// out at the end of the record, hidden.
void add_record_field(tabstractrecordsymtable* table, tsym* field);
// The four float types, or none of them when the start-up settings have
// no fpu.
void create_float_types();
// The integer alias slots (native, os, alu and size integers).
void set_integer_type_aliases();
// The code-pointer slots (void_pointer) and the pointer-sized integer
// slots (by the size of void_pointer; internal errors 2016100301 and
// 2015112106 for a size other than 2, 4 or 8).
void set_pointer_type_aliases();

// ---------------------------------------------------------------------------
// Built-in routines

// One built-in routine: its name and its inline number.
struct tbuiltinroutine {
  std::string_view name;
  int32_t number;
};
// The built-in routines in the order in which they are entered.
std::span<const tbuiltinroutine> builtin_routines();

// Enters one built-in routine symbol per entry of builtin_routines into the
// system unit's interface table (duplicate check), then the constants
// False and True of type boolean_def.
void create_builtin_routine_symbols();

// ---------------------------------------------------------------------------
// Class tables, filled once at start-up

// Copies each node kind's class from its class-reference variable into the
// node class table, after the target installed its classes; emptynode,
// objcselectorn, objcprotocoln, specializen and finalizetempsn stay empty.
void fill_node_class_table();
// Fills the table of assembler-item classes (the class that loads each item
// kind from a unit file).
void fill_asm_item_class_table();

#endif
