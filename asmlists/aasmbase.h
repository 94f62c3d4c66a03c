#ifndef ZEK_ASMLISTS_AASMBASE_H
#define ZEK_ASMLISTS_AASMBASE_H

// Assembler symbols and labels.  So far the numbered label that a
// module's assembler data makes and whose name the label symbols read, and
// the named symbol of a data item.

#include <cstdint>
#include <string>
#include <utility>

class tdef;

// A numbered assembler label.
class TAsmLabel {
public:
  explicit TAsmLabel(std::string label_name) : name(std::move(label_name)) {}
  std::string name;
};

// How far a symbol is seen: only in its own object file, or by the linker
// everywhere.
enum TAsmsymbind : uint8_t { AB_LOCAL, AB_GLOBAL };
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

#endif
