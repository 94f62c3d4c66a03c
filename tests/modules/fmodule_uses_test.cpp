// The uses graph of modules: used and dependent units, flagging for reload,
// incomplete modules below a module, the reference maps of stored
// references, imported symbols and imports, link lists, unit hints and the
// wait lists of generic specialisation.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"

namespace {

// Each test builds its modules by hand through loaded() and sets states, checksums and flags
// directly, so the graph methods run without any unit file being read or compiled. Results are
// then checked through fields, through the recorded messages, or through the number of the
// internal error a call ends in. The recorder is made before the parser globals and dropped after
// them, so it is present for their whole life.
class UsesGraphTest : public ::testing::Test {
protected:
  void SetUp() override {
    init_symsym();
    recorder = std::make_unique<tmessagecapture>(true);
    start_parser_globals();
  }
  void TearDown() override {
    end_parser_globals();
    recorder.reset();
  }

  // The module goes onto the list of loaded modules and the fixture never deletes it, so tests may
  // keep the bare pointer. It stays in ms_registered until a test sets another state. With unit
  // false it is a program, whose module_name is PROGRAM whatever name is passed.
  tmodule* loaded(const std::string& name, bool unit = true) {
    auto* module = new tppumodule(nullptr, name, "", unit);
    add_to_loaded_modules(module);
    return module;
  }

  std::unique_ptr<tmessagecapture> recorder;
};

TEST_F(UsesGraphTest, UsedUnitsCopyTheChecksumsKnownWhenTheyAreAdded) {
  tmodule* program = loaded("Main", false);
  tmodule* compiled = loaded("Done");
  compiled->state = ms_compiled;
  compiled->interface_compiled = true;
  compiled->crc = 11;
  compiled->interface_crc = 22;
  compiled->indirect_crc = 33;
  tmodule* compiling = loaded("Busy");
  compiling->state = ms_compile;
  compiling->crc = 44;

  // The entry for Done takes over 11, 22 and 33. Busy has a crc of 44 but is still in ms_compile,
  // so its entry is expected to hold 0 and not a value that may still change.
  tused_unit* done = program->append_used_unit(compiled, true, nullptr);
  EXPECT_EQ(done->crc, 11u);
  EXPECT_EQ(done->interface_crc, 22u);
  EXPECT_EQ(done->indirect_crc, 33u);
  EXPECT_TRUE(done->in_interface);
  program->in_interface = false;
  tused_unit* busy = program->append_used_unit(compiling, false, nullptr);
  EXPECT_EQ(busy->crc, 0u);
  EXPECT_EQ(busy->interface_crc, 0u);
  EXPECT_FALSE(busy->in_interface);
  EXPECT_FALSE(busy->in_uses);
  EXPECT_EQ(program->find_used_unit(compiling), busy);
  EXPECT_EQ(program->find_used_unit(program), nullptr);

  tmodule* blocking = nullptr;
  // With true, the unfinished Busy does not matter because it is an implementation use. With false
  // it makes the answer negative and is handed back as the blocking module. Setting do_reload on
  // Done, an interface use, then blocks even the first form although Done is ms_compiled.
  EXPECT_TRUE(program->used_units_ready(true, blocking));
  EXPECT_FALSE(program->used_units_ready(false, blocking));
  EXPECT_EQ(blocking, compiling);
  compiled->do_reload = true;
  EXPECT_FALSE(program->used_units_ready(true, blocking));
  EXPECT_EQ(blocking, compiled);
}

TEST_F(UsesGraphTest, DependentsAreRecordedOnceAndUnlinked) {
  tmodule* user = loaded("User");
  tmodule* base = loaded("Base");
  // The two directions of the graph are set by separate calls: append_used_unit on the user and
  // record_dependent_module on the used module. Repeating the second call adds nothing, so only
  // one message is recorded.
  user->append_used_unit(base, true, nullptr);
  base->record_dependent_module(user, true);
  base->record_dependent_module(user, true);
  ASSERT_EQ(recorder->messages.size(), 1u);
  EXPECT_EQ(recorder->messages.lines()[0], "(10048) Adding dependency: USER depends on BASE");
  EXPECT_TRUE(base->has_dependent(user));
  user->unlink_from_used_units();
  EXPECT_FALSE(base->has_dependent(user));

  // A module marked scc_finished may not become a dependent any more. The unlinking above has left
  // user unrecorded, so this call asks for a new entry and is not a mere repeat.
  user->scc_finished = true;
  EXPECT_EQ(internal_error_of([&] { base->record_dependent_module(user, false); }), 2026022202);
}

TEST_F(UsesGraphTest, FlaggingDependentsForReload) {
  tmodule* base = loaded("Base");
  tmodule* middle = loaded("Middle");
  tmodule* top = loaded("Top");
  base->record_dependent_module(middle, true);
  middle->record_dependent_module(top, false);
  // A cycle of dependents must end.
  top->record_dependent_module(middle, true);
  // Recording a dependent writes a message of its own, so these are cleared to let the comparison
  // below see only the flagging.
  recorder->messages.clear();

  // Nothing while the interface is not compiled.
  base->flagdependent();
  EXPECT_FALSE(middle->do_reload);

  // Flagging passes from base to middle and on to top, so middle needs a compiled interface as
  // well. Top leads back to middle, which is flagged by then; the walk ends there, and each of the
  // two modules is reported exactly once.
  base->interface_compiled = true;
  middle->interface_compiled = true;
  middle->state = ms_compiling_waitimpl;
  top->state = ms_compiling_waitfinish;
  top->interface_compiled = true;
  base->flagdependent();
  EXPECT_TRUE(middle->do_reload);
  EXPECT_TRUE(top->do_reload);
  EXPECT_EQ(recorder->messages.lines(), (std::vector<std::string>{"(10051) Flag for reload: MIDDLE",
                                                "(10051) Flag for reload: TOP"}));

  // A dependent that is already compiled cannot be flagged.
  tmodule* finished = loaded("Finished");
  finished->state = ms_compiled;
  base->record_dependent_module(finished, false);
  std::string printed;
  // The dependents are printed before the internal error is raised. Both lists of uses print empty
  // because record_dependent_module filled only the side of base, and nothing was appended to the
  // used units of finished.
  EXPECT_EQ(internal_error_of([&] { base->flagdependent(); }, &printed), 2026022510);
  EXPECT_NE(printed.find("tmodule.flagdependent BASE state=ms_registered, is used by "
                         "implementation of FINISHED ms_compiled\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("tmodule.WriteUsedUnits FINISHED ms_compiled\n  interface uses:\n"
                         "  implementation uses:\n"),
            std::string::npos)
      << printed;
}

TEST_F(UsesGraphTest, IncompleteModulesBelowAModule) {
  tmodule* top = loaded("Top");
  tmodule* waiting = loaded("Waiting");
  tmodule* done = loaded("Done");
  tmodule* busy = loaded("Busy");
  // The links are top to done and waiting, waiting to top and busy, done to busy. The order of the
  // first two matters for the last check, where done is met before waiting.
  top->append_used_unit(done, true, nullptr);
  top->append_used_unit(waiting, true, nullptr);
  waiting->append_used_unit(top, true, nullptr);  // a cycle back to the start
  waiting->append_used_unit(busy, true, nullptr);
  done->append_used_unit(busy, true, nullptr);
  done->state = ms_compiled;        // not searched below
  waiting->state = ms_compiled_waitcrc;  // searched below
  busy->state = ms_compiled;
  // Top is itself only ms_registered and is reached again through waiting, yet the answer is
  // nullptr: the module the search starts from does not count as incomplete.
  EXPECT_EQ(top->find_incomplete_used_module(), nullptr);
  busy->state = ms_compile;
  // Busy can only be found by way of waiting, since the search does not go below done.
  EXPECT_EQ(top->find_incomplete_used_module(), busy);
  waiting->state = ms_load;
  EXPECT_EQ(top->find_incomplete_used_module(), waiting);
  // In ms_load waiting was itself the answer. With this flag it is treated as in
  // ms_compiled_waitcrc: passed over, but searched below, which leads to busy again.
  waiting->loading_waits_for_crc = true;
  EXPECT_EQ(top->find_incomplete_used_module(), busy);
  done->do_reload = true;
  EXPECT_EQ(top->find_incomplete_used_module(), done);
}

TEST_F(UsesGraphTest, ReferenceMapIndicesAreGivenInOrderOfFirstUse) {
  tmodule* main = loaded("Main", false);
  tmodule* first = loaded("First");
  tmodule* second = loaded("Second");
  main->grow_unit_maps();
  // The map is indexed directly by unit_index, so it needs one slot more than the highest index in
  // use.
  EXPECT_EQ(main->unit_map_size, second->unit_index + 1);
  EXPECT_EQ(main->unit_map[second->unit_index].module, second);
  // An index is given out at the first request and kept: second asks first and gets 0, first gets
  // 1, and asking again for second gives 0 without raising deref_map_count above 2. resolve_unit
  // goes the opposite way, from 1 back to first.
  EXPECT_EQ(main->reference_map_index(second->unit_index), 0);
  EXPECT_EQ(main->reference_map_index(first->unit_index), 1);
  EXPECT_EQ(main->reference_map_index(second->unit_index), 0);
  EXPECT_EQ(main->deref_map_count, 2);
  EXPECT_EQ(main->resolve_unit(1), first);
  EXPECT_EQ(internal_error_of([&] { main->reference_map_index(main->unit_map_size); }),
            2005011511);

  // Growing again keeps what was assigned.
  tmodule* third = loaded("Third");
  main->grow_unit_maps();
  EXPECT_EQ(main->unit_map[third->unit_index].module, third);
  EXPECT_EQ(main->reference_map_index(second->unit_index), 0);

  // A module unloaded meanwhile (the resource unit at the end of a
  // program) leaves a gap in the ids of the loaded modules; a module
  // loaded after it still gets its slot.
  loaded_units->unlink_item(third);
  if (unloaded_units == nullptr) unloaded_units = new TLinkedList;
  unloaded_units->append_item(third);
  tmodule* fourth = loaded("Fourth");
  // Growing twice in a row must change nothing the second time, even though the loaded modules are
  // now fewer than the highest unit_index suggests.
  main->grow_unit_maps();
  main->grow_unit_maps();
  EXPECT_EQ(main->unit_map[fourth->unit_index].module, fourth);
  EXPECT_EQ(main->reference_map_index(second->unit_index), 0);
}

TEST_F(UsesGraphTest, StoredReferencesUseTheCurrentModulesReferenceData) {
  tmodule* main = loaded("Main", false);
  tmodule* used = loaded("Used");
  // With no module current there is no reference data to write to.
  EXPECT_EQ(internal_error_of([] { tderef().encode_object(nullptr); }), 200310221);

  make_module_current(main);
  tderef first, second;
  first.encode_object(nullptr);
  second.encode_object(nullptr);
  // data_index is a position in the reference data of the module current at the time of encoding.
  // A null reference takes two bytes, so the second starts at 2 and the data ends at 4.
  EXPECT_EQ(first.data_index, 0);
  EXPECT_EQ(second.data_index, 2);
  EXPECT_EQ(main->deref_data->byte_size(), 4u);
  EXPECT_EQ(used->deref_data->byte_size(), 0u);
  EXPECT_EQ(second.resolve_object(), nullptr);

  // Another module current: the path is looked for in its own data.
  make_module_current(used);
  // The data of used has no bytes, so position 2 lies outside it. The error number is the same as
  // for encoding with no current module.
  EXPECT_EQ(internal_error_of([&] { second.resolve_object(); }), 200310221);
  make_module_current(nullptr);
}

TEST_F(UsesGraphTest, UnitsOfTheReferenceMapAreFoundByName) {
  tmodule* main = loaded("Main", false);
  loaded("Helper");
  main->deref_map.resize(3);
  // derefmapsize has to be kept in step with the vector by hand, as it is the limit that ids are
  // checked against. Ids 0 to 2 are therefore valid and differ only in their names, while id 3 is
  // out of range and is the one case whose printed text is checked.
  main->derefmapsize = 3;
  main->deref_map[0].module_name = "HELPER";
  main->deref_map[1].module_name = "PROGRAM";  // a program is never a unit
  EXPECT_EQ(main->resolve_unit(0)->module_name, "HELPER");
  EXPECT_EQ(internal_error_of([&] { main->resolve_unit(1); }), 2005011510);
  EXPECT_EQ(internal_error_of([&] { main->resolve_unit(2); }), 200501159);
  std::string printed;
  EXPECT_EQ(internal_error_of([&] { main->resolve_unit(3); }, &printed), 200306231);
  EXPECT_EQ(printed, "tmodule.resolve_unit PROGRAM ms_registered id=3 derefmapsize=3\n");
}

TEST_F(UsesGraphTest, ImportsOfExternalLibraries) {
  tmodule* module = loaded("Imports");
  module->add_import("libc", "puts", "puts", 3, false, false);
  // Symbols are keyed by name within their library. This call repeats puts in libc, so its
  // assembler name and its ordinal 9 leave no trace, and the -3 stored for the first call stays.
  module->add_import("libc", "puts", "other", 9, true, true);  // already there: kept
  module->add_import("libm", "sin", "sin", 4, false, true);
  auto* libc = static_cast<timportlibrary*>(module->import_libraries.lookup("libc"));
  ASSERT_EQ(libc->symbols.size(), 1u);
  EXPECT_EQ(libc->symbols[0].ordinal, -3);
  EXPECT_EQ(libc->symbols[0].assembler_name, "puts");
  EXPECT_TRUE(recorder->messages.empty());

  module->add_import("libx", "puts", "puts", 0, false, true);
  ASSERT_EQ(recorder->messages.size(), 1u);
  EXPECT_EQ(recorder->messages.lines()[0],
            "(5084) Possible library conflict: symbol \"puts\" from library \"libx\" also found "
            "in library \"libc\"");
  // The conflict is only reported: puts is still entered under libx as well.
  EXPECT_EQ(static_cast<timportlibrary*>(module->import_libraries.lookup("libx"))->symbols.size(),
            1u);
}

TEST_F(UsesGraphTest, LinkListsPopTheirEntries) {
  tlinkcontainer links;
  links.append_entry("a.o", 1);
  links.append_entry("b.a", 4);
  links.append_entry("c.o", 2);
  std::string name;
  uint32_t flags = 0;
  links.pop_first(name, flags);
  EXPECT_EQ(name, "a.o");
  EXPECT_EQ(flags, 1u);
  // An entry matches when its flags share a bit with the mask. For mask 2, b.a with 4 does not
  // match and c.o with 2 does. Entries passed over are removed too, so a search without a match
  // empties the list, as the one with mask 16 does below.
  EXPECT_EQ(links.pop_first_matching(2), "c.o");  // b.a is dropped on the way
  EXPECT_TRUE(links.is_empty());
  links.append_entry("d.o", 1);
  EXPECT_EQ(links.pop_first_matching(16), "");
  EXPECT_TRUE(links.is_empty());
  // Popping from an empty list overwrites both outputs; name and flags still hold a.o and 1 from
  // the first pop.
  links.pop_first(name, flags);
  EXPECT_EQ(name, "");
  EXPECT_EQ(flags, 0u);
}

TEST_F(UsesGraphTest, ImportedSymbolsMustBeTheOwnersSymbolAtTheirId) {
  tmodule* owner = loaded("Owner");
  tmodule* user = loaded("User");
  make_module_current(owner);
  auto* table = new tglobalsymtable("Owner", owner->unit_index);
  owner->global_symtable = table;
  tsym* sym = cunitsym->create(ctor_sym_create{}, "Thing", owner);
  table->add_symbol(sym, false);
  // The rule being tested: sym_id is the symbol's position in the owner's sym_list, so the entry
  // at that position must be the symbol itself.
  sym->sym_id = owner->sym_list->append(sym);

  user->addimportedsym(sym, true);
  user->addimportedsym(sym, true);
  EXPECT_EQ(user->imported_syms.count(), 1);
  user->resolve_imported_symbols();
  EXPECT_EQ(static_cast<tunitimportsym*>(user->imported_syms.item_at(0))->sym, sym);

  tsym* stranger = cunitsym->create(ctor_sym_create{}, "Stranger", owner);
  table->add_symbol(stranger, false);
  // Id 5 has no entry in the owner's list, while id 0 has one that belongs to Thing. The two cases
  // end in different internal errors, and the mismatch also prints the symbol and its id.
  stranger->sym_id = 5;
  EXPECT_EQ(internal_error_of([&] { user->addimportedsym(stranger, false); }), 2026022617);
  stranger->sym_id = 0;
  std::string printed;
  EXPECT_EQ(internal_error_of([&] { user->addimportedsym(stranger, false); }, &printed),
            2026022611);
  EXPECT_EQ(printed, "tmodule.addimportedsym USER ms_registered Stranger 0 MISMATCH\n");
}

TEST_F(UsesGraphTest, HintsOfUsedUnits) {
  tmodule* user = loaded("User");
  tmodule* old = loaded("Old");
  old->module_options.include(mo_hint_deprecated);
  old->module_options.include(mo_hint_platform);
  old->module_options.include(mo_hint_experimental);
  tused_unit* entry = user->append_used_unit(old, true, nullptr);
  entry->warn_unit_hints();
  // The messages come in a fixed order, deprecated, experimental, not portable, and not in the
  // order in which the options were included above.
  EXPECT_EQ(recorder->messages.lines(), (std::vector<std::string>{"(5074) Unit \"Old\" is deprecated",
                                                "(5079) Unit \"Old\" is experimental",
                                                "(5076) Unit \"Old\" is not portable"}));
  recorder->messages.clear();
  // The flag and the text are set together. With them message 5075 takes the place of 5074, so a
  // deprecated unit still gets a single message.
  old->module_options.include(mo_has_deprecated_msg);
  old->deprecated_message = std::make_unique<std::string>("use New");
  old->module_options.exclude(mo_hint_platform);
  old->module_options.exclude(mo_hint_experimental);
  entry->warn_unit_hints();
  EXPECT_EQ(recorder->messages.lines(),
            (std::vector<std::string>{"(5075) Unit \"Old\" is deprecated: \"use New\""}));
}

TEST_F(UsesGraphTest, UnitsNamedButNeverUsedGetAHint) {
  tmodule* user = loaded("User");
  tmodule* unused = loaded("Unused");
  tmodule* with_init = loaded("WithInit");
  tmodule* referenced = loaded("Referenced");
  for (tmodule* used : {unused, with_init, referenced}) {
    make_module_current(used);
    used->global_symtable = new tglobalsymtable(used->real_module_name, used->unit_index);
    user->append_used_unit(used, true, nullptr)->in_uses = true;
  }
  // Each of the three units is named in a uses clause, and two have a reason to stay silent:
  // WithInit has mf_init set and Referenced has a reference count of 2. The maps must be grown
  // before the count is written, since the slot at unit_index does not exist earlier.
  with_init->module_flags.include(mf_init);
  user->grow_unit_maps();
  user->unit_map[referenced->unit_index].refs = 2;
  user->hint_unused_units();
  EXPECT_EQ(recorder->messages.lines(), (std::vector<std::string>{"(5023) Unit \"Unused\" not used in User"}));
}

TEST_F(UsesGraphTest, WaitCyclesAreBroken) {
  tmodule* a = loaded("A");
  tmodule* b = loaded("B");
  tmodule* c = loaded("C");
  // b waits for a, c waits for b, and a waits for c: a cycle through a.
  b->waiting_for.push_back(a);
  // Every wait is stored twice, in waiting_for of the module that waits and in waited_by of the
  // one it waits for. Both sides have to be set here and both have to be cleared when a wait is
  // dropped.
  a->waited_by.push_back(b);
  c->waiting_for.push_back(b);
  b->waited_by.push_back(c);
  a->waiting_for.push_back(c);
  c->waited_by.push_back(a);
  tmodule* first = nullptr;
  EXPECT_FALSE(a->first_waiting_for(first));
  EXPECT_EQ(first, c);

  // Following waiting_for from a gives c, then b, then a again. The wait of b for a closes the
  // cycle and is the one dropped; a still waits for c until the links of c are dropped below.
  a->drop_cyclic_wait_links();
  EXPECT_TRUE(a->waited_by.empty());
  EXPECT_TRUE(b->waiting_for.empty());

  c->drop_wait_links();
  EXPECT_TRUE(c->waited_by.empty());
  EXPECT_TRUE(a->first_waiting_for(first));
  EXPECT_EQ(first, nullptr);
}

}  // namespace
