// Block literals: the record types of the block layout come from the unit
// "BLOCKRTL".  No runtime library of these targets has that unit, so a
// block type that needs its literal record ends with fatal 6050 where the
// type is looked up.

#include "parser/pblocks.h"

#include "base/verbose.h"
#include "nodes/node.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"

namespace {

constexpr int32_t ie_block_of_nested_routine = 2014071304;
constexpr int32_t ie_block_literal_of_unfit_routine = 2014071401;
// The literal's pieces (invoke routine, descriptor, isa) are not built.
constexpr int32_t ie_block_literal_pieces_missing = 2026123850;

bool is_objc_method(const tdef* def) {
  const auto* routine = dynamic_cast<const tprocdef*>(def);
  return routine != nullptr && is_objc_class_def(routine->owning_struct);
}

}  // namespace

tdef* block_literal_record_type(tabstractprocdef* def) {
  const char* name = "ZEK_BLOCK_LITERAL_COMPLEX_PROCVAR";
  if (def->kind == procvardef) {
    name = "ZEK_BLOCK_LITERAL_BASE";
  } else if (def->param_level() > 2 || is_objc_method(def)) {
    report_internal_error(ie_block_of_nested_routine);
  } else if (def->is_address_only()) {
    name = "ZEK_BLOCK_LITERAL_STATIC";
  }
  tsym* sym = lookup_unit_type("BLOCKRTL", name, true);
  return sym != nullptr ? static_cast<ttypesym*>(sym)->type_def : nullptr;
}

tnode* build_block_literal(tnode* routine_load) {
  tdef* type = routine_load != nullptr ? routine_load->resultdef : nullptr;
  if (type == nullptr || type->kind != procdef || routine_is_nested(type) || is_objc_method(type))
    report_internal_error(ie_block_literal_of_unfit_routine);
  block_literal_record_type(static_cast<tabstractprocdef*>(type));
  report_internal_error(ie_block_literal_pieces_missing);
  return nullptr;
}
