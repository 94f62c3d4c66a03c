#ifndef ZEK_SYMBOLS_PPU_H
#define ZEK_SYMBOLS_PPU_H

// Compiled-unit files (".zaz"): an entry file with a 40-byte header that
// identifies the format, the compiler, the processor and the target, and
// carries three CRC-32 checksums of the unit's contents, computed while the
// unit writes itself.  In checksum-only mode nothing reaches a file, but the
// checksums come out the same, so a unit's checksums can be known before its
// file is written.

#include <cstdint>
#include <string>
#include <vector>

#include "symbols/entfile.h"

// Identification and format version of compiled-unit files.
inline constexpr const char* unit_file_id = "ZAZ";
inline constexpr int32_t unit_file_version = 209;
// Compiler version 3.3.1 as major * 16384 + minor * 128 + patch.
inline constexpr uint16_t unit_file_compiler_version = 49537;
// Version of the extra header, entry 242.
inline constexpr int32_t unit_file_long_version = 32;
inline constexpr uint8_t unit_file_extra_header_entry = 242;

// Header flags handled here.
inline constexpr uint32_t unit_flag_big_endian = 4;
// Set by every header this compiler writes.
inline constexpr uint32_t unit_flag_written_here = 4096;

// The 40-byte header at the start of a compiled-unit file; its first 20
// bytes are the common entry-file header.  Fields are in the writer's byte
// order and are not converted when read.
struct tppuheader {
  char id[3];
  char version[3];
  uint16_t compiler;
  uint16_t cpu;     // a tsystemcpu value
  uint16_t target;  // a tsystem value
  uint32_t flags;
  uint32_t size;  // file length - 40
  uint32_t checksum;
  uint32_t interface_checksum;
  int32_t definition_count;
  int32_t symbol_count;
  uint32_t indirect_checksum;
};
static_assert(sizeof(tppuheader) == 40, "the unit-file header is 40 bytes on disk");

class tppufile : public tentryfile {
public:
  explicit tppufile(const std::string& name);
  ~tppufile() override;

  void init_header() override;
  int32_t load_header() override;
  bool may_write() const override;
  void reset_for_writing() override;
  int32_t header_size() const override;
  void* header_data() override;
  void store_header() override;
  // Updates the checksums, then appends the data.
  void write_data(const void* data, int32_t count) override;

  bool has_unit_file_id() const;
  // All elements of the array (nothing for an empty one), checksummed.
  void write_byte_array(const std::vector<uint8_t>& array);
  void write_char_array(const std::vector<char>& array);

  tppuheader header;
  uint32_t crc = 0;
  uint32_t interface_crc = 0;
  uint32_t indirect_crc = 0;
  // Data written while do_crc is false enters no checksum; interface_crc
  // also needs do_interface_crc, indirect_crc all three.
  bool do_crc = true;
  bool do_interface_crc = true;
  bool do_indirect_crc = false;
  // Checksum-only mode; set it before create_for_writing.
  bool crc_only = false;
};

// Keeps data out of the checksums for a scope: do_crc is cleared and
// restored on leaving, also when an exception passes.
class tppucrcoff {
public:
  explicit tppucrcoff(tppufile& file) : file_(file), saved_(file.do_crc) { file.do_crc = false; }
  ~tppucrcoff() { file_.do_crc = saved_; }
  tppucrcoff(const tppucrcoff&) = delete;
  tppucrcoff& operator=(const tppucrcoff&) = delete;

private:
  tppufile& file_;
  bool saved_;
};

// ---------------------------------------------------------------------------
// Checking the header of a unit file that is being loaded

// Bit numbers, in the 32-bit module-flag set of entry 242, of the flags
// that the header check compares with the settings in force.  The module
// record supplies them from its own flag enumeration.
struct tppumoduleflagbits {
  int32_t wasm_no_exceptions;
  int32_t wasm_bf_exceptions;
  int32_t wasm_exnref_exceptions;
  int32_t wasm_native_exceptions;
  int32_t wasm_threads;
  int32_t symansistr;
  int32_t llvm;
};

// The contents of entry 242.
struct tppuextraheader {
  int32_t long_version = 0;
  uint8_t real_size = 0;
  uint32_t module_flags = 0;  // bit n = module flag n
};

// The outcome of the header check: message 0 when the file is accepted,
// otherwise the message that rejects it with its arguments.
struct tppuheadercheck {
  int32_t message = 0;
  std::string arg1;
  std::string arg2;

  bool accepted() const { return message == 0; }
};

// Applies the checks to a unit file that open_for_reading (or
// attach_read_stream) was asked to open, in this order: the file is open
// (10006), its id (10007), its version (10008), its processor (10009) and
// target (10010) against the target compiled for, entry 242 comes first
// (10007), its version and length (10072), and its module flags against the
// target switches in force (10068, 10070, 10069, 10067).  Entry 242 is read
// into `extra`.  Nothing is reported: the loader shows or queues the message
// and, when accepted, copies the header's flags and checksums and the byte
// order into the module.
tppuheadercheck check_unit_file_header(tppufile& file, const tppumoduleflagbits& flag_bits,
                                       tppuextraheader& extra);

#endif
