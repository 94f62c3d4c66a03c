// Read, Write and their variants: check_read_write called directly on
// built-in nodes whose arguments are type-checked as the built-in dispatch
// does first, with the arguments in call-node order (the last one first).

#include <gtest/gtest.h>

#include <functional>

#include "base/globals.h"
#include "base/verbose.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "tests/support/internal_errors.h"

namespace {

// One argument as written: its value and whether it follows a colon.
struct targ {
  // Not freed by targ: builtin hands the node to a call parameter node, and the tree owns it from
  // then on.
  tnode* value;
  // Width and decimals are entries of their own behind the value they belong to: x:10:2 is x, then
  // 10 and 2 with colon set.
  bool colon = false;
};

// Each test builds a built-in node with builtin, lowers it with check_read_write and inspects the
// resulting statement list. The shared helpers pull the call names and the temps out of that list,
// and SetUp fixes the types and switches the expected lists depend on.
class NinlTextioTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    shortstring_def = keep(cstringdef->create(ctor_def_create_short_string_type{}, 255, false));
    ansistring_def = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
    unicodestring_def = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
    widechar_def = keep(corddef->create(ctor_def_create{}, uwidechar, constexpr_from_int64(0),
                                        constexpr_from_int64(65535), false));
    text_def = keep(cfiledef->create(ctor_def_create_text_file{}));
    // The record a Text variable is made of, which gives its size.
    trecorddef* text_record = keep(crecorddef->create(ctor_def_create{}, "TextRec", new trecordsymtable("TextRec", 0, 1)));
    text_record->append_field("Handle", longint_def);
    text_record->append_field("Mode", longint_def);
    // Entered in the scope once both fields are there, so whoever finds the type by its name sees
    // the complete record.
    scope->add_symbol(new ttypesym(ctor_sym_create{}, "TextRec", text_record), false);
    // The expected statement lists below hold with range and overflow checking off.
    active_settings.local_switch_set.exclude(cs_check_range);
    active_settings.local_switch_set.exclude(cs_check_overflow);
    // Two tests below switch this mode on and do not switch it off again. Taking it out here lets
    // every test start in the normal mode, whatever ran before it.
    active_settings.mode_switch_set.exclude(m_isolike_io);
  }

  // A built-in node of text I/O with the arguments in source order, stored
  // last first and type-checked.
  static std::unique_ptr<tinlinenode> builtin(int32_t number, const std::vector<targ>& arguments) {
    tnode* chain = nullptr;
    // Each new item gets the chain so far as its successor, which turns the order round. For
    // Write(r:10:2) the chain ends up as 2, 10, r, with the colon flag on 2 and 10.
    for (const targ& argument : arguments) {
      auto* item = static_cast<tcallparanode*>(tcallparanode_impl->create(ctor_node_create{}, argument.value, chain));
      if (argument.colon) item->callparaflags.include(cpf_is_colon_para);
      chain = item;
    }
    auto* node = static_cast<tinlinenode*>(create_inline_node(number, false, chain));
    // A call without arguments, such as a bare WriteLn, leaves left null, so there is no list to
    // check.
    if (chain != nullptr) static_cast<tcallparanode*>(node->left)->check_list_types();
    return std::unique_ptr<tinlinenode>(node);
  }

  // The helper names of the calls among the statements, in order.
  static std::vector<std::string> helpers(const std::vector<tnode*>& nodes) {
    // Looks at the statements themselves and at the right side of assignments, no deeper. A guard
    // call such as zek_io_succeeded sits inside an if node and is therefore not listed. For
    // WriteLn(i) the result is zek_get_output from the assignment, then the write helper and the
    // end call.
    std::vector<std::string> names;
    for (const tnode* n : nodes) {
      if (n->nodetype == calln) names.push_back(static_cast<const tcallnode*>(n)->routine_name());
      if (n->nodetype == assignn && static_cast<const tbinarynode*>(n)->right->nodetype == calln)
        names.push_back(static_cast<const tcallnode*>(static_cast<const tbinarynode*>(n)->right)->routine_name());
    }
    return names;
  }
  // The temp a file argument reads: a reference to it, dereferenced and
  // converted, or a plain reference.
  static const ttempinfo* temp_of(const tnode* file) {
    // The layers are peeled from the outside in, at most one conversion and then at most one
    // dereference. Swapping these two lines would miss the temp below a converted dereference.
    if (file->nodetype == typeconvn) file = static_cast<const ttypeconvnode*>(file)->left;
    if (file->nodetype == derefn) file = static_cast<const tderefnode*>(file)->left;
    // Null when something other than a temp lies underneath, so a comparison with a real tempinfo
    // fails instead of reading a wrong node type.
    return file->nodetype == temprefn ? static_cast<const ttemprefnode*>(file)->tempinfo : nullptr;
  }
  tnode* text_file() { return var(text_def, 50); }
  // Sets only the highest value and adds no named elements. Each call makes a new type, so a test
  // that compares types has to hold on to the one it created.
  tenumdef* enumeration(int32_t high) {
    tenumdef* def = keep(cenumdef->create(ctor_def_create{}));
    def->set_max_value(high);
    return def;
  }
  // Both bounds belong to the array: char_array(0, 9) has ten characters. The low bound matters to
  // the tests, since it changes an argument of the write helper.
  tarraydef* char_array(int32_t low, int32_t high) {
    tarraydef* def = keep(carraydef->create(ctor_def_create{}, low, high, longint_def));
    def->assign_element_type(ansichar_def);
    return def;
  }
  // A type that has no text form, used to provoke the error for values that cannot be written.
  trecorddef* record_type() {
    trecorddef* def = keep(crecorddef->create(ctor_def_create{}, "r", new trecordsymtable("r", 0, 1)));
    def->append_field("f", longint_def);
    return def;
  }

  tdef* text_def = nullptr;
};

// ---------------------------------------------------------------------------
// Text files

TEST_F(NinlTextioTest, WriteLnOfALongIntWritesToTheStandardOutput) {
  // Kept as a raw pointer to recognise the node later: the lowered call has to contain this very
  // node and not a copy.
  tnode* x = var(longint_def, 1);
  auto node = builtin(in_writeln_x, {{x}});
  std::unique_ptr<tnode> result(check_read_write(node.get()));
  EXPECT_TRUE(shown_messages.empty());
  const std::vector<tnode*> list = statements(result.get());
  // The first two statements fetch the file into a temp, the last one releases it, and the calls
  // between them do the output.
  ASSERT_EQ(kinds(list), "tempcreaten assignn calln calln tempdeleten ");
  // temp := zek_get_output()
  const auto* temp = static_cast<const ttempcreatenode*>(list[0]);
  // The temp holds the address of the file and not the file itself, which is why its uses below
  // are dereferenced and converted to Text.
  EXPECT_EQ(temp->tempinfo->temptypedef, void_pointer);
  EXPECT_EQ(temp->tempinfo->temptype, tt_persistent);
  const auto* assignment = static_cast<const tbinarynode*>(list[1]);
  EXPECT_EQ(temp_of(assignment->left), temp->tempinfo);
  const tcallnode* output = as_call(assignment->right);
  EXPECT_EQ(output->routine_name(), "zek_get_output");
  EXPECT_EQ(output->parameter_count(), 0);
  // zek_write_text_sint(0, f, x) with f the dereferenced temp as Text.
  const tcallnode* write = as_call(list[2]);
  EXPECT_EQ(write->routine_name(), "zek_write_text_sint");
  ASSERT_EQ(write->parameter_count(), 3);
  // The width comes first and is 0 when the source gives none; Write(i:5) passes 5 in the same
  // place.
  EXPECT_EQ(constant_value(write->parameter_value(0)), 0);
  const tnode* file = write->parameter_value(1);
  ASSERT_EQ(file->nodetype, typeconvn);
  EXPECT_EQ(static_cast<const ttypeconvnode*>(file)->totypedef->kind, filedef);
  EXPECT_EQ(temp_of(file), temp->tempinfo);
  EXPECT_EQ(write->parameter_value(2), x);
  // zek_writeln_end(f), then the temp goes.
  const tcallnode* end = as_call(list[3]);
  EXPECT_EQ(end->routine_name(), "zek_writeln_end");
  ASSERT_EQ(end->parameter_count(), 1);
  // The end call reads the same temp as the write, so the standard file is fetched once for the
  // whole statement.
  EXPECT_EQ(temp_of(end->parameter_value(0)), temp->tempinfo);
  EXPECT_EQ(static_cast<const ttempdeletenode*>(list[4])->tempinfo, temp->tempinfo);
  // The arguments have moved from the built-in node into the result. Both are owned by a
  // unique_ptr here, so a node still attached to both would be freed twice.
  EXPECT_EQ(node->left, nullptr);
}

TEST_F(NinlTextioTest, EndCallsAndStandardFilesByBuiltin) {
  struct tcase {
    int32_t number;
    const char* standard;
    const char* end;
  };
  const tcase cases[] = {
      {in_write_x, "zek_get_output", "zek_write_end"},
      {in_writeln_x, "zek_get_output", "zek_writeln_end"},
      {in_read_x, "zek_get_input", "zek_read_end"},
      {in_readln_x, "zek_get_input", "zek_readln_end"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.end);
    // No file argument is given, so the lowering has to pick the standard one: input for the
    // reads, output for the writes.
    auto node = builtin(c.number, {{var(longint_def)}});
    std::unique_ptr<tnode> result(check_read_write(node.get()));
    const std::vector<std::string> expected = {
        c.standard, c.number == in_read_x || c.number == in_readln_x ? "zek_read_text_sint" : "zek_write_text_sint",
        c.end};
    EXPECT_EQ(helpers(statements(result.get())), expected);
  }
  // WriteLn without arguments only ends the line.
  auto node = builtin(in_writeln_x, {});
  // With no value in between, only fetching the file and ending the line remain.
  std::unique_ptr<tnode> result(check_read_write(node.get()));
  EXPECT_EQ(helpers(statements(result.get())), (std::vector<std::string>{"zek_get_output", "zek_writeln_end"}));
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlTextioTest, WriteChoosesTheHelperAndArgumentsByValueType) {
  tenumdef* colours = enumeration(2);
  struct tcase {
    const char* helper;
    // A callable and not a node, so that each tree is built when its case runs and goes straight
    // to an owner. Cases that an early ASSERT skips leave no nodes behind.
    std::function<tnode*()> value;
    // Three is the plain form: width, file, value. A character array adds one flag at the end,
    // currency has decimals in front of the width, a float has its kind in front of those, and an
    // enumeration starts with two table addresses.
    int32_t count;  // arguments of the helper
  };
  const tcase cases[] = {
      {"zek_write_text_sint", [&] { return var(shortint_def); }, 3},
      {"zek_write_text_uint", [&] { return var(byte_def); }, 3},
      {"zek_write_text_uint", [&] { return var(ulong_def); }, 3},
      {"zek_write_text_int64", [&] { return var(int64_def); }, 3},
      {"zek_write_text_qword", [&] { return var(qword_def); }, 3},
      {"zek_write_text_boolean", [&] { return var(boolean_def); }, 3},
      {"zek_write_text_char", [&] { return var(ansichar_def); }, 3},
      {"zek_write_text_widechar", [&] { return var(widechar_def); }, 3},
      {"zek_write_text_shortstr", [&] { return var(shortstring_def); }, 3},
      {"zek_write_text_ansistr", [&] { return var(ansistring_def); }, 3},
      {"zek_write_text_unicodestr", [&] { return var(unicodestring_def); }, 3},
      {"zek_write_text_pchar_as_pointer",
       [&] { return var(keep(cpointerdef->create(ctor_def_create{}, ansichar_def))); }, 3},
      {"zek_write_text_pchar_as_array", [&] { return var(char_array(0, 9)); }, 4},
      {"zek_write_text_enum", [&] { return var(colours); }, 5},
      {"zek_write_text_float", [&] { return var(s32real_def); }, 5},
      {"zek_write_text_currency", [&] { return var(s64currency_def); }, 4},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    auto node = builtin(in_write_x, {{c.value()}});
    std::unique_ptr<tnode> result(check_read_write(node.get()));
    const std::vector<tnode*> list = statements(result.get());
    // With the standard output the list is temp, assignment, helper, end call and temp release, so
    // index 2 below is the helper.
    ASSERT_EQ(list.size(), 5u);
    const tcallnode* call = as_call(list[2]);
    EXPECT_EQ(call->routine_name(), c.helper);
    EXPECT_EQ(call->parameter_count(), c.count);
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlTextioTest, RealsTakeFloatKindPrecisionAndWidth) {
  // Write(r:10:2) on a Double: (float kind s64real, 2, 10, f, r).
  tnode* r = var(s64real_def);
  // The source order is value, width, decimals, while the helper takes the decimals before the
  // width: 10 and 2 arrive as 2 and 10.
  auto node = builtin(in_write_x, {{r}, {constant(10, longint_def), true}, {constant(2, longint_def), true}});
  std::unique_ptr<tnode> result(check_read_write(node.get()));
  const tcallnode* call = as_call(statements(result.get())[2]);
  EXPECT_EQ(call->routine_name(), "zek_write_text_float");
  ASSERT_EQ(call->parameter_count(), 5);
  EXPECT_EQ(constant_value(call->parameter_value(0)), 1);
  EXPECT_EQ(constant_value(call->parameter_value(1)), 2);
  EXPECT_EQ(constant_value(call->parameter_value(2)), 10);
  EXPECT_EQ(call->parameter_value(4), r);
  // Write(r) and Write(c) on currency take the defaults -1 and -32767.
  for (tdef* type : {s64real_def, s64currency_def}) {
    auto plain = builtin(in_write_x, {{var(type)}});
    std::unique_ptr<tnode> lowered(check_read_write(plain.get()));
    const tcallnode* write = as_call(statements(lowered.get())[2]);
    // A float call has its kind at index 0, so the decimals are at 1 and the width at 2. Currency
    // has no kind argument, which moves both down by one, to 0 and 1.
    const int32_t first = type == s64real_def ? 1 : 0;
    EXPECT_EQ(constant_value(write->parameter_value(first)), -1);
    EXPECT_EQ(constant_value(write->parameter_value(first + 1)), -32767);
  }
  // Write(i:5) keeps the width of a value that is not real.
  auto width = builtin(in_write_x, {{var(longint_def)}, {constant(5, longint_def), true}});
  std::unique_ptr<tnode> lowered(check_read_write(width.get()));
  // Index 0 is the width here, as integers take neither a float kind nor decimals.
  EXPECT_EQ(constant_value(as_call(statements(lowered.get())[2])->parameter_value(0)), 5);
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlTextioTest, EnumerationsAndCharArraysPassTheirExtraArguments) {
  tenumdef* colours = enumeration(2);
  // Write(e): the type information and the ordinal-to-name table, the
  // width, the file and the value as a LongInt.
  auto node = builtin(in_write_x, {{var(colours)}});
  std::unique_ptr<tnode> result(check_read_write(node.get()));
  const tcallnode* call = as_call(statements(result.get())[2]);
  // Both addresses lead to runtime type information of the same enumeration and differ only in the
  // table asked for: rdt_normal at index 0, rdt_ord2str at index 1. Passing them the other way
  // round would give the helper the wrong table.
  for (int32_t i = 0; i < 2; ++i) {
    const tnode* address = call->parameter_value(i);
    ASSERT_EQ(address->nodetype, addrn);
    const auto* rtti = static_cast<const trttinode*>(static_cast<const taddrnode*>(address)->left);
    ASSERT_EQ(rtti->nodetype, rttin);
    EXPECT_EQ(rtti->rtti_def, colours);
    EXPECT_EQ(rtti->rtti_type, fullrtti);
    EXPECT_EQ(rtti->rtti_data_type, i == 0 ? rdt_normal : rdt_ord2str);
  }
  EXPECT_EQ(constant_value(call->parameter_value(2)), 0);
  // The value is not passed with its own type: a conversion has to give it the LongInt type the
  // helper works with.
  EXPECT_EQ(call->parameter_value(4)->resultdef, longint_def);

  // A character array: true as last argument when it starts at 0.
  for (int32_t low : {0, 1}) {
    // The array has five characters in both rounds, 0..4 and then 1..5, so the low bound alone
    // decides the flag: 1 for the first, 0 for the second.
    auto write = builtin(in_write_x, {{var(char_array(low, low + 4))}});
    std::unique_ptr<tnode> lowered(check_read_write(write.get()));
    const tcallnode* array_call = as_call(statements(lowered.get())[2]);
    EXPECT_EQ(constant_value(array_call->parameter_value(3)), low == 0 ? 1 : 0);
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlTextioTest, ReadsIntoATempWhenTheVariableHasAnotherType) {
  // Read(w) on a Word: a temp of the native unsigned integer is read into
  // and assigned to w, only when the read succeeded.
  tnode* w = var(word_def, 3);
  auto node = builtin(in_read_x, {{w}});
  std::unique_ptr<tnode> result(check_read_write(node.get()));
  std::vector<tnode*> list = statements(result.get());
  // The first temp is for the file and the second for the value read. The value's temp is released
  // right after the guarded assignment, before the end call, while the file's temp has to last
  // until the end call has used it.
  ASSERT_EQ(kinds(list), "tempcreaten assignn tempcreaten calln ifn tempdeleten calln tempdeleten ");
  const auto* guard = static_cast<const tifnode*>(list[4]);
  EXPECT_EQ(as_call(guard->left)->routine_name(), "zek_io_succeeded");
  ASSERT_NE(guard->right, nullptr);
  ASSERT_EQ(guard->right->nodetype, assignn);
  // The assignment is all the if node carries, so a failed read leaves w as it was.
  EXPECT_EQ(guard->loop_field1, nullptr);
  const auto* temp = static_cast<const ttempcreatenode*>(list[2]);
  // The helper stores a native unsigned integer, which is wider than a Word. Reading straight into
  // w would write past it.
  EXPECT_EQ(temp->tempinfo->temptypedef, native_uint_def);
  const tcallnode* read = as_call(list[3]);
  EXPECT_EQ(read->routine_name(), "zek_read_text_uint");
  // Just the file and the destination: a read has no width argument.
  ASSERT_EQ(read->parameter_count(), 2);
  EXPECT_EQ(temp_of(read->parameter_value(1)), temp->tempinfo);
  const auto* back = static_cast<const tbinarynode*>(guard->right);
  EXPECT_EQ(back->left, w);
  EXPECT_EQ(temp_of(back->right), temp->tempinfo);
  EXPECT_EQ(static_cast<const ttempdeletenode*>(list[5])->tempinfo, temp->tempinfo);

  // Read(i) on a LongInt reads straight into i.
  tnode* i = var(longint_def, 4);
  auto direct = builtin(in_read_x, {{i}});
  std::unique_ptr<tnode> lowered(check_read_write(direct.get()));
  list = statements(lowered.get());
  // The type of i already fits the helper, so the second temp, the guard and the assignment all
  // disappear.
  ASSERT_EQ(kinds(list), "tempcreaten assignn calln calln tempdeleten ");
  EXPECT_EQ(as_call(list[2])->parameter_value(1), i);

  // Read(e) of an enumeration: the name-to-ordinal table first, a temp of
  // the ordinal of its size, and the temp converted back to the type.
  tenumdef* colours = enumeration(2);
  tnode* e = var(colours, 5);
  auto enum_read = builtin(in_read_x, {{e}});
  std::unique_ptr<tnode> enum_result(check_read_write(enum_read.get()));
  list = statements(enum_result.get());
  ASSERT_EQ(kinds(list), "tempcreaten assignn tempcreaten calln ifn tempdeleten calln tempdeleten ");
  const tcallnode* enum_call = as_call(list[3]);
  // The helper name carries the ordinal type of the temp, here LongInt for the enumeration made
  // with a highest value of 2.
  EXPECT_EQ(enum_call->routine_name(), "zek_read_text_enum_longint");
  const tnode* table = static_cast<const taddrnode*>(enum_call->parameter_value(0))->left;
  EXPECT_EQ(static_cast<const trttinode*>(table)->rtti_data_type, rdt_str2ord);
  // The path goes from the guard to its assignment and on to the right side, the value stored in
  // e.
  const tnode* converted =
      static_cast<const tbinarynode*>(static_cast<const tifnode*>(list[4])->right)->right;
  // The temp is a plain ordinal, so without a conversion the assignment to an enumeration variable
  // would not match in type.
  ASSERT_EQ(converted->nodetype, typeconvn);
  EXPECT_EQ(static_cast<const ttypeconvnode*>(converted)->totypedef, colours);

  // ReadLn(s) on an ansi string passes its code page last.
  auto string_read = builtin(in_readln_x, {{var(ansistring_def, 6)}});
  std::unique_ptr<tnode> string_result(check_read_write(string_read.get()));
  // The read call follows the file assignment at once: an ansi string is read directly, without a
  // temp for the value.
  const tcallnode* string_call = as_call(statements(string_result.get())[2]);
  EXPECT_EQ(string_call->routine_name(), "zek_read_text_ansistr");
  ASSERT_EQ(string_call->parameter_count(), 3);
  EXPECT_EQ(constant_value(string_call->parameter_value(2)), 0);
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlTextioTest, ValuesThatCannotBeReadOrWrittenAreErrors) {
  struct tcase {
    const char* name;
    int32_t number;
    // Builds fresh nodes on each call, because every built-in node takes over the arguments it is
    // given.
    std::function<std::vector<targ>()> arguments;
    int32_t message;
  };
  // One width is fine on an integer when writing, as Write(i:5) above shows, so in Write(i:5:2) it
  // is the second colon value that gives 3073. Reads accept no colon value at all here, so
  // Read(i:5) already fails with one. The 4018 cases have values whose kind cannot be read or
  // written; a Boolean and a character pointer can be written but not read.
  const tcase cases[] = {
      {"Write(i:5:2)", in_write_x,
       [&] { return std::vector<targ>{{var(longint_def)}, {constant(5, longint_def), true}, {constant(2, longint_def), true}}; },
       3073},
      {"Read(i:5)", in_read_x, [&] { return std::vector<targ>{{var(longint_def)}, {constant(5, longint_def), true}}; },
       3073},
      {"Read(b)", in_read_x, [&] { return std::vector<targ>{{var(boolean_def)}}; }, 4018},
      {"Read(p)", in_read_x,
       [&] { return std::vector<targ>{{var(keep(cpointerdef->create(ctor_def_create{}, ansichar_def)))}}; }, 4018},
      {"Write(rec)", in_write_x, [&] { return std::vector<targ>{{var(record_type())}}; }, 4018},
      {"Write(LongInt)", in_write_x,
       [&] { return std::vector<targ>{{ttypenode_impl->create(ctor_node_create{}, longint_def)}}; }, 4018},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case expects exactly one message, so those of the case before have to go first.
    clear_messages();
    auto node = builtin(c.number, c.arguments());
    std::unique_ptr<tnode> result(check_read_write(node.get()));
    // One bad argument turns the whole statement into an error node, not just the call for that
    // argument.
    EXPECT_EQ(result->nodetype, errorn);
    EXPECT_EQ(message_numbers(), std::vector<int32_t>{c.message});
  }
  // Write(f:2, x): 3073 at the file, and the check goes on.
  clear_messages();
  auto node = builtin(in_write_x, {{text_file()}, {constant(2, longint_def), true}, {var(longint_def)}});
  std::unique_ptr<tnode> result(check_read_write(node.get()));
  // Exactly one message also shows that the LongInt behind the file raised no error of its own.
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{3073});
}

TEST_F(NinlTextioTest, AFileThatIsNoPlainLoadIsEvaluatedOnce) {
  // Write(p^, x, y): the file's address goes into a temp once.
  tnode* file = tderefnode_impl->create(ctor_node_create{}, var(keep(cpointerdef->create(ctor_def_create{}, text_def))));
  // Two values follow the file, so the file is needed three times: for both writes and for the end
  // call. Evaluating p^ each time would repeat whatever the expression does.
  auto node = builtin(in_write_x, {{file}, {var(longint_def)}, {var(longint_def, 2)}});
  std::unique_ptr<tnode> result(check_read_write(node.get()));
  const std::vector<tnode*> list = statements(result.get());
  // A single assignment serves all three calls. No standard file is fetched, since the statement
  // names its own.
  ASSERT_EQ(kinds(list), "tempcreaten assignn calln calln calln tempdeleten ");
  const auto* temp = static_cast<const ttempcreatenode*>(list[0]);
  const tnode* address = static_cast<const tbinarynode*>(list[1])->right;
  ASSERT_EQ(address->nodetype, addrn);
  EXPECT_EQ(static_cast<const taddrnode*>(address)->left, file);
  for (int32_t i = 2; i <= 4; ++i) {
    const tcallnode* call = as_call(list[i]);
    // The end call at index 4 has the file as its first argument. The writes at 2 and 3 have the
    // width in front of it.
    const tnode* file_argument = call->parameter_value(i == 4 ? 0 : 1);
    EXPECT_EQ(temp_of(file_argument), temp->tempinfo);
    // The dereferenced temp has to carry the type of the original file.
    EXPECT_EQ(file_argument->resultdef, text_def);
  }

  // A file that is a plain load is passed as it is, without a temp.
  tnode* loaded = text_file();
  // Taken before the node is handed over. The file appears in two calls and a node can only hang
  // in one place of a tree, so the check below goes by symbol and not by node.
  const tsym* file_symbol = static_cast<const tloadnode*>(loaded)->symbol;
  auto plain = builtin(in_writeln_x, {{loaded}, {var(longint_def)}});
  std::unique_ptr<tnode> lowered(check_read_write(plain.get()));
  const std::vector<tnode*> plain_list = statements(lowered.get());
  // Reading a variable again has no side effects, so neither a temp nor an assignment is needed.
  ASSERT_EQ(kinds(plain_list), "calln calln ");
  for (int32_t i = 0; i < 2; ++i) {
    const tnode* passed = as_call(plain_list[i])->parameter_value(i == 0 ? 1 : 0);
    ASSERT_EQ(passed->nodetype, loadn);
    EXPECT_EQ(static_cast<const tloadnode*>(passed)->symbol, file_symbol);
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlTextioTest, CharArrayConstantsAreWrittenAsStrings) {
  // Write('abc') with the constant typed as a character array.
  tnode* text = tstringconstnode_impl->create(ctor_node_create{}, "abc");
  tnode* slot = text;
  // The rest of the test goes on with slot, the variable the type check was given, and not with
  // text.
  run_type_check(slot);
  // Without this the test could pass for the wrong reason: a constant that is a string from the
  // start would need no conversion.
  ASSERT_TRUE(def_is_char_array(slot->resultdef)) << slot->resultdef->display_name();
  auto node = builtin(in_write_x, {{slot}});
  std::unique_ptr<tnode> result(check_read_write(node.get()));
  const tcallnode* call = as_call(statements(result.get())[2]);
  // A character array variable goes to zek_write_text_pchar_as_array instead, so the constant was
  // converted before the helper was chosen.
  EXPECT_EQ(call->routine_name(), "zek_write_text_shortstr");
  EXPECT_EQ(call->parameter_value(2)->resultdef, shortstring_def);

  // A constant of 256 characters becomes an ansi string; values that are
  // no constant stay.
  const std::string characters(256, 'x');
  // One character more than the 255 that shortstring_def was created with, hence the shortest
  // constant that no longer fits. The length is passed explicitly along with the buffer.
  tnode* long_text = tstringconstnode_impl->create(ctor_node_create_from_buffer{}, characters.data(), 256, nullptr);
  run_type_check(long_text);
  ASSERT_TRUE(def_is_char_array(long_text->resultdef)) << long_text->resultdef->display_name();
  convert_char_array_constant_for_write(long_text);
  // Ownership starts only after the conversion, which may put another node into long_text. An
  // owner set up earlier could be left with a pointer that is no longer valid.
  std::unique_ptr<tnode> long_owner(long_text);
  EXPECT_TRUE(def_is_ansistring(long_text->resultdef)) << long_text->resultdef->display_name();
  tnode* array = var(char_array(0, 3));
  // Remembers the node, so that the comparison after the call can tell whether the variable was
  // given another one.
  tnode* before = array;
  convert_char_array_constant_for_write(array);
  EXPECT_EQ(array, before);
  // This array never became part of a tree, so the test has to free it itself.
  delete array;
}

// ---------------------------------------------------------------------------
// ISO-like input and output

TEST_F(NinlTextioTest, IsoModeUsesItsOwnHelpersAndRefusesOtherStrings) {
  // Stays on for the rest of the test, for the reads and the refused writes as well.
  active_settings.mode_switch_set.include(m_isolike_io);
  // WriteLn(x): width -1 and the ISO helper, ending with zek_writeln_end.
  tnode* x = var(longint_def);
  auto node = builtin(in_writeln_x, {{x}});
  std::unique_ptr<tnode> result(check_read_write(node.get()));
  const std::vector<tnode*> list = statements(result.get());
  EXPECT_EQ(helpers(list),
            (std::vector<std::string>{"zek_get_output", "zek_write_text_sint_iso", "zek_writeln_end"}));
  // In the normal mode a missing width is passed as 0; the ISO helper gets -1 in the same place.
  EXPECT_EQ(constant_value(as_call(list[2])->parameter_value(0)), -1);

  // Reads: ISO forms for integers, characters and reals only; ReadLn ends
  // with its ISO end call.
  const std::pair<tdef*, const char*> reads[] = {
      {longint_def, "zek_read_text_sint_iso"},   {ansichar_def, "zek_read_text_char_iso"},
      {s64real_def, "zek_read_text_float_iso"},  {s64currency_def, "zek_read_text_currency_iso"},
      {widechar_def, "zek_read_text_widechar"}, {shortstring_def, "zek_read_text_shortstr"},
  };
  for (const auto& [type, helper] : reads) {
    SCOPED_TRACE(helper);
    auto read = builtin(in_readln_x, {{var(type)}});
    std::unique_ptr<tnode> lowered(check_read_write(read.get()));
    const std::vector<std::string> names = helpers(statements(lowered.get()));
    // The names are the call that fetches the input, the read helper and the end call. A type that
    // is read through a temp still gives three, because the guarding call is inside an if node
    // that helpers does not enter.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1], helper);
    EXPECT_EQ(names[2], "zek_readln_end_iso");
  }
  EXPECT_TRUE(shown_messages.empty());

  // Write(s) on an ansi string: 4129; enumerations: 4018.
  const std::pair<tdef*, int32_t> refused[] = {{ansistring_def, 4129}, {enumeration(3), 4018}};
  // Both types can be written in the normal mode, as the helper table above shows, so the refusal
  // comes from the mode alone.
  for (const auto& [type, message] : refused) {
    clear_messages();
    auto write = builtin(in_write_x, {{var(type)}});
    std::unique_ptr<tnode> lowered(check_read_write(write.get()));
    // The error node replaces the whole statement here too.
    EXPECT_EQ(lowered->nodetype, errorn);
    EXPECT_EQ(message_numbers(), std::vector<int32_t>{message});
  }
}

// ---------------------------------------------------------------------------
// Typed and untyped files

TEST_F(NinlTextioTest, TypedFilesPassTheElementSize) {
  // The element type is LongInt, whose 4 bytes are the size the helpers receive as their first
  // argument.
  tdef* typed = keep(cfiledef->create(ctor_def_create_typed_file{}, longint_def));
  // Write(f, x): zek_typed_write(4, f, x) straight from the variable.
  tnode* f = var(typed, 1);
  // The file is later compared by symbol, so the check does not depend on whether the call got
  // this node or a copy.
  const tsym* file_symbol = static_cast<const tloadnode*>(f)->symbol;
  tnode* x = var(longint_def, 2);
  auto node = builtin(in_write_x, {{f}, {x}});
  std::unique_ptr<tnode> result(check_read_write(node.get()));
  std::vector<tnode*> list = statements(result.get());
  // A typed file needs no end call, and a plain variable needs no temp, so one helper call is the
  // whole result.
  ASSERT_EQ(kinds(list), "calln ");
  const tcallnode* call = as_call(list[0]);
  EXPECT_EQ(call->routine_name(), "zek_typed_write");
  ASSERT_EQ(call->parameter_count(), 3);
  EXPECT_EQ(constant_value(call->parameter_value(0)), 4);
  ASSERT_EQ(call->parameter_value(1)->nodetype, loadn);
  EXPECT_EQ(static_cast<const tloadnode*>(call->parameter_value(1))->symbol, file_symbol);
  // A variable is passed as it is, and the very node from the source is expected.
  EXPECT_EQ(call->parameter_value(2), x);

  // An expression goes through a temp of its type first.
  tnode* value = call_of(longint_def);
  auto expression = builtin(in_write_x, {{var(typed, 3)}, {value}});
  std::unique_ptr<tnode> lowered(check_read_write(expression.get()));
  list = statements(lowered.get());
  // The temp is created for the value, not for the file, and is released only after the helper has
  // used it.
  ASSERT_EQ(kinds(list), "tempcreaten assignn calln tempdeleten ");
  const auto* temp = static_cast<const ttempcreatenode*>(list[0]);
  EXPECT_EQ(static_cast<const tbinarynode*>(list[1])->right, value);
  EXPECT_EQ(temp_of(as_call(list[2])->parameter_value(2)), temp->tempinfo);

  // Reads use zek_typed_read, under ISO-like I/O zek_typed_read_iso.
  for (bool iso : {false, true}) {
    if (iso) active_settings.mode_switch_set.include(m_isolike_io);
    auto read = builtin(in_read_x, {{var(typed, 4)}, {var(longint_def, 5)}});
    std::unique_ptr<tnode> read_result(check_read_write(read.get()));
    // One name is the full list, so reads from a typed file have no end call either.
    EXPECT_EQ(helpers(statements(read_result.get())),
              std::vector<std::string>{iso ? "zek_typed_read_iso" : "zek_typed_read"});
  }
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NinlTextioTest, FileErrorsReportAtTheCall) {
  tdef* typed = keep(cfiledef->create(ctor_def_create_typed_file{}, longint_def));
  tdef* untyped = keep(cfiledef->create(ctor_def_create_untyped_file{}));
  struct tcase {
    const char* name;
    int32_t number;
    std::function<std::vector<targ>()> arguments;
    // Compared as a whole, so an additional message fails the case just like a missing one.
    std::vector<int32_t> messages;
    // Looked up only when it is set, and then expected in double quotes within the message text.
    std::string argument;  // of the first message
  };
  // Line-based calls on a typed file give 4019, even when no value follows: WriteLn(f) reports
  // that and not the missing value, which for Write(f) is 3026. An untyped file gives 4020
  // although a value is there. A width gives 3073, because elements of a typed file are not
  // formatted as text.
  const tcase cases[] = {
      {"WriteLn(f) typed", in_writeln_x, [&] { return std::vector<targ>{{var(typed)}}; }, {4019}, ""},
      {"ReadLn(f, x) typed", in_readln_x, [&] { return std::vector<targ>{{var(typed)}, {var(longint_def)}}; },
       {4019}, ""},
      {"Read(u, x) untyped", in_read_x, [&] { return std::vector<targ>{{var(untyped)}, {var(longint_def)}}; },
       {4020}, ""},
      {"Write(f) typed", in_write_x, [&] { return std::vector<targ>{{var(typed)}}; }, {3026}, "Write"},
      {"Read(f) typed", in_read_x, [&] { return std::vector<targ>{{var(typed)}}; }, {3026}, "Read"},
      {"Write(f, x:2) typed", in_write_x,
       [&] { return std::vector<targ>{{var(typed)}, {var(longint_def)}, {constant(2, longint_def), true}}; },
       {3073}, ""},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    auto node = builtin(c.number, c.arguments());
    std::unique_ptr<tnode> result(check_read_write(node.get()));
    EXPECT_EQ(result->nodetype, errorn);
    EXPECT_EQ(message_numbers(), c.messages);
    // The checks above do not stop the test, so the list may be empty here, and reading its first
    // entry would then be invalid.
    if (!c.argument.empty() && !shown_messages.empty()) {
      EXPECT_NE(shown_messages[0].text.find('"' + c.argument + '"'), std::string::npos) << shown_messages[0].text;
    }
  }
}

// ---------------------------------------------------------------------------
// WriteStr and ReadStr

TEST_F(NinlTextioTest, WriteStrAndReadStrGoThroughATextTemp) {
  // WriteStr(s, i) with an ansi string s.
  tnode* s = var(ansistring_def, 1);
  tnode* i = var(longint_def, 2);
  auto node = builtin(in_writestr_x, {{s}, {i}});
  std::unique_ptr<tnode> result(check_read_write(node.get()));
  std::vector<tnode*> list = statements(result.get());
  // In place of the assignment that fetches a standard file there is a setup call; from there on
  // the statement has the shape of an ordinary Write to a text file.
  ASSERT_EQ(kinds(list), "tempcreaten calln calln calln tempdeleten ");
  const auto* temp = static_cast<const ttempcreatenode*>(list[0]);
  // Here the temp is the text file itself, not a pointer to one, since no existing file can be
  // pointed at.
  EXPECT_EQ(temp->tempinfo->temptypedef->kind, filedef);
  const tcallnode* setup = as_call(list[1]);
  EXPECT_EQ(setup->routine_name(), "zek_setupwritestr_ansistr");
  ASSERT_EQ(setup->parameter_count(), 3);
  // The setup call ties the temp to the string, so it has to come before the first write that uses
  // the temp.
  EXPECT_EQ(temp_of(setup->parameter_value(0)), temp->tempinfo);
  EXPECT_EQ(setup->parameter_value(1), s);
  // Only the kind of the code page argument is checked, not its value.
  EXPECT_EQ(setup->parameter_value(2)->nodetype, ordconstn);
  const tcallnode* write = as_call(list[2]);
  EXPECT_EQ(write->routine_name(), "zek_write_text_sint");
  // The ordinary text helper is used; what makes it write to the string is the file it is given.
  EXPECT_EQ(temp_of(write->parameter_value(1)), temp->tempinfo);
  EXPECT_EQ(write->parameter_value(2), i);
  EXPECT_EQ(as_call(list[3])->routine_name(), "zek_write_end");

  // ReadStr(s, i) with a short string: no code page; the read end call.
  auto read = builtin(in_readstr_x, {{var(shortstring_def, 3)}, {var(longint_def, 4)}});
  std::unique_ptr<tnode> read_result(check_read_write(read.get()));
  list = statements(read_result.get());
  EXPECT_EQ(helpers(list), (std::vector<std::string>{"zek_setupreadstr_shortstr", "zek_read_text_sint",
                                                      "zek_read_end"}));
  // The temp and the string are all that is passed; for an ansi string the setup call has three
  // arguments.
  EXPECT_EQ(as_call(list[1])->parameter_count(), 2);
  EXPECT_TRUE(shown_messages.empty());

  // One argument only: 3026 naming the built-in.
  for (int32_t number : {in_writestr_x, in_readstr_x}) {
    clear_messages();
    // The string alone gives nothing to write or read, so the call is refused just like a typed
    // file without a value.
    auto lone = builtin(number, {{var(shortstring_def, 5)}});
    std::unique_ptr<tnode> lone_result(check_read_write(lone.get()));
    EXPECT_EQ(lone_result->nodetype, errorn);
    ASSERT_EQ(message_numbers(), std::vector<int32_t>{3026});
    EXPECT_NE(shown_messages[0].text.find(number == in_writestr_x ? "\"WriteStr\"" : "\"ReadStr\""),
              std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Integer kinds

TEST_F(NinlTextioTest, IntegerKindsOnANativeIntegerOf32Bits) {
  // Types of up to 32 bits widen to the native integer of their own signedness: Byte, Word and the
  // 32-bit unsigned type become native_uint_def, ShortInt and LongInt native_sint_def. The 64-bit
  // types do not fit into it and keep both their own helper word and their own type.
  const std::tuple<tdef*, const char*, tdef*> cases[] = {
      {byte_def, "uint", native_uint_def},   {word_def, "uint", native_uint_def},
      {ulong_def, "uint", native_uint_def},  {shortint_def, "sint", native_sint_def},
      {longint_def, "sint", native_sint_def}, {qword_def, "qword", qword_def},
      {int64_def, "int64", int64_def},
  };
  for (const auto& [type, word, helper_type] : cases) {
    // Both results are declared inside the loop, so an answer left over from the case before
    // cannot make a later one pass.
    std::string found;
    tdef* found_type = nullptr;
    text_io_integer_kind(type, found, found_type);
    EXPECT_EQ(found, word);
    EXPECT_EQ(found_type, helper_type);
  }
  std::string word;
  tdef* type = nullptr;
  // Callers have to make sure the type is an integer first: a Boolean is an internal error here
  // and not a message to the user.
  expect_internal_error(2013032601, [&] { text_io_integer_kind(boolean_def, word, type); });
}

}  // namespace
