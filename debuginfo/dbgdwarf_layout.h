#ifndef ZEK_DEBUGINFO_DBGDWARF_LAYOUT_H
#define ZEK_DEBUGINFO_DBGDWARF_LAYOUT_H

// The fixed facts the DWARF type writer puts into its entries, kept apart
// from the writer so that they can be checked on their own: the base types
// of the ordinal kinds, the placement of a bit field, and the location
// expressions of dynamic arrays and strings.

#include <cstdint>
#include <vector>

enum tordtype : uint8_t;

// The DW_TAG_base_type of an ordinal kind that is written with a fixed name.
struct tdwarf_base_type_info {
  const char* name;
  int32_t encoding;
  int32_t byte_size;
};

// False for the kinds written as ranges (the 8-, 16- and 32-bit integers)
// and for kinds without an entry.
bool dwarf_fixed_ordinal_info(tordtype kind, tdwarf_base_type_info& info);

// The smallest fixed ordinal kind that holds every value of low..high.
tordtype dwarf_ordinal_kind_for_range(int64_t low, uint64_t high, bool low_negative);

// A bit field of a bit-packed structure: the storage unit it is read from
// (at least 4 bytes), the byte offset of that unit (plus the extra offset)
// and the DWARF 2 bit offset, counted from the unit's most significant bit.
struct tdwarf_bit_field {
  int64_t unit_size;
  int64_t byte_offset;
  int64_t bit_offset;
};
tdwarf_bit_field dwarf_bit_field_layout(int64_t field_bit_offset, int64_t bit_size,
                                        int64_t type_size, int64_t extra_offset);

// DWARF 3 upper bound of a dynamic array: push the variable's address,
// load the data pointer, -1 when it is nil, else the high index stored
// pointer_size bytes before the data.
std::vector<uint8_t> dwarf_dynamic_array_upper_bound(int32_t pointer_size);
// DWARF 3 upper bound of a string held through a pointer: 0 when it is
// nil, else the length stored pointer_size bytes before the data.
std::vector<uint8_t> dwarf_pointer_string_upper_bound(int32_t pointer_size);
// The same for a wide string whose byte count precedes the data (targets
// with Windows-like wide strings).
std::vector<uint8_t> dwarf_winlike_widestring_upper_bound();
// DWARF 3 upper bound of a string whose length prefix of that size is
// stored in the variable itself.
std::vector<uint8_t> dwarf_counted_string_upper_bound(int32_t length_size);
// DWARF 3 data location of a string: behind the length prefix of that
// size, or (length_size 0) through the pointer the variable holds.
std::vector<uint8_t> dwarf_string_data_location(int32_t length_size);

// The number of bytes of the ULEB128 form of the value.
int32_t dwarf_uleb128_size(uint64_t value);

#endif
