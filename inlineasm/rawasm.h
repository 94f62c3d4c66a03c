#ifndef ZEK_INLINEASM_RAWASM_H
#define ZEK_INLINEASM_RAWASM_H

// The reader of asm blocks written in WebAssembly text.  It reads the
// characters of the block straight from the active scanner up to the word
// end and turns flat and folded instructions into WebAssembly instruction
// items.  Locals are addressed by index; the only names are the routine of
// a call, the stack pointer and the three thread-local-storage globals.

#include <cstdint>
#include <memory>
#include <string>

#include "inlineasm/rasm.h"
#include "inlineasm/rautils.h"
#include "wasm/wasmtypes.h"

// Guards an internal call: instruction reading at a token that is not an
// opcode.  What the reader does not read (an opcode it takes no immediates
// for, a hexadecimal real number, a block, loop or if) stops with fatal
// 3092 instead.
inline constexpr int32_t ie_wasmreader_not_an_instruction = 2024071603;

enum tasmtoken : uint8_t {
  AS_NONE,
  AS_LPAREN,
  AS_RPAREN,
  AS_ID,
  AS_END,
  AS_OPCODE,
  AS_INTNUM,
  AS_REALNUM,
  AS_STRING,
  AS_PARAM,
  AS_RESULT,
  AS_THEN,
  AS_ELSE,
  AS_TYPE,
  AS_VALTYPE
};
inline constexpr int32_t asm_token_count = AS_VALTYPE + 1;

// The text messages show for each token kind (at most 10 characters).
extern const char* const token_names[asm_token_count];

// Whether the character may continue a word of WebAssembly text.
bool is_wasm_identifier_char(char c);

class TWasmOperand : public TOperand {
public:
  using TOperand::TOperand;
};
extern const TClassOf<TWasmOperand, TCOperand> twasmoperand_class;

class TWasmInstruction : public TInstruction {
public:
  using TInstruction::TInstruction;

  // The clauses of a block type; nothing is recorded.
  void add_param(const std::string& name, TWasmBasicType type);
  void add_result(TWasmBasicType type);
};

class twasmreader : public tasmreader {
public:
  explicit twasmreader(ctor_asmreader_create tag) : tasmreader(tag) {}

  // Reads the block from the scanner's current character on; the scanner
  // then stands at the character after the closing word, and ASM is the
  // current token.
  TAsmList* read_asm_block() override;

  tasmtoken current_token = AS_NONE;
  TWasmBasicType current_value_type = wbt_Unknown;
  int64_t integer_value = 0;  // of the last number token
  double real_value = 0.0;    // of the last number token

private:
  void build_opcode_table();
  // The next character from the scanner, counting the line break the
  // current character may be.
  void next_char();
  void get_token();
  void read_string_token();
  void read_word_token();
  void read_number_token();
  void append_token_char(char c);
  // The value of the number in the token text.
  void integer_token_value(bool hexadecimal);
  void real_token_value(bool hexadecimal);
  void consume(tasmtoken expected);
  bool is_opcode(const std::string& text);
  bool is_value_type(const std::string& text);

  void parse_instruction();
  void parse_folded_instruction();
  std::unique_ptr<TWasmInstruction> parse_plain_instruction();
  void parse_flat_block();
  // The operands of a call of the routine named by the identifier token.
  void read_call_operands(TWasmInstruction& instruction);
  // The operand of a global named by the identifier token.
  void read_global_name(TWasmInstruction& instruction);
  void emit(std::unique_ptr<TWasmInstruction> instruction);
};

extern const TClassOf<twasmreader, tcbaseasmreader> twasmreader_class;

// Registers the WebAssembly-text mode: asmmode_standard, "STANDARD", read
// by twasmreader.
void register_wasm_asm_mode();

#endif
