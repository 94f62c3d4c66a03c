// Node trees for the Objective-C runtime: the ISA and SUPERCLASS fields of
// an object, the superclass of a message to super, and the names an
// Objective-C class exports.

#include <string>

#include "base/globals.h"
#include "base/globutil.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "link/link.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nobjc.h"
#include "nodes/npass.h"
#include "symbols/symbase.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

// A system missing from this list falls to the default, which changes both the tree
// load_objc_superclass builds and the names export_objc_class_symbols exports.
bool objc_runtime_is_nonfragile() {
  switch (target_info.system) {
    case system_powerpc64_darwin:
    case system_x86_64_darwin:
    case system_aarch64_darwin:
    case system_arm_ios:
    case system_aarch64_ios:
    case system_i386_iphonesim:
    case system_x86_64_iphonesim:
    case system_aarch64_iphonesim:
      return true;
    default:
      return false;
  }
}

namespace {

// The legacy runtime keeps the superclass in the class record.
bool objc_runtime_is_legacy() {
  // A fragile runtime is legacy whatever the minimum version; the version matters only for the
  // systems listed above.
  if (!objc_runtime_is_nonfragile()) return true;
  const tversion& version =
      target_info.system == system_x86_64_darwin || target_info.system == system_aarch64_darwin ||
              target_info.system == system_powerpc64_darwin
          ? minimum_macos_version
          : minimum_ios_version;
  // A minimum of 10.5.8 is legacy and 10.6.0 is not. When the version has no name, the answer is
  // not legacy.
  return version.has_name() && version.compare_with(10, 6, 0) < 0;
}

tnode* type_node_of(tdef* def) { return ttypenode_impl->create(ctor_node_create{}, def); }

// The for_call mark is set before either caller runs the type check over the node.
tnode* class_table_load_for_call(tdef* def) {
  auto* load = static_cast<tloadvmtaddrnode*>(
      tloadvmtaddrnode_impl->create(ctor_node_create{}, type_node_of(def)));
  load->for_call = true;
  return load;
}

}  // namespace

std::string objc_external_name(const tobjectdef* def) {
  return def->external_name ? *def->external_name : def->struct_real_name;
}

// The field is looked up for ISA too, because its declared type becomes the type of the result.
tnode* load_objc_class_field(tnode* expression, std::string_view name) {
  tsym* field = objc_object_def != nullptr ? lookup_struct_member(objc_object_def, name) : nullptr;
  if (field == nullptr || field->kind != fieldvarsym)
    report_internal_error(ie_objc_object_field_missing);
  if (name == "ISA") {
    // Sharing twice gives a pointer to a pointer to Pointer. The dereference reads at the object's
    // address with no offset added, so ISA is taken to be the first field.
    tdef* pointer_to_pointer = tpointerdef::get_shared(tpointerdef::get_shared(void_pointer));
    tnode* pointer =
        ttypeconvnode_impl->create(ctor_node_create_internal{}, expression, pointer_to_pointer);
    tnode* value = tderefnode_impl->create(ctor_node_create{}, pointer);
    return ttypeconvnode_impl->create(ctor_node_create_internal{}, value,
                                      static_cast<tfieldvarsym*>(field)->var_type);
  }
  // Here the place in the record comes from the field symbol, through a subscript of the
  // dereferenced ID.
  tnode* object = ttypeconvnode_impl->create(ctor_node_create_internal{}, expression, objc_id_def);
  tnode* record = tderefnode_impl->create(ctor_node_create{}, object);
  return tsubscriptnode_impl->create(ctor_node_create{}, field, record);
}

// First builds an expression for the class or metaclass, then, on a legacy runtime, reads its
// SUPERCLASS field. On other runtimes that last step is left out and the tree names the class or
// metaclass itself.
tnode* load_objc_superclass(tdef* def) {
  const bool is_reference = is_objc_class_ref_def(def);
  if (!is_objc_class_def(def) && !is_reference) report_internal_error(ie_objc_superclass_of_non_class);
  const bool legacy = objc_runtime_is_legacy();
  tnode* result = nullptr;
  if (is_reference) {
    auto* class_def =
        static_cast<tobjectdef*>(static_cast<tabstractpointerdef*>(def)->pointed_def);
    // A helper is replaced by the class it extends. This branch returns early because it makes the
    // step to the parent itself: on a legacy runtime it names the extended class's parent, so
    // reading SUPERCLASS afterwards would go one level too far.
    if (class_def->object_options.contains(oo_is_classhelper)) {
      auto* extended = static_cast<tobjectdef*>(class_def->extended_def);
      tdef* named = legacy ? static_cast<tdef*>(extended->parent_def) : extended;
      tnode* inner = class_table_load_for_call(named);
      result = tloadvmtaddrnode_impl->create(ctor_node_create{}, inner);
      run_type_check(result);
      return result;
    }
    // For an ordinary class reference the metaclass is fetched at run time by the class's external
    // name.
    result = tcallnode_impl->create(
        ctor_node_create_unit_routine_call{}, "OBJC", "OBJC_GETMETACLASS",
        tcallparanode_impl->create(
            ctor_node_create{},
            tstringconstnode_impl->create(ctor_node_create{}, objc_external_name(class_def)),
            nullptr));
  } else {
    auto* class_def = static_cast<tobjectdef*>(def);
    // A message to super inside a helper starts from the extended class, not from the helper.
    tdef* named = class_def->object_options.contains(oo_is_classhelper) ? class_def->extended_def
                                                                        : class_def;
    result = class_table_load_for_call(named);
  }
  if (legacy) result = load_objc_class_field(result, "SUPERCLASS");
  run_type_check(result);
  return result;
}

// With the C prefix "_", a field bar of class Foo is exported as "_OBJC_IVAR_$_Foo.bar". The class
// must have its member table, which is read without a null test.
void export_objc_ivar_symbols(tobjectdef* def) {
  const std::string prefix = target_info.c_prefix + "OBJC_IVAR_$_" + objc_external_name(def) + ".";
  TSymList& members = *def->member_table->sym_list;
  for (int32_t i = 0; i < members.count(); ++i) {
    tsym* sym = members.item_at(i);
    if (sym->kind != fieldvarsym) continue;
    // Both degrees of private are left out; fields of other visibilities are exported.
    if (sym->visibility == vis_private || sym->visibility == vis_strictprivate) continue;
    export_bare_name(prefix + sym->real_name, texportoptions{});
  }
}

// The choice rests on objc_runtime_is_nonfragile alone, so the minimum system version that
// load_objc_superclass takes into account plays no part. The fragile name, such as
// ".objc_class_name_Foo", gets no C prefix.
void export_objc_class_symbols(tobjectdef* def) {
  if (objc_runtime_is_nonfragile()) {
    export_bare_name(def->type_info_label(objcclassrtti), texportoptions{});
    export_bare_name(def->type_info_label(objcmetartti), texportoptions{});
    export_objc_ivar_symbols(def);
  } else {
    export_bare_name(".objc_class_name_" + objc_external_name(def), texportoptions{});
  }
}
