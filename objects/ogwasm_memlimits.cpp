/*
 * Finds the initial memory size by walking a module's sections in file order after matching its
 * eight header bytes. Each section gets a cursor of its own, bounded to its payload, while the
 * outer cursor moves on to the next. An imported memory or a memory section ends the walk; an
 * import section without a memory lets it go on. The file variant loads the whole file and passes
 * the bytes on, so an empty file fails at the header test.
 */
#include "objects/ogwasm_memlimits.h"

#include <filesystem>
#include <fstream>
#include <string_view>

#include "objects/ogwasm_body.h"

namespace {

constexpr uint8_t section_import = 2;
constexpr uint8_t section_memory = 5;
constexpr uint8_t import_memory = 2;
// No module this reads comes near it; a larger file is refused unread.
constexpr uintmax_t max_module_bytes = uintmax_t{1} << 31;

// Limits: a flags byte, the minimum, and the maximum when flag 1 is set.
bool read_limits(TWasmByteCursor& at, uint64_t& minimum) {
  uint8_t flags = 0;
  uint64_t maximum = 0;
  if (!at.byte(flags) || !at.uleb(minimum, 64)) return false;
  // The maximum is read just to move the cursor past it: a table's limits may stand before the
  // memory in the import section.
  return (flags & 1) == 0 || at.uleb(maximum, 64);
}

// The memory of the import section, if one is imported.
bool imported_memory(TWasmByteCursor at, bool& found, uint64_t& pages) {
  uint32_t count = 0;
  // An import takes at least four bytes: two name lengths, the kind and one byte of description.
  if (!at.count(count, 4)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view module_name;
    std::string_view field_name;
    uint8_t kind = 0;
    if (!at.name(module_name) || !at.name(field_name) || !at.byte(kind)) return false;
    uint32_t index = 0;
    uint64_t ignored = 0;
    uint8_t b = 0;
    switch (kind) {
      case 0:  // function
        if (!at.uleb32(index)) return false;
        break;
      case 1:  // table
        if (!at.byte(b) || !read_limits(at, ignored)) return false;
        break;
      case import_memory:
        if (!read_limits(at, pages)) return false;
        found = true;
        return true;
      case 3:  // global
        if (!at.byte(b) || !at.byte(b)) return false;
        break;
      case 4:  // tag
        if (!at.byte(b) || !at.uleb32(index)) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

bool read_wasm_memory_initial_pages(const std::vector<uint8_t>& module, uint64_t& pages) {
  static constexpr uint8_t header[] = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
  if (module.size() < sizeof header) return false;
  for (std::size_t k = 0; k < sizeof header; ++k)
    if (module[k] != header[k]) return false;
  TWasmByteCursor at(module.data(), sizeof header, module.size());
  while (!at.at_end()) {
    uint8_t id = 0;
    uint32_t size = 0;
    if (!at.byte(id) || !at.uleb32(size) || size > at.left()) return false;
    TWasmByteCursor payload(module.data(), at.pos(), at.pos() + size);
    // The outer cursor skips the payload before it is parsed, so the walk resumes at the next
    // section however much of this one is read.
    at.skip(size);
    if (id == section_import) {
      bool found = false;
      if (!imported_memory(payload, found, pages)) return false;
      if (found) return true;
    } else if (id == section_memory) {
      uint32_t count = 0;
      return payload.count(count, 2) && count > 0 && read_limits(payload, pages);
    }
  }
  return false;
}

bool read_wasm_memory_initial_pages_of_file(const std::string& file_name, uint64_t& pages) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(file_name, error);
  if (error || size > max_module_bytes) return false;
  std::vector<uint8_t> module(static_cast<std::size_t>(size));
  std::ifstream in(file_name, std::ios::binary);
  if (!in || !in.read(reinterpret_cast<char*>(module.data()), static_cast<std::streamsize>(size)))
    return false;
  return read_wasm_memory_initial_pages(module, pages);
}
