#include "codegen/procinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/systeminfo.h"
#include "modules/fmodule.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

// A routine at a lexical level, with the hidden parent-frame parameter that
// nested routines have.
struct troutine {
  explicit troutine(uint8_t level) : def(std::make_unique<tprocdef>(level, false)) {
    if (level > 2) {
      frame = new tparavarsym("$parentfp", 1, vs_value, nullptr, tvaroptions{});
      def->para_symtable->add_symbol(frame, false);
    }
  }
  std::unique_ptr<tprocdef> def;
  tparavarsym* frame = nullptr;
};

// Counts the records freed while a test watches.
int freed_records = 0;
class tcountedprocinfo : public tprocinfo {
public:
  using tprocinfo::tprocinfo;
  ~tcountedprocinfo() override { ++freed_records; }
};

tcountedprocinfo* new_info(tprocinfo* parent, troutine& routine) {
  auto* info = new tcountedprocinfo(parent);
  info->procdef = routine.def.get();
  return info;
}

// The parent's level decides who lists a record: a routine parent on
// creation, a unit-level parent through register_with_parent; never twice.
TEST(ProcInfo, NestedRecordsAreListedOnceNewestFirst) {
  troutine unit_level(1), outer(2), a(3), b(3);
  freed_records = 0;
  auto* top = new tcountedprocinfo(nullptr);
  top->procdef = unit_level.def.get();
  tprocinfo* routine = new_info(top, outer);
  EXPECT_FALSE(top->owns_nested_routines());
  routine->register_with_parent();
  EXPECT_EQ(top->first_child_procinfo(), routine);
  EXPECT_EQ(top->nested_procinfos->count, 1);

  tprocinfo* first = new_info(routine, a);
  tprocinfo* second = new_info(routine, b);
  EXPECT_EQ(routine->first_child_procinfo(), second);
  EXPECT_EQ(routine->nested_procinfos->count, 2);
  second->register_with_parent();  // a routine parent listed it already
  EXPECT_EQ(routine->nested_procinfos->count, 2);
  EXPECT_EQ(first->outermost_non_nested(), routine);
  EXPECT_EQ(routine->outermost_non_nested(), routine);

  // Freeing from an inner record frees the whole tree.
  first->free_from_outermost();
  EXPECT_EQ(freed_records, 4);
}

// A routine two levels deep reading a variable of the level-2 routine marks
// its own and its parent's parent-frame parameters read, keeps the parent's
// in memory and marks both enclosing routines as accessed from inside.
TEST(ProcInfo, ParentFrameUseMarksTheChainOfFrames) {
  troutine outer(2), middle(3), inner(4);
  middle.frame->register_class = vr_intreg;
  tprocinfo outer_info(nullptr);
  outer_info.procdef = outer.def.get();
  auto* middle_info = new tprocinfo(&outer_info);
  middle_info->procdef = middle.def.get();
  auto* inner_info = new tprocinfo(middle_info);
  inner_info->procdef = inner.def.get();

  const tvarstate initial = inner.frame->var_state;
  ASSERT_NE(initial, vs_read);
  inner_info->mark_parent_frame_use(4);  // its own level: nothing
  EXPECT_EQ(inner.frame->var_state, initial);

  inner_info->mark_parent_frame_use(1);  // counts as level 2
  EXPECT_EQ(inner.frame->var_state, vs_read);
  EXPECT_EQ(middle.frame->var_state, vs_read);
  EXPECT_EQ(middle.frame->register_class, vr_none);
  EXPECT_TRUE(middle.def->impl_options.contains(pio_nested_access));
  EXPECT_TRUE(outer.def->impl_options.contains(pio_nested_access));
  EXPECT_FALSE(inner.def->impl_options.contains(pio_nested_access));

  expect_internal_error(ie_parent_frame_use_not_nested, [&] { outer_info.mark_parent_frame_use(1); });
}

TEST(ProcInfo, SymbolCaptureIsRecordedOnceOnTheRoutine) {
  troutine routine(3);
  tprocinfo info(nullptr);
  info.procdef = routine.def.get();
  tparavarsym captured("x", 1, vs_value, nullptr, tvaroptions{});
  tfileposinfo position;
  position.line = 7;
  info.record_symbol_capture(&captured, nullptr, position);
  info.record_symbol_capture(&captured, nullptr, position);
  ASSERT_NE(routine.def->captured_syms(), nullptr);
  ASSERT_EQ(routine.def->captured_syms()->size(), 1u);
  EXPECT_EQ((*routine.def->captured_syms())[0].position.line, 7);
}

}  // namespace

namespace {

// A module frees the whole tree of its routine records, from the outermost
// routine, and forgets the current one.
TEST(ProcInfo, TheModuleFreesItsRoutineTree) {
  troutine outer(2), inner(3);
  freed_records = 0;
  auto* module = new tmodule(nullptr, "Owner", "", true);
  tsavedglobal<tmodule*> saved_module{current_module, module};
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tprocinfo* top = new_info(nullptr, outer);
  tprocinfo* nested = new_info(top, inner);
  module->procinfo = nested;
  current_procinfo = nested;
  current_module = nullptr;
  delete module;
  EXPECT_EQ(freed_records, 2);
  EXPECT_EQ(current_procinfo, nullptr);
}

}  // namespace

TEST(ProcInfo, MaxParameterSizeOnlyGrows) {
  tprocinfo info;
  for (int32_t size : {8, 4, 16, 0}) info.raise_max_parameter_size(size);
  EXPECT_EQ(info.max_pushed_parameter_size, 16);
}

namespace {

// The static variables and routines a body refers to are listed once each
// and marked for global symbols; an entry of another kind is an internal
// error.
TEST(ProcInfo, ReferencedStaticVariablesAndRoutines) {
  tprocinfo info;
  tstaticvarsym variable(ctor_sym_create{}, "V", vs_value, nullptr, tvaroptions{});
  tprocdef routine(2, false);
  EXPECT_EQ(info.note_referenced_static_variable(&variable), 0);
  EXPECT_EQ(info.note_referenced_static_variable(&variable), 0);
  EXPECT_EQ(info.referenced_static_variables->count(), 1);
  EXPECT_EQ(info.note_referenced_def(&routine), 0);
  EXPECT_EQ(info.note_referenced_def(&routine), 0);
  EXPECT_EQ(info.referenced_defs->count(), 1);
  info.mark_referenced_static_variables();
  info.mark_referenced_defs();
  EXPECT_TRUE(variable.var_options.contains(vo_has_global_ref));
  EXPECT_TRUE(routine.def_options.contains(df_has_global_ref));

  tparavarsym parameter("P", 1, vs_value, nullptr, tvaroptions{});
  EXPECT_EQ(info.note_referenced_static_variable(&parameter), 1);
  expect_internal_error(ie_referenced_static_variable_kind,
                        [&] { info.mark_referenced_static_variables(); });
  tdef not_routine(orddef);
  info.note_referenced_def(&not_routine);
  expect_internal_error(ie_referenced_def_kind, [&] { info.mark_referenced_defs(); });
}


// A body that refers to many routines (a main block calling thousands)
// keeps each once at its first position, before and after the list grows
// long enough to be indexed, and every one is marked.
TEST(ProcInfo, ManyReferencedRoutinesKeepTheirPositions) {
  tprocinfo info;
  std::vector<std::unique_ptr<tprocdef>> routines;
  for (int32_t i = 0; i < 40; ++i) routines.push_back(std::make_unique<tprocdef>(2, false));
  for (int32_t round = 0; round < 2; ++round)
    for (int32_t i = 0; i < 40; ++i)
      EXPECT_EQ(info.note_referenced_def(routines[static_cast<std::size_t>(i)].get()), i);
  // In reverse order too: the positions stay.
  for (int32_t i = 39; i >= 0; --i)
    EXPECT_EQ(info.note_referenced_def(routines[static_cast<std::size_t>(i)].get()), i);
  EXPECT_EQ(info.referenced_defs->count(), 40);
  for (int32_t i = 0; i < 40; ++i)
    EXPECT_EQ(info.referenced_defs->item_at(i), routines[static_cast<std::size_t>(i)].get());
  info.mark_referenced_defs();
  for (const auto& routine : routines)
    EXPECT_TRUE(routine->def_options.contains(df_has_global_ref));

  std::vector<std::unique_ptr<tstaticvarsym>> variables;
  for (int32_t i = 0; i < 20; ++i)
    variables.push_back(std::make_unique<tstaticvarsym>(ctor_sym_create{}, "V" + std::to_string(i),
                                                        vs_value, nullptr, tvaroptions{}));
  for (int32_t i = 0; i < 20; ++i)
    EXPECT_EQ(info.note_referenced_static_variable(variables[static_cast<std::size_t>(i)].get()), i);
  EXPECT_EQ(info.note_referenced_static_variable(variables[3].get()), 3);
  EXPECT_EQ(info.note_referenced_static_variable(variables[19].get()), 19);
  EXPECT_EQ(info.referenced_static_variables->count(), 20);
}
// A nested record is found by its routine among the direct children only.
TEST(ProcInfo, NestedRecordOfARoutine) {
  troutine outer(2), a(3), b(3), deeper(4);
  tprocinfo top(nullptr);
  top.procdef = outer.def.get();
  tprocinfo* first = new_info(&top, a);
  tprocinfo* second = new_info(&top, b);
  new_info(first, deeper);
  EXPECT_EQ(top.nested_procinfo_of_procdef(a.def.get()), first);
  EXPECT_EQ(top.nested_procinfo_of_procdef(b.def.get()), second);
  EXPECT_EQ(top.nested_procinfo_of_procdef(deeper.def.get()), nullptr);
  EXPECT_EQ(first->nested_procinfo_of_procdef(a.def.get()), nullptr);
}

// A new record has its lists, the target's stack alignment and frame
// pointer, and a reference for saved registers aligned to 8; its sizes
// only grow.
TEST(ProcInfo, ANewRecordAndItsSizes) {
  tprocinfo info;
  EXPECT_NE(info.code_list, nullptr);
  EXPECT_NE(info.data_list, nullptr);
  EXPECT_EQ(info.max_alignment, target_info.stack_align);
  EXPECT_EQ(info.frame_pointer, NR_FRAME_POINTER_REG);
  EXPECT_EQ(info.saved_registers_ref.align_bytes, 8);
  EXPECT_EQ(info.saved_registers_ref.temp_position.position, no_temp_position);
  for (int32_t alignment : {4, 32, 8}) info.raise_max_alignment(alignment);
  EXPECT_EQ(info.max_alignment, std::max<int32_t>(32, target_info.stack_align));
  expect_internal_error(211, [&] { info.frame_size(); });
}

}  // namespace
