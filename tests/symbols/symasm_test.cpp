// Assembler names (scope chains, routine parts, the "P$" of program
// globals, shortening by hash, malformed chains), type-information labels,
// import names, internal type names, the compiler-made internal records and
// the ansi-string type of the source code page.

#include "symbols/symasm.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "modules/fmodule.h"
#include "scanner/scanner.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/scanner_in_use.h"

namespace {

// ---------------------------------------------------------------------------
// Definition kinds of later units

// A definition of any kind, optionally owning a table of its own (the
// member table of a record or object type).
class tnameddef : public tstoreddef {
public:
  explicit tnameddef(tdeftyp kind) : tstoreddef(kind, false) {}
  ~tnameddef() override {
    // The table is attached after construction and its reference then belongs to the definition;
    // kinds without members leave it null.
    if (members != nullptr) members->release();
  }
  // Answers from a plain flag, so a test can turn the layout on after the type has been declared.
  bool has_field_layout() const override { return field_layout; }
  // Any request other than gs_record gets null, even when a member table is attached.
  TSymtable* own_symtable(tgetsymtable which) const override {
    return which == gs_record ? members : nullptr;
  }

  TSymtable* members = nullptr;
  bool field_layout = false;
};

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

// Sets up two modules side by side, the unit U1 and the program DEMO, each with an interface and
// an implementation table, and a separate SysUtils table that belongs to neither. The unit is the
// current module and the program the main one, so a test can compare labels of both kinds and move
// new definitions from one module to the other by changing current_module.
class SymAsmTest : public ::testing::Test {
protected:
  void SetUp() override {
    init_symdef();
    init_symvar();
    init_symconstsym();
    init_symdef_ord();
    init_symdef_array();
    init_symdef_record();

    unit_module = new tmodule(nullptr, "U1", "", true);
    unit_interface = new tglobalsymtable("U1", unit_module->unit_index);
    unit_implementation = new tstaticsymtable("U1", unit_module->unit_index);
    // share() gives the module a reference of its own beside the one from new, which the fixture
    // keeps and releases in TearDown.
    unit_module->global_symtable = unit_interface->share();
    unit_module->local_symtable = unit_implementation->share();
    sysutils = new tglobalsymtable("SysUtils", 0);

    program_module = new tmodule(nullptr, "DEMO", "", false);
    program_interface = new tglobalsymtable("DEMO", program_module->unit_index);
    // Spelled in mixed case, while the labels expected for this table show P$DEMO in capitals.
    program_implementation = new tstaticsymtable("Demo", program_module->unit_index);
    program_module->global_symtable = program_interface->share();
    program_module->local_symtable = program_implementation->share();
    // Both are compiling their implementation.
    unit_module->in_interface = false;
    program_module->in_interface = false;
    // With the program as main module its implementation table gets the P$ in labels;
    // NamesFromScopeChains changes this global to show the other cases.
    main_module = program_module;
    current_module = unit_module;
  }

  void TearDown() override {
    for (TSymtable* table : tables) table->release();
    for (TSymtable* table : {unit_interface, unit_implementation, sysutils, program_interface,
                             program_implementation})
      table->release();
    // Cleared before the modules are deleted, so neither global points at a freed module. The
    // values from before the test come back later, when the fixture's members are destroyed.
    main_module = nullptr;
    current_module = nullptr;
    delete unit_module;
    delete program_module;
  }

  // Takes over the reference the caller got from new and returns the same pointer, so a table can
  // be registered in the expression that creates it.
  template <class T>
  T* keep(T* table) {
    tables.push_back(table);
    return table;
  }

  // A type with a type symbol of that name, declared in the table.
  tnameddef* named_type(TSymtable* table, std::string_view name, tdeftyp kind = orddef) {
    auto* def = new tnameddef(kind);
    table->add_def(def);
    auto* sym = new tsym(typesym, name);
    table->add_symbol(sym, false);
    // Linked by hand, since the plain tsym above is not given the definition. Names built from the
    // type start from this symbol: TFoo ends up as TFOO in a label.
    def->type_symbol = sym;
    return def;
  }

  // A routine of that name declared in the table, with its local table.
  // The parameters are value parameters of the types; `result` nil for a
  // procedure.
  TSymtable* routine(TSymtable* table, std::string_view name,
                     const std::vector<tdef*>& param_types = {}, tdef* result = nullptr) {
    auto* def = new tprocdef();
    table->add_def(def);
    auto* sym = new tsym(procsym, name);
    table->add_symbol(sym, false);
    def->proc_sym = sym;
    // A null result leaves out the result part of the label: Calc with a result gives
    // CALC$LONGINT$LONGINT$$LONGINT, while Foo without parameters and result is just FOO.
    def->return_def = result;
    TSymtable* params = keep(new tparasymtable(def, 2));
    uint16_t number = 1;
    for (tdef* type : param_types) {
      auto* param = new tparavarsym("p" + std::to_string(number), number, vs_value, type, {});
      ++number;
      params->add_symbol(param, false);
      // The list is filled by hand next to the table, because nothing here calls
      // rebuild_param_list. Both must hold the same parameters in the same order.
      def->para_list->append(param);
    }
    // The local table is the scope inside the routine: passing it back as the table argument of
    // routine(), structure() or named_type() nests a declaration in this routine.
    return keep(new tlocalsymtable(def, 2));
  }

  // A record type of that name declared in the table; its member table
  // has that name too unless another is given.
  TSymtable* structure(TSymtable* table, std::string_view name,
                       std::string_view table_name = std::string_view()) {
    // Not registered with keep(), unlike the routine tables: it is handed to the record
    // definition, and the fixture does not release it.
    auto* members = new trecordsymtable(table_name.empty() ? name : table_name, 0, 1);
    trecorddef* def = crecorddef->create(ctor_def_create{}, name, members);
    table->add_def(def);
    table->add_symbol(ctypesym->create(ctor_sym_create{}, name, def), false);
    return members;
  }

  // An unsigned ordinal type of that size declared in SysUtils.
  tdef* unsigned_type(std::string_view name, tordtype kind, int64_t high) {
    // The bounds are given as int64_t, so the top of u32bit, 4294967295, fits without wrapping to
    // a negative number.
    torddef* def = corddef->create(ctor_def_create{}, kind, constexpr_from_int64(0),
                                   constexpr_from_int64(high), false);
    sysutils->add_def(def);
    sysutils->add_symbol(ctypesym->create(ctor_sym_create{}, name, def), false);
    return def;
  }

  tmodule* unit_module = nullptr;
  tmodule* program_module = nullptr;
  TSymtable* unit_interface = nullptr;
  TSymtable* unit_implementation = nullptr;
  TSymtable* sysutils = nullptr;
  TSymtable* program_interface = nullptr;
  TSymtable* program_implementation = nullptr;
  std::vector<TSymtable*> tables;

private:
  // These members copy the globals when the fixture is constructed, before SetUp overwrites them,
  // and put them back when it is destroyed. Tests can therefore change settings, the C prefix or
  // the standard types without undoing it. A test that changes a further global needs another
  // member here.
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack, nullptr};
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<std::string> saved_c_prefix{target_info.c_prefix};
  tsavedglobal<tdef*> saved_ansistring{ansistring_def};
  tsavedglobal<tdef*> saved_ulong{ulong_def};
  tsavedglobal<tdef*> saved_size_uint{size_uint_def};
  tsavedglobal<tmodule*> saved_main_module{main_module};
  tsavedglobal<tmodule*> saved_current_module{current_module};
  tscannerinuse scanner;
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
};

// ---------------------------------------------------------------------------
// build_assembler_name

TEST_F(SymAsmTest, NamesFromScopeChains) {
  tdef* longint = named_type(sysutils, "LongInt");
  TSymtable* foo_locals = routine(unit_interface, "Foo");
  TSymtable* bar_locals = routine(foo_locals, "Bar");
  // LongInt is declared in SysUtils, but the label names a parameter type without its unit:
  // CALC$LONGINT$LONGINT, then $$LONGINT for the result.
  TSymtable* calc_locals = routine(unit_implementation, "Calc", {longint, longint}, longint);
  TSymtable* rec = structure(unit_interface, "TRec");
  TSymtable* inner = structure(rec, "TInner");
  TSymtable* local_rec = structure(foo_locals, "TLocal");
  // The type and its member table get different names here, so the expected TNAMED shows which of
  // the two the label uses.
  TSymtable* renamed = structure(unit_interface, "TNamed", "OtherName");
  TSymtable* method_locals = routine(rec, "Run");
  TSymtable* program_locals = routine(program_implementation, "Foo");

  struct name_case {
    const char* what;
    const char* prefix;
    TSymtable* table;
    const char* suffix;
    const char* expected;
  };
  // A label is the prefix, _$, the scope, _$$_ and the suffix: RTTI, SYSUTILS and TFOO give
  // RTTI_$SYSUTILS_$$_TFOO. An empty prefix or suffix takes its separator with it, so with both
  // empty only U1 is left. Inside the scope, $_$ follows the unit, _ joins nested routines as in
  // FOO_BAR, and each record adds _$_ after its name. That is why a record member shows TREC_$_
  // directly followed by _$$_X.
  const std::vector<name_case> cases = {
      {"type information", "RTTI", sysutils, "TFOO", "RTTI_$SYSUTILS_$$_TFOO"},
      {"local of a parameterless procedure", "", foo_locals, "X", "U1$_$FOO_$$_X"},
      {"unit global", "U", unit_implementation, "COUNT", "U_$U1_$$_COUNT"},
      {"unit interface global", "U", unit_interface, "COUNT", "U_$U1_$$_COUNT"},
      {"program global", "U", program_implementation, "COUNT", "U_$P$DEMO_$$_COUNT"},
      {"program interface table", "U", program_interface, "COUNT", "U_$DEMO_$$_COUNT"},
      {"local of a program routine", "", program_locals, "X", "P$DEMO$_$FOO_$$_X"},
      {"nested routine", "", bar_locals, "X", "U1$_$FOO_BAR_$$_X"},
      {"routine with parameters and result", "", calc_locals, "X",
       "U1$_$CALC$LONGINT$LONGINT$$LONGINT_$$_X"},
      {"record member", "", rec, "X", "U1$_$TREC_$__$$_X"},
      {"record named by its type, not its table", "", renamed, "X", "U1$_$TNAMED_$__$$_X"},
      {"nested record, no suffix", "", inner, "", "U1$_$TREC_$_TINNER_$_"},
      {"record declared in a routine", "", local_rec, "X", "U1$_$FOO_$TLOCAL_$__$$_X"},
      {"method local", "", method_locals, "X", "U1$_$TREC_$_RUN_$$_X"},
      {"prefix only", "INIT$", unit_implementation, "", "INIT$_$U1"},
      {"table only", "", unit_implementation, "", "U1"},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(build_assembler_name(c.prefix, c.table, c.suffix), c.expected);
  }

  // A unit compiled as the main module has no "P$".
  main_module = unit_module;
  EXPECT_EQ(build_assembler_name("U", unit_implementation, "COUNT"), "U_$U1_$$_COUNT");
  // Without a main module even the program's implementation table gives plain DEMO, so the P$
  // depends on main_module and not on the table alone.
  main_module = nullptr;
  EXPECT_EQ(build_assembler_name("U", program_implementation, "COUNT"), "U_$DEMO_$$_COUNT");
}

TEST_F(SymAsmTest, LongNamesAreShortenedByHash) {
  // "U1_$$_" and the suffix: 126 characters stay, 127 are shortened.
  std::string suffix_126;
  // Twelve times ten letters make 120 characters, and the 6 of U1_$$_ in front bring the label to
  // exactly 126, the longest that stays as it is.
  for (int i = 0; i < 12; ++i) suffix_126 += "ABCDEFGHIJ";
  const std::string exact = build_assembler_name("", unit_implementation, suffix_126);
  EXPECT_EQ(exact.size(), 126u);
  EXPECT_EQ(exact, "U1_$$_" + suffix_126);

  const std::string suffix_127 = suffix_126 + "A";
  const std::string shortened = build_assembler_name("", unit_implementation, suffix_127);
  EXPECT_EQ(shortened.size(), 126u);
  // The first 113 characters are kept and a tail of 13, starting with $H, replaces the rest: 113 +
  // 13 = 126, so a shortened label has the full permitted length.
  EXPECT_EQ(shortened, ("U1_$$_" + suffix_127).substr(0, 113) + "$HQmsmyeJpeuL");
  // The two names differ only in character 127, far behind the kept 113, so the hash has to cover
  // the whole name to tell them apart.
  EXPECT_NE(build_assembler_name("", unit_implementation, suffix_126 + "B"), shortened);

  // Inner parts are hashed before another name goes in front of them, so
  // that they stay short however deep the nesting.
  TSymtable* r1 = structure(unit_interface, "R1" + repeated('A', 58));
  TSymtable* r2 = structure(r1, "R2" + repeated('B', 58));
  TSymtable* r3 = structure(r2, "R3" + repeated('C', 58));
  // In full the label would have 199 characters. The parts of R2 and R3 collapse into one tail of
  // 13, while R1 as the outermost part stays readable: 5 + 60 + 3 + 13 + 5 = 86 characters.
  EXPECT_EQ(build_assembler_name("", r3, "X"),
            "U1$_$R1" + repeated('A', 58) + "_$_$HmC4mYG_9q1M_$$_X");
  TSymtable* outer = routine(unit_interface, repeated('F', 70));
  TSymtable* nested = routine(outer, repeated('B', 70));
  // The same for routines: the nested name becomes the hash and the outer one stays, giving 5 + 70
  // + 1 + 13 + 5 = 94 characters instead of 151.
  EXPECT_EQ(build_assembler_name("", nested, "X"),
            "U1$_$" + repeated('F', 70) + "_$Hl_aFNqLl4MO_$$_X");
}

TEST_F(SymAsmTest, MalformedScopeChainsAreInternalErrors) {
  TSymtable* orphan_locals = keep(new tlocalsymtable(nullptr, 2));
  tdef* ordinal = named_type(unit_interface, "TOrd");
  TSymtable* locals_of_type = keep(new tlocalsymtable(ordinal, 2));
  TSymtable* record_without_type = keep(new trecordsymtable("TREC", 0, 1));
  TSymtable* record_of_ordinal = keep(new trecordsymtable("TREC", 0, 1));
  // Set by hand, as the constructor of a record table takes no owner. An ordinal owner is the
  // wrong kind for a record table.
  record_of_ordinal->def_owner = ordinal;
  auto* loose = new tnameddef(recorddef);  // in no table
  // Not registered with keep(): loose_owner deletes the definition, whose destructor releases this
  // table. Registering it too would release it twice.
  loose->members = new trecordsymtable("LOOSE", 0, 1);
  loose->members->def_owner = loose;
  std::unique_ptr<tnameddef> loose_owner(loose);
  TSymtable* macros = keep(new tmacrosymtable(true));

  struct error_case {
    const char* what;
    TSymtable* table;
    int32_t code;
  };
  // A missing owner and an owner of the wrong kind give the same code, one code for local tables
  // and another for record tables. The last two cases share a code as well: the record type is
  // valid but has no table around it, and a macro table is no scope a label can be built from.
  const std::vector<error_case> cases = {
      {"no table", nullptr, 200204212},
      {"local table without routine", orphan_locals, 200204173},
      {"local table of a non-routine", locals_of_type, 200204173},
      {"record table without type", record_without_type, 200204174},
      {"record table of a non-record", record_of_ordinal, 200204174},
      {"record type in no table", loose->members, 200204175},
      {"macro table", macros, 200204175},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_internal_error(c.code, [&] { build_assembler_name("U", c.table, "X"); });
  }
}

TEST_F(SymAsmTest, TypeInfoLabels) {
  tnameddef* named = named_type(sysutils, "TFoo");
  EXPECT_EQ(named->type_info_label(fullrtti), "RTTI_$SYSUTILS_$$_TFOO");
  // Asking for a label is not a pure query: it also marks the definition, with a separate state
  // for each of the two kinds of table.
  EXPECT_TRUE(named->def_states.contains(ds_rtti_table_used));
  named->field_layout = true;
  EXPECT_EQ(named->type_info_label(initrtti), "INIT_$SYSUTILS_$$_TFOO");
  EXPECT_TRUE(named->def_states.contains(ds_init_table_used));

  // A type declared inside a routine is named by its unit and its id.
  TSymtable* locals = routine(unit_implementation, "Foo");
  tnameddef* local = named_type(locals, "TLocal");
  // The expected label takes the id from the definition itself, so the test does not depend on
  // which number this type was given.
  const std::string hex = local->id_as_hex_text();
  // The routine's name Foo does not appear. Two routines of one unit may both declare a TLocal,
  // and the id is what keeps their labels apart.
  EXPECT_EQ(local->type_info_label(fullrtti), "RTTI_$U1_$$_def" + hex);
}

// ---------------------------------------------------------------------------
// Import names and internal type names

TEST_F(SymAsmTest, DllImportNames) {
  struct import_case {
    const char* c_prefix;
    const char* import_name;
    uint16_t index;
    tproccalloption convention;
    const char* expected;
  };
  // The C prefix goes only in front of a named import with a C convention: with _ as prefix, puts
  // becomes _puts for cdecl and cppdecl but stays puts for stdcall. An empty name selects the
  // import by index, and then the prefix is not added, so index 7 gives _index_7 with a single
  // underscore. 65535 is the largest index a uint16_t holds. The library name shows up in none of
  // the results.
  const std::vector<import_case> cases = {
      {"", "puts", 0, pocall_cdecl, "puts"},
      {"_", "puts", 0, pocall_cdecl, "_puts"},
      {"_", "puts", 0, pocall_cppdecl, "_puts"},
      {"_", "puts", 0, pocall_stdcall, "puts"},
      {"_", "", 7, pocall_cdecl, "_index_7"},
      {"", "", 65535, pocall_register, "_index_65535"},
  };
  for (const import_case& c : cases) {
    SCOPED_TRACE(c.expected);
    target_info.c_prefix = c.c_prefix;
    EXPECT_EQ(make_dll_import_name("libc", c.import_name, c.index, c.convention), c.expected);
  }
}

TEST_F(SymAsmTest, InternalTypeNames) {
  // By the rule, the first four characters of the enumerator are dropped and the rest is put
  // between dollar signs: itp_1byte becomes $1byte$.
  const std::vector<std::pair<tinternaltypeprefix, const char*>> cases = {
      {itp_1byte, "$1byte$"},
      {itp_rtti_header, "$rtti_header$"},
      {itp_rtti_ord_inner, "$rtti_ord_inner$"},
      {itp_threadvar_record, "$threadvar_record$"},
      {itb_objc_nf_class, "$objc_nf_class$"},
      {itp_extended_rtti_field, "$extended_rtti_field$"},
      // The names that do not follow the rule.
      {itp_emptyrec, "$emptyrec"},
      {itp_vmt_tstringmesssagetable, "$vmt_TStringMessageTable$"},
      {itp_vmt_afterconstruction_local, "$vmt_afterconstruction_local"},
      {itp_rtti_pointer, "$rtti_dyn_pointer$"},
      {itp_rtti_classref, "$rtti_dyn_classref$"},
      {itp_rtti_float, "$rtti_dyn_float$"},
      {itp_vardisp_calldesc, "$itp_vardisp_calldesc$"},
  };
  for (const auto& [prefix, name] : cases) EXPECT_STREQ(internal_type_prefix_names[prefix], name);
  for (const char* name : internal_type_prefix_names) {
    // Stops the test at a null entry, which the next line would otherwise read through. Only the
    // leading $ is checked for the whole table, because names such as $emptyrec have none at the
    // end. A Pascal identifier cannot start with $, so these names do not collide with declared
    // ones.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name[0], '$') << name;
  }
}

// ---------------------------------------------------------------------------
// Compiler-made records

TEST_F(SymAsmTest, InternalRecordsAreMadeOncePerName) {
  tdef* longword = unsigned_type("LongWord", u32bit, 4294967295LL);
  tdef* word = unsigned_type("Word", u16bit, 65535);
  // Counted before the first request, so that the check further down sees one new definition for
  // two requests. LongWord and Word are declared in SysUtils and do not affect the count.
  const int32_t defs_before = unit_implementation->def_list->count();
  trecorddef* header = internal_record_def_for(itp_rtti_header, {longword, word}, 1);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->owner, unit_implementation);
  EXPECT_EQ(header->struct_real_name, "$rtti_header$");
  ASSERT_NE(header->type_symbol, nullptr);
  // The symbol drops the leading $ that the record's own name keeps: $rtti_header$ against
  // rtti_header$.
  EXPECT_EQ(header->type_symbol->name(), "rtti_header$");
  EXPECT_EQ(header->type_symbol->owner, unit_implementation);
  const TSymList* fields = header->member_table->sym_list;
  ASSERT_EQ(fields->count(), 2);
  EXPECT_EQ(dynamic_cast<tfieldvarsym*>(fields->item_at(0))->var_type, longword);
  EXPECT_EQ(dynamic_cast<tfieldvarsym*>(fields->item_at(1))->var_type, word);
  // The last argument of the request, here 1, arrives as the field alignment of the member table.
  EXPECT_EQ(header->member_table->field_alignment_setting, 1);

  EXPECT_EQ(internal_record_def_for(itp_rtti_header, {longword, word}, 1), header);
  EXPECT_EQ(unit_implementation->def_list->count(), defs_before + 1);

  // Found over the scope stack while another module is current; without
  // it, that module makes its own.
  TSymtablestack stack;
  stack.push(unit_implementation);
  symtable_stack = &stack;
  current_module = program_module;
  EXPECT_EQ(internal_record_def_for(itp_rtti_header, {longword, word}, 1), header);
  symtable_stack = nullptr;
  trecorddef* program_header = internal_record_def_for(itp_rtti_header, {longword}, 1);
  EXPECT_NE(program_header, header);
  EXPECT_EQ(program_header->owner, program_implementation);

  // A module without implementation table gets it in its interface table.
  current_module = unit_module;
  // Gives up only the module's reference and clears its pointer, so the module counts as having no
  // implementation table. The fixture's own reference keeps unit_implementation valid until
  // TearDown.
  unit_module->local_symtable->release();
  unit_module->local_symtable = nullptr;
  trecorddef* empty = internal_record_def_for(itp_emptyrec, {}, 1);
  EXPECT_EQ(empty->owner, unit_interface);
  EXPECT_EQ(empty->struct_real_name, "$emptyrec");
  EXPECT_EQ(empty->member_table->sym_list->count(), 0);
  EXPECT_EQ(internal_record_def_for(itp_emptyrec, {}, 1), empty);
}

TEST_F(SymAsmTest, InternalRecordsWithArrays) {
  // Needed before the first request, because the array's range type is taken from this global, as
  // the check of range_def shows.
  size_uint_def = unsigned_type("SizeUInt", u32bit, 4294967295LL);
  tdef* word = unsigned_type("Word", u16bit, 65535);
  // New array types go into the current scope.
  TSymtablestack stack;
  stack.push(unit_implementation);
  symtable_stack = &stack;

  trecorddef* record = nullptr;
  tarraydef* array = nullptr;
  internal_record_with_array_for(itp_rtti_ord_inner, size_uint_def, word, 4, 1, record, array);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(array, nullptr);
  // The element count is part of the name, so arrays of different lengths get records of their
  // own: a count of 4 gives the ending 4 and the index range 0 to 3, a count of 2 another record.
  EXPECT_EQ(record->struct_real_name, "$rtti_ord_inner$4");
  EXPECT_EQ(array->low_range, 0);
  EXPECT_EQ(array->high_range, 3);
  EXPECT_EQ(array->range_def, size_uint_def);
  EXPECT_EQ(array->element_def, word);
  const TSymList* fields = record->member_table->sym_list;
  ASSERT_EQ(fields->count(), 2);
  EXPECT_EQ(dynamic_cast<tfieldvarsym*>(fields->item_at(0))->var_type, size_uint_def);
  EXPECT_EQ(dynamic_cast<tfieldvarsym*>(fields->item_at(1))->var_type, array);

  struct again_case {
    tinternaltypeprefix prefix;
    tdef* header;
    int32_t count;
  };
  trecorddef* empty_header = internal_record_def_for(itp_emptyrec, {}, 1);
  // The first case finds the record made above, the second has no elements, and the third uses
  // another prefix with a record instead of an ordinal as header.
  for (const again_case& c : std::vector<again_case>{{itp_rtti_ord_inner, size_uint_def, 4},
                                                     {itp_rtti_ord_inner, size_uint_def, 0},
                                                     {itp_rtti_ord_outer, empty_header, 2}}) {
    SCOPED_TRACE(c.count);
    trecorddef* first = nullptr;
    tarraydef* first_array = nullptr;
    internal_record_with_array_for(c.prefix, c.header, word, c.count, 1, first, first_array);
    trecorddef* second = nullptr;
    tarraydef* second_array = array;  // must be overwritten
    internal_record_with_array_for(c.prefix, c.header, word, c.count, 1, second, second_array);
    EXPECT_EQ(second, first);
    // For a count of 0 this also shows that the output is cleared: second_array went in pointing
    // at the array of 4 and must come back null like first_array.
    EXPECT_EQ(second_array, first_array);
    EXPECT_EQ(first_array == nullptr, c.count == 0);
    // Without elements the record has just the header field; otherwise the array follows as the
    // second.
    EXPECT_EQ(first->member_table->sym_list->count(), c.count == 0 ? 1 : 2);
  }
  trecorddef* two = nullptr;
  internal_record_with_array_for(itp_rtti_ord_inner, size_uint_def, word, 2, 1, two, array);
  EXPECT_NE(two, record);
  EXPECT_EQ(two->struct_real_name, "$rtti_ord_inner$2");
  // The stack is a local of this test, so the global must let go of it before it is destroyed.
  symtable_stack = nullptr;
}

TEST_F(SymAsmTest, ThreadVariableRecords) {
  // Set first, because the index field of the record takes its type from this global.
  ulong_def = unsigned_type("LongWord", u32bit, 4294967295LL);
  tdef* word = unsigned_type("Word", u16bit, 65535);
  tdef* byte = unsigned_type("Byte", u8bit, 255);

  tfieldvarsym* index = nullptr;
  tfieldvarsym* value = nullptr;
  trecorddef* record = threadvar_record_def_for(word, index, value);
  ASSERT_NE(record, nullptr);
  // The name ends in the id of the variable's type, which gives one record for each type and lets
  // variables of the same type share it.
  EXPECT_EQ(record->struct_real_name, "$threadvar_record$" + word->id_as_hex_text());
  EXPECT_EQ(record->owner, unit_implementation);
  ASSERT_NE(index, nullptr);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(index->var_type, ulong_def);
  EXPECT_EQ(value->var_type, word);
  // Both values are 4 although the variable is a 2-byte Word, so the alignment does not follow the
  // size of the value.
  EXPECT_EQ(record->member_table->field_alignment_setting, 4);
  EXPECT_EQ(record->member_table->min_field_alignment, 4);

  // A second thread variable of the same type shares the record.
  tfieldvarsym* index_again = nullptr;
  tfieldvarsym* value_again = nullptr;
  EXPECT_EQ(threadvar_record_def_for(word, index_again, value_again), record);
  EXPECT_EQ(index_again, index);
  EXPECT_EQ(value_again, value);

  trecorddef* other = threadvar_record_def_for(byte, index_again, value_again);
  EXPECT_NE(other, record);
  // value_again still held the field of the Word record, so finding Byte here proves that it was
  // overwritten.
  EXPECT_EQ(value_again->var_type, byte);
}

// ---------------------------------------------------------------------------
// The ansi-string type of the source code page

TEST_F(SymAsmTest, ExplicitSourceCodePage) {
  active_settings.source_text_code_page = 1252;
  struct page_case {
    std::vector<tmoduleswitch> switches;
    uint16_t expected;
  };
  // The page 1252 is set in all cases, and the switches decide whether it counts. Without either
  // of them the result is 0, which stands for no explicit page.
  const std::vector<page_case> cases = {
      {{}, 0},
      {{cs_explicit_codepage}, 1252},
      {{cs_system_codepage}, 1252},
      {{cs_explicit_codepage, cs_system_codepage}, 1252},
  };
  for (const page_case& c : cases) {
    // Emptied for each case, as a switch left over from the case before would hide a wrong result.
    active_settings.module_switch_set = {};
    for (tmoduleswitch s : c.switches) active_settings.module_switch_set.include(s);
    EXPECT_EQ(explicit_source_code_page(), c.expected);
  }
}

TEST_F(SymAsmTest, AnsiStringOfTheSourceCodePage) {
  std::unique_ptr<tstringdef> standard(new tstringdef(st_ansistring, -1));
  ansistring_def = standard.get();
  active_settings.source_text_code_page = 1251;
  // Page 1251 is already set, but no switch makes it explicit, so the standard type is returned
  // and nothing new is made.
  EXPECT_EQ(ansistring_def_for_code_page(), standard.get());

  active_settings.module_switch_set.include(cs_explicit_codepage);
  TSymtablestack outer_stack;
  outer_stack.push(sysutils);
  symtable_stack = &outer_stack;

  // Made once per module, in the implementation table.
  tstringdef* made = ansistring_def_for_code_page();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, standard.get());
  EXPECT_EQ(made->string_kind, st_ansistring);
  EXPECT_EQ(made->code_page, 1251);
  EXPECT_EQ(made->owner, unit_implementation);
  // The new definition goes into the module's table and not into SysUtils, the caller's scope. The
  // caller must find its stack as it was, the same object with the same top.
  EXPECT_EQ(symtable_stack, &outer_stack);
  EXPECT_EQ(outer_stack.top(), sysutils);
  EXPECT_EQ(ansistring_def_for_code_page(), made);
  // A later change of page makes no second type in this module: the definition made for 1251 is
  // kept and returned. The new page takes effect only in the next module, which has no definition
  // yet.
  active_settings.source_text_code_page = 65001;
  EXPECT_EQ(ansistring_def_for_code_page(), made);

  // Another module, compiling its interface: its own definition, registered
  // and placed in its interface table; also with the system code page.
  active_settings.module_switch_set = {};
  active_settings.module_switch_set.include(cs_system_codepage);
  // Sends the new definition to the interface table; with false, as SetUp leaves it, the unit
  // above got its own in the implementation table.
  program_module->in_interface = true;
  current_module = program_module;
  tstringdef* other = ansistring_def_for_code_page();
  EXPECT_NE(other, made);
  EXPECT_EQ(other->code_page, 65001);
  EXPECT_EQ(other->owner, program_interface);
  EXPECT_TRUE(other->has_module_id());
  EXPECT_EQ(symtable_stack, &outer_stack);
  symtable_stack = nullptr;

  // The switch is still on, so the request is for a module's own definition, and without a current
  // module there is nowhere to keep one.
  current_module = nullptr;
  expect_internal_error(2011101301, [] { ansistring_def_for_code_page(); });
}

}  // namespace
