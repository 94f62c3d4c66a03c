#ifndef ZEK_OBJECTS_OGWASM_STACKGUARD_H
#define ZEK_OBJECTS_OGWASM_STACKGUARD_H

// The guard on thread stacks of a threads program that wasm-ld has linked.
//
// A thread's stack is the top of a heap block, above the thread's variables
// and a guard area; code compiled without stack checks that recurses deeper
// than that would walk down into the heap block below.  The internal linker
// prevents it by calling a setter for every change of the stack pointer;
// this pass does the same to a module wasm-ld has written:
//
// - every "global.set <stack pointer>" of a function body but the thread
//   start's own, which moves to the thread's stack (opcode 0x24 and
//   a 5-byte LEB128 index), becomes "call <setter>" of the same length
//   (0x10 and a 5-byte index), so no code offset moves and debug
//   information stays valid;
// - a mutable i32 global for the stack limit (initially the main thread's
//   limit), the setter (i32) -> (), which traps when the new stack pointer
//   lies below the limit and otherwise sets it, and a wrapper of the
//   exported "wasi_thread_start"(thread id, thread record) that loads the
//   record's stack limit into the global before it calls the original, are
//   appended, never inserted: no existing index or code offset changes, and
//   the export then names the wrapper.
//
// Every count, length and index read from the module is checked against
// the bytes that hold it before it sizes anything.

#include <cstdint>
#include <string>
#include <vector>

// The offset of the field stack_limit in the runtime library's thread
// record (TZekThread): the stack's lowest address.  The record keeps the
// field in this place.
inline constexpr uint32_t zek_thread_stack_limit_offset = 28;

// What the runtime library's layout gives the pass.
struct TWasmStackGuardLayout {
  // The limit of the main thread's stack (the end of the free low area).
  uint32_t main_stack_limit = 0;
  // The offset of the stack's lowest address in the thread record that
  // wasi_thread_start receives as its second parameter.
  uint32_t thread_limit_offset = 0;
};

enum TWasmStackGuardOutcome : uint8_t {
  // The module was rewritten.
  wsg_guarded,
  // The module parses but is not of the expected form (an imported or
  // unknown stack pointer, a stack pointer index that is not 5 bytes long,
  // no thread start export, ...): it stays unchanged.
  wsg_unexpected_form,
  // The module does not parse.
  wsg_malformed,
};

struct TWasmStackGuardResult {
  TWasmStackGuardOutcome outcome = wsg_malformed;
  // Why the module was left unchanged.
  std::string reason;
  // The rewritten module (wsg_guarded only).
  std::vector<uint8_t> module;
  // The number of global.set instructions turned into calls.
  uint32_t stack_pointer_sets = 0;
};

// Rewrites a linked module in memory.
TWasmStackGuardResult guard_wasm_thread_stacks(const std::vector<uint8_t>& module,
                                               const TWasmStackGuardLayout& layout);

// Rewrites the module file in place: the new module goes to a temporary
// file beside it, which then replaces it.  A module of an unexpected form
// stays as it is, with warning 9250; one that cannot be read, parsed or
// written is error 9251 and the answer false (the module file is removed
// when it does not parse, since it cannot be trusted).
bool guard_wasm_thread_stacks_of_file(const std::string& file_name,
                                      const TWasmStackGuardLayout& layout);

#endif
