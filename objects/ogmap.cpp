// The linker's map file and its line formats.

#include "objects/ogmap.h"

#include <cstdio>

#include "base/cfileutl.h"
#include "base/cstreams.h"
#include "objects/ogbase.h"
#include "objects/ogbase_exe.h"

// Gathers the lines of the link map in memory and writes them to a file that the constructor
// opens. The put_ methods format their entries and pass them through put_line, which hands buffer_
// to flush once it is large enough; the destructor flushes the rest. put_memory_map_heading stores
// the image base that later section and symbol lines pass on for their addresses, so it comes
// before them.
texemap* current_link_map = nullptr;

namespace {

// Lines are collected and written in blocks of about this size.
constexpr std::size_t map_buffer_size = 32768;

// Pads on the right but never cuts: a longer text pushes the columns after it to the right.
std::string padded_to(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string hex_text(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string align_right(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

texemap::texemap(const std::string& file_name) : name_(normalise_file_name(file_name)) {
  check_path_limits(name_);
  check_output_file(name_);
  file_.reset(file_stream_class->create(ctor_create_file{}, name_, file_mode_create));
  if (stream_error != 0) {
    // The code is copied first, so the message does not depend on what releasing the stream does
    // to stream_error.
    const int32_t code = stream_error;
    file_.reset();
    throw EInOutError(code, name_ + ": " + inout_error_text(code));
  }
}

texemap::~texemap() {
  // A write error while closing has nowhere to go from a destructor; flush
  // reports it when it is called before.
  try {
    flush();
  } catch (const EInOutError&) {
  }
}

void texemap::flush() {
  if (buffer_.empty() || file_ == nullptr) return;
  std::string pending;
  // Emptying buffer_ before the write means that after a failure the destructor's flush finds
  // nothing to retry.
  pending.swap(buffer_);
  try {
    file_->write_bytes(pending.data(), static_cast<int32_t>(pending.size()));
  } catch (const EInOutError& error) {
    // No map cut short is left.
    file_.reset();
    // The stream is released before the removal, since some platforms refuse to delete an open
    // file.
    remove_output_file(name_);
    throw EInOutError(error.error_code, name_ + ": " + error.what());
  }
}

void texemap::put_line(const std::string& text) {
  buffer_ += text;
  buffer_ += '\n';
  if (buffer_.size() >= map_buffer_size) flush();
}

void texemap::put_heading(const std::string& text) {
  put_line("");
  put_line(text);
}

void texemap::put_common_heading() {
  put_heading("Allocating common symbols");
  put_line("Common symbol       size              file");
  put_line("");
}

void texemap::put_common_symbol(const TObjSymbol* symbol) {
  const std::string& name = symbol->name_string();
  std::string line;
  // A long name gets its own line, and 20 spaces stand in for it so that the size still starts at
  // column 20.
  if (name.size() > 20) {
    put_line(name);
    line = std::string(20, ' ');
  } else {
    line = padded_to(name, 20);
  }
  line += padded_to(hex_text(symbol->size), 16);
  const TObjData* data = symbol->owner_data();
  if (data != nullptr) line += data->Name;
  put_line(line);
}

void texemap::put_memory_map_heading(uint64_t image_base) {
  MapImageBase = image_base;
  std::string text = "Memory map";
  if (image_base != 0) {
    char digits[24];
    // At least eight digits: a base of 0x400000 is shown as 0x00400000.
    std::snprintf(digits, sizeof digits, "%08llX", static_cast<unsigned long long>(image_base));
    text += std::string(" (ImageBase=0x") + digits + ")";
  }
  put_heading(text);
  put_line("");
}

void texemap::put_exe_section(const TExeSection* section) {
  put_line(padded_to(section->name_string(), 15) +
           padded_to(" " + section->location_hex_text(static_cast<int64_t>(MapImageBase)), 12) +
           " " +
           align_right(hex_text(section->Size), 9));
}

void texemap::put_object_section(const TObjSection* section) {
  const std::string& name = section->name_string();
  std::string line;
  // One space plus 14 matches the 15 columns of put_exe_section, so addresses and sizes line up.
  if (name.size() > 14) {
    put_line(" " + name);
    line = " " + std::string(14, ' ');
  } else {
    line = " " + padded_to(name, 14);
  }
  line += padded_to(" " + section->location_hex_text(static_cast<int64_t>(MapImageBase)), 12) +
          " " + align_right(hex_text(section->Size), 9) + " ";
  if (section->OwnerData != nullptr) line += section->OwnerData->Name;
  put_line(line);
}

void texemap::put_symbol(const TObjSymbol* symbol) {
  // Sixteen spaces put the address under those of the section lines, which follow 15 columns and a
  // space.
  put_line(std::string(16, ' ') +
           padded_to(symbol->location_hex_text(static_cast<int64_t>(MapImageBase)), 25) + " " +
           symbol->name_string());
}
