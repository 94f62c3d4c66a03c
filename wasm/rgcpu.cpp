// Virtual registers to WebAssembly locals: live-range notes, dead notes,
// and the walk that gives every register its local.

#include "wasm/rgcpu.h"

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/tgobj.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symtable.h"
#include "wasm/cpubase.h"

namespace {

// Subregisters are ignored, so notes for the 32-bit and the 64-bit form of one register match each
// other. A nil item gives false, which lets callers pass the end of the list.
bool is_register_note(const tai* item, TRegAllocType action, TRegister reg) {
  if (item == nullptr || item->kind != ait_regalloc) return false;
  const auto* note = static_cast<const tai_regalloc*>(item);
  return note->action == action && register_type_of(note->register_) == register_type_of(reg) &&
         super_register_of(note->register_) == super_register_of(reg);
}

// The item after `item` that is none of the skipped kinds.
tai* next_item_skipping(tai* item, bool skip_register_notes) {
  // Comments are skipped in both modes. The flag chooses what else is: temp notes when it is
  // false, register notes when it is true, but not both. Returns nil at the end of the list.
  tai* next = static_cast<tai*>(item->next);
  while (next != nullptr &&
         (next->kind == ait_comment || (!skip_register_notes && next->kind == ait_tempalloc) ||
          (skip_register_notes && next->kind == ait_regalloc)))
    next = static_cast<tai*>(next->next);
  return next;
}

// The def of funcref locals, made for the first funcref register of a
// routine; it lives only for the pass that maps the routine's registers.
struct tfuncrefdef {
  tprocvardef* def = nullptr;
  // Later calls return the same def, so the funcref locals of one routine share it.
  tdef* get() {
    if (def == nullptr) {
      def = new tprocvardef(ctor_def_create{}, 2, false);
      def->proc_options.include(po_wasm_funcref);
    }
    return def;
  }
  ~tfuncrefdef() {
    if (def == nullptr) return;
    // A def that was entered in a symbol table has to leave through that table, which would
    // otherwise keep a pointer to a deleted def.
    if (def->owner != nullptr) def->owner->remove_def(def);
    else delete def;
  }
};

// The type and size of the local that holds a register.
tdef* local_def_of_register(TRegister reg, tfuncrefdef& funcref_def, int32_t& size) {
  // The subregister decides the width: R_SUBD gives a 4-byte longint, R_SUBQ an 8-byte int64.
  // Reference values have size 0 because they take no room in linear memory. Other combinations
  // are internal errors.
  const TSubRegister sub = subregister_of(reg);
  switch (register_type_of(reg)) {
    case R_INTREGISTER:
      if (sub == R_SUBD) {
        size = 4;
        return longint_def;
      }
      if (sub == R_SUBQ) {
        size = 8;
        return int64_def;
      }
      report_internal_error(ie_wasm_int_register_no_local);
    case R_FPUREGISTER:
      if (sub == R_SUBFS) {
        size = 4;
        return s32real_def;
      }
      if (sub == R_SUBFD) {
        size = 8;
        return s64real_def;
      }
      report_internal_error(ie_wasm_float_register_no_local);
    case R_ADDRESSREGISTER:
      size = 4;
      return void_pointer;
    case R_EXTERNREFREGISTER:
      size = 0;
      return wasm_void_externref;
    case R_FUNCREFREGISTER:
      size = 0;
      return funcref_def.get();
    default:
      report_internal_error(ie_wasm_register_type_no_local);
  }
}

// Which registers hold a local at the moment, parallel to tspilltemps.
using tmappedregisters = std::array<std::vector<uint8_t>, register_type_count>;

}  // namespace

// Compares register numbers only, not register types, so an integer and a float register with the
// same number count as one. For remove_dead_register_markers such a false match is harmless: it
// merely keeps a pair of notes. Base and index registers of references count as uses.
bool trgcpu::instruction_uses_register(const tai_cpu_abstract* instruction, TRegister reg) {
  const TSuperRegister super = super_register_of(reg);
  for (int32_t i = 0; i < instruction->operand_count && i < max_operands; ++i) {
    const toper* operand = instruction->operands[i];
    if (operand == nullptr) continue;
    if (operand->op_kind == top_reg && super_register_of(operand->op_reg) == super) return true;
    if (operand->op_kind == top_ref && operand->op_ref != nullptr &&
        ((operand->op_ref->base_register != NR_NO &&
          super_register_of(operand->op_ref->base_register) == super) ||
         (operand->op_ref->index_register != NR_NO &&
          super_register_of(operand->op_ref->index_register) == super)))
      return true;
  }
  return false;
}

// Turns register operands into references to their locals. The frame pointer, the registers below
// first_wasm_virtual_register and registers without an entry in temps stay as they are. The entry
// must have been filled by an earlier ra_alloc note.
void trgcpu::replace_register_operands(tai_cpu_abstract* instruction, const tspilltemps& temps) {
  for (int32_t i = 0; i < instruction->operand_count && i < max_operands; ++i) {
    const toper* operand = instruction->operands[i];
    if (operand == nullptr || operand->op_kind != top_reg) continue;
    const TRegister reg = operand->op_reg;
    const TRegisterType type = register_type_of(reg);
    const TSuperRegister super = super_register_of(reg);
    if (reg == NR_FRAME_POINTER_REG || super < first_wasm_virtual_register ||
        type >= register_type_count || super >= temps[type].size())
      continue;
    instruction->set_reference_operand(i, temps[type][super]);
  }
}

// No pattern is removed here. A true answer makes remove_dead_register_markers start again from
// the front, because the item it stood on may be gone; each such answer must therefore come from a
// real change, or the scan would not end.
bool trgcpu::try_remove_store_load_pair(TAsmList*, tai*) { return false; }

bool trgcpu::try_remove_other_pattern(TAsmList*, tai*) { return false; }

void trgcpu::remove_dead_register_markers(TAsmList* list) {
  bool changed = true;
  // Repeated because removing one pair can make another adjacent. In alloc r1, alloc r2, dealloc
  // r2, dealloc r1 the first pass finds only the r2 pair; the second then finds the r1 pair.
  while (changed) {
    changed = false;
    tai* item = static_cast<tai*>(list->first);
    while (item != nullptr) {
      if (item->kind == ait_regalloc &&
          static_cast<const tai_regalloc*>(item)->action == ra_alloc) {
        const TRegister reg = static_cast<const tai_regalloc*>(item)->register_;
        tai* release = next_item_skipping(item, false);
        if (is_register_note(release, ra_dealloc, reg)) {
          tai* following = next_item_skipping(release, true);
          // A release may stand directly before the instruction that last uses the register. The
          // pair is then needed to give the register a local, so it stays; it also stays when
          // nothing follows it in the list.
          if (following != nullptr &&
              !(following->kind == ait_instruction &&
                instruction_uses_register(static_cast<const tai_cpu_abstract*>(following), reg))) {
            // Fetched before the release note is deleted, as the scan goes on from there.
            tai* after = static_cast<tai*>(release->next);
            list->unlink_item(item);
            delete item;
            list->unlink_item(release);
            delete release;
            item = after;
            changed = true;
            continue;
          }
        }
      } else if (item->kind == ait_instruction) {
        if (try_remove_store_load_pair(list, item) || try_remove_other_pattern(list, item)) {
          changed = true;
          break;
        }
      }
      item = static_cast<tai*>(item->next);
    }
  }
}

void trgcpu::map_registers_to_locals(TAsmList* list, tai* header,
                                     const std::array<trgobj*, register_type_count>& allocators) {
  static constexpr TRegisterType mapped_types[] = {R_INTREGISTER, R_FPUREGISTER,
                                                   R_FUNCREFREGISTER, R_EXTERNREFREGISTER};
  for (TRegisterType type : mapped_types)
    if (allocators[type] != nullptr) allocators[type]->insert_live_range_markers(list);
  // In this mode the code keeps its virtual registers, together with the live-range notes just
  // inserted.
  if (active_settings.global_switch_set.contains(cs_no_regalloc)) return;
  remove_dead_register_markers(list);

  // Kept from routine to routine: emptied here, their room stays.
  static tspilltemps temps;
  static tmappedregisters mapped;
  // Clearing before resizing resets every entry; resizing alone would keep the previous routine's
  // references and flags.
  for (int32_t type = 0; type < register_type_count; ++type) {
    temps[type].clear();
    mapped[type].clear();
    if (allocators[type] != nullptr) {
      temps[type].resize(allocators[type]->max_register);
      mapped[type].resize(allocators[type]->max_register, 0);
    }
  }
  // Gathers the temp notes apart from the walked list, so that the walk does not meet them; they
  // go in front of the code at the end.
  TAsmList temp_items;
  tfuncrefdef funcref_def;

  tai* item = header != nullptr ? header : static_cast<tai*>(list->first);
  while (item != nullptr) {
    // Read first, since a register note is deleted before the walk moves on.
    tai* next = static_cast<tai*>(item->next);
    if (item->kind == ait_instruction) {
      replace_register_operands(static_cast<tai_cpu_abstract*>(item), temps);
    } else if (item->kind == ait_regalloc) {
      const auto* note = static_cast<const tai_regalloc*>(item);
      const TRegister reg = note->register_;
      const TRegisterType type = register_type_of(reg);
      const TSuperRegister super = super_register_of(reg);
      // Only handed-out registers get locals; the pseudo-registers never do.
      const bool virtual_register = type < register_type_count && allocators[type] != nullptr &&
                                    super >= allocators[type]->first_imaginary &&
                                    super < temps[type].size();
      // The flag makes a repeated ra_alloc keep the local it has and a repeated ra_dealloc do
      // nothing. A register allocated again after its release gets a newly reserved local.
      if (virtual_register && note->action == ra_alloc && !mapped[type][super]) {
        int32_t size = 0;
        tdef* def = local_def_of_register(reg, funcref_def, size);
        current_temp_generator->reserve_temp(&temp_items, def, size, tt_regallocator,
                                             temps[type][super]);
        mapped[type][super] = 1;
      } else if (virtual_register && note->action == ra_dealloc && mapped[type][super]) {
        // The local may now serve another register, but the entry in temps stays. An instruction
        // right after the release note can therefore still be given its operand.
        current_temp_generator->give_back_temp(&temp_items, temps[type][super]);
        mapped[type][super] = 0;
      }
      // Register notes have done their work once the walk has passed them, so they are dropped,
      // including those of registers that get no local.
      list->unlink_item(item);
      delete item;
    }
    item = next;
  }
  if (!temp_items.is_empty()) list->prepend_list(temp_items);
}
