// Code generation of the constant nodes: locations of the immediate kinds,
// and the read-only data of reals, strings, large sets and GUIDs that a
// module writes once and shares through its constant pools.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "codegen/cgpass.h"
#include "codegen/nodes/ncgcon.h"
#include "msgidx.h"
#include "recording_target.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "tests/parser/routine_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/list_data.h"
#include "tests/support/saved_global.h"

namespace {

using parser_test::ProgramTest;

using test_support::bytes_of;
using test_support::items_of;

// Program P with the System table, the constant classes installed and the
// recording generators current (the managed strings load their address).
class ConstantNodeTest : public ProgramTest {
protected:
  // The program has to be open before init_ncgcon installs the node classes, and every generator
  // global must point at a fixture member before a test generates code. Those globals keep
  // pointing there after the test body, so the saved_ members below have to cover each one
  // replaced here.
  void SetUp() override {
    ProgramTest::SetUp();
    open_parser_program();
    start("begin");
    init_ncgcon();
    current_asm_data = data.get();
    current_procinfo = &routine;
    current_temp_generator = &temps;
    parameter_manager = &manager;
    current_code_generator = &cg;
    current_high_level_generator = &generator;
    cg.setup_register_allocators();
  }

  // Register allocators are released while the program's tables still exist, then the program and
  // the symbol table globals go. The error count is set back to zero because a test such as the
  // comp one reports errors on purpose, and the count is global.
  void TearDown() override {
    cg.release_register_allocators();
    close_program_with_system();
    free_symtable_globals();
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // A type-checked node, owned by the test, with its code generated.
  tnode* generated(tnode* node) {
    // Ownership is taken before the checks, so a failed expectation does not leak the node.
    // check_types must return null, meaning no replacement node: callers go on using the pointer
    // they passed in, and a replacement would be lost.
    nodes.emplace_back(node);
    EXPECT_EQ(node->check_types(), nullptr);
    generate_node_code(node);
    return node;
  }
  // Stops after the type check, for callers that must still change the node before its code is
  // generated: string_node converts its type, and the long string test overwrites its kind.
  tnode* checked(tnode* node) {
    nodes.emplace_back(node);
    EXPECT_EQ(node->check_types(), nullptr);
    return node;
  }

  // The list is created on first request, so a test can ask for it before anything was emitted and
  // see a null first item, which is how the tests show that a constant wrote no data.
  TAsmList& typed_constants() {
    std::unique_ptr<TAsmList>& list = data->lists[al_typedconsts];
    if (list == nullptr) list = std::make_unique<TAsmList>();
    return *list;
  }
  // Gathers the texts of the comment items in the current code list, in list order, and skips
  // items of other kinds. The recorded address loads of managed strings show up here as text, so
  // tests can search for a label name and offset.
  std::vector<std::string> code() {
    std::vector<std::string> result;
    TAsmList* list = data->current_list.get();
    for (auto* item = list->first; item != nullptr; item = item->next)
      if (auto* comment = dynamic_cast<tai_comment*>(item)) result.push_back(comment->text);
    return result;
  }

  // A null def keeps the node a plain literal. Otherwise the conversion has to come before code
  // generation, because the string type decides both the data layout and the kind of location.
  tnode* string_node(const std::string& text, tdef* def) {
    auto* node = static_cast<tstringconstnode*>(
        checked(tstringconstnode_impl->create(ctor_node_create{}, text)));
    if (def != nullptr) node->convert_representation(def);
    generate_node_code(node);
    return node;
  }

  // The upper bound decides the storage size: 31 gives a 4-byte set and 255 a 32-byte one, which
  // the set test asserts before relying on it.
  tsetdef* set_of(int32_t high) {
    return csetdef->create(ctor_def_create{}, byte_def, 0, high, true);
  }
  tnode* set_node(std::initializer_list<int> elements, tdef* def) {
    tconstsetbytes bytes{};
    // Element e is bit e % 8 of byte e / 8, on a table that starts zeroed. For example 9 sets bit
    // 1 of byte 1 (value 2), and 255 sets bit 7 of byte 31 (value 0x80).
    for (int e : elements) bytes[static_cast<size_t>(e / 8)] |= static_cast<uint8_t>(1 << (e % 8));
    return generated(tsetconstnode_impl->create(ctor_node_create{}, &bytes, def));
  }

  // Must stay declared above data, whose initializer reads it: members are initialized in
  // declaration order.
  std::string module_name = "P";
  // Declared before the nodes, so it is destroyed after them; the nodes hold label pointers
  // obtained while this module data was current.
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, module_name)};
  std::vector<std::unique_ptr<tnode>> nodes;
  std::vector<std::unique_ptr<tdef>> defs;

  // A definition made by the test itself, freed with the fixture.
  template <typename T>
  T* keep(T* def) {
    // Pass only heap definitions that nothing else owns, since the fixture deletes them; one that
    // a symbol table also frees would be deleted twice.
    defs.emplace_back(def);
    return def;
  }
  // These holders are built from the globals during construction, before SetUp or init_ncgcon
  // replaces them. A test that overwrites a further global needs a holder here as well, as
  // tguid_def has. They are declared before the recorders, so the recorders are destroyed first.
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data};
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<ttgobj*> saved_temps{current_temp_generator};
  tsavedglobal<tparamanager*> saved_manager{parameter_manager};
  tsavedglobal<tcg*> saved_cg{current_code_generator};
  tsavedglobal<thlcgobj*> saved_hlcg{current_high_level_generator};
  tsavedglobal<const trealconstnodeclass*> saved_real{trealconstnode_impl};
  tsavedglobal<const tordconstnodeclass*> saved_ord{tordconstnode_impl};
  tsavedglobal<const tpointerconstnodeclass*> saved_pointer{tpointerconstnode_impl};
  tsavedglobal<const tstringconstnodeclass*> saved_string{tstringconstnode_impl};
  tsavedglobal<const tsetconstnodeclass*> saved_set{tsetconstnode_impl};
  tsavedglobal<const tnilnodeclass*> saved_nil{tnilnode_impl};
  tsavedglobal<const tguidconstnodeclass*> saved_guid{tguidconstnode_impl};
  tsavedglobal<tdef*> saved_guid_def{tguid_def};
  trecordingprocinfo routine;
  ttgobj temps;
  trecordingparamanager manager;
  trecordingcg cg;
  trecordinghlcg generator;
};

TEST_F(ConstantNodeTest, OrdinalPointerAndNilConstantsAreImmediates) {
  struct tcase {
    const char* name;
    tnode* node;
    TCgSize size;
    int64_t value;
  };
  // The nodes are created without an owner and handed over by generated() in the loop. For the
  // pointer row, 0xFFFFFFF0 is 2^32 - 16, so as a signed 32-bit value it becomes -16.
  const tcase cases[] = {
      {"byte", tordconstnode_impl->create(ctor_node_create{}, Tconstexprint(200), byte_def, false),
       OS_8, 200},
      {"negative int64",
       tordconstnode_impl->create(ctor_node_create{}, Tconstexprint(int64_t{-5}), int64_def,
                                  false),
       OS_S64, -5},
      // The 32-bit pointer value is sign-extended.
      {"pointer", tpointerconstnode_impl->create(ctor_node_create{}, 0xFFFFFFF0u, void_pointer),
       OS_32, -16},
      {"nil", tnilnode_impl->create(ctor_node_create{}), OS_32, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    generated(c.node);
    EXPECT_EQ(c.node->location.kind, LOC_CONSTANT);
    EXPECT_EQ(c.node->location.value_size, c.size);
    EXPECT_EQ(c.node->location.const_value, c.value);
  }
  // An immediate lives in the node's location alone, so after all four rows the data list is still
  // empty.
  EXPECT_EQ(typed_constants().first, nullptr);
}

// The pool key must include the type as well as the value: 1.0 as a double and 1.0 as a single
// have different bytes and sizes, so sharing them would make one reader load wrong data.
TEST_F(ConstantNodeTest, EqualRealsOfOneTypeShareTheirDataAndOtherTypesDoNot) {
  auto* first = static_cast<trealconstnode*>(
      generated(trealconstnode_impl->create(ctor_node_create{}, 1.0, s64real_def)));
  auto* second = static_cast<trealconstnode*>(
      generated(trealconstnode_impl->create(ctor_node_create{}, 1.0, s64real_def)));
  auto* single = static_cast<trealconstnode*>(
      generated(trealconstnode_impl->create(ctor_node_create{}, 1.0, s32real_def)));
  auto* other = static_cast<trealconstnode*>(
      generated(trealconstnode_impl->create(ctor_node_create{}, 2.5, s64real_def)));
  ASSERT_NE(first->data_label, nullptr);
  EXPECT_EQ(second->data_label, first->data_label);
  EXPECT_NE(single->data_label, first->data_label);
  EXPECT_NE(other->data_label, first->data_label);
  EXPECT_EQ(first->location.kind, LOC_CREFERENCE);
  EXPECT_EQ(first->location.value_size, OS_F64);
  EXPECT_EQ(first->location.mem_ref.target_symbol, first->data_label);
  EXPECT_EQ(single->location.value_size, OS_F32);
  // Generating a node again reuses its label and writes nothing.
  generate_node_code(first);
  EXPECT_EQ(first->location.mem_ref.target_symbol, second->data_label);

  // Four nodes and one repeated generation leave three entries, each with its own section, label
  // and value: the double 1.0, the single 1.0 and the double 2.5, in order of first use.
  const TAsmList& list = typed_constants();
  auto sections = items_of<tai_section>(list, ait_section);
  ASSERT_EQ(sections.size(), 3u);
  for (tai_section* section : sections) EXPECT_EQ(section->section_type, sec_rodata_norel);
  auto labels = items_of<tai_label>(list, ait_label);
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0]->label, first->data_label);
  EXPECT_EQ(labels[1]->label, single->data_label);
  auto reals = items_of<tai_realconst>(list, ait_realconst);
  ASSERT_EQ(reals.size(), 3u);
  EXPECT_EQ(reals[0]->real_kind, aitrealconst_s64bit);
  EXPECT_EQ(reals[1]->real_kind, aitrealconst_s32bit);
  // Values are little-endian: the double 1.0 is 0x3FF0000000000000, so its F0 3F bytes come last.
  // The total is 8 + 4 + 8 = 20 bytes.
  EXPECT_EQ(bytes_of(list), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F,  // 1.0
                                                  0, 0, 0x80, 0x3F,              // 1.0f
                                                  0, 0, 0, 0, 0, 0, 4, 0x40}));  // 2.5
}

TEST_F(ConstantNodeTest, CompConstantsOutOfThe64BitRangeReportAnErrorAndEmitNoValue) {
  tfloatdef* comp = keep(cfloatdef->create(ctor_def_create{}, s64comp, false));
  tfloatdef* currency = keep(cfloatdef->create(ctor_def_create{}, s64currency, false));
  struct tcase {
    const char* name;
    tdef* def;
    double value;
    bool in_range;
    int64_t stored;
  };
  // The rows sit on the edges of the signed 64-bit range. -2^63 is exactly INT64_MIN and is
  // accepted, while 2^63 is one above INT64_MAX and is refused. 12345.6 gives 12346, which tells
  // rounding from truncation. Currency values are given in stored units, so no scaling is
  // expected.
  const tcase cases[] = {
      {"comp rounded", comp, 12345.6, true, 12346},
      {"currency lowest", currency, -9223372036854775808.0, true, INT64_MIN},
      {"comp 2^63", comp, 9223372036854775808.0, false, 0},
      {"currency below", currency, -1e19, false, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row counts the items in the list, so the previous row's data has to go first.
    typed_constants().free_all_items();
    tmessagerecorder recorder;
    // The node is built directly and skips check_types, so resultdef has to be set by hand before
    // code generation reads the type.
    auto* node = new tcgrealconstnode(ctor_node_create{}, c.value, c.def);
    nodes.emplace_back(node);
    node->resultdef = c.def;
    generate_node_code(node);
    auto reals = items_of<tai_realconst>(typed_constants(), ait_realconst);
    if (c.in_range) {
      EXPECT_TRUE(recorder.empty());
      ASSERT_EQ(reals.size(), 1u);
      int64_t stored = 0;
      // Comp and currency are stored as 64-bit integers, so the raw value bytes are copied into an
      // int64_t instead of being read as a floating-point number.
      std::memcpy(&stored, reals[0]->real_value, sizeof stored);
      EXPECT_EQ(stored, c.stored);
    } else {
      // An out-of-range value yields exactly one message and no value item, yet the node still
      // gets a usable location, so code generation can carry on after the error.
      ASSERT_EQ(recorder.size(), 1u);
      EXPECT_EQ(recorder.messages[0].number, 3035);
      EXPECT_TRUE(reals.empty());
    }
    // The location still refers to the label.
    EXPECT_EQ(node->location.kind, LOC_CREFERENCE);
    EXPECT_NE(node->location.mem_ref.target_symbol, nullptr);
  }
}

TEST_F(ConstantNodeTest, LiteralAndShortStringConstantsAreZeroTerminatedCharacters) {
  const std::string long_text(300, 'x');
  // The expected image of the 300-character text: a length byte of 255, then 255 characters, then
  // the terminator, 257 bytes in all. A length byte cannot hold more than 255.
  std::vector<uint8_t> cut(257, 'x');
  cut[0] = 255;
  cut[256] = 0;
  struct tcase {
    const char* name;
    std::string text;
    tdef* def;
    std::vector<uint8_t> expected;
  };
  // A short string has a length byte in front and a literal has none. The empty short string still
  // needs data, two zero bytes for length and terminator. Keep the texts distinct within a kind:
  // clearing the list does not clear the pools, so a repeated text would reuse its label and emit
  // no bytes to compare.
  const tcase cases[] = {
      {"literal", "abc", nullptr, {'a', 'b', 'c', 0}},
      {"short string", "ab", shortstring_def, {2, 'a', 'b', 0}},
      {"empty short string", "", shortstring_def, {0, 0}},
      {"short string cut to 255", long_text, shortstring_def, cut},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    typed_constants().free_all_items();
    auto* node = static_cast<tstringconstnode*>(string_node(c.text, c.def));
    EXPECT_EQ(node->location.kind, LOC_CREFERENCE);
    ASSERT_NE(node->data_label, nullptr);
    EXPECT_EQ(node->location.mem_ref.target_symbol, node->data_label);
    EXPECT_EQ(bytes_of(typed_constants()), c.expected);
    auto labels = items_of<tai_label>(typed_constants(), ait_label);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->label, node->data_label);
  }
}

TEST_F(ConstantNodeTest, EqualShortStringsShareOneLabelWithTheBuildersPooledCopy) {
  auto* first = static_cast<tstringconstnode*>(string_node("hello", shortstring_def));
  auto* second = static_cast<tstringconstnode*>(string_node("hello", shortstring_def));
  auto* literal = static_cast<tstringconstnode*>(string_node("hello", nullptr));
  EXPECT_EQ(second->data_label, first->data_label);
  // A literal is pooled apart from short strings.
  EXPECT_NE(literal->data_label, first->data_label);
  // Three nodes but two labels: one for both short strings and one for the literal, whose data
  // lacks the length byte.
  EXPECT_EQ(items_of<tai_label>(typed_constants(), ait_label).size(), 2u);
  // A typed constant's address of the same short string takes the same copy.
  auto builder = std::unique_ptr<ttai_typedconstbuilder>(
      typed_const_builder_class->create(ctor_tcb_create{}, ttcasmlistoptions{}));
  // The builder writes the address into its own list. Its symbol has to be the label the nodes
  // already share, which shows that both paths look in the same pool.
  builder->emit_pooled_shortstring_address("hello");
  auto constants = items_of<tai_const>(builder->list, ait_const);
  ASSERT_EQ(constants.size(), 1u);
  EXPECT_EQ(constants[0]->symbol, first->data_label);
}

TEST_F(ConstantNodeTest, AnsistringConstantsLoadTheAddressBehindTheirHeader) {
  tdef* utf8 = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, code_page_utf8, false));
  // An empty ansistring is a nil pointer, so it becomes the immediate 0 and no header or
  // characters are written, unlike the empty short string.
  auto* empty = string_node("", utf8);
  EXPECT_EQ(empty->location.kind, LOC_CONSTANT);
  EXPECT_EQ(empty->location.value_size, OS_32);
  EXPECT_EQ(empty->location.const_value, 0);
  EXPECT_EQ(typed_constants().first, nullptr);

  auto* abc = static_cast<tstringconstnode*>(string_node("abc", utf8));
  EXPECT_EQ(abc->location.kind, LOC_REGISTER);
  EXPECT_EQ(abc->location.value_size, OS_32);
  ASSERT_NE(abc->data_label, nullptr);
  // Twelve header bytes come before the characters. They begin with the code page, 65001 or 0xFDE9
  // stored as E9 FD, and end with the 32-bit length 3.
  EXPECT_EQ(bytes_of(typed_constants()),
            (std::vector<uint8_t>{0xE9, 0xFD, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 'a', 'b',
                                  'c', 0}));
  const std::vector<std::string> lines = code();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("address"), std::string::npos) << lines[0];
  // The address loaded is that of the first character, 12 bytes past the label, because the label
  // marks the start of the header.
  EXPECT_NE(lines[0].find(abc->data_label->name() + "+12"), std::string::npos) << lines[0];

  // The same characters share the data in one code page, not across two.
  tdef* latin = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 1252, false));
  auto* again = static_cast<tstringconstnode*>(string_node("abc", utf8));
  auto* other_page = static_cast<tstringconstnode*>(string_node("abc", latin));
  EXPECT_EQ(again->data_label, abc->data_label);
  EXPECT_NE(other_page->data_label, abc->data_label);
}

TEST_F(ConstantNodeTest, SmallSetsAreImmediatesAndLargeSetsAreEmittedOncePerModule) {
  tsetdef* small = set_of(31);
  ASSERT_EQ(small->byte_size(), 4);
  auto* immediate = set_node({0, 3, 31}, small);
  EXPECT_EQ(immediate->location.kind, LOC_CONSTANT);
  EXPECT_EQ(immediate->location.value_size, OS_32);
  // Elements 0, 3 and 31 give 1 + 8 + 2^31 = 0x80000009. The expected value is positive, so bit 31
  // must not be sign-extended here, unlike the pointer constant.
  EXPECT_EQ(immediate->location.const_value, int64_t{0x80000009});
  EXPECT_EQ(typed_constants().first, nullptr);

  tsetdef* large = set_of(255);
  ASSERT_EQ(large->byte_size(), 32);
  auto* first = static_cast<tsetconstnode*>(set_node({1, 9, 255}, large));
  auto* second = static_cast<tsetconstnode*>(set_node({1, 9, 255}, large));
  auto* other = static_cast<tsetconstnode*>(set_node({2}, large));
  EXPECT_EQ(first->location.kind, LOC_CREFERENCE);
  EXPECT_EQ(first->location.value_size, OS_NO);
  ASSERT_NE(first->data_label, nullptr);
  EXPECT_EQ(first->location.mem_ref.target_symbol, first->data_label);
  EXPECT_EQ(second->data_label, first->data_label);
  EXPECT_NE(other->data_label, first->data_label);
  // Two distinct sets of 32 bytes each, with the repeated one adding nothing. Elements 1, 9 and
  // 255 fill bytes 0, 1 and 31; the second set starts at byte 32, where element 2 gives 4.
  std::vector<uint8_t> expected(64, 0);
  expected[0] = 2;
  expected[1] = 2;
  expected[31] = 0x80;
  expected[32] = 4;
  EXPECT_EQ(bytes_of(typed_constants()), expected);
  EXPECT_EQ(items_of<tai_label>(typed_constants(), ait_label).size(), 2u);
}

TEST_F(ConstantNodeTest, EqualGuidsShareOneRecord) {
  // The record is laid out to match the GUID data, 4 + 2 + 2 + 8 = 16 bytes, and must be in
  // tguid_def before the nodes below are created and checked.
  trecorddef* guid_type = crecorddef->create(ctor_def_create{}, "", new trecordsymtable("", 0, 1));
  guid_type->append_field("DATA1", ulong_def);
  guid_type->append_field("DATA2", word_def);
  guid_type->append_field("DATA3", word_def);
  guid_type->append_field("DATA4", tarraydef::get_shared_plain(byte_def, 8));
  guid_type->record_table()->pad_to_alignment();
  tguid_def = guid_type;
  const tguid guid{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  tguid other_guid = guid;
  // The GUIDs differ in their last byte alone, so a pool key that left out any tail of the value
  // would merge them and fail the test.
  other_guid.d4[7] = 17;
  auto* first = static_cast<tguidconstnode*>(
      generated(tguidconstnode_impl->create(ctor_node_create{}, guid)));
  auto* second = static_cast<tguidconstnode*>(
      generated(tguidconstnode_impl->create(ctor_node_create{}, guid)));
  auto* other = static_cast<tguidconstnode*>(
      generated(tguidconstnode_impl->create(ctor_node_create{}, other_guid)));
  EXPECT_EQ(first->location.kind, LOC_CREFERENCE);
  EXPECT_EQ(first->location.value_size, OS_NO);
  ASSERT_NE(first->data_label, nullptr);
  EXPECT_EQ(second->data_label, first->data_label);
  EXPECT_NE(other->data_label, first->data_label);
  // The first three fields are written as little-endian numbers, so 0x01020304 becomes 4, 3, 2, 1,
  // while the last eight bytes keep their order.
  std::vector<uint8_t> expected{4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16};
  // The copy has to be taken before the last byte changes to 17, as it holds the first record and
  // the changed one is appended to it.
  std::vector<uint8_t> both = expected;
  expected.back() = 17;
  both.insert(both.end(), expected.begin(), expected.end());
  EXPECT_EQ(bytes_of(typed_constants()), both);
}

TEST_F(ConstantNodeTest, UnicodeStringConstantsHoldTheirCodeUnitsBehindTheHeader) {
  auto* empty = string_node("", unicodestring_def);
  EXPECT_EQ(empty->location.kind, LOC_CONSTANT);
  EXPECT_EQ(empty->location.const_value, 0);

  auto* hi = static_cast<tstringconstnode*>(string_node("hi", unicodestring_def));
  EXPECT_EQ(hi->location.kind, LOC_REGISTER);
  ASSERT_NE(hi->data_label, nullptr);
  const std::vector<uint8_t> bytes = bytes_of(typed_constants());
  // 18 bytes are a 12-byte header plus three 2-byte units: 'h', 'i' and the terminator. The check
  // guards the slice below, which starts at offset 8, where the length is stored. That length
  // counts code units, 2, and not bytes.
  ASSERT_GE(bytes.size(), 18u);
  // Length 2, then the two code units and the terminator.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 18),
            (std::vector<uint8_t>{2, 0, 0, 0, 'h', 0, 'i', 0, 0, 0}));
  const std::vector<std::string> lines = code();
  // One load for one non-empty string: the empty constant before it was an immediate and recorded
  // nothing.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(hi->data_label->name() + "+12"), std::string::npos) << lines[0];
  auto* again = static_cast<tstringconstnode*>(string_node("hi", unicodestring_def));
  EXPECT_EQ(again->data_label, hi->data_label);
}

TEST_F(ConstantNodeTest, LongStringConstantsAreInternalErrors) {
  auto* node = static_cast<tstringconstnode*>(
      checked(tstringconstnode_impl->create(ctor_node_create{}, std::string("abc"))));
  // The kind is changed after the type check, so the node reaches code generation as a long
  // string, which has no data layout there and must stop with this internal error number.
  node->kind = cst_longstring;
  expect_internal_error(2014032803, [&] { generate_node_code(node); });
}

}  // namespace
