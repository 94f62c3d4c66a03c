// Capturers: the heap object of a routine that holds the variables its
// function references use.  The class derives from TInterfacedObject and
// implements the function-reference interfaces made in the routine; every
// captured variable becomes one of its fields, and every access to such a
// variable (in the routine, its nested routines and the generated methods)
// is rewritten into an access to that field.

#include <string>
#include <vector>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/htypechk.h"
#include "nodes/nutils.h"
#include "parser/pfuncref.h"
#include "parser/psub.h"
#include "parser/ptype.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

namespace {

// These numbers are passed to report_internal_error when an expectation of the capturer code does
// not hold. The number is what identifies the failed check, so the values differ from one another.
// Where a lookup serves both the capturer and its keep-alive reference, there are two numbers, so
// a report also tells which of the two was being looked up.
constexpr int32_t ie_keepalive_missing_at_entry = 2022010701;
constexpr int32_t ie_capturer_missing = 2022010703;
constexpr int32_t ie_capturer_wrong_kind = 2022010704;
constexpr int32_t ie_capturer_not_a_class = 2022010705;
constexpr int32_t ie_base_class_not_a_class = 2022010706;
constexpr int32_t ie_create_missing = 2022010801;
constexpr int32_t ie_own_field_missing = 2022010805;
constexpr int32_t ie_method_self_missing = 2022010809;
constexpr int32_t ie_capture_field_missing = 2022010810;
constexpr int32_t ie_parameter_field_elsewhere = 2022010903;
constexpr int32_t ie_capturing_routine_not_local = 2022011001;
constexpr int32_t ie_capturing_owner_not_routine = 2022011002;
constexpr int32_t ie_outer_self_missing = 2022011101;
constexpr int32_t ie_second_capture_field = 2022011602;
constexpr int32_t ie_outer_self_owner_not_struct = 2022011603;
constexpr int32_t ie_outer_self_target_missing = 2022011604;
constexpr int32_t ie_outer_capturer_missing = 2022011605;
constexpr int32_t ie_self_second_field = 2022011705;
constexpr int32_t ie_nested_field_owner_not_class = 2022012701;
constexpr int32_t ie_nested_field_class_table = 2022012702;
constexpr int32_t ie_nested_field_no_capturer = 2022012703;
// The routine definition raises the same number on purpose (ie_impl_captures_converted_set).
constexpr int32_t ie_local_table_missing = 2022020502;
constexpr int32_t ie_static_table_missing = 2022052401;
constexpr int32_t ie_static_table_wrong_kind = 2022052402;
constexpr int32_t ie_keepalive_static_table_missing = 2022052403;
constexpr int32_t ie_keepalive_static_table_wrong_kind = 2022052404;
constexpr int32_t ie_outer_keepalive_field_missing = 2022051701;
constexpr int32_t ie_keepalive_local_table_missing = 2022051702;
constexpr int32_t ie_keepalive_missing = 2022051703;
constexpr int32_t ie_keepalive_wrong_kind = 2022051704;
constexpr int32_t ie_keepalive_not_an_interface = 2022051705;
constexpr int32_t ie_outer_keepalive_missing = 2022051706;
constexpr int32_t ie_nested_redirect_in_method = 2022081201;
constexpr int32_t ie_unexpected_redirect_match = 2023120801;
constexpr int32_t ie_redirected_call_with_base = 2023120802;
constexpr int32_t ie_wrapped_routine_mismatch = 2023123001;

// For these three kinds the capturer class and its variables live in the static table that owns
// the routine. For other routines capturer_table uses the routine's own local table.
bool at_module_level(const tprocdef* routine) {
  return routine->proc_type == potype_proginit || routine->proc_type == potype_unitinit ||
         routine->proc_type == potype_unitfinalize;
}

// The lookup key of the routine's capturer variable (or of its keep-alive
// reference).  The initialisation and the finalisation of a module keep
// theirs in the same static table, so the finalisation's have names of
// their own.
const char* capturer_key(const tprocdef* routine, bool keepalive) {
  // These keys carry no leading "$". The symbols are added as "$" plus the key and then found
  // without it, as with "$OuterSelf" and "OuterSelf", so the two spellings have to stay in step.
  if (routine->proc_type == potype_unitfinalize)
    return keepalive ? "FinalCapturer_keepalive" : "FinalCapturer";
  return keepalive ? "Capturer_keepalive" : "Capturer";
}

// The capturer variable of the class, in the table that holds both.
tsym* capturer_variable_in(TSymtable* table, const tdef* capturer_class) {
  // A static table can hold two capturers, one for initialisation and one for finalisation, so a
  // name match is not enough. The variable's type must also be the wanted class. With both
  // present, a search for the finalisation's class passes over "Capturer" and returns
  // "FinalCapturer".
  for (const char* key : {"Capturer", "FinalCapturer"}) {
    tsym* sym = table->find_symbol(key);
    if (sym != nullptr && (sym->kind == localvarsym || sym->kind == staticvarsym) &&
        static_cast<tabstractvarsym*>(sym)->var_type == capturer_class)
      return sym;
  }
  return nullptr;
}

// The table that holds the capturer class and its variables.
TSymtable* capturer_table(tprocdef* routine, bool keepalive) {
  // The checks report separate numbers for the capturer and the keep-alive reference, but the
  // table is the same for both. The class, its type symbol and the two variables therefore sit
  // side by side.
  if (at_module_level(routine)) {
    TSymtable* table = routine->owner;
    if (table == nullptr)
      report_internal_error(keepalive ? ie_keepalive_static_table_missing : ie_static_table_missing);
    if (table->symtable_type != staticsymtable)
      report_internal_error(keepalive ? ie_keepalive_static_table_wrong_kind
                                      : ie_static_table_wrong_kind);
    return table;
  }
  if (routine->local_symtable == nullptr)
    report_internal_error(keepalive ? ie_keepalive_local_table_missing : ie_local_table_missing);
  return routine->local_symtable;
}

// The kind of the symbol, an absolute variable counted by the kind of the
// variable it overlays.
bool symbol_is_of_kind(tsym* sym, tsymtyp kind) {
  if (sym->kind == absolutevarsym)
    return static_cast<tabsolutevarsym*>(sym)->overlaid_symbol_kind() == kind;
  return sym->kind == kind;
}

// Finds the symbol and checks it before handing it out, so callers can cast without tests of their
// own. It must be a static variable in a static table and a local variable elsewhere. The capturer
// must have a class type and the keep-alive reference a COM interface type. An absent symbol is an
// internal error and not a nil result, so the routine must already have its capturer.
tsym* find_capturer_symbol(tprocdef* routine, const char* key, bool keepalive) {
  TSymtable* table = capturer_table(routine, keepalive);
  tsym* sym = table->find_symbol(key);
  if (sym == nullptr) report_internal_error(keepalive ? ie_keepalive_missing : ie_capturer_missing);
  const tsymtyp expected = table->symtable_type == staticsymtable ? staticvarsym : localvarsym;
  if (!symbol_is_of_kind(sym, expected))
    report_internal_error(keepalive ? ie_keepalive_wrong_kind : ie_capturer_wrong_kind);
  tdef* type = static_cast<tabstractvarsym*>(sym)->var_type;
  if (keepalive ? !is_com_interface_def(type) : !is_class_def(type))
    report_internal_error(keepalive ? ie_keepalive_not_an_interface : ie_capturer_not_a_class);
  return sym;
}

// Requires that the routine has a capturer, because the lookup beneath reports an internal error
// otherwise. The callers in this unit test has_capturer first.
tobjectdef* capturer_class_of(tprocdef* routine) {
  return static_cast<tobjectdef*>(
      static_cast<tabstractvarsym*>(capturer_variable_of(routine))->var_type);
}

// A public field of the class, laid out after the fields made so far.
tfieldvarsym* add_capturer_field(tobjectdef* capturer_class, const std::string& name, tdef* type,
                                 const tfileposinfo& position) {
  // The owner of the returned field is what later code goes by: capture_access_path and
  // emit_capturer_creation compare it with the capturer class to tell which object holds the
  // field.
  auto* field = static_cast<tfieldvarsym*>(
      cfieldvarsym->create(ctor_sym_create{}, name, vs_value, type, tvaroptions{}));
  field->file_pos = position;
  capturer_class->member_table->add_symbol(field, true);
  capturer_class->member_table->place_field(field, vis_public);
  return field;
}

// A variable of the capturer's table, internal and counted as used.
tsym* add_capturer_variable(TSymtable* table, const std::string& name, tdef* type,
                            const tfileposinfo& position) {
  tabstractvarsym* variable = nullptr;
  if (table->symtable_type == staticsymtable)
    variable = static_cast<tabstractvarsym*>(
        cstaticvarsym->create(ctor_sym_create{}, name, vs_value, type, tvaroptions{vo_is_internal}));
  else
    variable = static_cast<tabstractvarsym*>(
        clocalvarsym->create(ctor_sym_create{}, name, vs_value, type, tvaroptions{vo_is_internal}));
  variable->file_pos = position;
  variable->count_reference();
  table->add_symbol(variable, true);
  // A static variable needs storage of its own, which is requested here once the symbol is in its
  // table. The local variant gets no such step.
  if (table->symtable_type == staticsymtable)
    node_utilities_class->allocate_static_variable(static_cast<tstaticvarsym*>(variable));
  // The variable is assigned and read by generated nodes and not by source text, so its state is
  // set by hand to read and written.
  variable->var_state = vs_readwritten;
  return variable;
}

// The type the Self of a method is kept as: classes as they are, records
// and objects through a pointer.
tdef* outer_self_field_type(tdef* self_type) {
  // Three places must agree on this choice. For a method of a record TRec the field has type
  // ^TRec, emit_capturer_creation stores the address of Self in it, and redirect_access_callback
  // adds a dereference to each rewritten access. For a class the reference itself is stored and
  // neither step is taken.
  if (is_implicitly_dereferenced_def(self_type)) return self_type;
  return tpointerdef::get_shared(self_type);
}

bool is_self_parameter(const tsym* sym) {
  return sym->kind == paravarsym &&
         static_cast<const tparavarsym*>(sym)->var_options.contains(vo_is_self);
}

// Yields nil when the routine has no parameter table or no Self in it. Most callers treat that as
// an internal error, while enclosing_method_self passes it on as "no such method".
tparavarsym* self_parameter_of(tprocdef* routine) {
  if (routine->para_symtable == nullptr) return nullptr;
  tsym* sym = routine->para_symtable->find_symbol("self");
  return sym != nullptr && sym->kind == paravarsym ? static_cast<tparavarsym*>(sym) : nullptr;
}

// The generated method that the nested routine lies in, when the walk
// outward from the routine meets it before the routine whose local table is
// `capturer_table` (nil: any); nil otherwise.
tprocdef* enclosing_generated_method(tprocdef* routine, const TSymtable* capturer_table) {
  // The starting routine itself is not tested, only the routines around it. If C is nested in B
  // and B in the generated method M, the walk goes from C to B to M and returns M. If B's local
  // table is the given capturer table, it stops at once with nil, since that capturer is reachable
  // without passing through a method.
  for (tprocdef* current = routine;;) {
    TSymtable* table = current->owner;
    if (table == nullptr || table->symtable_type != localsymtable || table == capturer_table)
      return nullptr;
    tdef* owner = table->def_owner;
    if (owner == nullptr || owner->kind != procdef) return nullptr;
    current = static_cast<tprocdef*>(owner);
    if (current->captures_converted()) return current;
  }
}

tparavarsym* enclosing_method_self(tprocdef* routine, const TSymtable* capturer_table) {
  tprocdef* method = enclosing_generated_method(routine, capturer_table);
  return method != nullptr ? self_parameter_of(method) : nullptr;
}

// Builds a new tree at each call, so the result can be handed to an assignment node that takes it
// over.
tnode* field_of(tsym* variable, tsym* field) {
  return tsubscriptnode_impl->create(ctor_node_create{}, field, load_of(variable));
}

// The node tree from the start symbol to the object that owns the field,
// following "OuterSelf" links.
tnode* capture_access_path(tsym* start, tsym* field) {
  // The walk goes by type: as long as the object reached is not of the class that owns the field,
  // one more "OuterSelf" link is appended. For a field of the capturer two levels out, starting at
  // Self, the result is Self.OuterSelf.OuterSelf. The field itself is not part of the path, and
  // the caller adds it. When the links run out first, the partial tree is freed before the error
  // is reported. The caller owns the returned tree.
  tnode* path = load_of(start);
  tdef* reached = static_cast<tabstractvarsym*>(start)->var_type;
  tdef* owner = field->owner != nullptr ? field->owner->def_owner : nullptr;
  while (reached != owner) {
    auto* record = dynamic_cast<tabstractrecorddef*>(reached);
    tsym* outer = record != nullptr ? record->member_table->find_symbol("OuterSelf") : nullptr;
    if (outer == nullptr) {
      delete path;
      report_internal_error(ie_outer_self_missing);
    }
    path = tsubscriptnode_impl->create(ctor_node_create{}, outer, path);
    reached = static_cast<tabstractvarsym*>(outer)->var_type;
  }
  return path;
}

// --- Rewriting of accesses

struct tredirection {
  // Matched by identity, against the symbol of a load or the called symbol of a call. For a
  // variable the replacement is the capturer field, and for a routine it is the symbol of the
  // method that took over its body.
  tsym* captured = nullptr;
  tsym* replacement = nullptr;
  // Has two uses. In a routine entry it is the definition a call must have, so that overloads
  // sharing the symbol are left alone. In an entry for Self it tells whether the field holds a
  // pointer that must be dereferenced.
  tdef* type = nullptr;
  // Each rewritten access receives a copy of this tree. The struct has no destructor, so
  // redirect_captured_variables deletes the original once the walk is over. Copies of the struct
  // share the pointer.
  tnode* path = nullptr;  // owned
};

using tredirections = std::vector<tredirection>;

// An argument checked again against a new parameter: an array constructor
// goes back to what it was before its conversion to the open array it was
// passed as, which a second check would not take.
void unconvert_array_constructor(tnode*& value) {
  if (value == nullptr || value->nodetype != typeconvn ||
      !def_is_array_constructor(value->resultdef))
    return;
  tnode*& inner = static_cast<tunarynode*>(value)->left;
  if (inner == nullptr || inner->nodetype != arrayconstructorn) return;
  // The constructor is detached before its conversion node is deleted, as it would otherwise be
  // freed along with the node. The reference `inner` points into that node and must not be used
  // after the delete.
  tnode* constructor = inner;
  inner = nullptr;
  delete value;
  value = constructor;
}

// Runs as a post-process step, so the arguments of a call have been rewritten by the time the call
// itself is rebuilt. The first matching entry decides, and the slot is replaced in place, with the
// old node freed and the new one type-checked.
foreachnoderesult redirect_access_callback(tnode*& slot, void* arg) {
  auto* entries = static_cast<tredirections*>(arg);
  if (slot->nodetype != loadn && slot->nodetype != calln) return fen_true;
  for (const tredirection& entry : *entries) {
    if (slot->nodetype == loadn) {
      auto* load = static_cast<tloadnode*>(slot);
      if (load->symbol != entry.captured) continue;
      // An entry for a routine symbol is meant for calls. A load that matches one is reported,
      // because the subscript built below would have no field to name.
      if (entry.captured->kind == procsym) report_internal_error(ie_unexpected_redirect_match);
      // The current position is set to that of the old node until the scope ends, so that nodes
      // created here and messages of the type check refer to the place in the source where the
      // variable was used.
      tsaved<tfileposinfo> saved_position(current_source_position, load->fileposinfo);
      // Read while the old node still exists and put on the new one before the type check, which
      // has to see the same request to load a procedural variable as the original access carried.
      const bool load_procvar = load->flags.contains(nf_load_procvar);
      tnode* access = tsubscriptnode_impl->create(ctor_node_create{}, entry.replacement,
                                                  entry.path->copy_tree());
      // The field holds the address of a record's or object's Self, so an access to Self becomes
      // path.OuterSelf^ and keeps the type that the surrounding nodes were checked with.
      if (is_self_parameter(entry.captured) && !is_implicitly_dereferenced_def(entry.type))
        access = tderefnode_impl->create(ctor_node_create{}, access);
      if (load_procvar) access->flags.include(nf_load_procvar);
      access->fileposinfo = load->fileposinfo;
      delete slot;
      slot = access;
      run_type_check(slot);
      return fen_true;
    }
    auto* call = static_cast<tcallnode*>(slot);
    // The definition is compared as well as the symbol, since several overloads can share one
    // symbol and just one of them went into the method.
    if (call->called_procsym != entry.captured || call->called_procdef != entry.type) continue;
    if (entry.captured->kind != procsym) report_internal_error(ie_unexpected_redirect_match);
    // The wrapped routine was a nested one, called without an instance. The instance is what this
    // rewrite supplies, so one that is already there means the entry matched a call it was not
    // made for.
    if (call->methodpointer != nullptr) report_internal_error(ie_redirected_call_with_base);
    tsaved<tfileposinfo> saved_position(current_source_position, call->fileposinfo);
    auto* replacement_sym = static_cast<tprocsym*>(entry.replacement);
    // The visible arguments, in call order.  The method took over the
    // wrapped routine's visible parameters, so an argument is visible when
    // its parameter is one of the method's visible parameters; the hidden
    // ones (the parent frame the method dropped among them) are not looked
    // at, as their symbols may be gone.
    tprocdef* method = replacement_sym->overloads.count() > 0 ? replacement_sym->overloads.item_at(0)
                                                               : nullptr;
    // With no method definition or parameter list to compare with, no argument counts as visible
    // and all of them are dropped.
    auto is_visible = [method](const tparavarsym* parameter) {
      if (method == nullptr || method->para_list == nullptr || parameter == nullptr) return false;
      for (int32_t i = 0; i < method->para_list->count(); ++i) {
        const tparavarsym* own = method->para_list->item_at(static_cast<uint64_t>(i));
        if (own == parameter) return !own->var_options.contains(vo_is_hidden_para);
      }
      return false;
    };
    tnode* arguments = nullptr;
    tnode* remaining = call->left;
    // The list is taken away from the old call so that deleting the call further down does not
    // free arguments that have moved to the new one.
    call->left = nullptr;
    while (remaining != nullptr) {
      auto* argument = static_cast<tcallparanode*>(remaining);
      remaining = argument->right;
      // Cut from the rest of the list before anything else, so that deleting a hidden argument
      // does not take the following ones with it.
      argument->right = nullptr;
      if (!is_visible(argument->parasym)) {
        delete argument;
        continue;
      }
      unconvert_array_constructor(argument->left);
      argument->right = arguments;
      arguments = argument;
    }
    // Prepending reversed the list: arguments met as X, Y, Z are now linked Z, Y, X. This turns
    // them back to X, Y, Z, the order the old call had.
    invert_parameter_order(arguments);
    const bool load_procvar = call->flags.contains(nf_load_procvar);
    // The copied path becomes the instance the method is called on, and the flags of the old call
    // are kept. The old node is still needed for its flags and position, so it is deleted after
    // these have been read.
    tnode* new_call = tcallnode_impl->create(ctor_node_create{}, arguments, replacement_sym,
                                             replacement_sym->owner, entry.path->copy_tree(),
                                             call->callflags);
    if (load_procvar) new_call->flags.include(nf_load_procvar);
    new_call->fileposinfo = call->fileposinfo;
    delete slot;
    slot = new_call;
    run_type_check(slot);
    return fen_true;
  }
  return fen_true;
}

// --- Calls of a routine whose body went into a method

// The generated method that took over the body of the nested routine; nil
// when the routine was not converted.
tprocdef* method_wrapping(tprocdef* routine) {
  // Searches the capturer class of the directly enclosing routine, because that is where the
  // method generated for a nested routine is a member. A routine that is not nested, or whose
  // parent has no capturer, cannot have been converted and gives nil without a search.
  TSymtable* table = routine->owner;
  if (table == nullptr || table->symtable_type != localsymtable) return nullptr;
  tdef* parent = table->def_owner;
  if (parent == nullptr || parent->kind != procdef) return nullptr;
  auto* parent_routine = static_cast<tprocdef*>(parent);
  if (parent_routine->impl_data == nullptr || !parent_routine->has_capturer()) return nullptr;
  TDefList* defs = capturer_class_of(parent_routine)->member_table->def_list;
  for (int32_t i = 0; i < defs->count(); ++i) {
    tdef* def = defs->item_at(static_cast<uint64_t>(i));
    if (def != nullptr && def->kind == procdef &&
        static_cast<tprocdef*>(def)->wrapped_nested_routine == routine)
      return static_cast<tprocdef*>(def);
  }
  return nullptr;
}

// A plain pair of references without ownership, gathered by forwarders_called_by and read by
// rebind_forwarder_call.
struct tforwarder {
  tprocdef* routine;  // the forwarder the converted routine became
  tprocdef* method;   // the method that holds its former parameters
};

// The parameter is compared by address and not dereferenced, which matters because
// rebind_forwarder_call passes in parameters that may no longer exist.
bool has_parameter(const tabstractprocdef* routine, const tparavarsym* parameter) {
  if (routine->para_list == nullptr) return false;
  for (int32_t i = 0; i < routine->para_list->count(); ++i)
    if (routine->para_list->item_at(static_cast<uint64_t>(i)) == parameter) return true;
  return false;
}

// The visible parameters of the routine, in order.
std::vector<tparavarsym*> visible_parameters(const tabstractprocdef* routine) {
  // The position in the result matters: rebind_forwarder_call pairs the method's parameter at an
  // index with the forwarder's parameter at the same index.
  std::vector<tparavarsym*> visible;
  for (int32_t i = 0; routine->para_list != nullptr && i < routine->para_list->count(); ++i) {
    tparavarsym* para = routine->para_list->item_at(static_cast<uint64_t>(i));
    if (!para->var_options.contains(vo_is_hidden_para)) visible.push_back(para);
  }
  return visible;
}

// A call of the routine checked before it was converted names the
// parameters it had then: the visible ones belong to the method now, the
// frame parameter is gone, and the frame may have been left out as unused.
// The call keeps its checked visible arguments, which are given the
// forwarder's parameters in the same places, and gets its hidden ones
// anew.  The old parameters are only compared, never read: some no longer
// exist.
foreachnoderesult rebind_forwarder_call(tnode*& slot, void* arg) {
  if (slot->nodetype != calln) return fen_false;
  const auto* forwarders = static_cast<const std::vector<tforwarder>*>(arg);
  auto* call = static_cast<tcallnode*>(slot);
  const tforwarder* match = nullptr;
  for (const tforwarder& forwarder : *forwarders)
    if (call->called_procdef == forwarder.routine) match = &forwarder;
  if (match == nullptr || call->methodpointer != nullptr) return fen_false;
  bool stale = false;
  // One argument whose parameter is not the forwarder's is enough to show that the call was
  // checked before the conversion. A call checked afterwards already names the forwarder's own
  // parameters and is left as it is.
  for (tnode* p = call->left; p != nullptr && !stale; p = static_cast<tcallparanode*>(p)->right)
    stale = !has_parameter(match->routine, static_cast<tcallparanode*>(p)->parasym);
  if (!stale) return fen_false;

  const std::vector<tparavarsym*> old_visible = visible_parameters(match->method);
  const std::vector<tparavarsym*> new_visible = visible_parameters(match->routine);
  // Pairing by place works only for lists of equal length, so with differing counts the call is
  // left untouched.
  if (old_visible.size() != new_visible.size()) return fen_false;
  tsaved<tfileposinfo> saved_position(current_source_position, call->fileposinfo);
  // Holds the address of the pointer that leads to the current argument, so an argument can be
  // unlinked without tracking its predecessor. After a removal the link stays put and already
  // leads to the next argument.
  tnode** link = &call->left;
  while (*link != nullptr) {
    auto* argument = static_cast<tcallparanode*>(*link);
    std::size_t index = 0;
    while (index < old_visible.size() && old_visible[index] != argument->parasym) ++index;
    if (index == old_visible.size()) {
      *link = argument->right;
      // The tail now hangs on *link, so it is cut off here before the delete, which would
      // otherwise free the remaining arguments too.
      argument->right = nullptr;
      delete argument;
      continue;
    }
    // If the method has the visible parameters (a, b) and the forwarder (a2, b2), the argument
    // checked against b is found at index 1 and now belongs to b2. Its checked value is not
    // touched.
    argument->parasym = new_visible[index];
    link = &argument->right;
  }
  // Runs after the loop has removed the old hidden arguments, so the call does not end up with
  // both the stale and the new ones.
  call->insert_hidden_parameters();
  return fen_false;
}

// The converted routines the routine may have called before their
// conversion: those nested in it and those it records calling.
std::vector<tforwarder> forwarders_called_by(tprocdef* def) {
  // A nested routine can turn up both as a member of the capturer class and as a recorded capture,
  // so methods already in the list are skipped. Generated methods that wrap no nested routine left
  // no forwarder behind and are skipped as well.
  std::vector<tforwarder> forwarders;
  auto add = [&forwarders](tprocdef* method) {
    if (method == nullptr || method->wrapped_nested_routine == nullptr) return;
    for (const tforwarder& known : forwarders)
      if (known.method == method) return;
    forwarders.push_back({method->wrapped_nested_routine, method});
  };
  if (def->has_capturer()) {
    TDefList* defs = capturer_class_of(def)->member_table->def_list;
    for (int32_t i = 0; i < defs->count(); ++i) {
      tdef* member = defs->item_at(static_cast<uint64_t>(i));
      if (member != nullptr && member->kind == procdef) add(static_cast<tprocdef*>(member));
    }
  }
  if (const std::vector<tcapturedsyminfo>* captured = def->captured_syms())
    for (const tcapturedsyminfo& entry : *captured)
      if (entry.sym != nullptr && entry.sym->kind == procsym && entry.def != nullptr &&
          entry.def->kind == procdef)
        add(method_wrapping(static_cast<tprocdef*>(entry.def)));
  return forwarders;
}

}  // namespace

// ---------------------------------------------------------------------------
// Capturer variables

tsym* capturer_variable_of(tprocdef* routine) {
  // Reports an internal error instead of returning nil, so has_capturer must be known to hold
  // before the call.
  return find_capturer_symbol(routine, capturer_key(routine, false), false);
}

// This reference is of an interface type and therefore counted, whereas the capturer variable is a
// plain class reference that does not keep the object alive.
tsym* capturer_keepalive_of(tprocdef* routine) {
  return find_capturer_symbol(routine, capturer_key(routine, true), true);
}

bool can_capture_symbol(tsym* sym, tprocdef* routine) {
  // The routine's own name is accepted so that a recursive call inside the converted body can be
  // sent to the method. It gets no field: the code that makes fields leaves routine symbols out.
  if (routine != nullptr && sym == routine->proc_sym) return true;
  if (sym->kind != localvarsym && sym->kind != paravarsym) return false;
  auto* variable = static_cast<tabstractnormalvarsym*>(sym);
  if (variable->var_options.contains(vo_is_funcret) || variable->var_options.contains(vo_is_result))
    return false;
  if (sym->kind == localvarsym) return true;
  // A captured parameter is copied into a field, so writes to a var or out parameter would change
  // the copy and not the caller's variable. Self is exempt, because for records and objects the
  // field holds its address. A local variable has already been accepted above without this test.
  if ((variable->var_kind == vs_var || variable->var_kind == vs_out) &&
      !variable->var_options.contains(vo_is_self))
    return false;
  // An open array has no fixed length, so a field of its type could not hold the contents.
  return !def_is_open_array(variable->var_type);
}

// May be called repeatedly: the first call makes the class, its type symbol and both variables,
// and later calls return the existing variable. The routine's table must exist by then, or
// capturer_table reports an error.
tsym* get_or_create_capturer(tprocdef* routine) {
  if (routine->has_capturer()) return capturer_variable_of(routine);
  tsym* base_sym = lookup_system_type("TINTERFACEDOBJECT");
  tdef* base = base_sym != nullptr ? static_cast<ttypesym*>(base_sym)->type_def : nullptr;
  if (!is_class_def(base)) report_internal_error(ie_base_class_not_a_class);

  TSymtable* table = capturer_table(routine, false);
  const tfileposinfo position =
      routine->proc_sym != nullptr ? routine->proc_sym->file_pos : routine->decl_position;
  const std::string name = "$CapturerClass_" + position_name_suffix(position);
  auto* capturer_class = cobjectdef->create(ctor_def_create{}, odt_class, name,
                                            static_cast<tobjectdef*>(base), false);
  capturer_class->object_options.include(oo_is_capturer);
  // The capturer of a generic routine is marked generic too, so that the class is treated like the
  // routine it belongs to.
  if (routine->def_options.contains(df_generic)) capturer_class->def_options.include(df_generic);
  auto* type_sym = static_cast<ttypesym*>(ctypesym->create(ctor_sym_create{}, name, capturer_class));
  type_sym->file_pos = position;
  type_sym->count_reference();
  table->add_def(capturer_class);
  table->add_symbol(type_sym, true);

  tsym* capturer = add_capturer_variable(
      table, std::string("$") + capturer_key(routine, false), capturer_class, position);
  add_capturer_variable(table, std::string("$") + capturer_key(routine, true), iunknown_def,
                        position);
  // Set after both variables are in the table, because from here on capturer_variable_of and
  // capturer_keepalive_of are expected to find them.
  routine->set_has_capturer(true);
  return capturer;
}

// ---------------------------------------------------------------------------
// Fields

void capture_symbols_into_capturers(tprocdef* method, tprocinfo* routine_info,
                                    tobjectdef* capturer_class, tprocdef* wrapped_routine) {
  // Gives each captured variable a field in the capturer of the routine that declares it. The walk
  // starts at the given routine and moves outward one routine per round, until no symbol is left.
  // Between two levels it adds an "OuterSelf" link, and these links are what capture_access_path
  // follows later.
  if (!method->captures_converted()) return;
  const std::vector<tcapturedsyminfo>* captured = method->captured_syms();
  if (captured == nullptr || captured->empty()) return;

  std::vector<tcapturedsyminfo> work;
  // Copied into a list of its own because entries are removed as they are placed. Routine symbols
  // are left out: a call is redirected to a method and needs no field.
  for (const tcapturedsyminfo& entry : *captured)
    if (entry.sym != nullptr && can_capture_symbol(entry.sym, wrapped_routine) &&
        entry.sym->kind != procsym)
      work.push_back(entry);

  tprocdef* const routine = routine_info->procdef;
  tprocdef* owner = routine;
  while (!work.empty()) {
    // The first round uses the class passed in. Later rounds make the outer routine's capturer on
    // demand, even if that routine has no function references of its own.
    tobjectdef* current_class =
        owner == routine ? capturer_class
                         : static_cast<tobjectdef*>(static_cast<tabstractvarsym*>(
                                                        get_or_create_capturer(owner))
                                                        ->var_type);
    for (std::size_t i = 0; i < work.size();) {
      tsym* sym = work[i].sym;
      // Declared further out, so it waits for a later round. The index moves on just for entries
      // that stay, since erasing one brings the next into its place.
      if (sym->owner != owner->local_symtable && sym->owner != owner->para_symtable) {
        if (sym == method->proc_sym) {
          work.erase(work.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        ++i;
        continue;
      }
      const bool self = is_self_parameter(sym);
      const std::string key = self ? "OuterSelf" : sym->name();
      // A field made for an earlier method is reused. Two function references that use the same
      // variable thus share one field and see each other's changes. A captured Self goes by the
      // key "OuterSelf", the same name as the link to an outer capturer.
      tsym* field = current_class->member_table->find_symbol(key);
      if (field == nullptr) {
        tdef* type = static_cast<tabstractvarsym*>(sym)->var_type;
        field = self ? add_capturer_field(current_class, "$OuterSelf", outer_self_field_type(type),
                                          sym->file_pos)
                     : add_capturer_field(current_class, sym->real_name, type, sym->file_pos);
      }
      auto* variable = static_cast<tabstractnormalvarsym*>(sym);
      // A variable may have one field at most. With two, some accesses would go to one copy and
      // some to the other, and their values would drift apart.
      if (variable->capture_field == nullptr) variable->capture_field = field;
      else if (variable->capture_field != field) report_internal_error(ie_second_capture_field);
      work.erase(work.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (work.empty()) break;

    // Symbols remain that this routine does not declare, so it must be nested in another routine.
    // Reaching a routine that is not nested means that a capture has no declaring routine on the
    // way out.
    TSymtable* owner_table = owner->owner;
    if (owner_table == nullptr || owner_table->symtable_type != localsymtable)
      report_internal_error(ie_capturing_routine_not_local);
    tdef* next_owner = owner_table->def_owner;
    if (next_owner == nullptr || next_owner->kind != procdef)
      report_internal_error(ie_capturing_owner_not_routine);
    owner = static_cast<tprocdef*>(next_owner);
    // The link exists from an earlier method of the same capturer, so the walk just goes on with
    // the outer routine.
    if (current_class->member_table->find_symbol("OuterSelf") != nullptr) continue;

    tabstractvarsym* target = nullptr;
    TSymtable* class_table = current_class->owner;
    // A class in a table deeper than level 2 is linked to the capturer of the next routine out.
    // Otherwise the link is the Self of a method, and the outer routine must belong to an object
    // or a record.
    if (class_table != nullptr && class_table->symtable_level > 2) {
      target = static_cast<tabstractvarsym*>(get_or_create_capturer(owner));
      // The nested routine's entry code reads the outer capturer variable from another frame, so
      // the variable has to stay in memory and out of registers.
      target->set_accessed_from_other_scope(true);
      target->register_class = vr_none;
    } else {
      if (owner->owner == nullptr || (owner->owner->symtable_type != ObjectSymtable &&
                                      owner->owner->symtable_type != recordsymtable))
        report_internal_error(ie_outer_self_owner_not_struct);
      target = self_parameter_of(owner);
      if (target == nullptr) report_internal_error(ie_outer_self_target_missing);
    }
    // "OuterSelf" gives typed access to the fields but does not count as a reference. This second
    // field, of an interface type, is the one that keeps the outer object alive as long as the
    // inner one.
    add_capturer_field(current_class, "$OuterSelf_keepalive", iunknown_def, target->file_pos);
    tsym* outer = add_capturer_field(current_class, "$OuterSelf", target->var_type, target->file_pos);
    // The link to Self doubles as its captured copy. Recording it here makes accesses to Self
    // resolve to the link instead of a further field.
    if (is_self_parameter(target)) {
      auto* self = static_cast<tabstractnormalvarsym*>(target);
      if (self->capture_field != nullptr) report_internal_error(ie_self_second_field);
      self->capture_field = outer;
    }
  }
}

// ---------------------------------------------------------------------------
// Completion, entry code and rewriting

void finish_capturer_type() {
  // To be called once the class has its fields and methods: the padding closes the field layout,
  // and the method table is built from what the class contains at that moment. Without a capturer
  // for the current routine nothing happens.
  if (current_procinfo == nullptr || current_procinfo->procdef == nullptr) return;
  tprocdef* routine = current_procinfo->procdef;
  if (routine->impl_data == nullptr || !routine->has_capturer()) return;
  tobjectdef* capturer_class = capturer_class_of(routine);
  capturer_class->member_table->pad_to_alignment();
  run_vmt_builder(capturer_class);
}

// Appends the statements in a fixed order: the object is created, its outer links are set,
// captured parameters are copied in, and the keep-alive reference is assigned. The field
// assignments go through the capturer variable, so creation must come first. `last_statement` is
// passed by reference and moves along with each append.
void emit_capturer_creation(tprocinfo* routine_info, tstatementnode*& last_statement) {
  tprocdef* routine = routine_info->procdef;
  if (routine == nullptr || routine->impl_data == nullptr || !routine->has_capturer()) return;
  tsym* capturer = capturer_variable_of(routine);
  auto* capturer_class =
      static_cast<tobjectdef*>(static_cast<tabstractvarsym*>(capturer)->var_type);

  // $Capturer := <capturer class>.Create
  auto* tobject_class = static_cast<tobjectdef*>(tobject_def);
  // The constructor is the one declared in TObject, but it is called through the class reference
  // of the capturer, so the new instance is of the capturer class.
  tsym* create = tobject_class->member_table->find_symbol("CREATE");
  if (create == nullptr || create->kind != procsym) report_internal_error(ie_create_missing);
  tnode* class_ref = tloadvmtaddrnode_impl->create(
      ctor_node_create{}, ttypenode_impl->create(ctor_node_create{}, capturer_class));
  append_statement(last_statement,
                   tassignmentnode_impl->create(
                       ctor_node_create{}, load_of(capturer),
                       tcallnode_impl->create(ctor_node_create{}, nullptr,
                                              static_cast<tprocsym*>(create),
                                              tobject_class->member_table, class_ref,
                                              tcallnodeflags{})));

  // The link to what the captures reach beyond the routine.
  const bool generated = routine->captures_converted();
  // For a routine that is neither nested nor generated, "OuterSelf" can still exist as the copy of
  // its own Self. That field is filled by the parameter loop below and has no keep-alive field to
  // go with it.
  const bool nested = routine->owner != nullptr && routine->owner->symtable_type == localsymtable;
  tsym* outer_self = capturer_class->member_table->find_symbol("OuterSelf");
  if ((generated || nested) && outer_self != nullptr) {
    tsym* outer_keepalive = capturer_class->member_table->find_symbol("OuterSelf_keepalive");
    if (outer_keepalive == nullptr) report_internal_error(ie_outer_keepalive_field_missing);
    tnode* first = nullptr;
    tnode* second = nullptr;
    if (generated) {
      // In a generated method Self is the outer capturer, so it serves for both the typed link and
      // the counted one. The tree is copied because each assignment takes over its own operand.
      first = make_self_load();
      second = first->copy_tree();
    } else {
      auto* outer = static_cast<tprocdef*>(routine->owner->def_owner);
      tsym* outer_capturer = outer->has_capturer() ? capturer_variable_of(outer) : nullptr;
      if (outer_capturer == nullptr) report_internal_error(ie_outer_capturer_missing);
      tsym* outer_keep = capturer_keepalive_of(outer);
      if (outer_keep == nullptr) report_internal_error(ie_outer_keepalive_missing);
      first = load_of(outer_capturer);
      second = load_of(outer_keep);
      // Both variables live in the frame of the outer routine, so they must not be placed in
      // registers, where this routine could not read them.
      forbid_register_allocation_simple(first, tregableinfoflags{ra_different_scope});
      forbid_register_allocation_simple(second, tregableinfoflags{ra_different_scope});
    }
    append_statement(last_statement, tassignmentnode_impl->create(
                                          ctor_node_create{}, field_of(capturer, outer_self), first));
    append_statement(last_statement,
                     tassignmentnode_impl->create(ctor_node_create{},
                                                  field_of(capturer, outer_keepalive), second));
  }

  // The captured parameters move into their fields.
  if (routine->para_list != nullptr) {
    // Copies the value each captured parameter has on entry. These loads must reach the parameter
    // itself: redirect_captured_variables replaces loads of captured parameters in the tree it is
    // given, and run over these statements it would turn them into assignments of a field to
    // itself.
    for (int32_t i = 0; i < routine->para_list->count(); ++i) {
      tparavarsym* para = routine->para_list->item_at(static_cast<uint64_t>(i));
      if (para->capture_field == nullptr) continue;
      if (para->capture_field->owner != capturer_class->member_table)
        report_internal_error(ie_parameter_field_elsewhere);
      tnode* value = load_of(para);
      // For a record or object the field is a pointer, so the address of Self is stored and
      // changes made through the capturer reach the original instance.
      if (para->var_options.contains(vo_is_self) && !is_implicitly_dereferenced_def(para->var_type))
        value = taddrnode_impl->create(ctor_node_create{}, value);
      append_statement(last_statement,
                       tassignmentnode_impl->create(ctor_node_create{},
                                                    field_of(capturer, para->capture_field), value));
    }
  }

  // The keep-alive reference holds the object until the routine ends.
  tsym* keepalive = capturer_keepalive_of(routine);
  if (keepalive == nullptr) report_internal_error(ie_keepalive_missing_at_entry);
  append_statement(last_statement, tassignmentnode_impl->create(ctor_node_create{},
                                                                load_of(keepalive),
                                                                load_of(capturer)));
}

// Collects entries from up to two sources and then rewrites the tree. The first is the list of
// captures of a generated method or of a nested routine, and the second is the routine's own
// variables that have fields in its capturer. Fields must have been assigned by
// capture_symbols_into_capturers beforehand.
void redirect_captured_variables(tprocdef* def, tnode*& code) {
  if (def == nullptr || def->impl_data == nullptr || code == nullptr) return;
  tredirections entries;
  // Symbols that already have an entry from the capture list, so that the scan of the routine's
  // own tables does not add a second one with another path.
  std::vector<tsym*> handled;
  const std::vector<tcapturedsyminfo>* captured = def->captured_syms();
  const bool has_captures = captured != nullptr && !captured->empty();

  if (def->captures_converted() && has_captures) {
    tparavarsym* self = self_parameter_of(def);
    if (self == nullptr) report_internal_error(ie_method_self_missing);
    // Recursive calls of a wrapped nested routine call the method through
    // Self instead of going back through the forwarder.
    tprocdef* wrapped = def->wrapped_nested_routine;
    for (const tcapturedsyminfo& entry : *captured) {
      tsym* sym = entry.sym;
      const bool wrapped_sym = wrapped != nullptr && sym == wrapped->proc_sym;
      if (!wrapped_sym && !can_capture_symbol(sym, nullptr)) continue;
      tsym* replacement = nullptr;
      if (sym->kind == procsym) {
        if (!wrapped_sym) report_internal_error(ie_wrapped_routine_mismatch);
        replacement = def->proc_sym;
      } else {
        replacement = static_cast<tabstractnormalvarsym*>(sym)->capture_field;
        // In a generated method a captured variable without a field is an error, because the frame
        // it was declared in is not around the method and there would be no other way to reach it.
        if (replacement == nullptr) report_internal_error(ie_capture_field_missing);
      }
      // A recursive call needs just Self, the object whose method is called. A variable may lie in
      // a capturer further out, so its path follows the links from Self.
      tnode* path = sym->kind == procsym ? load_of(self) : capture_access_path(self, replacement);
      entries.push_back({sym, replacement, entry.def, path});
      handled.push_back(sym);
    }
  } else if (def->param_level() > 2 && has_captures) {
    if (def->captures_converted()) report_internal_error(ie_nested_redirect_in_method);
    // A nested routine that went with its enclosing routine into a method
    // calls that routine again through the method: the routine itself is a
    // forwarder now, which reaches its capturer through a frame that is not
    // around the method.
    tprocdef* method = enclosing_generated_method(def, nullptr);
    // Nil unless this routine lies in a method that took over a nested routine. In that case just
    // the captured name of that routine is redirected to the method, with the Self of the
    // enclosing method as instance.
    tprocdef* wrapped = method != nullptr ? method->wrapped_nested_routine : nullptr;
    for (const tcapturedsyminfo& entry : *captured) {
      tsym* sym = entry.sym;
      if (wrapped != nullptr && sym == wrapped->proc_sym) {
        tparavarsym* self = self_parameter_of(method);
        if (self == nullptr) report_internal_error(ie_method_self_missing);
        entries.push_back({sym, method->proc_sym, entry.def, load_of(self)});
        continue;
      }
      if (sym->kind == procsym || !can_capture_symbol(sym, nullptr)) continue;
      tsym* field = static_cast<tabstractnormalvarsym*>(sym)->capture_field;
      // A nested routine also records outer variables that no function reference uses. These have
      // no field and stay where they are, so their accesses are left unchanged.
      if (field == nullptr) continue;
      tdef* owner_def = field->owner != nullptr ? field->owner->def_owner : nullptr;
      if (!is_class_def(owner_def)) report_internal_error(ie_nested_field_owner_not_class);
      tsym* class_sym = owner_def->type_symbol;
      // The table that owns the class's type symbol also holds the capturer variable, which is why
      // it serves both as the limit of the walk outward and as the place to look for the variable.
      TSymtable* class_table = class_sym != nullptr ? class_sym->owner : nullptr;
      if (class_table == nullptr || (class_table->symtable_type != staticsymtable &&
                                     class_table->symtable_type != localsymtable))
        report_internal_error(ie_nested_field_class_table);
      // A routine nested in a generated method reaches the capturer through
      // that method's Self: the routine the method was written in has no
      // frame around it.
      tsym* holder = enclosing_method_self(def, class_table);
      // With no generated method between this routine and the capturer's table, the capturer
      // variable itself is the start of the path, reached as an outer local or as a static
      // variable.
      if (holder == nullptr) holder = capturer_variable_in(class_table, owner_def);
      if (holder == nullptr) report_internal_error(ie_nested_field_no_capturer);
      entries.push_back({sym, field, entry.def, capture_access_path(holder, field)});
      handled.push_back(sym);
    }
  }

  if (def->has_capturer()) {
    tsym* capturer = capturer_variable_of(def);
    auto add_own = [&](TSymtable* table) {
      if (table == nullptr) return;
      for (int32_t i = 0; i < table->sym_list->count(); ++i) {
        tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
        if (sym == nullptr || (sym->kind != localvarsym && sym->kind != paravarsym)) continue;
        // The routine still has its Self parameter, and the field holds the same reference or
        // address, so its own accesses to Self need no detour through the capturer.
        if (is_self_parameter(sym)) continue;
        tsym* field = static_cast<tabstractnormalvarsym*>(sym)->capture_field;
        if (field == nullptr) continue;
        bool done = false;
        for (tsym* h : handled) done = done || h == sym;
        if (done) continue;
        if (field->owner == nullptr) report_internal_error(ie_own_field_missing);
        entries.push_back({sym, field, static_cast<tabstractvarsym*>(sym)->var_type,
                           capture_access_path(capturer, field)});
      }
    };
    // The local table is scanned only if it is of the local kind. The parameter table follows,
    // since captured parameters were copied into fields on entry and the body must use those.
    if (def->local_symtable != nullptr && def->local_symtable->symtable_type == localsymtable)
      add_own(def->local_symtable);
    add_own(def->para_symtable);
  }

  if (!entries.empty()) walk_nodes_ordered(pm_postprocess, code, redirect_access_callback, &entries);
  // The tree received copies, so the original paths are freed here, after the walk that reads
  // them.
  for (tredirection& entry : entries) delete entry.path;

  // Done even when nothing was redirected, since a routine without captured variables may still
  // call a converted one. It comes second because the first walk has by then turned the recursive
  // calls into method calls, and what is left are calls that really go through the forwarder.
  const std::vector<tforwarder> forwarders = forwarders_called_by(def);
  if (!forwarders.empty())
    walk_nodes_ordered(pm_postprocess, code, rebind_forwarder_call,
                       const_cast<std::vector<tforwarder>*>(&forwarders));
}
