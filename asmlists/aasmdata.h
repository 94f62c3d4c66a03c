#ifndef ZEK_ASMLISTS_AASMDATA_H
#define ZEK_ASMLISTS_AASMDATA_H

// A module's assembler data.  So far its jump labels, its data symbols and
// its constant data as the typed-constant builder records it; the label
// and symbol makers are stand-ins (asmlists/standins.cpp) until the
// assembler lists are written.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmbase.h"
#include "base/clinkedlists.h"

class tdef;
class tsym;

// Where a block of data goes.  The kinds the parser chooses so far; the
// assembler lists add the others.
enum TAsmSectiontype : uint8_t { sec_none, sec_user, sec_data, sec_rodata, sec_rodata_norel };

// One item of typed-constant data as the builder records it, in order:
// - tci_ordinal: an integer of `size` bytes (the type's size when 0);
// - tci_characters: a run of bytes (`characters`, terminator included);
// - tci_record_start, tci_record_end: a record built on the fly (its type at the end);
// - tci_real: a floating-point value of `size` bytes; `value` holds the bits
//   of the double it was made from (of the single for 4 bytes);
// - tci_comp: a 64-bit integer of the comp kind;
// - tci_address: the address of `symbol` plus `value` (signed), `size`
//   bytes; an empty symbol is the nil address (or an address given as a number);
// - tci_aggregate_start, tci_aggregate_end: an array, record, object, set or
//   routine-variable value of type `def`;
// - tci_field: the field filled next in the innermost aggregate, named
//   `symbol` and of type `def` (no bytes of its own);
// - tci_label: the start of a separate block named `symbol` in section
//   `section`, aligned to `value`;
// - tci_data_label: a label named `symbol` placed inside the data, typed
//   `def` (no bytes of its own);
// - tci_symbol_end: the end of the symbol or label named `symbol`, typed
//   `def` (no bytes of its own).
enum ttypedconstitemkind : uint8_t {
  tci_ordinal,
  tci_characters,
  tci_record_start,
  tci_record_end,
  tci_real,
  tci_comp,
  tci_address,
  tci_aggregate_start,
  tci_aggregate_end,
  tci_label,
  tci_field,
  tci_data_label,
  tci_symbol_end
};

struct ttypedconstitem {
  ttypedconstitemkind kind;
  uint64_t value = 0;
  tdef* def = nullptr;     // the item's type; the record's type at its end
  std::string characters;  // tci_characters
  int32_t size = 0;        // bytes; 0: the type's size (ordinals)
  std::string symbol = {};  // tci_address, tci_label, tci_field
  TAsmSectiontype section = sec_none;  // tci_label
};

// A finished list of constant data: the data symbol, its type, section
// kind and alignment, and the items in order.
class TAsmList {
public:
  // The items laid out one after another (records built on the fly are
  // packed), ordinals little-endian in their type's size.
  std::vector<uint8_t> bytes() const;

  TAsmSymbol* symbol = nullptr;
  tdef* definition = nullptr;
  int32_t section_kind = 0;
  std::string section_name;
  int32_t alignment = 1;
  std::vector<ttypedconstitem> items;
};

// A typed constant's place that the runtime fills at start-up: the
// constant's symbol, the byte offset of the place inside the constant, the
// data whose address is stored there and the type of that address.
class TTCInitItem : public TLinkedListItem {
public:
  TTCInitItem(tsym* constant, int64_t place_offset, TAsmSymbol* data, tdef* pointer_def)
      : constant_symbol(constant), offset(place_offset), data_label(data), def(pointer_def) {}
  TLinkedListItem* make_copy() const override { return new TTCInitItem(*this); }

  tsym* constant_symbol;
  int64_t offset;
  TAsmSymbol* data_label;  // owned by the module's assembler data
  tdef* def;

protected:
  TTCInitItem(const TTCInitItem&) = default;
};

// The lists of a module's assembler data, in the order they are written.
enum TAsmListType : uint8_t {
  al_start,
  al_stabs,
  al_pure_assembler,
  al_procedures,
  al_globals,
  al_const,
  al_typedconsts,
  al_rotypedconsts,
  al_threadvars,
  al_imports,
  al_exports,
  al_resources,
  al_rtti,
  al_indirectglobals,
  al_dwarf_frame,
  al_dwarf_info,
  al_dwarf_abbrev,
  al_dwarf_line,
  al_dwarf_aranges,
  al_dwarf_ranges,
  al_dwarf_loc,
  al_dwarf_loclists,
  al_picdata,
  al_indirectpicdata,
  al_resourcestrings,
  al_objc_data,
  al_objc_pools,
  al_end
};

// The assembler data of a module; owns its labels.
class TAsmData {
public:
  explicit TAsmData(std::string name_part) : module_name_part(std::move(name_part)) {}

  // The next local jump label, from the label counter.
  TAsmLabel* new_jump_label();
  // The next local data label (of a separate data block).
  TAsmLabel* new_data_label();
  // The same with a global name made of the module-name part and the
  // label number, so that other routines can jump to it.
  TAsmLabel* new_global_jump_label();
  // A new symbol of a data item or routine, owned by this data.
  TAsmSymbol* declare_symbol(const std::string& name, TAsmsymbind bind, TAsmsymtype typ,
                             tdef* def);
  // The symbol of that name, declared as an external symbol of the type
  // on first use.
  TAsmSymbol* reference_symbol(const std::string& name, TAsmsymtype typ);
  // The entry symbol of a routine (AT_FUNCTION): bound AB_GLOBAL when
  // asked or when profiling (cs_profile) is on, else AB_PRIVATE_EXTERN
  // where the target has hidden symbols, else AB_LOCAL.
  TAsmSymbol* declare_routine_symbol(tdef* def, const std::string& name, bool global);

  std::string module_name_part;
  int32_t label_counter = 0;
  std::vector<std::unique_ptr<TAsmLabel>> labels;
  std::vector<std::unique_ptr<TAsmSymbol>> symbols;
  // The module's constant data, one finished list per data item.
  std::vector<std::unique_ptr<TAsmList>> constant_data;
  // Typed constants holding wide strings, and resource strings, whose
  // places the runtime fills at start-up (lists of TTCInitItem).
  TLinkedList wide_string_inits;
  TLinkedList resourcestring_inits;
  // The module's exports (its al_exports list): the export items of the
  // WebAssembly back end, in the order they were made.
  TLinkedList export_items;

  // The module's call-frame information (its al_dwarf_frame list); nil
  // until the end of the module writes it.
  std::unique_ptr<TAsmList> dwarf_frame_list;
  // The module's call-frame-information writer: writes the call-frame
  // information of the module's routines into the list.
  void write_call_frame_information(TAsmList& list);
};

// The assembler data of the module being compiled; nil between modules.
// Switched with the current module and saved and restored by the
// global-state snapshot.
extern TAsmData* current_asm_data;

#endif
