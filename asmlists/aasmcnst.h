#ifndef ZEK_ASMLISTS_AASMCNST_H
#define ZEK_ASMLISTS_AASMCNST_H

// The builder of typed-constant data: constant nodes, typed constants and
// type information write their values through it.  So far only the
// operations the constant nodes use are declared; until the builder is
// written each of them reports internal error
// ie_typedconst_builder_missing (asmlists/standins.cpp).

#include <cstdint>
#include <string>

#include "base/globals.h"
#include "base/globutil.h"
#include "base/widestr.h"
#include "symbols/symdef_ord.h"

class tdef;

inline constexpr int32_t ie_typedconst_builder_missing = 2026121250;

class ttai_typedconstbuilder {
public:
  // An ordinal of def's size (1, 2, 4 or 8 bytes).
  void emit_ordinal(uint64_t value, tdef* def);
  // A floating-point item of the kind (single, double, or an extended
  // padded to stored_size) typed def.
  void emit_real(tfloattype kind, double value, int64_t stored_size, tdef* def);
  // A comp item (64-bit integer) typed def.
  void emit_comp(int64_t value, tdef* def);
  // A data or code address item (null: the null address) typed def.
  void emit_address(bool code_address, bool is_null, uint32_t value, tdef* def);
  // A short-string record: length byte and characters.
  void emit_shortstring_record(const std::string& text);
  // The separate data of an ansistring in the constant list, then a
  // pointer to it of that string kind.
  void emit_ansistring(const char* characters, int32_t length, uint16_t code_page,
                       tstringtype kind);
  // The separate data of a wide or unicode string, then a pointer to it.
  void emit_widestring(const tcompilerwidestring* text, uint16_t code_page, bool windows_like,
                       tstringtype kind);
  // A record with the fields DATA1 (32 bits), DATA2, DATA3 (16 bits) and
  // DATA4 (8 bytes).
  void emit_guid_record(const tguid& guid);
};

#endif
