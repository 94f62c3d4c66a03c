#ifndef ZEK_WASM_TGCPU_H
#define ZEK_WASM_TGCPU_H

// Temporaries on WebAssembly.  A routine keeps its scalar temporaries in
// locals and its memory frame in the linear memory below
// "__stack_pointer".  The temp generator turns the register allocator's
// temporaries, those of WebAssembly reference types and the frame-pointer
// and base-pointer cells into locals; every other temporary lives in the
// memory frame as on any target.  Freed locals are reused per value type.
//
// A temporary in a local is named by a local reference: base
// localsstackptr, the displacement is the local's index.
//
//   treference ref;
//   current_temp_generator->reserve_temp(list, s32inttype, 4, tt_regallocator, ref);
//   // ref.base_register == NR_LOCAL_STACK_POINTER_REG, ref.displacement == index
//   current_temp_generator->give_back_temp(list, ref);
//
// wasm_type_of_def, the value type of a definition, is defined here and
// declared in wasm/wasmtypes.h, where the symbol table reaches it too.

#include <array>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "asmlists/cgbase.h"
#include "base/clists.h"
#include "codegen/tgobj.h"
#include "wasm/wasmtypes.h"

class TAsmList;
class tdef;
class tsym;

// Internal errors: a register-allocator temporary, a temporary or a local
// variable of a WebAssembly reference type, for a def without value type.
inline constexpr int32_t ie_wasm_regallocator_temp_without_type = 2020121801;
inline constexpr int32_t ie_wasm_reference_temp_without_type = 2023060701;
inline constexpr int32_t ie_wasm_reference_local_without_type = 2023060703;

// Internal errors of the routine entry and exit (thlcgwasm): the operand
// stack not empty at the exit actions; the routine, the temp generator or
// the routine record of another class than this target's; a routine record
// without raise label in the branchful exception mode.
inline constexpr int32_t ie_wasm_stack_not_empty_at_exit = 2021091801;
inline constexpr int32_t ie_wasm_routine_class = 2026140801;
inline constexpr int32_t ie_wasm_temp_generator_class = 2026140802;
inline constexpr int32_t ie_wasm_procinfo_class = 2026140803;
inline constexpr int32_t ie_wasm_no_raise_label = 2026140804;

// One local of a routine.
class TWasmLocal : public TZEObject {
public:
  TWasmLocal(TWasmBasicType type, int32_t index);

  bool in_use = false;    // holds a live temporary
  bool no_reuse = false;  // never handed out again
  int32_t local_index;
  TWasmBasicType value_type;
  TWasmLocal* next_of_type = nullptr;    // same type, creation order
  TWasmLocal* next_allocated = nullptr;  // any type, creation order
};

// The locals of one routine beyond its parameters; owns them.  The
// creation-order chain holds the consecutive indices from the first index
// up to next_index - 1, in chain order, which is the order in which the
// routine declares them.
class TWasmLocalVars : public TZEObject {
public:
  explicit TWasmLocalVars(int32_t first_index = 0);
  ~TWasmLocalVars() override;
  TWasmLocalVars(const TWasmLocalVars&) = delete;
  TWasmLocalVars& operator=(const TWasmLocalVars&) = delete;

  // The index of a new local marked no_reuse.
  int32_t allocate_permanent_local(TWasmBasicType type);
  // Frees the local of that index; nothing when no local has it.
  void release_local(int32_t index);

  TWasmLocal* last_allocated = nullptr;
  std::array<TWasmLocal*, wasm_basic_type_count> first_of_type{};
  TWasmLocal* first_allocated = nullptr;
  int32_t next_index;

private:
  friend int32_t alloc_wasm_local(TWasmLocalVars& locals, TWasmBasicType type);
  TWasmLocal* append_local(TWasmBasicType type);

  // The locals by index less the first one's index, the last of each type's
  // chain, and per type the indices of the locals that may be handed out
  // again (the lowest on top, which is the first such local of the chain),
  // so that a routine with many live locals takes no walks of the chains.
  std::vector<TWasmLocal*> by_position_;
  int32_t first_local_index_ = 0;
  std::array<TWasmLocal*, wasm_basic_type_count> last_of_type_{};
  std::array<std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>>,
             wasm_basic_type_count>
      free_indices_;
};

// The index of a free local of the type: the first freed one that may be
// reused, else a new one.
int32_t alloc_wasm_local(TWasmLocalVars& locals, TWasmBasicType type);

class ttgwasm : public ttgobj {
public:
  explicit ttgwasm(ctor_tg_create = {});
  ~ttgwasm() override;

  // The memory temps start there, and the next local gets `first_index`.
  void start_temps_at(int32_t first_index) override;
  // A local for a register-allocator temporary (the def must have a value
  // type: internal error 2020121801) and for a def of a WebAssembly
  // reference type (2023060701); every other temporary in memory.
  void reserve_temp(TAsmList* list, tdef* def, int32_t size, ttemptype kind,
                    treference& reference) override;
  // A local reference frees its local; any other goes to the memory temps.
  void give_back_temp(TAsmList* list, const treference& reference) override;
  // A local for a def of a WebAssembly reference type (internal error
  // 2023060703 without a value type); otherwise in memory.
  void reserve_local_variable_temp(TAsmList* list, int32_t size, int32_t requested_alignment,
                                   int32_t directive_alignment, tdef* def, tsym* sym,
                                   treference& reference) override;

  // A permanent i32 local for the frame pointer and for the base pointer
  // (the "__stack_pointer" on entry); the reference names it.
  void allocate_frame_pointer_local(TAsmList* list, treference& reference);
  void allocate_base_pointer_local(TAsmList* list, treference& reference);

  // The local reference of the local with that index.
  static void set_local_reference(treference& reference, int32_t index);

  TWasmLocalVars* local_vars;

private:
  // The value type of the def the last register-allocator temporary asked
  // for: the registers of a routine ask for few defs, mostly the same one.
  const tdef* regalloc_def = nullptr;
  TWasmBasicType regalloc_type = wbt_Unknown;
};

// Whether the reference names a local (base localsstackptr, no symbol).
bool is_wasm_local_reference(const treference& reference);

// Puts ttgwasm in temp_generator_class.
void init_tgcpu();

#endif
