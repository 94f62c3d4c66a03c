// Statements: the dispatch on the first token of a statement, compound
// statements and statement lists, if, while and repeat, and expression
// statements (assignments, calls and labels).

#include "parser/pstatmnt.h"

#include <memory>
#include <utility>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "scanner/scanner.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

// The kinds of node that may stand as a statement.
bool is_statement_kind(tnodetype kind) {
  // Only results of the expression path are tested here, so loop, case and try nodes need no
  // entry. An error node passes, so a failed expression does not draw the illegal-expression
  // message as well.
  switch (kind) {
    case assignn:
    case calln:
    case inlinen:
    case errorn:
    case blockn:
    case ifn:
    case breakn:
    case continuen:
    case exitn:
    case labeln:
    case goton:
    case nothingn: return true;
    default: return false;
  }
}

tnode* make_block(tnode* first_statement) {
  return tblocknode_impl->create(ctor_node_create{}, first_statement);
}

tnode* make_strippable_block(tnode* first_statement) {
  auto* block = static_cast<tblocknode*>(make_block(first_statement));
  block->blocknodeflags.include(bnf_strippable);
  return block;
}

// Frees the part of a statement chain read so far when a fatal error ends
// the compile in the middle of it; release() hands the chain on.
class tchainguard {
public:
  // The guard keeps a reference, not a copy, because it is made while the chain is still empty:
  // the destructor frees whatever the caller's pointer holds by then. That pointer must be
  // declared before the guard and outlive it.
  explicit tchainguard(tnode*& first) : first_(first) {}
  ~tchainguard() {
    if (!released_) delete first_;
  }
  tchainguard(const tchainguard&) = delete;
  tchainguard& operator=(const tchainguard&) = delete;
  tnode* release() {
    // The caller's pointer keeps its value, so parse_statements_to_end can still read the first
    // statement after the block has taken the chain.
    released_ = true;
    return first_;
  }

private:
  tnode*& first_;
  bool released_ = false;
};

// Appends a statement node holding `statement` to the chain whose first
// and last statement nodes are given.
void append_to_chain(tnode*& first, tnode*& last, tnode* statement) {
  // For A, B and C the first call sets both ends to A's node, the second hangs B's node on A's
  // right and moves last to it, and the third does the same for C.
  tnode* node = tstatementnode_impl->create(ctor_node_create{}, statement, nullptr);
  if (first == nullptr)
    first = node;
  else
    static_cast<tstatementnode*>(last)->right = node;
  last = node;
}

// A numeric label defined in statement position: the label node of the
// label named by the number, or an empty statement when no label of that
// name is declared.
tnode* define_numeric_label(const std::string& written, const Tconstexprint& value) {
  const tmodeswitches& modes = active_settings.mode_switch_set;
  // In the ISO and Extended Pascal modes a label is its number, so "007" looks up "7"; elsewhere
  // the digits count as written, and "007" and "7" are two labels.
  const std::string name =
      modes.contains(m_iso) || modes.contains(m_extpas) ? constexpr_to_str(value) : written;
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  lookup_symbol(name, sym, table);
  if (sym == nullptr || sym->kind != labelsym) {
    emit_message_1arg(msg_sym_label_used_but_not_defined, written);
    return tnothingnode_impl->create(ctor_node_create{});
  }
  return define_label(static_cast<tlabelsym*>(sym), table);
}

// The expression-statement path of the dispatch.
tnode* parse_expression_statement() {
  std::unique_ptr<tnode> held(parse_expression_with_assignment(false));
  // The digits are copied before accept_token reads past the ":", because the scanner's pattern
  // may then belong to a later token.
  const std::string written = scanner().pattern;
  if (held->nodetype == ordconstn && accept_token(_COLON)) {
    const Tconstexprint value = static_cast<tordconstnode*>(held.get())->value;
    held.reset(define_numeric_label(written, value));
  }
  // "10: x := 1" becomes a block of two statements, the label node and then the assignment; "10:
  // end" has nothing to label and goes on as a bare label node.
  if (held->nodetype == labeln && !is_end_of_statement_token(scanner().token)) {
    std::unique_ptr<tnode> label(std::move(held));
    tnode* labelled = parse_statement();
    tnode* second = tstatementnode_impl->create(ctor_node_create{}, labelled, nullptr);
    return make_strippable_block(
        tstatementnode_impl->create(ctor_node_create{}, label.release(), second));
  }
  tnode* node = held.release();
  const tnode_abort_guard abort_guard(node);
  // "P;" with a routine variable P arrives as a load and must become a call before the kind test
  // below, which has no entry for loads, elements, fields or dereferences. Anything that is still
  // one of these is refused there.
  switch (node->nodetype) {
    case loadn:
    case vecn:
    case subscriptn:
    case derefn: insert_implicit_procvar_call(node, false); break;
    case typeconvn:
      // The address of a routine ("@Routine;") names the routine; it is no
      // routine variable to be called.
      if (static_cast<ttypeconvnode*>(node)->convtype != tc_proc_2_procvar)
        insert_implicit_procvar_call(node, false);
      break;
    default: break;
  }
  // With an overloaded operator "a + b;" is a call node by now, so the kind alone would let it
  // through and the routine's type has to be tested too. After the message the node is still
  // returned and the parse goes on.
  if (!is_statement_kind(node->nodetype) ||
      (node->nodetype == inlinen && !inline_usable_as_statement(node)) ||
      (node->nodetype == calln && static_cast<tcallnode*>(node)->called_procdef != nullptr &&
       static_cast<tcallnode*>(node)->called_procdef->proc_type == potype_operator))
    emit_message_at(node->fileposinfo, msg_parser_illegal_expression);
  if (node->resultdef == nullptr) run_type_check_checked(node);
  if (node->nodetype == calln) {
    auto* call = static_cast<tcallnode*>(node);
    call->callflags.exclude(cnf_return_value_used);
    // Without extended syntax "F;" is an error when F returns a value. A call that has no
    // called_procdef is not checked. The result type read here is there because of the type check
    // above.
    if (!active_settings.module_switch_set.contains(cs_extsyntax) &&
        call->resultdef != nullptr && !def_is_void(call->resultdef) &&
        call->called_procdef != nullptr) {
      // A constructor has a result too, but called on an existing instance it makes no new one
      // that would be lost, so it may stand as a statement. The type of the method pointer tells
      // an instance from a class reference.
      const bool constructor_on_instance =
          call->called_procdef->proc_type == potype_constructor &&
          call->methodpointer != nullptr && call->methodpointer->resultdef != nullptr &&
          call->methodpointer->resultdef->kind == objectdef;
      if (!constructor_on_instance) emit_message_at(node->fileposinfo, msg_parser_illegal_expression);
    }
  }
  return node;
}

// Statements up to `stop` (not consumed): a statement, then another after
// each ";" (extra ";" are skipped).  The chain's first statement node; a
// statement that made no node (after error 3000) is kept as an error node,
// so the list stays whole and the compile goes on.
tnode* parse_statement_chain(ttoken stop) {
  tnode* first = nullptr;
  tnode* last = nullptr;
  tchainguard guard(first);
  // When `stop` is the first token the loop does not run and the result is null, which make_block
  // takes as an empty block.
  while (scanner().token != stop) {
    tnode* statement = parse_statement();
    if (statement == nullptr) {
      statement = terrornode_impl->create(ctor_node_create{});
      statement->fileposinfo = current_token_position;
    }
    append_to_chain(first, last, statement);
    // A missing ";" is not reported here: the loop ends, and the caller's expect_token for END or
    // UNTIL gives the message.
    if (!accept_token(_SEMICOLON)) break;
    skip_semicolons();
  }
  return guard.release();
}

}  // namespace

tnode* define_label(tlabelsym* label, TSymtable* table) {
  if (label->is_defined) emit_message(msg_sym_label_already_defined);
  // A level other than that of the table on top of the stack means that the label belongs to
  // another routine, so jumps to it cross a routine's border.
  if (current_procinfo != nullptr && table != nullptr && symtable_stack != nullptr &&
      symtable_stack->top() != nullptr &&
      symtable_stack->top()->symtable_level != table->symtable_level) {
    current_procinfo->flags.include(pi_has_interproclabel);
    tprocdef* routine = current_procinfo->procdef;
    if (routine != nullptr &&
        (routine->proc_type == potype_unitinit || routine->proc_type == potype_unitfinalize))
      emit_message(msg_sym_gotos_into_initialization_or_finalization_blocks);
  }
  label->is_defined = true;
  return tlabelnode_impl->create(ctor_node_create{}, nullptr, label);
}

tnode* parse_statement() {
  const tnesting_guard nesting;
  const tfileposinfo start = current_token_position;
  tnode* node = nullptr;
  switch (scanner().token) {
    // None of these tokens is consumed, since the list or construct around the empty statement
    // still needs them.
    case _SEMICOLON:
    case _END:
    case _ELSE:
    case _UNTIL: node = tnothingnode_impl->create(ctor_node_create{}); break;
    case _PLUS:
      emit_message(msg_parser_parser_syntax_error);
      // Stepping over the "+" keeps a statement list, which turns null into an error node and goes
      // on, from meeting the same token again.
      scanner().read_next_token(true);
      return nullptr;
    case _EOF:
      if (scanner().in_multiline_string)
        emit_message_2args(msg_scan_unterminated_multi_line_string_starting_at,
                           std::to_string(scanner().multiline_start_line),
                           std::to_string(scanner().multiline_start_column));
      else
        emit_message(msg_scan_unexpected_end_of_file);
      return nullptr;
    case _IF: node = parse_if_statement(); break;
    case _WHILE: node = parse_while_statement(); break;
    case _REPEAT: node = parse_repeat_statement(); break;
    case _BEGIN: {
      node = parse_statement_block(_BEGIN);
      // Only a BEGIN block nested as a statement is marked here; other callers of
      // parse_statement_block get theirs unmarked.
      static_cast<tblocknode*>(node)->blocknodeflags.include(bnf_strippable);
      break;
    }
    case _FOR: node = parse_for_statement(); break;
    case _CASE: node = parse_case_statement(); break;
    case _WITH: node = parse_with_statement(); break;
    case _TRY: node = parse_try_statement(); break;
    case _RAISE: node = parse_raise_statement(); break;
    case _GOTO: node = parse_goto_statement(); break;
    case _FAIL: node = parse_fail_statement(); break;
    case _ASM:
      if (parsing_generic) emit_message(msg_parser_assembler_blocks_not_allowed_inside_generics);
      node = parse_asm_statement();
      break;
    case _INLINE: node = parse_inline_code_statement(); break;
    default: node = parse_expression_statement(); break;
  }
  if (node == nullptr) return nullptr;
  run_type_check(node);
  // The position is set last, so it replaces one given by the parser of the construct and also
  // reaches the node that stands after the type check.
  node->fileposinfo = start;
  return node;
}

tnode* parse_statement_block(ttoken opening) {
  const tfileposinfo start = current_token_position;
  expect_token(opening);
  tnode* first = nullptr;
  tnode* last = nullptr;
  tchainguard guard(first);
  while (scanner().token != _END && scanner().token != _FINALIZATION) {
    tnode* statement = parse_statement();
    // A statement that made no node (after error 3000) is kept as an error
    // node, so the list stays whole and the compile goes on.
    if (statement == nullptr) {
      statement = terrornode_impl->create(ctor_node_create{});
      statement->fileposinfo = current_token_position;
    }
    append_to_chain(first, last, statement);
    if (scanner().token == _END || scanner().token == _FINALIZATION) break;
    // In "a := 1 b := 2; c" the missing ";" is reported at b, everything up to the next ";" is
    // skipped and parsing resumes at c, so the assignment to b yields no node.
    if (scanner().token != _SEMICOLON) {
      expect_token(_SEMICOLON);
      skip_to_token(_SEMICOLON);
    }
    expect_token(_SEMICOLON);
    skip_semicolons();
  }
  // FINALIZATION ends the loop whatever the opening keyword was, but only after INITIALIZATION is
  // it left for the caller; after BEGIN it is reported as a missing END.
  if (!(opening == _INITIALIZATION && scanner().token == _FINALIZATION)) expect_token(_END);
  tnode* block = make_block(guard.release());
  block->fileposinfo = start;
  return block;
}

tnode* parse_statements_to_end() {
  tnode* first = parse_statement_chain(_END);
  tchainguard guard(first);
  expect_token(_END);
  tnode* block = make_block(guard.release());
  if (first != nullptr) block->fileposinfo = static_cast<tstatementnode*>(first)->left->fileposinfo;
  return block;
}

tnode* parse_if_statement() {
  expect_token(_IF);
  std::unique_ptr<tnode> condition(parse_checked_expression(texprflags{ef_accept_equal}));
  expect_token(_THEN);
  std::unique_ptr<tnode> then_part;
  // An empty then part stays null. It is tested here because parse_statement makes no empty
  // statement at EXCEPT or FINALLY.
  if (!is_end_of_statement_token(scanner().token)) then_part.reset(parse_statement());
  tnode* else_part = nullptr;
  // In "if a then if b then x else y" the inner call runs first and accepts the ELSE, so it
  // belongs to the nearest if. An ELSE with nothing after it gives a nothing node, not null.
  if (accept_token(_ELSE)) else_part = parse_statement();
  return tifnode_impl->create(ctor_node_create{}, condition.release(), then_part.release(),
                              else_part);
}

tnode* parse_while_statement() {
  expect_token(_WHILE);
  std::unique_ptr<tnode> condition(parse_checked_expression(texprflags{ef_accept_equal}));
  expect_token(_DO);
  tnode* body = parse_statement();
  // Both loops share one node kind and differ in the last two flags: a while tests before the body
  // and runs on while the condition holds, a repeat tests after the body and stops once it holds.
  return twhilerepeatnode_impl->create(ctor_node_create{}, condition.release(), body, true,
                                       false);
}

tnode* parse_repeat_statement() {
  expect_token(_REPEAT);
  tnode* first = parse_statement_chain(_UNTIL);
  tchainguard guard(first);
  expect_token(_UNTIL);
  std::unique_ptr<tnode> body(make_block(guard.release()));
  // The condition follows the body in the source but goes first into the node, so the body must
  // stay owned while the condition is read.
  tnode* condition = parse_checked_expression(texprflags{ef_accept_equal});
  return twhilerepeatnode_impl->create(ctor_node_create{}, condition, body.release(), false,
                                       true);
}

tnode* parse_with_statement() {
  expect_token(_WITH);
  return parse_with_body();
}

bool is_end_of_statement_token(ttoken token) {
  switch (token) {
    case _SEMICOLON:
    case _END:
    case _ELSE:
    case _UNTIL:
    case _EXCEPT:
    case _FINALLY: return true;
    default: return false;
  }
}
