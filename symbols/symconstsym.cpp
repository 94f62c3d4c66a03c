/*
 * Implements the symbols for constants, enumeration values, type names, intrinsic routines and
 * macros, including their records in unit files. Where a symbol refers to a type,
 * encode_references prepares a stored reference before writing, and resolve_references turns it
 * back into a pointer after the loading constructor has read it. Each loading constructor must
 * read the fields in the order its writer puts them. The kind of a constant decides the real type
 * behind its data pointer, and so how it is compared, stored and freed. Intrinsics also share a
 * global index keyed by number. The unit-file loaders work only after init_symconstsym has run.
 */
#include "symbols/symconstsym.h"

#include <cstring>
#include <string>

#include "base/chashlists.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symppu.h"
#include "symbols/symvar.h"

namespace {

// Internal errors of constant and intrinsic symbols.
constexpr int32_t ie_write_unknown_constant_kind = 13;
constexpr int32_t ie_resolve_constant_kind = 2015120801;
constexpr int32_t ie_encode_constant_kind = 2015120802;
constexpr int32_t ie_intrinsic_created_twice = 2016060303;
constexpr int32_t ie_intrinsic_loaded_twice = 2016060304;

// Kinds that the unit-file record and the references know.
bool is_storable_kind(tconsttyp kind) { return kind > constnone && kind <= constwresourcestring; }

// Constants of these kinds keep their data as a char array made with new[], with the length held
// separately.
bool is_text_kind(tconsttyp kind) { return kind == conststring || kind == constresourcestring; }

// Constants of these kinds keep a string object behind the data pointer, and their length counts
// 2-byte code units.
bool is_wide_kind(tconsttyp kind) {
  return kind == constwstring || kind == constwresourcestring;
}

// The number of bytes a real, set or GUID constant holds; 0 for the
// others.
int32_t fixed_data_size(tconsttyp kind) {
  // These sizes drive both the copying and the comparing of values, so they must match the types
  // that new_fixed_data allocates.
  switch (kind) {
    case constreal:
      return static_cast<int32_t>(sizeof(double));
    case constset:
      return const_set_size;
    case constguid:
      return static_cast<int32_t>(sizeof(tguid));
    default:
      return 0;
  }
}

// Zero-filled storage of a real, set or GUID constant.
void* new_fixed_data(tconsttyp kind) {
  // The type allocated for a kind must be the one free_value_data casts to before its delete.
  switch (kind) {
    case constreal:
      return new double(0);
    case constset:
      return new tconstsetbytes{};
    case constguid:
      return new tguid{};
    default:
      return nullptr;
  }
}

// A zero-terminated copy of the characters.
char* new_text(const char* characters, int32_t length) {
  // The extra byte holds the terminator and is not part of the stored length: "abc" takes 4 bytes
  // and has length 3.
  char* buffer = new char[static_cast<std::size_t>(length) + 1];
  // An empty view may carry a null pointer, which must not be passed to memcpy even for zero
  // bytes.
  if (length > 0) std::memcpy(buffer, characters, static_cast<std::size_t>(length));
  buffer[length] = 0;
  return buffer;
}

// A length read from a file, checked against what the entry still holds
// (each element `element_size` bytes): a damaged length sets the error
// flag and reads as 0, so that nothing huge is allocated.
int32_t read_checked_length(Tcompilerppufile& ppufile, int32_t element_size) {
  const int32_t length = ppufile.read_int32();
  // The product is taken in 64 bits: a length of 2000000000 with 2-byte elements needs 4000000000
  // bytes, which would overflow 32 bits.
  if (length < 0 || static_cast<int64_t>(length) * element_size > ppufile.entry_bytes_left()) {
    ppufile.error = true;
    return 0;
  }
  return length;
}

// Hands the caller a new string object, even when the length is 0, and sets length to the number
// of units read. A damaged length therefore gives an empty string and not a null pointer.
tcompilerwidestring* read_wide_text(Tcompilerppufile& ppufile, int32_t& length) {
  length = read_checked_length(ppufile, 2);
  tcompilerwidestring* text = nullptr;
  new_widestring(text);
  widestring_set_length(text, length);
  if (length > 0) {
    ppufile.read_data(widestring_chars(text), length * 2);
    if (ppufile.change_endian)
      for (int32_t k = 0; k < length; ++k) {
        // Swaps the two bytes of a unit: 0x1234 becomes 0x3412, as the cast drops the bits shifted
        // above the low 16.
        tcompilerwidechar& unit = text->data[static_cast<std::size_t>(k)];
        unit = static_cast<tcompilerwidechar>((unit >> 8) | (unit << 8));
      }
  }
  return text;
}

// The units are written in memory order. It is read_wide_text that swaps them when the file has
// the other byte order.
void write_wide_text(Tcompilerppufile& ppufile, const tcompilerwidestring* text, int32_t length) {
  ppufile.write_int32(length);
  if (length > 0) ppufile.write_data(widestring_chars(text), length * 2);
}

// --- The intrinsic index

void create_intrinsic_index() {
  // May be called repeatedly: it is the start-up hook and is also called for each intrinsic
  // entered, so an existing index must be kept.
  if (intrinsic_symbol_index == nullptr) intrinsic_symbol_index = new TZEHashObjectList(false);
}

void free_intrinsic_index() {
  delete intrinsic_symbol_index;
  // The reset to null lets lookup_intrinsic and the destructor of tsyssym see that the index is
  // gone.
  intrinsic_symbol_index = nullptr;
}

void enter_intrinsic(tsyssym* sym, int32_t duplicate_error) {
  // Makes sure the index exists even when a symbol is entered before the start-up hook has run.
  create_intrinsic_index();
  // The key is the number in decimal, so 65 is entered under "65". The destructor and
  // lookup_intrinsic must build it the same way.
  const std::string key = std::to_string(sym->intrinsic_number);
  // A number may belong to one symbol at a time. The error code passed in tells whether creating
  // or loading led to the clash.
  if (intrinsic_symbol_index->lookup(key) != nullptr) report_internal_error(duplicate_error);
  intrinsic_symbol_index->append(key, sym);
}

}  // namespace

// ---------------------------------------------------------------------------
// Constants

bool const_values_equal(tconsttyp kind, const tconstvalue& value1, const tconstvalue& value2) {
  // The one kind is applied to both values, so the caller has to know that they share it. A wrong
  // kind would make the casts below read the data as another type.
  switch (kind) {
    case constnone:
    case constnil:
      return true;
    case constord:
      return constexpr_equal(value1.ord_value, value2.ord_value);
    case constpointer:
      return value1.pointer_value == value2.pointer_value;
    case conststring:
    case constresourcestring:
      // Equal lengths are checked first, so that memcmp stays within both buffers.
      return value1.length == value2.length &&
             (value1.length == 0 ||
              std::memcmp(value1.data, value2.data, static_cast<std::size_t>(value1.length)) == 0);
    case constreal:
    case constset:
    case constguid: {
      // The whole value: these kinds carry no length.
      const int32_t size = fixed_data_size(kind);
      // Two missing values count as equal, and a missing one differs from a present one.
      if (value1.data == nullptr || value2.data == nullptr) return value1.data == value2.data;
      // Reals are compared by their bytes and not by ==: 0.0 and -0.0 differ, while two NaNs with
      // the same bits are equal.
      return std::memcmp(value1.data, value2.data, static_cast<std::size_t>(size)) == 0;
    }
    case constwstring:
    case constwresourcestring: {
      // The code units, not the bytes of the string objects.
      if (value1.length != value2.length) return false;
      const auto* text1 = static_cast<const tcompilerwidestring*>(value1.data);
      const auto* text2 = static_cast<const tcompilerwidestring*>(value2.data);
      // Tested before the pointers, so an empty string object equals a null pointer of length 0.
      if (value1.length == 0) return true;
      if (text1 == nullptr || text2 == nullptr) return text1 == text2;
      return std::memcmp(widestring_chars(text1), widestring_chars(text2),
                         static_cast<std::size_t>(value1.length) * 2) == 0;
    }
    default:
      return false;
  }
}

tconstsym::tconstsym(ctor_sym_create_ordinal, std::string_view name, tconsttyp kind,
                     Tconstexprint ordinal, tdef* type)
    : tstoredsym(constsym, name), const_type(type), const_kind(kind) {
  value.ord_value = ordinal;
}

tconstsym::tconstsym(ctor_sym_create_ordinal_pointer, std::string_view name, tconsttyp kind,
                     uint32_t pointer, tdef* type)
    : tstoredsym(constsym, name), const_type(type), const_kind(kind) {
  value.pointer_value = pointer;
}

tconstsym::tconstsym(ctor_sym_create_with_data, std::string_view name, tconsttyp kind,
                     const void* data, tdef* type)
    : tstoredsym(constsym, name), const_type(type), const_kind(kind) {
  // For kinds other than real, set and GUID this gives null, and the data passed in is ignored.
  value.data = new_fixed_data(kind);
  // The constant gets its own copy, so the caller keeps its data. With null data the value stays
  // zero-filled.
  if (value.data != nullptr && data != nullptr)
    std::memcpy(value.data, data, static_cast<std::size_t>(fixed_data_size(kind)));
}

tconstsym::tconstsym(ctor_sym_create_text, std::string_view name, tconsttyp kind,
                     std::string_view characters, tdef* type)
    : tstoredsym(constsym, name), const_type(type), const_kind(kind) {
  // The length comes from the view, so zero bytes inside the text are kept and counted.
  value.length = static_cast<int32_t>(characters.size());
  value.data = new_text(characters.data(), value.length);
  // Without a given type, the constant gets a shared array type of ansichar_def made for its
  // length.
  if (const_type == nullptr)
    const_type = tarraydef::get_shared_plain(ansichar_def, value.length);
}

tconstsym::tconstsym(ctor_sym_create_wide_text, std::string_view name, tconsttyp kind,
                     const tcompilerwidestring* text)
    : tstoredsym(constsym, name), const_kind(kind) {
  tcompilerwidestring* copy = nullptr;
  new_widestring(copy);
  // A null text still leaves an empty string object, so value.data is set up in the same way for
  // both cases.
  if (text != nullptr) widestring_copy(text, copy);
  value.data = copy;
  // The length is taken from the copy, because comparing and writing read as many units as
  // value.length says.
  value.length = static_cast<int32_t>(widestring_length(copy));
  const_type = tarraydef::get_shared_plain(widechar_def, value.length);
}

// The kind constnone is not storable, so encoding or writing such a constant reports an internal
// error.
tconstsym::tconstsym(ctor_sym_create_unknown_value, std::string_view name, tdef* type)
    : tstoredsym(constsym, name), const_type(type), const_kind(constnone) {}

tconstsym::tconstsym(ctor_sym_load, Tcompilerppufile& ppufile) : tstoredsym(constsym, ppufile) {
  // An unknown kind is named in its own message, so the byte is taken as is.
  const_kind = static_cast<tconsttyp>(ppufile.read_byte());
  // Has to come before the other fields are read, since the kind decides which fields follow.
  if (!is_storable_kind(const_kind))
    report_invalid_unit_file_entry(static_cast<uint32_t>(const_kind));
  // A constwstring record holds no type reference, and resolve_references rebuilds the type from
  // the length. The kind constwresourcestring does store one. The same exception stands in
  // encode_references and write_to_unit_file, and the places must change together.
  if (const_kind != constwstring) const_type_ref = ppufile.read_deref();
  switch (const_kind) {
    case constord:
      value.ord_value = ppufile.read_const_int();
      break;
    case conststring:
    case constresourcestring: {
      const int32_t length = read_checked_length(ppufile, 1);
      // One byte more than the stored length, because the file does not hold the terminator added
      // below.
      char* text = new char[static_cast<std::size_t>(length) + 1];
      if (length > 0) ppufile.read_data(text, length);
      text[length] = 0;
      value.data = text;
      value.length = length;
      break;
    }
    case constreal:
      value.data = new double(ppufile.read_double());
      break;
    case constset: {
      auto* set = new tconstsetbytes{};
      // Passes the same const_set_size - 1 as the writer, so the two calls have to be changed
      // together.
      ppufile.read_set_bytes(set->data(), const_set_size - 1);
      value.data = set;
      break;
    }
    case constpointer:
      value.pointer_value = ppufile.read_uint32();
      break;
    case constguid:
      value.data = new tguid(ppufile.read_guid());
      break;
    case constwstring:
    case constwresourcestring:
      // The call also fills value.length, which is passed by reference.
      value.data = read_wide_text(ppufile, value.length);
      break;
    default:  // constnil: the type only
      break;
  }
  // Follows the symbol's own fields, as in the other loading constructors here. A new field must
  // be read before it.
  read_target_extras(ppufile);
}

tconstsym::~tconstsym() { free_value_data(); }

void tconstsym::free_value_data() {
  // The data pointer has no type of its own, so const_kind must still be the kind the data was
  // allocated for.
  switch (const_kind) {
    case conststring:
    case constresourcestring:
      // Text comes from new[], in new_text or in the loading constructor, and so needs the array
      // form of delete.
      delete[] static_cast<char*>(value.data);
      break;
    case constreal:
      delete static_cast<double*>(value.data);
      break;
    case constset:
      delete static_cast<tconstsetbytes*>(value.data);
      break;
    case constguid:
      delete static_cast<tguid*>(value.data);
      break;
    case constwstring:
    case constwresourcestring: {
      auto* text = static_cast<tcompilerwidestring*>(value.data);
      dispose_widestring(text);
      break;
    }
    default:
      break;
  }
  // Clearing the pointer and the length leaves no dangling data behind. The accessors then give an
  // empty or zero value.
  value.data = nullptr;
  value.length = 0;
}

// The view points into the constant's own buffer and is valid only until free_value_data runs.
// Other kinds give an empty view.
std::string_view tconstsym::text_value() const {
  if (!is_text_kind(const_kind) || value.data == nullptr) return std::string_view();
  return std::string_view(static_cast<const char*>(value.data),
                          static_cast<std::size_t>(value.length));
}

double tconstsym::real_value() const {
  return const_kind == constreal && value.data != nullptr ? *static_cast<const double*>(value.data)
                                                          : 0.0;
}

const tconstsetbytes& tconstsym::set_value() const {
  // A static object, so that the reference returned for another kind or for missing data stays
  // valid after the call.
  static const tconstsetbytes empty{};
  return const_kind == constset && value.data != nullptr
             ? *static_cast<const tconstsetbytes*>(value.data)
             : empty;
}

const tguid& tconstsym::guid_value() const {
  static const tguid empty{};
  return const_kind == constguid && value.data != nullptr ? *static_cast<const tguid*>(value.data)
                                                          : empty;
}

// Returns the constant's own string object, which the caller must not dispose of, or null for
// other kinds.
const tcompilerwidestring* tconstsym::wide_value() const {
  return is_wide_kind(const_kind) ? static_cast<const tcompilerwidestring*>(value.data) : nullptr;
}

void tconstsym::encode_references() {
  tstoredsym::encode_references();
  if (const_kind == constwstring) return;
  // Stops a constant of unknown value here, before a reference is made for a record that cannot be
  // written.
  if (!is_storable_kind(const_kind)) report_internal_error(ie_encode_constant_kind);
  const_type_ref.encode_definition(const_type);
}

void tconstsym::resolve_references() {
  tstoredsym::resolve_references();
  if (const_kind == constwstring) {
    // Makes the type again from the number of units: a text of 5 units gets the shared widechar
    // array type for 5. Thus widechar_def must be set by this time.
    const_type = tarraydef::get_shared_plain(widechar_def, value.length);
    return;
  }
  if (!is_storable_kind(const_kind)) report_internal_error(ie_resolve_constant_kind);
  const_type = const_type_ref.resolve_definition();
}

void tconstsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoredsym::write_to_unit_file(ppufile);
  ppufile.write_byte(const_kind);
  // The check follows the kind byte, so an unknown kind is reported when its byte has already been
  // passed to the file.
  if (!is_storable_kind(const_kind)) report_internal_error(ie_write_unknown_constant_kind);
  if (const_kind != constwstring) ppufile.write_deref(const_type_ref);
  switch (const_kind) {
    case constord:
      ppufile.write_const_int(value.ord_value);
      break;
    case conststring:
    case constresourcestring:
      ppufile.write_int32(value.length);
      if (value.length > 0) ppufile.write_data(value.data, value.length);
      break;
    case constreal:
      // Going through the accessor writes 0.0 when no data is there, where a direct read would
      // follow a null pointer. The set and GUID cases rely on the same fallback.
      ppufile.write_double(real_value());
      break;
    case constset:
      ppufile.write_set_bytes(set_value().data(), const_set_size - 1);
      break;
    case constpointer:
      ppufile.write_uint32(value.pointer_value);
      break;
    case constguid:
      ppufile.write_guid(guid_value());
      break;
    case constwstring:
    case constwresourcestring:
      write_wide_text(ppufile, wide_value(), value.length);
      break;
    default:  // constnil: the type only
      break;
  }
  // The entry number selects the loader: 23 minus ibfirstsym, 20, is slot 3 of sym_entry_loaders,
  // where init_symconstsym puts load_constsym.
  close_unit_file_entry(ppufile, ibconstsym);
}

// ---------------------------------------------------------------------------
// Enumeration values

tenumsym::tenumsym(ctor_sym_create, std::string_view name, tdef* enumeration, int32_t value)
    : tstoredsym(enumsym, name), enum_value(value), enum_def(enumeration) {}

tenumsym::tenumsym(ctor_sym_load, Tcompilerppufile& ppufile) : tstoredsym(enumsym, ppufile) {
  // Only the stored reference is known at this point. The pointer enum_def is filled in by
  // resolve_references.
  enum_def_ref = ppufile.read_deref();
  enum_value = ppufile.read_int32();
  read_target_extras(ppufile);
}

void tenumsym::encode_references() {
  tstoredsym::encode_references();
  enum_def_ref.encode_definition(enum_def);
}

void tenumsym::resolve_references() {
  tstoredsym::resolve_references();
  enum_def = enum_def_ref.resolve_definition();
}

void tenumsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoredsym::write_to_unit_file(ppufile);
  ppufile.write_deref(enum_def_ref);
  ppufile.write_int32(enum_value);
  close_unit_file_entry(ppufile, ibenumsym);
}

// ---------------------------------------------------------------------------
// Type names

ttypesym::ttypesym(ctor_sym_create, std::string_view name, tdef* definition)
    : tstoredsym(typesym, name), type_def(definition) {
  // The first name wins: when a second type symbol is made for the same definition, type_symbol
  // keeps pointing to the first. Error definitions are not linked to the symbol at all.
  if (definition != nullptr && definition->kind != errordef && definition->type_symbol == nullptr)
    definition->type_symbol = this;
}

ttypesym::ttypesym(ctor_sym_load, Tcompilerppufile& ppufile) : tstoredsym(typesym, ppufile) {
  type_def_ref = ppufile.read_deref();
  pretty_name = ppufile.read_ansi_string();
  read_target_extras(ppufile);
}

std::string ttypesym::display_name() const {
  // A pretty name is shown whole, whereas the inherited name is cut before its first "$".
  return pretty_name.empty() ? tstoredsym::display_name() : pretty_name;
}

void ttypesym::encode_references() {
  tstoredsym::encode_references();
  type_def_ref.encode_definition(type_def);
}

void ttypesym::resolve_references() {
  tstoredsym::resolve_references();
  type_def = type_def_ref.resolve_definition();
  // A type name of a unit file names a type: one without was damaged in the
  // file, and code using it would pass every check.
  if (type_def == nullptr && current_module != nullptr && current_module->from_unit_file)
    report_unreadable_unit_file();
}

void ttypesym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoredsym::write_to_unit_file(ppufile);
  ppufile.write_deref(type_def_ref);
  ppufile.write_ansi_string(pretty_name);
  close_unit_file_entry(ppufile, ibtypesym);
}

// ---------------------------------------------------------------------------
// Intrinsic routines

TZEHashObjectList* intrinsic_symbol_index = nullptr;

tsyssym::tsyssym(ctor_sym_create, std::string_view name, int32_t number)
    : tstoredsym(syssym, name), intrinsic_number(number) {
  // Entering the symbol in the constructor makes it available to lookup_intrinsic at once, and
  // also detects a second symbol with the same number.
  enter_intrinsic(this, ie_intrinsic_created_twice);
}

tsyssym::tsyssym(ctor_sym_load, Tcompilerppufile& ppufile) : tstoredsym(syssym, ppufile) {
  intrinsic_number = ppufile.read_int32();
  // Must follow the reading of intrinsic_number, because the key is made from it.
  enter_intrinsic(this, ie_intrinsic_loaded_twice);
  read_target_extras(ppufile);
}

tsyssym::~tsyssym() {
  // The index may already have been freed, or may hold another symbol under this number. That
  // other entry must stay.
  if (intrinsic_symbol_index != nullptr &&
      intrinsic_symbol_index->lookup(std::to_string(intrinsic_number)) == this)
    intrinsic_symbol_index->take_out(this);
}

void tsyssym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoredsym::write_to_unit_file(ppufile);
  ppufile.write_int32(intrinsic_number);
  close_unit_file_entry(ppufile, ibsyssym);
}

tsyssym* tsyssym::lookup_intrinsic(int32_t number) {
  if (intrinsic_symbol_index == nullptr) return nullptr;
  // The cast relies on the index holding only tsyssym objects, which is what enter_intrinsic
  // appends. An unknown number gives null.
  return static_cast<tsyssym*>(intrinsic_symbol_index->lookup(std::to_string(number)));
}

// ---------------------------------------------------------------------------
// Macros

tmacro::tmacro(std::string_view name) : tstoredsym(macrosym, name) {}

tmacro::tmacro(ctor_sym_load, Tcompilerppufile& ppufile) : tstoredsym(macrosym, ppufile) {
  // The record holds the two flags and the value bytes. The fields has_value and is_used are not
  // read from it.
  is_defined = ppufile.read_bool();
  is_compile_time_variable = ppufile.read_bool();
  const int32_t length = read_checked_length(ppufile, 1);
  // The bytes go straight into the macro's own buffer, and allocate_value also sets value_length.
  if (length > 0) ppufile.read_data(allocate_value(length), length);
  read_target_extras(ppufile);
}

void tmacro::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoredsym::write_to_unit_file(ppufile);
  ppufile.write_bool(is_defined);
  ppufile.write_bool(is_compile_time_variable);
  ppufile.write_int32(value_length);
  if (value_length > 0) ppufile.write_data(value_bytes.data(), value_length);
  close_unit_file_entry(ppufile, ibmacrosym);
}

// Returns the buffer for the caller to fill. The pointer is valid only until the value is resized
// or cleared, and a negative length counts as 0.
char* tmacro::allocate_value(int32_t length) {
  if (length < 0) length = 0;
  value_bytes.resize(static_cast<std::size_t>(length));
  value_length = length;
  return value_bytes.data();
}

void tmacro::clear_value() {
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<char>().swap(value_bytes);
  value_length = 0;
}

// The caller receives a new object with its own copy of the value bytes. Fields not copied here,
// such as the position and the use count, are those of a newly made symbol.
tmacro* tmacro::duplicate() const {
  auto* copy = new tmacro(real_name);
  copy->is_defined = is_defined;
  copy->is_compile_time_variable = is_compile_time_variable;
  copy->has_value = has_value;
  copy->is_used = is_used;
  copy->value_bytes = value_bytes;
  copy->value_length = value_length;
  return copy;
}

// ---------------------------------------------------------------------------
// Class references and start-up

const tconstsymclass* cconstsym = nullptr;
const tenumsymclass* cenumsym = nullptr;
const ttypesymclass* ctypesym = nullptr;
const tsyssymclass* csyssym = nullptr;

const TClassOf<tconstsym, tconstsymclass> tconstsym_class;
const TClassOf<tenumsym, tenumsymclass> tenumsym_class;
const TClassOf<ttypesym, ttypesymclass> ttypesym_class;
const TClassOf<tsyssym, tsyssymclass> tsyssym_class;

namespace {

// Creates through the class reference, so a subclass installed by a target is what gets loaded.
// The pointer is null until a class is installed.
tsym* load_typesym(Tcompilerppufile& ppufile) {
  return ctypesym->create(ctor_sym_load{}, ppufile);
}
tsym* load_constsym(Tcompilerppufile& ppufile) {
  return cconstsym->create(ctor_sym_load{}, ppufile);
}
tsym* load_enumsym(Tcompilerppufile& ppufile) {
  return cenumsym->create(ctor_sym_load{}, ppufile);
}
tsym* load_syssym(Tcompilerppufile& ppufile) {
  return csyssym->create(ctor_sym_load{}, ppufile);
}
// Macros have no target class.
tsym* load_macro(Tcompilerppufile& ppufile) { return new tmacro(ctor_sym_load{}, ppufile); }

}  // namespace

void init_symconstsym() {
  // Makes repeated calls harmless, so the start-up hooks are registered once.
  static bool initialised = false;
  if (initialised) return;
  initialised = true;
  // A target that installed its subclasses first keeps them.
  if (cconstsym == nullptr) cconstsym = &tconstsym_class;
  if (cenumsym == nullptr) cenumsym = &tenumsym_class;
  if (ctypesym == nullptr) ctypesym = &ttypesym_class;
  if (csyssym == nullptr) csyssym = &tsyssym_class;
  // The slot is the entry number minus ibfirstsym, which is 20: type symbols use slot 0 and
  // macros, with number 35, slot 15.
  sym_entry_loaders[ibtypesym - ibfirstsym] = load_typesym;
  sym_entry_loaders[ibconstsym - ibfirstsym] = load_constsym;
  sym_entry_loaders[ibenumsym - ibfirstsym] = load_enumsym;
  sym_entry_loaders[ibsyssym - ibfirstsym] = load_syssym;
  sym_entry_loaders[ibmacrosym - ibfirstsym] = load_macro;
  // Registers the pair that creates and frees the index. Since freeing resets the pointer, a later
  // create call starts with an empty index.
  register_init_done(create_intrinsic_index, free_intrinsic_index);
}
