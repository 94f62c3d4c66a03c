// The directives that take a value rather than an on/off state: record and
// enumeration packing, alignment, the code-generation settings, the
// language mode and source code page, multi-line strings, namespaces,
// message states (WARN) and run-time type information (RTTI).
//
// Some change active_settings at once, others record a pending change that
// the scanner applies before the next token (scanner/switches.h).

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "inlineasm/rabase.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "parser/pdecsub.h"
#include "parser/pstatmnt.h"
#include "scanner/directives.h"
#include "scanner/scanexpr.h"
#include "scanner/scanner.h"
#include "scanner/switches.h"
#include "symbols/predefmacros.h"
#include "symbols/symbase.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"

namespace {

// Global only: outside the part of a module where global directives are
// allowed, warning 2010 and the directive does nothing.
bool check_global_directive() {
  if (global_directives_allowed()) return true;
  emit_message(msg_scan_misplaced_global_compiler_switch_ignored);
  return false;
}

// The argument of a directive that takes a number or a word: after the
// blanks, a number when it starts with a digit or a base prefix, else an
// identifier (upper case).  text is what was read, as messages show it.
struct tnumberorword {
  // Says which field counts: with true, number holds the value; with false it stays 0 and text is
  // the word.
  bool is_number = false;
  int64_t number = 0;
  std::string text;
};

tnumberorword read_number_or_word() {
  tscannerfile* s = active_scanner();
  s->skip_space();
  tnumberorword arg;
  const char c = s->current_char;
  // The first character alone decides, so "$10" is the number 16, while "-1" goes to the
  // identifier reader because a minus sign is not among the starts of a number.
  if (is_digit(c) || c == '$' || c == '%' || c == '&') {
    arg.is_number = true;
    arg.number = s->read_value64();
    // Copied at once, as the scanner reuses its pattern for the next thing it reads.
    arg.text = s->pattern;
  } else {
    arg.text = s->read_id();
  }
  return arg;
}

// The next word after the blanks, upper case.
std::string read_word() {
  tscannerfile* s = active_scanner();
  s->skip_space();
  return s->read_id();
}

// Compares at 64 bits, before callers narrow the value to int8_t: 260 is refused here, whereas
// after narrowing it would pass as 4.
bool is_one_of(int64_t value, std::initializer_list<int64_t> values) {
  for (int64_t v : values)
    if (v == value) return true;
  return false;
}

// ---------------------------------------------------------------------------
// RTTI

// The first byte of a visibility set of the system unit's
// TVisibilityClasses, read as a parenthesised set expression.
uint8_t read_rtti_visibility_set() {
  // When the system unit lacks the type, the set reader is still called, with a null type.
  tsym* sym = lookup_system_type("TVISIBILITYCLASSES");
  tdef* set_type = sym != nullptr ? sym->symbol_type() : nullptr;
  const tconstsetbytes set = read_set_directive_value(set_type, "RTTI");
  return set[0];
}

// The next preprocessor token: its text when it is an identifier, empty
// otherwise (also at the end of the comment).
std::string next_rtti_word(tscannerfile* s) {
  // The token is stored in the scanner because directive_rtti looks at it later to tell an
  // identifier from other tokens.
  s->preproc_token = s->read_preproc_token();
  return s->preproc_token == _ID ? s->preproc_pattern : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Packing and alignment

void directive_a1() { active_settings.record_pack_size = 1; }
// The A and Z forms write active_settings at once, while PACKRECORDS and PACKENUM record a pending
// change for the next token.
void directive_a2() { active_settings.record_pack_size = 2; }
void directive_a4() { active_settings.record_pack_size = 4; }
void directive_a8() { active_settings.record_pack_size = 8; }

// Takes a byte count or a word and changes the packing at once. The words MAC68K, POWER, POWERPC
// and RESET are known only in Mac mode and are refused like any unknown word elsewhere.
void directive_align() {
  const tnumberorword arg = read_number_or_word();
  int8_t packing = 0;
  bool valid = true;
  if (arg.is_number) {
    // The check uses the full number, so the narrowing below it matters only for values that fit.
    valid = is_one_of(arg.number, {1, 2, 4, 8, 16, 32});
    packing = static_cast<int8_t>(arg.number);
  } else if (arg.text == "ON") {
    // ON and OFF are shorthands for the counts 4 and 1.
    packing = 4;
  } else if (arg.text == "OFF") {
    packing = 1;
  } else if (mode_on(m_mac) && arg.text == "MAC68K") {
    // This and the 255 below are markers and not byte counts. In the signed byte they read back as
    // -3 and -1, so code that uses the packing has to test for them before computing with it.
    packing = static_cast<int8_t>(253);
  } else if (mode_on(m_mac) && (arg.text == "POWER" || arg.text == "POWERPC")) {
    packing = static_cast<int8_t>(255);
  } else if (mode_on(m_mac) && arg.text == "RESET") {
    // Goes back to the built-in value, not to the one the compile started with.
    packing = builtin_settings.record_pack_size;
  } else {
    valid = false;
  }
  if (!valid) {
    // An invalid argument leaves the packing unchanged.
    emit_message_1arg(msg_scan_illegal_record_alignment_specifier, arg.text);
    return;
  }
  active_settings.record_pack_size = packing;
}

void directive_packrecords() {
  // Accepts the same counts as ALIGN but not its words: C stores the marker 255, and NORMAL and
  // DEFAULT both mean the built-in packing. A refused argument records no pending change.
  const tnumberorword arg = read_number_or_word();
  if (arg.is_number && is_one_of(arg.number, {1, 2, 4, 8, 16, 32}))
    record_pending_record_packing(static_cast<int8_t>(arg.number));
  else if (!arg.is_number && arg.text == "C")
    record_pending_record_packing(static_cast<int8_t>(255));
  else if (!arg.is_number && (arg.text == "NORMAL" || arg.text == "DEFAULT"))
    record_pending_record_packing(builtin_settings.record_pack_size);
  else
    emit_message_1arg(msg_scan_illegal_record_alignment_specifier, arg.text);
}

void directive_packenum() {
  // Here NORMAL and DEFAULT are the fixed size 4, not a value taken from builtin_settings as in
  // PACKRECORDS.
  const tnumberorword arg = read_number_or_word();
  if (arg.is_number && is_one_of(arg.number, {1, 2, 4}))
    record_pending_enum_size(static_cast<int8_t>(arg.number));
  else if (!arg.is_number && (arg.text == "NORMAL" || arg.text == "DEFAULT"))
    record_pending_enum_size(4);
  else
    emit_message_1arg(msg_scan_illegal_enum_minimum_size_specifier, arg.text);
}

void directive_z1() { active_settings.enum_pack_size = 1; }
void directive_z2() { active_settings.enum_pack_size = 2; }
void directive_z4() { active_settings.enum_pack_size = 4; }

void directive_packset() {
  tscannerfile* s = active_scanner();
  s->skip_space();
  const char c = s->current_char;
  // Looks at one digit only to choose the reader; the whole number is checked afterwards. "16"
  // starts with 1, is read as 16 and refused, while "3" is tried as a word and refused there.
  if (c == '1' || c == '2' || c == '4' || c == '8') {
    const int32_t size = s->read_value();
    if (is_one_of(size, {1, 2, 4, 8}))
      record_pending_set_alloc(static_cast<int8_t>(size));
    else
      emit_message(msg_scan_illegal_set_packing_value);
    return;
  }
  const std::string word = s->read_id();
  // The three words are synonyms and record 0, a value that cannot be given as a number.
  if (word == "FIXED" || word == "DEFAULT" || word == "NORMAL")
    record_pending_set_alloc(0);
  else
    emit_message(msg_scan_illegal_set_packing_value);
}

void directive_codealign() {
  tscannerfile* s = active_scanner();
  s->skip_space();
  std::string text;
  s->read_comment_text(text, false);
  // The whole comment goes to the parser in upper case, and the parser works directly on the
  // active alignment settings.
  if (!parse_alignment_settings(upper_string(trim_blanks(text)), active_settings.align_info))
    emit_message(msg_scan_illegal_alignment_directive);
}

// ---------------------------------------------------------------------------
// Code generation

void directive_maxfpuregisters() {
  const tnumberorword arg = read_number_or_word();
  // The range is tested before the value is narrowed to a byte. Zero is a valid limit, so NORMAL
  // and DEFAULT are stored as -1, outside the range a number can give.
  if (arg.is_number && arg.number >= 0 && arg.number <= 8)
    active_settings.max_fpu_registers = static_cast<int8_t>(arg.number);
  else if (!arg.is_number && (arg.text == "NORMAL" || arg.text == "DEFAULT"))
    active_settings.max_fpu_registers = -1;
  else
    emit_message(msg_scan_illegal_value_for_fpu_register_limit);
}

void directive_minfpconstprec() {
  const std::string word = read_word();
  tfloattype precision = active_settings.min_float_const_precision;
  // The precision starts as the current one and is stored only when the word is known, so a bad
  // word changes nothing.
  if (float_precision_of_text(word, precision)) {
    active_settings.min_float_const_precision = precision;
    // DEFAULT also stores a precision but clears this mark, so an explicit choice can be told from
    // the default.
    active_settings.min_float_const_precision_given = upper_string(word) != "DEFAULT";
  } else
    emit_message_1arg(msg_scan_illegal_minimal_floating_point_constant_precision, word);
}

void directive_fputype() {
  tscannerfile* s = active_scanner();
  s->skip_space();
  std::string text;
  s->read_comment_text(text, false);
  const std::string name = upper_string(trim_blanks(text));
  // The macro's name is built from the FPU type, so it must be undefined while fpu_kind still has
  // the old value; after the change the old macro could no longer be named and would stay defined.
  undefine_predefined_macro(std::string("FPU") + fpu_type_names[active_settings.fpu_kind]);
  tfputype kind = active_settings.fpu_kind;
  if (fpu_type_of_name(name, kind))
    active_settings.fpu_kind = kind;
  else
    emit_text(vl_error, "Illegal FPU type");
  // Runs after a bad name too, which puts back the macro removed above.
  define_predefined_macro(std::string("FPU") + fpu_type_names[active_settings.fpu_kind]);
}

void directive_asmcpu() {
  const std::string word = read_word();
  // Inside an assembler statement the message is given, but the word is still examined and a valid
  // one stored.
  if (in_asm_statement) emit_message_1arg(msg_scan_asm_reader_switch_is_not_possible, word);
  tcputype cpu = cpu_none;
  if (word == "ANY") {
    cpu = cpu_none;
  } else if (word == "CURRENT") {
    // Copies the target CPU of this moment; a later change of the target CPU does not carry over.
    cpu = active_settings.target_cpu_kind;
  } else if (word.empty() || !cpu_type_of_name(word, cpu)) {
    // An empty word is caught before the name lookup; either failure leaves the setting alone.
    emit_message_1arg(msg_scan_illegal_assembler_cpu_instruction_set_specified, word);
    return;
  }
  active_settings.asm_cpu_kind = cpu;
}

void directive_asmmode() {
  const std::string word = read_word();
  if (in_asm_statement) emit_message_1arg(msg_scan_asm_reader_switch_is_not_possible, word);
  // Starts as the mode the compile was started with, so DEFAULT needs no lookup and undoes earlier
  // ASMMODE directives.
  tasmmode mode = startup_settings.inline_asm_mode;
  if (word != "DEFAULT" && !find_asm_mode_by_name(word, mode)) {
    emit_message_1arg(msg_scan_illegal_assembler_style_specified, word);
    return;
  }
  // Recorded as pending, whereas ASMCPU above takes effect at once.
  record_pending_asm_mode(mode);
}

void directive_optimization() {
  tscannerfile* s = active_scanner();
  s->skip_space();
  std::string text;
  s->read_comment_text(text, false);
  const std::string list = upper_string(trim_blanks(text));
  if (list == "ON") {
    // Replaces the whole set by these five switches, so others that were on are turned off. OFF
    // likewise leaves an empty set, and DEFAULT returns to the set the compile started with.
    record_pending_optimizer_switches(toptimizerswitches{
        cs_opt_level1, cs_opt_level2, cs_opt_peephole, cs_opt_remove_empty_proc,
        cs_opt_unused_para});
  } else if (list == "OFF") {
    record_pending_optimizer_switches(toptimizerswitches{});
  } else if (list == "DEFAULT") {
    record_pending_optimizer_switches(startup_settings.optimizer_switch_set);
  } else {
    // The list's good names take effect even when another one is bad.
    const bool valid = parse_optimizer_switch_list(list, active_settings.optimizer_switch_set);
    // The parser has already changed the active set in place. The same set is recorded as pending
    // too, so what the scanner applies before the next token agrees with it.
    record_pending_optimizer_switches(active_settings.optimizer_switch_set);
    if (!valid) emit_message_1arg(msg_scan_illegal_optimization_specified, list);
  }
}

void directive_calling() {
  const std::string word = read_word();
  // Only a missing word is refused here; any other is passed on without checking that it names a
  // calling convention.
  if (word.empty()) {
    emit_message(msg_parser_procedure_directive_expected);
    return;
  }
  record_pending_calling_convention(word);
}

void directive_interfaces() {
  // Applies at once. DEFAULT means the kind the compile started with, and a missing word gets the
  // same message as an unknown one.
  const std::string word = read_word();
  if (word == "COM")
    active_settings.interface_kind = it_interfacecom;
  else if (word == "CORBA")
    active_settings.interface_kind = it_interfacecorba;
  else if (word == "DEFAULT")
    active_settings.interface_kind = startup_settings.interface_kind;
  else
    emit_message(msg_scan_illegal_interface_type_specified_valids_are);
}

void directive_syscall() {
  const std::string word = read_word();
  const tsyscallinfo* info = find_syscall_info_by_name(word);
  // An unknown name and a known one that does not fit the target get different messages; in both
  // cases the default convention stays as it was.
  if (info == nullptr)
    emit_message(msg_scan_invalid_syscall_convention_specified);
  else if (!info->valid_on.contains(target_info.system))
    emit_message(msg_scan_specified_syscall_convention_is_not_useable);
  else
    set_default_syscall_convention(info->option);
}

void directive_targetswitch() {
  tscannerfile* s = active_scanner();
  // Builds one text without inner blanks for the parser: a name alone, a name with "=" and a
  // value, or a name with "-". "name = Value" becomes "NAME=Value".
  std::string text = read_word();
  s->skip_space();
  if (s->current_char == '=') {
    s->read_char();
    s->skip_space();
    s->read_identifier_text();
    // The value is taken from raw_pattern and so keeps its case, while the switch name is in upper
    // case.
    text += "=" + s->raw_pattern;
  } else if (s->current_char == '-') {
    s->read_char();
    text += "-";
  }
  // The parser gives its own messages.
  parse_target_switch_list(text, active_settings.target_switch_set, global_directives_allowed());
}

// ---------------------------------------------------------------------------
// Language and source

void directive_codepage() {
  if (!check_global_directive()) return;
  tscannerfile* s = active_scanner();
  s->skip_space();
  std::string text;
  s->read_comment_text(text, false);
  const std::string name = trim_blanks(text);
  const std::string upper = upper_string(name);
  // The two common spellings are matched here in any case and give code page 65001, which is
  // UTF-8. Other names are looked up as they were written.
  if (upper == "UTF8" || upper == "UTF-8")
    active_settings.source_text_code_page = 65001;
  else if (codepage_name_available(name))
    active_settings.source_text_code_page = codepage_of_name(name);
  else
    emit_message_1arg(msg_option_unknown_codepage, name);
  // The source says which code page it is in, also when the name was bad.
  active_settings.mode_switch_set.exclude(m_systemcodepage);
  // The system code page is recorded as a mode switch and as a module switch, so both are cleared,
  // and the explicit mark is set in their place.
  active_settings.module_switch_set.exclude(cs_system_codepage);
  active_settings.module_switch_set.include(cs_explicit_codepage);
}

void directive_mode() {
  if (check_global_directive()) {
    const std::string name = read_word();
    // Selecting MACPAS again while the Mac mode is on is accepted even where a mode change no
    // longer is.
    const bool mac_reselected = name == "MACPAS" && mode_on(m_mac);
    // The place is checked before the name, so a late MODE with an unknown name gets only the
    // message about its place.
    if (current_module != nullptr && !current_module->mode_directive_allowed && !mac_reselected)
      emit_message_1arg(msg_scan_mode_switch_not_allowed_here, name);
    else if (!apply_language_mode_name(name, false))
      emit_message_1arg(msg_scan_illegal_compiler_switch, name);
  }
  // Runs also when the directive was misplaced or its name was bad: the first MODE uses up the
  // module's permission, and a later one is refused unless it selects MACPAS again.
  if (current_module != nullptr) current_module->mode_directive_allowed = false;
}

void directive_modeswitch() {
  if (!check_global_directive()) return;
  tscannerfile* s = active_scanner();
  std::string text = read_word();
  // A name without a state means on, and the state is joined to the name for the parser: "X" and
  // "X+" both give "X+", and "X-" turns the switch off.
  text.push_back(s->read_switch_state_or_default('+'));
  if (!apply_mode_switch_text(text, false)) emit_message_1arg(msg_scan_illegal_compiler_switch, text);
}

namespace {

// Without the mode switch, error 2118 with the directive's name; the value
// is taken all the same.
void check_multiline_mode(tmodeswitch needed, const char* name) {
  // Returns nothing, so the callers go on and read their argument even after the error.
  if (!mode_on(needed)) emit_message_1arg(msg_scan_illegal_compiler_directive_error, name);
}

// Reads the line-ending word and sets the ending it names in the table;
// an unknown word gives the message and leaves the setting alone.
void set_string_line_ending(
    std::initializer_list<std::pair<std::string_view, tlineendingtype>> names) {
  // The word arrives in upper case, so the names in the callers' tables have to be in upper case
  // to match.
  const std::string word = read_word();
  for (const auto& [name, ending] : names)
    if (word == name) {
      active_settings.string_line_ending = ending;
      return;
    }
  emit_message(msg_scan_unknown_line_ending_type_specified_valid);
}

}  // namespace

void directive_multilinestringlineending() {
  // Writes the same setting as TEXTBLOCK, so the later of the two directives decides.
  check_multiline_mode(m_multiline_strings, "MULTILINESTRINGLINEENDING");
  set_string_line_ending({{"CR", le_cr},
                          {"CRLF", le_crlf},
                          {"LF", le_lf},
                          {"PLATFORM", le_platform},
                          {"SOURCE", le_source}});
}

void directive_textblock() {
  // Needs Delphi mode instead of the multi-line string switch. NATIVE is its word for what the
  // other directive calls PLATFORM, and SOURCE is not accepted.
  check_multiline_mode(m_delphi, "TEXTBLOCK");
  set_string_line_ending({{"CR", le_cr}, {"CRLF", le_crlf}, {"LF", le_lf}, {"NATIVE", le_platform}});
}

void directive_multilinestringtrimleft() {
  check_multiline_mode(m_multiline_strings, "MULTILINESTRINGTRIMLEFT");
  const tnumberorword arg = read_number_or_word();
  uint16_t trim = 0;
  bool trim_auto = false;
  // The value has to fit 16 bits. The largest signed 64-bit number has 19 digits, so a value of 0
  // from a text longer than that is one that did not fit, while a plain "0" passes. A refused
  // number returns before the settings are touched.
  if (arg.is_number) {
    // A number too large for 64 bits reads as 0 and is refused too.
    if (arg.number < 0 || arg.number > 65535 || (arg.number == 0 && arg.text.size() > 19)) {
      emit_message(msg_scan_the_value_of_multilinestringtrimleft_cannot_be);
      return;
    }
    trim = static_cast<uint16_t>(arg.number);
  } else if (arg.text == "ALL") {
    // The largest value the 16-bit setting can hold, the same as giving 65535 as a number.
    trim = 65535;
  } else if (arg.text == "AUTO") {
    trim_auto = true;
  }
  // Both settings are written together, so a number or ALL ends an earlier AUTO, and AUTO resets
  // an earlier count to 0.
  active_settings.multiline_trim_left = trim;
  active_settings.multiline_trim_auto = trim_auto;
}

namespace {

// A dotted identifier, each part as written.
std::string read_dotted_name(tscannerfile* s) {
  // Blanks are skipped before the first part only. Each part is copied from raw_pattern before the
  // next read replaces it.
  s->skip_space();
  s->read_identifier_text();
  std::string name = s->raw_pattern;
  while (s->current_char == '.') {
    s->read_char();
    s->read_identifier_text();
    name += "." + s->raw_pattern;
  }
  return name;
}

}  // namespace

void directive_namespace() {
  if (!check_global_directive()) return;
  // The name is read even without a current module; with one, it replaces the namespace set by an
  // earlier directive.
  const std::string name = read_dotted_name(active_scanner());
  if (current_module != nullptr) current_module->default_namespace = std::make_unique<std::string>(name);
}

void directive_namespaces() {
  if (!check_global_directive()) return;
  tscannerfile* s = active_scanner();
  // Before an active list exists the names are collected in pending_namespaces.
  TCmdStrList* list = active_namespaces != nullptr ? active_namespaces : &pending_namespaces;
  for (;;) {
    const std::string name = read_dotted_name(s);
    // Each name goes to the front, so "A, B" leaves B ahead of A, and both ahead of earlier names.
    // An empty name, as between two commas, is skipped.
    if (!name.empty()) list->prepend_string(name);
    s->skip_space();
    // Anything but a comma ends the list.
    if (s->current_char != ',') break;
    s->read_char();
  }
}

// ---------------------------------------------------------------------------
// Message states

namespace {

struct twarnname {
  const char* name;
  int32_t numbers[2];  // the second is 0 when the name selects one message
};

// Names are compared exactly with an upper-case word and the search stops at the first match, so
// each name must be in upper case and appear once. An unused second number has to be 0, or it
// would be queued as a message.
const twarnname warn_names[] = {
    {"CONSTRUCTING_ABSTRACT", {4046, 4122}},
    {"IMPLICIT_VARIANTS", {3211, 0}},
    {"NO_RETVAL", {5033, 0}},
    {"SYMBOL_DEPRECATED", {5043, 5066}},
    {"SYMBOL_EXPERIMENTAL", {5063, 0}},
    {"SYMBOL_LIBRARY", {5065, 0}},
    {"SYMBOL_PLATFORM", {5044, 0}},
    {"SYMBOL_UNIMPLEMENTED", {5055, 0}},
    {"UNIT_DEPRECATED", {5074, 5075}},
    {"UNIT_EXPERIMENTAL", {5079, 0}},
    {"UNIT_LIBRARY", {5077, 0}},
    {"UNIT_PLATFORM", {5076, 0}},
    {"UNIT_UNIMPLEMENTED", {5078, 0}},
    {"ZERO_NIL_COMPAT", {4090, 0}},
    {"IMPLICIT_STRING_CAST", {4104, 0}},
    {"IMPLICIT_STRING_CAST_LOSS", {4105, 0}},
    {"EXPLICIT_STRING_CAST", {4106, 0}},
    {"EXPLICIT_STRING_CAST_LOSS", {4107, 0}},
    {"CVT_NARROWING_STRING_LOST", {4108, 0}},
    {"INTF_RAISE_VISIBILITY", {4116, 0}},
};

}  // namespace

void directive_warn() {
  tscannerfile* s = active_scanner();
  const std::string name = read_word();
  s->skip_space();
  std::string state_text;
  // A sign is taken as a single character because the identifier reader serves only the words ON,
  // OFF and ERROR.
  if (s->current_char == '+' || s->current_char == '-') {
    state_text = std::string(1, s->current_char);
    s->read_char();
  } else {
    state_text = s->read_id();
  }
  tmsgstate state = ms_on;
  if (state_text == "ON" || state_text == "+")
    state = ms_on;
  else if (state_text == "OFF" || state_text == "-")
    state = ms_off;
  else if (state_text == "ERROR")
    state = ms_error;
  else {
    // The state is checked before the name, so a bad state changes no message and hides any fault
    // in the name.
    emit_message_1arg(msg_scan_illegal_state_for_warn_directive, state_text);
    return;
  }
  for (const twarnname& entry : warn_names) {
    if (name != entry.name) continue;
    // SYMBOL_DEPRECATED with OFF queues ms_off for 5043 and for 5066, while NO_RETVAL queues only
    // 5033, as its second number is 0.
    for (int32_t number : entry.numbers)
      if (number != 0) queue_message_state_change(number, state);
    return;
  }
  // Else a message number.
  std::string list = "," + name;
  std::size_t position = 0;
  // The number is passed as a one-element list with a leading comma, so "5043" goes in as ",5043",
  // starting at position 0. An unknown name ends up here too and gets the message when the list is
  // refused.
  if (name.empty() || !set_message_states_from_list(list, position, state))
    emit_message_1arg(msg_scan_illegal_identifier_for_warn_directive, name);
}

// ---------------------------------------------------------------------------
// Run-time type information

void directive_rtti() {
  // The option sets are typed by a type of the system unit, so the directive cannot be read before
  // that unit's symbols exist.
  if (system_unit_symtable == nullptr) {
    emit_message(msg_scan_a_the_rtti_directive_cannot_be);
    return;
  }
  tscannerfile* s = active_scanner();
  // Filled from its defaults and copied to the module at the end, so a second RTTI directive
  // replaces the first entirely and is not merged with it.
  tmodule::trttidirective rtti;
  std::string word = next_rtti_word(s);
  if (word == "INHERIT")
    rtti.clause = 1;
  else if (word == "EXPLICIT")
    rtti.clause = 2;
  else
    emit_message(msg_scan_a_invalid_rtti_clause_expected_explicit);
  // The first word is used up even when it was no valid clause: reading goes on with the next one,
  // and the clause keeps its default.
  word = next_rtti_word(s);
  // Only EXPLICIT needs an option after it; INHERIT may stand alone.
  if (word.empty() && rtti.clause == 2) emit_message(msg_scan_a_explicit_clause_requires_at_least);
  // The stored byte cannot show whether an option was given, because an empty set leaves it 0.
  // These marks find a repeated option even then.
  bool seen_methods = false;
  bool seen_properties = false;
  bool seen_fields = false;
  while (!word.empty()) {
    // The word selects the byte to fill and its mark, so that the duplicate check and the set
    // reading below are written once for the three options.
    uint8_t* target = nullptr;
    bool* seen = nullptr;
    if (word == "METHODS") {
      target = &rtti.methods;
      seen = &seen_methods;
    } else if (word == "PROPERTIES") {
      target = &rtti.properties;
      seen = &seen_properties;
    } else if (word == "FIELDS") {
      target = &rtti.fields;
      seen = &seen_fields;
    } else {
      if (s->preproc_token == _ID)
        emit_message_1arg(msg_scan_a_invalid_rtti_option_expected_methods, word);
      break;
    }
    if (*seen) {
      // A repeated option ends the reading: the first set given for it is kept, and options after
      // it are ignored.
      emit_message_1arg(msg_scan_a_duplicate_rtti_option, word);
      break;
    }
    *seen = true;
    *target = read_rtti_visibility_set();
    // An empty set leaves the expression reader at its closing bracket:
    // the next word is read here; otherwise the reader has read it.
    if (*target == 0)
      word = next_rtti_word(s);
    else
      word = s->preproc_token == _ID ? s->preproc_pattern : std::string();
  }
  // Stored even after errors.
  if (current_module != nullptr) current_module->rtti_directive = rtti;
}
