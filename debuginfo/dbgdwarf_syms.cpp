// The DWARF entries of variables, parameters, constants, properties,
// absolute variables and routines, with their location expressions.  A
// variable lives in linear memory (a static address, an offset from the
// thread-variable base or from the routine's frame) or in a WebAssembly
// local; locals and globals are named with DW_OP_WASM_location.

#include <cstring>
#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/paramgr.h"
#include "debuginfo/dbgdwarf.h"
#include "debuginfo/dbgdwarf_layout.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symvar.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"

namespace {

// Internal errors of the symbol writers.
// The WebAssembly register numbering raises the same number on purpose
// (ie_wasm_no_debug_register_numbers).
constexpr int32_t ie_dwarf_base_register = 200603251;
// Raised by emit_variable_entry for a symbol that is neither static, local nor parameter and is
// not held in a register.
constexpr int32_t ie_dwarf_variable_kind = 200601288;
constexpr int32_t ie_dwarf_real_constant = 200601291;
constexpr int32_t ie_dwarf_constant_kind = 200601292;
// The path errors are raised by resolve_access_path for a malformed path. The absolute and
// property field errors come from its two callers, when a path ends at a field they cannot write
// as a variable.
constexpr int32_t ie_dwarf_path_vec_without_type = 2009031201;
constexpr int32_t ie_dwarf_path_subscript_not_field = 2009031202;
constexpr int32_t ie_dwarf_path_second_load = 2009031203;
constexpr int32_t ie_dwarf_path_without_symbol = 2009031205;
constexpr int32_t ie_dwarf_path_subscript_without_type = 2009031301;
constexpr int32_t ie_dwarf_absolute_field = 2009031402;
constexpr int32_t ie_dwarf_path_step_kind = 2009031403;
constexpr int32_t ie_dwarf_property_field = 2009031404;
constexpr int32_t ie_dwarf_path_array_kind = 2022070501;
constexpr int32_t ie_dwarf_path_string_kind = 2022070502;

// A location expression under construction: its items and its length.
struct tlocation_expression {
  // The length is written in front of the items as the block's size, so the two must agree byte
  // for byte. Code that appends to items directly has to add to length itself.
  TAsmList items;
  int32_t length = 0;

  void byte(uint8_t value) {
    items.append_item(tai_const::create_int8(value));
    ++length;
  }
  void uleb(uint64_t value) {
    items.append_item(tai_const::create_unsigned_leb128(value));
    // Counted separately because the item is given away on the line above; the size must match the
    // encoding the item will produce.
    length += dwarf_uleb128_size(value);
  }
  void sleb(int64_t value) {
    auto* item = tai_const::create_signed_leb128(value);
    // Read before the item is handed over to the list.
    length += item->byte_size();
    items.append_item(item);
  }
  // A 4-byte address: the symbol plus the offset, relocated.
  void address(TAsmSymbol* symbol, int64_t offset) {
    // The offset is narrowed to 32 bits, the width of an address in this target's linear memory.
    items.append_item(tai_const::create_symbol_of_kind_plus(aitconst_32bit_unaligned, symbol,
                                                       static_cast<int32_t>(offset)));
    length += 4;
  }
};

// The routine (or routine type) whose parameter table holds the parameter.
tabstractprocdef* routine_of_parameter(const tparavarsym* sym) {
  // Gives nullptr for a parameter whose table belongs to neither a routine nor a routine type;
  // parameter_by_reference then asks with pocall_none.
  if (sym->owner == nullptr || sym->owner->def_owner == nullptr) return nullptr;
  tdef* owner = sym->owner->def_owner;
  if (owner->kind != procdef && owner->kind != procvardef) return nullptr;
  return static_cast<tabstractprocdef*>(owner);
}

bool parameter_by_reference(const tparavarsym* sym) {
  tabstractprocdef* routine = routine_of_parameter(sym);
  const tproccalloption convention = routine != nullptr ? routine->calling_convention : pocall_none;
  // Without a parameter manager the answer is false, so no dereference is written.
  return parameter_manager != nullptr &&
         parameter_manager->passes_parameter_by_reference(sym->var_kind, sym->var_type, convention);
}

bool in_object_or_record_table(const TSymtable* table) {
  return table != nullptr &&
         (table->symtable_type == ObjectSymtable || table->symtable_type == recordsymtable);
}

}  // namespace

// ---------------------------------------------------------------------------
// Symbols in general

void TDebugInfoDwarf::begin_symbol_entry(TAsmList&, tsym* sym) {
  // The list argument is ignored here and in the other symbol writers, which write through
  // info_list().
  info_list().append_item(new tai_comment("Symbol " + symbol_name_for_dwarf(sym, true)));
}

void TDebugInfoDwarf::write_type_symbol(TAsmList&, ttypesym* sym) {
  // Asking for the label marks the definition used; the definition pass
  // writes it.
  if (sym->type_def != nullptr) entry_label_of_def(sym->type_def);
}

void TDebugInfoDwarf::write_label(TAsmList&, tlabelsym*) {}

// ---------------------------------------------------------------------------
// Variables

void TDebugInfoDwarf::write_static_variable(TAsmList&, tstaticvarsym* sym) {
  emit_variable_symbol(sym);
}

void TDebugInfoDwarf::write_parameter(TAsmList&, tparavarsym* sym) { emit_variable_symbol(sym); }

void TDebugInfoDwarf::write_local_variable(TAsmList&, tlocalvarsym* sym) {
  emit_variable_symbol(sym);
}

// The plain case: the symbol's own name and type, no extra offset and no flags. Properties and
// absolute variables call emit_variable_entry directly to describe the same storage under another
// name and type.
void TDebugInfoDwarf::emit_variable_symbol(tabstractnormalvarsym* sym) {
  emit_variable_entry(sym, symbol_name_for_dwarf(sym, false), sym->var_type, 0, 0);
}

// First builds the location expression apart from the entry, since its length must be known before
// the block is written, and then writes tag, name, location and type. extra_offset is added to the
// symbol's address or displacement, which lets a caller describe a part of the variable.
void TDebugInfoDwarf::emit_variable_entry(tabstractnormalvarsym* sym, const std::string& name,
                                          tdef* type, int64_t extra_offset,
                                          tdwarfvarsymflags flags) {
  // An external variable gets no entry here, and neither does a local that is not used.
  if (sym->var_options.contains(vo_is_external)) return;
  if (sym->owner != nullptr && sym->owner->symtable_type == localsymtable && sym->use_count == 0)
    return;

  tlocation_expression expression;
  const TCGLoc location_kind = sym->local_location.kind;
  bool has_location = true;
  if (sym->kind == staticvarsym) {
    TAsmSymbol* symbol = current_asm_data->reference_symbol(sym->linker_name(), AT_DATA);
    // Both conditions are needed: without the threads switch a thread variable is addressed like
    // an ordinary static one.
    if (sym->var_options.contains(vo_is_thread_var) &&
        active_settings.target_switch_set.contains(ts_wasm_threads)) {
      // The thread's block starts at the WebAssembly global "__tls_base".
      TAsmSymbol* base = current_asm_data->reference_symbol_of_class(
          wasm_global_asm_symbol_class, "__tls_base", AT_WASM_GLOBAL, false);
      expression.byte(DW_OP_WASM_location);
      // Kind 0x03 names a global by a fixed 4-byte index, which can be relocated, unlike the
      // variable-length index of the other kinds.
      expression.byte(0x03);
      expression.items.append_item(tai_const::create_symbol_of_kind(aitconst_32bit_unaligned, base));
      // The item went straight into the list, so its four bytes are counted by hand. The whole
      // expression is 12 bytes: 6 for the global, 5 for the address and 1 for the plus.
      expression.length += 4;
      expression.byte(DW_OP_addr);
      expression.address(symbol, extra_offset);
      expression.byte(DW_OP_plus);
    } else {
      expression.byte(DW_OP_addr);
      expression.address(symbol, extra_offset);
    }
  } else if (is_any_register_kind(location_kind)) {
    // No register of this target has a DWARF number: no expression.
  } else if (sym->kind == localvarsym || sym->kind == paravarsym) {
    if (location_kind == LOC_INVALID) {
      // Never given a place (a parameter the routine does not receive, a
      // local whose routine was not coded): no expression.
      has_location = false;
    } else {
      const treference& ref = sym->local_location.mem_ref;
      const int64_t offset = ref.displacement + extra_offset;
      // A frame offset may be negative and is written signed; the debugger adds it to the
      // DW_AT_frame_base that add_frame_base gives the routine.
      if (ref.base_register == NR_FRAME_POINTER_REG) {
        expression.byte(DW_OP_fbreg);
        expression.sleb(offset);
      } else if (ref.base_register == NR_LOCAL_STACK_POINTER_REG) {
        // With this base register the displacement is the index of a WebAssembly local, not a
        // memory offset. Kind 0x00 selects a local, followed by its index in unsigned form.
        expression.byte(DW_OP_WASM_location);
        expression.byte(0x00);
        expression.uleb(static_cast<uint64_t>(offset));
      } else {
        report_internal_error(ie_dwarf_base_register);
      }
      if (sym->kind == paravarsym) {
        auto* para = static_cast<tparavarsym*>(sym);
        // The slot of a by-reference parameter holds an address, so one more load leads to the
        // value. With a local copy the location already describes the value itself, and open short
        // strings are left without the load.
        if (parameter_by_reference(para) && !para->var_options.contains(vo_has_local_copy) &&
            !def_is_open_shortstring(para->var_type))
          expression.byte(DW_OP_deref);
      }
    }
  } else {
    report_internal_error(ie_dwarf_variable_kind);
  }

  // A function result lives in the parameter table but is no argument, so it becomes a variable.
  // The flag does the same for a local declared absolute over a parameter.
  const bool formal_parameter = sym->kind == paravarsym &&
                                !sym->var_options.contains(vo_is_funcret) &&
                                (flags & (1u << dvf_force_local_var)) == 0;
  open_entry(formal_parameter ? DW_TAG_formal_parameter : DW_TAG_variable, false);
  add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value(name));
  const bool in_parameter_table =
      sym->owner != nullptr && sym->owner->symtable_type == parasymtable;
  // A parameter without a place still gets its entry, so the routine's argument list stays
  // complete. Other variables in that state get a location block of length 0.
  if (in_parameter_table && !has_location) {
    // The name only.
  } else {
    // Marked external are symbols of a global symbol table, static members and public variables,
    // unless they are held in a register.
    const bool local_symbol =
        is_any_register_kind(location_kind) ||
        ((sym->owner == nullptr || sym->owner->symtable_type != globalsymtable) &&
         !sym->sym_options.contains(sp_static) && !sym->var_options.contains(vo_is_public));
    if (!local_symbol) add_attribute(DW_AT_external, DW_FORM_flag, 1);
    add_block1_attribute(DW_AT_location, expression.length);
    // The expression must follow its length directly, with no other attribute between the two.
    info_list().append_list(expression.items);
  }
  if (sym->var_options.contains(vo_is_self)) add_attribute(DW_AT_artificial, DW_FORM_flag, 1);
  // Asking for the label also marks the type as used, which makes the definition pass write it.
  add_reference_attribute(DW_AT_type, entry_label_of_def(type));
  close_entry();
}

// ---------------------------------------------------------------------------
// Routines

void TDebugInfoDwarf::write_routine(TAsmList&, tprocdef* def) {
  const bool is_method = in_object_or_record_table(def->owner);
  const bool own = def->in_current_module();
  // A routine of another module matters just as a member of a structure described here; it then
  // gets an entry without code addresses.
  if (!own && !is_method) return;
  // A routine of this module needs generated code, since its entry describes an address range.
  if (own && (def->impl_data == nullptr || def->code_start() == nullptr)) return;
  if (def->def_options.contains(df_generic)) return;
  if (def->debug_state == dbg_state_writing || def->debug_state == dbg_state_written) return;
  if (labelled_defs != nullptr) labelled_defs->push_back(def);

  tabstractrecorddef* structure = nullptr;
  if (is_method) {
    // Methods are written as children of their structure's entry.
    TSymtable* table = def->owner;
    // Climbs out of tables that belong to routines until the table of the enclosing record or
    // object is reached.
    while (table != nullptr && table->def_owner != nullptr && table->def_owner->kind == procdef)
      table = table->def_owner->owner;
    if (table == nullptr || table->def_owner == nullptr ||
        (table->def_owner->kind != recorddef && table->def_owner->kind != objectdef))
      return;
    structure = static_cast<tabstractrecorddef*>(table->def_owner);
    // Outside the writing of its structure the method would end up under the wrong parent, so it
    // is left for the call made while that entry is open.
    if (structure->debug_state != dbg_state_writing) return;
  }

  // Set before the children are written, so that a call that comes back to this routine returns at
  // the state check above.
  def->debug_state = dbg_state_writing;
  info_list().append_item(new tai_comment("Procdef " + def->full_name(true)));

  const tobjectdef* object_owner =
      structure != nullptr && structure->kind == objectdef ? static_cast<tobjectdef*>(structure)
                                                           : nullptr;
  const bool objc_method =
      object_owner != nullptr && is_objc_class_or_protocol_def(object_owner);
  std::string name;
  // Objective-C methods go by their assembler name. Other routines use their symbol's name, and
  // without a symbol the name stays empty.
  if (objc_method)
    name = def->assembler_name();
  else if (def->proc_sym != nullptr)
    name = symbol_name_for_dwarf(def->proc_sym, false);
  open_entry(DW_TAG_subprogram, true);
  add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value(name));
  if (is_method && active_settings.debug_switch_set.contains(ds_dwarf_cpp)) {
    const std::string& struct_name = structure->struct_real_name;
    const std::string routine_name =
        def->proc_sym != nullptr ? symbol_name_for_dwarf(def->proc_sym, false) : std::string();
    // Forms a C++ style mangled name with each part preceded by its length: routine Bar of
    // structure TFoo becomes _ZN4TFoo3BarEv. The ending is the same whatever parameters the
    // routine has.
    add_attribute(DW_AT_linkage_name, DW_FORM_string,
                  dwarf_name_value("_ZN" + std::to_string(struct_name.size()) + struct_name +
                                   std::to_string(routine_name.size()) + routine_name + "Ev"));
  }
  add_frame_base(def);
  add_attribute(DW_AT_prototyped, DW_FORM_flag, 1);
  const int32_t convention = dwarf_calling_convention(def);
  // Readers assume the normal convention when the attribute is absent, so just the other value is
  // written.
  if (convention != DW_CC_normal)
    add_attribute(DW_AT_calling_convention, DW_FORM_data1, convention);
  if (def->proc_options.contains(po_global) && def->param_level() <= 2)
    add_attribute(DW_AT_external, DW_FORM_flag, 1);
  // Objective-C classes and helpers are excluded, so the slot calculation below is made for the
  // remaining object types.
  if ((def->proc_options.contains(po_virtualmethod) ||
       def->proc_options.contains(po_abstractmethod) ||
       def->proc_options.contains(po_overridingmethod)) &&
      object_owner != nullptr && !is_objc_class_def(object_owner) &&
      !is_any_helper_def(object_owner)) {
    add_attribute(DW_AT_virtuality, DW_FORM_data1,
                  def->proc_options.contains(po_abstractmethod) ? DW_VIRTUALITY_pure_virtual
                                                                : DW_VIRTUALITY_virtual);
    const uint64_t slot = static_cast<uint64_t>(object_owner->vmt_slot_offset(def->ext_number));
    // The 3 covers the opcodes DW_OP_deref, DW_OP_constu and DW_OP_plus around the slot offset. An
    // offset of 200 takes two ULEB128 bytes, so the block is 5 long. The debugger starts with the
    // object's address, the load fetches the method table from it and the sum is the slot's
    // address.
    add_block1_attribute(DW_AT_vtable_elem_location, dwarf_uleb128_size(slot) + 3);
    info_list().append_item(tai_const::create_int8(DW_OP_deref));
    info_list().append_item(tai_const::create_int8(DW_OP_constu));
    info_list().append_item(tai_const::create_unsigned_leb128(slot));
    info_list().append_item(tai_const::create_int8(DW_OP_plus));
  }
  if (is_method) add_accessibility(def->visibility);
  if (def->return_def != nullptr && !def_is_void(def->return_def))
    add_reference_attribute(DW_AT_type, entry_label_of_def(def->return_def));
  if (own && def->code_end() != nullptr) {
    // The routine's code runs from its symbol to a label placed before the
    // end of its code.
    TAsmLabel* end_label = nullptr;
    current_asm_data->new_address_label(end_label);
    // Goes before the closing item of the code, so the label still belongs to this routine and can
    // serve as its upper address.
    current_asm_data->list(al_procedures).insert_item_before(new tai_label(end_label),
                                                             def->code_end());
    TAsmSymbol* start = current_asm_data->reference_symbol(def->assembler_name(), AT_FUNCTION);
    add_address_attribute(DW_AT_low_pc, start);
    add_address_attribute(DW_AT_high_pc, end_label);
    // The same range goes into the address range table as start and length, which lets a debugger
    // find the unit for an address.
    TAsmList& ranges = current_asm_data->list(al_dwarf_aranges);
    ranges.append_item(tai_const::create_symbol_of_kind(aitconst_32bit_unaligned, start));
    ranges.append_item(tai_const::create_symbol_difference(aitconst_32bit_unaligned, start, end_label));
  }
  close_entry();

  // The entry was opened with children, so these lists follow its attributes and end_children must
  // close them even if nothing was written. Parameters come first and in declaration order,
  // because a debugger reads the signature from that order.
  if (def->para_list != nullptr) emit_symbol_list(info_list(), def->para_list);
  const bool local_table = own && def->local_symtable != nullptr &&
                           def->local_symtable->symtable_type == localsymtable;
  if (local_table) emit_table_symbols(info_list(), def->local_symtable);
  if (def->para_symtable != nullptr) emit_table_definitions(info_list(), def->para_symtable);
  if (local_table) emit_table_definitions(info_list(), def->local_symtable);
  end_children();
}

// Gives the routine the base that DW_OP_fbreg offsets refer to. The base is the value held in the
// WebAssembly local that serves as frame pointer; if the frame pointer is kept in another way, no
// attribute is written.
void TDebugInfoDwarf::add_frame_base(tprocdef* def) {
  auto* routine = dynamic_cast<tcpuprocdef*>(def);
  if (routine == nullptr) return;
  const treference& ref = routine->frame_pointer_reference;
  if (ref.base_register != NR_LOCAL_STACK_POINTER_REG || ref.index_register != NR_NO) return;
  const uint64_t index = static_cast<uint64_t>(ref.displacement);
  // The 3 counts DW_OP_WASM_location, its kind byte and DW_OP_stack_value; the index of the local
  // has a variable length.
  add_block1_attribute(DW_AT_frame_base, dwarf_uleb128_size(index) + 3);
  info_list().append_item(tai_const::create_int8(DW_OP_WASM_location));
  info_list().append_item(tai_const::create_int8(0x00));
  info_list().append_item(tai_const::create_unsigned_leb128(index));
  // States that the value on the stack is the result itself and not the address of a place in
  // memory.
  info_list().append_item(tai_const::create_int8(DW_OP_stack_value));
}

// DW_CC_nocall tells a debugger that the routine does not follow the standard convention and
// should not be called from an expression.
int32_t TDebugInfoDwarf::dwarf_calling_convention(tprocdef* def) {
  switch (def->calling_convention) {
    case pocall_cdecl:
    case pocall_cppdecl:
    case pocall_register:
    case pocall_stdcall:
    case pocall_mwpascal: return DW_CC_normal;
    default: return DW_CC_nocall;
  }
}

// ---------------------------------------------------------------------------
// Constants

void TDebugInfoDwarf::write_constant(TAsmList&, tconstsym* sym) { emit_constant_entry(sym, false); }

// Writes a constant either as a variable with a value or, with as_member, as a member of a
// structure. The type comes from a first switch and the value from a second, and both must agree
// on the form, above all for strings.
void TDebugInfoDwarf::emit_constant_entry(tconstsym* sym, bool as_member) {
  // Constants in a parameter table get no entry, and those of an object's table get none when
  // asked for as a member.
  if (sym->owner != nullptr && sym->owner->symtable_type == parasymtable) return;
  if (as_member && sym->owner != nullptr && sym->owner->symtable_type == ObjectSymtable) return;

  const std::string name = dwarf_name_value(symbol_name_for_dwarf(sym, false)).text;
  if (as_member) {
    open_entry(DW_TAG_member, false);
    add_attribute(DW_AT_name, DW_FORM_string, tdwarf_value::of_string(name));
    // A member that is a declaration and external is how a static member is described, so no
    // offset within the structure is needed.
    add_attribute(DW_AT_declaration, DW_FORM_flag, 1);
    add_attribute(DW_AT_external, DW_FORM_flag, 1);
  } else {
    open_entry(DW_TAG_variable, false);
    add_attribute(DW_AT_name, DW_FORM_string, tdwarf_value::of_string(name));
  }

  switch (sym->const_kind) {
    case conststring:
      // Uses the same limit of 255 as the value below, so that the type matches the length prefix
      // written there.
      add_reference_attribute(DW_AT_type, entry_label_of_def(sym->value.length < 255
                                                                 ? shortstring_def
                                                                 : longstring_def));
      break;
    case constresourcestring:
    case constwstring:
    case constwresourcestring: break;
    default:
      if (sym->const_type != nullptr)
        add_reference_attribute(DW_AT_type, entry_label_of_def(sym->const_type));
      break;
  }

  TAsmList& info = info_list();
  switch (sym->const_kind) {
    case constord:
      // The sign selects the form, so a large unsigned value such as 18446744073709551615 is not
      // shown as -1.
      if (constexpr_is_negative(sym->value.ord_value))
        add_attribute(DW_AT_const_value, DW_FORM_sdata,
                      tdwarf_value::of_int64(sym->value.ord_value.svalue()));
      else
        add_attribute(DW_AT_const_value, DW_FORM_udata,
                      tdwarf_value::of_uint64(sym->value.ord_value.value));
      break;
    case conststring: {
      const std::string_view text = sym->text_value();
      const int32_t length = sym->value.length;
      // The short form is a length byte and the characters: "abc" gives a block of 4 bytes
      // starting with 3. The longest such text, 254 characters, makes a block of 255, the most
      // that DW_FORM_block1 can count.
      if (length < 255) {
        add_attribute(DW_AT_const_value, DW_FORM_block1, length + 1);
        info.append_item(tai_const::create_int8(static_cast<uint8_t>(length)));
      } else {
        // The long form: a pointer-sized length before the characters.
        add_attribute(DW_AT_const_value, DW_FORM_block, length + target_pointer_size);
        info.append_item(tai_const::create_unaligned_int32(length));
      }
      // An empty text consists of its length prefix alone.
      if (length > 0)
        info.append_item(tai_string::create_from_buffer(text.data(), length, false));
      break;
    }
    case constreal: {
      // Without a float type the value is written as an 8-byte double.
      tfloattype kind = s64real;
      int64_t size = 8;
      if (sym->const_type != nullptr && sym->const_type->kind == floatdef) {
        kind = static_cast<tfloatdef*>(sym->const_type)->float_kind;
        size = sym->const_type->byte_size();
      }
      const double value = sym->real_value();
      switch (kind) {
        case s32real:
          add_attribute(DW_AT_const_value, DW_FORM_block1, 4);
          info.append_item(tai_realconst::create_single(static_cast<float>(value)));
          break;
        case s64real:
          add_attribute(DW_AT_const_value, DW_FORM_block1, 8);
          info.append_item(tai_realconst::create_double(value));
          break;
        case s80real:
        case sc80real: {
          uint8_t extended[10];
          // Converted from the double into the 10-byte extended format. The type may be larger,
          // and the rest is filled with zeros: a size of 12 ends with two zero bytes.
          double_to_extended_bytes(value, extended);
          add_attribute(DW_AT_const_value, DW_FORM_block1, static_cast<int32_t>(size));
          for (int64_t i = 0; i < size; ++i)
            info.append_item(tai_const::create_int8(i < 10 ? extended[i] : 0));
          break;
        }
        case s64comp:
        case s64currency:
          add_attribute(DW_AT_const_value, DW_FORM_block1, 8);
          info.append_item(tai_const::create_unaligned_int64(static_cast<int64_t>(value)));
          break;
        default: report_internal_error(ie_dwarf_real_constant);
      }
      break;
    }
    case constset:
    case constguid: {
      // The block has the size of the type, not of the stored data. Bytes beyond the stored ones
      // become zero, and a constant without a type gives an empty block.
      const int64_t size = sym->const_type != nullptr ? sym->const_type->byte_size() : 0;
      const auto* bytes = sym->const_kind == constset
                              ? sym->set_value().data()
                              : reinterpret_cast<const uint8_t*>(&sym->guid_value());
      const int64_t available =
          sym->const_kind == constset ? const_set_size : static_cast<int64_t>(sizeof(tguid));
      add_attribute(DW_AT_const_value, DW_FORM_block1, static_cast<int32_t>(size));
      // Host and targets are both little-endian: the bytes as stored.
      for (int64_t i = 0; i < size; ++i)
        info.append_item(tai_const::create_int8(i < available ? bytes[i] : 0));
      break;
    }
    case constpointer:
      // Four bytes are enough because addresses on this target are 32 bits wide.
      add_attribute(DW_AT_const_value, DW_FORM_data4,
                    tdwarf_value::of_int64(static_cast<int64_t>(sym->value.pointer_value)));
      break;
    case constnil: add_attribute(DW_AT_const_value, DW_FORM_data4, 0); break;
    case constresourcestring:
    case constwstring:
    case constwresourcestring:
      add_attribute(DW_AT_const_value, DW_FORM_string, dwarf_name_value(""));
      break;
    default: report_internal_error(ie_dwarf_constant_kind);
  }
  close_entry();
}

// ---------------------------------------------------------------------------
// Access paths: properties and absolute variables

bool TDebugInfoDwarf::resolve_access_path(tpropaccesslist* access, tabstractvarsym*& sym,
                                          int64_t& offset) {
  // Folds a path of load, field and index steps into one variable and a constant byte offset. A
  // record with an array field at byte 8, low bound 1 and 4-byte elements gives 8 + (3 - 1) * 4 =
  // 16 for element 3. The result is false when a path is valid but has no such form, and the
  // callers then write no entry; malformed paths raise internal errors.
  sym = nullptr;
  offset = 0;
  tdef* current_type = nullptr;
  bool by_reference = false;
  for (tpropaccesslistitem* step = access != nullptr ? access->first_step : nullptr;
       step != nullptr; step = step->next) {
    switch (step->kind) {
      case sl_load: {
        // A path starts from a single variable, so a second load cannot be combined with the
        // first.
        if (sym != nullptr) report_internal_error(ie_dwarf_path_second_load);
        tsym* target = step->sym;
        // A path to another kind of symbol has no storage to describe.
        if (target == nullptr ||
            (target->kind != staticvarsym && target->kind != localvarsym &&
             target->kind != paravarsym && target->kind != fieldvarsym))
          return false;
        sym = static_cast<tabstractvarsym*>(target);
        current_type = sym->var_type;
        // Remembered for the later steps, because the parameter's slot then holds an address and
        // not the data.
        by_reference = target->kind == paravarsym &&
                       parameter_by_reference(static_cast<tparavarsym*>(target));
        break;
      }
      case sl_subscript: {
        if (current_type == nullptr) report_internal_error(ie_dwarf_path_subscript_without_type);
        if (step->sym == nullptr || step->sym->kind != fieldvarsym)
          report_internal_error(ie_dwarf_path_subscript_not_field);
        // An offset would be added to the slot before the dereference that emit_variable_entry
        // appends, and so would not reach the field. A path that ends at the parameter itself
        // needs no offset and still resolves.
        if (by_reference) return false;
        auto* field = static_cast<tfieldvarsym*>(step->sym);
        const TSymtable* owner = field->owner;
        const bool bit_packed =
            owner != nullptr && owner->def_owner != nullptr &&
            (owner->def_owner->kind == recorddef || owner->def_owner->kind == objectdef) &&
            static_cast<tabstractrecorddef*>(owner->def_owner)->is_bit_packed();
        if (bit_packed) {
          // In a bit-packed structure the offset is in bits. Offset 24 becomes byte 3, while 13
          // starts inside a byte and cannot be given as a byte offset.
          if (field->field_offset % 8 != 0) return false;
          offset += field->field_offset / 8;
        } else {
          offset += field->field_offset;
        }
        current_type = field->var_type;
        break;
      }
      case sl_vec: {
        if (current_type == nullptr) report_internal_error(ie_dwarf_path_vec_without_type);
        if (by_reference) return false;
        const int64_t index = step->value.svalue();
        if (current_type->kind == arraydef) {
          auto* array = static_cast<tarraydef*>(current_type);
          // Elements of a bit-packed array can be addressed when they fill whole bytes; their size
          // is then taken from the bit size.
          if (array->array_options.contains(ado_IsBitPacked)) {
            const int64_t bits = array->element_bit_size();
            if (bits % 8 != 0) return false;
            offset += (index - array->low_range) * (bits / 8);
          } else {
            offset += (index - array->low_range) * array->element_byte_size();
          }
          current_type = array->element_def;
        } else if (current_type->kind == stringdef) {
          switch (static_cast<tstringdef*>(current_type)->string_kind) {
            case st_shortstring:
              // The index is used unchanged because byte 0 of a short string is its length, so
              // character 1 lies at offset 1.
              offset += index;
              current_type = ansichar_def;
              break;
            case st_ansistring:
              offset += index - 1;
              current_type = ansichar_def;
              break;
            case st_widestring:
            case st_unicodestring:
              offset += (index - 1) * 2;
              current_type = widechar_def;
              break;
            default: report_internal_error(ie_dwarf_path_string_kind);
          }
        } else {
          report_internal_error(ie_dwarf_path_array_kind);
        }
        break;
      }
      case sl_typeconv:
      // A conversion changes how later steps read the storage, but neither the variable nor the
      // offset.
      case sl_absolutetype: current_type = step->def; break;
      default: report_internal_error(ie_dwarf_path_step_kind);
    }
  }
  // Also reached for a null or empty path, so callers have to make sure there is one.
  if (sym == nullptr) report_internal_error(ie_dwarf_path_without_symbol);
  return true;
}

// Describes a property as the storage its read access leads to, under the property's own name and
// type. A property read through a routine, or without read access, has no fixed place and gets no
// entry.
void TDebugInfoDwarf::write_property(TAsmList&, tpropertysym* sym) {
  tpropaccesslist* read_access = nullptr;
  if (!sym->find_access_list(palt_read, read_access) || read_access == nullptr ||
      read_access->routine_def != nullptr || read_access->is_empty())
    return;
  tabstractvarsym* target = nullptr;
  int64_t offset = 0;
  if (!resolve_access_path(read_access, target, offset)) return;
  const std::string name = symbol_name_for_dwarf(sym, false);
  // A target inside a structure becomes a member at the resolved offset; other targets become
  // variables.
  if (in_object_or_record_table(target->owner)) {
    emit_field_entry(target, name, sym->property_type, offset);
    return;
  }
  // resolve_access_path returns four kinds of symbol. With fields ruled out, static, local and
  // parameter symbols remain, which is what the cast below relies on.
  if (target->kind == fieldvarsym) report_internal_error(ie_dwarf_property_field);
  emit_variable_entry(static_cast<tabstractnormalvarsym*>(target), name, sym->property_type,
                      offset, 0);
}

void TDebugInfoDwarf::write_absolute_variable(TAsmList&, tabsolutevarsym* sym) {
  const std::string name = symbol_name_for_dwarf(sym, false);
  // An overlay on another variable reuses that variable's location plus the offset, with its own
  // name and type.
  if (sym->absolute_kind == tovar) {
    tabstractvarsym* target = nullptr;
    int64_t offset = 0;
    if (!resolve_access_path(sym->absolute_ref.get(), target, offset)) return;
    if (target->kind == fieldvarsym) report_internal_error(ie_dwarf_absolute_field);
    // Without the flag a local placed over a parameter would take the parameter's tag and show up
    // as an extra argument.
    const tdwarfvarsymflags flags =
        sym->owner != nullptr && sym->owner->symtable_type == localsymtable
            ? static_cast<tdwarfvarsymflags>(1u << dvf_force_local_var)
            : 0;
    emit_variable_entry(static_cast<tabstractnormalvarsym*>(target), name, sym->var_type, offset,
                        flags);
    return;
  }
  // The remaining forms have a static address, either an assembler symbol or a number, and are
  // written as external.
  open_entry(DW_TAG_variable, false);
  add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value(name));
  add_attribute(DW_AT_external, DW_FORM_flag, 1);
  // One byte for DW_OP_addr and four for the address, the same in both branches below.
  add_block1_attribute(DW_AT_location, 5);
  info_list().append_item(tai_const::create_int8(DW_OP_addr));
  if (sym->absolute_kind == toasm)
    info_list().append_item(tai_const::create_symbol_of_kind(
        aitconst_32bit_unaligned,
        current_asm_data->reference_symbol(sym->absolute_asm_name, AT_DATA)));
  else
    info_list().append_item(tai_const::create_unaligned_int32(static_cast<int32_t>(sym->absolute_address)));
  add_reference_attribute(DW_AT_type, entry_label_of_def(sym->var_type));
  close_entry();
}
