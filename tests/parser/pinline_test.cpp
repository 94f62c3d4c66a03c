// The intrinsic statements read from real source text just after the
// built-in's name: New and Dispose with their runtime calls and managed
// contents, the ISO variant tags, the extended syntax's faults, New as a
// function, and the calls SetString, Initialize and Finalize build from
// their argument chains.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "parser/pinline.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symvar.h"
#include "tests/parser/factor_fixture.h"

namespace {

class InlineTest : public FactorTest {
protected:
  void SetUp() override {
    FactorTest::SetUp();
    ansistring_def = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
    unicodestring_def = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
    char_pointer = pointer_to(ansichar_def);
    widechar_pointer = pointer_to(widechar_def);
    system_unit->refresh();
    // Helpers the runtime library may not declare yet.
    for (const char* name : {"zek_freemem", "zek_initialize_array", "zek_finalize_array",
                             "zek_setstring_ansistr_pansichar", "zek_setstring_ansistr_pwidechar",
                             "zek_setstring_unicodestr_pwidechar", "zek_setstring_shortstr"})
      declare_helper(name);
  }

  // A runtime helper taking one untyped pointer, unless the table has it.
  void declare_helper(const std::string& name) {
    if (scope->find_symbol(name) != nullptr) return;
    auto* sym = new tprocsym(ctor_sym_create{}, "$" + name);
    scope->add_symbol(sym, false);
    auto* def = cprocdef->create(ctor_def_create{}, 2, false);
    scope->add_def(def);
    def->proc_sym = sym;
    def->proc_options.include(po_compilerproc);
    def->proc_type = potype_procedure;
    def->return_def = void_def;
    def->para_symtable->add_symbol(
        cparavarsym->create(ctor_sym_create{}, "p", 1, vs_value, void_pointer, tvaroptions{}),
        false);
    def->rebuild_param_list();
    sym->overloads.append(def);
  }

  void name_type(const std::string& name, tdef* def) {
    auto* sym = new ttypesym(ctor_sym_create{}, name, def);
    if (def->type_symbol == nullptr) def->type_symbol = sym;
    scope->add_symbol(sym, false);
  }
  void name_variable(const std::string& name, tdef* def, tvaroptions options = tvaroptions{}) {
    scope->add_symbol(new tlocalvarsym(ctor_sym_create{}, name, vs_value, def, options), false);
  }
  trecorddef* record(const std::string& name) {
    return keep(crecorddef->create(ctor_def_create{}, name, new trecordsymtable(name, 0, 1)));
  }
  // R = record s: AnsiString; n: LongInt end.
  trecorddef* managed_record() {
    trecorddef* def = record("R");
    def->append_field("s", ansistring_def);
    def->append_field("n", longint_def);
    return def;
  }

  // The statement after the built-in's name in the source text.
  std::unique_ptr<tnode> new_dispose(const std::string& text, bool is_new) {
    start(text);
    return std::unique_ptr<tnode>(parse_new_dispose_statement(is_new));
  }

  // The arguments of a call in source order.
  static std::vector<tnode*> arguments(const tnode* call) {
    std::vector<tnode*> found;
    for (tnode* p = left_of(call); p != nullptr; p = right_of(p))
      found.insert(found.begin(), left_of(p));
    return found;
  }
  static std::string helper_name(const tnode* node) {
    return node->nodetype == calln ? as_call(node)->routine_name() : std::string("<no call>");
  }
  // The helper called by the right side of an assignment, or by the node.
  static std::string called(const tnode* node) {
    if (node->nodetype == assignn) return helper_name(right_of(node));
    return helper_name(node);
  }
  // A chain of argument values given in source order.
  static tnode* chain(const std::vector<tnode*>& values) {
    tnode* head = nullptr;
    for (tnode* value : values) head = tcallparanode_impl->create(ctor_node_create{}, value, head);
    return head;
  }
};

// New(p) for a record with an AnsiString field: the memory comes from
// zek_getmem into a temp, the record is initialised through the temp, and
// only then is p assigned; without managed contents there is nothing to
// initialise.
TEST_F(InlineTest, NewAllocatesAndInitialisesBeforeTheAssignment) {
  trecorddef* managed = managed_record();
  name_variable("p", pointer_to(managed));
  name_variable("q", pointer_to(longint_def));
  std::unique_ptr<tnode> block = new_dispose("(p);", true);
  EXPECT_TRUE(message_numbers().empty());
  EXPECT_EQ(source->token, _SEMICOLON);
  std::vector<tnode*> steps = statements(block.get());
  ASSERT_EQ(kinds(steps), "tempcreaten assignn calln assignn tempdeleten ");
  EXPECT_EQ(called(steps[1]), "zek_getmem");
  EXPECT_EQ(left_of(steps[1])->nodetype, temprefn);
  EXPECT_EQ(constant_value(arguments(right_of(steps[1]))[0]), managed->byte_size());
  EXPECT_EQ(called(steps[2]), "zek_initialize");
  EXPECT_EQ(left_of(steps[3])->nodetype, loadn);   // p :=
  EXPECT_EQ(right_of(steps[3])->nodetype, temprefn);  // the temp
  {
    tnode* whole = block.release();
    run_type_check(whole);
    block.reset(whole);
  }
  EXPECT_TRUE(message_numbers().empty());

  block = new_dispose("(q);", true);
  EXPECT_EQ(kinds(statements(block.get())), "tempcreaten assignn assignn tempdeleten ");
}

// Dispose(p) finalises the record before zek_freemem; a pointer whose
// evaluation may have side effects (a volatile variable) is read once,
// into a temp that both steps use.
TEST_F(InlineTest, DisposeFinalisesBeforeFreeingAndReadsThePointerOnce) {
  trecorddef* managed = managed_record();
  name_variable("p", pointer_to(managed));
  name_variable("v", pointer_to(managed), tvaroptions{vo_volatile});
  name_variable("q", pointer_to(longint_def));

  std::unique_ptr<tnode> block = new_dispose("(p);", false);
  EXPECT_TRUE(message_numbers().empty());
  std::vector<tnode*> steps = statements(block.get());
  ASSERT_EQ(kinds(steps), "calln calln ");
  EXPECT_EQ(called(steps[0]), "zek_finalize");
  EXPECT_EQ(called(steps[1]), "zek_freemem");
  EXPECT_EQ(arguments(steps[1])[0]->nodetype, loadn);
  {
    tnode* whole = block.release();
    run_type_check(whole);
    block.reset(whole);
  }
  EXPECT_TRUE(message_numbers().empty());

  block = new_dispose("(v);", false);
  steps = statements(block.get());
  ASSERT_EQ(kinds(steps), "tempcreaten calln calln tempdeleten ");
  EXPECT_NE(static_cast<ttempcreatenode*>(steps[0])->initial_value, nullptr);
  EXPECT_EQ(called(steps[1]), "zek_finalize");
  EXPECT_EQ(called(steps[2]), "zek_freemem");
  EXPECT_EQ(arguments(steps[2])[0]->nodetype, temprefn);

  // Nothing to finalise: only the release.
  block = new_dispose("(q);", false);
  steps = statements(block.get());
  ASSERT_EQ(kinds(steps), "calln ");
  EXPECT_EQ(called(steps[0]), "zek_freemem");
}

// The faults of New and Dispose: each reports its message, leaves an error
// (or nothing) node and consumes the call up to and including ")".
TEST_F(InlineTest, NewAndDisposeFaults) {
  name_variable("i", longint_def);
  name_variable("pi", pointer_to(longint_def));
  name_variable("pc", pointer_to(tobject_def));
  name_variable("pu", void_pointer);
  struct tcase {
    const char* text;
    bool is_new;
    std::vector<int32_t> messages;
    tnodetype result;
  };
  const tcase cases[] = {
      {"(i);", true, {msg_type_pointer_type_expected_but_got}, errorn},
      {"(i);", false, {msg_type_pointer_type_expected_but_got}, errorn},
      {"(i, Init);", true, {msg_type_pointer_type_expected_but_got}, errorn},
      {"(pi, Init);", true, {msg_parser_pointer_to_object_expected}, errorn},
      {"(pi, Init(1, (2), [3]));", true, {msg_parser_pointer_to_object_expected}, errorn},
      {"(pi, Done);", false, {msg_parser_pointer_to_object_expected}, errorn},
      {"(pc, Init);", true, {msg_parser_the_extended_syntax_of_new_or}, errorn},
      {"(pu);", true, {msg_parser_use_of_new_or_dispose_is}, blockn},
      {"(pu);", false, {msg_parser_use_of_new_or_dispose_is}, blockn},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<tnode> node = new_dispose(c.text, c.is_new);
    EXPECT_EQ(message_numbers(), c.messages);
    EXPECT_EQ(node->nodetype, c.result);
    EXPECT_EQ(source->token, _SEMICOLON);
  }
  // An untyped pointer is only a warning in the Turbo Pascal and Delphi modes.
  active_settings.mode_switch_set.include(m_tp7);
  std::unique_ptr<tnode> node = new_dispose("(pu);", true);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_parser_use_of_new_or_dispose_for});
  // The message names the type.
  active_settings.mode_switch_set.exclude(m_tp7);
  node = new_dispose("(i);", true);
  ASSERT_EQ(shown_messages.size(), 1u);
  EXPECT_NE(shown_messages[0].text.find("but got \""), std::string::npos);
}

// ISO Pascal: New(p, 1, 2) selects the branch 1 of the outer variant part
// and 2 of the nested one, and sets both tag fields after p is assigned; a
// value no branch lists is 3203.  Dispose reads the tags but sets nothing.
TEST_F(InlineTest, IsoVariantTagsAreAssignedByNew) {
  trecorddef* def = record("V");
  tfieldvarsym* outer = def->append_field("tag", longint_def);
  tfieldvarsym* inner = def->append_field("inner", longint_def);
  def->append_field("x", longint_def);
  auto nested = std::make_unique<tvariantrecdesc>();
  nested->selector = inner;
  nested->branches.push_back(tvariantrecbranch{{constexpr_from_int64(2)}, nullptr});
  def->variant_desc = std::make_unique<tvariantrecdesc>();
  def->variant_desc->selector = outer;
  def->variant_desc->branches.push_back(
      tvariantrecbranch{{constexpr_from_int64(3), constexpr_from_int64(4)}, nullptr});
  def->variant_desc->branches.push_back(
      tvariantrecbranch{{constexpr_from_int64(1)}, std::move(nested)});
  name_variable("p", pointer_to(def));
  active_settings.mode_switch_set.include(m_iso);

  std::unique_ptr<tnode> block = new_dispose("(p, 1, 2);", true);
  EXPECT_TRUE(message_numbers().empty());
  EXPECT_EQ(source->token, _SEMICOLON);
  std::vector<tnode*> steps = statements(block.get());
  ASSERT_EQ(kinds(steps), "tempcreaten assignn assignn assignn assignn tempdeleten ");
  for (auto [index, field, value] :
       {std::tuple<int, tsym*, int64_t>{3, outer, 1}, {4, inner, 2}}) {
    tnode* target = left_of(steps[index]);
    ASSERT_EQ(target->nodetype, subscriptn);
    EXPECT_EQ(static_cast<tsubscriptnode*>(target)->field, field);
    EXPECT_EQ(constant_value(right_of(steps[index])), value);
  }

  block = new_dispose("(p, 4);", true);
  EXPECT_TRUE(message_numbers().empty());
  EXPECT_EQ(kinds(statements(block.get())), "tempcreaten assignn assignn assignn tempdeleten ");

  block = new_dispose("(p, 5);", true);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_parser_illegal_expression});
  EXPECT_EQ(source->token, _SEMICOLON);

  block = new_dispose("(p, 1, 2);", false);
  EXPECT_TRUE(message_numbers().empty());
  EXPECT_EQ(kinds(statements(block.get())), "calln ");
}

// New as a function: New(PType) is the inline node over the type; the type
// must be a pointer type (4008) and a type at all (4003).
TEST_F(InlineTest, NewAsAFunction) {
  tdef* pointer = pointer_to(longint_def);
  name_type("PInt", pointer);
  name_variable("i", longint_def);
  start("(PInt);");
  std::unique_ptr<tnode> node(parse_new_function());
  ASSERT_EQ(node->nodetype, inlinen);
  EXPECT_EQ(static_cast<tinlinenode*>(node.get())->inlinenumber, in_new_x);
  EXPECT_EQ(left_of(node.get())->nodetype, typen);
  EXPECT_TRUE(message_numbers().empty());
  EXPECT_EQ(source->token, _SEMICOLON);

  name_type("TInt", longint_def);
  struct tcase {
    const char* text;
    int32_t message;
  };
  for (const tcase& c : {tcase{"(TInt);", msg_type_pointer_type_expected_but_got},
                         tcase{"(i);", msg_type_type_identifier_expected},
                         tcase{"(PInt, Init(1));", msg_parser_pointer_to_object_expected}}) {
    SCOPED_TRACE(c.text);
    start(c.text);
    node.reset(parse_new_function());
    EXPECT_EQ(node->nodetype, errorn);
    EXPECT_EQ(message_numbers(), std::vector<int32_t>{c.message});
    EXPECT_EQ(source->token, _SEMICOLON);
  }
  // An unknown name is reported once, as unknown.
  start("(Unknown);");
  node.reset(parse_new_function());
  EXPECT_EQ(node->nodetype, errorn);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_sym_identifier_not_found});
}

// SetString picks its helper by the destination and the buffer; an
// ansistring adds its code page (0 for none) as the last argument.
TEST_F(InlineTest, SetStringSelectsItsHelper) {
  tdef* cp1252 = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 1252, false));
  tdef* raw = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, code_page_none, false));
  struct tcase {
    tdef* destination;
    tdef* buffer;
    const char* helper;
    int64_t code_page;  // -1: no code-page argument
  };
  const tcase cases[] = {
      {cp1252, char_pointer, "zek_setstring_ansistr_pansichar", 1252},
      {raw, char_pointer, "zek_setstring_ansistr_pansichar", 0},
      {cp1252, widechar_pointer, "zek_setstring_ansistr_pwidechar", 1252},
      {unicodestring_def, widechar_pointer, "zek_setstring_unicodestr_pwidechar", -1},
      {shortstring_def, char_pointer, "zek_setstring_shortstr", -1},
  };
  int32_t id = 1;
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    tnode* destination = var(c.destination, id++);
    tnode* buffer = var(c.buffer, id++);
    std::unique_ptr<tnode> call(
        build_setstring_call(chain({destination, buffer, constant(5, longint_def)})));
    EXPECT_EQ(helper_name(call.get()), c.helper);
    std::vector<tnode*> values = arguments(call.get());
    ASSERT_EQ(values.size(), c.code_page < 0 ? 3u : 4u);
    EXPECT_EQ(values[0], destination);
    EXPECT_EQ(values[1], buffer);
    EXPECT_EQ(constant_value(values[2]), 5);
    if (c.code_page >= 0) {
      EXPECT_EQ(constant_value(values[3]), c.code_page);
    }
  }
  // Too few arguments: the default string type's helper, by mode.
  active_settings.mode_switch_set.exclude(m_default_unicodestring);
  active_settings.mode_switch_set.exclude(m_default_ansistring);
  std::unique_ptr<tnode> call(build_setstring_call(chain({var(shortstring_def, 50)})));
  EXPECT_EQ(helper_name(call.get()), "zek_setstring_shortstr");
  active_settings.mode_switch_set.include(m_default_ansistring);
  call.reset(build_setstring_call(nullptr));
  EXPECT_EQ(helper_name(call.get()), "zek_setstring_ansistr_pansichar");
  active_settings.mode_switch_set.include(m_default_unicodestring);
  call.reset(build_setstring_call(nullptr));
  EXPECT_EQ(helper_name(call.get()), "zek_setstring_unicodestr_pwidechar");
}

// Initialize and Finalize: with a count the array helpers get the address,
// the initialisation information and the count as a LongInt; one argument
// is the initialisation or finalisation statement; other counts are 3026.
TEST_F(InlineTest, InitializeAndFinalize) {
  trecorddef* managed = managed_record();
  for (bool is_initialize : {true, false}) {
    SCOPED_TRACE(is_initialize);
    tnode* array = var(static_array(1, 4, managed), 1);
    std::unique_ptr<tnode> call(
        build_initialize_finalize(is_initialize, chain({array, constant(3, byte_def)})));
    EXPECT_EQ(helper_name(call.get()),
              is_initialize ? "zek_initialize_array" : "zek_finalize_array");
    std::vector<tnode*> values = arguments(call.get());
    ASSERT_EQ(values.size(), 3u);
    ASSERT_EQ(values[0]->nodetype, addrn);
    EXPECT_EQ(left_of(values[0]), array);
    ASSERT_EQ(values[1]->nodetype, addrn);
    EXPECT_EQ(left_of(values[1])->nodetype, rttin);
    ASSERT_EQ(values[2]->nodetype, typeconvn);
    EXPECT_EQ(static_cast<ttypeconvnode*>(values[2])->totypedef, longint_def);
    EXPECT_TRUE(message_numbers().empty());
  }
  // One argument.
  std::unique_ptr<tnode> statement(build_initialize_finalize(true, chain({var(managed, 2)})));
  EXPECT_EQ(helper_name(statement.get()), "zek_initialize");
  statement.reset(build_initialize_finalize(false, chain({var(managed, 3)})));
  EXPECT_EQ(helper_name(statement.get()), "zek_finalize");
  statement.reset(build_initialize_finalize(false, chain({var(ansistring_def, 4)})));
  EXPECT_EQ(helper_name(statement.get()), "zek_ansistr_decr_ref");
  statement.reset(build_initialize_finalize(true, chain({var(ansistring_def, 5)})));
  EXPECT_EQ(statement->nodetype, assignn);
  {
    tnode* checked_statement = statement.release();
    run_type_check(checked_statement);
    statement.reset(checked_statement);
  }
  EXPECT_TRUE(message_numbers().empty());
  // None, or more than two.
  statement.reset(build_initialize_finalize(false, nullptr));
  EXPECT_EQ(statement->nodetype, errorn);
  ASSERT_EQ(message_numbers(),
            std::vector<int32_t>{msg_parser_wrong_number_of_parameters_specified_for});
  EXPECT_NE(shown_messages[0].text.find("\"Finalize\""), std::string::npos);
  clear_messages();
  statement.reset(build_initialize_finalize(
      true, chain({var(managed, 6), constant(1, longint_def), constant(2, longint_def)})));
  EXPECT_EQ(statement->nodetype, errorn);
  EXPECT_EQ(message_numbers(),
            std::vector<int32_t>{msg_parser_wrong_number_of_parameters_specified_for});
}

}  // namespace
