/*
 * Writes a package description file, reads it back, and copies compiled-unit files into it.
 * Writing has two stages: the entries go through the buffered entry file with their CRC, then the
 * unit copies are appended straight to the stream and the reserved table of offsets and sizes is
 * filled in. Reading searches the package path, checks the header and loads the entries in the
 * order they were written, leaving the file open so that single copies can be handed out as
 * streams. Damaged entries end the compile, while a unit that cannot be copied is reported and
 * answered with false.
 */
#include "modules/fpackage_pcp.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "base/ccrc.h"
#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/finput.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "msgidx.h"
#include "symbols/symppu.h"

namespace {

constexpr int32_t pcp_header_size = static_cast<int32_t>(sizeof(tpcpheader));
constexpr int32_t copy_block_size = 8192;
constexpr int32_t copy_alignment = 16;

std::string file_part_of(const std::string& name) {
  return std::filesystem::path(name).filename().string();
}

// Keeps the trailing separator, so a file name can be appended directly: in "units/a.zaz" the file
// part is 5 of 11 characters and "units/" remains. A name without a directory gives an empty
// string.
std::string directory_part_of(const std::string& name) {
  const std::string file = file_part_of(name);
  return name.substr(0, name.size() - file.size());
}

// The name without directory and without its last extension.
std::string stem_of(const std::string& name) {
  std::string file = file_part_of(name);
  const std::size_t dot = file.rfind('.');
  // A dot in first place does not count as an extension, so ".abc" stays whole instead of becoming
  // empty.
  if (dot != std::string::npos && dot > 0) file.resize(dot);
  return file;
}

// The library name as the linker is given it: without a leading "lib" and
// without its extension.
std::string bare_library_name(const std::string& name) {
  std::string bare = file_part_of(name);
  // The prefix goes first, then the text from the last dot on: "libfoo.so" becomes "foo.so" and
  // then "foo".
  if (bare.compare(0, 3, "lib") == 0) bare.erase(0, 3);
  const std::size_t dot = bare.rfind('.');
  if (dot != std::string::npos) bare.resize(dot);
  return bare;
}

// 1 to 16 zero bytes, so that the stream's end is a multiple of 16
// afterwards; answers the new end.
int32_t pad_to_alignment(TCStream& stream, int32_t position) {
  static const uint8_t zeros[copy_alignment] = {};
  // The count is never 0: position 100 gives 16 - 4 = 12 and the end 112, while 112, already a
  // multiple, gives another 16 and the end 128.
  const int32_t count = copy_alignment - position % copy_alignment;
  stream.set_position(position);
  stream.write_exactly(zeros, count);
  return position + count;
}

[[noreturn]] void fail_reading() {
  emit_message(msg_package_error_reading_pcp_file);
  // A fatal message ends the compile; this is not reached.
  throw ECompilerAbort();
}

void copy_entry_data(Tcompilerppufile& in, Tcompilerppufile& out) {
  uint8_t block[copy_block_size];
  while (!in.entry_exhausted() && !in.error) {
    int32_t actual = 0;
    in.read_data_upto(block, copy_block_size, actual);
    // A read that delivers nothing while the entry still has bytes would repeat for ever, so it is
    // turned into an input error, which ends the loop.
    if (actual <= 0) {
      in.error = true;
      break;
    }
    out.write_data(block, actual);
  }
}

// Closes the copied entry under the number and kind it had in the source. The kind is then set
// back to the main one, because the link entries that copy_unit_file_into_package writes itself
// are finished without setting it.
void finish_copied_entry(Tcompilerppufile& in, Tcompilerppufile& out) {
  out.entry_kind = in.entry.kind;
  out.finish_entry(in.entry.number);
  out.entry_kind = entry_kind_main;
}

}  // namespace

// ---------------------------------------------------------------------------
// tpcpfile

tpcpfile::tpcpfile(const std::string& name) : tentryfile(name) { init_header(); }

// Closing happens here because, once this destructor has ended, virtual calls no longer reach the
// overrides of this class and its header member is gone.
tpcpfile::~tpcpfile() { finish_and_close(); }

void tpcpfile::init_header() {
  std::memset(&header, 0, sizeof header);
  std::memcpy(header.common.id, pcp_file_id, 3);
  const std::string digits = std::to_string(pcp_file_version);
  // Version 3 gives "3" and gets two zeros in front, "003". The version must have at most three
  // digits, since the subtraction is unsigned.
  const std::string padded = std::string(3 - digits.size(), '0') + digits;
  std::memcpy(header.common.version, padded.data(), 3);
}

int32_t tpcpfile::load_header() {
  int32_t got = 0;
  try {
    stream->set_position(0);
    got = stream->read_bytes(&header, pcp_header_size);
  } catch (const std::exception&) {
    // An exception counts as nothing read, so it ends in the same refusal as a file that is too
    // short.
    got = 0;
  }
  if (got < pcp_header_size) {
    std::memset(&header, 0, sizeof header);
    return -1;
  }
  change_endian = (header.common.flags & pcp_flag_other_byte_order) != 0;
  return pcp_header_size;
}

void tpcpfile::reset_for_writing() {
  crc = 0;
  do_crc = true;
}

int32_t tpcpfile::header_size() const { return pcp_header_size; }

void* tpcpfile::header_data() { return &header; }

void tpcpfile::store_header() {
  if (mode != entry_file_writing || !stream) return;
  flush_buffer();
  // The flush has to come first, so that buffer_start takes in the entries still buffered. The
  // size leaves out the 32-byte header: a buffer_start of 532 gives 500. write_pcp_file calls this
  // before appending the copies, so they are not counted.
  header.common.size = static_cast<uint32_t>(buffer_start - pcp_header_size);
  header.common.flags |= pcp_flag_written_here;
  try {
    const int32_t back = stream->get_position();
    stream->set_position(0);
    stream->write_exactly(&header, pcp_header_size);
    // Stream failures can show in stream_error as well as by exception; both end in the error
    // flag, which write_pcp_file tests.
    if (stream_error != 0) error = true;
    stream->set_position(back);
  } catch (const std::exception&) {
    error = true;
  }
}

void tpcpfile::write_data(const void* data, int32_t count) {
  if (count <= 0) return;
  if (do_crc) crc = crc32_continue(crc, data, count);
  tentryfile::write_data(data, count);
}

bool tpcpfile::has_pcp_id() const { return std::memcmp(header.common.id, pcp_file_id, 3) == 0; }

// ---------------------------------------------------------------------------
// tpcppackage

tpcppackage::tpcppackage(std::string_view name) : tpackage(name) {
  // The extension is added only for stem_of to cut off again: without it a package named "My.Pack"
  // would lose ".Pack".
  set_pcp_file_name(real_package_name + ".ppk", true);
}

tpcppackage::~tpcppackage() { pcp_file.reset(); }

void tpcppackage::set_pcp_file_name(const std::string& file_name, bool use_output_dirs) {
  std::string directory = normalise_dir_path(directory_part_of(file_name), false);
  if (use_output_dirs) {
    if (!unit_output_dir.empty())
      directory = unit_output_dir;
    else if (!exe_unit_output_dir.empty())
      directory = exe_unit_output_dir;
  }
  pcp_file_name = directory + normalise_file_name(stem_of(file_name)) + ".pcp";
}

// On success pcp_file stays open for read_entries and unit_stream. A refused file is released
// again, and the search can go on with the next directory.
bool tpcppackage::open_pcp_file() {
  emit_message_1arg(msg_package_pcp_loading, pcp_file_name);
  const int32_t file_time = file_time_of_name(pcp_file_name);
  if (file_time == -1) return false;
  emit_message_1arg(msg_package_pcp_name, pcp_file_name);
  pcp_file = std::make_unique<tpcpfile>(pcp_file_name);
  if (!pcp_file->open_for_reading()) {
    pcp_file.reset();
    emit_message(msg_package_pcp_file_too_short);
    return false;
  }
  // This refers into *pcp_file and must not be used after the reset below.
  const tentryheader& common = pcp_file->header.common;
  int32_t refusal = 0;
  std::string argument;
  // The identification comes first, because the other fields mean nothing in a file of another
  // format. Only the first mismatch is reported, and of processor and system just the low byte is
  // compared.
  if (!pcp_file->has_pcp_id()) {
    refusal = msg_package_pcp_invalid_header_no_pcp_at;
  } else if (pcp_file->header_version() != pcp_file_version) {
    refusal = msg_package_pcp_invalid_version;
    argument = std::to_string(pcp_file->header_version());
  } else if ((common.cpu & 0xFF) != (static_cast<uint16_t>(target_info.cpu) & 0xFF)) {
    refusal = msg_package_pcp_is_compiled_for_another_processor;
  } else if ((common.target & 0xFF) != (static_cast<uint16_t>(target_info.system) & 0xFF)) {
    refusal = msg_package_pcp_is_compiled_for_another_target;
  }
  if (refusal != 0) {
    if (refusal == msg_package_pcp_invalid_version)
      emit_message_1arg(refusal, argument);
    else
      emit_message(refusal);
    pcp_file.reset();
    return false;
  }
  emit_message_1arg(msg_package_pcp_time, format_file_time(file_time));
  emit_message_1arg(msg_package_pcp_flags, std::to_string(common.flags));
  emit_message_1arg(msg_package_pcp_crc, upper_hex8(pcp_file->header.checksum));
  return true;
}

// Tries the directories in list order and stops at the first file that open_pcp_file accepts; a
// file found but refused does not end the search. pcp_file_name keeps the last file tried, even
// when the answer is false.
bool tpcppackage::search_in_package_path(const std::string& name) {
  if (!package_search_path) return false;
  for (TLinkedListItem* item = package_search_path->first; item != nullptr; item = item->next) {
    const std::string& directory = static_cast<TCmdStrListItem*>(item)->str;
    emit_message_1arg(msg_package_packagesearch, directory + name + ".pcp");
    std::string found;
    if (!find_file_in_path_string(name + ".pcp", directory, true, found)) continue;
    set_pcp_file_name(found, false);
    if (open_pcp_file()) return true;
  }
  return false;
}

void tpcppackage::read_pcp_file() {
  bool found = search_in_package_path(real_package_name);
  // The second try cuts the name to eight characters, "MyLongPa" for "MyLongPackage". read_entries
  // still compares the full name with the stored one.
  if (!found && package_name.size() > 8) found = search_in_package_path(real_package_name.substr(0, 8));
  if (!found) {
    emit_message_1arg(msg_package_cant_find_package, real_package_name);
    throw ECompilerAbort();
  }
  emit_message_1arg(msg_package_pcp_file_for_package_found, real_package_name);
  read_entries();
}

// Needs pcp_file open with its header checked. Entry numbers and order are fixed, so a change here
// has to be matched in write_pcp_file.
void tpcppackage::read_entries() {
  tpcpfile& file = *pcp_file;
  if (file.next_entry() != ibpackagename) {
    emit_message_1arg(msg_package_failed_to_read_pcp_file_for, real_package_name);
    throw ECompilerAbort();
  }
  const std::string stored_name = file.read_short_string();
  if (file.error) fail_reading();
  // Both sides are in upper case, so a difference in letter case alone is no renaming. Another
  // name is reported as an error, but the entries are still read.
  if (upper_short(stored_name) != package_name)
    emit_text(vl_error, "Package was renamed: " + real_package_name);

  // The error test also catches a failed read since the last check, such as that of the count just
  // before.
  const auto expect_entry = [&file](uint8_t number) {
    if (file.next_entry() != number || file.error) fail_reading();
  };

  expect_entry(ibpackagefiles);
  ppl_file_name = file.read_short_string();
  if (file.error) fail_reading();
  emit_message_1arg(msg_package_ppl_filename, ppl_file_name);

  // Every count is checked against the bytes its items need (a name is at
  // least its length byte) before it drives a loop.
  expect_entry(ibrequiredpackagecount);
  const int32_t required = file.read_int32();
  expect_entry(ibrequiredpackages);
  if (required < 0 || required > file.entry_bytes_left()) fail_reading();
  for (int32_t i = 0; i < required; ++i) {
    const std::string name = file.read_short_string();
    if (file.error) fail_reading();
    // Only the name is known here; the slot stays nil until the package itself is opened and
    // linked.
    required_packages.append(upper_short(name), nullptr);
    emit_message_1arg(msg_package_required_package, name);
  }

  expect_entry(ibcontainedunitcount);
  const int32_t contained = file.read_int32();
  expect_entry(ibcontainedunits);
  // Two names take at least two bytes, so 10 bytes left allow no more than 5 units.
  if (contained < 0 || contained > file.entry_bytes_left() / 2) fail_reading();
  for (int32_t i = 0; i < contained; ++i) {
    const std::string unit_name = file.read_short_string();
    const std::string unit_file = file.read_short_string();
    if (file.error) fail_reading();
    add_contained_unit(unit_name, nullptr, unit_file);
    emit_message_1arg(msg_package_contained_unit, unit_name);
  }

  expect_entry(ibpputable);
  // The table has no count of its own. It holds two 32-bit numbers per unit in list order, so
  // three units need 24 bytes.
  const int32_t units = contained_modules.count();
  if (units > file.entry_bytes_left() / 8) fail_reading();
  for (int32_t i = 0; i < units; ++i) {
    auto* unit = static_cast<tcontainedunit*>(contained_modules.data_at(static_cast<uint64_t>(i)));
    // The check below adds in 64 bits: an offset and a size of 2000000000 each would overflow a
    // 32-bit sum and could slip past the file size.
    unit->offset = file.read_int32();
    unit->size = file.read_int32();
    if (file.error) fail_reading();
    // A copy must lie inside the file.
    if (unit->offset < 0 || unit->size < 0 ||
        int64_t{unit->offset} + unit->size > int64_t{file.file_size})
      fail_reading();
  }
}

std::unique_ptr<TCStream> tpcppackage::unit_stream(const tmodulebase* module) {
  // Units read from a file hold a nil module until one is set, so a nil argument would match the
  // first of them.
  if (!pcp_file || module == nullptr) return nullptr;
  for (int32_t i = 0; i < contained_modules.count(); ++i) {
    auto* unit = static_cast<tcontainedunit*>(contained_modules.data_at(static_cast<uint64_t>(i)));
    if (unit->module == module) return pcp_file->sub_stream(unit->offset, unit->size);
  }
  return nullptr;
}

void tpcppackage::set_library_name_from(const tmodulebase* module) {
  ppl_file_name = file_part_of(module->shared_library_name);
}

// The list gets the bare file name, which goes into the description file; write_pcp_file takes the
// copy from the path the module keeps.
void tpcppackage::add_contained_module(tmodulebase* module) {
  add_contained_unit(module->module_name, module, file_part_of(module->unit_file_name));
}

// Adding the same package again changes nothing. A name held with another package, or still with
// nil as read_entries leaves it, is an internal error.
void tpcppackage::add_required_package(tpackage* package) {
  const int32_t count = required_packages.count();
  for (int32_t i = 0; i < count; ++i) {
    if (required_packages.name_of(static_cast<uint64_t>(i)) != package->package_name) continue;
    if (required_packages.data_at(static_cast<uint64_t>(i)) != package)
      report_internal_error(ie_required_package_name_taken);
    return;
  }
  required_packages.append(package->package_name, package);
}

// The order is fixed: entries, header, copies, then the table over its reserved place. The header
// can precede the copies because neither its size nor its checksum covers them.
void tpcppackage::write_pcp_file() {
  pcp_file = std::make_unique<tpcpfile>(pcp_file_name);
  const auto fail_creating = [this]() {
    // The file object is released first, so that the file is closed before it is removed.
    pcp_file.reset();
    remove_output_file(pcp_file_name);
    emit_message_2args(msg_package_failed_to_create_pcp_file_for, real_package_name, pcp_file_name);
    throw ECompilerAbort();
  };
  if (!pcp_file->create_for_writing()) fail_creating();
  tpcpfile& file = *pcp_file;

  file.write_short_string(real_package_name);
  file.finish_entry(ibpackagename);
  file.write_short_string(ppl_file_name);
  file.finish_entry(ibpackagefiles);
  file.write_int32(required_packages.count());
  file.finish_entry(ibrequiredpackagecount);
  for (int32_t i = 0; i < required_packages.count(); ++i)
    file.write_short_string(required_packages.name_of(static_cast<uint64_t>(i)));
  file.finish_entry(ibrequiredpackages);
  file.write_int32(contained_modules.count());
  file.finish_entry(ibcontainedunitcount);
  for (int32_t i = 0; i < contained_modules.count(); ++i) {
    const auto* unit =
        static_cast<const tcontainedunit*>(contained_modules.data_at(static_cast<uint64_t>(i)));
    file.write_short_string(unit->module != nullptr
                                ? unit->module->module_name
                                : contained_modules.name_of(static_cast<uint64_t>(i)));
    file.write_short_string(unit->unit_file_name);
  }
  file.finish_entry(ibcontainedunits);

  // The table of the copies: zeros now, the real places once the copies are
  // written; neither enters the CRC.
  file.do_crc = false;
  file.flush();
  // Where the table's numbers start in the file, past the entry's own head. It must be taken
  // before finish_entry, which moves on to the next entry.
  const int32_t table_position = file.entry_start + static_cast<int32_t>(sizeof(tentry));
  for (int32_t i = 0; i < contained_modules.count(); ++i) {
    file.write_int32(0);
    file.write_int32(0);
  }
  file.finish_entry(ibpputable);
  file.do_crc = true;
  file.flush();

  // The entry begun after 243 is the end marker.
  tpcpheader& header = file.header;
  header.checksum = file.crc;
  header.common.compiler = pcp_file_compiler_version;
  header.common.cpu = static_cast<uint16_t>(target_info.cpu);
  header.common.target = static_cast<uint16_t>(target_info.system);
  header.contained_count = static_cast<uint32_t>(contained_modules.count());
  header.required_count = static_cast<uint32_t>(required_packages.count());
  file.store_header();
  if (file.error) fail_creating();

  std::vector<int32_t> table;
  try {
    TCStream& stream = *file.stream;
    int32_t end = stream.measure_size();
    for (int32_t i = 0; i < contained_modules.count(); ++i) {
      auto* unit = static_cast<tcontainedunit*>(contained_modules.data_at(static_cast<uint64_t>(i)));
      // If the entries end at 300, four zeros follow and the first copy starts at 304. With 1000
      // bytes it ends at 1304, and eight zeros later the next copy starts at 1312.
      end = pad_to_alignment(stream, end);
      unit->offset = end;
      {
        TCRangeStream copy(&stream, unit->offset, -1);
        const std::string& name = unit->module != nullptr && !unit->module->unit_file_name.empty()
                                      ? unit->module->unit_file_name
                                      : unit->unit_file_name;
        copy_unit_file_into_package(name, copy);
      }
      end = stream.measure_size();
      // Measured before the next padding, so the size is that of the copy alone.
      unit->size = end - unit->offset;
      table.push_back(unit->offset);
      table.push_back(unit->size);
    }
    end = pad_to_alignment(stream, end);
    if (!table.empty()) {
      // Overwrites exactly the zeros reserved before, 8 bytes per unit. It goes straight to the
      // stream, past write_data, so the checksum already stored stays valid.
      stream.set_position(table_position);
      stream.write_exactly(table.data(), static_cast<int32_t>(table.size() * sizeof(int32_t)));
      if (stream_error != 0) file.error = true;
    }
    stream.set_position(end);
  } catch (const std::exception&) {
    file.error = true;
  }
  if (file.error) fail_creating();
  file.finish_and_close();
  pcp_file.reset();
}

// ---------------------------------------------------------------------------
// Copying a unit file into a package

bool copy_unit_file_into_package(const std::string& unit_file_name, TCStream& output) {
  // The source is read entry by entry and written again with its link information changed: first
  // what precedes entry 5, then the new link entries, then the rest. Without a current module the
  // object and library names are not collected.
  const auto refuse = [](const std::string& text) {
    emit_text(vl_error, text);
    return false;
  };
  Tcompilerppufile in(unit_file_name);
  if (!in.open_for_reading()) return refuse("Could not open : " + unit_file_name);
  if (!in.has_unit_file_id()) return refuse("Not a ZAZ File : " + unit_file_name);
  const int32_t version = in.header_version();
  if (version != unit_file_version)
    return refuse("Wrong ZAZ Version " + std::to_string(version) + " in " + unit_file_name);
  if ((in.header.flags & unit_flag_in_library) != 0)
    return refuse("ZAZ is already in a library : " + unit_file_name);
  if ((in.header.flags & (unit_flag_static_linked | unit_flag_nothing_to_link)) == 0)
    return refuse("ZAZ is not static linked : " + unit_file_name);

  bool static_mode = false;
  if (in.header.target == 2) {
    emit_text(vl_error, "Shared library not supported for zaz target, switching to static library");
    static_mode = true;
  }

  tmodule* owner = current_module;
  const std::string import_name = "imp" + (owner != nullptr ? owner->real_module_name : std::string());

  // Built with the source's name but attached to the output stream, which is where its writes go.
  Tcompilerppufile out(unit_file_name);
  out.attach_write_stream(&output);
  out.header = in.header;
  // The source's flags are kept and added to. The library flag set here is the one tested above,
  // so a copy is refused as a source.
  out.header.flags |= unit_flag_in_library | (static_mode ? unit_flag_static_linked : unit_flag_shared_linked);

  // Up to the object files of entry 5.
  for (;;) {
    const uint8_t number = in.next_entry();
    if (number == iblinkunitofiles) break;
    // Entry 5 has to come before the end of the interface; meeting either marker first refuses the
    // unit.
    if (number == ibendinterface || number == entry_number_end)
      return refuse("No files to be linked found : " + unit_file_name);
    if (number == 0 || in.error) return refuse("Damaged ZAZ File : " + unit_file_name);
    copy_entry_data(in, out);
    finish_copied_entry(in, out);
  }
  while (!in.entry_exhausted() && !in.error) {
    const std::string name = in.read_short_string();
    const uint32_t flags = in.read_uint32();
    if (in.error) break;
    if (owner != nullptr) owner->link_other_objects.append_entry(name, 1);
    // In static mode the object names are collected but not written, so the copy has no entry 5
    // and the static library entry takes its place.
    if (!static_mode) {
      out.write_short_string(name);
      out.write_uint32(flags);
    }
  }
  if (in.error) return refuse("Damaged ZAZ File : " + unit_file_name);
  if (!static_mode) out.finish_entry(iblinkunitofiles);
  out.write_short_string(import_name);
  out.write_uint32(static_mode ? 2 : 8);
  out.finish_entry(static_mode ? iblinkunitstaticlibs : iblinkunitsharedlibs);

  // The rest up to the end marker.
  for (;;) {
    const uint8_t number = in.next_entry();
    if (number == entry_number_end) break;
    if (number == 0 || in.error) return refuse("Damaged ZAZ File : " + unit_file_name);
    // This entry is taken apart to collect the names; names and flags are written back unchanged,
    // and only the current module gets the bare form.
    if (number == iblinkothersharedlibs) {
      while (!in.entry_exhausted() && !in.error) {
        const std::string name = in.read_short_string();
        const uint32_t flags = in.read_uint32();
        if (in.error) break;
        out.write_short_string(name);
        out.write_uint32(flags);
        if (owner != nullptr)
          owner->link_other_shared_libraries.append_entry(bare_library_name(name), 1);
      }
      if (in.error) return refuse("Damaged ZAZ File : " + unit_file_name);
    } else {
      copy_entry_data(in, out);
    }
    finish_copied_entry(in, out);
  }
  out.flush();
  out.store_header();
  // The outcome is noted before both files are closed, and a refusal is reported only after that.
  const bool written = !out.error;
  out.finish_and_close();
  in.finish_and_close();
  if (!written) return refuse("Could not write : " + unit_file_name);
  return true;
}
