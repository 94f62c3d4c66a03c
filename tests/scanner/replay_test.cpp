// Token recording and replay: the layout of the recorded stream, replays in
// both byte orders, the state a replay puts back, and the misuse that is an
// internal error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/cstores.h"
#include "base/finput.h"
#include "msgidx.h"
#include "scanner/switches.h"
#include "scanner_fixture.h"
#include "tests/support/internal_errors.h"

namespace scanner_test {
namespace {

std::vector<uint8_t> bytes_of(tdynamicarray& store) {
  std::vector<uint8_t> bytes(store.byte_size());
  store.set_position(0);
  store.read_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

void fill(tdynamicarray& store, const std::vector<uint8_t>& bytes) {
  store.reset();
  store.write_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::vector<uint8_t> le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The stream as a compiler of the other byte order writes it: 16- and
// 32-bit values byte-swapped, the bits of each set byte reversed.  Walks
// the items by their layout.
class tstreamswapper {
public:
  explicit tstreamswapper(const std::vector<uint8_t>& in) : in_(in) {}

  std::vector<uint8_t> swapped() {
    while (pos_ < in_.size()) {
      const uint32_t t = token_number();
      if (t == _GENERICSPECIALTOKEN) {
        const uint8_t b = copy(1)[0];
        if (b >= 128) continue;
        switch (b) {
          case ST_LOADSETTINGS: {
            const int32_t size = swap32();
            EXPECT_EQ(size, recorded_settings_block_size);
            for (int k = 0; k < 15; ++k) swap32();       // alignment
            for (int k = 0; k < 34; ++k) reversed_bits();  // the nine sets
            copy(4);                                      // the four sizes
            swap32();                                     // verbosity
            copy(7);                                      // the one-byte kinds
            swap16();                                     // code page
            copy(4);
            swap16();  // trim left
            copy(1);
            break;
          }
          case ST_LINE: swap32(); break;
          case ST_COLUMN:
          case ST_FILEINDEX: swap16(); break;
          case ST_LOADMESSAGES: {
            const int32_t count = swap32();
            for (int32_t k = 0; k < 2 * count; ++k) swap32();
            break;
          }
          default: ADD_FAILURE() << "state record " << int(b);
        }
        continue;
      }
      token_number();  // the keyword token
      switch (t) {
        case _ID:
        case _REALNUMBER:
        case _INTCONST:
        case _CCHAR: copy(copy(1)[0]); break;
        case _CSTRING: copy(static_cast<std::size_t>(swap32())); break;
        case _CWSTRING:
        case _CWCHAR: {
          const int32_t count = swap32();
          for (int32_t k = 0; k < count; ++k) swap16();
          break;
        }
        default: break;
      }
    }
    return out_;
  }

private:
  std::vector<uint8_t> copy(std::size_t n) {
    std::vector<uint8_t> part(in_.begin() + static_cast<std::ptrdiff_t>(pos_),
                              in_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    out_.insert(out_.end(), part.begin(), part.end());
    return part;
  }
  uint32_t token_number() {
    const uint8_t first = copy(1)[0];
    if (first < 128) return first;
    return ((first << 8) & 32767u) | copy(1)[0];
  }
  int32_t swap32() {
    const uint32_t v = static_cast<uint32_t>(in_[pos_]) | (static_cast<uint32_t>(in_[pos_ + 1]) << 8) |
                       (static_cast<uint32_t>(in_[pos_ + 2]) << 16) |
                       (static_cast<uint32_t>(in_[pos_ + 3]) << 24);
    for (int k = 3; k >= 0; --k) out_.push_back(in_[pos_ + static_cast<std::size_t>(k)]);
    pos_ += 4;
    return static_cast<int32_t>(v);
  }
  void swap16() {
    out_.push_back(in_[pos_ + 1]);
    out_.push_back(in_[pos_]);
    pos_ += 2;
  }
  void reversed_bits() {
    uint8_t b = in_[pos_++];
    uint8_t r = 0;
    for (int n = 0; n < 8; ++n)
      if (b & (1u << n)) r = static_cast<uint8_t>(r | (0x80u >> n));
    out_.push_back(r);
  }

  const std::vector<uint8_t>& in_;
  std::size_t pos_ = 0;
  std::vector<uint8_t> out_;
};

// A token as the parser sees it, with its position and the settings in
// force (the message chain, which has a record of its own, left out).
struct tseen {
  tread read;
  uint16_t fileindex = 0;
  tsettings settings;

  bool operator==(const tseen& o) const {
    return read.token == o.read.token && read.keyword == o.read.keyword &&
           read.text == o.read.text && read.line == o.read.line &&
           read.column == o.read.column && fileindex == o.fileindex && settings == o.settings;
  }
};

void PrintTo(const tseen& t, std::ostream* os) {
  *os << "{token " << t.read.token << "/" << t.read.keyword << " \"" << t.read.text << "\" at "
      << t.read.line << ":" << t.read.column << " file " << t.fileindex << " range checks "
      << t.settings.local_switch_set.contains(cs_check_range) << "}";
}

class ReplayTest : public ScannerTest {
protected:
  void SetUp() override {
    ScannerTest::SetUp();
    pending_state = tpendingstate();
    active_settings.message_states = nullptr;
    apply_message_states(nullptr);
  }
  void TearDown() override {
    scanner.reset();
    apply_pending_switches();
    free_message_state_list(active_settings.message_states);
    apply_message_states(nullptr);
    pending_state = tpendingstate();
    ScannerTest::TearDown();
  }

  static tsettings settings_now() {
    tsettings s = active_settings;
    s.message_states = nullptr;
    return s;
  }
  // A reserved word has no text in the stream: the parser needs none.
  static tseen seen_now(const tscannerfile& s) {
    tseen t{current_token(s), current_token_position.fileindex, settings_now()};
    if (s.token == s.keyword_token && s.token != _ID) t.read.text.clear();
    return t;
  }

  // Records every token of the text into store, and answers each token
  // with its position and the settings written with it.
  std::vector<tseen> record_text(const std::string& text, tdynamicarray& store) {
    tscannerfile& s = open_text(text, "recorded.pas");
    install_active_scanner(&s);
    std::vector<tseen> seen;
    s.read_next_token(true);
    s.begin_token_recording(&store);
    while (s.token != _EOF) {
      tseen t = seen_now(s);
      s.read_next_token(true);  // records the token current before
      // What was written with it: the settings after the flush before
      // recording.  The local switch directives of these texts wait for
      // the flush, so nothing changed since.
      t.settings = recorded_settings_of(s);
      seen.push_back(t);
    }
    s.end_token_recording();
    install_active_scanner(nullptr);
    scanner.reset();
    return seen;
  }
  static tsettings recorded_settings_of(const tscannerfile& s) {
    tsettings r = s.recorded_settings;
    r.message_states = nullptr;
    return r;
  }

  // Replays store on a scanner over other text, whose current token is
  // "before"; answers the tokens delivered until "before" is current
  // again.
  std::vector<tseen> replay(tdynamicarray& store, bool swapped, int32_t limit = 1000) {
    tscannerfile& s = open_text("before after", "host.pas");
    install_active_scanner(&s);
    s.read_next_token(true);
    std::vector<tseen> seen;
    s.begin_token_replay(&store, swapped);
    for (int32_t k = 0; k < limit && s.active_replay_count() > 0; ++k) {
      seen.push_back(seen_now(s));
      s.read_next_token(true);
    }
    return seen;
  }
};

TEST_F(ReplayTest, TheFirstTokenGetsTheWholeStateThenOnlyWhatChanged) {
  tscannerfile& s = open_text("ab cd\n  ef");
  s.input_file->ref_index = 3;
  // Message states changed by a directive are recorded as well.
  auto* older = new tmessagestaterecord{nullptr, msg_scan_illegal_compiler_switch, ms_off};
  active_settings.message_states =
      new tmessagestaterecord{older, msg_scan_unsupported_switch, ms_error};
  s.read_next_token(true);
  tdynamicarray store(256);
  s.begin_token_recording(&store);
  const uint16_t file = current_token_position.fileindex;
  s.read_next_token(true);  // records ab
  s.read_next_token(true);  // records cd
  s.read_next_token(true);  // records ef
  s.end_token_recording();

  const std::vector<uint8_t> bytes = bytes_of(store);
  ASSERT_GT(bytes.size(), 6u + 118u);
  const std::vector<uint8_t> settings_block(bytes.begin() + 6, bytes.begin() + 6 + 118);
  const std::vector<uint8_t> expected =
      std::vector<uint8_t>{68, ST_LOADSETTINGS} + le32(118) + settings_block +
      std::vector<uint8_t>{68, ST_LOADMESSAGES} + le32(2) +
      le32(msg_scan_unsupported_switch) + le32(ms_error) +
      le32(msg_scan_illegal_compiler_switch) + le32(ms_off) +
      std::vector<uint8_t>{68, ST_FILEINDEX, static_cast<uint8_t>(file),
                           static_cast<uint8_t>(file >> 8), 68, ST_LINE} +
      le32(1) + std::vector<uint8_t>{68, 128 + 1, _ID, _ID, 2, 'a', 'b'} +
      // The next token on the line: one column byte.
      std::vector<uint8_t>{68, 128 + 4, _ID, _ID, 2, 'c', 'd'} +
      // A new line: the line, then the column.
      std::vector<uint8_t>{68, ST_LINE} + le32(2) +
      std::vector<uint8_t>{68, 128 + 3, _ID, _ID, 2, 'e', 'f'};
  EXPECT_EQ(bytes, expected);
  // The block starts with the 15 alignment values.
  EXPECT_EQ(std::vector<uint8_t>(settings_block.begin(), settings_block.begin() + 4),
            le32(active_settings.align_info.proc_align));

  free_message_state_list(active_settings.message_states);
}

TEST_F(ReplayTest, WideColumnsAndTwoByteTokenNumbers) {
  tdynamicarray store(256);
  record_text(std::string(199, ' ') + "z", store);
  const std::vector<uint8_t> bytes = bytes_of(store);
  // After the settings and the line: ST_COLUMN with 200.
  const std::vector<uint8_t> z = {68, ST_COLUMN, 200, 0, _ID, _ID, 1, 'z'};
  ASSERT_GE(bytes.size(), z.size());
  EXPECT_TRUE(std::equal(z.begin(), z.end(), bytes.end() - 8));

  // Token numbers from 128 on take two bytes: 286 is written as 129, 30.
  tscannerfile& s = open_text("x");
  s.read_next_token(true);
  tdynamicarray numbers(256);
  s.begin_token_recording(&numbers);
  s.token = _GREATERTHANOREQUAL;
  s.keyword_token = _GREATERTHANOREQUAL;
  s.record_token();
  const std::vector<uint8_t> recorded = bytes_of(numbers);
  ASSERT_GE(recorded.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(recorded.end() - 4, recorded.end()),
            (std::vector<uint8_t>{129, 30, 129, 30}));
  s.replay_source = &numbers;
  numbers.set_position(static_cast<int32_t>(recorded.size()) - 4);
  EXPECT_EQ(s.replay_token_number(), _GREATERTHANOREQUAL);
  s.replay_source = nullptr;
}

TEST_F(ReplayTest, AReplayInEitherByteOrderYieldsTheTokensPositionsAndSettings) {
  const std::string text =
      "generic x: integer = 12 + 3.5e2 * y;\n"
      "  s := 'text' + 'it''s' + #$263A + 'a'#$263A'b' + 'c' + '';\n"
      "{$R+} if a >= b then q(-7) {$R-}else\n" +
      std::string(150, ' ') + "far_out $FF &17 %101 end";
  tdynamicarray store(256);
  const std::vector<tseen> recorded = record_text(text, store);
  ASSERT_GT(recorded.size(), 30u);
  // The range-check switch is in force for a stretch of the tokens.
  int32_t with_range_checks = 0;
  for (const tseen& t : recorded)
    if (t.settings.local_switch_set.contains(cs_check_range)) ++with_range_checks;
  EXPECT_GT(with_range_checks, 0);

  EXPECT_EQ(replay(store, false), recorded);

  tdynamicarray swapped_store(256);
  fill(swapped_store, tstreamswapper(bytes_of(store)).swapped());
  EXPECT_NE(bytes_of(swapped_store), bytes_of(store));
  EXPECT_EQ(replay(swapped_store, true), recorded);
}

TEST_F(ReplayTest, TheTokenCurrentBeforeAReplayIsCurrentAfterIt) {
  tdynamicarray store(256);
  record_text("inner 'str' #$263A {$Q+} 5", store);

  tscannerfile& s = open_text("p 'outer'#$263A z", "host.pas");
  install_active_scanner(&s);
  s.read_next_token(true);  // p
  s.read_next_token(true);  // the wide string
  const tread before = current_token(s);
  const tsettings settings_before = settings_now();
  const int32_t verbosity_before = compile_status.verbosity_mask;
  s.begin_token_replay(&store, false);
  EXPECT_EQ(s.active_replay_count(), 1);
  EXPECT_EQ(current_token(s).text, "inner");
  compile_status.verbosity_mask = 0;  // as a replayed setting may
  int32_t tokens = 1;
  while (s.active_replay_count() > 0) {
    s.read_next_token(true);
    ++tokens;
  }
  EXPECT_EQ(tokens, 5);  // inner, str, the wide char, 5, then the one before
  const tread after = current_token(s);
  EXPECT_EQ(after.token, before.token);
  EXPECT_EQ(after.text, before.text);
  EXPECT_TRUE(settings_now() == settings_before);
  EXPECT_EQ(compile_status.verbosity_mask, verbosity_before);
  // The source goes on where it was.
  s.read_next_token(true);
  EXPECT_EQ(current_token(s).text, "z");
  EXPECT_EQ(current_token_position.column, 17);
  s.read_next_token(true);
  EXPECT_EQ(s.token, _EOF);
}

TEST_F(ReplayTest, ReplaysNestAndUnwindInnermostFirst) {
  tdynamicarray outer(256);
  tdynamicarray inner(256);
  record_text("o1 o2", outer);
  record_text("i1", inner);
  tscannerfile& s = open_text("h1 h2", "host.pas");
  install_active_scanner(&s);
  s.read_next_token(true);
  s.begin_token_replay(&outer, false);
  s.begin_token_replay(&inner, false);
  EXPECT_EQ(s.active_replay_count(), 2);
  std::vector<std::string> texts{current_token(s).text};
  while (s.token != _EOF) {
    s.read_next_token(true);
    texts.push_back(current_token(s).text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"i1", "o1", "o2", "h1", "h2", ""}));
  // A scanner freed during a replay frees the open entries.
  s.begin_token_replay(&outer, false);
  s.begin_token_replay(&inner, false);
  install_active_scanner(nullptr);
  scanner.reset();
}

// A generic that names another specialisation of itself replays its
// recorded tokens inside their own replay; the enclosing replay then goes on
// where it was in the same stream, not at its end.
TEST_F(ReplayTest, AStreamReplayedInsideItsOwnReplayGoesOnWhereItWas) {
  tdynamicarray store(256);
  record_text("r1 r2 r3", store);
  tscannerfile& s = open_text("h1 h2", "host.pas");
  install_active_scanner(&s);
  s.read_next_token(true);
  s.begin_token_replay(&store, false);
  s.read_next_token(true);  // r2
  std::vector<std::string> texts{current_token(s).text};
  s.begin_token_replay(&store, false);
  texts.push_back(current_token(s).text);
  while (s.token != _EOF) {
    s.read_next_token(true);
    texts.push_back(current_token(s).text);
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{"r2", "r1", "r2", "r3", "r2", "r3", "h1", "h2", ""}));
}

TEST_F(ReplayTest, MessageStatesOfAReplayKeepTheNewestStateOfEachNumber) {
  const int32_t number = msg_scan_unsupported_switch;
  tdynamicarray store(256);
  // Two records of the same number, newest (off) first, then a token.
  fill(store, std::vector<uint8_t>{68, ST_LOADMESSAGES} + le32(2) + le32(number) + le32(ms_off) +
                  le32(number) + le32(ms_error) + std::vector<uint8_t>{_ID, _ID, 1, 'x'});
  tscannerfile& s = open_text("h", "host.pas");
  install_active_scanner(&s);
  s.read_next_token(true);
  // A change waiting when the replay begins stays waiting after it.
  queue_message_state_change(msg_scan_ignored_compiler_switch, ms_off);
  s.begin_token_replay(&store, false);
  ASSERT_NE(pending_state.next_message_states, nullptr);
  EXPECT_EQ(pending_state.next_message_states->next, nullptr);
  EXPECT_EQ(pending_state.next_message_states->state, ms_off);
  apply_pending_switches();
  EXPECT_EQ(message_state_of(number) & 0x0F, ms_off);

  s.read_next_token(true);  // the end: the states before the replay
  EXPECT_EQ(s.active_replay_count(), 0);
  EXPECT_EQ(message_state_of(number) & 0x0F, ms_on);
  ASSERT_NE(pending_state.next_message_states, nullptr);
  EXPECT_EQ(pending_state.next_message_states->number, msg_scan_ignored_compiler_switch);
  apply_pending_switches();
  EXPECT_EQ(message_state_of(msg_scan_ignored_compiler_switch) & 0x0F, ms_off);
}

TEST_F(ReplayTest, AStreamOfTheWrongSettingsSizeIsReported) {
  tdynamicarray store(256);
  tdynamicarray good(256);
  record_text("x", good);
  std::vector<uint8_t> bytes = bytes_of(good);
  bytes[2] = 100;  // the recorded size
  fill(store, bytes);
  std::vector<tseen> seen = replay(store, false);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.messages.back().text, "Wrong size of Settings read-in");
  EXPECT_EQ(messages.messages.back().level & vl_error, vl_error);
  // Reading went on after the block.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].read.text, "x") << ::testing::PrintToString(seen[0]);
}

TEST_F(ReplayTest, AnIntegerConstantIsRecordedWithoutItsSign) {
  tscannerfile& s = open_text("x");
  tdynamicarray store(256);
  s.begin_token_recording(&store);
  s.token = _INTCONST;
  s.keyword_token = _NOID;
  s.pattern = "-42";
  s.record_token();
  EXPECT_EQ(s.pattern, "42");
  const std::vector<uint8_t> bytes = bytes_of(store);
  const std::vector<uint8_t> tail = {_INTCONST, _NOID, 2, '4', '2'};
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - 5));
}

TEST_F(ReplayTest, MisuseIsAnInternalError) {
  tdynamicarray store(256);
  tdynamicarray bad_token(256);
  fill(bad_token, {0xFF, 0xFF});  // token 32767
  struct tcase {
    const char* what;
    int32_t code;
    std::function<void(tscannerfile&)> action;
  };
  const std::vector<tcase> cases = {
      {"record into nil", 200511172, [](tscannerfile& s) { s.begin_token_recording(nullptr); }},
      {"record twice", 200511173,
       [&](tscannerfile& s) {
         s.begin_token_recording(&store);
         s.begin_token_recording(&store);
       }},
      {"end without recording", 200511174, [](tscannerfile& s) { s.end_token_recording(); }},
      {"record without recording", 200511176, [](tscannerfile& s) { s.record_token(); }},
      {"replay nil", 200511175, [](tscannerfile& s) { s.begin_token_replay(nullptr, false); }},
      {"replay without a stream", 200511177, [](tscannerfile& s) { s.replay_token(); }},
      {"enumeration of 3 bytes", 2013112901,
       [&](tscannerfile& s) {
         s.replay_source = &store;
         s.replay_enum_value(3);
       }},
      {"token beyond the table", 2026121320,
       [&](tscannerfile& s) { s.begin_token_replay(&bad_token, false); }},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    tscannerfile s;
    expect_internal_error(c.code, [&] { c.action(s); });
    s.replay_source = nullptr;
    s.record_target = nullptr;
    while (s.replay_stack != nullptr) s.pop_replay();
    pending_state = tpendingstate();
  }
}

}  // namespace
}  // namespace scanner_test
