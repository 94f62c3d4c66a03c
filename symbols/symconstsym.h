#ifndef ZEK_SYMBOLS_SYMCONSTSYM_H
#define ZEK_SYMBOLS_SYMCONSTSYM_H

// The symbols that name values and types: named constants of every
// constant kind (tconstsym), the values of enumeration types (tenumsym),
// type names (ttypesym), the compiler's intrinsic routines (tsyssym), and
// the macros and compile-time variables of conditional compilation
// (tmacro).
//
// All but the macros are created through their class-reference variables
// (cconstsym, cenumsym, ctypesym, csyssym); macros are made from tmacro
// itself:
//
//   tconstsym* c = cconstsym->create(ctor_sym_create_ordinal{}, "Max",
//                                    constord, constexpr_from_int64(10), longint_def);
//
// Unit-file entries: 20 type, 23 constant, 24 enumeration value, 31
// intrinsic and 35 macro symbols.
//
// Intrinsic symbols are also entered into one index by intrinsic number
// that lives for the whole run (lookup_intrinsic).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/classref.h"
#include "base/constexp.h"
#include "base/globutil.h"
#include "base/widestr.h"
#include "symbols/symconst.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"

class TZEHashObjectList;

// ---------------------------------------------------------------------------
// Constructor tags of the constant symbol's named constructors (see
// base/classref.h).

struct ctor_sym_create_ordinal {};
struct ctor_sym_create_ordinal_pointer {};
struct ctor_sym_create_with_data {};
struct ctor_sym_create_text {};
struct ctor_sym_create_wide_text {};
struct ctor_sym_create_unknown_value {};

// ---------------------------------------------------------------------------
// Constants

// Kinds of constants (tconstsym.const_kind); one stored byte.
enum tconsttyp : uint8_t {
  constnone,
  constord,
  conststring,
  constreal,
  constset,
  constpointer,
  constnil,
  constresourcestring,
  constwstring,
  constguid,
  constwresourcestring,
};

// The bytes of a set constant.
inline constexpr int32_t const_set_size = 32;
using tconstsetbytes = std::array<uint8_t, const_set_size>;

// The value of a constant, by kind: constord holds ord_value, constpointer
// pointer_value, the other kinds data (owned by the constant symbol):
//   conststring, constresourcestring: length + 1 characters, the last 0;
//   constreal: a double; constset: tconstsetbytes; constguid: a tguid;
//   constwstring, constwresourcestring: a tcompilerwidestring.
// The length is set only for the string kinds (characters or code units).
struct tconstvalue {
  Tconstexprint ord_value;
  uint32_t pointer_value = 0;
  void* data = nullptr;
  int32_t length = 0;
};

// Whether two values of a constant kind are equal: constnone and constnil
// always; ordinals, pointers and the bytes of strings, reals, sets and
// GUIDs compared; wide strings unit by unit; unknown kinds never.
bool const_values_equal(tconsttyp kind, const tconstvalue& value1, const tconstvalue& value2);

class tconstsym : public tstoredsym {
public:
  tconstsym(ctor_sym_create_ordinal, std::string_view name, tconsttyp kind, Tconstexprint value,
            tdef* type);
  tconstsym(ctor_sym_create_ordinal_pointer, std::string_view name, tconsttyp kind,
            uint32_t value, tdef* type);
  // For reals, sets and GUIDs: the 8, 32 or 16 bytes at `data` are copied
  // (other kinds keep no data).
  tconstsym(ctor_sym_create_with_data, std::string_view name, tconsttyp kind, const void* data,
            tdef* type);
  // The characters are copied.  Without a type the type is the shared
  // array of ansichar of that length.
  tconstsym(ctor_sym_create_text, std::string_view name, tconsttyp kind,
            std::string_view characters, tdef* type);
  // The wide string is copied; the type is the shared array of widechar
  // of its length.
  tconstsym(ctor_sym_create_wide_text, std::string_view name, tconsttyp kind,
            const tcompilerwidestring* text);
  // Kind constnone: a constant of a generic parameter whose value is not
  // known yet.
  tconstsym(ctor_sym_create_unknown_value, std::string_view name, tdef* type);
  // Entry 23; an unknown kind is fatal message 10016.
  tconstsym(ctor_sym_load, Tcompilerppufile& ppufile);
  // Frees the value's data by kind.
  ~tconstsym() override;

  // The type (not for a wide string, whose type is rebuilt on loading);
  // internal error 2015120802 for constnone and unknown kinds.
  void encode_references() override;
  // Internal error 2015120801 for constnone and unknown kinds.
  void resolve_references() override;
  // Internal error 13 for a kind that cannot be stored.
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // The value by kind; each only for its kinds.
  std::string_view text_value() const;
  double real_value() const;
  const tconstsetbytes& set_value() const;
  const tguid& guid_value() const;
  const tcompilerwidestring* wide_value() const;

  tdef* const_type = nullptr;
  tderef const_type_ref;
  tconsttyp const_kind = constnone;
  tconstvalue value;

private:
  void free_value_data();
};

// ---------------------------------------------------------------------------
// Enumeration values

class tenumsym : public tstoredsym {
public:
  tenumsym(ctor_sym_create, std::string_view name, tdef* enumeration, int32_t value);
  // Entry 24: the enumeration's reference, then the value.
  tenumsym(ctor_sym_load, Tcompilerppufile& ppufile);

  void encode_references() override;
  void resolve_references() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  int32_t enum_value = 0;
  tdef* enum_def = nullptr;
  tderef enum_def_ref;
};

// ---------------------------------------------------------------------------
// Type names

class ttypesym : public tstoredsym {
public:
  // Becomes the definition's type symbol when it has none and is not the
  // error type.
  ttypesym(ctor_sym_create, std::string_view name, tdef* definition);
  // Entry 20: the definition's reference, then the pretty name.
  ttypesym(ctor_sym_load, Tcompilerppufile& ppufile);

  // The pretty name when there is one.
  std::string display_name() const override;
  tdef* symbol_type() const override { return type_def; }
  void encode_references() override;
  void resolve_references() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  tdef* type_def = nullptr;
  tderef type_def_ref;
  std::string pretty_name;  // shown in messages instead of the name
};

// ---------------------------------------------------------------------------
// Intrinsic routines

class tsyssym : public tstoredsym {
public:
  // Entered into the intrinsic index; internal error 2016060303 when the
  // number is there already.
  tsyssym(ctor_sym_create, std::string_view name, int32_t number);
  // Entry 31; internal error 2016060304 when the number is in the index.
  tsyssym(ctor_sym_load, Tcompilerppufile& ppufile);
  // Leaves the index, so that it never holds a freed symbol.
  ~tsyssym() override;

  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // The intrinsic symbol of that number; nil when none.
  static tsyssym* lookup_intrinsic(int32_t number);

  int32_t intrinsic_number = 0;  // a tinlinenumber
};

// The index of intrinsic symbols by the decimal text of their number;
// made by the global init procedure (or on first use) and freed by the
// done procedure.  Does not own the symbols.
extern TZEHashObjectList* intrinsic_symbol_index;

// ---------------------------------------------------------------------------
// Macros and compile-time variables

class tmacro : public tstoredsym {
public:
  // No owner, all flags false, no value.
  explicit tmacro(std::string_view name);
  // Entry 35: defined, compile-time variable, the value; a loaded macro is
  // unused and has no has_value mark.
  tmacro(ctor_sym_load, Tcompilerppufile& ppufile);

  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // Room for a value of that length; answers the buffer.
  char* allocate_value(int32_t length);
  void clear_value();
  // The value as text.
  std::string_view value_text() const {
    return std::string_view(value_bytes.data(), static_cast<std::size_t>(value_length));
  }
  // A new macro with the same declared name, flags and value; the caller
  // owns it.
  tmacro* duplicate() const;

  bool is_defined = false;
  bool is_compile_time_variable = false;  // not substituted as text
  bool has_value = false;  // a definition gave the macro a value; not stored
  bool is_used = false;
  std::vector<char> value_bytes;
  int32_t value_length = 0;
};

// ---------------------------------------------------------------------------
// Class-reference variables.  They start empty; the target's
// initialisation installs its subclasses, and init_symconstsym fills any
// left empty with the classes of this unit.

using tconstsymclass = TClassObject<
    tconstsym,
    TClassCtor<ctor_sym_create_ordinal, tconstsym, std::string_view, tconsttyp, Tconstexprint,
               tdef*>,
    TClassCtor<ctor_sym_create_ordinal_pointer, tconstsym, std::string_view, tconsttyp, uint32_t,
               tdef*>,
    TClassCtor<ctor_sym_create_with_data, tconstsym, std::string_view, tconsttyp, const void*,
               tdef*>,
    TClassCtor<ctor_sym_create_text, tconstsym, std::string_view, tconsttyp, std::string_view,
               tdef*>,
    TClassCtor<ctor_sym_create_wide_text, tconstsym, std::string_view, tconsttyp,
               const tcompilerwidestring*>,
    TClassCtor<ctor_sym_create_unknown_value, tconstsym, std::string_view, tdef*>,
    TClassCtor<ctor_sym_load, tconstsym, Tcompilerppufile&>>;
using tenumsymclass =
    TClassObject<tenumsym, TClassCtor<ctor_sym_create, tenumsym, std::string_view, tdef*, int32_t>,
                 TClassCtor<ctor_sym_load, tenumsym, Tcompilerppufile&>>;
using ttypesymclass =
    TClassObject<ttypesym, TClassCtor<ctor_sym_create, ttypesym, std::string_view, tdef*>,
                 TClassCtor<ctor_sym_load, ttypesym, Tcompilerppufile&>>;
using tsyssymclass =
    TClassObject<tsyssym, TClassCtor<ctor_sym_create, tsyssym, std::string_view, int32_t>,
                 TClassCtor<ctor_sym_load, tsyssym, Tcompilerppufile&>>;

extern const tconstsymclass* cconstsym;
extern const tenumsymclass* cenumsym;
extern const ttypesymclass* ctypesym;
extern const tsyssymclass* csyssym;

extern const TClassOf<tconstsym, tconstsymclass> tconstsym_class;
extern const TClassOf<tenumsym, tenumsymclass> tenumsym_class;
extern const TClassOf<ttypesym, ttypesymclass> ttypesym_class;
extern const TClassOf<tsyssym, tsyssymclass> tsyssym_class;

// Start-up of these symbol classes (runs once; later calls do nothing):
// fills the class-reference variables still empty, installs the loaders of
// entries 20, 23, 24, 31 and 35 in sym_entry_loaders, and registers the
// init and done procedures of the intrinsic index.  init_symvar runs it.
void init_symconstsym();

#endif
