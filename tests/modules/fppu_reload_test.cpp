// Recompiling and reloading compiled-unit modules, and the questions the
// task handler asks of them: can a loading unit go on, which checksums does
// a unit rely on, can it be reloaded, and does a dependent need a reload.

#include "modules/fppu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/unit_file_fixture.h"

namespace {

// Builds its modules by hand in chosen states instead of loading them from unit files, so each
// answer of the module class can be checked against just the flags that lead to it. The two
// helpers set up what every such question looks at: the links between units and the readiness of
// the units used.
class UnitReloadTest : public UnitLoadTest {
protected:
  // `user` uses `used` from its interface or its implementation.
  static tused_unit* uses(tppumodule* user, tppumodule* used, bool from_interface) {
    // append_used_unit() takes no section argument; the entry's section comes from the user's
    // in_interface. It is switched for this one call and put back, or the user itself would seem
    // to have changed section.
    const bool saved = user->in_interface;
    user->in_interface = from_interface;
    tused_unit* entry = user->append_used_unit(used, true, nullptr);
    user->in_interface = saved;
    // The link has to exist in both directions: the user's entry serves to check what it waits
    // for, the used unit's dependent list serves to flag users for reload. dependency_recorded
    // tells that the second half is done.
    used->record_dependent_module(user, from_interface);
    entry->dependency_recorded = true;
    return entry;
  }

  // The three values belong together. A unit with a compiled state but without interface_compiled
  // still blocks its users, as the reload test shows with Gamma.
  static void make_ready(tppumodule* module) {
    module->state = ms_compiled;
    module->interface_compiled = true;
    module->crc_final = true;
  }
};

TEST_F(UnitReloadTest, RecompilingDiscardsTheModuleAndFlagsItsDependents) {
  tppumodule* alpha = unit("Alpha");
  tppumodule* beta = unit("Beta");
  tppumodule* gamma = unit("Gamma");
  make_ready(beta);
  uses(alpha, beta, true);
  // Gamma has compiled its interface against Alpha's.
  gamma->state = ms_compiling_waitimpl;
  // Only a dependent that has already built on Alpha's interface is flagged. With its interface
  // still uncompiled Gamma would have taken nothing from Alpha yet.
  gamma->interface_compiled = true;
  uses(gamma, alpha, true);
  alpha->state = ms_load;
  alpha->from_unit_file = true;
  alpha->interface_compiled = true;
  alpha->crc_final = true;
  // Records the request that recompile() has to use up: the pending flags are cleared below, while
  // the reason stays readable.
  alpha->set_recompile(rr_crcchanged);
  // Without sources recompile() would end in a fatal error, as the next test shows.
  alpha->sources_available = true;
  // The module takes over the table; the test keeps no pointer to it and only checks that
  // recompile() lets go of it.
  alpha->global_symtable = new tglobalsymtable("Alpha", alpha->unit_index);

  alpha->recompile();
  EXPECT_EQ(current_module, alpha);
  EXPECT_EQ(alpha->state, ms_compile);
  EXPECT_TRUE(alpha->recompiling_from_source);
  // Done with: the task handler must not recompile it again.
  EXPECT_FALSE(alpha->do_recompile);
  EXPECT_EQ(alpha->recompile_reason, rr_crcchanged);
  EXPECT_FALSE(alpha->do_reload);
  EXPECT_FALSE(alpha->from_unit_file);
  EXPECT_FALSE(alpha->interface_compiled);
  EXPECT_FALSE(alpha->crc_final);
  EXPECT_EQ(alpha->global_symtable, nullptr);
  // Both halves of the link to Beta must go. A dependent entry left in Beta would name a module
  // that no longer lists Beta among its used units.
  EXPECT_EQ(alpha->used_units->first, nullptr);
  EXPECT_FALSE(beta->has_dependent(alpha));
  EXPECT_TRUE(gamma->do_reload);
  EXPECT_EQ(messages.texts_of(10051), std::vector<std::string>{"Flag for reload: GAMMA"});

  // Queued again, it is not loaded from its unit file a second time.
  write_unit(path("alpha.zaz"), {.name = "Alpha"});
  // A registered module with a valid unit file in the folder would normally be loaded from it.
  // Here begin_load() must answer false without opening the file, because the module is already
  // being compiled from source.
  alpha->state = ms_registered;
  shown.clear();
  EXPECT_FALSE(alpha->begin_load(program));
  EXPECT_TRUE(messages.texts_of(10055).empty());
  EXPECT_EQ(alpha->unit_file, nullptr);
}

TEST_F(UnitReloadTest, ARecompileWithoutSourcesEnds) {
  tppumodule* alpha = unit("Alpha");
  alpha->sources_available = false;
  // The reason selects the message: rr_noppu gives 10022, the unit cannot be found, where other
  // reasons give 10021, no sources available.
  alpha->recompile_reason = rr_noppu;
  EXPECT_EQ(fatal_of([&] { alpha->recompile(); }), 10022);
}

TEST_F(UnitReloadTest, AModuleIsReloadedWhenTheUnitsItReliesOnAreReady) {
  tppumodule* alpha = unit("Alpha");
  tppumodule* beta = unit("Beta");
  tppumodule* gamma = unit("Gamma");
  make_ready(beta);
  make_ready(gamma);
  uses(alpha, beta, true);
  uses(alpha, gamma, false);
  // In this state both uses count, so Beta from the interface and Gamma from the implementation
  // can each block the reload.
  alpha->state = ms_compiling_waitfinish;
  alpha->interface_compiled = true;
  alpha->do_reload = true;
  // Reloading resolves the references of this table again, so they are marked as being in their
  // encoded form.
  auto* table = new tglobalsymtable("Alpha", alpha->unit_index);
  table->references_encoded = true;
  alpha->global_symtable = table;

  tmodule* blocking = nullptr;
  // Beta is compiled and ready, but is itself due for a reload. That blocks Alpha when the second
  // argument is false and is ignored when it is true; on success the blocking module is set back
  // to null.
  beta->do_reload = true;
  EXPECT_FALSE(alpha->reload_possible(blocking, false));
  EXPECT_EQ(blocking, beta);
  EXPECT_TRUE(alpha->reload_possible(blocking, true));
  EXPECT_EQ(blocking, nullptr);
  // Waiting to finish, it relies on its implementation's units too.
  gamma->interface_compiled = false;
  EXPECT_FALSE(alpha->reload_possible(blocking, true));
  EXPECT_EQ(blocking, gamma);

  std::string printed;
  // Asking reload_module() to go on while Gamma is not ready is an internal error. The state line
  // is printed before it, so the failing module can be identified.
  EXPECT_EQ(internal_error_of([&] { alpha->reload_module(); }, &printed), 2026022413);
  EXPECT_EQ(printed,
            "tppumodule.reload_module ALPHA do_reload,ms_compiling_waitfinish RELOAD FAILED\n");

  gamma->interface_compiled = true;
  shown.clear();
  // Beta is still flagged for reload at this point, so reload_module() goes by the tolerant form
  // of the question, the one with true. Only Gamma's missing interface had stopped it.
  EXPECT_EQ(internal_error_of([&] { alpha->reload_module(); }, &printed), 0);
  EXPECT_FALSE(alpha->do_reload);
  EXPECT_EQ(current_module, alpha);
  EXPECT_EQ(alpha->state, ms_compiling_waitfinish);
  EXPECT_EQ(messages.texts_of(10052), std::vector<std::string>{"Forced reloading"});
  EXPECT_EQ(messages.texts_of(10058), std::vector<std::string>{"Re-resolving unit ALPHA"});

  // The successful reload cleared do_reload, and a reload nobody asked for is an internal error.
  EXPECT_EQ(internal_error_of([&] { alpha->reload_module(); }, &printed), 2026021015);
  alpha->do_reload = true;
  // Even with the flag set, a module in state ms_compiled is refused, with an error number of its
  // own.
  alpha->state = ms_compiled;
  EXPECT_EQ(internal_error_of([&] { alpha->reload_module(); }, &printed), 2026022410);
  EXPECT_EQ(printed, "tppumodule.reload_module ALPHA do_reload,ms_compiled\n");
}

TEST_F(UnitReloadTest, ALoadingModuleWaitsForTheUnitsOfTheStageItIsIn) {
  struct Case {
    const char* what;
    bool interface_compiled;
    bool waits_for_crc;
    // A release unit does not wait for the final checksums of the units it uses.
    bool release;
    bool do_reload;
    bool interface_unit_ready;
    bool implementation_unit_ready;
    // Applies to both used units; it matters only in the stage that waits for checksums.
    bool units_crc_final;
    bool crc_wait;
    bool expected;
    int blocking;  // 0 none, 1 interface unit, 2 implementation unit, 3 the crc wait
  };
  // The stages build on each other. While the interface is read only Beta counts; once it is read
  // Gamma counts too; when waiting for checksums both must also have crc_final. With both
  // interfaces ready but no final checksum, Beta is reported, being the first in the list. A
  // component wait holds the load even when all checksums are final.
  const Case cases[] = {
      {"reading its interface: only the interface's units", false, false, false, false, true,
       false, false, false, true, 0},
      {"reading its interface, interface unit not ready", false, false, false, false, false,
       true, true, false, false, 1},
      {"interface read: all units", true, false, false, false, true, false, true, false, false,
       2},
      {"interface read, all ready", true, false, false, false, true, true, false, false, true, 0},
      {"waiting for checksums", true, true, false, false, true, true, false, false, false, 1},
      {"release unit waiting for checksums", true, true, true, false, true, true, false, false,
       true, 0},
      {"waiting for the checksum of its component", true, true, false, false, true, true, true,
       true, false, 3},
      {"flagged for reload before its interface", false, false, false, true, false, false,
       false, false, true, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // unit() finds modules by name, so a reused name would bring back a module with the flags of
    // an earlier case.
    const std::string suffix = std::to_string(n++);
    tppumodule* alpha = unit("Alpha" + suffix);
    tppumodule* beta = unit("Beta" + suffix);
    tppumodule* gamma = unit("Gamma" + suffix);
    tppumodule* delta = unit("Delta" + suffix);
    uses(alpha, beta, true);
    uses(alpha, gamma, false);
    for (tppumodule* used : {beta, gamma}) {
      // The state is the same in all cases, so the answers can only come from the flags set here
      // and below.
      used->state = ms_compiled_waitcrc;
      used->crc_final = c.units_crc_final;
    }
    beta->interface_compiled = c.interface_unit_ready;
    gamma->interface_compiled = c.implementation_unit_ready;
    alpha->state = ms_load;
    alpha->interface_compiled = c.interface_compiled;
    alpha->loading_waits_for_crc = c.waits_for_crc;
    alpha->do_reload = c.do_reload;
    if (c.release) alpha->module_flags.include(mf_release);
    if (c.crc_wait) alpha->scc_tree_crc_wait = delta;
    // Starts as a module rather than null, so the cases that may continue also prove that the call
    // clears it.
    tmodule* blocking = beta;
    EXPECT_EQ(alpha->load_can_continue(blocking), c.expected);
    const tmodule* expected_blocking[] = {nullptr, beta, gamma, delta};
    EXPECT_EQ(blocking, expected_blocking[c.blocking]);
  }
  tppumodule* compiled = unit("Compiled");
  // The question only makes sense in state ms_load; any finished module that is asked ends in an
  // internal error.
  make_ready(compiled);
  tmodule* blocking = nullptr;
  std::string printed;
  EXPECT_EQ(internal_error_of([&] { compiled->load_can_continue(blocking); }, &printed),
            2026020610);
}

TEST_F(UnitReloadTest, TheChecksumsAModuleReliesOn) {
  struct Case {
    const char* what;
    tmodulestate state;
    bool interface_compiled;
    bool from_unit_file;
    bool waits_for_crc;
    bool release;
    // False as long as the interface is not compiled: there is nothing yet that could rely on a
    // checksum.
    bool result;
    // True when the units used by the implementation count as well, false when only those of the
    // interface do.
    bool all;
    // True when the full checksum counts too, not just the interface and indirect ones. Release
    // units leave it out.
    bool full;
  };
  const Case cases[] = {
      {"interface not compiled", ms_compiling_waitintf, false, false, false, false, false, false,
       false},
      {"loading, waiting for checksums", ms_load, true, true, true, false, true, true, true},
      {"loading its implementation", ms_load, true, true, false, false, true, false, true},
      {"loaded release unit", ms_compiled, true, true, false, true, true, true, false},
      {"compiling its implementation", ms_compiling_waitimpl, true, false, false, false, true,
       false, false},
      {"waiting to finish", ms_compiling_waitfinish, true, false, false, false, true, true,
       false},
      {"compiled", ms_compiled, true, false, false, false, true, true, true},
      {"processed release unit", ms_processed, true, false, false, true, true, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tppumodule* alpha = unit("Alpha" + std::to_string(n++));
    alpha->state = c.state;
    alpha->interface_compiled = c.interface_compiled;
    alpha->from_unit_file = c.from_unit_file;
    alpha->loading_waits_for_crc = c.waits_for_crc;
    if (c.release) alpha->module_flags.include(mf_release);
    // Both start as true, so the first case proves that they are set to false even when the result
    // is false.
    bool all = true;
    bool full = true;
    EXPECT_EQ(alpha->crc_dependencies(all, full), c.result);
    EXPECT_EQ(all, c.all);
    EXPECT_EQ(full, c.full);
  }
}

TEST_F(UnitReloadTest, DependentsBeingLoadedNeedAReloadOnceTheyReadThisUnit) {
  struct Case {
    const char* what;
    tmodulestate state;
    bool interface_compiled;
    bool waits_for_crc;
    bool from_interface;
    bool expected;
  };
  // Rows come in pairs that differ only in from_interface. A dependent in the middle of its
  // implementation has used just its interface's units, so a use in the implementation needs no
  // reload; once it is compiled or waits for checksums, every use counts.
  const Case cases[] = {
      {"loading, waiting for checksums", ms_load, true, true, false, true},
      {"loading, interface read, uses it there", ms_load, true, false, true, true},
      {"loading, interface read, uses it in the implementation", ms_load, true, false, false,
       false},
      {"loading its interface", ms_load, false, false, true, false},
      {"compiled", ms_compiled, true, false, false, true},
      {"compiling its implementation, uses it in the interface", ms_compiling_waitimpl, true,
       false, true, true},
      {"compiling its implementation, uses it there", ms_compiling_waitimpl, true, false, false,
       false},
  };
  tppumodule* used = unit("Used");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tppumodule* user = unit("User" + std::to_string(n++));
    user->state = c.state;
    user->interface_compiled = c.interface_compiled;
    user->loading_waits_for_crc = c.waits_for_crc;
    // The entry is built directly and not recorded in the used unit, since the answer depends on
    // the entry and its user alone.
    const tdependent_unit dependent(user, c.from_interface);
    EXPECT_EQ(used->dependent_needs_reload(dependent), c.expected);
  }
}

TEST_F(UnitReloadTest, LeavingTheInterfaceAndReleasingTheCompileState) {
  tppumodule* alpha = unit("Alpha");
  std::string printed;
  // A new module starts in its interface, so the check fails until in_interface is cleared.
  EXPECT_EQ(internal_error_of([&] { alpha->check_left_interface(); }, &printed), 200212283);
  alpha->in_interface = false;
  EXPECT_EQ(internal_error_of([&] { alpha->check_left_interface(); }, &printed), 0);

  write_unit(path("alpha.zaz"), {.name = "Alpha"});
  // The names are set directly, which lets the file be opened without a search.
  alpha->derive_file_names(path("alpha.zaz"), false);
  ASSERT_TRUE(alpha->open_unit_file());
  alpha->release_compile_state();
  EXPECT_EQ(alpha->unit_file, nullptr);
  EXPECT_EQ(alpha->asmdata, nullptr);
}

}  // namespace
