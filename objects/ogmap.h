#ifndef ZEK_OBJECTS_OGMAP_H
#define ZEK_OBJECTS_OGMAP_H

// The linker's map file: a plain text file that every stage of the internal
// link writes its lines into, from the link script used to the memory map
// of exe sections, object sections and symbols.  While no map is written,
// current_link_map is empty and the writers skip their lines.

#include <cstdint>
#include <memory>
#include <string>

#include "base/cstreams.h"

class TObjSymbol;
class TObjSection;
class TExeSection;

// "0x" and the lower-case hexadecimal digits of the value without leading
// zeros; "0x0" for zero.
std::string hex_text(uint64_t value);
// The text with spaces added on the left up to width characters.
std::string align_right(const std::string& text, std::size_t width);

class texemap {
public:
  // Creates (truncates) the file; EInOutError, its text naming the file,
  // when it cannot.
  explicit texemap(const std::string& file_name);
  // Writes out what is buffered and closes the file.
  ~texemap();
  texemap(const texemap&) = delete;
  texemap& operator=(const texemap&) = delete;

  void put_line(const std::string& text);
  // Writes out what is buffered; a write that fails (a full disk) removes
  // the file and raises EInOutError, its text naming the file.
  void flush();
  void put_heading(const std::string& text);
  void put_common_heading();
  void put_common_symbol(const TObjSymbol* symbol);
  void put_memory_map_heading(uint64_t image_base);
  void put_exe_section(const TExeSection* section);
  void put_object_section(const TObjSection* section);
  void put_symbol(const TObjSymbol* symbol);

  uint64_t MapImageBase = 0;

private:
  std::unique_ptr<TCFileStream> file_;
  std::string name_;
  std::string buffer_;
};

// The map of the link in progress; none while no map is written.
extern texemap* current_link_map;

#endif
