// The set-up and closing of file variables in frames and on the heap.  A
// file record's mode word tells an open file from a closed one; stale
// bytes in a frame must never pass for an open file or for a file bound
// to the standard input or output.  The runtime library's helpers work on
// runs of files: `count` file records `stride` bytes apart.

#include "nodes/nfilevar.h"

#include <cstdint>
#include <vector>

#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// One helper call's worth of files inside a value, with `offset` in bytes from the start of that
// value. The stride matters only when `count` exceeds 1: collect_runs replaces it when it repeats
// a run of one across an array. `text` selects the closing helper, so text files and other files
// stay in separate runs.
struct tfile_run {
  int64_t offset;
  int64_t count;
  int64_t stride;
  bool text;
};

// Object definitions of another kind, classes for example, are not descended into: such a variable
// holds a reference, not the fields themselves.
bool is_structure_with_fields(const tdef* def) {
  if (def->kind == recorddef) return true;
  return def->kind == objectdef &&
         static_cast<const tobjectdef*>(def)->object_kind == odt_object;
}

// The count test also turns away empty arrays, so collect_runs can rely on at least one element.
bool is_plain_static_array(const tdef* def) {
  return def->kind == arraydef && !def_is_special_array(def) && !def_is_bitpacked_array(def) &&
         static_cast<const tarraydef*>(def)->element_def != nullptr &&
         static_cast<const tarraydef*>(def)->element_count() > 0;
}

void collect_runs(const tdef* def, int64_t base, std::vector<tfile_run>& runs);

// The files among the fields of one structure's own table.
void collect_field_runs(const tabstractrecorddef* structure, int64_t base,
                        std::vector<tfile_run>& runs) {
  const tabstractrecordsymtable* table = structure->member_table;
  if (table == nullptr) return;
  // In a bit-packed table field offsets count bits, elsewhere bytes. A file at bit 64 is thus
  // taken at byte 8, while one at bit 68 is skipped.
  const bool bits = table->is_bit_packed();
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    const tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != fieldvarsym || sym->sym_options.contains(sp_static))
      continue;
    const auto* field = static_cast<const tfieldvarsym*>(sym);
    // A negative offset gives no place in the structure to address, so the field yields no run.
    if (field->var_type == nullptr || field->field_offset < 0) continue;
    int64_t offset = field->field_offset;
    if (bits) {
      // A file is never narrower than a byte; one that does not start on
      // a byte is left alone.
      if (offset % 8 != 0) continue;
      offset /= 8;
    }
    collect_runs(field->var_type, base + offset, runs);
  }
}

// Appends to `runs` the files found in a value of type `def` that starts at byte `base`. It
// recurses with collect_field_runs through records, objects and static arrays; any other type adds
// nothing.
void collect_runs(const tdef* def, int64_t base, std::vector<tfile_run>& runs) {
  if (def == nullptr) return;
  if (def->kind == filedef) {
    runs.push_back({base, 1, def->byte_size(),
                    static_cast<const tfiledef*>(def)->file_kind == ft_text});
    return;
  }
  if (is_structure_with_fields(def)) {
    if (def->kind == objectdef) {
      const tobjectdef* object = static_cast<const tobjectdef*>(def);
      // Each ancestor keeps its fields in its own table, with offsets from the start of the same
      // instance, so `base` stays unchanged on the way up.
      for (; object != nullptr; object = object->parent_def)
        collect_field_runs(object, base, runs);
    } else {
      collect_field_runs(static_cast<const tabstractrecorddef*>(def), base, runs);
    }
    return;
  }
  if (!is_plain_static_array(def)) return;
  const auto* array = static_cast<const tarraydef*>(def);
  // The runs of one element are collected from base 0, so their offsets are relative to the
  // element and can be repeated for each index.
  std::vector<tfile_run> inner;
  collect_runs(array->element_def, 0, inner);
  if (inner.empty()) return;
  const int64_t count = array->element_count();
  const int64_t size = array->element_byte_size();
  for (const tfile_run& run : inner) {
    // One file per element becomes a run whose stride is the element size. With a file at offset 8
    // in a 600-byte record, an array of 3 gives offset base + 8, count 3, stride 600.
    if (run.count == 1) {
      runs.push_back({base + run.offset, count, size, run.text});
    } else if (run.offset == 0 && run.count * run.stride == size) {
      // The element is itself an array of files: one run over all.
      runs.push_back({base, run.count * count, run.stride, run.text});
    } else {
      // Gaps between the inner runs rule out a single stride, so each element gets its own run. An
      // inner run at offset 8 in a 1600-byte element yields offsets 8, 1608 and so on.
      for (int64_t k = 0; k < count; ++k)
        runs.push_back({base + run.offset + k * size, run.count, run.stride, run.text});
    }
  }
}

bool holds_files(const tdef* def);

bool fields_hold_files(const tabstractrecorddef* structure) {
  const tabstractrecordsymtable* table = structure->member_table;
  if (table == nullptr) return false;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    const tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym != nullptr && sym->kind == fieldvarsym && !sym->sym_options.contains(sp_static) &&
        holds_files(static_cast<const tfieldvarsym*>(sym)->var_type))
      return true;
  }
  return false;
}

// Answers without building runs and stops at the first file. It ignores field offsets, so it can
// be true where collect_runs finds nothing, as with a bit-packed file field that starts off a byte
// boundary.
bool holds_files(const tdef* def) {
  if (def == nullptr) return false;
  if (def->kind == filedef) return true;
  if (def->kind == recorddef) return fields_hold_files(static_cast<const tabstractrecorddef*>(def));
  // Records have returned already, so only objects get here and the cast to tobjectdef holds.
  if (is_structure_with_fields(def)) {
    for (const auto* object = static_cast<const tobjectdef*>(def); object != nullptr;
         object = object->parent_def)
      if (fields_hold_files(object)) return true;
    return false;
  }
  return is_plain_static_array(def) && holds_files(static_cast<const tarraydef*>(def)->element_def);
}

tnode* size_constant(int64_t value) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), ptr_sint_def,
                                    false);
}

// The address of the byte `offset` bytes into the target's value.
tnode* address_at(tnode* target, int64_t offset) {
  tnode* address = taddrnode_impl->create(ctor_node_create_internal{}, target);
  if (offset == 0) return as_untyped_pointer(address);
  // The sum is formed on unsigned pointer-sized integers, so `offset` counts bytes and is not
  // scaled by the size of a pointed-to type.
  tnode* moved = taddnode_impl->create(
      ctor_node_create{}, addn,
      ttypeconvnode_impl->create(ctor_node_create_internal{}, address, ptr_uint_def),
      tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(offset), ptr_uint_def,
                                 false));
  return as_untyped_pointer(moved);
}

// One helper call per run; the target is copied for every run but the last.
void append_run_calls(tnode* target, tstatementnode*& last_statement, bool closing) {
  std::vector<tfile_run> runs;
  collect_runs(target->resultdef, 0, runs);
  // The target is owned here: with no run to use it, it has to be freed. Otherwise the last call
  // takes the node itself, and earlier calls take copies because a node can't sit in two trees.
  if (runs.empty()) {
    delete target;
    return;
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const tfile_run& run = runs[i];
    tnode* reference = i + 1 < runs.size() ? target->copy_tree() : target;
    // Initialisation uses one helper for both sorts of file; only closing distinguishes text
    // files.
    const char* helper = !closing ? "zek_files_init" : run.text ? "zek_texts_close" : "zek_files_close";
    // The chain holds the last argument first.
    tnode* arguments = call_argument(
        size_constant(run.stride),
        call_argument(size_constant(run.count),
                      call_argument(address_at(reference, run.offset), nullptr)));
    append_statement(last_statement, tcallnode_impl->create(
                                         ctor_node_create_compiler_routine_call{}, helper,
                                         arguments));
  }
}

}  // namespace

bool type_holds_files(const tdef* def) { return holds_files(def); }

// Parameters fail the symbol kind test. Unused and captured locals, typed constants, externals and
// function results are also turned down, whatever their type.
bool local_holds_files(const tsym* sym) {
  if (sym == nullptr || sym->kind != localvarsym) return false;
  const auto* var = static_cast<const tabstractnormalvarsym*>(sym);
  if (var->use_count <= 0 || var->var_type == nullptr || var->is_captured()) return false;
  const tvaroptions& options = var->var_options;
  if (options.contains(vo_is_typed_const) || options.contains(vo_is_external) ||
      options.contains(vo_is_funcret))
    return false;
  return holds_files(var->var_type);
}

namespace {

// Unlike local_holds_files, this has no use count test, so an unreferenced global still counts.
bool global_holds_files(const tsym* sym) {
  if (sym == nullptr || sym->kind != staticvarsym) return false;
  const auto* var = static_cast<const tabstractnormalvarsym*>(sym);
  const tvaroptions& options = var->var_options;
  if (options.contains(vo_is_thread_var) || options.contains(vo_is_external) ||
      options.contains(vo_is_typed_const))
    return false;
  return holds_files(var->var_type);
}

}  // namespace

// Uses the same test as append_global_file_finalisation, so false means that function would append
// nothing for the table.
bool globals_hold_files(const TSymtable* table) {
  if (table == nullptr) return false;
  for (int32_t i = 0; i < table->sym_list->count(); ++i)
    if (global_holds_files(table->sym_list->item_at(static_cast<uint64_t>(i)))) return true;
  return false;
}

void append_global_file_finalisation(const TSymtable* table, tstatementnode*& last_statement) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (!global_holds_files(sym)) continue;
    // The fresh load node passes to append_file_finalisation, which consumes it.
    append_file_finalisation(tloadnode_impl->create(ctor_node_create{}, sym, sym->owner),
                             last_statement);
  }
}

// Takes over `target`, which the caller must not use afterwards. The type check comes first
// because the runs are read from resultdef.
void append_file_initialisation(tnode* target, tstatementnode*& last_statement) {
  if (target->resultdef == nullptr) run_type_check(target);
  append_run_calls(target, last_statement, false);
}

// Consumes `target` just as append_file_initialisation does.
void append_file_finalisation(tnode* target, tstatementnode*& last_statement) {
  if (target->resultdef == nullptr) run_type_check(target);
  append_run_calls(target, last_statement, true);
}
