// Objective-C and C++ names: type codes and method names of the Itanium C++
// ABI, Objective-C selector symbols with their length limit and colon
// count, and the labels of the Objective-C type-information tables.

#include "symbols/objcnames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/constexp.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "driver/systems.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

class ObjcNamesTest : public ::testing::Test {
protected:
  // The catalogue with every message shown with its number (the compile
  // status comes back at the end), the messages and the internal errors.
  tmessagecapture capture{true};
  // Must be declared after capture: members are built in this order, and the reference binds to a
  // part of it.
  std::vector<trecordedmessage>& messages = capture.messages.messages;
};

// The letters are the builtin type codes of the Itanium C++ ABI. All Boolean kinds give b whatever
// their width, and the 64-bit integers use x and y, the codes of long long, not those of long. The
// 128-bit integers give an empty text, while customint in the next test is an internal error.
TEST_F(ObjcNamesTest, OrdinalAndFloatKindsHaveTheirCppCodes) {
  const std::vector<std::pair<tordtype, std::string>> ordinals = {
      {uvoid, "v"},     {u8bit, "h"},     {u16bit, "t"},    {u32bit, "j"},     {u64bit, "y"},
      {s8bit, "a"},     {s16bit, "s"},    {s32bit, "i"},    {s64bit, "x"},     {pasbool1, "b"},
      {pasbool8, "b"},  {pasbool16, "b"}, {pasbool32, "b"}, {pasbool64, "b"},  {bool8bit, "b"},
      {bool16bit, "b"}, {bool32bit, "b"}, {bool64bit, "b"}, {uchar, "c"},      {uwidechar, "w"},
      {scurrency, "x"}, {u128bit, ""},    {s128bit, ""},
  };
  for (const auto& [kind, code] : ordinals) EXPECT_EQ(cpp_ordinal_code(kind), code) << int(kind);
  // s64comp and s64currency are coded as double, while the ordinal scurrency gives x above. Both
  // 80-bit kinds give e, the code of long double.
  const std::vector<std::pair<tfloattype, std::string>> floats = {
      {s32real, "f"}, {s64real, "d"},     {s80real, "e"},  {sc80real, "e"},
      {s64comp, "d"}, {s64currency, "d"}, {s128real, "g"},
  };
  for (const auto& [kind, code] : floats) EXPECT_EQ(cpp_float_code(kind), code) << int(kind);
}

// internal_error_of returns the code its call stopped on. A kind without a code and a missing type
// report the same one.
TEST_F(ObjcNamesTest, TypesWithoutCppCodeAreInternalErrors) {
  EXPECT_EQ(internal_error_of([] { cpp_ordinal_code(customint); }), 2103001);
  EXPECT_EQ(internal_error_of([] { cpp_type_code(nullptr); }), 2103001);
}

// The prefix is _ZN, the length and text of the class, the routine, then E. Constructors and
// destructors use the ABI's fixed C1 and D1, so Create and Destroy do not appear. Parameter codes
// are not included; itanium_cpp_name puts them behind the E.
TEST_F(ObjcNamesTest, CppMethodPrefixNamesConstructorsDestructorsAndMethods) {
  struct prefix_case {
    tproctypeoption kind;
    const char* routine;
    const char* expected;
  };
  const std::vector<prefix_case> cases = {
      {potype_constructor, "Create", "_ZN6TShapeC1E"},
      {potype_destructor, "Destroy", "_ZN6TShapeD1E"},
      {potype_function, "Area", "_ZN6TShape4AreaE"},
      {potype_procedure, "MoveTo", "_ZN6TShape6MoveToE"},
  };
  for (const prefix_case& c : cases) {
    EXPECT_EQ(cpp_method_prefix("TShape", c.kind, c.routine), c.expected) << c.routine;
  }
  // Lengths of two digits.
  EXPECT_EQ(cpp_method_prefix("AVeryLongClassName", potype_procedure, "Run"),
            "_ZN18AVeryLongClassName3RunE");
}

// The quotation marks are part of the symbol. A minus marks an instance method and a plus a class
// method; a category puts the extended class first and its own name in parentheses.
TEST_F(ObjcNamesTest, SelectorSymbolsOfClassesAndCategories) {
  const std::string extended = "NSString";
  struct selector_case {
    const char* label;
    bool class_method;
    const std::string* extended;
    const char* expected;
  };
  const std::vector<selector_case> cases = {
      {"instance method", false, nullptr, "\"-[NSView setFrame:]\""},
      {"class method", true, nullptr, "\"+[NSView setFrame:]\""},
      {"category method", false, &extended, "\"-[NSString(NSView) setFrame:]\""},
  };
  for (const selector_case& c : cases) {
    EXPECT_EQ(objc_selector_symbol("NSView", "setFrame:", c.class_method, c.extended), c.expected)
        << c.label;
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(ObjcNamesTest, OverlongSelectorSymbolIsRefusedWithItsMessageText) {
  // 6 characters of decoration: the longest accepted pair totals 249.
  const std::string class_name(100, 'C');
  // The six are two quotes, the sign, two brackets and the space, so the symbol has 100 + 149 + 6
  // = 255 characters, the most that passes.
  const std::string fits(149, 'm');
  objc_selector_symbol(class_name, fits, false, nullptr);
  EXPECT_TRUE(messages.empty());

  const std::string too_long(150, 'm');  // class and message reach 250
  const std::string symbol = objc_selector_symbol(class_name, too_long, false, nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].level & vl_error);
  EXPECT_EQ(messages[0].line,
            "(3269) Objective-C message symbol name for \"" + too_long + "\" is too long");
  EXPECT_EQ(symbol.size(), 256u);  // still built, compilation goes on

  // A category counts the extended name and its parentheses: 100 + 143 +
  // 6 + 2 + 4 is the longest accepted.
  messages.clear();
  // The sum is 255, the same limit as without a category; one more character in the message makes
  // 256.
  const std::string extended(4, 'E');
  objc_selector_symbol(class_name, std::string(143, 'm'), false, &extended);
  EXPECT_TRUE(messages.empty());
  objc_selector_symbol(class_name, std::string(144, 'm'), false, &extended);
  EXPECT_EQ(messages.size(), 1u);
}

// The balance is the number of colons minus the number of parameters: positive for too many
// colons, negative for too few, as in 0 - 1 = -1 for the last line.
TEST_F(ObjcNamesTest, ColonBalanceComparesColonsWithMatchingParameters) {
  EXPECT_EQ(objc_colon_balance("setFrame:", 1), 0);
  EXPECT_EQ(objc_colon_balance("initWithX:y:", 1), 1);  // two colons, one parameter
  EXPECT_EQ(objc_colon_balance("count", 0), 0);
  EXPECT_EQ(objc_colon_balance("count", 1), -1);
}

// With the non-fragile names the label prefix handed in, L, starts none of the labels. What a kind
// stands for depends on the type: objcmetartti names the metaclass of a class but the
// LABEL_PROTOCOL symbol of a protocol.
TEST_F(ObjcNamesTest, NonFragileLabels) {
  struct label_case {
    tobjecttyp kind;
    // Given apart from the kind, because a definition of kind odt_objcclass can be a category too
    // when it has oo_is_classhelper.
    bool category;
    trttitype rtti;
    const char* expected;
  };
  const std::vector<label_case> cases = {
      {odt_objcclass, false, objcmetartti, "_OBJC_METACLASS_$_NSView"},
      {odt_objcclass, false, objcmetarortti, "__OBJC_METACLASS_RO_$_NSView"},
      {odt_objcclass, false, objcclassrtti, "_OBJC_CLASS_$_NSView"},
      {odt_objcclass, false, objcclassrortti, "__OBJC_CLASS_RO_$_NSView"},
      {odt_objcclass, false, objcprotocollist, "__OBJC_CLASS_PROTOCOLS_$_NSView"},
      {odt_objcclass, false, objcinstancemethods, "__OBJC_$_INSTANCE_METHODS_NSView"},
      {odt_objcclass, false, objcclassmethods, "__OBJC_$_CLASS_METHODS_NSView"},
      {odt_objccategory, true, objcclassrtti, "_OBJC_$_CATEGORY_NSView"},
      {odt_objccategory, true, objcprotocollist, "__OBJC_CATEGORY_PROTOCOLS_$_NSView"},
      {odt_objcprotocol, false, objcmetartti, "l_OBJC_LABEL_PROTOCOL_$_NSView"},
      {odt_objcprotocol, false, objcclassrtti, "l_OBJC_PROTOCOL_$_NSView"},
      {odt_objcprotocol, false, objcprotocollist, "__OBJC_$_PROTOCOL_REFS_NSView"},
      {odt_objcprotocol, false, objcprotocolmethodstypelist,
       "__OBJC_$_PROTOCOL_METHOD_TYPES_NSView"},
      {odt_objcprotocol, false, objcinstancemethods, "__OBJC_$_PROTOCOL_INSTANCE_METHODS_NSView"},
      {odt_objcprotocol, false, objcclassmethods, "__OBJC_$_PROTOCOL_CLASS_METHODS_NSView"},
      {odt_objcprotocol, false, objcprotinstancemethodsopt,
       "__OBJC_$_PROTOCOL_INSTANCE_METHODS_OPT_NSView"},
      {odt_objcprotocol, false, objcprotclassmethodsopt,
       "__OBJC_$_PROTOCOL_CLASS_METHODS_OPT_NSView"},
  };
  for (const label_case& c : cases) {
    EXPECT_EQ(objc_type_info_label(c.kind, c.category, c.rtti, true, "L", "NSView"), c.expected)
        << c.expected;
  }
}

// Each label is the given prefix, then _OBJC_, the sort of data and the type's name. The GNU
// assembler treats ELF labels that start with .L as local and keeps them out of the symbol table.
TEST_F(ObjcNamesTest, FragileLabelsStartWithTheAssemblerLabelPrefix) {
  struct label_case {
    tobjecttyp kind;
    bool category;
    trttitype rtti;
    const char* expected;
  };
  const std::vector<label_case> cases = {
      {odt_objcclass, false, objcmetartti, ".L_OBJC_METACLASS_Foo"},
      {odt_objcclass, false, objcclassrtti, ".L_OBJC_CLASS_Foo"},
      {odt_objccategory, true, objcclassrtti, ".L_OBJC_CATEGORY_Foo"},
      {odt_objcclass, false, objcprotocollist, ".L_OBJC_CLASS_PROTOCOLS_Foo"},
      {odt_objccategory, true, objcprotocollist, ".L_OBJC_CATEGORY_PROTOCOLS_Foo"},
      {odt_objcclass, false, objcinstancemethods, ".L_OBJC_INSTANCE_METHODS_Foo"},
      {odt_objcclass, false, objcclassmethods, ".L_OBJC_CLASS_METHODS_Foo"},
      {odt_objcprotocol, false, objcclassrtti, ".L_OBJC_PROTOCOL_Foo"},
      {odt_objcprotocol, false, objcprotocollist, ".L_OBJC_PROTOCOL_REFS_Foo"},
      {odt_objcprotocol, false, objcinstancemethods, ".L_OBJC_PROTOCOL_INSTANCE_METHODS_Foo"},
      {odt_objcprotocol, false, objcclassmethods, ".L_OBJC_PROTOCOL_CLASS_METHODS_Foo"},
      {odt_objcprotocol, false, objcprotinstancemethodsopt,
       ".L_OBJC_PROTOCOL_INSTANCE_METHODS_OPT_Foo"},
      {odt_objcprotocol, false, objcprotclassmethodsopt,
       ".L_OBJC_PROTOCOL_CLASS_METHODS_OPT_Foo"},
  };
  for (const label_case& c : cases) {
    EXPECT_EQ(objc_type_info_label(c.kind, c.category, c.rtti, false, ".L", "Foo"), c.expected)
        << c.expected;
  }
}

TEST_F(ObjcNamesTest, LabelKindsATypeDoesNotHaveAreInternalErrors) {
  struct error_case {
    tobjecttyp kind;
    bool category;
    trttitype rtti;
    bool non_fragile;
    int32_t code;
  };
  // The codes differ by group, so a refusal from the wrong branch shows. A request refused for one
  // runtime can be valid for the other: objcmetartti of a protocol and objcclassrortti of a class
  // have non-fragile labels but stop with an internal error in the fragile case.
  const std::vector<error_case> cases = {
      {odt_objccategory, true, objcmetartti, true, 2009111512},
      {odt_objccategory, true, objcinstancemethods, true, 2009111512},
      {odt_objcprotocol, false, objcmetarortti, true, 2009092501},
      {odt_objcprotocol, false, objcclassrortti, true, 2009092501},
      {odt_objcclass, false, objcprotocolmethodstypelist, true, 2009092303},
      {odt_objcclass, false, objcprotinstancemethodsopt, true, 2009092303},
      {odt_objccategory, true, objcmetartti, false, 2009111511},
      {odt_objcclass, false, objcclassrortti, false, 2009092302},
      {odt_objcprotocol, false, objcmetartti, false, 2026062801},
  };
  for (const error_case& c : cases) {
    EXPECT_EQ(internal_error_of([&] {
                objc_type_info_label(c.kind, c.category, c.rtti, c.non_fragile, "L", "X");
              }),
              c.code)
        << int(c.kind) << " " << int(c.rtti) << " " << c.non_fragile;
  }
}

// ---------------------------------------------------------------------------
// Routines of a unit being compiled

struct param_spec {
  // One parameter for new_routine. A hidden one, such as self below, takes a number like the
  // others but is left out of the C++ names and the colon count.
  const char* name;
  tvarspez var_kind;
  tdef* type;
  bool hidden = false;
};

// Builds by hand what a compiler would hold for a unit, without parsing: current_module is a new
// module whose global symbol table is unit, and the helpers below fill that table.
class ObjcRoutineTest : public ObjcNamesTest {
protected:
  void SetUp() override {
    init_symdef();
    init_symvar();
    init_symdef_ord();
    init_symdef_proc();
    init_symsym();
    init_symdef_procdef();
    init_symdef_record();
    init_symdef_object();
    module = new tmodule(nullptr, "MyUnit", "", true);
    current_module = module;
    unit = new tglobalsymtable("MyUnit", module->unit_index);
    // The module gets its own share of the table; the fixture keeps one as well and gives it back
    // in TearDown.
    module->global_symtable = unit->share();
    longint_type = new_ord("LongInt", s32bit, -2147483648LL, 2147483647LL);
    byte_type = new_ord("Byte", u8bit, 0, 255);
  }
  void TearDown() override {
    unit->release();
    // Cleared before the delete, so the global does not point to a module that is gone.
    current_module = nullptr;
    delete module;
    clear_global_def_slots();
  }

  tdef* new_ord(std::string_view name, tordtype kind, int64_t low, int64_t high) {
    torddef* def = corddef->create(ctor_def_create{}, kind, constexpr_from_int64(low),
                                   constexpr_from_int64(high), false);
    unit->add_def(def);
    unit->add_symbol(ctypesym->create(ctor_sym_create{}, name, def), false);
    return def;
  }

  // external is the name that C++ names, selector symbols and labels carry: TView appears as
  // NSView. Unlike new_ord, this adds no type symbol to the unit.
  tobjectdef* new_object(tobjecttyp kind, std::string_view name, std::string_view external,
                         tobjectdef* parent = nullptr) {
    tobjectdef* def = cobjectdef->create(ctor_def_create{}, kind, name, parent, false);
    unit->add_def(def);
    def->external_name = std::make_unique<std::string>(external);
    return def;
  }

  // Declares a routine with its symbol and definition in the owner's member table, or in the unit
  // when there is no owner, and links the two both ways. Each call makes a new symbol, so a second
  // call with the same name does not add an overload to the first.
  tprocdef* new_routine(std::string_view name, const std::vector<param_spec>& params,
                        tobjectdef* owner = nullptr) {
    TSymtable* table = owner != nullptr ? static_cast<TSymtable*>(owner->member_table) : unit;
    tprocsym* sym = cprocsym->create(ctor_sym_create{}, name);
    table->add_symbol(sym, false);
    auto* def = new tprocdef(2, false);
    table->add_def(def);
    def->owning_struct = owner;
    sym->overloads.append(def);
    def->proc_sym = sym;
    uint16_t number = 1;
    for (const param_spec& p : params) {
      tvaroptions options;
      if (p.hidden) options.include(vo_is_hidden_para);
      def->para_symtable->add_symbol(
          cparavarsym->create(ctor_sym_create{}, p.name, number++, p.var_kind, p.type, options),
          false);
    }
    // The list is derived from the parameter symbols, so it is rebuilt after the last one is
    // added; done earlier, it would miss some.
    def->rebuild_param_list();
    return def;
  }

  tmodule* module = nullptr;
  TSymtable* unit = nullptr;
  tdef* longint_type = nullptr;
  tdef* byte_type = nullptr;
};

// Outside a class the name is the routine's own text followed by parameter codes, with no _Z in
// front. An empty list gives v. var and out parameters put R, the reference code, before the type,
// so a var LongInt becomes Ri.
TEST_F(ObjcRoutineTest, CppNamesOfRoutinesOutsideClassesCodeTheirVisibleParameters) {
  tdef* pointer = new tpointerdef(ctor_def_create{}, byte_type);
  unit->add_def(pointer);
  EXPECT_EQ(new_routine("Reset", {})->itanium_cpp_name(), "Resetv");
  EXPECT_EQ(new_routine("Load", {{"n", vs_var, longint_type}})->itanium_cpp_name(), "LoadRi");
  // The out LongInt gives Ri, the Byte h, the pointer to Byte Ph and the hidden self nothing,
  // which makes Save + Ri + h + Ph.
  tprocdef* save = new_routine("Save", {{"n", vs_out, longint_type},
                                       {"b", vs_value, byte_type},
                                       {"p", vs_const, pointer},
                                       {"self", vs_value, pointer, true}});
  EXPECT_EQ(save->itanium_cpp_name(), "SaveRihPh");
}

TEST_F(ObjcRoutineTest, CppNamesOfClassMethods) {
  tobjectdef* shape = new_object(odt_cppclass, "TShape", "Shape");
  tprocdef* create = new_routine("Create", {}, shape);
  // new_routine does not set a routine type, so constructors and destructors are marked here; that
  // mark, not the name Create, is what leads to C1.
  create->proc_type = potype_constructor;
  tprocdef* destroy = new_routine("Destroy", {}, shape);
  destroy->proc_type = potype_destructor;
  // The method prefix _ZN5ShapeC1E is followed by v for no parameters. The class goes in by its
  // external name Shape, 5 letters, not as TShape.
  EXPECT_EQ(create->itanium_cpp_name(), "_ZN5ShapeC1Ev");
  EXPECT_EQ(destroy->itanium_cpp_name(), "_ZN5ShapeD1Ev");
  EXPECT_EQ(new_routine("Area", {}, shape)->itanium_cpp_name(), "_ZN5Shape4AreaEv");
  EXPECT_EQ(new_routine("Scale", {{"f", vs_var, longint_type}}, shape)->itanium_cpp_name(),
            "_ZN5Shape5ScaleERi");
}

TEST_F(ObjcRoutineTest, PreparingObjcMethodsChecksSelectors) {
  tobjectdef* view = new_object(odt_objcclass, "TView", "NSView");
  view->object_options.include(oo_is_external);

  // One colon, one parameter: the selector becomes the assembler name.
  tprocdef* set_frame = new_routine("SetFrame", {{"r", vs_value, longint_type}}, view);
  // po_msgstr tells that the method has a message text, and message_info holds the text; a method
  // with a selector needs both.
  set_frame->proc_options.include(po_msgstr);
  set_frame->message_info.text = std::make_unique<std::string>("setFrame:");
  prepare_objc_method(*set_frame, *view);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(set_frame->assembler_name_cache, "\"-[NSView setFrame:]\"");

  // Two colons, one parameter that counts (the hidden one does not).
  tprocdef* init = new_routine("InitWith", {{"self", vs_value, longint_type, true},
                                            {"x", vs_value, longint_type}},
                               view);
  init->proc_options.include(po_msgstr);
  init->proc_options.include(po_classmethod);
  // If the hidden self counted, two parameters would match the two colons and no message would
  // appear. As it is, the mismatch is reported and the symbol is still made.
  init->message_info.text = std::make_unique<std::string>("initWithX:y:");
  prepare_objc_method(*init, *view);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].line,
            "(5070) Mismatch between number of declared parameters and number of colons in "
            "message string.");
  EXPECT_EQ(init->assembler_name_cache, "\"+[NSView initWithX:y:]\"");

  // No message directive: reported, and the selector text is filled in.
  messages.clear();
  // Without po_msgstr there is no selector to use. Preparing reports this, then sets the option
  // and puts in the text MissingDeclaration, so a later request for the symbol does not stop on a
  // missing text.
  tprocdef* draw = new_routine("Draw", {}, view);
  prepare_objc_method(*draw, *view);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].line,
            "(3266) Objective-C messages require their Objective-C selector name to be "
            "specified using the \"message\" directive.");
  EXPECT_TRUE(draw->proc_options.contains(po_msgstr));
  EXPECT_EQ(draw->assembler_name_cache, "\"-[NSView MissingDeclaration]\"");
}

TEST_F(ObjcRoutineTest, VarArgsAreRefusedInObjcTypesThatAreNotExternal) {
  // This type lacks oo_is_external, which is what makes po_varargs an error. The selector has no
  // colon and the routine no parameter, so the colon check adds no message of its own.
  tobjectdef* own = new_object(odt_objcclass, "TMine", "Mine");
  tprocdef* log = new_routine("Log", {}, own);
  log->proc_options.include(po_msgstr);
  log->proc_options.include(po_varargs);
  log->message_info.text = std::make_unique<std::string>("log");
  prepare_objc_method(*log, *own);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].line,
            "(3178) VarArgs directive (or '...' in MacPas) without CDecl/CPPDecl/MWPascal/"
            "StdCall and External");
}

TEST_F(ObjcRoutineTest, SelectorSymbolsOfCategoriesNameTheExtendedClass) {
  tobjectdef* base = new_object(odt_objcclass, "TString", "NSString");
  // The parent is the class being extended, and oo_is_classhelper marks the type as a category;
  // the external names of both go into the symbol.
  tobjectdef* category = new_object(odt_objccategory, "TExtra", "Extra", base);
  category->object_options.include(oo_is_classhelper);
  tprocdef* routine = new_routine("Trim", {}, category);
  routine->proc_options.include(po_msgstr);
  routine->message_info.text = std::make_unique<std::string>("trim");
  EXPECT_EQ(routine->objc_message_symbol(), "\"-[NSString(Extra) trim]\"");
}

TEST_F(ObjcRoutineTest, SelectorSymbolNeedsAMessageText) {
  tprocdef* routine = new_routine("Draw", {});
  EXPECT_EQ(internal_error_of([&] { routine->objc_message_symbol(); }), 2009030901);
}

TEST_F(ObjcRoutineTest, CppClassesNameTheirMethodsAndImportThem) {
  // Both globals get their old values back when the test ends, also after a failed ASSERT.
  // c_prefix is changed at once; the flags are only saved here and changed further down.
  tsavedglobal<std::string> saved_prefix(target_info.c_prefix, "_");
  tsavedglobal<tsystemflagset> saved_flags(target_info.flags);

  tobjectdef* shape = new_object(odt_cppclass, "TShape", "Shape");
  shape->object_options.include(oo_is_external);
  shape->import_lib_name = std::make_unique<std::string>("libshape");
  tprocdef* area = new_routine("Area", {}, shape);
  tprocdef* scale = new_routine("Scale", {{"f", vs_var, longint_type}}, shape);
  shape->set_cpp_method_names();
  // The assembler name is c_prefix followed by the C++ name, hence the two underscores: _ +
  // _ZN5Shape4AreaEv.
  EXPECT_EQ(area->assembler_name(), "__ZN5Shape4AreaEv");
  EXPECT_EQ(scale->assembler_name(), "__ZN5Shape5ScaleERi");
  // The library is named by the class, so both methods share one entry, in the order they were
  // declared.
  ASSERT_EQ(module->import_libraries.count(), 1);
  const auto& library = *static_cast<timportlibrary*>(module->import_libraries.item_at(0));
  EXPECT_EQ(library.name(), "libshape");
  ASSERT_EQ(library.symbols.size(), 2u);
  EXPECT_EQ(library.symbols[1].import_name, "__ZN5Shape5ScaleERi");
  EXPECT_EQ(library.symbols[1].assembler_name, "__ZN5Shape5ScaleERi");
  EXPECT_EQ(library.symbols[1].ordinal, 0);
  EXPECT_TRUE(module->library_scanner_names.empty());

  // Without a library, only a target with a library scanner records them.
  tobjectdef* point = new_object(odt_cppclass, "TPoint", "Point");
  point->object_options.include(oo_is_external);
  new_routine("Length", {}, point);
  point->set_cpp_method_names();
  // With neither a library nor a scanner the method is recorded nowhere.
  EXPECT_TRUE(module->library_scanner_names.empty());
  // Has to be set before set_cpp_method_names runs for TCircle. The scanner names map the full
  // assembler name, prefix included, to the routine.
  target_info.flags.include(tf_has_dllscanner);
  tobjectdef* circle = new_object(odt_cppclass, "TCircle", "Circle");
  circle->object_options.include(oo_is_external);
  tprocdef* radius = new_routine("Radius", {}, circle);
  circle->set_cpp_method_names();
  EXPECT_EQ(module->library_scanner_names.at("__ZN6Circle6RadiusEv"), radius);
  EXPECT_EQ(module->import_libraries.count(), 1);

}

TEST_F(ObjcRoutineTest, PreparingAnObjcTypeRegistersCategoryHelpersAndUsesPrivateFields) {
  tobjectdef* view = new_object(odt_objcclass, "TView", "NSView");
  view->object_options.include(oo_is_external);
  tprocdef* draw = new_routine("Draw", {}, view);
  draw->proc_options.include(po_msgstr);
  draw->message_info.text = std::make_unique<std::string>("draw");
  tprocdef* other_draw = new_routine("Redraw", {}, view);
  other_draw->proc_options.include(po_msgstr);
  other_draw->message_info.text = std::make_unique<std::string>("redraw");
  tfieldvarsym* hidden_state =
      cfieldvarsym->create(ctor_sym_create{}, "FState", vs_value, longint_type, tvaroptions());
  // Marked private by hand, while FShown keeps the visibility it was created with. Preparing the
  // type adds a use to the private field only.
  hidden_state->visibility = vis_private;
  view->member_table->add_symbol(hidden_state, false);
  tfieldvarsym* shown =
      cfieldvarsym->create(ctor_sym_create{}, "FShown", vs_value, longint_type, tvaroptions());
  view->member_table->add_symbol(shown, false);

  view->prepare_objc_methods();
  EXPECT_TRUE(messages.empty());
  // The helper is a procedure symbol in the unit, named CH$ plus the method's name and looked up
  // in capitals; its overloads are the methods registered under that name. The cast gives null for
  // a symbol of another kind.
  auto* helper = dynamic_cast<tprocsym*>(unit->find_symbol("CH$DRAW"));
  ASSERT_NE(helper, nullptr);
  ASSERT_EQ(helper->overloads.count(), 1);
  EXPECT_EQ(helper->overloads.item_at(0), draw);
  EXPECT_EQ(helper->use_count, 1);
  EXPECT_NE(unit->find_symbol("CH$REDRAW"), nullptr);
  EXPECT_EQ(draw->assembler_name_cache, "\"-[NSView draw]\"");
  EXPECT_EQ(hidden_state->use_count, 1);
  EXPECT_EQ(shown->use_count, 0);

  // Resolving the type's implementation registers the routines again.
  view->resolve_implementation_references();
  // draw is listed twice now, once from prepare_objc_methods and once from resolving.
  EXPECT_EQ(helper->overloads.count(), 2);

  // The helper name taken by a symbol of another kind.
  tobjectdef* window = new_object(odt_objcprotocol, "TWindow", "NSWindow");
  tprocdef* close = new_routine("Close", {}, window);
  // This type symbol takes the name that the helper of Close needs; the difference in case does
  // not keep them apart. Methods can only be added to a procedure symbol, so registering stops
  // with an internal error.
  unit->add_symbol(ctypesym->create(ctor_sym_create{}, "CH$Close", longint_type), false);
  EXPECT_EQ(internal_error_of([&] { register_objc_category_helper(*close, *window); }),
            2009111501);

  // Other object kinds are not registered on resolving.
  tobjectdef* plain = new_object(odt_class, "TPlain", "");
  new_routine("Run", {}, plain);
  plain->resolve_implementation_references();
  EXPECT_EQ(unit->find_symbol("CH$RUN"), nullptr);
}

TEST_F(ObjcRoutineTest, ObjcTypesAreLabelledByTheObjcRuntime) {
  {
    // In force up to the closing brace. The labels expected here are the fragile ones, which begin
    // with this prefix.
    tsavedglobal<std::string> saved_prefix(target_asm.label_prefix, ".L");
    tobjectdef* view = new_object(odt_objcclass, "TView", "NSView");
    EXPECT_EQ(view->type_info_label(objcclassrtti), ".L_OBJC_CLASS_NSView");
    EXPECT_EQ(view->type_info_label(objcmetartti), ".L_OBJC_METACLASS_NSView");
    tobjectdef* protocol = new_object(odt_objcprotocol, "TDrawing", "Drawing");
    EXPECT_EQ(protocol->type_info_label(objcprotocollist), ".L_OBJC_PROTOCOL_REFS_Drawing");
    // The kind is odt_objcclass, yet the label is that of a category: oo_is_classhelper decides,
    // not the kind.
    tobjectdef* category = new_object(odt_objcclass, "TExtra", "Extra", view);
    category->object_options.include(oo_is_classhelper);
    EXPECT_EQ(category->type_info_label(objcclassrtti), ".L_OBJC_CATEGORY_Extra");
  }

  // Other kinds keep the label of stored definitions.
  tobjectdef* plain = new_object(odt_class, "TPlain", "");
  // The qualified call bypasses virtual dispatch and runs the base version, so both results can be
  // compared on one object.
  EXPECT_EQ(plain->type_info_label(fullrtti), plain->tstoreddef::type_info_label(fullrtti));
}

TEST_F(ObjcRoutineTest, ObjcTypesMustHaveEncodableFieldsParametersAndResults) {
  tobjectdef* view = new_object(odt_objcclass, "TView", "NSView");
  view->member_table->add_symbol(
      cfieldvarsym->create(ctor_sym_create{}, "FCount", vs_value, longint_type, tvaroptions()),
      false);
  // The good case comes first, with an integer field, parameter and result, so the failure further
  // down can only come from what is added after it.
  tprocdef* draw = new_routine("Draw", {{"n", vs_value, byte_type}}, view);
  draw->return_def = longint_type;
  EXPECT_TRUE(view->check_objc_compatible_types());
  EXPECT_TRUE(messages.empty());

  // An untyped file has no Objective-C encoding. It is used in three places, the field FLog, the
  // parameter f and the result of Save, and each gives its own message, so the check does not stop
  // at the first.
  tdef* untyped_file = cfiledef->create(ctor_def_create_untyped_file{});
  unit->add_def(untyped_file);
  view->member_table->add_symbol(
      cfieldvarsym->create(ctor_sym_create{}, "FLog", vs_value, untyped_file, tvaroptions()),
      false);
  tprocdef* save = new_routine("Save", {{"f", vs_var, untyped_file}}, view);
  save->return_def = untyped_file;
  EXPECT_FALSE(view->check_objc_compatible_types());
  ASSERT_EQ(messages.size(), 3u);
  // rfind with position 0 matches only at the start of the line, so the number and opening words
  // are checked and the type's name is left open.
  for (const trecordedmessage& m : messages)
    EXPECT_EQ(m.line.rfind("(4092) The type \"", 0), 0u) << m.line;
}

}  // namespace
