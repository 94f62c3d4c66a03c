#ifndef ZEK_PARSER_PSTATMNT_H
#define ZEK_PARSER_PSTATMNT_H

// The statement parser.  Each statement parser starts at the statement's
// first token and returns its node; parse_statement type-checks the node
// and gives it the position of that token.
//
//   tnode* body = parse_statement_block(_BEGIN);   // BEGIN ... END
//   tnode* one = parse_statement();                // up to, not including, ";"

#include "scanner/tokens.h"

class tdef;
class tnode;
class tlabelsym;
class TSymtable;

// Set while an inline assembler statement is being read.
extern bool in_asm_statement;

// Whether the token ends a statement (";", END, ELSE, UNTIL, EXCEPT,
// FINALLY): an empty statement there, a raise without an object.
bool is_end_of_statement_token(ttoken token);
// One statement, type-checked; the ";" after it is not consumed.  An empty
// statement (at ";", END, ELSE or UNTIL) is a nothing node.  Nil after
// error 3000 (a statement starting with "+").
tnode* parse_statement();

// The statement block opened by `opening` (BEGIN, INITIALIZATION or
// FINALIZATION) up to and including its END: a block node.  After
// INITIALIZATION a FINALIZATION ends the block and stays current.
tnode* parse_statement_block(ttoken opening);

// Statements up to END, which is consumed (except, finally and case-else
// parts): a block node.
tnode* parse_statements_to_end();

// The statements that start with their keyword.
tnode* parse_if_statement();
tnode* parse_while_statement();
tnode* parse_repeat_statement();
tnode* parse_with_statement();

// The definition of `label` (found in `table`) in statement position: its
// label node.  Error 5020 when it is already defined; a label of another
// routine level marks the routine pi_has_interproclabel (5081 inside a
// unit's initialization or finalization).
tnode* define_label(tlabelsym* label, TSymtable* table);

// For, case and with.
class tdef;
tnode* parse_for_statement();
// The counted loop after "for v :=" and the for-in loop after "for v in";
// both take the loop variable over.
tnode* parse_for_to_loop(tnode* loop_variable);
tnode* parse_for_in_loop(tnode* loop_variable);
// Fits an ordinal constant bound to the counter's type: error 4109 and
// truncation when it is outside the type's range.  Other nodes, generic
// placeholders and an error type are left alone.
void fit_for_bound_constant(tnode* bound, tdef* counter_type);
// The node under tc_equal conversions and element accesses with an
// ordinal constant index.
tnode* strip_loop_variable_wrappers(tnode* node);
tnode* parse_case_statement();
// The part of a with statement after WITH: one expression and everything
// after it (itself again after ",").
tnode* parse_with_body();
// A type-checked node through which the members of the with scope are
// reached from the current routine: a copy of the scope's node in the
// routine holding the with statement; in an anonymous routine of its
// body, a new access that the anonymous routine captures like any other
// variable of the enclosing routine.
class twithsymtable;
tnode* with_member_base(twithsymtable* table);

// Try, raise, goto and fail.
tnode* parse_try_statement();
// Error 4009 and the error type unless `def` is a class (or a Java class);
// the error type passes silently.
void check_exception_class_type(tdef*& def);
tnode* parse_raise_statement();
tnode* parse_goto_statement();
// Labels that a goto from another routine targets (the goto statement notes
// them): their routine runs its statements where such gotos land.  A label
// counts together with its jump buffer.
void note_nonlocal_goto_target(const tlabelsym* label);
bool is_nonlocal_goto_target(const tlabelsym* label);
tnode* parse_fail_statement();

// Assembler and inline-code statements.
tnode* parse_asm_statement();
tnode* parse_inline_code_statement();

// The body of an assembler routine (ASM ... END).
tnode* parse_assembler_body();

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_for_in_undefined_outside_generic = 2012122802;
inline constexpr int32_t ie_for_in_enumerable_kind = 200601271;
// A with statement's routine without the table for its hidden variable.
inline constexpr int32_t ie_with_reach_table_missing = 2026121702;

#endif
