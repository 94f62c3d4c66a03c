#ifndef ZEK_TESTS_SUPPORT_FILES_H
#define ZEK_TESTS_SUPPORT_FILES_H

// Whole files for tests: the input a test writes, and what the compiler
// wrote, read back byte for byte.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

// Writes the bytes as the whole file, replacing what it held.
inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The bytes of the file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif
