// Reading routine bodies: the body of one routine into its node tree, the
// block (declarations and statements) and the two declaration loops.

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "nodes/npass.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pexports.h"
#include "parser/pfuncref.h"
#include "parser/pstatmnt.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "scanner/scanner.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

// Callback for walk_nodes, used by has_jump. It matches on node kind alone and never looks at a
// jump's target, so a break belonging to an inner loop, or a goto to a label in the same tree,
// counts too. The callers are therefore cautious: they may miss a routine that never returns, but
// a jump never goes unnoticed.
foreachnoderesult find_jump_out(tnode*& slot, void*) {
  switch (slot->nodetype) {
    case exitn:
    case goton:
    case labeln:
    case breakn:
      return fen_norecurse_true;
    default:
      return fen_false;
  }
}

// Whether the tree holds an exit, a goto, a label or a break.
bool has_jump(tnode* tree) { return tree != nullptr && walk_nodes(tree, find_jump_out, nullptr); }

// Whether the statement cannot complete: a raise, a call of a routine that
// never returns, a loop whose condition never ends it and that has no
// break, or a block whose last statement is one of these.
bool statement_never_completes(tnode* node) {
  // Only the block case comes round again, with node replaced by the block's last statement; the
  // other cases return. For a block ending in a raise, the first round moves to the raise and the
  // second returns true. A null node, as for an empty last statement, leaves the loop and gives
  // false.
  while (node != nullptr) {
    switch (node->nodetype) {
      case raisen:
        return true;
      case calln:
        return static_cast<tcallnode*>(node)->callflags.contains(cnf_call_never_returns);
      case whilerepeatn: {
        auto* loop = static_cast<twhilerepeatnode*>(node);
        const tnode* condition = loop->left;
        // Only a constant condition proves anything; one computed at run time may still end the
        // loop.
        if (condition == nullptr || condition->nodetype != ordconstn) return false;
        // With the constant true and no checknegate, the comparison below is true == false, so the
        // loop is endless and its body is examined. With the constant false and no checknegate, it
        // is false == false, so the loop ends and the answer is false. With checknegate the two
        // outcomes swap.
        const bool value = static_cast<const tordconstnode*>(condition)->value.value != 0;
        // The loop ends when the condition is false, or true with checknegate.
        if (value == loop->loopflags.contains(lnf_checknegate)) return false;
        // An exit or a goto also leaves the loop, so these disqualify it as much as a break does.
        return !has_jump(loop->right);
      }
      case blockn: {
        tnode* statement = static_cast<tblocknode*>(node)->left;
        if (statement == nullptr) return false;
        // Statements are chained through right, and the last one has a null right. Its left holds
        // the statement proper.
        while (static_cast<tstatementnode*>(statement)->right != nullptr)
          statement = static_cast<tstatementnode*>(statement)->right;
        node = static_cast<tstatementnode*>(statement)->left;
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

// Whether no path through the body reaches its end or an exit.
bool never_returns(tnode* body) {
  // Both tests are needed. A body "if c then exit; raise e" passes the first, because its last
  // statement is a raise, but the exit found by the second makes the result false. A null body
  // fails the first test.
  if (!statement_never_completes(body)) return false;
  return !has_jump(body);
}

constexpr int32_t ie_declarations_without_routine = 200304251;
// The deepest parameter-table level a routine may have.
constexpr int32_t max_routine_nesting_level = 32;

// The keyword a word spells, whether or not it is reserved in the mode.
ttoken keyword_of_current() { return scanner().keyword_token; }

// Null when no routine is being read; active_local_table passes that null on, so its callers test
// the table before use.
tprocdef* active_procdef() {
  return current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
}

TSymtable* active_local_table() {
  tprocdef* def = active_procdef();
  return def != nullptr ? def->local_symtable : nullptr;
}

// GENERIC was read but what follows cannot be generic.
void reject_generic(bool& is_generic) {
  if (!is_generic) return;
  emit_message(msg_parser_procedure_or_function_expected);
  // Clearing the flag keeps one stray GENERIC from being reported again or from marking a later
  // routine.
  is_generic = false;
}

// With mode m_zek: every class or object type of the table still forward
// is error 5009 at its symbol.
void report_unresolved_forward_classes(TSymtable* table) {
  if (table == nullptr || !mode_on(m_zek)) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != typesym) continue;
    tdef* def = static_cast<ttypesym*>(sym)->type_def;
    if (def == nullptr || def->kind != objectdef) continue;
    auto* object = static_cast<tobjectdef*>(def);
    if ((object->object_kind == odt_class || object->object_kind == odt_object) &&
        object->object_options.contains(oo_is_forward))
      emit_message_at_1arg(sym->file_pos, msg_sym_forward_type_not_resolved, sym->real_name);
  }
}

// Whether the token may follow CLASS in a declaration part.
bool may_follow_class(const tscannerfile& s) {
  switch (s.token) {
    case _FUNCTION:
    case _OPERATOR:
    case _PROCEDURE:
    case _DESTRUCTOR:
    case _CONSTRUCTOR: return true;
    // Where OPERATOR is not reserved it arrives as an identifier, and only keyword_token still
    // shows which word it is. The default branch of parse_declaration_part then reads the routine.
    case _ID: return s.keyword_token == _OPERATOR;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The body

void tcgprocinfo::read_body_tree() {
  // Reading a body can recurse: the block's declarations may contain routines whose bodies come
  // back here. Each level therefore saves the parser's globals before changing them, and the
  // enclosing routine finds its own values again.
  tsaved<tprocinfo*> saved_info(current_procinfo);
  tsaved<tblock_type> saved_block(current_block_type);
  tsaved<tabstractrecorddef*> saved_struct(current_struct_def);
  tsaved<tstoreddef*> saved_generic(current_generic_def);
  tsaved<tstoreddef*> saved_specialization(current_specialization_def);
  tsaved<bool> saved_parsing_generic(parsing_generic);
  current_procinfo = this;
  current_struct_def = procdef->owning_struct;

  tabstractrecorddef* structure = procdef->owning_struct;
  // A routine that is generic itself takes precedence over a generic structure around it as the
  // current generic definition.
  if (procdef->is_open_generic()) {
    current_generic_def = procdef;
    parsing_generic = true;
  } else if (structure != nullptr && structure->def_options.contains(df_generic)) {
    current_generic_def = structure;
    parsing_generic = true;
  }
  if (structure != nullptr && structure->def_options.contains(df_specialization))
    current_specialization_def = structure;

  TSymtable* params = procdef->para_symtable;
  // A table at level 32 is still accepted and level 33 is the first to be reported. The message
  // does not stop the reading here.
  if (params != nullptr && params->symtable_level > max_routine_nesting_level)
    emit_message(msg_parser_function_nesting_31);

  current_block_type = bt_body;
  define_routine_alias_symbols(procdef);
  push_routine_scopes();
  // The scopes come off the stack however the body ends.
  struct tpop_guard {
    // The guard is declared after the scopes are pushed, so it pops only what was pushed. Locals
    // are destroyed in reverse order, so the scopes go while current_procinfo still points to this
    // routine.
    tcgprocinfo* info;
    ~tpop_guard() noexcept {
      run_cleanup([this] { info->pop_routine_scopes(); });
    }
  } pop_guard{this};
  // Provisional position, replaced below by that of the code node if there is one. It must be set
  // before the block is parsed, because parse_routine_block reads it for the frame record layout.
  entry_position = current_token_position;
  entry_switches = active_settings.local_switch_set;

  // Tokens are recorded for an open generic routine, or for a method whose owner table belongs
  // directly to the generic structure. A routine nested in such a method has a different owner and
  // does not meet the second condition; its text already lies within the method's recording.
  const bool recording =
      procdef->is_open_generic() ||
      (structure != nullptr && structure->def_options.contains(df_generic) &&
       procdef->local_symtable != nullptr && procdef->local_symtable->def_owner == procdef &&
       procdef->owner != nullptr && procdef->owner->def_owner == structure);
  if (recording) {
    // The buffer has to exist before recording starts, since the scanner is handed only a pointer
    // to it; the routine definition keeps the buffer.
    procdef->create_generic_token_buffer();
    scanner().begin_token_recording(procdef->generic_tokens.get());
  }

  // The result may be null, for example for a unit that goes straight to END, so the later steps
  // test code first.
  code = parse_routine_block(current_module != nullptr && current_module->is_library);
  finish_capturer_type();

  if (recording) {
    scanner().end_token_recording();
    // The unit-level table of the routine, past the tables of records and
    // classes.
    TSymtable* unit_table = procdef->owner;
    // For a method of a class declared inside a record, this goes from the class table to the
    // record table and then to the table holding the record.
    while (unit_table != nullptr &&
           (unit_table->symtable_type == ObjectSymtable ||
            unit_table->symtable_type == recordsymtable) &&
           unit_table->def_owner != nullptr)
      unit_table = unit_table->def_owner->owner;
    if (flags.contains(pi_uses_static_symtable) && unit_table != nullptr &&
        unit_table->symtable_type != staticsymtable)
      emit_message(msg_parser_generic_template_in_interface_section_references);
  }

  // Taken after the block, as directives inside the body may have changed the switches since
  // entry_switches was stored.
  exit_switches = active_settings.local_switch_set;
  exit_position = last_end_position;
  procdef->set_forward(false);
  procdef->set_parent_frame_use_known(true);

  if (code != nullptr) {
    entry_position = code->fileposinfo;
    run_type_check_checked(code);
    if (procdef->impl_data != nullptr) {
      tnode* init = procdef->frame_struct_init_tree();
      // An initialisation block without statements is left alone. Since init is a local copy of
      // the pointer, it is stored back after the check.
      if (init != nullptr && init->nodetype == blockn && static_cast<tblocknode*>(init)->left != nullptr) {
        run_type_check_checked(init);
        procdef->set_frame_struct_init_tree(init);
      }
    }
  }

  // Judged after the type check, and false when there is no code.
  body_never_returns = code != nullptr && never_returns(code);

  TSymtable* locals = procdef->local_symtable;
  // These reports are made only if no errors have been counted, and not for a static symbol table.
  // An assembler block suppresses just the unused-symbol reports; unresolved forwards and
  // undefined labels are still checked.
  if (counted_errors() == 0 && locals != nullptr && locals->symtable_type != staticsymtable) {
    auto* stored_locals = static_cast<tstoredsymtable*>(locals);
    stored_locals->report_unresolved_forwards();
    stored_locals->report_undefined_labels();
    if (!flags.contains(pi_has_assembler_block)) {
      stored_locals->report_unused_symbols();
      if (params != nullptr) static_cast<tstoredsymtable*>(params)->report_unused_symbols();
    }
  }

  // The inlining check runs only for routines marked inline, and the body is stored after its tree
  // has been type-checked.
  if (procdef->proc_options.contains(po_inline) && check_inlining_possible()) store_inline_body();

  if (tree_log_enabled) append_tree_log("after parsing");
}

// ---------------------------------------------------------------------------
// The block

tnode* parse_routine_block(bool is_library) {
  // The declarations come first, and their loop stops with the token that opens the block still
  // current. The tests below depend on that token.
  parse_declaration_part(is_library);

  tprocdef* def = active_procdef();
  // In Delphi mode, ASM in place of BEGIN makes the whole routine an assembler routine, which the
  // next line then reads as such.
  if (scanner().token == _ASM && mode_on(m_delphi)) def->proc_options.include(po_assembler);
  if (def->proc_options.contains(po_assembler)) return parse_assembler_body();

  TSymtable* locals = def->local_symtable;
  tnode* block = nullptr;
  // At level 1 of a unit or library the block may be absent or start with INITIALIZATION or
  // FINALIZATION; elsewhere BEGIN is required.
  if (locals != nullptr && locals->symtable_level == 1 &&
      ((current_module != nullptr && current_module->is_unit) || is_library)) {
    switch (scanner().token) {
      case _END:
        expect_token(_END);
        // A library gets an empty node, so it still has a tree; a unit gets null, which
        // read_body_tree treats as no code.
        return is_library ? tnothingnode_impl->create(ctor_node_create{}) : nullptr;
      case _INITIALIZATION: block = parse_statement_block(_INITIALIZATION); break;
      case _FINALIZATION:
        // Only the finalisation routine reads this section. For another routine the token stays
        // unread and the result is null.
        return def->proc_type == potype_unitfinalize ? parse_statement_block(_FINALIZATION)
                                                     : nullptr;
      default: return parse_statement_block(_BEGIN);
    }
  } else {
    block = parse_statement_block(_BEGIN);
  }

  // Initial values of local variables come as assignments in front of the
  // statements; no variable section is read yet, so none has one.
  if (locals != nullptr && locals->symtable_type == localsymtable) {
    // Set before the layout step so that it works at the routine's entry position and not at the
    // end of the block just read.
    current_source_position = current_procinfo->entry_position;
    if (def->impl_data != nullptr && def->frame_struct_var() != nullptr)
      finish_frame_record_layout(def);
  }
  return block;
}

// ---------------------------------------------------------------------------
// The declaration loops

namespace {

// GENERIC before a routine heading marks the next routine generic; in the
// Delphi mode the word ends the declarations.  True when they end.
bool read_generic_word(bool& is_generic) {
  // A GENERIC still pending from before is refused first, so in "generic generic function" the
  // first is reported and the second applies to the function.
  reject_generic(is_generic);
  if (mode_on(m_delphi)) return true;
  expect_token(_GENERIC);
  is_generic = true;
  return false;
}

// PROPERTY starts a property section in the zek mode and ends the
// declarations elsewhere.  True when they end.
bool read_property_word(bool& is_generic) {
  reject_generic(is_generic);
  // The word is not consumed here; it stays the current token for whatever follows the
  // declarations.
  if (!mode_on(m_zek)) return true;
  parse_property_section();
  return false;
}

// The VAR, TYPE, CONST or THREADVAR section at the current token, in both
// declaration loops: a GENERIC before it is refused.
void read_data_section(bool& is_generic) {
  reject_generic(is_generic);
  switch (scanner().token) {
    case _VAR: parse_var_section(is_generic); break;
    case _TYPE: parse_type_section(is_generic); break;
    case _CONST: parse_const_section(is_generic); break;
    // The callers come here only on one of the four section tokens, so the default is THREADVAR.
    default: parse_threadvar_section(is_generic); break;
  }
}

}  // namespace

void parse_declaration_part(bool is_library) {
  (void)is_library;
  // The loop needs a current routine even at unit level, because symbols are looked up through its
  // definition.
  if (current_procinfo == nullptr) report_internal_error(ie_declarations_without_routine);
  bool is_generic = false;
  bool is_class = false;
  bool done = false;
  while (!done) {
    tscannerfile& s = scanner();
    switch (s.token) {
      case _VAR:
      case _TYPE:
      case _CONST:
      case _THREADVAR:
        read_data_section(is_generic);
        break;
      case _LABEL:
        reject_generic(is_generic);
        parse_label_section();
        break;
      case _CLASS:
        // CLASS is a prefix: it is consumed here and remembered in is_class until the next round
        // reads the routine. After either error the flag stays false, so a routine that follows is
        // read as an ordinary one. A pending GENERIC is kept, so "generic class function" sets
        // both flags.
        is_class = false;
        if (accept_token(_CLASS)) {
          if (!may_follow_class(scanner())) {
            emit_message(msg_parser_procedure_or_function_expected);
          } else if (current_struct_def != nullptr && current_struct_def->kind == objectdef &&
                     static_cast<tobjectdef*>(current_struct_def)->is_interface_kind()) {
            emit_message(msg_parser_class_and_static_methods_cannot_be);
          } else {
            is_class = true;
          }
        }
        break;
      case _FUNCTION:
      case _PROCEDURE:
      case _OPERATOR:
      case _CONSTRUCTOR:
      case _DESTRUCTOR: {
        // GENERIC is valid only before a function or procedure. An operator, constructor or
        // destructor is reported and then read as non-generic.
        if (is_generic && s.token != _FUNCTION && s.token != _PROCEDURE) {
          emit_message(msg_parser_procedure_or_function_expected);
          is_generic = false;
        }
        uint8_t flags = 0;
        if (is_class) flags |= prd_class_method;
        if (is_generic) flags |= prd_generic;
        parse_routine_declaration(flags);
        // Both prefixes apply to one routine only, so they are cleared once it has been read.
        is_class = false;
        is_generic = false;
        break;
      }
      case _EXPORTS: {
        reject_generic(is_generic);
        TSymtable* locals = active_local_table();
        // Exports are accepted up to level 1. In a deeper routine the clause is reported and
        // skipped up to the semicolon, so that reading can go on.
        if (locals != nullptr && locals->symtable_level > 1) {
          emit_message(msg_parser_parser_syntax_error);
          skip_to_token(_SEMICOLON);
        } else {
          parse_exports_clause();
        }
        break;
      }
      case _PROPERTY: done = read_property_word(is_generic); break;
      default:
        // Words that are not reserved in the current mode do not arrive as their own token, so a
        // second switch looks at the keyword they spell.
        switch (keyword_of_current()) {
          case _GENERIC: done = read_generic_word(is_generic); break;
          case _OPERATOR:
            reject_generic(is_generic);
            if (is_class) {
              parse_routine_declaration(prd_class_method);
              is_class = false;
            } else {
              // Without CLASS before it, the unreserved word OPERATOR ends the declarations.
              done = true;
            }
            break;
          case _RESOURCESTRING:
            reject_generic(is_generic);
            parse_resourcestring_section(is_generic);
            break;
          case _PROPERTY: done = read_property_word(is_generic); break;
          default: done = true; break;
        }
        break;
    }
  }

  // The forward check waits until the loop is over, because a class declared forward in one TYPE
  // section may be completed in a later one.
  TSymtable* locals = active_local_table();
  const ttoken token = scanner().token;
  if (locals != nullptr && locals->symtable_type == localsymtable && token != _CSTRING &&
      token != _CWSTRING && token != _CWCHAR)
    implement_synthetic_routines(locals);
  if (locals != nullptr && locals->symtable_type == localsymtable)
    report_unresolved_forward_classes(locals);
}

// Unlike parse_declaration_part, this loop needs no current routine. It has no case for LABEL,
// CLASS, EXPORTS, CONSTRUCTOR or DESTRUCTOR, so such a token ends it and is left for the caller.
void parse_interface_declaration_part() {
  bool is_generic = false;
  bool done = false;
  while (!done) {
    tscannerfile& s = scanner();
    switch (s.token) {
      case _VAR:
      case _TYPE:
      case _CONST:
      case _THREADVAR:
        read_data_section(is_generic);
        break;
      case _FUNCTION:
      case _PROCEDURE:
      case _OPERATOR:
        if (is_generic && s.token == _OPERATOR) {
          emit_message(msg_parser_procedure_or_function_expected);
          is_generic = false;
        }
        parse_routine_declaration(is_generic ? prd_generic : 0);
        is_generic = false;
        break;
      default:
        switch (keyword_of_current()) {
          case _GENERIC: done = read_generic_word(is_generic); break;
          case _PROPERTY: done = read_property_word(is_generic); break;
          case _RESOURCESTRING:
            reject_generic(is_generic);
            parse_resourcestring_section(is_generic);
            break;
          default: done = true; break;
        }
        break;
    }
  }
  // With no routine to supply a local table, the forward classes are looked up in the table on top
  // of the symbol table stack, if there is one.
  if (symtable_stack != nullptr && symtable_stack->top_item != nullptr)
    report_unresolved_forward_classes(symtable_stack->top());
}
