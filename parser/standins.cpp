// Stand-ins for the parts of the parser that are not written yet.  Each
// goes when its owner lands.

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "scanner/scanner.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "parser/pblocks.h"
#include "parser/pdecl.h"
#include "parser/pexports.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "parser/pfuncref.h"
#include "parser/pgenutil.h"
#include "parser/pmodules.h"
#include "parser/pstatmnt.h"
#include "parser/ptconst.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "tables/ngenutil.h"
#include "parser/psystem.h"
#include "parser/ptype.h"
#include "parser/ptconst.h"
#include "parser/pvar.h"
#include "symbols/symasm.h"
#include "symbols/symvar.h"
#include "scanner/scanner.h"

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

bool compile_package(tmodule*) {
  module_parser_missing();
  return true;
}

// ---------------------------------------------------------------------------
// Routine bodies and the system unit

// Fills nothing: no assembler-item class exists yet, so no kind has a class
// and loading any item stays the internal error of the missing class.
void fill_asm_item_class_table() {}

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

namespace {
// Ends the compile: "<what> not implemented yet".
void not_implemented_yet(const char* what) {
  emit_text(vl_fatal, std::string(what) + " not implemented yet");
}
}  // namespace

// ---------------------------------------------------------------------------
// Inherited calls

tnode* parse_inherited_factor(bool, bool&) {
  not_implemented_yet("Inherited calls are");
  return nullptr;
}

// The generic readers that complete a specialisation come with the generics.
tnode* build_specialization_in_expression(tdef*, tnode*, const tfileposinfo&, tdef*, tsym*,
                                          tnode*) {
  emit_text(vl_fatal, "Generic specialisations in expressions are not implemented yet");
  return terrornode_impl->create(ctor_node_create{});
}

// ---------------------------------------------------------------------------
// Generic specialisation in expressions

// No generic dummy is registered for expressions yet: none.
bool has_generic_dummy(std::string_view) { return false; }
tdef* parse_specialization_parameters(tspecializationcontext*& context, tdef*, bool,
                                      const std::string&, TSymtable*) {
  context = nullptr;
  not_implemented_yet("Generic specializations are");
  return error_type;
}

// ---------------------------------------------------------------------------
// Compiler-made declarations

// No generic routine is specialised yet, so none is pending.
void implement_pending_specializations() {}
// No thunk class or attribute is declared yet: nothing
// to generate.
void synthesize_interface_thunk_classes(TSymtable*, bool, bool) {}
void synthesize_attribute_constructor_calls(TZEObjectList*) {}
// The suspending and promising wrappers and the invoke helpers of
// interfaces come with their own units; reaching them is an internal error.
void implement_wasm_suspending(tprocdef*, bool) { report_internal_error(2026123552); }
void implement_wasm_promising(tprocdef*) { report_internal_error(2026123553); }
void create_invoke_helper(const std::string&, tprocdef*, int32_t) {
  report_internal_error(2026123554);
}

// ---------------------------------------------------------------------------
// Declaration sections, statements and routine declarations: the parts a
// routine body reads that are not written yet.  The TYPE section reads the
// two simplest forms; every other construct ends the compile with a fatal
// text that names it.

namespace {

void not_implemented(const char* what) {
  emit_text(vl_fatal, std::string(what) + " are not implemented yet");
}

}  // namespace

void parse_custom_attributes(trtti_attribute_list*&) { not_implemented("Custom attributes"); }

void parse_exports_clause() { not_implemented("Exports clauses"); }

// No anonymous routine captures anything yet: no capturer to finish.
void finish_capturer_type() {}
// No capturer object is made yet: nothing to create at a routine's entry.
void emit_capturer_creation(tprocinfo*, tstatementnode*&) {}
// No capturer object is made yet, so no access is redirected.
void redirect_captured_variables(tprocdef*, tnode*&) {}

// ---------------------------------------------------------------------------
// Generic parameters

TZEObjectList* parse_generic_parameter_list(bool) {
  emit_text(vl_fatal, "Generic routines are not implemented yet");
  return nullptr;
}
// Nothing is attached while no generic parameter list can be read.
void attach_generic_parameters(tdef*, TZEObjectList* params) {
  if (params != nullptr) report_internal_error(2026123000);
}
void declare_generic_own_name(const std::string&, TZEObjectList*) {}
void complete_deferred_specializations(tdef*) {}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Object types, class tables and function-reference types of later steps

tobjectdef* parse_object_type(tobjecttyp, const std::string&, ttypesym*, tdef*,
                              TZEObjectList*, tobjectdef*, thelpertype) {
  not_implemented("Class, object and interface types");
  return nullptr;
}
// No class table is laid out before the class-table builder exists.
void run_vmt_builder(tobjectdef*) {}
tdef* finish_function_reference_type(tdef* procvar, ttypesym*, tsym*) {
  not_implemented("Function references");
  return procvar;
}
