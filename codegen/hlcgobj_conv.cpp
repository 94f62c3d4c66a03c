// The high-level code generator: moving a node's result to the kind of
// location the next step needs, references of the data a location
// designates, record fields by name, results as jumps and register
// variables.

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/cutils.h"
#include "base/verbose.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symvar.h"
#include "wasm/cpubase.h"

namespace {

// The value a boolean of the def has for true in a register or memory.
int64_t true_value_of(tdef* def) { return def_is_c_boolean(def) ? -1 : 1; }

// The temp behind a memory location, given back once it has been used.
void give_back_location_temp(TAsmList* list, const tlocation& location) {
  // Kinds other than LOC_REFERENCE pass through untouched, LOC_CREFERENCE included, so the
  // converters below can call this without looking at where the value came from.
  if (location.kind == LOC_REFERENCE) release_location_temp(list, location);
}

}  // namespace

// Registers --------------------------------------------------------------------

namespace {
// The caller supplies its own error number, so an internal error names the method that asked for
// the register. Vector registers are among the types refused here.
TRegister new_register_of_type(thlcgobj& hlcg, TAsmList* list, tdef* def, TRegisterType type,
                               int32_t error) {
  switch (type) {
    case R_INTREGISTER:
      return hlcg.new_int_register(list, def);
    case R_FPUREGISTER:
      return hlcg.new_float_register(list, def);
    case R_ADDRESSREGISTER:
      return hlcg.new_address_register(list, def);
    default:
      report_internal_error(error);
  }
}
}  // namespace

// The old register is taken by value, so a caller may pass the same variable as source and as
// new_register. Both sides of the move have the same def, so the value is copied without a
// conversion.
void thlcgobj::copy_into_new_register(TAsmList* list, tdef* def, TRegister reg,
                                      TRegisterType type, TRegister& new_register) {
  new_register = new_register_of_type(*this, list, def, type, ie_hlcg_copy_into_new_register);
  move_register_to_register(list, def, def, reg, new_register);
}

void thlcgobj::copy_register_variable_register(TAsmList* list, tdef* def, TRegister reg,
                                               TRegisterType type, TRegister& new_register) {
  new_register =
      new_register_of_type(*this, list, def, type, ie_hlcg_copy_register_variable_register);
  move_register_to_register(list, def, def, reg, new_register);
}

// The result starts as a full copy of the location, so its kind, size, displacement and the like
// stay as they were; afterwards just the registers are exchanged for fresh copies. Later changes
// to the register variable then no longer reach the result. A LOC_REGISTER or LOC_FPUREGISTER is
// no register variable and counts as an error of the caller.
void thlcgobj::copy_location_out_of_register_variables(TAsmList* list, tdef* def,
                                                       const tlocation& location,
                                                       tlocation& result) {
  result = location;
  switch (location.kind) {
    case LOC_CONSTANT:
      break;
    case LOC_REGISTER:
    case LOC_FPUREGISTER:
      report_internal_error(ie_hlcg_copy_out_of_register_variables_register);
    case LOC_CREGISTER:
      copy_register_variable_register(list, def, location.reg, R_INTREGISTER, result.reg);
      break;
    case LOC_CFPUREGISTER:
      copy_register_variable_register(list, def, location.reg, R_FPUREGISTER, result.reg);
      break;
    case LOC_CREFERENCE:
    case LOC_REFERENCE: {
      // Registers of the frame itself are no register variables.
      auto frame_register = [](TRegister reg) {
        // NR_NO means that the reference has no such register, and copying it would make up an
        // address part that does not exist. The frame pointer can be compared only while a routine
        // is being compiled, hence the null test.
        return reg == NR_NO || reg == NR_LOCAL_STACK_POINTER_REG ||
               (current_procinfo != nullptr && reg == current_procinfo->frame_pointer);
      };
      // The def describes the data and not its address, so the copy is made as an untyped pointer.
      // The register type is read from the register itself, which keeps an address register an
      // address register.
      if (!frame_register(location.mem_ref.base_register))
        copy_register_variable_register(list, void_pointer,
                                        location.mem_ref.base_register,
                                        register_type_of(location.mem_ref.base_register),
                                        result.mem_ref.base_register);
      // Base and index are tested separately: a reference based on the frame pointer with a
      // register variable as its index still gets the index copied.
      if (!frame_register(location.mem_ref.index_register))
        copy_register_variable_register(list, void_pointer,
                                        location.mem_ref.index_register,
                                        register_type_of(location.mem_ref.index_register),
                                        result.mem_ref.index_register);
      break;
    }
    default:
      report_internal_error(ie_hlcg_copy_out_of_register_variables_kind);
  }
}

// Hooks for targets whose pointer types or undefined registers need code.
void thlcgobj::retype_pointer_register(TAsmList*, tdef*, tdef*, TRegister&) {}
void thlcgobj::retype_pointer_memory(TAsmList*, tdef*, tdef*, treference&) {}
void thlcgobj::accept_undefined_register_value(TAsmList*, tdef*, TRegister) {}

// Record fields ------------------------------------------------------------------

void thlcgobj::address_record_field(TAsmList*, tdef*, tfieldvarsym* field,
                                    treference& reference) {
  // No code is emitted; moving to a field is arithmetic on the reference. The offset is added to
  // the displacement already there, so repeated calls descend into nested records.
  reference.displacement += field->field_offset;
  // The field can be relied on to be aligned only as far as both the record and the offset allow.
  // With a record aligned to 8 and a field at offset 12, the common power of two is 4, so the
  // alignment drops from 8 to 4.
  reference.align_bytes = static_cast<uint8_t>(largest_common_power_of_two(
      reference.align_bytes, static_cast<uint32_t>(field->field_offset)));
}

// Works on a copy of the record's reference, so the caller can use the same reference for several
// fields in turn. The four load and store methods below go through here and take the field's def
// from the declaration instead of from their callers.
void thlcgobj::locate_record_field_by_name(TAsmList* list, tabstractrecorddef* record_def,
                                           const std::string& field_name,
                                           const treference& reference,
                                           treference& field_reference, tdef*& field_def) {
  tsym* symbol = lookup_struct_member(record_def, field_name);
  // The cast below is valid for a field symbol alone, so a missing name and a member of another
  // kind both stop here.
  if (symbol == nullptr || symbol->kind != fieldvarsym)
    report_internal_error(ie_hlcg_record_field_not_found);
  auto* field = static_cast<tfieldvarsym*>(symbol);
  field_reference = reference;
  address_record_field(list, record_def, field, field_reference);
  field_def = field->var_type;
}

// Source def and field def are both handed on, so a register whose def differs from the field's is
// converted by the store.
void thlcgobj::store_register_to_record_field(TAsmList* list, tdef* source_def,
                                              tabstractrecorddef* record_def, TRegister reg,
                                              const std::string& field_name,
                                              const treference& reference) {
  treference field_reference;
  tdef* field_def = nullptr;
  locate_record_field_by_name(list, record_def, field_name, reference, field_reference,
                              field_def);
  store_register_to_memory(list, source_def, field_def, reg, field_reference);
}

// The constant is written with the field's own def, so the declaration of the record decides how
// many bytes are stored.
void thlcgobj::store_constant_to_record_field(TAsmList* list, tabstractrecorddef* record_def,
                                              int64_t value, const std::string& field_name,
                                              const treference& reference) {
  treference field_reference;
  tdef* field_def = nullptr;
  locate_record_field_by_name(list, record_def, field_name, reference, field_reference,
                              field_def);
  store_constant_to_memory(list, field_def, value, field_reference);
}

// The conversion runs from the field's def to destination_def, and reg must already be allocated
// for the latter.
void thlcgobj::load_record_field_to_register(TAsmList* list, tabstractrecorddef* record_def,
                                             tdef* destination_def,
                                             const std::string& field_name,
                                             const treference& reference, TRegister reg) {
  treference field_reference;
  tdef* field_def = nullptr;
  locate_record_field_by_name(list, record_def, field_name, reference, field_reference,
                              field_def);
  load_memory_to_register(list, field_def, destination_def, field_reference, reg);
}

// Here field_def is a result: the lookup has to run first, because the new register is allocated
// for the def it finds. The load then needs no conversion.
void thlcgobj::load_record_field_to_new_register(TAsmList* list, tabstractrecorddef* record_def,
                                                 const std::string& field_name,
                                                 const treference& reference, tdef*& field_def,
                                                 TRegister& reg) {
  treference field_reference;
  locate_record_field_by_name(list, record_def, field_name, reference, field_reference,
                              field_def);
  reg = new_register_of_def_kind(list, field_def);
  load_memory_to_register(list, field_def, field_def, field_reference, reg);
}

// Location conversion ---------------------------------------------------------------

void thlcgobj::make_location_a_register(TAsmList* list, tlocation& location, tdef* source_def,
                                        tdef* destination_def, bool keep_constant) {
  // The location is overwritten near the end, but its old kind and its temp are still needed after
  // that, so a copy is kept.
  const tlocation old = location;
  // Allocated before any label is emitted, so that both branches of a jump result write the same
  // register.
  const TRegister reg = new_register_of_def_kind(list, destination_def);
  // A jump result has no stored value, only two labels that the node's code jumps to. Both are
  // bound here: the true path loads the true value and skips over the false path, which loads 0
  // and falls through to the common end.
  if (location.kind == LOC_JUMP) {
    TAsmLabel* done = nullptr;
    current_asm_data->new_jump_label(done);
    emit_label(list, location.jump_if_true);
    // The source def decides what true looks like. A C boolean gives -1, another boolean gives 1,
    // and that number is loaded in the width of the destination.
    load_constant_to_register(list, destination_def, true_value_of(source_def), reg);
    jump_to_label(list, done);
    emit_label(list, location.jump_if_false);
    load_constant_to_register(list, destination_def, 0, reg);
    emit_label(list, done);
  } else if (destination_def->byte_size() < source_def->byte_size()) {
    // A narrowing is done in two steps. For an 8-byte source and a 4-byte destination, all 8 bytes
    // are read into a register of the source def, and the register move then cuts them to 4, so
    // the memory access itself keeps the width of the source.
    const TRegister wide = new_register_of_def_kind(list, source_def);
    load_location_to_register(list, source_def, source_def, location, wide);
    move_register_to_register(list, source_def, destination_def, wide, reg);
  } else {
    load_location_to_register(list, source_def, destination_def, location, reg);
  }
  // Even with keep_constant the value sits in a new register; the flag merely keeps the
  // LOC_CREGISTER marking of a location that had it before. The size class becomes that of the
  // destination, since this is what the register now holds.
  clear_location(location,
                 old.kind == LOC_CREGISTER && keep_constant ? LOC_CREGISTER : LOC_REGISTER,
                 size_class_of_def(destination_def));
  location.reg = reg;
  // The temp is released through the copy, as the location now describes a register, and after the
  // load, because the value had to be read from it first.
  give_back_location_temp(list, old);
}

void thlcgobj::make_location_a_float_register(TAsmList* list, tlocation& location, tdef* def,
                                              bool keep_constant) {
  // A register variable is acceptable as it stands only with keep_constant. Otherwise its value is
  // copied to a new register below, so that the caller may change the result without changing the
  // variable.
  if (location.kind == LOC_FPUREGISTER || (location.kind == LOC_CFPUREGISTER && keep_constant))
    return;
  // There is no direct move from a vector register here. The value takes a detour through a temp:
  // the location becomes a LOC_REFERENCE, which the load below reads and the release after it
  // gives back.
  if (location.kind == LOC_MMREGISTER || location.kind == LOC_CMMREGISTER)
    make_location_memory(list, location, def);
  const TRegister reg = new_float_register(list, def);
  load_location_to_float_register(list, def, def, location, reg);
  give_back_location_temp(list, location);
  // The size is kept aside because the location that holds it is about to be cleared. It stays the
  // same, unlike in make_location_a_register, as no conversion takes place.
  const TCgSize size = location.value_size;
  clear_location(location, LOC_FPUREGISTER, size);
  location.reg = reg;
}

// Afterwards the location is a reference. Values held in registers, constants and jump results are
// written to a new temp, which then belongs to the location and is to be released by whoever uses
// it up, as the register conversions above do. A location already in memory is left exactly as it
// was, temp or not.
void thlcgobj::make_location_memory(TAsmList* list, tlocation& location, tdef* def) {
  treference temp;
  auto reserve = [&](int32_t size) {
    current_temp_generator->reserve_temp(list, def, size, tt_normal, temp);
  };
  switch (location.kind) {
    case LOC_CONSTANT:
    case LOC_REGISTER:
    case LOC_CREGISTER:
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
      // A dynamic or open array is held as a pointer.
      reserve(def_is_dynamic_array(def) || def_is_open_array(def)
                  ? 4
                  : static_cast<int32_t>(def->byte_size()));
      store_location_to_memory(list, def, def, location, temp);
      break;
    // The same label scheme as in make_location_a_register, with the temp in place of the
    // register. The temp is reserved before the first label, so both paths store to one place.
    case LOC_JUMP: {
      reserve(static_cast<int32_t>(def->byte_size()));
      TAsmLabel* done = nullptr;
      current_asm_data->new_jump_label(done);
      emit_label(list, location.jump_if_true);
      store_constant_to_memory(list, def, true_value_of(def), temp);
      jump_to_label(list, done);
      emit_label(list, location.jump_if_false);
      store_constant_to_memory(list, def, 0, temp);
      emit_label(list, done);
      break;
    }
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
      reserve(static_cast<int32_t>(def->byte_size()));
      store_float_register_to_memory(list, def, def, location.reg, temp);
      break;
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
      // The store moves a single scalar, which is the whole value for a float def only; other defs
      // held in a vector register are refused.
      if (def->kind != floatdef) report_internal_error(ie_hlcg_vector_location_to_memory);
      reserve(static_cast<int32_t>(def->byte_size()));
      store_vector_register_to_memory(list, def, def, location.reg, temp, scalar_move_shuffle);
      break;
    case LOC_CREFERENCE:
    case LOC_REFERENCE:
      // Returns instead of breaking out of the switch: no temp was reserved, and the code below
      // would replace a good reference with the empty one.
      return;
    default:
      report_internal_error(ie_hlcg_make_location_memory);
  }
  const TCgSize size = location.value_size;
  clear_location_to_reference(location, LOC_REFERENCE, size, def->natural_alignment(),
                              tvolatilityset{});
  // Assigning the temp replaces the whole reference, including the alignment that clearing the
  // location has just set, so the alignment is written once more on the next line.
  location.mem_ref = temp;
  location.mem_ref.align_bytes = static_cast<uint8_t>(def->natural_alignment());
}

// The def is both input and result: it comes back as the def of the register, which can differ
// from the one passed in. Callers have to go on with the returned def, while a location that is
// already suitable leaves it unchanged.
void thlcgobj::make_location_a_vector_register(TAsmList* list, tlocation& location, tdef*& def,
                                               bool keep_constant) {
  if (location.kind == LOC_MMREGISTER || (location.kind == LOC_CMMREGISTER && keep_constant))
    return;
  // A float register is first spilled to a temp, and the location is made to point at it. The
  // general load further down then sees an ordinary reference, and the temp is given back after
  // it.
  if (location.kind == LOC_FPUREGISTER || location.kind == LOC_CFPUREGISTER) {
    treference temp;
    current_temp_generator->reserve_temp(list, def, -1, tt_normal, temp);
    store_float_register_to_memory(list, def, def, location.reg, temp);
    const TCgSize size = location.value_size;
    clear_location_to_reference(location, LOC_REFERENCE, size, def->natural_alignment(),
                                tvolatilityset{});
    location.mem_ref = temp;
    location.mem_ref.align_bytes = static_cast<uint8_t>(def->natural_alignment());
  }
  // The size class of the location wins over the def. With OS_64 the source is treated as an
  // 8-byte integer whatever def was passed, the register def becomes the s64real one, and def
  // returns as that. The same goes for 4 bytes and s32real; a source of another size keeps its def
  // for the register too.
  tdef* source_def = def;
  if (location.value_size == OS_32 || location.value_size == OS_S32 ||
      location.value_size == OS_64 || location.value_size == OS_S64)
    source_def = int_type_for_size_class(location.value_size);
  tdef* register_def = source_def;
  if (source_def->byte_size() == 4)
    register_def = global_def_slots[gds_s32real_def];
  else if (source_def->byte_size() == 8)
    register_def = global_def_slots[gds_s64real_def];
  const TRegister reg = new_vector_register(list, register_def);
  load_location_to_vector_register(list, source_def, register_def, location, reg,
                                   scalar_move_shuffle);
  give_back_location_temp(list, location);
  // The size class is taken from the register's def, so an integer location changes to the class
  // of the real def and stays in step with the def returned below.
  clear_location(location, LOC_MMREGISTER, size_class_of_def(register_def));
  location.reg = reg;
  def = register_def;
}

void thlcgobj::memory_reference_of_location(TAsmList* list, tdef* data_def,
                                            const tlocation& location, treference& reference,
                                            bool dereference, int32_t alignment) {
  // With dereference the location holds a pointer to the data, without it the location is the
  // data. Data in a register has no address, so a register is accepted in the first case only.
  switch (location.kind) {
    case LOC_REGISTER:
    case LOC_CREGISTER:
      if (!dereference) report_internal_error(ie_hlcg_reference_of_register);
      clear_reference_to_base(reference, tpointerdef::get_shared(data_def), location.reg, 0,
                              treftemppos{no_temp_position}, alignment, tvolatilityset{});
      break;
    case LOC_CREFERENCE:
    case LOC_REFERENCE:
      if (dereference) {
        tdef* const pointer_def = void_pointer;
        const TRegister base = new_address_register(list, pointer_def);
        // The reference must not be the location's own mem_ref: it is overwritten here, before the
        // pointer is loaded through that mem_ref on the next statement. After the load the new
        // base register holds the address, with displacement 0.
        clear_reference_to_base(reference, tpointerdef::get_shared(data_def), base, 0,
                                treftemppos{no_temp_position}, alignment, tvolatilityset{});
        load_memory_to_register(list, pointer_def, pointer_def, location.mem_ref, base);
      } else {
        // The reference is taken over whole, with its own alignment; the alignment and data_def
        // arguments have no effect in this case.
        reference = location.mem_ref;
      }
      break;
    default:
      report_internal_error(ie_hlcg_reference_of_location);
  }
}

// Results as jumps -------------------------------------------------------------------

void thlcgobj::turn_node_result_into_jump(TAsmList* list, tnode* node, TAsmLabel* true_label,
                                          TAsmLabel* false_label) {
  // A node with an error has no result to rely on, so its location stays as it is and no jump is
  // emitted.
  if (node->transient_flags.contains(tnf_error)) return;
  const tfileposinfo saved_position = current_source_position;
  current_source_position = node->fileposinfo;
  // The jumps are attributed to the node's source position. The destructor puts the former
  // position back on each way out of the method.
  struct trestore {
    tfileposinfo position;
    ~trestore() { current_source_position = position; }
  } restore{saved_position};

  if (!def_is_boolean(node->resultdef)) report_internal_error(ie_hlcg_jump_of_non_boolean);
  // The outcome is known, so one unconditional jump suffices and no comparison is made. The
  // location still becomes a jump with both labels, so the caller need not treat constants
  // differently.
  if (node->nodetype == ordconstn) {
    jump_to_label(list,
                  static_cast<tordconstnode*>(node)->value.value != 0 ? true_label : false_label);
  } else {
    switch (node->location.kind) {
      case LOC_JUMP:
        // The node's code already jumps to its own labels, so these are bound here and passed on
        // to the wanted ones. Where a label is already the wanted one nothing is emitted, and
        // binding it remains the caller's task.
        if (node->location.jump_if_true != true_label) {
          emit_label(list, node->location.jump_if_true);
          jump_to_label(list, true_label);
        }
        if (node->location.jump_if_false != false_label) {
          emit_label(list, node->location.jump_if_false);
          jump_to_label(list, false_label);
        }
        break;
      case LOC_REGISTER:
      case LOC_CREGISTER:
      case LOC_SUBSETREG:
      case LOC_CSUBSETREG:
      case LOC_SUBSETREF:
      case LOC_CSUBSETREF:
      case LOC_CREFERENCE:
      case LOC_REFERENCE:
        // Comparing for unequal to 0 instead of equal to 1 covers both forms of true, 1 and -1.
        // Whatever does not take the jump goes on to the false label.
        compare_constant_with_location_and_jump(list, node->resultdef, OC_NE, 0, node->location,
                                                true_label);
        jump_to_label(list, false_label);
        break;
      default:
        report_internal_error(ie_hlcg_jump_of_location);
    }
  }
  // The two labels are not bound here. Whoever consumes the location has to emit both of them, as
  // make_location_a_register and make_location_memory do.
  clear_location_to_jump(node->location, true_label, false_label);
}

void thlcgobj::turn_node_result_into_jump_with_new_labels(TAsmList* list, tnode* node) {
  // Passing the node's own labels makes both comparisons in the called method equal, so no jumps
  // are added and no new labels are used up.
  if (node->location.kind == LOC_JUMP) {
    turn_node_result_into_jump(list, node, node->location.jump_if_true,
                               node->location.jump_if_false);
    return;
  }
  TAsmLabel* true_label = nullptr;
  TAsmLabel* false_label = nullptr;
  current_asm_data->new_jump_label(true_label);
  current_asm_data->new_jump_label(false_label);
  turn_node_result_into_jump(list, node, true_label, false_label);
}

// Register variables -------------------------------------------------------------------

namespace {

// The kinds with a C are registers that belong to a variable and outlive the expression. The MMX
// kind counts here, although give_register_variable_fresh_register gives up on it later.
bool is_register_variable_location(TCGLoc kind) {
  return kind == LOC_CREGISTER || kind == LOC_CFPUREGISTER || kind == LOC_CMMXREGISTER ||
         kind == LOC_CMMREGISTER;
}

bool is_register_pair_size(TCgSize size) { return size == OS_128 || size == OS_S128; }

// Puts the new register(s) into a location that holds the old one; false
// when the location is elsewhere or, for a pair, its second register
// differs.
bool replace_location_register(tlocation& location, const register_replacement& replacement) {
  // The kind is tested as well as the number, since the register field has a meaning only for the
  // register kinds.
  if (!is_register_variable_location(location.kind) ||
      location.reg != replacement.old_register)
    return false;
  // The second half is compared before anything is written. A location is therefore either
  // replaced completely or left untouched, and a pair never ends up with one old and one new half.
  if (is_register_pair_size(location.value_size)) {
    if (location.reg_high != replacement.old_second_register) return false;
    location.reg_high = replacement.new_second_register;
  }
  location.reg = replacement.new_register;
  return true;
}

}  // namespace

// From here on the variable under the node lives in another register. A new register is allocated,
// the node tree is searched for the variable or temp that owns the old one, the old value is
// copied if asked for, and then the node's location and the variable's recorded place follow.
// Without reload the new register has no defined value until the caller writes it.
void thlcgobj::give_register_variable_fresh_register(TAsmList* list, tnode*& node, bool reload) {
  tlocation& location = node->location;
  if (!is_register_variable_location(location.kind)) return;
  // The variable has one location for all code generated later. Inside branches, or where a goto
  // label can be reached, another path may arrive with the value still in the old register, so the
  // register must not change there.
  if (flow_control_state.contains(fc_inflowcontrol) || flow_control_state.contains(fc_gotolabel) ||
      flow_control_state.contains(fc_lefthandled))
    return;

  register_replacement replacement;
  // The walk can write the new register into this very location when the node is itself the
  // variable's load. The copies below therefore read the old register from here and not from the
  // location.
  replacement.old_register = location.reg;
  TAsmList* register_list = current_asm_data->current_list.get();
  const bool pair = location.kind == LOC_CREGISTER && is_register_pair_size(location.value_size);
  switch (location.kind) {
    case LOC_CREGISTER:
      if (pair) {
        // The halves are 64 bits wide, as the register variable's own
        // location is allocated.
        replacement.old_second_register = location.reg_high;
        replacement.new_register = current_code_generator->new_int_register(register_list, OS_64);
        replacement.new_second_register =
            current_code_generator->new_int_register(register_list, OS_64);
      } else if (register_type_of(location.reg) == R_ADDRESSREGISTER) {
        // An address register is allocated for a def, whereas the integer registers beside it need
        // just a size class.
        replacement.new_register = new_address_register(register_list, node->resultdef);
      } else {
        replacement.new_register =
            current_code_generator->new_int_register(register_list, location.value_size);
      }
      break;
    case LOC_CFPUREGISTER:
      replacement.new_register = new_float_register(register_list, node->resultdef);
      break;
    case LOC_CMMREGISTER:
      replacement.new_register = new_vector_register(register_list, node->resultdef);
      break;
    default:  // LOC_CMMXREGISTER
      return;
  }

  // Finds the symbol that holds the routine's result: self in a constructor, otherwise the result
  // variable if there is a result and it is used. replace_register_in_node leaves this symbol in
  // its register while fc_exit is set.
  if (current_procinfo != nullptr && current_procinfo->procdef != nullptr) {
    tprocdef* routine = current_procinfo->procdef;
    if (routine->proc_type == potype_constructor) {
      if (routine->para_symtable != nullptr)
        replacement.result_symbol = routine->para_symtable->find_symbol("self");
    } else if (routine->result_sym != nullptr && routine->return_def != nullptr &&
               !def_is_void(routine->return_def) && routine->result_sym->use_count > 0) {
      replacement.result_symbol = routine->result_sym;
    }
  }

  // If no owner of the old register is found, nothing has been changed and no move emitted, so
  // giving up here leaves the variable fully valid in its old register.
  if (!walk_nodes_method(node, this, &thlcgobj::replace_register_in_node, &replacement)) return;

  // The caller asks for the copy when the old value is still needed, for example when only part of
  // the variable is about to be written.
  if (reload) {
    switch (location.kind) {
      case LOC_CREGISTER:
        if (pair) {
          // No register-pair generator on this target: the halves are
          // copied one by one.
          current_code_generator->move_register_to_register(
              list, OS_64, OS_64, replacement.old_register, replacement.new_register);
          current_code_generator->move_register_to_register(list, OS_64, OS_64,
                                                            replacement.old_second_register,
                                                            replacement.new_second_register);
        } else {
          move_register_to_register(list, node->resultdef, node->resultdef,
                                    replacement.old_register, replacement.new_register);
        }
        break;
      case LOC_CFPUREGISTER:
        current_code_generator->move_float_register(list, location.value_size, location.value_size,
                                                    replacement.old_register,
                                                    replacement.new_register);
        break;
      case LOC_CMMREGISTER:
        move_vector_register(list, node->resultdef, node->resultdef, replacement.old_register,
                             replacement.new_register, nullptr);
        break;
      default:
        report_internal_error(ie_hlcg_fresh_register_reload);
    }
  }

  // For a load the walk has already done this, but for a temp it changed the location in the
  // temp's info and not the one in the node, so the node's copy is brought into line here.
  location.reg = replacement.new_register;
  if (pair) location.reg_high = replacement.new_second_register;
  // Set for a named variable only; a temp has no symbol to report. The note is appended after the
  // copy, at a point where a reloaded value is already in the new register.
  if (replacement.replaced_symbol != nullptr) {
    auto* variable = static_cast<tabstractnormalvarsym*>(replacement.replaced_symbol);
    list->append_item(pair ? tai_varloc::create_pair(variable, replacement.new_register,
                                                     replacement.new_second_register)
                           : new tai_varloc(variable, replacement.new_register));
  }
}

// Called for the nodes of the tree by the walk. fen_false goes on into the children,
// fen_norecurse_false skips them, and fen_norecurse_true ends the search with success after the
// register has been replaced.
foreachnoderesult thlcgobj::replace_register_in_node(tnode*& node, void* argument) {
  auto& replacement = *static_cast<register_replacement*>(argument);
  const bool exiting = flow_control_state.contains(fc_exit);
  if (node->flags.contains(nf_is_funcret) && exiting) return fen_false;
  switch (node->nodetype) {
    case loadn: {
      auto* load = static_cast<tloadnode*>(node);
      tsym* symbol = load->symbol;
      if (symbol == nullptr ||
          (symbol->kind != staticvarsym && symbol->kind != localvarsym &&
           symbol->kind != paravarsym))
        return fen_false;
      const auto* variable = static_cast<tabstractvarsym*>(symbol);
      // A variable that is reached by way of a DLL, thread storage or another node in left is
      // passed over, and so is the routine's result while an exit is under way.
      if (variable->var_options.contains(vo_is_dll_var) ||
          variable->var_options.contains(vo_is_thread_var) || load->left != nullptr ||
          (symbol == replacement.result_symbol && exiting))
        return fen_false;
      if (!replace_location_register(node->location, replacement)) return fen_false;
      replacement.replaced_symbol = symbol;
      return fen_norecurse_true;
    }
    case temprefn: {
      ttempinfo* info = static_cast<ttemprefnode*>(node)->tempinfo;
      // The location is changed in the shared info, so the other references to the same temp see
      // the new register as well. A temp that is not valid has no location to go by.
      if (info == nullptr || !temp_flags_of(*info).contains(ti_valid) ||
          !replace_location_register(info->location, replacement))
        return fen_false;
      return fen_norecurse_true;
    }
    case vecn: {
      tnode* operand = static_cast<tvecnode*>(node)->left;
      if (operand == nullptr || !is_register_variable_location(operand->location.kind))
        return fen_false;
      // The search goes below the index only if the operand is narrower or wider than its register
      // does not apply, that is, if both sizes agree. A 4-byte operand in a 4-byte register is
      // searched; a 2-byte operand in a 4-byte register is not.
      return operand_size_bytes[operand_size_of_register(operand->location.reg)] ==
                     operand->resultdef->byte_size()
                 ? fen_false
                 : fen_norecurse_false;
    }
    // These nodes compute something new from their operands. A variable further down is an input
    // and not the place the node designates, so it must keep its register even if the number
    // happens to match.
    case addn:
    case muln:
    case subn:
    case divn:
    case ltn:
    case lten:
    case gtn:
    case gten:
    case equaln:
    case unequaln:
    case inn:
    case orn:
    case xorn:
    case shrn:
    case shln:
    case slashn:
    case andn:
    case derefn:
    case addrn:
    case calln:
    case notn:
    case inlinen:
    case casen:
    case isn:
    case asn:
      return fen_norecurse_false;
    default:
      return fen_false;
  }
}
