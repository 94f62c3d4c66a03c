// Pointer, class-reference, set, formal, file and Variant definitions:
// names, sizes, set bases, the shared pointer types of a module, copies,
// and every entry through a compiled-unit file.

#include "symbols/symdef_ptr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symglobals.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// ---------------------------------------------------------------------------
// Records, routines and other types of a given size

// A definition of a given size and alignment.
class ttestdef : public tstoreddef {
public:
  // The kind is free to choose, so this one class can play a record, an enumeration or a routine
  // wherever a test needs just the kind, the size and the alignment.
  explicit ttestdef(tdeftyp kind, int32_t size = 0, int32_t alignment = 1)
      : tstoreddef(kind, false), alignment(alignment) {
    stored_size = size;
  }
  int32_t natural_alignment() const override { return alignment; }
  int32_t alignment;
};

class SymdefPtrTest : public ::testing::Test {
protected:
  // The tsavedglobal members have copied the old values before this runs, since members are
  // constructed before SetUp. The globals can therefore be overwritten here and in the tests.
  void SetUp() override {
    init_symdef_ord();
    init_symdef_ptr();
    init_symsym();
    init_symconstsym();
    init_symdef_object();
    // All messages are let through so that tests can read them back, and the high limit keeps a
    // count of errors from ending the run early.
    compile_status.verbosity_mask = vl_all;
    compile_status.error_limit = 10000;
    symtable_stack = nullptr;
    // There is no system unit by default. Tests that ask for the size of a file or Variant type
    // set one up with system_unit_with.
    system_unit_symtable = nullptr;
    module = new tmodule(nullptr, "TESTUNIT", "", true);
    current_module = module;
    unit = new tglobalsymtable("MyUnit", module->unit_index);
    // The module gets a reference of its own through share; the one held in unit is released
    // separately in TearDown.
    module->global_symtable = unit->share();
    // The folder carries the name of the test, so tests running at the same time do not overwrite
    // each other's files. What an earlier run left behind is removed before it is created.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("symdef_ptr_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // The loose definitions go first, while the tables and modules they refer to still exist. The
    // tables are released next, and the modules are deleted last.
    defs.clear();
    for (TSymtable* table : tables) table->release();
    unit->release();
    if (system_unit_symtable != nullptr) system_unit_symtable->release();
    current_module = nullptr;
    delete module;
    // This is null in tests that need no second module, and deleting null does nothing.
    delete other_module;
    clear_global_def_slots();
    std::filesystem::remove_all(folder);
  }

  // Takes ownership of a definition that is in no table and frees it in TearDown. A definition
  // that was added to a table belongs there and must not be passed here as well.
  template <class T>
  T* keep(T* def) {
    defs.emplace_back(def);
    return def;
  }
  // In the unit's table and registered, as a definition to be written.
  template <class T>
  T* registered(T* def) {
    // The definition joins the table before it is registered. Registration gives it the identity
    // that round_trip compares and that references to it rely on.
    unit->add_def(def);
    def->register_with_module();
    return def;
  }
  // A definition in the unit's table, with a type symbol of that name.
  ttestdef* named(std::string_view name, tdeftyp kind, int32_t size = 4) {
    return name_type(new ttestdef(kind, size), name);
  }
  tobjectdef* class_type(std::string_view name, tobjecttyp kind = odt_class) {
    // The name is given twice: to the class definition itself and to the type symbol that
    // name_type makes for it.
    return name_type(cobjectdef->create(ctor_def_create{}, kind, name, nullptr, false), name);
  }
  // Links the definition and its type symbol in both directions, since the names of pointers, sets
  // and files are built from the name of the type they refer to.
  template <class T>
  T* name_type(T* def, std::string_view name) {
    unit->add_def(def);
    ttypesym* sym = ctypesym->create(ctor_sym_create{}, name, def);
    unit->add_symbol(sym, false);
    def->type_symbol = sym;
    def->register_with_module();
    return def;
  }
  // The system unit with its record types of these sizes and alignments.
  void system_unit_with(const std::vector<std::tuple<const char*, int32_t, int32_t>>& types) {
    // To be called once per test at most, because TearDown releases just the table that the global
    // points to at the end.
    auto* table = new tglobalsymtable("System", module->unit_index);
    for (const auto& [name, size, alignment] : types) {
      auto* def = new ttestdef(recorddef, size, alignment);
      table->add_def(def);
      // The records are found by the name of this symbol, so the names passed in must be those the
      // size calculation asks for, such as TextRec or FileRec.
      table->add_symbol(ctypesym->create(ctor_sym_create{}, name, def), false);
    }
    system_unit_symtable = table;
  }
  tsetdef* set_of(tdef* element, int64_t low, int64_t high, int8_t packing) {
    // The constructor takes the packing from the current settings, so it must be set before
    // create. It stays set afterwards, until the test changes it or the fixture restores the
    // settings.
    active_settings.set_alloc_size = packing;
    return keep(csetdef->create(ctor_def_create{}, element, low, high, false));
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  // Writes the definition as the only contents of a unit file, loads it
  // back through the installed entry loader and resolves its references.
  template <class T>
  T* round_trip(T* def, uint8_t entry) {
    // The references must be encoded before writing, because the file stores them in that form.
    def->encode_references();
    {
      Tcompilerppufile file(path("single"));
      EXPECT_TRUE(file.create_for_writing());
      def->write_to_unit_file(file);
      file.store_header();
      file.finish_and_close();
    }
    // EXPECT is used throughout because the function returns a value, and a failing ASSERT would
    // return without one.
    Tcompilerppufile file(path("single"));
    EXPECT_TRUE(file.open_for_reading());
    EXPECT_EQ(file.next_entry(), entry);
    // The entry number selects the loader, counted from ibfirstdef. The result is kept by the
    // fixture, so callers must not free it.
    tdef* back = keep(def_entry_loaders[entry - ibfirstdef](file));
    EXPECT_FALSE(file.error);
    // The loader has to consume exactly what the writer stored; bytes left over mean that the two
    // disagree about the layout.
    EXPECT_TRUE(file.entry_exhausted());
    // Until this call the loaded definition has its references in encoded form. Afterwards they
    // point to the live definitions of the module, which lets tests compare pointers.
    back->resolve_references();
    EXPECT_EQ(back->def_id, def->def_id);
    // Null if the loader built a definition of another class.
    auto* typed = dynamic_cast<T*>(back);
    EXPECT_NE(typed, nullptr);
    return typed;
  }

  tmodule* module = nullptr;
  tmodule* other_module = nullptr;
  tglobalsymtable* unit = nullptr;
  // Definitions without a table, freed at the start of TearDown.
  std::vector<std::unique_ptr<tdef>> defs;
  // Further tables made by a test, each with one reference to be released in TearDown.
  std::vector<TSymtable*> tables;
  std::filesystem::path folder;
  // These put the old values back when the fixture is destroyed, which is after TearDown, so a
  // test may change the settings without restoring them.
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack};
  tsavedglobal<TSymtable*> saved_system_unit{system_unit_symtable};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  // Short names for lists inside capture, so they must be declared after it.
  std::vector<trecordedmessage>& messages = capture.messages.messages;
  std::vector<int32_t>& internal_errors = capture.internal_errors.codes;
};

// ---------------------------------------------------------------------------
// Names

TEST_F(SymdefPtrTest, TypeNames) {
  ttestdef* record = named("TPoint", recorddef);
  ttestdef* routine_type = named("TNotify", procvardef);
  tobjectdef* klass = class_type("TFoo");
  // This type has no type symbol, so the name Byte in the texts below comes from the definition
  // itself.
  torddef* byte = keep(corddef->create(ctor_def_create{}, u8bit, constexpr_from_int64(0),
                                       constexpr_from_int64(255), false));
  struct Case {
    tdef* def;
    const char* name;
  };
  const std::vector<Case> cases = {
      {keep(cpointerdef->create(ctor_def_create{}, record)), "^TPoint"},
      {keep(cpointerdef->create(ctor_def_create{}, routine_type)), "^TNotify"},
      {keep(cpointerdef->create(ctor_def_create{}, byte)), "^Byte"},
      {keep(cclassrefdef->create(ctor_def_create{}, klass)), "Class Of TFoo"},
      {keep(csetdef->create(ctor_def_create{}, byte, 0, 255, false)), "Set Of Byte"},
      {keep(csetdef->create(ctor_def_create{}, nullptr, 0, 0, false)), "Empty Set"},
      {keep(cformaldef->create(ctor_def_create{}, false)), "<Formal type>"},
      {keep(cformaldef->create(ctor_def_create{}, true)), "<Typed formal type>"},
      {keep(cfiledef->create(ctor_def_create_text_file{})), "Text"},
      {keep(cfiledef->create(ctor_def_create_typed_file{}, record)), "File Of TPoint"},
      {keep(cfiledef->create(ctor_def_create_untyped_file{})), "File"},
      {keep(cvariantdef->create(ctor_def_create{}, vt_normalvariant)), "Variant"},
      {keep(cvariantdef->create(ctor_def_create{}, vt_olevariant)), "OleVariant"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.def->display_name(), c.name);

  // The indexes refer to the text, typed and untyped file rows of the list, so a new row has to be
  // added after these.
  EXPECT_EQ(cases[8].def->param_mangle_text(), "TEXT");
  EXPECT_EQ(cases[9].def->param_mangle_text(), "FILE$OF$TPOINT");
  EXPECT_EQ(cases[10].def->param_mangle_text(), "FILE");
}

// ---------------------------------------------------------------------------
// Sets

TEST_F(SymdefPtrTest, SetSizesAndBasesByPacking) {
  struct Case {
    int64_t low, high;
    int8_t packing;
    int32_t base, size;
  };
  // With packing 0 the base is 0 and the size is 4 bytes up to element 31, 32 bytes up to 255, and
  // above that just what is needed: 256 / 8 + 1 = 33. Otherwise the base is low rounded down to a
  // multiple of the packing in bytes: 10..20 packed by 1 starts at 8 and needs 13 bits, so 2
  // bytes. Rounding goes down for negative values too, so -3 gives -8. Three bytes become four, as
  // for 0..23.
  const std::vector<Case> cases = {
      {0, 31, 0, 0, 4},  {0, 32, 0, 0, 32},    {0, 255, 0, 0, 32},   {0, 256, 0, 0, 33},
      {10, 20, 0, 0, 4}, {0, 1000, 0, 0, 126}, {10, 20, 1, 8, 2},    {0, 23, 1, 0, 4},
      {0, 7, 1, 0, 1},   {0, 15, 1, 0, 2},     {8, 15, 1, 8, 1},     {-3, 3, 1, -8, 2},
      {0, 23, 2, 0, 4},  {0, 40, 2, 0, 6},     {20, 40, 2, 16, 4},   {0, 40, 4, 0, 8},
      {0, 31, 4, 0, 4},  {0, 255, 8, 0, 32},   {100, 120, 8, 64, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high) + " packing " +
                 std::to_string(c.packing));
    tsetdef* def = set_of(nullptr, c.low, c.high, c.packing);
    EXPECT_EQ(def->set_base, c.base);
    EXPECT_EQ(def->byte_size(), c.size);
    // The declared lower bound is kept beside the base: 10..20 still reports 10 although its
    // storage starts at 8.
    EXPECT_EQ(def->set_low, c.low);
    EXPECT_EQ(def->set_max, c.high);
    int32_t base = 0, size = 0;
    // The static calculation must give the same result as the constructor, as it can be used
    // without making a definition.
    tsetdef::set_size_and_base(c.low, c.high, c.packing, base, size);
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(size, c.size);
  }
}

TEST_F(SymdefPtrTest, SetPublishingAlignmentAndCopies) {
  struct Case {
    int64_t high;
    int8_t packing;
    int64_t size;
    tpublishproperty publish;
    int32_t alignment;
  };
  // Sets of 1, 2 and 4 bytes can be published and fit an integer register; those of 8 and 32 bytes
  // do neither. The alignment follows the size up to 8, so the set of 32 bytes is aligned to 8 as
  // well.
  for (const Case& c : std::vector<Case>{{7, 1, 1, pp_publish, 1},
                                         {15, 1, 2, pp_publish, 2},
                                         {23, 1, 4, pp_publish, 4},
                                         {63, 1, 8, pp_error, 8},
                                         {255, 0, 32, pp_error, 8}}) {
    SCOPED_TRACE(c.size);
    tsetdef* def = set_of(nullptr, 0, c.high, c.packing);
    ASSERT_EQ(def->byte_size(), c.size);
    EXPECT_EQ(def->can_be_published(), c.publish);
    EXPECT_EQ(def->natural_alignment(), c.alignment);
    EXPECT_EQ(def->fits_integer_register(), c.publish == pp_publish);
  }

  // A copy starts at the base: 10..20 packed by bytes is made again as 8..20.
  ttestdef* element = named("TSmall", enumdef, 1);
  tsetdef* def = set_of(element, 10, 20, 1);
  // The setting is changed before the copy is made, to show that the copy goes by the packing of
  // the original. With packing 0 the range 8..20 would take 4 bytes, not the 2 expected below.
  active_settings.set_alloc_size = 0;
  auto* copy = dynamic_cast<tsetdef*>(keep(def->duplicate()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->element_def, element);
  EXPECT_EQ(copy->set_low, 8);
  EXPECT_EQ(copy->set_max, 20);
  EXPECT_EQ(copy->byte_size(), 2);
}

// ---------------------------------------------------------------------------
// Pointers and class references

TEST_F(SymdefPtrTest, Pointers) {
  ttestdef* record = named("TRec", recorddef, 12);
  // The switch is read when a pointer type is created, so two pointers to the same record can
  // differ in has_pointer_math. They still count as compatible kinds further down.
  active_settings.local_switch_set.exclude(cs_pointermath);
  tpointerdef* plain = keep(cpointerdef->create(ctor_def_create{}, record));
  active_settings.local_switch_set.include(cs_pointermath);
  tpointerdef* with_math = keep(cpointerdef->create(ctor_def_create{}, record));
  EXPECT_FALSE(plain->has_pointer_math);
  EXPECT_TRUE(with_math->has_pointer_math);
  EXPECT_EQ(plain->kind, pointerdef);
  EXPECT_EQ(plain->pointed_def, record);
  // The size is that of an address and has nothing to do with the 12 bytes of the record.
  EXPECT_EQ(plain->byte_size(), 4);
  EXPECT_EQ(plain->natural_alignment(), 4);
  EXPECT_TRUE(plain->fits_integer_register());
  EXPECT_TRUE(plain->is_compatible_pointer_kind(with_math));

  tdef* sint = keep(corddef->create(ctor_def_create{}, s32bit, constexpr_from_int64(-2147483648LL),
                                    constexpr_from_int64(2147483647LL), false));
  tdef* uint = keep(corddef->create(ctor_def_create{}, u32bit, constexpr_from_int64(0),
                                    constexpr_from_int64(4294967295LL), false));
  // The pointer type makes no integer types of its own for arithmetic. It returns whatever these
  // two globals hold, so they must be set before the calls below.
  ptr_sint_def = sint;
  ptr_uint_def = uint;
  EXPECT_EQ(plain->signed_arith_type(), sint);
  EXPECT_EQ(plain->unsigned_arith_type(), uint);
  EXPECT_EQ(plain->difference_type(), sint);
  EXPECT_EQ(plain->array_index_type(), sint);

  // Copies keep the pointer arithmetic; a forward target is copied too.
  auto* copy = dynamic_cast<tpointerdef*>(keep(with_math->duplicate()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->pointed_def, record);
  EXPECT_TRUE(copy->has_pointer_math);
  tforwarddef* forward =
      keep(cforwarddef->create(ctor_def_create{}, std::string_view("TLater"), tfileposinfo{}));
  tpointerdef* to_forward = keep(cpointerdef->create(ctor_def_create{}, forward));
  auto* forward_copy = dynamic_cast<tpointerdef*>(keep(to_forward->duplicate()));
  ASSERT_NE(forward_copy, nullptr);
  // The copied pointer has made a forward definition of its own, which is in no table and so has
  // to be kept here too.
  keep(forward_copy->pointed_def);
  EXPECT_NE(forward_copy->pointed_def, forward);
  EXPECT_EQ(forward_copy->display_name(), "^unresolved forward to TLater");
}

TEST_F(SymdefPtrTest, PointersTakeOverTheGenericState) {
  ttestdef* generic = named("TList", recorddef);
  // The mark must be on the record before the pointer is created, since the constructor is what
  // takes it over.
  generic->def_options.include(df_generic);
  tpointerdef* to_generic = keep(cpointerdef->create(ctor_def_create{}, generic));
  EXPECT_TRUE(to_generic->def_options.contains(df_generic));
  EXPECT_FALSE(to_generic->def_options.contains(df_specialization));

  // A pointer to a specialisation is a specialisation of the shared
  // pointer to its generic.
  ttestdef* specialisation = named("TList<Integer>", recorddef);
  specialisation->def_options.include(df_specialization);
  specialisation->generic_def = generic;
  tpointerdef* to_specialisation = keep(cpointerdef->create(ctor_def_create{}, specialisation));
  EXPECT_TRUE(to_specialisation->def_options.contains(df_specialization));
  // Being the same object shows that the constructor went through the shared pointers and did not
  // make a separate pointer to the generic.
  EXPECT_EQ(to_specialisation->generic_def, tpointerdef::get_shared(generic));
}

TEST_F(SymdefPtrTest, SharedPointersOnePerPointedTypeAndModule) {
  ttestdef* record = named("TRec", recorddef);
  ttestdef* other = named("TOther", recorddef);
  tpointerdef* first = tpointerdef::get_shared(record);
  ASSERT_NE(first, nullptr);
  // The first request creates the type and later ones find it again, so the pointer types can be
  // compared by address.
  EXPECT_EQ(tpointerdef::get_shared(record), first);
  EXPECT_EQ(first->pointed_def, record);
  EXPECT_EQ(first->owner, unit);  // the interface table without an implementation table
  tpointerdef* to_other = tpointerdef::get_shared(other);
  EXPECT_NE(to_other, first);
  EXPECT_EQ(tpointerdef::get_shared(other), to_other);

  // Another module makes its own, in its own table.
  other_module = new tmodule(nullptr, "OTHERUNIT", "", true);
  auto* other_unit = new tglobalsymtable("OtherUnit", other_module->unit_index);
  tables.push_back(other_unit);
  auto* other_implementation = new tstaticsymtable("OtherUnit", other_module->unit_index);
  tables.push_back(other_implementation);
  other_module->global_symtable = other_unit->share();
  other_module->local_symtable = other_implementation->share();
  // The search goes by the current module and not by the unit that owns the record, so the same
  // record gets a second pointer type here.
  current_module = other_module;
  tpointerdef* in_other_module = tpointerdef::get_shared(record);
  EXPECT_NE(in_other_module, first);
  // With an implementation table present, the new type goes there and not into the interface
  // table.
  EXPECT_EQ(in_other_module->owner, other_implementation);
  current_module = module;
  // Back in the first module the earlier pointer is found again, unaffected by the one made in
  // between.
  EXPECT_EQ(tpointerdef::get_shared(record), first);

  // A type local to a routine gets its pointer type in the routine's table.
  ttestdef* routine = named("DoIt", procdef);
  auto* locals = new tlocalsymtable(routine, 1);
  tables.push_back(locals);
  auto* local_record = new ttestdef(recorddef, 8);
  // The table of the routine owns this record, so it is not passed to keep.
  locals->add_def(local_record);
  EXPECT_EQ(tpointerdef::get_shared(local_record)->owner, locals);

  // The scope stack is left as it was.
  EXPECT_EQ(symtable_stack, nullptr);
  // Without a current module there is no place to look up or store a shared type, so the request
  // is an internal error.
  current_module = nullptr;
  expect_internal_error(2011071101, [&] { tpointerdef::get_shared(record); });
}

TEST_F(SymdefPtrTest, UnownedSharedPointersAreMarked) {
  ttestdef* record = named("TRec", recorddef);
  // Created while the interface is compiled: registered at once.
  module->in_interface = true;
  tpointerdef* registered_pointer = tpointerdef::get_shared_unowned(record);
  EXPECT_TRUE(registered_pointer->has_module_id());
  EXPECT_FALSE(registered_pointer->def_options.contains(df_not_registered_no_free));
  // Otherwise the type waits for the unit file to register it.
  module->in_interface = false;
  // A second record is used because the first one already has a shared pointer type, made under
  // the other setting.
  ttestdef* other = named("TOther", recorddef);
  tpointerdef* waiting = tpointerdef::get_shared_unowned(other);
  EXPECT_FALSE(waiting->has_module_id());
  EXPECT_TRUE(waiting->def_options.contains(df_not_registered_no_free));
}

TEST_F(SymdefPtrTest, ClassReferences) {
  tobjectdef* klass = class_type("TFoo");
  tclassrefdef* ref = keep(cclassrefdef->create(ctor_def_create{}, klass));
  EXPECT_EQ(ref->kind, classrefdef);
  EXPECT_EQ(ref->pointed_def, klass);
  EXPECT_EQ(ref->byte_size(), 4);
  EXPECT_EQ(ref->can_be_published(), pp_publish);
  EXPECT_FALSE(klass->classref_created_in_module);
  // The note is made on the class and not on the reference, so it is visible through every other
  // reference to that class.
  ref->note_class_instantiation();
  EXPECT_TRUE(klass->classref_created_in_module);

  // A class declared as a distinct copy stands for the class it copies.
  tobjectdef* alias = class_type("TFooAlias");
  alias->def_options.include(df_unique);
  alias->parent_def = klass;
  tobjectdef* alias_of_alias = class_type("TFooAlias2");
  alias_of_alias->def_options.include(df_unique);
  alias_of_alias->parent_def = alias;
  // The chain is followed to its end, from TFooAlias2 over TFooAlias to TFoo, and does not stop
  // after one step.
  EXPECT_EQ(keep(cclassrefdef->create(ctor_def_create{}, alias_of_alias))->pointed_def, klass);
  // An old-style object is not unaliased.
  tobjectdef* object = class_type("TObj", odt_object);
  object->def_options.include(df_unique);
  object->parent_def = klass;
  EXPECT_EQ(keep(cclassrefdef->create(ctor_def_create{}, object))->pointed_def, object);

  // A reference to a specialised class is a specialisation of a reference
  // to the generic.
  tobjectdef* generic = class_type("TGen");
  tobjectdef* specialisation = class_type("TGen<Byte>");
  specialisation->def_options.include(df_specialization);
  specialisation->generic_def = generic;
  tclassrefdef* special_ref = keep(cclassrefdef->create(ctor_def_create{}, specialisation));
  auto* generic_ref = dynamic_cast<tclassrefdef*>(special_ref->generic_def);
  ASSERT_NE(generic_ref, nullptr);
  // Unlike the shared pointers, this reference to the generic was made by the constructor and
  // belongs to no table, so the test has to take it over.
  keep(generic_ref);
  EXPECT_EQ(generic_ref->pointed_def, generic);

  // Objective-C classes give their metaclass information.
  tobjectdef* objc = class_type("NSObject", odt_objcclass);
  tclassrefdef* objc_ref = keep(cclassrefdef->create(ctor_def_create{}, objc));
  EXPECT_TRUE(is_objc_class_ref_def(objc_ref));
  // The request for full type information on the reference is answered with the metaclass label of
  // the class itself.
  EXPECT_EQ(objc_ref->type_info_label(fullrtti), objc->type_info_label(objcmetartti));

  auto* copy = dynamic_cast<tclassrefdef*>(keep(ref->duplicate()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->pointed_def, klass);
}

// ---------------------------------------------------------------------------
// Formal, file and Variant types

TEST_F(SymdefPtrTest, FormalTypes) {
  tformaldef* typed = keep(cformaldef->create(ctor_def_create{}, true));
  EXPECT_TRUE(typed->is_typed);
  EXPECT_EQ(typed->byte_size(), 0);
  EXPECT_EQ(typed->kind, formaldef);
}

TEST_F(SymdefPtrTest, FileSizesComeFromTheSystemRecords) {
  system_unit_with({{"TextRec", 720, 8}, {"FileRec", 332, 4}});
  ttestdef* element = named("TItem", recorddef, 10);
  tfiledef* text = keep(cfiledef->create(ctor_def_create_text_file{}));
  tfiledef* untyped = keep(cfiledef->create(ctor_def_create_untyped_file{}));
  tfiledef* typed = keep(cfiledef->create(ctor_def_create_typed_file{}, element));
  // A second file type with the same element, left without a size request until the mode has been
  // changed.
  tfiledef* typed_iso = keep(cfiledef->create(ctor_def_create_typed_file{}, element));
  EXPECT_EQ(text->byte_size(), 720);
  EXPECT_EQ(text->natural_alignment(), 8);
  EXPECT_EQ(untyped->byte_size(), 332);
  EXPECT_EQ(untyped->natural_alignment(), 4);
  // The size is that of FileRec; the 10 bytes of the element do not count in the default mode.
  EXPECT_EQ(typed->byte_size(), 332);
  EXPECT_EQ(typed->natural_alignment(), 4);
  EXPECT_FALSE(typed->fits_integer_register());

  // The size is fixed by the mode in force at the first request.
  active_settings.mode_switch_set.include(m_isolike_io);
  // In this mode the element is added to the record: 332 + 10 = 342. The other typed file was
  // asked before the switch and stays at 332.
  EXPECT_EQ(typed_iso->byte_size(), 342);
  EXPECT_EQ(typed->byte_size(), 332);
  active_settings.mode_switch_set.exclude(m_isolike_io);
  EXPECT_EQ(typed_iso->byte_size(), 342);
  EXPECT_EQ(untyped->byte_size(), 332);

  auto* copy = dynamic_cast<tfiledef*>(keep(typed->duplicate()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->file_kind, ft_typed);
  EXPECT_EQ(copy->element_def, element);
  EXPECT_EQ(dynamic_cast<tfiledef*>(keep(text->duplicate()))->file_kind, ft_text);
}

TEST_F(SymdefPtrTest, AMissingSystemRecordEndsTheCompilation) {
  system_unit_with({{"TextRec", 720, 8}});
  // Creating the type works without FileRec. The record is looked up when the size is first
  // needed, and that is where the compilation ends.
  tfiledef* untyped = keep(cfiledef->create(ctor_def_create_untyped_file{}));
  EXPECT_THROW(untyped->byte_size(), ECompilerAbort);
  ASSERT_FALSE(messages.empty());
  // The message names the missing record in upper case, as symbols are looked up.
  EXPECT_NE(messages.back().text.find("FILEREC"), std::string::npos) << messages.back().text;
}

TEST_F(SymdefPtrTest, Variants) {
  system_unit_with({{"TVarData", 16, 8}});
  for (tvarianttype kind : {vt_normalvariant, vt_olevariant}) {
    tvariantdef* def = keep(cvariantdef->create(ctor_def_create{}, kind));
    EXPECT_EQ(def->byte_size(), 16);
    EXPECT_EQ(def->natural_alignment(), 8);
    // Both kinds give the same code, so it cannot be used to tell a Variant from an OleVariant.
    EXPECT_EQ(def->variant_type_code(), 12);
    EXPECT_TRUE(def->needs_init_final());
    EXPECT_EQ(def->can_be_published(), pp_publish);
    auto* copy = dynamic_cast<tvariantdef*>(keep(def->duplicate()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->variant_kind, kind);
  }
}

// ---------------------------------------------------------------------------
// Unit files

TEST_F(SymdefPtrTest, EntriesRoundTrip) {
  ttestdef* record = named("TRec", recorddef, 12);
  tobjectdef* klass = class_type("TFoo");

  active_settings.local_switch_set.include(cs_pointermath);
  // The pointer has to be registered, because round_trip compares its def_id with that of the
  // loaded one.
  tpointerdef* pointer = registered(cpointerdef->create(ctor_def_create{}, record));
  tpointerdef* back_pointer = round_trip(pointer, ibpointerdef);
  ASSERT_NE(back_pointer, nullptr);
  // This is the same record object and not a second one: the reference in the file was resolved to
  // the definition still alive in the unit.
  EXPECT_EQ(back_pointer->pointed_def, record);
  EXPECT_TRUE(back_pointer->has_pointer_math);
  active_settings.local_switch_set.exclude(cs_pointermath);
  tpointerdef* plain = registered(cpointerdef->create(ctor_def_create{}, record));
  EXPECT_FALSE(round_trip(plain, ibpointerdef)->has_pointer_math);

  tclassrefdef* ref = registered(cclassrefdef->create(ctor_def_create{}, klass));
  tclassrefdef* back_ref = round_trip(ref, ibclassrefdef);
  ASSERT_NE(back_ref, nullptr);
  EXPECT_EQ(back_ref->pointed_def, klass);

  active_settings.set_alloc_size = 1;
  tsetdef* set = registered(csetdef->create(ctor_def_create{}, record, 10, 20, false));
  active_settings.set_alloc_size = 0;  // a loaded set keeps its stored size and base
  tsetdef* back_set = round_trip(set, ibsetdef);
  ASSERT_NE(back_set, nullptr);
  EXPECT_EQ(back_set->element_def, record);
  // Worked out again with packing 0, the range 10..20 would give 4 bytes with base 0. The values 2
  // and 8 therefore have to come from the file.
  EXPECT_EQ(back_set->byte_size(), 2);
  EXPECT_EQ(back_set->set_base, 8);
  EXPECT_EQ(back_set->set_low, 10);
  EXPECT_EQ(back_set->set_max, 20);
  // The empty set has no element type, and this missing reference must come back as null.
  tsetdef* empty = registered(csetdef->create(ctor_def_create{}, nullptr, 0, 0, false));
  EXPECT_EQ(round_trip(empty, ibsetdef)->element_def, nullptr);

  for (bool typed : {false, true}) {
    tformaldef* formal = registered(cformaldef->create(ctor_def_create{}, typed));
    tformaldef* back_formal = round_trip(formal, ibformaldef);
    ASSERT_NE(back_formal, nullptr);
    EXPECT_EQ(back_formal->is_typed, typed);
    EXPECT_EQ(back_formal->byte_size(), 0);
  }

  struct file_case {
    tfiledef* def;
    tfiletyp kind;
    tdef* element;
  };
  // Of the three kinds of file, the typed one alone has an element type; the other two must load
  // with null there.
  for (const file_case& c : std::vector<file_case>{
           {registered(cfiledef->create(ctor_def_create_text_file{})), ft_text, nullptr},
           {registered(cfiledef->create(ctor_def_create_untyped_file{})), ft_untyped, nullptr},
           {registered(cfiledef->create(ctor_def_create_typed_file{}, record)), ft_typed,
            record}}) {
    SCOPED_TRACE(c.def->display_name());
    tfiledef* back_file = round_trip(c.def, ibfiledef);
    ASSERT_NE(back_file, nullptr);
    EXPECT_EQ(back_file->file_kind, c.kind);
    EXPECT_EQ(back_file->element_def, c.element);
  }

  for (tvarianttype kind : {vt_normalvariant, vt_olevariant}) {
    tvariantdef* variant = registered(cvariantdef->create(ctor_def_create{}, kind));
    tvariantdef* back_variant = round_trip(variant, ibvariantdef);
    ASSERT_NE(back_variant, nullptr);
    EXPECT_EQ(back_variant->variant_kind, kind);
    // No system unit is set up in this test, unlike in Variants, and the loaded definition still
    // gives 16.
    EXPECT_EQ(back_variant->byte_size(), 16);
  }
}

}  // namespace
