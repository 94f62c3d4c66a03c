// The type check of the built-in routines: the common frame (the check of
// the arguments, the dispatch by number and the folding at the end) and the
// built-ins that compute a value without changing a variable.  The checks
// of the built-ins that change variables, of text I/O, Str, Val, Default,
// SetLength, Copy, Insert, Delete and Concat live with their lowerings.

#include "nodes/ninl.h"

#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nobjc.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tables/objcenc.h"
#include "msgidx.h"

namespace {

// Finds the result type of a built-in call, or a node to replace it, and reports arguments the
// built-in cannot take. check_types checks the arguments first, then dispatches on inlinenumber,
// and goes on to folding when no replacement came back. A rule that answers nil keeps the node,
// with its findings left in resultdef or in the edited argument tree. The rules share left, which
// is a bare expression or a parameter chain; the slot helpers return references into it so that a
// rule can put a conversion in place. A rule that hands left to a new node clears it first, which
// leaves the subtree one owner.
constexpr int32_t ie_ofs_inline_node = 2000101001;
constexpr int32_t ie_finalize_initialize_inline_node = 200204231;
constexpr int32_t ie_sizeof_open_array_not_load = 2014120701;
constexpr int32_t ie_sizeof_bitpacked_tree = 2006081511;

// Passed where a rule needs the operand's value. The empty set below serves rules that need no
// more than its type or bounds, such as SizeOf or Length of a static array, where the contents
// play no part.
const tvarstateflags must_be_valid{vsf_must_be_valid};
const tvarstateflags no_state_flags{};

// The host type of a subrange: the enumeration of an enumeration
// subrange, the character type of a character subrange, and for an
// integer subrange the integer type its arithmetic uses (LongInt, or
// Int64 for bounds beyond it).  A type that covers the whole range of its
// storage is no subrange and its own host.
tdef* subrange_host_type(tdef* def) {
  if (def->kind == enumdef) return static_cast<tenumdef*>(def)->root_enum();
  if (def->kind != orddef) return def;
  const auto* ord = static_cast<const torddef*>(def);
  switch (ord->ord_kind) {
    case uchar: case uwidechar:
      return def_covers_storage_range(def) ? def : base_ordinal_type(def);
    case u8bit: case u16bit: case u32bit: case s8bit: case s16bit: case s32bit:
      if (def_covers_storage_range(def)) return def;
      // A subrange 1..10 lies within the 32-bit bounds and gives LongInt; 0..3000000000 has an
      // upper bound beyond INT32_MAX and gives Int64. A full 32-bit unsigned type has already left
      // through the line above as its own host.
      return constexpr_less_equal(ord->high, constexpr_from_int64(INT32_MAX)) &&
                     constexpr_greater_equal(ord->low, constexpr_from_int64(INT32_MIN))
                 ? longint_def
                 : int64_def;
    default:
      return def;
  }
}

// The float kinds that are true reals, and the integer-valued ones.
const tfloattypes true_real_kinds = tfloattypes::from_bits(0x4F);
// Each bit stands for one tfloattype value, so these masks depend on the order of that
// enumeration. 0x4F and 0x30 do not overlap and together make 0x7F; 0x5F is 0x7F without bit 5. A
// kind added or moved in the enumeration means working out the four masks again.
const tfloattypes integer_float_kinds = tfloattypes::from_bits(0x30);
const tfloattypes all_float_kinds = tfloattypes::from_bits(0x7F);
const tfloattypes all_but_currency = tfloattypes::from_bits(0x5F);

bool is_constant_number(const tnode* node) {
  return node->nodetype == ordconstn || node->nodetype == realconstn;
}

tnode* integer_constant_of(int64_t value, tdef* def, bool range_check) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), def, range_check);
}

// The integer type of an integer definition's ordinal kind.
bool is_64bit_integer(const tdef* def) {
  // Currency is not counted even though integer_helper_kind groups it with Int64. A missing type
  // answers false, so callers need no check of their own.
  if (def == nullptr || def->kind != orddef) return false;
  const tordtype kind = static_cast<const torddef*>(def)->ord_kind;
  return kind == u64bit || kind == s64bit;
}

// Inside a generic body a type may still be undefined, and check_length accepts such an operand
// there. Outside any routine current_procinfo can be null, which answers false.
bool current_routine_is_generic() {
  return current_procinfo != nullptr && current_procinfo->procdef != nullptr &&
         current_procinfo->procdef->def_options.contains(df_generic);
}

// An implicit conversion: a type conversion the user did not write and the
// compiler did not make for itself.
bool is_implicit_conversion(const tnode* node) {
  return node->nodetype == typeconvn && !node->flags.contains(nf_explicit) &&
         !node->flags.contains(nf_internal);
}

// Replaces the conversion in `slot` by its operand.
void drop_conversion(tnode*& slot) {
  // The operand is detached before the delete so that it outlives the conversion node. The
  // conversion must have an operand, otherwise the slot ends up null; the callers here test for
  // that first.
  auto* conversion = static_cast<ttypeconvnode*>(slot);
  tnode* operand = conversion->left;
  conversion->left = nullptr;
  delete conversion;
  slot = operand;
}

void report_not_integer(const tnode* argument) {
  emit_message_guarded_1arg(msg_type_integer_expression_expected_but_got,
                            argument->resultdef->qualified_type_name());
}

}  // namespace

// Works in two stages: it first tries to take away an implicit conversion that is not needed, and
// returns at once if it did. Otherwise it decides whether the argument may stay as it is or must
// become a Double. The argument is changed through the reference, so a caller should use the
// returned type or read resultdef again, not a type taken before the call.
tdef* adjust_float_argument(tnode*& arg, const tfloattypes& allowed) {
  if (is_implicit_conversion(arg)) {
    tnode* operand = static_cast<ttypeconvnode*>(arg)->left;
    if (operand != nullptr && def_is_float(operand->resultdef)) {
      const tfloattype kind = float_kind_of(operand->resultdef);
      // Under excess precision the conversion of a true real stays, so the built-in works at the
      // wider precision. Without it the operand keeps its own kind, and a rule that takes its
      // result type from here gives a result of that kind.
      if (!active_settings.local_switch_set.contains(cs_excessprecision) &&
          allowed.contains(kind) && true_real_kinds.contains(kind)) {
        drop_conversion(arg);
        return arg->resultdef;
      }
      // The integer-valued kinds lose their conversion whatever the excess precision switch says,
      // since the caller's mask alone decides whether it can deal with them.
      if (allowed.contains(kind) && integer_float_kinds.contains(kind)) {
        drop_conversion(arg);
        // A currency value scaled down for the conversion: the unscaled value.
        if (def_is_currency(arg->resultdef) && arg->flags.contains(nf_is_currency) &&
            arg->nodetype == slashn) {
          // The scaling is recognised by its exact shape: a marked division by the real constant
          // 10000.0 whose dividend is not marked itself. A division of another shape belongs to
          // the expression and stays. The dividend is detached before the division is deleted, for
          // the same reason as in drop_conversion.
          auto* division = static_cast<tbinarynode*>(arg);
          const tnode* divisor = division->right;
          if (divisor != nullptr && divisor->nodetype == realconstn &&
              static_cast<const trealconstnode*>(divisor)->value == 10000.0 &&
              !division->left->flags.contains(nf_is_currency)) {
            tnode* dividend = division->left;
            division->left = nullptr;
            delete division;
            arg = dividend;
          }
        }
        return arg->resultdef;
      }
    }
  }
  // An integer variable or a bare currency value is converted to Double here, because neither is a
  // true real. A numeric constant is left alone so that folding still sees the constant; the type
  // answered for the literal 2 is therefore an integer type and not a float.
  const bool kept_float = def_is_float(arg->resultdef) &&
                          allowed.contains(float_kind_of(arg->resultdef)) &&
                          true_real_kinds.contains(float_kind_of(arg->resultdef));
  if (!kept_float && !is_constant_number(arg)) insert_implicit_conversion(arg, s64real_def);
  return arg->resultdef;
}

// Positions count along the links from left, not in source order. In a list that holds the last
// argument first, position 1 is the last argument, the opposite of index 0 in argument_value.
// Position 3 follows two links; running off the end gives null.
tcallparanode* tinlinenode::chain_node(int32_t position) const {
  if (left == nullptr || left->nodetype != callparan) return nullptr;
  auto* node = static_cast<tcallparanode*>(left);
  while (node != nullptr && --position > 0) node = static_cast<tcallparanode*>(node->right);
  return node;
}

// The reference points into the tree, so assigning to it replaces the operand in place. It must
// not be used after left or the chain node it came from has been deleted or moved to another node.
tnode*& tinlinenode::operand_slot() {
  if (left != nullptr && left->nodetype == callparan) return static_cast<tcallparanode*>(left)->left;
  return left;
}

// A bare expression counts as a chain of length one. Asking for a missing argument stops with an
// internal error, because a reference has no null to hand back.
tnode*& tinlinenode::chain_value_slot(int32_t position) {
  if (left == nullptr || left->nodetype != callparan) {
    if (position != 1) report_internal_error(ie_inline_argument_missing);
    return left;
  }
  tcallparanode* node = chain_node(position);
  if (node == nullptr) report_internal_error(ie_inline_argument_missing);
  return node->left;
}

// When the argument sits in a parameter node, the mark has to reach the value inside it, since
// that value is the variable being written. Other built-ins and bare arguments take the inherited
// path.
void tinlinenode::mark_written() {
  if ((inlinenumber == in_unaligned_x || inlinenumber == in_aligned_x) && left != nullptr &&
      left->nodetype == callparan) {
    static_cast<tcallparanode*>(left)->left->mark_written();
    return;
  }
  tunarynode::mark_written();
}

tnode* tinlinenode::check_unknown() {
  emit_message_1arg(msg_cg_unknown_internal_procedure_number, std::to_string(inlinenumber));
  return nullptr;
}

tnode* tinlinenode::check_seg() {
  set_variable_state(operand_slot(), vs_read, no_state_flags);
  return integer_constant_of(0, longint_def, false);
}

tnode* tinlinenode::check_types() {
  if (left != nullptr) {
    if (left->nodetype == callparan)
      static_cast<tcallparanode*>(left)->check_list_types();
    else
      run_type_check(left);
  }
  tnode* result = nullptr;
  // A built-in asked for as a constant skips its rule and goes straight to try_simplify, so the
  // rules below never see such a node.
  if (!inlinenodeflags.contains(inf_inlineconst)) result = check_by_number();
  // Folding runs on a node that is kept. A replacement is returned as it stands, and after an
  // error the arguments may have types the folding does not expect.
  if (result == nullptr && !error_already_shown) result = try_simplify(false);
  return result;
}

// A nil answer means the node stays and try_simplify gets its turn. Several cases, such as Chr and
// Ord, set no resultdef and leave the outcome to that folding step.
tnode* tinlinenode::check_by_number() {
  switch (inlinenumber) {
    case in_lo_word: case in_hi_word: case in_lo_long: case in_hi_long:
    case in_lo_qword: case in_hi_qword:
      return check_lo_hi();
    case in_ord_x:
      return check_ord();
    case in_length_x:
      return check_length();
    case in_chr_byte:
      set_variable_state(operand_slot(), vs_read, must_be_valid);
      return nullptr;
    case in_write_x: case in_writeln_x: case in_read_x: case in_readln_x:
    case in_writestr_x: case in_readstr_x:
      return check_read_write(this);
    case in_concat_x:
      return check_concat(this);
    case in_assigned_x:
      return check_assigned();
    case in_str_x_string:
      return check_str(this);
    case in_ofs_x:
      // This case has no return and relies on report_internal_error not coming back; otherwise
      // control would run on into the SizeOf rule. The Finalize and Initialize case further down
      // is built the same way.
      report_internal_error(ie_ofs_inline_node);
    case in_sizeof_x:
      return check_sizeof();
    case in_typeof_x:
      return check_typeof();
    case in_val_x:
      return check_val(this);
    case in_low_x: case in_high_x:
      return check_low_high();
    case in_seg_x:
      return check_seg();
    case in_pred_x: case in_succ_x:
      return check_pred_succ();
    case in_reset_typedfile: case in_rewrite_typedfile: case in_reset_typedfile_name:
    case in_rewrite_typedfile_name:
      return check_typed_reset_rewrite(this);
    case in_settextbuf_file_x:
      return check_settextbuf(this);
    case in_inc_x: case in_dec_x:
      return check_inc_dec(this);
    case in_include_x_y: case in_exclude_x_y:
      return check_include_exclude(this);
    case in_assert_x_y:
      return check_assert(this);
    case in_typeinfo_x:
      return check_typeinfo();
    case in_setlength_x:
      return check_setlength(this);
    case in_finalize_x: case in_initialize_x:
      report_internal_error(ie_finalize_initialize_inline_node);
    case in_new_x:
      return check_new(this);
    case in_copy_x:
      return check_copy(this);
    case in_slice_x:
      return check_slice();
    case in_unaligned_x: case in_aligned_x:
      resultdef = left->resultdef;
      return nullptr;
    case in_get_frame: case in_get_caller_addr: case in_get_caller_frame:
      resultdef = void_pointer;
      return nullptr;
    case in_pack_x_y_z: case in_unpack_x_y_z:
      return check_pack_unpack(this);
    case in_abs_long: case in_ror_x: case in_rol_x: case in_sar_x:
      set_variable_state(operand_slot(), vs_read, must_be_valid);
      resultdef = operand_slot()->resultdef;
      return nullptr;
    case in_ror_x_y: case in_rol_x_y: case in_sar_x_y:
      mark_chain_values_read(2);
      // The chain holds the last argument first: for a rotation of x by 3, position 1 is the count
      // 3 and position 2 is x. The result has the type of x, whatever integer type the count has.
      resultdef = chain_value_slot(2)->resultdef;
      return nullptr;
    case in_objc_selector_x: {
      tnode* selector = left;
      // The new node takes over the subtree, so left is cleared; otherwise this node and its
      // replacement would both hold it. The protocol case does the same.
      left = nullptr;
      return new tobjcselectornode(ctor_node_create{}, selector);
    }
    case in_objc_protocol_x: {
      tnode* protocol = left;
      left = nullptr;
      return new tobjcprotocolnode(ctor_node_create{}, protocol);
    }
    case in_objc_encode_x:
      return check_objc_encode();
    case in_bsf_x: case in_bsr_x:
      return check_bit_scan();
    case in_default_x:
      return check_default(this);
    case in_box_x:
      return check_box(this);
    case in_unbox_x_y:
      return check_unbox(this);
    case in_popcnt_x:
      return check_popcnt();
    case in_insert_x_y_z:
      return check_insert(this);
    case in_delete_x_y_z:
      return check_delete(this);
    case in_and_assign_x_y: case in_or_assign_x_y: case in_xor_assign_x_y:
    case in_sar_assign_x_y: case in_shl_assign_x_y: case in_shr_assign_x_y:
    case in_rol_assign_x_y: case in_ror_assign_x_y:
      return check_op_assign(this);
    case in_neg_assign_x: case in_not_assign_x:
      return check_unary_op_assign(this);
    case in_gettypekind_x:
      set_variable_state(operand_slot(), vs_read, must_be_valid);
      // The cached definition is used when it is set; otherwise the type is looked up by name in
      // the system unit.
      resultdef = ttypekind_def != nullptr
                      ? ttypekind_def
                      : static_cast<ttypesym*>(lookup_system_type("TTYPEKIND"))->type_def;
      return nullptr;
    case in_volatile_x:
      resultdef = left->resultdef;
      // The operand is kept out of registers, because an access to a volatile variable has to
      // reach memory.
      forbid_register_allocation_simple(operand_slot(),
                                        tregableinfoflags{ra_addr_regable, ra_addr_taken});
      return nullptr;
    case in_ismanagedtype_x: case in_isconstvalue_x:
      set_variable_state(operand_slot(), vs_read, must_be_valid);
      resultdef = boolean_def;
      return nullptr;
    case in_prefetch_var:
      resultdef = void_def;
      return nullptr;
    case in_trunc_real: case in_round_real:
      return check_trunc_round();
    case in_frac_real: case in_int_real: case in_exp_real: case in_cos_real:
    case in_arctan_real: case in_ln_real: case in_sin_real: {
      tnode*& operand = operand_slot();
      set_variable_state(operand, vs_read, must_be_valid);
      // A constant argument is left unconverted so that the folding finds an ordinal or real
      // constant directly in the operand. The result type is Double either way.
      if (!is_constant_number(operand)) insert_implicit_conversion(operand, s64real_def);
      resultdef = s64real_def;
      return nullptr;
    }
    case in_pi_real:
      resultdef = s64real_def;
      return nullptr;
    case in_abs_real: case in_sqr_real: case in_sqrt_real: {
      tnode*& operand = operand_slot();
      set_variable_state(operand, vs_read, must_be_valid);
      // Unlike the group above, these take their result type from the adjusted argument: a true
      // real can keep its own kind, while an integer variable is converted and gives Double.
      resultdef = adjust_float_argument(operand, true_real_kinds);
      return nullptr;
    }
    case in_fma_single: case in_fma_double: case in_fma_extended: case in_fma_float128:
      mark_chain_values_read(3);
      resultdef = chain_value_slot(1)->resultdef;
      return nullptr;
    case in_max_single: case in_max_double: case in_min_single: case in_min_double:
    case in_min_dword: case in_min_longint: case in_max_dword: case in_max_longint:
    case in_min_qword: case in_min_int64: case in_max_qword: case in_max_int64:
      mark_chain_values_read(2);
      resultdef = chain_value_slot(1)->resultdef;
      return nullptr;
    case in_atomic_inc: case in_atomic_dec: case in_atomic_xchg: case in_atomic_cmp_xchg:
      return check_atomic(this);
    default:
      return check_unknown();
  }
}

// Fewer arguments than count end in the internal error of chain_value_slot, so count must be the
// number the built-in requires.
void tinlinenode::mark_chain_values_read(int32_t count) {
  for (int32_t position = 1; position <= count; ++position)
    set_variable_state(chain_value_slot(position), vs_read, must_be_valid);
}

tnode* tinlinenode::check_lo_hi() {
  // Turbo Pascal and Delphi define Lo and Hi as giving a byte, whereas here a wider operand gives
  // a wider half. Users of those modes get a message about the difference.
  const bool wide = inlinenumber == in_lo_long || inlinenumber == in_hi_long ||
                    inlinenumber == in_lo_qword || inlinenumber == in_hi_qword;
  if (wide && (active_settings.mode_switch_set.contains(m_tp7) ||
               active_settings.mode_switch_set.contains(m_delphi)))
    emit_message_guarded(msg_type_lo_hi_dword_qword_returns_the);
  tnode*& argument = operand_slot();
  set_variable_state(argument, vs_read, must_be_valid);
  if (!def_is_integer(argument->resultdef)) report_not_integer(argument);
  // The result is half as wide as the operand: a byte for a word, a word for a 32-bit value and 32
  // bits for a 64-bit one. It is set even after the message above, so the node still has a type.
  switch (inlinenumber) {
    case in_lo_word: case in_hi_word:
      resultdef = byte_def;
      break;
    case in_lo_long: case in_hi_long:
      resultdef = word_def;
      break;
    default:
      resultdef = ulong_def;
      break;
  }
  return nullptr;
}

tnode* tinlinenode::check_ord() {
  tnode*& argument = operand_slot();
  set_variable_state(argument, vs_read, must_be_valid);
  const tdef* def = argument->resultdef;
  // Pointers pass in Mac mode alone. An undefined type passes because it may stand for a generic
  // parameter whose real type is not known yet.
  const bool accepted =
      def_is_ordinal(def) || def->kind == enumdef || def->kind == undefineddef ||
      (def->kind == pointerdef && active_settings.mode_switch_set.contains(m_mac));
  if (!accepted) emit_message_guarded(msg_type_ordinal_expression_expected);
  return nullptr;
}

tnode* tinlinenode::check_length() {
  tdef* def = left->resultdef;
  const bool static_or_open_array = def->kind == arraydef && !def_is_dynamic_array(def);
  // The length of a static array or a character follows from the type, and that of an open array
  // from its hidden high parameter, so the contents need not be set. A dynamic array or a string
  // has to be read to learn its length.
  set_variable_state(left, vs_read,
                     static_or_open_array || def->kind == orddef ? no_state_flags : must_be_valid);
  switch (def->kind) {
    case arraydef:
      if (def_is_open_array(def) || def_is_array_of_const(def)) {
        if (left->nodetype != loadn) report_internal_error(ie_inline_high_without_load);
        // The hidden parameter holds the highest index, counted from 0. For five elements it is 4,
        // and the added 1 gives the length 5.
        return taddnode_impl->create(ctor_node_create{}, addn,
                                     make_high_parameter_load(loaded_symbol(left)),
                                     integer_constant_of(1, native_sint_def, false));
      }
      break;
    case pointerdef:
      if (def_is_pchar(def) || def_is_pwidechar(def)) {
        tnode* argument = left;
        // The argument moves into the call, which becomes the replacement and has the runtime
        // library count up to the terminator.
        left = nullptr;
        return tcallnode_impl->create(
            ctor_node_create_compiler_routine_call{},
            def_is_pchar(def) ? "zek_pchar_length" : "zek_pwidechar_length",
            tcallparanode_impl->create(ctor_node_create{}, argument, nullptr));
      }
      emit_message_guarded(msg_type_type_mismatch);
      break;
    case orddef:
      if (!def_is_char(def) && !def_is_widechar(def)) emit_message_guarded(msg_type_type_mismatch);
      break;
    case stringdef:
      // Length of a string converted to a string of the same width is the
      // length of the original.
      if (left->nodetype == typeconvn) {
        // A conversion between widths has to stay, because it can change the number of units: an é
        // takes two bytes in UTF-8 but one 16-bit unit in a UnicodeString.
        const tnode* operand = static_cast<ttypeconvnode*>(left)->left;
        if (operand != nullptr && def_is_string(operand->resultdef) &&
            def_is_wide_or_unicode_string(operand->resultdef) ==
                def_is_wide_or_unicode_string(def))
          drop_conversion(left);
      }
      break;
    case variantdef:
      insert_implicit_conversion(left, ansistring_def_for_code_page());
      break;
    case undefineddef:
      if (!current_routine_is_generic()) emit_message_guarded(msg_type_type_mismatch);
      break;
    default:
      emit_message_guarded(msg_type_type_mismatch);
      break;
  }
  // The type is read from left again instead of from def, because the switch may have dropped or
  // inserted a conversion. A ShortString that was converted to AnsiString is a ShortString again
  // here and gives a byte, which is enough for its greatest length of 255.
  resultdef = def_is_shortstring(left->resultdef) ? byte_def : size_sint_def;
  return nullptr;
}

tnode* tinlinenode::check_sizeof() {
  set_variable_state(left, vs_read, no_state_flags);
  tdef* def = left->resultdef;
  // Asks whether a value parameter of this type would come with a hidden high parameter under the
  // current routine's calling convention. If so, the size is not known from the type and must be
  // computed at run time from that parameter.
  if (def->kind != undefineddef && current_procinfo != nullptr &&
      current_procinfo->procdef != nullptr && parameter_manager != nullptr &&
      parameter_manager->passes_hidden_high_parameter(
          vs_value, def, current_procinfo->procdef->calling_convention)) {
    if (left->nodetype != loadn) report_internal_error(ie_sizeof_open_array_not_load);
    tnode* high = make_high_parameter_load(loaded_symbol(left));
    if (high != nullptr) {
      // Builds the element count, then scales it by the element size. With a high value of 9 and
      // 4-byte elements this is (9 + 1) * 4 = 40. For one-byte elements the count is already the
      // size, so no multiplication is added.
      tnode* tree = taddnode_impl->create(ctor_node_create{}, addn, high,
                                          integer_constant_of(1, size_sint_def, false));
      if (def->kind == arraydef) {
        auto* array = static_cast<tarraydef*>(def);
        if (!array->array_options.contains(ado_IsBitPacked)) {
          const int64_t element_size = array->element_byte_size();
          if (element_size != 1)
            tree = taddnode_impl->create(ctor_node_create{}, muln, tree,
                                         integer_constant_of(element_size, size_sint_def, true));
        } else if (array->element_bit_size() != 8) {
          // Bit-packed elements cannot be scaled by a whole number of bytes, so the count tree is
          // thrown away and the size comes from the array type. That needs fixed bounds, hence the
          // demand for a constant. With 8-bit elements the count equals the size and the tree is
          // kept.
          if (tree->nodetype != ordconstn) report_internal_error(ie_sizeof_bitpacked_tree);
          delete tree;
          tree = integer_constant_of(array->byte_size(), size_sint_def, true);
        }
      }
      return tree;
    }
    return nullptr;
  }
  resultdef = size_sint_def;
  return nullptr;
}

tnode* tinlinenode::check_typeof() {
  run_type_check(left);
  set_variable_state(left, vs_read, no_state_flags);
  const tdef* def = left->resultdef;
  // TypeOf answers the address of the virtual method table, and an object type without one has no
  // such address to give.
  if (def->kind == objectdef &&
      !static_cast<const tobjectdef*>(def)->object_options.contains(oo_has_vmt))
    emit_message(msg_type_typeof_can_only_be_used_on);
  resultdef = void_pointer;
  return nullptr;
}

tnode* tinlinenode::check_low_high() {
  tdef* def = left->resultdef;
  const bool high = inlinenumber == in_high_x;
  switch (def->kind) {
    case arraydef:
      set_variable_state(left, vs_read, no_state_flags);
      // Low needs nothing beyond the type, so it is left to the folding. High goes on, because
      // open and dynamic arrays know their upper bound at run time only.
      if (!high) break;
      if (def_is_open_array(def) || def_is_array_of_const(def)) {
        if (left->nodetype != loadn) report_internal_error(ie_inline_high_without_load);
        return make_high_parameter_load(loaded_symbol(left));
      }
      resultdef = size_sint_def;
      break;
    case stringdef: {
      if (!high) {
        set_variable_state(left, vs_read, no_state_flags);
        break;
      }
      const tstringtype kind = static_cast<tstringdef*>(def)->string_kind;
      if (def_is_open_shortstring(def)) {
        set_variable_state(left, vs_read, no_state_flags);
        if (left->nodetype != loadn) report_internal_error(ie_inline_high_without_load);
        return make_high_parameter_load(loaded_symbol(left));
      }
      if (kind == st_ansistring || kind == st_widestring || kind == st_unicodestring) {
        // High of a long string is its length: for "abc" it is 3, or 2 with zero-based strings,
        // where the last index is one less. The argument moves into the new Length node, whose own
        // type check then applies to it.
        tnode* argument = left;
        left = nullptr;
        tnode* length = create_inline_node(in_length_x, false, argument);
        if (active_settings.local_switch_set.contains(cs_zerobasedstrings))
          length = taddnode_impl->create(ctor_node_create{}, subn, length,
                                         integer_constant_of(1, native_sint_def, false));
        return length;
      }
      break;
    }
    case orddef: case enumdef: case setdef: case undefineddef:
      break;
    default:
      emit_message_guarded(msg_type_type_mismatch);
      break;
  }
  return nullptr;
}

tnode* tinlinenode::check_pred_succ() {
  set_variable_state(left, vs_read, must_be_valid);
  resultdef = left->resultdef;
  if (!def_is_ordinal(resultdef)) {
    // An undefined type or a generic constraint may still turn out to be ordinal, so no message is
    // given for it.
    if (resultdef->kind != undefineddef && !resultdef->def_options.contains(df_genconstraint))
      emit_message_guarded(msg_type_ordinal_expression_expected);
    return nullptr;
  }
  // In ISO 7185 and Extended Pascal the value of an expression of a
  // subrange type has the subrange's host type: Pred of the subrange's
  // lowest value is a value, checked only where it is stored.
  if ((active_settings.mode_switch_set.contains(m_iso) ||
       active_settings.mode_switch_set.contains(m_extpas)) &&
      !flags.contains(nf_internal)) {
    tdef* host = subrange_host_type(resultdef);
    // With the subrange 1..10, Pred of 1 is 0, which LongInt can hold but the subrange cannot. The
    // operand is converted as well as the result type, so that both agree. Nodes marked
    // nf_internal keep the subrange type.
    if (host != resultdef) {
      insert_internal_conversion(operand_slot(), host);
      resultdef = host;
    }
  }
  // In an enumeration with a = 1 and b = 5, Succ(a) would be 2, a number that names no element.
  // Delphi mode allows this, and nodes made by the compiler are exempt.
  if (resultdef->kind == enumdef &&
      static_cast<tenumdef*>(resultdef)->root_enum()->has_value_gaps &&
      !active_settings.mode_switch_set.contains(m_delphi) && !flags.contains(nf_internal))
    emit_message_guarded(msg_type_succ_or_pred_on_enums_with);
  return nullptr;
}

tnode* tinlinenode::check_assigned() {
  tnode*& argument = chain_value_slot(1);
  tdef* def = argument->resultdef;
  // A method pointer is more than one address. It is viewed as the system unit's TMethod record
  // and just its Code field is tested, so a leftover data pointer does not make it count as
  // assigned.
  if (def->kind == procvardef && !static_cast<tabstractprocdef*>(def)->is_address_only()) {
    tdef* method = static_cast<ttypesym*>(lookup_system_type("TMETHOD"))->type_def;
    const TSymtable* fields = method->own_symtable(gs_record);
    tsym* code = fields != nullptr ? fields->find_symbol("CODE") : nullptr;
    if (code == nullptr) report_internal_error(ie_inline_method_code_missing);
    insert_explicit_conversion(argument, method);
    argument = tsubscriptnode_impl->create(ctor_node_create{}, code, argument);
    if (left->nodetype == callparan) {
      // The parameter node was checked while it still held the whole method pointer. Its type is
      // cleared before the list is checked again, so that it is worked out anew from the Code
      // field.
      left->resultdef = nullptr;
      static_cast<tcallparanode*>(left)->check_list_types();
    } else {
      run_type_check(left);
    }
  }
  set_variable_state(chain_value_slot(1), vs_read, must_be_valid);
  resultdef = boolean_def;
  return nullptr;
}

tnode* tinlinenode::check_typeinfo() {
  const tdef* def = left->resultdef;
  // An enumeration with gaps has no type information to point to. When the operand names a generic
  // parameter the message is held back, since the type seen here need not be the one used in the
  // end.
  const bool generic_parameter =
      left->nodetype == typen && static_cast<const ttypenode*>(left)->type_sym != nullptr &&
      static_cast<const ttypenode*>(left)->type_sym->sym_options.contains(sp_generic_para);
  if (def->kind == enumdef && static_cast<const tenumdef*>(def)->root_enum()->has_value_gaps &&
      !generic_parameter)
    emit_message_guarded(msg_type_no_type_info_available_for_this);
  set_variable_state(left, vs_read, must_be_valid);
  resultdef = void_pointer;
  return nullptr;
}

// Slice's chain is built in source order: node 1 is the array, node 2 the
// count.
tnode* tinlinenode::check_slice() {
  tcallparanode* array_node = chain_node(1);
  tcallparanode* count_node = chain_node(2);
  if (array_node == nullptr || count_node == nullptr)
    report_internal_error(ie_inline_argument_missing);
  tdef* def = array_node->left->resultdef;
  resultdef = def;
  if (def->kind == arraydef) {
    // Elements of a bit-packed array need not start at a byte boundary, so a part of one cannot be
    // passed on as an ordinary array. The position reported is that of the argument at fault, not
    // of the whole call.
    if (static_cast<tarraydef*>(def)->array_options.contains(ado_IsBitPacked))
      emit_message_guarded_at_2args(array_node->fileposinfo,
                                    msg_type_incompatible_type_for_arg_no_got_error_4063, "1",
                                    def->qualified_type_name());
  } else {
    emit_message_guarded_at(array_node->fileposinfo, msg_type_type_mismatch);
  }
  if (!def_is_integer(count_node->left->resultdef))
    emit_message_guarded_at_1arg(count_node->fileposinfo,
                                 msg_type_integer_expression_expected_but_got,
                                 count_node->left->resultdef->qualified_type_name());
  return nullptr;
}

tnode* tinlinenode::check_bit_scan() {
  tnode*& argument = operand_slot();
  set_variable_state(argument, vs_read, must_be_valid);
  if (!def_is_integer(argument->resultdef)) report_not_integer(argument);
  // The result is 64 bits wide for a 64-bit operand and 32 bits for narrower ones. It is set even
  // when the operand was rejected above.
  resultdef = is_64bit_integer(argument->resultdef) ? qword_def : ulong_def;
  return nullptr;
}

tnode* tinlinenode::check_popcnt() {
  tnode*& argument = operand_slot();
  set_variable_state(argument, vs_read, must_be_valid);
  if (!def_is_integer(argument->resultdef)) report_not_integer(argument);
  resultdef = argument->resultdef;
  return nullptr;
}

tnode* tinlinenode::check_trunc_round() {
  tnode*& operand = operand_slot();
  set_variable_state(operand, vs_read, must_be_valid);
  // The masks differ in currency. Trunc may unwrap a converted currency operand, because
  // whole-number division cuts off the fraction just as Trunc does. Round cannot be done that way,
  // so its operand keeps the conversion to a real.
  adjust_float_argument(operand,
                        inlinenumber == in_trunc_real ? all_float_kinds : all_but_currency);
  // The marked operand stands for the stored integer, which is the amount times 10000. For 12.3456
  // that is 123456, and 123456 div 10000 gives 12. The operand is copied because this node still
  // holds the original.
  if (inlinenumber == in_trunc_real && def_is_currency(operand->resultdef) &&
      operand->flags.contains(nf_is_currency))
    return taddnode_impl->create(
        ctor_node_create{}, divn,
        ttypeconvnode_impl->create(ctor_node_create_internal{}, operand->copy_tree(), int64_def),
        create_integer_constant(constexpr_from_int64(10000)));
  // A Comp value is a whole number already, so Trunc and Round both come down to a conversion to
  // Int64.
  if (def_is_comp(operand->resultdef))
    return ttypeconvnode_impl->create(ctor_node_create_internal{}, operand->copy_tree(), int64_def);
  resultdef = int64_def;
  return nullptr;
}

tnode* tinlinenode::check_objc_encode() {
  std::string encoding;
  tdef* failing = nullptr;
  // On failure the message names the inner type that could not be encoded, if one was found, and
  // the whole type otherwise. A string constant is still answered, so the caller gets a
  // replacement in either case.
  if (!objc_type_encoding_of_def(left->resultdef, encoding, failing))
    emit_message_1arg(msg_type_the_type_is_not_supported_for,
                      (failing != nullptr ? failing : left->resultdef)->qualified_type_name());
  return tstringconstnode_impl->create(ctor_node_create_from_buffer{}, encoding.data(),
                                       static_cast<int32_t>(encoding.size()), nullptr);
}
