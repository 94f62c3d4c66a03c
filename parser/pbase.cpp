/*
 * Matches and consumes tokens of the active scanner, limits how deep parsing may nest, and turns
 * names, plain or qualified by units and namespaces, into symbols. A reference starts with a plain
 * lookup; if that yields a unit, a namespace or nothing, the qualified-name step walks the dots
 * and leaves the final token current, to be consumed by the caller as end_token. Matching and
 * reporting work on the scanner's current token, so a pattern or position needed later must be
 * used or copied before the next read. Nesting lives in two global counters that guards and chains
 * save and merge in scope order.
 */
#include "parser/pbase.h"

#include <algorithm>
#include <utility>

#include "base/clinkedlists.h"
#include "base/comphook.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "scanner/scanner.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

tblock_type current_block_type = bt_none;
bool headings_only = false;
bool parsing_generic = false;
// Raised by one while a tnesting_guard lives and lowered again by its destructor, so guards must
// be destroyed in reverse order of creation.
int32_t parse_nesting_depth = 0;
// The deepest level seen so far within the innermost guard or chain. Each of them saves the outer
// value on entry and merges it back with max on exit, so a deep operand stays visible to the
// construct around it.
int32_t parse_nesting_reached = 0;
bool in_struct_method_heading = false;
tgeneric_parameters_being_read generic_parameters_being_read;
// Set when expect_token or accept_token takes an END. An END passed over by skip_to_token leaves
// it unchanged.
tfileposinfo last_end_position;

namespace {

// A word such as SPECIALIZE can arrive as _ID with its keyword in keyword_token, so both fields
// are compared. The same word therefore matches as an identifier and as its keyword.
bool token_matches(const tscannerfile& scanner, ttoken token) {
  return scanner.token == token || scanner.keyword_token == token;
}

// Consumes the current token: the scanner reads the next one, with token
// recording allowed.
void consume_token(tscannerfile& scanner) { scanner.read_next_token(true); }

// Consumes a matching token, keeping the position of an END.
void take_matching_token(tscannerfile& scanner) {
  // The position must be saved before the read, which moves current_token_position on to the next
  // token.
  if (scanner.token == _END) last_end_position = current_token_position;
  consume_token(scanner);
}

// What a syntax message shows as found: "identifier " and the upper-case
// identifier for an identifier, the token's table text otherwise.
std::string token_text_of(const tscannerfile& scanner) {
  if (scanner.token == _ID) return "identifier " + scanner.pattern;
  return std::string(token_table[scanner.token].text);
}

// Both reports name the token found, so they are placed at that token:
// the source position may still be elsewhere, such as at the start of a
// routine whose body was just checked.
void report_syntax_error(const tscannerfile& scanner, ttoken expected) {
  emit_message_at_2args(current_token_position, msg_scan_syntax_error_expected_but_found,
                        std::string(token_table[expected].text), token_text_of(scanner));
}

void report_open_multiline_string(const tscannerfile& scanner) {
  emit_message_at_2args(current_token_position, msg_scan_unterminated_multi_line_string_starting_at,
                        std::to_string(scanner.multiline_start_line),
                        std::to_string(scanner.multiline_start_column));
}

bool has_namespaces() { return active_namespaces != nullptr && !active_namespaces->is_empty(); }

// The module the current source position belongs to.
tmodule* module_of_current_position() {
  return module_by_id(current_source_position.moduleindex);
}

// The dotted-name walk of a qualified reference: while the symbol is a
// namespace symbol and an identifier follows, accumulated + "." +
// identifier is looked up in the module; a unit or namespace symbol found
// takes the identifier and the dot after it.  When nothing more is found
// and the last namespace reached is itself the name of a used unit, that
// unit is the result.
void follow_dotted_names(tscannerfile& scanner, tmodule* module, std::string& accumulated,
                         tsym*& sym, TSymtable*& table, tsym*& remembered) {
  // For A.B.C.X with namespaces A and A.B and unit A.B.C, the walk starts at B, looks up A.B and
  // takes "B.", then looks up A.B.C and takes "C.". It stops there because the symbol is now a
  // unit, leaving X current as the member.
  while (sym != nullptr && sym->kind == namespacesym) {
    // A keyword such as STRING after the dot ends the walk with no symbol, which lets the fallback
    // below still choose the unit that bears the namespace's own name.
    if (scanner.token != _ID) {
      sym = nullptr;
      table = nullptr;
      break;
    }
    std::string key = accumulated;
    key += '.';
    key += scanner.pattern;
    lookup_symbol_in_unit(module, key, sym, table);
    // The identifier is left unread here, so it can still be taken as the member of the unit
    // chosen by the fallback.
    if (!is_unit_or_namespace(sym)) break;
    accumulated = std::move(key);
    remembered = sym;
    expect_token(_ID);
    expect_token(_POINT);
  }
  if (sym == nullptr && remembered->kind == namespacesym) {
    if (tunitsym* unit = static_cast<tnamespacesym*>(remembered)->unit_symbol) {
      sym = unit;
      table = unit->owner;
    }
  }
}

bool is_system_unit(const tmodule* module) {
  // The null test on system_unit_symtable matters: without it, a module with no global symbol
  // table would compare equal while no system unit table is set.
  return module != nullptr && system_unit_symtable != nullptr &&
         module->global_symtable == system_unit_symtable;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nesting

namespace {

[[noreturn]] void report_nesting_too_deep() {
  emit_message_1arg(msg_parser_nesting_too_deep, std::to_string(max_parse_nesting_depth));
  end_after_fatal();
}

}  // namespace

// The depth is tested before it is raised, so it can reach max_parse_nesting_depth but not pass
// it. The reached level restarts at the current depth, so that it measures just what is parsed
// inside this guard.
tnesting_guard::tnesting_guard()
    : saved_reached_(std::exchange(parse_nesting_reached, parse_nesting_depth)) {
  if (parse_nesting_depth >= max_parse_nesting_depth) report_nesting_too_deep();
  ++parse_nesting_depth;
}

tnesting_guard::~tnesting_guard() {
  --parse_nesting_depth;
  parse_nesting_reached = std::max(saved_reached_, parse_nesting_reached);
}

// Measures a run of operators parsed in a loop, where the tree grows deeper without any recursion
// that a guard would count. Operands are measured from the depth at which the chain opens.
tnesting_chain::tnesting_chain()
    : operand_level_(parse_nesting_depth),
      saved_reached_(std::exchange(parse_nesting_reached, parse_nesting_depth)),
      level_(parse_nesting_depth) {}

// Continues from a tree that is already built: the level reached so far becomes the left side, and
// the caller supplies the level from which new operands are measured.
tnesting_chain::tnesting_chain(continued, int32_t operand_level)
    : operand_level_(operand_level),
      saved_reached_(parse_nesting_reached),
      level_(parse_nesting_reached) {}

tnesting_chain::~tnesting_chain() {
  parse_nesting_reached = std::max({saved_reached_, level_, parse_nesting_reached});
}

// Banks the level of what has been parsed, then resets the counter so the next operand is measured
// on its own. Without the reset, the operand would seem to start on top of the left side.
void tnesting_chain::start_operand() {
  level_ = std::max(level_, parse_nesting_reached);
  parse_nesting_reached = operand_level_;
}

// Puts one operator node above the deeper of its two sides. In a chain opened at depth 3, a first
// join gives 4; if the next operand then reaches 6, the second join gives max(4, 6) + 1 = 7.
void tnesting_chain::join() {
  level_ = std::max(level_, parse_nesting_reached) + 1;
  parse_nesting_reached = level_;
  if (level_ > max_parse_nesting_depth) report_nesting_too_deep();
}

// ---------------------------------------------------------------------------
// Tokens

void expect_token(ttoken token) {
  // On a mismatch the error is reported and the token stays where it is, so parsing goes on from
  // the unexpected token. A caller that loops on this must make progress by other means.
  tscannerfile& scanner = *active_scanner();
  if (token_matches(scanner, token)) {
    take_matching_token(scanner);
    return;
  }
  // Inside an open multi-line string the current token says little, so the report gives the place
  // where the string began.
  if (scanner.in_multiline_string)
    report_open_multiline_string(scanner);
  else
    report_syntax_error(scanner, token);
}

// Makes the same check and reports as expect_token but leaves a matching token unread for the code
// that follows.
void require_token_ahead(ttoken token) {
  const tscannerfile& scanner = *active_scanner();
  if (token_matches(scanner, token)) return;
  if (scanner.in_multiline_string)
    report_open_multiline_string(scanner);
  else
    report_syntax_error(scanner, token);
}

bool accept_token(ttoken token) {
  tscannerfile& scanner = *active_scanner();
  if (!token_matches(scanner, token)) return false;
  take_matching_token(scanner);
  return true;
}

void skip_to_token(ttoken token) {
  tscannerfile& scanner = *active_scanner();
  while (!token_matches(scanner, token)) {
    consume_token(scanner);
    // Returning here is what ends the loop when the source runs out before the token is found. A
    // caller that wants _EOF itself is excluded, since the loop condition then stops on it without
    // an error.
    if (scanner.token == _EOF && token != _EOF) {
      expect_token(token);
      if (scanner.in_multiline_string)
        report_open_multiline_string(scanner);
      else
        emit_message(msg_scan_unexpected_end_of_file);
      return;
    }
  }
}

void skip_semicolons() {
  while (accept_token(_SEMICOLON)) {
  }
}

void expect_module_end_dot() {
  tscannerfile& scanner = *active_scanner();
  // expect_token is not used because it would always read past the dot, while here the read
  // depends on what follows.
  if (scanner.token != _POINT) {
    report_syntax_error(scanner, _POINT);
    return;
  }
  // With a NUL as the current character, nothing is read and the dot stays the current token.
  if (scanner.current_char != '\0') consume_token(scanner);
  // Text after the end that a conditional left open does not end it: the
  // error comes now, before any output of the module is written.
  if (scanner.conditional_stack != nullptr && !errors_counted()) scanner.report_open_conditionals();
}

// ---------------------------------------------------------------------------
// Identifiers

namespace {

// Fatal 3162 when the unknown identifier, whose keyword token is given,
// would be a keyword in the modes with classes.
void hint_class_mode(ttoken keyword, const tfileposinfo& position) {
  if (active_settings.mode_switch_set.contains(m_class)) return;
  if (token_table[keyword].keyword_modes.contains(m_class))
    emit_message_at(position, msg_parser_you_need_objzek_s2_or_delphi);
}

// The same for the word just read: the scanner's current identifier.
void hint_class_mode(const std::string& name, const tfileposinfo& position) {
  const tscannerfile* scanner = active_scanner();
  // keyword_token belongs to the word the scanner holds now. If the scanner has moved on to
  // another word, its keyword would say nothing about this name, so no hint is given.
  if (scanner == nullptr || upper_string(name) != scanner->pattern) return;
  hint_class_mode(scanner->keyword_token, position);
}

// Returns false just when no identifier was there. An unknown identifier is reported, replaced by
// error_symbol and consumed, and still gives true, so callers get a non-null symbol either way.
bool parse_reference(tsym*& sym, TSymtable*& table, std::string* name) {
  tscannerfile& scanner = *active_scanner();
  if (scanner.token != _ID) {
    expect_token(_ID);
    sym = error_symbol;
    table = nullptr;
    return false;
  }
  lookup_symbol(scanner.pattern, sym, table);
  ttoken end_token = _ID;
  // For a qualified name this moves the scanner to the member, so the pattern and raw_pattern used
  // below are those of the last part: for Unit.Item, name receives "Item".
  resolve_unit_qualified_symbol_no_specialize(sym, table, end_token, {cuf_consume_id},
                                              scanner.pattern);
  if (sym != nullptr) {
    report_symbol_hints_here(sym, sym->sym_options, sym->deprecation_message.get());
  } else {
    complain_unknown_identifier(scanner.raw_pattern);
    sym = error_symbol;
    table = nullptr;
  }
  // Copied before expect_token, which replaces raw_pattern with the next token's text.
  if (name != nullptr) *name = scanner.raw_pattern;
  expect_token(end_token);
  return true;
}

}  // namespace

void complain_unknown_identifier(const std::string& name) {
  // A copy: the message calls change the global position while they run.
  const tfileposinfo position = current_source_position;
  complain_unknown_identifier_at(name, position);
}

namespace {

// Error 3367 when the name is a parameter of the generic parameter list
// being read, looked up under that list's own stack (a generic that the
// list's types instantiate reads its tokens under another one).
bool complain_generic_parameter_used_early(const std::string& name,
                                           const tfileposinfo& position) {
  const tgeneric_parameters_being_read& reading = generic_parameters_being_read;
  // A differing symtable_stack means the name is being read in another context, where an equal
  // name need not be this parameter.
  if (reading.list == nullptr || reading.stack != symtable_stack) return false;
  for (int32_t i = 0; i < reading.list->count(); ++i) {
    const auto* param = static_cast<const tsym*>(reading.list->item_at(i));
    if (param != nullptr && compare_text_short(param->real_name, name) == 0) {
      emit_message_at_1arg(position, msg_parser_generic_parameter_used_in_its_own_list,
                           param->real_name);
      return true;
    }
  }
  return false;
}

}  // namespace

void complain_unknown_identifier_at(const std::string& name, const tfileposinfo& position) {
  if (complain_generic_parameter_used_early(name, position)) return;
  emit_message_at_1arg(position, msg_sym_identifier_not_found, name);
  hint_class_mode(name, position);
}

// For an identifier the scanner has already passed: the caller hands over the keyword token it
// saved, since the scanner's own now belongs to a later word.
void complain_unknown_identifier_read(const std::string& name, const tfileposinfo& position,
                                      ttoken keyword) {
  if (complain_generic_parameter_used_early(name, position)) return;
  emit_message_at_1arg(position, msg_sym_identifier_not_found, name);
  hint_class_mode(keyword, position);
}

bool parse_symbol_reference(tsym*& sym, TSymtable*& table) {
  return parse_reference(sym, table, nullptr);
}

bool parse_symbol_reference_named(tsym*& sym, TSymtable*& table, std::string& name) {
  return parse_reference(sym, table, &name);
}

bool resolve_unit_qualified_symbol_no_specialize(tsym*& sym, TSymtable*& table,
                                                 ttoken& end_token,
                                                 tconsume_unitsym_flags flags,
                                                 std::string_view name) {
  bool specialize_seen = false;
  // This form has no way to tell its caller that SPECIALIZE was consumed, so the flag is dropped
  // and the word is looked up like any other member name.
  flags.exclude(cuf_allow_specialize);
  return resolve_unit_qualified_symbol(sym, table, end_token, flags, specialize_seen, name);
}

// False means the name is no unit or namespace and no token was consumed. True means the
// qualification was handled, but sym may be null when nothing was found. name may be a view into
// scanner.pattern, so it is used just in the first loop, before any token is read.
bool resolve_unit_qualified_symbol(tsym*& sym, TSymtable*& table, ttoken& end_token,
                                   tconsume_unitsym_flags flags, bool& specialize_seen,
                                   std::string_view name) {
  end_token = _ID;
  specialize_seen = false;
  tscannerfile& scanner = *active_scanner();

  // An unqualified name that is not found may be a unit name under one of
  // the default namespaces.
  if (sym == nullptr && !scanner.pattern.empty() && has_namespaces()) {
    tmodule* module = module_of_current_position();
    if (module == nullptr) report_internal_error(ie_namespace_lookup_no_module);
    // With a default namespace Vendor, the name UTILS is tried as VENDOR.UTILS; the first unit or
    // namespace found wins, so the list order matters.
    for (const auto* item = static_cast<const TCmdStrListItem*>(active_namespaces->first);
         item != nullptr; item = static_cast<const TCmdStrListItem*>(item->next)) {
      std::string key = upper_string(item->str);
      key += '.';
      key += name;
      lookup_symbol_in_unit(module, key, sym, table);
      if (is_unit_or_namespace(sym)) break;
    }
  }
  if (!is_unit_or_namespace(sym)) return false;

  // Only the units used by the module being read may qualify a name.
  const TSymtable* owner = sym->owner;
  if (owner == nullptr ||
      (owner->symtable_type != globalsymtable && owner->symtable_type != staticsymtable))
    report_internal_error(ie_unit_symbol_owner_table);
  const tmodule* owner_module = module_of_symtable(owner);
  if (owner_module == nullptr) report_internal_error(ie_unit_symbol_owner_module);
  tmodule* module = module_of_current_position();
  // A unit symbol owned by another module counts as not found. No token has been consumed yet, so
  // the caller can still report the identifier it holds.
  if (owner_module != module) {
    sym = nullptr;
    table = nullptr;
    return true;
  }

  // Without the flag, the caller has already consumed the name and the dot must be the current
  // token.
  if (flags.contains(cuf_consume_id)) expect_token(_ID);
  expect_token(_POINT);

  if (sym->kind == namespacesym) {
    std::string accumulated = sym->name();
    tsym* remembered = sym;
    follow_dotted_names(scanner, module, accumulated, sym, table, remembered);
    // Second attempt, with each default namespace put before the last namespace reached. The
    // tokens already taken are not read again; the walk resumes at the current one.
    if (sym == nullptr && has_namespaces()) {
      for (const auto* item = static_cast<const TCmdStrListItem*>(active_namespaces->first);
           item != nullptr; item = static_cast<const TCmdStrListItem*>(item->next)) {
        std::string key = upper_string(item->str);
        key += '.';
        key += remembered->name();
        lookup_symbol_in_unit(module, key, sym, table);
        if (is_unit_or_namespace(sym)) {
          accumulated = std::move(key);
          remembered = sym;
          follow_dotted_names(scanner, module, accumulated, sym, table, remembered);
          break;
        }
      }
    }
    if (sym == nullptr) {
      table = nullptr;
      return true;
    }
    if (sym->kind != unitsym) report_internal_error(ie_namespace_symbol_not_unit);
  }

  // The member of the unit; the caller consumes it.
  tunitsym* unit = static_cast<tunitsym*>(sym);
  // Kept because the member lookups below overwrite sym and table.
  TSymtable* unit_table = table;
  tmodule* unit_module = unit->module;
  const bool system_unit = is_system_unit(unit_module);
  switch (scanner.token) {
    case _ID: {
      // The suffixed name goes first: for Foo, FOOATTRIBUTE is tried and wins over a member called
      // plain FOO.
      if (flags.contains(cuf_check_attr_suffix) &&
          lookup_symbol_in_unit(unit_module, scanner.pattern + "ATTRIBUTE", sym, table))
        return true;
      // CHAR in the system unit stands for a type that depends on the mode, so the lookup is
      // redirected to the concrete character type.
      if (system_unit && scanner.pattern == "CHAR") {
        lookup_symbol_in_unit(unit_module,
                              active_settings.mode_switch_set.contains(m_default_unicodestring)
                                  ? "WIDECHAR"
                                  : "ANSICHAR",
                              sym, table);
        break;
      }
      if (flags.contains(cuf_allow_specialize) && scanner.keyword_token == _SPECIALIZE) {
        consume_token(scanner);
        specialize_seen = true;
        if (scanner.token != _ID) {
          // An attribute lookup may have replaced the symbol, so the unit is put back. end_token
          // is still _ID, so a caller that expects it gets the syntax error at the token after
          // SPECIALIZE.
          sym = unit;
          table = unit_table;
          break;
        }
        if (flags.contains(cuf_check_attr_suffix) &&
            lookup_symbol_in_unit(unit_module, scanner.pattern + "ATTRIBUTE", sym, table))
          break;
      }
      lookup_symbol_in_unit(unit_module, scanner.pattern, sym, table);
      break;
    }
    case _STRING:
      if (active_settings.module_switch_set.contains(cs_compilesystem))
        emit_message(msg_parser_using_string_alias_is_not_allowed);
      // STRING is a keyword token, so end_token changes to let the caller consume it. After
      // another unit, sym stays the unit and end_token stays _ID, so expecting it reports a syntax
      // error at STRING.
      if (system_unit) {
        const char* target = "SHORTSTRING";
        if (active_settings.local_switch_set.contains(cs_refcountedstrings))
          target = active_settings.mode_switch_set.contains(m_default_unicodestring)
                       ? "UNICODESTRING"
                       : "ANSISTRING";
        lookup_symbol_in_unit(unit_module, target, sym, table);
        end_token = _STRING;
      }
      break;
    default:
      break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Hint directives

bool parse_hint_directives(tsymoptions& options,
                           std::unique_ptr<std::string>& deprecation_message) {
  // In modes without hint directives nothing is consumed, and the words stay available as ordinary
  // identifiers.
  if (!active_settings.mode_switch_set.contains(m_hintdirective)) return false;
  tscannerfile& scanner = *active_scanner();
  bool any = false;
  for (;;) {
    // Saved first, because consume_token below replaces keyword_token and the _DEPRECATED test
    // still needs it.
    const ttoken directive = scanner.keyword_token;
    tsymoption option;
    switch (directive) {
      case _DEPRECATED: option = sp_hint_deprecated; break;
      case _EXPERIMENTAL: option = sp_hint_experimental; break;
      case _PLATFORM: option = sp_hint_platform; break;
      case _LIBRARY: option = sp_hint_library; break;
      case _UNIMPLEMENTED: option = sp_hint_unimplemented; break;
      default: return any;
    }
    // options comes from the caller, so a directive set by an earlier call counts as a repeat too.
    // A repeat is reported but still consumed, which keeps the loop moving.
    if (options.contains(option))
      emit_message_1arg(msg_parser_directive_not_allowed_here,
                        std::string(token_table[directive].text));
    else
      options.include(option);
    consume_token(scanner);
    any = true;
    // The message is optional, and _CCHAR admits one of a single character such as 'x'. The first
    // message is kept, cut to max_deprecation_message_length; a later one is consumed without
    // replacing it.
    if (directive == _DEPRECATED && (scanner.token == _CSTRING || scanner.token == _CCHAR)) {
      if (deprecation_message == nullptr)
        deprecation_message = std::make_unique<std::string>(
            scanner.string_pattern.substr(0, max_deprecation_message_length));
      consume_token(scanner);
      options.include(sp_has_deprecated_msg);
    }
  }
}
