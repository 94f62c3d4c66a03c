/*
 * Supplies source text block by block and works out the names of a module's output files. The base
 * input class keeps the buffer, the position and the line starts, and leaves opening, reading,
 * seeking and closing to its subclass, which works on a stream or on text held whole in memory.
 * The invariant shared by these methods is that buffer_start is the source position of the
 * buffer's first byte and buffer_size the count of bytes after it. A file must be opened by reopen
 * or resume before blocks are read. The manager numbers the files it is given and deletes them at
 * its end.
 */
#include "base/finput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"

namespace {

// The length of the directory part of a file name, its last separator
// included (0 when it has none).
std::size_t directory_length(const std::string& file_name) {
  // The result counts the separator itself: "src/foo.pas" gives 4, and a bare "foo.pas" gives 0.
  // On a host with another separator both kinds are accepted, and the later one wins.
  const std::size_t slash = file_name.find_last_of('/');
  std::size_t last = slash;
  const char sep = host_dir_sep();
  if (sep != '/') {
    const std::size_t other = file_name.find_last_of(sep);
    if (other != std::string::npos && (last == std::string::npos || other > last)) last = other;
  }
  return last == std::string::npos ? 0 : last + 1;
}

// The file part of a name without its extension (from its last ".").
std::string base_name_of(const std::string& file_name) {
  const std::size_t start = directory_length(file_name);
  std::size_t dot = file_name.find_last_of('.');
  // A dot before the file part belongs to a directory, so "lib.d/prog" gives "prog", while
  // "src/a.b.pas" gives "a.b" because only the last extension goes.
  if (dot == std::string::npos || dot < start) dot = file_name.size();
  return file_name.substr(start, dot - start);
}

std::unique_ptr<char[]> new_buffer(int32_t size) {
  return std::unique_ptr<char[]>(new char[static_cast<std::size_t>(size)]);
}

}  // namespace

// ---------------------------------------------------------------------------
// tinputfile

tinputfile::tinputfile(const std::string& full_name) {
  const std::size_t dir = directory_length(full_name);
  // The path keeps its final separator, so path + name always rebuilds the name that was given;
  // reopen and resume depend on this.
  path = full_name.substr(0, dir);
  name = full_name.substr(dir);
}

// A subclass closes its own file in its destructor: by the time this one
// runs, the subclass's close_source can no longer be called.
tinputfile::~tinputfile() = default;

// Leaves an empty buffer at position 0 without reading anything; the caller gets the first block
// from read_next_block. When the source can't be opened the file stays closed.
bool tinputfile::reopen() {
  if (!closed) close_and_release();
  if (!open_source(path + name)) return false;
  end_of_file = false;
  closed = false;
  buffer = new_buffer(max_buffer_size);
  buffer[0] = '\0';
  buffer_start = 0;
  buffer_size = 0;
  return true;
}

void tinputfile::close_and_release() {
  // Text in memory has no source to close, so only the buffer and the names are dropped.
  if (is_memory) {
    buffer.reset();
    path.clear();
    name.clear();
    closed = true;
    return;
  }
  if (!closed) close_source();
  closed = true;
  buffer.reset();
  parked_buffer_.reset();
  buffer_start = 0;
}

// Empties the buffer as well as moving the source; with buffer_size at 0 the following
// read_next_block adds nothing to buffer_start and the new block begins exactly at position.
void tinputfile::seek(int32_t position) {
  if (closed) return;
  seek_source(position);
  buffer_start = position;
  buffer_size = 0;
}

void tinputfile::read_next_block() {
  if (is_memory) {
    end_of_file = true;
    return;
  }
  if (closed) return;
  // Steps over the block just used before its size is overwritten. With a max_buffer_size of 1024,
  // full blocks hold 1023 bytes and start at 0, 1023, 2046; the byte left over is for the
  // terminating 0.
  buffer_start += buffer_size;
  buffer_size = read_source(buffer.get(), max_buffer_size - 1);
  buffer[buffer_size] = '\0';
  end_of_file = source_at_end();
}

// Releases the source while another file is read. The buffer is parked only to save an allocation:
// its text is not reused, since resume reads again from buffer_start.
void tinputfile::suspend() {
  if (is_memory || closed) return;
  close_source();
  parked_buffer_ = std::move(buffer);
  closed = true;
}

bool tinputfile::resume() {
  if (is_memory) {
    // For text in memory the part already used is dropped instead of read again: with buffer_start
    // 40 and buffer_size 100, 61 bytes move to the front (the 0 included) and buffer_size becomes
    // 60.
    if (buffer_start > 0 && buffer) {
      // Keep what follows buffer_start, with the terminating 0 at
      // buffer[buffer_size].
      const int32_t start = buffer_start < buffer_size ? buffer_start : buffer_size;
      std::memmove(buffer.get(), buffer.get() + start,
                   static_cast<std::size_t>(buffer_size - start) + 1);
      buffer_size -= start;
    }
    buffer_start = 0;
    return true;
  }
  if (!closed) return false;
  if (!open_source(path + name)) return false;
  closed = false;
  buffer = parked_buffer_ ? std::move(parked_buffer_) : new_buffer(max_buffer_size);
  buffer[0] = '\0';
  if (!seek_source(buffer_start)) {
    close_and_release();
    return false;
  }
  // The size must be 0 before the read, or read_next_block would advance buffer_start past the
  // position just sought.
  buffer_size = 0;
  read_next_block();
  return true;
}

void tinputfile::set_memory_text(const char* text, int32_t length) {
  if (length < 0) length = 0;
  buffer = new_buffer(length + 1);
  if (length > 0) std::memcpy(buffer.get(), text, static_cast<std::size_t>(length));
  buffer[length] = '\0';
  buffer_start = 0;
  buffer_size = length;
  max_buffer_size = length + 1;
  is_memory = true;
  // Both flags keep the file machinery away from this text: there is no further block to ask for
  // and no open source to close.
  end_of_file = true;
  closed = true;
}

void tinputfile::record_line_start(int32_t line, int32_t position) {
  if (line < 1) return;
  // The line number is used directly as the index, so a line equal to the capacity already needs
  // growth. Entry 0 stays unused, and new entries start as 0.
  if (line >= line_starts_capacity) {
    int32_t capacity = line_starts_capacity;
    while (line >= capacity) capacity += line_starts_growth;
    line_starts.resize(static_cast<std::size_t>(capacity), 0);
    line_starts_capacity = capacity;
  }
  line_starts[static_cast<std::size_t>(line)] = position;
}

std::string tinputfile::line_text(int32_t line) {
  std::string result;
  if (line < 1 || line >= line_starts_capacity) return result;
  // A listed line that starts at 120 is stored as -121, and ~(-121) gives 120 again. Inversion
  // also works for position 0, which becomes -1, where a change of sign would not show.
  int32_t p = line_starts[static_cast<std::size_t>(line)];
  // An assembler writer marks a listed line by inverting its entry.
  if (p < 0) p = ~p;
  if (is_memory) {
    // The whole text is in the buffer; there is nothing to read.
    if (!buffer || p < buffer_start || p > buffer_start + buffer_size) return result;
  } else {
    if (closed && !reopen()) return result;
    // A position right at the end of the block is let through, because the loop below then fetches
    // the next block. For a file just reopened this covers position 0; a later position needs the
    // seek. The buffer stays at the block last read.
    if (p < buffer_start || p > buffer_start + buffer_size) {
      seek(p);
      read_next_block();
    }
  }
  int32_t i = p - buffer_start;
  while (result.size() < short_string_max_length) {
    if (i >= buffer_size) {
      // The end of the block: the line goes on in the next one.
      if (end_of_file || is_memory) break;
      read_next_block();
      i = 0;
      if (buffer_size == 0) break;
      continue;
    }
    const char c = buffer[static_cast<std::size_t>(i)];
    if (c == '\n' || c == '\r' || c == '\0') break;
    result.push_back(c);
    ++i;
  }
  return result;
}

int32_t tinputfile::modification_time() {
  // -1 means the time has not been fetched; if the fetch yields -1 again, the next call tries once
  // more.
  if (file_time == -1) fetch_source_time();
  return file_time;
}

// ---------------------------------------------------------------------------
// tdosinputfile

tdosinputfile::tdosinputfile(const std::string& full_name) : tinputfile(full_name) {}

tdosinputfile::~tdosinputfile() {
  // Done here rather than in the base destructor, so that the virtual close_source still reaches
  // this class.
  if (!closed) close_and_release();
}

bool tdosinputfile::open_source(const std::string& full_name) {
  // Held text survives close_source, so opening again only rewinds it; a pipe could not deliver
  // its bytes a second time.
  if (held_) {
    held_position_ = 0;
    return true;
  }
  try {
    if (!file_exists_traced(full_name, false)) return false;
    struct stat st;
    // Pipes and devices can't be relied on to seek, which line_text and resume need, so they are
    // read whole. If stat fails, the stream is tried as for a regular file.
    if (::stat(full_name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return read_whole(full_name);
    stream.reset(file_stream_class->create(ctor_create_file{}, full_name, file_mode_read));
    if (stream_error != 0) {
      stream.reset();
      return false;
    }
    return true;
  } catch (const std::exception&) {
    stream.reset();
    return false;
  }
}

namespace {
// A source from a pipe or device longer than this is refused (positions in
// a source are 32-bit; a device such as /dev/zero never ends).
constexpr std::size_t held_text_limit = 256u << 20;
}  // namespace

bool tdosinputfile::read_whole(const std::string& full_name) {
  const int fd = ::open(full_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char block[65536];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    // The negative result is tested first, so the cast in the sum never sees it. Text of exactly
    // held_text_limit bytes is still accepted.
    if (got < 0 || text.size() + static_cast<std::size_t>(got) > held_text_limit) {
      ok = false;
      break;
    }
    if (got == 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // The members are set only after a complete read, so a failure leaves no partial text behind.
  if (!ok) return false;
  held_text_ = std::move(text);
  held_ = true;
  held_position_ = 0;
  return true;
}

bool tdosinputfile::seek_source(int32_t position) {
  if (held_) {
    if (position < 0) return false;
    // A position past the end is cut to the end, which keeps the subtraction in read_source from
    // wrapping below zero.
    held_position_ = std::min(static_cast<std::size_t>(position), held_text_.size());
    return true;
  }
  if (!stream) return false;
  try {
    stream->set_position(position);
    return stream_error == 0;
  } catch (const std::exception&) {
    return false;
  }
}

int32_t tdosinputfile::read_source(char* dest, int32_t count) {
  if (held_) {
    if (count <= 0) return 0;
    const std::size_t n =
        std::min(static_cast<std::size_t>(count), held_text_.size() - held_position_);
    std::memcpy(dest, held_text_.data() + held_position_, n);
    held_position_ += n;
    return static_cast<int32_t>(n);
  }
  if (!stream) return 0;
  return stream->read_bytes(dest, count);
}

bool tdosinputfile::source_at_end() {
  if (held_) return held_position_ >= held_text_.size();
  // Having no stream counts as the end, so a loop that reads until the end stops.
  return !stream || stream->at_end();
}

bool tdosinputfile::close_source() {
  try {
    stream.reset();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void tdosinputfile::fetch_source_time() { file_time = file_time_of_name(path + name); }

// Only the name is split here; the file is not opened until reopen or resume. The caller owns the
// object until a manager enlists it.
tinputfile* default_open_input_file(const std::string& filename) {
  return new tdosinputfile(filename);
}

namespace {
// The hook's default is in place before main runs.
struct open_input_file_hook_installer {
  open_input_file_hook_installer() {
    // A hook that is already installed stays in place.
    if (open_input_file_hook == nullptr) open_input_file_hook = default_open_input_file;
  }
} open_input_file_hook_installer_instance;
}  // namespace

int32_t file_time_of_name(const std::string& name) { return get_named_file_time_hook(name); }

// ---------------------------------------------------------------------------
// tinputfilemanager

tinputfilemanager::~tinputfilemanager() {
  for (int32_t i = 0; i < count; ++i) delete files[static_cast<std::size_t>(i)];
}

void tinputfilemanager::enlist_file(tinputfile* file) {
  // Text in memory gets no index and is not owned by the manager, so whoever created it must
  // delete it.
  if (file->is_memory) return;
  if (count >= capacity) {
    // Grows by about three eighths plus 4, which also gets it off zero: 0, 4, 9, 16.
    capacity = capacity + capacity / 4 + capacity / 8 + 4;
    files.resize(static_cast<std::size_t>(capacity), nullptr);
  }
  files[static_cast<std::size_t>(count)] = file;
  ++count;
  // The count is already raised, so indexes run from 1: the file in slot 0 has index 1, and
  // file_of_index subtracts 1 again.
  file->ref_index = count;
}

tinputfile* tinputfilemanager::file_of_index(int32_t index) const {
  if (index < 1 || index > count) return nullptr;
  return files[static_cast<std::size_t>(index - 1)];
}

std::string tinputfilemanager::name_of_index(int32_t index) const {
  const tinputfile* file = file_of_index(index);
  return file ? file->name : std::string();
}

std::string tinputfilemanager::path_of_index(int32_t index) const {
  const tinputfile* file = file_of_index(index);
  return file ? file->path : std::string();
}

// ---------------------------------------------------------------------------
// tmodulebase

const char* const module_state_value_names[module_state_count] = {
    "ms_unknown",
    "ms_registered",
    "ms_load",
    "ms_compile",
    "ms_compiling_wait",
    "ms_compiling_waitintf",
    "ms_compiling_waitimpl",
    "ms_compiling_waitfinish",
    "ms_compiled_waitcrc",
    "ms_compiled",
    "ms_processed",
    "ms_moduleerror",
};

// Entries follow the same order as module_state_value_names; a state added to one table must go at
// the same place in the other.
const char* const module_state_names[module_state_count] = {
    "Unknown",
    "Registered",
    "Load",
    "Compile",
    "Compiling_Waiting",
    "Compiling_Waiting_interface",
    "Compiling_Waiting_implementation",
    "Compiling_Waiting_finish",
    "Compiled_Waiting_crc",
    "Compiled",
    "Processed",
    "Error",
};

uint16_t module_counter = 0;

std::optional<std::string> library_name_prefix;
std::optional<std::string> library_name_suffix;

tmodulebase::tmodulebase(const std::string& name)
    : unit_index(++module_counter),
      source_files(std::make_unique<tinputfilemanager>()),
      module_name(upper_short(name)),
      real_module_name(name.substr(0, short_string_max_length)) {}

tmodulebase::~tmodulebase() = default;

void tmodulebase::derive_file_names(const std::string& file_name, bool output_allowed) {
  given_file_name = file_name;
  allow_output = output_allowed;
  std::string p = normalise_dir_path(file_name.substr(0, directory_length(file_name)), false);
  std::string n = normalise_file_name(base_name_of(file_name));
  file_path = p;
  if (output_allowed) {
    // The unit directory comes before the program's directory for unit files, whereas the
    // executable below ignores the unit directory. For "src/foo.pas" with only unit_output_dir
    // set, the object goes there and the executable to the source's folder.
    if (!unit_output_dir.empty())
      p = unit_output_dir;
    else if (!exe_unit_output_dir.empty())
      p = exe_unit_output_dir;
  }
  output_path = p;

  const tsysteminfo& t = target_info;
  assembler_file_name = p + n + t.asm_ext;
  object_file_name = p + n + t.obj_ext;
  unit_file_name = p + n + t.unit_ext;
  import_library_name = p + t.import_lib_prefix + n + t.import_lib_ext;
  static_library_name = p + t.static_lib_prefix + n + t.static_lib_ext;
  export_object_name = p + "exp" + n + t.obj_ext;

  p = output_allowed && !exe_unit_output_dir.empty() ? exe_unit_output_dir : file_path;
  if (output_allowed && is_main_module && !output_exe_name.empty()) {
    if (!output_exe_special_path.empty()) {
      // The map and the debug file keep the source's name in the folder of
      // the program's other files.
      executable_name = output_exe_special_path;
    } else {
      executable_name = p + output_exe_name;
      // The map and debug files take the program's name: an output_exe_name of "prog.wasm" gives
      // "prog.map" in folder p.
      n = base_name_of(output_exe_name);
    }
    shared_library_name = executable_name;
  } else {
    executable_name = p + n + t.exe_ext;
    // A prefix that is set but empty removes the target's own prefix; only an unset one falls back
    // to it. With prefix "lib", name "foo", suffix "-2" and extension ".so" the result is
    // "libfoo-2.so".
    shared_library_name = p + library_name_prefix.value_or(t.shared_lib_prefix) + n +
                          library_name_suffix.value_or(std::string()) + t.shared_lib_ext;
  }
  map_file_name = p + n + ".map";
  debug_file_name = p + n + ".dbg";
}

std::string tmodulebase::linked_library_name() const {
  const std::size_t separator = shared_library_name.find_last_of("/\\");
  const std::size_t dot = shared_library_name.rfind('.');
  // The dot must come after the last separator: "out.d/prog" has no extension, so it gets the
  // executable's when the target defines none for shared libraries.
  const bool has_extension =
      dot != std::string::npos && (separator == std::string::npos || dot > separator);
  if (target_info.shared_lib_ext.empty() && !has_extension)
    return shared_library_name + target_info.exe_ext;
  return shared_library_name;
}
