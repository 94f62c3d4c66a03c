// The class tables the compiler writes for a unit's classes, read back
// from the module's lists.  Each test compiles a small unit in-process
// against the runtime library the build compiled; a writer that records,
// after each class table, every block of al_globals and al_const (its
// bytes and the symbols its address fields name) takes the place of the
// compiler's writer for the compile.

#include "tables/ncgvmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/support/list_data.h"
#include "tests/support/saved_global.h"
#include "tests/support/scratch_compile.h"

namespace {

struct tvmtblock {
  std::vector<uint8_t> bytes;
  // The symbol each 32-bit field names, "" for a number or nil.
  std::vector<std::string> addresses;
  int32_t definitions = 0;  // how often the symbol was placed
};

std::map<std::string, tvmtblock>* recorded_blocks = nullptr;
// Wrapper names the recording writer computes for the class named here
// (upper case): index 7 with the class's first method, twice.
std::string wrapper_names_of;
std::vector<std::string>* recorded_wrapper_names = nullptr;

void record_list(const TAsmList& list, std::map<std::string, tvmtblock>& out) {
  const std::vector<tai*> items = test_support::all_items_of(list);
  for (std::size_t i = 0; i < items.size(); ++i) {
    TAsmSymbol* symbol = nullptr;
    if (items[i]->kind == ait_symbol) symbol = static_cast<tai_symbol*>(items[i])->symbol;
    if (items[i]->kind == ait_label) symbol = static_cast<tai_label*>(items[i])->label;
    if (symbol == nullptr) continue;
    std::vector<tai*> inside;
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (items[j]->kind == ait_symbol_end &&
          static_cast<tai_symbol_end*>(items[j])->symbol == symbol)
        break;
      inside.push_back(items[j]);
    }
    tvmtblock block;
    block.bytes = test_support::bytes_of(inside);
    for (TAsmSymbol* address : test_support::address_symbols_of(inside))
      block.addresses.push_back(address != nullptr ? address->name() : std::string());
    block.definitions = out[symbol->name()].definitions + 1;
    out[symbol->name()] = block;
  }
}

class trecordingvmtwriter : public TVMTWriter {
public:
  trecordingvmtwriter(ctor_vmt_writer_create tag, tobjectdef* def) : TVMTWriter(tag, def) {}
  ~trecordingvmtwriter() override {
    if (recorded_blocks == nullptr || current_asm_data == nullptr) return;
    std::map<std::string, tvmtblock> scan;
    record_list(current_asm_data->list(al_globals), scan);
    record_list(current_asm_data->list(al_const), scan);
    for (auto& [name, block] : scan) (*recorded_blocks)[name] = block;
    if (recorded_wrapper_names != nullptr && recorded_wrapper_names->empty() &&
        class_def->struct_name == wrapper_names_of &&
        class_def->implemented_interfaces && !class_def->implemented_interfaces->empty()) {
      tprocdef* routine = first_method();
      const TImplementedInterface& entry = *class_def->implemented_interfaces->front();
      for (int i = 0; i < 2; ++i)
        recorded_wrapper_names->push_back(interface_wrapper_name(class_def, entry, 7, routine));
    }
  }

private:
  tprocdef* first_method() const {
    TSymList* symbols = class_def->member_table->sym_list;
    for (int32_t i = 0; i < symbols->count(); ++i)
      if (auto* sym = dynamic_cast<tprocsym*>(symbols->item_at(static_cast<uint64_t>(i))))
        if (sym->overloads.count() > 0) return sym->overloads.item_at(0);
    return nullptr;
  }
};

const TClassOf<trecordingvmtwriter, TVMTWriterClass> trecordingvmtwriter_class;

class VMTWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
  }

  // Compiles the unit "rt" with the interface types given; answers the
  // compile's result.  The blocks it wrote replace those of the last.
  int32_t compile_unit(const std::string& types, const std::string& implementation = "",
                       const std::string& options = "") {
    blocks.clear();
    wrapper_names.clear();
    std::map<std::string, tvmtblock> recorded;
    tsavedglobal<std::map<std::string, tvmtblock>*> saved_blocks{recorded_blocks, &recorded};
    tsavedglobal<std::vector<std::string>*> saved_names{recorded_wrapper_names, &wrapper_names};
    tsavedglobal<const TVMTWriterClass*> saved_class{vmt_writer_class, &trecordingvmtwriter_class};
    const int32_t result = compile.run_source(
        "{$mode objzek}\nunit rt;\ninterface\ntype\n" + types + "\nimplementation\n" +
            implementation + "\nend.\n",
        options, "rt.pp");
    blocks = recorded;
    return result;
  }

  const tvmtblock& block(const std::string& name) {
    auto found = blocks.find(name);
    if (found == blocks.end()) {
      std::string known;
      for (const auto& [n, b] : blocks) known += n + " ";
      ADD_FAILURE() << "no block " << name << "; blocks: " << known;
      static const tvmtblock none;
      return none;
    }
    return found->second;
  }
  const tvmtblock& vmt(const std::string& type_name) { return block("VMT_$RT_$$_" + type_name); }

  // The 32-bit value at a byte offset of a block.
  static int64_t value_at(const tvmtblock& b, std::size_t offset) {
    if (offset + 4 > b.bytes.size()) return -1;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(b.bytes[offset + i]) << (8 * i);
    return static_cast<int32_t>(value);
  }

  tscratchcompile compile{"vmt"};
  std::map<std::string, tvmtblock> blocks;
  std::vector<std::string> wrapper_names;
};

std::vector<uint8_t> short_string(const std::string& text) {
  std::vector<uint8_t> out(text.size() + 1);
  out[0] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), out.begin() + 1);
  return out;
}

// The header fields of a class table by their byte offsets.
enum : std::size_t {
  at_size = 0,
  at_parent = 2,  // indices into the address list from here on
  at_name = 3,
  at_dynamic = 4,
  at_methods = 5,
  at_fields = 6,
  at_typeinfo = 7,
  at_init = 8,
  at_auto = 9,
  at_interfaces = 10,
  at_strings = 11,
  first_slot = 12,
};

// A class without published members, messages or interfaces: nil tables
// except its name, its parent and its type information; its own slot last,
// then the nil end mark.
TEST_F(VMTWriterTest, PlainClassHasNilTablesAndItsTypeInformation) {
  ASSERT_EQ(compile_unit("  TPlain = class\n    x: LongInt;\n    procedure Foo; virtual;\n  end;",
                         "procedure TPlain.Foo; begin end;"),
            0)
      << compile.message_listing();
  const tvmtblock& table = vmt("TPLAIN");
  ASSERT_GE(table.addresses.size(), static_cast<std::size_t>(first_slot + 2));
  EXPECT_EQ(table.definitions, 1);
  const int64_t size = value_at(table, 0);
  EXPECT_GT(size, 4);
  EXPECT_EQ(value_at(table, 4), -size);
  EXPECT_EQ(table.addresses[at_parent], "VMT_$SYSTEM_$$_TOBJECT$indirect");
  EXPECT_EQ(block(table.addresses[at_name]).bytes, short_string("TPlain"));
  for (std::size_t nil_field : {at_dynamic, at_methods, at_fields, at_init, at_auto,
                                at_interfaces, at_strings})
    EXPECT_EQ(table.addresses[nil_field], "") << "field " << nil_field;
  EXPECT_EQ(table.addresses[at_typeinfo], "RTTI_$RT_$$_TPLAIN");
  EXPECT_EQ(table.addresses[table.addresses.size() - 2], "RT$_$TPLAIN_$__$$_FOO");
  EXPECT_EQ(table.addresses.back(), "");
  EXPECT_EQ(table.bytes.size(), table.addresses.size() * 4);
}

// A class with managed fields points to its initialisation table.
TEST_F(VMTWriterTest, ManagedFieldsGiveTheInitialisationTable) {
  ASSERT_EQ(compile_unit("  TNamed = class\n    s: AnsiString;\n  end;"), 0)
      << compile.message_listing();
  EXPECT_EQ(vmt("TNAMED").addresses[at_init], "INIT_$RT_$$_TNAMED");
}

// Integer messages 5 and -1 are listed by signed number; string messages
// by their bytes, then their length.
TEST_F(VMTWriterTest, MessageTablesAreSortedByKey) {
  ASSERT_EQ(compile_unit("  TMsg = class\n"
                         "    procedure Five(var m); message 5;\n"
                         "    procedure Minus(var m); message -1;\n"
                         "    procedure B(var m); message 'b';\n"
                         "    procedure AB(var m); message 'ab';\n"
                         "    procedure A(var m); message 'a';\n"
                         "  end;",
                         "procedure TMsg.Five(var m); begin end;\n"
                         "procedure TMsg.Minus(var m); begin end;\n"
                         "procedure TMsg.B(var m); begin end;\n"
                         "procedure TMsg.AB(var m); begin end;\n"
                         "procedure TMsg.A(var m); begin end;\n"),
            0)
      << compile.message_listing();
  const tvmtblock& table = vmt("TMSG");
  const tvmtblock& numbers = block(table.addresses[at_dynamic]);
  EXPECT_EQ(value_at(numbers, 0), 2);
  EXPECT_EQ(value_at(numbers, 4), -1);
  EXPECT_EQ(value_at(numbers, 12), 5);
  EXPECT_EQ(numbers.addresses[2], "RT$_$TMSG_$__$$_MINUS$formal");
  EXPECT_EQ(numbers.addresses[4], "RT$_$TMSG_$__$$_FIVE$formal");

  const tvmtblock& strings = block(table.addresses[at_strings]);
  EXPECT_EQ(value_at(strings, 0), 3);
  ASSERT_EQ(strings.addresses.size(), 7u);
  const std::vector<std::string> expected{"a", "ab", "b"};
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(block(strings.addresses[1 + 2 * i]).bytes, short_string(expected[i])) << i;
  EXPECT_EQ(strings.addresses[6], "RT$_$TMSG_$__$$_B$formal");
}

// An abstract method's slot holds the method's own symbol, whose body the
// compiler makes to call ABSTRACTERROR (a routine shared by slots of
// other signatures would fail the indirect call's signature check).
TEST_F(VMTWriterTest, AbstractSlotsNameTheRoutedMethod) {
  ASSERT_EQ(compile_unit("  TAbs = class\n    procedure Foo; virtual; abstract;\n"
                         "    procedure Bar; virtual;\n  end;",
                         "procedure TAbs.Bar; begin end;"),
            0)
      << compile.message_listing();
  const tvmtblock& table = vmt("TABS");
  const std::size_t count = table.addresses.size();
  ASSERT_GE(count, 3u);
  EXPECT_EQ(table.addresses[count - 3], "RT$_$TABS_$__$$_FOO");
  EXPECT_EQ(table.addresses[count - 2], "RT$_$TABS_$__$$_BAR");
}

// An empty virtual method shares "ZEK_EMPTYMETHOD" only when every part
// of its parameters passes in a register.  Here parameters, self among
// them, are WebAssembly locals reached by reference, so an empty method
// keeps its own code also with empty procedures removed: a shared routine
// of another signature would trap at the indirect call.
TEST_F(VMTWriterTest, EmptyVirtualMethodsKeepTheirOwnCode) {
  const std::string types =
      "  TE = class\n    procedure Nothing(a: LongInt); virtual;\n"
      "    procedure Something; virtual;\n  end;";
  const std::string bodies =
      "procedure TE.Nothing(a: LongInt); begin end;\n"
      "procedure TE.Something; begin WriteLn; end;";
  struct tcase {
    const char* options;
    const char* nothing_slot;
  };
  for (const tcase& c : {tcase{"-OoREMOVEEMPTYPROCS", "RT$_$TE_$__$$_NOTHING$LONGINT"},
                         tcase{"", "RT$_$TE_$__$$_NOTHING$LONGINT"}}) {
    ASSERT_EQ(compile_unit(types, bodies, c.options), 0) << compile.message_listing();
    const tvmtblock& table = vmt("TE");
    const std::size_t count = table.addresses.size();
    ASSERT_GE(count, 3u);
    EXPECT_EQ(table.addresses[count - 3], c.nothing_slot) << c.options;
    EXPECT_EQ(table.addresses[count - 2], "RT$_$TE_$__$$_SOMETHING") << c.options;
  }
}

// An old-style object: size, negated size, parent (nil), slots, end mark.
TEST_F(VMTWriterTest, OldStyleObjectsHaveTheShortHeader) {
  ASSERT_EQ(compile_unit("  TBase = object\n    a: LongInt;\n    constructor Init;\n"
                         "    procedure V; virtual;\n  end;\n"
                         "  TKid = object(TBase)\n    procedure W; virtual;\n  end;",
                         "constructor TBase.Init; begin end;\n"
                         "procedure TBase.V; begin end;\n"
                         "procedure TKid.W; begin end;"),
            0)
      << compile.message_listing();
  const tvmtblock& base = vmt("TBASE");
  EXPECT_EQ(base.addresses,
            (std::vector<std::string>{"", "", "", "RT$_$TBASE_$__$$_V", ""}));
  EXPECT_EQ(value_at(base, 0), -value_at(base, 4));
  EXPECT_EQ(vmt("TKID").addresses,
            (std::vector<std::string>{"", "", "VMT_$RT_$$_TBASE$indirect", "RT$_$TBASE_$__$$_V",
                                      "RT$_$TKID_$__$$_W", ""}));
}

// Published methods and fields: the method-name table lists each name and
// code address; the field table the classes of the fields, then each
// field's offset, class index and name.
TEST_F(VMTWriterTest, PublishedMethodsAndFieldsGetTheirTables) {
  ASSERT_EQ(compile_unit("  {$M+}\n  TKept = class\n  end;\n"
                         "  TPub = class\n  published\n    Other: TKept;\n"
                         "    procedure Show;\n  end;",
                         "procedure TPub.Show; begin end;"),
            0)
      << compile.message_listing();
  const tvmtblock& table = vmt("TPUB");
  const tvmtblock& methods = block(table.addresses[at_methods]);
  EXPECT_EQ(value_at(methods, 0), 1);
  ASSERT_GE(methods.addresses.size(), 3u);
  EXPECT_EQ(block(methods.addresses[1]).bytes, short_string("Show"));
  EXPECT_EQ(methods.addresses[2], "RT$_$TPUB_$__$$_SHOW");

  const tvmtblock& fields = block(table.addresses[at_fields]);
  ASSERT_GE(fields.bytes.size(), 2u + 4 + 4 + 2 + 6);
  EXPECT_EQ(fields.bytes[0] | fields.bytes[1] << 8, 1);  // one published field
  const tvmtblock& classes = block(fields.addresses[0]);
  EXPECT_EQ(classes.bytes[0] | classes.bytes[1] << 8, 1);
  EXPECT_EQ(classes.addresses, (std::vector<std::string>{"VMT_$RT_$$_TKEPT$indirect"}));
  EXPECT_EQ(value_at(fields, 6), 4);  // the field's offset, after the class-table pointer
  EXPECT_EQ(fields.bytes[10] | fields.bytes[11] << 8, 1);  // class 1 of the list
  EXPECT_EQ(std::vector<uint8_t>(fields.bytes.begin() + 12, fields.bytes.begin() + 18),
            short_string("Other"));
}

// A COM interface gets its GUID record and GUID string; a class entry
// points to both through their indirect cells.
TEST_F(VMTWriterTest, InterfacesGetTheirIdentifiersAndEntries) {
  ASSERT_EQ(compile_unit("  IThing = interface\n"
                         "    ['{01234567-89AB-CDEF-0123-456789ABCDEF}']\n"
                         "    procedure Act;\n  end;\n"
                         "  TThing = class(TInterfacedObject, IThing)\n    procedure Act;\n  end;",
                         "procedure TThing.Act; begin end;"),
            0)
      << compile.message_listing();
  const tvmtblock& guid = block("IID_$RT_$$_ITHING");
  EXPECT_EQ(guid.bytes, (std::vector<uint8_t>{0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                              0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(block("IIDSTR_$RT_$$_ITHING").bytes,
            short_string("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
  const tvmtblock& interfaces = block(vmt("TTHING").addresses[at_interfaces]);
  EXPECT_EQ(value_at(interfaces, 0), 1);
  ASSERT_GE(interfaces.addresses.size(), 6u);
  EXPECT_EQ(interfaces.addresses[1], "IID_$RT_$$_ITHING$indirect");
  EXPECT_NE(interfaces.addresses[2], "");  // the method table
  EXPECT_EQ(interfaces.addresses[4], "IIDSTR_$RT_$$_ITHING$indirect");
}

// Two interfaces whose entries share one method table: one table is
// written and both entries point to it.
TEST_F(VMTWriterTest, SharedInterfaceMethodTableIsWrittenOnce) {
  ASSERT_EQ(compile_unit("  IA = interface procedure P; end;\n"
                         "  IB = interface(IA) procedure Q; end;\n"
                         "  TBoth = class(TInterfacedObject, IA, IB)\n"
                         "    procedure P; procedure Q;\n  end;",
                         "procedure TBoth.P; begin end;\nprocedure TBoth.Q; begin end;"),
            0)
      << compile.message_listing();
  const tvmtblock& interfaces = block(vmt("TBOTH").addresses[at_interfaces]);
  ASSERT_EQ(value_at(interfaces, 0), 2);
  const std::size_t entry_fields = (interfaces.addresses.size() - 1) / 2;
  const std::string& first_table = interfaces.addresses[2];
  const std::string& second_table = interfaces.addresses[2 + entry_fields];
  EXPECT_EQ(first_table, second_table);
  const tvmtblock& methods = block(second_table);
  // IUnknown's three methods, then P and Q.
  EXPECT_EQ(methods.addresses.size(), 5u);
  EXPECT_EQ(methods.addresses[0].rfind("WRPR_$RT_$$_TBOTH_$_RT_$$_IB_$_0_$_", 0), 0u)
      << methods.addresses[0];
}

// Wrapper names: up to 50 characters the text is kept whole; a longer one
// keeps 50 characters, then "$H" and 11 characters of its rest's hash, the
// same every time.
TEST_F(VMTWriterTest, LongWrapperNamesEndInAHash) {
  tsavedglobal<std::string> saved_class{wrapper_names_of, "TAVERYLONGCLASSNAMEFORWRAPPERS"};
  ASSERT_EQ(compile_unit("  IShort = interface procedure Go; end;\n"
                         "  TAVeryLongClassNameForWrappers = class(TInterfacedObject, IShort)\n"
                         "    procedure Go;\n  end;",
                         "procedure TAVeryLongClassNameForWrappers.Go; begin end;"),
            0)
      << compile.message_listing();
  ASSERT_EQ(wrapper_names.size(), 2u);
  EXPECT_EQ(wrapper_names[0], wrapper_names[1]);
  const std::string prefix = "WRPR_$RT_$$_";
  ASSERT_EQ(wrapper_names[0].rfind(prefix, 0), 0u) << wrapper_names[0];
  const std::string text = wrapper_names[0].substr(prefix.size());
  ASSERT_EQ(text.size(), 50u + 2 + 11) << text;
  EXPECT_EQ(text.substr(0, 50), std::string("TAVERYLONGCLASSNAMEFORWRAPPERS_$_RT_$$_ISHORT_$_7_$_").substr(0, 50));
  EXPECT_EQ(text.substr(50, 2), "$H");
}

}  // namespace
