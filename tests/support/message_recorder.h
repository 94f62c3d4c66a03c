#ifndef ZEK_TESTS_SUPPORT_MESSAGE_RECORDER_H
#define ZEK_TESTS_SUPPORT_MESSAGE_RECORDER_H

// What a test sees of the messages.  A tmessagerecorder takes the place of
// the comment hook for its lifetime and records every line given to it:
// the message number (read from the "(number) " in front of the line while
// the compile status shows numbers), the level, the text and the position
// that was being reported.  The hook it replaced comes back at its end;
// recorders nest, the innermost records.
//
//   tmessagerecorder recorder;
//   emit_message(msg_...);
//   EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"..."}));

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globtype.h"
#include "base/verbose.h"
#include "tests/support/internal_errors.h"

struct trecordedmessage {
  int32_t number = 0;     // 0 when the line shows no number
  int32_t level = 0;      // the level bits the hook was given
  std::string text;       // the line without the number in front
  std::string line;       // the line as the hook was given it
  tfileposinfo position;  // current_source_position at the time
};

class tmessagerecorder {
public:
  tmessagerecorder() : outer_(current_), saved_hook_(comment_hook) {
    current_ = this;
    comment_hook = record;
  }
  ~tmessagerecorder() {
    comment_hook = saved_hook_;
    current_ = outer_;
  }
  tmessagerecorder(const tmessagerecorder&) = delete;
  tmessagerecorder& operator=(const tmessagerecorder&) = delete;

  std::vector<trecordedmessage> messages;

  void clear() { messages.clear(); }
  bool empty() const { return messages.empty(); }
  std::size_t size() const { return messages.size(); }

  // The lines as given to the hook (with the number when shown).
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    for (const trecordedmessage& m : messages) result.push_back(m.line);
    return result;
  }
  // The texts without the number.
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const trecordedmessage& m : messages) result.push_back(m.text);
    return result;
  }
  // The texts of the lines given with exactly that level.
  std::vector<std::string> texts_at(int32_t level) const {
    std::vector<std::string> result;
    for (const trecordedmessage& m : messages)
      if (m.level == level) result.push_back(m.text);
    return result;
  }
  // The numbers of the lines that showed one.
  std::vector<int32_t> numbers() const {
    std::vector<int32_t> result;
    for (const trecordedmessage& m : messages)
      if (m.number != 0) result.push_back(m.number);
    return result;
  }
  bool contains(int32_t number) const { return first_of(number) != nullptr; }
  // How many lines showed that number.
  int32_t count_of(int32_t number) const {
    int32_t count = 0;
    for (const trecordedmessage& m : messages)
      if (m.number == number) ++count;
    return count;
  }
  // The first line that showed that number; nullptr when none did.
  const trecordedmessage* first_of(int32_t number) const {
    for (const trecordedmessage& m : messages)
      if (m.number == number) return &m;
    return nullptr;
  }
  // The texts of the lines that showed that number.
  std::vector<std::string> texts_of(int32_t number) const {
    std::vector<std::string> result;
    for (const trecordedmessage& m : messages)
      if (m.number == number) result.push_back(m.text);
    return result;
  }
  // The numbers of the lines given with any of the level bits.
  std::vector<int32_t> numbers_at_levels(int32_t level_mask) const {
    std::vector<int32_t> result;
    for (const trecordedmessage& m : messages)
      if ((m.level & level_mask) != 0) result.push_back(m.number);
    return result;
  }

private:
  static bool record(int32_t level, const std::string& line) {
    trecordedmessage m;
    m.level = level;
    m.line = line;
    m.text = line;
    m.position = current_source_position;
    if (compile_status.show_message_numbers && line.size() > 3 && line[0] == '(') {
      std::size_t i = 1;
      int64_t number = 0;
      while (i < line.size() && i < 11 && line[i] >= '0' && line[i] <= '9')
        number = number * 10 + (line[i++] - '0');
      if (i > 1 && i + 1 < line.size() && line[i] == ')' && line[i + 1] == ' ') {
        m.number = static_cast<int32_t>(number);
        m.text = line.substr(i + 2);
      }
    }
    current_->messages.push_back(std::move(m));
    return false;
  }

  inline static tmessagerecorder* current_ = nullptr;
  tmessagerecorder* outer_;
  tcommentfunction saved_hook_;
};

// The built-in message catalogue for the lifetime of a test, with a fresh
// compile status.  With show_all every message is shown (verbosity "a")
// with its number, and the error count starts at 0 with the limit out of
// reach.  At its end the compile status comes back as it was before and the
// catalogue is released.
class tmessagecatalogue {
public:
  explicit tmessagecatalogue(bool show_all) : saved_status_(compile_status) {
    setup_messages();
    if (show_all) {
      compile_status.verbosity_mask = vl_all;
      compile_status.show_message_numbers = true;
      compile_status.error_limit = 1000;
      compile_status.error_total = 0;
    }
  }
  ~tmessagecatalogue() {
    compile_status = saved_status_;
    release_messages();
  }
  tmessagecatalogue(const tmessagecatalogue&) = delete;
  tmessagecatalogue& operator=(const tmessagecatalogue&) = delete;

private:
  TCompilerStatus saved_status_;
};

// The three together, as most tests of the compiler's units want them: the
// catalogue, the messages recorded, the internal errors recorded.
struct tmessagecapture {
  explicit tmessagecapture(bool show_all) : catalogue(show_all) {}
  tmessagecatalogue catalogue;
  tmessagerecorder messages;
  tinternalerrorrecorder internal_errors;
};

#endif
