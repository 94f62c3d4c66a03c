// Token recording and replay: the recorded stream of a generic body, with
// the settings, message states and positions in force at each token, and
// its replay through the scanner.
//
// The stream has no header and no end marker; it ends where the data of
// its tdynamicarray ends.  Integers are little-endian; a stream written in
// the other byte order is read with swapped = true.

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "base/comphook.h"
#include "base/cstores.h"
#include "base/cutils.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "msgidx.h"
#include "scanner/scanner.h"
#include "symbols/symppu.h"
#include "scanner/switches.h"

// Saves scanner tokens as compact bytes and later feeds them back to the parser as if they came
// from source. record_token first writes whatever has changed since the previous token, such as
// settings, message states or position, and then the token with its text. begin_token_replay
// pushes the scanner's state on a stack, and replay_token applies the change records until it
// meets an ordinary token. When the data runs out it restores the innermost stack entry, so
// replays can nest. Writer and reader share no format description, so a change to one side needs
// the same change in the other.
static_assert(sizeof(tcputype) == 1 && sizeof(tfputype) == 1 && sizeof(tasmmode) == 1 &&
                  sizeof(tinterfacetypes) == 1 && sizeof(tproccalloption) == 1 &&
                  sizeof(tfloattype) == 1 && sizeof(ttlsmodel) == 1 &&
                  sizeof(tlineendingtype) == 1,
              "one byte each in the settings block");
// record_settings and replay_settings walk this struct as an array of 15 integers. A further
// alignment value stops the build here until both loops and the block size are adapted.
static_assert(sizeof(talignmentinfo) == 15 * sizeof(int32_t), "15 values in the settings block");

// ---------------------------------------------------------------------------
// The replay stack

treplaystack::treplaystack(const tscannerfile& scanner, treplaystack* enclosing)
    : token(scanner.token),
      keyword_token(scanner.keyword_token),
      raw_pattern(scanner.raw_pattern),
      pattern(scanner.pattern),
      string_pattern(scanner.string_pattern),
      settings(active_settings),
      replay_source(scanner.replay_source),
      replay_position(scanner.replay_source != nullptr ? scanner.replay_source->position() : 0),
      replay_swaps_bytes(scanner.replay_swaps_bytes),
      replay_unit_file(scanner.replay_unit_file),
      next(enclosing),
      pending_state(::pending_state),
      verbosity(compile_status.verbosity_mask),
      source_char(scanner.current_char) {
  // The entry gets a wide string of its own, because replaying a wide constant overwrites the
  // scanner's string in place. The copy is what replay_token puts back at the end of the stream.
  new_widestring(wide_pattern);
  if (scanner.wide_pattern != nullptr) widestring_copy(scanner.wide_pattern, wide_pattern);
}

treplaystack::~treplaystack() { dispose_widestring(wide_pattern); }

// ---------------------------------------------------------------------------
// The settings block

namespace {

// The block's bytes, filled and read front to back.
class tblockwriter {
public:
  // The writer keeps no count of its own, so the caller's buffer must hold everything that is
  // written through it.
  explicit tblockwriter(uint8_t* out) : out_(out) {}
  void int32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int32_t k = 0; k < 4; ++k) *out_++ = static_cast<uint8_t>(u >> (8 * k));
  }
  void word(uint16_t v) {
    *out_++ = static_cast<uint8_t>(v);
    *out_++ = static_cast<uint8_t>(v >> 8);
  }
  void byte(uint8_t v) { *out_++ = v; }
  // Bit n of byte k is element 8k + n.
  template <typename S>
  void set(const S& s, int32_t bytes) {
    // Element 10, for example, lands in byte 1 as bit 2. Positions past the end of the set type
    // are written as zero bits, so the byte count depends on the caller's argument alone.
    for (int32_t k = 0; k < bytes; ++k) {
      uint8_t b = 0;
      for (int32_t n = 0; n < 8; ++n) {
        const std::size_t e = static_cast<std::size_t>(8 * k + n);
        if (e < S::size && s.bits().test(e)) b = static_cast<uint8_t>(b | (1u << n));
      }
      *out_++ = b;
    }
  }

private:
  uint8_t* out_;
};

class tblockreader {
public:
  // Values are first put together as little-endian and then swapped if the stream has the other
  // order. Single bytes have no order and are taken as they are, except in sets, where the bit
  // numbering within the byte differs as well.
  tblockreader(const uint8_t* in, bool swapped) : in_(in), swapped_(swapped) {}
  int32_t int32() {
    uint32_t u = 0;
    for (int32_t k = 0; k < 4; ++k) u |= static_cast<uint32_t>(*in_++) << (8 * k);
    if (swapped_) u = swap_uint32(u);
    return static_cast<int32_t>(u);
  }
  uint16_t word() {
    uint16_t v = static_cast<uint16_t>(in_[0] | (in_[1] << 8));
    in_ += 2;
    return swapped_ ? swap_uint16(v) : v;
  }
  uint8_t byte() { return *in_++; }
  template <typename E>
  E enum_byte() {
    return static_cast<E>(*in_++);
  }
  template <typename S>
  S set(int32_t bytes) {
    S s;
    for (int32_t k = 0; k < bytes; ++k) {
      uint8_t b = *in_++;
      // In a swapped stream the elements of a byte are numbered from the other end, so its bits
      // are mirrored before they are tested. The order of the bytes themselves stays the same.
      if (swapped_) b = reverse_byte_bits(b);
      for (int32_t n = 0; n < 8; ++n) {
        const std::size_t e = static_cast<std::size_t>(8 * k + n);
        // Bits beyond the last element of the set type are dropped instead of being turned into
        // elements that do not exist.
        if (e < S::size && (b & (1u << n)) != 0)
          s.include(static_cast<typename S::element_type>(e));
      }
    }
    return s;
  }

private:
  static uint32_t swap_uint32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  }
  static uint16_t swap_uint16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

  const uint8_t* in_;
  bool swapped_;
};

// The alignment values in their declared order.
int32_t* alignment_values(talignmentinfo& a) { return &a.proc_align; }
const int32_t* alignment_values(const talignmentinfo& a) { return &a.proc_align; }
// The last value at offset 14 * 4 and a total size of 15 * 4 leave no room for padding, so indexes
// 0 to 14 from the first value stay inside the struct.
static_assert(offsetof(talignmentinfo, max_c_record_align) == 14 * sizeof(int32_t),
              "the alignment values are consecutive");

uint16_t swap_word(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

}  // namespace

// The order and widths here are the format, and replay_settings must read the same fields in the
// same sequence. The writes add up to 118 bytes: 60 for the alignments, 34 for the sets and 24 for
// the rest. The message states and controller_kind are not part of the block.
void tscannerfile::record_settings(const tsettings& s) {
  uint8_t block[recorded_settings_block_size];
  tblockwriter w(block);
  for (int32_t k = 0; k < 15; ++k) w.int32(alignment_values(s.align_info)[k]);
  w.set(s.global_switch_set, 7);
  w.set(s.target_switch_set, 4);
  w.set(s.module_switch_set, 4);
  w.set(s.local_switch_set, 5);
  w.set(s.mode_switch_set, 7);
  w.set(s.optimizer_switch_set, 4);
  w.set(s.wpo_generate_set, 1);
  w.set(s.wpo_use_set, 1);
  w.set(s.debug_switch_set, 1);
  w.byte(static_cast<uint8_t>(s.set_alloc_size));
  w.byte(static_cast<uint8_t>(s.enum_pack_size));
  w.byte(static_cast<uint8_t>(s.record_pack_size));
  w.byte(static_cast<uint8_t>(s.max_fpu_registers));
  // record_token copies the current verbosity mask into this field beforehand, so the block holds
  // the level in force at the token.
  w.int32(s.verbosity_level);
  w.byte(s.target_cpu_kind);
  w.byte(s.optimize_cpu_kind);
  w.byte(s.asm_cpu_kind);
  w.byte(s.fpu_kind);
  w.byte(s.inline_asm_mode);
  w.byte(s.interface_kind);
  w.byte(s.default_calling_convention);
  w.word(s.source_text_code_page);
  // Bit 7: the precision was given explicitly.
  w.byte(static_cast<uint8_t>(s.min_float_const_precision |
                              (s.min_float_const_precision_given ? 0x80 : 0)));
  w.byte(s.directory_cache_disabled ? 1 : 0);
  w.byte(s.tls_kind);
  w.byte(s.string_line_ending);
  w.word(s.multiline_trim_left);
  w.byte(s.multiline_trim_auto ? 1 : 0);
  record_bytes(block, recorded_settings_block_size);
}

void tscannerfile::replay_settings(tsettings& s, int32_t size) {
  // Zeroed first, so that fields which a short stream does not reach are read as zero and not as
  // leftover stack contents.
  uint8_t block[recorded_settings_block_size] = {};
  const int32_t read = replay_source->read_bytes(block, recorded_settings_block_size);
  tblockreader r(block, replay_swaps_bytes);
  // The fields are assigned one at a time and s is not replaced as a whole, which leaves its
  // message_states pointer alone. That chain has its own record in the stream.
  for (int32_t k = 0; k < 15; ++k) alignment_values(s.align_info)[k] = r.int32();
  s.global_switch_set = r.set<tglobalswitches>(7);
  s.target_switch_set = r.set<ttargetswitches>(4);
  s.module_switch_set = r.set<tmoduleswitches>(4);
  s.local_switch_set = r.set<tlocalswitches>(5);
  s.mode_switch_set = r.set<tmodeswitches>(7);
  s.optimizer_switch_set = r.set<toptimizerswitches>(4);
  s.wpo_generate_set = r.set<twpoptimizerswitches>(1);
  s.wpo_use_set = r.set<twpoptimizerswitches>(1);
  s.debug_switch_set = r.set<tdebugswitches>(1);
  s.set_alloc_size = static_cast<int8_t>(r.byte());
  s.enum_pack_size = static_cast<int8_t>(r.byte());
  s.record_pack_size = static_cast<int8_t>(r.byte());
  s.max_fpu_registers = static_cast<int8_t>(r.byte());
  s.verbosity_level = r.int32();
  s.target_cpu_kind = r.enum_byte<tcputype>();
  s.optimize_cpu_kind = r.enum_byte<tcputype>();
  s.asm_cpu_kind = r.enum_byte<tcputype>();
  s.fpu_kind = r.enum_byte<tfputype>();
  s.inline_asm_mode = r.enum_byte<tasmmode>();
  s.interface_kind = r.enum_byte<tinterfacetypes>();
  s.default_calling_convention = r.enum_byte<tproccalloption>();
  s.source_text_code_page = r.word();
  // Value and flag share this byte: 0x82 gives precision 2 with the flag set, 0x02 gives precision
  // 2 without it. The enum's values therefore have to stay below 128.
  const uint8_t precision = r.byte();
  s.min_float_const_precision = static_cast<tfloattype>(precision & 0x7F);
  s.min_float_const_precision_given = (precision & 0x80) != 0;
  s.directory_cache_disabled = r.byte() != 0;
  s.tls_kind = r.enum_byte<ttlsmodel>();
  s.string_line_ending = r.enum_byte<tlineendingtype>();
  s.multiline_trim_left = r.word();
  s.multiline_trim_auto = r.byte() != 0;
  // The controller is not recorded, so a replayed state always has none.
  s.controller_kind = ct_none;
  // size is the length the writer stored in front of the block. The comparison comes last, so the
  // settings have already been taken over when a mismatch is reported.
  if (read != size) emit_text(vl_error, "Wrong size of Settings read-in");
}

// ---------------------------------------------------------------------------
// Writing and reading primitives

void tscannerfile::record_bytes(const void* data, int32_t length) {
  record_target->write_bytes(data, length);
}

void tscannerfile::record_byte(uint8_t value) { record_bytes(&value, 1); }

void tscannerfile::record_word(uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  record_bytes(bytes, 2);
}

void tscannerfile::record_int32(int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                            static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  record_bytes(bytes, 4);
}

// Numbers below 128 take one byte. Larger ones take two, high byte first, with bit 7 of the first
// byte as the marker: 300 becomes 129, 44. This order is fixed and does not depend on the byte
// order of the stream, and it leaves room for numbers up to 32767.
void tscannerfile::record_token_number(ttoken t) {
  const uint32_t value = t;
  if (value < 128) {
    record_byte(static_cast<uint8_t>(value));
  } else {
    const uint8_t bytes[2] = {static_cast<uint8_t>((value >> 8) | 128),
                              static_cast<uint8_t>(value & 255)};
    record_bytes(bytes, 2);
  }
}

uint8_t tscannerfile::replay_byte() {
  // The starting zero is the result when the stream has no byte left to deliver.
  uint8_t value = 0;
  replay_source->read_bytes(&value, 1);
  return value;
}

uint16_t tscannerfile::replay_word() {
  uint8_t bytes[2] = {};
  replay_source->read_bytes(bytes, 2);
  const uint16_t value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return replay_swaps_bytes ? swap_word(value) : value;
}

int32_t tscannerfile::replay_int32() {
  uint8_t bytes[4] = {};
  replay_source->read_bytes(bytes, 4);
  if (replay_swaps_bytes) std::reverse(bytes, bytes + 4);
  const uint32_t u = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                     (static_cast<uint32_t>(bytes[2]) << 16) |
                     (static_cast<uint32_t>(bytes[3]) << 24);
  return static_cast<int32_t>(u);
}

// size is the width at which the enum was stored. Only the widths 1, 2 and 4 exist, and any other
// is an internal error.
uint32_t tscannerfile::replay_enum_value(int32_t size) {
  switch (size) {
    case 1: return replay_byte();
    case 2: return replay_word();
    case 4: return static_cast<uint32_t>(replay_int32());
    default: report_internal_error(ie_replay_size_bytes);
  }
}

void tscannerfile::replay_set_bytes(uint8_t* destination, int32_t count) {
  // Cleared before reading, so a short read leaves the remaining elements out of the set. A
  // negative count clears nothing.
  std::memset(destination, 0, static_cast<std::size_t>(std::max(count, 0)));
  replay_source->read_bytes(destination, count);
  if (replay_swaps_bytes)
    for (int32_t k = 0; k < count; ++k) destination[k] = reverse_byte_bits(destination[k]);
}

ttoken tscannerfile::replay_token_number() {
  uint32_t value = replay_byte();
  // Masking with 32767 removes the marker bit: 129, 44 gives (33024 & 32767) | 44 = 256 + 44 =
  // 300.
  if (value >= 128) value = ((value << 8) & 32767) | replay_byte();
  // A damaged stream must not index the token table out of its bounds.
  if (value >= ttoken_count) report_bad_replay(ie_replay_token_number_range);
  return static_cast<ttoken>(value);
}

void tscannerfile::report_bad_replay(int32_t code) {
  // Without a unit file name the bad data is treated as the compiler's own mistake; with one, the
  // file is reported as damaged.
  if (replay_unit_file.empty()) report_internal_error(code);
  report_damaged_unit_file(replay_unit_file);
}

// ---------------------------------------------------------------------------
// Recording

namespace {

// Settings that differ from every real state in the fields that are never
// zero, so that the first token recorded is preceded by the whole state.
tsettings zero_settings() {
  tsettings s;
  s.enum_pack_size = 0;
  s.verbosity_level = 0;
  s.fpu_kind = static_cast<tfputype>(0);
  s.inline_asm_mode = static_cast<tasmmode>(0);
  s.interface_kind = static_cast<tinterfacetypes>(0);
  s.default_calling_convention = static_cast<tproccalloption>(0);
  s.source_text_code_page = 0;
  s.min_float_const_precision = static_cast<tfloattype>(0);
  s.tls_kind = static_cast<ttlsmodel>(0);
  s.controller_kind = static_cast<tcontrollertype>(0);
  s.string_line_ending = static_cast<tlineendingtype>(0);
  return s;
}

}  // namespace

// Only one recording can run at a time. The target's position is left where it is, and nothing is
// written until the first record_token. The recorded_ fields are reset because they describe what
// a replay of this stream would know so far, and nothing from an earlier recording applies.
void tscannerfile::begin_token_recording(tdynamicarray* target) {
  if (target == nullptr) report_internal_error(ie_token_recording_without_target);
  if (record_target != nullptr) report_internal_error(ie_token_recording_nested);
  record_target = target;
  recorded_settings = zero_settings();
  // With null as the starting point, a first token without message states gets no message record,
  // while one with a chain gets it in full.
  recorded_message_states = nullptr;
  recorded_position = tfileposinfo();
}

void tscannerfile::end_token_recording() {
  if (record_target == nullptr) report_internal_error(ie_token_recording_not_started);
  // The target is only let go of; the caller still holds the array.
  record_target = nullptr;
}

// The order of the records matters: settings, messages and position come before the token they
// apply to, because replay_token returns as soon as it has read an ordinary token.
void tscannerfile::record_token() {
  if (record_target == nullptr) report_internal_error(ie_token_record_not_started);
  // Brings the settings up to date with the live mask, so that a change of verbosity alone also
  // leads to a new settings record.
  active_settings.verbosity_level = compile_status.verbosity_mask;
  // The message states have a record of their own.
  recorded_settings.message_states = active_settings.message_states;
  if (!(active_settings == recorded_settings)) {
    record_token_number(_GENERICSPECIALTOKEN);
    record_byte(ST_LOADSETTINGS);
    // The size goes in front of the block, written once the block is.
    const int32_t size_position = record_target->position();
    record_int32(0);
    record_settings(active_settings);
    const int32_t end_position = record_target->position();
    record_target->set_position(size_position);
    record_int32(end_position - size_position - 4);
    record_target->set_position(end_position);
    recorded_settings = active_settings;
  }
  // The chains are compared by their first record, not by content, so a change shows up here only
  // if it gives the chain a new head.
  if (active_settings.message_states != recorded_message_states) {
    int32_t count = 0;
    for (const tmessagestaterecord* r = active_settings.message_states; r != nullptr; r = r->next)
      if (++count == 2147483647) report_internal_error(ie_token_record_message_states);
    record_token_number(_GENERICSPECIALTOKEN);
    record_byte(ST_LOADMESSAGES);
    record_int32(count);
    for (const tmessagestaterecord* r = active_settings.message_states; r != nullptr;
         r = r->next) {
      // Number and state take four bytes each, which is the width the replay reads them with. The
      // chain is written from its head, newest first.
      record_int32(r->number);
      record_int32(r->state);
    }
    recorded_message_states = active_settings.message_states;
  }
  const tfileposinfo& at = current_token_position;
  if (at.fileindex != recorded_position.fileindex) {
    record_token_number(_GENERICSPECIALTOKEN);
    record_byte(ST_FILEINDEX);
    record_word(at.fileindex);
    recorded_position.fileindex = at.fileindex;
    recorded_position.line = 0;
  }
  if (at.line != recorded_position.line) {
    record_token_number(_GENERICSPECIALTOKEN);
    record_byte(ST_LINE);
    record_int32(at.line);
    recorded_position.line = at.line;
    recorded_position.column = 0;
  }
  if (at.column != recorded_position.column) {
    record_token_number(_GENERICSPECIALTOKEN);
    // Small columns share the byte that otherwise holds the record kind: column 40 is stored as
    // 168. This needs the ST_ codes to stay below 128, since the replay tells the two apart by
    // that bit.
    if (at.column < 128) {
      record_byte(static_cast<uint8_t>(128 + at.column));
    } else {
      record_byte(ST_COLUMN);
      record_word(at.column);
    }
    recorded_position.column = at.column;
  }

  record_token_number(token);
  // The special token carries no keyword number, and replay_token relies on that when it decides
  // whether to read one.
  if (token != _GENERICSPECIALTOKEN) record_token_number(keyword_token);
  switch (token) {
    case _ID:
      record_byte(static_cast<uint8_t>(raw_pattern.size()));
      record_bytes(raw_pattern.data(), static_cast<int32_t>(raw_pattern.size()));
      break;
    case _INTCONST:
      // The sign belongs to the expression, not to the constant.
      if (!pattern.empty() && pattern[0] == '-') pattern.erase(0, 1);
      [[fallthrough]];
    case _REALNUMBER:
    case _CCHAR:
      record_byte(static_cast<uint8_t>(pattern.size()));
      record_bytes(pattern.data(), static_cast<int32_t>(pattern.size()));
      break;
    case _CSTRING:
      // String constants get a four-byte length, unlike names and numbers, whose length takes one
      // byte.
      record_int32(static_cast<int32_t>(string_pattern.size()));
      record_bytes(string_pattern.data(), static_cast<int32_t>(string_pattern.size()));
      break;
    case _CWSTRING:
    case _CWCHAR: {
      const int64_t count = widestring_length(wide_pattern);
      // The count is in 16-bit units and not in bytes; the units follow one word at a time so that
      // a swapped reader can turn each one round.
      record_int32(static_cast<int32_t>(count));
      const tcompilerwidechar* units = widestring_chars(
          static_cast<const tcompilerwidestring*>(wide_pattern));
      for (int64_t k = 0; k < count; ++k) record_word(units[k]);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Replay

int32_t tscannerfile::active_replay_count() const {
  int32_t count = 0;
  for (const treplaystack* e = replay_stack; e != nullptr; e = e->next) ++count;
  return count;
}

// Unlinks and deletes the innermost entry without restoring anything from it. Whatever is still
// needed must have been copied out before the call.
void tscannerfile::pop_replay() {
  treplaystack* entry = replay_stack;
  if (entry == nullptr) return;
  replay_stack = entry->next;
  delete entry;
}

void tscannerfile::begin_token_replay(tdynamicarray* source, bool swapped,
                                      const std::string& unit_file) {
  if (source == nullptr) report_internal_error(ie_token_replay_without_source);
  // The entry copies the scanner's present state, so it has to be made before the replay fields
  // below are overwritten. Inside another replay it also keeps that stream and the position
  // reached in it.
  replay_stack = new treplaystack(*this, replay_stack);
  replay_source = source;
  replay_source->set_position(0);
  replay_swaps_bytes = swapped;
  replay_unit_file = unit_file;
  // The replay's message states start afresh; the entry keeps the chain.
  active_settings.message_states = nullptr;
  // Pending changes from before the replay are held in the entry. Starting empty also means that
  // the lists freed later belong to this replay alone.
  pending_state = tpendingstate();
  // Loads the first token, so the caller finds it in place on return. An empty stream restores the
  // saved state at once and drops the entry again.
  replay_token();
}

namespace {

// The bytes of the stream not read yet.
int32_t remaining_bytes(const tdynamicarray* source) {
  return static_cast<int32_t>(source->byte_size()) - source->position();
}

}  // namespace

void tscannerfile::replay_token() {
  if (replay_source == nullptr) report_internal_error(ie_token_replay_not_started);
  // Change records are applied and the loop goes round again; only an ordinary token returns.
  // Leaving the loop means that the stream is used up.
  while (remaining_bytes(replay_source) > 0) {
    token = replay_token_number();
    keyword_token = token == _GENERICSPECIALTOKEN ? _NOID : replay_token_number();
    switch (token) {
      case _ID: {
        const uint8_t length = replay_byte();
        raw_pattern.resize(length);
        // Cut to the number of bytes really read, so a name at a truncated end comes out shorter
        // and has no filler characters.
        raw_pattern.resize(static_cast<std::size_t>(replay_source->read_bytes(raw_pattern.data(), length)));
        // Only the spelling as written is recorded; the uppercase form is derived from it again.
        pattern = upper_string(raw_pattern);
        return;
      }
      case _REALNUMBER:
      case _INTCONST:
      case _CCHAR: {
        const uint8_t length = replay_byte();
        pattern.resize(length);
        pattern.resize(static_cast<std::size_t>(replay_source->read_bytes(pattern.data(), length)));
        // Clears the spelling left by an earlier identifier, which does not belong to this
        // constant.
        raw_pattern.clear();
        return;
      }
      case _CSTRING: {
        // A damaged length takes no more than the bytes that are there.
        const int32_t length =
            std::clamp(replay_int32(), 0, std::max(remaining_bytes(replay_source), 0));
        string_pattern.resize(static_cast<std::size_t>(length));
        replay_source->read_bytes(string_pattern.data(), length);
        raw_pattern.clear();
        pattern.clear();
        return;
      }
      case _CWSTRING:
      case _CWCHAR: {
        // The limit is halved because each unit takes two bytes: with 10 bytes left, a count of 9
        // becomes 5. A negative count becomes 0.
        const int32_t count =
            std::clamp(replay_int32(), 0, std::max(remaining_bytes(replay_source) / 2, 0));
        widestring_set_length(wide_pattern, count);
        tcompilerwidechar* units = widestring_chars(wide_pattern);
        for (int32_t k = 0; k < count; ++k) units[k] = replay_word();
        raw_pattern.clear();
        pattern.clear();
        string_pattern.clear();
        return;
      }
      case _GENERICSPECIALTOKEN: {
        const uint8_t b = replay_byte();
        if (b >= 128) {
          current_token_position.column = static_cast<uint16_t>(b - 128);
          // Both positions move together, here and in the other position records, so messages
          // during the replay point to the place the token was recorded from.
          current_source_position = current_token_position;
          break;
        }
        switch (b) {
          case ST_LINE:
            current_token_position.line = replay_int32();
            current_source_position = current_token_position;
            break;
          case ST_COLUMN:
            current_token_position.column = replay_word();
            current_source_position = current_token_position;
            break;
          case ST_FILEINDEX:
            current_token_position.fileindex = replay_word();
            current_source_position = current_token_position;
            break;
          case ST_LOADSETTINGS: {
            const int32_t size = replay_int32();
            replay_settings(active_settings, size);
            record_pending_full_verbosity(active_settings.verbosity_level);
            break;
          }
          case ST_LOADMESSAGES: {
            // The chains hold only records this replay made.
            free_message_state_list(active_settings.message_states);
            free_message_state_list(pending_state.next_message_states);
            const int32_t count = replay_int32();
            std::unordered_set<int32_t> seen(10);
            tmessagestaterecord** tail = &pending_state.next_message_states;
            // A negative count yields no records, and a count that is too large ends with the
            // data.
            for (int32_t k = 0; k < count && remaining_bytes(replay_source) > 0; ++k) {
              const int32_t number = replay_int32();
              const auto state = static_cast<tmsgstate>(replay_enum_value(4));
              // The first (newest) state of a number counts.
              if (!seen.insert(number).second) continue;
              tmessagestaterecord* record = new tmessagestaterecord;
              record->number = number;
              record->state = state;
              *tail = record;
              // tail points to the link to be filled next, which keeps the recorded order and
              // needs no special case for the first record.
              tail = &record->next;
            }
            break;
          }
          default:
            break;
        }
        break;
      }
      default:
        return;
    }
  }

  // The end of the stream: the state of the innermost replay comes back.
  treplaystack* entry = replay_stack;
  if (entry == nullptr) report_internal_error(ie_token_replay_not_started);
  token = entry->token;
  keyword_token = entry->keyword_token;
  pattern = entry->pattern;
  raw_pattern = entry->raw_pattern;
  widestring_copy(entry->wide_pattern, wide_pattern);
  string_pattern = entry->string_pattern;
  replay_source = entry->replay_source;
  // The position is kept in the array itself, and an inner replay of the same array would have
  // moved it, so the saved one is set again.
  if (replay_source != nullptr) replay_source->set_position(entry->replay_position);
  replay_swaps_bytes = entry->replay_swaps_bytes;
  replay_unit_file = entry->replay_unit_file;
  // The message records of the replay go; the states in force before it
  // are put back at once, and the changes pending before it stay pending.
  free_message_state_list(active_settings.message_states);
  free_message_state_list(pending_state.next_message_states);
  active_settings = entry->settings;
  pending_state = entry->pending_state;
  apply_message_states(active_settings.message_states);
  compile_status.verbosity_mask = entry->verbosity;
  // The source character matters only when reading returns to the source text; an enclosing replay
  // goes on taking its tokens from its stream.
  if (replay_source == nullptr) current_char = entry->source_char;
  pop_replay();
}
