// The address operator on WebAssembly.

#include "wasm/nwasmmem.h"

#include "base/verbose.h"
#include "msgidx.h"
#include "symbols/symcpu.h"

tnode* twasmaddrnode::create_blank() const { return new twasmaddrnode(ctor_node_blank{}); }

tnode* twasmaddrnode::check_types() {
  tnode* result = tcgaddrnode::check_types();
  if (error_already_shown || left == nullptr || !def_is_wasm_externref(left->resultdef))
    return result;
  emit_message_guarded_at(left->fileposinfo, msg_type_cannot_take_the_address_of_a);
  // The replacement the inherited check may have built is not used.
  if (result != nullptr && result != this) delete result;
  return nullptr;
}

const TClassOf<twasmaddrnode, taddrnodeclass> twasmaddrnode_class;
