// The statements a routine body gets that no source text spells out: the
// trash statements that fill uninitialised variables with a recognisable
// pattern, the program-parameter files of an ISO program, the calls of a
// unit's class constructors and class destructors, and the statements of
// `fail` in a constructor.

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "nodes/compinnr.h"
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
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

namespace {

// The text of an uninitialised managed function result: at most this long.
constexpr std::size_t max_short_string_length = 255;

// These are the two kinds for which the casts to tabstractnormalvarsym in this code are valid, so
// is_trashable and trash_variables_of test this before they cast.
bool is_variable_of_routine(const tsym* sym) {
  return sym->kind == localvarsym || sym->kind == paravarsym;
}

// Appends `statement` to the block (made when nil).
void append_to_block(tnode*& block, tnode* statement) {
  // A new internal block comes with a statement whose content is only a placeholder. It is deleted
  // and replaced, so that `statement` becomes the first one and nothing empty stands before it.
  if (block == nullptr) {
    tstatementnode* last = nullptr;
    block = create_internal_block(last);
    delete last->left;
    last->left = statement;
    return;
  }
  // A block can exist without any statement. There is then no last statement to append to, so the
  // block's content is replaced by a first statement node.
  tstatementnode* last = last_statement_of_block(static_cast<tblocknode*>(block));
  if (last == nullptr) {
    auto* as_block = static_cast<tblocknode*>(block);
    delete as_block->left;
    as_block->left = tstatementnode_impl->create(ctor_node_create{}, statement, nullptr);
    return;
  }
  append_statement(last, statement);
}

tnode* ordinal_constant(int64_t value, tdef* type) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), type, false);
}

// The pattern's low `size` bytes as a signed value.
int64_t sign_extended(uint64_t pattern, int64_t size) {
  // The constant has to fit the signed type that signed_integer_of_size gives for the same size. A
  // low byte of 0xAA, for example, is 170 unsigned, outside the range -128 to 127 of a one-byte
  // signed type, and becomes -86.
  switch (size) {
    case 1: return static_cast<int8_t>(pattern & 0xFF);
    case 2: return static_cast<int16_t>(pattern & 0xFFFF);
    case 4: return static_cast<int32_t>(pattern & 0xFFFFFFFFu);
    default: return static_cast<int64_t>(pattern);
  }
}

// The cases must match those of sign_extended, as add_trash_assignment uses both for one
// assignment: one gives the value, the other its type.
tdef* signed_integer_of_size(int64_t size) {
  switch (size) {
    case 1: return shortint_def;
    case 2: return smallint_def;
    case 4: return longint_def;
    default: return int64_def;
  }
}

// The routine whose parameter or local the symbol is.
const tprocdef* routine_of(const tsym* sym) {
  // Gives null for a symbol whose table does not belong to a routine; the result text then ends
  // without a routine name.
  if (sym->owner == nullptr || sym->owner->def_owner == nullptr ||
      sym->owner->def_owner->kind != procdef)
    return nullptr;
  return static_cast<const tprocdef*>(sym->owner->def_owner);
}

// The text assigned to an uninitialised managed function result.
tnode* uninitialised_result_text(const tsym* sym, const tdef* result_type) {
  std::string text = "uninitialized function result in ";
  if (const tprocdef* routine = routine_of(sym)) {
    tprocnameoptions options;
    options.include(pno_proctypeoption);
    options.include(pno_paranames);
    options.include(pno_ownername);
    options.include(pno_noclassmarker);
    text += routine->full_name_with(options);
  }
  // The fixed beginning takes 33 characters, which leaves 222 for the routine's full name. A
  // longer name is cut at its end, so that the text still fits a short string.
  if (text.size() > max_short_string_length) text.resize(max_short_string_length);
  auto* constant =
      static_cast<tstringconstnode*>(tstringconstnode_impl->create(ctor_node_create{}, text));
  // Only an AnsiString result has its constant converted here; for the other string types the
  // constant stays as it was created.
  if (def_is_ansistring(result_type))
    constant->convert_representation(lookup_system_type("RAWBYTESTRING")->symbol_type());
  return constant;
}

// The byte count of an array whose size is known only at run time (an
// open array): its element count times the element size.
tnode* run_time_array_size(const tnode* node, const tarraydef* array) {
  // High gives the last index, so the count is one more. With a high of 9 and elements of 4 bytes
  // the size is (9 + 1) * 4 = 40; an empty open array has a high of -1 and gives 0 bytes. The
  // array node is copied because the caller still needs its own node as the destination of the
  // fill.
  tnode* count = taddnode_impl->create(
      ctor_node_create{}, addn, create_inline_node(in_high_x, false, node->copy_tree()),
      ordinal_constant(1, size_sint_def));
  const int64_t element_size = array->element_byte_size();
  if (element_size == 1) return count;
  return taddnode_impl->create(ctor_node_create{}, muln, count,
                               ordinal_constant(element_size, size_sint_def));
}

// The file initialisation and close of a program-parameter file; nil for
// a symbol that is none.
struct tprogramfile {
  // The three names are set together or not at all, so with_program_files can test `init` in its
  // first pass and `close` in its second and find the same files.
  const char* init = nullptr;
  const char* init_with_name = nullptr;
  const char* close = nullptr;
};

tprogramfile program_file_helpers(const tsym* sym) {
  if (sym->kind != staticvarsym) return {};
  const auto* variable = static_cast<const tstaticvarsym*>(sym);
  // An index of 0 marks a variable that is not a program parameter. The type's kind must be
  // checked before the cast to tfiledef below.
  if (variable->program_param_index == 0 || variable->var_type == nullptr ||
      variable->var_type->kind != filedef)
    return {};
  // Text and typed files each have their own helpers; a file of another kind gets the empty result
  // and is neither initialised nor closed here.
  switch (static_cast<const tfiledef*>(variable->var_type)->file_kind) {
    case ft_text:
      return {"zek_textinit_iso", "zek_textinit_filename_iso", "zek_textclose_iso"};
    case ft_typed:
      return {"zek_typedfile_init_iso", "zek_typedfile_init_filename_iso",
              "zek_typedfile_close_iso"};
    default:
      return {};
  }
}

// Wraps `body` in the initialisation and close of the program-parameter
// files of the table: initialisations, the body, closes.
tnode* with_program_files(TSymtable* table, tnode* body) {
  if (table == nullptr) return body;
  // This one choice decides both the helper and the number of arguments. The helpers that take a
  // name get the variable's name as an extra last argument, so the two uses below must stay in
  // agreement.
  const bool with_names = active_settings.global_switch_set.contains(cs_transparent_file_names);
  tnode* block = nullptr;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr) continue;
    const tprogramfile helpers = program_file_helpers(sym);
    if (helpers.init == nullptr) continue;
    // The cast is valid because program_file_helpers returns names for static variables only.
    const auto index = static_cast<uint32_t>(static_cast<tstaticvarsym*>(sym)->program_param_index);
    // In source order the arguments are the file, its parameter index and, when names are used,
    // the variable's name, which is wrapped around the others afterwards.
    tnode* arguments =
        call_argument(tordconstnode_impl->create(ctor_node_create{}, constexpr_from_qword(index),
                                                 ulong_def, false),
                      call_argument(load_of(sym), nullptr));
    if (with_names)
      arguments = call_argument(tstringconstnode_impl->create(
                                    ctor_node_create{}, static_cast<tabstractvarsym*>(sym)->real_name),
                                arguments);
    append_to_block(block, tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                                  with_names ? helpers.init_with_name : helpers.init,
                                                  arguments));
  }
  // Without a program-parameter file the body goes back unwrapped, and the closing pass is not
  // needed.
  if (block == nullptr) return body;
  append_to_block(block, body);
  // The files are closed in table order, the same order in which they were initialised.
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr) continue;
    const tprogramfile helpers = program_file_helpers(sym);
    if (helpers.close == nullptr) continue;
    append_to_block(block, tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                                  helpers.close, call_argument(load_of(sym), nullptr)));
  }
  return block;
}

// Adds the trash statements of the table's parameters or locals.
void trash_variables_of(TSymtable* table, tnode*& block) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->sym_options.contains(sp_internal) || !is_variable_of_routine(sym))
      continue;
    // A variable that a capturer took over lives in the capturer's field.
    if (static_cast<tabstractnormalvarsym*>(sym)->is_captured()) continue;
    // The load serves only as a pattern: add_trash_assignment works on a copy and leaves this node
    // alone, so it is freed here whether or not a statement was added.
    tnode* load = load_of(sym);
    node_utilities_class->add_trash_assignment(block, sym, load);
    delete load;
  }
}

// The record and object-kind types of the table, nested ones after the
// type that holds them, leaving out generics.
void collect_class_init_types(TSymtable* table, std::vector<tabstractrecorddef*>& types) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->def_list->count(); ++i) {
    tdef* def = table->def_list->item_at(i);
    // A generic is left out together with the types nested in it, because the loop moves on before
    // the recursion.
    if (def == nullptr || (def->kind != recorddef && def->kind != objectdef) ||
        def->def_options.contains(df_generic))
      continue;
    auto* type = static_cast<tabstractrecorddef*>(def);
    // Either option is enough to be collected, so the list may hold types that lack the kind of
    // method wanted; append_class_init_final_calls drops those when its search finds none.
    if (type->object_options.contains(oo_has_class_constructor) ||
        type->object_options.contains(oo_has_class_destructor))
      types.push_back(type);
    // The recursion also goes through types that have neither method, since a type nested in them
    // may have one.
    collect_class_init_types(type->member_table, types);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Class constructors and destructors

void tnodeutils::append_class_init_final_calls(tmodule* module, tproctypeoption kind,
                                               tstatementnode*& last_statement) {
  if (module == nullptr) return;
  std::vector<tabstractrecorddef*> types;
  collect_class_init_types(module->global_symtable, types);
  collect_class_init_types(module->local_symtable, types);
  // Constructors and destructors are both called in the collected order: the interface's types
  // before the implementation's, and an outer type before those nested in it. Destructors do not
  // run in reverse.
  for (tabstractrecorddef* type : types) {
    tprocdef* method = type->find_method_of_kind(kind);
    if (method == nullptr || method->proc_sym == nullptr) continue;
    tcallnodeflags flags;
    // The call stands in the unit's own start or end code, outside the type, where a class
    // constructor declared private would otherwise be out of reach.
    flags.include(cnf_ignore_visibility);
    append_statement(last_statement,
                     tcallnode_impl->create(ctor_node_create{}, nullptr, static_cast<tprocsym*>(method->proc_sym),
                                            method->proc_sym->owner, nullptr, flags));
  }
}

// ---------------------------------------------------------------------------
// Fail

tnode* tnodeutils::make_fail_statements() {
  // Works on the type whose method is being compiled, so it can be used only while
  // current_struct_def is a class or an old-style object.
  tabstractrecorddef* structure = current_struct_def;
  tstatementnode* last = nullptr;
  // The unique_ptr owns the block while it is filled through `last`; the release at the end hands
  // it to the caller.
  std::unique_ptr<tnode> block(create_internal_block(last));
  if (is_class_def(structure)) {
    tsym* freeinstance = lookup_struct_member(structure, "FREEINSTANCE");
    if (freeinstance == nullptr || freeinstance->kind != procsym)
      report_internal_error(ie_fail_without_freeinstance);
    // FreeInstance is called only if both the instance and the method-table value are non-nil. If
    // either is nil, the instance is not released, but self is still cleared and the constructor
    // is still left.
    tnode* condition = taddnode_impl->create(
        ctor_node_create{}, andn,
        taddnode_impl->create(ctor_node_create{}, unequaln, make_self_load(),
                              tnilnode_impl->create(ctor_node_create{})),
        taddnode_impl->create(ctor_node_create{}, unequaln, make_vmt_load(),
                              tnilnode_impl->create(ctor_node_create{})));
    tnode* release =
        tcallnode_impl->create(ctor_node_create{}, nullptr, static_cast<tprocsym*>(freeinstance),
                               freeinstance->owner, make_self_load(), tcallnodeflags{});
    append_statement(last, tifnode_impl->create(ctor_node_create_internal{}, condition, release,
                                                nullptr));
  } else if (is_object_def(structure)) {
    // The instance, the hidden object-table parameter and the place of the
    // table's pointer in the instance.
    tnode* arguments = call_argument(
        ordinal_constant(static_cast<tobjectdef*>(structure)->vmt_pointer_offset(), longint_def),
        call_argument(as_untyped_pointer(make_vmt_load()),
                      call_argument(as_untyped_pointer(make_self_address_load()), nullptr)));
    append_statement(last, tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                                  "zek_help_fail", arguments));
  } else {
    // A record, or code outside any type, ends here: only classes and old-style objects have a way
    // to undo a failed constructor.
    report_internal_error(ie_fail_outside_class_or_object);
  }
  // Self becomes nil only after the release, because both branches above still need the instance.
  // The store goes through self's address as an untyped pointer, so that it works for a class and
  // for an object alike.
  append_statement(last,
                   tassignmentnode_impl->create(ctor_node_create{},
                                                as_untyped_pointer(make_self_address_load()),
                                                tnilnode_impl->create(ctor_node_create{})));
  // The exit comes last, so nothing after `fail` in the constructor's source runs on the instance
  // that was given up.
  append_statement(last, texitnode_impl->create(ctor_node_create{}, nullptr));
  return block.release();
}

// ---------------------------------------------------------------------------
// The wrapped body

tnode* tnodeutils::wrap_routine_body(tprocdef* def, tnode* code) {
  // Takes over `code` and returns the tree to use in its place, which may be `code` itself. The
  // trash statements go in first and the file handling around them, so an ISO program runs the
  // file initialisations, the trash statements, its own code and then the closes.
  if (node_utilities_class->routine_trashes_variables(def)) {
    tnode* trash = nullptr;
    trash_variables_of(def->para_symtable, trash);
    trash_variables_of(def->local_symtable, trash);
    // The block stays nil when no variable was suitable, and the body is then left without an
    // extra block around it.
    if (trash != nullptr) {
      append_to_block(trash, code);
      code = trash;
    }
  }
  if (def->proc_type == potype_proginit &&
      active_settings.mode_switch_set.contains(m_isolike_program_para))
    code = with_program_files(def->local_symtable, code);
  return code;
}

// ---------------------------------------------------------------------------
// Trash statements

bool tnodeutils::routine_trashes_variables(const tprocdef* routine) {
  // A trash_state of -1 means that trashing is off. Assembler routines are left out, because their
  // bodies are not made of statements that others could be put in front of.
  return trash_state != -1 && !routine->proc_options.contains(po_assembler);
}

bool tnodeutils::is_trashable(const tsym* sym) {
  if (!is_variable_of_routine(sym)) return false;
  const auto* variable = static_cast<const tabstractnormalvarsym*>(sym);
  const tvaroptions& options = variable->var_options;
  // A parameter normally arrives with a value from the caller, which must not be overwritten. Only
  // an out parameter or the function result starts without a meaningful value.
  if (sym->kind == paravarsym && !options.contains(vo_is_funcret) && variable->var_kind != vs_out)
    return false;
  if (options.contains(vo_is_default_var) || options.contains(vo_is_parentfp) ||
      options.contains(vo_is_internal) || variable->default_value != nullptr)
    return false;
  const tdef* type = variable->var_type;
  if (type == nullptr) return false;
  // Raw pattern bytes in a managed variable would later be taken for a reference to release, so
  // managed types are refused. A managed string result is the exception: it gets a readable text
  // by a normal assignment.
  return !type->needs_init_final() || (def_is_string(type) && options.contains(vo_is_funcret));
}

void tnodeutils::add_trash_assignment(tnode*& statements, tsym* variable, const tnode* reference) {
  // The value is also the index into trash_patterns, so both ends are checked; the -1 that
  // switches trashing off leaves here too.
  if (trash_state < 0 || trash_state >= static_cast<int32_t>(std::size(trash_patterns))) return;
  if (!node_utilities_class->is_trashable(variable)) return;
  const uint64_t pattern = trash_patterns[trash_state];
  auto* var = static_cast<tabstractnormalvarsym*>(variable);
  tdef* type = var->var_type;
  // From here on this function owns the copy: each path below either builds it into a statement or
  // deletes it. The caller's reference stays untouched.
  tnode* node = reference->copy_tree();

  if (type->kind == procvardef && (active_settings.mode_switch_set.contains(m_tp_procvar) ||
                                   active_settings.mode_switch_set.contains(m_mac_procvar))) {
    // Without the conversion the variable would be called.
    if (is_address_only_routine_type(type))
      node = taddrnode_impl->create(ctor_node_create{}, node);
    else
      node = ttypeconvnode_impl->create(ctor_node_create_explicit{}, node, methodpointer_def);
  }

  // After is_trashable only a string result can be managed, so another managed type here is an
  // internal error.
  if (type->needs_init_final()) {
    if (!def_is_string(type)) {
      delete node;
      report_internal_error(ie_trash_of_managed_type);
    }
    // An ordinary assignment keeps the string's reference count right, which filling its storage
    // with bytes would not.
    node_utilities_class->append_assignment(statements, node,
                                            uninitialised_result_text(variable, type));
    return;
  }
  const bool local_result = variable->kind == localvarsym && var->var_options.contains(vo_is_funcret);
  // Only two bytes are written: index 0, the length, and index 1, the first character. The rest of
  // the storage is not touched. A short string local that is not a result skips this branch and is
  // trashed by its size like other variables.
  if (def_is_shortstring(type) && (variable->kind == paravarsym || local_result)) {
    const auto byte = static_cast<int64_t>(pattern & 0xFF);
    // A second copy is needed because the first assignment takes over `node`.
    tnode* second = node->copy_tree();
    node_utilities_class->append_assignment(
        statements,
        tvecnode_impl->create(ctor_node_create{}, node, ordinal_constant(0, longint_def)),
        ordinal_constant(byte, ansichar_def));
    node_utilities_class->append_assignment(
        statements,
        tvecnode_impl->create(ctor_node_create{}, second, ordinal_constant(1, longint_def)),
        ordinal_constant(byte, ansichar_def));
    return;
  }
  // An open array's size is known at run time only.
  const int64_t size = def_is_open_array(type) ? 0 : var->storage_size();
  // A variable of 1, 2, 4 or 8 bytes is written by one integer assignment, whatever its type; a
  // 4-byte record, for instance, is converted to a longint destination. Here the pattern's low
  // bytes are used at full width, while a fill repeats the lowest byte only.
  switch (size) {
    case 1:
    case 2:
    case 4:
    case 8: {
      tdef* integer = signed_integer_of_size(size);
      node_utilities_class->append_assignment(
          statements, ttypeconvnode_impl->create(ctor_node_create_internal{}, node, integer),
          ordinal_constant(sign_extended(pattern, size), integer));
      return;
    }
    case 0:
      // Size 0 stands for an array measured at run time or for a variable without storage. For the
      // latter there is nothing to write, and the copied node is freed.
      if (type->kind == arraydef) {
        tnode* bytes = run_time_array_size(node, static_cast<const tarraydef*>(type));
        node_utilities_class->append_fill_memory(statements, node, bytes, pattern);
      } else {
        delete node;
      }
      return;
    default:
      // Any other size is filled byte by byte; a record of 12 bytes gives one call with a count of
      // 12.
      node_utilities_class->append_fill_memory(statements, node, ordinal_constant(size, size_sint_def),
                                               pattern);
  }
}

// Takes over both nodes. `statements` may still be nil, in which case append_to_block makes the
// block.
void tnodeutils::append_assignment(tnode*& statements, tnode* destination, tnode* source) {
  append_to_block(statements, tassignmentnode_impl->create(ctor_node_create{}, destination, source));
}

void tnodeutils::add_result_copyback_assignment(tsym* result_variable, tdef* def,
                                                tnode*& statements) {
  tdef* type = static_cast<tabstractvarsym*>(result_variable)->var_type;
  // `def` must be the result's own type or a pointer to it; anything else is an internal error.
  // The null test comes before its kind is read.
  if (def != type && (def == nullptr || def->kind != pointerdef ||
                      static_cast<tpointerdef*>(def)->pointed_def != type))
    report_internal_error(ie_copyback_type_mismatch);
  // Both sides name the same variable, but each needs its own load node, as a node can belong to
  // one place in the tree only. Only the destination is marked to ignore constness, since it is
  // the side that is written.
  auto* destination = static_cast<tloadnode*>(
      tloadnode_impl->create(ctor_node_create{}, result_variable, result_variable->owner));
  destination->loadnodeflags.include(loadnf_isinternal_ignoreconst);
  tnode* source = tloadnode_impl->create(ctor_node_create{}, result_variable, result_variable->owner);
  node_utilities_class->append_assignment(statements, destination, source);
}

void tnodeutils::append_fill_memory(tnode*& statements, tnode* destination, tnode* size,
                                    uint64_t pattern) {
  // In source order the arguments are the destination, the byte count and the fill byte. Only the
  // pattern's lowest byte is passed: with a pattern ending in 0x1234, a variable of 3 bytes
  // becomes 34 34 34.
  tnode* arguments =
      call_argument(ordinal_constant(static_cast<int64_t>(pattern & 0xFF), byte_def),
                    call_argument(size, call_argument(destination, nullptr)));
  append_to_block(statements, tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                                     "zek_fillmem", arguments));
}
