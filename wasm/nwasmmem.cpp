// The address operator on WebAssembly.

#include "wasm/nwasmmem.h"

#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "symbols/symcpu.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/nwasmcal.h"

tnode* twasmaddrnode::create_blank() const { return new twasmaddrnode(ctor_node_blank{}); }

tnode* twasmaddrnode::check_types() {
  // A funcref variable lives in a local or a global, and its value is no
  // code address either.
  if (left != nullptr) {
    run_type_check(left);
    if (!error_already_shown && def_is_wasm_funcref(left->resultdef)) {
      emit_message_guarded_at(left->fileposinfo, msg_type_cannot_take_address_of_funcref);
      return nullptr;
    }
  }
  tnode* result = tcgaddrnode::check_types();
  if (error_already_shown || left == nullptr) return result;
  const auto* load = left->nodetype == loadn ? static_cast<const tloadnode*>(left) : nullptr;
  if (load != nullptr && load->symbol != nullptr && load->symbol->kind == labelsym) {
    // Code has no addresses in WebAssembly: a label is reached only by a
    // branch out of the construct that ends there.  A label of another
    // scope had its error (3231) where the parser read it.
    if (symtable_stack == nullptr || load->symtable == symtable_stack->top())
      emit_message_guarded_at(fileposinfo, msg_cg_the_address_of_a_label_cannot);
  } else if (def_is_wasm_externref(left->resultdef)) {
    emit_message_guarded_at(left->fileposinfo, msg_type_cannot_take_the_address_of_a);
  } else if (const tstaticvarsym* global = wasm_global_of(left)) {
    emit_message_guarded_at_1arg(left->fileposinfo,
                                 msg_type_cannot_take_address_of_webassembly_global,
                                 global->real_name);
  } else {
    return result;
  }
  // The replacement the inherited check may have built is not used.
  if (result != nullptr && result != this) delete result;
  return nullptr;
}

const TClassOf<twasmaddrnode, taddrnodeclass> twasmaddrnode_class;
