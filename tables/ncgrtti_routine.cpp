// The type information of routine types (plain routine variables and
// method pointers), the method entries of interfaces and extended method
// tables, the parameter entries inside them and the compact tables of
// parameter locations, which the module shares between entries with the
// same locations.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "asmlists/cgbase.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ncgrtti.h"

namespace {

// Kind byte for method pointers. write_procvar_body picks it over tk_procvar by po_methodpointer,
// and the two kinds have different field orders, so a reader has to branch on this byte first.
constexpr uint8_t tk_method = 6;
constexpr uint8_t tk_procvar = 23;

constexpr int32_t ie_unknown_parameter_kind = 2013112904;
constexpr int32_t ie_too_many_location_parts = 2017010601;

// The type of a parameter's entries: the element type of an open array or
// an array of const, nil for an untyped parameter.
tdef* parameter_type_of(const tparavarsym* parameter) {
  tdef* type = parameter->var_type;
  // A missing type and a formal type both come out as nil here, so callers can hand the result
  // straight to write_rtti_reference without telling the two cases apart.
  if (type == nullptr || type->kind == formaldef) return nullptr;
  // The reduction to the element type loses the fact that the parameter is an array.
  // parameter_flags keeps it by setting 0x0014 from the unreduced type, so the two functions must
  // use the same test.
  if (def_is_open_array(type) || def_is_array_of_const(type))
    return static_cast<tarraydef*>(type)->element_def;
  return type;
}

// Object kinds outside this list fall to false, as does nil, so their parameters do not get the
// 0x0008 flag in parameter_flags.
bool is_class_or_interface(const tdef* def) {
  if (def == nullptr || def->kind != objectdef) return false;
  switch (static_cast<const tobjectdef*>(def)->object_kind) {
    case odt_class:
    case odt_interfacecom:
    case odt_interfacecom_property:
    case odt_interfacecom_function:
    case odt_interfacecorba:
      return true;
    default:
      return false;
  }
}

// A shortstring has one length byte, so a name of 300 characters keeps its first 255. The real
// name is used, which preserves the declared spelling.
std::string declared_name_of(const tsym* sym) { return sym->real_name.substr(0, 255); }

// The listed routine definitions of a table: not open generics, with a
// visibility in the mask; `all` counts every definition.
template <class Action>
void for_each_routine(TSymtable* table, Action action) {
  // Nothing is filtered by visibility in this walk; the actions call listed themselves, which lets
  // one pass count the total and the listed routines together. A nil table gives no calls, so the
  // counts stay 0.
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != procsym) continue;
    auto* routines = static_cast<tprocsym*>(sym);
    // Each overload gets its own call with the shared symbol, in symbol list order and then
    // overload order. Counting and writing passes both rely on this walk, so their numbers agree.
    for (int32_t j = 0; j < routines->overloads.count(); ++j)
      if (tprocdef* routine = routines->overloads.item_at(j)) action(routines, routine);
  }
}

// The mask has one bit for each raw visibility value, not for the byte visibility_code returns: a
// visibility of 3 is tested against mask bit 0x08. The value must stay below 32 for the shift to
// be defined.
bool listed(const tprocdef* routine, uint32_t visibility_mask) {
  return !routine->is_open_generic() && (visibility_mask & (1u << routine->visibility)) != 0;
}

}  // namespace

// The result is also a layout switch: write_procvar_body writes a result type for codes 1 and 5
// alone. po_classmethod shifts procedures and functions by 4, so a class function is 1 + 4 = 5,
// and has no effect on the other kinds.
uint8_t tcgrttiwriter::method_kind_code(const tabstractprocdef* def) {
  const bool class_method = def->proc_options.contains(po_classmethod);
  switch (def->proc_type) {
    case potype_procedure: return class_method ? 4 : 0;
    case potype_function: return class_method ? 5 : 1;
    case potype_constructor: return 2;
    case potype_destructor: return 3;
    case potype_class_constructor: return 6;
    case potype_class_destructor: return 7;
    case potype_operator: return 8;
    // A routine type without one of the kinds above is classed by its result: a non-void return
    // type makes it a function (1), a void or missing one a procedure (0).
    default: return def->return_def != nullptr && !def_is_void(def->return_def) ? 1 : 0;
  }
}

// The codes are part of the emitted table format and do not follow the order of the enumeration,
// so they are spelled out one by one. pocall_none, pocall_register and unlisted conventions share
// code 0.
uint8_t tcgrttiwriter::calling_convention_code(tproccalloption calling_convention) {
  switch (calling_convention) {
    case pocall_none: return 0;
    case pocall_cdecl: return 1;
    case pocall_cppdecl: return 5;
    case pocall_far16: return 6;
    case pocall_oldzekcall: return 7;
    case pocall_internproc: return 8;
    case pocall_syscall: return 9;
    case pocall_pascal: return 2;
    case pocall_register: return 0;
    case pocall_safecall: return 4;
    case pocall_stdcall: return 3;
    case pocall_softfloat: return 10;
    case pocall_mwpascal: return 11;
    case pocall_interrupt: return 12;
    case pocall_hardfloat: return 13;
    case pocall_sysv_abi_default: return 14;
    case pocall_sysv_abi_cdecl: return 15;
    case pocall_ms_abi_default: return 16;
    case pocall_ms_abi_cdecl: return 17;
    case pocall_vectorcall: return 18;
    default: return 0;
  }
}

void tcgrttiwriter::write_calling_convention(ttai_typedconstbuilder& builder,
                                             tabstractprocdef* def) {
  builder.emit_ordinal(calling_convention_code(def->calling_convention), byte_def);
}

// The bits are independent and are or-ed together in one word. A const open array gives 0x0002 |
// 0x0014 = 0x0016; a hidden self parameter of a class type passed by value gives 0x0008 | 0x0080 |
// 0x0200 = 0x0288.
uint16_t tcgrttiwriter::parameter_flags(const tparavarsym* parameter) {
  uint16_t flags = 0;
  switch (parameter->var_kind) {
    // A value parameter has no bit of its own; it is recognised by the absence of the four kind
    // bits.
    case vs_value: break;
    case vs_const: flags |= 0x0002; break;
    case vs_var: flags |= 0x0001; break;
    case vs_out: flags |= 0x0020; break;
    case vs_constref: flags |= 0x0040; break;
    default: report_internal_error(ie_unknown_parameter_kind);
  }
  tdef* type = parameter->var_type;
  if (type != nullptr && (def_is_open_array(type) || def_is_array_of_const(type))) flags |= 0x0014;
  // The test looks at the declared type, not at the element type, so an open array of a class type
  // does not get 0x0008.
  if (is_class_or_interface(type)) flags |= 0x0008;
  const tvaroptions& options = parameter->var_options;
  if (options.contains(vo_is_hidden_para)) flags |= 0x0080;
  if (options.contains(vo_is_high_para)) flags |= 0x0100;
  if (options.contains(vo_is_self)) flags |= 0x0200;
  if (options.contains(vo_is_vmt)) flags |= 0x0400;
  if (options.contains(vo_is_funcret)) flags |= 0x0800;
  return flags;
}

// ---------------------------------------------------------------------------
// Routine types

void tcgrttiwriter::write_procvar_body(ttai_typedconstbuilder& builder, tprocvardef* def,
                                       trttitype rtti_kind) {
  // The count is one byte: a longer list describes its first 255 entries,
  // so that the entries after the list are still found where the count says.
  const int32_t count =
      def->para_list != nullptr ? std::min<int32_t>(def->para_list->count(), 255) : 0;
  // The list pointer needs no check here: a nil list makes count 0, and the loops below then never
  // call this.
  auto parameter_at = [def](int32_t i) { return def->para_list->item_at(i); };

  // Plain routine variables keep each parameter's flags, type reference and name together in one
  // record. The method pointer layout further down splits them, with the type references in a
  // second run at the end.
  if (!def->proc_options.contains(po_methodpointer)) {
    write_header(builder, def, tk_procvar);
    open_record(builder, "");
    write_attribute_table_of(builder, def, rtti_kind);
    open_record(builder, "");
    builder.emit_ordinal(0, byte_def);
    write_calling_convention(builder, def);
    // Written without a test of the result type, unlike in the method pointer layout, so the
    // fields after it stay at the same offset for procedures and functions.
    write_rtti_reference(builder, def->return_def, fullrtti);
    builder.emit_ordinal(count, byte_def);
    for (int32_t i = 0; i < count; ++i) {
      tparavarsym* parameter = parameter_at(i);
      const std::string name = declared_name_of(parameter);
      // The name's length is part of the record name because the string field makes the record's
      // size depend on it. Parameters "a" and "b" share the layout with suffix 1, while "Count"
      // uses suffix 5.
      open_record(builder, "$rtti_proc_param$" + std::to_string(name.size()));
      builder.emit_ordinal(parameter_flags(parameter), word_def);
      write_rtti_reference(builder, parameter_type_of(parameter), fullrtti);
      builder.emit_shortstring_record(name);
      builder.close_record_on_the_fly();
    }
    builder.close_record_on_the_fly();
    builder.close_record_on_the_fly();
    return;
  }

  const uint8_t method_kind = method_kind_code(def);
  write_header(builder, def, tk_method);
  open_record(builder, "");
  write_attribute_table_of(builder, def, rtti_kind);
  open_record(builder, "");
  builder.emit_ordinal(method_kind, byte_def);
  builder.emit_ordinal(count, byte_def);
  // First run over the parameters: flags, name and type name as inline strings. Its entries vary
  // in length, so a reader must step through them in order to reach the fields behind the list.
  for (int32_t i = 0; i < count; ++i) {
    tparavarsym* parameter = parameter_at(i);
    builder.emit_ordinal(parameter_flags(parameter), word_def);
    builder.emit_shortstring_record(declared_name_of(parameter));
    // An empty string holds the place of a missing type name, since leaving the field out would
    // shift all that follows. The name written is that of the declared type, not of an open
    // array's element.
    if (parameter->var_type != nullptr)
      write_rtti_name(builder, parameter->var_type);
    else
      builder.emit_shortstring_record("");
  }
  // These two fields exist only for the function codes, so a reader has to consult the method kind
  // byte before it looks for the calling convention.
  if (method_kind == 1 || method_kind == 5) {
    write_rtti_name(builder, def->return_def);
    write_rtti_reference(builder, def->return_def, fullrtti);
  }
  write_calling_convention(builder, def);
  // Second run, with the same count and order as the first, so that reference i belongs to
  // parameter i. Here open arrays are reduced to their element type.
  for (int32_t i = 0; i < count; ++i)
    write_rtti_reference(builder, parameter_type_of(parameter_at(i)), fullrtti);
  builder.close_record_on_the_fly();
  builder.close_record_on_the_fly();
}

// ---------------------------------------------------------------------------
// Method entries

void tcgrttiwriter::write_method_entries(ttai_typedconstbuilder& builder, TSymtable* table,
                                         bool extended, uint32_t visibility_mask) {
  write_comment(builder, "RTTI: begin methods");
  open_record_packed(builder, "", field_packing);
  // The counts stand ahead of the entries, so the table is walked once to count and a second time
  // to write.
  int32_t total = 0;
  int32_t listed_count = 0;
  for_each_routine(table, [&](tprocsym*, tprocdef* routine) {
    ++total;
    if (listed(routine, visibility_mask)) ++listed_count;
  });
  // Extended tables skip this header because write_method_table has already emitted the count in
  // front of them.
  if (!extended) {
    write_comment(builder, "\tcount");
    builder.emit_ordinal(total, word_def);
    write_comment(builder, "\tRTTI count");
    // No listed routine is marked by 65535, not by 0. Five routines of which none passes the mask
    // give the words 5 and 65535.
    builder.emit_ordinal(listed_count == 0 ? 65535 : listed_count, word_def);
  }
  // Decides whether extended entries carry a VMT index. The owner of the table is the same for all
  // of its routines, so every entry in one table has the same set of fields.
  const bool in_object = table != nullptr && table->def_owner != nullptr &&
                         table->def_owner->kind == objectdef;
  for_each_routine(table, [&](tprocsym* sym, tprocdef* routine) {
    if (!listed(routine, visibility_mask)) return;
    // Must come before the reads of caller_arg_area_size, of each parameter's caller_location and
    // of result_location below, which describe the caller's side of the call.
    routine->compute_param_locations(callerside);
    const std::string full_name = routine->full_name(false);
    write_comment(builder, "RTTI: begin method " + full_name);
    open_record_packed(builder, "", field_packing);
    write_comment(builder, "\treturn type");
    write_rtti_reference(builder, routine->return_def, fullrtti);
    write_comment(builder, "\tcalling convention");
    write_calling_convention(builder, routine);
    write_comment(builder, "\tmethod kind");
    builder.emit_ordinal(method_kind_code(routine), byte_def);
    // The count covers the whole parameter list and goes into a word, without the cut at 255 that
    // the one-byte count of routine types needs.
    const int32_t count = routine->para_list != nullptr ? routine->para_list->count() : 0;
    write_comment(builder, "\tparam count");
    builder.emit_ordinal(count, word_def);
    write_comment(builder, "\tcaller args size");
    builder.emit_ordinal(routine->caller_arg_area_size, longint_def);
    write_comment(builder, "\tinvoke helper");
    // A routine without a helper gets a nil code address, so the field is present in every entry
    // and the name behind it keeps its offset.
    if (routine->invoke_helper != nullptr)
      builder.emit_routine_address(routine->invoke_helper);
    else
      builder.emit_item(tai_const::create_null_code_address(), code_pointer);
    write_comment(builder, "\tname");
    // The name comes from the symbol, so overloads carry the same text. The entry holds just its
    // address, which keeps the varying length out of the record.
    builder.emit_pooled_shortstring_address(declared_name_of(sym));
    // These fields sit between the name and the parameter entries; a reader must know which form
    // of table it has, and for the VMT index also whether the owner is an object type, to find the
    // first parameter.
    if (extended) {
      write_comment(builder, "\tvisibility");
      builder.emit_ordinal(visibility_code(routine->visibility), byte_def);
      if (in_object) {
        write_comment(builder, "\tVMT index");
        builder.emit_ordinal(routine->ext_number, word_def);
      }
      write_comment(builder, "\tCode Address");
      builder.emit_routine_address(routine);
      write_comment(builder, "\tAttribute table");
      write_attribute_table(builder, routine->attribute_list);
    }
    for (int32_t i = 0; i < count; ++i) write_parameter_entry(builder, routine->para_list->item_at(i));
    // Procedures have no such field. Its presence follows from the return type at the start of the
    // entry.
    if (routine->return_def != nullptr && !def_is_void(routine->return_def)) {
      write_comment(builder, "\treturn loc");
      write_parameter_locations(builder, routine->result_location(callerside).first_location);
    }
    builder.close_record_on_the_fly();
    write_comment(builder, "RTTI: end method " + full_name);
  });
  builder.close_record_on_the_fly();
  write_comment(builder, "RTTI: end methods");
}

// Relies on write_method_entries having computed the caller-side locations of the routine; the
// entry reads caller_location as it finds it.
void tcgrttiwriter::write_parameter_entry(ttai_typedconstbuilder& builder,
                                          tparavarsym* parameter) {
  write_comment(builder, "RTTI: begin param " + parameter->display_name());
  open_record_packed(builder, "", field_packing);
  write_comment(builder, "\ttype");
  write_rtti_reference(builder, parameter_type_of(parameter), fullrtti);
  write_comment(builder, "\tflags");
  builder.emit_ordinal(parameter_flags(parameter), word_def);
  write_comment(builder, "\tname");
  builder.emit_pooled_shortstring_address(declared_name_of(parameter));
  write_comment(builder, "\tlocs");
  write_parameter_locations(builder, parameter->caller_location.first_location);
  builder.close_record_on_the_fly();
  write_comment(builder, "RTTI: end param " + parameter->display_name());
}

void tcgrttiwriter::write_parameter_locations(ttai_typedconstbuilder& builder,
                                              const TCGParaLocation* first_part) {
  trttiparalocs parts;
  // A parameter without a location, or a run without a parameter manager, leaves the list empty
  // and ends up as a nil pointer below.
  if (first_part != nullptr && parameter_manager != nullptr)
    parameter_manager->rtti_parameter_locations(parts, first_part);
  // The table stores the number of parts in one byte, so 255 is the largest count it can express.
  if (parts.size() > 255) report_internal_error(ie_too_many_location_parts);
  if (parts.empty()) {
    emit_nil(builder);
    return;
  }
  // The key: each part as the parameter manager delivers it, 16 bytes
  // with the four unused ones zero.
  std::string key(parts.size() * 16, '\0');
  // Byte 0 is the class, byte 1 the sub-part, bytes 2 and 3 the register index, bytes 8 to 15 the
  // frame offset. For the second part the offset thus starts at 16 + 8 = 24. Bytes 4 to 7 must
  // stay zero, since stray values there would make equal locations compare as different.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    char* at = key.data() + i * 16;
    at[0] = static_cast<char>(parts[i].loc_class);
    at[1] = static_cast<char>(parts[i].sub_part);
    std::memcpy(at + 2, &parts[i].reg_index, 2);
    std::memcpy(at + 8, &parts[i].frame_offset, 8);
  }
  THashSet* pool = current_asm_data->constant_pool(sp_paraloc);
  THashSetItem* entry = pool->lookup_or_insert(key.data(), static_cast<int32_t>(key.size()));
  // Empty data means this key is new and its table has yet to be written. Later calls with equal
  // parts find the label and skip to the reference at the end.
  if (entry->data == nullptr) {
    TAsmLabel* label = nullptr;
    current_asm_data->new_global_data_label(label);
    // The shared table is built in a builder of its own, because the caller's builder is in the
    // middle of an open record and must receive just the pointer.
    std::unique_ptr<ttai_typedconstbuilder> table(typed_const_builder_class->create(
        ctor_tcb_create{}, ttcasmlistoptions{tcalo_is_lab, tcalo_make_dead_strippable}));
    open_record_packed(*table, "", field_packing);
    // The emitted form is a count byte followed by the parts, each with class, sub-part, register
    // index and offset. It omits the four unused bytes of the key, so the key cannot be copied out
    // as the table.
    table->emit_ordinal(static_cast<int64_t>(parts.size()), byte_def);
    for (const trttiparaloc& part : parts) {
      open_record_packed(*table, "", field_packing);
      table->emit_ordinal(part.loc_class, byte_def);
      table->emit_ordinal(part.sub_part, byte_def);
      table->emit_ordinal(part.reg_index, word_def);
      table->emit_ordinal(part.frame_offset, int64_def);
      table->close_record_on_the_fly();
    }
    // The closed record's definition is needed to finish the list, so this has to be done before
    // finished_list is called.
    trecorddef* def = table->close_record_on_the_fly();
    current_asm_data->list(al_typedconsts)
        .append_list(*table->finished_list(label, def, sec_rodata, label->name(),
                                           clamp_const_alignment(4)));
    // Storing the label in the pool entry is what makes the sharing work; without it the next
    // equal key would emit a second table.
    entry->data = label;
    label->add_reference();
  }
  builder.emit_item(tai_const::create_symbol_address(static_cast<TAsmLabel*>(entry->data)),
                    void_pointer);
}

void tcgrttiwriter::write_method_table(ttai_typedconstbuilder& builder, tabstractrecorddef* def,
                                       int8_t packing) {
  // The one mask serves both the count here and the entries below. Different masks would make the
  // count disagree with the entries that follow it.
  const uint32_t mask = visibility_mask_of(def->rtti_visibilities[ro_methods]);
  open_record_packed(builder, "", packing);
  write_comment(builder, "RTTI Method table: method count");
  int32_t count = 0;
  for_each_routine(def->member_table, [&](tprocsym*, tprocdef* routine) {
    if (listed(routine, mask)) ++count;
  });
  builder.emit_ordinal(count, word_def);
  // With no listed routine the table ends after the zero count, without an empty entries record
  // behind it. Passing true for extended suppresses the header with the two counts.
  if (count != 0) write_method_entries(builder, def->member_table, true, mask);
  builder.close_record_on_the_fly();
}
