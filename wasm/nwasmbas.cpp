// The WebAssembly block and assembler-block nodes.

#include "wasm/nwasmbas.h"

#include "asmlists/aasmdata.h"
#include "base/classref.h"
#include "codegen/procinfo.h"
#include "symbols/symdef_proc.h"
#include "wasm/aasmcpu.h"
#include "wasm/hlcgcpu.h"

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

namespace {

bool calls_a_routine(const TAsmList* list) {
  if (list == nullptr) return false;
  for (TLinkedListItem* item = list->first; item != nullptr; item = item->next) {
    const taicpu* instruction = as_wasm_instruction(item);
    if (instruction != nullptr &&
        (instruction->opcode == a_call || instruction->opcode == a_call_indirect))
      return true;
  }
  return false;
}

}  // namespace

void twasmasmnode::generate_code() {
  // The generic code moves the block's items into the code list.
  const bool test_after =
      !asmnodeflags.contains(asmnf_get_asm_position) &&
      !current_procinfo->procdef->proc_options.contains(po_assembler) && calls_a_routine(asm_list);
  tcgasmnode::generate_code();
  if (test_after) wasm_hlcg().branch_on_pending_exception(current_asm_data->current_list.get());
}

tnode* twasmasmnode::create_blank() const { return new twasmasmnode(ctor_node_blank{}); }

const TClassOf<twasmblocknode, tblocknodeclass> twasmblocknode_class;
const TClassOf<twasmasmnode, tasmnodeclass> twasmasmnode_class;
