#ifndef ZEK_OPTIMIZE_WPODEADCODE_H
#define ZEK_OPTIMIZE_WPODEADCODE_H

// Symbol liveness: the names of the code symbols that survived in the
// program linked with smart linking, kept in the feedback-file section
// "live_symbols".  A later run treats a routine whose assembler name and
// alias names are all missing as dropped.

#include <cstdint>
#include <string>

#include "base/chashlists.h"
#include "optimize/wpo.h"

// Holds the set of live names, reads and writes the section and answers the
// query.
class twpodeadcodeinfo : public twpodeadcodehandler {
public:
  explicit twpodeadcodeinfo(ctor_wpo_component_create tag) : twpodeadcodehandler(tag) {}

  void read_feedback_section(twposectionreaderintf& reader) override;
  void write_feedback_section(twposectionwriterintf& writer) override;
  // Exact, case-sensitive.
  bool is_symbol_live(const std::string& name) const override;

  void add_live_symbol(const std::string& name);
  const TViHashList& live_symbols() const { return live_symbols_; }

private:
  TViHashList live_symbols_;
};

// Gathers the set by running an nm-style symbol lister over a copy of the
// linked module that carries a symbol table of its functions, and keeping
// the names of its code symbols.
class twpodeadcodeinfofromexternallinker : public twpodeadcodeinfo {
public:
  explicit twpodeadcodeinfofromexternallinker(ctor_wpo_component_create tag)
      : twpodeadcodeinfo(tag) {}

  void gather_from_program() override;
  // The same for the linked module of that file name.
  void gather_from_module(const std::string& program);

  // Looks for the lister: LLVM's ("llvm-nm" with the -XlS suffix, plain,
  // then under its versioned names, newest first), then "gnm" and "nm";
  // all of them in the utilities folder (-FD) first, then in the
  // compiler's folder and along "PATH".  The names searched first and
  // last, with the tool prefix and the host's executable extension.
  static bool find_lister(std::string& first_searched, std::string& searched,
                          std::string& found_path);

  // Looks for the lister of that name (with the tool prefix and the host's
  // executable extension) in the utilities folder (-FD), then in the
  // compiler's folder and along "PATH".
  static bool find_tool(const std::string& tool_name, std::string& searched_name,
                        std::string& found_path);

  // Reads a listing: the columns come from its first line (the type letter
  // after the first space, the name two further), a "T" or "t" line adds
  // its name.  False after error 12016, which names `lister` for a fault
  // in the first line and "nm" for a later short line; the names read
  // before the fault stay.
  bool read_listing(std::istream& listing, const std::string& lister);

  // The 1-based character positions of the type letter and the name, as
  // found in the first line of the last listing read.
  int32_t type_column() const { return type_column_; }
  int32_t name_column() const { return name_column_; }

private:
  // One listing line; false after error 12016.
  bool nm_line(const std::string& line);

  int32_t type_column_ = 0;
  int32_t name_column_ = 0;
};

// The class objects.  The registered one is the gathering subclass.
class twpodeadcodeinfoclass : public TClassOf<twpodeadcodeinfo, twpocomponentbaseclass> {
public:
  twpotype component_kind() const override { return wpo_live_symbol_information; }
  twpoptimizerswitches switches_it_collects_for() const override;
  twpoptimizerswitches switches_it_serves() const override;
  std::string feedback_section_name() const override { return "live_symbols"; }
  // Errors 12014 or 12018 when linking or smart linking is off.
  void validate_options() const override;
};

class twpodeadcodeinfofromexternallinkerclass
    : public TClassOf<twpodeadcodeinfofromexternallinker, twpocomponentbaseclass> {
public:
  twpotype component_kind() const override { return wpo_live_symbol_information; }
  twpoptimizerswitches switches_it_collects_for() const override;
  twpoptimizerswitches switches_it_serves() const override;
  std::string feedback_section_name() const override { return "live_symbols"; }
  // The checks of the base, then error 12013 when symbols are stripped.
  void validate_options() const override;
};

extern const twpodeadcodeinfoclass twpodeadcodeinfo_class;
extern const twpodeadcodeinfofromexternallinkerclass twpodeadcodeinfofromexternallinker_class;

#endif
