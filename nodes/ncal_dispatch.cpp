// Calls that are not plain calls of a routine: late-bound method and
// property calls on dispatch interfaces and variants, which become a call
// of a runtime helper with a constant call descriptor and a record holding
// the arguments, and Objective-C method calls, which become calls of a
// message-send routine of the unit "OBJC".

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nobjc.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Codes of the call kinds in the descriptor.
constexpr uint8_t dispatch_call_kind_code[] = {1, 2, 4};
// The table is indexed by the call type itself, so the order of the enumerators is part of the
// descriptor format. This pins dct_propput to the last entry, which makes its code 4.
static_assert(dct_propput == 2);
// The type byte of an omitted argument of a variant call, and the flag
// added to the type byte of an argument passed by reference.
constexpr uint8_t dispatch_omitted_argument = 10;
// Added with a bitwise or, so 0x48 by reference becomes 0xC8. A plain type code has to stay below
// 0x80 for the flag to remain readable.
constexpr uint8_t dispatch_by_reference_flag = 0x80;
// The highest count that fits the descriptor's count byte: 255 arguments pass and 256 are refused.
constexpr int32_t max_dispatch_arguments = 255;
// The descriptor's data: constant data section, 4-byte aligned.
constexpr TAsmSectiontype dispatch_descriptor_section = sec_rodata_norel;
constexpr int32_t dispatch_descriptor_alignment = 4;

tnode* address_of(tnode* value) {
  return taddrnode_impl->create(ctor_node_create_internal{}, value);
}

// A persistent temp lasts until a delete node ends it, so each caller pairs the node made here
// with a ttempdeletenode in the same block.
ttempcreatenode* persistent_temp(tdef* def, int32_t size, bool in_register) {
  return ttempcreatenode_impl->create(ctor_node_create{}, def, size, tt_persistent, in_register);
}

// An omitted argument has either no value node or a nothingn node. The loop that fills the record
// clears left as it takes each value, so after that loop this test holds for the whole chain and
// can no longer tell arguments apart.
bool is_omitted(const tcallparanode* p) {
  return p->left == nullptr || p->left->nodetype == nothingn;
}

// A null type counts as no result, like void.
bool is_void_result(const tdef* def) { return def == nullptr || def_is_void(def); }

// Argument values the helpers cannot take as they are become the types
// they can: text to WideString, any Boolean to WordBool and the 80-bit
// float to Double where a floating-point unit computes it.  Error 4078
// for anything else that cannot be passed (false then).
bool convert_dispatch_argument(tcallparanode* p) {
  // Read before any conversion, so the tests and the message speak of the type as written. The
  // conversions replace p->left, and the code that later picks the type byte and the transport
  // sees the new type.
  tdef* type = p->left->resultdef;
  // A string constant is recognised by its node kind, whatever string type it has. Of the other
  // string values only short strings are converted here; the rest must pass the automation test
  // below.
  if (p->left->nodetype == stringconstn || def_is_shortstring(type))
    insert_internal_conversion(p->left, widestring_def);
  else if (def_is_boolean(type))
    insert_internal_conversion(p->left, wordbool_def);
  else if (def_is_extended(type) && active_settings.fpu_kind != fpu_none)
    insert_internal_conversion(p->left, s64real_def);
  else if (!def_is_automation_compatible(type)) {
    emit_message_guarded_at_1arg(p->left->fileposinfo, msg_type_type_is_not_automatable,
                                 type->display_name());
    return false;
  }
  // Also reached after a conversion. False is returned only once a message has been issued, so the
  // caller need not report anything itself.
  return true;
}

}  // namespace

// The two string types and the COM interfaces get their codes here, ahead of the general variant
// code of the type. An interface yields 9 if it is idispatch_def or derives from it, otherwise 13;
// with idispatch_def unset it is 13. Other object kinds fall through to variant_type_code.
uint8_t dispatch_type_code(tdef* def) {
  if (def_is_ansistring(def)) return 0x48;
  if (def_is_unicodestring(def)) return 0x49;
  if (def->kind == objectdef) {
    const auto* object = static_cast<const tobjectdef*>(def);
    if (object->object_kind == odt_interfacecom || object->object_kind == odt_dispinterface)
      return def == idispatch_def ||
                     (idispatch_def != nullptr && def_derives_from(def, idispatch_def))
                 ? 9
                 : 13;
  }
  return static_cast<uint8_t>(def->variant_type_code());
}

// Decides whether an argument counts as passed by reference and which field type carries it in the
// record. It reads the resultdef of the value, so the argument must be present, type-checked and
// already converted.
tdispatchtransport dispatch_argument_transport(tcallparanode* argument, bool variant_call) {
  const tparavarsym* formal = argument->parasym;
  bool by_reference = formal != nullptr && (formal->var_kind == vs_var ||
                                            formal->var_kind == vs_out ||
                                            formal->var_kind == vs_constref);
  // In a variant call anything that could be passed to a var parameter goes by reference, even
  // without a formal parameter that asks for it. Other expressions go by value.
  if (!by_reference && variant_call) by_reference = check_var_argument(argument->left, false);
  tdef* type = argument->left->resultdef;
  // A variant also travels as an address, yet by_reference keeps its own value: a variant passed
  // by value gets a pointer field but no 0x80 in its type byte.
  if (by_reference || type->kind == variantdef) return {by_reference, void_pointer};
  const int64_t size = type->byte_size();
  // Small values are widened to one 4-byte field, so a 2-byte WordBool uses ulong_def, while an
  // 8-byte Double uses qword_def. Sizes such as 0, 5 or 16 have no transport and end in the
  // internal error.
  if (size >= 1 && size <= 4) return {false, ulong_def};
  if (size == 8) return {false, qword_def};
  report_internal_error(ie_dispatch_argument_size);
}

tnode* lower_dispatch_call(tnode* target, tnode* arguments, tdispcalltype call_type,
                           const std::string& method_name, int32_t dispatch_id,
                           tdef* result_type) {
  if (current_module == nullptr || current_asm_data == nullptr)
    report_internal_error(ie_dispatch_without_module);
  // The table that will hold the descriptor's symbol: the module's local one where it exists,
  // otherwise its global one.
  TSymtable* static_table = current_module->local_symtable != nullptr
                                ? current_module->local_symtable
                                : current_module->global_symtable;
  if (static_table == nullptr) report_internal_error(ie_dispatch_without_module);
  // This one test selects the helper, the descriptor layout and the treatment of omitted
  // arguments. It needs a type-checked target, since a target without a type is handled as an
  // interface.
  const bool variant_call = target->resultdef != nullptr && target->resultdef->kind == variantdef;
  const bool with_result = !is_void_result(result_type);
  auto* chain = static_cast<tcallparanode*>(arguments);
  // A named argument's name is a string constant; checked before anything
  // is taken over, so that the caller still owns the nodes after the error.
  for (tcallparanode* p = chain; p != nullptr; p = p->next())
    if (p->third != nullptr && p->third->nodetype != stringconstn)
      report_internal_error(ie_dispatch_argument_name);

  // Taken over from here on.  What is built is held until it is returned,
  // and each temp's delete node (which owns the temp's record) is made with
  // the temp: a missing helper ends the compile half-way.
  std::unique_ptr<tnode> held_target(target);
  // The loops below go on using the bare pointer chain, which is valid only until held_chain is
  // reset after the record has been filled.
  std::unique_ptr<tnode> held_chain(chain);
  tstatementnode* last = nullptr;
  std::unique_ptr<tnode> block(create_internal_block(last));
  ttempcreatenode* result_temp = nullptr;
  std::unique_ptr<tnode> result_delete;
  if (with_result) {
    result_temp = persistent_temp(olevariant_def,
                                  static_cast<int32_t>(olevariant_def->byte_size()), true);
    append_statement(last, result_temp);
    // This kind of delete node turns the temp into a normal one instead of freeing it, so the
    // block's last statement can still read the result after it.
    result_delete.reset(
        ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, result_temp));
  }

  // Type check and conversion of the arguments, and their counts.
  int32_t count = 0;
  // Counts only named arguments that are present. The later loop collects names under the same
  // condition, so this number matches the names written at the end of the descriptor.
  int32_t named_count = 0;
  bool arguments_passable = true;
  for (tcallparanode* p = chain; p != nullptr; p = p->next()) {
    if (is_omitted(p)) {
      // An omitted argument keeps its place in a variant call. With the middle one of three left
      // out, the count is 3 and there are three type bytes, but the record has two fields. In an
      // interface call the same chain gives a count of 2.
      if (variant_call) ++count;
      continue;
    }
    run_type_check(p->left);
    ++count;
    if (p->third != nullptr) ++named_count;
    if (!convert_dispatch_argument(p)) arguments_passable = false;
  }
  // The descriptor counts the arguments in one byte.
  if (count > max_dispatch_arguments) {
    emit_message_1arg(msg_parser_too_many_parameters, std::to_string(max_dispatch_arguments));
    arguments_passable = false;
  }
  // An argument that cannot be passed has no transport: every one has
  // been checked, and the call ends here.
  if (!arguments_passable) return terrornode_impl->create(ctor_node_create{});

  // The argument record, one field per passed argument.
  const int32_t pointer_size = static_cast<int32_t>(void_pointer->byte_size());
  trecorddef* record = crecorddef->create(ctor_def_create_compiler_record{}, "",
                                          static_cast<int8_t>(pointer_size),
                                          static_cast<int8_t>(pointer_size));
  // The size is still unknown, so the temp starts with 0 and is given its real size once all
  // fields have been appended.
  ttempcreatenode* record_temp = persistent_temp(record, 0, false);
  append_statement(last, record_temp);
  std::unique_ptr<tnode> record_delete(ttempdeletenode_impl->create(ctor_node_create{}, record_temp));

  std::unique_ptr<ttai_typedconstbuilder> descriptor_builder(typed_const_builder_class->create(
      ctor_tcb_create{}, ttcasmlistoptions{tcalo_make_dead_strippable}));
  ttai_typedconstbuilder& builder = *descriptor_builder;
  builder.open_record_on_the_fly("", 1, 4, 1);
  // The two layouts differ at both ends. An interface call starts with the 4-byte dispatch id and
  // the result's type byte, so with two arguments it has 4 + 1 + 3 + 2 = 10 bytes of data. A
  // variant call starts directly with the call kind and ends with the names.
  if (!variant_call) {
    builder.emit_ordinal(dispatch_id, longint_def);
    builder.emit_ordinal(with_result ? dispatch_type_code(result_type) : 0, byte_def);
  }
  builder.emit_ordinal(dispatch_call_kind_code[call_type], byte_def);
  builder.emit_ordinal(count, byte_def);
  builder.emit_ordinal(named_count, byte_def);

  std::vector<std::string> names;
  int32_t record_size = 0;
  for (tcallparanode* p = chain; p != nullptr; p = p->next()) {
    if (is_omitted(p)) {
      if (variant_call) builder.emit_ordinal(dispatch_omitted_argument, byte_def);
      continue;
    }
    // The names follow the last type byte in the descriptor, so they are copied aside here and
    // written after the loop.
    if (p->third != nullptr) {
      const auto* name = static_cast<const tstringconstnode*>(p->third);
      names.emplace_back(name->char_data(), static_cast<size_t>(name->length));
    }
    const tdispatchtransport transport = dispatch_argument_transport(p, variant_call);
    // The type byte describes the argument's own type, not the field that carries it: a Double
    // keeps its own code although its field is a qword.
    const uint8_t type_byte =
        static_cast<uint8_t>(dispatch_type_code(p->left->resultdef) |
                             (transport.by_reference ? dispatch_by_reference_flag : 0));
    // Fields and type bytes are added in the same pass and in chain order, so the n-th field
    // belongs to the n-th type byte that is not an omitted one.
    tfieldvarsym* field = record->append_field("", transport.field_type);
    // Each field takes at least one pointer's width. A ulong, a pointer and a qword make 8 + 8 + 8
    // = 24 bytes with 8-byte pointers and 4 + 4 + 8 = 16 with 4-byte ones.
    record_size += std::max(static_cast<int32_t>(transport.field_type->byte_size()), pointer_size);
    tnode* value = p->left;
    // Detached because the assignment below takes the value over; otherwise freeing the chain
    // would delete it a second time.
    p->left = nullptr;
    // Here void_pointer means that an address is wanted, by reference or for a variant. An
    // argument that is itself a pointer was given an integer field by its size, so it is stored by
    // value.
    if (transport.field_type == void_pointer) value = address_of(value);
    append_statement(last, tassignmentnode_impl->create(
                               ctor_node_create{},
                               tsubscriptnode_impl->create(ctor_node_create{}, field,
                                                           temp_ref(record_temp)),
                               internal_conversion(value, transport.field_type)));
    builder.emit_ordinal(type_byte, byte_def);
  }
  // The method name comes first, then the argument names in chain order, each closed by a zero
  // byte.
  if (variant_call) {
    builder.emit_zero_terminated_chars(method_name.data(),
                                       static_cast<int32_t>(method_name.size()));
    for (const std::string& name : names)
      builder.emit_zero_terminated_chars(name.data(), static_cast<int32_t>(name.size()));
  }
  record->member_table->pad_to_alignment();
  // The temp node is already in the block, so its size is set in place, now that the loop has
  // added up every field.
  record_temp->size = record_size;
  held_chain.reset();

  // The descriptor as an initialised typed constant of the module.
  tdef* descriptor_type = builder.close_record_on_the_fly();
  // The number of symbols in the table keeps the names apart: a descriptor made when it holds 12
  // symbols ends in $12, and adding that symbol raises the number for the next one.
  const std::string descriptor_name = "$itp_vardisp_calldesc$" + current_module->module_name +
                                      "$" + std::to_string(static_table->sym_list->count());
  auto* descriptor = new tstaticvarsym(ctor_sym_create{}, descriptor_name, vs_const,
                                       descriptor_type, tvaroptions{});
  descriptor->var_state = vs_initialised;
  static_table->add_symbol(descriptor, false);
  TAsmSymbol* data_symbol = current_asm_data->declare_symbol(descriptor->linker_name(), AB_LOCAL,
                                                             AT_DATA, descriptor_type);
  typed_constant_list(dispatch_descriptor_section)
      .append_list(*builder.finished_list(data_symbol, descriptor_type,
                                          dispatch_descriptor_section, descriptor->linker_name(),
                                          dispatch_descriptor_alignment));

  // The helper call: result address, target, descriptor, arguments.
  tdef* result_pointer_type = lookup_system_type("PVARDATA")->symbol_type();
  // Without a result the helper still gets this argument, as nil, so both kinds of call pass four
  // arguments.
  tnode* result_address = with_result ? address_of(temp_ref(result_temp))
                                      : tnilnode_impl->create(ctor_node_create{});
  std::unique_ptr<tnode> held_result_address(
      internal_conversion(result_address, result_pointer_type));
  ttempcreatenode* target_copy = nullptr;
  std::unique_ptr<tnode> target_copy_delete;
  const char* helper = "zek_dispatch_by_id";
  if (variant_call) {
    helper = "zek_dispinvoke_variant";
    // The helper works on the variant in memory. A target that cannot be a var argument, such as a
    // function result, is first stored in a temp, and this happens after the argument values have
    // been stored in the record.
    if (!check_var_argument(held_target.get(), false)) {
      tdef* target_type = held_target->resultdef;
      target_copy = persistent_temp(target_type, static_cast<int32_t>(target_type->byte_size()),
                                    false);
      append_statement(last, target_copy);
      target_copy_delete.reset(ttempdeletenode_impl->create(ctor_node_create{}, target_copy));
      append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, temp_ref(target_copy),
                                                          held_target.release()));
      held_target.reset(temp_ref(target_copy));
    }
    tdef* data_type = lookup_system_type("TVARDATA")->symbol_type();
    held_target.reset(internal_conversion(held_target.release(), data_type));
  } else {
    held_target.reset(internal_conversion(held_target.release(), void_pointer));
  }
  tnode* descriptor_address =
      address_of(tloadnode_impl->create(ctor_node_create{}, descriptor, static_table));
  // The list is built back to front: the outermost node is the last parameter, the record's
  // address, and the innermost is the first, the result address.
  tnode* call_arguments =
      call_argument(address_of(temp_ref(record_temp)),
                    call_argument(descriptor_address,
                                  call_argument(held_target.release(),
                                                call_argument(held_result_address.release(),
                                                              nullptr))));
  append_statement(last, tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, helper,
                                                call_arguments));
  if (target_copy_delete != nullptr) append_statement(last, target_copy_delete.release());
  append_statement(last, record_delete.release());
  if (with_result) {
    append_statement(last, result_delete.release());
    // As the last statement, this reference gives the whole block its value. Without a result the
    // block ends with the record's delete node.
    append_statement(last, temp_ref(result_temp));
  }
  return block.release();
}

// ---------------------------------------------------------------------------
// Objective-C message sends

tnode* tcallnode::lower_objc_message_send() {
  if (!active_settings.mode_switch_set.contains(m_objectivec1)) {
    emit_message(msg_parser_this_construct_requires_the_modeswitch_objectivec1);
    throw ECompilerAbort();
  }
  callflags.include(cnf_objc_processed);
  if (methodpointer != nullptr && methodpointer->nodetype == loadvmtaddrn)
    static_cast<tloadvmtaddrnode*>(methodpointer)->for_call = true;

  // Asks the parameter manager about the method being called, not the send routine. An unknown
  // method or one without a return type uses the plain variant.
  const bool struct_return =
      called_procdef != nullptr && called_procdef->return_def != nullptr &&
      parameter_manager->result_via_hidden_parameter(called_procdef->return_def, called_procdef);
  const bool inherited = callflags.contains(cnf_inherited);
  const std::string name = inherited
                               ? (struct_return ? "OBJC_MSGSENDSUPER_STRET" : "OBJC_MSGSENDSUPER")
                               : (struct_return ? "OBJC_MSGSEND_STRET" : "OBJC_MSGSEND");
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // The routine is taken without overload resolution, so exactly one overload must exist for
  // item_at(0) to be unambiguous.
  if (!lookup_symbol_in_named_unit("OBJC", name, sym, table) || sym == nullptr ||
      sym->kind != procsym || static_cast<tprocsym*>(sym)->overloads.count() != 1) {
    emit_message_1arg(msg_cg_unknown_compilerproc_check_if_you_use, "objc." + name);
    throw ECompilerAbort();
  }
  // Only the routine to call is replaced. called_procdef stays the method itself and is still read
  // below for its class method option.
  forced_procdef = static_cast<tprocsym*>(sym)->overloads.item_at(0);

  const bool class_method =
      called_procdef != nullptr && called_procdef->proc_options.contains(po_classmethod);
  // An inherited send takes the address of a record with the receiver and the superclass instead
  // of the receiver itself. The block built here fills that record in a temp and yields its
  // address.
  if (inherited) {
    tsym* super_sym = lookup_unit_type("OBJC", "OBJC_SUPER", true);
    tdef* super_def = super_sym != nullptr ? super_sym->symbol_type() : nullptr;
    if (super_def == nullptr || super_def->kind != recorddef)
      report_internal_error(ie_objc_super_not_record);
    auto* super_record = static_cast<trecorddef*>(super_def);
    tsym* receiver_field = super_record->member_table->find_symbol("RECEIVER");
    if (receiver_field == nullptr) report_internal_error(ie_objc_super_receiver_missing);
    tsym* class_field = super_record->member_table->find_symbol("_CLASS");
    if (class_field == nullptr) report_internal_error(ie_objc_super_class_missing);

    tnode* receiver = self_node_for_inherited()->copy_tree();
    // In a class method the receiver has to be a class reference, so anything else is wrapped in a
    // node that loads its class.
    if (class_method &&
        (receiver->resultdef == nullptr || receiver->resultdef->kind != classrefdef)) {
      receiver = tloadvmtaddrnode_impl->create(ctor_node_create{}, receiver);
      run_type_check(receiver);
    }
    // Taken after the possible wrapping, because the superclass lookup and the type given to the
    // record's address both depend on it.
    tdef* receiver_type = receiver->resultdef;
    tstatementnode* last = nullptr;
    tnode* block = create_internal_block(last);
    ttempcreatenode* super_temp =
        persistent_temp(super_record, static_cast<int32_t>(super_record->byte_size()), false);
    append_statement(last, super_temp);
    append_statement(last, tassignmentnode_impl->create(
                               ctor_node_create{},
                               tsubscriptnode_impl->create(ctor_node_create{}, receiver_field,
                                                           temp_ref(super_temp)),
                               receiver));
    append_statement(last, tassignmentnode_impl->create(
                               ctor_node_create{},
                               tsubscriptnode_impl->create(ctor_node_create{}, class_field,
                                                           temp_ref(super_temp)),
                               load_objc_superclass(receiver_type)));
    // Released to normal rather than freed, since the next statement still takes the temp's
    // address for the call.
    append_statement(
        last, ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, super_temp));
    // The address is given the receiver's type so that the block can stand in for methodpointer.
    append_statement(last, internal_conversion(address_of(temp_ref(super_temp)), receiver_type));
    delete methodpointer;
    methodpointer = block;
    run_type_check(methodpointer);
  } else if (class_method && methodpointer != nullptr &&
             (methodpointer->nodetype == typen || methodpointer->resultdef == nullptr ||
              methodpointer->resultdef->kind != classrefdef)) {
    // A class method called through a type name or an instance needs the class as receiver. An
    // expression that is already a class reference skips this branch and is used as it stands.
    auto* vmt = tloadvmtaddrnode_impl->create(ctor_node_create{}, methodpointer);
    vmt->for_call = true;
    methodpointer = vmt;
    run_type_check(methodpointer);
    run_first_pass(methodpointer);
  }
  // There is no replacement node to hand back: the call was changed in place through callflags,
  // forced_procdef and methodpointer.
  return nullptr;
}
