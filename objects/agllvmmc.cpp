/*
 * Turns assembler items and wasm32 instructions into the text dialect that llvm-mc reads. The
 * assembler class adapts the GNU writer's section names and function-type lines, and its
 * constructor installs a TWASM32InstrWriter, which builds one string per instruction and sends it
 * to the assembler's output file. Free functions turn signatures, references, operands and float
 * bits into the pieces of that string and keep no state of their own. The LLVM version is set at
 * construction and held by both the assembler and its writer.
 */
#include "objects/agllvmmc.h"

#include <bit>
#include <cstring>

#include "base/globals.h"
#include "base/verbose.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"
#include "wasm/wasmtypes.h"

namespace {

const TClassOf<TLLVMMachineCodePlaygroundAssemblerV11, TAssemblerClass> llvm_mc_v11_class;
const TClassOf<TLLVMMachineCodePlaygroundAssemblerV12, TAssemblerClass> llvm_mc_v12_class;
const TClassOf<TLLVMMachineCodePlaygroundAssemblerV13, TAssemblerClass> llvm_mc_v13_class;
const TClassOf<TLLVMMachineCodePlaygroundAssemblerV14, TAssemblerClass> llvm_mc_v14_class;
const TClassOf<TLLVMMachineCodePlaygroundAssemblerV15, TAssemblerClass> llvm_mc_v15_class;
const TClassOf<TLLVMMachineCodePlaygroundAssemblerV16, TAssemblerClass> llvm_mc_v16_class;
const TClassOf<TLLVMMachineCodePlaygroundAssemblerV17, TAssemblerClass> llvm_mc_v17_class;
const TClassOf<TLLVMMachineCodePlaygroundAssemblerV18, TAssemblerClass> llvm_mc_v18_class;

// Fills the text from the right, four bits at a time, so short values keep leading zeros: 0xAB
// with 4 digits gives "00AB". Bits above the requested digits are dropped, so the caller must pass
// enough digits for the value.
std::string hex_digits(uint64_t value, int32_t digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int32_t i = digits - 1; i >= 0; --i) {
    text[static_cast<size_t>(i)] = hex[value & 15];
    value >>= 4;
  }
  return text;
}

}  // namespace

// The position is the major version minus 11, so version 14 sits at index 3; keep the order when
// adding a class. The header's extern declaration gives this const array external linkage.
const TAssemblerClass* const llvm_mc_assembler_classes[8] = {
    &llvm_mc_v11_class, &llvm_mc_v12_class, &llvm_mc_v13_class, &llvm_mc_v14_class,
    &llvm_mc_v15_class, &llvm_mc_v16_class, &llvm_mc_v17_class, &llvm_mc_v18_class};

TLLVMMachineCodePlaygroundAssembler::TLLVMMachineCodePlaygroundAssembler(
    ctor_assembler_create, const tasminfo* info, bool smart_files, int32_t major_version)
    : TGNUAssembler(ctor_assembler_create{}, info, smart_files),
      llvm_major_version(major_version) {
  // The writer gets its own copy of the version, so changing llvm_major_version on the assembler
  // later would not reach the mnemonics.
  instr_writer = std::make_unique<TWASM32InstrWriter>(this, llvm_major_version);
}

std::string TLLVMMachineCodePlaygroundAssembler::directive_section_name(TAsmSectiontype type,
                                                                        std::string_view name,
                                                                        TAsmSectionOrder order) {
  // The section type is replaced before the base class builds the name, so that the name and the
  // flags appended after it describe the same kind of section.
  TAsmSectiontype effective = type;
  if (type == sec_zek ||
      (type == sec_threadvar && !active_settings.target_switch_set.contains(ts_wasm_threads)))
    effective = sec_data;
  return TGNUAssembler::directive_section_name(effective, name, order) +
         (effective == sec_threadvar ? ",\"T\",@" : ",\"\",@");
}

std::string TLLVMMachineCodePlaygroundAssembler::section_directive_tail(TAsmSectiontype,
                                                                        std::string_view) {
  return "";
}

void TLLVMMachineCodePlaygroundAssembler::emit_function_type(const tai_functype& item) {
  // Versions 11 and 12 skip repeated declarations; first declarations are written for every
  // version.
  if (item.is_repeat_declaration && llvm_major_version < 13) return;
  output_file->write_text("\t.functype\t" + symbol_text(item.function_name) + " " +
                          write_function_type_text(*item.function_type));
  output_file->end_line();
}

std::string write_function_type_text(const TWasmFuncType& type) {
  std::string text = "(";
  for (size_t i = 0; i < type.params.size(); ++i) {
    if (i > 0) text += ",";
    text += asm_value_type_names[type.params[i]];
  }
  text += ") -> (";
  for (size_t i = 0; i < type.results.size(); ++i) {
    if (i > 0) text += ",";
    text += asm_value_type_names[type.results[i]];
  }
  return text + ")";
}

std::string float_bits_hex_text(uint64_t bits, int32_t mantissa_bits, int32_t exponent_bits,
                                int32_t bias) {
  // Rounds the mantissa up to whole hex digits: 23 bits need 6 digits, 52 bits need 13.
  const int32_t digits = (mantissa_bits + 3) / 4;
  const uint64_t mantissa = bits & ((uint64_t{1} << mantissa_bits) - 1);
  const uint64_t exponent_mask = (uint64_t{1} << exponent_bits) - 1;
  const uint64_t exponent = (bits >> mantissa_bits) & exponent_mask;
  const bool negative = ((bits >> (mantissa_bits + exponent_bits)) & 1) != 0;
  // Aligns the mantissa to the left edge of its hex digits, because the digits follow a binary
  // point. A single has 23 bits in 24 bits of digits, so 0.1f with mantissa 0x4CCCCD shifts by one
  // to 99999A and, with exponent 123 - 127, prints as "0x1.99999Ap-4". A double fills its 13
  // digits exactly and shifts by 0.
  const uint64_t shifted = mantissa << (4 * digits - mantissa_bits);
  std::string text = negative ? "-" : "";
  // An exponent of all ones has to be handled first, since it marks infinity or NaN and not a
  // power of two.
  if (exponent == exponent_mask) {
    if (mantissa == 0) return text + "infinity";
    text += "nan";
    // A NaN with just the top mantissa bit set is plain "nan"; any other payload is spelled out,
    // unshifted, so its bits are kept.
    if (mantissa != uint64_t{1} << (mantissa_bits - 1))
      text += "(0x" + hex_digits(mantissa, digits) + ")";
    return text;
  }
  if (exponent == 0 && mantissa == 0) return text + "0x0.0p" + std::to_string(-bias);
  // Subnormals have no implicit leading 1 and use the exponent 1 - bias. The smallest single,
  // mantissa 1, prints as "0x0.000002p-126", which is 2 to the power -149.
  if (exponent == 0)
    return text + "0x0." + hex_digits(shifted, digits) + "p" + std::to_string(1 - bias);
  return text + "0x1." + hex_digits(shifted, digits) + "p" +
         std::to_string(static_cast<int64_t>(exponent) - bias);
}

std::string reference_text(const treference& reference) {
  if (reference.addressing == addr_got_tls) {
    // The text returned for a TLS reference holds nothing but the symbol's name, so a base, index
    // or displacement would vanish silently without these checks.
    if (reference.target_symbol == nullptr) report_internal_error(ie_llvmmc_tls_no_symbol);
    if (reference.base_register != NR_NO) report_internal_error(ie_llvmmc_tls_base);
    if (reference.index_register != NR_NO) report_internal_error(ie_llvmmc_tls_index);
    if (reference.displacement != 0) report_internal_error(ie_llvmmc_tls_displacement);
    return reference.target_symbol->name() + "@GOT@TLS";
  }
  std::string text;
  if (reference.target_symbol != nullptr) {
    text = reference.target_symbol->name();
    if (reference.base_register != NR_NO) text += "+" + wasm_register_name(reference.base_register);
    if (reference.index_register != NR_NO)
      text += "+" + wasm_register_name(reference.index_register);
    // A negative number brings its own sign: displacement 8 gives "name+8", -8 gives "name-8", and
    // 0 adds nothing.
    if (reference.displacement > 0)
      text += "+" + std::to_string(reference.displacement);
    else if (reference.displacement < 0)
      text += std::to_string(reference.displacement);
    return text;
  }
  // The local stack pointer is dropped only in this form without a symbol, so that base with
  // displacement 16 prints as "16". After a symbol, a base register is written whichever it is.
  if (reference.base_register != NR_NO && reference.base_register != NR_LOCAL_STACK_POINTER_REG)
    text = wasm_register_name(reference.base_register);
  if (reference.index_register != NR_NO) {
    if (!text.empty()) text += "+";
    text += wasm_register_name(reference.index_register);
  }
  if (reference.displacement > 0) {
    if (!text.empty()) text += "+";
    text += std::to_string(reference.displacement);
  } else if (reference.displacement < 0) {
    text += std::to_string(reference.displacement);
  }
  return text.empty() ? "0" : text;
}

std::string operand_text(const toper& operand) {
  switch (operand.op_kind) {
    case top_reg:
      if (!active_settings.global_switch_set.contains(cs_no_regalloc))
        report_internal_error(ie_llvmmc_register_operand);
      return wasm_register_name(operand.op_reg);
    case top_ref:
      return reference_text(*operand.op_ref);
    case top_const:
      return std::to_string(operand.op_const);
    case top_single:
      // The cast keeps the exact bits, so the sign of zero and NaN payloads survive. The widths
      // passed along must match the type: 23, 8 and 127 for a single, 52, 11 and 1023 for a
      // double.
      return float_bits_hex_text(std::bit_cast<uint32_t>(operand.op_single), 23, 8, 127);
    case top_double:
      return float_bits_hex_text(std::bit_cast<uint64_t>(operand.op_double), 52, 11, 1023);
    default:
      report_internal_error(ie_llvmmc_bad_operand);
  }
}

namespace {

// Signatures are caught here because operand_text treats top_functype as a bad operand.
std::string operand_or_signature(const toper& operand) {
  if (operand.op_kind == top_functype) return write_function_type_text(*operand.op_functype);
  return operand_text(operand);
}

std::string_view mnemonic(TAsmOp op, int32_t version) {
  // Versions before 12 spell these three atomic operations differently; every other opcode takes
  // its name from the shared table.
  if (version < 12) {
    if (op == a_memory_atomic_wait32) return "i32.atomic.wait";
    if (op == a_memory_atomic_wait64) return "i64.atomic.wait";
    if (op == a_memory_atomic_notify) return "atomic.notify";
  }
  return opcode_text_names[op];
}

// The opcodes whose signature operand is a block type.
bool takes_block_type(TAsmOp op) {
  return op == a_block || op == a_loop || op == a_if || op == a_legacy_try || op == a_try_table;
}

// A block type without parameters and with at most one result is written
// as that result's type (nothing for none): the signature form makes
// llvm-mc (14 and older) lose the block's result.
bool is_single_value_block_type(const TWasmFuncType& type) {
  return type.params.empty() && type.results.size() <= 1;
}

}  // namespace

std::string TWASM32InstrWriter::instruction_text(const taicpu& instruction) const {
  std::string text = "\t\t";
  text += mnemonic(instruction.opcode, llvm_major_version);
  for (int32_t i = 0; i < instruction.operand_count; ++i) {
    const toper& operand = *instruction.operands[i];
    // A direct call shows only its target.
    if (instruction.opcode == a_call && i == 1 && operand.op_kind == top_functype) continue;
    // The short form applies to block opcodes alone: a block with one i32 result becomes "block",
    // a tab and "i32", while one with parameters or several results falls through to the full
    // signature.
    if (takes_block_type(instruction.opcode) && operand.op_kind == top_functype &&
        is_single_value_block_type(*operand.op_functype)) {
      if (!operand.op_functype->results.empty())
        text += "\t" + std::string(asm_value_type_names[operand.op_functype->results[0]]);
      continue;
    }
    text += "\t" + operand_or_signature(operand);
  }
  if (instruction.catch_clauses != nullptr) {
    // The list is walked with an unchecked cast, so it may hold nothing but taicpu items. Each
    // clause becomes one parenthesised group on the same line, after the instruction's own
    // operands.
    for (const TLinkedListItem* item = instruction.catch_clauses->first; item != nullptr;
         item = item->next) {
      const taicpu& clause = *static_cast<const taicpu*>(item);
      if (clause.opcode != a_catch && clause.opcode != a_catch_ref &&
          clause.opcode != a_catch_all && clause.opcode != a_catch_all_ref)
        report_internal_error(ie_llvmmc_bad_catch_clause);
      text += "\t(";
      text += mnemonic(clause.opcode, llvm_major_version);
      for (int32_t i = 0; i < clause.operand_count; ++i)
        text += "\t" + operand_or_signature(*clause.operands[i]);
      text += ")";
    }
  }
  return text;
}

void TWASM32InstrWriter::emit_instruction_line(taicpu& instruction) {
  owner_assembler->output_file->write_text(instruction_text(instruction));
  owner_assembler->output_file->end_line();
}
