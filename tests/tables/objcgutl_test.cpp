// The Objective-C metadata writers, on classes, categories and protocols
// made by hand (the Objective-C mode switch is refused on every target of
// this compiler, so nothing reaches them from a source): the records of
// both ABIs field by field, nil method lists and missing variable lists,
// protocols written once however many classes list them, the module
// tables, and nothing at all without the mode switch.

#include "tables/objcgutl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "driver/systems.h"
#include "msgidx.h"
#include "nodes/nobjc.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"
#include "tests/parser/routine_fixture.h"
#include "tests/support/list_data.h"
#include "tests/support/saved_global.h"

namespace {

using parser_test::ProgramTest;
using test_support::all_items_of;
using test_support::bytes_of;

// One parameter for method(), which numbers the parameters from 1 in the order of the vector. The
// kind matters as well as the type: a vs_var parameter is encoded as a pointer to its type.
struct param_spec {
  const char* name;
  tvarspez kind;
  tdef* type;
};

// Program P with the System table, its assembler data current and the
// Objective-C mode switch on.
class ObjcMetadataTest : public ProgramTest {
protected:
  // The tests pass write_objc_metadata nothing but symbol tables. The mode switch and
  // current_asm_data reach it as globals, so both have to be set here before a test calls it. The
  // base class and the parsed program come first, because table is taken from the program.
  void SetUp() override {
    ProgramTest::SetUp();
    open_parser_program();
    start("begin");
    active_settings.mode_switch_set.include(m_objectivec1);
    current_asm_data = data.get();
    table = program->local_symtable;
  }

  void TearDown() override {
    // Null unless use_nonfragile_target ran. That unit was pushed after the program's tables, so
    // it is popped and released before the program is closed.
    if (objc_unit != nullptr) {
      symtable_stack->pop(objc_unit);
      objc_unit->release();
    }
    close_program_with_system();
    free_symtable_globals();
    // The error count is a global, so it is set back here to keep an error provoked by one test
    // from being carried into the next.
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // --- Definitions

  tobjectdef* objc_class(std::string_view name, tobjectdef* parent = nullptr,
                         tobjecttyp kind = odt_objcclass) {
    tobjectdef* def = cobjectdef->create(ctor_def_create{}, kind, name, parent, false);
    // A class made by hand reaches the writer through this table, and the order of these calls is
    // the order in which the tests expect the classes in the module tables.
    table->add_def(def);
    def->external_name = std::make_unique<std::string>(name);
    // Inherited methods are in the slot list too, as the table builder
    // leaves them.
    if (parent != nullptr) def->take_vmt_entries_from(*parent);
    // The parent's slots are taken over here, once, so a parent needs its methods before a child
    // is made from it. The writer then has to tell inherited slots from own ones, which several
    // tests rely on.
    return def;
  }
  tobjectdef* protocol(std::string_view name) { return objc_class(name, nullptr, odt_objcprotocol); }
  // A category is an ordinary class definition whose parent is the extended class, marked with
  // oo_is_classhelper. It therefore starts with the extended class's slots too, and these must not
  // show up in the category's own method lists.
  tobjectdef* category(std::string_view name, tobjectdef* extended) {
    tobjectdef* def = objc_class(name, extended);
    def->object_options.include(oo_is_classhelper);
    return def;
  }

  tfieldvarsym* field(tobjectdef* owner, std::string_view name, tdef* type,
                      tvisibility visibility = vis_public) {
    tfieldvarsym* sym =
        cfieldvarsym->create(ctor_sym_create{}, name, vs_value, type, tvaroptions());
    // The symbol is entered in the member table before place_field lays it out. Offsets follow the
    // order of the calls: two longint fields end up at 0 and 4.
    owner->member_table->add_symbol(sym, true);
    owner->member_table->place_field(sym, visibility);
    return sym;
  }

  // A method with the selector, in the type's slot list.
  tprocdef* method(tobjectdef* owner, std::string_view name, std::string_view selector,
                   bool class_method, bool optional = false,
                   const std::vector<param_spec>& params = {}, tdef* result = nullptr) {
    tprocsym* sym = cprocsym->create(ctor_sym_create{}, name);
    owner->member_table->add_symbol(sym, false);
    tprocdef* def = cprocdef->create(ctor_def_create{}, 2, false);
    owner->member_table->add_def(def);
    def->owning_struct = owner;
    def->proc_sym = sym;
    sym->overloads.append(def);
    def->proc_type = result != nullptr ? potype_function : potype_procedure;
    // A method without a result returns void_def, which together with an empty parameter list
    // gives the encoding "v0" seen in most expected records.
    def->return_def = result != nullptr ? result : void_def;
    def->calling_convention = pocall_cdecl;
    def->proc_options.include(po_objc);
    def->proc_options.include(po_msgstr);
    if (class_method) def->proc_options.include(po_classmethod);
    if (optional) def->proc_options.include(po_optional);
    // The selector is kept apart from the Pascal name. The method lists show the selector, as in
    // "init", while the address beside it is built from the name, as in NSObject_Init.
    def->message_info.text = std::make_unique<std::string>(selector);
    uint16_t number = 1;
    for (const param_spec& p : params)
      def->para_symtable->add_symbol(
          cparavarsym->create(ctor_sym_create{}, p.name, number++, p.kind, p.type, tvaroptions()),
          false);
    // Comes after the loop, so that the list is built from the complete set of parameter symbols.
    def->rebuild_param_list();
    // Gives, for example, NSObject_Init, the symbol the tests expect as the implementation address
    // in a method list.
    def->set_assembler_name(owner->struct_real_name + "_" + std::string(name));
    tvmtentry entry;
    entry.routine = def;
    // The slot is appended whatever the list already holds, so a type can have an inherited and an
    // own slot with the same selector. The category with an instance method "load" on top of an
    // inherited class method "load" depends on this.
    owner->vmt_entries.push_back(entry);
    return def;
  }

  // The unit OBJC with the types the non-fragile records use, and a
  // non-fragile target.
  void use_nonfragile_target() {
    // Call this before making classes. It changes only the system in target_info; types that exist
    // already keep their sizes, so pointers still count 4 bytes in the expected records although
    // the target is named x86_64.
    target_info.system = system_x86_64_darwin;
    objc_unit = new tglobalsymtable("OBJC", program->unit_index);
    symtable_stack->push(objc_unit);
    auto record = [&](const char* name, int count) {
      auto* members = new trecordsymtable(name, 0, 1);
      // Registered in the table on top of the stack: the unit's.
      trecorddef* def = crecorddef->create(ctor_def_create{}, name, members);
      // Fields 8 and 9 are integers and the others pointers. Only the record with 13 fields is
      // long enough to have them; the shorter ones consist of pointers alone.
      for (int i = 0; i < count; ++i)
        def->append_field("f" + std::to_string(i), i < 8 || i > 9 ? void_pointer : ulong_def);
      def->record_table()->pad_to_alignment();
      objc_unit->add_symbol(new ttypesym(ctor_sym_create{}, name, def), false);
      return def;
    };
    // The field counts decide the entry sizes the writer puts into its lists. At 4 bytes a field,
    // 13 fields give the 52 in the protocol record, 3 give the 12 at the head of a method list and
    // 5 give the 20 at the head of a variable list.
    record("OBJC_PROTOCOL", 13);
    record("OBJC_METHOD", 3);
    record("OBJC_IVAR", 5);
    record("OBJC_OBJECT", 1);
    objc_unit->add_symbol(new ttypesym(ctor_sym_create{}, "ID", void_pointer), false);
  }

  // --- Reading the lists back

  TAsmList& objc_data() { return current_asm_data->list(al_objc_data); }
  TAsmList& objc_pools() { return current_asm_data->list(al_objc_pools); }

  // The items between the definition of the symbol and its end.
  static std::vector<tai*> block_of(const TAsmList& list, const TAsmSymbol* symbol) {
    // Stays empty when the symbol is not defined in this list. describe() uses that to tell pooled
    // strings from other symbols, and record_named() then returns a record without fields.
    std::vector<tai*> inside;
    bool in = false;
    for (tai* item : all_items_of(list)) {
      // A definition can be a symbol item or a label item, and both carry the same TAsmSymbol
      // pointer, so the comparison is by identity and not by name.
      if ((item->kind == ait_symbol && static_cast<tai_symbol*>(item)->symbol == symbol) ||
          (item->kind == ait_label && static_cast<tai_label*>(item)->label == symbol)) {
        in = true;
        continue;
      }
      // A list written in place ends where the next section starts.
      if (in && ((item->kind == ait_symbol_end &&
                  static_cast<tai_symbol_end*>(item)->symbol == symbol) ||
                 item->kind == ait_section))
        break;
      if (in) inside.push_back(item);
    }
    return inside;
  }

  // A pointed-to string in quotes, another address as "&" and the symbol,
  // numbers in decimal; the bytes of padding are left out.
  std::string describe(TAsmSymbol* symbol) {
    const std::vector<tai*> pooled = block_of(objc_pools(), symbol);
    // A symbol with no block in the pools, such as a class record or a method's code, is shown as
    // an address. So is a pool entry holding a constant wider than one byte, for instance a class
    // reference.
    bool is_text = !pooled.empty();
    for (tai* item : pooled)
      if (item->kind == ait_const && static_cast<tai_const*>(item)->byte_size() != 1)
        is_text = false;
    if (!is_text) return "&" + symbol->name();
    std::string text;
    // Drops the terminating zero, so the bytes of "init" and its zero come back as the four
    // letters.
    for (uint8_t b : bytes_of(pooled))
      if (b != 0) text += static_cast<char>(b);
    return "\"" + text + "\"";
  }
  std::vector<std::string> fields_of(const std::vector<tai*>& items) {
    std::vector<std::string> fields;
    for (tai* item : items) {
      if (item->kind != ait_const) continue;
      auto* constant = static_cast<tai_const*>(item);
      // The symbol is tested first, so an address is described whatever its width. What remains is
      // a plain number: a one-byte one is padding and is skipped, and a nil pointer shows up as
      // "0".
      if (constant->symbol != nullptr)
        fields.push_back(describe(constant->symbol));
      else if (constant->byte_size() > 1)
        fields.push_back(std::to_string(constant->value));
    }
    return fields;
  }
  std::vector<std::string> record_named(const std::string& name) {
    TAsmSymbol* symbol = current_asm_data->find_symbol(name);
    EXPECT_NE(symbol, nullptr) << name;
    // The expectation above marks the test as failed but does not stop it, so the null symbol must
    // not go on to block_of. The empty result makes the caller's comparison fail as well.
    if (symbol == nullptr) return {};
    return fields_of(block_of(objc_data(), symbol));
  }
  // Follows an address as describe() printed it: the "&" is cut off and the rest looked up as a
  // symbol name. A nil field, printed as "0", fails the first check.
  std::vector<std::string> record_at(const std::string& address) {
    EXPECT_EQ(address.rfind('&', 0), 0u) << address;
    return record_named(address.substr(1));
  }

  // Counts section items, which is how the tests show that a record was written once or not at
  // all. An empty name matches sections of any name.
  int32_t sections_of_kind(TAsmSectiontype kind, std::string_view name = {}) {
    int32_t count = 0;
    for (tai* item : all_items_of(objc_data()))
      if (item->kind == ait_section && static_cast<tai_section*>(item)->section_type == kind &&
          (name.empty() || static_cast<tai_section*>(item)->name == name))
        ++count;
    return count;
  }
  std::vector<std::string> directives_of(const TAsmList& list, TAsmDirective which) {
    std::vector<std::string> names;
    for (tai* item : all_items_of(list))
      if (item->kind == ait_directive && static_cast<tai_directive*>(item)->directive == which)
        names.push_back(static_cast<tai_directive*>(item)->name);
    return names;
  }
  std::vector<std::string> global_symbols_of(const TAsmList& list) {
    std::vector<std::string> names;
    for (tai* item : all_items_of(list))
      if (item->kind == ait_symbol && static_cast<tai_symbol*>(item)->is_global)
        names.push_back(static_cast<tai_symbol*>(item)->symbol->name());
    return names;
  }

  // Prints a type's label in the form describe() uses for addresses, so it can be compared
  // directly with a field read back from a record.
  static std::string label(tobjectdef* def, trttitype kind) {
    return "&" + def->type_info_label(kind);
  }

  // Has to stay above data, whose initializer reads it; members are initialized in the order of
  // their declaration.
  std::string module_name = "P";
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, module_name)};
  // Members are destroyed in reverse order, so the two saved globals go before data, the assembler
  // lists that current_asm_data points to during a test.
  tsavedglobal<TAsmData*> saved_data{current_asm_data};
  tsavedglobal<tsysteminfo> saved_target{target_info};
  TSymtable* table = nullptr;
  tglobalsymtable* objc_unit = nullptr;
};

// ---------------------------------------------------------------------------
// Fragile ABI

TEST_F(ObjcMetadataTest, FragileClassesAndMetaclassesFieldByField) {
  tobjectdef* root = objc_class("NSObject");
  field(root, "isa", void_pointer);
  method(root, "Init", "init", false);
  method(root, "Alloc", "alloc", true);
  // No methods and no fields of its own, but the inherited slots.
  tobjectdef* plain = objc_class("TPlain", root);
  // Makes sure the nil method lists expected below come from leaving out inherited slots and not
  // from an empty slot list.
  ASSERT_EQ(plain->vmt_entries.size(), 2u);

  write_objc_metadata(nullptr, table);
  // The streamed part is evaluated only when the expectation fails, so front() is not called on an
  // empty list of messages.
  EXPECT_TRUE(messages.empty()) << messages.lines().front();

  // Twelve fields of 4 bytes make the 48, the size of the metaclass's own instance, which is a
  // class record. The 2 before it marks a metaclass where the class record has 1. Only the class
  // method "alloc" is named here; "init" belongs to the class record.
  EXPECT_EQ(record_named(root->type_info_label(objcmetartti)),
            (std::vector<std::string>{"\"NSObject\"", "0", "\"NSObject\"", "0", "2", "48", "0",
                                      "&l_OBJC_$_CLASS_METHODS_NSObject", "0", "0", "0", "0"}));
  // Compared in pieces because field 6 is the address of the variable list, whose symbol the test
  // does not know beforehand. It is followed with record_at instead. The 4 in field 5 is the
  // instance size, one pointer for "isa".
  const std::vector<std::string> root_class = record_named(root->type_info_label(objcclassrtti));
  ASSERT_EQ(root_class.size(), 12u);
  EXPECT_EQ(root_class[0], label(root, objcmetartti));
  EXPECT_EQ(std::vector<std::string>(root_class.begin() + 1, root_class.begin() + 6),
            (std::vector<std::string>{"0", "\"NSObject\"", "0", "1", "4"}));
  EXPECT_EQ(std::vector<std::string>(root_class.begin() + 7, root_class.end()),
            (std::vector<std::string>{"&l_OBJC_$_INSTANCE_METHODS_NSObject", "0", "0", "0", "0"}));
  // The variable list is written in place: count, then name, type and
  // offset of each field.
  EXPECT_EQ(record_at(root_class[6]), (std::vector<std::string>{"1", "\"isa\"", "\"^v\"", "0"}));
  // Two classes but one section: the child has no variable of its own, and the inherited "isa"
  // does not earn it a list.
  EXPECT_EQ(sections_of_kind(sec_objc_instance_vars), 1);
  // A fragile method list starts with 0 and the count, followed by selector, type encoding and
  // code address for each method.
  EXPECT_EQ(record_named("l_OBJC_$_INSTANCE_METHODS_NSObject"),
            (std::vector<std::string>{"0", "1", "\"init\"", "\"v0\"", "&NSObject_Init"}));
  EXPECT_EQ(record_named("l_OBJC_$_CLASS_METHODS_NSObject"),
            (std::vector<std::string>{"0", "1", "\"alloc\"", "\"v0\"", "&NSObject_Alloc"}));

  // Nil method lists and no variable list; the instance size is the
  // parent's.
  EXPECT_EQ(record_named(plain->type_info_label(objcmetartti)),
            (std::vector<std::string>{"\"NSObject\"", "\"NSObject\"", "\"TPlain\"", "0", "2", "48",
                                      "0", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(record_named(plain->type_info_label(objcclassrtti)),
            (std::vector<std::string>{label(plain, objcmetartti), "\"NSObject\"", "\"TPlain\"", "0",
                                      "1", "4", "0", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(current_asm_data->find_symbol("l_OBJC_$_INSTANCE_METHODS_TPlain"), nullptr);
  EXPECT_EQ(current_asm_data->find_symbol("l_OBJC_$_CLASS_METHODS_TPlain"), nullptr);

  // The module tables: both classes, the superclass asked for by name and
  // a symbol per class.
  EXPECT_EQ(record_named(target_asm.label_prefix + "_OBJC_SYMBOLS_$"),
            (std::vector<std::string>{"0", "0", "2", "0", label(root, objcclassrtti),
                                      label(plain, objcclassrtti)}));
  EXPECT_EQ(sections_of_kind(sec_objc_module_info), 1);
  // One reference for two classes: the root class has no superclass to ask for.
  EXPECT_EQ(directives_of(objc_data(), asd_lazy_reference),
            (std::vector<std::string>{".objc_class_name_NSObject"}));
  EXPECT_EQ(global_symbols_of(objc_data()),
            (std::vector<std::string>{".objc_class_name_NSObject", ".objc_class_name_TPlain"}));
}

TEST_F(ObjcMetadataTest, FragileClassOfAUnitsImplementationIsHidden) {
  // P's table is an implementation table; as a unit's it hides its classes.
  program->is_unit = true;
  tobjectdef* root = objc_class("NSObject");
  write_objc_metadata(nullptr, table);
  // Field 4 holds the flags. Hiding adds 0x20000 to the usual 2 for a metaclass and 1 for a class.
  // The fields are read back in decimal, hence to_string, which gives "131074" here.
  EXPECT_EQ(record_named(root->type_info_label(objcmetartti))[4], std::to_string(0x20002));
  EXPECT_EQ(record_named(root->type_info_label(objcclassrtti))[4], std::to_string(0x20001));
}

TEST_F(ObjcMetadataTest, FragileProtocolUsedByTwoClassesIsWrittenOnce) {
  tobjectdef* runner = protocol("Runner");
  method(runner, "Run", "run", false);
  // A required instance method and an optional class method land in different places: the first in
  // the protocol record itself, the second in its extension.
  method(runner, "Stop", "stop", true, true);
  tobjectdef* first = objc_class("First");
  first->add_implemented_interface(runner, false);
  tobjectdef* second = objc_class("Second");
  second->add_implemented_interface(runner, false);

  write_objc_metadata(nullptr, table);

  EXPECT_EQ(sections_of_kind(sec_objc_protocol), 1);
  EXPECT_EQ(sections_of_kind(sec_objc_protocol_ext), 1);
  const std::vector<std::string> first_list = record_named(first->type_info_label(objcprotocollist));
  ASSERT_EQ(first_list.size(), 3u);
  EXPECT_EQ(first_list[0], "0");
  EXPECT_EQ(first_list[1], "1");
  // Equal lists mean equal addresses, so both classes point at the same protocol record.
  EXPECT_EQ(record_named(second->type_info_label(objcprotocollist)), first_list);
  // Extension, name, inherited protocols, required instance and class
  // methods.
  const std::vector<std::string> record = record_at(first_list[2]);
  ASSERT_EQ(record.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.end()),
            (std::vector<std::string>{"\"Runner\"", "0", label(runner, objcinstancemethods), "0"}));
  // The extension starts with its own size, four fields of 4 bytes. The optional class method
  // fills the third field and the optional instance methods before it are nil.
  EXPECT_EQ(record_at(record[0]),
            (std::vector<std::string>{"16", "0", label(runner, objcprotclassmethodsopt), "0"}));
  // A protocol has no code for its methods, so an entry is just selector and type, and the list
  // starts directly with the count.
  EXPECT_EQ(record_named(runner->type_info_label(objcinstancemethods)),
            (std::vector<std::string>{"1", "\"run\"", "\"v0\""}));
  // The class records name the list.
  EXPECT_EQ(record_named(first->type_info_label(objcclassrtti))[9],
            label(first, objcprotocollist));
}

TEST_F(ObjcMetadataTest, FragileCategoryAndModuleTables) {
  tobjectdef* root = objc_class("NSObject");
  tobjectdef* extras = category("Extras", root);
  method(extras, "Describe", "describe", false);

  write_objc_metadata(nullptr, table);

  // Seven fields of 4 bytes give the 28. The extended class is given by name, and the method
  // list's symbol joins category and class so that categories of the same name on different
  // classes do not collide.
  EXPECT_EQ(record_named(extras->type_info_label(objcclassrtti)),
            (std::vector<std::string>{"\"Extras\"", "\"NSObject\"",
                                      "&l_OBJC_$_CATEGORY_INSTANCE_METHODS_Extras_$_NSObject", "0",
                                      "0", "28", "0"}));
  // One class and one category: the category is counted separately and its address comes after the
  // class's.
  EXPECT_EQ(record_named(target_asm.label_prefix + "_OBJC_SYMBOLS_$"),
            (std::vector<std::string>{"0", "0", "1", "1", label(root, objcclassrtti),
                                      label(extras, objcclassrtti)}));
  // The extended class is asked for once, though it is also defined here.
  EXPECT_EQ(directives_of(objc_data(), asd_lazy_reference),
            (std::vector<std::string>{".objc_class_name_NSObject"}));
  EXPECT_EQ(global_symbols_of(objc_data()),
            (std::vector<std::string>{".objc_class_name_NSObject",
                                      ".objc_category_name_NSObject_Extras"}));
}

// Without classes or categories the symbol table is left out altogether, but the module record is
// still written.
TEST_F(ObjcMetadataTest, ModuleWithoutClassesHasOnlyTheModuleRecord) {
  write_objc_metadata(nullptr, table);
  EXPECT_EQ(sections_of_kind(sec_objc_symbols), 0);
  EXPECT_EQ(sections_of_kind(sec_objc_module_info), 1);
  EXPECT_EQ(current_asm_data->find_symbol(target_asm.label_prefix + "_OBJC_SYMBOLS_$"), nullptr);
}

// ---------------------------------------------------------------------------
// Both ABIs

TEST_F(ObjcMetadataTest, NothingWithoutTheModeSwitch) {
  active_settings.mode_switch_set.exclude(m_objectivec1);
  tobjectdef* root = objc_class("NSObject");
  field(root, "isa", void_pointer);
  method(root, "Init", "init", false);
  // One target for each ABI, so both writers are shown to stay silent. The unit OBJC is not set
  // up, and classes with fields and methods exist, so the switch alone accounts for the empty
  // lists.
  for (tsystem system : {system_wasm32_wasip1, system_x86_64_darwin}) {
    target_info.system = system;
    write_objc_metadata(table, table);
    EXPECT_EQ(objc_data().count, 0);
    EXPECT_EQ(objc_pools().count, 0);
    EXPECT_EQ(current_asm_data->list(al_pure_assembler).count, 0);
  }
}

TEST_F(ObjcMetadataTest, TypesTheRuntimeCannotDescribeAreReportedAndSkipped) {
  // Leaves room for the error this test provokes, so that writing goes on to the next class.
  compile_status.error_limit = 100;
  tobjectdef* bad = objc_class("TBad");
  field(bad, "name", ansistring_def);
  tobjectdef* good = objc_class("TGood");
  write_objc_metadata(nullptr, table);
  // Exactly one message, although a class has both a class and a metaclass record to write. The
  // class after the rejected one must still get its record.
  EXPECT_EQ(messages.numbers(), (std::vector<int32_t>{msg_type_the_type_is_not_supported_for}));
  EXPECT_EQ(current_asm_data->find_symbol(bad->type_info_label(objcclassrtti)), nullptr);
  EXPECT_NE(current_asm_data->find_symbol(good->type_info_label(objcclassrtti)), nullptr);
}

TEST_F(ObjcMetadataTest, MethodTypeEncodingCountsEachParameterFromZero) {
  tobjectdef* root = objc_class("NSObject");
  // Each number after a parameter's type is its offset: i at 0, C at 4 and ^i at 8. The number
  // after the result type d is their total, 4 + 4 + 4 = 12. The result's own size does not count.
  tprocdef* routine = method(
      root, "Measure", "measure:by:into:", false, false,
      {{"a", vs_value, longint_def}, {"b", vs_value, byte_def}, {"c", vs_var, longint_def}},
      s64real_def);
  // A byte counts 4 like every ordinal; the var parameter is a pointer.
  EXPECT_EQ(objc_method_type_encoding(routine), "d12i0C4^i8");
  write_objc_metadata(nullptr, table);
  EXPECT_EQ(record_named("l_OBJC_$_INSTANCE_METHODS_NSObject"),
            (std::vector<std::string>{"0", "1", "\"measure:by:into:\"", "\"d12i0C4^i8\"",
                                      "&NSObject_Measure"}));
}

// ---------------------------------------------------------------------------
// Non-fragile ABI

TEST_F(ObjcMetadataTest, NonFragileClassesMetaclassesAndReadOnlyParts) {
  use_nonfragile_target();
  tobjectdef* root = objc_class("NSObject");
  field(root, "count", longint_def, vis_protected);
  field(root, "secret", longint_def, vis_private);
  method(root, "Load", "load", true);
  method(root, "Run", "run", false);
  tobjectdef* plain = objc_class("TPlain", root);

  write_objc_metadata(nullptr, table);
  EXPECT_TRUE(messages.empty()) << messages.lines().front();

  // A root class's metaclass: its own metaclass as root, its own class as
  // superclass; flags 3 (metaclass, root) in the read-only part.
  const std::string cache = "&" + target_info.c_prefix + "_objc_empty_cache";
  const std::string vtable = "&" + target_info.c_prefix + "_objc_empty_vtable";
  EXPECT_EQ(record_named(root->type_info_label(objcmetartti)),
            (std::vector<std::string>{label(root, objcmetartti), label(root, objcclassrtti), cache,
                                      vtable, label(root, objcmetarortti)}));
  // The read-only part has ten fields. Flags 3 are 1 for a metaclass plus 2 for a root; the
  // child's metaclass below has 1, the root class 2 and the child class 0.
  EXPECT_EQ(record_named(root->type_info_label(objcmetarortti)),
            (std::vector<std::string>{"3", "4", "4", "0", "\"NSObject\"",
                                      "&l_OBJC_$_CLASS_METHODS_NSObject", "0", "0", "0", "0"}));
  const std::vector<std::string> root_ro = record_named(root->type_info_label(objcclassrortti));
  ASSERT_EQ(root_ro.size(), 10u);
  // The second and third numbers are where the class's own instance data starts and ends: 0 and 8
  // for two 4-byte fields. Field 7 is left to be followed further down, since the variable list's
  // symbol is not known here.
  EXPECT_EQ(std::vector<std::string>(root_ro.begin(), root_ro.begin() + 7),
            (std::vector<std::string>{"2", "0", "8", "0", "\"NSObject\"",
                                      "&l_OBJC_$_INSTANCE_METHODS_NSObject", "0"}));
  EXPECT_EQ(record_named(root->type_info_label(objcclassrtti)),
            (std::vector<std::string>{label(root, objcmetartti), "0", cache, vtable,
                                      label(root, objcclassrortti)}));
  // A non-fragile list starts with the entry size, three fields of 4 bytes, and then the count.
  EXPECT_EQ(record_named("l_OBJC_$_CLASS_METHODS_NSObject"),
            (std::vector<std::string>{"12", "1", "\"load\"", "\"v0\"", "&NSObject_Load"}));

  // The variables: an offset variable each, global unless private, then
  // the list.
  const std::string ivar_prefix = target_info.c_prefix + "OBJC_IVAR_$_NSObject.";
  TAsmSymbol* count_offset = current_asm_data->find_symbol(ivar_prefix + "count");
  TAsmSymbol* secret_offset = current_asm_data->find_symbol(ivar_prefix + "secret");
  ASSERT_NE(count_offset, nullptr);
  ASSERT_NE(secret_offset, nullptr);
  // Visibility decides the binding: the protected field's offset variable is global, the private
  // field's is not.
  EXPECT_EQ(count_offset->bind, AB_GLOBAL);
  EXPECT_EQ(secret_offset->bind, AB_PRIVATE_EXTERN);
  // The offset variable holds the field's place in the instance, 4 for "secret" because "count"
  // takes the first 4 bytes.
  EXPECT_EQ(fields_of(block_of(objc_data(), secret_offset)), (std::vector<std::string>{"4"}));
  // After the entry size 20 and the count 2, each variable takes five fields: the address of its
  // offset variable, name, type encoding and two numbers, both 4 for a longint.
  EXPECT_EQ(record_at(root_ro[7]),
            (std::vector<std::string>{"20", "2", "&" + ivar_prefix + "count", "\"count\"", "\"i\"",
                                      "4", "4", "&" + ivar_prefix + "secret", "\"secret\"",
                                      "\"i\"", "4", "4"}));

  // A class without methods or fields: nil lists, no variables; its
  // instance data starts where the parent's ends.
  EXPECT_EQ(record_named(plain->type_info_label(objcmetartti)),
            (std::vector<std::string>{label(root, objcmetartti), label(root, objcmetartti), cache,
                                      vtable, label(plain, objcmetarortti)}));
  EXPECT_EQ(record_named(plain->type_info_label(objcmetarortti)),
            (std::vector<std::string>{"1", "4", "4", "0", "\"TPlain\"", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(record_named(plain->type_info_label(objcclassrortti)),
            (std::vector<std::string>{"0", "8", "8", "0", "\"TPlain\"", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(record_named(plain->type_info_label(objcclassrtti)),
            (std::vector<std::string>{label(plain, objcmetartti), label(root, objcclassrtti), cache,
                                      vtable, label(plain, objcclassrortti)}));
  // An inherited field gets no second offset variable under the child's name.
  EXPECT_EQ(current_asm_data->find_symbol(target_info.c_prefix + "OBJC_IVAR_$_TPlain.count"),
            nullptr);
  EXPECT_EQ(sections_of_kind(sec_objc_instance_vars), 1);

  // Classes declared in a program's table are not in a global one.
  EXPECT_EQ(current_asm_data->find_symbol(root->type_info_label(objcclassrtti))->bind,
            AB_PRIVATE_EXTERN);
}

TEST_F(ObjcMetadataTest, NonFragileProtocolsCategoriesAndModuleLists) {
  use_nonfragile_target();
  tobjectdef* runner = protocol("Runner");
  method(runner, "Run", "run", false);
  method(runner, "Stop", "stop", false, true);
  tobjectdef* root = objc_class("NSObject");
  root->add_implemented_interface(runner, false);
  // Added before the category is made, so that the category's slot list also contains this class
  // method "load". It must not count as the category's own.
  method(root, "Load", "load", true);
  tobjectdef* other = objc_class("TOther");
  other->add_implemented_interface(runner, false);
  // Its only "load" is an instance method: not set up at load time.
  tobjectdef* extras = category("Extras", root);
  method(extras, "Load", "load", false);

  write_objc_metadata(nullptr, table);

  // One protocol record, one protocol-list entry; both lists name it.
  EXPECT_EQ(sections_of_kind(sec_data, "_OBJC_PROTOCOL"), 1);
  EXPECT_EQ(sections_of_kind(sec_objc_protolist), 1);
  // The list holds the count, the protocol addresses and a closing zero.
  const std::vector<std::string> root_list = record_named(root->type_info_label(objcprotocollist));
  EXPECT_EQ(root_list, (std::vector<std::string>{"1", label(runner, objcclassrtti), "0"}));
  EXPECT_EQ(record_named(other->type_info_label(objcprotocollist)), root_list);
  // Thirteen fields: required instance methods are in field 3, optional ones in field 5, the
  // record's size 52 in field 8 and the list of method types in field 10.
  EXPECT_EQ(record_named(runner->type_info_label(objcclassrtti)),
            (std::vector<std::string>{"0", "\"Runner\"", "0", label(runner, objcinstancemethods),
                                      "0", label(runner, objcprotinstancemethodsopt), "0", "0",
                                      "52", "0", label(runner, objcprotocolmethodstypelist), "0",
                                      "0"}));
  EXPECT_EQ(current_asm_data->find_symbol(runner->type_info_label(objcclassrtti))->bind,
            AB_PRIVATE_EXTERN);
  // One type string per method, for the required "run" and the optional "stop" together.
  EXPECT_EQ(record_named(runner->type_info_label(objcprotocolmethodstypelist)),
            (std::vector<std::string>{"\"v0\"", "\"v0\""}));
  // The same three-field entry as in a class, but with 0 for the code address, as a protocol
  // implements nothing.
  EXPECT_EQ(record_named(runner->type_info_label(objcprotinstancemethodsopt)),
            (std::vector<std::string>{"12", "1", "\"stop\"", "\"v0\"", "0"}));
  EXPECT_EQ(directives_of(objc_data(), asd_weak_definition).size(), 2u);

  // The extended class is given by address here, not by name as in the fragile record. The 0 after
  // the instance methods shows that the inherited class method "load" was left out.
  EXPECT_EQ(record_named(extras->type_info_label(objcclassrtti)),
            (std::vector<std::string>{"\"Extras\"", label(root, objcclassrtti),
                                      "&l_OBJC_$_CATEGORY_INSTANCE_METHODS_Extras_$_NSObject", "0",
                                      "0", "0", "0", "64", "0"}));

  const std::string prefix = target_asm.label_prefix;
  EXPECT_EQ(record_named(prefix + "_OBJC_LABEL_CLASS_$"),
            (std::vector<std::string>{label(root, objcclassrtti), label(other, objcclassrtti)}));
  // NSObject has a class method "load" of its own and is listed a second time for it; TOther has
  // none and appears only in the full list.
  EXPECT_EQ(record_named(prefix + "_OBJC_LABEL_NONLAZY_CLASS_$"),
            (std::vector<std::string>{label(root, objcclassrtti)}));
  EXPECT_EQ(record_named(prefix + "_OBJC_LABEL_CATEGORY_$"),
            (std::vector<std::string>{label(extras, objcclassrtti)}));
  EXPECT_EQ(current_asm_data->find_symbol(prefix + "_OBJC_LABEL_NONLAZY_CATEGORY_$"), nullptr);
  EXPECT_EQ(sections_of_kind(sec_objc_nlcatlist), 0);
}

// ---------------------------------------------------------------------------
// Pools

TEST_F(ObjcMetadataTest, StringsAndClassReferencesArePooled) {
  TAsmSymbol* first = nullptr;
  TAsmSymbol* again = nullptr;
  tdef* def = nullptr;
  // The symbol and its type come back through the last two arguments. A second request for the
  // same text in the same pool must return the same symbol.
  objc_string_entry("init", sp_objcvarnames, sec_objc_meth_var_names, first, def);
  objc_string_entry("init", sp_objcvarnames, sec_objc_meth_var_names, again, def);
  EXPECT_EQ(first, again);
  EXPECT_EQ(def->byte_size(), 4);
  EXPECT_EQ(describe(first), "\"init\"");
  // Another pool keeps its own copy.
  objc_string_entry("init", sp_objcvartypes, sec_objc_meth_var_types, again, def);
  EXPECT_NE(first, again);

  // A fragile class reference asks the linker for the class once.
  THashSet* refs = current_asm_data->constant_pool(sp_objcclassnamerefs);
  // The second argument is the length of the key, 8 letters here and 14 for "super:NSObject"
  // below. The prefix keeps the two references apart in the one pool.
  THashSetItem* entry = refs->lookup_or_insert("NSObject", 8);
  // The first round fills entry->data; the second has to notice that and add neither a second
  // reference nor a second request to the linker.
  for (int i = 0; i < 2; ++i)
    objc_class_reference_entry(entry, sp_objcclassnames, sec_objc_cls_refs, sec_objc_class_names);
  ASSERT_NE(entry->data, nullptr);
  auto* reference = static_cast<TAsmSymbol*>(entry->data);
  // The reference is a pool entry holding an address, and describe() follows it to the class
  // name's text.
  EXPECT_EQ(fields_of(block_of(objc_pools(), reference)),
            (std::vector<std::string>{"\"NSObject\""}));
  EXPECT_EQ(directives_of(current_asm_data->list(al_pure_assembler), asd_lazy_reference),
            (std::vector<std::string>{".objc_class_name_NSObject"}));

  // The non-fragile class reference points at the class record.
  tobjectdef* root = objc_class("NSObject");
  THashSetItem* super_entry = refs->lookup_or_insert("super:NSObject", 14);
  // Takes the definition itself, not just a name, because the reference must hold the address of
  // that class's record.
  objc_superclass_reference_entry(super_entry, root);
  ASSERT_NE(super_entry->data, nullptr);
  EXPECT_EQ(fields_of(block_of(objc_pools(), static_cast<TAsmSymbol*>(super_entry->data))),
            (std::vector<std::string>{label(root, objcclassrtti)}));

  // A protocol that was never stored gives null, which is how a caller can tell that it has not
  // been written yet. Any symbol will do for the round trip, so the string's symbol is reused.
  EXPECT_EQ(objc_find_protocol_label("Runner"), nullptr);
  objc_store_protocol_label("Runner", first);
  EXPECT_EQ(objc_find_protocol_label("Runner"), first);
}

}  // namespace
