// Exception handling: raise statements, lowered to runtime calls in their
// first pass, and the try-except, try-finally and on nodes, which reach
// code generation and reserve the runtime's jump buffers in the routine.

#include <cstdint>
#include <ostream>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

// The code turns a raise statement into runtime calls and prepares the three protected-region
// kinds, which stay in the tree for code generation. Type checking comes first and settles child
// types; the first pass relies on that, and returns a replacement tree for a raise but nil,
// meaning the node stays, for the others. The shared state is current_procinfo: the first passes
// set flags on it and the try nodes enlarge its temp estimate. Handlers form a linked chain that
// is processed by recursion. The table at the end binds each node kind to its class.
bool is_class_type(const tdef* def) {
  if (def == nullptr || def->kind != objectdef) return false;
  const tobjecttyp kind = static_cast<const tobjectdef*>(def)->object_kind;
  return kind == odt_class || kind == odt_javaclass;
}

// The placeholder keeps the error message printable when there is no type at all, as for an on
// node whose exception_class is still nil.
std::string type_name_of(const tdef* def) {
  return def != nullptr ? def->display_name() : std::string("<unknown type>");
}

void note_routine_flag(tprocinfoflag flag) {
  if (current_procinfo != nullptr) current_procinfo->flags.include(flag);
}

// Does nothing outside a routine or while the jump buffer type is unknown. Both factors are
// widened first, so the product is computed in 64 bits: with a buffer of 200 bytes, a count of 2
// adds 400.
void reserve_jump_buffers(int32_t count) {
  if (current_procinfo == nullptr || jmp_buf_def == nullptr) return;
  current_procinfo->add_estimated_temp_size(static_cast<int64_t>(count) *
                                            static_cast<int64_t>(jmp_buf_def->byte_size()));
}

// The operand is passed by reference because checking and conversion may put another node in its
// place; the parent's child pointer must follow.
void check_pointer_operand(tnode*& operand) {
  run_type_check(operand);
  set_variable_state(operand, vs_read, tvarstateflags{vsf_must_be_valid});
  insert_implicit_conversion(operand, void_pointer);
}

}  // namespace

// ---------------------------------------------------------------------------
// traisenode

traisenode::traisenode(ctor_node_create, tnode* exception, tnode* address, tnode* frame)
    : ttertiarynode(ctor_node_create{}, raisen, exception, address, frame) {}
traisenode::traisenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : ttertiarynode(ctor_node_load{}, kind, file) {}
traisenode::traisenode(ctor_node_blank) : ttertiarynode(ctor_node_blank{}) {}

// A nil result keeps this node. A re-raise has no operand, so it is done once its type is void.
tnode* traisenode::check_types() {
  resultdef = void_def;
  if (left == nullptr) return nullptr;
  run_type_check(left);
  set_variable_state(left, vs_read, tvarstateflags{vsf_must_be_valid});
  // Leaving here avoids a second message about the class type of an operand when an error has
  // already been reported.
  if (error_already_shown) return nullptr;
  if (!is_class_type(left->resultdef))
    emit_message_guarded_1arg(msg_type_class_type_expected_but_got, type_name_of(left->resultdef));
  if (right != nullptr) {
    // The code-pointer type is the untyped pointer on this target.
    check_pointer_operand(right);
    // A frame is only checked together with an address; first_pass drops a frame that comes
    // without one.
    if (third != nullptr) check_pointer_operand(third);
  }
  return nullptr;
}

// Builds a block that replaces the raise. Children that go into the block are taken out of this
// node first, so that freeing the node does not free them as well.
tnode* traisenode::first_pass() {
  tstatementnode* last = nullptr;
  tblocknode* result = create_internal_block(last);
  std::string helper;
  tnode* parameters = nullptr;
  if (left != nullptr) {
    run_first_pass(left);
    tnode* address = take_right();
    tnode* frame = take_third();
    if (address != nullptr) {
      run_first_pass(address);
      // An address given without a frame is passed on with a nil pointer as its frame.
      if (frame != nullptr)
        run_first_pass(frame);
      else
        frame = tpointerconstnode_impl->create(ctor_node_create{}, 0, void_pointer);
    } else {
      // Without an address the frame operand is discarded, and both values are made from the
      // raise's own position instead.
      delete frame;
      frame = tinlinenode_impl->create(ctor_node_create{}, in_get_frame, false, nullptr);
      // The raise's own position, taken by the label just before the call.
      tsym* label = clabelsym->create(ctor_sym_create{}, "$raiseaddr");
      // The label node ignores its statement, so none is made for it.
      tnode* here = tlabelnode_impl->create(ctor_node_create{}, nullptr, label);
      here->flags.include(nf_internal);
      // The label must enter the block before the call is appended, or its address would not mark
      // the place of the raise.
      append_statement(last, here);
      address = taddrnode_impl->create(ctor_node_create{},
                                       tloadnode_impl->create(ctor_node_create{}, label, nullptr));
      // Unwinders of this kind commonly search with the address minus one, because they expect a
      // return address. Adding one makes up for that: a label at 1000 is passed as 1001.
      if (target_info.flags.contains(tf_use_psabieh))
        address = taddnode_impl->create(
            ctor_node_create_internal{}, addn, address,
            tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(1), longint_def,
                                       false));
    }
    helper = "zek_raiseexception";
    // Parameter nodes are chained from last to first: the outermost holds the frame, the next the
    // address and the innermost the exception object.
    parameters = tcallparanode_impl->create(
        ctor_node_create{}, frame,
        tcallparanode_impl->create(ctor_node_create{}, address,
                                   tcallparanode_impl->create(ctor_node_create{}, take_left(),
                                                              nullptr)));
  } else {
    // The address stack entry is popped before the re-raise, since nothing placed after that call
    // would run.
    append_statement(last, tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                                  "zek_popaddrstack", nullptr));
    helper = "zek_reraise";
  }
  auto* call =
      tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, helper, parameters);
  // Set for both helpers, because control does not come back to the statement behind the raise.
  call->callflags.include(cnf_call_never_returns);
  append_statement(last, call);
  // Frees whatever was not moved into the block. Children already taken are nil here, and deleting
  // nil does nothing.
  delete take_left();
  delete take_right();
  delete take_third();
  return result;
}

tnode* traisenode::create_blank() const { return new traisenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// ttryexceptnode

ttryexceptnode::ttryexceptnode(ctor_node_create, tnode* protected_part, tnode* handlers,
                               tnode* else_part)
    : tloopnode(ctor_node_create{}, tryexceptn, protected_part, handlers, else_part, nullptr) {}
ttryexceptnode::ttryexceptnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tloopnode(ctor_node_load{}, kind, file) {}
ttryexceptnode::ttryexceptnode(ctor_node_blank) : tloopnode(ctor_node_blank{}) {}

tnode* ttryexceptnode::check_types() {
  run_type_check(left);
  if (right != nullptr) run_type_check(right);
  if (loop_field1 != nullptr) run_type_check(loop_field1);
  resultdef = void_def;
  return nullptr;
}

tnode* ttryexceptnode::first_pass() {
  expectloc = LOC_VOID;
  run_first_pass(left);
  if (right != nullptr) run_first_pass(right);
  if (loop_field1 != nullptr) run_first_pass(loop_field1);
  // Set even when the protected statements contain no call, because the exception frame itself
  // relies on the runtime.
  note_routine_flag(pi_do_call);
  note_routine_flag(pi_uses_exceptions);
  reserve_jmp_buf_space();
  return nullptr;
}

// Empty protected statements cannot raise, so neither the handlers nor the else part could ever
// run and the whole node goes.
tnode* ttryexceptnode::try_simplify(bool) {
  if (is_empty_code_tree(left)) return tnothingnode_impl->create(ctor_node_create{});
  return nullptr;
}

void ttryexceptnode::reserve_jmp_buf_space() { reserve_jump_buffers(2); }

tnode* ttryexceptnode::create_blank() const { return new ttryexceptnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// ttryfinallynode

ttryfinallynode::ttryfinallynode(ctor_node_create, tnode* protected_part, tnode* finally_part)
    : ttertiarynode(ctor_node_create{}, tryfinallyn, protected_part, finally_part, nullptr) {}
ttryfinallynode::ttryfinallynode(ctor_node_create_implicit, tnode* protected_part,
                                 tnode* finally_part)
    : ttryfinallynode(ctor_node_create{}, protected_part, finally_part) {
  implicit_frame = true;
}
ttryfinallynode::ttryfinallynode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : ttertiarynode(ctor_node_load{}, kind, file) {}
ttryfinallynode::ttryfinallynode(ctor_node_blank) : ttertiarynode(ctor_node_blank{}) {}

tnode* ttryfinallynode::check_types() {
  resultdef = void_def;
  for (tnode** part : {&left, &right, &third}) {
    if (*part == nullptr) continue;
    run_type_check(*part);
    // The parts are statements, yet they get the same variable state pass as operands; absent
    // parts were skipped above.
    set_variable_state(*part, vs_readwritten, tvarstateflags{vsf_must_be_valid});
  }
  return nullptr;
}

tnode* ttryfinallynode::first_pass() {
  expectloc = LOC_VOID;
  run_first_pass(left);
  if (right != nullptr) run_first_pass(right);
  if (third != nullptr) run_first_pass(third);
  note_routine_flag(pi_do_call);
  // A frame added by the compiler does not count as exception use by the routine; one written by
  // the user does.
  if (!implicit_frame) note_routine_flag(pi_uses_exceptions);
  reserve_jmp_buf_space();
  return nullptr;
}

tnode* ttryfinallynode::try_simplify(bool) {
  if (is_empty_code_tree(left)) {
    // The finally part runs in any case, so it can stand alone when nothing is protected. It is
    // taken out of the node before the node is freed; a missing one becomes a nothing node.
    tnode* finally_part = take_right();
    return finally_part != nullptr ? finally_part : tnothingnode_impl->create(ctor_node_create{});
  }
  // All three conditions matter: a third tree still has work on the exceptional path, and an
  // implicit frame is kept even with empty finally statements.
  if (is_empty_code_tree(right) && third == nullptr && !implicit_frame) return take_left();
  return nullptr;
}

tnode* ttryfinallynode::clone() const {
  auto* copy = static_cast<ttryfinallynode*>(ttertiarynode::clone());
  // The inherited clone knows nothing of this field; without the line a copied implicit frame
  // would turn into a user frame and could be simplified away.
  copy->implicit_frame = implicit_frame;
  return copy;
}

void ttryfinallynode::dump_data(std::ostream& out) const {
  out << tree_indent << "implicit_frame = " << (implicit_frame ? "true" : "false") << '\n';
  ttertiarynode::dump_data(out);
}

void ttryfinallynode::reserve_jmp_buf_space() { reserve_jump_buffers(1); }

tnode* ttryfinallynode::create_blank() const { return new ttryfinallynode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tonnode

tonnode::tonnode(ctor_node_create, tnode* next_handler, tnode* statement)
    : tbinarynode(ctor_node_create{}, onn, next_handler, statement) {}
tonnode::tonnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {}
tonnode::tonnode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

tonnode::~tonnode() {
  // Drops one reference only, so clones that share the table keep it alive. The exception class is
  // not owned and stays untouched.
  if (exception_symtable != nullptr) exception_symtable->release();
}

tnode* tonnode::check_types() {
  resultdef = void_def;
  if (!is_class_type(exception_class))
    emit_message_guarded_1arg(msg_type_class_type_expected_but_got,
                              type_name_of(exception_class));
  // Checking goes on after a wrong class, so errors in later handlers and in this handler's
  // statement are still found. Each handler checks the next: a chain of three recurses three deep.
  if (left != nullptr) run_type_check(left);
  if (right != nullptr) run_type_check(right);
  return nullptr;
}

tnode* tonnode::first_pass() {
  note_routine_flag(pi_do_call);
  expectloc = LOC_VOID;
  if (left != nullptr) run_first_pass(left);
  if (right != nullptr) run_first_pass(right);
  return nullptr;
}

bool tonnode::fields_equal(const tnode*) const { return false; }

tnode* tonnode::clone() const {
  auto* copy = static_cast<tonnode*>(tbinarynode::clone());
  // Every clone takes its own reference, which its destructor gives back. Copying the bare pointer
  // would release the table once too often.
  copy->exception_symtable = exception_symtable != nullptr ? exception_symtable->share() : nullptr;
  copy->exception_class = exception_class;
  return copy;
}

tnode* tonnode::create_blank() const { return new tonnode(ctor_node_blank{}); }

namespace {
const TClassOf<traisenode, traisenodeclass> traisenode_class;
const TClassOf<ttryexceptnode, ttryexceptnodeclass> ttryexceptnode_class;
const TClassOf<ttryfinallynode, ttryfinallynodeclass> ttryfinallynode_class;
const TClassOf<tonnode, tonnodeclass> tonnode_class;
}  // namespace

const traisenodeclass* traisenode_impl = &traisenode_class;
const ttryexceptnodeclass* ttryexceptnode_impl = &ttryexceptnode_class;
const ttryfinallynodeclass* ttryfinallynode_impl = &ttryfinallynode_class;
const tonnodeclass* tonnode_impl = &tonnode_class;

// The table receives the values the pointers have at the time of this call; a pointer changed
// afterwards is not picked up.
void register_nflw_exception_node_classes() {
  node_class_table[raisen] = traisenode_impl;
  node_class_table[tryexceptn] = ttryexceptnode_impl;
  node_class_table[tryfinallyn] = ttryfinallynode_impl;
  node_class_table[onn] = tonnode_impl;
}
