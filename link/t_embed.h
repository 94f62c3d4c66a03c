#ifndef ZEK_LINK_T_EMBED_H
#define ZEK_LINK_T_EMBED_H

// The linker of the embedded WebAssembly target: "wasm-ld" links libraries
// only (a program gives error 9018), always without an entry and with
// undefined symbols left as imports.

#include <string>

#include "link/link.h"

class TLinkerEmbedded_Wasm : public TExternalLinker {
public:
  explicit TLinkerEmbedded_Wasm(ctor_linker_create = {});
  void init_command_templates() override;
  bool link_library() override;
};

// Registers the embedded target's linker.
void register_embedded_linker();

#endif
