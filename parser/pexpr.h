#ifndef ZEK_PARSER_PEXPR_H
#define ZEK_PARSER_PEXPR_H

// The expression parser: the four operator levels (expressions), factors
// with their unary operators, and the factors that symbols found by name
// stand for.
//
//   tnode* value = parse_checked_expression(texprflags{ef_accept_equal});
//   tnode* stmt = parse_expression_with_assignment(true);

#include <cstdint>
#include <exception>
#include <string>

#include "base/constexp.h"
#include "base/globtype.h"
#include "base/settypes.h"
#include "nodes/ncal.h"
#include "scanner/tokens.h"

class TSymtable;
class tabstractrecorddef;
class tdef;
class tnode;
class tpropertysym;
class tprocsym;
class tsym;
class ttypesym;
class tspecializationcontext;
enum tnodetype : uint8_t;

// Flags passed from the entry points down to the factor parser.
enum texprflag : uint8_t {
  ef_accept_equal,       // "=" is the comparison operator here
  ef_type_only,          // the identifier starting the factor is a type
  ef_had_specialize,     // "specialize" was read by the caller
  ef_check_attr_suffix,  // try the name with the suffix "ATTRIBUTE" first
  ef_factor_operand,     // the operand of a multiplying operator: a sign there
                         // takes the next factor only
  ef_expr_flag_count
};
using texprflags = tenumset<texprflag, ef_expr_flag_count>;


// ---------------------------------------------------------------------------
// Expressions

// Parser-wide state of the expression parser (each saved and restored by
// the routine that changes it).
extern bool expression_value_needed;
extern bool parsing_call_arguments;
extern bool named_arguments_allowed;
extern bool named_argument_seen;
extern bool parsing_address_operand;
extern tdef* assignment_procvar_target;
extern tdef* assignment_funcref_target;

// Clears both targets when the scope ends, however it ends: a compile that
// ends inside a right side must not leave them to a later compile.
class tassignment_target_reset {
public:
  tassignment_target_reset() = default;
  ~tassignment_target_reset() {
    assignment_procvar_target = nullptr;
    assignment_funcref_target = nullptr;
  }
  tassignment_target_reset(const tassignment_target_reset&) = delete;
  tassignment_target_reset& operator=(const tassignment_target_reset&) = delete;
};
// An `inherited` without a method name is being parsed.
extern bool anonymous_inherited;

// Whether the token is a binary operator of the level ("**" is one of both
// the multiplying and the power level; "^" is in the multiplying set but
// makes no node: error 3203).
bool token_is_operator_of_level(ttoken token, toperator_precedence level);

// A whole expression, type-checked when it has no result type yet.
tnode* parse_checked_expression(texprflags flags);
// A checked expression with "=" as comparison.
inline tnode* checked_expression() { return parse_checked_expression(texprflags{ef_accept_equal}); }
// Expects the closing token after a node just built (nil allowed); the
// node is freed when the token is missing and that ends the compile.
void expect_token_after(tnode* node, ttoken closing);
// An expression that may be followed by ":=", "+=", "-=", "*=", "/=" or
// "..": the assignment or range.
tnode* parse_expression_with_assignment(bool type_check);
// A checked expression that must be an integer constant.
Tconstexprint parse_integer_constant();
// The precedence recursion from `level`; `first_factor` (may be nil) is the
// leftmost operand at the power level.
tnode* parse_expression_level(toperator_precedence level, texprflags flags, tnode* first_factor);
// In the procedure-variable modes, a parameterless call assigned to a
// procedure variable (`target`) becomes the address of the overload that
// matches it; to an invokable interface, of the overload that matches its
// Invoke.  Other values stay as they are.
void convert_call_to_procvar_load(tnode*& value, tdef* target);
void convert_call_to_funcref_load(tnode*& value, tdef* target);
// The lowering of `left op= right` (addn, subn, muln, slashn).
tnode* build_compound_assignment(tnodetype kind, tnode* left, tnode* right);

// A Delphi specialisation read inside an expression after the generic name
// `left` and "<" at `position` (first type argument `first_type` and its
// node `first_node`, both nil after "as" and "is"): the factor of the
// specialised type or routine, with the postfix operators that follow.
// `generic` is the generic's definition (may be nil); `dummy` the generic
// dummy symbol of the name.  The caller keeps `left`
// and `first_node` and frees them.
tnode* build_specialization_in_expression(tdef* generic, tnode* left,
                                          const tfileposinfo& position, tdef* first_type,
                                          tsym* dummy, tnode* first_node);

// A checked expression that must be a string or character constant: its
// text, at most 255 characters (a wide constant in the source code page).
// Anything else is error 3203 "Illegal expression" and the empty text.
std::string parse_string_constant();
// The same, whole however long: a file name.
std::string parse_file_name_constant();

// ---------------------------------------------------------------------------
// Factors

// One factor with its postfix operators, type-checked.
tnode* parse_factor(bool get_address, texprflags flags);
// Whether the block being parsed lets `specialize` start a name (and
// generic dummies count): type, constant-type, variable-type, except and
// body blocks.
bool in_specializing_block();
// Whether "self" means the current object here.
bool self_is_available();
// The elements after "[" up to (not including) "]".
tnode* parse_set_constructor();
// A real constant node from literal text.
tnode* create_real_constant_from_text(const std::string& text);
// `string` with an optional length in brackets.
void parse_string_type(tdef*& def, bool allow_length);
// Whether a with-statement scope is on the symtable stack.
bool with_scope_on_stack();

// ---------------------------------------------------------------------------
// Symbols found by name

// The factor for a symbol found by name.
tnode* build_symbol_factor(tsym* sym, TSymtable* table, bool& again, bool get_address,
                           bool unit_qualified, texprflags flags,
                           tspecializationcontext*& spez_context);
// The factor for a type name.
tnode* build_type_factor(tdef* def, bool get_address, bool& again, ttypesym* sym,
                         bool type_only);
// A node a routine has taken over by reference: freed, and the reference
// cleared, when a read inside the routine ends the compile.  Where the
// reference is a caller's own guarded slot, the caller then finds nil.
class tnode_abort_guard {
public:
  explicit tnode_abort_guard(tnode*& node) : node_(node), uncaught_(std::uncaught_exceptions()) {}
  ~tnode_abort_guard();
  tnode_abort_guard(const tnode_abort_guard&) = delete;
  tnode_abort_guard& operator=(const tnode_abort_guard&) = delete;

private:
  tnode*& node_;
  int uncaught_;
};

// Whether the symbol is a member: of a record or object table (structure:
// the table's owner) or of a with scope (base: a copy of the with
// expression; structure: its object type or the class it refers to).
bool member_context_of_symbol(tsym* sym, TSymtable* table, tnode*& base, tdef*& structure);
// Without a base, a member of a record or object table is called on self
// (or, in a class-level routine, on the structure): true, a member call.
// A with scope over an object gives a copy of the with expression (false).
bool implicit_self_for_call(TSymtable* table, tnode*& base);
// The call of the routine, or the load of its address where one is wanted;
// the base is taken over.
tnode* build_routine_call(tprocsym* sym, TSymtable* table, tdef* structure, bool get_address,
                          bool& again, tnode*& base, tcallnodeflags flags,
                          tspecializationcontext* spez_context);
// The access of a member on a base (taken over); no member is error 5038.
tnode* build_member_access(tdef* structure, bool get_address, tsym* member, tnode*& base,
                           bool& again, tcallnodeflags flags,
                           tspecializationcontext* spez_context);
// The symbol (a generic type or routine) specialised with the type
// arguments in angle brackets that follow: a type becomes the symbol of
// its specialisation, a routine (in a routine body) keeps the context for
// its call.  No symbol is error 5038 with the written name, another kind
// 4003; false on every failure (the symbol then is the error symbol when
// the arguments were read).
bool parse_member_specialization(tsym*& sym, bool unit_qualified, const std::string& written,
                                 TSymtable*& table, tspecializationcontext*& spez_context);
// The read or write of a property (the base is taken over).
tnode* build_property_access(tpropertysym* property, TSymtable* table, tnode*& base);

// ---------------------------------------------------------------------------
// Postfix operators, built-in routines and call arguments

// Applies the postfix operators that follow the node ("^", "[", ".", "(");
// sets `again` on entry.  True when the node's position must be renewed.
bool parse_postfix_operators(tnode*& node, bool& again, bool get_address);
// When the current token names a member of a type helper for `def` (nil:
// the node's type), consumes it and builds the member access; false and
// nothing consumed otherwise.
bool try_type_helper_member(tnode*& node, tdef* def);
// After `TArr.Create` on a dynamic array type: the optional "(" element
// list ")", as a block that makes the new array.
tnode* parse_dynarray_create(tdef* array_def);
// After "[" on a variant: the indices, "]" and an optional ":=" value; the
// node becomes a block that reads or writes the element.
void parse_variant_array_index(tnode*& node);
// Error recovery: reads past the postfix operators that follow.
void skip_postfix_tokens();
// A type reached through the expression parser with the postfix operators
// after it: the definition of the resulting type node, the error type when
// the result is no type.
void parse_postfix_on_type(tdef*& def);
// The operands of the built-in routine whose name was just read.
tnode* parse_builtin_routine(int32_t number);
// The arguments up to (not including) the closing token: the chain with
// the last argument first, or nil.
tnode* parse_call_arguments(bool formatted, bool named_arguments, ttoken closing);
// `inherited` [name] as a factor.
tnode* parse_inherited_factor(bool get_address, bool& again);
// The arguments of an anonymous `inherited`: a load of each visible
// parameter of the current routine (converted to the parameter types of
// the parent's message method when one is called), the last first.
tnode* build_anonymous_inherited_arguments();

// The numbers of this unit's internal errors.
// The wide-string conversion raises the same number on purpose (ie_widestring_utf8_code_page).
inline constexpr int32_t ie_type_operand_generic_missing = 2015092701;
inline constexpr int32_t ie_specialization_parsed_twice = 2022012201;
inline constexpr int32_t ie_generic_dummy_definition_missing = 2015072401;
inline constexpr int32_t ie_type_operator_token = 2019050528;
inline constexpr int32_t ie_procvar_load_without_target = 200301121;
// Function references raise the same number on purpose (pfuncref.cpp).
inline constexpr int32_t ie_funcref_load_without_target = 2022032401;
// Function references raise the same number on purpose (pfuncref.cpp).
inline constexpr int32_t ie_funcref_load_target_kind = 2022032402;
inline constexpr int32_t ie_symbol_factor_kind = 16;
inline constexpr int32_t ie_specialized_routine_not_procsym = 2015071705;

#endif
