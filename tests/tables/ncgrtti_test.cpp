// The type information the compiler writes for a unit's types, read back
// byte by byte.  Each test compiles a small unit in-process against the
// runtime library the build compiled; a writer that records every table
// the module's al_rtti list holds (its bytes, the symbols its address
// fields name and how often the symbol is defined) takes the place of the
// compiler's writer for the compile.

#include "tables/ncgrtti.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "symbols/symbase.h"
#include "symbols/symdef_record.h"
#include "tests/support/list_data.h"
#include "tests/support/saved_global.h"
#include "tests/support/scratch_compile.h"

namespace {

struct trecordedtable {
  std::vector<uint8_t> bytes;
  // The symbols that the address fields name, in order (nil addresses and
  // numbers left out).
  std::vector<std::string> addresses;
  int32_t definitions = 0;  // tai_symbol items of the name in al_rtti
  int32_t comments = 0;
};

std::map<std::string, trecordedtable>* recorded_tables = nullptr;
// Whether the recording writer puts comments between the fields.
bool record_with_comments = false;
// The upper-case name of a record type whose method entries the
// recording writer writes too, as the table "METHODS" (the form of
// interfaces, public methods listed); empty for none.
std::string method_entries_of;
// The upper-case name of a record type whose public fields and properties
// the recording writer lists in the extended tables, as an extended
// type-information directive would ask; empty for none.
std::string extended_public_of;

trecordedtable recorded_items(const std::vector<tai*>& items) {
  trecordedtable table;
  table.bytes = test_support::bytes_of(items);
  for (TAsmSymbol* address : test_support::address_symbols_of(items))
    if (address != nullptr) table.addresses.push_back(address->name());
  return table;
}

// Reads every symbol block of the module's al_rtti list after each table.
class trecordingrttiwriter : public tcgrttiwriter {
public:
  explicit trecordingrttiwriter(ctor_rtti_writer_create tag) : tcgrttiwriter(tag) {
    write_comments = record_with_comments;
  }

  void write_rtti(tdef* def, trttitype rtti_kind) override {
    if (def != nullptr && def->kind == recorddef && def->type_symbol != nullptr &&
        def->type_symbol->name() == extended_public_of) {
      auto* record = static_cast<tabstractrecorddef*>(def);
      record->rtti_visibilities[ro_fields] = trtti_visibilities{rv_public};
      record->rtti_visibilities[ro_properties] = trtti_visibilities{rv_public};
    }
    tcgrttiwriter::write_rtti(def, rtti_kind);
    if (def == nullptr || recorded_tables == nullptr || current_asm_data == nullptr) return;
    if (def->kind == recorddef && rtti_kind == fullrtti && def->type_symbol != nullptr &&
        def->type_symbol->name() == method_entries_of)
      record_method_entries(static_cast<tabstractrecorddef*>(def));
    std::map<std::string, trecordedtable> scan;
    for (TAsmListType list_type : {al_rtti, al_typedconsts}) {
      const std::vector<tai*> items = test_support::all_items_of(current_asm_data->list(list_type));
      for (std::size_t i = 0; i < items.size(); ++i) {
        TAsmSymbol* symbol = nullptr;
        if (items[i]->kind == ait_symbol) symbol = static_cast<tai_symbol*>(items[i])->symbol;
        if (items[i]->kind == ait_label) symbol = static_cast<tai_label*>(items[i])->label;
        if (symbol == nullptr) continue;
        std::vector<tai*> inside;
        int32_t comments = 0;
        for (std::size_t j = i + 1; j < items.size(); ++j) {
          if (items[j]->kind == ait_symbol_end &&
              static_cast<tai_symbol_end*>(items[j])->symbol == symbol)
            break;
          if (items[j]->kind == ait_comment) ++comments;
          inside.push_back(items[j]);
        }
        trecordedtable table = recorded_items(inside);
        table.definitions = scan[symbol->name()].definitions + 1;
        table.comments = comments;
        scan[symbol->name()] = table;
      }
    }
    for (auto& [name, table] : scan) (*recorded_tables)[name] = table;
  }

private:
  void record_method_entries(tabstractrecorddef* def) {
    std::unique_ptr<ttai_typedconstbuilder> builder(
        typed_const_builder_class->create(ctor_tcb_create{}, ttcasmlistoptions{}));
    builder->open_record_on_the_fly("", 1, 1, 1);
    write_method_entries(*builder, def->member_table, false, 1u << vis_public);
    builder->close_record_on_the_fly();
    (*recorded_tables)["METHODS"] = recorded_items(test_support::all_items_of(builder->list));
  }
};

const TClassOf<trecordingrttiwriter, trttiwriterclass> trecordingrttiwriter_class;

class RTTIWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
  }

  // Compiles the unit "rt" with the interface types given, with or
  // without comments between the fields; the tables it wrote replace those
  // of the last compile.
  void compile_unit(const std::string& types, bool comments = false,
                    const std::string& implementation = "") {
    tables.clear();
    tsavedglobal<bool> saved_comments{record_with_comments, comments};
    std::map<std::string, trecordedtable> recorded;
    tsavedglobal<std::map<std::string, trecordedtable>*> saved_tables{recorded_tables, &recorded};
    tsavedglobal<const trttiwriterclass*> saved_class{rtti_writer_class,
                                                      &trecordingrttiwriter_class};
    const int32_t result = compile.run_source(
        "{$mode objzek}{$modeswitch advancedrecords}\nunit rt;\ninterface\ntype\n" + types +
            "\nimplementation\n" + implementation + "\nend.\n",
        "", "rt.pp");
    ASSERT_EQ(result, 0) << compile.message_listing();
    tables = recorded;
  }

  const trecordedtable& table(const std::string& type_name, const char* prefix = "RTTI") {
    return table_named(std::string(prefix) + "_$RT_$$_" + type_name);
  }

  const trecordedtable& table_named(const std::string& name) {
    auto found = tables.find(name);
    if (found == tables.end()) {
      std::string known;
      for (const auto& [n, t] : tables) known += n + " ";
      ADD_FAILURE() << "no table " << name << "; tables: " << known;
      static const trecordedtable none;
      return none;
    }
    return found->second;
  }

  tscratchcompile compile{"rtti"};
  std::map<std::string, trecordedtable> tables;
};

// Little-endian pieces of an expected layout.
void put8(std::vector<uint8_t>& out, uint8_t value) { out.push_back(value); }
void put16(std::vector<uint8_t>& out, uint16_t value) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void put32(std::vector<uint8_t>& out, int64_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}
void put64(std::vector<uint8_t>& out, int64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}
void put_short(std::vector<uint8_t>& out, const std::string& text) {
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}
// Kind byte and name, then the attribute pointer (nil) of a header-led body.
std::vector<uint8_t> header(uint8_t kind, const std::string& name) {
  std::vector<uint8_t> out;
  put8(out, kind);
  put_short(out, name);
  put32(out, 0);
  return out;
}

// Ordinals: the kind, the ordinal byte and the bounds by width.
TEST_F(RTTIWriterTest, OrdinalTypesStoreKindOrdinalByteAndBounds) {
  compile_unit(
      "  TCard = type Cardinal;\n"
      "  TLongB = type LongBool;\n"
      "  TBool = type Boolean;\n"
      "  TSmall = -5..100;\n"
      "  TBig = type Int64;\n"
      "  TUBig = type QWord;\n"
      "  TCh = type AnsiChar;\n");
  struct ord_case {
    const char* name;
    const char* declared;
    uint8_t kind;
    uint8_t ordinal_byte;
    int64_t low;
    int64_t high;
    bool wide;
  };
  const std::vector<ord_case> cases = {
      // 0..4294967295 in 32 bits: 0 and -1.
      {"TCARD", "TCard", 1, 5, 0, -1, false},
      {"TLONGB", "TLongB", 18, 4, -2147483648LL, 2147483647LL, false},
      {"TBOOL", "TBool", 18, 1, 0, 1, false},
      {"TSMALL", "TSmall", 1, 0, -5, 100, false},
      {"TBIG", "TBig", 19, 6, INT64_MIN, INT64_MAX, true},
      {"TUBIG", "TUBig", 20, 7, 0, -1, true},
      {"TCH", "TCh", 2, 1, 0, 255, false},
  };
  for (const ord_case& c : cases) {
    std::vector<uint8_t> expected = header(c.kind, c.declared);
    put8(expected, c.ordinal_byte);
    if (c.wide) {
      put64(expected, c.low);
      put64(expected, c.high);
    } else {
      put32(expected, c.low);
      put32(expected, c.high);
    }
    EXPECT_EQ(table(c.name).bytes, expected) << c.name;
  }
}

// A set of 32 bytes gets the ordinal byte 1, its size and a reference to
// its element type's table through the indirect cell.
TEST_F(RTTIWriterTest, SetsStoreSizeAndElementReference) {
  compile_unit("  TBigSet = set of Byte;\n  TSmallSet = set of 0..15;\n  {$packset 1}\n  TPacked = set of 0..15;\n");
  std::vector<uint8_t> big = header(5, "TBigSet");
  put8(big, 1);
  put32(big, 32);
  put32(big, 0);
  EXPECT_EQ(table("TBIGSET").bytes, big);
  EXPECT_EQ(table("TBIGSET").addresses,
            std::vector<std::string>{"RTTI_$SYSTEM_$$_BYTE$indirect"});
  // Sets of up to 32 elements take 4 bytes (unsigned 32-bit), packed to
  // 2 bytes unsigned 16-bit.
  EXPECT_EQ(table("TSMALLSET").bytes.at(1 + 1 + 9 + 4), 5);
  EXPECT_EQ(table("TPACKED").bytes.at(1 + 1 + 7 + 4), 3);
}

// Nested static arrays are one table of D levels: total size and count of
// all elements, the innermost element's table and the range types.
TEST_F(RTTIWriterTest, NestedStaticArraysAreOneTableOfTheirDimensions) {
  compile_unit("  TMat = array[1..2] of array[1..3] of Byte;\n");
  const trecordedtable& mat = table("TMAT");
  std::vector<uint8_t> expected;
  put8(expected, 12);
  put_short(expected, "TMat");
  put32(expected, 0);  // attributes
  put32(expected, 6);  // total size
  put32(expected, 6);  // element count
  put32(expected, 0);  // element table
  put8(expected, 2);   // dimensions
  put32(expected, 0);
  put32(expected, 0);
  EXPECT_EQ(mat.bytes, expected);
  // The innermost element's table, then one range type per level.
  ASSERT_EQ(mat.addresses.size(), 3u);
  EXPECT_EQ(mat.addresses[0], "RTTI_$SYSTEM_$$_BYTE$indirect");
}

// A method pointer: kind 6, method kind 0, every parameter with its flags,
// name and type name, then the calling convention and the references.
TEST_F(RTTIWriterTest, MethodPointerListsItsParameters) {
  compile_unit("  TNotify = procedure(Value: LongInt) of object;\n"
               "  TFunc = function(var A: array of Byte; const S: ShortString): Integer;\n");
  const trecordedtable& notify = table("TNOTIFY");
  ASSERT_GE(notify.bytes.size(), 12u);
  std::vector<uint8_t> start = header(6, "TNotify");
  put8(start, 0);  // method kind: procedure
  EXPECT_EQ(std::vector<uint8_t>(notify.bytes.begin(),
                                 notify.bytes.begin() + static_cast<std::ptrdiff_t>(start.size())),
            start);
  // Per parameter: flags, name and type name; hidden parameters such as
  // self come with their hidden flags.
  std::size_t at = start.size();
  const uint8_t count = notify.bytes[at++];
  auto read_short = [&notify, &at]() {
    const std::size_t length = notify.bytes.at(at);
    std::string text(notify.bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                     notify.bytes.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
    at += 1 + length;
    return text;
  };
  std::vector<std::string> parameters;
  for (uint8_t i = 0; i < count; ++i) {
    const uint16_t flags = static_cast<uint16_t>(notify.bytes.at(at) | notify.bytes.at(at + 1) << 8);
    at += 2;
    const std::string name = read_short();
    const std::string type_name = read_short();
    parameters.push_back(std::to_string(flags) + " " + name + ":" + type_name);
  }
  EXPECT_NE(std::find(parameters.begin(), parameters.end(), "0 Value:LongInt"), parameters.end())
      << ::testing::PrintToString(parameters);
  // No result fields; the calling convention, then one reference per
  // parameter.
  EXPECT_EQ(notify.bytes.size(), at + 1 + 4u * count);
  EXPECT_EQ(notify.addresses.size(), count);
  EXPECT_EQ(notify.addresses.back(), "RTTI_$SYSTEM_$$_LONGINT$indirect");

  // A plain routine type: kind 23, flags 0, convention, result, count and
  // "$rtti_proc_param$" entries; a var open array has flags 0x15 and
  // refers to its element type.
  const trecordedtable& func = table("TFUNC");
  std::vector<uint8_t> expected = header(23, "TFunc");
  put8(expected, 0);   // flags
  put8(expected, 3);   // the target's default convention (stdcall)
  put32(expected, 0);  // result type
  put8(expected, 3);   // A, its high bound, S
  put16(expected, 0x15);
  put32(expected, 0);
  put_short(expected, "A");
  ASSERT_GE(func.bytes.size(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(func.bytes.begin(),
                                 func.bytes.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  ASSERT_GE(func.addresses.size(), 2u);
  EXPECT_EQ(func.addresses[0], "RTTI_$SYSTEM_$$_LONGINT$indirect");  // Integer
  EXPECT_EQ(func.addresses[1], "RTTI_$SYSTEM_$$_BYTE$indirect");
}

// An enumeration: its bounds, a nil base reference, the names in order,
// the unit's name as written and a zero byte; a subrange lists only its
// own names after a reference to the full enumeration.
TEST_F(RTTIWriterTest, EnumerationsListTheirNamesAndTheUnit) {
  compile_unit("  TColor = (Red, Green, Blue);\n  TWarm = Red..Green;\n");
  // Enumerations take 4 bytes by default: unsigned 32-bit.
  std::vector<uint8_t> color = header(3, "TColor");
  put8(color, 5);
  put32(color, 0);
  put32(color, 2);
  put32(color, 0);
  put_short(color, "Red");
  put_short(color, "Green");
  put_short(color, "Blue");
  put_short(color, "rt");
  put8(color, 0);
  EXPECT_EQ(table("TCOLOR").bytes, color);

  const trecordedtable& warm = table("TWARM");
  std::vector<uint8_t> expected = header(3, "TWarm");
  put8(expected, 5);
  put32(expected, 0);
  put32(expected, 1);
  put32(expected, 0);
  put_short(expected, "Red");
  put_short(expected, "Green");
  put_short(expected, "rt");
  put8(expected, 0);
  EXPECT_EQ(warm.bytes, expected);
  EXPECT_EQ(warm.addresses, std::vector<std::string>{"RTTI_$RT_$$_TCOLOR$indirect"});
}

// Strings, pointers and the plain body of kinds without their own table.
TEST_F(RTTIWriterTest, StringsPointersAndThePlainBody) {
  compile_unit("  TName = string[10];\n  TUtf = type AnsiString(65001);\n"
               "  PCard = ^Cardinal;\n  TFileOfByte = file of Byte;\n");
  std::vector<uint8_t> name = header(7, "TName");
  put8(name, 10);
  EXPECT_EQ(table("TNAME").bytes, name);
  std::vector<uint8_t> utf = header(9, "TUtf");
  put16(utf, 65001);
  EXPECT_EQ(table("TUTF").bytes, utf);
  std::vector<uint8_t> pointer = header(29, "PCard");
  put32(pointer, 0);
  EXPECT_EQ(table("PCARD").bytes, pointer);
  EXPECT_EQ(table("PCARD").addresses.back(), "RTTI_$SYSTEM_$$_LONGWORD$indirect");
  std::vector<uint8_t> file;
  put8(file, 0);
  put_short(file, "TFileOfByte");
  put32(file, 0);
  EXPECT_EQ(table("TFILEOFBYTE").bytes, file);
}

// A pointer to a record that holds that pointer: each table once, the
// inner reference pointing at the table being written.
TEST_F(RTTIWriterTest, SelfReferencingTypesAreWrittenOnce) {
  compile_unit("  PNode = ^TNode;\n  TNode = record Next: PNode; Value: LongInt; end;\n");
  EXPECT_EQ(table("PNODE").definitions, 1);
  EXPECT_EQ(table("TNODE").definitions, 1);
  EXPECT_EQ(table("TNODE", "INIT").definitions, 1);
  EXPECT_EQ(table("PNODE").addresses.back(), "RTTI_$RT_$$_TNODE$indirect");
}

// Comments between the fields never change the data.
TEST_F(RTTIWriterTest, CommentsLeaveTheBytesAsTheyAre) {
  const std::string types =
      "  TColor = (Red, Green);\n  TSet = set of TColor;\n"
      "  TArr = array[0..3] of TColor;\n  TProc = procedure(X: LongInt);\n"
      "  TRec = record n: LongInt; s: AnsiString; end;\n"
      "  TBaseObj = object a: LongInt; end;\n  TObj = object(TBaseObj) r: TRec; end;\n";
  compile_unit(types);
  const std::map<std::string, trecordedtable> plain = tables;
  compile_unit(types, true);
  ASSERT_EQ(plain.size(), tables.size());
  int32_t comments = 0;
  for (const auto& [name, commented] : tables) {
    ASSERT_TRUE(plain.count(name)) << name;
    EXPECT_EQ(plain.at(name).bytes, commented.bytes) << name;
    EXPECT_EQ(plain.at(name).addresses, commented.addresses) << name;
    EXPECT_EQ(plain.at(name).comments, 0) << name;
    comments += commented.comments;
  }
  EXPECT_GT(comments, 0);
}

// Method entries in the form interfaces use: both counts, then per
// method its result, convention, kind, parameter count, argument size,
// invoke helper and name, one entry per parameter (hidden ones included)
// and for a function the result's location.  Parameters in the same place
// share one location table.
TEST_F(RTTIWriterTest, MethodEntriesShareTheirLocationTables) {
  tsavedglobal<std::string> saved_name{method_entries_of, "TREC"};
  compile_unit(
      "  TRec = record\n"
      "    procedure A(X: LongInt);\n"
      "    procedure B(Y: LongInt);\n"
      "    procedure C;\n"
      "    class function F: LongInt; static;\n"
      "  end;\n",
      false,
      "procedure TRec.A(X: LongInt); begin end;\n"
      "procedure TRec.B(Y: LongInt); begin end;\n"
      "procedure TRec.C; begin end;\n"
      "class function TRec.F: LongInt; begin Result := 0 end;\n");
  const trecordedtable& methods = table_named("METHODS");
  std::size_t at = 0;
  auto read = [&methods, &at](int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= static_cast<uint64_t>(methods.bytes.at(at++)) << (8 * i);
    return value;
  };
  EXPECT_EQ(read(2), 4u);  // all definitions
  EXPECT_EQ(read(2), 4u);  // listed
  struct entry {
    uint8_t kind;
    uint16_t parameters;
    std::vector<uint16_t> flags;
    bool result_location;
  };
  const std::vector<entry> expected = {
      // A record's self is a hidden var parameter.
      {0, 2, {0x0281, 0}, false},  // self, X
      {0, 2, {0x0281, 0}, false},  // self, Y
      {0, 1, {0x0281}, false},     // self
      {5, 0, {}, true},            // a static class function: no self
  };
  for (const entry& e : expected) {
    read(4);  // result type
    EXPECT_EQ(read(1), 3u);  // stdcall
    EXPECT_EQ(read(1), e.kind);
    EXPECT_EQ(read(2), e.parameters);
    read(4);  // argument area
    EXPECT_EQ(read(4), 0u);  // no invoke helper
    read(4);  // name
    for (uint16_t flags : e.flags) {
      read(4);
      EXPECT_EQ(read(2), flags);
      read(4);
      read(4);
    }
    if (e.result_location) read(4);
  }
  EXPECT_EQ(at, methods.bytes.size());
  // The named addresses per method: its name, then per parameter type,
  // name and locations; F has its result type, name and result location.
  const std::vector<std::string>& names = methods.addresses;
  ASSERT_EQ(names.size(), 21u) << ::testing::PrintToString(names);
  const std::string rec = "RTTI_$RT_$$_TREC$indirect";
  const std::string longint = "RTTI_$SYSTEM_$$_LONGINT$indirect";
  EXPECT_EQ((std::vector<std::string>{names[1], names[4], names[8], names[11], names[15],
                                      names[18]}),
            (std::vector<std::string>{rec, longint, rec, longint, rec, longint}));
  // One pooled "$self" name and one self location table for all three.
  EXPECT_EQ(names[2], names[9]);
  EXPECT_EQ(names[2], names[16]);
  EXPECT_EQ(names[3], names[10]);
  EXPECT_EQ(names[3], names[17]);
  // X and Y: names of their own, one location table.
  EXPECT_NE(names[5], names[12]);
  EXPECT_EQ(names[6], names[13]);
  EXPECT_NE(names[6], names[3]);
  // The location table of X: one part.
  const trecordedtable& x_locations = table_named(names[6]);
  EXPECT_EQ(x_locations.bytes.size(), 1u + 12u);
  EXPECT_EQ(x_locations.bytes.at(0), 1);
}

// A record's initialisation table lists only the fields the runtime must
// manage: nil for its own table, the size, no operator tables, the count
// and per field a reference to its type's table and its offset.
TEST_F(RTTIWriterTest, RecordInitTableListsTheManagedFields) {
  compile_unit("  TRec = record a: LongInt; s: AnsiString; d: array of Byte; end;\n");
  const trecordedtable& init = table("TREC", "INIT");
  std::vector<uint8_t> expected = header(13, "TRec");
  put32(expected, 0);   // no table of its own
  put32(expected, 12);  // size
  put32(expected, 0);   // management-operator offsets
  put32(expected, 0);   // record operators
  put32(expected, 2);   // fields
  put32(expected, 0);
  put32(expected, 4);
  put32(expected, 0);
  put32(expected, 8);
  EXPECT_EQ(init.bytes, expected);
  ASSERT_EQ(init.addresses.size(), 2u) << ::testing::PrintToString(init.addresses);
  EXPECT_EQ(init.addresses[0], "RTTI_$SYSTEM_$$_ANSISTRING$indirect");
  EXPECT_EQ(init.addresses[1].rfind("RTTI_$RT_$$_def", 0), 0u) << init.addresses[1];
  EXPECT_EQ(init.addresses[1].substr(init.addresses[1].size() - 9), "$indirect");
  // The dynamic array's own table is written in the unit.
  const std::string array_table = init.addresses[1].substr(0, init.addresses[1].size() - 9);
  EXPECT_EQ(table_named(array_table).bytes.at(0), 21);

  // The full table points at the initialisation table directly and lists
  // every field.
  const trecordedtable& full = table("TREC");
  std::vector<uint8_t> full_expected = header(13, "TRec");
  put32(full_expected, 0);   // the initialisation table
  put32(full_expected, 12);  // size
  put32(full_expected, 3);   // fields
  for (int32_t offset : {0, 4, 8}) {
    put32(full_expected, 0);
    put32(full_expected, offset);
  }
  put16(full_expected, 0);  // extended fields
  put16(full_expected, 0);  // extended methods
  put16(full_expected, 0);  // extended properties
  EXPECT_EQ(full.bytes, full_expected);
  ASSERT_EQ(full.addresses.size(), 4u) << ::testing::PrintToString(full.addresses);
  EXPECT_EQ(full.addresses[0], "INIT_$RT_$$_TREC");
  EXPECT_EQ(full.addresses[1], "RTTI_$SYSTEM_$$_LONGINT$indirect");
}

// Records without managed fields get both tables too; an implementation
// record that needs no initialisation gets none unless a table is asked
// for, a local record with a string field gets its initialisation table.
TEST_F(RTTIWriterTest, RecordsWithoutManagedFieldsGetTheirTablesWhenAsked) {
  compile_unit("  TPair = record x, y: LongInt; end;\n", false,
               "type TLocal = record n: LongInt; end;\n"
               "  TManaged = record s: AnsiString; end;\n"
               "var m: TManaged;\n");
  std::vector<uint8_t> init = header(13, "TPair");
  put32(init, 0);
  put32(init, 8);
  put32(init, 0);
  put32(init, 0);
  put32(init, 0);
  EXPECT_EQ(table("TPAIR", "INIT").bytes, init);
  const trecordedtable& full = table("TPAIR");
  ASSERT_EQ(full.bytes.size(), 7u + 4u + 4u + 4u + 4u + 16u + 6u);
  EXPECT_EQ(full.bytes.at(7 + 4 + 4 + 4 + 4 + 4), 0);  // first field at 0
  EXPECT_EQ(full.bytes.at(7 + 4 + 4 + 4 + 4 + 4 + 8), 4);
  for (const auto& [name, recorded] : tables)
    EXPECT_EQ(name.find("TLOCAL"), std::string::npos) << name;
  bool managed = false;
  for (const auto& [name, recorded] : tables)
    if (name.rfind("INIT_$RT_$$_", 0) == 0 && recorded.bytes.size() > 9 &&
        std::string(recorded.bytes.begin() + 2, recorded.bytes.begin() + 10) == "TManaged")
      managed = true;
  EXPECT_TRUE(managed);
}

// A record declaring management operators: its initialisation table
// points at a table of four routines, Initialize first, nil where the
// record declares none.
TEST_F(RTTIWriterTest, RecordOperatorsFollowTheInitialisationTable) {
  compile_unit(
      "  TOp = record\n"
      "    s: AnsiString;\n"
      "    class operator Initialize(var r: TOp);\n"
      "    class operator Finalize(var r: TOp);\n"
      "  end;\n",
      false,
      "class operator TOp.Initialize(var r: TOp); begin r.s := 'i' end;\n"
      "class operator TOp.Finalize(var r: TOp); begin end;\n");
  const trecordedtable& init = table("TOP", "INIT");
  std::vector<uint8_t> expected = header(13, "TOp");
  put32(expected, 0);
  put32(expected, 4);
  put32(expected, 0);
  put32(expected, 0);  // the operators table
  put32(expected, 1);
  put32(expected, 0);
  put32(expected, 0);
  EXPECT_EQ(init.bytes, expected);
  ASSERT_EQ(init.addresses.size(), 2u) << ::testing::PrintToString(init.addresses);
  const trecordedtable& operators = table_named(init.addresses[0]);
  EXPECT_EQ(operators.bytes, std::vector<uint8_t>(16, 0));
  ASSERT_EQ(operators.addresses.size(), 2u) << ::testing::PrintToString(operators.addresses);
  EXPECT_NE(operators.addresses[0].find("$initialize$"), std::string::npos) << operators.addresses[0];
  EXPECT_NE(operators.addresses[1].find("$finalize$"), std::string::npos) << operators.addresses[1];
}

// Old-style objects: kind 16 and name, then the object body; the full
// table lists the parent first at offset 0, the initialisation table only
// managed fields (and the parent only when it needs initialisation).
TEST_F(RTTIWriterTest, OldStyleObjectsListTheirParentAndFields) {
  compile_unit("  TBase = object a: LongInt; end;\n"
               "  TDerived = object(TBase) s: AnsiString; end;\n");
  const trecordedtable& full = table("TDERIVED");
  std::vector<uint8_t> expected;
  put8(expected, 16);
  put_short(expected, "TDerived");
  put32(expected, 0);  // attributes
  put32(expected, 0);  // the initialisation table
  put32(expected, 8);  // size
  put32(expected, 2);
  put32(expected, 0);  // the parent at offset 0
  put32(expected, 0);
  put32(expected, 0);  // s at 4
  put32(expected, 4);
  EXPECT_EQ(full.bytes, expected);
  EXPECT_EQ(full.addresses,
            (std::vector<std::string>{"INIT_$RT_$$_TDERIVED", "RTTI_$RT_$$_TBASE$indirect",
                                      "RTTI_$SYSTEM_$$_ANSISTRING$indirect"}));
  std::vector<uint8_t> init;
  put8(init, 16);
  put_short(init, "TDerived");
  put32(init, 0);
  put32(init, 0);
  put32(init, 8);
  put32(init, 0);
  put32(init, 0);
  put32(init, 1);
  put32(init, 0);
  put32(init, 4);
  EXPECT_EQ(table("TDERIVED", "INIT").bytes, init);
}

// With extended information asked for, a record's full table lists its
// public fields (offset, type, visibility, name, attributes) and its
// properties, each through a property record with its access values.
TEST_F(RTTIWriterTest, ExtendedFieldAndPropertyTablesOfRecords) {
  tsavedglobal<std::string> saved_name{extended_public_of, "TPT"};
  compile_unit(
      "  TPt = record\n"
      "  private\n"
      "    hidden: LongInt;\n"
      "  public\n"
      "    x: LongInt;\n"
      "    arr: array[1..3] of Word;\n"
      "    function GetY: LongInt;\n"
      "    property Y: LongInt read GetY;\n"
      "    property Third: Word read arr[3] write arr[3];\n"
      "  end;\n",
      false, "function TPt.GetY: LongInt; begin Result := 1 end;\n");
  const trecordedtable& full = table("TPT");
  std::size_t at = 1 + 4 + 4 + 4 + 4 + 4;  // kind, name, attributes, init, size, count
  auto read = [&full, &at](int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= static_cast<uint64_t>(full.bytes.at(at++)) << (8 * i);
    return value;
  };
  at += 3 * 8;  // three field entries
  EXPECT_EQ(read(2), 2u);  // x and arr
  for (uint32_t offset : {4u, 8u}) {
    EXPECT_EQ(read(4), offset);
    read(4);                 // type
    EXPECT_EQ(read(1), 2u);  // public
    read(4);                 // name
    EXPECT_EQ(read(4), 0u);  // attributes
  }
  EXPECT_EQ(read(2), 0u);  // no methods asked for
  EXPECT_EQ(read(2), 2u);  // Y and Third
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(read(1), 2u);
    read(4);
  }
  EXPECT_EQ(at, full.bytes.size());
  // The property records are the last two addresses.
  ASSERT_GE(full.addresses.size(), 2u);
  const trecordedtable& y = table_named(full.addresses[full.addresses.size() - 2]);
  const trecordedtable& third = table_named(full.addresses.back());
  // Y: type, read through a routine (kind 1), no write (constant 0, kind
  // 3), not stored-specified (0, kind 3), index, default, property index 0.
  std::vector<uint8_t> y_expected;
  put32(y_expected, 0);
  put32(y_expected, 0);
  put32(y_expected, 0);
  put32(y_expected, 0);
  put32(y_expected, 0);
  put32(y_expected, 0x80000000LL);  // no default
  put16(y_expected, 0);
  put8(y_expected, 1 | 3 << 2 | 3 << 4);
  put8(y_expected, 0);
  put32(y_expected, 0);
  put32(y_expected, 0);
  put_short(y_expected, "Y");
  EXPECT_EQ(y.bytes, y_expected);
  ASSERT_EQ(y.addresses.size(), 2u);
  EXPECT_NE(y.addresses[1].find("GETY"), std::string::npos) << y.addresses[1];
  // Third: read and write the field arr[3] at 8 + 2 * 2 (kind 0).
  std::vector<uint8_t> third_expected;
  put32(third_expected, 0);
  put32(third_expected, 12);
  put32(third_expected, 12);
  put32(third_expected, 0);
  put32(third_expected, 0);
  put32(third_expected, 0x80000000LL);
  put16(third_expected, 1);
  put8(third_expected, 0 | 0 << 2 | 3 << 4);
  put8(third_expected, 0);
  put32(third_expected, 0);
  put32(third_expected, 0);
  put_short(third_expected, "Third");
  EXPECT_EQ(third.bytes, third_expected);
}

// A property read through a field of a nested record adds the offsets
// along the path; a bit-packed record keeps the plain body.
TEST_F(RTTIWriterTest, NestedFieldPathsAndBitPackedRecords) {
  tsavedglobal<std::string> saved_name{extended_public_of, "TOUTER"};
  compile_unit(
      "  TInner = record a, b: LongInt; end;\n"
      "  TOuter = record\n"
      "    pad: Word;\n"
      "    inner: TInner;\n"
      "    property B: LongInt read inner.b;\n"
      "  end;\n"
      "  TBits = bitpacked record x: 0..3; y: Boolean; end;\n");
  const trecordedtable& outer = table("TOUTER");
  ASSERT_GE(outer.addresses.size(), 1u);
  const trecordedtable& b = table_named(outer.addresses.back());
  ASSERT_GE(b.bytes.size(), 27u);
  // Read: inner at 4, b at 4 in it.
  EXPECT_EQ(b.bytes.at(4), 8);
  EXPECT_EQ(b.bytes.at(26), 0 | 3 << 2 | 3 << 4);
  std::vector<uint8_t> bits;
  put8(bits, 0);
  put_short(bits, "TBits");
  put32(bits, 0);
  EXPECT_EQ(table("TBITS").bytes, bits);
}

// Reads the little-endian fields of a table one after the other.
class tfieldreader {
public:
  explicit tfieldreader(const trecordedtable& table) : bytes(table.bytes) {}
  uint64_t read(int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes.at(at++)) << (8 * i);
    return value;
  }
  std::string short_string() {
    const std::size_t length = bytes.at(at++);
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
    return text;
  }
  void skip(std::size_t count) { at += count; }
  bool at_end() const { return at == bytes.size(); }
  std::size_t position() const { return at; }

private:
  const std::vector<uint8_t>& bytes;
  std::size_t at = 0;
};

// A class's full table: kind, name, the class table, the parent, the
// number of published property names (own and inherited, each once), the
// unit and the published properties with their access; a class that
// redeclares an inherited property keeps its index.  Its initialisation
// table lists its own managed fields.
TEST_F(RTTIWriterTest, ClassesListParentUnitAndPublishedProperties) {
  compile_unit(
      "  {$M+}\n"
      "  TBase = class\n"
      "  private\n"
      "    FX: LongInt;\n"
      "    function GetY: LongInt; virtual;\n"
      "  published\n"
      "    property X: LongInt read FX write FX;\n"
      "    property Y: LongInt read GetY;\n"
      "  end;\n"
      "  {$M-}\n"
      "  TDerived = class(TBase)\n"
      "  public\n"
      "    s: AnsiString;\n"
      "  published\n"
      "    property X;\n"
      "  end;\n",
      false, "function TBase.GetY: LongInt; begin Result := 1 end;\n");
  const trecordedtable& base = table("TBASE");
  tfieldreader reader(base);
  EXPECT_EQ(reader.read(1), 15u);
  EXPECT_EQ(reader.short_string(), "TBase");
  EXPECT_EQ(reader.read(4), 0u);  // attributes
  reader.read(4);                 // class table
  reader.read(4);                 // parent
  EXPECT_EQ(reader.read(2), 2u);  // X and Y
  EXPECT_EQ(reader.short_string(), "rt");
  EXPECT_EQ(reader.read(2), 2u);  // the legacy table lists both
  // X: read and written through the field FX after the class-table
  // pointer (kind 0), stored as published properties are (the constant
  // 1), no default, index 0.
  reader.read(4);
  EXPECT_EQ(reader.read(4), 4u);
  EXPECT_EQ(reader.read(4), 4u);
  EXPECT_EQ(reader.read(4), 1u);
  EXPECT_EQ(reader.read(4), 0u);
  EXPECT_EQ(reader.read(4), 0x80000000u);
  EXPECT_EQ(reader.read(2), 0u);
  EXPECT_EQ(reader.read(1), 0u | 0u << 2 | 3u << 4);
  EXPECT_EQ(reader.read(1), 0u);
  EXPECT_EQ(reader.read(4), 0u);
  EXPECT_EQ(reader.read(4), 0u);
  EXPECT_EQ(reader.short_string(), "X");
  // Y: read through a virtual method: its class-table offset, kind 2.
  reader.read(4);
  EXPECT_GE(reader.read(4), 48u);
  EXPECT_EQ(reader.read(4), 0u);  // no write access
  reader.skip(4 + 4 + 4);
  EXPECT_EQ(reader.read(2), 1u);
  EXPECT_EQ(reader.read(1) & 0x0F, 2u | 3u << 2);
  reader.skip(1 + 4 + 4);
  EXPECT_EQ(reader.short_string(), "Y");
  reader.read(2);  // the extended table, as the directives in force ask
  ASSERT_GE(base.addresses.size(), 2u);
  EXPECT_EQ(base.addresses[0], "VMT_$RT_$$_TBASE");
  EXPECT_EQ(base.addresses[1], "RTTI_$SYSTEM_$$_TOBJECT$indirect");

  const trecordedtable& derived = table("TDERIVED");
  tfieldreader d(derived);
  EXPECT_EQ(d.read(1), 15u);
  EXPECT_EQ(d.short_string(), "TDerived");
  d.skip(4 + 4 + 4);
  EXPECT_EQ(d.read(2), 2u);  // X keeps its place, Y is inherited
  EXPECT_EQ(d.short_string(), "rt");
  EXPECT_EQ(d.read(2), 1u);  // its own X
  d.skip(4 * 6);
  EXPECT_EQ(d.read(2), 0u);  // the index of the inherited X
  ASSERT_GE(derived.addresses.size(), 2u);
  EXPECT_EQ(derived.addresses[0], "VMT_$RT_$$_TDERIVED");
  EXPECT_EQ(derived.addresses[1], "RTTI_$RT_$$_TBASE$indirect");

  // The initialisation table: no table of its own to point to, the
  // instance size, no Initialize routines, the managed field s.
  std::vector<uint8_t> init;
  put8(init, 15);
  put_short(init, "TDerived");
  put32(init, 0);
  put32(init, 0);
  put32(init, 12);
  put32(init, 0);
  put32(init, 0);
  put32(init, 1);
  put32(init, 0);
  put32(init, 8);
  EXPECT_EQ(table("TDERIVED", "INIT").bytes, init);
}

// The initialisation table of a class whose fields hold records with an
// Initialize operator points to the (routine, offset) pairs, the
// ancestors' included, sorted by offset.
TEST_F(RTTIWriterTest, ClassInitTablesListTheInitializeRoutinesOfTheirFields) {
  compile_unit(
      "  TOp = record\n"
      "    v: LongInt;\n"
      "    class operator Initialize(var r: TOp);\n"
      "  end;\n"
      "  TOne = class a: TOp; end;\n"
      "  TTwo = class(TOne) n: LongInt; b: TOp; end;\n"
      "  TPlain = class n: LongInt; end;\n",
      false, "class operator TOp.Initialize(var r: TOp); begin r.v := 1 end;\n");
  const trecordedtable& two = table("TTWO", "INIT");
  tfieldreader reader(two);
  EXPECT_EQ(reader.read(1), 15u);
  EXPECT_EQ(reader.short_string(), "TTwo");
  reader.skip(4 + 4 + 4);
  reader.read(4);                 // the pairs
  EXPECT_EQ(reader.read(4), 0u);  // nil
  ASSERT_FALSE(two.addresses.empty());
  const trecordedtable& pairs = table_named(two.addresses[0]);
  std::vector<uint8_t> expected;
  put32(expected, 2);
  put32(expected, 0);
  put32(expected, 4);  // a, the ancestor's, first
  put32(expected, 0);
  put32(expected, 12);
  EXPECT_EQ(pairs.bytes, expected);
  ASSERT_EQ(pairs.addresses.size(), 2u);
  EXPECT_NE(pairs.addresses[0].find("TOP"), std::string::npos) << pairs.addresses[0];
  EXPECT_EQ(pairs.addresses[0], pairs.addresses[1]);
  // Without such fields the pointer is nil.
  tfieldreader plain(table("TPLAIN", "INIT"));
  plain.read(1);
  plain.short_string();
  plain.skip(4 + 4 + 4);
  EXPECT_EQ(plain.read(4), 0u);
}

// A COM interface: its parent, the flags of a declared GUID, the GUID's
// bytes, the unit and its methods (none published: the count and 65535).
// A CORBA interface with an identifier sets bit 3 and stores the
// identifier after the unit.
TEST_F(RTTIWriterTest, InterfacesHoldTheirGuidOrIdentifier) {
  compile_unit(
      "  IFoo = interface ['{01234567-89AB-CDEF-0123-456789ABCDEF}']\n"
      "    procedure P;\n"
      "  end;\n"
      "  {$interfaces corba}\n"
      "  ICorba = interface ['MyId']\n"
      "  end;\n");
  std::vector<uint8_t> foo;
  put8(foo, 14);
  put_short(foo, "IFoo");
  put32(foo, 0);   // attributes
  put32(foo, 0);   // parent
  put8(foo, 1);    // has a GUID
  put32(foo, 0x01234567);
  put16(foo, 0x89AB);
  put16(foo, 0xCDEF);
  for (uint8_t b : {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}) put8(foo, b);
  put32(foo, 0);   // no thunk class
  put_short(foo, "rt");
  put16(foo, 0);   // properties
  put16(foo, 1);   // methods
  put16(foo, 65535);
  EXPECT_EQ(table("IFOO").bytes, foo);
  ASSERT_FALSE(table("IFOO").addresses.empty());
  EXPECT_EQ(table("IFOO").addresses[0], "RTTI_$SYSTEM_$$_IUNKNOWN$indirect");

  std::vector<uint8_t> corba;
  put8(corba, 22);
  put_short(corba, "ICorba");
  put32(corba, 0);
  put32(corba, 0);
  put8(corba, 8);
  for (int i = 0; i < 16; ++i) put8(corba, 0);
  put32(corba, 0);
  put_short(corba, "rt");
  put_short(corba, "MyId");
  put16(corba, 0);
  put16(corba, 0);
  put16(corba, 65535);
  EXPECT_EQ(table("ICORBA").bytes, corba);
  // An interface's initialisation request writes its full table.
  EXPECT_EQ(tables.count("INIT_$RT_$$_IFOO"), 0u);
}

// A class helper has no class-table field; after its parent comes the
// helped type.
TEST_F(RTTIWriterTest, HelpersReferToTheHelpedType) {
  compile_unit("  TBase = class end;\n  THelp = class helper for TBase end;\n");
  const trecordedtable& help = table("THELP");
  tfieldreader reader(help);
  EXPECT_EQ(reader.read(1), 26u);
  EXPECT_EQ(reader.short_string(), "THelp");
  EXPECT_EQ(reader.read(4), 0u);  // attributes
  EXPECT_EQ(reader.read(4), 0u);  // no parent
  reader.read(4);                 // helped type
  EXPECT_EQ(reader.read(2), 0u);
  EXPECT_EQ(reader.short_string(), "rt");
  EXPECT_EQ(reader.read(2), 0u);
  EXPECT_EQ(help.addresses, std::vector<std::string>{"RTTI_$RT_$$_TBASE$indirect"});
}

// The lookup tables of enumeration names.  "_s2o" lists (value, name) by
// the upper-case names; "_o2s" is direct (mode 0, a name pointer per
// ordinal, zero in the holes) unless the values hold more holes than
// values or two equal values, when it lists (value, name) by value
// (mode 1).  Name pointers point at the names inside the enumeration's
// own table.
TEST_F(RTTIWriterTest, EnumerationLookupTables) {
  compile_unit(
      "  TAbc = (a, b, c);\n"
      "  TGap = (g1 = 1, g100 = 100);\n"
      "  TOdd = (o1 = 1, o3 = 3, o5 = 5);\n"
      "  TDup = (d0, d1, d2 = 1);\n"
      "  TNames = (a_b, ab);\n"
      "  TSub = b..c;\n");
  // The offset of each name in its table, in declaration order: the header
  // (kind and name), attributes, ordinal byte, bounds, base reference.
  auto name_offsets = [](const std::string& type, const std::vector<std::string>& names) {
    std::vector<int64_t> offsets;
    int64_t at = 1 + 1 + static_cast<int64_t>(type.size()) + 4 + 1 + 8 + 4;
    for (const std::string& name : names) {
      offsets.push_back(at);
      at += 1 + static_cast<int64_t>(name.size());
    }
    return offsets;
  };
  struct entry {
    int32_t value;
    int32_t name;  // index into the declared names; -1 for a zero entry
  };
  struct enum_case {
    const char* type;
    std::vector<std::string> names;
    bool search;
    std::vector<entry> o2s;  // direct: one per ordinal; search: the pairs
    std::vector<entry> s2o;
  };
  const std::vector<enum_case> cases = {
      {"TAbc", {"a", "b", "c"}, false, {{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 1}, {2, 2}}},
      {"TGap", {"g1", "g100"}, true, {{1, 0}, {100, 1}}, {{1, 0}, {100, 1}}},
      {"TOdd",
       {"o1", "o3", "o5"},
       false,
       {{1, 0}, {2, -1}, {3, 1}, {4, -1}, {5, 2}},
       {{1, 0}, {3, 1}, {5, 2}}},
      // Only the last two values are equal: still searched.
      {"TDup", {"d0", "d1", "d2"}, true, {{0, 0}, {1, 1}, {1, 2}}, {{0, 0}, {1, 1}, {1, 2}}},
      // AB before A_B: B is below the underscore.
      {"TNames", {"a_b", "ab"}, false, {{0, 0}, {1, 1}}, {{1, 1}, {0, 0}}},
  };
  for (const enum_case& test : cases) {
    SCOPED_TRACE(test.type);
    std::string key = test.type;
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string full = "RTTI_$RT_$$_" + key;
    const std::vector<int64_t> offsets = name_offsets(test.type, test.names);
    std::vector<uint8_t> o2s;
    put32(o2s, test.search ? 1 : 0);
    if (test.search) put32(o2s, static_cast<int64_t>(test.o2s.size()));
    std::vector<std::string> o2s_addresses;
    for (const entry& e : test.o2s) {
      if (test.search) put32(o2s, e.value);
      put32(o2s, e.name < 0 ? 0 : offsets[static_cast<std::size_t>(e.name)]);
      if (e.name >= 0) o2s_addresses.push_back(full);
    }
    EXPECT_EQ(table_named(full + "_o2s").bytes, o2s);
    std::vector<std::string> found;
    for (const std::string& address : table_named(full + "_o2s").addresses)
      if (!address.empty()) found.push_back(address);
    EXPECT_EQ(found, o2s_addresses);
    std::vector<uint8_t> s2o;
    put32(s2o, static_cast<int64_t>(test.s2o.size()));
    for (const entry& e : test.s2o) {
      put32(s2o, e.value);
      put32(s2o, offsets[static_cast<std::size_t>(e.name)]);
    }
    EXPECT_EQ(table_named(full + "_s2o").bytes, s2o);
    EXPECT_EQ(table_named(full + "_o2s").definitions, 1);
  }
  // A subrange's tables point into its own table and list its names only.
  std::vector<uint8_t> sub;
  put32(sub, 0);
  const std::vector<int64_t> sub_offsets = name_offsets("TSub", {"b", "c"});
  put32(sub, sub_offsets[0]);
  put32(sub, sub_offsets[1]);
  EXPECT_EQ(table_named("RTTI_$RT_$$_TSUB_o2s").bytes, sub);
  EXPECT_EQ(table_named("RTTI_$RT_$$_TSUB_o2s").addresses,
            (std::vector<std::string>{"RTTI_$RT_$$_TSUB", "RTTI_$RT_$$_TSUB"}));
}

}  // namespace
