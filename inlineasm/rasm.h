#ifndef ZEK_INLINEASM_RASM_H
#define ZEK_INLINEASM_RASM_H

// The state every inline-assembler reader shares: the list being filled,
// the current character, token text and opcode, the reader's opcode table
// and its local labels.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/chashlists.h"
#include "inlineasm/rabase.h"
#include "wasm/cpubase.h"

class TAsmLabel;

// A named local label of an asm block.  No reader of this system defines
// one: the list of a reader stays empty.
class TLocalLabel : public TZEHashObject {
public:
  TLocalLabel(TZEHashObjectList* owner, std::string_view name) : TZEHashObject(owner, name) {}

  TAsmLabel* label = nullptr;
  bool defined = false;
};

class tasmreader : public tbaseasmreader {
public:
  // The token text keeps at most this many characters.
  static constexpr size_t max_token_length = 255;

  explicit tasmreader(ctor_asmreader_create tag);
  ~tasmreader() override;

  // Checks an operand that reaches a field of a routine parameter.  The
  // readers bind no operand to a parameter, so there is nothing to check.
  virtual void check_parameter_field_access();

  bool opcode_table_built = false;
  // The list being filled; handed to the caller at the end of the block.
  TAsmList* output = nullptr;
  char current_char = '\0';
  std::string token_text;
  TAsmOp current_opcode = A_None;
  // Opcode names to opcodes, built by the concrete reader on its first
  // block.
  std::unordered_map<std::string, TAsmOp> opcode_table;
  TZEHashObjectList local_labels{true};
};

#endif
