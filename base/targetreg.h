#ifndef ZEK_BASE_TARGETREG_H
#define ZEK_BASE_TARGETREG_H

// The target registry: the descriptions of targets, assemblers, archivers,
// resource formats and debug-information formats that the units providing
// them register at start-up, the selection of the current target (copied
// into the target_* globals that the whole compiler reads), the host
// description, the parsers of comma-separated switch lists, and the target
// triple handed to external LLVM-based tools.  The registrations
// themselves run from the driver (driver/systems.h), which also defines
// the switch-list parsers: the target switches define and undefine macros.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/classref.h"
#include "base/globals.h"
#include "base/settypes.h"
#include "base/systeminfo.h"

// ---------------------------------------------------------------------------
// Flags of the assembler and resource descriptions

enum tasmflags : uint8_t {
  af_none,
  af_outputbinary,
  af_needar,
  af_smartlink_sections,
  af_labelprefix_only_inside_procedure,
  af_supports_dwarf,
  af_no_debug,
  af_stabs_use_function_absolute_addresses,
  af_no_stabs,
  af_llvm,
  af_supports_hlcfi,
  af_count
};
using tasmflagset = tenumset<tasmflags, 16>;
static_assert(af_supports_hlcfi == 10, "stored values");

enum tresinfoflags : uint8_t {
  res_external_file,
  res_arch_in_file_name,
  res_single_file,
  res_no_compile,
  res_flags_count
};
using tresinfoflagset = tenumset<tresinfoflags, 8>;

// ---------------------------------------------------------------------------
// Description records of the tools and formats (the system description,
// tsysteminfo, is in base/systeminfo.h).  Text fields hold at most the
// length noted; longer texts are cut when a record is registered.

struct tasminfo {
  tasm id = as_none;
  std::string id_text;  // 17: the name given to the assembler option, upper case
  std::string program;  // 16
  std::string command;  // 154: argument template ("$OBJ", "$ASM", "$EXTRAOPT" ...)
  tsystemset supported_targets;  // system_none in the set: every target
  tasmflagset flags;
  std::string label_prefix;       // 3
  int32_t max_symbol_length = 0;  // -1: no limit
  std::string comment;            // 3: start of a line comment
  char dollar_sign = '\0';        // stands for "$" in symbol names
};

struct tarinfo {
  tar id = ar_none;
  std::string add_file_prefix;  // 10: put before each file name
  std::string create_command;   // 60: for a new library; empty = the archive command
  std::string archive_command;  // 60: "$LIB", "$FILES", "$SCRIPT" ...
  std::string finish_command;   // 11: run after archiving; empty = none
};

// Resource-file compilers are created through a class reference; the base
// class itself cannot be created (its constructor reports the
// abstract-method error).
struct ctor_resource_file_create {};

class TAbstractResourceFile {
public:
  TAbstractResourceFile(ctor_resource_file_create, const std::string& file_name);
  virtual ~TAbstractResourceFile() = default;

protected:
  // For subclasses, which replace the constructor.
  TAbstractResourceFile() = default;
};

using TAbstractResourceFileClass =
    TClassObject<TAbstractResourceFile,
                 TClassCtor<ctor_resource_file_create, TAbstractResourceFile, const std::string&>>;
extern const TAbstractResourceFileClass& abstract_resource_file_class;

struct tresinfo {
  tres id = res_none;
  std::string compiler_program;  // 10
  std::string compiler_command;  // 50
  std::string rc_program;        // 10
  std::string rc_command;        // 50
  const TAbstractResourceFileClass* resource_file_class = nullptr;
  tresinfoflagset flags;
};

struct tdbginfo {
  tdbg id = dbg_none;
  std::string id_text;  // 12
};

// ---------------------------------------------------------------------------
// The registries: one slot per id, empty when nothing is registered.  They
// own their records.

extern std::array<std::unique_ptr<tsysteminfo>, system_count> registered_targets;
extern std::array<std::unique_ptr<tasminfo>, as_count> registered_assemblers;
extern std::array<std::unique_ptr<tarinfo>, ar_count> registered_archivers;
extern std::array<std::unique_ptr<tresinfo>, res_count> registered_resources;
extern std::array<std::unique_ptr<tdbginfo>, dbg_count> registered_debug_formats;

// ---------------------------------------------------------------------------
// The current target, filled by set_target

// target_info, the current target's description, is declared in
// base/systeminfo.h.
extern tasminfo target_asm;
extern tarinfo target_ar;
extern tresinfo target_res;
extern tdbginfo target_dbg;
extern tsystemcpu target_cpu;
extern std::string target_cpu_name;   // 14
extern std::string target_os_name;    // 14: the short name in lower case
extern std::string target_full_name;  // 28: cpu name + "-" + os name
// The subtarget named on the command line (-t), lower case; empty when none.
extern std::string subtarget_name;
// source_info, the host's description, is declared in base/systeminfo.h.

// Processor names by tsystemcpu (the empty name for cpu_no).
extern const char* const system_cpu_names[system_cpu_count];

// ---------------------------------------------------------------------------
// Registration and selection

// Store a copy under the record's id.  A second registration of a target
// or archiver prints a warning line on standard output and replaces the
// first record.
void add_target_description(const tsysteminfo& info);
void add_archiver_description(const tarinfo& info);
// Overwrites without warning; the record gets the class.
void add_resource_description(const tresinfo& info, const TAbstractResourceFileClass* resource_class);

// False when the target is not registered; otherwise copies its record
// into target_info, selects its assembler, archiver, resource and debug
// formats and sets the processor and name globals.
bool set_target(tsystem system);
// True when registered and serving the current target (or every target).
bool set_target_asm(tasm id);
bool set_target_ar(tar id);
// An unregistered format clears target_res.
bool set_target_res(tres id);
bool set_target_dbg(tdbg id);

// The registered target whose short name matches without regard to case.
tsystem find_system_by_string(const std::string& text);
// The registered assembler (debug format) whose id_text equals the
// upper-cased text.
tasm find_asm_by_string(const std::string& text);
tdbg find_dbg_by_string(const std::string& text);

// Registers the host; a second registration prints a warning line.
void set_source_info(const tsysteminfo& info);
// set_target, and the target becomes the host description when no host
// was registered.
bool default_target(tsystem system);

// The unit's start: empty current and host descriptions, no host
// registered.  Its end frees every registered record and clears the
// current and host descriptions.
void init_systems();
void done_systems();

// ---------------------------------------------------------------------------
// Switch-string parsers, defined by the driver.  Each handles the whole
// comma-separated list even after a bad item, so every good item takes
// effect, and answers false when an item was bad.

// Names PROC, LOOP, JUMP, CONSTMIN ... RECORDMAX with "=value"; merged into
// the record only when every name was known.
bool parse_alignment_settings(const std::string& text, talignmentinfo& alignment);
// Items are switch names, "NO" in front clears.
bool parse_optimizer_switch_list(const std::string& text, toptimizerswitches& switches);
// "ALL" sets or clears all three.
bool parse_wpo_switch_list(const std::string& text, twpoptimizerswitches& switches);
bool parse_debug_switch_list(const std::string& text, tdebugswitches& switches);
// Items are switch names, a trailing "-" clears, "=value" gives a value.
// global_context: the list comes from the command line, not a directive.
bool parse_target_switch_list(const std::string& text, ttargetswitches& switches,
                              bool global_context);

// ---------------------------------------------------------------------------
// Target triple for external tools

// Always "wasm32".
std::string target_triple_cpu_part();
// Processor, operating-system part and suffix of target_info's system:
// "wasm32-none-elf" for the embedded target, "wasm32-unknown" otherwise.
std::string make_target_triple();

#endif
