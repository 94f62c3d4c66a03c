#ifndef ZEK_OBJECTS_ASMREG_H
#define ZEK_OBJECTS_ASMREG_H

// The assembler registry and driver: the description of every assembler,
// kept in the target registry, and the class that writes its output; the
// base class of the assemblers, the one entry point the module end calls,
// and the names of the files of one object per smart-linking unit.  The
// WebAssembly assemblers register themselves at start-up.

#include <array>
#include <cstdint>
#include <string>

#include "asmlists/aasmtai.h"
#include "base/classref.h"
#include "base/targetreg.h"

class TAssembler;

struct ctor_assembler_create {};

// The class reference of the assemblers: its create makes an assembler of
// the registered class for a description and a smart flag.
class TAssemblerClass
    : public TClassObject<TAssembler,
                          TClassCtor<ctor_assembler_create, TAssembler, const tasminfo*, bool>> {};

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

// The base of every assembler, made for one call of run_target_assembler.
// It takes the current module's file names when it is made.
class TAssembler {
public:
  // Empties the list of smart-linking object files.
  TAssembler(ctor_assembler_create, const tasminfo* info, bool smart_files);
  virtual ~TAssembler() = default;
  TAssembler(const TAssembler&) = delete;
  TAssembler& operator=(const TAssembler&) = delete;

  // Makes the module's object file or files; abstract here.
  virtual void produce_object_file();

  const tasminfo* description;
  std::string output_directory;
  std::string module_name;  // lower case, at most 255 characters
  std::string asm_file_name;
  std::string object_file_name;
  // The unit file's name when the module has an output directory, else
  // empty.
  std::string unit_file_name;
  std::string smartlink_prefix;  // at most 255 characters
  bool smart;
  int32_t smart_file_count = 0;
  int32_t smart_header_count = 0;
};

// The most smart-linking files one run may write.
inline constexpr int32_t max_smartlink_files = 999999;

// Counts the next smart-linking file (fatal 8000 past 999999) and gives the
// assembler the assembler and object file names of it, prefix + header
// count + "s", "h" or "t" + file count, in the output directory; the
// object file name goes to the head of the smart-linking object files.
void smartlink_file_name(TAssembler& assembler, TCutPlace kind);

// Makes the current module's object file with the selected assembler; with
// smart, one object file per smart-linking unit.  Fatal 8001 when the
// selected assembler has no class.  Called once or twice at the end of
// every module.
void run_target_assembler(bool smart);

#endif
