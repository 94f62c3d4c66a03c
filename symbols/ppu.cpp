/*
 * Stamps and verifies the header of compiled-unit files and keeps running checksums over the data
 * in between. Data given to write_data first advances the crc members and then goes to the base
 * class's buffer; once the contents are written, store_header rewinds and puts the completed
 * header over the start of the stream. The checksums are not copied into the header here, so the
 * caller has to fill those fields before store_header runs. On reading, load_header must have
 * filled the header before check_unit_file_header compares it, and then the first entry, with the
 * settings in force.
 */
#include "symbols/ppu.h"

#include <cstring>

#include "base/ccrc.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "msgidx.h"

namespace {

constexpr int32_t ppu_header_size = static_cast<int32_t>(sizeof(tppuheader));

// A bit number outside 0 to 31 counts as a clear flag; the range test also keeps the shift
// defined. With flags 6, bit 1 answers true and bit 0 false.
bool flag_set(uint32_t flags, int32_t bit) {
  return bit >= 0 && bit < 32 && (flags >> bit & 1u) != 0;
}

}  // namespace

// A virtual call made by the base constructor cannot reach this class's init_header, so the header
// is filled here.
tppufile::tppufile(const std::string& name) : tentryfile(name) {
  init_header();
  crc_only = false;
}

tppufile::~tppufile() {
  // Flush here, while may_write still answers for this class.
  finish_and_close();
}

void tppufile::init_header() {
  std::memset(&header, 0, sizeof header);
  std::memcpy(header.id, unit_file_id, 3);
  // The version is stored as three digits without a terminator: 209 gives "209", and 7 would give
  // "007". The number must not exceed three digits, because the unsigned subtraction below would
  // wrap around.
  const std::string digits = std::to_string(unit_file_version);
  const std::string padded = std::string(3 - digits.size(), '0') + digits;
  std::memcpy(header.version, padded.data(), 3);
}

// Answers the header size, or -1 when fewer than 40 bytes could be read. A read that throws counts
// as zero bytes. On failure the partly filled header is zeroed, so has_unit_file_id cannot match
// on leftovers.
int32_t tppufile::load_header() {
  int32_t got = 0;
  try {
    stream->set_position(0);
    got = stream->read_bytes(&header, ppu_header_size);
  } catch (const std::exception&) {
    got = 0;
  }
  if (got < 0) got = 0;
  if (got < ppu_header_size) {
    std::memset(&header, 0, sizeof header);
    comment_hook(vl_error, " Invalid header size " + std::to_string(got) + " (expecting " +
                               std::to_string(ppu_header_size) + ")");
    return -1;
  }
  change_endian = (header.flags & unit_flag_big_endian) != 0;
  return ppu_header_size;
}

bool tppufile::may_write() const { return !crc_only; }

// The indirect checksum starts switched off and covers only data written after a caller turns it
// on. crc_only is left alone, since it is chosen before writing begins.
void tppufile::reset_for_writing() {
  crc = 0;
  interface_crc = 0;
  indirect_crc = 0;
  do_crc = true;
  do_interface_crc = true;
  do_indirect_crc = false;
}

int32_t tppufile::header_size() const { return ppu_header_size; }

void* tppufile::header_data() { return &header; }

void tppufile::store_header() {
  if (crc_only || mode != entry_file_writing || !stream) return;
  // The flush has to come first: bytes still in the buffer would otherwise be missing from the
  // size. With buffer_start at 1040 the stored size is 1000.
  flush_buffer();
  // After the flush, buffer_start is the length of everything written.
  header.size = static_cast<uint32_t>(buffer_start - ppu_header_size);
  header.flags |= unit_flag_written_here;
  try {
    // The old position is restored after the header is written, so that later output does not land
    // on the contents.
    const int32_t back = stream->get_position();
    stream->set_position(0);
    stream->write_exactly(&header, ppu_header_size);
    // A failure can show up as a stream_error status or as an exception; both end in the error
    // member, and no std::exception leaves this method.
    if (stream_error != 0) error = true;
    stream->set_position(back);
  } catch (const std::exception&) {
    error = true;
  }
}

// The conditions are nested: with do_interface_crc cleared, the indirect checksum stands still
// even if do_indirect_crc is set. The checksums advance before the base class is called, so they
// do not depend on whether it writes anything.
void tppufile::write_data(const void* data, int32_t count) {
  if (count <= 0) return;
  if (do_crc) {
    crc = crc32_continue(crc, data, count);
    if (do_interface_crc) {
      interface_crc = crc32_continue(interface_crc, data, count);
      if (do_indirect_crc) indirect_crc = crc32_continue(indirect_crc, data, count);
    }
  }
  tentryfile::write_data(data, count);
}

bool tppufile::has_unit_file_id() const { return std::memcmp(header.id, unit_file_id, 3) == 0; }

// Only the elements are written, not their number, so a reader must learn the length elsewhere.
void tppufile::write_byte_array(const std::vector<uint8_t>& array) {
  if (!array.empty()) write_data(array.data(), static_cast<int32_t>(array.size()));
}

void tppufile::write_char_array(const std::vector<char>& array) {
  if (!array.empty()) write_data(array.data(), static_cast<int32_t>(array.size()));
}

// ---------------------------------------------------------------------------
// Header checks

tppuheadercheck check_unit_file_header(tppufile& file, const tppumoduleflagbits& flag_bits,
                                       tppuextraheader& extra) {
  tppuheadercheck result;
  // Clearing first keeps values of an earlier check from surviving an early rejection.
  extra = tppuextraheader{};
  if (file.mode != entry_file_reading) {
    result.message = msg_unit_zaz_file_too_short;
    return result;
  }
  if (!file.has_unit_file_id()) {
    result.message = msg_unit_zaz_invalid_header_no_zaz_at;
    return result;
  }
  const int32_t version = file.header_version();
  if (version != unit_file_version) {
    result.message = msg_unit_zaz_invalid_version_expecting;
    result.arg1 = std::to_string(version);
    result.arg2 = std::to_string(unit_file_version);
    return result;
  }
  // Only the low byte is compared, while the "invalid" text shows the whole 16-bit field.
  const uint8_t cpu = static_cast<uint8_t>(file.header.cpu & 0xFF);
  if (cpu != static_cast<uint8_t>(target_info.cpu)) {
    result.message = msg_unit_zaz_is_compiled_for_another_processor;
    result.arg1 = cpu < system_cpu_count ? std::string(system_cpu_names[cpu])
                                         : "invalid (" + std::to_string(file.header.cpu) + ")";
    return result;
  }
  const uint8_t target = static_cast<uint8_t>(file.header.target & 0xFF);
  if (target != static_cast<uint8_t>(target_info.system)) {
    result.message = msg_unit_zaz_is_compiled_for_another_target;
    // A target number can be in range and still have no registered description, hence the null
    // test before short_name is read.
    if (target < system_count && registered_targets[target])
      result.arg1 = registered_targets[target]->short_name;
    else
      result.arg1 = "invalid (" + std::to_string(file.header.target) + ")";
    return result;
  }
  if (file.next_entry() != unit_file_extra_header_entry) {
    result.message = msg_unit_zaz_invalid_header_no_zaz_at;
    return result;
  }
  extra.long_version = file.read_int32();
  extra.real_size = file.read_byte();
  uint8_t flag_bytes[4];
  file.read_set_bytes(flag_bytes, 3);
  // The first byte holds flags 0 to 7, whatever the host's byte order: bytes 1, 2, 0, 0 give 513,
  // which is flags 0 and 9.
  extra.module_flags = uint32_t{flag_bytes[0]} | uint32_t{flag_bytes[1]} << 8 |
                       uint32_t{flag_bytes[2]} << 16 | uint32_t{flag_bytes[3]} << 24;
  // An entry that is too long, or a read error, is rejected with the same message, so both version
  // arguments can show the same number.
  if (extra.long_version != unit_file_long_version || !file.entry_exhausted() || file.error) {
    result.message = msg_unit_zaz_invalid_long_version_expecting;
    result.arg1 = std::to_string(extra.long_version);
    result.arg2 = std::to_string(unit_file_long_version);
    return result;
  }
  const ttargetswitches& switches = active_settings.target_switch_set;
  const uint32_t flags = extra.module_flags;
  // Each flag must agree with its switch in both directions; a unit built without a feature is
  // refused just like one built with it when the settings differ.
  if (flag_set(flags, flag_bits.wasm_no_exceptions) != switches.contains(ts_wasm_no_exceptions) ||
      flag_set(flags, flag_bits.wasm_bf_exceptions) != switches.contains(ts_wasm_bf_exceptions) ||
      flag_set(flags, flag_bits.wasm_exnref_exceptions) !=
          switches.contains(ts_wasm_native_exnref_exceptions) ||
      flag_set(flags, flag_bits.wasm_native_exceptions) !=
          switches.contains(ts_wasm_native_legacy_exceptions)) {
    result.message = msg_unit_zaz_is_compiled_for_another_webassembly;
    return result;
  }
  if (flag_set(flags, flag_bits.wasm_threads) != switches.contains(ts_wasm_threads)) {
    result.message = msg_unit_zaz_and_program_must_both_be;
    return result;
  }
  // This flag and the next are not compared with switches: symansistr must be set and llvm must be
  // clear.
  if (!flag_set(flags, flag_bits.symansistr)) {
    result.message = msg_unit_skipping_unit_zaz_and_compiler_have_unit_10069;
    return result;
  }
  if (flag_set(flags, flag_bits.llvm)) {
    result.message = msg_unit_skipping_unit_zaz_and_compiler_have_unit_10067;
    return result;
  }
  return result;
}
