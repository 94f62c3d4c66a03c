/*
 * Builds, stores, copies and dumps the node that converts an expression to another type, and
 * routes its work by conversion kind. A constructor records the target and may emit a hint; the
 * type check, the first pass and code generation then each look up convtype in their own table and
 * call the virtual method found there. The tables and the name list are parallel arrays indexed by
 * the kind's numeric value, so their row order must follow the enumeration. Code generation takes
 * one more step, from a generate_ method to the emit_ method of the same suffix, whose bodies here
 * only report that a subclass must supply them. In a unit file the target travels as a reference:
 * it is encoded before writing and turned back into a definition after loading.
 */
#include "nodes/ncnv.h"

#include <iterator>
#include <ostream>

#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/nadd.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"

namespace {

using check_entry = tnode* (ttypeconvnode::*)();
using lower_entry = tnode* (ttypeconvnode::*)();
using generate_entry = void (ttypeconvnode::*)();

// The three tables over the conversion kinds.  Their entries are virtual
// operations, so a target's subclass of the node is reached through them.
constexpr check_entry check_table[] = {
    nullptr,  // tc_none
    nullptr,  // tc_equal
    nullptr,  // tc_not_possible
    &ttypeconvnode::check_string_2_string,  // tc_string_2_string
    &ttypeconvnode::check_char_2_string,  // tc_char_2_string
    &ttypeconvnode::check_char_2_chararray,  // tc_char_2_chararray
    &ttypeconvnode::check_pchar_2_string,  // tc_pchar_2_string
    &ttypeconvnode::check_cchar_2_pchar,  // tc_cchar_2_pchar
    &ttypeconvnode::check_cstring_2_pchar,  // tc_cstring_2_pchar
    &ttypeconvnode::check_cstring_2_int,  // tc_cstring_2_int
    nullptr,  // tc_ansistring_2_pchar
    &ttypeconvnode::check_string_2_chararray,  // tc_string_2_chararray
    &ttypeconvnode::check_chararray_2_string,  // tc_chararray_2_string
    nullptr,  // tc_array_2_pointer
    nullptr,  // tc_pointer_2_array
    &ttypeconvnode::check_int_2_int,  // tc_int_2_int
    nullptr,  // tc_int_2_bool
    nullptr,  // tc_bool_2_bool
    nullptr,  // tc_bool_2_int
    &ttypeconvnode::check_real_2_real,  // tc_real_2_real
    &ttypeconvnode::check_int_2_real,  // tc_int_2_real
    &ttypeconvnode::check_real_2_currency,  // tc_real_2_currency
    &ttypeconvnode::check_proc_2_procvar,  // tc_proc_2_procvar
    nullptr,  // tc_nil_2_methodprocvar
    &ttypeconvnode::check_arrayconstructor_2_set,  // tc_arrayconstructor_2_set
    &ttypeconvnode::check_set_to_set,  // tc_set_to_set
    &ttypeconvnode::check_cord_2_pointer,  // tc_cord_2_pointer
    &ttypeconvnode::check_intf_2_string,  // tc_intf_2_string
    &ttypeconvnode::check_intf_2_guid,  // tc_intf_2_guid
    nullptr,  // tc_class_2_intf
    &ttypeconvnode::check_char_2_char,  // tc_char_2_char
    &ttypeconvnode::check_dynarray_2_openarray,  // tc_dynarray_2_openarray
    &ttypeconvnode::check_pwchar_2_string,  // tc_pwchar_2_string
    &ttypeconvnode::check_variant_2_dynarray,  // tc_variant_2_dynarray
    &ttypeconvnode::check_dynarray_2_variant,  // tc_dynarray_2_variant
    &ttypeconvnode::check_variant_2_enum,  // tc_variant_2_enum
    &ttypeconvnode::check_enum_2_variant,  // tc_enum_2_variant
    &ttypeconvnode::check_interface_2_variant,  // tc_interface_2_variant
    &ttypeconvnode::check_variant_2_interface,  // tc_variant_2_interface
    &ttypeconvnode::check_array_2_dynarray,  // tc_array_2_dynarray
    &ttypeconvnode::check_elem_2_openarray,  // tc_elem_2_openarray
    &ttypeconvnode::check_arrayconstructor_2_dynarray,  // tc_arrayconstructor_2_dynarray
    &ttypeconvnode::check_arrayconstructor_2_array,  // tc_arrayconstructor_2_array
    &ttypeconvnode::check_anonproc_2_funcref,  // tc_anonproc_2_funcref
    &ttypeconvnode::check_procvar_2_funcref,  // tc_procvar_2_funcref
};

// An empty row means something different here than in check_table: first_pass_by_kind reports an
// internal error for it. A kind that may reach the first pass but needs no work of its own must
// therefore name lower_nothing, as tc_equal does, and not nullptr.
constexpr lower_entry first_pass_table[] = {
    nullptr,  // tc_none
    &ttypeconvnode::lower_nothing,  // tc_equal
    &ttypeconvnode::lower_nothing,  // tc_not_possible
    &ttypeconvnode::lower_string_2_string,  // tc_string_2_string
    &ttypeconvnode::lower_char_2_string,  // tc_char_2_string
    &ttypeconvnode::lower_char_2_chararray,  // tc_char_2_chararray
    nullptr,  // tc_pchar_2_string
    &ttypeconvnode::lower_cchar_2_pchar,  // tc_cchar_2_pchar
    &ttypeconvnode::lower_cstring_2_pchar,  // tc_cstring_2_pchar
    &ttypeconvnode::lower_cstring_2_int,  // tc_cstring_2_int
    &ttypeconvnode::lower_ansistring_2_pchar,  // tc_ansistring_2_pchar
    &ttypeconvnode::lower_string_2_chararray,  // tc_string_2_chararray
    nullptr,  // tc_chararray_2_string
    &ttypeconvnode::lower_array_2_pointer,  // tc_array_2_pointer
    &ttypeconvnode::lower_pointer_2_array,  // tc_pointer_2_array
    &ttypeconvnode::lower_int_2_int,  // tc_int_2_int
    &ttypeconvnode::lower_int_2_bool,  // tc_int_2_bool
    &ttypeconvnode::lower_bool_2_bool,  // tc_bool_2_bool
    &ttypeconvnode::lower_bool_2_int,  // tc_bool_2_int
    &ttypeconvnode::lower_real_2_real,  // tc_real_2_real
    &ttypeconvnode::lower_int_2_real,  // tc_int_2_real
    nullptr,  // tc_real_2_currency
    &ttypeconvnode::lower_proc_2_procvar,  // tc_proc_2_procvar
    &ttypeconvnode::lower_nil_2_methodprocvar,  // tc_nil_2_methodprocvar
    &ttypeconvnode::lower_arrayconstructor_2_set,  // tc_arrayconstructor_2_set
    &ttypeconvnode::lower_set_to_set,  // tc_set_to_set
    &ttypeconvnode::lower_cord_2_pointer,  // tc_cord_2_pointer
    &ttypeconvnode::lower_nothing,  // tc_intf_2_string
    &ttypeconvnode::lower_nothing,  // tc_intf_2_guid
    &ttypeconvnode::lower_class_2_intf,  // tc_class_2_intf
    &ttypeconvnode::lower_char_2_char,  // tc_char_2_char
    &ttypeconvnode::lower_nothing,  // tc_dynarray_2_openarray
    &ttypeconvnode::lower_nothing,  // tc_pwchar_2_string
    nullptr,  // tc_variant_2_dynarray
    nullptr,  // tc_dynarray_2_variant
    nullptr,  // tc_variant_2_enum
    nullptr,  // tc_enum_2_variant
    nullptr,  // tc_interface_2_variant
    nullptr,  // tc_variant_2_interface
    nullptr,  // tc_array_2_dynarray
    &ttypeconvnode::lower_nothing,  // tc_elem_2_openarray
    &ttypeconvnode::lower_nothing,  // tc_arrayconstructor_2_dynarray
    &ttypeconvnode::lower_nothing,  // tc_arrayconstructor_2_array
    nullptr,  // tc_anonproc_2_funcref
    nullptr,  // tc_procvar_2_funcref
};

// No row may be nullptr, because generate_by_kind calls the entry without testing it. Kinds with
// nothing to emit name generate_nothing, including those that have no lowering, such as
// tc_pchar_2_string.
constexpr generate_entry generate_table[] = {
    &ttypeconvnode::generate_nothing,  // tc_none
    &ttypeconvnode::generate_nothing,  // tc_equal
    &ttypeconvnode::generate_nothing,  // tc_not_possible
    &ttypeconvnode::generate_nothing,  // tc_string_2_string
    &ttypeconvnode::generate_char_2_string,  // tc_char_2_string
    &ttypeconvnode::generate_nothing,  // tc_char_2_chararray
    &ttypeconvnode::generate_nothing,  // tc_pchar_2_string
    &ttypeconvnode::generate_nothing,  // tc_cchar_2_pchar
    &ttypeconvnode::generate_cstring_2_pchar,  // tc_cstring_2_pchar
    &ttypeconvnode::generate_cstring_2_int,  // tc_cstring_2_int
    &ttypeconvnode::generate_ansistring_2_pchar,  // tc_ansistring_2_pchar
    &ttypeconvnode::generate_string_2_chararray,  // tc_string_2_chararray
    &ttypeconvnode::generate_nothing,  // tc_chararray_2_string
    &ttypeconvnode::generate_array_2_pointer,  // tc_array_2_pointer
    &ttypeconvnode::generate_pointer_2_array,  // tc_pointer_2_array
    &ttypeconvnode::generate_int_2_int,  // tc_int_2_int
    &ttypeconvnode::generate_int_2_bool,  // tc_int_2_bool
    &ttypeconvnode::generate_bool_2_bool,  // tc_bool_2_bool
    &ttypeconvnode::generate_bool_2_int,  // tc_bool_2_int
    &ttypeconvnode::generate_real_2_real,  // tc_real_2_real
    &ttypeconvnode::generate_int_2_real,  // tc_int_2_real
    &ttypeconvnode::generate_nothing,  // tc_real_2_currency
    &ttypeconvnode::generate_proc_2_procvar,  // tc_proc_2_procvar
    &ttypeconvnode::generate_nil_2_methodprocvar,  // tc_nil_2_methodprocvar
    &ttypeconvnode::generate_nothing,  // tc_arrayconstructor_2_set
    &ttypeconvnode::generate_nothing,  // tc_set_to_set
    &ttypeconvnode::generate_cord_2_pointer,  // tc_cord_2_pointer
    &ttypeconvnode::generate_nothing,  // tc_intf_2_string
    &ttypeconvnode::generate_nothing,  // tc_intf_2_guid
    &ttypeconvnode::generate_class_2_intf,  // tc_class_2_intf
    &ttypeconvnode::generate_char_2_char,  // tc_char_2_char
    &ttypeconvnode::generate_nothing,  // tc_dynarray_2_openarray
    &ttypeconvnode::generate_nothing,  // tc_pwchar_2_string
    &ttypeconvnode::generate_nothing,  // tc_variant_2_dynarray
    &ttypeconvnode::generate_nothing,  // tc_dynarray_2_variant
    &ttypeconvnode::generate_nothing,  // tc_variant_2_enum
    &ttypeconvnode::generate_nothing,  // tc_enum_2_variant
    &ttypeconvnode::generate_nothing,  // tc_interface_2_variant
    &ttypeconvnode::generate_nothing,  // tc_variant_2_interface
    &ttypeconvnode::generate_nothing,  // tc_array_2_dynarray
    &ttypeconvnode::generate_elem_2_openarray,  // tc_elem_2_openarray
    &ttypeconvnode::generate_nothing,  // tc_arrayconstructor_2_dynarray
    &ttypeconvnode::generate_nothing,  // tc_arrayconstructor_2_array
    &ttypeconvnode::generate_nothing,  // tc_anonproc_2_funcref
    &ttypeconvnode::generate_nothing,  // tc_procvar_2_funcref
};

// Text for the dump only, reached through convert_type_name. A row out of place would not disturb
// compilation but would show the wrong kind in every dump.
constexpr const char* convert_type_names[] = {
    "tc_none",
    "tc_equal",
    "tc_not_possible",
    "tc_string_2_string",
    "tc_char_2_string",
    "tc_char_2_chararray",
    "tc_pchar_2_string",
    "tc_cchar_2_pchar",
    "tc_cstring_2_pchar",
    "tc_cstring_2_int",
    "tc_ansistring_2_pchar",
    "tc_string_2_chararray",
    "tc_chararray_2_string",
    "tc_array_2_pointer",
    "tc_pointer_2_array",
    "tc_int_2_int",
    "tc_int_2_bool",
    "tc_bool_2_bool",
    "tc_bool_2_int",
    "tc_real_2_real",
    "tc_int_2_real",
    "tc_real_2_currency",
    "tc_proc_2_procvar",
    "tc_nil_2_methodprocvar",
    "tc_arrayconstructor_2_set",
    "tc_set_to_set",
    "tc_cord_2_pointer",
    "tc_intf_2_string",
    "tc_intf_2_guid",
    "tc_class_2_intf",
    "tc_char_2_char",
    "tc_dynarray_2_openarray",
    "tc_pwchar_2_string",
    "tc_variant_2_dynarray",
    "tc_dynarray_2_variant",
    "tc_variant_2_enum",
    "tc_enum_2_variant",
    "tc_interface_2_variant",
    "tc_variant_2_interface",
    "tc_array_2_dynarray",
    "tc_elem_2_openarray",
    "tc_arrayconstructor_2_dynarray",
    "tc_arrayconstructor_2_array",
    "tc_anonproc_2_funcref",
    "tc_procvar_2_funcref",
};

// Taken from the last enumerator, so a kind added behind tc_procvar_2_funcref has to be named here
// instead. With 45 rows in each table the valid kinds are 0 to 44. The same bound guards the table
// lookups and the byte read from a unit file.
constexpr size_t kind_count = tc_procvar_2_funcref + 1;
// Compares lengths only: a row forgotten in one table stops the build, but two rows swapped within
// a table still pass. When adding a kind, check the position by the trailing kind comments.
static_assert(std::size(check_table) == kind_count && std::size(first_pass_table) == kind_count &&
              std::size(generate_table) == kind_count && std::size(convert_type_names) == kind_count);

// Indexed by the value of ttypeconvnodeflag. dump_info loops over this list, not over the
// enumeration, so a new flag stays invisible in dumps until its name is added at the matching
// position.
constexpr const char* convnodeflag_names[] = {
    "tcnf_proc_2_procvar_2_voidpointer",
    "tcnf_proc_2_procvar_get_offset_only",
};

// The hints of every constructor: a real division made ordinal, and an
// ordinal addition, subtraction or multiplication made wider.
void hint_conversion_of_operation(const tnode* operand, const tdef* target) {
  // The constructors accept a null operand, and there is nothing to examine in that case.
  if (operand == nullptr || target == nullptr) return;
  // Tested before the operator switch because a real division has its own message and needs no
  // range comparison; the target being ordinal is enough.
  if (operand->nodetype == slashn && def_is_ordinal(target)) {
    emit_message_guarded(msg_type_use_div_instead_to_get_an);
    return;
  }
  // Stays unset only on the path that returns: each operator that leaves the switch normally has
  // chosen its message. All three messages take the target type's name as argument.
  int32_t number;
  switch (operand->nodetype) {
    case addn: number = msg_type_converting_the_operands_to_before_doing_hint_4079; break;
    case subn: number = msg_type_converting_the_operands_to_before_doing_hint_4080; break;
    case muln: number = msg_type_converting_the_operands_to_before_doing_hint_4081; break;
    default: return;
  }
  const tdef* from = operand->resultdef;
  // An operand without a result type yet gives no hint, since its range is unknown. Both sides
  // must be ordinal before their bounds are asked for.
  if (from == nullptr || !def_is_ordinal(from) || !def_is_ordinal(target)) return;
  // The bounds are those of the operation's result type, not of the values it can really produce,
  // so the hint depends on types alone.
  const Tconstexprint from_low = ordinal_low_bound(from), from_high = ordinal_high_bound(from);
  const Tconstexprint to_low = ordinal_low_bound(target), to_high = ordinal_high_bound(target);
  // The target must contain the whole source range and be larger at one end at least. From 0..255
  // to 0..65535 the hint appears, as 255 < 65535. Between identical ranges both strict comparisons
  // fail, so there is none. From -128..127 to 0..255 there is none either, because 0 <= -128 is
  // false: the target is not wider, only different.
  if (to_low <= from_low && from_high <= to_high && (to_low < from_low || from_high < to_high))
    emit_message_guarded_1arg(number, target->qualified_type_name());
}

}  // namespace

// Unlike the dispatchers, this answers a placeholder for a value out of range instead of reporting
// an internal error, so a node with a damaged kind can still be dumped. The cast to size_t lets
// one comparison cover negative values too, as they become very large.
const char* convert_type_name(tconverttype kind) {
  return static_cast<size_t>(kind) < kind_count ? convert_type_names[kind] : "tc_<invalid>";
}

// ---------------------------------------------------------------------------
// Construction

ttypeconvnode::ttypeconvnode(ctor_node_create, tnode* operand, tdef* def)
    : tunarynode(ctor_node_create{}, typeconvn, operand), totypedef(def) {
  // The target is tested first, before anything uses it. The other creating constructors delegate
  // to this one and so share the test.
  if (def == nullptr) report_internal_error(ie_typeconv_without_target);
  // Messages about the conversion then point at the converted expression. Without an operand the
  // position set by the base constructor stays.
  if (operand != nullptr) fileposinfo = operand->fileposinfo;
  // Runs while the node is being built, so the operand must already carry its result type for the
  // widening hints to appear. The division hint needs only the node type.
  hint_conversion_of_operation(operand, def);
}

// The flag is added after the delegated constructor has finished, so the hints are given for a
// written cast just as for an implicit conversion.
ttypeconvnode::ttypeconvnode(ctor_node_create_explicit, tnode* operand, tdef* def)
    : ttypeconvnode(ctor_node_create{}, operand, def) {
  flags.include(nf_explicit);
}

// Sets both flags, so code testing only nf_explicit treats an internal conversion as an explicit
// one; nf_internal is what tells the two apart.
ttypeconvnode::ttypeconvnode(ctor_node_create_internal, tnode* operand, tdef* def)
    : ttypeconvnode(ctor_node_create{}, operand, def) {
  flags.include(nf_explicit);
  flags.include(nf_internal);
}

// void_def fills the place of a target not yet known, which also satisfies the test for a null
// definition in the delegated constructor.
ttypeconvnode::ttypeconvnode(ctor_node_create_proc_as_procvar, tnode* routine)
    : ttypeconvnode(ctor_node_create{}, routine, void_def) {
  // Set in the body because the delegated constructor leaves convtype at its default, tc_none. The
  // preset kind is what marks this node as a routine value before its type check.
  convtype = tc_proc_2_procvar;
}

// Reads in exactly the order write_to_unit_file writes: unary part, target reference, kind, flags.
// Changing one side alone shifts everything read afterwards. totypedef remains null until
// resolve_deref_info has run, and the two bool fields start as false because they are not stored.
ttypeconvnode::ttypeconvnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {
  totypedef_deref = file.read_deref();
  const uint8_t kind_value = file.read_byte();
  // Checked before the cast, since the value later indexes the dispatch tables: 44 is the highest
  // accepted, 45 is refused.
  if (kind_value >= kind_count) report_internal_error(ie_typeconv_kind_range);
  convtype = static_cast<tconverttype>(kind_value);
  uint8_t bits = 0;
  // The flag set is declared with 8 members, so a single byte holds it. The second argument has to
  // agree with the one used when writing.
  file.read_set_bytes(&bits, 0);
  convnodeflags = ttypeconvnodeflags::from_bits(bits);
}

// Leaves the fields at the defaults given in the class: no target, tc_none, no flags. The node is
// not usable until its creator has filled it in.
ttypeconvnode::ttypeconvnode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

// Writes totypedef_deref and not totypedef, so build_deref_info must have run on this node
// beforehand; otherwise the reference does not describe the current target.
void ttypeconvnode::write_to_unit_file(Tcompilerppufile& file) {
  tunarynode::write_to_unit_file(file);
  file.write_deref(totypedef_deref);
  file.write_byte(convtype);
  // Nothing is lost in the cast to one byte as long as the set keeps its 8 members. A larger set
  // would need a wider buffer here and in the loading constructor.
  uint8_t bits = static_cast<uint8_t>(convnodeflags.to_bits());
  file.write_set_bytes(&bits, 0);
}

// The base call comes first so that the inherited part prepares its own references; this class
// adds only the target. Has to be repeated if totypedef changes before the node is written.
void ttypeconvnode::build_deref_info() {
  tunarynode::build_deref_info();
  totypedef_deref.encode_definition(totypedef);
}

// Counterpart of build_deref_info after loading. Code that reads totypedef of a loaded node, such
// as the type check or clone, depends on this having run.
void ttypeconvnode::resolve_deref_info() {
  tunarynode::resolve_deref_info();
  totypedef = totypedef_deref.resolve_definition();
}

// The cast relies on the inherited clone making a node of this class or a subclass. The target
// definition is shared between both nodes, not duplicated. totypedef_deref and
// warn_pointer_to_signed are not carried over here, so a copy needs its own build_deref_info
// before it is written. A new field that must survive copying has to be added to this list.
tnode* ttypeconvnode::clone() const {
  auto* copy = static_cast<ttypeconvnode*>(tunarynode::clone());
  copy->totypedef = totypedef;
  copy->convtype = convtype;
  copy->convnodeflags = convnodeflags;
  copy->assignment_side = assignment_side;
  return copy;
}

void ttypeconvnode::dump_info(std::ostream& out) const {
  tunarynode::dump_info(out);
  // The target may be null in a blank node or in a loaded one whose references are unresolved, so
  // the dump prints <nil> instead of following the pointer.
  out << ", totypedef = " << (totypedef != nullptr ? totypedef->display_name() : "<nil>")
      << ", convtype = " << convert_type_name(convtype)
      << ", assignment_side = " << (assignment_side ? "TRUE" : "FALSE") << ", convnodeflags = [";
  // Puts a comma before each name but the first: no flags give [], both flags give the two names
  // separated by one comma.
  bool first = true;
  for (size_t i = 0; i < std::size(convnodeflag_names); ++i) {
    if (!convnodeflags.contains(static_cast<ttypeconvnodeflag>(i))) continue;
    out << (first ? "" : ",") << convnodeflag_names[i];
    first = false;
  }
  out << ']';
}

// Makes a node of exactly this class. A subclass has to override this to get blank nodes of its
// own type.
tnode* ttypeconvnode::create_blank() const { return new ttypeconvnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Target hooks

bool ttypeconvnode::check_target_conversion() { return false; }
// Default answer for a target that adds no casts of its own; being virtual, it can be replaced in
// a target's subclass.
bool ttypeconvnode::allow_target_explicit_cast() { return false; }
// Static, unlike the two hooks before it, so a subclass cannot override it through virtual
// dispatch; the answer is false for every pair of types.
bool ttypeconvnode::needs_conversion_for_equal_types(const tdef*, const tdef*) { return false; }

// ---------------------------------------------------------------------------
// Dispatch by kind

tnode* ttypeconvnode::check_by_kind(tconverttype kind) {
  // The range test must precede the lookup, as the kind is used as an index with no further check.
  if (static_cast<size_t>(kind) >= kind_count) report_internal_error(ie_typeconv_kind_range);
  const check_entry entry = check_table[kind];
  // A null result from here has two sources: the kind has no check, or its check answered null.
  // The caller cannot tell them apart and need not treat unchecked kinds specially.
  return entry != nullptr ? (this->*entry)() : nullptr;
}

tnode* ttypeconvnode::first_pass_by_kind(tconverttype kind) {
  // Same guard as in check_by_kind; it comes before the lookup so that a bad kind is reported as
  // out of range and not as a missing entry.
  if (static_cast<size_t>(kind) >= kind_count) report_internal_error(ie_typeconv_kind_range);
  const lower_entry entry = first_pass_table[kind];
  // Here an empty row is an error and not a no-op. A node of kind tc_real_2_currency, for
  // instance, has a check but no lowering, so it must have been replaced before the first pass
  // asks for it.
  if (entry == nullptr) report_internal_error(ie_typeconv_first_pass_without_entry);
  return (this->*entry)();
}

void ttypeconvnode::generate_by_kind(tconverttype kind) {
  // Only the range is tested. The entry needs no null test because each row of generate_table
  // names a method.
  if (static_cast<size_t>(kind) >= kind_count) report_internal_error(ie_typeconv_kind_range);
  (this->*generate_table[kind])();
}

// The generate_ methods are the layer the table points at, and each forwards to its emit_ partner.
// Both layers are virtual, so a code generator can override the emitting operation alone and leave
// the table and the forwarding untouched.
void ttypeconvnode::generate_int_2_int() { emit_int_2_int(); }
void ttypeconvnode::generate_unmapped_1() { emit_unmapped_1(); }
void ttypeconvnode::generate_cstring_2_pchar() { emit_cstring_2_pchar(); }
void ttypeconvnode::generate_cstring_2_int() { emit_cstring_2_int(); }
void ttypeconvnode::generate_string_2_chararray() { emit_string_2_chararray(); }
void ttypeconvnode::generate_array_2_pointer() { emit_array_2_pointer(); }
void ttypeconvnode::generate_pointer_2_array() { emit_pointer_2_array(); }
void ttypeconvnode::generate_unmapped_2() { emit_unmapped_2(); }
void ttypeconvnode::generate_char_2_string() { emit_char_2_string(); }
void ttypeconvnode::generate_int_2_real() { emit_int_2_real(); }
void ttypeconvnode::generate_real_2_real() { emit_real_2_real(); }
void ttypeconvnode::generate_cord_2_pointer() { emit_cord_2_pointer(); }
void ttypeconvnode::generate_proc_2_procvar() { emit_proc_2_procvar(); }
void ttypeconvnode::generate_nil_2_methodprocvar() { emit_nil_2_methodprocvar(); }
void ttypeconvnode::generate_bool_2_int() { emit_bool_2_int(); }
void ttypeconvnode::generate_int_2_bool() { emit_int_2_bool(); }
void ttypeconvnode::generate_bool_2_bool() { emit_bool_2_bool(); }
void ttypeconvnode::generate_unmapped_3() { emit_unmapped_3(); }
void ttypeconvnode::generate_ansistring_2_pchar() { emit_ansistring_2_pchar(); }
void ttypeconvnode::generate_class_2_intf() { emit_class_2_intf(); }
void ttypeconvnode::generate_char_2_char() { emit_char_2_char(); }
void ttypeconvnode::generate_elem_2_openarray() { emit_elem_2_openarray(); }
// Serves many rows of generate_table, so kinds needing no code still arrive at emit_nothing
// through the normal path.
void ttypeconvnode::generate_nothing() { emit_nothing(); }

// These have bodies instead of being pure virtual, because create_blank constructs this class
// itself and an abstract class could not be instantiated. Reaching one at run time means the
// node's actual class did not override it; the string names the operation concerned.
void ttypeconvnode::emit_int_2_int() { abstract_method_error("ttypeconvnode.emit_int_2_int"); }
void ttypeconvnode::emit_unmapped_1() { abstract_method_error("ttypeconvnode.emit_unmapped_1"); }
void ttypeconvnode::emit_cstring_2_pchar() { abstract_method_error("ttypeconvnode.emit_cstring_2_pchar"); }
void ttypeconvnode::emit_cstring_2_int() { abstract_method_error("ttypeconvnode.emit_cstring_2_int"); }
void ttypeconvnode::emit_string_2_chararray() { abstract_method_error("ttypeconvnode.emit_string_2_chararray"); }
void ttypeconvnode::emit_array_2_pointer() { abstract_method_error("ttypeconvnode.emit_array_2_pointer"); }
void ttypeconvnode::emit_pointer_2_array() { abstract_method_error("ttypeconvnode.emit_pointer_2_array"); }
void ttypeconvnode::emit_unmapped_2() { abstract_method_error("ttypeconvnode.emit_unmapped_2"); }
void ttypeconvnode::emit_char_2_string() { abstract_method_error("ttypeconvnode.emit_char_2_string"); }
void ttypeconvnode::emit_int_2_real() { abstract_method_error("ttypeconvnode.emit_int_2_real"); }
void ttypeconvnode::emit_real_2_real() { abstract_method_error("ttypeconvnode.emit_real_2_real"); }
void ttypeconvnode::emit_cord_2_pointer() { abstract_method_error("ttypeconvnode.emit_cord_2_pointer"); }
void ttypeconvnode::emit_proc_2_procvar() { abstract_method_error("ttypeconvnode.emit_proc_2_procvar"); }
void ttypeconvnode::emit_nil_2_methodprocvar() { abstract_method_error("ttypeconvnode.emit_nil_2_methodprocvar"); }
void ttypeconvnode::emit_bool_2_int() { abstract_method_error("ttypeconvnode.emit_bool_2_int"); }
void ttypeconvnode::emit_int_2_bool() { abstract_method_error("ttypeconvnode.emit_int_2_bool"); }
void ttypeconvnode::emit_bool_2_bool() { abstract_method_error("ttypeconvnode.emit_bool_2_bool"); }
void ttypeconvnode::emit_unmapped_3() { abstract_method_error("ttypeconvnode.emit_unmapped_3"); }
void ttypeconvnode::emit_ansistring_2_pchar() { abstract_method_error("ttypeconvnode.emit_ansistring_2_pchar"); }
void ttypeconvnode::emit_class_2_intf() { abstract_method_error("ttypeconvnode.emit_class_2_intf"); }
void ttypeconvnode::emit_char_2_char() { abstract_method_error("ttypeconvnode.emit_char_2_char"); }
void ttypeconvnode::emit_elem_2_openarray() { abstract_method_error("ttypeconvnode.emit_elem_2_openarray"); }
// Reports an error like the others, despite its name. A code generator's class must override it
// with a body, even an empty one, or each kind routed to generate_nothing fails.
void ttypeconvnode::emit_nothing() { abstract_method_error("ttypeconvnode.emit_nothing"); }

// ---------------------------------------------------------------------------
// Class object

namespace {
// The object describing this class, kept local to this source file; other code reaches it through
// ttypeconvnode_impl.
const TClassOf<ttypeconvnode, ttypeconvnodeclass> ttypeconvnode_class;
}
// The object is const but the pointer is not, so it can be redirected to the class object of a
// subclass. internal_conversion creates its nodes through this pointer and follows such a change
// at once.
const ttypeconvnodeclass* ttypeconvnode_impl = &ttypeconvnode_class;

// Copies the pointer as it stands at the call, so a replacement for ttypeconvnode_impl has to be
// in place before this runs, or the table keeps the old class. The `is` and `as` classes are
// entered by the same call and need no separate registration.
void register_ncnv_node_classes() {
  node_class_table[typeconvn] = ttypeconvnode_impl;
  register_ncnv_asis_node_classes();
}
