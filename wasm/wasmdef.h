#ifndef ZEK_WASM_WASMDEF_H
#define ZEK_WASM_WASMDEF_H

// How the WebAssembly back end sees definitions: small unsigned types that
// travel as signed ones, aggregates, the letters of a routine's signature
// text, and the lookup that numbers signature texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chashlists.h"

class tdef;
class tabstractprocdef;

// The signed 8-bit type for a u8bit or uchar ordinal whose upper bound is
// above 127, the signed 16-bit type for a u16bit ordinal whose upper bound
// is above 32767, else `def` itself: small unsigned values are passed and
// returned sign-extended.
tdef* signed_def_for_small_unsigned(tdef* def);
// Arrays, records, strings, objects and files.
bool is_aggregate_def(const tdef* def);
// The letter of `def` in a signature text: "I" for an 8-byte ordinal, "i"
// for another ordinal, "f" for a 4-byte float, "F" for another float, "i"
// for anything else.  False, with `letter` untouched, for nil.
bool wasm_signature_letter(const tdef* def, char& letter);
// The letters of the parameters in order, ":", the letter of the result
// ("i" for a procedure, whose result is the void type): "iF:I" for a
// function of a 32-bit integer and a double returning a 64-bit integer.
// Empty for nil.
std::string wasm_signature_text(const tabstractprocdef* def);

// One numbered signature of a TWasmProcTypeLookup.
class TWasmTypeEntry : public TZEHashObject {
public:
  TWasmTypeEntry(int32_t type_index, std::string_view type_name)
      : name(type_name), index(type_index) {}

  std::string name;
  int32_t index;
};

// Numbers signature texts in the order they are first asked for.
class TWasmProcTypeLookup : public TZEObject {
public:
  explicit TWasmProcTypeLookup(int32_t first_index) : next_index(first_index) {}

  // The index stored under the text, a new one when there is none.
  int32_t type_index_of_signature(std::string_view signature);

  TZETypedHashObjectList<TWasmTypeEntry> entries{true};
  int32_t next_index;
};

#endif
