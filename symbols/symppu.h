#ifndef ZEK_SYMBOLS_SYMPPU_H
#define ZEK_SYMBOLS_SYMPPU_H

// The compiler's compiled-unit file and the records stored in it: stored
// references to symbols and definitions (paths in the module's reference
// data), compact source positions, GUIDs, constant-expression integers,
// property access paths and placeholders for assembler symbols.  A read
// error becomes fatal message 10014 when the loader checks for it; a format
// error is an internal error.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/constexp.h"
#include "base/globtype.h"
#include "base/globutil.h"
#include "symbols/ppu.h"

class TZEObject;
class tdynamicarray;
class tsym;
class tdef;
class TAsmSymbol;

// ---------------------------------------------------------------------------
// Stored references

// Item kinds of an encoded reference path.
enum tdereftype : uint8_t { deref_nil = 0, deref_unit = 1, deref_symid = 2, deref_defid = 3 };

// A reference to a symbol or definition as stored in a unit file: the
// offset of its path in the current module's reference data, -1 for none.
struct tderef {
  int32_t data_index = -1;

  void set_none() { data_index = -1; }
  // Appends the path of the object (a symbol, a definition or nil) to the
  // current module's reference data and points at it.  A symbol or
  // definition not registered yet is registered with its module first;
  // the path names the unit through the current module's reference map
  // when the object's unit-level table belongs to another module.
  void encode_object(TZEObject* object);
  void encode_symbol(tsym* symbol);
  void encode_definition(tdef* definition);
  // The symbol, definition or nil that the path names, read with the
  // current module as the unit in force.
  TZEObject* resolve_object() const;
  tsym* resolve_symbol() const;
  tdef* resolve_definition() const;
};
static_assert(sizeof(tderef) == 4, "a stored reference is 4 bytes");

// A stored reference whose path cannot be followed.  In reference data
// read from a unit file that is damage: fatal message 10014.  Otherwise the
// compiler wrote the path itself, and it is internal error `code`.
[[noreturn]] void report_bad_reference_data(int32_t code, bool read_from_file);

// A unit file that cannot be read, as a fatal message that names the file
// when a module is loading its unit file (10073, else 10014); and an entry
// number that cannot stand where it was read (10074, else 10016).  Both end
// the compile, unless the loading module handles the fault (below).
[[noreturn]] void report_unreadable_unit_file();
[[noreturn]] void report_invalid_unit_file_entry(uint32_t number);

class tmodule;
class TSymtable;

// The unit file the module was loaded from; "" when it was compiled.
std::string unit_file_read(const tmodule& module);
// A unit file found damaged once it is loaded, while its contents are used:
// the fatal message 10073 names it.  While its module is still loading, the
// module may compile its unit instead (as for report_unreadable_unit_file).
[[noreturn]] void report_damaged_unit_file(const std::string& file);
// Something the compiler needs is missing from a symbol table once its
// module is loaded: when the table was read from a unit file, that file is
// damaged (report_damaged_unit_file); otherwise it is internal error `code`.
[[noreturn]] void report_bad_loaded_table(int32_t code, const TSymtable* table);

// The fault of a unit file whose loading module has undertaken to handle
// it: while that module is `unit_file_fault_handler` and current, the two
// reports above throw this instead of giving their message.  The handler
// compiles the unit from its source, or gives the message with `report`.
// Not a std::exception, so that no handler of other failures takes it.
struct EUnitFileFault {
  int32_t message = 0;  // 10073 or 10074
  std::string file;
  std::string entry;  // the entry number of 10074
  [[noreturn]] void report() const;
};

// The module that handles the faults of the unit file it is loading; nil
// when none does.  Set for the duration of a load step by the module.
extern const tmodule* unit_file_fault_handler;

// ---------------------------------------------------------------------------
// Property access paths

enum tsltype : uint8_t {
  sl_none,
  sl_load,
  sl_call,
  sl_subscript,
  sl_vec,
  sl_typeconv,
  sl_absolutetype
};

// One step of a property's access path.  The operand depends on the kind:
// sym for sl_load, sl_call and sl_subscript; value and value_def for
// sl_vec; def for sl_typeconv and sl_absolutetype.
struct tpropaccesslistitem {
  tsltype kind = sl_none;
  tpropaccesslistitem* next = nullptr;
  tsym* sym = nullptr;
  tderef sym_ref;
  Tconstexprint value;
  tdef* value_def = nullptr;
  tderef value_def_ref;
  tdef* def = nullptr;
  tderef def_ref;
};

class Tcompilerppufile;

// The access path of a property's read, write or stored specifier.  The
// list owns its steps.
class tpropaccesslist {
public:
  tpropaccesslist() = default;
  ~tpropaccesslist();
  tpropaccesslist(const tpropaccesslist&) = delete;
  tpropaccesslist& operator=(const tpropaccesslist&) = delete;

  bool is_empty() const { return first_step == nullptr; }
  // Frees every step; no routine.
  void clear();
  // A new list with the same routine and a copy of every step.
  std::unique_ptr<tpropaccesslist> make_copy() const;
  void add_symbol_step(tsltype kind, tsym* symbol);
  void add_index_step(tsltype kind, Tconstexprint value, tdef* type);
  void add_type_step(tsltype kind, tdef* definition);
  // The same steps with their reference read from the file.
  void add_symbol_step_from_file(tsltype kind, Tcompilerppufile& file);
  void add_index_step_from_file(tsltype kind, Tconstexprint value, Tcompilerppufile& file);
  void add_type_step_from_file(tsltype kind, Tcompilerppufile& file);
  // Before writing: the routine and every operand become references.
  void encode_refs();
  // After loading: the references become objects again.
  void resolve_refs();

  tdef* routine_def = nullptr;
  tderef routine_def_ref;
  tpropaccesslistitem* first_step = nullptr;
  tpropaccesslistitem* last_step = nullptr;

private:
  tpropaccesslistitem* append_step(tsltype kind);
};

// ---------------------------------------------------------------------------
// The compiler's compiled-unit file

class Tcompilerppufile : public tppufile {
public:
  explicit Tcompilerppufile(const std::string& name) : tppufile(name) {}

  // A format error is an internal error with that code.
  void raise_error(int32_t code) override;
  // Fatal message 10014 when a read has failed.
  void check_read_error();

  // Stored references and positions never enter the checksums.
  void write_deref(const tderef& reference);
  tderef read_deref();
  void write_file_pos(const tfileposinfo& position);
  // The module of the position is the current module.
  tfileposinfo read_file_pos();
  void write_guid(const tguid& guid);
  tguid read_guid();
  void write_const_int(const Tconstexprint& value);
  Tconstexprint read_const_int();
  void write_prop_access_list(const tpropaccesslist& list);
  // A new list whose steps carry only their references.
  std::unique_ptr<tpropaccesslist> read_prop_access_list();
  // Four zero bytes where an assembler symbol would go; reads back nil.
  void write_asm_symbol(TAsmSymbol* symbol);
  TAsmSymbol* read_asm_symbol();

  // Notes that an entry read from this file took a slot of its module's
  // symbol or definition list; false when an entry of this file took the
  // same slot before (a damaged file).
  bool claim_symbol_slot(int32_t id) { return claim(symbol_slots_, id); }
  bool claim_definition_slot(int32_t id) { return claim(definition_slots_, id); }

private:
  static bool claim(std::vector<bool>& slots, int32_t id) {
    const auto index = static_cast<std::size_t>(id);
    if (index >= slots.size()) slots.resize(index + 1);
    if (slots[index]) return false;
    slots[index] = true;
    return true;
  }
  std::vector<bool> symbol_slots_;
  std::vector<bool> definition_slots_;
};

// A set of at most eight elements as the unit file stores sets: one byte.
inline void write_set8(Tcompilerppufile& ppufile, unsigned long long bits) {
  const uint8_t byte = static_cast<uint8_t>(bits & 0xFF);
  ppufile.write_set_bytes(&byte, 0);
}
inline unsigned long long read_set8(Tcompilerppufile& ppufile) {
  uint8_t byte = 0;
  ppufile.read_set_bytes(&byte, 0);
  return byte;
}

// The same for a set type of at most eight elements.
template <typename Set>
void write_set_byte(Tcompilerppufile& file, const Set& set) {
  const uint8_t byte = static_cast<uint8_t>(set.to_bits());
  file.write_set_bytes(&byte, 0);
}
template <typename Set>
Set read_set_byte(Tcompilerppufile& file) {
  uint8_t byte = 0;
  file.read_set_bytes(&byte, 0);
  return Set::from_bits(byte);
}

#endif
