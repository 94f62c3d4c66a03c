// The WebAssembly block node.

#include "wasm/nwasmbas.h"

#include "asmlists/aasmdata.h"
#include "base/classref.h"
#include "wasm/aasmcpu.h"

void twasmblocknode::generate_code() {
  if (!flags.contains(nf_block_with_exit)) {
    tcgblocknode::generate_code();
    return;
  }
  TAsmList* list = current_asm_data->current_list.get();
  list->append_item(taicpu::create_plain(a_block));
  // The generic code places the block's exit label after the statements,
  // that is directly before the end of this block.
  tcgblocknode::generate_code();
  list->append_item(taicpu::create_plain(a_end_block));
}

tnode* twasmblocknode::create_blank() const { return new twasmblocknode(ctor_node_blank{}); }

const TClassOf<twasmblocknode, tblocknodeclass> twasmblocknode_class;
