/*
 * Finds files, directories and programs under the host's file-name rules, and turns names, paths
 * and command lines into the form a system or its command interpreter expects. A search joins a
 * directory and a name in find_file_case, tries the spellings the case rules allow, and asks
 * either stat or the directory cache, which answers from a listing read beforehand. Directories
 * carry their trailing separator, so joining is plain concatenation. init_file_utils creates the
 * global cache and done_file_utils drops it; without it the existence tests go to the file system.
 * The last part quotes and splits command lines by script type and runs programs, waiting for
 * their exit code.
 */
#include "base/cfileutl.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "base/comphook.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "msgidx.h"

extern char** environ;

// ---------------------------------------------------------------------------
// System rules and globals

tfilesearchvariants file_search_variants{fsv_as_written, fsv_lower_case, fsv_upper_case,
                                         fsv_short_name};

// Null before init_file_utils and after done_file_utils, so code that uses it has to test it
// first.
TDirectoryCache* directory_cache = nullptr;

namespace {

// The fields of a system description, with this host's rules while the
// description is not set.
bool system_is_set(const tsysteminfo& system) { return !system.name.empty(); }

// A description that is set but has a zero separator also gets the slash.
char system_dir_sep(const tsysteminfo& system) {
  return system_is_set(system) && system.dir_sep != '\0' ? system.dir_sep : '/';
}

// Three kinds of system follow from this and the next function: case-sensitive, case-aware (names
// match in either case but keep their spelling), and neither, where names are lowered. A
// description that is not set counts as case-sensitive and not as case-aware.
bool system_case_sensitive(const tsysteminfo& system) {
  return !system_is_set(system) || system.flags.contains(tf_files_case_sensitive);
}

bool system_case_aware(const tsysteminfo& system) {
  return system_is_set(system) && system.flags.contains(tf_files_case_aware);
}

// Names of the system are kept as written (not lowered).
bool system_keeps_case(const tsysteminfo& system) {
  return system_case_sensitive(system) || system_case_aware(system);
}

tscripttype system_script(const tsysteminfo& system) {
  return system_is_set(system) ? system.script : script_unix;
}

}  // namespace

bool host_files_case_sensitive() { return system_case_sensitive(source_info); }

bool host_files_case_aware() { return system_case_aware(source_info); }

char host_dir_sep() { return system_dir_sep(source_info); }

// Quoting and splitting both take their rules from here, so a line quoted for the linking system
// is split by the same rules.
tscripttype effective_script_type() {
  return active_settings.global_switch_set.contains(cs_link_on_target)
             ? system_script(target_info)
             : system_script(source_info);
}

namespace {

// The current directory, read once (see cached_current_dir).
std::string current_dir_cache;

// The directory part of a path, with its trailing separator ("" when the
// path has no separator), and the part after it.
std::string_view directory_part(std::string_view path) {
  // "src/a.pas" gives "src/" here and "a.pas" in file_part. Both return views into the argument,
  // which has to outlive them.
  const std::size_t p = path.rfind(host_dir_sep());
  return p == std::string_view::npos ? std::string_view() : path.substr(0, p + 1);
}

std::string_view file_part(std::string_view path) {
  const std::size_t p = path.rfind(host_dir_sep());
  return p == std::string_view::npos ? path : path.substr(p + 1);
}

std::string lower_copy(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = lower_char(c);
  return r;
}

std::string upper_copy(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper_char(c);
  return r;
}

// File-system questions without the cache and without tracing.
bool stat_is_file(std::string_view name) {
  struct stat st;
  // stat needs a terminated string, hence the copy of the view. It follows links, and whatever
  // exists and is not a directory counts as a file, devices and pipes included.
  return ::stat(std::string(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool stat_is_directory(std::string_view name) {
  struct stat st;
  return ::stat(std::string(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether tried files are shown (vl_tried); show_tried passes a text to the
// comment hook at that level.
bool tried_files_shown() { return verbosity_accepts(vl_tried); }

void show_tried(const std::string& text) { comment_hook(vl_tried, text); }

// The attribute value stored as the data of a hash-list item.
void* attributes_as_data(int32_t attributes) {
  // The number itself is stored in the pointer, with nothing allocated. attributes_of takes a null
  // pointer for a missing name, so a stored value must not be zero; read_directory puts fa_archive
  // into each one.
  return reinterpret_cast<void*>(static_cast<intptr_t>(attributes));
}

int32_t data_as_attributes(void* data) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
}

}  // namespace

// ---------------------------------------------------------------------------
// TCachedDirectory

TCachedDirectory::TCachedDirectory(TZEHashObjectList* list, std::string_view path)
    : TZEHashObject(list, path) {}

TCachedDirectory::~TCachedDirectory() { clear_entries(); }

// holds_records_ tells whether the data pointers are owned records or plain numbers, so it must
// still describe the present entries when this runs.
void TCachedDirectory::clear_entries() {
  if (holds_records_)
    for (int32_t i = 0; i < entries.count(); ++i)
      delete static_cast<TCachedDirectoryEntry*>(entries.data_at(static_cast<uint64_t>(i)));
  entries.release_all();
}

// Reads the listing at the first question. The switch that disables the cache prevents that
// reading, but a directory already loaded, for example by find_first, goes on answering from its
// listing.
bool TCachedDirectory::usable() {
  if (loaded) return true;
  if (active_settings.directory_cache_disabled) return false;
  read_directory();
  return true;
}

void TCachedDirectory::read_directory() {
  // Set before the directory is opened: one that cannot be opened then stays as an empty listing
  // and is not tried again at each question.
  loaded = true;
  // Has to come before holds_records_ changes, since the old entries are freed according to the
  // old value.
  clear_entries();
  const bool case_sensitive = host_files_case_sensitive();
  // A case-aware host needs the real spelling besides the lowered key, so its entries are records.
  // The other hosts store the bare attributes, under the lowered name or the name as written.
  holds_records_ = !case_sensitive && host_files_case_aware();
  lower_case_keys_ = !case_sensitive;

  DIR* dir = ::opendir(path().c_str());
  if (dir == nullptr) return;
  const int fd = ::dirfd(dir);
  std::vector<std::pair<std::string, int32_t>> listed;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view entry_name(e->d_name);
    bool is_directory;
    switch (e->d_type) {
      case DT_DIR:
        is_directory = true;
        break;
      case DT_REG:
      case DT_FIFO:
      case DT_CHR:
      case DT_BLK:
      case DT_SOCK:
        is_directory = false;
        break;
      default: {
        // Links and unknown kinds: what the entry stands for decides, as it
        // does for a search without the cache; a dangling link is no file.
        struct stat st;
        // The descriptor belongs to the open directory and lets the bare entry name be resolved
        // without building a path. The flags of 0 make the call follow links.
        if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;
        is_directory = S_ISDIR(st.st_mode);
        break;
      }
    }
    if (is_directory && (entry_name == "." || entry_name == "..")) continue;
    listed.emplace_back(entry_name, is_directory ? (fa_archive | fa_directory) : fa_archive);
  }
  ::closedir(dir);

  // Sorting by name gives the listing a fixed byte order in place of whatever order the file
  // system delivers, so directories found through a wildcard come out the same on each run.
  std::sort(listed.begin(), listed.end());
  entries.resize_storage(listed.size());
  for (auto& [entry_name, attributes] : listed) {
    if (holds_records_) {
      // The key is made before the name is moved into the record on the next line.
      std::string key = lower_copy(entry_name);
      entries.append(key, new TCachedDirectoryEntry{std::move(entry_name), attributes});
    } else if (lower_case_keys_) {
      entries.append(lower_copy(entry_name), attributes_as_data(attributes));
    } else {
      entries.append(entry_name, attributes_as_data(attributes));
    }
  }
}

// The name has to be folded just as read_directory folded the keys, or the lookup misses. The
// answer 0 means that the directory has no such entry.
int32_t TCachedDirectory::attributes_of(std::string_view name) const {
  void* data;
  if (lower_case_keys_) {
    data = entries.lookup(lower_copy(name));
  } else {
    data = entries.lookup(name);
  }
  if (data == nullptr) return 0;
  return holds_records_ ? static_cast<TCachedDirectoryEntry*>(data)->attributes
                        : data_as_attributes(data);
}

// Expects a bare entry name. When the listing may not be used, the name is appended to the
// directory's path, which therefore has to end in a separator.
bool TCachedDirectory::file_exists(std::string_view name) {
  if (!usable()) {
    std::string full(path());
    full += name;
    return stat_is_file(full);
  }
  const int32_t attributes = attributes_of(name);
  return attributes != 0 && (attributes & fa_directory) == 0;
}

bool TCachedDirectory::directory_exists(std::string_view name) {
  if (!usable()) {
    std::string full(path());
    full += name;
    return stat_is_directory(full);
  }
  // A missing name has attributes 0 and so fails this test as well.
  return (attributes_of(name) & fa_directory) != 0;
}

// Answers with the spelling on disk: if the listing holds "Unit1.pas", a search for "UNIT1.PAS" in
// "src/" finds "src/Unit1.pas". This object has to be the directory part of path and name joined,
// as TDirectoryCache arranges.
bool TCachedDirectory::find_case_aware(const std::string& path, const std::string& name,
                                       std::string& found) {
  if (host_files_case_sensitive() || !host_files_case_aware()) return false;
  // Passing false for the cache matters: with true, find_file_case would come back here through
  // the global cache and the two would call each other without end.
  if (!usable() || !holds_records_) return find_file_case(path, name, false, found);
  const std::string full = path + name;
  const auto* entry =
      static_cast<const TCachedDirectoryEntry*>(entries.lookup(lower_copy(file_part(full))));
  if (entry == nullptr || (entry->attributes & fa_directory) != 0) return false;
  found.assign(directory_part(full));
  found += entry->real_name;
  return true;
}

// The index runs from 0 to the entry count minus 1. The view points into the stored entry, so it
// ends with the listing. On a host that is neither case-sensitive nor case-aware the name comes
// back lowered.
std::string_view TCachedDirectory::entry_name(int32_t index) const {
  if (holds_records_)
    return static_cast<const TCachedDirectoryEntry*>(entries.data_at(static_cast<uint64_t>(index)))
        ->real_name;
  return entries.name_of(static_cast<uint64_t>(index));
}

int32_t TCachedDirectory::entry_attributes(int32_t index) const {
  void* data = entries.data_at(static_cast<uint64_t>(index));
  return holds_records_ ? static_cast<TCachedDirectoryEntry*>(data)->attributes
                        : data_as_attributes(data);
}

// ---------------------------------------------------------------------------
// TDirectoryCache

TDirectoryCache::TDirectoryCache() = default;

// An empty path means the current directory and is looked up as "./" on a host with slashes. The
// local string is declared outside the condition because path goes on viewing it until the return.
TCachedDirectory* TDirectoryCache::directory_of(std::string_view path) {
  std::string current;
  if (path.empty()) {
    current = current_dir_prefix(source_info);
    path = current;
  }
  if (TCachedDirectory* dir = directories.lookup(path)) return dir;
  return new TCachedDirectory(&directories, path);
}

bool TDirectoryCache::file_exists(std::string_view file_name) {
  return directory_of(directory_part(file_name))->file_exists(file_part(file_name));
}

bool TDirectoryCache::directory_exists(std::string_view path) {
  // "/usr/lib" is answered by looking up "lib" in the listing of "/usr/", so one listing serves
  // the questions about its subdirectories.
  const std::string_view last = file_part(path);
  // The root, a path ending in a separator, "." and ".." name a directory
  // that the listing of their parent does not hold.
  if (last.empty() || last == "." || last == "..")
    return path.empty() || stat_is_directory(path);
  return directory_of(directory_part(path))->directory_exists(last);
}

bool TDirectoryCache::find_case_aware(const std::string& path, const std::string& name,
                                      std::string& found) {
  // The name may hold directories of its own, so the split is made on the joined text: "src/" with
  // "sub/a.pas" asks the directory "src/sub/".
  const std::string full = path + name;
  return directory_of(directory_part(full))->find_case_aware(path, name, found);
}

bool TDirectoryCache::find_first(std::string_view pattern, TCachedSearchRec& search) {
  search.directory = directory_of(directory_part(pattern));
  // Enumeration has no stat to fall back on, so the listing is read here even when the cache is
  // disabled.
  if (!search.directory->loaded) search.directory->read_directory();
  // The file part is recorded but not compared with the entries: find_next delivers each entry in
  // turn, and the caller does the matching, as add_directories_with_base does.
  search.pattern.assign(file_part(pattern));
  search.next_index = 0;
  return find_next(search);
}

bool TDirectoryCache::find_next(TCachedSearchRec& search) {
  // The end of the listing, an empty directory and a record that was never started all answer
  // false and leave the name and attributes as they were.
  if (search.directory == nullptr || search.next_index >= search.directory->entries.count())
    return false;
  search.name.assign(search.directory->entry_name(search.next_index));
  search.attributes = search.directory->entry_attributes(search.next_index);
  ++search.next_index;
  return true;
}

// The search record holds an index and a pointer to a cached directory, so there is nothing to
// release.
void TDirectoryCache::find_close(TCachedSearchRec&) {}

// ---------------------------------------------------------------------------
// File search

bool file_exists_traced(std::string_view name, bool use_cache) {
  const bool found =
      use_cache && directory_cache ? directory_cache->file_exists(name) : stat_is_file(name);
  if (tried_files_shown()) {
    std::string text("Searching file ");
    text += name;
    text += found ? "... found" : "... not found";
    show_tried(text);
  }
  return found;
}

// Existing files are compared by device and inode, so two links to one file count as the same. If
// just one exists they differ. If neither exists the resolved paths are compared, and a path that
// cannot be resolved counts as different. An empty name matches nothing.
bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa;
  struct stat sb;
  const bool a_exists = ::stat(a.c_str(), &sa) == 0;
  const bool b_exists = ::stat(b.c_str(), &sb) == 0;
  if (a_exists && b_exists) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (a_exists != b_exists) return false;
  std::error_code error;
  const std::filesystem::path pa = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const std::filesystem::path pb = std::filesystem::weakly_canonical(b, error);
  if (error) return false;
  return pa == pb;
}

bool dir_present(std::string_view path, bool use_cache) {
  if (path.empty()) return true;
  std::string full;
  // A relative path is made absolute first, so the cache is asked by the full directory name.
  if (!starts_at_root(path)) full = cached_current_dir();
  full += path;
  // Without its trailing separator the last part can be looked up in the parent's listing;
  // TDirectoryCache sends a path that ends in one to stat. The root "/" is kept whole by the size
  // test.
  if (full.size() > 1 && full.back() == '/') full.pop_back();
  return use_cache && directory_cache ? directory_cache->directory_exists(full)
                                      : stat_is_directory(full);
}

namespace {

// One try of directory + name.  Through the cache, and when nothing is
// traced, a name without a directory part is looked up directly in the
// directory's entry list, so that a miss costs no string building.
bool try_form(const std::string& directory, std::string_view name, bool use_cache,
              std::string& candidate) {
  const char sep = host_dir_sep();
  // The direct lookup needs a directory ending in a separator and a bare name. Otherwise the join
  // could shift the boundary between the two, as "src/a" with "b.pas" means "ab.pas" in "src/", so
  // the other route joins them and splits again. A traced search takes that route too, because it
  // reports each try.
  if (use_cache && directory_cache && !tried_files_shown() &&
      (directory.empty() || directory.back() == sep) &&
      name.find(sep) == std::string_view::npos) {
    if (!directory_cache->directory_of(directory)->file_exists(name)) return false;
    candidate = directory;
    candidate += name;
    return true;
  }
  candidate = directory;
  candidate += name;
  return file_exists_traced(candidate, use_cache);
}

}  // namespace

bool find_file_case(const std::string& directory, const std::string& name, bool use_cache,
                    std::string& found) {
  std::string candidate;
  // On a case-sensitive host up to three spellings are tried, in this order: "Unit1.pas",
  // "unit1.pas", "UNIT1.PAS". The chosen variants decide which of them take part, and a folded
  // form equal to the name is skipped, which saves a repeated try.
  if (host_files_case_sensitive()) {
    if (file_search_variants.contains(fsv_as_written) &&
        try_form(directory, name, use_cache, candidate)) {
      found = std::move(candidate);
      return true;
    }
    if (file_search_variants.contains(fsv_lower_case)) {
      const std::string lower = lower_copy(name);
      if (lower != name && try_form(directory, lower, use_cache, candidate)) {
        found = std::move(candidate);
        return true;
      }
    }
    if (file_search_variants.contains(fsv_upper_case)) {
      const std::string upper = upper_copy(name);
      if (upper != name && try_form(directory, upper, use_cache, candidate)) {
        found = std::move(candidate);
        return true;
      }
    }
  } else if (!host_files_case_aware()) {
    // Names on such a host are stored lowered, so this one form is enough.
    if (try_form(directory, lower_copy(name), use_cache, candidate)) {
      found = std::move(candidate);
      return true;
    }
  } else if (use_cache && directory_cache) {
    // The cache supplies the real spelling, while the uncached branch below returns the name as it
    // was asked for.
    if (directory_cache->find_case_aware(directory, name, found)) return true;
  } else if (try_form(directory, name, use_cache, candidate)) {
    found = std::move(candidate);
    return true;
  }
  // After a miss the caller gets the bare name, without the directory.
  found = name;
  return false;
}

bool find_file_in_path_string(const std::string& name, std::string_view directories,
                              bool use_cache, std::string& found) {
  // A rooted name is tried as it stands first; if that fails, it still goes through the
  // directories.
  if (starts_at_root(name) && file_exists_traced(name, use_cache)) {
    found = name;
    return true;
  }
  while (!directories.empty()) {
    // Both separators are accepted, and empty items are skipped: "/usr/bin::/bin" tries
    // "/usr/bin/" and then "/bin/". An item "." normalises to nothing, so the bare name is tried.
    const std::size_t end = directories.find_first_of(":;");
    const std::string_view item = directories.substr(0, end);
    directories.remove_prefix(end == std::string_view::npos ? directories.size() : end + 1);
    if (item.empty()) continue;
    if (find_file_case(normalise_dir_path(std::string(item), false), name, use_cache, found))
      return true;
  }
  found = name;
  return false;
}

bool find_program(const std::string& name, bool use_cache, std::string& found) {
  const std::string program = normalise_file_name(name);
  // The compiler's own directory goes before "PATH", so a tool installed beside the compiler wins
  // over one of the same name elsewhere.
  if (!compiler_exe_path.empty() && !starts_at_root(program) &&
      find_file_case(compiler_exe_path, program, use_cache, found))
    return true;
  const char* path = std::getenv("PATH");
  // getenv answers null for an unset variable, and a string view must not be built from null.
  if (find_file_in_path_string(program, path ? path : "", use_cache, found)) return true;
  found = name;
  return false;
}

bool find_executable(const std::string& name, bool use_cache, std::string& found) {
  std::string program = name;
  if (!source_info.exe_ext.empty()) {
    const std::size_t dot = program.rfind('.');
    const std::size_t sep = program.rfind(host_dir_sep());
    // A dot counts as the start of an extension only after the last separator. With exe_ext
    // ".exe", "tool.bin" becomes "tool.exe", but "a.b/tool" becomes "a.b/tool.exe". The old dot is
    // erased too, so exe_ext has to bring its own.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) program.erase(dot);
    program += source_info.exe_ext;
  }
  return find_program(program, use_cache, found);
}

// ---------------------------------------------------------------------------
// TSearchPathList

void TSearchPathList::add_directory(const std::string& dir, bool to_front) {
  // Adding at the front moves a directory that is already present, while adding at the back leaves
  // it where it is. The old item is deleted before dir is used again, so dir must not refer to a
  // string held in this list.
  TCmdStrListItem* present = locate_string_any_case(dir);
  if (to_front) {
    if (present) {
      unlink_item(present);
      delete present;
    }
    prepend_string(dir);
  } else if (!present) {
    append_string(dir);
  }
}

void TSearchPathList::add_directories(const std::string& paths, bool to_front) {
  add_directories_with_base(std::string(), paths, to_front);
}

void TSearchPathList::add_directories_with_base(const std::string& base, const std::string& paths,
                                                bool to_front) {
  std::string s = paths;
  expand_build_macros(s, false);
  // Done after the macros are expanded, so separators that come out of a macro divide the list as
  // well.
  std::replace(s.begin(), s.end(), ':', ';');
  const std::string& current = cached_current_dir();
  const std::string prefix = current_dir_prefix(source_info);
  const char sep = host_dir_sep();
  const bool case_sensitive = host_files_case_sensitive();

  // A cache of its own when the global one does not exist (yet).
  std::unique_ptr<TDirectoryCache> own_cache;
  TDirectoryCache* cache = directory_cache;
  if (cache == nullptr) {
    own_cache = std::make_unique<TDirectoryCache>();
    cache = own_cache.get();
  }

  while (!s.empty()) {
    std::string element;
    // Elements are taken from the end when they go to the front, since each one lands before the
    // last: "a;b;c" adds c, b, a and leaves a, b, c.
    if (to_front) {
      const std::size_t p = s.rfind(';');
      if (p == std::string::npos) {
        element.swap(s);
      } else {
        element = s.substr(p + 1);
        s.erase(p);
      }
    } else {
      const std::size_t p = s.find(';');
      if (p == std::string::npos) {
        element.swap(s);
      } else {
        element = s.substr(0, p);
        s.erase(0, p + 1);
      }
    }
    element = trim_blanks_string(element);
    unquote_string(element);
    // A leading "=" stands for the base: with base "/opt/sys/", "=lib" becomes "/opt/sys/lib/".
    // The base is put in front unchanged, so it has to end in a separator.
    if (!element.empty() && element[0] == '=')
      element = base + normalise_dir_path(element.substr(1), false);
    if (element.empty()) {
      element = prefix;
    } else {
      // Separators first, so that "." and ".." written with backslashes
      // are resolved too.
      element = normalise_dir_path(element, true);
      // Made absolute, reduced, then shortened again, so that different spellings of a directory
      // become one string and duplicates are noticed. With the current directory "/w/p/",
      // "../p/src" becomes "/w/p/../p/src/", then "/w/p/src/", and ends as "./src/".
      if (!starts_at_root(element)) element.insert(0, current);
      element = std::filesystem::path(element).lexically_normal().string();
      if (element.back() != sep) element += sep;
      if (element.compare(0, current.size(), current) == 0)
        element.replace(0, current.size(), prefix);
    }

    const std::size_t star = element.find('*');
    if (star != std::string::npos) {
      const std::string before = element.substr(0, star);
      const std::string remainder = element.substr(star + 1);
      const std::size_t p = before.rfind(sep);
      const std::string dir = p == std::string::npos ? std::string() : before.substr(0, p + 1);
      const std::string name_prefix =
          case_sensitive ? before.substr(dir.size()) : lower_copy(before.substr(dir.size()));
      bool any_subdirectory = false;
      std::vector<std::string> candidates;
      TCachedSearchRec search;
      if (cache->find_first(dir + "*", search)) {
        do {
          if ((search.attributes & fa_directory) == 0) continue;
          // Set before the prefix is compared, so the message below concerns a directory without
          // subdirectories, not one whose subdirectories fail to match.
          any_subdirectory = true;
          const std::string compared = case_sensitive ? search.name : lower_copy(search.name);
          // An empty prefix matches each name, and a name shorter than the prefix compares as
          // different.
          if (compared.compare(0, name_prefix.size(), name_prefix) != 0) continue;
          std::string candidate = dir + search.name + remainder;
          if (!remainder.empty() && !dir_present(candidate, true)) continue;
          // Candidates already in the list keep their place there. The new ones are collected
          // first because the order of insertion depends on to_front.
          if (locate_string_any_case(candidate) == nullptr) candidates.push_back(std::move(candidate));
        } while (cache->find_next(search));
      }
      cache->find_close(search);
      if (!any_subdirectory && tried_files_shown())
        show_tried("Path \"" + element + "\" not found");
      // At the front the candidates keep their listing order too.
      if (to_front) {
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) prepend_string(*it);
      } else {
        for (const std::string& candidate : candidates) append_string(candidate);
      }
    } else if (dir_present(element, true)) {
      // Without a star the directory has to exist to be added; a missing one is dropped, with a
      // message when tried files are shown.
      add_directory(element, to_front);
    } else if (tried_files_shown()) {
      show_tried("Path \"" + element + "\" not found");
    }
  }
}

void TSearchPathList::merge_list(const TSearchPathList& other, bool to_front) {
  // Merging a list into itself would change the links being walked and pass add_directory a string
  // of an item it deletes.
  if (&other == this) return;
  if (to_front) {
    // Walked from the end because each item goes to the front: merging x, y before a gives x, y,
    // a.
    for (TLinkedListItem* item = other.last; item; item = item->previous)
      add_directory(static_cast<TCmdStrListItem*>(item)->str, true);
  } else {
    for (TLinkedListItem* item = other.first; item; item = item->next)
      add_directory(static_cast<TCmdStrListItem*>(item)->str, false);
  }
}

bool TSearchPathList::locate_file(const std::string& name, bool use_cache,
                                  std::string& found) const {
  // The first directory that has the file wins, so the order of the list is the search order.
  for (TLinkedListItem* item = first; item; item = item->next)
    if (find_file_case(static_cast<TCmdStrListItem*>(item)->str, name, use_cache, found))
      return true;
  found = name;
  return false;
}

void init_file_utils() {
  // Starts afresh: the current directory is read again at its next use and the old listings go.
  // Pointers into the old cache, such as those in a search record, end here.
  forget_cached_current_dir();
  delete directory_cache;
  directory_cache = new TDirectoryCache();
}

void done_file_utils() {
  delete directory_cache;
  directory_cache = nullptr;
}

// ---------------------------------------------------------------------------
// Names and paths

namespace {

std::string normalise_dir_for(const tsysteminfo& system, std::string path, bool keep_dot,
                              bool target_form) {
  if (path.empty()) return path;
  const char sep = system_dir_sep(system);
  for (char& c : path)
    if ((c == '/' || c == '\\') && c != sep) c = sep;
  // Tested after the separators are unified, so ".\" is recognised as well. With keep_dot false
  // the current directory becomes an empty string, which joins with a name to give the bare name.
  if (!keep_dot && (path == "." || (path.size() == 2 && path[0] == '.' && path[1] == sep)))
    return std::string();
  // The path cannot be empty here, so back() is valid. The target form leaves "c:" alone, because
  // "c:/" would name the root of the drive and not its current directory.
  if (path.back() != sep && !(target_form && path.back() == ':')) path += sep;
  if (!system_keeps_case(system)) path = lower_string(std::move(path));
  return path;
}

// Unlike the directory form, this adds no separator and leaves a leading "./" in place.
std::string normalise_name_for(const tsysteminfo& system, std::string name) {
  if (!system_keeps_case(system)) name = lower_string(std::move(name));
  const char sep = system_dir_sep(system);
  for (char& c : name)
    if ((c == '/' || c == '\\') && c != sep) c = sep;
  return name;
}

}  // namespace

std::string normalise_dir_path(const std::string& path, bool keep_dot) {
  return normalise_dir_for(source_info, path, keep_dot, false);
}

std::string normalise_target_dir_path(const std::string& path, bool keep_dot) {
  return normalise_dir_for(target_info, path, keep_dot, true);
}

std::string normalise_file_name(const std::string& name) {
  return normalise_name_for(source_info, name);
}

std::string normalise_target_file_name(const std::string& name) {
  return normalise_name_for(target_info, name);
}

const std::string& cached_current_dir() {
  // If the current directory cannot be read, the cache stays empty, the caller gets an empty
  // string and the next call tries again. A later change of directory goes unnoticed until
  // forget_cached_current_dir.
  if (current_dir_cache.empty()) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (!ec) current_dir_cache = normalise_dir_path(cwd.string(), true);
  }
  return current_dir_cache;
}

void forget_cached_current_dir() { current_dir_cache.clear(); }

std::string current_dir_prefix(const tsysteminfo& system) {
  // The braces make a string of two characters; parentheses would take the dot as a repeat count.
  return std::string{'.', system_dir_sep(system)};
}

// Either slash counts on each host. A drive letter does not: "c:\x" is not rooted by this test.
bool starts_at_root(std::string_view path) {
  return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

bool delete_directory(const std::string& path) {
  std::string dir = path;
  if (!dir.empty() && dir.back() == host_dir_sep()) dir.pop_back();
  // rmdir removes a directory only when it is empty, so false may simply mean that it still has
  // entries.
  return ::rmdir(dir.c_str()) == 0;
}

std::string backslashes_to_slashes(const std::string& s) {
  std::string r = s;
  std::replace(r.begin(), r.end(), '\\', '/');
  return r;
}

// A dot in a directory name is no extension: with ".o", "a.b/c" becomes "a.b/c.o" and "x.pas"
// becomes "x.o". The new extension brings its own dot, and an empty one just strips the old.
std::string with_extension(const std::string& name, const std::string& extension) {
  const std::size_t separator = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  const bool has_extension =
      dot != std::string::npos && (separator == std::string::npos || dot > separator);
  return (has_extension ? name.substr(0, dot) : name) + extension;
}

void split_at_first_space(const std::string& s, std::string& before, std::string& after) {
  const std::size_t p = s.find(' ');
  if (p == std::string::npos) {
    // Assigned before the other argument is cleared, since s may be that very string.
    before = s;
    after.clear();
  } else {
    // Copies first: s may be one of the out arguments.
    std::string head = s.substr(0, p);
    std::string tail = s.substr(p + 1);
    before = std::move(head);
    after = std::move(tail);
  }
}

std::string host_short_path(const std::string& path) { return path; }

// Both limits are inclusive and count bytes. The parts between slashes are measured one by one:
// "ab//c" has parts of 2, 0 and 1, so a doubled slash does no harm.
bool path_within_limits(std::string_view path) {
  if (path.size() > path_length_max) return false;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end - start > path_component_max) return false;
    start = end + 1;
  }
  return true;
}

void check_path_limits(const std::string& path) {
  if (path_within_limits(path)) return;
  // The total length is tested again just to pick the message. After either message the function
  // throws, so it returns normally only for an acceptable path.
  if (path.size() > path_length_max)
    emit_message_2args(msg_option_path_too_long, path, decimal_text(path_length_max));
  else
    emit_message_2args(msg_option_path_name_too_long, path, decimal_text(path_component_max));
  throw ECompilerAbort();
}

// ---------------------------------------------------------------------------
// Quoting

namespace {

// Characters that make a word need quoting.
const tcharset dos_specials{'!', '#', '$', '%', '&', '\'', '(', ')', '*',
                            '@', '^', '`', '{', '}', '~'};
// Built from the set above it, so the definitions have to stay in this order: objects of one
// source file are initialised from top to bottom.
const tcharset other_specials = dos_specials + tcharset{':', '\\'};
// The POSIX shell's: the above, the double quote, and the operators,
// redirections and patterns.
const tcharset unix_specials =
    other_specials + tcharset{'"', ';', '|', '<', '>', '?', '[', ']', '='};

bool is_control(unsigned char c) { return c < 32 || c == 127; }

std::string quote_posix(const std::string& s) {
  // An empty word has to be quoted, or it would vanish from the command line.
  bool needs_quoting = s.empty();
  for (char ch : s) {
    // Bytes from 128 up may be negative in a plain char and would then fail the test for 128 and
    // above.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (ch == ' ' || is_control(c) || c >= 128 || unix_specials.contains(ch)) {
      needs_quoting = true;
      break;
    }
  }
  if (!needs_quoting) return s;
  std::string r;
  r.reserve(s.size() + 2);
  r += '\'';
  for (char ch : s) {
    // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
    // written and the quoting opened again: it's becomes 'it'\''s'.
    if (ch == '\'')
      r += "'\\''";
    else
      r += ch;
  }
  r += '\'';
  return r;
}

}  // namespace

std::string quote_for_script_type(const std::string& s, tscripttype script) {
  if (script == script_unix) return quote_posix(s);
  // The quoted form is built during the scan and dropped if nothing called for quotes. An empty
  // string therefore stays empty here, whereas quote_posix returns a pair of quotes.
  const tcharset& specials = script == script_dos ? dos_specials : other_specials;
  std::string r;
  r.reserve(s.size() + 2);
  r += '"';
  bool needs_quoting = false;
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '"') {
      r += "\\\"";
      needs_quoting = true;
      continue;
    }
    r += ch;
    if (ch == ' ' || is_control(c) || c >= 128 || specials.contains(ch)) needs_quoting = true;
  }
  if (!needs_quoting) return s;
  r += '"';
  return r;
}

std::string quote_short_for_script(const std::string& s) {
  std::string r = quote_for_script_type(s, effective_script_type());
  if (r.size() > short_string_max_length) r.resize(short_string_max_length);
  return r;
}

std::string quote_for_script(const std::string& s) {
  return quote_for_script_type(s, effective_script_type());
}

std::string path_as_tool_argument(const std::string& name) {
  // A name such as "-x.o" would be read as an option by many tools; "./-x.o" names the same file
  // and is not.
  if (name.empty() || name[0] != '-') return name;
  return "./" + name;
}

namespace {

// Splits by the shell's quoting rules without expanding variables or patterns. Adjacent pieces
// join, so a'b c'"d" is the single word "ab cd". in_word is kept apart from the text because a
// quoted empty string is a word too.
std::vector<std::string> split_posix(const std::string& s) {
  std::vector<std::string> args;
  std::string word;
  bool in_word = false;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '\\' && i + 1 < n && s[i + 1] == '\n') {
      ++i;  // a line continuation
      continue;
    }
    if (is_blank(c)) {
      if (in_word) {
        args.push_back(std::move(word));
        word.clear();
        in_word = false;
      }
      continue;
    }
    in_word = true;
    if (c == '\\') {
      if (i + 1 < n)
        word += s[++i];
      else
        word += c;
    } else if (c == '\'') {
      // Up to the closing quote the text is taken literally, backslashes included. A quote that is
      // never closed runs to the end of the string. The loop's own increment then steps over the
      // quote.
      const std::size_t close = s.find('\'', i + 1);
      const std::size_t end = close == std::string::npos ? n : close;
      word.append(s, i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      ++i;
      while (i < n && s[i] != '"') {
        // Inside double quotes a backslash escapes just these characters; before another one it
        // stays in the word. An escaped newline disappears.
        if (s[i] == '\\' && i + 1 < n &&
            (s[i + 1] == '\\' || s[i + 1] == '"' || s[i + 1] == '$' || s[i + 1] == '`' ||
             s[i + 1] == '\n')) {
          if (s[i + 1] != '\n') word += s[i + 1];
          i += 2;
        } else {
          word += s[i++];
        }
      }
    } else {
      word += c;
    }
  }
  if (in_word) args.push_back(std::move(word));
  return args;
}

// Double quotes switch the treatment of blanks on and off and are dropped. A backslash is special
// only before a double quote, so "dir\file" passes unchanged while \" gives a plain quote,
// matching what quote_for_script_type writes.
std::vector<std::string> split_double_quoted(const std::string& s) {
  std::vector<std::string> args;
  std::string word;
  bool in_word = false;
  bool in_quotes = false;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (!in_quotes && is_blank(c)) {
      if (in_word) {
        args.push_back(std::move(word));
        word.clear();
        in_word = false;
      }
      continue;
    }
    in_word = true;
    if (c == '\\' && i + 1 < n && s[i + 1] == '"') {
      word += '"';
      ++i;
    } else if (c == '"') {
      in_quotes = !in_quotes;
    } else {
      word += c;
    }
  }
  if (in_word) args.push_back(std::move(word));
  return args;
}

}  // namespace

std::vector<std::string> split_command_line(const std::string& command_line, tscripttype script) {
  return script == script_unix ? split_posix(command_line) : split_double_quoted(command_line);
}

std::string unquote_shell_string(const std::string& s) {
  std::string r;
  for (const std::string& arg : split_posix(s)) {
    // Each argument adds at least the two quotes of an empty one, so a non-empty result means that
    // a word came before. For example, 'a b' c '' becomes "a b" c "".
    if (!r.empty()) r += ' ';
    r += arg.empty() ? std::string("\"\"") : quote_for_script_type(arg, script_dos);
  }
  return r;
}

// ---------------------------------------------------------------------------
// Running programs

namespace {

void show_tool(const std::string& text) {
  if (verbosity_accepts(vl_tools)) comment_hook(vl_tools, text);
}

// Starts the program with the arguments (the program's name is argument
// 0) and waits for it.  search_path: look the name up along "PATH" when it
// holds no "/".  output_fd: the descriptor that becomes the program's
// standard output, or -1 for the compiler's own.
int32_t run_program(const std::string& program, const std::vector<std::string>& arguments,
                    bool search_path, int output_fd = -1) {
  // The pointers borrow from program and arguments, which stay alive through the call. The two
  // extra places are for the program's name and the closing null that the spawn functions require.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : arguments) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_t* file_actions = nullptr;
  if (output_fd >= 0) {
    int error = ::posix_spawn_file_actions_init(&actions);
    if (error != 0) throw std::system_error(error, std::generic_category(), program);
    file_actions = &actions;
    // The redirection takes place in the child, so the compiler's own standard output is
    // untouched.
    error = ::posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    if (error != 0) {
      ::posix_spawn_file_actions_destroy(&actions);
      throw std::system_error(error, std::generic_category(), program);
    }
  }
  pid_t pid = 0;
  const int error = search_path ? ::posix_spawnp(&pid, program.c_str(), file_actions, nullptr,
                                                 argv.data(), environ)
                                : ::posix_spawn(&pid, program.c_str(), file_actions, nullptr,
                                                argv.data(), environ);
  // Released before the error is tested, so that a failed start does not leak the actions.
  if (file_actions != nullptr) ::posix_spawn_file_actions_destroy(file_actions);
  if (error != 0) throw std::system_error(error, std::generic_category(), program);

  int status = 0;
  // A signal handled by the compiler may interrupt the wait; the child is still running then, so
  // the wait is repeated.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), program);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Follows the shell's convention: a program killed by signal 9 answers 137, which keeps it apart
  // from a normal exit with 9.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

}  // namespace

// The handles are always inherited on this host, so the flags change nothing.
int32_t execute_program(const std::string& program, const std::string& command_line,
                        texecuteflags) {
  show_tool("Executing \"" + program + "\" with command line \"" + command_line + "\"");
  // No shell takes part: the line is split here, and patterns, variables or redirections reach the
  // program as plain text. A program that cannot be started raises std::system_error instead of
  // returning a code.
  return run_program(program, split_command_line(command_line, effective_script_type()), true);
}

int32_t execute_program_args(const std::string& program, const std::vector<std::string>& arguments,
                             texecuteflags) {
  return execute_program_args_to(program, arguments, -1);
}

int32_t execute_program_args_to(const std::string& program,
                                const std::vector<std::string>& arguments, int output_fd) {
  // The joined text serves the message alone. The program receives the vector itself, so an
  // argument holding blanks stays one argument and needs no quoting.
  std::string joined;
  for (const std::string& arg : arguments) {
    if (!joined.empty()) joined += ' ';
    joined += arg;
  }
  show_tool("Executing \"" + program + "\" with command line \"" + joined + "\"");
  return run_program(program, arguments, true, output_fd);
}

int32_t execute_shell_command(const std::string& command) {
  show_tool("Executing \"" + command + "\" with zeSystem call");
  try {
    // The whole command is one argument after "-c", so the shell does the splitting and expansion.
    // Its path is fixed, hence no search along "PATH".
    return run_program("/bin/sh", {"-c", command}, false);
  } catch (const std::system_error&) {
    // A shell that cannot be started gives 127, the code a shell uses for a command it cannot
    // find, so the caller has one kind of failure to handle.
    return 127;
  }
}
