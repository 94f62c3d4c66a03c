// The declaration sections: LABEL, CONST, TYPE, VAR, THREADVAR, PROPERTY
// and RESOURCESTRING.  Each section parser consumes its keyword, loops over
// the declarations of its section and hands each one to its reader; the
// block type in force while a section is read is restored on every way out.

#include <string>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pvar.h"
#include "scanner/scanner.h"
#include "symbols/symattr.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

namespace {

// The current identifier is the word GENERIC (outside Delphi mode, where
// it is no keyword).
bool at_generic_word() {
  return scanner().token == _ID && scanner().keyword_token == _GENERIC && !mode_on(m_delphi);
}

bool at_generic_routine_keyword() {
  const ttoken token = scanner().token;
  return token == _CLASS || token == _FUNCTION || token == _PROCEDURE;
}

// Inside a structure a section also ends at a visibility word.
bool at_visibility_word() {
  switch (scanner().keyword_token) {
    case _PUBLIC:
    case _STRICT:
    case _PRIVATE:
    case _PROTECTED:
    case _PUBLISHED: return true;
    case _FINAL: return mode_on(m_final_fields);
    default: return false;
  }
}

bool is_unit_level_table(const TSymtable* table) {
  return table->symtable_type == globalsymtable || table->symtable_type == staticsymtable;
}

// The jump buffer of a label that a goto from another routine may reach:
// a local variable in a routine, a static one elsewhere.  Its type is the
// system unit's JMP_BUF; a system unit without one gives its labels no
// buffer, so that programs that never jump out of a routine still compile.
void add_label_jump_buffer(tlabelsym* label, TSymtable* table) {
  if (jmp_buf_def == nullptr) return;
  const std::string name = "LABEL$_" + TSymtable::make_key(label->real_name);
  tabstractnormalvarsym* buffer = nullptr;
  if (table->symtable_type == localsymtable) {
    buffer = clocalvarsym->create(ctor_sym_create{}, name, vs_value, jmp_buf_def, tvaroptions());
  } else {
    buffer =
        cstaticvarsym->create(ctor_sym_create{}, name, vs_value, jmp_buf_def, tvaroptions());
  }
  table->add_symbol(buffer, true);
  // The storage is named after the table, so it follows the insertion.
  if (buffer->kind == staticvarsym)
    node_utilities_class->allocate_static_variable(static_cast<tstaticvarsym*>(buffer));
  buffer->sym_options.include(sp_internal);
  buffer->var_state = vs_written;
  label->jump_buffer = buffer;
}

}  // namespace

std::string label_name_from_digits(const std::string& digits) {
  if (!mode_on(m_iso) && !mode_on(m_extpas)) return digits;
  std::size_t first = 0;
  while (first + 1 < digits.size() && digits[first] == '0') ++first;
  return digits.substr(first);
}

void parse_label_section() {
  expect_token(_LABEL);
  if (!active_settings.module_switch_set.contains(cs_support_goto))
    emit_message(msg_sym_goto_and_label_are_not_supported);
  TSymtable* table = symtable_stack->top();
  for (;;) {
    tscannerfile& s = scanner();
    const ttoken token = s.token;
    if (token != _ID && token != _INTCONST) {
      expect_token(_ID);
      break;
    }
    const std::string name = token == _ID ? s.raw_pattern : label_name_from_digits(s.pattern);
    // A label declared twice is reported once: its second jump buffer
    // would only repeat the message under an internal name.
    const bool needs_buffer = mode_on(m_non_local_goto) &&
                              table->find_symbol(TSymtable::make_key(name)) == nullptr;
    tlabelsym* label = clabelsym->create(ctor_sym_create{}, name);
    table->add_new_symbol(label);
    if (needs_buffer) add_label_jump_buffer(label, table);
    expect_token(token);
    if (scanner().token == _SEMICOLON) break;
    expect_token(_COMMA);
  }
  expect_token(_SEMICOLON);
}

void parse_const_section(bool& ended_at_generic) {
  expect_token(_CONST);
  parse_const_declarations(false, ended_at_generic);
}

void parse_const_declarations(bool within_structure, bool& ended_at_generic) {
  tsaved<tblock_type> block(current_block_type, bt_const);
  ended_at_generic = false;
  bool first = true;
  for (;;) {
    tscannerfile& s = scanner();
    const std::string name = s.raw_pattern;
    const tfileposinfo position = current_token_position;
    const bool is_generic_word = at_generic_word();
    expect_token(_ID);
    switch (scanner().token) {
      case _EQ: read_untyped_constant(name, position); break;
      case _COLON: read_typed_constant(name, position, within_structure); break;
      default:
        if (!first && is_generic_word && at_generic_routine_keyword()) {
          ended_at_generic = true;
          return;
        }
        expect_token(_EQ);
        break;
    }
    first = false;
    if (scanner().token != _ID) break;
    if (within_structure && at_visibility_word()) break;
  }
}

void parse_resourcestring_section(bool& ended_at_generic) {
  expect_token(_RESOURCESTRING);
  if (!is_unit_level_table(symtable_stack->top()))
    emit_message(msg_parser_resourcestrings_can_be_only_static_or);
  tsaved<tblock_type> block(current_block_type, bt_const);
  ended_at_generic = false;
  bool first = true;
  for (;;) {
    tscannerfile& s = scanner();
    const std::string name = s.raw_pattern;
    const tfileposinfo position = current_token_position;
    const bool is_generic_word = at_generic_word();
    expect_token(_ID);
    if (scanner().token == _EQ) {
      read_resource_string(name, position);
    } else if (!first && is_generic_word && at_generic_routine_keyword()) {
      ended_at_generic = true;
      return;
    } else {
      expect_token(_EQ);
    }
    first = false;
    if (scanner().token != _ID) break;
  }
}

void parse_type_section(bool& ended_at_generic) {
  expect_token(_TYPE);
  trtti_attribute_list* pending = new trtti_attribute_list();
  try {
    parse_type_declarations(false, ended_at_generic, pending);
  } catch (...) {
    delete pending;
    throw;
  }
  delete pending;
}

void parse_type_declarations(bool within_structure, bool& ended_at_generic,
                             trtti_attribute_list*& pending_attributes) {
  tsaved<tblock_type> block(current_block_type, bt_type);
  const tforwardtypesection forward_types;
  bool first = true;
  for (;;) {
    if (mode_on(m_prefixed_attributes))
      while (scanner().token == _LECKKLAMMER) parse_custom_attributes(pending_attributes);
    if (first) ended_at_generic = !mode_on(m_delphi) && accept_token(_GENERIC);
    read_type_declaration(within_structure, ended_at_generic, pending_attributes);
    // The fields of a record or object leave the variable-type block in
    // force in Delphi mode; the next declaration is in the type section
    // again (so that its forward pointer types are allowed).
    current_block_type = bt_type;
    first = false;
    if (at_generic_word()) {
      ended_at_generic = true;
      expect_token(_GENERIC);
      if (at_generic_routine_keyword()) break;
    } else {
      ended_at_generic = false;
    }
    if (trtti_attribute_list::attribute_count(pending_attributes) > 0) {
      const trtti_attribute* attribute = pending_attributes->attributes->item_at(0);
      emit_message_1arg(msg_parser_unbound_custom_attribute,
                        attribute->attribute_type_sym != nullptr
                            ? attribute->attribute_type_sym->real_name
                            : std::string());
    }
    const ttoken token = scanner().token;
    if (token != _ID && token != _LECKKLAMMER) break;
    if (within_structure && at_visibility_word()) break;
  }
  resolve_forward_pointer_types();
}

void parse_var_section(bool& ended_at_generic) {
  expect_token(_VAR);
  parse_variable_declarations(tvar_dec_options{vd_check_generic}, ended_at_generic);
}

void parse_threadvar_section(bool& ended_at_generic) {
  expect_token(_THREADVAR);
  if (!is_unit_level_table(symtable_stack->top()))
    emit_message(msg_parser_threadvars_can_be_only_static_or);
  if (!features.contains(f_threading))
    emit_message_1arg(msg_parser_use_of_unsupported_feature, "THREADING");
  parse_variable_declarations(tvar_dec_options{vd_threadvar, vd_check_generic},
                              ended_at_generic);
}

void parse_property_section() {
  expect_token(_PROPERTY);
  if (!is_unit_level_table(symtable_stack->top()))
    emit_message(msg_parser_properties_can_be_only_static_global);
  tsaved<tblock_type> block(current_block_type, bt_const);
  do {
    parse_property_declaration(false, nullptr);
    expect_token(_SEMICOLON);
  } while (scanner().token == _ID);
}
