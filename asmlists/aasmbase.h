#ifndef ZEK_ASMLISTS_AASMBASE_H
#define ZEK_ASMLISTS_AASMBASE_H

// Assembler symbols and labels.  So far the numbered label that a
// module's assembler data makes and whose name the label symbols read, and
// the named symbol of a data item.

#include <cstdint>
#include <string>
#include <utility>

class tdef;

// How a symbol is bound: defined here and seen only in its own object file
// (AB_LOCAL), by the linker everywhere (AB_GLOBAL) or only inside the
// linked module (AB_PRIVATE_EXTERN); defined elsewhere (AB_EXTERNAL); the
// indirect binds name a symbol whose name ends in "$indirect".  Stored as
// one byte in unit files.
enum TAsmsymbind : uint8_t {
  AB_NONE,
  AB_EXTERNAL,
  AB_COMMON,
  AB_LOCAL,
  AB_GLOBAL,
  AB_WEAK_EXTERNAL,
  AB_PRIVATE_EXTERN,
  AB_LAZY,
  AB_IMPORT,
  AB_TEMP,
  AB_INDIRECT,
  AB_EXTERNAL_INDIRECT,
  AB_WEAK
};
// What a symbol names.
enum TAsmsymtype : uint8_t { AT_DATA, AT_FUNCTION };

// A named symbol of the assembler output.
class TAsmSymbol {
public:
  TAsmSymbol(std::string symbol_name, TAsmsymbind symbol_bind, TAsmsymtype symbol_type, tdef* def)
      : name(std::move(symbol_name)), bind(symbol_bind), typ(symbol_type), definition(def) {}
  std::string name;
  TAsmsymbind bind;
  TAsmsymtype typ;
  tdef* definition;  // the type of the data named; not owned
};

// A numbered assembler label: a symbol local to its object file.
class TAsmLabel : public TAsmSymbol {
public:
  explicit TAsmLabel(std::string label_name)
      : TAsmSymbol(std::move(label_name), AB_LOCAL, AT_DATA, nullptr) {}
};

#endif
