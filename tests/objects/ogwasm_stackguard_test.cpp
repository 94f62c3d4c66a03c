// The guard on thread stacks added to a module wasm-ld links: small modules
// made here, rewritten in memory and as files; the forms left unchanged and
// the modules that do not parse.

#include "objects/ogwasm_stackguard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "msgidx.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/wasm_bytes.h"

namespace fs = std::filesystem;

namespace {

void uleb(tbytes& out, uint64_t value) {
  const tbytes bytes = ::uleb(value);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void uleb5(tbytes& out, uint32_t value) {
  for (int32_t k = 0; k < 5; ++k) {
    out.push_back(static_cast<uint8_t>((value & 0x7F) | (k < 4 ? 0x80 : 0)));
    value >>= 7;
  }
}

void name(tbytes& out, const std::string& text) {
  uleb(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

void add(tbytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }

// What a test module holds: the thread start and a routine that moves the
// stack pointer twice, between instructions of most immediate kinds.
struct tmoduleshape {
  bool import_function = true;
  bool import_global = false;
  bool import_stack_pointer = false;
  bool setter_type_present = false;
  bool export_thread_start = true;
  bool thread_start_two_params = true;
  bool thread_start_sets_sp = true;
  bool padded_sets = true;
  bool name_section = true;
  // The name section calls the global after the stack pointer so.
  bool name_another_global = false;
  bool debug_section = false;
  int64_t stack_pointer_init = 8454144;
  // Empty functions added after the two, to reach a count's boundary.
  uint32_t extra_functions = 0;
  // Sections a linker writes and an object never holds: a table, a start
  // function, a passive data segment with its count, and a global whose
  // initial value is computed from another.
  bool linked_sections = false;
};

struct tbuilt {
  tbytes module;
  // Offsets of the two global.set opcodes of the routine.
  std::vector<std::size_t> sets;
  uint32_t imported_functions = 0;
  uint32_t defined_functions = 0;
  uint32_t globals = 0;
};

tbuilt build_module(const tmoduleshape& shape) {
  tbuilt built;
  tbytes& m = built.module;
  add(m, {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00});
  const auto section = [&](uint8_t id, const tbytes& payload) {
    m.push_back(id);
    uleb(m, payload.size());
    m.insert(m.end(), payload.begin(), payload.end());
  };
  // Types: 0 the thread start's, 1 () -> (), 2 (i32) -> () when asked.
  tbytes types;
  uleb(types, shape.setter_type_present ? 3 : 2);
  if (shape.thread_start_two_params)
    add(types, {0x60, 0x02, 0x7F, 0x7F, 0x00});
  else
    add(types, {0x60, 0x01, 0x7F, 0x00});
  add(types, {0x60, 0x00, 0x00});
  if (shape.setter_type_present) add(types, {0x60, 0x01, 0x7F, 0x00});
  section(1, types);

  tbytes imports;
  uint32_t import_count = 1;  // the memory
  if (shape.import_function) ++import_count;
  if (shape.import_global || shape.import_stack_pointer) ++import_count;
  uleb(imports, import_count);
  name(imports, "env");
  name(imports, "memory");
  add(imports, {0x02, 0x03, 0x81, 0x01, 0x80, 0x20});  // shared, 129 .. 4096 pages
  if (shape.import_function) {
    name(imports, "wasi");
    name(imports, "thread-spawn");
    add(imports, {0x00, 0x01});
    built.imported_functions = 1;
  }
  if (shape.import_global || shape.import_stack_pointer) {
    name(imports, "env");
    name(imports, shape.import_stack_pointer ? "__stack_pointer" : "other");
    add(imports, {0x03, 0x7F, 0x01});
  }
  section(2, imports);
  const uint32_t global_base = shape.import_global || shape.import_stack_pointer ? 1 : 0;

  built.defined_functions = 2 + shape.extra_functions;
  tbytes functions;
  uleb(functions, built.defined_functions);
  add(functions, {0x00, 0x01});
  for (uint32_t i = 0; i < shape.extra_functions; ++i) functions.push_back(0x01);
  section(3, functions);
  if (shape.linked_sections) section(4, {0x01, 0x70, 0x00, 0x01});  // funcref, at least 1

  tbytes globals;
  uleb(globals, shape.linked_sections ? 3 : 2);
  add(globals, {0x7F, 0x01, 0x41});
  // A signed LEB128 of the initial value.
  int64_t value = shape.stack_pointer_init;
  for (bool more = true; more;) {
    uint8_t b = value & 0x7F;
    value >>= 7;
    more = !((value == 0 && (b & 0x40) == 0) || (value == -1 && (b & 0x40) != 0));
    globals.push_back(more ? (b | 0x80) : b);
  }
  add(globals, {0x0B, 0x7F, 0x01, 0x41, 0x00, 0x0B});  // __tls_base
  if (shape.linked_sections) {
    // global.get of the stack pointer, i32.const 4, i32.add
    add(globals, {0x7F, 0x00, 0x23, static_cast<uint8_t>(global_base), 0x41, 0x04, 0x6A, 0x0B});
  }
  section(6, globals);
  built.globals = global_base + (shape.linked_sections ? 3 : 2);

  tbytes exports;
  uleb(exports, shape.export_thread_start ? 2 : 1);
  name(exports, "_start_helper");
  exports.push_back(0x00);
  uleb(exports, built.imported_functions + 1);
  if (shape.export_thread_start) {
    name(exports, "wasi_thread_start");
    exports.push_back(0x00);
    uleb(exports, built.imported_functions);
  }
  section(7, exports);
  if (shape.linked_sections) {
    tbytes start_function;
    uleb(start_function, built.imported_functions + 1);
    section(8, start_function);
    section(12, {0x01});
  }

  const uint32_t sp = global_base;
  tbytes code;
  uleb(code, built.defined_functions);
  // The thread start: onto the record's stack, call the routine, back.
  tbytes start{0x00, 0x20, 0x01, 0x28, 0x02, 0x00};
  if (shape.thread_start_sets_sp) {
    start.push_back(0x24);
    uleb5(start, sp);
  } else {
    start.push_back(0x1A);
  }
  start.push_back(0x10);
  uleb(start, built.imported_functions + 1);
  start.push_back(0x0B);
  uleb(code, start.size());
  code.insert(code.end(), start.begin(), start.end());
  // The routine, with its two changes of the stack pointer.
  std::vector<std::size_t> sets_in_body;
  tbytes body{0x01, 0x01, 0x7F};  // one i32 local
  add(body, {0x23});
  uleb5(body, sp);
  add(body, {0x41, 0x10, 0x6B});
  sets_in_body.push_back(body.size());
  body.push_back(0x24);
  if (shape.padded_sets) uleb5(body, sp); else uleb(body, sp);
  add(body, {0x02, 0x40, 0x20, 0x00, 0x0E, 0x02, 0x00, 0x00, 0x00, 0x0B});  // block br_table
  add(body, {0x42, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x1A});              // i64.const
  add(body, {0x44, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x1A});                    // f64.const
  add(body, {0x41, 0x00, 0x28, 0x02, 0x08, 0x1A});                          // i32.load
  add(body, {0x41, 0x00, 0x41, 0x00, 0x41, 0x00, 0xFC, 0x0A, 0x00, 0x00});  // memory.copy
  add(body, {0x41, 0x00, 0x41, 0x01, 0xFE, 0x1E, 0x02, 0x00, 0x1A});        // atomic add
  add(body, {0xFD, 0x0C});                                                  // v128.const
  for (int32_t i = 0; i < 16; ++i) body.push_back(0x24);  // bytes that look like global.set
  add(body, {0x1A, 0xFE, 0x03, 0x00});                                      // drop; fence
  add(body, {0x23});
  uleb5(body, sp);
  add(body, {0x41, 0x10, 0x6A});
  sets_in_body.push_back(body.size());
  body.push_back(0x24);
  if (shape.padded_sets) uleb5(body, sp); else uleb(body, sp);
  body.push_back(0x0B);
  uleb(code, body.size());
  const std::size_t body_start_in_code = code.size();
  code.insert(code.end(), body.begin(), body.end());
  for (uint32_t i = 0; i < shape.extra_functions; ++i) add(code, {0x02, 0x00, 0x0B});
  m.push_back(10);
  uleb(m, code.size());
  for (const std::size_t set : sets_in_body) built.sets.push_back(m.size() + body_start_in_code + set);
  m.insert(m.end(), code.begin(), code.end());
  if (shape.linked_sections) section(11, {0x01, 0x01, 0x02, 0xAB, 0xCD});  // passive, 2 bytes

  if (shape.debug_section) {
    tbytes debug;
    name(debug, ".debug_info");
    add(debug, {0x01, 0x02, 0x03});
    section(0, debug);
  }
  if (shape.name_section) {
    tbytes names;
    name(names, "name");
    tbytes global_names;
    uleb(global_names, 1);
    uleb(global_names, shape.name_another_global ? sp + 1 : sp);
    name(global_names, "__stack_pointer");
    names.push_back(7);
    uleb(names, global_names.size());
    names.insert(names.end(), global_names.begin(), global_names.end());
    section(0, names);
  }
  return built;
}

const TWasmStackGuardLayout layout{65536, 28};

// Reads the sections of a module as (id, payload start, payload end).
struct tsection {
  uint8_t id;
  std::size_t start;
  std::size_t end;
};
uint64_t read_uleb(const tbytes& m, std::size_t& at) {
  uint64_t value = 0;
  for (int32_t shift = 0;; shift += 7) {
    const uint8_t b = m.at(at++);
    value |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return value;
  }
}
std::vector<tsection> sections_of(const tbytes& m) {
  std::vector<tsection> result;
  std::size_t at = 8;
  while (at < m.size()) {
    const uint8_t id = m.at(at++);
    const uint64_t size = read_uleb(m, at);
    result.push_back({id, at, at + size});
    at += size;
  }
  return result;
}
tsection section_of(const tbytes& m, uint8_t id) {
  for (const tsection& s : sections_of(m))
    if (s.id == id) return s;
  ADD_FAILURE() << "no section " << int{id};
  return {0, 0, 0};
}
uint64_t count_of(const tbytes& m, uint8_t id) {
  std::size_t at = section_of(m, id).start;
  return read_uleb(m, at);
}

TEST(WasmStackGuard, RewritesEveryStackPointerChangeButTheThreadStartsOwn) {
  for (const bool with_names : {true, false}) {
    for (const bool setter_type_present : {false, true}) {
      tmoduleshape shape;
      shape.name_section = with_names;
      shape.setter_type_present = setter_type_present;
      const tbuilt built = build_module(shape);
      const TWasmStackGuardResult result = guard_wasm_thread_stacks(built.module, layout);
      ASSERT_EQ(result.outcome, wsg_guarded) << result.reason;
      EXPECT_EQ(result.stack_pointer_sets, 2u);
      const tbytes& out = result.module;
      const uint32_t setter = built.imported_functions + built.defined_functions;
      const uint32_t wrapper = setter + 1;

      // The type, function, global and export sections come before the
      // code: the code's offsets from its section's start stay.
      const tsection code_in = section_of(built.module, 10);
      const tsection code_out = section_of(out, 10);
      // Two bodies of 15 bytes and their sizes.
      ASSERT_EQ(code_out.end - code_out.start, code_in.end - code_in.start + 32);
      for (std::size_t k = 0; k < code_in.end - code_in.start; ++k) {
        const std::size_t in_at = code_in.start + k;
        bool in_set = false;
        for (const std::size_t set : built.sets) in_set = in_set || (in_at >= set && in_at < set + 6);
        if (k > 0 && !in_set) {  // byte 0 is the count
          ASSERT_EQ(out[code_out.start + k], built.module[in_at]) << "code byte " << k;
        }
      }
      for (const std::size_t set : built.sets) {
        const std::size_t at = code_out.start + (set - code_in.start);
        tbytes expected{0x10};
        uleb5(expected, setter);
        EXPECT_EQ(tbytes(out.begin() + at, out.begin() + at + 6), expected);
      }
      // The thread start keeps its own change (0x24 right after its load).
      EXPECT_EQ(out[code_out.start + 1 + 1 + 6], 0x24);

      // The appended setter and wrapper.
      const uint8_t limit = static_cast<uint8_t>(built.globals);
      const tbytes expected_tail{15, 0x00, 0x20, 0x00, 0x23, limit, 0x49, 0x04, 0x40, 0x00, 0x0B,
                                 0x20, 0x00, 0x24, 0x00, 0x0B,
                                 15, 0x00, 0x20, 0x01, 0x28, 0x02, 28, 0x24, limit, 0x20, 0x00,
                                 0x20, 0x01, 0x10, static_cast<uint8_t>(built.imported_functions),
                                 0x0B};
      EXPECT_EQ(tbytes(out.begin() + code_out.end - expected_tail.size(), out.begin() + code_out.end),
                expected_tail);

      EXPECT_EQ(count_of(out, 10), built.defined_functions + 2);
      EXPECT_EQ(count_of(out, 3), built.defined_functions + 2);
      EXPECT_EQ(count_of(out, 6), 3u);
      // Three types either way: (i32) -> () was there or is appended.
      EXPECT_EQ(count_of(out, 1), 3u);
      // The setter's type: the existing (i32) -> () or the appended one.
      const tsection functions = section_of(out, 3);
      EXPECT_EQ(out[functions.end - 2], 2);
      EXPECT_EQ(out[functions.end - 1], 0);
      // The limit global: mutable i32, the main thread's limit.
      const tsection globals = section_of(out, 6);
      EXPECT_EQ(tbytes(out.begin() + globals.end - 7, out.begin() + globals.end),
                (tbytes{0x7F, 0x01, 0x41, 0x80, 0x80, 0x04, 0x0B}));
      // The export names the wrapper; the other export stays.
      const tsection exports = section_of(out, 7);
      EXPECT_EQ(out[exports.end - 1], wrapper);
      // Custom sections pass unchanged.
      EXPECT_EQ(sections_of(out).size(), sections_of(built.module).size());

      // The result parses again to its end; a second pass leaves it, since
      // the setter's own change of the stack pointer is not padded.
      const TWasmStackGuardResult again = guard_wasm_thread_stacks(out, layout);
      EXPECT_EQ(again.outcome, wsg_unexpected_form);
      EXPECT_EQ(again.reason, "a change of the stack pointer is not 6 bytes long");
    }
  }
}

TEST(WasmStackGuard, LeavesModulesOfAnotherFormUnchanged) {
  const std::vector<std::pair<std::function<void(tmoduleshape&)>, std::string>> cases = {
      {[](tmoduleshape& s) { s.export_thread_start = false; },
       "the module exports no \"wasi_thread_start\""},
      {[](tmoduleshape& s) { s.thread_start_two_params = false; },
       "\"wasi_thread_start\" has an unexpected signature"},
      {[](tmoduleshape& s) { s.import_stack_pointer = true; }, "the stack pointer is imported"},
      {[](tmoduleshape& s) { s.name_another_global = true; },
       "the stack pointer is not the module's first global"},
      {[](tmoduleshape& s) { s.stack_pointer_init = 65536; },
       "the stack pointer's initial value lies below the main stack's limit"},
      {[](tmoduleshape& s) { s.padded_sets = false; },
       "a change of the stack pointer is not 6 bytes long"},
      {[](tmoduleshape& s) { s.thread_start_sets_sp = false; },
       "\"wasi_thread_start\" sets no stack pointer"},
      // 126 + 2 functions need a second byte for the count, which would move
      // the code offsets the debug information holds.
      {[](tmoduleshape& s) { s.extra_functions = 124; s.debug_section = true; },
       "the code count would grow"},
  };
  for (const auto& [change, reason] : cases) {
    tmoduleshape shape;
    change(shape);
    const TWasmStackGuardResult result = guard_wasm_thread_stacks(build_module(shape).module, layout);
    EXPECT_EQ(result.outcome, wsg_unexpected_form) << reason;
    EXPECT_EQ(result.reason, reason);
    EXPECT_TRUE(result.module.empty());
  }
  // A module with the sections only a linker writes is read too.
  {
    tmoduleshape shape;
    shape.linked_sections = true;
    const tbuilt built = build_module(shape);
    const TWasmStackGuardResult result = guard_wasm_thread_stacks(built.module, layout);
    EXPECT_EQ(result.outcome, wsg_guarded) << result.reason;
    EXPECT_EQ(result.stack_pointer_sets, 2u);
    EXPECT_EQ(count_of(result.module, 6), 4u);
    EXPECT_EQ(result.module.size() - built.module.size(),
              guard_wasm_thread_stacks(build_module({}).module, layout).module.size() -
                  build_module({}).module.size());
  }
  // After an imported global the stack pointer is the first defined one,
  // named or not.
  for (const bool with_names : {true, false}) {
    tmoduleshape shape;
    shape.import_global = true;
    shape.name_section = with_names;
    const TWasmStackGuardResult result = guard_wasm_thread_stacks(build_module(shape).module, layout);
    EXPECT_EQ(result.outcome, wsg_guarded) << result.reason;
    EXPECT_EQ(result.stack_pointer_sets, 2u);
  }
}

TEST(WasmStackGuard, CodeCountKeepsItsLengthOrGrowsWithoutDebugInformation) {
  // 200 functions: two count bytes, padded to two for 202.
  tmoduleshape wide;
  wide.extra_functions = 198;
  wide.debug_section = true;
  const tbuilt built = build_module(wide);
  const TWasmStackGuardResult result = guard_wasm_thread_stacks(built.module, layout);
  ASSERT_EQ(result.outcome, wsg_guarded) << result.reason;
  const tsection code_in = section_of(built.module, 10);
  const tsection code_out = section_of(result.module, 10);
  EXPECT_EQ(result.module[code_out.start], 0x80 | (202 & 0x7F));
  EXPECT_EQ(result.module[code_out.start + 1], 202 >> 7);
  EXPECT_EQ(result.module[code_out.start + 2], built.module[code_in.start + 2]);

  // 126 functions without debug information: the count takes a byte more.
  tmoduleshape grows;
  grows.extra_functions = 124;
  const TWasmStackGuardResult grown = guard_wasm_thread_stacks(build_module(grows).module, layout);
  ASSERT_EQ(grown.outcome, wsg_guarded) << grown.reason;
  EXPECT_EQ(count_of(grown.module, 10), 128u);
}

TEST(WasmStackGuard, ModulesThatDoNotParseAreMalformed) {
  const tbuilt built = build_module({});
  const tbytes& good = built.module;
  const tsection code = section_of(good, 10);
  const std::vector<std::pair<std::function<tbytes()>, std::string>> cases = {
      {[] { return tbytes{}; }, "Not a WebAssembly module: wrong magic number"},
      {[&] { tbytes m = good; m[4] = 2; return m; }, "Unsupported WebAssembly binary format version"},
      // Every cut inside the sections.
      {[&] { return tbytes(good.begin(), good.begin() + 20); }, ""},
      {[&] { return tbytes(good.begin(), good.begin() + code.start + 4); }, ""},
      {[&] { return tbytes(good.begin(), good.end() - 3); }, ""},
      // A count far beyond the bytes.
      {[&] {
         tbytes m = good;
         const tsection functions = section_of(m, 3);
         m[functions.start] = 0x7F;
         return m;
       }, "Error reading the functions count"},
      // An unknown opcode in the routine.
      {[&] { tbytes m = good; m[built.sets[0]] = 0xEE; return m; }, ""},
      // A body size beyond the section.
      {[&] {
         tbytes m = good;
         m[code.start + 1] = 0x7F;
         return m;
       }, ""},
      {[&] { tbytes m = good; m.push_back(0x33); m.push_back(0x00); return m; }, "Unknown section: 51"},
  };
  for (const auto& [make, reason] : cases) {
    const TWasmStackGuardResult result = guard_wasm_thread_stacks(make(), layout);
    EXPECT_EQ(result.outcome, wsg_malformed) << reason;
    if (!reason.empty()) {
      EXPECT_EQ(result.reason, reason);
    }
    EXPECT_TRUE(result.module.empty());
  }
  // Every truncation of the module inside a section: never a crash, never
  // a guarded result.
  std::vector<std::size_t> section_ends{8};
  for (const tsection& s : sections_of(good)) section_ends.push_back(s.end);
  for (std::size_t length = 0; length < good.size(); ++length) {
    if (std::find(section_ends.begin(), section_ends.end(), length) != section_ends.end()) continue;
    const TWasmStackGuardResult result =
        guard_wasm_thread_stacks(tbytes(good.begin(), good.begin() + length), layout);
    EXPECT_NE(result.outcome, wsg_guarded) << length;
  }
}

class WasmStackGuardFile : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("zek-stackguard-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = (folder_ / "prog.wasm").string();
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
  std::string file_;
};

TEST_F(WasmStackGuardFile, ReplacesTheModuleKeepingItsPermissions) {
  const tbytes module = build_module({}).module;
  write_file_bytes(file_, module);
  fs::permissions(file_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  tmessagecapture capture{true};
  tmessagerecorder& recorder = capture.messages;
  EXPECT_TRUE(guard_wasm_thread_stacks_of_file(file_, layout));
  EXPECT_TRUE(recorder.empty());
  EXPECT_EQ(read_file_bytes(file_), guard_wasm_thread_stacks(module, layout).module);
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(WasmStackGuardFile, WarnsAndKeepsAModuleOfAnotherForm) {
  tmoduleshape shape;
  shape.export_thread_start = false;
  const tbytes module = build_module(shape).module;
  write_file_bytes(file_, module);
  tmessagecapture capture{true};
  tmessagerecorder& recorder = capture.messages;
  EXPECT_TRUE(guard_wasm_thread_stacks_of_file(file_, layout));
  ASSERT_EQ(recorder.size(), 1u);
  EXPECT_EQ(recorder.messages[0].number, 9250);
  EXPECT_NE(recorder.messages[0].text.find("exports no \"wasi_thread_start\""), std::string::npos);
  EXPECT_EQ(read_file_bytes(file_), module);
}

TEST_F(WasmStackGuardFile, FailsOnAModuleThatDoesNotParseAndRemovesIt) {
  const tbytes module = build_module({}).module;
  write_file_bytes(file_, tbytes(module.begin(), module.end() - 5));
  tmessagecapture capture{true};
  tmessagerecorder& recorder = capture.messages;
  EXPECT_FALSE(guard_wasm_thread_stacks_of_file(file_, layout));
  ASSERT_EQ(recorder.size(), 1u);
  EXPECT_EQ(recorder.messages[0].number, 9251);
  EXPECT_FALSE(fs::exists(file_));
  // A file that is not there.
  recorder.clear();
  EXPECT_FALSE(guard_wasm_thread_stacks_of_file(file_, layout));
  ASSERT_EQ(recorder.size(), 1u);
  EXPECT_EQ(recorder.messages[0].number, 9251);
}

}  // namespace
