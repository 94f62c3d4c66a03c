// Calls and their arguments on WebAssembly.

#include "wasm/nwasmcal.h"

#include <cstdint>
#include <memory>

#include "asmlists/aasmdata.h"
#include "asmlists/cgbase.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "codegen/cgpass.h"
#include "codegen/tgobj.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symvar.h"
#include "wasm/aasmcpu.h"
#include "wasm/hlcgcpu.h"
#include "wasm/wasmtypes.h"

namespace {

// The list is fetched anew on each use, so every hook here appends to whichever list is current at
// that moment.
TAsmList* current_code_list() { return current_asm_data->current_list.get(); }

// Whether the value of a parameter of this kind and type would have to
// live in memory: passed by reference, or untyped const.
bool passed_by_reference(const tparavarsym* parameter) {
  // A typed vs_const falls outside this test whatever its size, so check_types accepts a reference
  // value or a global's variable for it. A vs_const parameter whose var_type is still null also
  // answers false.
  switch (parameter->var_kind) {
    case vs_var:
    case vs_out:
    case vs_constref:
      return true;
    case vs_const:
      return parameter->var_type != nullptr && parameter->var_type->kind == formaldef;
    default:
      return false;
  }
}

}  // namespace

// The pointer returned is the symbol of the load node itself, so check_types can read real_name
// from it for its message.
const tstaticvarsym* wasm_global_of(const tnode* operand) {
  // Nested conversions are peeled one by one: for two conversions around a load of g, two steps
  // reach the load. A conversion without an operand ends the loop with null, which the next test
  // catches.
  while (operand != nullptr && operand->nodetype == typeconvn)
    operand = static_cast<const tunarynode*>(operand)->left;
  if (operand == nullptr || operand->nodetype != loadn) return nullptr;
  const tsym* symbol = static_cast<const tloadnode*>(operand)->symbol;
  if (symbol == nullptr || symbol->kind != staticvarsym) return nullptr;
  const auto* variable = static_cast<const tstaticvarsym*>(symbol);
  return lives_in_wasm_global(variable) ? variable : nullptr;
}

// ---------------------------------------------------------------------------
// Arguments

tnode* twasmcallparanode::create_blank() const {
  return new twasmcallparanode(ctor_node_blank{});
}

// Call this on the head of the chain only, since both walks start at this node and would miss the
// nodes before it.
void twasmcallparanode::generate_parameters() {
  if (parasym == nullptr) report_internal_error(ie_callpara_without_symbol);
  generate_all_arguments(this);
  generate_all_parameters(this);
}

// The cast of right relies on every chain node being a twasmcallparanode, which holds because the
// class table installs that class for tcallparanode_impl.
void twasmcallparanode::generate_all_arguments(twasmcallparanode* first) {
  for (auto* p = first; p != nullptr; p = static_cast<twasmcallparanode*>(p->right))
    if (p->left->nodetype != nothingn) p->generate_argument();
}

// This walk must come second. In f(a, g(b)) both a and g(b) are evaluated first; otherwise the
// code of the call to g would run on top of a value already pushed for f.
void twasmcallparanode::generate_all_parameters(twasmcallparanode* first) {
  for (auto* p = first; p != nullptr; p = static_cast<twasmcallparanode*>(p->right))
    if (p->left->nodetype != nothingn) p->generate_parameter();
}

// ---------------------------------------------------------------------------
// Calls

tnode* twasmcallnode::create_blank() const { return new twasmcallnode(ctor_node_blank{}); }

// The inherited check goes first, and its result is returned on each path, even after a message.
// Without a called_procdef there is no callee to judge, so the checks below are skipped.
tnode* twasmcallnode::check_types() {
  tnode* result = tcgcallnode::check_types();
  if (error_already_shown || called_procdef == nullptr) return result;
  // No instruction calls a funcref: call_indirect takes a table index.
  if (right != nullptr && def_is_wasm_funcref(right->resultdef)) {
    emit_message_guarded_at(fileposinfo, msg_type_webassembly_funcref_cannot_be_called);
    return result;
  }
  // The loop goes on after a message, so a call with two unsuitable arguments reports both.
  for (auto* p = static_cast<tcallparanode*>(left); p != nullptr; p = p->next()) {
    if (p->left == nullptr || p->parasym == nullptr || !passed_by_reference(p->parasym))
      continue;
    // The type is tested before the place: an externref variable kept in a global meets both
    // conditions but gets just this one message.
    if (def_is_wasm_reference_type(p->left->resultdef)) {
      emit_message_guarded(msg_parser_webassembly_reference_types_can_only_be);
    } else if (const tstaticvarsym* global = wasm_global_of(p->left)) {
      emit_message_guarded_at_1arg(p->left->fileposinfo,
                                   msg_type_cannot_take_address_of_webassembly_global,
                                   global->real_name);
    }
  }
  return result;
}

// The height is corrected before the branch is emitted, because the test must start from the stack
// as the call left it. With two parameters and one result the count falls by one.
void twasmcallnode::hook_after_call() {
  TAsmList* list = current_code_list();
  wasm_hlcg().adjust_stack_height_for_call(list, called_procdef);
  wasm_hlcg().branch_on_pending_exception(list);
}

// The location is cleared before the temp is reserved, since reserve_temp receives
// location.mem_ref and a later clear would wipe what it put there.
void twasmcallnode::choose_result_location(tdef* def) {
  clear_location_to_reference(location, LOC_REFERENCE, size_class_of_def(def), 1,
                              tvolatilityset{});
  current_temp_generator->reserve_temp(current_code_list(), def,
                                       static_cast<int32_t>(result_parameter.byte_size),
                                       tt_normal, location.mem_ref);
}

void twasmcallnode::discard_unused_result() {
  TAsmList* list = current_code_list();
  // Only the result count is read: one signature serves every call.
  static TWasmFuncType type{TWasmResultType{}, TWasmResultType{}};
  // The static object is overwritten by the next call that discards a result, so use its contents
  // at once and keep no reference to them.
  fill_wasm_function_type(called_procdef, type);
  // Each drop is paired with a height decrease of one to keep the count in step with the real
  // stack. Two results give two drops, and a signature without results emits nothing.
  for (size_t i = 0; i < type.results.size(); ++i) {
    list->append_item(taicpu::create_plain(a_drop));
    wasm_hlcg().stack_height_down(list, 1);
  }
}

// ---------------------------------------------------------------------------
// Class objects

const TClassOf<twasmcallparanode, tcallparanodeclass> twasmcallparanode_class;
const TClassOf<twasmcallnode, tcallnodeclass> twasmcallnode_class;
