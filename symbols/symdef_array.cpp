/*
 * Implements the single definition type behind every array-like type, with an option set deciding
 * how size, alignment, names and publishing are worked out. Creation in this code goes through the
 * class reference carraydef, so a target's subclass is built wherever one is installed, and
 * init_symdef_array must therefore run before arrays are made or loaded. Size questions flow from
 * byte_size to element_count and the element definition, with -1 as the answer for an array that
 * cannot be laid out. Saving encodes the references first and then writes the entry and the
 * array's table; loading reverses this, and the element and index types stay null until
 * resolve_references.
 */
#include "symbols/symdef_array.h"

#include <cstring>
#include <map>
#include <memory>

#include "base/cstores.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symppu.h"

namespace {

// Falls back to the alignment derived from the target's pointer size while the void pointer
// definition does not exist yet.
int32_t untyped_pointer_alignment() {
  return void_pointer != nullptr ? void_pointer->natural_alignment()
                                 : alignment_for_size(target_pointer_size);
}

// The highest index of the array view of a pointer to `pointed`.
int32_t view_high_range(const tpointerdef* pointer_def) {
  // For a 4-byte pointed type the result is 2147483647 / 4 - 1 = 536870910, so the whole view
  // stays within the size limit.
  int64_t element_size =
      pointer_def->pointed_def != nullptr ? pointer_def->pointed_def->byte_size() : 1;
  // A missing pointed type already counts as 1 byte; this also catches sizes of 0 and -1, which
  // would divide by zero or give a negative range.
  if (element_size < 1) element_size = 1;
  return static_cast<int32_t>(max_array_data_size / element_size - 1);
}

tdef* view_index_type(const tpointerdef* pointer_def) { return pointer_def->array_index_type(); }

// Names are short strings.
std::string cut_short_string(std::string text) {
  if (text.size() > 255) text.resize(255);
  return text;
}

// The size class of an integer of 1, 2, 4 or 8 bytes.
TCgSize unsigned_size_class_of_bytes(int32_t size) {
  switch (size) {
    case 1:
      return OS_8;
    case 2:
      return OS_16;
    case 4:
      return OS_32;
    case 8:
      return OS_64;
    default:
      return OS_NO;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

tarraydef::tarraydef(ctor_def_create, int32_t low, int32_t high, tdef* index_type)
    : tstoreddef(arraydef, true), low_range(low), high_range(high), range_def(index_type) {
  // Both references stay empty until encode_references fills them from the definition pointers.
  range_def_ref.set_none();
  element_def_ref.set_none();
  array_symtable = new tarraysymtable(this);
}

tarraydef::tarraydef(ctor_def_create_view_of_pointer, tpointerdef* pointer_def)
    : tarraydef(ctor_def_create{}, 0, view_high_range(pointer_def), view_index_type(pointer_def)) {
  // Must be set before the element type is assigned: assign_element_type returns early on this
  // option and so skips its size check.
  array_options = {ado_IsConvertedPointer};
  assign_element_type(pointer_def->pointed_def);
}

tarraydef::tarraydef(ctor_def_create_open) : tarraydef(ctor_def_create{}, 0, -1, size_sint_def) {
  array_options.include(ado_OpenArray);
}

// The read order has to match write_to_unit_file exactly. Afterwards only the references are
// known, element_def and range_def are still null, and there is no table until load_array_symtable
// runs.
tarraydef::tarraydef(ctor_def_load, Tcompilerppufile& ppufile) : tstoreddef(arraydef, ppufile) {
  element_def_ref = ppufile.read_deref();
  range_def_ref = ppufile.read_deref();
  low_range = ppufile.read_int32();
  high_range = ppufile.read_int32();
  uint8_t bytes[2] = {0, 0};
  ppufile.read_set_bytes(bytes, 1);
  // The low byte comes first: the bytes 80 and 02 (hex) give the set value 0280.
  array_options = tarraydefoptions::from_bits(static_cast<unsigned long long>(bytes[0]) |
                                              (static_cast<unsigned long long>(bytes[1]) << 8));
}

tarraydef::~tarraydef() {
  // The table is null when a load fails before load_array_symtable has created it.
  if (array_symtable != nullptr) array_symtable->release();
}

tarraydef* tarraydef::create_vector(int32_t low, int32_t high, tdef* index_type) {
  tarraydef* def = carraydef->create(ctor_def_create{}, low, high, index_type);
  def->array_options.include(ado_IsVector);
  return def;
}

void tarraydef::load_array_symtable(Tcompilerppufile& ppufile) {
  if (array_symtable != nullptr) array_symtable->release();
  // Stored in the field before loading, so that if the load throws, the destructor still releases
  // the new table.
  array_symtable = new tarraysymtable(this);
  array_symtable->load_from_unit_file(ppufile);
}

// ---------------------------------------------------------------------------
// Shared arrays

namespace {

// The key of a shared array type: element identity, count, options.
constexpr int32_t shared_array_key_size = 14;

// Packs 8 bytes of element address, 4 of count and 2 of options into the 14-byte key, leaving no
// padding bytes with undefined content. Elements are compared by address, so two separate
// definitions of a like type give separate arrays. The low bound is not in the key because shared
// arrays start at 0.
void make_shared_array_key(uint8_t (&key)[shared_array_key_size], const tdef* element,
                           int32_t count, const tarraydefoptions& options) {
  const uint64_t identity = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(element));
  const uint16_t option_bits = static_cast<uint16_t>(options.to_bits());
  std::memcpy(key, &identity, 8);
  std::memcpy(key + 8, &count, 4);
  std::memcpy(key + 12, &option_bits, 2);
}

}  // namespace

// Looks the key up in the current module's set and returns the stored definition on a hit. An
// entry whose data is null counts as a first request, and the array is then built with the symbol
// table stack switched off.
tarraydef* tarraydef::get_shared(tdef* element, int32_t count, tarraydefoptions options) {
  if (current_module == nullptr) report_internal_error(ie_shared_array_without_module);
  uint8_t key[shared_array_key_size];
  make_shared_array_key(key, element, count, options);
  THashSet* set = module_shared_def_set(current_module->shared_array_defs);
  THashSetItem* item = set->lookup_or_insert(key, shared_array_key_size);
  if (item->data != nullptr) return static_cast<tarraydef*>(item->data);

  // The new type must not land in whatever scope happens to be current:
  // it goes into the table for shared definitions of its element.
  TSymtablestack* saved_stack = symtable_stack;
  symtable_stack = nullptr;
  try {
    tarraydef* def = carraydef->create(ctor_def_create{}, 0, count - 1, size_sint_def);
    def->assign_element_type(element);
    def->array_options = options;
    // The saved stack is handed over here; this function itself puts it back only on the failure
    // path below.
    setup_reusable_def(element, def, item, saved_stack);
    return def;
  } catch (...) {
    symtable_stack = saved_stack;
    throw;
  }
}

tarraydef* tarraydef::get_shared_plain(tdef* element, int32_t count) {
  return get_shared(element, count, {});
}

tarraydef* tarraydef::get_shared_vector(tdef* element, int32_t count) {
  return get_shared(element, count, {ado_IsVector});
}

// The flag is set on the shared definition itself, so later requests for the same array in the
// module get a definition that carries it too.
tarraydef* tarraydef::get_shared_plain_unowned(tdef* element, int32_t count) {
  tarraydef* def = get_shared_plain(element, count);
  if (!def->has_module_id()) def->def_options.include(df_not_registered_no_free);
  return def;
}

tarraydef* tarraydef::get_shared_vector_unowned(tdef* element, int32_t count) {
  tarraydef* def = get_shared_vector(element, count);
  if (!def->has_module_id()) def->def_options.include(df_not_registered_no_free);
  return def;
}

// ---------------------------------------------------------------------------
// Element type, count and sizes

void tarraydef::assign_element_type(tdef* element) {
  element_def = element;
  if (array_options.contains(ado_IsDynamicArray) ||
      array_options.contains(ado_IsConvertedPointer) || array_options.contains(ado_IsConstructor) ||
      array_options.contains(ado_IsGeneric))
    return;
  // The range test has to come first. An empty range also gives byte_size -1 and would be reported
  // as too large, and an open array [0..-1] would run into the internal error of byte_size.
  if (high_range >= low_range && byte_size() == -1) emit_message(msg_sym_data_element_too_large);
}

// Callers must check for bit packing first and use element_bit_size there, as byte_size does.
int64_t tarraydef::element_byte_size() const {
  if (array_options.contains(ado_IsBitPacked))
    report_internal_error(ie_bitpacked_element_byte_size);
  return element_def != nullptr ? element_def->byte_size() : 0;
}

int64_t tarraydef::element_bit_size() const {
  if (!array_options.contains(ado_IsBitPacked))
    report_internal_error(ie_element_bit_size_not_bitpacked);
  return element_def != nullptr ? element_def->size_in_bits() : 0;
}

// Works in 64 bits so that no bound can overflow. [5..9] gives 5, [-2..3] has span 5 and gives 6,
// and [0..-1] gives 0. An inverted [5..3] gives -1, which byte_size reads as 4294967295 and
// rejects.
int32_t tarraydef::element_count() const {
  if (array_options.contains(ado_IsDynamicArray)) return 0;
  const int64_t low = low_range;
  const int64_t high = high_range;
  if (high < 0 || low > 0) {
    // An inverted range gives a negative count, read as unsigned by
    // byte_size.
    return static_cast<int32_t>(static_cast<uint32_t>(high - low + 1));
  }
  // The range holds 0: the negation of the lowest value is 2^31.
  const int64_t span = high + (-low);
  // [0..2147483646] still gives 2147483647, while [0..2147483647] would need one more than the
  // limit and gives 0, which byte_size turns into -1.
  if (span > max_array_data_size - 1) return 0;
  return static_cast<int32_t>(span + 1);
}

// Computes in bits for a bit-packed array and in bytes otherwise, and applies the same numeric
// limit to both. The dynamic array test must stay first, since those arrays report a count of 0.
int64_t tarraydef::byte_size() const {
  if (array_options.contains(ado_IsDynamicArray)) return untyped_pointer_size();
  // An open array has no size of its own.
  if (array_options.contains(ado_OpenArray)) report_internal_error(ie_open_array_byte_size);
  const bool bit_packed = array_options.contains(ado_IsBitPacked);
  const int64_t element_size = bit_packed ? element_bit_size() : element_byte_size();
  const int32_t count = element_count();
  // Tested before the count, so an array without element type has size 0 even when its range is
  // empty; it also guards the division below.
  if (element_size == 0) return 0;
  if (count == 0) return array_options.contains(ado_IsConstString) ? 0 : -1;
  const uint32_t unsigned_count = static_cast<uint32_t>(count);
  // An element that is itself too large has size -1, which makes this limit negative, so the array
  // is reported as too large as well.
  const int64_t per_element_limit = max_array_data_size / element_size;
  const int64_t low_magnitude = low_range < 0 ? -static_cast<int64_t>(low_range) : low_range;
  // The low bound is limited too, which keeps low_range times the element size in range:
  // [1000000000..1000000001] of 4-byte elements gives -1, because 536870911 is below the low
  // bound, although the data would take only 8 bytes.
  if (unsigned_count > static_cast<uint32_t>(max_array_data_size) ||
      per_element_limit < static_cast<int64_t>(unsigned_count) || per_element_limit < low_magnitude)
    return -1;
  int64_t size = element_size * static_cast<int64_t>(unsigned_count);
  // Rounds up to whole bytes: 10 elements of 3 bits are 30 bits and take 4 bytes.
  if (bit_packed) size = size / 8 + (size % 8 != 0 ? 1 : 0);
  return size;
}

int32_t tarraydef::natural_alignment() const {
  // A vector is aligned to its full size, so four 4-byte elements give 16.
  if (array_options.contains(ado_IsVector)) return static_cast<int32_t>(byte_size());
  if (array_options.contains(ado_IsDynamicArray)) return untyped_pointer_alignment();
  // Bit-packed arrays of other element kinds fall through to the alignment of the element type.
  if (array_options.contains(ado_IsBitPacked) && element_def != nullptr &&
      (element_def->kind == orddef || element_def->kind == enumdef)) {
    // The elements are read with loads of L bytes.
    const int32_t load_size = small_size_category(static_cast<int32_t>(element_bit_size()));
    return int_type_for_size_class(unsigned_size_class_of_bytes(load_size))->natural_alignment();
  }
  // A type without element type is aligned as a type of size 0.
  return element_def != nullptr ? element_def->natural_alignment() : 1;
}

// ---------------------------------------------------------------------------
// Other queries

bool tarraydef::needs_init_final() const {
  // A dynamic array needs this whatever its element type; other arrays follow their element.
  if (array_options.contains(ado_IsDynamicArray)) return true;
  return element_def != nullptr && element_def->needs_init_final();
}

bool tarraydef::has_field_layout() const {
  if (array_options.contains(ado_IsBitPacked)) return false;
  return element_def != nullptr && element_def->has_field_layout();
}

tpublishproperty tarraydef::can_be_published() const {
  return array_options.contains(ado_IsDynamicArray) ? pp_publish : pp_error;
}

// The order of the tests matters, because a definition can carry several options and the first
// match decides the name. An ordinary array shows its bounds, as in "Array[0..7] Of " and the
// element name, unless it is indexed by an enumeration, whose type name then stands in for them.
std::string tarraydef::display_name() const {
  const std::string element_name =
      element_def != nullptr ? element_def->qualified_type_name() : std::string();
  if (array_options.contains(ado_IsConstString)) return "Constant String";
  if (array_options.contains(ado_IsArrayOfConst) || array_options.contains(ado_IsConstructor)) {
    if (array_options.contains(ado_IsVariant) || (low_range == 0 && high_range == -1))
      return "Array Of Const";
    return cut_short_string("{Array Of Const/Constant Open} Array of " + element_name);
  }
  if (array_options.contains(ado_IsDynamicArray))
    return cut_short_string("{Dynamic} Array Of " + element_name);
  if (array_options.contains(ado_OpenArray))
    return cut_short_string("{Open} Array Of " + element_name);
  std::string name = array_options.contains(ado_IsBitPacked) ? "BitPacked " : "";
  name += "Array[";
  if (range_def != nullptr && range_def->kind == enumdef)
    name += range_def->qualified_type_name();
  else
    name += std::to_string(low_range) + ".." + std::to_string(high_range);
  name += "] Of " + element_name;
  return cut_short_string(std::move(name));
}

// Apart from array-of-const, only the bounds [0..-1] are tested here, not ado_OpenArray.
std::string tarraydef::param_mangle_text() const {
  if (array_options.contains(ado_IsArrayOfConst)) return "array_of_const";
  // Only a damaged unit file gives a routine a parameter of such a type.
  if (low_range != 0 || high_range != -1)
    report_bad_loaded_table(ie_array_param_mangle_range, owner);
  return "array_of_" + (element_def != nullptr ? element_def->mangled_type_name() : std::string());
}

// The copy shares the element and index definitions but gets a new table of its own; the contents
// of the old table are not carried over. It is not entered in the module's set of shared arrays.
tstoreddef* tarraydef::duplicate() {
  tarraydef* copy = carraydef->create(ctor_def_create{}, low_range, high_range, range_def);
  copy->array_options = array_options;
  // Assigned directly, since assign_element_type could report the size error a second time.
  copy->element_def = element_def;
  return copy;
}

// ---------------------------------------------------------------------------
// References and unit files

void tarraydef::encode_references() {
  tstoreddef::encode_references();
  if (array_symtable != nullptr) array_symtable->encode_references();
  element_def_ref.encode_definition(element_def);
  range_def_ref.encode_definition(range_def);
}

void tarraydef::resolve_references() {
  tstoreddef::resolve_references();
  if (array_symtable != nullptr) array_symtable->resolve_references(false);
  element_def = element_def_ref.resolve_definition();
  range_def = range_def_ref.resolve_definition();
  // Every array type a unit file holds has an element type.
  if (element_def == nullptr)
    report_bad_reference_data(ie_array_element_ref_missing,
                              current_module != nullptr && current_module->from_unit_file);
}

// The field order is the one the load constructor reads, so both must change together. The entry
// is closed before the table is written, because the table's entries follow it as separate ones.
void tarraydef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  ppufile.write_deref(element_def_ref);
  ppufile.write_deref(range_def_ref);
  ppufile.write_int32(low_range);
  ppufile.write_int32(high_range);
  const unsigned long long bits = array_options.to_bits();
  const uint8_t bytes[2] = {static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8)};
  ppufile.write_set_bytes(bytes, 1);
  close_unit_file_entry(ppufile, ibarraydef);
  // A table that is only created on loading is written empty, so that the
  // loader always finds one.
  if (array_symtable == nullptr) array_symtable = new tarraysymtable(this);
  array_symtable->write_to_unit_file(ppufile);
}

// ---------------------------------------------------------------------------
// Class-reference variable

const TClassOf<tarraydef, tarraydefclass> tarraydef_class;
// Null until a target installs its subclass or init_symdef_array fills it.
const tarraydefclass* carraydef = nullptr;

// ---------------------------------------------------------------------------
// Start-up

namespace {

// The entry loader of entry 42.  The target extras are read after
// construction, so that the target's subclass reads its own; the array's
// table follows them.
tdef* load_arraydef_entry(Tcompilerppufile& ppufile) {
  tarraydef* def = carraydef->create(ctor_def_load{}, ppufile);
  try {
    def->read_target_extras(ppufile);
    def->load_array_symtable(ppufile);
  } catch (...) {
    // Covers failures after construction; the destructor also releases a table that was only
    // partly loaded.
    delete def;
    throw;
  }
  return def;
}

}  // namespace

void init_symdef_array() {
  static bool done = false;
  if (done) return;
  // Set before init_symdef is called, so a nested call returns at once.
  done = true;
  init_symdef();
  // A target that installed its subclass first keeps it.
  if (carraydef == nullptr) carraydef = &tarraydef_class;
  def_entry_loaders[ibarraydef - ibfirstdef] = load_arraydef_entry;
}
