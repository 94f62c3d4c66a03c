// Class-table and parent-frame loads: the class reference of a class,
// object or class-reference expression, and the frame pointer of an
// enclosing routine.

#include <cstdint>

#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nobjc.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/wpobase.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"

// ---------------------------------------------------------------------------
// tloadparentfpnode

tloadparentfpnode::tloadparentfpnode(ctor_node_create, tprocdef* routine, tloadparentfpkind how)
    : tunarynode(ctor_node_create{}, loadparentfpn, nullptr), parent_procdef(routine), kind(how) {
  if (routine == nullptr) report_internal_error(ie_parentfp_without_routine);
  // Only the routine being compiled or one enclosing it has a frame here.
  const int32_t current_level = current_procinfo != nullptr ? current_procinfo->lexical_level() : 0;
  if (routine->param_level() > current_level) report_internal_error(ie_parentfp_not_enclosing);
}

tloadparentfpnode::tloadparentfpnode(ctor_node_load, tnodetype node_kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, node_kind, file) {
  parent_procdef_ref = file.read_deref();
  uint8_t value = 0;
  file.read_set_bytes(&value, 0);
  kind = static_cast<tloadparentfpkind>(value);
}

tloadparentfpnode::tloadparentfpnode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

void tloadparentfpnode::write_to_unit_file(Tcompilerppufile& file) {
  tunarynode::write_to_unit_file(file);
  file.write_deref(parent_procdef_ref);
  uint8_t value = kind;
  file.write_set_bytes(&value, 0);
}

void tloadparentfpnode::build_deref_info() {
  tunarynode::build_deref_info();
  parent_procdef_ref.encode_definition(parent_procdef);
}

void tloadparentfpnode::resolve_deref_info() {
  tunarynode::resolve_deref_info();
  parent_procdef = static_cast<tprocdef*>(parent_procdef_ref.resolve_definition());
}

tnode* tloadparentfpnode::check_types() {
  resultdef = parentfp_void_pointer;
  return nullptr;
}

tnode* tloadparentfpnode::first_pass() {
  expectloc = LOC_REGISTER;
  return nullptr;
}

bool tloadparentfpnode::fields_equal(const tnode* other) const {
  const auto* o = static_cast<const tloadparentfpnode*>(other);
  return tunarynode::fields_equal(other) && parent_procdef == o->parent_procdef && kind == o->kind;
}

tnode* tloadparentfpnode::clone() const {
  auto* copy = static_cast<tloadparentfpnode*>(tunarynode::clone());
  copy->parent_procdef = parent_procdef;
  copy->kind = kind;
  return copy;
}

tnode* tloadparentfpnode::create_blank() const { return new tloadparentfpnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tloadvmtaddrnode

tloadvmtaddrnode::tloadvmtaddrnode(ctor_node_create, tnode* operand)
    : tunarynode(ctor_node_create{}, loadvmtaddrn, operand) {}
tloadvmtaddrnode::tloadvmtaddrnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {}
tloadvmtaddrnode::tloadvmtaddrnode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

tnode* tloadvmtaddrnode::check_types() {
  run_type_check(left);
  if (error_already_shown) return nullptr;
  tdef* type = left->resultdef;
  if (type != nullptr && type->kind == objectdef) {
    tdef* class_def = type;
    if (static_cast<tstoreddef*>(type)->is_open_generic()) {
      // Inside its own specialisation an open generic stands for the
      // structure being declared.
      if (current_struct_def == nullptr)
        emit_message(msg_parser_this_type_cannot_be_a_generic);
      else if (current_struct_def->generic_def == type)
        class_def = current_struct_def;
      else if (current_struct_def->def_options.contains(df_specialization))
        emit_message_guarded(msg_parser_this_type_cannot_be_a_generic);
    }
    resultdef = cclassrefdef->create(ctor_def_create{}, class_def);
  } else if (type != nullptr && type->kind == classrefdef) {
    resultdef = type;
  } else {
    emit_message_guarded(msg_parser_pointer_to_object_expected);
  }
  return nullptr;
}

tnode* tloadvmtaddrnode::first_pass() {
  expectloc = LOC_REGISTER;
  tdef* type = left->resultdef;
  if (left->nodetype != typen) {
    tnode* instance = left;
    left = nullptr;
    // An Objective-C object keeps its class in its first field; the
    // non-fragile runtime asks for it through a routine.
    if (is_objc_class_or_protocol_def(type) || is_objc_class_ref_def(type)) {
      if (objc_runtime_is_nonfragile()) {
        tnode* call = tcallnode_impl->create(
            ctor_node_create_unit_routine_call{}, "OBJC", "OBJECT_GETCLASS",
            tcallparanode_impl->create(ctor_node_create{}, instance, nullptr));
        return ttypeconvnode_impl->create(ctor_node_create_explicit{}, call, resultdef);
      }
      return load_objc_class_field(instance, "ISA");
    }
    tnode* result = insert_object_check(instance);
    insert_internal_conversion(result, resultdef);
    return result;
  }
  // The class reference of an Objective-C class is what its CLASSCLASS
  // method answers; the load that method is called on is one for a call, so
  // it is not replaced again.
  if (is_objc_class_def(type) && !for_call) {
    tsym* classclass = lookup_struct_member(type, "CLASSCLASS");
    if (classclass == nullptr || classclass->kind != procsym)
      report_internal_error(ie_objc_classclass_missing);
    auto* self = static_cast<tloadvmtaddrnode*>(clone());
    self->for_call = true;
    return tcallnode_impl->create(ctor_node_create{}, nullptr, static_cast<tprocsym*>(classclass),
                                  classclass->owner, self, tcallnodeflags{});
  }
  // The type node names the class whose table is loaded; it is no value of
  // its own and gets no first pass (which would refuse a type here).
  if (!flags.contains(nf_ignore_for_wpo) && type != nullptr) {
    tdef* class_def = type->kind == classrefdef
                          ? static_cast<tabstractpointerdef*>(type)->pointed_def
                          : type;
    // Code of a routine the earlier link dropped creates nothing.
    if (class_def != nullptr && class_def->kind == objectdef &&
        (wpo_manager == nullptr || wpo_manager->current_routine_is_live()))
      static_cast<tobjectdef*>(class_def)->note_created_via_class_ref();
  }
  return nullptr;
}

bool tloadvmtaddrnode::fields_equal(const tnode* other) const {
  return tunarynode::fields_equal(other) &&
         for_call == static_cast<const tloadvmtaddrnode*>(other)->for_call;
}

tnode* tloadvmtaddrnode::clone() const {
  auto* copy = static_cast<tloadvmtaddrnode*>(tunarynode::clone());
  copy->for_call = for_call;
  return copy;
}

tnode* tloadvmtaddrnode::create_blank() const { return new tloadvmtaddrnode(ctor_node_blank{}); }

namespace {
const TClassOf<tloadparentfpnode, tloadparentfpnodeclass> tloadparentfpnode_class;
const TClassOf<tloadvmtaddrnode, tloadvmtaddrnodeclass> tloadvmtaddrnode_class;
}  // namespace

const tloadparentfpnodeclass* tloadparentfpnode_impl = &tloadparentfpnode_class;
const tloadvmtaddrnodeclass* tloadvmtaddrnode_impl = &tloadvmtaddrnode_class;
