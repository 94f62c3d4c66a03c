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
#include <string>
#include <type_traits>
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
#include "driver/compiler.h"
#include "recording_target.h"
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
// harness lives (the target's start installs its own over some of them),
// and the classes found there afterwards.  A test that installs classes
// of its own does so after making the harness.
class tgenericnodeclasses {
public:
  tgenericnodeclasses() {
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

private:
  tsavedglobal<std::remove_reference_t<decltype(taddnode_impl)>> taddnode_impl_{::taddnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tinlinenode_impl)>> tinlinenode_impl_{::tinlinenode_impl};
  tsavedglobal<std::remove_reference_t<decltype(exception_state_handler_class)>> exception_state_handler_class_{::exception_state_handler_class};
  tsavedglobal<std::remove_reference_t<decltype(taddrnode_impl)>> taddrnode_impl_{::taddrnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tarrayconstructornode_impl)>> tarrayconstructornode_impl_{::tarrayconstructornode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tasmnode_impl)>> tasmnode_impl_{::tasmnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tasnode_impl)>> tasnode_impl_{::tasnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tassignmentnode_impl)>> tassignmentnode_impl_{::tassignmentnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tblocknode_impl)>> tblocknode_impl_{::tblocknode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tbreaknode_impl)>> tbreaknode_impl_{::tbreaknode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tcallnode_impl)>> tcallnode_impl_{::tcallnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tcallparanode_impl)>> tcallparanode_impl_{::tcallparanode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tcasenode_impl)>> tcasenode_impl_{::tcasenode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tcontinuenode_impl)>> tcontinuenode_impl_{::tcontinuenode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tderefnode_impl)>> tderefnode_impl_{::tderefnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(texitnode_impl)>> texitnode_impl_{::texitnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tfinalizetempsnode_impl)>> tfinalizetempsnode_impl_{::tfinalizetempsnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tfornode_impl)>> tfornode_impl_{::tfornode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tgotonode_impl)>> tgotonode_impl_{::tgotonode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tguidconstnode_impl)>> tguidconstnode_impl_{::tguidconstnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tifnode_impl)>> tifnode_impl_{::tifnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tinnode_impl)>> tinnode_impl_{::tinnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tlabelnode_impl)>> tlabelnode_impl_{::tlabelnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tloadnode_impl)>> tloadnode_impl_{::tloadnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tloadparentfpnode_impl)>> tloadparentfpnode_impl_{::tloadparentfpnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tloadvmtaddrnode_impl)>> tloadvmtaddrnode_impl_{::tloadvmtaddrnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tmoddivnode_impl)>> tmoddivnode_impl_{::tmoddivnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tnilnode_impl)>> tnilnode_impl_{::tnilnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tnothingnode_impl)>> tnothingnode_impl_{::tnothingnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tnotnode_impl)>> tnotnode_impl_{::tnotnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tonnode_impl)>> tonnode_impl_{::tonnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tordconstnode_impl)>> tordconstnode_impl_{::tordconstnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tpointerconstnode_impl)>> tpointerconstnode_impl_{::tpointerconstnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(traisenode_impl)>> traisenode_impl_{::traisenode_impl};
  tsavedglobal<std::remove_reference_t<decltype(trealconstnode_impl)>> trealconstnode_impl_{::trealconstnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(trttinode_impl)>> trttinode_impl_{::trttinode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tsetconstnode_impl)>> tsetconstnode_impl_{::tsetconstnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tsetelementnode_impl)>> tsetelementnode_impl_{::tsetelementnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tshlshrnode_impl)>> tshlshrnode_impl_{::tshlshrnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tstatementnode_impl)>> tstatementnode_impl_{::tstatementnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tstringconstnode_impl)>> tstringconstnode_impl_{::tstringconstnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tsubscriptnode_impl)>> tsubscriptnode_impl_{::tsubscriptnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(ttempcreatenode_impl)>> ttempcreatenode_impl_{::ttempcreatenode_impl};
  tsavedglobal<std::remove_reference_t<decltype(ttempdeletenode_impl)>> ttempdeletenode_impl_{::ttempdeletenode_impl};
  tsavedglobal<std::remove_reference_t<decltype(ttemprefnode_impl)>> ttemprefnode_impl_{::ttemprefnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(ttryexceptnode_impl)>> ttryexceptnode_impl_{::ttryexceptnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(ttryfinallynode_impl)>> ttryfinallynode_impl_{::ttryfinallynode_impl};
  tsavedglobal<std::remove_reference_t<decltype(ttypeconvnode_impl)>> ttypeconvnode_impl_{::ttypeconvnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tunaryminusnode_impl)>> tunaryminusnode_impl_{::tunaryminusnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(tvecnode_impl)>> tvecnode_impl_{::tvecnode_impl};
  tsavedglobal<std::remove_reference_t<decltype(twhilerepeatnode_impl)>> twhilerepeatnode_impl_{::twhilerepeatnode_impl};
};

inline void create_harness_code_generators(const thlcgobjhelpers* helper) {
  current_high_level_generator = new tharnesshlcg(helper);
  current_code_generator = new trecordingcg;
}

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
    trecordingparamanager manager;
    tparamanager* const saved_manager = parameter_manager;
    parameter_manager = &manager;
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
  tgenericnodeclasses generic_nodes_;
};

}  // namespace

#endif
