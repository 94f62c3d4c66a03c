/*
 * Supplies general services to the rest of the compiler: macro expansion in text, finding the
 * program's own directory, a weighted string map, start-up and shutdown hooks, and conversions for
 * times, GUIDs and version numbers. Some results pass through globals. find_exe_path reads
 * program_argument0 and fills compiler_exe_path, which expand_build_macros later inserts, so the
 * path has to be found before text naming it is expanded. Hooks collect in one registry that is
 * created on demand, walked in registration order and freed at program end. Parsers report bad
 * input through a false result and do not throw.
 */
#include "base/globutil.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <sys/time.h>
#include <unistd.h>

#include "base/clists.h"
#include "base/globals.h"

bool memory_left_to_process_exit = false;

// ---------------------------------------------------------------------------
// Small text helpers (ASCII case rules, as everywhere in name handling)

namespace {

inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string lower_text(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ascii_lower(c);
  return r;
}

std::string upper_text(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ascii_upper(c);
  return r;
}

// Whether text holds pattern_upper at pos, without regard to case.
bool matches_at(const std::string& text, std::size_t pos, std::string_view pattern_upper) {
  // Needs pos to be no greater than text.size(), because the unsigned subtraction would otherwise
  // wrap to a huge length and let the loop read past the end.
  if (text.size() - pos < pattern_upper.size()) return false;
  for (std::size_t k = 0; k < pattern_upper.size(); ++k)
    if (ascii_upper(text[pos + k]) != pattern_upper[k]) return false;
  return true;
}

// Replaces every occurrence of pattern_upper (compared without regard to
// case) by value, scanning left to right; the inserted values are not
// searched again.
void replace_all_nocase(std::string& text, std::string_view pattern_upper, std::string_view value) {
  std::size_t pos = 0;
  const std::size_t n = pattern_upper.size();
  // Adding on the left keeps the test right for a text shorter than the pattern, where text.size()
  // - n would wrap. The pattern must not be empty: it would match at every position and the loop
  // would not end.
  while (pos + n <= text.size()) {
    if (matches_at(text, pos, pattern_upper)) {
      text.replace(pos, n, value);
      // Stepping over the inserted value stops a value that contains its own pattern from being
      // expanded forever.
      pos += value.size();
    } else {
      ++pos;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Versions

std::string short_version_text() { return zek_version_text; }
std::string long_version_text() { return zek_full_version_text; }

// ---------------------------------------------------------------------------
// Build macros

void default_target_names(ttargetnames& names) {
  names.cpu_name = "wasm32";
  names.os_name = "wasip1";
  names.full_name = "wasm32-wasip1";
  // An empty subtarget makes expand_build_macros use full_name alone for the target macro.
  names.subtarget_name.clear();
  names.abi_name = abi_info_table[abi_default].name;
  names.use_8_3 = false;
}

// Replaceable hook that describes the target. expand_build_macros calls it without a null test, so
// it must point to a function whenever text with a "$" is expanded.
ttargetnamesquery target_names_query = default_target_names;

namespace {

// Expands "$NAME$" references to environment variables from left to right.
// Each variable that is set replaces every occurrence of its reference in
// the rest of the text.  The first reference to a variable that is not set
// ends the search for new names: later references to names not yet expanded
// stay as they are, while later occurrences of names already expanded are
// still replaced.  The inserted values are not searched again.
void expand_environment_references(std::string& text) {
  // Copies text into result piece by piece, remembering each variable found. With A set to x,
  // "$A$/$a$" becomes "x/x": the first reference is looked up as A, and the second matches the
  // stored "$A$" without regard to case, so the environment is not asked again.
  struct texpanded {
    std::string upper_reference;  // "$NAME$", upper-cased
    std::string value;
  };
  std::vector<texpanded> expanded;
  std::string result;
  std::size_t pos = 0;   // the text before pos is in result
  std::size_t scan = 0;  // where the next "$" is looked for
  bool new_names = true;
  for (;;) {
    const std::size_t first = text.find('$', scan);
    if (first == std::string::npos) break;
    const texpanded* hit = nullptr;
    for (const texpanded& e : expanded)
      if (matches_at(text, first, e.upper_reference)) {
        // Points into the vector, so it holds only until the next push_back; it is used up within
        // this round of the loop.
        hit = &e;
        break;
      }
    std::size_t after = 0;
    if (hit != nullptr) {
      after = first + hit->upper_reference.size();
    } else {
      // Once new names are no longer taken, only the names already
      // expanded are looked for.
      const std::size_t second = new_names ? text.find('$', first + 1) : std::string::npos;
      if (second == std::string::npos) {
        // With nothing expanded yet there are no known names left to look for, so the text can
        // stay as it is.
        if (expanded.empty()) break;
        new_names = false;
        // Moves on by one character only, since the next "$" may itself open a reference that is
        // already known. pos stays behind, so the skipped text is still copied later.
        scan = first + 1;
        continue;
      }
      const std::string name = text.substr(first + 1, second - first - 1);
      // An empty name, from "$$", is treated like a variable that is not set. The lookup uses the
      // name as written; only the stored reference is upper-cased.
      const char* env = name.empty() ? nullptr : std::getenv(name.c_str());
      if (env == nullptr) {
        if (expanded.empty()) break;
        new_names = false;
        scan = first + 1;
        continue;
      }
      expanded.push_back({upper_text(text.substr(first, second - first + 1)), env});
      hit = &expanded.back();
      after = second + 1;
    }
    result.append(text, pos, first - pos);
    result += hit->value;
    // Both positions jump past the reference in the source text. The value went into result, which
    // is not scanned.
    pos = scan = after;
  }
  if (expanded.empty()) return;
  // Adds the tail after the last replaced reference.
  result.append(text, pos, std::string::npos);
  text = std::move(result);
}

}  // namespace

void expand_build_macros(std::string& text, bool expand_environment) {
  // Every macro and reference starts with "$", so text without one skips the target query and all
  // the passes.
  if (text.find('$') == std::string::npos) return;

  ttargetnames target;
  target_names_query(target);

  replace_all_nocase(text, "$ZEKVERSION", short_version_text());
  replace_all_nocase(text, "$ZEKFULLVERSION", long_version_text());
  replace_all_nocase(text, "$ZEKDATE", zek_build_date);
  replace_all_nocase(text, "$ZEKCPU", target.cpu_name);
  replace_all_nocase(text, "$ZEKOS", target.os_name);
  replace_all_nocase(text, "$ZEKBINDIR", compiler_exe_path);
  if (target.use_8_3) {
    replace_all_nocase(text, "$ZEKTARGET", target.os_name);
  } else if (!target.subtarget_name.empty()) {
    // For example, full name "wasm32-wasip1" with subtarget "ABC" gives "wasm32-wasip1-abc".
    replace_all_nocase(text, "$ZEKTARGET",
                       target.full_name + "-" + lower_text(target.subtarget_name));
  } else {
    replace_all_nocase(text, "$ZEKTARGET", target.full_name);
  }
  replace_all_nocase(text, "$ZEKSUBARCH",
                     lower_text(cpu_type_names[startup_settings.target_cpu_kind]));
  replace_all_nocase(text, "$ZEKABI", lower_text(target.abi_name));
  replace_all_nocase(text, "$ZEKMEMORYMODEL", "flat");
  const char* localbase = std::getenv("LOCALBASE");
  replace_all_nocase(text, "$FREEBSD_LOCALBASE",
                     (localbase && *localbase) ? localbase : "/usr/local");

  // Runs last because its references also begin with "$". In "$ZEKCPU/$HOME$" an earlier run would
  // pair the first two dollar signs, look for a variable named "ZEKCPU/" and stop taking new names
  // when it is not set.
  if (expand_environment) expand_environment_references(text);
}

// ---------------------------------------------------------------------------
// The compiler's own directory

std::string compiler_exe_path;
// The name the program was started by. find_exe_path falls back on it, so it must be set before
// that call to have an effect.
std::string program_argument0;

namespace {

// The directory in the host's form with one trailing separator; an empty
// directory stays empty.
std::string as_directory(std::string dir) {
  if (dir.empty()) return dir;
  for (char& c : dir)
    if (c == '\\') c = '/';
  if (dir.back() != '/') dir += '/';
  return dir;
}

// The directory part of a path, with its trailing separator.
std::string directory_part(const std::string& path) {
  const std::size_t p = path.rfind('/');
  // The separator is kept, so "/bin/zek" gives "/bin/" and "/zek" gives "/". A bare name gives an
  // empty string, which sends find_exe_path on to the PATH search.
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// The directory of "PATH" that holds an executable file of that name.
std::string find_in_exec_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    // An empty PATH element stands for the current directory.
    if (dir.empty()) dir = ".";
    dir = as_directory(std::move(dir));
    const std::string candidate = dir + name;
    std::error_code ec;
    // Both tests are needed: directories usually carry the execute permission too, so access alone
    // would accept a directory of that name. The error code overload keeps unreadable entries from
    // throwing.
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return dir;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

}  // namespace

void find_exe_path() {
  std::string dir;
  // Sources are tried from most to least explicit, each only while dir is still empty: the
  // environment override, the running executable, the directory in program_argument0, then PATH.
  // If all fail, compiler_exe_path ends up empty.
  if (const char* env = std::getenv("QUR_EXEC_PATH"); env && *env) dir = env;
  if (dir.empty()) {
    // The running executable itself, whatever name it was started by.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) dir = exe.parent_path().string();
  }
  if (dir.empty()) dir = directory_part(program_argument0);
  if (dir.empty() && !program_argument0.empty()) dir = find_in_exec_path(program_argument0);
  compiler_exe_path = as_directory(std::move(dir));
}

// ---------------------------------------------------------------------------
// TLinkStrMap

namespace {

// A decimal int32 with an optional sign and nothing else.
bool decimal_int32(std::string_view text, int32_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars accepts a leading minus but not a plus, so the plus is skipped here.
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  auto [end, error] = std::from_chars(first, last, value);
  // The first test rejects values outside int32, the second rejects trailing characters, as in
  // "12x".
  return error == std::errc() && end == last;
}

}  // namespace

void TLinkStrMap::append_entry(const std::string& key, const std::string& value, int32_t weight) {
  // The first entry for a key wins: a later one is dropped with its value and weight. This keeps
  // keys unique, which the lookups through position_of rely on.
  if (position_of(key) >= 0) return;
  if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() + 10);
  items_.push_back(TLinkRec{key, value, weight});
}

bool TLinkStrMap::add_key_value(const std::string& text) {
  // Splits at the first "=", so "a=b=c" gives key "a" and value "b=c". The result tells only
  // whether there was an "="; it is true even when the key was already present and nothing was
  // added.
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  append_entry(text.substr(0, eq), text.substr(eq + 1), 1000);
  return true;
}

bool TLinkStrMap::add_key_weight(const std::string& text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  int32_t weight = 0;
  // The weight is checked before anything is added, so a bad number leaves the map unchanged.
  if (!decimal_int32(std::string_view(text).substr(eq + 1), weight)) return false;
  append_entry(text.substr(0, eq), std::string(), weight);
  return true;
}

void TLinkStrMap::add_key_list(const std::string& list, int32_t weight) {
  // Without this test an empty list would add one entry with an empty key. Empty parts inside a
  // list are kept: "a,,b" adds "a", an empty key and "b".
  if (list.empty()) return;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    // For the last part comma is npos, and substr cuts the oversized count at the end of the list.
    append_entry(list.substr(start, comma - start), std::string(), weight);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

void TLinkStrMap::set_weight(const std::string& key, int32_t weight) {
  const int32_t p = position_of(key);
  if (p >= 0) items_[p].weight = weight;
}

// An empty result can mean either a missing key or an entry without a value; position_of tells the
// two apart.
std::string TLinkStrMap::value_of(const std::string& key) const {
  const int32_t p = position_of(key);
  return p >= 0 ? items_[p].value : std::string();
}

int32_t TLinkStrMap::position_of(const std::string& key) const {
  for (std::size_t k = 0; k < items_.size(); ++k)
    if (items_[k].key == key) return static_cast<int32_t>(k);
  return -1;
}

TLinkRec TLinkStrMap::entry_at(int32_t index) const {
  // An index out of range gives a default record instead of an error.
  if (index < 0 || index >= count()) return TLinkRec{};
  return items_[index];
}

void TLinkStrMap::order_by_weight() {
  // Sorts in place by exchange, lowest weight first. Entries of equal weight can change their
  // relative order: a=2, b=2, c=1 ends as c, b, a, because c swaps places with a.
  const std::size_t n = items_.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (items_[j].weight < items_[i].weight) std::swap(items_[i], items_[j]);
}

void TLinkStrMap::expand_list(TCmdStrList& list, TLinkStrMap& target) {
  // Empties list while working. A string that is a key here is replaced by the comma-separated
  // parts of its value, and an unknown string passes through as itself. A known key with an empty
  // value therefore adds nothing, and duplicates collapse in target.
  while (!list.is_empty()) {
    const std::string s = list.take_first_string();
    const int32_t p = position_of(s);
    if (p >= 0)
      target.add_key_list(items_[p].value, 1000);
    else
      target.append_entry(s, std::string(), 1000);
  }
}

void TLinkStrMap::take_weights(const TLinkStrMap& other) {
  // Only weights of keys found in both maps change; no entries are added or removed.
  for (TLinkRec& rec : items_) {
    const int32_t p = other.position_of(rec.key);
    if (p >= 0) rec.weight = other.items_[p].weight;
  }
}

// ---------------------------------------------------------------------------
// Init and done registry

namespace {

// Created on the first registration; the records are owned by it.
TZETypedList<tinitdoneentry>* init_done_registry = nullptr;

// Frees the registry when the program ends.
struct tinitdoneregistryguard {
  ~tinitdoneregistryguard() { release_init_done_registry(); }
} init_done_registry_guard;

}  // namespace

void register_init_done(tinitdoneproc init, tinitdoneproc done) {
  // The pointer is null before any dynamic initialisation starts, so constructors of globals can
  // register too, in whatever order they run.
  if (!init_done_registry) init_done_registry = new TZETypedList<tinitdoneentry>();
  init_done_registry->append(new tinitdoneentry{init, done});
}

void run_init_procedures() {
  if (!init_done_registry) return;
  // count() is read again each round, so a hook registered by a running init procedure is reached
  // in the same pass.
  for (int32_t k = 0; k < init_done_registry->count(); ++k) {
    const tinitdoneentry* entry = init_done_registry->item_at(k);
    if (entry->init) entry->init();
  }
}

void run_done_procedures() {
  if (!init_done_registry) return;
  // Runs in registration order, the same as for the init procedures, not in reverse.
  for (int32_t k = 0; k < init_done_registry->count(); ++k) {
    const tinitdoneentry* entry = init_done_registry->item_at(k);
    if (entry->done) entry->done();
  }
}

void release_init_done_registry() {
  if (!init_done_registry) return;
  for (tinitdoneentry* entry : *init_done_registry) delete entry;
  delete init_done_registry;
  // With the pointer back at null, a second call, such as the guard's at program end, returns at
  // once, and a new registration would start a fresh list.
  init_done_registry = nullptr;
}

// ---------------------------------------------------------------------------
// Date, time, environment, numbers

std::string two_digit_text(int32_t value) {
  std::string text = std::to_string(value);
  // Pads 7 to "07"; longer numbers are not cut, so 123 stays "123".
  if (value < 10) text.insert(0, 1, '0');
  return text;
}

namespace {

std::string time_of(const std::tm& t) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

std::string date_of(const std::tm& t) {
  char buffer[48];
  // tm_year counts from 1900 and tm_mon from 0, so 124, 0 and 5 print as "2024/01/05".
  std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday);
  return buffer;
}

std::tm local_time_of(std::time_t when) {
  std::tm t{};
  // The reentrant form fills the caller's own struct instead of the static buffer that localtime
  // shares between calls.
  localtime_r(&when, &t);
  return t;
}

}  // namespace

std::string current_time_text() { return time_of(local_time_of(std::time(nullptr))); }

std::string current_date_text() { return date_of(local_time_of(std::time(nullptr))); }

std::string format_file_time(int32_t file_time) {
  // -1 marks a missing file and has to be tested before the unsigned reading below, which would
  // turn it into a date in 2106.
  if (file_time == -1) return "Not Found";
  // File times are seconds since 1970 stored in 32 bits; read unsigned so
  // that times past 2038 come out right.
  const std::tm t = local_time_of(static_cast<std::time_t>(static_cast<uint32_t>(file_time)));
  return date_of(t) + " " + time_of(t);
}

double time_to_seconds(int32_t hour, int32_t minute, int32_t second, int32_t millisecond) {
  // 1:02:03.500 gives 3600 + 120 + 3 + 0.5 = 3723.5. The sum is made in float, so late in the day,
  // from 65536 seconds on, results fall on steps of 1/128 second.
  const float seconds = static_cast<float>(hour) * 3600.0f + static_cast<float>(minute) * 60.0f +
                        static_cast<float>(second) + static_cast<float>(millisecond) / 1000.0f;
  return seconds;
}

double now_seconds() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  // The result counts from local midnight, so it drops back to 0 there, and differences taken
  // across midnight come out negative.
  const std::tm t = local_time_of(now.tv_sec);
  return time_to_seconds(t.tm_hour, t.tm_min, t.tm_sec, static_cast<int32_t>(now.tv_usec / 1000));
}

// Returns null for a variable that is not set. The pointer refers to the environment's own
// storage, so callers must not free it, and release_env_pchar has nothing to do.
const char* env_value_pchar(const std::string& name) { return std::getenv(name.c_str()); }

void release_env_pchar(const char*) {}

bool double_is_finite(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  // The mask selects the 11 exponent bits of an IEEE double. They are all ones only for infinities
  // and NaNs; 1.0 leaves 0x3FF0000000000000 and so counts as finite.
  return (bits & 0x7FF0000000000000ULL) != 0x7FF0000000000000ULL;
}

// ---------------------------------------------------------------------------
// GUIDs

namespace {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads count hexadecimal digits at pos; false when one is not a digit.
bool read_hex(const std::string& text, std::size_t pos, std::size_t count, uint32_t& value) {
  // The caller must make sure that pos + count lies within text. Up to 8 digits fit; "1F" gives 1,
  // then 1 * 16 + 15 = 31. After a failure value holds the digits read so far.
  value = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const int d = hex_digit_value(text[pos + k]);
    if (d < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

}  // namespace

bool parse_guid(const std::string& text, tguid& guid) {
  // Empty text is accepted as the all-zero GUID.
  if (text.empty()) {
    guid = tguid{};
    return true;
  }
  // The length is 32 digits, 4 hyphens and 2 braces. Testing it first keeps the fixed positions
  // here and in the read_hex calls inside the text.
  if (text.size() != 38 || text[0] != '{' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-' || text[37] != '}')
    return false;
  // Fields are collected in a local, so guid keeps its old value when a digit is bad.
  tguid result;
  uint32_t v = 0;
  if (!read_hex(text, 1, 8, v)) return false;
  result.d1 = v;
  if (!read_hex(text, 10, 4, v)) return false;
  result.d2 = static_cast<uint16_t>(v);
  if (!read_hex(text, 15, 4, v)) return false;
  result.d3 = static_cast<uint16_t>(v);
  // The last two groups are stored as single bytes in text order: 2 from the group at 20, then 6
  // from the group at 25.
  for (std::size_t k = 0; k < 2; ++k) {
    if (!read_hex(text, 20 + 2 * k, 2, v)) return false;
    result.d4[k] = static_cast<uint8_t>(v);
  }
  for (std::size_t k = 0; k < 6; ++k) {
    if (!read_hex(text, 25 + 2 * k, 2, v)) return false;
    result.d4[2 + k] = static_cast<uint8_t>(v);
  }
  guid = result;
  return true;
}

std::string guid_to_text(const tguid& guid) {
  // Holds the 38 characters and the terminating zero. The output is in upper case and in the form
  // parse_guid reads back.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer,
                "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.d1, guid.d2, guid.d3,
                guid.d4[0], guid.d4[1], guid.d4[2], guid.d4[3], guid.d4[4], guid.d4[5],
                guid.d4[6], guid.d4[7]);
  return buffer;
}

// ---------------------------------------------------------------------------
// Operating-system versions

uint32_t pack_os_version(uint32_t major, uint32_t minor, uint32_t revision) {
  // Each number is kept to its field so that one cannot spill into another.
  return ((major & 0xFFu) << 24) | ((minor & 0xFFFFu) << 8) | (revision & 0xFFu);
}

void tversion::setup(const std::string& version_name, uint32_t major, uint32_t minor,
                     uint32_t revision) {
  name = version_name.substr(0, 255);
  // The major number sits in the top 8 bits, the minor in the middle 16 and the revision in the
  // low 8, so comparing packed values orders versions. For example, 10.15.7 becomes 0x0A000F07.
  packed = pack_os_version(major, minor, revision);
}

void tversion::setup_empty() {
  name.clear();
  // Zero is also what 0.0.0 packs to, so an empty version compares equal to that and below every
  // other.
  packed = 0;
}

namespace {
// Compares instead of subtracting, since an unsigned difference would wrap when a is the smaller.
int32_t compare_packed(uint32_t a, uint32_t b) { return a > b ? 1 : (a < b ? -1 : 0); }
}  // namespace

int32_t tversion::compare(const tversion& other) const {
  // Only the numbers count; two versions with different names can compare equal.
  return compare_packed(packed, other.packed);
}

int32_t tversion::compare_with(uint32_t major, uint32_t minor, uint32_t revision) const {
  // Packs the arguments the same way as setup, so oversized numbers are cut to the same fields on
  // both sides.
  return compare_packed(packed, pack_os_version(major, minor, revision));
}
