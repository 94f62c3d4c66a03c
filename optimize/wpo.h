#ifndef ZEK_OPTIMIZE_WPO_H
#define ZEK_OPTIMIZE_WPO_H

// Whole-program optimisation over two runs.  A gathering run (-OW with
// -FW) writes a feedback file after linking; a using run (-Ow with -Fw)
// reads it at start-up.  The feedback file is a text of lines: "#" starts a
// comment line, "%" a section header naming the section after any spaces,
// and every other line belongs to the section above it, whose component
// interprets it.  The manager (optimize/wpobase.h) holds the registered
// component classes, the reader and writer of the feedback files and the
// components read, which answer its queries.

#include <cstdint>
#include <fstream>
#include <string>

#include "base/classref.h"
#include "base/clists.h"
#include "base/globals.h"
#include "optimize/wpobase.h"

class tdef;
class tobjectdef;
class tprocdef;

// The description of each kind of information, used in messages.
const char* wpo_type_description(twpotype kind);

// ---------------------------------------------------------------------------
// Section interfaces: what a component sees of the reader and the writer.

class twposectionreaderintf {
public:
  // The next line of the section (comments skipped, empty lines kept);
  // false at the next section header or at the end of the file.
  virtual bool next_section_line(std::string& line) = 0;

protected:
  ~twposectionreaderintf() = default;
};

class twposectionwriterintf {
public:
  // Writes a section header: "% " and the name.
  virtual void start_section(const std::string& name) = 0;
  // Writes one line of the section as it is.
  virtual void write_section_line(const std::string& line) = 0;

protected:
  ~twposectionwriterintf() = default;
};

// ---------------------------------------------------------------------------
// Components

struct ctor_wpo_component_create {};

// One kind of whole-program information: read from its section of a
// feedback file, or gathered from the linked program and written.
class twpocomponentbase : public TZEObject {
public:
  explicit twpocomponentbase(ctor_wpo_component_create) {}

  // Loads the component from its section.
  virtual void read_feedback_section(twposectionreaderintf& reader);
  // Writes its section, header included.
  virtual void write_feedback_section(twposectionwriterintf& writer);
  // Builds its information from the compiled and linked program.
  virtual void gather_from_program();
};

// The class object of a component: creates instances and answers the class
// operations, which are asked of the registered class without an instance.
class twpocomponentbaseclass
    : public TClassObject<twpocomponentbase,
                          TClassCtor<ctor_wpo_component_create, twpocomponentbase>> {
public:
  // The kind of information the component carries.
  virtual twpotype component_kind() const;
  // The switches for which it gathers and writes information.
  virtual twpoptimizerswitches switches_it_collects_for() const;
  // The switches for which its information is used.
  virtual twpoptimizerswitches switches_it_serves() const;
  // Its section's name in the feedback file.
  virtual std::string feedback_section_name() const;
  // Checks that the options allow gathering (reports errors); nothing here.
  virtual void validate_options() const {}
};

// The component that answers devirtualisation queries.
class twpodevirtualisationhandler : public twpocomponentbase {
public:
  using twpocomponentbase::twpocomponentbase;

  // True, with the routine's assembler name in `name`, when a call of the
  // virtual routine on a value of the class or class-reference type
  // reaches one routine only in the whole program.
  virtual bool direct_routine_for_call(tdef* object_type, tprocdef* routine, std::string& name);
  // True, with the symbol's name in `name`, when another symbol goes into
  // the class table's slot of the routine.
  virtual bool direct_routine_for_vmt_slot(tobjectdef* klass, tprocdef* routine,
                                           std::string& name);
};

// The component that answers which symbols survived linking.
class twpodeadcodehandler : public twpocomponentbase {
public:
  using twpocomponentbase::twpocomponentbase;

  virtual bool is_symbol_live(const std::string& name) const;
};

// ---------------------------------------------------------------------------
// The feedback file

// Reads a feedback file and hands its sections to the components of the
// manager's registered classes.  Lines are kept whole, whatever their length.
class twpofilereader : public TZEObject, public twposectionreaderintf {
public:
  twpofilereader(const std::string& file_name, twpoinfomanagerbase& manager);

  // Reads the whole file (debug 12001 and 12002 around it); a content line
  // before the first header is error 12003 and ends the reading.
  void process_file();
  // The next line that is no comment; false at the end of the file.  An
  // empty line is returned as one.
  bool next_line(std::string& line);
  bool next_section_line(std::string& line) override;

  const std::string& file_name() const { return file_name_; }
  // The number of the last line read, comment lines counted.
  int32_t line_number() const { return line_number_; }

private:
  // Skips the rest of a section.
  void skip_section();

  std::string file_name_;
  int32_t line_number_ = 0;
  std::ifstream file_;
  std::string pushed_back_line_;
  bool has_pushed_back_line_ = false;
  twpoinfomanagerbase& manager_;
};

// Writes the sections of its components into a feedback file.
class twpofilewriter : public TZEObject, public twposectionwriterintf {
public:
  explicit twpofilewriter(const std::string& file_name);

  // The writer owns the component from now on.
  void add_component(twpocomponentbase* component);
  // Creates (truncates) the file and writes every component's section in
  // the order added.  Error 12019, and no file left behind, when the file
  // cannot be created or written; false then.
  bool write_file();
  void start_section(const std::string& name) override;
  void write_section_line(const std::string& line) override;

  const std::string& file_name() const { return file_name_; }

private:
  TZEObjectList components_;
  std::string file_name_;
  std::ofstream file_;
};

// ---------------------------------------------------------------------------
// Start and stop

// Makes the manager into wpo_manager, registers the component classes,
// opens the feedback files and checks the options; ECompilerAbort when an
// error was reported on the way.
void start_whole_program_optimisation();
// Frees the manager and empties both feedback file names.
void stop_whole_program_optimisation();

#endif
