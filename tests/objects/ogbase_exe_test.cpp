// The executable output and the link steps on hand-built object datas:
// resolution, commons, PROVIDE, archive members, COMDAT groups, the script's
// number syntax and fill sections, layout, section garbage collection with
// and without the virtual-table optimisation, the relocation driver, image
// writing and the map file.

#include "objects/ogbase_exe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "msgidx.h"
#include "objects/ogmap.h"
#include "tests/support/files.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// The class of the inputs built here and, through ObjDataClass, of the output's own object data.
// Sections of kind sec_bss are named .bss, which is the name the .bss pattern in order() takes;
// another kind gets "sec" and its number.
class tlinkobjdata : public TObjData {
public:
  tlinkobjdata(ctor_objdata_create tag, const std::string& name) : TObjData(tag, name) {}
  std::string name_of_section_type(TAsmSectiontype kind, const std::string& base_name,
                                   TAsmSectionOrder) override {
    return kind == sec_bss ? ".bss" + base_name : "sec" + std::to_string(kind) + base_name;
  }
};
const TClassOf<tlinkobjdata, TObjDataClass> link_obj_data_class;

// An object data of another class, for the wrong-format input.
class totherobjdata : public TObjData {
public:
  explicit totherobjdata(const std::string& name) : TObjData(ctor_objdata_create{}, name) {}
};

// The format part the base leaves open: sections are written at their file
// positions, relocations patch nothing (or change the size, on request).
class ttestexeoutput : public TExeOutput {
public:
  ttestexeoutput() : TExeOutput(create{}) {
    ObjDataClass = &link_obj_data_class;
    // Exe sections start at multiples of 16 in memory: after a .text of 2 bytes at 0, .data starts
    // at 16. The file alignment is left at the base class's value.
    MemAlignment = 16;
    MaxMemPos = 0xFFFFFFFF;
  }
  bool write_image_contents() override {
    write_exe_section_contents();
    return true;
  }
  // On request one byte is added to the section's data after the layout has fixed its size, which
  // is the mismatch apply_all_relocations() must notice. Sections without data are passed over.
  void apply_section_relocations(TObjSection* section) override {
    if (grow_on_relocation && section->data != nullptr) section->data->write_bytes("x", 1);
  }
  bool grow_on_relocation = false;
};

// Builds one input object data.
struct tinput {
  // There is no destructor that frees the object data. Several tests let the tinput go out of
  // scope right after take_object_data() while the data stays in use, and one that is never taken
  // has to be deleted by the test.
  explicit tinput(const std::string& name)
      : data(link_obj_data_class.create(ctor_objdata_create{}, name)) {}
  TObjSection* section(const std::string& name, uint32_t bytes, int32_t alignment = 1,
                       TObjSectionOptions options = {oso_Data, oso_load}) {
    TObjSection* s = data->find_or_create_section(name, alignment, options, true);
    // A size of 0 writes nothing, which gives the empty sections some tests need.
    if (bytes > 0) s->write_zeros(bytes);
    return s;
  }
  // A symbol defined at the start of the section.
  TObjSymbol* define(TObjSection* s, const std::string& name, TAsmsymbind bind = AB_GLOBAL,
                     uint32_t size = 0) {
    // The symbol is looked up by name first, so defining a name that was only referenced before
    // turns that same symbol into the definition, as ProvidedSymbols does with __heap_base.
    TObjSymbol* symbol = data->find_or_create_symbol(name);
    symbol->bind = bind;
    symbol->typ = AT_FUNCTION;
    symbol->objsection = s;
    symbol->offset = 0;
    symbol->size = size;
    return symbol;
  }
  // Sets no section, so the symbol stays a bare name until the link binds it to a definition.
  TObjSymbol* reference(const std::string& name, TAsmsymbind bind = AB_EXTERNAL) {
    TObjSymbol* symbol = data->find_or_create_symbol(name);
    symbol->bind = bind;
    return symbol;
  }
  // A common symbol has a wanted size but no section of its own; the link finds room for it in
  // CommonSection.
  TObjSymbol* common(const std::string& name, uint32_t size) {
    TObjSymbol* symbol = reference(name, AB_COMMON);
    symbol->size = size;
    return symbol;
  }
  TObjData* data;
};

// Holds one output that is ready to load. Tests that loop over cases make their own ttestexeoutput
// instead and must call begin_load_pass() on it themselves.
class ExeOutputTest : public ::testing::Test {
protected:
  ExeOutputTest()
      : saved_system_(target_info.system, system_wasm32_wasip1),
        saved_settings_(active_settings),
        saved_map_(current_link_map) {
    out_.begin_load_pass();
  }

  // Runs the action; answers the internal error that ended it (0 for none).
  int32_t run(const std::function<void()>& action) {
    // Codes left from an earlier call are cleared first, otherwise an action that succeeds would
    // answer the old code.
    capture_.internal_errors.codes.clear();
    try {
      action();
    } catch (const ECompilerAbort&) {
    }
    // An internal error ends the action with ECompilerAbort, so the code is read from the recorder
    // and not from the exception. An abort without a recorded code also answers 0.
    return capture_.internal_errors.codes.empty() ? 0 : capture_.internal_errors.codes.back();
  }

  void take(tinput& input) { out_.take_object_data(input.data); }
  void resolve() {
    // A null list means that there are no libraries to search, so only the inputs already taken
    // can supply definitions.
    out_.bind_undefined_symbols(nullptr);
    out_.settle_external_references();
  }
  // The usual script: code and data exe sections.
  void order() {
    out_.begin_order_pass();
    out_.order_open_exe_section(".text");
    out_.order_add_object_sections(".text*");
    out_.order_close_exe_section();
    out_.order_open_exe_section(".data");
    out_.order_add_object_sections(".data*");
    // This pattern has no star and takes just the section named .bss, the output's own. Sections
    // whose names fit none of the three patterns stay unplaced, which
    // KeptSectionOutsideTheScriptIsError9224 relies on.
    out_.order_add_object_sections(".bss");
    out_.order_close_exe_section();
    out_.end_order_pass();
  }
  // Each exe section is laid out and finished before the next one begins, since its start depends
  // on where the one before ended.
  void layout() {
    out_.begin_memory_layout_pass();
    for (int32_t i = 0; i < out_.ExeSections.count(); ++i) {
      out_.layout_exe_section_memory(out_.ExeSections.item_at(static_cast<uint64_t>(i))->name());
      out_.finish_exe_section_memory();
    }
  }
  // The level is a bit mask, so a message counts when it shares at least one bit with it. The
  // order of recording is kept.
  std::vector<std::string> texts_with(int32_t level) const {
    std::vector<std::string> result;
    for (const trecordedmessage& m : capture_.messages.messages)
      if ((m.level & level) != 0) result.push_back(m.text);
    return result;
  }
  std::vector<std::string> error_texts() const { return texts_with(vl_error); }
  std::vector<std::string> debug_texts() const { return texts_with(vl_debug); }

  void open_map() {
    // The process number in the name keeps test processes that run side by side from writing to
    // the same map.
    map_path_ = (std::filesystem::temp_directory_path() /
                 ("zek_link_map_" + std::to_string(::getpid()) + ".map"))
                    .string();
    map_ = std::make_unique<texemap>(map_path_);
    current_link_map = map_.get();
  }
  std::string map_text() {
    // Without the flush, lines still buffered in the map object would be missing from the file
    // that is read back.
    map_->flush();
    return read_file(map_path_);
  }
  void TearDown() override {
    // The global is cleared before the map is destroyed, so it does not point at a dead object in
    // between. An empty path means that the test opened no map.
    current_link_map = nullptr;
    map_.reset();
    if (!map_path_.empty()) std::filesystem::remove(map_path_);
  }

  tmessagecapture capture_{true};
  // Declared before out_, so the target is already set when the output is constructed.
  tsavedglobal<tsystem> saved_system_;
  tsavedglobal<tsettings> saved_settings_;
  tsavedglobal<texemap*> saved_map_;
  ttestexeoutput out_;
  std::unique_ptr<texemap> map_;
  std::string map_path_;
};

TEST_F(ExeOutputTest, ScriptNumbers) {
  struct tcase {
    const char* text;
    bool valid;
    int64_t value;
  };
  // Hexadecimal numbers start with $, x, X or 0x, binary ones with % and octal ones with &: %101
  // is 5 and &17 is 15. Leading blanks, tabs and one sign are accepted; a trailing blank, a second
  // sign, a lone prefix or a digit outside the base makes the whole text invalid.
  const std::vector<tcase> signed32 = {
      {"12", true, 12},        {"  \t-12", true, -12}, {"+7", true, 7},   {"$1f", true, 31},
      {"x10", true, 16},       {"X10", true, 16},      {"0x10", true, 16}, {"%101", true, 5},
      {"&17", true, 15},       {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"-2147483648", true, -2147483648LL},
      {"", false, 0},          {"$", false, 0},        {"12a", false, 0}, {"%102", false, 0},
      {"&8", false, 0},        {"1 ", false, 0},       {"--1", false, 0}};
  for (const tcase& c : signed32) {
    SCOPED_TRACE(c.text);
    const std::optional<int64_t> value = parse_script_signed(c.text, INT32_MIN, INT32_MAX);
    EXPECT_EQ(value.has_value(), c.valid);
    // The value is read only if there is one, so a wrongly refused text fails its check above
    // without touching an empty optional.
    if (value && c.valid) {
      EXPECT_EQ(*value, c.value);
    }
  }
  EXPECT_FALSE(parse_script_signed("128", INT8_MIN, INT8_MAX));
  EXPECT_EQ(parse_script_unsigned("$FFFFFFFFFFFFFFFF", UINT64_MAX), UINT64_MAX);
  // One more than the largest 64-bit number, 2 to the power 64: the overflow has to be noticed and
  // must not wrap round to 0.
  EXPECT_FALSE(parse_script_unsigned("$10000000000000000", UINT64_MAX));
  EXPECT_FALSE(parse_script_unsigned("-1", UINT64_MAX));

  out_.set_image_base("$1x");
  EXPECT_EQ(error_texts(), (std::vector<std::string>{"Invalid number $1x"}));
  // Only the valid number is checked for its effect: it sets ImageBase and leaves the symbol
  // __image_base__ in the symbol table.
  out_.set_image_base("0x10000");
  EXPECT_EQ(out_.ImageBase, 0x10000u);
  ASSERT_NE(out_.ExeSymbols.lookup("__image_base__"), nullptr);
}

TEST_F(ExeOutputTest, DuplicateAndWeakDefinitions) {
  struct tdef {
    const char* object;
    TAsmsymbind bind;
  };
  struct tcase {
    const char* what;
    std::vector<tdef> defs;
    const char* winner;     // object whose definition is chosen
    int32_t duplicates;     // messages 9209
  };
  // A strong definition wins over a weak one in either order and without a message. Among equals
  // the first input wins, and only two strong ones count as a duplicate.
  const std::vector<tcase> cases = {
      {"two globals", {{"a.o", AB_GLOBAL}, {"b.o", AB_GLOBAL}}, "a.o", 1},
      {"weak then strong", {{"a.o", AB_WEAK_EXTERNAL}, {"b.o", AB_GLOBAL}}, "b.o", 0},
      {"strong then weak", {{"a.o", AB_GLOBAL}, {"b.o", AB_WEAK_EXTERNAL}}, "a.o", 0},
      {"two weak", {{"a.o", AB_WEAK_EXTERNAL}, {"b.o", AB_WEAK_EXTERNAL}}, "a.o", 0},
      {"two locals", {{"a.o", AB_LOCAL}, {"b.o", AB_LOCAL}}, nullptr, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new output for each case, since symbols of the case before would otherwise count as
    // further definitions of helper.
    ttestexeoutput out;
    out.begin_load_pass();
    capture_.messages.clear();
    for (const tdef& d : c.defs) {
      tinput in(d.object);
      TObjSection* text = in.section(".text.helper", 4);
      in.define(text, "helper", d.bind);
      out.take_object_data(in.data);
    }
    out.bind_undefined_symbols(nullptr);
    out.settle_external_references();
    EXPECT_EQ(capture_.messages.count_of(9209), c.duplicates);
    TExeSymbol* exe_symbol = out.ExeSymbols.lookup("helper");
    if (c.winner == nullptr) {
      // Local symbols do not enter the global table, so two of the same name neither clash nor
      // leave an entry.
      EXPECT_EQ(exe_symbol, nullptr);
      EXPECT_TRUE(error_texts().empty());
    } else {
      ASSERT_NE(exe_symbol, nullptr);
      EXPECT_EQ(exe_symbol->ObjSymbol->owner_data()->Name, c.winner);
      // The comparison relies on the order of the state values: a defined symbol must lie above
      // symstate_undefweak.
      EXPECT_GT(exe_symbol->State, symstate_undefweak);
    }
  }
}

TEST_F(ExeOutputTest, UndefinedReferences) {
  tinput a("a.o");
  TObjSection* text = a.section(".text.main", 8);
  a.define(text, "main");
  TObjSymbol* strong = a.reference("f");
  TObjSymbol* weak = a.reference("w", AB_WEAK_EXTERNAL);
  // The two references lie in separate 4-byte places of the 8-byte section. They differ only in
  // binding, so the binding alone decides which one is reported.
  text->add_symbol_reloc(0, strong, RELOC_ABSOLUTE);
  text->add_symbol_reloc(4, weak, RELOC_ABSOLUTE);
  take(a);
  resolve();
  EXPECT_EQ(capture_.messages.texts_of(9221),
            (std::vector<std::string>{"Undefined symbol: f (first seen in a.o)"}));
  EXPECT_FALSE(capture_.messages.contains(9222));
  // The weak reference is not reported and stays for the format's imports.
  EXPECT_NE(out_.ExternalObjSymbols.position_of(weak), -1);
  EXPECT_EQ(out_.ExeSymbols.lookup("w")->State, symstate_undefweak);
}

TEST_F(ExeOutputTest, ReferencesTakeTheirDefinition) {
  tinput a("a.o");
  TObjSection* text_a = a.section(".text.main", 8);
  a.define(text_a, "main");
  TObjSymbol* ref = a.reference("g");
  tinput b("b.o");
  TObjSection* text_b = b.section(".text.g", 8);
  TObjSymbol* g = b.define(text_b, "g");
  g->offset = 4;
  // The address of b serves only as a recognisable value that is compared below; it is not used as
  // a TZEObject here.
  g->format_ref2 = reinterpret_cast<TZEObject*>(&b);
  take(a);
  take(b);
  resolve();
  EXPECT_TRUE(error_texts().empty());
  // Settling copies the place of the definition into the reference: section, offset, binding and
  // format_ref2. Code that holds the reference then needs no second lookup, and nothing is left in
  // the list of external symbols.
  EXPECT_EQ(ref->objsection, text_b);
  EXPECT_EQ(ref->offset, 4u);
  EXPECT_EQ(ref->bind, AB_GLOBAL);
  EXPECT_EQ(ref->format_ref2, g->format_ref2);
  EXPECT_EQ(out_.ExternalObjSymbols.count(), 0);
}

TEST_F(ExeOutputTest, CommonSymbols) {
  // The result must not depend on the order of the inputs: both symbols share one area of the
  // larger size, 16 bytes.
  for (bool small_first : {true, false}) {
    SCOPED_TRACE(small_first ? "4 then 16" : "16 then 4");
    ttestexeoutput out;
    out.begin_load_pass();
    capture_.messages.clear();
    tinput a("a.o");
    tinput b("b.o");
    TObjSymbol* first = a.common("buf", small_first ? 4 : 16);
    TObjSymbol* second = b.common("buf", small_first ? 16 : 4);
    out.take_object_data(a.data);
    out.take_object_data(b.data);
    out.bind_undefined_symbols(nullptr);
    out.settle_external_references();
    TObjSymbol* area = out.ExeSymbols.lookup("buf")->ObjSymbol;
    EXPECT_EQ(area->owner_data(), out.InternalData);
    EXPECT_EQ(area->objsection, out.CommonSection);
    EXPECT_EQ(area->size, 16u);
    EXPECT_EQ(area->offset % 16, 0u);
    // 16 and not 4 + 16 = 20, so the two requests overlap completely.
    EXPECT_EQ(out.CommonSection->Size, 16u);
    EXPECT_EQ(first->objsection, out.CommonSection);
    EXPECT_EQ(second->offset, area->offset);
    std::vector<std::string> sizes;
    for (const std::string& text : debug_texts())
      if (text.rfind("Size of common symbol", 0) == 0) sizes.push_back(text);
    // An area that grows from 4 to 16 does so silently. Only a later request that is smaller than
    // the area is noted, with its own size as the expected one.
    if (small_first)
      EXPECT_TRUE(sizes.empty());
    else
      EXPECT_EQ(sizes, (std::vector<std::string>{
                           "Size of common symbol buf is different, expected 4 got 16"}));
  }
}

TEST_F(ExeOutputTest, ProvidedSymbols) {
  for (bool defined_by_input : {false, true}) {
    SCOPED_TRACE(defined_by_input ? "defined by an input" : "defined by nobody");
    ttestexeoutput out;
    out.begin_load_pass();
    // The script offers the symbol before the input is taken, so in the second round the input's
    // definition has to win over an offer that already exists.
    out.script_provide_symbol("__heap_base");
    tinput a("a.o");
    TObjSection* text = a.section(".text.main", 4);
    a.define(text, "main");
    a.reference("__heap_base");
    TObjSection* data = a.section(".data.heap", 4);
    if (defined_by_input) a.define(data, "__heap_base");
    out.take_object_data(a.data);
    out.bind_undefined_symbols(nullptr);
    out.settle_external_references();
    EXPECT_TRUE(error_texts().empty());
    out.order_open_exe_section(".data");
    // Adds a section for the symbol at this point only if no input defined it. The section count
    // below shows this, because no other statement adds object sections to this .data.
    out.order_place_provided_symbol("__heap_base");
    out.order_close_exe_section();
    TExeSection* exe = out.exe_section_by_name(".data");
    const TObjSymbol* chosen = out.ExeSymbols.lookup("__heap_base")->ObjSymbol;
    if (defined_by_input) {
      EXPECT_EQ(chosen->objsection, data);
      EXPECT_EQ(exe->ObjSections.count(), 0);
    } else {
      EXPECT_EQ(chosen->owner_data(), out.InternalData);
      EXPECT_EQ(chosen->bind, AB_GLOBAL);
      ASSERT_EQ(exe->ObjSections.count(), 1);
      EXPECT_EQ(exe->ObjSections.item_at(0)->name(), "*__heap_base");
    }
  }
}

// An archive of members that each define one symbol and may need others.
class tfakearchive : public tobjectreader {
public:
  // The file becomes the name of the member's object data, while the archive finds a member by the
  // symbol it defines.
  struct tmember {
    std::string file;
    std::string defines;
    std::vector<std::string> needs;
  };
  explicit tfakearchive(std::vector<tmember> members)
      : tobjectreader(ctor_objreader_create{}), members_(std::move(members)) {
    FileName = "lib.a";
  }
  bool open_whole_file(const std::string& symbol) override {
    for (const tmember& m : members_)
      if (m.defines == symbol) {
        // The pointer goes into members_, which does not change after construction, so it stays
        // valid until release_file().
        current = &m;
        // Records the order in which members are pulled in. A symbol that no member defines is not
        // recorded.
        opened_names.push_back(symbol);
        return true;
      }
    return false;
  }
  void release_file() override { current = nullptr; }
  // Both archives of the test answer lib.a, whatever path their libraries were given, so the map
  // shows that name for members of either.
  const std::string& source_file_name() const override { return current_name_; }
  const tmember* current = nullptr;
  std::vector<std::string> opened_names;

private:
  std::vector<tmember> members_;
  std::string current_name_ = "lib.a";
};

class tfakememberinput : public TObjInput {
public:
  explicit tfakememberinput(ctor_objinput_create) {}
  // Reads nothing from the reader but takes its current member, so the reader must be a
  // tfakearchive with a member open. One code section is built with the symbol at its start and a
  // relocation for each name it needs.
  bool read_object_file(tobjectreader* reader, TObjData*& data) override {
    const tfakearchive::tmember& m = *static_cast<tfakearchive*>(reader)->current;
    tinput in(m.file);
    TObjSection* text = in.section(".text." + m.defines, 4);
    in.define(text, m.defines);
    for (const std::string& need : m.needs)
      text->add_symbol_reloc(0, in.reference(need), RELOC_ABSOLUTE);
    data = in.data;
    return true;
  }
};
const TClassOf<tfakememberinput, TObjInputClass> fake_member_input_class;

TEST_F(ExeOutputTest, ArchiveMembers) {
  tinput a("a.o");
  TObjSection* text = a.section(".text.main", 4);
  a.define(text, "main");
  text->add_symbol_reloc(0, a.reference("x"), RELOC_ABSOLUTE);
  // The first archive does define weakonly, but a weak reference alone must not pull a member in;
  // the lists of opened names below do not contain it.
  text->add_symbol_reloc(0, a.reference("weakonly", AB_WEAK_EXTERNAL), RELOC_ABSOLUTE);
  take(a);
  // x needs y from the second archive, y needs z from the first: the group
  // is scanned until nothing new is pulled in.
  auto* first = new tfakearchive({{"x.o", "x", {"y"}}, {"z.o", "z", {}},
                                  {"weak.o", "weakonly", {}}});
  auto* second = new tfakearchive({{"y.o", "y", {"z"}}});
  TZETypedObjectList<TStaticLibrary> libraries(true);
  auto* group = new TStaticLibrary(TStaticLibrary::create_group{});
  group->member_libraries()->append(
      new TStaticLibrary(TStaticLibrary::create_archive{}, "first.a", first,
                         &fake_member_input_class));
  group->member_libraries()->append(
      new TStaticLibrary(TStaticLibrary::create_archive{}, "second.a", second,
                         &fake_member_input_class));
  libraries.append(group);
  // The map has to be open before the binding, because the lines on included members are written
  // while members are pulled in.
  open_map();
  out_.bind_undefined_symbols(&libraries);
  out_.settle_external_references();
  EXPECT_TRUE(error_texts().empty());
  // The first archive is asked again after the second: x needs y, y.o needs z, and z is back in
  // the first one.
  EXPECT_EQ(first->opened_names, (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(second->opened_names, (std::vector<std::string>{"y"}));
  EXPECT_EQ(out_.ObjDatas.size(), 5u);  // internal, a.o and three members
  const std::string map = map_text();
  EXPECT_NE(map.find("\nArchive member included because of file (symbol)\n\nlib.a - (x)\n"),
            std::string::npos);
  EXPECT_NE(map.find("lib.a - (z)\n"), std::string::npos);

  TStaticLibrary object(TStaticLibrary::create_object{}, new TObjData(ctor_objdata_create{}, "o"));
  // A library is an object, an archive or a group, and asking for the part of another kind is an
  // internal error with its own code.
  EXPECT_EQ(run([&] { object.archive_source(); }), ie_lib_not_archive);
  EXPECT_EQ(run([&] { object.member_libraries(); }), ie_lib_not_group);
  EXPECT_EQ(run([&] { group->object_item(); }), ie_lib_not_object);
}

TEST_F(ExeOutputTest, ComdatGroups) {
  struct tcase {
    const char* what;
    TObjSectionComdatSelection first_mode, second_mode;
    uint32_t first_size, second_size;
    int32_t message;          // 0 for none
    const char* winner;
  };
  // The second copy is dropped in six of the seven cases; only with oscs_largest does it win, 8
  // bytes against 4. The contents are zeros throughout, so the exact-match case that should differ
  // uses different sizes.
  const std::vector<tcase> cases = {
      {"any", oscs_any, oscs_any, 4, 8, 9214, "a.o"},
      {"same size", oscs_same_size, oscs_same_size, 4, 4, 9215, "a.o"},
      {"size differs", oscs_same_size, oscs_same_size, 4, 8, 9218, "a.o"},
      {"same content", oscs_exact_match, oscs_exact_match, 4, 4, 9216, "a.o"},
      {"content differs", oscs_exact_match, oscs_exact_match, 4, 8, 9219, "a.o"},
      {"largest", oscs_largest, oscs_largest, 4, 8, 9217, "b.o"},
      {"modes differ", oscs_any, oscs_largest, 4, 4, 9220, "a.o"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    ttestexeoutput out;
    out.begin_load_pass();
    capture_.messages.clear();
    for (int i = 0; i < 2; ++i) {
      tinput in(i == 0 ? "a.o" : "b.o");
      TObjSection* s = in.section(".text.inl", i == 0 ? c.first_size : c.second_size, 1,
                                  {oso_Data, oso_load, oso_comdat});
      // The selection is set before the input is taken, since the link compares the modes of the
      // two copies.
      s->ComdatSel = i == 0 ? c.first_mode : c.second_mode;
      in.define(s, "inl");
      out.take_object_data(in.data);
    }
    out.bind_undefined_symbols(nullptr);
    out.settle_external_references();
    EXPECT_TRUE(capture_.messages.contains(c.message));
    EXPECT_EQ(out.ExeSymbols.lookup("inl")->ObjSymbol->owner_data()->Name, c.winner);
    // Copies that disagree on the mode are no longer treated as interchangeable, so the plain
    // duplicate-definition message comes on top of 9220.
    EXPECT_EQ(capture_.messages.count_of(9209), c.message == 9220 ? 1 : 0);
  }
}

TEST_F(ExeOutputTest, ComdatGroupLoadedOnce) {
  // Both symbols of the group stay definitions in the input that brings it
  // first; the second input's copies become references to them.
  tinput inputs[2] = {tinput("a.o"), tinput("b.o")};
  for (tinput& in : inputs) {
    // Here the group itself is marked as COMDAT and the section only belongs to it, unlike in
    // ComdatGroups, where the section carries the option and the selection.
    TObjSectionGroup* group = in.data->create_section_group("grp");
    group->IsComdat = true;
    TObjSection* s = in.section(".text.grp", 8);
    s->SecGroup = group;
    in.define(s, "one");
    in.define(s, "two")->offset = 4;
    take(in);
  }
  resolve();
  EXPECT_TRUE(error_texts().empty());
  for (const char* name : {"one", "two"}) {
    SCOPED_TRACE(name);
    TObjSymbol* kept = out_.ExeSymbols.lookup(name)->ObjSymbol;
    EXPECT_EQ(kept->owner_data(), inputs[0].data);
    TObjSymbol* copy = inputs[1].data->Symbols->lookup(name);
    // The dropped copy points into the first input's section, so references in the second input
    // reach the code that is kept.
    EXPECT_EQ(copy->objsection, kept->objsection);
  }
}

TEST_F(ExeOutputTest, ValuesAndZeroFill) {
  out_.order_open_exe_section(".data");
  TExeSection* exe = out_.exe_section_by_name(".data");
  struct tcase {
    int32_t element_size;
    const char* text;
    std::vector<uint8_t> bytes;  // empty: nothing placed
    const char* error;
  };
  // Values are stored with the low byte first: $1234 in two bytes is 34 12. Blanks around a value
  // are allowed here, and a blank element between commas is skipped. A bad element is reported,
  // but values before it are still placed, so "7,zz" leaves 7.
  const std::vector<tcase> cases = {
      {4, "1,2,3", {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}, nullptr},
      {1, " -1 ", {0xFF}, nullptr},
      {2, "$1234, ,%1", {0x34, 0x12, 1, 0}, nullptr},
      {8, "", {}, "Invalid number "},
      {2, "7,zz", {7, 0}, "Invalid number zz"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    capture_.messages.clear();
    const int32_t before = exe->ObjSections.count();
    out_.Order_values(c.element_size, c.text);
    if (c.error != nullptr)
      EXPECT_EQ(error_texts(), (std::vector<std::string>{c.error}));
    else
      EXPECT_TRUE(error_texts().empty());
    if (c.bytes.empty()) {
      EXPECT_EQ(exe->ObjSections.count(), before);
      continue;
    }
    ASSERT_EQ(exe->ObjSections.count(), before + 1);
    TObjSection* section = exe->ObjSections.last_item();
    // The name begins with a star, which sets it apart from input sections, and oso_keep lets the
    // bytes survive the section garbage collection although nothing refers to them.
    EXPECT_EQ(section->name().rfind("*values", 0), 0u);
    EXPECT_TRUE(section->Options.contains(oso_keep));
    std::vector<uint8_t> bytes(section->Size);
    // Writing left the position behind the last byte, so it goes back to the start before the
    // bytes are read.
    section->data->set_position(0);
    section->data->read_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(bytes, c.bytes);
  }

  const int32_t before = exe->ObjSections.count();
  // Zero and negative counts place nothing, 1024 is the largest count accepted, and one more is an
  // internal error.
  out_.order_zero_fill("0");
  out_.order_zero_fill("-5");
  EXPECT_EQ(exe->ObjSections.count(), before);
  out_.order_zero_fill("1024");
  ASSERT_EQ(exe->ObjSections.count(), before + 1);
  EXPECT_EQ(exe->ObjSections.last_item()->Size, 1024u);
  EXPECT_EQ(exe->ObjSections.last_item()->name(), "*zeros1");
  EXPECT_EQ(run([&] { out_.order_zero_fill("1025"); }), ie_exe_zeros_too_many);

  // 129 values: the last overruns the buffer, and 128 are too many.
  capture_.messages.clear();
  std::string many;
  // Builds "0,1,2" and so on up to 128. The text is also part of the second message, so it is kept
  // for the comparison.
  for (int i = 0; i < 129; ++i) many += (i > 0 ? "," : "") + std::to_string(i);
  EXPECT_EQ(run([&] { out_.Order_values(1, many); }), ie_exe_values_too_many);
  EXPECT_EQ(error_texts(),
            (std::vector<std::string>{"Buffer overrun in Order_values", "Too many values " + many}));

  out_.order_close_exe_section();
  // Once the section is closed no exe section is open, and a further close or an object-section
  // statement has nothing to work on.
  EXPECT_EQ(run([&] { out_.order_close_exe_section(); }), ie_exe_close_without_section);
  EXPECT_EQ(run([&] { out_.order_add_object_sections("*"); }),
            ie_exe_objsection_without_section);
}

TEST_F(ExeOutputTest, SectionPlacementAndLayout) {
  tinput a("a.o");
  a.section(".data.a", 3, 1);
  TObjSection* aligned = a.section(".data.b", 5, 16);
  // The question mark in .text.? stands for exactly one character, here the c.
  a.section(".text.c", 2, 4, {oso_Data, oso_load, oso_executable});
  take(a);
  out_.begin_order_pass();
  out_.order_open_exe_section(".text");
  out_.order_add_object_sections(".text.?");
  out_.order_close_exe_section();
  out_.order_open_exe_section(".data");
  out_.order_add_object_sections(".data.*");
  out_.order_close_exe_section();
  out_.order_open_exe_section(".empty");
  out_.order_add_object_sections(".nothing*");
  out_.order_close_exe_section();
  out_.end_order_pass();
  // Marks the exe section without contents as disabled. After the layout a lookup by its name
  // finds nothing.
  out_.disable_empty_sections();
  EXPECT_TRUE(out_.exe_section_by_name(".empty")->Disabled);
  layout();
  EXPECT_EQ(out_.exe_section_by_name(".empty"), nullptr);
  TExeSection* text = out_.exe_section_by_name(".text");
  TExeSection* data = out_.exe_section_by_name(".data");
  // An exe section takes the largest alignment among its object sections.
  EXPECT_EQ(data->SecAlign, 16);
  EXPECT_EQ(text->MemPos, 0u);
  EXPECT_EQ(data->MemPos, 16u);  // MemAlignment
  // .data starts at 16 and its first part ends at 19, so the part aligned to 16 goes to 32. With
  // its 5 bytes the section ends at 37, a size of 37 - 16 = 21 that includes the gap.
  EXPECT_EQ(aligned->MemPos - data->MemPos, 16u);
  EXPECT_EQ(data->Size, 21u);
  out_.begin_file_layout_pass();
  out_.layout_exe_section_file(".text");
  out_.layout_exe_section_file(".data");
  EXPECT_EQ(text->DataPos, 0u);
  EXPECT_EQ(data->DataPos, 512u);  // FileAlignment

  // The image holds every section at its file position.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zek_link_image_" + std::to_string(::getpid()))).string();
  EXPECT_TRUE(out_.save_image_file(path));
  // The file ends with the last section's data: .data starts at 512 and has 21 bytes, and nothing
  // pads the end.
  EXPECT_EQ(std::filesystem::file_size(path), 512u + 21u);
  std::filesystem::remove(path);
}

TEST_F(ExeOutputTest, ReportedInputsAndOptions) {
  out_.take_object_data(new totherobjdata("odd.o"));
  ASSERT_EQ(error_texts().size(), 1u);
  EXPECT_EQ(error_texts()[0].rfind("Invalid input object format for odd.o got ", 0), 0u);
  // The output's internal object data is the first entry and odd.o the second, so the error does
  // not keep the input out.
  EXPECT_EQ(out_.ObjDatas.size(), 2u);  // linked all the same
  capture_.messages.clear();
  tinput a("a.o");
  a.section(".data.x", 4);
  // This section lacks oso_Data, which .data.x has, and a single exe section cannot hold both
  // kinds.
  a.section(".data.y", 0, 1, {oso_load});
  take(a);
  out_.order_open_exe_section(".data");
  out_.order_add_object_sections(".data*");
  EXPECT_EQ(error_texts(), (std::vector<std::string>{"Incompatible section options"}));
}

TEST_F(ExeOutputTest, RelocationDriver) {
  tinput a("a.o");
  TObjSection* text = a.section(".text.main", 4);
  a.define(text, "main");
  take(a);
  resolve();
  order();
  layout();
  // With the sizes unchanged the same call passes, so the error below comes from the added byte
  // alone.
  EXPECT_EQ(run([&] { out_.apply_all_relocations(); }), 0);
  out_.grow_on_relocation = true;
  EXPECT_EQ(run([&] { out_.apply_all_relocations(); }), ie_exe_wrong_data_size);
  EXPECT_EQ(capture_.internal_errors.last_text, "wrong data size for a.o(.text.main)");
}

// main calls used(); unused() is reached by nothing; the class table VMT_T
// has two slots, filled with m0 and m1, and main uses slot 0 only.
struct tvtablefixture {
  // Builds the graph and takes it into the output. Without the optimisation the relocations of the
  // table reach both m0 and m1; with it, the records named VTREF, VTINHERIT and VTENTRY decide
  // which slots count.
  explicit tvtablefixture(TExeOutput& out) : a("a.o") {
    TObjSection* text = a.section(".text.main", 8, 1, {oso_Data, oso_load, oso_executable});
    a.define(text, "main");
    TObjSection* used = a.section(".text.used", 4);
    a.define(used, "used");
    unused = a.section(".text.unused", 4);
    a.define(unused, "unused");
    m0 = a.section(".text.m0", 4);
    a.define(m0, "m0");
    m1 = a.section(".text.m1", 4);
    a.define(m1, "m1");
    TObjSection* vmt = a.section(".data.vmt", 8);
    // The size matters here: 8 bytes are two slots of 4, and the two relocations below fill them
    // at offsets 0 and 4.
    a.define(vmt, "VMT_T", AB_GLOBAL, 8);
    vmt->add_symbol_reloc(0, a.data->Symbols->lookup("m0"), RELOC_ABSOLUTE);
    vmt->add_symbol_reloc(4, a.data->Symbols->lookup("m1"), RELOC_ABSOLUTE);
    text->add_symbol_reloc(0, a.data->Symbols->lookup("used"), RELOC_ABSOLUTE);
    text->add_symbol_reloc(4, a.data->Symbols->lookup("VMT_T"), RELOC_ABSOLUTE);
    // The record lies in the section of main, so it is this section that uses slot 0 of the table.
    a.define(text, "VTREF_VMT_T$$0", AB_LOCAL);
    // The name behind the separator is the table it inherits from. This one names itself, so no
    // other table is involved.
    a.define(vmt, "VTINHERIT_VMT_T$$VMT_T", AB_LOCAL);
    a.define(vmt, "VTENTRY_VMT_T$$0", AB_LOCAL);
    // The offset of an entry record is that of its slot, so entry 1 belongs to the relocation at
    // offset 4.
    a.define(vmt, "VTENTRY_VMT_T$$1", AB_LOCAL)->offset = 4;
    links = a.section(".zek.n_links", 0, 1, {oso_Data, oso_keep});
    out.take_object_data(a.data);
    // The collection starts from the entry symbol; main is the only code here that nothing refers
    // to and that must stay.
    out.set_entry_name("main");
  }
  tinput a;
  TObjSection* unused;
  TObjSection* m0;
  TObjSection* m1;
  TObjSection* links;
};

TEST_F(ExeOutputTest, GarbageCollection) {
  for (bool opt_vtable : {false, true}) {
    SCOPED_TRACE(opt_vtable ? "with the virtual-table optimisation" : "without");
    ttestexeoutput out;
    // Restores the settings at the end of each round, so the switch does not carry over to the
    // next one.
    tsavedglobal<tsettings> settings(active_settings);
    if (opt_vtable)
      active_settings.global_switch_set.include(cs_link_opt_vtable);
    else
      active_settings.global_switch_set.exclude(cs_link_opt_vtable);
    out.begin_load_pass();
    tvtablefixture f(out);
    open_map();
    out.bind_undefined_symbols(nullptr);
    out.settle_external_references();
    out.begin_order_pass();
    out.order_open_exe_section(".text");
    out.order_add_object_sections(".text*");
    // Places the .zek section as well, so its removal is due to the missing reference and not to
    // the script.
    out.order_add_object_sections(".zek*");
    out.order_close_exe_section();
    out.order_open_exe_section(".data");
    out.order_add_object_sections(".data*");
    out.order_close_exe_section();
    out.end_order_pass();
    out.drop_unreachable_sections();
    EXPECT_TRUE(error_texts().empty());
    EXPECT_FALSE(f.unused->Used);
    EXPECT_TRUE(f.m0->Used);
    // Without the optimisation the table's relocation alone keeps m1. With it, slot 1 has no VTREF
    // record, so m1 goes.
    EXPECT_EQ(f.m1->Used, !opt_vtable);
    EXPECT_FALSE(f.links->Used);  // kept only when something refers to it
    const std::string map = map_text();
    EXPECT_NE(map.find("\nRemoving unreferenced sections\n"), std::string::npos);
    // The two references are the relocations in .text.main: one to used, one to VMT_T.
    EXPECT_NE(map.find("Keeping a.o(.text.main) 2 references\n"
                       "  References  used in a.o(.text.used)\n"),
              std::string::npos);
    EXPECT_NE(map.find("Removing a.o(.text.unused)\n"), std::string::npos);
    EXPECT_EQ(map.find("Removing a.o(.text.m1)") != std::string::npos, opt_vtable);
    // Comes after the collection, since it works from the Used marks: symbols of removed sections
    // leave the table, and the input's own symbol loses its link to the exe symbol.
    out.drop_symbols_of_removed_sections();
    EXPECT_EQ(out.ExeSymbols.lookup("unused"), nullptr);
    EXPECT_EQ(f.a.data->Symbols->lookup("unused")->exesym, nullptr);
    EXPECT_NE(out.ExeSymbols.lookup("used"), nullptr);
    // Each round opens its own map at the same path, so this one is closed before the next begins.
    current_link_map = nullptr;
    map_.reset();
  }
}

// A kept section that no OBJSECTION statement takes cannot be laid out:
// error 9224 names it, and the collection goes on.
TEST_F(ExeOutputTest, KeptSectionOutsideTheScriptIsError9224) {
  tinput a("a.o");
  a.section(".data.a", 4, 1, {oso_Data, oso_load, oso_keep});
  // Marked oso_keep, so the collection must retain it, yet none of the patterns in order() matches
  // its name.
  a.section("odd", 4, 1, {oso_Data, oso_load, oso_keep});
  take(a);
  resolve();
  order();
  // Only messages of the collection itself should count below.
  capture_.messages.clear();
  out_.drop_unreachable_sections();
  EXPECT_EQ(capture_.messages.texts_of(9224),
            std::vector<std::string>{"Section a.o(odd) is not placed by the link script"});
  EXPECT_EQ(error_texts().size(), 1u);
}

TEST_F(ExeOutputTest, VirtualTableRecordsThatDoNotFit) {
  // The records are read only with this switch on. The fixture saved the settings, so the change
  // ends with the test.
  active_settings.global_switch_set.include(cs_link_opt_vtable);
  struct tcase {
    const char* record;
    int32_t code;
  };
  // VMT_T exists with a single 4-byte slot and VMT_U does not exist. Each record breaks one rule:
  // a table name, the separator $$, then a number for an entry or a known table for an
  // inheritance.
  const std::vector<tcase> cases = {
      {"VTENTRY_VMT_T$$0", ie_vt_entry_table_undescribed},  // no VTINHERIT record
      {"VTENTRY_VMT_U$$0", ie_vt_entry_unknown_table},
      {"VTENTRY_VMT_T$$x", ie_vt_entry_bad_index},
      {"VTENTRY_VMT_T", ie_vt_entry_no_separator},
      {"VTINHERIT_VMT_T", ie_vt_inherit_no_separator},
      {"VTINHERIT_VMT_T$$VMT_U", ie_vt_inherit_unknown_table},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.record);
    ttestexeoutput out;
    out.begin_load_pass();
    tinput a("a.o");
    TObjSection* vmt = a.section(".data.vmt", 4);
    a.define(vmt, "VMT_T", AB_GLOBAL, 4);
    vmt->add_symbol_reloc(0, a.data->Symbols->lookup("VMT_T"), RELOC_ABSOLUTE);
    a.define(vmt, c.record, AB_LOCAL);
    out.take_object_data(a.data);
    // The records are checked while symbols are bound, so the internal error comes before any
    // section is placed.
    EXPECT_EQ(run([&] { out.bind_undefined_symbols(nullptr); }), c.code);
  }
}

TEST_F(ExeOutputTest, MapLines) {
  open_map();
  tinput a("prog.o");
  TObjSection* text = a.section(".text", 0x1c, 1, {oso_Data, oso_load, oso_executable});
  a.define(text, "main");
  TObjSymbol* at_end = a.define(text, "etext");
  // The offset equals the section's size, so the symbol lies just behind the last byte; it must
  // still be listed under .text, at 0x1001C.
  at_end->offset = 0x1c;
  // The name is 25 characters long and does not fit the name column of 16, so its address and size
  // go to a line of their own.
  a.section(".data.twentyfive_chars_xx", 0, 1);
  take(a);
  // Set directly: the image-base symbol would lie at address 0 of no
  // placed section and end the walk through .text early.
  out_.ImageBase = 0x10000;
  resolve();
  order();
  layout();
  out_.list_memory_layout();
  // .text ends at 0x1001C, and the next multiple of 16 is 0x10020. The empty sections all share
  // that address. The .bss line comes from the output's own common section, listed as *Internal*
  // although there are no common symbols.
  EXPECT_EQ(map_text(),
            "\n"
            "Memory map (ImageBase=0x00010000)\n"
            "\n"
            ".text           0x00010000       0x1c\n"
            " .text          0x00010000       0x1c prog.o\n"
            "                0x00010000                main\n"
            "                0x0001001C                etext\n"
            ".data           0x00010020        0x0\n"
            " .data.twentyfive_chars_xx\n"
            "                0x00010020        0x0 prog.o\n"
            " .bss           0x00010020        0x0 *Internal*\n");

  EXPECT_EQ(hex_text(0), "0x0");
  // The text 0x0 has three characters, so six blanks fill the width of 9.
  EXPECT_EQ(align_right(hex_text(0), 9), "      0x0");
  tinput c("c.o");
  TObjSymbol* common = c.common("a_very_long_common_symbol", 16);
  // Like a long section name, a long symbol name gets its own line, and the size and file follow
  // on the next.
  current_link_map->put_common_symbol(common);
  // With an image base of 0 the heading leaves out the part in parentheses.
  current_link_map->put_memory_map_heading(0);
  const std::string text_after = map_text();
  EXPECT_NE(text_after.find("a_very_long_common_symbol\n                    0x10            "
                            "c.o\n\nMemory map\n\n"),
            std::string::npos);
  // This input was never taken by the output, so the test itself has to free it.
  delete c.data;
}

}  // namespace
