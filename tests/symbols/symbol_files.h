#ifndef ZEK_TESTS_SYMBOLS_SYMBOL_FILES_H
#define ZEK_TESTS_SYMBOLS_SYMBOL_FILES_H

// Single symbols through unit files: a symbol's entry written as the only
// contents of a file, read back through the loader of its entry number,
// a whole round trip with its references, the entry numbers of a file and
// the checksums of an entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "symbols/symppu.h"
#include "symbols/symsym.h"

namespace {

struct symbol_checksums {
  uint32_t crc, interface_crc, indirect_crc;
  bool operator==(const symbol_checksums&) const = default;
};

// Writes the symbol's entry (and its attribute arguments) as the only
// contents of the file; answers the file's checksums.
inline symbol_checksums write_symbol_file(const std::string& file_name, tstoredsym* sym) {
  Tcompilerppufile file(file_name);
  EXPECT_TRUE(file.create_for_writing());
  sym->write_to_unit_file(file);
  sym->write_attribute_arguments(file);
  file.store_header();
  file.finish_and_close();
  return {file.crc, file.interface_crc, file.indirect_crc};
}

// The checksums of the symbol's entry, computed without writing a file.
inline symbol_checksums symbol_entry_checksums(const std::string& file_name, tstoredsym* sym) {
  Tcompilerppufile file(file_name);
  file.crc_only = true;
  EXPECT_TRUE(file.create_for_writing());
  sym->write_to_unit_file(file);
  return {file.crc, file.interface_crc, file.indirect_crc};
}

// Reads the first entry back through the loader of its number; the caller
// owns the symbol.
inline std::unique_ptr<tstoredsym> load_symbol_file(const std::string& file_name,
                                                    uint8_t expected_entry) {
  Tcompilerppufile file(file_name);
  EXPECT_TRUE(file.open_for_reading());
  const uint8_t number = file.next_entry();
  EXPECT_EQ(number, expected_entry);
  if (number < ibfirstsym || number > iblastsym) return nullptr;
  tsymentryloader loader = sym_entry_loaders[number - ibfirstsym];
  EXPECT_NE(loader, nullptr);
  if (loader == nullptr) return nullptr;
  auto* sym = dynamic_cast<tstoredsym*>(loader(file));
  EXPECT_NE(sym, nullptr);
  sym->load_attribute_arguments(file);
  EXPECT_FALSE(file.error);
  EXPECT_TRUE(file.entry_exhausted());
  return std::unique_ptr<tstoredsym>(sym);
}

// Encodes, writes, loads and resolves the symbol through the file.
template <class T>
std::unique_ptr<T> round_trip_symbol(const std::string& file_name, tstoredsym* sym,
                                     uint8_t entry) {
  sym->encode_references();
  write_symbol_file(file_name, sym);
  std::unique_ptr<tstoredsym> loaded = load_symbol_file(file_name, entry);
  if (!loaded) return nullptr;
  loaded->resolve_references();
  auto* typed = dynamic_cast<T*>(loaded.get());
  EXPECT_NE(typed, nullptr);
  if (typed == nullptr) return nullptr;
  loaded.release();
  return std::unique_ptr<T>(typed);
}

// Every entry number of a unit file up to its end.
inline std::vector<int> unit_file_entry_numbers(const std::string& file_name) {
  Tcompilerppufile file(file_name);
  EXPECT_TRUE(file.open_for_reading());
  std::vector<int> numbers;
  for (;;) {
    const uint8_t number = file.next_entry();
    if (number == 0 || number == 255) break;
    numbers.push_back(number);
  }
  return numbers;
}

}  // namespace

#endif
