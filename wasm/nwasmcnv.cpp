// The WebAssembly code of type conversions.

#include "wasm/nwasmcnv.h"

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/tgobj.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/npass.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "wasm/aasmcpu.h"
#include "wasm/hlcgcpu.h"
#include "wasm/wasmtypes.h"

// The blank form takes no operand or type; it only fixes the class of the new node.
tnode* twasmtypeconvnode::create_blank() const { return new twasmtypeconvnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Type check and first pass

bool twasmtypeconvnode::check_target_conversion() {
  // True means that a message was emitted and the conversion is refused. False leaves the decision
  // to the ordinary classification, which is also the answer while either type is unknown.
  tdef* from = left->resultdef;
  tdef* to = totypedef;
  if (from == nullptr || to == nullptr) return false;
  const bool to_funcref = def_is_wasm_funcref(to);
  const bool from_funcref = def_is_wasm_funcref(from);
  const bool to_externref = def_is_wasm_externref(to);
  const bool from_externref = def_is_wasm_externref(from);
  // From here on at least one side is a reference type, so ordinary conversions pay for no further
  // test.
  if (!to_funcref && !from_funcref && !to_externref && !from_externref) return false;
  // Reference values of one kind keep their WebAssembly type, and nil is
  // the null reference.
  if ((to_funcref && from_funcref) || (to_externref && from_externref)) return false;
  // Nil is accepted only as the source and only by its node type; a pointer variable that happens
  // to hold nil goes on to the checks below.
  if ((to_funcref || to_externref) && left->nodetype == niln) return false;
  // An erroneous type gets no message of its own here.
  if (from->kind == errordef || to->kind == errordef) return false;
  // No instruction of the module makes a funcref of a routine.
  if (to_funcref && (from->kind == procdef || from->kind == procvardef)) {
    emit_message_guarded_at(fileposinfo, msg_type_routine_to_webassembly_funcref);
    return true;
  }
  // A reference is no number and no address: without a cast the usual
  // mismatch is reported; a cast is refused here.
  if (!flags.contains(nf_explicit) && !flags.contains(nf_internal)) return false;
  emit_message_guarded_2args(msg_type_illegal_type_conversion_to, from->qualified_type_name(),
                             to->qualified_type_name());
  return true;
}

// Widening to a signed type loses nothing, as every value of one or two bytes fits: a Word of
// 65535 stays 65535. A four-byte operand is left alone, so an unsigned one keeps its type and gets
// the unsigned instruction later.
tnode* twasmtypeconvnode::lower_int_2_real() {
  // The convert instructions take 32- and 64-bit integers.
  if (left->resultdef->byte_size() < 4) {
    insert_implicit_conversion(left, longint_def);
    // The conversion node just inserted has not been through the first pass, and code generation
    // follows for it as for any other operand.
    run_first_pass(left);
  }
  expectloc = LOC_FPUREGISTER;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Code

void twasmtypeconvnode::emit_int_2_real() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  tdef* source = left->resultdef;
  // Currency is named in both tests, so it is converted as a signed 64-bit integer whatever the
  // integer tests say of it.
  const bool wide = def_is_64bit_integer(source) || def_is_currency(source);
  const bool is_signed = def_is_signed(source) || def_is_currency(source);
  // A result type that is no floatdef is given s80real on purpose: the switch has no case for it
  // and ends in the internal error.
  const tfloattype target =
      resultdef->kind == floatdef ? static_cast<tfloatdef*>(resultdef)->float_kind : s80real;
  TAsmOp op = A_None;
  switch (target) {
    case s32real:
      op = wide ? (is_signed ? a_f32_convert_i64_s : a_f32_convert_i64_u)
                : (is_signed ? a_f32_convert_i32_s : a_f32_convert_i32_u);
      break;
    case s64real:
      op = wide ? (is_signed ? a_f64_convert_i64_s : a_f64_convert_i64_u)
                : (is_signed ? a_f64_convert_i32_s : a_f64_convert_i32_u);
      break;
    default:
      report_internal_error(ie_wasmcnv_int_2_real_target);
  }
  // The convert instruction replaces one stack value by another, so the count needs no correction
  // between this push and the pop into the register. An unsigned 32-bit source and a Double
  // target, for instance, give f64.convert_i32_u.
  hlcg.push_location(list, source, left->location);
  emit(list, op);
  clear_location(location, LOC_FPUREGISTER, size_class_of_def(resultdef));
  location.reg = hlcg.new_float_register(list, resultdef);
  hlcg.pop_to_register(list, resultdef, location.reg);
}

void twasmtypeconvnode::emit_int_2_bool() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  // The operand is generated here, whereas emit_int_2_real reads left->location as already filled.
  // After an error that location may not be usable, hence the return.
  generate_node_code(left);
  if (error_already_shown) return;
  tdef* source = left->resultdef;
  hlcg.push_location(list, source, left->location);
  // Comparing at the width of the source keeps the high bits in play: 256 converted to an 8-bit
  // boolean gives true, while cutting it to its low byte would give 0.
  hlcg.push_constant(list, source, 0, R_INTREGISTER);
  hlcg.emit_comparison_on_stack(list, source, OC_NE);
  if (def_is_c_boolean(resultdef)) {
    // Any value but 0 is true; the canonical true has every bit set.
    const bool wide = def_is_64bit_ordinal(resultdef);
    // The constant has ones only in the bits of the result: 255 for 8 bits, 65535 for 16. For 32
    // and 64 bits it is -1, pushed as i32 or i64 to match the result type of the `if`.
    int64_t all_ones = -1;
    if (!wide) {
      if (def_is_32bit_ordinal(resultdef))
        all_ones = -1;
      else if (def_is_16bit_ordinal(resultdef))
        all_ones = 65535;
      else if (def_is_8bit_ordinal(resultdef))
        all_ones = 255;
      else
        report_internal_error(ie_wasmcnv_c_boolean_size);
    }
    const TAsmOp constant = wide ? a_i64_const : a_i32_const;
    emit_if_with_result(list, wide ? wbt_i64 : wbt_i32);
    // The `if` consumes the comparison result.
    hlcg.stack_height_down(list, 1);
    list->append_item(taicpu::create_with_constant(constant, all_ones));
    hlcg.stack_height_up(list, 1);
    emit(list, a_else);
    // The value of the first arm is not on the stack in the second, so the count goes back by one.
    // Each arm then adds one, and after the end exactly one value is counted.
    hlcg.stack_height_down(list, 1);
    list->append_item(taicpu::create_with_constant(constant, 0));
    hlcg.stack_height_up(list, 1);
    emit(list, a_end_if);
  } else {
    // The comparison left an i32 of 0 or 1, and the conversion brings it to the width of the
    // result, which may be 64 bits.
    hlcg.convert_stack_top(list, ulong_def, resultdef);
  }
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  location.reg = hlcg.new_int_register(list, resultdef);
  hlcg.pop_to_register(list, resultdef, location.reg);
}

// Both arms leave one i32 address, which the single pop at the end takes. The string is not
// copied: for a non-nil one the result is the string pointer itself.
void twasmtypeconvnode::emit_ansistring_2_pchar() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  tdef* source = left->resultdef;
  hlcg.compare_location_with_constant(list, source, OC_NE, 0, left->location);
  emit_if_with_result(list, wbt_i32);
  hlcg.stack_height_down(list, 1);
  hlcg.push_location(list, source, left->location);
  emit(list, a_else);
  // The count returns to its value at the start of the `if`, because push_plain_reference_address
  // adds the address of this arm.
  hlcg.stack_height_down(list, 1);
  // A nil string is empty: the address of the runtime library's empty
  // character, data of the system unit and external to every other module.
  TAsmSymbol* empty_char = current_asm_data->reference_symbol(empty_char_symbol_name, AT_DATA);
  if (current_module != nullptr && !current_module->module_flags.contains(mf_system_unit))
    current_module->declare_referenced_asm_symbol(empty_char_symbol_name, AB_EXTERNAL, AT_DATA);
  treference reference;
  clear_reference_to_symbol(reference, empty_char, 0, 1, tvolatilityset{});
  hlcg.push_plain_reference_address(list, ansichar_def, resultdef, reference);
  emit(list, a_end_if);
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  location.reg = hlcg.new_address_register(list, resultdef);
  hlcg.pop_to_register(list, resultdef, location.reg);
}

// The instance is first brought into a register that may be changed, since the offset is added in
// place further down.
void twasmtypeconvnode::emit_class_2_intf() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  tdef* source = left->resultdef;
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  const tlocation& operand = left->location;
  switch (operand.kind) {
    case LOC_CONSTANT:
      location.reg = hlcg.new_address_register(list, resultdef);
      hlcg.load_constant_to_register(list, source, operand.const_value, location.reg);
      break;
    // A LOC_REGISTER operand is taken over without a copy; only its type changes.
    case LOC_REGISTER:
      location.reg = operand.reg;
      hlcg.retype_pointer_register(list, source, resultdef, location.reg);
      break;
    // A LOC_CREGISTER belongs to a variable, so the value is copied. Adding the offset to the
    // original register would change the variable.
    case LOC_CREGISTER:
      location.reg = hlcg.new_address_register(list, resultdef);
      hlcg.move_register_to_register(list, source, resultdef, operand.reg, location.reg);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      location.reg = hlcg.new_address_register(list, resultdef);
      hlcg.load_memory_to_register(list, source, resultdef, operand.mem_ref, location.reg);
      // The temp is released only after the load, when its content is no longer needed.
      release_location_temp(list, operand);
      break;
    default:
      report_internal_error(ie_cgcnv_instance_location);
  }
  // Only a standard entry has an offset that can be added to the instance; the other kinds end in
  // an internal error.
  const TImplementedInterface* entry = implementing_entry(source, resultdef);
  if (entry == nullptr) report_internal_error(ie_cgcnv_interface_not_implemented);
  if (entry->entry_kind != etStandard) report_internal_error(ie_cgcnv_interface_entry_kind);
  // A nil instance stays nil.
  hlcg.compare_register_with_constant(list, resultdef, OC_NE, 0, location.reg);
  // Without this test a nil instance would become the bare offset, say 8, and would no longer
  // compare equal to nil. The `if` has no result and no else: the register either gets the offset
  // or stays 0.
  emit(list, a_if);
  hlcg.stack_height_down(list, 1);
  hlcg.apply_op_constant_to_register(list, OP_ADD, resultdef, entry->instance_offset,
                                     location.reg);
  emit(list, a_end_if);
}

// ---------------------------------------------------------------------------
// Class objects

const TClassOf<twasmtypeconvnode, ttypeconvnodeclass> twasmtypeconvnode_class;
