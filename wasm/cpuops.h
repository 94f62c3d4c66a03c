/*
 * Keeps the opcodes as a macro list that takes the name of another macro and applies it to each
 * row, so that an enumeration, a text table and an array of rows come out in the same order. The
 * types ahead of the list say what the cells of a row may hold. The constexpr function fx parses
 * the stack-effect texts while the tables are compiled, so a malformed text stops the build. A
 * second, shorter list has fewer columns and is expanded at the end into its own enumeration and
 * byte table, which line up in the same way.
 */
#ifndef ZEK_WASM_CPUOPS_H
#define ZEK_WASM_CPUOPS_H

// The one table of the WebAssembly opcodes.  Each row gives, in this
// order:
//   - the enumeration name (TAsmOp, in enumeration order);
//   - the current text name, and the older text name where it differs
//     (nullptr where it is the same);
//   - the prefix byte (wop_plain for a one-byte opcode, wop_fc, wop_fd and
//     wop_fe for the prefixes 0xFC, 0xFD and 0xFE; wop_none for no opcode, wop_clause
//     for a catch clause of try_table, whose code is its kind byte);
//   - the opcode byte, or the sub-opcode after the prefix;
//   - the kind of immediates that follow the opcode in the binary format;
//   - whether the compiler can encode it as an instruction of its own;
//   - its effect on the value stack as the routine validator sees it:
//     fx("params -> results") in stack order, fx_special for what the
//     validator checks by hand (control, locals, globals, calls) and
//     fx_unsupported for what it refuses.
// The enumeration, the text-name tables, the encoder, the validator and the
// body decoder of the object reader are all made from these rows, so an
// opcode is added in one place.

#include <cstdint>

#include "wasm/wasmtypes.h"

// The prefix of an opcode in the binary format.
enum TWasmOpPrefix : uint8_t { wop_none, wop_plain, wop_fc, wop_fd, wop_fe, wop_clause };

// The byte of a prefix: 0xFC, 0xFD, 0xFE; 0 for the others.
constexpr uint8_t wasm_prefix_byte(TWasmOpPrefix prefix) {
  // A result of 0 means that no prefix byte is to be written, not that a zero byte is: 0x00 on its
  // own is the opcode of unreachable. memory.copy has wop_fc and the code 0x0A and so starts with
  // 0xFC 0x0A, while i32.add has wop_plain, gets 0 here and is the one byte 0x6A.
  return prefix == wop_fc ? 0xFC : prefix == wop_fd ? 0xFD : prefix == wop_fe ? 0xFE : 0x00;
}

// The immediates that follow an opcode in the binary format.
enum TWasmImmediate : uint8_t {
  // The instruction ends with its code: i32.add is one byte, and i32.trunc_sat_f32_s is the two
  // bytes 0xFC 0x00. Rows that are no instruction of their own, such as A_None, use this kind too,
  // so it does not show that an opcode can be encoded.
  wim_none,
  // An s33 block type (block, loop, if, try).
  wim_block_type,
  // A block type and the catch clauses of try_table.
  wim_try_table,
  // A label depth.
  wim_label,
  // A count of labels, those labels and the default one (br_table).
  wim_label_table,
  // An exception tag.
  wim_tag,
  // A tag and a label depth (a catch clause of try_table).
  wim_tag_label,
  // A function index.
  wim_function,
  // A type index (call_ref).
  wim_type,
  // A type index and a table index (call_indirect).
  wim_type_table,
  // A count of value types and those types (select with types).
  wim_select_types,
  // The index of a local. The parameters of a function take the first indices and its declared
  // locals follow, so in a function with two parameters the first declared local has index 2.
  wim_local,
  // The index of a global. Imported globals are numbered before those the module defines, so
  // adding an import shifts the index of each defined global.
  wim_global,
  // The constants: a signed 32- or 64-bit LEB128, 4 or 8 bytes of a float.
  wim_i32,
  // The signed form matters for small positive values too: bit 6 of the last byte is the sign, so
  // 63 fits the one byte 0x3F, but 64 needs the two bytes 0xC0 0x00, because 0x40 alone would be
  // read as -64.
  wim_i64,
  // The bytes are the bit pattern in little-endian order, not a LEB128: 1.0 is 00 00 80 3F. The
  // length is fixed, so a reader can skip the constant without looking at it.
  wim_f32,
  // Eight bytes in the same little-endian form: 1.0 is six zero bytes, then F0 3F. Copying the
  // bits instead of converting the value keeps the sign of a zero and the payload of a NaN.
  wim_f64,
  // A memory argument: the alignment (with a memory index when bit 6 is
  // set) and the offset.
  wim_memarg,
  // One memory index, two memory indices (memory.copy).
  wim_memory,
  // The destination comes first and the source second, the same order as the addresses on the
  // stack. With the single memory 0 both are zero, and memory.copy is the four bytes FC 0A 00 00.
  wim_memory_pair,
  // A data segment and a memory index (memory.init); a data segment.
  wim_data_memory,
  // Used by data.drop, which names a segment and touches no memory, so no memory index follows.
  // Reading it as wim_data_memory would swallow the first byte of the next instruction.
  wim_data,
  // One table index, two table indices (table.copy).
  wim_table,
  // Destination table first, then source table, as with the two memories of memory.copy.
  wim_table_pair,
  // An element segment and a table index (table.init); an element segment.
  wim_elem_table,
  // Used by elem.drop: the segment index alone, with no table index after it.
  wim_elem,
  // The heap type of ref.null.
  wim_heap_type,
  // The reserved byte of atomic.fence.
  wim_fence,
  // No opcode of that number in the decoder's tables.
  wim_unknown,
};

// How the routine validator treats an opcode.
enum TWasmEffectKind : uint8_t {
  // It refuses the opcode.
  wek_unsupported,
  // It checks the opcode by hand.
  wek_special,
  // The opcode pops its parameters and pushes its results.
  wek_fixed,
};

// Three is what memory.copy and memory.fill need with "i32 i32 i32 ->"; no other effect text in
// the list has more than two parameters. An opcode with four operands would need a larger value
// here, which widens the params array in each row of the table, or fx_special. Until then fx
// refuses the text while compiling.
inline constexpr int32_t wasm_effect_max_params = 3;

// What an opcode takes from the value stack and leaves on it. The counts and types have a meaning
// only for wek_fixed; the other two kinds leave them at their defaults. For i64.store the text
// "i32 i64 ->" becomes a param_count of 2, params i32 and i64, and a result_count of 0. The type
// stays an aggregate so that {wek_special} can set the kind alone.
struct TWasmStackEffect {
  // An effect that nobody filled in counts as refused, so a row made without one cannot pass as an
  // opcode that leaves the stack unchanged.
  TWasmEffectKind kind = wek_unsupported;
  // The number of leading entries of params in use, 0 to wasm_effect_max_params; those after it
  // are only zero-initialized. A zero does not mark a missing effect: nop is wek_fixed with both
  // counts 0, so ask kind first.
  uint8_t param_count = 0;
  // 0 or 1, because there is room for one result type only. An opcode that pushes two values
  // cannot be described by fx.
  uint8_t result_count = 0;
  // In stack order: the last one is on top.
  TWasmBasicType params[wasm_effect_max_params] = {};
  // Stays wbt_Unknown when nothing is pushed, as for the stores. Look at result_count before using
  // it.
  TWasmBasicType result = wbt_Unknown;
};

namespace wasm_ops_detail {

// Only the blank separates words. A tab would become part of a word, which then names no value
// type and stops the build.
constexpr bool is_space(char c) { return c == ' '; }

// The value type of a word of a stack-effect text.
constexpr TWasmBasicType value_type_word(const char* word, int32_t length) {
  // The six words a stack-effect text may use. A type missing here, such as v128, cannot appear in
  // an effect until it gets a row. The order does not affect the answer, since a word has to match
  // a name in full.
  constexpr struct {
    const char* name;
    TWasmBasicType type;
  } words[] = {{"i32", wbt_i32},         {"i64", wbt_i64},
               {"f32", wbt_f32},         {"f64", wbt_f64},
               {"funcref", wbt_funcref}, {"externref", wbt_externref}};
  // The word points into the middle of the effect text and has no terminator of its own, so it is
  // compared by length: in "i32 i64 -> i32" the first word is followed by a blank, not by a zero.
  for (const auto& w : words) {
    // Counts the leading characters that agree. It cannot run past the end of the name: the word
    // holds no zero within its length, so the name's terminator is a mismatch and ends the loop.
    int32_t k = 0;
    while (k < length && w.name[k] == word[k]) ++k;
    // Both ends have to be reached together. "func" agrees with "funcref" for its whole length of
    // 4, but the name goes on with 'r', so it is refused. "i322" agrees with "i32" for 3
    // characters only and falls short of its own length.
    if (k == length && w.name[k] == '\0') return w.type;
  }
  // Reached when no name matched, an empty word included. wasm_opcode_info is constexpr, so a
  // misspelled type in a row is reported by the compiler at that table. A call evaluated at run
  // time would instead throw the text as a const char*.
  throw "a stack effect names no value type";  // not a constant expression
}

}  // namespace wasm_ops_detail

// The stack effect of a text "params -> results", the types separated by
// spaces; evaluated when the tables are compiled.
constexpr TWasmStackEffect fx(const char* text) {
  // Starts from the defaults, with no parameters and no result, so that a text with nothing on one
  // side of the arrow needs no case of its own.
  TWasmStackEffect effect;
  // Set before anything is read: each text that parses is a fixed effect, even the bare "->" of
  // nop. The other two kinds come from the constants below and never from a text.
  effect.kind = wek_fixed;
  // False while the words belong to the parameters, true once the arrow has been passed. It also
  // serves at the end as the proof that there was an arrow.
  bool results = false;
  // The position in the text. It stands on a blank, on the first character of a word or on the
  // terminator, and only moves forward.
  int32_t at = 0;
  // One blank or one word per round. For "i32 i64 ->" the words are i32, stored as params[0], then
  // i64, stored as params[1], then the arrow, which sets results. The text ends there, so
  // result_count stays 0.
  while (text[at] != '\0') {
    // Blanks are skipped one at a time, so leading, doubled and trailing ones do no harm.
    if (wasm_ops_detail::is_space(text[at])) {
      ++at;
      continue;
    }
    // The word is the range from at up to, but not including, end. It has at least one character,
    // because text[at] is neither a blank nor the terminator here, so each round moves on and the
    // loop ends.
    int32_t end = at;
    while (text[end] != '\0' && !wasm_ops_detail::is_space(text[end])) ++end;
    // The arrow has to stand as a word of its own. "i32->i32" without blanks is a single word of
    // eight characters, goes to the type lookup and is refused there.
    if (end - at == 2 && text[at] == '-' && text[at + 1] == '>') {
      // Without this test a second arrow would be dropped silently, and a text such as "i32 -> ->
      // i32" would pass as "i32 -> i32".
      if (results) throw "two arrows in a stack effect";
      results = true;
    } else {
      // An unknown word does not return from this call, so the code below works with a valid type
      // only.
      const TWasmBasicType type = wasm_ops_detail::value_type_word(text + at, end - at);
      if (results) {
        // Tested before the store, as a second result would otherwise overwrite the first and the
        // effect would claim one value where the text promised two.
        if (effect.result_count != 0) throw "a stack effect with two results";
        effect.result = type;
        effect.result_count = 1;
      } else {
        // Has to come before the store below: with three parameters already taken, the next index
        // would be 3, one past the end of params.
        if (effect.param_count == wasm_effect_max_params) throw "too many parameters";
        // Parameters are stored in text order, the deepest stack entry first. A check that pops
        // operands therefore walks from params[param_count - 1] down to params[0]: for "i32 i64
        // ->" it meets the i64 value first and the i32 address after it.
        effect.params[effect.param_count++] = type;
      }
    }
    // Goes on at the blank or the terminator right after the word, never inside it.
    at = end;
  }
  // Catches a text such as "i32 i32", which would otherwise pass as two parameters and no result.
  // An empty text ends here as well, so an opcode without any effect has to be written "->".
  if (!results) throw "a stack effect without arrow";
  return effect;
}

// Sets the kind alone; the counts stay 0 and say nothing about the opcode. It is for opcodes whose
// effect is not a fixed list of types: local.get pushes whatever type its local has, and drop
// takes whatever is on top.
inline constexpr TWasmStackEffect fx_special = {wek_special};
// Equal to a default-made effect, but spelled out so that a row shows its choice. It is
// independent of the encoded flag: memory.init can be encoded and still has this effect, while
// select has this effect and cannot be encoded.
inline constexpr TWasmStackEffect fx_unsupported = {wek_unsupported};

// One row of the table.
struct TWasmOpInfo {
  // The fields are filled by position from the row macro in wasm/cpubase.h, so their order here
  // and the order there must change together. The text is not a key: "catch" names both
  // a_legacy_catch and a_catch. It may also carry fixed operands, as in "memory.grow 0".
  const char* text;
  // nullptr where the older text name is the current one.
  const char* legacy_text;
  // Needed along with the code to know the bytes, as codes repeat between prefixes: 0x0A is
  // throw_ref when plain and memory.copy after 0xFC. Even the pair does not identify a row: the
  // six block and function ends are all plain 0x0B, and both ref.null rows are 0xD0, so a decoder
  // needs the context or the immediate to tell them apart.
  TWasmOpPrefix prefix;
  // Sub-opcodes in the binary format are LEB128 numbers. The largest one in the list is 0x4E,
  // below 0x80, so each is a single byte equal to its value. A sub-opcode of 0x80 or more would
  // take two bytes, and one above 0xFF would not fit this field.
  uint8_t code;
  // Says how the operands are laid out, not what they are. It has to be right even for opcodes
  // that are never written, since a reader that takes the wrong number of bytes loses its place
  // for the rest of the function body.
  TWasmImmediate immediate;
  // False for A_None, for opcodes such as br_table, select and the table instructions, and for the
  // four catch clauses, which exist only inside the immediates of try_table. Such rows still take
  // a place in the enumeration, so removing one would shift the value of each opcode after it.
  bool encoded;
  // Usually written with fx, which is evaluated while the table is compiled. At run time the row
  // holds finished counts and types, and no text is parsed.
  TWasmStackEffect effect;
};

// clang-format off
#define ZEK_WASM_OPCODES(OP) \
  /* 0: no instruction */ \
  OP(A_None, "<none>", nullptr, wop_none, 0x00, wim_none, false, fx_unsupported) \
  /* 1-15: control and stack */ \
  OP(a_block, "block", nullptr, wop_plain, 0x02, wim_block_type, true, fx_special) \
  OP(a_loop, "loop", nullptr, wop_plain, 0x03, wim_block_type, true, fx_special) \
  OP(a_br, "br", nullptr, wop_plain, 0x0C, wim_label, true, fx_special) \
  OP(a_br_if, "br_if", nullptr, wop_plain, 0x0D, wim_label, true, fx_special) \
  OP(a_br_table, "br_table", nullptr, wop_plain, 0x0E, wim_label_table, false, fx_unsupported) \
  OP(a_if, "if", nullptr, wop_plain, 0x04, wim_block_type, true, fx_special) \
  OP(a_else, "else", nullptr, wop_plain, 0x05, wim_none, true, fx_special) \
  OP(a_end_block, "end_block", "end", wop_plain, 0x0B, wim_none, true, fx_special) \
  OP(a_end_loop, "end_loop", "end", wop_plain, 0x0B, wim_none, true, fx_special) \
  OP(a_end_if, "end_if", "end", wop_plain, 0x0B, wim_none, true, fx_special) \
  OP(a_end_function, "end_function", "", wop_plain, 0x0B, wim_none, true, fx_special) \
  OP(a_return, "return", nullptr, wop_plain, 0x0F, wim_none, true, fx_special) \
  OP(a_unreachable, "unreachable", nullptr, wop_plain, 0x00, wim_none, true, fx_special) \
  OP(a_nop, "nop", nullptr, wop_plain, 0x01, wim_none, true, fx("->")) \
  OP(a_drop, "drop", nullptr, wop_plain, 0x1A, wim_none, true, fx_special) \
  /* 16-19: constants */ \
  OP(a_i32_const, "i32.const", nullptr, wop_plain, 0x41, wim_i32, true, fx("-> i32")) \
  OP(a_i64_const, "i64.const", nullptr, wop_plain, 0x42, wim_i64, true, fx("-> i64")) \
  OP(a_f32_const, "f32.const", nullptr, wop_plain, 0x43, wim_f32, true, fx("-> f32")) \
  OP(a_f64_const, "f64.const", nullptr, wop_plain, 0x44, wim_f64, true, fx("-> f64")) \
  /* 20-24: locals and globals */ \
  OP(a_local_get, "local.get", nullptr, wop_plain, 0x20, wim_local, true, fx_special) \
  OP(a_local_set, "local.set", nullptr, wop_plain, 0x21, wim_local, true, fx_special) \
  OP(a_local_tee, "local.tee", nullptr, wop_plain, 0x22, wim_local, true, fx_special) \
  OP(a_global_get, "global.get", nullptr, wop_plain, 0x23, wim_global, true, fx_special) \
  OP(a_global_set, "global.set", nullptr, wop_plain, 0x24, wim_global, true, fx_special) \
  /* 25: select */ \
  OP(a_select, "select", nullptr, wop_plain, 0x1B, wim_none, false, fx_unsupported) \
  /* 26-27: calls */ \
  OP(a_call, "call", nullptr, wop_plain, 0x10, wim_function, true, fx_special) \
  OP(a_call_indirect, "call_indirect", nullptr, wop_plain, 0x11, wim_type_table, true, fx_special) \
  /* 28-57: integer binary operations, i32 and i64 form of each */ \
  OP(a_i32_add, "i32.add", nullptr, wop_plain, 0x6A, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_add, "i64.add", nullptr, wop_plain, 0x7C, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_sub, "i32.sub", nullptr, wop_plain, 0x6B, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_sub, "i64.sub", nullptr, wop_plain, 0x7D, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_mul, "i32.mul", nullptr, wop_plain, 0x6C, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_mul, "i64.mul", nullptr, wop_plain, 0x7E, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_div_s, "i32.div_s", nullptr, wop_plain, 0x6D, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_div_s, "i64.div_s", nullptr, wop_plain, 0x7F, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_div_u, "i32.div_u", nullptr, wop_plain, 0x6E, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_div_u, "i64.div_u", nullptr, wop_plain, 0x80, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_rem_s, "i32.rem_s", nullptr, wop_plain, 0x6F, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_rem_s, "i64.rem_s", nullptr, wop_plain, 0x81, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_rem_u, "i32.rem_u", nullptr, wop_plain, 0x70, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_rem_u, "i64.rem_u", nullptr, wop_plain, 0x82, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_and, "i32.and", nullptr, wop_plain, 0x71, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_and, "i64.and", nullptr, wop_plain, 0x83, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_or, "i32.or", nullptr, wop_plain, 0x72, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_or, "i64.or", nullptr, wop_plain, 0x84, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_xor, "i32.xor", nullptr, wop_plain, 0x73, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_xor, "i64.xor", nullptr, wop_plain, 0x85, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_shl, "i32.shl", nullptr, wop_plain, 0x74, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_shl, "i64.shl", nullptr, wop_plain, 0x86, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_shr_s, "i32.shr_s", nullptr, wop_plain, 0x75, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_shr_s, "i64.shr_s", nullptr, wop_plain, 0x87, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_shr_u, "i32.shr_u", nullptr, wop_plain, 0x76, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_shr_u, "i64.shr_u", nullptr, wop_plain, 0x88, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_rotl, "i32.rotl", nullptr, wop_plain, 0x77, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_rotl, "i64.rotl", nullptr, wop_plain, 0x89, wim_none, true, fx("i64 i64 -> i64")) \
  OP(a_i32_rotr, "i32.rotr", nullptr, wop_plain, 0x78, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_rotr, "i64.rotr", nullptr, wop_plain, 0x8A, wim_none, true, fx("i64 i64 -> i64")) \
  /* 58-63: integer bit counts */ \
  OP(a_i32_clz, "i32.clz", nullptr, wop_plain, 0x67, wim_none, true, fx("i32 -> i32")) \
  OP(a_i64_clz, "i64.clz", nullptr, wop_plain, 0x79, wim_none, true, fx("i64 -> i64")) \
  OP(a_i32_ctz, "i32.ctz", nullptr, wop_plain, 0x68, wim_none, true, fx("i32 -> i32")) \
  OP(a_i64_ctz, "i64.ctz", nullptr, wop_plain, 0x7A, wim_none, true, fx("i64 -> i64")) \
  OP(a_i32_popcnt, "i32.popcnt", nullptr, wop_plain, 0x69, wim_none, true, fx("i32 -> i32")) \
  OP(a_i64_popcnt, "i64.popcnt", nullptr, wop_plain, 0x7B, wim_none, true, fx("i64 -> i64")) \
  /* 64-65: integer test for zero */ \
  OP(a_i32_eqz, "i32.eqz", nullptr, wop_plain, 0x45, wim_none, true, fx("i32 -> i32")) \
  OP(a_i64_eqz, "i64.eqz", nullptr, wop_plain, 0x50, wim_none, true, fx("i64 -> i32")) \
  /* 66-93: floating-point operations, f32 and f64 form of each */ \
  OP(a_f32_add, "f32.add", nullptr, wop_plain, 0x92, wim_none, true, fx("f32 f32 -> f32")) \
  OP(a_f64_add, "f64.add", nullptr, wop_plain, 0xA0, wim_none, true, fx("f64 f64 -> f64")) \
  OP(a_f32_sub, "f32.sub", nullptr, wop_plain, 0x93, wim_none, true, fx("f32 f32 -> f32")) \
  OP(a_f64_sub, "f64.sub", nullptr, wop_plain, 0xA1, wim_none, true, fx("f64 f64 -> f64")) \
  OP(a_f32_mul, "f32.mul", nullptr, wop_plain, 0x94, wim_none, true, fx("f32 f32 -> f32")) \
  OP(a_f64_mul, "f64.mul", nullptr, wop_plain, 0xA2, wim_none, true, fx("f64 f64 -> f64")) \
  OP(a_f32_div, "f32.div", nullptr, wop_plain, 0x95, wim_none, true, fx("f32 f32 -> f32")) \
  OP(a_f64_div, "f64.div", nullptr, wop_plain, 0xA3, wim_none, true, fx("f64 f64 -> f64")) \
  OP(a_f32_sqrt, "f32.sqrt", nullptr, wop_plain, 0x91, wim_none, true, fx("f32 -> f32")) \
  OP(a_f64_sqrt, "f64.sqrt", nullptr, wop_plain, 0x9F, wim_none, true, fx("f64 -> f64")) \
  OP(a_f32_min, "f32.min", nullptr, wop_plain, 0x96, wim_none, true, fx("f32 f32 -> f32")) \
  OP(a_f64_min, "f64.min", nullptr, wop_plain, 0xA4, wim_none, true, fx("f64 f64 -> f64")) \
  OP(a_f32_max, "f32.max", nullptr, wop_plain, 0x97, wim_none, true, fx("f32 f32 -> f32")) \
  OP(a_f64_max, "f64.max", nullptr, wop_plain, 0xA5, wim_none, true, fx("f64 f64 -> f64")) \
  OP(a_f32_ceil, "f32.ceil", nullptr, wop_plain, 0x8D, wim_none, true, fx("f32 -> f32")) \
  OP(a_f64_ceil, "f64.ceil", nullptr, wop_plain, 0x9B, wim_none, true, fx("f64 -> f64")) \
  OP(a_f32_floor, "f32.floor", nullptr, wop_plain, 0x8E, wim_none, true, fx("f32 -> f32")) \
  OP(a_f64_floor, "f64.floor", nullptr, wop_plain, 0x9C, wim_none, true, fx("f64 -> f64")) \
  OP(a_f32_trunc, "f32.trunc", nullptr, wop_plain, 0x8F, wim_none, true, fx("f32 -> f32")) \
  OP(a_f64_trunc, "f64.trunc", nullptr, wop_plain, 0x9D, wim_none, true, fx("f64 -> f64")) \
  OP(a_f32_nearest, "f32.nearest", nullptr, wop_plain, 0x90, wim_none, true, fx("f32 -> f32")) \
  OP(a_f64_nearest, "f64.nearest", nullptr, wop_plain, 0x9E, wim_none, true, fx("f64 -> f64")) \
  OP(a_f32_abs, "f32.abs", nullptr, wop_plain, 0x8B, wim_none, true, fx("f32 -> f32")) \
  OP(a_f64_abs, "f64.abs", nullptr, wop_plain, 0x99, wim_none, true, fx("f64 -> f64")) \
  OP(a_f32_neg, "f32.neg", nullptr, wop_plain, 0x8C, wim_none, true, fx("f32 -> f32")) \
  OP(a_f64_neg, "f64.neg", nullptr, wop_plain, 0x9A, wim_none, true, fx("f64 -> f64")) \
  OP(a_f32_copysign, "f32.copysign", nullptr, wop_plain, 0x98, \
     wim_none, true, fx("f32 f32 -> f32")) \
  OP(a_f64_copysign, "f64.copysign", nullptr, wop_plain, 0xA6, \
     wim_none, true, fx("f64 f64 -> f64")) \
  /* 94-113: integer comparisons */ \
  OP(a_i32_eq, "i32.eq", nullptr, wop_plain, 0x46, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_eq, "i64.eq", nullptr, wop_plain, 0x51, wim_none, true, fx("i64 i64 -> i32")) \
  OP(a_i32_ne, "i32.ne", nullptr, wop_plain, 0x47, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_ne, "i64.ne", nullptr, wop_plain, 0x52, wim_none, true, fx("i64 i64 -> i32")) \
  OP(a_i32_lt_s, "i32.lt_s", nullptr, wop_plain, 0x48, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_lt_s, "i64.lt_s", nullptr, wop_plain, 0x53, wim_none, true, fx("i64 i64 -> i32")) \
  OP(a_i32_lt_u, "i32.lt_u", nullptr, wop_plain, 0x49, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_lt_u, "i64.lt_u", nullptr, wop_plain, 0x54, wim_none, true, fx("i64 i64 -> i32")) \
  OP(a_i32_le_s, "i32.le_s", nullptr, wop_plain, 0x4C, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_le_s, "i64.le_s", nullptr, wop_plain, 0x57, wim_none, true, fx("i64 i64 -> i32")) \
  OP(a_i32_le_u, "i32.le_u", nullptr, wop_plain, 0x4D, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_le_u, "i64.le_u", nullptr, wop_plain, 0x58, wim_none, true, fx("i64 i64 -> i32")) \
  OP(a_i32_gt_s, "i32.gt_s", nullptr, wop_plain, 0x4A, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_gt_s, "i64.gt_s", nullptr, wop_plain, 0x55, wim_none, true, fx("i64 i64 -> i32")) \
  OP(a_i32_gt_u, "i32.gt_u", nullptr, wop_plain, 0x4B, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_gt_u, "i64.gt_u", nullptr, wop_plain, 0x56, wim_none, true, fx("i64 i64 -> i32")) \
  OP(a_i32_ge_s, "i32.ge_s", nullptr, wop_plain, 0x4E, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_ge_s, "i64.ge_s", nullptr, wop_plain, 0x59, wim_none, true, fx("i64 i64 -> i32")) \
  OP(a_i32_ge_u, "i32.ge_u", nullptr, wop_plain, 0x4F, wim_none, true, fx("i32 i32 -> i32")) \
  OP(a_i64_ge_u, "i64.ge_u", nullptr, wop_plain, 0x5A, wim_none, true, fx("i64 i64 -> i32")) \
  /* 114-125: floating-point comparisons */ \
  OP(a_f32_eq, "f32.eq", nullptr, wop_plain, 0x5B, wim_none, true, fx("f32 f32 -> i32")) \
  OP(a_f64_eq, "f64.eq", nullptr, wop_plain, 0x61, wim_none, true, fx("f64 f64 -> i32")) \
  OP(a_f32_ne, "f32.ne", nullptr, wop_plain, 0x5C, wim_none, true, fx("f32 f32 -> i32")) \
  OP(a_f64_ne, "f64.ne", nullptr, wop_plain, 0x62, wim_none, true, fx("f64 f64 -> i32")) \
  OP(a_f32_lt, "f32.lt", nullptr, wop_plain, 0x5D, wim_none, true, fx("f32 f32 -> i32")) \
  OP(a_f64_lt, "f64.lt", nullptr, wop_plain, 0x63, wim_none, true, fx("f64 f64 -> i32")) \
  OP(a_f32_le, "f32.le", nullptr, wop_plain, 0x5F, wim_none, true, fx("f32 f32 -> i32")) \
  OP(a_f64_le, "f64.le", nullptr, wop_plain, 0x65, wim_none, true, fx("f64 f64 -> i32")) \
  OP(a_f32_gt, "f32.gt", nullptr, wop_plain, 0x5E, wim_none, true, fx("f32 f32 -> i32")) \
  OP(a_f64_gt, "f64.gt", nullptr, wop_plain, 0x64, wim_none, true, fx("f64 f64 -> i32")) \
  OP(a_f32_ge, "f32.ge", nullptr, wop_plain, 0x60, wim_none, true, fx("f32 f32 -> i32")) \
  OP(a_f64_ge, "f64.ge", nullptr, wop_plain, 0x66, wim_none, true, fx("f64 f64 -> i32")) \
  /* 126-155: conversions */ \
  OP(a_i32_wrap_i64, "i32.wrap_i64", "i32.wrap/i64", wop_plain, 0xA7, \
     wim_none, true, fx("i64 -> i32")) \
  OP(a_i64_extend_i32_s, "i64.extend_i32_s", "i64.extend_s/i32", wop_plain, 0xAC, \
     wim_none, true, fx("i32 -> i64")) \
  OP(a_i64_extend_i32_u, "i64.extend_i32_u", "i64.extend_u/i32", wop_plain, 0xAD, \
     wim_none, true, fx("i32 -> i64")) \
  OP(a_i32_extend8_s, "i32.extend8_s", "i32.extend_s/8", wop_plain, 0xC0, \
     wim_none, true, fx("i32 -> i32")) \
  OP(a_i32_extend16_s, "i32.extend16_s", "i32.extend_s/16", wop_plain, 0xC1, \
     wim_none, true, fx("i32 -> i32")) \
  OP(a_i64_extend8_s, "i64.extend8_s", "i64.extend_s/8", wop_plain, 0xC2, \
     wim_none, true, fx("i64 -> i64")) \
  OP(a_i64_extend16_s, "i64.extend16_s", "i64.extend_s/16", wop_plain, 0xC3, \
     wim_none, true, fx("i64 -> i64")) \
  OP(a_i64_extend32_s, "i64.extend32_s", "i64.extend_s/32", wop_plain, 0xC4, \
     wim_none, true, fx("i64 -> i64")) \
  OP(a_i32_trunc_f32_s, "i32.trunc_f32_s", "i32.trunc_s/f32", wop_plain, 0xA8, \
     wim_none, true, fx("f32 -> i32")) \
  OP(a_i32_trunc_f64_s, "i32.trunc_f64_s", "i32.trunc_s/f64", wop_plain, 0xAA, \
     wim_none, true, fx("f64 -> i32")) \
  OP(a_i64_trunc_f32_s, "i64.trunc_f32_s", "i64.trunc_s/f32", wop_plain, 0xAE, \
     wim_none, true, fx("f32 -> i64")) \
  OP(a_i64_trunc_f64_s, "i64.trunc_f64_s", "i64.trunc_s/f64", wop_plain, 0xB0, \
     wim_none, true, fx("f64 -> i64")) \
  OP(a_i32_trunc_f32_u, "i32.trunc_f32_u", "i32.trunc_u/f32", wop_plain, 0xA9, \
     wim_none, true, fx("f32 -> i32")) \
  OP(a_i32_trunc_f64_u, "i32.trunc_f64_u", "i32.trunc_u/f64", wop_plain, 0xAB, \
     wim_none, true, fx("f64 -> i32")) \
  OP(a_i64_trunc_f32_u, "i64.trunc_f32_u", "i64.trunc_u/f32", wop_plain, 0xAF, \
     wim_none, true, fx("f32 -> i64")) \
  OP(a_i64_trunc_f64_u, "i64.trunc_f64_u", "i64.trunc_u/f64", wop_plain, 0xB1, \
     wim_none, true, fx("f64 -> i64")) \
  OP(a_f32_demote_f64, "f32.demote_f64", "f32.demote/f64", wop_plain, 0xB6, \
     wim_none, true, fx("f64 -> f32")) \
  OP(a_f64_promote_f32, "f64.promote_f32", "f64.promote/f32", wop_plain, 0xBB, \
     wim_none, true, fx("f32 -> f64")) \
  OP(a_f32_convert_i32_s, "f32.convert_i32_s", "f32.convert_s/i32", wop_plain, 0xB2, \
     wim_none, true, fx("i32 -> f32")) \
  OP(a_f32_convert_i64_s, "f32.convert_i64_s", "f32.convert_s/i64", wop_plain, 0xB4, \
     wim_none, true, fx("i64 -> f32")) \
  OP(a_f64_convert_i32_s, "f64.convert_i32_s", "f64.convert_s/i32", wop_plain, 0xB7, \
     wim_none, true, fx("i32 -> f64")) \
  OP(a_f64_convert_i64_s, "f64.convert_i64_s", "f64.convert_s/i64", wop_plain, 0xB9, \
     wim_none, true, fx("i64 -> f64")) \
  OP(a_f32_convert_i32_u, "f32.convert_i32_u", "f32.convert_u/i32", wop_plain, 0xB3, \
     wim_none, true, fx("i32 -> f32")) \
  OP(a_f32_convert_i64_u, "f32.convert_i64_u", "f32.convert_u/i64", wop_plain, 0xB5, \
     wim_none, true, fx("i64 -> f32")) \
  OP(a_f64_convert_i32_u, "f64.convert_i32_u", "f64.convert_u/i32", wop_plain, 0xB8, \
     wim_none, true, fx("i32 -> f64")) \
  OP(a_f64_convert_i64_u, "f64.convert_i64_u", "f64.convert_u/i64", wop_plain, 0xBA, \
     wim_none, true, fx("i64 -> f64")) \
  OP(a_i32_reinterpret_f32, "i32.reinterpret_f32", "i32.reinterpret/f32", wop_plain, 0xBC, \
     wim_none, true, fx("f32 -> i32")) \
  OP(a_i64_reinterpret_f64, "i64.reinterpret_f64", "i64.reinterpret/f64", wop_plain, 0xBD, \
     wim_none, true, fx("f64 -> i64")) \
  OP(a_f32_reinterpret_i32, "f32.reinterpret_i32", "f32.reinterpret/i32", wop_plain, 0xBE, \
     wim_none, true, fx("i32 -> f32")) \
  OP(a_f64_reinterpret_i64, "f64.reinterpret_i64", "f64.reinterpret/i64", wop_plain, 0xBF, \
     wim_none, true, fx("i64 -> f64")) \
  /* 156-178: memory loads and stores */ \
  OP(a_i32_load, "i32.load", nullptr, wop_plain, 0x28, wim_memarg, true, fx("i32 -> i32")) \
  OP(a_i64_load, "i64.load", nullptr, wop_plain, 0x29, wim_memarg, true, fx("i32 -> i64")) \
  OP(a_f32_load, "f32.load", nullptr, wop_plain, 0x2A, wim_memarg, true, fx("i32 -> f32")) \
  OP(a_f64_load, "f64.load", nullptr, wop_plain, 0x2B, wim_memarg, true, fx("i32 -> f64")) \
  OP(a_i32_store, "i32.store", nullptr, wop_plain, 0x36, wim_memarg, true, fx("i32 i32 ->")) \
  OP(a_i64_store, "i64.store", nullptr, wop_plain, 0x37, wim_memarg, true, fx("i32 i64 ->")) \
  OP(a_f32_store, "f32.store", nullptr, wop_plain, 0x38, wim_memarg, true, fx("i32 f32 ->")) \
  OP(a_f64_store, "f64.store", nullptr, wop_plain, 0x39, wim_memarg, true, fx("i32 f64 ->")) \
  OP(a_i32_load8_s, "i32.load8_s", nullptr, wop_plain, 0x2C, wim_memarg, true, fx("i32 -> i32")) \
  OP(a_i32_load16_s, "i32.load16_s", nullptr, wop_plain, 0x2E, wim_memarg, true, fx("i32 -> i32")) \
  OP(a_i64_load8_s, "i64.load8_s", nullptr, wop_plain, 0x30, wim_memarg, true, fx("i32 -> i64")) \
  OP(a_i64_load16_s, "i64.load16_s", nullptr, wop_plain, 0x32, wim_memarg, true, fx("i32 -> i64")) \
  OP(a_i64_load32_s, "i64.load32_s", nullptr, wop_plain, 0x34, wim_memarg, true, fx("i32 -> i64")) \
  OP(a_i32_load8_u, "i32.load8_u", nullptr, wop_plain, 0x2D, wim_memarg, true, fx("i32 -> i32")) \
  OP(a_i32_load16_u, "i32.load16_u", nullptr, wop_plain, 0x2F, wim_memarg, true, fx("i32 -> i32")) \
  OP(a_i64_load8_u, "i64.load8_u", nullptr, wop_plain, 0x31, wim_memarg, true, fx("i32 -> i64")) \
  OP(a_i64_load16_u, "i64.load16_u", nullptr, wop_plain, 0x33, wim_memarg, true, fx("i32 -> i64")) \
  OP(a_i64_load32_u, "i64.load32_u", nullptr, wop_plain, 0x35, wim_memarg, true, fx("i32 -> i64")) \
  OP(a_i32_store8, "i32.store8", nullptr, wop_plain, 0x3A, wim_memarg, true, fx("i32 i32 ->")) \
  OP(a_i32_store16, "i32.store16", nullptr, wop_plain, 0x3B, wim_memarg, true, fx("i32 i32 ->")) \
  OP(a_i64_store8, "i64.store8", nullptr, wop_plain, 0x3C, wim_memarg, true, fx("i32 i64 ->")) \
  OP(a_i64_store16, "i64.store16", nullptr, wop_plain, 0x3D, wim_memarg, true, fx("i32 i64 ->")) \
  OP(a_i64_store32, "i64.store32", nullptr, wop_plain, 0x3E, wim_memarg, true, fx("i32 i64 ->")) \
  /* 179-184: memory and data segments */ \
  OP(a_memory_grow, "memory.grow 0", "grow_memory", wop_plain, 0x40, \
     wim_memory, true, fx("i32 -> i32")) \
  OP(a_memory_size, "memory.size 0", "current_memory", wop_plain, 0x3F, \
     wim_memory, true, fx("-> i32")) \
  OP(a_memory_copy, "memory.copy 0,0", "memory.copy", wop_fc, 0x0A, \
     wim_memory_pair, true, fx("i32 i32 i32 ->")) \
  OP(a_memory_fill, "memory.fill 0", "memory.fill", wop_fc, 0x0B, \
     wim_memory, true, fx("i32 i32 i32 ->")) \
  OP(a_memory_init, "memory.init", nullptr, wop_fc, 0x08, wim_data_memory, true, fx_unsupported) \
  OP(a_data_drop, "data.drop", nullptr, wop_fc, 0x09, wim_data, true, fx_unsupported) \
  /* 185-188: references */ \
  OP(a_ref_null_funcref, "ref.null_func", nullptr, wop_plain, 0xD0, \
     wim_heap_type, true, fx("-> funcref")) \
  OP(a_ref_null_externref, "ref.null_extern", nullptr, wop_plain, 0xD0, \
     wim_heap_type, true, fx("-> externref")) \
  OP(a_ref_is_null, "ref.is_null", nullptr, wop_plain, 0xD1, wim_none, true, fx_special) \
  OP(a_ref_func, "ref.func", nullptr, wop_plain, 0xD2, wim_function, false, fx_unsupported) \
  /* 189-196: tables */ \
  OP(a_table_get, "table.get", nullptr, wop_plain, 0x25, wim_table, false, fx_unsupported) \
  OP(a_table_set, "table.set", nullptr, wop_plain, 0x26, wim_table, false, fx_unsupported) \
  OP(a_table_size, "table.size", nullptr, wop_fc, 0x10, wim_table, false, fx_unsupported) \
  OP(a_table_grow, "table.grow", nullptr, wop_fc, 0x0F, wim_table, false, fx_unsupported) \
  OP(a_table_fill, "table.fill", nullptr, wop_fc, 0x11, wim_table, false, fx_unsupported) \
  OP(a_table_copy, "table.copy", nullptr, wop_fc, 0x0E, wim_table_pair, false, fx_unsupported) \
  OP(a_table_init, "table.init", nullptr, wop_fc, 0x0C, wim_elem_table, false, fx_unsupported) \
  OP(a_elem_drop, "elem.drop", nullptr, wop_fc, 0x0D, wim_elem, false, fx_unsupported) \
  /* 197-204: saturating float-to-integer truncations */ \
  OP(a_i32_trunc_sat_f32_s, "i32.trunc_sat_f32_s", nullptr, wop_fc, 0x00, \
     wim_none, true, fx("f32 -> i32")) \
  OP(a_i32_trunc_sat_f32_u, "i32.trunc_sat_f32_u", nullptr, wop_fc, 0x01, \
     wim_none, true, fx("f32 -> i32")) \
  OP(a_i32_trunc_sat_f64_s, "i32.trunc_sat_f64_s", nullptr, wop_fc, 0x02, \
     wim_none, true, fx("f64 -> i32")) \
  OP(a_i32_trunc_sat_f64_u, "i32.trunc_sat_f64_u", nullptr, wop_fc, 0x03, \
     wim_none, true, fx("f64 -> i32")) \
  OP(a_i64_trunc_sat_f32_s, "i64.trunc_sat_f32_s", nullptr, wop_fc, 0x04, \
     wim_none, true, fx("f32 -> i64")) \
  OP(a_i64_trunc_sat_f32_u, "i64.trunc_sat_f32_u", nullptr, wop_fc, 0x05, \
     wim_none, true, fx("f32 -> i64")) \
  OP(a_i64_trunc_sat_f64_s, "i64.trunc_sat_f64_s", nullptr, wop_fc, 0x06, \
     wim_none, true, fx("f64 -> i64")) \
  OP(a_i64_trunc_sat_f64_u, "i64.trunc_sat_f64_u", nullptr, wop_fc, 0x07, \
     wim_none, true, fx("f64 -> i64")) \
  /* 205-211: legacy exception handling */ \
  OP(a_legacy_try, "try", nullptr, wop_plain, 0x06, wim_block_type, true, fx_special) \
  OP(a_legacy_catch, "catch", nullptr, wop_plain, 0x07, wim_tag, true, fx_special) \
  OP(a_legacy_catch_all, "catch_all", nullptr, wop_plain, 0x19, wim_none, true, fx_unsupported) \
  OP(a_legacy_delegate, "delegate", nullptr, wop_plain, 0x18, wim_label, true, fx_unsupported) \
  OP(a_legacy_throw, "throw", nullptr, wop_plain, 0x08, wim_tag, true, fx_special) \
  OP(a_legacy_rethrow, "rethrow", nullptr, wop_plain, 0x09, wim_label, true, fx_special) \
  OP(a_end_legacy_try, "end_try", "end", wop_plain, 0x0B, wim_none, true, fx_special) \
  /* 212-219: exception handling with exception references */ \
  OP(a_try_table, "try_table", nullptr, wop_plain, 0x1F, wim_try_table, true, fx_unsupported) \
  OP(a_catch, "catch", nullptr, wop_clause, 0x00, wim_tag_label, false, fx_unsupported) \
  OP(a_catch_ref, "catch_ref", nullptr, wop_clause, 0x01, wim_tag_label, false, fx_unsupported) \
  OP(a_catch_all, "catch_all", nullptr, wop_clause, 0x02, wim_label, false, fx_unsupported) \
  OP(a_catch_all_ref, "catch_all_ref", nullptr, wop_clause, 0x03, \
     wim_label, false, fx_unsupported) \
  OP(a_throw, "throw", nullptr, wop_plain, 0x08, wim_tag, true, fx_unsupported) \
  OP(a_throw_ref, "throw_ref", nullptr, wop_plain, 0x0A, wim_none, true, fx_unsupported) \
  OP(a_end_try_table, "end_try_table", "end", wop_plain, 0x0B, wim_none, true, fx_unsupported) \
  /* 220-233: atomic loads and stores */ \
  OP(a_i32_atomic_load8_u, "i32.atomic.load8_u", nullptr, wop_fe, 0x12, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_load16_u, "i32.atomic.load16_u", nullptr, wop_fe, 0x13, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_load, "i32.atomic.load", nullptr, wop_fe, 0x10, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_load8_u, "i64.atomic.load8_u", nullptr, wop_fe, 0x14, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_load16_u, "i64.atomic.load16_u", nullptr, wop_fe, 0x15, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_load32_u, "i64.atomic.load32_u", nullptr, wop_fe, 0x16, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_load, "i64.atomic.load", nullptr, wop_fe, 0x11, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_store8, "i32.atomic.store8", nullptr, wop_fe, 0x19, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_store16, "i32.atomic.store16", nullptr, wop_fe, 0x1A, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_store, "i32.atomic.store", nullptr, wop_fe, 0x17, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_store8, "i64.atomic.store8", nullptr, wop_fe, 0x1B, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_store16, "i64.atomic.store16", nullptr, wop_fe, 0x1C, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_store32, "i64.atomic.store32", nullptr, wop_fe, 0x1D, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_store, "i64.atomic.store", nullptr, wop_fe, 0x18, \
     wim_memarg, true, fx_unsupported) \
  /* 234-282: atomic read-modify-write: add, sub, and, or, xor, xchg, \
     cmpxchg, seven widths each */ \
  OP(a_i32_atomic_rmw8_add_u, "i32.atomic.rmw8.add_u", nullptr, wop_fe, 0x20, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw16_add_u, "i32.atomic.rmw16.add_u", nullptr, wop_fe, 0x21, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw_add, "i32.atomic.rmw.add", nullptr, wop_fe, 0x1E, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw8_add_u, "i64.atomic.rmw8.add_u", nullptr, wop_fe, 0x22, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw16_add_u, "i64.atomic.rmw16.add_u", nullptr, wop_fe, 0x23, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw32_add_u, "i64.atomic.rmw32.add_u", nullptr, wop_fe, 0x24, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw_add, "i64.atomic.rmw.add", nullptr, wop_fe, 0x1F, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw8_sub_u, "i32.atomic.rmw8.sub_u", nullptr, wop_fe, 0x27, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw16_sub_u, "i32.atomic.rmw16.sub_u", nullptr, wop_fe, 0x28, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw_sub, "i32.atomic.rmw.sub", nullptr, wop_fe, 0x25, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw8_sub_u, "i64.atomic.rmw8.sub_u", nullptr, wop_fe, 0x29, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw16_sub_u, "i64.atomic.rmw16.sub_u", nullptr, wop_fe, 0x2A, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw32_sub_u, "i64.atomic.rmw32.sub_u", nullptr, wop_fe, 0x2B, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw_sub, "i64.atomic.rmw.sub", nullptr, wop_fe, 0x26, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw8_and_u, "i32.atomic.rmw8.and_u", nullptr, wop_fe, 0x2E, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw16_and_u, "i32.atomic.rmw16.and_u", nullptr, wop_fe, 0x2F, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw_and, "i32.atomic.rmw.and", nullptr, wop_fe, 0x2C, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw8_and_u, "i64.atomic.rmw8.and_u", nullptr, wop_fe, 0x30, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw16_and_u, "i64.atomic.rmw16.and_u", nullptr, wop_fe, 0x31, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw32_and_u, "i64.atomic.rmw32.and_u", nullptr, wop_fe, 0x32, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw_and, "i64.atomic.rmw.and", nullptr, wop_fe, 0x2D, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw8_or_u, "i32.atomic.rmw8.or_u", nullptr, wop_fe, 0x35, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw16_or_u, "i32.atomic.rmw16.or_u", nullptr, wop_fe, 0x36, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw_or, "i32.atomic.rmw.or", nullptr, wop_fe, 0x33, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw8_or_u, "i64.atomic.rmw8.or_u", nullptr, wop_fe, 0x37, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw16_or_u, "i64.atomic.rmw16.or_u", nullptr, wop_fe, 0x38, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw32_or_u, "i64.atomic.rmw32.or_u", nullptr, wop_fe, 0x39, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw_or, "i64.atomic.rmw.or", nullptr, wop_fe, 0x34, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw8_xor_u, "i32.atomic.rmw8.xor_u", nullptr, wop_fe, 0x3C, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw16_xor_u, "i32.atomic.rmw16.xor_u", nullptr, wop_fe, 0x3D, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw_xor, "i32.atomic.rmw.xor", nullptr, wop_fe, 0x3A, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw8_xor_u, "i64.atomic.rmw8.xor_u", nullptr, wop_fe, 0x3E, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw16_xor_u, "i64.atomic.rmw16.xor_u", nullptr, wop_fe, 0x3F, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw32_xor_u, "i64.atomic.rmw32.xor_u", nullptr, wop_fe, 0x40, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw_xor, "i64.atomic.rmw.xor", nullptr, wop_fe, 0x3B, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw8_xchg_u, "i32.atomic.rmw8.xchg_u", nullptr, wop_fe, 0x43, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw16_xchg_u, "i32.atomic.rmw16.xchg_u", nullptr, wop_fe, 0x44, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw_xchg, "i32.atomic.rmw.xchg", nullptr, wop_fe, 0x41, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw8_xchg_u, "i64.atomic.rmw8.xchg_u", nullptr, wop_fe, 0x45, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw16_xchg_u, "i64.atomic.rmw16.xchg_u", nullptr, wop_fe, 0x46, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw32_xchg_u, "i64.atomic.rmw32.xchg_u", nullptr, wop_fe, 0x47, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw_xchg, "i64.atomic.rmw.xchg", nullptr, wop_fe, 0x42, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw8_cmpxchg_u, "i32.atomic.rmw8.cmpxchg_u", nullptr, wop_fe, 0x4A, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw16_cmpxchg_u, "i32.atomic.rmw16.cmpxchg_u", nullptr, wop_fe, 0x4B, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i32_atomic_rmw_cmpxchg, "i32.atomic.rmw.cmpxchg", nullptr, wop_fe, 0x48, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw8_cmpxchg_u, "i64.atomic.rmw8.cmpxchg_u", nullptr, wop_fe, 0x4C, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw16_cmpxchg_u, "i64.atomic.rmw16.cmpxchg_u", nullptr, wop_fe, 0x4D, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw32_cmpxchg_u, "i64.atomic.rmw32.cmpxchg_u", nullptr, wop_fe, 0x4E, \
     wim_memarg, true, fx_unsupported) \
  OP(a_i64_atomic_rmw_cmpxchg, "i64.atomic.rmw.cmpxchg", nullptr, wop_fe, 0x49, \
     wim_memarg, true, fx_unsupported) \
  /* 283-286: atomic wait, notify and fence */ \
  OP(a_memory_atomic_wait32, "memory.atomic.wait32", nullptr, wop_fe, 0x01, \
     wim_memarg, true, fx_unsupported) \
  OP(a_memory_atomic_wait64, "memory.atomic.wait64", nullptr, wop_fe, 0x02, \
     wim_memarg, true, fx_unsupported) \
  OP(a_memory_atomic_notify, "memory.atomic.notify", nullptr, wop_fe, 0x00, \
     wim_memarg, true, fx_unsupported) \
  OP(a_atomic_fence, "atomic.fence", nullptr, wop_fe, 0x03, wim_fence, true, fx_unsupported)

// The opcodes the object reader decodes, or the linker writes, that the
// compiler never emits: name, prefix, code, immediates.  (The object
// reader decodes the SIMD instructions after the prefix 0xFD by ranges of
// their own; the linker copies v128 values with the two rows here.)
#define ZEK_WASM_READER_OPCODES(OP) \
  OP(return_call, wop_plain, 0x12, wim_function) \
  OP(return_call_indirect, wop_plain, 0x13, wim_type_table) \
  OP(call_ref, wop_plain, 0x14, wim_type) \
  OP(return_call_ref, wop_plain, 0x15, wim_type) \
  OP(select_with_types, wop_plain, 0x1C, wim_select_types) \
  OP(v128_load, wop_fd, 0x00, wim_memarg) \
  OP(v128_store, wop_fd, 0x0B, wim_memarg)
// clang-format on

// The rows above by name (wro_return_call, ...), and their bytes.
enum TWasmReaderOp : uint8_t {
// Pastes wro_ in front of the name, so the first row becomes wro_return_call. The other columns
// are accepted and dropped, because the list passes all four to whichever macro it is given.
#define ZEK_WASM_READER_ENUM(name, prefix, code, immediate) wro_##name,
  // The values follow the rows from 0: wro_return_call is 0, wro_select_with_types is 4 and
  // wro_v128_store is 6. They are positions in the list, not opcode bytes, and they overlap with
  // the values of TAsmOp, so the two enumerations must not be mixed.
  ZEK_WASM_READER_OPCODES(ZEK_WASM_READER_ENUM)
#undef ZEK_WASM_READER_ENUM
};
// Only what is needed to write the opcode itself. The immediates column of the list is left out
// here, so code that needs it has to expand ZEK_WASM_READER_OPCODES with a macro of its own.
struct TWasmReaderOpInfo {
  // Not to be skipped when writing: v128_store has the code 0x0B after 0xFD, and the same byte
  // without the prefix ends a block.
  TWasmOpPrefix prefix;
  // Zero is a real code here: v128_load is 0xFD 0x00. It must not be taken as a sign of an empty
  // row.
  uint8_t code;
};
// Indexed by TWasmReaderOp. Both are expanded from the same list, so a new row lands at the same
// position in each: wasm_reader_opcode_info[wro_call_ref] is entry 2 and holds wop_plain and 0x14.
// The array takes its length from the list, so no count has to be kept in step.
inline constexpr TWasmReaderOpInfo wasm_reader_opcode_info[] = {
#define ZEK_WASM_READER_INFO(name, prefix, code, immediate) {prefix, code},
    ZEK_WASM_READER_OPCODES(ZEK_WASM_READER_INFO)
#undef ZEK_WASM_READER_INFO
};

#endif
