// The unit steps' own decisions: the unit name against its file name, the
// unit hint directives, the feature macros, the used units made visible,
// and the release of implementation data after the unit file is written.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "parser/pmodules.h"
#include "symbols/predefmacros.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/saved_global.h"

namespace {

// ---------------------------------------------------------------------------
// The unit name check

TEST(UnitNameCheck, NameAgainstFileAndRegisteredName) {
  struct tcase {
    const char* unit;        // the name in the header, upper case
    const char* file;        // the unit's source file
    const char* registered;  // the name the module was registered under
    bool matches;
  };
  const tcase cases[] = {
      {"A.B", "/src/a.b.pas", "A.B", true},
      {"ABC", "abc.pp", "ABC", true},
      // A long name in a file named by its first 8 characters.
      {"ABCDEFGHIJ", "/src/abcdefgh.pas", "ABCDEFGH", true},
      {"ABCDEFGHIJ", "/src/abcdefghij.pas", "ABCDEFGHIJ", true},
      // A short name must equal the file name.
      {"ABC", "/src/xyz.pas", "XYZ", false},
      {"ABCDEFGH", "/src/abcdefg.pas", "ABCDEFG", false},
      // A long name whose first 8 characters are not the file name.
      {"ABCDEFGHIJ", "/src/abcdefgx.pas", "ABCDEFGX", false},
      // Registered under a long name that the header changed.
      {"ABCDEFGHIJ", "/src/abcdefgh.pas", "ABCDEFGHXY", false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " in " + c.file);
    EXPECT_EQ(unit_name_matches_file(c.unit, c.file, c.registered), c.matches);
  }
}

// ---------------------------------------------------------------------------
// Hint directives and feature macros, read from real sources

class UnitHintTest : public scanner_test::ScannerTest {
protected:
  // Reads the directives at the start of the text.
  bool read(const std::string& text) {
    tscannerfile& s = open_text(text);
    install_active_scanner(&s);
    s.read_next_token(true);
    options = tmoduleoptions();
    message.reset();
    return parse_unit_hint_directives(options, message);
  }
  ttoken current() { return scanner->token; }
  ttoken current_keyword() { return scanner->keyword_token; }

  tmoduleoptions options;
  std::unique_ptr<std::string> message;
};

TEST_F(UnitHintTest, EachKeywordAddsItsOption) {
  struct tcase {
    const char* text;
    tmoduleoption option;
  };
  const tcase cases[] = {{"library;", mo_hint_library},
                         {"platform;", mo_hint_platform},
                         {"deprecated;", mo_hint_deprecated},
                         {"experimental;", mo_hint_experimental},
                         {"unimplemented;", mo_hint_unimplemented}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(read(c.text));
    EXPECT_EQ(options, tmoduleoptions{c.option});
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(current(), _SEMICOLON);
  }
}

TEST_F(UnitHintTest, SeveralDirectivesAndDeprecationMessages) {
  EXPECT_TRUE(read("platform deprecated 'use Other' experimental;"));
  EXPECT_EQ(options, (tmoduleoptions{mo_hint_platform, mo_hint_deprecated, mo_has_deprecated_msg,
                                     mo_hint_experimental}));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(*message, "use Other");
  EXPECT_EQ(current(), _SEMICOLON);

  // A character constant is a message too.
  EXPECT_TRUE(read("deprecated 'x';"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(*message, "x");
  EXPECT_TRUE(options.contains(mo_has_deprecated_msg));

  // A message keeps at most 255 characters.
  EXPECT_TRUE(read("deprecated '" + std::string(300, 'm') + "';"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(*message, std::string(255, 'm'));
}

TEST_F(UnitHintTest, SecondDeprecatedAndOtherTokensEndTheDirectives) {
  EXPECT_TRUE(read("deprecated 'one' deprecated 'two';"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(*message, "one");
  // The second DEPRECATED is left for the caller.
  EXPECT_EQ(current_keyword(), _DEPRECATED);

  EXPECT_FALSE(read(";"));
  EXPECT_TRUE(options.empty());
  EXPECT_FALSE(read("interface"));
  EXPECT_EQ(current(), _INTERFACE);
}

TEST_F(UnitHintTest, FeatureMacrosFollowTheFeatureSet) {
  init_symsym();
  create_symtable_globals();
  tsavedglobal<tfeatures> saved_features{features};
  tmodule* const saved_module = current_module;
  current_module = nullptr;
  features = tfeatures{f_heap, f_textio, f_unicodestring, f_monitor};
  define_feature_macros();
  for (int32_t f = 0; f < f_count; ++f) {
    const std::string name = std::string("ZEK_HAS_FEATURE_") + feature_names[f];
    SCOPED_TRACE(name);
    EXPECT_EQ(macro_is_defined(name), features.contains(static_cast<tfeature>(f)));
  }
  EXPECT_TRUE(macro_is_defined("ZEK_HAS_FEATURE_UNICODESTRINGS"));
  current_module = saved_module;
  free_symtable_globals();
}

// ---------------------------------------------------------------------------
// Used units made visible, and implementation data released

class UnitScopeTest : public ::testing::Test {
protected:
  void SetUp() override {
    init_symbol_units();
    create_symtable_globals();
    saved_module = current_module;
    user = new tppumodule(nullptr, "User", "", true);
    current_module = user;
    user->global_symtable = new tglobalsymtable("USER", user->unit_index);
    symtable_stack = new TSymtablestack();
    symtable_stack->push(user->global_symtable);
  }
  void TearDown() override {
    delete symtable_stack;
    symtable_stack = nullptr;
    current_module = saved_module;
    delete user;
    for (tmodule* m : units) delete m;
    free_symtable_globals();
  }

  tppumodule* new_unit(const std::string& name, uint32_t crc) {
    auto* unit = new tppumodule(nullptr, name, "", true);
    unit->global_symtable = new tglobalsymtable(upper_string(name), unit->unit_index);
    unit->crc = crc;
    unit->interface_crc = crc + 1;
    unit->indirect_crc = crc + 2;
    units.push_back(unit);
    return unit;
  }
  // The user names the unit in the uses clause of the part it is in; as
  // the uses clause does, the entry owns the symbol until a table takes it.
  tused_unit* use(tppumodule* unit, bool in_uses = true) {
    tused_unit* entry = user->append_used_unit(
        unit, in_uses, cunitsym->create(ctor_sym_create{}, unit->real_module_name, nullptr));
    entry->owns_unitsym = true;
    return entry;
  }
  // The tables of the scope stack, top first.
  std::vector<TSymtable*> stack() const {
    std::vector<TSymtable*> tables;
    for (TSymtablestackitem* item = symtable_stack->top_item; item != nullptr; item = item->next)
      tables.push_back(item->symtable);
    return tables;
  }

  tmodule* saved_module = nullptr;
  tppumodule* user = nullptr;
  std::vector<tmodule*> units;
  tsavedglobal<tsettings> saved_settings{active_settings};
};

TEST_F(UnitScopeTest, InterfaceUnitsArePushedWithTheirSymbolsAndChecksums) {
  tppumodule* alpha = new_unit("Alpha", 0x100);
  tppumodule* beta = new_unit("Beta", 0x200);
  beta->found_namespace = "Ns";
  tused_unit* alpha_entry = use(alpha);
  tsym* old_beta_symbol = use(beta)->unitsym;
  (void)old_beta_symbol;
  tused_unit* implicit = use(new_unit("Gamma", 0x300), false);

  add_used_units_to_scope(user, nullptr);

  EXPECT_EQ(stack(), (std::vector<TSymtable*>{beta->global_symtable, alpha->global_symtable,
                                              user->global_symtable}));
  EXPECT_EQ(alpha_entry->crc, 0x100u);
  EXPECT_EQ(alpha_entry->interface_crc, 0x101u);
  EXPECT_EQ(alpha_entry->indirect_crc, 0x102u);
  // Without an implementation table the symbols go into the interface.
  auto* alpha_symbol = dynamic_cast<tunitsym*>(user->global_symtable->find_symbol("ALPHA"));
  ASSERT_NE(alpha_symbol, nullptr);
  EXPECT_EQ(alpha_symbol->module, alpha);
  // A unit found under a namespace is known by the prefixed name, and the
  // namespace itself is entered.
  auto* beta_symbol = dynamic_cast<tunitsym*>(user->global_symtable->find_symbol("NS.BETA"));
  ASSERT_NE(beta_symbol, nullptr);
  EXPECT_EQ(beta_symbol->module, beta);
  EXPECT_EQ(beta_symbol->real_name, "Ns.Beta");
  EXPECT_NE(user->global_symtable->find_symbol("NS"), nullptr);
  EXPECT_EQ(user->global_symtable->find_symbol("BETA"), nullptr);
  // A unit not named in a uses clause is left alone.
  EXPECT_EQ(user->global_symtable->find_symbol("GAMMA"), nullptr);
  EXPECT_EQ(implicit->crc, 0u);
  EXPECT_TRUE(implicit->owns_unitsym);  // freed with the entry
}

TEST_F(UnitScopeTest, ImplementationUnitsGoBelowTheInterfaceTable) {
  tppumodule* alpha = new_unit("Alpha", 0x100);
  tused_unit* interface_entry = use(alpha);
  interface_entry->unitsym->owner = nullptr;
  user->in_interface = false;
  user->local_symtable = new tstaticsymtable("User", user->unit_index);
  tppumodule* delta = new_unit("Delta", 0x400);
  tppumodule* epsilon = new_unit("Epsilon", 0x500);
  use(delta);
  use(epsilon);
  symtable_stack->push(user->local_symtable);

  add_used_units_to_scope(user, user->global_symtable);

  // Each goes directly below the interface table, so the later one ends
  // up nearer to it.
  EXPECT_EQ(stack(),
            (std::vector<TSymtable*>{user->local_symtable, user->global_symtable,
                                     epsilon->global_symtable, delta->global_symtable}));
  EXPECT_NE(user->local_symtable->find_symbol("DELTA"), nullptr);
  EXPECT_NE(user->local_symtable->find_symbol("EPSILON"), nullptr);
  EXPECT_EQ(user->global_symtable->find_symbol("DELTA"), nullptr);
  // The interface entry was not visited: its symbol is in no table.
  EXPECT_EQ(user->local_symtable->find_symbol("ALPHA"), nullptr);
  symtable_stack->pop(user->local_symtable);
  EXPECT_TRUE(interface_entry->owns_unitsym);  // freed with the entry
}

TEST_F(UnitScopeTest, UnregisteredEntriesOfTheImplementationAreRemoved) {
  user->local_symtable = new tstaticsymtable("User", user->unit_index);
  TSymtable* table = user->local_symtable;
  tprocsym* kept_sym = cprocsym->create(ctor_sym_create{}, "Kept");
  tprocsym* dropped_sym = cprocsym->create(ctor_sym_create{}, "Dropped");
  table->add_symbol(kept_sym, false);
  table->add_symbol(dropped_sym, false);
  kept_sym->sym_id = 0;
  auto make_routine = [&](tprocsym* sym, int32_t id) {
    tprocdef* def = cprocdef->create(ctor_def_create{}, 2, false);
    table->add_def(def);
    def->proc_sym = sym;
    sym->overloads.append(def);
    def->def_id = id;
    return def;
  };
  tprocdef* kept = make_routine(kept_sym, 0);
  tprocdef* dropped = make_routine(dropped_sym, -2);
  // Also unregistered, but marked to stay.
  tprocdef* marked = make_routine(kept_sym, -2);
  marked->def_options.include(df_not_registered_no_free);

  remove_unregistered_entries(user);

  EXPECT_EQ(table->def_list->count(), 2);
  EXPECT_EQ(table->def_list->position_of(kept), 0);
  EXPECT_EQ(table->def_list->position_of(marked), 1);
  EXPECT_EQ(kept_sym->overloads.count(), 2);
  EXPECT_EQ(table->find_symbol("KEPT"), kept_sym);
  EXPECT_EQ(table->find_symbol("DROPPED"), nullptr);
  (void)dropped;
}

TEST_F(UnitScopeTest, ImplementationDataOfRoutinesIsFreed) {
  TSymtable* table = user->global_symtable;
  auto make_routine = [&](bool is_inline) {
    tprocdef* def = cprocdef->create(ctor_def_create{}, 2, false);
    table->add_def(def);
    // A new routine comes with its implementation data and local table.
    if (is_inline) def->proc_options.include(po_inline);
    return def;
  };
  tprocdef* plain = make_routine(false);
  tprocdef* inlined = make_routine(true);
  // A routine nested in the plain one has its data freed with its parent's
  // local table.
  tprocdef* nested = cprocdef->create(ctor_def_create{}, 3, false);
  plain->local_symtable->add_def(nested);
  nested->impl_data = std::make_unique<timplprocdefinfo>();

  free_routine_implementation_data(table);

  EXPECT_EQ(plain->impl_data, nullptr);
  EXPECT_EQ(plain->local_symtable, nullptr);
  EXPECT_EQ(inlined->impl_data, nullptr);
  EXPECT_NE(inlined->local_symtable, nullptr);
}

}  // namespace
