#ifndef ZEK_OPTIMIZE_WPOBASE_H
#define ZEK_OPTIMIZE_WPOBASE_H

// What one module tells the whole-program optimiser: the classes it
// instantiates, may instantiate through a class reference, or of which it
// creates class-reference values, and which class-table slots it calls.
// The module owns one such object while it is compiled.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/chashlists.h"
#include "base/clists.h"
#include "base/cstores.h"
#include "symbols/symppu.h"

class tdef;
class tobjectdef;
class tprocdef;

// The called class-table slots of one class: one bit per slot.
class tcalledvmtentries : public TZEObject {
public:
  // A record with room for the class's entry_count slots, none called.
  tcalledvmtentries(tobjectdef* klass, int32_t entry_count);
  // The record as a unit file stores it: the class reference, the byte
  // count of the bit set and its bytes.  A count the rest of the entry
  // cannot hold is damage (the file's error flag is set, nothing sized).
  explicit tcalledvmtentries(Tcompilerppufile& file);

  void prepare_references();
  void resolve_references();
  void write_to_unit_file(Tcompilerppufile& file) const;

  tobjectdef* objdef = nullptr;
  tderef objdef_deref;
  tbitset called_slots;
};

// What one module tells the whole-program optimiser: the classes it
// instantiates, may instantiate through a class reference, or of which it
// creates class-reference values, and which class-table slots it calls.
// The module owns one such object while it is compiled.
class tunitwpoinfobase : public TZEObject {
public:
  tunitwpoinfobase() = default;
  ~tunitwpoinfobase() override;
  tunitwpoinfobase(const tunitwpoinfobase&) = delete;
  tunitwpoinfobase& operator=(const tunitwpoinfobase&) = delete;

  void note_class_instantiated(tobjectdef* klass);
  void note_class_maybe_instantiated(tobjectdef* klass);
  void note_class_reference_instantiated(tobjectdef* klass);
  // Records that the class-table slot is called.  The record of a class is
  // keyed by its class-table label and made on first use with room for
  // all of the class's class-table entries; a slot beyond them widens it.
  void note_vmt_slot_called(tobjectdef* klass, int32_t slot);
  // Clears the per-class marks that keep a class from being noted twice
  // in one module: the created mark of the first list, the class-reference
  // mark of the second, the maybe-created mark of the third.  Called when
  // the module's compile ends.
  void clear_registration_marks();

  // The record of the class-table label, nil when none.
  tcalledvmtentries* called_entries_of(const std::string& vmt_label) const;
  // Whether the slot of the class-table label was noted as called.
  bool vmt_slot_called(const std::string& vmt_label, int32_t slot) const;
  // The record at an index of called_vmt_entries.
  tcalledvmtentries* called_entries_at(int32_t index) const {
    return static_cast<tcalledvmtentries*>(called_vmt_entries.data_at(static_cast<uint64_t>(index)));
  }

  std::vector<tobjectdef*> created_classes;
  std::vector<tobjectdef*> classref_instantiated_classes;
  std::vector<tobjectdef*> maybe_created_classes;
  // Owns its records, keyed by the class table's assembler name.
  TViHashList called_vmt_entries;

protected:
  // Frees the records of called_vmt_entries and empties it.
  void free_called_entries();
};

// The record of a module as it is stored in its unit file (entry 83).
class tunitwpoinfo : public tunitwpoinfobase {
public:
  tunitwpoinfo() = default;
  ~tunitwpoinfo() override;

  // Reads the next entry of the unit file, which must be entry 83 (else
  // fatal 10014).  Without a gather switch the entry is skipped and the
  // record stays empty.  Counts the entry cannot hold set the file's
  // error flag; the caller checks it.
  static tunitwpoinfo* create_from_unit_file(Tcompilerppufile& file);

  // Before writing: every class becomes a stored reference.
  void prepare_references();
  void prepare_vmt_entry_references();
  // Writes the record and closes it as entry 83.
  void write_to_unit_file(Tcompilerppufile& file);
  // After loading (and on every later resolve of the module): the stored
  // references become classes again.  Only when gathering.
  void resolve_references();
  void resolve_vmt_entry_references();
  void free_stored_references();

  std::vector<tderef> created_class_derefs;
  std::vector<tderef> classref_instantiated_derefs;
  std::vector<tderef> maybe_created_derefs;
  // Not owning: the records in the order they are stored.  A record read
  // from a file belongs to the list until it is resolved into
  // called_vmt_entries.
  std::vector<tcalledvmtentries*> stored_vmt_entries;
  bool stored_entries_owned = false;
  // The lists above were made, by preparing the write or by loading.
  bool has_stored_references = false;
};

// The routine whole-program devirtualisation puts into class-table slots
// that are never called.
inline constexpr std::string_view abstract_error_routine_name = "ZEK_ABSTRACTERROR";

// Unit-file entry of the per-module whole-program record.
inline constexpr uint8_t ibwpoinfo = 83;
// A stored bit set whose byte count a new set does not take.
inline constexpr int32_t ie_wpo_bitset_size = 2009060301;
// A stored class reference of the record that names no class.
inline constexpr int32_t ie_wpo_reference_not_a_class = 2026121451;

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
