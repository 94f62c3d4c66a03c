// Inline eligibility: whether a routine's body may be kept for inlining,
// why not, whether a small body is inlined without being asked to, and the
// copy of the body kept with the definition.

#include <memory>

#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/nflw.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "parser/psub.h"
#include "symbols/defutil.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symvar.h"

namespace {

// The largest weight (complexity plus nodes) of a body inlined without
// being asked to.
constexpr int32_t auto_inline_limit = 25;

// The copy of the body kept for inlining, with the code of the frame's
// files around it: they start closed and are closed when the copy is left,
// also by an exception, as in the routine's own frame.  Inlining turns the
// locals into temps of the caller, the file code with them.
tnode* body_with_local_file_code(tprocdef* routine, tnode* body) {
  tstatementnode* opening_last = nullptr;
  std::unique_ptr<tnode> opening(create_internal_block(opening_last));
  tstatementnode* const empty_tail = opening_last;
  append_local_file_code(routine, opening_last, false);
  if (opening_last == empty_tail) return body;
  tstatementnode* closing_last = nullptr;
  std::unique_ptr<tnode> closing(create_internal_block(closing_last));
  append_local_file_code(routine, closing_last, true);
  tstatementnode* last = nullptr;
  tnode* result = create_internal_block(last);
  append_statement(last, opening.release());
  append_statement(last, ttryfinallynode_impl->create(ctor_node_create_implicit{}, body,
                                                      closing.release()));
  return result;
}

}  // namespace

void refuse_inlining(tprocdef* def, const std::string& reason) {
  def->impl_options.include(pio_inline_not_possible);
  emit_message_1arg(msg_parser_not_yet_supported_inside_inline_procedure, reason);
  emit_message(msg_parser_inlining_disabled);
}

bool tcgprocinfo::check_inlining_possible() {
  if (procdef->def_options.contains(df_generic)) return false;
  auto refuse = [this](const char* reason) {
    refuse_inlining(procdef, reason);
    return false;
  };
  if (flags.contains(pi_has_assembler_block)) return refuse("assembler");
  if (flags.contains(pi_has_global_goto) || flags.contains(pi_has_interproclabel))
    return refuse("global goto");
  if (flags.contains(pi_has_nested_exit)) return refuse("nested exit");
  if (flags.contains(pi_calls_c_varargs)) return refuse("called C-style varargs functions");
  if (flags.contains(pi_has_inherited)) return refuse("inherited");
  if (procdef->impl_options.contains(pio_nested_access))
    return refuse("access to local from nested scope");
  if (owns_nested_routines()) return refuse("nested procedures");
  if (flags.contains(pi_uses_get_frame)) {
    procdef->impl_options.include(pio_inline_forbidden);
    return refuse("get_frame");
  }
  if (const tparalist* parameters = procdef->para_list; parameters != nullptr) {
    for (int32_t i = 0; i < parameters->count(); ++i) {
      const tdef* type = parameters->item_at(i)->var_type;
      if (type == nullptr || type->kind != arraydef) continue;
      if (def_is_array_of_const(type) || def_is_variant_array(type))
        return refuse("array of const");
      if (def_is_open_array(type)) return refuse("open array");
    }
  }
  return true;
}

bool tcgprocinfo::small_enough_for_auto_inlining() const {
  const int32_t room = auto_inline_limit - static_cast<int32_t>(estimate_complexity(code));
  if (room <= 0) return false;
  return count_tree_nodes(code, room + 1) <= room;
}

void tcgprocinfo::store_inline_body() {
  auto body = std::make_unique<tinlininginfo>();
  body->code = body_with_local_file_code(procdef, code->copy_tree());
  body->flags = flags;
  if (body->code->nodetype == blockn) body->code->flags.include(nf_block_with_exit);
  if (procdef->inline_info) delete procdef->inline_info->code;
  procdef->inline_info = std::move(body);
  procdef->set_has_inline_tree(true);
  // The static variables and routines the kept body refers to must be
  // exported with the unit, so that a copy of the body in another module
  // reaches them.
  mark_referenced_static_variables();
  mark_referenced_defs();
}
