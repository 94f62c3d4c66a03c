#ifndef ZEK_SYMBOLS_SYMDEF_ARRAY_H
#define ZEK_SYMBOLS_SYMDEF_ARRAY_H

// Array definitions (tarraydef): every array-like type.  Static arrays with
// a range and an index type, bit-packed and vector arrays, dynamic arrays,
// open array parameters, array-of-const and array-constructor types, the
// array view through which a typed pointer is indexed, and the array type
// of a constant string.  The array options tell which of these a
// definition is; size, alignment, names and the unit-file record follow
// from them.
//
// Arrays [0..n-1] of an element type with given options can be asked for
// as shared definitions: the first request in a module creates the type,
// later requests in the same module get the same definition.
//
// Unit-file entry 42, after the common part of every definition:
//   element type reference, index type reference, low_range (32-bit),
//   high_range (32-bit), array_options (2 set bytes)
// The array's own symbol table follows the entry as entries of its own.

#include <cstdint>
#include <string>

#include "base/classref.h"
#include "base/settypes.h"
#include "symbols/symdef.h"

class THashSet;
class tpointerdef;

// What kind of array a definition is; stored as a 2-byte set.
enum tarraydefoption : uint8_t {
  ado_IsConvertedPointer,  // the array view of a typed pointer
  ado_IsDynamicArray,
  ado_IsVariant,
  ado_IsConstructor,  // the type of an array constructor [...]
  ado_IsArrayOfConst,
  ado_IsConstString,  // the array type of a constant string
  ado_IsBitPacked,
  ado_IsVector,
  ado_IsGeneric,
  ado_OpenArray,
};
inline constexpr int tarraydefoption_count = 10;
using tarraydefoptions = tenumset<tarraydefoption, tarraydefoption_count>;

// Constructor tags of tarraydef besides ctor_def_create and ctor_def_load.
struct ctor_def_create_view_of_pointer {};
struct ctor_def_create_open {};

// The largest size of a static array, in bytes (in bits for a bit-packed
// array), and the largest element count.
inline constexpr int64_t max_array_data_size = 2147483647;

class tarraydef : public tstoreddef {
public:
  // The array view of a typed pointer: [0 .. 2147483647 div e - 1] of the
  // pointed type (e its size, at least 1), indexed by the pointer's index
  // type; the options are exactly [ado_IsConvertedPointer].
  tarraydef(ctor_def_create_view_of_pointer, tpointerdef* pointer_def);
  // A registered array [low..high] of the index type, without element
  // type or options, with a new table of its own.
  tarraydef(ctor_def_create, int32_t low, int32_t high, tdef* index_type);
  // An open array: [0..-1] indexed by the signed size integer type, with
  // ado_OpenArray.
  explicit tarraydef(ctor_def_create_open);
  // Reads the entry's fields up to the target extras.  The array's own
  // table is not loaded here: see load_array_symtable.
  tarraydef(ctor_def_load, Tcompilerppufile& ppufile);
  // Releases the array's table, then the stored-definition destruction.
  ~tarraydef() override;

  // create, then ado_IsVector.
  static tarraydef* create_vector(int32_t low, int32_t high, tdef* index_type);

  // --- Shared arrays

  // The one array [0..count-1] of the element type with those options in
  // the current module, created on the first request.  Internal error
  // 2011081301 when there is no current module.
  static tarraydef* get_shared(tdef* element, int32_t count, tarraydefoptions options);
  static tarraydef* get_shared_plain(tdef* element, int32_t count);
  static tarraydef* get_shared_vector(tdef* element, int32_t count);
  // The same; a result that has no module id gets df_not_registered_no_free.
  static tarraydef* get_shared_plain_unowned(tdef* element, int32_t count);
  static tarraydef* get_shared_vector_unowned(tdef* element, int32_t count);

  // --- Element type, count and sizes

  // Sets the element type.  A static array whose size does not fit
  // (byte_size -1) reports error 5040; dynamic arrays, pointer views,
  // constructor types, generic arrays and empty ranges are not checked.
  void assign_element_type(tdef* element);
  // The element's byte size (0 without element type); internal error
  // 2006080101 for a bit-packed array.
  int64_t element_byte_size() const;
  // The element's size in bits (0 without element type); internal error
  // 2006080102 for an array that is not bit-packed.
  int64_t element_bit_size() const;
  // high - low + 1 as a 32-bit count; 0 for dynamic arrays and for a
  // range that holds 0 and more than 2147483647 values.  Read as unsigned
  // for an inverted range.
  int32_t element_count() const;
  bool is_vector() const { return array_options.contains(ado_IsVector); }

  // --- Operations of tdef and tstoreddef

  void encode_references() override;
  void resolve_references() override;
  std::string display_name() const override;
  // "array_of_const", or "array_of_" + the element's mangled name for an
  // open array; internal error 200204176 for other arrays.
  std::string param_mangle_text() const override;
  // The pointer size for a dynamic array; -1 when the array is too large
  // or its range is empty.  Internal error 99080501 for an open array.
  int64_t byte_size() const override;
  int32_t natural_alignment() const override;
  tpublishproperty can_be_published() const override;
  bool needs_init_final() const override;
  bool has_field_layout() const override;
  // A new array with the same range and index type, options and element
  // type (no size check).
  tstoreddef* duplicate() override;
  // The entry, then the array's table as entries of their own.
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // After the load constructor and read_target_extras: a new table owned by
  // the definition, loaded from the entries that follow the array's entry.
  void load_array_symtable(Tcompilerppufile& ppufile);

  // --- Fields

  int32_t low_range = 0;
  int32_t high_range = 0;
  tdef* range_def = nullptr;  // the index type
  tderef range_def_ref;
  tarraydefoptions array_options;
  // Holds the definitions made inside the array type; owned (released
  // with the definition).
  tarraysymtable* array_symtable = nullptr;
  tdef* element_def = nullptr;  // nil until set
  tderef element_def_ref;
};

// ---------------------------------------------------------------------------
// Class-reference variable.  The target's initialisation installs its
// subclass; init_symdef_array fills it when left empty.

using tarraydefclass =
    TClassObject<tarraydef, TClassCtor<ctor_def_create_view_of_pointer, tarraydef, tpointerdef*>,
                 TClassCtor<ctor_def_create, tarraydef, int32_t, int32_t, tdef*>,
                 TClassCtor<ctor_def_create_open, tarraydef>,
                 TClassCtor<ctor_def_load, tarraydef, Tcompilerppufile&>>;

extern const tarraydefclass* carraydef;
extern const TClassOf<tarraydef, tarraydefclass> tarraydef_class;

// Start-up of this unit (runs once; later calls do nothing): fills the
// class-reference variable when still empty, installs the loader of entry
// 42 in def_entry_loaders, and answers the dynamic-array question of the
// stored definitions and the static-array and ordinal questions of the
// symbol tables.
void init_symdef_array();

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_shared_array_without_module = 2011081301;
inline constexpr int32_t ie_bitpacked_element_byte_size = 2006080101;
inline constexpr int32_t ie_element_bit_size_not_bitpacked = 2006080102;
inline constexpr int32_t ie_open_array_byte_size = 99080501;
inline constexpr int32_t ie_array_param_mangle_range = 200204176;
inline constexpr int32_t ie_array_element_ref_missing = 2026121410;

#endif
