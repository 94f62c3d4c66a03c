// Array, set and routine-variable types read from real text: the chain of
// arrays that several indexes make with their index types, the bounds an
// error leaves, the dynamic array's range, the routine kinds and options
// of routine types, and the generic context the readers leave as they
// found it.  The messages and sizes are tested through the compiler
// (tests/lit/parser/array-types.test and its neighbours).

#include "parser/ptype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "scanner/scanner.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/saved_global.h"

namespace {

using scanner_test::default_mode;

// Each test reads type texts as a part of program P and inspects the definition that comes back.
// read_type runs parse_type_expression over the text, as_array and as_procvar downcast the result,
// and nested arrays are followed through element_def. Reading a text begins with clearing the
// recorded messages, so messages.numbers() belongs to the last text read. Symbols and definitions
// go into P's table, which stays open until TearDown.
class ArrayTypeTest : public parser_test::ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Starting a new text clears the recorded messages but not error_total, so the errors of one
    // test add up against this limit. The table of indexes below gives seven messages in a single
    // test.
    compile_status.error_limit = 50;
    open_parser_program();
    // N exists but is a variable, so a bound such as 0..N fails for not being constant and not for
    // being an unknown name.
    program->local_symtable->add_symbol(
        cstaticvarsym->create(ctor_sym_create{}, "N", vs_value, longint_def, tvaroptions{}), true);
  }
  void TearDown() override {
    close_program_with_system();
    free_symtable_globals();
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // The type at the start of the text, read by its reader.
  tdef* read_type(const std::string& text, const tmodeswitches& mode = default_mode) {
    // The added semicolon gives the reader a token to stop at. The check after the call then shows
    // that the whole type was consumed and nothing beyond it.
    start(text + ";", mode);
    tdef* def = nullptr;
    bool had_type_keyword = false;
    parse_type_expression(def, nullptr, nullptr, nullptr, false, had_type_keyword);
    EXPECT_EQ(active_scanner()->token, _SEMICOLON) << text;
    return def;
  }
  static tarraydef* as_array(tdef* def) {
    // static_cast does not look at the object, so the kind tag is compared first and a wrong kind
    // shows up as a failed expectation.
    EXPECT_EQ(def->kind, arraydef);
    return static_cast<tarraydef*>(def);
  }
  static tprocvardef* as_procvar(tdef* def) {
    EXPECT_EQ(def->kind, procvardef);
    return static_cast<tprocvardef*>(def);
  }

  // gtest builds a new fixture object for each test and initialises its members before SetUp runs,
  // so these hold the values from before the error limit and the program are set up.
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<int32_t> saved_error_limit{compile_status.error_limit};
  tsavedglobal<bool> saved_parsing_generic{parsing_generic};
  tsavedglobal<tstoreddef*> saved_generic{current_generic_def};
  tsavedglobal<tstoreddef*> saved_specialization{current_specialization_def};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  tsavedglobal<tfileposinfo> saved_token_position{current_token_position};
};

TEST_F(ArrayTypeTest, SeveralIndexesMakeAnArrayOfArrays) {
  // The first index belongs to the outermost array: this reads like array[1..10] of
  // array['a'..'c'] of Byte.
  tarraydef* outer = as_array(read_type("array[1..10, 'a'..'c'] of Byte"));
  EXPECT_EQ(outer->low_range, 1);
  EXPECT_EQ(outer->high_range, 10);
  EXPECT_EQ(outer->range_def, shortint_def);  // the smallest type, signed first
  tarraydef* inner = as_array(outer->element_def);
  // Character bounds are kept as ordinals, here 97 to 99, while range_def still tells that the
  // index is a character type.
  EXPECT_EQ(inner->low_range, 'a');
  EXPECT_EQ(inner->high_range, 'c');
  ASSERT_EQ(inner->range_def->kind, orddef);
  EXPECT_EQ(static_cast<torddef*>(inner->range_def)->ord_kind, uchar);
  EXPECT_EQ(inner->element_def, byte_def);
  EXPECT_TRUE(messages.messages.empty());
  // Neither array's table is left on the stack.
  EXPECT_EQ(symtable_stack->top(), program->local_symtable);
}

TEST_F(ArrayTypeTest, IndexesAndTheBoundsTheyGive) {
  struct tcase {
    const char* text;
    int32_t low, high;
    std::vector<int32_t> numbers;
  };
  // After an unusable index the array is left with 0..0. A reversed range keeps its low bound
  // instead and lifts the high one to it, so 10..1 becomes 10..10. 2147483648 is one more than a
  // signed 32-bit bound can hold.
  const tcase cases[] = {
      {"array[Boolean] of Byte", 0, 1, {}},
      {"array[AnsiChar] of Byte", 0, 255, {}},
      {"array[-5..5] of Byte", -5, 5, {}},
      {"array[0..2147483648] of Byte", 0, 0, {msg_parser_the_range_of_the_array_is}},
      {"array[10..1] of Byte",
       10,
       10,
       {msg_parser_high_range_limit_low_range_limit, msg_parser_upper_bound_of_range_is_less}},
      {"array[LongWord] of Byte", 0, 0, {msg_parser_type_cannot_be_used_as_array}},
      {"array[Int64] of Byte", 0, 0, {msg_parser_type_cannot_be_used_as_array}},
      {"array[5] of Byte", 0, 0, {msg_sym_error_in_type_definition}},
      {"array[0..N] of Byte", 0, 0, {msg_type_cant_evaluate_constant_expression}},
  };
  for (const tcase& c : cases) {
    tarraydef* array = as_array(read_type(c.text));
    EXPECT_EQ(array->low_range, c.low) << c.text;
    EXPECT_EQ(array->high_range, c.high) << c.text;
    EXPECT_EQ(messages.numbers(), c.numbers) << c.text;
    // Even an index that failed leaves a static array; the 0..0 fallback differs from the 0..-1 of
    // a dynamic one.
    EXPECT_FALSE(array->array_options.contains(ado_IsDynamicArray)) << c.text;
  }
}

TEST_F(ArrayTypeTest, DynamicAndBitPackedArrays) {
  tarraydef* dynamic = as_array(read_type("array of LongInt"));
  EXPECT_TRUE(dynamic->array_options.contains(ado_IsDynamicArray));
  EXPECT_EQ(dynamic->low_range, 0);
  // A high bound one below the low bound describes an empty range: -1 - 0 + 1 gives zero elements.
  EXPECT_EQ(dynamic->high_range, -1);
  EXPECT_EQ(dynamic->range_def, size_sint_def);

  tarraydef* packed = as_array(read_type("bitpacked array[0..1, 0..3] of Boolean"));
  EXPECT_TRUE(packed->array_options.contains(ado_IsBitPacked));
  // One BITPACKED word covers the whole chain, so the inner array made by the second index carries
  // the option too.
  EXPECT_TRUE(as_array(packed->element_def)->array_options.contains(ado_IsBitPacked));
  EXPECT_TRUE(messages.messages.empty());

  // The message does not end the type: the result is still a dynamic array.
  tarraydef* packed_dynamic = as_array(read_type("bitpacked array of Byte"));
  EXPECT_EQ(messages.numbers(), std::vector<int32_t>{msg_parser_dynamic_arrays_cannot_be_packed});
  EXPECT_TRUE(packed_dynamic->array_options.contains(ado_IsDynamicArray));
}

TEST_F(ArrayTypeTest, ArraysInsideAGenericAreGenericAtEveryLevel) {
  // Registered with the program, which frees it.
  tarraydef* other = carraydef->create(ctor_def_create{}, 0, 0, longint_def);
  // The generic context is set by hand, as if the text stood inside a generic declaration.
  parsing_generic = true;
  current_generic_def = other;
  // Bounds that are not constant are taken from what is known so far.
  tarraydef* outer = as_array(read_type("array[0..1, 0..N] of Byte"));
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_TRUE(outer->def_options.contains(df_generic));
  tarraydef* inner = as_array(outer->element_def);
  EXPECT_TRUE(inner->def_options.contains(df_generic));
  // The inner index 0..N ends up as 0..1 without a message. Outside a generic the same bounds give
  // msg_type_cant_evaluate_constant_expression.
  EXPECT_EQ(inner->low_range, 0);
  EXPECT_EQ(inner->high_range, 1);
  EXPECT_TRUE(parsing_generic);
  EXPECT_EQ(current_generic_def, other);
  EXPECT_EQ(current_specialization_def, nullptr);
}

TEST_F(ArrayTypeTest, SetsOfSmallOrdinals) {
  tdef* bytes = read_type("set of Byte");
  ASSERT_EQ(bytes->kind, setdef);
  EXPECT_EQ(static_cast<tsetdef*>(bytes)->element_def, byte_def);
  // Set elements have to lie in 0..255: Word and WideChar reach beyond 255 and ShortInt starts at
  // -128. A refused set yields the shared error_type, not a set definition.
  for (const char* refused : {"set of Word", "set of ShortInt", "set of WideChar"}) {
    EXPECT_EQ(read_type(refused), error_type) << refused;
    EXPECT_EQ(messages.numbers(),
              std::vector<int32_t>{msg_sym_illegal_type_declaration_of_set_elements})
        << refused;
  }
  // With this mode switch the WideChar set refused above is accepted, but as a set of AnsiChar and
  // with a message about the reduction.
  tmodeswitches unicode = default_mode;
  unicode.include(m_default_unicodestring);
  tdef* reduced = read_type("set of WideChar", unicode);
  ASSERT_EQ(reduced->kind, setdef);
  EXPECT_EQ(static_cast<tsetdef*>(reduced)->element_def, ansichar_def);
  EXPECT_EQ(messages.numbers(),
            std::vector<int32_t>{msg_parser_reducing_widechar_set_to_single_byte});
}

TEST_F(ArrayTypeTest, RoutineTypes) {
  tprocvardef* plain = as_procvar(read_type("procedure"));
  EXPECT_EQ(plain->proc_type, potype_procedure);
  EXPECT_FALSE(plain->proc_options.contains(po_methodpointer));

  tprocvardef* function = as_procvar(read_type("function(a: LongInt; b: Byte): Word"));
  EXPECT_EQ(function->proc_type, potype_function);
  EXPECT_EQ(function->return_def, word_def);
  EXPECT_NE(find(function->para_symtable, "a"), nullptr);
  EXPECT_NE(find(function->para_symtable, "b"), nullptr);

  tprocvardef* method = as_procvar(read_type("procedure(a: LongInt) of object"));
  EXPECT_TRUE(method->proc_options.contains(po_methodpointer));

  // The words "is nested" are read under a mode switch that is added here to a copy of the default
  // mode, so the other texts of this test are read without it.
  tmodeswitches nested_mode = default_mode;
  nested_mode.include(m_nested_procvars);
  tprocvardef* nested = as_procvar(read_type("procedure is nested", nested_mode));
  // A nested routine type puts its parameters one lexical level deeper, 3 against the 2 of the
  // plain procedure type checked below.
  EXPECT_EQ(nested->para_symtable->symtable_level, 3);
  EXPECT_TRUE(nested->proc_options.contains(po_delphi_nested_cc));
  EXPECT_EQ(plain->para_symtable->symtable_level, 2);
  EXPECT_TRUE(messages.messages.empty());
  // The parameter tables made for these types must be off the stack again, or later names would be
  // looked up in them.
  EXPECT_EQ(symtable_stack->top(), program->local_symtable);
}

}  // namespace
