// Routine bodies: the declaration loops, the TYPE section as far as it is
// read, the body reader and the block, the compile sequence up to code
// generation and the tree log.
//
// The sources are real texts read by a scanner; the program P being
// compiled has the type Integer in its table, and a routine of P (level 2)
// or P's main routine (level 1) is the routine whose body is read.

#include "parser/psub.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/cfileutl.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/psystem.h"
#include "scanner/scanner.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/parser/routine_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/files.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

using scanner_test::default_mode;
using scanner_test::delphi_mode;
using scanner_test::tp_mode;
using parser_test::RoutineBodyTest;

// ---------------------------------------------------------------------------
// The declaration loop

struct tloopcase {
  const char* name;
  const char* source;
  // Decides how some keywords are treated: `exports` gives 3000 in the level 2 case, while at
  // level 1 it is accepted and the unknown Foo gives 5000.
  uint8_t level;              // of the routine whose declarations are read
  // Matters for GENERIC: the default mode reads it as a prefix of the next declaration, while in
  // Delphi mode the loop stops on it as an ordinary _ID.
  bool delphi;                // Delphi mode instead of the default mode
  // Compared as a whole, so an empty list means that no error may be reported. The text of a fatal
  // is not part of it, which is why the cases with a fatal leave it empty.
  std::vector<int32_t> errors;  // the numbered errors, in order
  // Also chooses the branch of the test: when it is set, stops_at is not looked at and the NOTOKEN
  // in those rows is a mere filler.
  const char* fatal;          // the fatal text that ends it, or nullptr
  ttoken stops_at;            // the token current afterwards (without fatal)
};

TEST_F(RoutineBodyTest, DeclarationLoopKeywords) {
  // An error does not by itself end the loop. In the first row `class` costs a 3194, yet the var
  // section after it is still read and the loop stops on _BEGIN; in the third row nothing
  // declarable follows, so it stops on the identifier.
  const std::vector<tloopcase> cases = {
      {"class then var", "class var x: Integer; begin", 1, true, {3194}, nullptr, _BEGIN},
      {"class then procedure", "class procedure P; begin end; begin", 1, true, {}, nullptr,
       _BEGIN},
      {"class then an identifier", "class Foo", 1, true, {3194}, nullptr, _ID},
      {"generic then a type section", "generic type T = Integer; begin", 1, false, {3194},
       nullptr, _BEGIN},
      {"generic then a function", "generic function F: Integer; begin end; begin", 1, false,
       {}, nullptr, _BEGIN},
      // GENERIC is refused before CONSTRUCTOR, and a constructor outside a
      // class is refused too.
      {"generic then a constructor", "generic constructor Create; begin end; begin", 1, false,
       {3194, 3081}, nullptr, _BEGIN},
      {"generic in Delphi mode ends the part", "generic function F: Integer;", 1, true, {},
       nullptr, _ID},
      {"exports inside a routine", "exports Foo name 'x'; begin", 2, false, {3000}, nullptr,
       _SEMICOLON},
      {"exports at program level", "exports Foo; begin", 1, false, {5000}, nullptr, _BEGIN},
      {"property without accessor", "property PX: Integer;", 1, false, {},
       "Syntax error, \"READ\" expected but \";\" found", NOTOKEN},
      {"label section without -Sg", "label 1, L2; begin", 2, false, {5017}, nullptr, _BEGIN},
      {"typed constant", "const C: Integer = 1; begin", 2, false, {}, nullptr, _BEGIN},
      {"threadvar section without threading", "threadvar T: Integer;", 1, false, {},
       "Use of unsupported feature: \"THREADING\".", NOTOKEN},
      {"resourcestring without =", "resourcestring S: Integer;", 1, false, {},
       "Syntax error, \"=\" expected but \":\" found", NOTOKEN},
      {"operator outside a class method ends the part", "operator + (a, b: Integer) r: Integer;",
       1, true, {}, nullptr, _ID},
      {"a statement part ends the loop", "begin end.", 2, false, {}, nullptr, _BEGIN},
  };
  for (const tloopcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The routine information goes before the routine it describes, and make_routine then sets up
    // a new pair, so no case sees options or flags left on the routine by the case before.
    drop_routine_info();
    delete routine;
    make_routine(c.level);
    // Starting a source also empties the recorded messages; the exact comparison of errors at the
    // end of each case depends on that.
    tscannerfile& s = start(c.source, c.delphi ? delphi_mode : default_mode);
    if (c.fatal != nullptr) {
      EXPECT_EQ(fatal_of([&] { parse_declaration_part(false); }), c.fatal);
    } else {
      parse_declaration_part(false);
      EXPECT_EQ(s.token, c.stops_at);
    }
    // Checked after both branches, so a case that ends in a fatal also proves that no numbered
    // error came before it.
    EXPECT_EQ(messages.numbers_at_levels(vl_error), c.errors);
  }
}

TEST_F(RoutineBodyTest, DeclarationLoopWithoutRoutineIsAnInternalError) {
  // The loop takes its routine from this global and not from an argument, so clearing it is enough
  // to reach the check.
  current_procinfo = nullptr;
  start("begin end.");
  expect_internal_error(200304251, [] { parse_declaration_part(false); });
}

TEST_F(RoutineBodyTest, InterfaceLoopAcceptsOnlyInterfaceDeclarations) {
  make_routine(1);
  // GENERIC before OPERATOR is rejected; IMPLEMENTATION ends the loop.
  start("type A = Integer; implementation");
  parse_interface_declaration_part();
  // The loop stops on IMPLEMENTATION without consuming it, leaving the word to the caller.
  EXPECT_EQ(active_scanner()->token, _IMPLEMENTATION);
  EXPECT_NE(find(program->local_symtable, "A"), nullptr);

  // What follows GENERIC is read as a plain routine declaration.
  start("generic operator + (a, b: Integer) r: Integer;");
  // Reading on after the refused GENERIC runs into an internal error, which is caught here and its
  // number dropped. What counts is that 3194 was reported first.
  internal_error_of([] { parse_interface_declaration_part(); });
  const std::vector<int32_t> errors = messages.numbers_at_levels(vl_error);
  // An assertion that ends the test, because front() on an empty vector is undefined.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), 3194);

  start("generic type T = Integer;", delphi_mode);
  parse_interface_declaration_part();
  // In Delphi mode the word is a plain identifier, but keyword_token still tells which keyword it
  // spells. The loop leaves it unread and reports nothing.
  EXPECT_EQ(active_scanner()->keyword_token, _GENERIC);
  EXPECT_TRUE(messages.empty());
}

// ---------------------------------------------------------------------------
// The TYPE section as far as it is read

TEST_F(RoutineBodyTest, TypeSectionReadsTypeNamesAndEnumerations) {
  make_routine(1);
  tscannerfile& s = start(
      "type A = Integer; Colour = (Red, Green, Blue);\n"
      "  Old = Integer deprecated 'use A'; New = Old; begin");
  // Starts as true so that the false expected below proves that the section sets the flag itself.
  bool generic_follows = true;
  parse_type_section(generic_follows);
  EXPECT_EQ(s.token, _BEGIN);
  EXPECT_FALSE(generic_follows);
  TSymtable* table = program->local_symtable;

  auto* a = static_cast<ttypesym*>(find(table, "A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, typesym);
  // The same definition object, not a copy: `A = Integer` gives a second name to one type.
  EXPECT_EQ(a->type_def, integer);

  auto* colour = static_cast<ttypesym*>(find(table, "Colour"));
  ASSERT_NE(colour, nullptr);
  // Must hold before the cast below, which is unchecked.
  ASSERT_EQ(colour->type_def->kind, enumdef);
  auto* enumeration = static_cast<tenumdef*>(colour->type_def);
  EXPECT_EQ(enumeration->min_value(), 0);
  // Elements count up from 0 in source order, so Red, Green and Blue are 0, 1 and 2 and the range
  // is 0 to 2.
  EXPECT_EQ(enumeration->max_value(), 2);
  const char* names[] = {"Red", "Green", "Blue"};
  for (int32_t value = 0; value < 3; ++value) {
    // The elements are found in the table that holds Colour itself, not in a scope of their own.
    auto* constant = static_cast<tenumsym*>(find(table, names[value]));
    ASSERT_NE(constant, nullptr) << names[value];
    EXPECT_EQ(constant->kind, enumsym);
    EXPECT_EQ(constant->enum_value, value);
    EXPECT_EQ(constant->enum_def, enumeration);
  }

  // The hint stays with the declared type, and using it warns.
  auto* old = find(table, "Old");
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(old->sym_options.contains(sp_hint_deprecated));
  ASSERT_NE(old->deprecation_message, nullptr);
  EXPECT_EQ(*old->deprecation_message, "use A");
  // Exactly one 5066: declaring Old with the hint is silent, and the single use in `New = Old`
  // warns.
  EXPECT_EQ(messages.numbers(), std::vector<int32_t>{5066});
  // New leads straight to Integer's definition. The hint belongs to the symbol Old and does not
  // change the type behind it.
  EXPECT_EQ(static_cast<ttypesym*>(find(table, "New"))->type_def, integer);
}

TEST_F(RoutineBodyTest, TypeSectionErrors) {
  make_routine(1);
  bool generic_follows = false;
  // An unknown type name: 5000, and the symbol stands for the error type.
  start("type T = Nope; begin");
  parse_type_section(generic_follows);
  EXPECT_EQ(messages.numbers(), std::vector<int32_t>{5000});
  EXPECT_EQ(static_cast<ttypesym*>(find(program->local_symtable, "T"))->type_def, error_type);

  // A name that is no type: no type expression.
  start("type Red2 = (Red); U = Red; begin");
  // Red is known here, as an element declared just before in the same source, so the complaint is
  // 5007 and not the 5000 of an unknown name.
  parse_type_section(generic_follows);
  EXPECT_EQ(messages.numbers(), std::vector<int32_t>{5007});

  // CLASS is no keyword in TP mode: an unknown identifier, and the fatal
  // 3162 that names the modes with classes.
  start("type T2 = class; begin", tp_mode);
  EXPECT_TRUE(aborts([&] { parse_type_section(generic_follows); }));
  // numbers() covers fatals as well as errors, so 3162 appears here after the 5000 that precedes
  // it.
  EXPECT_EQ(messages.numbers(), (std::vector<int32_t>{5000, 3162}));
}

// ---------------------------------------------------------------------------
// The body and the block

TEST_F(RoutineBodyTest, ReadBodyTreeParsesAnEmptyBodyAndRestoresTheScopes) {
  tcgprocinfo& body = make_routine(2);
  TSymtable* top_before = symtable_stack->top();
  tscannerfile& s = start("begin\nend;");
  const tblock_type block_before = current_block_type;
  body.read_body_tree();
  ASSERT_NE(body.code, nullptr);
  EXPECT_EQ(body.code->nodetype, blockn);
  // The final `end` is consumed, the semicolon after it is left for the caller.
  EXPECT_EQ(s.token, _SEMICOLON);
  EXPECT_EQ(body.exit_position.line, 2);
  EXPECT_EQ(body.entry_position.line, 1);
  // Reading the body is what completes the routine; until then it counts as forward.
  EXPECT_FALSE(routine->is_forward());
  EXPECT_TRUE(routine->parent_frame_use_known());
  EXPECT_EQ(symtable_stack->top(), top_before);
  EXPECT_EQ(current_procinfo, &body);
  EXPECT_EQ(current_block_type, block_before);
  EXPECT_TRUE(messages.empty());
}

TEST_F(RoutineBodyTest, ReadBodyTreeRestoresTheScopesWhenTheBodyEndsTheCompile) {
  tcgprocinfo& body = make_routine(2);
  TSymtable* top_before = symtable_stack->top();
  // The register list after the asm block makes the reader stop with a fatal in the middle of the
  // body, so the scopes have to be restored while unwinding and not just at the normal end.
  start("begin asm end [x] end;");
  const tblock_type block_before = current_block_type;
  EXPECT_EQ(fatal_of([&] { body.read_body_tree(); }), "Selected assembler reader not supported");
  EXPECT_EQ(symtable_stack->top(), top_before);
  EXPECT_EQ(current_block_type, block_before);
}

TEST_F(RoutineBodyTest, ModuleLevelBlocksOfUnitsAndLibraries) {
  program->is_unit = true;
  make_routine(1, potype_unitinit);
  start("end.");
  // A unit that goes straight to `end` has no initialization code: the result is null, not an
  // empty block, and `end` is already consumed.
  EXPECT_EQ(parse_routine_block(false), nullptr);
  EXPECT_EQ(active_scanner()->token, _POINT);

  start("initialization end.");
  // The caller owns the returned tree, hence the unique_ptr.
  std::unique_ptr<tnode> init(parse_routine_block(false));
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init->nodetype, blockn);

  // FINALIZATION without INITIALIZATION: only the finalisation routine
  // reads it.
  start("finalization end.");
  EXPECT_EQ(parse_routine_block(false), nullptr);
  // The keyword stays unread, so the second call below can go on from the same scanner position
  // once the routine's kind has changed.
  EXPECT_EQ(active_scanner()->token, _FINALIZATION);
  routine->proc_type = potype_unitfinalize;
  std::unique_ptr<tnode> final_block(parse_routine_block(false));
  ASSERT_NE(final_block, nullptr);

  program->is_unit = false;
  routine->proc_type = potype_proginit;
  start("end.");
  // True says that a library is being read. Without a main block it yields a nothingn node, where
  // the unit above yielded null, so callers must tell the two apart.
  std::unique_ptr<tnode> library_body(parse_routine_block(true));
  ASSERT_NE(library_body, nullptr);
  EXPECT_EQ(library_body->nodetype, nothingn);
  EXPECT_TRUE(messages.empty());
}

// ---------------------------------------------------------------------------
// The compile sequence

TEST_F(RoutineBodyTest, CompileSequenceRunsTheFirstPassAndKeepsTheScopes) {
  active_settings.optimizer_switch_set.include(cs_opt_remove_empty_proc);
  tcgprocinfo& body = make_routine(2);
  // A block without statements, built by hand, stands in for a parsed body, so the sequence runs
  // without a scanner source.
  body.code = tblocknode_impl->create(ctor_node_create{}, nullptr);
  TSymtable* top_before = symtable_stack->top();
  body.compile_routine_body();
  ASSERT_NE(body.code, nullptr);
  // The body now sits inside its entry and exit code.
  EXPECT_NE(body.find_user_code_entry(), nullptr);
  EXPECT_TRUE(body.code->transient_flags.contains(tnf_pass1_done));
  EXPECT_TRUE(routine->has_empty_body());
  EXPECT_EQ(symtable_stack->top(), top_before);
  EXPECT_EQ(current_procinfo, &body);
  // Frees the tree and clears the pointer. compile_routine_body leaves the tree in place, so
  // releasing it is a separate step.
  body.free_code();
  EXPECT_EQ(body.code, nullptr);
  // Nothing happens without a tree.
  body.compile_routine_body();
  EXPECT_EQ(body.code, nullptr);
}

TEST_F(RoutineBodyTest, CompileSequenceOfTheMainProgramMarksItNeverReturning) {
  tcgprocinfo& body = make_routine(1, potype_proginit);
  body.code = tblocknode_impl->create(ctor_node_create{}, nullptr);
  body.compile_routine_tree();
  // Unlike compile_routine_body, compile_routine_tree has released the tree by the time it
  // returns, which is why the library part below builds a new one.
  EXPECT_EQ(body.code, nullptr);
  EXPECT_TRUE(body.flags.contains(pi_do_call));
  EXPECT_TRUE(routine->proc_options.contains(po_noreturn));

  program->is_library = true;
  // The run above set this option, so it is taken out first; otherwise the check below could not
  // show that a library's main routine is left unmarked.
  routine->proc_options.exclude(po_noreturn);
  body.code = tblocknode_impl->create(ctor_node_create{}, nullptr);
  body.compile_routine_body();
  EXPECT_FALSE(routine->proc_options.contains(po_noreturn));
}

TEST_F(RoutineBodyTest, CompileSequenceDoesNothingAfterErrors) {
  tcgprocinfo& body = make_routine(2);
  body.code = tblocknode_impl->create(ctor_node_create{}, nullptr);
  TSymtable* top_before = symtable_stack->top();
  // Raises the error count before the sequence starts. The tree must then come through without its
  // first pass, and the scopes and the current routine must be as before.
  count_error();
  body.compile_routine_body();
  EXPECT_FALSE(body.code->transient_flags.contains(tnf_pass1_done));
  EXPECT_EQ(symtable_stack->top(), top_before);
  EXPECT_EQ(current_procinfo, &body);
}

TEST_F(RoutineBodyTest, GenericRoutineReachingTheCompileSequenceIsAnInternalError) {
  tcgprocinfo& body = make_routine(2);
  routine->def_options.include(df_generic);
  body.code = tblocknode_impl->create(ctor_node_create{}, nullptr);
  TSymtable* top_before = symtable_stack->top();
  expect_internal_error(200511152, [&] { body.compile_routine_body(); });
  // The scope stack has to be balanced even when the sequence is left through an internal error.
  EXPECT_EQ(symtable_stack->top(), top_before);
}

// ---------------------------------------------------------------------------
// The tree log

class TreeLogTest : public RoutineBodyTest {
protected:
  void SetUp() override {
    RoutineBodyTest::SetUp();
    saved_directory = std::filesystem::current_path();
    // The log is created under a relative name, so the test moves into its own folder. The working
    // directory belongs to the whole process, and TearDown must put it back for later tests.
    std::filesystem::current_path(folder);
    // The current directory is cached, so the cache has to be dropped after each change; a stale
    // one would still name the previous directory.
    forget_cached_current_dir();
    // Messages here point at no source file.
    current_source_position = tfileposinfo{};
  }
  void TearDown() override {
    // Leaves the folder before the base class tears down, the reverse of the order in SetUp.
    std::filesystem::current_path(saved_directory);
    forget_cached_current_dir();
    RoutineBodyTest::TearDown();
  }
  std::string log_text() const { return read_file(folder / "tree.log"); }
  std::filesystem::path saved_directory;
};

TEST_F(TreeLogTest, EachRoutineIsFramedByItsTitleAndName) {
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // open_tree_log runs and the empty log proves that it was truncated.
  std::ofstream(folder / "tree.log") << "old contents\n";
  open_tree_log();
  EXPECT_EQ(log_text(), "");

  tree_log_enabled = true;
  tcgprocinfo& body = make_routine(2);
  start("begin end;");
  // Writes the first of the three frames; the other two come from compile_routine_body.
  body.read_body_tree();
  body.compile_routine_body();

  const std::string stars(79, '*');
  const std::string name = routine->full_name(false);
  const std::string text = log_text();
  std::vector<std::string> titles;
  for (const char* title : {"after parsing", "after the firstpass", "right before code generation"}) {
    // A frame is an empty line, a row of 79 stars, the title, the routine's full name and a second
    // row of stars, matched here as one piece so that nothing can stand between them.
    const std::string frame = "\n" + stars + "\n" + title + "\n" + name + "\n" + stars + "\n";
    EXPECT_NE(text.find(frame), std::string::npos) << title;
    titles.push_back(title);
  }
  EXPECT_LT(text.find("after parsing"), text.find("after the firstpass"));
  EXPECT_LT(text.find("after the firstpass"), text.find("right before code generation"));
  EXPECT_NE(text.find("blockn"), std::string::npos);
  EXPECT_EQ(compile_status.error_total, 0);
}

TEST_F(TreeLogTest, AFileThatCannotBeCreatedIsAnError) {
  tcgprocinfo& body = make_routine(2);
  // A directory of that name blocks the creation of the file whatever rights the user running the
  // test has, root included.
  std::filesystem::create_directory(folder / "tree.log");
  messages.clear();
  open_tree_log();
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"Error creating tree.log"});
  EXPECT_EQ(counted_errors(), 1);
  // Empties the recorded messages but not the error count, so the failed append below brings the
  // count to 2.
  messages.clear();
  // Appending tries the file again and reports the failure again; the earlier failure does not
  // silence it.
  body.append_tree_log("after parsing");
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"Error creating tree.log"});
  EXPECT_EQ(counted_errors(), 2);
}

}  // namespace
