// The assignment node: type check, simplification and the lowering of
// managed assignments into runtime-helper calls.

#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/optinplace.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symlookup.h"

// Turns one assignment into the form later stages need, in three steps on the same node.
// check_types settles the types of both sides and may hand back a different node, such as a
// SetLength or interface call. try_simplify adapts real constants and tries the in-place rewrite.
// first_pass then replaces assignments of short strings, managed values and variants by calls to
// runtime routines, picked by the target's type. In these steps a null result keeps the node.
// While the value is processed, current_assignment_node points at the assignment around it, so
// code working on the value can reach the target.
tassignmentnode* current_assignment_node = nullptr;

namespace {

// Sets current_assignment_node for the passes over the value and restores
// it on every way out.
class tcurrent_assignment_scope {
public:
  explicit tcurrent_assignment_scope(tassignmentnode* node) : saved_(current_assignment_node) {
    current_assignment_node = node;
  }
  // Putting the saved pointer back, instead of null, keeps nesting intact: when the value itself
  // contains an assignment, the outer node is current again once the inner scope ends.
  ~tcurrent_assignment_scope() { current_assignment_node = saved_; }
  // A copy would restore the pointer a second time, possibly after its node is no longer current.
  tcurrent_assignment_scope(const tcurrent_assignment_scope&) = delete;
  tcurrent_assignment_scope& operator=(const tcurrent_assignment_scope&) = delete;

private:
  tassignmentnode* saved_;
};

// A string type, or the char-array type of a string literal, which the
// language treats as a string.
bool is_string_or_literal(const tdef* def) {
  return def != nullptr &&
         (def_is_string(def) ||
          (def->kind == arraydef &&
           static_cast<const tarraydef*>(def)->array_options.contains(ado_IsConstString)));
}

// These targets can hold a routine itself, so check_types must not turn a routine value into a
// call for them.
bool is_procvar_or_invokable(const tdef* def) {
  return def != nullptr && (def->kind == procvardef || def_is_invokable_interface(def));
}

// A parameter list in the routine's own order: the list holds the last
// parameter first.
tnode* parameters(std::initializer_list<tnode*> values) {
  // Prepending in a loop reverses the order: for {target, value} the target's node is made first
  // with a null tail, then value's node in front of it, and that one is returned as the head.
  tnode* list = nullptr;
  for (tnode* value : values) list = tcallparanode_impl->create(ctor_node_create{}, value, list);
  return list;
}

// Retypes the node's own value as an untyped pointer. It takes no address, so it suits values that
// are pointers already, such as ansistrings or interfaces.
tnode* as_pointer(tnode* node) {
  return ttypeconvnode_impl->create(ctor_node_create_internal{}, node, void_pointer);
}

// For values that are not pointers themselves, such as records and static arrays: here the address
// is taken first.
tnode* address_as_pointer(tnode* node) {
  return as_pointer(taddrnode_impl->create(ctor_node_create_internal{}, node));
}

tnode* address_of_init_rtti(tdef* def) {
  return taddrnode_impl->create(ctor_node_create_internal{},
                                trttinode_impl->create(ctor_node_create{}, def, initrtti, rdt_normal));
}

// Used from first_pass, where the surrounding pass is already under way, so the new call is given
// its own first pass here. The calls made in check_types are returned without one.
tnode* lowered_call(const char* name, tnode* parameter_list) {
  tnode* call = tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, name,
                                       parameter_list);
  run_first_pass(call);
  return call;
}

// The value is a function result that may be moved: from blocks to their
// first statement and through statement lists to their last statement, the
// final node is (or is a call whose result goes to) a temp reference
// marked nf_is_funcret.
bool value_may_be_moved(const tnode* value) {
  // The test looks at the value's type; a value without managed parts has nothing to move.
  if (!value->resultdef->needs_init_final()) return false;
  const tnode* node = value;
  for (;;) {
    // Reached with null when a block or statement has nothing on its left, for example an empty
    // block used as a value.
    if (node == nullptr) report_internal_error(ie_assignment_value_without_statement);
    if (node->nodetype == blockn) {
      node = static_cast<const tblocknode*>(node)->left;
    } else if (node->nodetype == statementn) {
      const auto* statement = static_cast<const tstatementnode*>(node);
      // Each right link leads to the next statement, so for three statements the walk stops at the
      // third and goes on with its expression.
      while (statement->right != nullptr)
        statement = static_cast<const tstatementnode*>(statement->right);
      node = statement->left;
    } else {
      break;
    }
  }
  // For a call the place its result goes to is what counts. funcretnode may be null, and the
  // result is then false.
  if (node->nodetype == calln) node = static_cast<const tcallnode*>(node)->funcretnode;
  return node != nullptr && node->nodetype == temprefn && node->flags.contains(nf_is_funcret);
}

}  // namespace

tassignmentnode::tassignmentnode(ctor_node_create, tnode* target, tnode* value)
    : tbinarynode(ctor_node_create{}, assignn, target, value) {
  // Covers a conversion that is already on the value when the node is made; those that check_types
  // inserts later do not pass through here. The value may be null.
  if (value != nullptr && value->nodetype == typeconvn)
    static_cast<ttypeconvnode*>(value)->assignment_side = false;
}

tassignmentnode::tassignmentnode(ctor_node_create_internal, tnode* target, tnode* value)
    : tassignmentnode(ctor_node_create{}, target, value) {
  // In check_types this flag skips the check of the target and the size warnings, and selects
  // internal instead of implicit conversions.
  flags.include(nf_internal);
}

tassignmentnode::tassignmentnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {
  uint8_t bits = 0;
  // The reads must keep the order of write_to_unit_file: the base part, the flag set, then
  // assigntype.
  file.read_set_bytes(&bits, 0);
  assignmentnodeflags = TAssignmentNodeFlags::from_bits(bits);
  assigntype = file.read_enum(at_slash);
}

tassignmentnode::tassignmentnode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

void tassignmentnode::write_to_unit_file(Tcompilerppufile& file) {
  tbinarynode::write_to_unit_file(file);
  // The set is narrowed to one byte, so a flag beyond the eighth bit would not survive the unit
  // file.
  uint8_t bits = static_cast<uint8_t>(assignmentnodeflags.to_bits());
  file.write_set_bytes(&bits, 0);
  file.write_byte(assigntype);
}

bool tassignmentnode::fields_equal(const tnode* other) const {
  // The cast to the assignment class is reached just after the base comparison has succeeded.
  return tbinarynode::fields_equal(other) &&
         assigntype == static_cast<const tassignmentnode*>(other)->assigntype;
}

tnode* tassignmentnode::clone() const {
  auto* copy = static_cast<tassignmentnode*>(tbinarynode::clone());
  // Fields of this class are carried over by hand. A new field needs a line here as well as in the
  // unit file reader and writer.
  copy->assignmentnodeflags = assignmentnodeflags;
  copy->assigntype = assigntype;
  return copy;
}

tnode* tassignmentnode::create_blank() const { return new tassignmentnode(ctor_node_blank{}); }

bool tassignmentnode::right_is_char_or_string() const {
  const tdef* def = right->resultdef;
  // A char of more than one byte does not count, so check_types converts it to the short string
  // type first.
  return def != nullptr && ((def_is_char(def) && def->byte_size() == 1) || is_string_or_literal(def));
}

tnode* tassignmentnode::check_types() {
  resultdef = void_def;
  // Comes before the target's type check, so that the check already sees the marked tree.
  mark_string_index_for_unique(left);
  run_type_check(left);
  left->mark_written();
  {
    tcurrent_assignment_scope scope(this);
    run_type_check(right);
  }
  // The read is recorded before the write. For x := x + 1 the use of x is thus judged by its state
  // before this assignment, not as if x had just been set.
  set_variable_state(right, vs_read, tvarstateflags{vsf_must_be_valid});
  set_variable_state(left, vs_written, tvarstateflags{});
  if (error_already_shown) return nullptr;
  // The flag may have been set while the value was checked, as this node was reachable then. The
  // value now does the storing, so it takes the place of the whole assignment.
  if (assignmentnodeflags.contains(anf_assign_done_in_right)) return take_right();

  // Fetched once here, since the type is still needed after take_left has handed the target on.
  tdef* target_type = left->resultdef;
  // With an integer target, i := f calls the procedural variable f; with a procedural target, p :=
  // f keeps f as the value.
  if (!is_procvar_or_invokable(target_type)) insert_implicit_procvar_call(right, true);
  if (def_is_open_array(target_type) || def_is_array_of_const(target_type)) {
    emit_message_guarded(msg_type_assignments_to_formal_parameters_and_open);
    return terrornode_impl->create(ctor_node_create{});
  }
  if (target_type->kind == formaldef)
    emit_message_guarded(msg_type_assignments_to_formal_parameters_and_open);
  const bool internal = flags.contains(nf_internal);
  if (!internal && !check_assignment_target(left, true)) return nullptr;

  // a. A dynamic array := nil or [] becomes SetLength (target, 0).
  if (def_is_dynamic_array(target_type) &&
      (right->nodetype == niln ||
       (is_empty_array_constructor(right) && right->resultdef != nullptr &&
        right->resultdef->kind == arraydef &&
        def_is_void(static_cast<const tarraydef*>(right->resultdef)->element_def)))) {
    // The flag has to go while left is still held here; the next step passes the target on as a
    // parameter.
    left->flags.exclude(nf_isproperty);
    tnode* zero = create_integer_constant(constexpr_from_int64(0));
    return tinlinenode_impl->create(ctor_node_create{}, in_setlength_x, false,
                                    parameters({take_left(), zero}));
  }

  if (def_is_shortstring(target_type)) {
    // b. Short string targets.
    if (!right_is_char_or_string()) insert_implicit_conversion(right, target_type);
    // Just literals get a conversion here. Other strings keep their own type, because first_pass
    // builds the helper's name from it, and a one-byte char stays a plain assignment.
    if (is_string_or_literal(right->resultdef)) {
      if (right->nodetype == stringconstn) {
        // For a target of type string[3] and the literal 'abcd', 3 < 4 gives the message. Open
        // short strings are left out, as their declared length does not tell the real size.
        const int32_t declared = static_cast<const tstringdef*>(target_type)->max_length;
        if (!def_is_open_shortstring(target_type) &&
            declared < static_cast<const tstringconstnode*>(right)->length)
          emit_message_guarded(msg_type_string_literal_has_more_characters_than);
        insert_implicit_conversion(right, target_type);
      } else if (def_is_widestring(right->resultdef) || def_is_unicodestring(right->resultdef)) {
        emit_message_2args(msg_type_implicit_string_type_conversion_with_potential,
                           right->resultdef->display_name(), target_type->display_name());
      }
    }
    return nullptr;
  }

  // c. Every other target.
  if (def_is_binary_real(target_type) && def_is_binary_real(right->resultdef) &&
      right->nodetype != realconstn) {
    // No conversion is inserted between two binary real types, so a double value keeps its type
    // for a single target. A constant goes the other way and is converted.
    if (!internal) warn_conversion_size_mismatch(fileposinfo, right, target_type);
  } else {
    if (!internal) warn_conversion_size_mismatch(fileposinfo, right, target_type);
    if (!is_procvar_or_invokable(target_type) && right->nodetype == calln &&
        def_is_void(right->resultdef)) {
      emit_message_guarded(msg_type_invalid_assignment_procedures_return_no_value);
    } else {
      if (internal)
        insert_internal_conversion(right, target_type);
      else
        insert_implicit_conversion(right, target_type);
      // Both sides may have the same type and still differ in the currency mark. The value is
      // wrapped in a conversion to its own type that carries the mark; convtype follows whether
      // currency is held as a float or as an integer on this target.
      if (left->flags.contains(nf_is_currency) && !right->flags.contains(nf_is_currency)) {
        auto* scaled = ttypeconvnode_impl->create(ctor_node_create{}, right, right->resultdef);
        scaled->flags.include(nf_is_currency);
        scaled->convtype = def_is_float(s64currency_def) ? tc_real_2_real : tc_int_2_int;
        right = scaled;
        // The wrapper is new and has not been checked yet, unlike the value inside it.
        run_type_check(right);
      }
    }
  }

  // d. Interfaces.
  if (is_com_or_dispinterface_def(target_type) &&
      !def_derives_from(right->resultdef, target_type)) {
    left->flags.exclude(nf_isproperty);
    const auto* interface = static_cast<const tobjectdef*>(target_type);
    tguid guid{};
    // An interface without a GUID passes the value-initialised one.
    if (interface->interface_guid) guid = *interface->interface_guid;
    tnode* value = take_right();
    tnode* target = take_left();
    return tcallnode_impl->create(
        ctor_node_create_compiler_routine_call{}, "zek_intf_assign_by_iid",
        parameters({as_pointer(target), as_pointer(value),
                    tguidconstnode_impl->create(ctor_node_create{}, guid)}));
  }
  if (right->resultdef != nullptr && right->resultdef->kind == procvardef)
    check_local_proc_to_procvar(right->resultdef, target_type);
  return nullptr;
}

tnode* tassignmentnode::try_simplify(bool) {
  // check_types converts values that are constants at that time. A real expression that becomes a
  // constant later still has its own type, and is brought to the target's type here.
  if (left->resultdef != nullptr && right->resultdef != nullptr &&
      def_is_binary_real(left->resultdef) && def_is_binary_real(right->resultdef) &&
      right->nodetype == realconstn && !types_are_equal(left->resultdef, right->resultdef))
    insert_implicit_conversion(right, left->resultdef);
  // With load-modify-store optimisation on, the routine's optimisation
  // rewrites the whole tree instead.
  const toptimizerswitches& optimizer = active_settings.optimizer_switch_set;
  if (optimizer.contains(cs_opt_level2) && !optimizer.contains(cs_opt_use_load_modify_store))
    return rewrite_inplace_assign(this);
  return nullptr;
}

tnode* tassignmentnode::first_pass() {
  expectloc = LOC_VOID;
  run_first_pass(left);
  {
    tcurrent_assignment_scope scope(this);
    run_first_pass(right);
  }
  // Asked again because the value's first pass can set the flag too, after check_types has
  // finished.
  if (assignmentnodeflags.contains(anf_assign_done_in_right)) return take_right();
  if (error_already_shown) return nullptr;
  tdef* target_type = left->resultdef;
  // The helper calls of the managed types make the routine one that calls others. There is no
  // procinfo to mark when the code is handled outside a routine.
  if (target_type->needs_init_final() && current_procinfo != nullptr)
    current_procinfo->flags.include(pi_do_call);

  // 5. Short strings.
  if (def_is_shortstring(target_type)) {
    // A literal of length zero needs no helper and stays a plain assignment, as does a char.
    if (def_is_string(right->resultdef) &&
        !(right->nodetype == stringconstn &&
          static_cast<const tstringconstnode*>(right)->length == 0)) {
      left->flags.exclude(nf_isproperty);
      // The name depends on the value's type, so it is built before take_right. A name part "x"
      // would give "zek_x_to_shortstr".
      const std::string name = std::string("zek_") +
                               static_cast<const tstringdef*>(right->resultdef)->helper_name_part() +
                               "_to_shortstr";
      tnode* value = take_right();
      tnode* target = take_left();
      return lowered_call(name.c_str(), parameters({target, value}));
    }
    return nullptr;
  }

  // Evaluated while left is still in place. Cases 6 to 8 leave an assignment to a constant target
  // as it is.
  const bool constant_target = is_constant_value(left);
  // 6. Managed records, objects and static arrays.
  if (target_type->needs_init_final() &&
      (target_type->kind == arraydef || target_type->kind == recorddef ||
       target_type->kind == objectdef) &&
      !is_com_or_dispinterface_def(target_type) && !def_is_dynamic_array(target_type) &&
      !constant_target) {
    // Must be decided before take_right, as the walk starts at right. Interfaces and dynamic
    // arrays have matching kinds too, but are kept out for the reference-counting helpers in case
    // 8.
    const char* name =
        value_may_be_moved(right) ? "zek_copy_with_move_semantics_proc" : "zek_copy_proc";
    tnode* value = take_right();
    tnode* target = take_left();
    // The copy routines take the source first and the target second, the reverse of the other
    // helpers here.
    return lowered_call(name, parameters({address_as_pointer(value), address_as_pointer(target),
                                          address_of_init_rtti(target_type)}));
  }

  // 7. Variants.
  if (target_type == variant_def && !constant_target) {
    left->flags.exclude(nf_isproperty);
    tdef* vardata = lookup_system_type("TVARDATA")->symbol_type();
    tnode* value = take_right();
    tnode* target = take_left();
    // Internal conversions view both sides as the TVARDATA record, so no variant conversion takes
    // part in passing them.
    return lowered_call(
        "zek_variant_copy",
        parameters({ttypeconvnode_impl->create(ctor_node_create_internal{}, target, vardata),
                    ttypeconvnode_impl->create(ctor_node_create_internal{}, value, vardata)}));
  }

  // 8. Reference-counted types.
  if (constant_target) return nullptr;
  const char* helper = nullptr;
  if (def_is_widestring(target_type))
    helper = "zek_widestr_assign";
  else if (def_is_ansistring(target_type))
    helper = "zek_ansistr_assign";
  else if (def_is_unicodestring(target_type))
    helper = "zek_unicodestr_assign";
  else if (is_com_or_dispinterface_def(target_type))
    helper = "zek_intf_assign";
  else if (def_is_dynamic_array(target_type))
    helper = "zek_dynarray_assign";
  // Types that need no helper, such as integers and plain records, stay an assignment node.
  if (helper == nullptr) return nullptr;
  left->flags.exclude(nf_isproperty);
  tnode* value = take_right();
  tnode* target = take_left();
  // Dynamic arrays pass the type's RTTI as a third parameter; the other helpers get by with target
  // and value.
  if (def_is_dynamic_array(target_type))
    return lowered_call(helper, parameters({as_pointer(target), as_pointer(value),
                                            address_of_init_rtti(target_type)}));
  return lowered_call(helper, parameters({as_pointer(target), as_pointer(value)}));
}

tnode* create_assignment_node(tnode* left, tnode* right) {
  // Creates an ordinary assignment without nf_internal, so the checks and warnings of check_types
  // apply.
  return tassignmentnode_impl->create(ctor_node_create{}, left, right);
}
