/*
 * Stands in for a real processor so that tests can check code generation by comparing lines of
 * text. The parameter manager fills in the locations of parameters and results, and the two
 * generators turn each primitive they override into one comment line on the caller's list, so line
 * order is call order. The high-level generator borrows register and reference texts from the
 * low-level one and forwards block copies and routine entry and exit to current_code_generator, so
 * both must be installed. The frame methods likewise need a current_temp_generator. The unnamed
 * namespace gives each including source file its own copy.
 */
#ifndef ZEK_TESTS_CODEGEN_RECORDING_TARGET_H
#define ZEK_TESTS_CODEGEN_RECORDING_TARGET_H

// A target that only records: a routine record whose temps start at 0
// and whose frame is the temp area aligned to 16, and a parameter manager
// that passes every parameter in a stack slot aligned to 4 (by address when it is a
// var, out, constref or untyped parameter, an open array or larger than 8 bytes;
// arrays of const by value), whose calls clobber integer registers 0 and 2
// and floating-point register 0, and every result
// in register 0 unless it goes through a hidden parameter; a low-level
// code generator with integer registers 0 to 3 (colours 0, 2 and 3) and
// floating-point registers 0 to 3 (colours 0 and 1), whose slots left to
// the target append readable pseudo-instructions as comments ("move
// OS_32 ireg4 -> ireg5"); and a high-level code generator whose primitives
// do the same with the size classes of their defs ("load OS_32 OS_8 [...] ->
// ireg5"), installed with the low-level one by
// create_recording_code_generators.  The generic classes answer everything
// else, so tests see the generic behaviour.

#include <cstdint>
#include <string>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "asmlists/cgbase.h"
#include "base/cutils.h"
#include "codegen/cgobj.h"
#include "codegen/hlcgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "symbols/defutil.h"
#include "symbols/symdef_proc.h"
#include "symbols/symvar.h"

namespace {

// Both overrides work on current_temp_generator, which must be set and belong to the routine at
// hand. place_first_temp has to run before temps are allocated, and frame_size gives the final
// figure only after the last one.
class trecordingprocinfo : public tprocinfo {
public:
  using tprocinfo::tprocinfo;
  // The end of the temp area is rounded up to a multiple of 16: 20 bytes of temps give a frame of
  // 32, and 16 stay 16.
  int32_t frame_size() override { return align_int32(current_temp_generator->last_temp, 16); }
  void place_first_temp() override { current_temp_generator->start_temps_at(0); }
};

// The manager holds no state of its own: placement depends on the routine, the side and the type
// rules below. Caller and callee get the same displacements, since side only selects which
// location of the parameter is filled.
class trecordingparamanager : public tparamanager {
public:
  // Calls clobber integer registers 0 and 2 and floating-point register 0.
  tcpuregisterset caller_saved_int_registers(tproccalloption) override {
    // Of the integer colours 0, 2 and 3 that trecordingcg offers, this leaves 3 as the one that
    // keeps its value over a call.
    tcpuregisterset set;
    set.include(0);
    set.include(2);
    return set;
  }
  tcpuregisterset caller_saved_float_registers(tproccalloption) override {
    // Floating-point colour 1 is the one left to survive a call.
    tcpuregisterset set;
    set.include(0);
    return set;
  }
  bool passes_parameter_by_reference(tvarspez kind, const tdef* def,
                                     tproccalloption) override {
    // The null test comes before def->kind is read, and returning here also keeps a null def from
    // the checks below. A parameter without a def thus counts as untyped and goes by address.
    if (kind == vs_var || kind == vs_out || kind == vs_constref || def == nullptr ||
        def->kind == formaldef)
      return true;
    // This must come before the open array test: an array of const can carry the open array option
    // as well and would otherwise be passed by address.
    if (def_is_array_of_const(def)) return false;
    // The limit is inclusive, so 8 bytes go by value and 9 by address. An open array is decided
    // before its byte size is asked for.
    return def_is_open_array(def) || def->byte_size() > 8;
  }
  // Lays the parameters out in list order from displacement 0 and returns the total size of the
  // slots. For a byte, an int64 and a var parameter the displacements are 0, 4 and 12, and the
  // result is 16.
  int32_t assign_parameter_locations(tabstractprocdef* routine, tcallercallee side) override {
    int32_t offset = 0;
    // A routine whose parameter list was not built counts as having no parameters: the area is 0,
    // but the result is still placed.
    const int32_t count = routine->para_list != nullptr ? routine->para_list->count() : 0;
    for (int32_t i = 0; i < count; ++i) {
      tparavarsym* parameter = routine->para_list->item_at(i);
      TCGPara& location =
          side == calleeside ? parameter->callee_location : parameter->caller_location;
      // Starting from an empty location makes repeated calls harmless; without it append_location
      // would add a second part to the one from the previous call.
      location = TCGPara();
      // This is the unrounded size, 1 for a byte passed by value. It goes into the location as it
      // is, and only the running offset is rounded.
      const int32_t size =
          parameter_stack_size(parameter->var_kind, parameter->var_type,
                               routine->calling_convention);
      location.para_def = parameter->var_type;
      location.byte_size = size;
      location.cg_size = int_operand_size_of_bytes(size, false);
      // Every slot starts at a multiple of 4.
      location.align_bytes = 4;
      TCGParaLocation* part = location.append_location();
      // Each parameter has a single part, in memory, even when its size is 0.
      part->loc_kind = LOC_REFERENCE;
      part->loc_size = location.cg_size;
      // A parameter passed by reference is its address in the slot.
      part->loc_def = passes_parameter_by_reference(parameter->var_kind, parameter->var_type,
                                                    routine->calling_convention)
                          ? void_pointer
                          : parameter->var_type;
      // Register 1 addresses the slots. It is missing from the integer colours in
      // setup_register_allocators, so no allocated value can overwrite it.
      part->stack_ref.index_reg = make_register(R_INTREGISTER, R_SUBNONE, 1);
      part->stack_ref.disp = offset;
      // Rounding keeps the next slot on a multiple of 4: a byte moves the offset by 4, an int64 by
      // 8. A parameter of size 0 moves it by nothing, so the next one gets the same displacement.
      offset += align_int32(size, 4);
    }
    // The result adds nothing to the returned size, which covers the parameter slots alone.
    store_result_location(routine, side);
    return offset;
  }
  int32_t assign_parameter_locations_with_varargs(tabstractprocdef* routine,
                                                  tcallercallee side) override {
    // Extra arguments get no location of their own here; the declared parameters are placed as for
    // any other routine.
    return assign_parameter_locations(routine, side);
  }
  void function_result_location(TCGPara& location, tabstractprocdef* routine,
                                tcallercallee, tdef* forced) override {
    int64_t size = 0;
    // True means the shared code has settled the result, for instance through a hidden parameter,
    // and no register part may be added. Otherwise it has filled in cg_size and para_def, which
    // the part below copies, so it must run first.
    if (common_result_location(routine, forced, size, location)) return;
    TCGParaLocation* part = location.append_location();
    part->loc_kind = LOC_REGISTER;
    part->loc_size = location.cg_size;
    part->loc_def = location.para_def;
    // Register 0 is also one that calls clobber, so a value that must survive the call cannot be
    // sitting where the result arrives.
    part->loc_reg = make_register(R_INTREGISTER, R_SUBNONE, 0);
  }
};

// Each override writes the operation first, then sizes, sources and, after an arrow, the
// destination. Tests match these texts, so a change of wording or spacing here breaks their
// expectations.
class trecordingcg : public tcg {
public:
  void setup_register_allocators() override {
    // The base class sets up first, so that the two allocators stored below are the ones that
    // remain.
    tcg::setup_register_allocators();
    // Leaving 1 out of the usable registers reserves it for addressing parameter slots. The 4 puts
    // the numbers of virtual registers after the real ones, 0 to 3, so ireg4 in a recorded line is
    // a virtual register.
    allocators[R_INTREGISTER] =
        new trgobj(R_INTREGISTER, R_SUBNONE, {0, 2, 3}, 4, tcpuregisterset{});
    allocators[R_FPUREGISTER] = new trgobj(R_FPUREGISTER, R_SUBNONE, {0, 1}, 4, tcpuregisterset{});
  }
  void release_register_allocators() override {
    // The allocators are deleted while the array still holds them, before the base class does its
    // own release. Deleting a null entry does nothing, so register classes without an allocator
    // need no check.
    for (trgobj* allocator : allocators) delete allocator;
    tcg::release_register_allocators();
  }

  void emit_call_by_name(TAsmList* list, const std::string& name, bool weak) override {
    emit(list, "call " + name + (weak ? " weak" : ""));
  }
  void emit_call_through_register(TAsmList* list, TRegister reg) override {
    emit(list, "call " + text(reg));
  }
  void load_constant_to_register(TAsmList* list, TCgSize size, int64_t value,
                                 TRegister reg) override {
    emit(list, "load " + operand_size_name(size) + " " + std::to_string(value) + " -> " + text(reg));
  }
  void store_register_to_memory(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                TRegister reg, const treference& reference) override {
    // The first size is that of the register and the second that of the memory, so a narrowing
    // store shows as "store OS_32 OS_8 ireg5 -> [ireg1+4]".
    emit(list, "store " + sizes(from_size, to_size) + text(reg) + " -> " + text(reference));
  }
  void move_register_to_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                 TRegister source, TRegister destination) override {
    emit(list, "move " + sizes(from_size, to_size) + text(source) + " -> " + text(destination));
  }
  void load_memory_to_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                               const treference& reference, TRegister reg) override {
    // Here the first size belongs to the memory and the second to the register, the reverse of a
    // store; in both the value goes from the first to the second.
    emit(list, "load " + sizes(from_size, to_size) + text(reference) + " -> " + text(reg));
  }
  void load_address_to_register(TAsmList* list, const treference& reference,
                                TRegister reg) override {
    emit(list, "address " + text(reference) + " -> " + text(reg));
  }
  void move_float_register(TAsmList* list, TCgSize from_size, TCgSize to_size, TRegister source,
                           TRegister destination) override {
    // The leading f is what tells floating-point moves, loads and stores from the integer ones, as
    // the rest of the line has the same form.
    emit(list, "fmove " + sizes(from_size, to_size) + text(source) + " -> " + text(destination));
  }
  void load_memory_to_float_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                     const treference& reference, TRegister reg) override {
    emit(list, "fload " + sizes(from_size, to_size) + text(reference) + " -> " + text(reg));
  }
  void store_float_register_to_memory(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                      TRegister reg, const treference& reference) override {
    emit(list, "fstore " + sizes(from_size, to_size) + text(reg) + " -> " + text(reference));
  }
  void apply_op_constant_to_register(TAsmList* list, topcg operation, TCgSize size,
                                     int64_t value, TRegister reg) override {
    // The register after the arrow is also the left operand: the operation combines it with the
    // constant and leaves the result in it.
    emit(list, operation_name(operation) + " " + operand_size_name(size) + " " +
                   std::to_string(value) + " -> " + text(reg));
  }
  void apply_op_register_to_register(TAsmList* list, topcg operation, TCgSize size,
                                     TRegister source, TRegister destination) override {
    emit(list, operation_name(operation) + " " + operand_size_name(size) + " " + text(source) +
                   " -> " + text(destination));
  }
  void compare_registers_and_jump(TAsmList* list, TCgSize size, TOpCmp comparison,
                                  TRegister register1, TRegister register2,
                                  TAsmLabel* label) override {
    // The second register is written first because the condition reads "register2 comparison
    // register1". With ireg4 as register1, ireg5 as register2 and OC_A, the line says "jump if
    // ireg5 OC_A ireg4", so swapping the arguments changes the meaning.
    emit(list, "jump if " + text(register2) + " " + comparison_name(comparison) + " " +
                   text(register1) + " " + operand_size_name(size) + " to " + label_text(label));
  }
  void jump_to_symbol_name(TAsmList* list, const std::string& name) override {
    // Jumps to symbols and to labels share this form, so only the name tells them apart.
    emit(list, "jump " + name);
  }
  void jump_to_label(TAsmList* list, TAsmLabel* label) override {
    emit(list, "jump " + label_text(label));
  }
  void copy_block(TAsmList* list, const treference& source, const treference& destination,
                  int64_t length) override {
    // The length is in bytes, and the copy stays one line however long it is, rather than being
    // split into loads and stores.
    emit(list, "copy " + std::to_string(length) + " " + text(source) + " -> " + text(destination));
  }
  void emit_overflow_check(TAsmList* list, const tlocation&, tdef*) override {
    // The location and the def are left out, so a test can see that a check was requested and
    // where, but not for which value.
    emit(list, "overflow check");
  }
  // "multiply SIZE source1 source2 -> LOW HIGH", "-" for a half not wanted.
  void multiply_to_register_pair(TAsmList* list, TCgSize size, TRegister source1,
                                 TRegister source2, TRegister low_destination,
                                 TRegister high_destination) override {
    auto half = [](TRegister reg) { return reg == NR_NO ? std::string("-") : text(reg); };
    emit(list, "multiply " + operand_size_name(size) + " " + text(source1) + " " + text(source2) +
                   " -> " + half(low_destination) + " " + half(high_destination));
  }
  void emit_routine_entry(TAsmList* list, int32_t frame_size, bool no_frame) override {
    // The suffix shows a routine without a frame even when the size is 0: "entry 0 no frame"
    // against "entry 0".
    emit(list, "entry " + std::to_string(frame_size) + (no_frame ? " no frame" : ""));
  }
  void emit_routine_exit(TAsmList* list, int32_t parameter_area_size, bool no_frame) override {
    emit(list, "exit " + std::to_string(parameter_area_size) + (no_frame ? " no frame" : ""));
  }

  static std::string text(TRegister reg) { return register_to_generic_text(reg); }
  // Prints symbol, base and index where present, then the displacement in every case, even 0.
  // Symbol A alone gives "[A+0]", and index register 1 with displacement -8 gives "[ireg1+-8]",
  // since the sign follows the plus.
  static std::string text(const treference& reference) {
    std::string result = "[";
    if (reference.target_symbol != nullptr) result += reference.target_symbol->name() + "+";
    if (reference.base_register != NR_NO) result += text(reference.base_register) + "+";
    if (reference.index_register != NR_NO) result += text(reference.index_register) + "+";
    return result + std::to_string(reference.displacement) + "]";
  }

private:
  // A comment item can hold free text, so no instruction set is needed to record a line.
  static void emit(TAsmList* list, const std::string& line) {
    list->append_item(new tai_comment(line));
  }
  // The trailing space is part of the result, so callers append the next operand directly.
  static std::string sizes(TCgSize from_size, TCgSize to_size) {
    return operand_size_name(from_size) + " " + operand_size_name(to_size) + " ";
  }
  // A null label is printed as "nil" so that the line can still be recorded and compared.
  static std::string label_text(const TAsmLabel* label) {
    return label != nullptr ? label->name() : std::string("nil");
  }
};

// Its lines have the same form as those of trecordingcg, but the sizes come from defs through
// size(). Operations not overridden here run the generic code, which may end in one of these
// primitives and so show up as their lines.
class trecordinghlcg : public thlcgobj {
public:
  using thlcgobj::thlcgobj;

  // The arguments are not part of the line. The returned location matters to the caller, which
  // takes the result from there, and a forced result def is passed on to choose it.
  TCGPara emit_call_by_name(TAsmList* list, tprocdef* routine, const std::string& name,
                            const tcgparaarray&, tdef* forced_result, bool weak) override {
    emit(list, "call " + name + (weak ? " weak" : ""));
    return call_result_parameter(routine, forced_result);
  }
  TCGPara emit_call_through_register(TAsmList* list, tabstractprocdef* routine, TRegister reg,
                                     const tcgparaarray&) override {
    emit(list, "call " + text(reg));
    // There is no forced def on this path, so the routine's own result type decides the location.
    return call_result_parameter(routine, nullptr);
  }
  void load_constant_to_register(TAsmList* list, tdef* def, int64_t value,
                                 TRegister reg) override {
    emit(list, "load " + size(def) + " " + std::to_string(value) + " -> " + text(reg));
  }
  void store_register_to_memory(TAsmList* list, tdef* from_def, tdef* to_def, TRegister reg,
                                const treference& reference) override {
    emit(list, "store " + sizes(from_def, to_def) + text(reg) + " -> " + text(reference));
  }
  void move_register_to_register(TAsmList* list, tdef* from_def, tdef* to_def, TRegister source,
                                 TRegister destination) override {
    emit(list, "move " + sizes(from_def, to_def) + text(source) + " -> " + text(destination));
  }
  void load_memory_to_register(TAsmList* list, tdef* from_def, tdef* to_def,
                               const treference& reference, TRegister reg) override {
    emit(list, "load " + sizes(from_def, to_def) + text(reference) + " -> " + text(reg));
  }
  void load_address_to_register(TAsmList* list, tdef*, tdef*, const treference& reference,
                                TRegister reg) override {
    // Both defs are dropped, so a test cannot tell from this line which types the address was
    // taken with.
    emit(list, "address " + text(reference) + " -> " + text(reg));
  }
  void move_float_register(TAsmList* list, tdef* from_def, tdef* to_def, TRegister source,
                           TRegister destination) override {
    emit(list, "fmove " + sizes(from_def, to_def) + text(source) + " -> " + text(destination));
  }
  void load_memory_to_float_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                     const treference& reference, TRegister reg) override {
    emit(list, "fload " + sizes(from_def, to_def) + text(reference) + " -> " + text(reg));
  }
  void store_float_register_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                      TRegister reg, const treference& reference) override {
    emit(list, "fstore " + sizes(from_def, to_def) + text(reg) + " -> " + text(reference));
  }
  void move_vector_register(TAsmList* list, tdef* from_def, tdef* to_def, TRegister source,
                            TRegister destination, pmmshuffle) override {
    // Vector lines start with v. The shuffle is ignored here and in the other vector overrides, so
    // two calls that differ only in it record the same text.
    emit(list, "vmove " + sizes(from_def, to_def) + text(source) + " -> " + text(destination));
  }
  void load_memory_to_vector_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                      const treference& reference, TRegister reg,
                                      pmmshuffle) override {
    emit(list, "vload " + sizes(from_def, to_def) + text(reference) + " -> " + text(reg));
  }
  void store_vector_register_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                       TRegister reg, const treference& reference,
                                       pmmshuffle) override {
    emit(list, "vstore " + sizes(from_def, to_def) + text(reg) + " -> " + text(reference));
  }
  void apply_vector_op_register_to_register(TAsmList* list, topcg operation, tdef* def,
                                            TRegister source, TRegister destination,
                                            pmmshuffle) override {
    // The v goes directly before the operation name, which separates a vector operation from the
    // integer one of the same name.
    emit(list, "v" + operation_name(operation) + " " + size(def) + " " + text(source) + " -> " +
                   text(destination));
  }
  void move_int_register_to_vector_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                            TRegister int_register, TRegister vector_register,
                                            pmmshuffle) override {
    // The prefix gives the direction: "ivmove" goes from integer to vector and "vimove" from
    // vector to integer.
    emit(list, "ivmove " + sizes(from_def, to_def) + text(int_register) + " -> " +
                   text(vector_register));
  }
  void move_vector_register_to_int_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                            TRegister vector_register, TRegister int_register,
                                            pmmshuffle) override {
    emit(list, "vimove " + sizes(from_def, to_def) + text(vector_register) + " -> " +
                   text(int_register));
  }
  void apply_op_constant_to_register(TAsmList* list, topcg operation, tdef* def, int64_t value,
                                     TRegister reg) override {
    emit(list, operation_name(operation) + " " + size(def) + " " + std::to_string(value) +
                   " -> " + text(reg));
  }
  void apply_op_register_to_register(TAsmList* list, topcg operation, tdef* def,
                                     TRegister source, TRegister destination) override {
    emit(list, operation_name(operation) + " " + size(def) + " " + text(source) + " -> " +
                   text(destination));
  }
  void compare_registers_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                  TRegister register1, TRegister register2,
                                  TAsmLabel* label) override {
    // As in the low-level generator, register2 is the left operand of the condition.
    emit(list, "jump if " + text(register2) + " " + comparison_name(comparison) + " " +
                   text(register1) + " " + size(def) + " to " + label_text(label));
  }
  void jump_to_label(TAsmList* list, TAsmLabel* label) override {
    emit(list, "jump " + label_text(label));
  }
  // A jump that leaves the protected blocks between it and its label.
  void jump_out_of_protected_block(TAsmList* list, TAsmLabel* label) override {
    // The separate wording lets a test tell a jump that leaves protected blocks from a plain
    // "jump" to the same label.
    emit(list, "unwind to " + label_text(label));
  }
  // An operand stack of one truth value ("push ireg5 OC_A 7 OS_32",
  // "stack down 1").
  void compare_register_with_constant(TAsmList* list, tdef* def, TOpCmp comparison, int64_t value,
                                      TRegister reg) override {
    // Here the register is the left operand and the constant the right one. The line records the
    // comparison alone; a jump on its outcome is a separate operation.
    emit(list, "push " + text(reg) + " " + comparison_name(comparison) + " " +
                   std::to_string(value) + " " + size(def));
  }
  void stack_height_down(TAsmList* list, int32_t count) override {
    emit(list, "stack down " + std::to_string(count));
  }
  // A value of no register size is copied as a block ("copy 12 [A] ->
  // [B]"); the rest as the generic class copies it.
  void copy_block_of_def(TAsmList* list, tdef* def, const treference& source,
                         const treference& destination) override {
    const int64_t bytes = def->byte_size();
    // Sizes 1, 2, 4 and 8 fit a register and go to the generic copy, so a 3-byte or 12-byte record
    // becomes a block. Floats are excluded first, so a float of another size also stays with the
    // generic class.
    if (def->kind != floatdef && bytes != 1 && bytes != 2 && bytes != 4 && bytes != 8) {
      current_code_generator->copy_block(list, source, destination, bytes);
      return;
    }
    thlcgobj::copy_block_of_def(list, def, source, destination);
  }
  // A result that comes in a register and goes to a register is moved;
  // the generic class copies memory parameters.
  void copy_incoming_parameter_to_location(TAsmList* list, tdef* def, const TCGPara& parameter,
                                           const tlocation& destination, bool reuse) override {
    const TCGParaLocation* part = parameter.first_location;
    // The shortcut needs exactly one part, in a register, and a register destination. An empty
    // location, a value split over several parts or one in memory goes to the generic class.
    if (part != nullptr && part->next_loc == nullptr && part->loc_kind == LOC_REGISTER &&
        (destination.kind == LOC_REGISTER || destination.kind == LOC_CREGISTER)) {
      // A part without a def is taken to have the type of the whole value, so the line shows a
      // real size instead of OS_NO.
      move_register_to_register(list, part->loc_def != nullptr ? part->loc_def : def, def,
                                part->loc_reg, destination.reg);
      return;
    }
    thlcgobj::copy_incoming_parameter_to_location(list, def, parameter, destination, reuse);
  }
  // The frame as the low-level generator records it ("entry 16", "exit 0").
  void emit_routine_entry(TAsmList* list, int32_t frame_size, bool no_frame) override {
    current_code_generator->emit_routine_entry(list, frame_size, no_frame);
  }
  void emit_routine_exit(TAsmList* list, int32_t parameter_area_size, bool no_frame) override {
    current_code_generator->emit_routine_exit(list, parameter_area_size, no_frame);
  }

  // Sharing the low-level texts keeps registers and references spelled the same in the lines of
  // both generators.
  static std::string text(TRegister reg) { return trecordingcg::text(reg); }
  static std::string text(const treference& reference) { return trecordingcg::text(reference); }
  // A part of a location loaded from a unit file may carry no def.
  static std::string size(tdef* def) {
    return def != nullptr ? operand_size_name(size_class_of_def(def)) : std::string("OS_NO");
  }

private:
  static void emit(TAsmList* list, const std::string& line) {
    list->append_item(new tai_comment(line));
  }
  static std::string sizes(tdef* from_def, tdef* to_def) {
    return size(from_def) + " " + size(to_def) + " ";
  }
  // Labels are spelled as in trecordingcg, including "nil" for null, so jumps recorded by either
  // generator compare equal.
  static std::string label_text(const TAsmLabel* label) {
    return label != nullptr ? label->name() : std::string("nil");
  }
};

// The recording generators as the target's: current_high_level_generator
// with the helper class, then current_code_generator.
inline void create_recording_code_generators(const thlcgobjhelpers* helper) {
  current_high_level_generator = new trecordinghlcg(helper);
  current_code_generator = new trecordingcg;
}

}  // namespace

#endif
