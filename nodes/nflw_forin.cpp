// For-in loops: "for v in e do s" has no node of its own; it becomes a
// counted loop over the values of a type, the characters of a string or the
// elements of an array, a loop over the members of a set, or a loop driven
// by an enumerator object.

#include <memory>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/nbas.h"
#include "nodes/nadd.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symppu.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

namespace {

// A fast-enumeration protocol without its enumerating method, or a state
// record whose items field is no pointer: a damaged Cocoa unit.
constexpr int32_t ie_for_in_objc_enumerate_missing = 2010061901;
constexpr int32_t ie_for_in_objc_items_not_pointer = 2010061904;

// Makes a new node on each call, because a node has a single owner in the tree. The temp itself is
// shared by all its references.
tnode* ref(ttempcreatenode* temp) { return ttemprefnode_impl->create(ctor_node_create{}, temp); }

tnode* release(ttempcreatenode* temp) {
  return ttempdeletenode_impl->create(ctor_node_create{}, temp);
}

tnode* builtin(int32_t number, tnode* argument) {
  return tinlinenode_impl->create(ctor_node_create{}, number, false, argument);
}

// Differs from builtin only in the constructor tag, which creates the node as an internal one.
tnode* internal_builtin(int32_t number, tnode* argument) {
  return tinlinenode_impl->create(ctor_node_create_internal{}, number, false, argument);
}

// Body block: v := value, then the body.
tnode* body_block(tnode* loop_variable, tnode* value, tnode* body) {
  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  // The assignment comes before the body so that the body sees the value of the current round. The
  // block takes over the loop variable, the value and the body.
  append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, loop_variable, value));
  if (body != nullptr) append_statement(last, body);
  return block;
}

// Frees the two trees the caller handed over, which an error node does not hold. The expression is
// left alone, as it belongs to the caller.
tnode* error_result(tnode* loop_variable, tnode* body) {
  delete loop_variable;
  delete body;
  return terrornode_impl->create(ctor_node_create{});
}

bool is_array_type(const tdef* def) { return def != nullptr && def->kind == arraydef; }

// An array constructor without elements has no element type or a void one; either counts as empty.
bool is_empty_array_constructor_type(const tdef* def) {
  if (!def_is_array_constructor(def)) return false;
  const tdef* element = static_cast<const tarraydef*>(def)->element_def;
  return element == nullptr || def_is_void(element);
}

bool is_ordinal_or_enum(const tdef* def) {
  return def != nullptr && (def->kind == orddef || def->kind == enumdef);
}

// A slice a[lo..hi]: an index node whose index is a range.
bool is_range_index(const tnode* node) {
  return node->nodetype == vecn &&
         static_cast<const tbinarynode*>(node)->right->nodetype == rangen;
}

// Restores current_source_position on every way out.
class tposition_scope {
public:
  // The old position is saved in the initialiser list, before the body overwrites it.
  explicit tposition_scope(const tfileposinfo& position) : saved_(current_source_position) {
    current_source_position = position;
  }
  ~tposition_scope() { current_source_position = saved_; }
  // A copy would restore the position a second time, possibly after others had changed it.
  tposition_scope(const tposition_scope&) = delete;
  tposition_scope& operator=(const tposition_scope&) = delete;

private:
  tfileposinfo saved_;
};

}  // namespace

// The bounds are Low and High of the type, so a loop over a type with values 0 to 255 runs 256
// times. The expression is copied for each bound, because the caller frees the original.
tnode* build_type_range_loop(tnode* loop_variable, tnode* body, tnode* expression) {
  return tfornode_impl->create(ctor_node_create{}, loop_variable,
                               builtin(in_low_x, expression->copy_tree()),
                               builtin(in_high_x, expression->copy_tree()), body, false);
}

tnode* build_string_for_in_loop(tnode* loop_variable, tnode* body, tnode* expression) {
  tstatementnode* last = nullptr;
  tblocknode* result = create_internal_block(last);
  // The string is evaluated once into a temp. Side effects of the expression happen a single time,
  // and assignments to the source variable in the body do not disturb the loop.
  ttempcreatenode* text = persistent_temp(expression->resultdef, true);
  append_statement(last, text);
  append_statement(last,
                   tassignmentnode_impl->create(ctor_node_create{}, ref(text), expression->copy_tree()));
  ttempcreatenode* index = persistent_temp(longint_def, true);
  append_statement(last, index);
  tnode* loop_body =
      body_block(loop_variable, tvecnode_impl->create(ctor_node_create{}, ref(text), ref(index)), body);
  tnode* low;
  tnode* high;
  // Element 0 of a short string holds its length, so the characters run from 1 to Length: "abc"
  // gives 1..3, and an empty string gives 1..0, which runs nothing.
  if (def_is_shortstring(expression->resultdef)) {
    low = create_integer_constant(constexpr_from_int64(1));
    high = builtin(in_length_x, ref(text));
  } else {
    // Other string types supply their own bounds, so no first index is assumed here.
    low = internal_builtin(in_low_x, ref(text));
    high = internal_builtin(in_high_x, ref(text));
  }
  append_statement(last, tfornode_impl->create(ctor_node_create{}, ref(index), low, high,
                                               loop_body, false));
  // The temps are released after the loop, in the reverse order of their creation.
  append_statement(last, release(index));
  append_statement(last, release(text));
  return result;
}

// Works in three steps: view nested arrays as one flat array if needed, decide whether the
// collection must be copied into a temp, then build a counted loop over the index. The result
// holds copies of the collection, never the collection itself.
tnode* build_array_for_in_loop(tnode* loop_variable, tnode* body, tnode* expression) {
  tstatementnode* last = nullptr;
  tblocknode* result = create_internal_block(last);
  // The collection as iterated; owned here when it was made here.
  std::unique_ptr<tnode> own_collection;
  tnode* collection = expression;
  auto* array_type = static_cast<tarraydef*>(expression->resultdef);
  const bool string_like = array_type->array_options.contains(ado_IsConstString);

  // An array of arrays whose elements are the loop variable's type is
  // iterated as one flat array.
  tdef* variable_type = loop_variable->resultdef;
  // Flattening is tried only when an element cannot be assigned to the loop variable, so a loop
  // over the rows of a matrix still gets whole rows.
  if (type_compatibility(array_type->element_def, variable_type, nothingn) == te_incompatible) {
    int64_t count = 1;
    tdef* current = array_type;
    // Goes inward one dimension at a time while the elements do not fit. Only arrays without
    // special options take part, since the total needs a fixed element count at each level.
    while (is_array_type(current) && static_cast<tarraydef*>(current)->array_options.empty() &&
           type_compatibility(static_cast<tarraydef*>(current)->element_def, variable_type,
                              nothingn) == te_incompatible) {
      count *= static_cast<tarraydef*>(current)->element_count();
      current = static_cast<tarraydef*>(current)->element_def;
    }
    // If the descent ended at something that is no plain array, no level fits and the collection
    // stays as it was.
    if (is_array_type(current) && static_cast<tarraydef*>(current)->array_options.empty()) {
      auto* inner = static_cast<tarraydef*>(current);
      // The loop above stops before counting the fitting level, so it is multiplied in here. For
      // array[0..1, 0..2] of integer and an integer variable, count goes from 1 to 2 and then to
      // 6.
      count *= inner->element_count();
      // The flat array starts at index 0 whatever the original bounds were; with 6 elements it
      // covers 0..5.
      auto* flat = carraydef->create(ctor_def_create{}, 0, static_cast<int32_t>(count - 1),
                                     longint_def);
      flat->assign_element_type(inner->element_def);
      // The conversion reinterprets the nested array in place. That works because the rows of a
      // static array lie one after the other in memory.
      tnode* view = ttypeconvnode_impl->create(ctor_node_create_internal{},
                                               expression->copy_tree(), flat);
      run_type_check(view);
      // Keeps the view alive until the function returns. By then the result contains only copies
      // of it.
      own_collection.reset(view);
      collection = view;
    }
  }

  ttempcreatenode* array_temp = nullptr;
  tnode* low = nullptr;
  tnode* high = nullptr;
  // Read before slice_bounds can run, because that call redirects collection from the slice to the
  // array underneath.
  auto* collection_type = static_cast<tarraydef*>(collection->resultdef);
  // The array of a slice a[lo..hi]; its bounds are the slice's.
  auto slice_bounds = [&]() {
    auto* slice = static_cast<tbinarynode*>(collection);
    auto* range = static_cast<tbinarynode*>(slice->right);
    // The bounds are copied since the range node stays part of the caller's expression.
    low = range->left->copy_tree();
    high = range->right->copy_tree();
    collection = slice->left;
  };
  // A costly collection is stored once instead of being evaluated again for every element. Open
  // arrays and arrays of const are left out, as their length is not known at compile time and a
  // temp needs a fixed size.
  if (estimate_complexity(collection) > 1 &&
      !collection_type->array_options.contains(ado_OpenArray) &&
      !collection_type->array_options.contains(ado_IsArrayOfConst)) {
    array_temp = persistent_temp(collection_type, true);
    if (string_like) {
      // Constant strings are indexed from 1, so the last index equals the length.
      low = create_integer_constant(constexpr_from_int64(1));
      high = builtin(in_length_x, ref(array_temp));
    } else if (is_range_index(collection)) {
      slice_bounds();
    } else {
      low = builtin(in_low_x, ref(array_temp));
      high = builtin(in_high_x, ref(array_temp));
    }
    // The temp is created and filled before the for node is appended, because the bounds and the
    // element access read from it.
    append_statement(last, array_temp);
    append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, ref(array_temp),
                                                        collection->copy_tree()));
  } else if (string_like) {
    // No temp here: the collection is cheap enough to be copied into the bound and into each
    // element access.
    low = create_integer_constant(constexpr_from_int64(1));
    high = builtin(in_length_x, collection->copy_tree());
  } else if (is_range_index(collection)) {
    slice_bounds();
  } else {
    low = builtin(in_low_x, collection->copy_tree());
    high = builtin(in_high_x, collection->copy_tree());
  }

  // The index has the array's own range type, for instance an enumeration when the array is
  // indexed by one. An array without such a type is indexed by longint.
  tdef* index_type = static_cast<tarraydef*>(collection->resultdef)->range_def;
  if (index_type == nullptr) index_type = longint_def;
  ttempcreatenode* index = persistent_temp(index_type, true);
  append_statement(last, index);
  tnode* element = tvecnode_impl->create(
      ctor_node_create{}, array_temp != nullptr ? ref(array_temp) : collection->copy_tree(),
      ref(index));
  // The for node takes over both bounds, the element access and, through the body block, the loop
  // variable and the body.
  append_statement(last, tfornode_impl->create(ctor_node_create{}, ref(index), low, high,
                                               body_block(loop_variable, element, body), false));
  append_statement(last, release(index));
  if (array_temp != nullptr) append_statement(last, release(array_temp));
  return result;
}

tnode* build_set_for_in_loop(tnode* loop_variable, tnode* body, tnode* expression) {
  auto* set_type = static_cast<tsetdef*>(expression->resultdef);
  // A set without an element type has no members to visit. The trees passed in are freed, as no
  // loop takes them over.
  if (set_type->element_def == nullptr) {
    delete loop_variable;
    delete body;
    return tnothingnode_impl->create(ctor_node_create{});
  }
  // Every value of the element type's range is tested for membership in a
  // copy of the set, so the body runs once per member, in ascending order.
  tstatementnode* last = nullptr;
  tblocknode* result = create_internal_block(last);
  ttempcreatenode* set = persistent_temp(set_type, true);
  append_statement(last, set);
  // The loop tests this copy, so a body that adds or removes members of the original does not
  // change which values are visited.
  append_statement(last,
                   tassignmentnode_impl->create(ctor_node_create{}, ref(set), expression->copy_tree()));
  ttempcreatenode* value = persistent_temp(set_type->element_def, true);
  append_statement(last, value);
  tnode* member_body = body_block(loop_variable, ref(value), body);
  // For a set over 0..7 that holds 2 and 5, the loop makes eight tests and runs the body twice,
  // first with 2 and then with 5.
  tnode* member_test = tifnode_impl->create(
      ctor_node_create{}, tinnode_impl->create(ctor_node_create{}, ref(value), ref(set)),
      member_body, nullptr);
  append_statement(last, tfornode_impl->create(ctor_node_create{}, ref(value),
                                               builtin(in_low_x, ref(set)),
                                               builtin(in_high_x, ref(set)), member_test, false));
  append_statement(last, release(value));
  append_statement(last, release(set));
  return result;
}

// Builds: fetch the enumerator, then call MoveNext before each round and assign Current to the
// loop variable. Cleanup is wrapped around the loop according to the enumerator's type. The caller
// has already made sure that getter, move_next and current exist.
tnode* build_enumerator_for_in_loop(tnode* loop_variable, tnode* body, tnode* expression,
                                    tprocdef* getter, tprocdef* move_next, tpropertysym* current) {
  tstatementnode* last = nullptr;
  tblocknode* result = create_internal_block(last);
  tdef* enumerator_type = getter->return_def;
  ttempcreatenode* enumerator = persistent_temp(enumerator_type, true);
  append_statement(last, enumerator);

  // The enumerator: an operator takes the collection as its argument, a
  // method is called on it.
  auto* getter_sym = static_cast<tprocsym*>(getter->proc_sym);
  tnode* get_call;
  if (getter->proc_type == potype_operator) {
    tnode* argument = tcallparanode_impl->create(ctor_node_create{}, expression->copy_tree(), nullptr);
    auto* call = static_cast<tcallnode*>(tcallnode_impl->create(
        ctor_node_create{}, argument, getter_sym, nullptr, nullptr, tcallnodeflags{}));
    // The getter was already chosen by the caller's lookup. Setting it here fixes that overload
    // for the call, and its use is recorded along with it.
    call->called_procdef = getter;
    record_symbol_use(getter_sym, getter);
    get_call = call;
  } else {
    get_call = tcallnode_impl->create(ctor_node_create{}, nullptr, getter_sym, getter->owner,
                                      expression->copy_tree(), tcallnodeflags{});
  }
  // The getter runs once; everything after this works on the stored enumerator.
  append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, ref(enumerator), get_call));

  // The value of Current, through its field path or its getter.
  tnode* value = nullptr;
  tpropaccesslist* read = nullptr;
  if (current->find_access_list(palt_read, read) && read->first_step != nullptr) {
    tsym* first = read->first_step->sym;
    if (first != nullptr && (first->kind == fieldvarsym || first->kind == staticvarsym)) {
      // The access starts at the enumerator, and the path is then applied step by step, so a
      // property that reads a nested field works too.
      value = ref(enumerator);
      nodes_from_access_list(value, current->owner, *read);
    } else if (first != nullptr && first->kind == procsym) {
      value = tcallnode_impl->create(ctor_node_create{}, nullptr, static_cast<tprocsym*>(first),
                                     current->owner, ref(enumerator), tcallnodeflags{});
    } else {
      // The value stays nil here and becomes an error node below, which lets the rest of the tree
      // be built as usual.
      emit_message(msg_type_type_mismatch);
    }
  }
  if (value != nullptr)
    value->flags.include(nf_isproperty);
  else
    value = terrornode_impl->create(ctor_node_create{});
  tnode* loop_body = body_block(loop_variable, value, body);

  // while enumerator.MoveNext do body
  tnode* move_call =
      tcallnode_impl->create(ctor_node_create{}, nullptr, static_cast<tprocsym*>(move_next->proc_sym),
                             move_next->owner, ref(enumerator), tcallnodeflags{});
  // The condition is tested at the beginning and not negated, so MoveNext is called before Current
  // is read for the first time. An enumerator that has nothing to offer never runs the body.
  tnode* loop = twhilerepeatnode_impl->create(ctor_node_create{}, move_call, loop_body, true, false);

  // A class enumerator is freed by its destructor, also when the body
  // leaves by an exception, and a nil enumerator runs nothing; an object
  // enumerator is destroyed after the loop.
  auto destructor_call = [&](tprocdef* destructor) {
    return tcallnode_impl->create(ctor_node_create{}, nullptr,
                                  static_cast<tprocsym*>(destructor->proc_sym),
                                  destructor->proc_sym->owner, ref(enumerator), tcallnodeflags{});
  };
  tprocdef* object_destructor = nullptr;
  if (is_class_def(enumerator_type)) {
    // Without a destructor there is nothing to call, and the loop goes without a try-finally
    // frame.
    if (tprocdef* destructor = static_cast<tobjectdef*>(enumerator_type)->nearest_destructor())
      loop = ttryfinallynode_impl->create(ctor_node_create{}, loop, destructor_call(destructor));
    // The nil test is put on last and so encloses both the loop and the finally part; neither
    // MoveNext nor the destructor is called on a nil enumerator.
    loop = tifnode_impl->create(
        ctor_node_create{},
        taddnode_impl->create(ctor_node_create{}, unequaln, ref(enumerator),
                              tnilnode_impl->create(ctor_node_create{})),
        loop, nullptr);
  } else if (is_object_def(enumerator_type)) {
    object_destructor = static_cast<tobjectdef*>(enumerator_type)->nearest_destructor();
  }
  append_statement(last, loop);
  // Comes before the temp is released, because the destructor works on the enumerator stored in
  // it.
  if (object_destructor != nullptr) append_statement(last, destructor_call(object_destructor));
  append_statement(last, release(enumerator));
  return result;
}

tnode* build_objc_fast_enumeration_loop(tnode* loop_variable, tnode* body, tnode* expression) {
  if (!active_settings.mode_switch_set.contains(m_objectivec2)) {
    emit_message_at(expression->fileposinfo, msg_parser_for_in_objective_pascal_loops_require);
    // On the error returns the loop variable and body are not freed here; build_for_in_statement
    // does that when it sees the error node.
    return terrornode_impl->create(ctor_node_create{});
  }
  // Must precede the test below, which reads the definitions this call is there to bind.
  bind_cocoa_types();
  if (ns_fast_enumeration_protocol_def == nullptr || ns_fast_enumeration_state_def == nullptr) {
    emit_message_at(expression->fileposinfo,
                    msg_parser_the_compiler_cannot_find_the_nsfastenumerationprotocol);
    return terrornode_impl->create(ctor_node_create{});
  }
  auto* state_type = ns_fast_enumeration_state_def;
  // What the loop calls and reads must be there before any of it is built.
  tsym* enumerate = lookup_struct_member(ns_fast_enumeration_protocol_def,
                                         "COUNTBYENUMERATINGWITHSTATE_OBJECTS_COUNT");
  if (enumerate == nullptr || enumerate->kind != procsym)
    report_internal_error(ie_for_in_objc_enumerate_missing);
  const tsym* items_field = lookup_struct_member(state_type, "ITEMSPTR");
  if (items_field == nullptr || items_field->kind != fieldvarsym ||
      static_cast<const tfieldvarsym*>(items_field)->var_type->kind != pointerdef)
    report_internal_error(ie_for_in_objc_items_not_pointer);
  tstatementnode* last = nullptr;
  tblocknode* result = create_internal_block(last);
  // Temps that stay in memory: the runtime writes the state and the items
  // through their addresses.
  auto memory_temp = [&](tdef* def, bool may_be_register) {
    tnode* temp = ttempcreatenode_impl->create(ctor_node_create{}, def,
                                               static_cast<int32_t>(def->byte_size()),
                                               tt_persistent, may_be_register);
    // The check runs before the temp is used, since references to it are type-checked while the
    // tree is still being built.
    run_type_check(temp);
    append_statement(last, temp);
    return static_cast<ttempcreatenode*>(temp);
  };
  // State and items may not live in registers, because their addresses are passed to the
  // enumerating method.
  ttempcreatenode* state = memory_temp(state_type, false);
  // Room for 16 object pointers per call. The array's length is also what the method is told, so
  // changing the upper bound here adjusts both.
  auto* items_type = carraydef->create(ctor_def_create{}, 1, 16, ulong_def);
  items_type->assign_element_type(objc_id_def);
  ttempcreatenode* items = memory_temp(items_type, false);
  ttempcreatenode* collection = memory_temp(ns_fast_enumeration_protocol_def, true);
  ttempcreatenode* mutation = memory_temp(ptr_uint_def, true);
  ttempcreatenode* count = memory_temp(ptr_uint_def, true);
  ttempcreatenode* index = memory_temp(ptr_uint_def, true);

  // FillChar(state, SizeOf(state), 0); collection := expression
  tnode* fill_arguments = tcallparanode_impl->create(
      ctor_node_create{}, create_integer_constant(constexpr_from_int64(0)),
      tcallparanode_impl->create(
          ctor_node_create{},
          create_integer_constant(constexpr_from_int64(state_type->byte_size())),
          tcallparanode_impl->create(ctor_node_create{}, ref(state), nullptr)));
  // Fast enumeration expects a zeroed state on the first call. The arguments are chained from last
  // to first: the fill value, the size, then the state.
  append_statement(last, tcallnode_impl->create(ctor_node_create_unit_routine_call{}, "SYSTEM",
                                                "FILLCHAR", fill_arguments));
  // Evaluates the collection once; every batch is requested from this temp.
  append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, ref(collection),
                                                      expression->copy_tree()));

  auto state_field = [&](const char* name) {
    return subscript_field_by_name(ref(state), name);
  };
  auto assign = [](tstatementnode*& tail, tnode* target, tnode* value) {
    append_statement(tail, tassignmentnode_impl->create(ctor_node_create{}, target, value));
  };

  // Outer body: count := collection.countByEnumeratingWithState_objects_count(
  //   @state, @items, Length(items)); leave when nothing is left.
  tstatementnode* outer_last = nullptr;
  tblocknode* outer = create_internal_block(outer_last);
  tnode* enumerate_arguments = tcallparanode_impl->create(
      ctor_node_create{},
      builtin(in_length_x, ttypenode_impl->create(ctor_node_create{}, items_type)),
      tcallparanode_impl->create(
          ctor_node_create{}, taddrnode_impl->create(ctor_node_create{}, ref(items)),
          tcallparanode_impl->create(ctor_node_create{},
                                     taddrnode_impl->create(ctor_node_create{}, ref(state)),
                                     nullptr)));
  // Each round of the outer loop asks for one batch. The arguments are again chained backwards:
  // the capacity, the items buffer, then the state.
  assign(outer_last, ref(count),
         tcallnode_impl->create(ctor_node_create{}, enumerate_arguments,
                                static_cast<tprocsym*>(enumerate), enumerate->owner,
                                ref(collection), tcallnodeflags{}));
  tstatementnode* done_last = nullptr;
  tblocknode* done = create_internal_block(done_last);
  // The loop variable is nil once the collection is exhausted. A copy is used because the original
  // node goes into the inner loop's assignment.
  assign(done_last, loop_variable->copy_tree(), tnilnode_impl->create(ctor_node_create{}));
  // This break sits directly in the outer body, so it ends the whole enumeration.
  append_statement(done_last, tbreaknode_impl->create(ctor_node_create{}));
  append_statement(outer_last,
                   tifnode_impl->create(ctor_node_create{},
                                        taddnode_impl->create(
                                            ctor_node_create{}, equaln, ref(count),
                                            create_integer_constant(constexpr_from_int64(0))),
                                        done, nullptr));
  // Remembers the mutation counter for this batch. It has to follow the call, which is what fills
  // in the pointer being read.
  assign(outer_last, ref(mutation),
         tderefnode_impl->create(ctor_node_create{}, state_field("MUTATIONSPTR")));
  // In the unsigned index type, -1 is the highest value. The increment at the top of the inner
  // loop wraps it round to 0, the first item.
  assign(outer_last, ref(index),
         tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(-1), ptr_uint_def,
                                    false));

  // Inner body: Inc(index) without overflow or range checks; leave after
  // the last item; a mutated collection is reported; v := the item.
  tstatementnode* inner_last = nullptr;
  tblocknode* inner = create_internal_block(inner_last);
  tnode* increment =
      builtin(in_inc_x, tcallparanode_impl->create(ctor_node_create{}, ref(index), nullptr));
  // The step from the highest value to 0 is intended, so the checks are switched off on this node
  // alone; with them on, the first round could stop with a runtime error.
  increment->localswitches.exclude(cs_check_overflow);
  increment->localswitches.exclude(cs_check_range);
  // Incrementing first, rather than at the end, means that a continue in the user's body still
  // moves on to the next item.
  append_statement(inner_last, increment);
  // Leaves the inner loop with index equal to count, which the outer condition takes as a sign to
  // fetch another batch.
  append_statement(inner_last,
                   tifnode_impl->create(
                       ctor_node_create{},
                       taddnode_impl->create(ctor_node_create{}, equaln, ref(index), ref(count)),
                       tbreaknode_impl->create(ctor_node_create{}), nullptr));
  // Compared before every item, so a change made by the body is reported before the next item is
  // read.
  append_statement(
      inner_last,
      tifnode_impl->create(
          ctor_node_create{},
          taddnode_impl->create(
              ctor_node_create{}, unequaln, ref(mutation),
              tderefnode_impl->create(ctor_node_create{}, state_field("MUTATIONSPTR"))),
          tcallnode_impl->create(ctor_node_create_unit_routine_call{}, "OBJC",
                                 "OBJC_ENUMERATIONMUTATION",
                                 tcallparanode_impl->create(ctor_node_create{}, ref(collection),
                                                            nullptr)),
          nullptr));
  tnode* items_pointer = state_field("ITEMSPTR");
  // The conversion below needs the pointer's type, which is known only after this check.
  run_type_check(items_pointer);
  // Items are read through the state's pointer, not the local buffer, because a collection may
  // hand out its own storage. Viewing the pointer as an array allows indexing from 0.
  insert_implicit_conversion(
      items_pointer, carraydef->create(ctor_def_create_view_of_pointer{},
                                       static_cast<tpointerdef*>(items_pointer->resultdef)));
  assign(inner_last, loop_variable,
         tvecnode_impl->create(ctor_node_create{}, items_pointer, ref(index)));
  // A break in the user's body leaves only the inner loop at first; the outer condition then ends
  // the enumeration.
  if (body != nullptr) append_statement(inner_last, body);

  // repeat inner until false, inside repeat outer until index < count.
  append_statement(outer_last, twhilerepeatnode_impl->create(
                                   ctor_node_create{},
                                   tordconstnode_impl->create(ctor_node_create{},
                                                              constexpr_from_int64(0),
                                                              boolean_def, false),
                                   inner, false, true));
  // The outer loop ends when index is below count. With count 3, a finished batch leaves index at
  // 3, so 3 < 3 is false and the next batch is fetched; a user break at the second item leaves 1,
  // and 1 < 3 ends the loop.
  append_statement(last, twhilerepeatnode_impl->create(
                             ctor_node_create{},
                             taddnode_impl->create(ctor_node_create{}, ltn, ref(index), ref(count)),
                             outer, false, true));
  for (ttempcreatenode* temp : {state, mutation, count, index, items, collection})
    append_statement(last, release(temp));
  return result;
}

// Picks the builder by the order of the tests, so an earlier match wins: a type name, Objective-C,
// an empty constructor, an enumerator, an ordinal constructor, and last the kind of the
// collection. An array or string type with its own enumerator operator therefore uses that
// operator and not the index loop.
tnode* build_for_in_statement(tnode* loop_variable, tnode* body, tnode* expression) {
  // Nodes built below take the loop variable's position; the scope puts the old one back at every
  // return.
  tposition_scope position(loop_variable->fileposinfo);
  tdef* expression_type = expression->resultdef;
  tdef* variable_type = loop_variable->resultdef;
  auto name_error = [&](int32_t number, const tdef* def) {
    emit_message_at_1arg(expression->fileposinfo, number, def->qualified_type_name());
  };

  // 1. The values of a type.
  if (expression->nodetype == typen) {
    tdef* type = static_cast<ttypenode*>(expression)->type_def;
    // A counted loop would also pass through the unnamed values: with members at 1 and 5 it would
    // visit 2, 3 and 4.
    if (type->kind == enumdef && static_cast<tenumdef*>(type)->has_value_gaps) {
      name_error(msg_parser_for_in_loop_cannot_be_used, type);
      return error_result(loop_variable, body);
    }
    return build_type_range_loop(loop_variable, body, expression);
  }
  // 2. Objective-C collections.
  if (is_objc_class_or_protocol_def(variable_type) ||
      is_objc_class_or_protocol_def(expression_type)) {
    tnode* result = build_objc_fast_enumeration_loop(loop_variable, body, expression);
    // The error returns of that builder leave both trees with the caller, so they are freed here;
    // a finished loop owns them.
    if (result->nodetype == errorn) {
      delete loop_variable;
      delete body;
    }
    return result;
  }
  // 3. for x in [] do: nothing runs.
  if (is_empty_array_constructor_type(expression_type)) {
    // The message is placed at the body, which will never run; without a body there is nothing to
    // report.
    if (body != nullptr) emit_message_at(body->fileposinfo, msg_cg_unreachable_code);
    delete loop_variable;
    delete body;
    return tnothingnode_impl->create(ctor_node_create{});
  }
  // 4. An enumerator.
  if (def_is_array_constructor(expression_type) && expression->nodetype == arrayconstructorn)
    static_cast<tarrayconstructornode*>(expression)->convert_elements_to(variable_type);
  tprocdef* getter = nullptr;
  // An operator is looked up first and takes precedence over any enumerator method of the type.
  if (tdef* operator_def = lookup_enumerator_operator(expression_type, variable_type))
    getter = static_cast<tprocdef*>(operator_def);
  if (getter == nullptr && is_record_or_object_def(expression_type)) {
    tdef* helper = nullptr;
    if (last_visible_helper_for(expression_type, nullptr, helper)) {
      // Goes from the visible helper to its parents and stops at the first getter, so the nearest
      // helper wins. Helpers that are not objects have no parent to follow.
      for (tdef* h = helper; h != nullptr && getter == nullptr;) {
        getter = static_cast<tabstractrecorddef*>(h)->find_enumerator_getter();
        h = h->kind == objectdef ? static_cast<tobjectdef*>(h)->parent_def : nullptr;
      }
    }
    // The type's own method is used only when no helper supplied one.
    if (getter == nullptr)
      getter = static_cast<tabstractrecorddef*>(expression_type)->find_enumerator_getter();
  }
  if (getter != nullptr) {
    tdef* enumerator = getter->return_def;
    // Only records and objects can have the members needed. For any other return type this is nil,
    // and the loop is refused below for lack of MoveNext.
    auto* enumerator_struct = is_record_or_object_def(enumerator)
                                  ? static_cast<tabstractrecorddef*>(enumerator)
                                  : nullptr;
    tprocdef* move_next =
        enumerator_struct != nullptr ? enumerator_struct->find_enumerator_move_next() : nullptr;
    if (move_next == nullptr) {
      name_error(msg_sym_cannot_find_a_movenext_method_in, enumerator);
      return error_result(loop_variable, body);
    }
    tpropertysym* current = enumerator_struct->find_enumerator_current();
    if (current == nullptr) {
      name_error(msg_sym_cannot_find_a_current_property_in, enumerator);
      return error_result(loop_variable, body);
    }
    // Once a getter has been found there is no way back to the index loop: a missing member is an
    // error, even for a type that could be indexed.
    return build_enumerator_for_in_loop(loop_variable, body, expression, getter, move_next,
                                        current);
  }
  // 5. An ordinal array constructor is iterated as the set it builds, once
  // per value and in ascending order.  The elements move into the set; the
  // emptied constructor stays with the caller.
  std::unique_ptr<tnode> own_set;
  if (expression->nodetype == arrayconstructorn && is_ordinal_or_enum(variable_type) &&
      array_constructor_is_ordinal_only(expression)) {
    tnode* set = set_from_array_constructor(expression, false);
    run_type_check(set);
    // Holds the new set until this function returns; the set builder copies it into its result.
    own_set.reset(set);
    expression = set;
    // The type has to follow the expression so that the switch below takes the set branch. [5, 1,
    // 5] then gives 1 and 5, each once.
    expression_type = set->resultdef;
  }
  // By the kind of the collection.
  switch (expression_type->kind) {
    case arraydef:
      return build_array_for_in_loop(loop_variable, body, expression);
    case stringdef:
      return build_string_for_in_loop(loop_variable, body, expression);
    case setdef:
      return build_set_for_in_loop(loop_variable, body, expression);
    // A type that is still undefined gives an empty statement without a message.
    case undefineddef:
      delete loop_variable;
      delete body;
      return tnothingnode_impl->create(ctor_node_create{});
    default:
      name_error(msg_sym_cannot_find_an_enumerator_for_the, expression_type);
      return error_result(loop_variable, body);
  }
}
