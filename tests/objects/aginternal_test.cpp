// The internal assembler over hand-built lists: LEB128 sizes fixed in the
// layout pass and padded in the write pass, alignment fills with the
// half-alignment rule, data blocks outside a section without data, weak
// definitions, no file once an error is counted, and the driver's refusal
// of an assembler without a class.

#include "objects/aginternal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/systeminfo.h"
#include "driver/systems.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "objects/ogwasm.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace fs = std::filesystem;

namespace {

// What the recording output saw of the object data it was asked to write.
struct trecordedobject {
  std::map<std::string, std::vector<uint8_t>> section_bytes;
  std::map<std::string, uint32_t> symbol_offsets;
  std::map<std::string, TAsmsymbind> symbol_binds;
  int32_t writes = 0;
};
trecordedobject recorded;

// An object output over WebAssembly object data that notes the sections'
// bytes and the symbols instead of writing a format.
class trecordingobjoutput : public TObjOutput {
public:
  trecordingobjoutput(ctor_objoutput_create tag, tobjectwriter* writer) : TObjOutput(tag, writer) {
    ObjDataClass = &wasm_obj_data_class;
  }
  bool write_object_contents(TObjData* data) override {
    ++recorded.writes;
    for (int32_t i = 0; i < data->Sections->count(); ++i) {
      TObjSection* section = data->Sections->item_at(static_cast<uint64_t>(i));
      std::vector<uint8_t> bytes;
      if (section->data != nullptr) {
        bytes.resize(section->data->byte_size());
        section->data->set_position(0);
        section->data->read_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
      }
      recorded.section_bytes[section->name_string()] = bytes;
    }
    for (int32_t i = 0; i < data->Symbols->count(); ++i) {
      TObjSymbol* symbol = data->Symbols->item_at(static_cast<uint64_t>(i));
      recorded.symbol_offsets[symbol->name_string()] = symbol->offset;
      recorded.symbol_binds[symbol->name_string()] = symbol->bind;
    }
    // Something for the file, so that the writer keeps it.
    const uint8_t mark = 0x2A;
    Writer->append_bytes(&mark, 1);
    return true;
  }
};
const TClassOf<trecordingobjoutput, TObjOutputClass> recording_output_class;

class trecordingassembler : public TInternalAssembler {
public:
  trecordingassembler(ctor_assembler_create tag, const tasminfo* info, bool smart_files)
      : TInternalAssembler(tag, info, smart_files) {
    object_output_class = &recording_output_class;
  }
};

// An instruction whose size the test sets per pass; it writes that many
// bytes of 0x01.
class tsizedcode : public tai_cpu_abstract {
public:
  tsizedcode(int32_t estimate, int32_t final_size)
      : tai_cpu_abstract(ctor_cpu_create{}, A_None), estimate_(estimate), final_(final_size) {}
  int32_t encoded_size(TObjData* data) override {
    return data->CurrPass == 0 ? estimate_ : final_;
  }
  void encode(TObjData* data) override {
    const std::vector<uint8_t> bytes(static_cast<size_t>(final_), 0x01);
    data->emit_bytes_if_any(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

private:
  int32_t estimate_;
  int32_t final_;
};

class InternalAssemblerTest : public ::testing::Test {
protected:
  InternalAssemblerTest()
      : saved_system_(target_info.system, system_wasm32_wasip1),
        saved_flags_(target_info.flags, tsystemflagset{tf_smartlink_sections}),
        saved_data_(current_asm_data, asm_data_.get()),
        capture_(true) {
    std::string pattern = (fs::temp_directory_path() / "aginternal_test_XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    recorded = trecordedobject{};
  }
  ~InternalAssemblerTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Runs the recording assembler over the current data's lists; answers
  // the internal error that stopped it, 0 when none did.
  int32_t assemble() {
    path_ = (root_ / "test.o").string();
    return internal_error_of([&] {
      trecordingassembler assembler(ctor_assembler_create{}, &target_asm, false);
      assembler.object_file_name = path_;
      assembler.produce_object_file();
    });
  }
  bool file_written() const { return fs::exists(path_); }

  TAsmList& list() { return asm_data_->list(al_typedconsts); }
  TAsmSymbol* label(const char* name) {
    return asm_data_->declare_symbol(name, AB_LOCAL, AT_DATA, nullptr);
  }
  void open_data_section(const char* name) {
    list().append_item(new tai_section(sec_data, name, 0, secorder_default));
  }

  tsavedglobal<tsystem> saved_system_;
  tsavedglobal<tsystemflagset> saved_flags_;
  std::unique_ptr<TAsmData> asm_data_{asm_data_class->create(ctor_asmdata_create{}, "test")};
  tsavedglobal<TAsmData*> saved_data_;
  tmessagecapture capture_;
  fs::path root_;
  std::string path_;
};

// A difference whose value shrinks between the layout and the write pass
// keeps the size fixed in the layout pass, padded with continuation bits;
// one that grows past it stops the assembler.
TEST_F(InternalAssemblerTest, Leb128DifferencesKeepTheirLayoutSize) {
  open_data_section("leb");
  TAsmSymbol* start = label("start");
  TAsmSymbol* finish = label("finish");
  list().append_item(tai_const::create_symbol_difference(aitconst_uleb128bit, start, finish));
  list().append_item(tai_symbol::create(start, 0));
  list().append_item(new tsizedcode(20000, 1));  // estimated large, then one byte
  list().append_item(tai_symbol::create(finish, 0));
  EXPECT_EQ(assemble(), 0);
  EXPECT_TRUE(file_written());
  const std::vector<uint8_t>& bytes = recorded.section_bytes[".data"];
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
            (std::vector<uint8_t>{0x81, 0x80, 0x00, 0x01}));
}

// Symbols never move forward between passes, so a value grows only where
// the later symbol of the difference was defined first: here the layout
// pass sees 1 and the write pass 205.
TEST_F(InternalAssemblerTest, Leb128DifferenceThatOutgrowsItsSizeStops) {
  open_data_section("leb");
  TAsmSymbol* start = label("start");
  TAsmSymbol* finish = label("finish");
  list().append_item(tai_symbol::create(finish, 0));
  list().append_item(
      tai_const::create_symbol_difference_plus(aitconst_uleb128bit, start, finish, 207));
  list().append_item(new tsizedcode(200, 1));
  list().append_item(tai_symbol::create(start, 0));
  EXPECT_EQ(assemble(), ie_asm_leb128_outgrown);
  EXPECT_FALSE(file_written());
}

// An alignment whose fill would pass its maximum aligns to half the
// alignment instead, even where that fill passes the maximum too.
TEST_F(InternalAssemblerTest, LimitedAlignmentFallsBackToHalfTheAlignment) {
  struct tcase {
    int32_t size_before;
    uint32_t offset_after;
  };
  const tcase cases[] = {{20, 24}, {10, 16}, {16, 16}, {15, 16}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.size_before);
    list().free_all_items();
    recorded = trecordedobject{};
    open_data_section("aligned");
    list().append_item(new tai_string(std::string(static_cast<size_t>(c.size_before), 'x')));
    list().append_item(
        alignment_item_class->create(ctor_align_create_limited{}, int32_t{16}, int32_t{4}));
    TAsmSymbol* after = asm_data_->find_symbol("after");
    if (after == nullptr) after = label("after");
    list().append_item(tai_symbol::create(after, 0));
    list().append_item(new tai_string("y"));
    EXPECT_EQ(assemble(), 0);
    EXPECT_EQ(recorded.symbol_offsets["after"], c.offset_after);
    const std::vector<uint8_t>& bytes = recorded.section_bytes[".data"];
    ASSERT_GT(bytes.size(), c.offset_after);
    EXPECT_EQ(bytes[c.offset_after], 'y');
  }
}

// An uninitialised block in a section that holds data is an error; the
// assembler stops before writing, and no file is left.
TEST_F(InternalAssemblerTest, DataBlockInADataSectionIsAnErrorAndWritesNoFile) {
  open_data_section("block");
  list().append_item(tai_datablock::create("blk", 8, nullptr, AT_DATA));
  EXPECT_EQ(assemble(), 0);
  EXPECT_EQ(capture_.messages.numbers(),
            (std::vector<int32_t>{msg_asmw_allocating_of_data_is_only_allowed}));
  EXPECT_EQ(recorded.writes, 0);
  EXPECT_FALSE(file_written());
}

TEST_F(InternalAssemblerTest, DataBlockInABssSectionIsReserved) {
  list().append_item(new tai_section(sec_bss, "zeroes", 0, secorder_default));
  list().append_item(tai_datablock::create("blk", 8, nullptr, AT_DATA));
  EXPECT_EQ(assemble(), 0);
  EXPECT_TRUE(capture_.messages.numbers().empty());
  EXPECT_TRUE(file_written());
}

TEST_F(InternalAssemblerTest, WeakDefinitionEndsWeakExternal) {
  open_data_section("w");
  TAsmSymbol* weak = asm_data_->declare_symbol("w", AB_GLOBAL, AT_DATA, nullptr);
  list().append_item(tai_symbol::create_with_global_bind(weak, 0));
  list().append_item(new tai_directive(asd_weak_definition, "w"));
  list().append_item(new tai_string("abcd"));
  EXPECT_EQ(assemble(), 0);
  EXPECT_EQ(recorded.symbol_binds["w"], AB_WEAK_EXTERNAL);
}

// Local code labels nothing refers to get no object symbol; a referenced
// one, and a local data label, keep theirs.
TEST_F(InternalAssemblerTest, UnreferencedLocalCodeLabelsGetNoObjectSymbol) {
  open_data_section("c");
  TAsmLabel* unused = nullptr;
  TAsmLabel* used = nullptr;
  TAsmLabel* data_label = nullptr;
  asm_data_->new_label_of_type(unused, alt_jump);
  asm_data_->new_label_of_type(used, alt_jump);
  asm_data_->new_label_of_type(data_label, alt_data);
  used->add_reference();
  list().append_item(new tai_label(unused));
  list().append_item(new tai_string("ab"));
  list().append_item(new tai_label(used));
  list().append_item(new tai_label(data_label));
  list().append_item(new tai_string("c"));
  EXPECT_EQ(assemble(), 0);
  EXPECT_EQ(recorded.symbol_offsets.count(unused->name_string()), 0u);
  ASSERT_EQ(recorded.symbol_offsets.count(used->name_string()), 1u);
  EXPECT_EQ(recorded.symbol_offsets[used->name_string()], 2u);
  ASSERT_EQ(recorded.symbol_offsets.count(data_label->name_string()), 1u);
  EXPECT_EQ(recorded.symbol_offsets[data_label->name_string()], 2u);
}

// The lists are written in the order of their types, whatever order they
// were filled in.
TEST_F(InternalAssemblerTest, ListsAreWalkedInTheirTypeOrder) {
  asm_data_->list(al_rotypedconsts).append_item(new tai_section(sec_data, "one", 0, secorder_default));
  asm_data_->list(al_rotypedconsts).append_item(new tai_string("2"));
  asm_data_->list(al_globals).append_item(new tai_section(sec_data, "one", 0, secorder_default));
  asm_data_->list(al_globals).append_item(new tai_string("1"));
  EXPECT_EQ(assemble(), 0);
  const std::vector<uint8_t>& bytes = recorded.section_bytes[".data"];
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], '1');
  EXPECT_EQ(bytes[1], '2');
}

TEST_F(InternalAssemblerTest, DirectivesOutsideThePassesAreInternalErrors) {
  open_data_section("d");
  list().append_item(new tai_directive(asd_jclass, "x"));
  EXPECT_EQ(assemble(), ie_asm_estimate_bad_directive);
  EXPECT_FALSE(file_written());
}

// An assembler id without a class stops the compile with 8001.
TEST_F(InternalAssemblerTest, AssemblerWithoutAClassIsRefused) {
  tsavedglobal<tasminfo> saved_asm(target_asm);
  tsavedglobal<std::array<const TAssemblerClass*, as_count>> saved_classes(assembler_classes);
  target_asm.id = as_wasm32_wasa;
  assembler_classes[as_wasm32_wasa] = nullptr;
  EXPECT_THROW(run_target_assembler(false), ECompilerAbort);
  EXPECT_EQ(capture_.messages.numbers(),
            (std::vector<int32_t>{msg_asmw_selected_assembler_output_not_supported}));
}

TEST_F(InternalAssemblerTest, SmartlinkFileNamesCountFilesAndHeaders) {
  tsavedglobal<TCmdStrList*> saved_names(object_file_names, nullptr);
  trecordingassembler assembler(ctor_assembler_create{}, &target_asm, true);
  assembler.output_directory = "out/";
  assembler.smartlink_prefix = "fancy";
  smartlink_file_name(assembler, cut_begin);
  EXPECT_EQ(assembler.object_file_name, "out/fancy1h1" + target_info.obj_ext);
  smartlink_file_name(assembler, cut_normal);
  smartlink_file_name(assembler, cut_normal);
  EXPECT_EQ(assembler.object_file_name, "out/fancy1s3" + target_info.obj_ext);
  EXPECT_EQ(assembler.asm_file_name, "out/fancy1s3" + target_info.asm_ext);
  assembler.smart_file_count = max_smartlink_files - 1;
  smartlink_file_name(assembler, cut_end);
  EXPECT_EQ(assembler.smart_file_count, max_smartlink_files);
  EXPECT_THROW(smartlink_file_name(assembler, cut_normal), ECompilerAbort);
  EXPECT_EQ(capture_.messages.numbers(),
            (std::vector<int32_t>{msg_asmw_too_many_assembler_files}));
}

}  // namespace
