// Records of the compiler's unit file: stored references with their paths
// in the reference data, compact positions, GUIDs, constant-expression
// integers, property access lists, assembler-symbol placeholders, and the
// read error that ends a compile.

#include "symbols/symppu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/ccrc.h"
#include "base/clists.h"
#include "base/comphook.h"
#include "base/cstores.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/support/files.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// The bytes of a module's reference data.
std::string data_bytes(tmodule* module) {
  tdynamicarray& data = *module->deref_data;
  std::string bytes(data.byte_size(), '\0');
  data.set_position(0);
  data.read_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// Three units loaded in order, each with its interface table; the first is
// being compiled.  The symbols and definitions the tests store references
// to are real ones of these tables, registered with their own unit.
class SymPpuTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zek-symppu-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    unit1 = loaded("UNIT1");
    unit2 = loaded("UNIT2");
    unit3 = loaded("UNIT3");
    current_module = unit1;
    unit1->grow_unit_maps();
  }
  void TearDown() override {
    current_module = nullptr;
    // Freeing the list frees the modules, and with them their tables.
    delete loaded_units;
    loaded_units = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string path(const char* name) const { return (folder / name).string(); }

  static tmodule* loaded(const std::string& name) {
    auto* module = new tmodule(nullptr, name, "", true);
    add_to_loaded_modules(module);
    module->global_symtable = new tglobalsymtable(name, module->unit_index);
    return module;
  }

  // Registers the entry with its unit, as that unit's compile would, at
  // that id (the slots before it stay nil) or at the next free one.
  template <class T>
  static T* registered(tmodule* unit, T* entry, int32_t id = -1) {
    tsavedglobal<tmodule*> compiling(current_module, unit);
    TZEObjectList& list = std::is_base_of_v<tsym, T> ? *unit->sym_list : *unit->def_list;
    while (list.count() < id) list.append(nullptr);
    entry->register_with_module();
    return entry;
  }
  // A label symbol in the unit's interface table, not registered yet.
  static tlabelsym* symbol_in(tmodule* unit, const char* name) {
    tlabelsym* sym = clabelsym->create(ctor_sym_create{}, name);
    unit->global_symtable->add_symbol(sym, false);
    return sym;
  }
  // An ordinal type in the unit's interface table, not registered yet.
  static torddef* definition_in(tmodule* unit) {
    auto* def = new torddef(ctor_def_create{}, s32bit, constexpr_from_int64(0),
                            constexpr_from_int64(9), false);
    unit->global_symtable->add_def(def);
    return def;
  }

  // The data of the first entry of a unit file.
  std::string first_entry_data(const std::string& name) {
    const std::string file = read_file(name);
    int32_t size;
    std::memcpy(&size, file.data() + 40, 4);
    return file.substr(46, static_cast<size_t>(size));
  }

  std::filesystem::path folder;
  tmodule* unit1 = nullptr;
  tmodule* unit2 = nullptr;
  tmodule* unit3 = nullptr;
  tsavedglobal<TLinkedList*> saved_loaded_units{loaded_units, new TLinkedList};
  tsavedglobal<tmodule*> saved_current_module{current_module};
  // The catalogue with the verbosity as it was, the lines shown and the
  // internal errors.
  tmessagecapture capture{false};
};

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST_F(SymPpuTest, ReferencePathsHaveTheirExactBytes) {
  tlabelsym* symbol = registered(unit1, symbol_in(unit1, "L"), 5);
  torddef* definition = registered(unit1, definition_in(unit1), 0x0102);
  torddef* foreign = registered(unit3, definition_in(unit3), 7);
  tlabelsym* foreign_symbol = registered(unit2, symbol_in(unit2, "M"), 300);
  ASSERT_EQ(symbol->sym_id, 5);
  ASSERT_EQ(definition->def_id, 0x0102);
  ASSERT_EQ(foreign->def_id, 7);
  ASSERT_EQ(foreign_symbol->sym_id, 300);
  struct Case {
    const char* what;
    TZEObject* object;
    std::string path;
  };
  const Case cases[] = {
      {"nil", nullptr, bytes({1, 0})},
      {"symbol of this unit", symbol, bytes({5, 2, 0, 0, 0, 5})},
      {"definition of this unit", definition, bytes({5, 3, 0, 0, 1, 2})},
      {"definition of another unit", foreign, bytes({8, 1, 0, 0, 3, 0, 0, 0, 7})},
      {"symbol of a second unit", foreign_symbol, bytes({8, 1, 0, 1, 2, 0, 0, 1, 44})},
      {"first unit again, same map index", foreign, bytes({8, 1, 0, 0, 3, 0, 0, 0, 7})},
  };
  std::vector<tderef> refs;
  std::string expected_data;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tderef ref;
    ref.encode_object(c.object);
    EXPECT_EQ(ref.data_index, static_cast<int32_t>(expected_data.size()));
    expected_data += c.path;
    refs.push_back(ref);
  }
  EXPECT_EQ(data_bytes(unit1), expected_data);
  // The reference map holds the units in order of first reference.
  EXPECT_EQ(unit1->deref_map_count, 2);
  EXPECT_EQ(unit1->deref_map[0].module, unit3);
  EXPECT_EQ(unit1->deref_map[1].module, unit2);
  EXPECT_EQ(data_bytes(unit2), "");
  EXPECT_EQ(data_bytes(unit3), "");

  for (size_t i = 0; i < refs.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(refs[i].resolve_object(), cases[i].object);
  }
  // The typed forms answer nil for an object of the other class.
  EXPECT_EQ(refs[1].resolve_symbol(), symbol);
  EXPECT_EQ(refs[1].resolve_definition(), nullptr);
  EXPECT_EQ(refs[2].resolve_definition(), definition);
  EXPECT_EQ(refs[2].resolve_symbol(), nullptr);
}

// A unit loaded later and under another module id is still found: the path
// names the unit through the reference map, not through the module id.
TEST_F(SymPpuTest, ReferencesResolveThroughTheReferenceMap) {
  tderef ref;
  ref.encode_definition(registered(unit3, definition_in(unit3), 4));

  // As after reading the unit file: the map entry holds only the name, and
  // the unit is loaded again under a new module id, its definition read
  // back under the id it was written with.
  loaded_units->unlink_item(unit3);
  delete unit3;
  unit3 = nullptr;
  unit1->deref_map[0] = tderefmaprec{nullptr, "UNIT3"};
  tmodule* reloaded = loaded("UNIT3");
  ASSERT_NE(reloaded->unit_index, unit1->unit_index);
  torddef* reread = registered(reloaded, definition_in(reloaded), 4);
  ASSERT_EQ(reread->def_id, 4);
  EXPECT_EQ(ref.resolve_definition(), reread);
  EXPECT_EQ(unit1->deref_map[0].module, reloaded);
  EXPECT_EQ(ref.resolve_object(), reread);
}

TEST_F(SymPpuTest, UnregisteredObjectsAreRegisteredWhenEncoded) {
  tlabelsym* fresh_symbol = symbol_in(unit1, "Fresh");
  torddef* named_definition = definition_in(unit1);
  // Entered in the definition list for its name, not yet registered.
  EXPECT_EQ(named_definition->id_as_hex_text(), "00000000");
  EXPECT_EQ(named_definition->def_id, -3);
  for (int i = 0; i < 3; ++i) unit1->sym_list->append(nullptr);
  tderef a, b;
  a.encode_symbol(fresh_symbol);
  b.encode_object(named_definition);
  EXPECT_EQ(fresh_symbol->sym_id, 3);
  EXPECT_EQ(named_definition->def_id, 0);
  EXPECT_EQ(data_bytes(unit1), bytes({5, 2, 0, 0, 0, 3, 5, 3, 0, 0, 0, 0}));
  EXPECT_EQ(a.resolve_symbol(), fresh_symbol);
  EXPECT_EQ(b.resolve_object(), named_definition);
}

TEST_F(SymPpuTest, InconsistentReferencesAreInternalErrors) {
  // Registered while no module was current: no reference can name them.
  auto no_module_symbol = std::unique_ptr<tlabelsym>(clabelsym->create(ctor_sym_create{}, "X"));
  auto no_module_definition = std::unique_ptr<torddef>(new torddef(
      ctor_def_create{}, s32bit, constexpr_from_int64(0), constexpr_from_int64(1), false));
  {
    tsavedglobal<tmodule*> none(current_module, nullptr);
    no_module_symbol->register_with_module();
    no_module_definition->register_with_module();
  }
  ASSERT_EQ(no_module_symbol->sym_id, -1);
  ASSERT_EQ(no_module_definition->def_id, -1);
  expect_internal_error(2015102504, [&] { tderef().encode_object(no_module_symbol.get()); });
  expect_internal_error(2015102501,
                        [&] { tderef().encode_definition(no_module_definition.get()); });
  auto* error_definition = new terrordef(ctor_def_create{});
  unit1->global_symtable->add_def(error_definition);
  expect_internal_error(2024011501, [&] { tderef().encode_object(error_definition); });
  expect_internal_error(2024011501, [&] { tderef().encode_definition(error_definition); });
  TZEObject plain;
  expect_internal_error(2016090204, [&] { tderef().encode_object(&plain); });
  // None of them reached the reference data.
  EXPECT_EQ(data_bytes(unit1), "");

  tderef nil_ref;
  nil_ref.encode_object(nullptr);  // bytes 0, 1
  tdynamicarray& data = *unit1->deref_data;
  const uint32_t size_before = data.byte_size();
  expect_internal_error(200306067, [] { tderef().resolve_object(); });
  expect_internal_error(200310221, [] { tderef{100}.resolve_object(); });
  EXPECT_EQ(data.byte_size(), size_before);  // nothing was added to the data

  data.set_position(2);
  data.write_bytes(bytes({6, 2, 0}).data(), 3);  // claims 6 bytes, 2 present
  expect_internal_error(200310222, [] { tderef{2}.resolve_object(); });
  data.set_position(5);
  data.write_bytes(bytes({3, 0, 2, 0}).data(), 4);  // nil among other items
  expect_internal_error(200306232, [] { tderef{5}.resolve_object(); });
  data.set_position(9);
  data.write_bytes(bytes({3, 1, 0xFF, 0xFF}).data(), 4);  // a unit beyond the map
  expect_internal_error(200306231, [] { tderef{9}.resolve_object(); });

  // Without a current module there is no reference data at all.
  current_module = nullptr;
  expect_internal_error(200310221, [] { tderef().encode_object(nullptr); });
  expect_internal_error(200310221, [] { tderef{0}.resolve_object(); });
}

TEST_F(SymPpuTest, CompactPositionsHaveTheirExactBytes) {
  struct Case {
    uint16_t file;
    int32_t line;
    uint16_t column;
    std::string stored;
    int32_t line_back;
  };
  const Case cases[] = {
      {2, 70000, 300, bytes({0x18, 2, 1, 0x70, 0x11, 0x2C, 1}), 70000},
      {255, 255, 255, bytes({0, 255, 255, 255}), 255},
      {0, 0, 0, bytes({0, 0, 0, 0}), 0},
      {256, 256, 256, bytes({0x15, 0, 1, 0, 1, 0, 1}), 256},
      {1, 65535, 1, bytes({0x04, 1, 0xFF, 0xFF, 1}), 65535},
      {1, 16777215, 1, bytes({0x08, 1, 0xFF, 0xFF, 0xFF, 1}), 16777215},
      {1, 16777216, 1, bytes({0x0C, 1, 0, 0, 0, 1, 1}), 16777216},
      {65535, 2147483647, 65535,
       bytes({0x1D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF}), 2147483647},
      // A negative line is stored in one byte, its low byte.
      {3, -1, 4, bytes({0, 3, 0xFF, 4}), 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string name = path("pos.zaz");
    tfileposinfo pos;
    pos.fileindex = c.file;
    pos.line = c.line;
    pos.column = c.column;
    {
      Tcompilerppufile f(name);
      ASSERT_TRUE(f.create_for_writing());
      f.write_file_pos(pos);
      EXPECT_EQ(f.crc, 0u);  // positions stay out of the checksums
      f.finish_entry(1);
    }
    EXPECT_EQ(first_entry_data(name), c.stored);
    Tcompilerppufile r(name);
    ASSERT_TRUE(r.open_for_reading());
    ASSERT_EQ(r.next_entry(), 1);
    const tfileposinfo back = r.read_file_pos();
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.entry_exhausted());
    EXPECT_EQ(back.fileindex, c.file);
    EXPECT_EQ(back.line, c.line_back);
    EXPECT_EQ(back.column, c.column);
  }
}

TEST_F(SymPpuTest, ReferencesAndPositionsLeaveTheChecksumsAlone) {
  tderef ref;
  ref.encode_object(registered(unit1, symbol_in(unit1, "L")));
  Tcompilerppufile f(path("crc.zaz"));
  ASSERT_TRUE(f.create_for_writing());
  f.write_word(7);
  const uint32_t before = f.crc;
  f.write_deref(ref);
  f.write_file_pos(tfileposinfo{70000, 300, 2, 0});
  EXPECT_EQ(f.crc, before);
  EXPECT_EQ(f.indirect_crc, 0u);
  EXPECT_TRUE(f.do_crc);
  f.write_word(8);
  const uint16_t both[2] = {7, 8};
  EXPECT_EQ(f.crc, crc32_continue(0, both, 4));
  EXPECT_EQ(f.interface_crc, f.crc);
}

TEST_F(SymPpuTest, UnsetReferenceIsWrittenOnlyInChecksumOnlyMode) {
  Tcompilerppufile f(path("unset.zaz"));
  ASSERT_TRUE(f.create_for_writing());
  expect_internal_error(2019022201, [&] { f.write_deref(tderef{}); });
  EXPECT_TRUE(f.do_crc);
  f.finish_and_close();

  Tcompilerppufile only(path("unset-only.zaz"));
  only.crc_only = true;
  ASSERT_TRUE(only.create_for_writing());
  only.write_deref(tderef{});
  EXPECT_EQ(only.entry_index, 4);
  EXPECT_TRUE(capture.internal_errors.codes.empty());  // only the one of the real file
}

TEST_F(SymPpuTest, GuidsConstantsAndPlaceholdersRoundTrip) {
  const std::string name = path("values.zaz");
  tguid guid;
  guid.d1 = 0x11223344;
  guid.d2 = 0x5566;
  guid.d3 = 0x7788;
  for (int i = 0; i < 8; ++i) guid.d4[i] = static_cast<uint8_t>(0xA0 + i);
  const Tconstexprint negative = constexpr_from_int64(-5);
  const Tconstexprint huge = constexpr_from_qword(UINT64_MAX);
  {
    Tcompilerppufile f(name);
    ASSERT_TRUE(f.create_for_writing());
    f.write_guid(guid);
    f.write_const_int(negative);
    f.write_const_int(huge);
    f.write_asm_symbol(nullptr);
    f.finish_entry(1);
  }
  const std::string data = first_entry_data(name);
  ASSERT_EQ(data.size(), 16u + 9 + 9 + 4);
  EXPECT_EQ(data.substr(0, 16), bytes({0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77, 0xA0, 0xA1,
                                       0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
  EXPECT_EQ(data.substr(16, 9), bytes({1, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(data[25], 0);
  EXPECT_EQ(data.substr(34), std::string(4, '\0'));

  Tcompilerppufile r(name);
  ASSERT_TRUE(r.open_for_reading());
  ASSERT_EQ(r.next_entry(), 1);
  EXPECT_EQ(r.read_guid(), guid);
  const Tconstexprint n = r.read_const_int();
  EXPECT_TRUE(n.is_signed);
  EXPECT_EQ(n.svalue(), -5);
  const Tconstexprint h = r.read_const_int();
  EXPECT_FALSE(h.is_signed);
  EXPECT_EQ(h.value, UINT64_MAX);
  EXPECT_FALSE(h.overflow);
  EXPECT_EQ(r.read_asm_symbol(), nullptr);
  EXPECT_TRUE(r.entry_exhausted());
  r.check_read_error();  // nothing to report

  Tconstexprint overflowed = huge;
  overflowed.overflow = true;
  Tcompilerppufile w(path("overflow.zaz"));
  ASSERT_TRUE(w.create_for_writing());
  expect_internal_error(200706102, [&] { w.write_const_int(overflowed); });
}

TEST_F(SymPpuTest, PropertyAccessListsRoundTrip) {
  tlabelsym* field = registered(unit1, symbol_in(unit1, "F"), 1);
  torddef* index_type = registered(unit1, definition_in(unit1), 2);
  torddef* routine = registered(unit1, definition_in(unit1), 9);
  torddef* cast_type = registered(unit2, definition_in(unit2), 4);

  tpropaccesslist list;
  EXPECT_TRUE(list.is_empty());
  list.routine_def = routine;
  list.add_symbol_step(sl_load, field);
  list.add_index_step(sl_vec, constexpr_from_int64((int64_t{1} << 32) + 7), index_type);
  list.add_index_step(sl_vec, constexpr_from_int64(-3), index_type);
  list.add_type_step(sl_typeconv, cast_type);
  list.add_symbol_step(sl_subscript, field);
  EXPECT_EQ(list.first_step->sym_ref.data_index, -1);
  list.encode_refs();

  const std::string name = path("prop.zaz");
  {
    Tcompilerppufile f(name);
    ASSERT_TRUE(f.create_for_writing());
    f.write_prop_access_list(list);
    f.finish_entry(1);
  }
  const std::string data = first_entry_data(name);
  // routine ref, then (kind, ref) and (kind, int32, ref) steps, then 0
  ASSERT_EQ(data.size(), 4u + 5 + 9 + 9 + 5 + 5 + 1);
  EXPECT_EQ(data[4], sl_load);
  EXPECT_EQ(data.substr(10, 4), bytes({7, 0, 0, 0}));  // cut to 32 bits
  EXPECT_EQ(data.substr(19, 4), bytes({0xFD, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(data.back(), 0);

  Tcompilerppufile r(name);
  ASSERT_TRUE(r.open_for_reading());
  ASSERT_EQ(r.next_entry(), 1);
  std::unique_ptr<tpropaccesslist> back = r.read_prop_access_list();
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(r.entry_exhausted());
  EXPECT_EQ(back->routine_def, nullptr);
  back->resolve_refs();
  EXPECT_EQ(back->routine_def, routine);
  std::vector<tsltype> kinds;
  for (tpropaccesslistitem* s = back->first_step; s; s = s->next) kinds.push_back(s->kind);
  EXPECT_EQ(kinds, (std::vector<tsltype>{sl_load, sl_vec, sl_vec, sl_typeconv, sl_subscript}));
  const tpropaccesslistitem* vec = back->first_step->next;
  EXPECT_EQ(back->first_step->sym, field);
  EXPECT_EQ(vec->value.svalue(), 7);
  EXPECT_TRUE(vec->value.is_signed);
  EXPECT_EQ(vec->value_def, index_type);
  EXPECT_EQ(vec->next->value.svalue(), -3);
  EXPECT_EQ(vec->next->next->def, cast_type);
  EXPECT_EQ(back->last_step->sym, field);

  std::unique_ptr<tpropaccesslist> copy = back->make_copy();
  back->clear();
  EXPECT_TRUE(back->is_empty());
  EXPECT_EQ(back->routine_def, nullptr);
  EXPECT_EQ(copy->routine_def, routine);
  EXPECT_EQ(copy->last_step->kind, sl_subscript);
  EXPECT_EQ(copy->first_step->next->next->value.svalue(), -3);
}

TEST_F(SymPpuTest, PropertyAccessListReaderPassesOverNewerKinds) {
  const std::string name = path("newer.zaz");
  {
    Tcompilerppufile f(name);
    ASSERT_TRUE(f.create_for_writing());
    f.do_crc = false;
    f.write_int32(-1);
    f.write_byte(9);  // a kind this reader does not know, without operand
    f.write_byte(sl_call);
    f.write_int32(0);
    f.write_byte(0);
    f.finish_entry(1);
  }
  Tcompilerppufile r(name);
  ASSERT_TRUE(r.open_for_reading());
  ASSERT_EQ(r.next_entry(), 1);
  std::unique_ptr<tpropaccesslist> list = r.read_prop_access_list();
  EXPECT_FALSE(r.error);
  ASSERT_NE(list->first_step, nullptr);
  EXPECT_EQ(list->first_step, list->last_step);
  EXPECT_EQ(list->first_step->kind, sl_call);
  EXPECT_EQ(list->first_step->sym_ref.data_index, 0);
}

TEST_F(SymPpuTest, BadStepKindsAreInternalErrors) {
  tpropaccesslist list;
  list.add_symbol_step(sl_none, nullptr);
  expect_internal_error(2001102002, [&] { list.encode_refs(); });
  list.routine_def_ref.encode_object(nullptr);
  expect_internal_error(2001102001, [&] { list.resolve_refs(); });
  Tcompilerppufile f(path("bad.zaz"));
  ASSERT_TRUE(f.create_for_writing());
  expect_internal_error(2001102003, [&] { f.write_prop_access_list(list); });
}

// A loader that reads past the end of an entry learns it once, at the end,
// as the fatal message that stops the compile.
TEST_F(SymPpuTest, ReadErrorBecomesFatalMessage) {
  const std::string name = path("truncated.zaz");
  {
    Tcompilerppufile f(name);
    ASSERT_TRUE(f.create_for_writing());
    f.write_byte(2);
    f.finish_entry(1);
  }
  Tcompilerppufile r(name);
  ASSERT_TRUE(r.open_for_reading());
  ASSERT_EQ(r.next_entry(), 1);
  EXPECT_EQ(r.read_guid(), tguid{});
  EXPECT_EQ(r.read_deref().data_index, 0);
  EXPECT_TRUE(r.error);
  EXPECT_THROW(r.check_read_error(), ECompilerAbort);
  ASSERT_FALSE(capture.messages.empty());
  EXPECT_NE(capture.messages.messages.back().text.find("Error reading ZAZ-File"),
            std::string::npos);
}

TEST_F(SymPpuTest, FormatErrorsAreInternalErrors) {
  Tcompilerppufile f(path("format.zaz"));
  expect_internal_error(123456, [&] { f.raise_error(123456); });
}

}  // namespace
