#ifndef ZEK_ASMLISTS_AASMBASE_H
#define ZEK_ASMLISTS_AASMBASE_H

// Assembler symbols and labels.  So far only the numbered label that a
// module's assembler data makes and whose name the label symbols read.

#include <string>
#include <utility>

// A numbered assembler label.
class TAsmLabel {
public:
  explicit TAsmLabel(std::string label_name) : name(std::move(label_name)) {}
  std::string name;
};

#endif
