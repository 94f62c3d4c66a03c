// Assembler blocks and inline code: the asm statement read by the reader of
// the inline-assembler mode in force, the body of a routine declared
// assembler, and the inline statement whose elements become raw constants
// and variable addresses.  Each gives an assembler block node owning its
// list, framed by the block markers when it holds items.

#include <memory>
#include <string>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmtai.h"
#include "base/cstores.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "inlineasm/rabase.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pstatmnt.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/cpubase.h"

bool in_asm_statement = false;

namespace {

tprocdef* routine_being_parsed() {
  return current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
}

bool routine_is_assembler(const tprocdef* def) {
  return def != nullptr && def->proc_options.contains(po_assembler);
}

// Clears in_asm_statement however the statement ends.
struct tasmstatementguard {
  tasmstatementguard() { in_asm_statement = true; }
  // The flag is cleared, not put back to an earlier value, so one guard must not live inside
  // another. Inline statements do not set it.
  ~tasmstatementguard() { in_asm_statement = false; }
  tasmstatementguard(const tasmstatementguard&) = delete;
  tasmstatementguard& operator=(const tasmstatementguard&) = delete;
};

// Frames a list that holds items by the two block markers.
void frame_asm_block(TAsmList& list) {
  list.prepend_item(new tai_marker(mark_AsmBlockStart));
  list.append_item(new tai_marker(mark_AsmBlockEnd));
}

// The used-register list after an asm block, from "[" on.
void parse_used_register_list(tasmnode& node, bool is_assembler) {
  if (!accept_token(_LECKKLAMMER)) return;
  if (token() != _RECKKLAMMER) {
    if (is_assembler) emit_message(msg_parser_register_list_is_ignored_for_pure);
    while (true) {
      TRegister reg = NR_NO;
      // A one-letter name in quotes is scanned as a character constant, so both token kinds are
      // taken, here and in expect_token below. Lowering the name first makes its case irrelevant.
      if (token() == _CSTRING || token() == _CCHAR)
        reg = register_from_name(lower_string(scanner().string_pattern));
      if (reg == NR_NO) {
        emit_message(msg_asmr_invalid_register_name);
      } else if (!is_assembler) {
        // The block is framed already, so these items land outside its markers. The mark is
        // prepended last and so stands before its allocation: for registers a and b the list reads
        // mark b, allocate b, mark a, allocate a, the block, release a, release b.
        node.asm_list->prepend_item(tai_regalloc::create_allocation(reg, nullptr));
        node.asm_list->prepend_item(tai_regalloc::create_usage_mark(reg));
        node.asm_list->append_item(tai_regalloc::create_release(reg, nullptr));
      }
      expect_token(token() == _CCHAR ? _CCHAR : _CSTRING);
      if (!accept_token(_COMMA)) break;
    }
    node.asmnodeflags.include(asmnf_has_registerlist);
  }
  expect_token(_RECKKLAMMER);
}

}  // namespace

tnode* parse_asm_statement() {
  tasmstatementguard reading;
  // Pending switches must take effect first, because the assembler mode read next picks the
  // reader.
  apply_pending_switches();

  const std::unique_ptr<tasmmodeinfo>& mode = asm_mode_table[active_settings.inline_asm_mode];
  if (!mode || mode->reader_class == nullptr) {
    emit_message(msg_parser_selected_assembler_reader_not_supported);
    return nullptr;
  }
  const tfileposinfo position = current_token_position;
  std::unique_ptr<tasmnode> node;
  {
    // The reader works while ASM is still the parser's current token and is destroyed with this
    // scope, before expect_token(_ASM) makes the scanner read what follows the block.
    std::unique_ptr<tbaseasmreader> reader(
        mode->reader_class->create(ctor_asmreader_create{}));
    std::unique_ptr<TAsmList> list(reader->read_asm_block());
    if (!list->is_empty()) frame_asm_block(*list);
    node.reset(tasmnode_impl->create(ctor_node_create{}, list.release()));
    node->fileposinfo = position;
  }

  tprocdef* def = routine_being_parsed();
  if (current_procinfo != nullptr) current_procinfo->flags.include(pi_has_assembler_block);
  expect_token(_ASM);
  const bool is_assembler = routine_is_assembler(def);
  // A routine declared assembler counts as having a register list even when none is written; the
  // names in a written one are checked but add no register items.
  if (is_assembler) node->asmnodeflags.include(asmnf_has_registerlist);
  parse_used_register_list(*node, is_assembler);
  return node.release();
}

tnode* parse_assembler_body() {
  tprocdef* def = routine_being_parsed();
  if (parsing_generic) emit_message(msg_parser_assembler_blocks_not_allowed_inside_generics);

  const bool has_result = def != nullptr && def->return_def != nullptr && !def_is_void(def->return_def);
  // The result's alias under the routine's own name must not hide the
  // routine inside the block.
  if (has_result && def->proc_sym != nullptr && def->local_symtable != nullptr) {
    // A Pascal identifier cannot start with "$", so no name written in the block can find the
    // alias.
    if (tsym* alias = def->local_symtable->find_symbol(TSymtable::make_key(def->proc_sym->real_name)))
      alias->set_declared_name("$hiddenresult");
  }
  // A convention written in the source stays; only a routine without one gets the register
  // convention. This has to be settled before result_via_hidden_parameter is asked about the
  // routine below.
  if (def != nullptr && mode_on(m_delphi) && def->proc_options.contains(po_assembler) &&
      !def->proc_options.contains(po_hascallingconvention))
    def->calling_convention = pocall_register;

  // A missing ASM is reported here, but one that is present is not consumed, because
  // parse_asm_statement has to start on it.
  if (token() != _ASM) expect_token(_ASM);
  if (current_procinfo != nullptr) current_procinfo->flags.include(pi_is_assembler);
  tnode* body = parse_asm_statement();

  if (def != nullptr) {
    const bool generic = def->def_options.contains(df_generic);
    const bool hidden_result =
        has_result && parameter_manager->result_via_hidden_parameter(def->return_def, def);
    if (def->proc_options.contains(po_assembler) && current_procinfo != nullptr) {
      int32_t variables = 0;
      if (def->para_symtable != nullptr) variables += def->para_symtable->count_real_variables();
      if (def->local_symtable != nullptr && def->local_symtable->symtable_type == localsymtable)
        variables += static_cast<tabstractlocalsymtable*>(def->local_symtable)->count_real_variables();
      const TSymtable* owner = def->owner;
      const bool is_method = owner != nullptr && (owner->symtable_type == ObjectSymtable ||
                                                  owner->symtable_type == recordsymtable);
      // The stack pointer serves as frame pointer only when nothing in the routine needs a frame.
      // A single parameter or local is enough to rule it out, and so is being a method, a generic
      // or a routine with a hidden result, or a result symbol used more than once.
      if (variables == 0 && !is_method &&
          (def->result_sym == nullptr || def->result_sym->use_count <= 1) && !generic &&
          !hidden_result)
        current_procinfo->frame_pointer = NR_LOCAL_STACK_POINTER_REG;
    }
    // The block can set the result without any assignment the parser would see, so the result is
    // marked as initialised here. Generics and results returned through a hidden parameter keep
    // their state.
    if (def->result_sym != nullptr && !generic && !hidden_result)
      static_cast<tabstractvarsym*>(def->result_sym)->var_state = vs_initialised;
  }
  // The block's END is taken by the assembler reader, not by expect_token, so the end position has
  // to be noted here.
  last_end_position = current_token_position;
  return body;
}

// ---------------------------------------------------------------------------
// Inline code

namespace {

enum tinlinesize : uint8_t { inline_size_default, inline_size_8, inline_size_16 };

// Ends a token recording that an error left open.
struct trecordingguard {
  ~trecordingguard() {
    if (scanner().is_recording_tokens()) scanner().end_token_recording();
  }
};

// One constant of an inline element, fitted to the element's size: a
// 16-bit, 8-bit or pointer-sized signed integer, or its unsigned kin when
// the value is above the signed range (warning 4110 and truncation when
// it still does not fit).
int32_t parse_inline_code_constant(tinlinesize size) {
  Tconstexprint value = parse_integer_constant();
  tdef* type = size == inline_size_16 ? smallint_def
               : size == inline_size_8 ? shortint_def
                                       : size_sint_def;
  // For an 8-bit element 127 stays signed, 200 is above that range and is fitted as an unsigned
  // byte, and 300 is too large for both and is cut to 44. Negative values keep the signed type.
  if (value > static_cast<torddef*>(type)->high) type = unsigned_type_of_same_size(type);
  fit_constant_to_type_with_mode(type, value, rc_implicit);
  return static_cast<int32_t>(value.value);
}

// One element, replayed up to its ";": a variable address or a constant,
// appended to the list.
void parse_inline_element(TAsmList& list) {
  tinlinesize size = inline_size_default;
  if (token() == _GT) {
    size = inline_size_16;
    next_token();
  } else if (token() == _LT) {
    size = inline_size_8;
    next_token();
  }

  if (token() == _ID) {
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    const std::string name = scanner().raw_pattern;
    if (!lookup_symbol(scanner().pattern, sym, table)) {
      complain_unknown_identifier(name);
      next_token();
      return;
    }
    if (sym->kind == staticvarsym || sym->kind == localvarsym || sym->kind == paravarsym) {
      next_token();
      if (sym->kind == staticvarsym && size != inline_size_default)
        emit_message_1arg(msg_type_integer_expression_expected_but_got, sym->real_name);
      int32_t offset = 0;
      // The sign is left unread because it is the start of the constant: "v-4" gives the offset
      // -4.
      if (token() == _PLUS || token() == _MINUS) offset = parse_inline_code_constant(size);
      const std::string target =
          sym->kind == staticvarsym ? sym->linker_name() : sym->real_name;
      tai_const* item = tai_const::create_named_symbol_address(target, offset);
      item->const_kind = size == inline_size_16  ? aitconst_16bit
                         : size == inline_size_8 ? aitconst_8bit
                                                 : aitconst_32bit;
      // A local or parameter goes in under its plain name, not a linker name, so its symbol is
      // given no binding.
      if (sym->kind != staticvarsym && item->symbol != nullptr) item->symbol->bind = AB_NONE;
      list.append_item(item);
      return;
    }
    // A constant's name falls through with its token unread, since parse_integer_constant reads it
    // like a number.
    if (sym->kind != constsym) {
      emit_message(msg_asmr_wrong_symbol_type);
      next_token();
      return;
    }
  }

  const int32_t value = parse_inline_code_constant(size);
  // A prefix fixes the width whatever the value, so ">1" takes 16 bits. Without one the value
  // decides: 255 becomes one byte, 256 a pointer-sized item.
  if (size == inline_size_16)
    list.append_item(tai_const::create_int16(static_cast<uint16_t>(value)));
  else if (size == inline_size_8 || value <= 255)
    list.append_item(tai_const::create_int8(static_cast<uint8_t>(value)));
  else
    list.append_item(tai_const::create_ptrsized_int(value));
}

}  // namespace

tnode* parse_inline_code_statement() {
  expect_token(_INLINE);
  int32_t previous_line = current_token_position.line;
  expect_token(_LKLAMMER);
  // The node owns the list from the start, so an error in the middle of the elements frees both.
  std::unique_ptr<tasmnode> node(tasmnode_impl->create(ctor_node_create{}, new TAsmList()));
  node->fileposinfo = current_source_position;
  TAsmList& list = *node->asm_list;
  tdynamicarray element_tokens(16);

  bool last_element = false;
  while (!last_element) {
    {
      trecordingguard recording;
      element_tokens.reset();
      scanner().begin_token_recording(&element_tokens);
      int32_t depth = 0;
      // Only a "/" or ")" outside inner parentheses ends an element. In "(4+2)/7)" the "(" raises
      // the depth to 1, the first ")" brings it back to 0 and the "/" ends the element "(4+2)".
      // The depth cannot go below 0, since a ")" at depth 0 stops the loop.
      while (depth != 0 || (token() != _SLASH && token() != _RKLAMMER)) {
        if (token() == _LKLAMMER) {
          ++depth;
        } else if (token() == _RKLAMMER) {
          --depth;
        } else if (token() == _SEMICOLON || token() == _EOF) {
          expect_token(_RKLAMMER);
        }
        next_token();
      }
      scanner().end_token_recording();
    }
    // This must be read before the next line overwrites the token. The ";" put there is what
    // follows the replayed tokens, so the element's parser meets an ordinary end of expression.
    last_element = token() == _RKLAMMER;
    scanner().token = _SEMICOLON;
    scanner().begin_token_replay(&element_tokens, false);

    // A line marker goes in only when the line has changed since the last one, so elements sharing
    // a line share its marker.
    if (current_token_position.line != previous_line) {
      list.append_item(new tai_force_line());
      previous_line = current_token_position.line;
    }
    parse_inline_element(list);
    if (token() != _SEMICOLON) expect_token(_RKLAMMER);
    // The ";" that stands for the "/" or ")": the source goes on after it.
    next_token();
  }

  frame_asm_block(list);
  if (current_procinfo != nullptr) {
    current_procinfo->flags.include(pi_has_assembler_block);
    // Inline code may set the result unseen by the parser, so the statement itself counts as one
    // reference to it.
    if (tprocdef* def = current_procinfo->procdef; def != nullptr && def->result_sym != nullptr)
      def->result_sym->count_reference();
  }
  return node.release();
}
