// The first pass of the conversion node: where the code generator is to
// leave the converted value, or the simpler nodes (mostly runtime-helper
// calls) that replace the conversion; and the node's write marking and
// comparison.

#include <cstdint>
#include <string>
#include <utility>

#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

namespace {

// The cast is unchecked, so the caller must already know that the definition is a tstoreddef.
// first_pass uses it to ask the result type about register fitness.
tstoreddef* stored(tdef* def) { return static_cast<tstoreddef*>(def); }

bool is_memory_location(TCGLoc loc) { return loc == LOC_REFERENCE || loc == LOC_CREFERENCE; }

// lower_int_2_int uses this test to send such an operand to a register of its own even when the
// conversion does not widen it.
bool is_subset_location(TCGLoc loc) {
  return loc == LOC_SUBSETREG || loc == LOC_CSUBSETREG || loc == LOC_SUBSETREF ||
         loc == LOC_CSUBSETREF;
}

}  // namespace

// ---------------------------------------------------------------------------
// The first pass

tnode* ttypeconvnode::first_pass() {
  if (warn_pointer_to_signed)
    emit_message_guarded(msg_type_converting_pointers_to_signed_integers_may);
  // The operand goes first because nearly every lowering below decides from left->expectloc. After
  // an error that location cannot be relied on, so the pass stops and leaves the node in place.
  run_first_pass(left);
  if (error_already_shown) return nullptr;
  // This is the default location. Most lowerings overwrite it, but the narrowing branch of
  // lower_int_2_bool returns without setting one and relies on it.
  expectloc = left->expectloc;
  if (flags.contains(nf_explicit)) {
    // A value reinterpreted through memory cannot stay in a register.
    tstoreddef* target = stored(resultdef);
    // Two cases force the operand into memory: a target that fits no register and is no implicit
    // pointer, and a float read as something else. An explicit cast from Double to Int64 fails the
    // first test, since Int64 can fit an integer register, and is caught by the second.
    if ((!target->fits_integer_register() && !target->fits_fpu_register() &&
         !target->is_implicit_pointer_value()) ||
        (left->resultdef->kind == floatdef && resultdef->kind != floatdef))
      forbid_register_allocation_simple(left, tregableinfoflags{ra_addr_regable});
  }
  // A null result keeps this node, with expectloc telling where its value will be. Any other
  // result is the tree that takes its place.
  return first_pass_by_kind(convtype);
}

// ---------------------------------------------------------------------------
// Lowerings that only say where the value is

tnode* ttypeconvnode::lower_nothing() {
  expectloc = left->expectloc;
  return nullptr;
}

tnode* ttypeconvnode::lower_cstring_2_pchar() {
  expectloc = LOC_REGISTER;
  return nullptr;
}

tnode* ttypeconvnode::lower_ansistring_2_pchar() {
  expectloc = LOC_REGISTER;
  return nullptr;
}

tnode* ttypeconvnode::lower_nil_2_methodprocvar() {
  expectloc = LOC_REGISTER;
  return nullptr;
}

tnode* ttypeconvnode::lower_string_2_chararray() {
  expectloc = left->expectloc;
  return nullptr;
}

// The result is the memory the pointer refers to, so it is a reference wherever the pointer itself
// is held. mark_written makes an exception for this same kind.
tnode* ttypeconvnode::lower_pointer_2_array() {
  expectloc = LOC_REFERENCE;
  return nullptr;
}

tnode* ttypeconvnode::lower_array_2_pointer() {
  // The pointer produced is the address of the array, and an array kept in a register would have
  // none.
  forbid_register_allocation_simple(left, tregableinfoflags{ra_addr_regable});
  expectloc = LOC_REGISTER;
  return nullptr;
}

tnode* ttypeconvnode::lower_char_2_string() {
  expectloc = LOC_REFERENCE;
  // The code generator builds the short string in a temp of its own.
  if (def_is_shortstring(resultdef) && current_procinfo != nullptr)
    current_procinfo->add_estimated_temp_size(256);
  return nullptr;
}

tnode* ttypeconvnode::lower_real_2_real() {
  // Only the result type decides here; the location of the operand plays no part.
  expectloc = float_in_vector_registers(resultdef) ? LOC_MMREGISTER : LOC_FPUREGISTER;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Kinds whose type check always replaces the node

tnode* ttypeconvnode::lower_cchar_2_pchar() {
  // There is no return statement here or in the next three routines, so they depend on
  // report_internal_error never coming back.
  report_internal_error(ie_typeconv_cchar_2_pchar_left);
}
tnode* ttypeconvnode::lower_cstring_2_int() {
  report_internal_error(ie_typeconv_cstring_2_int_left);
}
tnode* ttypeconvnode::lower_arrayconstructor_2_set() {
  report_internal_error(ie_typeconv_arrayconstructor_2_set_left);
}
tnode* ttypeconvnode::lower_cord_2_pointer() {
  report_internal_error(ie_typeconv_cord_2_pointer_left);
}

// ---------------------------------------------------------------------------
// Ordinals and booleans

tnode* ttypeconvnode::lower_int_2_int() {
  expectloc = left->expectloc;
  // A void operand has no meaningful size to compare, so its location is passed on before the
  // sizes are read.
  if (def_is_void(left->resultdef)) return nullptr;
  const int64_t from_size = left->resultdef->byte_size();
  const int64_t to_size = resultdef->byte_size();
  // Widening needs a register unless the operand is already in one: a LongInt in memory converted
  // to Int64 gives 8 > 4 and LOC_REGISTER. Narrowing an Int64 in memory to LongInt matches neither
  // branch and is read where it lies. A narrowed LOC_CREGISTER operand gets a register of its own
  // instead of sharing the variable's.
  if (left->expectloc != LOC_REGISTER &&
      (to_size > from_size || is_subset_location(left->expectloc)))
    expectloc = LOC_REGISTER;
  else if (left->expectloc == LOC_CREGISTER && to_size < from_size)
    expectloc = LOC_REGISTER;
  return nullptr;
}

namespace {

// An explicit cast between types of one size reads the operand where it is.
bool keeps_operand_location(const ttypeconvnode* node) {
  // All three conditions must hold. Operands in LOC_JUMP or LOC_FLAGS fail the last one, which
  // sends the callers on to choose a register.
  const TCGLoc loc = node->left->expectloc;
  return node->flags.contains(nf_explicit) &&
         node->resultdef->byte_size() == node->left->resultdef->byte_size() &&
         (loc == LOC_CREGISTER || loc == LOC_CREFERENCE || loc == LOC_REFERENCE);
}

}  // namespace

tnode* ttypeconvnode::lower_bool_2_int() {
  expectloc = keeps_operand_location(this) ? left->expectloc : LOC_REGISTER;
  return nullptr;
}

tnode* ttypeconvnode::lower_int_2_bool() {
  if (keeps_operand_location(this)) {
    expectloc = left->expectloc;
    return nullptr;
  }
  // An operand of 8 bytes or less skips this branch, since 8 > 8 is false, and ends in
  // LOC_REGISTER.
  const int64_t from_size = left->resultdef->byte_size();
  if (!def_is_boolean(left->resultdef) && from_size > 8 && from_size != resultdef->byte_size() &&
      def_is_c_boolean(resultdef)) {
    // A value wider than the code generator tests is narrowed first; the
    // location stays the one the operand gave.
    left = ttypeconvnode_impl->create(ctor_node_create_internal{}, left, longint_def);
    run_first_pass(left);
    return nullptr;
  }
  expectloc = LOC_REGISTER;
  return nullptr;
}

tnode* ttypeconvnode::lower_bool_2_bool() {
  const TCGLoc loc = left->expectloc;
  // A condition still held as flags or jumps can be passed on unchanged unless the target is a C
  // boolean. In that case both routes below end in LOC_REGISTER, because keeps_operand_location
  // accepts neither location.
  if ((loc == LOC_JUMP || loc == LOC_FLAGS) && !def_is_c_boolean(resultdef)) {
    expectloc = loc;
    return nullptr;
  }
  if (resultdef->byte_size() == left->resultdef->byte_size() &&
      def_is_c_boolean(resultdef) == def_is_c_boolean(left->resultdef))
    return lower_bool_2_int();
  // Different sizes, or a mix of Pascal and C booleans, are treated like an integer tested for
  // truth. A one-byte Pascal boolean going to a one-byte C boolean therefore comes here despite
  // the equal sizes.
  return lower_int_2_bool();
}

// ---------------------------------------------------------------------------
// Routines

tnode* ttypeconvnode::lower_proc_2_procvar() {
  auto* target = dynamic_cast<tabstractprocdef*>(resultdef);
  if (target != nullptr && target->param_level() > 2 && current_procinfo != nullptr) {
    // A nested routine variable carries the frame of the routine that
    // makes it.
    const auto* routine = dynamic_cast<const tabstractprocdef*>(left->resultdef);
    // An anonymous routine does not force a stack frame unless the target carries
    // po_delphi_nested_cc; any other routine does.
    const bool anonymous = routine != nullptr && routine->proc_options.contains(po_anonymous);
    if (!anonymous || target->proc_options.contains(po_delphi_nested_cc))
      current_procinfo->flags.include(pi_needs_stackframe);
  }
  // A plain code address fits a register. A target that holds more than that stays where the
  // operand is.
  expectloc = target == nullptr || target->is_plain_code_address_for_target() ? LOC_REGISTER
                                                                              : left->expectloc;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Characters and strings

tnode* ttypeconvnode::lower_char_2_chararray() {
  // With a single byte there is nothing to pad, so the character already has the form of the
  // array.
  if (resultdef->byte_size() == 1) {
    expectloc = left->expectloc;
    return nullptr;
  }
  // Through a short string, whose conversion to the array pads it.
  insert_implicit_conversion(left, shortstring_def);
  insert_implicit_conversion(left, resultdef);
  tnode* result = left;
  // The operand now belongs to the returned tree, so this node must let go of it. The other
  // lowerings that return a replacement do the same.
  left = nullptr;
  return result;
}

tnode* ttypeconvnode::lower_char_2_char() {
  // Only the two mixed pairs have a helper. Two characters of the same width should not get this
  // far and end in an internal error.
  const char* helper = nullptr;
  const tdef* from = left->resultdef;
  if (def_is_char(resultdef) && def_is_widechar(from))
    helper = "zek_uchar_to_char";
  else if (def_is_widechar(resultdef) && def_is_char(from))
    helper = "zek_char_to_uchar";
  else
    report_internal_error(ie_typeconv_char_pair);
  tnode* operand = left;
  left = nullptr;
  tnode* call = tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, helper,
                                       call_argument(operand, nullptr));
  run_first_pass(call);
  return call;
}

tnode* ttypeconvnode::lower_string_2_string() {
  const auto* from = static_cast<const tstringdef*>(left->resultdef);
  const auto* to = static_cast<const tstringdef*>(resultdef);
  // The name is put together from both string kinds, source first, so each pair that arrives here
  // needs a runtime routine with exactly that name.
  std::string helper = "zek_";
  helper += from->helper_name_part();
  helper += "_to_";
  helper += to->helper_name_part();
  tnode* operand = left;
  left = nullptr;
  // The helper writes a short string into a temp.
  if (to->string_kind == st_shortstring)
    return create_helper_result_block(resultdef, helper, {operand});
  tnode* arguments = call_argument(operand, nullptr);
  // An ansistring result needs to know its code page, which goes in front of the string argument.
  // A longstring source is the exception and passes the string alone.
  if (to->string_kind == st_ansistring && from->string_kind != st_longstring) {
    tnode* code_page = tordconstnode_impl->create(
        ctor_node_create{}, constexpr_from_int64(to->code_page_or_zero()), word_def, true);
    arguments = call_argument(code_page, arguments);
  }
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call_typed{}, helper, arguments,
                                resultdef);
}

// ---------------------------------------------------------------------------
// Sets

tnode* ttypeconvnode::lower_set_to_set() {
  // A constant set only takes on the new type; no code is needed to move its elements.
  if (left->nodetype == setconstn) {
    tnode* result = left;
    left = nullptr;
    result->resultdef = resultdef;
    return result;
  }
  const auto* from = static_cast<const tsetdef*>(left->resultdef);
  const auto* to = static_cast<const tsetdef*>(resultdef);
  // Equal size and equal base mean the same layout, so the operand can stand in for the
  // conversion.
  if (from->byte_size() == to->byte_size() && from->set_base == to->set_base) {
    tnode* result = left;
    left = nullptr;
    return result;
  }
  tdef* from_def = left->resultdef;
  tnode* operand = left;
  left = nullptr;
  // Held until handed over: a missing helper ends the compile half-way.
  const tnode_slot_guard<tnode> operand_guard(operand);
  // The lambda empties the operand slot as it hands the node to the assignment, and the finished
  // block then refills it. The guard watches that same slot, so it covers the block as well.
  if (!is_memory_location(operand->expectloc)) {
    // The helper reads the set from memory.
    operand = temp_block(from_def, false, [&operand](tnode* destination) {
      return tassignmentnode_impl->create(ctor_node_create{}, destination,
                                          std::exchange(operand, nullptr));
    });
    run_first_pass(operand);
  }
  // The type is signed because the base difference passed below can be negative.
  auto number = [](int64_t value) {
    return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value),
                                      native_sint_def, false);
  };
  return temp_block(resultdef, true, [&](tnode* destination) {
    // The first argument is the distance between the two bases in bytes: a source base of 16 and a
    // target base of 8 give 2 - 1 = 1, and the reverse gives -1. The order of this list has to
    // match the parameters of zek_varset_load.
    tnode* arguments = call_argument(
        number(from->set_base / 8 - to->set_base / 8),
        call_argument(number(to->byte_size()),
                      call_argument(destination,
                                    call_argument(number(from->byte_size()),
                                                  call_argument(std::exchange(operand, nullptr),
                                                                nullptr)))));
    return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_varset_load",
                                  arguments);
  });
}

// ---------------------------------------------------------------------------
// Classes to interfaces

tnode* ttypeconvnode::lower_class_2_intf() {
  // This location matters only for etStandard, since the other entry kinds return a replacement
  // tree.
  expectloc = LOC_REGISTER;
  const TImplementedInterface* entry = implementing_entry(left->resultdef, resultdef);
  if (entry == nullptr) report_internal_error(ie_typeconv_interface_entry_missing);
  switch (entry->entry_kind) {
    case etStandard:
      // The code generator adds the interface's offset to the instance.
      return nullptr;
    case etFieldValue:
    case etFieldValueClass: {
      if (!is_pascal_interface_def(resultdef))
        report_internal_error(ie_typeconv_field_interface_kind);
      auto* property = dynamic_cast<tpropertysym*>(entry->getter_sym);
      tpropaccesslist* read = nullptr;
      if (property == nullptr || !property->find_access_list(palt_read, read))
        report_internal_error(ie_typeconv_interface_getter_missing);
      tnode* result = left;
      left = nullptr;
      // The read path of the property is applied to the instance, turning it into an access to the
      // value that supplies the interface.
      nodes_from_access_list(result, property->owner, *read);
      run_type_check(result);
      // The value may be something other than an interface, such as a class instance, and then
      // needs a further conversion to the requested type.
      if (!is_interface_like_def(result->resultdef)) insert_implicit_conversion(result, resultdef);
      return result;
    }
    case etVirtualMethodResult:
    case etStaticMethodResult:
    case etVirtualMethodClass:
    case etStaticMethodClass: {
      if (!is_pascal_interface_def(resultdef))
        report_internal_error(is_class_def(resultdef) ? ie_typeconv_getter_to_class
                                                      : ie_typeconv_getter_interface_kind);
      tprocsym* getter = nullptr;
      tsym* sym = entry->getter_sym;
      // The entry may name the getter directly or through a property, whose first read step is
      // then the method. If that list is empty, sym remains the property and the cast below fails
      // into the internal error.
      if (auto* property = dynamic_cast<tpropertysym*>(sym)) {
        tpropaccesslist* read = nullptr;
        if (property->find_access_list(palt_read, read) && read->first_step != nullptr)
          sym = read->first_step->sym;
      }
      getter = dynamic_cast<tprocsym*>(sym);
      if (getter == nullptr) report_internal_error(ie_typeconv_interface_getter_missing);
      tnode* result = tcallnode_impl->create(ctor_node_create{}, nullptr, getter, getter->owner,
                                             left, tcallnodeflags{});
      left = nullptr;
      // The compiler makes this call itself, so the use of the getter has to be recorded here.
      record_symbol_use(getter, nullptr);
      run_type_check(result);
      if (!is_interface_like_def(result->resultdef)) insert_implicit_conversion(result, resultdef);
      return result;
    }
  }
  report_internal_error(ie_typeconv_interface_getter_missing);
}

// ---------------------------------------------------------------------------
// Integers to reals

tnode* ttypeconvnode::lower_int_2_real() {
  if (!active_settings.module_switch_set.contains(cs_fp_emulation)) {
    // The target's own instructions convert 32- and 64-bit integers; a
    // narrower operand is widened to LongInt first.
    if (left->resultdef->byte_size() < 4) {
      insert_implicit_conversion(left, longint_def);
      // The inserted conversion is a new node that the run at the start of first_pass did not
      // cover.
      run_first_pass(left);
    }
    expectloc = LOC_FPUREGISTER;
    return nullptr;
  }
  // Software floating point: a helper converts.
  std::string helper;
  if (def_is_64bit_integer(left->resultdef) || def_is_currency(left->resultdef)) {
    // Currency is relabelled as Int64 without converting the stored integer. This comes before the
    // sign test, which then picks int64_to_.
    if (def_is_currency(left->resultdef)) left->resultdef = int64_def;
    helper = def_is_signed(left->resultdef) ? "int64_to_" : "qword_to_";
  } else {
    // An unsigned 32-bit value can exceed the signed range, as 3000000000 does against 2147483647,
    // so it takes the 64-bit helper.
    helper = def_is_signed(left->resultdef) ? "int32_to_" : "int64_to_";
    run_first_pass(left);
  }
  // A LongInt converted to Double thus calls int32_to_float64; every result type other than Double
  // takes the float32 helper.
  helper += def_is_double(resultdef) ? "float64" : "float32";
  tnode* operand = left;
  left = nullptr;
  tnode* call = tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, helper,
                                       call_argument(operand, nullptr));
  // The call yields the type the helper declares, so an internal conversion gives the replacement
  // the type this node promised.
  tnode* result = ttypeconvnode_impl->create(ctor_node_create_internal{}, call, resultdef);
  run_first_pass(result);
  return result;
}

// ---------------------------------------------------------------------------
// Write marking and comparison

void ttypeconvnode::mark_written() {
  // A pointer read as an array is not itself written.
  if (convtype != tc_pointer_2_array) left->mark_written();
}

// The inherited comparison runs first, and the cast after it is unchecked, so other must be a
// conversion node by then. Target types are compared with types_are_equal, not by pointer, so two
// distinct definitions may still match.
bool ttypeconvnode::fields_equal(const tnode* other) const {
  if (!tunarynode::fields_equal(other)) return false;
  const auto* conversion = static_cast<const ttypeconvnode*>(other);
  return convtype == conversion->convtype && convnodeflags == conversion->convnodeflags &&
         types_are_equal(totypedef, conversion->totypedef);
}
