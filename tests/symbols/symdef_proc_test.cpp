// Routine signatures and routine-variable types: the parameter texts of
// messages, the hashed parameter suffix of assembler names, copies, shared
// routine-variable types, sizes and entry 51 through a unit file.

#include "symbols/symdef_proc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

#include "tests/symbols/routine_unit_fixture.h"

namespace {

// The class adds no members. It gives these tests a suite name of their own, while the unit, the
// module, the message log and helpers such as new_procvar and new_ord come from RoutineUnitTest.
class SymdefProcTest : public RoutineUnitTest {};

// ---------------------------------------------------------------------------
// Parameter lists and their texts

TEST_F(SymdefProcTest, RebuildSortsByNumberAndCounts) {
  tprocvardef* def = cprocvardef->create(ctor_def_create{}, 2, false);
  unit->add_def(def);
  tconstsym* one = new_const("One", constord, 1, longint_type);
  // Entered out of order: the list follows the parameter numbers.
  const struct {
    const char* name;
    uint16_t number;
    bool hidden;
    tsym* default_value;
  } entered[] = {{"C", 3, false, one}, {"A", 1, false, nullptr}, {"H", 2, true, nullptr}};
  for (const auto& e : entered) {
    tvaroptions options;
    if (e.hidden) options.include(vo_is_hidden_para);
    tparavarsym* sym =
        cparavarsym->create(ctor_sym_create{}, e.name, e.number, vs_value, longint_type, options);
    sym->default_value = e.default_value;
    def->para_symtable->add_symbol(sym, false);
  }
  // Adding symbols to the parameter table is followed by an explicit rebuild, which sorts by
  // number and refreshes both counts. A hidden parameter counts in neither: A and C give a maximum
  // of 2, and C's default value lowers the minimum to 1.
  def->rebuild_param_list();
  ASSERT_EQ(def->para_list->count(), 3);
  EXPECT_EQ(def->para_list->item_at(0)->real_name, "A");
  EXPECT_EQ(def->para_list->item_at(1)->real_name, "H");
  EXPECT_EQ(def->para_list->item_at(2)->real_name, "C");
  EXPECT_EQ(def->max_param_count, 2);
  EXPECT_EQ(def->min_param_count, 1);
}

TEST_F(SymdefProcTest, ParameterTextsForMessages) {
  tconstsym* seven = new_const("Seven", constord, -7, longint_type);
  tconstsym* yes = new_const("Yes", constord, 1, boolean_type);
  tconstsym* nothing = new_const("Nothing", constnil, 0, nullptr);
  // The text holds a zero byte and a line break. It is passed with sizeof because a string_view
  // made from a bare pointer would end at the zero after one character. In the expected text both
  // bytes show as dots: a.b.c.
  const char with_zero[] = {'a', '\0', 'b', '\n', 'c'};
  auto* text = cconstsym->create(ctor_sym_create_text{}, "Txt", conststring,
                                 std::string_view(with_zero, sizeof with_zero), byte_type);
  unit->add_symbol(text, false);
  struct text_case {
    const char* label;
    std::vector<param_spec> params;
    bool varargs;
    tprocnameoptions options;
    const char* expected;
  };
  // The brackets appear when at least one parameter is shown, so a list with nothing but hidden
  // ones gives the same text as an empty list. The VarArgs mark follows with its semicolon in
  // either case. A default is written between backquotes and takes its form from the constant: 1
  // of a boolean type reads TRUE, and a nil constant reads nil even for a LongInt parameter.
  const std::vector<text_case> cases = {
      {"no parameters", {}, false, {}, ""},
      {"no parameters, varargs", {}, true, {}, ";VarArgs"},
      {"one", {{"A", vs_value, longint_type}}, false, {}, "(LongInt)"},
      {"modes",
       {{"A", vs_const, longint_type},
        {"B", vs_var, byte_type},
        {"C", vs_out, byte_type},
        {"D", vs_constref, byte_type},
        {"E", vs_value, byte_type}},
       false,
       {},
       "(const LongInt;var Byte;out Byte;constref Byte;Byte)"},
      {"hidden left out", {{"H", vs_value, longint_type, true}, {"A", vs_value, byte_type}},
       false, {}, "(Byte)"},
      {"hidden shown",
       {{"H", vs_var, longint_type, true}, {"A", vs_value, byte_type}},
       false,
       {pno_showhidden},
       "(<var LongInt>;Byte)"},
      {"only hidden, varargs", {{"H", vs_value, longint_type, true}}, true, {}, ";VarArgs"},
      {"names and univ",
       {{"Count", vs_const, longint_type, false, nullptr, true}},
       false,
       {pno_paranames},
       "(const Count:univ LongInt)"},
      {"defaults",
       {{"A", vs_value, longint_type, false, seven},
        {"B", vs_value, boolean_type, false, yes},
        {"C", vs_value, longint_type, false, nothing},
        {"D", vs_value, byte_type, false, text}},
       true,
       {},
       "(LongInt=`-7`;Boolean=`TRUE`;LongInt=`nil`;Byte=`a.b.c`);VarArgs"},
  };
  // A fresh type is built for every row, so options set for one row cannot leak into the next.
  for (const text_case& c : cases) {
    tprocvardef* def = new_procvar(c.params);
    if (c.varargs) def->proc_options.include(po_varargs);
    EXPECT_EQ(def->param_list_text(c.options), c.expected) << c.label;
  }
}

TEST_F(SymdefProcTest, ADefaultWithoutValueIsAnInternalError) {
  // A constant can exist as a symbol before it has a value, and attaching it as a default is
  // accepted. The error is raised when the text is asked for, which is why just that call stands
  // inside the lambda.
  auto* unknown = cconstsym->create(ctor_sym_create_unknown_value{}, "T", longint_type);
  unit->add_symbol(unknown, false);
  tprocvardef* def = new_procvar({{"A", vs_value, longint_type, false, unknown}});
  expect_internal_error(2019050704, [&] { def->param_list_text({}); });
}

TEST_F(SymdefProcTest, DisplayNamesOfRoutineVariableTypes) {
  struct name_case {
    const char* label;
    bool function;
    tprocoptions options;
    uint8_t level;
    tproccalloption convention;
    const char* expected;
  };
  // The wording in front depends on the options: class method, address only and block each replace
  // the usual "procedure variable type of". Level 2 is an ordinary signature, while level 3 adds
  // "is nested". The calling convention closes the text after a semicolon, and pocall_none leaves
  // nothing behind that semicolon.
  const std::vector<name_case> cases = {
      {"function", true, {}, 2, pocall_none,
       "<procedure variable type of function(LongInt):LongInt;>"},
      {"procedure, cdecl", false, {}, 2, pocall_cdecl,
       "<procedure variable type of procedure(LongInt);CDecl>"},
      {"method pointer", false, {po_methodpointer}, 2, pocall_register,
       "<procedure variable type of procedure(LongInt) of object;Register>"},
      {"class method", true, {po_classmethod, po_methodpointer}, 2, pocall_none,
       "<class method type of function(LongInt):LongInt of object;>"},
      {"address only", false, {po_addressonly}, 2, pocall_stdcall,
       "<address of procedure(LongInt);StdCall>"},
      {"nested, far", false, {po_far}, 3, pocall_vectorcall,
       "<procedure variable type of procedure(LongInt) is nested;far;VectorCall>"},
      {"block", false, {po_is_block}, 2, pocall_none, "<reference to procedure(LongInt);>"},
  };
  for (const name_case& c : cases) {
    tprocvardef* def = new_procvar({{"A", vs_value, longint_type}},
                                   c.function ? longint_type : nullptr, c.level);
    // Assignment replaces whatever options creation gave the type, so the name depends on the row
    // alone.
    def->proc_options = c.options;
    def->calling_convention = c.convention;
    EXPECT_EQ(def->display_name(), c.expected) << c.label;
  }
}

// ---------------------------------------------------------------------------
// The parameter suffix of assembler names

// A type whose type symbol's key has the given length.
TEST_F(SymdefProcTest, MangledSuffixIsHashedAtItsThresholds) {
  // The name consists of capital T's, so the symbol's key, which is in capitals, is the same text
  // and has exactly the requested length. The range 0 to 255 plays no part in the suffix.
  auto type_of_length = [&](int32_t length) {
    return new_ord(unit, std::string(static_cast<std::size_t>(length), 'T'), u8bit, 0, 255);
  };
  // Rebuilds the expected hash independently of the definition. The pieces go into one running
  // FNV-1a value, so the result equals the hash of their concatenation; their order matters, but
  // the places where they are split do not.
  auto hashed = [](const std::vector<std::string>& texts) {
    uint64_t hash = fnv1a64_initial();
    for (const std::string& t : texts)
      hash = fnv1a64_update(hash, t.data(), static_cast<int32_t>(t.size()));
    return "$h" + hash_to_name_chars(hash);
  };
  const std::string t11(11, 'T'), t12(12, 'T'), t63(63, 'T'), t64(64, 'T');
  tdef* type11 = type_of_length(11);
  tdef* type12 = type_of_length(12);
  tdef* type63 = type_of_length(63);
  tdef* type64 = type_of_length(64);
  struct suffix_case {
    const char* label;
    tdef* param;
    int32_t prefix_length;
    std::string expected;
  };
  // Two limits meet here, and the leading "$" counts towards the suffix length. From 13 characters
  // on, the suffix is hashed once prefix and suffix together pass 100: 87 + 13 = 100 stays
  // readable, 88 + 13 = 101 does not. Above 64 characters it is hashed even with an empty prefix.
  // A suffix of 12 stays readable behind a prefix of 1000.
  const std::vector<suffix_case> cases = {
      {"12 characters, long prefix", type11, 1000, "$" + t11},
      {"13 characters, name of 100", type12, 87, "$" + t12},
      {"13 characters, name of 101", type12, 88, hashed({t12})},
      {"64 characters", type63, 0, "$" + t63},
      {"65 characters", type64, 0, hashed({t64})},
  };
  for (const suffix_case& c : cases) {
    tprocvardef* def = new_procvar({{"A", vs_value, c.param}});
    EXPECT_EQ(def->mangled_param_suffix(c.prefix_length), c.expected) << c.label;
  }

  // Hidden parameters are left out; the result's text is hashed with its
  // "$$", the parameters without their "$".
  tprocvardef* function = new_procvar(
      {{"H", vs_value, type64, true}, {"A", vs_value, type12}, {"B", vs_value, type11}}, type63);
  // Written out, the suffix would have 13 + 12 + 65 = 90 characters, above the limit of 64, so it
  // is hashed in the order parameters first, result last.
  EXPECT_EQ(function->mangled_param_suffix(0), hashed({t12, t11, "$$" + t63}));
  tprocvardef* short_function = new_procvar({{"H", vs_value, type64, true}}, byte_type);
  // The hidden parameter's key of 64 characters would have forced a hash had it been counted.
  // Without it just the result is left, and its six characters stay readable.
  EXPECT_EQ(short_function->mangled_param_suffix(0), "$$BYTE");

  // A parameter with no type has no key to contribute, so asking for the suffix is an internal
  // error instead of a name with a gap in it.
  tprocvardef* untyped = new_procvar({{"A", vs_value, nullptr}});
  expect_internal_error(2025122401, [&] { untyped->mangled_param_suffix(0); });
}

TEST_F(SymdefProcTest, MangleTextsOfRoutineVariableTypes) {
  // Plain and method-pointer types answer with a fixed word, whatever their parameters are. Two
  // such types with different signatures therefore give the same text.
  tprocvardef* plain = new_procvar({{"A", vs_value, longint_type}});
  EXPECT_EQ(plain->param_mangle_text(), "procvar");
  tprocvardef* method = new_procvar({{"A", vs_value, longint_type}});
  method->proc_options.include(po_methodpointer);
  EXPECT_EQ(method->param_mangle_text(), "procvarofobj");
  tprocvardef* nested = new_procvar({{"A", vs_value, longint_type}}, byte_type, 3);
  // A nested type spells out its signature: the readable suffix "$LONGINT$$BYTE" stands between
  // the opening "$_nestedprovar" and the closing "_$". Changing the spelling of either end changes
  // the mangled text.
  EXPECT_EQ(nested->param_mangle_text(), "$_nestedprovar$LONGINT$$BYTE_$");
}

// ---------------------------------------------------------------------------
// Sizes and kinds of routine-variable types

TEST_F(SymdefProcTest, SizesAndAddressOnlyKinds) {
  struct size_case {
    const char* label;
    tprocoptions options;
    uint8_t level;
    bool address_only;
    bool method_pointer;
    int64_t size;
    tpublishproperty publish;
  };
  // One address takes 4 bytes here. A method pointer and a nested type take 8, except where the
  // type is address only, which brings them back to 4. A static method is the row to remember: it
  // is address only and still answers yes as a method pointer, and being publishable follows that
  // second answer.
  const std::vector<size_case> cases = {
      {"plain", {}, 2, true, false, 4, pp_error},
      {"method pointer", {po_methodpointer}, 2, false, true, 8, pp_publish},
      {"static method", {po_methodpointer, po_staticmethod}, 2, true, true, 4, pp_publish},
      {"nested", {}, 3, false, false, 8, pp_error},
      {"nested, address only", {po_addressonly}, 3, true, false, 4, pp_error},
      {"block", {po_is_block}, 2, false, false, 4, pp_error},
  };
  for (const size_case& c : cases) {
    tprocvardef* def = new_procvar({}, nullptr, c.level);
    def->proc_options = c.options;
    EXPECT_EQ(def->is_address_only(), c.address_only) << c.label;
    EXPECT_EQ(def->is_method_pointer(), c.method_pointer) << c.label;
    // The same answers reach the questions asked of any definition.
    EXPECT_EQ(is_address_only_routine_type(def), c.address_only) << c.label;
    EXPECT_EQ(def_is_method_pointer(def), c.method_pointer) << c.label;
    EXPECT_EQ(def->byte_size(), c.size) << c.label;
    EXPECT_EQ(def->can_be_published(), c.publish) << c.label;
    // The signature has one table of its own, the parameter table. Asking for another kind, such
    // as a record table, yields null and not an error.
    EXPECT_EQ(def->own_symtable(gs_para), def->para_symtable) << c.label;
    EXPECT_EQ(def->own_symtable(gs_record), nullptr) << c.label;
    // The stored size stays 4 even for the types of 8 bytes, so code that needs the real size has
    // to ask byte_size.
    EXPECT_EQ(def->stored_size, 4) << c.label;
  }
}

TEST_F(SymdefProcTest, FarAndNearOnlyWarn) {
  tprocvardef* def = new_procvar({});
  def->handle_far_directive();
  def->handle_near_directive();
  // This has to stop the test on failure, since the lines below index both messages.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].text.find("Procedure type \"FAR\" ignored"), std::string::npos)
      << messages[0].text;
  EXPECT_NE(messages[1].text.find("Procedure type \"NEAR\" ignored"), std::string::npos)
      << messages[1].text;
  // Both directives are reported without raising the error count, so a compilation that contains
  // them can go on.
  EXPECT_EQ(compile_status.error_total, 0);
}

TEST_F(SymdefProcTest, NestedSignaturesGetTheNestedConventionInItsMode) {
  // The whole settings record is kept and put back, as the mode switches are global and would
  // otherwise reach later tests.
  const tsettings saved = active_settings;
  active_settings.mode_switch_set.include(m_nested_procvars);
  tprocvardef* nested = new_procvar({}, nullptr, 3);
  tprocvardef* top = new_procvar({}, nullptr, 2);
  // The option is decided when the type is created. Restoring the settings between the second and
  // third creation shows this: the third type has the same level as the first but lacks the
  // option.
  active_settings = saved;
  tprocvardef* other_mode = new_procvar({}, nullptr, 3);
  EXPECT_TRUE(nested->proc_options.contains(po_delphi_nested_cc));
  EXPECT_FALSE(top->proc_options.contains(po_delphi_nested_cc));
  EXPECT_FALSE(other_mode->proc_options.contains(po_delphi_nested_cc));
}

// ---------------------------------------------------------------------------
// Copies

TEST_F(SymdefProcTest, CopiesOfAMethodBecomeMethodPointers) {
  auto* object_def = new tobjectdef;
  unit->add_def(object_def);
  auto* members = keep(new tObjectSymtable(object_def, "TOBJ", 0, 1));
  object_def->member_table = members;
  auto* method = new tprocdef(2, false);
  members->add_def(method);
  // The options are a mix on purpose of the checks below: the import options must vanish from a
  // copy made as a type, while a bare routine copy keeps exactly those two.
  method->proc_options = {po_classmethod, po_has_importdll, po_has_importname, po_overload};
  method->calling_convention = pocall_cdecl;
  method->return_def = longint_type;
  tvaroptions self_options{vo_is_hidden_para, vo_is_self};
  tvaroptions high_options{vo_is_hidden_para, vo_is_high_para};
  method->para_symtable->add_symbol(
      cparavarsym->create(ctor_sym_create{}, "$self", 1, vs_value, longint_type, self_options),
      false);
  method->para_symtable->add_symbol(
      cparavarsym->create(ctor_sym_create{}, "A", 2, vs_var, byte_type, tvaroptions()), false);
  method->para_symtable->add_symbol(
      cparavarsym->create(ctor_sym_create{}, "$highA", 3, vs_value, longint_type, high_options),
      false);
  // A type symbol of the parameter table is not copied.
  method->para_symtable->add_symbol(ctypesym->create(ctor_sym_create{}, "TLocal", byte_type),
                                    false);
  method->rebuild_param_list();

  struct copy_case {
    const char* label;
    tproccopytyp mode;
    std::string prefix;
    std::vector<std::string> names;
  };
  // The prefix is put in front of the name, except for a high parameter, where it goes behind
  // "$high". With prefix "p", A becomes pA and $highA becomes $highpA, so the hidden name is still
  // "$high" plus the name of the parameter it belongs to.
  const std::vector<copy_case> cases = {
      {"normal", pc_normal, "", {"$self", "A", "$highA"}},
      {"prefixed", pc_normal, "p", {"p$self", "pA", "$highpA"}},
      {"no hidden", pc_normal_no_hidden, "", {"A"}},
      {"no parameters", pc_normal_no_paras, "", {}},
      {"address only", pc_address_only, "", {"$self", "A", "$highA"}},
  };
  for (const copy_case& c : cases) {
    // The copy is not yet in a table when it is returned; the test adds it to the unit itself.
    auto* copy = method->copy_as_kind(procvardef, c.mode, c.prefix, true);
    unit->add_def(copy);
    ASSERT_EQ(copy->kind, procvardef) << c.label;
    std::vector<std::string> names;
    for (int32_t i = 0; i < copy->para_list->count(); ++i)
      names.push_back(copy->para_list->item_at(i)->real_name);
    EXPECT_EQ(names, c.names) << c.label;
    // A class method too becomes a method pointer.
    EXPECT_TRUE(copy->is_method_pointer()) << c.label;
    // The method's own kind was never set to function above. The copy becomes one because the
    // method returns LongInt.
    EXPECT_EQ(copy->proc_type, potype_function) << c.label;
    EXPECT_EQ(copy->return_def, longint_type) << c.label;
    EXPECT_EQ(copy->calling_convention, pocall_cdecl) << c.label;
    EXPECT_FALSE(copy->proc_options.contains(po_has_importdll)) << c.label;
    EXPECT_FALSE(copy->proc_options.contains(po_has_importname)) << c.label;
    EXPECT_EQ(copy->proc_options.contains(po_addressonly), c.mode == pc_address_only) << c.label;
    // Parameter locations do not carry over, so a copy has to have them computed anew before they
    // are used.
    EXPECT_EQ(copy->locations_computed, callnoside) << c.label;
  }
  const auto* kept = method->copy_as_kind(procvardef, pc_normal, "", true);
  unit->add_def(const_cast<tabstractprocdef*>(kept));
  // Index 1 is A, since $self comes first by number. The copied parameter keeps its passing mode
  // and its type.
  EXPECT_EQ(kept->para_list->item_at(1)->var_kind, vs_var);
  EXPECT_EQ(kept->para_list->item_at(1)->var_type, byte_type);

  // A bare copy as a routine keeps only the options of a bare heading.
  auto* bare = method->copy_as_kind(procdef, pc_bareproc, "", false);
  unit->add_def(bare);
  EXPECT_EQ(bare->kind, procdef);
  // The class method and overload options are gone and the two import options remain, the reverse
  // of the copies made as types above.
  EXPECT_EQ(bare->proc_options, tprocoptions({po_has_importdll, po_has_importname}));
  // One of the three parameters is left, and the nesting level is that of the source.
  EXPECT_EQ(bare->para_list->count(), 1);
  EXPECT_EQ(bare->param_level(), 2);
}

// A target's routine class, told apart from the generic one.
class tmarkedprocdef : public tprocdef {
public:
  using tprocdef::tprocdef;
};

TEST_F(SymdefProcTest, RoutineCopiesAreOfTheInstalledRoutineClass) {
  // The class object is declared before the saved global and so outlives it, which matters because
  // cprocdef points at this local object during the test.
  const TClassOf<tmarkedprocdef, tprocdefclass> marked_class;
  tsavedglobal saved(cprocdef, static_cast<const tprocdefclass*>(&marked_class));
  // Created directly with new, the source stays a plain tprocdef even though another class is
  // installed. A marked copy can therefore have come from cprocdef alone, not from the class of
  // its source.
  auto* procedure = new tprocdef(2, false);
  unit->add_def(procedure);
  for (tproccopytyp mode : {pc_bareproc, pc_normal_no_hidden, pc_normal_no_paras}) {
    auto* copy = procedure->copy_as_kind(procdef, mode, "", false);
    unit->add_def(copy);
    EXPECT_NE(dynamic_cast<tmarkedprocdef*>(copy), nullptr) << mode;
  }
}

TEST_F(SymdefProcTest, ARoutineCopiedAsTypeIsAProcedureOrAFunction) {
  auto* procedure = new tprocdef(2, false);
  unit->add_def(procedure);
  // Special kinds such as a destructor have no meaning for a variable type. Having no result, this
  // routine becomes a procedure, and being owned by a unit and not by an object, it does not
  // become a method pointer.
  procedure->proc_type = potype_destructor;
  auto* as_type = procedure->copy_as_kind(procvardef, pc_normal, "", true);
  unit->add_def(as_type);
  EXPECT_EQ(as_type->proc_type, potype_procedure);
  EXPECT_FALSE(as_type->is_method_pointer());
  // A type copied as a type keeps its kind of routine.
  as_type->proc_type = potype_propgetter;
  auto* again = as_type->copy_as_kind(procvardef, pc_normal, "", true);
  unit->add_def(again);
  EXPECT_EQ(again->proc_type, potype_propgetter);
}

TEST_F(SymdefProcTest, ConstructorsCopiedAsTypesReturnTheirOwner) {
  init_symdef_ptr();
  struct owner_case {
    const char* label;
    tobjecttyp kind;
    bool result_is_object;
    bool through_pointer;
  };
  // A constructor's copy returns its owner whatever result was declared: Byte in the first and
  // third rows is replaced by the object definition. When an old-style object's constructor is
  // declared to return the object itself, the copy returns a pointer to it.
  const std::vector<owner_case> cases = {
      {"class", odt_class, false, false},
      {"object returning the object", odt_object, true, true},
      {"object returning something else", odt_object, false, false},
  };
  for (const owner_case& c : cases) {
    auto* object_def = new tobjectdef;
    unit->add_def(object_def);
    object_def->object_kind = c.kind;
    auto* members = keep(new tObjectSymtable(object_def, "TOBJ", 0, 1));
    object_def->member_table = members;
    auto* constructor = new tprocdef(2, false);
    members->add_def(constructor);
    constructor->proc_type = potype_constructor;
    constructor->return_def = c.result_is_object ? object_def : byte_type;
    auto* copy = constructor->copy_as_kind(procvardef, pc_normal, "", true);
    unit->add_def(copy);
    EXPECT_EQ(copy->proc_type, potype_function) << c.label;
    EXPECT_TRUE(copy->is_method_pointer()) << c.label;
    if (c.through_pointer) {
      // The pointer type is compared by identity. This works because get_shared hands back the
      // same pointer type for the same target.
      EXPECT_EQ(copy->return_def, tpointerdef::get_shared(object_def)) << c.label;
    } else {
      EXPECT_EQ(copy->return_def, object_def) << c.label;
    }
  }
}

TEST_F(SymdefProcTest, DuplicateSharesTheParameterTable) {
  tprocvardef* def = new_procvar({{"A", vs_value, longint_type}, {"B", vs_var, byte_type}},
                                 longint_type);
  def->proc_options.include(po_methodpointer);
  def->calling_convention = pocall_stdcall;
  // The count is taken before copying, so the check holds however many holders the table has
  // already.
  const int16_t references = def->para_symtable->ref_count;
  auto* copy = static_cast<tprocvardef*>(def->duplicate());
  unit->add_def(copy);
  EXPECT_EQ(copy->para_symtable, def->para_symtable);
  EXPECT_EQ(def->para_symtable->ref_count, references + 1);
  ASSERT_EQ(copy->para_list->count(), 2);
  // Both lists hold the same parameter symbols, though the lists themselves are separate. A change
  // to a symbol is therefore seen through both types, while a change to one list is not.
  EXPECT_EQ(copy->para_list->item_at(0), def->para_list->item_at(0));
  EXPECT_NE(copy->para_list, def->para_list);
  EXPECT_EQ(copy->display_name(), def->display_name());
  EXPECT_EQ(copy->max_param_count, 2);
}

// ---------------------------------------------------------------------------
// Parameter locations

// The WebAssembly parameter manager numbers the parameters as reference
// locations (so a routine with parameters has memory parameters) and
// answers their number as the area; the definition keeps track of the
// sides done.
TEST_F(SymdefProcTest, ParameterLocationsAreComputedOncePerSide) {
  tprocvardef* def = new_procvar({{"A", vs_value, longint_type}});
  def->proc_options.include(po_variadic);

  // The question itself computes the side it is about if that is not done yet. That is why the
  // state moves from no side to the caller side here, and to both after the callee question.
  EXPECT_TRUE(def->has_memory_params(callerside));
  EXPECT_EQ(def->locations_computed, callerside);
  EXPECT_EQ(def->caller_arg_area_size, 1);
  EXPECT_TRUE(def->has_memory_params(calleeside));
  EXPECT_EQ(def->locations_computed, callbothsides);
  EXPECT_EQ(def->callee_arg_area_size, 1);
  // Both sides are already done, so asking again leaves the state as it is.
  def->compute_param_locations(callbothsides);
  EXPECT_EQ(def->locations_computed, callbothsides);

  // Clearing works side by side: the callee's locations go and the caller's remain valid. Asking
  // for both sides then drops what is left.
  def->clear_param_locations(calleeside);
  EXPECT_EQ(def->locations_computed, callerside);
  EXPECT_TRUE(def->para_list->item_at(0)->callee_location.first_location == nullptr);
  def->clear_param_locations(callbothsides);
  EXPECT_EQ(def->locations_computed, callnoside);
  EXPECT_TRUE(def->para_list->item_at(0)->caller_location.first_location == nullptr);
}

// ---------------------------------------------------------------------------
// Questions about routines

TEST_F(SymdefProcTest, ClassLevelRoutinesAndInstanceCreation) {
  struct level_case {
    const char* label;
    tproctypeoption type;
    tprocoptions options;
    bool class_level;
    bool creates;
  };
  // Two ways lead to class level: the class method or static option, or the kind of routine, as
  // with operators and class constructors. An ordinary constructor is the opposite case: it is not
  // at class level, and it alone of these rows creates an instance.
  const std::vector<level_case> cases = {
      {"procedure", potype_procedure, {}, false, false},
      {"class method", potype_function, {po_classmethod}, true, false},
      {"static method", potype_procedure, {po_staticmethod}, true, false},
      {"operator", potype_operator, {}, true, false},
      {"class constructor", potype_class_constructor, {}, true, false},
      {"class destructor", potype_class_destructor, {}, true, false},
      {"constructor", potype_constructor, {}, false, true},
  };
  for (const level_case& c : cases) {
    tprocvardef* def = new_procvar({});
    def->proc_type = c.type;
    def->proc_options = c.options;
    EXPECT_EQ(def->is_class_level(), c.class_level) << c.label;
    EXPECT_EQ(def->creates_instance(nullptr), c.creates) << c.label;
  }
  // A generic parameter type of the signature's own table.
  tprocvardef* generic = new_procvar({});
  auto* undefined = cundefineddef->create(ctor_def_create{}, false);
  generic->para_symtable->add_def(undefined);
  // Ownership decides, not the kind of type: the same undefined type is refused by a second
  // signature whose table does not hold it.
  EXPECT_TRUE(generic->is_own_generic_param_type(undefined));
  EXPECT_FALSE(generic->is_own_generic_param_type(longint_type));
  EXPECT_FALSE(new_procvar({})->is_own_generic_param_type(undefined));
}

// ---------------------------------------------------------------------------
// Shared routine-variable types

TEST_F(SymdefProcTest, OneSharedTypePerSignatureAndCopyMode) {
  auto* routine = new tprocdef(2, false);
  unit->add_def(routine);
  add_params(routine, {{"A", vs_value, longint_type}});
  // With no table stack, the place for the shared type cannot come from the scope being compiled
  // and has to be found from the routine and the module.
  symtable_stack = nullptr;
  tprocvardef* first = tprocvardef::get_shared(routine, pc_address_only);
  tprocvardef* second = tprocvardef::get_shared(routine, pc_address_only);
  // The copy mode is part of what identifies a shared type. Without it, the address-only type
  // would be handed out where a full one is wanted.
  tprocvardef* other_mode = tprocvardef::get_shared(routine, pc_normal);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other_mode);
  EXPECT_TRUE(first->proc_options.contains(po_addressonly));
  EXPECT_FALSE(other_mode->proc_options.contains(po_addressonly));
  // Placed in the unit's table, as the module has no implementation part.
  EXPECT_EQ(first->owner, unit);
  EXPECT_EQ(first->para_list->count(), 1);

  auto* unowned = tprocvardef::get_shared_unowned(routine, pc_normal_no_hidden);
  // The check ties two facts together without fixing either: a type has a module number exactly
  // when it is not marked as unregistered.
  EXPECT_EQ(unowned->has_module_id(),
            !unowned->def_options.contains(df_not_registered_no_free));

  // Without a current module there is no table to place the type in. The module is put back
  // straight after, as later code may rely on it.
  current_module = nullptr;
  expect_internal_error(2011081302, [&] { tprocvardef::get_shared(routine, pc_normal); });
  current_module = module;
}

// The climb to the table of a shared routine-variable type passes an
// exception handler's table, but a with table on the way is a fault.
TEST_F(SymdefProcTest, SharedTypeTableClimb) {
  auto* in_handler = new tprocdef(2, false);
  unit->add_def(in_handler);
  auto* handler = new tstt_exceptsymtable;
  // The owner is overwritten by hand, so the climb starts in the handler's table although the unit
  // still holds the definition.
  in_handler->owner = handler;
  symtable_stack = nullptr;
  EXPECT_EQ(tprocvardef::get_shared(in_handler, pc_normal)->owner, unit);

  auto* in_with = new tprocdef(2, false);
  unit->add_def(in_with);
  auto* with_table = new twithsymtable(nullptr, unit->sym_list, nullptr);
  in_with->owner = with_table;
  expect_internal_error(2015111701, [&] { tprocvardef::get_shared(in_with, pc_normal); });

  // The owners are set back before the two temporary tables are released; otherwise both
  // definitions would keep pointers to freed tables.
  in_handler->owner = unit;
  in_with->owner = unit;
  with_table->release();
  handler->release();
}

// ---------------------------------------------------------------------------
// Entry 51

TEST_F(SymdefProcTest, RoutineVariableTypesRoundTripThroughEntry51) {
  auto* written = keep(new tglobalsymtable("Written", module->unit_index));
  // The written table takes the fixture unit's place as the interface.
  module->global_symtable->release();
  module->global_symtable = written->share();
  // Void, LongInt and Byte are made afresh in the table to be written, so the signatures below
  // refer to definitions that go into the file with them.
  void_def = corddef->create(ctor_def_create{}, uvoid, constexpr_from_int64(0),
                             constexpr_from_int64(0), false);
  written->add_def(void_def);
  tdef* longint = new_ord(written, "LongInt", s32bit, -2147483648LL, 2147483647LL);
  tdef* byte = new_ord(written, "Byte", u8bit, 0, 255);

  tprocvardef* method = cprocvardef->create(ctor_def_create{}, 2, false);
  written->add_def(method);
  method->return_def = longint;
  method->proc_type = potype_function;
  method->calling_convention = pocall_cdecl;
  method->proc_options = {po_methodpointer, po_wasm_suspending, po_varargs};
  add_params(method, {{"A", vs_const, longint}, {"B", vs_var, byte}});
  written->add_symbol(ctypesym->create(ctor_sym_create{}, "TMethod", method), false);

  tprocvardef* nested = cprocvardef->create(ctor_def_create{}, 4, false);
  written->add_def(nested);
  nested->proc_type = potype_procedure;
  nested->proc_options = {po_explicitparaloc};
  // Twelve is not the size of a Byte. The value read back must therefore come from the file and
  // cannot be worked out again from the type.
  nested->result_location(callerside).byte_size = 12;
  nested->result_location(callerside).para_def = byte;
  written->add_symbol(ctypesym->create(ctor_sym_create{}, "TNested", nested), false);

  // The order matters: definitions are registered first, then references to them are encoded, and
  // only then is the table written.
  written->register_contents();
  written->encode_references();
  {
    // The writer lives in its own block, so it is closed and destroyed before the same path is
    // opened for reading.
    Tcompilerppufile file(path("procvars"));
    ASSERT_TRUE(file.create_for_writing());
    written->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
  }
  auto* read = keep(new tglobalsymtable("Read", module->unit_index));
  Tcompilerppufile file(path("procvars"));
  ASSERT_TRUE(file.open_for_reading());
  read->load_from_unit_file(file);
  ASSERT_FALSE(file.error);
  EXPECT_TRUE(internal_errors.empty());

  // Looks up a type symbol by its key in capitals. A missing symbol and a symbol of another kind
  // of type both give null, which the assertions after each call catch.
  auto type_of = [&](const char* key) {
    tsym* sym = read->find_symbol(key);
    return sym != nullptr ? dynamic_cast<tprocvardef*>(sym->symbol_type())
                          : nullptr;
  };
  tprocvardef* loaded = type_of("TMETHOD");
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded, method);
  // The result must be a new object in the table that was read, not the written one found again
  // through shared state.
  EXPECT_EQ(loaded->owner, read);
  EXPECT_EQ(loaded->proc_type, potype_function);
  EXPECT_EQ(loaded->calling_convention, pocall_cdecl);
  EXPECT_EQ(loaded->proc_options, method->proc_options);
  EXPECT_EQ(loaded->param_level(), 2);
  EXPECT_EQ(loaded->stored_size, 4);
  EXPECT_EQ(loaded->locations_computed, callnoside);
  ASSERT_NE(loaded->return_def, nullptr);
  // The result type is compared through its symbol in the read table, which shows that the encoded
  // reference was resolved there and not to the LongInt that was written.
  EXPECT_EQ(loaded->return_def->type_symbol, read->find_symbol("LONGINT"));
  ASSERT_EQ(loaded->para_list->count(), 2);
  EXPECT_EQ(loaded->para_symtable->def_owner, loaded);
  EXPECT_EQ(loaded->para_list->item_at(0)->real_name, "A");
  EXPECT_EQ(loaded->para_list->item_at(1)->var_kind, vs_var);
  EXPECT_EQ(loaded->max_param_count, 2);
  // In the full name VarArgs stands before the result and "of object" after it, so this one text
  // checks parameters, options, result and convention together.
  EXPECT_EQ(loaded->display_name(),
            "<procedure variable type of function(const LongInt;var Byte);VarArgs:LongInt of "
            "object;CDecl>");

  tprocvardef* loaded_nested = type_of("TNESTED");
  ASSERT_NE(loaded_nested, nullptr);
  EXPECT_EQ(loaded_nested->param_level(), 4);
  EXPECT_EQ(loaded_nested->para_list->count(), 0);
  // With an explicit location the caller side counts as computed.
  EXPECT_EQ(loaded_nested->locations_computed, callerside);
  EXPECT_EQ(loaded_nested->result_location(callerside).byte_size, 12);
  // The type of the location is resolved like the result type above, to the Byte of the read
  // table. The condition keeps a missing symbol from being dereferenced.
  EXPECT_EQ(loaded_nested->result_location(callerside).para_def, read->find_symbol("BYTE") != nullptr
                                                               ? read->find_symbol("BYTE")->symbol_type()
                                                               : nullptr);
  // Level 4 counts as nested just as level 3 does, and the explicit location does not change the
  // size of two addresses.
  EXPECT_EQ(loaded_nested->byte_size(), 8);
}

}  // namespace
