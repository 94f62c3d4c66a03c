// Stand-ins for the parts of the whole-program optimiser not written yet.

#include "optimize/wpodevirt.h"

namespace {

// The devirtualisation component until it is written: it reads its
// section and keeps nothing, writes only its header, and knows no direct
// target for any call or class-table slot.
class tdevirtstandin : public twpodevirtualisationhandler {
public:
  using twpodevirtualisationhandler::twpodevirtualisationhandler;
  void read_feedback_section(twposectionreaderintf& reader) override {
    std::string line;
    while (reader.next_section_line(line)) {
    }
  }
  void write_feedback_section(twposectionwriterintf& writer) override {
    writer.start_section("contextinsensitive_devirtualization");
  }
  void gather_from_program() override {}
  bool direct_routine_for_call(tdef*, tprocdef*, std::string&) override { return false; }
  bool direct_routine_for_vmt_slot(tobjectdef*, tprocdef*, std::string&) override {
    return false;
  }
};

class tdevirtstandinclass : public TClassOf<tdevirtstandin, twpocomponentbaseclass> {
public:
  twpotype component_kind() const override { return wpo_devirtualization_context_insensitive; }
  twpoptimizerswitches switches_it_collects_for() const override { return switches(); }
  twpoptimizerswitches switches_it_serves() const override { return switches(); }
  std::string feedback_section_name() const override {
    return "contextinsensitive_devirtualization";
  }

private:
  static twpoptimizerswitches switches() {
    twpoptimizerswitches result;
    result.include(cs_wpo_devirtualize_calls);
    result.include(cs_wpo_optimize_vmts);
    return result;
  }
};

const tdevirtstandinclass devirt_standin_class;

}  // namespace

const twpocomponentbaseclass& tprogdevirtinfo_class = devirt_standin_class;
