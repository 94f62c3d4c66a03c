// Uses clauses and the units a module loads: the clause reader (dotted
// names, IN with a file name, LINEINFO and OBJPAS, duplicates), loading the
// units of a clause, adding one unit, the system unit, the default units of
// the modes and switches, the option units, the implicit variants unit, the
// resource unit that is dropped when unneeded, and the PIC macros.
//
// The program "Prog" in <folder>/main is the module being compiled; units
// are real module records, either loaded from unit files written by the
// fixture or registered by hand as compiled.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "driver/systems.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "nodes/nrtl.h"
#include "parser/pbase.h"
#include "parser/pmodules.h"
#include "parser/psystem.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/defutil.h"
#include "symbols/symdef_array.h"
#include "symbols/predefmacros.h"
#include "symbols/symconstsym.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/modules/unit_file_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/runtime_library.h"

namespace {

const tmodeswitches zek_modes = {m_zek, m_initfinal, m_hintdirective, m_property};
const tmodeswitches tp7_modes = {m_tp7, m_tp_procvar, m_duplicate_names};

class UsesTest : public UnitLoadTest {
protected:
  void SetUp() override {
    UnitLoadTest::SetUp();
    init_keyword_index();
    init_symbol_units();
    init_symcpu();
    create_symtable_globals();
    symtable_stack = new TSymtablestack();
    program->module_name = "PROG";
    program->real_module_name = "Prog";
    program->local_symtable = new tstaticsymtable("Prog", program->unit_index);
    active_settings.mode_switch_set = zek_modes;
    active_settings.global_switch_set = tglobalswitches();
    active_settings.local_switch_set = tlocalswitches();
    active_settings.module_switch_set = tmoduleswitches();
    target_dbg.id = dbg_dwarf3;
    target_res.id = res_none;
    autoload_units.clear();
  }

  void TearDown() override {
    make_module_current(nullptr);
    delete symtable_stack;
    symtable_stack = nullptr;
    system_unit_symtable = nullptr;
    UnitLoadTest::TearDown();
    free_symtable_globals();
    // Base types made by a test went with the system unit's table.
    clear_global_def_slots();
  }

  // The program's source with the scanner on its first token; the program
  // is the current module.
  void open_source(const std::string& text) {
    const std::string file = path("main/prog.pas");
    std::ofstream(file) << text;
    // A test that reads several sources frees each scanner before the next.
    if (active_scanner() == program->scanner) install_active_scanner(nullptr);
    delete program->scanner;
    program->scanner = nullptr;
    auto* scanner = new tscannerfile(file, false);
    scanner->open_first_file();
    program->scanner = scanner;
    make_module_current(program);
    scanner->read_next_token(true);
  }

#ifdef ZEK_RTL_UNIT_DIR
  // A program in ObjZek mode about to load the runtime library's built
  // system unit from the build.
  void open_with_built_runtime_library() {
    const std::filesystem::path dir = rtl_unit_folder();
    features.include(f_variants);
    startup_settings.fpu_kind = fpu_standard;
    // The build compiles it with the driver's default, branchful exceptions.
    active_settings.target_switch_set.include(ts_wasm_bf_exceptions);
    startup_settings.target_switch_set.include(ts_wasm_bf_exceptions);
    unit_search_path->add_directories(dir.string(), false);
    hide_unit_messages();
    open_source("begin end.");
    symtable_stack->push(program->local_symtable);
    active_settings.mode_switch_set = {m_objzek, m_objpas};
  }
#endif

  // A unit registered as compiled, with an empty interface table.
  tppumodule* compiled(const std::string& name) {
    tppumodule* module = unit(name);
    module->state = ms_compiled;
    module->interface_compiled = true;
    module->global_symtable = new tglobalsymtable(module->module_name, module->unit_index);
    return module;
  }

  // The names of the module's used units, as written, in order.
  static std::vector<std::string> used_names(const tmodule* module) {
    std::vector<std::string> names;
    for (TLinkedListItem* item = module->used_units->first; item != nullptr; item = item->next)
      names.push_back(static_cast<tused_unit*>(item)->module->real_module_name);
    return names;
  }

  // Warnings and errors, by number.
  std::vector<int32_t> complaints() const {
    return messages.numbers_at_levels(vl_warning | vl_error | vl_fatal);
  }

  // The unit symbols of the clause have no table yet: they go with the
  // test.
  void free_clause_symbols() {
    for (TLinkedListItem* item = program->used_units->first; item != nullptr; item = item->next) {
      auto* entry = static_cast<tused_unit*>(item);
      if (entry->unitsym != nullptr && entry->unitsym->owner == nullptr) delete entry->unitsym;
      entry->unitsym = nullptr;
    }
  }

  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack, nullptr};
  tsavedglobal<TSymtable*> saved_system{system_unit_symtable, nullptr};
  tsavedglobal<tdbginfo> saved_dbg{target_dbg};
  tsavedglobal<tresinfo> saved_res{target_res};
  tsavedglobal<std::string> saved_autoload{autoload_units};
  tsavedglobal<tsettings> saved_startup{startup_settings};
};

// ---------------------------------------------------------------------------
// The clause reader

TEST_F(UsesTest, UsesClausesRecordEachUnitWithItsFileName) {
  struct Case {
    const char* what;
    const char* source;
    tmodeswitches modes;
    tdbg dbg;
    std::vector<std::string> units;  // as registered
    std::vector<int32_t> complaints;
    ttoken left_at;                  // the token the clause stops at
    const char* file_name;           // given after IN for the first unit
  };
  const Case cases[] = {
      {"plain and dotted names", "uses Alpha, Org.Tools.Text , beta;", zek_modes, dbg_dwarf3,
       {"Alpha", "Org.Tools.Text", "beta"}, {}, _SEMICOLON, ""},
      {"IN with a file name", "uses Alpha in 'src/alpha.pas', Beta;", zek_modes, dbg_dwarf3,
       {"Alpha", "Beta"}, {}, _SEMICOLON, "src/alpha.pas"},
      {"TP7 leaves IN alone", "uses Alpha in 'src/alpha.pas';", tp7_modes, dbg_dwarf3,
       {"Alpha"}, {}, _OP_IN, ""},
      {"LINEINFO with DWARF 2", "uses lineinfo;", zek_modes, dbg_dwarf2, {"LNFODWRF"}, {3226},
       _SEMICOLON, ""},
      {"LINEINFO with DWARF 3", "uses LineInfo;", zek_modes, dbg_dwarf3, {"LNFODWRF"}, {3226},
       _SEMICOLON, ""},
      {"LINEINFO with DWARF 4", "uses lineinfo;", zek_modes, dbg_dwarf4, {"LINEINFO"}, {3226},
       _SEMICOLON, ""},
      {"OBJPAS", "uses objpas;", zek_modes, dbg_dwarf3, {"objpas"}, {3149}, _SEMICOLON, ""},
  };
  // The file name after IN is a string constant expression: it needs the
  // node classes, the base types of a system unit and a current scope.
  fill_node_class_table();
  features.include(f_variants);
  startup_settings.fpu_kind = fpu_standard;
  system_unit_symtable = compiled("System")->global_symtable;
  create_base_types();
  symtable_stack->push(program->local_symtable);  // where the constant's type goes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    active_settings.mode_switch_set = c.modes;
    target_dbg.id = c.dbg;
    open_source(c.source);
    shown.clear();
    parse_uses_clause(program);
    EXPECT_EQ(used_names(program), c.units);
    EXPECT_EQ(complaints(), c.complaints);
    EXPECT_EQ(active_scanner()->token, c.left_at);
    const auto* first = static_cast<tused_unit*>(program->used_units->first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<tppumodule*>(first->module)->given_source_name, c.file_name);
    for (TLinkedListItem* item = program->used_units->first; item; item = item->next) {
      const auto* entry = static_cast<tused_unit*>(item);
      EXPECT_TRUE(entry->in_uses);
      EXPECT_TRUE(entry->in_interface);
      ASSERT_NE(entry->unitsym, nullptr);
      EXPECT_EQ(entry->unitsym->real_name, entry->module->real_module_name);
      EXPECT_EQ(static_cast<tunitsym*>(entry->unitsym)->module, nullptr);
    }
    // Each new unit is also on the program-wide list.
    int32_t program_wide = 0;
    for (TLinkedListItem* item = all_used_units->first; item; item = item->next) ++program_wide;
    EXPECT_EQ(program_wide, static_cast<int32_t>(c.units.size()));

    free_clause_symbols();
    program->used_units->free_all_items();
    all_used_units->free_all_items();
    for (const std::string& name : c.units) drop(unit(name));
  }
}

TEST_F(UsesTest, ADuplicateOrTheModuleItselfIsError5002AtTheName) {
  open_source("uses Alpha, Beta,\n  alpha, Prog, Beta.Gamma;");
  shown.clear();
  parse_uses_clause(program);
  EXPECT_EQ(used_names(program), (std::vector<std::string>{"Alpha", "Beta", "Beta.Gamma"}));
  ASSERT_EQ(messages.count_of(5002), 2);
  EXPECT_EQ(messages.texts_of(5002), (std::vector<std::string>{
                                          "Duplicate identifier \"ALPHA\"",
                                          "Duplicate identifier \"PROG\""}));
  const trecordedmessage* first = messages.first_of(5002);
  EXPECT_EQ(first->position.line, 2);
  EXPECT_EQ(first->position.column, 3);
  // The clause still ends at its ";".
  EXPECT_EQ(active_scanner()->token, _SEMICOLON);
  // The unit symbols stand at the names.
  const auto* beta = static_cast<tused_unit*>(program->used_units->first->next);
  EXPECT_EQ(beta->unitsym->file_pos.line, 1);
  EXPECT_EQ(beta->unitsym->file_pos.column, 13);
  free_clause_symbols();
}

// ---------------------------------------------------------------------------
// Loading the units of a clause

TEST_F(UsesTest, LoadingTheClauseLoadsUnitFilesAndWaitsForUnitsNotReady) {
  write_unit(path("main/alpha.zaz"), {.name = "Alpha"});
  tppumodule* busy = unit("Busy");
  busy->state = ms_compiling_waitintf;
  tppumodule* later = unit("Later");  // used by the implementation
  open_source("uses Alpha, Busy;");
  parse_uses_clause(program);
  program->in_interface = false;
  program->append_used_unit(later, true, nullptr);
  program->in_interface = true;

  EXPECT_FALSE(load_used_units(program, true));
  EXPECT_TRUE(tasks_changed);
  tppumodule* alpha = unit("Alpha");
  EXPECT_EQ(alpha->state, ms_compiled);
  EXPECT_TRUE(alpha->has_dependent(program));
  EXPECT_TRUE(busy->has_dependent(program));
  EXPECT_TRUE(static_cast<tused_unit*>(program->used_units->first)->dependency_recorded);
  EXPECT_FALSE(later->has_dependent(program));
  EXPECT_EQ(later->state, ms_registered);
  // The program is current again and its scanner reads on.
  EXPECT_EQ(current_module, program);
  EXPECT_EQ(active_scanner(), program->scanner);
  expect_token(_SEMICOLON);
  EXPECT_EQ(active_scanner()->token, _EOF);

  // Once the unit is ready the clause is.
  tasks_changed = false;
  busy->interface_compiled = true;
  busy->state = ms_compiled;
  EXPECT_TRUE(load_used_units(program, true));
  EXPECT_FALSE(tasks_changed);
  free_clause_symbols();
}

TEST_F(UsesTest, LoadingWarnsOfTheHintsOfAUnitAtItsName) {
  tppumodule* old = compiled("Old");
  old->module_options.include(mo_hint_deprecated);
  old->module_options.include(mo_hint_platform);
  open_source("uses\n  Old;");
  parse_uses_clause(program);
  shown.clear();
  EXPECT_TRUE(load_used_units(program, true));
  EXPECT_EQ(complaints(), (std::vector<int32_t>{5074, 5076}));
  const trecordedmessage* deprecated = messages.first_of(5074);
  ASSERT_NE(deprecated, nullptr);
  EXPECT_EQ(deprecated->position.line, 2);
  free_clause_symbols();
}

// ---------------------------------------------------------------------------
// One unit added by the compiler

TEST_F(UsesTest, AnAddedUnitIsVisibleAndRecordedOnlyWhenAskedTo) {
  open_source("");
  tppumodule* alpha = compiled("Alpha");
  tppumodule* beta = compiled("Beta");
  beta->global_macro_symtable = new tmacrosymtable(true);

  EXPECT_EQ(add_used_unit(program, "alpha", false), alpha);
  EXPECT_EQ(symtable_stack->top(), alpha->global_symtable);
  EXPECT_TRUE(alpha->has_dependent(program));
  EXPECT_TRUE(program->used_units->is_empty());
  auto* symbol = dynamic_cast<tunitsym*>(program->local_symtable->find_symbol("ALPHA"));
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->module, alpha);
  EXPECT_EQ(symbol->use_count, 1);

  // In Mac Pascal mode the unit's exported macros become visible too.
  TSymtable* macros_before = macro_symtable_stack->top();
  active_settings.mode_switch_set = {m_mac};
  EXPECT_EQ(add_used_unit(program, "Beta", true), beta);
  EXPECT_EQ(macro_symtable_stack->top(), beta->global_macro_symtable);
  EXPECT_NE(macros_before, beta->global_macro_symtable);
  ASSERT_EQ(used_names(program), std::vector<std::string>{"Beta"});
  const auto* entry = static_cast<tused_unit*>(program->used_units->first);
  EXPECT_TRUE(entry->in_uses);
  EXPECT_EQ(entry->unitsym, program->local_symtable->find_symbol("BETA"));

  // A unit registered here for the first time joins the program-wide list.
  tppumodule* gamma = unit("Gamma");  // registered before: not new
  gamma->state = ms_compiled;
  gamma->interface_compiled = true;
  write_unit(path("main/delta.zaz"), {.name = "Delta"});
  tmodule* delta = add_used_unit(program, "Delta", true);
  EXPECT_EQ(delta->state, ms_compiled);
  ASSERT_NE(all_used_units->first, nullptr);
  EXPECT_EQ(static_cast<tused_unit*>(all_used_units->last)->module, delta);
  // Units without interface table push nothing.
  symtable_stack->clear();
  add_used_unit(program, "Gamma", false);
  EXPECT_EQ(symtable_stack->top_item, nullptr);
}

// ---------------------------------------------------------------------------
// The system unit

TEST_F(UsesTest, TheSystemUnitsTypesAreLoadedAndItsTableIsTheSystemTable) {
  features.include(f_variants);
  startup_settings.fpu_kind = fpu_standard;
  // A compiled system unit whose table holds the base types.
  tppumodule* system = compiled("System");
  system_unit_symtable = system->global_symtable;
  create_base_types();
  register_system_type_symbol("HRESULT", longint_def);
  register_system_type_symbol("TTypeKind", byte_def);
  tdef* const expected_longint = longint_def;
  clear_global_def_slots();
  system_unit_symtable = nullptr;

  open_source("begin end.");
  symtable_stack->push(program->local_symtable);
  active_settings.mode_switch_set = {m_objzek, m_objpas};
  EXPECT_TRUE(load_system_unit(program));
  EXPECT_EQ(system_unit_symtable, system->global_symtable);
  EXPECT_EQ(symtable_stack->top(), system->global_symtable);
  EXPECT_EQ(symtable_stack->top_item->next, nullptr);  // the stack was cleared first
  EXPECT_EQ(macro_symtable_stack->top(), initial_macro_symtable);
  EXPECT_EQ(longint_def, expected_longint);
  EXPECT_EQ(error_symbol->owner, system->global_symtable);
  EXPECT_EQ(error_type->owner, system->global_symtable);
  EXPECT_EQ(used_names(program), std::vector<std::string>{"System"});
  EXPECT_NE(program->local_symtable->find_symbol("SYSTEM"), nullptr);
  // The base Char is one byte wide: no unicode strings by default.
  EXPECT_FALSE(active_settings.mode_switch_set.contains(m_default_unicodestring));
  EXPECT_EQ(current_module, program);
  EXPECT_EQ(active_scanner()->token, _BEGIN);
}

#ifdef ZEK_RTL_UNIT_DIR
// The system unit of the runtime library, as the build compiled it, read
// through the loader: every runtime helper it declares has the table's
// parameter kinds and type names in order and the table's result type.
// Helpers not declared yet are listed, not failed: their types arrive later.
TEST_F(UsesTest, TheRuntimeLibrarysHelpersMatchTheHelperTable) {
  REQUIRE_RUNTIME_LIBRARY();
  open_with_built_runtime_library();
  ASSERT_EQ(fatal_of([&] { EXPECT_TRUE(load_system_unit(program)); }), 0)
      << (shown.empty() ? std::string() : shown.back().text);
  ASSERT_NE(system_unit_symtable, nullptr);
  EXPECT_TRUE(complaints().empty());
  // The system unit's records that the compiler remembers by name.
  ASSERT_NE(tguid_def, nullptr);
  EXPECT_EQ(tguid_def->byte_size(), 16);
  EXPECT_NE(jmp_buf_def, nullptr);
  EXPECT_NE(texceptaddr_def, nullptr);

  auto kind_name = [](tvarspez kind) {
    switch (kind) {
      case vs_value: return "value";
      case vs_const: return "const";
      case vs_var: return "var";
      case vs_out: return "out";
      default: return "other";
    }
  };
  // The table's name when it names that type in the system unit (an alias
  // such as Char names the type of another symbol); otherwise the type
  // symbol's declared name in capitals.
  // An open array (a parameter) and a dynamic array (a result) are written
  // "array of " and their element type's name.
  std::function<std::string(const tdef*, std::string_view)> type_name =
      [&type_name](const tdef* def, std::string_view expected) -> std::string {
    constexpr std::string_view array_of = "array of ";
    if (def != nullptr && (def_is_open_array(def) || def_is_dynamic_array(def))) {
      const std::string_view element =
          expected.starts_with(array_of) ? expected.substr(array_of.size()) : std::string_view();
      return std::string(array_of) +
             type_name(static_cast<const tarraydef*>(def)->element_def, element);
    }
    // An untyped parameter has no type name.
    if (expected.empty() && def != nullptr && def->kind == formaldef) return std::string();
    tsym* named = system_unit_symtable->find_symbol(std::string(expected));
    if (named != nullptr && named->kind == typesym && def != nullptr &&
        static_cast<ttypesym*>(named)->type_def == def)
      return std::string(expected);
    if (def == nullptr || def->type_symbol == nullptr) return std::string("<anonymous>");
    return upper_string(def->type_symbol->display_name());
  };
  int declared = 0;
  std::vector<std::string_view> missing;
  for (const truntime_helper& helper : runtime_helper_table) {
    // A helper is stored under its name as written, the way calls look it up.
    tsym* sym = system_unit_symtable->find_symbol(std::string(helper.name));
    if (sym == nullptr) {
      missing.push_back(helper.name);
      continue;
    }
    ++declared;
    SCOPED_TRACE(std::string(helper.name));
    ASSERT_EQ(sym->kind, procsym);
    const tprocsym* routine = static_cast<tprocsym*>(sym);
    // SetTextBuf and Move are helpers that programs call too: ordinary
    // routines (SetTextBuf's form with the size beside the built-in form
    // without it).
    const bool called_by_programs = helper.name == "SETTEXTBUF" || helper.name == "MOVE";
    tprocdef* def = nullptr;
    int helper_forms = 0;
    for (int32_t i = 0; i < routine->overloads.count(); ++i) {
      tprocdef* candidate = routine->overloads.item_at(static_cast<uint64_t>(i));
      if (called_by_programs && candidate->calling_convention == pocall_internproc) continue;
      def = candidate;
      ++helper_forms;
    }
    ASSERT_EQ(helper_forms, 1);
    EXPECT_EQ(def->proc_options.contains(po_compilerproc), !called_by_programs);
    std::vector<std::string> kinds_and_types;
    std::size_t index = 0;
    if (def->para_list != nullptr)
      for (tparavarsym* para : *def->para_list) {
        if (para->var_options.contains(vo_is_hidden_para)) continue;
        const std::string_view expected_type =
            index < helper.params.size() ? helper.params[index].type_name : std::string_view();
        ++index;
        kinds_and_types.push_back(std::string(kind_name(para->var_kind)) + " " +
                                  type_name(para->var_type, expected_type));
      }
    std::vector<std::string> expected;
    for (const truntime_helper_param& param : helper.params)
      expected.push_back(std::string(kind_name(param.kind)) + " " +
                         std::string(param.type_name));
    EXPECT_EQ(kinds_and_types, expected);
    if (helper.result_type.empty())
      EXPECT_TRUE(def_is_void(def->return_def));
    else
      EXPECT_EQ(type_name(def->return_def, helper.result_type), helper.result_type);
  }
  EXPECT_GT(declared, 0);
  // The helpers of generated routine code (runtime calls, managed values,
  // entry and exit) are all there already.
  for (std::string_view name :
       {"zek_variant_copy_overwrite", "zek_intf_incr_ref", "zek_ansistr_incr_ref",
        "zek_unicodestr_incr_ref", "zek_dynarray_incr_ref", "zek_widestr_incr_ref", "zek_addref",
        "zek_addref_array", "zek_handleerror", "zek_libinitializeunits", "zek_stackcheck",
        "zek_initializeunits", "zek_do_exit", "zek_shortstr_to_shortstr", "MOVE"}) {
    EXPECT_NE(find_runtime_helper(name), nullptr) << name;
    EXPECT_EQ(std::find(missing.begin(), missing.end(), name), missing.end()) << name;
  }
  // A short-string copy gets the destination, its maximum length (the
  // open string's hidden high parameter) and the source.
  {
    tsym* sym = system_unit_symtable->find_symbol("zek_shortstr_to_shortstr");
    ASSERT_NE(sym, nullptr);
    tprocdef* def = static_cast<tprocsym*>(sym)->overloads.item_at(0);
    ASSERT_NE(def->para_list, nullptr);
    ASSERT_EQ(def->para_list->count(), 3);
    EXPECT_TRUE(def->para_list->item_at(1)->var_options.contains(vo_is_high_para));
    EXPECT_EQ(def->para_list->item_at(1)->var_type->byte_size(), 4);
  }
  std::string list;
  for (std::string_view name : missing) list += " " + std::string(name);
  std::cout << declared << " runtime helpers declared; not declared yet:" << list << "\n";
}

// What the compiler finds in the system unit by name besides the helper
// table: the abstract-method error routine, and the element record of an
// array of const with its kind field first and the value after it.
TEST_F(UsesTest, TheRuntimeLibraryHasAbstractErrorAndTVarRec) {
  REQUIRE_RUNTIME_LIBRARY();
  open_with_built_runtime_library();
  ASSERT_EQ(fatal_of([&] { EXPECT_TRUE(load_system_unit(program)); }), 0);

  tdef* abstract_error = nullptr;
  ASSERT_EQ(fatal_of([&] { abstract_error = lookup_system_routine("ABSTRACTERROR"); }), 0);
  ASSERT_NE(abstract_error, nullptr);
  ASSERT_EQ(abstract_error->kind, procdef);
  auto* routine = static_cast<tprocdef*>(abstract_error);
  EXPECT_TRUE(def_is_void(routine->return_def));
  if (routine->para_list != nullptr) {
    for (tparavarsym* para : *routine->para_list) {
      EXPECT_TRUE(para->var_options.contains(vo_is_hidden_para)) << para->real_name;
    }
  }

  tsym* varrec = nullptr;
  ASSERT_EQ(fatal_of([&] { varrec = lookup_system_type("TVARREC"); }), 0);
  ASSERT_NE(varrec, nullptr);
  tdef* record = static_cast<ttypesym*>(varrec)->type_def;
  ASSERT_EQ(record->kind, recorddef);
  // A pointer-sized kind and a pointer-sized value on this 32-bit target.
  EXPECT_EQ(record->byte_size(), 8);
  auto field_offset = [record](const char* name) {
    tsym* field = static_cast<trecorddef*>(record)->member_table->find_symbol(name);
    return field != nullptr && field->kind == fieldvarsym
               ? static_cast<tfieldvarsym*>(field)->field_offset
               : -1;
  };
  EXPECT_EQ(field_offset("VTYPE"), 0);
  EXPECT_EQ(field_offset("VINTEGER"), 4);
  EXPECT_EQ(field_offset("VOBJECT"), 4);
  EXPECT_EQ(field_offset("VUNICODESTRING"), 4);
}

// The empty character that a nil string converted to a character pointer
// points to: public data under its own name, wide enough to end a string
// of wide characters too.
TEST_F(UsesTest, TheRuntimeLibraryHasTheEmptyCharacter) {
  REQUIRE_RUNTIME_LIBRARY();
  open_with_built_runtime_library();
  ASSERT_EQ(fatal_of([&] { EXPECT_TRUE(load_system_unit(program)); }), 0);
  tsym* sym = system_unit_symtable->find_symbol("ZEK_EMPTYCHAR");
  ASSERT_NE(sym, nullptr);
  ASSERT_EQ(sym->kind, staticvarsym);
  auto* variable = static_cast<tstaticvarsym*>(sym);
  EXPECT_TRUE(variable->var_options.contains(vo_is_public));
  EXPECT_EQ(variable->linker_name(), "ZEK_EMPTYCHAR");
  EXPECT_EQ(variable->var_type->byte_size(), 2);
}
#endif

TEST_F(UsesTest, TheSystemUnitItselfGetsTheBaseTypesInItsOwnTable) {
  features.include(f_variants);
  startup_settings.fpu_kind = fpu_standard;
  open_source("unit system;");
  auto* table = new tglobalsymtable("SYSTEM", program->unit_index);
  TSymtable* const statics = program->local_symtable;
  program->local_symtable = table;
  symtable_stack->push(statics);
  active_settings.module_switch_set.include(cs_compilesystem);

  EXPECT_FALSE(load_system_unit(program));
  EXPECT_EQ(system_unit_symtable, table);
  EXPECT_EQ(symtable_stack->top_item, nullptr);
  EXPECT_NE(table->find_symbol("LONGINT"), nullptr);
  EXPECT_NE(table->find_symbol("TRUE"), nullptr);
  EXPECT_EQ(error_symbol->owner, table);
  EXPECT_TRUE(program->used_units->is_empty());
  statics->release();
}

// ---------------------------------------------------------------------------
// Default and option units

TEST_F(UsesTest, DefaultUnitsFollowTheModesAndSwitches) {
  struct Case {
    const char* what;
    bool is_unit;
    tmodeswitches modes;
    tglobalswitches global;
    tmoduleswitches module;
    tlocalswitches local;
    tdbg dbg;
    bool winlike_resources;
    tres res;
    std::vector<std::string> units;
  };
  const Case cases[] = {
      {"nothing", false, zek_modes, {}, {}, {}, dbg_dwarf3, false, res_none, {}},
      {"heap trace and line info", false, zek_modes, {cs_use_heaptrc, cs_use_lineinfo}, {}, {},
       dbg_dwarf3, false, res_none, {"heaptrc", "lnfodwrf"}},
      {"line info with stabs", false, zek_modes, {cs_use_lineinfo}, {}, {}, dbg_stabs, false,
       res_none, {"lineinfo"}},
      {"valgrind", false, zek_modes, {cs_gdb_valgrind}, {}, {}, dbg_dwarf3, false, res_none,
       {"cmem"}},
      {"address sanitizer", false, zek_modes, {}, {cs_sanitize_address}, {}, dbg_dwarf3, false,
       res_none, {"cmem"}},
      {"external resources", false, zek_modes, {}, {}, {}, dbg_dwarf3, true, res_ext, {"zeextres"}},
      {"internal resources", false, zek_modes, {}, {}, {}, dbg_dwarf3, true, res_wasm,
       {"zeintres"}},
      {"program switches in a unit", true, zek_modes,
       {cs_use_heaptrc, cs_use_lineinfo, cs_gdb_valgrind}, {}, {}, dbg_dwarf3, true, res_ext, {}},
      {"pointer checks in a unit", true, zek_modes, {}, {}, {cs_checkpointer}, dbg_dwarf3, false,
       res_none, {"heaptrc"}},
      {"pointer checks in a program", false, zek_modes, {}, {}, {cs_checkpointer}, dbg_dwarf3,
       false, res_none, {}},
      {"objpas", false, {m_objzek, m_objpas}, {}, {}, {}, dbg_dwarf3, false, res_none, {"objpas"}},
      {"macpas", true, {m_mac}, {}, {}, {}, dbg_dwarf3, false, res_none, {"macpas"}},
      {"iso 7185", false, {m_iso}, {}, {}, {}, dbg_dwarf3, false, res_none, {"iso7185"}},
      {"iso 10206", false, {m_extpas}, {}, {}, {}, dbg_dwarf3, false, res_none,
       {"iso7185", "extpas"}},
      {"blocks", false, {m_zek, m_blocks}, {}, {}, {}, dbg_dwarf3, false, res_none, {"blockrtl"}},
      {"zekylix", false, zek_modes, {cs_load_zekylix_unit}, {}, {}, dbg_dwarf3, false, res_none,
       {"zekylix", "dynlibs"}},
      {"in order", false, {m_objzek, m_objpas, m_blocks}, {cs_use_heaptrc, cs_load_zekylix_unit},
       {}, {}, dbg_dwarf3, false, res_none, {"heaptrc", "objpas", "blockrtl", "zekylix", "dynlibs"}},
  };
  for (const char* name : {"heaptrc", "cmem", "lineinfo", "lnfodwrf", "zeextres", "zeintres",
                           "objpas", "macpas", "iso7185", "extpas", "blockrtl", "zekylix",
                           "dynlibs"})
    compiled(name);
  open_source("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program->is_unit = c.is_unit;
    active_settings.mode_switch_set = c.modes;
    active_settings.global_switch_set = c.global;
    active_settings.module_switch_set = c.module;
    active_settings.local_switch_set = c.local;
    target_dbg.id = c.dbg;
    target_res.id = c.res;
    target_info.flags = tsystemflagset();
    if (c.winlike_resources) target_info.flags.include(tf_has_winlike_resources);
    shown.clear();
    EXPECT_TRUE(load_default_units(program));
    EXPECT_EQ(used_names(program), c.units);
    EXPECT_EQ(complaints(), std::vector<int32_t>{});
    program->used_units->free_all_items();
    program->local_symtable->release();
    program->local_symtable = new tstaticsymtable("Prog", program->unit_index);
  }
}

TEST_F(UsesTest, TheCharUnitsFollowTheWidthOfTheSystemChar) {
  compiled("uachar");
  compiled("uuchar");
  open_source("");
  init_symdef_ord();
  struct Case {
    const char* what;
    int64_t char_size;
    tmodeswitches modes;
    const char* module_name;
    std::vector<std::string> units;
  };
  const Case cases[] = {
      {"wide char", 2, zek_modes, "PROG", {"uachar"}},
      {"wide char, ansi strings", 2, {m_delphi, m_default_ansistring}, "PROG", {}},
      {"wide char in uachar itself", 2, zek_modes, "UACHAR", {}},
      {"byte char", 1, zek_modes, "PROG", {}},
      {"byte char, unicode strings", 1, {m_delphi, m_default_unicodestring}, "PROG", {"uuchar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    torddef* char_type = corddef->create(ctor_def_create{}, c.char_size == 2 ? uwidechar : uchar,
                                         constexpr_from_int64(0), constexpr_from_int64(255), false);
    system_char_def = char_type;
    active_settings.mode_switch_set = c.modes;
    program->module_name = c.module_name;
    EXPECT_TRUE(load_default_units(program));
    EXPECT_EQ(used_names(program), c.units);
    program->used_units->free_all_items();
    program->local_symtable->release();
    program->local_symtable = new tstaticsymtable("Prog", program->unit_index);
    system_char_def = nullptr;
    delete char_type;
  }
}

TEST_F(UsesTest, ADefaultUnitThatIsNotReadyIsFatal10022) {
  tppumodule* heaptrc = unit("heaptrc");
  heaptrc->state = ms_compiling_waitintf;  // its interface is not compiled
  open_source("");
  active_settings.global_switch_set.include(cs_use_heaptrc);
  EXPECT_EQ(fatal_of([&] { load_default_units(program); }), 10022);
  EXPECT_EQ(messages.texts_of(10022), std::vector<std::string>{"Can't find unit heaptrc used by Prog"});
}

TEST_F(UsesTest, OptionUnitsAreAddedInTheirOrderWithoutMessages) {
  compiled("First");
  compiled("Second");
  tppumodule* busy = unit("Busy");
  busy->state = ms_compiling_waitintf;
  open_source("");
  autoload_units = "First,,Second";
  EXPECT_TRUE(load_option_units(program));
  EXPECT_EQ(used_names(program), (std::vector<std::string>{"First", "Second"}));

  program->used_units->free_all_items();
  program->local_symtable->release();
  program->local_symtable = new tstaticsymtable("Prog", program->unit_index);
  autoload_units = "Busy,First";
  shown.clear();
  EXPECT_FALSE(load_option_units(program));
  EXPECT_EQ(used_names(program), (std::vector<std::string>{"Busy", "First"}));
  EXPECT_EQ(complaints(), std::vector<int32_t>{});

  program->used_units->free_all_items();
  autoload_units.clear();
  EXPECT_TRUE(load_option_units(program));
  EXPECT_TRUE(program->used_units->is_empty());
}

// ---------------------------------------------------------------------------
// Variants and resources

TEST_F(UsesTest, AModuleThatUsesVariantsGetsTheVariantsUnitWithWarning3211) {
  open_source("");
  // Not needed: no variants used, or the module is the variant utilities.
  EXPECT_TRUE(maybe_add_variants_unit(program));
  program->module_flags.include(mf_uses_variants);
  program->module_name = "VARUTILS";
  EXPECT_TRUE(maybe_add_variants_unit(program));
  program->module_name = "SYSTEM.VARUTILS";
  EXPECT_TRUE(maybe_add_variants_unit(program));
  EXPECT_TRUE(program->used_units->is_empty());
  EXPECT_FALSE(messages.contains(3211));

  // Found only under the System namespace; the namespace goes again.
  program->module_name = "PROG";
  add_unit_dir("units");
  write_unit(path("units/system.variants.zaz"), {.name = "System.Variants"});
  TCmdStrList namespaces;
  namespaces.append_string("Org");
  active_namespaces = &namespaces;
  EXPECT_TRUE(maybe_add_variants_unit(program));
  EXPECT_EQ(messages.count_of(3211), 1);
  EXPECT_EQ(used_names(program), std::vector<std::string>{"System.Variants"});
  EXPECT_EQ(strings_of(&namespaces), std::vector<std::string>{"Org"});

  // Once loaded, never again.
  shown.clear();
  EXPECT_TRUE(maybe_add_variants_unit(program));
  EXPECT_FALSE(messages.contains(3211));
  EXPECT_EQ(used_names(program).size(), 1u);
  active_namespaces = nullptr;
}

TEST_F(UsesTest, TheResourceUnitIsUnloadedWhenNoModuleHasResources) {
  open_source("");
  // A target without resources keeps none and unloads nothing.
  EXPECT_FALSE(module_or_used_unit_has_resources(program));
  EXPECT_FALSE(unload_unneeded_resource_unit(program));
  EXPECT_FALSE(messages.contains(10060));

  target_info.flags.include(tf_has_winlike_resources);
  target_res.id = res_wasm;
  // No resource unit loaded while it should be unloaded.
  expect_internal_error(200801071, [&] { unload_unneeded_resource_unit(program); });

  compiled("zeintres");
  tppumodule* other = compiled("Other");
  program->is_unit = false;
  ASSERT_TRUE(load_default_units(program));
  add_used_unit(program, "Other", true);
  tppumodule* resources = unit("zeintres");

  // A used unit with resource files keeps the resource unit.
  other->module_flags.include(mf_has_resourcefiles);
  all_used_units->append_item(new tused_unit(other, true, true, nullptr));
  all_used_units->append_item(new tused_unit(resources, true, true, nullptr));
  EXPECT_TRUE(module_or_used_unit_has_resources(program));
  EXPECT_TRUE(unload_unneeded_resource_unit(program));
  EXPECT_EQ(used_names(program), (std::vector<std::string>{"zeintres", "Other"}));

  // Without any, it is unloaded: out of every list, kept among the unloaded.
  other->module_flags.exclude(mf_has_resourcefiles);
  shown.clear();
  EXPECT_FALSE(unload_unneeded_resource_unit(program));
  EXPECT_EQ(messages.texts_of(10060),
            std::vector<std::string>{"Unloading resource unit ZEINTRES (not needed)"});
  EXPECT_EQ(used_names(program), std::vector<std::string>{"Other"});
  for (TLinkedListItem* item = all_used_units->first; item; item = item->next)
    EXPECT_NE(static_cast<tused_unit*>(item)->module, resources);
  bool still_loaded = false;
  for (TLinkedListItem* item = loaded_units->first; item; item = item->next)
    still_loaded = still_loaded || item == resources;
  EXPECT_FALSE(still_loaded);
  EXPECT_EQ(unloaded_units->last, resources);

  // The module's own resource files count too.
  program->module_flags.include(mf_has_resourcefiles);
  EXPECT_TRUE(module_or_used_unit_has_resources(program));
}

TEST_F(UsesTest, ResourceUnitMissingFromTheListsIsAnInternalError) {
  open_source("");
  target_info.flags.include(tf_has_winlike_resources);
  target_res.id = res_ext;
  tppumodule* resources = compiled("zeextres");
  expect_internal_error(200801072, [&] { unload_unneeded_resource_unit(program); });
  all_used_units->append_item(new tused_unit(resources, true, true, nullptr));
  expect_internal_error(2024020701, [&] { unload_unneeded_resource_unit(program); });
}

// ---------------------------------------------------------------------------
// PIC macros

TEST_F(UsesTest, PositionIndependentCodeDefinesItsMacros) {
  define_pic_macros();
  EXPECT_EQ(find_predefined_macro("ZEK_PIC"), nullptr);
  EXPECT_EQ(find_predefined_macro("PIC"), nullptr);
  active_settings.module_switch_set.include(cs_create_pic);
  define_pic_macros();
  EXPECT_TRUE(macro_is_defined("ZEK_PIC"));
  EXPECT_TRUE(macro_is_defined("PIC"));
}

}  // namespace
