/*
 * Builds the WebAssembly instruction and declaration items that go into assembler lists, and the
 * symbols of globals. Instructions come from the create_ functions, which start from create_plain,
 * so the constructor's checks apply to them, and then fill operand slots through the setters.
 * Declaration items hold names and types; those for globals also find or make a symbol and record
 * the value type on it. Items are duplicated through make_copy, which deep-copies what an item
 * owns and shares symbols. init_aasmcpu must run before code uses the four class pointers it sets.
 */
#include "wasm/aasmcpu.h"

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/rgobj.h"

void init_instruction_tables() {}

void done_instruction_tables() {}

void target_spill_load(TAsmList&, const treference&, TRegister) {
  report_internal_error(ie_wasm_spill_load);
}

void target_spill_store(TAsmList&, const treference&, TRegister) {
  report_internal_error(ie_wasm_spill_store);
}

TLinkedListItem* tai_export_name::make_copy() const { return new tai_export_name(*this); }

// ---------------------------------------------------------------------------
// The symbol of a global

namespace {

// Handed to the assembler data when a global is referenced or declared, so that a symbol made
// there is a TWasmGlobalAsmSymbol and can carry a value type.
const TClassOf<TWasmGlobalAsmSymbol, TAsmSymbolClass> wasm_global_asm_symbol_class_object;

// The symbol a declaration found or made, which must be a global's.
TWasmGlobalAsmSymbol* as_global_symbol(TAsmSymbol* symbol) {
  // The cast gives null both for a missing symbol and for an existing symbol of another class, so
  // one test covers both cases.
  auto* global = dynamic_cast<TWasmGlobalAsmSymbol*>(symbol);
  if (global == nullptr) report_internal_error(ie_wasm_global_symbol_class);
  return global;
}

}  // namespace

// The object itself is local to this file; other files reach it through this reference. It is
// defined after the object, which is therefore constructed first.
const TAsmSymbolClass& wasm_global_asm_symbol_class = wasm_global_asm_symbol_class_object;

const TAsmSymbolClass& TWasmGlobalAsmSymbol::own_class() const {
  return wasm_global_asm_symbol_class;
}

// The type moves once, from wbt_Unknown to a real type. After wbt_i32 is recorded, a second
// wbt_i32 returns early, while any other value, wbt_Unknown included, is an internal error.
void TWasmGlobalAsmSymbol::set_global_type(TWasmBasicType type) {
  if (global_type == type) return;
  if (global_type != wbt_Unknown) report_internal_error(ie_wasm_global_type_changed);
  global_type = type;
}

// ---------------------------------------------------------------------------
// Declaration items

TLinkedListItem* tai_local::make_copy() const { return new tai_local(*this); }

// Appending keeps the indexes of the locals already present. The argument must not be this item's
// own list, because a vector cannot insert a range of itself.
void tai_local::add_locals(const TWasmLocalsDynArray& types) {
  locals.insert(locals.end(), types.begin(), types.end());
}

// Only looks the symbol up as a reference and binds nothing, unlike the two declaring forms below.
tai_globaltype::tai_globaltype(ctor_globaltype_create_external, std::string_view name,
                               TWasmBasicType type, bool is_immutable)
    : tai(ait_globaltype),
      global_name(name),
      value_type(type),
      immutable(is_immutable),
      is_external(true),
      is_global(false),
      symbol(as_global_symbol(current_asm_data->reference_symbol_of_class(
          wasm_global_asm_symbol_class, name, AT_WASM_GLOBAL, false))) {
  // The symbol is shared by all items that name this global, so a second item with a different
  // type fails here.
  symbol->set_global_type(type);
}

// The two flags tell the forms apart: external sets only is_external, global sets only is_global,
// and this local form leaves both false.
tai_globaltype::tai_globaltype(ctor_globaltype_create_local, std::string_view name,
                               TWasmBasicType type, bool is_immutable, tdef* def)
    : tai(ait_globaltype),
      global_name(name),
      value_type(type),
      immutable(is_immutable),
      is_external(false),
      is_global(false),
      symbol(as_global_symbol(current_asm_data->declare_symbol_of_class(
          wasm_global_asm_symbol_class, name, AB_LOCAL, AT_WASM_GLOBAL, def))) {
  symbol->set_global_type(type);
}

tai_globaltype::tai_globaltype(ctor_globaltype_create_global, std::string_view name,
                               TWasmBasicType type, bool is_immutable, tdef* def)
    : tai(ait_globaltype),
      global_name(name),
      value_type(type),
      immutable(is_immutable),
      is_external(false),
      is_global(true),
      symbol(as_global_symbol(current_asm_data->declare_symbol_of_class(
          wasm_global_asm_symbol_class, name, AB_GLOBAL, AT_WASM_GLOBAL, def))) {
  symbol->set_global_type(type);
}

// The copy points to the same symbol and skips the lookup, so the type is not recorded again.
TLinkedListItem* tai_globaltype::make_copy() const { return new tai_globaltype(*this); }

tai_functype::tai_functype(std::string_view name, TWasmFuncType* type, bool repeat_declaration)
    : tai(ait_functype),
      function_name(name),
      function_type(type),
      is_repeat_declaration(repeat_declaration) {}

// The signature has a single owner, so the copy needs its own. An item without a signature yields
// a copy without one.
tai_functype::tai_functype(const tai_functype& other)
    : tai(other),
      function_name(other.function_name),
      function_type(other.function_type == nullptr
                        ? nullptr
                        : new TWasmFuncType(ctor_wasmfunctype_create_copy{}, *other.function_type)),
      is_repeat_declaration(other.is_repeat_declaration) {}

TLinkedListItem* tai_functype::make_copy() const { return new tai_functype(*this); }

TLinkedListItem* tai_tagtype::make_copy() const { return new tai_tagtype(*this); }

TLinkedListItem* tai_import_module::make_copy() const { return new tai_import_module(*this); }

TLinkedListItem* tai_import_name::make_copy() const { return new tai_import_name(*this); }

// ---------------------------------------------------------------------------
// Instructions

namespace {

// Each item class has two class objects: one of the kind used to create new items, and one of the
// general tai_class kind used to load them.
const TClassOf<taicpu, tai_cpu_class> taicpu_class_object;
const TClassOf<tai_align, tai_align_class> tai_align_class_object;
const TClassOf<taicpu, tai_class> taicpu_load_class_object;
const TClassOf<tai_align, tai_class> tai_align_load_class_object;

bool is_local_opcode(TAsmOp op) { return op == a_local_get || op == a_local_set || op == a_local_tee; }

// Relies on the order of TAsmOp: the full-width stores and the narrow stores must each stay
// contiguous. An opcode inserted inside either range counts as a store.
bool is_store_opcode(TAsmOp op) {
  return (op >= a_i32_store && op <= a_f64_store) || (op >= a_i32_store8 && op <= a_i64_store32);
}

}  // namespace

void init_aasmcpu() {
  instruction_item_class = &taicpu_class_object;
  alignment_item_class = &tai_align_class_object;
  instruction_load_class = &taicpu_load_class_object;
  alignment_load_class = &tai_align_load_class_object;
}

TLinkedListItem* tai_align::make_copy() const { return new tai_align(*this); }

// The thread check sits here so that the create_ functions cannot bypass it. An a_try_table has a
// clause list from the start, even if it stays empty.
taicpu::taicpu(ctor_cpu_create, TAsmOp op) : tai_cpu_abstract_sym(ctor_cpu_create{}, op) {
  if (is_atomic_opcode(op) && !active_settings.target_switch_set.contains(ts_wasm_threads))
    report_internal_error(ie_wasm_atomic_without_threads);
  if (op == a_try_table) catch_clauses = std::make_unique<TAsmList>();
}

taicpu::taicpu(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai_cpu_abstract_sym(ctor_item_load{}, item_kind, file) {
  // The opcode is known only once the base constructor has read the item, so the test uses the
  // member.
  if (opcode == a_try_table) catch_clauses = std::make_unique<TAsmList>();
}

// Clauses are copied item by item, since sharing the list would give it two owners. The operands
// still need the second step in make_copy.
taicpu::taicpu(const taicpu& other)
    : tai_cpu_abstract_sym(other),
      section_offset(other.section_offset),
      is_goto_branch(other.is_goto_branch) {
  if (other.catch_clauses != nullptr) {
    catch_clauses = std::make_unique<TAsmList>();
    catch_clauses->append_list_copy(*other.catch_clauses);
  }
}

TLinkedListItem* taicpu::make_copy() const {
  auto* copy = new taicpu(*this);
  // Gives the copy its own operand data; without this step it could share what the original's
  // operands own.
  copy->take_own_operands();
  return copy;
}

taicpu* taicpu::create_plain(TAsmOp op) { return new taicpu(ctor_cpu_create{}, op); }

// The unique_ptr frees the half-built instruction if a setter throws; ownership passes to the
// caller only at release. The other create_ functions with operands do the same.
taicpu* taicpu::create_with_register(TAsmOp op, TRegister reg) {
  std::unique_ptr<taicpu> instruction(create_plain(op));
  instruction->operand_count = 1;
  instruction->set_register_operand(0, reg);
  return instruction.release();
}

// The reference is checked before anything is allocated. For example, a_local_get needs
// NR_LOCAL_STACK_POINTER_REG as base and NR_NO as index, while a_i32_store with that same base is
// refused.
taicpu* taicpu::create_with_reference(TAsmOp op, const treference& reference) {
  if (is_local_opcode(op)) {
    if (reference.base_register != NR_LOCAL_STACK_POINTER_REG || reference.index_register != NR_NO)
      report_internal_error(ie_wasm_local_reference_registers);
  } else if (reference.base_register != NR_NO || reference.index_register != NR_NO) {
    report_internal_error(ie_wasm_reference_registers);
  }
  std::unique_ptr<taicpu> instruction(create_plain(op));
  instruction->operand_count = 1;
  instruction->set_reference_operand(0, reference);
  return instruction.release();
}

taicpu* taicpu::create_with_constant(TAsmOp op, int64_t value) {
  std::unique_ptr<taicpu> instruction(create_plain(op));
  instruction->operand_count = 1;
  instruction->set_const_operand(0, value);
  return instruction.release();
}

taicpu* taicpu::create_with_symbol(TAsmOp op, TAsmSymbol* symbol) {
  std::unique_ptr<taicpu> instruction(create_plain(op));
  instruction->operand_count = 1;
  instruction->set_symbol_operand(0, symbol, 0);
  return instruction.release();
}

taicpu* taicpu::create_with_symbol_and_constant(TAsmOp op, TAsmSymbol* symbol, int64_t value) {
  std::unique_ptr<taicpu> instruction(create_plain(op));
  instruction->operand_count = 2;
  instruction->set_symbol_operand(0, symbol, 0);
  instruction->set_const_operand(1, value);
  return instruction.release();
}

taicpu* taicpu::create_with_symbol_and_functype(TAsmOp op, TAsmSymbol* symbol,
                                                TWasmFuncType* type) {
  // Takes ownership before create_plain runs, so the signature is freed if construction throws.
  std::unique_ptr<TWasmFuncType> owned_type(type);
  std::unique_ptr<taicpu> instruction(create_plain(op));
  instruction->operand_count = 2;
  instruction->set_symbol_operand(0, symbol, 0);
  instruction->set_functype_operand(1, owned_type.release());
  return instruction.release();
}

taicpu* taicpu::create_with_single(TAsmOp op, float value) {
  std::unique_ptr<taicpu> instruction(create_plain(op));
  instruction->operand_count = 1;
  instruction->set_single_operand(0, value);
  return instruction.release();
}

taicpu* taicpu::create_with_double(TAsmOp op, double value) {
  std::unique_ptr<taicpu> instruction(create_plain(op));
  instruction->operand_count = 1;
  instruction->set_double_operand(0, value);
  return instruction.release();
}

taicpu* taicpu::create_with_functype(TAsmOp op, TWasmFuncType* type) {
  std::unique_ptr<TWasmFuncType> owned_type(type);
  std::unique_ptr<taicpu> instruction(create_plain(op));
  instruction->operand_count = 1;
  instruction->set_functype_operand(0, owned_type.release());
  return instruction.release();
}

taicpu* taicpu::create_with_instruction_array(TAsmOp op, const TCatchArray& clauses) {
  taicpu* instruction = create_plain(op);
  // For a_try_table the constructor has already made the list; this covers any other opcode.
  if (instruction->catch_clauses == nullptr) instruction->catch_clauses = std::make_unique<TAsmList>();
  // The clauses pass to the list, and their order matters: WebAssembly tries catch clauses from
  // first to last.
  for (taicpu* clause : clauses) instruction->catch_clauses->append_item(clause);
  return instruction;
}

// The new type is held by a unique_ptr while the operand slot is prepared. It must not be the one
// the operand already holds, because that one is deleted before the new pointer is stored.
void taicpu::set_functype_operand(int32_t index, TWasmFuncType* type) {
  std::unique_ptr<TWasmFuncType> owned_type(type);
  toper& operand = operand_for_kind(index, top_functype);
  // Only a slot that already held a function type has an old one to free here; operand_for_kind
  // resets a slot of another kind.
  if (operand.op_kind == top_functype) delete operand.op_functype;
  operand.op_functype = owned_type.release();
  operand.op_kind = top_functype;
}

// Single and double values have separate kinds and fields, so a float is stored without being
// widened.
void taicpu::set_single_operand(int32_t index, float value) {
  toper& operand = operand_for_kind(index, top_single);
  operand.op_single = value;
  operand.op_kind = top_single;
}

void taicpu::set_double_operand(int32_t index, double value) {
  toper& operand = operand_for_kind(index, top_double);
  operand.op_double = value;
  operand.op_kind = top_double;
}

bool taicpu::is_move_within_register_type(TRegisterType) { return false; }

// The index is ignored: the opcode alone decides, so each operand of a_i32_store8 is reported as
// operand_write.
topertype taicpu::operand_access(int32_t) {
  return is_store_opcode(opcode) ? operand_write : operand_read;
}
