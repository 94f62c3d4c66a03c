#ifndef ZEK_MODULES_FPACKAGE_PCP_H
#define ZEK_MODULES_FPACKAGE_PCP_H

// Package description files (".pcp"): the package's name, the name of its
// library, the packages it requires, the units it contains, and after the
// end entry a copy of each contained unit's compiled-unit file, each copy
// starting at a multiple of 16.
//
//   tpcppackage package("MyPack");           // MyPack.pcp in the unit output directory
//   package.add_contained_module(unit);       // unit->unit_file_name must exist
//   package.write_pcp_file();
//
//   tpcppackage reader("MyPack");
//   reader.read_pcp_file();                   // fatal 13001 when not on the package path
//   std::unique_ptr<TCStream> copy = reader.unit_stream(unit);
//
// Entries in file order: 93 the package name, 92 the library file name,
// 244/245 the required packages (count, upper-case names), 246/247 the
// contained units (count, upper-case name and unit file name per unit),
// 243 the offset and size of each copy, 255 the end.  Entry 243 and the
// copies are outside the header's CRC.

#include <cstdint>
#include <memory>
#include <string>

#include "modules/fpackage.h"
#include "modules/fppu.h"
#include "symbols/entfile.h"

class TCStream;
class tmodulebase;

// The 32-byte header of a package description file; numbers in the
// writer's byte order.
struct tpcpheader {
  tentryheader common;  // "PCP", "003", compiler, cpu, target, flags, size
  uint32_t checksum;    // CRC-32 of the entries written with do_crc on
  uint32_t required_count;
  uint32_t contained_count;
};
static_assert(sizeof(tpcpheader) == 32, "the package file header is 32 bytes on disk");

inline constexpr const char* pcp_file_id = "PCP";
inline constexpr int32_t pcp_file_version = 3;
inline constexpr uint16_t pcp_file_compiler_version = 0xC181;
// Set in the flags of every header written; 4 marks the other byte order.
inline constexpr uint32_t pcp_flag_written_here = 0x1000;
inline constexpr uint32_t pcp_flag_other_byte_order = 4;

// Entries of a package description file.
inline constexpr uint8_t ibpackagename = 93;
inline constexpr uint8_t ibpackagefiles = 92;
inline constexpr uint8_t ibrequiredpackagecount = 244;
inline constexpr uint8_t ibrequiredpackages = 245;
inline constexpr uint8_t ibcontainedunitcount = 246;
inline constexpr uint8_t ibcontainedunits = 247;
inline constexpr uint8_t ibpputable = 243;

// The header flag of compiled-unit files linked into a shared library (the
// others are in modules/fppu.h).
inline constexpr uint32_t unit_flag_shared_linked = 0x100;

class tpcpfile : public tentryfile {
public:
  explicit tpcpfile(const std::string& name);
  ~tpcpfile() override;

  // "PCP" and "003", the rest zero.
  void init_header() override;
  // Refused (-1) when the file is shorter than the header; the byte order
  // follows the flags.
  int32_t load_header() override;
  // crc := 0, do_crc := true.
  void reset_for_writing() override;
  int32_t header_size() const override;
  void* header_data() override;
  // Flushes, fills the size, adds 0x1000 to the flags and writes the
  // header at the start, returning to the previous position.
  void store_header() override;
  // The CRC follows the data while do_crc is on.
  void write_data(const void* data, int32_t count) override;

  bool has_pcp_id() const;

  tpcpheader header;
  uint32_t crc = 0;
  bool do_crc = true;
};

// A package whose description file is read or written.
class tpcppackage : public tpackage {
public:
  // The file name is the name with ".pcp" in the unit output directory
  // (else the output directory, else none).
  explicit tpcppackage(std::string_view name);
  ~tpcppackage() override;

  // directory of the name (or the output directories with
  // use_output_dirs) + the name without directory and extension + ".pcp".
  void set_pcp_file_name(const std::string& file_name, bool use_output_dirs);
  // Searches the package path for the description file and reads it; the
  // file stays open for unit_stream.  Fatal 13001 when no usable file is
  // found, 13007 or 13020 when its entries are missing or damaged.
  void read_pcp_file();
  // Writes the description file with a copy of every contained unit's
  // file; fatal 13006 when it cannot be created or written.
  void write_pcp_file();
  // The copy of the module's unit file, a window onto the open description
  // file; nil when the package does not contain the module.  The stream
  // must be freed before the package.
  std::unique_ptr<TCStream> unit_stream(const tmodulebase* module);
  void set_library_name_from(const tmodulebase* module);
  void add_contained_module(tmodulebase* module);
  // Internal error 2015112302 when another package is held under that name.
  void add_required_package(tpackage* package);
  // Opens pcp_file_name and checks its header (messages 13008 to 13017);
  // false when it is missing or refused.
  bool open_pcp_file();

  std::string pcp_file_name;
  std::string ppl_file_name;
  std::unique_ptr<tpcpfile> pcp_file;

private:
  bool search_in_package_path(const std::string& name);
  void read_entries();
};

// Copies the compiled-unit file `unit_file_name` into a package, through
// `output` (positioned where the copy starts): the header gets flag 0x20
// and 0x80 (static) or 0x100, the object files of entry 5 go to the
// current module's link_other_objects, a link entry for the package
// library is added, and the shared libraries of entry 10 go to the current
// module's link_other_shared_libraries.  A file that cannot be copied is
// an error text and false.
bool copy_unit_file_into_package(const std::string& unit_file_name, TCStream& output);

// Internal errors of package description files.
inline constexpr int32_t ie_required_package_name_taken = 2015112302;

#endif
