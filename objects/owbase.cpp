// The object-file writer and reader bases.

#include "objects/owbase.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"

namespace {

const TClassOf<tobjectwriter, tobjectwriterclass> object_writer_class_object;
const TClassOf<tobjectreader, tobjectreaderclass> object_reader_class_object;

const uint8_t zero_block[1024] = {};

// The length and hash of each file the writers finished.
struct twrittenfile {
  uint64_t length;
  uint64_t hash;
};
// Shared by all writers: finish_file adds an entry once a file with keep_known set is published,
// and written_by_this_compile searches them.
std::vector<twrittenfile> written_files;

// `bits` must lie between 1 and 63, since a shift by 0 or 64 would make one of the two shifts 64
// wide or more, which is undefined for a 64-bit value.
constexpr uint64_t rotate_left(uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

}  // namespace

// ---------------------------------------------------------------------------
// tcontenthash

void tcontenthash::mix(uint64_t word) {
  // The state is rotated and multiplied after each word, so the same words in another order give
  // another hash.
  state_ ^= rotate_left(word * 0x87C37B91114253D5ull, 31) * 0x4CF5AD432745937Full;
  state_ = rotate_left(state_, 27) * 5 + 0x52DCE729;
}

// The result doesn't depend on how the bytes are split over calls, which lets append_bytes hash
// piece by piece and written_by_this_compile hash all at once. After 3 bytes, a call with 7 more
// uses 5 to complete the pending word and leaves 2 pending, just as one call with 10 would.
void tcontenthash::add(const uint8_t* bytes, std::size_t length) {
  length_ += length;
  while (pending_count_ != 0 && length > 0) {
    pending_ |= uint64_t{*bytes++} << (8 * pending_count_);
    --length;
    if (++pending_count_ == 8) {
      mix(pending_);
      pending_ = 0;
      pending_count_ = 0;
    }
  }
  for (; length >= 8; bytes += 8, length -= 8) {
    // The word is read little-endian in one load.
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    // The byte loops put the first byte lowest, so a big-endian host must swap the word to get the
    // same hash.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    mix(word);
  }
  // Fewer than 8 bytes remain and nothing is pending if there are any, so the shift stays at 56 or
  // less.
  for (; length > 0; --length) pending_ |= uint64_t{*bytes++} << (8 * pending_count_++);
}

// Works on a copy of the state, so more bytes may be added afterwards. Length and pending count go
// in because trailing zero bytes leave `pending_` unchanged: a single zero byte must differ from
// no bytes.
uint64_t tcontenthash::value() const {
  uint64_t h = state_ ^ pending_ ^ rotate_left(length_, 17) ^ pending_count_;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// Compares lengths first, so the bytes are hashed only when some finished file has the same
// length. A match means equal length and equal hash; the bytes themselves are not compared.
bool written_by_this_compile(const uint8_t* bytes, std::size_t length) {
  bool some_length = false;
  for (const twrittenfile& file : written_files) some_length |= file.length == length;
  if (!some_length) return false;
  tcontenthash hash;
  hash.add(bytes, length);
  const uint64_t value = hash.value();
  for (const twrittenfile& file : written_files)
    if (file.length == length && file.hash == value) return true;
  return false;
}

const tobjectwriterclass& object_writer_class = object_writer_class_object;
const tobjectreaderclass& object_reader_class = object_reader_class_object;

// ---------------------------------------------------------------------------
// tobjectwriter

tobjectwriter::tobjectwriter(ctor_objwriter_create)
    : buffer_(std::make_unique<uint8_t[]>(buffer_size)) {}

tobjectwriter::tobjectwriter(ctor_objwriter_create_unsupported_variant, const std::string&)
    : buffer_(std::make_unique<uint8_t[]>(buffer_size)) {
  report_internal_error(ie_objwriter_unsupported_variant);
}

// A writer still open here is finished, not dropped. After finish_file or abandon_file `opened` is
// false and nothing more happens. A write error becomes a message, since it must not leave a
// destructor as an exception.
tobjectwriter::~tobjectwriter() {
  if (!opened) return;
  run_cleanup([this] {
    try {
      finish_file();
    } catch (const EInOutError& error) {
      report_failed_write(error);
    }
  });
}

bool tobjectwriter::open_new_file(const std::string& file_name) {
  file_name_ = file_name;
  // The file is written under another name and takes its own only when it
  // is complete: a compile broken off, or another compile reading it
  // meanwhile, never sees it half-written.
  staged_name_ = staged_output_name(file_name);
  // Creation reports failure through this shared variable, so an older error must be cleared
  // first.
  stream_error = 0;
  std::unique_ptr<TCFileStream> stream(
      file_stream_class->create(ctor_create_file{}, staged_name_, file_mode_create));
  if (stream_error != 0) {
    // The code is saved before the stream is destroyed, because closing can set stream_error
    // again.
    const int32_t code = stream_error;
    stream.reset();
    emit_message_2args(msg_exec_cant_create_object_file_error_code, file_name,
                       std::to_string(code));
    return false;
  }
  stream_ = std::move(stream);
  content_hash_ = tcontenthash();
  bufidx = 0;
  FileSize = 0;
  ObjectSize = 0;
  opened = true;
  return true;
}

// The order matters: flush the buffer, close the stream, publish the staged file under its real
// name, and only then record its hash. A failure at any of the first three steps of a non-empty
// file throws, with the staged file discarded and the writer closed.
void tobjectwriter::finish_file() {
  if (stream_ != nullptr) {
    try {
      if (bufidx > 0) flush_buffer();
    } catch (...) {
      // A file whose last bytes could not be written is not kept.
      abandon_file();
      throw;
    }
    stream_.reset();
    // A close that fails may have lost bytes.
    int32_t code = stream_error;
    // A writer that was opened but received no bytes publishes nothing.
    if (FileSize == 0) {
      discard_staged_output(staged_name_, file_name_);
    } else {
      if (code == 0) code = publish_staged_output(staged_name_, file_name_);
      if (code != 0) {
        discard_staged_output(staged_name_, file_name_);
        // The state is reset before the throw, so the destructor doesn't try to finish the same
        // file again.
        opened = false;
        bufidx = 0;
        FileSize = 0;
        ObjectSize = 0;
        throw EInOutError(code);
      }
      if (keep_known)
        written_files.push_back({static_cast<uint64_t>(FileSize), content_hash_.value()});
    }
  }
  opened = false;
  bufidx = 0;
  FileSize = 0;
  ObjectSize = 0;
}

// Drops the buffered bytes without flushing them. Without a stream it does nothing, so callers may
// use it again after finish_file has already abandoned the file itself.
void tobjectwriter::abandon_file() {
  if (stream_ == nullptr) return;
  stream_.reset();
  discard_staged_output(staged_name_, file_name_);
  opened = false;
  bufidx = 0;
  FileSize = 0;
  ObjectSize = 0;
}

void tobjectwriter::report_failed_write(const EInOutError& error) {
  abandon_file();
  emit_message_2args(msg_exec_cant_create_object_file_error_code, file_name_,
                     std::to_string(error.error_code));
}

// The base writer ignores the names that TObjOutput::note_global_object_symbol passes on.
void tobjectwriter::note_global_symbol(const std::string&) {}

void tobjectwriter::append_bytes(const void* buffer, uint32_t length) {
  // The sizes are kept, and read back, in 32 signed bits: a file that would
  // pass 2 GiB is refused before its bytes are written (the write is broken
  // off and the file abandoned by its caller).
  if (static_cast<uint64_t>(FileSize) + length > static_cast<uint64_t>(INT32_MAX)) {
    // The sum is taken in 64 bits so it can't wrap: 2147483000 bytes plus 1000 more gives
    // 2147484000, above 2147483647, and is refused.
    emit_message(msg_asmw_data_segment_too_large);
    throw ECompilerAbort();
  }
  // Both sizes count bytes still in the buffer, so write_section_data can compare ObjectSize with
  // a position without flushing.
  FileSize += static_cast<int32_t>(length);
  ObjectSize += static_cast<int32_t>(length);
  const auto* source = static_cast<const uint8_t*>(buffer);
  if (keep_known) content_hash_.add(source, length);
  while (length > 0) {
    // The buffer is emptied only when more bytes arrive, so a full one can remain after the call;
    // finish_file flushes it.
    if (bufidx == buffer_size) flush_buffer();
    const uint32_t room = static_cast<uint32_t>(buffer_size - bufidx);
    const uint32_t part = std::min(room, length);
    std::memcpy(buffer_.get() + bufidx, source, part);
    bufidx += static_cast<int32_t>(part);
    source += part;
    length -= part;
  }
}

void tobjectwriter::append_zeros(uint32_t count) {
  // A count of 2500 is sent as 1024, 1024 and 452. The comparison is strict, so exactly 1024 is
  // left to the last call.
  while (count > sizeof zero_block) {
    append_bytes(zero_block, sizeof zero_block);
    count -= sizeof zero_block;
  }
  if (count > 0) append_bytes(zero_block, count);
}

// Copies block by block in list order, without first joining the array in memory.
void tobjectwriter::append_dynamic_array(const tdynamicarray& bytes) {
  for (const tdynamicblock* block = bytes.first_block(); block != nullptr; block = block->next)
    if (block->used > 0) append_bytes(block->data(), block->used);
}

void tobjectwriter::flush_buffer() {
  // If the write throws, `bufidx` keeps its value, and the caller must abandon the file to reset
  // it.
  if (bufidx > 0 && stream_ != nullptr) stream_->write_bytes(buffer_.get(), bufidx);
  bufidx = 0;
}

// ---------------------------------------------------------------------------
// tobjectreader

tobjectreader::tobjectreader(ctor_objreader_create) {}

tobjectreader::tobjectreader(ctor_objreader_create_unsupported_variant, const std::string&, bool) {
  report_internal_error(ie_objreader_unsupported_variant);
}

tobjectreader::~tobjectreader() {
  if (opened) release_file();
}

const std::string& tobjectreader::source_file_name() const { return FileName; }
int32_t tobjectreader::total_size() const { return TotalSize; }
int32_t tobjectreader::read_position() const { return ReadPos; }
bool tobjectreader::walks_archive() const { return false; }

// Reads the whole file into memory and closes the stream before returning, so later reads touch
// only `bytes_`. The previously open file is released first, and a failure therefore leaves the
// reader closed and empty.
bool tobjectreader::open_whole_file(const std::string& file_name) {
  if (opened) release_file();
  stream_error = 0;
  std::unique_ptr<TCFileStream> stream(
      file_stream_class->create(ctor_create_file{}, file_name, file_mode_read));
  bool ok = stream_error == 0;
  if (ok) {
    try {
      const int32_t size = stream->measure_size();
      ok = stream_error == 0 && size >= 0;
      if (ok) {
        bytes_.assign(static_cast<std::size_t>(size), 0);
        // An empty file succeeds without a read; a read shorter than the measured size counts as
        // failure.
        ok = size == 0 || stream->read_bytes(bytes_.data(), size) == size;
      }
      if (ok) TotalSize = size;
    } catch (const EInOutError&) {
      // A folder or an unreadable file.
      ok = false;
    }
  }
  stream.reset();
  if (!ok) {
    bytes_.clear();
    bytes_.shrink_to_fit();
    TotalSize = 0;
    emit_text(vl_error, "Can't open object file: " + file_name);
    return false;
  }
  FileName = file_name;
  ReadPos = 0;
  opened = true;
  return true;
}

// Takes over the caller's bytes without a file. Sizes and positions are signed 32-bit, hence the
// limit. The previous file is released before the check, so a refusal also leaves the reader
// closed.
bool tobjectreader::open_bytes(const std::string& file_name, std::vector<uint8_t> bytes) {
  if (opened) release_file();
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  bytes_ = std::move(bytes);
  TotalSize = static_cast<int32_t>(bytes_.size());
  FileName = file_name;
  ReadPos = 0;
  opened = true;
  return true;
}

void tobjectreader::release_file() {
  opened = false;
  ReadPos = 0;
  TotalSize = 0;
  // Any pointer into the bytes is invalid from here on.
  bytes_.clear();
  bytes_.shrink_to_fit();
}

void tobjectreader::set_read_position(int32_t position) {
  // Keeps ReadPos between 0 and TotalSize, so the readers below never compute a negative number of
  // available bytes.
  ReadPos = std::clamp(position, 0, TotalSize);
}

// A short read still copies what there is and moves on. At position 90 of 100, a request for 20
// copies 10 bytes, ends at 100 and answers false, leaving the rest of the buffer untouched. A
// count of 0 succeeds and a negative one fails.
bool tobjectreader::read_bytes(void* buffer, int32_t count) {
  if (count <= 0) return count == 0;
  const int32_t available = TotalSize - ReadPos;
  const int32_t n = std::min(count, available);
  if (n > 0) std::memcpy(buffer, bytes_.data() + ReadPos, static_cast<std::size_t>(n));
  ReadPos += n;
  return n == count;
}

bool tobjectreader::is_exact_class() const { return typeid(*this) == typeid(tobjectreader); }

// Follows the rules of read_bytes but appends to the array, so after a short read the array holds
// the partial bytes.
bool tobjectreader::read_into_dynamic_array(tdynamicarray& bytes, int32_t count) {
  if (count <= 0) return count == 0;
  const int32_t available = TotalSize - ReadPos;
  const int32_t n = std::min(count, available);
  if (n > 0) bytes.write_bytes(bytes_.data() + ReadPos, n);
  ReadPos += n;
  return n == count;
}

// ---------------------------------------------------------------------------
// TObjOutput

TObjOutput::TObjOutput(tobjectwriter* writer) : ObjDataClass(&obj_data_class), Writer(writer) {}

bool TObjOutput::write_object_contents(TObjData*) {
  abstract_method_error("TObjOutput.write_object_contents");
}

TObjData* TObjOutput::make_object_data(const std::string& name) {
  TObjData* data = ObjDataClass->create(ctor_objdata_create{}, name);
  // Either switch is enough: line information or debug information both need the debug sections.
  if (active_settings.global_switch_set.contains(cs_use_lineinfo) ||
      active_settings.module_switch_set.contains(cs_debuginfo))
    data->prepare_debug_sections();
  return data;
}

bool TObjOutput::open_output_file(const std::string& name) {
  if (!Writer->open_new_file(name)) emit_text(vl_fatal, "Can't create object " + name);
  return true;
}

bool TObjOutput::write_object_file(TObjData* data) {
  bool result = true;
  // Only errors counted after this point mark the contents as bad. With errors counted earlier,
  // the contents aren't written at all, and finish_file discards the staged file if it is still
  // empty.
  const int32_t errors_before = counted_errors();
  try {
    if (errors_before == 0) result = write_object_contents(data);
    if (counted_errors() > errors_before) {
      // The format found an error while writing: what it wrote is no valid
      // object.
      Writer->abandon_file();
      return false;
    }
    Writer->finish_file();
  } catch (const EInOutError& error) {
    // A full disk: the file is named, and no part of it stays.
    Writer->report_failed_write(error);
    emit_text(vl_fatal, "Can't create object " + Writer->file_name());
  } catch (...) {
    // A write broken off leaves no half-written object file behind.
    Writer->abandon_file();
    // This also catches the ECompilerAbort that append_bytes throws for an oversized file. It is
    // passed on once the staged file is gone.
    throw;
  }
  return result;
}

void TObjOutput::note_global_object_symbol(const TObjSymbol* symbol) {
  // Symbols with any other binding, such as local ones, are not reported to the writer.
  switch (symbol->bind) {
    case AB_GLOBAL:
    case AB_PRIVATE_EXTERN:
    case AB_COMMON:
      Writer->note_global_symbol(adapt_symbol_name_to_assembler(symbol->name_string()));
      break;
    default:
      break;
  }
}

void TObjOutput::write_section_data(TObjData* data) {
  for (int32_t i = 0; i < data->Sections->count(); ++i) {
    TObjSection* section = data->Sections->item_at(static_cast<uint64_t>(i));
    if (section == nullptr || !section->Options.contains(oso_Data)) continue;
    if (section->data == nullptr) report_internal_error(ie_objoutput_section_without_data);
    // The padding must bring the file exactly to the position laid out for the section: at size 61
    // with 3 padding bytes, DataPos has to be 64. The check below stops the compile otherwise, as
    // stored positions would point at wrong bytes.
    Writer->append_zeros(static_cast<uint32_t>(static_cast<uint8_t>(section->DataAlignBytes)));
    if (static_cast<uint32_t>(Writer->ObjectSize) != section->DataPos)
      report_internal_error(ie_objoutput_section_position);
    Writer->append_dynamic_array(*section->data);
  }
}

// ---------------------------------------------------------------------------
// TObjInput

bool TObjInput::read_object_file(tobjectreader*, TObjData*&) {
  abstract_method_error("TObjInput.read_object_file");
}

// The base class claims no file.
bool TObjInput::accepts_object_file(tobjectreader*) { return false; }

void TObjInput::report_read_error(const std::string& text) {
  emit_text(vl_error, text + " while reading " + InputFileName);
}

bool TObjInput::load_section_bytes(TObjData* data) {
  // Debug sections are left unread only when the link strips them and no separate debug file is
  // wanted.
  const bool strip_debug = active_settings.global_switch_set.contains(cs_link_strip) &&
                           !active_settings.global_switch_set.contains(cs_link_separate_dbg_file);
  for (int32_t i = 0; i < data->Sections->count(); ++i) {
    TObjSection* section = data->Sections->item_at(static_cast<uint64_t>(i));
    if (section == nullptr || section->data == nullptr) continue;
    if (strip_debug && section->Options.contains(oso_debug)) continue;
    // A position or size from the file that lies beyond it reads short.
    const bool fits_position = section->DataPos <= static_cast<uint32_t>(INT32_MAX);
    // Checked before the cast to a signed type, where 0x80000000 would turn negative.
    const bool fits_size = section->Size <= static_cast<uint32_t>(INT32_MAX);
    // A position past the end is clamped to the end, so the following read comes up short and
    // fails unless the section's size is 0.
    if (fits_position) Reader->set_read_position(static_cast<int32_t>(section->DataPos));
    if (!fits_position || !fits_size ||
        !Reader->read_into_dynamic_array(*section->data, static_cast<int32_t>(section->Size))) {
      // The first failure ends the loop; sections loaded before it keep their bytes.
      report_read_error("Can't read object data");
      return false;
    }
  }
  return true;
}
