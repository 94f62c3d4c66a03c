// The generated statements of routine bodies: trash statements by type and
// pattern, the wrapped body (trashing, ISO program-parameter files), the
// managed data of routines and units with the class constructors and
// destructors, and the statements of `fail`.

#include "tables/ngenutil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/nodes/node_kinds_fixture.h"
#include "nodes/ncnv.h"
#include "nodes/nmem.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "tests/support/internal_errors.h"

namespace {

// Tests here build routines, variables and types by hand, without a parser, ask
// node_utilities_class for the generated statements and then look into the node tree. The helpers
// put their symbols into real symbol tables, because trash_of needs a symbol's owner table to
// build the load node. Trashing is off unless a test or trash_of turns it on.
class GeneratedStatementsTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    ansistring_def =
        keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false));
    system_unit->refresh();
  }

  // A routine of P with a local table, named `name`.
  tprocdef* routine_def(const char* name, tproctypeoption kind = potype_procedure,
                    tdef* result = nullptr) {
    // The links run both ways: the definition reaches its name through proc_sym, and the symbol
    // lists the definition among its overloads. The name matters to the tests, since the text
    // given to a managed function result contains it.
    auto* def = keep(new tprocdef(2, false));
    def->proc_type = kind;
    // Leaving out the result type makes a routine without a result, whatever its kind.
    def->return_def = result != nullptr ? result : void_def;
    auto* sym = new tprocsym(ctor_sym_create{}, name);
    scope->add_symbol(sym, false);
    def->proc_sym = sym;
    sym->overloads.append(def);
    return def;
  }

  tlocalvarsym* local(tprocdef* def, const char* name, tdef* type, tvaroptions options = {}) {
    auto* sym = new tlocalvarsym(ctor_sym_create{}, name, vs_value, type, options);
    def->local_symtable->add_symbol(sym, false);
    return sym;
  }

  tparavarsym* parameter(tprocdef* def, const char* name, tvarspez kind, tdef* type) {
    // The counter is raised before use, so the first parameter gets number 1. It runs on through
    // the whole test and does not restart with the next routine.
    auto* sym = cparavarsym->create(ctor_sym_create{}, name, ++parameters, kind, type, tvaroptions{});
    def->para_symtable->add_symbol(sym, false);
    return sym;
  }

  trecorddef* record_of_longints(const char* name, int count) {
    // The fields are LongInts named f0, f1 and so on, so a count of 3 gives a record of 12 bytes
    // and a count of 1 one of 4 bytes.
    trecorddef* def =
        keep(crecorddef->create(ctor_def_create{}, name, new trecordsymtable(name, 0, 1)));
    for (int i = 0; i < count; ++i) def->append_field("f" + std::to_string(i), longint_def);
    return def;
  }

  // The trash statements of the variable (nil when none).
  std::unique_ptr<tnode> trash_of(tsym* sym, int32_t state) {
    // The state holds for this one call only; the earlier value comes back on return, so cases
    // with different patterns can follow each other in one test.
    tsavedglobal<int32_t> saved{trash_state, state};
    // The block starts as nil and is passed by reference. It stays nil when no statement is
    // needed, which is how the tests tell "not trashed" from "trashed".
    tnode* block = nullptr;
    // This load node remains owned here and is deleted on return, so the statements in the
    // returned block have to hold copies of it, not the node itself.
    std::unique_ptr<tnode> load(tloadnode_impl->create(ctor_node_create{}, sym, sym->owner));
    node_utilities_class->add_trash_assignment(block, sym, load.get());
    return std::unique_ptr<tnode>(block);
  }

  // Returns the first statement as a call, or nil after a failed expectation when the block is
  // empty, so callers that go on to use it check for nil first. The pointer leads into the block
  // and is dead once that block is replaced or freed.
  static const tcallnode* only_call(const tnode* block) {
    std::vector<tnode*> found = statements(block);
    EXPECT_EQ(found.size(), 1u) << dump(block);
    return found.empty() ? nullptr : as_call(found[0]);
  }

  // Set in SetUp. It is the managed type of these tests: as a plain local it is not trashed, but
  // it needs initialising and finalising.
  tdef* ansistring_def = nullptr;
  int32_t parameters = 0;
  // Each test starts with trashing off, which is state -1, and the previous value returns when the
  // fixture is destroyed.
  tsavedglobal<int32_t> saved_trash{trash_state, -1};
};

// An integer-sized variable gets the pattern's low bytes, sign-extended, as
// an integer of its size: 0x55.. and 0xAA.. are the -gt and -gtt values.
TEST_F(GeneratedStatementsTest, IntegerSizedVariablesGetThePatternAsAnInteger) {
  // The value is the constant expected on the right, and "as" the type the variable is converted
  // to. For the byte at state 2 the pattern byte is 0xEF, 239 unsigned; as a signed 8-bit number
  // that is 239 - 256 = -17. The real is 8 bytes long and is therefore written as an Int64.
  struct tcase {
    tdef* type;
    int32_t state;
    int64_t value;
    tdef* as;
  } cases[] = {
      {longint_def, 0, 1431655765, longint_def},
      {longint_def, 1, -1431655766, longint_def},
      {byte_def, 2, -17, shortint_def},
      {word_def, 0, 0x5555, smallint_def},
      {int64_def, 3, 0, int64_def},
      {s64real_def, 1, static_cast<int64_t>(0xAAAAAAAAAAAAAAAAULL), int64_def},
  };
  tprocdef* def = routine_def("R");
  for (const tcase& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + c.type->display_name());
    // The shared counter serves here only to give the variables of the one routine different
    // names: v0, v1 and so on.
    tsym* sym = local(def, ("v" + std::to_string(parameters++)).c_str(), c.type);
    std::unique_ptr<tnode> block = trash_of(sym, c.state);
    ASSERT_NE(block, nullptr);
    std::vector<tnode*> found = statements(block.get());
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0]->nodetype, assignn);
    const tnode* target = left_of(found[0]);
    // The conversion is expected even where the variable already has the target type, as with
    // LongInt. The load node is therefore always one level below it in these cases.
    ASSERT_EQ(target->nodetype, typeconvn);
    EXPECT_EQ(static_cast<const ttypeconvnode*>(target)->totypedef, c.as);
    EXPECT_EQ(left_of(target)->nodetype, loadn);
    EXPECT_EQ(constant_value(right_of(found[0])), c.value);
  }
}

// Other sizes are filled byte by byte; an open array by its run-time size.
TEST_F(GeneratedStatementsTest, OtherSizesGetAFillMemoryCall) {
  tprocdef* def = routine_def("R");
  tsym* record = local(def, "r", record_of_longints("TRec12", 3));
  // The premise of the test: three fields of 4 bytes make 12, which is no integer size, so the
  // record cannot take the single-assignment path.
  ASSERT_EQ(static_cast<tabstractvarsym*>(record)->var_type->byte_size(), 12);
  std::unique_ptr<tnode> block = trash_of(record, 0);
  const tcallnode* call = only_call(block.get());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->routine_name(), "zek_fillmem");
  // The call's parameters are, in order, the variable, the number of bytes and the fill byte.
  EXPECT_EQ(call->parameter_value(0)->nodetype, loadn);
  EXPECT_EQ(constant_value(call->parameter_value(1)), 12);
  EXPECT_EQ(constant_value(call->parameter_value(2)), 0x55);
  // The last pattern fills with zero bytes.
  block = trash_of(record, 3);
  // Replacing the block has freed the tree that "call" pointed into, so the call is fetched anew.
  EXPECT_EQ(constant_value(only_call(block.get())->parameter_value(2)), 0);

  // An out open array of LongInt: (High + 1) * 4 bytes.
  tarraydef* open = keep(carraydef->create(ctor_def_create_open{}));
  open->element_def = longint_def;
  tsym* out = parameter(def, "a", vs_out, open);
  block = trash_of(out, 1);
  call = only_call(block.get());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->routine_name(), "zek_fillmem");
  // The size is no constant here but an expression, so its dump is searched for the multiplication
  // and for the inline node that yields the high bound.
  const std::string size = dump(call->parameter_value(1));
  EXPECT_NE(size.find("muln"), std::string::npos) << size;
  EXPECT_NE(size.find("inlinen"), std::string::npos) << size;
  EXPECT_EQ(constant_value(call->parameter_value(2)), 0xAA);
}

// A managed function result is given a text naming the routine; a short
// string result its length byte and first character.
TEST_F(GeneratedStatementsTest, FunctionResultsGetTextOrTwoCharacters) {
  tprocdef* def = routine_def("Foo", potype_function, ansistring_def);
  tvaroptions result_options;
  // This option is what sets the variable apart: an AnsiString local without it gets no trash
  // statement at all.
  result_options.include(vo_is_funcret);
  tsym* result = local(def, "result", ansistring_def, result_options);
  std::unique_ptr<tnode> block = trash_of(result, 0);
  ASSERT_NE(block, nullptr);
  std::vector<tnode*> found = statements(block.get());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0]->nodetype, assignn);
  ASSERT_EQ(right_of(found[0])->nodetype, stringconstn);
  const auto* text = static_cast<const tstringconstnode*>(right_of(found[0]));
  // A search limited to position 0 makes this a prefix test; whatever follows the routine's name
  // in the text is left open.
  EXPECT_EQ(text->value_as_string().rfind("uninitialized function result in function Foo", 0), 0u)
      << text->value_as_string();
  EXPECT_EQ(text->kind, cst_ansistring);

  tprocdef* short_def = routine_def("Bar", potype_function, shortstring_def);
  tsym* short_result = local(short_def, "result", shortstring_def, result_options);
  block = trash_of(short_result, 2);
  found = statements(block.get());
  ASSERT_EQ(found.size(), 2u);
  // Index 0 is the length byte and index 1 the first character. With pattern 0xEF the string
  // claims a length of 239, and the other characters are not written.
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(left_of(found[i])->nodetype, vecn);
    EXPECT_EQ(constant_value(right_of(left_of(found[i]))), i);
    EXPECT_EQ(constant_value(right_of(found[i])), 0xEF);
  }
  // A plain short-string local is filled whole.
  block = trash_of(local(short_def, "s", shortstring_def), 0);
  // Without the function-result option the whole variable is filled: one length byte plus 255
  // characters, 256 bytes.
  EXPECT_EQ(constant_value(only_call(block.get())->parameter_value(1)), 256);
}

TEST_F(GeneratedStatementsTest, VariablesThatAreNotTrashedGetNothing) {
  tprocdef* def = routine_def("R");
  tvaroptions internal;
  internal.include(vo_is_internal);
  tlocalvarsym* with_default = local(def, "d", longint_def);
  with_default->default_value = with_default;  // any symbol stands for a value
  // Only the first row has trashing off. The others run at state 0, where an ordinary LongInt
  // local would be trashed, so the reason must lie in the variable itself.
  struct tcase {
    const char* what;
    tsym* sym;
    int32_t state;
  } cases[] = {
      {"trashing off", local(def, "a", longint_def), -1},
      {"managed local", local(def, "s", ansistring_def), 0},
      {"value parameter", parameter(def, "p", vs_value, longint_def), 0},
      {"var parameter", parameter(def, "q", vs_var, longint_def), 0},
      {"internal", local(def, "i", longint_def, internal), 0},
      {"default value", with_default, 0},
  };
  for (const tcase& c : cases) EXPECT_EQ(trash_of(c.sym, c.state), nullptr) << c.what;
  // Undone before the tables are destroyed, so that the symbol does not go away while still naming
  // itself as its default value.
  with_default->default_value = nullptr;
  // An out parameter is trashed.
  EXPECT_NE(trash_of(parameter(def, "o", vs_out, longint_def), 0), nullptr);
}

// The body of a trashing routine starts with the trash statements of its
// parameters, then of its locals; an assembler routine's body stays.
TEST_F(GeneratedStatementsTest, WrappedBodyStartsWithTheTrashStatements) {
  // The state is set for the whole test, because wrap_routine_body is called directly and not
  // through trash_of.
  tsavedglobal<int32_t> saved{trash_state, 0};
  tprocdef* def = routine_def("R");
  local(def, "x", longint_def);
  tlocalvarsym* hidden = local(def, "h", longint_def);
  // This is an option of the symbol, not the variable option vo_is_internal of the test before; it
  // too keeps the local out of the trash statements.
  hidden->sym_options.include(sp_internal);
  // The parameter is created after the locals and still comes first in the result, so the order is
  // that of the wrapping and not that of creation.
  parameter(def, "o", vs_out, longint_def);
  tnode* body = tnothingnode_impl->create(ctor_node_create{});
  // The body goes in as a plain pointer and belongs to the returned tree from then on, so only the
  // result is held in an owner.
  std::unique_ptr<tnode> wrapped(node_utilities_class->wrap_routine_body(def, body));
  std::vector<tnode*> found = statements(wrapped.get());
  ASSERT_EQ(found.size(), 2u) << dump(wrapped.get());
  // The inner step goes from the assignment to its type conversion, the outer one from there to
  // the load node that names the variable.
  auto target_name = [](const tnode* assignment) {
    return static_cast<const tloadnode*>(left_of(left_of(assignment)))->symbol->real_name;
  };
  EXPECT_EQ(target_name(found[0]), "o");
  EXPECT_EQ(target_name(found[1]), "x");

  // The routine keeps the variables that were trashed above, so this option alone accounts for the
  // body coming back as the very same node.
  def->proc_options.include(po_assembler);
  tnode* asm_body = tnothingnode_impl->create(ctor_node_create{});
  std::unique_ptr<tnode> same(node_utilities_class->wrap_routine_body(def, asm_body));
  EXPECT_EQ(same.get(), asm_body);
}

// In the ISO program-parameter mode the main program initialises the files
// named in its heading first and closes them last; others get nothing.
TEST_F(GeneratedStatementsTest, ProgramParameterFilesAreInitialisedAndClosed) {
  tdef* text = keep(cfiledef->create(ctor_def_create_text_file{}));
  tdef* typed = keep(cfiledef->create(ctor_def_create_typed_file{}, longint_def));
  tdef* untyped = keep(cfiledef->create(ctor_def_create_untyped_file{}));
  tprocdef* def = routine_def("main", potype_proginit);
  auto file = [&](const char* name, tdef* type, int32_t index) {
    auto* sym = new tstaticvarsym(ctor_sym_create{}, name, vs_value, type, tvaroptions{});
    // The index is the place in the program heading, counted from 1; 0 marks a file that the
    // heading does not name.
    sym->program_param_index = index;
    def->local_symtable->add_symbol(sym, false);
  };
  file("f", text, 1);
  file("notnamed", text, 0);
  file("g", typed, 2);
  // An untyped file gets no calls even though it is named in the heading: the expected lists hold
  // calls for "f" and "g" only.
  file("u", untyped, 3);

  // The names flag changes only the two initialising calls, to the variants that take a file name;
  // the closing calls are the same in both rows. Closing goes in the same order as initialising,
  // the text file first.
  struct tcase {
    bool names;
    std::vector<std::string> calls;
  } cases[] = {
      {false,
       {"zek_textinit_iso", "zek_typedfile_init_iso", "body", "zek_textclose_iso",
        "zek_typedfile_close_iso"}},
      {true,
       {"zek_textinit_filename_iso", "zek_typedfile_init_filename_iso", "body",
        "zek_textclose_iso", "zek_typedfile_close_iso"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.names);
    active_settings.mode_switch_set.include(m_isolike_program_para);
    // The switch is set or cleared explicitly in each round, because the settings carry over from
    // the round before.
    if (c.names)
      active_settings.global_switch_set.include(cs_transparent_file_names);
    else
      active_settings.global_switch_set.exclude(cs_transparent_file_names);
    std::unique_ptr<tnode> wrapped(
        node_utilities_class->wrap_routine_body(def, tnothingnode_impl->create(ctor_node_create{})));
    std::vector<std::string> calls;
    std::vector<const tcallnode*> call_nodes;
    // The chain is walked by hand so that the place of the body can be seen: a statement node has
    // its statement on the left and the next node on the right, and the nothing node is recorded
    // as "body".
    for (const tnode* s = left_of(wrapped.get()); s != nullptr; s = right_of(s)) {
      const tnode* statement = left_of(s);
      if (statement->nodetype == nothingn) {
        calls.push_back("body");
        continue;
      }
      call_nodes.push_back(as_call(statement));
      calls.push_back(call_nodes.back()->routine_name());
    }
    EXPECT_EQ(calls, c.calls);
    // Two initialising and two closing calls; the indexing below depends on this count.
    ASSERT_EQ(call_nodes.size(), 4u);
    EXPECT_EQ(static_cast<const tloadnode*>(call_nodes[0]->parameter_value(0))->symbol->real_name,
              "f");
    // The second parameter passes the file's place in the heading, 1 for "f" and 2 for "g".
    EXPECT_EQ(constant_value(call_nodes[0]->parameter_value(1)), 1);
    EXPECT_EQ(constant_value(call_nodes[1]->parameter_value(1)), 2);
    if (c.names) {
      ASSERT_EQ(call_nodes[0]->parameter_value(2)->nodetype, stringconstn);
      EXPECT_EQ(static_cast<const tstringconstnode*>(call_nodes[0]->parameter_value(2))
                    ->value_as_string(),
                "f");
    }
  }
  // Outside the mode the body stays as it is.
  active_settings.mode_switch_set.exclude(m_isolike_program_para);
  // The routine still has its named files, so here it is the mode alone that decides.
  tnode* body = tnothingnode_impl->create(ctor_node_create{});
  std::unique_ptr<tnode> same(node_utilities_class->wrap_routine_body(def, body));
  EXPECT_EQ(same.get(), body);
}

// Only referenced locals are initialised and finalised, a function result
// always; a local that a capturer took over is neither.
TEST_F(GeneratedStatementsTest, RoutineDataOfReferencedLocalsOnly) {
  tprocdef* def = routine_def("R", potype_function, ansistring_def);
  tlocalvarsym* unreferenced = local(def, "unused", ansistring_def);
  tlocalvarsym* used = local(def, "used", ansistring_def);
  // A count above zero is what makes a local referenced; "unused" is left without one and must not
  // appear in either list.
  used->use_count = 1;
  tlocalvarsym* captured = local(def, "captured", ansistring_def);
  captured->use_count = 1;
  captured->capture_field = unreferenced;  // any symbol stands for the field
  tvaroptions result_options;
  result_options.include(vo_is_funcret);
  tlocalvarsym* result = local(def, "result", ansistring_def, result_options);
  (void)unreferenced;

  // Each call builds a fresh block and returns the names of the variables its statements touch, in
  // statement order. The "last" pointer marks the end of the chain, where the routines append.
  auto targets = [&](bool initialise) {
    tstatementnode* last = nullptr;
    std::unique_ptr<tnode> block(create_internal_block(last));
    if (initialise)
      node_utilities_class->initialise_data_of_routine(def, last);
    else
      node_utilities_class->finalise_data_of_routine(def, last);
    std::vector<std::string> names;
    for (tnode* s : statements(block.get())) {
      const std::string text = dump(s);

      // The symbol is looked for in the dump, so it does not matter how deep the load node sits.
      // The text before the name and the line break after it make the match exact: "used" is not
      // found in a line for "unused".
      for (const tsym* sym : {static_cast<const tsym*>(unreferenced),
                              static_cast<const tsym*>(used), static_cast<const tsym*>(captured),
                              static_cast<const tsym*>(result)})
        if (text.find("symbol = " + sym->real_name + "\n") != std::string::npos)
          names.push_back(sym->real_name);
    }
    return names;
  };
  // The result is initialised although its use count was never raised. It is missing from the
  // finalised names below, because its value still has to reach the caller.
  EXPECT_EQ(targets(true), (std::vector<std::string>{"used", "result"}));
  EXPECT_EQ(targets(false), (std::vector<std::string>{"used"}));
}

// A unit's initialisation initialises its variables before the class
// constructors run; its finalisation runs the class destructors before it
// finalises the variables.  The types are found without the module flag,
// which a record's class constructor does not set.
TEST_F(GeneratedStatementsTest, UnitClassConstructorsComeAfterTheDataAndDestructorsBefore) {
  // The AnsiString field makes the record managed, so the variable of this type needs an
  // initialise and a finalise call.
  trecorddef* managed =
      keep(crecorddef->create(ctor_def_create{}, "TManaged", new trecordsymtable("TManaged", 0, 1)));
  managed->append_field("s", ansistring_def);
  auto* global = new tstaticvarsym(ctor_sym_create{}, "G", vs_value, managed, tvaroptions{});
  global->use_count = 1;
  scope->add_symbol(global, false);

  // This record holds only a LongInt and needs no data calls, so the calls it brings are those of
  // its class constructor and destructor.
  trecorddef* with_class_init = record_of_longints("TWithInit", 1);
  with_class_init->object_options.include(oo_has_class_constructor);
  with_class_init->object_options.include(oo_has_class_destructor);
  for (tproctypeoption kind : {potype_class_constructor, potype_class_destructor}) {
    auto* method = new tprocdef(2, false);
    method->proc_type = kind;
    method->return_def = void_def;
    with_class_init->member_table->add_def(method);
    auto* sym = new tprocsym(ctor_sym_create{},
                             kind == potype_class_constructor ? "ClassCreate" : "ClassDestroy");
    with_class_init->member_table->add_symbol(sym, false);
    method->proc_sym = sym;
    sym->overloads.append(method);
  }
  // A generic type's class constructor is not called.
  trecorddef* generic = record_of_longints("TGeneric", 1);
  // The type claims a class constructor just as the one above does; only the generic option
  // differs, and the expected lists hold no call for it.
  generic->def_options.include(df_generic);
  generic->object_options.include(oo_has_class_constructor);

  // The unit's implementation table: empty.
  TSymtable* saved_local = module->local_symtable;
  // The module's own table is set aside for an empty one, so that no other variables or types add
  // calls. It must be put back at the end, after both walks are done.
  module->local_symtable = new tstaticsymtable("NODETEST", module->unit_index);
  // The kind of the routine, not its name, makes the call work on the unit's data. Each statement
  // found is taken to be a call, and the names come back in the order of execution.
  auto kinds_of = [&](tproctypeoption kind) {
    tprocdef* def = routine_def(kind == potype_unitinit ? "init" : "final", kind);
    tstatementnode* last = nullptr;
    std::unique_ptr<tnode> block(create_internal_block(last));
    if (kind == potype_unitinit)
      node_utilities_class->initialise_data_of_routine(def, last);
    else
      node_utilities_class->finalise_data_of_routine(def, last);
    std::vector<std::string> names;
    for (tnode* s : statements(block.get())) {
      const auto* call = as_call(s);
      names.push_back(call->routine_name());
    }
    return names;
  };
  EXPECT_EQ(kinds_of(potype_unitinit),
            (std::vector<std::string>{"zek_initialize", "CLASSCREATE"}));
  EXPECT_EQ(kinds_of(potype_unitfinalize),
            (std::vector<std::string>{"CLASSDESTROY", "zek_finalize"}));
  module->local_symtable->release();
  module->local_symtable = saved_local;
}

// In an old-style object's constructor: "zek_help_fail" with the instance,
// the hidden object-table parameter and the table pointer's offset, then
// Self := nil and an exit.
TEST_F(GeneratedStatementsTest, FailInAnObjectConstructorCallsTheHelper) {
  auto* object = keep(new tobjectdef(ctor_def_create{}, odt_object, "TObj", nullptr, true));
  tprocdef* constructor = routine_def("Init", potype_constructor);
  tvaroptions self_options;
  self_options.include(vo_is_self);
  self_options.include(vo_is_hidden_para);
  // Built directly, because the parameter helper takes no options, and the options are what mark
  // the hidden instance and table parameters.
  constructor->para_symtable->add_symbol(
      cparavarsym->create(ctor_sym_create{}, "$self", 1, vs_var, object, self_options), false);
  tvaroptions vmt_options;
  vmt_options.include(vo_is_vmt);
  vmt_options.include(vo_is_hidden_para);
  constructor->para_symtable->add_symbol(
      cparavarsym->create(ctor_sym_create{}, "$vmt", 2, vs_value, void_pointer, vmt_options),
      false);
  // make_fail_statements has no arguments: the surrounding type and the current routine reach it
  // through these two globals, so both must be set before the call.
  tsavedglobal<tabstractrecorddef*> saved_struct{current_struct_def, object};
  tsavedglobal<tprocdef*> saved_routine{routine.procdef, constructor};

  std::unique_ptr<tnode> block(node_utilities_class->make_fail_statements());
  std::vector<tnode*> found = statements(block.get());
  // The string gives the node kinds in order, each followed by a space, the last one too.
  ASSERT_EQ(kinds(found), "calln assignn exitn ");
  const tcallnode* call = as_call(found[0]);
  EXPECT_EQ(call->routine_name(), "zek_help_fail");
  EXPECT_EQ(constant_value(call->parameter_value(2)), object->vmt_pointer_offset());
  EXPECT_EQ(right_of(found[1])->nodetype, niln);
  // The exit carries no value; the failure is reported through Self, which the assignment before
  // it has set to nil.
  EXPECT_EQ(left_of(found[2]), nullptr);
  EXPECT_EQ(internal_errors, std::vector<int32_t>{});
}

TEST_F(GeneratedStatementsTest, FailOutsideAClassOrObjectIsAnInternalError) {
  tsavedglobal<tabstractrecorddef*> saved{current_struct_def, nullptr};
  // If the call did return a tree, the delete would free it, and deleting nil does no harm.
  expect_internal_error(200305132, [] { delete node_utilities_class->make_fail_statements(); });
  // A plain record is a current type, but neither a class nor an object, so it is refused with the
  // same number as no type at all.
  current_struct_def = record_of_longints("TPlain", 1);
  expect_internal_error(200305132, [] { delete node_utilities_class->make_fail_statements(); });
}

// A copied-back result is assigned to itself, the destination an internal
// write; the type given is the result's own or a pointer to it, and any
// other type is an internal error that appends nothing.
TEST_F(GeneratedStatementsTest, ResultCopyBackAssignsTheResultToItself) {
  tprocdef* def = routine_def("F", potype_function, longint_def);
  tvaroptions result_options;
  result_options.include(vo_is_funcret);
  tsym* result = local(def, "result", longint_def, result_options);
  for (tdef* given : {static_cast<tdef*>(longint_def),
                      static_cast<tdef*>(tpointerdef::get_shared(longint_def))}) {
    SCOPED_TRACE(given->display_name());
    tnode* block = nullptr;
    node_utilities_class->add_result_copyback_assignment(result, given, block);
    std::unique_ptr<tnode> owned(block);
    std::vector<tnode*> found = statements(block);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0]->nodetype, assignn);
    const tnode* destination = left_of(found[0]);
    const tnode* source = right_of(found[0]);
    ASSERT_EQ(destination->nodetype, loadn);
    ASSERT_EQ(source->nodetype, loadn);
    EXPECT_EQ(static_cast<const tloadnode*>(destination)->symbol, result);
    EXPECT_EQ(static_cast<const tloadnode*>(source)->symbol, result);
    // Only the written side carries the flag; the source must stay an ordinary read.
    EXPECT_TRUE(static_cast<const tloadnode*>(destination)
                    ->loadnodeflags.contains(loadnf_isinternal_ignoreconst));
    EXPECT_FALSE(static_cast<const tloadnode*>(source)
                     ->loadnodeflags.contains(loadnf_isinternal_ignoreconst));
  }
  // Being a pointer is not enough: the type pointed to has to be the result's own, so a pointer to
  // Int64 is refused for a LongInt result.
  for (tdef* wrong : {static_cast<tdef*>(int64_def),
                      static_cast<tdef*>(tpointerdef::get_shared(int64_def))}) {
    SCOPED_TRACE(wrong->display_name());
    tnode* block = nullptr;
    expect_internal_error(2026072310, [&] {
      node_utilities_class->add_result_copyback_assignment(result, wrong, block);
    });
    // The type has to be checked before a block is made. Since nothing was created, there is
    // nothing to free here either.
    EXPECT_EQ(block, nullptr);
  }
}

}  // namespace
