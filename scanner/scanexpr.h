#ifndef ZEK_SCANNER_SCANEXPR_H
#define ZEK_SCANNER_SCANEXPR_H

// The evaluator of preprocessor expressions: the conditions of IF and
// ELSEIF, the values of SETC, and the integer and set values that
// directives such as RTTI and SETPEFLAGS read.
//
//   std::unique_ptr<texprvalue> v = parse_compiler_expr(nullptr);
//   if (v->is_boolean() && v->as_bool()) ...        // {$IF ...} accepted
//
// The evaluator reads preprocessor tokens from the active scanner
// (tscannerfile::read_preproc_token).  Expressions have four levels:
// comparisons and IN; + - OR XOR; * / DIV MOD AND SHL SHR; factors.
// Factors are numbers, quoted strings, set constructors, parentheses,
// unary minus, the built-in names (FILEEXISTS, DEFINED, UNDEFINED and
// OPTION in the Mac mode, SIZEOF, HIGH, DECLARED, ORD, NOT, TRUE, FALSE)
// and identifiers, which are replaced by their macro values, then by the
// value of a constant or enumeration symbol of that name, and otherwise
// stand for their own upper-case text.
//
// Errors never stop the scan: each reports its message and yields the
// error value (kind constnone), which fails every later check.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/constexp.h"
#include "scanner/tokens.h"
#include "symbols/symconstsym.h"

class tdef;
class tsym;

// The types of preprocessor values; made by init_preproc_types (or on
// first use) and registered in no symbol table.
extern tdef* preproc_int_type;     // s64bit, low(int64)..high(int64)
extern tdef* preproc_uint_type;    // u64bit, 0..2^64-1
extern tdef* preproc_bool_type;    // pasbool1, 0..1
extern tdef* preproc_string_type;  // ansistring, code page 0
extern tdef* preproc_set_type;     // set of preproc_int_type, 0..255
extern tdef* preproc_real_type;    // s80real

// Makes the six types (again after done_preproc_types); does nothing when
// they exist.
void init_preproc_types();
// Frees the six types.
void done_preproc_types();

// The longest text a preprocessor string value holds.
inline constexpr std::size_t preproc_max_string_length = 255;

// One preprocessor value.  The fields used depend on the kind: constord
// ord_value; conststring and constresourcestring text; constreal
// real_value; constset set_value; constguid guid_value; constwstring and
// constwresourcestring wide_value (the code units); constpointer
// pointer_value.  def is the value's type (not owned).
class texprvalue {
public:
  static std::unique_ptr<texprvalue> create_const(const tconstsym* sym);
  static std::unique_ptr<texprvalue> create_error();
  static std::unique_ptr<texprvalue> create_ord(Tconstexprint value);
  static std::unique_ptr<texprvalue> create_int(int64_t value);
  static std::unique_ptr<texprvalue> create_uint(uint64_t value);
  static std::unique_ptr<texprvalue> create_bool(bool value);
  // The text is cut at 255 characters.
  static std::unique_ptr<texprvalue> create_str(const std::string& text);
  static std::unique_ptr<texprvalue> create_set(const tconstsetbytes& bytes);
  static std::unique_ptr<texprvalue> create_real(double value);
  // The text read as a signed 64-bit integer, else as an unsigned one, else
  // as a real (decimal; $ hexadecimal, % binary, & octal); nil when none
  // applies.
  static std::unique_ptr<texprvalue> try_parse_number(const std::string& text);
  // The text read as a real; nil when it is not a number.
  static std::unique_ptr<texprvalue> try_parse_real(const std::string& text);

  // The operation of the operator token on this value and right (nil for
  // unary minus and NOT).  Never nil; the error value when it fails.
  std::unique_ptr<texprvalue> evaluate(const texprvalue* right, ttoken op) const;
  // Both numeric or both text-like; else error 4001 and false.
  bool check_compatibility(const texprvalue& right) const;
  // Error 2072: wanted kind, this value's type name, place.
  void error(const std::string& wanted, const std::string& place) const;

  bool is_boolean() const;
  bool is_int() const;
  bool is_real() const { return kind == constreal; }
  bool is_text() const;
  bool as_bool() const { return ord_value.value != 0; }
  // The low 32 bits, signed.
  int32_t as_int() const { return static_cast<int32_t>(static_cast<uint32_t>(ord_value.value)); }
  int64_t as_int64() const { return ord_value.svalue(); }
  const tconstsetbytes& as_set() const { return set_value; }
  // The text form, at most 255 characters.
  std::string as_str() const;
  // The type's name as messages show it.
  std::string type_name() const;

  tconsttyp kind = constnone;
  Tconstexprint ord_value;
  std::string text;
  double real_value = 0;
  tconstsetbytes set_value{};
  std::array<uint8_t, 16> guid_value{};
  std::vector<uint16_t> wide_value;
  uint32_t pointer_value = 0;
  tdef* def = nullptr;
};

// Evaluates one expression from the active scanner's current character on;
// conform is nil or the set type whose elements identifiers in a set
// constructor must name.  Never nil.  The text after the expression is left
// unread (the current preprocessor token has been read already).
std::unique_ptr<texprvalue> parse_compiler_expr(tdef* conform);

// The reader SETC uses for its value (installed in setc_expression_reader).
struct tsetcvalue;
tsetcvalue read_setc_expression();

// What a directive's integer or set argument reads as: an expression whose
// value must be an integer (error 2072 with the place otherwise; the
// result is then 0) or a set (the bytes; empty on an error).
int64_t read_integer_directive_value(const std::string& place);
tconstsetbytes read_set_directive_value(tdef* set_type, const std::string& place);

// An integer text: an optional sign, then decimal digits, or "$"/"0x"
// hexadecimal, "%" binary, "&" octal digits.  False when the text is no
// such number or its magnitude does not fit 64 bits.
bool parse_integer_text(const std::string& text, bool& negative, uint64_t& magnitude);
// Whether the text is a decimal real: optional sign, digits, an optional
// fraction and an optional exponent (at least one digit before the
// exponent, one in it).
bool is_decimal_real_text(const std::string& text);
// A decimal real text (as is_decimal_real_text accepts it) as the nearest
// double, read from the text itself.  False, with value unchanged, when
// the text is no such real or its magnitude passes the largest double.
// No hexadecimal reals, no infinities.
bool parse_real_text(const std::string& text, double& value);

#endif
