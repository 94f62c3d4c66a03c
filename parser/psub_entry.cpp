// The entry and exit code of routine bodies: the position markers where the
// code generator inserts its own code later, the initialisation and
// finalisation of managed data (inside an implicit try/finally when the
// data must be finalised on an exception too), the instance creation and
// release of constructors and destructors, and the handler that lands the
// gotos from other routines at the labels they target.

#include <memory>
#include <vector>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cgpass.h"
#include "codegen/paramgr.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nfilevar.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pfuncref.h"
#include "parser/pstatmnt.h"
#include "parser/psub.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

namespace {

// Locals declared with an initial value ("var v: LongInt = 3;") take it
// from their hidden "$default" constant on every entry.
void assign_local_initial_values(tprocdef* routine, tstatementnode*& last) {
  TSymtable* table = routine->local_symtable;
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != localvarsym) continue;
    tsym* holder = static_cast<tabstractnormalvarsym*>(sym)->default_value;
    if (holder == nullptr) continue;
    append_statement(last, tassignmentnode_impl->create(
                               ctor_node_create{},
                               tloadnode_impl->create(ctor_node_create{}, sym, sym->owner),
                               tloadnode_impl->create(ctor_node_create{}, holder, holder->owner)));
  }
}

}  // namespace

// The file variables of the routine's own frame start closed, and those
// still open are closed when the routine ends (also on an exception, as
// the implicit finally holds this code).  The data of a program or unit
// is static and starts zeroed, which is the closed state too; the
// module's finalisation closes its files.
void append_local_file_code(tprocdef* routine, tstatementnode*& last, bool closing) {
  switch (routine->proc_type) {
    case potype_unitfinalize:
      // The module's own files are closed when the program ends, after
      // its finalisation statements; the system unit ends its standard
      // files itself.
      if (closing && current_module != nullptr &&
          !active_settings.module_switch_set.contains(cs_compilesystem)) {
        append_global_file_finalisation(current_module->global_symtable, last);
        if (current_module->local_symtable != current_module->global_symtable)
          append_global_file_finalisation(current_module->local_symtable, last);
      }
      return;
    case potype_proginit:
    case potype_unitinit:
    case potype_exceptfilter:
      return;
    default:
      break;
  }
  TSymtable* table = routine->local_symtable;
  if (table == nullptr || table->symtable_type != localsymtable) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (!local_holds_files(sym)) continue;
    tnode* load = tloadnode_impl->create(ctor_node_create{}, sym, sym->owner);
    if (closing)
      append_file_finalisation(load, last);
    else
      append_file_initialisation(load, last);
  }
}

namespace {

// The finalisation of the routine's managed data and the closing of its
// files.
void finalise_routine_data(tprocdef* routine, tstatementnode*& last) {
  node_utilities_class->finalise_data_of_routine(routine, last);
  append_local_file_code(routine, last, true);
}

}  // namespace

namespace {

constexpr int32_t ie_constructor_of_unexpected_struct = 200305103;
constexpr int32_t ie_no_beforedestruction = 200305104;
constexpr int32_t ie_no_freeinstance = 2003051001;
constexpr int32_t ie_destructor_of_unexpected_struct = 200305105;
constexpr int32_t ie_no_afterconstruction = 200305106;
constexpr int32_t ie_managed_result_not_hidden = 2013121301;

const char* const afterconstruction_local_name = "$vmt_afterconstruction_local";

// Switches range and object checks off for the lifetime of the guard: the
// compiler's own instance code is never checked.
class tunchecked_code_guard {
public:
  tunchecked_code_guard() : saved_(active_settings.local_switch_set) {
    active_settings.local_switch_set.exclude(cs_check_range);
    active_settings.local_switch_set.exclude(cs_check_object);
  }
  ~tunchecked_code_guard() { active_settings.local_switch_set = saved_; }
  tunchecked_code_guard(const tunchecked_code_guard&) = delete;
  tunchecked_code_guard& operator=(const tunchecked_code_guard&) = delete;

private:
  tlocalswitches saved_;
};

tnode* pointer_constant(uint32_t value) {
  return tpointerconstnode_impl->create(ctor_node_create{}, value, void_pointer);
}

tnode* nil_node() { return tnilnode_impl->create(ctor_node_create{}); }

tnode* compare(tnodetype kind, tnode* left, tnode* right) {
  return taddnode_impl->create(ctor_node_create{}, kind, left, right);
}

tnode* if_then(tnode* condition, tnode* then_branch) {
  return tifnode_impl->create(ctor_node_create_internal{}, condition, then_branch, nullptr);
}

tnode* int32_constant(int32_t value) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), longint_def, false);
}

// Self <> nil and the hidden class-table parameter <> nil.
tnode* self_and_vmt_assigned() {
  return taddnode_impl->create(ctor_node_create{}, andn,
                               compare(unequaln, make_self_load(), nil_node()),
                               compare(unequaln, make_vmt_load(), nil_node()));
}

// The offset of the class-table pointer in an instance of the object type.
int32_t vmt_offset_of(const tabstractrecorddef* structure) {
  return static_cast<const tobjectdef*>(structure)->vmt_pointer_offset();
}

// A runtime helper called with (Self, the class-table parameter, the offset
// of the class-table pointer), both as untyped pointers.
tnode* instance_helper_call(const char* name, const tabstractrecorddef* structure) {
  tnode* arguments =
      call_argument(int32_constant(vmt_offset_of(structure)),
                    call_argument(as_untyped_pointer(make_vmt_load()),
                                  call_argument(as_untyped_pointer(make_self_address_load()), nullptr)));
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, name, arguments);
}

// A call of the routine symbol (a method of the structure) on Self.
tnode* method_call_on_self(tsym* method, const tcallnodeflags& call_flags) {
  return tcallnode_impl->create(ctor_node_create{}, nullptr, static_cast<tprocsym*>(method),
                                method->owner, make_self_load(), call_flags);
}

// The method of the structure of that name when it is a routine symbol;
// nil otherwise.
tsym* routine_member(tdef* structure, std::string_view name) {
  tsym* sym = lookup_struct_member(structure, name);
  return sym != nullptr && sym->kind == procsym ? sym : nullptr;
}

bool is_class(const tabstractrecorddef* structure) {
  return structure->kind == objectdef &&
         static_cast<const tobjectdef*>(structure)->object_kind == odt_class;
}

bool is_object(const tabstractrecorddef* structure) {
  return structure->kind == objectdef &&
         static_cast<const tobjectdef*>(structure)->object_kind == odt_object;
}

// A helper type, and what it extends.
bool is_helper(const tabstractrecorddef* structure) {
  return structure->kind == objectdef &&
         static_cast<const tobjectdef*>(structure)->object_kind == odt_helper;
}

tdef* helper_extended(const tabstractrecorddef* structure) {
  return static_cast<const tobjectdef*>(structure)->extended_def;
}

bool is_object_kind_def(const tdef* def) { return def != nullptr && def->kind == objectdef; }

// The constructor's instance creation for a class (or a class helper):
// when the class-table parameter is 1, Self := NEWINSTANCE of the class.
void append_class_instance_creation(tabstractrecorddef* structure,
                                    tstatementnode*& last_statement) {
  tdef* target = is_helper(structure) ? helper_extended(structure) : structure;
  tsym* newinstance = routine_member(target, "NEWINSTANCE");
  if (newinstance == nullptr) {
    emit_message(msg_parser_no_suitable_newinstance_method_for_class);
    return;
  }
  tdef* class_reference = cclassrefdef->create(ctor_def_create{}, target);
  tnode* instance =
      ttypeconvnode_impl->create(ctor_node_create_internal{}, make_self_load(), class_reference);
  tcallnodeflags call_flags;
  call_flags.include(cnf_ignore_devirt_wpo);
  tnode* creation = tcallnode_impl->create(ctor_node_create{}, nullptr,
                                           static_cast<tprocsym*>(newinstance),
                                           newinstance->owner, instance, call_flags);
  tnode* assignment = tassignmentnode_impl->create(
      ctor_node_create{}, as_untyped_pointer(make_self_address_load()), creation);
  append_statement(last_statement,
                   if_then(compare(equaln, as_untyped_pointer(make_vmt_load()), pointer_constant(1)),
                           assignment));
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry and exit blocks

tnode* tcgprocinfo::build_body_entry_block() {
  tstatementnode* last = nullptr;
  tnode* block = create_internal_block(last);
  tabstractrecorddef* structure = current_struct_def;
  if (structure != nullptr) {
    if (procdef->proc_type == potype_constructor) {
      const bool helper_of_class = is_helper(structure) && helper_extended(structure) != nullptr &&
                                   is_class_def(helper_extended(structure));
      if (is_class(structure) || helper_of_class) {
        append_class_instance_creation(structure, last);
      } else if (is_object(structure)) {
        tnode* creation = instance_helper_call("zek_help_constructor", structure);
        append_statement(last, tassignmentnode_impl->create(
                                   ctor_node_create{}, as_untyped_pointer(make_self_address_load()),
                                   creation));
      } else if (structure->kind != recorddef &&
                 !(is_helper(structure) && !is_object_kind_def(helper_extended(structure)))) {
        delete block;
        report_internal_error(ie_constructor_of_unexpected_struct);
        return nullptr;
      }
      // A constructor whose instance could not be made leaves at once.
      if (is_class(structure) || helper_of_class || is_object(structure))
        append_statement(last, if_then(compare(equaln, as_untyped_pointer(make_self_address_load()),
                                               nil_node()),
                                       texitnode_impl->create(ctor_node_create{}, nullptr)));
    } else if (procdef->proc_type == potype_destructor && is_class(structure)) {
      tsym* before = routine_member(structure, "BEFOREDESTRUCTION");
      if (before == nullptr) {
        delete block;
        report_internal_error(ie_no_beforedestruction);
        return nullptr;
      }
      tnode* vmt = ttypeconvnode_impl->create(ctor_node_create_internal{}, make_vmt_load(),
                                              ptr_sint_def);
      tnode* nil = ttypeconvnode_impl->create(ctor_node_create_internal{}, nil_node(),
                                              ptr_sint_def);
      append_statement(last, if_then(compare(gtn, vmt, nil), method_call_on_self(before, {})));
    }
  }
  for (tlabelsym* label : labels_reached_from_other_routines(this))
    add_label_setjmp(label, last);
  emit_capturer_creation(this, last);
  return block;
}

tnode* tcgprocinfo::build_body_exit_block() {
  tstatementnode* last = nullptr;
  tnode* block = create_internal_block(last);
  tabstractrecorddef* structure = current_struct_def;
  if (structure == nullptr || procdef->proc_type != potype_destructor) return block;
  tunchecked_code_guard unchecked;
  if (is_class(structure)) {
    tsym* freeinstance = routine_member(structure, "FREEINSTANCE");
    if (freeinstance == nullptr) {
      delete block;
      report_internal_error(ie_no_freeinstance);
      return nullptr;
    }
    tnode* condition = taddnode_impl->create(
        ctor_node_create{}, andn, compare(unequaln, make_self_load(), nil_node()),
        compare(unequaln, as_untyped_pointer(make_vmt_load()), pointer_constant(0)));
    append_statement(last, if_then(condition, method_call_on_self(freeinstance, {})));
  } else if (is_object(structure)) {
    if (structure->needs_init_final())
      append_statement(last, if_then(compare(unequaln, as_untyped_pointer(make_vmt_load()),
                                              nil_node()),
                                      node_utilities_class->make_finalise_node(make_self_load())));
    append_statement(last, instance_helper_call("zek_help_destructor", structure));
  } else {
    delete block;
    report_internal_error(ie_destructor_of_unexpected_struct);
    return nullptr;
  }
  return block;
}

void add_label_setjmp(tsym* label, tstatementnode*& last_statement) {
  // Only a label reached from another routine has a jump buffer.
  tsym* buffer = static_cast<tlabelsym*>(label)->jump_buffer;
  if (buffer == nullptr) return;
  append_statement(last_statement, goto_frame_call("zek_goto_enter", buffer));
}

std::vector<tlabelsym*> labels_reached_from_other_routines(tcgprocinfo* info) {
  std::vector<tlabelsym*> labels;
  TSymtable* table = info->procdef != nullptr ? info->procdef->local_symtable : nullptr;
  // Where exceptions are never caught no handler could land such a goto:
  // it ends the program (the runtime library's zek_longjmp).
  if (table == nullptr || active_settings.target_switch_set.contains(ts_wasm_no_exceptions))
    return labels;
  // Only the modes with gotos out of routines have such labels.
  if (info->nested_exit_label == nullptr &&
      !active_settings.mode_switch_set.contains(m_non_local_goto))
    return labels;
  const TSymList* symbols = table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != labelsym) continue;
    auto* label = static_cast<tlabelsym*>(sym);
    if (label->jump_buffer == nullptr) continue;
    // The label that a Mac Pascal Exit(Name) leaves through is placed by
    // the routine's body itself, behind its statements.
    const bool nested_exit = sym == info->nested_exit_label;
    if (nested_exit || (is_nonlocal_goto_target(label) && label->label_code != nullptr))
      labels.push_back(label);
  }
  return labels;
}

namespace {

// The variable that tells the routine's statements at which label to go on
// after a goto from another routine landed: a local in a routine, a
// static variable in the main program (whose labels are static too).
tsym* make_goto_resume_variable(TSymtable* table) {
  tabstractnormalvarsym* variable = nullptr;
  const std::string name = "$goto_resume";
  if (table->symtable_type == localsymtable)
    variable = clocalvarsym->create(ctor_sym_create{}, name, vs_value, longint_def, tvaroptions());
  else
    variable = cstaticvarsym->create(ctor_sym_create{}, name, vs_value, longint_def, tvaroptions());
  table->add_symbol(variable, true);
  if (variable->kind == staticvarsym)
    node_utilities_class->allocate_static_variable(static_cast<tstaticvarsym*>(variable));
  variable->sym_options.include(sp_internal);
  variable->var_state = vs_written;
  return variable;
}

}  // namespace

tnode* goto_frame_call(const char* helper, tsym* buffer) {
  tnode* call = tcallnode_impl->create(
      ctor_node_create_compiler_routine_call{}, helper,
      call_argument(tloadnode_impl->create(ctor_node_create{}, buffer, buffer->owner), nullptr));
  return call;
}

// A goto from another routine to one of the labels is an exception that
// names the label's jump buffer (the runtime library's zek_longjmp).  The
// statements run in a loop around a try/except:
//
//   resume := 0;
//   repeat
//     try
//       if resume = 1 then begin resume := 0; goto L1 end; ...
//       statements
//     except
//       if zek_goto_lands(buffer of L1) then resume := 1
//       else ...
//       else begin zek_goto_leave(each buffer); raise end
//     end
//   until resume = 0;
//
// The handler ends the goto's exception and the loop enters the try again
// at the label; any other exception leaves the routine, which is then no
// target any more.  Each activation has its own buffers, so that a
// recursive activation catches only the gotos to its own labels.
tnode* wrap_statements_for_gotos(tcgprocinfo* info, tnode* statements,
                                 const std::vector<tlabelsym*>& labels) {
  TSymtable* table = info->procdef->local_symtable;
  tsym* resume = make_goto_resume_variable(table);
  auto resume_load = [resume] {
    return tloadnode_impl->create(ctor_node_create{}, resume, resume->owner);
  };
  auto set_resume = [&](int32_t value) {
    return tassignmentnode_impl->create(ctor_node_create{}, resume_load(), int32_constant(value));
  };

  tstatementnode* try_last = nullptr;
  std::unique_ptr<tnode> protected_part(create_internal_block(try_last));
  for (size_t i = 0; i < labels.size(); ++i) {
    tstatementnode* jump_last = nullptr;
    tnode* jump = create_internal_block(jump_last);
    append_statement(jump_last, set_resume(0));
    auto* jump_node = static_cast<tgotonode*>(tgotonode_impl->create(ctor_node_create{}, labels[i]));
    jump_node->label_symbol = labels[i];
    if (labels[i]->label_code != nullptr)
      jump_node->exception_block = static_cast<tlabelnode*>(labels[i]->label_code)->exception_block;
    append_statement(jump_last, jump_node);
    append_statement(try_last, if_then(compare(equaln, resume_load(),
                                               int32_constant(static_cast<int32_t>(i) + 1)),
                                       jump));
  }
  append_statement(try_last, statements);
  if (info->nested_exit_label != nullptr)
    append_statement(try_last, tlabelnode_impl->create(ctor_node_create{}, nullptr,
                                                       info->nested_exit_label));

  // The handler: the last label's test first holds the leaving part.
  tstatementnode* leave_last = nullptr;
  tnode* handler = create_internal_block(leave_last);
  for (tlabelsym* label : labels)
    append_statement(leave_last, goto_frame_call("zek_goto_leave", label->jump_buffer));
  append_statement(leave_last, traisenode_impl->create(ctor_node_create{}, nullptr, nullptr, nullptr));
  for (size_t i = labels.size(); i-- > 0;) {
    handler = tifnode_impl->create(ctor_node_create_internal{},
                                   goto_frame_call("zek_goto_lands", labels[i]->jump_buffer),
                                   set_resume(static_cast<int32_t>(i) + 1), handler);
  }
  tnode* frame = ttryexceptnode_impl->create(ctor_node_create{}, protected_part.release(), nullptr,
                                             handler);

  tstatementnode* last = nullptr;
  tnode* result = create_internal_block(last);
  append_statement(last, set_resume(0));
  append_statement(last, twhilerepeatnode_impl->create(
                             ctor_node_create{}, compare(equaln, resume_load(), int32_constant(0)),
                             frame, false, true));
  return result;
}

// ---------------------------------------------------------------------------
// Constructors

void tcgprocinfo::wrap_constructor_body(tnode*& body, bool with_exception_block) {
  tabstractrecorddef* structure = current_struct_def;
  if (structure == nullptr || procdef->proc_type != potype_constructor) return;
  tunchecked_code_guard unchecked;
  if (is_class(structure)) {
    auto* completed = clocalvarsym->create(ctor_sym_create{}, afterconstruction_local_name,
                                           vs_value, ptr_sint_def, tvaroptions());
    completed->sym_options.include(sp_internal);
    procdef->local_symtable->add_symbol(completed, false);
    tsym* after = routine_member(structure, "AFTERCONSTRUCTION");
    if (after == nullptr) report_internal_error(ie_no_afterconstruction);
    auto completed_load = [completed] {
      return tloadnode_impl->create(ctor_node_create{}, completed, completed->owner);
    };
    current_source_position = entry_position;
    tstatementnode* last = nullptr;
    // The new block owns the body from here on, also when a fatal message
    // ends the compile.
    std::unique_ptr<tnode> wrapped(create_internal_block(last));
    append_statement(last, tassignmentnode_impl->create(
                               ctor_node_create{}, completed_load(),
                               tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(-1),
                                                          ptr_sint_def, false)));
    tnode* user_body = body;
    body = nullptr;
    append_statement(last, user_body);
    current_source_position = exit_position;
    if (!(flags.contains(pi_needs_implicit_finally) &&
          active_settings.module_switch_set.contains(cs_implicit_exceptions))) {
      user_body->flags.include(nf_block_with_exit);
      if (procdef->proc_type != potype_exceptfilter)
        append_statement(last, tfinalizetempsnode_impl->create(ctor_node_create{}));
      finalise_routine_data(procdef, last);
      temps_finalised = true;
    }
    append_statement(last, tassignmentnode_impl->create(
                               ctor_node_create{}, completed_load(),
                               tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(1),
                                                          ptr_sint_def, false)));
    append_statement(last, if_then(self_and_vmt_assigned(), method_call_on_self(after, {})));
    body = wrapped.release();
  }
  if (!with_exception_block || structure->kind != objectdef) return;
  tprocdef* destructor = static_cast<tobjectdef*>(structure)->nearest_destructor();
  if (destructor == nullptr && !is_object(structure)) return;
  current_source_position = exit_position;
  tstatementnode* last = nullptr;
  std::unique_ptr<tnode> handler(create_internal_block(last));
  if (destructor != nullptr) {
    tcallnodeflags call_flags;
    call_flags.include(cnf_create_failed);
    append_statement(last, if_then(compare(unequaln, make_vmt_load(), nil_node()),
                                   method_call_on_self(destructor->proc_sym, call_flags)));
  } else {
    append_statement(last, instance_helper_call("zek_help_fail", structure));
  }
  append_statement(last, traisenode_impl->create(ctor_node_create{}, nullptr, nullptr, nullptr));
  current_source_position = entry_position;
  tstatementnode* outer_last = nullptr;
  tnode* outer = create_internal_block(outer_last);
  // The clean-up is the catch-all part, which takes every exception (and
  // re-raises it); it has no handler of its own.
  append_statement(outer_last,
                   ttryexceptnode_impl->create(ctor_node_create{}, body, nullptr, handler.release()));
  body = outer;
}

// ---------------------------------------------------------------------------
// The complete body

void tcgprocinfo::add_entry_and_exit_code() {
  const bool is_constructor = procdef->owning_struct != nullptr &&
                              procdef->proc_type == potype_constructor;
  const bool is_filter = procdef->proc_type == potype_exceptfilter;
  tsaved<tfileposinfo> saved_position(current_source_position);
  current_source_position = entry_position;

  // The pieces are owned here until they join the body, so that a fatal
  // message (a missing runtime helper) frees them.
  entry_marker = create_asm_position_marker();
  parameter_load_marker = create_asm_position_marker();
  stack_check_marker = create_asm_position_marker();
  initialisation_marker = create_asm_position_marker();
  std::unique_ptr<tnode> markers[] = {std::unique_ptr<tnode>(entry_marker),
                                      std::unique_ptr<tnode>(parameter_load_marker),
                                      std::unique_ptr<tnode>(stack_check_marker),
                                      std::unique_ptr<tnode>(initialisation_marker),
                                      nullptr};
  std::unique_ptr<tnode> entry(build_body_entry_block());

  current_source_position = exit_position;
  exit_label_marker = create_asm_position_marker();
  markers[4].reset(exit_label_marker);
  temps_finalised = false;
  std::unique_ptr<tnode> exit(build_body_exit_block());
  // An internal error ended a block: nothing else to build.
  if (entry == nullptr || exit == nullptr) return;
  {
    const tnode* first = static_cast<tblocknode*>(exit.get())->left;
    const auto* first_statement = static_cast<const tstatementnode*>(first);
    if (first_statement != nullptr &&
        (first_statement->left->nodetype != nothingn || first_statement->right != nullptr))
      flow_control_state.include(fc_no_direct_exit);
  }

  tstatementnode* last = nullptr;
  std::unique_ptr<tnode> body(create_internal_block(last));
  static_cast<tblocknode*>(body.get())->blocknodeflags.exclude(bnf_strippable);
  append_statement(last, markers[1].release());
  append_statement(last, markers[2].release());
  append_statement(last, markers[0].release());
  node_utilities_class->initialise_data_of_routine(procdef, last);
  assign_local_initial_values(procdef, last);
  append_local_file_code(procdef, last, false);
  append_statement(last, markers[3].release());

  if (tnode* frame_init = procdef->frame_struct_init_tree(); frame_init != nullptr) {
    procdef->set_frame_struct_init_tree(nullptr);
    const bool has_statements =
        frame_init->nodetype != blockn || static_cast<tblocknode*>(frame_init)->left != nullptr;
    if (has_statements) {
      append_statement(last, frame_init);
      if (node_utilities_class->routine_trashes_variables(procdef)) {
        tsym* record = procdef->frame_struct_var();
        tnode* trash = nullptr;
        std::unique_ptr<tnode> reference(
            tloadnode_impl->create(ctor_node_create{}, record, record->owner));
        node_utilities_class->add_trash_assignment(trash, record, reference.get());
        // The trash statements go before the record's initialisation.
        if (trash != nullptr) {
          last->left = tblocknode_impl->create(
              ctor_node_create{},
              tstatementnode_impl->create(
                  ctor_node_create{}, trash,
                  tstatementnode_impl->create(ctor_node_create{}, frame_init, nullptr)));
        }
      }
    } else {
      delete frame_init;
    }
  }

  append_statement(last, entry.release());

  // Labels that gotos from other routines reach: the statements run
  // inside the handler that catches those gotos, and every way out of the
  // routine unlinks the labels' frames.
  const std::vector<tlabelsym*> goto_targets = labels_reached_from_other_routines(this);
  std::unique_ptr<tnode> goto_frames_leave;
  if (!goto_targets.empty()) {
    current_source_position = entry_position;
    code = wrap_statements_for_gotos(this, code, goto_targets);
    current_source_position = exit_position;
    tstatementnode* leave_last = nullptr;
    goto_frames_leave.reset(create_internal_block(leave_last));
    for (tlabelsym* label : goto_targets)
      append_statement(leave_last, goto_frame_call("zek_goto_leave", label->jump_buffer));
  }

  const bool exceptions = features.contains(f_exceptions);
  const bool implicit_exceptions = active_settings.module_switch_set.contains(cs_implicit_exceptions);
  const tproctypeoption kind = procdef->proc_type;
  if (implicit_exceptions && flags.contains(pi_needs_implicit_finally) &&
      kind != potype_unitinit && kind != potype_unitfinalize && exceptions) {
    tdef* result = procdef->return_def;
    if (kind == potype_function && result != nullptr && result->needs_init_final() &&
        !is_class_def(result) &&
        !parameter_manager->result_via_hidden_parameter(result, procdef))
      report_internal_error(ie_managed_result_not_hidden);
    current_source_position = exit_position;
    tstatementnode* final_last = nullptr;
    std::unique_ptr<tnode> final_part(create_internal_block(final_last));
    if (!is_filter) append_statement(final_last, tfinalizetempsnode_impl->create(ctor_node_create{}));
    finalise_routine_data(procdef, final_last);
    temps_finalised = true;
    tnode* frame =
        ttryfinallynode_impl->create(ctor_node_create_implicit{}, code, final_part.release());
    code = nullptr;
    append_statement(last, frame);
    wrap_constructor_body(last->left, true);
    append_statement(last, markers[4].release());
    append_statement(last, exit.release());
    if (goto_frames_leave != nullptr) append_statement(last, goto_frames_leave.release());
    flags.include(pi_has_implicit_finally);
  } else {
    append_statement(last, code);
    code = nullptr;
    wrap_constructor_body(last->left, implicit_exceptions && exceptions);
    current_source_position = exit_position;
    if (nested_exit_label != nullptr && goto_targets.empty())
      append_statement(last, tlabelnode_impl->create(ctor_node_create{}, nullptr,
                                                     nested_exit_label));
    append_statement(last, markers[4].release());
    append_statement(last, exit.release());
    if (goto_frames_leave != nullptr) append_statement(last, goto_frames_leave.release());
    if (!is_constructor) {
      if (!is_filter) append_statement(last, tfinalizetempsnode_impl->create(ctor_node_create{}));
      finalise_routine_data(procdef, last);
      temps_finalised = true;
    }
  }
  if (!temps_finalised) {
    current_source_position = exit_position;
    finalise_routine_data(procdef, last);
  }
  code = body.release();
  run_first_pass_checked(code);
}
