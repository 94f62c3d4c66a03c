#ifndef ZEK_WASM_AASMCPU_H
#define ZEK_WASM_AASMCPU_H

// The WebAssembly instruction and directive items.  The compiler's start
// and end call the table set-up and release; WebAssembly instructions need
// no tables, so both do nothing.

#include <cstdint>
#include <string>

#include "asmlists/aasmtai.h"

void init_instruction_tables();
void done_instruction_tables();

// What an export or import names: a function, a table, the memory or a
// global.
enum TImpExpType : uint8_t { ie_Func, ie_Table, ie_Memory, ie_Global };

// Exports the entity named `internal_name` under `export_name`; kept in a
// module's al_exports list.
class tai_export_name : public tai {
public:
  tai_export_name(std::string exported, std::string internal, TImpExpType what)
      : tai(ait_export_name),
        export_name(std::move(exported)),
        internal_name(std::move(internal)),
        export_kind(what) {}
  TLinkedListItem* make_copy() const override;

  std::string export_name;
  std::string internal_name;
  TImpExpType export_kind;

protected:
  tai_export_name(const tai_export_name&) = default;
};

#endif
