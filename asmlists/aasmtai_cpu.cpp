// Machine instructions and their operands.

#include <cstring>

#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "symbols/symvar.h"
#include "wasm/cpubase.h"
#include "wasm/wasmtypes.h"

// Implements the target-independent base of machine instructions, whose operands are heap records
// allocated on demand, each tagged with a kind that says which value it holds. Reference, local
// and function type operands own a heap value, so changing, copying and destroying an operand all
// go through shared helpers that free or duplicate it. Setters obtain a record through
// operand_for_kind, store value and kind, and report registers to the hook below and symbol uses
// to the symbols. Queries about moves and operand access raise an internal error here, so a target
// must override them before they are called.
tregisterusehook register_use_hook;

namespace {

const TClassOf<tai_cpu_abstract_sym, tai_cpu_class> tai_cpu_abstract_sym_class_object;

void check_operand_index(int32_t index) {
  if (index < 0 || index >= max_operands) report_internal_error(ie_operand_index_out_of_range);
}

void report_register_use(tai_cpu_abstract* instruction, TRegister reg) {
  // With no hook installed, register uses go unreported and the setters work as usual.
  if (register_use_hook) register_use_hook(instruction, reg);
}

// A reference can name two symbols, a target and one subtracted from it; each one present gets its
// own count.
void add_symbol_references(const treference& reference) {
  if (reference.target_symbol != nullptr) reference.target_symbol->add_reference();
  if (reference.minus_symbol != nullptr) reference.minus_symbol->add_reference();
}

// Gives a record that is a byte copy of another its own copies of what the
// source owns.
void duplicate_owned_value(toper& operand) {
  switch (operand.op_kind) {
    case top_ref:
      operand.op_ref = new treference(*operand.op_ref);
      break;
    case top_local:
      operand.op_local = new tlocaloper(*operand.op_local);
      break;
    case top_functype:
      // A function type operand may be null and is then left so; the reference and local cases
      // dereference unconditionally and need a non-null pointer.
      if (operand.op_functype != nullptr)
        operand.op_functype = new TWasmFuncType(*operand.op_functype);
      break;
    default:
      break;
  }
}

// Whether an operand of the kind owns what it points to.
inline bool owns_value(toptype kind) {
  // Must agree with the switches in duplicate_owned_value and free_owned_value: a new owning kind
  // has to be added in all three places.
  return kind == top_ref || kind == top_local || kind == top_functype;
}

// Frees what the operand owns; its kind stays.
inline void free_owned_value(toper& operand) {
  // The pointer dangles afterwards, so the caller must change the kind or discard the record, or a
  // later free would hit it again.
  switch (operand.op_kind) {
    case top_ref:
      delete operand.op_ref;
      break;
    case top_local:
      delete operand.op_local;
      break;
    case top_functype:
      delete operand.op_functype;
      break;
    default:
      break;
  }
}

}  // namespace

const tai_cpu_class& instruction_item_base_class = tai_cpu_abstract_sym_class_object;
const tai_cpu_class* instruction_item_class = &tai_cpu_abstract_sym_class_object;

// ---------------------------------------------------------------------------
// Life and copies

tai_cpu_abstract::tai_cpu_abstract(ctor_cpu_create, TAsmOp op)
    : tailineinfo(ait_instruction), condition(C_None), opcode(op) {}

tai_cpu_abstract::~tai_cpu_abstract() {
  for (int32_t i = 0; i < allocated_operands; ++i) {
    free_owned_value(*operands[i]);
    delete operands[i];
  }
}

// Runs on a fresh member-wise copy, whose operand pointers still belong to the source. They are
// set aside and the slots emptied before new records are allocated, so nothing of the source is
// freed or altered.
void tai_cpu_abstract::take_own_operands() {
  toper* source[max_operands] = {operands[0], operands[1]};
  const int32_t source_count = allocated_operands;
  allocated_operands = 0;
  operands[0] = operands[1] = nullptr;
  ensure_operand_records(operand_count);
  // Both bounds matter: with operand_count 2 and one source record, the second new record stays
  // top_none; with operand_count 1 and two source records, only the first is copied.
  for (int32_t i = 0; i < operand_count && i < source_count; ++i) {
    *operands[i] = *source[i];
    duplicate_owned_value(*operands[i]);
    // The copy is a further user of the symbols, so they are counted again.
    if (operands[i]->op_kind == top_ref) add_symbol_references(*operands[i]->op_ref);
  }
}

TLinkedListItem* tai_cpu_abstract::make_copy() const {
  auto* copy = new tai_cpu_abstract(*this);
  copy->take_own_operands();
  return copy;
}

// Repeated here so that the copy keeps the derived type and with it the overrides for deref info.
TLinkedListItem* tai_cpu_abstract_sym::make_copy() const {
  auto* copy = new tai_cpu_abstract_sym(*this);
  copy->take_own_operands();
  return copy;
}

// ---------------------------------------------------------------------------
// Operand records

void tai_cpu_abstract::ensure_operand_records(int32_t count) {
  if (count > max_operands) report_internal_error(ie_operand_index_out_of_range);
  // Fills slots in order without gaps: asking for index 1 on an empty instruction also creates
  // record 0. Thus every index below allocated_operands has a record.
  while (allocated_operands < count) {
    auto* record = new toper;
    std::memset(static_cast<void*>(record), 0, sizeof(toper));
    record->op_kind = top_none;
    operands[allocated_operands++] = record;
  }
}

void tai_cpu_abstract::reset_operand(int32_t index) {
  check_operand_index(index);
  if (index >= allocated_operands) return;
  toper& operand = *operands[index];
  free_owned_value(operand);
  // Clearing the kind keeps the destructor or a later setter from freeing the value twice.
  operand.op_kind = top_none;
}

// A record already of the requested kind comes back with its owned value intact, so the setter can
// overwrite it in place. Otherwise the kind returned may be top_none or a stale non-owning one,
// and the caller must store the new kind.
toper& tai_cpu_abstract::operand_for_kind(int32_t index, toptype kind) {
  if (index >= 0 && index < allocated_operands) {
    toper& operand = *operands[index];
    // Resetting a kind that owns nothing would only clear the kind, which
    // the setter stores anew.
    if (operand.op_kind != kind && owns_value(operand.op_kind)) reset_operand(index);
    return operand;
  }
  // Reached for a slot not yet allocated or an invalid index such as -1, which the check rejects.
  check_operand_index(index);
  ensure_operand_records(index + 1);
  // A new record holds nothing to free.
  return *operands[index];
}

void tai_cpu_abstract::copy_operand_from(int32_t index, const toper& source) {
  check_operand_index(index);
  ensure_operand_records(index + 1);
  // The old value must be freed before the assignment overwrites its pointer. Hence the source
  // must not be this same record.
  reset_operand(index);
  toper& operand = *operands[index];
  operand = source;
  // Until this call both records point to the same owned value.
  duplicate_owned_value(operand);
  if (operand.op_kind == top_reg) {
    report_register_use(this, operand.op_reg);
  } else if (operand.op_kind == top_ref) {
    report_register_use(this, operand.op_ref->base_register);
    report_register_use(this, operand.op_ref->index_register);
  }
}

// ---------------------------------------------------------------------------
// Setters

void tai_cpu_abstract::set_register_operand(int32_t index, TRegister reg) {
  toper& operand = operand_for_kind(index, top_reg);
  operand.op_reg = reg;
  operand.op_kind = top_reg;
  report_register_use(this, reg);
}

void tai_cpu_abstract::set_const_operand(int32_t index, int64_t value) {
  toper& operand = operand_for_kind(index, top_const);
  operand.op_const = value;
  operand.op_kind = top_const;
}

void tai_cpu_abstract::set_reference_operand(int32_t index, const treference& reference) {
  toper& operand = operand_for_kind(index, top_ref);
  if (operand.op_kind != top_ref) {
    operand.op_ref = new treference(reference);
    operand.op_kind = top_ref;
  } else {
    *operand.op_ref = reference;
  }
  // In position-independent code a lone symbol needs an explicit addressing mode; a difference of
  // two symbols is exempt.
  if (active_settings.module_switch_set.contains(cs_create_pic) &&
      reference.target_symbol != nullptr && reference.minus_symbol == nullptr &&
      reference.addressing == addr_no)
    report_internal_error(ie_operand_symbol_without_addressing);
  report_register_use(this, reference.base_register);
  report_register_use(this, reference.index_register);
  add_symbol_references(reference);
}

void tai_cpu_abstract::set_symbol_operand(int32_t index, TAsmSymbol* symbol, int32_t offset) {
  treference reference;
  clear_reference_to_symbol(reference, symbol, offset, 1, tvolatilityset{});
  // Keeps a symbol operand from failing the addr_no test in set_reference_operand.
  reference.addressing = addr_full;
  set_reference_operand(index, reference);
}

void tai_cpu_abstract::set_local_operand(int32_t index, tabstractnormalvarsym* symbol,
                                         int32_t displacement, TRegister index_reg,
                                         uint8_t scale, bool take_offset, bool must_be_ref) {
  if (symbol == nullptr) report_internal_error(ie_local_operand_without_symbol);
  toper& operand = operand_for_kind(index, top_local);
  // An existing local record is reused; the assignments below replace its settings, while sym_ref
  // is left to build_operand_deref_info.
  if (operand.op_kind != top_local) {
    operand.op_local = new tlocaloper;
    operand.op_kind = top_local;
  }
  tlocaloper& local = *operand.op_local;
  local.sym = symbol;
  local.disp = displacement;
  local.index_reg = index_reg;
  local.scale = scale;
  local.take_offset = take_offset;
  local.must_be_ref = must_be_ref;
}

// ---------------------------------------------------------------------------
// What the target answers

bool tai_cpu_abstract::is_move_within_register_type(TRegisterType) {
  report_internal_error(ie_instruction_move_query);
}

topertype tai_cpu_abstract::operand_access(int32_t) {
  report_internal_error(ie_instruction_access_query);
}

// Registers inside a reference are read to form the address, even if the instruction writes to
// that memory.
topertype tai_cpu_abstract::reference_register_access(int32_t, TRegister) {
  return operand_read;
}

int32_t tai_cpu_abstract::encoded_size(TObjData*) { return 0; }

void tai_cpu_abstract::encode(TObjData*) {}

void tai_cpu_abstract::build_operand_deref_info(toper&) {
  abstract_method_error("tai_cpu_abstract.build_operand_deref_info");
}

void tai_cpu_abstract::resolve_operand_deref_info(toper&) {
  abstract_method_error("tai_cpu_abstract.resolve_operand_deref_info");
}

void tai_cpu_abstract_sym::build_operand_deref_info(toper& operand) {
  if (operand.op_kind == top_local) operand.op_local->sym_ref.encode_object(operand.op_local->sym);
}

void tai_cpu_abstract_sym::resolve_operand_deref_info(toper& operand) {
  // The cast yields null if the resolved object is not a normal variable symbol; operands of other
  // kinds stay untouched.
  if (operand.op_kind == top_local)
    operand.op_local->sym =
        dynamic_cast<tabstractnormalvarsym*>(operand.op_local->sym_ref.resolve_object());
}
