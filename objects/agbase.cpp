#include "objects/agbase.h"

#include <cstring>

#include "base/verbose.h"

std::string last_assembler_program;
uint8_t last_searched_assembler_id = 255;

void reset_assembler_program_search() {
  last_assembler_program.clear();
  last_searched_assembler_id = 255;
}

// ---------------------------------------------------------------------------
// The text file

TExternalAssemblerOutputFile::TExternalAssemblerOutputFile(ctor_asm_output_file_create,
                                                           TExternalAssembler* owner_assembler)
    : owner(owner_assembler), buffer(new char[asm_output_buffer_size]) {}

TExternalAssemblerOutputFile::~TExternalAssemblerOutputFile() {
  if (text_file != nullptr) std::fclose(text_file);
}

void TExternalAssemblerOutputFile::discard_text_file() {}
void TExternalAssemblerOutputFile::end_line() { append("\n", 1); }
void TExternalAssemblerOutputFile::write_char(char c) { append(&c, 1); }
void TExternalAssemblerOutputFile::write_short(std::string_view s) { put(s.substr(0, 255)); }
void TExternalAssemblerOutputFile::write_text(std::string_view s) { put(s); }
void TExternalAssemblerOutputFile::write_zero_terminated(const char* s) {
  put(std::string_view(s, std::strlen(s)));
}
void TExternalAssemblerOutputFile::write_line_char(char c) {
  write_char(c);
  end_line();
}
void TExternalAssemblerOutputFile::write_line_short(std::string_view s) {
  write_short(s);
  end_line();
}
void TExternalAssemblerOutputFile::write_line_text(std::string_view s) {
  write_text(s);
  end_line();
}
void TExternalAssemblerOutputFile::mark_empty() { empty_mark = total_size; }
bool TExternalAssemblerOutputFile::drop_if_empty() { return false; }
void TExternalAssemblerOutputFile::open_asm_output(TCutPlace) {}
void TExternalAssemblerOutputFile::close_asm_output() {}
void TExternalAssemblerOutputFile::flush_buffer() { buffer_count = 0; }
void TExternalAssemblerOutputFile::append(const char*, std::size_t) {}
void TExternalAssemblerOutputFile::put(std::string_view s) { append(s.data(), s.size()); }

// ---------------------------------------------------------------------------
// The assembler

TExternalAssembler::TExternalAssembler(ctor_assembler_create, const tasminfo* info,
                                       bool smart_files)
    : TAssembler(ctor_assembler_create{}, info, smart_files) {
  init_for_output_file(new_text_output_file(), true);
}

TExternalAssembler::TExternalAssembler(ctor_for_output_file, const tasminfo* info,
                                       TExternalAssemblerOutputFile* file, bool owns_file,
                                       bool smart_files)
    : TAssembler(ctor_assembler_create{}, info, smart_files) {
  init_for_output_file(file, owns_file);
}

TExternalAssembler::~TExternalAssembler() {
  if (owns_output_file) delete output_file;
}

void TExternalAssembler::init_for_output_file(TExternalAssemblerOutputFile* file, bool owns_file) {
  output_file = file;
  owns_output_file = owns_file;
  last_position.line = -1;
}

void TExternalAssembler::produce_object_file() {}
void TExternalAssembler::renew_output_file() {
  if (!owns_output_file) return;
  delete output_file;
  output_file = new_text_output_file();
}
std::string TExternalAssembler::format_single(float) { return {}; }
std::string TExternalAssembler::format_double(double) { return {}; }
std::string TExternalAssembler::format_extended(long double) { return {}; }
bool TExternalAssembler::use_pipe_to_assembler() { return false; }
TExternalAssemblerOutputFile* TExternalAssembler::new_text_output_file() {
  return new TExternalAssemblerOutputFile(ctor_asm_output_file_create{}, this);
}
bool TExternalAssembler::needs_second_run() { return false; }
bool TExternalAssembler::run_assembler_step() { return true; }
void TExternalAssembler::write_asm_list_items(TAsmList*) {}
void TExternalAssembler::write_asm_file() {}
std::string TExternalAssembler::build_asm_command_line() { return {}; }
std::string TExternalAssembler::find_assembler_program() { return {}; }
bool TExternalAssembler::call_assembler_program(const std::string&, const std::string&) {
  return true;
}

void write_source_line_comment(TExternalAssembler&, const tai&, bool) {}
void reset_source_line_marks(TExternalAssembler&) {}
void write_temp_comment(TExternalAssembler&, const tai_tempalloc&) {}
bool write_register_and_varloc_comment(TExternalAssembler&, tai*&) { return false; }
void write_real_constant_with_comment(TExternalAssembler&, const tai_realconst&, std::string_view,
                                      bool) {}
std::string sleb128_text(int64_t) { return {}; }
std::string uleb128_text(uint64_t) { return {}; }
