#ifndef ZEK_MODULES_SCRIPT_H
#define ZEK_MODULES_SCRIPT_H

// Text files the compiler builds line by line for outside tools: the
// assemble-and-link script of no-link mode, the list files of the resource
// tools, and the module-definition file of a program or library.
//
// In no-link mode (the user's choice, or after a tool was missing or
// failed) the assembler and linker commands are queued on the one script
// current_asm_script instead of being run; at the end of the compilation a
// script that holds lines is written with its header and made executable:
//
//   current_asm_script->queue_link_command("wasm-ld", options, "hello.wasm");
//   ...
//   close_asm_script();   // 9020 "Closing script ...", then the file

#include <cstdint>
#include <string>

#include "base/clinkedlists.h"
#include "base/clists.h"

// A text file made of lines; the lines are written and taken out of the
// list by save_to_file.
struct ctor_script_create_executable {};
class TScript : public TZEObject {
public:
  // A plain text file under the name normalised for the host.
  explicit TScript(const std::string& name);
  // An executable script: the name's extension is replaced by the script
  // extension (the target's when linking on the target, else the host's),
  // or the extension is added when the name has none.
  TScript(ctor_script_create_executable, const std::string& name);
  ~TScript() override = default;
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  // An empty text is not added.
  void add_line(const std::string& text);
  void add_line_first(const std::string& text);
  bool has_no_lines() const { return lines.is_empty(); }
  // Creates (replaces) the file and writes every line followed by the
  // newline in force, taking the lines out of the list; an executable file
  // gets mode 0755.  When the file cannot be created or written, no file is
  // left, the lines stay, and EInOutError 101 is raised, its text naming
  // the file.
  virtual void save_to_file();

  std::string file_name;
  TCmdStrList lines;
  bool executable = false;
};

// The assemble-and-link script: its queue operations are given by the
// variant of the script type in force.
class TAsmScript : public TScript {
public:
  explicit TAsmScript(const std::string& name)
      : TScript(ctor_script_create_executable{}, name) {}

  // "echo Assembling" (when a file is named), the command with its
  // options, and the check of its exit code.
  virtual void queue_assemble_command(const std::string& command, const std::string& options,
                                      const std::string& file_name);
  // "echo Linking" (when an output is named), the command with its options
  // run with a line feed as the field separator, and the check of its exit
  // code.
  virtual void queue_link_command(const std::string& command, const std::string& options,
                                  const std::string& output_name);
  virtual void queue_delete_command(const std::string& file_name);
  virtual void queue_remove_directory_command(const std::string& directory_name);

  // Notes the script as a file the compile writes, so that it is refused
  // (fatal 11069) where the compile reads the same file: from the start in
  // no-link mode, else with the first command queued.
  void claim_file() const;
};

// The script for a Unix-like shell: names and commands are quoted for that
// shell, and the file starts with the shell line and the two exit routines.
class TAsmScriptUnix : public TAsmScript {
public:
  using TAsmScript::TAsmScript;

  void queue_assemble_command(const std::string& command, const std::string& options,
                              const std::string& file_name) override;
  void queue_link_command(const std::string& command, const std::string& options,
                          const std::string& output_name) override;
  void queue_delete_command(const std::string& file_name) override;
  void queue_remove_directory_command(const std::string& directory_name) override;
  void save_to_file() override;
};

// The script of the compilation; nil outside compiler start and end.
extern TAsmScript* current_asm_script;

// The variant for the script type in force (the target's when linking on
// the target, else the host's); internal error 2013112805 for a type that
// has none.
TAsmScript* create_asm_script(const std::string& name);
// current_asm_script := create_asm_script(name); an old one is freed.
void make_asm_script_instance(const std::string& name);
void free_asm_script_instance();
// When the script holds lines: message 9020 "Closing script" and the file.
// When it cannot be written, its lines are dropped and EInOutError passes.
void close_asm_script();

// The name normalised for the target when linking on the target, else for
// the host.
std::string fix_script_file_name(const std::string& name);

// ---------------------------------------------------------------------------
// The module-definition file

// The names a program or library exports, for tools that read them from a
// definition file.  Lines queued later come out first.  Unless it was asked
// for (-D) or nothing is linked, a written file is deleted again when the
// object is freed.
class tdeffile : public TZEObject {
public:
  // The name is cut to 255 characters.
  explicit tdeffile(const std::string& name);
  ~tdeffile() override;
  tdeffile(const tdeffile&) = delete;
  tdeffile& operator=(const tdeffile&) = delete;

  void queue_export_entry(const std::string& line);
  void queue_import_entry(const std::string& line);
  // No line was queued, or a description was set by its directive.
  bool has_no_entries() const;
  // Writes the import lines, then the export lines, each under its
  // heading; once only.  A file that cannot be created is not written (and
  // a later call tries again); no message is given.
  void write_definition_file();

  std::string file_name;
  bool is_empty = true;
  bool written = false;
  TCmdStrList export_lines;
  TCmdStrList import_lines;
};

// The definition file of the compilation; nil outside compiler start and
// end.
extern tdeffile* module_definition_file;

// Internal error: a script type without a script variant.
inline constexpr int32_t ie_script_type_without_variant = 2013112805;

#endif
