/*
 * Implements the expression nodes for type names, type-information tables and array constructors,
 * and sets up the class references through which these nodes and the load and assignment nodes are
 * created. A node first gets its resultdef in check_types and then its expected location in
 * first_pass; check_types may instead return a tree to use in the node's place. For unit files,
 * pointers to definitions and symbols travel as references: build_deref_info must fill them before
 * write_to_unit_file, and a loaded node has its pointers back after resolve_deref_info. The array
 * constructor's first_pass depends on the array definition that its check_types left in resultdef.
 */
#include "nodes/nld.h"

#include <cstdint>

#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/ncnv.h"
#include "nodes/npass.h"
#include "symbols/defutil.h"
#include "symbols/symbase.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_array.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symdef.h"
#include "symbols/symglobals.h"

// ---------------------------------------------------------------------------
// ttypenode

ttypenode::ttypenode(ctor_node_create, tdef* def)
    : tnode(ctor_node_create{}, typen), type_def(def),
      type_sym(def != nullptr ? def->type_symbol : nullptr) {}

// Reads in exactly the order write_to_unit_file writes; a change to one side needs the same change
// on the other. Until resolve_deref_info runs, type_def and type_sym are still nil.
ttypenode::ttypenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tnode(ctor_node_load{}, kind, file) {
  type_def_ref = file.read_deref();
  type_sym_ref = file.read_deref();
  type_allowed = file.read_byte() != 0;
  helper_allowed = file.read_byte() != 0;
}

ttypenode::ttypenode(ctor_node_blank) : tnode(ctor_node_blank{}) {}

void ttypenode::write_to_unit_file(Tcompilerppufile& file) {
  tnode::write_to_unit_file(file);
  file.write_deref(type_def_ref);
  file.write_deref(type_sym_ref);
  file.write_byte(type_allowed ? 1 : 0);
  file.write_byte(helper_allowed ? 1 : 0);
}

// Has to run before write_to_unit_file, which stores the references and not the pointers they are
// encoded from.
void ttypenode::build_deref_info() {
  tnode::build_deref_info();
  type_def_ref.encode_definition(type_def);
  type_sym_ref.encode_symbol(type_sym);
}

void ttypenode::resolve_deref_info() {
  tnode::resolve_deref_info();
  type_def = type_def_ref.resolve_definition();
  type_sym = type_sym_ref.resolve_symbol();
}

tnode* ttypenode::check_types() {
  // Set before the error test, so a node of the error type still carries a type after the message.
  resultdef = type_def;
  if (type_def != nullptr && type_def->kind == errordef)
    emit_message_guarded(msg_parser_illegal_expression);
  return nullptr;
}

// The permissions are tested here and not in check_types, so the surrounding construct can still
// grant them after the node has been type-checked. The two tests are independent: a helper type
// with neither permission yields both messages.
tnode* ttypenode::first_pass() {
  expectloc = LOC_VOID;
  if (!type_allowed) emit_message_guarded(msg_parser_type_identifier_not_allowed_here);
  if (!helper_allowed && is_helper_def(type_def))
    emit_message_guarded(msg_parser_objective_c_categories_and_object_pascal);
  return nullptr;
}

bool ttypenode::fields_equal(const tnode* other) const {
  // The caller must pass a node of the same class, since the cast is unchecked. The fields are
  // read after the inherited comparison has succeeded, because && stops at the first false
  // operand.
  const auto* o = static_cast<const ttypenode*>(other);
  return tnode::fields_equal(other) && type_def == o->type_def && type_sym == o->type_sym &&
         type_allowed == o->type_allowed && helper_allowed == o->helper_allowed;
}

// The two references are not copied here, so a copy needs its own build_deref_info before it is
// written.
tnode* ttypenode::clone() const {
  auto* copy = static_cast<ttypenode*>(tnode::clone());
  copy->type_allowed = type_allowed;
  copy->helper_allowed = helper_allowed;
  copy->type_def = type_def;
  copy->type_sym = type_sym;
  return copy;
}

tnode* ttypenode::create_blank() const { return new ttypenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// trttinode

trttinode::trttinode(ctor_node_create, tdef* def, trttitype table, Trttidatatype data_type)
    : tnode(ctor_node_create{}, rttin), rtti_type(table), rtti_def(def),
      rtti_data_type(data_type) {}

trttinode::trttinode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tnode(ctor_node_load{}, kind, file) {
  rtti_def_ref = file.read_deref();
  rtti_type = file.read_enum(objcprotclassmethodsopt);
  // rdt_str2ord is the last value of Trttidatatype; a value appended there has to be taken into
  // account here as well.
  rtti_data_type = file.read_enum(rdt_str2ord);
}

trttinode::trttinode(ctor_node_blank) : tnode(ctor_node_blank{}) {}

void trttinode::write_to_unit_file(Tcompilerppufile& file) {
  tnode::write_to_unit_file(file);
  file.write_deref(rtti_def_ref);
  // Both enumerations are stored as one byte, so their values have to stay below 256.
  file.write_byte(rtti_type);
  file.write_byte(rtti_data_type);
}

void trttinode::build_deref_info() {
  tnode::build_deref_info();
  rtti_def_ref.encode_definition(rtti_def);
}

void trttinode::resolve_deref_info() {
  tnode::resolve_deref_info();
  rtti_def = rtti_def_ref.resolve_definition();
}

tnode* trttinode::check_types() {
  resultdef = void_pointer;
  return nullptr;
}

tnode* trttinode::first_pass() {
  expectloc = LOC_CREFERENCE;
  return nullptr;
}

bool trttinode::fields_equal(const tnode* other) const {
  const auto* o = static_cast<const trttinode*>(other);
  return tnode::fields_equal(other) && rtti_def == o->rtti_def && rtti_type == o->rtti_type &&
         rtti_data_type == o->rtti_data_type;
}

tnode* trttinode::clone() const {
  auto* copy = static_cast<trttinode*>(tnode::clone());
  copy->rtti_type = rtti_type;
  copy->rtti_def = rtti_def;
  copy->rtti_data_type = rtti_data_type;
  return copy;
}

tnode* trttinode::create_blank() const { return new trttinode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Array constructors

tarrayconstructorrangenode::tarrayconstructorrangenode(ctor_node_create, tnode* low, tnode* high)
    : tbinarynode(ctor_node_create{}, arrayconstructorrangen, low, high) {}
tarrayconstructorrangenode::tarrayconstructorrangenode(ctor_node_load, tnodetype kind,
                                                       Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {}
tarrayconstructorrangenode::tarrayconstructorrangenode(ctor_node_blank)
    : tbinarynode(ctor_node_blank{}) {}

// The bounds are not compared with each other here; the lower one alone supplies the type. After
// an error resultdef is left as it was.
tnode* tarrayconstructorrangenode::check_types() {
  run_type_check(left);
  run_type_check(right);
  set_variable_state(left, vs_read, tvarstateflags{vsf_must_be_valid});
  set_variable_state(right, vs_read, tvarstateflags{vsf_must_be_valid});
  if (!error_already_shown) resultdef = left->resultdef;
  return nullptr;
}

tnode* tarrayconstructorrangenode::first_pass() {
  // Reaching this point means the range was not turned into a set: a constructor with a range
  // element is replaced in tarrayconstructornode::check_types, before lowering.
  emit_message_guarded(msg_parser_illegal_expression);
  return nullptr;
}

tnode* tarrayconstructorrangenode::create_blank() const {
  return new tarrayconstructorrangenode(ctor_node_blank{});
}

tarrayconstructornode::tarrayconstructornode(ctor_node_create, tnode* element, tnode* rest)
    : tbinarynode(ctor_node_create{}, arrayconstructorn, element, rest) {}

tarrayconstructornode::tarrayconstructornode(ctor_node_load, tnodetype kind,
                                             Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {
  uint8_t bits = 0;
  // The arguments must match those of write_set_bytes in write_to_unit_file, or the fields read
  // after this one would be out of step.
  file.read_set_bytes(&bits, 0);
  arrayconstructornodeflags = TArrayConstructorNodeFlags::from_bits(bits);
}

tarrayconstructornode::tarrayconstructornode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

void tarrayconstructornode::write_to_unit_file(Tcompilerppufile& file) {
  tbinarynode::write_to_unit_file(file);
  uint8_t bits = static_cast<uint8_t>(arrayconstructornodeflags.to_bits());
  file.write_set_bytes(&bits, 0);
}

tnode* tarrayconstructornode::clone() const {
  auto* copy = static_cast<tarrayconstructornode*>(tbinarynode::clone());
  copy->arrayconstructornodeflags = arrayconstructornodeflags;
  return copy;
}

tnode* tarrayconstructornode::create_blank() const {
  return new tarrayconstructornode(ctor_node_blank{});
}

tnode* tarrayconstructornode::check_types() {
  // The flags come from the node the check starts at, while the search for a range covers the
  // whole chain. So [1, 3..5] becomes a set even where an array constructor is allowed.
  if (!arrayconstructornodeflags.contains(acnf_allow_array_constructor) ||
      has_range_element(this)) {
    // The conversion replaces the tree held in the local pointer, so it is given a copy and not
    // this node.
    tnode* set = clone();
    replace_array_constructor_by_set(set);
    return set;
  }
  tdef* element_type = nullptr;
  // Node kind of the element that supplied element_type. It matters while that element is nil,
  // because a nil type gives way to the type of a later element.
  tnodetype chooser = emptynode;
  int32_t count = 0;
  bool variant = false;
  bool mixed = false;
  if (left != nullptr) {
    // Walks the chain once and keeps a candidate element type. A later element can replace the
    // candidate if it came from nil or if both are integers; otherwise the first type stays and
    // differences are recorded in variant and mixed.
    for (auto* node = this; node != nullptr; node = static_cast<tarrayconstructornode*>(node->right)) {
      run_type_check(node->left);
      set_variable_state(node->left, vs_read, tvarstateflags{vsf_must_be_valid});
      tdef* type = node->left->resultdef;
      // The elements are stored in linear memory, also for array of const.
      if (def_is_wasm_reference_type(type))
        emit_message_guarded_at(node->left->fileposinfo, msg_type_webassembly_reference_in_memory);
      tequaltype grade = te_exact;
      if (element_type == nullptr) {
        element_type = type;
        chooser = node->left->nodetype;
      } else {
        // In both calls the third argument is the node kind of the element whose type is the
        // second argument, which is why the operands are swapped here. For [nil, p] the type of p
        // becomes the candidate if the two are compatible.
        if (chooser == niln) {
          grade = type_compatibility(type, element_type, niln);
          if (grade != te_incompatible) {
            element_type = type;
            chooser = node->left->nodetype;
          }
        } else {
          grade = type_compatibility(element_type, type, node->left->nodetype);
        }
        if (grade == te_incompatible) mixed = true;
        if (!variant && grade < te_equal) {
          // Integers of different types widen the candidate instead of making the array variant: a
          // byte followed by a longint gives longint, and the reverse order keeps longint. Once
          // variant is set this step is skipped, as the candidate is dropped below anyway.
          if (def_is_integer(element_type) && def_is_integer(type)) {
            if (range_within(element_type, type)) element_type = type;
          } else if (arrayconstructornodeflags.contains(acnf_novariaallowed)) {
            variant = true;
          }
        }
      }
      ++count;
    }
  }
  // An empty constructor has no candidate, and a variant one gets its real element type in
  // first_pass; both hold void until then.
  if (element_type == nullptr || variant || def_is_array_of_const(element_type) ||
      def_is_open_array(element_type))
    element_type = void_def;
  // Three elements give the bounds 0..2; an empty constructor gives 0..-1.
  tarraydef* type = carraydef->create(ctor_def_create{}, 0, count - 1, longint_def);
  type->array_options.include(ado_IsConstructor);
  if (variant) type->array_options.include(ado_IsVariant);
  if (mixed) type->array_options.include(ado_IsArrayOfConst);
  type->assign_element_type(element_type);
  resultdef = type;
  return nullptr;
}

tnode* tarrayconstructornode::first_pass() {
  // Requires a finished check_types: the cast relies on resultdef being the array definition
  // created there.
  auto* type = static_cast<tarraydef*>(resultdef);
  const bool variant = arrayconstructornodeflags.contains(acnf_forcevaria) ||
                       type->array_options.contains(ado_IsVariant);
  if (left != nullptr) {
    for (auto* node = this; node != nullptr; node = static_cast<tarrayconstructornode*>(node->right)) {
      // An element may have been wrapped in a conversion by convert_elements_to since check_types
      // ran, so it is checked again before it is converted or lowered.
      run_type_check(node->left);
      if (variant) convert_varargs_elements(node->left, false);
    }
    // A separate loop, so that every element has its final form before the first one is lowered.
    for (auto* node = this; node != nullptr; node = static_cast<tarrayconstructornode*>(node->right)) {
      if (!variant && current_procinfo != nullptr) current_procinfo->flags.include(pi_do_call);
      run_first_pass(node->left);
    }
  }
  // Must come before the size estimate below, which would otherwise use the byte size of the void
  // placeholder.
  if (variant) type->assign_element_type(lookup_system_type("TVARREC")->symbol_type());
  expectloc = LOC_CREFERENCE;
  // The element count is the high bound plus one: bounds 0..2 with 8-byte elements add 24 bytes,
  // and 0..-1 adds none. Without a current routine there is nothing to add the space to.
  if (current_procinfo != nullptr)
    current_procinfo->add_estimated_temp_size((static_cast<int64_t>(type->high_range) + 1) *
                                              type->element_byte_size());
  return nullptr;
}

// Call after check_types, since it changes the array definition in resultdef in place. Clearing
// ado_IsVariant keeps first_pass from replacing `def` with TVARREC, unless acnf_forcevaria is set.
// An empty constructor gets the new element type too.
void tarrayconstructornode::convert_elements_to(tdef* def) {
  auto* type = static_cast<tarraydef*>(resultdef);
  type->assign_element_type(def);
  type->array_options.include(ado_IsConstructor);
  type->array_options.exclude(ado_IsVariant);
  if (left == nullptr) return;
  for (auto* node = this; node != nullptr; node = static_cast<tarrayconstructornode*>(node->right))
    insert_implicit_conversion(node->left, def);
}

// Looks at the direct elements and does not descend into nested constructors. Nil or a node of
// another kind gives false.
bool has_range_element(const tnode* constructor) {
  for (const tnode* node = constructor; node != nullptr && node->nodetype == arrayconstructorn;
       node = static_cast<const tbinarynode*>(node)->right) {
    const tnode* element = static_cast<const tbinarynode*>(node)->left;
    if (element != nullptr && element->nodetype == arrayconstructorrangen) return true;
  }
  return false;
}

// Nil is not an empty constructor; [] is a node of its own with both links nil.
bool is_empty_array_constructor(const tnode* constructor) {
  if (constructor == nullptr || constructor->nodetype != arrayconstructorn) return false;
  const auto* node = static_cast<const tbinarynode*>(constructor);
  return node->left == nullptr && node->right == nullptr;
}

// ---------------------------------------------------------------------------
// Class references

namespace {
// These objects are local to the unit; other code reaches them through the *_impl pointers below.
const TClassOf<ttypenode, ttypenodeclass> ttypenode_class;
const TClassOf<trttinode, trttinodeclass> trttinode_class;
const TClassOf<tassignmentnode, tassignmentnodeclass> tassignmentnode_class;
const TClassOf<tloadnode, tloadnodeclass> tloadnode_class;
const TClassOf<tarrayconstructorrangenode, tarrayconstructorrangenodeclass>
    tarrayconstructorrangenode_class;
const TClassOf<tarrayconstructornode, tarrayconstructornodeclass> tarrayconstructornode_class;
}  // namespace

const ttypenodeclass* ttypenode_impl = &ttypenode_class;
const trttinodeclass* trttinode_impl = &trttinode_class;
const tassignmentnodeclass* tassignmentnode_impl = &tassignmentnode_class;
const tloadnodeclass* tloadnode_impl = &tloadnode_class;
const tarrayconstructorrangenodeclass* tarrayconstructorrangenode_impl =
    &tarrayconstructorrangenode_class;
const tarrayconstructornodeclass* tarrayconstructornode_impl = &tarrayconstructornode_class;

// Copies the current values of the pointers. A *_impl pointer that is redirected afterwards
// affects creation through that pointer, but not the table entry, until this runs again.
void register_nld_node_classes() {
  node_class_table[typen] = ttypenode_impl;
  node_class_table[rttin] = trttinode_impl;
  node_class_table[assignn] = tassignmentnode_impl;
  node_class_table[loadn] = tloadnode_impl;
  node_class_table[arrayconstructorrangen] = tarrayconstructorrangenode_impl;
  node_class_table[arrayconstructorn] = tarrayconstructornode_impl;
}

