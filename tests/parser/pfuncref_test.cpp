// Function-reference types: a "reference to" routine type read in a type or
// variable declaration becomes a COM interface with one method Invoke, and
// a routine's signature gets an implicit interface made once per place.
// These interfaces have no type symbol a source text can name (except a
// declared one), so what they hold is checked here rather than in tree.log.

#include "parser/pfuncref.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pvar.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

class FunctionReferenceTest : public parser_test::ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    compile_status.error_limit = 50;
    open_parser_program();
    integer = corddef->create(ctor_def_create{}, s32bit, constexpr_from_int64(-2147483648LL),
                              constexpr_from_int64(2147483647LL), false);
    program->local_symtable->add_def(integer);
    program->local_symtable->add_symbol(ctypesym->create(ctor_sym_create{}, "Integer", integer),
                                        false);
    // The system unit's IUnknown, the parent of every function-reference
    // interface.
    unknown = cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IUnknown", nullptr, true);
    system_table->add_symbol(ctypesym->create(ctor_sym_create{}, "IUnknown", unknown), false);
    iunknown_def = unknown;
    mode = scanner_test::default_mode;
    mode.include(m_function_references);
  }

  void TearDown() override {
    delete symtable_stack;
    symtable_stack = nullptr;
    close_program_with_system();
    free_symtable_globals();
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  void read_variables(const std::string& source) {
    start(source, mode);
    current_block_type = bt_var;
    bool generic_seen = false;
    parse_variable_declarations(tvar_dec_options{vd_check_generic}, generic_seen);
  }

  void read_types(const std::string& source) {
    start(source, mode);
    bool generic_follows = false;
    parse_type_section(generic_follows);
  }

  tdef* type_of(const std::string& name) {
    tsym* sym = find(program->local_symtable, name);
    if (sym == nullptr) return nullptr;
    if (sym->kind == typesym) return static_cast<ttypesym*>(sym)->type_def;
    return static_cast<tabstractvarsym*>(sym)->var_type;
  }

  // The one Invoke method of a function-reference interface.
  static tprocdef* invoke_of(tdef* def) {
    auto* interface_def = static_cast<tobjectdef*>(def);
    tsym* sym = interface_def->member_table->find_symbol("INVOKE");
    EXPECT_NE(sym, nullptr);
    if (sym == nullptr || sym->kind != procsym) return nullptr;
    auto* routine = static_cast<tprocsym*>(sym);
    EXPECT_EQ(routine->overloads.count(), 1);
    return routine->overloads.item_at(0);
  }

  // What every function-reference interface is.
  void expect_function_reference_interface(tdef* def) {
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->kind, objectdef);
    auto* interface_def = static_cast<tobjectdef*>(def);
    EXPECT_EQ(interface_def->object_kind, odt_interfacecom);
    EXPECT_EQ(interface_def->parent_def, unknown);
    EXPECT_TRUE(interface_def->object_options.contains(oo_is_funcref));
    EXPECT_TRUE(interface_def->object_options.contains(oo_is_invokable));
    EXPECT_TRUE(interface_def->object_options.contains(oo_has_virtual));
    EXPECT_TRUE(def_is_function_reference_interface(def));
    EXPECT_TRUE(def_is_invokable_interface(def));
    tprocdef* invoke = invoke_of(def);
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(invoke->owning_struct, interface_def);
    EXPECT_TRUE(invoke->proc_options.contains(po_virtualmethod));
    EXPECT_FALSE(invoke->is_forward());
  }

  // The visible parameters' types, in order.
  static std::vector<tdef*> visible_parameter_types(tprocdef* routine) {
    std::vector<tdef*> types;
    if (routine->para_list != nullptr)
      for (tparavarsym* para : *routine->para_list)
        if (!para->var_options.contains(vo_is_hidden_para)) types.push_back(para->var_type);
    return types;
  }

  tdef* integer = nullptr;
  tobjectdef* unknown = nullptr;
  tmodeswitches mode;
  tsavedglobal<tdef*> saved_unknown{iunknown_def};
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tblock_type> saved_block{current_block_type};
  tsavedglobal<int32_t> saved_error_limit{compile_status.error_limit};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
};

// ---------------------------------------------------------------------------
// Types written in place and declared types

TEST_F(FunctionReferenceTest, ATypeWrittenInPlaceGetsItsOwnInterfaceAtEachPlace) {
  for (const bool rtti : {false, true}) {
    SCOPED_TRACE(rtti ? "with type information" : "without type information");
    if (rtti)
      active_settings.local_switch_set.include(cs_generate_rtti);
    else
      active_settings.local_switch_set.exclude(cs_generate_rtti);
    const std::string a = rtti ? "ra" : "a";
    const std::string b = rtti ? "rb" : "b";
    read_variables(a + ": reference to function: Integer;\n" + b +
                   ": reference to procedure(x, y: Integer);\nbegin");
    EXPECT_TRUE(messages.empty());
    tdef* first = type_of(a);
    tdef* second = type_of(b);
    expect_function_reference_interface(first);
    expect_function_reference_interface(second);
    ASSERT_NE(first, second);

    // "$FuncRef_" and the position suffix (module, file, line, column) of
    // the place, shown without the dollar.
    const std::regex name_form(R"(\$FuncRef_\d+_\d+_\d+_\d+)");
    const std::string first_name = static_cast<tobjectdef*>(first)->struct_real_name;
    const std::string second_name = static_cast<tobjectdef*>(second)->struct_real_name;
    EXPECT_TRUE(std::regex_match(first_name, name_form)) << first_name;
    EXPECT_TRUE(std::regex_match(second_name, name_form)) << second_name;
    EXPECT_NE(first_name, second_name);
    EXPECT_EQ(first->type_symbol, nullptr);

    tprocdef* get = invoke_of(first);
    tprocdef* put = invoke_of(second);
    ASSERT_NE(get, nullptr);
    ASSERT_NE(put, nullptr);
    EXPECT_TRUE(get->proc_options.contains(po_overload));
    EXPECT_EQ(get->return_def, integer);
    EXPECT_TRUE(visible_parameter_types(get).empty());
    EXPECT_TRUE(def_is_void(put->return_def));
    EXPECT_EQ(visible_parameter_types(put), (std::vector<tdef*>{integer, integer}));
    // The method owns the parameter table it took over from the routine
    // type.
    EXPECT_EQ(put->para_symtable->def_owner, put);
    const tvisibility expected = rtti ? vis_published : vis_public;
    EXPECT_EQ(get->visibility, expected);
    EXPECT_EQ(get->proc_sym->visibility, expected);
    EXPECT_EQ(static_cast<tobjectdef*>(first)->object_options.contains(oo_can_have_published),
              rtti);
  }
}

TEST_F(FunctionReferenceTest, ADeclaredTypeThatNamesItselfGetsTheInterfaceThere) {
  read_types("type TF = reference to function(f: TF; n: Integer): TF;\nbegin");
  EXPECT_TRUE(messages.empty());
  tdef* def = type_of("TF");
  expect_function_reference_interface(def);
  // Named after its type symbol, which now refers to the interface.
  EXPECT_EQ(def->type_symbol, find(program->local_symtable, "TF"));
  tprocdef* invoke = invoke_of(def);
  ASSERT_NE(invoke, nullptr);
  EXPECT_EQ(invoke->return_def, def);
  EXPECT_EQ(visible_parameter_types(invoke), (std::vector<tdef*>{def, integer}));
}

// ---------------------------------------------------------------------------
// The implicit interface of a routine's signature

TEST_F(FunctionReferenceTest, TheImplicitInterfaceIsMadeOncePerPlaceInTheModulesOwnTable) {
  // A routine of the program's table and one of an interface (global) table:
  // the interface of both goes to the program's own table.
  start("begin", mode);
  auto* unit_table = new tglobalsymtable("U", program->unit_index);
  struct tcase {
    const char* name;
    TSymtable* owner;
    const char* suffix;
  };
  const tcase cases[] = {
      {"in the program", program->local_symtable, "1_1_3_10"},
      {"in an interface table", unit_table, "1_1_9_4"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* routine = static_cast<tprocdef*>(cprocdef->create(ctor_def_create{}, 2, false));
    c.owner->add_def(routine);
    routine->proc_type = potype_function;
    routine->return_def = integer;
    // The Invoke method is an instance method whatever the routine was.
    routine->proc_options.include(po_classmethod);
    routine->proc_options.include(po_staticmethod);
    routine->para_symtable->add_symbol(
        cparavarsym->create(ctor_sym_create{}, "x", 1, vs_value, integer, tvaroptions{}), false);
    routine->rebuild_param_list();

    tobjectdef* made = function_reference_interface_for(routine, c.suffix);
    expect_function_reference_interface(made);
    EXPECT_EQ(function_reference_interface_for(routine, c.suffix), made);
    EXPECT_NE(function_reference_interface_for(routine, std::string(c.suffix) + "1"), made);

    // Its type symbol is found under the name without the dollar, in the
    // program's table, and counts as used.
    tsym* sym = program->local_symtable->find_symbol(std::string("funcrefintf_") + c.suffix);
    ASSERT_NE(sym, nullptr);
    ASSERT_EQ(sym->kind, typesym);
    EXPECT_EQ(static_cast<ttypesym*>(sym)->type_def, made);
    EXPECT_EQ(sym->real_name, std::string("$funcrefintf_") + c.suffix);
    EXPECT_GT(sym->use_count, 0);
    EXPECT_EQ(made->owner, program->local_symtable);
    EXPECT_EQ(unit_table->find_symbol(std::string("funcrefintf_") + c.suffix), nullptr);

    tprocdef* invoke = invoke_of(made);
    ASSERT_NE(invoke, nullptr);
    EXPECT_FALSE(invoke->proc_options.contains(po_classmethod));
    EXPECT_FALSE(invoke->proc_options.contains(po_staticmethod));
    EXPECT_FALSE(invoke->proc_options.contains(po_overload));
    EXPECT_EQ(invoke->visibility, vis_public);
    EXPECT_EQ(invoke->return_def, integer);
    EXPECT_EQ(visible_parameter_types(invoke), std::vector<tdef*>{integer});
    EXPECT_EQ(invoke->para_symtable->symtable_level, 2);
  }
  EXPECT_TRUE(messages.empty());
  unit_table->release();
}

TEST_F(FunctionReferenceTest, ATakenImplicitNameIsAnInternalError) {
  auto* routine = static_cast<tprocdef*>(cprocdef->create(ctor_def_create{}, 2, false));
  program->local_symtable->add_def(routine);
  routine->proc_type = potype_procedure;
  // Not a type symbol, then a type that is no function reference.
  program->local_symtable->add_symbol(
      cstaticvarsym->create(ctor_sym_create{}, "$funcrefintf_1_1_1_1", vs_value, integer,
                            tvaroptions{}),
      false);
  program->local_symtable->add_symbol(
      ctypesym->create(ctor_sym_create{}, "$funcrefintf_1_1_2_1", integer), false);
  expect_internal_error(2022010708, [&] { function_reference_interface_for(routine, "1_1_1_1"); });
  expect_internal_error(2022010709, [&] { function_reference_interface_for(routine, "1_1_2_1"); });
}

}  // namespace
