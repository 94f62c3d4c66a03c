#include "tables/ngenutil.h"

#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"

namespace {

// The lexical level of a unit's tables, where module-level routines live.
constexpr uint8_t unit_level = 1;

tnode* one_parameter(tnode* value) {
  return tcallparanode_impl->create(ctor_node_create{}, value, nullptr);
}

tnode* as_untyped_pointer(tnode* node) {
  return ttypeconvnode_impl->create(ctor_node_create_internal{}, node, void_pointer);
}

// The reference-decrement helper of a reference-counted type; nil for a
// type that has none.
const char* decrement_helper(const tdef* type) {
  if (def_is_ansistring(type)) return "zek_ansistr_decr_ref";
  if (def_is_widestring(type)) return "zek_widestr_decr_ref";
  if (def_is_unicodestring(type)) return "zek_unicodestr_decr_ref";
  if (type->kind == objectdef &&
      static_cast<const tobjectdef*>(type)->object_kind == odt_interfacecom)
    return "zek_intf_decr_ref";
  return nullptr;
}

}  // namespace

tnodeutils tnodeutils_class;
tnodeutils* node_utilities_class = &tnodeutils_class;

tnode* tnodeutils::make_finalise_node(tnode* expression) {
  // The helper is chosen by the expression's type.
  if (expression->resultdef == nullptr) run_type_check(expression);
  tdef* type = expression->resultdef;
  if (const char* helper = decrement_helper(type))
    return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, helper,
                                  one_parameter(as_untyped_pointer(expression)));
  if (type->kind == variantdef) {
    // The helper takes the variant as its record.
    tdef* vardata = lookup_system_type("TVARDATA")->symbol_type();
    return tcallnode_impl->create(
        ctor_node_create_compiler_routine_call{}, "zek_variant_clear",
        one_parameter(ttypeconvnode_impl->create(ctor_node_create_internal{}, expression, vardata)));
  }
  // Source order: the data's address, then the type information.
  tnode* information = taddrnode_impl->create(
      ctor_node_create_internal{},
      trttinode_impl->create(ctor_node_create{}, type, initrtti, rdt_normal));
  tnode* address =
      as_untyped_pointer(taddrnode_impl->create(ctor_node_create_internal{}, expression));
  return tcallnode_impl->create(
      ctor_node_create_compiler_routine_call{}, "zek_finalize",
      tcallparanode_impl->create(ctor_node_create{}, information, one_parameter(address)));
}

// The only such information is the Objective-C image information, and the
// Objective-C modes cannot be switched on for a WebAssembly target: nothing
// to add.
void tnodeutils::insert_object_info() {}

void tnodeutils::note_assembler_symbol_use(TAsmSymbol*, tdef*) {}

// A module-level routine lives at the unit's level, in the table on top of
// the scope stack (the module's implementation table); its symbol lists it.
tprocdef* tnodeutils::create_main_routine_definition(const std::string& asm_name,
                                                     tproctypeoption kind, tprocsym* sym) {
  tprocdef* def = cprocdef->create(ctor_def_create{}, unit_level, true);
  def->proc_type = kind;
  def->set_assembler_name(asm_name);
  def->proc_sym = sym;
  sym->overloads.append(def);
  return def;
}
