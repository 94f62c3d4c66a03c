#ifndef ZEK_LINK_RESFILES_H
#define ZEK_LINK_RESFILES_H

// Resource files: at the end of every module its resource files are
// compiled (a resource script, by the script compiler) or copied (a compiled
// resource) into the output directory; at the end of a program or library
// the compiled resources of all modules are listed in one list file and
// converted into the program's resource object.  A tool that is missing or
// fails switches the compilation into no-link mode and its command goes to
// the assemble-and-link script instead (modules/script.h).
//
// build_module_resources and link_module_resources are declared in
// link/link.h, where the parser reaches them.

#include <cstdint>
#include <memory>
#include <string>

#include "base/targetreg.h"

class TScript;

// What a tool run makes: a compiled resource file (the script compiler) or
// an object file (the converter).
enum tresoutput : uint8_t { roRES, roOBJ };

// One resource file and the tools that work on it.
class tresourcefile : public TAbstractResourceFile {
public:
  tresourcefile(ctor_resource_file_create, const std::string& name);

  // The command line for the tool making that output; writes_object tells
  // whether the command writes the object file itself.
  virtual std::string compiler_parameter_line(tresoutput output, const std::string& output_name,
                                              const std::string& include_dir,
                                              bool& writes_object);
  // Finds and runs the tool; true when it ran and succeeded.  Otherwise,
  // in no-link mode, its command is queued on the assemble-and-link script.
  virtual bool run_resource_compiler(tresoutput output, const std::string& output_name);
  virtual void after_compile_hook() {}
  virtual bool already_compiled(const std::string& name);
  virtual void take_compiled_file(const std::string& name);
  virtual void close_collection();

  std::string resource_file_name;
};

// The resource files of the WASI targets, in the 32-bit Windows format.
class TWinLikeResourceFile : public tresourcefile {
public:
  TWinLikeResourceFile(ctor_resource_file_create, const std::string& name);
  ~TWinLikeResourceFile() override;

  std::string compiler_parameter_line(tresoutput output, const std::string& output_name,
                                      const std::string& include_dir,
                                      bool& writes_object) override;
  // After a successful conversion the list file is deleted.
  bool run_resource_compiler(tresoutput output, const std::string& output_name) override;
  // By the extension (the target's compiled-resource extension, ".lfm",
  // ".dfm", ".xfm", ".fmx", ".tlb") or by the empty resource entry that
  // opens a 32-bit Windows resource file.
  bool already_compiled(const std::string& name) override;
  // Appends the name to the list file, made on first use.
  void take_compiled_file(const std::string& name) override;
  // Writes the list file and converts the collected files into the
  // resource object; nothing when no file was collected.
  void close_collection() override;

  std::unique_ptr<TScript> collection;
  std::string list_file_name;
  int32_t collected_count = 0;
};

// The class registered with the WASI targets' resource format.
extern const TAbstractResourceFileClass& winlike_resource_file_class;

// "--include" and the like take the host's short form of the path with
// every directory separator turned into "/", quoted.
std::string slash_separated_quoted_name(const std::string& name);

// Internal error: the target's resource-file class is not one of these.
inline constexpr int32_t ie_resource_file_class = 2026121413;

#endif
