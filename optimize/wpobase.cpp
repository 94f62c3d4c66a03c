/*
 * Records, per unit, which classes may come into being and which of their virtual slots are
 * called, and carries these records through unit files. While a unit is compiled the note methods
 * fill lists of class pointers and a list of slot sets keyed by class table label. Before writing,
 * prepare_references turns the pointers into storable references, which write_to_unit_file then
 * puts out. On loading, create_from_unit_file reads the references back, and resolve_references
 * turns them into pointers and rebuilds the keyed list. Loading and resolving do their work only
 * in a run that gathers feedback.
 */
#include "optimize/wpobase.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "base/globals.h"
#include "base/verbose.h"

#include "symbols/symdef_object.h"

// Set by start_whole_program_optimisation and freed by stop_whole_program_optimisation; null when
// no manager exists.
twpoinfomanagerbase* wpo_manager = nullptr;

// ---------------------------------------------------------------------------
// tcalledvmtentries

tcalledvmtentries::tcalledvmtentries(tobjectdef* klass, int32_t entry_count)
    : objdef(klass), called_slots(static_cast<uint32_t>(std::max(entry_count, 0))) {}

// Reads the fields in the order write_to_unit_file puts them: reference, byte count, bits. The
// class pointer has to wait for resolve_references.
tcalledvmtentries::tcalledvmtentries(Tcompilerppufile& file) : called_slots(0) {
  objdef_deref = file.read_deref();
  const int32_t byte_count = file.read_int32();
  // Checked before the set is allocated, so a damaged count cannot ask for more memory than the
  // entry has bytes.
  if (file.error || byte_count < 0 || byte_count > file.entry_bytes_left()) {
    file.error = true;
    return;
  }
  called_slots = tbitset::create_bytes(byte_count);
  // The read below copies byte_count bytes straight into the set's storage, so the two sizes must
  // agree exactly.
  if (called_slots.byte_count() != byte_count) report_internal_error(ie_wpo_bitset_size);
  if (byte_count > 0) file.read_data(called_slots.data.data(), byte_count);
}

void tcalledvmtentries::prepare_references() { objdef_deref.encode_definition(objdef); }

void tcalledvmtentries::resolve_references() {
  // The cast gives null both for a missing definition and for one that is not a class.
  objdef = dynamic_cast<tobjectdef*>(objdef_deref.resolve_definition());
  // A stored class reference that names no class: the file is damaged.
  if (objdef == nullptr) report_bad_reference_data(ie_wpo_reference_not_a_class, true);
}

void tcalledvmtentries::write_to_unit_file(Tcompilerppufile& file) const {
  file.write_deref(objdef_deref);
  file.write_int32(called_slots.byte_count());
  if (called_slots.byte_count() > 0)
    file.write_data(called_slots.data.data(), called_slots.byte_count());
}

// ---------------------------------------------------------------------------
// tunitwpoinfobase

tunitwpoinfobase::~tunitwpoinfobase() { free_called_entries(); }

// Emptying the list does not free the records, so they are deleted first.
void tunitwpoinfobase::free_called_entries() {
  for (int32_t i = 0; i < called_vmt_entries.count(); ++i) delete called_entries_at(i);
  called_vmt_entries.release_all();
}

// No search for an earlier entry is made, here or in the next two methods, so a class noted twice
// is listed twice.
void tunitwpoinfobase::note_class_instantiated(tobjectdef* klass) {
  created_classes.push_back(klass);
}

void tunitwpoinfobase::note_class_maybe_instantiated(tobjectdef* klass) {
  maybe_created_classes.push_back(klass);
}

void tunitwpoinfobase::note_class_reference_instantiated(tobjectdef* klass) {
  classref_instantiated_classes.push_back(klass);
}

// The first call through a class creates its record, sized by the class's table at that moment;
// later calls add bits to it. Calls of slots 3 and 5 leave one record with those two bits set. A
// negative slot is ignored.
void tunitwpoinfobase::note_vmt_slot_called(tobjectdef* klass, int32_t slot) {
  if (slot < 0) return;
  const std::string key = klass->vmt_label_name();
  tcalledvmtentries* entries = called_entries_of(key);
  if (entries == nullptr) {
    entries = new tcalledvmtentries(klass, static_cast<int32_t>(klass->vmt_entries.size()));
    called_vmt_entries.append(key, entries);
  }
  entries->called_slots.set_bit(static_cast<uint32_t>(slot));
}

// The marks sit on the class objects and would outlast this record. Null entries are skipped
// because lists read from a unit file hold nulls until they are resolved.
void tunitwpoinfobase::clear_registration_marks() {
  for (tobjectdef* klass : created_classes)
    if (klass != nullptr) klass->created_in_module = false;
  for (tobjectdef* klass : classref_instantiated_classes)
    if (klass != nullptr) klass->classref_created_in_module = false;
  for (tobjectdef* klass : maybe_created_classes)
    if (klass != nullptr) klass->maybe_created_in_module = false;
}

tcalledvmtentries* tunitwpoinfobase::called_entries_of(const std::string& vmt_label) const {
  return static_cast<tcalledvmtentries*>(called_vmt_entries.lookup(vmt_label));
}

// An unknown label or a negative slot counts as not called; the sign test comes before the
// conversion to unsigned.
bool tunitwpoinfobase::vmt_slot_called(const std::string& vmt_label, int32_t slot) const {
  const tcalledvmtentries* entries = called_entries_of(vmt_label);
  return entries != nullptr && slot >= 0 &&
         entries->called_slots.bit_is_set(static_cast<uint32_t>(slot));
}

// ---------------------------------------------------------------------------
// tunitwpoinfo

namespace {

bool gathering() { return !startup_settings.wpo_generate_set.empty(); }

// Reads a count of stored items of at least item_size bytes each; a count
// the rest of the entry cannot hold is damage.
int32_t read_count(Tcompilerppufile& file, int32_t item_size) {
  const int32_t count = file.read_int32();
  // Dividing the bytes left avoids the overflow that multiplying a damaged count could cause. With
  // 40 bytes left and items of 4, a count of 11 is refused. The zero returned then makes the
  // callers' loops do nothing.
  if (file.error || count < 0 || count > file.entry_bytes_left() / item_size) {
    file.error = true;
    return 0;
  }
  return count;
}

// The list gets one null per reference, so position i in both belongs to the same class until the
// pointers are resolved.
void read_references(Tcompilerppufile& file, std::vector<tobjectdef*>& list,
                     std::vector<tderef>& references) {
  const int32_t count = read_count(file, static_cast<int32_t>(sizeof(int32_t)));
  list.assign(static_cast<std::size_t>(count), nullptr);
  references.clear();
  references.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) references.push_back(file.read_deref());
}

void encode_references(const std::vector<tobjectdef*>& list, std::vector<tderef>& references) {
  references.assign(list.size(), tderef{});
  for (std::size_t i = 0; i < list.size(); ++i) references[i].encode_definition(list[i]);
}

// Rebuilds the list from the references, so it can be run again on the same data.
void resolve_references(std::vector<tobjectdef*>& list, const std::vector<tderef>& references) {
  list.assign(references.size(), nullptr);
  for (std::size_t i = 0; i < references.size(); ++i) {
    list[i] = dynamic_cast<tobjectdef*>(references[i].resolve_definition());
    if (list[i] == nullptr) report_bad_reference_data(ie_wpo_reference_not_a_class, true);
  }
}

void write_references(Tcompilerppufile& file, const std::vector<tderef>& references) {
  file.write_int32(static_cast<int32_t>(references.size()));
  for (const tderef& reference : references) file.write_deref(reference);
}

}  // namespace

tunitwpoinfo::~tunitwpoinfo() { free_stored_references(); }

// The stored list owns its records only between loading and resolving. At other times they belong
// to the keyed list, whose owner deletes them, and the flag prevents a second deletion here.
void tunitwpoinfo::free_stored_references() {
  if (stored_entries_owned)
    for (tcalledvmtentries* entries : stored_vmt_entries) delete entries;
  stored_entries_owned = false;
  stored_vmt_entries.clear();
  created_class_derefs.clear();
  classref_instantiated_derefs.clear();
  maybe_created_derefs.clear();
}

tunitwpoinfo* tunitwpoinfo::create_from_unit_file(Tcompilerppufile& file) {
  if (file.next_entry() != ibwpoinfo) {
    file.error = true;
    file.check_read_error();
  }
  // has_stored_references is still unset on the early return below, which makes a later
  // resolve_references do nothing.
  auto info = std::make_unique<tunitwpoinfo>();
  // Without gathering nothing reads the record: the entry's bytes are left
  // for the next entry's read to pass over.
  if (!gathering()) return info.release();
  // The three lists and the slot records must be read in the order write_to_unit_file writes them.
  read_references(file, info->created_classes, info->created_class_derefs);
  read_references(file, info->classref_instantiated_classes, info->classref_instantiated_derefs);
  read_references(file, info->maybe_created_classes, info->maybe_created_derefs);
  // A record takes at least its reference and its byte count.
  const int32_t count = read_count(file, 2 * static_cast<int32_t>(sizeof(int32_t)));
  // Set before the first record is made, so that the destructor frees those already read if a
  // later one throws. Reserving the space keeps push_back from reallocating while it holds a new
  // record.
  info->stored_entries_owned = true;
  info->stored_vmt_entries.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count && !file.error; ++i)
    info->stored_vmt_entries.push_back(new tcalledvmtentries(file));
  info->has_stored_references = true;
  return info.release();
}

// Starts by dropping the results of an earlier call, so it can be repeated after more classes were
// noted.
void tunitwpoinfo::prepare_references() {
  free_stored_references();
  encode_references(created_classes, created_class_derefs);
  encode_references(classref_instantiated_classes, classref_instantiated_derefs);
  encode_references(maybe_created_classes, maybe_created_derefs);
  stored_vmt_entries.assign(static_cast<std::size_t>(called_vmt_entries.count()), nullptr);
  for (int32_t i = 0; i < called_vmt_entries.count(); ++i) {
    tcalledvmtentries* entries = called_entries_at(i);
    entries->prepare_references();
    // Borrowed from the keyed list: stored_entries_owned stays false, so the record has one owner
    // although both lists point to it.
    stored_vmt_entries[static_cast<std::size_t>(i)] = entries;
  }
  has_stored_references = true;
}

void tunitwpoinfo::prepare_vmt_entry_references() {
  // The records hold nothing beyond their class yet.
}

// Writes the stored form, not the live lists, so prepare_references must run after the last note
// for that note to reach the file.
void tunitwpoinfo::write_to_unit_file(Tcompilerppufile& file) {
  write_references(file, created_class_derefs);
  write_references(file, classref_instantiated_derefs);
  write_references(file, maybe_created_derefs);
  file.write_int32(static_cast<int32_t>(stored_vmt_entries.size()));
  for (const tcalledvmtentries* entries : stored_vmt_entries) entries->write_to_unit_file(file);
  file.finish_entry(ibwpoinfo);
}

void tunitwpoinfo::resolve_references() {
  if (!gathering() || !has_stored_references) return;
  ::resolve_references(created_classes, created_class_derefs);
  ::resolve_references(classref_instantiated_classes, classref_instantiated_derefs);
  ::resolve_references(maybe_created_classes, maybe_created_derefs);
  // The records move from the stored list into the keyed list; on a later
  // resolve the same records are keyed again.
  called_vmt_entries.release_all();
  if (!stored_vmt_entries.empty())
    called_vmt_entries.resize_storage(static_cast<uint64_t>(stored_vmt_entries.size()));
  for (tcalledvmtentries* entries : stored_vmt_entries) {
    // The key comes from the class's label, so the class must be resolved before the record is
    // appended.
    entries->resolve_references();
    called_vmt_entries.append(entries->objdef->vmt_label_name(), entries);
  }
  // From here on the base class's destructor frees the records through the keyed list.
  stored_entries_owned = false;
}

void tunitwpoinfo::resolve_vmt_entry_references() {
  // The records hold nothing beyond their class yet.
}
