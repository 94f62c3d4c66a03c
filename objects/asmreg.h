#ifndef ZEK_OBJECTS_ASMREG_H
#define ZEK_OBJECTS_ASMREG_H

// The assembler registry: the description of every assembler, kept in the
// target registry, and the class that writes its output.  The WebAssembly
// assemblers register themselves at start-up.

#include <array>

#include "driver/systems.h"

// The class reference of the assembler writers; defined by the assembler
// driver.
class TAssemblerClass;

// One class per assembler id; nil when the id has no writer.
extern std::array<const TAssemblerClass*, as_count> assembler_classes;

// Stores a copy of the description under its id in the target registry
// (a second registration of an id prints a warning line on standard
// output and replaces the record) and the class beside it.
void add_assembler_class(const tasminfo& info, const TAssemblerClass* assembler_class);

// The registrations of the WebAssembly assemblers, in start-up order: the
// internal object writer first; after the targets the "wasa" and "wasm-as"
// text assemblers and "llvm-mc" for LLVM 11 to 17 and 18 or later.  Their
// writer classes follow with the writers themselves.
void register_internal_wasm_assembler();
void register_wasa_assembler();
void register_binaryen_assembler();
void register_llvm_mc_assemblers();

// Makes the current module's object file with the selected assembler; with
// smart, one object file per smart-linking unit.  Called once or twice at
// the end of every module.
void run_target_assembler(bool smart);

#endif
