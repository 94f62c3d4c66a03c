// The WebAssembly suspending and promising wrappers and the exports clause
// that asks for them: the generated import of a suspending routine with its
// suspender parameter and import names (quotes included), the texts of the
// headings, and the export-name items the export library makes, with the
// promising wrappers' exports.  The whole compile is checked through zek in
// tests/lit/parser/wasm-*.pp and exports-*.pp.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "link/link.h"
#include "link/t_wasm.h"
#include "modules/script.h"
#include "parser/pexports.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/support/files.h"
#include "tests/support/saved_global.h"
#include "wasm/aasmcpu.h"

namespace {

// Runs the declaration part of a small program P through the real parser and has its synthetic
// routines made, so tests can inspect the generated wrappers, export items and definition file.
// SetUp points the parser's globals at objects the fixture owns, and declare then parses the
// source and implements the routines. Tests look at the results through routine_named,
// parameters_of and export_items. The export library's items are read back from the al_exports
// list of asm_data, so both objects must be installed before anything is declared. TearDown takes
// the objects apart in dependency order, and the saved members put the old globals back
// afterwards.
class WasmWrapperTest : public parser_test::ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    open_parser_program();
    current_asm_data = &asm_data;
    current_export_library = &exports;
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal. The fresh directory keeps p.def apart from that of another test
    // running at the same time.
    char pattern[] = "/tmp/zek-def-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    def_dir = pattern;
    definition_file = std::make_unique<tdeffile>(def_dir + "/p.def");
    module_definition_file = definition_file.get();
    tree_log_enabled = false;
    // What the system unit gives the wrappers besides the type
    // WasmExternRef: the global suspender.
    system_table->add_symbol(cstaticvarsym->create(ctor_sym_create{}, "__zek_wasm_suspender",
                                                   vs_value, wasm_void_externref, tvaroptions{}),
                             true);
  }

  void TearDown() override {
    definition_file.reset();
    std::filesystem::remove_all(def_dir);
    // The program must not keep a pointer to info once it is freed. A test that never calls
    // declare gets here with info and main_routine null, and the steps below do nothing for those.
    if (program->procinfo == info.get()) program->procinfo = nullptr;
    info.reset();
    current_procinfo = nullptr;
    // Freed by hand because the fixture holds it as a raw pointer; info, whose procdef points to
    // it, is gone by now.
    delete main_routine;
    close_program_with_system();
    free_symtable_globals();
    // Some tests provoke errors on purpose; the count is cleared so that the next test does not
    // start with them.
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // P's main routine is current; the declarations of the source are read
  // up to its statement part, then the synthetic routines of P are made.
  void declare(const std::string& source,
               const tmodeswitches& mode = parser_test::default_mode) {
    main_routine = new tprocdef(1, false);
    main_routine->proc_type = potype_proginit;
    info.reset(cprocinfo->create(ctor_procinfo_create{}, nullptr));
    info->procdef = main_routine;
    current_procinfo = info.get();
    program->procinfo = info.get();
    start(source, mode);
    // Generated headings spell types with the program's name, as in P.TI, so P itself has to be a
    // symbol in the table.
    program->local_symtable->add_symbol(cunitsym->create(ctor_sym_create{}, "P", program), true);
    try {
      parse_declaration_part(false);
      // Runs only after all declarations are read: the wrappers take their parameters and result
      // types from routines that must be complete by then.
      implement_synthetic_routines(program->local_symtable);
    } catch (...) {
      // An abort would otherwise surface as a bare exception; the recorded messages are reported
      // as failures first, so the log shows what the parser objected to.
      for (const trecordedmessage& m : messages.messages) ADD_FAILURE() << m.line;
      throw;
    }
  }

  // Gives the first overload under the name, or null when the name is absent or is no routine.
  // Callers assert on null before using the result where they expect a wrapper.
  tprocdef* routine_named(const std::string& name) {
    auto* sym = dynamic_cast<tprocsym*>(find(program->local_symtable, name));
    if (sym == nullptr || sym->overloads.count() == 0) return nullptr;
    return sym->overloads.item_at(0);
  }

  // The visible parameters as "name:type" texts.
  static std::vector<std::string> parameters_of(const tprocdef* def) {
    std::vector<std::string> result;
    for (int32_t i = 0; i < def->para_list->count(); ++i) {
      const tparavarsym* para = def->para_list->item_at(i);
      if (para->var_options.contains(vo_is_hidden_para)) continue;
      // Only the declared name is kept, so a test that cares about a parameter's type has to check
      // var_type itself.
      result.push_back(para->real_name);
    }
    return result;
  }

  // Walks the list in the order of its links, which the tests compare with the order of the
  // clause. The cast is unchecked and relies on the list holding nothing but export names; the
  // items still belong to asm_data.
  std::vector<const tai_export_name*> export_items() const {
    std::vector<const tai_export_name*> result;
    for (const TLinkedListItem* item = asm_data.lists[al_exports]->first; item != nullptr;
         item = item->next)
      result.push_back(static_cast<const tai_export_name*>(item));
    return result;
  }

  tprocdef* main_routine = nullptr;
  std::unique_ptr<tcgprocinfo> info;
  // Has to stand before asm_data, whose initialiser uses it: members are initialised in the order
  // of declaration.
  std::string asm_data_name = "P";
  TAsmData asm_data{ctor_asmdata_create{}, asm_data_name};
  texportlibwasi exports;
  // The saved members read the globals while the fixture is constructed, before SetUp changes
  // them. Being declared after asm_data and exports, they are destroyed first, so the globals let
  // go of those objects while they still exist.
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data};
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<texportlib*> saved_exports{current_export_library};
  // Written by the exports parser at the end of each clause.
  std::string def_dir;
  std::unique_ptr<tdeffile> definition_file;
  tsavedglobal<tdeffile*> saved_deffile{module_definition_file};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  tsavedglobal<bool> saved_tree_log{tree_log_enabled};
};

TEST_F(WasmWrapperTest, SuspendingRoutineImportsAWrapperWithTheSuspender) {
  declare(
      "type TI = type LongInt;\n"
      "procedure s; external 'env' name 'g' suspending last;\n"
      "procedure t; external 'env' name 'a''b' suspending first;\n"
      "function u(a: TI; var b: TI): TI; external 'env' suspending last;\n"
      "begin end.");
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{});
  struct tcase {
    const char* routine;
    const char* import_name;
    std::vector<std::string> parameters;
  };
  // Routine u has no NAME, so its import name falls back to its own name. Its suspender follows a
  // and b because of LAST; s and t have no parameters, so FIRST and LAST give the same list.
  const std::vector<tcase> cases = {
      {"s", "g", {"__zek_wasm_susp"}},
      // A quote in the import name stays one character of the name.
      {"t", "a'b", {"__zek_wasm_susp"}},
      {"u", "u", {"a", "b", "__zek_wasm_susp"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.routine);
    tprocdef* def = routine_named(c.routine);
    ASSERT_NE(def, nullptr);
    // The routine itself is no longer imported: it has a body now.
    EXPECT_FALSE(def->proc_options.contains(po_external));
    EXPECT_FALSE(def->is_forward());
    tprocdef* import = routine_named(std::string("__zek_wasm_suspending_") + c.routine);
    ASSERT_NE(import, nullptr);
    EXPECT_TRUE(import->proc_options.contains(po_external));
    ASSERT_NE(import->import_dll, nullptr);
    EXPECT_EQ(*import->import_dll, "env");
    ASSERT_NE(import->import_name, nullptr);
    EXPECT_EQ(*import->import_name, c.import_name);
    EXPECT_EQ(parameters_of(import), c.parameters);
    // Goes through the hidden parameters too and picks the suspender by name, so the check holds
    // wherever the wrapper puts it.
    for (int32_t i = 0; i < import->para_list->count(); ++i) {
      const tparavarsym* para = import->para_list->item_at(i);
      if (para->real_name == "__zek_wasm_susp") {
        EXPECT_EQ(para->var_type, wasm_void_externref);
      }
    }
    // Compares the definitions themselves, not their names. TI is a distinct type, so a result
    // resolved to plain LongInt would fail for u.
    EXPECT_EQ(import->return_def, def->return_def);
  }
}

TEST_F(WasmWrapperTest, HeadingsPutTheSuspenderFirstOrLast) {
  tmodeswitches mode = parser_test::default_mode;
  // Makes OUT a parameter specifier in the heading of f below.
  mode.include(m_out);
  declare(
      "type TI = type LongInt;\n"
      "procedure p; begin end;\n"
      "function f(a: TI; var b: TI; const c; out d: TI; constref e: TI): TI; begin end;\n"
      "begin end.",
      mode);
  tprocdef* p = routine_named("p");
  tprocdef* f = routine_named("f");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(wasm_wrapper_heading("W", p, false), "procedure W(__zek_wasm_susp: WasmExternRef)");
  // Without other parameters the position makes no difference, and no stray semicolon may appear.
  EXPECT_EQ(wasm_wrapper_heading("W", p, true), "procedure W(__zek_wasm_susp: WasmExternRef)");
  // The untyped c has no colon and type, and each specifier must be repeated, or the wrapper's
  // parameters would not match those of f.
  const std::string params =
      "a:P.TI;var b:P.TI;const c;out d:P.TI;constref e:P.TI";
  EXPECT_EQ(wasm_wrapper_heading("W", f, false),
            "function W(__zek_wasm_susp: WasmExternRef;" + params + "): P.TI");
  EXPECT_EQ(wasm_wrapper_heading("W", f, true),
            "function W(" + params + ";__zek_wasm_susp: WasmExternRef): P.TI");
}

TEST_F(WasmWrapperTest, NamesBecomeStringLiteralsThatReadBackUnchanged) {
  struct tcase {
    const char* text;
    const char* literal;
  };
  // The literals are put into source text that is parsed again. A quote is doubled, and a control
  // character stands outside the quotes as its number, since a quoted string cannot run over a
  // line end. A lone tab becomes #9 with no empty quotes around it, while empty text still needs a
  // pair.
  const std::vector<tcase> cases = {
      {"env", "'env'"},
      {"a'b", "'a''b'"},
      {"'", "''''"},
      {"", "''"},
      {"x\ny", "'x'#10'y'"},
      {"\t", "#9"},
  };
  for (const tcase& c : cases) EXPECT_EQ(pascal_string_literal(c.text), c.literal) << c.text;
}

TEST_F(WasmWrapperTest, ExportsClauseHandsEveryEntryToTheExportLibrary) {
  declare(
      "type TI = type LongInt;\n"
      "var v: TI;\n"
      "procedure f; begin end;\n"
      "function g(a: TI): TI; begin g := a; end;\n"
      "exports f, g index 7 name 'gee', v, f name 'c', g index 3 resident;\n"
      "exports f name 'fp' promising, g name 'gl' promising last;\n"
      "begin end.");
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{});
  EXPECT_TRUE(program->module_flags.contains(mf_has_exports));
  // The promising exports are the generated wrappers, under the names the
  // clause gave (names no other entry exports).
  tprocdef* first_wrapper = routine_named("__zek_wasm_promising_first_f");
  tprocdef* last_wrapper = routine_named("__zek_wasm_promising_last_g");
  ASSERT_NE(first_wrapper, nullptr);
  ASSERT_NE(last_wrapper, nullptr);
  EXPECT_EQ(parameters_of(first_wrapper), std::vector<std::string>{"__zek_wasm_susp"});
  EXPECT_EQ(parameters_of(last_wrapper), (std::vector<std::string>{"a", "__zek_wasm_susp"}));
  // Without NAME a routine is exported as written in the clause; the
  // variable gives no item.  The wrappers' exports come last.
  const std::string f = routine_named("f")->assembler_name();
  const std::string g = routine_named("g")->assembler_name();
  // One routine may be exported under several names: f gives the items f and c, g gives gee and g.
  // INDEX and RESIDENT are accepted without changing the name or kind compared here.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"f", f}, {"gee", g}, {"c", f}, {"g", g},
      {"fp", first_wrapper->assembler_name()}, {"gl", last_wrapper->assembler_name()}};
  const std::vector<const tai_export_name*> items = export_items();
  // Asserted, not just expected, because the loop indexes items by the length of expected.
  ASSERT_EQ(items.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(items[i]->export_name, expected[i].first) << i;
    EXPECT_EQ(items[i]->internal_name, expected[i].second) << i;
    EXPECT_EQ(items[i]->export_kind, ie_Func) << i;
  }
  // Read from f itself, the routine named in the clause, not from its wrapper.
  EXPECT_EQ(routine_named("f")->synthetic_kind, tsk_wasm_promising);
}

TEST_F(WasmWrapperTest, ExportsAfterAnErrorAreCheckedButNotExported) {
  declare(
      "procedure f; begin end;\n"
      "procedure o(a: LongInt); overload; begin end;\n"
      "procedure o; overload; begin end;\n"
      "const k = 1;\n"
      "exports f, o, k, f index 2147483648, f index -2147483649, f index -2147483648,\n"
      "  f name 5, f index 1.5, f name 'x';\n"
      "begin end.");
  // One error per bad entry, in clause order, so parsing goes on after each: o is overloaded, k is
  // a constant, two indexes lie just outside the 32-bit range, and the last two come from name 5
  // and index 1.5. The index -2147483648 is the lowest one allowed and adds none.
  EXPECT_EQ(messages.numbers_at_levels(vl_error),
            (std::vector<int32_t>{3056, 3056, 4109, 4109, 4089, 4007}));
  std::vector<std::string> texts;
  for (const trecordedmessage& m : messages.messages)
    if (m.number == 4109) texts.push_back(m.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Range check error while evaluating constants (2147483648 must be "
                       "between -2147483648 and 2147483647)",
                       "Range check error while evaluating constants (-2147483649 must be "
                       "between -2147483648 and 2147483647)"}));
  // Only f, before the first error, was exported.
  const std::vector<const tai_export_name*> items = export_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->export_name, "f");
}

TEST_F(WasmWrapperTest, ModuleDefinitionLinesNameTheEntries) {
  // Must be on before the clause is parsed, as the definition file is written while that happens.
  active_settings.global_switch_set.include(cs_link_deffile);
  declare(
      "procedure f; begin end;\n"
      "exports f, f index 4, f name 'n', f name 'm' resident, f promising;\n"
      "begin end.");
  active_settings.global_switch_set.exclude(cs_link_deffile);
  tprocdef* f = routine_named("f");
  ASSERT_NE(f, nullptr);
  std::string internal = f->assembler_name();
  // The definition file gives the internal name without a leading underscore, so the expected text
  // drops it as well.
  if (!internal.empty() && internal.front() == '_') internal.erase(0, 1);
  // The clause's end wrote the file; lines queued later come first.
  EXPECT_TRUE(definition_file->written);
  const std::string text = read_file(def_dir + "/p.def");
  // Each of the five entries gives one line. Only name 'n' changes the left side: the index leaves
  // no trace, and the entry with 'm' and RESIDENT is listed under f, as is the promising one.
  EXPECT_EQ(text, "\nEXPORTS\n\tf=" + internal + "\n\tf=" + internal + "\n\tn=" + internal +
                      "\n\tf=" + internal + "\n\tf=" + internal + "\n");
}

}  // namespace
