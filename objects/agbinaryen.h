#ifndef ZEK_OBJECTS_AGBINARYEN_H
#define ZEK_OBJECTS_AGBINARYEN_H

// The writer of text for the Binaryen assembler "wasm-as": the module's
// lists in order, each non-empty one framed by "Begin asmlist" and "End
// asmlist" comments, every instruction written by its instruction writer.
// The text has no form for the WebAssembly declaration items (locals,
// function and global types, imports, exports): such an item stops the
// compile with an internal error.

#include <string>
#include <string_view>

#include "base/clinkedlists.h"
#include "objects/agbase.h"

class taicpu;
struct toper;
struct treference;
class TBinaryenAssembler;

// Internal errors of the writer.
// The wasa writer raises the same number on purpose (ie_wasa_unsupported_item).
inline constexpr int32_t ie_binaryen_unsupported_item = 2010122707;
// The wasa writer raises the same number on purpose (ie_wasa_real_constant).
inline constexpr int32_t ie_binaryen_real_constant = 2010122703;
// The wasa and LLVM-MC writers raise the same number on purpose.
inline constexpr int32_t ie_binaryen_operand_kind = 2010122802;
// The wasa and LLVM-MC writers raise the same number on purpose.
inline constexpr int32_t ie_binaryen_register_operand = 2010122803;
// The wasa writer raises the same number on purpose (ie_wasa_reference_base).
inline constexpr int32_t ie_binaryen_reference_base = 2010122810;
inline constexpr int32_t ie_binaryen_symbol_offset = 2010122811;

class TBinaryenInstrWriter {
public:
  explicit TBinaryenInstrWriter(TBinaryenAssembler* owner_assembler) : owner(owner_assembler) {}
  virtual ~TBinaryenInstrWriter() = default;

  // A tab and the opcode's text name, the first operand after a tab and
  // the others after a blank, as one line.
  virtual void emit_instruction_line(const taicpu& instruction);

  TBinaryenAssembler* owner;
};

// After the text file, the owner's extra files go too (unless assembler
// files are kept).
class TBinaryenAssemblerOutputFile : public TExternalAssemblerOutputFile {
public:
  using TExternalAssemblerOutputFile::TExternalAssemblerOutputFile;
  void discard_text_file() override;
};

class TBinaryenAssembler : public TExternalAssembler {
public:
  TBinaryenAssembler(ctor_assembler_create, const tasminfo* info, bool smart_files);
  TBinaryenAssembler(ctor_for_output_file, const tasminfo* info,
                     TExternalAssemblerOutputFile* file, bool owns_file, bool smart_files);
  ~TBinaryenAssembler() override;

  TExternalAssemblerOutputFile* new_text_output_file() override;
  void write_asm_list_items(TAsmList* list) override;
  void write_asm_file() override;

  // Further files to delete after a successful assembly.
  TCmdStrList extra_files;
  TBinaryenInstrWriter* instruction_writer = nullptr;

private:
  int32_t no_line_info_depth_ = 0;
};

std::string binaryen_operand_text(const toper& operand);
std::string binaryen_reference_text(const treference& reference);
// "al_begin" for the first list, else the list type's own name.
std::string_view binaryen_list_name(TAsmListType type);

extern const TAssemblerClass& binaryen_assembler_class;

#endif
