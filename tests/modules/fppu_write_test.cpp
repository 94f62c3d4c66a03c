// Writing compiled-unit modules: a written unit loads back with its entries
// and its imported symbols, which data enter which of the three checksums,
// the module flags recorded at write time, failed writes, and the
// dependents whose stored checksums have become stale.

#include "modules/fppu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/modules/unit_file_fixture.h"

namespace {

// Units are built in memory, pushed through write_unit_file, and judged either by loading them
// into a fresh module or by reading the raw file. The shared path is finish_unit, which registers
// the interface symbols, computes the checksums and only then writes; tests that need to look
// between these steps make the calls themselves. Expected failures are caught with fatal_of and
// identified by the numbers collected in messages and internal_errors. The last two tests write no
// file: they set the state and checksum fields of modules by hand and query the recorded
// dependents.
class UnitWriteTest : public UnitLoadTest {
protected:
  // The downcast is unchecked, so it holds only for modules whose global_symtable really is a
  // tstoredsymtable.
  static tstoredsymtable* interface_table(tmodule* module) {
    return static_cast<tstoredsymtable*>(module->global_symtable);
  }

  // Registers the interface table's contents, then runs the checksum pass
  // of the interface and the full write, as the module parser does.
  static void finish_unit(tppumodule* module) {
    interface_table(module)->register_contents();
    module->compute_crcs_only();
    // This is cleared only after the checksum pass. A pass made with in_interface false leaves the
    // interface and indirect checksums as they were, so clearing it earlier would keep this unit
    // from getting them.
    module->in_interface = false;
    module->interface_compiled = true;
    write_unit_file(module);
  }

  // The numbers of the main entries of a unit file up to entry 252, and
  // the module flags of its entry 242.
  static std::vector<int> interface_entries(const std::string& file_name, uint32_t& flags) {
    std::vector<int> numbers;
    Tcompilerppufile file(file_name);
    // An ASSERT macro returns without a value and cannot be used in a function that returns a
    // vector, so a failed open is recorded here and the walk still runs.
    EXPECT_TRUE(file.open_for_reading());
    for (;;) {
      const uint8_t number = file.next_entry();
      if (number == 0 || number == entry_number_end) break;
      numbers.push_back(number);
      if (number == ibextraheader) {
        // The flags follow a 32-bit number and a byte within the entry. Both are read and thrown
        // away to bring the read position to the flags.
        file.read_int32();
        file.read_byte();
        flags = file.read_uint32();
      }
      if (number == ibendinterface) break;
    }
    return numbers;
  }
};

TEST_F(UnitWriteTest, AWrittenUnitLoadsBackWithItsEntriesAndImportedSymbols) {
  // Beta is written and loaded again, so that Alpha refers to a loaded unit.
  tppumodule* beta = compiling_unit("Beta");
  add_ordinal_type(beta->global_symtable, "BetaInt");
  finish_unit(beta);
  // Copied out before the module is dropped, so that the loaded module is compared with what the
  // writer computed and not with itself.
  const uint32_t beta_crcs[3] = {beta->crc, beta->interface_crc, beta->indirect_crc};
  drop(beta);
  tppumodule* loaded_beta = unit("Beta");
  ASSERT_TRUE(loaded_beta->begin_load(program));
  EXPECT_EQ(loaded_beta->crc, beta_crcs[0]);
  EXPECT_EQ(loaded_beta->interface_crc, beta_crcs[1]);
  EXPECT_EQ(loaded_beta->indirect_crc, beta_crcs[2]);
  // The symbol was added as BetaInt but is looked up in upper case. The pointer is kept because
  // the end of the test checks that Alpha's imported symbol resolves to this very object.
  tsym* beta_int = loaded_beta->global_symtable->find_symbol("BETAINT");
  ASSERT_NE(beta_int, nullptr);

  touch(path("alpha.pas"));
  tppumodule* alpha = compiling_unit("Alpha");
  alpha->source_files->enlist_file(open_input_file_hook(path("alpha.pas")));
  alpha->append_used_unit(loaded_beta, true, nullptr);
  alpha->default_namespace = std::make_unique<std::string>("Org");
  alpha->module_options = {mo_hint_deprecated, mo_has_deprecated_msg};
  alpha->deprecated_message = std::make_unique<std::string>("use Gamma");
  alpha->main_name = std::make_unique<std::string>("alpha_main");
  // The number 2 differs from the 1 used in the other lists, so a number lost or mixed up between
  // lists would show after loading.
  alpha->link_unit_objects.append_entry(path("obj/alpha.o"), 2);
  alpha->link_other_objects.append_entry("/lib/extra.o", 1);
  alpha->link_other_static_libraries.append_entry("/usr/lib/libm.a", 1);
  alpha->link_other_frameworks.append_entry("Cocoa", 1);
  alpha->add_import("libext", "ext", "_ext", 7, true, true);
  // Two names are added, not one, so that the order in which they come back can be seen.
  alpha->resource_files.append_string("a.res");
  alpha->resource_files.append_string("b.res");
  alpha->noted_symbol_names.append_string("noted");
  alpha->declare_defined_asm_symbol("ALPHA_X", AB_GLOBAL, AT_FUNCTION);
  alpha->declare_referenced_asm_symbol("BETA_Y", AB_LOCAL, AT_DATA);
  alpha->addimportedsym(beta_int, false);
  add_ordinal_type(alpha->global_symtable, "AlphaInt");
  finish_unit(alpha);

  // The list is compared as a whole, so it also shows that the checksum pass before each write
  // reports nothing under this number: two passes and two writes give just two messages.
  EXPECT_EQ(messages.texts_of(10012), (std::vector<std::string>{"Writing Beta", "Writing Alpha"}));
  EXPECT_TRUE(alpha->crc_final);
  EXPECT_EQ(alpha->unit_file, nullptr);
  // Writing leaves the link lists as they were.
  using items = std::vector<std::pair<std::string, uint32_t>>;
  EXPECT_EQ(items_of(alpha->link_unit_objects), (items{{path("obj/alpha.o"), 2}}));
  EXPECT_EQ(items_of(alpha->link_other_static_libraries), (items{{"/usr/lib/libm.a", 1}}));
  // The used unit's entry holds the checksums written.
  EXPECT_EQ(alpha->find_used_unit(loaded_beta)->indirect_crc, beta_crcs[2]);
  const uint32_t alpha_crcs[3] = {alpha->crc, alpha->interface_crc, alpha->indirect_crc};
  drop(alpha);
  // The object that the unit names lies beside its unit file, where a
  // compile writes it; without it, or with a file that is no whole object,
  // the unit would be compiled again.  An object without sections will do.
  write_file(path("alpha.o"), std::string_view("\0asm\1\0\0\0", 8));

  tppumodule* loaded = unit("Alpha");
  ASSERT_TRUE(loaded->begin_load(program));
  // Beta is already loaded and its checksums equal those stored in Alpha's entry for it, so this
  // one call can carry the load through to ms_compiled.
  EXPECT_EQ(loaded->state, ms_compiled);
  EXPECT_EQ(loaded->crc, alpha_crcs[0]);
  EXPECT_EQ(loaded->interface_crc, alpha_crcs[1]);
  EXPECT_EQ(loaded->indirect_crc, alpha_crcs[2]);
  // The test never sets a module flag. This one is recorded by the write itself, and
  // mf_system_unit stays out because Alpha is not written as a system unit.
  EXPECT_TRUE(loaded->module_flags.contains(mf_symansistr));
  EXPECT_FALSE(loaded->module_flags.contains(mf_system_unit));
  EXPECT_EQ(loaded->real_module_name, "Alpha");
  EXPECT_EQ(*loaded->default_namespace, "Org");
  EXPECT_TRUE(loaded->module_options.contains(mo_hint_deprecated));
  EXPECT_EQ(*loaded->deprecated_message, "use Gamma");
  EXPECT_EQ(*loaded->main_name, "alpha_main");
  EXPECT_TRUE(same_file(loaded->main_source, path("alpha.pas")));
  EXPECT_EQ(loaded->recompile_reason, rr_unknown);
  // Names without their directories, except the object files of link
  // directives.
  EXPECT_EQ(items_of(loaded->link_unit_objects), (items{{"alpha.o", 2}}));
  EXPECT_EQ(items_of(loaded->link_other_objects), (items{{"/lib/extra.o", 1}}));
  EXPECT_EQ(items_of(loaded->link_other_static_libraries), (items{{"libm.a", 1}}));
  EXPECT_EQ(items_of(loaded->link_other_frameworks), (items{{"Cocoa", 1}}));
  // A null lookup result stays null through the cast, so the assertion below still catches a
  // missing library.
  auto* library = static_cast<timportlibrary*>(loaded->import_libraries.lookup("libext"));
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(library->symbols.size(), 1u);
  EXPECT_EQ(library->symbols[0].assembler_name, "_ext");
  EXPECT_EQ(library->symbols[0].ordinal, 7);
  // The round trip reverses this list: a.res was appended before b.res, yet b.res comes back
  // first.
  EXPECT_EQ(strings_of(&loaded->resource_files), (std::vector<std::string>{"b.res", "a.res"}));
  EXPECT_EQ(strings_of(&loaded->noted_symbol_names), std::vector<std::string>{"noted"});
  // The two declarations end up in separate lists, the defined symbol here and the referenced one
  // in external_asm_symbols, so each list must hold exactly one.
  ASSERT_EQ(loaded->public_asm_symbols.count(), 1);
  const TAsmSymbol* defined = loaded->public_asm_symbols.lookup("ALPHA_X");
  ASSERT_NE(defined, nullptr);
  EXPECT_EQ(defined->bind, AB_GLOBAL);
  EXPECT_EQ(defined->typ, AT_FUNCTION);
  ASSERT_EQ(loaded->external_asm_symbols.count(), 1);
  EXPECT_EQ(loaded->external_asm_symbols.item_at(0)->name(), "BETA_Y");
  EXPECT_EQ(loaded->external_asm_symbols.item_at(0)->bind, AB_LOCAL);
  EXPECT_EQ(loaded->external_asm_symbols.item_at(0)->typ, AT_DATA);
  EXPECT_NE(loaded->global_symtable->find_symbol("ALPHAINT"), nullptr);
  const tused_unit* entry = loaded->find_used_unit(loaded_beta);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->in_interface);
  EXPECT_EQ(entry->crc, beta_crcs[0]);
  // The imported symbol is Beta's loaded symbol again.
  ASSERT_EQ(loaded->imported_syms.count(), 1);
  // Pointer equality is the point here: a copy of the symbol with the same name would not do.
  EXPECT_EQ(static_cast<tunitimportsym*>(loaded->imported_syms.item_at(0))->sym, beta_int);
  ASSERT_EQ(loaded->imported_sym_refs.size(), 1u);
}

// Each case builds Gamma afresh with a single change and compares its three checksums with those
// of an unchanged Gamma. The case that changes nothing shows that two builds agree at all, even
// though they go to different files, gamma0.zaz and gamma1.zaz.
TEST_F(UnitWriteTest, ChecksumsCoverWhatDependentUnitsRelyOn) {
  touch(path("gamma.pas"));
  tppumodule* delta = unit("Delta");
  tppumodule* epsilon = unit("Epsilon");
  struct crcs {
    uint32_t crc, interface_crc, indirect_crc;
  };
  int n = 0;
  auto checksums_of = [&](const std::function<void(tppumodule&)>& tweak) {
    // Delta and Epsilon outlive a single run and some cases overwrite their checksums. Resetting
    // them on every call keeps a value such as 0xE1 from leaking into the next case.
    for (tppumodule* used : {delta, epsilon}) {
      used->state = ms_compiled;
      used->interface_compiled = true;
      used->crc_final = true;
      used->crc = 0xD1;
      used->interface_crc = 0xD2;
      used->indirect_crc = 0xD3;
    }
    tppumodule* gamma = compiling_unit("Gamma");
    gamma->unit_file_name = path("gamma" + std::to_string(n++) + ".zaz");
    tinputfile* source = open_input_file_hook(path("gamma.pas"));
    // A fixed time makes the runs independent of when the file was touched, and undoes the 2000
    // that one case sets.
    source->file_time = 1000;
    gamma->source_files->enlist_file(source);
    gamma->append_used_unit(delta, true, nullptr);
    // append_used_unit takes the uses section from in_interface, so Delta becomes an interface
    // unit and Epsilon an implementation unit. The flag must be true again before finish_unit,
    // whose checksum pass has to run as that of the interface.
    gamma->in_interface = false;
    gamma->append_used_unit(epsilon, true, nullptr);
    gamma->in_interface = true;
    gamma->link_other_static_libraries.append_entry("libm.a", 1);
    add_ordinal_type(gamma->global_symtable, "GammaInt");
    // The change comes after the common setup, so that it can overwrite any of it, and before
    // finish_unit, so that both the checksum pass and the write see it.
    tweak(*gamma);
    finish_unit(gamma);
    const crcs result{gamma->crc, gamma->interface_crc, gamma->indirect_crc};
    drop(gamma);
    return result;
  };
  const crcs baseline = checksums_of([](tppumodule&) {});
  struct Case {
    const char* what;
    std::function<void(tppumodule&)> tweak;
    bool crc_changes;
    bool interface_crc_changes;
    bool indirect_crc_changes;
  };
  const Case cases[] = {
      {"nothing", [](tppumodule&) {}, false, false, false},
      {"time of a source file",
       [](tppumodule& m) { m.source_files->file_of_index(1)->file_time = 2000; }, false, false,
       false},
      {"library of a link directive",
       [](tppumodule& m) { m.link_other_static_libraries.append_entry("libz.a", 1); }, false,
       false, false},
      {"resource file", [](tppumodule& m) { m.resource_files.append_string("x.res"); }, false,
       false, false},
      {"checksums of an implementation unit",
       [&](tppumodule&) {
         epsilon->crc = 0xE1;
         epsilon->interface_crc = 0xE2;
         epsilon->indirect_crc = 0xE3;
       },
       false, false, false},
      {"checksum and interface checksum of an interface unit",
       [&](tppumodule&) {
         // Neither of these values reaches Gamma's checksums. Of an interface unit only the
         // indirect checksum counts, as the next case shows, and it moves only Gamma's own
         // indirect checksum.
         delta->crc = 0xE1;
         delta->interface_crc = 0xE2;
       },
       false, false, false},
      {"indirect checksum of an interface unit", [&](tppumodule&) { delta->indirect_crc = 0xE3; },
       false, false, true},
      {"unit name", [](tppumodule& m) { m.real_module_name = "GammaX"; }, true, true, false},
      {"hint directive", [](tppumodule& m) { m.module_options.include(mo_hint_platform); }, true,
       true, false},
      {"default namespace",
       [](tppumodule& m) { m.default_namespace = std::make_unique<std::string>("Org"); }, true,
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const crcs changed = checksums_of(c.tweak);
    // Both sides are truth values, so a checksum that changes when it should not fails the case
    // just as one that stays the same when it should change.
    EXPECT_EQ(changed.crc != baseline.crc, c.crc_changes);
    EXPECT_EQ(changed.interface_crc != baseline.interface_crc, c.interface_crc_changes);
    EXPECT_EQ(changed.indirect_crc != baseline.indirect_crc, c.indirect_crc_changes);
  }
  // A further symbol of the interface changes the checksum and the
  // interface checksum.
  const crcs with_symbol = checksums_of(
      [](tppumodule& m) { add_ordinal_type(m.global_symtable, "GammaMore"); });
  // The indirect checksum is deliberately not compared, so this test makes no promise about it for
  // an added symbol.
  EXPECT_NE(with_symbol.crc, baseline.crc);
  EXPECT_NE(with_symbol.interface_crc, baseline.interface_crc);
}

// The steps of finish_unit are made one by one here, because the values between the passes are
// what matters.
TEST_F(UnitWriteTest, ALaterChecksumPassAndTheFullWriteKeepTheInterfaceChecksums) {
  tppumodule* gamma = compiling_unit("Gamma");
  add_ordinal_type(gamma->global_symtable, "GammaInt");
  interface_table(gamma)->register_contents();
  gamma->compute_crcs_only();
  const uint32_t interface_crc = gamma->interface_crc;
  const uint32_t indirect_crc = gamma->indirect_crc;
  // A checksum pass goes through the unit without leaving an open file in the module or a file on
  // disk.
  EXPECT_EQ(gamma->unit_file, nullptr);
  EXPECT_FALSE(std::filesystem::exists(gamma->unit_file_name));

  // After the interface only the checksum may change.
  gamma->in_interface = false;
  // This option changes the interface checksum when it is set before the interface pass, as the
  // test above expects. That the value now stays the same is therefore due to in_interface being
  // false and not to a change that does not count.
  gamma->module_options.include(mo_hint_platform);
  gamma->compute_crcs_only();
  EXPECT_EQ(gamma->interface_crc, interface_crc);
  EXPECT_EQ(gamma->indirect_crc, indirect_crc);
  // A unit that waited keeps the checksum of its last pass.
  gamma->crc = 0x12345678;
  // With crc_final set, the write must take over the number in crc instead of computing one. The
  // made-up value would hardly come out of a real computation, so finding it in the header proves
  // that it was kept.
  gamma->crc_final = true;
  gamma->interface_compiled = true;
  write_unit_file(gamma);
  EXPECT_EQ(gamma->crc, 0x12345678u);
  Tcompilerppufile file(gamma->unit_file_name);
  // Opening the file already fills in the header, so the checks below need no entry to be read.
  ASSERT_TRUE(file.open_for_reading());
  EXPECT_EQ(file.header.checksum, 0x12345678u);
  EXPECT_EQ(file.header.interface_checksum, interface_crc);
  EXPECT_EQ(file.header.indirect_checksum, indirect_crc);
  EXPECT_EQ(file.header.compiler, unit_file_compiler_version);
  // The counts in the header must match the module's own lists of definitions and symbols, which
  // finishing the registration before the write has filled.
  EXPECT_EQ(file.header.definition_count, gamma->def_list->count());
  EXPECT_EQ(file.header.symbol_count, gamma->sym_list->count());
  EXPECT_NE(file.header.flags & unit_flag_written_here, 0u);
}

TEST_F(UnitWriteTest, ModuleFlagsAndTheFeatureSetAtWriteTime) {
  struct Case {
    const char* what;
    bool system_unit;
    bool release;
    bool threads;
  };
  const Case cases[] = {
      {"plain unit", false, false, false},
      {"system unit", true, false, false},
      {"release unit with threads", false, true, true},
  };
  const tfeatures written_features = {f_heap, f_rtti};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The settings are global and outlast a case, so both switch sets start empty each time.
    // Otherwise cs_compilesystem from the second case would still hold in the third.
    active_settings.module_switch_set = tmoduleswitches();
    if (c.system_unit) active_settings.module_switch_set.include(cs_compilesystem);
    active_settings.target_switch_set = ttargetswitches();
    if (c.threads) active_settings.target_switch_set.include(ts_wasm_threads);
    release_units = c.release;
    features = written_features;
    tppumodule* gamma = compiling_unit("Gamma");
    gamma->unit_file_name = path("gamma" + std::to_string(n++) + ".zaz");
    finish_unit(gamma);
    // Reset straight after the write, so that an assertion failing further down cannot leave it
    // set for other tests.
    release_units = false;
    uint32_t flags = 0;
    const std::vector<int> entries = interface_entries(gamma->unit_file_name, flags);
    const bool has_features = std::find(entries.begin(), entries.end(), ibfeatures) != entries.end();
    // The feature set is global state that only a system unit stores, so its entry must be missing
    // from the other two files.
    EXPECT_EQ(has_features, c.system_unit);
    const tmoduleflags stored = tmoduleflags::from_bits(flags);
    EXPECT_TRUE(stored.contains(mf_symansistr));
    EXPECT_EQ(stored.contains(mf_system_unit), c.system_unit);
    EXPECT_EQ(stored.contains(mf_release), c.release);
    EXPECT_EQ(stored.contains(mf_wasm_threads), c.threads);
    EXPECT_FALSE(stored.contains(mf_local_symtable));
    if (c.system_unit) {
      // Loading the system unit puts the feature set back.
      const std::string file_name = gamma->unit_file_name;
      drop(gamma);
      // Emptied first, so that the comparison below can succeed only if loading puts the values
      // back from the file.
      features = tfeatures();
      tppumodule system(program, "Gamma", "", true);
      system.derive_file_names(file_name, false);
      // Only the opening and the interface entries are run, not begin_load, which ties the
      // restored feature set to the interface part of the file.
      ASSERT_TRUE(system.open_unit_file());
      system.load_interface_entries();
      EXPECT_EQ(features, written_features);
    } else {
      drop(gamma);
    }
  }
}

// Two kinds of failure are covered: a file that cannot be created ends with a reported message,
// and module data found inconsistent during the write ends with an internal error. In both, the
// module must not keep its unit_file.
TEST_F(UnitWriteTest, AFailedWriteLeavesNoFile) {
  tppumodule* gamma = compiling_unit("Gamma");
  // The directory does not exist, so the failure comes when the file is created, before any entry
  // is written.
  gamma->unit_file_name = path("missing/dir/gamma.zaz");
  EXPECT_EQ(fatal_of([&] { write_unit_file(gamma); }), 10077);
  EXPECT_EQ(messages.texts_of(10077),
            std::vector<std::string>{"Can't Write ZAZ-File " + path("missing/dir/gamma.zaz")});
  EXPECT_EQ(gamma->unit_file, nullptr);

  struct Case {
    const char* what;
    std::function<void(tppumodule&)> damage;
    int32_t internal_error;
  };
  const Case cases[] = {
      {"reference map entry without its module",
       [](tppumodule& m) {
         // Count, size and vector all say one entry, which leaves the null module as the only
         // thing wrong with the map.
         m.deref_map_count = 1;
         m.derefmapsize = 1;
         m.deref_map.assign(1, tderefmaprec{nullptr, "LOST"});
       },
       2005011512},
      {"interface references longer than the data",
       [](tppumodule& m) { m.deref_data_interface_length = 100; }, 200310223},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gamma->unit_file_name = path("gamma.zaz");
    c.damage(*gamma);
    // The errors accumulate, so without this the second case would see the number of the first as
    // well.
    internal_errors.clear();
    EXPECT_EQ(fatal_of([&] { write_unit_file(gamma); }), -1);
    EXPECT_EQ(internal_errors, std::vector<int32_t>{c.internal_error});
    // Both cases use the same path, so a file left behind by one would also be in the way of the
    // other.
    EXPECT_FALSE(std::filesystem::exists(path("gamma.zaz")));
    EXPECT_EQ(gamma->unit_file, nullptr);
    // The same module is used again, so the damage is taken back to leave the next case with its
    // own error only.
    gamma->deref_map_count = 0;
    gamma->derefmapsize = 0;
    gamma->deref_map.clear();
    gamma->deref_data_interface_length = 0;
  }
}

TEST_F(UnitWriteTest, DependentsWithStaleChecksumsAreRecompiled) {
  // The expected result depends on how far the dependent has come. A loaded one is flagged for a
  // differing final checksum too, one compiled in this run only for the interface or indirect
  // checksum, and then only past a certain stage. For example, a stored 1, 9, 3 against 1, 2, 3
  // flags a dependent in ms_compiling_waitfinish, but not one in ms_compiling_waitimpl that uses
  // the unit in its implementation.
  struct Case {
    const char* what;
    bool from_unit_file;
    tmodulestate state;
    bool dependent_interface_compiled;
    bool uses_in_interface;
    // Belongs to the used unit. While it is false, a stored checksum of 9 against the current 1 is
    // no reason to flag the dependent.
    bool crc_final;
    // The checksums the dependent remembers. The name in front stays empty, as only the three
    // numbers are read.
    used_spec stored;
    bool flagged;
  };
  // This unit's checksums are 1, 2, 3.
  const Case cases[] = {
      {"loaded dependent, same checksums", true, ms_load, true, true, true, {"", 1, 2, 3}, false},
      {"loaded dependent, interface checksum", true, ms_load, true, true, true, {"", 1, 9, 3},
       true},
      {"loaded dependent, final checksum", true, ms_load, false, false, true, {"", 9, 2, 3},
       true},
      {"loaded dependent, checksum not final yet", true, ms_load, true, true, false,
       {"", 9, 2, 3}, false},
      {"interface user with its interface compiled", false, ms_compiling_waitimpl, true, true,
       true, {"", 1, 2, 9}, true},
      {"interface user still in its interface", false, ms_compiling_waitintf, false, true, true,
       {"", 1, 9, 9}, false},
      {"implementation user still compiling", false, ms_compiling_waitimpl, true, false, true,
       {"", 1, 9, 9}, false},
      {"implementation user waiting to finish", false, ms_compiling_waitfinish, true, false,
       true, {"", 1, 9, 3}, true},
      {"implementation user waiting for checksums, final checksum only", false,
       ms_compiled_waitcrc, true, false, true, {"", 9, 2, 3}, false},
      {"failed user", false, ms_moduleerror, true, false, true, {"", 9, 9, 9}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets a new pair of units, so that dependents recorded in one case are not
    // examined again in the next.
    tppumodule* used = unit("Used" + std::to_string(n));
    tppumodule* user = unit("User" + std::to_string(n++));
    used->interface_compiled = true;
    used->crc_final = c.crc_final;
    used->crc = 1;
    used->interface_crc = 2;
    used->indirect_crc = 3;
    user->from_unit_file = c.from_unit_file;
    user->state = c.state;
    user->interface_compiled = c.dependent_interface_compiled;
    // Must be set before append_used_unit, which takes the section of the new entry from it.
    user->in_interface = c.uses_in_interface;
    tused_unit* entry = user->append_used_unit(used, true, nullptr);
    // The entry is given its stored checksums by hand after it is appended, which stands for a
    // dependent that saw other values earlier.
    entry->crc = c.stored.crc;
    entry->interface_crc = c.stored.interface_crc;
    entry->indirect_crc = c.stored.indirect_crc;
    // The link is needed in both directions: the entry above holds the stored checksums, while
    // this record is how the used unit finds its dependent.
    used->record_dependent_module(user, c.uses_in_interface);
    // There is only one dependent, so the result for the whole unit and the mark on the dependent
    // must agree.
    EXPECT_EQ(used->flag_dependents_with_stale_crcs(), c.flagged);
    EXPECT_EQ(user->do_recompile, c.flagged);
    if (c.flagged) {
      EXPECT_EQ(user->state, ms_compile);
      EXPECT_EQ(user->recompile_reason, rr_crcchanged);
    }
  }

  // Two states that must not occur end in internal errors. Only interface_compiled changes between
  // the calls, so the first number belongs to a used unit whose interface is not compiled yet. The
  // second comes up once that is settled and the dependent is already ms_compiled.
  tppumodule* used = unit("UsedLast");
  tppumodule* user = unit("UserLast");
  user->in_interface = false;
  user->state = ms_compiled;
  user->append_used_unit(used, true, nullptr);
  used->record_dependent_module(user, false);
  EXPECT_EQ(fatal_of([&] { used->flag_dependents_with_stale_crcs(); }), -1);
  EXPECT_EQ(internal_errors, std::vector<int32_t>{2026033101});
  used->interface_compiled = true;
  internal_errors.clear();
  EXPECT_EQ(fatal_of([&] { used->flag_dependents_with_stale_crcs(); }), -1);
  EXPECT_EQ(internal_errors, std::vector<int32_t>{2026033111});
}

// A unit without dependents, or with only a compiling one, gives false. A single dependent that
// was loaded, compiled or processed is enough for true.
TEST_F(UnitWriteTest, DependentsThatHoldChecksums) {
  tppumodule* used = unit("Used");
  EXPECT_FALSE(used->has_compiled_or_recompiling_dependent());
  tppumodule* compiling = unit("Compiling");
  compiling->state = ms_compiling_waitimpl;
  used->record_dependent_module(compiling, true);
  EXPECT_FALSE(used->has_compiled_or_recompiling_dependent());
  struct Case {
    const char* what;
    bool from_unit_file;
    tmodulestate state;
  };
  // The loaded case counts because of from_unit_file although its state is only ms_load; the other
  // two count by their state alone.
  const Case cases[] = {{"loaded", true, ms_load},
                        {"compiled", false, ms_compiled},
                        {"processed", false, ms_processed}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tppumodule* holder = unit("Used" + std::to_string(n));
    tppumodule* user = unit("User" + std::to_string(n++));
    user->from_unit_file = c.from_unit_file;
    user->state = c.state;
    // The dependent that does not count is recorded first, so the search has to go on past it to
    // find the one that does.
    holder->record_dependent_module(compiling, true);
    holder->record_dependent_module(user, false);
    EXPECT_TRUE(holder->has_compiled_or_recompiling_dependent());
  }
}

}  // namespace
