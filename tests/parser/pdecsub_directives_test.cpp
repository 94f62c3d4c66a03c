// Routine directives, external routines and their names, and the syscall
// conventions, read over a scanner with real definitions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <array>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "parser/pdecsub.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "tests/parser/routine_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace parser_test {
namespace {

// Feeds directive lists through a scanner into the directive readers, then checks the routine
// definition, the recorded messages and the token at which reading stopped. SetUp swaps global
// type definitions, the target description and the syscall default for known values, and the tests
// depend on that set-up. Reading can also change the global directive table, so the fixture keeps
// a copy and the table-driven loops write it back between cases. A test that needs another routine
// drops info, the routine and its symbol, in that order, before it calls make_foo again.
class DirectiveTest : public RoutineBodyTest {
protected:
  // The base part runs first because the lines below use program and integer, neither of which is
  // created here.
  void SetUp() override {
    RoutineBodyTest::SetUp();
    init_symdef_array();
    init_symdef_ptr();
    init_symdef_record();
    init_symdef_object();
    // The types of the constants the directives read.
    const auto s = constexpr_from_int64;
    byte_def = keep_ord(u8bit, s(0), s(255));
    shortint_def = keep_ord(s8bit, s(-128), s(127));
    word_def = keep_ord(u16bit, s(0), s(65535));
    smallint_def = keep_ord(s16bit, s(-32768), s(32767));
    // 4294967295 is 2^32 - 1. It still fits the signed 64-bit argument of constexpr_from_int64,
    // which is why the plain helper is enough here.
    ulong_def = keep_ord(u32bit, s(0), s(4294967295LL));
    // Shares the fixture's integer type instead of making a second one, so pointer comparisons
    // with integer still hold.
    longint_def = integer;
    // The upper bound has all 64 bits set, 18446744073709551615. That does not fit an int64, so
    // this bound goes through the unsigned constructor function.
    qword_def = keep_ord(u64bit, s(0), constexpr_from_qword(~uint64_t{0}));
    int64_def = keep_ord(s64bit, s(INT64_MIN), s(INT64_MAX));
    ansichar_def = keep_ord(uchar, s(0), s(255));
    boolean_def = keep_ord(pasbool1, s(0), s(1));
    shortstring_def = cstringdef->create(ctor_def_create_short_string_type{}, 255, false);
    program->local_symtable->add_def(shortstring_def);
    // The copy must be taken before any directive is read, because reading an unsupported
    // convention rewrites its table entry.
    std::copy(std::begin(routine_directive_table), std::end(routine_directive_table),
              saved_table.begin());
    target_info.system = system_wasm32_wasip1;
    // PASCAL and SYSCALL are deliberately absent from this set: the cases that expect message 3195
    // and a change to stdcall depend on it.
    target_info.supported_calling_conventions = {pocall_cdecl, pocall_internproc, pocall_stdcall};
    // With this extension and the empty prefix below, a library written as 'm' becomes "m.wasm",
    // while 'lib.so', which has an extension, stays as it is.
    target_info.shared_lib_ext = ".wasm";
    target_info.shared_lib_prefix = "";
    target_info.c_prefix = "";
    // Starts with no convention chosen, so default_syscall_convention has to consult the target.
    // SyscallConventions relies on this for its internal error.
    default_syscall_setting = po_none;
  }
  // Puts the table back for later tests and frees the last symbol. Tests that never call make_foo
  // leave sym null, and deleting a null pointer does nothing. The last routine is not deleted here
  // but left to the base class.
  void TearDown() override {
    std::copy(saved_table.begin(), saved_table.end(), std::begin(routine_directive_table));
    delete sym;
    RoutineBodyTest::TearDown();
  }

  // A routine "Foo" of the kind, of a program (level 2).
  tprocdef& make_foo(tproctypeoption kind = potype_procedure) {
    // Overwrites routine and sym without freeing what they held, so a test that calls make_foo
    // twice must delete the earlier pair first.
    make_routine(2, kind);
    sym = cprocsym->create(ctor_sym_create{}, "Foo");
    // The link gives the routine its name: "Foo" is what a cdecl external routine without a NAME
    // part is imported as.
    routine->proc_sym = sym;
    return *routine;
  }

  // Creates an ordinal type with inclusive bounds, adds it to the program's local symbol table and
  // returns the same pointer for one of the type globals.
  tdef* keep_ord(tordtype kind, Tconstexprint low, Tconstexprint high) {
    tdef* def = corddef->create(ctor_def_create{}, kind, low, high, false);
    program->local_symtable->add_def(def);
    return def;
  }

  // These members are initialised when the fixture object is built, before SetUp runs, so they see
  // the globals as they were before this test assigned its own definitions.
  tsavedglobal<tdef*> saved_byte_def{byte_def};
  tsavedglobal<tdef*> saved_shortint_def{shortint_def};
  tsavedglobal<tdef*> saved_word_def{word_def};
  tsavedglobal<tdef*> saved_smallint_def{smallint_def};
  tsavedglobal<tdef*> saved_ulong_def{ulong_def};
  tsavedglobal<tdef*> saved_longint_def{longint_def};
  tsavedglobal<tdef*> saved_qword_def{qword_def};
  tsavedglobal<tdef*> saved_int64_def{int64_def};
  tsavedglobal<tdef*> saved_ansichar_def{ansichar_def};
  tsavedglobal<tdef*> saved_boolean_def{boolean_def};
  tsavedglobal<tdef*> saved_shortstring_def{shortstring_def};
  // Filled in SetUp by std::copy, since a std::array cannot be initialised directly from the
  // built-in array that holds the table.
  std::array<troutinedirective, routine_directive_count> saved_table{};
  // The whole record is saved because SetUp changes several of its fields, and single tests later
  // change c_prefix and system too.
  tsavedglobal<tsysteminfo> saved_target{target_info};
  tsavedglobal<tprocoption> saved_syscall{default_syscall_setting};
  tsym* sym = nullptr;
};

// Leaves out messages below warning level, so a hint or note does not disturb the lists that the
// cases expect.
std::vector<int32_t> numbered(const tmessagerecorder& messages) {
  return messages.numbers_at_levels(vl_error | vl_warning);
}

struct tdirectivecase {
  const char* name;
  const char* source;  // the directive list after the heading's ";"
  tproctypeoption kind;
  // Flags before reading starts. The reader may remove some, so this is an input and not an
  // expected result.
  tpdflags flags;
  std::vector<int32_t> messages;  // errors and warnings, in order
  tproccalloption convention;     // afterwards
  ttoken stops_at;
};

// Conflicts are tested in order: the routine kind, then the convention already set, then the
// options. A rejected directive leaves the earlier state alone: "cdecl; interrupt;" reports 3128
// and keeps cdecl, while cdecl on a constructor leaves no convention.
TEST_F(DirectiveTest, DirectiveListsOfRoutines) {
  const tpdflags body{pd_body, pd_implemen};
  const tpdflags interface{pd_interface};
  // Two cases probe number ranges. Index 70000 is above 65535, the largest 16-bit import number,
  // and gives 3035. Internal number 5000000000 does not fit 32 bits and gives 4109, yet the
  // convention is still set to internproc.
  const std::vector<tdirectivecase> cases = {
      {"a later convention overrides with a warning", "cdecl; stdcall; begin", potype_procedure,
       body, {3182}, pocall_stdcall, _BEGIN},
      {"an unsupported convention becomes stdcall", "pascal; begin", potype_procedure, body,
       {3195}, pocall_stdcall, _BEGIN},
      {"directives without ; between them", "cdecl inline; begin", potype_procedure, body, {},
       pocall_cdecl, _BEGIN},
      {"a list in brackets", "[cdecl, public]; begin", potype_procedure, body, {}, pocall_cdecl,
       _BEGIN},
      {"the kind conflicts first", "cdecl; begin", potype_constructor, body, {3128},
       pocall_none, _BEGIN},
      {"then the convention", "cdecl; interrupt; begin", potype_procedure, body, {3128},
       pocall_cdecl, _BEGIN},
      {"then the options", "inline; external; begin", potype_procedure, body, {3128},
       pocall_none, _BEGIN},
      {"nostackframe without assembler", "nostackframe; begin", potype_procedure, body, {3323},
       pocall_none, _BEGIN},
      {"nostackframe in a forward declaration", "nostackframe; forward; begin", potype_procedure,
       body, {}, pocall_none, _BEGIN},
      {"an unknown word ends the list", "bogus; begin", potype_procedure, body, {3094},
       pocall_none, _ID},
      {"forward in the interface section", "forward; begin", potype_procedure, interface, {3117},
       pocall_none, _BEGIN},
      {"winapi is cdecl", "winapi; begin", potype_procedure, body, {}, pocall_cdecl, _BEGIN},
      {"weakexternal", "weakexternal; begin", potype_procedure, body, {3248}, pocall_none,
       _BEGIN},
      {"import number out of range", "external 'm' index 70000; begin", potype_procedure, body,
       {3035}, pocall_none, _BEGIN},
      {"empty import name", "external 'm' name ''; begin", potype_procedure, body, {3136},
       pocall_none, _BEGIN},
      {"empty import name without library", "external name ''; begin", potype_procedure, body,
       {3136}, pocall_none, _BEGIN},
      {"a field after a method", "cdecl : Integer; begin", potype_procedure, body, {3251},
       pocall_cdecl, _BEGIN},
      {"an internal number out of range", "internproc: 5000000000; begin", potype_procedure,
       body, {4109}, pocall_internproc, _BEGIN},
  };
  for (const tdirectivecase& c : cases) {
    SCOPED_TRACE(c.name);
    // The routine points at its symbol through proc_sym, so it goes first and the symbol after it.
    // On the first pass sym is still null.
    info.reset();
    delete routine;
    delete sym;
    tprocdef& def = make_foo(c.kind);
    // A heading followed by its body: no longer forward.
    def.set_forward(false);
    tscannerfile& s = start(c.source);
    // A copy, because the reader takes the flags by reference and can remove pd_body from them,
    // while the cases are const.
    tpdflags flags = c.flags;
    read_directives_after_heading(&def, flags);
    EXPECT_EQ(numbered(messages), c.messages);
    EXPECT_EQ(def.calling_convention, c.convention);
    EXPECT_EQ(s.token, c.stops_at);
    // Without this, the entry for "pascal" would stay rewritten to stdcall, and a later case with
    // that word would no longer warn.
    std::copy(saved_table.begin(), saved_table.end(), std::begin(routine_directive_table));
  }
}

// Checks the wording as well as the number: a conflict names whatever caused it. For a constructor
// that is the kind, "CONSTRUCTOR"; for "cdecl; interrupt;" it is the earlier convention, "CDecl".
TEST_F(DirectiveTest, ConflictMessagesNameTheirCause) {
  const struct {
    const char* source;
    tproctypeoption kind;
    const char* text;
  } cases[] = {
      {"cdecl;", potype_constructor,
       "Procedure directive \"CDECL\" cannot be used with \"CONSTRUCTOR\""},
      {"cdecl; interrupt;", potype_procedure,
       "Procedure directive \"INTERRUPT\" cannot be used with \"CDecl\""},
      {"cdecl; stdcall;", potype_procedure, "Overriding calling convention \"CDecl\" with \"StdCall\""},
      {"pascal;", potype_procedure, "Calling convention directive ignored: \"PASCAL\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    info.reset();
    delete routine;
    delete sym;
    tprocdef& def = make_foo(c.kind);
    start(c.source);
    tpdflags flags{pd_body, pd_implemen};
    read_directives_after_heading(&def, flags);
    // Must stop the test on failure, since front() on an empty vector is undefined.
    ASSERT_FALSE(messages.messages.empty());
    EXPECT_EQ(messages.messages.front().text, c.text);
    std::copy(saved_table.begin(), saved_table.end(), std::begin(routine_directive_table));
  }
}

// Leaves the table unrestored between the two reads on purpose. The first "pascal" warns and
// stores stdcall in its own table entry; the second finds stdcall there, which the target
// supports, and so gets the same convention silently.
TEST_F(DirectiveTest, UnsupportedConventionWarnsOncePerRun) {
  tprocdef& def = make_foo();
  start("pascal; begin");
  tpdflags flags{pd_body, pd_implemen};
  read_directives_after_heading(&def, flags);
  EXPECT_EQ(numbered(messages), std::vector<int32_t>{3195});
  // find_directive_index counts from 1, so 1 is subtracted to get the array subscript.
  EXPECT_EQ(routine_directive_table[find_directive_index(_PASCAL) - 1].directive_convention,
            pocall_stdcall);

  info.reset();
  delete routine;
  delete sym;
  tprocdef& second = make_foo();
  start("pascal; begin");
  read_directives_after_heading(&second, flags);
  EXPECT_TRUE(numbered(messages).empty());
  EXPECT_EQ(second.calling_convention, pocall_stdcall);
}

TEST_F(DirectiveTest, DirectivesSetTheRoutine) {
  tprocdef& def = make_foo();
  start("forward; overload; alias: 'other'; begin");
  tpdflags flags{pd_body, pd_implemen};
  read_directives_after_heading(&def, flags);
  EXPECT_TRUE(numbered(messages).empty());
  EXPECT_TRUE(def.is_forward());
  // FORWARD means that no body follows this heading; the reader tells its caller so by removing
  // pd_body from the flags passed in.
  EXPECT_FALSE(flags.contains(pd_body));
  EXPECT_TRUE(def.proc_options.contains(po_overload));
  // OVERLOAD is recorded twice, on this definition and on the symbol.
  EXPECT_TRUE(sym->sym_options.contains(sp_has_overloaded));
  EXPECT_TRUE(def.proc_options.contains(po_has_public_name));
  ASSERT_FALSE(def.alias_names.is_empty());
  EXPECT_EQ(def.alias_names.take_first_string(), "other");
}

TEST_F(DirectiveTest, ExternalReadsLibraryNameAndSuspending) {
  // Null means that the field must stay unset. "cdecl; external 'm';" takes the import name "Foo"
  // from the symbol, with an empty C prefix, whereas "external;" without a convention sets no
  // name. An index replaces the name: 'lib.so' index 7 leaves it null. SUSPENDING without a
  // position counts as first.
  const struct {
    const char* source;
    const char* library;  // nullptr: none
    const char* import_name;
    uint16_t number;
    bool suspending;
    tsynthetickind synthetic;
  } cases[] = {
      {"external;", nullptr, nullptr, 0, false, tsk_none},
      {"cdecl; external 'm';", "m.wasm", "Foo", 0, false, tsk_none},
      {"external 'lib.so' index 7;", "lib.so", nullptr, 7, false, tsk_none},
      {"external name 'g';", nullptr, "g", 0, false, tsk_none},
      {"external 'env' name 'g' suspending;", "env.wasm", "g", 0, true,
       tsk_wasm_suspending_first},
      {"external 'env' name 'g' suspending last;", "env.wasm", "g", 0, true,
       tsk_wasm_suspending_last},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    info.reset();
    delete routine;
    delete sym;
    tprocdef& def = make_foo();
    start(c.source);
    tpdflags flags{pd_body, pd_implemen};
    read_directives_after_heading(&def, flags);
    EXPECT_TRUE(numbered(messages).empty());
    EXPECT_TRUE(def.proc_options.contains(po_external));
    // EXTERNAL itself must clear the forward state here, because this loop does not call
    // set_forward(false) as DirectiveListsOfRoutines does.
    EXPECT_FALSE(def.is_forward());
    EXPECT_FALSE(flags.contains(pd_body));
    if (c.library == nullptr) {
      EXPECT_EQ(def.import_dll, nullptr);
    } else {
      // Guards the dereference on the next line; a plain expectation would carry on and read
      // through a null pointer.
      ASSERT_NE(def.import_dll, nullptr);
      EXPECT_EQ(*def.import_dll, c.library);
    }
    if (c.import_name == nullptr) {
      EXPECT_EQ(def.import_name, nullptr);
    } else {
      ASSERT_NE(def.import_name, nullptr);
      EXPECT_EQ(*def.import_name, c.import_name);
    }
    EXPECT_EQ(def.import_number, c.number);
    // The option and the synthetic kind must agree: suspending cases have both, the others have
    // neither.
    EXPECT_EQ(def.proc_options.contains(po_wasm_suspending), c.suspending);
    EXPECT_EQ(def.synthetic_kind, c.synthetic);
  }
}

// Routine types take fewer directives than routines. INLINE gives 3119 and leaves the convention
// unset, INTERNPROC gives 3119 and ends as stdcall. An unknown word is left for the caller without
// the 3094 that a routine's list reports, and "=" or ")" also ends the list.
TEST_F(DirectiveTest, RoutineTypeDirectives) {
  const struct {
    const char* name;
    const char* source;
    std::vector<int32_t> messages;
    tproccalloption convention;
    ttoken stops_at;
  } cases[] = {
      // SYSCALL on a routine type used to reach an internal error.
      {"syscall", "syscall; var", {3195}, pocall_stdcall, _VAR},
      {"stops before =", "cdecl = nil", {}, pocall_cdecl, _EQ},
      {"stops before )", "stdcall)", {}, pocall_stdcall, _RKLAMMER},
      {"a routine directive", "inline; var", {3119}, pocall_none, _VAR},
      {"a convention a routine type cannot take", "internproc; var", {3119}, pocall_stdcall,
       _VAR},
      {"an unknown word is left silently", "bogus; var", {}, pocall_none, _ID},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tprocvardef* type = cprocvardef->create(ctor_def_create{}, 2, false);
    tscannerfile& s = start(c.source);
    // Turns an exception into a failure of this case, so the remaining cases still run.
    EXPECT_NO_THROW(read_procvar_directives(type));
    EXPECT_EQ(numbered(messages), c.messages);
    EXPECT_EQ(type->calling_convention, c.convention);
    EXPECT_EQ(s.token, c.stops_at);
    // The type is not put into a symbol table here, so the loop frees it itself.
    delete type;
    std::copy(saved_table.begin(), saved_table.end(), std::begin(routine_directive_table));
  }
}

TEST_F(DirectiveTest, IsRoutineDirective) {
  // The argument asks whether the word is allowed on a routine type. CDECL passes either way,
  // FORWARD passes only for real routines.
  start("cdecl");
  EXPECT_TRUE(is_routine_directive(false));
  EXPECT_TRUE(is_routine_directive(true));
  start("forward");
  EXPECT_TRUE(is_routine_directive(false));
  EXPECT_FALSE(is_routine_directive(true));
  start("bogus");
  EXPECT_FALSE(is_routine_directive(false));
  // Pins positions in the table, counted from 1, with -1 for a token that is no directive.
  // Inserting or moving table entries shifts these numbers.
  EXPECT_EQ(find_directive_index(_ABSTRACT), 1);
  EXPECT_EQ(find_directive_index(_WASMFUNCREF), 55);
  EXPECT_EQ(find_directive_index(_BEGIN), -1);
}

TEST_F(DirectiveTest, ImportAndPublicNames) {
  tprocdef& def = make_foo();
  // The routine is not external yet, and asking for its import name in that state is an internal
  // error, not an empty result.
  expect_internal_error(200412151, [&] { external_routine_import_name(&def); });

  def.proc_options.include(po_external);
  def.calling_convention = pocall_cdecl;
  target_info.c_prefix = "_";
  // The C prefix applies to cdecl only: "_" plus "Foo" here, but plain "Foo" once the convention
  // is stdcall.
  EXPECT_EQ(external_routine_import_name(&def), "_Foo");
  def.calling_convention = pocall_stdcall;
  EXPECT_EQ(external_routine_import_name(&def), "Foo");

  // An exported cdecl routine gets the C name as alias; a stdcall one none.
  def.proc_options = tprocoptions{po_exports};
  def.calling_convention = pocall_cdecl;
  set_routine_external_names(&def);
  ASSERT_FALSE(def.alias_names.is_empty());
  EXPECT_EQ(def.alias_names.take_first_string(), "_Foo");
  EXPECT_TRUE(def.proc_options.contains(po_has_public_name));

  info.reset();
  delete routine;
  delete sym;
  // A fresh routine is needed because the first one already carries the public-name option, which
  // would hide whether the call below sets it.
  tprocdef& other = make_foo();
  other.proc_options = tprocoptions{po_exports};
  other.calling_convention = pocall_stdcall;
  set_routine_external_names(&other);
  EXPECT_TRUE(other.alias_names.is_empty());
  EXPECT_TRUE(other.proc_options.contains(po_has_public_name));
}

TEST_F(DirectiveTest, SyscallConventions) {
  ASSERT_NE(find_syscall_info_by_name(""), nullptr);
  EXPECT_EQ(find_syscall_info_by_name("")->option, po_syscall);
  ASSERT_NE(find_syscall_info_by_name("LEGACY"), nullptr);
  EXPECT_EQ(find_syscall_info_by_name("LEGACY")->option, po_syscall_legacy);
  EXPECT_EQ(find_syscall_info_by_name("BOGUS"), nullptr);
  ASSERT_NE(find_syscall_info(_BASEREG), nullptr);
  EXPECT_EQ(find_syscall_info(_BASEREG)->option, po_syscall_basereg);
  EXPECT_EQ(find_syscall_info(_BEGIN), nullptr);
  // None of these conventions is valid on the wasm target, which is why asking for a default there
  // ends in an internal error.
  for (ttoken word : {NOTOKEN, _LEGACY, _SYSV, _BASEREG})
    EXPECT_FALSE(find_syscall_info(word)->valid_on.contains(system_wasm32_wasip1));

  expect_internal_error(2016090301, [] { set_default_syscall_convention(po_inline); });
  // Must run before a default is set: with po_none stored and no convention for the target there
  // is nothing to return. Once baselast is stored, the next call returns it without failing.
  expect_internal_error(2016090302, [] { default_syscall_convention(); });
  set_default_syscall_convention(po_syscall_baselast);
  EXPECT_EQ(default_syscall_convention(), po_syscall_baselast);

  // Clearing the setting makes the lookup consult the target again. MorphOS yields the legacy
  // convention, and the result is stored in the global as well as returned.
  default_syscall_setting = po_none;
  target_info.system = system_powerpc_MorphOS;
  EXPECT_EQ(default_syscall_convention(), po_syscall_legacy);
  EXPECT_EQ(default_syscall_setting, po_syscall_legacy);
}

TEST_F(DirectiveTest, WordsOfAnEnclosingObjectAreNotDirectives) {
  tobjectdef* object = cobjectdef->create(ctor_def_create{}, odt_object, "TObj", nullptr, false);
  // Makes the object's member table the innermost scope, which is what stops "public" and
  // "external" from being taken as directives.
  symtable_stack->push(object->member_table);
  start("public");
  EXPECT_FALSE(is_routine_directive(false));
  tprocdef& def = make_foo();
  start("external; begin");
  tpdflags flags{pd_interface};
  read_directives_after_heading(&def, flags);
  EXPECT_FALSE(def.proc_options.contains(po_external));
  // The word is left unread as an identifier, without a message, so the caller can treat it as the
  // start of a member.
  EXPECT_EQ(active_scanner()->token, _ID);
  EXPECT_TRUE(numbered(messages).empty());
  // Popped before the object is deleted; otherwise the scope stack would keep a pointer to a freed
  // table.
  symtable_stack->pop(object->member_table);
  delete object;
}

// A hint with its optional text may come before a calling convention in the same list. The text is
// stored on the definition, and reading goes on to CDECL and stops at BEGIN.
TEST_F(DirectiveTest, HintDirectivesAmongDirectivesInDelphiMode) {
  tprocdef& def = make_foo();
  def.set_forward(false);
  start("deprecated 'old'; cdecl; begin", scanner_test::delphi_mode);
  tpdflags flags{pd_body, pd_implemen};
  read_directives_after_heading(&def, flags);
  EXPECT_TRUE(numbered(messages).empty());
  EXPECT_TRUE(def.sym_options.contains(sp_hint_deprecated));
  ASSERT_NE(def.deprecation_message, nullptr);
  EXPECT_EQ(*def.deprecation_message, "old");
  EXPECT_EQ(def.calling_convention, pocall_cdecl);
  EXPECT_EQ(active_scanner()->token, _BEGIN);
}

}  // namespace
}  // namespace parser_test
