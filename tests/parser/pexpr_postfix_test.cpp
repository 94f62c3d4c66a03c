// Postfix operators read from real source text: real literals after an
// integer and a dot, dereferences, indices and members of records built
// here, the constructor of a dynamic array type, variant elements read and
// written through the runtime, and the faults that leave an error node.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pgenutil.h"
#include "scanner/scanner.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symvar.h"
#include "tests/parser/factor_fixture.h"
#include "tests/support/internal_errors.h"

namespace {

class PostfixTest : public FactorTest {
protected:
  // A record type R = record a: Byte; b: LongInt; end, named in the scope.
  trecorddef* record_type() {
    auto* members = new trecordsymtable("R", 0, 1);
    trecorddef* def = keep(crecorddef->create(ctor_def_create{}, "R", members));
    for (auto [name, type] : {std::pair<const char*, tdef*>{"a", byte_def}, {"b", longint_def}}) {
      auto* field = new tfieldvarsym(ctor_sym_create{}, name, vs_value, type, tvaroptions{});
      members->add_symbol(field, false);
      members->place_field(field, vis_public);
    }
    name_type("R", def);
    return def;
  }
  void name_type(const std::string& name, tdef* def) {
    auto* sym = new ttypesym(ctor_sym_create{}, name, def);
    if (def->type_symbol == nullptr) def->type_symbol = sym;
    scope->add_symbol(sym, false);
  }
  void name_variable(const std::string& name, tdef* def) {
    scope->add_symbol(new tlocalvarsym(ctor_sym_create{}, name, vs_value, def, tvaroptions{}),
                      false);
  }
  // The value of the node as a real constant (NaN for another kind).
  static double real_value(const tnode* node) {
    EXPECT_EQ(node->nodetype, realconstn);
    return node->nodetype == realconstn ? static_cast<const trealconstnode*>(node)->value
                                        : std::nan("");
  }
  // The arguments of a call in source order.
  static std::vector<tnode*> arguments(const tnode* call) {
    std::vector<tnode*> found;
    for (tnode* p = left_of(call); p != nullptr; p = right_of(p))
      found.insert(found.begin(), left_of(p));
    return found;
  }
  // The helper a call names (by its routine symbol).
  static std::string helper_name(const tnode* call) {
    const tcallnode* c = as_call(call);
    return c->called_procsym != nullptr ? c->called_procsym->real_name : std::string();
  }
};

// An integer constant followed by "." and an identifier starting with "E"
// is a real literal; "1." alone is the real 1.0 and leaves what follows.
TEST_F(PostfixTest, RealLiteralsAfterAnIntegerAndADot) {
  struct tcase {
    const char* text;
    double value;
  };
  const tcase cases[] = {
      {"1.E5;", 1.0e5}, {"1.e+5;", 1.0e5}, {"1.E-5;", 1.0e-5}, {"1.E 5;", 1.0e5},
      {"2.e3;", 2.0e3}, {"1.;", 1.0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::unique_ptr<tnode> node = factor(c.text);
    EXPECT_DOUBLE_EQ(real_value(node.get()), c.value);
    EXPECT_TRUE(message_numbers().empty());
    EXPECT_EQ(source->token, _SEMICOLON);
  }
  // A bad exponent: 3050 and an error node, the tokens read consumed.
  for (const char* text : {"1.EX;", "1.E+;", "1.E;"}) {
    SCOPED_TRACE(text);
    const std::unique_ptr<tnode> node = factor(text);
    EXPECT_EQ(node->nodetype, errorn);
    EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_parser_illegal_floating_point_constant});
    EXPECT_EQ(source->token, _SEMICOLON);
  }
}

// p^.b := q[2]: the dereference, the field and the element.
TEST_F(PostfixTest, DereferenceFieldAndElement) {
  trecorddef* record = record_type();
  name_variable("p", pointer_to(record));
  name_variable("q", static_array(1, 3, longint_def));
  const std::unique_ptr<tnode> field = factor("p^.b;");
  ASSERT_EQ(field->nodetype, subscriptn);
  EXPECT_EQ(left_of(field.get())->nodetype, derefn);
  EXPECT_EQ(field->resultdef, longint_def);
  const std::unique_ptr<tnode> element = factor("q[2];");
  ASSERT_EQ(element->nodetype, vecn);
  EXPECT_EQ(element->resultdef, longint_def);
  EXPECT_TRUE(message_numbers().empty());
}

// "." on a record pointer: with automatic dereferencing the dereference is
// inserted; without it 3205 and hint 3126, the identifier left unread.
TEST_F(PostfixTest, MemberOfARecordPointer) {
  trecorddef* record = record_type();
  name_variable("p", pointer_to(record));
  active_settings.mode_switch_set.include(m_autoderef);
  start("p.b;");
  std::unique_ptr<tnode> node(parse_factor(false, texprflags{}));
  ASSERT_EQ(node->nodetype, subscriptn);
  EXPECT_EQ(left_of(node.get())->nodetype, derefn);
  EXPECT_TRUE(message_numbers().empty());

  active_settings.mode_switch_set.exclude(m_autoderef);
  start("p.b;");
  node.reset(parse_factor(false, texprflags{}));
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{msg_parser_illegal_qualifier,
                                                     msg_parser_maybe_pointer_dereference_is_missing}));
  EXPECT_EQ(source->token, _ID);
  EXPECT_EQ(source->pattern, "B");
}

// "^" and "[" on values that allow neither: 3205, an error node, and the
// postfix tokens after "^" read past.
TEST_F(PostfixTest, IllegalQualifiers) {
  name_variable("i", longint_def);
  for (const char* text : {"i^.x[1]^;", "i[1];", "i.x;"}) {
    SCOPED_TRACE(text);
    const std::unique_ptr<tnode> node = factor(text);
    EXPECT_EQ(node->nodetype, errorn);
    EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_parser_illegal_qualifier});
    EXPECT_EQ(source->token, _SEMICOLON);
  }
}

// "[" on a record without a default property: 3113, the "[" left unread.
TEST_F(PostfixTest, NoDefaultProperty) {
  name_variable("r", record_type());
  const std::unique_ptr<tnode> node = factor("r[3];");
  EXPECT_EQ(node->nodetype, errorn);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_parser_no_default_property_available});
  EXPECT_EQ(source->token, _LECKKLAMMER);
}

// TArr.Create(1, 2, 3): the temp of the array, the length set through
// zek_dynarray_setlength, then the elements stored, and the array as value.
TEST_F(PostfixTest, DynamicArrayCreate) {
  tarraydef* array = dynamic_array(longint_def);
  name_type("TArr", array);
  start("(1, 2, 3);");
  std::unique_ptr<tnode> block(parse_dynarray_create(array));
  const std::vector<tnode*> steps = statements(block.get());
  ASSERT_EQ(kinds(steps),
            "tempcreaten tempcreaten assignn calln tempdeleten blockn tempdeleten temprefn ");
  EXPECT_EQ(source->token, _SEMICOLON);
  EXPECT_EQ(constant_value(right_of(steps[2])), 3);
  EXPECT_EQ(helper_name(steps[3]), "$zek_dynarray_setlength");
  const std::vector<tnode*> args = arguments(steps[3]);
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0]->nodetype, typeconvn);
  EXPECT_EQ(args[0]->nodetype == typeconvn ? static_cast<ttypeconvnode*>(args[0])->totypedef
                                           : nullptr,
            void_pointer);
  EXPECT_EQ(args[1]->nodetype, addrn);
  EXPECT_EQ(left_of(args[1])->nodetype, rttin);
  EXPECT_EQ(constant_value(args[2]), 1);
  EXPECT_EQ(args[3]->nodetype, addrn);
  EXPECT_EQ(left_of(args[3])->nodetype, temprefn);
  const std::vector<tnode*> elements = statements(steps[5]);
  ASSERT_EQ(kinds(elements), "assignn assignn assignn ");
  for (int64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(left_of(elements[i])->nodetype, vecn);
    EXPECT_EQ(constant_value(right_of(left_of(elements[i]))), i);
    EXPECT_EQ(constant_value(right_of(elements[i])), i + 1);
  }
  EXPECT_TRUE(static_cast<ttempdeletenode*>(steps[6])->release_to_normal);

  // Without parentheses: an empty array, no element block.
  start(";");
  block.reset(parse_dynarray_create(array));
  EXPECT_EQ(kinds(statements(block.get())),
            "tempcreaten tempcreaten assignn calln tempdeleten tempdeleten temprefn ");
}

// A name other than Create after a dynamic array type is fatal 2003; the
// same name on an array variable is 3205.
TEST_F(PostfixTest, DynamicArrayOtherMember) {
  tarraydef* array = dynamic_array(longint_def);
  name_type("TArr", array);
  name_variable("a", array);
  start("TArr.Make;");
  bool aborted = false;
  try {
    delete parse_factor(false, texprflags{});
  } catch (const ECompilerAbort&) {
    aborted = true;
  }
  EXPECT_TRUE(aborted);
  ASSERT_FALSE(shown_messages.empty());
  EXPECT_EQ(shown_messages.back().number, msg_scan_syntax_error_expected_but_found);
  EXPECT_NE(shown_messages.back().text.find("\"CREATE\" expected but \"Make\" found"),
            std::string::npos);
  const std::unique_ptr<tnode> node = factor("a.Make;");
  EXPECT_EQ(node->nodetype, errorn);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_parser_illegal_qualifier});
}

// v[1, 2] reads through zek_vararray_get with the indices in a temp array
// and a count of 2; v[1, 2] := x writes through zek_vararray_put.
TEST_F(PostfixTest, VariantElements) {
  variant_def = keep(cvariantdef->create(ctor_def_create{}, vt_normalvariant));
  for (const char* name : {"$zek_vararray_get", "$zek_vararray_put"})
    scope->add_symbol(new tprocsym(ctor_sym_create{}, name), false);
  start("1, 2];");
  tnode* read = var(variant_def);
  parse_variant_array_index(read);
  const std::unique_ptr<tnode> get(read);
  const std::vector<tnode*> steps = statements(get.get());
  ASSERT_EQ(kinds(steps),
            "tempcreaten assignn assignn tempcreaten calln tempdeleten tempdeleten temprefn ");
  EXPECT_EQ(helper_name(steps[4]), "$zek_vararray_get");
  std::vector<tnode*> args = arguments(steps[4]);
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0]->nodetype, temprefn);
  EXPECT_EQ(args[1]->nodetype, loadn);
  EXPECT_EQ(args[2]->nodetype, addrn);
  EXPECT_EQ(constant_value(args[3]), 2);
  EXPECT_EQ(source->token, _SEMICOLON);

  start("1, 2] := 7;");
  tnode* written = var(variant_def);
  parse_variant_array_index(written);
  const std::unique_ptr<tnode> put(written);
  const std::vector<tnode*> put_steps = statements(put.get());
  ASSERT_EQ(kinds(put_steps), "tempcreaten assignn assignn calln tempdeleten ");
  EXPECT_EQ(helper_name(put_steps[3]), "$zek_vararray_put");
  args = arguments(put_steps[3]);
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0]->nodetype, typeconvn);
  EXPECT_EQ(args[1]->nodetype, typeconvn);
  EXPECT_EQ(args[2]->nodetype, addrn);
  EXPECT_EQ(left_of(args[2])->nodetype, vecn);
  EXPECT_EQ(constant_value(args[3]), 2);
}

// Enumeration values through the type; a value name on a variable, or a
// name the enumeration lacks, is 5038.
TEST_F(PostfixTest, EnumerationMembers) {
  auto* enumeration = keep(cenumdef->create(ctor_def_create{}));
  for (auto [name, value] : {std::pair<const char*, int32_t>{"Red", 0}, {"Blue", 1}})
    enumeration->enum_symtable->add_symbol(
        cenumsym->create(ctor_sym_create{}, name, enumeration, value), false);
  enumeration->set_max_value(1);
  name_type("TColor", enumeration);
  name_variable("c", enumeration);
  const std::unique_ptr<tnode> blue = factor("TColor.Blue;");
  EXPECT_EQ(constant_value(blue.get()), 1);
  EXPECT_TRUE(message_numbers().empty());
  for (const char* text : {"c.Blue;", "TColor.Green;"}) {
    SCOPED_TRACE(text);
    const std::unique_ptr<tnode> node = factor(text);
    EXPECT_EQ(node->nodetype, errorn);
    EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_sym_identifier_idents_no_member});
    EXPECT_EQ(source->token, _SEMICOLON);
  }
}

// A type reached through the expression parser: its definition, the
// error type when the postfix operators make something else of it.
TEST_F(PostfixTest, PostfixOnType) {
  tdef* def = longint_def;
  start(";");
  parse_postfix_on_type(def);
  EXPECT_EQ(def, longint_def);
  expect_internal_error(2011053001, [] {
    tdef* none = nullptr;
    parse_postfix_on_type(none);
  });
}

// The member builders only see what a structure holds: a qualified call
// whose routine is outside a structure's table, and a specialisation
// context for a member that is no routine, are internal errors.
TEST_F(PostfixTest, MemberBuildersCheckWhatTheStructureHolds) {
  trecorddef* record = record_type();
  auto* routine = new tprocsym(ctor_sym_create{}, "Plain");
  scope->add_symbol(routine, false);
  start(";");
  expect_internal_error(200310031, [&] {
    bool again = true;
    tnode* base = nullptr;
    delete build_routine_call(routine, scope, record, false, again, base, tcallnodeflags{},
                              nullptr);
  });
  auto* limit = cconstsym->create(ctor_sym_create_ordinal{}, "Limit", constord,
                                  constexpr_from_int64(3), longint_def);
  scope->add_symbol(limit, false);
  expect_internal_error(2015091801, [&] {
    bool again = true;
    tnode* base = constant(1, longint_def);
    delete build_member_access(record, false, limit, base, again, tcallnodeflags{},
                               new tspecializationcontext());
  });
}

}  // namespace
