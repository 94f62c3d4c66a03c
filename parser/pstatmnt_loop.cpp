// For, case and with statements: the counted and the for-in loop with the
// rules for their counter, the case statement with its ordinal and string
// labels, and the with statement with its temporaries and member scopes.

#include <algorithm>
#include <memory>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pfuncref.h"
#include "parser/pstatmnt.h"
#include "scanner/scanner.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

namespace {

bool current_routine_is_generic() {
  tprocdef* routine = current_routine();
  return routine != nullptr && routine->def_options.contains(df_generic);
}

// Removes vo_is_loop_counter from the counter's symbol when the loop ends,
// also when a fatal message ends the compile inside the body.
class tloopcounter_mark {
public:
  tloopcounter_mark() = default;
  tloopcounter_mark(const tloopcounter_mark&) = delete;
  tloopcounter_mark& operator=(const tloopcounter_mark&) = delete;
  ~tloopcounter_mark() { clear(); }
  void set(tabstractvarsym* sym) {
    sym_ = sym;
    sym_->var_options.include(vo_is_loop_counter);
  }
  void clear() {
    if (sym_ != nullptr) sym_->var_options.exclude(vo_is_loop_counter);
    sym_ = nullptr;
  }

private:
  tabstractvarsym* sym_ = nullptr;
};

// The node a counted loop's counter is found at: through field accesses of
// records and old-style objects and element accesses with an integer
// constant index (both in TP mode only) and through tc_equal conversions.
tnode* counted_loop_counter_node(tnode* node) {
  const bool tp7 = mode_on(m_tp7);
  for (;;) {
    switch (node->nodetype) {
      case subscriptn: {
        tnode* record = static_cast<tunarynode*>(node)->left;
        const tdef* def = record != nullptr ? record->resultdef : nullptr;
        if (!tp7 || def == nullptr ||
            !(def->kind == recorddef || is_object_def(def)))
          return node;
        node = record;
        break;
      }
      case vecn: {
        auto* element = static_cast<tbinarynode*>(node);
        if (!tp7 || element->right == nullptr || element->right->nodetype != ordconstn ||
            !def_is_integer(element->right->resultdef))
          return node;
        node = element->left;
        break;
      }
      case typeconvn: {
        auto* conversion = static_cast<ttypeconvnode*>(node);
        if (conversion->convtype != tc_equal) return node;
        node = conversion->left;
        break;
      }
      default: return node;
    }
    if (node == nullptr) return nullptr;
  }
}

// Whether the symbol of a load may count a counted loop here.
bool is_acceptable_counter(const tloadnode* load) {
  if (!is_variable_symbol(load->symbol)) return false;
  auto* sym = static_cast<const tabstractvarsym*>(load->symbol);
  const TSymtable* owner = load->symtable != nullptr ? load->symtable : sym->owner;
  if (owner == nullptr) return false;
  // Level 1 is the main program's.
  bool level_ok = owner->symtable_level == 1;
  tprocdef* routine = current_routine();
  if (!level_ok && routine != nullptr && routine->para_symtable != nullptr)
    level_ok = owner->symtable_level == routine->para_symtable->symtable_level;
  if (!level_ok || sym->var_kind != vs_value) return false;
  if (sym->var_options.contains(vo_is_thread_var)) return false;
  if (sym->var_options.contains(vo_is_typed_const) && !mode_on(m_tp7)) return false;
  return true;
}

void mark_read(tnode* node) { set_variable_state(node, vs_read, tvarstateflags{vsf_must_be_valid}); }

void mark_written_then_read(tnode* node) {
  set_variable_state(node, vs_written, tvarstateflags{});
  mark_read(node);
}

}  // namespace

// ---------------------------------------------------------------------------
// For statements

tnode* strip_loop_variable_wrappers(tnode* node) {
  while (node != nullptr) {
    if (node->nodetype == typeconvn && static_cast<ttypeconvnode*>(node)->convtype == tc_equal) {
      node = static_cast<ttypeconvnode*>(node)->left;
    } else if (node->nodetype == vecn) {
      auto* element = static_cast<tbinarynode*>(node);
      if (element->right == nullptr || element->right->nodetype != ordconstn ||
          !def_is_ordinal(element->right->resultdef))
        break;
      node = element->left;
    } else {
      break;
    }
  }
  return node;
}

void fit_for_bound_constant(tnode* bound, tdef* counter_type) {
  if (bound == nullptr || bound->nodetype != ordconstn || counter_type == nullptr) return;
  if (bound->flags.contains(nf_generic_para) || counter_type->kind == errordef) return;
  fit_constant_to_type_with_mode(counter_type, static_cast<tordconstnode*>(bound)->value, rc_yes);
}

tnode* parse_for_to_loop(tnode* loop_variable) {
  std::unique_ptr<tnode> variable(loop_variable);
  // A variable that was already reported (not found, say) gets no further
  // messages.
  const bool reported = variable->nodetype == errorn ||
                        (variable->resultdef != nullptr && variable->resultdef->kind == errordef);
  if (!reported && variable->resultdef != nullptr && !def_is_ordinal(variable->resultdef) &&
      variable->resultdef->kind != undefineddef) {
    emit_message_at(variable->fileposinfo, msg_type_ordinal_expression_expected);
    variable->resultdef = error_type;
  }

  tloopcounter_mark mark;
  tnode* counter = counted_loop_counter_node(variable.get());
  if (counter != nullptr && counter->nodetype == loadn &&
      is_acceptable_counter(static_cast<tloadnode*>(counter))) {
    if (!mode_on(m_tp7) && !mode_on(m_mac))
      mark.set(static_cast<tabstractvarsym*>(static_cast<tloadnode*>(counter)->symbol));
  } else if (!reported) {
    emit_message_at(counter != nullptr && counter->nodetype == loadn ? counter->fileposinfo
                                                                     : variable->fileposinfo,
                    msg_type_illegal_counter_variable);
  }

  std::unique_ptr<tnode> start(parse_checked_expression(texprflags{ef_accept_equal}));
  bool backward = false;
  if (accept_token(_DOWNTO))
    backward = true;
  else
    expect_token(_TO);
  std::unique_ptr<tnode> end(parse_checked_expression(texprflags{ef_accept_equal}));
  expect_token(_DO);

  fit_for_bound_constant(start.get(), variable->resultdef);
  fit_for_bound_constant(end.get(), variable->resultdef);

  tnode* slot = start.release();
  run_type_check(slot);
  start.reset(slot);
  mark_read(start.get());
  slot = end.release();
  run_type_check(slot);
  end.reset(slot);
  mark_read(end.get());
  slot = variable.release();
  run_type_check(slot);
  variable.reset(slot);
  mark_written_then_read(variable.get());

  tnode* body = parse_statement();
  mark.clear();

  auto* loop = static_cast<tfornode*>(tfornode_impl->create(
      ctor_node_create{}, variable.release(), start.release(), end.release(), body, backward));
  if (mode_on(m_zek) || mode_on(m_objzek) || mode_on(m_delphi))
    loop->loopflags.include(lnf_dont_mind_loopvar_on_exit);
  return loop;
}

tnode* parse_for_in_loop(tnode* loop_variable) {
  std::unique_ptr<tnode> variable(loop_variable);
  tloopcounter_mark mark;
  tnode* counter = strip_loop_variable_wrappers(variable.get());
  if (counter != nullptr && counter->nodetype == loadn &&
      is_variable_symbol(static_cast<tloadnode*>(counter)->symbol))
    mark.set(static_cast<tabstractvarsym*>(static_cast<tloadnode*>(counter)->symbol));

  std::unique_ptr<tnode> collection(parse_checked_expression(texprflags{ef_accept_equal}));
  expect_token(_DO);
  tnode* slot = variable.release();
  run_type_check(slot);
  variable.reset(slot);
  mark_written_then_read(variable.get());
  tnode* body = parse_statement();
  mark.clear();
  // A loop variable that cannot be assigned was reported by the for
  // statement; the loop is not built, so that the assignment of each
  // element does not report it again.
  if (!check_loop_variable(variable.get(), false)) {
    delete body;
    tnode* error = terrornode_impl->create(ctor_node_create{});
    error->fileposinfo = variable->fileposinfo;
    return error;
  }
  // The loop variable and the body pass to the result; the collection
  // stays here.
  return build_for_in_statement(variable.release(), body, collection.get());
}

tnode* parse_for_statement() {
  expect_token(_FOR);
  std::unique_ptr<tnode> variable(parse_factor(false, texprflags{}));
  if (variable->resultdef == nullptr) {
    tnode* slot = variable.release();
    run_type_check(slot);
    variable.reset(slot);
  }
  check_loop_variable(variable.get(), true);
  if (accept_token(_ASSIGNMENT)) return parse_for_to_loop(variable.release());
  if (accept_token(_IN)) return parse_for_in_loop(variable.release());
  expect_token(_ASSIGNMENT);
  tnode* error = terrornode_impl->create(ctor_node_create{});
  error->fileposinfo = variable->fileposinfo;
  return error;
}

// ---------------------------------------------------------------------------
// Case statements

namespace {

bool is_ordinal_label_of(const tnode* node, const tdef* selector_type) {
  return node != nullptr && node->nodetype == ordconstn && node->resultdef != nullptr &&
         selector_type != nullptr && same_ordinal_family(node->resultdef, selector_type);
}

// Converts the label node to `def`, type-checked.
void convert_label(tnode*& label, tdef* def) {
  label = ttypeconvnode_impl->create(ctor_node_create{}, label, def);
  run_type_check(label);
}

// Adjusts char labels to the width of a char selector.
void convert_char_label(tnode*& label, const tdef* selector_type) {
  if (def_is_widechar(selector_type)) {
    if (label->nodetype == rangen) {
      auto* range = static_cast<tbinarynode*>(label);
      convert_label(range->left, widechar_def);
      convert_label(range->right, widechar_def);
    } else {
      convert_label(label, widechar_def);
    }
  } else if (def_is_char(selector_type)) {
    if (label->nodetype == rangen) {
      auto* range = static_cast<tbinarynode*>(label);
      if (range->left->resultdef != nullptr && def_is_widechar(range->left->resultdef) &&
          range->right->resultdef != nullptr && def_is_widechar(range->right->resultdef)) {
        convert_label(range->left, ansichar_def);
        convert_label(range->right, ansichar_def);
      }
    } else if (label->nodetype == ordconstn && def_is_widechar(label->resultdef)) {
      convert_label(label, ansichar_def);
    }
  }
}

// A label value fitted to the selector type as the range-check switch
// says (enumerations always give an error).
Tconstexprint fitted_label_value(const tnode* node, const tdef* selector_type, bool fit) {
  Tconstexprint value = ordinal_value_of(node);
  if (fit)
    fit_constant_to_type_with_mode(
        selector_type, value,
        active_settings.local_switch_set.contains(cs_check_range) ? rc_yes : rc_implicit);
  return value;
}

// Enters one label (a range or a single value) of block `block_number`.
void add_case_label(tcasenode* node, tnode* label, int32_t block_number, bool string_case,
                    bool fit, tdef* selector_type) {
  const bool is_range = label->nodetype == rangen;
  tnode* low_node = is_range ? static_cast<tbinarynode*>(label)->left : label;
  tnode* high_node = is_range ? static_cast<tbinarynode*>(label)->right : label;
  if (string_case) {
    if (!is_string_or_char_constant(low_node) || !is_string_or_char_constant(high_node)) {
      // Nothing to enter: the label tree never holds an empty bound.
      emit_message_guarded(msg_parser_constant_and_case_types_do_not);
      return;
    }
    std::unique_ptr<tstringconstnode> low(string_constant_of_type(low_node, selector_type));
    std::unique_ptr<tstringconstnode> high(
        is_range ? string_constant_of_type(high_node, selector_type) : nullptr);
    const tstringconstnode* upper = is_range ? high.get() : low.get();
    if (is_range && compare_string_constants(low.get(), upper) > 0)
      emit_message_guarded(msg_parser_upper_bound_of_case_range_is);
    node->add_string_label(block_number, low.get(), upper);
    return;
  }
  // A label whose expression was already reported (an unknown name) is
  // left out, so that two of them are not also a duplicate label.
  if (low_node->nodetype == errorn || high_node->nodetype == errorn) return;
  if (!is_ordinal_label_of(low_node, selector_type) ||
      !is_ordinal_label_of(high_node, selector_type)) {
    emit_message_guarded(msg_parser_constant_and_case_types_do_not);
    node->add_ordinal_label(block_number, Tconstexprint{}, Tconstexprint{});
    return;
  }
  const Tconstexprint low = fitted_label_value(low_node, selector_type, fit);
  const Tconstexprint high = is_range ? fitted_label_value(high_node, selector_type, fit) : low;
  if (is_range && constexpr_less(high, low))
    emit_message_guarded(msg_parser_upper_bound_of_case_range_is);
  node->add_ordinal_label(block_number, low, high);
}

}  // namespace

tnode* parse_case_statement() {
  expect_token(_CASE);
  tnode* selector = parse_checked_expression(texprflags{ef_accept_equal});
  run_type_check_checked(selector);
  if (selector->resultdef != nullptr && selector->resultdef->kind == variantdef) {
    selector = ttypeconvnode_impl->create(ctor_node_create_internal{}, selector, native_sint_def);
    run_type_check_checked(selector);
  }
  mark_read(selector);

  tdef* selector_type = selector->resultdef;
  const bool string_case = !mode_on(m_delphi) && !mode_on(m_tp7) && !mode_on(m_mac) &&
                           selector_type != nullptr && def_is_string(selector_type);
  bool fit = true;
  if (selector_type == nullptr || !(def_is_ordinal(selector_type) || string_case)) {
    emit_message_guarded(msg_type_ordinal_or_string_expression_expected);
    delete selector;
    selector = tordconstnode_impl->create(ctor_node_create{}, Tconstexprint{}, ulong_def, false);
    run_type_check(selector);
    fit = false;
    // The labels are still compared with the selector's own type.
    if (selector_type == nullptr) selector_type = ulong_def;
  }

  std::unique_ptr<tcasenode> node(
      static_cast<tcasenode*>(tcasenode_impl->create(ctor_node_create{}, selector)));
  expect_token(_OF);
  int32_t block_number = 0;
  for (;;) {
    // A range is not type-checked as a whole (its own bound check would
    // hide 3038); its ends are.
    std::unique_ptr<tnode> label(parse_expression_with_assignment(false));
    {
      tnode* slot = label.release();
      if (slot->nodetype == rangen) {
        auto* range = static_cast<tbinarynode*>(slot);
        if (range->left->resultdef == nullptr) run_type_check(range->left);
        if (range->right->resultdef == nullptr) run_type_check(range->right);
      } else if (slot->resultdef == nullptr) {
        run_type_check(slot);
      }
      label.reset(slot);
      slot = label.release();
      convert_char_label(slot, selector_type);
      label.reset(slot);
    }
    add_case_label(node.get(), label.get(), block_number, string_case, fit, selector_type);
    label.reset();
    if (accept_token(_COMMA)) continue;
    expect_token(_COLON);
    node->store_block(block_number, parse_statement());
    ++block_number;
    const ttoken token = scanner().token;
    if (token != _END && token != _ELSE && token != _OTHERWISE) expect_token(_SEMICOLON);
    const ttoken next = scanner().token;
    if (next == _END || next == _ELSE || next == _OTHERWISE) break;
  }
  if (scanner().token == _ELSE || scanner().token == _OTHERWISE) {
    scanner().read_next_token(true);
    node->set_else_block(parse_statements_to_end());
  } else {
    expect_token(_END);
  }
  return node.release();
}

// ---------------------------------------------------------------------------
// With statements

namespace {

// How the members of one with expression are reached from a routine other
// than the one holding the statement: an anonymous routine written in its
// body runs in a frame of its own, where neither the statement's
// temporaries nor, uncaptured, the routine's variables can be reached.
struct twithreach {
  // The routine information of the routine holding the statement.
  tprocinfo* owner = nullptr;
  // The variable used directly (no temporaries), or nil.
  tsym* direct_variable = nullptr;
  // The temporaries and the reference's type, when they were made.
  ttempcreatenode* value_temp = nullptr;
  ttempcreatenode* reference_temp = nullptr;
  tdef* value_type = nullptr;
  tdef* reference_type = nullptr;
  bool by_value = true;
  tfileposinfo position;
  // A hidden variable of the holding routine, made on the first use from
  // another routine, which reaches it as any other variable of an
  // enclosing routine, capturing it.  It receives the reference, or, for a
  // record or object value computed by the statement, the value itself,
  // which the reference is then turned to: a captured copy outlives the
  // statement's temporary.
  tabstractvarsym* variable = nullptr;

  bool holds_value() const { return value_temp != nullptr && !by_value; }
};

class twithscopes;
// The with statements whose bodies are being parsed, innermost last.
std::vector<twithscopes*> open_with_statements;

// The scopes one with expression pushes, popped in reverse order and
// released when the statement ends (also when a fatal message ends the
// compile inside the body).
class twithscopes {
public:
  explicit twithscopes(twithreach& reach) : reach(reach) { open_with_statements.push_back(this); }
  twithscopes(const twithscopes&) = delete;
  twithscopes& operator=(const twithscopes&) = delete;
  // After a fatal message the stack may hold scopes pushed above these:
  // they are unlinked without the check of pop.
  ~twithscopes() {
    std::erase(open_with_statements, this);
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
      if (symtable_stack != nullptr) symtable_stack->remove_all(*it);
      (*it)->release();
    }
  }
  bool holds(const twithsymtable* table) const {
    return std::find(scopes_.begin(), scopes_.end(), table) != scopes_.end();
  }
  twithreach& reach;
  // Pops the scopes in reverse order of pushing and releases them.
  void close() {
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
      symtable_stack->pop(*it);
      (*it)->release();
    }
    scopes_.clear();
  }
  // Takes the member node over (the scope owns it).
  void push(tdef* owner, TSymList* members, tnode* member_node) {
    auto* scope = new twithsymtable(owner, members, member_node);
    scopes_.push_back(scope);
    symtable_stack->push(scope);
  }

private:
  std::vector<twithsymtable*> scopes_;
};

TSymList* members_of(const tdef* def) {
  auto* record = static_cast<const tabstractrecorddef*>(def);
  return record->member_table != nullptr ? record->member_table->sym_list : nullptr;
}

tdef* visible_helper_for(tdef* def) {
  tdef* helper = nullptr;
  if (!last_visible_helper_for(def, current_struct_def, helper)) return nullptr;
  return helper;
}

tobjectdef* parent_of(tdef* def) {
  return def != nullptr && def->kind == objectdef ? static_cast<tobjectdef*>(def)->parent_def
                                                  : nullptr;
}

// The scopes of the ancestor chain, root first: for each ancestor, the
// scopes of its helper's ancestors, its own members and its helper's, all
// owned by the with type and reached through copies of the member node.
void push_with_parent_scopes(twithscopes& scopes, tdef* with_type, tobjectdef* ancestor,
                             const tnode* member_node) {
  if (ancestor == nullptr) return;
  push_with_parent_scopes(scopes, with_type, ancestor->parent_def, member_node);
  tdef* helper = visible_helper_for(ancestor);
  if (helper != nullptr)
    push_with_parent_scopes(scopes, with_type, parent_of(helper), member_node);
  scopes.push(with_type, members_of(ancestor), member_node->copy_tree());
  if (helper != nullptr) scopes.push(with_type, members_of(helper), member_node->copy_tree());
}

// Pushes the scopes of the with type; the member node passes to them.
void push_with_scopes(twithscopes& scopes, tdef* type, tnode* member_node) {
  std::unique_ptr<tnode> member(member_node);
  if (type->kind == classrefdef) type = static_cast<tclassrefdef*>(type)->pointed_def;
  switch (type->kind) {
    case objectdef:
    case recorddef: {
      tdef* helper = visible_helper_for(type);
      if (type->kind == objectdef)
        push_with_parent_scopes(scopes, type, static_cast<tobjectdef*>(type)->parent_def,
                                member.get());
      if (helper != nullptr) push_with_parent_scopes(scopes, type, parent_of(helper), member.get());
      tnode* copy = helper != nullptr ? member->copy_tree() : nullptr;
      scopes.push(type, members_of(type), member.release());
      if (helper != nullptr) scopes.push(helper, members_of(helper), copy);
      break;
    }
    case undefineddef:
      if (!current_routine_is_generic()) report_internal_error(ie_for_in_undefined_outside_generic);
      scopes.push(type, nullptr, member.release());
      break;
    default: report_internal_error(ie_for_in_enumerable_kind);
  }
}

bool is_accepted_with_type(const tdef* def) {
  if (def == nullptr) return false;
  switch (def->kind) {
    case recorddef:
    case objectdef:
    case classrefdef: return true;
    case undefineddef: return current_routine_is_generic();
    default: return false;
  }
}

// Whether the load's variable may be reached directly: the current
// routine's locals and parameters and a unit's globals.
bool is_directly_usable(const tnode* node) {
  if (node == nullptr || node->nodetype != loadn) return false;
  const TSymtable* table = static_cast<const tloadnode*>(node)->symtable;
  if (table == nullptr) return false;
  if (table->symtable_type == globalsymtable || table->symtable_type == staticsymtable)
    return true;
  tprocdef* routine = current_routine();
  return routine != nullptr &&
         (table == routine->local_symtable || table == routine->para_symtable);
}

// The rest of a with statement whose expression was refused: read and
// dropped.
void skip_with_rest() {
  if (accept_token(_COMMA)) {
    delete parse_with_body();
    return;
  }
  expect_token(_DO);
  if (scanner().token != _SEMICOLON) delete parse_statement();
}

// The hidden variable through which other routines reach the members:
// a local of the holding routine, a static variable for the main program
// and a unit's initialisation and finalisation, whose anonymous routines
// reach it directly.
tabstractvarsym* with_reach_variable(twithreach& reach) {
  if (reach.variable != nullptr) return reach.variable;
  tprocdef* routine = reach.owner->procdef;
  const bool module_level = routine->proc_type == potype_proginit ||
                            routine->proc_type == potype_unitinit ||
                            routine->proc_type == potype_unitfinalize;
  TSymtable* table = module_level ? routine->owner : routine->local_symtable;
  if (table == nullptr) report_internal_error(ie_with_reach_table_missing);
  const std::string name = "$with_" + position_name_suffix(reach.position);
  tdef* type = reach.holds_value() ? reach.value_type : reach.reference_type;
  tabstractvarsym* variable = nullptr;
  if (table->symtable_type == staticsymtable)
    variable = static_cast<tabstractvarsym*>(cstaticvarsym->create(
        ctor_sym_create{}, name, vs_value, type, tvaroptions{vo_is_internal}));
  else
    variable = static_cast<tabstractvarsym*>(clocalvarsym->create(
        ctor_sym_create{}, name, vs_value, type, tvaroptions{vo_is_internal}));
  variable->file_pos = reach.position;
  variable->count_reference();
  table->add_symbol(variable, true);
  if (table->symtable_type == staticsymtable)
    node_utilities_class->allocate_static_variable(static_cast<tstaticvarsym*>(variable));
  variable->var_state = vs_readwritten;
  reach.variable = variable;
  return variable;
}

}  // namespace

tnode* with_member_base(twithsymtable* table) {
  const twithscopes* statement = nullptr;
  for (auto it = open_with_statements.rbegin(); it != open_with_statements.rend(); ++it)
    if ((*it)->holds(table)) {
      statement = *it;
      break;
    }
  if (statement == nullptr || statement->reach.owner == nullptr ||
      statement->reach.owner == current_procinfo)
    return table->with_node->copy_tree();
  twithreach& reach = statement->reach;
  if (reach.reference_temp == nullptr) {
    // The variable itself, loaded anew in this routine so that the load
    // reaches (and captures) it as a variable of an enclosing routine.
    tnode* copy = table->with_node->copy_tree();
    tsym* variable = reach.direct_variable;
    if (variable != nullptr && (variable->kind == localvarsym || variable->kind == paravarsym))
      retarget_symbol_loads(copy, variable, variable);
    return copy;
  }
  tabstractvarsym* variable = with_reach_variable(reach);
  tnode* node = tloadnode_impl->create(ctor_node_create{}, variable, variable->owner);
  if (!reach.by_value && !reach.holds_value())
    node = tderefnode_impl->create(ctor_node_create{}, node);
  run_type_check(node);
  return node;
}

tnode* parse_with_body() {
  const tfileposinfo start = current_token_position;
  tnode* expression = parse_checked_expression(texprflags{});
  run_type_check(expression);
  if (expression->nodetype == vecn &&
      static_cast<tvecnode*>(expression)->vecnodeflags.contains(vnf_memseg))
    emit_message_guarded(msg_parser_with_cannot_be_used_for_variables);
  insert_implicit_procvar_call(expression, false);

  tdef* type = expression->resultdef;
  if (!is_accepted_with_type(type)) {
    // An expression already reported (of the error type) is not reported
    // again.
    if (type != error_type)
      emit_message_at_1arg(expression->fileposinfo, msg_parser_expression_type_must_be_class_or,
                           type != nullptr ? type->display_name() : std::string());
    delete expression;
    skip_with_rest();
    tnode* error = terrornode_impl->create(ctor_node_create{});
    error->fileposinfo = start;
    return error;
  }

  std::unique_ptr<tnode> expr(expression);
  std::unique_ptr<tnode> block;
  tstatementnode* last = nullptr;
  ttempcreatenode* value_temp = nullptr;
  ttempcreatenode* reference_temp = nullptr;
  tnode* member_node = nullptr;
  const bool class_instance = is_class_def(type);
  twithreach reach;
  reach.owner = current_procinfo;
  reach.position = start;
  tnode* stripped = strip_loop_variable_wrappers(expr.get());
  if (is_directly_usable(stripped) && !(class_instance && mode_on(m_mac))) {
    reach.direct_variable = static_cast<tloadnode*>(stripped)->symbol;
    member_node = expr.release();
  } else {
    block.reset(create_internal_block(last));
    if (!check_addressable(expr.get(), false)) {
      value_temp = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
          ctor_node_create{}, type, static_cast<int32_t>(type->byte_size()), tt_persistent, true));
      append_statement(last, value_temp);
      append_statement(last, tassignmentnode_impl->create(
                                 ctor_node_create{},
                                 ttemprefnode_impl->create(ctor_node_create{}, value_temp),
                                 expr.release()));
      tnode* reference = ttemprefnode_impl->create(ctor_node_create{}, value_temp);
      run_type_check(reference);
      expr.reset(reference);
    }
    const bool by_value = is_implicitly_dereferenced_def(type) || type->kind == classrefdef;
    tdef* reference_type = type;
    tnode* stored = nullptr;
    if (by_value) {
      stored = expr.release();
    } else {
      reference_type = tpointerdef::get_shared(type);
      auto* address = static_cast<taddrnode*>(taddrnode_impl->create(
          ctor_node_create_internal{}, expr.release(), taddrnode::unmarked{}));
      address->addrnodeflags.include(anf_typedaddr);
      stored = address;
    }
    std::unique_ptr<tnode> stored_guard(stored);
    tnode* create = ttempcreatenode_impl->create(ctor_node_create_keeping_node{}, reference_type,
                                                 4, tt_persistent, true, stored);
    run_type_check(create);
    reference_temp = static_cast<ttempcreatenode*>(create);
    append_statement(last, reference_temp);
    append_statement(last, tassignmentnode_impl->create(
                               ctor_node_create{},
                               ttemprefnode_impl->create(ctor_node_create{}, reference_temp),
                               stored_guard.release()));
    reach.value_temp = value_temp;
    reach.value_type = type;
    reach.reference_temp = reference_temp;
    reach.reference_type = reference_type;
    reach.by_value = by_value;
    member_node = ttemprefnode_impl->create(ctor_node_create{}, reference_temp);
    member_node->fileposinfo = tfileposinfo{};
    if (!by_value) {
      member_node = tderefnode_impl->create(ctor_node_create{}, member_node);
      member_node->fileposinfo = tfileposinfo{};
    }
    run_type_check(member_node);
  }

  tnode* body = nullptr;
  {
    twithscopes scopes(reach);
    push_with_scopes(scopes, type, member_node);
    if (accept_token(_COMMA)) {
      body = parse_with_body();
    } else {
      expect_token(_DO);
      if (scanner().token == _SEMICOLON)
        body = tnothingnode_impl->create(ctor_node_create{});
      else
        body = parse_statement();
    }
    scopes.close();
  }
  if (!block) return body;
  if (reach.variable != nullptr) {
    // Anonymous routines in the body reach the members through the hidden
    // variable, filled before the body runs: with the reference, or with
    // the value, to which the reference then turns.
    auto load_variable = [&reach] {
      return tloadnode_impl->create(ctor_node_create{}, reach.variable, reach.variable->owner);
    };
    if (reach.holds_value()) {
      append_statement(last, tassignmentnode_impl->create(
                                 ctor_node_create{}, load_variable(),
                                 ttemprefnode_impl->create(ctor_node_create{}, value_temp)));
      auto* address = static_cast<taddrnode*>(taddrnode_impl->create(
          ctor_node_create_internal{}, load_variable(), taddrnode::unmarked{}));
      address->addrnodeflags.include(anf_typedaddr);
      append_statement(last, tassignmentnode_impl->create(
                                 ctor_node_create{},
                                 ttemprefnode_impl->create(ctor_node_create{}, reference_temp),
                                 address));
    } else {
      append_statement(last, tassignmentnode_impl->create(
                                 ctor_node_create{}, load_variable(),
                                 ttemprefnode_impl->create(ctor_node_create{}, reference_temp)));
    }
  }
  append_statement(last, body);
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, reference_temp));
  if (value_temp != nullptr)
    append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, value_temp));
  return block.release();
}
