/*
 * Rewrites a WebAssembly module so that functions other than the thread start change the stack
 * pointer through an added setter, which traps when the new value lies below the current stack's
 * limit. The limit lives in an added global: it starts as the main stack's limit, and an added
 * wrapper around the exported thread start loads the thread's own limit from the thread record.
 * The module is first read, checked and decoded, and output is written after these steps have
 * succeeded. New types, functions and globals go at the end of their sections, so existing indices
 * stay valid. One entry point works on bytes in memory, the other replaces a file in place.
 */
#include "objects/ogwasm_stackguard.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "base/cstreams.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "objects/ogleb128.h"
#include "objects/ogwasm.h"
#include "objects/ogwasm_body.h"
#include "objects/ogwasm_code.h"

namespace {

// The byte of a one-byte opcode of the table.
constexpr uint8_t code_of(TAsmOp op) { return wasm_opcode_info[op].code; }
// The largest module file the pass reads.
constexpr uint64_t max_module_size = INT32_MAX;

const char* const thread_start_name = "wasi_thread_start";
const char* const stack_pointer_name = "__stack_pointer";

void put_u8(std::vector<uint8_t>& out, uint8_t value) { out.push_back(value); }

// The value in exactly `length` bytes; false when it does not fit.
bool put_uleb_padded(std::vector<uint8_t>& out, uint64_t value, uint32_t length) {
  // Seven bits go in each byte: 200 in one byte leaves 200 >> 7 = 1 and is refused. From ten bytes
  // on any 64-bit value fits, and the test is skipped because a shift by 70 would be undefined.
  if (length == 0 || (length < 10 && (value >> (7 * length)) != 0)) return false;
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t b = value & 0x7F;
    value >>= 7;
    // The continuation bit is set on every byte but the last, even when the rest of the value is
    // zero: 3 in five bytes becomes 83 80 80 80 00.
    if (i + 1 < length) b |= 0x80;
    out.push_back(b);
  }
  return true;
}

void put_range(std::vector<uint8_t>& out, const uint8_t* in, std::size_t start, std::size_t end) {
  out.insert(out.end(), in + start, in + end);
}

// The module is read by the object reader (read_wasm_module_layout), which
// gives the places of its sections, exports and bodies; the bodies are
// decoded here, for the changes of the stack pointer.
class tstackguard {
public:
  tstackguard(tobjectreader& module, const TWasmStackGuardLayout& layout)
      : reader_(module), layout_(layout) {}
  TWasmStackGuardResult run();

private:
  // Returns false so that a check can record its outcome and stop in one return statement;
  // unexpected() works the same way.
  bool malformed(const std::string& text) {
    result_.outcome = wsg_malformed;
    result_.reason = text;
    return false;
  }
  bool unexpected(const std::string& text) {
    result_.outcome = wsg_unexpected_form;
    result_.reason = text;
    return false;
  }
  bool read_module();
  bool check_form();
  bool read_code();
  bool read_body(TWasmByteCursor& at, bool is_thread_start);
  bool signature_is(uint32_t type_index, std::initializer_list<TWasmBasicType> params,
                    std::initializer_list<TWasmBasicType> results) const;
  void write_module();

  tobjectreader& reader_;
  // Points into the reader's memory, so the reader must outlive this object.
  const uint8_t* in_ = nullptr;
  TWasmStackGuardLayout layout_;
  TWasmStackGuardResult result_;
  TWasmModuleLayout module_;

  uint32_t defined_functions_ = 0;
  uint32_t defined_globals_ = 0;
  uint32_t thread_start_function_ = 0;
  // Set by check_form() before read_code() compares global indices with it.
  int64_t stack_pointer_ = -1;
  bool has_debug_sections_ = false;

  // The code section: the count's bytes, and the bodies after it.
  const TWasmModuleLayout::tsection* code_ = nullptr;
  uint32_t code_count_length_ = 0;
  // Module offsets of the global.set opcodes of the stack pointer.
  std::vector<std::size_t> sets_;
  bool thread_start_sets_stack_pointer_ = false;
  bool unpadded_set_ = false;
};

bool tstackguard::read_module() {
  std::string reason;
  if (!read_wasm_module_layout(&reader_, module_, reason)) return malformed(reason);
  in_ = reader_.memory_bytes();
  if (in_ == nullptr) return malformed("the module is not in memory");
  // function_types and globals cover the imports first and then the module's own entries, so
  // positions in them are the indices that instructions use.
  defined_functions_ =
      static_cast<uint32_t>(module_.function_types.size()) - module_.imported_functions;
  defined_globals_ = static_cast<uint32_t>(module_.globals.size()) - module_.imported_globals;
  for (const TWasmModuleLayout::tsection& section : module_.sections)
    if (section.id == wsiCustom && section.name.starts_with(".debug_")) has_debug_sections_ = true;
  return true;
}

// Whether the module has the form the rewrite expects: the thread start
// exported with its signature, the stack pointer the first defined global,
// starting above the main stack's limit.
bool tstackguard::check_form() {
  // An imported stack pointer is ruled out first, since the steps below look for it among the
  // module's own globals.
  for (uint32_t i = 0; i < module_.imported_globals; ++i)
    if (module_.globals[i].import_name == stack_pointer_name)
      return unexpected("the stack pointer is imported");
  bool thread_start_found = false;
  for (const TWasmModuleLayout::texport& entry : module_.exports)
    if (entry.kind == 0 && entry.name == thread_start_name) {
      thread_start_found = true;
      thread_start_function_ = entry.index;
    }
  if (!thread_start_found) return unexpected("the module exports no \"wasi_thread_start\"");
  if (thread_start_function_ < module_.imported_functions)
    return unexpected("\"wasi_thread_start\" is no function of the module");
  // The wrapper takes the same two i32 values, reads the record through the second and passes both
  // on, so it depends on this exact signature.
  if (!signature_is(module_.function_types[thread_start_function_], {wbt_i32, wbt_i32}, {}))
    return unexpected("\"wasi_thread_start\" has an unexpected signature");
  // The linker makes the stack pointer the first global; the name section,
  // when it is there, says so too.
  stack_pointer_ = module_.imported_globals;
  for (const auto& [index, name] : module_.global_names)
    if (name == stack_pointer_name) {
      stack_pointer_ = index;
      break;
    }
  // The test for no defined globals also keeps the access to module_.globals below within its
  // bounds.
  if (stack_pointer_ != module_.imported_globals || defined_globals_ == 0)
    return unexpected("the stack pointer is not the module's first global");
  const TWasmModuleLayout::tglobal& first = module_.globals[module_.imported_globals];
  if (!first.is_mutable || first.type != wbt_i32)
    return unexpected("the stack pointer is not the module's first global");
  if (!first.is_i32_constant || first.value <= int64_t{layout_.main_stack_limit})
    return unexpected("the stack pointer's initial value lies below the main stack's limit");
  return true;
}

// Records the changes of the stack pointer in a body.
struct tstackpointersets : TWasmBodyVisitor {
  tstackpointersets(int64_t stack_pointer, bool is_thread_start, std::vector<std::size_t>& sets)
      : stack_pointer(stack_pointer), is_thread_start(is_thread_start), sets(sets) {}

  // Sees the decoded instructions that refer to a global. The length is that of the index: opcode
  // plus five bytes makes six, the size of the call that replaces it, so a shorter form cannot be
  // patched in place.
  bool global(const TWasmDecodedInstruction& ins, uint32_t index, uint32_t length) {
    if (ins.opcode != code_of(a_global_set) || index != stack_pointer) return true;
    // The thread start moves the stack pointer from the stack its instance
    // starts with to the thread's own stack, and back at its end: its own
    // changes are not checked.
    if (is_thread_start) {
      // Noted but not added to the sets, so write_module() leaves the instruction as it is.
      thread_start_sets = true;
    } else if (length != 5) {
      unpadded_set = true;
    } else {
      sets.push_back(ins.start);
    }
    return true;
  }

  const int64_t stack_pointer;
  const bool is_thread_start;
  // Module offsets of the global.set opcodes of the stack pointer.
  std::vector<std::size_t>& sets;
  bool thread_start_sets = false;
  bool unpadded_set = false;
};

// The finder lives for one body. Offsets go straight into the shared sets_, while its two flags
// are merged with |= so that a later body cannot clear what an earlier one found.
bool tstackguard::read_body(TWasmByteCursor& at, bool is_thread_start) {
  tstackpointersets finder(stack_pointer_, is_thread_start, sets_);
  if (decode_wasm_body(at, finder) != wbf_none) return false;
  thread_start_sets_stack_pointer_ |= finder.thread_start_sets;
  unpadded_set_ |= finder.unpadded_set;
  return true;
}

bool tstackguard::read_code() {
  code_ = module_.section(wsiCode);
  if (code_ == nullptr) return unexpected("the module has no code");
  // The bytes between the payload's start and the first entry are the encoded count; its length
  // decides later whether the bodies can keep their offsets.
  code_count_length_ = code_->entries - code_->payload;
  sets_.reserve(256);
  for (uint32_t i = 0; i < module_.bodies.size(); ++i) {
    const TWasmModuleLayout::tbody& entry = module_.bodies[i];
    TWasmByteCursor body(in_, entry.start, std::size_t{entry.start} + entry.size);
    // Bodies exist for defined functions alone: with 3 imports, body 0 belongs to function 3.
    const uint32_t function = module_.imported_functions + i;
    if (!read_body(body, function == thread_start_function_))
      return malformed("function " + std::to_string(function) + " does not decode at offset " +
                       std::to_string(body.pos()));
  }
  return true;
}

bool tstackguard::signature_is(uint32_t type_index, std::initializer_list<TWasmBasicType> params,
                               std::initializer_list<TWasmBasicType> results) const {
  // An index past the end matches no signature, which protects the access below.
  if (type_index >= module_.types.size()) return false;
  const TWasmFuncType& type = *module_.types[type_index];
  return std::equal(type.params.begin(), type.params.end(), params.begin(), params.end()) &&
         std::equal(type.results.begin(), type.results.end(), results.begin(), results.end());
}

TWasmStackGuardResult tstackguard::run() {
  // The order matters: the form check needs the layout, and the decoding needs the stack pointer's
  // index and the thread start's index from the form check. The first failure has already filled
  // in the outcome and the reason.
  if (!read_module() || !check_form() || !read_code()) return std::move(result_);
  if (unpadded_set_) {
    unexpected("a change of the stack pointer is not 6 bytes long");
    return std::move(result_);
  }
  if (!thread_start_sets_stack_pointer_) {
    unexpected("\"wasi_thread_start\" sets no stack pointer");
    return std::move(result_);
  }
  // Two functions will be added. In a one-byte count, 125 bodies become 127 and still fit, while
  // 126 become 128 and need a second byte. Five bytes hold any 32-bit count.
  const uint64_t code_count = module_.bodies.size();
  if (has_debug_sections_ && code_count_length_ < 5 &&
      (code_count + 2) >> (7 * code_count_length_) != 0) {
    // The count would grow by a byte and move every code offset that the
    // debug information holds.
    unexpected("the code count would grow");
    return std::move(result_);
  }
  write_module();
  result_.outcome = wsg_guarded;
  result_.stack_pointer_sets = static_cast<uint32_t>(sets_.size());
  return std::move(result_);
}

// Copies the sections in their order and rebuilds those that gain or change entries. Relies on the
// checks in run() and cannot report a failure itself.
void tstackguard::write_module() {
  std::vector<uint8_t>& out = result_.module;
  out.reserve(static_cast<std::size_t>(reader_.total_size()) + 256);
  // The magic number and the version, which come before the first section.
  put_range(out, in_, 0, 8);

  const auto function_count = static_cast<uint32_t>(module_.function_types.size());
  // The new functions follow the existing ones: with 3 imports and 10 defined functions, the
  // setter is 13 and the wrapper 14. Their types and bodies must be appended in this same order.
  const uint32_t setter = function_count;
  const uint32_t wrapper = function_count + 1;
  const auto limit_global = static_cast<uint32_t>(module_.globals.size());
  const auto sp = static_cast<uint32_t>(stack_pointer_);
  const uint32_t thread_start_type = module_.function_types[thread_start_function_];
  const auto type_count = static_cast<uint32_t>(module_.types.size());

  // An existing type with one i32 parameter and no result is reused; otherwise the index stays
  // type_count, which is where the type section appends the new one.
  uint32_t setter_type = type_count;
  for (uint32_t i = 0; i < type_count; ++i)
    if (signature_is(i, {wbt_i32}, {})) {
      setter_type = i;
      break;
    }
  const bool new_type = setter_type == type_count;

  const uint8_t i32_byte = wasm_value_type_byte(wbt_i32);
  std::vector<uint8_t> payload;
  // A section's size comes before its contents, so the contents are gathered in payload first.
  // Clearing it readies it for the next section.
  const auto emit_section = [&](uint8_t id) {
    put_u8(out, id);
    put_uleb(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    payload.clear();
  };

  // The type, function, global, export and code sections are there: the
  // checks above found the thread start, its type, the stack pointer and
  // the code.
  for (const TWasmModuleLayout::tsection& section : module_.sections) {
    switch (section.id) {
      case wsiType:
        put_uleb(payload, type_count + (new_type ? 1 : 0));
        put_range(payload, in_, section.entries, section.end);
        if (new_type)
          payload.insert(payload.end(), {wasm_function_type_form, 0x01, i32_byte, 0x00});
        emit_section(section.id);
        break;
      case wsiFunction:
        put_uleb(payload, defined_functions_ + 2);
        put_range(payload, in_, section.entries, section.end);
        // These two entries pair by position with the setter's and the wrapper's bodies at the end
        // of the code section.
        put_uleb(payload, setter_type);
        put_uleb(payload, thread_start_type);
        emit_section(section.id);
        break;
      case wsiGlobal:
        put_uleb(payload, defined_globals_ + 1);
        put_range(payload, in_, section.entries, section.end);
        payload.insert(payload.end(), {i32_byte, 0x01});  // mutable
        put_opcode(payload, a_i32_const);
        // This start value serves the main thread. i32.const takes a signed number, so the cast
        // keeps the 32 bits, which the setter compares as unsigned.
        put_sleb(payload, static_cast<int32_t>(layout_.main_stack_limit));
        put_opcode(payload, a_end_block);
        emit_section(section.id);
        break;
      case wsiExport:
        put_uleb(payload, module_.exports.size());
        for (std::size_t i = 0; i < module_.exports.size(); ++i) {
          const TWasmModuleLayout::texport& entry = module_.exports[i];
          // The name and the kind are copied as they are and the index is encoded again. The
          // export thus leads to the wrapper, while calls inside the module still reach the
          // original function.
          put_range(payload, in_, entry.start, entry.index_offset);
          put_uleb(payload, entry.kind == 0 && entry.name == thread_start_name ? wrapper
                                                                               : entry.index);
        }
        emit_section(section.id);
        break;
      case wsiCode: {
        // Keeping the count's length keeps the bodies at their offsets within the section. When
        // the new count does not fit, the shortest form is used; run() lets this happen only in a
        // module without debug sections.
        if (!put_uleb_padded(payload, uint64_t{defined_functions_} + 2, code_count_length_))
          put_uleb(payload, uint64_t{defined_functions_} + 2);
        const std::size_t bodies_out = payload.size();
        put_range(payload, in_, section.entries, section.end);
        // global.set <sp> -> call <setter>, both six bytes.
        for (const std::size_t set : sets_) {
          // Turns a module offset into a payload offset: with entries at 1000, a set at 1040 and a
          // five-byte count, the opcode is at 5 + 40 = 45.
          const std::size_t at = bodies_out + (set - section.entries);
          payload[at] = code_of(a_call);
          uint32_t value = setter;
          for (int32_t k = 1; k <= 5; ++k) {
            // The index is padded to five bytes so that body sizes and branches stay valid: setter
            // 300 becomes AC 82 80 80 00. The call pops one i32 and pushes nothing, just as
            // global.set does.
            payload[at + k] = static_cast<uint8_t>((value & 0x7F) | (k < 5 ? 0x80 : 0));
            value >>= 7;
          }
        }
        // The setter: trap below the limit, else set the stack pointer.
        std::vector<uint8_t> body{0x00};  // no locals
        const auto op_index = [&body](TAsmOp op, uint64_t index) {
          put_opcode(body, op);
          put_uleb(body, index);
        };
        // This body is appended after the patching loop, so its own global.set stays; turned into
        // a call, it would call itself without end.
        op_index(a_local_get, 0);
        op_index(a_global_get, limit_global);
        // The comparison is strict: with a limit of 1024, 1023 traps and 1024 is stored. The trap
        // comes before the global changes.
        put_opcode(body, a_i32_lt_u);
        put_opcode(body, a_if);
        put_u8(body, wasm_empty_block_type);
        put_opcode(body, a_unreachable);
        put_opcode(body, a_end_if);
        op_index(a_local_get, 0);
        op_index(a_global_set, sp);
        put_opcode(body, a_end_function);
        // The size counts the locals byte and the code, not the size field itself, so the body has
        // to be complete first.
        put_uleb(payload, body.size());
        payload.insert(payload.end(), body.begin(), body.end());
        // The thread start's wrapper: the record's stack limit into the
        // limit global, then the original.
        body = {0x00};  // no locals
        // Local 1 is the pointer to the thread record. The limit must be stored before the
        // original runs, because the functions it calls already go through the setter and would
        // otherwise be measured against the main stack's limit.
        op_index(a_local_get, 1);
        // The alignment is a power of two: 2 stands for four bytes.
        op_index(a_i32_load, 2);  // alignment, then the offset
        put_uleb(body, layout_.thread_limit_offset);
        op_index(a_global_set, limit_global);
        op_index(a_local_get, 0);
        op_index(a_local_get, 1);
        op_index(a_call, thread_start_function_);
        put_opcode(body, a_end_function);
        put_uleb(payload, body.size());
        payload.insert(payload.end(), body.begin(), body.end());
        emit_section(section.id);
        break;
      }
      default:
        // Copied whole, header included. Indices in such sections, for example in the name
        // section, still hold because nothing existing was renumbered.
        put_range(out, in_, section.start, section.end);
        break;
    }
  }
}

TWasmStackGuardResult guard_module(tobjectreader& reader, const TWasmStackGuardLayout& layout) {
  return tstackguard(reader, layout).run();
}

}  // namespace

TWasmStackGuardResult guard_wasm_thread_stacks(const std::vector<uint8_t>& module,
                                               const TWasmStackGuardLayout& layout) {
  tobjectreader reader{ctor_objreader_create{}};
  if (!reader.open_bytes("module", module)) {
    TWasmStackGuardResult result;
    result.reason = "the module is too large";
    return result;
  }
  return guard_module(reader, layout);
}

// Returns true when the file was guarded, and also when its form was unexpected and it was left
// unchanged with a message. Returns false after reporting a failure.
bool guard_wasm_thread_stacks_of_file(const std::string& file_name,
                                      const TWasmStackGuardLayout& layout) {
  namespace fs = std::filesystem;
  const auto failed = [&](const std::string& reason) {
    emit_message_2args(msg_exec_thread_stack_guard_failed, file_name, reason);
    return false;
  };
  std::error_code error;
  const uintmax_t size = fs::file_size(file_name, error);
  if (error) return failed(error.message());
  // Checked before the buffer is allocated.
  if (size > max_module_size) return failed("the module is too large");
  std::vector<uint8_t> module(static_cast<std::size_t>(size));
  {
    // The inner block closes the file before it is removed or replaced, which some systems refuse
    // while it is open.
    std::ifstream in(file_name, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(module.data()), static_cast<std::streamsize>(size)))
      return failed("the module cannot be read");
  }
  tobjectreader reader{ctor_objreader_create{}};
  if (!reader.open_bytes(file_name, std::move(module))) return failed("the module is too large");
  TWasmStackGuardResult result = guard_module(reader, layout);
  // The rewritten module is in the result's own vector, so the input can be let go before writing.
  reader.release_file();
  switch (result.outcome) {
    case wsg_unexpected_form:
      // Not a failure: the module stays usable without the guard, and the message gives the
      // reason.
      emit_message_2args(msg_exec_thread_stacks_unguarded, file_name, result.reason);
      return true;
    case wsg_malformed:
      // A module that does not decode is deleted, so it is not left behind as output after the
      // failure.
      fs::remove(file_name, error);
      return failed(result.reason);
    case wsg_guarded:
      break;
  }
  // A name of its own beside the module, never a file the compile reads.
  const std::string temporary = staged_output_name(file_name);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(result.module.data()),
              static_cast<std::streamsize>(result.module.size()));
    // Closing flushes the buffered bytes, so a late write error, such as a full disk, shows up in
    // the test below.
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      return failed("the module cannot be written");
    }
  }
  // The new file would otherwise have default permissions and lose, for example, an execute bit.
  // An error here does not stop the replacement, since the rename sets the error code anew.
  const fs::perms permissions = fs::status(file_name, error).permissions();
  if (!error) fs::permissions(temporary, permissions, error);
  // The module is replaced only once the new one is completely written, so a failed write leaves
  // the old file in place.
  fs::rename(temporary, file_name, error);
  if (error) {
    // Saved first, because the removal below overwrites the error code.
    const std::string reason = error.message();
    fs::remove(temporary, error);
    return failed(reason);
  }
  return true;
}
