/*
 * Turns pointers to symbols and definitions into byte paths that can live in a unit file, and
 * turns those paths back into pointers. Encoding appends a counted path to the current module's
 * reference data and keeps just its start index; the file stores that index, and resolving walks
 * the path through unit, symbol and definition lists. Property access lists go through the same
 * stages, so their references are encoded before writing and resolved after reading. The remaining
 * code packs positions, GUIDs and constants, and sends read failures to the loading module that
 * handles them or ends the compile with a message.
 */
#include "symbols/symppu.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "base/clists.h"
#include "base/comphook.h"
#include "base/cstores.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symbase.h"
#include "symbols/symtable.h"

namespace {

// Internal errors of stored references and property access lists.
constexpr int32_t ie_deref_unset_written = 2019022201;
constexpr int32_t ie_deref_symbol_unregistered = 2015102504;
constexpr int32_t ie_deref_definition_unregistered = 2015102501;
constexpr int32_t ie_deref_error_definition = 2024011501;
constexpr int32_t ie_deref_unknown_object = 2016090204;
constexpr int32_t ie_deref_no_reference = 200306067;
// Shared by several failures: no current module, a start index outside the data, an id with no
// list entry, and an object of the wrong class.
constexpr int32_t ie_deref_data_unreadable = 200310221;
constexpr int32_t ie_deref_data_short = 200310222;
constexpr int32_t ie_deref_nil_not_alone = 200306232;
constexpr int32_t ie_const_int_overflow = 200706102;
constexpr int32_t ie_propaccess_encode = 2001102002;
constexpr int32_t ie_propaccess_resolve = 2001102001;
constexpr int32_t ie_propaccess_write = 2001102003;

// The text form of an object in internal errors: its class name.
std::string object_text(TZEObject* object) {
  // Applying typeid to a dereferenced null pointer of a polymorphic class throws std::bad_typeid,
  // so nil is answered first.
  if (!object) return "Nil object";
  const char* mangled = typeid(*object).name();
  int status = 0;
  // With a null output buffer the demangler allocates the text with malloc, hence the free after
  // copying it. On failure the mangled name is used instead, and freeing a null result does
  // nothing.
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string text = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  return text;
}

// Whether the reference data in force was read from a unit file.
bool data_from_unit_file() { return current_module != nullptr && current_module->from_unit_file; }

// A path in the reference data that cannot be followed: damage when the
// data was read from a unit file, a fault of the compiler otherwise.
[[noreturn]] void bad_path(int32_t code) { report_bad_reference_data(code, data_from_unit_file()); }

// Does not return, and the encoders depend on that: they go straight on to use the id or class
// they have just checked.
[[noreturn]] void cannot_build(int32_t code, TZEObject* object) {
  report_internal_error_with_text(code, "Cannot build: " + object_text(object));
}

// The entry of a module's symbol or definition list with that id; nil
// when the list has no such entry.
TZEObject* list_entry(const TZEObjectList* list, int32_t id) {
  // The lower bound matters as much as the upper: ids decoded from a path can come out negative.
  return list != nullptr && id >= 0 && id < list->count() ? list->item_at(id) : nullptr;
}

// Fills from the last byte backwards, so 0x0102 in two bytes becomes 01 02. Bits that do not fit
// in the given width are dropped.
void put_big_endian(uint8_t* out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

// Inverse of put_big_endian: 01 02 gives 1 * 256 + 2 = 258.
uint32_t get_big_endian(const uint8_t* in, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | in[i];
  return value;
}

// Appends the path (count byte first) to the current module's reference
// data; answers where it starts.
int32_t append_path(const uint8_t* path, int32_t length) {
  if (!current_module)
    report_internal_error_with_text(ie_deref_data_unreadable, "No reference data");
  // Resolving moves the position of this same array, so it is set to the end before writing.
  // Without that, a new path could overwrite an earlier one.
  tdynamicarray& data = *current_module->deref_data;
  const auto index = static_cast<int32_t>(data.byte_size());
  data.set_position(index);
  data.write_bytes(path, length);
  return index;
}

// Appends the path of a registered symbol or definition with that id whose
// owner is the table: the unit item first when the table's unit is not the
// current module's.
int32_t append_entry_path(tdereftype kind, int32_t id, TSymtable* owner, TZEObject* object) {
  // count byte, unit item (3), id item (5)
  uint8_t path[9];
  // Byte 0 is left free for the count, which is known once the items are in place.
  int32_t length = 1;
  TSymtable* unit_table = tdef::unit_level_symtable(owner);
  if (!unit_table->belongs_to_current_module()) {
    // A reference into another unit goes through the current module's reference map, so it cannot
    // be built when no module is current.
    if (!current_module) cannot_build(ie_deref_data_unreadable, object);
    path[length++] = deref_unit;
    put_big_endian(
        path + length,
        static_cast<uint16_t>(current_module->reference_map_index(unit_table->module_id)), 2);
    length += 2;
  }
  // The id belongs to the list of the unit selected so far, which is why the unit item has to come
  // before it.
  path[length++] = kind;
  put_big_endian(path + length, static_cast<uint32_t>(id), 4);
  length += 4;
  // The count leaves itself out: 5 for an entry of the current module, 8 for one in another unit.
  // The longer path takes 9 bytes in all, exactly the size of the array.
  path[0] = static_cast<uint8_t>(length - 1);
  return append_path(path, length);
}

// Width codes of the compact position.
uint8_t small_width_code(uint32_t value) { return value > 255 ? 1 : 0; }

// Picks the narrowest form that holds the line: 300 gives code 1 (two bytes), 70000 gives code 2
// (three bytes). read_position_field must give each code the same width.
uint8_t line_width_code(int32_t line) {
  if (line <= 255) return 0;
  if (line <= 65535) return 1;
  if (line <= 16777215) return 2;
  return 3;
}

// Appends a field of the compact position in the width of its code.
uint8_t* put_position_field(uint8_t* out, uint8_t code, uint32_t value) {
  switch (code) {
    case 0:
      *out++ = static_cast<uint8_t>(value);
      break;
    case 1: {
      const uint16_t v = static_cast<uint16_t>(value);
      // Copied with memcpy because the output pointer follows fields of varying width and need not
      // be aligned.
      std::memcpy(out, &v, 2);
      out += 2;
      break;
    }
    case 2: {
      *out++ = static_cast<uint8_t>(value >> 16);
      const uint16_t v = static_cast<uint16_t>(value);
      std::memcpy(out, &v, 2);
      out += 2;
      break;
    }
    default:
      std::memcpy(out, &value, 4);
      out += 4;
      break;
  }
  return out;
}

uint32_t read_position_field(Tcompilerppufile& file, uint8_t code) {
  switch (code) {
    case 0:
      return file.read_byte();
    case 1:
      return file.read_word();
    case 2: {
      // Read in a statement of its own because C++ does not fix the order in which the operands of
      // + are evaluated, and the high byte comes first in the file.
      const uint32_t high = file.read_byte();
      return high * 65536 + file.read_word();
    }
    default:
      return file.read_uint32();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// tderef

void tderef::encode_object(TZEObject* object) {
  if (!object) {
    // Nil gets a real path with a single item, so its index differs from the -1 of a reference
    // that was not encoded.
    const uint8_t path[2] = {1, deref_nil};
    data_index = append_path(path, 2);
  } else if (auto* symbol = dynamic_cast<tsym*>(object)) {
    encode_symbol(symbol);
  } else if (auto* definition = dynamic_cast<tdef*>(object)) {
    encode_definition(definition);
  } else {
    cannot_build(ie_deref_unknown_object, object);
  }
}

// Stores the path of a symbol by its id in its module's list. An id of -1 is refused, while a
// lower one means the symbol still has to be registered, which is done here on demand. The id is
// tested again afterwards, since registering may leave it negative.
void tderef::encode_symbol(tsym* symbol) {
  if (!symbol) return encode_object(nullptr);
  if (symbol->sym_id == -1) cannot_build(ie_deref_symbol_unregistered, symbol);
  if (symbol->sym_id < -1) {
    symbol->register_with_module();
    // Registered while no module is current: no reference can name it.
    if (symbol->sym_id < 0) cannot_build(ie_deref_symbol_unregistered, symbol);
  }
  data_index = append_entry_path(deref_symid, symbol->sym_id, symbol->owner, symbol);
}

void tderef::encode_definition(tdef* definition) {
  if (!definition) return encode_object(nullptr);
  if (definition->def_id == -1) cannot_build(ie_deref_definition_unregistered, definition);
  // Tested before the registration below, so an error definition is refused without being entered
  // in the module's list by this call.
  if (definition->kind == errordef) cannot_build(ie_deref_error_definition, definition);
  if (definition->def_id < -1) {
    definition->register_with_module();
    if (definition->def_id < 0) cannot_build(ie_deref_definition_unregistered, definition);
  }
  data_index = append_entry_path(deref_defid, definition->def_id, definition->owner, definition);
}

// Walks the path item by item: a unit item switches to another unit, an id item looks up an entry
// in the unit reached so far. For example, count 8, unit item with 2, symbol item with 5 selects
// the unit at map index 2 and answers entry 5 of its symbol list.
TZEObject* tderef::resolve_object() const {
  if (data_index < 0) bad_path(ie_deref_no_reference);
  // The path is read with the current module as the unit in force.
  tmodule* unit = current_module;
  if (!unit) report_internal_error(ie_deref_data_unreadable);
  // The bytes come from the current module for the whole walk. When a unit item changes the unit,
  // only the lists searched by later ids change.
  tdynamicarray& data = *unit->deref_data;
  // Positioning beyond the data would extend it.
  if (static_cast<uint32_t>(data_index) >= data.byte_size())
    bad_path(ie_deref_data_unreadable);
  data.set_position(data_index);
  uint8_t count = 0;
  if (data.read_bytes(&count, 1) != 1) bad_path(ie_deref_data_unreadable);
  // The count is a single byte, so 255 items bytes hold the longest path it can announce.
  uint8_t items[255];
  if (data.read_bytes(items, count) != count) bad_path(ie_deref_data_short);

  TZEObject* result = nullptr;
  int32_t i = 0;
  while (i < count) {
    const uint8_t kind = items[i++];
    switch (kind) {
      case deref_nil:
        // A nil item is valid only as the whole path; combined with others it would leave the
        // result ambiguous.
        if (count != 1) bad_path(ie_deref_nil_not_alone);
        result = nullptr;
        break;
      case deref_unit:
        // The kind byte has already been consumed, so this compares what is left with the two
        // bytes of the map index and keeps the read inside the path.
        if (count - i < 2) bad_path(ie_deref_data_short);
        // An index the map does not hold is refused there.
        unit = unit->resolve_unit(static_cast<int32_t>(get_big_endian(items + i, 2)));
        i += 2;
        break;
      case deref_symid:
      case deref_defid: {
        if (count - i < 4) bad_path(ie_deref_data_short);
        // An id with its top bit set turns negative here, and list_entry then answers nil for it.
        const int32_t id = static_cast<int32_t>(get_big_endian(items + i, 4));
        i += 4;
        result = list_entry(kind == deref_symid ? unit->sym_list.get() : unit->def_list.get(), id);
        // An id the list does not hold names nothing a unit file can refer
        // to.
        if (result == nullptr && data_from_unit_file()) bad_path(ie_deref_data_unreadable);
        break;
      }
      default:
        // Unknown item kinds are passed over.
        break;
    }
  }
  return result;
}

// Answers nil for a stored nil. An object of another class is reported as damage when the data
// came from a unit file, and otherwise also yields nil.
tsym* tderef::resolve_symbol() const {
  TZEObject* object = resolve_object();
  auto* symbol = dynamic_cast<tsym*>(object);
  // A definition where a symbol is stored: the path was damaged.
  if (symbol == nullptr && object != nullptr && data_from_unit_file())
    bad_path(ie_deref_data_unreadable);
  return symbol;
}

// Counterpart of resolve_symbol for definitions, with the same treatment of nil and of an object
// of the wrong class.
tdef* tderef::resolve_definition() const {
  TZEObject* object = resolve_object();
  auto* definition = dynamic_cast<tdef*>(object);
  if (definition == nullptr && object != nullptr && data_from_unit_file())
    bad_path(ie_deref_data_unreadable);
  return definition;
}

// ---------------------------------------------------------------------------
// tpropaccesslist

tpropaccesslist::~tpropaccesslist() { clear(); }

// The list owns its steps but not the symbols and definitions they point to, so only the steps are
// deleted. Resetting both ends leaves an empty list that can be filled again.
void tpropaccesslist::clear() {
  tpropaccesslistitem* step = first_step;
  while (step) {
    // Saved first, because the step's own link is gone once it is deleted.
    tpropaccesslistitem* next = step->next;
    delete step;
    step = next;
  }
  first_step = nullptr;
  last_step = nullptr;
  routine_def = nullptr;
  routine_def_ref.set_none();
}

// Links a new step at the end; the list owns it and clear deletes it. In an empty list last_step
// is nil and the new step becomes the first one too.
tpropaccesslistitem* tpropaccesslist::append_step(tsltype kind) {
  auto* step = new tpropaccesslistitem;
  step->kind = kind;
  if (last_step)
    last_step->next = step;
  else
    first_step = step;
  last_step = step;
  return step;
}

// Builds separate steps, so either list can be cleared without affecting the other. The symbols
// and definitions behind the pointers are shared, not duplicated.
std::unique_ptr<tpropaccesslist> tpropaccesslist::make_copy() const {
  auto copy = std::make_unique<tpropaccesslist>();
  copy->routine_def = routine_def;
  copy->routine_def_ref = routine_def_ref;
  for (const tpropaccesslistitem* step = first_step; step; step = step->next) {
    tpropaccesslistitem* target = copy->append_step(step->kind);
    *target = *step;
    // The assignment above also copied the link into the source list. Cutting it keeps the new
    // step from pointing at one that the copy does not own.
    target->next = nullptr;
  }
  return copy;
}

void tpropaccesslist::add_symbol_step(tsltype kind, tsym* symbol) { append_step(kind)->sym = symbol; }

void tpropaccesslist::add_index_step(tsltype kind, Tconstexprint value, tdef* type) {
  tpropaccesslistitem* step = append_step(kind);
  step->value = value;
  step->value_def = type;
}

void tpropaccesslist::add_type_step(tsltype kind, tdef* definition) {
  append_step(kind)->def = definition;
}

// Only the reference is filled in; the symbol pointer gets its value in resolve_refs, once the
// path can be followed.
void tpropaccesslist::add_symbol_step_from_file(tsltype kind, Tcompilerppufile& file) {
  append_step(kind)->sym_ref = file.read_deref();
}

// The value precedes the type reference in the file, so the caller must have read it before
// calling this.
void tpropaccesslist::add_index_step_from_file(tsltype kind, Tconstexprint value,
                                               Tcompilerppufile& file) {
  tpropaccesslistitem* step = append_step(kind);
  step->value = value;
  step->value_def_ref = file.read_deref();
}

void tpropaccesslist::add_type_step_from_file(tsltype kind, Tcompilerppufile& file) {
  append_step(kind)->def_ref = file.read_deref();
}

// Gives the references their indexes and must run before write_prop_access_list, since write_deref
// refuses an unset one outside a checksum-only pass. The kind of a step decides which of its three
// references is encoded; the other two are left alone.
void tpropaccesslist::encode_refs() {
  // A list without a routine still gets a nil path here, because resolve_refs resolves this
  // reference unconditionally and an unset one is an error.
  routine_def_ref.encode_definition(routine_def);
  for (tpropaccesslistitem* step = first_step; step; step = step->next) {
    switch (step->kind) {
      case sl_load:
      case sl_call:
      case sl_subscript:
        step->sym_ref.encode_symbol(step->sym);
        break;
      case sl_vec:
        step->value_def_ref.encode_definition(step->value_def);
        break;
      case sl_typeconv:
      case sl_absolutetype:
        step->def_ref.encode_definition(step->def);
        break;
      default:
        report_internal_error(ie_propaccess_encode);
    }
  }
}

// Mirror of encode_refs for a list read from a file: each kind must select the same reference in
// both, or a step would follow an index that was not stored for it.
void tpropaccesslist::resolve_refs() {
  routine_def = routine_def_ref.resolve_definition();
  for (tpropaccesslistitem* step = first_step; step; step = step->next) {
    switch (step->kind) {
      case sl_load:
      case sl_call:
      case sl_subscript:
        step->sym = step->sym_ref.resolve_symbol();
        break;
      case sl_vec:
        step->value_def = step->value_def_ref.resolve_definition();
        break;
      case sl_typeconv:
      case sl_absolutetype:
        step->def = step->def_ref.resolve_definition();
        break;
      default:
        report_internal_error(ie_propaccess_resolve);
    }
  }
}

// ---------------------------------------------------------------------------
// Tcompilerppufile

namespace {

// The unit file the current module is loading; "" when it loads none.  A
// load step that has decided to compile the unit instead (a source newer
// than the file) is still reading the file until the step ends.
std::string unit_file_being_loaded() {
  const tmodule* module = current_module;
  if (module == nullptr || !module->from_unit_file) return "";
  if (module->state != ms_load && module != unit_file_fault_handler) return "";
  return module->unit_file_name;
}

}  // namespace

// The module whose loading catches an EUnitFileFault. When it is nil or another module is current,
// the fault is reported as a fatal message instead.
const tmodule* unit_file_fault_handler = nullptr;

void EUnitFileFault::report() const {
  // Only this message names the entry as well as the file, so it alone takes two arguments.
  if (message == msg_unit_invalid_zaz_file_entry_named)
    emit_message_2args(message, file, entry);
  else
    emit_message_1arg(message, file);
  // A fatal message ends the compile; nothing read after it may be used.
  throw ECompilerAbort();
}

namespace {

// Answers nothing: the fault goes to the loading module when it handles
// it, else its message ends the compile.
[[noreturn]] void raise_unit_file_fault(EUnitFileFault fault) {
  // Comparing with the current module keeps a fault met while another unit is current from being
  // thrown to this handler.
  if (unit_file_fault_handler != nullptr && unit_file_fault_handler == current_module)
    throw fault;
  fault.report();
}

}  // namespace

void report_unreadable_unit_file() {
  const std::string file = unit_file_being_loaded();
  // No file is being loaded, so the message without a name is used and no handler is asked.
  if (file.empty()) {
    emit_message(msg_unit_error_reading_zaz_file);
    throw ECompilerAbort();
  }
  raise_unit_file_fault({msg_unit_error_reading_zaz_file_named, file, ""});
}

// Unlike unit_file_being_loaded, this ignores the load state, so it also names the file of a
// module that has finished loading.
std::string unit_file_read(const tmodule& module) {
  return module.from_unit_file ? module.unit_file_name : "";
}

void report_damaged_unit_file(const std::string& file) {
  // Damage in the file now being loaded can still go to its handler. For a file loaded earlier the
  // message is fatal at once. An empty name while nothing is loading matches too and gives the
  // unnamed message.
  if (file == unit_file_being_loaded()) report_unreadable_unit_file();
  EUnitFileFault{msg_unit_error_reading_zaz_file_named, file, ""}.report();
}

void report_bad_loaded_table(int32_t code, const TSymtable* table) {
  const tmodule* module = module_of_symtable(table);
  const std::string file = module != nullptr ? unit_file_read(*module) : "";
  // An empty name means the table has no module or its module was not read from a unit file, so
  // damage to a file cannot be the cause.
  if (file.empty()) report_internal_error(code);
  report_damaged_unit_file(file);
}

void report_invalid_unit_file_entry(uint32_t number) {
  const std::string file = unit_file_being_loaded();
  if (file.empty()) {
    emit_message_1arg(msg_unit_invalid_zaz_file_entry, std::to_string(number));
    throw ECompilerAbort();
  }
  raise_unit_file_fault({msg_unit_invalid_zaz_file_entry_named, file, std::to_string(number)});
}

void report_bad_reference_data(int32_t code, bool read_from_file) {
  if (!read_from_file) report_internal_error(code);
  report_unreadable_unit_file();
}

void Tcompilerppufile::raise_error(int32_t code) { report_internal_error(code); }

void Tcompilerppufile::check_read_error() {
  if (!error) return;
  report_unreadable_unit_file();
}

// Stores just the index into the reference data; the path itself is not written here. An unset
// index passes only in a checksum-only pass.
void Tcompilerppufile::write_deref(const tderef& reference) {
  if (reference.data_index == -1 && !crc_only) report_internal_error(ie_deref_unset_written);
  // The index depends on how much reference data was appended earlier. The guard keeps it out of
  // the checksum until the function returns.
  tppucrcoff crc_off(*this);
  write_int32(reference.data_index);
}

tderef Tcompilerppufile::read_deref() {
  tderef reference;
  reference.data_index = read_int32();
  return reference;
}

void Tcompilerppufile::write_file_pos(const tfileposinfo& position) {
  const uint8_t file_code = small_width_code(position.fileindex);
  const uint8_t line_code = line_width_code(position.line);
  const uint8_t column_code = small_width_code(position.column);
  uint8_t bytes[13];
  bytes[0] = static_cast<uint8_t>(file_code | line_code << 2 | column_code << 4);
  uint8_t* out = put_position_field(bytes + 1, file_code, position.fileindex);
  out = put_position_field(out, line_code, static_cast<uint32_t>(position.line));
  out = put_position_field(out, column_code, position.column);
  tppucrcoff crc_off(*this);
  write_data(bytes, static_cast<int32_t>(out - bytes));
}

// The fields must be read in the order file, line, column, since the width of each determines
// where the next begins. The module index is not stored; it is taken from the current module, or 0
// when there is none.
tfileposinfo Tcompilerppufile::read_file_pos() {
  tfileposinfo position;
  const uint8_t flags = read_byte();
  position.fileindex = static_cast<uint16_t>(read_position_field(*this, flags & 3));
  position.line = static_cast<int32_t>(read_position_field(*this, flags >> 2 & 3));
  position.column = static_cast<uint16_t>(read_position_field(*this, flags >> 4 & 3));
  position.moduleindex = current_module ? current_module->unit_index : 0;
  return position;
}

// Written field by field, 4 + 2 + 2 + 8 bytes, so the result does not depend on the layout of the
// struct in memory.
void Tcompilerppufile::write_guid(const tguid& guid) {
  write_uint32(guid.d1);
  write_word(guid.d2);
  write_word(guid.d3);
  write_data(guid.d4, 8);
}

tguid Tcompilerppufile::read_guid() {
  tguid guid;
  guid.d1 = read_uint32();
  guid.d2 = read_word();
  guid.d3 = read_word();
  read_data(guid.d4, 8);
  return guid;
}

void Tcompilerppufile::write_const_int(const Tconstexprint& value) {
  // The stored form has room for the sign flag and the 64-bit value only, so an overflow mark
  // would be lost; the reader sets it to false.
  if (value.overflow) report_internal_error(ie_const_int_overflow);
  write_byte(value.is_signed ? 1 : 0);
  write_uint64(value.value);
}

Tconstexprint Tcompilerppufile::read_const_int() {
  Tconstexprint value;
  value.is_signed = read_byte() != 0;
  value.value = read_uint64();
  value.overflow = false;
  return value;
}

// Layout: the routine reference, then for each step its kind byte and operand, then a zero byte.
// An index step stores its value before its type reference. read_prop_access_list depends on
// exactly this order.
void Tcompilerppufile::write_prop_access_list(const tpropaccesslist& list) {
  write_deref(list.routine_def_ref);
  for (const tpropaccesslistitem* step = list.first_step; step; step = step->next) {
    if (step->kind < sl_load || step->kind > sl_absolutetype)
      report_internal_error(ie_propaccess_write);
    write_byte(step->kind);
    switch (step->kind) {
      case sl_load:
      case sl_call:
      case sl_subscript:
        write_deref(step->sym_ref);
        break;
      case sl_vec:
        write_int32(static_cast<int32_t>(step->value.svalue()));
        write_deref(step->value_def_ref);
        break;
      default:
        write_deref(step->def_ref);
        break;
    }
  }
  // Ends the list; the reader has no step count and stops at the first zero kind.
  write_byte(0);
}

// Rebuilds the steps with references only. Their pointers may be used after resolve_refs has been
// called on the list.
std::unique_ptr<tpropaccesslist> Tcompilerppufile::read_prop_access_list() {
  auto list = std::make_unique<tpropaccesslist>();
  list->routine_def_ref = read_deref();
  for (;;) {
    // A failed read yields 0 and ends the list as well.
    const uint8_t kind = read_byte();
    if (kind == 0) break;
    switch (kind) {
      case sl_load:
      case sl_call:
      case sl_subscript:
        list->add_symbol_step_from_file(static_cast<tsltype>(kind), *this);
        break;
      case sl_vec: {
        // Must be a separate statement ahead of the call, because add_index_step_from_file goes on
        // to read the type reference that follows the value.
        const Tconstexprint value = constexpr_from_int64(read_int32());
        list->add_index_step_from_file(sl_vec, value, *this);
        break;
      }
      case sl_typeconv:
      case sl_absolutetype:
        list->add_type_step_from_file(static_cast<tsltype>(kind), *this);
        break;
      default:
        // Kinds of a newer format carry no operand that can be read.
        break;
    }
  }
  return list;
}

void Tcompilerppufile::write_asm_symbol(TAsmSymbol* /*symbol*/) { write_uint32(0); }

TAsmSymbol* Tcompilerppufile::read_asm_symbol() {
  // The value is discarded, but its four bytes must be consumed so that the next read starts at
  // the right place.
  read_uint32();
  return nullptr;
}
