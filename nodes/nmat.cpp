/*
 * Type-checks, folds and lowers the arithmetic nodes for div and mod, shl and shr, unary minus,
 * unary plus and not. A node first goes through check_types, which checks its operands, looks for
 * operator overloads, converts the operands to a common type and sets resultdef; a non-null return
 * is a tree that takes the node's place, and null keeps the node. try_simplify does the folding:
 * check_types calls it with keep_type false, while a true value holds the result to the type
 * already chosen. first_pass comes after that, since it relies on resultdef, and either returns a
 * cheaper tree or records in expectloc where the result will be. New nodes are built through the
 * class pointers at the end, which also fill node_class_table.
 */
#include "nodes/nmat.h"

#include <cstdint>
#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"

namespace {

// The first part of every type check here: the children, the generic case
// and the variable states (in the order given).  True: stop with nil.
bool check_operands(tnode* self, tnode*& first, tnode** second) {
  // The children are checked first because every later step reads their resultdef.
  run_type_check(first);
  if (second != nullptr) run_type_check(*second);
  if (is_generic_parameter_type(first->resultdef) ||
      (second != nullptr && is_generic_parameter_type((*second)->resultdef))) {
    // With a generic parameter as operand there is no concrete type to compute with yet, so the
    // result type is left undefined and no conversion or folding is tried.
    self->resultdef = undefined_def;
    return true;
  }
  set_variable_state(first, vs_read, tvarstateflags{vsf_must_be_valid});
  if (second != nullptr) set_variable_state(*second, vs_read, tvarstateflags{vsf_must_be_valid});
  // After an error the operand types can't be relied on, so the callers stop before they look at
  // them.
  return error_already_shown;
}

// A range test on the enum: it holds as long as the unsigned kinds stay in one unbroken run from
// u8bit to u64bit. The signed test below depends on the same layout.
bool is_unsigned_kind(tordtype kind) { return kind >= u8bit && kind <= u64bit; }
bool is_signed_kind(tordtype kind) { return kind >= s8bit && kind <= s64bit; }
// 64-bit booleans and currency count too; treated as 32-bit ordinals they would lose their upper
// half when a unary operand is converted.
bool is_64bit_ordinal_kind(tordtype kind) {
  return kind == u64bit || kind == s64bit || kind == pasbool64 || kind == bool64bit ||
         kind == scurrency;
}

// The cast is unchecked, so def must already be known to be an ordinal type.
Tconstexprint ordinal_high(const tdef* def) { return static_cast<const torddef*>(def)->high; }

tnode* zero_of(tdef* def) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(0), def, true);
}

// Call this after is_integer_constant or a nodetype test has shown that the node is an ordinal
// constant; the cast itself checks nothing.
Tconstexprint value_of(const tnode* constant) {
  return static_cast<const tordconstnode*>(constant)->value;
}

// Changes the node in place and leaves its type alone, so everything that refers to this node sees
// the new value.
void set_value(tnode* constant, Tconstexprint value) {
  static_cast<tordconstnode*>(constant)->value = value;
}

// Accepts a missing node or type, so it can be asked about the operands of a comparison without
// testing them first.
bool is_float_operand(const tnode* node) {
  return node != nullptr && node->resultdef != nullptr && def_is_float(node->resultdef);
}

// Converts the operand of unary minus or plus: a 64-bit ordinal to Int64,
// another ordinal to LongInt.  False for any other type.
bool convert_unary_operand(tnode*& operand) {
  const tdef* def = operand->resultdef;
  if (def == nullptr || def->kind != orddef) return false;
  // Small types are widened before the operation: a Byte of 200 becomes a LongInt, so its negation
  // is -200 and does not wrap within eight bits.
  insert_implicit_conversion(operand, is_64bit_ordinal_kind(ord_kind_of(def)) ? int64_def : longint_def);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// tmoddivnode

tmoddivnode::tmoddivnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node)
    : tbinopnode(ctor_node_create{}, kind, left_node, right_node) {}

// Reads in the order write_to_unit_file writes: the base node first, then the byte of flags. A
// change to one needs the same change in the other.
tmoddivnode::tmoddivnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinopnode(ctor_node_load{}, kind, file) {
  uint8_t bits = 0;
  file.read_set_bytes(&bits, 0);
  moddiv_flags = TModDivNodeFlags::from_bits(bits);
}

tmoddivnode::tmoddivnode(ctor_node_blank) : tbinopnode(ctor_node_blank{}) {}

void tmoddivnode::write_to_unit_file(Tcompilerppufile& file) {
  tbinopnode::write_to_unit_file(file);
  uint8_t bits = static_cast<uint8_t>(moddiv_flags.to_bits());
  file.write_set_bytes(&bits, 0);
}

// The base clone knows nothing of moddiv_flags. Without this copy a cloned ISO mod would turn into
// an ordinary one. The cast relies on the base building its copy with this class's create_blank.
tnode* tmoddivnode::clone() const {
  auto* copy = static_cast<tmoddivnode*>(tbinopnode::clone());
  copy->moddiv_flags = moddiv_flags;
  return copy;
}

tnode* tmoddivnode::create_blank() const { return new tmoddivnode(ctor_node_blank{}); }

// Overloads are looked for before any conversion, so that they are matched against the types the
// program wrote. Folding is tried twice: once on the operands as they stand and once after the
// common type is known.
tnode* tmoddivnode::check_types() {
  if (check_operands(this, left, &right)) return nullptr;
  if (active_settings.mode_switch_set.contains(m_tp_procvar)) {
    // In this mode a procedure variable used as an operand stands for a call of it, so the call
    // has to be inserted before the operand types are examined.
    insert_implicit_procvar_call(left, true);
    insert_implicit_procvar_call(right, true);
  }
  tnode* self = this;
  // The search takes self by reference and can put the operator call there, which is why self is
  // returned and not this.
  if (find_binary_operator_overload(self, {})) return self;
  if (left->resultdef->kind != orddef) insert_implicit_conversion(left, longint_def);
  if (right->resultdef->kind != orddef) insert_implicit_conversion(right, longint_def);
  // The kind tests below need ordinal operands, so a failed conversion ends the check here.
  if (error_already_shown) return nullptr;
  // A constant whose type the program gave is divided in the operand type
  // chosen below, as the code does it.
  if (!is_type_given_constant(left) && !is_type_given_constant(right))
    if (tnode* simplified = try_simplify(false)) return simplified;

  tdef* ld = left->resultdef;
  tdef* rd = right->resultdef;
  // Both kinds are read once, before the conversions, so the branches decide on the operand types
  // as they were even after an operand has been converted.
  const tordtype lk = ord_kind_of(ld);
  const tordtype rk = ord_kind_of(rd);
  // Tells whether a constant can take on an unsigned type without changing its value: for a Byte,
  // 5 fits, while -1 and 300 do not.
  auto fits = [](const tnode* constant, const tdef* def) {
    if (!is_integer_constant(constant)) return false;
    const Tconstexprint v = value_of(constant);
    return !constexpr_is_negative(v) && constexpr_less_equal(v, ordinal_high(def));
  };
  auto convert_unless = [](tnode*& operand, tordtype keep, tdef* def) {
    if (ord_kind_of(operand->resultdef) != keep) insert_implicit_conversion(operand, def);
  };
  // The unsigned right operand sets the type when the left one is a constant that fits it, or is
  // not signed and no wider. In 10 div b with b a Byte, 10 is within 0..255, so the division stays
  // unsigned.
  if (is_unsigned_kind(rk) && (fits(left, rd) || (!is_signed_kind(lk) && rd->byte_size() >= ld->byte_size()))) {
    // Types narrower than ulong_def are widened on both sides; a type of that size or more is used
    // as it is, and then just the other operand needs converting.
    if (rd->byte_size() < ulong_def->byte_size()) {
      insert_implicit_conversion(left, ulong_def);
      insert_implicit_conversion(right, ulong_def);
    } else {
      insert_implicit_conversion(left, rd);
    }
    resultdef = right->resultdef;
  } else if (is_unsigned_kind(lk) &&
             (fits(right, ld) || (!is_signed_kind(rk) && ld->byte_size() >= rd->byte_size()))) {
    // The mirror case. For a QWord x, x div 8 turns the 8 into a QWord; the result stays unsigned,
    // which is what lower_power_of_two_divisor needs to make a shift of it.
    if (ld->byte_size() < ulong_def->byte_size()) {
      insert_implicit_conversion(left, ulong_def);
      insert_implicit_conversion(right, ulong_def);
    } else {
      insert_implicit_conversion(right, ld);
    }
    resultdef = left->resultdef;
  } else if (lk == scurrency || rk == scurrency) {
    // One currency operand draws the other into currency, so that both carry the same scale when
    // they are divided.
    convert_unless(left, scurrency, s64currency_def);
    convert_unless(right, scurrency, s64currency_def);
    resultdef = left->resultdef;
  } else if (lk == u64bit || lk == s64bit || rk == u64bit || rk == s64bit) {
    // A signed operand on either side makes the whole operation Int64. A QWord divided by a
    // LongInt variable ends up here, because the variable may be negative and so could not join
    // the unsigned branches above.
    if (is_signed_kind(lk) || is_signed_kind(rk)) {
      convert_unless(left, s64bit, int64_def);
      convert_unless(right, s64bit, int64_def);
    } else {
      convert_unless(left, u64bit, qword_def);
      convert_unless(right, u64bit, qword_def);
    }
    resultdef = left->resultdef;
  } else if ((lk == u32bit && is_signed_kind(rk)) || (rk == u32bit && is_signed_kind(lk))) {
    // Neither 32-bit type can hold both -1 and 4294967295, so a common type covering both ranges
    // is asked for, and the program is told that the expression has changed type.
    emit_message_guarded(msg_type_mixing_signed_expressions_and_longwords_gives);
    tdef* common = int_type_for_range_union(longint_def, ulong_def, false);
    const tordtype common_kind = ord_kind_of(common);
    convert_unless(left, common_kind, common);
    convert_unless(right, common_kind, common);
    resultdef = left->resultdef;
  } else {
    // What remains is computed in 32 bits: SmallInt div ShortInt converts both sides to LongInt.
    if (lk != s32bit && lk != u32bit) insert_implicit_conversion(left, longint_def);
    if (rk != s32bit && rk != u32bit) insert_implicit_conversion(right, longint_def);
    resultdef = right->resultdef;
  }
  // resultdef is set now, so the rules that depend on it can apply, such as merging two divisions
  // or folding constants with a given type.
  if (tnode* simplified = try_simplify(false)) return simplified;

  // Currency is held as an integer scaled by 10000, and dividing one scaled value by another
  // cancels the scale. With 70000 and 20000 the quotient is 3, and the multiplication makes it
  // 30000, which stands for 3.
  if (nodetype == divn && !flags.contains(nf_internal) && !flags.contains(nf_is_currency) &&
      def_is_currency(resultdef) && left->flags.contains(nf_is_currency) &&
      !right->flags.contains(nf_is_currency)) {
    // Internal, so that the operator check takes the product as already
    // scaled instead of scaling it a second time.
    tnode* scaled = taddnode_impl->create(
        ctor_node_create_internal{}, muln, clone(),
        tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(10000), s64currency_def,
                                   false));
    // Marks the product as scaled, so that an enclosing operation can tell.
    scaled->flags.include(nf_is_currency);
    return scaled;
  }
  // This comes after the common type is settled, because the block takes the type of its temp and
  // its zeros from resultdef.
  if (nodetype == modn && moddiv_flags.contains(mdnf_isomod)) return iso_remainder_block();
  return nullptr;
}

// if divisor <= 0 then zek_divbyzero; t := dividend mod divisor when the
// dividend is not negative, else t := (-dividend) mod divisor and, when t
// <> 0, t := divisor - t; the value is t.  A dividend or divisor that may
// have side effects (or is costly) is evaluated once into a temp first.
tnode* tmoddivnode::iso_remainder_block() {
  tdef* r = resultdef;
  const int32_t size = static_cast<int32_t>(r->byte_size());
  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  // Caching has to come before any use of the operands, since the copies made below are taken from
  // left and right as this step leaves them.
  ttempcreatenode* dividend_temp =
      cache_in_temp_ref_if_complex(left, block, last, static_cast<int32_t>(left->resultdef->byte_size()), true);
  ttempcreatenode* divisor_temp =
      cache_in_temp_ref_if_complex(right, block, last, static_cast<int32_t>(right->resultdef->byte_size()), true);
  // A node can't hang in two places of a tree, so each use gets a copy of its own. The zero and
  // the temp reference are made afresh for the same reason.
  auto dividend = [&] { return left->copy_tree(); };
  auto divisor = [&] { return right->copy_tree(); };
  auto zero = [&] { return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(0), r, false); };

  // This test has to run ahead of the remainders: the steps after it are right for a positive
  // divisor, and the adjustment by the divisor would mean nothing for another.
  append_statement(
      last, tifnode_impl->create(
                ctor_node_create_internal{},
                taddnode_impl->create(ctor_node_create_internal{}, lten, divisor(), zero()),
                tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_divbyzero",
                                       nullptr),
                nullptr));
  // The result lives in a persistent temp because it is written inside the branches and read again
  // by the last statement of the block.
  ttempcreatenode* result = ttempcreatenode_impl->create(ctor_node_create{}, r, size, tt_persistent, true);
  append_statement(last, result);
  auto temp = [&] { return ttemprefnode_impl->create(ctor_node_create{}, result); };

  tstatementnode* negative_last = nullptr;
  tblocknode* negative = create_internal_block(negative_last);
  // The new mod node does not get mdnf_isomod, so it is a plain remainder and does not expand into
  // another block like this one.
  append_statement(
      negative_last,
      tassignmentnode_impl->create(
          ctor_node_create{}, temp(),
          tmoddivnode_impl->create(ctor_node_create{}, modn,
                                   tunaryminusnode_impl->create(ctor_node_create{}, dividend()),
                                   divisor())));
  // Traced for -7 mod 3: 7 mod 3 is 1, which is not 0, so the result is 3 - 1 = 2. For -6 mod 3
  // the remainder is 0 and has to stay 0, as 3 - 0 would lie outside 0..2.
  append_statement(
      negative_last,
      tifnode_impl->create(
          ctor_node_create_internal{},
          taddnode_impl->create(ctor_node_create_internal{}, unequaln, temp(), zero()),
          tassignmentnode_impl->create(
              ctor_node_create_internal{}, temp(),
              taddnode_impl->create(ctor_node_create_internal{}, subn, divisor(), temp())),
          nullptr));
  // A dividend of 0 takes the direct path along with the positive ones.
  append_statement(
      last, tifnode_impl->create(
                ctor_node_create_internal{},
                taddnode_impl->create(ctor_node_create_internal{}, gten, dividend(), zero()),
                tassignmentnode_impl->create(
                    ctor_node_create_internal{}, temp(),
                    tmoddivnode_impl->create(ctor_node_create{}, modn, dividend(), divisor())),
                negative));
  // The temp is released to normal and not deleted outright, because the reference that ends the
  // block still has to read it.
  append_statement(last,
                   ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, result));
  // The pointer is null when the operand was simple enough to be used directly, and then there is
  // nothing to free.
  if (dividend_temp != nullptr)
    append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, dividend_temp));
  if (divisor_temp != nullptr)
    append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, divisor_temp));
  // The last statement gives the block its value, so nothing may be appended after it.
  append_statement(last, temp());
  return block;
}

// All the rules need a constant divisor. Those that look at the divisor alone come first, then the
// merging of two divisions, and last the case where both operands are constant. Null means that
// nothing could be simplified.
tnode* tmoddivnode::try_simplify(bool keep_type) {
  if (nodetype != divn && nodetype != modn) report_internal_error(ie_moddiv_simplify_kind);
  if (!is_integer_constant(right)) return nullptr;
  // A copy of the divisor as written. It does not change when right is overwritten below, so the
  // later tests still see the original value.
  const Tconstexprint rv = value_of(right);
  const bool is_mod = nodetype == modn;
  const bool iso = moddiv_flags.contains(mdnf_isomod);
  // A remainder folds to 0 without its dividend only when dropping the
  // dividend drops nothing that it does.
  const bool dividend_is_pure = !has_possible_side_effects(left, tmhs_flags{});
  // A divisor that became 0 only through later simplification (b - b) is
  // no error in the source: the division faults at run time, if it runs.
  if (keep_type && (constexpr_equal(rv, constexpr_from_int64(0)) ||
                    (iso && is_mod && constexpr_less_equal(rv, constexpr_from_int64(0)))))
    return nullptr;
  // x div 1 is x itself. x mod 1 is 0, but the dividend has to stay if evaluating it does
  // something, such as calling a function.
  if (constexpr_equal(rv, constexpr_from_int64(1))) {
    if (!is_mod) return left->copy_tree();
    if (dividend_is_pure) return zero_of(left->resultdef);
  }
  if (constexpr_equal(rv, constexpr_from_int64(0))) {
    // In generic code the divisor may come from a parameter, so a zero is not reported there.
    if (!flags.contains(nf_generic_para)) emit_message(msg_parser_division_by_zero);
    // After the report the divisor becomes 1, which lets checking go on without the compiler
    // itself dividing by zero.
    set_value(right, constexpr_from_int64(1));
  }
  if (!is_mod && constexpr_equal(rv, constexpr_from_int64(-1)))
    return tunaryminusnode_impl->create(ctor_node_create{}, take_left());
  if (iso) {
    // ISO mod is defined for positive divisors, so zero and negative constants are reported and
    // replaced by 1.
    if (constexpr_less_equal(rv, constexpr_from_int64(0))) {
      emit_message(msg_cg_in_iso_mode_the_mod_operator);
      set_value(right, constexpr_from_int64(1));
    }
  } else if (is_mod && constexpr_equal(rv, constexpr_from_int64(-1)) && dividend_is_pure) {
    // Any integer leaves remainder 0 when divided by -1.
    return zero_of(left->resultdef);
  }
  // The types have to match exactly, because a conversion between the two divisions could change
  // the intermediate value. Cutting off the fraction twice gives the same as doing it once: 59 div
  // 4 is 14 and 14 div 5 is 2, just as 59 div 20 is 2.
  if (!is_mod && left->nodetype == divn && resultdef != nullptr &&
      is_integer_constant(static_cast<tbinarynode*>(left)->right) && left->resultdef != nullptr &&
      type_compatibility(resultdef, left->resultdef, left->nodetype) == te_exact) {
    // (a div c1) div c2 becomes a div (c2 * c1).
    auto* inner = static_cast<tbinarynode*>(left);
    // The outer constant moves into the product, while the inner parts are copied, because the
    // inner node that owns them is deleted two lines on.
    right = taddnode_impl->create(ctor_node_create_internal{}, muln, right, inner->right->copy_tree());
    left = inner->left->copy_tree();
    delete inner;
    tnode* again = clone();
    // Clearing the type makes the copy go through check_types again with its new divisor. The
    // conversion around it brings the result back to the type this node had.
    again->resultdef = nullptr;
    return ttypeconvnode_impl->create(ctor_node_create_internal{}, again, resultdef);
  }
  if (is_integer_constant(left) || is_pointer_or_nil_constant(left)) {
    const Tconstexprint lv = constant_ordinal_value(left);
    // Read again from the node and not taken from rv: if a zero was replaced by 1 above, this is
    // the 1.
    const Tconstexprint divisor = constant_ordinal_value(right);
    // Constants with a given type are computed in that type, as the running program would do it.
    // The overflow check is asked for with div alone, since a remainder is smaller in size than
    // its divisor.
    if ((is_type_given_constant(left) || is_type_given_constant(right)) && resultdef != nullptr &&
        def_is_integer(resultdef) && !iso)
      return make_run_time_ordinal_constant(
          is_mod ? constexpr_mod(lv, divisor) : constexpr_div(lv, divisor), resultdef,
          !is_mod && localswitches.contains(cs_check_overflow));
    if (!is_mod)
      return make_ordinal_constant(constexpr_div(lv, divisor), resultdef, keep_type,
                                   localswitches.contains(cs_check_overflow));
    if (!iso) return make_ordinal_constant(constexpr_mod(lv, divisor), resultdef, keep_type, false);
    // For a dividend that is not negative the ISO result and the plain remainder are the same.
    if (!constexpr_is_negative(lv))
      return make_ordinal_constant(constexpr_mod(lv, divisor), resultdef, keep_type, false);
    // The same steps as iso_remainder_block, done on constants, so that a folded mod and a
    // computed one agree: -7 mod 3 gives 3 - 1 = 2, and -6 mod 3 gives 0.
    const Tconstexprint m = constexpr_mod(constexpr_neg(lv), divisor);
    const Tconstexprint folded =
        constexpr_equal(m, constexpr_from_int64(0)) ? m : constexpr_sub(divisor, m);
    return make_ordinal_constant(folded, resultdef, keep_type, false);
  }
  return nullptr;
}

// The order is by preference: a shift or mask replaces the division wherever it can, ahead of a
// helper call or a target's own form. A lowering that returns null falls through to the ordinary
// division with its result in a register.
tnode* tmoddivnode::first_pass() {
  run_first_pass(left);
  run_first_pass(right);
  if (error_already_shown) return nullptr;
  if (tnode* lowered = lower_power_of_two_divisor()) return lowered;
  if (needs_64bit_helper()) {
    if (tnode* call = lower_64bit_helper_call()) return call;
  } else if (tnode* lowered = lower_target_specific()) {
    return lowered;
  }
  expectloc = LOC_REGISTER;
  return nullptr;
}

// With this answer first_pass goes to lower_target_specific. Answering true leads to a helper call
// instead, and the target hook is then skipped.
bool tmoddivnode::needs_64bit_helper() const { return false; }

// Null means that there is no special form and the node stays as it is.
tnode* tmoddivnode::lower_target_specific() { return nullptr; }

tnode* tmoddivnode::lower_64bit_helper_call() {
  // The type is changed directly, without a conversion node, so the scaled integer reaches the
  // helper with its bits unchanged.
  if (flags.contains(nf_is_currency)) {
    left->resultdef = int64_def;
    right->resultdef = int64_def;
  }
  // The name is put together from the operation and the signedness of the result, for example
  // zek_div_int64 or zek_mod_qword.
  std::string name = nodetype == divn ? "zek_div_" : "zek_mod_";
  name += def_is_signed(resultdef) ? "int64" : "qword";
  // The operands are moved out of this node, so from here on it can't be used as a division any
  // more and the call has to replace it.
  tnode* dividend = take_left();
  tnode* divisor = take_right();
  // The list holds the last parameter first.
  tnode* parameters = tcallparanode_impl->create(
      ctor_node_create{}, divisor, tcallparanode_impl->create(ctor_node_create{}, dividend, nullptr));
  tnode* call = tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, name, parameters);
  // first_pass has already started on this tree, so the new call is passed here before it is
  // handed back. The shift and mask replacement below is treated alike.
  run_first_pass(call);
  return call;
}

tnode* tmoddivnode::lower_power_of_two_divisor() {
  // Signed results are left out because a shift does not round the way div does: -7 div 2 is -3,
  // while shifting -7 right by one, keeping the sign, gives -4.
  if (right->nodetype != ordconstn || resultdef == nullptr || def_is_signed(resultdef))
    return nullptr;
  int32_t k = 0;
  if (!magnitude_is_power_of_two(value_of(right), k)) return nullptr;
  tnode* replacement;
  if (nodetype == divn) {
    // For a divisor of 8, k is 3 and x div 8 becomes x shr 3. The constant node is reused as the
    // shift count.
    set_value(right, constexpr_from_int64(k));
    tnode* value = take_left();
    tnode* count = take_right();
    replacement = tshlshrnode_impl->create(ctor_node_create{}, shrn, value, count);
  } else {
    // For a divisor of 8 the mask is 7, so 13 mod 8 becomes 13 and 7, which is 5. Just the value
    // bits are written here; the other fields of the constant stay as they were.
    static_cast<tordconstnode*>(right)->value.value = (uint64_t{1} << k) - 1;
    tnode* value = take_left();
    tnode* mask = take_right();
    replacement = taddnode_impl->create(ctor_node_create{}, andn, value, mask);
  }
  run_first_pass(replacement);
  return replacement;
}

// ---------------------------------------------------------------------------
// tshlshrnode

tshlshrnode::tshlshrnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node)
    : tbinopnode(ctor_node_create{}, kind, left_node, right_node) {}

tshlshrnode::tshlshrnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinopnode(ctor_node_load{}, kind, file) {}

tshlshrnode::tshlshrnode(ctor_node_blank) : tbinopnode(ctor_node_blank{}) {}

tnode* tshlshrnode::create_blank() const { return new tshlshrnode(ctor_node_blank{}); }

// The type of the shifted value alone decides the result type; the count does not influence it.
tnode* tshlshrnode::check_types() {
  // The count's state before the value's.
  if (check_operands(this, right, &left)) return nullptr;
  if (active_settings.mode_switch_set.contains(m_tp_procvar)) {
    insert_implicit_procvar_call(left, true);
    insert_implicit_procvar_call(right, true);
  }
  tnode* self = this;
  if (find_binary_operator_overload(self, {})) return self;
  const tordtype kind = ord_kind_of(left->resultdef);
  // Narrower values are widened to 32 bits with their sign kept, so a Byte of 200 shifted left by
  // one can become 400. 64-bit kinds and u32bit already have the width they are shifted in.
  if (!is_64bit_ordinal_kind(kind) && kind != u32bit)
    insert_implicit_conversion(left, is_signed_kind(kind) ? longint_def : ulong_def);
  insert_implicit_conversion(right, longint_def);
  // Has to follow the conversion of left, or the node would report the narrower type.
  resultdef = left->resultdef;
  return try_simplify(false);
}

// Folds a shift of two constants, drops a shift by zero, merges two shifts in the same direction
// and replaces a shifted zero by zero.
tnode* tshlshrnode::try_simplify(bool keep_type) {
  if (nodetype != shln && nodetype != shrn) report_internal_error(ie_shift_kind);
  // A value whose type the program gave is shifted as the code does it.
  const bool type_given = is_type_given_constant(left) && resultdef != nullptr;
  // When this is true the calculation is cut to the width of the result type; otherwise constants
  // are shifted in the full 64 bits, and make_ordinal_constant deals with the type.
  const bool in_type = keep_type || type_given;
  // All ones, so that the mask changes nothing unless the storage size of the type narrows it.
  Tconstexprint storage_mask = constexpr_from_qword(~uint64_t{0});
  if (in_type && resultdef != nullptr) {
    tdef* storage = nullptr;
    int32_t size = 0;
    ordinal_storage_info(resultdef, storage, storage_mask, size);
  }
  if (is_integer_constant(right)) {
    // The count as written is kept beside the masked one, because merging two shifts has to add up
    // the real counts.
    const uint64_t unmasked = value_of(right).value;
    uint64_t count = unmasked;
    if (in_type) {
      const int64_t size = resultdef->byte_size();
      // The count is reduced as for a 32-bit or 64-bit shift: 33 on a LongWord becomes 1. One-byte
      // and two-byte types use 31 as well, so a count of 9 on a Byte stays 9 and moves all its
      // bits out.
      if (size == 1 || size == 2 || size == 4)
        count &= 31;
      else if (size == 8)
        count &= 63;
      else
        report_internal_error(ie_shift_count_mask_size);
    }
    if (is_integer_constant(left)) {
      const Tconstexprint original = value_of(left);
      uint64_t lv = original.value;
      // Removes the sign bits above the type before shifting. For a LongInt of -1, shr 4 then
      // starts from $FFFFFFFF and gives $0FFFFFFF; without the mask, ones would move in from
      // above.
      if (in_type) lv &= storage_mask.value;
      uint64_t folded;
      // C++ leaves a 64-bit shift by 64 or more undefined, so that case is answered with 0 here. A
      // negative count, seen as unsigned, is huge and also lands there.
      if (nodetype == shrn)
        folded = count > 63 ? 0 : lv >> count;
      else
        folded = count > 63 ? 0 : lv << count;
      // Drops what was pushed out at the top: $80000000 shl 1 in a LongWord gives 0.
      if (in_type && nodetype == shln) folded &= storage_mask.value;
      if (type_given)
        return make_run_time_ordinal_constant(constexpr_from_qword(folded), resultdef, false);
      // A value that fits the signed range stays signed, and so does a
      // negative value shifted left.
      const bool negative_shifted_left =
          !in_type && nodetype == shln && constexpr_is_negative(original);
      // -1 shl 4 has a bit pattern above the signed maximum but started out negative, so it
      // becomes -16. 1 shl 63 started out positive and stays the unsigned 9223372036854775808.
      const Tconstexprint value =
          folded <= static_cast<uint64_t>(INT64_MAX) || negative_shifted_left
              ? constexpr_from_int64(static_cast<int64_t>(folded))
              : constexpr_from_qword(folded);
      return make_ordinal_constant(value, resultdef, keep_type, false);
    }
    // Tests the masked count, so when the type is kept, a LongWord shifted by 32 also comes out
    // unchanged.
    if (count == 0) return take_left();
    if (left->nodetype == nodetype && is_integer_constant(static_cast<tbinarynode*>(left)->right)) {
      auto* inner = static_cast<tbinarynode*>(left);
      const uint64_t inner_count = value_of(inner->right).value;
      const tnode* inner_value = inner->left;
      // (x shl 3) shl 4 becomes x shl 7. The sum has to stay below the width of x: 20 + 20 on a
      // 32-bit value moves everything out, but a single shift by 40 would be masked to 8.
      if (inner_value->resultdef != nullptr &&
          inner_count + unmasked < static_cast<uint64_t>(8 * inner_value->resultdef->byte_size())) {
        // The inner node takes over the combined count and then replaces this one.
        set_value(inner->right, constexpr_from_qword(inner_count + unmasked));
        return take_left();
      }
    }
    return nullptr;
  }
  if (is_integer_constant(left)) {
    uint64_t lv = value_of(left).value;
    if (keep_type) lv &= storage_mask.value;
    // Zero stays zero whatever the count, but the count expression is lost with the node. One that
    // may have side effects is therefore kept, except at optimisation level 4.
    if (lv == 0 && (active_settings.optimizer_switch_set.contains(cs_opt_level4) ||
                    !has_possible_side_effects(right, tmhs_flags{})))
      return zero_of(resultdef);
  }
  return nullptr;
}

// No shift is rewritten here; whatever could be folded is already gone, and the result is expected
// in a register.
tnode* tshlshrnode::first_pass() {
  run_first_pass(left);
  run_first_pass(right);
  if (!error_already_shown) expectloc = LOC_REGISTER;
  return nullptr;
}

// ---------------------------------------------------------------------------
// tunaryminusnode

tunaryminusnode::tunaryminusnode(ctor_node_create, tnode* operand)
    : tunarynode(ctor_node_create{}, unaryminusn, operand) {}
tunaryminusnode::tunaryminusnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {}
tunaryminusnode::tunaryminusnode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

tnode* tunaryminusnode::create_blank() const { return new tunaryminusnode(ctor_node_blank{}); }

// Currency is tested ahead of the other types because it exists both as an ordinal and as a
// floating-point kind, and would otherwise be caught by one of those branches.
tnode* tunaryminusnode::check_types() {
  if (check_operands(this, left, nullptr)) return nullptr;
  // A constant whose type the program gave is negated in the type the
  // operand is converted to below, as the code does it.
  const bool type_given = is_type_given_constant(left);
  if (!type_given)
    if (tnode* simplified = try_simplify(false)) return simplified;
  // Set early for the currency case, which returns without any conversion, and read again further
  // down once the operand may have been converted.
  resultdef = left->resultdef;
  const tdef* def = left->resultdef;
  if (def_is_currency(def)) {
    // The negation of a scaled value is scaled like it.
    if (left->flags.contains(nf_is_currency)) flags.include(nf_is_currency);
    return nullptr;
  }
  if (def_is_float(def)) {
    const tfloattype kind = static_cast<const tfloatdef*>(def)->float_kind;
    // With excess precision the operand is raised to s64real before it is negated; comp and
    // currency are excluded because they hold scaled or whole numbers, not fractions in binary
    // form.
    if (localswitches.contains(cs_excessprecision) && kind != s64comp && kind != s64currency)
      insert_implicit_conversion(left, s64real_def);
  } else if (!convert_unary_operand(left)) {
    // Reached when the operand is neither floating-point nor ordinal, so an overload can't take
    // over the negation of a plain number.
    tnode* self = this;
    if (find_unary_operator_overload(self, {})) return self;
    emit_message_guarded(msg_type_type_mismatch);
    return nullptr;
  }
  resultdef = left->resultdef;
  // Tested again because the conversion may have put a conversion node around the constant, and
  // then value_of must not be used on it.
  if (type_given && is_type_given_constant(left))
    return make_run_time_ordinal_constant(constexpr_neg(value_of(left)), resultdef,
                                          localswitches.contains(cs_check_overflow));
  return nullptr;
}

// Constants are negated directly; after that come rewrites that get rid of the minus by changing
// the expression below it.
tnode* tunaryminusnode::try_simplify(bool keep_type) {
  if (is_integer_constant(left)) {
    const Tconstexprint negated = constexpr_neg(value_of(left));
    if (negated.overflow) {
      // Below -2^63: a constant an optimisation put in place is left to
      // the run-time negation; one the program spells out is an error.
      if (keep_type) return nullptr;
      emit_message(msg_parser_overflow_in_arithmetic_operation);
      // The zero is a stopgap that lets checking go on after the error.
      return create_integer_constant(constexpr_from_int64(0));
    }
    return make_ordinal_constant(negated, resultdef, keep_type,
                                 localswitches.contains(cs_check_overflow));
  }
  if (left->nodetype == realconstn) {
    auto* constant = static_cast<trealconstnode*>(left);
    // Both forms of the constant have to change sign together, or its value would depend on which
    // one is read later.
    constant->value = -constant->value;
    // The currency form of a value out of its range is the lowest one,
    // whose negation wraps to itself.
    constant->value_currency =
        static_cast<int64_t>(0 - static_cast<uint64_t>(constant->value_currency));
    return take_left();
  }
  const tdef* def = left->resultdef;
  if (def != nullptr && def->kind == floatdef) {
    const tfloattype kind = static_cast<const tfloatdef*>(def)->float_kind;
    // The sign rules below hold for these binary formats; comp and currency are left out.
    if (kind == s32real || kind == s64real || kind == s80real) {
      auto* operation = dynamic_cast<tbinarynode*>(left);
      // -(a - b) becomes b - a under fast math alone, because the two differ when a equals b: the
      // first gives -0.0 and the second 0.0.
      if (active_settings.optimizer_switch_set.contains(cs_opt_fastmath) && left->nodetype == subn)
        return taddnode_impl->create(ctor_node_create{}, subn, operation->right->copy_tree(),
                                     operation->left->copy_tree());
      // The sign of a product or quotient is separate from its size, so -((-a) * b) is a * b
      // exactly and needs no fast math.
      if ((left->nodetype == muln || left->nodetype == slashn) && operation != nullptr) {
        if (operation->left->nodetype == unaryminusn)
          return taddnode_impl->create(ctor_node_create{}, left->nodetype,
                                       static_cast<tunarynode*>(operation->left)->left->copy_tree(),
                                       operation->right->copy_tree());
        if (operation->right->nodetype == unaryminusn)
          return taddnode_impl->create(ctor_node_create{}, left->nodetype,
                                       operation->left->copy_tree(),
                                       static_cast<tunarynode*>(operation->right)->left->copy_tree());
      }
      if (left->nodetype == unaryminusn) return static_cast<tunarynode*>(left)->left->copy_tree();
    }
  }
  // In two's complement -(x + 1) has the same bits as not x: for x = 5 both are -6. With overflow
  // or range checks on, the sum and the negation could each raise an error that not would miss, so
  // the rewrite is skipped.
  if (def != nullptr && def_is_integer(def) && def_is_signed(def) && left->nodetype == addn &&
      !localswitches.contains(cs_check_overflow) && !localswitches.contains(cs_check_range)) {
    // -(x + 1) is not x.
    const auto* sum = static_cast<const tbinarynode*>(left);
    const Tconstexprint one = constexpr_from_int64(1);
    if (is_ordinal_constant_with_value(sum->right, one))
      return tnotnode_impl->create(ctor_node_create{}, sum->left->copy_tree());
    if (is_ordinal_constant_with_value(sum->left, one))
      return tnotnode_impl->create(ctor_node_create{}, sum->right->copy_tree());
  }
  return nullptr;
}

tnode* tunaryminusnode::first_pass() {
  run_first_pass(left);
  if (error_already_shown) return nullptr;
  const bool is_float = is_float_operand(left);
  // Under floating-point emulation there are no FPU registers to use, so such values are handled
  // in ordinary ones.
  expectloc = is_float && !active_settings.module_switch_set.contains(cs_fp_emulation)
                  ? LOC_FPUREGISTER
                  : LOC_REGISTER;
  return nullptr;
}

// ---------------------------------------------------------------------------
// tunaryplusnode

tunaryplusnode::tunaryplusnode(ctor_node_create, tnode* operand)
    : tunarynode(ctor_node_create{}, unaryplusn, operand) {}
tunaryplusnode::tunaryplusnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {}
tunaryplusnode::tunaryplusnode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

tnode* tunaryplusnode::create_blank() const { return new tunaryplusnode(ctor_node_blank{}); }

// Unary plus changes no value, so the node is replaced by its operand, converted if need be. As a
// result it does not live on to first_pass, which treats being reached as an internal error.
tnode* tunaryplusnode::check_types() {
  if (check_operands(this, left, nullptr)) return nullptr;
  const tdef* def = left->resultdef;
  // The conversion comes last in the condition because it changes left: constants, floating-point
  // values and currency pass through with their type untouched.
  if (!is_integer_constant(left) && !is_real_constant(left) && !def_is_float(def) &&
      !def_is_currency(def) && !convert_unary_operand(left)) {
    tnode* self = this;
    if (find_unary_operator_overload(self, {})) return self;
    emit_message_guarded(msg_type_type_mismatch);
    return nullptr;
  }
  return take_left();
}

tnode* tunaryplusnode::first_pass() { report_internal_error(ie_unary_plus_first_pass); }

// ---------------------------------------------------------------------------
// tnotnode

tnotnode::tnotnode(ctor_node_create, tnode* operand)
    : tunarynode(ctor_node_create{}, notn, operand) {}
tnotnode::tnotnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {}
tnotnode::tnotnode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

tnode* tnotnode::create_blank() const { return new tnotnode(ctor_node_blank{}); }

// Folding comes before the type test, so a constant or a comparison that can be inverted is
// settled before overloads are considered.
tnode* tnotnode::check_types() {
  if (check_operands(this, left, nullptr)) return nullptr;
  if (active_settings.mode_switch_set.contains(m_tp_procvar)) insert_implicit_procvar_call(left, true);
  resultdef = left->resultdef;
  if (tnode* simplified = try_simplify(false)) return simplified;
  if (def_is_boolean(resultdef) || def_is_integer(left->resultdef)) return nullptr;
  tnode* self = this;
  if (find_unary_operator_overload(self, {})) return self;
  emit_message_guarded(msg_type_type_mismatch);
  return nullptr;
}

tnode* tnotnode::try_simplify(bool keep_type) {
  // Two inversions cancel each other, and the innermost operand is taken out of both nodes.
  if (left->nodetype == notn) return static_cast<tunarynode*>(left)->take_left();
  switch (left->nodetype) {
    case ltn: case lten: case gtn: case gten: case equaln: case unequaln: {
      auto* comparison = static_cast<tbinarynode*>(left);
      // For sets, <= and >= test inclusion, where the opposite does not follow: [1] and [2] do not
      // contain each other, so not ([1] <= [2]) is true while [1] > [2] is not. Equality has a
      // proper opposite and may be inverted.
      const bool set_inclusion = comparison->left != nullptr &&
                                 def_is_set(comparison->left->resultdef) &&
                                 left->nodetype != equaln && left->nodetype != unequaln;
      // With a NaN operand every ordered comparison is false, so not (a < b)
      // is not a >= b for floating-point operands.
      const bool floating = is_float_operand(comparison->left) || is_float_operand(comparison->right);
      if (set_inclusion || floating) break;
      // The comparison node itself is turned into its opposite and then takes the place of the
      // not, so its operands are neither copied nor checked again.
      switch (left->nodetype) {
        case ltn: left->nodetype = gten; break;
        case gten: left->nodetype = ltn; break;
        case lten: left->nodetype = gtn; break;
        case gtn: left->nodetype = lten; break;
        case equaln: left->nodetype = unequaln; break;
        default: left->nodetype = equaln; break;
      }
      return take_left();
    }
    default:
      break;
  }
  if (is_type_given_constant(left) && def_is_integer(left->resultdef) &&
      !def_is_currency(left->resultdef)) {
    // The complement within the type the program gave, as the code computes
    // it.
    Tconstexprint value = value_of(left);
    // Flips all 64 bits; the run-time constant made from it is held to the operand's type, so a
    // Byte of 5 gives 250.
    value.value = ~value.value;
    return make_run_time_ordinal_constant(value, left->resultdef, false);
  }
  if (left->nodetype == ordconstn && left->resultdef != nullptr && left->resultdef->kind == orddef) {
    Tconstexprint value = value_of(left);
    tdef* type = left->resultdef;
    // The fold can change both value and type through its parameters, so after a failure the value
    // is fetched again from the node.
    if (!fold_not_of_constant(value, type)) {
      emit_message_guarded(msg_type_type_mismatch);
      value = value_of(left);
    }
    if (keep_type) {
      // The constant is first made in the operand's own type and then converted explicitly to the
      // folded one, so the change of type is visible in the tree.
      tnode* constant = tordconstnode_impl->create(ctor_node_create{}, value, left->resultdef, false);
      insert_explicit_conversion(constant, type);
      return constant;
    }
    return tordconstnode_impl->create(ctor_node_create{}, value, type, false);
  }
  return nullptr;
}

tnode* tnotnode::first_pass() {
  run_first_pass(left);
  if (error_already_shown) return nullptr;
  // Starts from the operand's location, so a condition that is not held in a register or in memory
  // can be inverted where it is.
  expectloc = left->expectloc;
  if (def_is_boolean(resultdef)) {
    // A variable's own register or memory must not be overwritten with the inverted value, so the
    // result gets a register of its own.
    if (expectloc == LOC_CREGISTER || expectloc == LOC_CREFERENCE || expectloc == LOC_REFERENCE) expectloc = LOC_REGISTER;
  } else if (def_is_integer(left->resultdef)) {
    expectloc = LOC_REGISTER;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Class references

namespace {
// These objects have static storage, so the pointers to them below stay valid for the whole run.
const TClassOf<tmoddivnode, tmoddivnodeclass> tmoddivnode_class;
const TClassOf<tshlshrnode, tshlshrnodeclass> tshlshrnode_class;
const TClassOf<tunaryminusnode, tunaryminusnodeclass> tunaryminusnode_class;
const TClassOf<tunaryplusnode, tunaryplusnodeclass> tunaryplusnode_class;
const TClassOf<tnotnode, tnotnodeclass> tnotnode_class;
}  // namespace

// The pointer itself is not const and can be set to another class object; code here that creates
// nodes goes through it and then gets that class.
const tmoddivnodeclass* tmoddivnode_impl = &tmoddivnode_class;
const tshlshrnodeclass* tshlshrnode_impl = &tshlshrnode_class;
const tunaryminusnodeclass* tunaryminusnode_impl = &tunaryminusnode_class;
const tunaryplusnodeclass* tunaryplusnode_impl = &tunaryplusnode_class;
const tnotnodeclass* tnotnode_impl = &tnotnode_class;

// Copies the pointers as they are at the time of the call, so a pointer that is to be changed has
// to be changed before this runs. div and mod share one class, as do shl and shr, and tell
// themselves apart by nodetype.
void register_nmat_node_classes() {
  node_class_table[divn] = tmoddivnode_impl;
  node_class_table[modn] = tmoddivnode_impl;
  node_class_table[shln] = tshlshrnode_impl;
  node_class_table[shrn] = tshlshrnode_impl;
  node_class_table[unaryminusn] = tunaryminusnode_impl;
  node_class_table[unaryplusn] = tunaryplusnode_impl;
  node_class_table[notn] = tnotnode_impl;
}
