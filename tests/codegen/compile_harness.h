#ifndef ZEK_TESTS_CODEGEN_COMPILE_HARNESS_H
#define ZEK_TESTS_CODEGEN_COMPILE_HARNESS_H

// Compiles Pascal source texts in-process through the whole front end and
// the routine compile sequence with the recording code generators of
// recording_target.h installed as the target's, and keeps each routine's
// finished code list as text lines: the recorded pseudo-instructions
// ("call zek_do_exit", "entry 16"), labels ("name:"), defined symbols
// ("symbol NAME"), names set to another ("set ALIAS = NAME") and cpu
// directives ("cpu WASM32").  The compile runs against the runtime library
// the build compiled, in a scratch folder.
//
//   tcompileharness harness;
//   ASSERT_TRUE(harness.compile("program p; begin end."));
//   EXPECT_TRUE(harness.routine_calls(harness.main_routine()->name, "zek_do_exit"));
//   std::cout << harness.listing();        // every routine, for a failure
//
// A routine is named by its full name without hidden parameters
// (tprocdef.full_name); main_routine() finds the main block; both answer
// nil for a routine the compile did not reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>


#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "driver/systems.h"
#include "codegen/cgexcept.h"
#include "codegen/hlcgobj.h"
#include "codegen/nodes/ncgadd.h"
#include "codegen/nodes/ncgarr.h"
#include "codegen/nodes/ncgbas.h"
#include "codegen/nodes/ncgcal.h"
#include "codegen/nodes/ncgcnv.h"
#include "codegen/nodes/ncgcon.h"
#include "codegen/nodes/ncgflw.h"
#include "codegen/nodes/ncginl.h"
#include "codegen/nodes/ncgld.h"
#include "codegen/nodes/ncgmat.h"
#include "codegen/nodes/ncgmem.h"
#include "codegen/nodes/ncgset.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "driver/compiler.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "parser/psub.h"
#include "recording_target.h"
#include "wasm/cpupara.h"
#include "codegen/nodes/ncgcal.h"
#include "codegen/nodes/ncgld.h"
#include "codegen/nodes/ncgmem.h"
#include "symbols/symdef_procdef.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/scratch_compile.h"

namespace {

struct tcompiledroutine {
  std::string name;
  bool main_block = false;  // a program's or library's main block
  bool implicit_finally = false;  // its exit code must run when it raises
  std::vector<std::string> lines;
};

// What the harness's compile collected; one at a time.
inline std::vector<tcompiledroutine>* compiled_routines = nullptr;

// The text line of one list item; empty for items the harness leaves out
// (register and temp notes, position markers, alignment).
inline std::string harness_item_text(const tai* item) {
  switch (item->kind) {
    case ait_comment:
      return static_cast<const tai_comment*>(item)->text;
    case ait_label:
      return static_cast<const tai_label*>(item)->label->name() + ":";
    case ait_symbol:
      return "symbol " + static_cast<const tai_symbol*>(item)->symbol->name();
    case ait_symbolpair: {
      const auto* pair = static_cast<const tai_symbolpair*>(item);
      return "set " + pair->symbol_name + " = " + pair->value_name;
    }
    case ait_directive: {
      const auto* directive = static_cast<const tai_directive*>(item);
      if (directive->directive == asd_cpu) return "cpu " + directive->name;
      return std::string();
    }
    default:
      return std::string();
  }
}

// The recording high-level generator that keeps the text of each routine's
// code as it goes to the module.
class tharnesshlcg : public trecordinghlcg {
public:
  using trecordinghlcg::trecordinghlcg;
  void add_routine_code_to_module(tprocdef* routine, TAsmList* code, TAsmList* data) override {
    if (compiled_routines != nullptr) {
      tcompiledroutine compiled;
      compiled.name = routine->full_name(false);
      compiled.main_block = routine->proc_type == potype_proginit;
      compiled.implicit_finally = current_procinfo != nullptr &&
                                  current_procinfo->flags.contains(pi_needs_implicit_finally);
      for (auto* item = code->first; item != nullptr; item = item->next) {
        std::string text = harness_item_text(static_cast<const tai*>(item));
        if (!text.empty()) compiled.lines.push_back(std::move(text));
      }
      compiled_routines->push_back(std::move(compiled));
    }
    // The recorded pseudo-instructions are no WebAssembly: the module gets
    // the routine's data but no code for the object writer to encode.
    code->free_all_items();
    trecordinghlcg::add_routine_code_to_module(routine, code, data);
  }
};

// The generic node code generators in every node class variable while the
// guard lives: the compiler's start installs the WebAssembly classes over
// some of them, and those emit WebAssembly instructions that the recording
// target does not take.  The variables get their values back at the end.
// The harness holds one, so a test's own node classes go in after it.
class tgenericnodeclasses {
public:
  tgenericnodeclasses() {
    keep(taddnode_impl);
    keep(tarrayconstructornode_impl);
    keep(trttinode_impl);
    keep(tnothingnode_impl);
    keep(tstatementnode_impl);
    keep(tblocknode_impl);
    keep(tasmnode_impl);
    keep(ttempcreatenode_impl);
    keep(ttemprefnode_impl);
    keep(ttempdeletenode_impl);
    keep(tfinalizetempsnode_impl);
    keep(tcallparanode_impl);
    keep(tcallnode_impl);
    keep(ttypeconvnode_impl);
    keep(tasnode_impl);
    keep(trealconstnode_impl);
    keep(tordconstnode_impl);
    keep(tpointerconstnode_impl);
    keep(tstringconstnode_impl);
    keep(tsetconstnode_impl);
    keep(tnilnode_impl);
    keep(tguidconstnode_impl);
    keep(twhilerepeatnode_impl);
    keep(tifnode_impl);
    keep(tfornode_impl);
    keep(texitnode_impl);
    keep(tbreaknode_impl);
    keep(tcontinuenode_impl);
    keep(tgotonode_impl);
    keep(tlabelnode_impl);
    keep(traisenode_impl);
    keep(ttryexceptnode_impl);
    keep(ttryfinallynode_impl);
    keep(tonnode_impl);
    keep(exception_state_handler_class);
    keep(tinlinenode_impl);
    keep(tloadnode_impl);
    keep(tassignmentnode_impl);
    keep(tmoddivnode_impl);
    keep(tunaryminusnode_impl);
    keep(tshlshrnode_impl);
    keep(tnotnode_impl);
    keep(tloadvmtaddrnode_impl);
    keep(tloadparentfpnode_impl);
    keep(taddrnode_impl);
    keep(tderefnode_impl);
    keep(tsubscriptnode_impl);
    keep(tvecnode_impl);
    keep(tsetelementnode_impl);
    keep(tinnode_impl);
    keep(tcasenode_impl);
    init_ncgbas();
    init_ncgcon();
    init_ncgflw();
    init_ncgadd();
    init_ncgcnv();
    init_ncgmem();
    init_ncgmat();
    init_ncgld();
    init_ncgarr();
    init_ncgcal();
    init_ncgset();
    init_ncginl();
  }
  ~tgenericnodeclasses() {
    for (auto restore = restorers_.rbegin(); restore != restorers_.rend(); ++restore) (*restore)();
  }
  tgenericnodeclasses(const tgenericnodeclasses&) = delete;
  tgenericnodeclasses& operator=(const tgenericnodeclasses&) = delete;

private:
  template <typename T>
  void keep(T& global) {
    restorers_.push_back([&global, saved = global] { global = saved; });
  }
  std::vector<std::function<void()>> restorers_;
};

inline void create_harness_code_generators(const thlcgobjhelpers* helper) {
  current_high_level_generator = new tharnesshlcg(helper);
  current_code_generator = new trecordingcg;
}

// The recording target's parameters and results, with results passed as
// the WebAssembly target passes them: the runtime library the harness loads
// was compiled for that target, and a unit file whose routines do not have
// the hidden result parameters the target's rule asks for reads as damaged.
class tharnessparamanager : public trecordingparamanager {
public:
  bool result_via_hidden_parameter(const tdef* result, const tabstractprocdef* routine) override {
    return target_.result_via_hidden_parameter(result, routine);
  }

private:
  tcpuparamanager target_;
};

class tcompileharness : public tscratchcompile {
public:
  tcompileharness() : tscratchcompile("compile_harness_") {}

  // Compiles `text` as the file `file_name` with the extra options (for
  // example "-Sa" or "-Tembedded"); true when the compile succeeded.  The
  // routines and the messages of the compile replace those of the last.
  bool compile(const std::string& text, const std::string& options = "",
               const std::string& file_name = "harness.pp") {
    routines.clear();
    auto* saved_hook = create_code_generators_hook;
    create_code_generators_hook = create_harness_code_generators;
    // The recording target's parameters and results: stack slots and
    // register 0, with their alignment.
    tharnessparamanager manager;
    tparamanager* const saved_manager = parameter_manager;
    parameter_manager = &manager;
    // The generic routine record and temp generator: the compiler's start
    // installs the WebAssembly ones, whose post-processing and locals do
    // not fit the recording target's code.
    tsavedglobal records(cprocinfo, &tcgprocinfo_class);
    tsavedglobal temps(temp_generator_class, &ttgobj_class);
    // The generic code generation of calls, loads, addresses and built-ins,
    // which the WebAssembly node classes replace at start-up.
    tsavedglobal call_parameters(tcallparanode_impl);
    tsavedglobal calls(tcallnode_impl);
    tsavedglobal loads(tloadnode_impl);
    tsavedglobal addresses(taddrnode_impl);
    tsavedglobal builtins(tinlinenode_impl);
    init_ncgcal();
    init_ncgld();
    init_ncgmem();
    init_ncginl();
    compiled_routines = &routines;
    run_source(text, options, file_name);
    parameter_manager = saved_manager;
    compiled_routines = nullptr;
    create_code_generators_hook = saved_hook;
    return result == 0;
  }

  // The routine of that full name; nil when none was compiled.
  const tcompiledroutine* routine(const std::string& name) const {
    for (const tcompiledroutine& r : routines)
      if (r.name == name) return &r;
    return nullptr;
  }
  // The main block of the program or library; nil when none was compiled.
  const tcompiledroutine* main_routine() const {
    for (const tcompiledroutine& r : routines)
      if (r.main_block) return &r;
    return nullptr;
  }
  // Whether the routine's code holds the line.
  bool routine_has_line(const std::string& name, const std::string& line) const {
    const tcompiledroutine* r = routine(name);
    return r != nullptr && std::find(r->lines.begin(), r->lines.end(), line) != r->lines.end();
  }
  bool routine_calls(const std::string& name, const std::string& callee) const {
    return routine_has_line(name, "call " + callee);
  }
  // Every routine with its lines, and the messages: for failure output.
  std::string listing() const {
    std::string out;
    for (const tcompiledroutine& r : routines) {
      out += r.name + ":\n";
      for (const std::string& line : r.lines) out += "  " + line + "\n";
    }
    return out + message_listing();
  }

  std::vector<tcompiledroutine> routines;

private:
  // Made after the compiler's start (by the base), so that node classes a
  // test installs after the harness stay in force.
  tgenericnodeclasses generic_nodes_;
};

}  // namespace

#endif
