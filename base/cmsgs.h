#ifndef ZEK_BASE_CMSGS_H
#define ZEK_BASE_CMSGS_H

// The catalogue of numbered messages.
//
// A message number has five digits: group = number / 1000, index =
// number % 1000.  Every message is stored as one zero-terminated entry
// "NNNNN_[-]LEVELS_text"; the index holds, per group and slot, a pointer to
// the part after "NNNNN_" and the optional "-" (the level letters and the
// text).  The built-in table is compiled from base/messages.msg by
// tools/msgcomp; an external message file in the same format can replace it
// message by message.
//
// The constants msg_<name> with the message numbers are in the generated
// header "msgidx.h".

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// State of one message.  A state byte holds two of these: the high nibble is
// the global state (set from the command line), the low nibble the state in
// force.  The *_global values set both nibbles at once.
enum tmsgstate : uint8_t {
  ms_on = 1,
  ms_off = 2,
  ms_error = 3,
  ms_on_global = 0x11,
  ms_off_global = 0x22,
  ms_error_global = 0x33
};

// The catalogue always has this many groups.
constexpr int32_t message_group_count = 20;

// Slots per group of the built-in catalogue (groups 1 .. 20): general,
// scanner, parser, type checking, symbols, code generation, assembler
// reader, assembler and object writer, external tools and linking, unit
// files, options and help, whole-program optimisation, packages, unused.
constexpr std::array<int32_t, message_group_count> builtin_message_group_sizes = {
    34, 123, 400, 160, 102, 65, 148, 100, 300, 100, 72, 20, 30, 1, 1, 1, 1, 1, 1, 1};

// Code page of the built-in table (US-ASCII).
constexpr uint16_t builtin_message_code_page = 20127;

// The built-in table: zero-terminated entries one after the other.  The size
// counts every byte up to the last entry's terminator, which is not counted
// (the byte at builtin_message_text[builtin_message_size] is that terminator).
extern const char builtin_message_text[];
extern const int32_t builtin_message_size;
// Number of entries in the built-in table.
extern const int32_t builtin_message_count;

// A text pointer per slot (nullptr: no message), one array per group.
using TMsgIdx = std::array<std::vector<const char*>, message_group_count>;
// Slot count per group.
using TMsgIdxMax = std::array<int32_t, message_group_count>;
// One state byte per slot.
using TArrayOfState = std::vector<tmsgstate>;
using TMsgStates = std::array<TArrayOfState, message_group_count>;

// The message catalogue.  Arrays are indexed from 0: the data of group g is
// at [g - 1].
class TMessage {
 public:
  bool holds_builtin_text = false;  // the text block is the built-in table
  int32_t allocated_size = 0;       // size of a block loaded from a file; 0 for the built-in table
  int32_t text_size = 0;            // size of the text block in bytes
  int32_t group_count = 0;          // number of groups
  const char* text_block = nullptr; // start of the text block
  TMsgIdx index;                    // per group, one text pointer per slot
  TMsgIdxMax group_sizes{};         // slot count per group
  TMsgStates states;                // per group, one state byte per slot
  uint16_t text_code_page = 0;      // code page of the texts (0 = system default)
  bool states_changed = false;      // a state byte changed since the last reset

  TMessage() = default;
  TMessage(const TMessage&) = delete;
  TMessage& operator=(const TMessage&) = delete;
  ~TMessage();

  // Allocates the index and the state arrays for n groups with the given
  // slot counts, every state on; no text is loaded.  False (and nothing set
  // up) when the number of slot counts differs from n, n is outside
  // 1 .. message_group_count or a slot count is negative.
  bool init(int32_t n, std::span<const int32_t> slot_counts);
  // Releases the arrays and a block loaded from a file.
  void done();

  // Makes the table the text block (not copied); the index is cleared and
  // rebuilt.  The byte at text[size] must be zero unless the last entry's
  // terminator lies inside the size.
  bool load_builtin_text(const char* text, int32_t size, uint16_t code_page);
  // Loads an external message file; its messages replace those of the same
  // numbers.  A file with format errors is rejected as a whole (the errors
  // are listed on standard output) and leaves the catalogue unchanged.
  bool load_file(const std::string& file_name);

  // The stored text (level letters included) with "$1" .. "$9" replaced by
  // the arguments ("$n" stays when there is no n-th argument); "msg nr
  // <number>" when the number has no text.  The bytes are returned as they
  // are stored (the built-in table is US-ASCII).
  std::string get_text(int32_t number, std::span<const std::string_view> args = {}) const;
  std::string get_text(int32_t number, std::initializer_list<std::string_view> args) const {
    return get_text(number, std::span<const std::string_view>(args.begin(), args.size()));
  }
  // True when the number is in the catalogue and has a text.
  bool has_message(int32_t number) const;
  // True when 1 <= group <= group_count and the index fits the group.
  bool is_valid_number(int32_t number) const;

  // Sets the state of a message: a global state (high nibble not 0) replaces
  // the byte, a plain state only its low nibble.  False when the number is
  // not in the catalogue.
  bool set_state(int32_t number, tmsgstate state);
  // The state byte of a number; ms_on_global for a number outside the
  // catalogue.
  tmsgstate state_of(int32_t number) const {
    return is_valid_number(number) ? states[number / 1000 - 1][number % 1000] : ms_on_global;
  }
  // Copies every global state into the state in force.
  void reset_states();

 private:
  std::unique_ptr<char[]> allocated_block_;  // block of a loaded file

  void clear_index();
  void build_index();
};

// Makes the built-in table the catalogue's text (load_builtin_text).
bool load_builtin_messages(TMessage& catalogue);
// Creates a catalogue with the built-in groups and loads the built-in table;
// nullptr when the group table is inconsistent.  The caller owns the object.
TMessage* create_builtin_catalogue();

// Copies the next line of a zero-terminated text into line (at most 255
// characters, without the line feed) and moves cursor past it; a line feed
// after the copied characters is skipped.  cursor becomes nullptr when it
// reaches the terminator.  The rest of a longer line comes with the next call.
void read_buffer_line(std::string& line, const char*& cursor);

#endif
