#ifndef ZEK_OBJECTS_AGWASA_H
#define ZEK_OBJECTS_AGWASA_H

// The writer of WebAssembly text for the outside assembler "wasa": one
// text module per compiled module, built from the module's symbol tables
// and definitions rather than from its lists one after the other.  Data
// and static variables get fixed addresses counted up from 0 in each
// module and are declared as immutable globals holding those addresses.
// After "wasa" made the object, the post-processing tool "kedrin" runs on
// it.  Instructions are spelt through the older text names of the opcodes
// (legacy_opcode_text_names).
//
// A routine's body would come from an assembler list kept with its
// definition; definitions keep none here, so every routine is written as
// its header with an empty body.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "objects/agbase.h"

class tprocdef;
class TSymtable;
class taicpu;
struct toper;

// Internal errors of the writer.
// The Binaryen writer raises the same number on purpose (ie_binaryen_unsupported_item).
inline constexpr int32_t ie_wasa_unsupported_item = 2010122707;
// The Binaryen writer raises the same number on purpose (ie_binaryen_real_constant).
inline constexpr int32_t ie_wasa_real_constant = 2010122703;
// The Binaryen and LLVM-MC writers raise the same number on purpose.
inline constexpr int32_t ie_wasa_operand_kind = 2010122802;
// The Binaryen and LLVM-MC writers raise the same number on purpose.
inline constexpr int32_t ie_wasa_register_operand = 2010122803;
inline constexpr int32_t ie_wasa_index_register = 2010122809;
// The Binaryen writer raises the same number on purpose (ie_binaryen_reference_base).
inline constexpr int32_t ie_wasa_reference_base = 2010122810;
// The WebAssembly function types raise the same number on purpose
// (ie_wasm_parameter_location_size).
inline constexpr int32_t ie_wasa_parameter_size = 2019093001;

// The post-processing tool of "wasa" objects.
inline constexpr const char* wasa_post_processor = "kedrin";

class TWasaTextAssembler : public TExternalAssembler {
public:
  TWasaTextAssembler(ctor_assembler_create, const tasminfo* info, bool smart_files);
  TWasaTextAssembler(ctor_for_output_file, const tasminfo* info,
                     TExternalAssemblerOutputFile* file, bool owns_file, bool smart_files);

  // The assembly, then "kedrin" on the object (queued in script mode);
  // its non-zero exit code is a failed assembly (9007).
  bool run_assembler_step() override;
  // A routine's items; nothing for a nil list.
  void write_asm_list_items(TAsmList* list) override;
  void write_asm_file() override;

  void write_function(tprocdef* def, bool as_stub, bool weak);
  void write_params(tprocdef* def);
  void write_result(tprocdef* def);
  void write_instruction(const taicpu& instruction);
  void write_static_variables(TSymtable* table);
  void write_data_segments(TAsmList& list);
  void write_imports();
  void write_functions(TSymtable* table);
  void write_export_table(TAsmList& list);
  void write_function_table(TSymtable* table);

  int32_t data_address = 0;

private:
  std::string operand_text(const toper& operand) const;
  void write_string_pieces(const std::vector<uint8_t>& bytes);
  // Depth of the blocks without source comments.
  int32_t no_line_info_depth_ = 0;
  // The tables write_functions is walking, so that a routine whose local
  // table is the module's own is not walked twice.
  std::set<const TSymtable*> walked_tables_;
};

// "$" + the name without "(" and ")".
std::string wasm_symbol_text(std::string_view name);
// Bytes 32 to 127 as they are ("\"" and "\\" escaped), the others as a
// backslash and three octal digits.
std::string escape_wasm_bytes(const uint8_t* bytes, std::size_t count);
inline std::string escape_wasm_bytes(std::string_view text) {
  return escape_wasm_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
// The pieces a string item is written in: a tab, "strconst: ", a tab and a
// double quote; each piece closed after its count (20 at the start, plus
// each escaped byte's length) passes 70, and at the last byte.
std::vector<std::string> wasa_string_pieces(const std::vector<uint8_t>& bytes);
// The name of a directive in the text.
std::string_view wasa_directive_name(TAsmDirective directive);

extern const TAssemblerClass& wasa_assembler_class;

// The instruction writer of the wasa text.  The assembler spells its
// instructions itself (write_instruction), so no writer is ever made; its
// one operation, the constructor, does nothing.
class TWatInstrWriter {
public:
  explicit TWatInstrWriter(TWasaTextAssembler* owner);
};

#endif
