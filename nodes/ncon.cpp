/*
 * Implements the constant leaves of the expression tree: reals, ordinals, pointers, nil, GUIDs,
 * sets and strings, with helpers that build, compare and convert them. A node is created through
 * its class reference, gets its resultdef in check_types and its expected location in first_pass,
 * and can then write itself as initialised data through emit_data. Several later steps read
 * resultdef, so check_types has to come before them. Nodes with a typedef_ also go to and from
 * unit files: build_deref_info encodes the type reference before writing, and resolve_deref_info
 * turns it back into a pointer after loading. Strings hold either bytes in value or code units in
 * wide_value, chosen by kind, and convert_representation moves a node between the two.
 */
#include "nodes/ncon.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <ostream>

#include "asmlists/aasmcnst.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/nld.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"

namespace {

// These codes go to report_internal_error and tell which internal rule was broken.
// ie_not_a_boolean_constant and ie_long_string_data are each raised from two places, so the code
// alone does not single out the check.
constexpr int32_t ie_real_without_fpu = 2008022401;
constexpr int32_t ie_real_not_float_def = 2002022402;
constexpr int32_t ie_real_128bit = 2013102701;
constexpr int32_t ie_real_128bit_data = 2019070804;
constexpr int32_t ie_ordinal_symbol_without_type = 200403232;
constexpr int32_t ie_symbol_kind_without_node = 200205103;
constexpr int32_t ie_not_a_boolean_constant = 2013111601;
constexpr int32_t ie_string_kinds_differ = 2009121701;
constexpr int32_t ie_convert_to_non_string = 200510011;
constexpr int32_t ie_convert_from_kind = 2013112916;
constexpr int32_t ie_long_string_data = 2019070801;
constexpr int32_t ie_set_base_not_byte_aligned = 2007091501;

constexpr int32_t short_string_max = 255;

// UTF-8 is excluded because its characters vary in length and cannot go through the byte-for-byte
// conversion; convert_representation routes it through a wide string instead.
bool has_code_page_map(uint16_t code_page) {
  return code_page != code_page_utf8 && code_page != code_page_none && codepage_available(code_page);
}

uint16_t source_code_page() { return active_settings.source_text_code_page; }

// value * 10000 rounded to nearest (ties to even), held within the range of
// a 64-bit integer; NaN gives 0.
int64_t currency_of(double value) {
  // nearbyint follows the current rounding mode, which is nearest-even by default. For example
  // 0.25 gives 2500, and 0.00001 gives 0.1, which rounds to 0.
  const double scaled = std::nearbyint(value * 10000.0);
  if (std::isnan(scaled)) return 0;
  // The literal is not representable as a double and becomes 2^63, one above the largest int64_t.
  // The test therefore has to be >=, since casting 2^63 itself would be undefined behaviour.
  if (scaled >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (scaled <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(scaled);
}


// Returns a fresh string even for a null source, which gives an empty one. The caller owns the
// result and has to dispose it.
tcompilerwidestring* new_wide_copy(const tcompilerwidestring* source) {
  tcompilerwidestring* copy = nullptr;
  new_widestring(copy);
  if (source != nullptr) widestring_copy(source, copy);
  return copy;
}

// Writes count code units (zero beyond the string's own length); reading
// swaps each unit when the file has the other byte order.
void write_wide_units(Tcompilerppufile& file, const tcompilerwidestring* text, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    file.write_word(i < widestring_length(text) ? widestring_char_at(text, i) : 0);
}

// The two enumerations are mapped by name, so their numeric order may differ. The return after the
// switch serves a value outside the listed kinds.
tconststringtype const_kind_of(tstringtype kind) {
  switch (kind) {
    case st_shortstring: return cst_shortstring;
    case st_longstring: return cst_longstring;
    case st_ansistring: return cst_ansistring;
    case st_widestring: return cst_widestring;
    case st_unicodestring: return cst_unicodestring;
  }
  return cst_conststring;
}

// Swaps the nibbles, then the pairs of bits, then neighbouring bits. For 0x01 the steps give 0x10,
// 0x40 and 0x80.
uint8_t reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The compiling machine stores numbers in the other order than the
// (little-endian) target.
constexpr bool host_order_differs = std::endian::native != std::endian::little;

}  // namespace

// These are the kinds whose text lives in wide_value and whose length counts 16-bit units; the
// other kinds use value and count bytes.
bool is_wide_const_string_kind(tconststringtype kind) {
  return kind == cst_widestring || kind == cst_unicodestring;
}

// ---------------------------------------------------------------------------
// tconstnode

int64_t tconstnode::emit_data(ttai_typedconstbuilder*) {
  // A constant class that can appear in initialised data has to override this. There is no return
  // value here, so the error call must not come back.
  abstract_method_error("tconstnode.emit_data");
}

// ---------------------------------------------------------------------------
// trealconstnode

trealconstnode::trealconstnode(ctor_node_create, double v, tdef* def)
    : tconstnode(ctor_node_create{}, realconstn), typedef_(def) {
  // Without an FPU kind there is no floating point to hold the constant, so reaching this point is
  // a mistake in the compiler itself, not in the compiled program.
  if (active_settings.fpu_kind == fpu_none) report_internal_error(ie_real_without_fpu);
  if (def == nullptr || def->kind != floatdef) report_internal_error(ie_real_not_float_def);
  switch (static_cast<tfloatdef*>(def)->float_kind) {
    case s32real:
      // A single is rounded at once, so that later folding and comparisons see the number the
      // target will hold: 0.1 becomes about 0.10000000149. value_currency is then derived from the
      // rounded number too.
      v = static_cast<double>(static_cast<float>(v));
      break;
    case s128real:
      report_internal_error(ie_real_128bit);
    default:
      break;
  }
  value = v;
  value_currency = currency_of(v);
}

// Reads the fields in exactly the order write_to_unit_file wrote them. typedef_ is not usable yet;
// it is set by resolve_deref_info once the reference can be resolved.
trealconstnode::trealconstnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tconstnode(ctor_node_load{}, kind, file) {
  typedef_ref = file.read_deref();
  value = file.read_double();
  value_currency = file.read_int64();
  file.read_int32();  // the place of the data label
}

// Leaves the fields at their defaults; create_blank uses it to supply an empty node of the right
// class for clone to fill in.
trealconstnode::trealconstnode(ctor_node_blank) : tconstnode(ctor_node_blank{}) {}

// The constant 10000 is the factor between a currency amount and its stored integer.
// nf_is_currency marks it as already scaled, which is the flag try_simplify tests before it
// multiplies.
trealconstnode* trealconstnode::create_currency_scale(tdef* def) {
  trealconstnode* node = trealconstnode_impl->create(ctor_node_create{}, 10000.0, def);
  node->flags.include(nf_internal);
  node->flags.include(nf_is_currency);
  return node;
}

void trealconstnode::write_to_unit_file(Tcompilerppufile& file) {
  tconstnode::write_to_unit_file(file);
  // Writes the encoded reference and not the pointer, so build_deref_info has to run before this.
  file.write_deref(typedef_ref);
  file.write_double(value);
  file.write_int64(value_currency);
  // Holds a place in the record which the loading constructor reads and drops. Leaving it out
  // would shift the fields that follow in the file.
  file.write_int32(0);
}

void trealconstnode::build_deref_info() {
  tconstnode::build_deref_info();
  typedef_ref.encode_definition(typedef_);
}

void trealconstnode::resolve_deref_info() {
  tconstnode::resolve_deref_info();
  typedef_ = typedef_ref.resolve_definition();
}

// The value is expected in constant memory and not as an immediate operand. A null result means
// that the node stays in the tree as it is.
tnode* trealconstnode::first_pass() {
  expectloc = LOC_CREFERENCE;
  return nullptr;
}

// Tells whether value, once stored as def, would overflow. Types other than floats give false, and
// so does NaN, because the comparisons used here fail for it.
bool real_constant_out_of_range(double value, const tdef* def) {
  if (def == nullptr || def->kind != floatdef) return false;
  const tfloattype float_kind = static_cast<const tfloatdef*>(def)->float_kind;
  // The comp and currency formats are 64-bit integers with no infinity to fall back on, so they
  // are checked even when cs_ieee_errors is off. The true floating formats are checked only with
  // that switch on.
  const bool integral = float_kind == s64comp || float_kind == s64currency;
  if (!active_settings.local_switch_set.contains(cs_ieee_errors) && !integral) return false;
  switch (float_kind) {
    case s32real:
      // Narrowing shows the overflow: 1e39 is a valid double but becomes infinity as a float,
      // whose largest finite value is about 3.4e38.
      return static_cast<float>(value) == std::numeric_limits<float>::infinity();
    case s64real:
    case s80real:
    case sc80real:
    case s128real:
      return value == std::numeric_limits<double>::infinity();
    case s64comp:
    case s64currency:
      return value > 9223372036854775807.0 || value < -9223372036854775808.0;
    default:
      return false;
  }
}

tnode* trealconstnode::check_types() {
  resultdef = typedef_;
  // Only reports the problem; the node and its value are kept, so compilation can go on and find
  // further errors.
  if (real_constant_out_of_range(value, typedef_))
    emit_message_guarded(msg_parser_range_check_error_while_evaluating_constants);
  return nullptr;
}

tnode* trealconstnode::try_simplify(bool) {
  // A fractional currency value is scaled to its stored form here: 1.5 becomes 15000. The flag set
  // with it stops a repeated call from scaling again, and a whole value such as 2.0 is left alone.
  // value_currency is not touched, as the constructor has already scaled it. resultdef is read, so
  // check_types must have run.
  if (value != std::trunc(value) && def_is_currency(resultdef) && !flags.contains(nf_is_currency)) {
    value *= 10000.0;
    flags.include(nf_is_currency);
    flags.include(nf_internal);
  }
  return nullptr;
}

bool trealconstnode::fields_equal(const tnode* other) const {
  if (!tconstnode::fields_equal(other)) return false;
  const auto* o = static_cast<const trealconstnode*>(other);
  // Without float types on both sides the storage format is unknown, so the nodes are treated as
  // different instead of being merged by mistake.
  if (typedef_ == nullptr || o->typedef_ == nullptr || typedef_->kind != floatdef ||
      o->typedef_->kind != floatdef)
    return false;
  const tfloattype kind = static_cast<const tfloatdef*>(typedef_)->float_kind;
  if (kind != static_cast<const tfloatdef*>(o->typedef_)->float_kind) return false;
  // Currency is compared as the scaled integer, which is exact, so it does not matter whether
  // value has already been multiplied by try_simplify.
  if (kind == s64currency) return value_currency == o->value_currency;
  // The negated comparison also rejects NaN. Infinities count as different even from themselves,
  // so the optimiser does not treat two such constants as one.
  if (!(value == o->value) || !std::isfinite(value) || !std::isfinite(o->value)) return false;
  if (active_settings.optimizer_switch_set.contains(cs_opt_fastmath)) return true;
  // 0.0 == -0.0 holds, yet the two behave differently, for example as divisors. The sign bit keeps
  // them apart unless fast math allows them to be mixed.
  return std::signbit(value) == std::signbit(o->value);
}

// The base clone has to yield a node of this same class for the cast to hold. Fields declared in
// this class are copied by hand, so a newly added field needs a line here as well.
tnode* trealconstnode::clone() const {
  auto* copy = static_cast<trealconstnode*>(tconstnode::clone());
  copy->typedef_ = typedef_;
  copy->value = value;
  copy->value_currency = value_currency;
  copy->data_label = data_label;
  copy->narrows_to_single = narrows_to_single;
  return copy;
}

void trealconstnode::dump_data(std::ostream& out) const {
  tconstnode::dump_data(out);
  out << tree_indent << "value = " << real_to_text(value);
  if (def_is_currency(typedef_)) out << ", value_currency = " << value_currency;
  out << '\n';
}

int64_t trealconstnode::emit_data(ttai_typedconstbuilder* builder) {
  // typedef_ is taken to be a float type without a test, a condition the creating constructor has
  // enforced. The size returned at the end comes from resultdef, so check_types must have run
  // before.
  const tfloattype kind = static_cast<tfloatdef*>(typedef_)->float_kind;
  switch (kind) {
    case s32real:
    case s64real:
      builder->emit_item(create_real_item(kind, value, kind == s32real ? 4 : 8), typedef_);
      break;
    case s80real:
      // The space an extended value takes depends on the target, so it is asked from the type
      // definition, whereas single and double are fixed at 4 and 8 bytes.
      builder->emit_item(create_real_item(kind, value, s80real_def->byte_size()), typedef_);
      break;
    case sc80real:
      builder->emit_item(create_real_item(kind, value, sc80real_def->byte_size()), typedef_);
      break;
    case s64comp:
    case s64currency: {
      // The integer formats take value as it stands, with no factor of 10000 applied at this
      // point. Results beyond 64 bits are held at the nearest limit and NaN gives 0, since casting
      // either would be undefined. A value of 15000.0 is written as the integer 15000.
      const double rounded = std::nearbyint(value);
      int64_t comp = 0;
      if (rounded >= 9223372036854775807.0)
        comp = std::numeric_limits<int64_t>::max();
      else if (rounded <= -9223372036854775808.0)
        comp = std::numeric_limits<int64_t>::min();
      else if (!std::isnan(rounded))
        comp = static_cast<int64_t>(rounded);
      builder->emit_item(tai_realconst::create_comp(comp), typedef_);
      break;
    }
    default:
      report_internal_error(ie_real_128bit_data);
  }
  return resultdef->byte_size();
}

tnode* trealconstnode::create_blank() const { return new trealconstnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tordconstnode

tordconstnode::tordconstnode(ctor_node_create, Tconstexprint v, tdef* def, bool check)
    : tconstnode(ctor_node_create{}, ordconstn), typedef_(def), value(v), range_check(check) {}

// Only the type reference and the value come from the file, in the order in which
// write_to_unit_file puts them. The range_check setting is not part of the record.
tordconstnode::tordconstnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tconstnode(ctor_node_load{}, kind, file) {
  typedef_ref = file.read_deref();
  value = file.read_const_int();
}

tordconstnode::tordconstnode(ctor_node_blank) : tconstnode(ctor_node_blank{}) {}

// The ordinal counterpart of the real scale factor, for use where currency is computed with
// integers. It is created with check set to false, so no range check of 10000 against def is
// requested.
tordconstnode* tordconstnode::create_currency_scale(tdef* def) {
  tordconstnode* node =
      tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(10000), def, false);
  node->flags.include(nf_internal);
  node->flags.include(nf_is_currency);
  return node;
}

void tordconstnode::write_to_unit_file(Tcompilerppufile& file) {
  tconstnode::write_to_unit_file(file);
  file.write_deref(typedef_ref);
  file.write_const_int(value);
}

void tordconstnode::build_deref_info() {
  tconstnode::build_deref_info();
  typedef_ref.encode_definition(typedef_);
}

void tordconstnode::resolve_deref_info() {
  tconstnode::resolve_deref_info();
  typedef_ = typedef_ref.resolve_definition();
}

// Ordinals can be used directly as immediate operands, unlike reals, which are referenced in
// memory.
tnode* tordconstnode::first_pass() {
  expectloc = LOC_CONSTANT;
  return nullptr;
}

tnode* tordconstnode::check_types() {
  resultdef = typedef_;
  // Constants that stand for a generic parameter are left out, because their value is not final
  // and a range error on it would mean nothing. range_check is passed both negated and plain, so
  // the two arguments always oppose each other.
  if (resultdef != nullptr && (resultdef->kind == orddef || resultdef->kind == enumdef) &&
      !flags.contains(nf_generic_para))
    fit_constant_to_type(resultdef, value, flags.contains(nf_internal), !range_check, range_check);
  return nullptr;
}

bool tordconstnode::fields_equal(const tnode* other) const {
  if (!tconstnode::fields_equal(other)) return false;
  const auto* o = static_cast<const tordconstnode*>(other);
  // The sign flag is compared along with the bits because one pattern can mean two numbers: with
  // all 64 bits set it is -1 when signed and 18446744073709551615 when not.
  return value.value == o->value.value && value.is_signed == o->value.is_signed &&
         types_are_equal(typedef_, o->typedef_);
}

tnode* tordconstnode::clone() const {
  auto* copy = static_cast<tordconstnode*>(tconstnode::clone());
  copy->typedef_ = typedef_;
  copy->value = value;
  copy->type_given = type_given;
  return copy;
}

void tordconstnode::dump_data(std::ostream& out) const {
  tconstnode::dump_data(out);
  out << tree_indent << "typedef = \"" << (typedef_ != nullptr ? typedef_->display_name() : "")
      << "\"\n";
  // The same 64 bits are printed according to is_signed, so large unsigned values do not show up
  // as negative numbers.
  out << tree_indent << "value = "
      << (value.is_signed ? int64_to_text(value.svalue()) : qword_to_text(value.value)) << '\n';
}

int64_t tordconstnode::emit_data(ttai_typedconstbuilder* builder) {
  // The cast keeps the bit pattern, so an unsigned value above the signed maximum is passed on as
  // a negative number with the same bits. The width to write follows from resultdef, which
  // check_types sets.
  builder->emit_ordinal(static_cast<int64_t>(value.value), resultdef);
  return resultdef->byte_size();
}

tnode* tordconstnode::create_blank() const { return new tordconstnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tpointerconstnode

tpointerconstnode::tpointerconstnode(ctor_node_create, uint32_t v, tdef* def)
    : tconstnode(ctor_node_create{}, pointerconstn), typedef_(def), value(v) {}

// The address is stored as 32 bits, matching write_uint32 in the writer; the type stays unresolved
// until resolve_deref_info.
tpointerconstnode::tpointerconstnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tconstnode(ctor_node_load{}, kind, file) {
  typedef_ref = file.read_deref();
  value = file.read_uint32();
}

tpointerconstnode::tpointerconstnode(ctor_node_blank) : tconstnode(ctor_node_blank{}) {}

void tpointerconstnode::write_to_unit_file(Tcompilerppufile& file) {
  tconstnode::write_to_unit_file(file);
  file.write_deref(typedef_ref);
  file.write_uint32(value);
}

void tpointerconstnode::build_deref_info() {
  tconstnode::build_deref_info();
  typedef_ref.encode_definition(typedef_);
}

void tpointerconstnode::resolve_deref_info() {
  tconstnode::resolve_deref_info();
  typedef_ = typedef_ref.resolve_definition();
}

tnode* tpointerconstnode::first_pass() {
  expectloc = LOC_CONSTANT;
  return nullptr;
}

tnode* tpointerconstnode::check_types() {
  resultdef = typedef_;
  // A zero address of the untyped pointer type is the same thing as nil, so the node asks to be
  // replaced by a nil node. A typed pointer with value 0 keeps its own type and stays a pointer
  // constant.
  if (value == 0 && def_is_untyped_pointer(typedef_)) return tnilnode_impl->create(ctor_node_create{});
  return nullptr;
}

bool tpointerconstnode::fields_equal(const tnode* other) const {
  return tconstnode::fields_equal(other) &&
         value == static_cast<const tpointerconstnode*>(other)->value;
}

tnode* tpointerconstnode::clone() const {
  auto* copy = static_cast<tpointerconstnode*>(tconstnode::clone());
  copy->typedef_ = typedef_;
  copy->value = value;
  return copy;
}

void tpointerconstnode::dump_data(std::ostream& out) const {
  tconstnode::dump_data(out);
  // hex and uppercase stay set on a stream, so the flags are saved first and put back afterwards;
  // otherwise later numbers in the dump would turn hexadecimal. The value 255 is shown as
  // $000000FF.
  const auto saved = out.flags();
  out << tree_indent << "value = $" << std::uppercase << std::hex << std::setw(8)
      << std::setfill('0') << value << '\n';
  out.flags(saved);
  // The fill character is not part of flags() and has to be reset separately. The width needs no
  // reset, as it applies to one output only.
  out << std::setfill(' ');
}

namespace {
// A data address when def has the size of a data pointer, else a code
// address; returns def's size.
int64_t emit_address_constant(ttai_typedconstbuilder* builder, tdef* def, bool is_null,
                              uint32_t value) {
  // If either type is not known, a data address is assumed. The comparison matters on targets
  // where code and data pointers differ in size.
  const bool data = def == nullptr || void_pointer == nullptr ||
                    def->byte_size() == void_pointer->byte_size();
  tai_const* item = nullptr;
  if (data)
    item = is_null ? tai_const::create_null_data_address()
                   : tai_const::create_data_address_value(static_cast<int32_t>(value));
  else
    item = is_null ? tai_const::create_null_code_address()
                   : tai_const::create_code_address_value(static_cast<int32_t>(value));
  builder->emit_item(item, void_pointer);
  // Without a type the size of a plain target pointer is returned, which fits the assumption of a
  // data address above.
  return def != nullptr ? def->byte_size() : target_pointer_size;
}
}  // namespace

int64_t tpointerconstnode::emit_data(ttai_typedconstbuilder* builder) {
  // Passes false for is_null even when value is 0, so a typed zero pointer is written as an
  // address value and not through the nil items.
  return emit_address_constant(builder, resultdef, false, value);
}

tnode* tpointerconstnode::create_blank() const { return new tpointerconstnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tnilnode

tnilnode::tnilnode(ctor_node_create) : tconstnode(ctor_node_create{}, niln) {}
tnilnode::tnilnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tconstnode(ctor_node_load{}, kind, file) {}
tnilnode::tnilnode(ctor_node_blank) : tconstnode(ctor_node_blank{}) {}

tnode* tnilnode::first_pass() {
  expectloc = LOC_CONSTANT;
  return nullptr;
}

tnode* tnilnode::check_types() {
  // Nil has no type of its own to store, so nothing beyond the base fields goes to the unit file
  // and the type is taken from the global definition.
  resultdef = void_pointer;
  return nullptr;
}

int64_t tnilnode::emit_data(ttai_typedconstbuilder* builder) {
  return emit_address_constant(builder, resultdef, true, 0);
}

tnode* tnilnode::create_blank() const { return new tnilnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tguidconstnode

tguidconstnode::tguidconstnode(ctor_node_create, const tguid& v)
    : tconstnode(ctor_node_create{}, guidconstn), value(v) {}

tguidconstnode::tguidconstnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tconstnode(ctor_node_load{}, kind, file) {
  value = file.read_guid();
}

tguidconstnode::tguidconstnode(ctor_node_blank) : tconstnode(ctor_node_blank{}) {}

void tguidconstnode::write_to_unit_file(Tcompilerppufile& file) {
  tconstnode::write_to_unit_file(file);
  file.write_guid(value);
}

tnode* tguidconstnode::first_pass() {
  expectloc = LOC_CREFERENCE;
  return nullptr;
}

tnode* tguidconstnode::check_types() {
  resultdef = tguid_def;
  return nullptr;
}

bool tguidconstnode::fields_equal(const tnode* other) const {
  // Equality is decided on the text form of both GUIDs, so it depends on guid_to_text giving the
  // same text for the same value.
  return tconstnode::fields_equal(other) &&
         guid_to_text(value) == guid_to_text(static_cast<const tguidconstnode*>(other)->value);
}

tnode* tguidconstnode::clone() const {
  auto* copy = static_cast<tguidconstnode*>(tconstnode::clone());
  copy->value = value;
  // The copy shares the data label, so both nodes refer to the same emitted data if there is any.
  copy->data_label = data_label;
  return copy;
}

int64_t tguidconstnode::emit_data(ttai_typedconstbuilder* builder) {
  builder->emit_guid_record(value);
  // An untyped node falls back to 16, the size of a GUID in bytes.
  return resultdef != nullptr ? resultdef->byte_size() : 16;
}

tnode* tguidconstnode::create_blank() const { return new tguidconstnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tsetconstnode

tsetconstnode::tsetconstnode(ctor_node_create, const tconstsetbytes* v, tdef* def)
    : tunarynode(ctor_node_create{}, setconstn, nullptr), typedef_(def) {
  // The bytes are copied, so the caller may pass a local array. A null v leaves value null, which
  // the methods of this class treat as the empty set; new code has to keep handling that case.
  if (v != nullptr) value = std::make_unique<tconstsetbytes>(*v);
}

tsetconstnode::tsetconstnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {
  typedef_ref = file.read_deref();
  // A loaded node gets its own array even for an empty set, whereas a created one may have null.
  // fields_equal and is_empty_set_constant treat both forms alike.
  value = std::make_unique<tconstsetbytes>();
  file.read_set_bytes(value->data(), const_set_size - 1);
}

tsetconstnode::tsetconstnode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

void tsetconstnode::write_to_unit_file(Tcompilerppufile& file) {
  tunarynode::write_to_unit_file(file);
  file.write_deref(typedef_ref);
  // The record has a fixed size, so a null value is written as zero bytes instead of being
  // skipped.
  const tconstsetbytes empty{};
  file.write_set_bytes(value != nullptr ? value->data() : empty.data(), const_set_size - 1);
}

void tsetconstnode::build_deref_info() {
  tunarynode::build_deref_info();
  typedef_ref.encode_definition(typedef_);
}

void tsetconstnode::resolve_deref_info() {
  tunarynode::resolve_deref_info();
  typedef_ = typedef_ref.resolve_definition();
}

tnode* tsetconstnode::first_pass() {
  // A set that fits a register can be an immediate value, while a larger one has to be referenced
  // in memory. The choice reads resultdef, so check_types must come first.
  expectloc = def_is_register_sized_set(resultdef) ? LOC_CONSTANT : LOC_CREFERENCE;
  return nullptr;
}

tnode* tsetconstnode::check_types() {
  resultdef = typedef_;
  return nullptr;
}

bool tsetconstnode::fields_equal(const tnode* other) const {
  if (!tunarynode::fields_equal(other)) return false;
  const auto* o = static_cast<const tsetconstnode*>(other);
  // Null is replaced by an all-zero array, so a node without bytes equals one whose bytes are all
  // zero. The comparison covers the whole array, not just the bytes the type uses.
  const tconstsetbytes empty{};
  const tconstsetbytes& a = value != nullptr ? *value : empty;
  const tconstsetbytes& b = o->value != nullptr ? *o->value : empty;
  return a == b;
}

tnode* tsetconstnode::clone() const {
  auto* copy = static_cast<tsetconstnode*>(tunarynode::clone());
  copy->typedef_ = typedef_;
  // value is uniquely owned, so the copy needs its own array; changing one node through
  // adjust_to_lower_bound then leaves the other alone.
  if (value != nullptr) copy->value = std::make_unique<tconstsetbytes>(*value);
  copy->data_label = data_label;
  return copy;
}

tnode* tsetconstnode::create_blank() const { return new tsetconstnode(ctor_node_blank{}); }

int32_t tsetconstnode::set_byte_size() const {
  const int64_t size = typedef_ != nullptr ? typedef_->byte_size() : const_set_size;
  // The clamp keeps loops that run up to this size inside the byte array, whatever size the type
  // reports. Without a type the full array counts.
  return static_cast<int32_t>(std::clamp<int64_t>(size, 0, const_set_size));
}

// Moves the bytes down so that bit 0 stands for set_base instead of element 0. It must be applied
// once only, since a second call would shift again. lowest_element and highest_element read bit i
// as element i, which is the layout before the shift.
void tsetconstnode::adjust_to_lower_bound() {
  const int32_t base = typedef_ != nullptr && typedef_->kind == setdef
                           ? static_cast<tsetdef*>(typedef_)->set_base
                           : 0;
  if (base == 0) return;
  // The move works on whole bytes, so a base such as 4 would need bits shifted across byte borders
  // and is refused.
  if (base % 8 != 0) report_internal_error(ie_set_base_not_byte_aligned);
  if (value == nullptr) return;
  const int32_t shift = base / 8;
  // With set_base 16 the shift is 2: element 17, bit 1 of byte 2, ends up as bit 1 of byte 0.
  // Going upwards matters, because each source byte is read before a later round writes to it. The
  // second condition stops the read at the end of the array.
  for (int32_t i = 0; i < set_byte_size() && shift + i < const_set_size; ++i) {
    (*value)[i] = (*value)[shift + i];
    (*value)[shift + i] = 0;
  }
}

int32_t tsetconstnode::element_count() const {
  if (value == nullptr) return 0;
  int32_t count = 0;
  // Counts the one bits in the bytes the type occupies: a set of 1 and 3 is the byte 0x0A and
  // gives 2.
  for (int32_t i = 0; i < set_byte_size(); ++i) count += std::popcount((*value)[i]);
  return count;
}

namespace {
int32_t set_highest_of(const tdef* def) {
  const int32_t high = def != nullptr && def->kind == setdef
                           ? static_cast<const tsetdef*>(def)->set_max
                           : const_set_size * 8 - 1;
  // The upper limit is the last bit the array can hold, so a type with a larger or negative bound
  // cannot lead bit_set outside the array.
  return std::clamp(high, 0, const_set_size * 8 - 1);
}
// Element 10 is bit 2 of byte 1. The caller has to keep i within the array.
bool bit_set(const tconstsetbytes& bytes, int32_t i) { return (bytes[i / 8] >> (i % 8)) & 1; }
}  // namespace

int32_t tsetconstnode::lowest_element() const {
  if (value == nullptr) return 0;
  const int32_t high = set_highest_of(typedef_);
  for (int32_t i = 0; i <= high; ++i)
    if (bit_set(*value, i)) return i;
  // An empty set gives 0, the same answer as a set that contains element 0, so callers that care
  // have to test for emptiness separately.
  return 0;
}

int32_t tsetconstnode::highest_element() const {
  if (value == nullptr) return 0;
  const int32_t base = typedef_ != nullptr && typedef_->kind == setdef
                           ? std::max(static_cast<tsetdef*>(typedef_)->set_base, 0)
                           : 0;
  // Scans downwards and stops at the type's lower bound, so bits below the bound are ignored. As
  // in lowest_element, 0 also stands for finding nothing.
  for (int32_t i = set_highest_of(typedef_); i >= base; --i)
    if (bit_set(*value, i)) return i;
  return 0;
}

int64_t tsetconstnode::emit_data(ttai_typedconstbuilder* builder) {
  const int32_t size = set_byte_size();
  const tconstsetbytes empty{};
  const tconstsetbytes& bytes = value != nullptr ? *value : empty;
  // These sizes are written as a single ordinal so that the data matches a set handled as a number
  // in a register. Other sizes, 3 included, go out byte by byte, and size 0 writes nothing.
  if (size == 1 || size == 2 || size == 4) {
    uint32_t number = 0;
    for (int32_t i = 0; i < 4; ++i) {
      const uint8_t b = host_order_differs ? reverse_bits(bytes[i]) : bytes[i];
      // Byte 0 becomes the lowest byte of the number. A two-byte set of elements 0 and 9 has the
      // bytes 0x01 and 0x02 and gives 0x0201.
      number |= static_cast<uint32_t>(b) << (8 * i);
    }
    // Four bytes are gathered for all three sizes and the mask cuts off what the type does not
    // cover, for example 0xFFFF for size 2. Size 4 is handled apart because shifting a 32-bit
    // number by 32 is undefined.
    const uint32_t mask = size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
    tdef* type = size == 1 ? byte_def : size == 2 ? word_def : ulong_def;
    builder->emit_ordinal(static_cast<int64_t>(number & mask), type);
  } else {
    for (int32_t i = 0; i < size; ++i)
      builder->emit_ordinal(host_order_differs ? reverse_bits(bytes[i]) : bytes[i],
                              byte_def);
  }
  return size;
}

// ---------------------------------------------------------------------------
// tstringconstnode

void tstringconstnode::set_bytes(const char* characters, int32_t count) {
  // A negative count is treated as empty. characters may be null when the count is 0, since
  // nothing is copied then.
  length = std::max(count, 0);
  // One extra byte keeps a zero after the text, so value.size() is length + 1. The buffer is
  // refilled before the copy, so characters must not point into value itself.
  value.assign(static_cast<size_t>(length) + 1, '\0');
  if (length > 0) std::memcpy(value.data(), characters, static_cast<size_t>(length));
}

tstringconstnode::tstringconstnode(ctor_node_create, const std::string& s)
    : tconstnode(ctor_node_create{}, stringconstn) {
  // Text beyond 255 characters is cut off here. The minimum is taken before narrowing to 32 bits,
  // so a huge string cannot turn into a negative count.
  set_bytes(s.data(), static_cast<int32_t>(std::min<size_t>(s.size(), short_string_max)));
}

tstringconstnode::tstringconstnode(ctor_node_create_from_buffer, const char* characters,
                                   int32_t count, tdef* def)
    : tconstnode(ctor_node_create{}, stringconstn) {
  // Unlike the constructor that takes a std::string, this one keeps text of any length. def has an
  // effect only if it is an ansistring type; otherwise kind keeps its default.
  set_bytes(characters, count);
  if (def != nullptr && def_is_ansistring(def)) {
    kind = cst_ansistring;
    ansi_def = def;
  }
}

tstringconstnode::tstringconstnode(ctor_node_create_from_widestring, const tcompilerwidestring* w)
    : tconstnode(ctor_node_create{}, stringconstn) {
  // The node makes its own copy, so the caller still owns w and has to dispose it. length counts
  // code units, not bytes.
  wide_value = new_wide_copy(w);
  length = static_cast<int32_t>(widestring_length(wide_value));
  kind = cst_unicodestring;
}

tstringconstnode::tstringconstnode(ctor_node_load, tnodetype node_kind, Tcompilerppufile& file)
    : tconstnode(ctor_node_load{}, node_kind, file) {
  kind = file.read_enum(cst_unicodestring);
  length = std::max(file.read_int32(), 0);
  // The characters follow in this entry; a longer length comes from a
  // damaged file and must not size the text.
  const int64_t unit_size = is_wide_const_string_kind(kind) ? 2 : 1;
  // unit_size is 64 bits wide, so doubling a length near the 32-bit limit does not overflow before
  // the comparison.
  if (length * unit_size > file.entry_bytes_left()) {
    file.error = true;
    length = 0;
  }
  if (is_wide_const_string_kind(kind)) {
    new_widestring(wide_value);
    widestring_set_length(wide_value, length);
    tcompilerwidecharptr units = widestring_chars(wide_value);
    // Stops as soon as the file reports an error, as the units read after that would be
    // meaningless.
    for (int32_t i = 0; i < length && !file.error; ++i) units[i] = file.read_word();
  } else {
    value.assign(static_cast<size_t>(length) + 1, '\0');
    if (length > 0) file.read_data(value.data(), length);
  }
  file.read_int32();  // the place of the data label
  // Only ansistrings carry their own type in the record; the condition must match the one in
  // write_to_unit_file or the fields after it go out of step.
  if (kind == cst_ansistring) ansi_def_ref = file.read_deref();
}

tstringconstnode::tstringconstnode(ctor_node_blank) : tconstnode(ctor_node_blank{}) {}

tstringconstnode::~tstringconstnode() {
  // The node owns wide_value, which is why the constructor and clone make copies instead of
  // sharing the pointer.
  if (wide_value != nullptr) dispose_widestring(wide_value);
}

void tstringconstnode::write_to_unit_file(Tcompilerppufile& file) {
  tconstnode::write_to_unit_file(file);
  // kind comes first because the reader needs it to choose between bytes and 16-bit units, and
  // length next because it sizes the text.
  file.write_byte(kind);
  file.write_int32(length);
  if (length > 0) {
    if (is_wide_const_string_kind(kind))
      write_wide_units(file, wide_value, length);
    else
      file.write_data(char_data(), length);
  }
  file.write_int32(0);
  if (kind == cst_ansistring) file.write_deref(ansi_def_ref);
}

void tstringconstnode::build_deref_info() {
  tconstnode::build_deref_info();
  ansi_def_ref.encode_definition(ansi_def);
}

void tstringconstnode::resolve_deref_info() {
  tconstnode::resolve_deref_info();
  // For the other kinds the file held no reference, so there is nothing to resolve.
  if (kind == cst_ansistring) ansi_def = ansi_def_ref.resolve_definition();
}

tnode* tstringconstnode::first_pass() {
  // These strings are pointers to their text, so a non-empty one has its address loaded into a
  // register. An empty one is nil, as in emit_data, and is a plain constant.
  if (kind == cst_ansistring || is_wide_const_string_kind(kind))
    expectloc = length > 0 ? LOC_REGISTER : LOC_CONSTANT;
  else
    expectloc = LOC_CREFERENCE;
  return nullptr;
}

tnode* tstringconstnode::check_types() {
  switch (kind) {
    case cst_conststring: {
      // An untyped literal becomes a character array with bounds 0 to length - 1: five characters
      // give 0..4 and an empty text gives 0..-1. A new array type is created on each call.
      tarraydef* array = carraydef->create(ctor_def_create{}, 0, length - 1, longint_def);
      array->assign_element_type(ansichar_def);
      array->array_options.include(ado_IsConstString);
      resultdef = array;
      break;
    }
    case cst_shortstring: resultdef = shortstring_def; break;
    case cst_longstring: resultdef = longstring_def; break;
    case cst_ansistring:
      // A node without its own ansistring type gets the one that belongs to the current code page
      // settings.
      resultdef = ansi_def != nullptr ? ansi_def : ansistring_def_for_code_page();
      break;
    case cst_widestring: resultdef = widestring_def; break;
    case cst_unicodestring: resultdef = unicodestring_def; break;
  }
  return nullptr;
}

bool tstringconstnode::fields_equal(const tnode* other) const {
  if (!tconstnode::fields_equal(other)) return false;
  const auto* o = static_cast<const tstringconstnode*>(other);
  if (length != o->length || data_label != o->data_label) return false;
  // Two nodes that share a label refer to the same data, so their text need not be compared.
  // Without labels the text decides; kind is tested first because compare_string_constants raises
  // an internal error when the kinds differ.
  return data_label != nullptr || (kind == o->kind && compare_string_constants(this, o) == 0);
}

tnode* tstringconstnode::clone() const {
  auto* copy = static_cast<tstringconstnode*>(tconstnode::clone());
  copy->kind = kind;
  copy->length = length;
  copy->data_label = data_label;
  copy->ansi_def = ansi_def;
  // Only the representation that belongs to kind is copied. The wide string needs a real copy, or
  // both destructors would dispose the same one.
  if (is_wide_const_string_kind(kind))
    copy->wide_value = new_wide_copy(wide_value);
  else
    copy->value = value;
  return copy;
}

void tstringconstnode::dump_data(std::ostream& out) const {
  tconstnode::dump_data(out);
  out << tree_indent << "value = \"";
  if (!value.empty())
    out << value_as_string();
  else if (widestring_length(wide_value) > 0)
    out << widestring_to_string(wide_value, source_code_page());
  out << "\"\n";
}

std::string tstringconstnode::value_as_string() const {
  if (value.empty()) return std::string();
  const char* data = value.data();
  const size_t size = std::min(static_cast<size_t>(length), value.size());
  // Stops at the first zero byte, so a constant with an embedded zero is shortened: the bytes a,
  // 0, b give just "a". Code that needs the full text uses char_data together with length.
  return std::string(data, strnlen(data, size));
}

// Gives a valid pointer even when value is empty, as in a blank or wide node, so callers can hand
// it on without a null test. The pointer is good only until value changes.
const char* tstringconstnode::char_data() const {
  static const char zero = 0;
  return value.empty() ? &zero : value.data();
}

// Changes the text to suit def, then sets kind and resultdef at the very end, because the current
// code page is looked up in the old resultdef on the way. Between two wide types, or from narrow
// to short or long strings, the text stays as it is; text over 255 characters is not cut here but
// in emit_data.
void tstringconstnode::convert_representation(tdef* def) {
  if (def == nullptr || def->kind != stringdef) report_internal_error(ie_convert_to_non_string);
  auto* target_def = static_cast<tstringdef*>(def);
  const uint16_t source_page = source_code_page();
  const bool wide_target = def_is_wide_or_unicode_string(def);
  const bool wide_now = is_wide_const_string_kind(kind);
  if (wide_target && !wide_now) {
    // Narrow characters are always read in the code page of the source text.
    if (wide_value != nullptr) dispose_widestring(wide_value);
    new_widestring(wide_value);
    bytes_to_widestring(char_data(), length, source_page, wide_value, true);
    // Decoding UTF-8 can give fewer units than bytes; the length of a wide
    // constant counts its units.
    length = static_cast<int32_t>(widestring_length(wide_value));
  } else if (wide_now && !wide_target) {
    // A type with no definite code page takes that of the source text. code_page_none is included,
    // since code units need some real code page to become bytes.
    uint16_t target_page = target_def->code_page;
    if (target_page == 0 || target_page == code_page_none) target_page = source_page;
    if (target_page == code_page_utf8) {
      // The text is taken out before the wide string is disposed, and set_bytes resets length,
      // which from then on counts bytes.
      const std::string utf8 = widestring_to_utf8(wide_value);
      set_bytes(utf8.data(), static_cast<int32_t>(utf8.size()));
    } else {
      const std::string bytes = widestring_to_string(wide_value, target_page);
      set_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // wide_value has to be null after this, or the destructor would dispose the string a second
    // time.
    dispose_widestring(wide_value);
  } else if (!wide_now && !wide_target && target_def->string_kind == st_ansistring) {
    uint16_t target_page = target_def->code_page;
    // Only 0 is replaced here; code_page_none stays, because between byte strings it means that
    // the bytes are to be taken unchanged.
    if (target_page == 0) target_page = source_page;
    uint16_t current_page = source_page;
    if (kind == cst_ansistring) {
      // The type the node now has takes precedence over the one it was created with, as an earlier
      // conversion may have changed the code page. Literals and short or long strings have no page
      // of their own and count as source text.
      const tdef* own = resultdef != nullptr && resultdef->kind == stringdef ? resultdef : ansi_def;
      if (own != nullptr && own->kind == stringdef)
        current_page = static_cast<const tstringdef*>(own)->code_page;
      if (current_page == 0) current_page = source_page;
    } else if (kind != cst_conststring && kind != cst_shortstring && kind != cst_longstring) {
      report_internal_error(ie_convert_from_kind);
    }
    // Equal code pages or an empty text need no work beyond the new kind and type.
    if (current_page != target_page && length > 0) {
      const bool current_map = has_code_page_map(current_page);
      const bool target_map = has_code_page_map(target_page);
      if (current_map && target_map) {
        // Converts in place with the length unchanged, which works because pages with a map are
        // replaced byte for byte.
        convert_codepage_bytes(value.data(), length, current_page, value.data(), target_page);
      } else if (current_page == code_page_none || target_page == code_page_none) {
        // A raw byte string takes the bytes as they are.
      } else if (current_page == code_page_utf8) {
        // Leaves before kind and resultdef are set, so after the message the node still has its
        // old type and old bytes.
        if (!target_map) {
          emit_message_1arg(msg_option_unknown_codepage, std::to_string(target_page));
          return;
        }
        tcompilerwidestring* decoded = nullptr;
        new_widestring(decoded);
        // UTF-8 may use several bytes for a character, so the text is decoded to code units and
        // encoded again. The two bytes C3 A9 become a single byte in a one-byte page that contains
        // that letter, and set_bytes corrects length.
        bytes_to_widestring(char_data(), length, code_page_utf8, decoded, true);
        const std::string bytes = widestring_to_string(decoded, target_page);
        dispose_widestring(decoded);
        set_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
      } else if (target_page == code_page_utf8) {
        if (!current_map) {
          emit_message_1arg(msg_option_unknown_codepage, std::to_string(current_page));
          return;
        }
        tcompilerwidestring* decoded = nullptr;
        new_widestring(decoded);
        bytes_to_widestring(char_data(), length, current_page, decoded, true);
        // The reverse direction can make the text longer, so the bytes cannot be converted in
        // place.
        const std::string utf8 = widestring_to_utf8(decoded);
        dispose_widestring(decoded);
        set_bytes(utf8.data(), static_cast<int32_t>(utf8.size()));
      } else {
        // Neither page is UTF-8 or code_page_none here, so at least one of them has no map and is
        // reported. The bytes stay unconverted, yet the node still takes the new kind and type
        // below.
        if (!current_map) emit_message_1arg(msg_option_unknown_codepage, std::to_string(current_page));
        if (!target_map) emit_message_1arg(msg_option_unknown_codepage, std::to_string(target_page));
      }
    }
  }
  kind = const_kind_of(target_def->string_kind);
  resultdef = def;
}

namespace {
// The module's list of constant data (string bodies).
TAsmList& constant_data_list() {
  // The list is created on first use. current_asm_data must not be null, which emit_data tests
  // before it calls this.
  std::unique_ptr<TAsmList>& list = current_asm_data->lists[al_const];
  if (list == nullptr) list = std::make_unique<TAsmList>();
  return *list;
}
}  // namespace

int64_t tstringconstnode::emit_data(ttai_typedconstbuilder* builder) {
  // An untyped literal has an array type after check_types, so it has to go through
  // convert_representation to a string type before it can be emitted.
  if (resultdef == nullptr || resultdef->kind != stringdef) report_internal_error(ie_long_string_data);
  const auto* type = static_cast<const tstringdef*>(resultdef);
  switch (type->string_kind) {
    case st_shortstring: {
      // The record's length byte holds at most 255 characters; a longer
      // constant is written cut to that length.
      const int32_t count = std::min(length, short_string_max);
      builder->emit_shortstring_record(std::string(char_data(), static_cast<size_t>(count)));
      // The size covers the length byte and the characters written, not the full size of the type:
      // five characters give 6.
      return count + 1;
    }
    case st_longstring:
      report_internal_error(ie_long_string_data);
    case st_ansistring:
      // The body goes to the module's constant data; an empty string is nil.
      if (length > 0 && current_asm_data != nullptr)
        builder->emit_string_pointer(
            builder->emit_ansistring_data(&constant_data_list(), char_data(), length,
                                          type->code_page),
            type->string_kind, false);
      else
        builder->emit_item(tai_const::create_symbol_address(nullptr), resultdef);
      // Only the pointer is placed at the current position, so its size is returned and not that
      // of the text.
      return target_pointer_size;
    case st_widestring:
    case st_unicodestring: {
      // Applies to widestrings on targets that treat them as Windows does; a unicodestring is not
      // affected. The flag goes to both the body and the pointer, so that the two agree on the
      // layout.
      const bool windows_like =
          kind == cst_widestring && target_info.flags.contains(tf_winlikewidestring);
      if (wide_value != nullptr && wide_value->length > 0 && current_asm_data != nullptr)
        builder->emit_string_pointer(
            builder->emit_widestring_data(&constant_data_list(), *wide_value, type->code_page,
                                          windows_like),
            type->string_kind, windows_like);
      else
        builder->emit_item(tai_const::create_symbol_address(nullptr), resultdef);
      return target_pointer_size;
    }
  }
  return 0;
}

tnode* tstringconstnode::create_blank() const { return new tstringconstnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Helpers

tordconstnode* create_integer_constant(Tconstexprint v) {
  tdef* type = nullptr;
  // The type is picked from the value itself. Range checking is on, so check_types still examines
  // the value against that type.
  int_type_for_value(v, type);
  return tordconstnode_impl->create(ctor_node_create{}, v, type, true);
}

tordconstnode* create_integer_constant_at_least(Tconstexprint v, tdef* def) {
  tdef* type = nullptr;
  int_type_for_value(v, type);
  // Widens only when def is strictly larger: if the value gets a 1-byte type and def has 4 bytes,
  // def is used, while at equal size the picked type stays.
  if (def != nullptr && type->byte_size() < def->byte_size()) type = def;
  return tordconstnode_impl->create(ctor_node_create{}, v, type, true);
}

tordconstnode* create_ordinal_constant_from_symbol_value(const tenumsym* symbol) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(symbol->enum_value),
                                    symbol->enum_def, true);
}

tnode* create_constant_from_symbol(tconstsym* symbol) {
  const bool generic_para = symbol->sym_options.contains(sp_generic_para);
  // A generic parameter that is not a true generic constant has no value yet. Reals, sets and
  // pointers then get zero or an empty set instead of reading a value from the symbol.
  const bool placeholder = generic_para && !symbol->sym_options.contains(sp_generic_const);
  tnode* node = nullptr;
  switch (symbol->const_kind) {
    case constnone:
      node = tnothingnode_impl->create(ctor_node_create{});
      break;
    case constord:
      if (symbol->const_type == nullptr) report_internal_error(ie_ordinal_symbol_without_type);
      // Created without range checking, so the value is taken as the symbol holds it.
      node = tordconstnode_impl->create(ctor_node_create{}, symbol->value.ord_value,
                                        symbol->const_type, false);
      break;
    case conststring: {
      std::string_view text = symbol->text_value();
      // Without reference-counted strings a literal has to fit a short string, so a longer one is
      // reported and cut to 255 characters, and the node is still built.
      if (!active_settings.local_switch_set.contains(cs_refcountedstrings) &&
          text.size() > static_cast<size_t>(short_string_max)) {
        emit_message(msg_parser_string_constant_too_long_while_ansistrings);
        text = text.substr(0, short_string_max);
      }
      node = tstringconstnode_impl->create(ctor_node_create_from_buffer{}, text.data(),
                                           static_cast<int32_t>(text.size()), symbol->const_type);
      break;
    }
    case constreal:
      node = trealconstnode_impl->create(ctor_node_create{}, placeholder ? 0.0 : symbol->real_value(),
                                         symbol->const_type);
      break;
    case constset: {
      // The local array may be passed by address because the set node copies the bytes in its
      // constructor.
      const tconstsetbytes empty{};
      node = tsetconstnode_impl->create(ctor_node_create{}, placeholder ? &empty : &symbol->set_value(),
                                        symbol->const_type);
      break;
    }
    case constpointer:
      node = tpointerconstnode_impl->create(ctor_node_create{},
                                            placeholder ? 0u : symbol->value.pointer_value,
                                            symbol->const_type);
      break;
    case constnil:
      node = tnilnode_impl->create(ctor_node_create{});
      break;
    case constwstring:
      node = tstringconstnode_impl->create(ctor_node_create_from_widestring{}, symbol->wide_value());
      break;
    case constguid:
      node = tguidconstnode_impl->create(ctor_node_create{},
                                         generic_para ? tguid{} : symbol->guid_value());
      break;
    default:
      // Symbol kinds without a case end here, among them the resource strings, which
      // is_resourcestring_load recognises as loads of a symbol instead.
      report_internal_error(ie_symbol_kind_without_node);
  }
  // Marks the symbol's value as already scaled, so try_simplify does not multiply it by 10000 once
  // more.
  if (def_is_currency(symbol->const_type)) node->flags.include(nf_is_currency);
  // This flag makes check_types of an ordinal skip the fitting of its value to the type.
  if (generic_para) node->flags.include(nf_generic_para);
  return node;
}

Tconstexprint ordinal_value_of(const tnode* node) {
  if (node != nullptr && node->nodetype == ordconstn)
    return static_cast<const tordconstnode*>(node)->value;
  // The message depends on whether the node is constant at all. After it 0 is returned, so the
  // caller can go on, but it cannot tell this 0 from a real one.
  emit_message(is_constant_node(node) ? msg_type_ordinal_expression_expected
                                      : msg_type_constant_expression_expected);
  return constexpr_from_int64(0);
}

// Returns a new node converted to def and leaves the given node unchanged. Characters become
// strings of length 1, and anything unsuitable, null included, is reported and replaced by an
// empty string, so the result can be used either way. def must be a string type, or the conversion
// raises an internal error.
tstringconstnode* string_constant_of_type(const tnode* node, tdef* def) {
  tstringconstnode* result = nullptr;
  // An ordinal constant not yet type-checked is judged by its own type.
  const tdef* type = node != nullptr ? node->resultdef : nullptr;
  if (type == nullptr && node != nullptr && node->nodetype == ordconstn)
    type = static_cast<const tordconstnode*>(node)->typedef_;
  if (node != nullptr && node->nodetype == ordconstn && type != nullptr && def_is_char(type)) {
    // Only the low byte is kept, so the value 65 gives the one-character string "A".
    const auto byte = static_cast<char>(static_cast<const tordconstnode*>(node)->value.value & 0xFF);
    result = tstringconstnode_impl->create(ctor_node_create{}, std::string(1, byte));
  } else if (node != nullptr && node->nodetype == ordconstn && type != nullptr &&
             def_is_widechar(type)) {
    tcompilerwidestring* unit = nullptr;
    new_widestring(unit);
    widestring_append_char(unit, static_cast<tcompilerwidechar>(
                                     static_cast<const tordconstnode*>(node)->value.value));
    result = tstringconstnode_impl->create(ctor_node_create_from_widestring{}, unit);
    // The new node has taken its own copy, so the temporary can and must be released here.
    dispose_widestring(unit);
  } else if (node != nullptr && node->nodetype == stringconstn) {
    // Works on a copy because the conversion below rewrites text, kind and type in place.
    result = static_cast<tstringconstnode*>(node->copy_tree());
  } else {
    emit_message(msg_type_string_expression_expected);
    result = tstringconstnode_impl->create(ctor_node_create{}, std::string());
  }
  result->convert_representation(def);
  return result;
}

// Resource strings are constant symbols that stay loads in the tree, so they must be told apart
// from ordinary constants by the symbol's kind.
bool is_resourcestring_load(const tnode* node) {
  if (node == nullptr || node->nodetype != loadn) return false;
  const tsym* symbol = loaded_symbol(node);
  if (symbol == nullptr || symbol->kind != constsym) return false;
  const tconsttyp kind = static_cast<const tconstsym*>(symbol)->const_kind;
  return kind == constresourcestring || kind == constwresourcestring;
}

bool is_empty_set_constant(const tnode* node) {
  if (node == nullptr || node->nodetype != setconstn) return false;
  const auto* set = static_cast<const tsetconstnode*>(node);
  // Both forms of the empty set count: no byte array at all, or one in which all bytes are zero.
  return set->value == nullptr ||
         std::all_of(set->value->begin(), set->value->end(), [](uint8_t b) { return b == 0; });
}

bool is_true_constant(const tnode* node) {
  if (node == nullptr || node->nodetype != ordconstn) report_internal_error(ie_not_a_boolean_constant);
  const auto* constant = static_cast<const tordconstnode*>(node);
  // A node that has not been through check_types has no resultdef yet, so its own type is used in
  // its place.
  const tdef* type = constant->resultdef != nullptr ? constant->resultdef : constant->typedef_;
  if (type == nullptr || !def_is_boolean(type)) report_internal_error(ie_not_a_boolean_constant);
  // Any non-zero value counts as true, which also covers boolean types that store true as all bits
  // set.
  return constant->value.value != 0;
}

// Orders two constants of the same kind: negative, zero or positive as a comes before, equals or
// follows b. Mixed kinds are an internal error, as bytes and code units cannot be compared
// directly.
int32_t compare_string_constants(const tstringconstnode* a, const tstringconstnode* b) {
  if (a->kind != b->kind) report_internal_error(ie_string_kinds_differ);
  if (is_wide_const_string_kind(a->kind)) {
    // An empty string takes the place of a missing one, so null and empty compare as equal.
    tcompilerwidestring* empty = nullptr;
    new_widestring(empty);
    const int result = widestring_compare(a->wide_value != nullptr ? a->wide_value : empty,
                                          b->wide_value != nullptr ? b->wide_value : empty);
    dispose_widestring(empty);
    return result;
  }
  const int32_t common = std::min(a->length, b->length);
  if (common > 0) {
    // Compares unsigned bytes over the shared length, embedded zeros included. memcmp promises
    // only the sign of its result, so it is reduced to -1 or 1.
    const int result = std::memcmp(a->char_data(), b->char_data(), static_cast<size_t>(common));
    if (result != 0) return result < 0 ? -1 : 1;
  }
  // With an equal beginning the shorter text comes first: "ab" against "abc" gives -1.
  return a->length < b->length ? -1 : a->length > b->length ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Class references

namespace {
// One class object per node type, which stands for the class itself and creates its nodes. They
// are constant and live as long as the program, so their addresses can be kept.
const TClassOf<trealconstnode, trealconstnodeclass> trealconstnode_class;
const TClassOf<tordconstnode, tordconstnodeclass> tordconstnode_class;
const TClassOf<tpointerconstnode, tpointerconstnodeclass> tpointerconstnode_class;
const TClassOf<tstringconstnode, tstringconstnodeclass> tstringconstnode_class;
const TClassOf<tsetconstnode, tsetconstnodeclass> tsetconstnode_class;
const TClassOf<tnilnode, tnilnodeclass> tnilnode_class;
const TClassOf<tguidconstnode, tguidconstnodeclass> tguidconstnode_class;
}  // namespace

// Nodes are created through these pointers and not with new, so a pointer set to the class object
// of a subclass changes what the code above creates. The pointers themselves are not const for
// that reason to work.
const trealconstnodeclass* trealconstnode_impl = &trealconstnode_class;
const tordconstnodeclass* tordconstnode_impl = &tordconstnode_class;
const tpointerconstnodeclass* tpointerconstnode_impl = &tpointerconstnode_class;
const tstringconstnodeclass* tstringconstnode_impl = &tstringconstnode_class;
const tsetconstnodeclass* tsetconstnode_impl = &tsetconstnode_class;
const tnilnodeclass* tnilnode_impl = &tnilnode_class;
const tguidconstnodeclass* tguidconstnode_impl = &tguidconstnode_class;

// Enters the classes in the table indexed by node type. The pointers are copied as they are at the
// time of the call, so one that is changed later leaves the old class in the table until this runs
// again.
void register_ncon_node_classes() {
  node_class_table[realconstn] = trealconstnode_impl;
  node_class_table[ordconstn] = tordconstnode_impl;
  node_class_table[pointerconstn] = tpointerconstnode_impl;
  node_class_table[stringconstn] = tstringconstnode_impl;
  node_class_table[setconstn] = tsetconstnode_impl;
  node_class_table[niln] = tnilnode_impl;
  node_class_table[guidconstn] = tguidconstnode_impl;
}
