// The module-level declarations of the WebAssembly targets: the extras of
// an object file (globals, exception tag, function types of the module and
// of its used units, imports), WebAssembly global variables, and the
// "$indirect" companions of the assembler data.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "modules/fmodule.h"
#include "symbols/symdef.h"
#include "tests/parser/routine_fixture.h"
#include "tests/support/list_data.h"
#include "tests/support/saved_global.h"
#include "wasm/aasmcpu.h"
#include "wasm/aasmdef.h"
#include "wasm/nwasmutil.h"
#include "wasm_compile_harness.h"

namespace {

// The text of a declaration item; empty for every other item.
std::string declaration_text(const tai* item) {
  // Each text starts with a keyword and then the symbol's name, so a test can pick out a
  // declaration by prefix, for example "functype INIT$_$UC", without spelling out its type.
  switch (item->kind) {
    case ait_globaltype: {
      const auto* g = static_cast<const tai_globaltype*>(item);
      // The three endings exclude each other and are tested in this order: an external global
      // prints "external" whatever is_global says, and "local" is left for one that is neither.
      return "global " + g->global_name + " " + std::string(wasm_basic_type_names[g->value_type]) +
             (g->immutable ? " immutable" : " mutable") +
             (g->is_external ? " external" : g->is_global ? " global" : " local");
    }
    case ait_functype: {
      const auto* f = static_cast<const tai_functype*>(item);
      // The repeat mark comes last, so a search for "functype plain_c (i32) -> ()" finds repeated
      // and first declarations alike, and one ending in " repeat" finds the repeats alone.
      return "functype " + f->function_name + " " + f->function_type->to_text() +
             (f->is_repeat_declaration ? " repeat" : "");
    }
    case ait_tagtype:
      return "tag " + static_cast<const tai_tagtype*>(item)->tag_name;
    case ait_import_module: {
      const auto* m = static_cast<const tai_import_module*>(item);
      return "import_module " + m->symbol_name + " " + m->module_name;
    }
    case ait_import_name: {
      const auto* n = static_cast<const tai_import_name*>(item);
      return "import_name " + n->symbol_name + " " + n->import_name;
    }
    case ait_symbol: {
      const auto* s = static_cast<const tai_symbol*>(item);
      return "symbol " + s->symbol->name() + (s->symbol->bind == AB_WEAK ? " weak" : "");
    }
    default:
      // Empty text is the signal by which declarations_of drops sections, constants, comments and
      // other items.
      return std::string();
  }
}

std::vector<std::string> declarations_of(const TAsmList* list) {
  std::vector<std::string> lines;
  // A start list that was never created arrives here as a null pointer and counts as having no
  // declarations.
  if (list == nullptr) return lines;
  for (const TLinkedListItem* item = list->first; item != nullptr; item = item->next) {
    std::string text = declaration_text(static_cast<const tai*>(item));
    if (!text.empty()) lines.push_back(std::move(text));
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// ---------------------------------------------------------------------------
// The extras and the companions on a program made by hand

// Program P current, with the WebAssembly assembler data.
class ModuleDeclarationsTest : public parser_test::ProgramTest {
protected:
  // The current assembler data is switched to the fixture's own object last. From then on the
  // utilities write into lists that the tests can read directly.
  void SetUp() override {
    ProgramTest::SetUp();
    open_parser_program();
    start("begin");
    current_asm_data = &data;
  }
  void TearDown() override {
    close_program_with_system();
    free_symtable_globals();
    // Cleared before the base class tears down, so errors counted while closing the program do not
    // stay in the global status.
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // Runs the object file extras under the given target switches and returns the whole start list
  // as text, not just what this call added. A caller that wants only the new declarations must put
  // in an empty list first. The settings are saved because the switch set is replaced.
  std::vector<std::string> extras(const ttargetswitches& switches) {
    tsavedglobal saved(active_settings);
    active_settings.target_switch_set = switches;
    twasmnodeutils utilities;
    utilities.insert_object_info();
    return declarations_of(data.lists[al_start].get());
  }

  // Must stay above data: members are initialised in the order of declaration, and the constructor
  // of data takes this string.
  std::string name_part = "p";
  TAsmDataDef data{ctor_asmdata_create{}, name_part};
  // Declared after data, so it is destroyed first and the global no longer points at data when
  // data itself goes.
  tsavedglobal<TAsmData*> saved_data{current_asm_data};
};

// The expected list is put together from parts in a fixed order: the stack pointer, then the three
// thread globals, then the tag with its weak symbol. The comparison is exact, so an extra, missing
// or misplaced declaration fails.
TEST_F(ModuleDeclarationsTest, GlobalsAndTagFollowThreadsAndExceptionMode) {
  const std::string stack_pointer = "global __stack_pointer i32 mutable external";
  const std::vector<std::string> tls = {"global __tls_size i32 immutable external",
                                        "global __tls_align i32 immutable external",
                                        "global __tls_base i32 mutable external"};
  const std::vector<std::string> tag = {"tag __ZEK_exception", "symbol __ZEK_exception weak"};
  struct tcase {
    const char* name;
    std::vector<ttargetswitch> switches;
    bool threads;
    bool tagged;
  };
  // The tag belongs to the two native exception modes only, and the thread globals depend on
  // ts_wasm_threads alone. So "threads, exnref" expects 1 + 3 + 2 = 6 lines and "no exceptions"
  // expects 1.
  const tcase cases[] = {
      {"no exceptions", {ts_wasm_no_exceptions}, false, false},
      {"branchful", {ts_wasm_bf_exceptions}, false, false},
      {"exnref", {ts_wasm_native_exnref_exceptions}, false, true},
      {"legacy", {ts_wasm_native_legacy_exceptions}, false, true},
      {"threads, branchful", {ts_wasm_threads, ts_wasm_bf_exceptions}, true, false},
      {"threads, exnref", {ts_wasm_threads, ts_wasm_native_exnref_exceptions}, true, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case, since extras returns everything in it and would otherwise repeat
    // the earlier cases' lines.
    data.lists[al_start] = std::make_unique<TAsmList>();
    // The symbols in data outlive the list. The tag symbol that an earlier case defined is set
    // back to a mere weak reference, so that the next tagged case has to define it again and print
    // it as weak.
    if (TAsmSymbol* old = data.find_symbol("__ZEK_exception")) old->bind = AB_WEAK_EXTERNAL;
    ttargetswitches switches;
    for (ttargetswitch s : c.switches) switches.include(s);
    std::vector<std::string> expected = {stack_pointer};
    if (c.threads) expected.insert(expected.end(), tls.begin(), tls.end());
    if (c.tagged) expected.insert(expected.end(), tag.begin(), tag.end());
    EXPECT_EQ(extras(switches), expected);
  }
  // The text shows only the name and bind of the symbol, so its typ is checked here on the symbol
  // itself.
  TAsmSymbol* tag_symbol = data.find_symbol("__ZEK_exception");
  ASSERT_NE(tag_symbol, nullptr);
  EXPECT_EQ(tag_symbol->typ, AT_WASM_EXCEPTION_TAG);
}

// Declaring data of typ AT_DATA_FORCEINDIRECT must also create a symbol with "$indirect" added to
// the name, whose read-only data is one constant that refers to the declared symbol.
TEST_F(ModuleDeclarationsTest, ForceIndirectDataGetsOneCompanion) {
  tdef* longint = longint_def;
  TAsmSymbol* x = data.declare_symbol("X", AB_GLOBAL, AT_DATA_FORCEINDIRECT, longint);
  // Declared again: no second companion.
  EXPECT_EQ(data.declare_symbol("X", AB_GLOBAL, AT_DATA_FORCEINDIRECT, longint), x);

  TAsmSymbol* companion = data.find_symbol("X$indirect");
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(companion->typ, AT_DATA);
  TAsmList& indirect = data.list(al_indirectglobals);
  auto sections = test_support::items_of<tai_section>(indirect, ait_section);
  // One section and one constant after two declarations of X show that the second call added
  // nothing.
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections.front()->section_type, sec_rodata);
  // The section name is in lower case while the companion symbol keeps the case of X.
  EXPECT_EQ(sections.front()->name, "x$indirect");
  auto constants = test_support::items_of<tai_const>(indirect, ait_const);
  ASSERT_EQ(constants.size(), 1u);
  EXPECT_EQ(constants.front()->symbol, x);
  // The companion is also entered in the module's public symbols, there with the indirect bind,
  // which is what other modules get to see.
  TAsmSymbol* recorded = program->public_asm_symbols.lookup("X$indirect");
  ASSERT_NE(recorded, nullptr);
  EXPECT_EQ(recorded->bind, AB_INDIRECT);

  // Only known as a reference before: it gets its companion when defined.
  data.reference_symbol("R", AT_DATA);
  // The symbol already exists at this point, so the companion has to depend on the step from
  // reference to definition and not on the symbol being new.
  data.declare_symbol("R", AB_PRIVATE_EXTERN, AT_DATA_FORCEINDIRECT, longint);
  EXPECT_NE(data.find_symbol("R$indirect"), nullptr);
  // A common symbol without a type definition: the companion does not need one.
  data.declare_symbol("C", AB_COMMON, AT_DATA_FORCEINDIRECT, nullptr);
  EXPECT_NE(data.find_symbol("C$indirect"), nullptr);

  // Other typs and local binds get none.
  data.declare_symbol("D", AB_GLOBAL, AT_DATA, longint);
  data.declare_symbol("N", AB_GLOBAL, AT_DATA_NOINDIRECT, longint);
  // D and N differ from X only in typ and L only in bind, so each shows one condition at work.
  data.declare_symbol("L", AB_LOCAL, AT_DATA_FORCEINDIRECT, longint);
  for (const char* name : {"D$indirect", "N$indirect", "L$indirect"})
    EXPECT_EQ(data.find_symbol(name), nullptr) << name;
  // Three sections in all, those of X, R and C: neither the repeated X nor D, N and L added one.
  EXPECT_EQ(test_support::items_of<tai_section>(indirect, ait_section).size(), 3u);
}

// init_aasmdef may replace the assembler data class only while the base class is installed.
TEST(AsmDataDefTest, InstalledOnlyOverTheBaseClass) {
  tsavedglobal saved(asm_data_class);
  // Set explicitly, because the wasm class may already be installed when this test starts.
  asm_data_class = &asm_data_base_class;
  init_aasmdef();
  const std::string name = "m";
  // Creating through the class pointer shows that the installed class really makes the wasm
  // object; with the base class still in place the cast below would give null.
  std::unique_ptr<TAsmData> made(asm_data_class->create(ctor_asmdata_create{}, name));
  EXPECT_NE(dynamic_cast<TAsmDataDef*>(made.get()), nullptr);

  // Another target's class stays.
  const TClassOf<TAsmData, TAsmDataClass> other;
  // Only the address of this class object matters; nothing is created through it.
  asm_data_class = &other;
  init_aasmdef();
  EXPECT_EQ(asm_data_class, &other);
}

// ---------------------------------------------------------------------------
// The extras of whole compiles

// The WebAssembly utilities that keep, per module, the declarations of its
// start list as its extras leave it.
class trecordingwasmutils : public twasmnodeutils {
public:
  // The inherited method has to run first, as it fills the list that is read here. The items are
  // turned into text at once, so the record does not depend on the module's assembler data staying
  // alive. Compiling a module of the same name again replaces its entry.
  void insert_object_info() override {
    twasmnodeutils::insert_object_info();
    extras[current_module->module_name] =
        declarations_of(current_asm_data->lists[al_start].get());
  }
  std::map<std::string, std::vector<std::string>> extras;
};

class ObjectExtrasTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
  }

  // Compiles the sources in order, each as its file; true when all passed.
  bool compile_all(const std::vector<std::pair<std::string, std::string>>& files) {
    // The recorder is in place only during these compiles. The cast gives the new value the
    // pointer type of the base class.
    tsavedglobal saved(node_utilities_class, static_cast<tnodeutils*>(&recorder));
    // The order of the files matters: a unit must come before the sources that use it. The first
    // failure ends the loop.
    for (const auto& [name, text] : files)
      if (!harness.compile(text, "", name)) return false;
    return true;
  }

  // Module names are in upper case here, such as "UA". A name that was not recorded gives an empty
  // list, for which the counts are 0 and index_of is -1.
  const std::vector<std::string>& extras_of(const std::string& module) {
    return recorder.extras[module];
  }

  // Counts lines by prefix; a line shorter than the prefix simply does not match.
  static int32_t count_starting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<int32_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.compare(0, start.size(), start) == 0;
    }));
  }
  // Gives the first match or -1. Since -1 is below every real index, an order check on its own
  // would pass when the first line is missing; the test below also checks that the lines it
  // compares occur once.
  static int32_t index_of(const std::vector<std::string>& lines, const std::string& start) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].compare(0, start.size(), start) == 0) return static_cast<int32_t>(i);
    return -1;
  }

  twasmcompileharness harness;
  trecordingwasmutils recorder;
};

TEST_F(ObjectExtrasTest, UnitsDeclareTheirInitAndFinalTypesOnceUsedUnitsFirst) {
  // The units form a chain: p uses ua, ua uses ub and uc, ub uses uc. Their entry code differs on
  // purpose: uc has only an initialization part, ub has both parts and ua has neither.
  ASSERT_TRUE(compile_all({
      {"uc.pp",
       "unit uc; interface procedure pc; implementation var v: LongInt;\n"
       "procedure pc; begin v := 2 end; initialization v := 1; end.\n"},
      {"ub.pp",
       "unit ub; interface uses uc; procedure pb; implementation var w: LongInt;\n"
       "procedure pb; begin pc end; initialization w := 1; finalization w := 2; end.\n"},
      {"ua.pp",
       "unit ua; interface uses ub, uc; procedure pa; implementation\n"
       "procedure pa; begin pb end; end.\n"},
      {"p.pp", "program p; uses ua; begin pa end.\n"},
  })) << harness.listing();
  const std::vector<std::string>& lines = extras_of("P");
  SCOPED_TRACE(joined(lines));
  const std::string void_type = " () -> ()";
  // Each used unit's types once, though two modules use uc; ub and uc
  // are used only through ua.
  for (const char* start : {"functype INIT$_$UC", "functype INIT$_$UB", "functype FINALIZE$_$UB",
                            "functype UC_$$_PC", "functype UB_$$_PB", "functype UA_$$_PA"})
    EXPECT_EQ(count_starting(lines, start), 1) << start;
  // No declaration may appear for entry code that a unit does not have: ua lacks both parts and uc
  // has no finalization.
  EXPECT_EQ(count_starting(lines, "functype INIT$_$UA"), 0);
  EXPECT_EQ(count_starting(lines, "functype FINALIZE$_$UA"), 0);
  EXPECT_EQ(count_starting(lines, "functype FINALIZE$_$UC"), 0);
  // Used units before their users, initialisation before finalisation.
  EXPECT_LT(index_of(lines, "functype INIT$_$UC"), index_of(lines, "functype INIT$_$UB"));
  EXPECT_LT(index_of(lines, "functype INIT$_$UB"), index_of(lines, "functype FINALIZE$_$UB"));
  EXPECT_LT(index_of(lines, "functype UB_$$_PB"), index_of(lines, "functype UA_$$_PA"));
  // Searching with the signature included shows that the initialisation routine takes no
  // parameters and returns nothing.
  EXPECT_NE(index_of(lines, "functype INIT$_$UC" + void_type), -1);
  // Another module's routines are no repeats of entry code in this one.
  EXPECT_EQ(count_starting(lines, "functype UA_$$_PA () -> () repeat"), 0);

  // The unit's own routine repeats its entry code's declaration.
  const std::vector<std::string>& unit_lines = extras_of("UA");
  // The same routine is looked at from the unit that compiles it: there one of its declarations
  // carries the repeat mark, while program P has it without.
  EXPECT_EQ(count_starting(unit_lines, "functype UA_$$_PA () -> () repeat"), 1)
      << joined(unit_lines);
}

TEST_F(ObjectExtrasTest, ExternalRoutinesAndWebAssemblyGlobals) {
  ASSERT_TRUE(compile_all({
      {"ug.pp",
       "unit ug; interface\n"
       "var shared: LongInt section 'WebAssembly.Global';\n"
       "procedure plain(a: LongInt); external name 'plain_c';\n"
       "function imp(a: LongInt): Int64; external 'env' name 'g';\n"
       "implementation\n"
       "var own: Double section 'webassembly.global';\n"
       "    ref: WasmExternRef;\n"
       "    mem: Int64;\n"
       "end.\n"},
  })) << harness.listing();
  const std::vector<std::string>& lines = extras_of("UG");
  SCOPED_TRACE(joined(lines));
  // The interface variable is global and the implementation variable below is local. The two
  // section names are written in different case, and both are recognised.
  EXPECT_EQ(count_starting(lines, "global U_$UG_$$_SHARED i32 mutable global"), 1);
  EXPECT_EQ(count_starting(lines, "global U_$UG_$$_OWN f64 mutable local"), 1);
  // Memory cannot hold an external reference: a global without the section.
  EXPECT_EQ(count_starting(lines, "global U_$UG_$$_REF externref mutable local"), 1);
  // An ordinary Int64 variable without the section stays in memory and gets no WebAssembly global.
  EXPECT_EQ(count_starting(lines, "global U_$UG_$$_MEM"), 0);
  // An external routine without a module: declared with the extras'
  // external routines and again with the module's routines, never as a
  // repeat.
  EXPECT_EQ(count_starting(lines, "functype plain_c (i32) -> ()"), 2);
  EXPECT_EQ(count_starting(lines, "functype plain_c (i32) -> () repeat"), 0);
  // An imported routine: its type, module and name, in both places.
  const int32_t import = index_of(lines, "functype g (i32) -> (i64)");
  // These two checks stop the test before lines[import + 1] and lines[import + 2] could read
  // outside the list.
  ASSERT_NE(import, -1);
  ASSERT_LT(import + 2, static_cast<int32_t>(lines.size()));
  // Sixteen is the length of "import_module g " with its closing blank; the module name after it
  // is not compared.
  EXPECT_EQ(lines[import + 1].compare(0, 16, "import_module g "), 0);
  // Both names are g, from the name clause of the external declaration; the Pascal name imp does
  // not appear.
  EXPECT_EQ(lines[import + 2], "import_name g g");
  EXPECT_EQ(count_starting(lines, "import_name g g"), 2);
}

}  // namespace
