// Routines, typed constants and classes written by the compiler as Pascal
// source text and read by the ordinary parser.
//
// A compiler-made-code context installs a fresh scanner over the pseudo
// file "_Macro_." + its name and fixes the mode switches; each text is then
// pushed onto that scanner as one more pseudo input file, placed at the
// caller's line and file so that messages about the text point there, and
// one parser entry point reads it.  Tokens appended after the text keep the
// parser's look-ahead inside it.

#include "parser/pgentext.h"

#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/csaved.h"
#include "base/finput.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/psub.h"
#include "parser/ptconst.h"
#include "scanner/scanner.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

constexpr int32_t ie_context_on_string_token = 2011032201;
constexpr int32_t ie_generated_class_not_found = 2024050401;

// The verbosity bit under which the implementation texts are shown.
constexpr int32_t show_generated_text_bit = 0x20000;

// The places of the callers of the open contexts, innermost last: a text
// parsed without an explicit place is put where the innermost context was
// opened.
std::vector<tfileposinfo>& caller_places() {
  static std::vector<tfileposinfo> places;
  return places;
}

// The mode switches every generated text is read in, whatever the mode of
// the module being compiled.
tmodeswitches generated_code_mode_switches() {
  tmodeswitches set;
  for (tmodeswitch m : {m_zek, m_objzek, m_class, m_objpas, m_result, m_string_pchar,
                        m_cvar_support, m_nested_comment, m_repeat_forward, m_initfinal, m_out,
                        m_default_para, m_hintdirective, m_property, m_default_inline, m_except,
                        m_multiline_strings})
    set.include(m);
  return set;
}

// The line and file a text is placed at when the caller gives none.
void default_place(int32_t& file_index, int32_t& line) {
  if (!caller_places().empty()) {
    const tfileposinfo& place = caller_places().back();
    file_index = place.fileindex;
    line = place.line;
    return;
  }
  tscannerfile* s = active_scanner();
  file_index = s != nullptr && s->input_file != nullptr ? s->input_file->ref_index : 0;
  line = s != nullptr ? s->line_number : 0;
}

// Pushes the text with its closing tokens onto the active scanner and reads
// its first token.
void push_generated_text(const char* kind, const std::string& text, const char* closing,
                         int32_t file_index, int32_t line) {
  tscannerfile* s = active_scanner();
  if (s == nullptr) report_internal_error(ie_generated_text_without_scanner);
  const std::string full = text + closing;
  s->push_text_as_input(kind, full.data(), static_cast<int32_t>(full.size()), line, file_index,
                        true);
  s->read_next_token(true);
}

// Gives the enclosing input back to the scanner after a text.
void pop_generated_text() {
  tscannerfile* s = active_scanner();
  if (s == nullptr) return;
  s->release_input_file();
  s->return_to_enclosing_file();
  s->resume_input_file();
}

// Pops the text when the parse ends, also by a fatal message.
class tgeneratedtextguard {
public:
  tgeneratedtextguard() = default;
  ~tgeneratedtextguard() noexcept { run_cleanup(pop_generated_text); }
  tgeneratedtextguard(const tgeneratedtextguard&) = delete;
  tgeneratedtextguard& operator=(const tgeneratedtextguard&) = delete;
};

}  // namespace

void open_generated_code_context(const std::string& name, tgeneratedcodecontext& context) {
  tscannerfile* old = active_scanner();
  if (old != nullptr && (old->token == _CSTRING || old->token == _CWSTRING || old->token == _CWCHAR))
    report_internal_error(ie_context_on_string_token);
  context.old_scanner = old;
  context.saved_position = current_source_position;
  context.saved_mode_switches = active_settings.mode_switch_set;
  context.valid = true;
  {
    // Creating a scanner starts a general block; the caller's block goes on.
    tsaved<tblock_type> saved_block(current_block_type);
    context.new_scanner = new tscannerfile("_Macro_." + name.substr(0, 255), true);
  }
  install_active_scanner(context.new_scanner);
  active_settings.mode_switch_set = generated_code_mode_switches();
  caller_places().push_back(context.saved_position);
}

void close_generated_code_context(tgeneratedcodecontext& context) {
  if (!context.valid) return;
  context.valid = false;
  if (!caller_places().empty()) caller_places().pop_back();
  // The old scanner is made active first: a scanner that is freed while it
  // is the active one would leave the active pointer dangling.
  install_active_scanner(context.old_scanner);
  delete context.new_scanner;
  context.new_scanner = nullptr;
  current_source_position = context.saved_position;
  active_settings.mode_switch_set = context.saved_mode_switches;
}

bool parse_generated_routine(const std::string& text, tprocdef* def, bool is_class_method) {
  tprocdef* result = nullptr;
  return parse_generated_routine_to(text, def, is_class_method, result);
}

bool parse_generated_routine_to(const std::string& text, tprocdef* def, bool is_class_method,
                                tprocdef*& result) {
  int32_t file_index = 0;
  int32_t line = 0;
  default_place(file_index, line);
  return parse_generated_routine_at(text, def, file_index, line, is_class_method, result);
}

bool parse_generated_routine_at(const std::string& text, tprocdef* def, int32_t file_index,
                                int32_t line, bool is_class_method, tprocdef*& result) {
  if ((compile_status.verbosity_mask & show_generated_text_bit) != 0) {
    std::string shown;
    if (def != nullptr)
      shown = def->full_name_with(tprocnameoptions{pno_proctypeoption, pno_paranames,
                                                   pno_ownername, pno_noclassmarker,
                                                   pno_noleadingdollar}) +
              text;
    else
      shown = (is_class_method ? "class " : "") + text;
    emit_message_1arg(msg_parser_parsing_internally_generated_code, shown);
  }
  tsaved<bool> saved_headings(headings_only, false);
  push_generated_text("meth_impl_macro", text, "const;", file_index, line);
  tgeneratedtextguard pop;
  result = parse_routine_declaration(is_class_method ? prd_class_method : 0, def);
  return true;
}

void parse_generated_typed_constant(TAsmList* list, const std::string& text,
                                    tstaticvarsym* sym) {
  emit_message_1arg(msg_parser_parsing_internally_generated_code, text);
  tsaved<bool> saved_headings(headings_only, true);
  tsaved<tblock_type> saved_block(current_block_type, bt_const);
  int32_t file_index = 0;
  int32_t line = 0;
  default_place(file_index, line);
  push_generated_text("typed_const_macro", text, "type ", file_index, line);
  tgeneratedtextguard pop;
  const TSymtable* owner = sym->owner;
  const bool within_structure =
      owner != nullptr &&
      (owner->symtable_type == recordsymtable || owner->symtable_type == ObjectSymtable);
  parse_typed_constant_decl(list, sym, within_structure);
}

tobjectdef* parse_generated_class_type(const std::string& class_name, const std::string& text) {
  emit_message_1arg(msg_parser_parsing_internally_generated_code, text);
  {
    tsaved<bool> saved_headings(headings_only, true);
    tsaved<tblock_type> saved_block(current_block_type, bt_type);
    int32_t file_index = 0;
    int32_t line = 0;
    default_place(file_index, line);
    push_generated_text("hidden_interface_class_macro", text, "const;", file_index, line);
    tgeneratedtextguard pop;
    bool ended_at_generic = false;
    parse_type_section(ended_at_generic);
  }
  const std::string wanted = class_name.substr(0, 255);
  if (current_module != nullptr && current_module->def_list != nullptr) {
    TZEObjectList& defs = *current_module->def_list;
    for (int32_t i = defs.count() - 1; i >= 0; --i) {
      auto* def = dynamic_cast<tobjectdef*>(defs.item_at(i));
      if (def != nullptr && def->display_name() == wanted) return def;
    }
  }
  report_internal_error(ie_generated_class_not_found);
  return nullptr;
}

tprocdef* parse_generated_method(const std::string& text, bool allow_dollar) {
  emit_message_1arg(msg_parser_parsing_internally_generated_code, text);
  tsaved<bool> saved_headings(headings_only, false);
  tsaved<tblock_type> saved_block(current_block_type, bt_none);
  tscannerfile* s = active_scanner();
  if (s == nullptr) report_internal_error(ie_generated_routine_without_scanner);
  tsaved<bool> saved_dollar(s->dollar_in_identifiers, allow_dollar);
  int32_t file_index = 0;
  int32_t line = 0;
  default_place(file_index, line);
  push_generated_text("hidden_interface_method", text, "const;", file_index, line);
  tgeneratedtextguard pop;
  return parse_routine_declaration(0, nullptr);
}

tprocdef* parse_generated_method_plain(const std::string& text) {
  return parse_generated_method(text, false);
}
