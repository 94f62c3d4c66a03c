// Stand-ins for the parts of the parser that are not written yet.  Each
// goes when its owner lands.

#include "base/globals.h"
#include "base/verbose.h"
#include "symbols/symdef_procdef.h"
#include "parser/pblocks.h"
#include "parser/pdecsub.h"
#include "parser/pfuncref.h"
#include "parser/pgenutil.h"
#include "parser/pmodules.h"
#include "parser/pstatmnt.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "tables/ngenutil.h"
#include "parser/psystem.h"

// ---------------------------------------------------------------------------
// The module parser

// The module parser keeps no per-module globals yet: nothing to clear.
void clear_module_parser_globals() {}

namespace {

// Ends the compile: every step of the module parser reports this fatal
// text, which counts an error and raises ECompilerAbort.
void module_parser_missing() {
  emit_text(vl_fatal, "Compiling source files is not implemented yet");
}

}  // namespace

bool parse_unit_header(tmodule*) {
  module_parser_missing();
  return true;
}
bool compile_package(tmodule*) {
  module_parser_missing();
  return true;
}
bool continue_unit_interface(tmodule*) {
  module_parser_missing();
  return true;
}
bool continue_unit_implementation(tmodule*) {
  module_parser_missing();
  return true;
}
bool complete_unit(tmodule*) {
  module_parser_missing();
  return true;
}
bool complete_unit_crc_check(tmodule*) {
  module_parser_missing();
  return true;
}

// ---------------------------------------------------------------------------
// Routine bodies and the system unit

// Opens no log: no routine body is compiled yet, so there is nothing to log.
void open_tree_log() {}

// Fills nothing: no assembler-item class exists yet, so no kind has a class
// and loading any item stays the internal error of the missing class.
void fill_asm_item_class_table() {}

// ---------------------------------------------------------------------------
// Syscall conventions and the statement parser

// No syscall convention is known yet, so none is found.
const tsyscallinfo* find_syscall_info_by_name(const std::string&) { return nullptr; }

// Unreachable while no convention is found; the default convention's store
// does not exist yet.
void set_default_syscall_convention(tprocoption) { report_internal_error(2026121340); }

// No inline assembler statement is ever read yet.
bool in_asm_statement = false;

// ---------------------------------------------------------------------------
// Implicit specialisation of generic routines

// No generic routine is specialised from call arguments yet: nothing added.
bool infer_generic_routine_specialization(tprocsym*, tcallparanode*, std::vector<tprocdef*>&,
                                          tspecializationcontext*&, tcallcandidates&,
                                          bool& has_overload) {
  has_overload = false;
  return false;
}
// Nothing to do: no specialisation context is made yet.
bool specialize_generic_routine(tprocdef*&, tspecializationcontext*) { return true; }

// ---------------------------------------------------------------------------
// Services of the declaration parser that the type checker calls

// Adds nothing: the hidden parameters come with the routine headings.
void add_hidden_self_parameters(tabstractprocdef*) {}

// No function-reference interface is made yet: nil, and no capturer.
tobjectdef* routine_to_function_reference(tprocinfo*, tnode*, tsym*& capturer,
                                          tnode*& assignment_target) {
  capturer = nullptr;
  assignment_target = nullptr;
  return nullptr;
}
tobjectdef* anonymous_routine_to_function_reference(tprocinfo*, tprocdef*, tsym*& capturer) {
  capturer = nullptr;
  return nullptr;
}

// No block literal is built yet: nil.
tnode* build_block_literal(tnode*) { return nullptr; }

// ---------------------------------------------------------------------------
// Compiler-made declarations

// No generic routine is specialised yet, so none is pending.
void implement_pending_specializations() {}
// No synthetic routine, thunk class or attribute is declared yet: nothing
// to generate.
void implement_synthetic_routines(TSymtable*) {}
void synthesize_interface_thunk_classes(TSymtable*, bool, bool) {}
void synthesize_attribute_constructor_calls(TZEObjectList*) {}

// ---------------------------------------------------------------------------
// Heading completion

// The least completion, enough for the module-level routines, which have no
// written parameters, no result and no owner: with the check flag a
// routine without an explicit calling convention takes the default one (an
// explicit "none" is internal error 200309081); with the hidden-parameter
// flag, computed parameter locations are internal error 2019031610 (a
// module-level routine needs no hidden parameter); the ordered parameter
// list is always rebuilt.  The convention checks of inline, varargs and the
// C-like conventions and the hidden parameters of other routines come with
// the routine headings.
void check_and_complete_routine_heading(tprocdef* def, int32_t flags) {
  constexpr int32_t check = 2;
  constexpr int32_t insert_hidden_paras = 4;
  if ((flags & check) != 0) {
    if (!def->proc_options.contains(po_hascallingconvention))
      def->calling_convention = active_settings.default_calling_convention;
    else if (def->calling_convention == pocall_none)
      report_internal_error(200309081);
  }
  if ((flags & insert_hidden_paras) != 0 && def->locations_computed != callnoside)
    report_internal_error(2019031610);
  def->rebuild_param_list();
}

// ---------------------------------------------------------------------------
// Module steps, uses clauses, module-level routines and routine bodies
// that are still being written: each reports an internal error.

namespace {
constexpr int32_t ie_module_step_missing = 2026122300;
}  // namespace

void add_used_units_to_scope(tmodule*, TSymtable*) { report_internal_error(ie_module_step_missing); }
bool parse_unit_hint_directives(tmoduleoptions&, std::string&) {
  report_internal_error(ie_module_step_missing);
  return false;
}
void free_routine_implementation_data(TSymtable*) { report_internal_error(ie_module_step_missing); }
void remove_unregistered_entries(tmodule*) { report_internal_error(ie_module_step_missing); }
void define_feature_macros() { report_internal_error(ie_module_step_missing); }

void parse_uses_clause(tmodule*) { report_internal_error(ie_module_step_missing); }
bool load_used_units(tmodule*, bool) {
  report_internal_error(ie_module_step_missing);
  return false;
}
tmodule* add_used_unit(tmodule*, const std::string&, bool) {
  report_internal_error(ie_module_step_missing);
  return nullptr;
}
bool load_system_unit(tmodule*) {
  report_internal_error(ie_module_step_missing);
  return false;
}
bool load_default_units(tmodule*) {
  report_internal_error(ie_module_step_missing);
  return false;
}
bool load_option_units(tmodule*) {
  report_internal_error(ie_module_step_missing);
  return false;
}
bool maybe_add_variants_unit(tmodule*) {
  report_internal_error(ie_module_step_missing);
  return false;
}
bool unload_unneeded_resource_unit(tmodule*) {
  report_internal_error(ie_module_step_missing);
  return false;
}
bool module_or_used_unit_has_resources(tmodule*) {
  report_internal_error(ie_module_step_missing);
  return false;
}
void define_pic_macros() { report_internal_error(ie_module_step_missing); }


tcgprocinfo::tcgprocinfo(tprocinfo* parent_info) : tprocinfo(parent_info) {}
tcgprocinfo::~tcgprocinfo() = default;
void tcgprocinfo::read_body_tree() { report_internal_error(ie_module_step_missing); }
void tcgprocinfo::compile_routine_body() { report_internal_error(ie_module_step_missing); }
void tcgprocinfo::compile_routine_tree() { report_internal_error(ie_module_step_missing); }
void tcgprocinfo::free_code() { report_internal_error(ie_module_step_missing); }
void tcgprocinfo::push_routine_scopes() { report_internal_error(ie_module_step_missing); }
void tcgprocinfo::pop_routine_scopes() { report_internal_error(ie_module_step_missing); }
void tcgprocinfo::append_tree_log(const std::string&) {
  report_internal_error(ie_module_step_missing);
}
tnode* parse_routine_block(bool) {
  report_internal_error(ie_module_step_missing);
  return nullptr;
}
void parse_declaration_part(bool) { report_internal_error(ie_module_step_missing); }
void parse_interface_declaration_part() { report_internal_error(ie_module_step_missing); }
