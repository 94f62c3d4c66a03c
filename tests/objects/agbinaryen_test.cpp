// The Binaryen text writer: the frame comments of the lists with items,
// labels only when referenced, instruction lines, the internal errors of
// what the text cannot hold, its command with the object file, and the
// removal of extra files after assembling.

#include "objects/agbinaryen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "asmlists/aasmdata.h"
#include "base/cfileutl.h"
#include "base/globals.h"
#include "driver/systems.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"
#include "tests/support/files.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace fs = std::filesystem;

namespace {

// Fills the assembler lists by hand, lets the Binaryen writer turn them into text, and compares
// that text or the internal error that stopped it. The fixture makes its own asm_data_ current and
// gives the writer files in a temporary directory. file_text performs the whole open, write, close
// and read cycle. The remaining tests check the command line and the removal of files; wasm-as
// itself is never started.
class BinaryenWriterTest : public ::testing::Test {
protected:
  BinaryenWriterTest()
      : capture_(true),
        saved_switches_(active_settings.global_switch_set),
        saved_data_(current_asm_data, asm_data_.get()),
        saved_extra_(asm_extra_option, "") {
    std::string pattern = (fs::temp_directory_path() / "agbinaryen_test_XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // cs_asm_leave decides whether files are removed, so a value left over from elsewhere would
    // change the results; saved_switches_ restores the former set.
    for (tglobalswitch s : {cs_asm_leave, cs_asm_extern, cs_asm_source, cs_no_regalloc})
      active_settings.global_switch_set.exclude(s);
    info_.id = as_wasm32_binaryen;
    info_.program = "wasm-as";
    info_.command = "$ASM -o $OBJ $EXTRAOPT";
    info_.comment = ";; ";
    writer_ = std::make_unique<TBinaryenAssembler>(ctor_assembler_create{}, &info_, false);
    writer_->asm_file_name = (root_ / "m.wat").string();
    writer_->object_file_name = (root_ / "m.o").string();
  }
  ~BinaryenWriterTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // The whole text, or the internal error that stopped the writer.
  std::string file_text(int32_t* internal_error = nullptr) {
    writer_->output_file->open_asm_output(cut_normal);
    // The internal error is caught here as a code, so the file is still closed below and a test
    // can go on with its next case.
    const int32_t code = internal_error_of([&] { writer_->write_asm_file(); });
    if (internal_error != nullptr) *internal_error = code;
    writer_->output_file->close_asm_output();
    return read_file(writer_->asm_file_name);
  }
  TAsmList& procedures() { return asm_data_->list(al_procedures); }

  tmessagecapture capture_;
  tsavedglobal<tglobalswitches> saved_switches_;
  // Must stay declared before saved_data_: members are initialised in this order, and saved_data_
  // takes the pointer from here. On destruction the global is restored first and the data freed
  // afterwards.
  std::unique_ptr<TAsmData> asm_data_{asm_data_class->create(ctor_asmdata_create{}, "m")};
  tsavedglobal<TAsmData*> saved_data_;
  tsavedglobal<std::string> saved_extra_;
  tasminfo info_;
  fs::path root_;
  // Declared last so that it is destroyed first, while the info_ it was given and the current
  // assembler data still exist.
  std::unique_ptr<TBinaryenAssembler> writer_;
};

TEST_F(BinaryenWriterTest, ListsWithItemsAreFramedAndOnlyReferencedLabelsWritten) {
  TAsmLabel* used = nullptr;
  TAsmLabel* unused = nullptr;
  asm_data_->new_jump_label(used);
  asm_data_->new_jump_label(unused);
  // The one difference between the two labels; without this reference the first would be left out
  // of the text as well.
  used->add_reference();
  procedures().append_item(new tai_label(used));
  procedures().append_item(new tai_label(unused));
  procedures().append_item(taicpu::create_with_constant(a_i32_const, 7));
  procedures().append_item(taicpu::create_plain(a_i32_wrap_i64));
  // A local is addressed as a reference with this base register, and the displacement is its
  // index: 2 here becomes the operand of local.set.
  treference local;
  local.base_register = NR_LOCAL_STACK_POINTER_REG;
  local.displacement = 2;
  procedures().append_item(taicpu::create_with_reference(a_local_set, local));
  procedures().append_item(new tai_directive(asd_cpu, "WASM32"));
  // Filled last but expected first: the text follows the order of the lists, not the order in
  // which items were added. Its frame carries the name al_begin.
  asm_data_->list(al_start).append_item(new tai_comment("first"));
  EXPECT_EQ(file_text(),
            ";; Begin asmlist al_begin\n"
            ";; first\n"
            ";; End asmlist al_begin\n"
            ";; Begin asmlist al_procedures\n" +
                used->name() +
                ":\n"
                "\ti32.const\t7\n"
                "\ti32.wrap/i64\n"
                "\tlocal.set\t2\n"
                ";; .cpu WASM32\n"
                ";; End asmlist al_procedures\n"
                "\n");
}

// Declaration items, float operands and symbols with an offset have no
// form in the text.
TEST_F(BinaryenWriterTest, UnwritableItemsStopTheCompile) {
  struct tcase {
    const char* what;
    // A function rather than a finished item, so that an item is built when its round comes and
    // can declare symbols in the test's assembler data.
    std::function<tai*(TAsmData&)> make;
    int32_t expected;
  } cases[] = {
      {"local declaration", [](TAsmData&) { return new tai_local(TWasmLocalsDynArray{wbt_i32}); },
       ie_binaryen_unsupported_item},
      {"float operand", [](TAsmData&) { return taicpu::create_with_double(a_f64_const, 0.5); },
       ie_binaryen_operand_kind},
      {"real constant", [](TAsmData&) { return tai_realconst::create_single(1.0f); },
       ie_binaryen_real_constant},
      {"symbol with offset",
       [](TAsmData& data) {
         treference ref;
         ref.target_symbol = data.declare_symbol("S", AB_GLOBAL, AT_DATA, nullptr);
         // The displacement of 4 is what makes this reference unwritable.
         ref.displacement = 4;
         return taicpu::create_with_reference(a_i32_load, ref);
       },
       ie_binaryen_symbol_offset},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without emptying the list, the previous round's item would come first and stop the writer
    // with its own error.
    procedures().free_all_items();
    procedures().append_item(c.make(*asm_data_));
    int32_t code = 0;
    file_text(&code);
    EXPECT_EQ(code, c.expected);
  }
}

// The registered command names the object file, so that wasm-as writes
// the object the linker expects.
TEST_F(BinaryenWriterTest, RegisteredCommandNamesTheObject) {
  // Registering fills two global tables. Both are saved beforehand, and this slot is emptied so
  // that the entry used below is the one the call makes.
  tsavedglobal<std::unique_ptr<tasminfo>> saved_info(registered_assemblers[as_wasm32_binaryen],
                                                     nullptr);
  tsavedglobal<std::array<const TAssemblerClass*, as_count>> saved_classes(assembler_classes);
  register_binaryen_assembler();
  ASSERT_EQ(assembler_classes[as_wasm32_binaryen], &binaryen_assembler_class);
  asm_extra_option = "--enable-threads";
  // Built from the registered entry instead of info_, so the command template under test is the
  // one that was registered. Being declared after saved_info, it is destroyed before that entry is
  // replaced.
  TBinaryenAssembler registered(ctor_assembler_create{},
                                registered_assemblers[as_wasm32_binaryen].get(), false);
  registered.asm_file_name = "dir/m.wat";
  registered.object_file_name = "dir/a b.o";
  // The object's name contains a blank and is quoted, while the plain text name is not; the extra
  // option comes last.
  EXPECT_EQ(registered.build_asm_command_line(),
            "dir/m.wat -o " + quote_for_script("dir/a b.o") + " --enable-threads");
}

TEST_F(BinaryenWriterTest, ExtraFilesGoWithTheTextUnlessKept) {
  // The round that removes comes first because the switch stays on once set.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    if (keep) active_settings.global_switch_set.include(cs_asm_leave);
    const std::string extra = (root_ / "extra.txt").string();
    // Both files are made anew in each round, since the first round deletes them.
    std::ofstream(writer_->asm_file_name) << "text";
    std::ofstream(extra) << "x";
    writer_->extra_files.append_string(extra);
    writer_->output_file->discard_text_file();
    EXPECT_EQ(fs::exists(writer_->asm_file_name), keep);
    EXPECT_EQ(fs::exists(extra), keep);
    // Empties the list of names, so the next round again starts with one entry.
    writer_->extra_files.free_all_items();
  }
}

}  // namespace
