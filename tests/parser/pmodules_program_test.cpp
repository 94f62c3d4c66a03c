// Programs and libraries: the parameter list of a PROGRAM header, the
// module-level routines (main block, stubs, implicit initialisation and
// finalisation), the hand-over to the linker and the linker classes of the
// WebAssembly targets.

#include "parser/pmodules_program.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "driver/systems.h"
#include "link/i_embed.h"
#include "link/i_wasi.h"
#include "link/link.h"
#include "link/t_embed.h"
#include "link/t_wasm.h"
#include "modules/fmodule.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "nodes/node.h"
#include "parser/pmodules.h"
#include "parser/psub.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "tests/support/string_lists.h"

namespace {

using scanner_test::default_mode;
using scanner_test::iso_mode;

// A linker that records what it is handed.
class trecordinglinker : public TLinker {
public:
  // Keeps the order of the hand-over, so a case can check which module came first. The pointers
  // are borrowed: the modules belong to loaded_units.
  void take_module_link_files(tmodule* module) override { taken.push_back(module); }
  bool link_program() override {
    ++programs_linked;
    // A failing link both counts an error and returns false, so the caller sees the failure either
    // way. The count stays raised afterwards, and whoever reuses the linker has to reset
    // compile_status.
    if (fail) count_error();
    return !fail;
  }
  bool link_library() override {
    ++libraries_linked;
    return true;
  }
  std::vector<tmodule*> taken;
  int programs_linked = 0;
  int libraries_linked = 0;
  bool fail = false;
};

// Builds the least a module-level routine needs: a main module that is current and loaded, its
// static symbol table on the symbol table stack, and a recording linker in place of a real one.
// Cases change the globals freely; SetUp and TearDown bring them back to a known state between
// cases.
class ProgramTest : public scanner_test::ScannerTest {
protected:
  void SetUp() override {
    ScannerTest::SetUp();
    init_symbol_units();
    init_symcpu();
    create_symtable_globals();
    // Linking depends on this count, so an error left by an earlier case would keep the program
    // from being linked at all.
    compile_status.error_total = 0;
    compile_status.stopped = false;
    current_module = nullptr;
    program = new tmodule(nullptr, "P", "", false);
    program->is_main_module = true;
    add_to_loaded_modules(program);
    current_module = program;
    // One table is shared three ways: the module's local table, the top of the symbol table stack
    // and the argument the cases pass to create_main_routine. It takes the module's unit_index, so
    // the module has to exist first.
    table = new tstaticsymtable("P", program->unit_index);
    program->local_symtable = table;
    symtable_stack = new TSymtablestack();
    symtable_stack->push(table);
    // Fixed here so that the assembler names expected below, such as "_main" for "main", do not
    // depend on the target set before.
    target_info.c_prefix = "_";
    current_linker = &linker;
  }
  void TearDown() override {
    // The pointer refers to a member of this fixture, which dies soon after TearDown, so it must
    // not stay in the global.
    current_linker = nullptr;
    release_units_after_main = false;
    keep_modules_after_link = false;
    compile_status.error_total = 0;
    compile_status.stopped = false;
    delete symtable_stack;
    symtable_stack = nullptr;
    current_module = nullptr;
    current_procinfo = nullptr;
    // The scanner's file was opened with the program current, so it is the
    // program's: the scanner goes before the modules that own its files.
    scanner.reset();
    // The head is read afresh each round because the list shrinks. A module is unlinked before it
    // is deleted, so the list never holds a freed item, and the loop also copes with whatever
    // units a case has added.
    while (loaded_units->first != nullptr) {
      auto* module = static_cast<tmodule*>(loaded_units->first);
      loaded_units->unlink_item(module);
      delete module;
    }
    free_symtable_globals();
    ScannerTest::TearDown();
  }
  // The list of loaded modules takes the unit and TearDown deletes it from there; the returned
  // pointer is only for the case to look at and must not be deleted.
  tmodule* add_unit(const std::string& name) {
    auto* unit = new tmodule(program, name, "", true);
    add_to_loaded_modules(unit);
    return unit;
  }
  // A snapshot in list order. Comparing two of them shows both that no module was dropped and that
  // none changed place.
  std::vector<tmodule*> loaded() const {
    std::vector<tmodule*> result;
    for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next)
      result.push_back(static_cast<tmodule*>(item));
    return result;
  }

  // Initialised with the fixture object, before SetUp runs, so the values saved are those from
  // before c_prefix is changed.
  tsavedglobal<tsysteminfo> saved_target{target_info};
  tsavedglobal<tsettings> saved_settings{active_settings};
  tmodule* program = nullptr;
  tstaticsymtable* table = nullptr;
  // Held by value, not on the heap. Cases that make and free a linker of their own therefore set
  // current_linker to null first, so that this one is never handed to free_linker_instance.
  trecordinglinker linker;
};

// ---------------------------------------------------------------------------
// Program parameters

TEST_F(ProgramTest, ProgramParametersAreKeptOnlyInTheIsoLikeModes) {
  using params = std::vector<std::pair<std::string, int32_t>>;
  // Each expected entry is a name in its source spelling and its index. In the first case input
  // and Output are dropped without using up a number, so f gets 1 and Gx gets 2. Outside the ISO
  // mode the same kind of list is still read to its end, but nothing is kept.
  const struct {
    bool iso;
    const char* text;
    params expected;
  } cases[] = {
      // input and output are the standard files, in any letter case; the
      // others count from 1 over the kept ones.
      {true, "(input, Output, f, Gx);", {{"f", 1}, {"Gx", 2}}},
      {true, "(f);", {{"f", 1}}},
      {true, "(INPUT);", {}},
      {false, "(input, output, f);", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Set before any token is read, as the mode decides whether the parameters are kept.
    active_settings.mode_switch_set = c.iso ? iso_mode : default_mode;
    tscannerfile& s = open_text(c.text);
    install_active_scanner(&s);
    // Loads the opening parenthesis; read_program_parameters starts from the current token.
    s.read_next_token(true);
    tprogramparameters parameters;
    read_program_parameters(parameters);
    params got;
    for (const tprogramparameter& p : parameters) got.emplace_back(p.name, p.index);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(s.token, _SEMICOLON);  // the list is read up to ")" only
    // Uninstalled in every round, so the active scanner does not outlast the text it was opened
    // for.
    install_active_scanner(nullptr);
  }
}

TEST_F(ProgramTest, AParameterListWithoutItsClosingParenthesisIsASyntaxError) {
  active_settings.mode_switch_set = iso_mode;
  // After f only a comma or a closing parenthesis can follow. The semicolon is not skipped to
  // recover: reading aborts.
  tscannerfile& s = open_text("(f; begin end.");
  install_active_scanner(&s);
  s.read_next_token(true);
  tprogramparameters parameters;
  EXPECT_TRUE(aborts([&] { read_program_parameters(parameters); }));
  install_active_scanner(nullptr);
}

// ---------------------------------------------------------------------------
// Module-level routines

TEST_F(ProgramTest, TheMainRoutineUsesTheModuleTableAndItsNames) {
  tcgprocinfo* info = create_main_routine("main", potype_proginit, table);
  tprocdef* def = info->procdef;
  ASSERT_NE(def, nullptr);
  // The symbol's name cannot be written in source: "$main" is kept as
  // "main" with its case.
  tsym* sym = table->find_symbol("main");
  ASSERT_NE(sym, nullptr);
  EXPECT_EQ(sym->kind, procsym);
  EXPECT_EQ(def->proc_sym, sym);
  ASSERT_EQ(static_cast<tprocsym*>(sym)->overloads.count(), 1);
  EXPECT_EQ(static_cast<tprocsym*>(sym)->overloads.item_at(0), def);
  EXPECT_EQ(def->assembler_name(), "_main");
  EXPECT_EQ(def->proc_type, potype_proginit);
  EXPECT_EQ(def->local_symtable, table);
  EXPECT_EQ(def->calling_convention, pocall_stdcall);
  EXPECT_TRUE(def->proc_options.contains(po_global));
  EXPECT_TRUE(def->proc_options.contains(po_hascallingconvention));
  // The level differs by kind of routine: 1 here, and 2 for the main stub in the next case.
  EXPECT_EQ(def->param_level(), 1);
  // Its assembler name is also its first alias.
  EXPECT_EQ(strings_of(def->alias_names), std::vector<std::string>{"_main"});
  EXPECT_TRUE(info->flags.contains(pi_do_call));
  EXPECT_EQ(info->parent, nullptr);
  // Releasing detaches the module's table, which stays the module's.
  program->procinfo = info;
  release_main_routine(program, info);
  // The definition lives on after its routine information is released, which is why def can still
  // be read here. It must let go of a table that it only borrowed.
  EXPECT_EQ(def->local_symtable, nullptr);
  EXPECT_EQ(program->procinfo, nullptr);
  EXPECT_EQ(program->local_symtable, table);
}

// The same call as for the main block, with the module's table passed in again, but for these
// kinds the table is not taken as the local one. Only the package stub gets an alias, its prefixed
// name "_pkgstub", and only it lacks pi_do_call.
TEST_F(ProgramTest, StubsKeepTheirOwnTableAndUseCdecl) {
  const struct {
    tproctypeoption kind;
    const char* name;
    bool do_call;
    uint8_t level;
    std::vector<std::string> aliases;
  } cases[] = {
      {potype_mainstub, "mainstub", true, 2, {}},
      {potype_libmainstub, "libmainstub", true, 1, {}},
      {potype_pkgstub, "pkgstub", false, 1, {"_pkgstub"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tcgprocinfo* info = create_main_routine(c.name, c.kind, table);
    tprocdef* def = info->procdef;
    EXPECT_NE(def->local_symtable, nullptr);
    EXPECT_NE(def->local_symtable, table);
    EXPECT_EQ(def->calling_convention, pocall_cdecl);
    EXPECT_EQ(info->flags.contains(pi_do_call), c.do_call);
    EXPECT_EQ(def->param_level(), c.level);
    EXPECT_EQ(strings_of(def->alias_names), c.aliases);
    release_main_routine(program, info);
    // The stub's own table stays with it.
    EXPECT_NE(def->local_symtable, nullptr);
  }
}

TEST_F(ProgramTest, AModuleLevelRoutineCannotBeMadeInsideARoutine) {
  // Lives on the stack, so current_procinfo has to be cleared before this function returns. Its
  // contents do not matter: a current routine that is not null is enough for the internal error.
  tprocinfo routine;
  current_procinfo = &routine;
  expect_internal_error(ie_main_routine_inside_routine,
                        [&] { create_main_routine("main", potype_proginit, table); });
  current_procinfo = nullptr;
}

TEST_F(ProgramTest, ImplicitInitialisationAndFinalisationRoutines) {
  // The second argument chooses the routine: false for initialisation, true for finalisation. The
  // names are built from the module name, so "P" gives "_P_$$_init_implicit$" and the alias
  // "INIT$_$P".
  tcgprocinfo* init = create_implicit_init_final_routine(program, false, table);
  EXPECT_EQ(init->procdef->proc_type, potype_unitinit);
  EXPECT_EQ(init->procdef->assembler_name(), "_P_$$_init_implicit$");
  // The assembler name comes first among the aliases.
  EXPECT_EQ(strings_of(init->procdef->alias_names),
            (std::vector<std::string>{"_P_$$_init_implicit$", "INIT$_$P"}));
  // The body is an empty statement node rather than null, so code that walks the tree finds a node
  // there.
  ASSERT_NE(init->code, nullptr);
  EXPECT_EQ(init->code->nodetype, nothingn);

  // Made while the first routine is still unreleased, so both can exist side by side. The extra
  // alias PASCALFINALIZE appears because the module is a program.
  tcgprocinfo* final = create_implicit_init_final_routine(program, true, table);
  EXPECT_EQ(final->procdef->proc_type, potype_unitfinalize);
  EXPECT_EQ(final->procdef->assembler_name(), "_P_$$_finalize_implicit$");
  EXPECT_EQ(strings_of(final->procdef->alias_names),
            (std::vector<std::string>{"_P_$$_finalize_implicit$", "FINALIZE$_$P",
                                      "PASCALFINALIZE"}));
  ASSERT_NE(final->code, nullptr);
  EXPECT_EQ(final->code->nodetype, nothingn);
  release_main_routine(program, init);
  release_main_routine(program, final);

  // A unit's finalisation is not the program's.
  program->is_unit = true;
  tcgprocinfo* unit_final = create_implicit_init_final_routine(program, true, table);
  EXPECT_EQ(strings_of(unit_final->procdef->alias_names),
            (std::vector<std::string>{"_P_$$_finalize_implicit$", "FINALIZE$_$P"}));
  release_main_routine(program, unit_final);
}

// ---------------------------------------------------------------------------
// The hand-over to the linker

TEST_F(ProgramTest, LinkingHandsEveryModuleOverAndFreesNone) {
  // Loaded order is program, A, SI_PRC. The start-up unit was loaded last but is handed over
  // first, and it is not repeated when its turn in the list comes.
  tmodule* used = add_unit("A");
  tmodule* startup = add_unit("SI_PRC");
  // The flag sits on a used unit, not on the program, yet the message expected at the end names
  // the program.
  used->module_flags.include(mf_checkpointer_called);
  program->rename("Hello");
  const std::vector<tmodule*> before = loaded();
  capture.messages.clear();

  link_program(program, startup, false);
  // The start-up unit first, then every other module once.
  EXPECT_EQ(linker.taken, (std::vector<tmodule*>{startup, program, used}));
  EXPECT_EQ(linker.programs_linked, 1);
  EXPECT_EQ(linker.libraries_linked, 0);
  // No module is freed here: the driver releases the units after the main
  // module, and only the driver.
  EXPECT_EQ(loaded(), before);
  EXPECT_TRUE(release_units_after_main);
  // The list object itself remains and is merely empty, so it can still be walked.
  EXPECT_NE(program->used_units, nullptr);
  EXPECT_EQ(program->used_units->first, nullptr);
  ASSERT_FALSE(capture.messages.messages.empty());
  EXPECT_EQ(capture.messages.messages.back().number,
            msg_exec_program_uses_experimental_checkpointer_option);
  EXPECT_NE(capture.messages.messages.back().text.find("\"HELLO\""), std::string::npos);
}

TEST_F(ProgramTest, KeptModulesAreNotReleasedAfterTheMainModule) {
  add_unit("A");
  // The only setting that differs from the case above as far as release is concerned. The null
  // start-up unit is accepted, and the last argument, true, selects link_library instead of
  // link_program.
  keep_modules_after_link = true;
  link_program(program, nullptr, true);
  EXPECT_EQ(linker.libraries_linked, 1);
  EXPECT_EQ(linker.programs_linked, 0);
  EXPECT_FALSE(release_units_after_main);
  EXPECT_EQ(loaded().size(), 2u);
}

TEST_F(ProgramTest, NothingIsLinkedAfterErrors) {
  // The error count decides whether anything is linked; the stopped flag changes nothing in the
  // outcome. Earlier errors end quietly in ms_moduleerror, with no link and no abort. Only a link
  // that was tried and failed is fatal: the recorder is called once, returns false, and the call
  // aborts with its own message.
  const struct {
    const char* name;
    int32_t errors;
    bool stopped;
    bool link_fails;
    int links;
    tmodulestate state;
    bool fatal;
  } cases[] = {
      {"clean", 0, false, false, 1, ms_compiled, false},
      // The stop was reported for an earlier module: still nothing linked.
      {"errors, stop reported", 1, true, false, 0, ms_moduleerror, false},
      {"errors, not stopped", 1, false, false, 0, ms_moduleerror, false},
      {"the link fails", 0, false, true, 1, ms_moduleerror, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset in each round, since a failing link leaves the count raised.
    compile_status.error_total = c.errors;
    compile_status.stopped = c.stopped;
    linker.fail = c.link_fails;
    linker.programs_linked = 0;
    // Starts from a state that no case expects, so a matching result proves that the call set it.
    program->state = ms_compiling_wait;
    program->crc_final = false;
    capture.messages.clear();
    const bool aborted = aborts([&] { link_and_mark_compiled(program, nullptr, false); });
    EXPECT_EQ(aborted, c.fatal);
    EXPECT_EQ(linker.programs_linked, c.links);
    EXPECT_EQ(program->state, c.state);
    EXPECT_EQ(program->crc_final, c.state == ms_compiled);
    bool fatal_shown = false;
    for (const auto& m : capture.messages.messages)
      fatal_shown |= m.number == msg_unit_there_were_errors_compiling_module_stopping;
    EXPECT_EQ(fatal_shown, c.fatal);
  }
}

// ---------------------------------------------------------------------------
// The linkers and libraries of the WebAssembly targets

TEST_F(ProgramTest, TheTargetChoosesItsLinkerAndStartUpUnit) {
  current_linker = nullptr;
  // The target units register their linker classes.
  init_target_registrations();
  const struct {
    // Points at the target's shared description. The loop copies it into target_info, so changes
    // there leave the description as it was.
    const tsysteminfo* target;
    bool wasi;
    const char* program_unit;
    const char* library_unit;
  } cases[] = {
      {&system_wasm32_wasip1_info, true, "si_prc", "si_dll"},
      {&system_wasm32_wasip1threads_info, true, "si_prc", "si_dll"},
      {&system_wasm32_wasip2_info, true, "si_prc", "si_dll"},
      {&system_wasm32_embedded_info, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target->short_name);
    target_info = *c.target;
    for (bool external : {false, true}) {
      if (external)
        active_settings.global_switch_set.include(cs_link_extern);
      else
        active_settings.global_switch_set.exclude(cs_link_extern);
      // The class is chosen at this moment from target_info and cs_link_extern, so both must be
      // set beforehand. For the embedded target without the switch the result is a plain TLinker;
      // typeid is compared there because a dynamic_cast would also accept a derived class.
      make_linker_instance();
      // The embedded target has only an external linker, which the option
      // reader always selects.
      if (!c.wasi && external)
        EXPECT_NE(dynamic_cast<TLinkerEmbedded_Wasm*>(current_linker), nullptr);
      else if (!c.wasi)
        EXPECT_EQ(typeid(*current_linker), typeid(TLinker));
      else if (external)
        EXPECT_NE(dynamic_cast<tlinkerwasi*>(current_linker), nullptr);
      else
        EXPECT_NE(dynamic_cast<TInternalLinkerWasi*>(current_linker), nullptr);
      // Both kinds are asked of the same instance, so the second call has to overwrite the name
      // left by the first. For the embedded target the name is empty both times.
      current_linker->choose_startup_unit(false);
      EXPECT_EQ(current_linker->startup_unit_name, c.program_unit);
      current_linker->choose_startup_unit(true);
      EXPECT_EQ(current_linker->startup_unit_name, c.library_unit);
      free_linker_instance();
    }
  }
}

TEST_F(ProgramTest, TheWebAssemblyLibrariesWriteNothingAndReportNothing) {
  current_linker = nullptr;
  init_target_registrations();
  // Has to precede the three make calls, which pick their classes for the current target.
  target_info = system_wasm32_wasip1_info;
  make_linker_instance();
  make_import_library_instance();
  make_export_library_instance();
  // Cleared after the instances are made, so that only messages from the three calls below are
  // compared.
  capture.messages.clear();
  current_export_library->prepare_exports("P");
  current_export_library->finish_exports();
  current_import_library->produce_import_library();
  // These targets make programs and libraries with the internal linker
  // (its links are tested with the linkers): neither 9018 nor 9019.
  EXPECT_NE(dynamic_cast<TInternalLinker*>(current_linker), nullptr);
  EXPECT_EQ(capture.messages.texts(), std::vector<std::string>{});
  EXPECT_EQ(counted_errors(), 0);
  free_export_library_instance();
  free_import_library_instance();
  free_linker_instance();
  // Put back only after free_linker_instance has run, which must see the linker made here and not
  // the fixture's member.
  current_linker = &linker;
}

}  // namespace
