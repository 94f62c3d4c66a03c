// The evaluator of preprocessor expressions and its values.

#include "scanner/scanexpr.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "scanner/macros.h"
#include "scanner/scanner.h"
#include "scanner/switches.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/predefmacros.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

// Evaluates the expressions of conditional directives while reading them, without building a tree
// first. parse_compiler_expr lets a reader pull tokens from the active scanner, whose
// preproc_token and preproc_pattern hold the current one; the reader descends by operator level,
// makes a texprvalue for each operand and joins two of them with texprvalue::evaluate. An eval
// flag goes down with the descent: where it is false the text is parsed but its operators are not
// computed. Problems are reported as messages and travel on as values of kind constnone, so the
// reader's functions hand back a value and not null. The types below are shared by the values and
// are made on first use; the functions at the end turn a value into what a directive needs.
tdef* preproc_int_type = nullptr;
tdef* preproc_uint_type = nullptr;
tdef* preproc_bool_type = nullptr;
tdef* preproc_string_type = nullptr;
tdef* preproc_set_type = nullptr;
tdef* preproc_real_type = nullptr;

void init_preproc_types() {
  // The integer type stands for all six: once it exists the rest is taken to exist too. A second
  // call is therefore harmless, and done_preproc_types has to reset every pointer for a later call
  // to build them again.
  if (preproc_int_type != nullptr) return;
  init_symdef();
  init_symdef_ord();
  init_symdef_ptr();
  preproc_int_type =
      corddef->create(ctor_def_create{}, s64bit, constexpr_from_int64(std::numeric_limits<int64_t>::min()),
                      constexpr_from_int64(std::numeric_limits<int64_t>::max()), false);
  preproc_uint_type = corddef->create(ctor_def_create{}, u64bit, constexpr_from_qword(0),
                                      constexpr_from_qword(std::numeric_limits<uint64_t>::max()), false);
  preproc_bool_type = corddef->create(ctor_def_create{}, pasbool1, constexpr_from_int64(0),
                                      constexpr_from_int64(1), false);
  preproc_string_type = cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false);
  // The set type takes preproc_int_type as its element type, so the integer type must have been
  // created before this line. The range 0..255 matches the 256 bits that set_constructor fills.
  preproc_set_type = csetdef->create(ctor_def_create{}, preproc_int_type, 0, 255, false);
  preproc_real_type = cfloatdef->create(ctor_def_create{}, s80real, false);
}

// The set type goes before the integer type it refers to. Values keep a plain pointer to their
// type, so no value made earlier may be asked for its type after this call. The pointers return to
// null, which lets the next value create the types anew.
void done_preproc_types() {
  for (tdef** type : {&preproc_set_type, &preproc_int_type, &preproc_uint_type, &preproc_bool_type,
                      &preproc_string_type, &preproc_real_type}) {
    delete *type;
    *type = nullptr;
  }
}

namespace {

// The types exist from the first value on, also where nothing called
// init_preproc_types.
void ensure_preproc_types() {
  if (preproc_int_type == nullptr) init_preproc_types();
}

// A caller that passes one of the shared types must call ensure_preproc_types itself beforehand.
// The argument is read before this function runs, so on first use the call in here would come too
// late and the value would carry a null type.
std::unique_ptr<texprvalue> new_value(tconsttyp kind, tdef* def) {
  ensure_preproc_types();
  auto v = std::make_unique<texprvalue>();
  v->kind = kind;
  v->def = def;
  return v;
}

// Cuts silently. substitute checks the length of a macro value itself, because there the loss is
// reported.
std::string cut_text(std::string text) {
  if (text.size() > preproc_max_string_length) text.resize(preproc_max_string_length);
  return text;
}

// Strips blanks and tabs only; a line end inside the text stays. Text made of blanks alone gives
// an empty string, which the number parsers then refuse.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool is_numeric(const texprvalue& v) { return v.kind == constord || v.kind == constreal; }

// Meaningful only for values that passed is_numeric: any other kind would be read through its
// unrelated ord_value.
double real_of(const texprvalue& v) {
  return v.kind == constreal ? v.real_value : constexpr_real_value(v.ord_value);
}

// Byte-wise comparison: the first differing byte decides, a proper prefix
// is smaller.
int compare_texts(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Plain char may be signed, and then a byte such as 0xE9 would be negative and sort before
    // 'A'. The cast orders bytes as 0..255.
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool is_comparison(ttoken op) {
  return op == _EQ || op == _NE || op == _LT || op == _GT || op == _LTE || op == _GTE;
}

// The comparison's truth from the order of the two operands (-1, 0, 1).
bool comparison_holds(ttoken op, int order) {
  switch (op) {
    case _EQ: return order == 0;
    case _NE: return order != 0;
    case _LT: return order < 0;
    case _GT: return order > 0;
    case _LTE: return order <= 0;
    case _GTE: return order >= 0;
    default: return false;
  }
}

const char* logic_name(ttoken op) {
  switch (op) {
    case _OP_OR: return "OR";
    case _OP_AND: return "AND";
    default: return "XOR";
  }
}

}  // namespace

// The form is an optional sign, digits with at most one point, and an optional exponent with its
// own digits. "5.", ".5" and "1e3" pass; ".", "1e" and "1.5x" do not. This check comes before
// strtod because strtod alone would also take "inf", "nan", hexadecimal text or a number followed
// by other characters.
bool is_decimal_real_text(const std::string& text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // The count covers both sides of the point, so one digit on either side is enough but a lone
  // point or sign is not.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  if (i != text.size()) return false;
  return true;
}

bool parse_real_text(const std::string& text, double& value) {
  if (!is_decimal_real_text(text)) return false;
  const double converted = std::strtod(text.c_str(), nullptr);
  // The text holds digits only, so an infinity means a magnitude beyond
  // the largest double; one too small for a double becomes 0 and stays.
  if (std::isinf(converted)) return false;
  value = converted;
  return true;
}

// An optional sign comes first, then the base prefix: $ or 0x for 16, % for 2, & for 8. "-$10"
// gives negative = true and magnitude = 16. The sign is kept apart from the magnitude so that the
// whole unsigned 64-bit range fits. The results count only when the function returns true; on
// failure they may be partly written.
bool parse_integer_text(const std::string& text, bool& negative, uint64_t& magnitude) {
  std::size_t i = 0;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size()) {
    if (text[i] == '$') {
      base = 16;
      ++i;
    } else if (text[i] == '%') {
      base = 2;
      ++i;
    } else if (text[i] == '&') {
      base = 8;
      ++i;
    } else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      base = 16;
      i += 2;
    }
  }
  // Catches the empty text, a lone sign and a prefix with nothing behind it, such as "$", which
  // would otherwise pass as 0.
  if (i >= text.size()) return false;
  magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    // Letters are turned into digits for every base, and this test sorts out those that do not
    // belong. In "1e3" the e becomes 14, which is not below 10, so the text is refused here and
    // try_parse_number can go on to read it as a real.
    if (digit >= base) return false;
    // The limit is tested before multiplying, since unsigned overflow would wrap unnoticed. With
    // magnitude 1844674407370955161 in base 10, a next digit 5 passes and gives
    // 18446744073709551615, the largest value; for a digit 6 the quotient is 1844674407370955160,
    // the magnitude is above it, and the text is refused.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(digit)) /
                        static_cast<uint64_t>(base))
      return false;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Values

std::unique_ptr<texprvalue> texprvalue::create_error() {
  // Callers recognise failure by the kind constnone. No message is given here; whoever creates the
  // value reports the reason where one is due.
  return new_value(constnone, error_type);
}

std::unique_ptr<texprvalue> texprvalue::create_ord(Tconstexprint value) {
  ensure_preproc_types();
  // The signedness of the number alone picks the type, so results of arithmetic get their type
  // from what the constexpr functions return and not from the operands' types.
  auto v = new_value(constord, value.is_signed ? preproc_int_type : preproc_uint_type);
  v->ord_value = value;
  return v;
}

std::unique_ptr<texprvalue> texprvalue::create_int(int64_t value) {
  return create_ord(constexpr_from_int64(value));
}

std::unique_ptr<texprvalue> texprvalue::create_uint(uint64_t value) {
  Tconstexprint v;
  v.is_signed = false;
  v.value = value;
  return create_ord(v);
}

std::unique_ptr<texprvalue> texprvalue::create_bool(bool value) {
  ensure_preproc_types();
  auto v = new_value(constord, preproc_bool_type);
  v->ord_value.is_signed = false;
  v->ord_value.value = value ? 1 : 0;
  return v;
}

std::unique_ptr<texprvalue> texprvalue::create_str(const std::string& text) {
  ensure_preproc_types();
  auto v = new_value(conststring, preproc_string_type);
  v->text = cut_text(text);
  return v;
}

std::unique_ptr<texprvalue> texprvalue::create_set(const tconstsetbytes& bytes) {
  ensure_preproc_types();
  auto v = new_value(constset, preproc_set_type);
  v->set_value = bytes;
  return v;
}

std::unique_ptr<texprvalue> texprvalue::create_real(double value) {
  ensure_preproc_types();
  auto v = new_value(constreal, preproc_real_type);
  v->real_value = value;
  return v;
}

std::unique_ptr<texprvalue> texprvalue::create_const(const tconstsym* sym) {
  // The value keeps the declared type of the constant instead of one of the shared types, so
  // messages name that type. A kind without a case below carries only its kind and type, as as_str
  // needs for constnil.
  auto v = new_value(sym->const_kind, sym->const_type);
  switch (sym->const_kind) {
    case constord:
      v->ord_value = sym->value.ord_value;
      break;
    case conststring:
    case constresourcestring:
      v->text = std::string(sym->text_value());
      break;
    case constreal:
      v->real_value = sym->real_value();
      break;
    case constset:
      v->set_value = sym->set_value();
      break;
    case constguid:
      // The length is that of the destination array, so the copy cannot run past it.
      std::memcpy(v->guid_value.data(), &sym->guid_value(), v->guid_value.size());
      break;
    case constwstring:
    case constwresourcestring: {
      const tcompilerwidestring* w = sym->wide_value();
      for (int64_t i = 0; i < widestring_length(w); ++i)
        v->wide_value.push_back(static_cast<uint16_t>(widestring_char_at(w, i)));
      break;
    }
    case constpointer:
      v->pointer_value = sym->value.pointer_value;
      break;
    default:
      break;
  }
  return v;
}

// Integers are tried first so that they stay exact. 9223372036854775807 becomes signed,
// 9223372036854775808 unsigned, and 18446744073709551616 no longer fits 64 bits and ends as a
// real. Text that is neither gives null and no message, which substitute uses to tell numbers from
// other text.
std::unique_ptr<texprvalue> texprvalue::try_parse_number(const std::string& text) {
  // Blanks around the number are allowed: a macro value keeps the blanks
  // written before the end of its directive.
  const std::string t = trimmed(text);
  bool negative = false;
  uint64_t magnitude = 0;
  if (parse_integer_text(t, negative, magnitude)) {
    if (!negative) {
      if (magnitude <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return create_int(static_cast<int64_t>(magnitude));
      return create_uint(magnitude);
    }
    // The negative range reaches one further than the positive one: magnitude 9223372036854775808
    // is allowed, and 0 - magnitude wraps in unsigned arithmetic to the bit pattern of the
    // smallest int64_t. Negating it as a signed number would overflow. Anything below that falls
    // through to the real parser.
    if (magnitude <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1)
      return create_int(static_cast<int64_t>(0 - magnitude));
  }
  return try_parse_real(t);
}

std::unique_ptr<texprvalue> texprvalue::try_parse_real(const std::string& text) {
  double value = 0;
  if (!parse_real_text(trimmed(text), value)) return nullptr;
  return create_real(value);
}

// Integers 0 and 1 count as booleans, whatever integer type they have. This decides whether NOT,
// AND, OR and XOR work logically or bit by bit, and whether expression may skip the right operand.
bool texprvalue::is_boolean() const {
  if (kind != constord || def == nullptr) return false;
  if (def_is_boolean(def)) return true;
  return def_is_integer(def) && (ord_value.value == 0 || ord_value.value == 1);
}

bool texprvalue::is_int() const { return kind == constord && def != nullptr && def_is_integer(def); }

bool texprvalue::is_text() const {
  switch (kind) {
    case conststring:
    case constresourcestring:
    case constwstring:
    case constwresourcestring:
      return true;
    default:
      // For the remaining kinds the type decides, so a value can count as text without being
      // stored in the text member; as_str gives its text in that case.
      return def != nullptr && def_is_text_like(def);
  }
}

std::string texprvalue::type_name() const {
  if (def == nullptr) return "<erroneous type>";
  return def->qualified_type_name();
}

// Only reports: wanted names what was needed, place the operator or directive, and this value's
// type is what was found. The caller still has to return its own error value.
void texprvalue::error(const std::string& wanted, const std::string& place) const {
  emit_message_3args(msg_scan_compile_time_expression_wanted_but_got, wanted, type_name(), place);
}

// Numbers go with numbers and texts with texts, so an integer and a real may be mixed. Values in
// neither group are refused even when their types are the same.
bool texprvalue::check_compatibility(const texprvalue& right) const {
  if ((is_numeric(*this) && is_numeric(right)) || (is_text() && right.is_text())) return true;
  emit_message_2args(msg_type_incompatible_types_got_expected, type_name(), right.type_name());
  return false;
}

std::string texprvalue::as_str() const {
  switch (kind) {
    case constord:
      return constexpr_to_str(ord_value);
    case conststring:
    case constresourcestring:
      return cut_text(text);
    case constreal: {
      // The shortest text that reads back as the same double.
      char buffer[64];
      // to_chars writes no terminating zero, so the end of the text is taken from r.ptr. The
      // shortest form of a double needs far fewer than 64 characters.
      const auto r = std::to_chars(buffer, buffer + sizeof buffer, real_value);
      return std::string(buffer, r.ptr);
    }
    case constset: {
      // Commas stand on both sides of every element, so the set of 1 and 5 reads ",1,5," and the
      // empty set ",". Element i is bit i % 8 of byte i / 8, the same layout that set_constructor
      // writes and IN tests.
      std::string result = ",";
      for (int32_t i = 0; i < const_set_size * 8; ++i)
        if (set_value[static_cast<std::size_t>(i / 8)] & (1u << (i % 8)))
          result += std::to_string(i) + ",";
      return cut_text(result);
    }
    case constwstring:
    case constwresourcestring: {
      // Code units beyond one byte have no 8-bit form here.
      std::string result;
      for (uint16_t unit : wide_value) result.push_back(unit < 256 ? static_cast<char>(unit) : '?');
      return cut_text(result);
    }
    case constguid: {
      // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, the first three groups read
      // as little-endian numbers as GUIDs are stored.
      static const char* const hex = "0123456789ABCDEF";
      const auto byte = [&](std::string& out, int i) {
        out.push_back(hex[guid_value[static_cast<std::size_t>(i)] >> 4]);
        out.push_back(hex[guid_value[static_cast<std::size_t>(i)] & 15]);
      };
      std::string result = "{";
      // The stored bytes 01 02 03 04 print as "04030201". The next two groups are turned round in
      // the same way, while bytes 8 to 15 are printed in stored order.
      for (int i : {3, 2, 1, 0}) byte(result, i);
      result += "-";
      for (int i : {5, 4}) byte(result, i);
      result += "-";
      for (int i : {7, 6}) byte(result, i);
      result += "-";
      for (int i : {8, 9}) byte(result, i);
      result += "-";
      for (int i = 10; i < 16; ++i) byte(result, i);
      return result + "}";
    }
    case constpointer:
      return std::to_string(pointer_value);
    case constnil:
      return "NIL";
    default:
      return std::string();
  }
}

// A null right operand asks for a unary operator. The operands are left unchanged and the result
// is a new value, with kind constnone on failure. Binary operators try two ordinals first, then
// numbers with a real among them, then text, so exact arithmetic is given up only when a real
// takes part.
std::unique_ptr<texprvalue> texprvalue::evaluate(const texprvalue* right, ttoken op) const {
  if (right == nullptr) {
    if (op == _MINUS) {
      if (kind == constord) return create_ord(constexpr_neg(ord_value));
      if (kind == constreal) return create_real(-real_value);
      emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
      return create_error();
    }
    if (op == _OP_NOT) {
      // The boolean test comes before the ordinal one because 0 and 1 pass both. NOT 1 therefore
      // gives FALSE, while NOT 2 goes on to the bitwise complement.
      if (is_boolean()) return create_bool(!as_bool());
      if (kind == constord) {
        // The complement within the type's size; the value keeps its type.
        // Before the predefined types exist (the type folding widens to the
        // native integer) the complement is taken over 64 bits.
        auto v = new_value(constord, def);
        v->ord_value = ord_value;
        // The folding gets its own copy of the type pointer to work on, so v->def still names the
        // operand's type afterwards.
        tdef* folded_type = def;
        if (native_sint_def == nullptr || !fold_not_of_constant(v->ord_value, folded_type))
          v->ord_value.value = ~ord_value.value;
        return v;
      }
      error("Boolean", "NOT");
      return create_error();
    }
    return create_error();
  }

  switch (op) {
    case _PLUS: case _MINUS: case _STAR: case _SLASH: case _EQ: case _NE: case _LT:
    case _GT: case _LTE: case _GTE: case _OP_DIV: case _OP_MOD: case _OP_SHL: case _OP_SHR: {
      if (!check_compatibility(*right)) return create_error();
      // Two ordinals are computed as 64-bit integers, except for the slash, which makes a real: 7
      // / 2 gives 3.5 where 7 DIV 2 gives 3.
      if (kind == constord && right->kind == constord) {
        const Tconstexprint a = ord_value;
        const Tconstexprint b = right->ord_value;
        switch (op) {
          case _PLUS: return create_ord(constexpr_add(a, b));
          case _MINUS: return create_ord(constexpr_sub(a, b));
          case _STAR: return create_ord(constexpr_mul(a, b));
          case _SLASH: return create_real(constexpr_real_div(a, b));
          case _OP_DIV:
          case _OP_MOD: {
            if (b.value == 0) {
              // Division by zero: 0, marked as overflowed, and reported as
              // in any constant expression, so that no branch is taken on
              // a quotient nobody computed.
              emit_message(msg_parser_division_by_zero);
              Tconstexprint zero = constexpr_from_int64(0);
              zero.overflow = true;
              return create_ord(zero);
            }
            return create_ord(op == _OP_DIV ? constexpr_div(a, b) : constexpr_mod(a, b));
          }
          case _OP_SHL: return create_ord(constexpr_shl(a, b));
          case _OP_SHR: return create_ord(constexpr_shr(a, b));
          case _EQ: return create_bool(constexpr_equal(a, b));
          case _NE: return create_bool(!constexpr_equal(a, b));
          case _LT: return create_bool(constexpr_less(a, b));
          // The remaining orderings come from constexpr_less alone: a > b is b < a, a >= b is not
          // (a < b), and a <= b is not (b < a). Signed and unsigned operands are thus compared by
          // one rule.
          case _GT: return create_bool(constexpr_less(b, a));
          case _GTE: return create_bool(!constexpr_less(a, b));
          case _LTE: return create_bool(!constexpr_less(b, a));
          default: return create_error();
        }
      }
      // At least one operand is a real here, since two ordinals have returned above. The other one
      // is widened to double, which is exact for integers only up to 2^53. DIV, MOD, SHL and SHR
      // have no meaning for reals and end in the message below.
      if (is_numeric(*this) && is_numeric(*right)) {
        const double a = real_of(*this);
        const double b = real_of(*right);
        switch (op) {
          case _PLUS: return create_real(a + b);
          case _MINUS: return create_real(a - b);
          case _STAR: return create_real(a * b);
          case _SLASH: return create_real(a / b);
          default: break;
        }
        if (is_comparison(op)) return create_bool(comparison_holds(op, a < b ? -1 : (a > b ? 1 : 0)));
        emit_message(msg_parser_illegal_expression);
        return create_error();
      }
      // What is left are texts. Only joining and comparing are defined for them; the comparison
      // goes byte by byte, so it heeds case, and the text '10' is smaller than the text '9'.
      const std::string a = as_str();
      const std::string b = right->as_str();
      if (op == _PLUS) return create_str(a + b);
      if (is_comparison(op)) return create_bool(comparison_holds(op, compare_texts(a, b)));
      emit_message(msg_parser_illegal_expression);
      return create_error();
    }
    case _OP_IN: {
      if (right->kind != constset) {
        right->error("Set", "IN");
        return create_error();
      }
      if (kind != constord) {
        error("Ordinal", "IN");
        return create_error();
      }
      // The conversion to unsigned turns -1 into 4294967295, so the single test c < 256 also keeps
      // out negative numbers. It has to stand before the array access, which would otherwise read
      // outside the 32 bytes.
      const auto c = static_cast<uint32_t>(as_int());
      return create_bool(c < 256 && (right->set_value[c / 8] & (1u << (c % 8))) != 0);
    }
    case _OP_OR:
    case _OP_AND:
    case _OP_XOR: {
      // The left operand chooses the meaning. 1 OR 0 is logical and gives TRUE; 6 AND 3 is bitwise
      // and gives 2. After a boolean left operand the right one must be boolean too, so 1 AND 6 is
      // reported as an error.
      if (is_boolean()) {
        if (!right->is_boolean()) {
          right->error("Boolean", logic_name(op));
          return create_error();
        }
        const bool a = as_bool();
        const bool b = right->as_bool();
        return create_bool(op == _OP_OR ? (a || b) : op == _OP_AND ? (a && b) : (a != b));
      }
      if (kind == constord) {
        if (right->kind != constord) {
          right->error("Ordinal", logic_name(op));
          return create_error();
        }
        const Tconstexprint a = ord_value;
        const Tconstexprint b = right->ord_value;
        return create_ord(op == _OP_OR ? constexpr_or(a, b)
                          : op == _OP_AND ? constexpr_and(a, b)
                                          : constexpr_xor(a, b));
      }
      error("Boolean", logic_name(op));
      return create_error();
    }
    default:
      return create_error();
  }
}

// ---------------------------------------------------------------------------
// The expression reader

namespace {

using value_ptr = std::unique_ptr<texprvalue>;

// The operators of each level.  The lists also name tokens that are never
// operators here (is, as, ><, **, |, &, ^): an operator must be in its
// level's list and be one of the eighteen the evaluator knows.
const std::vector<ttoken> level_operators[3] = {
    {_EQ, _NE, _LT, _GT, _LTE, _GTE, _OP_IN, _OP_IS},
    {_PLUS, _MINUS, _OP_OR, _OP_XOR, _SYMDIF, _PIPE},
    {_STAR, _SLASH, _OP_DIV, _OP_MOD, _OP_AND, _OP_SHL, _OP_SHR, _OP_AS, _STARSTAR, _AMPERSAND,
     _CARET},
};

// Second gate after level_operators. A token that is listed there but not here ends the expression
// like any foreign token. A new operator needs an entry in its level's list, one here and a case
// in texprvalue::evaluate.
bool is_known_operator(ttoken t) {
  switch (t) {
    case _EQ: case _NE: case _LT: case _GT: case _LTE: case _GTE: case _OP_IN:
    case _PLUS: case _MINUS: case _OP_OR: case _OP_XOR:
    case _STAR: case _SLASH: case _OP_DIV: case _OP_MOD: case _OP_AND: case _OP_SHL: case _OP_SHR:
      return true;
    default:
      return false;
  }
}

bool is_set_type(const tdef* def) { return def != nullptr && def->kind == setdef; }

class tpreprocreader {
public:
  tpreprocreader(tscannerfile* scanner, tdef* conform) : s(scanner), conform(conform) {}

  ttoken token() const { return s->preproc_token; }
  // A reference into the scanner, not a copy. Code that needs the text after reading on has to
  // copy it before calling next().
  const std::string& pattern() const { return s->preproc_pattern; }
  void next() { s->preproc_token = s->read_preproc_token(); }

  // Error 2018 unless the token is the expected one; reads on in any case.
  void consume(ttoken expected) {
    if (token() != expected) emit_message(msg_scan_syntax_error_while_parsing_a_conditional);
    next();
  }
  // Consumes the expected token, or reports the message and goes on.
  void expect(ttoken expected, int32_t message) {
    if (token() == expected)
      next();
    else
      emit_message(message);
  }

  value_ptr expression(int32_t level, bool eval);
  value_ptr factor(bool eval);

private:
  // Levels 0 and 1 take their operands from the next tighter level; level 2, the tightest, takes
  // factors.
  value_ptr operand(int32_t level, bool eval) {
    return level >= 2 ? factor(eval) : expression(level + 1, eval);
  }
  value_ptr set_constructor(bool eval);
  value_ptr identifier(bool eval);
  value_ptr substitute(const std::string& name, bool eval);
  value_ptr symbol_value(const std::string& name, value_ptr value);
  value_ptr builtin_file_exists();
  value_ptr builtin_defined();
  value_ptr builtin_undefined();
  value_ptr builtin_option();
  value_ptr builtin_sizeof_or_high(bool high, bool eval);
  value_ptr builtin_declared();
  value_ptr builtin_ord(bool eval);
  void consume_unit_prefix(tsym*& sym, TSymtable*& table);
  // False when it reported an error.
  bool consume_qualified_symbol(tsym*& sym, TSymtable*& table);

  tscannerfile* s;
  // The set type whose elements the directive expects, or null when any value will do. With a set
  // type, unknown names and elements of another enumeration become errors.
  tdef* conform;
};

// Level 0 holds the comparisons, 1 the additive and 2 the multiplicative operators. In 1 + 2 * 3 =
// 7, level 0 asks level 1 for its operand, that one takes 1 and asks level 2, which returns 6;
// level 1 gives 7 and level 0 compares. The loop groups equal levels from the left. Since AND
// binds tighter than =, comparisons joined by AND need parentheses.
value_ptr tpreprocreader::expression(int32_t level, bool eval) {
  // level_operators has three rows, so a higher level must not reach the loop below.
  if (level >= 3) return factor(eval);
  value_ptr left = operand(level, eval);
  for (;;) {
    const ttoken op = token();
    bool listed = false;
    for (ttoken t : level_operators[level]) listed = listed || t == op;
    if (!listed || !is_known_operator(op)) break;
    next();
    value_ptr result;
    value_ptr right;
    // The left side already settles the result, but the right side must still be read so that the
    // scanner stands behind it. With eval false, a plain name there is not looked up: in
    // DEFINED(X) AND (X > 5) with X undefined, the comparison is parsed and its operands' types
    // are never checked.
    if (op == _OP_OR && left->is_boolean() && left->as_bool()) {
      result = texprvalue::create_bool(true);
      right = operand(level, false);
    } else if (op == _OP_AND && left->is_boolean() && !left->as_bool()) {
      result = texprvalue::create_bool(false);
      right = operand(level, false);
    } else {
      right = operand(level, eval);
      // Where nothing is evaluated, FALSE merely fills the place of the result; the operator that
      // switched evaluation off has already fixed its own result.
      result = eval ? left->evaluate(right.get(), op) : texprvalue::create_bool(false);
    }
    left = std::move(result);
  }
  return left;
}

// Reads one operand together with its prefix operator and leaves the scanner on the token behind
// it. A branch that reports a problem leaves v null, and the last line turns that into an error
// value. An unexpected token is not consumed, so callers must not loop on this function without
// another condition.
value_ptr tpreprocreader::factor(bool eval) {
  value_ptr v;
  switch (token()) {
    case _LKLAMMER:
      next();
      v = expression(0, eval);
      consume(_RKLAMMER);
      break;
    case _LECKKLAMMER:
      v = set_constructor(eval);
      break;
    case _INTCONST:
      v = texprvalue::try_parse_number(pattern());
      if (!v) {
        emit_message(msg_parser_invalid_integer_expression);
        // After the message 1 stands in for the number, so the rest of the expression is still
        // read and checked.
        v = texprvalue::create_int(1);
      }
      next();
      break;
    case _CSTRING:
      v = texprvalue::create_str(pattern());
      next();
      break;
    case _REALNUMBER:
      v = texprvalue::try_parse_real(pattern());
      if (!v) {
        emit_message(msg_parser_illegal_floating_point_constant);
        v = texprvalue::create_real(1.0);
      }
      next();
      break;
    // The sign applies to the next factor only, so -2 + 3 is (-2) + 3 and gives 1.
    case _MINUS: {
      next();
      value_ptr operand_value = factor(eval);
      if (eval) {
        v = operand_value->evaluate(nullptr, _MINUS);
      } else if (operand_value->is_int()) {
        v = texprvalue::create_int(-static_cast<int64_t>(operand_value->as_int()));
      } else if (operand_value->is_real()) {
        v = texprvalue::create_real(-operand_value->real_value);
      } else {
        emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
      }
      break;
    }
    case _ID:
      v = identifier(eval);
      break;
    default:
      emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
      break;
  }
  return v ? std::move(v) : texprvalue::create_error();
}

value_ptr tpreprocreader::set_constructor(bool eval) {
  next();
  tconstsetbytes bytes{};
  bool failed = false;
  bool after_comma = false;
  // after_comma demands one more round, so that a comma with nothing usable behind it is reported
  // by factor. It is cleared at the start of each round; otherwise a token that factor leaves
  // unread would keep the loop running for ever.
  while (token() == _ID || token() == _INTCONST || after_comma) {
    after_comma = false;
    value_ptr element = factor(eval);
    // The element's message has been given by now, so the whole set fails without a further one.
    // read_set_directive_value relies on this and stays silent for kind constnone.
    if (is_set_type(conform) && element->kind == constnone) {
      failed = true;
      break;
    }
    // Elements are stored modulo 256; only 0..255 are checked for repeats.
    const auto c = static_cast<uint32_t>(element->as_int());
    // 257 sets bit 1, and -1, as 4294967295, sets bit 255. Such wrapped elements skip the check
    // for repeats, so [1, 257] is accepted while [1, 1] is reported.
    const uint32_t bit = c % 256;
    if (c < 256 && (bytes[bit / 8] & (1u << (bit % 8))) != 0) {
      emit_message_1arg(msg_sym_duplicate_identifier_error, pattern());
      failed = true;
      break;
    }
    bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | (1u << (bit % 8)));
    if (token() == _COMMA) {
      next();
      after_comma = true;
    }
  }
  consume(_RECKKLAMMER);
  return failed ? texprvalue::create_error() : texprvalue::create_set(bytes);
}

// The built-in names are tested before any macro or symbol lookup, so a macro of the same name
// cannot replace them. UNDEFINED and OPTION are special only in Mac mode; elsewhere they are
// ordinary names.
value_ptr tpreprocreader::identifier(bool eval) {
  const std::string name = pattern();
  const bool mac = active_settings.mode_switch_set.contains(m_mac);
  if (name == "FILEEXISTS") return builtin_file_exists();
  if (name == "DEFINED") return builtin_defined();
  if (name == "UNDEFINED" && mac) return builtin_undefined();
  if (name == "OPTION" && mac) return builtin_option();
  if (name == "SIZEOF") return builtin_sizeof_or_high(false, eval);
  if (name == "HIGH") return builtin_sizeof_or_high(true, eval);
  if (name == "DECLARED") return builtin_declared();
  if (name == "ORD") return builtin_ord(eval);
  if (name == "NOT") {
    next();
    // NOT takes a single factor and so binds tighter than any binary operator: NOT A = B means
    // (NOT A) = B.
    value_ptr operand_value = factor(eval);
    return eval ? operand_value->evaluate(nullptr, _OP_NOT) : texprvalue::create_bool(false);
  }
  if (name == "TRUE" || name == "FALSE") {
    next();
    return texprvalue::create_bool(name == "TRUE");
  }

  next();
  value_ptr v = substitute(name, eval);
  // A macro that gave a number or a boolean is final and hides a program symbol of that name. Only
  // a text result goes on to the symbol tables, where the name as written is looked up, not the
  // substituted text; the text remains the answer if no symbol supplies a value.
  if (eval && v->kind == conststring) return symbol_value(name, std::move(v));
  if (!eval && token() == _LKLAMMER) {
    // A call in a branch that is not evaluated still parses.
    next();
    factor(false);
    expect(_RKLAMMER, msg_scan_evaluating_a_conditional_compiling_expression);
  }
  return v;
}

// Follows macros whose values name other macros: with A := B and B := 5, the name A gives the
// integer 5. When evaluation is off, the name itself comes back as text with no lookup, so no
// macro is marked as used and nothing is reported.
value_ptr tpreprocreader::substitute(const std::string& name, bool eval) {
  if (!eval) return texprvalue::create_str(name);
  std::string text = name;
  bool substituted = false;
  int32_t steps = 0;
  bool first_defined = false;
  for (;;) {
    tmacro* macro = lookup_macro(text);
    ++steps;
    // The 17th lookup ends the chain, so at most 16 replacements are made. Two macros that name
    // each other stop here instead of looping for ever.
    if (steps >= 17) {
      emit_message(msg_scan_expanding_of_macros_exceeds_a_depth);
      break;
    }
    if (macro == nullptr || !macro->is_defined) break;
    // Remembers whether the name as written is a defined macro. Only then does the Mac mode check
    // below stay quiet, however the rest of the chain ends.
    if (steps == 1) first_defined = true;
    // Such a macro, as made by a DEFINE without a value, can be tested with DEFINED but has
    // nothing to substitute. After the message the text reached so far is kept.
    if (!macro->has_value && macro->value_length == 0) {
      emit_message_1arg(msg_scan_macro_or_compile_time_variable_does, text);
      break;
    }
    std::string value(macro->value_text());
    if (value.size() > preproc_max_string_length) {
      emit_message(msg_scan_macro_contents_are_limited_to_255);
      value.resize(preproc_max_string_length);
    }
    // Upper case is kept in the result as well: a chain ending in the value debug yields the text
    // DEBUG, which matters for the byte-wise comparisons in evaluate.
    text = upper_string(value);
    macro->is_used = true;
    substituted = true;
    // The value of a compile-time variable is final. It is not looked up again, even if it happens
    // to equal the name of a macro.
    if (macro->is_compile_time_variable) break;
  }
  // A value like "5 " still counts as a number, since the parser trims blanks. The words FALSE and
  // TRUE become booleans only when they came out of a macro; written directly they never get here,
  // because identifier handles them.
  if (value_ptr number = texprvalue::try_parse_number(text)) return number;
  if (substituted && text == "FALSE") return texprvalue::create_bool(false);
  if (substituted && text == "TRUE") return texprvalue::create_bool(true);
  if (active_settings.mode_switch_set.contains(m_mac) && !first_defined)
    emit_message_1arg(msg_scan_compile_time_variable_or_macro_is, text);
  return texprvalue::create_str(text);
}

// One more use of a symbol found by the evaluator, also counted for the
// unit that owns it when the current module keeps a unit map (so that a
// unit used only in a directive is not reported as unused).
void mark_preproc_symbol_used(tsym* sym) {
  // The symbol's own count is raised even when there is no module or unit map; only the count for
  // the unit depends on those.
  sym->count_reference();
  if (current_module == nullptr || current_module->unit_map_size <= 0) return;
  // A record member or an enumeration element lives in the table of its type. The loop climbs from
  // there through the type's owner until it meets a table that belongs to neither, and only a
  // unit's global or static table then counts.
  TSymtable* unit_table = sym->owner;
  while (unit_table != nullptr &&
         (is_struct_symtable(unit_table) || unit_table->symtable_type == enumsymtable))
    unit_table = unit_table->def_owner != nullptr ? unit_table->def_owner->owner : nullptr;
  if (unit_table == nullptr || (unit_table->symtable_type != globalsymtable &&
                                unit_table->symtable_type != staticsymtable))
    return;
  // The module's id is the index into the current module's unit map, so it is checked against the
  // map's size before use.
  const int32_t id = unit_table->module_id;
  if (id >= 0 && id < current_module->unit_map_size)
    ++current_module->unit_map[static_cast<std::size_t>(id)].refs;
}

// Internal errors of qualified names.
constexpr int32_t ie_unit_symbol_not_in_unit_table = 200501154;
constexpr int32_t ie_unit_symbol_without_module = 201001120;
constexpr int32_t ie_qualified_name_not_a_unit = 201108260;

// A unit (or dotted unit name) followed by "." in front of a name: the
// unit's symbol, with the dots and the unit's name parts consumed; nil
// when the unit is not one the module being compiled declares, or when
// no unit of that dotted name exists.  A symbol that is no unit or
// namespace symbol, or one without a "." after it, is left alone.
void tpreprocreader::consume_unit_prefix(tsym*& sym, TSymtable*& table) {
  if (!is_unit_or_namespace(sym) || token() != _POINT) return;
  TSymtable* owner = sym->owner;
  if (owner == nullptr ||
      (owner->symtable_type != globalsymtable && owner->symtable_type != staticsymtable))
    report_internal_error(ie_unit_symbol_not_in_unit_table);
  tmodule* module = module_of_symtable(owner);
  if (module == nullptr) report_internal_error(ie_unit_symbol_without_module);
  if (module != current_module) {
    // A unit name of another module is not usable here.
    sym = nullptr;
    table = nullptr;
    return;
  }
  next();
  if (sym->kind == namespacesym) {
    // Lengthens the dotted name part by part for as long as a unit or namespace of that name is
    // found. For A.B.X with a unit A.B, the candidate "A.B" is found and its part and the point
    // behind it are consumed, leaving X as the current token. If no longer name matches, the part
    // stays unread for the caller, and the unit that the namespace symbol itself refers to is
    // taken.
    std::string dotted = sym->name();
    tsym* last = sym;
    while (last->kind == namespacesym && token() == _ID) {
      tsym* part = nullptr;
      TSymtable* part_table = nullptr;
      const std::string candidate = dotted + "." + pattern();
      if (!lookup_symbol_in_unit(module, candidate, part, part_table) || !is_unit_or_namespace(part))
        break;
      dotted = candidate;
      last = part;
      table = part_table;
      next();
      if (last->kind == namespacesym) {
        if (token() != _POINT) break;
        next();
      } else {
        consume(_POINT);
      }
    }
    if (last->kind == namespacesym)
      last = static_cast<tnamespacesym*>(last)->unit_symbol;
    sym = last;
  }
  if (sym != nullptr && sym->kind != unitsym) report_internal_error(ie_qualified_name_not_a_unit);
}

// Resolves a unit prefix first and then any members, as in Unit.TRec.Field. There are three
// outcomes: true with a symbol; true with a null symbol, meaning nothing was found and nothing
// reported, so the caller decides; and false, after a message was given.
bool tpreprocreader::consume_qualified_symbol(tsym*& sym, TSymtable*& table) {
  if (is_unit_or_namespace(sym) && token() == _POINT) {
    consume_unit_prefix(sym, table);
    if (sym == nullptr) return true;
    tmodule* unit_module = static_cast<tunitsym*>(sym)->module;
    sym = nullptr;
    table = nullptr;
    if (token() != _ID) return true;
    std::string name = pattern();
    // Char of the system unit has no fixed meaning: the mode decides between WIDECHAR and
    // ANSICHAR, so the name is replaced before the lookup. Units other than the system unit may
    // have a Char of their own, which is left alone.
    if (name == "CHAR" && unit_module != nullptr && system_unit_symtable != nullptr &&
        unit_module->global_symtable == system_unit_symtable)
      name = active_settings.mode_switch_set.contains(m_default_unicodestring) ? "WIDECHAR"
                                                                                : "ANSICHAR";
    if (unit_module == nullptr || !lookup_symbol_in_unit(unit_module, name, sym, table)) {
      sym = nullptr;
      table = nullptr;
    }
    // A unit symbol of another module names nothing here.
    if (sym != nullptr && sym->kind == unitsym && sym->owner != nullptr &&
        module_of_symtable(sym->owner) != current_module) {
      sym = nullptr;
      table = nullptr;
    }
    next();
  }
  // Members of records, objects and classes.
  while (sym != nullptr && token() == _POINT) {
    // Every point must follow a type. A field found in one round therefore ends the chain, and a
    // further point behind it is reported.
    if (sym->kind != typesym) {
      emit_message(msg_type_type_identifier_expected);
      sym = nullptr;
      return false;
    }
    tdef* def = static_cast<ttypesym*>(sym)->type_def;
    if (def == nullptr || !is_record_or_object_def(def)) {
      emit_message(msg_sym_record_or_object_or_class_type);
      sym = nullptr;
      return false;
    }
    next();
    if (token() != _ID) {
      emit_message(msg_scan_syntax_error_while_parsing_a_conditional);
      sym = nullptr;
      return false;
    }
    const std::string member = pattern();
    tsym* found = nullptr;
    TSymtable* found_table = nullptr;
    const bool ok = def->kind == recorddef
                        ? lookup_member_in_record(def, member, found, found_table)
                        : lookup_member_in_class(def, nullptr, member, found, found_table,
                                                 tsymbol_search_flags{});
    next();
    if (!ok || found == nullptr) {
      emit_message_1arg(msg_sym_identifier_not_found, member);
      sym = nullptr;
      return false;
    }
    sym = found;
    table = found_table;
  }
  return true;
}

value_ptr tpreprocreader::symbol_value(const std::string& name, value_ptr value) {
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // The qualified part is read only if the first name exists. A false result has been reported
  // already, so it becomes an error value without another message.
  if (lookup_symbol(name, sym, table) && sym != nullptr && !consume_qualified_symbol(sym, table))
    return texprvalue::create_error();
  // An unknown name is not an error in general: its text stands as the value and can be compared.
  // Where a set is expected such a text could not name an element, so there it is reported.
  if (sym == nullptr) {
    if (is_set_type(conform)) {
      emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
      return texprvalue::create_error();
    }
    return value;
  }
  mark_preproc_symbol_used(sym);
  tdef* element_def = nullptr;
  // Only constants and enumeration elements supply a value, an element its ordinal number. For any
  // other symbol the text passed in remains the value, though the symbol has been counted as used.
  if (sym->kind == constsym) {
    const auto* c = static_cast<const tconstsym*>(sym);
    value = texprvalue::create_const(c);
    if (c->const_type != nullptr && c->const_type->kind == setdef)
      element_def = static_cast<tsetdef*>(c->const_type)->element_def;
  } else if (sym->kind == enumsym) {
    const auto* e = static_cast<const tenumsym*>(sym);
    value = texprvalue::create_int(e->enum_value);
    element_def = e->enum_def;
  }
  // Elements must belong to exactly the enumeration the directive's set is built on. A constant
  // that is not a set has no element type here, so plain ordinal constants pass unchecked.
  if (is_set_type(conform) && element_def != nullptr) {
    tdef* wanted = static_cast<tsetdef*>(conform)->element_def;
    if (wanted == nullptr || type_compatibility_strict_undefined(element_def, wanted) != te_exact) {
      emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
      return texprvalue::create_error();
    }
  }
  return value;
}

// Has no eval parameter, so the file search also runs in a part whose result is not needed. If the
// argument is not a string, consume reports it, the argument stays empty and the answer is FALSE.
value_ptr tpreprocreader::builtin_file_exists() {
  consume(_ID);
  consume(_LKLAMMER);
  std::string argument;
  if (token() == _CSTRING) argument = pattern();
  consume(_CSTRING);
  consume(_RKLAMMER);
  // The first blank-separated word, without enclosing double quotes.
  argument = trimmed(argument);
  if (!argument.empty() && argument[0] == '"') {
    // The name starts at index 1, so its length is end - 1: for "a b" in quotes the closing quote
    // is at 4 and three characters are taken. Without a closing quote the rest of the text is the
    // name.
    const std::size_t end = argument.find('"', 1);
    argument = argument.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  } else {
    argument = argument.substr(0, argument.find_first_of(" \t"));
  }
  if (argument.empty()) return texprvalue::create_bool(false);
  return texprvalue::create_bool(search_include_file_here(argument));
}

value_ptr tpreprocreader::builtin_defined() {
  next();
  // Only Mac mode allows the name without parentheses. In other modes that is reported, but the
  // name is still read and tested, and no closing parenthesis is asked for later.
  const bool parenthesised = token() == _LKLAMMER;
  if (parenthesised)
    next();
  else if (!active_settings.mode_switch_set.contains(m_mac))
    emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
  value_ptr v;
  if (token() != _ID) {
    emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
  } else {
    tmacro* macro = lookup_macro(pattern());
    const bool defined = macro != nullptr && macro->is_defined;
    // Testing a macro counts as using it, also in a part that is not evaluated, because this
    // function is not told about eval.
    if (defined) macro->is_used = true;
    v = texprvalue::create_bool(defined);
    next();
  }
  if (parenthesised) expect(_RKLAMMER, msg_scan_evaluating_a_conditional_compiling_expression);
  return v ? std::move(v) : texprvalue::create_error();
}

value_ptr tpreprocreader::builtin_undefined() {
  next();
  // The name follows directly, without parentheses; an opening one is reported here.
  if (token() != _ID) {
    emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
    return texprvalue::create_error();
  }
  tmacro* macro = lookup_macro(pattern());
  if (macro != nullptr) macro->is_used = true;
  next();
  return texprvalue::create_bool(macro == nullptr);
}

value_ptr tpreprocreader::builtin_option() {
  next();
  expect(_LKLAMMER, msg_scan_evaluating_a_conditional_compiling_expression);
  value_ptr v;
  // Only a one-letter switch name is accepted, and the answer tells whether that switch is in the
  // '+' state. A longer name is reported and stays unread.
  if (token() == _ID && pattern().size() == 1) {
    v = texprvalue::create_bool(check_switch_state(pattern()[0], '+'));
    next();
  } else {
    emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
  }
  expect(_RKLAMMER, msg_scan_evaluating_a_conditional_compiling_expression);
  return v ? std::move(v) : texprvalue::create_error();
}

// The upper bound HIGH gives for the type; false when it has none.
bool high_of_type(tdef* def, value_ptr& result) {
  // The high bound of a set is that of its elements, so a set whose element type ends at 7 gives
  // 7. The checks below then look at the element type.
  if (def->kind == setdef && static_cast<tsetdef*>(def)->element_def != nullptr)
    def = static_cast<tsetdef*>(def)->element_def;
  if (def->kind == arraydef) {
    const auto* a = static_cast<const tarraydef*>(def);
    // Open arrays, arrays of const and dynamic arrays get their length at run time, so there is no
    // bound to give; the same holds for strings other than short strings. On false the result is
    // left untouched and the caller reports the mismatch.
    if (a->array_options.contains(ado_OpenArray) || a->array_options.contains(ado_IsArrayOfConst) ||
        a->array_options.contains(ado_IsDynamicArray))
      return false;
    result = texprvalue::create_int(a->high_range);
    return true;
  }
  if (def->kind == stringdef) {
    const auto* str = static_cast<const tstringdef*>(def);
    if (str->string_kind != st_shortstring) return false;
    result = texprvalue::create_int(str->max_length);
    return true;
  }
  if (def->kind == enumdef || def->kind == orddef) {
    result = texprvalue::create_ord(ordinal_high_bound(def));
    return true;
  }
  return false;
}

// Serves both names because they share syntax and symbol lookup; high selects the second. With
// eval false the name is read but not looked up, and the error value returned then comes without a
// message, as nobody uses it.
value_ptr tpreprocreader::builtin_sizeof_or_high(bool high, bool eval) {
  next();
  expect(_LKLAMMER, msg_scan_syntax_error_while_parsing_a_conditional);
  value_ptr v;
  if (token() != _ID) {
    emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
  } else {
    const std::string name = pattern();
    next();
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    // Turns false when consume_qualified_symbol has reported an error, so that the same name is
    // not also reported as not found below.
    bool qualified = true;
    if (eval && lookup_symbol(name, sym, table) && sym != nullptr)
      qualified = consume_qualified_symbol(sym, table);
    if (eval && sym != nullptr) {
      mark_preproc_symbol_used(sym);
      const bool is_variable =
          sym->kind == staticvarsym || sym->kind == localvarsym || sym->kind == paravarsym;
      tdef* def = nullptr;
      if (is_variable)
        def = static_cast<tabstractvarsym*>(sym)->var_type;
      else if (sym->kind == typesym)
        def = static_cast<ttypesym*>(sym)->type_def;
      if (!is_variable && sym->kind != typesym) {
        emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
      } else if (!high) {
        if (is_variable) {
          v = texprvalue::create_int(static_cast<tabstractvarsym*>(sym)->storage_size());
        } else if (def != nullptr) {
          if (def->kind == abstractdef || def->kind == errordef || def->kind == forwarddef)
            emit_message(msg_parser_illegal_expression);
          v = texprvalue::create_int(def->byte_size());
        }
      } else if (def == nullptr || !high_of_type(def, v)) {
        emit_message(msg_type_type_mismatch);
      }
    } else if (eval && qualified) {
      emit_message_1arg(msg_sym_identifier_not_found, name);
    }
  }
  expect(_RKLAMMER, msg_scan_syntax_error_while_parsing_a_conditional);
  return v ? std::move(v) : texprvalue::create_error();
}

value_ptr tpreprocreader::builtin_declared() {
  next();
  expect(_LKLAMMER, msg_scan_evaluating_a_conditional_compiling_expression);
  value_ptr v;
  if (token() != _ID) {
    emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
  } else {
    std::string name = pattern();
    next();
    bool bad = false;
    // A generic is stored under its name plus "$" and the number of its parameters, which is one
    // more than the commas: TFoo<,> asks for "TFOO$2". The pair <> without a blank arrives as the
    // single token _NE and means one parameter, which is why it has its own branch.
    if (token() == _LT || token() == _LSHARPBRACKET) {
      next();
      int32_t commas = 0;
      while (token() == _COMMA) {
        ++commas;
        next();
      }
      if (token() == _GT) {
        next();
      } else {
        emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
        bad = true;
      }
      name += "$" + std::to_string(commas + 1);
    } else if (token() == _NE) {
      next();
      name += "$1";
    }
    if (!bad) {
      tsym* sym = nullptr;
      TSymtable* table = nullptr;
      bool found = lookup_symbol(name, sym, table) && sym != nullptr;
      if (found) {
        // A dummy symbol keeps the plain name of a generic. Unless a usable, non-generic type has
        // been put behind it, the plain name does not count as declared; the generic itself is
        // asked for with angle brackets.
        if (sym->kind == typesym && sym->sym_options.contains(sp_generic_dummy)) {
          tdef* def = static_cast<ttypesym*>(sym)->type_def;
          if (def == nullptr || def->kind == errordef || def->kind == undefineddef ||
              def->def_options.contains(df_generic))
            found = false;
        }
        mark_preproc_symbol_used(sym);
      }
      v = texprvalue::create_bool(found);
    }
  }
  expect(_RKLAMMER, msg_scan_evaluating_a_conditional_compiling_expression);
  return v ? std::move(v) : texprvalue::create_error();
}

value_ptr tpreprocreader::builtin_ord(bool eval) {
  next();
  expect(_LKLAMMER, msg_scan_syntax_error_while_parsing_a_conditional);
  // Reads a single factor, not a whole expression, so a compound operand needs parentheses of its
  // own, as in ORD((A + 1)).
  value_ptr operand_value = factor(eval);
  value_ptr v;
  if (eval) {
    if (operand_value->kind == constord) {
      v = texprvalue::create_int(operand_value->as_int());
    } else {
      operand_value->error("Ordinal", "ORD");
      // After the message 0 stands in, an ordinary integer, so the surrounding expression goes on
      // without follow-up errors.
      v = texprvalue::create_int(0);
    }
  }
  expect(_RKLAMMER, msg_scan_evaluating_a_conditional_compiling_expression);
  return v ? std::move(v) : texprvalue::create_error();
}

// Clears the scanner's expression flag however the evaluation ends.
struct tpreprocexpressionguard {
  explicit tpreprocexpressionguard(tscannerfile* scanner) : s(scanner) { s->in_preproc_expression = true; }
  // Clears the flag instead of restoring an earlier state, so guards for the same scanner must not
  // be nested: the inner one would clear it too early for the outer.
  ~tpreprocexpressionguard() { s->in_preproc_expression = false; }
  tscannerfile* s;
};

}  // namespace

// Returns a value in every case; without an active scanner it is an error value and no message.
// The guard is set before the first token is read, so the flag covers the whole reading. The token
// behind the expression has been read when this returns and is left in the scanner's
// preproc_token.
std::unique_ptr<texprvalue> parse_compiler_expr(tdef* conform) {
  tscannerfile* s = active_scanner();
  if (s == nullptr) return texprvalue::create_error();
  tpreprocexpressionguard guard(s);
  s->skip_space();
  tpreprocreader reader(s, conform);
  reader.next();
  return reader.expression(0, true);
}

// ---------------------------------------------------------------------------
// Readers for directives

tsetcvalue read_setc_expression() {
  tsetcvalue result;
  const std::unique_ptr<texprvalue> v = parse_compiler_expr(nullptr);
  // Wider than is_boolean: the integer 5 sets this but not is_boolean, while 0, 1 and the booleans
  // set both and a text sets neither.
  result.boolean_or_integer = v->kind == constord && v->def != nullptr &&
                              (def_is_boolean(v->def) || def_is_integer(v->def));
  result.is_boolean = v->is_boolean();
  result.boolean_value = result.is_boolean && v->as_bool();
  result.text = v->as_str();
  result.type_name = v->type_name();
  return result;
}

int64_t read_integer_directive_value(const std::string& place) {
  const std::unique_ptr<texprvalue> v = parse_compiler_expr(nullptr);
  // Any value that is not an integer, a boolean included, is reported with the directive's name in
  // place, and 0 is returned. The caller cannot tell this 0 from one that was written.
  if (!v->is_int()) {
    v->error("Integer", place);
    return 0;
  }
  return v->as_int64();
}

tconstsetbytes read_set_directive_value(tdef* set_type, const std::string& place) {
  const std::unique_ptr<texprvalue> v = parse_compiler_expr(set_type);
  if (v->kind != constset) {
    // Kind constnone means the expression failed and its message was given while reading, so only
    // a proper value of the wrong kind is reported here. Both cases return the empty set.
    if (v->kind != constnone) v->error("Set", place);
    return tconstsetbytes{};
  }
  return v->as_set();
}

