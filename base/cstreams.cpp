/*
 * Moves bytes between callers and files, memory blocks or windows onto other streams, and puts
 * finished output files in place under their final names. Numbers and strings are coded in the
 * base class and pass through read_exactly and write_exactly to the virtual read_bytes and
 * write_bytes of the concrete stream. Results meet in the global stream_error, which later
 * operations and even a closing file overwrite, so it has to be read or saved at once. System
 * errors are first turned into classic runtime numbers; the file stream's transfers raise them,
 * its seeks, opening and closing store them. For staged output the order is staged_output_name,
 * writing, then publish_staged_output or discard_staged_output.
 */
#include "base/cstreams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "base/cfileutl.h"

int32_t stream_error = 0;

// ---------------------------------------------------------------------------
// TCStream

void TCStream::change_size(int32_t) {}

int32_t TCStream::get_position() { return reposition(0, 1); }

void TCStream::set_position(int32_t position) { reposition(position, 0); }

// Works by really seeking to the end and back, so the stream must be seekable. At position 7 of a
// 100-byte file the three seeks answer 7, 100 and 7, and the result is 100.
int32_t TCStream::measure_size() {
  const int32_t old_position = reposition(0, 1);
  const int32_t result = reposition(0, 2);
  reposition(old_position, 0);
  return result;
}

// The shortfall test comes last, so 102 replaces a code that read_bytes itself stored. A file
// stream that fails raises from read_bytes and never gets to the test.
void TCStream::read_exactly(void* buffer, int32_t count) {
  stream_error = 0;
  if (read_bytes(buffer, count) < count) stream_error = 102;
}

// A memory stream that is refused storage stores 204 and answers 0 bytes; the caller of this
// method then sees 103 instead.
void TCStream::write_exactly(const void* buffer, int32_t count) {
  stream_error = 0;
  if (write_bytes(buffer, count) < count) stream_error = 103;
}

int32_t TCStream::copy_bytes_from(TCStream& source, int32_t count) {
  stream_error = 0;
  unsigned char buffer[1024];
  int32_t total = 0;
  while (count > 0) {
    // A count of 2500 goes over in chunks of 1024, 1024 and 452. At the end of the source n
    // becomes 0, the write answers 0 and the loop ends.
    int32_t n = count < 1024 ? count : 1024;
    n = source.read_bytes(buffer, n);
    const int32_t written = write_bytes(buffer, n);
    if (written <= 0) break;
    count -= written;
    total += written;
  }
  return total;
}

// The zero start value is what the caller gets when no byte could be read; only stream_error tells
// it from a real zero. The wider reads do the same with their buffers.
uint8_t TCStream::read_byte() {
  uint8_t b = 0;
  read_exactly(&b, 1);
  return b;
}

uint16_t TCStream::read_word() {
  unsigned char b[2] = {0, 0};
  read_exactly(b, 2);
  // Putting the number together by shifts makes the result independent of the host's byte order:
  // the bytes 0x34, 0x12 give 0x1234.
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t TCStream::read_dword() {
  unsigned char b[4] = {0, 0, 0, 0};
  read_exactly(b, 4);
  // Each byte is widened before its shift. It would otherwise be promoted to int, where a byte of
  // 128 or more shifted by 24 reaches the sign bit.
  return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

void TCStream::write_byte(uint8_t value) { write_exactly(&value, 1); }

void TCStream::write_word(uint16_t value) {
  const unsigned char b[2] = {static_cast<unsigned char>(value),
                              static_cast<unsigned char>(value >> 8)};
  write_exactly(b, 2);
}

void TCStream::write_dword(uint32_t value) {
  const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16),
                              static_cast<unsigned char>(value >> 24)};
  write_exactly(b, 4);
}

std::string TCStream::read_string() {
  const int32_t length = static_cast<int32_t>(read_dword());
  // Without a complete length there is nothing sensible to read; the error
  // (102) stays for the caller.
  if (stream_error != 0 || length < 1) return std::string();
  // The string has its full announced length before the read. When the bytes run out, the missing
  // tail stays zero and stream_error is 102. A negative length has already ended in an empty
  // string above.
  std::string result(static_cast<size_t>(length), '\0');
  read_exactly(result.data(), length);
  return result;
}

void TCStream::write_string(const std::string& s) {
  const int32_t length = static_cast<int32_t>(s.size());
  write_dword(static_cast<uint32_t>(length));
  // A failed length write must stay visible in stream_error, so the
  // characters (whose write would reset it) follow only after a good one.
  if (stream_error == 0 && length > 0) write_exactly(s.data(), length);
}

// ---------------------------------------------------------------------------
// Input/output errors

EInOutError::EInOutError(int32_t code, const std::string& text)
    : std::runtime_error(text), error_code(code) {}

EInOutError::EInOutError(int32_t code) : EInOutError(code, inout_error_text(code)) {}

// An errno value does not tell the direction of a transfer, so EIO becomes the read error 100
// here, and callers that were writing turn it into 101. Values without a case pass through
// unchanged.
int32_t inout_result_from_errno(int error_number) {
  switch (error_number) {
    case 0:
      return 0;
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
    case ENOTEMPTY:
    case ETXTBSY:
      return 5;
    case EBADF:
      return 6;
    case EIO:
      return 100;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
    case EPIPE:
      return 101;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW:
      return 156;
    case ENOMEM:
      return 203;
    default:
      return error_number;
  }
}

namespace {

// A null answer means the number has no classic text. raise_inout_error then takes the system's
// text, and inout_error_text builds one from the number.
const char* classic_inout_text(int32_t code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Path not found";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 6: return "Invalid file handle";
    case 12: return "Invalid file access code";
    case 100: return "Disk read error";
    case 101: return "Disk write error";
    case 103: return "File not open";
    case 156: return "Disk seek error";
    case 203: return "Out of memory";
    default: return nullptr;
  }
}

// Raises the input/output error of a failed system call; the classic number
// names a failed write a write error even when the system says EIO.
[[noreturn]] void raise_inout_error(int error_number, bool writing) {
  int32_t code = inout_result_from_errno(error_number);
  if (writing && code == 100) code = 101;
  // The one-argument constructor supplies the classic text. Codes that reach the next line are
  // errno values passed through unchanged, so the system's own text describes them.
  if (classic_inout_text(code)) throw EInOutError(code);
  throw EInOutError(code, std::strerror(error_number));
}

}  // namespace

std::string inout_error_text(int32_t code) {
  if (const char* text = classic_inout_text(code)) return text;
  return "Input/output error " + std::to_string(code);
}

// ---------------------------------------------------------------------------
// Staged output files

namespace {

// The file a symbolic link that ends in a regular file leads to, or the
// name itself.
std::string link_target_or_self(const std::string& name) {
  // lstat looks at the link itself, the stat after it at what the link leads to. A dangling link,
  // or one to a device or folder, therefore comes back as the name itself and is not resolved.
  struct stat status;
  if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return name;
  if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return name;
  // With a null buffer realpath allocates the result, which has to be released with free once it
  // is copied.
  char* resolved = ::realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return name;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

// Uses lstat, so a symbolic link does not count as regular even when it leads to a regular file.
// remove_output_file relies on this to leave links alone.
bool is_regular_entry(const std::string& name) {
  struct stat status;
  return ::lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool is_special_output(const std::string& name) {
  struct stat status;
  return ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
         !S_ISDIR(status.st_mode);
}

void remove_output_file(const std::string& name) {
  if (is_regular_entry(name)) ::unlink(name.c_str());
}

void make_output_executable(const std::string& name) {
  // The link is resolved first because is_regular_entry rejects links; testing the unresolved name
  // would leave a program reached through a link without its mode.
  const std::string target = link_target_or_self(name);
  if (is_regular_entry(target)) ::chmod(target.c_str(), 0755);
}

// The target is opened without O_CREAT and O_TRUNC, so it has to exist already; a missing one
// answers 2.
int32_t copy_into_output(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return inout_result_from_errno(errno);
  int out;
  // Opening a pipe can wait for the other end, and a signal may interrupt that wait; the open is
  // then simply repeated.
  do {
    out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  } while (out < 0 && errno == EINTR);
  if (out < 0) {
    // The code is taken before the source is closed, since close may change errno.
    const int32_t code = inout_result_from_errno(errno);
    ::close(in);
    return code;
  }
  int32_t code = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      code = inout_result_from_errno(errno);
      break;
    }
    if (n == 0) break;
    // A write may accept only part of the buffer, as pipes often do. If 4096 of 65536 bytes are
    // taken, the next round offers the remaining 61440 from buffer + done.
    ssize_t done = 0;
    while (done < n && code == 0) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      // A write of zero bytes sets no errno, so it is given the write error 101 directly. This
      // also ends the loop, which would otherwise spin.
      if (w <= 0) code = w < 0 ? inout_result_from_errno(errno) : 101;
      if (code == 100) code = 101;
      if (w > 0) done += w;
    }
    if (code != 0) break;
  }
  ::close(in);
  // Some file systems report a failed write only at close, so its result counts too, but an
  // earlier error is kept in preference.
  if (::close(out) != 0 && code == 0) code = inout_result_from_errno(errno);
  return code;
}

std::string staged_output_name(const std::string& final_name) {
  // Before anything is written: whole and not onto a file the compile reads.
  check_path_limits(final_name);
  check_output_file(final_name);
  const std::string target = link_target_or_self(final_name);
  struct stat status;
  // Something that exists and is not a regular file is written in place. Returning the final name
  // unchanged is the sign of this that the publish and discard functions test for.
  if (::lstat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return final_name;
  // A short name of its own in the same folder (so that the rename stays
  // within one file system): a final name near the limit of the file
  // system's names would pass it with a suffix.
  static uint32_t staged_count = 0;
  // The folder keeps its slash, and a name without one gives an empty folder, the current
  // directory. For out/prog in process 1234 the first name is out/.zek1234-1.part: the process
  // number separates running processes, the counter separates files within one.
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  return folder + ".zek" + std::to_string(::getpid()) + "-" + std::to_string(++staged_count) +
         ".part";
}

int32_t publish_staged_output(const std::string& staged_name, const std::string& final_name) {
  if (staged_name == final_name) return 0;
  // A link to a file keeps linking to it: the file it names is replaced.
  const std::string target = link_target_or_self(final_name);
  if (::rename(staged_name.c_str(), target.c_str()) == 0) return 0;
  // errno is read before the unlink, which could overwrite it.
  const int32_t code = inout_result_from_errno(errno);
  ::unlink(staged_name.c_str());
  return code;
}

void discard_staged_output(const std::string& staged_name, const std::string& final_name) {
  // Equal names mean the output was written in place; unlinking without this test would remove a
  // device or pipe.
  if (staged_name != final_name) ::unlink(staged_name.c_str());
  // Only a regular file is the compiler's to remove: a device, a pipe or a
  // link named as the output stays as it was found.
  remove_output_file(final_name);
}

// ---------------------------------------------------------------------------
// File streams

TCCustomFileStream::TCCustomFileStream(ctor_create_file, const std::string& name, uint16_t)
    : file_name(name) {}

// Never raises for a failed open: handle stays -1 and stream_error holds the reason, so creators
// have to look at stream_error before using the object.
TCFileStream::TCFileStream(ctor_create_file tag, const std::string& name, uint16_t mode)
    : TCCustomFileStream(tag, name, mode) {
  int flags;
  // The create mode is tested first because its two low bits are both set, which the switch below
  // refuses as access code 3.
  if (mode == file_mode_create) {
    // A pipe is opened for writing alone: the open waits for its reader,
    // where one for both ends would let the bytes vanish with no reader.
    struct stat status;
    const bool pipe = ::stat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
    flags = pipe ? O_WRONLY : O_RDWR | O_CREAT | O_TRUNC;
  } else {
    // Only the two low bits choose the access. The value 3 leaves with 12 before anything is
    // opened.
    switch ((mode | 64) & 3) {
      case 0: flags = O_RDONLY; break;
      case 1: flags = O_WRONLY; break;
      case 2: flags = O_RDWR; break;
      default:
        stream_error = 12;
        return;
    }
  }
  // The compiler starts external tools; its files stay out of them.
  flags |= O_CLOEXEC;
  do {
    handle = ::open(name.c_str(), flags, 0666);
  } while (handle < 0 && errno == EINTR);
  stream_error = handle < 0 ? inout_result_from_errno(errno) : 0;
}

TCFileStream::~TCFileStream() {
  // A stream whose open failed has nothing to close and keeps the open's
  // result in stream_error.
  if (handle < 0) return;
  // Closing overwrites stream_error, also with 0 on success. Code that still needs an earlier
  // result must save it before the stream is destroyed, as save_to_file and load_from_file do.
  stream_error = ::close(handle) == 0 ? 0 : inout_result_from_errno(errno);
  handle = -1;
}

// Collects partial reads until count is reached, so a result below count means end of file. Other
// failures raise and the bytes read so far are not reported.
int32_t TCFileStream::read_bytes(void* buffer, int32_t count) {
  stream_error = 0;
  if (handle < 0) throw EInOutError(103);
  int32_t total = 0;
  char* p = static_cast<char*>(buffer);
  while (total < count) {
    const ssize_t n = ::read(handle, p + total, static_cast<size_t>(count - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      raise_inout_error(errno, false);
    }
    if (n == 0) break;  // end of file
    total += static_cast<int32_t>(n);
  }
  return total;
}

// Either the whole count is written or an exception leaves the method; there is no short result
// for the caller to handle.
int32_t TCFileStream::write_bytes(const void* buffer, int32_t count) {
  stream_error = 0;
  if (handle < 0) throw EInOutError(103);
  int32_t total = 0;
  const char* p = static_cast<const char*>(buffer);
  while (total < count) {
    const ssize_t n = ::write(handle, p + total, static_cast<size_t>(count - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      raise_inout_error(errno, true);
    }
    // A zero result sets no errno, so ENOSPC stands in for it and the caller sees write error 101.
    if (n == 0) raise_inout_error(ENOSPC, true);
    total += static_cast<int32_t>(n);
  }
  return total;
}

int32_t TCFileStream::reposition(int32_t offset, uint16_t origin) {
  if (handle < 0) {
    stream_error = 103;
    return 0;
  }
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1: {
      // The stream keeps no position of its own, so the current one is asked of the system before
      // the offset is added.
      const off_t current = ::lseek(handle, 0, SEEK_CUR);
      if (current < 0) {
        stream_error = inout_result_from_errno(errno);
        return 0;
      }
      target = static_cast<int64_t>(current) + offset;
      break;
    }
    case 2: {
      struct stat st;
      if (::fstat(handle, &st) != 0) {
        stream_error = inout_result_from_errno(errno);
        return 0;
      }
      // The offset counts back from the end of the file.
      target = static_cast<int64_t>(st.st_size) - offset;
      // An offset longer than the file stops at its start: in a 100-byte file 10 gives 90, while
      // 120 gives -20 and so 0.
      if (target < 0) target = 0;
      break;
    }
    default: {
      // An unknown origin moves nothing; the answer is the position as it was.
      stream_error = 103;
      const off_t current = ::lseek(handle, 0, SEEK_CUR);
      return current < 0 ? 0 : static_cast<int32_t>(current);
    }
  }
  stream_error =
      ::lseek(handle, static_cast<off_t>(target), SEEK_SET) < 0 ? inout_result_from_errno(errno) : 0;
  return static_cast<int32_t>(target);
}

void TCFileStream::change_size(int32_t new_size) {
  if (handle < 0) {
    stream_error = 103;
    return;
  }
  // The seek comes first, so after success the position is at the new end, wherever it was before.
  // Bytes gained by growing read as zeros.
  if (::lseek(handle, static_cast<off_t>(new_size), SEEK_SET) < 0 ||
      ::ftruncate(handle, static_cast<off_t>(new_size)) != 0) {
    stream_error = inout_result_from_errno(errno);
    return;
  }
  stream_error = 0;
}

// Compares the position with the size and reads nothing, so it needs a seekable file; on a pipe
// the seek fails and raises. A position beyond the end also counts as the end.
bool TCFileStream::at_end() {
  if (handle < 0) throw EInOutError(103);
  const off_t current = ::lseek(handle, 0, SEEK_CUR);
  if (current < 0) raise_inout_error(errno, false);
  struct stat st;
  if (::fstat(handle, &st) != 0) raise_inout_error(errno, false);
  return current >= st.st_size;
}

const TClassOf<TCFileStream, TCFileStreamClass> tcfilestream_class;
const TCFileStreamClass* file_stream_class = &tcfilestream_class;

// ---------------------------------------------------------------------------
// Range streams

TCRangeStream::TCRangeStream(TCStream* base_stream, int32_t range_start, int32_t range_size) {
  // base is set only after both tests pass, so a null base marks the inert stream in the later
  // methods.
  if (!base_stream) {
    stream_error = 155;
    return;
  }
  if (range_start < 0 || range_start > base_stream->measure_size()) {
    stream_error = 156;
    return;
  }
  base = base_stream;
  start = range_start;
  // A range never reaches past the largest 32-bit position.
  const int32_t room = INT32_MAX - range_start;
  size = range_size < 0 || range_size > room ? room : range_size;
  last = start + size - 1;
  position = 0;
}

int32_t TCRangeStream::read_bytes(void* buffer, int32_t count) {
  // A position before the range (reached by a negative offset) transfers
  // nothing rather than bytes outside the window.
  if (!base || position < 0) return 0;
  // Cuts the request to what is left of the window: at position 7 of 10, a request for 8 bytes
  // becomes 3.
  if (count > size - position) count = size - position;
  if (count <= 0) return 0;
  // The base has one position that its other users move as well, so it is set anew before each
  // transfer.
  base->reposition(start + position, 0);
  const int32_t n = base->read_bytes(buffer, count);
  position += n;
  return n;
}

// The window never grows. Bytes beyond it are not passed on, and the smaller result makes
// write_exactly report 103.
int32_t TCRangeStream::write_bytes(const void* buffer, int32_t count) {
  if (!base || position < 0) return 0;
  if (count > size - position) count = size - position;
  if (count <= 0) return 0;
  base->reposition(start + position, 0);
  const int32_t n = base->write_bytes(buffer, count);
  position += n;
  return n;
}

int32_t TCRangeStream::reposition(int32_t offset, uint16_t origin) {
  if (!base || origin > 2 || offset > size - 1) {
    stream_error = 156;
    return position;
  }
  int64_t target;
  switch (origin) {
    case 0: target = int64_t{start} + offset; break;
    case 1: target = int64_t{start} + position + offset; break;
    // Counts back from the last byte, not from behind it. With start 100 and size 10, last is 109:
    // offset 0 gives position 9 and offset 9 gives position 0.
    default: target = int64_t{last} - offset; break;
  }
  // The base answers in its own coordinates. Subtracting start turns that into a position in the
  // window, so any adjustment the base made is kept.
  position = base->reposition(static_cast<int32_t>(target), 0) - start;
  return position;
}

// ---------------------------------------------------------------------------
// Memory streams

void TCCustomMemoryStream::set_memory(void* new_memory, int32_t new_size) {
  // The position is left alone; if it lies beyond a shorter new block, reads answer 0 until it is
  // moved.
  memory = static_cast<unsigned char*>(new_memory);
  size = new_size;
}

int32_t TCCustomMemoryStream::read_bytes(void* buffer, int32_t count) {
  if (size <= 0 || position >= size || position < 0 || count <= 0) return 0;
  const int32_t n = count < size - position ? count : size - position;
  std::memcpy(buffer, memory + position, static_cast<size_t>(n));
  position += n;
  return n;
}

int32_t TCCustomMemoryStream::reposition(int32_t offset, uint16_t origin) {
  switch (origin) {
    case 0: position = offset; break;
    case 1: position = static_cast<int32_t>(int64_t{position} + offset); break;
    // The offset is added here, so -4 in a 10-byte stream gives 6, whereas TCFileStream subtracts
    // its offset from the end.
    case 2: position = static_cast<int32_t>(int64_t{size} + offset); break;
    default: break;
  }
  return position;
}

void TCCustomMemoryStream::save_to_stream(TCStream& stream) {
  // Writes the whole block whatever the current position is, and does not move it. An empty stream
  // writes nothing and leaves stream_error untouched.
  if (size > 0) stream.write_exactly(memory, size);
}

void TCCustomMemoryStream::save_to_file(const std::string& name) {
  // Both checks have to come before the create, which truncates an existing file.
  check_path_limits(name);
  check_output_file(name);
  std::unique_ptr<TCFileStream> file(
      file_stream_class->create(ctor_create_file{}, name, file_mode_create));
  if (const int32_t open_error = stream_error; open_error != 0) {
    file.reset();
    stream_error = open_error;
    throw EInOutError(open_error);
  }
  save_to_stream(*file);
  // Closing must not hide an earlier failure.
  const int32_t save_error = stream_error;
  // Closing explicitly brings the result of close into stream_error while the saved error can
  // still take precedence. If the write raises, the unique_ptr closes the file on the way out.
  file.reset();
  if (save_error != 0) stream_error = save_error;
}

TCMemoryStream::~TCMemoryStream() { std::free(memory); }

// Changes neither memory nor capacity itself: the storage is the return value and the capacity
// really obtained goes back through the parameter. set_capacity stores both together.
unsigned char* TCMemoryStream::regrow_storage(int32_t& new_capacity) {
  stream_error = 0;
  if (new_capacity > 0) {
    // Adding 4095 and clearing the low twelve bits rounds up: 5000 becomes 8192, 4096 stays 4096.
    // The 64-bit sum matters near the top, where 2147483647 rounds to 2147483648 and is refused.
    const int64_t rounded = (int64_t{new_capacity} + 4095) & ~int64_t{4095};
    if (rounded > INT32_MAX) {
      stream_error = 204;
      new_capacity = capacity;
      return memory;
    }
    new_capacity = static_cast<int32_t>(rounded);
  }
  if (new_capacity == capacity) return memory;
  if (new_capacity == 0) {
    std::free(memory);
    return nullptr;
  }
  // A negative capacity is not passed to realloc; it takes the same refusal path as a failed
  // allocation.
  void* block = new_capacity > 0 ? std::realloc(memory, static_cast<size_t>(new_capacity)) : nullptr;
  if (!block) {
    // The old storage stays in use, so nothing is lost or left dangling.
    stream_error = 204;
    new_capacity = capacity;
    return memory;
  }
  return static_cast<unsigned char*>(block);
}

void TCMemoryStream::set_capacity(int32_t new_capacity) {
  memory = regrow_storage(new_capacity);
  capacity = new_capacity;
}

void TCMemoryStream::change_size(int32_t new_size) {
  set_capacity(new_size);
  // A refused growth shows as a capacity still below the new size. A refused shrink leaves more
  // room than needed, so the size is still cut.
  if (new_size < 0 || new_size > capacity) return;  // storage refused: 204
  // Bytes that come into the stream this way read as zeros.
  if (new_size > size) std::memset(memory + size, 0, static_cast<size_t>(new_size - size));
  size = new_size;
  if (position > new_size) position = new_size;
}

int32_t TCMemoryStream::write_bytes(const void* buffer, int32_t count) {
  if (count <= 0 || position < 0) return 0;
  // The sum is made in 64 bits so that a position near the limit plus count is caught instead of
  // overflowing.
  const int64_t end = int64_t{position} + count;
  if (end > INT32_MAX) {
    stream_error = 204;
    return 0;
  }
  // Overwriting inside the present size needs no storage and leaves size alone. With size 10,
  // position 15 and count 4, end is 19: bytes 10 to 14 are zeroed and size becomes 19.
  if (end > size) {
    if (end > capacity) {
      set_capacity(static_cast<int32_t>(end));
      if (end > capacity) return 0;  // storage refused: 204
    }
    // Writing beyond the end leaves a gap of zeros, not stale storage.
    if (position > size) std::memset(memory + size, 0, static_cast<size_t>(position - size));
    size = static_cast<int32_t>(end);
  }
  std::memcpy(memory + position, buffer, static_cast<size_t>(count));
  position = static_cast<int32_t>(end);
  return count;
}

// Leaves an empty stream that can be written again. The null pointer matters, since realloc and
// the destructor's free both accept it.
void TCMemoryStream::clear() {
  std::free(memory);
  memory = nullptr;
  size = 0;
  position = 0;
  capacity = 0;
}

void TCMemoryStream::load_from_stream(TCStream& stream) {
  stream.set_position(0);
  // Measuring returns the source to the position set just before, its start, so the read below
  // begins at the first byte.
  const int32_t new_size = stream.measure_size();
  change_size(new_size);
  // Leaving here preserves 204, which read_exactly would reset to 0.
  if (size != new_size) return;  // storage refused: 204
  stream.read_exactly(memory, size);
}

void TCMemoryStream::load_from_file(const std::string& name) {
  std::unique_ptr<TCFileStream> file(
      file_stream_class->create(ctor_create_file{}, name, file_mode_read));
  if (const int32_t open_error = stream_error; open_error != 0) {
    file.reset();
    stream_error = open_error;
    throw EInOutError(open_error);
  }
  load_from_stream(*file);
  // Saved before the file is closed, because a successful close would replace a short read's 102
  // with 0.
  const int32_t load_error = stream_error;
  file.reset();
  if (load_error != 0) stream_error = load_error;
}
