#ifndef ZEK_TESTS_CODEGEN_RECORDING_TARGET_H
#define ZEK_TESTS_CODEGEN_RECORDING_TARGET_H

// A target that only records: a routine record whose temps start at 0
// and whose frame is the temp area aligned to 16, and a parameter manager
// that passes every parameter in a stack slot (by address when it is a
// var, out or constref parameter, an open array or larger than 8 bytes;
// arrays of const by value) and every result
// in register 0 unless it goes through a hidden parameter.  The generic
// classes answer everything else, so tests see the generic behaviour.

#include <cstdint>

#include "asmlists/cgbase.h"
#include "base/cutils.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "symbols/defutil.h"
#include "symbols/symdef_proc.h"
#include "symbols/symvar.h"

namespace {

class trecordingprocinfo : public tprocinfo {
public:
  using tprocinfo::tprocinfo;
  int32_t frame_size() override { return align_int32(current_temp_generator->last_temp, 16); }
  void place_first_temp() override { current_temp_generator->start_temps_at(0); }
};

class trecordingparamanager : public tparamanager {
public:
  bool passes_parameter_by_reference(tvarspez kind, const tdef* def,
                                     tproccalloption) override {
    if (kind == vs_var || kind == vs_out || kind == vs_constref || def == nullptr) return true;
    if (def_is_array_of_const(def)) return false;
    return def_is_open_array(def) || def->byte_size() > 8;
  }
  int32_t assign_parameter_locations(tabstractprocdef* routine, tcallercallee side) override {
    int32_t offset = 0;
    const int32_t count = routine->para_list != nullptr ? routine->para_list->count() : 0;
    for (int32_t i = 0; i < count; ++i) {
      tparavarsym* parameter = routine->para_list->item_at(i);
      TCGPara& location =
          side == calleeside ? parameter->callee_location : parameter->caller_location;
      location = TCGPara();
      const int32_t size =
          parameter_stack_size(parameter->var_kind, parameter->var_type,
                               routine->calling_convention);
      location.para_def = parameter->var_type;
      location.byte_size = size;
      location.cg_size = int_operand_size_of_bytes(size, false);
      TCGParaLocation* part = location.append_location();
      part->loc_kind = LOC_REFERENCE;
      part->loc_size = location.cg_size;
      part->stack_ref.index_reg = make_register(R_INTREGISTER, R_SUBNONE, 1);
      part->stack_ref.disp = offset;
      offset += align_int32(size, 4);
    }
    return offset;
  }
  int32_t assign_parameter_locations_with_varargs(tabstractprocdef* routine,
                                                  tcallercallee side) override {
    return assign_parameter_locations(routine, side);
  }
  void function_result_location(TCGPara& location, tabstractprocdef* routine,
                                tcallercallee, tdef* forced) override {
    int64_t size = 0;
    if (common_result_location(routine, forced, size, location)) return;
    TCGParaLocation* part = location.append_location();
    part->loc_kind = LOC_REGISTER;
    part->loc_size = location.cg_size;
    part->loc_def = location.para_def;
    part->loc_reg = make_register(R_INTREGISTER, R_SUBNONE, 0);
  }
};

}  // namespace

#endif
