// The wasa text writer: escaped bytes and string pieces, routine items and
// instructions, data segments at counted addresses, the internal errors of
// what it cannot write, and the post-processing with "kedrin" (its exit
// code, the quoted object name, the script in script mode).

#include "objects/agwasa.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "modules/script.h"
#include "msgidx.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"
#include "tests/support/files.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/string_lists.h"

namespace fs = std::filesystem;

namespace {

// Bytes 32 to 127 stay as they are, apart from the quote and the backslash, which get a backslash
// in front. The other values become a backslash and three octal digits: 10 gives \012 and 200
// gives \310, since 200 = 3*64 + 1*8 + 0.
TEST(WasaText, EscapedBytes) {
  const uint8_t bytes[] = {'a', '"', '\\', 10, 0, 127, 128, 200, 255, ' '};
  // Byte 127 is expected raw. The C++ escape \x7f ends there because the next source character is
  // a backslash, so the octal text of 128 is not swallowed by it.
  EXPECT_EQ(escape_wasm_bytes(bytes, sizeof bytes), "a\\\"\\\\\\012\\000\x7f\\200\\310\\377 ");
  // The symbol text gets a leading $ and loses its parentheses, while a $ already inside the name
  // stays.
  EXPECT_EQ(wasm_symbol_text("GEN$CRC(LONGINT)(X)"), "$GEN$CRCLONGINTX");
  EXPECT_EQ(wasa_directive_name(asd_weak_definition), "weak");
  EXPECT_EQ(wasa_directive_name(asd_cpu), "cpu");
}

// A piece counts 20 and each escaped byte's length; it closes once the
// count passes 70 and at the last byte.
TEST(WasaText, StringPieces) {
  const std::vector<uint8_t> hundred(100, 'q');
  // With one-character bytes the count is 20 + 51 = 71 after the 51st, which is the first value
  // past 70, so the second piece holds the other 49.
  const std::vector<std::string> pieces = wasa_string_pieces(hundred);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "\tstrconst: \t\"" + std::string(51, 'q') + "\"");
  EXPECT_EQ(pieces[1], "\tstrconst: \t\"" + std::string(49, 'q') + "\"");
  // Escapes count with their length: 12 four-character escapes reach 68,
  // the thirteenth passes 70.
  const std::vector<uint8_t> controls(14, 1);
  // The first piece ends at 20 + 13*4 = 72, which leaves the fourteenth byte alone in the second
  // one.
  const std::vector<std::string> escaped = wasa_string_pieces(controls);
  ASSERT_EQ(escaped.size(), 2u);
  EXPECT_EQ(escaped[1], "\tstrconst: \t\"\\001\"");
  // With no bytes there is no last byte to close a piece, so not even an empty strconst line comes
  // out.
  EXPECT_TRUE(wasa_string_pieces({}).empty());
}

// Gives each test a writer with its own temporary directory, assembler data and item list. The
// members are built in the order of their declaration, not in that of the constructor's
// initialiser list, so moving a declaration can change what a later member sees.
class WasaWriterTest : public ::testing::Test {
protected:
  WasaWriterTest()
      : capture_(true),
        saved_switches_(active_settings.global_switch_set),
        saved_data_(current_asm_data, asm_data_.get()),
        saved_script_(current_asm_script, nullptr) {
    std::string pattern = (fs::temp_directory_path() / "agwasa_test_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so root_ may take the pattern only after
    // this call. A constructor cannot use the ASSERT macros, which return from the function, hence
    // the EXPECT.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    reset_assembler_program_search();
    // The tests start with these switches off, whatever the process had set.
    // ScriptModeQueuesThePostProcessor turns cs_asm_extern on again for itself.
    for (tglobalswitch s : {cs_asm_leave, cs_asm_extern, cs_asm_source, cs_no_regalloc})
      active_settings.global_switch_set.exclude(s);
    info_.id = as_wasm32_wasa;
    info_.id_text = "WASA";
    // The Unix command "true" ignores its arguments and succeeds, so the assembler call itself
    // cannot fail and the outcome of a step depends on the post-processing.
    info_.program = "true";
    info_.command = "-o $OBJ $ASM";
    info_.comment = ";; ";
    writer_ = std::make_unique<TWasaTextAssembler>(ctor_assembler_create{}, &info_, false);
    writer_->asm_file_name = (root_ / "m.wat").string();
    // The space in the object's name is deliberate: without quoting, a shell would split it into
    // two arguments.
    writer_->object_file_name = (root_ / "m m.o").string();
    writer_->module_name = "m";
  }
  ~WasaWriterTest() override {
    reset_assembler_program_search();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // The text the writer's call makes, or the internal error that stopped
  // it (text then empty).
  std::string text_of(const std::function<void()>& write, int32_t* internal_error = nullptr) {
    // The output file is opened and closed here around the call, so write must not do either. The
    // close comes after internal_error_of has returned the code, so it also runs when the call was
    // stopped halfway.
    writer_->output_file->open_asm_output(cut_normal);
    const int32_t code = internal_error_of(write);
    if (internal_error != nullptr) *internal_error = code;
    writer_->output_file->close_asm_output();
    return code == 0 ? read_file(writer_->asm_file_name) : std::string();
  }
  std::string items_text(int32_t* internal_error = nullptr) {
    return text_of([&] { writer_->write_asm_list_items(&list_); }, internal_error);
  }
  // The expected text of such an instruction shows just the displacement, for example local.get 3;
  // the base register leaves no trace in it.
  static taicpu* reference_instruction(TAsmOp op, int32_t displacement) {
    treference ref;
    ref.base_register = NR_LOCAL_STACK_POINTER_REG;
    ref.displacement = displacement;
    return taicpu::create_with_reference(op, ref);
  }
  // A directory with a "kedrin" that runs the given shell text, ahead of
  // the rest of "PATH" for the test.
  void fake_post_processor(const std::string& body) {
    const fs::path tools = root_ / "bin";
    fs::create_directories(tools);
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before it is made executable and run.
    std::ofstream(tools / "kedrin") << "#!/bin/sh\n" << body << "\n";
    ::chmod((tools / "kedrin").c_str(), 0755);
    // A non-empty saved_path_ also tells TearDown() that PATH has to be put back.
    saved_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (tools.string() + ":" + saved_path_).c_str(), 1);
  }
  // googletest calls this before the fixture's destructor, so PATH no longer names the temporary
  // directory when that directory is removed.
  void TearDown() override {
    if (!saved_path_.empty()) ::setenv("PATH", saved_path_.c_str(), 1);
  }

  tmessagecapture capture_;
  tsavedglobal<tglobalswitches> saved_switches_;
  // Must stay declared before saved_data_, whose initialiser calls asm_data_.get(). Destruction
  // runs the other way round, so saved_data_ goes while the object still exists.
  std::unique_ptr<TAsmData> asm_data_{asm_data_class->create(ctor_asmdata_create{}, "m")};
  tsavedglobal<TAsmData*> saved_data_;
  tsavedglobal<TAsmScript*> saved_script_;
  tasminfo info_;
  fs::path root_;
  std::unique_ptr<TWasaTextAssembler> writer_;
  TAsmList list_;
  std::string saved_path_;
};

// Items come out in list order. Two of them leave no line: the function symbol F and the jump
// label at the end.
TEST_F(WasaWriterTest, RoutineItems) {
  list_.append_item(new tai_comment("note"));
  list_.append_item(taicpu::create_with_constant(a_i32_const, -5));
  list_.append_item(taicpu::create_plain(a_f64_ge));
  // The operand type moves behind a slash in the text: i64.extend_s/i32.
  list_.append_item(taicpu::create_plain(a_i64_extend_i32_s));
  list_.append_item(reference_instruction(a_local_get, 3));
  // A positive double gets a blank in the place of the sign, with 16 decimals and a three-digit
  // exponent. The single below has 9 decimals and a two-digit exponent.
  list_.append_item(taicpu::create_with_double(a_f64_const, 1.5));
  list_.append_item(taicpu::create_with_single(a_f32_const, -2.0f));
  list_.append_item(taicpu::create_plain(a_call_indirect));
  list_.append_item(taicpu::create_plain(a_if));
  list_.append_item(tai_string::create_from_text("ab\n"));
  list_.append_item(tai_symbol::create(asm_data_->declare_symbol("D", AB_LOCAL, AT_DATA, nullptr), 4));
  list_.append_item(tai_symbol::create(asm_data_->declare_symbol("F", AB_LOCAL, AT_FUNCTION, nullptr), 0));
  // The cpu directive ends up behind two comment marks, the weak one behind a single mark; the
  // expected text fixes both forms.
  list_.append_item(new tai_directive(asd_cpu, "WASM32"));
  list_.append_item(new tai_directive(asd_weak_definition, "W"));
  list_.append_item(tai_const::create_int32(7));
  // One item with two types gives two lines, one for each local.
  list_.append_item(new tai_local(TWasmLocalsDynArray{wbt_i32, wbt_f64}));
  TAsmLabel* label = nullptr;
  asm_data_->new_jump_label(label);
  list_.append_item(new tai_label(label));
  EXPECT_EQ(items_text(),
            ";; note\n"
            "\t\ti32.const\t-5\n"
            "\t\tf64.ge\n"
            "\t\ti64.extend_s/i32\n"
            "\t\tlocal.get\t3\n"
            "\t\tf64.const\t 1.5000000000000000E+000\n"
            "\t\tf32.const\t-2.000000000E+00\n"
            "\t\tcall_indirect\t\n"
            "\t\tif (result i32)\n"
            "\tstrconst: \t\"ab\\012\"\n"
            "data symbol: D\n"
            ";; ;; .cpu WASM32\n"
            ";; .weak W\n"
            "constant\n"
            "\t\t\t(local i32)\n"
            "\t\t\t(local f64)\n");
}

// Loads and stores name their offset; a symbol operand loses its
// parentheses.
TEST_F(WasaWriterTest, LoadsStoresAndSymbols) {
  // No base register is set here, unlike in reference_instruction(), and the displacement is
  // written as offset=12 and not as a bare number.
  treference offset_only;
  offset_only.displacement = 12;
  list_.append_item(taicpu::create_with_reference(a_i32_load, offset_only));
  list_.append_item(taicpu::create_with_reference(a_i64_store32, offset_only));
  list_.append_item(taicpu::create_with_symbol(
      a_global_get, asm_data_->declare_symbol("G(X)", AB_GLOBAL, AT_WASM_GLOBAL, nullptr)));
  EXPECT_EQ(items_text(),
            "\t\ti32.load\toffset=12\n"
            "\t\ti64.store32\toffset=12\n"
            "\t\tglobal.get\t$GX\n");
}

// What the text has no form for stops the compile.
TEST_F(WasaWriterTest, UnwritableItemsAndOperands) {
  struct tcase {
    const char* what;
    // A factory rather than a ready item, so that each item is made only when its case runs and is
    // then handed to list_.
    std::function<tai*()> make;
    int32_t expected;
  } cases[] = {
      {"real constant", [] { return tai_realconst::create_double(1.0); }, ie_wasa_real_constant},
      {"export name", [] { return new tai_export_name("e", "i", ie_Func); },
       ie_wasa_unsupported_item},
      {"register operand",
       [] { return taicpu::create_with_register(a_local_get, NR_LOCAL_STACK_POINTER_REG); },
       ie_wasa_register_operand},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the item of the case before; otherwise the writer would meet that one first and
    // report its code again.
    list_.free_all_items();
    list_.append_item(c.make());
    int32_t code = 0;
    items_text(&code);
    EXPECT_EQ(code, c.expected);
  }
}

// Each label directly followed by a string becomes a global holding the
// string's address and a data segment there; addresses count on.
TEST_F(WasaWriterTest, DataSegmentsCountTheirAddresses) {
  TAsmLabel* a = nullptr;
  TAsmLabel* b = nullptr;
  TAsmLabel* c = nullptr;
  for (TAsmLabel** label : {&a, &b, &c}) asm_data_->new_label_of_type(*label, alt_data);
  TAsmList data;
  data.append_item(new tai_label(a));
  // Three raw bytes, though the text shows them as nine characters. The address counts the raw
  // bytes, so the next segment starts at 8 + 3 = 11.
  data.append_item(tai_string::create_from_buffer("x\n\xc8", 3, false));
  data.append_item(tai_const::create_int32(1));
  data.append_item(new tai_label(b));
  // Label b is followed by a constant, so it gets neither a global nor a segment, and the address
  // does not move.
  data.append_item(tai_const::create_int32(2));
  data.append_item(new tai_label(c));
  data.append_item(tai_string::create_from_text("q\""));
  writer_->data_address = 8;
  EXPECT_EQ(text_of([&] { writer_->write_data_segments(data); }),
            "\t(global $" + a->name() + " i32 (i32.const 8))\n"
            "\t(data (i32.const 8) \"x\\012\\310\") ;; value of " + a->name() + "\n"
            "\t(global $" + c->name() + " i32 (i32.const 11))\n"
            "\t(data (i32.const 11) \"q\\\"\") ;; value of " + c->name() + "\n");
  // The second string is q and a quote, two bytes: 11 + 2 = 13 is where a further segment would
  // start.
  EXPECT_EQ(writer_->data_address, 13);
}

// "kedrin" gets the object's name quoted; its failure fails the assembly.
TEST_F(WasaWriterTest, PostProcessorRunsOnTheObjectAndItsFailureCounts) {
  const std::string record = (root_ / "args").string();
  // The script writes each argument in brackets on its own line, so a name split at its blank
  // would show as two lines. Its exit code comes from KEDRIN_EXIT and is 0 when that is unset.
  fake_post_processor("for a in \"$@\"; do echo \"[$a]\"; done > '" + record + "'\nexit ${KEDRIN_EXIT:-0}");
  EXPECT_TRUE(writer_->run_assembler_step());
  EXPECT_EQ(read_file(record), "[--symbolauto]\n[" + writer_->object_file_name + "]\n");

  ::setenv("KEDRIN_EXIT", "3", 1);
  // The error total is global and may already count earlier errors, so only the difference is
  // checked.
  const int32_t before = compile_status.error_total;
  EXPECT_FALSE(writer_->run_assembler_step());
  ::unsetenv("KEDRIN_EXIT");
  EXPECT_EQ(compile_status.error_total - before, 1);
  EXPECT_EQ(capture_.messages.texts_of(9007),
            (std::vector<std::string>{"Error while assembling exitcode 3"}));
}

// In script mode the post-processing follows the assembler in the script.
TEST_F(WasaWriterTest, ScriptModeQueuesThePostProcessor) {
  // No fake kedrin is set up in this test, because the command only has to appear in the script
  // and not to run.
  active_settings.global_switch_set.include(cs_asm_extern);
  TAsmScriptUnix script((root_ / "zoru.sh").string());
  current_asm_script = &script;
  EXPECT_TRUE(writer_->run_assembler_step());
  const std::vector<std::string> lines = strings_of(script.lines);
  ASSERT_EQ(lines.size(), 7u);
  // The two blanks after kedrin are part of the expected command, and the object's name goes
  // through the script's own quoting.
  EXPECT_EQ(lines[5], "kedrin  --symbolauto " + quote_for_script(writer_->object_file_name));
  EXPECT_FALSE(capture_.messages.contains(9016));
}

}  // namespace
