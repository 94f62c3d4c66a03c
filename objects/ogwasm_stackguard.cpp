#include "objects/ogwasm_stackguard.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "base/verbose.h"
#include "msgidx.h"
#include "objects/ogleb128.h"
#include "objects/ogwasm_body.h"
#include "objects/ogwasm_code.h"

namespace {

constexpr uint8_t section_custom = 0;
constexpr uint8_t section_type = 1;
constexpr uint8_t section_import = 2;
constexpr uint8_t section_function = 3;
constexpr uint8_t section_global = 6;
constexpr uint8_t section_export = 7;
constexpr uint8_t section_code = 10;
constexpr uint8_t section_last_known = 13;

constexpr uint8_t type_i32 = 0x7F;

// ref.func, which the table does not hold.
constexpr uint8_t ref_func_code = 0xD2;
// The byte of a one-byte opcode of the table.
constexpr uint8_t code_of(TAsmOp op) { return wasm_opcode_info[op].code; }
// The largest module file the pass reads.
constexpr uint64_t max_module_size = uint64_t{1} << 31;

const char* const thread_start_name = "wasi_thread_start";
const char* const stack_pointer_name = "__stack_pointer";

struct tsectionrange {
  bool present = false;
  std::size_t start = 0;  // the id byte
  std::size_t payload = 0;
  std::size_t end = 0;
};

struct tfunctype {
  std::size_t params = 0;  // offset of the parameter bytes
  uint32_t param_count = 0;
  std::size_t results = 0;
  uint32_t result_count = 0;
};

void put_u8(std::vector<uint8_t>& out, uint8_t value) { out.push_back(value); }

// The value in exactly `length` bytes; false when it does not fit.
bool put_uleb_padded(std::vector<uint8_t>& out, uint64_t value, uint32_t length) {
  if (length == 0 || (length < 10 && (value >> (7 * length)) != 0)) return false;
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t b = value & 0x7F;
    value >>= 7;
    if (i + 1 < length) b |= 0x80;
    out.push_back(b);
  }
  return true;
}

void put_range(std::vector<uint8_t>& out, const std::vector<uint8_t>& in, std::size_t start,
               std::size_t end) {
  out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(start),
             in.begin() + static_cast<std::ptrdiff_t>(end));
}

class tstackguard {
public:
  tstackguard(const std::vector<uint8_t>& module, const TWasmStackGuardLayout& layout)
      : in_(module), layout_(layout) {}
  TWasmStackGuardResult run();

private:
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
  TWasmByteCursor payload_of(const tsectionrange& range) const {
    return TWasmByteCursor(in_.data(), range.payload, range.end);
  }
  bool read_sections();
  bool read_types();
  bool read_imports();
  bool read_functions();
  bool read_globals();
  bool read_constant_expression(TWasmByteCursor& at, bool& is_i32_const, int64_t& value);
  bool read_exports();
  // Sets stack_pointer_ from the "name" section's global names, when they
  // name it; a name section that does not parse is ignored.
  void read_global_names();
  bool read_code();
  bool read_body(TWasmByteCursor& at, bool is_thread_start);
  bool signature_is(uint32_t type_index, std::initializer_list<uint8_t> params,
                    std::initializer_list<uint8_t> results) const;
  void write_module();

  const std::vector<uint8_t>& in_;
  TWasmStackGuardLayout layout_;
  TWasmStackGuardResult result_;

  tsectionrange sections_[section_last_known + 1];
  std::size_t name_section_payload_ = 0;
  std::size_t name_section_end_ = 0;
  bool has_name_section_ = false;
  bool has_debug_sections_ = false;

  std::vector<tfunctype> types_;
  uint32_t imported_functions_ = 0;
  uint32_t imported_globals_ = 0;
  std::vector<uint32_t> function_types_;  // of the defined functions
  uint32_t defined_globals_ = 0;
  // Of the first defined global.
  bool first_global_is_mutable_i32_ = false;
  bool first_global_init_known_ = false;
  int64_t first_global_init_ = 0;
  // The export entries' count and the function export of the thread start.
  uint32_t export_count_ = 0;
  bool thread_start_found_ = false;
  uint32_t thread_start_function_ = 0;
  int64_t stack_pointer_ = -1;
  bool stack_pointer_named_ = false;

  // The code section: the count's bytes, and the bodies after it.
  uint32_t code_count_ = 0;
  uint32_t code_count_length_ = 0;
  std::size_t bodies_start_ = 0;
  // Module offsets of the global.set opcodes of the stack pointer.
  std::vector<std::size_t> sets_;
  bool thread_start_sets_stack_pointer_ = false;
  bool unpadded_set_ = false;
};

bool tstackguard::read_sections() {
  if (in_.size() < 8 || in_[0] != 0x00 || in_[1] != 0x61 || in_[2] != 0x73 || in_[3] != 0x6D)
    return malformed("no WebAssembly module");
  if (in_[4] != 1 || in_[5] != 0 || in_[6] != 0 || in_[7] != 0)
    return malformed("unknown module version");
  TWasmByteCursor at(in_.data(), 8, in_.size());
  while (!at.at_end()) {
    const std::size_t start = at.pos();
    uint8_t id = 0;
    uint32_t size = 0;
    if (!at.byte(id) || !at.uleb32(size) || size > at.left())
      return malformed("section at offset " + std::to_string(start) + " exceeds the file");
    const std::size_t payload = at.pos();
    const std::size_t end = payload + size;
    if (id == section_custom) {
      TWasmByteCursor name_at(in_.data(), payload, end);
      std::string_view name;
      if (!name_at.name(name))
        return malformed("custom section at offset " + std::to_string(start) + " has a bad name");
      if (name == "name") {
        has_name_section_ = true;
        name_section_payload_ = name_at.pos();
        name_section_end_ = end;
      } else if (name.substr(0, 7) == ".debug_") {
        has_debug_sections_ = true;
      }
    } else if (id <= section_last_known) {
      if (sections_[id].present)
        return malformed("section " + std::to_string(id) + " appears twice");
      sections_[id] = tsectionrange{true, start, payload, end};
    } else {
      return malformed("unknown section id " + std::to_string(id));
    }
    at.skip(size);
  }
  return true;
}

bool tstackguard::read_types() {
  if (!sections_[section_type].present) return true;
  TWasmByteCursor at = payload_of(sections_[section_type]);
  uint32_t count = 0;
  if (!at.count(count, 3)) return malformed("bad type count");
  types_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t form = 0;
    if (!at.byte(form)) return malformed("bad type entry");
    if (form != 0x60) return unexpected("a type that is no function type");
    tfunctype& type = types_[i];
    if (!at.uleb32(type.param_count) || type.param_count > at.left()) return malformed("bad type entry");
    type.params = at.pos();
    at.skip(type.param_count);
    if (!at.uleb32(type.result_count) || type.result_count > at.left()) return malformed("bad type entry");
    type.results = at.pos();
    at.skip(type.result_count);
  }
  if (!at.at_end()) return malformed("bad type section size");
  return true;
}

bool tstackguard::read_imports() {
  if (!sections_[section_import].present) return true;
  TWasmByteCursor at = payload_of(sections_[section_import]);
  uint32_t count = 0;
  if (!at.count(count, 4)) return malformed("bad import count");
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view module_name;
    std::string_view field_name;
    uint8_t kind = 0;
    if (!at.name(module_name) || !at.name(field_name) || !at.byte(kind))
      return malformed("bad import entry");
    uint32_t index = 0;
    uint64_t wide = 0;
    uint8_t b = 0;
    bool ok = true;
    const auto limits = [&] {
      uint8_t flags = 0;
      if (!at.byte(flags) || !at.uleb(wide, 64)) return false;
      return (flags & 1) == 0 || at.uleb(wide, 64);
    };
    switch (kind) {
      case 0:  // function
        ok = at.uleb32(index) && index < types_.size();
        ++imported_functions_;
        break;
      case 1:  // table
        ok = at.byte(b) && limits();
        break;
      case 2:  // memory
        ok = limits();
        break;
      case 3:  // global
        ok = at.byte(b) && at.byte(b);
        if (field_name == stack_pointer_name) return unexpected("the stack pointer is imported");
        ++imported_globals_;
        break;
      case 4:  // tag
        ok = at.byte(b) && at.uleb32(index);
        break;
      default:
        return malformed("unknown import kind " + std::to_string(kind));
    }
    if (!ok) return malformed("bad import entry");
  }
  if (!at.at_end()) return malformed("bad import section size");
  return true;
}

bool tstackguard::read_functions() {
  if (!sections_[section_function].present) return true;
  TWasmByteCursor at = payload_of(sections_[section_function]);
  uint32_t count = 0;
  if (!at.count(count, 1)) return malformed("bad function count");
  function_types_.resize(count);
  for (uint32_t i = 0; i < count; ++i)
    if (!at.uleb32(function_types_[i]) || function_types_[i] >= types_.size())
      return malformed("bad function entry");
  if (!at.at_end()) return malformed("bad function section size");
  return true;
}

bool tstackguard::read_constant_expression(TWasmByteCursor& at, bool& is_i32_const, int64_t& value) {
  uint32_t instructions = 0;
  uint8_t first = 0;
  for (;; ++instructions) {
    uint8_t op = 0;
    if (!at.byte(op)) return false;
    if (instructions == 0) first = op;
    uint64_t wide = 0;
    int64_t signed_value = 0;
    bool ok = true;
    switch (op) {
      case code_of(a_end_block):
        is_i32_const = instructions == 1 && first == code_of(a_i32_const);
        return true;
      case code_of(a_i32_const):
        ok = at.sleb(signed_value, 32);
        if (instructions == 0) value = signed_value;
        break;
      case code_of(a_i64_const):
        ok = at.sleb(signed_value, 64);
        break;
      case code_of(a_f32_const):
        ok = at.skip(4);
        break;
      case code_of(a_f64_const):
        ok = at.skip(8);
        break;
      case code_of(a_global_get):
      case ref_func_code:
        ok = at.uleb(wide, 32);
        break;
      case code_of(a_ref_null_funcref):
        ok = at.sleb(signed_value, 33);
        break;
      case code_of(a_i32_add): case code_of(a_i32_sub): case code_of(a_i32_mul):
      case code_of(a_i64_add): case code_of(a_i64_sub): case code_of(a_i64_mul):
        break;
      default:
        return false;
    }
    if (!ok) return false;
  }
}

bool tstackguard::read_globals() {
  if (!sections_[section_global].present) return true;
  TWasmByteCursor at = payload_of(sections_[section_global]);
  if (!at.count(defined_globals_, 3)) return malformed("bad global count");
  for (uint32_t i = 0; i < defined_globals_; ++i) {
    uint8_t type = 0;
    uint8_t mutability = 0;
    if (!at.byte(type) || !at.byte(mutability)) return malformed("bad global entry");
    bool is_i32_const = false;
    int64_t value = 0;
    if (!read_constant_expression(at, is_i32_const, value))
      return malformed("bad initial value of global " + std::to_string(imported_globals_ + i));
    if (i == 0) {
      first_global_is_mutable_i32_ = type == type_i32 && mutability == 1;
      first_global_init_known_ = is_i32_const;
      first_global_init_ = value;
    }
  }
  if (!at.at_end()) return malformed("bad global section size");
  return true;
}

bool tstackguard::read_exports() {
  if (!sections_[section_export].present) return true;
  TWasmByteCursor at = payload_of(sections_[section_export]);
  if (!at.count(export_count_, 3)) return malformed("bad export count");
  for (uint32_t i = 0; i < export_count_; ++i) {
    std::string_view name;
    uint8_t kind = 0;
    uint32_t index = 0;
    if (!at.name(name) || !at.byte(kind) || !at.uleb32(index)) return malformed("bad export entry");
    if (kind == 0 && name == thread_start_name) {
      thread_start_found_ = true;
      thread_start_function_ = index;
    }
  }
  if (!at.at_end()) return malformed("bad export section size");
  return true;
}

void tstackguard::read_global_names() {
  if (!has_name_section_) return;
  TWasmByteCursor at(in_.data(), name_section_payload_, name_section_end_);
  while (!at.at_end()) {
    uint8_t id = 0;
    uint32_t size = 0;
    if (!at.byte(id) || !at.uleb32(size) || size > at.left()) return;
    TWasmByteCursor sub(in_.data(), at.pos(), at.pos() + size);
    at.skip(size);
    if (id != 7) continue;  // global names
    uint32_t count = 0;
    if (!sub.count(count, 2)) return;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t index = 0;
      std::string_view name;
      if (!sub.uleb32(index) || !sub.name(name)) return;
      if (name == stack_pointer_name) {
        stack_pointer_ = index;
        stack_pointer_named_ = true;
        return;
      }
    }
  }
}

// Records the changes of the stack pointer in a body.
struct tstackpointersets : TWasmBodyVisitor {
  tstackpointersets(int64_t stack_pointer, bool is_thread_start, std::vector<std::size_t>& sets)
      : stack_pointer(stack_pointer), is_thread_start(is_thread_start), sets(sets) {}

  bool global(const TWasmDecodedInstruction& ins, uint32_t index, uint32_t length) {
    if (ins.opcode != code_of(a_global_set) || index != stack_pointer) return true;
    // The thread start moves the stack pointer from the stack its instance
    // starts with to the thread's own stack, and back at its end: its own
    // changes are not checked.
    if (is_thread_start) {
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

bool tstackguard::read_body(TWasmByteCursor& at, bool is_thread_start) {
  tstackpointersets finder(stack_pointer_, is_thread_start, sets_);
  if (decode_wasm_body(at, finder) != wbf_none) return false;
  thread_start_sets_stack_pointer_ |= finder.thread_start_sets;
  unpadded_set_ |= finder.unpadded_set;
  return true;
}

bool tstackguard::read_code() {
  if (!sections_[section_code].present) return unexpected("the module has no code");
  TWasmByteCursor at = payload_of(sections_[section_code]);
  if (!at.uleb32(code_count_, &code_count_length_) || uint64_t{code_count_} > at.left())
    return malformed("bad code count");
  if (code_count_ != function_types_.size())
    return malformed("the code count differs from the function count");
  bodies_start_ = at.pos();
  sets_.reserve(256);
  for (uint32_t i = 0; i < code_count_; ++i) {
    uint32_t size = 0;
    if (!at.uleb32(size) || size > at.left())
      return malformed("body of function " + std::to_string(imported_functions_ + i) +
                       " exceeds the code section");
    TWasmByteCursor body(in_.data(), at.pos(), at.pos() + size);
    const bool is_thread_start = imported_functions_ + i == thread_start_function_;
    if (!read_body(body, is_thread_start))
      return malformed("function " + std::to_string(imported_functions_ + i) +
                       " does not decode at offset " + std::to_string(body.pos()));
    at.skip(size);
  }
  if (!at.at_end()) return malformed("bad code section size");
  return true;
}

bool tstackguard::signature_is(uint32_t type_index, std::initializer_list<uint8_t> params,
                               std::initializer_list<uint8_t> results) const {
  if (type_index >= types_.size()) return false;
  const tfunctype& type = types_[type_index];
  if (type.param_count != params.size() || type.result_count != results.size()) return false;
  std::size_t k = 0;
  for (uint8_t b : params)
    if (in_[type.params + k++] != b) return false;
  k = 0;
  for (uint8_t b : results)
    if (in_[type.results + k++] != b) return false;
  return true;
}

TWasmStackGuardResult tstackguard::run() {
  if (!read_sections() || !read_types() || !read_imports() || !read_functions() ||
      !read_globals() || !read_exports())
    return std::move(result_);
  if (!thread_start_found_) {
    unexpected("the module exports no \"wasi_thread_start\"");
    return std::move(result_);
  }
  if (thread_start_function_ < imported_functions_ ||
      thread_start_function_ - imported_functions_ >= function_types_.size()) {
    unexpected("\"wasi_thread_start\" is no function of the module");
    return std::move(result_);
  }
  const uint32_t thread_start_type = function_types_[thread_start_function_ - imported_functions_];
  if (!signature_is(thread_start_type, {type_i32, type_i32}, {})) {
    unexpected("\"wasi_thread_start\" has an unexpected signature");
    return std::move(result_);
  }
  // The linker makes the stack pointer the first global; the name section,
  // when it is there, says so too.
  read_global_names();
  if (!stack_pointer_named_) stack_pointer_ = imported_globals_;
  if (stack_pointer_ != imported_globals_ || defined_globals_ == 0 || !first_global_is_mutable_i32_) {
    unexpected("the stack pointer is not the module's first global");
    return std::move(result_);
  }
  if (!first_global_init_known_ || first_global_init_ <= int64_t{layout_.main_stack_limit}) {
    unexpected("the stack pointer's initial value lies below the main stack's limit");
    return std::move(result_);
  }
  if (!read_code()) return std::move(result_);
  if (unpadded_set_) {
    unexpected("a change of the stack pointer is not 6 bytes long");
    return std::move(result_);
  }
  if (!thread_start_sets_stack_pointer_) {
    unexpected("\"wasi_thread_start\" sets no stack pointer");
    return std::move(result_);
  }
  if (has_debug_sections_ && code_count_length_ < 5 &&
      (uint64_t{code_count_} + 2) >> (7 * code_count_length_) != 0) {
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

void tstackguard::write_module() {
  std::vector<uint8_t>& out = result_.module;
  out.reserve(in_.size() + 256);
  put_range(out, in_, 0, 8);

  const uint32_t function_count = imported_functions_ + code_count_;
  const uint32_t setter = function_count;
  const uint32_t wrapper = function_count + 1;
  const uint32_t limit_global = imported_globals_ + defined_globals_;
  const auto sp = static_cast<uint32_t>(stack_pointer_);
  const uint32_t thread_start_type = function_types_[thread_start_function_ - imported_functions_];

  uint32_t setter_type = static_cast<uint32_t>(types_.size());
  for (uint32_t i = 0; i < types_.size(); ++i)
    if (signature_is(i, {type_i32}, {})) {
      setter_type = i;
      break;
    }
  const bool new_type = setter_type == types_.size();

  std::vector<uint8_t> payload;
  const auto emit_section = [&](uint8_t id) {
    put_u8(out, id);
    put_uleb(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    payload.clear();
  };
  // The entries after a section's count.
  const auto entries_after_count = [&](const tsectionrange& range) {
    TWasmByteCursor at = payload_of(range);
    uint32_t count = 0;
    at.uleb32(count);
    return at.pos();
  };

  // The type, function, global, export and code sections are there: the
  // checks above found the thread start, its type, the stack pointer and
  // the code.
  TWasmByteCursor sections(in_.data(), 8, in_.size());
  while (!sections.at_end()) {
    const std::size_t start = sections.pos();
    uint8_t id = 0;
    uint32_t size = 0;
    sections.byte(id);
    sections.uleb32(size);
    const std::size_t end = sections.pos() + size;
    sections.skip(size);
    if (id == section_type) {
      put_uleb(payload, types_.size() + (new_type ? 1 : 0));
      put_range(payload, in_, entries_after_count(sections_[id]), end);
      if (new_type) payload.insert(payload.end(), {0x60, 0x01, type_i32, 0x00});
      emit_section(id);
    } else if (id == section_function) {
      put_uleb(payload, function_types_.size() + 2);
      put_range(payload, in_, entries_after_count(sections_[id]), end);
      put_uleb(payload, setter_type);
      put_uleb(payload, thread_start_type);
      emit_section(id);
    } else if (id == section_global) {
      put_uleb(payload, defined_globals_ + 1);
      put_range(payload, in_, entries_after_count(sections_[id]), end);
      payload.insert(payload.end(), {type_i32, 0x01});  // mutable
      put_opcode(payload, a_i32_const);
      put_sleb(payload, static_cast<int32_t>(layout_.main_stack_limit));
      put_opcode(payload, a_end_block);
      emit_section(id);
    } else if (id == section_export) {
      TWasmByteCursor at = payload_of(sections_[id]);
      uint32_t count = 0;
      at.uleb32(count);
      put_uleb(payload, count);
      for (uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = at.pos();
        std::string_view name;
        uint8_t kind = 0;
        uint32_t index = 0;
        at.name(name);
        at.byte(kind);
        const std::size_t index_at = at.pos();
        at.uleb32(index);
        put_range(payload, in_, entry, index_at);
        put_uleb(payload, kind == 0 && name == thread_start_name ? wrapper : index);
      }
      emit_section(id);
    } else if (id == section_code) {
      if (!put_uleb_padded(payload, uint64_t{code_count_} + 2, code_count_length_))
        put_uleb(payload, uint64_t{code_count_} + 2);
      const std::size_t bodies_out = payload.size();
      put_range(payload, in_, bodies_start_, end);
      // global.set <sp> -> call <setter>, both six bytes.
      for (const std::size_t set : sets_) {
        const std::size_t at = bodies_out + (set - bodies_start_);
        payload[at] = code_of(a_call);
        uint32_t value = setter;
        for (int32_t k = 1; k <= 5; ++k) {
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
      op_index(a_local_get, 0);
      op_index(a_global_get, limit_global);
      put_opcode(body, a_i32_lt_u);
      put_opcode(body, a_if);
      put_u8(body, wasm_empty_block_type);
      put_opcode(body, a_unreachable);
      put_opcode(body, a_end_if);
      op_index(a_local_get, 0);
      op_index(a_global_set, sp);
      put_opcode(body, a_end_function);
      put_uleb(payload, body.size());
      payload.insert(payload.end(), body.begin(), body.end());
      // The thread start's wrapper: the record's stack limit into the
      // limit global, then the original.
      body = {0x00};  // no locals
      op_index(a_local_get, 1);
      op_index(a_i32_load, 2);  // alignment, then the offset
      put_uleb(body, layout_.thread_limit_offset);
      op_index(a_global_set, limit_global);
      op_index(a_local_get, 0);
      op_index(a_local_get, 1);
      op_index(a_call, thread_start_function_);
      put_opcode(body, a_end_function);
      put_uleb(payload, body.size());
      payload.insert(payload.end(), body.begin(), body.end());
      emit_section(id);
    } else {
      put_range(out, in_, start, end);
    }
  }
}

}  // namespace

TWasmStackGuardResult guard_wasm_thread_stacks(const std::vector<uint8_t>& module,
                                               const TWasmStackGuardLayout& layout) {
  return tstackguard(module, layout).run();
}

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
  if (size > max_module_size) return failed("the module is too large");
  std::vector<uint8_t> module(static_cast<std::size_t>(size));
  {
    std::ifstream in(file_name, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(module.data()), static_cast<std::streamsize>(size)))
      return failed("the module cannot be read");
  }
  TWasmStackGuardResult result = guard_wasm_thread_stacks(module, layout);
  switch (result.outcome) {
    case wsg_unexpected_form:
      emit_message_2args(msg_exec_thread_stacks_unguarded, file_name, result.reason);
      return true;
    case wsg_malformed:
      fs::remove(file_name, error);
      return failed(result.reason);
    case wsg_guarded:
      break;
  }
  const std::string temporary = file_name + ".guard";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(result.module.data()),
              static_cast<std::streamsize>(result.module.size()));
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      return failed("the module cannot be written");
    }
  }
  const fs::perms permissions = fs::status(file_name, error).permissions();
  if (!error) fs::permissions(temporary, permissions, error);
  fs::rename(temporary, file_name, error);
  if (error) {
    const std::string reason = error.message();
    fs::remove(temporary, error);
    return failed(reason);
  }
  return true;
}
