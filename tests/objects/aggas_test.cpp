// The GNU-syntax writer and its llvm-mc dialect over hand-built lists:
// section names with their separators and suffixes, constants merged into
// lines in data sections only, strings in pieces, data blocks, symbols and
// their sizes, alignments, the WebAssembly declarations, instruction lines
// with hexadecimal floats, and the differences between the LLVM versions.

#include "objects/aggas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "driver/systems.h"
#include "objects/agllvmmc.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"
#include "wasm/wasmtypes.h"

namespace {

class GnuAssemblerTest : public ::testing::Test {
protected:
  GnuAssemblerTest()
      : saved_system_(target_info.system, system_wasm32_wasip1),
        saved_flags_(target_info.flags, tsystemflagset{tf_smartlink_sections, tf_needs_symbol_type,
                                                       tf_needs_symbol_size}),
        saved_asm_(target_asm, llvm_mc_description(14)),
        saved_settings_(active_settings),
        saved_data_(current_asm_data, asm_data_.get()),
        capture_(true) {
    active_settings.module_switch_set.exclude(cs_create_pic);
    active_settings.global_switch_set.exclude(cs_asm_source);
    active_settings.module_switch_set.exclude(cs_lineinfo);
  }

  // The description of the llvm-mc writer of the version, as the registry
  // holds it.
  static tasminfo llvm_mc_description(int32_t version) {
    tasminfo info;
    info.id = version == 18 ? as_wasm32_llvm_mc
                            : static_cast<tasm>(as_wasm32_llvm_mc_v11 + (version - 11));
    info.id_text = "LLVM-MC";
    info.program = "llvm-mc";
    info.flags = {af_smartlink_sections};
    info.label_prefix = ".L";
    info.max_symbol_length = -1;
    info.comment = "# ";
    info.dollar_sign = '$';
    return info;
  }

  // A writer for the LLVM version, made through its class object.
  std::unique_ptr<TLLVMMachineCodePlaygroundAssembler> make_writer(int32_t version) {
    target_asm = llvm_mc_description(version);
    TAssembler* made = llvm_mc_assembler_classes[version - 11]->create(ctor_assembler_create{},
                                                                       &target_asm, false);
    auto* writer = dynamic_cast<TLLVMMachineCodePlaygroundAssembler*>(made);
    EXPECT_NE(writer, nullptr);
    return std::unique_ptr<TLLVMMachineCodePlaygroundAssembler>(writer);
  }

  // The text the version's writer makes of the test list.
  std::string write_list(int32_t version = 14) {
    std::unique_ptr<TLLVMMachineCodePlaygroundAssembler> writer = make_writer(version);
    writer->write_asm_list_items(&list());
    return buffered(*writer);
  }
  static std::string buffered(const TExternalAssembler& writer) {
    const TExternalAssemblerOutputFile& file = *writer.output_file;
    return std::string(file.buffer.get(), static_cast<size_t>(file.buffer_count));
  }
  // The name line of a section item of the type.
  std::string section_line(TAsmSectiontype type, const char* name,
                           TAsmSectionOrder order = secorder_default) {
    list().free_all_items();
    list().append_item(new tai_section(type, name, 0, order));
    return write_list();
  }

  TAsmList& list() { return asm_data_->list(al_typedconsts); }
  TAsmSymbol* symbol(const char* name, TAsmsymtype typ = AT_DATA) {
    return asm_data_->declare_symbol(name, AB_LOCAL, typ, nullptr);
  }
  void open_section(TAsmSectiontype type) {
    list().append_item(new tai_section(type, "s", 0, secorder_default));
  }
  // The instruction line of one item, without its line end.
  std::string instruction_line(taicpu* instruction, int32_t version = 14) {
    std::unique_ptr<TLLVMMachineCodePlaygroundAssembler> writer = make_writer(version);
    std::unique_ptr<taicpu> owned(instruction);
    return static_cast<TWASM32InstrWriter&>(*writer->instr_writer).instruction_text(*owned);
  }

  tsavedglobal<tsystem> saved_system_;
  tsavedglobal<tsystemflagset> saved_flags_;
  tsavedglobal<tasminfo> saved_asm_;
  tsavedglobal<tsettings> saved_settings_;
  // The data keeps a reference to its name part.
  const std::string name_part_ = "test";
  std::unique_ptr<TAsmData> asm_data_{asm_data_class->create(ctor_asmdata_create{}, name_part_)};
  tsavedglobal<TAsmData*> saved_data_;
  tmessagecapture capture_;
};

// Section names: the separator by order, the suffix of the llvm-mc
// dialect, .bss named only on the embedded target, thread variables by
// thread support, position-independent data, user, note and zek sections.
TEST_F(GnuAssemblerTest, SectionNames) {
  EXPECT_EQ(section_line(sec_code, "N"), "\n.section .text.n_N,\"\",@\n");
  EXPECT_EQ(section_line(sec_code, ""), "\n.section .text,\"\",@\n");
  EXPECT_EQ(section_line(sec_code, "N", secorder_begin), "\n.section .text.b_N,\"\",@\n");
  EXPECT_EQ(section_line(sec_code, "N", secorder_end), "\n.section .text.z_N,\"\",@\n");
  EXPECT_EQ(section_line(sec_bss, "N"), "\n.section .bss,\"\",@\n");
  EXPECT_EQ(section_line(sec_rodata_norel, "N"), "\n.section .rodata.n_N,\"\",@\n");
  EXPECT_EQ(section_line(sec_user, "mine"), "\n.section mine,\"\",@\n");
  // llvm-mc takes one flags part: the GNU tails of note and zek sections
  // stay out.
  EXPECT_EQ(section_line(sec_note, "x"), "\n.section .notex,\"\",@\n");
  EXPECT_EQ(section_line(sec_zek, "version", secorder_end),
            "\n.section .data.z_version,\"\",@\n");
  EXPECT_EQ(section_line(sec_threadvar, "tv"), "\n.section .data.n_tv,\"\",@\n");
  {
    tsavedglobal<tsystem> embedded(target_info.system, system_wasm32_embedded);
    EXPECT_EQ(section_line(sec_bss, "N"), "\n.section .bss.n_N,\"\",@\n");
  }
  active_settings.target_switch_set.include(ts_wasm_threads);
  EXPECT_EQ(section_line(sec_threadvar, "tv"), "\n.section .tbss.n_tv,\"T\",@\n");
  active_settings.module_switch_set.include(cs_create_pic);
  EXPECT_EQ(section_line(sec_data, "d"), "\n.section .data.rel.n_d,\"\",@\n");
  EXPECT_EQ(section_line(sec_rodata_norel, "d"), "\n.section .data.rel.n_d,\"\",@\n");
}

// The GNU-syntax names themselves, before the llvm-mc suffix.
TEST_F(GnuAssemblerTest, PlainSectionNamesOfTheGnuWriter) {
  std::unique_ptr<TLLVMMachineCodePlaygroundAssembler> writer = make_writer(14);
  TGNUAssembler& gnu = *writer;
  EXPECT_EQ(gnu.TGNUAssembler::directive_section_name(sec_zek, "resptrs", secorder_end),
            ".zek.resptrs");
  EXPECT_EQ(gnu.TGNUAssembler::directive_section_name(sec_threadvar, "v", secorder_default),
            ".tbss.n_v");
  EXPECT_EQ(gnu.TGNUAssembler::directive_section_name(sec_data, "", secorder_default), ".data");
  EXPECT_EQ(gnu.TGNUAssembler::directive_section_name(sec_rodata, "r", secorder_default),
            ".data.n_r");
  EXPECT_EQ(gnu.TGNUAssembler::section_directive_tail(sec_zek, "version"), ", \"a\", @progbits");
  EXPECT_EQ(gnu.TGNUAssembler::section_directive_tail(sec_zek, "resptrs"), "");
  EXPECT_EQ(gnu.TGNUAssembler::section_directive_tail(sec_note, "x"), ", \"\", @note");
}

// Constants of one kind without symbols share a line in data sections
// only; kinds never mix and a constant with a symbol ends its line.
TEST_F(GnuAssemblerTest, ConstantLinesMergeInDataSectionsOnly) {
  struct tcase {
    TAsmSectiontype section;
    const char* expected;
  };
  const tcase cases[] = {
      {sec_data, "\t.byte\t1,2,3,4\n"},
      {sec_rodata, "\t.byte\t1,2,3,4\n"},
      {sec_code, "\t.byte\t1\n\t.byte\t2\n\t.byte\t3\n\t.byte\t4\n"},
      {sec_bss, "\t.byte\t1\n\t.byte\t2\n\t.byte\t3\n\t.byte\t4\n"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.section);
    list().free_all_items();
    open_section(c.section);
    for (uint8_t v = 1; v <= 4; ++v) list().append_item(tai_const::create_int8(v));
    const std::string text = write_list();
    EXPECT_EQ(text.substr(text.find('\t')), c.expected);
  }

  list().free_all_items();
  open_section(sec_data);
  TAsmSymbol* s = symbol("S");
  list().append_item(tai_const::create_int8(1));
  list().append_item(tai_const::create_int16(2));
  list().append_item(tai_const::create_int32(3));
  list().append_item(tai_const::create_symbol_address(s));
  list().append_item(tai_const::create_int32(4));
  const std::string text = write_list();
  EXPECT_EQ(text.substr(text.find('\t')), "\t.byte\t1\n\t.short\t2\n\t.long\t3\n\t.long\tS\n\t.long\t4\n");
}

// A long run breaks once the values of its line have passed 70
// characters: 24 values of 3 characters and their commas fill the first
// line.
TEST_F(GnuAssemblerTest, LongConstantRunsBreakAfterSeventyCharacters) {
  open_section(sec_data);
  for (int i = 0; i < 30; ++i) list().append_item(tai_const::create_int8(100));
  const std::string text = write_list();
  std::string first = "\t.byte\t100";
  for (int i = 1; i < 24; ++i) first += ",100";
  std::string second = "\t.byte\t100";
  for (int i = 1; i < 6; ++i) second += ",100";
  EXPECT_EQ(text.substr(text.find('\t')), first + "\n" + second + "\n");
}

TEST_F(GnuAssemblerTest, ConstantValueTexts) {
  TAsmSymbol* s = symbol("S");
  TAsmSymbol* e = symbol("E");
  struct tcase {
    tai_const* item;
    const char* expected;
  };
  const tcase cases[] = {
      {tai_const::create_int64(-2), "\t.long\t-2,-1\n"},
      {tai_const::create_int64(int64_t{1} << 32), "\t.long\t0,1\n"},
      {tai_const::create_unaligned_int64(int64_t{1} << 40), "\t.quad\t1099511627776\n"},
      {tai_const::create_int32(-5), "\t.long\t-5\n"},
      {tai_const::create_symbol_address_plus(s, 8), "\t.long\tS+8\n"},
      {tai_const::create_symbol_address_plus(s, -4), "\t.long\tS-4\n"},
      {tai_const::create_symbol_difference(aitconst_32bit, s, e), "\t.long\tE-S\n"},
      {tai_const::create_unsigned_leb128(300), "\t.uleb128\t300\n"},
      {tai_const::create_signed_leb128(-3), "\t.sleb128\t-3\n"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.expected);
    list().free_all_items();
    list().append_item(c.item);
    EXPECT_EQ(write_list(), c.expected);
  }
}

TEST_F(GnuAssemblerTest, BadConstantKindsAreInternalErrors) {
  list().append_item(tai_const::create_128bit(1));
  EXPECT_EQ(internal_error_of([&] { write_list(); }), ie_gas_const_128bit);
  list().free_all_items();
  list().append_item(tai_const::create_symbol_of_kind(aitconst_64bit, symbol("S")));
  EXPECT_EQ(internal_error_of([&] { write_list(); }), ie_gas_const_64bit_symbol);
}

// Strings go out in lines of at most 51 plain characters, with octal
// escapes for control bytes, quotes and bytes above 127.
TEST_F(GnuAssemblerTest, StringPieces) {
  list().append_item(new tai_string(std::string(60, 'a')));
  EXPECT_EQ(write_list(), "\t.ascii\t\"" + std::string(51, 'a') + "\"\n\t.ascii\t\"" +
                              std::string(9, 'a') + "\"\n");
  list().free_all_items();
  list().append_item(new tai_string(std::string("\"\\\n\xff\x7f", 5)));
  EXPECT_EQ(write_list(), "\t.ascii\t\"\\042\\\\\\012\\377\x7f\"\n");
  list().free_all_items();
  list().append_item(new tai_string(""));
  EXPECT_EQ(write_list(), "");
}

TEST_F(GnuAssemblerTest, DataBlocksAndSymbols) {
  list().append_item(tai_datablock::create_with_global_bind("N", 12, nullptr, AT_DATA));
  EXPECT_EQ(write_list(), "\t.globl N\n\t.type N,@object\n\t.size N,12\nN:\n\t.zero 12\n");

  // A referenced data symbol ends with its size; a function has none.
  list().free_all_items();
  TAsmSymbol* data = symbol("D");
  data->add_reference();
  list().append_item(tai_symbol::create_with_global_bind(data, 0));
  list().append_item(tai_const::create_int32(7));
  list().append_item(new tai_symbol_end(data));
  TAsmSymbol* function = asm_data_->declare_symbol("F", AB_GLOBAL, AT_FUNCTION, nullptr);
  function->add_reference();
  list().append_item(tai_symbol::create_with_global_bind(function, 0));
  list().append_item(new tai_symbol_end(function));
  list().append_item(new tai_symbol_end(data));
  EXPECT_EQ(write_list(),
            ".globl\tD\n\t.type\tD,@object\nD:\n\t.long\t7\n.Le0:\n\t.size\tD, .Le0 - D\n"
            ".globl\tF\n\t.type\tF,@function\nF:\n.Le1:\n\t.size\tD, .Le1 - D\n");

  // Labels: only referenced ones, global ones after a .globl line.
  list().free_all_items();
  TAsmLabel* unused = nullptr;
  TAsmLabel* used = nullptr;
  asm_data_->new_jump_label(unused);
  asm_data_->new_global_jump_label(used);
  used->add_reference();
  list().append_item(new tai_label(unused));
  list().append_item(new tai_label(used));
  EXPECT_EQ(write_list(), ".globl\t" + used->name() + "\n" + used->name() + ":\n");
}

TEST_F(GnuAssemblerTest, Alignments) {
  list().append_item(alignment_item_class->create(ctor_align_create{}, int32_t{1}));
  list().append_item(alignment_item_class->create(ctor_align_create{}, int32_t{8}));
  list().append_item(
      alignment_item_class->create(ctor_align_create_limited{}, int32_t{16}, int32_t{7}));
  list().append_item(alignment_item_class->create(ctor_align_create_with_fill{}, int32_t{4},
                                                  uint8_t{0x90}));
  EXPECT_EQ(write_list(), "\t.balign 8\n\t.p2align 4,,7\n\t.p2align 3\n\t.balign 4,144\n");
}

TEST_F(GnuAssemblerTest, WebAssemblyDeclarations) {
  list().append_item(
      new tai_globaltype(ctor_globaltype_create_global{}, "G", wbt_i32, false, nullptr));
  list().append_item(
      new tai_globaltype(ctor_globaltype_create_external{}, "X", wbt_i64, true));
  list().append_item(
      new tai_globaltype(ctor_globaltype_create_local{}, "L", wbt_f64, true, nullptr));
  list().append_item(new tai_local({wbt_i32, wbt_f32}));
  list().append_item(new tai_local({}));
  list().append_item(new tai_tagtype("T", {wbt_i32, wbt_i64}));
  list().append_item(new tai_import_module("f", "env"));
  list().append_item(new tai_import_name("f", "g"));
  list().append_item(new tai_export_name("outside", "inside", ie_Func));
  EXPECT_EQ(write_list(),
            "\t.globaltype\tG, i32\n\t.globl G\nG:\n"
            "\t.globaltype\tX, i64, immutable\n"
            "\t.globaltype\tL, f64, immutable\nL:\n"
            "\t.local\ti32, f32\n\t.local\t\n"
            "\t.tagtype\tT i32,i64\n"
            "\t.import_module\tf, env\n\t.import_name\tf, g\n"
            "\t.export_name\tinside, outside\n");
}

// The .functype line of a routine defined in the module waits for LLVM 13;
// one of an external routine is always written.
TEST_F(GnuAssemblerTest, FunctionTypeLinesByVersion) {
  list().append_item(new tai_functype("f", new TWasmFuncType({wbt_i32, wbt_f64}, {wbt_i64}), true));
  list().append_item(new tai_functype("g", new TWasmFuncType({}, {}), false));
  const std::string external = "\t.functype\tg () -> ()\n";
  EXPECT_EQ(write_list(11), external);
  EXPECT_EQ(write_list(12), external);
  EXPECT_EQ(write_list(13), "\t.functype\tf (i32,f64) -> (i64)\n" + external);
  EXPECT_EQ(write_list(18), "\t.functype\tf (i32,f64) -> (i64)\n" + external);
}

TEST_F(GnuAssemblerTest, HexadecimalFloats) {
  struct tcase {
    double value;
    const char* expected;
  };
  const tcase doubles[] = {
      {0.1, "0x1.999999999999Ap-4"},
      {1.0, "0x1.0000000000000p0"},
      {-0.0, "-0x0.0p-1023"},
      {0.0, "0x0.0p-1023"},
      {std::numeric_limits<double>::infinity(), "infinity"},
      {-std::numeric_limits<double>::infinity(), "-infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::numeric_limits<double>::denorm_min(), "0x0.0000000000001p-1022"},
  };
  for (const tcase& c : doubles) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(instruction_line(taicpu::create_with_double(a_f64_const, c.value)),
              std::string("\t\tf64.const\t") + c.expected);
  }
  EXPECT_EQ(instruction_line(taicpu::create_with_single(a_f32_const, -2.5f)),
            "\t\tf32.const\t-0x1.400000p1");
  EXPECT_EQ(instruction_line(taicpu::create_with_single(
                a_f32_const, std::numeric_limits<float>::denorm_min())),
            "\t\tf32.const\t0x0.000002p-126");
  // A NaN with a payload shows it.
  EXPECT_EQ(float_bits_hex_text(0x7FF0000000000001ull, 52, 11, 1023), "nan(0x0000000000001)");
}

TEST_F(GnuAssemblerTest, InstructionLines) {
  TAsmSymbol* f = asm_data_->reference_symbol("f", AT_FUNCTION);
  EXPECT_EQ(instruction_line(taicpu::create_with_symbol_and_functype(
                a_call, f, new TWasmFuncType({wbt_i32}, {}))),
            "\t\tcall\tf");
  EXPECT_EQ(instruction_line(
                taicpu::create_with_functype(a_call_indirect, new TWasmFuncType({wbt_i32}, {wbt_i32}))),
            "\t\tcall_indirect\t(i32) -> (i32)");
  EXPECT_EQ(instruction_line(taicpu::create_with_constant(a_i32_const, -1)), "\t\ti32.const\t-1");
  // Block types of at most one result are written as that type, for the
  // older llvm-mc; others keep the signature form.
  EXPECT_EQ(instruction_line(taicpu::create_with_functype(a_if, new TWasmFuncType({}, {wbt_i32}))),
            "\t\tif\ti32");
  EXPECT_EQ(instruction_line(taicpu::create_with_functype(a_block, new TWasmFuncType({}, {}))),
            "\t\tblock");
  EXPECT_EQ(instruction_line(
                taicpu::create_with_functype(a_loop, new TWasmFuncType({wbt_i32}, {wbt_i32}))),
            "\t\tloop\t(i32) -> (i32)");
  EXPECT_EQ(instruction_line(taicpu::create_plain(a_f64_ge)), "\t\tf64.ge");
  EXPECT_EQ(instruction_line(taicpu::create_plain(a_memory_grow)), "\t\tmemory.grow 0");

  treference local;
  local.base_register = NR_LOCAL_STACK_POINTER_REG;
  local.displacement = 16;
  EXPECT_EQ(instruction_line(taicpu::create_with_reference(a_local_get, local)),
            "\t\tlocal.get\t16");
  treference plain;
  EXPECT_EQ(instruction_line(taicpu::create_with_reference(a_i32_load, plain)), "\t\ti32.load\t0");
  treference to_symbol;
  to_symbol.target_symbol = symbol("S");
  to_symbol.displacement = 8;
  EXPECT_EQ(instruction_line(taicpu::create_with_reference(a_i32_load, to_symbol)),
            "\t\ti32.load\tS+8");
  to_symbol.displacement = -8;
  EXPECT_EQ(reference_text(to_symbol), "S-8");
  treference tls;
  tls.target_symbol = symbol("V");
  tls.addressing = addr_got_tls;
  EXPECT_EQ(reference_text(tls), "V@GOT@TLS");
  tls.displacement = 4;
  EXPECT_EQ(internal_error_of([&] { reference_text(tls); }), ie_llvmmc_tls_displacement);
}

TEST_F(GnuAssemblerTest, TryTableClausesStayOnItsLine) {
  TAsmSymbol* tag = asm_data_->reference_symbol("T", AT_WASM_EXCEPTION_TAG);
  const TCatchArray clauses = {taicpu::create_with_symbol_and_constant(a_catch, tag, 0),
                               taicpu::create_with_constant(a_catch_all, 1)};
  EXPECT_EQ(instruction_line(taicpu::create_with_instruction_array(a_try_table, clauses)),
            "\t\ttry_table\t(catch\tT\t0)\t(catch_all\t1)");
}

// The wait and notify instructions took new names in LLVM 12.
TEST_F(GnuAssemblerTest, AtomicWaitAndNotifyByVersion) {
  active_settings.target_switch_set.include(ts_wasm_threads);
  treference address;
  EXPECT_EQ(instruction_line(taicpu::create_with_reference(a_memory_atomic_notify, address), 11),
            "\t\tatomic.notify\t0");
  EXPECT_EQ(instruction_line(taicpu::create_with_reference(a_memory_atomic_notify, address), 12),
            "\t\tmemory.atomic.notify\t0");
  EXPECT_EQ(instruction_line(taicpu::create_with_reference(a_memory_atomic_wait32, address), 11),
            "\t\ti32.atomic.wait\t0");
  EXPECT_EQ(instruction_line(taicpu::create_with_reference(a_memory_atomic_wait64, address), 17),
            "\t\tmemory.atomic.wait64\t0");
}

// A module without items: the .file line and an empty last line.
TEST_F(GnuAssemblerTest, EmptyModuleFrame) {
  std::unique_ptr<TLLVMMachineCodePlaygroundAssembler> writer = make_writer(14);
  writer->write_asm_file();
  const std::string text = buffered(*writer);
  EXPECT_EQ(text.rfind("\t.file \"", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.find('\n')), "\n\n");
}

// A weakly referenced external gets a .weak line after the lists.
TEST_F(GnuAssemblerTest, WeakExternalsAfterTheLists) {
  asm_data_->weak_reference_symbol("w", AT_FUNCTION);
  list().append_item(tai_const::create_int8(1));
  std::unique_ptr<TLLVMMachineCodePlaygroundAssembler> writer = make_writer(14);
  writer->write_asm_file();
  const std::string text = buffered(*writer);
  EXPECT_NE(text.find("# Begin asmlist al_typedconsts\n\t.byte\t1\n# End asmlist al_typedconsts\n"
                      "\t.weak w\n\n"),
            std::string::npos)
      << text;
}

// A weak definition (the exception tag of the native exception modes) has
// its .weak line before its label, and only there: without it llvm-mc
// makes the tag local and every object gets a tag of its own.
TEST_F(GnuAssemblerTest, WeakDefinitionGetsItsWeakLine) {
  list().append_item(new tai_tagtype("T", TWasmResultType()));
  TAsmSymbol* tag = asm_data_->weak_reference_symbol("T", AT_WASM_EXCEPTION_TAG);
  list().append_item(tai_symbol::create_with_weak_bind(tag, 0));
  std::unique_ptr<TLLVMMachineCodePlaygroundAssembler> writer = make_writer(14);
  writer->write_asm_file();
  const std::string text = buffered(*writer);
  EXPECT_NE(text.find("\t.tagtype\tT\n\t.weak T\nT:\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(".weak"), text.rfind(".weak")) << text;
}

// Symbols defined in a debug section are written as local labels, where
// they are defined and wherever they are referred to (also before their
// definition, from another list and in a size line), without .globl;
// the same symbols in a data section keep their names.
TEST_F(GnuAssemblerTest, DebugSectionSymbolsAreLocalLabels) {
  TAsmList& info = asm_data_->list(al_dwarf_info);
  TAsmSymbol* entry = asm_data_->declare_symbol("E", AB_GLOBAL, AT_DATA, nullptr);
  TAsmSymbol* data = asm_data_->declare_symbol("D", AB_GLOBAL, AT_DATA, nullptr);
  entry->add_reference();
  list().append_item(new tai_section(sec_data, "", 0, secorder_default));
  list().append_item(tai_symbol::create_with_global_bind(data, 0));
  list().append_item(tai_const::create_symbol_address(entry));
  info.append_item(new tai_section(sec_debug_info, "", 0, secorder_default));
  info.append_item(tai_const::create_symbol_address(entry));
  info.append_item(tai_const::create_symbol_address(data));
  info.append_item(tai_symbol::create_with_global_bind(entry, 0));
  info.append_item(tai_const::create_int8(1));
  info.append_item(new tai_symbol_end(entry));
  std::unique_ptr<TLLVMMachineCodePlaygroundAssembler> writer = make_writer(14);
  writer->write_asm_file();
  const std::string text = buffered(*writer);
  EXPECT_NE(text.find(".globl\tD\n\t.type\tD,@object\nD:\n\t.long\t.LE\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\t.long\t.LE\n\t.long\tD\n\t.type\t.LE,@object\n.LE:\n\t.byte\t1\n"
                      ".Le0:\n\t.size\t.LE, .Le0 - .LE\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find(".globl\tE"), std::string::npos) << text;
}

TEST_F(GnuAssemblerTest, StructuredInstructionsLeftInTheListStopTheAssembler) {
  TAsmList flat;
  flat.append_item(taicpu::create_plain(a_nop));
  flat.append_item(taicpu::create_plain(a_end_block));
  list().append_item(new tai_wasmstruc_block(taicpu::create_plain(a_block), flat));
  EXPECT_EQ(write_list(), ".err block {\n\t\tnop\n.err } end block\n");
}

}  // namespace
