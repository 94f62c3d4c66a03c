// The module record: creation and registration, the current module, the
// reset and release of a module's compile state, the consistency of its
// state and flags, and its texts.

#include "modules/fmodule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/comphook.h"
#include "base/verbose.h"
#include "debuginfo/dbgbase.h"
#include "modules/fppu.h"
#include "modules/globstat.h"
#include "scanner/scanner.h"
#include "symbols/symsym.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// The fixture owns the modules, while globals such as the current module only point at them. The
// teardown order follows from that: first no module is current, then the modules are destroyed,
// and the recorder goes last so that it is still in place while they are.
class ModuleTest : public ::testing::Test {
protected:
  void SetUp() override { recorder = std::make_unique<tmessagecapture>(false); }
  void TearDown() override {
    make_module_current(nullptr);
    modules.clear();
    recorder.reset();
  }

  // The returned pointer is borrowed from the modules list and stays valid until that entry is
  // erased or the list is cleared. Passing false for unit makes a program.
  tmodule* made(const std::string& name, const std::string& file = "", bool unit = true) {
    modules.push_back(std::make_unique<tppumodule>(nullptr, name, file, unit));
    return modules.back().get();
  }

  std::unique_ptr<tmessagecapture> recorder;
  std::vector<std::unique_ptr<tmodule>> modules;
};

TEST_F(ModuleTest, ModulesAreRegisteredUnderTheirIdsAndForgottenWhenFreed) {
  tmodule* first = made("First");
  // Ids start above zero, so 0 and negative numbers never name a module and look up nothing.
  EXPECT_GT(first->unit_index, 0);
  EXPECT_EQ(module_by_id(first->unit_index), first);
  EXPECT_EQ(module_by_id(0), nullptr);
  EXPECT_EQ(module_by_id(-1), nullptr);
  // The table size is one past the last slot, so this id is just out of range and must give null
  // instead of reading beyond the table.
  EXPECT_EQ(module_by_id(static_cast<int32_t>(loaded_module_table_size())), nullptr);
  EXPECT_GE(loaded_module_table_size(), 32u);

  // The table doubles when an id reaches its end.
  while (modules.back()->unit_index < 64) made("M" + std::to_string(modules.size()));
  // The loop stops once an id of at least 64 is registered. Id 64 needs 65 slots, so a table of 32
  // has to grow to 64 and then to 128.
  EXPECT_GE(loaded_module_table_size(), 128u);

  // The id is copied first because erasing the entry destroys the module and leaves the pointer
  // dangling.
  const int32_t id = first->unit_index;
  modules.erase(modules.begin());
  EXPECT_EQ(module_by_id(id), nullptr);
}

TEST_F(ModuleTest, NamesOfUnitsAndPrograms) {
  // With an empty name, the unit takes its name from the file without folder and extension. One
  // form is in upper case, the other keeps the spelling of the file.
  tmodule* unit = made("", "/src/MyUnit.pas");
  EXPECT_EQ(unit->module_name, "MYUNIT");
  EXPECT_EQ(unit->real_module_name, "MyUnit");
  EXPECT_EQ(unit->main_source, "/src/MyUnit.pas");

  // A program is called PROGRAM at first, whatever its file is called; only the base name of the
  // file comes from the path.
  tmodule* program = made("", "/src/Hello.pas", false);
  EXPECT_EQ(program->module_name, "PROGRAM");
  EXPECT_EQ(program->real_module_name, "Program");
  EXPECT_EQ(program->file_base_name, normalise_file_name("Hello"));
  EXPECT_EQ(program->to_string(), "(PROGRAM)");

  // The module has to be current here, because the test reads the new name back through
  // current_asm_data.
  make_module_current(program);
  program->rename("Hello");
  EXPECT_EQ(program->module_name, "HELLO");
  EXPECT_EQ(program->real_module_name, "Hello");
  EXPECT_EQ(*current_asm_data->name_part, "HELLO");

  tmodule* nameless = made("X");
  // Without a name, the text falls back on the module's address, written as a decimal number.
  nameless->module_name.clear();
  EXPECT_EQ(nameless->to_string(),
            "(<" + std::to_string(reinterpret_cast<std::uintptr_t>(nameless)) + ">)");
}

TEST_F(ModuleTest, SwitchingTheCurrentModuleSwitchesItsAssemblerDataScannerAndDebugWriter) {
  tmodule* with_scanner = made("WithScanner");
  // Only this module gets a scanner, so the two switches below cover a module with one and a
  // module without.
  with_scanner->scanner = new tscannerfile;
  tmodule* plain = made("Plain");

  make_module_current(with_scanner);
  EXPECT_EQ(current_module, with_scanner);
  EXPECT_EQ(current_asm_data, with_scanner->asmdata);
  EXPECT_EQ(current_debug_info, with_scanner->debuginfo);
  EXPECT_EQ(active_scanner(), with_scanner->scanner);

  // A stale name is planted so that the switch to a module without a scanner can be seen to clear
  // it.
  current_source_file_name = "stale.pas";
  make_module_current(plain);
  EXPECT_EQ(active_scanner(), nullptr);
  EXPECT_EQ(current_source_file_name, "");
  // The position follows the switch too, so a message given now is attributed to the new module.
  EXPECT_EQ(current_source_position.moduleindex, plain->unit_index);

  // With no current module, the pointers that depended on it must be null as well, or they would
  // outlive the module they belong to.
  make_module_current(nullptr);
  EXPECT_EQ(current_module, nullptr);
  EXPECT_EQ(current_asm_data, nullptr);
  EXPECT_EQ(current_debug_info, nullptr);
  EXPECT_EQ(active_scanner(), nullptr);
}

TEST_F(ModuleTest, StateTextsNameTheFlags) {
  tmodule* module = made("Texts");
  // The flags are added one at a time and none is cleared, so each text extends the one before:
  // do_reload comes first, then do_recompile, and the state is last.
  module->state = ms_compile;
  EXPECT_EQ(module->describe_state(), "ms_compile");
  module->do_recompile = true;
  EXPECT_EQ(module->describe_state(), "do_recompile,ms_compile");
  module->do_reload = true;
  EXPECT_EQ(module->describe_state(), "do_reload,do_recompile,ms_compile");
}

TEST_F(ModuleTest, StateAndFlagsMustFit) {
  // Each row sets a state and two flags, and gives the internal error expected from checkstate
  // together with the end of the text it prints.
  struct state_case {
    tmodulestate state;
    bool interface_compiled;
    bool crc_final;
    int32_t error;  // 0: consistent
    const char* text;
  };
  // Each error number stands for one broken rule: 2026021912 for an interface compiled too early,
  // 2026021911 for one not yet compiled, 2026021910 for a checksum final too early and 2026021909
  // for one not yet final. Where both flags are set in ms_compiling_waitintf, the interface is
  // what gets reported. ms_load accepts a final checksum without a compiled interface, while
  // ms_registered does not.
  const std::vector<state_case> cases = {
      {ms_registered, false, false, 0, ""},
      {ms_compile, true, false, 2026021912, " interface_compiled=true"},
      {ms_compiling_waitintf, true, true, 2026021912, " interface_compiled=true"},
      {ms_compiling_waitimpl, false, false, 2026021911, " interface_compiled=false"},
      {ms_processed, false, true, 2026021911, " interface_compiled=false"},
      {ms_compiling_waitfinish, true, true, 2026021910, " crc_final=true"},
      {ms_registered, false, true, 2026021910, " crc_final=true"},
      {ms_compiled_waitcrc, true, false, 2026021909, " crc_final=false"},
      {ms_compiled, true, true, 0, ""},
      {ms_load, false, true, 0, ""},
  };
  tmodule* module = made("Checked");
  for (const state_case& c : cases) {
    // The fields are written directly, so combinations can be built that checkstate is there to
    // reject.
    module->state = c.state;
    module->interface_compiled = c.interface_compiled;
    module->crc_final = c.crc_final;
    std::string printed;
    // The result is 0 when no internal error is raised, which is how the consistent rows pass.
    EXPECT_EQ(internal_error_of([&] { module->checkstate(); }, &printed), c.error)
        << module_state_value_names[c.state];
    if (c.error != 0) {
      // The printed line names the module in upper case, then the state, then the flag that does
      // not fit.
      EXPECT_EQ(printed, "tmodule.checkstate CHECKED " +
                             std::string(module_state_value_names[c.state]) + c.text + "\n");
    }
  }
}

TEST_F(ModuleTest, DiscardingTheCompiledStateStartsTheModuleAgain) {
  tmodule* module = made("Reset");
  tmodule* user = made("User");
  // The module is made current so that the test can see the globals move on to the new assembler
  // data and debug writer.
  make_module_current(module);
  // Each field gets a value unlike that of a fresh module, so a field the reset forgets shows up
  // below.
  module->do_recompile = true;
  module->do_reload = true;
  module->from_unit_file = true;
  module->interface_compiled = true;
  module->crc_final = true;
  module->in_interface = false;
  module->crc = 1;
  module->module_flags.include(mf_init);
  module->recompile_reason = rr_crcchanged;
  module->main_name = std::make_unique<std::string>("main");
  module->namespaces.append_string("Kept");
  module->add_import("libc", "puts", "puts", 0, false, false);
  // The links to other modules are set in both directions, as the reset treats them differently
  // from the compiled state.
  module->append_used_unit(user, true, nullptr);
  module->record_dependent_module(user, false);
  module->waited_by.push_back(user);
  // The specialisations still to be generated name definitions of the
  // released tables; the deferred contexts are freed.
  struct tdeferred : TZEObject {
    // The destructor reports through this pointer, so the test can tell a freed context from one
    // that was merely dropped from the list.
    bool* freed;
    explicit tdeferred(bool* f) : freed(f) {}
    ~tdeferred() override { *freed = true; }
  };
  bool deferred_freed = false;
  // Any non-null address will do, because the list of pending specialisations only stores the
  // pointer. The reset has to empty that list without freeing or reading its entries.
  tdef* pending = reinterpret_cast<tdef*>(&deferred_freed);  // never dereferenced
  module->pending_specializations.push_back(pending);
  module->deferred_specializations.append(new tdeferred(&deferred_freed));
  TAsmData* old_asmdata = module->asmdata;
  // If the module were not current at this point, the later checks on current_asm_data would prove
  // nothing about the switch.
  ASSERT_EQ(current_asm_data, old_asmdata);

  // With false, the list of used units survives the reset.
  module->discard_compiled_state(false);
  EXPECT_TRUE(module->pending_specializations.empty());
  EXPECT_EQ(module->deferred_specializations.count(), 0);
  EXPECT_TRUE(deferred_freed);
  EXPECT_TRUE(module->is_reset);
  EXPECT_FALSE(module->do_recompile || module->do_reload || module->from_unit_file);
  EXPECT_FALSE(module->interface_compiled || module->crc_final);
  // These three go back to true, since the module will be read again from its beginning.
  EXPECT_TRUE(module->in_interface && module->global_directives_allowed &&
              module->mode_directive_allowed);
  EXPECT_EQ(module->crc, 0u);
  EXPECT_EQ(module->module_flags, tmoduleflags());
  EXPECT_EQ(module->recompile_reason, rr_unknown);
  EXPECT_EQ(module->main_name, nullptr);
  EXPECT_EQ(module->import_libraries.count(), 0);
  // The namespaces are kept, unlike the imports, which the compile collected.
  EXPECT_NE(module->namespaces.locate_string("Kept"), nullptr);
  EXPECT_FALSE(module->used_units->is_empty());
  EXPECT_FALSE(module->dependent_units->is_empty());
  // Another module is still waiting for this one, so its entry must outlast the reset.
  EXPECT_EQ(module->waited_by.size(), 1u);
  // The new assembler data is the current one, as the module is current.
  EXPECT_NE(module->asmdata, nullptr);
  EXPECT_EQ(current_asm_data, module->asmdata);
  EXPECT_EQ(current_debug_info, module->debuginfo);

  // With true, the used units are dropped too. The dependent units stay, because they record what
  // other modules need from this one.
  module->discard_compiled_state(true);
  EXPECT_TRUE(module->used_units->is_empty());
  EXPECT_FALSE(module->dependent_units->is_empty());
}

TEST_F(ModuleTest, AModuleStillWaitingCannotBeReset) {
  tmodule* module = made("Waiting");
  tmodule* other = made("Other");
  other->state = ms_compiling_wait;
  // One entry in waiting_for is enough to make the reset stop with an internal error.
  module->waiting_for.push_back(other);
  std::string printed;
  EXPECT_EQ(internal_error_of([&] { module->discard_compiled_state(false); }, &printed),
            ie_reset_while_waiting);
  // The text names the awaited unit together with its state, which shows what the module was held
  // up by.
  EXPECT_EQ(printed,
            "WAITING) is reset while still waiting for units: OTHER (state:ms_compiling_wait) \n");
}

TEST_F(ModuleTest, ReleasingTheCompileStateKeepsWhatDependentsRead) {
  tmodule* module = made("Released");
  make_module_current(module);
  module->scanner = new tscannerfile;
  // The scanner is made the active one so that the release has a global pointer to clear, besides
  // the module's own.
  install_active_scanner(module->scanner);
  // The address is kept to show that the very same list survives, not a new one in its place;
  // dependents may still hold pointers into it.
  TZEObjectList* definitions = module->def_list.get();
  module->release_compile_state();
  EXPECT_EQ(module->asmdata, nullptr);
  EXPECT_EQ(current_asm_data, nullptr);
  EXPECT_EQ(module->scanner, nullptr);
  EXPECT_EQ(active_scanner(), nullptr);
  // The shared-definition set is gone after the release, so code that needs it has to go through
  // module_shared_def_set, which makes it on demand.
  EXPECT_EQ(module->shared_pointer_defs, nullptr);
  EXPECT_EQ(module->unit_search_path, nullptr);
  EXPECT_EQ(module->def_list.get(), definitions);
  EXPECT_NE(module->sym_list, nullptr);
  // A shared-definition set asked for again is made anew.
  EXPECT_NE(module_shared_def_set(module->shared_pointer_defs), nullptr);
}

TEST_F(ModuleTest, NamespacesAndImports) {
  tmodule* module = made("Spaces");
  // The names wait in a global list until a module adopts them. Adoption empties that list, so the
  // next module does not inherit them.
  pending_namespaces.append_string("System");
  pending_namespaces.append_string("Vendor");
  module->adopt_pending_namespaces();
  EXPECT_TRUE(pending_namespaces.is_empty());
  // The active list is the module's own and not a copy, which is why it must be reset when the
  // module goes.
  EXPECT_EQ(active_namespaces, &module->namespaces);
  EXPECT_NE(module->namespaces.locate_string("Vendor"), nullptr);

  // Imports are grouped by library: three calls give two libraries, and libm holds sin and then
  // cos although libc came in between.
  module->add_import("libm", "sin", "sin", 0, false, false);
  module->add_import("libc", "puts", "puts", 0, false, false);
  module->add_import("libm", "cos", "cos", 0, false, false);
  ASSERT_EQ(module->import_libraries.count(), 2);
  auto* libm = static_cast<timportlibrary*>(module->import_libraries.lookup("libm"));
  ASSERT_NE(libm, nullptr);
  ASSERT_EQ(libm->symbols.size(), 2u);
  EXPECT_EQ(libm->symbols[1].import_name, "cos");
  // Destroying the module that owns the active list must also clear the global pointer, or it
  // would point at freed memory.
  modules.clear();
  EXPECT_EQ(active_namespaces, nullptr);
}

}  // namespace

// A defined assembler symbol is recorded once, in order of declaration;
// declaring it again with another binding or type is internal error
// 2016070101.
TEST_F(ModuleTest, DefinedAssemblerSymbolsAreRecordedOnce) {
  tmodule* module = made("Defines");
  module->declare_defined_asm_symbol("U_$DEFINES_$$_X", AB_GLOBAL, AT_DATA);
  module->declare_defined_asm_symbol("$zek_helper", AB_GLOBAL, AT_FUNCTION);
  // This form takes name, binding and type from an existing symbol. All three match the first
  // declaration, so three calls leave two entries.
  module->declare_defined_asm_symbol_of(
      TAsmSymbol(ctor_asmsym_create{}, nullptr, "U_$DEFINES_$$_X", AB_GLOBAL, AT_DATA));
  ASSERT_EQ(module->public_asm_symbols.count(), 2);
  EXPECT_EQ(module->public_asm_symbols.item_at(0)->name(), "U_$DEFINES_$$_X");
  EXPECT_EQ(module->public_asm_symbols.item_at(1)->typ, AT_FUNCTION);
  expect_internal_error(2016070101, [&] {
    // Only the type differs from the first declaration, and that alone is an error.
    module->declare_defined_asm_symbol("U_$DEFINES_$$_X", AB_GLOBAL, AT_FUNCTION);
  });
  // Here the type agrees and only the binding differs: local instead of global.
  expect_internal_error(2016070101, [&] {
    module->declare_defined_asm_symbol_of(
        TAsmSymbol(ctor_asmsym_create{}, nullptr, "$zek_helper", AB_LOCAL, AT_FUNCTION));
  });
  // The referenced symbols are a list of their own, checked the same way.
  module->declare_referenced_asm_symbol("U_$DEFINES_$$_X", AB_EXTERNAL, AT_DATA);
  // The name already stands in the defined list as a global, yet declaring it external is no
  // conflict. The repeat adds no second entry.
  module->declare_referenced_asm_symbol("U_$DEFINES_$$_X", AB_EXTERNAL, AT_DATA);
  ASSERT_EQ(module->external_asm_symbols.count(), 1);
  EXPECT_EQ(module->external_asm_symbols.item_at(0)->bind, AB_EXTERNAL);
  // A clash among the referenced symbols has its own number, 2016070102, so the two lists can be
  // told apart in a report.
  expect_internal_error(2016070102, [&] {
    module->declare_referenced_asm_symbol("U_$DEFINES_$$_X", AB_EXTERNAL, AT_FUNCTION);
  });
}

// The message output names the module and source file of the position it
// reports; it looks them up only when the position's module or file changes.
TEST_F(ModuleTest, MessageStatusNamesTheModuleAndFileOfThePosition) {
  // The position is a global that this test overwrites; the saved copy puts it back at the end of
  // the scope.
  tsavedglobal saved_position(current_source_position);
  tmodule* module = made("Status");
  module->derive_file_names("/src/status.pas", false);
  // File numbers count from 1 in the order of enlisting, so status.pas is file 1 and part.inc is
  // file 2.
  module->source_files->enlist_file(new tdosinputfile("/src/status.pas"));
  module->source_files->enlist_file(new tdosinputfile("inc/part.inc"));
  module->state = ms_compile;
  module->sources_available = false;
  // With -1 in both fields nothing counts as already looked up, so the first refresh has to fetch
  // module and file.
  last_status_module_index = -1;
  last_status_file_ref = -1;

  current_source_position = {12, 5, 2, module->unit_index};
  refresh_status();
  EXPECT_EQ(compile_status.position_line, 12);
  EXPECT_EQ(compile_status.position_column, 5);
  EXPECT_EQ(compile_status.module_name, "STATUS");
  EXPECT_EQ(compile_status.unit_file_name, module->unit_file_name);
  EXPECT_EQ(compile_status.module_state_name, module_state_display_name(ms_compile));
  EXPECT_EQ(compile_status.source_name, "part.inc");
  // A relative directory gets the current one in front.
  EXPECT_EQ(compile_status.source_path, cached_current_dir() + "inc/");
  EXPECT_FALSE(compile_status.sources_available);
  EXPECT_EQ(last_status_module_index, module->unit_index);
  EXPECT_EQ(last_status_file_ref, 2);

  // Same module and file: only line and column change.
  module->state = ms_compiled;
  current_source_position.line = 13;
  refresh_status();
  EXPECT_EQ(compile_status.position_line, 13);
  EXPECT_EQ(compile_status.module_state_name, module_state_display_name(ms_compile));

  // Another file of the module: looked up again.
  current_source_position.fileindex = 1;
  refresh_status();
  EXPECT_EQ(compile_status.source_name, "status.pas");
  EXPECT_EQ(compile_status.source_path, "/src/");
  // The new file forces a lookup, and that also brings the state name up to date.
  EXPECT_EQ(compile_status.module_state_name, module_state_display_name(ms_compiled));

  // A file number the module does not have leaves no file reference.
  current_source_position.fileindex = 7;
  refresh_status();
  // The module has two files, so number 7 finds none: the name becomes empty and the remembered
  // reference is 0.
  EXPECT_EQ(compile_status.source_name, "");
  EXPECT_EQ(last_status_file_ref, 0);

  // No module under the index: nothing but line and column changes.
  current_source_position = {20, 1, 1, 0};
  refresh_status();
  EXPECT_EQ(compile_status.position_line, 20);
  EXPECT_EQ(compile_status.module_name, "STATUS");

  // The remembered numbers are cleared because this module is about to be destroyed; a later
  // refresh then looks everything up anew.
  last_status_module_index = -1;
  last_status_file_ref = -1;
}
