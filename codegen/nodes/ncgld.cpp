// Code generation of symbol loads.  Assignments are in ncgld_assign.cpp.

#include "codegen/nodes/ncgld.h"

#include <algorithm>
#include <string>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/nodes/ncgflw.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "modules/fmodule.h"
#include "optimize/wpobase.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// The systems that reach data of a package through an indirect symbol.
bool system_imports_data_indirectly() {
  // A system missing from this list falls to the default and reaches package data by its direct
  // symbol. Both resource strings and static variables ask here, so a new case changes the two
  // kinds of load together.
  switch (target_info.system) {
    case system_i386_Win32:
    case system_x86_64_win64:
    case system_arm_wince:
    case system_i386_wince:
    case system_i386_nativent:
    case system_i8086_win16:
    case system_aarch64_win64:
      return true;
    default:
      return false;
  }
}

// Whether the table belongs to the module being compiled.
bool table_of_current_module(const TSymtable* table) {
  // The comparison goes by module_id rather than by table pointer, and either the global or the
  // local table of the module may match. Without a table or a current module the answer is false,
  // which makes the callers treat the symbol as foreign.
  if (table == nullptr || current_module == nullptr) return false;
  return (current_module->global_symtable != nullptr &&
          current_module->global_symtable->module_id == table->module_id) ||
         (current_module->local_symtable != nullptr &&
          current_module->local_symtable->module_id == table->module_id);
}

// Tables of routines, records and objects fail this test, so the symbols in them never get an
// indirect reference. A null table fails it too.
bool is_unit_level_table(const TSymtable* table) {
  return table != nullptr &&
         (table->symtable_type == globalsymtable || table->symtable_type == staticsymtable);
}

// The alignment a record or object reached through a pointer is known to
// have: 1 for a packed one.
bool is_packed_record(const tdef* def) {
  // The cast gives null for a type that is neither record nor object, so such a type counts as not
  // packed, as does a record without a member table.
  const auto* record = dynamic_cast<const tabstractrecorddef*>(def);
  return record != nullptr && record->member_table != nullptr &&
         record->member_table->field_alignment_setting == 1;
}

// Gives the integer size class with exactly this many bytes. A method pointer asks for two
// pointers at once: with 8-byte pointers 2 * 8 = 16 gives OS_128, with 4-byte ones 8 gives OS_64.
// A size without a case, such as 3, gives OS_NO.
TCgSize int_size_class_of_bytes(int64_t bytes) {
  switch (bytes) {
    case 1: return OS_8;
    case 2: return OS_16;
    case 4: return OS_32;
    case 8: return OS_64;
    case 16: return OS_128;
    default: return OS_NO;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Loads

void tcgloadnode::generate_code() {
  // Every load starts as an empty memory reference with the size and alignment of the result type.
  // Some branches only add a symbol or displacement to it, so this reset must come before the
  // switch; others replace the location as a whole.
  clear_location_to_reference(location, LOC_REFERENCE, size_class_of_def(resultdef),
                              resultdef->natural_alignment(), tvolatilityset{});
  switch (symbol->kind) {
    case staticvarsym:
      load_static_variable(static_cast<tstaticvarsym*>(symbol));
      break;
    case localvarsym:
    case paravarsym:
      load_local_or_parameter(static_cast<tabstractnormalvarsym*>(symbol));
      break;
    case constsym:
      load_resource_string();
      break;
    case labelsym:
      load_label();
      break;
    case absolutevarsym: {
      auto* variable = static_cast<tabsolutevarsym*>(symbol);
      switch (variable->absolute_kind) {
        case toasm:
          // Only the symbol is filled in; size and alignment stay those of the reset above.
          location.mem_ref.target_symbol =
              current_asm_data->reference_symbol(variable->absolute_asm_name, AT_DATA);
          break;
        case toaddr:
          load_absolute_variable(variable);
          break;
        default:
          report_internal_error(ie_load_absolute_at_variable);
      }
      break;
    }
    case procsym:
      load_routine();
      break;
    default:
      report_internal_error(ie_load_symbol_kind);
  }
}

// Picks one of four places in a fixed order: imported from a library, thread variable, plain
// symbol, or a location already given to the variable. The first two are tested before
// local_location is looked at, because they need extra code to find their address.
void tcgloadnode::load_static_variable(tstaticvarsym* variable) {
  const bool weak = variable->var_options.contains(vo_is_weak_external);
  if (variable->var_options.contains(vo_is_dll_var)) {
    // The variable's symbol holds the address of the imported data.
    TRegister reg = current_code_generator->new_address_register(code_list());
    // The location serves twice. First it names the symbol so that the address can be loaded from
    // there, then it is rebuilt on the register that received the address. The load has to be
    // emitted before the rebuild drops the symbol.
    location.mem_ref.target_symbol =
        weak ? current_asm_data->weak_reference_symbol(variable->linker_name(), AT_DATA)
             : current_asm_data->reference_symbol(variable->linker_name(), AT_DATA);
    current_code_generator->load_memory_to_register(code_list(), OS_32, OS_32, location.mem_ref,
                                                    reg);
    clear_reference_to_base(location.mem_ref, reg, 0, treftemppos{no_temp_position},
                            location.mem_ref.align_bytes, tvolatilityset{});
  } else if (variable->var_options.contains(vo_is_thread_var)) {
    load_threadvar(variable);
  } else if (variable->local_location.kind == LOC_INVALID) {
    // No location of its own means the variable is reached by its linker name. A weak reference
    // never asks for an indirect symbol, which agrees with needs_indirect_symbol turning down weak
    // externals.
    TAsmSymbol* target =
        weak ? current_asm_data->weak_reference_symbol(variable->linker_name(), AT_DATA)
             : current_asm_data->reference_symbol(variable->linker_name(), AT_DATA,
                                                  needs_indirect_symbol(variable));
    clear_reference_to_symbol(location.mem_ref, target, 0, location.mem_ref.align_bytes,
                              tvolatilityset{});
  } else {
    // The location is copied whole, so its kind may be something other than memory and the size
    // set at the start of the load is replaced too.
    location = variable->local_location;
  }
  // A constant in memory is marked as a read-only reference. Constants in registers keep their
  // kind, since only LOC_REFERENCE is changed.
  if (variable->var_kind == vs_const && location.kind == LOC_REFERENCE)
    location.kind = LOC_CREFERENCE;
}

void tcgloadnode::load_local_or_parameter(tabstractnormalvarsym* variable) {
  // A left side is present only for a variable of an enclosing routine, where it yields that
  // routine's frame. Without one the variable's own location is used as it stands.
  if (left == nullptr)
    location = variable->local_location;
  else
    load_from_parent_frame(variable);

  if (is_by_reference_param_load()) {
    // The variable holds the address of the value.
    TAsmList* list = code_list();
    // The pointer is kept in a local because the location that holds it is cleared below, before
    // the new reference is built on it.
    TRegister pointer = NR_NO;
    if (location.kind == LOC_REGISTER || location.kind == LOC_CREGISTER) {
      // A parameter already in a register needs no load: that register holds the address and
      // becomes the base directly.
      pointer = location.reg;
    } else {
      tdef* pointer_def = tpointerdef::get_shared(resultdef);
      pointer = current_high_level_generator->new_address_register(list, pointer_def);
      // Up to here the location carries the size of the value, but what is read from it is the
      // pointer. With an 8-byte pointer the size becomes OS_64, even if the value behind it is a
      // large record.
      location.value_size = int_size_class_of_bytes(pointer_def->byte_size());
      current_high_level_generator->load_location_to_register(list, pointer_def, pointer_def,
                                                              location, pointer);
    }
    // The address may come from a local, a constant or a global variable, so no more than the
    // smallest of the three limits can be assumed. A natural alignment of 16 with limits 8, 16 and
    // 16 gives 8. A packed record may start at any byte and keeps 1.
    int32_t alignment = 1;
    if (!is_packed_record(resultdef)) {
      const talignmentinfo& limits = active_settings.align_info;
      alignment = std::min({resultdef->natural_alignment(), limits.local_align_max,
                            limits.const_align_max, limits.var_align_max});
    }
    // From here on the location describes the value instead of the parameter that points to it, so
    // size and alignment are taken from the result type again.
    clear_location_to_reference(location, LOC_REFERENCE, size_class_of_def(resultdef), alignment,
                                tvolatilityset{});
    current_high_level_generator->clear_reference_to_base(location.mem_ref, void_pointer, pointer,
                                                          0, treftemppos{no_temp_position},
                                                          alignment, tvolatilityset{});
  }
  // This comes after the pointer step, so a constant parameter passed by reference ends as a
  // read-only reference to the value, not to its pointer.
  if (variable->var_kind == vs_const && location.kind == LOC_REFERENCE)
    location.kind = LOC_CREFERENCE;
}

void tcgloadnode::load_resource_string() {
  auto* constant = static_cast<tconstsym*>(symbol);
  // Other constants have no storage to refer to here, so reaching this point with one is an
  // internal error.
  if (constant->const_kind != constresourcestring && constant->const_kind != constwresourcestring)
    report_internal_error(ie_load_constant_not_resourcestring);
  clear_location_to_reference(location, LOC_CREFERENCE, size_class_of_def(ansistring_def),
                              static_cast<int32_t>(ansistring_def->byte_size()),
                              tvolatilityset{});
  // A foreign string is one whose table is not of the current module. It uses an indirect symbol
  // only if the target supports packages, the system needs the detour, the table is at unit level
  // and cs_imported_data is on; a single miss gives the direct symbol.
  const bool foreign = !table_of_current_module(constant->owner);
  const bool indirect = foreign && target_info.flags.contains(tf_supports_packages) &&
                        system_imports_data_indirectly() && is_unit_level_table(constant->owner) &&
                        localswitches.contains(cs_imported_data);
  location.mem_ref.target_symbol = current_asm_data->reference_symbol(
      build_assembler_name("RESSTR", constant->owner, constant->name()), AT_DATA, indirect);
  // The import is recorded for each foreign string, whether its symbol is direct or indirect.
  if (foreign && current_module != nullptr) current_module->addimportedsym(constant, true);
  // The load reads the string's current value in its table entry.
  tdef* record = lookup_system_type("TRESOURCESTRINGRECORD")->symbol_type();
  // The symbol marks the start of the string's record. Addressing the field changes the reference
  // in place, so the node's location ends up at the field itself.
  auto* field = static_cast<tfieldvarsym*>(lookup_struct_member(record, "CURRENTVALUE"));
  current_high_level_generator->address_record_field(code_list(), record, field,
                                                     location.mem_ref);
}

// A label gets its assembler label from the symbol if one is stored there, else from the label
// statement's node. A missing node, or one of another class, makes the cast null and ends in an
// internal error.
void tcgloadnode::load_label() {
  auto* label = static_cast<tlabelsym*>(symbol);
  if (label->asm_label != nullptr) {
    location.mem_ref.target_symbol = label->asm_label;
  } else {
    auto* statement = dynamic_cast<tcglabelnode*>(label->label_code);
    if (statement == nullptr) report_internal_error(ie_load_symbol_kind);
    location.mem_ref.target_symbol = statement->asm_label();
  }
}

// Delivers either one code address or a pair of code address and base. The overload must have been
// chosen before code generation, as nothing here could choose among several.
void tcgloadnode::load_routine() {
  if (procdef == nullptr) report_internal_error(ie_load_routine_not_chosen);
  auto* routines = static_cast<tprocsym*>(symbol);
  // The first overload supplies the size of the address and the weak flag, while the name always
  // comes from the chosen routine. With an empty overload list the chosen routine serves for both.
  tprocdef* first = routines->overloads.count() > 0 ? routines->overloads.item_at(0) : procdef;
  const bool routine_type =
      resultdef != nullptr && (resultdef->kind == ::procdef || resultdef->kind == procvardef);
  // One address is enough if there is no base, if the result is not a routine type, or if that
  // type is a plain code address and no class method pointer is asked for. In these cases a base,
  // if present, is not even generated.
  if (left == nullptr || !routine_type ||
      (static_cast<tabstractprocdef*>(resultdef)->is_plain_code_address_for_target() &&
       !loads_class_method_pointer())) {
    location.value_size = size_class_of_def(first->code_address_def());
    location.mem_ref.target_symbol =
        first->proc_options.contains(po_weakexternal)
            ? current_asm_data->weak_reference_symbol(procdef->assembler_name(), AT_FUNCTION)
            : current_asm_data->reference_symbol(procdef->assembler_name(), AT_FUNCTION);
    return;
  }
  load_method_pointer(code_list());
}

// Fills the two registers of the location: reg_high takes the base and reg the code address. The
// base comes first because a virtual method finds its code through it.
void tcgloadnode::load_method_pointer(TAsmList* list) {
  thlcgobj& hlcg = *current_high_level_generator;
  clear_location(location, LOC_CREGISTER,
                 int_size_class_of_bytes(2 * static_cast<int64_t>(void_pointer->byte_size())));
  generate_node_code(left);
  // A constant base is moved into a register first, since the switch below accepts registers and
  // memory only.
  if (left->location.kind == LOC_CONSTANT)
    hlcg.make_location_a_register(list, left->location, left->resultdef, left->resultdef, false);

  // The "self" half.
  tdef* base_def = left->resultdef;
  tdef* self_def = base_def;
  TRegister self = NR_NO;
  switch (left->location.kind) {
    case LOC_REGISTER:
    case LOC_CREGISTER:
      // An object of this sort is represented by its address, which a register holding the object
      // itself cannot give.
      if (is_object_def(base_def)) report_internal_error(ie_load_method_pointer_object_register);
      self = left->location.reg;
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      // For these types the memory holds a pointer, so its content is the base. Otherwise the
      // memory is the object itself and its address is taken, with the type changed to a pointer
      // to match.
      if (is_implicitly_dereferenced_def(base_def) || base_def->kind == classrefdef ||
          procdef->param_level() > 2) {
        self = hlcg.new_address_register(list, base_def);
        hlcg.load_memory_to_register(list, base_def, base_def, left->location.mem_ref, self);
      } else {
        self_def = tpointerdef::get_shared(base_def);
        self = hlcg.new_address_register(list, self_def);
        hlcg.load_address_to_register(list, base_def, self_def, left->location.mem_ref, self);
      }
      release_location_temp(list, left->location);
      break;
    default:
      report_internal_error(ie_load_method_pointer_base_kind);
  }
  // The register is stored here and also read further down, where a class reference uses it
  // directly as the table pointer. Later steps must therefore not overwrite it.
  location.reg_high = self;

  // The code half.
  tprocvardef* code_def = tprocvardef::get_shared(procdef, pc_address_only);
  // An inherited load names the ancestor's method, and a lookup through the instance could end in
  // an override instead. It is therefore bound by symbol, as are methods of helpers.
  const bool is_virtual = procdef->proc_options.contains(po_virtualmethod) &&
                          !loadnodeflags.contains(loadnf_inherited) &&
                          !is_any_helper_def(procdef->owning_struct);
  if (!is_virtual) {
    treference code;
    clear_reference_to_symbol(
        code, current_asm_data->reference_symbol(procdef->assembler_name(), AT_FUNCTION), 0,
        procdef->code_address_def()->natural_alignment(), tvolatilityset{});
    location.reg = hlcg.new_address_register(list, code_def);
    hlcg.load_address_to_register(list, procdef, code_def, code, location.reg);
    return;
  }

  // A virtual method: its address comes from the class table at run time.
  tdef* class_def = self_def->kind == classrefdef
                        ? static_cast<tabstractpointerdef*>(self_def)->pointed_def
                        : self_def;
  // For a class reference the type searched is the one it points to, otherwise that of the base. A
  // type that is no object has no class table, and the failed cast catches it.
  auto* object = dynamic_cast<tobjectdef*>(class_def);
  if (object == nullptr) report_internal_error(ie_load_virtual_method_base_type);
  // The entry is noted as used unless the manager knows that the current routine is not live.
  // Without a manager the routine counts as live, so no use is lost.
  if (wpo_manager == nullptr || wpo_manager->current_routine_is_live())
    object->note_vmt_entry_use(procdef->ext_number);
  tdef* layout = object->vmt_layout_record();
  tdef* table_pointer_def = tpointerdef::get_shared(layout);
  TRegister table = NR_NO;
  // There are three ways to the class table. A class reference already is the table pointer and
  // needs only a new type. An instance with a table field has it loaded from that field. An
  // interface has the table pointer at offset 0 of what the base points to.
  if (self_def->kind == classrefdef) {
    table = self;
    hlcg.retype_pointer_register(list, self_def, table_pointer_def, table);
  } else if (object->vmt_field != nullptr) {
    treference field;
    hlcg.clear_reference_to_base(field, self_def, self, 0, treftemppos{no_temp_position},
                                 void_pointer->natural_alignment(), tvolatilityset{});
    hlcg.address_record_field(list, object, object->vmt_field, field);
    table = hlcg.new_address_register(list, table_pointer_def);
    hlcg.load_memory_to_register(list, object->vmt_field->var_type, table_pointer_def, field,
                                 table);
  } else if (is_interface_like_def(object)) {
    treference field;
    hlcg.clear_reference_to_base(field, self_def, self, 0, treftemppos{no_temp_position},
                                 void_pointer->natural_alignment(), tvolatilityset{});
    table = hlcg.new_address_register(list, table_pointer_def);
    hlcg.load_memory_to_register(list, table_pointer_def, table_pointer_def, field, table);
  } else {
    report_internal_error(ie_load_virtual_method_base_type);
  }
  treference slot;
  hlcg.clear_reference_to_base(slot, table_pointer_def, table, 0, treftemppos{no_temp_position},
                               void_pointer->natural_alignment(), tvolatilityset{});
  // The slot is addressed as a field of the table's layout record, chosen by ext_number, so no
  // byte offset is worked out here. The same number was used to note the entry above.
  tfieldvarsym* slot_field = object->vmt_slot_field(procdef->ext_number);
  hlcg.address_record_field(list, layout, slot_field, slot);
  location.reg = hlcg.new_address_register(list, code_def);
  hlcg.load_memory_to_register(list, slot_field->var_type, code_def, slot, location.reg);
}

void tcgloadnode::load_from_parent_frame(tabstractnormalvarsym* variable) {
  // The frame's register is known only after the base has been generated, so the location can't be
  // built earlier.
  generate_node_code(left);
  if (left->location.kind != LOC_REGISTER && left->location.kind != LOC_CREGISTER)
    report_internal_error(ie_load_parent_frame_base_not_register);
  // Only the displacement can be carried over to another routine's frame register; a variable held
  // in a register of its own routine could not be reached this way.
  if (variable->local_location.kind != LOC_REFERENCE)
    report_internal_error(ie_load_parent_frame_variable_not_in_memory);
  // Displacement, alignment and access flags are those of the variable, but the base register is
  // replaced. A variable at displacement -16 in its own frame is addressed at -16 from the
  // register of the left side.
  const treference& own = variable->local_location.mem_ref;
  location.kind = LOC_REFERENCE;
  location.value_size = size_class_of_def(resultdef);
  current_high_level_generator->clear_reference_to_base(
      location.mem_ref, left->resultdef, left->location.reg, own.displacement,
      treftemppos{no_temp_position}, own.align_bytes, own.access_flags);
}

void tcgloadnode::load_absolute_variable(tabsolutevarsym* variable) {
  // The reference has neither symbol nor base here, so the displacement alone forms the address.
  location.mem_ref.displacement = static_cast<int32_t>(variable->absolute_address);
  tvolatilityset access;
  access.include(vol_read);
  access.include(vol_write);
  location.mem_ref.access_flags = access;
}

void tcgloadnode::load_threadvar(tstaticvarsym* variable) {
  const bool weak = variable->var_options.contains(vo_is_weak_external);
  if (target_info.flags.contains(tf_section_threadvars)) {
    // A location already given to the variable wins over the thread-local symbol, the same choice
    // that is made for ordinary static variables.
    if (variable->local_location.kind != LOC_INVALID) {
      location = variable->local_location;
      return;
    }
    location.mem_ref.target_symbol =
        weak ? current_asm_data->weak_reference_symbol(variable->linker_name(), AT_TLS)
             : current_asm_data->reference_symbol(variable->linker_name(), AT_TLS,
                                                  needs_indirect_symbol(variable));
    return;
  }

  // The address of the variable comes from the runtime's relocation hook
  // when one is installed, else it is the record's single-threaded value.
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  tfieldvarsym* index_field = nullptr;
  tfieldvarsym* value_field = nullptr;
  // The call fills in both fields: the index is handed to the hook, and the value is used in place
  // when there is no hook.
  trecorddef* record = threadvar_record_def_for(resultdef, index_field, value_field);
  TAsmLabel* no_relocation = nullptr;
  TAsmLabel* done = nullptr;
  current_asm_data->new_jump_label(no_relocation);
  current_asm_data->new_jump_label(done);
  tdef* handler_def = lookup_system_type("TRELOCATETHREADVARHANDLER")->symbol_type();
  if (handler_def == nullptr || handler_def->kind != procvardef)
    report_internal_error(ie_load_threadvar_handler_type);
  auto* handler = static_cast<tprocvardef*>(handler_def);

  treference record_reference;
  clear_reference_to_symbol(record_reference,
                            current_asm_data->reference_symbol(variable->linker_name(), AT_DATA),
                            0, 4, tvolatilityset{});
  // The record is addressed on both paths, for its index and for its value. When saving size, or
  // when each symbol access would go through the global offset table, its address is taken once
  // into a register. This must stand before the branch so that the register is set on either path.
  if (active_settings.optimizer_switch_set.contains(cs_opt_size) ||
      (active_settings.module_switch_set.contains(cs_create_pic) &&
       target_info.flags.contains(tf_pic_uses_got))) {
    tdef* record_pointer = tpointerdef::get_shared(record);
    TRegister base = hlcg.new_address_register(list, record_pointer);
    hlcg.load_address_to_register(list, record, record_pointer, record_reference, base);
    hlcg.clear_reference_to_base(record_reference, record_pointer, base, 0,
                                 treftemppos{no_temp_position}, 4, tvolatilityset{});
  }

  const std::string hook_name = "ZEK_THREADVAR_RELOCATE";
  TAsmSymbol* hook_symbol = current_asm_data->reference_symbol(hook_name, AT_DATA);
  // In all units but the system unit the hook's symbol is declared as external.
  if (current_module != nullptr && !active_settings.module_switch_set.contains(cs_compilesystem))
    current_module->declare_referenced_asm_symbol(hook_name, AB_EXTERNAL, AT_DATA);
  treference hook;
  clear_reference_to_symbol(hook, hook_symbol, 0, void_pointer->natural_alignment(),
                            tvolatilityset{});
  TRegister hook_register = hlcg.new_address_register(list, handler);
  // The hook is read once into a register, which is tested here and then called. A zero value
  // means no hook is installed and skips the call.
  hlcg.load_memory_to_register(list, handler, handler, hook, hook_register);
  hlcg.compare_constant_with_register_and_jump(list, handler, OC_EQ, 0, hook_register,
                                               no_relocation);

  tdef* result_pointer = tpointerdef::get_shared(resultdef);
  // Both paths write this one register and the code after the final label reads it, so it is
  // created before they part.
  TRegister address = hlcg.new_address_register(list, result_pointer);
  TCGPara index_parameter;
  parameter_manager->location_of_routine_parameter(list, handler, 1, index_parameter);
  // Addressing a field changes the reference it is given. The copy leaves record_reference at the
  // start of the record for the other path.
  treference index_reference = record_reference;
  hlcg.address_record_field(list, record, index_field, index_reference);
  hlcg.pass_memory_as_parameter(list, index_field->var_type, index_reference, index_parameter);
  // The parameter's location is released before the volatile registers are claimed, because the
  // parameter may occupy one of them.
  parameter_manager->release_parameter_location(list, index_parameter);
  hlcg.claim_volatile_registers(list);
  TCGPara result = hlcg.emit_call_through_register(list, handler, hook_register,
                                                   tcgparaarray{&index_parameter});
  hlcg.release_volatile_registers(list);
  tlocation returned;
  clear_location(returned, LOC_REGISTER, size_class_of_def(result_pointer));
  // The call's result is copied into the shared register, so the hook path delivers its address in
  // the same place as the path without a hook.
  returned.reg = address;
  hlcg.copy_incoming_parameter_to_location(list, result_pointer, result, returned, false);
  result.release_if_temporary();
  hlcg.jump_to_label(list, done);

  current_code_generator->emit_label(list, no_relocation);
  treference value_reference = record_reference;
  hlcg.address_record_field(list, record, value_field, value_reference);
  hlcg.load_address_to_register(list, value_field->var_type, result_pointer, value_reference,
                                address);
  current_code_generator->emit_label(list, done);
  // The two paths have met again, and the location is the same for both: offset 0 from the shared
  // register.
  hlcg.clear_reference_to_base(location.mem_ref, result_pointer, address, 0,
                               treftemppos{no_temp_position}, resultdef->natural_alignment(),
                               tvolatilityset{});
}

// The tests run from the target over the variable to its module, and each can only turn the
// indirect symbol down. The last one matters most: data of the module being compiled is always
// reached directly.
bool tcgloadnode::needs_indirect_symbol(tstaticvarsym* variable) {
  if (!target_info.flags.contains(tf_supports_packages) || !system_imports_data_indirectly())
    return false;
  if (variable->var_options.contains(vo_is_external) ||
      variable->var_options.contains(vo_is_weak_external))
    return false;
  if (!is_unit_level_table(variable->owner) || !localswitches.contains(cs_imported_data))
    return false;
  return !table_of_current_module(variable->owner);
}

void tcgloadnode::change_reference_location(const treference& reference) {
  // Both checks come before the first change, so a load that is in a register or in other memory
  // is stopped with nothing moved.
  if (location.kind != LOC_REFERENCE) report_internal_error(ie_load_relocate_not_in_memory);
  if (!current_temp_generator->reference_is_temp(location.mem_ref))
    report_internal_error(ie_load_relocate_not_temp);
  TAsmList* list = code_list();
  // The kind is read while the old temp is still held, as the new temp has to take it over. A
  // persistent temp is turned into a normal one before it is given back.
  const ttemptype kind = current_temp_generator->kind_of_temp(location.mem_ref);
  if (kind == tt_persistent)
    current_temp_generator->change_temp_kind(list, location.mem_ref, tt_normal);
  current_temp_generator->give_back_temp(list, location.mem_ref);
  location.mem_ref = reference;
  current_temp_generator->change_temp_kind(list, location.mem_ref, kind);
  auto* variable = static_cast<tabstractnormalvarsym*>(symbol);
  // Later loads copy local_location, so the symbol must learn the new place as well. Updating this
  // node alone would leave them pointing at the temp just given back.
  variable->local_location = location;
  current_high_level_generator->note_new_symbol_location(list, variable, variable->var_type,
                                                         location.mem_ref, false);
}

tnode* tcgloadnode::create_blank() const { return new tcgloadnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Start-up

const TClassOf<tcgloadnode, tloadnodeclass> tcgloadnode_class;
const TClassOf<tcgassignmentnode, tassignmentnodeclass> tcgassignmentnode_class;

void init_ncgld() {
  // The addresses of objects at file level are stored, which live as long as the program, so
  // nothing has to be released.
  tloadnode_impl = &tcgloadnode_class;
  tassignmentnode_impl = &tcgassignmentnode_class;
}
