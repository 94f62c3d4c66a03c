#ifndef ZEK_OPTIMIZE_WPOBASE_H
#define ZEK_OPTIMIZE_WPOBASE_H

// What one module tells the whole-program optimiser: the classes it
// instantiates, may instantiate through a class reference, or of which it
// creates class-reference values, and which class-table slots it calls.
// The module owns one such object while it is compiled.

#include <cstdint>
#include <map>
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

// The whole-program information manager: what the compile of a module asks
// of whole-program optimisation.
class twpoinfomanagerbase {
public:
  virtual ~twpoinfomanagerbase() = default;

  // Whether class instantiations seen in the current routine are to be
  // recorded for whole-program optimisation.
  bool current_routine_is_live() const;
  // True, with the routine's name in `name`, when call devirtualisation is
  // on and a call of the virtual routine on a value of the object type
  // can be made directly to the routine of that name.
  virtual bool devirtualised_call_target(tdef* object_type, tprocdef* routine,
                                         std::string& name) const;
  // Whether whole-program optimisation keeps the routine of that
  // assembler name: false only when symbol liveness says it is dead.
  virtual bool symbol_survives(const std::string& assembler_name) const;
  // True, with the symbol's name in `name`, when whole-program
  // optimisation puts another symbol into the class table's slot of the
  // routine.
  virtual bool optimised_vmt_entry_target(tobjectdef* klass, tprocdef* routine,
                                          std::string& name) const;
};

// The whole-program optimisation manager of the compile; nil while there
// is none, and then no call has a direct target and every symbol survives
// (callers test for nil before asking).
extern twpoinfomanagerbase* wpo_manager;

#endif
