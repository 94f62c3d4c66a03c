#ifndef ZEK_INLINEASM_RAUTILS_H
#define ZEK_INLINEASM_RAUTILS_H

// The records an inline-assembler reader collects an instruction in (an
// opcode with up to two operands), the step that turns one into an
// instruction item of the block's list, and the lookup of Pascal symbols
// from inline assembler.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/classref.h"
#include "base/globtype.h"
#include "wasm/cpubase.h"

class TAsmList;
class TAsmSymbol;
class TSymtable;
class TWasmFuncType;
class tsym;

// Internal errors of emitting: a float constant on an opcode other than
// f32.const and f64.const; an operand kind without an item form; an
// unexpected step in the access path of an absolute alias.
inline constexpr int32_t ie_asm_float_operand_opcode = 2024072001;
inline constexpr int32_t ie_asm_operand_kind = 200501051;
inline constexpr int32_t ie_asm_alias_access_step = 2009031401;

enum TOprType : uint8_t {
  OPR_NONE,
  OPR_CONSTANT,
  OPR_SYMBOL,
  OPR_LOCAL,
  OPR_REFERENCE,
  OPR_REGISTER,
  OPR_COND,
  OPR_REGSET,
  OPR_SHIFTEROP,
  OPR_MODEFLAGS,
  OPR_SPECIALREG,
  OPR_REGPAIR,
  OPR_FENCEFLAGS,
  OPR_INDEXEDREG,
  OPR_FLOATCONSTANT,
  OPR_FUNCTYPE
};

// The value of an operand: its kind and the data of that kind.
struct TOprRec {
  TOprType typ = OPR_NONE;
  int64_t val = 0;                      // OPR_CONSTANT
  double float_value = 0.0;             // OPR_FLOATCONSTANT
  TAsmSymbol* symbol = nullptr;         // OPR_SYMBOL
  int32_t symbol_offset = 0;            // OPR_SYMBOL
  TWasmFuncType* functype = nullptr;    // OPR_FUNCTYPE; owned by the operand
};

class TInstruction;

struct ctor_operand_create {};

// One operand of an instruction being read.
class TOperand {
public:
  explicit TOperand(ctor_operand_create) {}
  virtual ~TOperand();
  TOperand(const TOperand&) = delete;
  TOperand& operator=(const TOperand&) = delete;

  // Records the operand's size in bytes.
  virtual void set_size_from_bytes(int32_t bytes);
  // Binds the operand to the routine's function result: false, as operands
  // of WebAssembly text are numbers and names only and bind to no Pascal
  // entity; the operand is left as it is.
  virtual bool bind_function_result();
  // Told that the operand is operand number `index` of the instruction
  // before the item is made; true.
  virtual bool accept_in_instruction(TInstruction& instruction, int32_t index);

  TOprRec opr;
  int32_t size = 0;  // the operand size in bytes; 0 when not known
};

class TCOperand : public TClassObject<TOperand, TClassCtor<ctor_operand_create, TOperand>> {};
extern const TClassOf<TOperand, TCOperand> toperand_class;

// One instruction being read: the opcode, two operands (numbered 1 and 2),
// how many of them are used and the source position of the opcode.
class TInstruction {
public:
  // The position is current_source_position; the operands are made through
  // the operand class; no operand is used yet.
  explicit TInstruction(const TCOperand& operand_class);
  virtual ~TInstruction();
  TInstruction(const TInstruction&) = delete;
  TInstruction& operator=(const TInstruction&) = delete;

  // Operand 1 or 2.
  TOperand& operand(int32_t number) { return *operands[number - 1]; }

  // Appends the instruction item of the opcode with the used operands.  A
  // function type of an operand is handed to the item.
  virtual void emit_to_list(TAsmList& list);

  TOperand* operands[2] = {nullptr, nullptr};
  TAsmOp opcode = A_None;
  TAsmCond condition = C_None;
  int32_t operand_count = 0;
  tfileposinfo position;
};

// The symbol of the upper-cased name as seen from the current scope, with
// its table: "UNIT.NAME" is searched in that unit when UNIT is a unit used
// by the module being compiled, any other name over the symbol-table stack.
// A function result's alias gives the routine's result symbol.  The use of
// what is found is noted in the module's assembler data.  Both are nil when
// nothing is found.
void find_asm_symbol(std::string_view name, tsym*& sym, TSymtable*& table);

#endif
