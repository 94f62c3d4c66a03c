// Code generation of memory access: class tables, parent frames,
// address-of, dereference and field access.  Indexing is in
// ncgmem_vec.cpp.

#include "codegen/nodes/ncgmem.h"

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "nodes/nadd.h"
#include "nodes/ncon.h"
#include "nodes/nobjc.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// The alignment of a pointed-to value: 1 for a record or object whose
// fields are packed to single bytes, else the type's own.
int32_t pointed_alignment(tdef* def) {
  // A record without a member table falls through to the type's own alignment, as does any def
  // that is not a record or object. The result goes into the reference of a dereference, so a
  // byte-packed record is not promised a stricter alignment than its fields keep.
  if (auto* record = dynamic_cast<tabstractrecorddef*>(def)) {
    if (record->member_table != nullptr && record->member_table->field_alignment_setting == 1)
      return 1;
  }
  return def->natural_alignment();
}

// ---------------------------------------------------------------------------
// The pointer check of heap tracing

// On with -gh and {$checkpointer on}, never in the system unit itself.
bool pointer_checks_on() {
  // Read from the active settings at each access, so a local switch change affects the
  // dereferences and field accesses generated while it is in force.
  return active_settings.global_switch_set.contains(cs_use_heaptrc) &&
         active_settings.local_switch_set.contains(cs_checkpointer) &&
         !active_settings.module_switch_set.contains(cs_compilesystem);
}

// Calls the checking routine of heaptrc with the address of the reference;
// `missing_error` when the unit has no such routine.
void emit_pointer_check(TAsmList* list, tdef* def, const treference& reference,
                        int32_t missing_error) {
  // The lookup fills both sym and table. The symbol must be a procedure symbol before the static
  // cast below, since that cast checks nothing itself.
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  if (!lookup_symbol_in_named_unit("HEAPTRC", "ZEK_CHECKPOINTER", sym, table) ||
      sym == nullptr || sym->kind != procsym)
    report_internal_error(missing_error);
  auto* routine_sym = static_cast<tprocsym*>(sym);
  if (routine_sym->overloads.count() == 0) report_internal_error(missing_error);
  // The first overload is taken without comparing parameters, so it has to be the one whose first
  // parameter takes the address.
  tprocdef* routine = routine_sym->overloads.item_at(0);
  thlcgobj& hlcg = *current_high_level_generator;
  TCGPara address;
  parameter_manager->location_of_routine_parameter(list, routine, 1, address);
  hlcg.pass_address_as_parameter(list, def, reference, address);
  // The parameter's location is given up before the volatile registers are claimed, so a register
  // used to pass the address is not held twice. Claiming them around the call keeps other values
  // out of registers that the callee may overwrite.
  parameter_manager->release_parameter_location(list, address);
  hlcg.claim_volatile_registers(list);
  TCGPara result = hlcg.emit_call_by_name(list, routine, routine->assembler_name(),
                                          tcgparaarray{&address}, nullptr, false);
  hlcg.release_volatile_registers(list);
  result.release_if_temporary();
  // Marks the module as one whose code calls the checking routine. It is set only when a call has
  // really been emitted, not whenever the switches are on.
  active_settings.module_switch_set.include(cs_checkpointer_called);
}

// ---------------------------------------------------------------------------
// The nil check of object checks

// On with object checks (-CR), never in the system unit itself.
bool nil_checks_on() {
  return active_settings.local_switch_set.contains(cs_check_object) &&
         !active_settings.module_switch_set.contains(cs_compilesystem);
}

// Calls "zek_check_pointer" with the reference's base address (its
// displacement left out), which ends the program with runtime error 216
// when that is nil.
void emit_nil_check(TAsmList* list, tdef* def, const treference& reference) {
  thlcgobj& hlcg = *current_high_level_generator;
  auto* routine = static_cast<tprocdef*>(lookup_system_routine("zek_check_pointer"));
  treference base = reference;
  // Without this a nil pointer with an offset would slip through: for (p + 4)^ with p = nil the
  // full address is 4, which is not nil, while the base alone is 0. The work is done on a copy, so
  // the caller's reference keeps its displacement for the access itself.
  base.displacement = 0;
  TCGPara pointer;
  parameter_manager->location_of_routine_parameter(list, routine, 1, pointer);
  hlcg.pass_address_as_parameter(list, def, base, pointer);
  parameter_manager->release_parameter_location(list, pointer);
  TCGPara result = hlcg.call_runtime_routine(list, routine, tcgparaarray{&pointer}, nullptr);
  result.release_if_temporary();
  // The routine can raise an error, so control has to be able to leave for the handler here,
  // before the access that follows uses the bad pointer.
  hlcg.branch_on_pending_exception(list);
}

}  // namespace

// ---------------------------------------------------------------------------
// Class tables

const tobjcclassreferences tobjcclassreferences_class;
const tobjcclassreferences* objc_class_references = &tobjcclassreferences_class;

TAsmSymbol* tobjcclassreferences::class_reference(const std::string&) const {
  // There is no return value after this call, so the error routine must not come back.
  abstract_method_error("tobjcclassreferences.class_reference");
}

void tcgloadvmtaddrnode::generate_code() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  clear_location(location, LOC_REGISTER, size_class_of_def(void_pointer));
  // The operand only has to be a type node; no code is generated for it. The class itself is taken
  // from resultdef below.
  if (left == nullptr || left->nodetype != typen) report_internal_error(ie_vmtaddr_not_type);
  location.reg = hlcg.new_address_register(list, void_pointer);

  // The result type may be a class reference, whose pointed-to type is the class, or the object
  // type itself. Both end up in the same cast, and any other type is an internal error.
  tdef* class_def = resultdef;
  if (auto* reference = dynamic_cast<tclassrefdef*>(resultdef)) class_def = reference->pointed_def;
  auto* object = dynamic_cast<tobjectdef*>(class_def);
  if (object == nullptr) report_internal_error(ie_vmtaddr_not_type);
  // The class reference of an Objective-C class is the pointer its
  // metadata keeps in the class's reference cell.
  if (is_objc_class_def(object)) {
    TAsmSymbol* cell = objc_class_references->class_reference(objc_external_name(object));
    treference cell_reference;
    clear_reference_to_symbol(cell_reference, cell, 0, void_pointer->natural_alignment(),
                              tvolatilityset{});
    // This loads the contents of the cell, whereas the ordinary path below loads the address of
    // the table symbol. Mixing up the two would yield a pointer one indirection off.
    hlcg.load_memory_to_register(list, void_pointer, void_pointer, cell_reference, location.reg);
    return;
  }

  const std::string table_name = object->vmt_label_name();
  TAsmSymbol* table = current_asm_data->reference_symbol(table_name, AT_DATA, false);
  treference table_reference;
  clear_reference_to_symbol(table_reference, table, 0, resultdef->natural_alignment(),
                            tvolatilityset{});
  hlcg.load_address_to_register(list, resultdef, resultdef, table_reference, location.reg);
  // A class table of another module is an external symbol of this one.
  TSymtable* class_unit = tdef::unit_level_symtable(object->owner);
  // The owner's unit is compared with the module being compiled. Only a table from elsewhere is
  // declared, because one of this module is not external to it.
  if (class_unit != nullptr && current_module != nullptr &&
      module_by_id(class_unit->module_id) != current_module)
    current_module->declare_referenced_asm_symbol(table_name, AB_EXTERNAL, AT_DATA);
}

tnode* tcgloadvmtaddrnode::create_blank() const {
  return new tcgloadvmtaddrnode(ctor_node_blank{});
}

// ---------------------------------------------------------------------------
// Parent frames

void tcgloadparentfpnode::generate_code() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  clear_location(location, LOC_REGISTER, size_class_of_def(parentfp_void_pointer));
  tprocinfo* current = current_procinfo;
  // Levels are compared by parameter symbol table: a routine's own table gives its own level, and
  // the level of its owner is that of the enclosing scope.
  const uint8_t wanted_level = parent_procdef->para_symtable->symtable_level;
  // The wanted frame is the running routine's own, so its frame pointer register is handed out
  // directly, with no copy and no code.
  if (current->procdef->para_symtable->symtable_level == wanted_level) {
    location.reg = current->frame_pointer;
    return;
  }
  tparavarsym* parent_frame = current->procdef->parent_frame_param();
  // The wanted frame is exactly one level up, and the hidden parameter already holds it in a
  // register, so that register is reused. A parameter in memory, or a frame further up, goes
  // through the load below.
  if (current->procdef->owner->symtable_level == wanted_level &&
      is_register_kind(parent_frame->local_location.kind)) {
    location.reg = parent_frame->local_location.reg;
    return;
  }
  // A fresh register is needed because the loop below overwrites it at each level; climbing in the
  // parameter's own register would destroy the parameter.
  location.reg = hlcg.new_address_register(list, parentfp_void_pointer);
  hlcg.load_location_to_register(list, parentfp_void_pointer, parentfp_void_pointer,
                                 parent_frame->local_location, location.reg);
  // One stored parent-frame pointer per level climbed.
  while (current->procdef->owner->symtable_level > wanted_level) {
    // Example: C is nested in B and B in A, C's owner is at level 3 and A's level 2 is wanted. The
    // register starts with B's frame pointer. Since 3 > 2, current becomes B and B's stored
    // parameter is read, giving A's frame pointer. B's owner is at level 2, so the loop ends after
    // one load.
    current = current->parent;
    if (current == nullptr) report_internal_error(ie_parentfp_no_parent);
    tparavarsym* stored = current->procdef->parent_frame_param();
    // The enclosing routine's registers are out of reach from the nested one; only what it stored
    // in its frame can be read. Its parent-frame parameter must therefore live in memory.
    if (stored == nullptr || !is_memory_kind(stored->local_location.kind))
      report_internal_error(ie_parentfp_param_not_memory);
    treference reference;
    // Only the displacement of the stored parameter is reused. The base is the frame pointer just
    // loaded, since the parameter's own reference is meant for code running in that outer routine.
    hlcg.clear_reference_to_base(reference, parentfp_void_pointer, location.reg,
                                 stored->local_location.mem_ref.displacement,
                                 treftemppos{no_temp_position}, void_pointer->natural_alignment(),
                                 tvolatilityset{});
    // Source base and target are the same register: it goes in as one routine's frame pointer and
    // comes out as that of the routine around it.
    hlcg.load_memory_to_register(list, parentfp_void_pointer, parentfp_void_pointer, reference,
                                 location.reg);
  }
}

tnode* tcgloadparentfpnode::create_blank() const {
  return new tcgloadparentfpnode(ctor_node_blank{});
}

// ---------------------------------------------------------------------------
// Address-of

void tcgaddrnode::generate_code() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  // The operand comes first, because its location decides whether there is an address to take at
  // all.
  generate_node_code(left);
  clear_location(location, LOC_REGISTER, int_operand_size_of_bytes(resultdef->byte_size(), false));
  location.reg = hlcg.new_address_register(list, resultdef);
  if (!is_memory_kind(left->location.kind)) {
    // Storing a value in a temp yields the address of a copy, so writes through it do not reach
    // the original. That is accepted only for nodes the compiler made itself.
    if (!flags.contains(nf_internal)) report_internal_error(ie_addr_not_memory);
    hlcg.make_location_memory(list, left->location, left->resultdef);
  }
  hlcg.load_address_to_register(list, left->resultdef, resultdef, left->location.mem_ref,
                                location.reg);
}

tnode* tcgaddrnode::create_blank() const { return new tcgaddrnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Dereference

void tcgderefnode::generate_code() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  clear_location_to_reference(location, LOC_REFERENCE, size_class_of_def(resultdef),
                              pointed_alignment(resultdef), tvolatilityset{});

  // A constant added to or subtracted from the pointer becomes the
  // displacement: (p + 4)^ reads at p with displacement 4.
  int64_t offset = 0;
  // A reference to the link in the tree, not a copy of the node pointer: replacing the node
  // through it leaves any surrounding conversions in place. This has to happen before the
  // operand's code is generated, or the addition would be both computed and folded.
  tnode*& pointer = strip_noop_conversions(left);
  if (pointer->nodetype == addn || pointer->nodetype == subn) {
    auto* operation = static_cast<tbinarynode*>(pointer);
    if (operation->right->nodetype == ordconstn) {
      const int64_t c = static_cast<tordconstnode*>(operation->right)->value.svalue();
      // For (p - 4)^ the offset becomes -4 and only p is left to evaluate.
      offset = pointer->nodetype == addn ? c : -c;
      move_node_into(pointer, operation->left);
    } else if (pointer->nodetype == addn && operation->left->nodetype == ordconstn) {
      offset = static_cast<tordconstnode*>(operation->left)->value.svalue();
      move_node_into(pointer, operation->right);
    }
  }

  generate_node_code(left);
  tlocation& value = left->location;
  // Location kinds that the switch does not handle are first brought into a register. Constants,
  // registers and memory are left as they are, because each has a case of its own.
  if (value.kind != LOC_CONSTANT && !is_register_kind(value.kind) &&
      !is_memory_kind(value.kind))
    hlcg.make_location_a_register(list, value, left->resultdef, left->resultdef, false);
  switch (value.kind) {
    case LOC_CONSTANT:
      // An absolute address: no base register is set, and the constant joins the folded offset. A
      // constant pointer of 4096 with offset 4 gives displacement 4100.
      offset += value.const_value;
      break;
    case LOC_REGISTER:
    case LOC_CREGISTER:
      // The register may be replaced by this call, so the base is read from left's location only
      // afterwards.
      hlcg.give_register_variable_fresh_register(list, left, true);
      location.mem_ref.base_register = left->location.reg;
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE: {
      // The pointer itself lies in memory, while a reference needs its base in a register, so the
      // pointer's value is loaded first.
      const TRegister base = current_code_generator->new_address_register(list);
      hlcg.load_location_to_register(list, left->resultdef, left->resultdef, value, base);
      location.mem_ref.base_register = base;
      break;
    }
    default:
      report_internal_error(ie_deref_location);
  }
  location.mem_ref.displacement = static_cast<int32_t>(offset);

  // Every pointer has the one standard size on these targets (no near or
  // far pointers).
  const bool standard_pointer = dynamic_cast<tpointerdef*>(left->resultdef) != nullptr;
  // A check needs a pointer type, no opt-out flag on the node and a base register, so constant
  // addresses go unchecked here. The heap check takes precedence: when it is on, the nil check is
  // not emitted as well.
  if (standard_pointer && !derefnodeflags.contains(drnf_no_checkpointer) &&
      location.mem_ref.base_register != NR_NO) {
    if (pointer_checks_on())
      emit_pointer_check(list, resultdef, location.mem_ref, ie_checkpointer_missing_deref);
    else if (nil_checks_on())
      emit_nil_check(list, resultdef, location.mem_ref);
  }
}

tnode* tcgderefnode::create_blank() const { return new tcgderefnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Field access

bool tcgsubscriptnode::target_field_access() { return false; }

void tcgsubscriptnode::generate_code() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  generate_node_code(left);
  // After a reported error the operand's location need not be usable, so nothing is built on it.
  if (error_already_shown) return;

  auto* field_sym = static_cast<tfieldvarsym*>(field);
  // The unit depends on the record: bits when it is bit-packed, bytes otherwise. Offset 12 means
  // byte 1, bit 4 in a bit-packed record, but byte 12 in any other.
  const int64_t field_offset = field_sym->field_offset;
  tdef* field_def = field_sym->var_type;
  tdef* record_def = left->resultdef;
  auto* record_table = dynamic_cast<tabstractrecordsymtable*>(field_sym->owner);
  const bool bit_packed = record_table != nullptr && record_table->is_bit_packed();
  const TCgSize field_size = size_class_of_def(resultdef);

  // For such a type the operand's location holds a pointer to the instance, not the instance, so
  // this branch builds a reference through that pointer. The other branch starts from the location
  // of the record itself.
  if (is_implicitly_dereferenced_def(record_def)) {
    if (record_def->needs_init_final()) report_internal_error(ie_subscript_interface);
    auto* record = dynamic_cast<tabstractrecorddef*>(record_def);
    if (record == nullptr || record->member_table == nullptr)
      report_internal_error(ie_subscript_not_record);
    clear_location_to_reference(
        location, LOC_REFERENCE, field_size,
        static_cast<int32_t>(largest_common_power_of_two(
            static_cast<uint32_t>(record->member_table->record_alignment),
            static_cast<uint32_t>(field_offset))),
        tvolatilityset{});
    // Kept aside because the cases below set up the whole reference anew and have to pass the
    // alignment back in.
    const int32_t alignment = location.mem_ref.align_bytes;
    switch (left->location.kind) {
      case LOC_CONSTANT:
        // A constant instance address has no base register, so the nil check further down is
        // skipped for it.
        location.mem_ref.displacement = static_cast<int32_t>(left->location.const_value);
        break;
      case LOC_REGISTER:
      case LOC_CREGISTER:
        hlcg.clear_reference_to_base(location.mem_ref, record_def, left->location.reg, 0,
                                     treftemppos{no_temp_position}, alignment, tvolatilityset{});
        break;
      case LOC_SUBSETREG:
      case LOC_CSUBSETREG:
      case LOC_SUBSETREF:
      case LOC_CSUBSETREF:
      case LOC_CREFERENCE:
      case LOC_REFERENCE: {
        // The pointer lies in memory or is a bit field of something else. It is loaded into a
        // register that can serve as the base.
        const TRegister base = hlcg.new_address_register(list, record_def);
        hlcg.load_location_to_register(list, record_def, record_def, left->location, base);
        hlcg.clear_reference_to_base(location.mem_ref, record_def, base, 0,
                                     treftemppos{no_temp_position}, alignment, tvolatilityset{});
        break;
      }
      default:
        report_internal_error(ie_subscript_pointer_location);
    }
    // The field's offset has not been added yet, so the checks see the address of the instance,
    // not of the field.
    if (pointer_checks_on())
      emit_pointer_check(list, record_def, location.mem_ref, ie_checkpointer_missing_field);
    else if (nil_checks_on() && location.mem_ref.base_register != NR_NO)
      emit_nil_check(list, record_def, location.mem_ref);
  } else {
    // Starts from a copy of the record's location, which is then narrowed to the field. The
    // operand keeps its own location, which the fallbacks to memory below still need.
    duplicate_location(location, left->location);
    switch (location.kind) {
      case LOC_REFERENCE:
      case LOC_CREFERENCE:
        break;
      case LOC_CONSTANT:
      case LOC_REGISTER:
      case LOC_CREGISTER:
      case LOC_FPUREGISTER:
      case LOC_CFPUREGISTER:
      case LOC_MMREGISTER:
      case LOC_CMMREGISTER: {
        // A record held in a register: the field is a bit field of it.
        if ((location.kind == LOC_MMREGISTER || location.kind == LOC_CMMREGISTER)) {
          // Up to four bytes are moved to an integer register, where the field can be picked out
          // as a bit field. A larger record is stored in memory and the field is reached by
          // reference.
          if (record_def->byte_size() <= 4) {
            tdef* int_def = int_type_for_size_class(
                int_operand_size_of_bytes(record_def->byte_size(), false));
            const TRegister reg = hlcg.new_int_register(list, int_def);
            current_code_generator->move_vector_register_to_int_register(
                list, location.value_size, size_class_of_def(int_def), location.reg, reg,
                scalar_move_shuffle);
            const TCgSize size = size_class_of_def(int_def);
            // The operand's location is updated too, since the fallback below stores left's
            // location in memory and must find the value in its new register.
            clear_location(left->location, LOC_REGISTER, size);
            left->location.reg = reg;
            duplicate_location(location, left->location);
          } else {
            hlcg.make_location_memory(list, left->location, record_def);
            duplicate_location(location, left->location);
            break;
          }
        }
        const bool wide = location.value_size == OS_128 || location.value_size == OS_S128;
        const int64_t field_bytes = field_def->byte_size();
        // Matters for 128-bit records, whose field must lie within one 64-bit half. A 4-byte field
        // at offset 8 covers bytes 8 to 11, and both divide to 1, so it fits. At offset 6 it
        // covers 6 to 9, which divide to 0 and 1, so the record goes to memory.
        const bool within_half =
            bit_packed ? field_offset / 64 == (field_offset + field_def->size_in_bits() - 1) / 64
                       : field_offset / 8 == (field_offset + field_bytes - 1) / 8;
        auto* stored_record = dynamic_cast<tstoreddef*>(record_def);
        auto* stored_field = dynamic_cast<tstoreddef*>(field_def);
        if (stored_record != nullptr && stored_field != nullptr &&
            stored_record->fits_integer_register() && stored_field->fits_integer_register() &&
            (!wide || within_half) && is_register_kind(location.kind)) {
          // Register and size are saved first, because clearing the location to its new kind
          // discards them.
          const TRegister container = location.reg;
          const TCgSize container_size = location.value_size;
          clear_location(location, location.kind == LOC_REGISTER ? LOC_SUBSETREG : LOC_CSUBSETREG,
                         field_size);
          location.sub_reg.container_reg = container;
          location.sub_reg.container_size = container_size;
          if (bit_packed) {
            location.sub_reg.bit_count = static_cast<uint8_t>(field_def->size_in_bits());
            location.sub_reg.start_bit = static_cast<uint8_t>(field_offset);
          } else {
            // The width follows the size class of the result and the position is turned from bytes
            // into bits: a 2-byte field at offset 2 takes 16 bits from bit 16.
            location.sub_reg.bit_count =
                static_cast<uint8_t>(8 * operand_size_bytes[field_size]);
            location.sub_reg.start_bit = static_cast<uint8_t>(8 * field_offset);
          }
          // The field is fully described by the register part, so the memory code at the end must
          // not run.
          return;
        }
        // Reached when the field cannot be a bit field of the register. Once the record is in
        // memory, control leaves the switch and the field is reached by its offset.
        hlcg.make_location_memory(list, left->location, record_def);
        duplicate_location(location, left->location);
        break;
      }
      case LOC_SUBSETREG:
      case LOC_CSUBSETREG:
        // A field of a field already in a register.
        location.value_size = field_size;
        // Nested offsets add up within the same container register: an outer field starting at bit
        // 8 with an inner one at byte offset 1 starts at bit 8 + 8 = 16.
        if (bit_packed) {
          location.sub_reg.start_bit = static_cast<uint8_t>(location.sub_reg.start_bit +
                                                            field_offset);
          location.sub_reg.bit_count = static_cast<uint8_t>(field_def->size_in_bits());
        } else {
          location.sub_reg.start_bit =
              static_cast<uint8_t>(location.sub_reg.start_bit + 8 * field_offset);
          location.sub_reg.bit_count = static_cast<uint8_t>(8 * field_def->byte_size());
        }
        return;
      default:
        report_internal_error(ie_subscript_record_location);
    }
  }

  // The field in memory.
  if (target_field_access()) return;
  treference& reference = location.mem_ref;
  if (bit_packed) {
    const int64_t bits = field_def->size_in_bits();
    // A plain reference will do only if the field starts on a byte boundary, fills whole bytes and
    // is as wide as its type. A 3-bit field at bit 13 fails this: the container moves by 13 / 8 =
    // 1 byte and the field starts at bit 13 % 8 = 5.
    if (field_offset % 8 != 0 || bits % 8 != 0 || field_def->byte_size() * 8 != bits) {
      // A copy is needed because reference is an alias into location, which is cleared below.
      treference container = reference;
      container.displacement += static_cast<int32_t>(field_offset / 8);
      // The container starts at whichever byte holds the first bit, so no alignment beyond one
      // byte is promised.
      container.align_bytes = 1;
      const TCGLoc kind = location.kind == LOC_REFERENCE ? LOC_SUBSETREF : LOC_CSUBSETREF;
      clear_location(location, kind, field_size);
      location.sub_ref.container_ref = container;
      location.sub_ref.bit_index_reg = NR_NO;
      location.sub_ref.start_bit = static_cast<uint8_t>(field_offset % 8);
      location.sub_ref.bit_count = static_cast<uint8_t>(bits);
      return;
    }
    // The offset is a multiple of 8 here, so the division is exact: bit offset 32 moves the
    // reference by 4 bytes.
    reference.displacement += static_cast<int32_t>(field_offset / 8);
    reference.align_bytes = static_cast<uint8_t>(largest_common_power_of_two(
        reference.align_bytes, static_cast<uint32_t>(field_offset / 8)));
  } else {
    reference.displacement += static_cast<int32_t>(field_offset);
    // The field can be less aligned than its record: at offset 12 in a record aligned to 8, only 4
    // is certain.
    reference.align_bytes = static_cast<uint8_t>(
        largest_common_power_of_two(reference.align_bytes, static_cast<uint32_t>(field_offset)));
  }
  // A location copied from the record still carries the record's size, and consumers would
  // otherwise load or store the whole record instead of the field.
  location.value_size = field_size;
}

tnode* tcgsubscriptnode::create_blank() const { return new tcgsubscriptnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Start-up

const TClassOf<tcgloadvmtaddrnode, tloadvmtaddrnodeclass> tcgloadvmtaddrnode_class;
const TClassOf<tcgloadparentfpnode, tloadparentfpnodeclass> tcgloadparentfpnode_class;
const TClassOf<tcgaddrnode, taddrnodeclass> tcgaddrnode_class;
const TClassOf<tcgderefnode, tderefnodeclass> tcgderefnode_class;
const TClassOf<tcgsubscriptnode, tsubscriptnodeclass> tcgsubscriptnode_class;
// The class object is defined here with the others, although the code of indexing is in
// ncgmem_vec.cpp.
const TClassOf<tcgvecnode, tvecnodeclass> tcgvecnode_class;

// Plain overwrites of the class variables, so the last store wins: a subclass meant to replace one
// of these has to be installed after this call. Nodes created through the variables use whatever
// class is set at that moment.
void init_ncgmem() {
  tloadvmtaddrnode_impl = &tcgloadvmtaddrnode_class;
  tloadparentfpnode_impl = &tcgloadparentfpnode_class;
  taddrnode_impl = &tcgaddrnode_class;
  tderefnode_impl = &tcgderefnode_class;
  tsubscriptnode_impl = &tcgsubscriptnode_class;
  tvecnode_impl = &tcgvecnode_class;
}
