// The `is` and `as` operator nodes: their classes, constructors, stored
// form, copy and comparison, their common type check and their first
// passes.  An `is` node becomes a runtime-helper call or, for a sealed
// class, an inline test; the `as` node keeps the runtime-helper call its
// first pass builds and owns it.

#include <ostream>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"

namespace {

// An interface without the identification its declaration should have
// given it.
constexpr int32_t ie_asis_corba_interface_without_name = 201006131;
constexpr int32_t ie_asis_interface_without_guid = 201006132;

// Generic parameters and constraint types carry no identification yet.
bool is_generic_placeholder(const tdef* def) {
  return def->kind == undefineddef || def->def_options.contains(df_genconstraint);
}

// The helper for an is or as test that is not class against class: by the
// kinds of the instance (class or interface) and of the right operand (a
// CORBA name, a class reference or an interface identification).
const char* interface_helper(const tnode* instance, const tnode* type, bool is_test) {
  if (is_class_def(instance->resultdef)) {
    if (def_is_shortstring(type->resultdef))
      return is_test ? "zek_class_is_corbaintf" : "zek_class_as_corbaintf";
    return is_test ? "zek_class_is_intf" : "zek_class_as_intf";
  }
  if (type->resultdef->kind == classrefdef)
    return is_test ? "zek_intf_is_class" : "zek_intf_as_class";
  return is_test ? "zek_intf_is" : "zek_intf_as";
}

// Both operands class-like: a class instance tested against a class
// reference, which the helpers "zek_do_is" and "zek_do_as" take.
bool is_class_against_class(const tnode* instance, const tnode* type) {
  return is_class_def(instance->resultdef) && type->resultdef->kind == classrefdef;
}

// The runtime-helper call an is or as node lowers to; takes both operands.
tnode* lowered_helper_call(tasisnode* node, bool is_test) {
  tnode* instance = node->left;
  tnode* type = node->right;
  node->left = nullptr;
  node->right = nullptr;
  if (is_class_against_class(instance, type))
    return tcallnode_impl->create(
        ctor_node_create_compiler_routine_call_typed{}, is_test ? "zek_do_is" : "zek_do_as",
        call_argument(instance, call_argument(type, nullptr)), node->resultdef);
  const char* helper = interface_helper(instance, type, is_test);
  return ttypeconvnode_impl->create(
      ctor_node_create_internal{},
      tcallnode_impl->create(ctor_node_create_compiler_routine_call_typed{}, helper,
                             call_argument(type, call_argument(instance, nullptr)),
                             node->resultdef),
      node->resultdef);
}

// The sealed class whose class reference `type` loads, when it loads a
// class named in the source that is sealed; nil otherwise.
tdef* sealed_class_of(const tnode* type) {
  if (type->nodetype != loadvmtaddrn) return nullptr;
  const tnode* operand = static_cast<const tloadvmtaddrnode*>(type)->left;
  if (operand == nullptr || operand->nodetype != typen) return nullptr;
  tdef* class_def = static_cast<const ttypenode*>(operand)->type_def;
  if (!object_options_of(class_def).contains(oo_is_sealed)) return nullptr;
  return class_def;
}

// instance <> nil and instance's class reference = type, from the two uses
// of the instance.
tnode* sealed_class_test(tnode* instance, tnode* second_use, tnode* type) {
  return taddnode_impl->create(
      ctor_node_create_internal{}, andn,
      taddnode_impl->create(ctor_node_create_internal{}, unequaln, instance,
                            tnilnode_impl->create(ctor_node_create{})),
      taddnode_impl->create(ctor_node_create_internal{}, equaln,
                            tloadvmtaddrnode_impl->create(ctor_node_create{}, second_use), type));
}

}  // namespace

// ---------------------------------------------------------------------------
// Common base

tasisnode::tasisnode(ctor_node_create, tnodetype kind, tnode* instance, tnode* type)
    : tbinarynode(ctor_node_create{}, kind, instance, type) {}

tasisnode::tasisnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {}

tasisnode::tasisnode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

tnode* tasisnode::check_types() {
  run_type_check(right);
  run_type_check(left);
  set_variable_state(right, vs_read, tvarstateflags{vsf_must_be_valid});
  set_variable_state(left, vs_read, tvarstateflags{vsf_must_be_valid});
  if (error_already_shown || target_checks_types()) return nullptr;
  tdef* instance_type = left->resultdef;
  tdef* type = right->resultdef;
  const bool instance_is_class = is_class_def(instance_type);
  const bool instance_is_com = is_com_interface_def(instance_type);
  if (type->kind == classrefdef) {
    tdef* class_def = static_cast<tclassrefdef*>(type)->pointed_def;
    if (!instance_is_com && !instance_is_class) {
      emit_message_guarded_1arg(msg_type_class_or_com_interface_type_expected,
                                instance_type->qualified_type_name());
    } else if (instance_is_class && !instance_is_com &&
               !def_derives_from(instance_type, class_def) &&
               !def_derives_from(class_def, instance_type)) {
      emit_message_guarded_2args(msg_type_class_or_object_types_and_are,
                                 def_name_for_message(instance_type, class_def),
                                 def_name_for_message(class_def, instance_type));
    }
    resultdef = nodetype == isn ? boolean_def : class_def;
    return nullptr;
  }
  if (is_pascal_interface_def(type) || is_dispinterface_def(type)) {
    resultdef = nodetype == isn ? boolean_def : type;
    if (!instance_is_class && !instance_is_com) {
      emit_message_guarded_1arg(msg_type_class_or_com_interface_type_expected,
                                instance_type->qualified_type_name());
      return nullptr;
    }
    if (right->nodetype != typen) return nullptr;
    auto* interface = static_cast<tobjectdef*>(type);
    const bool exempt = is_generic_placeholder(instance_type) || is_generic_placeholder(type);
    const bool valid = interface->object_options.contains(oo_has_valid_guid);
    tnode* identification;
    if (interface->object_kind == odt_interfacecorba) {
      if (interface->interface_guid_text == nullptr)
        report_internal_error(ie_asis_corba_interface_without_name);
      auto* name = static_cast<tstringconstnode*>(
          tstringconstnode_impl->create(ctor_node_create{}, *interface->interface_guid_text));
      name->convert_representation(shortstring_def);
      identification = name;
      if (!valid && !exempt)
        emit_message_guarded_1arg(msg_type_interface_type_has_no_valid_name,
                                  interface->qualified_type_name());
    } else {
      if (interface->interface_guid == nullptr)
        report_internal_error(ie_asis_interface_without_guid);
      identification = tguidconstnode_impl->create(ctor_node_create{}, *interface->interface_guid);
      if (!valid && !exempt)
        emit_message_guarded_1arg(msg_type_interface_type_has_no_valid_guid,
                                  interface->qualified_type_name());
    }
    delete right;
    right = identification;
    run_type_check(right);
    return nullptr;
  }
  emit_message_guarded_1arg(msg_type_class_or_interface_type_expected_but,
                            type->qualified_type_name());
  return nullptr;
}

bool tasisnode::target_checks_types() { return false; }

// ---------------------------------------------------------------------------
// is

tisnode::tisnode(ctor_node_create, tnode* instance, tnode* type)
    : tasisnode(ctor_node_create{}, isn, instance, type) {}

tisnode::tisnode(ctor_node_create_internal, tnode* instance, tnode* type)
    : tisnode(ctor_node_create{}, instance, type) {
  flags.include(nf_internal);
}

tisnode::tisnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tasisnode(ctor_node_load{}, kind, file) {}

tisnode::tisnode(ctor_node_blank) : tasisnode(ctor_node_blank{}) {}

tnode* tisnode::first_pass() {
  right->flags.include(nf_ignore_for_wpo);
  if (!is_class_against_class(left, right)) return lowered_helper_call(this, true);
  tdef* sealed = sealed_class_of(right);
  if (sealed == nullptr || !types_are_equal(left->resultdef, sealed))
    return lowered_helper_call(this, true);
  // A sealed class has no descendants: the instance is of the class exactly
  // when its class reference is the class's.
  tnode* type = right;
  right = nullptr;
  if (!has_possible_side_effects(left, tmhs_flags{}) && estimate_complexity(left) <= 2) {
    tnode* instance = left;
    left = nullptr;
    return sealed_class_test(instance->copy_tree(), instance, type);
  }
  // The instance is evaluated once, into a temp the test reads twice; the
  // test's value goes through a temp of its own, so that the instance's
  // temp is released only after both reads (a temp released to a plain
  // register is consumed by its first read).
  tdef* instance_type = left->resultdef;
  tdef* test_type = resultdef;
  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  auto new_temp = [](tdef* def) {
    return static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
        ctor_node_create{}, def, static_cast<int32_t>(def->byte_size()), tt_persistent, true));
  };
  auto ref = [](ttempcreatenode* temp) {
    return ttemprefnode_impl->create(ctor_node_create{}, temp);
  };
  ttempcreatenode* instance_temp = new_temp(instance_type);
  ttempcreatenode* test_temp = new_temp(test_type);
  append_statement(last, instance_temp);
  append_statement(last, test_temp);
  append_statement(last, tassignmentnode_impl->create(ctor_node_create_internal{},
                                                      ref(instance_temp), left));
  left = nullptr;
  append_statement(last, tassignmentnode_impl->create(
                             ctor_node_create_internal{}, ref(test_temp),
                             sealed_class_test(ref(instance_temp), ref(instance_temp), type)));
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, instance_temp));
  append_statement(last,
                   ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, test_temp));
  append_statement(last, ref(test_temp));
  return block;
}

void tisnode::generate_code() {}

tnode* tisnode::create_blank() const { return new tisnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// as

tasnode::tasnode(ctor_node_create, tnode* instance, tnode* type)
    : tasisnode(ctor_node_create{}, asn, instance, type) {}

tasnode::tasnode(ctor_node_create_internal, tnode* instance, tnode* type)
    : tasnode(ctor_node_create{}, instance, type) {
  flags.include(nf_internal);
}

tasnode::tasnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tasisnode(ctor_node_load{}, kind, file) {
  lowered_call = load_node_from_unit_file(file);
}

tasnode::tasnode(ctor_node_blank) : tasisnode(ctor_node_blank{}) {}

tasnode::~tasnode() { delete lowered_call; }

void tasnode::write_to_unit_file(Tcompilerppufile& file) {
  tasisnode::write_to_unit_file(file);
  write_node_to_unit_file(file, lowered_call);
}

void tasnode::build_deref_info() {
  tasisnode::build_deref_info();
  if (lowered_call != nullptr) lowered_call->build_deref_info();
}

void tasnode::resolve_deref_info() {
  tasisnode::resolve_deref_info();
  if (lowered_call != nullptr) lowered_call->resolve_deref_info();
}

tnode* tasnode::first_pass() {
  if (right != nullptr) right->flags.include(nf_ignore_for_wpo);
  if (lowered_call != nullptr) return nullptr;
  lowered_call = lowered_helper_call(this, false);
  run_first_pass(lowered_call);
  if (!error_already_shown) expectloc = lowered_call->expectloc;
  return nullptr;
}

bool tasnode::fields_equal(const tnode* other) const {
  return tasisnode::fields_equal(other) &&
         nodes_equal(lowered_call, static_cast<const tasnode*>(other)->lowered_call);
}

tnode* tasnode::clone() const {
  auto* copy = static_cast<tasnode*>(tasisnode::clone());
  copy->lowered_call = lowered_call != nullptr ? lowered_call->clone() : nullptr;
  return copy;
}

void tasnode::dump_data(std::ostream& out) const {
  tasisnode::dump_data(out);
  dump_node(out, lowered_call);
}

tnode* tasnode::create_blank() const { return new tasnode(ctor_node_blank{}); }

// The walker sees the lowered call in place of the operands it replaced.
bool walk_as_node_slots(tnode* as_node, tnode_walker& walker) {
  auto* node = static_cast<tasnode*>(as_node);
  if (node->lowered_call == nullptr) return true;
  walker.walk_slot(node->lowered_call);
  return false;
}

// ---------------------------------------------------------------------------
// Class objects

namespace {
const TClassOf<tisnode, tisnodeclass> tisnode_class;
const TClassOf<tasnode, tasnodeclass> tasnode_class;
}  // namespace
const tisnodeclass* tisnode_impl = &tisnode_class;
const tasnodeclass* tasnode_impl = &tasnode_class;

void register_ncnv_asis_node_classes() {
  node_class_table[isn] = tisnode_impl;
  node_class_table[asn] = tasnode_impl;
}
