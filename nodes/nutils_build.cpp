// Node-building utilities: small trees that type checking and lowering
// need again and again.

#include <string>
#include <string_view>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// A chain of explicit conversions whose innermost operand is a class
// reference.
bool is_class_reference_expression(const tnode* node) {
  while (node->nodetype == typeconvn && node->flags.contains(nf_explicit) &&
         static_cast<const tunarynode*>(node)->left != nullptr)
    node = static_cast<const tunarynode*>(node)->left;
  return node->resultdef != nullptr && node->resultdef->kind == classrefdef;
}

tnode* temp_ref(ttempcreatenode* temp) {
  return ttemprefnode_impl->create(ctor_node_create{}, temp);
}

}  // namespace

tnode* insert_object_check(tnode* expression) {
  tdef* type = expression->resultdef;
  tdef* class_def = nullptr;
  if (type != nullptr && type->kind == objectdef)
    class_def = type;
  else if (type != nullptr && type->kind == classrefdef)
    class_def = static_cast<tabstractpointerdef*>(type)->pointed_def;
  if (class_def == nullptr || class_def->kind != objectdef)
    report_internal_error(ie_object_check_not_object);
  auto* object_type = static_cast<tobjectdef*>(class_def);
  // A type helper stands for the type it extends.
  if (object_type->object_kind == odt_helper && object_type->extended_def != nullptr &&
      object_type->extended_def->kind == objectdef)
    object_type = static_cast<tobjectdef*>(object_type->extended_def);
  const bool class_reference = is_class_reference_expression(expression);
  const tlocalswitches& switches = active_settings.local_switch_set;
  const bool checked_kind = !is_com_interface_def(object_type) &&
                            !is_corba_interface_def(object_type) &&
                            !is_cpp_class_def(object_type) &&
                            !is_objc_class_or_protocol_def(object_type);
  const bool check = checked_kind && (switches.contains(cs_check_range) ||
                                      switches.contains(cs_check_object));

  tstatementnode* last = nullptr;
  tblocknode* block = nullptr;
  ttempcreatenode* instance_temp = nullptr;
  const bool old_style_object = is_object_def(object_type) && !class_reference;
  if (check) {
    block = create_internal_block(last);
    const bool through_deref = expression->nodetype == derefn;
    // The instance is evaluated once: an object by its address.
    tdef* temp_type = expression->resultdef;
    tnode* value = expression;
    if (old_style_object) {
      temp_type = tpointerdef::get_shared(object_type);
      value = taddrnode_impl->create(ctor_node_create_internal{}, expression);
      insert_internal_conversion(value, temp_type);
    }
    run_type_check(value);
    instance_temp = ttempcreatenode_impl->create(ctor_node_create_initialised{}, temp_type,
                                                 temp_type->byte_size(), tt_persistent, true,
                                                 value);
    append_statement(last, instance_temp);
    if (is_class_def(object_type) || (old_style_object && through_deref)) {
      tnode* as_pointer = temp_ref(instance_temp);
      insert_internal_conversion(as_pointer, void_pointer);
      tnode* is_nil = taddnode_impl->create(ctor_node_create_internal{}, equaln, as_pointer,
                                            tnilnode_impl->create(ctor_node_create{}));
      tnode* raise = tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                            "zek_objecterror", nullptr);
      append_statement(last, tifnode_impl->create(ctor_node_create_internal{}, is_nil, raise,
                                                  nullptr));
    }
    expression = temp_ref(instance_temp);
    if (old_style_object) expression = tderefnode_impl->create(ctor_node_create{}, expression);
    run_type_check(expression);
  }

  // The class table: the reference itself, the class-table field, or the
  // instance's first pointer-sized word.
  tnode* table = nullptr;
  if (class_reference) {
    table = expression;
  } else if (object_type->vmt_field != nullptr) {
    table = tsubscriptnode_impl->create(ctor_node_create{}, object_type->vmt_field, expression);
  } else {
    tnode* as_pointer = expression;
    insert_explicit_conversion(as_pointer, tpointerdef::get_shared(void_pointer));
    table = tderefnode_impl->create(ctor_node_create{}, as_pointer);
  }
  table = ttypeconvnode_impl->create(ctor_node_create_explicit{}, table,
                                     tpointerdef::get_shared(object_type->vmt_layout_record()));
  run_type_check(table);
  if (!check) return table;

  auto* table_temp = ttempcreatenode_impl->create(ctor_node_create_initialised{},
                                                  table->resultdef,
                                                  table->resultdef->byte_size(), tt_persistent,
                                                  true, table);
  append_statement(last, table_temp);
  tnode* parameters = tcallparanode_impl->create(ctor_node_create{}, temp_ref(table_temp), nullptr);
  const char* routine = "zek_check_object";
  if (switches.contains(cs_check_object)) {
    routine = "zek_check_object_ext";
    tnode* expected = tloadvmtaddrnode_impl->create(
        ctor_node_create{}, ttypenode_impl->create(ctor_node_create{}, object_type));
    parameters = tcallparanode_impl->create(ctor_node_create{}, expected, parameters);
  }
  append_statement(last, tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, routine,
                                                parameters));
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create_release_to_normal{},
                                                      table_temp));
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, instance_temp));
  append_statement(last, temp_ref(table_temp));
  tnode* result = block;
  run_type_check(result);
  return result;
}

// ---------------------------------------------------------------------------
// Hidden variables

tsym* find_local_variable(std::string_view name) {
  if (current_procinfo == nullptr) return nullptr;
  tdef* routine = current_procinfo->procdef;
  tsym* found = nullptr;
  while (routine != nullptr && found == nullptr) {
    auto* def = static_cast<tprocdef*>(routine);
    if (def->local_symtable != nullptr) found = def->local_symtable->find_symbol(name);
    if (found == nullptr && def->para_symtable != nullptr)
      found = def->para_symtable->find_symbol(name);
    // A nested routine continues with the routine it is declared in.
    TSymtable* owner = def->owner;
    routine = owner != nullptr && owner->def_owner != nullptr &&
                      owner->def_owner->kind == procdef
                  ? owner->def_owner
                  : nullptr;
  }
  if (found != nullptr && found->kind != localvarsym && found->kind != paravarsym)
    report_internal_error(ie_hidden_variable_kind);
  return found;
}

namespace {

tnode* checked_load_of(std::string_view name) {
  tnode* load = create_symbol_load(find_local_variable(name));
  run_type_check(load);
  return load;
}

}  // namespace

tnode* make_self_load() {
  tnode* load = checked_load_of("self");
  if (load->nodetype == loadn)
    static_cast<tloadnode*>(load)->loadnodeflags.include(loadnf_is_self);
  else if (load->nodetype != errorn)
    report_internal_error(ie_self_load_kind);
  return load;
}

tnode* make_self_address_load() {
  tnode* load = create_symbol_load(find_local_variable("self"));
  if (load->nodetype == loadn) {
    tdef* type = static_cast<tloadnode*>(load)->symbol->symbol_type();
    if (is_object_def(type) || (type != nullptr && type->kind == recorddef))
      static_cast<tloadnode*>(load)->loadnodeflags.include(loadnf_load_addr);
  } else if (load->nodetype != errorn) {
    report_internal_error(ie_self_address_load_kind);
  }
  run_type_check(load);
  return load;
}

tnode* make_result_load() { return checked_load_of("result"); }
tnode* make_safecall_result_load() { return checked_load_of("safecallresult"); }
tnode* make_vmt_load() { return checked_load_of("vmt"); }

tnode* make_high_parameter_load(tsym* parameter) {
  tnode* load = create_symbol_load(static_cast<tabstractvarsym*>(parameter)->find_high_companion());
  run_type_check(load);
  return load;
}

bool is_load_of_self_parameter(const tnode* node) {
  if (node->nodetype != loadn) return false;
  const tsym* sym = static_cast<const tloadnode*>(node)->symbol;
  return sym->kind == paravarsym &&
         static_cast<const tabstractvarsym*>(sym)->var_options.contains(vo_is_self);
}
