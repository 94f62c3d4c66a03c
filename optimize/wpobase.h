#ifndef ZEK_OPTIMIZE_WPOBASE_H
#define ZEK_OPTIMIZE_WPOBASE_H

// What one module tells the whole-program optimiser: the classes it
// instantiates, may instantiate through a class reference, or of which it
// creates class-reference values, and which class-table slots it calls.
// The module owns one such object while it is compiled.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class tdef;
class tobjectdef;
class tprocdef;

class tunitwpoinfobase {
public:
  virtual ~tunitwpoinfobase() = default;

  void note_class_instantiated(tobjectdef* klass);
  void note_class_maybe_instantiated(tobjectdef* klass);
  void note_class_reference_instantiated(tobjectdef* klass);
  // Records that the class-table slot is called.  The record of a class is
  // keyed by its class-table label and made on first use with room for
  // all of the class's class-table entries; a slot beyond them widens it.
  void note_vmt_slot_called(tobjectdef* klass, int32_t slot);

  // Whether the slot of the class-table label was noted as called.
  bool vmt_slot_called(const std::string& vmt_label, int32_t slot) const;

  std::vector<tobjectdef*> created_classes;
  std::vector<tobjectdef*> maybe_created_classes;
  std::vector<tobjectdef*> created_class_references;
  std::map<std::string, std::vector<bool>> called_vmt_slots;
};

// ---------------------------------------------------------------------------
// The whole-program information manager

class twpocomponentbase;
class twpocomponentbaseclass;
class twpodevirtualisationhandler;
class twpodeadcodehandler;
class twpofilereader;
class twpofilewriter;

// The kinds of whole-program information; each kind is answered by at most
// one component at a time.
enum twpotype : uint8_t {
  wpo_devirtualization_context_insensitive,
  wpo_live_symbol_information,
  wpo_type_count
};

// What the compile of a module asks of whole-program optimisation, and the
// registry of components with the feedback files they are read from and
// written to.  Without any component every query answers that nothing is
// to be optimised.
class twpoinfomanagerbase {
public:
  twpoinfomanagerbase();
  virtual ~twpoinfomanagerbase();
  twpoinfomanagerbase(const twpoinfomanagerbase&) = delete;
  twpoinfomanagerbase& operator=(const twpoinfomanagerbase&) = delete;

  // Registers a component class under its feedback-file section name; the
  // registration order is also the order of the sections written.
  void register_component(const twpocomponentbaseclass& component_class);
  // The registered class of that section name (exact match), nil when none.
  const twpocomponentbaseclass* component_class_for_section(const std::string& name) const;
  int32_t component_class_count() const;
  const twpocomponentbaseclass& component_class_at(int32_t index) const;

  // The feedback file read at start-up: fatal 12000 unless it names an
  // existing file that is no directory.
  void set_feedback_input(const std::string& file_name);
  // The feedback file written after linking.
  void set_feedback_output(const std::string& file_name);
  twpofilereader* feedback_reader() const { return feedback_reader_.get(); }
  twpofilewriter* feedback_writer() const { return feedback_writer_.get(); }

  // Checks the whole-program options of the command line against the
  // feedback files and reads the input file.
  void start_and_check();
  // After a program or library is linked: lets every component that
  // gathers for the gather set collect from the program and writes the
  // output file.  Nothing without an output file.
  void extract_and_write_feedback();

  // The component answering queries about that kind, nil when none.
  twpocomponentbase* active_component(twpotype kind) const;
  // Makes the component (owned from now on) the one of its kind, freeing
  // the one held before.
  void set_active_component(twpotype kind, twpocomponentbase* component);
  twpodevirtualisationhandler* devirtualisation_component() const;
  twpodeadcodehandler* dead_code_component() const;

  // True, with the routine's assembler name in `name`, when call
  // devirtualisation is in use and a call of the virtual routine on a value
  // of the class (or class-reference) type can go directly to that routine.
  virtual bool devirtualised_call_target(tdef* object_type, tprocdef* routine,
                                         std::string& name) const;
  // True, with the symbol's name in `name`, when class-table optimisation
  // is in use and another symbol goes into the class table's slot of the
  // routine.
  virtual bool optimised_vmt_entry_target(tobjectdef* klass, tprocdef* routine,
                                          std::string& name) const;
  // Whether the symbol of that assembler name survived the linking of the
  // earlier run: false only when symbol liveness is in use and says so.
  virtual bool symbol_survives(const std::string& assembler_name) const;

  // Whether class instantiations and virtual calls seen in the routine
  // being compiled are to be noted: true outside routines, in inline
  // routines, and when the routine's assembler name or an alias survives.
  bool current_routine_is_live() const;
  // Whether any alias name of the routine survives, in the aliases' order.
  bool routine_alias_survives(const tprocdef* routine) const;

private:
  std::vector<const twpocomponentbaseclass*> component_classes_;
  std::unique_ptr<twpofilereader> feedback_reader_;
  std::unique_ptr<twpofilewriter> feedback_writer_;
  std::array<std::unique_ptr<twpocomponentbase>, wpo_type_count> active_components_;
};

// The manager of the compile, made by start_whole_program_optimisation; the
// only subclass of twpoinfomanagerbase.
class twpoinfomanager : public twpoinfomanagerbase {
public:
  bool devirtualised_call_target(tdef* object_type, tprocdef* routine,
                                 std::string& name) const override;
  bool optimised_vmt_entry_target(tobjectdef* klass, tprocdef* routine,
                                  std::string& name) const override;
  bool symbol_survives(const std::string& assembler_name) const override;
};

// The whole-program optimisation manager of the compile; nil while there
// is none, and then every routine is live, no call has a direct target and
// every symbol survives (callers test for nil before asking).
extern twpoinfomanagerbase* wpo_manager;

#endif
