#ifndef ZEK_BASE_GLOBUTIL_H
#define ZEK_BASE_GLOBUTIL_H

// Small services of the global unit: the build macros inside texts, the
// compiler's own directory, weighted key/value maps for linker data, the
// registry of unit initialisation and finalisation procedures, date, time
// and GUID texts, and the version object of operating-system versions.

#include <cstdint>
#include <string>
#include <vector>

class TCmdStrList;

// ---------------------------------------------------------------------------
// Versions and build values

// The compiler's version text and the build date.
inline constexpr const char* zek_version_text = "3.3.1";
inline constexpr const char* zek_full_version_text = "3.3.1";
inline constexpr const char* zek_build_date = "2026/10/15";

std::string short_version_text();
std::string long_version_text();

// ---------------------------------------------------------------------------
// Build macros

// The names of the selected target that the build macros and the default
// description use.  The target registry installs its own query
// (target_names_query) when it starts; until then the names of the default
// target, wasm32-wasip1, answer.
struct ttargetnames {
  std::string cpu_name;        // "$ZEKCPU": the target processor's name
  std::string os_name;         // "$ZEKOS": the target's short name, lower case
  std::string full_name;       // cpu name + "-" + os name
  std::string subtarget_name;  // the subtarget given on the command line, if any
  std::string abi_name;        // the target ABI's name as in the ABI table
  bool use_8_3 = false;        // the host or the target uses 8.3 file names
};
using ttargetnamesquery = void (*)(ttargetnames& names);
extern ttargetnamesquery target_names_query;
// The query in place until the target registry installs its own.
void default_target_names(ttargetnames& names);

// Replaces the build macros ("$ZEKVERSION", "$ZEKTARGET", ...) everywhere in
// the text, without regard to case.  With expand_environment set, "$NAME$"
// references to environment variables are replaced too: every occurrence
// of each set variable's reference, the names taken left to right until
// the first reference to a variable that is not set; the inserted values
// are not expanded again.
void expand_build_macros(std::string& text, bool expand_environment);

// ---------------------------------------------------------------------------
// The compiler's own directory

// The compiler's directory, with a trailing separator.
extern std::string compiler_exe_path;
// The program's own path as started (process argument 0); the main program
// sets it before set_global_defaults runs.
extern std::string program_argument0;

// Sets compiler_exe_path: "QUR_EXEC_PATH" when set, else the directory of
// the running executable (/proc/self/exe), else the directory part of
// program_argument0, else the directory along "PATH" that holds a program
// of that name.
void find_exe_path();

// ---------------------------------------------------------------------------
// Memory at the end of the process

// True when the process ends after this compile.  Then the large structures
// whose release would only give memory back (the linker's image, the main
// module's assembler data, the modules at the end of the compile) are left
// to the process exit; files they hold are still closed.  The compiler's
// main program sets it, except in builds with AddressSanitizer, whose leak
// checks must see every release path run.
extern bool memory_left_to_process_exit;

// ---------------------------------------------------------------------------
// Weighted key/value maps

struct TLinkRec {
  std::string key;
  std::string value;
  int32_t weight = 0;
};

// Keys are unique and compared exactly.
class TLinkStrMap {
public:
  TLinkStrMap() = default;

  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  void clear() { items_.clear(); }

  // Adds the entry unless the key is present; a present key keeps its
  // value and weight.
  void append_entry(const std::string& key, const std::string& value, int32_t weight);
  // "key=value": adds the key with weight 1000; false without "=".
  bool add_key_value(const std::string& text);
  // "key=number": adds the key with an empty value and the number as
  // weight; false without "=" or when the number does not convert.
  bool add_key_weight(const std::string& text);
  // Adds every item of the comma list (empty ones too) with an empty value.
  void add_key_list(const std::string& list, int32_t weight);
  void set_weight(const std::string& key, int32_t weight);
  std::string value_of(const std::string& key) const;
  int32_t position_of(const std::string& key) const;
  // A copy of the entry; an empty record for an index out of range.
  TLinkRec entry_at(int32_t index) const;
  // Sorts by ascending weight; entries of equal weight may change places.
  void order_by_weight();
  // Moves every string of the list (which ends empty) into target: a
  // string that is a key here adds this key's value as a comma list,
  // any other string is added itself; all with weight 1000.
  void expand_list(TCmdStrList& list, TLinkStrMap& target);
  // Each entry whose key is also in other takes other's weight.
  void take_weights(const TLinkStrMap& other);

private:
  std::vector<TLinkRec> items_;  // capacity grows by 10 entries
};

// ---------------------------------------------------------------------------
// Init and done registry

using tinitdoneproc = void (*)();

struct tinitdoneentry {
  tinitdoneproc init = nullptr;
  tinitdoneproc done = nullptr;
};

// Appends a pair to the registry; either procedure may be nil.
void register_init_done(tinitdoneproc init, tinitdoneproc done);
// Call every registered init (done) procedure in registration order.
void run_init_procedures();
void run_done_procedures();
// Frees the registry records (the unit's finalisation).
void release_init_done_registry();

// ---------------------------------------------------------------------------
// Date, time, environment, numbers

// Decimal text with a leading "0" below 10.
std::string two_digit_text(int32_t value);
// "hh:mm:ss" and "yyyy/mm/dd" of the local clock.
std::string current_time_text();
std::string current_date_text();
// "yyyy/mm/dd hh:mm:ss" of a 32-bit file time, "Not Found" for -1.
std::string format_file_time(int32_t file_time);
// hour*3600 + minute*60 + second + millisecond/1000, in single precision.
double time_to_seconds(int32_t hour, int32_t minute, int32_t second, int32_t millisecond);
// time_to_seconds of the local clock.
double now_seconds();
// The value of an environment variable, nil when unset; the release does
// nothing on this host.
const char* env_value_pchar(const std::string& name);
void release_env_pchar(const char* value);
// False for infinities and NaNs.
bool double_is_finite(double value);

// ---------------------------------------------------------------------------
// GUIDs

struct tguid {
  uint32_t d1 = 0;
  uint16_t d2 = 0;
  uint16_t d3 = 0;
  uint8_t d4[8] = {};

  bool operator==(const tguid&) const = default;
};

// Reads "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (either case); the empty
// text gives the zero GUID.  False for any other text.
bool parse_guid(const std::string& text, tguid& guid);
// The 38-character form with upper-case digits.
std::string guid_to_text(const tguid& guid);

// ---------------------------------------------------------------------------
// Operating-system versions

// major shl 24 or minor shl 8 or revision.
uint32_t pack_os_version(uint32_t major, uint32_t minor, uint32_t revision);

struct tversion {
  std::string name;  // at most 255 characters
  uint32_t packed = 0;

  void setup(const std::string& version_name, uint32_t major, uint32_t minor, uint32_t revision);
  void setup_empty();
  // 1 when this one is newer, -1 when older, 0 when equal.
  int32_t compare(const tversion& other) const;
  int32_t compare_with(uint32_t major, uint32_t minor, uint32_t revision) const;
  bool has_name() const { return !name.empty(); }
};

#endif
