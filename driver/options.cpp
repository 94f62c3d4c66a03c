/*
 * Turns the command line, environment texts and configuration files into startup settings and
 * global compile state. read_arguments drives two passes over the same words: the first takes only
 * options such as target, defines and verbosity, then target defaults and configuration files
 * follow, then the second pass takes everything. interpret_argument and interpret_option send each
 * word to a handler by its second character. Choices that can be settled only after reading wait
 * in the object at current_option, and the closing steps of read_arguments turn them into paths,
 * assembler, linker and alignment. An illegal option leaves by an exception, so handlers need no
 * error results.
 */
#include "driver/options.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/cutils.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "driver/options_target.h"
#include "inlineasm/rabase.h"
#include "msgidx.h"
#include "modules/fpackage.h"
#include "scanner/scanexpr.h"
#include "scanner/switches.h"
#include "symbols/predefmacros.h"

// main stores its own arguments here before the compile starts. Element 0 is the program name, so
// the option words begin at index 1.
int program_argc = 0;
char** program_argv = nullptr;

TOption::TOption(ctor_option_create) {}

const TClassOf<TOption, TOptionClass> toption_class;
// read_arguments creates its option object through this pointer, so pointing it at another class
// descriptor changes which class is created.
const TOptionClass* option_class = &toption_class;
// Set by read_arguments and cleared at its end or by stop_options. check_option_combinations
// accepts null here, but interpret_argument and interpret_option dereference it without a test.
TOption* current_option = nullptr;

// When set, the main configuration file is not looked for, and neither the directories from the
// target's unit variable nor the runtime library folder join the unit search path. The subtarget's
// configuration file is still read.
bool no_default_config = false;
std::string config_file_name;
bool config_file_found = false;
bool subtarget_config_found = false;
std::string subtarget_config_name;
std::string compiler_lib_dir;
// Filled in even when no_default_config keeps the same directory out of the unit search path.
std::string runtime_library_unit_dir;

namespace {

// ---------------------------------------------------------------------------
// Small helpers

void switch_to(tmoduleswitch s, bool on) {
  if (on)
    startup_settings.module_switch_set.include(s);
  else
    startup_settings.module_switch_set.exclude(s);
}

void switch_to(tlocalswitch s, bool on) {
  if (on)
    startup_settings.local_switch_set.include(s);
  else
    startup_settings.local_switch_set.exclude(s);
}

// The switches as the command line and the configuration files set them.
bool startup_global_switch(tglobalswitch s) { return startup_settings.global_switch_set.contains(s); }
bool module_switch(tmoduleswitch s) { return startup_settings.module_switch_set.contains(s); }
bool local_switch(tlocalswitch s) { return startup_settings.local_switch_set.contains(s); }

// An unset variable and an empty one give the same empty string, so callers test only for
// emptiness.
std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Reads a whole text as a 64-bit integer: an optional sign, then decimal
// digits, or "$" / "0x" hexadecimal, "&" octal or "%" binary digits.
bool text_to_int64(const std::string& text, int64_t& value) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!parse_integer_text(text, negative, magnitude)) return false;
  // The negative range reaches one further than the positive one: the magnitude
  // 9223372036854775808 is accepted with a minus sign and refused without it.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (magnitude > limit) return false;
  // The subtraction is done in unsigned arithmetic, where it wraps instead of overflowing. For
  // "-5" it gives 2^64 - 5, which converts to -5, and a magnitude of 2^63 converts to the smallest
  // int64_t.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool plain_file_exists(const std::string& name) {
  // The error_code overload makes an unreadable or missing path count as "no file" instead of
  // throwing. Directories give false too.
  std::error_code ec;
  return std::filesystem::is_regular_file(name, ec);
}

// The directory made absolute and without "." and ".." steps, with a
// trailing separator.
std::string absolute_dir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(dir, ec);
  // Without a usable absolute path the text goes back unchanged, so in this case the trailing
  // separator is not guaranteed.
  if (ec) return dir;
  // The normalisation works on the text alone and does not look at symbolic links:
  // "/opt/bin/../lib/" becomes "/opt/lib/".
  std::string result = path.lexically_normal().string();
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

// Tries one configuration-file candidate, reporting it first.
bool try_config_candidate(const std::string& candidate, std::string& found_path) {
  emit_text(vl_tried, "Configfile search: " + candidate);
  if (!plain_file_exists(candidate)) return false;
  // Written only on success, so a failed search leaves the caller's earlier value in place.
  found_path = candidate;
  return true;
}

void read_process_arguments() {
  for (int i = 1; i < program_argc; ++i) interpret_argument(program_argv[i]);
}

// The string is taken by value because take_command_word eats it from the front; read_arguments
// needs the same text again for the second pass.
void read_command_string(std::string command) {
  std::string word;
  while (take_command_word(command, word)) interpret_argument(word);
}

// The runtime library of a native or the no-exceptions mode sits in a folder
// of its own beside the target's ("wasm32-wasip1-legacy"): a unit file
// records its exception mode, and a compile in another mode refuses it.
// The branchful default (also when no mode is chosen yet) has none.
std::string exception_mode_dir_suffix(const tsettings& settings) {
  // The order of the tests does not matter for a valid command line: check_option_combinations has
  // already stopped the run when more than one mode is set.
  const ttargetswitches& targets = settings.target_switch_set;
  if (targets.contains(ts_wasm_native_legacy_exceptions)) return "-legacy";
  if (targets.contains(ts_wasm_native_exnref_exceptions)) return "-exnref";
  if (targets.contains(ts_wasm_no_exceptions)) return "-noexcept";
  return std::string();
}

// The name of the target's directory below the unit directories.
std::string target_directory_name(const TOption& option) {
  // If either the host or the target is limited to 8.3 names, the short system name is used and a
  // subtarget is left out.
  if (target_info.flags.contains(tf_use_8_3) || source_info.flags.contains(tf_use_8_3))
    return target_os_name;
  // A target "wasm32-wasip1" with the subtarget "Demo" gives "wasm32-wasip1-demo".
  if (!option.subtarget.empty()) return target_full_name + "-" + lower_string(option.subtarget);
  return target_full_name;
}

}  // namespace

// The library folder: ZEKDIR; else the version folder below /usr/local/lib/zek/
// when it exists, else the one beside the compiler's own folder
// (<prefix>/bin/../lib/zek/<version>/, so that an installation under any
// prefix finds its units), else the one below /usr/lib/zek/.
std::vector<std::string> library_dir_candidates() {
  // A ZEKDIR value is the sole candidate. Nothing checks that it exists, and the standard places
  // are not tried as a fallback.
  std::string dir = normalise_dir_path(env_text("ZEKDIR"), false);
  if (!dir.empty()) return {dir};
  const std::string version = short_version_text();
  std::vector<std::string> candidates{"/usr/local/lib/zek/" + version + "/"};
  if (!compiler_exe_path.empty()) {
    // The relative part is appended directly, so compiler_exe_path has to end with a separator.
    // For "/opt/bin/" the result starts with "/opt/lib/zek/".
    std::string beside = absolute_dir(compiler_exe_path + "../lib/zek/" + version + "/");
    if (!beside.empty()) candidates.push_back(beside);
  }
  candidates.push_back("/usr/lib/zek/" + version + "/");
  return candidates;
}

namespace {

std::string default_library_dir() {
  const std::vector<std::string> candidates = library_dir_candidates();
  for (const std::string& candidate : candidates)
    if (dir_present(candidate, false)) return candidate;
  // The result may name a folder that does not exist. The list is never empty, so taking its last
  // element is valid.
  return candidates.back();
}

// Frees the option object when option reading ends, also by an exception.
class toptionreleaser {
public:
  toptionreleaser() = default;
  toptionreleaser(const toptionreleaser&) = delete;
  toptionreleaser& operator=(const toptionreleaser&) = delete;
  // stop_options and the normal end of read_arguments delete the object themselves and leave a
  // null pointer. Deleting null does nothing, so the object is freed once on each way out.
  ~toptionreleaser() {
    delete current_option;
    current_option = nullptr;
  }
};

// ---------------------------------------------------------------------------
// Handlers of the switch options

// -a: keep and annotate the assembler file.
void interpret_asm_listing_option(const std::string& text, std::string& rest) {
  // Every form of the option starts by keeping the assembler file; the letters that follow may
  // take that back, as "-" and "p" do.
  switch_to(cs_asm_leave, true);
  for (std::size_t j = 0; j < rest.size(); ++j) {
    switch (rest[j]) {
      case '-':
        // The "-" resets what is set so far, but the scan goes on. In "-al-n" the "l" is undone
        // and only cs_asm_nodes stays on, without cs_asm_leave.
        for (tglobalswitch s : {cs_asm_leave, cs_asm_pipe, cs_asm_source, cs_asm_regalloc,
                                cs_asm_tempalloc, cs_asm_nodes})
          switch_to(s, false);
        break;
      case 'l': switch_to(cs_asm_source, true); break;
      case 'n': switch_to(cs_asm_nodes, true); break;
      case 'r': switch_to(cs_asm_regalloc, true); break;
      case 'R': switch_to(cs_asm_rtti_source, true); break;
      case 't': switch_to(cs_asm_tempalloc, true); break;
      case 'o':
        // All remaining text belongs to the external assembler option, so it is stored as written
        // and none of it is read as letters.
        asm_extra_option = rest.substr(j + 1);
        return;
      case 'p':
        // Piping replaces keeping the file. After "-ap-" both switches are off, because
        // cs_asm_leave is cleared before the sign is looked at.
        switch_to(cs_asm_leave, false);
        if (j + 1 < rest.size() && rest[j + 1] == '-') {
          // The sign is removed here; otherwise the next round of the loop would take it for the
          // "-" that resets all the listing switches.
          rest.erase(j + 1, 1);
          switch_to(cs_asm_pipe, false);
        } else {
          switch_to(cs_asm_pipe, true);
        }
        break;
      default:  // also "5": no pre-2.25 binutils on WebAssembly
        report_illegal_option(text);
    }
  }
}

// -A: the assembler.
void interpret_assembler_option(TOption& option, const std::string& text,
                                const std::string& rest) {
  if (upper_string(rest) == "DEFAULT") {
    // as_default is only a marker. select_chosen_assembler replaces it with a real assembler
    // later, when the target and its byte order are settled.
    option.chosen_assembler = as_default;
    return;
  }
  const tasm id = find_asm_by_string(rest);
  if (id == as_none) report_illegal_option(text);
  option.chosen_assembler = id;
}

// -b: browser information.
void interpret_browser_option(const std::string& text, std::string& rest) {
  // read_sign also removes the sign, so what is left can only be the local part: "-b" turns on
  // cs_browser, "-bl" both switches, and "-b-" turns both off.
  if (read_sign(rest, 0, text, false)) {
    switch_to(cs_browser, false);
    switch_to(cs_local_browser, false);
  } else {
    switch_to(cs_browser, true);
  }
  if (rest.empty()) return;
  if (rest == "l" || rest == "l+")
    switch_to(cs_local_browser, true);
  else if (rest == "l-")
    switch_to(cs_local_browser, false);
  else
    report_illegal_option(text);
}

// -B: build all.
void interpret_build_option(const std::string& text, std::string& rest) {
  // "-B" and "-B+" build all and "-B-" does not. A different character right after the "B" is
  // refused inside read_sign, and text after a sign by the next check.
  build_all = !read_sign(rest, 0, text, true);
  if (!rest.empty()) report_illegal_option(text);
}

// -CP: a packing setting, name=value.
void interpret_packing_setting(const std::string& text, const std::string& setting) {
  const std::size_t equals = setting.find('=');
  if (equals == std::string::npos) report_illegal_option(text);
  // Only the name is folded to upper case. The value is compared as written, so DEFAULT and NORMAL
  // have to be in capitals.
  const std::string name = upper_string(setting.substr(0, equals));
  const std::string value = setting.substr(equals + 1);
  // The default differs by setting: 0 for PACKSET, 4 for PACKENUM and the value in
  // builtin_settings for PACKRECORD.
  const bool is_default = value == "0" || value == "DEFAULT" || value == "NORMAL";
  if (name == "PACKSET") {
    if (is_default)
      startup_settings.set_alloc_size = 0;
    else if (value == "1" || value == "2" || value == "4" || value == "8")
      startup_settings.set_alloc_size = static_cast<int8_t>(value[0] - '0');
    else
      report_illegal_option(text);
  } else if (name == "PACKENUM") {
    if (is_default)
      startup_settings.enum_pack_size = 4;
    else if (value == "1" || value == "2" || value == "4")
      startup_settings.enum_pack_size = static_cast<int8_t>(value[0] - '0');
    else
      report_illegal_option(text);
  } else if (name == "PACKRECORD") {
    if (is_default)
      startup_settings.record_pack_size = builtin_settings.record_pack_size;
    else if (value == "1" || value == "2" || value == "4" || value == "8")
      startup_settings.record_pack_size = static_cast<int8_t>(value[0] - '0');
    else if (value == "16" || value == "32")
      startup_settings.record_pack_size = static_cast<int8_t>(value == "16" ? 16 : 32);
    else
      report_illegal_option(text);
  } else {
    report_illegal_option(text);
  }
}

// -Ch: minimum heap size, optionally followed by "," and the maximum.
void interpret_heap_size(const std::string& text, const std::string& value) {
  const std::size_t comma = value.find(',');
  int64_t minimum = 0;
  // Without a comma, substr with npos takes the whole text as the minimum. The smallest accepted
  // heap is 1024.
  if (!text_to_int64(value.substr(0, comma), minimum) || minimum <= 1023)
    report_illegal_option(text);
  heap_size = minimum;
  if (comma == std::string::npos) return;
  int64_t maximum = 0;
  if (!text_to_int64(value.substr(comma + 1), maximum)) report_illegal_option(text);
  max_heap_size = maximum;
  // A maximum below the minimum is raised to it after the message: "-Ch4096,2048" ends with both
  // values at 4096.
  if (maximum < minimum) {
    emit_message(msg_scan_the_specified_heapmax_value_is_smaller);
    max_heap_size = heap_size;
  }
}

// -C: code generation and checks.
void interpret_code_option(const std::string& text, std::string& rest) {
  // Letters can be joined because read_sign erases each sign it reads. In "-Cr-o" the "r" turns
  // range checks off, the "-" disappears, and the next round finds "o" and turns overflow checks
  // on.
  for (std::size_t j = 0; j < rest.size(); ++j) {
    // Used by the letters that take a value. They return afterwards, because the rest of the word
    // is the value and not more letters.
    const std::string value = rest.substr(j + 1);
    switch (rest[j]) {
      case '3': switch_to(cs_ieee_errors, !read_sign(rest, j + 1, text, false)); break;
      case 'a': {
        tabi abi;
        if (!abi_of_name(upper_string(value), abi)) report_illegal_option(text);
        // The ABI is stored in the target record and not in the startup settings. As "-Ca" is a
        // first-pass option, this happens in both passes.
        target_info.abi = abi;
        return;
      }
      case 'b':
        // "-Cb" selects big endian and "-Cb-" little endian. The endian symbols are handled at
        // once so that they do not wait for the end of option reading.
        target_info.endian = read_sign(rest, j + 1, text, false) ? endian_little : endian_big;
        define_endian_symbols();
        break;
      case 'c': {
        tproccalloption convention;
        if (!calling_convention_of_name(upper_string(value), convention))
          report_illegal_option(text);
        startup_settings.default_calling_convention = convention;
        return;
      }
      case 'D': switch_to(cs_create_dynamic, !read_sign(rest, j + 1, text, false)); break;
      case 'E': switch_to(cs_check_fpu_exceptions, !read_sign(rest, j + 1, text, false)); break;
      case 'f': {
        tfputype fpu;
        if (!fpu_type_of_name(upper_string(value), fpu)) report_illegal_option(text);
        startup_settings.fpu_kind = fpu;
        return;
      }
      case 'F': {
        tfloattype precision;
        if (!float_precision_of_text(value, precision)) report_illegal_option(text);
        startup_settings.min_float_const_precision = precision;
        // Naming DEFAULT sets a precision but counts as not given, which keeps it apart from a
        // precision the user fixed.
        startup_settings.min_float_const_precision_given = upper_string(value) != "DEFAULT";
        return;
      }
      case 'g': {
        // The sign is read before the target is asked, because it must leave the text even when
        // the switch is ignored. A "-" left behind would be refused as an unknown letter in the
        // next round.
        const bool off = read_sign(rest, j + 1, text, false);
        if (target_info.flags.contains(tf_no_pic_supported))
          emit_message(msg_scan_pic_directive_or_switch_ignored);
        else
          switch_to(cs_create_pic, !off);
        break;
      }
      case 'h':
        interpret_heap_size(text, value);
        return;
      case 'i': switch_to(cs_check_io, !read_sign(rest, j + 1, text, false)); break;
      case 'n': switch_to(cs_link_nolink, !read_sign(rest, j + 1, text, false)); break;
      case 'N': switch_to(cs_check_low_addr_load, !read_sign(rest, j + 1, text, false)); break;
      case 'o': switch_to(cs_check_overflow, !read_sign(rest, j + 1, text, false)); break;
      case 'O': switch_to(cs_check_ordinal_size, !read_sign(rest, j + 1, text, false)); break;
      case 'p':
        if (!set_cpu_type_by_name(upper_string(value), startup_settings))
          report_illegal_option(text);
        return;
      case 'P':
        interpret_packing_setting(text, value);
        return;
      case 'r': switch_to(cs_check_range, !read_sign(rest, j + 1, text, false)); break;
      case 'R': {
        // One sign governs both checks, so "-CR-" also turns off range checks that an earlier
        // "-Cr" turned on.
        const bool on = !read_sign(rest, j + 1, text, false);
        switch_to(cs_check_range, on);
        switch_to(cs_check_object, on);
        break;
      }
      case 's': {
        int64_t size = 0;
        // Accepted sizes run from 1024 to 67107839. The upper bound lies far below the int32_t
        // limit, so the cast that follows keeps the value.
        if (!text_to_int64(value, size) || size < 1024 || size > 67107839)
          report_illegal_option(text);
        stack_size = static_cast<int32_t>(size);
        return;
      }
      case 't': switch_to(cs_check_stack, !read_sign(rest, j + 1, text, false)); break;
      case 'T':
        if (!parse_target_switch_list(value, startup_settings.target_switch_set, true))
          report_illegal_option(text);
        return;
      case 'V': {
        // The model name may be in either case. If the option is absent and tls_kind is still
        // tlsm_none, settle_link_and_exception_modes may choose a model later.
        const std::string model = upper_string(value);
        if (model == "GLOBAL-DYNAMIC")
          startup_settings.tls_kind = tlsm_global_dynamic;
        else if (model == "LOCAL-EXEC")
          startup_settings.tls_kind = tlsm_local_exec;
        else
          report_illegal_option(text);
        return;
      }
      case 'X': switch_to(cs_create_smart, !read_sign(rest, j + 1, text, false)); break;
      default:  // also "v": no copy-out checks on WebAssembly
        report_illegal_option(text);
    }
  }
}

// -f: only "-fPIC".
void interpret_pic_option(const std::string& text, const std::string& rest) {
  if (rest != "PIC") report_illegal_option(text);
  // As with "-Cg", a target without position-independent code gets a message and the switch stays
  // as it was.
  if (target_info.flags.contains(tf_no_pic_supported))
    emit_message(msg_scan_pic_directive_or_switch_ignored);
  else
    switch_to(cs_create_pic, true);
}

// -g: debug information.
void interpret_debug_option(TOption& option, const std::string& text, std::string& rest) {
  // "-g-" removes the debug switches, the chosen format and the trashing of variables together.
  // Letters after the sign are still read and can turn single settings on again.
  if (read_sign(rest, 0, text, false)) {
    switch_to(cs_debuginfo, false);
    switch_to(cs_use_heaptrc, false);
    switch_to(cs_use_lineinfo, false);
    switch_to(cs_checkpointer, false);
    option.chosen_debug_format = dbg_none;
    trash_state = -1;
  } else {
    switch_to(cs_debuginfo, true);
    // The target's own format is used only when none is chosen yet, so a plain "-g" after "-gs"
    // keeps stabs.
    if (option.chosen_debug_format == dbg_none) option.chosen_debug_format = target_info.dbg;
  }
  for (std::size_t j = 0; j < rest.size(); ++j) {
    switch (rest[j]) {
      case 'c':
        if (read_sign(rest, j + 1, text, false)) {
          switch_to(cs_checkpointer, false);
        } else {
          // Only "-gc-" has an effect. The positive form is reported and ends the run.
          emit_message_1arg(msg_option_option_is_not_or_not_yet, "-gc");
          stop_options(1);
        }
        break;
      case 'h':
        if (read_sign(rest, j + 1, text, false)) {
          switch_to(cs_use_heaptrc, false);
        } else {
          // The conflict is tested in both orders: here when "-gv" came first, and under "v" when
          // "-gh" came first.
          if (startup_global_switch(cs_gdb_valgrind))
            emit_message_2args(msg_option_you_can_not_use_both_options, "-gh", "-gv");
          switch_to(cs_use_heaptrc, true);
        }
        break;
      case 'l':
        if (read_sign(rest, j + 1, text, false))
          switch_to(cs_use_lineinfo, false);
        else
          emit_message_1arg(msg_option_option_is_ignored_for_the_current, "-gl");
        break;
      case 'm': option.chosen_debug_format = dbg_codeview; break;
      case 'o':
        if (!parse_debug_switch_list(rest.substr(j + 1), startup_settings.debug_switch_set))
          report_illegal_option(text);
        return;
      case 'p': switch_to(cs_stabs_preservecase, !read_sign(rest, j + 1, text, false)); break;
      case 's': option.chosen_debug_format = dbg_stabs; break;
      case 't':
        // Each "t" moves one step through the states 0 to 3, starting from -1 for off: "-gt" gives
        // 0, "-gtt" gives 1, and a fifth "t" returns to 0. Since "-g" is not a first-pass option,
        // a word on the command line is counted once.
        if (read_sign(rest, j + 1, text, false))
          trash_state = -1;
        else
          trash_state = (trash_state + 1) % 4;
        break;
      case 'v':
        if (read_sign(rest, j + 1, text, false)) {
          switch_to(cs_gdb_valgrind, false);
        } else {
          if (startup_global_switch(cs_use_heaptrc))
            emit_message_2args(msg_option_you_can_not_use_both_options, "-gh", "-gv");
          switch_to(cs_gdb_valgrind, true);
        }
        break;
      case 'w':
        if (j + 1 < rest.size() && rest[j + 1] >= '2' && rest[j + 1] <= '5') {
          // The digit indexes the table after subtracting '2', so "-gw4" takes element 2,
          // dbg_dwarf4. The check before it keeps the index between 0 and 3.
          static constexpr tdbg dwarf_versions[] = {dbg_dwarf2, dbg_dwarf3, dbg_dwarf4,
                                                    dbg_dwarf5};
          option.chosen_debug_format = dwarf_versions[rest[j + 1] - '2'];
          // Skips the version digit, which the loop would otherwise refuse as an unknown letter.
          ++j;
        } else {
          option.chosen_debug_format = dbg_dwarf2;
        }
        break;
      default:
        report_illegal_option(text);
    }
  }
}

// -M: language mode or mode switch.
void interpret_mode_option(const std::string& text, const std::string& rest) {
  const std::string name = upper_string(rest);
  // The name is tried as a language mode first. Only if no such mode exists is it applied as a
  // single mode switch, and a name that fits neither is illegal.
  if (!apply_language_mode_name(name, true) && !apply_mode_switch_text(name, true))
    report_illegal_option(text);
}

// -O: optimisation.
void interpret_optimization_option(TOption& option, const std::string& text, std::string& rest) {
  toptimizerswitches& switches = startup_settings.optimizer_switch_set;
  // Each level contains the one below it, and choosing a level adds its switches without removing
  // others. "-O3" followed by "-O1" therefore keeps everything of level 3; only "-" takes switches
  // away.
  const toptimizerswitches level1 = {cs_opt_level1, cs_opt_peephole};
  const toptimizerswitches level2 =
      level1 + toptimizerswitches{cs_opt_level2, cs_opt_remove_empty_proc, cs_opt_unused_para};
  const toptimizerswitches level3 =
      level2 + toptimizerswitches{cs_opt_level3, cs_opt_loopunroll, cs_opt_nodedfa,
                                  cs_opt_loopstrength, cs_opt_constant_propagate,
                                  cs_opt_use_load_modify_store, cs_opt_forloop};
  const toptimizerswitches level4 =
      level3 + toptimizerswitches{cs_opt_level4, cs_opt_reorder_fields, cs_opt_fastmath,
                                  cs_opt_dead_values};
  for (std::size_t j = 0; j < rest.size(); ++j) {
    switch (rest[j]) {
      case '-':
        // Clears levels and single optimisations alike, together with any "-Oa" values read so
        // far. Later characters start afresh, so "-O-2" leaves exactly the level 2 set.
        switches.clear();
        option.alignment = talignmentinfo{};
        break;
      case '1': switches += level1; break;
      case '2': switches += level2; break;
      case '3': switches += level3; break;
      case '4': switches += level4; break;
      case 'a':
        // The values wait in the option object, because merge_alignments has to apply them after
        // the target's own alignment.
        if (!parse_alignment_settings(rest.substr(j + 1), option.alignment))
          report_illegal_option(text);
        return;
      case 'G':
        emit_message_1arg(msg_option_you_are_using_the_obsolete_switch_warning_11018, "-OG");
        break;
      case 'g':
        emit_message_2args(msg_option_you_are_using_the_obsolete_switch_warning_11019, "-Og",
                           "-Os");
        break;
      case 'o':
        if (!parse_optimizer_switch_list(rest.substr(j + 1), switches))
          report_illegal_option(text);
        return;
      case 'p': {
        const std::string name = upper_string(rest.substr(j + 1));
        tcputype cpu;
        // Only the processor to optimise for changes here; the one whose instructions may be used
        // is set with "-Cp". A single digit from 1 to 5 gets the message about the obsolete form
        // and changes nothing.
        if (cpu_type_of_name(name, cpu)) {
          startup_settings.optimize_cpu_kind = cpu;
        } else if (name.size() == 1 && name[0] >= '1' && name[0] <= '5') {
          emit_message_2args(msg_option_you_are_using_the_obsolete_switch_warning_11019,
                             "-Op<nr>", "-Op<name>");
        } else {
          report_illegal_option(text);
        }
        return;
      }
      case 'r':
        emit_message_2args(msg_option_you_are_using_the_obsolete_switch_warning_11019, "-Or",
                           "-O2 or -Ooregvar");
        break;
      case 's': switches.include(cs_opt_size); break;
      case 'u':
        emit_message_2args(msg_option_you_are_using_the_obsolete_switch_warning_11019, "-Ou",
                           "-Oouncertain");
        break;
      case 'W':
        if (!parse_wpo_switch_list(rest.substr(j + 1), startup_settings.wpo_generate_set))
          report_illegal_option(text);
        return;
      case 'w':
        if (!parse_wpo_switch_list(rest.substr(j + 1), startup_settings.wpo_use_set))
          report_illegal_option(text);
        return;
      default:
        report_illegal_option(text);
    }
  }
}

// -p: profiling; only switching it off is supported.
void interpret_profile_option(const std::string& text, std::string& rest) {
  // Only "-p-" and "-pg-" reach the lines that switch profiling off. "-pg" is reported and ends
  // the run, while a bare "-p" or "-p+" fails the comparison with "g-" and is illegal.
  if (!read_sign(rest, 0, text, false)) {
    if (rest == "g" || rest == "g+") {
      emit_message_1arg(msg_option_option_is_not_or_not_yet, "-pg");
      stop_options(1);
    }
    if (rest != "g-") report_illegal_option(text);
  } else if (!rest.empty()) {
    report_illegal_option(text);
  }
  switch_to(cs_profile, false);
  undefine_predefined_macro("ZEK_PROFILE");
}

// -R: the inline-assembler reading style.
void interpret_asm_mode_option(const std::string& text, const std::string& rest) {
  tasmmode mode = startup_settings.inline_asm_mode;
  if (!find_asm_mode_by_name(rest, mode)) report_illegal_option(text);
  startup_settings.inline_asm_mode = mode;
}

// -S: syntax.
void interpret_syntax_option(const std::string& text, std::string& rest) {
  // The capital "I" sets this form apart from the letter "i". "-SIcom" selects an interface kind,
  // whereas "-Sicom" is read as the four letters i, c, o and m.
  if (!rest.empty() && rest[0] == 'I') {
    const std::string kind = upper_string(rest);
    if (kind == "ICOM")
      startup_settings.interface_kind = it_interfacecom;
    else if (kind == "ICORBA")
      startup_settings.interface_kind = it_interfacecorba;
    else
      report_illegal_option(text);
    return;
  }
  for (std::size_t j = 0; j < rest.size(); ++j) {
    switch (rest[j]) {
      case '-':
        // Resets the switches of all three kinds listed here but not the language mode. Later
        // letters still count: "-S-g" clears them and then allows goto.
        for (tglobalswitch s : {cs_constructor_name, cs_support_exceptions, cs_load_zekylix_unit,
                                cs_support_vectors})
          switch_to(s, false);
        for (tlocalswitch s :
             {cs_do_assertion, cs_do_inline, cs_typed_addresses, cs_refcountedstrings})
          switch_to(s, false);
        for (tmoduleswitch s : {cs_support_goto, cs_support_macro, cs_support_c_operators})
          switch_to(s, false);
        break;
      case '2': apply_language_mode_name("OBJZEK", true); break;
      case 'a': switch_to(cs_do_assertion, !read_sign(rest, j + 1, text, false)); break;
      case 'c': switch_to(cs_support_c_operators, !read_sign(rest, j + 1, text, false)); break;
      case 'C':
        switch_to(cs_check_all_case_coverage, !read_sign(rest, j + 1, text, false));
        break;
      case 'd': apply_language_mode_name("DELPHI", true); break;
      case 'e':
        parse_error_options(rest.substr(j + 1));
        return;
      case 'f':
        if (!module_switch(cs_compilesystem))
          emit_message(msg_option_feature_switches_are_only_supported_while);
        // "-Sf-" has to end there and empties the feature set. Any other text is one feature name
        // that fills the rest of the word, so one option adds one feature.
        if (j + 1 < rest.size() && rest[j + 1] == '-') {
          if (j + 2 != rest.size()) report_illegal_option(text);
          features.clear();
        } else if (!set_feature_by_name(upper_string(rest.substr(j + 1)))) {
          report_illegal_option(text);
        }
        return;
      case 'g': switch_to(cs_support_goto, !read_sign(rest, j + 1, text, false)); break;
      case 'h': switch_to(cs_refcountedstrings, !read_sign(rest, j + 1, text, false)); break;
      case 'i': switch_to(cs_do_inline, !read_sign(rest, j + 1, text, false)); break;
      case 'j': switch_to(cs_typed_const_writable, !read_sign(rest, j + 1, text, false)); break;
      case 'k': switch_to(cs_load_zekylix_unit, !read_sign(rest, j + 1, text, false)); break;
      case 'm': switch_to(cs_support_macro, !read_sign(rest, j + 1, text, false)); break;
      case 'o': apply_language_mode_name("TP", true); break;
      case 'r':
        switch_to(cs_transparent_file_names, !read_sign(rest, j + 1, text, false));
        break;
      case 's': switch_to(cs_constructor_name, !read_sign(rest, j + 1, text, false)); break;
      case 't':
        emit_message_1arg(msg_option_you_are_using_the_obsolete_switch_warning_11018, "-St");
        break;
      case 'v': switch_to(cs_support_vectors, !read_sign(rest, j + 1, text, false)); break;
      case 'x':
        // Exceptions are changed through the mode-switch text, where a trailing "-" means off,
        // instead of through switch_to.
        apply_mode_switch_text(read_sign(rest, j + 1, text, false) ? "EXCEPTIONS-" : "EXCEPTIONS",
                               true);
        break;
      case 'y': switch_to(cs_typed_addresses, !read_sign(rest, j + 1, text, false)); break;
      default:
        report_illegal_option(text);
    }
  }
}

// -U: unit options.
void interpret_unit_option(const std::string& text, const std::string& rest) {
  for (std::size_t j = 0; j < rest.size(); ++j) {
    switch (rest[j]) {
      case '-':
        // Here "-" is a step of its own and not the sign of the letter before it: "-Us-" turns
        // cs_compilesystem on and then off again, and clears cs_check_unit_name as well.
        switch_to(cs_compilesystem, false);
        switch_to(cs_check_unit_name, false);
        break;
      case 'n': switch_to(cs_check_unit_name, false); break;
      case 'p':
        // The text after "p" is a path, so the scan ends here instead of reading it as letters.
        emit_message_2args(msg_option_you_are_using_the_obsolete_switch_warning_11019, "-Up",
                           "-Fu");
        return;
      case 'r':
        release_units = true;
        // The pointer checks are dropped in favour of the release build. The test sees only what
        // was set before this letter.
        if (local_switch(cs_checkpointer)) {
          emit_message(msg_option_experimental_checkpointer_option_not_enabled_because);
          switch_to(cs_checkpointer, false);
        }
        break;
      case 's': switch_to(cs_compilesystem, true); break;
      default:
        report_illegal_option(text);
    }
  }
}

// The source file name: a later one replaces an earlier one.
void set_source_file_name(const std::string& text) {
  // The whole name: a path is never cut.
  const std::string& name = text;
  check_path_limits(name);
  // note_named_inputs has already seen the source names on the command line. This call covers a
  // name that arrives another way, for example from an environment variable read with "!".
  note_option_input(name);
  if (!source_file_name.empty())
    emit_message_2args(msg_option_only_one_source_file_supported_changing, source_file_name, name);
  source_file_name = name;
  emit_message_1arg(msg_option_found_source_file_name, source_file_name);
}

// The main source's directory and name,
// with the first extension under which the file exists.
void resolve_main_source() {
  const std::size_t slash = source_file_name.rfind('/');
  // The directory keeps its trailing slash, so directory and name can simply be joined: "src/demo"
  // splits into "src/" and "demo".
  main_source_dir = slash == std::string::npos ? std::string() : source_file_name.substr(0, slash + 1);
  main_source_name = slash == std::string::npos ? source_file_name : source_file_name.substr(slash + 1);
  // A dot anywhere in the name counts as an extension, and the name is then left alone whether the
  // file exists or not.
  if (main_source_name.find('.') != std::string::npos) return;
  std::vector<const char*> extensions = {".pp", ".pas"};
  if (active_settings.mode_switch_set.contains(m_mac) ||
      target_info.flags.contains(tf_p_ext_support))
    extensions.push_back(".p");
  // The first hit wins, so "demo.pp" hides "demo.pas". If none of the files exists, the name stays
  // without an extension.
  for (const char* extension : extensions) {
    if (file_exists_traced(main_source_dir + main_source_name + extension, true)) {
      main_source_name += extension;
      return;
    }
  }
}

// The -FN texts (newest first) in front of the unit scopes, each
// text's parts and the texts themselves in the order given.
void merge_unit_scopes(const TOption& option) {
  // Prepending reverses the order twice, once for the texts and once for their parts. "-FNa;b
  // -FNc" is stored as "c", "a;b"; first c goes in, then b, then a, which gives a, b, c.
  for (TLinkedListItem* item = option.unit_scopes.first; item != nullptr; item = item->next) {
    const std::string& text = static_cast<TCmdStrListItem*>(item)->str;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The comparison includes the end of the text, so "a;" yields "a" and an empty part, and an
    // empty text yields one empty part. The step past the last separator ends the loop.
    while (start <= text.size()) {
      std::size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      parts.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) unit_scope_list->prepend_string(*it);
  }
}

// The assembler chosen with -A, and what it allows of debug
// information.
void select_chosen_assembler(TOption& option) {
  if (option.chosen_assembler != as_none) {
    tasm chosen = option.chosen_assembler;
    // A target of the other byte order gets its external assembler, any other target its default
    // one.
    if (chosen == as_default)
      chosen = target_info.endian != source_info.endian ? target_info.assem_extern
                                                        : target_info.assem;
    if (!set_target_asm(chosen)) {
      // The entry may be null for an id without a registered assembler, which is why the message
      // has a substitute text.
      const tasminfo* info = registered_assemblers[chosen].get();
      emit_message_2args(msg_option_assembler_output_selected_is_not_compatible,
                         info ? info->id_text : std::string("<invalid assembler>"),
                         target_info.name);
      // A choice that does not fit the target falls back to the target's external assembler, and a
      // second message names the one in use.
      set_target_asm(target_info.assem_extern);
      emit_message_1arg(msg_option_assembler_use_forced, target_asm.id_text);
    }
  }
  // The flags belong to the assembler finally in force, so these checks must follow the selection
  // above. Without debug support the format and the switch are both dropped; without stabs the
  // format becomes DWARF 2.
  if (target_asm.flags.contains(af_no_debug) && option.chosen_debug_format != dbg_none) {
    emit_message_1arg(msg_option_assembler_output_selected_cannot_generate_debug,
                      target_asm.id_text);
    option.chosen_debug_format = dbg_none;
    switch_to(cs_debuginfo, false);
  }
  if (target_asm.flags.contains(af_no_stabs) && option.chosen_debug_format == dbg_stabs)
    option.chosen_debug_format = dbg_dwarf2;
}

// An assembler that writes object files itself cannot keep an
// assembler file, and a cross-endian target needs the external assembler.
void select_external_assembler_when_needed(const TOption& option) {
  const bool keeps_source = target_asm.flags.contains(af_outputbinary) &&
                            (startup_global_switch(cs_asm_leave) || startup_global_switch(cs_asm_extern));
  // An assembler chosen with "-A" is respected even for a target of the other byte order; the
  // automatic change happens only when none was chosen.
  const bool cross_endian =
      option.chosen_assembler == as_none && target_info.endian != source_info.endian;
  if (!keeps_source && !cross_endian) return;
  if (cross_endian) {
    // The message appears only if an existing default assembler is really being replaced by a
    // different one.
    if (target_info.assem != as_none && target_info.assem != target_info.assem_extern)
      emit_message(msg_option_switching_assembler_to_default_source_writing_note_11068);
  } else {
    emit_message(msg_option_switching_assembler_to_default_source_writing_note_11020);
  }
  set_target_asm(target_info.assem_extern);
  // The new assembler has other flags, and the smart-linking rules depend on them, so the
  // combinations are checked again.
  check_option_combinations();
}

// Alignment: the target's, the size optimisation's and -Oa's.
void merge_alignments(const TOption& option) {
  talignmentinfo& align = startup_settings.align_info;
  // The order gives the priority: the target's values first, then the values for small code, and
  // last those from "-Oa". Moving the explicit values forward would let "-Os" overwrite them.
  merge_alignment(align, target_info.alignment);
  if (startup_settings.optimizer_switch_set.contains(cs_opt_size)) {
    align.proc_align = 1;
    align.loop_align = 1;
    align.jump_align = 1;
    align.extra_align = 1;
  }
  merge_alignment(align, option.alignment);
}

}  // namespace

// ---------------------------------------------------------------------------
// The dispatcher

bool read_sign(std::string& rest, std::size_t position, const std::string& option,
               bool illegal_otherwise) {
  // True means a "-" was found, so callers read the result as "off"; a "+" and a missing sign both
  // give false. Erasing the sign keeps the caller's loop in step: for "r-o" at position 1 the text
  // becomes "ro", and the next index finds "o".
  if (position >= rest.size()) return false;
  const char c = rest[position];
  if (c == '+' || c == '-') {
    rest.erase(position, 1);
    return c == '-';
  }
  if (illegal_otherwise) report_illegal_option(option);
  return false;
}

// Does not return, since stop_options throws. Handlers depend on this: after a failed name lookup
// they go on to use a variable that would have no value if control came back.
void report_illegal_option(const std::string& option) {
  emit_message_1arg(msg_option_illegal_parameter, option);
  emit_message(msg_option_writes_help_pages);
  stop_options(1);
}

void stop_options(int32_t exit_code) {
  (void)exit_code;  // the exit code follows the error count
  // The object is freed before the throw, and the releaser in read_arguments then finds a null
  // pointer. References to the option object held by callers are dead from here on.
  delete current_option;
  current_option = nullptr;
  throw ECompilerAbortSilent();
}

bool is_first_pass_option(const std::string& option) {
  // Source names and words starting with "@" or "!" fail this test and so wait for the second
  // pass. An option that passes is interpreted in both passes, so its handler has to give the same
  // result when repeated.
  if (option.size() < 2 || option[0] != '-') return false;
  switch (option[1]) {
    case 'T': case 'U': case 'X': case 'd': case 'i': case 'l':
    case 'n': case 't': case 'u': case 'v': case 'x':
      return true;
    case 'C':
      // Only the first letter after "-C" is looked at: "-Cb" is taken early, but in "-Crb" the "b"
      // waits for the second pass.
      return option.size() >= 3 && (option[2] == 'a' || option[2] == 'b' || option[2] == 'f' ||
                                    option[2] == 'p');
    case 'F':
      // The length test demands a value after the letter, so "-Fe" alone is left to the second
      // pass.
      return option.size() >= 4 && (option[2] == 'e' || option[2] == 'f');
    case 'W':
      return option.size() >= 4 && (option[2] == 'm' || option[2] == 'p');
    default:
      return false;
  }
}

void interpret_option(const std::string& text, bool from_command_line) {
  if (text.empty()) return;
  TOption& option = *current_option;
  // Skipped words produce no message here, because the second pass meets them again and reports
  // any error then.
  if (option.first_pass && !is_first_pass_option(text)) return;
  emit_message_1arg(msg_option_handling_option, text);

  // interpret_argument handles "@" on the command line itself. Such a word gets here from another
  // source, for example an environment text, and is refused because response files are not nested.
  if (text[0] == '@') {
    emit_message(msg_option_nested_response_files_are_not_supported);
    stop_options(1);
  }
  if (text[0] != '-') {
    set_source_file_name(text);
    return;
  }

  emit_message_1arg(option.first_pass ? msg_option_interpreting_firstpass_option
                                      : msg_option_interpreting_option,
                    text);
  // Guards the access to the option letter: a lone "-" has none.
  if (text.size() < 2) report_illegal_option(text);
  // Handlers may cut signs out of this copy, while the original text stays whole for the messages.
  std::string rest = text.substr(2);
  switch (text[1]) {
    case '?': interpret_help_option(option, text, rest, true); break;
    case 'a': interpret_asm_listing_option(text, rest); break;
    case 'A': interpret_assembler_option(option, text, rest); break;
    case 'b': interpret_browser_option(text, rest); break;
    case 'B': interpret_build_option(text, rest); break;
    case 'C': interpret_code_option(text, rest); break;
    case 'd': interpret_define_option(option, text, rest); break;
    case 'D': interpret_deffile_option(option, text, rest); break;
    case 'e': interpret_exe_path_option(option, text, rest); break;
    case 'E': interpret_no_link_option(option, text, rest); break;
    case 'f': interpret_pic_option(text, rest); break;
    case 'F': interpret_path_option(option, text, rest, from_command_line); break;
    case 'g': interpret_debug_option(option, text, rest); break;
    case 'h': interpret_help_option(option, text, rest, false); break;
    case 'i': interpret_info_option(option, text, rest); break;
    case 'I': interpret_include_option(option, text, rest, from_command_line); break;
    case 'k': interpret_linker_option(option, text, rest); break;
    case 'l': interpret_logo_option(option, text, rest); break;
    case 'm': break;  // accepted for compatibility, no effect
    case 'M': interpret_mode_option(text, rest); break;
    case 'n': interpret_no_config_option(option, text, rest); break;
    case 'o': interpret_output_option(option, text, rest); break;
    case 'O': interpret_optimization_option(option, text, rest); break;
    case 'p': interpret_profile_option(text, rest); break;
    case 'P': interpret_cpu_option(option, text, rest); break;
    case 'R': interpret_asm_mode_option(text, rest); break;
    case 's': interpret_script_option(option, text, rest); break;
    case 'S': interpret_syntax_option(text, rest); break;
    case 't': interpret_subtarget_option(option, text, rest); break;
    case 'T': interpret_target_option(option, text, rest); break;
    case 'u': interpret_undefine_option(option, text, rest); break;
    case 'U': interpret_unit_option(text, rest); break;
    case 'v':
      if (!parse_verbosity_letters(rest)) report_illegal_option(text);
      break;
    case 'V': break;  // accepted for compatibility, no effect
    case 'W': interpret_target_specific_option(option, text, rest); break;
    case 'x': interpret_exe_suffix_option(option, text, rest); break;
    case 'X': interpret_link_option(option, text, rest); break;
    default:
      report_illegal_option(text);
  }
}

void interpret_argument(const std::string& argument) {
  if (argument.empty()) return;
  const bool first_pass = current_option->first_pass;
  // Response files and environment texts are read in the second pass only. Options inside them
  // therefore come too late to influence the target defaults set between the passes.
  if (argument[0] == '@') {
    if (first_pass) return;
    const std::string file_name = argument.substr(1);
    emit_message_1arg(msg_option_reading_further_options_from, file_name);
    interpret_file(file_name);
  } else if (argument[0] == '!') {
    if (first_pass) return;
    const std::string name = argument.substr(1);
    emit_message_1arg(msg_option_reading_further_options_from, "(env) " + name);
    read_environment_options(name);
  } else {
    interpret_option(argument, true);
  }
}

bool take_command_word(std::string& command, std::string& word) {
  // Takes one word off the front of the command and leaves the remainder for the next call.
  // Leading blanks are skipped, and a command of blanks alone is emptied and ends the caller's
  // loop.
  const std::size_t start = command.find_first_not_of(' ');
  if (start == std::string::npos) {
    command.clear();
    return false;
  }
  const std::size_t blank = command.find(' ', start);
  if (blank == std::string::npos) {
    word = command.substr(start);
    command.clear();
  } else {
    word = command.substr(start, blank - start);
    command.erase(0, blank + 1);
  }
  // Only a quote at the start of a word groups text. For the command "x y" z in which x y is
  // quoted, the cut at the blank gives x without its quote; the blank is then put back and the
  // text up to the closing quote is moved over, giving x y. If no closing quote follows, the word
  // simply ends at the blank.
  if (!word.empty() && word[0] == '"') {
    word.erase(0, 1);
    const std::size_t close = word.find('"');
    if (close != std::string::npos) {
      // A quoted word without blanks ends at its own closing quote.
      word.erase(close, 1);
    } else if (const std::size_t quote = command.find('"'); quote != std::string::npos) {
      word += ' ';
      word.append(command, 0, quote);
      command.erase(0, quote + 1);
    }
  }
  return true;
}

void read_environment_options(const std::string& name) {
  emit_message_1arg(msg_option_reading_options_from_environment, name);
  const char* value = std::getenv(name.c_str());
  // An unset variable gets its own message. One that is set but empty passes through the loop
  // without yielding an option.
  if (value == nullptr) {
    emit_message_1arg(msg_option_no_option_inside_config_file, "(env) " + name);
    return;
  }
  const std::string text(value);
  auto is_separator = [](char c) { return c == '\t' || c == '\r' || c == ' '; };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    if (i >= text.size()) break;
    std::string option;
    if (text[i] == '"' || text[i] == '\'') {
      const char quote = text[i++];
      // A missing closing quote lets the option run to the end of the text, since std::min turns
      // npos into the size. The index may then step one past the end, which the loop condition
      // allows for.
      const std::size_t end = std::min(text.find(quote, i), text.size());
      option = text.substr(i, end - i);
      i = end + 1;
    } else {
      std::size_t end = i;
      while (end < text.size() && !is_separator(text[end])) ++end;
      option = text.substr(i, end - i);
      i = end + 1;
    }
    // Not cut: an option may hold a path, whole.
    interpret_option(option, true);
  }
}

bool check_config_file(const std::string& name, std::string& found_path) {
  // Preset with the plain name, which is the right answer when the file lies in the current
  // directory and the value left behind when the search fails.
  found_path = name;
  // The variable replaces the "etc" folder beside the compiler's own folder. It does not replace
  // the home directory or /etc, which are tried before and after it.
  std::string config_dir = normalise_dir_path(env_text("QUR_CONFIG_PATH"), false);
  if (config_dir.empty())
    config_dir = absolute_dir(normalise_dir_path(compiler_exe_path + "../etc/", false));
  if (plain_file_exists(name)) return true;
  const std::string home = env_text("HOME");
  // The file in the home directory has a dot in front: "zek.cfg" is looked for as
  // "$HOME/.zek.cfg".
  if (!home.empty() && try_config_candidate(normalise_dir_path(home, false) + "." + name, found_path))
    return true;
  return try_config_candidate(config_dir + name, found_path) ||
         try_config_candidate("/etc/" + name, found_path);
}

void check_option_combinations() {
  // Runs several times while the options are settled, because its answers depend on target_asm and
  // the debug format. It corrects the startup switches, so a conflict already resolved is not
  // reported again.
  const ttargetswitches& targets = startup_settings.target_switch_set;
  int32_t exception_modes = 0;
  for (ttargetswitch mode : {ts_wasm_no_exceptions, ts_wasm_bf_exceptions,
                             ts_wasm_native_exnref_exceptions, ts_wasm_native_legacy_exceptions})
    if (targets.contains(mode)) ++exception_modes;
  if (exception_modes > 1) {
    emit_message(msg_option_only_one_webassembly_exception_support_mode);
    stop_options(1);
  }
  // Without an option object no debug format is known and the DWARF rules are skipped.
  const tdbg debug_format = current_option ? current_option->chosen_debug_format : dbg_none;
  // The range test relies on the DWARF versions being neighbours in the enumeration, with no other
  // format between them.
  if (debug_format >= dbg_dwarf2 && debug_format <= dbg_dwarf5) {
    if (module_switch(cs_create_smart) && !target_asm.flags.contains(af_outputbinary)) {
      emit_message(msg_option_dwarf_debug_information_cannot_be_used_note_11049);
      switch_to(cs_create_smart, false);
    }
    if (startup_global_switch(cs_link_smart)) {
      emit_message(msg_option_dwarf_debug_information_cannot_be_used_note_11046);
      select_default_link_type();
    }
  }
  // Switches to external linking only where the internal linker would really be used: not when
  // external linking is already on, the target has no internal linker, or linking is skipped.
  if ((startup_global_switch(cs_link_smart) || module_switch(cs_create_smart)) &&
      target_asm.flags.contains(af_needar) && !target_asm.flags.contains(af_smartlink_sections) &&
      !startup_global_switch(cs_link_extern) && target_info.link != ld_none &&
      !startup_global_switch(cs_link_nolink)) {
    emit_message(msg_option_smart_linking_requires_external_linker);
    switch_to(cs_link_extern, true);
  }
}

// ---------------------------------------------------------------------------
// Reading the options

namespace {

// The symbols and defaults of the target the first pass selected.
void apply_target_defaults() {
  // Runs between the passes, when the target is known but the configuration files and most options
  // are still to come, so whatever those set later overrides these defaults.
  define_target_symbols(true);
  change_application_type(app_cui);
  define_base_symbols();
  define_processor_symbols();
  define_endian_symbols();
  static const struct {
    tsystemflags flag;
    const char* switch_name;
    int32_t error;
  } implied_switches[] = {{tf_cld, "CLD", ie_implied_cld},
                          {tf_x86_far_procs_push_odd_bp, "FARPROCSPUSHODDBP", ie_implied_far_procs},
                          {tf_wasm_threads, "WASMTHREADS", ie_implied_wasm_threads}};
  // The fixed names go through the same parser as "-CT". A refusal here cannot come from user
  // input, so it is reported as an internal error with the number of the entry.
  for (const auto& implied : implied_switches) {
    if (target_info.flags.contains(implied.flag) &&
        !parse_target_switch_list(implied.switch_name, startup_settings.target_switch_set, true))
      report_internal_error(implied.error);
  }
  // This is below the 1024 that "-Ch" demands, so the value can come only from here. The second
  // pass can still replace it with a larger one.
  if (target_info.system == system_wasm32_embedded) heap_size = 256;
}

// The configuration file and the subtarget's, found and read.
void read_configuration_files(const TOption& option) {
  std::string config_path;
  // The search runs only when a file is wanted, and config_path is meaningful only if the result
  // is true.
  config_file_found = !no_default_config && !config_file_name.empty() &&
                      check_config_file(config_file_name, config_path);
  std::string subtarget_path;
  subtarget_config_found = false;
  if (!option.subtarget.empty()) {
    // The subtarget "Demo" asks for "zek-demo.cfg", which is searched for in the same places as
    // the main file.
    subtarget_config_name = "zek-" + lower_string(option.subtarget) + ".cfg";
    subtarget_config_found = check_config_file(subtarget_config_name, subtarget_path);
    if (!subtarget_config_found)
      emit_message_2args(msg_option_subtarget_specified_but_no_corresponding_config,
                         option.subtarget, subtarget_config_name);
  }

  // The source name comes from the second pass only.
  source_file_name.clear();
  // The subtarget's file is read second, so its settings override those of the general file.
  if (config_file_found) interpret_file(config_path);
  if (subtarget_config_found) interpret_file(subtarget_path);
}

// The checks after both passes; nothing is compiled after an error.
void check_arguments_read(const TOption& option) {
  check_option_combinations();
  if (!option.target_cpu_text.empty() &&
      upper_string(option.target_cpu_text) != upper_string(target_cpu_name))
    emit_message_1arg(msg_option_unsupported_target_architecture_p_invoke_the,
                      option.target_cpu_text);
  // Errors counted while reading the options end the run here, before the logo and before a
  // missing source name could add another message.
  if (counted_errors() > 0) stop_options(1);
  if (option.show_logo) write_logo();
  if (source_file_name.empty()) {
    emit_message(msg_option_no_source_file_name_in_command);
    stop_options(1);
  }
}

// The search paths: the command line's in front of the configuration
// files', those in front of the defaults.
void build_search_paths(TOption& option) {
  // The flag at the end chooses the front (true) or the back (false) of a list, so the order of
  // the calls fixes the search order. For units it becomes: main source directory, command line,
  // configuration files, the target's unit variable, the runtime library, the compiler's own
  // folder.
  unit_search_path->merge_list(option.unit_path, true);
  object_search_path->merge_list(option.object_path, true);
  include_search_path->merge_list(option.include_path, true);
  library_search_path->merge_list(option.library_path, true);
  framework_search_path->merge_list(option.framework_path, true);
  package_search_path->merge_list(option.package_path, true);
  // The package names of -FP on the command line, in the order given.
  for (int32_t i = 0; i < option.packages.count(); ++i)
    register_package_name(option.packages.name_of(static_cast<uint64_t>(i)), true, true);
  merge_unit_scopes(option);
  // Comes after the command line's paths and also goes to the front, so units beside the main
  // source are found first.
  if (!main_source_dir.empty()) unit_search_path->add_directories(main_source_dir, true);
  if (!no_default_config && !target_info.unit_env.empty()) {
    const std::string directories = env_text(target_info.unit_env.c_str());
    if (!directories.empty()) unit_search_path->add_directories(directories, false);
  }
  compiler_lib_dir = default_library_dir();
  {
    // With "-legacy" as the suffix, the target "wasm32-wasip1" is looked for below
    // "rtl/wasm32-wasip1-legacy/" or "units/wasm32-wasip1-legacy/rtl/".
    const std::string target_dir =
        target_directory_name(option) + exception_mode_dir_suffix(startup_settings);
    const std::string rtl_layout = compiler_lib_dir + "rtl/" + target_dir + "/";
    const std::string units_layout = compiler_lib_dir + "units/" + target_dir + "/rtl/";
    // The mere presence of an "rtl" folder selects the first layout; whether it contains this
    // target is not tested.
    const bool has_rtl = dir_present(compiler_lib_dir + "rtl", false);
    if (!no_default_config)
      unit_search_path->add_directories(has_rtl ? rtl_layout : units_layout, false);
    // A library folder that holds neither layout is named with the one the
    // documentation describes.
    runtime_library_unit_dir =
        !has_rtl && dir_present(compiler_lib_dir + "units", false) ? units_layout : rtl_layout;
  }
  if (compiler_exe_path != cached_current_dir() && !startup_global_switch(cs_link_on_target))
    unit_search_path->add_directories(compiler_exe_path, false);
  // Must stay last: object files and libraries are also looked for along the finished unit path,
  // behind their own directories.
  object_search_path->merge_list(*unit_search_path, false);
  library_search_path->merge_list(*unit_search_path, false);
}

// Linker, stripping, thread variables, and branchful exceptions unless
// another mode was chosen.
void settle_link_and_exception_modes() {
  // External linking is also set when linking is skipped, or when the target has no internal
  // linker at all.
  if (!startup_global_switch(cs_link_extern) &&
      (target_info.link == ld_none || startup_global_switch(cs_link_nolink)))
    switch_to(cs_link_extern, true);
  // Stripping would remove the debug or profiling information just asked for, unless the debug
  // information goes to a file of its own.
  if ((module_switch(cs_debuginfo) || module_switch(cs_profile)) &&
      !startup_global_switch(cs_link_separate_dbg_file))
    switch_to(cs_link_strip, false);
  // Leaves a model chosen with "-CV" alone. Otherwise position-independent code gets the general
  // model and other code the one for a program's own variables.
  if (target_info.flags.contains(tf_section_threadvars) &&
      startup_settings.tls_kind == tlsm_none)
    startup_settings.tls_kind =
        module_switch(cs_create_pic) ? tlsm_global_dynamic : tlsm_local_exec;

  ttargetswitches& targets = startup_settings.target_switch_set;
  // The default is entered only now, after build_search_paths. That does no harm to the folder
  // name, because an empty choice and the branchful mode both have no suffix.
  if (!targets.contains(ts_wasm_no_exceptions) && !targets.contains(ts_wasm_bf_exceptions) &&
      !targets.contains(ts_wasm_native_exnref_exceptions) &&
      !targets.contains(ts_wasm_native_legacy_exceptions)) {
    targets.include(ts_wasm_bf_exceptions);
    define_predefined_macro("ZEK_WASM_BRANCHFUL_EXCEPTIONS");
  }
}

// Processor, FPU and link type; cross-endian linking, alignment and the
// last symbols.
void settle_processor_and_link_type(TOption& option) {
  // Both calls already ran before the configuration files were read. They are repeated because
  // "-Cp" or "-Cb" may have changed the processor or the byte order since.
  define_processor_symbols();
  define_endian_symbols();
  // Inline assembler is held to the target processor unless a processor of its own was set.
  if (startup_settings.asm_cpu_kind == cpu_none)
    startup_settings.asm_cpu_kind = startup_settings.target_cpu_kind;
  if (startup_settings.fpu_kind != fpu_none) {
    define_predefined_macro("ZEK_HAS_TYPE_SINGLE");
    define_predefined_macro("ZEK_HAS_TYPE_DOUBLE");
    define_predefined_macro("ZEK_INCLUDE_SOFTWARE_INT64_TO_DOUBLE");
  }
  if (!option.link_type_chosen) select_default_link_type();

  // If the internal linker was asked for explicitly, the mismatch is only reported and
  // cs_link_extern is left untouched; otherwise external linking is switched on.
  if (target_info.endian != source_info.endian) {
    if (option.internal_linker_chosen)
      emit_message(msg_exec_internal_linker_in_cross_endian_configuration);
    else
      switch_to(cs_link_extern, true);
  }
  merge_alignments(option);
  define_version_and_feature_symbols();
}

// The files the words of the command line name to read: the source (also
// under the extensions the compile tries), the response files, the message
// file (-Fr) and the feedback file (-Fw).  They are noted before the first
// pass, so that an output written while the options are read (-ix) or
// named before its input (-Fe) is checked against them.
void note_named_inputs(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // A "!" word names an environment variable and not a file, so there is nothing to note.
    if (word.empty() || word[0] == '!') continue;
    if (word[0] == '@') {
      note_option_input(word.substr(1));
    } else if (word[0] != '-') {
      note_option_input(word);
      const std::size_t slash = word.rfind('/');
      // The search for a dot starts after the last slash: "a.b/demo" counts as having no
      // extension. All three extensions are tried, because the target that decides about ".p" is
      // not known yet.
      if (word.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos)
        continue;
      for (const char* extension : {".pp", ".pas", ".p"})
        if (plain_file_exists(word + extension)) note_option_input(word + extension);
    } else if (word.size() > 3 && word[1] == 'F' && (word[2] == 'r' || word[2] == 'w')) {
      std::string value = word.substr(3);
      // The macros are expanded first so that the name noted is that of the real file and not the
      // text with placeholders.
      expand_build_macros(value, true);
      note_option_input(value);
    }
  }
}

// The words of a command string, as the option reader takes them.
std::vector<std::string> command_words(std::string command) {
  std::vector<std::string> words;
  std::string word;
  while (take_command_word(command, word)) words.push_back(word);
  return words;
}

// The calling conventions whose caller clears the stack.
void set_caller_clears_stack_conventions() {
  caller_clears_stack_conventions = {pocall_cdecl,    pocall_cppdecl,        pocall_syscall,
                                     pocall_mwpascal, pocall_sysv_abi_cdecl, pocall_ms_abi_cdecl};
  // Copied before safecall is considered, which is why a target with that flag has to add it to
  // both sets. The only lasting difference between them is pocall_syscall.
  cdecl_like_conventions = caller_clears_stack_conventions;
  cdecl_like_conventions.exclude(pocall_syscall);
  if (target_info.flags.contains(tf_safecall_clearstack)) {
    caller_clears_stack_conventions.include(pocall_safecall);
    cdecl_like_conventions.include(pocall_safecall);
  }
}

}  // namespace

// An empty command means the arguments stored by main; any other text is split by
// take_command_word. On success the settings are complete and current_option is null; a failed
// check leaves by the exception from stop_options.
void read_arguments(const std::string& command) {
  // 1. The option object, freed on every way out.
  delete current_option;
  current_option = option_class->create(ctor_option_create{});
  toptionreleaser releaser;
  TOption& option = *current_option;
  // These globals outlive a call, so values from an earlier one are cleared first.
  no_default_config = false;
  subtarget_name.clear();

  // 2. The symbols of the default target.
  define_target_symbols(true);

  // 3. A message file named by the environment.
  pending_message_file_name = env_text("QUR_ERROR_FILE");

  // 4. A configuration file named in brackets in front of a command string.
  std::string command_line = command;
  config_file_name = "zek.cfg";
  // "[my.cfg]-O2 demo" gives the file name "my.cfg" and the command "-O2 demo". Without a closing
  // bracket everything after the first character is the name and no command remains.
  if (!command_line.empty() && command_line[0] == '[') {
    const std::size_t close = command_line.find(']');
    config_file_name = command_line.substr(1, close == std::string::npos ? std::string::npos
                                                                         : close - 1);
    command_line = close == std::string::npos ? std::string() : command_line.substr(close + 1);
  }
  // Tested after the bracket part is removed, so "[my.cfg]" alone changes the configuration file
  // and still uses the process arguments.
  const bool use_process_arguments = command_line.empty();

  // The files named to read, before any output is named or written.
  forget_option_files();
  note_option_input(pending_message_file_name);
  if (use_process_arguments)
    note_named_inputs(std::vector<std::string>(program_argv + 1, program_argv + program_argc));
  else
    note_named_inputs(command_words(command_line));

  // 5. First pass: target, subtarget, defines and verbosity.
  option.first_pass = true;
  if (use_process_arguments) {
    read_process_arguments();
    if (!option.quick_info.empty()) write_quick_information();
  } else {
    read_command_string(command_line);
  }
  // Must be cleared before the configuration files are read, because interpret_option drops nearly
  // all options while it is set.
  option.first_pass = false;

  // 6.-10. The symbols and defaults of the selected target.
  apply_target_defaults();

  // 11.-14. The configuration files.
  read_configuration_files(option);

  // 15. Second pass: the whole command line.
  if (use_process_arguments) {
    // No arguments beyond the program name means there is nothing to compile, so the help is
    // shown.
    if (program_argc <= 1) write_help_pages();
    read_process_arguments();
    if (!option.quick_info.empty()) write_quick_information();
  } else {
    read_command_string(command_line);
  }

  // 16.-20. Checks; nothing is compiled after an error.
  check_arguments_read(option);

  // 21.-22. The main source and the output directory.
  resolve_main_source();
  // The output directory has to exist already; it is not created here.
  if (!exe_unit_output_dir.empty() && !dir_present(exe_unit_output_dir, false)) {
    emit_message_1arg(msg_general_path_does_not_exist, exe_unit_output_dir);
    stop_options(1);
  }

  // 23.-31. Search paths.
  build_search_paths(option);

  // 32.-35. Assembler and debug format.
  select_chosen_assembler(option);
  // Repeated because select_chosen_assembler may have changed both the assembler and the debug
  // format since the first check.
  check_option_combinations();
  if (option.chosen_debug_format != dbg_none && !set_target_dbg(option.chosen_debug_format))
    emit_message(msg_option_the_selected_debug_format_is_not);
  select_external_assembler_when_needed(option);

  // 36.-39. Linker, stripping, thread variables, exceptions.
  settle_link_and_exception_modes();

  // 40.-45. Processor, FPU, link type, cross-endian linking, alignment, the
  // last symbols.
  settle_processor_and_link_type(option);

  // 46. The option object is freed by the releaser.
  delete current_option;
  // The local reference named option is dead from here on, so work that needs it belongs above
  // this point.
  current_option = nullptr;

  // 47. Calling conventions whose caller clears the stack.
  set_caller_clears_stack_conventions();

  // The feedback files: the one read is an input, the one written may be
  // no file the compile reads.
  note_option_input(wpo_feedback_input_file);
  // The input is noted first, so that the claim on the output can be compared with it and with all
  // names noted earlier.
  claim_option_output(wpo_feedback_output_file);
}
