// Custom attributes: the lists in square brackets in front of a type,
// field, method or property declaration.  Each attribute names a class
// derived from the system unit's TCustomAttribute, optionally with constant
// arguments for its constructor; it becomes an entry of the pending list,
// which the declaration that follows takes over.

#include <algorithm>
#include <vector>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/ncal.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pexpr.h"
#include "scanner/scanner.h"
#include "symbols/defcmp.h"
#include "symbols/symattr.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Internal errors of the attribute reader.
constexpr int32_t ie_attribute_without_constructor = 2012111101;
constexpr int32_t ie_attribute_constructor_not_routine = 2018102301;

// Frees a node tree on every way out unless it was taken.
struct tnodeholder {
  tnode* node = nullptr;
  ~tnodeholder() { delete node; }
  tnode* take() { return std::exchange(node, nullptr); }
};

// The type an attribute factor names: a type node, or the class-reference
// load the factor parser makes of a class type outside a type block.
ttypenode* attribute_type_node(tnode* node) {
  if (node == nullptr) return nullptr;
  if (node->nodetype == typen) return static_cast<ttypenode*>(node);
  if (node->nodetype == loadvmtaddrn) {
    tnode* operand = static_cast<tloadvmtaddrnode*>(node)->left;
    if (operand != nullptr && operand->nodetype == typen) return static_cast<ttypenode*>(operand);
  }
  return nullptr;
}

// Reads and frees the argument list of an attribute that is dropped.
void skip_attribute_arguments() { delete parse_attribute_arguments(); }

// Checks the arguments of a resolved constructor call: every visible one
// must be a constant (4052 at each that is not).  Copies of their value
// trees go into `copies` in the order they were written; false when one
// was not constant (the copies made are freed then).
bool collect_constant_arguments(tcallnode* call, std::vector<tnode*>& copies) {
  // The chain holds the last argument first.
  bool all_constant = true;
  for (auto* para = static_cast<tcallparanode*>(call->left); para != nullptr;
       para = para->next()) {
    if (para->parasym != nullptr && para->parasym->var_options.contains(vo_is_hidden_para))
      continue;
    if (!is_constant_node(para->left)) {
      emit_message_at(para->left != nullptr ? para->left->fileposinfo : para->fileposinfo,
                      msg_type_constant_expression_expected);
      all_constant = false;
      continue;
    }
    copies.push_back(para->left->copy_tree());
  }
  if (!all_constant) {
    for (tnode* copy : copies) delete copy;
    copies.clear();
    return false;
  }
  std::reverse(copies.begin(), copies.end());
  return true;
}

// One attribute of the list, its factor read: the entry is added to the
// pending list, or the attribute is dropped with its message.
void read_attribute(tnode* factor, trtti_attribute_list*& pending_attributes) {
  tnodeholder factor_holder{factor};
  ttypenode* type_node = attribute_type_node(factor);
  // The messages about the attribute itself point at its name.
  if (type_node == nullptr) {
    // An unknown name was reported already.
    if (factor->nodetype != errorn)
      emit_message_at(factor->fileposinfo, msg_type_type_identifier_expected);
    skip_attribute_arguments();
    return;
  }
  tdef* type = type_node->type_def;
  tdef* base = custom_attribute_base_def();
  if (!is_custom_attribute_class(type)) {
    {
      tsaved<tfileposinfo> position(current_source_position, factor->fileposinfo);
      error_already_shown = false;
      complain_type_mismatch(type, base);
    }
    skip_attribute_arguments();
    return;
  }
  tsym* type_sym = type_node->type_sym != nullptr ? type_node->type_sym : type->type_symbol;
  auto* class_def = static_cast<tobjectdef*>(type);

  tnode* arguments = parse_attribute_arguments();
  tsym* constructor = find_attribute_constructor(class_def);
  if (constructor->kind != procsym) {
    delete arguments;
    report_internal_error(ie_attribute_constructor_not_routine);
  }

  // The class the constructor is called on: its class reference, in which
  // the type name stands where a type is allowed.
  auto* type_copy = static_cast<ttypenode*>(ttypenode_impl->create(ctor_node_create{}, type));
  type_copy->type_sym = type_sym;
  type_copy->type_allowed = true;
  tnode* instance = tloadvmtaddrnode_impl->create(ctor_node_create{}, type_copy);
  tnodeholder call_holder{tcallnode_impl->create(
      ctor_node_create{}, arguments, static_cast<tprocsym*>(constructor),
      constructor->owner, instance, tcallnodeflags{cnf_no_convert_procvar})};
  const int32_t errors_before = counted_errors();
  run_type_check(call_holder.node);

  tnode* call = call_holder.node;
  const bool resolved = call != nullptr && call->nodetype == calln &&
                        static_cast<tcallnode*>(call)->called_procdef != nullptr;
  if (!resolved) {
    if (counted_errors() == errors_before) emit_message(msg_parser_illegal_expression);
    return;
  }
  if (error_already_shown) return;
  auto* call_node = static_cast<tcallnode*>(call);
  std::vector<tnode*> copies;
  if (!collect_constant_arguments(call_node, copies)) return;
  if (pending_attributes == nullptr) pending_attributes = new trtti_attribute_list;
  trtti_attribute_list::add_attribute(pending_attributes, type_sym, call_node->called_procdef,
                                      call_holder.take(), std::move(copies));
}

}  // namespace

tdef* custom_attribute_base_def() {
  // Kept in the global definition slot, which is cleared with the other
  // system-unit types when a compile ends.
  if (tcustomattribute_def == nullptr)
    tcustomattribute_def = lookup_system_type("TCUSTOMATTRIBUTE")->symbol_type();
  return tcustomattribute_def;
}

bool is_custom_attribute_class(tdef* def) {
  return def != nullptr && is_class_def(def) && def_derives_from(def, custom_attribute_base_def());
}

tsym* find_attribute_constructor(tobjectdef* def) {
  for (tobjectdef* level = def; level != nullptr; level = level->parent_def) {
    TSymtable* table = level->member_table;
    if (table == nullptr) continue;
    if (tsym* sym = table->find_symbol("CREATE")) return sym;
  }
  report_internal_error(ie_attribute_without_constructor);
  return nullptr;
}

tnode* parse_attribute_arguments() {
  if (!accept_token(_LKLAMMER)) return nullptr;
  tnode* arguments;
  {
    tsaved<tblock_type> block(current_block_type, bt_const);
    arguments = parse_call_arguments(false, false, _RKLAMMER);
  }
  tnodeholder holder{arguments};
  expect_token(_RKLAMMER);
  return holder.take();
}

void parse_custom_attributes(trtti_attribute_list*& pending_attributes) {
  expect_token(_LECKKLAMMER);
  do {
    read_attribute(parse_factor(false, texprflags{ef_type_only, ef_check_attr_suffix}),
                   pending_attributes);
  } while (accept_token(_COMMA));
  expect_token(_RECKKLAMMER);
}
