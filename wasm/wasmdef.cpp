/*
 * Classifies definitions for parameter passing and turns routine signatures into short texts that
 * can be numbered. wasm_signature_text builds a text letter by letter through
 * wasm_signature_letter, and type_index_of_signature maps equal texts to one index. Routines whose
 * types differ only in ways the letters do not show therefore share a number.
 */
#include "wasm/wasmdef.h"

#include "base/constexp.h"
#include "symbols/symconst.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symvar.h"

tdef* signed_def_for_small_unsigned(tdef* def) {
  if (def == nullptr || def->kind != orddef) return def;
  const auto* ordinal = static_cast<const torddef*>(def);
  switch (ordinal->ord_kind) {
    case u8bit:
    case uchar:
      // The bound decides, not the kind: a u8bit range 0..100 reads the same signed or unsigned
      // and keeps its def, while 0..200 becomes the signed type, where 200 travels as -56.
      if (ordinal->high > Tconstexprint(127)) return shortint_def;
      break;
    case u16bit:
      if (ordinal->high > Tconstexprint(32767)) return smallint_def;
      break;
    default:
      break;
  }
  return def;
}

bool is_aggregate_def(const tdef* def) {
  if (def == nullptr) return false;
  switch (def->kind) {
    case arraydef:
    case recorddef:
    case stringdef:
    case objectdef:
    case filedef:
      return true;
    default:
      return false;
  }
}

bool wasm_signature_letter(const tdef* def, char& letter) {
  if (def == nullptr) return false;
  switch (def->kind) {
    case orddef:
      letter = def->byte_size() == 8 ? 'I' : 'i';
      break;
    case floatdef:
      letter = def->byte_size() == 4 ? 'f' : 'F';
      break;
    default:
      letter = 'i';
      break;
  }
  return true;
}

std::string wasm_signature_text(const tabstractprocdef* def) {
  std::string text;
  if (def == nullptr) return text;
  char letter = 'i';
  if (def->para_list != nullptr) {
    // `letter` is shared by the whole loop, but it is appended only after a successful call, so a
    // parameter without a type adds nothing and does not repeat the previous letter.
    for (const tparavarsym* para : *def->para_list)
      if (wasm_signature_letter(para->var_type, letter)) text += letter;
  }
  text += ':';
  if (wasm_signature_letter(def->return_def, letter)) text += letter;
  return text;
}

int32_t TWasmProcTypeLookup::type_index_of_signature(std::string_view signature) {
  if (const TWasmTypeEntry* known = entries.lookup(signature)) return known->index;
  // The counter moves only for a new text. Starting from 3, "i:i" gets 3, ":I" gets 4, and asking
  // for "i:i" again gives 3.
  const int32_t index = next_index++;
  entries.append(signature, new TWasmTypeEntry(index, ""));
  return index;
}
