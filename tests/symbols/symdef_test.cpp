// Stored definitions: registration and placement in a scope, the common
// part of a definition's unit-file entry with what stays out of the
// checksums, generics data, owner texts, register fitness; custom attribute
// lists; the placeholder definitions, the object-kind tests and the table
// of standard types.

#include "symbols/symdef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symstack.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/value_nodes.h"

namespace {

// ---------------------------------------------------------------------------
// A stored definition kind of the test's own and a symbol with a type;
// stored references go into the reference data of the test's module

// A definition kind with one field and one byte of target extras.
class ttestdef : public tstoreddef {
public:
  // By default the definition is neither registered nor placed in a scope, so a test decides both
  // by hand, as `unit_def` does. Passing true for `do_register` lets the base constructor do that
  // work, which the creation test uses.
  explicit ttestdef(tdeftyp kind = orddef, bool do_register = false)
      : tstoreddef(kind, do_register) {}
  // Reads in the order `write_to_unit_file` writes: first the common part, through the base
  // constructor, then the payload. The extra byte comes after the payload and is not read here, so
  // the caller has to call `read_target_extras` next, before checking that the entry is exhausted.
  explicit ttestdef(Tcompilerppufile& ppufile) : tstoreddef(orddef, ppufile) {
    payload = ppufile.read_int32();
  }

  // The order is part of the format: the common part, the payload, then the target extras and the
  // entry number `iborddef` when the entry is closed. The reading constructor depends on it, so a
  // new field must be added at the same place in both.
  void write_to_unit_file(Tcompilerppufile& ppufile) override {
    tstoreddef::write_to_unit_file(ppufile);
    ppufile.write_int32(payload);
    close_unit_file_entry(ppufile, iborddef);
  }
  void write_target_extras(Tcompilerppufile& ppufile) override { ppufile.write_byte(extra); }
  void read_target_extras(Tcompilerppufile& ppufile) override { extra = ppufile.read_byte(); }
  // Answers with the attached table for one kind of request only and with null for the others.
  // With the default `own_kind`, code that asks for the record table of the definition finds
  // `own`.
  TSymtable* own_symtable(tgetsymtable which) const override {
    return which == own_kind ? own : nullptr;
  }
  bool needs_init_final() const override { return managed; }
  bool has_field_layout() const override { return field_layout; }
  std::string display_name() const override { return "<test " + std::to_string(payload) + ">"; }

  // The kind's own data. It ends up in the entry and its checksums, and also in the display name,
  // so a definition with payload 0 is shown as `<test 0>`.
  int32_t payload = 0;
  uint8_t extra = 0;
  // The table is not freed by the definition. The tests hand such tables to `keep`, and the
  // fixture releases them.
  TSymtable* own = nullptr;
  tgetsymtable own_kind = gs_record;
  bool managed = false;
  bool field_layout = false;
};

// A symbol that only carries a type. The type can be null or be assigned later, as the generics
// test does when it gives parameter `T` its type after the symbol is made.
class ttestsym : public tsym {
public:
  ttestsym(tsymtyp kind, std::string_view name, tdef* type = nullptr)
      : tsym(kind, name), type(type) {}
  // A symbol that already has an id keeps it, so a second call does not append it to the module's
  // list again. The id is the index that the append returns, which stored references later use to
  // find the symbol.
  void register_with_module() override {
    if (has_module_id()) return;
    sym_id = current_module->sym_list->append(this);
  }
  tdef* symbol_type() const override { return type; }
  tdef* type;
};

// A unit file that notes the size of every block of data written to it.
class recording_ppufile : public Tcompilerppufile {
public:
  using Tcompilerppufile::Tcompilerppufile;
  // The size is noted before the data is passed on, so the real writing and the checksums go on as
  // usual. One element stands for one call, which makes the division of data into blocks visible
  // even when two divisions give the same bytes.
  void write_data(const void* data, int32_t count) override {
    blocks.push_back(count);
    Tcompilerppufile::write_data(data, count);
  }
  std::vector<int32_t> blocks;
};

// Gives each test a fresh module with an interface table, a folder of its own and captured
// messages. Definitions and tables have separate ways of being freed: a table goes through `keep`,
// a definition without an owner through `loaded`, and a definition added to a table belongs to
// that table.
class SymdefTest : public ::testing::Test {
protected:
  void SetUp() override {
    init_symdef();
    init_symsym();
    init_symconstsym();
    init_symvar();
    init_symdef_ord();
    init_symdef_ptr();
    init_symdef_array();
    init_symdef_object();
    freed_value_nodes = 0;
    // The stack and the system unit start out empty, so a test that needs scopes sets up its own.
    // The earlier values were taken by the `tsavedglobal` members, which are constructed before
    // `SetUp` runs.
    system_unit_symtable = nullptr;
    symtable_stack = nullptr;
    module = new tmodule(nullptr, "TESTUNIT", "", true);
    current_module = module;
    // Outside the interface, a definition created with registration is only placed in its scope
    // and gets its id when its references are encoded. Tests that need immediate registration set
    // this to true first.
    module->in_interface = false;  // compiling the implementation
    unit = new tglobalsymtable("MyUnit", module->unit_index);
    // The module gets its own reference to the table and the fixture keeps the first one. That is
    // why `TearDown` releases `unit` and deletes the module as well, and why a test may replace
    // the module's reference without losing `unit`.
    module->global_symtable = unit->share();
    folder =
        std::filesystem::path(::testing::TempDir()) /
        ("symdef_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Files left by an earlier run that was cut short would otherwise still be there when this
    // test opens a file of the same name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  // The order matters. Definitions held by the test go first, while the module and tables they
  // refer to still exist, then the tables, and the module last. `current_module` is cleared before
  // the module it points to is deleted, and the standard type slots are emptied because they may
  // point to definitions that are gone.
  void TearDown() override {
    loaded.clear();
    for (TSymtable* table : tables) table->release();
    unit->release();
    current_module = nullptr;
    delete module;
    delete other_module;
    clear_global_def_slots();
    std::filesystem::remove_all(folder);
  }

  template <class T>
  T* keep(T* table) {
    // The fixture takes over the reference the caller got from `new` and releases it in
    // `TearDown`. A caller that also stores the table in a module must use `share`, since the
    // module releases its reference on its own.
    tables.push_back(table);
    return table;
  }
  // A definition owned by the unit's table, registered.
  ttestdef* unit_def(tdeftyp kind = orddef) {
    auto* def = new ttestdef(kind);
    // The definition is put into the table before it is registered, because registration finds the
    // module through the owning table. From here on the table owns it, so it must not be passed to
    // `keep_def` as well.
    unit->add_def(def);
    def->register_with_module();
    return def;
  }
  // A symbol owned by the unit's table, registered.
  ttestsym* unit_sym(tsymtyp kind, std::string_view name, tdef* type = nullptr) {
    auto* sym = new ttestsym(kind, name, type);
    unit->add_symbol(sym, false);
    sym->register_with_module();
    return sym;
  }

  // A definition freed when the test ends.
  template <class T>
  T* keep_def(T* def) {
    // Only definitions that no table owns belong here. One that a table also owned would be
    // deleted twice, once by this vector and once by the table.
    loaded.emplace_back(def);
    return def;
  }
  // An index or element type for arrays.
  tdef* ansichar_or_new() {
    // The element type is made on first use and shared by all arrays of a test. The pointer itself
    // owns nothing, since `keep_def` stores the definition in `loaded`.
    if (element_type == nullptr)
      element_type = keep_def(corddef->create(ctor_def_create{}, uchar, constexpr_from_int64(0),
                                              constexpr_from_int64(255), false));
    return element_type;
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  // Writes the definition's entry as the only contents of a unit file.
  void write_def(const std::string& name, tstoreddef* def) {
    // References must have been encoded before this is called, since writing uses the stored
    // records and not the pointers. The header is stored after the entry, when the contents are
    // complete. A failed `ASSERT_TRUE` leaves only this helper, so the caller goes on to the load,
    // which then reports its own failure.
    Tcompilerppufile file(path(name));
    ASSERT_TRUE(file.create_for_writing());
    def->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
  }
  // Reads it back; the definition is freed when the test ends.
  ttestdef* load_def(const std::string& name) {
    // The reading constructor enters the new definition into the current module's list at the
    // stored id, where it takes the place of the definition that was written. References are still
    // unresolved on return; the caller decides when to call `resolve_references`.
    Tcompilerppufile file(path(name));
    EXPECT_TRUE(file.open_for_reading());
    EXPECT_EQ(file.next_entry(), iborddef);
    auto* def = new ttestdef(file);
    def->read_target_extras(file);
    EXPECT_FALSE(file.error);
    // An exhausted entry shows that reading took as many bytes as writing produced. A field that
    // is written but not read would leave bytes behind and fail here, even if the fields that were
    // read have the right values.
    EXPECT_TRUE(file.entry_exhausted());
    loaded.emplace_back(def);
    return def;
  }
  // The checksums of the definition's entry, computed without a file.
  std::pair<uint32_t, uint32_t> checksums(tstoreddef* def, bool crc_at_start = true) {
    Tcompilerppufile file(path("crc"));
    // With `crc_only` set before the file is created, the data runs through the checksums without
    // being stored. `do_crc` is set after the creation, so that the requested state is the one in
    // force when the entry is written.
    file.crc_only = true;
    EXPECT_TRUE(file.create_for_writing());
    file.do_crc = crc_at_start;
    def->write_to_unit_file(file);
    // Tokens enter the checksums even when these are switched off, so writing may change the
    // switch for a while. This checks that it is put back to the state the caller chose.
    EXPECT_EQ(file.do_crc, crc_at_start);
    return {file.crc, file.interface_crc};
  }

  value_node_classes node_classes;
  tdef* element_type = nullptr;
  tmodule* module = nullptr;
  tmodule* other_module = nullptr;
  tglobalsymtable* unit = nullptr;
  std::vector<TSymtable*> tables;
  std::vector<std::unique_ptr<tdef>> loaded;
  std::filesystem::path folder;
  // These members are initialised when the fixture is constructed, before `SetUp` assigns to the
  // globals. The tests change the target system and the scope stack and leave it to these members
  // to bring the old values back.
  tsavedglobal<tsystem> saved_system{target_info.system};
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack};
  tsavedglobal<TSymtable*> saved_system_unit{system_unit_symtable};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  // Short names for parts of `capture`. Members are initialised in the order of their declaration,
  // so `capture` has to stay above these references.
  std::vector<trecordedmessage>& messages = capture.messages.messages;
  std::vector<int32_t>& internal_errors = capture.internal_errors.codes;
};

// Reading moves the buffer's position, hence the cast on a constant buffer. The position is set to
// 0 first because writing leaves it behind the last byte, where nothing more could be read.
std::string token_bytes(const tdynamicarray& tokens) {
  std::string bytes(tokens.byte_size(), '\0');
  auto& store = const_cast<tdynamicarray&>(tokens);
  store.set_position(0);
  store.read_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// A definition accepts one token buffer; asking for a second raises an internal error. To replace
// tokens, a test has to reset `generic_tokens` before calling this again.
void set_tokens(tstoreddef* def, const std::string& bytes) {
  def->create_generic_token_buffer();
  def->generic_tokens->write_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Byte `i` is `i * 7 + seed` cut to eight bits. With seed 3 the bytes start 3, 10, 17, and byte 37
// is 259 + 3 = 262, which becomes 6. As 7 is odd, a value does not come back within 256 bytes, so
// lost or shifted bytes inside a chunk show up in a comparison.
std::string pattern(std::size_t length, int seed) {
  std::string s(length, '\0');
  for (std::size_t i = 0; i < length; ++i) s[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return s;
}

// ---------------------------------------------------------------------------
// The common record through a unit file

TEST_F(SymdefTest, CommonRecordRoundTrips) {
  ttestsym* type_sym = unit_sym(typesym, "TFoo");
  ttestsym* param_t = unit_sym(typesym, "T");
  ttestsym* param_n = unit_sym(constsym, "N");
  ttestsym* attr_type = unit_sym(typesym, "TMarkAttribute");
  ttestdef* source = unit_def();
  ttestdef* generic = unit_def();
  ttestdef* constraint1 = unit_def(objectdef);
  ttestdef* constraint2 = unit_def(objectdef);
  ttestdef* constructor = unit_def(procdef);

  struct Case {
    const char* name;
    std::function<void(ttestdef*)> setup;
    std::function<void(ttestdef*)> check;
  };
  const std::vector<Case> cases = {
      {"plain",
       [&](ttestdef* d) {
         // The case without any optional part: the check also makes sure that reading leaves
         // attributes, generic parameters and tokens unset.
         d->def_options = {df_internal, df_has_global_ref};
         d->def_states = {ds_vmt_written, ds_dwarf_dbg_info_written};
         d->type_symbol = type_sym;
       },
       [&](ttestdef* d) {
         EXPECT_EQ(d->def_options, tdefoptions({df_internal, df_has_global_ref}));
         EXPECT_EQ(d->def_states, tdefstates({ds_vmt_written, ds_dwarf_dbg_info_written}));
         EXPECT_EQ(d->type_symbol, type_sym);
         EXPECT_EQ(d->attribute_list, nullptr);
         EXPECT_FALSE(d->generic_params);
         EXPECT_FALSE(d->generic_tokens);
       }},
      {"unique",
       [&](ttestdef* d) {
         // The source definition is set together with `df_unique`. It is stored as a reference, so
         // the check expects the very same object and not a copy.
         d->def_options = {df_unique};
         d->source_def = source;
       },
       [&](ttestdef* d) { EXPECT_EQ(d->source_def, source); }},
      {"constraint",
       [&](ttestdef* d) {
         d->def_options = {df_genconstraint};
         d->constraint_data = std::make_unique<tgenericconstraintdata>();
         d->constraint_data->constraint_flags = {gcf_class, gcf_constructor};
         // Two interfaces are appended so that the check can see their order as well as their
         // number.
         d->constraint_data->constraint_interfaces.append(constraint1);
         d->constraint_data->constraint_interfaces.append(constraint2);
       },
       [&](ttestdef* d) {
         ASSERT_TRUE(d->constraint_data);
         EXPECT_EQ(d->constraint_data->constraint_flags,
                   tgenericconstraintflags({gcf_class, gcf_constructor}));
         ASSERT_EQ(d->constraint_data->constraint_interfaces.count(), 2);
         EXPECT_EQ(d->constraint_data->constraint_interfaces.item_at(0), constraint1);
         EXPECT_EQ(d->constraint_data->constraint_interfaces.item_at(1), constraint2);
       }},
      {"generic with parameters and 600 token bytes",
       [&](ttestdef* d) {
         d->def_options = {df_generic};
         d->generic_params = std::make_unique<TZETypedHashObjectList<tsym>>(false);
         d->generic_params->append("T", param_t);
         d->generic_params->append("N", param_n);
         // 600 bytes need more than one chunk on writing (256, 256 and 88), so the comparison also
         // shows that reading puts the chunks back together.
         set_tokens(d, pattern(600, 3));
       },
       [&](ttestdef* d) {
         ASSERT_TRUE(d->generic_params);
         ASSERT_EQ(d->generic_params->count(), 2);
         EXPECT_EQ(d->generic_params->name_of(0), "T");
         EXPECT_EQ(d->generic_params->item_at(0), param_t);
         EXPECT_EQ(d->generic_params->name_of(1), "N");
         EXPECT_EQ(d->generic_params->item_at(1), param_n);
         ASSERT_TRUE(d->generic_tokens);
         EXPECT_EQ(token_bytes(*d->generic_tokens), pattern(600, 3));
       }},
      {"generic without parameters or tokens", [&](ttestdef* d) { d->def_options = {df_generic}; },
       [&](ttestdef* d) {
         EXPECT_FALSE(d->generic_params);
         EXPECT_FALSE(d->generic_param_refs);
         ASSERT_TRUE(d->generic_tokens);  // loading always makes the buffer
         EXPECT_EQ(d->generic_tokens->byte_size(), 0u);
       }},
      {"specialisation",
       [&](ttestdef* d) {
         // A specialisation stores its generic and its parameters but no tokens. The check expects
         // no token buffer at all, unlike a generic, for which loading makes one even when it is
         // empty.
         d->def_options = {df_specialization};
         d->generic_def = generic;
         d->generic_params = std::make_unique<TZETypedHashObjectList<tsym>>(false);
         d->generic_params->append("T", param_t);
       },
       [&](ttestdef* d) {
         EXPECT_EQ(d->generic_def, generic);
         ASSERT_TRUE(d->generic_params);
         EXPECT_EQ(d->generic_params->item_at(0), param_t);
         EXPECT_FALSE(d->generic_tokens);
       }},
      {"attributes",
       [&](ttestdef* d) {
         d->attribute_list = new trtti_attribute_list;
         // The first attribute has a constructor and no arguments, the second has three null
         // arguments and no constructor. The common record stores just the number of arguments, so
         // null trees are enough to test that the count of three returns.
         trtti_attribute_list::add_attribute(d->attribute_list, attr_type, constructor, nullptr,
                                             {});
         trtti_attribute_list::add_attribute(d->attribute_list, type_sym, nullptr, nullptr,
                                             {nullptr, nullptr, nullptr});
       },
       [&](ttestdef* d) {
         ASSERT_EQ(trtti_attribute_list::attribute_count(d->attribute_list), 2);
         const trtti_attribute* first = d->attribute_list->attributes->item_at(0);
         const trtti_attribute* second = d->attribute_list->attributes->item_at(1);
         EXPECT_EQ(first->attribute_type_sym, attr_type);
         EXPECT_EQ(first->attribute_constructor, constructor);
         EXPECT_TRUE(first->arguments.empty());
         EXPECT_EQ(second->attribute_type_sym, type_sym);
         EXPECT_EQ(second->attribute_constructor, nullptr);
         EXPECT_EQ(second->arguments.size(), 3u);  // the trees follow as entries of their own
         EXPECT_EQ(second->constructor_call, nullptr);
       }},
  };

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ttestdef* def = unit_def();
    // Payload and extra byte differ from case to case, so a value left over from another case
    // would be noticed. The fourth case, for example, has payload 1003 and extra byte 0xA3.
    def->payload = 1000 + n;
    def->extra = static_cast<uint8_t>(0xA0 + n);
    c.setup(def);
    // Turns the pointers set by the case into stored references. It has to come after `setup` and
    // before writing, since a generic whose parameters were not encoded raises an internal error
    // when it is written.
    def->encode_references();
    const std::string name = "case" + std::to_string(n++);
    write_def(name, def);

    ttestdef* back = load_def(name);
    EXPECT_EQ(back->def_id, def->def_id);
    // Loading must put the new object at the stored index of the module's list, in place of the
    // one that was written. References from elsewhere to that id then lead to the loaded
    // definition.
    EXPECT_EQ(module->def_list->item_at(def->def_id), back);
    EXPECT_EQ(back->registering_module, module);
    EXPECT_EQ(back->payload, def->payload);
    EXPECT_EQ(back->extra, def->extra);
    // Resolving turns the stored references back into pointers, so the pointer fields and lists
    // can be checked only after this step.
    back->resolve_references();
    c.check(back);
  }
}

// Writes generics with different token lengths and compares the sizes of all the blocks written.
// The round trip cannot show the chunk size, because any division gives the same bytes in the
// file.
TEST_F(SymdefTest, TokensAreWrittenInChunksOf256) {
  struct Case {
    std::size_t length;
    std::vector<int32_t> chunks;
  };
  // The lengths cover several chunks, an exact fit, a single byte and none. Exactly 256 bytes must
  // give one chunk and no empty one after it.
  for (const Case& c : std::vector<Case>{{600, {256, 256, 88}}, {256, {256}}, {1, {1}}, {0, {}}}) {
    SCOPED_TRACE(c.length);
    ttestdef* def = unit_def();
    def->def_options = {df_generic};
    // For length 0 no buffer is made at all. The length is still written, so the expected blocks
    // keep their four bytes for it and have no chunk after it.
    if (c.length > 0) set_tokens(def, pattern(c.length, 1));
    def->encode_references();
    recording_ppufile file(path("chunks"));
    file.crc_only = true;
    ASSERT_TRUE(file.create_for_writing());
    def->write_to_unit_file(file);
    // id 4, options 2, states 1, parameter count 4, token length 4, the
    // chunks, attribute count 4, the field 4, the extras 1.
    std::vector<int32_t> expected = {4, 4, 2, 1, 4, 4};
    // For 600 tokens the full list is 4, 4, 2, 1, 4, 4, 256, 256, 88, 4, 4, 1. The second 4 is the
    // stored reference that stands between the id and the options, the same one the damaged token
    // entry writes by hand.
    expected.insert(expected.end(), c.chunks.begin(), c.chunks.end());
    expected.insert(expected.end(), {4, 4, 1});
    EXPECT_EQ(file.blocks, expected);
  }
}

// Builds entries by hand that the reading constructor cannot accept. The constructor must set the
// file's error flag and return, and the caller then turns the flag into a message and an abort
// with `check_read_error`.
TEST_F(SymdefTest, DamagedEntriesSetTheReadError) {
  struct Case {
    const char* name;
    std::function<void(Tcompilerppufile&)> write;
  };
  const std::vector<Case> cases = {
      {"negative id",
       [](Tcompilerppufile& f) {
         f.write_int32(-5);
         f.write_int32(0);
       }},
      {"cut short", [](Tcompilerppufile& f) { f.write_word(1); }},
      {"id beyond the module's definitions",
       [](Tcompilerppufile& f) {
         // Being positive is not enough for an id; it must also lie within the module's list.
         // Nothing is registered in this test, so the list is empty.
         f.write_int32(100000000);
         f.write_int32(0);
       }},
      {"token length beyond the entry",
       [](Tcompilerppufile& f) {
         // The fields up to the parameter count are well formed, so that reading gets as far as
         // the token length. That length claims 2147483647 bytes while the entry ends right after
         // it.
         f.write_int32(0);
         tderef none;
         none.data_index = 0;
         f.write_deref(none);
         const uint8_t options[2] = {1 << df_generic, 0};
         f.write_set_bytes(options, 1);
         f.write_byte(0);
         f.write_int32(0);           // no parameters
         f.write_int32(0x7FFFFFFF);  // tokens
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner block ends the life of the writing object before the same file is opened for
      // reading.
      Tcompilerppufile file(path("damaged"));
      ASSERT_TRUE(file.create_for_writing());
      c.write(file);
      file.finish_entry(iborddef);
      file.store_header();
      file.finish_and_close();
    }
    Tcompilerppufile file(path("damaged"));
    ASSERT_TRUE(file.open_for_reading());
    ASSERT_EQ(file.next_entry(), iborddef);
    std::unique_ptr<ttestdef> def(new ttestdef(file));
    EXPECT_TRUE(file.error);
    // The list was empty before, so a count of 0 means that the constructor did not enter a
    // half-read definition. The object itself still exists and is freed by `def`.
    EXPECT_EQ(module->def_list->count(), 0);  // nothing stored
    messages.clear();
    // The messages are cleared just before, so the text examined below can come only from this
    // call. The exception is what stops the compilation after the message.
    EXPECT_THROW(file.check_read_error(), ECompilerAbort);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().text.find("Error reading ZAZ-File"), std::string::npos);
  }
}

// Sends a definition through a whole table instead of through a single entry. The table writes its
// own definitions and, on loading, has to create the right class for each entry it meets.
TEST_F(SymdefTest, UndefinedDefinitionRoundTripsThroughItsTable) {
  auto* written = keep(new tglobalsymtable("Written", module->unit_index));
  // The written table takes the fixture unit's place as the interface.
  module->global_symtable->release();
  module->global_symtable = written->share();
  auto* def = cundefineddef->create(ctor_def_create{}, false);
  written->add_def(def);
  def->register_with_module();
  def->def_states = {ds_rtti_table_used};
  // Encodes the references of the table's contents in one call, which must happen before the table
  // is written.
  written->encode_references();
  {
    Tcompilerppufile file(path("table"));
    ASSERT_TRUE(file.create_for_writing());
    written->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
  }
  auto* read = keep(new tglobalsymtable("Read", module->unit_index));
  Tcompilerppufile file(path("table"));
  ASSERT_TRUE(file.open_for_reading());
  read->load_from_unit_file(file);
  EXPECT_FALSE(file.error);
  ASSERT_EQ(read->def_list->count(), 1);
  // The cast succeeds only if the table picked `tundefineddef` from the stored entry. A general
  // definition with the same id and states would not pass.
  auto* back = dynamic_cast<tundefineddef*>(read->def_list->item_at(0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->def_id, def->def_id);
  EXPECT_EQ(back->def_states, tdefstates({ds_rtti_table_used}));
  EXPECT_EQ(back->owner, read);
}

// ---------------------------------------------------------------------------
// Checksums

TEST_F(SymdefTest, DataKeptOutOfTheChecksumsDoesNotChangeThem) {
  ttestsym* sym_a = unit_sym(typesym, "A");
  ttestsym* sym_b = unit_sym(typesym, "B");
  ttestdef* def_a = unit_def();
  ttestdef* def_b = unit_def();

  // A definition with every optional item.
  auto make = [&] {
    ttestdef* d = unit_def();
    // These three options go with the source definition, the generic data and the constraint data
    // set below. With all of them present, a case only has to change an item and never has to add
    // a missing part first.
    d->def_options = {df_unique, df_generic, df_genconstraint};
    d->type_symbol = sym_a;
    d->source_def = def_a;
    d->constraint_data = std::make_unique<tgenericconstraintdata>();
    d->constraint_data->constraint_flags = {gcf_record};
    d->constraint_data->constraint_interfaces.append(def_a);
    d->generic_params = std::make_unique<TZETypedHashObjectList<tsym>>(false);
    d->generic_params->append("T", sym_a);
    set_tokens(d, "tokens");
    d->attribute_list = new trtti_attribute_list;
    trtti_attribute_list::add_attribute(d->attribute_list, sym_a, nullptr, nullptr, {});
    return d;
  };
  struct Case {
    const char* name;
    std::function<void(ttestdef*)> change;
    // False means that the item is stored but must leave the checksums alone, so a change to it
    // would not be seen by a comparison of checksums. True means that the change must be noticed.
    bool checksum_changes;
  };
  const std::vector<Case> cases = {
      {"states", [](ttestdef* d) { d->def_states.include(ds_rtti_table_written); }, false},
      {"type symbol", [&](ttestdef* d) { d->type_symbol = sym_b; }, false},
      {"source definition", [&](ttestdef* d) { d->source_def = def_b; }, false},
      {"constraint flags", [](ttestdef* d) { d->constraint_data->constraint_flags = {gcf_class}; },
       false},
      {"constraint definitions",
       [&](ttestdef* d) { d->constraint_data->constraint_interfaces.append(def_b); }, false},
      {"generic parameter name and symbol",
       [&](ttestdef* d) {
         d->generic_params = std::make_unique<TZETypedHashObjectList<tsym>>(false);
         d->generic_params->append("Other", sym_b);
       },
       false},
      {"tokens",
       [](ttestdef* d) {
         // The old buffer has to go first, because a definition refuses to create a second one.
         d->generic_tokens.reset();
         set_tokens(d, "changed");
       },
       true},
      {"options", [](ttestdef* d) { d->def_options.include(df_internal); }, true},
      {"attributes",
       [&](ttestdef* d) {
         // Adds a second attribute, so the stored attribute count goes from 1 to 2 besides the new
         // references.
         trtti_attribute_list::add_attribute(d->attribute_list, sym_b, nullptr, nullptr, {});
       },
       true},
      {"own field", [](ttestdef* d) { d->payload = 7; }, true},
  };
  ttestdef* base = make();
  base->encode_references();
  const auto base_sums = checksums(base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ttestdef* d = make();
    d->def_id = base->def_id;  // only what the case changes may differ
    c.change(d);
    // Encoding comes after the change, so that the stored records show the new symbols and
    // definitions. Otherwise the cases that expect equal checksums would pass without testing
    // anything.
    d->encode_references();
    const auto sums = checksums(d);
    EXPECT_EQ(sums.first != base_sums.first, c.checksum_changes);
    // The entry is written with the same data going into both checksums, so whatever changes one
    // must change the other in the same way.
    EXPECT_EQ(sums.second, sums.first);
  }
}

// Two generics with equal ids differ in their tokens. Written with the checksums switched off,
// they must still give different sums, and equal sums once the tokens agree.
TEST_F(SymdefTest, TokensEnterTheChecksumsEvenWhenTheyAreOff) {
  ttestdef* a = unit_def();
  a->def_options = {df_generic};
  set_tokens(a, "one");
  a->encode_references();
  ttestdef* b = unit_def();
  b->def_options = {df_generic};
  set_tokens(b, "two");
  b->def_id = a->def_id;
  b->encode_references();
  // With the checksums off for the whole entry only the tokens count.
  EXPECT_NE(checksums(a, false).first, checksums(b, false).first);
  b->generic_tokens.reset();
  set_tokens(b, "one");
  // Now the payload differs and the tokens are the same. Equal sums show that the switch really
  // keeps the other fields out and lets only the tokens through.
  b->payload = 99;
  EXPECT_EQ(checksums(a, false).first, checksums(b, false).first);
}

// ---------------------------------------------------------------------------
// References and generics

TEST_F(SymdefTest, ResolvingAndWritingGenericParameterReferences) {
  ttestsym* t = unit_sym(typesym, "T");
  ttestdef* def = unit_def();
  def->def_options = {df_generic};
  def->generic_params = std::make_unique<TZETypedHashObjectList<tsym>>(false);
  def->generic_params->append("T", t);

  recording_ppufile file(path("x"));
  file.crc_only = true;
  ASSERT_TRUE(file.create_for_writing());
  expect_internal_error(2014052305, [&] { def->write_to_unit_file(file); });
  // Gives the type symbol a valid stored reference to nothing. Resolving then gets past the type
  // symbol and stops at the absent parameter records, which is the error under test.
  def->type_symbol_ref.encode_symbol(nullptr);
  expect_internal_error(2014052302, [&] { def->resolve_references(); });

  // Encoding twice rebuilds the records instead of adding to them.
  def->encode_references();
  def->encode_references();
  ASSERT_EQ(def->generic_param_refs->count(), 1);
  // There is now one stored record for two parameters, and resolving insists on equal counts
  // because it matches them by position.
  def->generic_params->append("U", t);
  expect_internal_error(2014052303, [&] { def->resolve_references(); });

  // This definition belongs to no table and was never registered, so it has no id that could be
  // stored in the entry. Writing it raises an error at once.
  auto* unregistered = new ttestdef;
  std::unique_ptr<ttestdef> owned(unregistered);
  expect_internal_error(2015101401, [&] { unregistered->write_to_unit_file(file); });
}

// Unlike the generic parameters, constraint references are added to those already present. The
// first encoding stores a; the second goes through the whole list again and adds a and b, which
// makes a, a, b.
TEST_F(SymdefTest, ConstraintReferencesAreAppended) {
  ttestdef* a = unit_def(objectdef);
  ttestdef* b = unit_def(objectdef);
  tgenericconstraintdata data;
  data.constraint_interfaces.append(a);
  data.encode_references();
  data.constraint_interfaces.append(b);
  data.encode_references();  // the existing record is kept
  ASSERT_EQ(data.constraint_interface_refs.count(), 3);
  tgenericconstraintdata back;
  // Copies the stored records into an empty object, as if they had been read from a file.
  // Resolving must then rebuild the interface list in the same order, including the repeated a.
  for (int32_t i = 0; i < data.constraint_interface_refs.count(); ++i)
    back.constraint_interface_refs.append(new tderef(*data.constraint_interface_refs.item_at(i)));
  back.resolve_references();
  ASSERT_EQ(back.constraint_interfaces.count(), 3);
  EXPECT_EQ(back.constraint_interfaces.item_at(0), a);
  EXPECT_EQ(back.constraint_interfaces.item_at(1), a);
  EXPECT_EQ(back.constraint_interfaces.item_at(2), b);
}

// A generic is open when its parameters are its own and not filled in. A specialisation is bound
// when one of its parameters still belongs to another generic or is marked as a generic
// placeholder. The table that holds a parameter decides whose it is.
TEST_F(SymdefTest, OpenAndBoundGenerics) {
  ttestdef* generic = unit_def();
  auto* own_table = keep(new trecordsymtable("G", 0, 1));
  // Makes `generic` the owner of this table, so that symbols in it count as its own parameters.
  // The second table belongs to a different definition and supplies the foreign ones.
  own_table->def_owner = generic;
  auto* other_table = keep(new trecordsymtable("H", 0, 1));
  other_table->def_owner = unit_def();

  auto param = [&](TSymtable* table, tsymtyp kind, tsymoptions options) {
    // The number of symbols already in the table becomes part of the name, giving P0, P1 and so
    // on, so symbols added by later cases do not clash with earlier ones.
    auto* sym = new ttestsym(kind, "P" + std::to_string(table->sym_list->count()));
    sym->sym_options = options;
    table->add_symbol(sym, false);
    return sym;
  };
  struct Case {
    const char* name;
    tdefoptions def_options;
    TSymtable* table;
    tsymtyp kind;
    tsymoptions options;
    bool open;
    bool bound;
  };
  const std::vector<Case> cases = {
      {"own type parameter", {df_generic}, own_table, typesym, {}, true, false},
      {"own constant parameter", {df_generic}, own_table, constsym, {}, true, false},
      {"unnamed type", {df_generic}, own_table, typesym, {sp_generic_unnamed_type}, false, false},
      {"generic constant", {df_generic}, own_table, constsym, {sp_generic_const}, false, false},
      {"parameter of another generic", {df_generic}, other_table, typesym, {}, false, false},
      {"specialised with another generic's parameter",
       {df_specialization},
       other_table,
       typesym,
       {},
       false,
       true},
      {"specialised with an unnamed type",
       {df_specialization},
       own_table,
       typesym,
       {sp_generic_unnamed_type},
       false,
       true},
      {"specialised with a generic constant",
       {df_specialization},
       own_table,
       constsym,
       {sp_generic_const},
       false,
       true},
      {"fully specialised", {df_specialization}, own_table, typesym, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    generic->def_options = c.def_options;
    // A new list for each case, so the answers depend on exactly one parameter.
    generic->generic_params = std::make_unique<TZETypedHashObjectList<tsym>>(false);
    generic->generic_params->append("P", param(c.table, c.kind, c.options));
    EXPECT_EQ(generic->is_open_generic(), c.open);
    EXPECT_EQ(generic->has_bound_generic_parameter(), c.bound);
  }

  generic->generic_params = std::make_unique<TZETypedHashObjectList<tsym>>(false);
  EXPECT_FALSE(generic->is_open_generic());  // no parameters
  auto* int_def = unit_def();
  generic->generic_params->append("T", param(own_table, typesym, {}));
  // The type is read from the parameter symbol itself. The constant `N` gets no type, so
  // `generic_param_type` has to answer null for it.
  static_cast<ttestsym*>(generic->generic_params->item_at(0))->type = int_def;
  generic->generic_params->append("N", param(own_table, constsym, {}));
  EXPECT_FALSE(generic->generic_param_is_constant(0));
  EXPECT_TRUE(generic->generic_param_is_constant(1));
  EXPECT_EQ(generic->generic_param_type(0), int_def);
  EXPECT_EQ(generic->generic_param_type(1), nullptr);

  // A local variable is neither a type nor a constant, so it cannot be a generic parameter. Both
  // queries treat it as an internal error, each with its own number.
  generic->generic_params->append("V", param(own_table, localvarsym, {}));
  generic->def_options = {df_generic};
  expect_internal_error(2014050903, [&] { (void)generic->is_open_generic(); });
  generic->def_options = {df_specialization};
  // Puts the variable at index 0 too, so the specialisation check meets it before any valid
  // parameter.
  generic->generic_params->store_at(0, generic->generic_params->item_at(2));
  expect_internal_error(2014050904, [&] { (void)generic->has_bound_generic_parameter(); });

  generic->create_generic_token_buffer();
  expect_internal_error(200512131, [&] { generic->create_generic_token_buffer(); });
}

// Looks for the place where a record uses a type, going through its symbols in order and into
// nested records. The line numbers serve as marks: 10 to 12 and 30 in the outer record, 20 and 21
// in the nested one.
TEST_F(SymdefTest, FindTypeUsePosition) {
  ttestsym* target = unit_sym(typesym, "TTarget", unit_def());
  target->type->type_symbol = target;
  ttestdef* record = unit_def(recorddef);
  auto* fields = keep(new trecordsymtable("R", 0, 1));
  // `own` is what the search follows to reach the fields of a record, so each of the two records
  // needs its table attached here.
  record->own = fields;
  ttestdef* nested = unit_def(recorddef);
  auto* nested_fields = keep(new trecordsymtable("N", 0, 1));
  nested->own = nested_fields;

  // Adds symbols in the order of declaration and sets just the line of the position, since that is
  // all the checks look at.
  auto add = [](TSymtable* table, tsymtyp kind, const char* name, tdef* type, int32_t line) {
    auto* sym = new ttestsym(kind, name, type);
    sym->file_pos.line = line;
    table->add_symbol(sym, false);
    return sym;
  };
  add(fields, fieldvarsym, "a", unit_def(), 10);
  add(fields, constsym, "c", target->type, 11);  // not a field: skipped
  add(fields, typesym, "TNested", nested, 12);
  add(nested_fields, fieldvarsym, "x", target->type, 20);
  // The nested record declares a type naming the outer one: a cycle.
  add(nested_fields, typesym, "TBack", record, 21);
  add(fields, fieldvarsym, "b", target->type, 30);

  tfileposinfo position;
  ASSERT_TRUE(tstoreddef::find_type_use_position(record, target, position));
  EXPECT_EQ(position.line, 20);  // the nested declaration comes before b
  // A constant symbol is not a type, so the search has nothing to look for. The next check looks
  // for an unused type starting from the nested record; it runs through `TBack` and the outer
  // record and must still come to an end.
  EXPECT_FALSE(tstoreddef::find_type_use_position(record, unit_sym(constsym, "K"), position));
  EXPECT_FALSE(tstoreddef::find_type_use_position(nested, unit_sym(typesym, "TNone"), position));
}

// ---------------------------------------------------------------------------
// Registration and placement in a scope

TEST_F(SymdefTest, CreationRegistersOrPlacesInTheScope) {
  TSymtablestack stack;
  symtable_stack = &stack;
  auto* local = keep(new tstaticsymtable("Impl", module->unit_index));
  stack.push(local);
  // An exception table lies on top of the stack. Definitions must not end up there, so the search
  // for a scope has to go one step down to `local`.
  auto* except = keep(new tstt_exceptsymtable);
  stack.push(except);

  // A forward definition is never registered nor placed by its constructor.
  module->in_interface = true;
  std::unique_ptr<tforwarddef> forward(
      cforwarddef->create(ctor_def_create{}, "TLater", tfileposinfo{}));
  EXPECT_EQ(forward->def_id, -2);
  EXPECT_EQ(forward->owner, nullptr);

  // While the interface is compiled: registered at once, in the innermost
  // table that is no exception or with table.
  auto* at_once = new ttestdef(orddef, true);
  // The id is 0 although a forward definition was created before, which shows that the forward one
  // did not use up an index.
  EXPECT_EQ(at_once->def_id, 0);
  EXPECT_EQ(at_once->registering_module, module);
  EXPECT_EQ(at_once->owner, local);
  EXPECT_EQ(module->def_list->item_at(0), at_once);

  // Elsewhere only placed; the id comes when the unit file is written.
  module->in_interface = false;
  auto* placed = new ttestdef(orddef, true);
  EXPECT_EQ(placed->def_id, -2);
  EXPECT_EQ(placed->owner, local);
  EXPECT_EQ(local->def_list->count(), 2);
  // Encoding registers a definition that was only placed. It becomes the second entry in the
  // module's list and therefore gets id 1.
  placed->encode_references();
  EXPECT_EQ(placed->def_id, 1);

  // Not registering: neither.
  std::unique_ptr<ttestdef> loose(new ttestdef(orddef, false));
  EXPECT_EQ(loose->owner, nullptr);

  // A sealed table takes no more definitions, so creation with registration fails although a scope
  // is found.
  local->sealed = true;
  expect_internal_error(2015022301,
                        [] { std::unique_ptr<ttestdef> d(new ttestdef(orddef, true)); });
  // The tables are taken off in the reverse order of pushing. Only an exception table is put back,
  // so no table on the stack can take a definition and creation has to fail.
  stack.pop(except);
  stack.pop(local);
  stack.push(keep(new tstt_exceptsymtable));
  expect_internal_error(200602044, [] { std::unique_ptr<ttestdef> d(new ttestdef(orddef, true)); });
  // The stack is a local object and is about to disappear, so the global must not keep pointing to
  // it.
  symtable_stack = nullptr;
}

TEST_F(SymdefTest, RegistrationCases) {
  // A definition entered for a unique name keeps that index.
  auto* early = new ttestdef;
  unit->add_def(early);
  // Occupies index 0, so the definition below gets index 1. Its hex text can then be told from a
  // default of zero.
  module->def_list->append(nullptr);
  // Asking for the text reserves the next index before the definition is registered. The id
  // becomes -4 for that state, and the later registration must take the reserved index 1 and not a
  // new one, as the text may already be part of a name.
  const std::string hex = early->id_as_hex_text();
  EXPECT_EQ(hex, "00000001");
  EXPECT_EQ(early->def_id, -4);
  early->register_with_module();
  EXPECT_EQ(early->def_id, 1);
  EXPECT_EQ(early->id_as_hex_text(), hex);

  // Registering twice changes nothing; df_not_registered_no_free goes.
  auto* def = new ttestdef;
  def->def_options = {df_not_registered_no_free};
  unit->add_def(def);
  def->register_with_module();
  const int32_t id = def->def_id;
  def->register_with_module();
  EXPECT_EQ(def->def_id, id);
  EXPECT_FALSE(def->def_options.contains(df_not_registered_no_free));

  // The contents of the definition's own tables are registered first.
  auto* owner_def = new ttestdef;
  unit->add_def(owner_def);
  auto* own = keep(new trecordsymtable("Own", 0, 1));
  owner_def->own = own;
  auto* member = new ttestsym(fieldvarsym, "f");
  own->add_symbol(member, false);
  auto* inner = new ttestdef;
  own->add_def(inner);
  owner_def->register_with_module();
  // Registering the owner also registers the symbol and the definition in its own table. The inner
  // definition gets its id first, so with id n for it the owner has n + 1.
  EXPECT_GE(member->sym_id, 0);
  EXPECT_EQ(inner->def_id + 1, owner_def->def_id);

  // Without any module.
  current_module = nullptr;
  std::unique_ptr<ttestdef> orphan(new ttestdef);
  orphan->register_with_module();
  EXPECT_EQ(orphan->def_id, -1);
  current_module = module;
}

// The definition lies in a table of another module than the current one. It is registered with the
// module of its table, and an error message names both modules.
TEST_F(SymdefTest, RegistrationFromAnotherModuleIsReported) {
  other_module = new tmodule(nullptr, "OTHERUNIT", "", true);
  other_module->real_module_name = "OtherUnit";
  module->real_module_name = "TestUnit";
  // The table is made while the other module is current and with that module's unit index.
  // Switching back afterwards creates the mismatch that the test needs.
  current_module = other_module;
  auto* foreign = keep(new tglobalsymtable("OtherUnit", other_module->unit_index));
  current_module = module;
  auto* def = new ttestdef;
  foreign->add_def(def);
  messages.clear();
  def->register_with_module();
  EXPECT_EQ(def->registering_module, other_module);
  EXPECT_EQ(other_module->def_list->item_at(def->def_id), def);
  ASSERT_EQ(messages.size(), 1u);
  // The level is compared through a mask, so further bits in it do not matter.
  EXPECT_EQ(messages[0].level & vl_error, vl_error);
  EXPECT_NE(messages[0].text.find("Definition OtherUnit. from module OtherUnit registered with "
                                  "current module TestUnit"),
            std::string::npos)
      << messages[0].text;
}

TEST_F(SymdefTest, DestroyingAnOwnedDefinition) {
  auto* def = new ttestdef;
  def->owner = unit;  // not in the table's list
  // A destructor does not let exceptions out by default, so the error cannot be caught like the
  // others. It is read from the recorded codes, which are cleared first.
  internal_errors.clear();
  delete def;
  EXPECT_EQ(internal_errors, std::vector<int32_t>{200612311});
}

// A shared helper definition is made under a temporary scope stack and then stored in a cache
// item. The call also gives it a permanent owner and puts the earlier stack back.
TEST_F(SymdefTest, ReusableDefinitions) {
  auto* implementation = keep(new tstaticsymtable("Impl", module->unit_index));
  module->local_symtable = implementation->share();
  ttestdef* element = unit_def();
  TSymtablestack saved;
  TSymtablestack temporary;
  symtable_stack = &temporary;
  THashSet cache(16, true, false);
  THashSetItem* item = cache.lookup_or_insert("k", 1);
  auto* shared = new ttestdef;
  tstoreddef::setup_reusable_def(element, shared, item, &saved);
  EXPECT_EQ(item->data, shared);
  // The owner is the module's implementation table, so that table frees the definition. The test
  // must not delete it.
  EXPECT_EQ(shared->owner, implementation);
  EXPECT_EQ(symtable_stack, &saved);

  // The cache item is already filled. Storing a second definition in it would replace one that
  // others may be using, so this is an internal error.
  expect_internal_error(2015111503,
                        [&] { tstoreddef::setup_reusable_def(element, shared, item, &saved); });
  symtable_stack = nullptr;
}

// Ownership is followed outwards: from the inner definition to the record's table, to the record,
// and from there to the unit's table, which is compared with the tables of the current module.
TEST_F(SymdefTest, InCurrentModule) {
  ttestdef* outer = unit_def(recorddef);
  auto* fields = keep(new trecordsymtable("R", 0, 1));
  fields->def_owner = outer;
  auto* inner = new ttestdef;
  fields->add_def(inner);
  EXPECT_TRUE(inner->in_current_module());
  // The reference is released before the pointer is cleared. The definitions live on because
  // `unit` still holds the table, but the module no longer knows it, so the answer turns false.
  module->global_symtable->release();
  module->global_symtable = nullptr;
  EXPECT_FALSE(inner->in_current_module());
  std::unique_ptr<ttestdef> loose(new ttestdef);
  EXPECT_FALSE(loose->in_current_module());
}

// ---------------------------------------------------------------------------
// Owner texts, labels and the simple queries

TEST_F(SymdefTest, OwnerTexts) {
  // MyUnit > procedure Proc(A: Integer) > Outer > Inner
  ttestdef* integer = unit_def();
  integer->type_symbol = unit_sym(typesym, "Integer", integer);
  auto* routine = new tprocdef(2, false);
  unit->add_def(routine);
  routine->register_with_module();
  tprocsym* routine_sym = cprocsym->create(ctor_sym_create{}, "Proc");
  unit->add_symbol(routine_sym, false);
  routine->proc_sym = routine_sym;
  routine_sym->overloads.append(routine);
  tparavarsym* parameter =
      cparavarsym->create(ctor_sym_create{}, "A", uint16_t{1}, vs_value, integer, tvaroptions{});
  // The parameter goes both into the routine's table and into its parameter list, so the routine
  // looks as it would after its heading was parsed.
  routine->para_symtable->add_symbol(parameter, false);
  routine->para_list->append(parameter);
  auto* locals = static_cast<tlocalsymtable*>(routine->local_symtable);
  auto* outer = new ttestdef(recorddef);
  locals->add_def(outer);
  outer->type_symbol = new ttestsym(typesym, "Outer", outer);
  locals->add_symbol(outer->type_symbol, false);
  auto* outer_fields = keep(new trecordsymtable("Outer", 0, 1));
  outer_fields->def_owner = outer;
  auto* inner = new ttestdef(recorddef);
  outer_fields->add_def(inner);

  // The expected text is put together from the routine's own full name. The test then fixes how
  // the parts are joined and does not depend on how a routine heading is printed.
  const std::string with_params = "MyUnit." + routine->full_name_with({pno_proctypeoption, pno_paranames}) + ".Outer.";
  const std::string without_params =
      "MyUnit." + routine->full_name_with({pno_proctypeoption, pno_paranames, pno_noparams}) +
      ".Outer.";
  EXPECT_NE(with_params.find("Proc("), std::string::npos) << with_params;
  EXPECT_EQ(without_params.find("("), std::string::npos) << without_params;
  // This prefix names the enclosing types only and stops at the routine, so neither `Proc` nor the
  // unit appears. `Outer` itself has no enclosing type and gets an empty text.
  EXPECT_EQ(inner->enclosing_types_prefix(), "Outer.");
  EXPECT_EQ(inner->enclosing_types_prefix_readable(), "Outer.");
  EXPECT_EQ(outer->enclosing_types_prefix(), "");
  EXPECT_EQ(inner->unit_and_enclosing_prefix(true, false), without_params);
  // The form without parameters is built anew and leaves the cache alone; only the form with
  // parameters is stored. Sharing one cache would return the wrong form to the second caller.
  EXPECT_EQ(inner->owner_text_cache, "");
  EXPECT_EQ(inner->unit_and_enclosing_prefix(false, false), with_params);
  EXPECT_EQ(inner->owner_text_cache, with_params);
  // Once built, the text with parameters comes from the cache.
  integer->type_symbol->real_name = "Changed";
  EXPECT_EQ(inner->unit_and_enclosing_prefix(false, true), with_params);
  EXPECT_EQ(inner->unit_and_enclosing_prefix(true, true), without_params);
  EXPECT_EQ(inner->qualified_type_name(), "Outer.<test 0>");

  std::unique_ptr<ttestdef> loose(new ttestdef);
  EXPECT_EQ(loose->unit_and_enclosing_prefix(false, false), "");
  EXPECT_EQ(unit_def()->unit_and_enclosing_prefix(false, false), "MyUnit.");
}

// A label consists of a prefix for the kind of table, the unit name and the type name in capitals.
// Asking for a label also marks the table as used in the definition's states.
TEST_F(SymdefTest, TypeInfoLabels) {
  ttestdef* named = unit_def();
  named->type_symbol = unit_sym(typesym, "TFoo", named);
  EXPECT_EQ(named->type_info_label(fullrtti), "RTTI_$MYUNIT_$$_TFOO");
  EXPECT_TRUE(named->def_states.contains(ds_rtti_table_used));
  // With a field layout the definition has a separate init table, with a prefix and a used mark of
  // its own. The label of the full table must stay as it was.
  named->field_layout = true;
  EXPECT_EQ(named->type_info_label(initrtti), "INIT_$MYUNIT_$$_TFOO");
  EXPECT_TRUE(named->def_states.contains(ds_init_table_used));
  EXPECT_EQ(named->type_info_label(fullrtti), "RTTI_$MYUNIT_$$_TFOO");

  ttestdef* anonymous = unit_def();
  // A type without a symbol has no name to use, so the label takes the hex text of its id. That
  // text does not change once given, so the label stays the same as well.
  const std::string hex = anonymous->id_as_hex_text();
  EXPECT_EQ(anonymous->type_info_label(fullrtti), "RTTI_$MYUNIT_$$_def" + hex);
}

TEST_F(SymdefTest, SizesAndAnswers) {
  std::unique_ptr<ttestdef> def(new ttestdef);
  // The alignment is the smallest power of two not below the size, with 1 as the lowest value and
  // 32 as the highest. Size 3 gives 4, size 12 gives 16, and size 100 would give 128 but is held
  // at 32.
  const std::vector<std::pair<int32_t, int32_t>> alignments = {{0, 1}, {1, 1},   {2, 2},   {3, 4},
                                                               {8, 8}, {12, 16}, {100, 32}};
  for (const auto& [size, alignment] : alignments) {
    def->stored_size = size;
    EXPECT_EQ(def->byte_size(), size);
    EXPECT_EQ(def->natural_alignment(), alignment) << size;
  }
  // The loop ended with size 100, hence 800 bits.
  EXPECT_EQ(def->size_in_bits(), 800);
  EXPECT_EQ(def->variant_type_code(), -1);
  EXPECT_EQ(def->can_be_published(), pp_error);
  // The qualified call goes past the override in `ttestdef` and asks the base class for its
  // default answer. The field layout is asked in the same way below.
  EXPECT_FALSE(def->tstoreddef::needs_init_final());
  EXPECT_FALSE(def->has_separate_init_info(true));
  EXPECT_FALSE(def->tstoreddef::has_field_layout());
}

TEST_F(SymdefTest, DuplicatingAKindThatCannotBeCopied) {
  std::unique_ptr<ttestdef> def(new ttestdef);
  messages.clear();
  // A kind without a copy of its own reports an error and returns an error definition, not null.
  // The caller can go on without a check and owns the result.
  tstoreddef* copy = def->duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->kind, errordef);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("Can't create unique type from this type"), std::string::npos);
  loaded.emplace_back(copy);
}

// The first table uses plain test definitions, where only kind and size count. Objects, routine
// types and arrays follow as instances of their real classes, because their answers depend on more
// than the size.
TEST_F(SymdefTest, RegisterFitness) {
  struct Case {
    tdeftyp kind;
    int32_t size;
    std::function<void(ttestdef*)> setup;
    bool integer;
  };
  const std::vector<Case> cases = {
      {pointerdef, 4, nullptr, true},
      {orddef, 8, nullptr, true},
      {enumdef, 1, nullptr, true},
      {classrefdef, 4, nullptr, true},
      {setdef, 1, nullptr, true},
      {setdef, 2, nullptr, true},
      {setdef, 4, nullptr, true},
      {setdef, 3, nullptr, false},
      {setdef, 32, nullptr, false},
      {procvardef, 8, nullptr, false},  // not a routine type
      {recorddef, 4, nullptr, false},
      {stringdef, 4, nullptr, false},
      {filedef, 4, nullptr, false},
      {variantdef, 16, nullptr, false},
      {formaldef, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " of " << c.size);
    auto* def = new ttestdef(c.kind);
    loaded.emplace_back(def);
    def->stored_size = c.size;
    if (c.setup) c.setup(def);
    EXPECT_EQ(def->fits_integer_register(), c.integer);
    EXPECT_FALSE(def->fits_fpu_register());
  }

  // Object and routine types of their own classes.
  auto object = [&](tobjecttyp kind) {
    tobjectdef* def = cobjectdef->create(ctor_def_create{}, kind, "T", nullptr, false);
    loaded.emplace_back(def);
    return def;
  };
  auto procvar = [&](const tprocoptions& options, uint8_t level) {
    auto* def = new tprocvardef(ctor_def_create{}, level, false);
    def->proc_options = options;
    loaded.emplace_back(def);
    return def;
  };
  struct Real {
    const char* name;
    tstoreddef* def;
    bool integer;
  };
  // A class is a plain pointer and fits, while a COM interface is one too but is managed and does
  // not. For routine types the level decides: 2 counts as plain and 3 as nested.
  for (const Real& c : std::vector<Real>{
           {"class", object(odt_class), true},
           {"COM interface (managed)", object(odt_interfacecom), false},
           {"old-style object", object(odt_object), false},
           {"plain routine type", procvar({}, 2), true},
           {"method pointer", procvar({po_methodpointer}, 2), true},
           {"nested routine type", procvar({}, 3), false},
           {"static array", keep_def(carraydef->create(ctor_def_create{}, 0, 3, ansichar_or_new())), false},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.def->fits_integer_register(), c.integer);
    EXPECT_FALSE(c.def->fits_fpu_register());
  }

  std::unique_ptr<ttestdef> real(new ttestdef(floatdef));
  EXPECT_TRUE(real->fits_fpu_register());
  // The whole settings record is saved and put back, since the switch set below would otherwise
  // affect the tests that follow.
  const tsettings saved = active_settings;
  active_settings.module_switch_set.include(cs_fp_emulation);
  EXPECT_FALSE(real->fits_fpu_register());
  active_settings = saved;

  // Values that are pointers in disguise.
  tarraydef* dynamic_array = keep_def(carraydef->create(ctor_def_create{}, 0, -1, ansichar_or_new()));
  // The option is set by hand because `create` receives only the bounds, here 0 to -1, and the
  // element type.
  dynamic_array->array_options.include(ado_IsDynamicArray);
  tarraydef* static_array = keep_def(carraydef->create(ctor_def_create{}, 0, 3, ansichar_or_new()));
  tstringdef* ansi =
      keep_def(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false));
  tstringdef* short_string =
      keep_def(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, false));
  EXPECT_TRUE(dynamic_array->is_implicit_pointer_value());
  EXPECT_FALSE(static_array->is_implicit_pointer_value());
  EXPECT_TRUE(ansi->is_implicit_pointer_value());
  EXPECT_FALSE(short_string->is_implicit_pointer_value());
  EXPECT_TRUE(object(odt_interfacecorba)->is_implicit_pointer_value());
  EXPECT_FALSE(object(odt_dispinterface)->is_implicit_pointer_value());
  EXPECT_FALSE(real->is_implicit_pointer_value());
}

// ---------------------------------------------------------------------------
// Custom attribute lists

TEST_F(SymdefTest, AttributeListsRoundTripWithoutTheirTrees) {
  ttestsym* type_sym = unit_sym(typesym, "TMark");
  ttestdef* constructor = unit_def(procdef);
  struct Case {
    const char* name;
    // One number for each attribute, giving its argument count. `{2, 0, 5}` makes three
    // attributes, an empty vector a list without any, and a single -1 stands for no list.
    std::vector<int> argument_counts;  // -1: no list at all
    int32_t stored_count;
  };
  const std::vector<Case> cases = {
      {"nil list", {-1}, 0},
      {"list without attributes", {}, 0},
      {"one attribute without arguments", {0}, 1},
      {"three attributes", {2, 0, 5}, 3},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<trtti_attribute_list> list;
    if (c.argument_counts != std::vector<int>{-1}) {
      list = std::make_unique<trtti_attribute_list>();
      for (int count : c.argument_counts)
        trtti_attribute_list::add_attribute(list.get(), type_sym, constructor, nullptr,
                                            std::vector<tnode*>(static_cast<std::size_t>(count)));
    }
    // Encoding, writing and counting are static functions that take the list as an argument, so
    // they can be called for a definition that has none.
    trtti_attribute_list::encode_references(list.get());
    const std::string name = "attributes" + std::to_string(n++);
    {
      Tcompilerppufile file(path(name));
      ASSERT_TRUE(file.create_for_writing());
      trtti_attribute_list::write(list.get(), file);
      file.finish_entry(1);
      file.store_header();
      file.finish_and_close();
    }
    Tcompilerppufile file(path(name));
    ASSERT_TRUE(file.open_for_reading());
    ASSERT_EQ(file.next_entry(), 1);
    // The entry holds a count of four bytes and then twelve bytes for each attribute: two
    // references and the argument count. Three attributes make 4 + 36 = 40 bytes.
    EXPECT_EQ(file.entry_size(), 4 + 12 * c.stored_count);
    std::unique_ptr<trtti_attribute_list> back(trtti_attribute_list::load(file));
    EXPECT_FALSE(file.error);
    // A stored count of 0 is loaded as no list. A missing list and an empty one therefore cannot
    // be told apart after loading.
    if (c.stored_count == 0) {
      EXPECT_EQ(back, nullptr);
      continue;
    }
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->is_bound);
    trtti_attribute_list::resolve_references(back.get());
    ASSERT_EQ(trtti_attribute_list::attribute_count(back.get()), c.stored_count);
    for (int32_t i = 0; i < c.stored_count; ++i) {
      const trtti_attribute* attribute = back->attributes->item_at(i);
      EXPECT_EQ(attribute->attribute_type_sym, type_sym);
      EXPECT_EQ(attribute->attribute_constructor, constructor);
      EXPECT_EQ(attribute->constructor_call, nullptr);
      EXPECT_EQ(attribute->arguments.size(),
                static_cast<std::size_t>(c.argument_counts[static_cast<std::size_t>(i)]));
    }
  }
}

// The argument trees are entries of their own behind the owner's entry. Writing and loading must
// go through the attributes in the same order, because nothing but the stored argument counts says
// which tree belongs to which attribute.
TEST_F(SymdefTest, AttributeArgumentsFollowTheOwnersEntry) {
  auto list = std::make_unique<trtti_attribute_list>();
  trtti_attribute_list::add_attribute(list.get(), nullptr, nullptr, value_node(0),
                                      {value_node(1), value_node(2)});
  trtti_attribute_list::add_attribute(list.get(), nullptr, nullptr, nullptr, {});
  trtti_attribute_list::add_attribute(list.get(), nullptr, nullptr, nullptr, {value_node(3)});
  trtti_attribute_list::encode_references(list.get());
  {
    Tcompilerppufile file(path("arguments"));
    ASSERT_TRUE(file.create_for_writing());
    trtti_attribute_list::write(list.get(), file);
    // The owner's entry has to be finished before the trees are written, since each of them starts
    // an entry of its own.
    file.finish_entry(1);
    trtti_attribute_list::write_arguments(list.get(), file);
    trtti_attribute_list::write_arguments(nullptr, file);  // nothing
    file.store_header();
    file.finish_and_close();
  }
  Tcompilerppufile file(path("arguments"));
  ASSERT_TRUE(file.open_for_reading());
  ASSERT_EQ(file.next_entry(), 1);
  std::unique_ptr<trtti_attribute_list> back(trtti_attribute_list::load(file));
  trtti_attribute_list::load_arguments(back.get(), file);
  trtti_attribute_list::load_arguments(nullptr, file);  // nothing
  EXPECT_FALSE(file.error);
  // Reaching the end mark shows that exactly the three stored trees were read: two for the first
  // attribute, none for the second and one for the third.
  EXPECT_EQ(file.next_entry(), entry_number_end);
  ASSERT_EQ(trtti_attribute_list::attribute_count(back.get()), 3);
  const auto& first = back->attributes->item_at(0)->arguments;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(node_value(first[0]), 1);
  EXPECT_EQ(node_value(first[1]), 2);
  EXPECT_TRUE(back->attributes->item_at(1)->arguments.empty());
  EXPECT_EQ(node_value(back->attributes->item_at(2)->arguments[0]), 3);
  // The constructor call was set to a tree with value 0 but is not written, so it is null after
  // loading.
  EXPECT_EQ(back->attributes->item_at(0)->constructor_call, nullptr);

  // No list is allowed and means nothing to do, but a list object without attributes is an
  // internal error here, because loading never produces one.
  trtti_attribute_list empty;
  expect_internal_error(2019071101, [&] { trtti_attribute_list::load_arguments(&empty, file); });
}

// Writes one attribute by hand with an argument count that is negative or far beyond the entry.
// The loader must report the error and must not make room for that many arguments.
TEST_F(SymdefTest, DamagedAttributeCounts) {
  for (int32_t count : {-1, 0x7FFFFFFF}) {
    SCOPED_TRACE(count);
    {
      Tcompilerppufile file(path("counts"));
      ASSERT_TRUE(file.create_for_writing());
      file.write_int32(1);
      tderef none;
      none.data_index = 0;
      file.write_deref(none);
      file.write_deref(none);
      file.write_int32(count);
      file.finish_entry(1);
      file.store_header();
      file.finish_and_close();
    }
    Tcompilerppufile file(path("counts"));
    ASSERT_TRUE(file.open_for_reading());
    ASSERT_EQ(file.next_entry(), 1);
    std::unique_ptr<trtti_attribute_list> back(trtti_attribute_list::load(file));
    EXPECT_TRUE(file.error);
    // The list comes back even though the read failed, and the caller has to free it. Its
    // attribute has no arguments, so nothing tries to load trees for the false count.
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->attributes->item_at(0)->arguments.empty());
  }
}

// Binding moves a pending list to a definition. On success the pending pointer is cleared and the
// target owns the list; when it fails, both lists stay with their holders.
TEST_F(SymdefTest, BindingPendingAttributes) {
  trtti_attribute_list* pending = nullptr;
  trtti_attribute_list* target = nullptr;
  trtti_attribute_list::bind_pending(pending, target);  // nothing pending
  EXPECT_EQ(target, nullptr);

  pending = new trtti_attribute_list;
  trtti_attribute_list::add_attribute(pending, nullptr, nullptr, nullptr, {});
  trtti_attribute_list::add_attribute(pending, nullptr, nullptr, nullptr, {});
  trtti_attribute_list* const list = pending;
  trtti_attribute_list::bind_pending(pending, target);
  EXPECT_EQ(pending, nullptr);
  EXPECT_EQ(target, list);
  EXPECT_TRUE(target->is_bound);

  trtti_attribute_list* another = new trtti_attribute_list;
  // The target already has a list, which would be lost if it were replaced.
  expect_internal_error(2019071001, [&] { trtti_attribute_list::bind_pending(another, target); });
  trtti_attribute_list* none = nullptr;
  trtti_attribute_list* bound = target;
  // `bound` is a second pointer to the list that `target` owns. Binding it again is refused, as
  // two owners would each free it.
  expect_internal_error(2019071002, [&] { trtti_attribute_list::bind_pending(bound, none); });
  delete another;
  delete target;
}

// Both the constructor call and the arguments have to be cloned. The tests compare the addresses
// first and then change the copy to 99, which must leave 11 in the original.
TEST_F(SymdefTest, CopyingAttributesMakesIndependentTrees) {
  ttestsym* type_sym = unit_sym(typesym, "TMark");
  trtti_attribute_list source;
  trtti_attribute_list::add_attribute(&source, type_sym, nullptr, value_node(10),
                                      {value_node(11)});
  trtti_attribute_list* target = nullptr;
  trtti_attribute_list::copy_into(&source, target);
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(target->is_bound);
  ASSERT_EQ(trtti_attribute_list::attribute_count(target), 1);
  trtti_attribute* copy = target->attributes->item_at(0);
  const trtti_attribute* original = source.attributes->item_at(0);
  EXPECT_EQ(copy->attribute_type_sym, type_sym);
  ASSERT_NE(copy->constructor_call, original->constructor_call);
  EXPECT_EQ(node_value(copy->constructor_call), 10);
  ASSERT_NE(copy->arguments[0], original->arguments[0]);
  static_cast<tvaluenode*>(copy->arguments[0])->value = 99;
  EXPECT_EQ(node_value(original->arguments[0]), 11);

  // Into an existing list, and from nothing.
  trtti_attribute_list::copy_into(&source, target);
  // Copying into an existing list adds to it, so the one attribute becomes two. With a null source
  // the target still gets an empty list that is marked as bound.
  EXPECT_EQ(trtti_attribute_list::attribute_count(target), 2);
  trtti_attribute_list* empty_target = nullptr;
  trtti_attribute_list::copy_into(nullptr, empty_target);
  ASSERT_NE(empty_target, nullptr);
  EXPECT_TRUE(empty_target->is_bound);
  EXPECT_EQ(trtti_attribute_list::attribute_count(empty_target), 0);
  delete empty_target;
  delete target;
}

// ---------------------------------------------------------------------------
// Placeholder definitions

TEST_F(SymdefTest, PlaceholderNamesInMessages) {
  module->in_interface = true;  // error definitions are registered where others would be
  std::unique_ptr<tforwarddef> forward(
      cforwarddef->create(ctor_def_create{}, "TLater", tfileposinfo{12, 3, 1, 0}));
  std::unique_ptr<tundefineddef> undefined(cundefineddef->create(ctor_def_create{}, false));
  terrordef* error = cerrordef->create(ctor_def_create{});
  loaded.emplace_back(error);

  struct Case {
    tdef* def;
    const char* name;
  };
  for (const Case& c : std::vector<Case>{{forward.get(), "unresolved forward to TLater"},
                                         {undefined.get(), "<undefined type>"},
                                         {error, "<erroneous type>"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.def->display_name(), c.name);
    EXPECT_EQ(c.def->qualified_type_name(), c.name);
    messages.clear();
    emit_message_2args(msg_type_incompatible_types_got_expected, c.def->qualified_type_name(),
                       "LongInt");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find(std::string("Incompatible types: got \"") + c.name +
                                    "\" expected \"LongInt\""),
              std::string::npos)
        << messages[0].text;
  }
  EXPECT_EQ(error->param_mangle_text(), "error");
  EXPECT_EQ(error->mangled_type_name(), "error");
  EXPECT_EQ(error->byte_size(), 1);
  // The error definition is the first one registered in this module, so it has id 0. The other two
  // took no index although they were created before it.
  EXPECT_EQ(error->def_id, 0);
  EXPECT_EQ(undefined->def_id, -2);  // made without registration
  EXPECT_EQ(forward->def_id, -2);    // never registered

  // The name is kept as written, cut to 255 characters.
  std::unique_ptr<tforwarddef> long_name(
      cforwarddef->create(ctor_def_create{}, std::string(300, 'q'), tfileposinfo{}));
  EXPECT_EQ(long_name->display_name(), "unresolved forward to " + std::string(255, 'q'));

  // The copy must take over both the name and the position, so that a later message about it can
  // still point to the place where the forward type was declared.
  std::unique_ptr<tstoreddef> copy(forward->duplicate());
  auto* forward_copy = dynamic_cast<tforwarddef*>(copy.get());
  ASSERT_NE(forward_copy, nullptr);
  EXPECT_NE(forward_copy, forward.get());
  EXPECT_EQ(forward_copy->forward_name, "TLater");
  EXPECT_EQ(forward_copy->forward_position, (tfileposinfo{12, 3, 1, 0}));

  Tcompilerppufile file(path("error"));
  file.crc_only = true;
  ASSERT_TRUE(file.create_for_writing());
  // An error definition must never reach a unit file, even when only the checksums are computed.
  expect_internal_error(200411063, [&] { error->write_to_unit_file(file); });
}

// Definitions are made through a class variable, so a target can install a class of its own.
// Duplicating a kind that cannot be copied makes an error definition, which here has to be of the
// installed class.
TEST_F(SymdefTest, ClassReferenceVariablesMakeTheInstalledClass) {
  class tcpuerrordef : public terrordef {
  public:
    explicit tcpuerrordef(ctor_def_create tag) : terrordef(tag) {}
  };
  static const TClassOf<tcpuerrordef, terrordefclass> cpu_class;
  const terrordefclass* saved = cerrordef;
  // The variable must be set back below, because it would otherwise go on making the local class
  // in the tests that follow.
  cerrordef = &cpu_class;
  std::unique_ptr<ttestdef> def(new ttestdef);
  std::unique_ptr<tstoreddef> copy(def->duplicate());
  EXPECT_NE(dynamic_cast<tcpuerrordef*>(copy.get()), nullptr);
  cerrordef = saved;
}

// ---------------------------------------------------------------------------
// Object-kind tests

TEST_F(SymdefTest, ObjectKindTests) {
  using test_fn = bool (*)(const tdef*);
  struct Row {
    const char* name;
    test_fn test;
    // The kinds for which the test must answer true. The loop tries every object kind, so a kind
    // that is not listed here is checked to give false.
    std::set<tobjecttyp> kinds;
  };
  const std::vector<Row> rows = {
      {"is_com_interface_def", is_com_interface_def, {odt_interfacecom}},
      {"is_com_or_dispinterface_def",
       is_com_or_dispinterface_def,
       {odt_interfacecom, odt_dispinterface}},
      {"is_interface_like_def",
       is_interface_like_def,
       {odt_interfacecom, odt_interfacecorba, odt_dispinterface, odt_objcprotocol,
        odt_interfacejava, odt_objccategory}},
      {"is_corba_interface_def", is_corba_interface_def, {odt_interfacecorba}},
      {"is_pascal_interface_def", is_pascal_interface_def, {odt_interfacecom, odt_interfacecorba}},
      {"is_dispinterface_def", is_dispinterface_def, {odt_dispinterface}},
      {"is_class_def", is_class_def, {odt_class}},
      {"is_object_def", is_object_def, {odt_object}},
      {"is_cpp_class_def", is_cpp_class_def, {odt_cppclass}},
      {"is_objc_class_def", is_objc_class_def, {odt_objcclass}},
      {"is_helper_def", is_helper_def, {odt_helper}},
      {"is_objc_protocol_def", is_objc_protocol_def, {odt_objcprotocol}},
      {"is_objc_category_def", is_objc_category_def, {odt_objccategory}},
      {"is_objc_class_or_protocol_def",
       is_objc_class_or_protocol_def,
       {odt_objcclass, odt_objcprotocol}},
      {"is_objc_protocol_or_category_def",
       is_objc_protocol_or_category_def,
       {odt_objcprotocol, odt_objccategory}},
      {"is_any_helper_def", is_any_helper_def, {odt_helper, odt_objccategory}},
      {"is_class_or_pascal_interface_def",
       is_class_or_pascal_interface_def,
       {odt_class, odt_interfacecom, odt_interfacecorba}},
      {"is_class_interface_or_objc_def",
       is_class_interface_or_objc_def,
       {odt_class, odt_interfacecom, odt_interfacecorba, odt_objcclass, odt_objcprotocol}},
      {"is_reference_object_def",
       is_reference_object_def,
       {odt_class, odt_interfacecom, odt_interfacecorba, odt_objcclass, odt_objcprotocol,
        odt_javaclass, odt_interfacejava}},
      {"is_class_or_interface_any_def",
       is_class_or_interface_any_def,
       {odt_class, odt_interfacecom, odt_interfacecorba, odt_objcclass, odt_objcprotocol,
        odt_javaclass, odt_interfacejava, odt_dispinterface}},
      {"is_class_object_or_interface_def",
       is_class_object_or_interface_def,
       {odt_class, odt_object, odt_interfacecom, odt_interfacecorba}},
      {"is_class_or_any_interface_def",
       is_class_or_any_interface_def,
       {odt_class, odt_interfacecom, odt_interfacecorba, odt_dispinterface}},
      {"is_implicitly_dereferenced_def",
       is_implicitly_dereferenced_def,
       {odt_class, odt_interfacecom, odt_interfacecorba, odt_dispinterface, odt_objcclass,
        odt_objcprotocol, odt_helper, odt_javaclass, odt_interfacejava}},
      {"is_class_or_object_def", is_class_or_object_def, {odt_class, odt_object}},
      {"is_java_class_def", is_java_class_def, {odt_javaclass}},
      {"is_java_interface_def", is_java_interface_def, {odt_interfacejava}},
      {"is_java_class_or_interface_def",
       is_java_class_or_interface_def,
       {odt_javaclass, odt_interfacejava}},
  };
  // Holds one definition for each kind, in the order of the enumeration, so that the kind can be
  // used directly as the index.
  std::vector<tobjectdef*> defs;
  for (int k = odt_none; k <= odt_interfacejava; ++k)
    defs.push_back(keep_def(
        cobjectdef->create(ctor_def_create{}, static_cast<tobjecttyp>(k), "T", nullptr, false)));
  std::unique_ptr<ttestdef> record(new ttestdef(recorddef));
  std::unique_ptr<ttestdef> pointer(new ttestdef(pointerdef));
  // An object definition whose kind is unknown answers like a non-object.
  std::unique_ptr<ttestdef> unknown(new ttestdef(objectdef));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int k = odt_none; k <= odt_interfacejava; ++k)
      EXPECT_EQ(row.test(defs[static_cast<std::size_t>(k)]),
                row.kinds.count(static_cast<tobjecttyp>(k)) != 0)
          << "kind " << k;
    // Null, a record and a pointer are valid questions and must give false, so callers need not
    // check the definition before asking.
    EXPECT_FALSE(row.test(nullptr));
    EXPECT_FALSE(row.test(record.get()));
    EXPECT_FALSE(row.test(pointer.get()));
    EXPECT_FALSE(row.test(unknown.get()));
  }

  // An Objective-C class marked as class helper counts as a category.
  tobjectdef* objc_class = defs[odt_objcclass];
  // The mark is set only after the table of kinds has been checked, since it changes the answers
  // for this object. It now counts as a category and, through that, as a helper and
  // interface-like, while it still is an Objective-C class.
  objc_class->object_options.include(oo_is_classhelper);
  EXPECT_TRUE(is_objc_category_def(objc_class));
  EXPECT_TRUE(is_interface_like_def(objc_class));
  EXPECT_TRUE(is_any_helper_def(objc_class));
  EXPECT_TRUE(is_objc_protocol_or_category_def(objc_class));
  EXPECT_TRUE(is_objc_class_def(objc_class));
  // The same option on an ordinary class must not make it a category; the object kind has to match
  // too.
  defs[odt_class]->object_options.include(oo_is_classhelper);
  EXPECT_FALSE(is_objc_category_def(defs[odt_class]));

  // Class references, records, counted arrays and strings.
  auto class_ref_to = [&](tobjectdef* target) {
    return keep_def(cclassrefdef->create(ctor_def_create{}, target));
  };
  // Class references are judged by the class they refer to. A reference to a Java class is no
  // Objective-C reference, and a class definition itself is no reference at all.
  tclassrefdef* objc_ref = class_ref_to(objc_class);
  tclassrefdef* java_ref = class_ref_to(defs[odt_javaclass]);
  tclassrefdef* class_ref = class_ref_to(defs[odt_class]);
  EXPECT_TRUE(is_objc_class_ref_def(objc_ref));
  EXPECT_FALSE(is_objc_class_ref_def(java_ref));
  EXPECT_TRUE(is_java_class_ref_def(java_ref));
  EXPECT_FALSE(is_java_class_ref_def(class_ref));
  EXPECT_FALSE(is_objc_class_ref_def(objc_class));  // not a class reference
  EXPECT_FALSE(is_objc_class_ref_def(nullptr));
  EXPECT_TRUE(is_record_def(record.get()));
  EXPECT_FALSE(is_record_def(defs[odt_object]));

  tarraydef* dynarray = keep_def(carraydef->create(ctor_def_create{}, 0, -1, ansichar_or_new()));
  dynarray->array_options.include(ado_IsDynamicArray);
  tarraydef* static_array = keep_def(carraydef->create(ctor_def_create{}, 0, 1, ansichar_or_new()));
  tstringdef* unicode =
      keep_def(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
  tstringdef* short_string =
      keep_def(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, false));
  EXPECT_TRUE(is_counted_array_or_string_def(dynarray));
  EXPECT_TRUE(is_counted_array_or_string_def(unicode));
  EXPECT_FALSE(is_counted_array_or_string_def(static_array));
  EXPECT_FALSE(is_counted_array_or_string_def(short_string));
  EXPECT_FALSE(is_counted_array_or_string_def(nullptr));

  // Records are passed by reference on the Java virtual machine targets.
  EXPECT_FALSE(is_implicitly_dereferenced_def(record.get()));
  // The answer for records depends on the target system at the time of the call, so the same
  // definition gives a different result once the system is changed.
  target_info.system = system_jvm_java32;
  EXPECT_TRUE(is_implicitly_dereferenced_def(record.get()));
  target_info.system = system_wasm32_wasip1;
  EXPECT_FALSE(float_in_vector_registers(nullptr));
}

// ---------------------------------------------------------------------------
// The table of standard types

TEST_F(SymdefTest, StandardTypeTableHasEverySlot) {
  // Both the constant and the real size of the array are checked, because loops run up to the
  // constant while the named variables refer to elements of the array.
  EXPECT_EQ(global_def_slot_count, 108);
  EXPECT_EQ(std::size(global_def_slots), 108u);
  struct Alias {
    tdef** slot;
    int index;
    const char* internal_name;
  };
  // The named variables are other names for array elements. Comparing addresses shows this
  // directly: `longint_def`, for instance, must be element 30. Moving a slot without its name
  // would be noticed here.
  const std::vector<Alias> aliases = {
      {&void_pointer, 0, "void_pointer"},
      {&char_pointer, 1, "char_pointer"},
      {&code_pointer, 3, ""},
      {&second_code_pointer, 4, ""},
      {&parentfp_void_pointer, 5, "parentfp_void_pointer"},
      {&wasm_void_externref, 6, "wasm_void_externref"},
      {&undefined_def, 7, "undefined"},
      {&void_def, 10, "void"},
      {&system_char_def, 13, ""},
      {&qwordbool_def, 22, "qwordbool"},
      {&longint_def, 30, "longint"},
      {&int128_def, 40, "int128"},
      {&s64currency_def, 45, "s64currency"},
      {&unicodestring_def, 50, "unicodestring"},
      {&hresult_def, 56, "HRESULT"},
      {&olevariant_def, 59, "olevariant"},
      {&native_sint_def, 60, ""},
      {&size_sint_def, 67, ""},
      {&codeptr_sint_def, 71, ""},
      {&vtbl_ptr_type_def, 72, "__vtbl_ptr_type"},
      {&pvmt_def, 74, "pvmt"},
      {&tobject_def, 76, ""},
      {&texceptaddr_def, 82, ""},
      {&objc_pclass_def, 83, ""},
      {&objc_object_def, 87, ""},
      {&ns_fast_enumeration_state_def, 90, ""},
      {&java_jlobject_def, 91, ""},
      {&java_base_procvar_def, 100, ""},
      {&reserved_107_def, 107, ""},
  };
  for (const Alias& a : aliases) {
    EXPECT_EQ(a.slot, &global_def_slots[a.index]) << a.index;
    EXPECT_STREQ(global_def_slot_names[a.index], a.internal_name) << a.index;
  }
  // Every slot has a distinct internal name or none.
  std::set<std::string> names;
  int named = 0;
  for (const char* name : global_def_slot_names) {
    ASSERT_NE(name, nullptr);
    if (*name == '\0') continue;
    // 60 of the 108 slots have an internal name. The set refuses a name that is already in it, so
    // two slots sharing one would fail.
    ++named;
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  EXPECT_EQ(named, 60);

  std::unique_ptr<ttestdef> def(new ttestdef);
  // Every slot gets the same definition, so clearing can be checked slot by slot. Clearing sets
  // the pointers to null and does not free anything, as the slots do not own what they point to.
  for (tdef*& slot : global_def_slots) slot = def.get();
  clear_global_def_slots();
  for (int i = 0; i < global_def_slot_count; ++i) EXPECT_EQ(global_def_slots[i], nullptr) << i;
}

TEST_F(SymdefTest, SlotsFilledFromOtherSlots) {
  std::vector<std::unique_ptr<ttestdef>> defs;
  // The slot receives the address of the definition, not of the vector element, so it stays valid
  // when the vector grows. Replaced definitions remain in `defs` until the test ends.
  auto make = [&](tdef*& slot, int32_t size) {
    defs.emplace_back(new ttestdef);
    defs.back()->stored_size = size;
    slot = defs.back().get();
  };
  make(word_def, 2);
  make(smallint_def, 2);
  make(ulong_def, 4);
  make(longint_def, 4);
  make(qword_def, 8);
  make(int64_def, 8);

  // Fills slots 60 to 67 from the 4-byte and 8-byte types. They come in pairs of signed and
  // unsigned, except the last pair, which starts with the unsigned one: slot 66 is `ulong_def` and
  // slot 67 is `longint_def`.
  set_integer_alias_slots();
  const std::vector<tdef*> aliases = {longint_def, ulong_def, longint_def, ulong_def,
                                      int64_def,   qword_def, ulong_def,   longint_def};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(global_def_slots[60 + i], aliases[static_cast<std::size_t>(i)]);

  struct Case {
    int32_t pointer_size;
    tdef* unsigned_def;
    tdef* signed_def;
  };
  for (const Case& c : std::vector<Case>{
           {2, word_def, smallint_def}, {4, ulong_def, longint_def}, {8, qword_def, int64_def}}) {
    SCOPED_TRACE(c.pointer_size);
    // The size of `void_pointer` alone selects the integer types, so replacing that one slot is
    // enough to imitate a target with another pointer size.
    make(void_pointer, c.pointer_size);
    set_pointer_sized_integer_slots();
    EXPECT_EQ(ptr_uint_def, c.unsigned_def);
    EXPECT_EQ(ptr_sint_def, c.signed_def);
    EXPECT_EQ(codeptr_uint_def, c.unsigned_def);
    EXPECT_EQ(codeptr_sint_def, c.signed_def);
    set_code_pointer_slots();
    EXPECT_EQ(code_pointer, void_pointer);
    EXPECT_EQ(second_code_pointer, void_pointer);
  }
  // No integer type has three bytes, so there is nothing to choose. An unset `void_pointer` gives
  // the same internal error, which means that the slot has to be filled before this call.
  make(void_pointer, 3);
  expect_internal_error(2016100301, [] { set_pointer_sized_integer_slots(); });
  void_pointer = nullptr;
  expect_internal_error(2016100301, [] { set_pointer_sized_integer_slots(); });
}

// The standard types the system unit declares are found in its real
// interface table once it is loaded, and kept.
TEST_F(SymdefTest, SlotsLookedUpOnFirstUse) {
  EXPECT_EQ(demand_system_char_def(), nullptr);  // not loaded yet: asked again later
  EXPECT_EQ(demand_setjmp_result_def(), nullptr);

  // This module is a local object and frees its table and definitions at the end of the test body.
  // The slots must be emptied before that, which the last line does.
  tmodule system_module(nullptr, "SYSTEM", "", true);
  auto* system = new tglobalsymtable("System", system_module.unit_index);
  system_module.global_symtable = system;  // the module releases it
  torddef* chr = corddef->create(ctor_def_create{}, uchar, constexpr_from_int64(0),
                                 constexpr_from_int64(255), false);
  system->add_def(chr);
  system->add_symbol(ctypesym->create(ctor_sym_create{}, "Char", chr), false);
  torddef* jmp = corddef->create(ctor_def_create{}, s32bit, constexpr_from_int64(-2147483648LL),
                                 constexpr_from_int64(2147483647LL), false);
  system->add_def(jmp);
  // Routines the generated code calls are found under their exact names.
  tprocsym* setjmp_sym = cprocsym->create(ctor_sym_create{}, "$zek_setjmp");
  system->add_symbol(setjmp_sym, false);
  auto* setjmp_routine = new tprocdef(1, false);
  system->add_def(setjmp_routine);
  // The slot is filled with the result type of the routine, so the routine needs both a return
  // type and a place among the overloads of its symbol.
  setjmp_routine->return_def = jmp;
  setjmp_sym->overloads.append(setjmp_routine);
  system_unit_symtable = system;

  EXPECT_EQ(demand_system_char_def(), chr);
  EXPECT_EQ(demand_setjmp_result_def(), jmp);
  // A type that the system unit does not declare gives null without a message. The caller has to
  // deal with that case.
  EXPECT_EQ(demand_tcustomattribute_def(), nullptr);  // not declared: no message
  EXPECT_TRUE(messages.empty());
  // Kept once found, even when the table goes.
  system_unit_symtable = nullptr;
  EXPECT_EQ(demand_system_char_def(), chr);
  EXPECT_EQ(demand_setjmp_result_def(), jmp);
  clear_global_def_slots();
}

// A unit's interface table on the scope stack, named as the unit.
class UnitTypesTest : public SymdefTest {
protected:
  // The stack is installed after the base `SetUp`, which sets the global to null and would undo it
  // the other way round.
  void SetUp() override {
    SymdefTest::SetUp();
    symtable_stack = &stack;
  }
  void TearDown() override {
    // The stack is emptied while its tables still exist, since the base `TearDown` releases them.
    stack.clear();
    SymdefTest::TearDown();
  }
  // The unit is found by its table's name on the scope stack, so tests choose the name under which
  // the code looks for it.
  tglobalsymtable* unit_on_stack(const std::string& name) {
    auto* table = keep(new tglobalsymtable(name, module->unit_index));
    stack.push(table);
    return table;
  }
  tdef* declare_type(TSymtable* table, const std::string& name) {
    auto* def = new ttestdef;
    table->add_def(def);
    // Symbol and definition have to point to each other, and both go into the table. The lookup
    // goes by the symbol's name and returns its definition.
    def->type_symbol = ctypesym->create(ctor_sym_create{}, name, def);
    table->add_symbol(def->type_symbol, false);
    return def;
  }
  TSymtablestack stack;
};

// The five types are bound to slots 83 to 87 in the order of the names, so `POBJC_CLASS` goes to
// 83 and `OBJC_OBJECT` to 87.
TEST_F(UnitTypesTest, ObjectiveCBaseTypes) {
  const std::vector<std::string> names = {"POBJC_CLASS", "POBJC_SUPER", "ID", "SEL", "OBJC_OBJECT"};
  tglobalsymtable* objc = unit_on_stack("OBJC");
  std::vector<tdef*> types;
  for (const std::string& name : names) types.push_back(declare_type(objc, name));
  bind_objc_base_types();
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(global_def_slots[83 + i], types[static_cast<std::size_t>(i)]);

  // One type is taken away and the binding repeated. These types are required, so a missing one
  // ends the compilation with a message that names the type and the unit.
  objc->remove_symbol(objc->find_symbol("SEL"));
  messages.clear();
  EXPECT_THROW(bind_objc_base_types(), ECompilerAbort);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().text.find("Cannot find type \"SEL\" in unit \"OBJC\""),
            std::string::npos)
      << messages.back().text;
}

// The name of the unit to search depends on the target system. Only `COCOAALL` is on the stack, so
// the iOS target finds nothing and the other target finds both types.
TEST_F(UnitTypesTest, CocoaTypes) {
  tglobalsymtable* cocoa = unit_on_stack("COCOAALL");
  tdef* protocol = declare_type(cocoa, "NSFastEnumerationProtocol");
  tdef* state = declare_type(cocoa, "NSFastEnumerationState");

  // Not found in the iOS unit: both stay nil, silently, and are looked up
  // again next time.
  target_info.system = system_aarch64_ios;
  messages.clear();
  bind_cocoa_types();
  EXPECT_EQ(ns_fast_enumeration_protocol_def, nullptr);
  EXPECT_EQ(ns_fast_enumeration_state_def, nullptr);
  EXPECT_TRUE(messages.empty());

  target_info.system = system_wasm32_wasip1;
  bind_cocoa_types();
  EXPECT_EQ(ns_fast_enumeration_protocol_def, protocol);
  EXPECT_EQ(ns_fast_enumeration_state_def, state);
  // Found the first time: not looked up again.
  stack.clear();
  bind_cocoa_types();
  EXPECT_EQ(ns_fast_enumeration_protocol_def, protocol);
  EXPECT_EQ(ns_fast_enumeration_state_def, state);
}

}  // namespace
