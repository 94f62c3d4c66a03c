// Code generation of negation, div and mod, shifts and not.

#include "codegen/nodes/ncgmat.h"

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/paramgr.h"
#include "codegen/tgobj.h"
#include "nodes/ncon.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symlookup.h"

namespace {

// The flags register of the overflow test of a negation: register number
// 0 on this target.  Its release marker emits nothing.
constexpr TRegister flags_register = NR_NO;

// The lowest value of an ordinal type; 0 for any other type.
int64_t lowest_value_of(const tdef* def) {
  // The null test comes before the read of kind, so a missing def also gives 0.
  if (def == nullptr || def->kind != orddef) return 0;
  // The cast to torddef holds because the kind was tested above. The bound is read as a signed
  // number, so a 32-bit signed type gives -2147483648.
  return static_cast<int64_t>(static_cast<const torddef*>(def)->low.value);
}

// The cast is unchecked, so a caller must first know that the node is an ordconstn. The div and
// shift code below both test nodetype before they come here.
int64_t ordinal_constant_value(const tnode* node) {
  return static_cast<int64_t>(static_cast<const tordconstnode*>(node)->value.value);
}

// A call of a runtime routine without parameters; its result, if any, is
// not used.
void call_without_parameters(TAsmList* list, std::string_view name) {
  // The empty parameter array and the null last argument stand for a call with nothing to pass and
  // no place given for a result.
  TCGPara result =
      current_high_level_generator->call_runtime_routine_by_name(list, name, tcgparaarray{}, nullptr);
  // A result that the caller ignores may still occupy a temp, which would stay reserved without
  // this release.
  result.release_if_temporary();
}

}  // namespace

// ---------------------------------------------------------------------------
// Unary minus

void tcgunaryminusnode::generate_code() {
  // The operand's type decides, not the result's. The emulation switch is read from the module's
  // settings and matters for floats alone; an integer operand never looks at it.
  if (def_is_float(left->resultdef)) {
    if (active_settings.module_switch_set.contains(cs_fp_emulation))
      generate_soft_float_negation();
    else
      generate_float_negation();
  } else {
    generate_integer_negation();
  }
}

void tcgunaryminusnode::generate_integer_negation() {
  // The result goes to a new register, so the operand's register keeps its value. The overflow
  // test then looks at the finished result instead of the operand.
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  tcg& cg = *current_code_generator;
  generate_node_code(left);
  if (!is_register_location(left->location))
    hlcg.make_location_a_register(list, left->location, left->resultdef, resultdef, false);
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  location.reg = cg.new_int_register(list, location.value_size);
  const bool check_overflow = active_settings.local_switch_set.contains(cs_check_overflow);
  // The flags register is marked as in use before the negation and released after the compare, so
  // nothing else is given it in between. Both markers depend on the same check_overflow value and
  // must stay paired.
  if (check_overflow) cg.emit_register_alloc_marker(list, flags_register);
  hlcg.apply_op_register_to_register(list, OP_NEG, resultdef, left->location.reg, location.reg);
  if (check_overflow) {
    // Only the lowest value of the type negates to itself.
    TAsmLabel* no_overflow = nullptr;
    current_asm_data->new_jump_label(no_overflow);
    // With a 32-bit signed type, negating 5 gives -5, which differs from -2147483648, and the jump
    // skips the call. Negating -2147483648 wraps round to the same value, the jump is not taken
    // and the call runs.
    hlcg.compare_constant_with_register_and_jump(list, resultdef, OC_NE,
                                                 lowest_value_of(resultdef), location.reg,
                                                 no_overflow);
    cg.emit_register_release_marker(list, flags_register);
    call_without_parameters(list, "zek_overflow");
    cg.emit_label(list, no_overflow);
  }
}

void tcgunaryminusnode::generate_float_negation() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  // The operand must be generated first, since the switch below picks the way to load it from the
  // location this call leaves behind.
  generate_node_code(left);
  clear_location(location, LOC_FPUREGISTER, size_class_of_def(resultdef));
  switch (left->location.kind) {
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
      // The value is copied to a new register because the sign flip at the end works in place.
      // Flipping the operand's own register would change a value that other code may still read.
      location.reg = hlcg.new_float_register(list, resultdef);
      hlcg.move_float_register(list, left->resultdef, resultdef, left->location.reg, location.reg);
      break;
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
      location.reg = hlcg.new_vector_register(list, resultdef);
      hlcg.move_vector_register(list, left->resultdef, resultdef, left->location.reg,
                                location.reg, scalar_move_shuffle);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      location.reg = hlcg.new_register_of_def_kind(list, resultdef);
      // For an operand in memory the def decides which kind of register was handed out, so the
      // load has to be chosen from the register itself.
      switch (register_type_of(location.reg)) {
        case R_FPUREGISTER:
          hlcg.load_memory_to_float_register(list, left->resultdef, resultdef,
                                             left->location.mem_ref, location.reg);
          break;
        case R_MMREGISTER:
          hlcg.load_memory_to_vector_register(list, left->resultdef, resultdef,
                                              left->location.mem_ref, location.reg,
                                              scalar_move_shuffle);
          break;
        default:
          report_internal_error(ie_cgmat_negation_register_type);
      }
      break;
    default:
      report_internal_error(ie_cgmat_negation_location);
  }
  // Each case that gets here has left the unchanged operand in location.reg; the negation itself
  // happens in this one step.
  flip_float_sign_bit(location.reg, left->resultdef);
}

// The value takes a round trip: register to temp, one XOR on the word with the sign, temp back to
// the same register. No float arithmetic is involved, so +0.0 becomes -0.0, which 0 - x would not
// give.
void tcgunaryminusnode::flip_float_sign_bit(TRegister reg, tdef* def) {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  ttgobj& temps = *current_temp_generator;
  treference temp;
  // The temp is as large as the float type itself and is given back at the end, once the value has
  // been loaded again.
  temps.reserve_temp(list, def, static_cast<int32_t>(def->byte_size()), tt_normal, temp);
  const TRegisterType type = register_type_of(reg);
  if (type == R_FPUREGISTER)
    hlcg.store_float_register_to_memory(list, def, def, reg, temp);
  else if (type == R_MMREGISTER)
    hlcg.store_vector_register_to_memory(list, def, def, reg, temp, scalar_move_shuffle);
  else
    report_internal_error(ie_cgmat_sign_flip_store);

  // The cast to tfloatdef in the switch below is valid only for a float def, so any other def has
  // to stop here.
  if (!def_is_float(def)) report_internal_error(ie_cgmat_sign_flip_not_float);
  // The word that holds the sign: the whole of a single, the high word of
  // the 8-byte kinds.
  treference sign_word = temp;
  switch (static_cast<const tfloatdef*>(def)->float_kind) {
    case s32real:
      break;
    case s64real:
    case s64comp:
    case s64currency:
      // A little-endian target stores the low word first, so the high word lies 4 bytes into the
      // temp. On a big-endian target it is already at offset 0.
      if (target_info.endian == endian_little) sign_word.displacement += 4;
      break;
    default:
      report_internal_error(ie_cgmat_sign_flip_float_kind);
  }
  // The XOR touches bit 31 of the chosen word and nothing else. The double 1.0 has the high word
  // 3FF00000, which becomes BFF00000, the high word of -1.0; the single 1.0 goes from 3F800000 to
  // BF800000.
  hlcg.apply_op_constant_to_memory(list, OP_XOR, ulong_def, 0x80000000, sign_word);

  // The load uses the register type found before the store, so the value returns to the register
  // it came from.
  if (type == R_FPUREGISTER)
    hlcg.load_memory_to_float_register(list, def, def, temp, reg);
  else if (type == R_MMREGISTER)
    hlcg.load_memory_to_vector_register(list, def, def, temp, reg, scalar_move_shuffle);
  else
    report_internal_error(ie_cgmat_sign_flip_load);
  temps.give_back_if_temp(list, temp);
}

void tcgunaryminusnode::generate_soft_float_negation() {
  TAsmList* list = code_list();
  generate_node_code(left);
  current_high_level_generator->make_location_a_register(list, left->location, left->resultdef,
                                                         left->resultdef, false);
  // The result takes over the operand's location, register included, so the XOR below changes that
  // register in place and no copy is made.
  duplicate_location(location, left->location);
  // The size comes from the operand's location, and just the two unsigned sizes are accepted; any
  // other size is an internal error.
  switch (location.value_size) {
    case OS_32:
      current_code_generator->apply_op_constant_to_register(list, OP_XOR, OS_32, 0x80000000,
                                                            location.reg);
      break;
    case OS_64:
      // INT64_MIN has bit 63 set and all other bits clear, so the XOR flips the sign of a double
      // and leaves exponent and fraction alone.
      current_code_generator->apply_op_constant_to_register(list, OP_XOR, OS_64, INT64_MIN,
                                                            location.reg);
      break;
    default:
      report_internal_error(ie_cgmat_soft_float_size);
  }
}

// Each node class overrides this so that the blank node has that class's own type. A subclass
// without its own version would produce a node of its parent class.
tnode* tcgunaryminusnode::create_blank() const {
  return new tcgunaryminusnode(ctor_node_blank{});
}

// ---------------------------------------------------------------------------
// Div and mod

void tcgmoddivnode::generate_code() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  tcg& cg = *current_code_generator;
  generate_node_code(left);
  // After an error the code stops before it reads an operand's location. The same test follows the
  // right operand.
  if (error_already_shown) return;
  generate_node_code(right);
  if (error_already_shown) return;

  duplicate_location(location, left->location);
  // Signedness and width both come from the left operand alone; the right operand is brought to
  // the chosen width further down.
  const bool is_signed = def_is_signed(left->resultdef);
  // The operation is 32-bit.  A 64-bit division that a target leaves to
  // this class (its first pass calls no helper) is done on 64 bits rather
  // than cut to the low halves.
  const bool wide = left->resultdef->byte_size() > 4;
  const TCgSize size = wide ? (is_signed ? OS_S64 : OS_64) : (is_signed ? OS_S32 : OS_32);
  // Registers, shifts and compares use the unsigned size, and the signed one serves for the
  // result's location. Whether the operation is signed is carried by the choice of SHR or SAR and
  // by the is_signed argument of the target's routines.
  const TCgSize unsigned_size = wide ? OS_64 : OS_32;
  tdef* operation_def = wide ? (is_signed ? int64_def : qword_def)
                             : (is_signed ? native_sint_def : native_uint_def);
  hlcg.make_location_a_register(list, left->location, left->resultdef, operation_def, false);
  const TRegister numerator = left->location.reg;

  int32_t power = 0;
  // The node type of the divisor is tested before its value is read, as ordinal_constant_value
  // needs. Mod never takes this path, and power >= 1 sends a division by 1 to the general one.
  if (nodetype == divn && right->nodetype == ordconstn &&
      test_power_of_two(ordinal_constant_value(right), power) && power >= 1) {
    if (!is_signed) {
      // For unsigned values the shift alone is exact: 29 div 8 has power 3, and 29 shifted right
      // by 3 is 3.
      cg.apply_op_constant_to_register(list, OP_SHR, unsigned_size, power, numerator);
    } else {
      // An arithmetic shift rounds down; a negative numerator is first
      // raised by 2^p - 1 so that the quotient goes towards zero.
      TAsmLabel* positive = nullptr;
      current_asm_data->new_jump_label(positive);
      // For -7 div 4 the power is 2: -7 + 3 is -4, and shifting by 2 gives -1, where a plain shift
      // of -7 would give -2. Zero is not above 0 and takes the addition too, harmlessly: 0 + 3
      // shifted by 2 is 0.
      cg.compare_constant_with_register_and_jump(list, unsigned_size, OC_GT, 0, numerator,
                                                 positive);
      cg.apply_op_constant_to_register(list, OP_ADD, unsigned_size, (int64_t{1} << power) - 1,
                                       numerator);
      cg.emit_label(list, positive);
      cg.apply_op_constant_to_register(list, OP_SAR, unsigned_size, power, numerator);
    }
    clear_location(location, LOC_REGISTER, size);
    // The shift was done in place, so the numerator's register is itself the result.
    location.reg = numerator;
  } else {
    TRegister divisor;
    // A divisor already in a register is used as it is, except that a 64-bit division needs one 8
    // bytes wide. A narrower one is loaded into a new 64-bit register below, converted from its
    // own type.
    if (is_register_location(right->location) &&
        (!wide || operand_size_bytes[right->location.value_size] == 8)) {
      divisor = right->location.reg;
    } else {
      divisor = cg.new_int_register(list, unsigned_size);
      hlcg.load_location_to_register(list, right->resultdef, wide ? qword_def : native_uint_def,
                                     right->location, divisor);
    }
    // A constant divisor gets no test in the generated code. For any other divisor the test must
    // come before the division, since many processors trap on a zero divisor.
    if (right->nodetype != ordconstn) {
      // A zero divisor ends the program with runtime error 200.
      TAsmLabel* not_zero = nullptr;
      current_asm_data->new_jump_label(not_zero);
      cg.compare_constant_with_register_and_jump(list, unsigned_size, OC_NE, 0, divisor,
                                                 not_zero);
      auto* handle_error = static_cast<tprocdef*>(lookup_system_routine("zek_handleerror"));
      TCGPara error_number;
      parameter_manager->location_of_routine_parameter(list, handle_error, 1, error_number);
      cg.pass_constant_as_parameter(list, OS_S32, 200, error_number);
      parameter_manager->release_parameter_location(list, error_number);
      TCGPara result =
          hlcg.call_runtime_routine(list, handle_error, tcgparaarray{&error_number}, nullptr);
      result.release_if_temporary();
      cg.emit_label(list, not_zero);
    }
    clear_location(location, LOC_REGISTER, size);
    // The quotient or remainder gets a register of its own, so numerator and divisor are both
    // intact while the target's routine runs.
    location.reg = cg.new_int_register(list, unsigned_size);
    if (nodetype == modn)
      emit_modulo(is_signed, divisor, numerator, location.reg);
    else
      emit_division(is_signed, divisor, numerator, location.reg);
  }
  // Both paths meet here with location filled in, which the check needs as its input.
  cg.emit_overflow_check(list, location, resultdef);
}

// A target must override this and emit_modulo, because generate_code calls them for everything the
// shift does not cover. The divisor comes before the dividend; both are of type TRegister, so the
// compiler will not notice a swap.
void tcgmoddivnode::emit_division(bool, TRegister, TRegister, TRegister) {
  abstract_method_error("tcgmoddivnode.emit_division");
}

void tcgmoddivnode::emit_modulo(bool, TRegister, TRegister, TRegister) {
  abstract_method_error("tcgmoddivnode.emit_modulo");
}

tnode* tcgmoddivnode::create_blank() const { return new tcgmoddivnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Shifts

void tcgshlshrnode::generate_code() {
  generate_node_code(left);
  generate_node_code(right);
  generate_integer_shift();
}

// Both operands must have been generated already, as generate_code does, because their locations
// are read here.
void tcgshlshrnode::generate_integer_shift() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  topcg operation = OP_NONE;
  if (nodetype == shrn)
    operation = OP_SHR;
  else if (nodetype == shln)
    operation = OP_SHL;
  else
    report_internal_error(ie_cgmat_shift_kind);

  const bool is_signed = def_is_signed(left->resultdef);
  const bool narrow = left->resultdef->byte_size() <= 4;
  tdef* operand_def = narrow ? (is_signed ? longint_def : ulong_def)
                             : (is_signed ? int64_def : qword_def);
  const TCgSize operand_size = narrow ? (is_signed ? OS_S32 : OS_32) : (is_signed ? OS_S64 : OS_64);

  // An operand already in a register is still converted when its size differs, for example a byte,
  // since the shift works on a full 32 or 64 bits.
  if (!is_register_location(left->location) || left->location.value_size != operand_size)
    hlcg.make_location_a_register(list, left->location, left->resultdef, operand_def, true);
  clear_location(location, LOC_REGISTER, operand_size);
  location.reg = hlcg.new_int_register(list, resultdef);

  if (right->nodetype == ordconstn) {
    // The count as the machine takes it: modulo the operand's width.
    const int64_t count = ordinal_constant_value(right) & (narrow ? 31 : 63);
    hlcg.apply_op_constant_register_into_register(list, operation, operand_def, count,
                                                  left->location.reg, location.reg);
  } else {
    // A variable count is brought to the operand's type and passed on without a mask; the masking
    // above covers constants alone.
    hlcg.make_location_a_register(list, right->location, right->resultdef, operand_def, true);
    hlcg.apply_op_registers_into_register(list, operation, operand_def, right->location.reg,
                                          left->location.reg, location.reg);
  }
  // The shift ran in operand_def, so a result of another type needs a conversion into a register
  // of its own. The test compares def pointers, so two equal but separate defs also take this
  // path.
  if (resultdef != operand_def) {
    const TRegister result = hlcg.new_int_register(list, resultdef);
    hlcg.move_register_to_register(list, operand_def, resultdef, location.reg, result);
    location.reg = result;
  }
}

tnode* tcgshlshrnode::create_blank() const { return new tcgshlshrnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Not

void tcgnotnode::generate_code() {
  // The result type decides here, so a not with an integer result works bit by bit: not 5 is -6 in
  // a signed type.
  if (def_is_boolean(resultdef))
    generate_boolean_not();
  else
    generate_integer_not();
}

// A class that handles boolean results must override this, as tcghlnotnode does below.
void tcgnotnode::generate_boolean_not() { abstract_method_error("tcgnotnode.generate_boolean_not"); }

void tcgnotnode::generate_integer_not() {
  TAsmList* list = code_list();
  generate_node_code(left);
  if (!is_register_location(left->location))
    current_high_level_generator->make_location_a_register(list, left->location, left->resultdef,
                                                           left->resultdef, false);
  // The size is read after the operand may have been moved to a register, so result and operand
  // have the same size.
  const TCgSize size = left->location.value_size;
  clear_location(location, LOC_REGISTER, size);
  location.reg = current_code_generator->new_int_register(list, size);
  current_high_level_generator->apply_op_register_to_register(list, OP_NOT, left->resultdef,
                                                              left->location.reg, location.reg);
}

// The operand must have been generated before this call. On false the location is untouched, and
// the caller has to produce the result in another way.
bool tcgnotnode::jump_result_of_operand() {
  if (left->location.kind != LOC_JUMP) return false;
  if (left->nodetype == ordconstn) report_internal_error(ie_cgmat_not_constant_jump);
  // Code that finds the operand true jumps to the operand's true label, which is now the false
  // label of the not; the false label changes over in the same way.
  clear_location_to_jump(location, left->location.jump_if_false, left->location.jump_if_true);
  return true;
}

tnode* tcgnotnode::create_blank() const { return new tcgnotnode(ctor_node_blank{}); }

tnode* tcghlnotnode::first_pass() {
  tnode* replacement = tnotnode::first_pass();
  // With a replacement this node will not be the one used, so the expected location is set only
  // when the node stays.
  if (replacement == nullptr && def_is_boolean(resultdef)) expectloc = LOC_JUMP;
  return replacement;
}

void tcghlnotnode::generate_boolean_not() {
  generate_node_code(left);
  // The operand may have left its result in another form, such as a register. This call turns it
  // into jumps, so that there is a pair of labels to exchange.
  current_high_level_generator->turn_node_result_into_jump_with_new_labels(code_list(), left);
  // A condition in error made no jumps: nothing to exchange.
  if (left->location.kind != LOC_JUMP) return;
  clear_location_to_jump(location, left->location.jump_if_false, left->location.jump_if_true);
}

tnode* tcghlnotnode::create_blank() const { return new tcghlnotnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Start-up

const TClassOf<tcgmoddivnode, tmoddivnodeclass> tcgmoddivnode_class;
// The node class variables receive the addresses of these objects, which works because they live
// as long as the program.
const TClassOf<tcgunaryminusnode, tunaryminusnodeclass> tcgunaryminusnode_class;
const TClassOf<tcgshlshrnode, tshlshrnodeclass> tcgshlshrnode_class;
const TClassOf<tcgnotnode, tnotnodeclass> tcgnotnode_class;

// Each assignment overwrites what the variable held, so a target that installs its own class, such
// as one derived from tcgmoddivnode, must do so after this call.
void init_ncgmat() {
  tmoddivnode_impl = &tcgmoddivnode_class;
  tunaryminusnode_impl = &tcgunaryminusnode_class;
  tshlshrnode_impl = &tcgshlshrnode_class;
  tnotnode_impl = &tcgnotnode_class;
}
