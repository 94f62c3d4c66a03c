// Postfix operators after a factor: "^" (dereference, ISO file buffers),
// "[" (indices, default array properties, variant elements), "." (members,
// enumeration values, type-helper members, real literals written as `1.E5`,
// the constructor of a dynamic array type, late-bound calls on variants) and
// the argument list of a call through a procedure variable or an invokable
// interface.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pgenutil.h"
#include "scanner/scanexpr.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

// Reads the operators that follow a factor and wraps the node built so far in a new one for each.
// parse_postfix_operators runs the loop: it type-checks the node, picks a parser by the current
// token, and goes on while `again` stays true. The parsers take the node by reference and replace
// it, with an error node in many failing cases, so ownership stays in that one slot. Type-helper
// lookup can be tried from several places and reaches the innermost loop's flags through
// current_loop. Array constructors and variant indexing build statement blocks whose last
// statement can supply a value.
constexpr int32_t ie_postfix_on_type_without_def = 2011053001;
constexpr int32_t ie_helper_member_outside_helper = 2013011401;
constexpr int32_t ie_invokable_without_invoke = 2021040202;
constexpr int32_t ie_long_string_constant_kind = 201301111;

// The address flag and the again flag of the innermost postfix loop: a
// type-helper member found by try_type_helper_member is built with them.
struct tpostfix_loop {
  bool get_address = false;
  // Points at the `again` variable of the caller of the running loop, so it is valid just while
  // that loop's guard lives; null means no loop is active.
  bool* again = nullptr;
};
tpostfix_loop current_loop;

class tpostfix_loop_guard {
public:
  // Loops nest: in `a[b.c].d` the index runs its own loop inside the outer one. Saving the outer
  // flags here and restoring them in the destructor makes `.d` see the outer loop's `again` again,
  // not a reference to a finished inner one.
  tpostfix_loop_guard(bool get_address, bool& again) : saved_(current_loop) {
    current_loop.get_address = get_address;
    current_loop.again = &again;
  }
  ~tpostfix_loop_guard() { current_loop = saved_; }
  tpostfix_loop_guard(const tpostfix_loop_guard&) = delete;
  tpostfix_loop_guard& operator=(const tpostfix_loop_guard&) = delete;

private:
  tpostfix_loop saved_;
};

tnode* internal_address(tnode* value) {
  return taddrnode_impl->create(ctor_node_create_internal{}, value);
}
tnode* assignment(tnode* destination, tnode* value) {
  return tassignmentnode_impl->create(ctor_node_create{}, destination, value);
}
tnode* longint_constant(int64_t value) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), longint_def,
                                    true);
}
// Builds an argument chain in source order; the chain keeps the last
// argument first.
class targument_chain {
public:
  // Each call puts the value in front, so add(a).add(b) gives a chain that starts at b and leads
  // to a. Callers can therefore write arguments in the order the helper declares them.
  targument_chain& add(tnode* value) {
    head_ = tcallparanode_impl->create(ctor_node_create{}, value, head_);
    return *this;
  }
  // Hands the chain to the caller and forgets it. The class has no destructor that frees nodes, so
  // a chain that is not taken stays allocated.
  tnode* take() {
    tnode* chain = head_;
    head_ = nullptr;
    return chain;
  }

private:
  tnode* head_ = nullptr;
};

bool is_undefined(const tdef* def) { return def != nullptr && def->kind == undefineddef; }

// A type on which no further "illegal qualifier" is worth reporting.
bool is_undefined_or_error(const tdef* def) {
  return def == nullptr || is_undefined(def) || def == error_type || def->kind == errordef;
}

// In the TP and Mac procedure-variable modes a procedure variable whose
// result is of the given kind is called before "^" or "[" applies to it.
void call_procvar_yielding(tnode*& node, tdeftyp result_kind) {
  // Outside these two modes a procedure variable is left as it is. In them, `f^` with f returning
  // a pointer becomes a call whose result is dereferenced. If the result kind differs the node is
  // untouched, and the caller then judges the procedure variable's own type.
  if (!mode_on(m_tp_procvar) && !mode_on(m_mac_procvar)) return;
  tdef* type = node->resultdef;
  if (type == nullptr || type->kind != procvardef) return;
  tdef* result = static_cast<tprocvardef*>(type)->return_def;
  if (result == nullptr || result->kind != result_kind) return;
  node = tcallnode_impl->create(ctor_node_create_indirect_call{}, nullptr, node);
  // The caller reads resultdef straight after this, so the new call node needs its type now.
  run_type_check(node);
}

// ---------------------------------------------------------------------------
// "^"

void parse_caret(tnode*& node, bool& again) {
  // ISO's alternative token for "^".
  if (token() == _KLAMMERAFFE)
    scanner().read_next_token(true);
  else
    expect_token(_CARET);
  call_procvar_yielding(node, pointerdef);
  tdef* type = node->resultdef;
  // In the ISO-like modes `f^` on a file means its buffer variable, not a pointer dereference, so
  // files are handled before the pointer test. Text and typed files return from the switch; an
  // untyped file leaves it and reaches the error path below.
  if (mode_on(m_isolike_io) && type != nullptr && type->kind == filedef) {
    auto* file = static_cast<tfiledef*>(type);
    switch (file->file_kind) {
      case ft_text:
        node = tderefnode_impl->create(
            ctor_node_create{},
            helper_call("zek_getbuf_text", targument_chain().add(node).take()));
        run_type_check(node);
        return;
      case ft_typed:
        // The helper's result is converted to a pointer to the file's element type first, so that
        // the dereference has that element type: for a file of longint, `f^` is a longint.
        node = tderefnode_impl->create(
            ctor_node_create{},
            internal_conversion(
                helper_call("zek_getbuf_typedfile", targument_chain().add(node).take()),
                tpointerdef::get_shared(file->element_def)));
        run_type_check(node);
        return;
      case ft_untyped:
        // An untyped file has no buffer variable.
        break;
    }
  } else if (type != nullptr && (type->kind == pointerdef || is_undefined(type))) {
    // No type check is needed here, because the loop checks the node before it looks at the next
    // operator.
    node = tderefnode_impl->create(ctor_node_create{}, node);
    return;
  }
  // Ends the loop and passes over the operators still to come, so that `x^.a[1]` on a non-pointer
  // x gives one message and not one for each operator.
  again = false;
  emit_message(msg_parser_illegal_qualifier);
  skip_postfix_tokens();
  delete node;
  node = error_node();
}

// ---------------------------------------------------------------------------
// "["

bool has_default_array_property(const tdef* type) {
  return is_class_object_or_interface_def(type) || is_dispinterface_def(type) ||
         is_record_def(type) || is_java_class_def(type);
}

void parse_index(tnode*& node, bool& again) {
  call_procvar_yielding(node, arraydef);
  tdef* type = node->resultdef;
  // A structured type has no elements of its own, so `x[i]` stands for its default property. The
  // bracket is still unread at this point: build_property_access reads it together with the
  // arguments, which is why this branch must come before the bracket is consumed.
  if (type != nullptr && has_default_array_property(type)) {
    tsym* property = default_property_of(type);
    if (property == nullptr) {
      delete node;
      node = error_node();
      again = false;
      emit_message(msg_parser_no_default_property_available);
      return;
    }
    property->count_reference();
    node = build_property_access(static_cast<tpropertysym*>(property), property->owner, node);
    return;
  }
  expect_token(_LECKKLAMMER);
  do {
    // The type is read afresh for each index, since the node has changed: `m[i, j]` is handled as
    // `m[i][j]`, and after the first round the node has the element type of m.
    type = node->resultdef;
    const tdeftyp kind = type != nullptr ? type->kind : undefineddef;
    if (kind == arraydef || kind == pointerdef || kind == stringdef) {
      // With automatic dereferencing, a pointer to an array is dereferenced so that the index
      // selects an element of that array. Any other pointer is indexed directly, as in `p[i]`.
      if (kind == pointerdef && mode_on(m_autoderef)) {
        tdef* pointed = static_cast<tpointerdef*>(type)->pointed_def;
        if (pointed != nullptr && pointed->kind == arraydef)
          node = tderefnode_impl->create(ctor_node_create{}, node);
      }
      // Held by a smart pointer because the read of a range's upper bound, as in `s[2..4]`, may
      // end the compile before a node owns the lower one.
      std::unique_ptr<tnode> index(checked_expression());
      if (accept_token(_POINTPOINT)) {
        tnode* high = checked_expression();
        index.reset(trangenode_impl->create(ctor_node_create{}, index.release(), high));
      }
      node = tvecnode_impl->create(ctor_node_create{}, node, index.release());
    } else if (kind == variantdef) {
      // This call reads the remaining indices, the closing bracket and a following assignment, so
      // the function must return without expecting a bracket itself. For an array of variants,
      // `a[1, 2, 3]` arrives here with the array indexed by 1; 2 and 3 then index the variant.
      parse_variant_array_index(node);
      return;
    } else {
      if (!is_undefined_or_error(type)) emit_message(msg_parser_illegal_qualifier);
      delete node;
      node = error_node();
      // The index is still read and thrown away so that the comma or closing bracket is found
      // where the loop expects it. With an error node in place, later indices of the same list add
      // no further qualifier message.
      delete checked_expression();
      again = false;
    }
    // Gives the node the type that the next round of this loop inspects after a comma.
    run_type_check_checked(node);
  } while (accept_token(_COMMA));
  expect_token(_RECKKLAMMER);
}

// ---------------------------------------------------------------------------
// "."

// `1.E5`, `1.e+5`, `1.E-5`, `1.E 5` and `1.` after an integer constant:
// a real constant (error 3050 and an error node for a bad exponent).
void parse_integer_dot(tnode*& node, bool& again) {
  auto* constant = static_cast<tordconstnode*>(node);
  tnode* result = nullptr;
  // The scanner delivers what follows the point as an identifier in upper case: for `1.E5` the
  // pattern is "E5" and the rest "5". For `1.E+5` the pattern is just "E", and the sign and digits
  // come as separate tokens.
  if (token() == _ID && !scanner().pattern.empty() && scanner().pattern[0] == 'E') {
    const std::string rest = scanner().pattern.substr(1);
    bool good = true;
    if (!rest.empty()) {
      bool negative = false;
      uint64_t magnitude = 0;
      // An exponent attached to the E must be wholly numeric, unsigned and no larger than
      // INT64_MAX. `1.E5x` therefore fails here, with the identifier already counted as part of
      // the literal.
      good = parse_integer_text(rest, negative, magnitude) && !negative &&
             magnitude <= static_cast<uint64_t>(INT64_MAX);
    }
    scanner().read_next_token(true);
    // Builds the text of an ordinary real literal: constant 1 with rest "5" becomes "1.0E5", and 1
    // followed by `E`, `-`, `5` becomes "1.0E-5". A plus sign is read but not copied, as it does
    // not change the value.
    std::string text = constexpr_to_str(constant->value) + ".0E";
    if (!rest.empty()) {
      text += rest;
    } else if (token() == _PLUS || token() == _MINUS) {
      if (token() == _MINUS) text += '-';
      scanner().read_next_token(true);
      if (token() == _INTCONST) {
        text += scanner().pattern;
        scanner().read_next_token(true);
      } else {
        good = false;
      }
    } else if (token() == _INTCONST) {
      text += scanner().pattern;
      scanner().read_next_token(true);
    } else {
      good = false;
    }
    if (good) {
      result = create_real_constant_from_text(text);
    } else {
      emit_message(msg_parser_illegal_floating_point_constant);
      result = error_node();
    }
  } else {
    // Nothing is consumed in this case. `1.` becomes the real 1.0 and the token after the point is
    // left for whoever called the loop.
    result = trealconstnode_impl->create(ctor_node_create{}, constexpr_to_real(constant->value),
                                         s64real_def);
  }
  delete node;
  node = result;
  again = false;
}

// The string type whose helpers apply to a string constant.
tdef* helper_type_of_string_constant(const tstringconstnode* constant) {
  // Picks the type by how the constant is stored. For a plain constant the settings decide:
  // without cs_refcountedstrings it is the short string, otherwise the Unicode string in
  // m_default_unicodestring mode and the ansistring elsewhere.
  switch (constant->kind) {
    case cst_conststring:
      if (!active_settings.local_switch_set.contains(cs_refcountedstrings)) return shortstring_def;
      return mode_on(m_default_unicodestring) ? unicodestring_def : ansistring_def;
    case cst_shortstring:
      return shortstring_def;
    case cst_longstring:
      report_internal_error(ie_long_string_constant_kind);
    case cst_ansistring:
      return ansistring_def;
    case cst_widestring:
      return widestring_def;
    case cst_unicodestring:
      return unicodestring_def;
  }
  return shortstring_def;
}

// The member of a record, object, class or the class a class reference
// designates.
void parse_structure_member(tnode*& node, bool& again, bool get_address, tdef* structure,
                            bool specialize) {
  // Records and classes have separate search routines. The class search is also told to look into
  // helpers, so a helper's member can be found by the same call.
  auto lookup = [structure](std::string_view name, tsym*& sym, TSymtable*& table) {
    if (structure->kind == recorddef) return lookup_member_in_record(structure, name, sym, table);
    return lookup_member_in_class(structure, structure, name, sym, table,
                                  tsymbol_search_flags{ssf_search_helper});
  };
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  tspecializationcontext* spez_context = nullptr;
  bool found = false;
  if (specialize) {
    scanner().read_next_token(true);
    if (token() != _ID) {
      expect_token(_ID);
      return;
    }
    // The name as written is copied before the next token is read, because the scanner's pattern
    // then changes. The lookup result is not tested here: parse_member_specialization decides
    // whether the member was found.
    const std::string written = scanner().raw_pattern;
    lookup(scanner().pattern, sym, table);
    scanner().read_next_token(true);
    found = parse_member_specialization(sym, false, written, table, spez_context);
  } else {
    if (token() != _ID) {
      expect_token(_ID);
      return;
    }
    found = lookup(scanner().pattern, sym, table) && sym != nullptr;
    if (found) {
      // Kept before moving on, so that hints such as deprecation point at the member's name and
      // not at the token after it.
      const tfileposinfo position = current_token_position;
      scanner().read_next_token(true);
      // A name that exists just as a generic's placeholder and is followed by `<` starts a
      // specialization. The node is wrapped and returned with the type arguments unread; no hints
      // are reported for the placeholder.
      if (sym->sym_options.contains(sp_generic_dummy) && (token() == _LT || token() == _LSHARPBRACKET)) {
        node = tspecializenode_impl->create(ctor_node_create{}, node, get_address, sym, false);
        return;
      }
      report_symbol_hints(sym, sym->sym_options, sym->deprecation_message.get(), position);
    } else {
      emit_message_1arg(msg_sym_identifier_idents_no_member, scanner().raw_pattern);
      scanner().read_next_token(true);
    }
  }
  if (!found) {
    delete node;
    node = error_node();
    return;
  }
  // Passes `again` on, so the member access can itself end the loop. A null base is not possible
  // here, as the node was either kept or replaced by an error node above.
  node = build_member_access(structure, get_address, sym, node, again, tcallnodeflags{},
                             spez_context);
}

// `v.Name`, `v.Name(...)`, `v.Name[...]` and `v.Name := x` on a variant.
void parse_dispatch_call(tnode*& node) {
  // The member cannot be looked up, since it is resolved at run time, so the name is passed on in
  // its written case. It must be copied before the next token replaces it.
  const std::string name = scanner().raw_pattern;
  scanner().read_next_token(true);
  tdispcalltype kind = dct_method;
  std::unique_ptr<tnode> arguments;
  auto read_arguments = [&arguments](ttoken closing) {
    // Reading arguments of a late-bound call may change this global flag; it is put back so that
    // the expression around the call is read under its own setting.
    const bool saved_named = named_arguments_allowed;
    if (token() != closing) arguments.reset(parse_call_arguments(false, true, closing));
    named_arguments_allowed = saved_named;
    expect_token(closing);
  };
  if (accept_token(_LKLAMMER)) {
    read_arguments(_RKLAMMER);
  } else if (accept_token(_LECKKLAMMER)) {
    read_arguments(_RECKKLAMMER);
    kind = dct_propget;
  }
  // The assignment is taken here when the surrounding expression needs no value, as in the
  // statement `v.Name[1] := x`. The value goes to the head of the chain, making it the last
  // argument after the index.
  if (token() == _ASSIGNMENT && !expression_value_needed) {
    expect_token(_ASSIGNMENT);
    tnode* value = checked_expression();
    tnode* chain = tcallparanode_impl->create(ctor_node_create{}, value, arguments.release());
    // The lowering takes the target over: the loop's slot lets go of it first.
    node = lower_dispatch_call(std::exchange(node, nullptr), chain, dct_propput, name, 0, void_def);
    return;
  }
  // As a statement, `v.Run;` asks for no result and gets the void type. Within a larger
  // expression, an argument list, or before a token other than a semicolon, the call is typed as a
  // variant.
  const bool value_wanted =
      expression_value_needed || parsing_call_arguments || token() != _SEMICOLON;
  node = lower_dispatch_call(std::exchange(node, nullptr), arguments.release(), kind, name, 0,
                             value_wanted ? variant_def : void_def);
}

// After ".": the member by the node's type.  `dereferenced` is the
// dereference inserted in front of it under automatic dereferencing.
void parse_member_by_type(tnode*& node, bool& again, bool get_address, bool specialize,
                          bool dereferenced) {
  tdef* type = node->resultdef;
  const bool identifier = token() == _ID;
  switch (type != nullptr ? type->kind : undefineddef) {
    case arraydef: {
      // Helpers are tried first, so a helper member named Create wins over the built-in
      // constructor below. On failure the lookup has consumed nothing, and the identifier can
      // still be examined.
      if (identifier && try_type_helper_member(node, nullptr)) return;
      // The constructor applies to the type name, as in `TArr.Create(1, 2)`, and not to a variable
      // of that type, hence the test for a type node.
      if (def_is_dynamic_array(type) && identifier && node->nodetype == typen) {
        if (scanner().pattern == "CREATE") {
          scanner().read_next_token(true);
          tnode* created = parse_dynarray_create(type);
          delete node;
          node = created;
          return;
        }
        // The message ends the compile: the node goes first.
        const std::string found = scanner().raw_pattern;
        delete node;
        node = nullptr;
        emit_message_2args(msg_scan_syntax_error_expected_but_found, "CREATE", found);
        node = error_node();
        expect_token(_ID);
        return;
      } else {
        emit_message(msg_parser_illegal_qualifier);
      }
      delete node;
      node = error_node();
      expect_token(_ID);
      return;
    }
    case recorddef:
    case objectdef:
      parse_structure_member(node, again, get_address, type, specialize);
      return;
    case classrefdef: {
      // A class reference to a class never declared designates the error
      // type, reported with the declaration.
      tdef* pointed = static_cast<tclassrefdef*>(type)->pointed_def;
      if (pointed == nullptr || is_undefined_or_error(pointed)) {
        delete node;
        node = error_node();
        expect_token(_ID);
        return;
      }
      parse_structure_member(node, again, get_address, pointed, specialize);
      return;
    }
    case enumdef: {
      if (!identifier) {
        delete node;
        node = error_node();
        expect_token(_ID);
        return;
      }
      auto* enumeration = static_cast<tenumdef*>(type);
      tsym* value = enumeration->enum_symtable != nullptr
                        ? enumeration->enum_symtable->find_symbol(scanner().pattern)
                        : nullptr;
      // Enumeration values are reached through the type name alone: `TColor.Red` yields the
      // constant, while the same identifier after a variable goes on to the helper lookup. The
      // identifier stays current until after the branches, because both the hints and the error
      // message use the scanner's present state.
      if (value != nullptr && value->kind == enumsym && node->nodetype == typen) {
        delete node;
        report_symbol_hints_here(value, value->sym_options, value->deprecation_message.get());
        node = create_ordinal_constant_from_symbol_value(static_cast<tenumsym*>(value));
      } else if (try_type_helper_member(node, nullptr)) {
        return;
      } else {
        delete node;
        emit_message_1arg(msg_sym_identifier_idents_no_member, scanner().raw_pattern);
        node = error_node();
      }
      expect_token(_ID);
      return;
    }
    case variantdef:
      if (!identifier) {
        expect_token(_ID);
        return;
      }
      if (try_type_helper_member(node, nullptr)) return;
      parse_dispatch_call(node);
      return;
    case pointerdef: {
      if (objc_id_def != nullptr && type == objc_id_def) {
        tsym* method = nullptr;
        TSymtable* table = nullptr;
        if (identifier && lookup_objc_method_anywhere(scanner().pattern, method, table) &&
            method != nullptr && method->kind == procsym) {
          scanner().read_next_token(true);
          // When `^` or `.` follows, the address operator in front applies to the end of the
          // chain, so this link must be an ordinary call. For the last link the flag is passed
          // through.
          const bool address = get_address && token() != _CARET && token() != _POINT;
          node = build_routine_call(static_cast<tprocsym*>(method), table, nullptr, address,
                                    again, node, tcallnodeflags{cnf_objc_id_call}, nullptr);
          run_type_check(node);
        } else {
          if (identifier) scanner().read_next_token(true);
          emit_message(msg_parser_method_identifier_expected);
        }
        return;
      }
      if (identifier && try_type_helper_member(node, nullptr)) return;
      emit_message(msg_parser_illegal_qualifier);
      tdef* pointed = static_cast<tpointerdef*>(type)->pointed_def;
      // The extra message helps with a forgotten `^`: `p.Field` on a pointer to a record, object
      // or class reference would have been meaningful after a dereference.
      if (pointed != nullptr && (pointed->kind == recorddef || pointed->kind == objectdef ||
                                 pointed->kind == classrefdef))
        emit_message(msg_parser_maybe_pointer_dereference_is_missing);
      return;
    }
    default:
      break;
  }
  if (identifier) {
    // The dereference was inserted automatically, and the pointer type itself may have a helper,
    // so the member is looked up on the pointer beneath it.
    if (dereferenced && node->nodetype == derefn) {
      auto* deref = static_cast<tderefnode*>(node);
      if (try_type_helper_member(deref->left, nullptr)) {
        tnode* member = deref->left;
        // The member now occupies the dereference's operand slot. It is detached before the
        // wrapper is deleted, as it would otherwise go with it.
        deref->left = nullptr;
        delete deref;
        node = member;
        return;
      }
    } else if (try_type_helper_member(node, nullptr)) {
      return;
    }
  }
  if (!is_undefined_or_error(type)) emit_message(msg_parser_illegal_qualifier);
  delete node;
  node = error_node();
  expect_token(_ID);
}

void parse_point(tnode*& node, bool& again, bool get_address) {
  expect_token(_POINT);
  const bool specialize = !mode_on(m_delphi) && in_specializing_block() && token() == _ID &&
                          scanner().keyword_token == _SPECIALIZE;
  bool dereferenced = false;
  tdef* type = node->resultdef;
  // Objective-C's id is left as a pointer even under automatic dereferencing, because
  // parse_member_by_type recognises it by that exact type and looks for a method.
  if (type != nullptr && type->kind == pointerdef && mode_on(m_autoderef) &&
      (objc_id_def == nullptr || type != objc_id_def)) {
    node = tderefnode_impl->create(ctor_node_create{}, node);
    run_type_check(node);
    dereferenced = true;
  }
  type = node->resultdef;
  if (insert_implicit_procvar_call(
          node, def_is_invokable_interface(type) && !def_is_function_reference_interface(type)))
    run_type_check(node);
  // Both the dereference and the implicit call may have replaced the node, so a type read earlier
  // no longer describes it.
  type = node->resultdef;

  // After an integer the point can start a helper member or belong to a real literal. The helper
  // lookup has priority; if it fails, the text is read as in `1.E5`. Booleans and enumeration
  // values are ordinal constants too, but cannot form a real, so they go on to the lookup by type.
  if (node->nodetype == ordconstn && !def_is_boolean(type) && !def_is_enum(type)) {
    if (token() == _ID && try_type_helper_member(node, nullptr)) return;
    parse_integer_dot(node, again);
    return;
  }
  if (node->nodetype == stringconstn && token() == _ID &&
      try_type_helper_member(node,
                             helper_type_of_string_constant(static_cast<tstringconstnode*>(node))))
    return;
  parse_member_by_type(node, again, get_address, specialize, dereferenced);
}

// ---------------------------------------------------------------------------
// Anything else: calls through invokable interfaces and procedure variables

void parse_other_postfix(tnode*& node, bool& again) {
  tdef* type = node->resultdef;
  // `f(x)` on an invokable interface is a call of its INVOKE method. The opening parenthesis is
  // only tested, not consumed, so it is still current when build_routine_call is entered.
  if (type != nullptr && def_is_invokable_interface(type) && token() == _LKLAMMER) {
    tsym* invoke = nullptr;
    TSymtable* table = nullptr;
    if (!lookup_member_in_class(type, type, "INVOKE", invoke, table, tsymbol_search_flags{}) ||
        invoke == nullptr || invoke->kind != procsym)
      report_internal_error(ie_invokable_without_invoke);
    node->flags.include(nf_load_procvar);
    node = build_routine_call(static_cast<tprocsym*>(invoke), table, type, false, again, node,
                              tcallnodeflags{}, nullptr);
    return;
  }
  if (type != nullptr && type->kind == procvardef) {
    const bool conversion =
        node->nodetype == typen ||
        (assignment_procvar_target != nullptr && types_are_equal(type, assignment_procvar_target)) ||
        (assignment_funcref_target != nullptr && types_are_equal(type, assignment_funcref_target));
    // A procedure variable without parentheses is not called here: it stays a plain load and the
    // loop ends, leaving the use of the value to the caller.
    if (token() != _LKLAMMER) {
      again = false;
      return;
    }
    expect_token(_LKLAMMER);
    // What was read is held until the closing parenthesis, whose absence
    // ends the compile.
    if (conversion) {
      std::unique_ptr<tnode> value(checked_expression());
      expect_token(_RKLAMMER);
      delete node;
      tdef* type = value->resultdef;
      node = ttypeconvnode_impl->create(ctor_node_create_explicit{}, value.release(), type);
      return;
    }
    std::unique_ptr<tnode> arguments;
    if (token() != _RKLAMMER) arguments.reset(parse_call_arguments(false, false, _RKLAMMER));
    expect_token(_RKLAMMER);
    node = tcallnode_impl->create(ctor_node_create_indirect_call{}, arguments.release(), node);
    // The result of a call is no variable, so `p(1) := x` is rejected, and the loop stops with the
    // assignment token unread.
    if (token() == _ASSIGNMENT) {
      emit_message(msg_parser_illegal_expression);
      delete node;
      node = error_node();
      again = false;
    }
    return;
  }
  // This is the loop's normal exit: a token that starts no postfix operator, such as a semicolon
  // or a plus sign, is left for the caller.
  again = false;
}

// The node kinds whose value goes into a temp before a type-helper member
// is applied to it.
bool is_helper_temp_kind(tnodetype kind) {
  // These are constants and addresses, values without a variable behind them;
  // try_type_helper_member copies them into a temp so that the member has storage to work on.
  switch (kind) {
    case addrn:
    case ordconstn:
    case realconstn:
    case pointerconstn:
    case stringconstn:
    case niln:
    case setconstn:
    case guidconstn:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

bool parse_postfix_operators(tnode*& node, bool& again, bool get_address) {
  // Set here whatever the caller passed in; the operator parsers clear it to stop the loop.
  again = true;
  bool renew_position = false;
  const tpostfix_loop_guard loop(get_address, again);
  // When a read aborts, the tree built so far is what `node` holds, and no
  // caller frees it.
  const tnode_abort_guard abort_guard(node);
  // Each operator wraps the tree read so far, so p^.next^.next nests as
  // deep as it is long; what an operator reads (an index, arguments) is
  // read in the factor that holds the loop.
  tnesting_chain chain(tnesting_chain::continued{}, std::max(parse_nesting_depth - 1, 0));
  while (again) {
    chain.start_operand();
    bool changed = false;
    // The check comes before the dispatch because the parsers choose by the node's type. It may
    // also replace the node, which the caller learns through the function's result.
    if (run_type_check_reporting(node, changed)) renew_position = true;
    if (error_already_shown) {
      skip_postfix_tokens();
      break;
    }
    switch (token()) {
      case _CARET:
        parse_caret(node, again);
        break;
      case _KLAMMERAFFE:
        // The at sign is an alternative spelling of `^` in these modes. Elsewhere it is no postfix
        // operator, and parse_other_postfix ends the loop on it.
        if (mode_on(m_iso) || mode_on(m_extpas))
          parse_caret(node, again);
        else
          parse_other_postfix(node, again);
        break;
      case _LECKKLAMMER:
        parse_index(node, again);
        break;
      case _POINT:
        parse_point(node, again, get_address);
        break;
      default:
        parse_other_postfix(node, again);
        break;
    }
    if (again || node->nodetype == errorn) renew_position = true;
    // The loop goes on after an operator that it read.
    if (again) chain.join();
  }
  return renew_position;
}

bool try_type_helper_member(tnode*& node, tdef* def) {
  // Every return of false comes before the token is read or the node changed. Callers rely on this
  // to try other meanings of the same identifier afterwards.
  if (token() != _ID) return false;
  switch (current_block_type) {
    case bt_general:
    case bt_const:
    case bt_except:
    case bt_body:
      break;
    default:
      return false;
  }
  // Callers may name a type when the node's own does not decide, as for string constants. An
  // address expression is looked up as an untyped pointer.
  if (def == nullptr) def = node->nodetype == addrn ? void_pointer : node->resultdef;
  if (def == nullptr) return false;
  tsym* member = nullptr;
  TSymtable* table = nullptr;
  if (!lookup_member_in_helpers(def, current_struct_def, scanner().pattern, member, table) ||
      member == nullptr)
    return false;
  if (table == nullptr || table->symtable_type != ObjectSymtable ||
      !is_helper_def(table->def_owner))
    report_internal_error(ie_helper_member_outside_helper);
  if (is_helper_temp_kind(node->nodetype)) {
    // The temp takes the type that the found helper extends, so the assignment converts the
    // constant to it; the type used for the lookup is the fallback.
    tdef* extended = static_cast<tobjectdef*>(table->def_owner)->extended_def;
    if (extended == nullptr) extended = def;
    tstatementnode* last = nullptr;
    tblocknode* block = create_internal_block(last);
    ttempcreatenode* temp = persistent_temp(extended, false);
    append_statement(last, temp);
    append_statement(last, assignment(temp_ref(temp), node));
    // The temp is persistent, and this form of release turns it into a normal one instead of
    // ending it. That matters because the next statement, which gives the block its value, still
    // refers to it.
    append_statement(last, ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, temp));
    append_statement(last, temp_ref(temp));
    node = block;
    run_type_check(node);
  }
  report_symbol_hints_here(member, member->sym_options, member->deprecation_message.get());
  scanner().read_next_token(true);
  bool local_again = true;
  // The access may stop the running loop. With no loop active the answer goes to a local variable
  // and is dropped.
  bool& again = current_loop.again != nullptr ? *current_loop.again : local_again;
  node = build_member_access(nullptr, current_loop.get_address, member, node, again,
                             tcallnodeflags{}, nullptr);
  return true;
}

// For `Create(10, 20)` the block creates the array temp, sets a length temp to 2, calls the length
// helper, assigns 10 to element 0 and 20 to element 1, and ends with the array as its value.
// `Create` and `Create()` both give length 0.
tnode* parse_dynarray_create(tdef* array_def) {
  auto* array = static_cast<tarraydef*>(array_def);
  tstatementnode* last = nullptr;
  std::unique_ptr<tblocknode> block(create_internal_block(last));
  ttempcreatenode* array_temp = persistent_temp(array_def, true);
  append_statement(last, array_temp);
  // A temp's record belongs to its delete node, made here so that a read
  // that ends the compile frees it too.
  std::unique_ptr<tnode> array_release(
      ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, array_temp));

  // The elements are read before the length is known but must be stored after the array has been
  // sized. They are collected in a block of their own and appended once the helper call is in
  // place.
  std::unique_ptr<tblocknode> elements;
  int64_t count = 0;
  if (accept_token(_LKLAMMER)) {
    tstatementnode* last_element = nullptr;
    elements.reset(create_internal_block(last_element));
    if (token() != _RKLAMMER) {
      do {
        tnode* value = checked_expression();
        tnode* index = tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(count),
                                                  array->range_def, false);
        append_statement(last_element,
                         assignment(tvecnode_impl->create(ctor_node_create{},
                                                          temp_ref(array_temp), index),
                                    value));
        ++count;
      } while (accept_token(_COMMA));
    }
    expect_token(_RKLAMMER);
  }

  ttempcreatenode* length_temp = persistent_temp(native_sint_def, false);
  append_statement(last, length_temp);
  // A plain delete is enough, because nothing refers to the length after the helper call. The
  // array temp needs the other form, as its value is read after its release.
  std::unique_ptr<tnode> length_delete(ttempdeletenode_impl->create(ctor_node_create{}, length_temp));
  append_statement(last, assignment(temp_ref(length_temp), longint_constant(count)));
  tnode* arguments =
      targument_chain()
          .add(internal_conversion(temp_ref(array_temp), void_pointer))
          .add(internal_address(trttinode_impl->create(ctor_node_create{}, array_def, initrtti,
                                                       rdt_normal)))
          .add(longint_constant(1))
          .add(internal_address(temp_ref(length_temp)))
          .take();
  append_statement(last, helper_call("zek_dynarray_setlength", arguments));
  append_statement(last, length_delete.release());
  if (elements != nullptr) append_statement(last, elements.release());
  append_statement(last, array_release.release());
  append_statement(last, temp_ref(array_temp));
  return block.release();
}

// For `v[1, 2]` the indices go into a temp array of two longints, and the helper gets its address
// and the count 2. The caller has already consumed the opening bracket. The old node becomes an
// argument of the helper call, and the slot receives the block instead.
void parse_variant_array_index(tnode*& node) {
  tstatementnode* last = nullptr;
  std::unique_ptr<tblocknode> block(create_internal_block(last));
  // The temp array's size depends on the number of indices, so they are all read first and owned
  // here until each moves into its assignment.
  std::vector<std::unique_ptr<tnode>> indices;
  do {
    indices.emplace_back(checked_expression());
  } while (accept_token(_COMMA));
  const auto count = static_cast<int32_t>(indices.size());
  ttempcreatenode* index_temp =
      persistent_temp(tarraydef::get_shared_plain(longint_def, count), false);
  append_statement(last, index_temp);
  std::unique_ptr<tnode> index_release(
      ttempdeletenode_impl->create(ctor_node_create{}, index_temp));
  for (int32_t i = 0; i < count; ++i)
    append_statement(last, assignment(tvecnode_impl->create(ctor_node_create{},
                                                            temp_ref(index_temp),
                                                            create_integer_constant(
                                                                constexpr_from_int64(i))),
                                      indices[static_cast<std::size_t>(i)].release()));
  expect_token(_RECKKLAMMER);

  // A write needs the put helper, so the assignment has to be recognised here, before a read is
  // built. This block has no final value, whereas the read below ends with a reference to its
  // result temp.
  if (accept_token(_ASSIGNMENT)) {
    tnode* value = checked_expression();
    tnode* arguments =
        targument_chain()
            .add(internal_conversion(node, variant_def))
            .add(internal_conversion(value, variant_def))
            .add(internal_address(tvecnode_impl->create(
                ctor_node_create{}, temp_ref(index_temp),
                create_integer_constant(constexpr_from_int64(0)))))
            .add(longint_constant(count))
            .take();
    append_statement(last, helper_call("zek_vararray_put", arguments));
    append_statement(last, index_release.release());
  } else {
    ttempcreatenode* result_temp = persistent_temp(variant_def, true);
    append_statement(last, result_temp);
    tnode* arguments = targument_chain()
                           .add(temp_ref(result_temp))
                           .add(node)
                           .add(internal_address(temp_ref(index_temp)))
                           .add(longint_constant(count))
                           .take();
    append_statement(last, helper_call("zek_vararray_get", arguments));
    append_statement(last, index_release.release());
    append_statement(last, ttempdeletenode_impl->create(ctor_node_create_release_to_normal{},
                                                        result_temp));
    append_statement(last, temp_ref(result_temp));
  }
  node = block.release();
}

void skip_postfix_tokens() {
  for (;;) {
    // Reads on as long as the tokens can continue a postfix chain: for `^.a[1, 2](x);` it stops at
    // the semicolon. Nothing is built; index and argument expressions are parsed normally and
    // deleted, so nested brackets are matched by the expression parser.
    switch (token()) {
      case _CARET:
        scanner().read_next_token(true);
        break;
      case _POINT:
        scanner().read_next_token(true);
        if (token() == _ID) scanner().read_next_token(true);
        break;
      case _LECKKLAMMER:
      case _LKLAMMER: {
        const ttoken closing = token() == _LECKKLAMMER ? _RECKKLAMMER : _RKLAMMER;
        scanner().read_next_token(true);
        if (token() != closing) {
          do {
            delete checked_expression();
          } while (accept_token(_COMMA));
        }
        expect_token(closing);
        break;
      }
      default:
        return;
    }
  }
}

void parse_postfix_on_type(tdef*& def) {
  if (def == nullptr) report_internal_error(ie_postfix_on_type_without_def);
  bool again = false;
  // The type becomes a type node and goes through the same loop as an expression, so qualifiers
  // after a type name follow the same rules.
  tnode* node = build_type_factor(def, false, again, nullptr, false);
  parse_postfix_operators(node, again, false);
  // The postfix operators must lead to a type again. If they produced a value or an error node,
  // the caller gets the error type and never a null one from this branch.
  def = node->nodetype == typen ? static_cast<ttypenode*>(node)->type_def : error_type;
  delete node;
}
