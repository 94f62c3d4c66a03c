// Symbol tables: lookup keys, insertion and lookup, duplicates, reference
// counting, the scope stack, every kind of stored table with its own rules,
// and the tables' entries in compiled-unit files.

#include "symbols/symtable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/chashlists.h"
#include "base/comphook.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symbase.h"
#include "codegen/procinfo.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/value_nodes.h"

namespace {

// ---------------------------------------------------------------------------
// Stored definitions and symbols that record what the tables do with them

// Every event the test classes see, in order.
std::vector<std::string> events;

// A definition whose entry holds only its label.
class ttestdef : public tstoreddef {
public:
  explicit ttestdef(tdeftyp kind, std::string label = "def")
      : tstoreddef(kind, false), label(std::move(label)) {}
  // The event tells whether the owner was still set when the definition was freed. The removal and
  // clearing tests expect "unowned", so they depend on the table resetting the owner before its
  // list deletes the entry.
  ~ttestdef() override { events.push_back("free " + label + (owner ? " owned" : " unowned")); }

  // The event is stored before the hook runs, so whatever the hook sets off appears after it in
  // the list. The hook is tested first because calling an empty std::function throws.
  void encode_references() override {
    events.push_back("encode " + label);
    if (on_encode) on_encode();
  }
  void encode_implementation_references() override { events.push_back("encode impl " + label); }
  void resolve_references() override { events.push_back("resolve " + label); }
  void resolve_implementation_references() override {
    events.push_back("resolve impl " + label);
  }
  bool needs_init_final() const override { return managed; }
  // The argument naming the wanted table is ignored: any request gets the one table a test put in
  // `own`, or null.
  TSymtable* own_symtable(tgetsymtable) const override { return own; }
  // The first call appends the definition to the module's list and takes the position as its id;
  // later calls return at once, so a definition keeps one id and one place in the list. Needs a
  // current module.
  void register_with_module() override {
    if (has_module_id()) return;
    def_id = current_module->def_list->append(this);
    registering_module = current_module;
  }
  // The number given to finish_entry picks the loader on reading, so it must agree with the
  // loaders set in SetUp. Only enumdef has its own number; a definition of another kind would come
  // back as an orddef.
  void write_to_unit_file(Tcompilerppufile& ppufile) override {
    ppufile.write_ansi_string(label);
    ppufile.finish_entry(kind == enumdef ? ibenumdef : iborddef);
  }
  // Only the event is recorded and no bytes are written, so the entry lists read back from a file
  // hold nothing but the table's own entries. The loading method below matches by reading nothing.
  void write_attribute_arguments(Tcompilerppufile&) override {
    events.push_back("write attributes " + label);
  }
  void load_attribute_arguments(Tcompilerppufile&) override {
    events.push_back("load attributes " + label);
  }

  std::string label;
  bool managed = false;
  // Not owned: the destructor leaves this table alone, so a test has to keep it alive for as long
  // as the definition is asked about it.
  TSymtable* own = nullptr;
  // Runs in the middle of encoding. It lets a test change the module while a table walks its
  // entries, as EncodingRegisteredEntriesRepeatsWhileEntriesAppear does.
  std::function<void()> on_encode;
};

// A symbol whose entry holds its name and a value.
class ttestsym : public tstoredsym {
public:
  ttestsym(tsymtyp kind, std::string_view name, tdef* type = nullptr, int32_t value = 0)
      : tstoredsym(kind, name), type(type), value(value) {}
  ~ttestsym() override { events.push_back("free sym " + real_name); }

  void encode_references() override { events.push_back("encode sym " + real_name); }
  void resolve_references() override { events.push_back("resolve sym " + real_name); }
  void register_with_module() override {
    if (has_module_id()) return;
    sym_id = current_module->sym_list->append(this);
  }
  tdef* symbol_type() const override { return type; }
  // Name first, then value, the order in which load_test_sym reads them. Kinds other than enumsym
  // share ibtypesym, so a test that writes such a kind has to replace that loader to get the kind
  // back.
  void write_to_unit_file(Tcompilerppufile& ppufile) override {
    ppufile.write_ansi_string(real_name);
    ppufile.write_int32(value);
    ppufile.finish_entry(kind == enumsym ? ibenumsym : ibtypesym);
  }
  void write_attribute_arguments(Tcompilerppufile&) override {
    events.push_back("write attributes " + real_name);
  }
  void load_attribute_arguments(Tcompilerppufile&) override {
    events.push_back("load attributes " + real_name);
  }

  // Neither owned nor written to the file: a symbol that comes from load_test_sym has a null type.
  tdef* type;
  int32_t value;
};

// The loaders the definition and symbol classes install.
tdef* load_test_def(Tcompilerppufile& ppufile, tdeftyp kind) {
  auto* def = new ttestdef(kind, ppufile.read_ansi_string());
  // Each loaded definition gets the same id 0. That is enough to count as registered, which
  // decides whether resolve_references(true) handles it.
  def->def_id = 0;  // loaded objects carry their stored id
  return def;
}
tsym* load_test_sym(Tcompilerppufile& ppufile, tsymtyp kind) {
  // The name is read on its own line because the constructor needs it before the value can be
  // stored, and the two reads must follow the order of writing.
  const std::string name = ppufile.read_ansi_string();
  auto* sym = new ttestsym(kind, name);
  sym->value = ppufile.read_int32();
  sym->sym_id = 0;
  return sym;
}

class SymtableTest : public ::testing::Test {
protected:
  // The init calls come before the loader assignments, so that whatever they put into the loader
  // arrays for these four entry numbers is replaced by the test loaders and not the other way
  // round.
  void SetUp() override {
    events.clear();
    init_symsym();
    init_symconstsym();
    init_symvar();
    init_symdef_ord();
    init_symdef_object();
    freed_value_nodes = 0;
    // The loader arrays start at the first number of their range, hence the subtraction. The
    // entry's data holds no kind, so each lambda supplies the one that belongs to its entry
    // number.
    def_entry_loaders[iborddef - ibfirstdef] = [](Tcompilerppufile& f) {
      return load_test_def(f, orddef);
    };
    def_entry_loaders[ibenumdef - ibfirstdef] = [](Tcompilerppufile& f) {
      return load_test_def(f, enumdef);
    };
    sym_entry_loaders[ibtypesym - ibfirstsym] = [](Tcompilerppufile& f) {
      return load_test_sym(f, typesym);
    };
    sym_entry_loaders[ibenumsym - ibfirstsym] = [](Tcompilerppufile& f) {
      return load_test_sym(f, enumsym);
    };
    // The module must be current before a test creates tables: the stored kinds without an id
    // argument take their module_id from it, and register_with_module appends to its lists.
    module = new tmodule(nullptr, "TESTUNIT", "", true);
    current_module = module;
    // The folder carries the test's name, so tests run side by side do not write into each other's
    // files. Emptying it first removes what an aborted run may have left.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("symtable_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // Gives back the one reference that keep took over for each table. A table shared elsewhere,
    // for instance with the module, lives on after this loop, which is why the module is still
    // there at this point.
    for (TSymtable* table : tables) table->release();
    // Cleared before the deletion so that the global does not point to a freed module.
    current_module = nullptr;
    delete module;
    std::filesystem::remove_all(folder);
  }

  // A table released when the test ends.
  template <class T>
  T* keep(T* table) {
    // A new table starts with a reference count of 1, and that reference passes to the list. A
    // test must therefore not release a kept table itself; tests that watch the freeing use plain
    // pointers instead.
    tables.push_back(table);
    return table;
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  // Writes the table as the only contents of a unit file.
  void write_table(const std::string& name, tstoredsymtable* table) {
    // ASSERT_TRUE leaves only this helper when it fails. The calling test goes on and then fails
    // at its own opening of the file.
    Tcompilerppufile file(path(name));
    ASSERT_TRUE(file.create_for_writing());
    table->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
  }

  // The (kind, number) of every entry of a unit file up to its end.
  std::vector<std::pair<int, int>> entry_list(const std::string& name) {
    Tcompilerppufile file(path(name));
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function
    // has a result.
    EXPECT_TRUE(file.open_for_reading());
    std::vector<std::pair<int, int>> entries;
    for (;;) {
      // The data of an entry is never read here; next_entry moves past whatever is left of the
      // previous one.
      const uint8_t number = file.next_entry();
      // Stops at 0 or at the closing entry, and neither goes into the result, so expected lists
      // name only the entries the table wrote.
      if (number == 0 || number == entry_number_end) break;
      entries.emplace_back(file.entry.kind, number);
    }
    return entries;
  }

  // Writes the raw entries (number, data) as a unit file.
  void write_entries(const std::string& name,
                     const std::vector<std::pair<uint8_t, std::string>>& entries) {
    Tcompilerppufile file(path(name));
    ASSERT_TRUE(file.create_for_writing());
    for (const auto& [number, data] : entries) {
      // An empty string gives an entry of size 0: finish_entry alone closes it. The damaged-file
      // tests use this for the end markers and for entries whose number alone should be refused.
      if (!data.empty()) file.write_data(data.data(), static_cast<int32_t>(data.size()));
      file.finish_entry(number);
    }
    file.store_header();
    file.finish_and_close();
  }

  tmodule* module = nullptr;
  std::vector<TSymtable*> tables;
  std::filesystem::path folder;
  // The tests put their own loaders in place of some of the real ones.
  tsavedglobal<decltype(def_entry_loaders)> saved_def_loaders{def_entry_loaders};
  // As members, these copies are taken when the fixture is built, before SetUp changes the arrays,
  // and they go only after TearDown. A test may thus replace further loaders without putting them
  // back.
  tsavedglobal<decltype(sym_entry_loaders)> saved_sym_loaders{sym_entry_loaders};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  // Refers into `capture`, so it has to be declared after it: members are initialised in the order
  // of their declaration.
  std::vector<trecordedmessage>& messages = capture.messages.messages;
};

// ---------------------------------------------------------------------------
// Keys

TEST_F(SymtableTest, LookupKeys) {
  const std::string long_name = std::string(120, 'a') + "bcdefghijklmnop";  // 135 characters
  struct Case {
    std::string name;
    std::string key;
  };
  // A plain name is raised to upper case, while a leading $ is dropped and the rest keeps its
  // case, so "$result" and "Result" give different keys. The $ does not count towards the limit:
  // 120 letters plus the first 7 of the tail make 127 in both long cases.
  const std::vector<Case> cases = {
      {"foo", "FOO"},
      {"FOO", "FOO"},
      {"Foo_Bar9", "FOO_BAR9"},
      {"$result", "result"},
      {"$Result", "Result"},
      {"$RESULT", "RESULT"},
      {"$", ""},
      {long_name, std::string(120, 'A') + "BCDEFGH"},
      {"$" + long_name, std::string(120, 'a') + "bcdefgh"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TSymtable::make_key(c.name), c.key) << c.name;
    EXPECT_LE(TSymtable::make_key(c.name).size(), 127u);
  }
}

TEST_F(SymtableTest, HashedIdCutsAndHashesOnce) {
  THashedIDString id;
  id.assign_name("FOO");
  EXPECT_EQ(id.id(), "FOO");
  EXPECT_EQ(id.hash, hash_bytes("FOO", 3));
  // The hash covers the cut key and not the text passed in: of 200 characters only the first 127
  // are hashed. Otherwise an over-long key and its cut form would have the same text but different
  // hashes and never meet.
  const std::string long_key(200, 'K');
  id.assign_name(long_key);
  EXPECT_EQ(id.id(), std::string(127, 'K'));
  EXPECT_EQ(id.hash, hash_bytes(long_key.data(), 127));
  id.assign_name("abc");  // no case folding here
  EXPECT_EQ(id.id(), "abc");
}

// ---------------------------------------------------------------------------
// Insertion and lookup

TEST_F(SymtableTest, FoundOnlyThroughTheKey) {
  auto* table = keep(new tstt_exceptsymtable);
  auto* foo = new ttestsym(localvarsym, "foo");
  // The three symbols get the keys "FOO", "result" and "RESULT". The internal name and the user's
  // name differ only in case, so they can stand in one table without clashing.
  auto* internal = new ttestsym(localvarsym, "$result");
  auto* user = new ttestsym(localvarsym, "Result");
  table->add_symbol(foo, true);
  table->add_symbol(internal, true);
  table->add_symbol(user, true);

  EXPECT_EQ(table->find_symbol("FOO"), foo);
  EXPECT_EQ(table->find_symbol("foo"), nullptr);  // the caller forms the key
  EXPECT_EQ(table->find_symbol("result"), internal);
  EXPECT_EQ(table->find_symbol("RESULT"), user);
  EXPECT_EQ(foo->owner, table);
  EXPECT_EQ(table->find_by_hashed_name(THashedIDString(TSymtable::make_key("FoO"))), foo);
}

TEST_F(SymtableTest, LongNamesMeetInTheirFirst127Characters) {
  auto* table = keep(new tstt_exceptsymtable);
  // 127 plus 73 characters: the key ends exactly where the x part begins, so nothing of that part
  // can influence a lookup.
  const std::string declared = std::string(127, 'n') + std::string(73, 'x');  // 200 characters
  auto* sym = new ttestsym(localvarsym, declared);
  table->add_symbol(sym, false);
  EXPECT_EQ(sym->name().size(), 127u);
  EXPECT_EQ(sym->real_name, declared);  // the declared name is kept whole

  // These three names agree, apart from case, in their first 127 characters and differ only beyond
  // them, so they form one key. Both ways of looking up, by prepared hash and by text, must find
  // the same symbol.
  for (const std::string& other :
       {declared, std::string(127, 'N'), std::string(127, 'N') + "different tail"}) {
    EXPECT_EQ(table->find_by_hashed_name(THashedIDString(TSymtable::make_key(other))), sym);
    EXPECT_EQ(table->find_symbol(TSymtable::make_key(other)), sym);
  }
  // An over-long key given directly is cut the same way.
  EXPECT_EQ(table->find_symbol(std::string(130, 'N')), sym);
  // One character fewer than the limit is a key of its own: cutting is no prefix search.
  EXPECT_EQ(table->find_symbol(std::string(126, 'N')), nullptr);
}

// A table whose duplicate check hides the new symbol, as the stored tables
// do for some clashes.
class thidingtable : public tstt_exceptsymtable {
public:
  // Without a clash the symbol stays untouched. With one, the new symbol is renamed: "y" becomes
  // "$hiddeny", whose key is "hiddeny" in lower case, which no name declared without a $ can
  // produce. The result true does not stop the insertion.
  bool has_duplicate(THashedIDString& hashed_id, tsym* sym) override {
    if (!TSymtable::has_duplicate(hashed_id, sym)) return false;
    sym->set_declared_name("$hidden" + sym->real_name);
    return true;
  }
};

TEST_F(SymtableTest, DuplicatesAreStillInserted) {
  auto* plain = keep(new tstt_exceptsymtable);
  auto* first = new ttestsym(localvarsym, "x");
  auto* second = new ttestsym(localvarsym, "X");
  plain->add_symbol(first, true);
  // A named variable is needed because has_duplicate takes the key by non-const reference.
  THashedIDString key("X");
  EXPECT_TRUE(plain->has_duplicate(key, second));
  EXPECT_TRUE(messages.empty());  // the plain table reports nothing
  // Passing true makes add_symbol run has_duplicate. The clash it finds changes nothing in the
  // plain table, so both symbols stay in under the key "X".
  plain->add_symbol(second, true);
  EXPECT_EQ(plain->sym_list->count(), 2);
  EXPECT_EQ(plain->find_symbol("X"), second);  // the newer one is found first
  EXPECT_EQ(second->owner, plain);

  auto* hiding = keep(new thidingtable);
  auto* original = new ttestsym(localvarsym, "y");
  auto* clash = new ttestsym(localvarsym, "y");
  hiding->add_symbol(original, true);
  hiding->add_symbol(clash, true);
  // The older symbol keeps its key because the newer one was renamed in the check. In the plain
  // table above, the newer one covers the older instead.
  EXPECT_EQ(hiding->find_symbol("Y"), original);
  EXPECT_EQ(hiding->find_symbol("hiddeny"), clash);  // key formed again after hiding
}

TEST_F(SymtableTest, RemovingSymbolsAndDefinitions) {
  auto* table = keep(new tstt_exceptsymtable);
  auto* other = keep(new tstt_exceptsymtable);
  auto* sym = new ttestsym(localvarsym, "gone");
  table->add_symbol(sym, false);
  // The table checks that it owns the symbol before it touches its list. The failed call must
  // leave the symbol in place, since the next line removes it from the right table.
  expect_internal_error(200611121, [&] { other->remove_symbol(sym); });
  table->remove_symbol(sym);
  EXPECT_EQ(table->find_symbol("GONE"), nullptr);
  // From here on `sym` points to a freed object, so only the key and the event list can be looked
  // at.
  EXPECT_EQ(events.back(), "free sym gone");  // the owning list freed it

  auto* def = new ttestdef(orddef, "d");
  table->add_def(def);
  EXPECT_EQ(def->owner, table);
  expect_internal_error(200611122, [&] { other->remove_def(def); });
  table->remove_def(def);
  EXPECT_EQ(table->def_list->count(), 0);
  EXPECT_EQ(events.back(), "free d unowned");
}

TEST_F(SymtableTest, ClearingFreesDefinitionsWithoutOwner) {
  auto* table = keep(new tstt_exceptsymtable);
  table->add_def(new ttestdef(orddef, "a"));
  table->add_def(new ttestdef(orddef, "b"));
  table->add_symbol(new ttestsym(typesym, "s"), false);
  table->clear();
  // Symbols go before definitions, and the definitions go in the order of insertion. "unowned"
  // shows that the owner was reset before each definition was freed.
  EXPECT_EQ(events, (std::vector<std::string>{"free sym s", "free a unowned", "free b unowned"}));
  EXPECT_EQ(table->def_list->count(), 0);
  EXPECT_EQ(table->sym_list->count(), 0);
}

TEST_F(SymtableTest, SharedTableLivesUntilTheLastRelease) {
  // Not passed to keep, because the test gives back both references itself and a third release in
  // TearDown would hit a freed table. The count goes 1, 2, 1, and the last release frees the table
  // together with its symbol.
  auto* table = new tenumsymtable(nullptr);
  table->add_symbol(new ttestsym(enumsym, "red"), false);
  EXPECT_EQ(table->ref_count, 1);
  EXPECT_EQ(table->share(), table);
  EXPECT_EQ(table->ref_count, 2);
  table->release();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(table->ref_count, 1);
  EXPECT_EQ(table->find_symbol("RED")->real_name, "red");
  table->release();
  EXPECT_EQ(events, (std::vector<std::string>{"free sym red"}));
}

TEST_F(SymtableTest, OptionsGoUpwardUntilATableHasThem) {
  auto* unit = keep(new tglobalsymtable("U", 1));
  auto* outer_def = new ttestdef(recorddef, "outer");
  unit->add_def(outer_def);
  auto* outer = keep(new trecordsymtable("OUTER", 0, 1));
  // The way up leads from a table to its owning definition and on to the table that holds that
  // definition: INNER, inner_def, OUTER, outer_def, U. Both def_owner and the insertion into the
  // outer table are needed for each step.
  outer->def_owner = outer_def;
  auto* inner_def = new ttestdef(recorddef, "inner");
  outer->add_def(inner_def);
  auto* inner = keep(new trecordsymtable("INNER", 0, 1));
  inner->def_owner = inner_def;

  inner->include_option_upward(sto_has_operator);
  EXPECT_TRUE(inner->table_options.contains(sto_has_operator));
  EXPECT_TRUE(outer->table_options.contains(sto_has_operator));
  EXPECT_TRUE(unit->table_options.contains(sto_has_operator));

  // The walk stops at the first table that already has the option.
  inner->table_options.clear();
  // OUTER keeps the option while INNER and U lose it. The second walk sets it in INNER, meets
  // OUTER and ends there, so U stays without it.
  unit->table_options.clear();
  inner->include_option_upward(sto_has_operator);
  EXPECT_TRUE(inner->table_options.contains(sto_has_operator));
  EXPECT_FALSE(unit->table_options.contains(sto_has_operator));
}

TEST_F(SymtableTest, TableNames) {
  auto* named = keep(new trecordsymtable("TPoint", 0, 1));
  EXPECT_EQ(named->name, "TPOINT");
  EXPECT_EQ(named->real_name, "TPoint");
  // Table names are cut at 255 characters, not at the 127 of symbol keys: of 300 characters 255
  // remain, and the upper-case name is formed from the cut one.
  auto* long_named = keep(new trecordsymtable(std::string(300, 'r'), 0, 1));
  EXPECT_EQ(long_named->real_name.size(), 255u);
  EXPECT_EQ(long_named->name, std::string(255, 'R'));
  auto* anonymous = keep(new tlocalsymtable(nullptr, 2));
  EXPECT_TRUE(anonymous->name.empty());
  EXPECT_TRUE(anonymous->real_name.empty());
}

// ---------------------------------------------------------------------------
// The scope stack

std::vector<TSymtable*> stack_tables(const TSymtablestack& stack) {
  // Follows the links from the top downwards, so the first element of an expected list is the top
  // of the stack.
  std::vector<TSymtable*> result;
  for (psymtablestackitem item = stack.top_item; item; item = item->next)
    result.push_back(item->symtable);
  return result;
}

TEST_F(SymtableTest, ScopeStackOrder) {
  TSymtable* a = keep(new tstt_exceptsymtable);
  TSymtable* b = keep(new tstt_exceptsymtable);
  TSymtable* t = keep(new tstt_exceptsymtable);
  TSymtable* u = keep(new tstt_exceptsymtable);
  TSymtable* v = keep(new tstt_exceptsymtable);

  TSymtablestack stack;
  expect_internal_error(200601231, [&] { stack.pop(a); });
  expect_internal_error(2006012304, [&] { stack.top(); });
  // Searching an empty stack is an internal error, while searching a filled one for an absent
  // table gives null, as checked further down.
  expect_internal_error(200601233, [&] { stack.find_entry(a); });

  stack.push(v);
  stack.push(u);
  EXPECT_EQ(stack.top(), u);
  // The new table comes first and the one already on the stack second: [u, v] becomes [u, t, v].
  // The second must be present, which is why the call with `a` fails below.
  stack.insert_below(t, u);
  EXPECT_EQ(stack_tables(stack), (std::vector<TSymtable*>{u, t, v}));
  expect_internal_error(201309171, [&] { stack.insert_below(t, a); });
  // pop takes the table the caller believes to be on top and refuses another one. This catches
  // unbalanced pushes and pops, and the stack stays as it was.
  expect_internal_error(200601232, [&] { stack.pop(v); });
  EXPECT_EQ(stack.find_entry(t)->symtable, t);
  EXPECT_EQ(stack.find_entry(a), nullptr);

  stack.pop(u);
  stack.pop(t);
  EXPECT_EQ(stack_tables(stack), (std::vector<TSymtable*>{v}));

  // remove_all takes every entry of the table out, wherever it stands.
  stack.push(a);
  stack.push(v);
  stack.push(b);
  // The stack is [b, v, a, v] here, so one entry is taken from the middle and one from the bottom,
  // leaving [b, a].
  stack.remove_all(v);
  EXPECT_EQ(stack_tables(stack), (std::vector<TSymtable*>{b, a}));
  stack.clear();
  EXPECT_EQ(stack.top_item, nullptr);

  // Entries given back by pop, remove_all and clear are used again: a new
  // entry carries none of the old one's fields.
  stack.push(a);
  // Marks the entry before it is given back. If a reused entry kept its old fields, the 7 would
  // show up again in one of the two entries made next, by push or by insert_below.
  stack.top_item->module_id = 7;
  stack.pop(a);
  stack.push(b);
  stack.insert_below(u, b);
  EXPECT_EQ(stack.top_item->module_id, 0);
  EXPECT_EQ(stack.top_item->next->module_id, 0);
  EXPECT_EQ(stack_tables(stack), (std::vector<TSymtable*>{b, u}));
}

TEST_F(SymtableTest, CopyUpToATable) {
  TSymtable* a = keep(new tstt_exceptsymtable);
  TSymtable* b = keep(new tstt_exceptsymtable);
  TSymtable* v = keep(new tstt_exceptsymtable);
  TSymtable* absent = keep(new tstt_exceptsymtable);
  TSymtablestack stack;
  stack.push(b);
  stack.push(v);
  stack.push(a);  // [a, v, b], top first

  struct Case {
    TSymtable* stop;
    std::vector<TSymtable*> expected;
  };
  // The copy holds the stop table and everything below it, in the same order: from [a, v, b],
  // stopping at v gives [v, b]. Null, or a table that is not on the stack, gives the whole stack.
  for (const Case& c : {Case{v, {v, b}}, Case{b, {b}}, Case{a, {a, v, b}},
                        Case{nullptr, {a, v, b}}, Case{absent, {a, v, b}}}) {
    // The copy is a new stack that the caller has to delete.
    std::unique_ptr<TSymtablestack> copy(stack.copy_up_to(c.stop));
    EXPECT_EQ(stack_tables(*copy), c.expected);
  }
  // With the stop table twice, the copy goes up to its lowest entry.
  stack.push(v);  // [v, a, v, b]
  // Stopping at the first v from the top would give all four entries [v, a, v, b]. The lowest v
  // counts, so two remain.
  std::unique_ptr<TSymtablestack> copy(stack.copy_up_to(v));
  EXPECT_EQ(stack_tables(*copy), (std::vector<TSymtable*>{v, b}));
}

// ---------------------------------------------------------------------------
// Kinds of tables

TEST_F(SymtableTest, WhatEachConstructorSets) {
  auto* owner = new ttestdef(recorddef, "owner");
  auto* holder = keep(new tstaticsymtable("Holder", 3));
  // Putting the definition into a table gives it an owner that frees it at the end. The tables
  // below only point to it through def_owner.
  holder->add_def(owner);
  struct Case {
    TSymtable* table;
    TSymtabletype type;
    uint8_t level;
    tdef* def_owner;
    std::string name;
    int32_t module_id;
    tvisibility visibility;
  };
  // The unit tables take the id passed to them, here 7. The other stored kinds take the current
  // module's, and the plain exception table stays at 0. The static table is the only one in the
  // list that starts with private visibility.
  const int32_t here = module->unit_index;
  const std::vector<Case> cases = {
      {keep(new tglobalsymtable("Unit1", 7)), globalsymtable, 1, nullptr, "UNIT1", 7, vis_public},
      {keep(new tstaticsymtable("Unit1", 7)), staticsymtable, 1, nullptr, "UNIT1", 7, vis_private},
      {keep(new tspecializesymtable("Unit1", 7)), globalsymtable, 1, nullptr, "UNIT1", 7,
       vis_public},
      {keep(new trecordsymtable("TRec", 0, 1)), recordsymtable, 0, nullptr, "TREC", here,
       vis_public},
      {keep(new tObjectSymtable(owner, "TObj", 0, 1)), ObjectSymtable, 0, owner, "TOBJ", here,
       vis_public},
      {keep(new tlocalsymtable(owner, 3)), localsymtable, 3, owner, "", here, vis_public},
      {keep(new tparasymtable(owner, 2)), parasymtable, 2, owner, "", here, vis_public},
      {keep(new tenumsymtable(owner)), enumsymtable, 0, owner, "", here, vis_public},
      {keep(new tarraysymtable(owner)), arraysymtable, 0, owner, "", here, vis_public},
      {keep(new tmacrosymtable(true)), exportedmacrosymtable, 1, nullptr, "", here, vis_public},
      {keep(new tmacrosymtable(false)), localmacrosymtable, 1, nullptr, "", here, vis_public},
      {keep(new tstt_exceptsymtable), exceptsymtable, 0, nullptr, "", 0, vis_public},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    EXPECT_EQ(c.table->symtable_type, c.type);
    EXPECT_EQ(c.table->symtable_level, c.level);
    EXPECT_EQ(c.table->def_owner, c.def_owner);
    EXPECT_EQ(c.table->name, c.name);
    EXPECT_EQ(c.table->module_id, c.module_id);
    EXPECT_EQ(c.table->current_visibility, c.visibility);
    EXPECT_EQ(c.table->ref_count, 1);
    EXPECT_FALSE(c.table->sealed);
    EXPECT_TRUE(c.table->table_options.empty());
    // The three flags belong to the stored class, so the cast picks the tables that have them and
    // the others skip these checks.
    if (auto* stored = dynamic_cast<tstoredsymtable*>(c.table)) {
      EXPECT_FALSE(stored->options_computed);
      EXPECT_FALSE(stored->references_encoded);
      EXPECT_FALSE(stored->implementation_references_encoded);
    }
  }
}

TEST_F(SymtableTest, StoredTableWithoutModule) {
  // The fixture still holds the module in its own member, so TearDown can delete it although the
  // global is null.
  current_module = nullptr;
  auto* table = keep(new trecordsymtable("R", 0, 1));
  EXPECT_EQ(table->module_id, 0);
}

TEST_F(SymtableTest, RecordLayoutSettingsFromThePacking) {
  struct Case {
    int8_t packing;
    int8_t limit;
  };
  // A packing of 0 or more is also the limit. Negative values select layouts with limits of their
  // own: -1 and -2 give 1, -3 gives 2. The setting keeps the negative value, so the layout can
  // still be recognised later.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{8, 8}, Case{-1, 1}, Case{-2, 1},
                        Case{-3, 2}}) {
    auto* table = keep(new trecordsymtable("R", c.packing, 2));
    EXPECT_EQ(table->field_alignment_setting, c.packing);
    // int8_t would be printed as a character, hence the conversion to int.
    EXPECT_EQ(table->field_alignment_limit, c.limit) << int(c.packing);
    EXPECT_EQ(table->min_field_alignment, 2);
    EXPECT_EQ(table->largest_field_alignment, 1);
    EXPECT_EQ(table->record_alignment, 1);
    EXPECT_EQ(table->data_size, 0);
  }
}

TEST_F(SymtableTest, WhichTablesBelongToTheCurrentModule) {
  auto* interface = keep(new tglobalsymtable("TestUnit", module->unit_index));
  auto* implementation = keep(new tstaticsymtable("TestUnit", module->unit_index));
  // share() gives the module a reference of its own, apart from the one that TearDown releases.
  module->global_symtable = interface->share();
  module->local_symtable = implementation->share();
  auto* foreign_unit = keep(new tglobalsymtable("Other", 99));
  auto* routine = new ttestdef(procdef, "routine");
  implementation->add_def(routine);
  auto* foreign_routine = new ttestdef(procdef, "foreign routine");
  foreign_unit->add_def(foreign_routine);

  auto* record = keep(new trecordsymtable("R", 0, 1));
  auto* foreign_record = keep(new trecordsymtable("R", 0, 1));
  // The constructor has put in the current module's id. Overwriting it makes the record look like
  // one from another unit, and the id alone decides here.
  foreign_record->module_id = 99;

  EXPECT_TRUE(interface->belongs_to_current_module());
  EXPECT_TRUE(implementation->belongs_to_current_module());
  EXPECT_FALSE(foreign_unit->belongs_to_current_module());
  // A specialisation table counts as the current module's whatever id it carries, here 99.
  EXPECT_TRUE(keep(new tspecializesymtable("S", 99))->belongs_to_current_module());
  EXPECT_TRUE(record->belongs_to_current_module());
  EXPECT_FALSE(foreign_record->belongs_to_current_module());
  // Tables of a routine are judged by where the routine itself stands: this one is in the
  // implementation table, the foreign one in a table with id 99.
  EXPECT_TRUE(keep(new tlocalsymtable(routine, 2))->belongs_to_current_module());
  EXPECT_TRUE(keep(new tparasymtable(routine, 2))->belongs_to_current_module());
  EXPECT_FALSE(keep(new tlocalsymtable(foreign_routine, 2))->belongs_to_current_module());
  EXPECT_FALSE(keep(new tenumsymtable(nullptr))->belongs_to_current_module());
  EXPECT_FALSE(keep(new tmacrosymtable(false))->belongs_to_current_module());
  EXPECT_FALSE(keep(new tstt_exceptsymtable)->belongs_to_current_module());

  // Without a current module the answer is no, even for the tables that belonged to it a moment
  // ago.
  current_module = nullptr;
  EXPECT_FALSE(interface->belongs_to_current_module());
  EXPECT_FALSE(record->belongs_to_current_module());
}

TEST_F(SymtableTest, OptionsAreComputedFromTheVariables) {
  auto managed = std::make_unique<ttestdef>(stringdef, "ansistring");
  managed->managed = true;
  auto plain = std::make_unique<ttestdef>(orddef, "longint");
  auto initialised = std::make_unique<ttestdef>(recorddef, "record with Initialize");
  // The record definition itself reports no need for initialisation. The need for a non-trivial
  // one comes from the Initialize operator declared in the table it returns from own_symtable.
  auto* record_members = keep(new trecordsymtable("TInit", 0, 1));
  record_members->declared_operators.include(mop_initialize);
  initialised->own = record_members;

  auto* table = keep(new tstaticsymtable("U", 1));
  auto* static_field = new ttestsym(staticvarsym, "counter", managed.get());
  static_field->sym_options.include(sp_static);
  table->add_symbol(static_field, false);               // static: skipped
  table->add_symbol(new ttestsym(typesym, "T", managed.get()), false);  // not a variable
  table->add_symbol(new ttestsym(staticvarsym, "i", plain.get()), false);
  // The first two symbols have a managed type but are left out, one as a static field and one as a
  // type. Only "i" is looked at, and its type needs nothing.
  EXPECT_FALSE(table->contents_need_init_final());
  EXPECT_FALSE(table->contents_need_nontrivial_init());
  EXPECT_TRUE(table->options_computed);

  // An insertion makes the next question compute again.
  table->add_symbol(new ttestsym(staticvarsym, "s", managed.get()), false);
  EXPECT_FALSE(table->options_computed);
  // "s" brings in a managed type, which sets the first answer only. The second one needs a type
  // with its own Initialize and changes once "r" is added.
  EXPECT_TRUE(table->contents_need_init_final());
  EXPECT_FALSE(table->contents_need_nontrivial_init());
  table->add_symbol(new ttestsym(staticvarsym, "r", initialised.get()), false);
  EXPECT_TRUE(table->contents_need_nontrivial_init());

  // A removal too.
  table->remove_symbol(table->find_symbol("S"));
  table->remove_symbol(table->find_symbol("R"));
  EXPECT_FALSE(table->options_computed);
  EXPECT_FALSE(table->contents_need_init_final());
  EXPECT_FALSE(table->contents_need_nontrivial_init());
}

TEST_F(SymtableTest, UnitTableNeedsInitForClassConstructors) {
  auto* unit = keep(new tglobalsymtable("U", 1));
  auto* outer = new ttestdef(recorddef, "outer");
  unit->add_def(outer);
  auto* outer_sym = new ttestsym(typesym, "TOuter", outer);
  // Definition and type symbol are linked in both directions and both are put into the table, so
  // the search for class constructors can go from the unit through TOuter's own table to TNested.
  outer->type_symbol = outer_sym;
  unit->add_symbol(outer_sym, false);
  auto* members = keep(new trecordsymtable("TOuter", 0, 1));
  members->def_owner = outer;
  outer->own = members;
  tobjectdef* nested = cobjectdef->create(ctor_def_create{}, odt_class, "TNested", nullptr, false);
  members->add_def(nested);
  auto* nested_sym = new ttestsym(typesym, "TNested", nested);
  nested->type_symbol = nested_sym;
  members->add_symbol(nested_sym, false);

  EXPECT_FALSE(unit->contents_need_init_final());
  nested->object_options.include(oo_has_class_constructor);
  EXPECT_FALSE(unit->contents_need_init_final());  // only the first computation looks
  // Changing an option of a definition is no insertion or removal, so the table does not notice
  // it. The test drops the computed state by hand to force a new look.
  unit->options_computed = false;
  EXPECT_TRUE(unit->contents_need_init_final());

  // Not inside a generic.
  outer->def_options.include(df_generic);
  unit->options_computed = false;
  EXPECT_FALSE(unit->contents_need_init_final());
}

TEST_F(SymtableTest, EnumerationTableWidensItsType) {
  struct Case {
    std::vector<int32_t> values;
    int32_t min, max;
    bool gaps;
  };
  // Minimum and maximum follow the values in whatever order they come. A gap is also noted for {3,
  // 1, 2}, which starts above 0, and for {0, 2, 1}: the step from 0 to 2 sets it, and the 1 added
  // later does not take it back. Starting below 0, as -2 does, is no gap.
  const std::vector<Case> cases = {
      {{0, 1, 2}, 0, 2, false},
      {{0, 5}, 0, 5, true},
      {{1, 2, 3}, 1, 3, true},  // the first value is above 0
      {{-2, -1, 0}, -2, 0, false},
      {{3, 1, 2}, 1, 3, true},
      {{0, 2, 1}, 0, 2, true},
  };
  for (const Case& c : cases) {
    // The enumeration creates its own table, so neither keep nor release is used here. A fresh one
    // for each case is needed because the range only grows.
    std::unique_ptr<tenumdef> enumeration(cenumdef->create(ctor_def_create{}));
    tenumsymtable* table = enumeration->enum_symtable;
    for (std::size_t i = 0; i < c.values.size(); ++i)
      table->add_symbol(cenumsym->create(ctor_sym_create{}, "v" + std::to_string(i),
                                         enumeration.get(), c.values[i]),
                        true);
    EXPECT_EQ(enumeration->min_value(), c.min);
    EXPECT_EQ(enumeration->max_value(), c.max);
    EXPECT_EQ(enumeration->has_value_gaps, c.gaps) << c.values.size();
  }
}

TEST_F(SymtableTest, EnumerationInsideRecordBelongsToTheEnclosingTable) {
  auto* unit = keep(new tglobalsymtable("U", 1));
  auto* record = new ttestdef(recorddef, "record");
  // The record must be in the unit table first: the way out of a record's table goes through the
  // owner of the record definition.
  unit->add_def(record);
  auto* members = keep(new trecordsymtable("R", 0, 1));
  members->def_owner = record;
  auto* array = new ttestdef(arraydef, "array");
  members->add_def(array);
  auto* array_table = keep(new tarraysymtable(array));

  auto* colour = new ttestdef(enumdef, "colour");
  members->add_def(colour);
  EXPECT_EQ(colour->owner, unit);
  auto* nested_colour = new ttestdef(enumdef, "nested colour");
  // Two steps here: the array's table leads to the table holding the array, which is the record's,
  // and that leads on to the unit. Neither of the two may keep an enumeration.
  array_table->add_def(nested_colour);
  EXPECT_EQ(nested_colour->owner, unit);  // through the record to the unit
  auto* point = new ttestdef(orddef, "subrange");
  // Only enumerations move outwards; another definition stays in the table it was added to.
  members->add_def(point);
  EXPECT_EQ(point->owner, members);

  // Without an owning type there is nowhere else to go.
  auto* loose = keep(new trecordsymtable("L", 0, 1));
  auto* loose_enum = new ttestdef(enumdef, "loose");
  loose->add_def(loose_enum);
  EXPECT_EQ(loose_enum->owner, loose);
}

TEST_F(SymtableTest, WithTableUsesTheRecordsSymbols) {
  auto* members = keep(new trecordsymtable("R", 0, 1));
  auto record = std::make_unique<ttestdef>(recorddef, "record");
  members->add_symbol(new ttestsym(fieldvarsym, "Field"), false);
  // The with table takes this node over and frees it, which the counter of freed nodes shows at
  // the end.
  tnode* node = value_node(1234);
  // The table is built on the record's own symbol list, not on a copy, so both tables find the
  // same symbol objects.
  auto* with_table = new twithsymtable(record.get(), members->sym_list, node);
  EXPECT_EQ(with_table->symtable_type, withsymtable);
  EXPECT_EQ(with_table->def_owner, record.get());
  EXPECT_EQ(with_table->find_symbol("FIELD"), members->find_symbol("FIELD"));
  // On the stack on purpose: the table has to refuse it before taking it in, since a list that
  // owned it would delete an object that was never allocated.
  ttestdef stray(orddef, "stray");
  expect_internal_error(200602046, [&] { with_table->add_def(&stray); });
  // Clearing must leave the shared list alone, otherwise the record would lose its fields when a
  // with statement ends.
  with_table->clear();
  EXPECT_NE(members->find_symbol("FIELD"), nullptr);

  // Releasing the table frees its node and nothing of the record.
  events.clear();
  with_table->release();
  EXPECT_EQ(freed_value_nodes, 1);
  EXPECT_TRUE(events.empty());
  EXPECT_NE(members->find_symbol("FIELD"), nullptr);
}

TEST_F(SymtableTest, SpecializeTableDoesNotOwnItsEntries) {
  // The two unique pointers stay the owners. If the table freed its entries on release, they would
  // be deleted twice.
  auto def = std::make_unique<ttestdef>(recorddef, "specialised");
  auto sym = std::make_unique<ttestsym>(typesym, "TSpec");
  auto* table = new tspecializesymtable("U", 1);
  table->add_def(def.get());
  table->add_symbol(sym.get(), false);
  EXPECT_EQ(table->find_symbol("TSPEC"), sym.get());
  table->release();
  EXPECT_TRUE(events.empty());
  // The definition still points to the table that has just been freed, so the pointer is reset
  // before the definition is destroyed at the end of the test.
  def->owner = nullptr;
}

TEST_F(SymtableTest, CountRealVariables) {
  auto routine = std::make_unique<ttestdef>(procdef, "routine");
  auto* table = keep(new tlocalsymtable(routine.get(), 2));
  auto frame_pointer = [](const char* name) {
    // Both frame pointers have the same options. Only the use count separates them: at 0 it is
    // left out of the count, at 1 it is included.
    return cparavarsym->create(ctor_sym_create{}, name, uint16_t{1}, vs_value, nullptr,
                               tvaroptions{vo_is_parentfp, vo_is_hidden_para});
  };
  tparavarsym* unused_frame = frame_pointer("parentfp");
  tparavarsym* used_frame = frame_pointer("parentfp2");
  used_frame->use_count = 1;
  table->add_symbol(unused_frame, false);
  table->add_symbol(used_frame, false);
  auto local = [](const char* name) {
    return clocalvarsym->create(ctor_sym_create{}, name, vs_value, nullptr, tvaroptions{});
  };
  tlocalvarsym* result = local("result");
  table->add_symbol(local("i"), false);
  table->add_symbol(
      cparavarsym->create(ctor_sym_create{}, "p", uint16_t{2}, vs_value, nullptr, tvaroptions{}),
      false);
  table->add_symbol(new ttestsym(typesym, "T"), false);
  table->add_symbol(result, false);
  // No routine body is being compiled: there is no function result to
  // leave out.
  EXPECT_EQ(table->count_real_variables(), 4);  // parentfp2, i, p, result

  // While a body is compiled its function result is not counted.
  tprocdef routine_def;
  routine_def.result_sym = result;
  tprocinfo routine_info;
  routine_info.procdef = &routine_def;
  // Declared after routine_info, so it is destroyed first and the global has its old value back
  // before the local object it pointed to is gone.
  tsavedglobal<tprocinfo*> saved_procinfo(current_procinfo);
  current_procinfo = &routine_info;
  EXPECT_EQ(table->count_real_variables(), 3);
  // The result symbol belongs to the table. The reference is dropped before the local routine
  // definition is destroyed.
  routine_def.result_sym = nullptr;
}

TEST_F(SymtableTest, DottedUnitNamesAddNamespaces) {
  auto* unit = keep(new tstaticsymtable("Prog", module->unit_index));
  // Each prefix before a dot becomes a namespace symbol under its full name so far: "A.B.C" adds
  // "A", "A.B" and then the unit itself, three symbols in all.
  unit->add_unit_symbol_with_namespaces(new ttestsym(unitsym, "A.B.C"));
  tsym* a = unit->find_symbol("A");
  tsym* ab = unit->find_symbol("A.B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(a->kind, namespacesym);
  EXPECT_EQ(ab->real_name, "A.B");
  EXPECT_EQ(unit->find_symbol("A.B.C")->kind, unitsym);
  EXPECT_EQ(unit->find_namespace_symbol(THashedIDString("A.B.C")), nullptr);  // a unit

  // Prefixes are compared by key, so "a.b" meets the present "A.B" and only the unit is added: 3
  // becomes 4. A name without a dot adds just itself.
  unit->add_unit_symbol_with_namespaces(new ttestsym(unitsym, "a.b.D"));
  EXPECT_EQ(unit->sym_list->count(), 4);

  unit->add_unit_symbol_with_namespaces(new ttestsym(unitsym, "Plain"));
  EXPECT_EQ(unit->sym_list->count(), 5);
}

TEST_F(SymtableTest, ImplementationTableFindsNamespacesOfTheInterface) {
  auto* interface = keep(new tglobalsymtable("U", module->unit_index));
  auto* implementation = keep(new tstaticsymtable("U", module->unit_index));
  interface->add_unit_symbol_with_namespaces(new ttestsym(unitsym, "Org.Lib"));
  const THashedIDString key("ORG");
  EXPECT_EQ(implementation->find_namespace_symbol(key), nullptr);  // not the module's yet
  // The two tables know nothing of each other. The implementation table finds the interface only
  // once both are entered in the current module.
  module->global_symtable = interface->share();
  module->local_symtable = implementation->share();
  EXPECT_EQ(implementation->find_namespace_symbol(key), interface->find_symbol("ORG"));
  // So a unit of the same namespace adds no second namespace symbol.
  implementation->add_unit_symbol_with_namespaces(new ttestsym(unitsym, "Org.Other"));
  EXPECT_EQ(implementation->sym_list->count(), 1);
}

// ---------------------------------------------------------------------------
// References between entries

TEST_F(SymtableTest, ReferencesAreEncodedAndResolvedInTheirOrder) {
  auto* table = keep(new tstaticsymtable("U", 1));
  table->add_symbol(new ttestsym(constsym, "c"), false);
  table->add_def(new ttestdef(orddef, "d"));
  table->add_symbol(new ttestsym(typesym, "T"), false);
  auto* unregistered = new ttestdef(orddef, "u");
  table->add_def(unregistered);
  // An id of 0 or more makes "d" and "c" registered, while "u" and "T" stay without one. The calls
  // with true further down pass over those two.
  table->def_list->item_at(0)->def_id = 0;
  static_cast<ttestsym*>(table->find_symbol("C"))->sym_id = 0;

  // Encoding takes all entries, registered or not, definitions before symbols and each group in
  // the order of insertion.
  table->encode_references();
  EXPECT_TRUE(table->references_encoded);
  EXPECT_EQ(events, (std::vector<std::string>{"encode d", "encode u", "encode sym c",
                                              "encode sym T"}));
  events.clear();
  table->encode_implementation_references();
  EXPECT_TRUE(table->implementation_references_encoded);
  EXPECT_EQ(events, (std::vector<std::string>{"encode impl d", "encode impl u"}));

  events.clear();
  // Resolving uses another order than encoding: type symbols, then definitions, then the remaining
  // symbols.
  table->resolve_references(false);
  EXPECT_EQ(events, (std::vector<std::string>{"resolve sym T", "resolve d", "resolve u",
                                              "resolve sym c"}));
  events.clear();
  table->resolve_references(true);  // only registered entries
  EXPECT_EQ(events, (std::vector<std::string>{"resolve d", "resolve sym c"}));
  events.clear();
  table->resolve_implementation_references(true);
  EXPECT_EQ(events, (std::vector<std::string>{"resolve impl d"}));
}

TEST_F(SymtableTest, RegisteringContents) {
  auto* table = keep(new tstaticsymtable("U", 1));
  auto* a = new ttestdef(orddef, "a");
  auto* b = new ttestdef(orddef, "b");
  table->add_def(a);
  table->add_def(b);
  auto* sym = new ttestsym(typesym, "T");
  table->add_symbol(sym, false);
  table->register_contents();
  // Definitions and symbols are numbered separately, each by its place in its own module list, so
  // a symbol and a definition can both have the id 0.
  EXPECT_EQ(sym->sym_id, 0);
  EXPECT_EQ(a->def_id, 0);
  EXPECT_EQ(b->def_id, 1);
  EXPECT_EQ(module->def_list->item_at(1), b);
}

TEST_F(SymtableTest, EncodingRegisteredEntriesRepeatsWhileEntriesAppear) {
  auto* table = keep(new tstaticsymtable("U", 1));
  auto* later = new ttestdef(orddef, "later");
  auto* first = new ttestdef(orddef, "first");
  auto* never = new ttestdef(orddef, "never");
  // "later" stands before "first" on purpose: a single walk has already passed it when encoding
  // "first" registers it.
  table->add_def(later);
  table->add_def(first);
  table->add_def(never);
  first->register_with_module();
  auto* sym = new ttestsym(typesym, "T");
  table->add_symbol(sym, false);
  sym->register_with_module();
  // Encoding the first definition registers the one before it.
  first->on_encode = [later] { later->register_with_module(); };

  // The first round skips "later" and handles "first", the symbol, and then the implementation
  // part of "first". By then "later" has an id, so a second round follows that encodes only what
  // is new. "never" gets no id and is left out.
  table->encode_references_of_registered();
  EXPECT_EQ(events, (std::vector<std::string>{"encode first", "encode sym T", "encode impl first",
                                              "encode later", "encode impl later"}));
  EXPECT_FALSE(never->has_module_id());
}

// ---------------------------------------------------------------------------
// Compiled-unit files

// Every kind of stored table, empty, and how it is written.
struct stored_kind {
  const char* name;
  // A function and not a table, because the round trip needs two separate tables of the kind, one
  // to write and one to load into.
  std::function<tstoredsymtable*()> make;
  // Tells whether the table is written with sub entries instead of main ones.
  bool sub_entries;
  // Tells whether an entry with the layout settings comes before the options.
  bool layout_entry;
};

std::vector<stored_kind> stored_kinds() {
  return {
      {"global", [] { return new tglobalsymtable("U", 1); }, false, false},
      {"static", [] { return new tstaticsymtable("U", 1); }, false, false},
      {"specialize", [] { return new tspecializesymtable("U", 1); }, false, false},
      {"record", [] { return new trecordsymtable("R", 4, 1); }, true, true},
      {"object", [] { return new tObjectSymtable(nullptr, "O", 0, 2); }, true, true},
      {"local", [] { return new tlocalsymtable(nullptr, 2); }, true, false},
      {"para", [] { return new tparasymtable(nullptr, 2); }, true, false},
      {"enum", [] { return new tenumsymtable(nullptr); }, true, false},
      {"array", [] { return new tarraysymtable(nullptr); }, true, false},
      {"exported macro", [] { return new tmacrosymtable(true); }, false, false},
      {"local macro", [] { return new tmacrosymtable(false); }, false, false},
  };
}

TEST_F(SymtableTest, EmptyTablesOfEveryKindRoundTrip) {
  for (const stored_kind& kind : stored_kinds()) {
    SCOPED_TRACE(kind.name);
    tstoredsymtable* written = keep(kind.make());
    written->table_options.include(sto_has_helper);
    // Marked as computed, since writing would otherwise work out the options from the symbols
    // first. The test wants the set it put in to reach the file unchanged.
    written->options_computed = true;
    const std::string file = std::string("empty_") + kind.name;
    write_table(file, written);

    const int k = kind.sub_entries ? entry_kind_sub : entry_kind_main;
    std::vector<std::pair<int, int>> expected;
    // The layout entry has to be first: a record table reads it before the part that all stored
    // tables have in common.
    if (kind.layout_entry) expected.emplace_back(k, ibrecsymtableoptions);
    for (int number : {ibsymtableoptions, ibstartdefs, ibenddefs, ibstartsyms, ibendsyms})
      expected.emplace_back(k, number);
    EXPECT_EQ(entry_list(file), expected);

    tstoredsymtable* loaded = keep(kind.make());
    Tcompilerppufile in(path(file));
    ASSERT_TRUE(in.open_for_reading());
    loaded->load_from_unit_file(in);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(loaded->table_options, written->table_options);
    EXPECT_TRUE(loaded->options_computed);
    EXPECT_EQ(loaded->def_list->count(), 0);
    EXPECT_EQ(loaded->sym_list->count(), 0);
  }
}

TEST_F(SymtableTest, EmptyTableCountsAreZero) {
  auto* table = keep(new tmacrosymtable(false));
  write_table("counts", table);
  Tcompilerppufile in(path("counts"));
  ASSERT_TRUE(in.open_for_reading());
  EXPECT_EQ(in.next_entry(), ibsymtableoptions);
  // The options take one byte and each count takes four. The end markers have no data, so their
  // size is 0.
  EXPECT_EQ(in.entry_size(), 1);
  EXPECT_EQ(in.next_entry(), ibstartdefs);
  EXPECT_EQ(in.read_int32(), 0);
  EXPECT_EQ(in.next_entry(), ibenddefs);
  EXPECT_EQ(in.entry_size(), 0);
  EXPECT_EQ(in.next_entry(), ibstartsyms);
  EXPECT_EQ(in.read_int32(), 0);
  EXPECT_EQ(in.next_entry(), ibendsyms);
  EXPECT_EQ(in.entry_size(), 0);
}

TEST_F(SymtableTest, RecordLayoutEntryRoundTrips) {
  for (int8_t packing : {int8_t{4}, int8_t{-1}}) {
    auto* written = keep(new trecordsymtable("R", packing, 2));
    written->largest_field_alignment = 8;
    written->padding_alignment = 4;
    // Differs from what the constructor derives from either packing, so the value can only arrive
    // in the loaded table through the file.
    written->field_alignment_limit = 16;  // grown while C-layout fields were placed
    written->managed_operators.include(mop_finalize);
    written->managed_operators.include(mop_copy);
    write_table("layout", written);

    // Built with other settings than the written table, so that fields the loader forgot to fill
    // would be noticed.
    auto* loaded = keep(new trecordsymtable("", 0, 0));
    Tcompilerppufile in(path("layout"));
    ASSERT_TRUE(in.open_for_reading());
    loaded->load_from_unit_file(in);
    EXPECT_EQ(loaded->largest_field_alignment, 8);
    EXPECT_EQ(loaded->padding_alignment, 4);
    EXPECT_EQ(loaded->field_alignment_setting, packing);
    EXPECT_EQ(loaded->min_field_alignment, 2);
    // The limit is stored only for the C layout.
    EXPECT_EQ(loaded->field_alignment_limit, packing == -1 ? 16 : 0);
    EXPECT_EQ(loaded->managed_operators, written->managed_operators);

    Tcompilerppufile raw(path("layout"));
    ASSERT_TRUE(raw.open_for_reading());
    ASSERT_EQ(raw.next_entry(), ibrecsymtableoptions);
    // Largest, padding, set and minimum alignment plus the operators take 5 bytes. The C layout
    // adds the limit as a sixth, so a reader must look at the setting before it knows whether
    // another byte follows.
    EXPECT_EQ(raw.entry_size(), packing == -1 ? 6 : 5);
  }
}

TEST_F(SymtableTest, EntriesRoundTripAndUnregisteredStayOut) {
  auto* table = keep(new tstaticsymtable("U", module->unit_index));
  auto* colour = new ttestdef(enumdef, "colour");
  auto* count = new ttestdef(orddef, "count");
  auto* hidden = new ttestdef(orddef, "hidden");
  table->add_def(colour);
  // Placed between the two written definitions and left without an id, so the test also shows that
  // leaving one out does not disturb the order of the others.
  table->add_def(hidden);
  table->add_def(count);
  colour->def_id = 0;
  count->def_id = -1;  // registered without a module: still written
  auto* red = new ttestsym(enumsym, "Red", nullptr, 3);
  auto* unregistered = new ttestsym(typesym, "Local");
  auto* type = new ttestsym(typesym, "TCount");
  table->add_symbol(red, false);
  table->add_symbol(unregistered, false);
  table->add_symbol(type, false);
  red->sym_id = 0;
  type->sym_id = 1;

  events.clear();
  write_table("entries", table);
  // "hidden" and "Local" do not appear: for an entry without an id not even its attributes are
  // written.
  EXPECT_EQ(events, (std::vector<std::string>{"write attributes colour", "write attributes count",
                                              "write attributes Red",
                                              "write attributes TCount"}));
  {
    Tcompilerppufile in(path("entries"));
    ASSERT_TRUE(in.open_for_reading());
    in.next_entry();
    EXPECT_EQ(in.next_entry(), ibstartdefs);
    // The count covers the definitions that are really written, 2 of the 3 in the table.
    EXPECT_EQ(in.read_int32(), 2);
  }
  EXPECT_EQ(entry_list("entries"),
            (std::vector<std::pair<int, int>>{{1, ibsymtableoptions}, {1, ibstartdefs},
                                              {1, ibenumdef}, {1, iborddef}, {1, ibenddefs},
                                              {1, ibstartsyms}, {1, ibenumsym}, {1, ibtypesym},
                                              {1, ibendsyms}}));

  events.clear();
  auto* loaded = keep(new tstaticsymtable("U", 1));
  Tcompilerppufile in(path("entries"));
  ASSERT_TRUE(in.open_for_reading());
  loaded->load_from_unit_file(in);
  ASSERT_EQ(loaded->def_list->count(), 2);
  // The cast is valid because the loaders set in SetUp create nothing but ttestdef objects for
  // these two entries.
  EXPECT_EQ(static_cast<ttestdef*>(loaded->def_list->item_at(0))->label, "colour");
  EXPECT_EQ(loaded->def_list->item_at(0)->kind, enumdef);
  EXPECT_EQ(loaded->def_list->item_at(1)->owner, loaded);
  ASSERT_EQ(loaded->sym_list->count(), 2);
  EXPECT_EQ(static_cast<ttestsym*>(loaded->find_symbol("RED"))->value, 3);
  EXPECT_EQ(loaded->find_symbol("TCOUNT")->owner, loaded);
  // Attributes follow each entry; then the unit table resolves everything,
  // type symbols first.
  EXPECT_EQ(events, (std::vector<std::string>{"load attributes colour", "load attributes count",
                                              "load attributes Red", "load attributes TCount",
                                              "resolve sym TCount", "resolve colour",
                                              "resolve count", "resolve sym Red"}));
}

TEST_F(SymtableTest, WritingComputesOptionsFirst) {
  auto managed = std::make_unique<ttestdef>(stringdef, "ansistring");
  managed->managed = true;
  auto* table = keep(new tlocalsymtable(nullptr, 2));
  auto* sym = new ttestsym(localvarsym, "s", managed.get());
  table->add_symbol(sym, false);
  // Without an id the symbol would be left out of the file and there would be nothing to load.
  sym->sym_id = 0;
  // The test symbol is written under ibtypesym whatever its kind, so the loader for that number
  // has to bring it back as a local variable. The fixture restores the array afterwards.
  sym_entry_loaders[ibtypesym - ibfirstsym] = [](Tcompilerppufile& f) {
    return load_test_sym(f, localvarsym);
  };
  write_table("options", table);
  EXPECT_TRUE(table->options_computed);

  auto* loaded = keep(new tlocalsymtable(nullptr, 2));
  Tcompilerppufile in(path("options"));
  ASSERT_TRUE(in.open_for_reading());
  loaded->load_from_unit_file(in);
  // The stored options are trusted: the loaded symbol has no type here.
  EXPECT_TRUE(loaded->table_options.contains(sto_needs_init_final));
  EXPECT_TRUE(loaded->contents_need_init_final());
}

std::string int32_bytes(int32_t value) {
  // Copies the bytes as they lie in memory, which fits read_int32 as long as the file is written
  // and read on the same machine.
  return std::string(reinterpret_cast<const char*>(&value), 4);
}

TEST_F(SymtableTest, DamagedTableEntries) {
  // One byte, the size of an options entry, with no option set.
  const std::string options(1, '\0');
  const std::string zero = int32_bytes(0);
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, std::string>> entries;
    int32_t message;
    const char* text;
  };
  // Each list is correct up to the entry that breaks it and ends there. A number that cannot stand
  // at its place is reported with that number; a missing part or an early end gives the general
  // reading error.
  const std::vector<Case> cases = {
      {"unknown symbol entry",
       {{ibsymtableoptions, options}, {ibstartdefs, zero}, {ibenddefs, ""}, {ibstartsyms, zero},
        {25, ""}},
       10016,
       "Invalid ZAZ-File entry: 25"},
      {"definition entry out of range",
       {{ibsymtableoptions, options}, {ibstartdefs, zero}, {60, ""}},
       10016,
       "Invalid ZAZ-File entry: 60"},
      {"symbol among definitions",
       {{ibsymtableoptions, options}, {ibstartdefs, zero}, {ibtypesym, ""}},
       10016,
       "Invalid ZAZ-File entry: 20"},
      {"options missing", {{ibstartdefs, zero}}, 10014, "Error reading ZAZ-File"},
      {"definitions missing", {{ibsymtableoptions, options}, {ibstartsyms, zero}}, 10014,
       "Error reading ZAZ-File"},
      {"symbols missing",
       {{ibsymtableoptions, options}, {ibstartdefs, zero}, {ibenddefs, ""}, {ibendsyms, ""}},
       10014,
       "Error reading ZAZ-File"},
      {"end of file among symbols",
       {{ibsymtableoptions, options}, {ibstartdefs, zero}, {ibenddefs, ""}, {ibstartsyms, zero}},
       10014,
       "Error reading ZAZ-File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_entries("damaged", c.entries);
    // A macro table is used because it has no layout entry, so the common part is reached at once.
    auto* table = keep(new tmacrosymtable(false));
    Tcompilerppufile in(path("damaged"));
    ASSERT_TRUE(in.open_for_reading());
    // Emptied for each case, so that back() cannot return the message of the case before.
    messages.clear();
    EXPECT_THROW(table->load_from_unit_file(in), ECompilerAbort);
    ASSERT_FALSE(messages.empty());
    // Searched for as a part of the message, because the recorded text may hold more around it.
    // The level is a set of bits, so it is tested with a mask.
    EXPECT_NE(messages.back().text.find(c.text), std::string::npos) << messages.back().text;
    EXPECT_NE(messages.back().level & vl_fatal, 0);
  }

  // A record table needs its layout entry first.
  write_entries("no layout", {{ibsymtableoptions, options}});
  // The options entry is correct in itself but comes where the layout entry is expected, so
  // loading fails before any common part is read.
  auto* record = keep(new trecordsymtable("R", 0, 1));
  Tcompilerppufile in(path("no layout"));
  ASSERT_TRUE(in.open_for_reading());
  messages.clear();
  EXPECT_THROW(record->load_from_unit_file(in), ECompilerAbort);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().text.find("Error reading ZAZ-File"), std::string::npos);
}

TEST_F(SymtableTest, EntryOfAClassNotInstalledIsInternalError) {
  const std::string zero = int32_bytes(0);
  write_entries("uninstalled", {{ibsymtableoptions, std::string(1, '\0')},
                                {ibstartdefs, zero},
                                {ibprocdef, ""}});
  auto* table = keep(new tmacrosymtable(false));
  Tcompilerppufile in(path("uninstalled"));
  ASSERT_TRUE(in.open_for_reading());
  // Every definition entry has a loader in this program: take one away.
  tsavedglobal<tdefentryloader> saved(def_entry_loaders[ibprocdef - ibfirstdef], nullptr);
  // An entry number that is valid but has no loader is a fault in the program and not in the file,
  // so an internal error is expected here instead of a message about a damaged file.
  expect_internal_error(ie_no_def_entry_loader, [&] { table->load_from_unit_file(in); });
}

}  // namespace
