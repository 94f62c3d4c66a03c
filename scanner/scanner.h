#ifndef ZEK_SCANNER_SCANNER_H
#define ZEK_SCANNER_SCANNER_H

// The scanner: the source of one module read into tokens.
//
// A tscannerfile reads a module's main source file and everything read on
// top of it (include files, macro values, compiler-made texts) as a stack
// of inputs, straight from each input's 32 KB block buffer.  It counts lines
// and columns, keeps the positions that tokens and messages carry, and
// holds the current token with its texts: identifiers, numbers, string and
// character constants.  On the way it skips blanks and the three kinds of
// comments, hands directive comments to the directive code and expands
// text macros.
//
//   tscannerfile* scanner = new tscannerfile("prog.pas", false);
//   scanner->open_first_file();
//   do scanner->read_next_token(true); while (scanner->token != _EOF);
//
// Also here: the scanner in use (active_scanner), the position of the token
// being read, the hook a scanner calls when it is freed, the application of
// switch changes recorded by directives and options, and the directive
// switch stack that the global-state snapshot saves and restores.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/globtype.h"
#include "base/verbose.h"
#include "scanner/conditionals.h"
#include "scanner/tokens.h"

class TViHashList;
class tcompilerwidestring;
class tdynamicarray;
class tinputfile;
class tmacro;
class tdirectiveitem;
class tscannerfile;

// Applies the switch changes recorded in pending_state (scanner/switches.h)
// to the active settings and empties it: local switches, verbosity,
// alignment, packing and the other recorded values, then the verbosity
// letters, then the message states (the newest record of each number
// counts; the pending chain is put in front of the active settings'
// chain), then the default calling convention.
void apply_pending_switches();

// ---------------------------------------------------------------------------
// Recorded token streams

// What follows a _GENERICSPECIALTOKEN in a recorded stream: a byte of
// these values, or 128 + column for a column below 128.
enum tspecialgenerictoken : uint8_t {
  ST_LOADSETTINGS,  // int32 size, then the settings block
  ST_LINE,          // int32 line
  ST_COLUMN,        // uint16 column (128 and above)
  ST_FILEINDEX,     // uint16 file reference
  ST_LOADMESSAGES   // int32 count, then count pairs of int32 number, int32 state
};

// The size of the settings block of ST_LOADSETTINGS.
inline constexpr int32_t recorded_settings_block_size = 118;

// The state of the scanner saved by a replay, put back when it ends: one
// entry per replay in progress, innermost first.
class treplaystack {
public:
  // Copies the state from the scanner and the globals (active_settings,
  // pending_state, the compile status's verbosity mask).
  treplaystack(const tscannerfile& scanner, treplaystack* enclosing);
  virtual ~treplaystack();
  treplaystack(const treplaystack&) = delete;
  treplaystack& operator=(const treplaystack&) = delete;

  ttoken token;
  ttoken keyword_token;
  std::string raw_pattern;
  std::string pattern;
  std::string string_pattern;
  tcompilerwidestring* wide_pattern = nullptr;  // an owned copy
  tsettings settings;
  tdynamicarray* replay_source;
  // Where the enclosing replay was in its stream: the same recorded tokens
  // may be replayed inside their own replay (a generic naming another
  // specialisation of itself), which moves the stream's position.
  int32_t replay_position;
  bool replay_swaps_bytes;
  std::string replay_unit_file;
  treplaystack* next;  // the enclosing replay
  tpendingstate pending_state;
  int32_t verbosity;
  // The character current when the replay began; the source goes on with
  // it when the scanner was reading source.
  char source_char;
};

// ---------------------------------------------------------------------------
// The scanner object

// Called by every scanner with itself when it is destroyed; nil when no
// one listens.  The snapshot unit installs its notification here.
using tscannerfreehook = void (*)(tscannerfile* scanner);
extern tscannerfreehook scanner_free_hook;

// The kind of comment being skipped.  comment_c is never set.
enum tcommentstyle : uint8_t { comment_none, comment_tp, comment_oldtp, comment_delphi, comment_c };

// The most expansions of text macros in progress and the most macro and
// text inputs open at the same time.
inline constexpr int32_t max_macro_expansions = 16;
inline constexpr int32_t max_macro_nesting = 16;
// The most macro expansions that one expansion in the source text may start,
// its own included.  Values that name macros several times each grow
// exponentially with the depth; past this the expansion stops (2105).
inline constexpr int32_t max_macro_expansions_in_one = 100000;

// The positions kept by save_token_positions.
struct tsavedtokenpositions {
  uint32_t token_offset = 0;
  tfileposinfo source_position;
  tfileposinfo token_position;
};

class tscannerfile {
public:
  // A scanner without input.  It reads nothing (its first character is
  // the end of the text) and changes no global; code that needs a scanner
  // object in use without a source (and the tests) makes one this way.
  tscannerfile();
  // A scanner over the file: the input is made through
  // open_input_file_hook.  With owns_input the input is an in-memory input
  // the scanner frees; otherwise, when a module is current, the file is
  // enlisted in the module's source files, which then own it (a file that
  // could not be enlisted is freed by the scanner).  Sets
  // current_block_type to bt_general.  Nothing is opened yet.
  tscannerfile(const std::string& file_name, bool owns_input);
  // Calls scanner_free_hook (when set) with this scanner; reports the
  // conditional levels still open when the current module compiled
  // without errors, else drops them; ends open replays; closes the inputs
  // still open and frees the ones the scanner owns.
  virtual ~tscannerfile();
  tscannerfile(const tscannerfile&) = delete;
  tscannerfile& operator=(const tscannerfile&) = delete;

  // --- Inputs

  // Opens the input and reads its first block; fatal message 2012 when the
  // file cannot be opened.  current_char is then the first character.
  void open_first_file();
  // Reopens the current input from its start and points the buffer at it;
  // line, line start and token offsets start again at 0.  False when the
  // file cannot be opened.
  bool open_input_file();
  // Closes the current input and frees its buffer; the read pointer then
  // points at an empty text.
  void release_input_file();
  // Closes the open disk input nearest the top of the input chain for the
  // time being (the current input, or the file below the texts read on
  // top of it), remembering its read position; nothing when there is none.
  // The scanner must not read until resume_input_file.
  void park_input_file();
  // Reopens a parked disk input at the remembered position (fatal message
  // 2012 when it can no longer be opened); an input that is open, or was
  // released at its end, is left as it is.  False for an in-memory input
  // (and when there is no input), true otherwise.
  bool resume_input_file();
  // Stores the read position, line start and line number in the current
  // input's saved fields, and takes them back.
  void save_input_state();
  void restore_input_state();
  // Reads f on top of the current input; f's enclosing input is the
  // current one.
  void enter_input_file(tinputfile* f);
  // Ends the current input and goes back to the one that entered it (does
  // nothing for the bottom input): closes it, frees it when in memory and
  // takes back the enclosing input's read state.
  void return_to_enclosing_file();
  // Reads the text (length bytes) on top of the current input, as the
  // input "_Macro_." + name, with positions on the given line and file
  // reference; internal marks compiler-made text, in which character 1
  // belongs to identifiers.  The character now current is read again
  // after the text; the input below stays open.
  void push_text_as_input(const std::string& name, const char* text, int32_t length,
                          int32_t line, int32_t file_ref, bool internal);

  // The next character: current_char := the byte at the read pointer; at
  // the 0 after a buffer's data the next buffer is loaded.
  void read_char() {
    current_char = *read_pointer;
    if (current_char == '\0')
      load_next_buffer();
    else
      ++read_pointer;
  }
  // read_char, also going on through the ends of included inputs; at the
  // end of the main file the end of file is reported (fatal).
  char read_char_across_files();
  // Goes on at the 0 after a buffer's data or at a character 26: a 0 inside
  // the text is a blank; the next block of the file is read (with the
  // UTF-8 byte-order mark at the start of a file); at the end of an input
  // the enclosing input continues ("Back in", message 2043), and at the end
  // of the main file current_char is 26 and stays so.
  void load_next_buffer();
  // At a line break (current_char 10 or 13): a CR LF or LF CR pair is one
  // line break; current_char becomes a line feed; the line is counted in the
  // scanner and in the compile status, and the status hook runs.
  void handle_line_break();

  // --- Positions

  // The file offset of the read pointer, and the position it stands for:
  // line, 1-based column, file reference, the current module's id.
  void compute_position(uint32_t& offset, tfileposinfo& pos) const;
  // token_offset and current_token_position from the read pointer;
  // current_source_position := current_token_position.
  void set_global_positions();
  // next_token_offset and next_token_position from the read pointer.
  void set_next_token_position();
  // Makes the pending next token the current one, with its position.
  void take_pending_next_token();
  // Keep and take back token_offset, current_source_position and
  // current_token_position.
  void save_token_positions();
  void restore_token_positions();
  // The name of the current input ("" when there is none).
  std::string input_file_name() const;

  // --- Failures

  // Reports the open conditional levels, then fatal message 2119 inside a
  // multi-line string or 2000 elsewhere.
  [[noreturn]] void report_end_of_file();
  // Fatal message 2002 for the character.
  [[noreturn]] void complain_illegal_char(char c);

  // --- Tokens

  // Reads the next token with its texts and position: skips blanks and
  // comments, runs directives, expands macros, takes a pending or replayed
  // token.  allow_recording: the token read before is appended to a
  // recording in progress.
  void read_next_token(bool allow_recording);
  // Identifier characters from current_char on into raw_pattern and
  // pattern (upper case); at most 255 are kept (error 2061 once).
  void read_identifier_text();
  // A number's characters into pattern: an optional "$", "%" or "&" prefix
  // and the digits of its base; underscores between digits are dropped
  // under m_underscoreisseparator; at most 255 characters are kept.
  void read_number_text();
  // The next name in upper case (for directive arguments).
  std::string read_id();
  // A number (read_number_text) as a 32-bit or 64-bit value; 0 when the
  // text is no number of that size.
  int32_t read_value();
  int64_t read_value64();
  // Skips blanks, tabs, vertical tabs, form feeds and line breaks, and the
  // ends of included inputs; stops at anything else and at the end of the
  // main file.
  void skip_space();
  // Skip a brace, parenthesis-star or double-slash comment.  read_first:
  // the comment's opening character ("{" or the "*" of "(*") is still
  // current and is consumed first.  A "$" right after the opening starts a
  // directive.
  void skip_brace_comment(bool read_first);
  void skip_paren_comment(bool read_first);
  void skip_line_comment();
  // One more or one less comment level; levels nest under m_nested_comment
  // (warning 2005 from level 2 on).
  void enter_comment();
  void leave_comment();
  // One token of a preprocessor expression.
  ttoken read_preproc_token();
  // A quoted string ("'" with doubled quotes, or a backtick string under
  // m_multiline_strings) into buffer, at most 255 characters (error 2061
  // once); empty when current_char is no quote.
  void read_quoted_text(std::string& buffer);

  // --- String and character constants

  // A string or character constant, or the "^" of a pointer type or a
  // dereference, from current_char on: the token is _CSTRING, _CCHAR,
  // _CWSTRING, _CWCHAR or _CARET, with the text in string_pattern,
  // wide_pattern and pattern.  current_char is then the character after it.
  void read_string_constant();
  // Take the layout of a quoted multi-line string out of its text
  // (string_pattern or wide_pattern, length characters): the line break
  // after the opening, the stored closing quotes, indentation characters
  // at the start of every line (error 2120 once for a line indented too
  // little) and the last line break.
  void trim_multiline_string(int64_t length, int32_t indentation, int32_t quote_count);
  void trim_multiline_widestring(int64_t length, int32_t indentation, int32_t quote_count);

  // --- Directives (directives.cpp)

  // A directive comment, current_char at the "$" after the opening: reads
  // the name and runs the directive, or each switch of a list such as
  // R+,I-; a name not registered is reported once per scanner (warning
  // 2042).  The rest of a named directive's comment is skipped afterwards;
  // a switch list leaves current_char at the character that ended it.
  void handle_directive();
  // The rest of the directive's comment as text, up to and without its
  // closing, which is consumed (current_char is the character after it).
  // At most 255 characters are kept, the others dropped.  keep_braces:
  // the braces met are kept in the text, the closing brace of a brace
  // comment included.
  void read_comment_text(std::string& buffer, bool keep_braces);
  // The same without length limit; the text is in the source code page.
  std::string read_comment_text_long(bool keep_braces);
  // A "'"-quoted string with doubled quotes, without length limit; fatal
  // 2001 at a line break; empty when current_char is no quote.
  std::string read_quoted_text_long();
  // The state of a switch: "+" or "-" right after the name (not consumed),
  // or, after blanks, the word ON or OFF.  Error 2052 for anything else,
  // whose character is then the result.
  char read_switch_state();
  // As read_switch_state, but default_state when the comment ends at once
  // (also after blanks).
  char read_switch_state_or_default(char default_state);
  // As read_switch_state, with also "*" or the word DEFAULT (giving "*");
  // error 2066 for anything else.
  char read_switch_state_with_default();

  // --- Conditional levels (conditionals.cpp)

  // Opens a level.  The condition is evaluated only when no level is open
  // or the innermost one is accepted; otherwise the new level is rejected
  // and nothing of the argument is read.  Reports the message (2034, 2035,
  // 2036 or 2037) with the condition's name and "accepted" or "rejected".
  void push_conditional(preproctyp kind, tconditionfunc condition, int32_t message);
  // The ELSE step of the innermost level (error 2021 without a level or
  // after its ELSE).
  void else_conditional();
  // The ELSEIF step of the innermost level; the condition is evaluated
  // only while no branch has been taken and the enclosing level is
  // accepted (error 2021 without a level or after its ELSE).
  void elseif_conditional(tconditionfunc condition);
  // Closes the innermost level (message 2033), error 2021 when none is open.
  void pop_conditional();
  // Reports every open level (error 2017, innermost first) and closes it.
  void report_open_conditionals();
  // Closes every open level without a report.
  void discard_open_conditionals();
  // Runs a conditional directive, and while the innermost level is then
  // rejected skips text to the next conditional directive and runs it.
  void handle_conditional_directive(tdirectiveitem* directive);
  // Skips rejected text until just after the "$" that opens a directive
  // outside any other comment: current_char is then the first character
  // of the directive's name, with the level and style of its comment set.
  void skip_until_directive();

  // --- Token recording and replay (scanner_replay.cpp)
  //
  // Generic bodies are recorded token by token and replayed for each
  // specialisation.  The stream holds, besides each token with its text,
  // every change of the settings, the message states and the position
  // (see tspecialgenerictoken), so that a replay sees the body exactly as
  // it was read.

  // Starts recording into target: internal error 200511172 for a nil
  // target, 200511173 while recording already.  The first token recorded
  // is preceded by the whole state (settings, message states, position).
  void begin_token_recording(tdynamicarray* target);
  // Stops recording (internal error 200511174 when not recording).
  void end_token_recording();
  bool is_recording_tokens() const { return record_target != nullptr; }
  // Appends the current token, preceded by what changed since the last
  // token recorded (internal error 200511176 when not recording).
  void record_token();
  // Makes the tokens recorded in source the next tokens; then the token
  // current now is current again, and the source continues with the
  // character current now.  swapped: the stream was written in the other
  // byte order; from_unit_file: it was read from a unit file, so damage in
  // it is the file's.  Internal error 200511175 for a nil source.
  void begin_token_replay(tdynamicarray* source, bool swapped,
                          const std::string& unit_file = "");
  // What the replayed tokens say cannot be: when they were read from a unit
  // file, the file is damaged (fatal message 10014); otherwise internal
  // error `code`.
  [[noreturn]] void report_bad_replay(int32_t code);
  // Delivers the next recorded token, applying the state records before
  // it; at the end of the stream the state of the innermost replay is put
  // back.  Internal error 200511177 when not replaying.
  void replay_token();
  // The replays in progress.
  int32_t active_replay_count() const;
  // Removes and frees the innermost replay entry, without putting its
  // state back.
  void pop_replay();
  // The settings block (recorded_settings_block_size bytes).
  void record_settings(const tsettings& settings);
  // Reads the block into settings (controller_kind := ct_none; the
  // message states are not in the block); the text "Wrong size of
  // Settings read-in" is reported as an error when size is not the number
  // of bytes read.
  void replay_settings(tsettings& settings, int32_t size);
  // Writing primitives on record_target, little-endian.  A token number
  // below 128 is one byte, a larger one two: (value shr 8) or 128, then
  // value and 255.
  void record_token_number(ttoken t);
  void record_int32(int32_t value);
  void record_word(uint16_t value);
  void record_byte(uint8_t value);
  void record_bytes(const void* data, int32_t length);
  // Reading primitives on replay_source; with replay_swaps_bytes, 16- and
  // 32-bit values are byte-swapped and set bytes bit-reversed.  Past the
  // end of the data the missing bytes read as 0.  A token number beyond
  // the token table is fatal message 10014 when the tokens were read from a
  // unit file, internal error 2026121320 otherwise.
  ttoken replay_token_number();
  int32_t replay_int32();
  uint16_t replay_word();
  uint8_t replay_byte();
  // An enumeration value stored in size bytes (1, 2 or 4; internal error
  // 2013112901 for another size).
  uint32_t replay_enum_value(int32_t size);
  // count bytes of a set into destination.
  void replay_set_bytes(uint8_t* destination, int32_t count);

  // --- Fields

  tinputfile* input_file = nullptr;  // top of the input chain
  int32_t include_depth = 0;         // include files open on the main file
  // For each open include file, the depth to return to when it ends.  An
  // include file opened by a directive at the very end of another counts
  // that other one too: reading the directive has ended it already.
  std::vector<int32_t> include_depth_below;
  char* buffer = nullptr;            // first byte of the current buffer
  char* read_pointer = nullptr;      // the byte after current_char
  int32_t buffer_offset = 0;         // file offset of buffer[0]
  int32_t line_number = 0;           // from 1; 0 until the first block is read
  int32_t line_start = 0;            // file offset of the current line's start
  uint32_t token_offset = 0;         // file offset after the token's first character
  uint32_t next_token_offset = 0;    // the same for the pending next token
  ttoken previous_token = NOTOKEN;
  ttoken next_token = NOTOKEN;       // recognised already; NOTOKEN when none
  char current_char = '\0';
  std::string raw_pattern;     // last identifier as written (at most 255)
  std::string pattern;         // upper-case identifier, number text or one-character constant
  std::string string_pattern;  // last string constant of 8-bit characters
  tcompilerwidestring* wide_pattern = nullptr;  // last wide string constant; owned
  ttoken token = NOTOKEN;
  ttoken keyword_token = NOTOKEN;  // the word of the current identifier; _ID or _NOID otherwise
  tsavedtokenpositions saved_positions;
  tdynamicarray* replay_source = nullptr;  // recorded tokens being replayed; nil when reading source
  tdynamicarray* record_target = nullptr;  // where tokens are recorded; nil when not recording
  tsettings recorded_settings;
  tmessagestaterecord* recorded_message_states = nullptr;
  tfileposinfo recorded_position;
  tfileposinfo next_token_position;
  int32_t macro_nesting = 0;     // macro and text inputs open
  int32_t comment_level = 0;     // nesting level of the comment being skipped
  int32_t macro_expansions = 0;  // macro expansions in progress
  std::unique_ptr<TViHashList> ignored_directives;  // directive names reported once
  tpreprocstack* conditional_stack = nullptr;  // innermost open conditional level
  treplaystack* replay_stack = nullptr;        // innermost replay
  std::string preproc_pattern;  // text of the last preprocessor token
  ttoken preproc_token = NOTOKEN;
  bool in_preproc_expression = false;
  bool replay_swaps_bytes = false;
  std::string replay_unit_file;  // the unit file the tokens replayed were read from, if any
  bool dollar_in_identifiers = false;
  bool in_multiline_string = false;
  bool quoted_multiline = false;
  uint32_t multiline_start_line = 0;
  uint16_t multiline_start_column = 0;
  tcommentstyle comment_style = comment_none;
  // Include files that no module took over (no module is current): the
  // scanner frees them.
  std::vector<std::unique_ptr<tinputfile>> unlisted_include_files;

private:
  // Fields shared by both constructors.
  void init_fields();
  // Whether current_char is the end of the main file.
  bool at_main_end() const;
  // buffer and read_pointer at the start of the input's buffer (at an empty
  // text when it has none).
  void point_at_buffer_of(tinputfile* f);
  // The parts of a string constant.
  void append_char_code();
  void read_quoted_part();
  void store_string_byte(unsigned char c);
  void store_wide_unit(uint32_t code_point);
  void store_multiline_line_break(char c);
  void make_string_wide();
  // The rest of a number after its integer digits: fraction, exponent and
  // the token pending after "1." ("1..", "1.)", "1.x").
  void read_number_rest();
  void read_exponent();
  void read_fraction_digits();
  // Appends one character of a number's text; past the length a token
  // holds, the rest is refused once per number instead of being dropped.
  void store_number_char(char c);
  // The state word or character of a switch (see read_switch_state); with
  // end_default other than 0, that state when the comment ends at once.
  char read_switch_state_text(bool allow_default, char end_default);
  // The rest of the directive's comment (see read_comment_text), keeping at
  // most limit characters in buffer.
  void read_comment_text_into(std::string& buffer, bool keep_braces, std::size_t limit);
  // Skips a string constant in rejected text, from its opening quote or
  // backtick on; current_char is then the character after it.
  void skip_rejected_string();
  // Expands the text macro named by the identifier just read (origin: the
  // macro_origin of the input the identifier began in): the first token of
  // its value was read instead, the value was empty (the next token is to
  // be read), or the identifier stays unchanged.
  enum tmacroexpansion : uint8_t { me_unchanged, me_token_read, me_empty_value };
  tmacroexpansion expand_text_macro(tmacro* macro, int32_t origin);

  // The bottom input is freed by the scanner (in memory, or not enlisted).
  bool owns_main_input_ = false;
  // The top input was released at its end, or is not opened yet: there is
  // nothing to resume.
  bool input_released_ = true;
  // The number being read was too long, and that was reported.
  bool number_cut_reported_ = false;
  // input_released_ of each input below the current one, bottom first.
  std::vector<uint8_t> released_below_;
  // Where the text of the main file ended (the position of _EOF).
  uint32_t main_end_offset_ = 0;
  tfileposinfo main_end_position_;
  // The state of the string constant being read.
  bool string_is_wide_ = false;
  bool string_has_backtick_part_ = false;
  bool string_began_with_backtick_ = false;
  bool previous_part_multiline_ = false;
  bool previous_char_was_cr_ = false;
  int32_t opening_quote_count_ = 0;
  int32_t closing_indentation_ = 0;
  // One macro expansion: the macro, the expansion whose value named it (-1
  // for the source text) and how many expansions lead to it, itself
  // included.  A value's tail can end its text before the name in it is
  // expanded, so the open inputs alone do not show what expands what.
  struct tmacroorigin {
    const tmacro* macro;
    int32_t enclosing;
    int32_t depth;
  };
  std::vector<tmacroorigin> macro_origins_;
  // The expansion of a macro named in the source text and the expansions
  // inside its value: how many were started, whether the depth limit was
  // met (its warning is given once; a macro named inside its own expansion
  // stays unexpanded after it) and whether it was stopped.
  int32_t expansions_in_one_ = 0;
  bool expansion_depth_met_ = false;
  bool expansion_stopped_ = false;
  tfileposinfo expansion_start_;  // where that name is
};

// The scanner in use: the one installed explicitly, else the current
// module's scanner; nil when neither exists.
tscannerfile* active_scanner();
// Installs the scanner in use; nil uninstalls it.
void install_active_scanner(tscannerfile* scanner);

// The position of the token being read.
extern tfileposinfo current_token_position;

// Where the value text of a macro starts: positions inside an expanded
// value are counted from it.  The DEFINE directive records the place
// (scanner/macros.cpp); a macro whose value came from elsewhere (a
// predefined macro, a compiled unit) is placed at the identifier being
// expanded (current_token_position).
tfileposinfo macro_value_position(const tmacro* macro);

// ---------------------------------------------------------------------------
// The switch stack of the PUSH and POP directives

// One pushed set of switches: the values that were in force (or pending)
// when PUSH was given.
struct tsavedswitchesstate {
  tlocalswitches local_switches;
  int32_t verbosity = 0;
  tmessagestaterecord* message_changes = nullptr;  // the pending chain at the push; not owned
  tmessagestaterecord* active_message_states = nullptr;  // the active chain at the push; not owned
  std::string verbosity_letters;  // verbosity letters pending at the push
  talignmentinfo alignment;
  int8_t set_alloc_size = 0;
  int8_t enum_pack_size = 0;
  int8_t record_pack_size = 0;
  tasmmode asm_mode = asmmode_none;
  toptimizerswitches optimizer_switches;

  bool operator==(const tsavedswitchesstate&) const = default;
};

// 21 entries: up to 21 pushes are kept.
inline constexpr int32_t switch_state_stack_size = 21;
extern tsavedswitchesstate switch_state_stack[switch_state_stack_size];
// The number of entries in use.
extern int32_t switch_state_stack_depth;

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_replay_size_bytes = 2013112901;
inline constexpr int32_t ie_replay_token_number_range = 2026121320;
inline constexpr int32_t ie_token_recording_without_target = 200511172;
inline constexpr int32_t ie_token_recording_nested = 200511173;
inline constexpr int32_t ie_token_recording_not_started = 200511174;
inline constexpr int32_t ie_token_record_not_started = 200511176;
inline constexpr int32_t ie_token_record_message_states = 2011090401;
inline constexpr int32_t ie_token_replay_without_source = 200511175;
inline constexpr int32_t ie_token_replay_not_started = 200511177;

#endif
