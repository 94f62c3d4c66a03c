// Constant, enumeration, type, intrinsic and macro symbols: their entries
// in unit files, the types of string constants, the comparison of constant
// values, type symbols naming their definitions, the intrinsic index, and
// macro values.

#include "symbols/symconstsym.h"
#include "symbols/symdef_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symdef.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/symbol_files.h"

namespace {


// The least a symbol needs as its type: a kind and a size, without the data of a real definition
// of that kind.
class test_type : public tstoreddef {
public:
  test_type(tdeftyp kind, int64_t size) : tstoreddef(kind, false) { stored_size = size; }
};

// The caller owns the result and must give it back with dispose_widestring, which is why the tests
// hold it in a unique_ptr with that deleter. Units are appended as they are, so a surrogate pair
// counts as two.
tcompilerwidestring* wide(const std::vector<tcompilerwidechar>& units) {
  tcompilerwidestring* text = nullptr;
  new_widestring(text);
  for (tcompilerwidechar unit : units) widestring_append_char(text, unit);
  return text;
}

class SymConstSymTest : public ::testing::Test {
protected:
  void SetUp() override {
    init_symvar();
    // The test of a fatal message compares the whole line, number included, so numbers must be
    // shown and the message must not be masked.
    compile_status.verbosity_mask = vl_all;
    compile_status.error_limit = 10000;
    compile_status.show_message_numbers = true;
    module = new tmodule(nullptr, "TESTUNIT", "testunit.pas", true);
    current_module = module;
    interface_table = new tglobalsymtable("TESTUNIT", module->unit_index);
    implementation_table = new tstaticsymtable("TESTUNIT", module->unit_index);
    module->global_symtable = interface_table->share();
    module->local_symtable = implementation_table->share();
    int4 = type(orddef, 4);
    // Text constants without a given type become arrays of these two character types, so both must
    // exist before such a constant is created.
    ansichar_def = type(orddef, 1);
    widechar_def = type(orddef, 2);
    // The test's name is part of the folder, so different tests do not overwrite each other's
    // files. Whatever an interrupted run left behind is removed first.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("symconstsym_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }

  void TearDown() override {
    interface_table->release();
    implementation_table->release();
    // Symbols outside tables are freed by hand here, because the vector's own destructor would run
    // after the module is deleted.
    loose_syms.clear();
    current_module = nullptr;
    delete module;
    std::filesystem::remove_all(folder);
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  // Registration gives the definition an index in the module, by which a stored reference can find
  // it again. A loaded symbol therefore resolves to this same object, and the tests can compare
  // pointers.
  test_type* type(tdeftyp kind, int64_t size) {
    auto* def = new test_type(kind, size);
    interface_table->add_def(def);
    def->register_with_module();
    return def;
  }

  // Ownership depends on the table: a given table takes the symbol over, otherwise loose_syms
  // keeps it until TearDown. Either way the test must not delete the pointer it gets.
  template <class T, class Class, class... A>
  T* make(const Class* class_ref, TSymtable* table, A&&... args) {
    T* sym = class_ref->create(std::forward<A>(args)...);
    if (table != nullptr)
      table->add_symbol(sym, false);
    else
      loose_syms.emplace_back(sym);
    return sym;
  }

  void write_symbol(const std::string& name, tstoredsym* sym) { write_symbol_file(path(name), sym); }
  std::unique_ptr<tstoredsym> load_symbol(const std::string& name, uint8_t expected_entry) {
    return load_symbol_file(path(name), expected_entry);
  }
  template <class T>
  std::unique_ptr<T> round_trip(tstoredsym* sym, uint8_t entry) {
    // Each call overwrites the same file, which works because the loaded symbol no longer needs
    // it.
    return round_trip_symbol<T>(path("round_trip.zaz"), sym, entry);
  }

  // A unit file holding one constant entry written by hand: the common
  // part of a symbol, then the bytes the writer gives.
  void write_raw_constant(const std::string& name,
                          const std::function<void(Tcompilerppufile&)>& body) {
    // The symbol serves to supply the common part; its constnil value is not written. The
    // tstoredsym:: call below skips tconstsym's own writer, and body supplies what follows,
    // beginning with the kind byte. Closing the entry as ibconstsym makes the reader pick the
    // constant loader.
    tconstsym* sym = make<tconstsym>(cconstsym, implementation_table,
                                     ctor_sym_create_ordinal_pointer{}, "Raw", constnil, 0u,
                                     nullptr);
    sym->encode_references();
    Tcompilerppufile file(path(name));
    ASSERT_TRUE(file.create_for_writing());
    sym->tstoredsym::write_to_unit_file(file);
    body(file);
    sym->close_unit_file_entry(file, ibconstsym);
    file.store_header();
    file.finish_and_close();
  }

  tmodule* module = nullptr;
  tglobalsymtable* interface_table = nullptr;
  tstaticsymtable* implementation_table = nullptr;
  test_type* int4 = nullptr;
  std::vector<std::unique_ptr<tsym>> loose_syms;
  std::filesystem::path folder;

  // Both are initialised when the fixture is constructed, so they see the globals before SetUp
  // replaces them. The replacements belong to the interface table and end with it, so they must
  // not stay in the globals.
  tsavedglobal<tdef*> saved_ansichar{ansichar_def};
  tsavedglobal<tdef*> saved_widechar{widechar_def};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  // Refers into capture and so has to be declared after it.
  std::vector<trecordedmessage>& messages = capture.messages.messages;
};

// ---------------------------------------------------------------------------
// Start-up

TEST_F(SymConstSymTest, ClassReferencesAndLoadersAreInstalled) {
  EXPECT_EQ(cconstsym, &tconstsym_class);
  EXPECT_EQ(cenumsym, &tenumsym_class);
  EXPECT_EQ(ctypesym, &ttypesym_class);
  EXPECT_EQ(csyssym, &tsyssym_class);
  // The loader table starts at ibfirstsym, so an entry number must be lowered by it to become an
  // index.
  for (uint8_t entry : {ibtypesym, ibconstsym, ibenumsym, ibsyssym, ibmacrosym})
    EXPECT_NE(sym_entry_loaders[entry - ibfirstsym], nullptr) << int(entry);
}

// ---------------------------------------------------------------------------
// Constants

TEST_F(SymConstSymTest, ConstantEntriesRoundTrip) {
  test_type* real_type = type(floatdef, 8);
  test_type* set_type = type(setdef, 32);
  test_type* pointer_type = type(pointerdef, 4);
  test_type* guid_type = type(recorddef, 16);
  // Far below the range of a single, so a round trip through less than double precision would lose
  // it.
  const double real = -1.25e-300;
  tconstsetbytes set_bytes{};
  // The first and the last byte carry bits, so a set cut short or shifted is noticed.
  set_bytes[0] = 0x81;
  set_bytes[31] = 0x40;
  // The parts differ, so an exchange of fields or bytes shows up.
  const tguid guid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Four units for three characters: 0xD83D and 0xDE00 form one surrogate pair. The length checked
  // below is 4, so it counts units.
  std::unique_ptr<tcompilerwidestring, void (*)(tcompilerwidestring*)> wide_text(
      wide({0x48, 0x20AC, 0xD83D, 0xDE00}), [](tcompilerwidestring* s) { dispose_widestring(s); });
  // The explicit 6 is needed: built from the literal alone, the string would end at the zero
  // character after Hel.
  const std::string with_zero("Hel\0lo", 6);

  // make_symbol runs in the loop below, under the trace of its label. check gets the copy read
  // back from the file, after the comparisons common to the kinds.
  struct constant_case {
    const char* label;
    std::function<tconstsym*()> make_symbol;
    std::function<void(const tconstsym& loaded)> check;
  };
  const std::vector<constant_case> cases = {
      {"signed ordinal",
       [&] {
         return make<tconstsym>(cconstsym, implementation_table, ctor_sym_create_ordinal{}, "Neg",
                                constord, constexpr_from_int64(-5), int4);
       },
       [&](const tconstsym& c) {
         EXPECT_TRUE(c.value.ord_value.is_signed);
         EXPECT_EQ(c.value.ord_value.svalue(), -5);
         EXPECT_EQ(c.const_type, int4);
       }},
      {"unsigned ordinal",
       [&] {
         // Read as signed, these bits would be -16; the sign flag has to travel with the value.
         return make<tconstsym>(cconstsym, implementation_table, ctor_sym_create_ordinal{}, "Big",
                                constord, constexpr_from_qword(0xFFFFFFFFFFFFFFF0ull), int4);
       },
       [&](const tconstsym& c) {
         EXPECT_FALSE(c.value.ord_value.is_signed);
         EXPECT_EQ(c.value.ord_value.value, 0xFFFFFFFFFFFFFFF0ull);
       }},
      {"string with a zero character",
       [&] {
         return make<tconstsym>(cconstsym, implementation_table, ctor_sym_create_text{}, "S",
                                conststring, std::string_view(with_zero), int4);
       },
       [&](const tconstsym& c) {
         EXPECT_EQ(c.value.length, 6);
         EXPECT_EQ(c.text_value(), with_zero);
         // A zero follows the 6 counted characters, beyond the length, so the data can also be
         // read as a C string up to its first zero.
         EXPECT_EQ(static_cast<const char*>(c.value.data)[6], 0);
         EXPECT_EQ(c.const_type, int4);
       }},
      {"empty resource string",
       [&] {
         return make<tconstsym>(cconstsym, implementation_table, ctor_sym_create_text{}, "R",
                                constresourcestring, std::string_view(), int4);
       },
       [&](const tconstsym& c) {
         EXPECT_EQ(c.value.length, 0);
         EXPECT_EQ(c.text_value(), "");
       }},
      {"real",
       [&] {
         return make<tconstsym>(cconstsym, implementation_table, ctor_sym_create_with_data{},
                                "Eps", constreal, &real, real_type);
       },
       [&](const tconstsym& c) {
         EXPECT_EQ(c.real_value(), real);
         EXPECT_EQ(c.const_type, real_type);
       }},
      {"set",
       [&] {
         return make<tconstsym>(cconstsym, implementation_table, ctor_sym_create_with_data{},
                                "Digits", constset, set_bytes.data(), set_type);
       },
       [&](const tconstsym& c) { EXPECT_EQ(c.set_value(), set_bytes); }},
      {"pointer",
       [&] {
         return make<tconstsym>(cconstsym, implementation_table,
                                ctor_sym_create_ordinal_pointer{}, "Ptr", constpointer,
                                0xDEADBEEFu, pointer_type);
       },
       [&](const tconstsym& c) {
         EXPECT_EQ(c.value.pointer_value, 0xDEADBEEFu);
         EXPECT_EQ(c.const_type, pointer_type);
       }},
      {"nil",
       [&] {
         return make<tconstsym>(cconstsym, implementation_table,
                                ctor_sym_create_ordinal_pointer{}, "Nothing", constnil, 0u,
                                pointer_type);
       },
       [&](const tconstsym& c) { EXPECT_EQ(c.const_type, pointer_type); }},
      {"guid",
       [&] {
         return make<tconstsym>(cconstsym, implementation_table, ctor_sym_create_with_data{},
                                "IID", constguid, &guid, guid_type);
       },
       [&](const tconstsym& c) {
         EXPECT_EQ(std::memcmp(&c.guid_value(), &guid, sizeof guid), 0);
         EXPECT_EQ(c.const_type, guid_type);
       }},
      {"wide string",
       [&] {
         return make<tconstsym>(cconstsym, implementation_table, ctor_sym_create_wide_text{}, "W",
                                constwstring, wide_text.get());
       },
       [&](const tconstsym& c) {
         ASSERT_NE(c.wide_value(), nullptr);
         EXPECT_EQ(widestring_compare(c.wide_value(), wide_text.get()), 0);
         EXPECT_EQ(c.value.length, 4);
         // The type is not stored: it is the shared widechar array of the
         // string's length again.
         EXPECT_EQ(c.const_type, tarraydef::get_shared_plain(widechar_def, 4));
       }},
      {"wide resource string",
       [&] {
         // Creation types the constant as a widechar array first. Replacing that by int4 shows
         // that this kind, unlike the plain wide string, stores its type: a rebuilt array would
         // not equal int4.
         auto* c = make<tconstsym>(cconstsym, implementation_table, ctor_sym_create_wide_text{},
                                   "WR", constwresourcestring, wide_text.get());
         c->const_type = int4;
         return c;
       },
       [&](const tconstsym& c) {
         EXPECT_EQ(widestring_compare(c.wide_value(), wide_text.get()), 0);
         EXPECT_EQ(c.const_type, int4);
       }},
  };
  for (const constant_case& c : cases) {
    SCOPED_TRACE(c.label);
    tconstsym* original = c.make_symbol();
    auto loaded = round_trip<tconstsym>(original, ibconstsym);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->real_name, original->real_name);
    EXPECT_EQ(loaded->const_kind, original->const_kind);
    // Compares the values by kind. The type is not part of the value, which is why the checks
    // above look at const_type themselves.
    EXPECT_TRUE(const_values_equal(loaded->const_kind, loaded->value, original->value));
    c.check(*loaded);
  }
}

TEST_F(SymConstSymTest, TypesOfStringConstants) {
  auto* text = make<tconstsym>(cconstsym, nullptr, ctor_sym_create_text{}, "T", conststring,
                               std::string_view("abc"), nullptr);
  // Without a type, a text constant is typed as the module's shared array
  // [0..length-1] of the character type.
  ASSERT_NE(text->const_type, nullptr);
  // Asking for the shared array again gives the same object, so constants of equal length have one
  // type and pointers can be compared.
  EXPECT_EQ(text->const_type, tarraydef::get_shared_plain(ansichar_def, 3));
  const auto* chars = dynamic_cast<const tarraydef*>(text->const_type);
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(chars->element_def, ansichar_def);
  EXPECT_EQ(chars->low_range, 0);
  // Three characters make the range 0 to 3 - 1 = 2.
  EXPECT_EQ(chars->high_range, 2);
  auto* typed = make<tconstsym>(cconstsym, nullptr, ctor_sym_create_text{}, "U", conststring,
                                std::string_view("abc"), int4);
  EXPECT_EQ(typed->const_type, int4);
  std::unique_ptr<tcompilerwidestring, void (*)(tcompilerwidestring*)> units(
      wide({1, 2}), [](tcompilerwidestring* s) { dispose_widestring(s); });
  auto* wide_const = make<tconstsym>(cconstsym, nullptr, ctor_sym_create_wide_text{}, "W",
                                     constwstring, units.get());
  EXPECT_EQ(wide_const->const_type, tarraydef::get_shared_plain(widechar_def, 2));
  // The symbol holds its own copy.
  widestring_append_char(units.get(), 3);
  EXPECT_EQ(widestring_length(wide_const->wide_value()), 2);
  auto* unknown = make<tconstsym>(cconstsym, nullptr, ctor_sym_create_unknown_value{}, "N", int4);
  EXPECT_EQ(unknown->const_kind, constnone);
  EXPECT_EQ(unknown->const_type, int4);
  EXPECT_EQ(unknown->value.data, nullptr);
}

TEST_F(SymConstSymTest, UnknownConstantKindsAreInternalErrors) {
  auto* unknown = make<tconstsym>(cconstsym, implementation_table,
                                  ctor_sym_create_unknown_value{}, "N", int4);
  // constnone marks a constant whose value is not known. It has no form in a unit file, so
  // encoding, resolving and writing each refuse it with an error number of their own.
  expect_internal_error(2015120802, [&] { unknown->encode_references(); });
  expect_internal_error(2015120801, [&] { unknown->resolve_references(); });
  Tcompilerppufile file(path("unknown.zaz"));
  file.crc_only = true;
  ASSERT_TRUE(file.create_for_writing());
  expect_internal_error(13, [&] { unknown->write_to_unit_file(file); });
}

TEST_F(SymConstSymTest, LoadingAnUnknownConstantKindIsFatal) {
  // 42 is no known constant kind, and nothing is written after it, so the loader has to stop at
  // the kind byte.
  write_raw_constant("kind42.zaz", [](Tcompilerppufile& file) { file.write_byte(42); });
  Tcompilerppufile file(path("kind42.zaz"));
  ASSERT_TRUE(file.open_for_reading());
  ASSERT_EQ(file.next_entry(), ibconstsym);
  // An unreadable kind is a fatal error for the compiler, not an internal one: ECompilerAbort
  // leaves the loader and no symbol is returned.
  EXPECT_THROW(sym_entry_loaders[ibconstsym - ibfirstsym](file), ECompilerAbort);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().line, "(10016) Invalid ZAZ-File entry: 42");
}

// A length beyond the entry is a read error, not a huge allocation.
TEST_F(SymConstSymTest, DamagedStringLengthIsAReadError) {
  // with_type mirrors the layouts of the two kinds: a string stores its type reference before the
  // length, while a wide string does not, as its type is rebuilt from the length.
  struct damaged_case {
    const char* label;
    tconsttyp kind;
    bool with_type;
  };
  for (const damaged_case& c : {damaged_case{"string", conststring, true},
                                damaged_case{"wide string", constwstring, false}}) {
    SCOPED_TRACE(c.label);
    write_raw_constant("damaged.zaz", [&](Tcompilerppufile& file) {
      file.write_byte(c.kind);
      if (c.with_type) {
        // A reference to no definition is enough, since the references are not resolved here.
        tderef none;
        none.encode_definition(nullptr);
        file.write_deref(none);
      }
      // 0x7FFFFFF0 is 2147483632, close to the largest int32, and no characters follow it in the
      // entry.
      file.write_int32(0x7FFFFFF0);
    });
    Tcompilerppufile file(path("damaged.zaz"));
    ASSERT_TRUE(file.open_for_reading());
    ASSERT_EQ(file.next_entry(), ibconstsym);
    // A symbol is returned even after the read error, with length 0, and the caller still has to
    // free it.
    std::unique_ptr<tsym> loaded(sym_entry_loaders[ibconstsym - ibfirstsym](file));
    EXPECT_TRUE(file.error);
    EXPECT_EQ(dynamic_cast<tconstsym&>(*loaded).value.length, 0);
  }
}

// Generic specialisations are told apart by their constant parameters.
TEST_F(SymConstSymTest, ConstantValueComparison) {
  // These helpers build values around data they do not own: the literals, locals and wide strings
  // must outlive the comparisons. The const_cast is there because the data field is not a pointer
  // to const.
  auto text = [](const char* s) {
    tconstvalue v;
    v.data = const_cast<char*>(s);
    v.length = static_cast<int32_t>(std::strlen(s));
    return v;
  };
  auto ordinal = [](Tconstexprint i) {
    tconstvalue v;
    v.ord_value = i;
    return v;
  };
  auto pointer = [](uint32_t p) {
    tconstvalue v;
    v.pointer_value = p;
    return v;
  };
  auto data = [](const void* d) {
    tconstvalue v;
    v.data = const_cast<void*>(d);
    return v;
  };
  // one and also_one are equal at different addresses, as are set_a and set_a2, so the comparison
  // must look at the contents and not at the pointers.
  const double one = 1.0, two = 2.0, also_one = 1.0;
  tconstsetbytes set_a{}, set_b{}, set_a2{};
  set_a[3] = 1;
  set_a2[3] = 1;
  set_b[30] = 1;
  const tguid guid_a = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  tguid guid_b = guid_a;
  // Differs from guid_a in the last byte, so a comparison that stops early would miss it.
  guid_b.d4[7] = 12;
  std::unique_ptr<tcompilerwidestring, void (*)(tcompilerwidestring*)> w1(
      wide({0x41, 0x100}), [](tcompilerwidestring* s) { dispose_widestring(s); });
  std::unique_ptr<tcompilerwidestring, void (*)(tcompilerwidestring*)> w2(
      wide({0x41, 0x100}), [](tcompilerwidestring* s) { dispose_widestring(s); });
  std::unique_ptr<tcompilerwidestring, void (*)(tcompilerwidestring*)> w3(
      wide({0x41, 0x101}), [](tcompilerwidestring* s) { dispose_widestring(s); });
  auto wide_value = [](const tcompilerwidestring* s) {
    tconstvalue v;
    v.data = const_cast<tcompilerwidestring*>(s);
    v.length = static_cast<int32_t>(widestring_length(s));
    return v;
  };

  struct compare_case {
    const char* label;
    tconsttyp kind;
    tconstvalue a, b;
    bool expected;
  };
  // none and nil are equal whatever their data says. Ordinals compare by value across signedness:
  // a signed 7 equals an unsigned 7, but -1 differs from 0xFFFFFFFFFFFFFFFF although the bits are
  // the same. Under an unknown kind even equal data compares unequal.
  const std::vector<compare_case> cases = {
      {"none", constnone, {}, pointer(1), true},
      {"nil", constnil, pointer(1), pointer(2), true},
      {"equal ordinals", constord, ordinal(constexpr_from_int64(7)),
       ordinal(constexpr_from_qword(7)), true},
      {"different ordinals", constord, ordinal(constexpr_from_int64(-1)),
       ordinal(constexpr_from_qword(0xFFFFFFFFFFFFFFFFull)), false},
      {"equal pointers", constpointer, pointer(8), pointer(8), true},
      {"different pointers", constpointer, pointer(8), pointer(9), false},
      {"equal strings", conststring, text("abc"), text("abc"), true},
      {"strings of one length", conststring, text("abc"), text("abd"), false},
      {"strings of other lengths", constresourcestring, text("ab"), text("abc"), false},
      {"equal reals", constreal, data(&one), data(&also_one), true},
      {"different reals", constreal, data(&one), data(&two), false},
      {"equal sets", constset, data(&set_a), data(&set_a2), true},
      {"different sets", constset, data(&set_a), data(&set_b), false},
      {"equal GUIDs", constguid, data(&guid_a), data(&guid_a), true},
      {"different GUIDs", constguid, data(&guid_a), data(&guid_b), false},
      {"equal wide strings", constwstring, wide_value(w1.get()), wide_value(w2.get()), true},
      {"different wide strings", constwresourcestring, wide_value(w1.get()),
       wide_value(w3.get()), false},
      {"unknown kind", static_cast<tconsttyp>(constwresourcestring + 1), pointer(1), pointer(1),
       false},
  };
  for (const compare_case& c : cases) {
    EXPECT_EQ(const_values_equal(c.kind, c.a, c.b), c.expected) << c.label;
    EXPECT_EQ(const_values_equal(c.kind, c.b, c.a), c.expected) << c.label;
  }
}

// Two real constants made from different values are different, also
// through the symbols.
TEST_F(SymConstSymTest, DifferentRealSetAndGuidConstantsDiffer) {
  const double a = 0.5, b = 0.25;
  auto* first = make<tconstsym>(cconstsym, nullptr, ctor_sym_create_with_data{}, "A", constreal,
                                &a, nullptr);
  auto* second = make<tconstsym>(cconstsym, nullptr, ctor_sym_create_with_data{}, "B", constreal,
                                 &b, nullptr);
  auto* third = make<tconstsym>(cconstsym, nullptr, ctor_sym_create_with_data{}, "C", constreal,
                                &a, nullptr);
  // The length stays 0 for a real, so a comparison over that many bytes would find 0.5 and 0.25
  // equal; the kind has to decide how much is compared.
  EXPECT_EQ(first->value.length, 0);
  EXPECT_FALSE(const_values_equal(constreal, first->value, second->value));
  EXPECT_TRUE(const_values_equal(constreal, first->value, third->value));
}

// ---------------------------------------------------------------------------
// Enumeration values and type names

TEST_F(SymConstSymTest, EnumerationValueRoundTrip) {
  test_type* colours = type(enumdef, 4);
  auto* red = make<tenumsym>(cenumsym, implementation_table, ctor_sym_create{}, "Red", colours,
                             -7);
  auto loaded = round_trip<tenumsym>(red, ibenumsym);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->real_name, "Red");
  EXPECT_EQ(loaded->enum_value, -7);
  EXPECT_EQ(loaded->enum_def, colours);
}

TEST_F(SymConstSymTest, TypeSymbolNamesItsDefinition) {
  test_type* point = type(recorddef, 8);
  // Creating the type symbol also enters it as type_symbol of a definition that has none yet, so
  // the first symbol made for a type gives it its name.
  auto* first = make<ttypesym>(ctypesym, implementation_table, ctor_sym_create{}, "TPoint",
                               point);
  EXPECT_EQ(point->type_symbol, first);
  // An alias does not take over the name.
  make<ttypesym>(ctypesym, implementation_table, ctor_sym_create{}, "TAlias", point);
  EXPECT_EQ(point->type_symbol, first);
  terrordef* error = cerrordef->create(ctor_def_create{});
  interface_table->add_def(error);
  make<ttypesym>(ctypesym, implementation_table, ctor_sym_create{}, "TError", error);
  // An error definition stays nameless even when a type symbol refers to it.
  EXPECT_EQ(error->type_symbol, nullptr);
  EXPECT_EQ(make<ttypesym>(ctypesym, nullptr, ctor_sym_create{}, "TNone", nullptr)->type_def,
            nullptr);
}

TEST_F(SymConstSymTest, TypeSymbolRoundTripWithPrettyName) {
  test_type* list = type(objectdef, 4);
  auto* sym = make<ttypesym>(ctypesym, implementation_table, ctor_sym_create{}, "TList$1$crc",
                             list);
  EXPECT_EQ(sym->display_name(), "TList");
  // pretty_name takes precedence over the name cut at its first $. It must be stored, because
  // TList<Integer> cannot be got back from TList$1$crc.
  sym->pretty_name = "TList<Integer>";
  EXPECT_EQ(sym->display_name(), "TList<Integer>");
  auto loaded = round_trip<ttypesym>(sym, ibtypesym);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->type_def, list);
  EXPECT_EQ(loaded->pretty_name, "TList<Integer>");
  EXPECT_EQ(loaded->display_name(), "TList<Integer>");
}

// ---------------------------------------------------------------------------
// Intrinsic routines

TEST_F(SymConstSymTest, IntrinsicIndex) {
  // The index is reached without a table or a symbol, through a static lookup, so the number used
  // must be free at the start and is freed again at the end.
  EXPECT_EQ(tsyssym::lookup_intrinsic(12345), nullptr);
  auto* write_ln = make<tsyssym>(csyssym, implementation_table, ctor_sym_create{}, "WriteLn",
                                 12345);
  EXPECT_EQ(tsyssym::lookup_intrinsic(12345), write_ln);
  // The number is refused while the symbol is being created, before make enters it in the table,
  // and the first holder stays in the index.
  expect_internal_error(2016060303, [&] {
    make<tsyssym>(csyssym, implementation_table, ctor_sym_create{}, "Again", 12345);
  });
  EXPECT_EQ(tsyssym::lookup_intrinsic(12345), write_ln);

  // The entry round-trips; loading while the number is taken is an
  // internal error, once it is free the loaded symbol takes its place.
  write_ln->encode_references();
  write_symbol("syssym.zaz", write_ln);
  {
    Tcompilerppufile file(path("syssym.zaz"));
    ASSERT_TRUE(file.open_for_reading());
    ASSERT_EQ(file.next_entry(), ibsyssym);
    // write_ln still holds 12345 here, so the loader meets the same conflict, reported under its
    // own number.
    expect_internal_error(2016060304, [&] { sym_entry_loaders[ibsyssym - ibfirstsym](file); });
  }
  // Taking write_ln out of the table also gives up its number, so the file can be loaded now.
  implementation_table->remove_symbol(write_ln);
  EXPECT_EQ(tsyssym::lookup_intrinsic(12345), nullptr);
  auto loaded = load_symbol("syssym.zaz", ibsyssym);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(dynamic_cast<tsyssym&>(*loaded).intrinsic_number, 12345);
  EXPECT_EQ(tsyssym::lookup_intrinsic(12345), loaded.get());
  // Destroying the symbol must clear its place, or later lookups would answer a dangling pointer.
  loaded.reset();
  EXPECT_EQ(tsyssym::lookup_intrinsic(12345), nullptr);
}

// ---------------------------------------------------------------------------
// Macros

TEST_F(SymConstSymTest, MacroRoundTripKeepsValueAndDefinition) {
  auto* macro = new tmacro("VERSION");
  implementation_table->add_symbol(macro, false);
  EXPECT_FALSE(macro->is_defined || macro->is_compile_time_variable || macro->has_value ||
               macro->is_used);
  EXPECT_EQ(macro->value_length, 0);
  // The caller fills the buffer that allocate_value answers, with exactly as many characters as it
  // asked for and no closing zero.
  std::memcpy(macro->allocate_value(3), "1+2", 3);
  macro->is_defined = true;
  macro->has_value = true;
  macro->is_used = true;
  auto loaded = round_trip<tmacro>(macro, ibmacrosym);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->real_name, "VERSION");
  EXPECT_TRUE(loaded->is_defined);
  EXPECT_FALSE(loaded->is_compile_time_variable);
  EXPECT_EQ(loaded->value_text(), "1+2");
  // is_used and has_value were set above but are not stored, so both come back false, even though
  // the value's text is there.
  EXPECT_FALSE(loaded->is_used);
  EXPECT_FALSE(loaded->has_value);

  // The two flags are the other way round here, so a loader that mixed them up would fail on one
  // of the two macros.
  auto* variable = new tmacro("LEVEL");
  implementation_table->add_symbol(variable, false);
  variable->is_compile_time_variable = true;
  auto loaded_variable = round_trip<tmacro>(variable, ibmacrosym);
  ASSERT_TRUE(loaded_variable);
  EXPECT_FALSE(loaded_variable->is_defined);
  EXPECT_TRUE(loaded_variable->is_compile_time_variable);
  EXPECT_EQ(loaded_variable->value_length, 0);
}

// A unit's exported macro table is written and loaded with its macros as
// entries 35.
TEST_F(SymConstSymTest, MacroTableRoundTrip) {
  auto* exported = new tmacrosymtable(true);
  auto* defined = new tmacro("HAS_FEATURE");
  defined->is_defined = true;
  exported->add_symbol(defined, true);
  auto* level = new tmacro("Level");
  level->is_defined = true;
  level->is_compile_time_variable = true;
  std::memcpy(level->allocate_value(2), "42", 2);
  exported->add_symbol(level, true);
  // Left undefined: such a macro is written too, which is why three are expected after loading.
  auto* undefined = new tmacro("GONE");
  exported->add_symbol(undefined, true);
  exported->encode_references();
  {
    Tcompilerppufile file(path("macros.zaz"));
    ASSERT_TRUE(file.create_for_writing());
    exported->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
  }
  auto* loaded = new tmacrosymtable(true);
  {
    Tcompilerppufile file(path("macros.zaz"));
    ASSERT_TRUE(file.open_for_reading());
    loaded->load_from_unit_file(file);
    EXPECT_FALSE(file.error);
  }
  loaded->resolve_references(false);
  ASSERT_EQ(loaded->sym_list->count(), 3);
  auto* has_feature = dynamic_cast<tmacro*>(loaded->find_symbol("HAS_FEATURE"));
  // The key is upper case while real_name keeps the spelling Level.
  auto* level_back = dynamic_cast<tmacro*>(loaded->find_symbol("LEVEL"));
  auto* gone = dynamic_cast<tmacro*>(loaded->find_symbol("GONE"));
  ASSERT_TRUE(has_feature && level_back && gone);
  EXPECT_TRUE(has_feature->is_defined);
  EXPECT_EQ(has_feature->value_length, 0);
  EXPECT_EQ(level_back->real_name, "Level");
  EXPECT_TRUE(level_back->is_compile_time_variable);
  EXPECT_EQ(level_back->value_text(), "42");
  EXPECT_FALSE(gone->is_defined);
  EXPECT_EQ(gone->owner, loaded);
  loaded->release();
  exported->release();
}

TEST_F(SymConstSymTest, MacroValuesAndCopies) {
  // Lives outside a table, on the stack; the copy from duplicate belongs to the caller.
  tmacro macro("Debug");
  EXPECT_EQ(macro.owner, nullptr);
  EXPECT_EQ(macro.kind, macrosym);
  std::memcpy(macro.allocate_value(4), "TRUE", 4);
  macro.is_defined = true;
  macro.has_value = true;
  std::unique_ptr<tmacro> copy(macro.duplicate());
  EXPECT_EQ(copy->real_name, "Debug");
  EXPECT_EQ(copy->name(), "DEBUG");
  EXPECT_TRUE(copy->is_defined);
  // Unlike a trip through a unit file, a copy keeps has_value.
  EXPECT_TRUE(copy->has_value);
  EXPECT_EQ(copy->value_text(), "TRUE");
  // Clearing the original must leave the copy's text alone, so duplicate has to give the copy a
  // buffer of its own.
  macro.clear_value();
  EXPECT_EQ(macro.value_length, 0);
  EXPECT_EQ(macro.value_text(), "");
  EXPECT_EQ(copy->value_text(), "TRUE");
}

}  // namespace
