// Routine declarations: a declaration with a ready definition read with
// its body, the FAIL keyword of constructors, and the external imports.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/psub.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/parser/routine_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

using parser_test::RoutineBodyTest;

class RoutineDeclarationTest : public RoutineBodyTest {
protected:
  // A routine F of P (level 2) of the kind, with its routine symbol, both
  // in P's table; P's main routine is the current routine.
  tprocdef* declare(tproctypeoption kind, const char* name = "F") {
    if (current_procinfo == nullptr) make_routine(1, potype_proginit);
    auto* sym = new tprocsym(ctor_sym_create{}, name);
    program->local_symtable->add_symbol(sym, true);
    auto* def = new tprocdef(2, false);
    program->local_symtable->add_def(def);
    def->proc_type = kind;
    def->proc_sym = sym;
    sym->overloads.append(def);
    return def;
  }
};

TEST_F(RoutineDeclarationTest, ReadyDefinitionIsReadWithItsBodyAndDeclared) {
  tprocdef* def = declare(potype_procedure);
  tprocinfo* main_info = current_procinfo;
  program->procinfo = main_info;
  tscannerfile& s = start("begin\nend;\nbegin");
  EXPECT_EQ(parse_routine_declaration(0, def), def);
  EXPECT_EQ(s.token, _BEGIN);
  // The main routine is current again, for the parser and the module.
  EXPECT_EQ(current_procinfo, main_info);
  EXPECT_EQ(program->procinfo, main_info);
  EXPECT_FALSE(def->is_forward());
  // A routine of a program is global, and its entry symbol is declared.
  EXPECT_TRUE(def->proc_options.contains(po_global));
  ASSERT_GT(asm_data.symbol_dictionary.count(), 0);
  const TAsmSymbol& entry =
      *asm_data.symbol_dictionary.item_at(asm_data.symbol_dictionary.count() - 1);
  EXPECT_EQ(entry.name(), def->assembler_name());
  EXPECT_EQ(entry.bind, AB_GLOBAL);
  EXPECT_EQ(entry.typ, AT_FUNCTION);
  ASSERT_NE(def->alias_names.first, nullptr);
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{});
}

TEST_F(RoutineDeclarationTest, FailIsAKeywordInConstructorBodiesOnly) {
  const tmodeswitches fail_modes_before = token_table[_FAIL].keyword_modes;
  {
    // A constructor of no class or object: FAIL is read as the keyword, and
    // with nothing to release it is error 3051 (not an internal error).
    tprocdef* def = declare(potype_constructor);
    start("begin fail end;");
    parse_routine_declaration(0, def);
    EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{3051});
    EXPECT_EQ(token_table[_FAIL].keyword_modes, fail_modes_before);
    messages.clear();
  }
  // In a procedure FAIL is an identifier like any other.
  tprocdef* def = declare(potype_procedure, "G");
  start("begin fail end; begin");
  parse_routine_declaration(0, def);
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{5000});
  EXPECT_EQ(token_table[_FAIL].keyword_modes, fail_modes_before);
}

TEST_F(RoutineDeclarationTest, ImportOfARoutineThatIsNotExternalIsAnInternalError) {
  tprocdef* def = declare(potype_procedure);
  expect_internal_error(2015121101, [&] { record_external_routine_import(def); });
}

TEST_F(RoutineDeclarationTest, ExternalRoutinesOfALibraryAreImportedByNameOrOrdinal) {
  struct tcase {
    const char* routine;
    const char* import_name;  // as written after NAME, or nullptr
    uint16_t import_number;
    const char* imported_as;
    int32_t ordinal;
  };
  // An ordinal alone is imported under the "_index_" name these targets
  // give it; a name is imported as it is, with the ordinal kept positive.
  const std::vector<tcase> cases = {
      {"F", nullptr, 7, "_index_7", 7},
      {"G", "g_in_m", 0, "g_in_m", 0},
      {"H", "h_in_m", 9, "h_in_m", 9},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.routine);
    tprocdef* def = declare(potype_procedure, c.routine);
    def->proc_options.include(po_external);
    def->proc_options.include(po_has_importdll);
    def->import_dll = std::make_unique<std::string>("m");
    def->import_number = c.import_number;
    if (c.import_name != nullptr) {
      def->proc_options.include(po_has_importname);
      def->import_name = std::make_unique<std::string>(c.import_name);
    }
    set_routine_external_names(def);
    record_external_routine_import(def);
    auto* library = static_cast<timportlibrary*>(program->import_libraries.lookup("m"));
    ASSERT_NE(library, nullptr);
    ASSERT_FALSE(library->symbols.empty());
    const timportedsymbol& symbol = library->symbols.back();
    EXPECT_EQ(symbol.import_name, c.imported_as);
    EXPECT_EQ(symbol.assembler_name, def->assembler_name());
    EXPECT_EQ(symbol.ordinal, c.ordinal);
    EXPECT_FALSE(symbol.is_variable);
  }
}

}  // namespace
