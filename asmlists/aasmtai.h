#ifndef ZEK_ASMLISTS_AASMTAI_H
#define ZEK_ASMLISTS_AASMTAI_H

// The items of an assembler list as far as the assembler block node needs
// them: their unit-file records, their stored references and the section
// count of a loaded list.  No item class exists yet, so no item can be
// made or loaded; the stand-ins (asmlists/standins.cpp) handle the end
// record and report internal error ie_asm_item_missing for an item.

#include <cstdint>

#include "base/clinkedlists.h"

class Tcompilerppufile;

inline constexpr int32_t ie_asm_item_missing = 2026121251;

// The marker byte that starts every item record.
inline constexpr uint8_t asm_item_record_marker = 254;
// The highest item kind a record may name.
inline constexpr uint8_t asm_item_kind_max = 34;
// Internal errors of reading an item record: a wrong marker, a kind beyond
// the last, and a kind without a registered item class.
inline constexpr int32_t ie_asm_item_bad_marker = 200208181;
inline constexpr int32_t ie_asm_item_bad_kind = 200208182;
inline constexpr int32_t ie_asm_item_no_class = 200208183;

// Writes the marker, then for an item its kind and data, for nil the kind
// byte 0 (the end of a list).
void write_item_to_unit_file(Tcompilerppufile& file, TLinkedListItem* item);
// Reads one record: the item, or nil for the end record.
TLinkedListItem* load_item_from_unit_file(Tcompilerppufile& file);
// The item's own operations that turn its references into stored ones
// before writing and back after loading.
void build_item_deref_info(TLinkedListItem* item);
void resolve_item_deref_info(TLinkedListItem* item);
// Counts a loaded item in the list's section count when it is a section
// item.
void count_section_item(TLinkedList& list, TLinkedListItem* item);

#endif
