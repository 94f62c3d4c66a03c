#ifndef ZEK_PARSER_PSYNTH_H
#define ZEK_PARSER_PSYNTH_H

// Declarations the compiler makes itself: the synthetic routines whose
// bodies it writes from templates as Pascal text (parsed through
// parser/pgentext.h), the thunk classes of interfaces, the calls of
// attribute constructors, and the aliases and frame records of routines.

#include <cstdint>
#include <string>

class TSymtable;
class TZEObjectList;
class tabstractrecorddef;
class tabstractrecordsymtable;
class tfieldvarsym;
class tnode;
class tobjectdef;
class tprocdef;
class tprocsym;
class tdef;
class tstaticvarsym;
enum tsynthetickind : uint8_t;
enum tproctypeoption : uint8_t;

// Declares the symbols under which the routine's alias names are known.
void define_routine_alias_symbols(tprocdef* def);
// Finishes the layout of the frame record that holds the routine's
// variables used by nested routines, and makes the routine's locals aliases
// into that record.  No routine has such a record on the WebAssembly
// targets: both do nothing.
void finish_frame_record_layout(tprocdef* def);
void alias_locals_into_frame_record(tprocdef* def);

// ---------------------------------------------------------------------------
// Synthetic routines: routines the compiler declares (forward, with a
// synthetic kind and kind-specific data) and whose bodies it writes as
// Pascal source text.
//
//   tprocdef* def = ...;                       // heading made, forward
//   declare_synthetic_routine(def, "Name", table, nullptr);
//   def->synthetic_kind = tsk_callthrough;
//   def->set_synthetic_data(target);
//   ...
//   implement_synthetic_routines(table);       // the bodies

// The synthetic data of an interface wrapper: the method that implements
// the interface method, and the offset of the interface within the
// instance, which the wrapper subtracts from self.
struct tinterfacewrapperdata {
  tprocdef* method = nullptr;
  int32_t offset = 0;
};

// Generates the bodies of the synthetic routines declared in the table and
// in the tables nested in it (nothing once errors were counted).
void implement_synthetic_routines(TSymtable* symtable);
// The bodies of the synthetic routines of one table, in definition order.
void implement_synthetic_routines_of_table(TSymtable* symtable);
// Gives a routine made by the compiler its symbol in the table (a routine
// symbol named `name`, made when there is none), its owning structure and
// its place among the earlier declarations.
void declare_synthetic_routine(tprocdef*& def, const std::string& name, TSymtable* symtable,
                               tabstractrecorddef* astruct);
// Declares the wrapper through which an interface's method table calls the
// implementing method: a copy of the method's heading with the given
// names, synthetic kind and data.
tprocdef* create_vmt_entry_wrapper(tprocdef* method, const std::string& name,
                                   const std::string& assembler_name, TSymtable* symtable,
                                   tobjectdef* astruct, tsynthetickind kind, void* data);
// Appends "&" + the name of every visible parameter of the routine, joined
// by ",".
void synthetic_argument_list(std::string& text, const tprocdef* def);
// The qualifier that names the unit of the routine in generated text:
// character 1, the unit's name and "."; empty for a routine that is not
// declared at the level of a unit.
void synthetic_unit_qualifier(std::string& text, const tprocdef* def);
// The body text the routine's synthetic kind gives it (the interface
// wrapper's from its data); empty for a kind without a template here.
std::string synthetic_body_text(const tprocdef* def);
// One operation per kind: the routine's body from its template.
void implement_callthrough(tprocdef* def);
void implement_block_invoke_procvar(tprocdef* def);
void implement_interface_wrapper(tprocdef* def);
void implement_call_no_parameters(tprocdef* def);

// The bodies of the WebAssembly suspending routines (an import with the
// suspender as an extra parameter, and the routine's body that passes it)
// and of the promising wrappers.
void implement_wasm_suspending(tprocdef* def, bool last);
void implement_wasm_promising(tprocdef* def);
// The promising wrapper of the routine, parsed from its text: it takes the
// suspender first or last, stores it in __zek_wasm_suspender and calls the
// routine.  Answers the wrapper's definition.
tprocdef* create_wasm_promising_wrapper(tprocdef* def, bool last);
// The wrapper for the routine's first (last) promising export name, when
// it has one, and its export item in the current module's exports.
void export_wasm_promising_wrapper(tprocdef* def, bool last);
// The texts of the wrappers.  A heading "procedure N(...)" or "function
// N(...): T" with the routine's visible parameters and the suspender
// "__zek_wasm_susp: WasmExternRef" first or last; the declaration of the
// suspending import, with the module and import names as string literals;
// the suspending routine's body, which calls the import with the suspender
// and restores it afterwards; and the whole promising wrapper.
std::string wasm_wrapper_heading(const std::string& name, const tprocdef* def, bool last);
std::string wasm_suspending_import_text(const tprocdef* def, bool last);
std::string wasm_suspending_body_text(const tprocdef* def, bool last);
std::string wasm_promising_wrapper_text(const tprocdef* def, bool last);
// The exception guard of a library's exported routine in the branchful
// exception mode: a routine with the same heading (and calling convention)
// that calls it inside a try/except whose handler ends the library's run
// through System.__zek_export_exception_escaped, calling again while a
// unit's finalisation raises on the way.
std::string export_guard_text(const std::string& name, const tprocdef* def);
// Makes the guard of every export item the export library noted since the
// last call and points the items at it; a routine exported twice, also by
// two clauses, has one guard.  Called
// at the end of an exports clause, while its ";" is the current token,
// inside a generated-code context.
void make_export_guards();
// Appends the routine's visible parameters as declarations: mode word,
// name and ":" + the type's fully qualified name (none for an untyped
// parameter), joined by ";".  Internal error 2023061108 for a mode other
// than value, const, var, out and constref.
void suspender_parameter_declarations(std::string& text, const tprocdef* def);
// The text as a Pascal string literal: printable characters quoted (a
// quote doubled), every other byte as "#" and its code; "''" when empty.
std::string pascal_string_literal(const std::string& text);

// ---------------------------------------------------------------------------
// Interface thunk classes and invoke helpers.  A COM or CORBA interface
// compiled with type information gets a hidden class derived from
// TInterfaceThunk (or from its parent interface's hidden class) whose
// methods describe their arguments and pass them to Thunk; a published
// interface method gets an invoke helper.

// The invoke helper of a published interface method: a procedure calling
// the method on an instance with its arguments taken from an array of
// pointers; it becomes the method's invoke_helper.
void create_invoke_helper(const std::string& owner_name, tprocdef* method, int32_t index);
// Declares (`make_classes`) and implements (`make_bodies`) the hidden
// classes of the interfaces of the table and of the classes (and, with
// advanced records, the records) in it; nothing once errors were counted.
void synthesize_interface_thunk_classes(TSymtable* symtable, bool make_classes, bool make_bodies);
// "_t_hidden" + the interface's index in its table's definition list + its
// name, with ".", "<" and ">" turned into "_".
std::string hidden_class_name(int32_t index, const tobjectdef* interface);
// The lowest method-table index of the interface's own methods; 0 when it
// has none.
int32_t interface_vmt_offset(tobjectdef* interface);
// The parent interface; nil for IUnknown and for a parent that is no
// object type.
tobjectdef* parent_interface_of(const tobjectdef* interface);
// Declares the hidden class `name` of the interface from text and records
// it as the interface's thunk class.
void declare_hidden_class(const std::string& name, tobjectdef* interface);
// The bodies of the hidden class's methods.
void implement_hidden_class(const std::string& name, tobjectdef* interface);
void implement_thunk_method(const std::string& class_name, tobjectdef* interface, tprocsym* sym,
                            tprocdef* routine);
void implement_vmt_offset_function(const std::string& class_name, tobjectdef* interface,
                                   int32_t offset);
// The visible parameters as "(p1 : T1;const p2 : T2)" (empty without
// visible parameters); `count` is their number.
void thunk_parameter_list(std::string& text, const tprocdef* routine, int32_t& count);
// The name a type is written with in a thunk text; `pointer_wanted` puts
// "^" in front (for an untyped parameter "pointer").  Open arrays and
// arrays of const become "Array of ..." and set `is_array`.
std::string thunk_type_name(tdef* type, bool pointer_wanted, bool& is_array);
// Generates the routines that call the constructors of the pending
// attributes (the list may be nil).
void synthesize_attribute_constructor_calls(TZEObjectList* pending);
// A compiler-made routine nested one level inside the innermost unit or
// routine table of the symbol-table stack: of kind `routine_kind`, method
// of `owner` (nil: none), with result type `result_type`, the stdcall
// convention and its hidden parameters, named `name_prefix` followed by
// its definition id in hexadecimal.
tprocdef* create_internal_nested_routine(const std::string& name_prefix, tdef* owner,
                                         tproctypeoption routine_kind, tdef* result_type);
// Turns a field of a record or object table into a static field and
// returns the static variable that stores it (class variables and typed
// constants inside a structure).
tstaticvarsym* turn_field_into_static_variable(tabstractrecordsymtable* table,
                                               tfieldvarsym* field);
// Lets a routine that was declared earlier and is made external now be
// implemented by a call: a compiler-made routine imported under the
// external name, which the routine's own body calls.
void create_external_redirect_routine(tprocdef* def, const std::string& external_name);
// The name of the routine that create_external_redirect_routine imports
// under the external name: a fixed prefix and the external name encoded
// as identifier characters, so that any external name gives a valid
// identifier in the generated call, and different names different
// identifiers (also when compared without case).
std::string external_redirect_routine_name(const std::string& external_name);
// The statement a package's main routine ends with to return 0: an empty
// statement on the WebAssembly targets, which need no result there.
tnode* main_result_zero_statement(tprocdef* main_routine);

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_callthrough_body_empty = 2026123555;
inline constexpr int32_t ie_call_no_parameters_body_empty = 2026123556;

// The routine's name as written; empty when it has no symbol.
const std::string& routine_name(const tprocdef* def);

#endif
