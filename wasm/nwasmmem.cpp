// The address operator on WebAssembly.

#include "wasm/nwasmmem.h"

#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/nld.h"
#include "symbols/symcpu.h"
#include "symbols/symtable.h"

tnode* twasmaddrnode::create_blank() const { return new twasmaddrnode(ctor_node_blank{}); }

tnode* twasmaddrnode::check_types() {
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
  } else {
    return result;
  }
  // The replacement the inherited check may have built is not used.
  if (result != nullptr && result != this) delete result;
  return nullptr;
}

const TClassOf<twasmaddrnode, taddrnodeclass> twasmaddrnode_class;
