// The conditional-compilation directives: IF, IFDEF, IFNDEF, IFOPT, ELSEIF,
// ELSE, ENDIF and IFEND (and the Mac-mode IFC, ELIFC, ELSEC and ENDC, which
// share these handlers).  The scanner owns the levels and skips rejected
// text; a handler only says which kind of level it opens, how its condition
// is computed and which message logs it.

#include <memory>
#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "scanner/directives.h"
#include "scanner/scanexpr.h"
#include "scanner/scanner.h"
#include "scanner/switches.h"
#include "symbols/predefmacros.h"

namespace {

// IFDEF: whether the named macro is defined (which marks it used).
bool evaluate_ifdef_condition(std::string& name) {
  tscannerfile* s = active_scanner();
  s->skip_space();
  name = s->read_id();
  if (name.empty()) {
    emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
    return false;
  }
  return macro_is_defined(name);
}

// IFNDEF: the negation of IFDEF (a missing name, reported by IFDEF's
// reading, therefore accepts the level; the compilation fails by the error).
bool evaluate_ifndef_condition(std::string& name) { return !evaluate_ifdef_condition(name); }

// IFOPT: whether a one-letter switch is in the given state.
bool evaluate_ifopt_condition(std::string& name) {
  tscannerfile* s = active_scanner();
  s->skip_space();
  name = s->read_id();
  if (name.size() > 1) {
    emit_message_1arg(msg_scan_illegal_compiler_switch, name);
    return false;
  }
  const char state = s->read_switch_state();
  if (state == '+' || state == '-') return check_switch_state(name.empty() ? ' ' : name[0], state);
  emit_message(msg_scan_evaluating_a_conditional_compiling_expression);
  return false;
}

// IF and ELSEIF: a preprocessor expression that must be boolean (an integer
// 0 or 1 counts); anything else is an error and reads as false.
bool evaluate_if_condition(std::string& name) {
  const std::unique_ptr<texprvalue> value = parse_compiler_expr(nullptr);
  bool result = false;
  if (value->is_boolean())
    result = value->as_bool();
  else
    value->error("Boolean", "IF or ELSEIF");
  name = value->as_str();
  return result;
}

// Under LEGACYIFEND, ENDIF (and ENDC) close only IFDEF and IFNDEF levels,
// and IFEND only IF and ELSEIF levels; a level after ELSE is judged by the
// kind it had before.  The level is closed either way.
void check_legacy_end(bool is_ifend) {
  if (!active_settings.local_switch_set.contains(cs_legacyifend)) return;
  const tpreprocstack* level = active_scanner()->conditional_stack;
  if (level == nullptr) return;  // pop_conditional reports the missing level
  const preproctyp kind = level->kind == pp_else ? level->previous_kind : level->kind;
  if (is_ifend) {
    if (kind != pp_if && kind != pp_elseif)
      emit_message(msg_scan_ifend_directive_found_without_a_matching);
  } else if (kind != pp_ifdef && kind != pp_ifndef) {
    emit_message(msg_scan_endif_directive_found_without_a_matching);
  }
}

}  // namespace

void directive_ifdef() {
  active_scanner()->push_conditional(pp_ifdef, evaluate_ifdef_condition, msg_scan_ifdef_found);
}

void directive_ifndef() {
  active_scanner()->push_conditional(pp_ifndef, evaluate_ifndef_condition, msg_scan_ifndef_found);
}

void directive_if() {
  active_scanner()->push_conditional(pp_if, evaluate_if_condition, msg_scan_if_found);
}

void directive_ifopt() {
  // Switches changed earlier in the same comment or before it count.
  apply_pending_switches();
  active_scanner()->push_conditional(pp_ifopt, evaluate_ifopt_condition, msg_scan_ifopt_found);
}

void directive_elseif() { active_scanner()->elseif_conditional(evaluate_if_condition); }

void directive_else() { active_scanner()->else_conditional(); }

void directive_endif() {
  check_legacy_end(false);
  active_scanner()->pop_conditional();
}

void directive_ifend() {
  check_legacy_end(true);
  active_scanner()->pop_conditional();
}
