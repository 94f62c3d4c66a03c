#ifndef ZEK_OBJECTS_AGLLVMMC_H
#define ZEK_OBJECTS_AGLLVMMC_H

// The llvm-mc writer: GNU-syntax text in the dialect of llvm-mc for wasm32,
// assembled with llvm-mc.  One class per major LLVM version (11 to 18);
// the version decides the wait and notify mnemonics, whether the
// ".functype" lines of routines defined in the module are written, and
// the command line.

#include <cstdint>
#include <string>

#include "asmlists/cgbase.h"
#include "objects/aggas.h"

class TWasmFuncType;

// Internal errors of instruction lines: an operand of an unexpected kind,
// a register operand while registers are allocated, a TLS reference with a
// missing symbol or with a base register, an index register or a
// displacement, a catch clause of another opcode.
// The wasa and Binaryen writers raise the same number on purpose.
inline constexpr int32_t ie_llvmmc_bad_operand = 2010122802;
// The wasa and Binaryen writers raise the same number on purpose.
inline constexpr int32_t ie_llvmmc_register_operand = 2010122803;
inline constexpr int32_t ie_llvmmc_tls_no_symbol = 2022071401;
inline constexpr int32_t ie_llvmmc_tls_base = 2022071402;
inline constexpr int32_t ie_llvmmc_tls_index = 2022071403;
inline constexpr int32_t ie_llvmmc_tls_displacement = 2022071404;
inline constexpr int32_t ie_llvmmc_bad_catch_clause = 2025100401;

class TLLVMMachineCodePlaygroundAssembler : public TGNUAssembler {
public:
  TLLVMMachineCodePlaygroundAssembler(ctor_assembler_create, const tasminfo* info,
                                      bool smart_files, int32_t major_version);

  // The GNU-syntax name with ",\"\",@" after it (",\"T\",@" for a
  // thread-variable section); zek sections are data sections, and so are
  // thread-variable sections without thread support.
  std::string directive_section_name(TAsmSectiontype type, std::string_view name,
                                     TAsmSectionOrder order) override;
  // Nothing: the name already ends in the flags and the kind, and llvm-mc
  // takes no second flags part.
  std::string section_directive_tail(TAsmSectiontype type, std::string_view name) override;
  // "\t.functype\t" + name + " " + signature; left out before LLVM 13 for
  // routines defined in the module.
  void emit_function_type(const tai_functype& item) override;

  int32_t llvm_major_version;
};

// The eight version classes.
#define ZEK_LLVM_MC_VERSION_CLASS(n)                                                         \
  class TLLVMMachineCodePlaygroundAssemblerV##n : public TLLVMMachineCodePlaygroundAssembler { \
  public:                                                                                    \
    TLLVMMachineCodePlaygroundAssemblerV##n(ctor_assembler_create, const tasminfo* info,     \
                                            bool smart_files)                                \
        : TLLVMMachineCodePlaygroundAssembler(ctor_assembler_create{}, info, smart_files, n) {} \
  };
ZEK_LLVM_MC_VERSION_CLASS(11)
ZEK_LLVM_MC_VERSION_CLASS(12)
ZEK_LLVM_MC_VERSION_CLASS(13)
ZEK_LLVM_MC_VERSION_CLASS(14)
ZEK_LLVM_MC_VERSION_CLASS(15)
ZEK_LLVM_MC_VERSION_CLASS(16)
ZEK_LLVM_MC_VERSION_CLASS(17)
ZEK_LLVM_MC_VERSION_CLASS(18)
#undef ZEK_LLVM_MC_VERSION_CLASS

// The class objects, registered for "LLVM-MC-11" .. "LLVM-MC-17" and
// "LLVM-MC" (index 0 is version 11, index 7 version 18).
extern const TAssemblerClass* const llvm_mc_assembler_classes[8];

// Writes WebAssembly instruction lines: two tabs, the mnemonic, each
// operand after a tab, and the catch clauses of a try_table.
class TWASM32InstrWriter : public TCPUInstrWriter {
public:
  TWASM32InstrWriter(TGNUAssembler* owner, int32_t major_version)
      : TCPUInstrWriter(owner), llvm_major_version(major_version) {}

  void emit_instruction_line(taicpu& instruction) override;
  // The line without its end: two tabs, mnemonic, operands and clauses.
  std::string instruction_text(const taicpu& instruction) const;

  int32_t llvm_major_version;
};

// The signature text "(i32,i64) -> (f64)"; "() -> ()" for none.
std::string write_function_type_text(const TWasmFuncType& type);
// An operand: a register's name (only without register allocation), a
// reference, a signed constant, a hexadecimal float.
std::string operand_text(const toper& operand);
// symbol + "+" + registers + displacement; without a symbol the
// registers other than localsstackptr and the displacement, "0" for
// nothing; symbol + "@GOT@TLS" for a TLS reference.
std::string reference_text(const treference& reference);
// The hexadecimal text of a float's bits: mantissa width, exponent width,
// exponent bias ("0x1.999999999999Ap-4", "-0x0.0p-1023", "infinity",
// "nan").
std::string float_bits_hex_text(uint64_t bits, int32_t mantissa_bits, int32_t exponent_bits,
                                int32_t bias);

#endif
