#ifndef ZEK_BASE_CFILEUTL_H
#define ZEK_BASE_CFILEUTL_H

// File utilities: the directory cache, the search for files along lists of
// directories with the host's letter-case rules, path and file-name
// normalisation, quoting for shells, and running external programs.
//
// The directory cache reads each directory once and then answers from
// memory.  It is never refreshed during a run: files the compiler creates
// later in a cached directory are only seen by searches that pass
// use_cache = false.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/chashlists.h"
#include "base/clinkedlists.h"
#include "base/settypes.h"

// ---------------------------------------------------------------------------
// What the file utilities read of the system descriptions (base/systeminfo.h):
// the separator, the case flags, the executable extension and the script
// type of the host (source_info) and of the target (target_info).  While a
// description is not set (empty name) this host's rules answer: "/",
// case-sensitive names, no executable extension, Unix shell.

struct tsysteminfo;
enum tscripttype : uint8_t;

// The host's file-name case modes: names compared exactly; or case kept but
// ignored when looking up.  When neither holds, names are compared in lower
// case.
bool host_files_case_sensitive();
bool host_files_case_aware();
// The host's directory separator.
char host_dir_sep();

// The script type of command lines and scripts: the target's when linking
// happens on the target (cs_link_on_target), else the host's.
tscripttype effective_script_type();

// ---------------------------------------------------------------------------
// The name forms that file searches try on a case-sensitive host

enum tfilesearchvariant : uint8_t {
  fsv_as_written,  // the name as written (value 1)
  fsv_lower_case,  // in lower case (value 2)
  fsv_upper_case,  // in upper case (value 4)
  fsv_short_name,  // 8.3 names (value 8; no host of this system uses them)
  fsv_count
};
using tfilesearchvariants = tenumset<tfilesearchvariant, fsv_count>;

// All four by default; the reduced file search ("-Ft") keeps the first two.
extern tfilesearchvariants file_search_variants;

// ---------------------------------------------------------------------------
// The directory cache

// Attribute bits of cached entries.  Every entry has fa_archive, so an
// existing entry never has the value 0.
inline constexpr int32_t fa_directory = 0x10;
inline constexpr int32_t fa_archive = 0x20;

// One entry of a case-aware directory: the name as stored on disk.
struct TCachedDirectoryEntry {
  std::string real_name;
  int32_t attributes = 0;
};

// One directory, registered in the cache under its path exactly as given
// (with its trailing separator).
class TCachedDirectory : public TZEHashObject {
public:
  TCachedDirectory(TZEHashObjectList* list, std::string_view path);
  ~TCachedDirectory() override;
  TCachedDirectory(const TCachedDirectory&) = delete;
  TCachedDirectory& operator=(const TCachedDirectory&) = delete;

  // True when the directory has been read; false while the cache is
  // disabled (directory_cache_disabled); otherwise reads it first.
  bool usable();
  // Reads the directory listing into entries (an unreadable directory
  // gives no entries).  "." and ".." are left out; the names are entered
  // in byte order so that wildcard expansion does not depend on the order
  // the file system lists them in.
  void read_directory();

  // The stored attributes of a name of this directory, 0 when absent.
  int32_t attributes_of(std::string_view name) const;
  bool file_exists(std::string_view name);
  bool directory_exists(std::string_view name);
  // Case-aware hosts only (false elsewhere): the file part of path + name
  // looked up without regard to case; found := the directory part followed
  // by the name as stored on disk.
  bool find_case_aware(const std::string& path, const std::string& name, std::string& found);

  // The directory's path (its key in the cache).
  const std::string& path() const { return name(); }
  // Name and attributes of entry index, in listing order.
  std::string_view entry_name(int32_t index) const;
  int32_t entry_attributes(int32_t index) const;

  // Keyed by file name: exact in case-sensitive mode, else in lower case.
  // The data is the attribute value, or a TCachedDirectoryEntry in
  // case-aware mode.
  TViHashList entries;
  bool loaded = false;

private:
  void clear_entries();
  // Whether the data of entries are TCachedDirectoryEntry records (the
  // mode in force when the directory was read).
  bool holds_records_ = false;
  // Whether the keys are lower case.
  bool lower_case_keys_ = false;
};

// The state of a listing through TDirectoryCache::find_first.
struct TCachedSearchRec {
  std::string name;        // as stored on disk
  int32_t attributes = 0;
  std::string pattern;     // the file part of the pattern (not applied)
  TCachedDirectory* directory = nullptr;
  int32_t next_index = 0;
};

class TDirectoryCache {
public:
  TDirectoryCache();
  TDirectoryCache(const TDirectoryCache&) = delete;
  TDirectoryCache& operator=(const TDirectoryCache&) = delete;

  // The cached directory of a directory path (with its trailing separator),
  // created on first use; "" stands for "./".
  TCachedDirectory* directory_of(std::string_view path);
  // Split off the directory part and ask its cached directory.
  bool file_exists(std::string_view file_name);
  bool directory_exists(std::string_view path);
  bool find_case_aware(const std::string& path, const std::string& name, std::string& found);
  // Every entry of the directory of the pattern's directory part, one per
  // call, with its name as stored on disk (the directory is read when it
  // was not yet).  find_next is false after the last entry.
  bool find_first(std::string_view pattern, TCachedSearchRec& search);
  bool find_next(TCachedSearchRec& search);
  void find_close(TCachedSearchRec& search);

  // Owns the cached directories.
  TZETypedHashObjectList<TCachedDirectory> directories{true};
};

// The one cache; created by init_file_utils, freed by done_file_utils.
extern TDirectoryCache* directory_cache;

// ---------------------------------------------------------------------------
// File search

// Whether the file exists (a directory does not count).  When tried files
// are shown (vl_tried), "Searching file <name>... found" or "... not
// found" goes to the comment hook.
bool file_exists_traced(std::string_view name, bool use_cache);
// Whether the directory exists; true for "".  A relative path is taken
// from the current directory.
bool dir_present(std::string_view path, bool use_cache);
// Whether two names name the same file: the same file when both exist,
// else the same absolute path once "." and ".." are resolved.
bool same_file(const std::string& a, const std::string& b);
// Looks for the name in the directory with the host's case rules: on a
// case-sensitive host the name as written, in lower case and in upper case
// (the forms file_search_variants allows).  found := directory + the form
// found, or the bare name when nothing is found.
bool find_file_case(const std::string& directory, const std::string& name, bool use_cache,
                    std::string& found);
// An absolute name is tried unchanged first; then the name in each
// directory of the list (separated by ":" or ";"; empty items are skipped,
// so the current directory is searched only when the list names it).
bool find_file_in_path_string(const std::string& name, std::string_view directories,
                              bool use_cache, std::string& found);
// The normalised name in compiler_exe_path, then along "PATH".
bool find_program(const std::string& name, bool use_cache, std::string& found);
// find_program with the host's executable extension.
bool find_executable(const std::string& name, bool use_cache, std::string& found);

// An ordered list of directories, each normalised with a trailing
// separator; duplicates are recognised without regard to case.
class TSearchPathList : public TCmdStrList {
public:
  TSearchPathList() = default;

  // Adds a ";" (or ":") separated list of directories, at the front (the
  // given order kept at the head) or at the end.  Build macros are
  // replaced; an element "=dir" stands for base + dir; "*" in an element
  // expands to the matching subdirectories; directories that do not exist
  // are not added ("Path "..." not found" at the tried-files level).
  void add_directories(const std::string& paths, bool to_front);
  void add_directories_with_base(const std::string& base, const std::string& paths,
                                 bool to_front);
  // To the front: the other list's directories in their order ahead of
  // this list's (equal entries move); to the end: those not yet present.
  void merge_list(const TSearchPathList& other, bool to_front);
  // find_file_case in each directory in order; found := name when absent.
  bool locate_file(const std::string& name, bool use_cache, std::string& found) const;

private:
  void add_directory(const std::string& dir, bool to_front);
};

// Creates the directory cache and forgets the cached current directory.
void init_file_utils();
void done_file_utils();

// ---------------------------------------------------------------------------
// Names and paths

// Slashes and backslashes become the system's separator; one trailing
// separator is added; without keep_dot, "." and "./" give "" (the current
// directory as an empty prefix).  Lower case unless the system keeps case.
std::string normalise_dir_path(const std::string& path, bool keep_dot);
// The same for the target; a path ending in ":" gets no separator.
std::string normalise_target_dir_path(const std::string& path, bool keep_dot);
// Separators fixed; lower case unless the system keeps case.
std::string normalise_file_name(const std::string& name);
std::string normalise_target_file_name(const std::string& name);

// The current directory with a trailing separator, read once per run.
const std::string& cached_current_dir();
// The current directory is read again at the next use (after a change of
// directory).
void forget_cached_current_dir();
// "." followed by the system's separator.
std::string current_dir_prefix(const tsysteminfo& system);
// The path begins with a slash or a backslash.
bool starts_at_root(std::string_view path);
// Removes a directory (one trailing separator is dropped first); true
// when the removal succeeded.
bool delete_directory(const std::string& path);
std::string backslashes_to_slashes(const std::string& s);
// The name with the extension of its file part replaced by the extension,
// or the extension added when the file part has none.  A slash and a
// backslash both end the directory part.
std::string with_extension(const std::string& name, const std::string& extension);
// Without a space: before := s, after := "".
void split_at_first_space(const std::string& s, std::string& before, std::string& after);
// This host has no short path form: the path unchanged.
std::string host_short_path(const std::string& path);
// What the host's system calls take: a name (a path component) of at most
// path_component_max bytes, a path of at most path_length_max bytes.
inline constexpr std::size_t path_component_max = 255;
inline constexpr std::size_t path_length_max = 4095;
// Whether the system can take the path as it is written.
bool path_within_limits(std::string_view path);
// Fatal message 11070 (a name too long) or 11071 (the path too long) when
// the system cannot take the path; file and folder names are never cut.
void check_path_limits(const std::string& path);

// ---------------------------------------------------------------------------
// The files of a run
//
// Every file the compile reads is noted when it becomes known, and every
// file it writes is claimed before anything is written to it; an output
// that is one of the noted files stops the compile with fatal message
// 11069, naming both, before the output is written or extended.  Files are
// the same by identity (device and inode) where both exist, else by their
// normalised paths, so an output opened before an input is found is still
// recognised.
//   cf_read:    a source, an include file, a resource, an object or a
//               library named to link, a file the options name to read
//               (response, configuration, message and feedback files);
//               never written.
//   cf_rebuilt: a unit's unit file, object or assembler file; its own
//               module may write it again, the others and the link read it.
//   cf_linked:  the linked module, its map and its debug file, written
//               last from the objects, and the other files of the whole
//               run (scripts, the definition file, the message and
//               feedback files, the information file, listings and logs).
// A conflict is an output onto a cf_read file, an output onto a cf_rebuilt
// file of another module, or a cf_linked output onto any cf_rebuilt file.
// What the option reader notes lasts for the run (until
// forget_option_files); the rest lasts for one compile (until
// forget_compile_files).
enum tcompilefilerole : uint8_t { cf_read, cf_rebuilt, cf_linked };
// A message file that is an output: when it is refused, it is given up
// (give_up_message_file) before the refusal is reported.
enum tmessagefilekind : uint8_t { mfk_none, mfk_redirect, mfk_bug_report };
// Notes a file of the module with that unit_index (0: of none) that the
// compile reads.
void note_read_file(const std::string& name, uint16_t owner, tcompilefilerole role);
// Notes a file the module with that unit_index (0: none) writes.
void claim_written_file(const std::string& name, uint16_t owner, tcompilefilerole role);
// The module's outputs claimed before no longer hold their names.
void forget_claims_of(uint16_t owner);
// A file of the whole compile that is written: claim_written_file with
// owner 0 and cf_linked.
void claim_output_file(const std::string& name);
// The option reader's inputs and outputs, kept for the run.
void note_option_input(const std::string& name);
void claim_option_output(const std::string& name, tmessagefilekind message_file = mfk_none);
// The message file of that kind claimed before is no longer written.
void release_option_output(tmessagefilekind message_file);
// Stops the compile with message 11069 when the file about to be written
// is a noted cf_read file; notes nothing.  Every writer of an output file
// passes through it (the staged outputs of base/cstreams.h do so in
// staged_output_name), so that no output replaces an input even where no
// claim was made for it.
void check_output_file(const std::string& name);
// Forgets what was noted for the compile; the option reader's notes stay.
void forget_compile_files();
// Forgets everything.
void forget_option_files();

// ---------------------------------------------------------------------------
// Quoting for shells

// The text as one word for the shell of the script type, unchanged when it
// needs no quoting.  For script_unix this is the POSIX form: single quotes
// around the text, a single quote inside written as '\'' and nothing else
// escaped, so that no character of a file name (quotes, ";", blanks, line
// ends, "$", "`") can change what the shell runs; the empty text becomes
// ''.  The other types use double quotes.
std::string quote_for_script_type(const std::string& s, tscripttype script);
// With the effective script type; the short form cuts the result to 255
// characters.
std::string quote_short_for_script(const std::string& s);
std::string quote_for_script(const std::string& s);
// A relative file name that begins with "-" as "./" and the name, so that
// a tool does not read it as an option; any other name unchanged.
std::string path_as_tool_argument(const std::string& name);

// A command line in the quoting of the script type split into its
// arguments, with the quoting removed and nothing expanded.  Unix: blanks
// separate; a backslash outside quotes takes the next character; single
// quotes keep everything; double quotes keep everything but "\" before
// "\", """, "$", "`" and a line end.  Other types: blanks separate; double
// quotes group; \" stands for a double quote.
std::vector<std::string> split_command_line(const std::string& command_line, tscripttype script);
// A Unix command line converted to the double-quote form: its arguments,
// each quoted as for script_dos, joined by spaces.
std::string unquote_shell_string(const std::string& s);

// ---------------------------------------------------------------------------
// Running programs.  Programs start with an argument vector (no shell);
// the program is searched along "PATH" when its name has no "/".  A
// program that cannot be started raises std::system_error (an
// operating-system error) whose code is the system's error number.  A
// program ended by a signal gives 128 + the signal number.

enum texecuteflag : uint8_t {
  ef_inherit_handles,  // the child inherits the open handles (always so on this host)
  ef_count
};
using texecuteflags = tenumset<texecuteflag, ef_count>;

// Runs the program with the arguments of the command line, split with
// split_command_line for the effective script type.  Shows
// "Executing "<program>" with command line "<command line>"" at the
// invoked-tools level (vl_tools) first.
int32_t execute_program(const std::string& program, const std::string& command_line,
                        texecuteflags flags = {});
// The same with the arguments given one by one (shown joined by spaces).
int32_t execute_program_args(const std::string& program, const std::vector<std::string>& arguments,
                             texecuteflags flags = {});
// The same with the program's standard output going to the open
// descriptor (-1: the compiler's own).
int32_t execute_program_args_to(const std::string& program,
                                const std::vector<std::string>& arguments, int output_fd);
// Runs a command line the compiler composed (names quoted with
// quote_for_script) through "/bin/sh -c"; shows
// "Executing "<command>" with zeSystem call" at the invoked-tools level.
// The shell's exit code; 127 when the shell cannot be started.
int32_t execute_shell_command(const std::string& command);

#endif
