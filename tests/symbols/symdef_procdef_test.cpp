// Routine definitions: full names of messages, default and explicit
// assembler names, copies, the implementation-data guards and entry 43
// through a unit file.

#include "symbols/symdef_procdef.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ccrc.h"
#include "base/comphook.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

#include "tests/support/string_lists.h"
#include "tests/symbols/routine_unit_fixture.h"

namespace {

// The same unit, with routine definitions.
class SymdefProcdefTest : public RoutineUnitTest {
protected:
  // Override of a fixture hook. new_routine creates its symbols through cprocsym and its
  // definitions as tprocdef, so both units must be set up before a test body runs.
  void init_more_units() override {
    init_symsym();
    init_symdef_procdef();
  }

  // A routine of the unit with its own routine symbol.
  tprocdef* new_routine(TSymtable* table, std::string_view name,
                        const std::vector<param_spec>& params, tdef* result = nullptr,
                        tproctypeoption kind = potype_procedure, uint8_t level = 2) {
    // Symbol and definition are linked in both directions: overloads leads from the symbol to the
    // definition, and proc_sym leads back. Both objects go into the same table, which for a nested
    // routine is the local table of the outer one.
    tprocsym* sym = cprocsym->create(ctor_sym_create{}, name);
    table->add_symbol(sym, false);
    // The level is handed on to the routine's own local table. Routines directly in the unit use 2
    // here, and a routine inside one of them is made with 3.
    auto* def = new tprocdef(level, false);
    table->add_def(def);
    sym->overloads.append(def);
    def->proc_sym = sym;
    def->proc_type = kind;
    // Without a result type, return_def stays as the constructor left it, and the full name then
    // shows no type after the parameters.
    if (result != nullptr) def->return_def = result;
    add_params(def, params);
    return def;
  }
};

// ---------------------------------------------------------------------------
// Full names

TEST_F(SymdefProcdefTest, FullNamesOfRoutineKinds) {
  const tprocnameoptions with_kind{pno_proctypeoption};
  // The function flag gives the routine a LongInt result whatever its kind: the constructor row
  // sets it and still expects no result in the text. Leaving out pno_proctypeoption drops the
  // words procedure and function, while destructor and operator are still printed. The Static
  // suffix is expected for the plain procedure but not for the class destructor, though both have
  // po_staticmethod. An operator name that is not known loses its name and its parameter list,
  // which leaves ":LongInt;".
  struct name_case {
    const char* what;
    const char* name;
    tproctypeoption kind;
    bool function;
    tprocoptions options;
    tproccalloption convention;
    tprocnameoptions name_options;
    const char* expected;
  } cases[] = {
      {"function", "Foo", potype_function, true, {}, pocall_none, with_kind,
       "function Foo(LongInt):LongInt;"},
      {"procedure", "Bar", potype_procedure, false, {}, pocall_none, with_kind,
       "procedure Bar(LongInt);"},
      {"without kind", "Foo", potype_function, true, {}, pocall_none, {},
       "Foo(LongInt):LongInt;"},
      {"no params", "Foo", potype_function, true, {}, pocall_none, {pno_noparams},
       "Foo:LongInt;"},
      {"constructor has no result", "Init", potype_constructor, true, {}, pocall_none,
       with_kind, "constructor Init(LongInt);"},
      {"class destructor", "Done", potype_class_destructor, false, {po_classmethod,
       po_staticmethod}, pocall_none, with_kind, "class destructor Done(LongInt);"},
      {"class marker suppressed", "Done", potype_destructor, false, {po_classmethod},
       pocall_none, {pno_noclassmarker}, "destructor Done(LongInt);"},
      {"static, far, convention", "Foo", potype_procedure, false,
       {po_staticmethod, po_far, po_hascallingconvention}, pocall_cdecl, {},
       "Foo(LongInt); far; CDecl; Static;"},
      {"block", "Foo", potype_procedure, false, {po_is_block}, pocall_none, {},
       "Foo(LongInt) is block;"},
      {"anonymous", "$Anon", potype_function, true, {po_anonymous, po_is_block},
       pocall_none, with_kind, "anonymous function(LongInt):LongInt;"},
      {"leading dollar", "$Hidden", potype_procedure, false, {}, pocall_none,
       {pno_noleadingdollar}, "Hidden(LongInt);"},
      {"operator", "$plus", potype_operator, true, {}, pocall_none, {},
       "operator +(LongInt):LongInt;"},
      {"operator assign", "$assign", potype_operator, true, {}, pocall_none, {},
       "operator :=(LongInt):LongInt;"},
      {"unknown operator", "$frobnicate", potype_operator, true, {}, pocall_none, {},
       ":LongInt;"},
  };
  // Several rows use the name Foo, so the unit collects more than one symbol of that name. This
  // does no harm because each definition is reached through def and not by looking its name up.
  for (const name_case& c : cases) {
    tprocdef* def = new_routine(unit, c.name, {{"A", vs_value, longint_type}},
                                c.function ? longint_type : nullptr, c.kind);
    // The whole option set is replaced, so a row states exactly the options its text is built
    // from, with nothing left over from the constructor.
    def->proc_options = c.options;
    def->calling_convention = c.convention;
    EXPECT_EQ(def->full_name_with(c.name_options), c.expected) << c.what;
  }
}

TEST_F(SymdefProcdefTest, NestedRoutinesAndDisplayNames) {
  tprocdef* outer = new_routine(unit, "Outer", {});
  // The nested routine is added to the outer routine's local table and not to the unit, with a
  // level one higher than the outer routine's 2.
  auto* locals = outer->local_symtable;
  tprocdef* inner =
      new_routine(locals, "Inner", {{"A", vs_var, byte_type}}, nullptr, potype_procedure, 3);
  EXPECT_EQ(inner->full_name(false), "Inner(var Byte) is nested;");
  // The display name carries the same text as the full name, including the "is nested" suffix.
  EXPECT_EQ(inner->display_name(), inner->full_name(false));
  EXPECT_FALSE(inner->is_method_pointer());
  EXPECT_TRUE(outer->is_address_only());
  // A nested routine is a plain code address only without nested routine
  // variables.
  EXPECT_TRUE(inner->is_address_only());
  const tsettings saved = active_settings;
  // The answer is worked out from the current mode switches at the time of the call, so the same
  // definition changes from true to false without being touched itself.
  active_settings.mode_switch_set.include(m_nested_procvars);
  EXPECT_FALSE(inner->is_address_only());
  // The settings are global and have to be put back by hand. A failed EXPECT does not leave the
  // test, so this line is still reached after one.
  active_settings = saved;
}

TEST_F(SymdefProcdefTest, ACompilerRoutineWithoutItsBuiltinIsAnInternalError) {
  tprocdef* def = new_routine(unit, "zek_helper", {});
  // A new routine has 0xFFFF as its ext_number, and with that value the name is built as usual
  // although po_compilerproc is set. Giving it the number 7 is what turns the same call into an
  // internal error.
  def->proc_options.include(po_compilerproc);
  EXPECT_EQ(def->full_name(false), "zek_helper;");
  def->ext_number = 7;
  expect_internal_error(2016060305, [&] { def->full_name(false); });
}

// ---------------------------------------------------------------------------
// Assembler names

TEST_F(SymdefProcdefTest, AssemblerNames) {
  tprocdef* def = new_routine(unit, "Foo", {{"A", vs_value, longint_type}}, longint_type,
                              potype_function);
  const std::string name = def->assembler_name();
  // The parts are the unit name, the separator _$$_, the routine name in upper case, $ and the
  // type for the parameter, and $$ and the type for the result.
  EXPECT_EQ(name, "MYUNIT_$$_FOO$LONGINT$$LONGINT");
  EXPECT_TRUE(def->is_known_by_name(name));
  // The comparison is made against the assembler name and the alias list. The Pascal name in lower
  // case is neither of them, whereas foo_alias counts as soon as it is appended.
  EXPECT_FALSE(def->is_known_by_name("foo"));
  def->alias_names.append_string("foo_alias");
  EXPECT_TRUE(def->is_known_by_name("foo_alias"));
  EXPECT_EQ(def->full_name_with({pno_mangledname}),
            "Foo(LongInt):LongInt; -- mangled name: " + name);

  tprocdef* op = new_routine(unit, "$plus", {{"A", vs_value, longint_type}}, longint_type,
                             potype_operator);
  // A compiler-made name keeps its letter case.
  EXPECT_EQ(op->assembler_name(), "MYUNIT_$$_$plus$LONGINT$$LONGINT");
}

TEST_F(SymdefProcdefTest, SettingTheAssemblerNameTwice) {
  tprocdef* def = new_routine(unit, "Foo", {});
  // An explicit name takes the place of the built one and is recorded by po_has_mangledname. From
  // then on a second call is refused with an internal error.
  def->set_assembler_name("first");
  EXPECT_TRUE(def->proc_options.contains(po_has_mangledname));
  EXPECT_EQ(def->assembler_name(), "first");
  expect_internal_error(200411171, [&] { def->set_assembler_name("second"); });

  const tsettings saved = active_settings;
  // Two conditions together allow a name to be replaced: the m_mac mode and a routine that may
  // become external. With the mode alone the second call still fails, and only after
  // set_may_become_external does "third" take the place of the earlier name.
  active_settings.mode_switch_set.include(m_mac);
  expect_internal_error(200411171, [&] { def->set_assembler_name("second"); });
  def->set_may_become_external(true);
  def->set_assembler_name("third");
  EXPECT_EQ(def->assembler_name(), "third");
  active_settings = saved;
}

TEST_F(SymdefProcdefTest, HidingRenamesTheSymbol) {
  tprocdef* def = new_routine(unit, "Foo", {});
  // Hiding changes the symbol and not the definition: Foo becomes $foo, with a dollar in front and
  // its letters in lower case.
  def->hide_symbol();
  EXPECT_EQ(def->proc_sym->real_name, "$foo");
}

// ---------------------------------------------------------------------------
// Implementation data

TEST_F(SymdefProcdefTest, NewRoutinesStartForward) {
  // Built directly, without a table or a symbol, so the values checked below come from the
  // constructor alone. The level 3 must turn up again in the local table.
  tprocdef def(3, false);
  EXPECT_TRUE(def.is_forward());
  EXPECT_FALSE(def.may_become_external());
  EXPECT_FALSE(def.has_forward_declaration());
  // 0xFFFF is the value ext_number has until a number is given, so it must not be used as a real
  // one.
  EXPECT_EQ(def.ext_number, 0xFFFF);
  ASSERT_NE(def.local_symtable, nullptr);
  EXPECT_EQ(def.local_symtable->symtable_level, 3);
  EXPECT_EQ(def.own_symtable(gs_local), def.local_symtable);
  EXPECT_EQ(def.own_symtable(gs_para), def.para_symtable);
  // Making the routine external does two things at once: it ends the forward state and adds
  // po_external to the options.
  def.make_external();
  EXPECT_FALSE(def.is_forward());
  EXPECT_TRUE(def.proc_options.contains(po_external));
  // The first call creates the token buffer. A second call would have to replace it, and is an
  // internal error instead.
  def.create_generic_decl_token_buffer();
  expect_internal_error(2015061901, [&] { def.create_generic_decl_token_buffer(); });
  // This routine was given no parameters, so there is no parent frame parameter to return, and the
  // request is an internal error rather than a null result.
  expect_internal_error(200309281, [&] { def.parent_frame_param(); });
}

TEST_F(SymdefProcdefTest, CapturedSymbolsAreListedOnce) {
  tprocdef def(2, false);
  // The list is made when the first symbol is added; until then the result is null and not an
  // empty list.
  EXPECT_EQ(def.captured_syms(), nullptr);
  tsym* a = new_const("A", constord, 1, longint_type);
  tsym* b = new_const("B", constord, 2, longint_type);
  // An entry is identified by symbol and type together. A with LongInt is added twice and counts
  // once, A with Byte is a second entry, and B with LongInt a third, which gives the 3 below. The
  // position is the same in all four calls, so it plays no part in the result.
  def.add_captured_symbol(a, longint_type, tfileposinfo{});
  def.add_captured_symbol(a, longint_type, tfileposinfo{});
  def.add_captured_symbol(a, byte_type, tfileposinfo{});
  def.add_captured_symbol(b, longint_type, tfileposinfo{});
  ASSERT_NE(def.captured_syms(), nullptr);
  EXPECT_EQ(def.captured_syms()->size(), 3u);
}

TEST_F(SymdefProcdefTest, GuardsWithoutImplementationData) {
  tprocdef def(2, false);
  // This brings the routine into the state of one loaded from a unit file, where impl_data is null
  // as well.
  def.impl_data.reset();
  // Each getter and setter has a code of its own, so a wrong code shows which guard answered. The
  // setters can be given null because the guard must fire before the argument matters. A new
  // accessor that needs the implementation data should get a row here.
  const struct {
    int32_t code;
    std::function<void()> call;
  } cases[] = {
      {2014010301, [&] { def.result_name(); }},
      {2014010302, [&] { def.set_result_name(nullptr); }},
      {2014010303, [&] { def.frame_struct_init_tree(); }},
      {2014010306, [&] { def.set_frame_struct_init_tree(nullptr); }},
      {2014010304, [&] { def.frame_struct_var(); }},
      {2014010319, [&] { def.set_frame_struct_var(nullptr); }},
      {2014010305, [&] { def.frame_struct_pointer_type(); }},
      {2014010320, [&] { def.set_frame_struct_pointer_type(nullptr); }},
      {2014010307, [&] { def.code_end(); }},
      {2014010309, [&] { def.set_code_end_item(nullptr); }},
      {2014010308, [&] { def.code_start(); }},
      {2014010318, [&] { def.set_code_start_item(nullptr); }},
      {2014010310, [&] { def.synthetic_data(); }},
      {2014010311, [&] { def.set_synthetic_data(nullptr); }},
      {2016121704, [&] { def.personality(); }},
      {2016121705, [&] { def.set_personality(nullptr); }},
      {2014010312, [&] { def.is_forward(); }},
      {2014010315, [&] { def.set_forward(true); }},
      {2014010313, [&] { def.has_forward_declaration(); }},
      {2014010316, [&] { def.set_has_forward_declaration(true); }},
      {2014010314, [&] { def.may_become_external(); }},
      {2014010317, [&] { def.set_may_become_external(true); }},
      {2020062101, [&] { def.set_parent_frame_use_known(true); }},
      {2022020502, [&] { def.set_captures_converted(true); }},
      {2022020503, [&] { def.set_has_capturer(true); }},
      {2021052601, [&] { def.add_captured_symbol(nullptr, nullptr, tfileposinfo{}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    expect_internal_error(c.code, c.call);
  }
  // These getters do not fail without the data but fall back to a fixed answer: true for the
  // parent frame question, false for the two capture flags and null for the list. Their setters
  // are in the table above, since they have nowhere to store a value.
  EXPECT_TRUE(def.parent_frame_use_known());
  EXPECT_FALSE(def.captures_converted());
  EXPECT_FALSE(def.has_capturer());
  EXPECT_EQ(def.captured_syms(), nullptr);
}

// ---------------------------------------------------------------------------
// Copies

TEST_F(SymdefProcdefTest, CopiesKeepIdentityDataButNotTheSymbol) {
  tprocdef* def = new_routine(unit, "Foo", {{"A", vs_value, longint_type}}, longint_type,
                              potype_function);
  def->proc_options.include(po_msgstr);
  def->message_info.text = std::make_unique<std::string>("click");
  def->dispatch_id = 12;
  def->sym_options.include(sp_hint_deprecated);
  def->deprecation_message = std::make_unique<std::string>("old");
  def->import_dll = std::make_unique<std::string>("lib");
  def->import_number = 5;
  def->ext_number = 9;
  def->visibility = vis_private;
  def->alias_names.append_string("alias");
  // The result symbol is one of the routine's own parameters, so a copy has to find the matching
  // symbol in its own table instead of sharing this pointer.
  def->result_sym = def->para_list->item_at(0);
  def->set_result_name(std::make_unique<std::string>("R"));

  // The modes differ in two things here: pc_normal takes over the aliases and the result symbol,
  // the other two take neither. keeps_aliases therefore decides both checks.
  const struct {
    tproccopytyp mode;
    bool keeps_aliases;
  } modes[] = {{pc_normal, true}, {pc_normal_no_hidden, false}, {pc_bareproc, false}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    // The copy is put into no table, so the unique_ptr has to free it at the end of each round.
    std::unique_ptr<tprocdef> copy(
        static_cast<tprocdef*>(def->copy_as_kind(procdef, m.mode, "", false)));
    EXPECT_EQ(copy->proc_sym, nullptr);
    EXPECT_EQ(*copy->message_info.text, "click");
    // The text is equal but stored in a string of its own, so the copy and the original can be
    // freed in either order.
    EXPECT_NE(copy->message_info.text.get(), def->message_info.text.get());
    EXPECT_EQ(copy->dispatch_id, 12);
    EXPECT_TRUE(copy->sym_options.contains(sp_hint_deprecated));
    EXPECT_EQ(*copy->deprecation_message, "old");
    EXPECT_EQ(*copy->import_dll, "lib");
    EXPECT_EQ(copy->import_number, 5);
    // The import number 5 is copied but the ext_number 9 is not: the copy starts again at 0xFFFF,
    // like a new routine.
    EXPECT_EQ(copy->ext_number, 0xFFFF);
    EXPECT_EQ(copy->visibility, vis_private);
    EXPECT_TRUE(copy->is_forward());
    // Here a copy differs from a newly made routine, which answers false to the same question.
    EXPECT_TRUE(copy->may_become_external());
    EXPECT_EQ(*copy->result_name(), "R");
    EXPECT_EQ(copy->alias_names.locate_string("alias") != nullptr, m.keeps_aliases);
    if (m.keeps_aliases) {
      ASSERT_NE(copy->result_sym, nullptr);
      // The owner proves that the symbol is the copy's own A and not the original's, which has the
      // same name.
      EXPECT_EQ(copy->result_sym->owner, copy->para_symtable);
      EXPECT_EQ(copy->result_sym->real_name, "A");
    } else {
      EXPECT_EQ(copy->result_sym, nullptr);
    }
    EXPECT_EQ(copy->para_list->count(), 1);
  }
}

TEST_F(SymdefProcdefTest, AResultSymbolOutsideTheRoutineCannotBeCopied) {
  tprocdef* def = new_routine(unit, "Foo", {}, longint_type, potype_function);
  // This constant is in neither the parameter table nor the local table of the routine, so a copy
  // has no symbol of its own to put in its place.
  def->result_sym = new_const("Elsewhere", constord, 1, longint_type);
  expect_internal_error(2011040605, [&] {
    std::unique_ptr<tabstractprocdef> copy(def->copy_as_kind(procdef, pc_normal, "", false));
  });
}

TEST_F(SymdefProcdefTest, ResultSymbols) {
  tprocdef* proc = new_routine(unit, "P", {});
  tsym* sym = nullptr;
  tdef* type = nullptr;
  // A routine without a result symbol answers false, and callers must test that before they use
  // sym and type.
  EXPECT_FALSE(proc->result_symbol(sym, type));
  tprocdef* func = new_routine(unit, "F", {{"Res", vs_value, longint_type}}, longint_type,
                               potype_function);
  // With a result symbol set, the call hands back that very symbol and LongInt as its type. The
  // safecall variant stays false for the same routine.
  func->result_sym = func->para_list->item_at(0);
  EXPECT_TRUE(func->result_symbol(sym, type));
  EXPECT_EQ(sym, func->result_sym);
  EXPECT_EQ(type, longint_type);
  EXPECT_FALSE(func->safecall_result_symbol(sym, type));
}

// ---------------------------------------------------------------------------
// Entry 43

TEST_F(SymdefProcdefTest, RoutinesRoundTripThroughEntry43) {
  auto* written = keep(new tglobalsymtable("Written", module->unit_index));
  // The written table takes the fixture unit's place as the interface.
  module->global_symtable->release();
  // share gives the module a reference of its own, in place of the one released just before.
  module->global_symtable = written->share();
  void_def = corddef->create(ctor_def_create{}, uvoid, constexpr_from_int64(0),
                             constexpr_from_int64(0), false);
  // Void and LongInt are put into the written table itself, so the file holds these types along
  // with the routines.
  written->add_def(void_def);
  tdef* longint = new_ord(written, "LongInt", s32bit, -2147483648LL, 2147483647LL);

  tprocdef* def = new_routine(written, "Foo", {{"A", vs_const, longint}}, longint,
                              potype_function);
  def->set_assembler_name("foo_asm");
  def->alias_names.append_string("A1");
  def->alias_names.append_string("B2");
  // Each optional value is set together with its option: po_msgint with the number,
  // po_has_importname with the import name, and sp_has_deprecated_msg with the message.
  def->proc_options.include(po_msgint);
  def->message_info.number = 77;
  def->proc_options.include(po_has_importname);
  def->import_name = std::make_unique<std::string>("imported");
  def->sym_options.include(sp_has_deprecated_msg);
  def->deprecation_message = std::make_unique<std::string>("use Bar");
  def->visibility = vis_protected;
  def->ext_number = 3;
  def->import_number = 4;
  def->decl_position.line = 42;
  def->create_generic_decl_token_buffer();
  // The 600 bytes run through the alphabet again and again, so the last one, at index 599, is a b
  // because 599 is 23 times 26 plus 1. A piece that is lost, repeated or shifted by, say, 256
  // bytes changes the letters and fails the comparison, which a buffer of equal bytes would not
  // show.
  std::string tokens(600, 'x');
  for (std::size_t i = 0; i < tokens.size(); ++i) tokens[i] = static_cast<char>('a' + i % 26);
  def->generic_decl_tokens->write_bytes(tokens.data(), static_cast<int32_t>(tokens.size()));

  // A generic routine keeps its local table.
  tprocdef* generic = new_routine(written, "Gen", {});
  // This option makes the difference to Foo, whose local table is gone after loading. The constant
  // gives the kept table something to be found by.
  generic->def_options.include(df_generic);
  generic->local_symtable->add_symbol(
      cconstsym->create(ctor_sym_create_ordinal{}, "Local", constord, constexpr_from_int64(5),
                        longint),
      false);

  // The order matters: the contents are registered first, then the references are encoded, and
  // then the table is written, because the file receives the references in their encoded form.
  written->register_contents();
  written->encode_references();
  written->encode_implementation_references();
  {
    // The block closes and destroys the writer before the same path is opened for reading.
    Tcompilerppufile file(path("routines"));
    ASSERT_TRUE(file.create_for_writing());
    written->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
  }
  auto* read = keep(new tglobalsymtable("Read", module->unit_index));
  Tcompilerppufile file(path("routines"));
  ASSERT_TRUE(file.open_for_reading());
  read->load_from_unit_file(file);
  ASSERT_FALSE(file.error);
  EXPECT_TRUE(internal_errors.empty());

  // The lookup uses the name in upper case, although the symbol was created as Foo.
  auto* sym = dynamic_cast<tprocsym*>(read->find_symbol("FOO"));
  ASSERT_NE(sym, nullptr);
  ASSERT_EQ(sym->overloads.count(), 1);
  tprocdef* loaded = sym->overloads.item_at(0);
  EXPECT_NE(loaded, def);
  EXPECT_EQ(loaded->proc_sym, sym);
  EXPECT_EQ(loaded->assembler_name(), "foo_asm");
  EXPECT_EQ(loaded->ext_number, 3);
  EXPECT_EQ(loaded->import_number, 4);
  EXPECT_EQ(loaded->visibility, vis_protected);
  EXPECT_EQ(loaded->message_info.number, 77);
  ASSERT_NE(loaded->import_name, nullptr);
  EXPECT_EQ(*loaded->import_name, "imported");
  ASSERT_NE(loaded->deprecation_message, nullptr);
  EXPECT_EQ(*loaded->deprecation_message, "use Bar");
  EXPECT_EQ(loaded->decl_position.line, 42);
  // The aliases come back in reverse order.
  EXPECT_EQ(strings_of(loaded->alias_names), (std::vector<std::string>{"B2", "A1"}));
  ASSERT_NE(loaded->generic_decl_tokens, nullptr);
  // The string is sized from the loaded buffer, so a wrong length also fails the comparison. The
  // position is set to 0 first, because reading starts from wherever the buffer stands.
  std::string loaded_tokens(loaded->generic_decl_tokens->byte_size(), '\0');
  loaded->generic_decl_tokens->set_position(0);
  loaded->generic_decl_tokens->read_bytes(loaded_tokens.data(),
                                          static_cast<int32_t>(loaded_tokens.size()));
  EXPECT_EQ(loaded_tokens, tokens);
  EXPECT_EQ(loaded->para_list->count(), 1);
  EXPECT_EQ(loaded->para_symtable->def_owner, loaded);
  EXPECT_EQ(loaded->full_name_with({pno_proctypeoption}), "function Foo(const LongInt):LongInt;");
  // A loaded routine has no implementation data.
  EXPECT_EQ(loaded->impl_data, nullptr);
  EXPECT_EQ(loaded->local_symtable, nullptr);
  EXPECT_TRUE(loaded->parent_frame_use_known());
  // The guard and its code are the same as for a routine whose implementation data was dropped by
  // hand.
  expect_internal_error(2014010312, [&] { loaded->is_forward(); });

  auto* generic_sym = dynamic_cast<tprocsym*>(read->find_symbol("GEN"));
  ASSERT_NE(generic_sym, nullptr);
  ASSERT_EQ(generic_sym->overloads.count(), 1);
  tprocdef* loaded_generic = generic_sym->overloads.item_at(0);
  ASSERT_NE(loaded_generic->local_symtable, nullptr);
  EXPECT_NE(loaded_generic->local_symtable->find_symbol("LOCAL"), nullptr);
  EXPECT_EQ(loaded_generic->own_symtable(gs_local), loaded_generic->local_symtable);
}

TEST_F(SymdefProcdefTest, ImplementationDataStaysOutOfTheChecksums) {
  tprocdef* def = new_routine(unit, "Foo", {{"A", vs_value, longint_type}});
  def->encode_references();
  // Each call writes the file anew and returns the checksum after it has been finished. EXPECT is
  // used because a failing ASSERT returns without a value, which a lambda with a result does not
  // allow.
  auto crc = [&] {
    Tcompilerppufile file(path("crc"));
    EXPECT_TRUE(file.create_for_writing());
    def->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
    return file.crc;
  };
  // The changes add up; each is checked against the checksum before it.
  const uint32_t plain = crc();
  // Aliases and the empty-body mark may change without a new checksum, so units that depend on
  // this one would see no difference.
  def->alias_names.append_string("alias");
  EXPECT_EQ(crc(), plain);
  def->set_has_empty_body(true);
  EXPECT_EQ(crc(), plain);
  def->import_number = 3;
  const uint32_t imported = crc();
  EXPECT_NE(imported, plain);
  // The import number has already moved the checksum away from plain, so the effect of the
  // visibility shows only against imported.
  def->visibility = vis_private;
  EXPECT_NE(crc(), imported);
}

TEST_F(SymdefProcdefTest, MoreThan255AliasesCannotBeWritten) {
  tprocdef* def = new_routine(unit, "Foo", {});
  // The names run from alias0 to alias255, which makes 256 different ones, one more than the
  // largest count that fits in a byte.
  for (int i = 0; i < 256; ++i) def->alias_names.append_string("alias" + std::to_string(i));
  Tcompilerppufile file(path("aliases"));
  ASSERT_TRUE(file.create_for_writing());
  expect_internal_error(200711021, [&] { def->write_to_unit_file(file); });
}

}  // namespace
