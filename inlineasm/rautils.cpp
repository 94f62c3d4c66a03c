/*
 * Turns the operand records a reader has filled in into an instruction item at the end of the
 * block's list, and resolves names written in assembler text to Pascal symbols. A reader sets an
 * operand's kind with its data and the instruction's operand_count; emit_to_list then copies that
 * many operands into the item. Function types change owner on the way, from operand to item.
 * Looking up a name has a side effect: when current_asm_data is set, find_asm_symbol also
 * references there the data or function behind the symbol.
 */
#include "inlineasm/rautils.h"

#include <memory>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/verbose.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"
#include "wasm/aasmcpu.h"
#include "wasm/wasmtypes.h"

// ---------------------------------------------------------------------------
// Operands and instructions

const TClassOf<TOperand, TCOperand> toperand_class;

// Frees a function type that was not emitted. emit_to_list clears the pointer once the item has
// the type, and deleting null does nothing.
TOperand::~TOperand() { delete opr.functype; }

void TOperand::set_size_from_bytes(int32_t bytes) { size = bytes; }

bool TOperand::bind_function_result() { return false; }

bool TOperand::accept_in_instruction(TInstruction&, int32_t) { return true; }

// The position is taken at construction, so a reader must create the record before it moves past
// the opcode.
TInstruction::TInstruction(const TCOperand& operand_class) : position(current_source_position) {
  operands[0] = operand_class.create(ctor_operand_create{});
  operands[1] = operand_class.create(ctor_operand_create{});
}

TInstruction::~TInstruction() {
  delete operands[0];
  delete operands[1];
}

// Can be called once per record: a second call would pass a null function type, because the first
// one gives the pointer away.
void TInstruction::emit_to_list(TAsmList& list) {
  // Runs before the values are read, so an override may still change an operand. The returned bool
  // is not used.
  for (int32_t i = 1; i <= operand_count; ++i) operand(i).accept_in_instruction(*this, i);

  // Owned here until append_item, so that leaving by an exception frees the half-filled item.
  std::unique_ptr<taicpu> item(new taicpu(ctor_cpu_create{}, opcode));
  item->source_position = position;
  item->operand_count = static_cast<uint8_t>(operand_count);
  item->ensure_operand_records(operand_count);
  for (int32_t j = 0; j < operand_count; ++j) {
    TOprRec& value = operands[j]->opr;
    switch (value.typ) {
      case OPR_NONE:
        break;
      case OPR_CONSTANT:
        item->set_const_operand(j, value.val);
        break;
      case OPR_SYMBOL:
        item->set_symbol_operand(j, value.symbol, value.symbol_offset);
        break;
      case OPR_FLOATCONSTANT:
        // The record holds a double for both widths; the opcode decides. With f32.const, 0.1 is
        // narrowed here to about 0.10000000149.
        if (opcode == a_f32_const)
          item->set_single_operand(j, static_cast<float>(value.float_value));
        else if (opcode == a_f64_const)
          item->set_double_operand(j, value.float_value);
        else
          report_internal_error(ie_asm_float_operand_opcode);
        break;
      case OPR_FUNCTYPE:
        item->set_functype_operand(j, value.functype);
        // Without this, ~TOperand would delete the type the item now holds.
        value.functype = nullptr;
        break;
      default:
        report_internal_error(ie_asm_operand_kind);
    }
  }
  item->assign_condition(condition);
  list.append_item(item.release());
}

// ---------------------------------------------------------------------------
// Symbols

namespace {

void reference_from_assembler(std::string_view name, TAsmsymtype type, tdef* def) {
  TAsmSymbol* symbol = current_asm_data->reference_symbol(name, type);
  node_utilities_class->note_assembler_symbol_use(symbol, def);
}

// References in the module's assembler data what the symbol stands for at
// assembler level.
void note_asm_symbol_use(tsym* sym) {
  if (sym == nullptr || current_asm_data == nullptr) return;
  switch (sym->kind) {
    case staticvarsym: {
      auto* var = static_cast<tstaticvarsym*>(sym);
      if (!var->var_options.contains(vo_is_external))
        reference_from_assembler(var->linker_name(), AT_DATA, var->var_type);
      break;
    }
    case procsym: {
      auto* routine = static_cast<tprocsym*>(sym);
      // The first overload stands for the name, the same choice read_call_operands makes for its
      // call.
      tprocdef* first = routine->overloads.count() > 0 ? routine->overloads.item_at(0) : nullptr;
      if (first != nullptr && !first->proc_options.contains(po_assembler) &&
          !first->proc_options.contains(po_external))
        reference_from_assembler(first->assembler_name(), AT_FUNCTION, first);
      break;
    }
    case absolutevarsym: {
      auto* alias = static_cast<tabsolutevarsym*>(sym);
      if (alias->absolute_kind == toasm) {
        reference_from_assembler(alias->absolute_asm_name, AT_DATA, alias->var_type);
      } else if (alias->absolute_kind == tovar && alias->absolute_ref) {
        // Follows the path to the symbols it loads. The other accepted steps name no symbol to
        // reference. The call is recursive, so an alias of an alias is followed down to the
        // variable.
        for (tpropaccesslistitem* step = alias->absolute_ref->first_step; step != nullptr;
             step = step->next) {
          switch (step->kind) {
            case sl_load:
              note_asm_symbol_use(step->sym);
              break;
            case sl_subscript:
            case sl_vec:
            case sl_typeconv:
            case sl_absolutetype:
              break;
            default:
              report_internal_error(ie_asm_alias_access_step);
          }
        }
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void find_asm_symbol(std::string_view name, tsym*& sym, TSymtable*& table) {
  sym = nullptr;
  table = nullptr;
  // The search starts at index 1, so a leading dot belongs to the name. "SYSTEM.FOO" splits at 6
  // into SYSTEM and FOO; "A.B.C" splits at its first dot, into A and "B.C".
  const size_t dot = name.size() > 1 ? name.find('.', 1) : std::string_view::npos;
  if (dot != std::string_view::npos) {
    tsym* unit = nullptr;
    TSymtable* unit_table = nullptr;
    // When a condition fails, both results stay null: a dotted name is not tried again as a whole
    // over the symbol-table stack.
    if (lookup_symbol(TSymtable::make_key(name.substr(0, dot)), unit, unit_table) &&
        unit->kind == unitsym && unit_table != nullptr &&
        (unit_table->symtable_type == globalsymtable ||
         unit_table->symtable_type == staticsymtable) &&
        unit_table->belongs_to_current_module()) {
      if (!lookup_symbol_in_unit(static_cast<tunitsym*>(unit)->module,
                                 TSymtable::make_key(name.substr(dot + 1)), sym, table)) {
        sym = nullptr;
        table = nullptr;
      }
    }
  } else if (!lookup_symbol(TSymtable::make_key(name), sym, table)) {
    sym = nullptr;
    table = nullptr;
  }
  if (sym == nullptr) return;

  // The alias of a function result under the routine's name stands for the
  // result itself.
  if (sym->kind == absolutevarsym &&
      static_cast<tabsolutevarsym*>(sym)->var_options.contains(vo_is_funcret) &&
      table != nullptr && table->symtable_type == localsymtable && table->def_owner != nullptr &&
      table->def_owner->kind == procdef) {
    auto* routine = static_cast<tprocdef*>(table->def_owner);
    if (routine->result_sym != nullptr && routine->result_sym->name() == sym->name()) {
      sym = routine->result_sym;
      table = sym->owner;
    }
  }
  // Comes after the swap above, so the use is noted for the symbol the caller receives.
  note_asm_symbol_use(sym);
}
