// Variable and property symbols: their entries in unit files and what
// stays out of the checksums, register classes, register candidates,
// global symbols, parameter states, linker names, absolute variables, the
// tables' questions about variables, and the accessors, access lists and
// parameter tables of properties.

#include "symbols/symvar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "driver/systems.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "wasm/cpupara.h"
#include "modules/globstat.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "scanner/scanner.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symlookup.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/symbol_files.h"

namespace {


// ---------------------------------------------------------------------------
// Definitions and neighbours

// A stored type of a kind and size, optionally managed and with tables.
class test_type : public tstoreddef {
public:
  // The size is written straight into stored_size, so a test picks it freely: type(recorddef, 16)
  // is a 16-byte record although it has no field at all.
  test_type(tdeftyp kind, int64_t size) : tstoreddef(kind, false) { stored_size = size; }
  // Answers from the managed flag instead of from the kind, so a test can turn any kind into a
  // type that needs finalisation. Set the flag before a variable of the type enters a table if the
  // table's options are to reflect it.
  bool needs_init_final() const override { return managed; }
  // Only a request for gs_record is answered; the others get null, as for a type without tables.
  // The single-field record in RegisterCandidates is recognised through this answer.
  TSymtable* own_symtable(tgetsymtable which) const override {
    return which == gs_record ? fields : nullptr;
  }
  bool managed = false;
  // A borrowed pointer: this class does not release it. The tests put such a table in the
  // fixture's extra_tables, and TearDown releases it there.
  TSymtable* fields = nullptr;
};

// A target's parameter manager that may store outgoing parameters.
class test_paramanager : public tcpuparamanager {
public:
  // The answer is the opposite of pushed: with the default of true the manager reports that
  // nothing is preallocated. CalleeHandlingOfValueParameters flips the flag for each case.
  bool outgoing_parameters_preallocated() const override { return !pushed; }
  bool pushed = true;
};

// An accessor template with its own parameter table.
class test_template : public tprocdef {
public:
  // The table gets this definition as its owner. Passing this from the initialiser list works
  // because the tprocdef base is already built by then; params starts with one reference, which
  // the destructor gives back.
  test_template() : params(new tparasymtable(this, 2)) {}
  ~test_template() override { params->release(); }
  // Code that extends an accessor template asks for the table through gs_para. Returning null here
  // would lead to the internal error that the last test of the file expects.
  TSymtable* own_symtable(tgetsymtable which) const override {
    return which == gs_para ? params : nullptr;
  }
  tparasymtable* params;

  // The names and numbers of its parameters, in table order.
  std::vector<std::pair<std::string, uint16_t>> parameters() const {
    std::vector<std::pair<std::string, uint16_t>> result;
    for (int32_t i = 0; i < params->sym_list->count(); ++i) {
      // The static cast relies on the table holding parameters only. An added symbol of another
      // class would be read as a tparavarsym, so keep other symbols out of these templates.
      const auto* para = static_cast<const tparavarsym*>(params->sym_list->item_at(i));
      result.emplace_back(para->real_name, para->param_number);
    }
    return result;
  }
};

// A property that notes the accessors it accepted.
class test_property : public tpropertysym {
public:
  using tpropertysym::tpropertysym;
  // Keeps the kind and ignores the symbol, type and routine. The accessor tests use a fresh
  // property for each case and read the length of the list: 1 means that set_accessor accepted the
  // accessor, 0 that it turned it down.
  void on_accessor_accepted(tpropaccesslisttypes kind, tsym*, tdef*, tprocdef*) override {
    accepted.push_back(kind);
  }
  std::vector<tpropaccesslisttypes> accepted;
};

// Gives each test a fresh unit with an interface and an implementation table, a scratch folder,
// and compiler globals that are put back afterwards. Types belong to the interface table, symbols
// to a table or to loose_syms, and additional tables to extra_tables. The tsavedglobal members
// restore their globals in their destructors, which run after TearDown.
class SymVarTest : public ::testing::Test {
protected:
  void SetUp() override {
    // These run before anything is made, because the helpers create through class references such
    // as clocalvarsym and the round trips go through sym_entry_loaders. The first test of the file
    // checks that both are filled in by then.
    init_symvar();
    init_symdef_ord();
    init_symdef_object();
    compile_status.verbosity_mask = vl_all;
    compile_status.error_limit = 10000;
    // Puts the number in front of each shown message. FieldAccessors compares only that prefix,
    // for example "(4001)", and RoutineAccessors compares the whole line including it.
    compile_status.show_message_numbers = true;
    module = new tmodule(nullptr, "TESTUNIT", "testunit.pas", true);
    // Has to be set before the first type is made, since type helpers such as ord_type register
    // their definition with the module. That is also why int4 is created only after the tables are
    // in place.
    current_module = module;
    interface_table = new tglobalsymtable("TESTUNIT", module->unit_index);
    implementation_table = new tstaticsymtable("TESTUNIT", module->unit_index);
    // share() takes a second reference for the module, while the fixture keeps the one from the
    // constructor. TearDown therefore releases only the fixture's own reference to each of the two
    // tables and leaves the module's alone.
    module->global_symtable = interface_table->share();
    module->local_symtable = implementation_table->share();
    int4 = ord_type(4);
    // The folder carries the name of the running test, so two tests run side by side do not
    // overwrite each other's round_trip.zaz. It is emptied first because an aborted run may have
    // left files behind.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("symvar_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }

  void TearDown() override {
    // The scanner that StaticFieldTakesTheNameOfItsStorage installs is a local variable of the
    // test body and no longer exists here, so the active pointer is cleared before the rest is
    // taken down.
    install_active_scanner(nullptr);
    // A test may have created a stack with new; without one this deletes null, which does nothing.
    // The pointer is cleared before saved_stack, destroyed after TearDown, puts the earlier stack
    // back.
    delete symtable_stack;
    symtable_stack = nullptr;
    for (TSymtable* table : extra_tables) table->release();
    interface_table->release();
    implementation_table->release();
    // Cleared by hand so that these symbols die while the module and current_module still exist.
    // Left to the fixture's destructor, they would be destroyed only after the module is gone.
    loose_syms.clear();
    // Cleared before the delete, so the global does not point to a module that is being destroyed.
    current_module = nullptr;
    delete module;
    // No tsavedglobal covers this flag, so it is reset by hand; otherwise an error provoked in one
    // test would still be marked as shown in the next.
    error_already_shown = false;
    std::filesystem::remove_all(folder);
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  // A registered type owned by the unit's interface table.
  test_type* type(tdeftyp kind, int64_t size) {
    // The same three steps as in the other type helpers: create, hand the definition to the
    // interface table, register it with the module. The caller gets a borrowed pointer, valid
    // until the tables are released in TearDown.
    auto* def = new test_type(kind, size);
    interface_table->add_def(def);
    def->register_with_module();
    return def;
  }

  // A registered 8-byte floating-point type.
  tfloatdef* double_type() {
    auto* def = new tfloatdef(ctor_def_create{}, s64real, false);
    interface_table->add_def(def);
    def->register_with_module();
    return def;
  }

  // A registered signed ordinal type of 1, 2, 4 or 8 bytes.  Ordinal types
  // must be real ordinal definitions: the predicates read their range.
  torddef* ord_type(int64_t size) {
    // Only 1, 2, 4 and 8 are meant to be passed. Another size falls through to s64bit while the
    // range is still computed from the size, so kind and range would no longer agree.
    const tordtype kind = size == 1 ? s8bit : size == 2 ? s16bit : size == 4 ? s32bit : s64bit;
    // For size 2 this is (1 << 15) - 1 = 32767, and the low bound -high - 1 is -32768. Size 8
    // takes INT64_MAX directly, because subtracting 1 from 1 << 63 would overflow; -INT64_MAX - 1
    // still fits.
    const int64_t high = size >= 8 ? INT64_MAX : (int64_t{1} << (size * 8 - 1)) - 1;
    auto* def = new torddef(ctor_def_create{}, kind, constexpr_from_int64(-high - 1),
                            constexpr_from_int64(high), false);
    interface_table->add_def(def);
    def->register_with_module();
    return def;
  }

  template <class T>
  T* keep_table(T* table) {
    // Takes over the reference the constructor created, and TearDown releases it. A table made
    // with new in a test body and not passed through here needs its own release.
    extra_tables.push_back(table);
    return table;
  }

  // A symbol made through its class reference, in the table when given
  // (else kept by the fixture).
  template <class T, class Class, class... A>
  T* make(const Class* class_ref, TSymtable* table, A&&... args) {
    // Creation goes through the class reference and not through new T, so a subclass installed
    // there is what gets made. The arguments are forwarded, which lets the overlaying tests move a
    // unique_ptr access list into the symbol.
    T* sym = class_ref->create(std::forward<A>(args)...);
    if (table != nullptr)
      table->add_symbol(sym, false);
    else
      loose_syms.emplace_back(sym);
    return sym;
  }

  // The order here differs from the constructor's: type and options come before the kind, so most
  // calls can leave the kind out. The symbol never enters a table, so code that looks at its owner
  // finds none.
  tlocalvarsym* local(std::string_view name, tdef* def, tvaroptions options = {},
                      tvarspez spez = vs_value) {
    return make<tlocalvarsym>(clocalvarsym, nullptr, ctor_sym_create{}, name, spez, def, options);
  }
  // Each parameter made here has the number 10, even when several go into one table. Tests that
  // depend on distinct numbers, such as RedeclarationCopiesParametersAndIndex, create their
  // parameters directly.
  tparavarsym* parameter(std::string_view name, tvarspez spez, tdef* def,
                         tvaroptions options = {}, TSymtable* table = nullptr) {
    return make<tparavarsym>(cparavarsym, table, ctor_sym_create{}, name, uint16_t{10}, spez, def,
                             options);
  }

  using checksums = symbol_checksums;
  checksums write_symbol(const std::string& name, tstoredsym* sym) {
    return write_symbol_file(path(name), sym);
  }
  // Writes to the same crc.zaz on each call, so the file holds only the latest symbol. The result
  // is the checksums, which callers compare before and after a change.
  checksums checksums_of(tstoredsym* sym) { return symbol_entry_checksums(path("crc.zaz"), sym); }

  std::unique_ptr<tstoredsym> load_symbol(const std::string& name, uint8_t expected_entry) {
    return load_symbol_file(path(name), expected_entry);
  }
  template <class T>
  std::unique_ptr<T> round_trip(tstoredsym* sym, uint8_t entry) {
    // The file stays in the folder after loading, so a test can still call
    // entry_numbers("round_trip.zaz") to see which entries were written. A second round trip in
    // the same test replaces it.
    return round_trip_symbol<T>(path("round_trip.zaz"), sym, entry);
  }
  std::vector<int> entry_numbers(const std::string& name) {
    return unit_file_entry_numbers(path(name));
  }

  // The lines shown, each with its number in front.
  std::vector<std::string> message_texts() const { return capture.messages.lines(); }

  // The routine being compiled, installed by the tests that need one.
  tprocdef routine_def;
  // Not connected to routine_def by itself: a test sets routine.procdef and then points
  // current_procinfo here. Until it does, current_procinfo is null and code sees no routine being
  // compiled.
  tprocinfo routine;
  // Declared before saved_paramanager, so it is destroyed after it. The global parameter_manager
  // has its earlier value back before this object goes away.
  test_paramanager parameters;
  tmodule* module = nullptr;
  tglobalsymtable* interface_table = nullptr;
  tstaticsymtable* implementation_table = nullptr;
  torddef* int4 = nullptr;
  std::vector<TSymtable*> extra_tables;
  // Owns the symbols made without a table. Symbols added to a table must not be put here as well,
  // or they would have two owners.
  std::vector<std::unique_ptr<tsym>> loose_syms;
  std::filesystem::path folder;

  // With one argument tsavedglobal only remembers the value; with two, as in the next lines, it
  // also installs the second one. Tests may change active_settings freely and can read the
  // remembered value through saved() to start over between cases.
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack, nullptr};
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo, nullptr};
  tsavedglobal<tparamanager*> saved_paramanager{parameter_manager, &parameters};
  tsavedglobal<tsystemflagset> saved_target_flags{target_info.flags};
  tsavedglobal<std::string> saved_c_prefix{target_info.c_prefix};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  // A shortcut into capture, so it has to be declared after it. Clearing this vector also empties
  // what message_texts() returns.
  std::vector<trecordedmessage>& messages = capture.messages.messages;
};

// ---------------------------------------------------------------------------
// Start-up

TEST_F(SymVarTest, ClassReferencesAndLoadersAreInstalled) {
  EXPECT_EQ(cfieldvarsym, &tfieldvarsym_class);
  EXPECT_EQ(cstaticvarsym, &tstaticvarsym_class);
  EXPECT_EQ(clocalvarsym, &tlocalvarsym_class);
  EXPECT_EQ(cparavarsym, &tparavarsym_class);
  EXPECT_EQ(cabsolutevarsym, &tabsolutevarsym_class);
  EXPECT_EQ(cpropertysym, &tpropertysym_class);
  // The loader table is indexed from ibfirstsym, not from zero, so the loader of an entry sits at
  // entry - ibfirstsym. The uint8_t is printed as int because a stream would show it as a
  // character.
  for (uint8_t entry : {ibstaticvarsym, ibabsolutevarsym, ibpropertysym, ibfieldvarsym,
                        iblocalvarsym, ibparavarsym})
    EXPECT_NE(sym_entry_loaders[entry - ibfirstsym], nullptr) << int(entry);
  // Slots without a loader hold null, so a reader can tell an entry number it has no loader for
  // from one it can load.
  EXPECT_EQ(sym_entry_loaders[25 - ibfirstsym], nullptr);
}

// A target's subclass is made wherever a parameter is created or loaded.
class ttargetparavarsym : public tparavarsym {
public:
  using tparavarsym::tparavarsym;
};
// Wraps the subclass in a class reference of the type that cparavarsym points to, so it can be
// installed there without a change to the code that creates parameters.
const TClassOf<ttargetparavarsym, tparavarsymclass> ttargetparavarsym_class;

TEST_F(SymVarTest, ParametersAreMadeThroughTheirClassReference) {
  // Declared outside the block so that it outlives the replaced class reference. The last checks
  // run after cparavarsym is restored and still find the subclass, since an object's class is
  // fixed when it is made.
  std::unique_ptr<tparavarsym> loaded;
  {
    // Both the creation and the round trip happen while this is in force. That covers the two ways
    // a parameter comes into being: by a call to make, and by the loader that reads a unit file
    // entry.
    tsavedglobal<const tparavarsymclass*> saved(cparavarsym, &ttargetparavarsym_class);
    tparavarsym* para = parameter("x", vs_value, int4);
    EXPECT_NE(dynamic_cast<ttargetparavarsym*>(para), nullptr);
    loaded = round_trip<tparavarsym>(para, ibparavarsym);
  }
  ASSERT_TRUE(loaded);
  EXPECT_NE(dynamic_cast<ttargetparavarsym*>(loaded.get()), nullptr);
}

// ---------------------------------------------------------------------------
// Entries in unit files

TEST_F(SymVarTest, VariableEntriesRoundTrip) {
  // The cases below refer to these neighbours, and the checks compare pointers. A reference read
  // from the file must therefore lead back to the very same object, not to an equal copy.
  tconstsym* default_value = make<tconstsym>(cconstsym, implementation_table,
                                             ctor_sym_create_ordinal{}, "Three", constord,
                                             constexpr_from_int64(3), int4);
  tfieldvarsym* some_field = make<tfieldvarsym>(cfieldvarsym, implementation_table,
                                                ctor_sym_create{}, "Origin", vs_value, int4,
                                                tvaroptions());
  tlocalvarsym* target = make<tlocalvarsym>(clocalvarsym, implementation_table, ctor_sym_create{},
                                            "Target", vs_value, int4, tvaroptions());
  torddef* index_type = ord_type(1);

  // The symbol is described by a function instead of being built in the table, so it is made when
  // its case runs. The loop checks what the variables have in common, and check looks at what is
  // special to the class.
  struct variable_case {
    const char* label;
    std::function<tabstractvarsym*()> make_symbol;
    uint8_t entry;
    std::function<void(const tabstractvarsym& loaded)> check;
  };
  const std::vector<variable_case> cases = {
      {"field with external name",
       [&] {
         auto* f = make<tfieldvarsym>(cfieldvarsym, implementation_table, ctor_sym_create{},
                                      "Left", vs_value, int4, tvaroptions{vo_has_mangledname});
         // The external name is stored because vo_has_mangledname is among the options. The next
         // case sets a name without that option, and it comes back empty.
         f->field_offset = 12;
         f->external_name = "left_ext";
         f->set_address_taken(true);
         return f;
       },
       ibfieldvarsym,
       [](const tabstractvarsym& loaded) {
         const auto& f = dynamic_cast<const tfieldvarsym&>(loaded);
         EXPECT_EQ(f.field_offset, 12);
         EXPECT_EQ(f.external_name, "left_ext");
         EXPECT_TRUE(f.address_taken());
         EXPECT_FALSE(f.accessed_from_other_scope());
       }},
      {"field without external name",
       [&] {
         auto* f = make<tfieldvarsym>(cfieldvarsym, implementation_table, ctor_sym_create{},
                                      "Top", vs_value, int4, tvaroptions());
         // The option, not the text, decides what is written: without vo_has_mangledname this name
         // is dropped. The offset was not set either, and -1, the value for a field without a
         // place, must survive the trip.
         f->external_name = "not stored";
         return f;
       },
       ibfieldvarsym,
       [](const tabstractvarsym& loaded) {
         const auto& f = dynamic_cast<const tfieldvarsym&>(loaded);
         EXPECT_EQ(f.field_offset, -1);
         EXPECT_EQ(f.external_name, "");
       }},
      {"static with names and field",
       [&] {
         auto* s = make<tstaticvarsym>(cstaticvarsym, implementation_table, ctor_sym_create{},
                                       "Counter", vs_value, int4,
                                       tvaroptions{vo_has_section, vo_is_public});
         s->section_name = "my.section";
         s->set_assembler_name("counter_asm");
         s->field_symbol = some_field;
         s->set_accessed_from_other_scope(true);
         return s;
       },
       ibstaticvarsym,
       [&](const tabstractvarsym& loaded) {
         const auto& s = dynamic_cast<const tstaticvarsym&>(loaded);
         EXPECT_EQ(s.section_name, "my.section");
         EXPECT_EQ(s.assembler_name, "counter_asm");
         EXPECT_EQ(s.field_symbol, some_field);
         EXPECT_TRUE(s.accessed_from_other_scope());
       }},
      {"static with a base name writes the computed name",
       [&] {
         auto* s = make<tstaticvarsym>(cstaticvarsym, implementation_table, ctor_sym_create{},
                                       "Hidden", vs_value, int4, tvaroptions());
         // Only a base name is given, yet the loaded symbol has the complete "U_$TESTUNIT_$$_Base"
         // as its assembler name. The name is computed on writing, so a using unit does not have
         // to rebuild it.
         s->set_assembler_base_name("Base");
         return s;
       },
       ibstaticvarsym,
       [](const tabstractvarsym& loaded) {
         const auto& s = dynamic_cast<const tstaticvarsym&>(loaded);
         EXPECT_EQ(s.assembler_name, "U_$TESTUNIT_$$_Base");
         EXPECT_EQ(s.field_symbol, nullptr);
       }},
      {"local with default value",
       [&] {
         tlocalvarsym* l = local("i", int4, tvaroptions{vo_is_funcret}, vs_var);
         l->default_value = default_value;
         // The state of a local is not kept: vs_written goes in and vs_readwritten comes out. The
         // loop below expects the same of the other variables, with parameters as the exception.
         l->var_state = vs_written;
         return l;
       },
       iblocalvarsym,
       [&](const tabstractvarsym& loaded) {
         EXPECT_EQ(dynamic_cast<const tlocalvarsym&>(loaded).default_value, default_value);
         EXPECT_EQ(loaded.var_state, vs_readwritten);
       }},
      {"parameter with state and use mark",
       [&] {
         tparavarsym* p = make<tparavarsym>(cparavarsym, nullptr, ctor_sym_create{}, "p",
                                            uint16_t{30}, vs_const, int4,
                                            tvaroptions{vo_is_range_check, vo_is_hidden_para});
         p->is_univ = true;
         p->var_state = vs_read;
         // The count is reduced to whether the parameter was used at all: 5 comes back as 1, and
         // the unused parameter of the next case as 0. Code must not rely on the exact count of a
         // loaded parameter.
         p->use_count = 5;
         return p;
       },
       ibparavarsym,
       [](const tabstractvarsym& loaded) {
         const auto& p = dynamic_cast<const tparavarsym&>(loaded);
         EXPECT_EQ(p.param_number, 30);
         EXPECT_TRUE(p.is_univ);
         EXPECT_EQ(p.var_state, vs_read);
         EXPECT_EQ(p.use_count, 1);
         EXPECT_EQ(p.caller_location.first_location, nullptr);
       }},
      {"unused parameter",
       [&] { return parameter("q", vs_out, int4); },
       ibparavarsym,
       [](const tabstractvarsym& loaded) {
         const auto& p = dynamic_cast<const tparavarsym&>(loaded);
         EXPECT_EQ(p.use_count, 0);
         EXPECT_EQ(p.var_state, vs_declared);
         EXPECT_FALSE(p.is_univ);
       }},
      {"parameter with explicit location",
       [&] {
         // vo_has_explicit_paraloc is what makes the location part of the entry; the parameter
         // cases without it load with an empty caller_location. Only the caller's side is stored,
         // so callee_location is still empty after loading.
         tparavarsym* p = parameter("r", vs_var, int4, tvaroptions{vo_has_explicit_paraloc});
         p->caller_location.align_bytes = 4;
         p->caller_location.cg_size = OS_32;
         p->caller_location.byte_size = 4;
         p->caller_location.para_def = int4;
         // Exactly one part may be appended. ExplicitParameterLocationNeedsExactlyOnePart shows
         // that writing with none or with two is an internal error.
         TCGParaLocation* part = p->caller_location.append_location();
         part->loc_size = OS_32;
         part->loc_kind = LOC_CREGISTER;
         part->shift_bits = 8;
         part->loc_reg = make_register(R_INTREGISTER, R_SUBD, 0x0304);
         return p;
       },
       ibparavarsym,
       [&](const tabstractvarsym& loaded) {
         const TCGPara& location = dynamic_cast<const tparavarsym&>(loaded).caller_location;
         EXPECT_EQ(location.align_bytes, 4);
         EXPECT_EQ(location.cg_size, OS_32);
         EXPECT_EQ(location.byte_size, 4);
         EXPECT_EQ(location.para_def, int4);
         ASSERT_EQ(location.location_count(), 1);
         EXPECT_EQ(location.first_location->loc_kind, LOC_CREGISTER);
         EXPECT_EQ(location.first_location->shift_bits, 8);
         EXPECT_EQ(location.first_location->loc_reg, make_register(R_INTREGISTER, R_SUBD, 0x0304));
         EXPECT_EQ(dynamic_cast<const tparavarsym&>(loaded).callee_location.first_location,
                   nullptr);
       }},
      {"absolute at an address",
       [&] {
         auto* a = make<tabsolutevarsym>(cabsolutevarsym, implementation_table, ctor_sym_create{},
                                         "Port", int4);
         a->absolute_kind = toaddr;
         a->absolute_address = 0xFFFF0010;
         return a;
       },
       ibabsolutevarsym,
       [](const tabstractvarsym& loaded) {
         const auto& a = dynamic_cast<const tabsolutevarsym&>(loaded);
         EXPECT_EQ(a.absolute_kind, toaddr);
         EXPECT_EQ(a.absolute_address, 0xFFFF0010u);
       }},
      {"absolute at an assembler name",
       [&] {
         auto* a = make<tabsolutevarsym>(cabsolutevarsym, implementation_table, ctor_sym_create{},
                                         "Ext", int4);
         a->absolute_kind = toasm;
         a->absolute_asm_name = "_ext_symbol";
         return a;
       },
       ibabsolutevarsym,
       [](const tabstractvarsym& loaded) {
         EXPECT_EQ(dynamic_cast<const tabsolutevarsym&>(loaded).absolute_asm_name, "_ext_symbol");
       }},
      {"absolute at another variable",
       [&] {
         // Builds a path of three steps: load Target, select the field Origin, take element 3 with
         // a one-byte index type. The list is then moved into the symbol, which owns it from there
         // on.
         auto path = std::make_unique<tpropaccesslist>();
         path->add_symbol_step(sl_load, target);
         path->add_symbol_step(sl_subscript, some_field);
         path->add_index_step(sl_vec, constexpr_from_int64(3), index_type);
         return make<tabsolutevarsym>(cabsolutevarsym, implementation_table,
                                      ctor_sym_create_overlaying{}, "Alias", int4,
                                      std::move(path));
       },
       ibabsolutevarsym,
       [&](const tabstractvarsym& loaded) {
         const auto& a = dynamic_cast<const tabsolutevarsym&>(loaded);
         EXPECT_EQ(a.absolute_kind, tovar);
         ASSERT_TRUE(a.absolute_ref);
         const tpropaccesslistitem* step = a.absolute_ref->first_step;
         ASSERT_NE(step, nullptr);
         EXPECT_EQ(step->kind, sl_load);
         EXPECT_EQ(step->sym, target);
         // The assignment inside the assertion moves to the next step and checks it in one go.
         // ASSERT_NE leaves the function on null, so the lines after it do not dereference a
         // missing step.
         ASSERT_NE(step = step->next, nullptr);
         EXPECT_EQ(step->kind, sl_subscript);
         EXPECT_EQ(step->sym, some_field);
         ASSERT_NE(step = step->next, nullptr);
         EXPECT_EQ(step->kind, sl_vec);
         EXPECT_EQ(step->value.svalue(), 3);
         EXPECT_EQ(step->value_def, index_type);
         EXPECT_EQ(step->next, nullptr);
       }},
  };
  for (const variable_case& c : cases) {
    SCOPED_TRACE(c.label);
    tabstractvarsym* original = c.make_symbol();
    // int4 alone would lead to vr_intreg. Forcing vr_fpureg shows that the loaded class was read
    // from the entry and not worked out again from the type.
    original->register_class = vr_fpureg;
    auto loaded = round_trip<tabstractvarsym>(original, c.entry);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->real_name, original->real_name);
    EXPECT_EQ(loaded->kind, original->kind);
    EXPECT_EQ(loaded->sym_id, original->sym_id);
    EXPECT_EQ(loaded->var_kind, original->var_kind);
    EXPECT_EQ(loaded->var_options, original->var_options);
    EXPECT_EQ(loaded->register_class, vr_fpureg);
    EXPECT_EQ(loaded->access_flags, original->access_flags);
    EXPECT_EQ(loaded->var_type, int4);
    // Parameters are left out because their state is stored: the case with vs_read gets vs_read
    // back, and its own check covers that.
    if (loaded->kind != paravarsym) {
      EXPECT_EQ(loaded->var_state, vs_readwritten);
    }
    c.check(*loaded);
  }
}

// What only tunes code generation and warnings does not make dependent
// units recompile; the variable's kind does.
TEST_F(SymVarTest, RegisterClassAccessFlagsAndParameterUseStayOutOfChecksums) {
  // same tells whether the checksums must stay equal after the change. A false here means that
  // units using the routine notice the change, so moving a field into or out of the checksums
  // needs a matching edit in this table.
  struct variation {
    const char* label;
    std::function<void(tparavarsym&)> change;
    bool same;
  };
  const std::vector<variation> variations = {
      {"hint option", [](tparavarsym& p) { p.sym_options.include(sp_hint_platform); }, true},
      {"register class", [](tparavarsym& p) { p.register_class = vr_mmreg; }, true},
      {"address taken", [](tparavarsym& p) { p.set_address_taken(true); }, true},
      {"other scope", [](tparavarsym& p) { p.set_accessed_from_other_scope(true); }, true},
      {"state", [](tparavarsym& p) { p.var_state = vs_written; }, true},
      {"use count", [](tparavarsym& p) { p.use_count = 7; }, true},
      {"kind", [](tparavarsym& p) { p.var_kind = vs_var; }, false},
      {"number", [](tparavarsym& p) { p.param_number = 11; }, false},
      {"options", [](tparavarsym& p) { p.var_options.include(vo_is_self); }, false},
  };
  for (const variation& v : variations) {
    SCOPED_TRACE(v.label);
    // A new parameter for each variation, so that an earlier change cannot leak into the next
    // comparison.
    tparavarsym* para = parameter("p", vs_value, int4);
    // The references are encoded before the entry is written. The two tests below that write an
    // entry without the round trip helper do the same.
    para->encode_references();
    // Both checksums come from the same object, so the single change between the two calls is the
    // only thing that can make them differ. Two separate parameters might also differ in their
    // symbol number.
    const checksums before = checksums_of(para);
    v.change(*para);
    EXPECT_EQ(checksums_of(para) == before, v.same);
  }
}

TEST_F(SymVarTest, DamagedAbsolutePlacementIsAReadError) {
  auto* a = make<tabsolutevarsym>(cabsolutevarsym, implementation_table, ctor_sym_create{}, "A",
                                  int4);
  // 7 is none of the placements used here (tovar, toasm, toaddr). It is written as it is, and only
  // the loader notices it.
  a->absolute_kind = static_cast<absolutetyp>(7);
  a->encode_references();
  write_symbol("bad.zaz", a);
  Tcompilerppufile file(path("bad.zaz"));
  ASSERT_TRUE(file.open_for_reading());
  ASSERT_EQ(file.next_entry(), ibabsolutevarsym);
  // Calls the loader directly, since the load helper is for entries that are in order. The damage
  // is reported through file.error and not by an internal error, so a broken unit file can be
  // handled like any other read failure.
  std::unique_ptr<tsym> loaded(sym_entry_loaders[ibabsolutevarsym - ibfirstsym](file));
  EXPECT_TRUE(file.error);
}

TEST_F(SymVarTest, ExplicitParameterLocationNeedsExactlyOnePart) {
  tparavarsym* para = parameter("r", vs_var, int4, tvaroptions{vo_has_explicit_paraloc});
  para->encode_references();
  Tcompilerppufile file(path("paraloc.zaz"));
  file.crc_only = true;
  ASSERT_TRUE(file.create_for_writing());
  // vo_has_explicit_paraloc is set but no part was appended. The two appends that follow give two
  // parts and a different number, so the tests tell "none" from "too many".
  expect_internal_error(200408161, [&] { para->write_to_unit_file(file); });
  para->caller_location.append_location();
  para->caller_location.append_location();
  expect_internal_error(200408162, [&] { para->write_to_unit_file(file); });
}

// ---------------------------------------------------------------------------
// Register classes

TEST_F(SymVarTest, RegisterClassFollowsTheType) {
  tfloatdef* real8 = double_type();
  // 16 bytes and no fields: no single register class fits such a record, so the expected class is
  // vr_none, just as for a variable without a type.
  test_type* big_record = type(recorddef, 16);
  EXPECT_EQ(local("i", int4)->register_class, vr_intreg);
  EXPECT_EQ(local("d", real8)->register_class, vr_fpureg);
  EXPECT_EQ(local("r", big_record)->register_class, vr_none);
  EXPECT_EQ(local("n", nullptr)->register_class, vr_none);
  // Only the variable made after this line is affected, because the class is chosen when the type
  // is assigned. The same real8 type gave vr_fpureg four lines earlier.
  active_settings.module_switch_set.include(cs_fp_emulation);
  EXPECT_EQ(local("e", real8)->register_class, vr_none);
}

TEST_F(SymVarTest, RegisterClassDependsOnTheTable) {
  auto* locals = keep_table(new tlocalsymtable(nullptr, 2));
  struct table_case {
    const char* label;
    TSymtable* table;
    bool pic;
    tvaroptions options;
    tvarregable expected;
  };
  // The table decides together with the options: a variable visible to other units, a volatile
  // one, or one in the implementation table while pic code is made gets no register class. Without
  // pic, the implementation table behaves like a local one.
  const std::vector<table_case> cases = {
      {"local table", locals, false, {}, vr_intreg},
      {"volatile", locals, false, {vo_volatile}, vr_addr},
      {"interface table", interface_table, false, {}, vr_addr},
      {"implementation table", implementation_table, false, {}, vr_intreg},
      {"implementation table with pic", implementation_table, true, {}, vr_addr},
  };
  for (const table_case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.pic)
      active_settings.module_switch_set.include(cs_create_pic);
    else
      active_settings.module_switch_set.exclude(cs_create_pic);
    // Created without a type on purpose. A type passed here would choose the class before the
    // symbol is in its table, and the table is what this test varies.
    auto* sym = make<tstaticvarsym>(cstaticvarsym, c.table, ctor_sym_create{}, c.label, vs_value,
                                    nullptr, c.options);
    // A starting value other than the one int4 leads to. A case ending in vr_intreg proves that
    // assign_type chose a class, and one ending in vr_addr that it chose no register.
    sym->register_class = vr_addr;
    sym->assign_type(int4);
    EXPECT_EQ(sym->var_type, int4);
    EXPECT_EQ(sym->register_class, c.expected);
  }
}

// A const parameter of a reference-counted string may live in an integer
// register; at creation its kind is not yet known to the register choice.
TEST_F(SymVarTest, ConstParameterOfImplicitPointerType) {
  tstringdef* text = cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false);
  interface_table->add_def(text);
  tparavarsym* para = parameter("s", vs_const, text);
  EXPECT_EQ(para->register_class, vr_none);
  // Assigning the same type again repeats the choice, now that the kind vs_const is known. The
  // value parameter below goes through the same two steps and stays vr_none, so it is the kind
  // that makes the difference.
  para->assign_type(text);
  EXPECT_EQ(para->register_class, vr_intreg);
  tparavarsym* value_para = parameter("t", vs_value, text);
  value_para->assign_type(text);
  EXPECT_EQ(value_para->register_class, vr_none);
}

TEST_F(SymVarTest, StorageAndBitSizes) {
  // A static array whose high bound is below its low bound.
  tarraydef* empty_array = carraydef->create(ctor_def_create{}, 5, 4, int4);
  // The bounds are 5 and 4, so the array has no elements. The size expected of a variable of this
  // type is 0, the same as for a variable without a type.
  empty_array->assign_element_type(int4);
  interface_table->add_def(empty_array);
  tfloatdef* real8 = double_type();
  EXPECT_EQ(local("a", int4)->storage_size(), 4);
  EXPECT_EQ(local("b", nullptr)->storage_size(), 0);
  EXPECT_EQ(local("c", empty_array)->storage_size(), 0);
  // For an ordinal the size is counted in bits: 4 bytes give 32. A floating-point type has no
  // packed size, and asking for it ends in the internal error below.
  EXPECT_EQ(local("d", int4)->packed_bit_size(), 32);
  tlocalvarsym* real_var = local("e", real8);
  expect_internal_error(2006082010, [&] { real_var->packed_bit_size(); });
}

TEST_F(SymVarTest, RegisterCandidates) {
  test_type* record = type(recorddef, 4);
  auto* one_field = keep_table(new trecordsymtable("ONE", 0, 1));
  test_type* single = type(recorddef, 4);
  // Links the two both ways: the type hands out the table through own_symtable, and the table
  // names the type as its owner. The size is the same 4 bytes as the other record, so only the
  // field sets them apart.
  single->fields = one_field;
  one_field->def_owner = single;
  make<tfieldvarsym>(cfieldvarsym, one_field, ctor_sym_create{}, "x", vs_value, int4,
                     tvaroptions());

  struct candidate_case {
    const char* label;
    tdef* def;
    tvarregable register_class;
    tvarstate state;
    bool regvar;
    bool for_reference;
    std::function<void(tprocinfoflags&)> routine;
    bool expected;
  };
  // A written record is no candidate unless it has a single field, while a record that is only
  // declared still is. Asking by reference admits vr_addr but not vr_none. An assembler block,
  // exceptions or a non-local label in the routine rule out even a plain integer.
  const std::vector<candidate_case> cases = {
      {"integer", int4, vr_intreg, vs_written, true, false, nullptr, true},
      {"switch off", int4, vr_intreg, vs_written, false, false, nullptr, false},
      {"no class", int4, vr_none, vs_written, true, true, nullptr, false},
      {"address class", int4, vr_addr, vs_written, true, false, nullptr, false},
      {"address class by reference", int4, vr_addr, vs_written, true, true, nullptr, true},
      {"assembler block", int4, vr_intreg, vs_written, true, false,
       [](tprocinfoflags& f) { f.include(pi_has_assembler_block); }, false},
      {"exceptions", int4, vr_intreg, vs_written, true, false,
       [](tprocinfoflags& f) { f.include(pi_uses_exceptions); }, false},
      {"non-local label", int4, vr_intreg, vs_written, true, false,
       [](tprocinfoflags& f) { f.include(pi_has_interproclabel); }, false},
      {"written record", record, vr_intreg, vs_readwritten, true, false, nullptr, false},
      {"declared record", record, vr_intreg, vs_declared, true, false, nullptr, true},
      {"written single-field record", single, vr_intreg, vs_written, true, false, nullptr, true},
  };
  for (const candidate_case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.regvar)
      active_settings.optimizer_switch_set.include(cs_opt_regvar);
    else
      active_settings.optimizer_switch_set.exclude(cs_opt_regvar);
    // The routine is shared by the cases, so its flags are emptied before a case adds its own.
    // Without this, the assembler block flag would still be set in the cases after it.
    routine.flags = tprocinfoflags();
    routine.procdef = &routine_def;
    current_procinfo = &routine;
    if (c.routine) c.routine(routine.flags);
    tlocalvarsym* sym = local("v", c.def);
    // Replaces the class that the constructor derived from the type, so a case can combine a type
    // with a class it would not get by itself, such as int4 with vr_addr.
    sym->register_class = c.register_class;
    sym->var_state = c.state;
    EXPECT_EQ(sym->is_register_candidate(c.for_reference), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Global symbols, parameters

TEST_F(SymVarTest, NeedsGlobalSymbol) {
  struct global_case {
    const char* label;
    std::function<void()> setup;
    TSymtable* table;
    tvaroptions options;
    bool expected;
  };
  // A plain variable of the implementation part needs no global symbol unless something outside
  // its object file may reach it: the public option, a library, smart linking without sections, or
  // a routine that can be inlined elsewhere. A routine marked po_noinline cancels the effect of
  // automatic inlining.
  const std::vector<global_case> cases = {
      {"implementation variable", nullptr, implementation_table, {}, false},
      {"interface variable", nullptr, interface_table, {}, true},
      {"public", nullptr, implementation_table, {vo_is_public}, true},
      {"library", [&] { module->is_library = true; }, implementation_table, {}, true},
      {"smart-linked library",
       [&] {
         active_settings.module_switch_set.include(cs_create_smart);
         target_info.flags.include(tf_smartlink_library);
       },
       implementation_table, {}, true},
      {"smart-linked library with sections",
       [&] {
         active_settings.module_switch_set.include(cs_create_smart);
         target_info.flags.include(tf_smartlink_library);
         target_info.flags.include(tf_smartlink_sections);
       },
       implementation_table, {}, false},
      {"inline routine",
       [&] {
         current_procinfo = &routine;
         routine_def.proc_options.include(po_inline);
       },
       implementation_table, {}, true},
      {"auto-inlining",
       [&] {
         current_procinfo = &routine;
         active_settings.optimizer_switch_set.include(cs_opt_autoinline);
       },
       implementation_table, {}, true},
      {"auto-inlining a noinline routine",
       [&] {
         current_procinfo = &routine;
         routine_def.proc_options.include(po_noinline);
         active_settings.optimizer_switch_set.include(cs_opt_autoinline);
       },
       implementation_table, {}, false},
  };
  for (const global_case& c : cases) {
    SCOPED_TRACE(c.label);
    // Back to the remembered values before the setup of each case, because the setups only add
    // flags. The order matters: resetting after the setup would undo it.
    active_settings = saved_settings.saved();
    target_info.flags = saved_target_flags.saved();
    // The target's own flags may already contain these two. Taking them out makes the first case
    // expect the same answer whatever target is active.
    target_info.flags.exclude(tf_smartlink_library);
    target_info.flags.exclude(tf_smartlink_sections);
    module->is_library = false;
    current_procinfo = nullptr;
    routine.flags = tprocinfoflags();
    routine.procdef = &routine_def;
    routine_def.proc_options = tprocoptions();
    if (c.setup) c.setup();
    // The label is also the symbol's name, so the variables that pile up in the shared tables have
    // different names. The symbol is made after the setup, in the state the case describes.
    auto* sym = make<tstaticvarsym>(cstaticvarsym, c.table, ctor_sym_create{}, c.label, vs_value,
                                    int4, c.options);
    EXPECT_EQ(sym->needs_global_symbol(), c.expected);
  }
}

TEST_F(SymVarTest, ParametersStartInitialisedUnlessWrittenByTheCallee) {
  struct state_case {
    tvarspez kind;
    tvaroptions options;
    tvarstate expected;
  };
  // A parameter the caller has filled starts as vs_initialised. An out parameter, a function
  // result passed as vs_var, and vs_final start as vs_declared, like a local, so the result case
  // shows that the option outweighs the kind.
  const std::vector<state_case> cases = {
      {vs_value, {}, vs_initialised},  {vs_const, {}, vs_initialised},
      {vs_var, {}, vs_initialised},    {vs_constref, {}, vs_initialised},
      {vs_out, {}, vs_declared},       {vs_var, {vo_is_funcret}, vs_declared},
      {vs_final, {}, vs_declared},
  };
  for (const state_case& c : cases) {
    tparavarsym* para = parameter("p", c.kind, int4, c.options);
    EXPECT_EQ(para->var_state, c.expected) << int(c.kind);
    EXPECT_EQ(para->param_number, 10);
  }
  EXPECT_EQ(local("l", int4)->var_state, vs_declared);
}

TEST_F(SymVarTest, CalleeHandlingOfValueParameters) {
  test_type* managed = type(stringdef, 4);
  managed->managed = true;
  tarraydef* open_array = carraydef->create(ctor_def_create_open{});
  open_array->assign_element_type(int4);
  interface_table->add_def(open_array);
  // The parameters belong to a routine of the calling convention.
  tprocvardef* signature = cprocvardef->create(ctor_def_create{}, 2, false);
  // The parameters go into this signature's table, and through it needs_callee_handling can reach
  // the calling convention. A loose parameter would have no routine to ask.
  interface_table->add_def(signature);
  struct callee_case {
    const char* label;
    tvarspez kind;
    tdef* def;
    tproccalloption convention;
    bool pushed;
    bool expected;
  };
  // A managed value needs work in the callee even when parameters are pushed. An open array passed
  // by value needs it only when they are not pushed and the convention is not a cdecl one; const
  // and var parameters do not.
  const std::vector<callee_case> cases = {
      {"managed value", vs_value, managed, pocall_none, true, true},
      {"managed var", vs_var, managed, pocall_none, true, false},
      {"plain value", vs_value, int4, pocall_none, false, false},
      {"open array, pushed", vs_value, open_array, pocall_stdcall, true, false},
      {"open array, not pushed", vs_value, open_array, pocall_stdcall, false, true},
      {"open array, cdecl", vs_value, open_array, pocall_cdecl, false, false},
      {"open array, const", vs_const, open_array, pocall_stdcall, false, false},
  };
  // Fixes the set of cdecl-like conventions for the length of this test, so the cdecl case does
  // not depend on what the active target put there. The earlier set returns at the end of the test
  // body.
  tsavedglobal<tproccalloptions> saved_conventions(
      cdecl_like_conventions, {pocall_cdecl, pocall_cppdecl, pocall_mwpascal,
                               pocall_sysv_abi_cdecl, pocall_ms_abi_cdecl});
  for (const callee_case& c : cases) {
    SCOPED_TRACE(c.label);
    // Changes the shared signature, so it must be done before the question is asked; parameters
    // from earlier cases stay in the table but are not asked again.
    signature->calling_convention = c.convention;
    parameters.pushed = c.pushed;
    EXPECT_EQ(parameter("p", c.kind, c.def, {}, signature->para_symtable)->needs_callee_handling(),
              c.expected);
  }
}

TEST_F(SymVarTest, ParentFrameParameterCountsAsUsedOnlyOnceRead) {
  // The parameter starts as vs_initialised like other value parameters, and for vo_is_parentfp
  // that is not enough. An ordinary parameter in the same state counts as used at once.
  tparavarsym* parent = parameter("parentfp", vs_value, int4, tvaroptions{vo_is_parentfp});
  EXPECT_FALSE(parent->counts_as_used());
  parent->var_state = vs_read;
  EXPECT_TRUE(parent->counts_as_used());
  EXPECT_TRUE(parameter("x", vs_value, int4)->counts_as_used());
}

TEST_F(SymVarTest, HighCompanionOfAnOpenArray) {
  auto* params = keep_table(new tparasymtable(nullptr, 2));
  tparavarsym* values = parameter("Values", vs_const, int4, {}, params);
  // The companion is found by name: "$high" followed by the owner's name in upper case, so Values
  // leads to $highVALUES. It has to be in the same table; a local without a table gets null.
  tparavarsym* high = parameter("$highVALUES", vs_value, int4, {vo_is_high_para}, params);
  tparavarsym* other = parameter("Other", vs_value, int4, {}, params);
  EXPECT_EQ(values->find_high_companion(), high);
  EXPECT_EQ(other->find_high_companion(), nullptr);
  EXPECT_EQ(local("loose", int4)->find_high_companion(), nullptr);
}

// ---------------------------------------------------------------------------
// Linker names

TEST_F(SymVarTest, LinkerNames) {
  struct name_case {
    const char* label;
    std::function<tsym*()> make_symbol;
    std::string expected;
  };
  // A variable gets the prefix U_ and a typed constant TC_, followed by the unit and the name in
  // upper case. A base name keeps its spelling, and a name given in full is used unchanged. For an
  // absolute address the digits are decimal: 16 gives "$16", not "$10".
  const std::vector<name_case> cases = {
      {"global variable",
       [&] {
         return make<tstaticvarsym>(cstaticvarsym, implementation_table, ctor_sym_create{},
                                    "Counter", vs_value, int4, tvaroptions());
       },
       "U_$TESTUNIT_$$_COUNTER"},
      {"typed constant",
       [&] {
         return make<tstaticvarsym>(cstaticvarsym, interface_table, ctor_sym_create{}, "Limit",
                                    vs_const, int4, tvaroptions{vo_is_typed_const});
       },
       "TC_$TESTUNIT_$$_LIMIT"},
      {"base name",
       [&] {
         auto* s = make<tstaticvarsym>(cstaticvarsym, implementation_table, ctor_sym_create{},
                                       "Value", vs_value, int4, tvaroptions());
         s->set_assembler_base_name("Other");
         return s;
       },
       "U_$TESTUNIT_$$_Other"},
      {"given name",
       [&] {
         return make<tstaticvarsym>(cstaticvarsym, implementation_table,
                                    ctor_sym_create_with_assembler_name{}, "Errno", "errno",
                                    vs_value, int4);
       },
       "errno"},
      {"absolute at address 16",
       [&] {
         auto* a = make<tabsolutevarsym>(cabsolutevarsym, implementation_table, ctor_sym_create{},
                                         "Low", int4);
         a->absolute_kind = toaddr;
         a->absolute_address = 16;
         return a;
       },
       "$16"},
      {"absolute at a name",
       [&] {
         auto* a = make<tabsolutevarsym>(cabsolutevarsym, implementation_table, ctor_sym_create{},
                                         "Ext", int4);
         a->absolute_kind = toasm;
         a->absolute_asm_name = "__heap_base";
         return a;
       },
       "__heap_base"},
  };
  for (const name_case& c : cases) {
    tsym* sym = c.make_symbol();
    // Asked twice because a name may be computed on the first request and kept. The second answer
    // must not have the prefix applied again.
    EXPECT_EQ(sym->linker_name(), c.expected) << c.label;
    // Asked again: the same name.
    EXPECT_EQ(sym->linker_name(), c.expected) << c.label;
  }
}

TEST_F(SymVarTest, SpecialStaticVariables) {
  auto* dll = make<tstaticvarsym>(cstaticvarsym, implementation_table, ctor_sym_create_dll_var{},
                                  "Imported", vs_value, int4);
  // The comparison is with the whole set, so the constructor must set this option and no other.
  // The same goes for the variable with a given name.
  EXPECT_EQ(dll->var_options, tvaroptions{vo_is_dll_var});
  auto* named = make<tstaticvarsym>(cstaticvarsym, implementation_table,
                                    ctor_sym_create_with_assembler_name{}, "N", "n_asm", vs_const,
                                    int4);
  EXPECT_EQ(named->var_options, tvaroptions{vo_has_mangledname});
  EXPECT_EQ(named->var_kind, vs_const);
}

TEST_F(SymVarTest, LinkerNameInternalErrors) {
  // No address or assembler name is set, so the variable has nothing a linker name could be made
  // from. The LinkerNames cases show the two placements that do have one.
  auto* at_variable = make<tabsolutevarsym>(cabsolutevarsym, implementation_table,
                                            ctor_sym_create{}, "Alias", int4);
  expect_internal_error(200411062, [&] { at_variable->linker_name(); });
  // An ordinary field in no table lives inside its record and has no symbol of its own. Both
  // asking for a linker name and setting an external one are therefore internal errors.
  auto* field = make<tfieldvarsym>(cfieldvarsym, nullptr, ctor_sym_create{}, "F", vs_value, int4,
                                   tvaroptions());
  expect_internal_error(200204171, [&] { field->linker_name(); });
  expect_internal_error(2014033001, [&] { field->set_external_name("f"); });
}

TEST_F(SymVarTest, ObjectiveCInstanceVariableName) {
  auto* objc_class = new tobjectdef();
  objc_class->object_kind = odt_objcclass;
  objc_class->external_name = std::make_unique<std::string>("NSView");
  interface_table->add_def(objc_class);
  // The table names the class as its owner, and through it the field reaches the external name
  // NSView. That name, not the table's NSVIEW, appears in the result.
  auto* members = keep_table(new tObjectSymtable(objc_class, "NSVIEW", 0, 1));
  // The prefix goes in front of the whole name: "_" + "OBJC_IVAR_$_" + "NSView" + ".frame". It is
  // emptied after the first request, so an unchanged second answer shows that the name was kept.
  target_info.c_prefix = "_";
  auto* field = make<tfieldvarsym>(cfieldvarsym, members, ctor_sym_create{}, "frame", vs_value,
                                   int4, tvaroptions());
  EXPECT_EQ(field->linker_name(), "_OBJC_IVAR_$_NSView.frame");
  target_info.c_prefix = "";
  // Computed once.
  EXPECT_EQ(field->linker_name(), "_OBJC_IVAR_$_NSView.frame");
}

// A static class field has its storage in a static variable made for it;
// the field's assembler name is the storage's.
TEST_F(SymVarTest, StaticFieldTakesTheNameOfItsStorage) {
  tscannerfile scanner;
  install_active_scanner(&scanner);
  test_type* point = type(recorddef, 8);
  auto* members = keep_table(new trecordsymtable("TPOINT", 0, 1));
  members->def_owner = point;
  auto* field = make<tfieldvarsym>(cfieldvarsym, members, ctor_sym_create{}, "Origin", vs_var,
                                   int4, tvaroptions());
  field->sym_options.include(sp_static);
  // The table's name in lower case, an underscore and the field's name in upper case: TPOINT and
  // Origin give tpoint_ORIGIN. The storage is later found by this name, so both sides must build
  // it the same way.
  EXPECT_EQ(field->static_storage_name(), "tpoint_ORIGIN");
  // The storage does not exist yet, so the lookup fails. The static variable has to be created
  // before anybody asks for the field's linker name.
  expect_internal_error(2007012501, [&] { field->linker_name(); });

  auto* storage = make<tstaticvarsym>(cstaticvarsym, implementation_table,
                                      ctor_sym_create_for_field{}, field->static_storage_name(),
                                      field);
  // The constructor puts "$_static_" in front of the given name. In the linker name the leading $
  // is dropped and the case is kept, which leaves "U_$TESTUNIT_$$_" + "_static_tpoint_ORIGIN".
  EXPECT_EQ(storage->real_name, "$_static_tpoint_ORIGIN");
  // Kind and type are taken from the field. The field was made with vs_var, so a constructor that
  // used a fixed vs_value would be noticed.
  EXPECT_EQ(storage->var_kind, vs_var);
  EXPECT_EQ(storage->var_type, int4);
  EXPECT_TRUE(storage->var_options.empty());
  EXPECT_EQ(storage->field_symbol, field);
  // Found in the current module without a scope stack ...
  EXPECT_EQ(field->linker_name(), "U_$TESTUNIT_$$__static_tpoint_ORIGIN");
  // ... and through the scope stack.
  symtable_stack = new TSymtablestack();
  symtable_stack->push(implementation_table);
  // With the module out of reach, only the scope stack can lead to the storage. The module is put
  // back as soon as the name has been checked.
  current_module = nullptr;
  EXPECT_EQ(field->linker_name(), "U_$TESTUNIT_$$__static_tpoint_ORIGIN");
  current_module = module;
}

// ---------------------------------------------------------------------------
// Absolute variables

TEST_F(SymVarTest, AbsoluteVariableOverlayingAnother) {
  tlocalvarsym* target = local("Target", int4);
  target->register_class = vr_intreg;
  tfieldvarsym* field = make<tfieldvarsym>(cfieldvarsym, nullptr, ctor_sym_create{}, "F",
                                           vs_value, int4, tvaroptions());

  // A path of one load step means that the alias covers the whole of Target. Only then does
  // overlaid_symbol_kind answer with the target's kind, here localvarsym.
  auto single = std::make_unique<tpropaccesslist>();
  single->add_symbol_step(sl_load, target);
  auto* alias = make<tabsolutevarsym>(cabsolutevarsym, nullptr, ctor_sym_create_overlaying{},
                                      "Alias", int4, std::move(single));
  EXPECT_EQ(alias->var_kind, vs_value);
  EXPECT_EQ(alias->overlaid_symbol_kind(), localvarsym);
  // Equal classes are left alone. When they differ, as with vr_fpureg against vr_intreg below,
  // both drop to vr_none, because two variables sharing storage cannot live in registers of
  // different classes.
  alias->register_class = vr_intreg;
  alias->align_register_class();
  EXPECT_EQ(target->register_class, vr_intreg);
  alias->register_class = vr_fpureg;
  alias->align_register_class();
  EXPECT_EQ(target->register_class, vr_none);
  EXPECT_EQ(alias->register_class, vr_none);

  auto longer = std::make_unique<tpropaccesslist>();
  longer->add_symbol_step(sl_load, target);
  longer->add_symbol_step(sl_subscript, field);
  auto* member = make<tabsolutevarsym>(cabsolutevarsym, nullptr, ctor_sym_create_overlaying{},
                                       "Member", int4, std::move(longer));
  // The path goes on into a field, so the alias covers only a part of Target. The answer is then
  // its own kind, as it is for a variable placed at an address.
  EXPECT_EQ(member->overlaid_symbol_kind(), absolutevarsym);
  auto* at_address = make<tabsolutevarsym>(cabsolutevarsym, nullptr, ctor_sym_create{}, "Port",
                                           int4);
  at_address->absolute_kind = toaddr;
  EXPECT_EQ(at_address->overlaid_symbol_kind(), absolutevarsym);
}

// ---------------------------------------------------------------------------
// What the tables ask of variables

// The type of a symbol, whatever its class: variables and type symbols
// answer theirs, other symbols none.
TEST_F(SymVarTest, SymbolTypesOfEveryKind) {
  tparavarsym* para = parameter("p", vs_out, int4,
                                tvaroptions{vo_is_funcret, vo_is_hidden_para, vo_is_parentfp});
  // Asks through the base class, as the tables do, so the answer depends on the override in each
  // symbol class.
  tsym* as_symbol = para;
  EXPECT_EQ(as_symbol->symbol_type(), int4);
  EXPECT_EQ(para->storage_size(), 4);

  tfieldvarsym* field = make<tfieldvarsym>(cfieldvarsym, nullptr, ctor_sym_create{}, "F",
                                           vs_value, int4, tvaroptions());
  EXPECT_EQ(static_cast<tsym*>(field)->symbol_type(), int4);
  EXPECT_EQ(field->field_offset, -1);

  ttypesym* type_sym = make<ttypesym>(ctypesym, nullptr, ctor_sym_create{}, "TInt", int4);
  EXPECT_EQ(static_cast<tsym*>(type_sym)->symbol_type(), int4);
  tenumsym* red = make<tenumsym>(cenumsym, nullptr, ctor_sym_create{}, "Red", int4, 5);
  // The enum symbol was created with int4, yet symbol_type gives null: having a type inside is not
  // enough, the class must also answer the question.
  EXPECT_EQ(static_cast<tsym*>(red)->symbol_type(), nullptr);
  EXPECT_EQ(red->enum_value, 5);
}

// The table options count variables whose type needs finalisation.
TEST_F(SymVarTest, TableOptionsCountManagedVariables) {
  test_type* managed = type(stringdef, 4);
  // Set before the variable is added. The table takes note of such types as symbols come in: it
  // answers false with only the integer in it and true once the managed variable is added.
  managed->managed = true;
  auto* locals = keep_table(new tlocalsymtable(nullptr, 2));
  make<tlocalvarsym>(clocalvarsym, locals, ctor_sym_create{}, "i", vs_value, int4, tvaroptions());
  EXPECT_FALSE(locals->contents_need_init_final());
  make<tlocalvarsym>(clocalvarsym, locals, ctor_sym_create{}, "s", vs_value, managed,
                     tvaroptions());
  EXPECT_TRUE(locals->contents_need_init_final());
}

// ---------------------------------------------------------------------------
// Properties

TEST_F(SymVarTest, PropertyEntryRoundTrip) {
  torddef* index_type = ord_type(1);
  tfieldvarsym* storage = make<tfieldvarsym>(cfieldvarsym, implementation_table,
                                             ctor_sym_create{}, "FValue", vs_value, int4,
                                             tvaroptions());
  auto* setter = new tprocdef;
  implementation_table->add_def(setter);
  tpropertysym* property = make<tpropertysym>(cpropertysym, implementation_table,
                                              ctor_sym_create{}, "Value");
  EXPECT_TRUE(property->property_options.empty());
  // A new property already has a list for each kind, empty but not null. That is why the lines
  // below can add steps through access_list without creating anything first.
  for (int kind = palt_none; kind <= palt_stored; ++kind)
    EXPECT_TRUE(property->access_lists[kind]->is_empty());
  property->property_type = int4;
  property->index_type = index_type;
  property->index_value = 7;
  property->property_options = {ppo_indexed, ppo_stored, ppo_default_is_single};
  // 1.5 has an exact binary form, so the comparison after loading can use equality. The option
  // ppo_default_is_single set above marks the value as a single.
  property->set_default_value_single(1.5f);
  property->access_list(palt_read).add_symbol_step(sl_load, storage);
  // The write list carries both a routine and a step. The checks after loading look for the
  // routine here and for the symbol or type in the other lists, so the parts of a list are covered
  // between them.
  property->access_list(palt_write).routine_def = setter;
  property->access_list(palt_write).add_symbol_step(sl_call, storage);
  property->access_list(palt_stored).add_type_step(sl_typeconv, index_type);

  auto loaded = round_trip<tpropertysym>(property, ibpropertysym);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->property_options, property->property_options);
  EXPECT_EQ(loaded->property_type, int4);
  EXPECT_EQ(loaded->index_type, index_type);
  EXPECT_EQ(loaded->index_value, 7);
  EXPECT_EQ(loaded->default_value_as_single(), 1.5f);
  EXPECT_EQ(loaded->overridden_property, nullptr);
  // Without ppo_hasparameters no parameter table is written, and the loaded property must not be
  // given an empty one either.
  EXPECT_EQ(loaded->param_table, nullptr);
  EXPECT_TRUE(loaded->access_list(palt_none).is_empty());
  ASSERT_NE(loaded->access_list(palt_read).first_step, nullptr);
  EXPECT_EQ(loaded->access_list(palt_read).first_step->sym, storage);
  EXPECT_EQ(loaded->access_list(palt_write).routine_def, setter);
  ASSERT_NE(loaded->access_list(palt_stored).first_step, nullptr);
  EXPECT_EQ(loaded->access_list(palt_stored).first_step->def, index_type);
}

TEST_F(SymVarTest, PropertyDefaultValueForms) {
  struct default_case {
    const char* label;
    tpropertyoptions options;
    int32_t bits;
  };
  // The three forms share one 32-bit field, and the check compares the raw bits. The values have
  // the sign bit set, so a conversion through an unsigned or floating-point number on the way
  // would be noticed; -0.1f is stored by bit_cast, not rounded to an integer.
  const std::vector<default_case> cases = {
      {"ordinal", {}, -3},
      {"set", {ppo_default_is_set}, static_cast<int32_t>(0x80000005u)},
      {"single", {ppo_default_is_single}, std::bit_cast<int32_t>(-0.1f)},
  };
  for (const default_case& c : cases) {
    SCOPED_TRACE(c.label);
    tpropertysym* property = make<tpropertysym>(cpropertysym, implementation_table,
                                                ctor_sym_create{}, c.label);
    property->property_options = c.options;
    property->default_value = c.bits;
    auto loaded = round_trip<tpropertysym>(property, ibpropertysym);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->default_value, c.bits);
  }
}

TEST_F(SymVarTest, ArrayPropertyStoresItsParameterTable) {
  tpropertysym* items = make<tpropertysym>(cpropertysym, implementation_table, ctor_sym_create{},
                                           "Items");
  items->property_type = int4;
  // This option is what makes the table part of the property. The table itself then follows the
  // property's entry in the file.
  items->property_options = {ppo_hasparameters};
  items->param_table = new tparasymtable(nullptr, 0);
  parameter("Row", vs_value, int4, {}, items->param_table);
  parameter("Col", vs_const, int4, {}, items->param_table);

  auto loaded = round_trip<tpropertysym>(items, ibpropertysym);
  ASSERT_TRUE(loaded);
  // Shows the nesting: right after the property come the table's options, an empty list of
  // definitions and the symbols with one entry for each of the two parameters. A reader must
  // consume all of them before the next symbol.
  EXPECT_EQ(entry_numbers("round_trip.zaz"),
            (std::vector<int>{ibpropertysym, ibsymtableoptions, ibstartdefs, ibenddefs,
                              ibstartsyms, ibparavarsym, ibparavarsym, ibendsyms}));
  ASSERT_NE(loaded->param_table, nullptr);
  // The loaded property has a table of its own, and its parameters name that table as owner.
  // Sharing is reserved for redeclared properties, as the next test shows.
  ASSERT_NE(loaded->param_table, items->param_table);
  ASSERT_EQ(loaded->param_table->sym_list->count(), 2);
  const auto* row = dynamic_cast<const tparavarsym*>(loaded->param_table->sym_list->item_at(0));
  const auto* col = dynamic_cast<const tparavarsym*>(loaded->param_table->sym_list->item_at(1));
  ASSERT_TRUE(row && col);
  EXPECT_EQ(row->real_name, "Row");
  EXPECT_EQ(col->real_name, "Col");
  EXPECT_EQ(col->var_kind, vs_const);
  EXPECT_EQ(row->var_type, int4);
  EXPECT_EQ(row->owner, loaded->param_table);
}

// A redeclared array property keeps no table of its own in the unit file;
// after loading it shares the table of the property it redeclares.
TEST_F(SymVarTest, RedeclaredArrayPropertySharesTheTable) {
  tpropertysym* base = make<tpropertysym>(cpropertysym, implementation_table, ctor_sym_create{},
                                          "Items");
  base->property_options = {ppo_hasparameters};
  base->param_table = new tparasymtable(nullptr, 0);
  parameter("Index", vs_value, int4, {}, base->param_table);
  base->register_with_module();

  tpropertysym* derived = make<tpropertysym>(cpropertysym, implementation_table,
                                             ctor_sym_create{}, "Items");
  derived->property_options = {ppo_hasparameters};
  // Also adds ppo_overrides to the options, so the options must be assigned before this call; a
  // later assignment would wipe the mark out.
  derived->set_overridden_property(base);
  EXPECT_TRUE(derived->property_options.contains(ppo_overrides));
  // Takes a reference of its own, so base and derived can each let go of the table independently.
  derived->param_table = static_cast<tparasymtable*>(base->param_table->share());

  // Read after the share above, when base and derived each hold one reference. The loaded property
  // must add exactly one more, taken when it finds the table through the property it redeclares.
  const int16_t shared_before = base->param_table->ref_count;
  auto loaded = round_trip<tpropertysym>(derived, ibpropertysym);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(entry_numbers("round_trip.zaz"), std::vector<int>{ibpropertysym});
  EXPECT_EQ(loaded->overridden_property, base);
  EXPECT_EQ(loaded->param_table, base->param_table);
  EXPECT_EQ(base->param_table->ref_count, shared_before + 1);
}

TEST_F(SymVarTest, AccessListIsFoundUpTheRedeclarationChain) {
  tfieldvarsym* storage = make<tfieldvarsym>(cfieldvarsym, nullptr, ctor_sym_create{}, "F",
                                             vs_value, int4, tvaroptions());
  tpropertysym* grand = make<tpropertysym>(cpropertysym, nullptr, ctor_sym_create{}, "P");
  tpropertysym* parent = make<tpropertysym>(cpropertysym, nullptr, ctor_sym_create{}, "P");
  tpropertysym* child = make<tpropertysym>(cpropertysym, nullptr, ctor_sym_create{}, "P");
  parent->set_overridden_property(grand);
  child->set_overridden_property(parent);
  // Sets up three generations: only the oldest can be read, while both parent and child can be
  // written. The search must pass two empty read lists, but stop at the child's own write list
  // without looking at the parent's.
  grand->access_list(palt_read).add_symbol_step(sl_load, storage);
  parent->access_list(palt_write).add_symbol_step(sl_load, storage);
  child->access_list(palt_write).add_symbol_step(sl_load, storage);

  tpropaccesslist* list = nullptr;
  EXPECT_TRUE(child->find_access_list(palt_read, list));
  EXPECT_EQ(list, &grand->access_list(palt_read));
  EXPECT_TRUE(child->find_access_list(palt_write, list));
  EXPECT_EQ(list, &child->access_list(palt_write));
  // No generation has a stored list. The pointer still holds the write list from the call before,
  // so the null afterwards shows that a failed search resets it.
  EXPECT_FALSE(child->find_access_list(palt_stored, list));
  EXPECT_EQ(list, nullptr);
}

TEST_F(SymVarTest, FieldAccessors) {
  torddef* other = ord_type(2);
  // An 8-byte integer could take the value of a 4-byte one by conversion. It is refused all the
  // same: the type of the field path has to be the property's type, not just one that converts to
  // it.
  torddef* convertible = ord_type(8);
  tfieldvarsym* field = make<tfieldvarsym>(cfieldvarsym, nullptr, ctor_sym_create{}, "FValue",
                                           vs_value, int4, tvaroptions());
  tfieldvarsym* static_field = make<tfieldvarsym>(cfieldvarsym, nullptr, ctor_sym_create{},
                                                  "FShared", vs_value, int4, tvaroptions());
  static_field->sym_options.include(sp_static);

  struct field_case {
    const char* label;
    tfieldvarsym* field;
    tdef* path_type;
    tpropertyoptions options;
    bool static_property;
    std::vector<std::string> expected_messages;
    bool accepted;
  };
  // A field is accepted only if its type matches, the property has no parameters, and both are
  // static or both are not. The type error has number 4001; the other refusals share 3061.
  const std::vector<field_case> cases = {
      {"matching field", field, int4, {}, false, {}, true},
      {"matching static field", static_field, int4, {}, true, {}, true},
      {"incompatible type", field, other, {}, false, {"(4001)"}, false},
      {"only convertible", field, convertible, {}, false, {"(4001)"}, false},
      {"array property", field, int4, {ppo_hasparameters}, false, {"(3061)"}, false},
      {"static property, instance field", field, int4, {}, true, {"(3061)"}, false},
      {"instance property, static field", static_field, int4, {}, false, {"(3061)"}, false},
  };
  for (const field_case& c : cases) {
    SCOPED_TRACE(c.label);
    // Messages and the error flag are both reset, so a case sees only its own messages and starts
    // as if no error had been shown.
    messages.clear();
    error_already_shown = false;
    test_property property(ctor_sym_create{}, "Value");
    property.property_type = int4;
    property.property_options = c.options;
    if (c.static_property) property.sym_options.include(sp_static);
    property.set_accessor(palt_read, c.field, c.path_type, nullptr);
    std::vector<std::string> numbers;
    // The first six characters are the number with its brackets, as in "(4001)". The text of the
    // message can change without touching this test.
    for (const std::string& text : message_texts()) numbers.push_back(text.substr(0, 6));
    EXPECT_EQ(numbers, c.expected_messages);
    EXPECT_EQ(property.accepted.size(), c.accepted ? 1u : 0u);
    EXPECT_EQ(property.access_list(palt_read).routine_def, nullptr);
  }
  test_property property(ctor_sym_create{}, "Value");
  property.property_type = int4;
  // A field accessor without a path type is a mistake of the caller, not of the program being
  // compiled, so it ends in an internal error and not in a message.
  expect_internal_error(200310071,
                        [&] { property.set_accessor(palt_read, field, nullptr, nullptr); });
}

TEST_F(SymVarTest, RoutineAccessors) {
  tfloatdef* real8 = double_type();
  tprocsym* getters = make<tprocsym>(cprocsym, nullptr, ctor_sym_create{}, "GetValue");
  // Adds an overload to the one symbol getters; the name hides the fixture's routine inside this
  // test. The definition belongs to the interface table, while its parameter is a loose symbol
  // kept by the fixture.
  auto routine = [&](tdef* result, tdef* param_type, tvarspez spez, bool class_level) {
    auto* def = new tprocdef;
    interface_table->add_def(def);
    def->proc_sym = getters;
    def->return_def = result;
    if (param_type != nullptr)
      def->para_list->append(parameter("a", spez, param_type));
    if (class_level) def->proc_options.include(po_staticmethod);
    getters->overloads.append(def);
    return def;
  };
  // The two getters differ in their result type, int4 against real8. The template's result
  // therefore decides which overload is found, and the static or instance rule is tested only
  // after that.
  tprocdef* instance_getter = routine(int4, nullptr, vs_value, false);
  tprocdef* class_getter = routine(real8, nullptr, vs_value, true);
  tprocdef* var_setter = routine(nullptr, int4, vs_var, false);

  struct routine_case {
    const char* label;
    tpropaccesslisttypes kind;
    tdef* template_result;
    tdef* template_param;
    bool static_property;
    bool varpropsetter;
    tprocdef* expected_routine;
    bool accepted;
  };
  // Finding and accepting are separate steps: when a routine matches the template but is static
  // where the property is not, or the reverse, routine_def still names it although an error is
  // shown. Do not take a set routine_def as proof that the accessor was accepted.
  const std::vector<routine_case> cases = {
      {"instance getter", palt_read, int4, nullptr, false, false, instance_getter, true},
      {"static property, instance getter", palt_read, int4, nullptr, true, false,
       instance_getter, false},
      {"static property, class getter", palt_read, real8, nullptr, true, false, class_getter,
       true},
      {"instance property, class getter", palt_read, real8, nullptr, false, false, class_getter,
       false},
      {"no matching result", palt_read, ord_type(2), nullptr, false, false, nullptr, false},
      {"value setter against var parameter", palt_write, nullptr, int4, false, false, nullptr,
       false},
      {"value setter with var property setters", palt_write, nullptr, int4, false, true,
       var_setter, true},
  };
  for (const routine_case& c : cases) {
    SCOPED_TRACE(c.label);
    messages.clear();
    // Set or cleared in each case, because active_settings is shared by the whole loop. With the
    // switch on, a setter with a var parameter matches a template that has a value parameter.
    if (c.varpropsetter)
      active_settings.local_switch_set.include(cs_varpropsetter);
    else
      active_settings.local_switch_set.exclude(cs_varpropsetter);
    // Describes the signature the property wants, with the result for a getter or the parameter
    // for a setter. It lives only for this turn of the loop, and the property made below is
    // destroyed before it.
    tprocdef accessor_template;
    accessor_template.return_def = c.template_result;
    if (c.template_param != nullptr)
      accessor_template.para_list->append(parameter("v", vs_value, c.template_param));
    test_property property(ctor_sym_create{}, "Value");
    if (c.static_property) property.sym_options.include(sp_static);
    property.set_accessor(c.kind, getters, nullptr, &accessor_template);
    EXPECT_EQ(property.access_list(c.kind).routine_def, c.expected_routine);
    EXPECT_EQ(property.accepted.size(), c.accepted ? 1u : 0u);
    EXPECT_EQ(message_texts(),
              c.accepted ? std::vector<std::string>{}
                         : std::vector<std::string>{"(3061) Illegal symbol for property access"});
  }

  messages.clear();
  test_property property(ctor_sym_create{}, "Value");
  tconstsym* constant = make<tconstsym>(cconstsym, nullptr, ctor_sym_create_ordinal{}, "C",
                                        constord, constexpr_from_int64(1), int4);
  // A constant is neither a field nor a routine, so it is refused although its type would fit.
  property.set_accessor(palt_read, constant, int4, nullptr);
  EXPECT_EQ(message_texts(), std::vector<std::string>{"(3061) Illegal symbol for property access"});
  EXPECT_TRUE(property.accepted.empty());
}

// An indexed array property redeclared with two parameters: the templates
// get both parameters and then "$index" numbered 30.
TEST_F(SymVarTest, RedeclarationCopiesParametersAndIndex) {
  torddef* index_type = ord_type(2);
  tpropertysym* base = make<tpropertysym>(cpropertysym, nullptr, ctor_sym_create{}, "Cells");
  base->property_options = {ppo_hasparameters, ppo_indexed};
  base->property_type = int4;
  base->index_type = index_type;
  base->index_value = 4;
  base->default_value = 9;
  base->param_table = new tparasymtable(nullptr, 0);
  // Marked as hidden so that the copy can be checked: the template's Row must have no options,
  // while name, number and kind are carried over.
  make<tparavarsym>(cparavarsym, base->param_table, ctor_sym_create{}, "Row", uint16_t{10},
                    vs_value, int4, tvaroptions{vo_is_hidden_para});
  make<tparavarsym>(cparavarsym, base->param_table, ctor_sym_create{}, "Col", uint16_t{20},
                    vs_const, int4, tvaroptions());

  tpropertysym* derived = make<tpropertysym>(cpropertysym, nullptr, ctor_sym_create{}, "Cells");
  test_template read_template, write_template;
  // Returns the number of parameters in a template afterwards: Row, Col and $index make 3. The
  // index comes last, with the number 3 * 10 = 30.
  const uint16_t count = derived->copy_from_overridden(base, &read_template, &write_template);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(derived->property_type, int4);
  EXPECT_EQ(derived->index_type, index_type);
  EXPECT_EQ(derived->index_value, 4);
  EXPECT_EQ(derived->default_value, 9);
  EXPECT_EQ(derived->property_options, base->property_options);
  // The table is shared and not copied, which raises its count from 1 to 2. A change to the
  // parameters through one property is therefore seen through the other.
  EXPECT_EQ(derived->param_table, base->param_table);
  EXPECT_EQ(base->param_table->ref_count, 2);
  const std::vector<std::pair<std::string, uint16_t>> expected = {
      {"Row", 10}, {"Col", 20}, {"$index", 30}};
  EXPECT_EQ(read_template.parameters(), expected);
  EXPECT_EQ(write_template.parameters(), expected);
  const auto* row = static_cast<const tparavarsym*>(read_template.params->sym_list->item_at(0));
  EXPECT_TRUE(row->var_options.empty());
  const auto* col = static_cast<const tparavarsym*>(read_template.params->sym_list->item_at(1));
  EXPECT_EQ(col->var_kind, vs_const);
  const auto* index = static_cast<const tparavarsym*>(read_template.params->sym_list->item_at(2));
  EXPECT_EQ(index->var_kind, vs_value);
  EXPECT_EQ(index->var_type, index_type);

  // Only the templates given are extended; a plain indexed property gets
  // "$index" numbered 10.
  tpropertysym* indexed = make<tpropertysym>(cpropertysym, nullptr, ctor_sym_create{}, "Tag");
  indexed->index_type = index_type;
  test_template read_only;
  uint16_t number = 0;
  // The counter goes in as 0 and is raised to 1, which gives "$index" the number 1 * 10 = 10. A
  // null template is skipped, so a property that can only be read needs no write template.
  indexed->extend_accessor_params_with_index(number, &read_only, nullptr);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(read_only.parameters(),
            (std::vector<std::pair<std::string, uint16_t>>{{"$index", 10}}));
}

TEST_F(SymVarTest, TemplateWithoutParameterTableIsAnInternalError) {
  tpropertysym* indexed = make<tpropertysym>(cpropertysym, nullptr, ctor_sym_create{}, "Tag");
  // A routine always has a parameter table; a bare stored definition has
  // none to offer.
  struct no_params_template : tprocdef {
    TSymtable* own_symtable(tgetsymtable) const override { return nullptr; }
  } plain_template;
  uint16_t number = 0;
  // Only the read template is given, so the error must come from its missing table. Skipping it
  // silently would leave an accessor without its index parameter.
  expect_internal_error(2026031501, [&] {
    indexed->extend_accessor_params_with_index(number, &plain_template, nullptr);
  });
}

}  // namespace
