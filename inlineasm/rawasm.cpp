/*
 * Reads the WebAssembly text of an asm block straight from the scanner's characters and builds the
 * block's instruction list. read_asm_block drives the loop: get_token classifies the next word,
 * number, string or parenthesis, parse_instruction picks the flat or folded form, and
 * parse_plain_instruction collects an opcode with its immediates for emit. The token's data
 * (token_text, current_opcode, integer_value, real_value) sits in shared fields that the next
 * token may overwrite, so it must be used before consume is called. The opcode table has to exist
 * before the first token is read, since words are classified through it.
 */
#include "inlineasm/rawasm.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "asmlists/aasmdata.h"
#include "base/comphook.h"
#include "base/cutils.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "scanner/scanner.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "wasm/aasmcpu.h"
#include "wasm/hlcgcpu.h"

// Indexed by tasmtoken for the syntax error in consume, so the order must follow that enumeration.
const char* const token_names[asm_token_count] = {
    "",       "(",     ")",      "identifier", "end",  "opcode", "integer", "float",
    "string", "param", "result", "then",       "else", "type",   "valtype"};

// The dot is included, so "i32.add" is one word. Blanks, double quotes, parentheses, commas,
// semicolons, brackets and braces are not, so in "$x)" the name stops before the parenthesis.
bool is_wasm_identifier_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '/': case ':': case '<': case '=': case '>': case '?':
    case '@': case '\\': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

const TClassOf<TWasmOperand, TCOperand> twasmoperand_class;
const TClassOf<twasmreader, tcbaseasmreader> twasmreader_class;

// Neither call has an effect; the signature of a call travels as its second operand, set in
// read_call_operands.
void TWasmInstruction::add_param(const std::string&, TWasmBasicType) {}
void TWasmInstruction::add_result(TWasmBasicType) {}

namespace {

const std::string_view reader_style = "WebAssembly";

// The character must be a hexadecimal digit: whatever is not 0-9 or a-f is taken as A-F. 'B' gives
// 11. Decimal digits go through here as well.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Emits a fatal message: the compilation ends.
[[noreturn]] void fatal_2args(int32_t number, const std::string& arg1, const std::string& arg2) {
  emit_message_2args(number, arg1, arg2);
  // Keeps the [[noreturn]] promise even when emitting the message returns, so callers need no code
  // for a failed check.
  throw ECompilerAbort();
}

// The immediates an opcode takes in an asm block.
enum twasmimmediates : uint8_t {
  wi_none,
  wi_integer,
  wi_float,
  wi_local,
  wi_global,
  wi_call,
  wi_memory,
  wi_not_accepted
};

// Relies on the order of TAsmOp: an opcode inserted inside one of these ranges gets that range's
// immediates without further notice, while one outside them is refused until it is listed in the
// switch.
twasmimmediates immediates_of(TAsmOp op) {
  if ((op >= a_i32_add && op <= a_f64_reinterpret_i64) ||
      (op >= a_i32_trunc_sat_f32_s && op <= a_i64_trunc_sat_f64_u))
    return wi_none;
  if ((op >= a_i32_load && op <= a_i64_store32) ||
      (op >= a_i32_atomic_load8_u && op <= a_memory_atomic_notify))
    return wi_memory;
  switch (op) {
    case a_return: case a_unreachable: case a_nop: case a_drop: case a_memory_grow:
    case a_memory_size: case a_memory_copy: case a_memory_fill: case a_ref_is_null:
    case a_atomic_fence:
      return wi_none;
    case a_i32_const: case a_i64_const:
      return wi_integer;
    case a_f32_const: case a_f64_const:
      return wi_float;
    case a_local_get: case a_local_set: case a_local_tee:
      return wi_local;
    case a_global_get: case a_global_set:
      return wi_global;
    case a_call:
      return wi_call;
    default:
      return wi_not_accepted;
  }
}

bool is_block_opcode(TAsmOp op) { return op == a_block || op == a_loop || op == a_if; }

// The caller must have refused surrogates and values from 0x110000 up. 0xE9 takes two bytes, C3
// A9; 0x20AC takes three, E2 82 AC.
void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Characters and tokens

void twasmreader::build_opcode_table() {
  for (int32_t op = 0; op < asm_op_count; ++op) {
    const std::string_view name = legacy_opcode_text_names[op];
    // "end" is left out because read_word_token looks for opcodes first: with it in the table, the
    // word would come back as an opcode and the block would not be closed.
    if (name.empty() || name == "end") continue;
    // A later entry of the same name wins.
    opcode_table[std::string(name)] = static_cast<TAsmOp>(op);
  }
  opcode_table_built = true;
}

// Moves the scanner and current_char together. The line break is handled when leaving the line-end
// character, not on reaching it, so a message raised at the end of a line still belongs to that
// line.
void twasmreader::next_char() {
  tscannerfile& s = scanner();
  if (is_line_end(s.current_char)) s.handle_line_break();
  current_char = s.read_char_across_files();
}

// Characters beyond the limit are dropped while the caller goes on reading, so a long token still
// ends at its proper place in the source.
void twasmreader::append_token_char(char c) {
  if (token_text.size() < max_token_length) token_text += c;
}

// On success also sets current_opcode, which the parser reads afterwards; on a miss the previous
// opcode stays. The match is case-sensitive. is_value_type works the same way with
// current_value_type.
bool twasmreader::is_opcode(const std::string& text) {
  const auto found = opcode_table.find(text);
  if (found == opcode_table.end()) return false;
  current_opcode = found->second;
  return true;
}

bool twasmreader::is_value_type(const std::string& text) {
  static const struct {
    std::string_view name;
    TWasmBasicType type;
  } value_types[] = {{"i32", wbt_i32},         {"i64", wbt_i64},
                     {"f32", wbt_f32},         {"f64", wbt_f64},
                     {"funcref", wbt_funcref}, {"externref", wbt_externref},
                     {"v128", wbt_v128}};
  for (const auto& entry : value_types) {
    if (text == entry.name) {
      current_value_type = entry.type;
      return true;
    }
  }
  return false;
}

// Starts at the scanner's current character, the first one the previous token did not take. The
// token stays AS_NONE when nothing usable is found, and consume then reads on.
void twasmreader::get_token() {
  tscannerfile& s = scanner();
  current_char = s.current_char;
  token_text.clear();
  current_token = AS_NONE;

  // "(", a block comment and a line comment are recognised only after a
  // blank.
  while (is_blank(current_char)) {
    next_char();
    if (current_char == '(') {
      s.set_global_positions();
      next_char();
      // One character of lookahead separates "(;" from a parenthesis. For AS_LPAREN, current_char
      // is therefore already the character after it.
      if (current_char != ';') {
        current_token = AS_LPAREN;
        return;
      }
      next_char();
      // The character after a ';' is looked at but not passed over unless it closes the comment,
      // so ";;)" ends it too: the second ';' gets its own turn.
      for (;;) {
        if (current_char == ';') {
          next_char();
          if (current_char == ')') break;
        } else {
          next_char();
        }
      }
      next_char();
    } else if (current_char == ';') {
      s.set_global_positions();
      next_char();
      if (current_char != ';') s.complain_illegal_char(current_char);
      while (!is_line_end(current_char)) next_char();
    }
  }

  // Set once the blanks are behind, so that messages about the token point at its first character.
  s.set_global_positions();
  if (current_char == '"') {
    read_string_token();
  } else if (current_char == '$' || is_letter(current_char)) {
    read_word_token();
  } else if (current_char == ')') {
    current_token = AS_RPAREN;
    next_char();
  } else if (current_char == '+' || current_char == '-' || is_digit(current_char)) {
    read_number_token();
  } else {
    s.complain_illegal_char(current_char);
  }
}

// Entered on the opening quote and left just after the closing one. token_text receives the
// decoded bytes without the quotes. A line end inside the string ends the compilation.
void twasmreader::read_string_token() {
  tscannerfile& s = scanner();
  current_token = AS_STRING;
  // Drops the character that ends an escape, unless it ends the string or
  // the line: those keep their meaning.
  const auto drop_escape_end = [this] {
    if (current_char != '"' && !is_line_end(current_char)) next_char();
  };
  next_char();
  for (;;) {
    const auto c = static_cast<unsigned char>(current_char);
    if (current_char == '"') {
      next_char();
      return;
    }
    if (is_line_end(current_char)) {
      emit_message(msg_scan_string_exceeds_line);
      throw ECompilerAbort();
    }
    if (c < 32 || c == 127) s.complain_illegal_char(current_char);
    if (current_char != '\\') {
      append_token_char(current_char);
      next_char();
      continue;
    }

    next_char();
    const char escape = current_char;
    // None of the letters t, n, r and u is a hexadecimal digit, so these escapes cannot be
    // confused with the two-digit byte form below.
    switch (escape) {
      case 't': append_token_char('\t'); next_char(); continue;
      case 'n': append_token_char('\n'); next_char(); continue;
      case 'r': append_token_char('\r'); next_char(); continue;
      case '"': append_token_char('"'); next_char(); continue;
      case '\'': append_token_char('\''); next_char(); continue;
      case '\\': append_token_char('\\'); next_char(); continue;
      default: break;
    }
    if (escape == 'u') {
      next_char();
      if (!is_hex_digit(current_char)) {
        emit_message_1arg(msg_asmr_escape_sequence_ignored, "u");
        drop_escape_end();
        continue;
      }
      std::string digits;
      // With the limit in the loop the largest value reached is 0x10FFFF * 16 + 15 = 0x10FFFFF, so
      // 32 bits are enough however many digits follow.
      uint32_t code = 0;
      while (is_hex_digit(current_char)) {
        digits += current_char;
        // Anything from 0x110000 up is refused; stop growing there.
        if (code < 0x110000) code = code * 16 + static_cast<uint32_t>(hex_value(current_char));
        next_char();
      }
      drop_escape_end();
      // Surrogates are not characters of their own and Unicode ends at 0x10FFFF, so neither has a
      // UTF-8 form; the string continues without them.
      if ((code >= 0xD800 && code <= 0xDFFF) || code >= 0x110000) {
        emit_message_1arg(msg_asmr_escape_sequence_ignored, "u" + digits);
        continue;
      }
      std::string encoded;
      append_utf8(encoded, code);
      for (char byte : encoded) append_token_char(byte);
      continue;
    }
    if (is_hex_digit(escape)) {
      next_char();
      const char second = current_char;
      if (is_hex_digit(second)) {
        // Gives one raw byte, not a code point: "\4a" is 4 * 16 + 10 = 74, the letter J.
        append_token_char(static_cast<char>(hex_value(escape) * 16 + hex_value(second)));
        next_char();
      } else {
        emit_message_1arg(msg_asmr_escape_sequence_ignored, std::string{escape, second});
        drop_escape_end();
      }
      continue;
    }
    // current_char is still the escape character here, so the call below removes it. After a
    // backslash at the end of a line it stays, and the next round reports the unfinished string.
    emit_message_1arg(msg_asmr_escape_sequence_ignored, std::string(1, escape));
    drop_escape_end();
  }
}

// The order of the tests matters: '$' marks a name whatever follows, then come opcodes and value
// types, and the closing word last. That one is accepted in any letter case and stored as "END".
void twasmreader::read_word_token() {
  while (is_wasm_identifier_char(current_char)) {
    append_token_char(current_char);
    next_char();
  }
  if (token_text[0] == '$') {
    current_token = AS_ID;
  } else if (is_opcode(token_text)) {
    current_token = AS_OPCODE;
  } else if (is_value_type(token_text)) {
    current_token = AS_VALTYPE;
  } else if (upper_string(token_text) == "END") {
    token_text = "END";
    current_token = AS_END;
  } else {
    emit_message_1arg(msg_asmr_unrecognized_opcode, token_text);
    // Makes consume pass over the word and fetch the next token.
    current_token = AS_NONE;
  }
}

// Collects the text first and converts it at the end. The sign and the "0x" prefix stay in
// token_text, where the conversion routines and the messages find them.
void twasmreader::read_number_token() {
  if (current_char == '+' || current_char == '-') {
    append_token_char(current_char);
    next_char();
  }
  bool hexadecimal = false;
  if (current_char == '0') {
    append_token_char(current_char);
    next_char();
    if (current_char == 'x') {
      append_token_char(current_char);
      next_char();
      hexadecimal = true;
    }
  }
  const auto is_number_digit = [hexadecimal](char c) {
    return hexadecimal ? is_hex_digit(c) : is_digit(c);
  };
  while (is_number_digit(current_char)) {
    append_token_char(current_char);
    next_char();
  }
  // Set by the '.' alone; it selects the token kind and the conversion at the end.
  bool real = false;
  if (current_char == '.') {
    real = true;
    append_token_char(current_char);
    next_char();
    while (is_number_digit(current_char)) {
      append_token_char(current_char);
      next_char();
    }
  }
  // 'e' is itself a hexadecimal digit ("0x1e2" is 482), so a hexadecimal number marks its exponent
  // with 'p'. The exponent's own digits are decimal in both bases.
  const bool exponent = hexadecimal ? (current_char == 'p' || current_char == 'P')
                                    : (current_char == 'e' || current_char == 'E');
  if (exponent) {
    append_token_char(current_char);
    next_char();
    if (current_char == '+' || current_char == '-') {
      append_token_char(current_char);
      next_char();
    }
    while (is_digit(current_char)) {
      append_token_char(current_char);
      next_char();
    }
  }
  if (real) {
    current_token = AS_REALNUM;
    real_token_value(hexadecimal);
  } else {
    current_token = AS_INTNUM;
    integer_token_value(hexadecimal);
  }
}

// Every character of the digits must be a digit of the base, and the value
// must fit in 64 bits; otherwise error 3204 and the value 0.
void twasmreader::integer_token_value(bool hexadecimal) {
  // For "-0x10" the sign is noted and removed, then the prefix, leaving "10"; that gives 16 and a
  // stored value of -16.
  std::string_view text = token_text;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  // Needs the text to begin with "0x" here, which holds because read_number_token sets the flag
  // after reading those two characters.
  if (hexadecimal) text.remove_prefix(2);
  const uint64_t base = hexadecimal ? 16 : 10;
  uint64_t value = 0;
  bool valid = !text.empty();
  for (char c : text) {
    if (!(hexadecimal ? is_hex_digit(c) : is_digit(c))) {
      valid = false;
      break;
    }
    const auto digit = static_cast<uint64_t>(hex_value(c));
    // Tests before multiplying, since unsigned overflow would wrap unnoticed. With value
    // 1844674407370955161 the digit 5 is accepted and gives UINT64_MAX, while 6 lowers the limit
    // to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / base) {
      valid = false;
      break;
    }
    value = value * base + digit;
  }
  if (!valid) {
    emit_message(msg_parser_invalid_integer_expression);
    value = 0;
  }
  // Negating in unsigned arithmetic avoids signed overflow. "-1" becomes UINT64_MAX and is stored
  // as -1, and so is "18446744073709551615": both have the same 64 bits.
  integer_value = static_cast<int64_t>(negative ? 0 - value : value);
  real_value = 0.0;
}

// A decimal real number, read as an extended value and rounded to a
// double; a text that is not a number as a whole gives error 3050 and 0.
void twasmreader::real_token_value(bool hexadecimal) {
  if (hexadecimal)
    emit_message_1arg(msg_parser_use_of_unsupported_feature,
                      "hexadecimal real numbers in WebAssembly assembler blocks");
  // strtold leaves end at the first character it cannot use. For "1.5e" it stops after "1.5", one
  // short of the full length, so the text is refused. "1.0e999" is read whole but is infinite as a
  // double.
  const char* start = token_text.c_str();
  char* end = nullptr;
  errno = 0;
  const long double value = std::strtold(start, &end);
  // A number beyond the largest double has no f32 or f64 value either.
  if (end != start + token_text.size() || std::isinf(static_cast<double>(value))) {
    emit_message(msg_parser_illegal_floating_point_constant);
    real_value = 0.0;
  } else {
    real_value = static_cast<double>(value);
  }
  integer_value = 0;
}

// A mismatch does not return, so a caller that needs a certain token can call this with it just to
// raise the syntax error. On a match, the fields of the old token are replaced by those of the
// next one.
void twasmreader::consume(tasmtoken expected) {
  if (current_token != expected)
    fatal_2args(msg_scan_syntax_error_expected_but_found, token_names[expected],
                token_names[current_token]);
  do {
    get_token();
  } while (current_token == AS_NONE);
}

// ---------------------------------------------------------------------------
// Instructions

void twasmreader::emit(std::unique_ptr<TWasmInstruction> instruction) {
  // The record is freed on return; a function type in it lives on in the emitted item.
  instruction->emit_to_list(*output);
}

void twasmreader::parse_instruction() {
  if (current_token == AS_LPAREN) {
    consume(AS_LPAREN);
    parse_folded_instruction();
  } else if (current_token == AS_OPCODE) {
    if (is_block_opcode(current_opcode)) parse_flat_block();
    emit(parse_plain_instruction());
  } else {
    report_internal_error(ie_wasmreader_not_an_instruction);
  }
}

void twasmreader::parse_folded_instruction() {
  if (current_token != AS_OPCODE) return;
  // The folded block, loop and if take clauses this reader does not read.
  if (is_block_opcode(current_opcode)) parse_flat_block();
  std::unique_ptr<TWasmInstruction> instruction = parse_plain_instruction();
  while (current_token != AS_RPAREN) {
    // Whatever is neither ")" nor "(" stops the compilation here, including an END before the
    // closing parenthesis, so the loop cannot run past the block.
    consume(AS_LPAREN);
    parse_folded_instruction();
  }
  emit(std::move(instruction));
  consume(AS_RPAREN);
}

void twasmreader::parse_flat_block() {
  // The message stands at the opcode; it stops the compile.
  emit_message_1arg(msg_parser_use_of_unsupported_feature,
                    "block, loop and if in WebAssembly assembler blocks");
  consume(AS_OPCODE);
}

// Leaves current_token at the first token after the immediates and emits nothing; the caller
// decides when. The opcode, its text and its position are taken before the first consume, which
// replaces them.
std::unique_ptr<TWasmInstruction> twasmreader::parse_plain_instruction() {
  auto instruction = std::make_unique<TWasmInstruction>(twasmoperand_class);
  instruction->opcode = current_opcode;
  const twasmimmediates immediates = immediates_of(current_opcode);
  if (immediates == wi_not_accepted)
    emit_message_1arg(msg_parser_use_of_unsupported_feature,
                      "the WebAssembly instruction " + token_text + " in assembler blocks");
  // The atomic instructions exist only in a module compiled for threads;
  // the message stands at the instruction, as for the atomic built-ins.
  if (is_atomic_opcode(current_opcode) &&
      !active_settings.target_switch_set.contains(ts_wasm_threads))
    emit_message_at_1arg(instruction->position, msg_parser_use_of_unsupported_feature,
                         "WebAssembly atomic instructions without -CTWASMTHREADS");
  consume(AS_OPCODE);

  TOprRec& first = instruction->operand(1).opr;
  switch (immediates) {
    case wi_none:
    case wi_not_accepted:
      break;
    case wi_integer:
    case wi_local:
      // Raises the syntax error and does not return, so the lines below see an integer token.
      if (current_token != AS_INTNUM) consume(AS_INTNUM);
      first.typ = OPR_CONSTANT;
      first.val = integer_value;
      instruction->operand_count = 1;
      consume(AS_INTNUM);
      break;
    case wi_float:
      // A whole number is accepted as a float constant: "f32.const 2" gives 2.0.
      if (current_token == AS_INTNUM) {
        first.float_value = static_cast<double>(integer_value);
      } else if (current_token == AS_REALNUM) {
        first.float_value = real_value;
      } else {
        consume(AS_REALNUM);
      }
      first.typ = OPR_FLOATCONSTANT;
      instruction->operand_count = 1;
      // Either kind of number may be current, so the token is matched against itself just to move
      // on.
      consume(current_token);
      break;
    case wi_global:
      if (current_token == AS_INTNUM) {
        // An object's globals are numbered only when the module is linked:
        // an index written here would name whatever global ends up there.
        emit_message_1arg(msg_asmr_webassembly_global_by_index, token_text);
        first.typ = OPR_CONSTANT;
        first.val = integer_value;
        instruction->operand_count = 1;
        consume(AS_INTNUM);
      } else if (current_token == AS_ID) {
        read_global_name(*instruction);
        consume(AS_ID);
      } else {
        consume(AS_INTNUM);
      }
      break;
    case wi_call:
      if (current_token != AS_ID) consume(AS_ID);
      // Passes over the name itself, unlike read_global_name, so no consume follows.
      read_call_operands(*instruction);
      break;
    // No immediate is read from the text; the item gets the constant 0 as its one operand.
    case wi_memory:
      first.typ = OPR_CONSTANT;
      first.val = 0;
      instruction->operand_count = 1;
      break;
  }
  return instruction;
}

// Leaves the token in place for the caller to consume. The '$' belongs to the text form and is cut
// off for the symbol: "$__tls_base" references "__tls_base".
void twasmreader::read_global_name(TWasmInstruction& instruction) {
  TOprRec& first = instruction.operand(1).opr;
  if (token_text == "$__stack_pointer") {
    first.symbol = wasm_stack_pointer_symbol();
  } else if (token_text == "$__tls_size" || token_text == "$__tls_align" ||
             token_text == "$__tls_base") {
    TAsmSymbol* symbol = current_asm_data->reference_symbol_of_class(
        wasm_global_asm_symbol_class, std::string_view(token_text).substr(1), AT_WASM_GLOBAL,
        false);
    // The result comes back as a plain TAsmSymbol, but the global type can be set on the global
    // class alone, hence the checked cast.
    auto* global = dynamic_cast<TWasmGlobalAsmSymbol*>(symbol);
    if (global == nullptr) report_internal_error(ie_wasm_global_symbol_class);
    global->set_global_type(wbt_i32);
    first.symbol = global;
  } else {
    // A global the reader does not know is the writer's mistake: it is
    // reported, and the instruction goes on as global 0 so that the rest of
    // the block is read.
    emit_message_1arg(msg_sym_unknown_identifier, token_text);
    first.typ = OPR_CONSTANT;
    first.val = 0;
    instruction.operand_count = 1;
    return;
  }
  first.typ = OPR_SYMBOL;
  first.symbol_offset = 0;
  instruction.operand_count = 1;
}

void twasmreader::read_call_operands(TWasmInstruction& instruction) {
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // find_asm_symbol wants an upper-cased name without the '$'. Since a dot is part of a word,
  // "$system.foo" arrives as "SYSTEM.FOO" and is looked for in that unit.
  find_asm_symbol(upper_string(token_text.substr(1)), sym, table);
  if (sym == nullptr || sym->kind != procsym) {
    if (sym == nullptr)
      emit_message_1arg(msg_sym_unknown_identifier, token_text);
    else
      emit_message(msg_asmr_wrong_symbol_type);
    // The call keeps no operands; the name is passed over, so that a folded
    // call goes on at its closing parenthesis.
    consume(AS_ID);
    return;
  }
  auto* routine = static_cast<tprocsym*>(sym);
  if (routine->overloads.count() > 1)
    emit_message(msg_asmr_calling_an_overload_function_in_assembler);
  // With several overloads the first one is called, after the message; the argument types play no
  // part. A symbol without a routine is reported as the wrong kind.
  tprocdef* def = routine->overloads.count() > 0 ? routine->overloads.item_at(0) : nullptr;
  if (def == nullptr) {
    emit_message(msg_asmr_wrong_symbol_type);
    consume(AS_ID);
    return;
  }
  TOprRec& first = instruction.operand(1).opr;
  first.typ = OPR_SYMBOL;
  first.symbol = current_asm_data->reference_symbol(def->assembler_name(), AT_FUNCTION);
  first.symbol_offset = 0;
  TOprRec& second = instruction.operand(2).opr;
  second.typ = OPR_FUNCTYPE;
  // A call item carries the target and its signature. Either way of getting the type leaves it
  // owned by the operand until it is emitted.
  auto* cpu_def = dynamic_cast<tcpuprocdef*>(def);
  second.functype =
      cpu_def != nullptr ? cpu_def->wasm_function_type() : build_wasm_function_type(def);
  instruction.operand_count = 2;
  consume(AS_ID);
}

// ---------------------------------------------------------------------------
// The block

TAsmList* twasmreader::read_asm_block() {
  emit_message_1arg(msg_asmr_starting_styled_assembler_parsing, std::string(reader_style));
  if (!opcode_table_built) build_opcode_table();
  // Normally null, as a finished block hands its list over. A list remains here when an exception
  // cut the previous block short.
  delete output;
  output = new TAsmList();
  if (!parsing_generic && current_procinfo != nullptr && current_procinfo->procdef != nullptr)
    current_procinfo->set_parameter_area_size();

  get_token();
  for (;;) {
    switch (current_token) {
      case AS_LPAREN:
      case AS_OPCODE:
        parse_instruction();
        break;
      case AS_END: {
        emit_message_1arg(msg_asmr_finished_styled_assembler_parsing, std::string(reader_style));
        // No token is fetched after END, so the scanner stands right behind that word, and the
        // parser finds _ASM as the current token when it resumes.
        scanner().token = _ASM;
        TAsmList* list = output;
        // The caller owns the list from here on; clearing the field keeps the next block's delete
        // away from it.
        output = nullptr;
        return list;
      }
      default:
        // Matching a token against itself cannot fail, so this just advances. It also covers an
        // AS_NONE from the first get_token, which is called directly and not through consume.
        consume(current_token);
        break;
    }
  }
}

// Makes this reader the one for asmmode_standard. The record holds the address of the class
// reference, which has static lifetime and so stays valid.
void register_wasm_asm_mode() {
  add_asm_mode_record({asmmode_standard, "STANDARD", &twasmreader_class});
}
