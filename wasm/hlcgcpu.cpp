// The WebAssembly high-level code generator: the operand stack, constants,
// locations, the lowering of references, loads, stores, moves, block
// copies and the low-address check, and the operations on the stack top.

#include "wasm/hlcgcpu.h"

#include <string>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/constexp.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/aasmcpu.h"
#include "wasm/cgcpu.h"
#include "wasm/wasmdef.h"

namespace {

bool is_64bit_size(TCgSize size) { return size == OS_64 || size == OS_S64; }
// The 8- and 16-bit sizes belong here because WebAssembly's smallest integer value type is i32: a
// byte on the operand stack occupies a full i32, and its upper 24 bits have to be kept consistent
// by masking or sign extension.
bool is_32bit_size(TCgSize size) {
  switch (size) {
    case OS_8:
    case OS_16:
    case OS_32:
    case OS_S8:
    case OS_S16:
    case OS_S32:
      return true;
    default:
      return false;
  }
}

// The pseudo-registers that make a reference name a stack value or a local.
bool is_stack_pseudo_register(TRegister reg) {
  return reg == NR_EVAL_STACK_TOP_POINTER_REG || reg == NR_LOCAL_STACK_POINTER_REG;
}

bool is_frame_pointer(TRegister reg) {
  // An unassigned register (NR_NO) is ruled out first, so a reference without a base or index does
  // not match, and the test is also usable while no routine is being compiled.
  return reg != NR_NO && current_procinfo != nullptr && reg == current_procinfo->frame_pointer;
}

bool is_wasm_global_symbol(const TAsmSymbol* symbol) {
  return symbol != nullptr && symbol->typ == AT_WASM_GLOBAL;
}

// A record field (at any depth) of a floating-point type.
bool record_has_float_field(const tdef* def) {
  // A null def gives false, which ends the recursion along with records that have no member table.
  // Nested records are searched, but an array field is not looked into, so a record whose floats
  // are all inside an array does not count.
  if (def == nullptr || def->kind != recorddef) return false;
  const auto* record = static_cast<const trecorddef*>(def);
  if (record->member_table == nullptr) return false;
  const TSymList* symbols = record->member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    const tsym* sym = symbols->item_at(i);
    // Static fields live outside the record's own storage, so they must not influence how an
    // instance is loaded.
    if (sym->kind != fieldvarsym || sym->sym_options.contains(sp_static)) continue;
    const tdef* type = static_cast<const tfieldvarsym*>(sym)->var_type;
    if (type == nullptr) continue;
    if (type->kind == floatdef || record_has_float_field(type)) return true;
  }
  return false;
}

// Such a record is carried in a floating-point register as one value of its total size. For
// example, a record of two 4-byte singles has 8 bytes and is moved as one f64, not as two f32
// values.
bool float_record(const tdef* def) {
  return def->kind == recorddef && (def->byte_size() == 4 || def->byte_size() == 8) &&
         record_has_float_field(def);
}

taicpu* instruction(TAsmOp op) { return taicpu::create_plain(op); }

// The structured if of a check or a choice: no result, or one value.
taicpu* if_instruction(TWasmBasicType result) {
  if (result == wbt_Unknown) return taicpu::create_plain(a_if);
  // With a result type, both branches must leave exactly one value of that type on the stack, as
  // choose_constant in apply_op_on_stack does.
  return taicpu::create_with_functype(a_if, new TWasmFuncType({}, {result}));
}

// A reference that holds only the symbol (and displacement) of another.
treference symbol_reference(TAsmSymbol* symbol, int32_t displacement) {
  treference reference;
  clear_reference(reference, 1, tvolatilityset{});
  reference.target_symbol = symbol;
  reference.displacement = displacement;
  return reference;
}

}  // namespace

// Operations without an instruction of their own, among them OP_NEG and OP_NOT, answer A_None.
// apply_op_on_stack rewrites those two before asking and treats a remaining A_None as an internal
// error.
TAsmOp wasm_op_instruction(topcg operation, bool is_64bit) {
  auto pick = [&](TAsmOp op32, TAsmOp op64) { return is_64bit ? op64 : op32; };
  switch (operation) {
    case OP_ADD:
      return pick(a_i32_add, a_i64_add);
    case OP_AND:
      return pick(a_i32_and, a_i64_and);
    case OP_DIV:
      return pick(a_i32_div_u, a_i64_div_u);
    case OP_IDIV:
      return pick(a_i32_div_s, a_i64_div_s);
    // The low bits of a product are the same for signed and unsigned operands, so both
    // multiplications share one opcode, whereas division and right shift need separate signed and
    // unsigned forms.
    case OP_IMUL:
    case OP_MUL:
      return pick(a_i32_mul, a_i64_mul);
    case OP_OR:
      return pick(a_i32_or, a_i64_or);
    case OP_SAR:
      return pick(a_i32_shr_s, a_i64_shr_s);
    case OP_SHL:
      return pick(a_i32_shl, a_i64_shl);
    case OP_SHR:
      return pick(a_i32_shr_u, a_i64_shr_u);
    case OP_SUB:
      return pick(a_i32_sub, a_i64_sub);
    case OP_XOR:
      return pick(a_i32_xor, a_i64_xor);
    case OP_ROL:
      return pick(a_i32_rotl, a_i64_rotl);
    case OP_ROR:
      return pick(a_i32_rotr, a_i64_rotr);
    default:
      return A_None;
  }
}

// OC_GT, OC_LT, OC_GTE and OC_LTE compare signed, while OC_A, OC_B, OC_AE and OC_BE compare
// unsigned. With i32 operands -1 and 1, OC_LT holds but OC_B does not, because -1 reads as
// 4294967295. A comparison outside the list answers A_None, which the caller has to check.
TAsmOp wasm_comparison_instruction(TOpCmp comparison, bool is_64bit) {
  auto pick = [&](TAsmOp op32, TAsmOp op64) { return is_64bit ? op64 : op32; };
  switch (comparison) {
    case OC_EQ:
      return pick(a_i32_eq, a_i64_eq);
    case OC_GT:
      return pick(a_i32_gt_s, a_i64_gt_s);
    case OC_LT:
      return pick(a_i32_lt_s, a_i64_lt_s);
    case OC_GTE:
      return pick(a_i32_ge_s, a_i64_ge_s);
    case OC_LTE:
      return pick(a_i32_le_s, a_i64_le_s);
    case OC_NE:
      return pick(a_i32_ne, a_i64_ne);
    case OC_BE:
      return pick(a_i32_le_u, a_i64_le_u);
    case OC_B:
      return pick(a_i32_lt_u, a_i64_lt_u);
    case OC_AE:
      return pick(a_i32_ge_u, a_i64_ge_u);
    case OC_A:
      return pick(a_i32_gt_u, a_i64_gt_u);
    default:
      return A_None;
  }
}

// ---------------------------------------------------------------------------
// Creation

thlcgwasm::thlcgwasm(const thlcgobjhelpers* helper) : thlcgobj(helper) {}

void create_wasm_code_generators(const thlcgobjhelpers* helper) {
  current_high_level_generator = new thlcgwasm(helper);
  create_wasm_low_level_generator();
}

TAsmSymbol* wasm_stack_pointer_symbol() {
  TAsmSymbol* symbol = current_asm_data->reference_symbol_of_class(
      wasm_global_asm_symbol_class, "__stack_pointer", AT_WASM_GLOBAL, false);
  // The cast gives null when the symbol found under this name is not of the WebAssembly global
  // class, and that is an internal error, since such a symbol could not carry a global type. The
  // type is set on each call, so it does not matter which caller asks first.
  auto* global = dynamic_cast<TWasmGlobalAsmSymbol*>(symbol);
  if (global == nullptr) report_internal_error(ie_wasm_global_symbol_class);
  global->set_global_type(wbt_i32);
  return global;
}

// ---------------------------------------------------------------------------
// The stack height

namespace {

// The comment that follows each change of the stack height under
// cs_asm_regalloc; kept out of the frequent path that adds and takes.
void emit_stack_height_comment(TAsmList* list, const char* what, int32_t count, int32_t height) {
  list->append_item(new tai_comment(std::string("    ") + what + " " + std::to_string(count) +
                                    ", stack height = " + std::to_string(height)));
}

}  // namespace

void thlcgwasm::stack_height_up(TAsmList* list, int32_t count) {
  // The height is a count kept while code is generated and emits no instruction by itself. It has
  // to follow each appended item that pushes or pops, otherwise a later call reports a negative
  // height or the count no longer matches the code.
  const tglobalswitches& switches = active_settings.global_switch_set;
  if (stack_height < 0 && !switches.contains(cs_no_regalloc))
    report_internal_error(ie_wasm_stack_height_negative);
  // A count of 0 is legitimate: load_memory_to_stack passes it when the loaded value takes the
  // place of its address.
  if (count == 0) return;
  stack_height += count;
  if (switches.contains(cs_asm_regalloc))
    emit_stack_height_comment(list, "allocated", count, stack_height);
}

void thlcgwasm::stack_height_down(TAsmList* list, int32_t count) {
  if (count == 0) return;
  stack_height -= count;
  const tglobalswitches& switches = active_settings.global_switch_set;
  // The check comes after the subtraction here, so popping more values than were counted is
  // reported at the instruction that does it. stack_height_up can only notice a height that was
  // already negative. Under cs_no_regalloc neither reports.
  if (stack_height < 0 && !switches.contains(cs_no_regalloc))
    report_internal_error(ie_wasm_stack_height_negative);
  if (switches.contains(cs_asm_regalloc))
    emit_stack_height_comment(list, "freed", count, stack_height);
}

// ---------------------------------------------------------------------------
// Registers and constants

void thlcgwasm::push_register(TAsmList* list, tdef*, TRegister reg) {
  // Registers are used as WebAssembly locals: reading one is a local.get that leaves a copy on the
  // stack, and writing one is a local.set that removes the top value. The def is not consulted, so
  // any conversion must happen between the two.
  list->append_item(taicpu::create_with_register(a_local_get, reg));
  stack_height_up(list, 1);
}

void thlcgwasm::pop_to_register(TAsmList* list, tdef*, TRegister reg) {
  list->append_item(taicpu::create_with_register(a_local_set, reg));
  stack_height_down(list, 1);
}

// The register type selects the kind of constant, and for integers and addresses the def's size
// selects i32 or i64. Floating-point register types end in the internal error, so float constants
// have to be emitted another way, as load_default_function_result does.
void thlcgwasm::push_constant(TAsmList* list, tdef* def, int64_t value, TRegisterType type) {
  switch (type) {
    case R_INTREGISTER:
    case R_ADDRESSREGISTER: {
      const TCgSize size = size_class_of_def(def);
      if (is_32bit_size(size))
        list->append_item(taicpu::create_with_constant(a_i32_const, value));
      else if (is_64bit_size(size))
        list->append_item(taicpu::create_with_constant(a_i64_const, value));
      else
        report_internal_error(ie_wasm_constant_size);
      break;
    }
    case R_EXTERNREFREGISTER:
      // WebAssembly has a constant instruction only for the null reference, so a nonzero value
      // cannot be expressed.
      if (value != 0) report_internal_error(ie_wasm_externref_constant_not_nil);
      list->append_item(instruction(a_ref_null_externref));
      break;
    case R_FUNCREFREGISTER:
      if (value != 0) report_internal_error(ie_wasm_funcref_constant_not_nil);
      list->append_item(instruction(a_ref_null_funcref));
      break;
    default:
      report_internal_error(ie_wasm_constant_register_type);
  }
  stack_height_up(list, 1);
}

TRegister thlcgwasm::new_int_register(TAsmList* list, tdef* def) {
  // References have their own register types; a local declared as an integer could not hold one.
  // Callers that may meet a reference type go through new_register_of_def_kind instead.
  if (def_is_wasm_reference_type(def)) report_internal_error(ie_wasm_int_register_reference_type);
  return thlcgobj::new_int_register(list, def);
}

namespace {

// Ordinals, enumerations and sets: integer registers, never a reference
// type or a record of one float.
bool is_plain_integer_def(const tdef* def) {
  return def->kind == orddef || def->kind == enumdef || def->kind == setdef;
}

}  // namespace

TRegister thlcgwasm::new_register_of_def_kind(TAsmList* list, tdef* def) {
  // Plain ordinals are answered first, before the reference checks. The two reference types need
  // the WebAssembly low-level generator, since their registers come from methods of TCgWasm, and
  // everything else is left to the inherited method.
  if (is_plain_integer_def(def)) return new_int_register(list, def);
  const bool externref = def_is_wasm_externref(def);
  if (!externref && !def_is_wasm_funcref(def)) return thlcgobj::new_register_of_def_kind(list, def);
  auto* generator = dynamic_cast<TCgWasm*>(current_code_generator);
  if (generator == nullptr) report_internal_error(ie_hlcg_register_of_def_kind);
  return externref ? generator->new_externref_register(list)
                   : generator->new_funcref_register(list);
}

TRegisterType thlcgwasm::register_type_of_def(tdef* def) {
  if (is_plain_integer_def(def)) return R_INTREGISTER;
  if (def_is_wasm_externref(def)) return R_EXTERNREFREGISTER;
  if (def_is_wasm_funcref(def)) return R_FUNCREFREGISTER;
  // This test has to precede the inherited one so that small records with a float field are
  // classed as floating point. load_store_opcode uses the same float_record test, which keeps the
  // type of the local and the type of the load or store in agreement.
  if (float_record(def)) return R_FPUREGISTER;
  return thlcgobj::register_type_of_def(def);
}

void thlcgwasm::load_constant_to_register(TAsmList* list, tdef* def, int64_t value,
                                          TRegister reg) {
  // The register type comes from the def, so nil for a reference type becomes a ref.null and a def
  // held in a floating-point register ends in push_constant's internal error.
  push_constant(list, def, value, register_type_of_def(def));
  pop_to_register(list, def, reg);
}

// ---------------------------------------------------------------------------
// Operations on the stack top

void thlcgwasm::apply_op_on_stack(TAsmList* list, topcg operation, tdef* def) {
  // The operands are already on the stack, with the left one pushed first. A binary operation
  // replaces two values by one, so the height falls by 1; a unary one leaves the height as it was.
  const TCgSize size = size_class_of_def(def);
  // A C boolean's NOT: `if` on the truth value on the stack, one constant
  // for true and another for false.
  const auto choose_constant = [&](TWasmBasicType type, TAsmOp constant, int64_t when_true,
                                   int64_t when_false) {
    // The height must describe one path through the if, not both. Starting at 3, the condition is
    // popped (2), the first constant pushed (3), the else returns to the height at the start of
    // the branch (2), and the second constant gives 3 again.
    list->append_item(if_instruction(type));
    stack_height_down(list, 1);
    list->append_item(taicpu::create_with_constant(constant, when_true));
    stack_height_up(list, 1);
    list->append_item(instruction(a_else));
    stack_height_down(list, 1);
    list->append_item(taicpu::create_with_constant(constant, when_false));
    stack_height_up(list, 1);
    list->append_item(instruction(a_end_if));
  };
  if (is_32bit_size(size)) {
    if (operation == OP_NOT && def_is_pascal_boolean(def)) {
      // Zero becomes 1 and any nonzero value becomes 0, so the result is a proper 0 or 1 even when
      // the operand was not.
      list->append_item(instruction(a_i32_eqz));
    } else if (operation == OP_NOT && def_is_c_boolean(def)) {
      // A C boolean's true has all bits of its width set. For the signed sizes the positive
      // constant is corrected by normalize_op_result below: 255 in an OS_S8 is sign-extended to
      // -1, while in an OS_8 it stays 255.
      int64_t all_ones = 0;
      switch (size) {
        case OS_8:
        case OS_S8:
          all_ones = 255;
          break;
        case OS_16:
        case OS_S16:
          all_ones = 65535;
          break;
        case OS_32:
        case OS_S32:
          all_ones = -1;
          break;
        default:
          report_internal_error(ie_wasm_c_boolean_not_size);
      }
      // A nonzero operand is true and selects 0; a zero operand selects the all-ones value.
      choose_constant(wbt_i32, a_i32_const, 0, all_ones);
    } else {
      topcg emitted = operation;
      if (operation == OP_NOT || operation == OP_NEG) {
        // The operand is already on the stack, so a 0 for the subtraction 0 - x could no longer be
        // placed beneath it. With -1 on top, an exclusive or gives NOT and a multiplication gives
        // the negation: 5 becomes -6 or -5.
        push_constant(list, longint_def, -1, R_INTREGISTER);
        emitted = operation == OP_NOT ? OP_XOR : OP_MUL;
      }
      const TAsmOp op = wasm_op_instruction(emitted, false);
      if (op == A_None) report_internal_error(ie_wasm_op_32_missing);
      list->append_item(instruction(op));
      stack_height_down(list, 1);
    }
    // Only this branch needs the step, because the 8- and 16-bit types are computed in i32 and can
    // be left with bits beyond their width.
    normalize_op_result(list, operation, def);
    return;
  }
  if (!is_64bit_size(size)) report_internal_error(ie_wasm_op_size);
  if (operation == OP_NOT && def_is_pascal_boolean(def)) {
    list->append_item(instruction(a_i64_eqz));
    // i64.eqz answers an i32, but the def is a 64-bit type and the code that follows expects an
    // i64 on the stack.
    list->append_item(instruction(a_i64_extend_i32_u));
  } else if (operation == OP_NOT && def_is_c_boolean(def)) {
    // The if instruction takes an i32 condition, so the i64 operand is first reduced by i64.eqz.
    // That already inverts it, which is why the constants are the other way round than in the
    // 32-bit case: a true condition means the operand was 0, and the result is -1.
    list->append_item(instruction(a_i64_eqz));
    choose_constant(wbt_i64, a_i64_const, -1, 0);
  } else {
    topcg emitted = operation;
    if (operation == OP_NOT || operation == OP_NEG) {
      push_constant(list, int64_def, -1, R_INTREGISTER);
      emitted = operation == OP_NOT ? OP_XOR : OP_MUL;
    }
    const TAsmOp op = wasm_op_instruction(emitted, true);
    if (op == A_None) report_internal_error(ie_wasm_op_64_missing);
    list->append_item(instruction(op));
    stack_height_down(list, 1);
  }
}

// The listed operations can carry bits out of an 8- or 16-bit type. For an unsigned byte, 200 +
// 100 leaves 300 in the i32 and is masked to 44; for a signed byte, 100 + 100 leaves 200 and
// becomes -56.
void thlcgwasm::normalize_op_result(TAsmList* list, topcg operation, tdef* def) {
  switch (operation) {
    case OP_ADD:
    case OP_MUL:
    case OP_NEG:
    case OP_NOT:
    case OP_SHL:
    case OP_SUB:
      break;
    default:
      // This return also ends a recursion: convert_stack_top masks through
      // apply_op_constant_on_stack with OP_AND, which comes back here and must not convert again.
      return;
  }
  switch (size_class_of_def(def)) {
    case OS_8:
    case OS_16:
    case OS_S8:
    case OS_S16:
      convert_stack_top(list, longint_def, def);
      break;
    // 32-bit results need nothing, since i32 arithmetic already wraps at that width.
    default:
      break;
  }
}

void thlcgwasm::apply_op_constant_on_stack(TAsmList* list, topcg operation, tdef* def,
                                           int64_t value) {
  // The simplification works in the width of the def and may replace the operation, so the switch
  // has to look at the result and not at what the caller passed. An AND with all bits of the def
  // set, for instance, ends as OP_NONE and emits nothing.
  simplify_op_with_constant(def, operation, value);
  switch (operation) {
    case OP_NONE:
      return;
    case OP_MOVE:
      // The result is the constant alone, but the operand is still on the stack and has to be
      // dropped first. The height ends where it began.
      list->append_item(instruction(a_drop));
      stack_height_down(list, 1);
      push_constant(list, def, value, R_INTREGISTER);
      return;
    case OP_NEG:
    case OP_NOT:
      // The unary operations have no second operand; they go directly to apply_op_on_stack.
      report_internal_error(ie_wasm_unary_op_with_constant);
    default:
      push_constant(list, def, value, R_INTREGISTER);
      apply_op_on_stack(list, operation, def);
  }
}

void thlcgwasm::apply_op_register_on_stack(TAsmList* list, topcg operation, tdef* def,
                                           TRegister reg) {
  // The register is pushed above the value already there and is therefore the right operand:
  // OP_SUB computes the stack value minus the register.
  push_register(list, def, reg);
  apply_op_on_stack(list, operation, def);
}

void thlcgwasm::apply_op_memory_on_stack(TAsmList* list, topcg operation, tdef* def,
                                         const treference& reference) {
  // Such a reference names the value on top of the stack, which is the left operand here, so it
  // cannot supply the right one as well.
  if (reference.base_register == NR_EVAL_STACK_TOP_POINTER_REG)
    report_internal_error(ie_wasm_op_memory_on_stack);
  // ref_address_to_stack rewrites the reference it is given, so it works on a copy. The address is
  // pushed above the left operand and the load replaces it by the value, which leaves both
  // operands in the right order.
  treference prepared = reference;
  const bool pushed = ref_address_to_stack(list, prepared, false);
  load_memory_to_stack(list, def, prepared, pushed);
  apply_op_on_stack(list, operation, def);
}

void thlcgwasm::apply_op_location_on_stack(TAsmList* list, topcg operation, tdef* def,
                                           const tlocation& location) {
  switch (location.kind) {
    case LOC_CONSTANT:
      apply_op_constant_on_stack(list, operation, def, location.const_value);
      break;
    case LOC_REGISTER:
    case LOC_CREGISTER:
      apply_op_register_on_stack(list, operation, def, location.reg);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      apply_op_memory_on_stack(list, operation, def, location.mem_ref);
      break;
    default:
      report_internal_error(ie_wasm_op_location_kind);
  }
}

void thlcgwasm::emit_comparison_on_stack(TAsmList* list, tdef* def, TOpCmp comparison) {
  // Two operands are replaced by an i32 that is 0 or 1, also when the operands are i64.
  // Floating-point and reference types are refused, because the opcode table holds integer
  // comparisons only.
  const TRegisterType type = register_type_of_def(def);
  if (type != R_INTREGISTER && type != R_ADDRESSREGISTER)
    report_internal_error(ie_wasm_comparison_type);
  const TCgSize size = size_class_of_def(def);
  TAsmOp op = A_None;
  if (is_32bit_size(size))
    op = wasm_comparison_instruction(comparison, false);
  else if (is_64bit_size(size))
    op = wasm_comparison_instruction(comparison, true);
  if (op == A_None) report_internal_error(ie_wasm_comparison_type);
  list->append_item(instruction(op));
  stack_height_down(list, 1);
}

void thlcgwasm::compare_register_with_constant(TAsmList* list, tdef* def, TOpCmp comparison,
                                               int64_t value, TRegister reg) {
  // The two reference types have no comparison instruction with a constant, so only equality or
  // inequality with nil can be asked, through ref.is_null. On both paths one i32 truth value is
  // left on the stack.
  const TRegisterType type = register_type_of_def(def);
  if (type == R_EXTERNREFREGISTER || type == R_FUNCREFREGISTER) {
    if (value != 0) report_internal_error(ie_wasm_reference_compare_constant);
    if (comparison != OC_EQ && comparison != OC_NE)
      report_internal_error(ie_wasm_reference_compare_condition);
    push_register(list, def, reg);
    list->append_item(instruction(a_ref_is_null));
    if (comparison == OC_NE) {
      // ref.is_null answers 1 for nil, and comparing that answer with 0 inverts it: nil gives 0
      // and any other reference gives 1.
      push_constant(list, longint_def, 0, R_INTREGISTER);
      emit_comparison_on_stack(list, longint_def, OC_EQ);
    }
    return;
  }
  push_register(list, def, reg);
  push_constant(list, def, value, type);
  emit_comparison_on_stack(list, def, comparison);
}

void thlcgwasm::convert_stack_top(TAsmList* list, tdef* from_def, tdef* to_def, bool to_memory) {
  // A store of 1 or 2 bytes writes only the low bits, so the upper bits need not be cleared. The
  // signed type of the same width then takes one sign-extension instruction in place of a constant
  // and an AND: 200 becomes -56 on the stack, and the byte written is the same.
  if (to_memory && to_def->kind == orddef) {
    const tordtype kind = static_cast<torddef*>(to_def)->ord_kind;
    if (kind == u8bit || kind == uchar)
      to_def = shortint_def;
    else if (kind == u16bit)
      to_def = smallint_def;
  }
  // An integer of a def into the same def: nothing to convert.
  if (from_def == to_def && is_plain_integer_def(from_def)) return;
  const TCgSize from = size_class_of_def(from_def);
  const TCgSize to = size_class_of_def(to_def);
  // The mask is an i32 operation, so in the 64-bit cases it has to stand after the wrap or before
  // the extension.
  auto mask = [&](int64_t value) { apply_op_constant_on_stack(list, OP_AND, longint_def, value); };
  auto emit = [&](TAsmOp op) { list->append_item(instruction(op)); };

  // The wrap keeps the low 32 bits, and the narrow types are then cut or sign-extended as usual.
  // For example, 4660 converted to OS_8 is wrapped unchanged and masked to 52. Between the two
  // 64-bit types the bits stay as they are.
  if (is_64bit_size(from)) {
    switch (to) {
      case OS_64:
      case OS_S64:
        break;
      case OS_8:
        emit(a_i32_wrap_i64);
        mask(255);
        break;
      case OS_16:
        emit(a_i32_wrap_i64);
        mask(65535);
        break;
      case OS_32:
      case OS_S32:
        emit(a_i32_wrap_i64);
        break;
      case OS_S8:
        emit(a_i32_wrap_i64);
        emit(a_i32_extend8_s);
        break;
      case OS_S16:
        emit(a_i32_wrap_i64);
        emit(a_i32_extend16_s);
        break;
      default:
        report_internal_error(ie_wasm_convert_from_64);
    }
    return;
  }
  // The source's signedness decides how the upper half is filled, not the destination's. The
  // unsigned narrow sources are masked first, so stray bits above their width do not reach the
  // i64.
  if (is_64bit_size(to)) {
    switch (from) {
      case OS_8:
        mask(255);
        emit(a_i64_extend_i32_u);
        break;
      case OS_16:
        mask(65535);
        emit(a_i64_extend_i32_u);
        break;
      case OS_32:
        emit(a_i64_extend_i32_u);
        break;
      // The zero extension only changes the type to i64; the sign extension after it overwrites
      // all bits above the low 8. An i32 of 255 becomes the i64 255 and then -1.
      case OS_S8:
        emit(a_i64_extend_i32_u);
        emit(a_i64_extend8_s);
        break;
      case OS_S16:
        emit(a_i64_extend_i32_u);
        emit(a_i64_extend16_s);
        break;
      case OS_S32:
        emit(a_i64_extend_i32_s);
        break;
      default:
        report_internal_error(ie_wasm_convert_to_64);
    }
    return;
  }
  if (from == to) return;
  if (operand_size_bytes[from] < operand_size_bytes[to]) {
    // Widening within 32 bits: the source's own range decides.
    switch (from) {
      case OS_8:
        mask(255);
        break;
      case OS_16:
        mask(65535);
        break;
      case OS_32:
      case OS_S32:
        break;
      case OS_S8:
        emit(a_i32_extend8_s);
        // A signed byte going into an unsigned 16-bit type must also lose the bits above 16: -1 is
        // first extended to all ones and then masked to 65535. Into a 32-bit type the extended
        // value is already right.
        if (to == OS_16) mask(65535);
        break;
      case OS_S16:
        emit(a_i32_extend16_s);
        break;
      default:
        report_internal_error(ie_wasm_convert_32);
    }
    return;
  }
  // Same width or narrower: the destination's range decides.
  switch (to) {
    // Equal widths with different signedness also come here: a signed byte of -1 converted to OS_8
    // becomes 255, and 255 converted to OS_S8 becomes -1.
    case OS_8:
      mask(255);
      break;
    case OS_16:
      mask(65535);
      break;
    case OS_32:
    case OS_S32:
      break;
    case OS_S8:
      emit(a_i32_extend8_s);
      break;
    case OS_S16:
      emit(a_i32_extend16_s);
      break;
    default:
      report_internal_error(ie_wasm_convert_32);
  }
}

// Any other pair of sizes emits nothing and leaves the value as it is. The height does not change,
// since one value is replaced by another.
void thlcgwasm::convert_float_stack_top(TAsmList* list, TCgSize from_size, TCgSize to_size) {
  if (from_size == OS_F32 && to_size == OS_F64)
    list->append_item(instruction(a_f64_promote_f32));
  else if (from_size == OS_F64 && to_size == OS_F32)
    list->append_item(instruction(a_f32_demote_f64));
}

// ---------------------------------------------------------------------------
// References, loads and stores

bool thlcgwasm::ref_address_to_stack(TAsmList* list, treference& reference, bool duplicate) {
  // A value on the stack or a local: nothing to address.
  if (is_stack_pseudo_register(reference.base_register)) return false;
  // The method answers whether an address was pushed, and cuts the reference down to what the
  // memory instruction still has to encode. Callers must hand both the changed reference and the
  // answer to the load or store, which count the stack from it. Here a lone index without a scale
  // is treated as the base, which spares the longer index path.
  if (reference.base_register == NR_NO && reference.index_register != NR_NO &&
      reference.scale <= 1) {
    reference.base_register = reference.index_register;
    reference.index_register = NR_NO;
  }
  // With duplicate set, the complete address is computed twice in a row, so that one copy can
  // serve a load and the other a later store.
  const int32_t copies = duplicate ? 2 : 1;
  // A WebAssembly global is read and written by name and has no address, so a base, index or
  // displacement on it cannot be expressed. The answer is false because nothing was pushed.
  if (is_wasm_global_symbol(reference.target_symbol)) {
    if (reference.base_register != NR_NO) report_internal_error(ie_wasm_global_reference_base);
    if (reference.index_register != NR_NO) report_internal_error(ie_wasm_global_reference_index);
    if (reference.displacement != 0)
      report_internal_error(ie_wasm_global_reference_displacement);
    return false;
  }
  if (reference.addressing == addr_got_tls) {
    if (reference.target_symbol == nullptr) report_internal_error(ie_wasm_tls_reference_symbol);
    // The symbol's TLS address, plus the base and the scaled index of an
    // element of a thread variable; the displacement stays for the memarg.
    treference address = reference;
    // The global.get operand must name the symbol alone; the base, index and displacement are
    // dealt with separately from the original reference.
    address.displacement = 0;
    address.base_register = NR_NO;
    address.index_register = NR_NO;
    for (int32_t i = 0; i < copies; ++i) {
      list->append_item(taicpu::create_with_reference(a_global_get, address));
      stack_height_up(list, 1);
      add_base_and_index(list, reference);
      // A memarg offset cannot be negative (an array whose low bound is
      // above 0): such a displacement is added to the address instead.
      if (reference.displacement < 0) {
        // A displacement of -8 is emitted as the constant 8 and a subtraction. This sits inside
        // the loop so that a duplicated address is corrected in both copies.
        list->append_item(taicpu::create_with_constant(a_i32_const, -reference.displacement));
        stack_height_up(list, 1);
        list->append_item(instruction(a_i32_sub));
        stack_height_down(list, 1);
      }
    }
    // The displacement is cleared only after the loop, because the second copy still needs it. One
    // that is not negative survives, and the load or store emits it as its offset.
    if (reference.displacement < 0) reference.displacement = 0;
    reference.base_register = NR_NO;
    reference.index_register = NR_NO;
    return true;
  }
  if (reference.target_symbol != nullptr && reference.base_register == NR_NO &&
      reference.index_register == NR_NO) {
    // The displacement goes on the stack, the symbol into the memarg.
    for (int32_t i = 0; i < copies; ++i) {
      list->append_item(taicpu::create_with_constant(a_i32_const, reference.displacement));
      stack_height_up(list, 1);
    }
    // The displacement is now part of the pushed address; left in the reference, it would be added
    // a second time by the memory instruction.
    reference.displacement = 0;
    return true;
  }
  // This expects the partial address on top of the stack and leaves the sum in its place, so the
  // height is the same before and after.
  auto add_symbol_and_displacement = [&] {
    if (reference.target_symbol != nullptr) {
      list->append_item(taicpu::create_with_reference(
          a_i32_const, symbol_reference(reference.target_symbol, 0)));
      stack_height_up(list, 1);
      list->append_item(instruction(a_i32_add));
      stack_height_down(list, 1);
    }
    if (reference.displacement != 0) {
      // The widening to 64 bits lets the smallest 32-bit displacement be negated without overflow.
      const int64_t displacement = reference.displacement;
      list->append_item(taicpu::create_with_constant(
          a_i32_const, displacement < 0 ? -displacement : displacement));
      stack_height_up(list, 1);
      list->append_item(instruction(displacement < 0 ? a_i32_sub : a_i32_add));
      stack_height_down(list, 1);
    }
  };
  // The whole address is computed on the stack as base + index * scale + symbol + displacement.
  // With base 1000, index 3, scale 4 and displacement 8, that is 1000, 1012 and finally 1020.
  // Without a base the scaled index starts the sum and the first addition is left out.
  if (reference.index_register != NR_NO) {
    for (int32_t i = 0; i < copies; ++i) {
      if (reference.base_register != NR_NO) push_register(list, void_pointer, reference.base_register);
      push_register(list, void_pointer, reference.index_register);
      // An index with a scale is scaled here as in the plain address;
      // added unscaled it would address the wrong element.
      if (reference.scale > 1) {
        list->append_item(taicpu::create_with_constant(a_i32_const, reference.scale));
        stack_height_up(list, 1);
        list->append_item(instruction(a_i32_mul));
        stack_height_down(list, 1);
      }
      if (reference.base_register != NR_NO) {
        list->append_item(instruction(a_i32_add));
        stack_height_down(list, 1);
      }
      add_symbol_and_displacement();
    }
    // All parts are contained in the pushed address, so they are cleared to keep the memory
    // instruction from counting them again.
    reference.base_register = NR_NO;
    reference.index_register = NR_NO;
    reference.displacement = 0;
    reference.target_symbol = nullptr;
    return true;
  }
  if (reference.base_register != NR_NO) {
    // A base that names the locals has already returned at the top; only an index that was moved
    // into the base above can still bring this pseudo-register here.
    if (reference.base_register == NR_LOCAL_STACK_POINTER_REG)
      report_internal_error(ie_wasm_locals_pointer_address);
    for (int32_t i = 0; i < copies; ++i) {
      push_register(list, void_pointer, reference.base_register);
      add_symbol_and_displacement();
    }
    reference.base_register = NR_NO;
    reference.displacement = 0;
    reference.target_symbol = nullptr;
    return true;
  }
  // An absolute address: its displacement is the memarg offset.
  for (int32_t i = 0; i < copies; ++i) {
    // Memory instructions pop an address in any case, so a constant 0 is supplied for them to add
    // their offset to.
    list->append_item(taicpu::create_with_constant(a_i32_const, 0));
    stack_height_up(list, 1);
  }
  return true;
}

TAsmOp thlcgwasm::load_store_opcode(tdef* def, bool is_load, const treference& reference,
                                    int64_t& mask) {
  // A mask of -1 means that none is needed. Otherwise the value has to be cut after loading, which
  // matters for globals and locals because they are read as a full i32. A byte of 200 stored to a
  // global by way of convert_stack_top's to_memory form is held as -56, and the AND with 255
  // restores 200. A type whose upper bound is at most 127 has no such bit to lose.
  mask = -1;
  if (is_load && def->kind == orddef && !def_is_signed(def) && !def_is_widechar(def) &&
      register_type_of_def(def) == R_INTREGISTER) {
    const auto* ordinal = static_cast<const torddef*>(def);
    if (def->byte_size() == 1 && ordinal->high > Tconstexprint(127))
      mask = 255;
    else if (def->byte_size() == 2 && ordinal->high > Tconstexprint(32767))
      mask = 65535;
  }
  // Globals and locals are decided before the size is looked at, since their instructions carry no
  // width. The mask set above is returned for them as well.
  if (is_wasm_global_symbol(reference.target_symbol)) return is_load ? a_global_get : a_global_set;
  if (reference.base_register == NR_LOCAL_STACK_POINTER_REG && reference.target_symbol == nullptr)
    return is_load ? a_local_get : a_local_set;
  // No instruction moves a reference between the operand stack and linear
  // memory.  The language refuses every such place where it is written;
  // one it reaches otherwise is refused here, and no module is written.
  if (def_is_wasm_reference_type(def))
    emit_message_guarded(msg_type_webassembly_reference_in_memory);
  // The signedness selects how a narrow load fills the i32: the byte 255 arrives as -1 with
  // load8_s and as 255 with load8_u. Stores have no such distinction.
  const bool is_signed = def_is_signed(def);
  switch (def->byte_size()) {
    case 1:
      return !is_load ? a_i32_store8 : is_signed ? a_i32_load8_s : a_i32_load8_u;
    case 2:
      return !is_load ? a_i32_store16 : is_signed ? a_i32_load16_s : a_i32_load16_u;
    case 4:
      // A record with a float field is loaded as a float so that it matches the register type that
      // register_type_of_def gives it.
      if (def_is_single(def) || float_record(def)) return is_load ? a_f32_load : a_f32_store;
      return is_load ? a_i32_load : a_i32_store;
    case 8:
      if (def_is_double(def) || float_record(def)) return is_load ? a_f64_load : a_f64_store;
      return is_load ? a_i64_load : a_i64_store;
    // No single instruction moves any other size; blocks of such sizes go through
    // copy_block_of_def.
    default:
      report_internal_error(ie_wasm_load_store_size);
  }
}

void thlcgwasm::load_memory_to_stack(TAsmList* list, tdef* def, const treference& reference,
                                     bool pushed) {
  // The value is already on the stack, so there is nothing to emit and the height already includes
  // it.
  if (reference.base_register == NR_EVAL_STACK_TOP_POINTER_REG) return;
  int64_t mask = -1;
  const TAsmOp op = load_store_opcode(def, true, reference, mask);
  // For a thread variable the symbol was used up by the global.get that pushed the address, so the
  // instruction takes just the remaining displacement as its offset.
  if (reference.addressing == addr_got_tls)
    list->append_item(taicpu::create_with_constant(op, reference.displacement));
  else
    list->append_item(taicpu::create_with_reference(op, reference));
  // With an address pushed, the load pops it and pushes the value, a net change of 0. A global or
  // local is read without an address and adds one value.
  stack_height_up(list, pushed ? 0 : 1);
  // The mask is applied in 32 bits: simplified in the def's own width, and
  // with all of that width's bits set, it would be dropped as a no-op.
  if (mask != -1)
    apply_op_constant_on_stack(list, OP_AND, is_aggregate_def(def) ? ptr_uint_def : longint_def,
                               mask);
}

void thlcgwasm::store_stack_to_memory(TAsmList* list, tdef* def, const treference& reference,
                                      bool pushed) {
  if (reference.base_register == NR_EVAL_STACK_TOP_POINTER_REG) return;
  // The mask concerns loads only; for a store load_store_opcode leaves it at -1, and it is not
  // used here.
  int64_t mask = -1;
  const TAsmOp op = load_store_opcode(def, false, reference, mask);
  if (reference.addressing == addr_got_tls)
    list->append_item(taicpu::create_with_constant(op, reference.displacement));
  else
    list->append_item(taicpu::create_with_reference(op, reference));
  // A memory store pops the value and the address beneath it, while global.set and local.set pop
  // just the value.
  stack_height_down(list, pushed ? 2 : 1);
}

void thlcgwasm::push_plain_reference_address(TAsmList* list, tdef*, tdef*,
                                             const treference& reference) {
  // Unlike ref_address_to_stack, this leaves the complete address on the stack and the reference
  // untouched. A reference to a stack value or a local has no address that could be computed.
  if (is_stack_pseudo_register(reference.base_register) ||
      is_stack_pseudo_register(reference.index_register))
    report_internal_error(ie_wasm_pseudo_register_address);
  if (reference.addressing == addr_got_tls) {
    treference address = reference;
    address.displacement = 0;
    address.base_register = NR_NO;
    address.index_register = NR_NO;
    list->append_item(taicpu::create_with_reference(a_global_get, address));
    stack_height_up(list, 1);
    if (reference.displacement != 0) {
      // A negative displacement can be added as it is here, because i32.add wraps at 32 bits and
      // the sum is not a memory offset.
      list->append_item(taicpu::create_with_constant(a_i32_const, reference.displacement));
      stack_height_up(list, 1);
      list->append_item(instruction(a_i32_add));
      stack_height_down(list, 1);
    }
  } else {
    // This constant is pushed even when there is neither a symbol nor a displacement, since
    // add_base_and_index needs a value beneath the base or index to add to.
    list->append_item(taicpu::create_with_reference(
        a_i32_const, symbol_reference(reference.target_symbol, reference.displacement)));
    stack_height_up(list, 1);
  }
  add_base_and_index(list, reference);
}

void thlcgwasm::add_base_and_index(TAsmList* list, const treference& reference) {
  // A partial address must be on top of the stack. Each part is pushed and added at once, so the
  // height is the same afterwards: with 1000 on the stack, a base of 20, an index of 3 and a scale
  // of 4 the result is 1032.
  if (reference.base_register != NR_NO) {
    push_register(list, void_pointer, reference.base_register);
    list->append_item(instruction(a_i32_add));
    stack_height_down(list, 1);
  }
  if (reference.index_register != NR_NO) {
    push_register(list, void_pointer, reference.index_register);
    if (reference.scale > 1) {
      list->append_item(taicpu::create_with_constant(a_i32_const, reference.scale));
      stack_height_up(list, 1);
      list->append_item(instruction(a_i32_mul));
      stack_height_down(list, 1);
    }
    list->append_item(instruction(a_i32_add));
    stack_height_down(list, 1);
  }
}

void thlcgwasm::load_address_to_register(TAsmList* list, tdef* def, tdef* pointer_def,
                                         const treference& reference, TRegister reg) {
  push_plain_reference_address(list, def, pointer_def, reference);
  pop_to_register(list, pointer_def, reg);
}

void thlcgwasm::check_low_address(TAsmList* list, const treference& reference, int32_t limit) {
  if (!switch_on(cs_check_low_addr_load)) return;
  // A symbol that is not weak external has real storage, so an address based on it is not checked.
  // A weak external one may resolve to address 0 and still has to be tested.
  if (reference.target_symbol != nullptr && reference.target_symbol->bind != AB_WEAK_EXTERNAL)
    return;
  // Stack values and locals have no address to test, and the frame pointer refers to the routine's
  // own frame, not to a pointer that could be nil.
  if (is_stack_pseudo_register(reference.base_register) ||
      is_stack_pseudo_register(reference.index_register) ||
      is_frame_pointer(reference.base_register) || is_frame_pointer(reference.index_register))
    return;
  const bool has_base = reference.base_register != NR_NO;
  const bool has_index = reference.index_register != NR_NO;
  TRegister address = NR_NO;
  // The address can be tested in place only if it is exactly one unscaled register. With a symbol,
  // a displacement, both registers or neither, or a scale, it is first computed into a new
  // register.
  if (reference.target_symbol != nullptr || reference.displacement != 0 || has_base == has_index ||
      (has_index && reference.scale > 1)) {
    address = new_address_register(list, void_pointer);
    load_address_to_register(list, void_pointer, void_pointer, reference, address);
  } else {
    address = has_base ? reference.base_register : reference.index_register;
  }
  // The comparison is unsigned, so addresses in the upper half of memory do not count as negative
  // and low. With the limit of 1024 that the loads and stores pass, a field at offset 16 of a nil
  // pointer has address 16 and is caught.
  compare_register_with_constant(list, void_pointer, OC_B, limit, address);
  call_error_routine_if(list, "zek_invalidpointer");
}

void thlcgwasm::push_subset_memory(TAsmList* list, tdef* def, const tsubsetreference& field) {
  // The extraction of a bit field delivers its result in a register, so the value takes a detour
  // through a new one to reach the stack.
  const TRegister reg = new_int_register(list, def);
  load_subset_memory_to_register(list, def, def, field, reg);
  push_register(list, def, reg);
}

bool thlcgwasm::def_needs_register_pair(tdef* def) {
  // A record counts as a pair only at exactly 8 bytes, the size of two 4-byte pointers;
  // store_location_to_memory checks that size again before it splits the value.
  if (def->kind == recorddef) return def->byte_size() == 8;
  if (def->kind != procvardef) return false;
  const auto* routine = static_cast<const tabstractprocdef*>(def);
  // A procedure variable of a nested routine carries the routine's code and
  // its parent frame, as a method pointer carries code and self.
  return (routine->is_method_pointer() || routine->param_level() > 2) &&
         !routine->proc_options.contains(po_addressonly);
}

// ---------------------------------------------------------------------------
// Locations

void thlcgwasm::push_location(TAsmList* list, tdef* def, const tlocation& location) {
  switch (location.kind) {
    case LOC_CONSTANT:
      push_constant(list, def, location.const_value, register_type_of_def(def));
      break;
    case LOC_REGISTER:
    case LOC_CREGISTER:
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
      push_register(list, def, location.reg);
      break;
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
      push_subset_memory(list, def, location.sub_ref);
      break;
    case LOC_CREFERENCE:
    case LOC_REFERENCE: {
      treference prepared = location.mem_ref;
      const bool pushed = ref_address_to_stack(list, prepared, false);
      load_memory_to_stack(list, def, prepared, pushed);
      break;
    }
    default:
      report_internal_error(ie_wasm_push_location_kind);
  }
}

void thlcgwasm::pop_to_location(TAsmList* list, tdef* def, const tlocation& location) {
  // Fewer kinds are accepted than push_location reads: a constant, a bit field and a
  // LOC_CREFERENCE are all refused as destinations.
  switch (location.kind) {
    case LOC_REGISTER:
    case LOC_CREGISTER:
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
      pop_to_register(list, def, location.reg);
      break;
    case LOC_REFERENCE: {
      treference prepared = location.mem_ref;
      const bool pushed = ref_address_to_stack(list, prepared, false);
      store_stack_to_memory(list, def, prepared, pushed);
      break;
    }
    default:
      report_internal_error(ie_wasm_pop_location_kind);
  }
}

// ---------------------------------------------------------------------------
// Moves, loads, stores and copies through registers

void thlcgwasm::move_register_to_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                          TRegister source, TRegister destination) {
  // A move of a register to itself needs no code when the conversion would change nothing. Other
  // pairs of sizes go on: from OS_32 to OS_8 the register still has to be read, masked to 8 bits
  // and written back.
  if (source == destination) {
    const TCgSize from = size_class_of_def(from_def);
    const TCgSize to = size_class_of_def(to_def);
    auto is_32 = [](TCgSize size) { return size == OS_32 || size == OS_S32; };
    if (from == to || (is_32(from) && is_32(to) && subregister_of(source) == R_SUBD) ||
        (is_64bit_size(from) && is_64bit_size(to)))
      return;
  }
  push_register(list, from_def, source);
  const TRegisterType type = register_type_of_def(to_def);
  if (type == R_INTREGISTER || type == R_ADDRESSREGISTER) convert_stack_top(list, from_def, to_def);
  pop_to_register(list, to_def, destination);
}

void thlcgwasm::load_memory_to_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                        const treference& reference, TRegister reg) {
  // The check runs on the original reference and before the address is pushed, since
  // ref_address_to_stack takes the reference apart.
  check_low_address(list, reference, 1024);
  treference prepared = reference;
  const bool pushed = ref_address_to_stack(list, prepared, false);
  // The load uses the width of the source def, and only then is the value converted. A byte of 200
  // going into a 64-bit register is loaded as an i32 of 200 and extended to i64.
  load_memory_to_stack(list, from_def, prepared, pushed);
  const TRegisterType type = register_type_of_def(to_def);
  if (type == R_INTREGISTER || type == R_ADDRESSREGISTER) convert_stack_top(list, from_def, to_def);
  pop_to_register(list, to_def, reg);
}

void thlcgwasm::store_register_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                         TRegister reg, const treference& reference) {
  check_low_address(list, reference, 1024);
  treference prepared = reference;
  // The address has to be pushed before the value, because a store instruction expects it beneath
  // the value. For a global or local nothing is pushed here.
  const bool pushed = ref_address_to_stack(list, prepared, false);
  push_register(list, from_def, reg);
  // The shorter to_memory conversion is requested only when the prepared reference still names a
  // symbol. References with a base or index have lost theirs by now, and their value is converted
  // fully.
  if (register_type_of_def(to_def) == R_INTREGISTER)
    convert_stack_top(list, from_def, to_def, prepared.target_symbol != nullptr);
  store_stack_to_memory(list, to_def, prepared, pushed);
}

void thlcgwasm::store_constant_to_memory(TAsmList* list, tdef* def, int64_t value,
                                         const treference& reference) {
  check_low_address(list, reference, 1024);
  treference prepared = reference;
  const bool pushed = ref_address_to_stack(list, prepared, false);
  push_constant(list, def, value, register_type_of_def(def));
  store_stack_to_memory(list, def, prepared, pushed);
}

void thlcgwasm::copy_memory_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                      const treference& source, const treference& destination) {
  // The value is already on the stack, so the destination's address can no longer be placed
  // beneath it. The value is parked in a new register and stored from there; when both references
  // are equal, it stays where it is.
  if (source.base_register == NR_EVAL_STACK_TOP_POINTER_REG) {
    if (references_equal(source, destination)) return;
    const TRegister reg = new_register_of_def_kind(list, to_def);
    load_memory_to_register(list, from_def, to_def, source, reg);
    store_register_to_memory(list, to_def, to_def, reg, destination);
    return;
  }
  check_low_address(list, source, 1024);
  check_low_address(list, destination, 1024);
  treference to = destination;
  // The destination's address goes first and waits beneath the source. The stack then holds the
  // destination address, next to it the source address, which the load replaces by the value, and
  // the store pops both. Both low-address checks are done before anything is pushed.
  const bool to_pushed = ref_address_to_stack(list, to, false);
  treference from = source;
  const bool from_pushed = ref_address_to_stack(list, from, false);
  load_memory_to_stack(list, from_def, from, from_pushed);
  if (register_type_of_def(to_def) == R_INTREGISTER)
    convert_stack_top(list, from_def, to_def, to.target_symbol != nullptr);
  store_stack_to_memory(list, to_def, to, to_pushed);
}

void thlcgwasm::store_location_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                         const tlocation& location, const treference& reference) {
  if ((location.kind == LOC_REGISTER || location.kind == LOC_CREGISTER) &&
      def_needs_register_pair(to_def)) {
    // The two halves are written as plain pointers, the low register at the reference itself and
    // the high one a pointer further on: with 4-byte pointers, at offsets 0 and 4. The size check
    // guards against writing past or short of the destination.
    const int64_t pointer_size = void_pointer->byte_size();
    if (to_def->byte_size() != 2 * pointer_size) report_internal_error(ie_wasm_register_pair_size);
    store_register_to_memory(list, void_pointer, void_pointer, location.reg, reference);
    treference high = reference;
    high.displacement += static_cast<int32_t>(pointer_size);
    store_register_to_memory(list, void_pointer, void_pointer, location.reg_high, high);
    return;
  }
  thlcgobj::store_location_to_memory(list, from_def, to_def, location, reference);
}

void thlcgwasm::move_float_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                    TRegister source, TRegister destination) {
  push_register(list, from_def, source);
  // The conversion works on the stack top, so it has to stand between the read and the write: a
  // single is read as f32, promoted and written to a local of type f64.
  convert_float_stack_top(list, size_class_of_def(from_def), size_class_of_def(to_def));
  pop_to_register(list, to_def, destination);
}

void thlcgwasm::load_memory_to_float_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                              const treference& reference, TRegister reg) {
  treference prepared = reference;
  const bool pushed = ref_address_to_stack(list, prepared, false);
  // The value is read at the precision it has in memory and converted afterwards; loading a single
  // with the destination's double width would read 8 bytes in place of 4.
  load_memory_to_stack(list, from_def, prepared, pushed);
  convert_float_stack_top(list, size_class_of_def(from_def), size_class_of_def(to_def));
  pop_to_register(list, to_def, reg);
}

void thlcgwasm::store_float_register_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                               TRegister reg, const treference& reference) {
  treference prepared = reference;
  // As with integers, the address goes beneath the value, and the conversion then affects just the
  // value on top.
  const bool pushed = ref_address_to_stack(list, prepared, false);
  push_register(list, from_def, reg);
  convert_float_stack_top(list, size_class_of_def(from_def), size_class_of_def(to_def));
  store_stack_to_memory(list, to_def, prepared, pushed);
}

void thlcgwasm::copy_float_memory_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                            const treference& source,
                                            const treference& destination) {
  treference to = destination;
  // The destination address is pushed first and stays beneath the source value while that is
  // loaded and converted, so the final store finds its operands in order.
  const bool to_pushed = ref_address_to_stack(list, to, false);
  treference from = source;
  const bool from_pushed = ref_address_to_stack(list, from, false);
  load_memory_to_stack(list, from_def, from, from_pushed);
  convert_float_stack_top(list, size_class_of_def(from_def), size_class_of_def(to_def));
  store_stack_to_memory(list, to_def, to, to_pushed);
}

void thlcgwasm::copy_block_of_def(TAsmList* list, tdef* def, const treference& source,
                                  const treference& destination) {
  const int64_t size = def->byte_size();
  const bool on_stack = is_stack_pseudo_register(source.base_register) ||
                        is_stack_pseudo_register(source.index_register) ||
                        is_stack_pseudo_register(destination.base_register) ||
                        is_stack_pseudo_register(destination.index_register);
  // Values on the stack or in locals have no address to pass to a routine, and sizes of 1, 2, 4
  // and 8 bytes fit one load and store, so both are left to the inherited method. Any other size,
  // such as 3 or 12, calls the runtime routine.
  if (on_stack || size == 1 || size == 2 || size == 4 || size == 8) {
    thlcgobj::copy_block_of_def(list, def, source, destination);
    return;
  }
  auto* routine = static_cast<tprocdef*>(lookup_system_routine("MOVE"));
  if (routine == nullptr) return;  // reported by the lookup
  TCGPara from, to, count;
  parameter_manager->location_of_routine_parameter(list, routine, 1, from);
  parameter_manager->location_of_routine_parameter(list, routine, 2, to);
  parameter_manager->location_of_routine_parameter(list, routine, 3, count);
  // When exact parameter types are required, the arguments are passed in the order source,
  // destination, count, which matches the parameter positions 1, 2 and 3 requested above; a
  // WebAssembly call takes its operands in declaration order. Otherwise they are passed in
  // reverse.
  if (routine->requires_exact_param_types()) {
    pass_address_as_parameter(list, def, source, from);
    pass_address_as_parameter(list, def, destination, to);
    pass_constant_as_parameter(list, longint_def, size, count);
  } else {
    pass_constant_as_parameter(list, longint_def, size, count);
    pass_address_as_parameter(list, def, destination, to);
    pass_address_as_parameter(list, def, source, from);
  }
  TCGPara result = call_runtime_routine(list, routine, tcgparaarray{&from, &to, &count}, nullptr);
  // The parameter locations are released only after the call has used them.
  parameter_manager->release_parameter_location(list, from);
  parameter_manager->release_parameter_location(list, to);
  parameter_manager->release_parameter_location(list, count);
  result.release_if_temporary();
}

// ---------------------------------------------------------------------------
// Locations, parameters and results

void thlcgwasm::copy_location_out_of_register_variables(TAsmList* list, tdef* def,
                                                        const tlocation& location,
                                                        tlocation& result) {
  // The base register may belong to a variable that changes before the location is used, so its
  // present value is copied to a new register and the result refers to that copy. The value in
  // memory is not read here. The frame pointer and the locals' pseudo-register are left to the
  // inherited method.
  if ((location.kind == LOC_REFERENCE || location.kind == LOC_CREFERENCE) &&
      location.mem_ref.base_register != NR_NO &&
      location.mem_ref.base_register != NR_LOCAL_STACK_POINTER_REG &&
      !is_frame_pointer(location.mem_ref.base_register)) {
    result = location;
    copy_into_new_register(list, void_pointer, location.mem_ref.base_register, R_ADDRESSREGISTER,
                           result.mem_ref.base_register);
    return;
  }
  thlcgobj::copy_location_out_of_register_variables(list, def, location, result);
}

// Nothing is done on this target: the variable keeps the register it has, and the node passed in
// is not changed.
void thlcgwasm::give_register_variable_fresh_register(TAsmList*, tnode*&, bool) {}

void thlcgwasm::copy_incoming_parameter_to_location(TAsmList* list, tdef* def,
                                                    const TCGPara& parameter,
                                                    const tlocation& destination, bool reuse) {
  const TCGParaLocation* part = parameter.first_location;
  // This shortcut needs a parameter in a single part that is on top of the operand stack and has
  // the same size as the destination register. It is then popped straight into the register.
  // Parameters in several parts or of another size take the inherited path.
  if (part != nullptr && part->next_loc == nullptr && part->loc_kind == LOC_REFERENCE &&
      part->stack_ref.index_reg == NR_EVAL_STACK_TOP_POINTER_REG && part->stack_ref.disp == 0 &&
      destination.kind == LOC_REGISTER && part->loc_def != nullptr &&
      size_class_of_def(part->loc_def) == destination.value_size) {
    pop_to_location(list, def, destination);
    return;
  }
  thlcgobj::copy_incoming_parameter_to_location(list, def, parameter, destination, reuse);
}

void thlcgwasm::load_default_function_result(TAsmList* list, tprocdef* routine, tdef* result_def,
                                             const TCGPara& result) {
  // A result returned through a hidden parameter is not left on the stack, and a constructor is
  // excluded too, so no default value is produced for either.
  if (parameter_manager->result_via_hidden_parameter(result_def, routine) ||
      routine->proc_type == potype_constructor)
    return;
  const TRegisterType type = register_type_of_def(result_def);
  switch (type) {
    case R_INTREGISTER:
    case R_ADDRESSREGISTER:
      pass_constant_as_parameter(list, result_def, 0, result);
      break;
    case R_FPUREGISTER: {
      // A float, or a record of 4 or 8 bytes with a float field.
      const bool is_float = result_def->kind == floatdef;
      // A record is judged by its size, since the tests for single and double apply to float
      // types: 4 bytes give an f32 zero and 8 bytes an f64 zero.
      if (is_float ? def_is_single(result_def) : result_def->byte_size() == 4)
        list->append_item(taicpu::create_with_single(a_f32_const, 0.0f));
      else if (is_float ? def_is_double(result_def) : result_def->byte_size() == 8)
        list->append_item(taicpu::create_with_double(a_f64_const, 0.0));
      else
        report_internal_error(ie_wasm_default_result_float);
      // The constants were appended directly and not through push_constant, which refuses
      // floating-point registers, so the height has to be raised here.
      stack_height_up(list, 1);
      break;
    }
    case R_EXTERNREFREGISTER:
    case R_FUNCREFREGISTER:
      // The default for a reference type is nil, the one constant that push_constant accepts for
      // it.
      push_constant(list, result_def, 0, type);
      break;
    default:
      report_internal_error(ie_wasm_default_result_type);
  }
}
