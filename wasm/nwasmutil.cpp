/*
 * Collects the module-level WebAssembly declarations in the al_start list: globals, the exception
 * tag, function types and imports. Static variables arrive one at a time and become either a
 * global there or ordinary memory through the inherited method. insert_object_info does the rest
 * in one run: it clears the per-module "declared" marks, adds the fixed globals and the tag, sets
 * up code generators, and then walks the current module and the units it uses. The walk is
 * recursive and relies on those marks to end, and both it and declare_import reach the generator
 * through current_high_level_generator, so they work only while the generators exist.
 */
#include "wasm/nwasmutil.h"

#include <memory>
#include <string>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/hlcgobj.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symasm.h"
#include "symbols/symconst.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpupi.h"
#include "wasm/hlcgcpu.h"

namespace {

twasmnodeutils wasm_node_utilities;

// Creates the list on first use, so variables and object extras may come in either order.
// current_asm_data must be set.
TAsmList& start_list() {
  std::unique_ptr<TAsmList>& list = current_asm_data->lists[al_start];
  if (list == nullptr) list = std::make_unique<TAsmList>();
  return *list;
}

// The WebAssembly code generators for the declarations of the extras,
// freed again however the extras end.
class twasmgeneratorsguard {
public:
  twasmgeneratorsguard() { create_wasm_code_generators(nullptr); }
  ~twasmgeneratorsguard() { free_code_generators(); }
  // A copy would free the same generators a second time.
  twasmgeneratorsguard(const twasmgeneratorsguard&) = delete;
  twasmgeneratorsguard& operator=(const twasmgeneratorsguard&) = delete;

  // The cast holds because the constructor has just installed the WebAssembly generators.
  thlcgwasm& generator() const { return *static_cast<thlcgwasm*>(current_high_level_generator); }
};

// The library of the external C++ class whose method the routine is; nil
// for any other routine.  Such a method is imported from the class's
// library under its assembler name.
const std::string* cpp_class_library(const tprocdef* routine) {
  const tabstractrecorddef* owner = routine->owning_struct;
  if (owner == nullptr || !is_cpp_class_def(owner) ||
      !owner->object_options.contains(oo_is_external))
    return nullptr;
  // The string stays owned by the class definition. It is nil when the class names no library, and
  // the routine then counts as not imported from a module.
  return owner->import_lib_name.get();
}

// An external routine with neither an import library nor such a class is merely defined elsewhere:
// it gets a function type but no import module or name.
bool imported_from_module(const tprocdef* routine) {
  return routine->proc_options.contains(po_external) &&
         (routine->proc_options.contains(po_has_importdll) ||
          cpp_class_library(routine) != nullptr);
}

// A name the module defines already as the other kind of symbol (a
// variable in linear memory, or a global) cannot name both: the second is
// refused as a duplicate label, as the object writer refuses two
// definitions of one name.
bool name_taken_by_other_kind(const std::string& name, bool as_global) {
  if (current_asm_data == nullptr) return false;
  const TAsmSymbol* existing = current_asm_data->find_symbol(name);
  if (existing == nullptr) return false;
  const bool existing_global = dynamic_cast<const TWasmGlobalAsmSymbol*>(existing) != nullptr;
  // Two symbols of the same kind are no conflict for this test, which looks only at a clash
  // between memory and global.
  if (existing_global == as_global) return false;
  emit_message_1arg(msg_asmw_asm_duplicate_label, name);
  return true;
}

}  // namespace

// A variable of a WebAssembly reference type cannot live in linear memory:
// it becomes a global as if it were in the WebAssembly global section.
void twasmnodeutils::allocate_static_variable(tstaticvarsym* sym) {
  const bool as_global = lives_in_wasm_global(sym);
  // Tested before anything is emitted, so a refused name leaves neither a global nor memory
  // behind.
  if (name_taken_by_other_kind(sym->linker_name(), as_global)) return;
  if (!as_global) {
    tnodeutils::allocate_static_variable(sym);
    return;
  }
  TWasmBasicType type = wbt_Unknown;
  if (!wasm_value_type_of_variable(sym, type)) {
    // A type no global can hold; an erroneous type had its message.
    if (sym->var_type != nullptr && sym->var_type->kind != errordef)
      emit_message_at_1arg(sym->file_pos, msg_type_webassembly_global_needs_value_type,
                           sym->var_type->qualified_type_name());
    return;
  }
  // The false argument leaves the global mutable. The two constructors differ in whether the name
  // is visible to other modules.
  tai_globaltype* global =
      sym->needs_global_symbol()
          ? new tai_globaltype(ctor_globaltype_create_global{}, sym->linker_name(), type, false,
                               sym->var_type)
          : new tai_globaltype(ctor_globaltype_create_local{}, sym->linker_name(), type, false,
                               sym->var_type);
  start_list().append_item(global);
}

void twasmnodeutils::insert_object_info() {
  tnodeutils::insert_object_info();
  if (current_module == nullptr || current_asm_data == nullptr) return;

  // The marks sit on the module objects and outlast one object file. Left set from an earlier one,
  // they would make the walk below skip units whose function types this object file needs too.
  if (loaded_units != nullptr)
    for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next)
      static_cast<tmodule*>(item)->function_types_declared = false;

  TAsmList& list = start_list();
  list.append_item(new tai_globaltype(ctor_globaltype_create_external{}, "__stack_pointer",
                                      wbt_i32, false));
  const auto& switches = active_settings.target_switch_set;
  if (switches.contains(ts_wasm_threads)) {
    list.append_item(
        new tai_globaltype(ctor_globaltype_create_external{}, "__tls_size", wbt_i32, true));
    list.append_item(
        new tai_globaltype(ctor_globaltype_create_external{}, "__tls_align", wbt_i32, true));
    list.append_item(
        new tai_globaltype(ctor_globaltype_create_external{}, "__tls_base", wbt_i32, false));
  }
  if (switches.contains(ts_wasm_native_exnref_exceptions) ||
      switches.contains(ts_wasm_native_legacy_exceptions)) {
    // The tag carries no values, hence the empty type. Its weak binding lets several object files
    // define the same tag without a clash at link time.
    list.append_item(new tai_tagtype("__ZEK_exception", TWasmResultType()));
    TAsmSymbol* tag =
        current_asm_data->weak_reference_symbol("__ZEK_exception", AT_WASM_EXCEPTION_TAG);
    list.append_item(tai_symbol::create_with_weak_bind(tag, 0));
  }

  // Must come before the first function type is declared and stay alive to the end of the method,
  // since the module walk below uses the generators as well.
  twasmgeneratorsguard generators;
  if (current_module->def_list != nullptr)
    for (int32_t i = 0; i < current_module->def_list->count(); ++i) {
      auto* routine = dynamic_cast<tprocdef*>(current_module->def_list->item_at(i));
      if (routine == nullptr || !routine->proc_options.contains(po_external)) continue;
      // The signature of an open generic still depends on its type parameters, so there is nothing
      // definite to measure. The type built here serves the limit check only and is freed right
      // after it.
      if (!routine->is_open_generic()) {
        const std::unique_ptr<TWasmFuncType> type(build_wasm_function_type(routine));
        check_wasm_signature_limits(routine, *type);
      }
      if (imported_from_module(routine))
        declare_import(&list, routine);
      else
        generators.generator().declare_function_type(&list, routine, false);
    }

  declare_module_function_types(&list, current_module);
  if (current_module->used_units != nullptr)
    for (TLinkedListItem* item = current_module->used_units->first; item != nullptr;
         item = item->next)
      if (tmodule* used = static_cast<tused_unit*>(item)->module; used != nullptr)
        declare_module_function_types(&list, used);
}

void twasmnodeutils::declare_module_function_types(TAsmList* list, tmodule* module) {
  if (module->function_types_declared) return;
  // Marked before the recursion, not after it, because units may use each other in a circle. If A
  // uses B and B uses A, the walk marks A, enters B, returns at once from A, declares B's routines
  // and then A's. Marking at the end would recurse without end.
  module->function_types_declared = true;
  if (module->used_units != nullptr)
    for (TLinkedListItem* item = module->used_units->first; item != nullptr; item = item->next)
      if (tmodule* used = static_cast<tused_unit*>(item)->module; used != nullptr)
        declare_module_function_types(list, used);

  if (module->global_symtable != nullptr) {
    // Initialisation and finalisation routines take no parameters and return nothing, so their
    // types are written out directly. Their names come from the global symbol table, which is why
    // a module without one is passed over.
    if (module->module_flags.contains(mf_init))
      list->append_item(new tai_functype(build_assembler_name("INIT$", module->global_symtable, ""),
                                         new TWasmFuncType({}, {}), false));
    if (module->module_flags.contains(mf_finalize))
      list->append_item(
          new tai_functype(build_assembler_name("FINALIZE$", module->global_symtable, ""),
                           new TWasmFuncType({}, {}), false));
  }

  if (module->def_list == nullptr) return;
  thlcgwasm& generator = *static_cast<thlcgwasm*>(current_high_level_generator);
  for (int32_t i = 0; i < module->def_list->count(); ++i) {
    auto* routine = dynamic_cast<tprocdef*>(module->def_list->item_at(i));
    if (routine == nullptr) continue;
    if (imported_from_module(routine)) {
      declare_import(list, routine);
      continue;
    }
    // True only for a routine that belongs to the module being compiled and is not external. For a
    // routine of a used unit the module index differs, so its type is declared as that of a
    // foreign function.
    const bool own = routine->owner != nullptr &&
                     routine->owner->module_id == current_module->unit_index &&
                     !routine->proc_options.contains(po_external);
    generator.declare_function_type(list, routine, own);
  }
}

void twasmnodeutils::declare_import(TAsmList* list, tprocdef* routine) {
  static_cast<thlcgwasm*>(current_high_level_generator)
      ->declare_function_type(list, routine, false);
  const std::string name = routine->assembler_name();
  // Callers come here only after imported_from_module, so a routine without po_has_importdll is a
  // method of an external C++ class.
  if (!routine->proc_options.contains(po_has_importdll)) {
    // A method of an external C++ class: by its assembler name.
    const std::string* library = cpp_class_library(routine);
    list->append_item(new tai_import_module(name, library != nullptr ? *library : std::string()));
    list->append_item(new tai_import_name(name, name));
    return;
  }
  // A missing library name becomes an empty module name. The import number matters only when no
  // import name was given.
  const std::string dll = routine->import_dll != nullptr ? *routine->import_dll : std::string();
  list->append_item(new tai_import_module(name, dll));
  // Imported by number only: the name the symbol rules give such imports.
  const std::string import_name =
      routine->import_name != nullptr
          ? *routine->import_name
          : make_dll_import_name(dll, "", routine->import_number, routine->calling_convention);
  list->append_item(new tai_import_name(name, import_name));
}

void init_nwasmutil() { node_utilities_class = &wasm_node_utilities; }
