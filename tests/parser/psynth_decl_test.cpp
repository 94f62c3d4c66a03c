// Compiler-made declarations: the hidden global behind a static field and
// the alias a load finds it by, the redirect of a routine made external
// after its first declaration and the identifier of its imported routine,
// the assembler symbols of alias names, and the package result statement.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/cutils.h"
#include "nodes/nbas.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "parser/psynth.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"

namespace {

using parser_test::RoutineBodyTest;

class SynthDeclTest : public RoutineBodyTest {
protected:
  void SetUp() override {
    RoutineBodyTest::SetUp();
    init_symdef_record();
    init_symvar();
  }

  // A record type of the table, named and with a table of that name (made
  // in the scope on top of the stack, then moved).
  trecorddef* record_in(TSymtable* table, const char* name) {
    auto* members = new trecordsymtable(name, 0, 1);
    auto* record = static_cast<trecorddef*>(crecorddef->create(ctor_def_create{}, name, members));
    if (record->owner != table) record->move_to_symtable(table);
    return record;
  }
};

// ---------------------------------------------------------------------------
// Static fields

TEST_F(SynthDeclTest, StaticFieldLivesInAHiddenGlobalFoundThroughItsAlias) {
  start("x");  // a lookup notes the use at the scanner's position
  trecorddef* outer = record_in(program->local_symtable, "TRec");
  trecorddef* inner = record_in(outer->record_table(), "TInner");
  struct tcase {
    trecorddef* record;
    const char* field;
    const char* storage_name;  // as written
    const char* alias_key;
  };
  const std::vector<tcase> cases = {
      {outer, "x", "$_static_trec_X", "trec_X"},
      // A nested record's path names every enclosing record, in lower case.
      {inner, "Count", "$_static_trec_tinner_COUNT", "trec_tinner_COUNT"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.field);
    trecordsymtable* table = c.record->record_table();
    tfieldvarsym* field = c.record->append_field(c.field, integer);
    tstaticvarsym* storage = turn_field_into_static_variable(table, field);
    ASSERT_NE(storage, nullptr);
    EXPECT_TRUE(field->sym_options.contains(sp_static));
    EXPECT_EQ(storage->real_name, c.storage_name);
    EXPECT_TRUE(storage->sym_options.contains(sp_internal));
    EXPECT_EQ(storage->var_type, integer);
    EXPECT_EQ(storage->field_symbol, field);
    // Not in the record: in the program's table, which holds the records.
    EXPECT_EQ(storage->owner, program->local_symtable);
    EXPECT_EQ(program->local_symtable->find_symbol(storage->name()), storage);

    tsym* alias = table->find_symbol(c.alias_key);
    ASSERT_NE(alias, nullptr);
    ASSERT_EQ(alias->kind, absolutevarsym);
    auto* absolute = static_cast<tabsolutevarsym*>(alias);
    EXPECT_EQ(absolute->absolute_kind, tovar);
    EXPECT_EQ(absolute->var_type, integer);
    ASSERT_NE(absolute->absolute_ref, nullptr);
    const tpropaccesslistitem* step = absolute->absolute_ref->first_step;
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->kind, sl_load);
    EXPECT_EQ(step->sym, storage);
    EXPECT_EQ(step->next, nullptr);

    // A load of the field becomes a load of the hidden global.
    tnode* slot = tsubscriptnode_impl->create(ctor_node_create{}, field,
                                              ttypenode_impl->create(ctor_node_create{},
                                                                     c.record));
    EXPECT_TRUE(redirect_static_field_load(field, slot));
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->nodetype, loadn);
    EXPECT_EQ(static_cast<tloadnode*>(slot)->symbol, storage);
    delete slot;
  }
}

TEST_F(SynthDeclTest, StaticFieldOfAGenericStaysInTheRecord) {
  trecorddef* record = record_in(program->local_symtable, "TGen");
  record->def_options.include(df_generic);
  tfieldvarsym* field = record->append_field("v", integer);
  tstaticvarsym* storage = turn_field_into_static_variable(record->record_table(), field);
  EXPECT_EQ(storage->owner, record->record_table());
  EXPECT_EQ(program->local_symtable->find_symbol(storage->name()), nullptr);
}

// ---------------------------------------------------------------------------
// External redirects

TEST_F(SynthDeclTest, RedirectNameEncodesTheExternalNameAsAnIdentifier) {
  const std::string prefix = "__ZEK_IMPL_EXTERNAL_REDIRECT_";
  const std::vector<std::pair<std::string, std::string>> examples = {
      {"read", "read"},
      {"fd_write", "fd_5Fwrite"},
      {"read-bytes:x", "read_2Dbytes_3Ax"},
      {"Read", "_52ead"},
      {"a'b", "a_27b"},
      {"env/x@1", "env_2Fx_401"},
      {"\xC3\xA9", "_C3_A9"},
  };
  for (const auto& [external, encoded] : examples)
    EXPECT_EQ(external_redirect_routine_name(external), prefix + encoded) << external;

  // Names that differ only in characters outside identifiers, or only in
  // case, give identifiers that differ also without case; so do long
  // names that differ only at their end.
  const std::string long_start(200, '-');
  const std::vector<std::string> externals = {
      "read-bytes:x", "read_bytes:x", "read/bytes:x", "read@bytes:x", "read'bytes:x",
      "read bytes:x", "READ-bytes:x", "Read-Bytes:x", "read_2Dbytes_3Ax", "read-bytes;x",
      long_start + "a", long_start + "b", long_start.substr(0, 30), long_start.substr(0, 31)};
  std::set<std::string> keys;
  for (const std::string& external : externals) {
    SCOPED_TRACE(external);
    const std::string name = external_redirect_routine_name(external);
    EXPECT_LE(name.size(), static_cast<std::size_t>(max_identifier_key_length));
    EXPECT_TRUE(keys.insert(TSymtable::make_key(name)).second) << name;

    // Pasted into source text, the name is read as one identifier.
    tscannerfile& s = start(name + "(x);");
    EXPECT_EQ(s.token, _ID);
    EXPECT_EQ(s.pattern, upper_string(name));
    s.read_next_token(true);
    EXPECT_EQ(s.token, _LKLAMMER);
  }
}

TEST_F(SynthDeclTest, RedirectImportsUnderAnotherRoutineAndCallsThroughIt) {
  make_routine(1, potype_proginit);
  auto* sym = new tprocsym(ctor_sym_create{}, "F");
  program->local_symtable->add_symbol(sym, true);
  auto* def = new tprocdef(2, false);
  program->local_symtable->add_def(def);
  def->proc_type = potype_procedure;
  def->proc_sym = sym;
  sym->overloads.append(def);
  def->para_symtable->add_symbol(
      cparavarsym->create(ctor_sym_create{}, "a", 1, vs_value, integer, tvaroptions{}), false);
  def->rebuild_param_list();
  def->import_dll = std::make_unique<std::string>("env");
  def->import_name = std::make_unique<std::string>("read-bytes:x");
  def->import_number = 7;
  for (tprocoption option : {po_external, po_has_importdll, po_has_importname})
    def->proc_options.include(option);
  def->set_forward(false);
  const std::string own_name = def->assembler_name();

  create_external_redirect_routine(def, "read-bytes:x");

  // R keeps its heading and name, is forward again and calls through.
  EXPECT_EQ(def->synthetic_kind, tsk_callthrough);
  EXPECT_TRUE(def->is_forward());
  EXPECT_EQ(def->assembler_name(), own_name);
  for (tprocoption option : {po_external, po_has_importdll, po_has_importname})
    EXPECT_FALSE(def->proc_options.contains(option));
  EXPECT_EQ(def->import_dll, nullptr);
  EXPECT_EQ(def->import_name, nullptr);
  EXPECT_EQ(def->import_number, 0);

  auto* target = static_cast<tprocdef*>(def->synthetic_data());
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target->proc_sym, nullptr);
  EXPECT_EQ(target->proc_sym->real_name, external_redirect_routine_name("read-bytes:x"));
  EXPECT_EQ(target->proc_sym->owner, program->local_symtable);
  EXPECT_EQ(program->local_symtable->find_symbol(target->proc_sym->name()), target->proc_sym);
  EXPECT_FALSE(target->is_forward());
  EXPECT_EQ(target->assembler_name(), "read-bytes:x");
  for (tprocoption option : {po_external, po_has_importdll, po_has_importname})
    EXPECT_TRUE(target->proc_options.contains(option));
  ASSERT_NE(target->import_dll, nullptr);
  EXPECT_EQ(*target->import_dll, "env");
  ASSERT_NE(target->import_name, nullptr);
  EXPECT_EQ(*target->import_name, "read-bytes:x");
  ASSERT_EQ(target->para_list->count(), 1);
  EXPECT_EQ(target->para_list->item_at(0)->real_name, "a");
  EXPECT_EQ(target->para_list->item_at(0)->var_type, integer);
}

// ---------------------------------------------------------------------------
// Alias symbols and the package result

TEST_F(SynthDeclTest, EveryAliasNameGetsARoutineSymbol) {
  make_routine(2);
  const int32_t before = asm_data.symbol_dictionary.count();
  define_routine_alias_symbols(routine);
  EXPECT_EQ(asm_data.symbol_dictionary.count(), before);
  routine->alias_names.append_string("first");
  routine->alias_names.append_string("second");
  define_routine_alias_symbols(routine);
  ASSERT_EQ(asm_data.symbol_dictionary.count(), before + 2);
  EXPECT_EQ(asm_data.symbol_dictionary.item_at(before)->name(), "first");
  EXPECT_EQ(asm_data.symbol_dictionary.item_at(before + 1)->name(), "second");
  EXPECT_EQ(asm_data.symbol_dictionary.item_at(before + 1)->typ, AT_FUNCTION);
}

TEST_F(SynthDeclTest, PackageResultIsAnEmptyStatement) {
  make_routine(1, potype_proginit);
  tnode* statement = main_result_zero_statement(routine);
  ASSERT_NE(statement, nullptr);
  EXPECT_EQ(statement->nodetype, nothingn);
  delete statement;
}

}  // namespace
