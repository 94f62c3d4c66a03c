#ifndef ZEK_NODES_HTYPECHK_H
#define ZEK_NODES_HTYPECHK_H

// The shared checks of the type checker that the node classes apply to
// expressions that are read, written, passed by reference or have their
// address taken: assignability, variable states and register restrictions
// (nodes/htypechk.cpp).  The candidates of an overloaded call or operator:
// collecting, rating, choosing and the reports of a failed choice
// (nodes/htypechk_overload.cpp).  Operator overloading: which operators are
// built in, the check of operator declarations and the replacement of
// operator nodes by calls of user operators (nodes/htypechk_operator.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "base/globtype.h"
#include "base/settypes.h"
#include "scanner/tokens.h"
#include "symbols/symconst.h"

class tnode;
enum tnodetype : uint8_t;
class tdef;
class tprocdef;
class tprocsym;
class TSymtable;
class tsym;
class tcallparanode;
class tspecializationcontext;

enum tvarstateflag : uint8_t {
  vsf_must_be_valid,              // the value is used, so it must have been set
  vsf_use_hints,                  // a possibly uninitialised use is a hint, not a warning
  vsf_use_hint_for_string_result, // the hint also for a string function result
  vsf_only_when_set,              // only a variable that already holds a value is marked
};
using tvarstateflags = tenumset<tvarstateflag, 8>;

enum tregableinfoflag : uint8_t {
  ra_addr_regable,     // the variable may still live in a register holding its address
  ra_addr_taken,       // its address escapes
  ra_different_scope,  // it is used from a nested routine
};
using tregableinfoflags = tenumset<tregableinfoflag, 8>;

// What check_assignable lets stand where a variable is required.
enum tassignable_option : uint8_t {
  asg_property,  // a property, with its restrictions
  asg_void,      // an operand of the void type
  asg_constant,  // constants, function results and other values
  asg_address,   // labels, resource strings, string results in Delphi mode
  asg_packed,    // bit-packed fields and elements off a byte boundary
  asg_range,     // an indexing by a range (a slice)
};
using tassignable_options = tenumset<tassignable_option, 8>;

// Whether the expression may stand where a variable is required; with
// `report` the reason why not is reported (4004, 4028, 4029, 4031, 4032,
// 4037, 4113, 3203, 3208, 3221, 3223).  A silent failure leaves no
// conversion marked as assignment side.
bool check_assignable(tnode* node, const tassignable_options& options, bool report);
// The wrappers with fixed options.
bool check_var_argument(tnode* expression, bool report);
bool check_formal_var_argument(tnode* expression, bool report);
bool check_formal_constref_argument(tnode* expression, bool report);
bool check_formal_const_argument(tnode* expression, bool report);
bool check_assignment_target(tnode* target, bool report);
bool check_loop_variable(tnode* counter, bool report);
bool check_addressable(tnode* expression, bool report);

// Records that the variable under the expression is read, written or both;
// warns about (or hints at) a use before it is set and marks the writing
// load nodes.  Internal error 200310081 on a parameter node.
void set_variable_state(tnode* expression, tvarstate state, const tvarstateflags& state_flags);
// Records that the variable under the expression gets its value from a
// routine that may also leave it as it was (a Read into it): its state
// counts as written, so that passing it on to that routine's var parameter
// reports no use before it is set, and no node is marked as only written.
void set_variable_assigned(tnode* expression);
// While one lives, set_variable_state records and reports nothing: the
// expressions checked then name a place (the target of an absolute
// variable) without reading or writing it.
class tvariable_state_pause {
public:
  tvariable_state_pause();
  ~tvariable_state_pause();
  tvariable_state_pause(const tvariable_state_pause&) = delete;
  tvariable_state_pause& operator=(const tvariable_state_pause&) = delete;
};
// The state a variable in `old_state` gets when `given` is recorded.
tvarstate next_variable_state(tvarstate old_state, tvarstate given);
// 5036/5037/5057/5058/5089-5092: a variable that may be used before set.
void report_uninitialised(const tfileposinfo& position, bool use_hint, bool local, bool managed,
                          const std::string& name);
// Marks a written string element so that the string is made unique.
void mark_string_index_for_unique(tnode* target);
// Error 4030 for a nested routine assigned to a non-nested routine variable
// (nothing under nested routine variables, nor for an anonymous routine).
void check_local_proc_to_procvar(tdef* value_type, tdef* target_type);
// Whether the node converts a routine to a routine variable (looking
// through a conversion to the untyped pointer in the Turbo and Macintosh
// routine-variable modes); `routine` is the converted routine, nil when its
// operand is not a routine definition.
bool is_proc_to_procvar_conversion(tnode* node, tprocdef*& routine);
// Whether the node (through a conversion that keeps the type) loads a
// function's result under the function's own name, inside that function;
// `routine` is the function.
bool is_own_function_result_load(tnode* node, tprocdef*& routine);
// Records why the variable under the expression may not live in a register.
// With `records_only` only a variable of a record type is affected.
void forbid_register_allocation(tnode* expression, const tregableinfoflags& reasons,
                                bool records_only = false);
void forbid_register_allocation_simple(tnode* node, const tregableinfoflags& reasons);
// Warning 4048 or hint 4049 when the value's size differs from the type's.
void warn_conversion_size_mismatch(const tfileposinfo& position, tnode* value, tdef* target);
// The relational operators, and + and - with enumeration arithmetic on.
bool operator_allowed_on_enumerations(tnodetype kind);
// Whether a default value can be made of the type.
bool type_supports_default_value(const tdef* def);
// Whether the conversion keeps the value's bits.
bool conversion_keeps_value(const tnode* conversion);
// Whether the conversion may stand where a variable is written; may keep
// the operand's variable out of registers.
bool conversion_is_assignable(tnode* conversion);

// ---------------------------------------------------------------------------
// Overload candidates

// Internal errors of collecting and choosing.
inline constexpr int32_t ie_overload_argument_without_type = 200212091;
inline constexpr int32_t ie_overload_parameter_without_type = 200212092;
inline constexpr int32_t ie_overload_arguments_left = 200212141;
inline constexpr int32_t ie_overload_variant_without_parameter = 2006122803;
inline constexpr int32_t ie_overload_variant_no_rule = 2006122805;
inline constexpr int32_t ie_overload_count_mismatch = 202002161;
inline constexpr int32_t ie_overload_best_not_first = 202002162;
inline constexpr int32_t ie_overload_wrong_argument_missing = 200212094;
inline constexpr int32_t ie_overload_no_symbol = 200411015;
inline constexpr int32_t ie_overload_defaults_missing = 200401141;
inline constexpr int32_t ie_overload_table_without_owner = 201605301;
inline constexpr int32_t ie_overload_specialization_not_listed = 20150828;
// The wrong-argument report asked with no candidate at all.
inline constexpr int32_t ie_overload_report_without_candidate = 2026121720;

enum tcallcandidatesflag : uint8_t {
  cc_ignorevisibility,    // visibility is not tested
  cc_allowdefaultparas,   // trailing parameters with default values may be left out
  cc_objcidcall,          // a call through id: every scope, the prefixed name
  cc_explicitunit,        // qualified with a unit name: the search stays in it
  cc_searchhelpers,       // helpers of records and classes are searched
  cc_anoninherited,       // a bare inherited: only overloads matching the current routine
};
using tcallcandidatesflags = tenumset<tcallcandidatesflag, 8>;

// One candidate routine with what rating found about it.
struct tcandidate {
  tcandidate* next = nullptr;
  tprocdef* data = nullptr;
  int32_t wrong_param_index = 0;   // in the routine's parameter list
  int32_t first_param_index = 0;   // parameter matched with the head of the chain
  // Arguments per grade, te_convert_operator to te_exact.
  int32_t operator_count = 0;
  int32_t l6_count = 0;
  int32_t l5_count = 0;
  int32_t l4_count = 0;
  int32_t l3_count = 0;
  int32_t l2_count = 0;
  int32_t l1_count = 0;
  int32_t equal_count = 0;
  int32_t exact_count = 0;
  // The grades of string literals given to string parameters, per grade
  // (index te_convert_operator - 1 .. te_exact - 1).  A literal takes any
  // string kind, so these only break ties left by the typed arguments.
  int32_t literal_counts[9] = {};
  // The sum of the arguments' distances; a wrap of the 64-bit part counts
  // in the overflow.
  uint64_t ordinal_distance = 0;
  uint32_t ordinal_distance_overflow = 0;
  int32_t sign_mismatches = 0;
  bool invalid = false;
  bool saved_invalid = false;
  int32_t wrong_param_number = 0;  // 1-based, in source order
};
using pcandidate = tcandidate*;

// The candidates of one call or operator, made on its user's stack.  The
// destructor frees what call_candidates_destroy frees, so that an aborted
// resolution leaks nothing.
struct tcallcandidates {
  tcallcandidates() = default;
  tcallcandidates(const tcallcandidates&) = delete;
  tcallcandidates& operator=(const tcallcandidates&) = delete;
  ~tcallcandidates();

  tprocsym* procsym = nullptr;
  TSymtable* procsym_table = nullptr;
  ttoken operator_token = NOTOKEN;
  pcandidate candidates = nullptr;  // newest first
  std::vector<tprocdef*>* ignored_procdefs = nullptr;  // owned; made on first use
  int32_t candidate_count = 0;
  tcallparanode* params = nullptr;  // the last argument first
  int32_t param_count = 0;
  bool allow_variant = false;
  tspecializationcontext* spez_context = nullptr;  // owned
  // Placeholder type symbols inference made for the arguments; the routine
  // the call is bound to takes them, the rest are freed with the object.
  std::vector<tsym*> inferred_symbols;
};

// Collects the overloads of the routine symbol found in the table for the
// arguments.  Internal error 200411015 for a nil symbol.  `instance_type`,
// when given, is the record or object type of the instance (or class
// reference) the method is called on: an overload visible from it is a
// candidate, as the member lookup through that instance found the name.
void call_candidates_create(tcallcandidates& cc, tprocsym* sym, TSymtable* table,
                            tcallparanode* params, const tcallcandidatesflags& flags,
                            tspecializationcontext* spez_context,
                            tdef* instance_type = nullptr);
// Collects the routines overloading the operator for the arguments.
void call_candidates_create_operator(tcallcandidates& cc, ttoken op, tcallparanode* params);
// Frees the candidates, the set-aside list, the specialisation context and
// the specialisations made for this call that no one uses.
void call_candidates_destroy(tcallcandidates& cc);
// Rates every candidate against the arguments.
void call_candidates_rate(tcallcandidates& cc);
// The number of equally good candidates (0: none fits) and the best one.
// A routine name given to a routine-variable parameter is fixed, in the
// argument, to the overload that fits the chosen candidate.
int32_t call_candidates_choose_best(tcallcandidates& cc, tprocdef*& best, bool single_variant);
// Hint 5039 for every candidate, or for the valid ones only.
void call_candidates_list_hints(tcallcandidates& cc, bool all);
// The error for the first unsuitable argument of the first candidate.
void call_candidates_report_wrong_argument(tcallcandidates& cc);

// > 0 when `current` is better than `best`, < 0 when worse.
int32_t candidate_compare(const tcandidate* current, const tcandidate* best);
int32_t candidate_compare_single_variant(const tcandidate* current, const tcandidate* best);

// ---------------------------------------------------------------------------
// Operator overloading

// An operand of an operator searched for overloads has no type.
inline constexpr int32_t ie_operator_operand_without_type = 2026121820;
inline constexpr int32_t ie_block_list_not_statement = 2006110801;
inline constexpr int32_t ie_valid_for_callpara = 200310081;

enum toverload_check_flag : uint8_t {
  ocf_check_non_overloadable,  // search even where the operator is built in for the types
  ocf_check_only,              // only tell whether a user operator exists; report nothing
};
using toverload_check_flags = tenumset<toverload_check_flag, 8>;

// The operator's text of the first table entry of the node kind, or
// "<unknown>".
std::string operator_text_of_node_kind(tnodetype kind);
// 1 to 4 for the initialize, finalize, addref and copy operators, else 0.
int32_t management_operator_kind(ttoken token);
// Whether the operator may be overloaded for the operand types; false
// where the language has it built in.
bool unary_operator_overloadable(tnodetype kind, tdef* ld);
bool binary_operator_overloadable(tnodetype kind, tdef* ld, tnodetype lt, tdef* rd,
                                  tnodetype rt);
// Whether the operator routine may be declared for the token.  Trailing
// Boolean parameters named RangeCheck or OverflowCheck become hidden check
// parameters.  Reports only 5068 and 5069 (an enumerator's missing parts).
bool check_operator_declaration(tprocdef* pd, ttoken token);
// True when the operator node (in the slot) is replaced: by a call of the
// best user operator, or after 3082, 3283 or 3284 by an empty node.  The
// replaced node is left to the caller.  With ocf_check_only true only when
// an operator exists, and the node stays.
bool find_unary_operator_overload(tnode*& node, const toverload_check_flags& flags);
bool find_binary_operator_overload(tnode*& node, const toverload_check_flags& flags);

#endif
