#ifndef ZEK_TESTS_WASM_WASM_COMPILE_HARNESS_H
#define ZEK_TESTS_WASM_WASM_COMPILE_HARNESS_H

// Compiles Pascal source texts in-process through the whole front end and
// the routine compile sequence with the WebAssembly code generators
// installed: the high-level and low-level generators, the temp generator
// of locals, the routine record with its post-processing and the parameter
// manager; the node code generators stay as the compiler's start installs
// them.  The validator runs on every finished routine.  For each routine
// the harness keeps its finished code as text lines (instructions as
// "i32.const 5", "local.get 3", "call NAME", "br 1"; comments as their
// text; labels as "name:"), the operand-stack height the generator counted
// when its exit code starts, and whether the validator passed its finished code.  The
// compile runs against the runtime library the build compiled, in a
// scratch folder.
//
//   twasmcompileharness harness;
//   ASSERT_TRUE(harness.compile("program p; var i: LongInt; begin i := 1 end.")) <<
//       harness.listing();
//   const twasmroutine* main = harness.main_routine();
//   EXPECT_TRUE(main->validated);
//   EXPECT_EQ(main->stack_height, 0);

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>


#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/comphook.h"
#include "base/verbose.h"
#include "codegen/hlcgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "driver/compiler.h"
#include "driver/systems.h"
#include "parser/psub.h"
#include "symbols/symdef_procdef.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/scratch_compile.h"
#include "tests/support/saved_global.h"
#include "wasm/aasmcpu.h"
#include "wasm/cgcpu.h"
#include "wasm/cpubase.h"
#include "wasm/cpupara.h"
#include "wasm/cpupi.h"
#include "wasm/hlcgcpu.h"
#include "wasm/tgcpu.h"
#include "wasm/wasmvalid.h"

namespace {

struct twasmroutine {
  std::string name;
  bool main_block = false;  // a program's or library's main block
  std::vector<std::string> lines;
  int32_t stack_height = -1;  // the generator's count when the exit code starts
  bool validated = false;     // the validator passed its finished code
  int32_t validation_error = 0;  // the internal error that stopped it
};

// What the harness's compile collected; one at a time.
inline std::vector<twasmroutine>* wasm_compiled_routines = nullptr;

// The text of an instruction's operand.
inline std::string wasm_operand_text(const toper& op) {
  switch (op.op_kind) {
    case top_const:
      return std::to_string(op.op_const);
    case top_ref: {
      const treference& ref = *op.op_ref;
      if (ref.target_symbol != nullptr) {
        std::string text = ref.target_symbol->name();
        if (ref.displacement != 0) text += "+" + std::to_string(ref.displacement);
        return text;
      }
      if (ref.base_register == NR_LOCAL_STACK_POINTER_REG) return std::to_string(ref.displacement);
      return "[" + std::to_string(ref.displacement) + "]";
    }
    case top_functype:
      return op.op_functype != nullptr ? op.op_functype->to_text() : std::string("?");
    case top_single:
      return std::to_string(op.op_single);
    case top_double:
      return std::to_string(op.op_double);
    case top_reg:
      return "reg " + std::to_string(static_cast<uint32_t>(op.op_reg));
    default:
      return "?";
  }
}

// The text line of one list item; empty for items the harness leaves out
// (register and temp notes, position markers, alignment, directives).
inline std::string wasm_item_text(const tai* item) {
  switch (item->kind) {
    case ait_instruction: {
      const auto* instruction = dynamic_cast<const taicpu*>(item);
      if (instruction == nullptr) return "?instruction";
      std::string text(opcode_text_names[instruction->opcode]);
      for (int32_t i = 0; i < instruction->operand_count && i < instruction->allocated_operands;
           ++i) {
        // A call's signature stays out of its line.
        if (instruction->opcode == a_call && i == 1) break;
        text += " " + wasm_operand_text(*instruction->operands[i]);
      }
      return text;
    }
    case ait_comment:
      return static_cast<const tai_comment*>(item)->text;
    case ait_label:
      return static_cast<const tai_label*>(item)->label->name() + ":";
    case ait_local: {
      std::string text = "locals";
      for (const TWasmBasicType type : static_cast<const tai_local*>(item)->locals)
        text += " " + std::string(wasm_basic_type_names[type]);
      return text;
    }
    default:
      return std::string();
  }
}

// The WebAssembly generator that keeps the text of each routine's finished
// code, its stack height and the validator's verdict as it goes to the
// module.
class twasmharnesshlcg : public thlcgwasm {
public:
  using thlcgwasm::thlcgwasm;
  // The height as the exit actions find it: after them a function's result
  // goes on the stack for the return.
  void emit_exit_actions(TAsmList* list) override {
    exit_height = stack_height;
    thlcgwasm::emit_exit_actions(list);
  }
  void add_routine_code_to_module(tprocdef* routine, TAsmList* code, TAsmList* data) override {
    if (wasm_compiled_routines != nullptr) {
      twasmroutine compiled;
      compiled.name = routine->full_name(false);
      compiled.main_block = routine->proc_type == potype_proginit;
      compiled.stack_height = exit_height;
      for (auto* item = code->first; item != nullptr; item = item->next) {
        std::string text = wasm_item_text(static_cast<const tai*>(item));
        if (!text.empty()) compiled.lines.push_back(std::move(text));
      }
      // The validator again, on the list as it goes to the module: the
      // verdict of the switch's run is an abort, this one is kept.
      const auto* info = dynamic_cast<const tcpuprocinfo*>(current_procinfo);
      if (info != nullptr && info->function_type != nullptr) {
        compiled.validation_error = validation_error_of(*code, *info);
        compiled.validated = compiled.validation_error == 0;
      }
      wasm_compiled_routines->push_back(std::move(compiled));
    }
    // The object writer does not take routines yet: the module gets the
    // routine's data but no code.
    code->free_all_items();
    thlcgwasm::add_routine_code_to_module(routine, code, data);
  }

private:
  int32_t exit_height = -1;

  static int32_t validation_error_of(TAsmList& code, const tcpuprocinfo& info) {
    tinternalerrorrecorder recorder;
    try {
      validate_wasm_routine(code, *info.function_type, info.local_types);
    } catch (const ECompilerAbort&) {
    }
    return recorder.codes.empty() ? 0 : recorder.codes.back();
  }
};

inline void create_wasm_harness_code_generators(const thlcgobjhelpers* helper) {
  current_high_level_generator = new twasmharnesshlcg(helper);
  create_wasm_low_level_generator();
}

class twasmcompileharness : public tscratchcompile {
public:
  twasmcompileharness() : tscratchcompile("wasm_compile_harness_") {}

  // Compiles `text` as the file `file_name` with the extra options; true
  // when the compile succeeded.  The routines and the messages of the
  // compile replace those of the last.
  bool compile(const std::string& text, const std::string& options = "",
               const std::string& file_name = "harness.pp") {
    routines.clear();
    tsavedglobal hook(create_code_generators_hook, create_wasm_harness_code_generators);
    tsavedglobal temps(temp_generator_class);
    init_tgcpu();
    tsavedglobal records(cprocinfo);
    init_cpupi();
    tcpuparamanager manager;
    tsavedglobal parameters(parameter_manager, static_cast<tparamanager*>(&manager));
    tsavedglobal validate(wasm_validate_routines, true);
    // The routines' lines are read from the module's lists.
    tsavedglobal listed(wasm_encode_finished_code, false);
    wasm_compiled_routines = &routines;
    run_source(text, options, file_name);
    wasm_compiled_routines = nullptr;
    return result == 0;
  }

  // The routine of that full name; nil when none was compiled.
  const twasmroutine* routine(const std::string& name) const {
    for (const twasmroutine& r : routines)
      if (r.name == name) return &r;
    return nullptr;
  }
  const twasmroutine* main_routine() const {
    for (const twasmroutine& r : routines)
      if (r.main_block) return &r;
    return nullptr;
  }
  bool routine_has_line(const std::string& name, const std::string& line) const {
    const twasmroutine* r = routine(name);
    return r != nullptr && std::find(r->lines.begin(), r->lines.end(), line) != r->lines.end();
  }
  // Every routine with its lines, and the messages: for failure output.
  std::string listing() const {
    std::string out;
    for (const twasmroutine& r : routines) {
      out += r.name + " (height " + std::to_string(r.stack_height) +
             (r.validated ? ", valid" : ", invalid " + std::to_string(r.validation_error)) +
             "):\n";
      for (const std::string& line : r.lines) out += "  " + line + "\n";
    }
    return out + message_listing();
  }

  std::vector<twasmroutine> routines;
};

}  // namespace

#endif
