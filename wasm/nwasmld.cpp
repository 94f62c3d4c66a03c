// Symbol loads on WebAssembly.

#include "wasm/nwasmld.h"

#include <string>

#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symvar.h"
#include "wasm/aasmcpu.h"
#include "wasm/hlcgcpu.h"

tnode* twasmloadnode::create_blank() const { return new twasmloadnode(ctor_node_blank{}); }

tnode* twasmloadnode::check_types() {
  tnode* result = tcgloadnode::check_types();
  // A variable of an enclosing routine is reached through that routine's
  // frame in linear memory, where a reference cannot be kept; so is one
  // captured by an anonymous routine, in the capturer object.
  if (!error_already_shown && result == nullptr && left != nullptr &&
      left->nodetype == loadparentfpn && symbol != nullptr &&
      (symbol->kind == localvarsym || symbol->kind == paravarsym) &&
      def_is_wasm_reference_type(static_cast<tabstractvarsym*>(symbol)->var_type)) {
    // Compiler-made names ("$result") are shown without their "$".
    const std::string& name = symbol->real_name;
    emit_message_guarded_at_1arg(fileposinfo, msg_type_webassembly_reference_used_nested,
                                 !name.empty() && name[0] == '$' ? name.substr(1) : name);
  }
  return result;
}

void twasmloadnode::generate_code() {
  auto* variable = symbol != nullptr && symbol->kind == staticvarsym
                       ? static_cast<tstaticvarsym*>(symbol)
                       : nullptr;
  if (variable == nullptr || !lives_in_wasm_global(variable)) {
    tcgloadnode::generate_code();
    return;
  }
  // The global's symbol of the right class, also when the variable
  // belongs to another unit and is only referenced here.  A global the
  // module neither defines nor named before is declared as an import on
  // its first use, so that the object knows its type.
  const std::string name = variable->linker_name();
  if (current_asm_data->find_symbol(name) == nullptr)
    current_asm_data->lists[al_start]->append_item(new tai_globaltype(
        ctor_globaltype_create_external{}, name, wasm_global_value_type(variable), false));
  auto* global = dynamic_cast<TWasmGlobalAsmSymbol*>(current_asm_data->reference_symbol_of_class(
      wasm_global_asm_symbol_class, name, AT_WASM_GLOBAL, false));
  if (global == nullptr) report_internal_error(ie_wasm_global_symbol_class);
  global->set_global_type(wasm_global_value_type(variable));
  clear_location_to_reference(location, LOC_REFERENCE, size_class_of_def(resultdef),
                              resultdef->natural_alignment(), tvolatilityset{});
  clear_reference_to_symbol(location.mem_ref, global, 0, location.mem_ref.align_bytes,
                            tvolatilityset{});
  if (variable->var_kind == vs_const) location.kind = LOC_CREFERENCE;
}

void twasmloadnode::load_threadvar(tstaticvarsym* variable) {
  if (!active_settings.target_switch_set.contains(ts_wasm_threads)) {
    tcgloadnode::load_threadvar(variable);
    return;
  }
  TAsmSymbol* symbol =
      variable->var_options.contains(vo_is_weak_external)
          ? current_asm_data->weak_reference_symbol(variable->linker_name(), AT_TLS)
          : current_asm_data->reference_symbol(variable->linker_name(), AT_TLS,
                                               needs_indirect_symbol(variable));
  clear_reference_to_symbol(location.mem_ref, symbol, 0, location.mem_ref.align_bytes,
                            tvolatilityset{});
  location.mem_ref.addressing = addr_got_tls;
}

const TClassOf<twasmloadnode, tloadnodeclass> twasmloadnode_class;
