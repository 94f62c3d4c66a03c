// Calls and their arguments: the node classes, their construction, their
// unit-file form, copies, comparison and dumps, and the type check and
// first pass of an argument chain.  The call's own type check keeps what
// its creators gave it until overload resolution exists; its first pass
// is in ncal_pass.cpp.

#include "nodes/ncal.h"

#include <ostream>

#include "base/comphook.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncon.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pgenutil.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

// ---------------------------------------------------------------------------
// Arguments

tcallparanode::tcallparanode(ctor_node_create, tnode* value, tnode* next)
    : ttertiarynode(ctor_node_create{}, callparan, value, next, nullptr) {
  // An argument has to carry a value, because the later steps read left without a null test. A
  // null next is allowed and ends the chain.
  if (value == nullptr) report_internal_error(ie_callpara_without_value);
  // The value takes over the argument node's position, replacing the one it was built with.
  value->fileposinfo = fileposinfo;
}

// Reads in the order write_to_unit_file writes: the inherited part, one byte of flags, then
// parainit and fparacopyback. The formal parameter and the owning call are not stored;
// tcallnode::resolve_deref_info finds parasym again once the called definition is known.
tcallparanode::tcallparanode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : ttertiarynode(ctor_node_load{}, kind, file) {
  uint8_t bits = 0;
  // The second argument is the index of the last byte, not a length: 0 means one byte here, as 2
  // means three bytes in tcallnode.
  file.read_set_bytes(&bits, 0);
  callparaflags = tcallparaflags::from_bits(bits);
  parainit = load_node_from_unit_file(file);
  fparacopyback = load_node_from_unit_file(file);
}

tcallparanode::tcallparanode(ctor_node_blank) : ttertiarynode(ctor_node_blank{}) {}

// Deletes the two trees this class adds. parasym and owning_call are borrowed pointers and stay
// untouched.
tcallparanode::~tcallparanode() {
  delete parainit;
  delete fparacopyback;
}

// The order here is the file format. A change has to be made in the load constructor as well, or
// the trees after it are read from the wrong place.
void tcallparanode::write_to_unit_file(Tcompilerppufile& file) {
  ttertiarynode::write_to_unit_file(file);
  // The cast keeps the low eight bits, so a flag with a bit number above 7 would be lost in the
  // unit file unless the stored size grows on both sides.
  uint8_t bits = static_cast<uint8_t>(callparaflags.to_bits());
  file.write_set_bytes(&bits, 0);
  write_node_to_unit_file(file, parainit);
  write_node_to_unit_file(file, fparacopyback);
}

void tcallparanode::build_deref_info() {
  ttertiarynode::build_deref_info();
  if (parainit != nullptr) parainit->build_deref_info();
  if (fparacopyback != nullptr) fparacopyback->build_deref_info();
}

void tcallparanode::resolve_deref_info() {
  ttertiarynode::resolve_deref_info();
  if (parainit != nullptr) parainit->resolve_deref_info();
  if (fparacopyback != nullptr) fparacopyback->resolve_deref_info();
}

// Arguments do not take the general route through the passes. The chain is handled as a whole by
// check_list_types and first_pass_of_list, so a general pass that reaches an argument node stops
// with an internal error.
tnode* tcallparanode::first_pass() { report_internal_error(ie_callpara_first_pass); }
tnode* tcallparanode::check_types() { report_internal_error(ie_callpara_check_types); }

// The cast relies on the caller having made sure that other is an argument node too. parasym,
// order_number and owning_call take no part in the comparison.
bool tcallparanode::fields_equal(const tnode* other) const {
  const auto* o = static_cast<const tcallparanode*>(other);
  return ttertiarynode::fields_equal(other) && nodes_equal(parainit, o->parainit) &&
         nodes_equal(fparacopyback, o->fparacopyback) && callparaflags == o->callparaflags;
}

// parasym still points at the symbol of the source, and owning_call is not carried over.
// tcallnode::clone puts both right for a copied call: it sets the back links and gives variable
// arguments their own symbols.
tnode* tcallparanode::clone() const {
  auto* copy = static_cast<tcallparanode*>(ttertiarynode::clone());
  copy->callparaflags = callparaflags;
  copy->order_number = order_number;
  copy->parasym = parasym;
  copy->parainit = parainit != nullptr ? parainit->copy_tree() : nullptr;
  copy->fparacopyback = fparacopyback != nullptr ? fparacopyback->copy_tree() : nullptr;
  return copy;
}

void tcallparanode::dump_tree(std::ostream& out) const {
  // The loop follows the chain itself, so the arguments come out at one indentation level instead
  // of nesting deeper with each link.
  for (const tcallparanode* p = this; p != nullptr; p = p->next()) {
    out << tree_indent << '(';
    p->dump_info(out);
    out << '\n';
    indent_more();
    auto nested = [&out](const char* label, const tnode* tree) {
      if (tree == nullptr) return;
      out << tree_indent << '(' << label << '\n';
      indent_more();
      dump_node(out, tree);
      indent_less();
      out << tree_indent << ")\n";
    };
    nested("parainit =", p->parainit);
    nested("fparacopyback =", p->fparacopyback);
    dump_node(out, p->left);
    out << '\n';
    indent_less();
    out << tree_indent << ")\n";
  }
}

tnode* tcallparanode::create_blank() const { return new tcallparanode(ctor_node_blank{}); }

// The managed value passed to an out parameter is finalised before the
// call: its address goes into a pointer temp, the init statements finalise
// what the temp points at, and the argument becomes the dereferenced temp,
// so that the value is evaluated once.
void tcallparanode::finalize_managed_out_argument(tdef* value_type) {
  // Formals other than out parameters, and values whose type needs no finalisation, are left as
  // they are. Before the formal is known nothing can be decided, so a null parasym also returns.
  if (parasym == nullptr || parasym->var_kind != vs_out || value_type == nullptr ||
      !value_type->needs_init_final())
    return;
  // For an open array the element type decides: an array of plain integers needs no finalisation,
  // an array of reference-counted strings does.
  const bool open_array = resultdef != nullptr && def_is_open_array(resultdef);
  if (open_array && !static_cast<tarraydef*>(resultdef)->element_def->needs_init_final()) return;
  // This check and the next one come before the tree is changed, so a failure does not leave an
  // argument that is half rewritten.
  if (owning_call == nullptr) report_internal_error(ie_callpara_out_finalisation_without_call);
  if (open_array && third == nullptr)
    report_internal_error(ie_callpara_out_open_array_without_high);
  // A dynamic array passed to an open array is finalised as the open array.
  if (def_is_open_array(parasym->var_type) && def_is_dynamic_array(value_type)) {
    // The type is changed on the value node itself and in value_type, so that the address taken
    // below and the pointer temp agree on the open array type.
    left->resultdef = resultdef;
    value_type = resultdef;
  }
  // The temp holds a pointer to the value, not the value. It is persistent because it is read in
  // the init statements and again in the argument, and it lives until the cleanup statement added
  // at the end deletes it.
  tpointerdef* pointer_type = tpointerdef::get_shared(value_type);
  auto* temp = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
      ctor_node_create{}, pointer_type, static_cast<int32_t>(pointer_type->byte_size()),
      tt_persistent, true));
  // Builds a new tree on each call. The finalisation and the argument both need a dereference, and
  // one tree cannot have two owners.
  auto dereferenced_temp = [temp]() {
    return tderefnode_impl->create(ctor_node_create{},
                                   ttemprefnode_impl->create(ctor_node_create{}, temp));
  };
  // The order matters: the temp has to be created before the address is stored in it, and the
  // address has to be stored before the finalisation reads it. add_init_statement also runs the
  // first pass on a statement at once, so the creation has to be the first one seen.
  owning_call->add_init_statement(temp);
  owning_call->add_init_statement(tassignmentnode_impl->create(
      ctor_node_create{}, ttemprefnode_impl->create(ctor_node_create{}, temp),
      taddrnode_impl->create(ctor_node_create_internal{}, left)));
  // The address node now owns the old value. Clearing left keeps the two from sharing it until the
  // dereferenced temp takes its place.
  left = nullptr;
  tnode* finalisation = nullptr;
  if (open_array) {
    tdef* element = static_cast<tarraydef*>(resultdef)->element_def;
    tnode* address = ttypeconvnode_impl->create(
        ctor_node_create_internal{},
        taddrnode_impl->create(ctor_node_create_internal{}, dereferenced_temp()), void_pointer);
    tnode* information = taddrnode_impl->create(
        ctor_node_create_internal{},
        trttinode_impl->create(ctor_node_create{}, element, initrtti, rdt_normal));
    // third holds the highest index, so the element count is one more: a high bound of 4 gives 5
    // elements. It is copied because the argument itself still needs it.
    tnode* count = taddnode_impl->create(
        ctor_node_create{}, addn, third->copy_tree(),
        tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(1), size_sint_def,
                                   false));
    // The chain holds the last argument first.
    tnode* arguments = tcallparanode_impl->create(
        ctor_node_create{}, count,
        tcallparanode_impl->create(
            ctor_node_create{}, information,
            tcallparanode_impl->create(ctor_node_create{}, address, nullptr)));
    // Written in source order the helper receives the address, the element's type information and
    // the count.
    finalisation = tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                          "zek_finalize_array", arguments);
  } else {
    finalisation = node_utilities_class->make_finalise_node(dereferenced_temp());
  }
  owning_call->add_init_statement(finalisation);
  left = dereferenced_temp();
  // The chain has had its type check by now, so the new value needs its own before the first pass
  // reads its type.
  run_type_check(left);
  owning_call->add_cleanup_statement(
      ttempdeletenode_impl->create(ctor_node_create{}, temp));
}

void tcallparanode::check_list_types() {
  // The end of the chain (the first argument written) first.
  if (right != nullptr) next()->check_list_types();
  // parainit goes before the value, in the order in which first_pass_of_list takes them.
  if (parainit != nullptr) run_type_check(parainit);
  run_type_check(left);
  if (third != nullptr) run_type_check(third);
  if (fparacopyback != nullptr) run_type_check(fparacopyback);
  // The argument takes the type of its value, or the error type once an error was shown.
  // finalize_managed_out_argument later reads this type to recognise an open array.
  resultdef = error_already_shown ? error_type : left->resultdef;
  if (def_is_currency(resultdef)) flags.include(nf_is_currency);
}

// Like the type check, this starts at the end of the chain. A value without a type is checked
// first, and that check covers the rest of the chain from this link on.
void tcallparanode::first_pass_of_list() {
  if (right != nullptr) next()->first_pass_of_list();
  if (left->resultdef == nullptr) check_list_types();
  // Wider than needed for the finalisation, which itself returns for anything but an out
  // parameter. An argument whose value is a nothing node has no address to take and is left out.
  if (parasym != nullptr &&
      (parasym->var_kind == vs_var || parasym->var_kind == vs_out ||
       parasym->var_kind == vs_constref) &&
      left->nodetype != nothingn)
    finalize_managed_out_argument(left->resultdef);
  if (parainit != nullptr) run_first_pass(parainit);
  run_first_pass(left);
  if (fparacopyback != nullptr) run_first_pass(fparacopyback);
  if (third != nullptr) run_first_pass(third);
  // Read after the value's first pass, since that pass may set the location or replace the node.
  expectloc = left->expectloc;
}

// Answers false in two cases: a conversion that turns a managed value into an unmanaged one, such
// as a reference-counted string into a plain pointer, and a dereference of a constant or nil
// pointer. Other values give true.
bool tcallparanode::is_safe_for_inlining() const {
  const tnode* node = left;
  while (node != nullptr && node->nodetype == typeconvn) {
    const tnode* operand = static_cast<const ttypeconvnode*>(node)->left;
    // The walk goes from the outermost conversion inwards and compares each conversion's type with
    // that of its operand, so a managed value is also found under several conversions. A missing
    // type on either side does not count.
    if (node->resultdef != nullptr && !node->resultdef->needs_init_final() &&
        operand != nullptr && operand->resultdef != nullptr &&
        operand->resultdef->needs_init_final())
      return false;
    node = operand;
  }
  if (node == nullptr || node->nodetype != derefn) return true;
  const tnode* target = static_cast<const tunarynode*>(node)->left;
  // Conversions between the dereference and its pointer are skipped, so that a typed view of a
  // constant address is still recognised as one.
  while (target != nullptr && target->nodetype == typeconvn)
    target = static_cast<const tunarynode*>(target)->left;
  return target == nullptr || (target->nodetype != pointerconstn && target->nodetype != niln);
}

namespace {
// Looks for a call that passes parameters in memory on the caller's side, going depth first and
// stopping at the first one. A call whose definition is not known yet does not count itself, but
// its arguments are still searched.
bool subtree_has_memory_parameter_call(const tnode* node) {
  if (node == nullptr) return false;
  if (node->nodetype == calln) {
    const auto* call = static_cast<const tcallnode*>(node);
    if (call->called_procdef != nullptr && call->called_procdef->has_memory_params(callerside))
      return true;
  }
  // The child count tells which casts are valid: from one child on there is a left, from two a
  // right, from three a third. Trees outside these slots, such as a call's init block, are not
  // searched.
  const int32_t children = node->structural_child_count();
  if (children >= 1 && subtree_has_memory_parameter_call(static_cast<const tunarynode*>(node)->left))
    return true;
  if (children >= 2 &&
      subtree_has_memory_parameter_call(static_cast<const tbinarynode*>(node)->right))
    return true;
  return children >= 3 &&
         subtree_has_memory_parameter_call(static_cast<const ttertiarynode*>(node)->third);
}
}  // namespace

bool tcallparanode::contains_memory_parameter_call() const {
  return subtree_has_memory_parameter_call(left);
}

// Keeps the answer so that the tree need not be searched again. It describes left as it is now;
// after left is changed this has to be called again.
void tcallparanode::cache_memory_parameter_call() {
  contains_memory_parameter_call_cached = contains_memory_parameter_call();
}

// The pointer back to the call is borrowed. Null is accepted and detaches the argument.
void tcallparanode::set_call_node(tcallnode* call) {
  if (call != nullptr && call->nodetype != calln)
    report_internal_error(ie_callpara_owner_not_call);
  owning_call = call;
}

// Reverses the chain in place by turning the links round; no node is created or freed. A chain c,
// b, a becomes a, b, c and the result is 3; an empty chain stays null and gives 0. Order numbers
// are not changed.
int32_t invert_parameter_order(tnode*& chain) {
  int32_t count = 0;
  tnode* reversed = nullptr;
  tnode* node = chain;
  while (node != nullptr) {
    auto* parameter = static_cast<tcallparanode*>(node);
    tnode* following = parameter->right;
    parameter->right = reversed;
    reversed = parameter;
    node = following;
    ++count;
  }
  chain = reversed;
  return count;
}

// ---------------------------------------------------------------------------
// Calls

namespace {

// The routine symbol of a runtime helper: the name as given, and while the
// system unit itself is compiled its upper-case form too.  Fatal 6046 when
// neither names a routine.
tprocsym* find_compiler_routine(const std::string& name, TSymtable*& table) {
  // Has to come first, because the lookup below goes straight to the system unit's symbol table.
  require_system_unit();
  tsym* sym = system_unit_symtable->find_symbol(name);
  if (sym == nullptr && active_settings.module_switch_set.contains(cs_compilesystem))
    sym = system_unit_symtable->find_symbol(upper_string(name));
  if (sym == nullptr || sym->kind != procsym)
    emit_message_1arg(msg_cg_unknown_compilerproc_check_if_you_use, name);
  // The message is fatal; a recorder that returns still gets no call.
  if (sym == nullptr || sym->kind != procsym) throw ECompilerAbort();
  table = sym->owner;
  return static_cast<tprocsym*>(sym);
}

// The name is tried as given, without the upper-case second attempt of find_compiler_routine. The
// table comes from the lookup itself, and the message names the routine as unit.name.
tprocsym* find_unit_routine(const std::string& unit_name, const std::string& name,
                            TSymtable*& table) {
  tsym* sym = nullptr;
  table = nullptr;
  if (!lookup_symbol_in_named_unit(unit_name, name, sym, table) || sym == nullptr ||
      sym->kind != procsym)
    emit_message_1arg(msg_cg_unknown_compilerproc_check_if_you_use, unit_name + "." + name);
  if (sym == nullptr || sym->kind != procsym) throw ECompilerAbort();
  return static_cast<tprocsym*>(sym);
}

// A forced result type must travel the way the routine's declared result
// does (through a hidden parameter or as a value), or the caller and the
// callee disagree about where the result is.  The first overload stands
// for the routine; a routine without overloads is not checked.
void check_forced_result_passing(const tprocsym* sym, const tdef* forced, int32_t error) {
  if (sym == nullptr || forced == nullptr || sym->overloads.count() == 0) return;
  const tprocdef* first = sym->overloads.item_at(0);
  if (first == nullptr || first->return_def == nullptr) return;
  // Both questions use the same routine, so the answers can differ only through the type. A forced
  // record that needs a hidden parameter, for a routine declared to return an integer in a
  // register, ends in the internal error.
  if (parameter_manager->result_via_hidden_parameter(forced, first) !=
      parameter_manager->result_via_hidden_parameter(first->return_def, first))
    report_internal_error(error);
}

// The method of the type-checked instance (of the class a class reference
// refers to) by name, without a visibility check; internal error 2011062806
// when it is missing or not a routine.
tprocsym* find_method_by_name(tnode*& instance, const std::string& name, TSymtable*& table) {
  // The member lookup needs the type of the instance. The instance is passed by reference because
  // the type check may put another node in its place.
  run_type_check(instance);
  tdef* type = instance->resultdef;
  if (type != nullptr && type->kind == classrefdef)
    type = static_cast<tclassrefdef*>(type)->pointed_def;
  tsym* sym = type != nullptr ? lookup_struct_member(type, name) : nullptr;
  if (sym == nullptr || sym->kind != procsym) report_internal_error(ie_call_method_by_name_missing);
  table = sym->owner;
  return static_cast<tprocsym*>(sym);
}

// The six trees stored before the inherited part, read before the base
// classes read theirs.
struct tcallprefix {
  tnode* trees[6] = {};
};

// The trees are returned as plain pointers; the load constructor stores them in its fields and so
// becomes their owner. Their positions in the array follow the order in
// tcallnode::write_to_unit_file.
tcallprefix read_call_prefix(Tcompilerppufile& file) {
  tcallprefix prefix;
  for (tnode*& tree : prefix.trees) tree = load_node_from_unit_file(file);
  return prefix;
}

}  // namespace

tcallnode::tcallnode(ctor_node_create, tnode* parameters, tprocsym* sym, TSymtable* table,
                     tnode* method_pointer, const tcallnodeflags& call_flags)
    : tbinarynode(ctor_node_create{}, calln, parameters, nullptr),
      called_procsym(sym),
      procsym_table(table),
      methodpointer(method_pointer),
      callflags(call_flags) {
  // A new call counts as having its result used. Code that drops the result has to take the flag
  // away.
  callflags.include(cnf_return_value_used);
  // The destructor call of a constructor's failure handler passes the
  // constructor's own class-table value on.
  if (current_struct_def != nullptr && method_pointer != nullptr && current_procinfo != nullptr &&
      current_procinfo->procdef != nullptr &&
      current_procinfo->procdef->proc_type == potype_constructor &&
      callflags.contains(cnf_create_failed) && current_struct_def->kind == objectdef) {
    const tobjecttyp kind = static_cast<tobjectdef*>(current_struct_def)->object_kind;
    if (kind == odt_object) {
      call_vmt_node = make_vmt_load();
    } else if (kind == odt_class) {
      // In a class the value lies in a local variable that is looked up by its internal name. A
      // constructor without that local is an internal error, since the call could not be told
      // which value to pass on.
      tsym* local = nullptr;
      TSymtable* local_table = nullptr;
      if (!lookup_symbol(TSymtable::make_key("$vmt_afterconstruction_local"), local, local_table) ||
          local == nullptr)
        report_internal_error(ie_call_afterconstruction_missing);
      call_vmt_node = tloadnode_impl->create(ctor_node_create{}, local, local_table);
    }
  }
}

tcallnode::tcallnode(ctor_node_create, tnode* parameters, tprocsym* sym, TSymtable* table,
                     tnode* method_pointer, const tcallnodeflags& call_flags,
                     tspecializationcontext* context)
    : tcallnode(ctor_node_create{}, parameters, sym, table, method_pointer, call_flags) {
  // The call owns the context from here on: the destructor deletes it, and clone makes a separate
  // copy.
  spec_context = context;
}

tcallnode::tcallnode(ctor_node_create_indirect_call, tnode* parameters, tnode* procvar)
    : tcallnode(ctor_node_create{}, parameters, nullptr, nullptr, nullptr, tcallnodeflags{}) {
  // An indirect call has no routine symbol; the expression that yields the routine stands in
  // right, which the constructors for named routines leave null.
  right = procvar;
}

tcallnode::tcallnode(ctor_node_create_compiler_routine_call, const std::string& name,
                     tnode* parameters)
    : tbinarynode(ctor_node_create{}, calln, parameters, nullptr) {
  // The lookup also fills procsym_table, so symbol and table stay together.
  called_procsym = find_compiler_routine(name, procsym_table);
  callflags.include(cnf_return_value_used);
}

tcallnode::tcallnode(ctor_node_create_builtin_helper_call, int32_t builtin,
                     const std::string& name, tnode* parameters)
    : tcallnode(ctor_node_create_compiler_routine_call{}, name, parameters) {
  intrinsiccode = builtin;
}

tcallnode::tcallnode(ctor_node_create_compiler_routine_call_with_result, const std::string& name,
                     tnode* parameters, tnode* result)
    : tcallnode(ctor_node_create_compiler_routine_call{}, name, parameters) {
  // The tree becomes part of the call and is deleted, copied and stored with it.
  funcretnode = result;
}

tcallnode::tcallnode(ctor_node_create_compiler_routine_call_typed, const std::string& name,
                     tnode* parameters, tdef* result_type)
    : tcallnode(ctor_node_create_compiler_routine_call{}, name, parameters) {
  // Checked before the type is stored. result_typedef counts only together with cnf_typedefset, so
  // the two have to be set together.
  check_forced_result_passing(called_procsym, result_type, ie_call_forced_result_passing_helper);
  result_typedef = result_type;
  callflags.include(cnf_typedefset);
}

tcallnode::tcallnode(ctor_node_create_unit_routine_call, const std::string& unit_name,
                     const std::string& name, tnode* parameters)
    : tbinarynode(ctor_node_create{}, calln, parameters, nullptr) {
  called_procsym = find_unit_routine(unit_name, name, procsym_table);
  callflags.include(cnf_return_value_used);
}

tcallnode::tcallnode(ctor_node_create_unit_routine_call_typed, const std::string& unit_name,
                     const std::string& name, tnode* parameters, tdef* result_type)
    : tcallnode(ctor_node_create_unit_routine_call{}, unit_name, name, parameters) {
  check_forced_result_passing(called_procsym, result_type, ie_call_forced_result_passing_unit);
  result_typedef = result_type;
  callflags.include(cnf_typedefset);
}

tcallnode::tcallnode(ctor_node_create_method_call_by_name, tnode* instance,
                     const std::string& name, tnode* parameters)
    : tbinarynode(ctor_node_create{}, calln, parameters, nullptr) {
  // The instance is taken over, also when the method is missing.
  try {
    called_procsym = find_method_by_name(instance, name, procsym_table);
  } catch (...) {
    // A constructor that throws does not run its own class's destructor, and methodpointer is not
    // set yet, so the instance has to be deleted by hand.
    delete instance;
    throw;
  }
  methodpointer = instance;
  callflags.include(cnf_return_value_used);
}

tcallnode::tcallnode(ctor_node_create_method_call_by_name_typed, tnode* instance,
                     const std::string& name, tnode* parameters, tdef* result_type)
    : tcallnode(ctor_node_create_method_call_by_name{}, instance, name, parameters) {
  // This form does not compare the way the two results are passed, so the caller has to give a
  // type that travels like the method's declared result.
  result_typedef = result_type;
  callflags.include(cnf_typedefset);
}

tcallnode::tcallnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinarynode(ctor_node_blank{}) {
  // The six trees come before the inherited part: read them, then read
  // the inherited part into a loaded node and take its fields over.
  tcallprefix prefix = read_call_prefix(file);
  callinitblock = prefix.trees[0];
  methodpointer = prefix.trees[1];
  call_self_node = prefix.trees[2];
  call_vmt_node = prefix.trees[3];
  callcleanupblock = prefix.trees[4];
  funcretnode = prefix.trees[5];
  // A local node that reads the inherited part from the file. It dies at the end of this
  // constructor, so what it read has to be moved or copied out below.
  tbinarynode common(ctor_node_load{}, kind, file);
  nodetype = common.nodetype;
  block_type = common.block_type;
  fileposinfo = common.fileposinfo;
  localswitches = common.localswitches;
  verbosity = common.verbosity;
  resultdef_ref = common.resultdef_ref;
  flags = common.flags;
  expectloc = common.expectloc;
  location = common.location;
  // The take calls hand over ownership; plain copies of the pointers would be deleted together
  // with the local node.
  left = common.take_left();
  right = common.take_right();
  // These are file references, not usable pointers. called_procsym and called_procdef become valid
  // in resolve_deref_info.
  called_procsym_ref = file.read_deref();
  called_procdef_ref = file.read_deref();
  uint8_t bits[3] = {};
  file.read_set_bytes(bits, 2);
  // The lowest byte comes first: flag 17 is found in the third byte as bit 1, since 17 - 16 = 1.
  callflags = tcallnodeflags::from_bits(uint64_t{bits[0]} | uint64_t{bits[1]} << 8 |
                                        uint64_t{bits[2]} << 16);
  intrinsiccode = file.read_word();
}

tcallnode::tcallnode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

// Deletes the trees and the specialisation context. Symbols, definitions and the symbol table
// belong to others, so their pointers are just dropped.
tcallnode::~tcallnode() {
  delete inline_locals;
  delete inline_init_statements;
  delete inline_cleanup_statements;
  delete methodpointer;
  delete callinitblock;
  delete callcleanupblock;
  delete funcretnode;
  delete call_self_node;
  delete call_vmt_node;
  delete vmt_entry;
  delete spec_context;
}

// The six trees go before the inherited part, and the load constructor depends on this order. The
// symbol and the definition are written from their references, so build_deref_info has to run
// first.
void tcallnode::write_to_unit_file(Tcompilerppufile& file) {
  write_node_to_unit_file(file, callinitblock);
  write_node_to_unit_file(file, methodpointer);
  write_node_to_unit_file(file, call_self_node);
  write_node_to_unit_file(file, call_vmt_node);
  write_node_to_unit_file(file, callcleanupblock);
  write_node_to_unit_file(file, funcretnode);
  tbinarynode::write_to_unit_file(file);
  file.write_deref(called_procsym_ref);
  file.write_deref(called_procdef_ref);
  const uint64_t all = callflags.to_bits();
  const uint8_t bits[3] = {static_cast<uint8_t>(all), static_cast<uint8_t>(all >> 8),
                           static_cast<uint8_t>(all >> 16)};
  file.write_set_bytes(bits, 2);
  // Stored as a 16-bit word, so an intrinsic code has to stay below 65536 to come back unchanged.
  file.write_word(static_cast<uint16_t>(intrinsiccode));
}

// Turns the pointers to symbol and definition into references that can be written, then does the
// same in the call's extra trees.
void tcallnode::build_deref_info() {
  tbinarynode::build_deref_info();
  called_procsym_ref.encode_symbol(called_procsym);
  called_procdef_ref.encode_definition(called_procdef);
  for (tnode* child : {methodpointer, call_self_node, call_vmt_node, callinitblock,
                       callcleanupblock, funcretnode})
    if (child != nullptr) child->build_deref_info();
}

void tcallnode::resolve_deref_info() {
  tbinarynode::resolve_deref_info();
  called_procsym = static_cast<tprocsym*>(called_procsym_ref.resolve_symbol());
  called_procdef = static_cast<tabstractprocdef*>(called_procdef_ref.resolve_definition());
  // The table is not stored; it is found again as the owner of the symbol. A call without a symbol
  // gets no table.
  procsym_table = called_procsym != nullptr ? called_procsym->owner : nullptr;
  for (tnode* child : {methodpointer, call_self_node, call_vmt_node, callinitblock,
                       callcleanupblock, funcretnode})
    if (child != nullptr) child->resolve_deref_info();
  // Without a called definition there are no formals to match, so the arguments keep a parasym
  // that is not set.
  if (called_procdef == nullptr || called_procdef->para_list == nullptr) return;
  // The formal parameters again: the chain holds the last one first.
  auto* parameter = static_cast<tcallparanode*>(left);
  // Variable arguments follow the declared ones in the source and therefore stand at the head of
  // the chain. They have no formal and are skipped.
  while (parameter != nullptr && parameter->callparaflags.contains(cpf_varargs_para))
    parameter = parameter->next();
  const tparalist& formals = *called_procdef->para_list;
  // Formals are taken from the last to the first, in step with the chain. With formals a and b and
  // extra arguments x and y, the chain is y, x, b, a: y and x are skipped, then b gets formal 1
  // and a formal 0. An argument too few or too many is an internal error.
  for (int32_t i = formals.count() - 1; i >= 0; --i) {
    if (parameter == nullptr) report_internal_error(ie_call_chain_too_short);
    parameter->parasym = formals.item_at(i);
    parameter = parameter->next();
  }
  if (parameter != nullptr) report_internal_error(ie_call_chain_too_long);
}

bool tcallnode::fields_equal(const tnode* other) const {
  const auto* o = static_cast<const tcallnode*>(other);
  if (!tbinarynode::fields_equal(other) || called_procsym != o->called_procsym ||
      called_procdef != o->called_procdef || !nodes_equal(methodpointer, o->methodpointer))
    return false;
  // Two calls of the same routine still differ when one has a forced result type and the other has
  // not. The types themselves are compared only when both are forced, as result_typedef means
  // nothing otherwise.
  const bool typed = callflags.contains(cnf_typedefset);
  if (typed != o->callflags.contains(cnf_typedefset)) return false;
  return !typed || types_are_equal(result_typedef, o->result_typedef);
}

tnode* tcallnode::clone() const {
  auto deep = [](const tnode* tree) { return tree != nullptr ? tree->copy_tree() : nullptr; };
  // The temps that the initialisation creates (a function result's among
  // them) are copied before the arguments and the result that refer to
  // them, so that the copied references find the copied temps.
  std::unique_ptr<tnode> init_copy(deep(callinitblock));
  auto* copy = static_cast<tcallnode*>(tbinarynode::clone());
  // The unique pointer owned the copy while the base class was copying; from here the new call
  // does.
  copy->callinitblock = init_copy.release();
  copy->called_procsym = called_procsym;
  copy->procsym_table = procsym_table;
  copy->called_procdef = called_procdef;
  copy->result_typedef = result_typedef;
  copy->callflags = callflags;
  copy->pushed_para_size = pushed_para_size;
  copy->intrinsiccode = intrinsiccode;
  copy->forced_procdef = forced_procdef;
  copy->para_count = para_count;
  // A separate copy, because both calls delete their context.
  copy->spec_context = spec_context != nullptr ? spec_context->copy() : nullptr;
  // A copy stands as deep inside expanded bodies as the call it copies, so
  // that copying cannot lift the inlining size limit.
  copy->inline_depth = inline_depth;
  copy->methodpointer = deep(methodpointer);
  copy->call_self_node = deep(call_self_node);
  copy->call_vmt_node = deep(call_vmt_node);
  copy->vmt_entry = deep(vmt_entry);
  copy->callcleanupblock = deep(callcleanupblock);
  copy->funcretnode = deep(funcretnode);
  // The copied arguments have no owning call yet, and the finalisation of an out argument stops
  // with an internal error without one.
  copy->set_para_back_links(copy);
  if (varargs_paras != nullptr) {
    // The copy owns its own parameter symbols of the variable arguments.
    copy->varargs_paras = std::make_unique<tvarargsparalist>();
    for (const auto& old : *varargs_paras) {
      auto duplicate = std::make_unique<tparavarsym>(old->real_name, old->param_number,
                                                     old->var_kind, old->var_type, tvaroptions{});
      // The copied arguments still point at the old symbols. Those that use this one are moved to
      // the duplicate, while arguments for declared parameters go on sharing the routine's own
      // symbols.
      for (auto* p = static_cast<tcallparanode*>(copy->left); p != nullptr; p = p->next())
        if (p->parasym == old.get()) p->parasym = duplicate.get();
      // Moving the unique pointer does not move the symbol, so the pointers set above stay valid.
      copy->varargs_paras->push_back(std::move(duplicate));
    }
  }
  return copy;
}

void tcallnode::dump_data(std::ostream& out) const {
  out << tree_indent << "proc = ";
  // Before overload resolution, or for a definition that is no plain routine, the symbol's name is
  // printed; an indirect call without a symbol shows <nil>.
  if (called_procdef != nullptr && called_procdef->kind == procdef)
    // The internal names tell specialisations apart.
    out << static_cast<const tprocdef*>(called_procdef)
               ->full_name_with(tprocnameoptions{pno_showhidden});
  else if (called_procsym != nullptr)
    out << called_procsym->real_name;
  else
    out << "<nil>";
  out << '\n';
  if (intrinsiccode != 0) out << tree_indent << "intrinsiccode = " << intrinsiccode << '\n';
  const std::pair<const char*, const tnode*> items[] = {
      {"methodpointer =", methodpointer}, {"funcretnode =", funcretnode},
      {"vmt_entry =", vmt_entry},         {"call_self_node =", call_self_node},
      {"call_vmt_node =", call_vmt_node}, {"callinitblock =", callinitblock},
      {"callcleanupblock =", callcleanupblock}, {"right =", right},
      {"left =", left}};
  for (const auto& [label, tree] : items) {
    if (tree == nullptr) continue;
    out << tree_indent << label << '\n';
    dump_node(out, tree);
  }
}

tnode* tcallnode::create_blank() const { return new tcallnode(ctor_node_blank{}); }

void tcallnode::set_para_back_links(tcallnode* call) {
  for (auto* p = static_cast<tcallparanode*>(left); p != nullptr; p = p->next())
    p->set_call_node(call);
}

// Counts what the source has to supply. Hidden parameters and those with a default value are left
// out, while an argument without a formal counts. With formals a, b = 2 and a hidden one, the
// result is 1.
int32_t tcallnode::para_count_without_defaults() const {
  int32_t count = 0;
  for (auto* p = static_cast<const tcallparanode*>(left); p != nullptr; p = p->next())
    if (p->parasym == nullptr ||
        (!p->parasym->var_options.contains(vo_is_hidden_para) &&
         p->parasym->default_value == nullptr))
      ++count;
  return count;
}

// An order number of -1 means that the argument has not been given one, and its place in the chain
// counts instead. With order numbers 2, 0, 1 along the chain, n = 0 finds the second link. Null is
// returned when nothing matches.
tcallparanode* tcallnode::para_by_order(int32_t n) const {
  int32_t position = 0;
  for (auto* p = static_cast<tcallparanode*>(left); p != nullptr; p = p->next(), ++position)
    if (p->order_number == n || (p->order_number == -1 && position == n)) return p;
  return nullptr;
}

// Takes over the statement and runs its first pass at once, so the caller must not use it
// afterwards. A null statement is ignored, and the block is created with the first real one.
void tcallnode::add_statement_to(tnode*& block, tnode* statement, bool cleanup) {
  if (statement == nullptr) return;
  if (block == nullptr) {
    tstatementnode* last = nullptr;
    tblocknode* made = create_internal_block(last);
    // The new block's statement holds a nothing node in place of one.
    delete last->left;
    last->left = statement;
    block = made;
    run_first_pass(block);
    return;
  }
  auto* as_block = static_cast<tblocknode*>(block);
  tstatementnode* last = last_statement_of_block(as_block);
  // Two ways of finding the last statement have to agree. If they do not, a cleanup statement
  // would be appended at a place other than the end of the list.
  if (cleanup && last != nullptr && last_statement_of_block_list(as_block->left) != last)
    report_internal_error(ie_call_cleanup_chain_broken);
  // The block exists but holds no statement: whatever stands in left is replaced by a fresh
  // one-statement list.
  if (last == nullptr) {
    block->expectloc = LOC_VOID;
    delete as_block->left;
    as_block->left = tstatementnode_impl->create(ctor_node_create{}, statement, nullptr);
    run_first_pass(as_block->left);
    return;
  }
  // Moves last on to the statement just added. Earlier statements had their first pass when they
  // were added, so just the new one is passed here.
  append_statement(last, statement);
  tnode* appended = last;
  run_first_pass(appended);
  // The block's location follows its last statement, which may have changed with this addition.
  block->expectloc = appended->expectloc;
}

// Statements keep the order in which they are added, so one that creates a temp has to be added
// before those that use it.
void tcallnode::add_init_statement(tnode* statement) {
  add_statement_to(callinitblock, statement, false);
}

void tcallnode::add_cleanup_statement(tnode* statement) {
  add_statement_to(callcleanupblock, statement, true);
}

int32_t tcallnode::parameter_count() const {
  int32_t count = 0;
  for (auto* p = static_cast<const tcallparanode*>(left); p != nullptr; p = p->next()) ++count;
  return count;
}

tnode* tcallnode::parameter_value(int32_t index) const {
  // The chain holds the last argument first until the first pass orders it
  // for evaluation; the order numbers keep the positions it had before.
  const int32_t position = parameter_count() - 1 - index;
  if (position < 0) return nullptr;
  tcallparanode* p = para_by_order(position);
  return p != nullptr ? p->left : nullptr;
}

// Empty for a call without a routine symbol, such as one through a procedure variable.
std::string tcallnode::routine_name() const {
  return called_procsym != nullptr ? called_procsym->name() : std::string();
}

namespace {
const TClassOf<tcallparanode, tcallparanodeclass> tcallparanode_class;
const TClassOf<tcallnode, tcallnodeclass> tcallnode_class;
}  // namespace
// Nodes are created through these pointers rather than with new. The pointers are not const, so
// another class object can be put in their place.
const tcallparanodeclass* tcallparanode_impl = &tcallparanode_class;
const tcallnodeclass* tcallnode_impl = &tcallnode_class;

// Copies the pointers' present values into the table. A class object exchanged later is not seen
// there until this runs again.
void register_ncal_node_classes() {
  node_class_table[calln] = tcallnode_impl;
  node_class_table[callparan] = tcallparanode_impl;
}

// Asks nearly the same question as the start of finalize_managed_out_argument, but from the
// value's type alone, without the look at an open array's elements. The argument must be a
// non-null argument node; one without a formal or a checked value gives false.
bool is_managed_out_parameter(const tnode* parameter) {
  const auto* p = static_cast<const tcallparanode*>(parameter);
  return p->parasym != nullptr && p->parasym->var_kind == vs_out &&
         p->left != nullptr && p->left->resultdef != nullptr &&
         p->left->resultdef->needs_init_final();
}

// Hands the walker the slots themselves, not the trees. left and right are not walked here, nor
// are call_self_node and call_vmt_node, so a walk that has to reach those needs another way to
// them.
bool walk_call_node_slots(tnode* call, tnode_walker& walker) {
  auto* c = static_cast<tcallnode*>(call);
  walker.walk_slot(c->callinitblock);
  walker.walk_slot(c->methodpointer);
  walker.walk_slot(c->funcretnode);
  walker.walk_slot(c->vmt_entry);
  walker.walk_slot(c->callcleanupblock);
  return true;
}

// Covers the trees beside the value and the link to the next argument; left and right are not
// walked here.
bool walk_callpara_node_slots(tnode* parameter, tnode_walker& walker) {
  auto* p = static_cast<tcallparanode*>(parameter);
  walker.walk_slot(p->parainit);
  walker.walk_slot(p->fparacopyback);
  walker.walk_slot(p->third);
  return true;
}
