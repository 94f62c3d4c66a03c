// Consistency checks of the generic machinery that no source text reaches:
// a deferred specialisation stored without its forward class, and a
// specialisation read in an expression whose routine came through a with
// statement or whose inherited structure is no record or object.

#include <gtest/gtest.h>

#include <memory>

#include "modules/fmodule.h"
#include "nodes/nbas.h"
#include "parser/pgenutil.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symstack.h"
#include "symbols/symtable.h"
#include "tests/parser/factor_fixture.h"
#include "tests/support/internal_errors.h"

namespace {

class GenericUtilTest : public FactorTest {
protected:
  // An open generic class TG<T>.
  tobjectdef* open_generic_class() {
    auto* def = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TG", nullptr, false));
    auto* param = new ttypesym(ctor_sym_create{}, "T",
                               keep(cundefineddef->create(ctor_def_create{}, false)));
    def->member_table->add_symbol(param, false);
    def->def_options.include(df_generic);
    def->generic_params = std::make_unique<TZETypedHashObjectList<tsym>>(false);
    def->generic_params->append("T", param);
    return def;
  }

  // The generic routine G<T> (stored as G$1) in the table, and its
  // placeholder G in the scope.
  tsym* generic_routine_in(TSymtable* table) {
    auto* sym = new tprocsym(ctor_sym_create{}, "G$1");
    table->add_symbol(sym, false);
    auto* def = static_cast<tprocdef*>(cprocdef->create(ctor_def_create{}, 2, false));
    table->add_def(def);
    def->proc_sym = sym;
    def->def_options.include(df_generic);
    sym->overloads.append(def);
    auto* dummy = new tprocsym(ctor_sym_create{}, "G");
    dummy->sym_options.include(sp_generic_dummy);
    scope->add_symbol(dummy, false);
    // The type argument.
    scope->add_symbol(ctypesym->create(ctor_sym_create{}, "LongInt", longint_def), false);
    return dummy;
  }
};

TEST_F(GenericUtilTest, CompletingDeferredSpecializationsChecksClassAndEntries) {
  // Only an open generic has deferred specialisations.
  expect_internal_error(2020070304, [&] { complete_deferred_specializations(longint_def); });

  // An entry stored without the specialisation made for the forward class.
  tobjectdef* generic = open_generic_class();
  ASSERT_TRUE(generic->is_open_generic());
  module->deferred_specializations.append(new tspecializationcontext);
  expect_internal_error(2020070305, [&] { complete_deferred_specializations(generic); });
  module->deferred_specializations.release_all();
}

TEST_F(GenericUtilTest, SpecializationAfterInheritedNeedsARecordOrObjectStructure) {
  tsym* dummy = generic_routine_in(scope);
  start("<LongInt>;");
  current_block_type = bt_body;
  // The inherited structure taken over from the node is an ordinal type.
  std::unique_ptr<tnode> left(tspecializenode_impl->create(
      ctor_node_create_inherited{}, var(longint_def), false, dummy, longint_def));
  expect_internal_error(2018092101, [&] {
    delete build_specialization_in_expression(nullptr, left.get(), current_token_position,
                                              nullptr, dummy, nullptr);
  });
}

TEST_F(GenericUtilTest, SpecializedRoutineFoundThroughAWithScopeIsAnInternalError) {
  auto* record = keep(crecorddef->create(ctor_def_create_compiler_record{}, "R", 1, 1));
  tsym* dummy = generic_routine_in(record->member_table);
  auto* with_table = new twithsymtable(record, record->member_table->sym_list, nullptr);
  symtable_stack->push(with_table);
  start("<LongInt>;");
  current_block_type = bt_body;
  expect_internal_error(2015092704, [&] {
    delete build_specialization_in_expression(nullptr, nullptr, current_token_position, nullptr,
                                              dummy, nullptr);
  });
  symtable_stack->pop(with_table);
  with_table->release();
}

}  // namespace
