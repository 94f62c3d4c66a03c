// Compiled-unit modules: registering units, searching their files, the
// header checks and the messages held back while their class is hidden,
// reading the module-level entries, the staged load of the symbol tables
// with its waits, and the decisions to compile a unit from source.

#include "modules/fppu.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/cfileutl.h"
#include "base/clists.h"
#include "tests/modules/unit_file_fixture.h"

namespace {

// ---------------------------------------------------------------------------
// Registration

TEST_F(UnitLoadTest, UnitsAreRegisteredOnceUnderTheirUpperCaseName) {
  // Starts as false, so the first call must set it; the second must clear it again.
  bool is_new = false;
  // The name is matched and stored in upper case, so the lookup of "ALPHA" below finds this
  // module, while the source name is kept as it was given.
  tppumodule* alpha = find_or_add_unit_module(program, "Alpha", "lib/alpha.pas", is_new);
  EXPECT_TRUE(is_new);
  EXPECT_EQ(messages.texts_of(10057), std::vector<std::string>{"Registering new unit ALPHA"});
  EXPECT_EQ(alpha->module_name, "ALPHA");
  EXPECT_EQ(alpha->given_source_name, "lib/alpha.pas");
  EXPECT_EQ(alpha->loaded_from, program);
  EXPECT_EQ(alpha->state, ms_registered);
  // New units go to the end of the list of loaded units.
  EXPECT_EQ(loaded_units->last, alpha);

  EXPECT_EQ(find_or_add_unit_module(program, "ALPHA", "", is_new), alpha);
  EXPECT_FALSE(is_new);

  // A program of the same name is not a unit.
  program->rename("Beta");
  // The program now bears the very name that is looked up. A search by name alone would return it,
  // and the unit would never be registered.
  tppumodule* beta = find_or_add_unit_module(program, "beta", "", is_new);
  EXPECT_TRUE(is_new);
  EXPECT_NE(beta, program);
  // Two messages for three lookups: the repeated one for Alpha registered nothing.
  EXPECT_EQ(messages.texts_of(10057).size(), 2u);
}

TEST_F(UnitLoadTest, InterfacesThatUseEachOtherAreCircular) {
  struct Case {
    const char* what;
    // Stored with A's entry for B and again with B's dependent entry for A; the check can only
    // follow the cycle where this is true.
    bool a_uses_b_in_interface;
    // Where B stands at the moment it names A. Past its interface, B may name A freely.
    bool b_in_interface;
    // Zero means that no fatal error is raised.
    int32_t fatal;
  };
  // Only the first row closes a cycle made of interfaces alone. If either unit names the other
  // from its implementation, one interface can be finished before the other needs it.
  const Case cases[] = {
      {"both interfaces", true, true, 10020},
      {"A uses B in its implementation", false, true, 0},
      {"B names A in its implementation", true, false, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string a_name = "A" + std::to_string(n);
    // The counter is raised here, after A's name was made, so both names of a case end in the same
    // number and no module of an earlier case is found.
    const std::string b_name = "B" + std::to_string(n++);
    tppumodule* a = unit(a_name);
    // Must be set before append_used_unit(), which takes the section of the new entry from it.
    a->in_interface = c.a_uses_b_in_interface;
    tppumodule* b = unit(b_name, a);
    a->append_used_unit(b, true, nullptr);
    b->record_dependent_module(a, c.a_uses_b_in_interface);
    b->in_interface = c.b_in_interface;
    shown.clear();
    // A is registered already, so this only looks it up on behalf of B, and the lookup itself
    // makes the check. In the first case the message reads "between B0 and A0": the unit that asks
    // comes first.
    EXPECT_EQ(fatal_of([&] { unit(a_name, b); }), c.fatal);
    if (c.fatal != 0) {
      EXPECT_EQ(messages.texts_of(10020),
                std::vector<std::string>{"Circular unit reference between " + b_name + " and " +
                                         a_name});
    }
  }
  // A unit that names itself in its interface is circular too.
  tppumodule* self = unit("Self");
  // No entry or dependent is recorded here; the unit that asks being the unit found is enough, as
  // a new module is still in its interface.
  EXPECT_EQ(fatal_of([&] { unit("Self", self); }), 10020);
}

// ---------------------------------------------------------------------------
// File search

TEST_F(UnitLoadTest, FilesAreSearchedInTheirOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> compiled;  // valid unit files to make
    std::vector<std::string> sources;   // source files to make
    // Only its directory and base name count. The extension is replaced, so "lib/alpha.inc" leads
    // to lib/alpha.pp and then lib/alpha.pas.
    std::string given_source;
    bool mac_mode;
    TAvailableUnitFiles expected;
    std::string expected_file;  // unit_file_name (compiled) or main_source
  };
  // Taken together the rows fix this order: compiled files in the current and the main module's
  // directory, the given source, sources in those two directories, then the unit path. Each
  // directory of the path is finished, compiled file before source, before the next is tried, so a
  // source in units1 wins over a compiled file in units2.
  const Case cases[] = {
      {"compiled file in the current directory", {"alpha.zaz"}, {}, "", false, {auZAZ},
       "alpha.zaz"},
      {"compiled file in the main module's directory", {"main/alpha.zaz"}, {}, "", false,
       {auZAZ}, "main/alpha.zaz"},
      {"compiled files in the standard places come before a given source",
       {"alpha.zaz"}, {"lib/alpha.pas"}, "lib/alpha.inc", false, {auZAZ}, "alpha.zaz"},
      {"the given source with .pp, then .pas", {"units1/alpha.zaz"},
       {"lib/alpha.pas", "alpha.pas"}, "lib/alpha.inc", false, {auSrc}, "lib/alpha.pas"},
      {"a source in the current directory before the unit path", {"units1/alpha.zaz"},
       {"alpha.pas"}, "", false, {auSrc}, "alpha.pas"},
      {"a source in the main module's directory", {"units1/alpha.zaz"}, {"main/alpha.pp"}, "",
       false, {auSrc}, "main/alpha.pp"},
      {"in a directory of the unit path the compiled file first", {"units2/alpha.zaz"},
       {"units2/alpha.pas"}, "", false, {auZAZ}, "units2/alpha.zaz"},
      {"directories of the unit path in order", {"units2/alpha.zaz"}, {"units1/alpha.pas"}, "",
       false, {auSrc}, "units1/alpha.pas"},
      {"the name in upper case", {}, {"units2/ALPHA.PAS"}, "", false, {auSrc},
       "units2/ALPHA.PAS"},
      {"no .p source outside Macintosh mode", {}, {"alpha.p"}, "", false, {}, ""},
      {".p source in Macintosh mode", {}, {"alpha.p"}, "", true, {auSrc}, "alpha.p"},
      {"nothing", {}, {}, "", false, {}, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A directory for each case keeps files made for one case from being found in a later one.
    const std::filesystem::path dir = folder / ("case" + std::to_string(n++));
    std::filesystem::create_directories(dir / "main");
    std::filesystem::current_path(dir);
    // The search starts in the current directory, which has just changed. A remembered value would
    // send it to the directory of the case before.
    forget_cached_current_dir();
    // A new list, because adding to the old one would leave the directories of earlier cases in
    // front.
    unit_search_path = std::make_unique<TSearchPathList>();
    for (const char* d : {"units1", "units2"}) {
      std::filesystem::create_directories(dir / d);
      unit_search_path->add_directories((dir / d).string(), false);
    }
    // The main module's directory is taken from here; the path is stored with its closing slash.
    program->file_path = (dir / "main").string() + "/";
    for (const std::string& f : c.compiled) write_unit((dir / f).string(), {.name = "Alpha"});
    for (const std::string& f : c.sources) touch((dir / f).string());
    // The settings are global and outlast the case, so the switch is set or cleared each time.
    if (c.mac_mode)
      active_settings.mode_switch_set.include(m_mac);
    else
      active_settings.mode_switch_set.exclude(m_mac);

    // A local module instead of one from unit(), so every case can use the name Alpha and start
    // without any earlier state.
    tppumodule alpha(program, "Alpha", c.given_source, true);
    const TAvailableUnitFiles found = alpha.search_unit_files(program, false);
    EXPECT_EQ(found, c.expected);
    // Brings the names found to one form, since the spelling depends on where the file lay:
    // "./units2/alpha.zaz" and the same file with the full directory in front both become
    // "units2/alpha.zaz". A plain "alpha.zaz" has neither prefix and is returned as it is.
    const std::string relative_to_case = [&]() -> std::string {
      const std::string name = found.contains(auZAZ) ? alpha.unit_file_name : alpha.main_source;
      // Directories under the current one are searched as "./dir/".
      for (const std::string& prefix : {dir.string() + "/", std::string("./")})
        if (name.starts_with(prefix)) return name.substr(prefix.size());
      return name;
    }();
    EXPECT_EQ(relative_to_case, c.expected_file);
    // A compiled file that was accepted stays open for the reading that follows; in all other
    // cases no file may be left open.
    EXPECT_EQ(alpha.unit_file != nullptr, found.contains(auZAZ));
    // Nothing is required here for a compiled file: whether its sources exist is only settled when
    // its list of source files is read.
    if (found.contains(auSrc)) {
      EXPECT_TRUE(alpha.sources_available);
    }
    // The empty result must also leave a reason behind, from which the later messages tell a unit
    // never found from one whose sources are missing.
    if (found.empty()) {
      EXPECT_FALSE(alpha.sources_available);
      EXPECT_EQ(alpha.recompile_reason, rr_noppu);
      EXPECT_EQ(alpha.main_source, "");
    }
    // A hit on the given source makes the decision to compile at once, with rr_noppu as no
    // compiled file was found.
    if (!c.given_source.empty() && found.contains(auSrc)) {
      EXPECT_EQ(alpha.state, ms_compile);
      EXPECT_EQ(alpha.recompile_reason, rr_noppu);
    }
    // Called for every case, also when no file was opened.
    alpha.close_unit_file();
  }
}

TEST_F(UnitLoadTest, LongNamesAreRetriedWithTheirFirstEightCharacters) {
  // "LongUnitName" has no file of its own. Its first eight characters, "LongUnit", written in
  // lower case give this one.
  touch(path("longunit.pas"));
  tppumodule* long_unit = unit("LongUnitName");
  EXPECT_EQ(long_unit->search_unit_files(program, false), TAvailableUnitFiles{auSrc});
  EXPECT_EQ(long_unit->main_source, "longunit.pas");

  // longunit.pas still exists and would fit the first eight characters of "LongUnitOther" as well,
  // but with just these two variants allowed the shortened name is not tried.
  file_search_variants = {fsv_as_written, fsv_lower_case};
  tppumodule* other = unit("LongUnitOther");
  EXPECT_TRUE(other->search_unit_files(program, false).empty());
}

TEST_F(UnitLoadTest, UnitsAreFoundUnderNamespaces) {
  add_unit_dir("units");
  // A rejected file under the first namespace leaves the names alone.
  write_unit(path("Zeta.Alpha.zaz"), {.name = "Zeta.Alpha", .version = "207"});
  touch(path("units/Ns.Alpha.pas"));
  TCmdStrList name_spaces;
  // Namespaces are tried in the order of the list, so the refused Zeta file is met before the Ns
  // source.
  name_spaces.append_string("Zeta");
  name_spaces.append_string("Ns");
  // Points at a local list and is therefore set back to null below, before the list ends.
  active_namespaces = &name_spaces;
  tppumodule* alpha = unit("Alpha");
  EXPECT_EQ(alpha->search_unit_files(program, false), TAvailableUnitFiles{auSrc});
  EXPECT_EQ(alpha->found_namespace, "Ns");
  // Both names take the namespace in front; module_name is the upper-case form of the real name.
  EXPECT_EQ(alpha->real_module_name, "Ns.Alpha");
  EXPECT_EQ(alpha->module_name, "NS.ALPHA");
  // Compares the files rather than the texts, since the search may spell the directory
  // differently.
  EXPECT_TRUE(same_file(alpha->main_source, path("units/Ns.Alpha.pas")));

  // The namespaces of the command line are searched after the module's.
  active_namespaces = nullptr;
  unit_scope_list->append_string("Cmd");
  // Stored under the full name, namespace included, as the unit is known by that name once found.
  write_unit(path("units/Cmd.Beta.zaz"), {.name = "Cmd.Beta"});
  tppumodule* beta = unit("Beta");
  EXPECT_EQ(beta->search_unit_files(program, false), TAvailableUnitFiles{auZAZ});
  EXPECT_EQ(beta->found_namespace, "Cmd");
  EXPECT_EQ(beta->real_module_name, "Cmd.Beta");
  beta->close_unit_file();
}

TEST_F(UnitLoadTest, RejectedFilesLetTheSearchGoOnAndTheirMessagesWait) {
  struct Case {
    const char* what;
    // A file with a single defect; everything else in it is acceptable, so the message can only
    // come from that defect.
    unit_layout bad;
    // Number of the rejection message, which a queued text carries in front, as in "(10008) ".
    int32_t message;
    bool queued;
  };
  const Case cases[] = {
      {"other version", {.name = "Alpha", .version = "207"}, 10008, true},
      {"longer extra header", {.name = "Alpha", .extra_header_byte = true}, 10072, true},
      {"no SYMANSISTR", {.name = "Alpha", .module_flags = 0}, 10069, true},
      {"threads", {.name = "Alpha", .module_flags = bit(mf_symansistr) | bit(mf_wasm_threads)},
       10070, true},
  };
  // With their class hidden, messages are queued in the module instead of being lost.
  hide_unit_messages();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "case" + std::to_string(n++);
    unit_search_path = std::make_unique<TSearchPathList>();
    add_unit_dir(dir + "/first");
    add_unit_dir(dir + "/second");
    // The bad file lies in the directory searched first. Finding the good one proves that a
    // rejection does not end the search.
    write_unit(path(dir + "/first/alpha.zaz"), c.bad);
    write_unit(path(dir + "/second/alpha.zaz"), {.name = "Alpha"});
    shown.clear();
    tppumodule alpha(program, "Alpha", "", true);
    EXPECT_EQ(alpha.search_unit_files(program, false), TAvailableUnitFiles{auZAZ});
    EXPECT_TRUE(same_file(alpha.unit_file_name, path(dir + "/second/alpha.zaz")));
    // Even the rejection stays unseen: the unit was found after all, so nobody needs to know of
    // the file passed over.
    EXPECT_TRUE(shown.empty());
    const std::vector<std::string> queued = strings_of(alpha.queued_comments.get());
    // Newest first: the accepted file's loading line, then the rejection.
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_TRUE(queued[0].starts_with("(10001) ZAZ Loading "));
    EXPECT_TRUE(queued[0].ends_with(dir + "/second/alpha.zaz"));
    EXPECT_TRUE(queued[1].starts_with("(" + std::to_string(c.message) + ") "));
    EXPECT_TRUE(queued[2].ends_with(dir + "/first/alpha.zaz"));
    alpha.close_unit_file();
  }
}

TEST_F(UnitLoadTest, AUnitThatCannotBeFoundShowsTheHeldBackMessages) {
  hide_unit_messages();
  // Version 207 is refused because 209 is expected, and there is neither another compiled file nor
  // a source.
  write_unit(path("alpha.zaz"), {.name = "Alpha", .version = "207"});
  tppumodule* alpha = unit("Alpha");
  // False does not mean an error yet. The module is only marked for compiling, and the missing
  // source is reported when that compile is due.
  EXPECT_FALSE(alpha->begin_load(program));
  EXPECT_EQ(alpha->state, ms_compile);
  EXPECT_EQ(alpha->recompile_reason, rr_noppu);
  EXPECT_TRUE(alpha->do_recompile);
  EXPECT_TRUE(alpha->do_reload);
  EXPECT_FALSE(alpha->from_unit_file);
  // The queued texts are kept back until it is certain that the unit is missing.
  EXPECT_TRUE(shown.empty());

  // Looks for sources once more, finds none, shows what was queued and then ends with the fatal
  // message.
  EXPECT_EQ(fatal_of([&] { alpha->check_sources_for_recompile(); }), 10022);
  // The two queued texts and the fatal message itself. They appear oldest first, although the
  // queue holds the newest first.
  ASSERT_EQ(shown.size(), 3u);
  // Shown at the normal level, so that they are seen although their own class is still hidden.
  EXPECT_EQ(shown[0].level, vl_normal);
  EXPECT_EQ(shown[0].line, "(10001) ZAZ Loading alpha.zaz");
  EXPECT_EQ(shown[1].level, vl_normal);
  EXPECT_EQ(shown[1].line, "(10008) ZAZ Invalid Version 207 expecting 209");
  EXPECT_EQ(messages.texts_of(10022),
            std::vector<std::string>{"Can't find unit Alpha used by Program"});
  // The queue is dropped once shown, so the texts cannot appear a second time.
  EXPECT_EQ(alpha->queued_comments, nullptr);
}

TEST_F(UnitLoadTest, ARecompileNeedsSources) {
  tppumodule* alpha = unit("Alpha");
  alpha->sources_available = false;
  // This reason means that a compiled file was found, so the message speaks of missing sources
  // (10021) and not of a missing unit (10022).
  alpha->recompile_reason = rr_sourcenewer;
  EXPECT_EQ(fatal_of([&] { alpha->check_sources_for_recompile(); }), 10021);
  EXPECT_EQ(messages.texts_of(10021),
            std::vector<std::string>{"Can't compile unit Alpha, no sources available"});

  // A source that has appeared since is found by a search for sources only.
  touch(path("beta.pas"));
  tppumodule* beta = unit("Beta");
  // The flag is out of date, as beta.pas has just been made. The check must look on disk before it
  // gives up.
  beta->sources_available = false;
  beta->recompile_reason = rr_crcchanged;
  beta->queue_comment("held back");
  EXPECT_EQ(fatal_of([&] { beta->check_sources_for_recompile(); }), 0);
  EXPECT_EQ(beta->main_source, "beta.pas");
  // The search for sources only must not replace the reason with rr_noppu, as a full search
  // without a compiled file would.
  EXPECT_EQ(beta->recompile_reason, rr_crcchanged);
  // The unit can be compiled, so the queued text has lost its purpose.
  EXPECT_EQ(beta->queued_comments, nullptr);
}

// ---------------------------------------------------------------------------
// Module-level entries

TEST_F(UnitLoadTest, InterfaceEntriesFillTheModule) {
  wpo_feedback_input_file = "feedback.wpo";
  write_unit(path("alpha.zaz"),
             {.name = "Alpha",
              .module_flags = bit(mf_symansistr) | bit(mf_init),
              .interface_extra = [](Tcompilerppufile& f) {
                // Each entry is written contents first; finish_entry() then closes it under its
                // number. The calls must keep this order or the contents land in the wrong entry.
                f.write_short_string("Org.Units");
                f.finish_entry(ibmodulenamespace);
                // The deprecation text that follows is part of the entry because
                // mo_has_deprecated_msg is in the set; the reader must take it before it goes on.
                const auto options = static_cast<uint8_t>(
                    (1u << mo_hint_deprecated) | (1u << mo_has_deprecated_msg) |
                    (1u << mo_hint_platform));
                f.write_set_bytes(&options, 0);
                f.write_short_string("use Beta");
                f.finish_entry(ibmoduleoptions);
                f.write_short_string("alpha_main");
                f.finish_entry(ibmainname);
                // One entry of each kind of link item, with different names and flags, so a kind
                // read into the wrong list shows up below.
                struct { uint8_t entry; const char* name; uint32_t flags; } links[] = {
                    {iblinkunitofiles, "alpha.o", 2},    {iblinkunitstaticlibs, "libalpha.a", 4},
                    {iblinkunitsharedlibs, "alpha.so", 2}, {iblinkotherofiles, "/x/extra.o", 1},
                    {iblinkotherstaticlibs, "libm.a", 1}, {iblinkothersharedlibs, "libc.so", 1},
                    {iblinkotherframeworks, "Cocoa", 1}};
                for (const auto& link : links) {
                  f.write_short_string(link.name);
                  f.write_uint32(link.flags);
                  // A second item in the same entry. No count is stored, so the reader must go on
                  // to the end of the entry. The flags gain 16: 2 becomes 18, 4 becomes 20 and 1
                  // becomes 17.
                  f.write_short_string(std::string(link.name) + "2");
                  f.write_uint32(link.flags | 16);
                  f.finish_entry(link.entry);
                }
                f.write_short_string("libext");
                // Unlike the link entries, this one stores its count: two symbols, each with
                // import name, assembler name, ordinal and a byte telling a variable.
                f.write_int32(2);
                for (const char* symbol : {"ext_a", "ext_b"}) {
                  f.write_short_string(symbol);
                  f.write_short_string(std::string("_") + symbol);
                  // A negative ordinal shows that the sign survives the reading.
                  f.write_int32(-3);
                  f.write_byte(1);
                }
                f.finish_entry(ibimportsymbols);
                for (const char* resource : {"one.res", "two.res", "three.res"})
                  f.write_short_string(resource);
                f.finish_entry(ibresources);
                for (const char* noted : {"n1", "n2"}) f.write_short_string(noted);
                f.finish_entry(ibnotedsymbols);
                // Same base name as the input file set above, but another directory and a made-up
                // time.
                f.write_short_string("/elsewhere/feedback.wpo");
                f.write_int32(12345);
                f.finish_entry(ibwpofile);
              }});
  tppumodule* alpha = unit("Alpha");
  ASSERT_EQ(alpha->search_unit_files(program, false), TAvailableUnitFiles{auZAZ});
  // Set by hand because begin_load(), which otherwise does this, is passed over to test the
  // reading of entries alone.
  alpha->state = ms_load;
  alpha->load_interface_entries();

  // These and the checksums below are not named in the layout above, so they are the values the
  // fixture writes by default.
  EXPECT_EQ(alpha->long_version, 32u);
  EXPECT_EQ(alpha->stored_real_size, 8);
  EXPECT_TRUE(alpha->module_flags.contains(mf_init));
  EXPECT_EQ(alpha->crc, 0x11111111u);
  EXPECT_EQ(alpha->interface_crc, 0x22222222u);
  EXPECT_EQ(alpha->indirect_crc, 0x33333333u);
  // Checksums read from a finished file cannot change any more.
  EXPECT_TRUE(alpha->crc_final);
  ASSERT_NE(alpha->default_namespace, nullptr);
  EXPECT_EQ(*alpha->default_namespace, "Org.Units");
  EXPECT_TRUE(alpha->module_options.contains(mo_hint_platform));
  ASSERT_NE(alpha->deprecated_message, nullptr);
  EXPECT_EQ(*alpha->deprecated_message, "use Beta");
  ASSERT_NE(alpha->main_name, nullptr);
  EXPECT_EQ(*alpha->main_name, "alpha_main");
  // The name is kept twice, in the module and in the global variable. The global one was empty
  // before, so there is no warning yet.
  EXPECT_EQ(main_routine_name, "alpha_main");
  EXPECT_TRUE(messages.texts_of(2086).empty());
  using items = std::vector<std::pair<std::string, uint32_t>>;
  EXPECT_EQ(items_of(alpha->link_unit_objects), (items{{"alpha.o", 2}, {"alpha.o2", 18}}));
  EXPECT_EQ(items_of(alpha->link_unit_static_libraries),
            (items{{"libalpha.a", 4}, {"libalpha.a2", 20}}));
  EXPECT_EQ(items_of(alpha->link_unit_shared_libraries),
            (items{{"alpha.so", 2}, {"alpha.so2", 18}}));
  EXPECT_EQ(items_of(alpha->link_other_objects), (items{{"/x/extra.o", 1}, {"/x/extra.o2", 17}}));
  EXPECT_EQ(items_of(alpha->link_other_static_libraries),
            (items{{"libm.a", 1}, {"libm.a2", 17}}));
  EXPECT_EQ(items_of(alpha->link_other_shared_libraries),
            (items{{"libc.so", 1}, {"libc.so2", 17}}));
  EXPECT_EQ(items_of(alpha->link_other_frameworks), (items{{"Cocoa", 1}, {"Cocoa2", 17}}));
  auto* library = static_cast<timportlibrary*>(alpha->import_libraries.lookup("libext"));
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(library->symbols.size(), 2u);
  EXPECT_EQ(library->symbols[1].import_name, "ext_b");
  EXPECT_EQ(library->symbols[1].assembler_name, "_ext_b");
  EXPECT_EQ(library->symbols[1].ordinal, -3);
  EXPECT_TRUE(library->symbols[1].is_variable);
  // Resource files come back in the reverse of their stored order.
  EXPECT_EQ(strings_of(&alpha->resource_files),
            (std::vector<std::string>{"three.res", "two.res", "one.res"}));
  EXPECT_EQ(strings_of(&alpha->noted_symbol_names), (std::vector<std::string>{"n1", "n2"}));
  // The feedback file differs in its time: an error, and reading goes on.
  EXPECT_EQ(messages.texts_of(10061).size(), 1u);
  // The mismatch is counted as an error but is not fatal; the entries after it would still be
  // read.
  EXPECT_EQ(compile_status.error_total, 1);
  // Cleared by the entry that ends the interface, so this also proves that reading got that far.
  EXPECT_FALSE(alpha->in_interface);

  // A second unit that names a main routine overrides the first.
  write_unit(path("beta.zaz"), {.name = "Beta", .interface_extra = [](Tcompilerppufile& f) {
                                  f.write_short_string("beta_main");
                                  f.finish_entry(ibmainname);
                                }});
  tppumodule* beta = unit("Beta");
  ASSERT_EQ(beta->search_unit_files(program, false), TAvailableUnitFiles{auZAZ});
  beta->load_interface_entries();
  // The warning quotes the earlier name, so it has to be given before the global name is replaced.
  EXPECT_EQ(messages.texts_of(2086),
            std::vector<std::string>{
                "Overriding name of \"main\" procedure multiple times, was previously set to "
                "\"alpha_main\""});
  EXPECT_EQ(main_routine_name, "beta_main");
  alpha->close_unit_file();
  beta->close_unit_file();
}

TEST_F(UnitLoadTest, ReferenceMapAndDataAreRead) {
  write_unit(path("alpha.zaz"), {.name = "Alpha",
                                 .interface_extra = [](Tcompilerppufile& f) {
                                   // The number of names comes first, then the names themselves.
                                   f.write_int32(2);
                                   f.write_short_string("SYSTEM");
                                   f.write_short_string("BETA");
                                   f.finish_entry(ibderefmap);
                                   // A block of some size with a pattern that repeats only every
                                   // 256 bytes, so lost or shifted bytes are noticed. The last one
                                   // is 2499 * 7 = 17493, which leaves 85 in a byte.
                                   std::vector<uint8_t> data(2500);
                                   for (std::size_t i = 0; i < data.size(); ++i)
                                     data[i] = static_cast<uint8_t>(i * 7);
                                   f.write_data(data.data(), static_cast<int32_t>(data.size()));
                                   f.finish_entry(ibderefdata);
                                   // Written here because the layout turns off the fixture's own
                                   // end of the interface.
                                   f.finish_entry(ibendinterface);
                                 },
                                 .end_interface = false});
  tppumodule* alpha = unit("Alpha");
  ASSERT_EQ(alpha->search_unit_files(program, false), TAvailableUnitFiles{auZAZ});
  alpha->load_interface_entries();
  EXPECT_EQ(alpha->deref_map_count, 2);
  EXPECT_EQ(alpha->derefmapsize, 2);
  ASSERT_EQ(alpha->deref_map.size(), 2u);
  EXPECT_EQ(alpha->deref_map[1].module_name, "BETA");
  // Reading stores only the names; the modules they stand for are looked up in a later step.
  EXPECT_EQ(alpha->deref_map[1].module, nullptr);
  ASSERT_EQ(alpha->deref_data->byte_size(), 2500u);
  std::vector<uint8_t> back(2500);
  // The reading below starts at the current position, so it has to be moved to the beginning
  // first.
  alpha->deref_data->set_position(0);
  alpha->deref_data->read_bytes(back.data(), 2500);
  EXPECT_EQ(back[2499], static_cast<uint8_t>(2499 * 7));
  alpha->close_unit_file();
}

TEST_F(UnitLoadTest, BadEntriesEndTheCompilation) {
  struct Case {
    const char* what;
    // Writes the faulty entries; null adds none, which leaves a file that simply stops after its
    // normal entries.
    std::function<void(Tcompilerppufile&)> extra;
    bool check_unit_name;
    int32_t fatal;
    std::string text;
  };
  const Case cases[] = {
      {"unknown entry", [](Tcompilerppufile& f) { f.finish_entry(77); }, false, 10016,
       "Invalid ZAZ-File entry: 77"},
      {"implementation entry in the interface",
       [](Tcompilerppufile& f) {
         // A known entry number, 86, in the wrong part of the file. The interface reader must
         // refuse it just like the unknown 77.
         f.write_int32(0);
         f.finish_entry(ibunitimportsyms);
       },
       false, 10016, "Invalid ZAZ-File entry: 86"},
      {"file ends inside the interface", nullptr, false, 10014, "Error reading ZAZ-File"},
      {"other unit name checked", nullptr, true, 10024, "Unit Alpha searched but Gamma found"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = "case" + std::to_string(n++) + "/alpha.zaz";
    // No end entry is written, so a reader that gets past the faulty spot runs into the end of the
    // file. The name check must therefore strike earlier, or 10014 would appear instead of 10024.
    write_unit(path(file), {.name = c.check_unit_name ? "Gamma" : "Alpha",
                            .interface_extra = c.extra,
                            .end_interface = false});
    // The switch is never cleared inside the loop. The row that needs it is the last one, and rows
    // without the check belong before it.
    if (c.check_unit_name) active_settings.global_switch_set.include(cs_check_unit_name);
    tppumodule alpha(program, "Alpha", "", true);
    alpha.derive_file_names(path(file), false);
    ASSERT_TRUE(alpha.open_unit_file());
    shown.clear();
    EXPECT_EQ(fatal_of([&] { alpha.load_interface_entries(); }), c.fatal);
    EXPECT_EQ(messages.texts_of(c.fatal), std::vector<std::string>{c.text});
  }
  // Without the check the unit takes the stored name.
  active_settings.global_switch_set.exclude(cs_check_unit_name);
  // A complete file this time, since the reading is meant to succeed.
  write_unit(path("gamma/alpha.zaz"), {.name = "Gamma"});
  tppumodule alpha(program, "Alpha", "", true);
  alpha.derive_file_names(path("gamma/alpha.zaz"), false);
  ASSERT_TRUE(alpha.open_unit_file());
  alpha.load_interface_entries();
  EXPECT_EQ(alpha.real_module_name, "Gamma");
  EXPECT_EQ(alpha.module_name, "GAMMA");
}

TEST_F(UnitLoadTest, HeaderCountsBeyondTheFileAreDamage) {
  // The definition and symbol lists are sized from the header before any
  // entry is read: counts the rest of the file cannot hold (up to and past
  // the largest list) end the load like other damage, without an unhandled
  // list error and without allocating for them.
  struct tcase {
    int32_t definitions;
    int32_t symbols;
  };
  // The first two counts exceed what a list can ever hold, the next two are the largest allowed,
  // then come two moderate counts that are still far too many for this small file, and last a
  // negative one. Checking against the list limit alone would let rows three to five through.
  const tcase cases[] = {{max_list_capacity + 1, 0}, {0, max_list_capacity + 1},
                         {max_list_capacity, 0},     {0, max_list_capacity},
                         {100000, 100000},           {-1, 0}};
  int n = 0;
  for (const tcase& c : cases) {
    SCOPED_TRACE(std::to_string(c.definitions) + " " + std::to_string(c.symbols));
    const std::string name = "Damaged" + std::to_string(n++);
    const std::string file = path(lower_string(name) + ".zaz");
    // A valid file is written first, so the counts patched in below are its only damage.
    write_unit(file, {.name = name});
    {
      // Opened for reading and writing together, which keeps the contents; for output alone the
      // file would be emptied.
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(offsetof(tppuheader, definition_count));
      f.write(reinterpret_cast<const char*>(&c.definitions), sizeof c.definitions);
      // Needs no second positioning: the symbol count follows directly after the definition count
      // in the header.
      f.write(reinterpret_cast<const char*>(&c.symbols), sizeof c.symbols);
    }
    tppumodule* damaged = unit(name);
    program->append_used_unit(damaged, true, nullptr);
    shown.clear();
    // The message names the file.
    EXPECT_EQ(fatal_of([&] { damaged->begin_load(program); }), 10073);
    EXPECT_EQ(messages.texts_of(10073),
              std::vector<std::string>{"Error reading ZAZ-File " + damaged->unit_file_name});
    // The counts must be refused before the lists are sized, or the list's own internal error
    // would appear here.
    EXPECT_TRUE(internal_errors.empty());
  }
}

TEST_F(UnitLoadTest, SourceFilesDecideWhetherTheUnitIsCompiledAgain) {
  touch(path("src/alpha.pas"));
  touch(path("src/alpha.inc"));
  // The times are read back from the files, so the stored ones can agree exactly. The two files
  // are asked separately because they may have been made at different moments.
  const int32_t now = file_time_of_name(path("src/alpha.pas"));
  const int32_t include_time = file_time_of_name(path("src/alpha.inc"));
  struct Case {
    const char* what;
    // The names and times written into the unit file, the main source first.
    std::vector<std::pair<std::string, int32_t>> sources;
    uint32_t module_flags;
    uint32_t header_flags;
    bool build_all;
    tmodulestate state;
    trecompile_reason reason;
    bool sources_available;
    // Source files registered with the module. Macro texts do not count; a missing file still
    // does.
    int32_t input_files;
    // The expected message lines without their common beginning; " *" marks a file whose time
    // differs.
    std::vector<std::string> source_lines;
  };
  const std::string src = path("src/alpha.pas");
  const std::string inc = path("src/alpha.inc");
  const std::string time_text = " time " + format_file_time(now);
  const uint32_t plain = bit(mf_symansistr);
  const uint32_t release = plain | bit(mf_release);
  // Any difference in time leads to a recompile, so now - 10 and now + 10 behave alike, while -1
  // stands for unknown and is accepted. Release and library units do not compare times and count
  // as having no sources, so an old stored time changes nothing. Build all recompiles even when
  // the times agree, except for a release unit.
  const Case cases[] = {
      {"times agree", {{src, now}, {inc, include_time}}, plain, 0, false, ms_compiled,
       rr_unknown, true, 2, {src + time_text, inc + " time " + format_file_time(include_time)}},
      {"older stored time", {{src, now - 10}}, plain, 0, false, ms_compile, rr_sourcenewer, true,
       1, {src + time_text + " *"}},
      {"newer stored time", {{src, now + 10}}, plain, 0, false, ms_compile, rr_sourcenewer, true,
       1, {src + time_text + " *"}},
      {"unknown stored time", {{src, -1}}, plain, 0, false, ms_compiled, rr_unknown, true, 1,
       {src + time_text}},
      {"macro text", {{src, now}, {"Macro FOO", 99}}, plain, 0, false, ms_compiled, rr_unknown,
       true, 1, {src + time_text, "Macro FOO"}},
      {"found in the compiled file's directory", {{"/gone/alpha.pas", now}}, plain, 0, false,
       ms_compiled, rr_unknown, true, 1, {src + time_text}},
      {"missing source", {{"/gone/missing.pas", now}}, plain, 0, false, ms_compiled, rr_unknown,
       false, 1, {"/gone/missing.pas not found"}},
      {"release unit", {{src, now - 10}}, release, 0, false, ms_compiled, rr_unknown, false, 1,
       {src + " not available"}},
      {"unit from a library", {{src, now - 10}, {inc, 0}}, plain, unit_flag_in_library, false,
       ms_compiled, rr_unknown, false, 1, {src + " library", inc + " not available"}},
      {"build all", {{src, now}}, plain, 0, true, ms_compile, rr_build, true, 1,
       {src + time_text}},
      {"build all spares a release unit", {{src, now}}, release, 0, true, ms_compiled,
       rr_unknown, false, 1, {src + " not available"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Placed beside the sources, so that "/gone/alpha.pas", whose directory does not exist, is
    // found in the compiled file's directory.
    const std::string file = "src/case" + std::to_string(n++) + ".zaz";
    write_unit(path(file), {.name = "Alpha",
                            .module_flags = c.module_flags,
                            .header_flags = c.header_flags,
                            .sources = c.sources});
    // Global, so it is set anew for each case.
    build_all = c.build_all;
    tppumodule alpha(program, "Alpha", "", true);
    alpha.derive_file_names(path(file), false);
    ASSERT_TRUE(alpha.open_unit_file());
    // The two values a module has while it is being loaded from its unit file; set by hand, as
    // begin_load() is not used here.
    alpha.state = ms_load;
    alpha.from_unit_file = true;
    shown.clear();
    alpha.load_interface_entries();
    // Reading the entries does not finish a load. A module still in ms_load was found good, which
    // the table writes as ms_compiled; only a decided recompile changes the state itself.
    const tmodulestate state = alpha.state == ms_load ? ms_compiled : alpha.state;
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(alpha.recompile_reason, c.reason);
    EXPECT_EQ(alpha.sources_available, c.sources_available);
    EXPECT_EQ(alpha.source_files->count, c.input_files);
    EXPECT_EQ(messages.texts_of(10011).size(), c.source_lines.size());
    // Bounded by both sizes, because the comparison above does not stop the test when they differ
    // and the index would run past the shorter list.
    for (std::size_t i = 0; i < c.source_lines.size() && i < messages.texts_of(10011).size(); ++i)
      EXPECT_EQ(messages.texts_of(10011)[i], "ZAZ Source: " + c.source_lines[i]);
    // The first stored source becomes the main one, under the path where it was found. A file
    // found nowhere keeps its stored name.
    EXPECT_EQ(alpha.main_source, c.sources[0].first.starts_with("/gone/alpha")
                                     ? src
                                     : c.sources[0].first);
    // The message belongs to a time difference alone; a recompile for build all does not give it.
    EXPECT_EQ(messages.texts_of(10041).size(), c.reason == rr_sourcenewer ? 1u : 0u);
    // A decided recompile stops the reading at once.
    if (c.state == ms_compile) {
      // The entry that ends the interface was not reached.
      EXPECT_TRUE(alpha.in_interface);
    }
  }
}

// ---------------------------------------------------------------------------
// Loading

TEST_F(UnitLoadTest, UsedUnitsAreLoadedFirst) {
  // Collects the used units met during the load, so they can be counted and freed here without
  // touching the global list.
  TLinkedList every_used_unit;
  // The list of the parser globals comes back for them to free.
  TLinkedList* const saved_used_units = all_used_units;
  all_used_units = &every_used_unit;
  // The checksums match those stored in Alpha's uses below. With any difference Alpha would be
  // marked for recompiling instead of loaded.
  write_unit(path("beta.zaz"), {.name = "Beta", .crc = 0xB1, .interface_crc = 0xB2,
                                .indirect_crc = 0xB3});
  write_unit(path("gamma.zaz"), {.name = "Gamma", .crc = 0xC1, .interface_crc = 0xC2,
                                 .indirect_crc = 0xC3});
  // Without mf_local_symtable there would be no local table to check below.
  write_unit(path("alpha.zaz"),
             {.name = "Alpha",
              .module_flags = bit(mf_symansistr) | bit(mf_local_symtable),
              .interface_uses = {{"Beta", 0xB1, 0xB2, 0xB3}},
              .implementation_uses = {{"Gamma", 0xC1, 0xC2, 0xC3}}});
  tppumodule* alpha = unit("Alpha");
  program->append_used_unit(alpha, true, nullptr);
  shown.clear();
  // One call does it all: Alpha's uses are read, Beta and Gamma are registered and loaded on the
  // way, and true says that nothing was left to wait for.
  EXPECT_TRUE(alpha->begin_load(program));
  EXPECT_EQ(current_module, nullptr);
  EXPECT_EQ(alpha->state, ms_compiled);
  EXPECT_TRUE(alpha->from_unit_file);
  EXPECT_TRUE(alpha->interface_compiled);
  EXPECT_FALSE(alpha->in_interface);
  EXPECT_FALSE(alpha->loading_waits_for_crc);
  EXPECT_EQ(alpha->unit_file, nullptr);
  // A snapshot is needed only for a load that has to pause, and none is left over here.
  EXPECT_EQ(alpha->load_state_snapshot, nullptr);
  ASSERT_NE(alpha->global_symtable, nullptr);
  ASSERT_NE(alpha->local_symtable, nullptr);
  EXPECT_EQ(alpha->global_symtable->module_id, alpha->unit_index);

  // Finds the modules registered during the load and makes no new ones.
  tppumodule* beta = unit("Beta");
  tppumodule* gamma = unit("Gamma");
  EXPECT_EQ(beta->state, ms_compiled);
  EXPECT_EQ(gamma->state, ms_compiled);
  const tused_unit* beta_entry = alpha->find_used_unit(beta);
  const tused_unit* gamma_entry = alpha->find_used_unit(gamma);
  ASSERT_NE(beta_entry, nullptr);
  ASSERT_NE(gamma_entry, nullptr);
  EXPECT_TRUE(beta_entry->in_interface);
  EXPECT_FALSE(gamma_entry->in_interface);
  EXPECT_TRUE(beta_entry->dependency_recorded);
  EXPECT_EQ(gamma_entry->crc, 0xC1u);
  EXPECT_TRUE(beta->has_dependent(alpha));
  EXPECT_TRUE(gamma->has_dependent(alpha));
  // Beta and Gamma, the units named in the uses of a loaded file; Alpha was asked for by the
  // program and is not among them.
  EXPECT_EQ(every_used_unit.count, 2);

  // Loads start from the outside in and, as the next messages show, finish from the inside out:
  // Alpha is the first to start and the last to be done.
  EXPECT_EQ(messages.texts_of(10027), (std::vector<std::string>{
                                 "Load from PROGRAM (interface) unit ALPHA",
                                 "Load from ALPHA (interface) unit BETA",
                                 "Load from ALPHA (implementation) unit GAMMA"}));
  EXPECT_EQ(messages.texts_of(10056), (std::vector<std::string>{"Finished loading unit BETA",
                                                       "Finished loading unit GAMMA",
                                                       "Finished loading unit ALPHA"}));
  // Loading again answers at once.
  shown.clear();
  // A compiled module answers true without opening its file again, so the load message is missing.
  EXPECT_TRUE(alpha->begin_load(program));
  EXPECT_TRUE(messages.texts_of(10055).empty());
  // The entries are freed before the list goes, and the global pointer is put back so that it does
  // not point at a local variable that has ended.
  every_used_unit.free_all_items();
  all_used_units = saved_used_units;
}

TEST_F(UnitLoadTest, ChangedChecksumsOfAUsedUnitDecideARecompile) {
  struct Case {
    const char* what;
    // What Alpha's file remembers of Beta. Beta's real checksums are always 0xB1, 0xB2 and 0xB3,
    // so 0x99 is the one that differs.
    used_spec stored;
    bool release;
    bool recompile;
  };
  const Case cases[] = {
      {"same checksums", {"Beta", 0xB1, 0xB2, 0xB3}, false, false},
      {"interface checksum", {"Beta", 0xB1, 0x99, 0xB3}, false, true},
      {"indirect checksum", {"Beta", 0xB1, 0xB2, 0x99}, false, true},
      {"full checksum", {"Beta", 0x99, 0xB2, 0xB3}, false, true},
      // A release unit does not compare the full checksum while the used
      // units load, but the final comparison of all three still does.
      {"full checksum of a release unit", {"Beta", 0x99, 0xB2, 0xB3}, true, true},
  };
  hide_unit_messages();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "case" + std::to_string(n++);
    // The counter has been raised already, so the first case uses Beta1 and Alpha1. New names are
    // needed because the modules of earlier cases stay registered.
    const std::string beta_name = "Beta" + std::to_string(n);
    const std::string alpha_name = "Alpha" + std::to_string(n);
    // The table is constant, so the row is copied to give the entry the name of this case.
    used_spec stored = c.stored;
    stored.name = beta_name;
    write_unit(path(beta_name + ".zaz"),
               {.name = beta_name, .crc = 0xB1, .interface_crc = 0xB2, .indirect_crc = 0xB3});
    write_unit(path(alpha_name + ".zaz"),
               {.name = alpha_name,
                .module_flags = bit(mf_symansistr) | (c.release ? bit(mf_release) : 0),
                .interface_uses = {stored}});
    tppumodule* alpha = unit(alpha_name);
    // True only when the load was completed; a module marked for recompiling answers false.
    EXPECT_EQ(alpha->begin_load(program), !c.recompile);
    if (c.recompile) {
      EXPECT_EQ(alpha->state, ms_compile);
      EXPECT_EQ(alpha->recompile_reason, rr_crcchanged);
      EXPECT_TRUE(alpha->do_recompile);
      // Both flags are set together, and the half-read unit file is closed.
      EXPECT_TRUE(alpha->do_reload);
      EXPECT_EQ(alpha->unit_file, nullptr);
    } else {
      EXPECT_EQ(alpha->state, ms_compiled);
    }
    const std::vector<std::string> queued = strings_of(alpha->queued_comments.get());
    const bool reported = !queued.empty() && queued.front().starts_with("(10028) Recompiling " +
                                                                        alpha_name +
                                                                        ", checksum changed for");
    // The release unit ends with the same reason but without this message: its difference is found
    // only in the final comparison, which does not report it this way.
    EXPECT_EQ(reported, c.recompile && !c.release);
  }
}

TEST_F(UnitLoadTest, ALoadWaitsForItsUsedUnitsAndResumes) {
  write_unit(path("alpha.zaz"),
             {.name = "Alpha", .interface_uses = {{"Beta", 0xB1, 0xB2, 0xB3}}});
  // Beta is being compiled from source: its interface is not ready yet.
  tppumodule* beta = unit("Beta");
  beta->state = ms_compiling_waitintf;
  tppumodule* alpha = unit("Alpha");
  // An unmistakable value, to recognize further down the settings that the load saved when it
  // paused.
  active_settings.verbosity_level = 1234;

  // Beta's interface is not compiled, so Alpha stops after reading its uses. The file stays open
  // and a snapshot is kept, from which continue_load() goes on.
  EXPECT_FALSE(alpha->begin_load(program));
  // Tells the task handler that its list has changed and must be gone through again.
  EXPECT_TRUE(tasks_changed);
  EXPECT_EQ(alpha->state, ms_load);
  EXPECT_EQ(alpha->describe_state(), "ms_load,waitintf");
  EXPECT_NE(alpha->unit_file, nullptr);
  ASSERT_NE(alpha->load_state_snapshot, nullptr);
  EXPECT_EQ(alpha->load_state_snapshot->module, alpha);
  EXPECT_EQ(current_module, nullptr);
  // No consistency check while loading.
  alpha->interface_compiled = true;
  alpha->checkstate();
  // Put back at once, because the stage of the load depends on it: left set, Alpha would seem to
  // have read its interface already.
  alpha->interface_compiled = false;
  EXPECT_TRUE(internal_errors.empty());

  // While the task handler has not rescanned, nothing goes on.
  EXPECT_FALSE(alpha->continue_load());
  EXPECT_EQ(alpha->describe_state(), "ms_load,waitintf");

  // Beta's interface is compiled: Alpha reads its tables and waits for
  // Beta's final checksum.
  tasks_changed = false;
  beta->state = ms_compiled_waitcrc;
  beta->interface_compiled = true;
  // The interface and indirect checksums must already equal the stored 0xB2 and 0xB3 for Alpha to
  // go on. The full one is still open and is left for the last stage.
  beta->interface_crc = 0xB2;
  beta->indirect_crc = 0xB3;
  // Differs from the saved 1234, so that the check below proves the settings were restored on
  // resuming.
  active_settings.verbosity_level = 0;
  // Still false, but the load has moved a stage on: the interface is read, and just Beta's final
  // checksum is missing.
  EXPECT_FALSE(alpha->continue_load());
  EXPECT_EQ(alpha->describe_state(), "ms_load,waitcrc");
  EXPECT_TRUE(alpha->interface_compiled);
  EXPECT_NE(alpha->global_symtable, nullptr);
  EXPECT_EQ(active_settings.verbosity_level, 1234);  // the load's saved settings

  // Equals the full checksum stored in Alpha's uses; any other value would lead to a recompile in
  // the final comparison.
  beta->crc = 0xB1;
  beta->crc_final = true;
  beta->state = ms_compiled;
  // The last stage only compares checksums and cleans up: snapshot and file are gone afterwards.
  EXPECT_TRUE(alpha->continue_load());
  EXPECT_EQ(alpha->state, ms_compiled);
  EXPECT_EQ(alpha->load_state_snapshot, nullptr);
  EXPECT_EQ(alpha->unit_file, nullptr);
  EXPECT_EQ(messages.texts_of(10056), std::vector<std::string>{"Finished loading unit ALPHA"});
}

TEST_F(UnitLoadTest, StateTextsWhileLoading) {
  tppumodule* alpha = unit("Alpha");
  alpha->state = ms_load;
  // While loading, the text names the stage after the state: waitintf until the interface is read,
  // then interface_compiled, and waitcrc takes its place once the load waits for checksums.
  EXPECT_EQ(alpha->describe_state(), "ms_load,waitintf");
  alpha->interface_compiled = true;
  EXPECT_EQ(alpha->describe_state(), "ms_load,interface_compiled");
  alpha->loading_waits_for_crc = true;
  alpha->do_reload = true;
  EXPECT_EQ(alpha->describe_state(), "do_reload,ms_load,waitcrc");
  // The flags of the loading stages are still set, but outside ms_load they no longer appear;
  // do_reload is shown in front of either state.
  alpha->state = ms_compiled;
  EXPECT_EQ(alpha->describe_state(), "do_reload,ms_compiled");
}

TEST_F(UnitLoadTest, DiscardingTheCompiledStateForgetsTheLoad) {
  write_unit(path("alpha.zaz"), {.name = "Alpha"});
  tppumodule* alpha = unit("Alpha");
  // Leaves the unit file open, so discarding has a file to close.
  ASSERT_EQ(alpha->search_unit_files(program, false), TAvailableUnitFiles{auZAZ});
  alpha->loading_waits_for_crc = true;
  // The values do not matter; the module only has to hold something that discarding must remove.
  alpha->imported_sym_refs.push_back(tderef{5});
  alpha->declare_defined_asm_symbol("sym", AB_GLOBAL, AT_DATA);
  alpha->discard_compiled_state(false);
  // Forgetting who asked for the unit is part of it, so the next load starts as if the module had
  // just been registered.
  EXPECT_EQ(alpha->loaded_from, nullptr);
  EXPECT_FALSE(alpha->loading_waits_for_crc);
  EXPECT_EQ(alpha->unit_file, nullptr);
  EXPECT_TRUE(alpha->imported_sym_refs.empty());
  EXPECT_EQ(alpha->public_asm_symbols.count(), 0);
  EXPECT_FALSE(alpha->crc_final);
}

}  // namespace
