/*
 * Type-checks, folds, clones and stores the address-of and dereference nodes of the syntax tree.
 * The type check of an address-of node first checks its operand, then either resolves a routine,
 * finds what the innermost operand of the access chain stands for, or reports an error. What is
 * left goes through try_simplify, which turns an address counted from nil into a constant. A
 * non-null result from these steps is a node to use in place of the current one, and null keeps
 * it. The type check must run before folding and the first pass, because both work from the
 * resultdef it sets.
 */
#include "nodes/nmem.h"

#include <ostream>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Classes that are references are left out: their fields lie behind a pointer, so a field offset
// cannot simply be added to the offset of the enclosing storage.
bool is_record_like(const tdef* def) {
  return def != nullptr &&
         (def->kind == recorddef || (def->kind == objectdef && !is_reference_object_def(def)));
}

// Dynamic arrays, open arrays and arrays of const are left out because their bounds or storage are
// not fixed at compile time, which constant offset arithmetic relies on.
bool is_static_array(const tdef* def) {
  return def != nullptr && def->kind == arraydef && !def_is_dynamic_array(def) &&
         !def_is_open_array(def) && !def_is_array_of_const(def);
}

// The casts are unchecked, so pass a subscriptn node only. The unit of the result depends on the
// record: bits in a bit-packed one, bytes otherwise, and callers convert after asking
// in_bitpacked_record.
int32_t field_offset_of(const tnode* subscript) {
  const auto* field = static_cast<const tfieldvarsym*>(static_cast<const tsubscriptnode*>(subscript)->field);
  return field->field_offset;
}

bool in_bitpacked_record(const tnode* subscript) {
  const tnode* record = static_cast<const tsubscriptnode*>(subscript)->left;
  return record != nullptr && def_is_bitpacked_struct(record->resultdef);
}

tdef* address_type(const taddrnode* node, tdef* operand_type) {
  if (node->addrnodeflags.contains(anf_typedaddr)) return tpointerdef::get_shared(operand_type);
  return void_pointer;
}

}  // namespace

// ---------------------------------------------------------------------------
// taddrnode

taddrnode::taddrnode(ctor_node_create, tnode* operand)
    : tunarynode(ctor_node_create{}, addrn, operand), mark_read_written(true) {}

taddrnode::taddrnode(ctor_node_create_internal, tnode* operand)
    : taddrnode(ctor_node_create{}, operand) {
  flags.include(nf_internal);
}

taddrnode::taddrnode(ctor_node_create_internal, tnode* operand, unmarked)
    : taddrnode(ctor_node_create_internal{}, operand) {
  mark_read_written = false;
}

// Reads must keep the order of write_to_unit_file: unary part, routine-variable reference, one
// byte of flags. procvar_def stays null until resolve_deref_info has run.
taddrnode::taddrnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {
  procvar_def_ref = file.read_deref();
  uint8_t bits = 0;
  file.read_set_bytes(&bits, 0);
  addrnodeflags = taddrnodeflags::from_bits(bits);
}

taddrnode::taddrnode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

void taddrnode::write_to_unit_file(Tcompilerppufile& file) {
  tunarynode::write_to_unit_file(file);
  file.write_deref(procvar_def_ref);
  uint8_t bits = static_cast<uint8_t>(addrnodeflags.to_bits());
  file.write_set_bytes(&bits, 0);
}

// Encodes procvar_def into the reference that write_to_unit_file stores, so it has to run before
// the node is written.
void taddrnode::build_deref_info() {
  tunarynode::build_deref_info();
  procvar_def_ref.encode_definition(procvar_def);
}

void taddrnode::resolve_deref_info() {
  tunarynode::resolve_deref_info();
  procvar_def = procvar_def_ref.resolve_definition();
}

// mark_read_written is not compared, so nodes that differ in nothing else count as equal.
bool taddrnode::fields_equal(const tnode* other) const {
  const auto* o = static_cast<const taddrnode*>(other);
  return tunarynode::fields_equal(other) && procvar_def == o->procvar_def &&
         addrnodeflags == o->addrnodeflags;
}

tnode* taddrnode::clone() const {
  auto* copy = static_cast<taddrnode*>(tunarynode::clone());
  copy->procvar_def = procvar_def;
  copy->addrnodeflags = addrnodeflags;
  return copy;
}

void taddrnode::dump_info(std::ostream& out) const {
  tunarynode::dump_info(out);
  out << ", addrnodeflags = [";
  bool first = true;
  if (addrnodeflags.contains(anf_ofs)) {
    out << "anf_ofs";
    first = false;
  }
  // The comma depends on whether anf_ofs was printed: both flags give [anf_ofs,anf_typedaddr], the
  // second alone [anf_typedaddr].
  if (addrnodeflags.contains(anf_typedaddr)) out << (first ? "" : ",") << "anf_typedaddr";
  out << ']';
}

tnode* taddrnode::create_blank() const { return new taddrnode(ctor_node_blank{}); }

void taddrnode::mark_written() { left->mark_written(); }

void taddrnode::set_untyped_pointer_result() { resultdef = code_pointer; }

tnode* taddrnode::check_types() {
  run_type_check(left);
  if (error_already_shown) return nullptr;
  // An operand whose address is taken must stay in memory, since a register has no address to hand
  // out.
  forbid_register_allocation(left, tregableinfoflags{ra_addr_regable, ra_addr_taken});
  const bool internal = flags.contains(nf_internal);
  if (is_constant_node(left)) {
    // Even an internal node may take the address of a string or set constant only; other constants
    // are refused here.
    if (!(internal && (left->nodetype == stringconstn || left->nodetype == setconstn))) {
      emit_message_guarded_at(left->fileposinfo, msg_type_cant_take_the_address_of_constant);
      return nullptr;
    }
  }
  const tdef* operand_type = left->resultdef;
  const tmodeswitches& modes = active_settings.mode_switch_set;
  const bool tp_procvar = modes.contains(m_tp_procvar) || modes.contains(m_mac_procvar);
  // A routine variable takes this path only in the TP or Mac procedure-variable modes and for a
  // node that is not internal; there the address-of yields the routine it holds. Otherwise it is
  // an ordinary variable and the address is its own.
  if (operand_type != nullptr &&
      (operand_type->kind == procdef ||
       (!internal && operand_type->kind == procvardef && tp_procvar))) {
    if (tnode* result = resolve_routine_address(tp_procvar)) return result;
    return try_simplify(false);
  }

  // Walks through field accesses, dereferences and conversions to the node at the bottom. Indexing
  // is not followed, so for an element of an array the walk ends at the vecn itself.
  tnode* innermost = left;
  while (innermost != nullptr && (innermost->nodetype == subscriptn ||
                                  innermost->nodetype == derefn || innermost->nodetype == typeconvn))
    innermost = static_cast<tunarynode*>(innermost)->left;
  if (innermost == nullptr) report_internal_error(ie_addr_empty_operand_chain);
  tnode* result = nullptr;
  if (!resolve_address_operand(innermost, result))
    emit_message_guarded(msg_type_variable_identifier_expected);
  else if (result != nullptr)
    return result;
  // Once its address is known a variable can be read or written through the pointer, so it is
  // marked as both. The write is recorded first, so that the read, which demands a valid value,
  // comes after an assignment. A replacement node returns above without this marking.
  if (mark_read_written && left != nullptr) {
    set_variable_state(left, vs_written, tvarstateflags{});
    set_variable_state(left, vs_read, tvarstateflags{vsf_must_be_valid});
  }
  return try_simplify(false);
}

// Outside the procedure-variable modes the result is the routine variable itself; within them it
// is a bare code address. Null comes back only after an error has been reported.
tnode* taddrnode::resolve_routine_address(bool tp_procvar) {
  const bool was_procvar = left->resultdef->kind == procvardef;
  if (!was_procvar) {
    // A routine becomes a routine variable first.
    auto* conversion = static_cast<ttypeconvnode*>(
        ttypeconvnode_impl->create(ctor_node_create_proc_as_procvar{}, left));
    if (tp_procvar) conversion->convnodeflags.include(tcnf_proc_2_procvar_2_voidpointer);
    if (addrnodeflags.contains(anf_ofs))
      conversion->convnodeflags.include(tcnf_proc_2_procvar_get_offset_only);
    conversion->fileposinfo = fileposinfo;
    left = conversion;
    run_type_check(left);
  }
  // Only a routine converted above gets here, as check_types admits routine variables in the other
  // modes alone. The conversion already has the wanted type, so it replaces the address-of node.
  // The state is set before take_left gives the operand away.
  if (!tp_procvar) {
    if (mark_read_written) {
      set_variable_state(left, vs_written, tvarstateflags{});
      set_variable_state(left, vs_read, tvarstateflags{vsf_must_be_valid});
    }
    return take_left();
  }
  auto* signature = static_cast<tabstractprocdef*>(left->resultdef);
  // The value is just a code address, so an internal conversion is enough.
  if (is_address_only_routine_type(signature)) {
    tdef* target = addrnodeflags.contains(anf_ofs) ? signature->segment_offset_address_def()
                                                    : code_pointer;
    tnode* result = ttypeconvnode_impl->create(ctor_node_create_internal{}, take_left(), target);
    result->flags.include(nf_load_procvar);
    return result;
  }
  // Method pointers and nested routine pointers hold more than a code address. The value is viewed
  // as the matching record and its proc field selected, which drops the rest.
  if (was_procvar || signature->param_level() > 2) {
    tdef* record = signature->is_method_pointer() ? methodpointer_def : nestedprocpointer_def;
    const TSymtable* fields = record->own_symtable(gs_record);
    tsym* proc = fields != nullptr ? fields->find_symbol("proc") : nullptr;
    if (proc == nullptr) report_internal_error(ie_addr_proc_field_missing);
    tnode* as_record = ttypeconvnode_impl->create(ctor_node_create_internal{}, take_left(), record);
    return tsubscriptnode_impl->create(ctor_node_create{}, proc, as_record);
  }
  emit_message_guarded(msg_type_variable_identifier_expected);
  if (mark_read_written) {
    set_variable_state(left, vs_written, tvarstateflags{});
    set_variable_state(left, vs_read, tvarstateflags{vsf_must_be_valid});
  }
  return nullptr;
}

// Returning true with a null result means that resultdef is set and the node stays; true with a
// node means replacement; false makes check_types report an error.
bool taddrnode::resolve_address_operand(tnode* innermost, tnode*& result) {
  result = nullptr;
  if (innermost->nodetype == loadn) {
    tsym* symbol = loaded_symbol(innermost);
    if (symbol->kind == labelsym) {
      set_untyped_pointer_result();
      return true;
    }
    // A variable at an absolute address has an address known now, so the node becomes a constant:
    // a record at 4096 with a field at byte offset 4 gives 4100.
    if (symbol->kind == absolutevarsym &&
        static_cast<tabsolutevarsym*>(symbol)->absolute_kind == toaddr) {
      int64_t address = static_cast<tabsolutevarsym*>(symbol)->absolute_address;
      for (tnode* node = left; node != nullptr && node->nodetype == subscriptn;
           node = static_cast<tunarynode*>(node)->left) {
        int64_t offset = field_offset_of(node);
        if (in_bitpacked_record(node)) {
          // In a bit-packed record a field at bit 16 is at byte 2, but one at bit 12 starts inside
          // a byte and has no address.
          if (offset % 8 != 0) {
            emit_message_guarded_at(node->fileposinfo, msg_parser_the_address_cannot_be_taken_of);
            return false;
          }
          offset /= 8;
        }
        address += offset;
      }
      result = tpointerconstnode_impl->create(ctor_node_create{}, static_cast<uint32_t>(address),
                                              address_type(this, left->resultdef));
      return true;
    }
  }
  // Internal nodes skip the addressability check, so whoever creates one answers for its operand.
  if (!flags.contains(nf_internal) && !check_addressable(left, true)) return false;
  resultdef = address_type(this, left->resultdef);
  return true;
}

// Walks from the outermost access down to nil, adding up byte offsets; anything not constant on
// the way returns null and keeps the node. For element 3 of an array with low bound 1 and 4-byte
// elements, in a field at offset 8 of a record at nil, it adds (3 - 1) * 4 and then 8, giving 16.
tnode* taddrnode::try_simplify(bool) {
  int64_t offset = 0;
  const tnode* node = left;
  for (;;) {
    if (node == nullptr) return nullptr;
    if (node->nodetype == subscriptn) {
      const tnode* record = static_cast<const tsubscriptnode*>(node)->left;
      // The outermost access may have any type, but a deeper one must be storage embedded in its
      // parent. A pointer or class in the middle would have to be loaded at run time, so the
      // offsets beyond it do not add up.
      if (node != left && !is_record_like(node->resultdef) && !is_static_array(node->resultdef))
        return nullptr;
      int64_t field = field_offset_of(node);
      if (in_bitpacked_record(node)) {
        if (field % 8 != 0) return nullptr;
        field /= 8;
      }
      offset += field;
      node = record;
    } else if (node->nodetype == vecn) {
      const auto* element = static_cast<const tvecnode*>(node);
      if (element->right == nullptr || element->right->nodetype != ordconstn) return nullptr;
      if (node != left && !is_record_like(node->resultdef) && !is_static_array(node->resultdef))
        return nullptr;
      const tdef* array_type = element->left != nullptr ? element->left->resultdef : nullptr;
      if (!is_static_array(array_type)) return nullptr;
      const auto* array = static_cast<const tarraydef*>(array_type);
      const int64_t index = static_cast<const tordconstnode*>(element->right)->value.svalue();
      // An index outside the bounds is not folded, so the access stays in the tree as written.
      if (index < array->low_range || index > array->high_range) return nullptr;
      if (def_is_bitpacked_array(array)) {
        // With 4-bit elements from index 0, index 4 is bit 16 and folds to byte 2, while index 3
        // is bit 12 and is left alone.
        const int64_t bits = array->element_bit_size() * (index - array->low_range);
        if (bits % 8 != 0) return nullptr;
        offset += bits / 8;
      } else {
        offset += (index - array->low_range) * array->element_byte_size();
      }
      node = element->left;
    } else if (node->nodetype == niln) {
      break;
    } else if (node->nodetype == derefn) {
      const tnode* pointer = static_cast<const tunarynode*>(node)->left;
      if (pointer == nullptr || pointer->nodetype != niln) return nullptr;
      // The storage at nil starts at address 0, so the sum so far is already the address.
      break;
    } else if (node->nodetype == typeconvn) {
      // A conversion ends the walk only when it is applied directly to a dereferenced nil; it
      // changes the type and adds no offset.
      const tnode* deref = static_cast<const tunarynode*>(node)->left;
      if (deref == nullptr || deref->nodetype != derefn) return nullptr;
      const tnode* pointer = static_cast<const tunarynode*>(deref)->left;
      if (pointer == nullptr || pointer->nodetype != niln) return nullptr;
      break;
    } else {
      return nullptr;
    }
  }
  // The constant takes over resultdef, so typed and untyped addresses keep their type through the
  // fold.
  return tpointerconstnode_impl->create(ctor_node_create{}, static_cast<uint32_t>(offset),
                                        resultdef);
}

tnode* taddrnode::first_pass() {
  run_first_pass(left);
  if (!error_already_shown) expectloc = LOC_REGISTER;
  return nullptr;
}

// False also for a null node and for an operand without a type, so it may be asked before the type
// check, though the answer is meaningful only afterwards.
bool is_address_of_multibyte(const tnode* node) {
  if (node == nullptr || node->nodetype != addrn) return false;
  const auto* address = static_cast<const taddrnode*>(node);
  return !address->addrnodeflags.contains(anf_typedaddr) && address->left != nullptr &&
         address->left->resultdef != nullptr && address->left->resultdef->byte_size() > 1;
}

// ---------------------------------------------------------------------------
// tderefnode

tderefnode::tderefnode(ctor_node_create, tnode* pointer)
    : tunarynode(ctor_node_create{}, derefn, pointer) {}

// The flags byte follows the unary part, in the order write_to_unit_file puts them.
tderefnode::tderefnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {
  uint8_t bits = 0;
  file.read_set_bytes(&bits, 0);
  derefnodeflags = TDerefNodeFlags::from_bits(bits);
}

tderefnode::tderefnode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

void tderefnode::write_to_unit_file(Tcompilerppufile& file) {
  tunarynode::write_to_unit_file(file);
  uint8_t bits = static_cast<uint8_t>(derefnodeflags.to_bits());
  file.write_set_bytes(&bits, 0);
}

tnode* tderefnode::check_types() {
  run_type_check(left);
  // Dereferencing reads the pointer, so the pointer must hold a valid value even when the target
  // is about to be written.
  set_variable_state(left, vs_read, tvarstateflags{vsf_must_be_valid});
  if (error_already_shown) return nullptr;
  // A routine variable used as the operand may stand for a call, so the operand's type is looked
  // at only after this step.
  insert_implicit_procvar_call(left, true);
  const tdef* type = left->resultdef;
  // An operand of undefined type gives a fresh undefined type rather than an error. After the
  // error branch resultdef can still be null, hence the test before the currency check.
  if (type != nullptr && type->kind == pointerdef)
    resultdef = static_cast<const tabstractpointerdef*>(type)->pointed_def;
  else if (type != nullptr && type->kind == undefineddef)
    resultdef = cundefineddef->create(ctor_def_create{}, true);
  else
    emit_message_guarded(msg_parser_illegal_qualifier);
  if (resultdef != nullptr && def_is_currency(resultdef)) flags.include(nf_is_currency);
  return nullptr;
}

tnode* tderefnode::first_pass() {
  run_first_pass(left);
  if (!error_already_shown) expectloc = LOC_REFERENCE;
  return nullptr;
}

// Storing through a pointer leaves the pointer itself unchanged, so the mark is not passed to the
// operand, unlike in taddrnode.
void tderefnode::mark_written() { flags.include(nf_write); }

tnode* tderefnode::clone() const {
  auto* copy = static_cast<tderefnode*>(tunarynode::clone());
  copy->derefnodeflags = derefnodeflags;
  return copy;
}

tnode* tderefnode::create_blank() const { return new tderefnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Class references

namespace {
const TClassOf<taddrnode, taddrnodeclass> taddrnode_class;
const TClassOf<tderefnode, tderefnodeclass> tderefnode_class;
}  // namespace

// Only addresses are taken here, so the pointers are valid before the class objects above have
// been constructed.
const taddrnodeclass* taddrnode_impl = &taddrnode_class;
const tderefnodeclass* tderefnode_impl = &tderefnode_class;

// Copies the current values of the two class pointers, so a different class assigned to one of
// them reaches the table only if that happens before this call.
void register_nmem_node_classes() {
  node_class_table[addrn] = taddrnode_impl;
  node_class_table[derefn] = tderefnode_impl;
}
