// The Objective-C type encodings of method signatures, which the metadata
// writers put beside every method and the block literals beside their
// invoke routines.

#include <string>

#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "nodes/nobjc.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symvar.h"
#include "tables/objcenc.h"

// A one-byte ordinal counts as 4, while a two-byte record still counts as 2, because only ordinals
// are widened.
int32_t objc_param_alignment(const tparavarsym& param) {
  auto size = static_cast<int32_t>(param.caller_location.byte_size);
  if (size < 4 && def_is_ordinal(param.var_type)) size = 4;
  return size;
}

// The parameters go into a string of their own, since the total that precedes them is known only
// after the loop. With 4-byte self, selector and a LongInt, the offsets are 0, 4 and 8 and the
// total is 12.
std::string objc_method_type_encoding(tabstractprocdef* routine) {
  // Must come before the loop, which reads each caller-side size through objc_param_alignment.
  routine->compute_param_locations(callerside);
  std::string params;
  int32_t offset = 0;
  const int32_t count = routine->para_list != nullptr ? routine->para_list->count() : 0;
  for (int32_t i = 0; i < count; ++i) {
    tparavarsym* param = routine->para_list->item_at(i);
    if (param->var_options.contains(vo_is_funcret)) continue;
    const tvarspez kind = param->var_kind;
    // The mark is left out where C would pass even a value parameter of this type by reference.
    if ((kind == vs_var || kind == vs_out || kind == vs_constref) &&
        !parameter_manager->passes_parameter_by_reference(vs_value, param->var_type, pocall_cdecl))
      params += '^';
    if (param->var_options.contains(vo_is_parentfp) &&
        routine->proc_options.contains(po_is_block)) {
      params += "@?";
    } else {
      std::string encoding;
      tdef* failing = nullptr;
      if (!objc_type_encoding_of_def(param->var_type, encoding, failing))
        report_internal_error(ie_objc_param_not_encodable);
      params += encoding;
    }
    // The offset is written before it is advanced, so it is the parameter's own start.
    params += std::to_string(offset);
    offset += objc_param_alignment(*param);
  }
  std::string result;
  tdef* failing = nullptr;
  if (!objc_type_encoding_of_def(routine->return_def, result, failing))
    report_internal_error(ie_objc_result_not_encodable);
  return result + std::to_string(offset) + params;
}
