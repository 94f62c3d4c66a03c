// Statements that change the flow of control across blocks: try..finally,
// try..except with its on-handlers, raise and re-raise, goto and fail.
//
// Every try statement takes two exception-block numbers (one for its
// protected part, one for its finally or except part); label and goto
// nodes record the number in force when they are made, so that the first
// pass can recognise jumps into or out of protected blocks.

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/nflw.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pexpr.h"
#include "parser/pstatmnt.h"
#include "parser/ptype.h"
#include "scanner/scanner.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

namespace {

// Opens the next exception block and makes it current.
void open_exception_block() {
  ++exception_block_counter;
  current_exception_block = exception_block_counter;
}

// Saves the block type and the current exception block; both come back
// however the statement ends.
class texceptionstateguard {
public:
  texceptionstateguard()
      : saved_block_type_(current_block_type), saved_block_(current_exception_block) {}
  ~texceptionstateguard() {
    current_block_type = saved_block_type_;
    current_exception_block = saved_block_;
  }
  texceptionstateguard(const texceptionstateguard&) = delete;
  texceptionstateguard& operator=(const texceptionstateguard&) = delete;

private:
  tblock_type saved_block_type_;
  int32_t saved_block_;
};

// Statements up to FINALLY or EXCEPT (not consumed): a block node.
tnode* parse_protected_statements() {
  tnode* first = nullptr;
  tnode* last = nullptr;
  std::unique_ptr<tnode> chain_owner;
  while (scanner().token != _FINALLY && scanner().token != _EXCEPT) {
    tnode* statement = parse_statement();
    // A statement that made no node (after error 3000) stays in the list as
    // an error node.
    if (statement == nullptr) {
      statement = error_node();
      statement->fileposinfo = current_token_position;
    }
    tnode* item = tstatementnode_impl->create(ctor_node_create{}, statement, nullptr);
    if (first == nullptr) {
      first = item;
      chain_owner.reset(item);
    } else {
      static_cast<tstatementnode*>(last)->right = item;
    }
    last = item;
    if (!accept_token(_SEMICOLON)) break;
    skip_semicolons();
  }
  chain_owner.release();
  tnode* block = tblocknode_impl->create(ctor_node_create{}, first);
  if (first != nullptr) block->fileposinfo = static_cast<tstatementnode*>(first)->left->fileposinfo;
  return block;
}

// The scope of one handler: made, filled with the handler variable and
// pushed by the constructor; popped by the destructor.  The table is freed
// unless an on node took it over.
class thandlerscope {
public:
  thandlerscope(const std::string& variable_name, tdef* exception_type)
      : table_(new tstt_exceptsymtable()) {
    if (tprocdef* routine = current_routine()) {
      table_->def_owner = routine;
      // The handler's scope is part of the routine's own level, so that a
      // label defined in a handler is not taken for one of another routine.
      table_->symtable_level = routine->local_symtable != nullptr
                                   ? routine->local_symtable->symtable_level
                                   : routine->param_level();
    }
    table_->add_symbol(clocalvarsym->create(ctor_sym_create{}, variable_name, vs_value,
                                            exception_type, tvaroptions()),
                       true);
    symtable_stack->push(table_);
  }
  ~thandlerscope() {
    // When a fatal error ends the handler's statement, a scope opened inside
    // it may still lie above this one: unlinking cannot fail while the
    // exception passes.
    if (symtable_stack->top_item != nullptr && symtable_stack->top() == table_)
      symtable_stack->pop(table_);
    else
      symtable_stack->remove_all(table_);
    if (table_ != nullptr && !taken_) table_->release();
  }
  thandlerscope(const thandlerscope&) = delete;
  thandlerscope& operator=(const thandlerscope&) = delete;

  TSymtable* take() {
    taken_ = true;
    return table_;
  }

private:
  TSymtable* table_;
  bool taken_ = false;
};

// The exception type of a handler written without ":" (ON Type DO): the
// identifier just consumed names the type, perhaps unit-qualified or with
// nested type names after it.  The error type after an error.
tdef* handler_type_by_name(tsym* sym, TSymtable* table, const std::string& pattern,
                           const std::string& written) {
  ttoken end_token = _ID;
  if (resolve_unit_qualified_symbol_no_specialize(sym, table, end_token, {}, pattern))
    expect_token(end_token);
  if (sym == nullptr) {
    // The unknown identifier is the one error: the error symbol stands for
    // it without a second message.
    complain_unknown_identifier(written);
    return error_type;
  }
  if (sym->kind != typesym) {
    emit_message(msg_type_type_identifier_expected);
    return error_type;
  }
  tdef* def = static_cast<ttypesym*>(sym)->type_def;
  parse_nested_type_reference(def, false, false, nullptr);
  check_exception_class_type(def);
  return def;
}

// One handler from ON up to the end of its statement: an on node, or an
// error node when its exception type is erroneous.
tnode* parse_handler() {
  expect_token(_ON);
  if (scanner().token != _ID) expect_token(_ID);
  const std::string pattern = scanner().pattern;
  const std::string written = scanner().raw_pattern;
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  lookup_symbol(pattern, sym, table);
  expect_token(_ID);

  tdef* exception_type = nullptr;
  std::string variable_name;
  if (accept_token(_COLON)) {
    parse_named_type(exception_type, tsingletypeoptions{});
    check_exception_class_type(exception_type);
    variable_name = written;
  } else {
    exception_type = handler_type_by_name(sym, table, pattern, written);
    variable_name = "$exceptsym";
  }

  thandlerscope scope(variable_name, exception_type);
  expect_token(_DO);
  tnode* statement = parse_statement();
  if (exception_type == error_type) {
    delete statement;
    return error_node();
  }
  auto* handler =
      static_cast<tonnode*>(tonnode_impl->create(ctor_node_create{}, nullptr, statement));
  handler->exception_class = exception_type;
  handler->exception_symtable = scope.take();
  return handler;
}

// The handlers of an except part, linked through their left children.  An
// erroneous handler cannot carry the next one, so it leaves the chain and
// a single error node ends it instead: the valid handlers stay, and the
// error keeps the tree from reaching code generation.
tnode* parse_handlers() {
  tnode* first = nullptr;
  tonnode* last = nullptr;
  std::unique_ptr<tnode> chain_owner;
  bool had_error = false;
  for (;;) {
    tnode* handler = parse_handler();
    if (handler->nodetype == errorn) {
      delete handler;
      had_error = true;
    } else {
      if (first == nullptr) {
        first = handler;
        chain_owner.reset(handler);
      } else {
        last->left = handler;
      }
      last = static_cast<tonnode*>(handler);
    }
    if (!accept_token(_SEMICOLON)) break;
    skip_semicolons();
    if (scanner().token == _END || scanner().token == _ELSE) break;
  }
  chain_owner.release();
  if (had_error) {
    tnode* error = error_node();
    if (last == nullptr)
      first = error;
    else
      last->left = error;
  }
  return first;
}

// A goto out of a routine travels as an exception entry without object
// (the runtime library's zek_longjmp), which only the handler of the
// label's routine lands.  The part of a handler that takes every exception
// (a plain except part, the else part after on-handlers) is for exceptions
// only: it raises the goto on unchanged, as on-clauses and finally parts
// let it pass.  Only where gotos leave routines, and where exceptions are
// caught at all.
tnode* let_gotos_pass(tnode* part) {
  if (!mode_on(m_non_local_goto) ||
      active_settings.target_switch_set.contains(ts_wasm_no_exceptions))
    return part;
  tstatementnode* last = nullptr;
  tnode* block = create_internal_block(last);
  tnode* passes = tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                         "zek_goto_passes", nullptr);
  tnode* reraise = traisenode_impl->create(ctor_node_create{}, nullptr, nullptr, nullptr);
  append_statement(last, tifnode_impl->create(ctor_node_create_internal{}, passes, reraise,
                                              nullptr));
  if (part != nullptr) append_statement(last, part);
  return block;
}

}  // namespace

void check_exception_class_type(tdef*& def) {
  if (def == error_type) return;
  if (def != nullptr && def->kind == objectdef) {
    const tobjecttyp kind = static_cast<const tobjectdef*>(def)->object_kind;
    if (kind == odt_class || kind == odt_javaclass) return;
  }
  emit_message_1arg(msg_type_class_type_expected_but_got,
                    def != nullptr ? def->qualified_type_name() : std::string());
  def = error_type;
}

tnode* parse_try_statement() {
  expect_token(_TRY);
  texceptionstateguard saved_state;
  open_exception_block();
  current_block_type = bt_body;
  std::unique_ptr<tnode> block(parse_protected_statements());

  if (accept_token(_FINALLY)) {
    open_exception_block();
    tnode* finally_block = parse_statements_to_end();
    return ttryfinallynode_impl->create(ctor_node_create{}, block.release(), finally_block);
  }

  expect_token(_EXCEPT);
  current_block_type = bt_except;
  open_exception_block();
  std::unique_ptr<tnode> handlers;
  tnode* else_block = nullptr;
  if (scanner().keyword_token == _ON) {
    handlers.reset(parse_handlers());
    if (accept_token(_ELSE))
      else_block = let_gotos_pass(parse_statements_to_end());
    else
      expect_token(_END);
  } else {
    else_block = let_gotos_pass(parse_statements_to_end());
  }
  return ttryexceptnode_impl->create(ctor_node_create{}, block.release(), handlers.release(),
                                     else_block);
}

tnode* parse_raise_statement() {
  const tfileposinfo start = current_token_position;
  expect_token(_RAISE);
  std::unique_ptr<tnode> exception;
  std::unique_ptr<tnode> address;
  tnode* frame = nullptr;
  if (!is_end_of_statement_token(scanner().token)) {
    exception.reset(parse_checked_expression(texprflags{ef_accept_equal}));
    if (accept_token(_AT)) {
      address.reset(parse_checked_expression(texprflags{ef_accept_equal}));
      if (accept_token(_COMMA)) frame = parse_checked_expression(texprflags{ef_accept_equal});
    }
  }
  if (exception == nullptr && current_block_type != bt_except)
    emit_message_at(start, msg_parser_re_raise_isnt_possible_there);
  const tprocdef* routine = current_routine();
  if (routine != nullptr && routine->proc_options.contains(po_noreturn) &&
      exception_block_counter == 0)
    emit_message(msg_parser_raise_in_subroutines_declared_as_noreturn);
  return traisenode_impl->create(ctor_node_create{}, exception.release(), address.release(),
                                 frame);
}

tnode* parse_goto_statement() {
  if (!active_settings.module_switch_set.contains(cs_support_goto))
    emit_message(msg_sym_goto_and_label_are_not_supported);
  expect_token(_GOTO);
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  if (scanner().token == _ID) {
    parse_symbol_reference(sym, table);
  } else if (scanner().token == _INTCONST) {
    const std::string name = label_name_from_digits(scanner().pattern);
    lookup_symbol(name, sym, table);
    if (sym == nullptr) {
      complain_unknown_identifier(name);
      sym = error_symbol;
    }
    expect_token(_INTCONST);
  } else {
    emit_message(msg_sym_label_not_found);
    return error_node();
  }

  if (sym->kind != labelsym) {
    // The unknown identifier has had its message.
    if (sym != error_symbol) emit_message(msg_sym_identifier_isnt_a_label);
    return error_node();
  }
  auto* label = static_cast<tlabelsym*>(sym);
  tprocdef* routine = current_routine();
  if (routine != nullptr && label->owner != routine->local_symtable) {
    if (!mode_on(m_non_local_goto))
      emit_message(msg_parser_goto_statements_are_not_allowed_between);
    current_procinfo->flags.include(pi_has_global_goto);
    // The label's routine lands such gotos (its body's handler).
    note_nonlocal_goto_target(label);
    if (routine->param_level() > 2 && label->owner != nullptr)
      current_procinfo->mark_parent_frame_use(label->owner->symtable_level);
  }
  auto* node = static_cast<tgotonode*>(tgotonode_impl->create(ctor_node_create{}, label));
  node->label_symbol = label;
  label->is_used = true;
  return node;
}

namespace {

// The labels with their jump buffers, so that a label symbol made later at
// the address of a freed one does not count.
std::set<std::pair<const tlabelsym*, const tsym*>>& nonlocal_goto_targets() {
  static std::set<std::pair<const tlabelsym*, const tsym*>> targets;
  return targets;
}

}  // namespace

void note_nonlocal_goto_target(const tlabelsym* label) {
  if (label->jump_buffer != nullptr) nonlocal_goto_targets().emplace(label, label->jump_buffer);
}

bool is_nonlocal_goto_target(const tlabelsym* label) {
  return nonlocal_goto_targets().count({label, label->jump_buffer}) != 0;
}

tnode* parse_fail_statement() {
  const tprocdef* routine = current_routine();
  const bool in_constructor = routine != nullptr && routine->proc_type == potype_constructor;
  // The fail code releases the instance under construction, which only a
  // class or an old-style object has: a record constructor has none to
  // release and gets the message as well.
  const bool has_fail_code = in_constructor && (is_class_def(routine->owning_struct) ||
                                                is_object_def(routine->owning_struct));
  if (!has_fail_code) emit_message(msg_parser_fail_can_be_used_in_constructors);
  expect_token(_FAIL);
  if (!has_fail_code) return error_node();
  return node_utilities_class->make_fail_statements();
}
