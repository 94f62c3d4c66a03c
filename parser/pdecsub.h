#ifndef ZEK_PARSER_PDECSUB_H
#define ZEK_PARSER_PDECSUB_H

// Routine headings: the heading with its name and parameter list, the
// routine kinds and result types, the directives, the external and
// assembler names, the hidden parameters and the result variable, and the
// completion of a heading with its matching against earlier declarations.
//
//   tprocdef* def = parse_routine_declaration_heading(flags, nullptr);
//   tpdflags where{pd_body, pd_implemen};
//   read_directives_after_heading(def, where);
//   check_and_complete_routine_heading(def, thccflags{hcc_check, hcc_insert_hidden_paras});
//   if (!match_previous_declaration(def)) ...

#include <array>
#include <cstdint>
#include <string>

#include "base/globals.h"
#include "base/settypes.h"
#include "base/systeminfo.h"
#include "scanner/tokens.h"

enum tprocoption : uint8_t;
enum tproctypeoption : uint8_t;
class TZEObjectList;
class tabstractprocdef;
class tabstractrecorddef;
class tdef;
class tparavarsym;
class tprocdef;

// Flags of the heading reader.
enum tparse_proc_flag : uint8_t { ppf_classmethod, ppf_generic, ppf_anonymous, ppf_count };
using tparse_proc_flags = tenumset<tparse_proc_flag, ppf_count>;

// Where a directive may stand, and where the heading being completed
// stands.
enum tpdflag : uint8_t {
  pd_body,
  pd_implemen,
  pd_interface,
  pd_object,
  pd_record,
  pd_procvar,
  pd_notobject,
  pd_notrecord,
  pd_notobjintf,
  pd_notprocvar,
  pd_dispinterface,
  pd_cppobject,
  pd_objcclass,
  pd_objcprot,
  pd_nothelper,
  pd_javaclass,
  pd_intfjava,
  pd_count
};
using tpdflags = tenumset<tpdflag, pd_count>;

// What the heading completion does.
enum thccflag : uint8_t { hcc_declaration, hcc_check, hcc_insert_hidden_paras, hcc_count };
using thccflags = tenumset<thccflag, hcc_count>;

// --- Headings and parameter lists

// The operator of the operator heading being read; NOTOKEN until read.
extern ttoken current_operator_token;
// The internal names of the operators, from NOTOKEN ("error") to _OP_DEC:
// an operator's routine symbol is "$" + its name.
inline constexpr int operator_name_count = 33;
extern const std::array<const char*, operator_name_count> operator_name_table;

// Reads a heading's name and parameter list into a new definition of the
// kind; false only after error 3169 (the out definition is then nil).
bool parse_routine_heading(tabstractrecorddef* astruct, tproctypeoption kind,
                           tparse_proc_flags flags, tdef* generic_def,
                           TZEObjectList* generic_types, tprocdef*& def);
// Reads "(" ... ")" into the definition's parameter table.
void parse_parameter_list(tabstractprocdef* def);
// Push (pop) the tables of the structure and of the records and classes
// that enclose it; each answers how many tables it pushed (popped).
int32_t push_nested_struct_scopes(tabstractrecorddef* astruct);
int32_t pop_nested_struct_scopes(tabstractrecorddef* astruct);

// --- Kinds, results and operators

// One routine declaration heading of any kind at the current token, with
// its ";" (unless anonymous); nil when none was made.
tprocdef* parse_routine_declaration_heading(tparse_proc_flags flags, tabstractrecorddef* astruct);
// Completes a heading after its parameter list: the result type by the
// routine's kind, the operator checks and the ";".
void finish_routine_heading(tprocdef* def, tparse_proc_flags flags, tabstractrecorddef* astruct);
// Reads the result type after ":" into the definition.
void parse_routine_result_type(tprocdef* def);
// For headings that produced no definition: error 3251 at a ":" (skipping
// to the ";"), then the ";".
void expect_heading_end();
// The complete declaration of a record method: heading, directives,
// completion and matching, hints; nil when no definition was made.
tprocdef* parse_record_method_declaration(tabstractrecorddef* astruct, bool is_class_method,
                                          bool is_generic);

// --- Directives

// Reads the directive list at the current token; `pd_body` is removed
// from the flags when a directive excludes a body.
void read_directives_after_heading(tabstractprocdef* def, tpdflags& flags);
// The directives of a routine type.
void read_procvar_directives(tdef* def);
// Whether the current keyword is a routine directive (for routine types:
// one allowed there).
bool is_routine_directive(bool for_routine_type);
// Hint directives after a heading, each followed by ";".
void read_routine_hint_directives(tprocdef* def);
// The directives of a method in an object or class declaration, resp. in a
// record declaration.
void read_object_method_directives(tabstractprocdef* def);
void read_record_method_directives(tabstractprocdef* def);
// Reads one directive at the current token; true when a directive token
// was consumed.
bool parse_one_directive(tabstractprocdef* def, tpdflags& flags);
// The row (1..55) of the directive table that holds the token; -1 when
// none does.
int32_t find_directive_index(ttoken token);

// What a directive reads after its keyword, with the definition.
using tdirectivehandler = void (*)(tabstractprocdef* def);

// One row of the directive table.
struct troutinedirective {
  ttoken directive_token = NOTOKEN;
  tpdflags allowed_places;
  tdirectivehandler directive_handler = nullptr;
  tproccalloption directive_convention = pocall_none;
  tenumset<tprocoption, 64> directive_options;
  tproccalloptions excluded_conventions;
  tenumset<tproctypeoption, 32> excluded_routine_kinds;
  tenumset<tprocoption, 64> excluded_options;
};
inline constexpr int32_t routine_directive_count = 55;
// Searched from the first row to the last.  Writable: a calling convention
// the target does not support is replaced by stdcall in its row on first
// use, for the rest of the run.
extern troutinedirective routine_directive_table[routine_directive_count];

// --- External routines and names

// The name under which an external routine is imported (at most 255
// characters).
std::string external_routine_import_name(tprocdef* def);
// Settles the routine's assembler name and public alias.
void set_routine_external_names(tprocdef* def);

// The directives bound to names outside the module and the convention
// directives with code of their own.
void apply_external_directive(tabstractprocdef* def);
void apply_weakexternal_directive(tabstractprocdef* def);
void apply_winapi_directive(tabstractprocdef* def);
void apply_syscall_directive(tabstractprocdef* def);

// One syscall convention: the word that names it, the routine option it
// selects and the targets on which it is valid.
struct tsyscallinfo {
  ttoken token = NOTOKEN;
  tprocoption option{};
  tsystemset valid_on;
};

// The convention selected by the word; nil when none is.
const tsyscallinfo* find_syscall_info(ttoken token);
// The convention whose word is the (upper-case) name; nil when none is
// (the first entry answers to the empty name).
const tsyscallinfo* find_syscall_info_by_name(const std::string& name);
// Makes the syscall option the default convention of later syscall
// routines; any other option is internal error 2016090301.
void set_default_syscall_convention(tprocoption option);
// The default chosen by the SYSCALL compiler directive, else the target's
// default (stored); internal error 2016090302 when the target has none.
tprocoption default_syscall_convention();
// The default chosen by the SYSCALL compiler directive; po_none when none.
extern tprocoption default_syscall_setting;

// --- Hidden parameters and the result variable

// Adds the hidden parameters that the kind of the routine or routine type
// needs: "$self", "$vmt", "$_cmd" and "$_block_literal".
void add_hidden_self_parameters(tabstractprocdef* def);
// The hidden high parameter of an open array or open string parameter.
void add_hidden_high_parameter(tparavarsym* para, tabstractprocdef* def);
// "$result" for a result passed through a hidden parameter.
void add_hidden_result_parameter(tabstractprocdef* def);
// "$parentfp" of a nested routine.
void add_hidden_parentfp_parameter(tabstractprocdef* def);
// The result variable of a function.
void add_result_variable(tprocdef* def);
// A parameter passed by reference that needs no work in the callee may
// keep its address in a register.
void mark_reference_parameter_regable(tparavarsym* para, tabstractprocdef* def);
// Hint 3187 and error 3188 for the array parameters of C conventions.
void check_c_array_parameters(tabstractprocdef* def);
// Completes the heading of every routine of the record or object, with
// the hidden parameters.
void complete_struct_method_headings(tabstractrecorddef* astruct);

// --- Completion and matching

// Completes a routine heading (or routine type) that has been read: the
// hidden parameters, the parameter layout, the mangled and external names.
void check_and_complete_routine_heading(tabstractprocdef* def, thccflags flags);
// Finds an earlier declaration the heading completes; true when found (the
// definition is then replaced by the earlier one).
bool match_previous_declaration(tprocdef*& def);
// Whether two plain headings have equal parameter lists and equal results;
// true when both are.
bool compare_plain_headings(tprocdef* earlier, tprocdef* later, bool& params_equal,
                            bool& results_equal);
// The same for two open generic routines.
bool compare_generic_headings(tprocdef* earlier, tprocdef* later, bool& params_equal,
                              bool& results_equal);
// The generic parameters of an implementation against its declaration.
void check_generic_heading_parameters(tprocdef* earlier, tprocdef* later);

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_heading_generic_params_missing = 2015061201;
inline constexpr int32_t ie_heading_generic_params_empty = 2015061202;
inline constexpr int32_t ie_method_generic_params_missing = 2018090102;
inline constexpr int32_t ie_method_generic_params_unwritten = 2018090103;
inline constexpr int32_t ie_method_generic_params_count = 2018090104;
inline constexpr int32_t ie_abstract_needs_routine = 200304269;
inline constexpr int32_t ie_alias_needs_routine = 200304266;
inline constexpr int32_t ie_asmname_needs_routine = 200304267;
inline constexpr int32_t ie_dispid_needs_routine = 200604301;
inline constexpr int32_t ie_export_needs_routine = 200304264;
inline constexpr int32_t ie_final_needs_routine = 200910170;
inline constexpr int32_t ie_forward_needs_routine = 200304265;
inline constexpr int32_t ie_internconst_needs_routine = 200304268;
inline constexpr int32_t ie_internproc_needs_routine = 2003042602;
inline constexpr int32_t ie_enumerator_needs_routine = 200910250;
inline constexpr int32_t ie_message_needs_routine = 2003042613;
inline constexpr int32_t ie_overload_needs_routine = 2003042612;
inline constexpr int32_t ie_override_needs_routine = 2003042611;
inline constexpr int32_t ie_public_needs_routine = 2003042601;
inline constexpr int32_t ie_reintroduce_needs_routine = 200401211;
inline constexpr int32_t ie_section_needs_routine = 2021032801;
inline constexpr int32_t ie_static_needs_routine = 2013032001;
inline constexpr int32_t ie_static_without_owner = 2013032002;
inline constexpr int32_t ie_virtual_needs_routine = 2003042610;
inline constexpr int32_t ie_invokable_signature_missing = 2022012501;
inline constexpr int32_t ie_external_needs_routine = 2003042615;
inline constexpr int32_t ie_import_name_not_external = 200412151;
inline constexpr int32_t ie_syscall_option_unknown = 2016090301;
inline constexpr int32_t ie_syscall_option_of_convention = 2016090302;
inline constexpr int32_t ie_calling_convention_def_kind = 2022012502;
inline constexpr int32_t ie_foreign_class_explicit_convention = 2009032501;
inline constexpr int32_t ie_calling_convention_unset = 200309081;
inline constexpr int32_t ie_hidden_params_after_locations = 2019031610;
inline constexpr int32_t ie_heading_generic_params_count = 2018090101;

// The routine behind a definition; the internal error of the code when it
// is a routine type.
tprocdef* routine_of(tabstractprocdef* def, int32_t code);

// The definition as a routine; nil when it is a routine type.
tprocdef* as_routine(tabstractprocdef* def);

#endif
