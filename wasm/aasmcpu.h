#ifndef ZEK_WASM_AASMCPU_H
#define ZEK_WASM_AASMCPU_H

// The WebAssembly instruction and directive items.  The compiler's start
// and end call the table set-up and release; WebAssembly instructions need
// no tables, so both do nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "wasm/cpubase.h"
#include "wasm/wasmtypes.h"

class TObjData;

void init_instruction_tables();
void done_instruction_tables();
// Installs the WebAssembly instruction and alignment items in
// instruction_item_class and alignment_item_class.
void init_aasmcpu();

// The register allocator's spill hooks (target_spill_load and
// target_spill_store, declared with the allocator): registers are never
// spilled to memory on this target (internal errors 2010122614 and
// 2010122615).
inline constexpr int32_t ie_wasm_spill_load = 2010122614;
inline constexpr int32_t ie_wasm_spill_store = 2010122615;

// ---------------------------------------------------------------------------
// Instructions

// Internal errors of construction: an atomic opcode while threads are off;
// a local opcode whose reference is not based on localsstackptr alone;
// another opcode whose reference has a base or index register.
inline constexpr int32_t ie_wasm_atomic_without_threads = 2024070701;
inline constexpr int32_t ie_wasm_local_reference_registers = 2021010201;
inline constexpr int32_t ie_wasm_reference_registers = 2021010202;
// The size passes and the write pass disagree on an instruction's offset.
inline constexpr int32_t ie_wasm_section_offset_changed = 200130121;
// An opcode that cannot be encoded, in the size pass and in the write pass.
inline constexpr int32_t ie_wasm_unencodable_size = 2021092623;
inline constexpr int32_t ie_wasm_unencodable_write = 2021092624;
// The object data an instruction is encoded into is no WebAssembly object
// data.
inline constexpr int32_t ie_wasm_foreign_object_data = 2026139101;

// A growable list of value types (a construct's parameter or result types
// as the validator tracks them).
using TWasmBasicTypeList = std::vector<TWasmBasicType>;

class taicpu;
// The catch clauses an a_try_table instruction is made with.
using TCatchArray = std::vector<taicpu*>;

struct ctor_cpu_create_plain {};

// One WebAssembly instruction: an opcode and up to two operands (constants,
// references to a symbol or to a local, registers, function types, floats).
// It sizes and encodes itself into a WebAssembly object data; symbol
// operands become five-byte fields with a relocation.
class taicpu final : public tai_cpu_abstract_sym {
public:
  // No operands.  An atomic opcode while the target switch ts_wasm_threads
  // is off is internal error 2024070701; a_try_table gets its empty
  // catch-clause list.
  taicpu(ctor_cpu_create, TAsmOp op);
  // An instruction stored in a unit file; a_try_table gets its empty
  // catch-clause list.
  taicpu(ctor_item_load, taitype item_kind, Tcompilerppufile& file);
  // The copy owns copies of its references, function type and catch
  // clauses.
  TLinkedListItem* make_copy() const override;

  static taicpu* create_plain(TAsmOp op);
  static taicpu* create_with_register(TAsmOp op, TRegister reg);
  // A copy of the reference.  A local opcode needs a reference based on
  // localsstackptr without index register (internal error 2021010201);
  // every other opcode one without base and index register (2021010202).
  static taicpu* create_with_reference(TAsmOp op, const treference& reference);
  static taicpu* create_with_constant(TAsmOp op, int64_t value);
  static taicpu* create_with_symbol(TAsmOp op, TAsmSymbol* symbol);
  // The tag and the label depth of a catch clause.
  static taicpu* create_with_symbol_and_constant(TAsmOp op, TAsmSymbol* symbol, int64_t value);
  // A call: the function and its signature (taken over).
  static taicpu* create_with_symbol_and_functype(TAsmOp op, TAsmSymbol* symbol,
                                                 TWasmFuncType* type);
  static taicpu* create_with_single(TAsmOp op, float value);
  static taicpu* create_with_double(TAsmOp op, double value);
  // A block type or the signature of an indirect call (taken over).
  static taicpu* create_with_functype(TAsmOp op, TWasmFuncType* type);
  // An a_try_table whose catch-clause list receives the instructions of the
  // array in order.
  static taicpu* create_with_instruction_array(TAsmOp op, const TCatchArray& clauses);

  // Make the operand records up to the index exist, reset the operand when
  // it holds another kind and store the value.  The function type is taken
  // over; one the operand held before is freed.
  void set_functype_operand(int32_t index, TWasmFuncType* type);
  void set_single_operand(int32_t index, float value);
  void set_double_operand(int32_t index, double value);

  // False for every instruction.
  bool is_move_within_register_type(TRegisterType type) override;
  // operand_write for the stores, operand_read otherwise.
  topertype operand_access(int32_t index) override;
  // The number of bytes encode writes; records the instruction's offset in
  // the current section, and an indirect call's signature in the object's
  // function-type table.
  int32_t encoded_size(TObjData* data) override;
  // Writes the binary encoding at the end of the current section.
  void encode(TObjData* data) override;

  // The current section's size when the last size pass reached this
  // instruction.
  int32_t section_offset = 0;
  // The catch clauses of an a_try_table (nil for every other opcode).
  std::unique_ptr<TAsmList> catch_clauses;
  // Set on the br that a goto statement produced.
  bool is_goto_branch = false;

protected:
  taicpu(const taicpu& other);
};

// Instructions in their binary encoding, made from a run of finished
// instructions once nothing changes them any more: the bytes without the
// five-byte symbol fields, and each field with its place among the bytes,
// its symbol and its relocation.  The assembler's passes size and write it
// as they would the instructions it replaced: the same bytes, and the same
// relocations in the same order.  It is never stored in a unit file
// (internal error 2026135001).
inline constexpr int32_t ie_wasm_encoded_run_stored = 2026135001;

// Appends a plain instruction of the operation to the list.
inline void emit(TAsmList* list, TAsmOp op) { list->append_item(taicpu::create_plain(op)); }

// Appends an `if` whose arms each leave one value of the type.
inline void emit_if_with_result(TAsmList* list, TWasmBasicType type) {
  list->append_item(taicpu::create_with_functype(a_if, new TWasmFuncType({}, {type})));
}

class taicpu_encoded final : public tai_cpu_abstract {
public:
  struct tfield {
    TAsmSymbol* symbol;
    uint32_t offset;  // the number of bytes before it
    int32_t value;
    uint8_t relocation;  // a TObjRelocationType
    uint8_t target;      // how the object data names the symbol
  };
  // The bytes and fields an encoding collects, reused from run to run.
  struct tcapture {
    std::vector<uint8_t> bytes;
    std::vector<tfield> fields;
  };

  explicit taicpu_encoded(tcapture& capture);
  TLinkedListItem* make_copy() const override;
  void write_to_unit_file(Tcompilerppufile& file) override;
  int32_t encoded_size(TObjData* data) override;
  void encode(TObjData* data) override;

  uint32_t size() const { return byte_count + 5 * field_count; }

private:
  taicpu_encoded(const taicpu_encoded& other);

  std::unique_ptr<uint8_t[]> bytes;
  std::unique_ptr<tfield[]> fields;
  uint32_t byte_count;
  uint32_t field_count;
  int32_t section_offset = 0;
};

// Replaces each run of two or more consecutive instructions of the list
// that encode without the object data (all but an indirect call, whose
// signature index is the object's, and an instruction the passes would
// refuse) by one taicpu_encoded, and frees the instructions.
void encode_instruction_runs(TAsmList& list);

// The item as an instruction of this target, nil for any other item.  The
// passes over a routine's list ask this of every item: the kind and the
// exact class are compared, without a dynamic cast (no class derives from
// taicpu).
inline taicpu* as_wasm_instruction(TLinkedListItem* item) {
  if (item == nullptr || static_cast<tai*>(item)->kind != ait_instruction ||
      typeid(*item) != typeid(taicpu))
    return nullptr;
  return static_cast<taicpu*>(item);
}

// The target's alignment item; it adds nothing to the generic one.
class tai_align : public tai_align_abstract {
public:
  using tai_align_abstract::tai_align_abstract;
  TLinkedListItem* make_copy() const override;

protected:
  tai_align(const tai_align&) = default;
};

// ---------------------------------------------------------------------------
// Structured instructions: one item per construct, owning its inner lists.

// Internal errors of reading a construct from a flat list: the opening or
// terminating instruction passed in is still linked; the list ends inside a
// construct; a wrong terminator; a separator or closing instruction outside
// its construct; an if with more than one operand in the lowering.
inline constexpr int32_t ie_wasmstruc_if_linked = 2023100301;
inline constexpr int32_t ie_wasmstruc_block_linked = 2023100304;
inline constexpr int32_t ie_wasmstruc_loop_linked = 2023100306;
inline constexpr int32_t ie_wasmstruc_delegate_linked = 2023100309;
inline constexpr int32_t ie_wasmstruc_catch_linked = 2023100310;
inline constexpr int32_t ie_wasmstruc_then_unterminated = 2023100302;
inline constexpr int32_t ie_wasmstruc_else_unterminated = 2023100303;
inline constexpr int32_t ie_wasmstruc_block_unterminated = 2023100305;
inline constexpr int32_t ie_wasmstruc_loop_unterminated = 2023100307;
inline constexpr int32_t ie_wasmstruc_try_unterminated = 2023100308;
inline constexpr int32_t ie_wasmstruc_catch_unterminated = 2026139102;
inline constexpr int32_t ie_wasmstruc_then_terminator = 2023100501;
inline constexpr int32_t ie_wasmstruc_try_terminator = 2023100502;
inline constexpr int32_t ie_wasmstruc_catch_terminator = 2023100311;
inline constexpr int32_t ie_wasmstruc_catch_not_instruction = 2023100312;
inline constexpr int32_t ie_wasmstruc_stray_terminator = 2023100503;
inline constexpr int32_t ie_wasmstruc_if_operands = 2023101701;

enum taiwstype : uint8_t {
  aitws_if,
  aitws_block,
  aitws_loop,
  aitws_legacy_try_delegate,
  aitws_legacy_try_catch,
  aitws_try_table
};

class taicpu_wasm_structured_instruction;

// The constructs that enclose the item being walked, innermost last.
class twasmstruc_stack {
public:
  void push(taicpu_wasm_structured_instruction* construct) { items.push_back(construct); }
  void pop() { items.pop_back(); }
  // The construct n levels out from the innermost (0: the innermost); an n
  // outside the stack raises the list-index error.
  taicpu_wasm_structured_instruction* item_from_top(int32_t n) const;

  std::vector<taicpu_wasm_structured_instruction*> items;
};

enum TAsmMapFuncResultType : uint8_t { amfrtNoChange, amfrtNewAi, amfrtNewList, amfrtDeleteAi };

// What a walk callback answers for an item: keep it, replace it by one
// item or by a list of items (the list is emptied and freed by the walk),
// or take it out.  Items taken out are the callback's to dispose of.
struct TAsmMapFuncResult {
  TAsmMapFuncResultType result_kind = amfrtNoChange;
  union {
    tai* new_item = nullptr;
    TAsmList* new_list;
  };
};

using TAsmMapFunc = std::function<TAsmMapFuncResult(tai* item, twasmstruc_stack& stack)>;
// Makes a new local of the type and answers its index.
using TWasmLocalAllocator = std::function<int32_t(TWasmBasicType type)>;

class taicpu_wasm_structured_instruction : public tai {
public:
  explicit taicpu_wasm_structured_instruction(taiwstype kind_of_structure)
      : tai(ait_wasm_structured_instruction), structure_kind(kind_of_structure) {}

  // Pushes the construct, walks its inner lists and pops it.
  virtual void map_over_contents(const TAsmMapFunc& callback, twasmstruc_stack& stack);
  // Appends the flat form to the list, moving the inner lists' items and
  // the kept instructions out.
  virtual void flatten_into_list(TAsmList& list);

  // The construct's branch label, made on the first request (a new jump
  // label of the current assembler data).  A branch to it leaves the
  // construct; for a loop it is placed at the loop's start.
  TAsmLabel* exit_label();

  TAsmLabel* exit_asm_label = nullptr;  // owned by the assembler data
  bool exit_label_used = false;
  taiwstype structure_kind;

protected:
  taicpu_wasm_structured_instruction(const taicpu_wasm_structured_instruction&) = default;
  // Appends the label item of the branch label when it was requested.
  void append_exit_label(TAsmList& list) const;
};

class tai_wasmstruc_if : public taicpu_wasm_structured_instruction {
public:
  // Reads the then part and the else part from the head of the flat list.
  tai_wasmstruc_if(taicpu* opening, TAsmList& flat);
  ~tai_wasmstruc_if() override;
  TLinkedListItem* make_copy() const override;
  void map_over_contents(const TAsmMapFunc& callback, twasmstruc_stack& stack) override;
  void flatten_into_list(TAsmList& list) override;
  // Appends the branch form: values go through new locals from the
  // allocator, the parts are joined by labels and branches.
  void lower_to_branches(TAsmList& output, const TWasmLocalAllocator& allocate_local);

  std::unique_ptr<taicpu> if_instruction;
  std::unique_ptr<TAsmList> then_list;
  std::unique_ptr<TAsmList> else_list;  // nil without an a_else

protected:
  tai_wasmstruc_if(const tai_wasmstruc_if& other);
};

class tai_wasmstruc_block : public taicpu_wasm_structured_instruction {
public:
  tai_wasmstruc_block(taicpu* opening, TAsmList& flat);
  ~tai_wasmstruc_block() override;
  TLinkedListItem* make_copy() const override;
  void map_over_contents(const TAsmMapFunc& callback, twasmstruc_stack& stack) override;
  void flatten_into_list(TAsmList& list) override;

  std::unique_ptr<taicpu> block_instruction;
  std::unique_ptr<TAsmList> inner_list;

protected:
  tai_wasmstruc_block(const tai_wasmstruc_block& other);
};

class tai_wasmstruc_loop : public taicpu_wasm_structured_instruction {
public:
  tai_wasmstruc_loop(taicpu* opening, TAsmList& flat);
  ~tai_wasmstruc_loop() override;
  TLinkedListItem* make_copy() const override;
  void map_over_contents(const TAsmMapFunc& callback, twasmstruc_stack& stack) override;
  void flatten_into_list(TAsmList& list) override;
  // Appends the branch label's item, the body and a branch back to it.
  void lower_to_branches(TAsmList& output);

  std::unique_ptr<taicpu> loop_instruction;
  std::unique_ptr<TAsmList> inner_list;

protected:
  tai_wasmstruc_loop(const tai_wasmstruc_loop& other);
};

class tai_wasmstruc_try_table : public taicpu_wasm_structured_instruction {
public:
  tai_wasmstruc_try_table(taicpu* opening, TAsmList& flat);
  ~tai_wasmstruc_try_table() override;
  TLinkedListItem* make_copy() const override;
  // The catch clauses first, with the stack as it is outside the
  // construct; then the body inside it.
  void map_over_contents(const TAsmMapFunc& callback, twasmstruc_stack& stack) override;
  void flatten_into_list(TAsmList& list) override;

  std::unique_ptr<taicpu> try_table_instruction;  // its catch clauses stay in its own list
  std::unique_ptr<TAsmList> inner_list;

protected:
  tai_wasmstruc_try_table(const tai_wasmstruc_try_table& other);
};

// The two legacy try forms share the try list.
class tai_wasmstruc_legacy_try : public taicpu_wasm_structured_instruction {
public:
  tai_wasmstruc_legacy_try(taiwstype kind_of_structure, std::unique_ptr<TAsmList> body)
      : taicpu_wasm_structured_instruction(kind_of_structure), try_list(std::move(body)) {}

  std::unique_ptr<TAsmList> try_list;

protected:
  tai_wasmstruc_legacy_try(const tai_wasmstruc_legacy_try& other);
};

// One catch clause of a legacy try: the a_legacy_catch with its tag and
// the clause's code.
struct tai_wasmstruc_legacy_catch_clause {
  std::unique_ptr<taicpu> catch_instruction;
  std::unique_ptr<TAsmList> catch_list;
};

class tai_wasmstruc_legacy_try_catch : public tai_wasmstruc_legacy_try {
public:
  // The try list is read; `terminator` (unlinked) ended it.  The clauses
  // are read from the head of the flat list.
  tai_wasmstruc_legacy_try_catch(taicpu* terminator, std::unique_ptr<TAsmList> body,
                                 TAsmList& flat);
  ~tai_wasmstruc_legacy_try_catch() override;
  TLinkedListItem* make_copy() const override;
  void map_over_contents(const TAsmMapFunc& callback, twasmstruc_stack& stack) override;
  void flatten_into_list(TAsmList& list) override;

  std::vector<tai_wasmstruc_legacy_catch_clause> catch_clauses;
  std::unique_ptr<taicpu> catch_all_instruction;  // nil without a_legacy_catch_all
  std::unique_ptr<TAsmList> catch_all_list;       // nil without a_legacy_catch_all
  // The first catch or catch_all instruction (nil for a try without
  // either): it stays the same item through every conversion, so a
  // rethrow's target is found again after the constructs around it changed.
  const taicpu* first_catch_instruction() const;

protected:
  tai_wasmstruc_legacy_try_catch(const tai_wasmstruc_legacy_try_catch& other);
};

class tai_wasmstruc_legacy_try_delegate : public tai_wasmstruc_legacy_try {
public:
  tai_wasmstruc_legacy_try_delegate(taicpu* delegate, std::unique_ptr<TAsmList> body);
  ~tai_wasmstruc_legacy_try_delegate() override;
  TLinkedListItem* make_copy() const override;
  void map_over_contents(const TAsmMapFunc& callback, twasmstruc_stack& stack) override;
  void flatten_into_list(TAsmList& list) override;

  std::unique_ptr<taicpu> delegate_instruction;

protected:
  tai_wasmstruc_legacy_try_delegate(const tai_wasmstruc_legacy_try_delegate& other);
};

// Reads a legacy try whose a_legacy_try was taken from the flat list.
tai* read_legacy_try(TAsmList& flat);
// Takes the first item of the flat list (nil for an empty list): a
// construct's opening instruction becomes its structured item, read with
// all it holds; a separator or closing instruction is internal error
// 2023100503; any other item is returned as it is.
tai* convert_next_to_structured(TAsmList& flat);
// Moves the structured form of the whole flat list to the output list.
void convert_list_to_structured(TAsmList& flat, TAsmList& output);
void convert_list_to_structured_in_place(std::unique_ptr<TAsmList>& list);
// The reverse: every construct, nested ones too, back to its instructions.
void flatten_structured_list(TAsmList& list, TAsmList& output);
void flatten_structured_list_in_place(std::unique_ptr<TAsmList>& list);
// Offers every item, at every depth, to the callback, an item before its
// contents, with the stack of the constructs around it.
void map_over_list(TAsmList* list, const TAsmMapFunc& callback, twasmstruc_stack& stack);
void map_over_list_with_new_stack(TAsmList* list, const TAsmMapFunc& callback);

// What an export or import names: a function, a table, the memory or a
// global.
enum TImpExpType : uint8_t { ie_Func, ie_Table, ie_Memory, ie_Global };

// Exports the entity named `internal_name` under `export_name`; kept in a
// module's al_exports list.
class tai_export_name : public tai {
public:
  tai_export_name(std::string exported, std::string internal, TImpExpType what)
      : tai(ait_export_name),
        export_name(std::move(exported)),
        internal_name(std::move(internal)),
        export_kind(what) {}
  TLinkedListItem* make_copy() const override;

  std::string export_name;
  std::string internal_name;
  TImpExpType export_kind;

protected:
  tai_export_name(const tai_export_name&) = default;
};

// ---------------------------------------------------------------------------
// Module declarations

// A global and another value type given to it: a global has one type.
inline constexpr int32_t ie_wasm_global_type_changed = 2024022503;
// A global's declaration met a symbol of the name that is no WebAssembly
// global symbol.
inline constexpr int32_t ie_wasm_global_symbol_class = 2026138101;

// The assembler symbol of a WebAssembly global, which carries its value
// type (wbt_Unknown until one is recorded).
class TWasmGlobalAsmSymbol : public TAsmSymbol {
public:
  TWasmGlobalAsmSymbol(ctor_asmsym_create, TZEHashObjectList* dictionary, std::string_view name,
                       TAsmsymbind symbol_bind, TAsmsymtype symbol_type)
      : TAsmSymbol(ctor_asmsym_create{}, dictionary, name, symbol_bind, symbol_type) {}

  // Records the value type; the same type again changes nothing, another
  // one once a type is recorded is internal error 2024022503.
  void set_global_type(TWasmBasicType type);

  TWasmBasicType global_type = wbt_Unknown;

protected:
  const TAsmSymbolClass& own_class() const override;
};

extern const TAsmSymbolClass& wasm_global_asm_symbol_class;

// The value types of a routine's locals in index order, after its
// parameters.
class tai_local : public tai {
public:
  explicit tai_local(TWasmLocalsDynArray types) : tai(ait_local), locals(std::move(types)) {}
  TLinkedListItem* make_copy() const override;

  void add_local(TWasmBasicType type) { locals.push_back(type); }
  void add_locals(const TWasmLocalsDynArray& types);

  TWasmLocalsDynArray locals;

protected:
  tai_local(const tai_local&) = default;
};

struct ctor_globaltype_create_external {};
struct ctor_globaltype_create_local {};
struct ctor_globaltype_create_global {};

// A global's value type and mutability.  Each form finds or makes the
// global's symbol in the current assembler data and records the type on
// it: an external one is a reference (imported from outside the module),
// a local or global one a declaration bound AB_LOCAL or AB_GLOBAL.
class tai_globaltype : public tai {
public:
  tai_globaltype(ctor_globaltype_create_external, std::string_view name, TWasmBasicType type,
                 bool is_immutable);
  tai_globaltype(ctor_globaltype_create_local, std::string_view name, TWasmBasicType type,
                 bool is_immutable, tdef* def);
  tai_globaltype(ctor_globaltype_create_global, std::string_view name, TWasmBasicType type,
                 bool is_immutable, tdef* def);
  TLinkedListItem* make_copy() const override;

  std::string global_name;
  TWasmBasicType value_type;
  bool immutable;
  bool is_external;
  bool is_global;
  TWasmGlobalAsmSymbol* symbol;  // owned by the assembler data

protected:
  tai_globaltype(const tai_globaltype&) = default;
};

// A function's signature.  is_repeat_declaration: the item repeats at
// module level what the entry code of a routine of this module declares.
class tai_functype : public tai {
public:
  // Takes the signature over.
  tai_functype(std::string_view name, TWasmFuncType* type, bool repeat_declaration);
  // A copy holds a copy of the signature.
  TLinkedListItem* make_copy() const override;

  std::string function_name;
  std::unique_ptr<TWasmFuncType> function_type;
  bool is_repeat_declaration;

protected:
  tai_functype(const tai_functype& other);
};

// An exception tag and the value types the exception carries.
class tai_tagtype : public tai {
public:
  tai_tagtype(std::string_view name, TWasmResultType param_types)
      : tai(ait_tagtype), tag_name(name), params(std::move(param_types)) {}
  TLinkedListItem* make_copy() const override;

  std::string tag_name;
  TWasmResultType params;

protected:
  tai_tagtype(const tai_tagtype&) = default;
};

// The module a symbol is imported from.
class tai_import_module : public tai {
public:
  tai_import_module(std::string_view symbol, std::string_view module)
      : tai(ait_import_module), symbol_name(symbol), module_name(module) {}
  TLinkedListItem* make_copy() const override;

  std::string symbol_name;
  std::string module_name;

protected:
  tai_import_module(const tai_import_module&) = default;
};

// The name under which a symbol is imported.
class tai_import_name : public tai {
public:
  tai_import_name(std::string_view symbol, std::string_view name)
      : tai(ait_import_name), symbol_name(symbol), import_name(name) {}
  TLinkedListItem* make_copy() const override;

  std::string symbol_name;
  std::string import_name;

protected:
  tai_import_name(const tai_import_name&) = default;
};

#endif
