// One declaration of a TYPE section (aliases, unique copies with their code
// page, redefinitions, the system unit's records, the directives after a
// pointer type) and the resolution of forward pointer and class-reference
// targets when the section ends.  The pointer and class-of forms are read by
// the type reader; here their definitions are built with forward targets
// and put on the module's list as that reader does.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pgenutil.h"
#include "scanner/scanner.h"
#include "symbols/symattr.h"
#include "symbols/symconstsym.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"
#include "tests/parser/routine_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

using scanner_test::default_mode;
using scanner_test::delphi_mode;

class TypeSectionTest : public parser_test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    compile_status.error_limit = 50;
    open_parser_program();
  }

  void TearDown() override {
    program->forward_type_references.release_all();
    close_program_with_system();
    free_symtable_globals();
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // Reads a TYPE section (its keyword included) at the program level.
  void read_section(const std::string& source, const tmodeswitches& mode = default_mode) {
    start(source, mode);
    bool generic_follows = false;
    parse_type_section(generic_follows);
  }

  // The text of the first message of that number ("" when none).
  std::string text_of(int32_t number) {
    for (const trecordedmessage& m : messages.messages)
      if (m.number == number) return m.text;
    return std::string();
  }

  // Every message recorded, one a line, for failure output.
  std::string all_messages() {
    std::string text;
    for (const trecordedmessage& m : messages.messages)
      text += std::to_string(m.number) + " " + m.text + "\n";
    return text;
  }

  ttypesym* type_named(const std::string& name) {
    tsym* sym = find(symtable_stack->top(), name);
    EXPECT_NE(sym, nullptr) << name;
    EXPECT_EQ(sym != nullptr ? sym->kind : abstractsym, typesym) << name;
    return static_cast<ttypesym*>(sym);
  }

  // A record type of the given size, named in P's table.
  trecorddef* declare_record(const std::string& name, int32_t size) {
    auto* table = new trecordsymtable(name, 1, 1);
    table->data_size = size;
    auto* record = crecorddef->create(ctor_def_create{}, name, table);
    symtable_stack->top()->add_symbol(ctypesym->create(ctor_sym_create{}, name, record), false);
    return record;
  }

  // A pointer (or class reference) whose target is the forward name, on
  // the module's forward list as the type reader leaves it.
  tabstractpointerdef* forward_reference(tdeftyp kind, const std::string& target,
                                         const std::string& declared_as) {
    tfileposinfo position;
    position.line = 7;
    tdef* forward = cforwarddef->create(ctor_def_create{}, target, position);
    tabstractpointerdef* def = nullptr;
    if (kind == pointerdef)
      def = cpointerdef->create(ctor_def_create{}, forward);
    else
      def = cclassrefdef->create(ctor_def_create{}, forward);
    if (!declared_as.empty())
      symtable_stack->top()->add_symbol(ctypesym->create(ctor_sym_create{}, declared_as, def),
                                        false);
    program->forward_type_references.append(def);
    return def;
  }

  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tblock_type> saved_block{current_block_type};
  tsavedglobal<int32_t> saved_error_limit{compile_status.error_limit};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
};

// ---------------------------------------------------------------------------
// One declaration

TEST_F(TypeSectionTest, AliasesRenameAndUniqueCopiesAreNewTypes) {
  read_section("type L = LongInt; U = type LongInt deprecated; begin");
  EXPECT_TRUE(messages.empty());
  ttypesym* alias = type_named("L");
  EXPECT_EQ(alias->type_def, longint_def);
  EXPECT_TRUE(alias->sym_options.contains(sp_explicitrename));

  ttypesym* unique = type_named("U");
  tdef* copy = unique->type_def;
  ASSERT_NE(copy, longint_def);
  EXPECT_EQ(copy->kind, orddef);
  EXPECT_TRUE(copy->def_options.contains(df_unique));
  EXPECT_EQ(static_cast<tstoreddef*>(copy)->source_def, longint_def);
  EXPECT_EQ(copy->type_symbol, unique);
  EXPECT_TRUE(unique->sym_options.contains(sp_hint_deprecated));
  EXPECT_EQ(active_scanner()->token, _BEGIN);
}

TEST_F(TypeSectionTest, CodePageOfAUniqueAnsiString) {
  struct tcase {
    const char* source;
    uint16_t code_page;
    std::vector<int32_t> errors;
  };
  const std::vector<tcase> cases = {
      {"type A = type AnsiString(1252); begin", 1252, {}},
      {"type A = type AnsiString(0); begin", 0, {}},
      {"type A = type AnsiString(65535); begin", 65535, {}},
      {"type A = type AnsiString(70000); begin", 0, {3314}},
      {"type A = type AnsiString(-1); begin", 0, {3314}},
      {"type A = type AnsiString('x'); begin", 0, {3203}},
      // Without a code page the copy keeps its source's.
      {"type A = type AnsiString; begin", 0, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source);
    symtable_stack->pop(program->local_symtable);
    program->local_symtable->release();
    program->local_symtable = new tstaticsymtable("P", static_cast<uint16_t>(program->unit_index));
    symtable_stack->push(program->local_symtable);
    read_section(c.source);
    EXPECT_EQ(messages.numbers_at_levels(vl_error), c.errors);
    tdef* copy = type_named("A")->type_def;
    ASSERT_EQ(copy->kind, stringdef);
    ASSERT_NE(copy, ansistring_def);
    EXPECT_TRUE(copy->def_options.contains(df_unique));
    EXPECT_EQ(static_cast<tstringdef*>(copy)->string_kind, st_ansistring);
    EXPECT_EQ(static_cast<tstringdef*>(copy)->code_page, c.code_page);
    EXPECT_EQ(active_scanner()->token, _BEGIN);
  }
}

TEST_F(TypeSectionTest, ARedefinitionIsAHintAndADuplicate) {
  read_section("type L = LongInt; L = Byte; begin");
  EXPECT_EQ(messages.numbers_at_levels(vl_hint | vl_error),
            (std::vector<int32_t>{3189, 5002, 5003}));
  EXPECT_EQ(text_of(3189), "Type \"L\" redefinition");
  EXPECT_EQ(active_scanner()->token, _BEGIN);
}

TEST_F(TypeSectionTest, FarAfterAPointerTypeIsIgnoredWithAWarning) {
  read_section("type P = Pointer; far; Q = Pointer deprecated; far; N = LongInt; begin");
  EXPECT_EQ(messages.numbers_at_levels(vl_warning), (std::vector<int32_t>{3338, 3338}));
  EXPECT_EQ(text_of(3338), "Pointer type \"FAR\" ignored");
  EXPECT_TRUE(type_named("Q")->sym_options.contains(sp_hint_deprecated));
  EXPECT_EQ(type_named("N")->type_def, longint_def);

  // After any other type FAR is no directive.
  start("type L = LongInt; far; begin");
  bool generic_follows = false;
  EXPECT_TRUE(aborts([&] { parse_type_section(generic_follows); }));
}

TEST_F(TypeSectionTest, SystemRecordsAreTakenOnlyWhileCompilingTheSystemUnit) {
  tsavedglobal<tdef*> saved_guid{tguid_def};
  tsavedglobal<tdef*> saved_jmp{jmp_buf_def};
  tsavedglobal<tdef*> saved_except{texceptaddr_def};
  tguid_def = jmp_buf_def = texceptaddr_def = nullptr;
  trecorddef* r8 = declare_record("R8", 8);
  trecorddef* r16 = declare_record("R16", 16);
  trecorddef* r4 = declare_record("R4", 4);

  // Outside the system unit nothing is taken.
  read_section("type TGUID = R16; JMP_BUF = R8; begin");
  EXPECT_EQ(tguid_def, nullptr);
  EXPECT_EQ(jmp_buf_def, nullptr);

  active_settings.module_switch_set.include(cs_compilesystem);
  // A TGUID that is not 16 bytes is not the GUID type; a later one is.
  read_section("type tguid = R8; jmp_buf = R8; TExceptAddr = R4; Other = R16; begin");
  EXPECT_EQ(tguid_def, nullptr);
  EXPECT_EQ(jmp_buf_def, r8);
  EXPECT_EQ(texceptaddr_def, r4);

  TSymtable* inner = new tstaticsymtable("Q", static_cast<uint16_t>(program->unit_index));
  symtable_stack->push(inner);
  read_section("type TGuid = R16; JMP_BUF = R16; begin");
  EXPECT_EQ(tguid_def, r16);
  EXPECT_EQ(jmp_buf_def, r8);  // each is taken once
  // Only records count.
  symtable_stack->pop(inner);
  inner->release();
}

TEST_F(TypeSectionTest, AGenericDeclarationReadsItsParameters) {
  // The parameter list is read in both syntaxes and the name gets the
  // parameter count; an ordinal type cannot be generic (3225).
  start("type generic G<T, U> = LongInt;");
  bool generic_follows = false;
  parse_type_section(generic_follows);
  EXPECT_NE(symtable_stack->top()->find_symbol("G$2"), nullptr);
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{3225});
  messages.clear();
  start("type G<T> = LongInt;", delphi_mode);
  parse_type_section(generic_follows);
  EXPECT_NE(symtable_stack->top()->find_symbol("G$1"), nullptr);
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{3225});
}

TEST_F(TypeSectionTest, AContextCopiesTheArgumentConstantsNoTableTook) {
  // The constants made for constant arguments belong to the context until
  // a specialisation's table takes them: a copy gets its own (value, type
  // and text alike), one taken is shared, and freeing both contexts frees
  // each untaken constant once.
  auto* ordinal = static_cast<tconstsym*>(cconstsym->create(
      ctor_sym_create_ordinal{}, "undefined", constord, constexpr_from_int64(3), longint_def));
  auto* text = static_cast<tconstsym*>(cconstsym->create(ctor_sym_create_text{}, "undefined",
                                                         conststring, "ab", nullptr));
  auto* taken = static_cast<tconstsym*>(cconstsym->create(
      ctor_sym_create_ordinal{}, "N", constord, constexpr_from_int64(4), longint_def));
  for (tconstsym* sym : {ordinal, text, taken}) sym->sym_options.include(sp_generic_const);
  taken->sym_options.include(sp_generic_para);
  program->local_symtable->add_symbol(taken, true);

  auto context = std::make_unique<tspecializationcontext>();
  context->argument_syms = {ordinal, text, taken};
  std::unique_ptr<tspecializationcontext> copy(context->copy());
  ASSERT_EQ(copy->argument_syms.size(), 3u);
  auto* ordinal_copy = static_cast<tconstsym*>(copy->argument_syms[0]);
  auto* text_copy = static_cast<tconstsym*>(copy->argument_syms[1]);
  EXPECT_NE(ordinal_copy, ordinal);
  EXPECT_NE(text_copy, text);
  EXPECT_EQ(copy->argument_syms[2], taken);
  EXPECT_EQ(ordinal_copy->const_kind, constord);
  EXPECT_EQ(ordinal_copy->value.ord_value.svalue(), 3);
  EXPECT_EQ(ordinal_copy->const_type, longint_def);
  EXPECT_TRUE(ordinal_copy->sym_options.contains(sp_generic_const));
  EXPECT_EQ(text_copy->text_value(), "ab");
  EXPECT_EQ(text_copy->const_type, text->const_type);
  context.reset();
  EXPECT_EQ(text_copy->text_value(), "ab");
  copy.reset();
  EXPECT_EQ(program->local_symtable->find_symbol("N"), taken);
}

// ---------------------------------------------------------------------------
// Forward targets

TEST_F(TypeSectionTest, ASpecialisationIsNamedFromTheCrcsOfItsArgumentsAndOwner) {
  // Two specialisations with the same argument are one definition, filed
  // in the module's table under the generic's name, its parameter count and
  // the CRCs of the arguments' identities and of the owner.
  read_section(
      "type generic TBox<T> = record v: T; end;\n"
      "  TI = specialize TBox<LongInt>;\n"
      "  TJ = specialize TBox<LongInt>;\n"
      "  TK = specialize TBox<Boolean>;\n");
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{}) << all_messages();
  TSymtable* table = program->local_symtable;
  const std::regex crc_name("TBox\\$1\\$crc[0-9A-F]{8}_crc[0-9A-F]{8}");
  std::vector<tsym*> specialisations;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym != nullptr && sym->real_name.rfind("TBox$1$", 0) == 0) {
      EXPECT_TRUE(std::regex_match(sym->real_name, crc_name)) << sym->real_name;
      specialisations.push_back(sym);
    }
  }
  ASSERT_EQ(specialisations.size(), 2u);
  tdef* ti = type_named("TI")->type_def;
  EXPECT_EQ(ti, type_named("TJ")->type_def);
  EXPECT_NE(ti, type_named("TK")->type_def);
  EXPECT_EQ(ti->type_symbol, specialisations[0]);
  // The owner's CRC is the same for both; the arguments' differ.
  const std::string& a = specialisations[0]->real_name;
  const std::string& b = specialisations[1]->real_name;
  EXPECT_NE(a.substr(0, 18), b.substr(0, 18));
  EXPECT_EQ(a.substr(18), b.substr(18));
}

TEST_F(TypeSectionTest, ForwardTargetsGetTheTypeDeclaredLater) {
  trecorddef* record = declare_record("T", 8);
  ttypesym* record_sym = type_named("T");
  tabstractpointerdef* pointer = forward_reference(pointerdef, "T", "P");
  tabstractpointerdef* unresolved = forward_reference(pointerdef, "U", "PU");
  tabstractpointerdef* to_constant = forward_reference(pointerdef, "Max", "PM");
  symtable_stack->top()->add_symbol(cconstsym->create(ctor_sym_create_ordinal{}, "Max", constord,
                                                      constexpr_from_int64(3), longint_def),
                                    false);
  tabstractpointerdef* class_of = forward_reference(classrefdef, "T", "C");
  const int32_t uses_before = record_sym->use_count;

  start("");  // the lookups record their uses at the scanner's position
  EXPECT_FALSE(aborts([] { resolve_forward_pointer_types(); })) << all_messages();
  EXPECT_EQ(pointer->pointed_def, record);
  // A class reference to what is no class refers to no type after 4009.
  EXPECT_EQ(class_of->pointed_def, error_type);
  EXPECT_GT(record_sym->use_count, uses_before);
  EXPECT_EQ(unresolved->pointed_def, error_type);
  EXPECT_EQ(to_constant->pointed_def, error_type);
  EXPECT_EQ(messages.numbers_at_levels(vl_error), (std::vector<int32_t>{5009, 5009, 4009}));
  std::vector<std::string> errors;
  for (const trecordedmessage& m : messages.messages)
    if ((m.level & vl_error) != 0) errors.push_back(m.text);
  EXPECT_EQ(errors, (std::vector<std::string>{"Forward type not resolved \"U\"",
                                              "Forward type not resolved \"Max\"",
                                              "Class type expected, but got \"T\""}));
  EXPECT_EQ(program->forward_type_references.count(), 0);

  // A target that is no longer forward is left alone.
  program->forward_type_references.append(pointer);
  messages.clear();
  resolve_forward_pointer_types();
  EXPECT_EQ(pointer->pointed_def, record);
  EXPECT_TRUE(messages.empty());
}

TEST_F(TypeSectionTest, ForwardClassesStillIncompleteAreReportedOutsideTheDefaultMode) {
  auto* forward = cobjectdef->create(ctor_def_create{}, odt_class, "TFoo", nullptr, true);
  forward->object_options.include(oo_is_forward);
  symtable_stack->top()->add_symbol(ctypesym->create(ctor_sym_create{}, "TFoo", forward), false);

  start("");
  active_settings.mode_switch_set = default_mode;
  program->forward_type_references.append(forward);
  resolve_forward_pointer_types();
  EXPECT_TRUE(messages.empty()) << all_messages();

  active_settings.mode_switch_set = delphi_mode;
  program->forward_type_references.append(forward);
  resolve_forward_pointer_types();
  EXPECT_EQ(messages.numbers_at_levels(vl_error), (std::vector<int32_t>{4042}));
  EXPECT_EQ(text_of(4042), "Type \"TFoo\" is not completely defined");
  EXPECT_EQ(program->forward_type_references.count(), 0);
}

TEST_F(TypeSectionTest, BrokenForwardListsAreInternalErrors) {
  // A kind that never goes on the list.
  start("");
  program->forward_type_references.append(longint_def);
  expect_internal_error(200811071, [] { resolve_forward_pointer_types(); });
  EXPECT_EQ(program->forward_type_references.count(), 0);

  forward_reference(pointerdef, "", "");
  expect_internal_error(200211201, [] { resolve_forward_pointer_types(); });
  EXPECT_EQ(program->forward_type_references.count(), 0);
}

TEST_F(TypeSectionTest, ASectionResolvesItsOwnListAndKeepsAnEnclosingOne) {
  // A pointer of an enclosing section whose target comes later there.
  tabstractpointerdef* outer = forward_reference(pointerdef, "Later", "");
  read_section("type A = LongInt; begin");
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(program->forward_type_references.count(), 1);
  EXPECT_EQ(program->forward_type_references.item_at(0), outer);
  EXPECT_EQ(outer->pointed_def->kind, forwarddef);

  // The enclosing section's end reports it.
  resolve_forward_pointer_types();
  EXPECT_EQ(messages.numbers_at_levels(vl_error), (std::vector<int32_t>{5009}));
}

// ---------------------------------------------------------------------------
// Properties of dispatch interfaces

// Each accessor of a dispatch-interface property is a generated private
// method "get$" or "put$" and the property's name in lower case, with the
// property's dispatch id; READONLY leaves out the setter, WRITEONLY the
// getter.
TEST_F(TypeSectionTest, DispatchInterfacePropertiesGetGeneratedAccessors) {
  tmodeswitches with_classes = default_mode;
  with_classes.include(m_class);
  read_section(
      "type TDisp = dispinterface ['{00000000-0000-0000-C000-000000000049}']\n"
      "  property Count: LongInt readonly dispid 2;\n"
      "  property Data: LongInt writeonly dispid 3;\n"
      "  property Name: LongInt dispid 4;\n"
      "end;",
      with_classes);
  ASSERT_TRUE(messages.empty()) << all_messages();
  auto* disp = static_cast<tobjectdef*>(type_named("TDISP")->type_def);
  ASSERT_EQ(disp->kind, objectdef);
  TSymtable* members = disp->member_table;
  struct tcase {
    const char* name;
    bool present;
    int32_t dispatch_id;
  };
  for (const tcase& c : {tcase{"get$count", true, 2}, tcase{"put$count", false, 0},
                         tcase{"get$data", false, 0}, tcase{"put$data", true, 3},
                         tcase{"get$name", true, 4}, tcase{"put$name", true, 4}}) {
    tsym* sym = members->find_symbol(TSymtable::make_key(c.name));
    ASSERT_EQ(sym != nullptr, c.present) << c.name;
    if (sym == nullptr) continue;
    ASSERT_EQ(sym->kind, procsym) << c.name;
    ASSERT_EQ(static_cast<tprocsym*>(sym)->overloads.count(), 1) << c.name;
    tprocdef* accessor = static_cast<tprocsym*>(sym)->overloads.item_at(0);
    EXPECT_TRUE(accessor->proc_options.contains(po_dispid)) << c.name;
    EXPECT_EQ(accessor->visibility, vis_private) << c.name;
    EXPECT_EQ(accessor->dispatch_id, c.dispatch_id) << c.name;
  }
}

// No program declares an Objective-C type on these targets: the mode
// switch that reserves its words is refused.  With the switch set directly,
// a class declared forward and completed as "objcclass" has its methods
// prepared when its declaration is complete: the category-helper entry in
// the enclosing table, the selector as assembler name, and the checks of
// the message directive (3266), of its colons (5070) and of varargs in a
// type that is not external (3178), each at its method.
TEST_F(TypeSectionTest, ACompletedObjectiveCClassHasItsMethodsPrepared) {
  tsavedglobal<tdef*> id{objc_id_def, void_pointer};
  tsavedglobal<tdef*> selector{objc_sel_def, void_pointer};
  tmodeswitches objc = default_mode;
  objc.include(m_class);
  objc.include(m_objectivec1);
  auto* forward = cobjectdef->create(ctor_def_create{}, odt_objcclass, "NSView", nullptr, false);
  forward->object_options.include(oo_is_forward);
  forward->external_name = std::make_unique<std::string>("NSView");
  TSymtable* table = program->local_symtable;
  table->add_def(forward);
  table->add_symbol(ctypesym->create(ctor_sym_create{}, "NSView", forward), false);

  read_section(
      "type NSView = objcclass\n"
      "  procedure draw; message 'draw';\n"
      "  procedure moveTo(x, y: LongInt); message 'moveTo:y:';\n"
      "  procedure resize(w: LongInt); message 'resize:by:';\n"
      "  procedure close;\n"
      "  procedure log(n: LongInt); varargs; message 'log:';\n"
      "end;\n"
      "begin",
      objc);
  std::vector<std::pair<int32_t, int32_t>> reported;  // number, line
  for (const trecordedmessage& m : messages.messages)
    if ((m.level & vl_error) != 0) reported.emplace_back(m.number, m.position.line);
  EXPECT_EQ(reported, (std::vector<std::pair<int32_t, int32_t>>{{5070, 4}, {3266, 5}, {3178, 6}}))
      << all_messages();
  EXPECT_EQ(active_scanner()->token, _BEGIN);

  auto routine = [&](const char* name) -> tprocdef* {
    auto* sym = dynamic_cast<tprocsym*>(forward->member_table->find_symbol(name));
    return sym != nullptr && sym->overloads.count() == 1 ? sym->overloads.item_at(0) : nullptr;
  };
  for (const char* name : {"DRAW", "MOVETO", "RESIZE", "CLOSE", "LOG"}) {
    SCOPED_TRACE(name);
    tprocdef* method = routine(name);
    ASSERT_NE(method, nullptr);
    auto* helper = dynamic_cast<tprocsym*>(table->find_symbol(std::string("CH$") + name));
    ASSERT_NE(helper, nullptr);
    ASSERT_EQ(helper->overloads.count(), 1);
    EXPECT_EQ(helper->overloads.item_at(0), method);
  }
  EXPECT_EQ(routine("DRAW")->assembler_name(), "\"-[NSView draw]\"");
  EXPECT_EQ(routine("MOVETO")->assembler_name(), "\"-[NSView moveTo:y:]\"");
  EXPECT_EQ(routine("CLOSE")->assembler_name(), "\"-[NSView MissingDeclaration]\"");

  // A second name for the class prepares nothing again.
  messages.clear();
  read_section("type NSAlias = NSView; begin", objc);
  EXPECT_TRUE(messages.empty()) << all_messages();
  EXPECT_EQ(static_cast<tprocsym*>(table->find_symbol("CH$DRAW"))->overloads.count(), 1);
}

}  // namespace
