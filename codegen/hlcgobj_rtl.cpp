// The high-level code generator: whole-value copies, reference-counted
// (managed) values, range checks, heap copies of open-array value
// parameters, and the calls of runtime-library routines by name that
// nearly all of them end in.
//
// A runtime call takes the caller-side location of each of the routine's
// parameters from the parameter manager, loads the values into them in the
// order the routine asks for (first to last on this target), releases the
// locations and calls the routine between claiming and releasing the
// volatile registers.

#include <array>
#include <cstdint>
#include <string_view>

#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/constexp.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/hlcgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "modules/pmodules_driver.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"

namespace {

// Calls the system unit's routine `name`, whose first `Count` parameters
// `load(index, parameter)` fills (index from 0), in the order the routine
// asks for; the locations are released before the call and the result
// after it when it is temporary.
template <size_t Count, typename Load>
void call_with_parameters(thlcgobj& generator, TAsmList* list, std::string_view name, Load load) {
  // All locations are obtained before any value is loaded. The parameter manager counts parameters
  // from 1 while `load` counts from 0, hence the `i + 1`. `pointers` holds addresses of elements
  // of `parameters`, which is a fixed array, so they stay valid until the call has been emitted.
  tprocdef* routine = system_routine(name);
  std::array<TCGPara, Count> parameters;
  tcgparaarray pointers;
  pointers.reserve(Count);
  for (size_t i = 0; i < Count; ++i) {
    parameter_manager->location_of_routine_parameter(list, routine, static_cast<int32_t>(i + 1),
                                                     parameters[i]);
    pointers.push_back(&parameters[i]);
  }
  // `load` must not depend on being called in a given order. A routine that requires exact
  // parameter types gets its values first to last; otherwise they go last to first. In the second
  // loop the decrement follows the comparison, so the unsigned index runs 2, 1, 0 for three
  // parameters and stops without wrapping.
  if (routine->requires_exact_param_types()) {
    for (size_t i = 0; i < Count; ++i) load(i, parameters[i]);
  } else {
    for (size_t i = Count; i-- > 0;) load(i, parameters[i]);
  }
  // The reservations end here, but the loaded values are still what the routine receives. They
  // have to end before the call, because emitting it claims the volatile registers, and parameter
  // locations may be among those.
  for (const TCGPara& parameter : parameters)
    parameter_manager->release_parameter_location(list, parameter);
  TCGPara result = generator.call_runtime_routine(list, routine, pointers, nullptr);
  result.release_if_temporary();
}

// A runtime routine without parameters.
void call_without_parameters(thlcgobj& generator, TAsmList* list, std::string_view name) {
  TCGPara result = generator.call_runtime_routine_by_name(list, name, tcgparaarray{}, nullptr);
  result.release_if_temporary();
}

// The routines that keep a reference-counted value: the interface kinds,
// then the heap strings, then dynamic arrays; nil for any other type.
const char* add_reference_routine(const tdef* def) {
  // A nil result sends add_reference_to_managed_value to the general routine driven by type
  // information. Variants take that path too, although finalize_routine has an entry of their own
  // for them.
  if (is_com_or_dispinterface_def(def)) return "zek_intf_incr_ref";
  if (def_is_ansistring(def)) return "zek_ansistr_incr_ref";
  if (def_is_widestring(def)) return "zek_widestr_incr_ref";
  if (def_is_unicodestring(def)) return "zek_unicodestr_incr_ref";
  if (def_is_dynamic_array(def)) return "zek_dynarray_incr_ref";
  return nullptr;
}
// Gives the routines that need nothing but the address of the value. Dynamic arrays are left out
// because their clearing routine takes the type information as a second parameter;
// finalize_managed_value picks it after this lookup has returned nil.
const char* finalize_routine(const tdef* def) {
  if (is_com_or_dispinterface_def(def)) return "zek_intf_decr_ref";
  if (def_is_ansistring(def)) return "zek_ansistr_decr_ref";
  if (def_is_widestring(def)) return "zek_widestr_decr_ref";
  if (def_is_unicodestring(def)) return "zek_unicodestr_decr_ref";
  if (def->kind == variantdef) return "zek_variant_clear";
  return nullptr;
}

// Whether an ordinal def covers every value of its byte size.
bool covers_whole_size(Tconstexprint low, Tconstexprint high, int64_t size, bool is_signed) {
  // Eight-byte types are handled apart because the general formulas below would shift a 64-bit one
  // by 63 or 64 places, which overflows or is undefined.
  if (size >= 8) {
    if (is_signed)
      return constexpr_equal(low, constexpr_from_int64(INT64_MIN)) &&
             constexpr_equal(high, constexpr_from_int64(INT64_MAX));
    return constexpr_equal(low, Tconstexprint(0)) &&
           constexpr_equal(high, constexpr_from_qword(~uint64_t{0}));
  }
  // For one byte this gives 8 bits, so the bounds must be exactly -128..127 when signed and 0..255
  // when unsigned. A subrange such as 0..100 stored in one byte does not cover its size, since the
  // byte can hold values outside it.
  const int32_t bits = static_cast<int32_t>(8 * size);
  if (is_signed)
    return constexpr_equal(low, constexpr_from_int64(-(int64_t{1} << (bits - 1)))) &&
           constexpr_equal(high, constexpr_from_int64((int64_t{1} << (bits - 1)) - 1));
  return constexpr_equal(low, Tconstexprint(0)) &&
         constexpr_equal(high, constexpr_from_int64((int64_t{1} << bits) - 1));
}

// The ordinal kinds whose values need no check against themselves.
bool full_range_of_own_kind(const tdef* def) {
  if (def->kind != orddef) return false;
  const auto* ord = static_cast<const torddef*>(def);
  switch (ord->ord_kind) {
    case s64bit:
    case scurrency:
      return covers_whole_size(ord->low, ord->high, 8, true);
    case u64bit:
      return covers_whole_size(ord->low, ord->high, 8, false);
    case s32bit:
      return covers_whole_size(ord->low, ord->high, 4, true);
    case u32bit:
      return covers_whole_size(ord->low, ord->high, 4, false);
    // Smaller kinds are not lost by answering false: plan_range_check also drops the check when
    // the target covers its whole size and the source has the same size and signedness, so a full
    // byte assigned to a byte still gets no test.
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Runtime calls

TCGPara thlcgobj::call_runtime_routine_by_name(TAsmList* list, std::string_view name,
                                               const tcgparaarray& parameters,
                                               tdef* forced_result, bool weak) {
  return call_runtime_routine(list, system_routine(name), parameters, forced_result, weak);
}

// Every call by routine or by name passes through here, so the caller-side parameter locations are
// known before the call is emitted. The routine's symbol is also recorded as an import of the
// current module, except while the system unit itself is compiled, as the routine is then the
// module's own.
TCGPara thlcgobj::call_runtime_routine(TAsmList* list, tprocdef* routine,
                                       const tcgparaarray& parameters, tdef* forced_result,
                                       bool weak) {
  routine->compute_param_locations(callerside);
  if (current_module->global_symtable != system_unit_symtable)
    current_module->addimportedsym(routine->proc_sym, true);
  return emit_runtime_routine_call(list, routine, parameters, forced_result, weak);
}

TCGPara thlcgobj::emit_runtime_routine_call(TAsmList* list, tprocdef* routine,
                                            const tcgparaarray& parameters, tdef* forced_result,
                                            bool weak) {
  // The claim and release enclose the call, telling the register allocator that values living
  // across it can't stay in volatile registers. The location of the result is taken from the call
  // before the release and handed to the caller, who has to release it if it is temporary.
  claim_volatile_registers(list);
  TCGPara result = emit_call_by_name(list, routine, routine->assembler_name(), parameters,
                                     forced_result, weak);
  release_volatile_registers(list);
  return result;
}

// Tells whether type information has to be reached through an indirection. That takes all of
// these: a target with package support, one of the listed systems, the imported-data switch, and a
// def that belongs to a unit other than the one being compiled. One failed condition means a
// direct reference.
bool thlcgobj::type_info_needs_indirection(tdef* def) {
  if (!target_info.flags.contains(tf_supports_packages)) return false;
  switch (target_info.system) {
    case system_i386_Win32:
    case system_x86_64_win64:
    case system_arm_wince:
    case system_i386_wince:
    case system_i386_nativent:
    case system_i8086_win16:
    case system_aarch64_win64:
      break;
    default:
      return false;
  }
  if (!switch_on(cs_imported_data)) return false;
  // The def may be owned by a nested symbol table, so the search goes up to the unit level before
  // modules are compared. If no unit-level table is found, the answer is false.
  TSymtable* unit_table = tdef::unit_level_symtable(def->owner);
  return unit_table != nullptr && module_by_id(unit_table->module_id) != current_module;
}

void thlcgobj::initialization_type_info_reference(tdef* def, treference& reference) {
  TAsmSymbol* symbol =
      rtti_writer->type_info_label(def, initrtti, type_info_needs_indirection(def));
  clear_reference_to_symbol(reference, symbol, 0, 4, tvolatilityset{});
}

void thlcgobj::emit_instance_pointer_check(TAsmList* list, tdef* def, TRegister reg) {
  // Either switch is enough to get the check. The emitted code jumps past the error call when the
  // pointer is not nil, so only a nil instance reaches zek_handleerror.
  if (!switch_on(cs_check_object) && !switch_on(cs_check_range)) return;
  TAsmLabel* ok = nullptr;
  current_asm_data->new_jump_label(ok);
  compare_constant_with_register_and_jump(list, def, OC_NE, 0, reg, ok);
  call_with_parameters<1>(*this, list, "zek_handleerror", [&](size_t, const TCGPara& parameter) {
    pass_constant_as_parameter(list, longint_def, 210, parameter);
  });
  emit_label(list, ok);
}

// ---------------------------------------------------------------------------
// Copies of whole values

void thlcgobj::copy_block_of_def(TAsmList* list, tdef* def, const treference& source,
                                 const treference& destination) {
  // The vector test has to come first: a float kept in vector registers may also be a floatdef,
  // and the second branch would then move it through the ordinary float path.
  if (float_in_vector_registers(def))
    copy_vector_memory_to_memory(list, def, def, source, destination, scalar_move_shuffle);
  else if (def->kind == floatdef)
    copy_float_memory_to_memory(list, def, def, source, destination);
  else
    copy_memory_to_memory(list, def, def, source, destination);
}

void thlcgobj::copy_unaligned_block_of_def(TAsmList* list, tdef* def, const treference& source,
                                           const treference& destination) {
  copy_block_of_def(list, def, source, destination);
}

void thlcgobj::duplicate_shortstring(TAsmList* list, const treference& source,
                                     const treference& destination, tdef* string_def) {
  // The routine takes destination, maximum length and source, in that order. The length comes from
  // `string_def`, which also types both addresses, so for a string[20] the routine is told 20
  // whatever the source currently holds.
  const int32_t max_length = static_cast<tstringdef*>(string_def)->max_length;
  call_with_parameters<3>(*this, list, "zek_shortstr_to_shortstr",
                          [&](size_t index, const TCGPara& parameter) {
                            if (index == 0)
                              pass_address_as_parameter(list, string_def, destination, parameter);
                            else if (index == 1)
                              pass_constant_as_parameter(list, longint_def, max_length, parameter);
                            else
                              pass_address_as_parameter(list, string_def, source, parameter);
                          });
}

void thlcgobj::duplicate_variant(TAsmList* list, const treference& source,
                                 const treference& destination, tdef* variant_def) {
  // Here the source comes first and the destination second, the reverse of duplicate_shortstring.
  // Both are passed by address.
  call_with_parameters<2>(*this, list, "zek_variant_copy_overwrite",
                          [&](size_t index, const TCGPara& parameter) {
                            pass_address_as_parameter(list, variant_def,
                                                      index == 0 ? source : destination, parameter);
                          });
}

// ---------------------------------------------------------------------------
// Managed values

void thlcgobj::add_reference_to_managed_value(TAsmList* list, tdef* def,
                                              const treference& reference) {
  // Changes only the reference count and copies nothing, so the caller places the value itself.
  // The heap string, interface and dynamic array routines get the pointer stored at `reference`;
  // the widestring routine is the exception and gets the address of the variable that holds it.
  if (const char* name = add_reference_routine(def)) {
    call_with_parameters<1>(*this, list, name, [&](size_t, const TCGPara& parameter) {
      if (def_is_widestring(def))
        pass_address_as_parameter(list, def, reference, parameter);
      else
        pass_memory_as_parameter(list, def, reference, parameter);
    });
    return;
  }
  // An open array reaches the code generator without an element count in its reference, so one
  // call could not cover its elements. apply_type_info_routine_to_array takes the high bound for
  // that purpose.
  if (def_is_open_array(def)) report_internal_error(ie_hlcg_add_reference_open_array);
  treference type_info;
  initialization_type_info_reference(def, type_info);
  call_with_parameters<2>(*this, list, "zek_addref", [&](size_t index, const TCGPara& parameter) {
    if (index == 0)
      pass_address_as_parameter(list, def, reference, parameter);
    else
      pass_address_as_parameter(list, void_pointer, type_info, parameter);
  });
}

void thlcgobj::initialize_managed_value(TAsmList* list, tdef* def, const treference& reference) {
  // For these types nil is the empty value, so a stored zero is enough and no runtime call is
  // needed. The old contents are overwritten without being released; a live reference there would
  // leak, so such a value has to be finalised first.
  if (def_is_ansistring(def) || def_is_widestring(def) || def_is_unicodestring(def) ||
      is_com_or_dispinterface_def(def) || def_is_dynamic_array(def)) {
    store_constant_to_memory(list, def, 0, reference);
    return;
  }
  if (def->kind == variantdef) {
    call_with_parameters<1>(*this, list, "zek_variant_init", [&](size_t, const TCGPara& parameter) {
      pass_address_as_parameter(list, def, reference, parameter);
    });
    return;
  }
  if (def_is_open_array(def)) report_internal_error(ie_hlcg_initialize_open_array);
  treference type_info;
  initialization_type_info_reference(def, type_info);
  call_with_parameters<2>(*this, list, "zek_initialize",
                          [&](size_t index, const TCGPara& parameter) {
                            if (index == 0)
                              pass_address_as_parameter(list, def, reference, parameter);
                            else
                              pass_address_as_parameter(list, void_pointer, type_info, parameter);
                          });
}

void thlcgobj::finalize_managed_value(TAsmList* list, tdef* def, const treference& reference) {
  // Finalising passes the address of the variable throughout, whereas adding a reference mostly
  // passes the pointer it holds.
  if (const char* name = finalize_routine(def)) {
    call_with_parameters<1>(*this, list, name, [&](size_t, const TCGPara& parameter) {
      pass_address_as_parameter(list, def, reference, parameter);
    });
    return;
  }
  if (def_is_open_array(def)) report_internal_error(ie_hlcg_finalize_open_array);
  treference type_info;
  initialization_type_info_reference(def, type_info);
  // Both routines take the address and the type information. A dynamic array needs the latter
  // because its elements may be managed themselves.
  call_with_parameters<2>(*this, list,
                          def_is_dynamic_array(def) ? "zek_dynarray_clear" : "zek_finalize",
                          [&](size_t index, const TCGPara& parameter) {
                            if (index == 0)
                              pass_address_as_parameter(list, def, reference, parameter);
                            else
                              pass_address_as_parameter(list, void_pointer, type_info, parameter);
                          });
}

void thlcgobj::apply_type_info_routine_to_array(TAsmList* list, tdef* element_def,
                                                const treference& first_element,
                                                const tlocation& high_bound,
                                                const std::string& routine_name) {
  // An open array of a C-style routine comes without its high bound: with
  // no element count known, its elements are left alone (they gain no
  // reference and are not finalised).
  if (high_bound.kind == LOC_INVALID) return;
  tdef* count_def = size_sint_def;
  // The element count is the high bound plus one.
  TRegister count = NR_NO;
  // A constant high bound leaves `count` at NR_NO, which later selects the constant parameter. A
  // high bound of 9 is passed as 10, and the -1 of an empty array as 0, with no instruction spent
  // on the addition.
  if (high_bound.kind != LOC_CONSTANT) {
    TRegister high = NR_NO;
    if (is_register_kind(high_bound.kind)) {
      high = high_bound.reg;
    } else {
      high = new_int_register(list, count_def);
      load_location_to_register(list, count_def, count_def, high_bound, high);
    }
    // The sum goes into a new register because `high` may be the very register that holds the
    // caller's high bound, which must keep its value.
    count = new_int_register(list, count_def);
    apply_op_constant_register_into_register(list, OP_ADD, count_def, 1, high, count);
  }
  treference type_info;
  // The type information describes one element, not the array; the routine applies it as many
  // times as the count says, starting at `first_element`.
  initialization_type_info_reference(element_def, type_info);
  call_with_parameters<3>(*this, list, routine_name, [&](size_t index, const TCGPara& parameter) {
    if (index == 0)
      pass_address_as_parameter(list, element_def, first_element, parameter);
    else if (index == 1)
      pass_address_as_parameter(list, void_pointer, type_info, parameter);
    else if (count == NR_NO)
      pass_constant_as_parameter(list, count_def, high_bound.const_value + 1, parameter);
    else
      pass_register_as_parameter(list, count_def, count, parameter);
  });
}

// ---------------------------------------------------------------------------
// Range checks

trangecheckplan plan_range_check(tdef* from_def, tdef* to_def) {
  // A fresh plan stands for "no check", so each early return below means that emit_range_check
  // emits nothing.
  trangecheckplan plan;
  if (!switch_on(cs_check_range)) return plan;
  if (from_def->kind != orddef && from_def->kind != enumdef) return plan;
  if (def_is_c_boolean(to_def)) return plan;
  // An array's bounds are those of its index range.
  Tconstexprint low_from, high_from, low_to, high_to;
  ordinal_bounds(from_def, low_from, high_from);
  ordinal_bounds(to_def, low_to, high_to);
  // The bounds have already been read, so from here the array can be replaced by its index type.
  // Otherwise signedness and size would be asked of the array, and its size is that of all its
  // elements rather than of an index.
  if (to_def->kind == arraydef) to_def = static_cast<tarraydef*>(to_def)->range_def;
  const bool from_signed = def_is_signed(from_def);
  const bool to_signed = def_is_signed(to_def);

  if (from_def == to_def && full_range_of_own_kind(from_def)) return plan;

  const int64_t from_size = from_def->byte_size();
  const int64_t to_size = to_def->byte_size();
  // Lying within the target's range is not enough by itself, because a variable may hold bits
  // outside its declared subrange. The check is dropped for a larger target, or for one of equal
  // size and signedness that covers every bit pattern. A source of 1..5 and a target of 0..10,
  // both one byte, keep the test, so a stray 200 is still caught.
  if ((from_signed == to_signed || !from_signed) && constexpr_less_equal(low_to, low_from) &&
      constexpr_greater_equal(high_to, high_from)) {
    if (to_size > from_size) return plan;
    if (to_size == from_size && from_signed == to_signed &&
        covers_whole_size(low_to, high_to, to_size, to_signed))
      return plan;
  }

  // The test is done in 64 bits when the source has 8 bytes, or else when the target has; all
  // other pairs use the 32-bit unsigned type. Checking a 64-bit source in the width of a smaller
  // target would cut 4294967297 to 1 and let it pass.
  plan.check_def = from_size == 8 ? from_def : to_def;
  Tconstexprint limit;
  if (plan.check_def->byte_size() == 8) {
    limit = constexpr_from_int64(INT64_MAX);
  } else {
    limit = constexpr_from_int64(INT32_MAX);
    plan.check_def = ulong_def;
  }

  if (from_signed != to_signed) {
    if (from_signed) {
      // A source that is always negative can't fit an unsigned target, and a target starting above
      // the signed maximum can't be reached from a signed source of this width. No value could
      // pass, so no comparison is planned.
      if (constexpr_is_negative(high_from) || constexpr_greater(low_to, limit)) {
        plan.kind = trangecheckplan::rc_always_fails;
        return plan;
      }
      // A negative value looks like a large unsigned one in the test. For a signed 32-bit source
      // and a target of 0..4294967295, -1 reads as 4294967295 and would pass; with the upper bound
      // cut to 2147483647 it is rejected.
      if (constexpr_greater(high_to, limit)) high_to = limit;
    } else {
      if (constexpr_greater(low_from, limit) || constexpr_is_negative(high_to)) {
        plan.kind = trangecheckplan::rc_always_fails;
        return plan;
      }
      // This is the mirrored case. With an unsigned 32-bit source and a target of
      // -2147483648..2147483647, subtracting the negative low bound from 3000000000 would wrap to
      // 852516352 and pass. With the low bound raised to 0, the value is compared with 2147483647
      // and fails.
      if (constexpr_is_negative(low_to)) low_to = Tconstexprint(0);
    }
  }

  // After the subtraction of the low bound a value below it is a large
  // unsigned number, so one unsigned comparison rejects both sides.  The
  // difference is taken in the checking type's width, whose unsigned range
  // holds the widest target range (a 32-bit subrange may span more than
  // 2^31 values): the bound is never cut below the width.
  plan.kind = trangecheckplan::rc_test;
  // For a target of 1..10 the low bound is 1 and `bound` is 9. A value of 10 becomes 9 and passes,
  // 11 becomes 10 and fails, and 0 wraps to 4294967295 in 32 bits and fails as well.
  plan.low = static_cast<int64_t>(low_to.value);
  plan.bound = static_cast<int64_t>(high_to.value - low_to.value);
  return plan;
}

void thlcgobj::emit_range_check(TAsmList* list, const tlocation& location, tdef* from_def,
                                tdef* to_def) {
  const trangecheckplan plan = plan_range_check(from_def, to_def);
  if (plan.kind == trangecheckplan::rc_none) return;
  // The error call is emitted without a condition and the value is not even loaded, since the
  // types alone decide the outcome.
  if (plan.kind == trangecheckplan::rc_always_fails) {
    call_without_parameters(*this, list, "zek_rangeerror");
    return;
  }
  // The value is loaded into a register of its own, widened or converted to the checking type, so
  // the subtraction doesn't disturb the location that is going to be assigned.
  const TRegister value = new_int_register(list, plan.check_def);
  load_location_to_register(list, from_def, plan.check_def, location, value);
  apply_op_constant_to_register(list, OP_SUB, plan.check_def, plan.low, value);
  TAsmLabel* ok = nullptr;
  current_asm_data->new_jump_label(ok);
  emit_register_alloc_marker(list, NR_NO);
  // The comparison has to be the unsigned "below or equal". A signed one would accept the wrapped
  // values that stand for numbers under the low bound.
  compare_constant_with_register_and_jump(list, plan.check_def, OC_BE, plan.bound, value, ok);
  emit_register_release_marker(list, NR_NO);
  call_without_parameters(*this, list, "zek_rangeerror");
  emit_label(list, ok);
}

// ---------------------------------------------------------------------------
// Heap copies of open-array value parameters

void thlcgobj::heap_copy_of_open_array_parameter(TAsmList* list, const treference& data,
                                                 const tlocation& high_bound, tdef* array_def,
                                                 TRegister destination) {
  current_procinfo->flags.include(pi_has_open_array_parameter);
  tdef* size_def = size_sint_def;
  TRegister high = NR_NO;
  // A high bound that is already in a register is used in place and only read; any other location
  // is loaded into a new register first.
  if (is_register_kind(high_bound.kind)) {
    high = high_bound.reg;
  } else {
    high = new_int_register(list, size_def);
    load_location_to_register(list, size_def, size_def, high_bound, high);
  }
  // The size in bytes is (high + 1) times the element size: a high bound of 4 with 8-byte elements
  // gives 40. An empty array with high bound -1 gives 0, and the allocation and the move are still
  // emitted, with that size.
  const TRegister size = new_int_register(list, size_def);
  apply_op_constant_register_into_register(list, OP_ADD, size_def, 1, high, size);
  apply_op_constant_to_register(list, OP_IMUL, size_def,
                                static_cast<tarraydef*>(array_def)->element_byte_size(), size);
  tdef* pointer_def = tpointerdef::get_shared(array_def);
  const TRegister source = new_address_register(list, pointer_def);
  load_address_to_register(list, array_def, pointer_def, data, source);

  // The block.
  tprocdef* getmem = system_routine("zek_getmem");
  TCGPara size_parameter;
  parameter_manager->location_of_routine_parameter(list, getmem, 1, size_parameter);
  pass_register_as_parameter(list, size_def, size, size_parameter);
  parameter_manager->release_parameter_location(list, size_parameter);
  TCGPara result = call_runtime_routine(list, getmem, tcgparaarray{&size_parameter}, pointer_def);
  tlocation block;
  clear_location(block, LOC_REGISTER, OS_32);
  block.reg = destination;
  // The address of the block has to reach `destination` before the result location is released,
  // and before MOVE is called, which reads it from there.
  copy_incoming_parameter_to_location(list, pointer_def, result, block, false);
  result.release_if_temporary();

  // The elements.
  call_with_parameters<3>(*this, list, "MOVE", [&](size_t index, const TCGPara& parameter) {
    if (index == 0)
      pass_register_as_parameter(list, pointer_def, source, parameter);
    else if (index == 1)
      pass_register_as_parameter(list, pointer_def, destination, parameter);
    else
      pass_register_as_parameter(list, size_def, size, parameter);
  });
}

void thlcgobj::free_heap_copy_of_open_array_parameter(TAsmList* list, tdef* array_def,
                                                      const tlocation& pointer) {
  // `pointer` must hold the address that heap_copy_of_open_array_parameter left in its
  // destination, not that of the caller's original data. Only the block is freed: managed elements
  // have to be finalised before this call, while they can still be read.
  tdef* pointer_def = tpointerdef::get_shared(array_def);
  call_with_parameters<1>(*this, list, "zek_freemem", [&](size_t, const TCGPara& parameter) {
    pass_location_as_parameter(list, pointer_def, pointer, parameter);
  });
}

// Emits nothing, so calling it leaves the instruction list unchanged.
void thlcgobj::emit_profiling_code(TAsmList*) {}
