/*
 * Turns the function names of a parsed module into the bytes of one custom section and splices
 * that section into a copy. The file variant only reads the file whole and hands its bytes to the
 * in-memory variant. That one parses them through a tobjectreader and builds the section from the
 * inside out, since every length prefix counts bytes that must be finished first. Both clear their
 * results before anything can fail, so a false answer leaves an empty copy and a symbol count of
 * 0.
 */
#include "objects/ogwasm_symtab.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "objects/ogleb128.h"
#include "objects/ogwasm.h"
#include "objects/owbase.h"

namespace {

// The largest module file read.
constexpr uint64_t max_module_size = INT32_MAX;

// The symbol table format of the "linking" section.
constexpr uint32_t linking_version = 2;
constexpr uint8_t linking_symbol_table = 8;
constexpr uint8_t symbol_kind_function = 0;
constexpr uint32_t symbol_binding_local = 0x2;

// The length prefix counts bytes, not characters: "linking" becomes 7 and then its seven letters.
void put_name(std::vector<uint8_t>& out, const std::string& name) {
  put_uleb(out, name.size());
  out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

bool wasm_module_with_symbol_table(std::vector<uint8_t> module, std::vector<uint8_t>& copy,
                                   uint32_t& symbols, std::string& reason) {
  copy.clear();
  symbols = 0;
  tobjectreader reader{ctor_objreader_create{}};
  if (!reader.open_bytes("module", std::move(module))) {
    reason = "the module is too large";
    return false;
  }
  TWasmModuleLayout layout;
  if (!read_wasm_module_layout(&reader, layout, reason)) return false;
  const uint8_t* bytes = reader.memory_bytes();
  const uint32_t size = static_cast<uint32_t>(reader.total_size());
  if (bytes == nullptr) {
    reason = "the module is not in memory";
    return false;
  }
  copy.assign(bytes, bytes + size);
  // The copy is already filled here, so the early answer hands back the module unchanged with a
  // count of 0.
  for (const TWasmModuleLayout::tsection& section : layout.sections)
    if (section.id == wsiCustom && section.name == "linking") return true;

  // Each defined function once, under the first name the section gives it.
  const uint32_t total = static_cast<uint32_t>(layout.function_types.size());
  std::vector<bool> named(total, false);
  std::vector<bool> exported(total, false);
  // Kind 0 is a function export. An index past the function space is passed over, as it would
  // write outside the vector.
  for (const TWasmModuleLayout::texport& entry : layout.exports)
    if (entry.kind == 0 && entry.index < total) exported[entry.index] = true;
  std::vector<uint8_t> table;
  for (const auto& [index, name] : layout.function_names) {
    if (index < layout.imported_functions || index >= total || named[index] || name.empty())
      continue;
    named[index] = true;
    table.push_back(symbol_kind_function);
    put_uleb(table, exported[index] ? 0 : symbol_binding_local);
    put_uleb(table, index);
    put_name(table, name);
    ++symbols;
  }
  // The count leads the subsection but is known only after the loop, hence the separate table. A
  // local function 5 named "run" takes 7 table bytes, 8 with the count, 19 as payload and 21 as a
  // section.
  std::vector<uint8_t> subsection;
  put_uleb(subsection, symbols);
  subsection.insert(subsection.end(), table.begin(), table.end());
  std::vector<uint8_t> payload;
  put_name(payload, "linking");
  put_uleb(payload, linking_version);
  payload.push_back(linking_symbol_table);
  put_uleb(payload, subsection.size());
  payload.insert(payload.end(), subsection.begin(), subsection.end());
  std::vector<uint8_t> section{wsiCustom};
  put_uleb(section, payload.size());
  section.insert(section.end(), payload.begin(), payload.end());
  // The section goes after the module's last standard section and before
  // the custom sections a reader expects after it.
  uint32_t at = size;
  // Walks back over the trailing custom sections, so `at` ends at the earliest listed one. Custom
  // sections with other names don't move it, and with no listed one the section goes at the end.
  for (auto entry = layout.sections.rbegin(); entry != layout.sections.rend(); ++entry) {
    if (entry->id != wsiCustom) break;
    if (entry->name == "name" || entry->name == "producers" ||
        entry->name == "target_features" || entry->name.starts_with("reloc."))
      at = entry->start;
  }
  copy.insert(copy.begin() + at, section.begin(), section.end());
  return true;
}

bool wasm_module_file_with_symbol_table(const std::string& file_name, std::vector<uint8_t>& copy,
                                        uint32_t& symbols, std::string& reason) {
  copy.clear();
  symbols = 0;
  int handle;
  do {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer before the check below
    // could refuse it.
    handle = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct closer {
    int handle;
    ~closer() { ::close(handle); }
  } close_at_end{handle};
  struct stat status;
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    reason = "the module is not a regular file";
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  if (size > max_module_size) {
    reason = "the module is too large";
    return false;
  }
  std::vector<uint8_t> module(static_cast<std::size_t>(size));
  std::size_t total = 0;
  while (total < module.size()) {
    const ssize_t n = ::read(handle, module.data() + total, module.size() - total);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means the file shrank after fstat; without this exit the loop would never end.
    if (n <= 0) {
      reason = n < 0 ? std::strerror(errno) : "the module is shorter than its size";
      return false;
    }
    total += static_cast<std::size_t>(n);
  }
  return wasm_module_with_symbol_table(std::move(module), copy, symbols, reason);
}
