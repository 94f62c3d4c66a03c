// Stored symbols and the label, unit, namespace and routine symbols: their
// entries in unit files, registration, checksums, hint messages, and the
// overload questions of routine symbols.

#include "symbols/symsym.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/comphook.h"
#include "base/constexp.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symattr.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/symbol_files.h"

namespace {


// A record type with a readable name and, for enumerators, a current
// element.
class test_record_def : public tabstractrecorddef {
public:
  // Leaving out the second argument gives a type whose find_enumerator_current() answers null. The
  // enumerator test uses such a type as a result that must be passed over.
  test_record_def(std::string name, tpropertysym* current = nullptr)
      : tabstractrecorddef(recorddef), type_name(std::move(name)), current(current) {}
  // Messages about members take the type's name from here, in the spelling given to the
  // constructor. HintsOfRecordMembersNameTheRecordType relies on that to get "TPoint.X" although
  // the member table itself is named "TPOINT".
  std::string readable_type_name() const override { return type_name; }
  tpropertysym* find_enumerator_current() override { return current; }
  std::string type_name;
  // Not owned: the class stores the pointer and never frees it, so the property has to live for as
  // long as the type is asked for it. BestEnumeratorOperator passes the address of a local
  // variable.
  tpropertysym* current;
};

// The module index is read from current_module at the time of the call and is 0 when there is
// none. Positions that are compared later should therefore be made while the same module is
// current, since otherwise that field can differ although line and column agree.
tfileposinfo position(int32_t line, uint16_t column, uint16_t file = 1) {
  tfileposinfo p;
  p.line = line;
  p.column = column;
  p.fileindex = file;
  p.moduleindex = current_module != nullptr ? current_module->unit_index : 0;
  return p;
}

// Gives each test a fresh current module with an interface and an implementation table, a scratch
// folder for unit files, and recorders for messages and internal errors. Objects made outside a
// table go into one of the vectors below, which decide when they are freed: add new tables to
// extra_tables, and symbols or definitions without an owner to loose_syms or loose_defs.
class SymSymTest : public ::testing::Test {
protected:
  // The module becomes current before the tables and positions are made, because registration and
  // position() look at current_module. The high error limit lets tests provoke many errors in a
  // row, and the message numbers are switched on because several tests compare whole lines such as
  // "(5016) Illegal label declaration".
  void SetUp() override {
    compile_status.verbosity_mask = vl_all;
    compile_status.error_limit = 10000;
    compile_status.show_message_numbers = true;
    module = new tmodule(nullptr, "TESTUNIT", "testunit.pas", true);
    current_module = module;
    interface_table = new tglobalsymtable("TESTUNIT", module->unit_index);
    implementation_table = new tstaticsymtable("TESTUNIT", module->unit_index);
    // The module gets its table pointers through share(), while TearDown calls release() on the
    // fixture's own two pointers and deletes the module separately. The two calls belong together
    // when tables are added or handed to a module.
    module->global_symtable = interface_table->share();
    module->local_symtable = implementation_table->share();
    // The folder carries the name of the running test, so tests with different names do not write
    // into each other's files even when run side by side. For LabelEntryRoundTrip it ends in
    // "symsym_LabelEntryRoundTrip".
    folder = std::filesystem::path(::testing::TempDir()) /
             ("symsym_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An aborted earlier run can have left files behind. They are removed first so that a test
    // reads what it wrote itself.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }

  // The order matters: tables go before the loose symbols and definitions, and those go before the
  // module they were registered with. class_type() depends on the first step, since its table and
  // its definition are freed by different vectors. The parameter symbols are not cleared here;
  // their vector is destroyed with the fixture, after the definitions whose parameter lists point
  // to them.
  void TearDown() override {
    for (TSymtable* table : extra_tables) table->release();
    interface_table->release();
    implementation_table->release();
    loose_syms.clear();
    loose_defs.clear();
    current_module = nullptr;
    delete module;
    for (tmodule* other : other_modules) delete other;
    std::filesystem::remove_all(folder);
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  using checksums = symbol_checksums;
  checksums write_symbol(const std::string& name, tstoredsym* sym) {
    return write_symbol_file(path(name), sym);
  }
  std::unique_ptr<tstoredsym> load_symbol(const std::string& name, uint8_t expected_entry) {
    return load_symbol_file(path(name), expected_entry);
  }
  template <class T>
  std::unique_ptr<T> round_trip(tstoredsym* sym, uint8_t entry) {
    // The file name is fixed, so a second round trip in the same test reuses the file of the
    // first. A test that wants to look at the stored bytes afterwards should use write_symbol()
    // with a name of its own.
    return round_trip_symbol<T>(path("round_trip.zaz"), sym, entry);
  }
  std::vector<int> entry_numbers(const std::string& name) {
    return unit_file_entry_numbers(path(name));
  }

  // Compares what the stored symbols have in common; what a particular class adds is left to the
  // calling test. The assertion on the message pointers leaves just this method when it fails, so
  // the calling test still runs on.
  void expect_common_fields_equal(const tstoredsym& loaded, const tstoredsym& original) {
    EXPECT_EQ(loaded.real_name, original.real_name);
    EXPECT_EQ(loaded.name(), original.name());
    EXPECT_EQ(loaded.kind, original.kind);
    EXPECT_EQ(loaded.sym_id, original.sym_id);
    EXPECT_EQ(loaded.file_pos, original.file_pos);
    EXPECT_EQ(loaded.visibility, original.visibility);
    EXPECT_EQ(loaded.sym_options, original.sym_options);
    // The two messages are separate string objects, so it is their presence that is compared first
    // and then their text. Stopping here on a mismatch also keeps the comparison below from
    // reading through a null pointer.
    ASSERT_EQ(loaded.deprecation_message != nullptr, original.deprecation_message != nullptr);
    if (original.deprecation_message) {
      EXPECT_EQ(*loaded.deprecation_message, *original.deprecation_message);
    }
  }

  // The texts of the messages so far, each with its "(number) " prefix.
  std::vector<std::string> message_texts() const { return capture.messages.lines(); }

  // A symbol in a table of the unit, through its class reference.
  template <class T, class Class, class... A>
  T* make(const Class* class_ref, TSymtable* table, A&&... args) {
    // The class of the new symbol is decided by the class reference, not by T, which is merely the
    // static type handed back. That is why a test can redirect cprocsym and get a subclass from
    // the same call.
    T* sym = class_ref->create(ctor_sym_create{}, std::forward<A>(args)...);
    // With a null table the symbol gets no owner, and the caller has to see to its lifetime, for
    // example by adding it to loose_syms.
    if (table != nullptr) table->add_symbol(sym, false);
    return sym;
  }

  // A routine of the symbol, owned by the table, with parameters of the
  // given types.
  tprocdef* routine(tprocsym* sym, TSymtable* table, std::vector<tdef*> parameter_types = {},
                    tdef* result = nullptr, tproctypeoption kind = potype_function) {
    // The definition is linked by hand in both directions: proc_sym leads to the symbol, and the
    // append at the end puts it into the symbol's overloads. The order of calls is therefore the
    // order of the overloads, which the tests use when they expect the first match or an index.
    auto* def = new tprocdef;
    def->proc_sym = sym;
    def->proc_type = kind;
    def->return_def = result;
    // Visible parameters are numbered from 1, so two types give "p1" with number 1 and "p2" with
    // number 2. Number 0 is used elsewhere here for the self and hidden result parameters.
    uint16_t number = 1;
    for (tdef* type : parameter_types) {
      parameters.push_back(std::make_unique<tparavarsym>("p" + std::to_string(number), number,
                                                         vs_value, type, tvaroptions()));
      // The list receives a plain pointer while `parameters` keeps the ownership. The vector may
      // grow and move its unique pointers, but the symbols stay where they are, so pointers
      // already handed out remain valid.
      def->para_list->append(parameters.back().get());
      ++number;
    }
    // The owning table need not be the table of the symbol. Several tests pass a different one on
    // purpose to get an overload that was added from elsewhere; with a null table loose_defs takes
    // over the definition.
    if (table != nullptr)
      table->add_def(def);
    else
      loose_defs.emplace_back(def);
    sym->overloads.append(def);
    return def;
  }

  tstringdef* short_string(int32_t length) {
    auto* def = new tstringdef(st_shortstring, length);
    loose_defs.emplace_back(def);
    return def;
  }

  // --- Real types and routines for the overload questions

  template <class T>
  T* keep_def(T* def) {
    // Takes over the definition until TearDown, so it must not be added to a table or another
    // vector that frees it as well.
    loose_defs.emplace_back(def);
    return def;
  }
  torddef* ordinal(tordtype kind, int64_t low, int64_t high) {
    return keep_def(corddef->create(ctor_def_create{}, kind, constexpr_from_int64(low),
                                    constexpr_from_int64(high), false));
  }
  tfloatdef* floating(tfloattype kind) {
    return keep_def(cfloatdef->create(ctor_def_create{}, kind, false));
  }
  torddef* longint_type() { return ordinal(s32bit, INT32_MIN, INT32_MAX); }
  torddef* void_type() { return ordinal(uvoid, 0, 0); }

  // A class type with its own member table, derived from the parent.
  tobjectdef* class_type(const std::string& name, tobjectdef* parent = nullptr) {
    // The definition and its member table are handed to different vectors, and the table is
    // released first. The name goes to the table alone, so two calls with the same name give two
    // unrelated class types; the tests use that to start every case with new classes.
    auto* def = keep_def(new tobjectdef);
    def->parent = parent;
    auto* table = new tObjectSymtable(def, name, 0, 1);
    extra_tables.push_back(table);
    def->member_table = table;
    return def;
  }

  // The routine-variable type "procedure(univ a: LongInt) of object" and
  // routines whose grade against it is the one asked for.
  struct graded_routines {
    tdef* void_def = nullptr;
    tdef* longint_def = nullptr;
    tdef* longword_def = nullptr;
    tdef* byte_def = nullptr;
    tprocvardef* target = nullptr;
    tparavarsym* self = nullptr;  // what an anonymous routine may capture
  };
  graded_routines& graded() {
    // Built on first use and then shared for the rest of the test. The sharing is needed:
    // graded_routine() has to use the very definitions that the target's parameter list refers to,
    // or an exact match could not be told from one between similar types.
    if (graded_.target == nullptr) {
      graded_.void_def = void_type();
      graded_.longint_def = longint_type();
      graded_.longword_def = ordinal(u32bit, 0, UINT32_MAX);
      graded_.byte_def = ordinal(u8bit, 0, 255);
      graded_.target = keep_def(new tprocvardef);
      graded_.target->proc_options.include(po_methodpointer);
      graded_.target->return_def = graded_.void_def;
      parameters.push_back(std::make_unique<tparavarsym>("a", 1, vs_value, graded_.longint_def,
                                                         tvaroptions()));
      // A univ parameter also accepts a type of the same size. That is what makes the LongWord
      // variant (4 bytes, like LongInt) reach te_convert_l5, while the one-byte Byte variant stays
      // incompatible.
      parameters.back()->is_univ = true;
      graded_.target->para_list->append(parameters.back().get());
      // This parameter is never put into the target's list. It exists so that an anonymous routine
      // has a Self symbol to capture.
      parameters.push_back(std::make_unique<tparavarsym>("self", 0, vs_value, graded_.longint_def,
                                                         tvaroptions{vo_is_self}));
      graded_.self = parameters.back().get();
    }
    return graded_;
  }
  // A routine of the symbol graded against graded().target:
  //   te_equal         a method of `methods` with the same parameter;
  //   te_convert_l1    an anonymous routine that captures only Self;
  //   te_convert_l2    an anonymous routine that captures nothing;
  //   te_convert_l5    a method whose parameter has only the size of a LongInt;
  //   te_incompatible  a method with a Byte parameter.
  tprocdef* graded_routine(tprocsym* sym, TSymtable* methods, tequaltype grade) {
    graded_routines& g = graded();
    // The two middle grades belong to anonymous routines, which are placed in the implementation
    // table; the methods go into the table the caller passed. The parameter type is then chosen
    // for the remaining grades, with LongInt as the usual case.
    const bool anonymous = grade == te_convert_l1 || grade == te_convert_l2;
    tdef* parameter = grade == te_convert_l5     ? g.longword_def
                      : grade == te_incompatible ? g.byte_def
                                                 : g.longint_def;
    tprocdef* def = routine(sym, anonymous ? implementation_table : methods, {parameter},
                            g.void_def, potype_procedure);
    if (anonymous) {
      def->proc_options.include(po_anonymous);
      // Both anonymous variants get the implementation data, but just the te_convert_l1 one
      // receives a captured symbol. This single difference separates the two grades.
      if (!def->impl_data) def->impl_data = std::make_unique<timplprocdefinfo>();
      if (grade == te_convert_l1) def->add_captured_symbol(g.self, g.longint_def, tfileposinfo());
    }
    // Checks the construction itself, so that a change in the grading rules shows up here with the
    // grade's number and not first as a puzzling choice in the overload tests.
    EXPECT_EQ(routine_matches_procvar(def, g.target, false), grade) << int(grade);
    return def;
  }

  tmodule* module = nullptr;
  // Extra modules made by a test. They are deleted after the tables, because tables in
  // extra_tables can carry their unit index.
  std::vector<tmodule*> other_modules;
  tglobalsymtable* interface_table = nullptr;
  tstaticsymtable* implementation_table = nullptr;
  std::vector<TSymtable*> extra_tables;
  // Owns the parameter symbols that routine() and graded() put into parameter lists as plain
  // pointers.
  std::vector<std::unique_ptr<tparavarsym>> parameters;
  std::vector<std::unique_ptr<tsym>> loose_syms;
  std::vector<std::unique_ptr<tdef>> loose_defs;
  std::filesystem::path folder;
  // Empty until graded() is first called; use that method and not the field, since the pointers
  // are null before.
  graded_routines graded_;

  // Tests change mode and target switches in active_settings without setting them back. The saved
  // copy keeps those changes from reaching the next test.
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  // A reference to the recorder's own vector, so messages.clear() empties the recorder and the
  // next check sees just the messages that follow.
  std::vector<trecordedmessage>& messages = capture.messages.messages;
};

// ---------------------------------------------------------------------------
// Start-up

TEST_F(SymSymTest, ClassReferencesAndLoadersAreInstalled) {
  // Symbols are created through these references, so each must point at the standard class object
  // unless a target replaces it. The next test makes such a replacement.
  EXPECT_EQ(clabelsym, &tlabelsym_class);
  EXPECT_EQ(cunitsym, &tunitsym_class);
  EXPECT_EQ(cprogramparasym, &tprogramparasym_class);
  EXPECT_EQ(cnamespacesym, &tnamespacesym_class);
  EXPECT_EQ(cprocsym, &tprocsym_class);
  // The loader table starts at ibfirstsym, hence the subtraction. Program parameters are not in
  // this list because they are never stored.
  for (uint8_t entry : {ibprocsym, ibunitsym, iblabelsym, ibnamespacesym})
    EXPECT_NE(sym_entry_loaders[entry - ibfirstsym], nullptr) << int(entry);
  // The entry number right after ibenumsym has no loader, and its slot is null.
  EXPECT_EQ(sym_entry_loaders[ibenumsym + 1 - ibfirstsym], nullptr);
}

// A target's subclass is made wherever a symbol is created or loaded.
class ttargetprocsym : public tprocsym {
public:
  using tprocsym::tprocsym;
};
// The class object that creates the subclass. It lives at namespace scope because cprocsym points
// to it while the test runs.
const TClassOf<ttargetprocsym, tprocsymclass> ttargetprocsym_class;

TEST_F(SymSymTest, SymbolsAreMadeThroughTheirClassReference) {
  std::unique_ptr<tprocsym> loaded;
  {
    // The replacement lasts for the inner block, and both the creation and the loading have to
    // happen inside it. The loaded symbol is declared outside so that its class can be checked
    // after the standard reference is back.
    tsavedglobal<const tprocsymclass*> saved(cprocsym, &ttargetprocsym_class);
    tprocsym* sym = make<tprocsym>(cprocsym, implementation_table, "Run");
    EXPECT_NE(dynamic_cast<ttargetprocsym*>(sym), nullptr);
    loaded = round_trip<tprocsym>(sym, ibprocsym);
  }
  ASSERT_TRUE(loaded);
  EXPECT_NE(dynamic_cast<ttargetprocsym*>(loaded.get()), nullptr);
}

// ---------------------------------------------------------------------------
// Registration

TEST_F(SymSymTest, RegistrationGivesTheIndexInTheModuleList) {
  tlabelsym* first = make<tlabelsym>(clabelsym, implementation_table, "L1");
  tlabelsym* second = make<tlabelsym>(clabelsym, implementation_table, "L2");
  // A symbol that has never been registered carries -2. This differs from -1, which a symbol gets
  // when it is registered with no module at hand.
  EXPECT_EQ(first->sym_id, -2);
  // The symbols are encoded in the opposite order of their creation. The second one gets 0 and the
  // first one 1, which shows that the index comes from the moment of registration and not from the
  // order in the table.
  second->encode_references();
  first->encode_references();
  EXPECT_EQ(second->sym_id, 0);
  EXPECT_EQ(first->sym_id, 1);
  // Registration is permanent.
  first->register_with_module();
  EXPECT_EQ(first->sym_id, 1);
  EXPECT_EQ(module->sym_list->count(), 2);
  EXPECT_EQ(module->sym_list->item_at(1), first);
  // Without an owner table the symbol joins the current module.
  tlabelsym* loose = clabelsym->create(ctor_sym_create{}, "L3");
  loose_syms.emplace_back(loose);
  // The two labels above already hold slots 0 and 1, so this one is appended as 2.
  loose->register_with_module();
  EXPECT_EQ(loose->sym_id, 2);
  EXPECT_EQ(module->sym_list->item_at(2), loose);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SymSymTest, RegistrationWithoutModuleGivesMinusOne) {
  // With neither an owner table nor a current module there is no list to join. The answer -1 still
  // counts as having an id, as the last check shows, so the symbol is treated as registered.
  current_module = nullptr;
  auto sym = std::unique_ptr<tlabelsym>(clabelsym->create(ctor_sym_create{}, "L"));
  sym->register_with_module();
  EXPECT_EQ(sym->sym_id, -1);
  EXPECT_TRUE(sym->has_module_id());
  current_module = module;
}

TEST_F(SymSymTest, RegistrationInAnotherModuleIsAnErrorButHappens) {
  // The table below is made with this module's unit index, while testunit stays current. That
  // mismatch is what sets off the error, although the symbol itself is perfectly ordinary.
  auto* other = new tmodule(nullptr, "OTHER", "other.pas", true);
  other_modules.push_back(other);
  auto* other_table = new tstaticsymtable("OTHER", other->unit_index);
  extra_tables.push_back(other_table);
  tlabelsym* sym = make<tlabelsym>(clabelsym, other_table, "Far");
  // The total is taken just before the call and compared as a difference, so the check does not
  // depend on what was counted earlier.
  const int32_t errors_before = compile_status.error_total;
  sym->register_with_module();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "Symbol Far from module other.pas registered with current module testunit.pas");
  EXPECT_NE(messages[0].level & vl_error, 0);
  EXPECT_EQ(compile_status.error_total, errors_before + 1);
  // It joins the list of the module that owns its table.
  EXPECT_EQ(sym->sym_id, 0);
  EXPECT_EQ(other->sym_list->item_at(0), sym);
  EXPECT_EQ(module->sym_list->count(), 0);
}

TEST_F(SymSymTest, ErrorSymbolIsNeverRegistered) {
  terrorsym error_sym;
  EXPECT_TRUE(error_sym.real_name.empty());
  EXPECT_EQ(error_sym.kind, errorsym);
  // The internal error is the expected result: nothing may give the error symbol a place in a
  // module's list.
  expect_internal_error(2015101801, [&] { error_sym.register_with_module(); });
}

// ---------------------------------------------------------------------------
// Entries in unit files

TEST_F(SymSymTest, LabelEntryRoundTrip) {
  tlabelsym* label = make<tlabelsym>(clabelsym, implementation_table, "Retry");
  label->file_pos = position(70000, 300, 2);
  label->visibility = vis_private;
  // The three flags are set to the opposite of what a loaded label must have. If one of them were
  // taken from the file, the checks below would notice.
  label->is_used = true;
  label->is_nonlocal = true;
  label->is_defined = false;
  label->sym_options.include(sp_hint_deprecated);
  label->sym_options.include(sp_has_deprecated_msg);
  label->deprecation_message = std::make_unique<std::string>("use Again");
  auto loaded = round_trip<tlabelsym>(label, iblabelsym);
  ASSERT_TRUE(loaded);
  expect_common_fields_equal(*loaded, *label);
  // A loaded label is defined, unused and local.
  EXPECT_TRUE(loaded->is_defined);
  EXPECT_FALSE(loaded->is_used);
  EXPECT_FALSE(loaded->is_nonlocal);
  EXPECT_EQ(loaded->label_code, nullptr);
  EXPECT_EQ(loaded->attribute_list, nullptr);
  // The loaded symbol took its stored slot of the module's list.
  EXPECT_EQ(module->sym_list->item_at(loaded->sym_id), loaded.get());
}

TEST_F(SymSymTest, UnitEntryRoundTrip) {
  tmodule used(nullptr, "USED", "used.pas", true);
  tunitsym* unit = make<tunitsym>(cunitsym, implementation_table, "Used", &used);
  EXPECT_EQ(unit->module, &used);
  unit->file_pos = position(3, 7);
  auto loaded = round_trip<tunitsym>(unit, ibunitsym);
  ASSERT_TRUE(loaded);
  expect_common_fields_equal(*loaded, *unit);
  EXPECT_EQ(loaded->module, nullptr);  // not stored
  current_module = module;
}

TEST_F(SymSymTest, NamespaceEntryRoundTrip) {
  tunitsym* unit = make<tunitsym>(cunitsym, implementation_table, "A.B", nullptr);
  tnamespacesym* with_unit = make<tnamespacesym>(cnamespacesym, implementation_table, "A.B");
  with_unit->unit_symbol = unit;
  with_unit->file_pos = position(1, 1);
  // Encoding registers the unit symbol and so gives it an index in the module's list. The
  // reference stored with the namespace can then lead back to this same object after loading.
  unit->encode_references();
  auto loaded = round_trip<tnamespacesym>(with_unit, ibnamespacesym);
  ASSERT_TRUE(loaded);
  expect_common_fields_equal(*loaded, *with_unit);
  EXPECT_EQ(loaded->unit_symbol, unit);

  // A namespace without a unit symbol must store its missing reference too, and it comes back as
  // null.
  tnamespacesym* alone = make<tnamespacesym>(cnamespacesym, implementation_table, "A");
  auto loaded_alone = round_trip<tnamespacesym>(alone, ibnamespacesym);
  ASSERT_TRUE(loaded_alone);
  EXPECT_EQ(loaded_alone->unit_symbol, nullptr);
}

TEST_F(SymSymTest, RoutineEntryRoundTripKeepsOnlyOwnOverloads) {
  tprocsym* sym = make<tprocsym>(cprocsym, implementation_table, "Twice");
  tprocdef* first = routine(sym, implementation_table, {longint_type()});
  // This table has the same unit index as the implementation table. The overload placed in it is
  // left out because its owner is another table, not because it belongs to another module.
  auto* other_table = new tstaticsymtable("OTHER", module->unit_index);
  extra_tables.push_back(other_table);
  routine(sym, other_table, {longint_type(), longint_type()});  // added from another table
  tprocdef* third = routine(sym, implementation_table);
  sym->file_pos = position(10, 2);
  auto loaded = round_trip<tprocsym>(sym, ibprocsym);
  ASSERT_TRUE(loaded);
  expect_common_fields_equal(*loaded, *sym);
  EXPECT_EQ(loaded->visibility, vis_public);
  // Three overloads were appended, and the middle one lies in the other table. Two remain, and
  // they keep their relative order: the first at index 0 and the third at index 1.
  ASSERT_EQ(loaded->overloads.count(), 2);
  EXPECT_EQ(loaded->overloads.item_at(0), first);
  EXPECT_EQ(loaded->overloads.item_at(1), third);
  ASSERT_NE(loaded->overload_refs, nullptr);
  EXPECT_EQ(loaded->overload_refs->count(), 2);
  EXPECT_EQ(loaded->generic_overloads, nullptr);
  EXPECT_EQ(loaded->generic_overload_refs, nullptr);
}

TEST_F(SymSymTest, GenericPlaceholderEntryRoundTrip) {
  tprocsym* generic1 = make<tprocsym>(cprocsym, implementation_table, "Max$1");
  tprocsym* generic2 = make<tprocsym>(cprocsym, implementation_table, "Max$2");
  tprocsym* dummy = make<tprocsym>(cprocsym, implementation_table, "Max");
  // The option has to be set before the overloads are appended; on a symbol without it
  // append_generic_overload() raises an internal error, as
  // GenericOverloadsAndImplicitSpecialisation shows.
  dummy->sym_options.include(sp_generic_dummy);
  dummy->append_generic_overload(generic1);
  dummy->append_generic_overload(generic2);
  dummy->append_generic_overload(generic1);  // already there
  ASSERT_EQ(dummy->generic_overloads->count(), 2);
  // The generic symbols need their module indexes before the placeholder is written, since its
  // list stores references to them.
  generic1->encode_references();
  generic2->encode_references();
  auto loaded = round_trip<tprocsym>(dummy, ibprocsym);
  ASSERT_TRUE(loaded);
  ASSERT_NE(loaded->generic_overloads, nullptr);
  ASSERT_EQ(loaded->generic_overloads->count(), 2);
  EXPECT_EQ(loaded->generic_overloads->item_at(0), generic1);
  EXPECT_EQ(loaded->generic_overloads->item_at(1), generic2);

  // A placeholder without generic overloads comes back without the list.
  tprocsym* empty_dummy = make<tprocsym>(cprocsym, implementation_table, "Min");
  empty_dummy->sym_options.include(sp_generic_dummy);
  auto loaded_empty = round_trip<tprocsym>(empty_dummy, ibprocsym);
  ASSERT_TRUE(loaded_empty);
  EXPECT_EQ(loaded_empty->generic_overloads, nullptr);
  // The list of references exists even when it is empty. Its presence says that the record was
  // read as a placeholder, whereas an ordinary routine symbol comes back with a null pointer here.
  ASSERT_NE(loaded_empty->generic_overload_refs, nullptr);
  EXPECT_EQ(loaded_empty->generic_overload_refs->count(), 0);
}

TEST_F(SymSymTest, AttributesAreStoredWithTheirReferences) {
  // A unit symbol serves as the attribute's type. The test checks just that the same object comes
  // back, so the kind of symbol behind the reference does not matter.
  tunitsym* attribute_type = make<tunitsym>(cunitsym, implementation_table, "TMark", nullptr);
  tprocsym* constructor_sym = make<tprocsym>(cprocsym, implementation_table, "Create");
  tprocdef* constructor = routine(constructor_sym, implementation_table);
  tlabelsym* label = make<tlabelsym>(clabelsym, implementation_table, "Marked");
  label->attribute_list = new trtti_attribute_list;
  auto* attribute = new trtti_attribute;
  attribute->attribute_type_sym = attribute_type;
  attribute->attribute_constructor = constructor;
  trtti_attribute_list::add_attribute_object(label->attribute_list, attribute);
  attribute_type->encode_references();
  auto loaded = round_trip<tlabelsym>(label, iblabelsym);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(trtti_attribute_list::attribute_count(loaded->attribute_list), 1);
  const trtti_attribute* read = loaded->attribute_list->attributes->item_at(0);
  EXPECT_EQ(read->attribute_type_sym, attribute_type);
  EXPECT_EQ(read->attribute_constructor, constructor);
  EXPECT_EQ(read->constructor_call, nullptr);
  EXPECT_TRUE(read->arguments.empty());
}

TEST_F(SymSymTest, CommonRecordLayout) {
  tlabelsym* label = make<tlabelsym>(clabelsym, implementation_table, "Plain");
  label->file_pos = position(3, 4);
  label->visibility = vis_protected;
  label->sym_options.include(sp_hint_platform);
  label->sym_options.include(sp_has_deprecated_msg);
  label->deprecation_message = std::make_unique<std::string>("why");
  label->encode_references();
  write_symbol("plain.zaz", label);
  // Reads the entry field by field without the symbol loader, so the order of the reads below is
  // the stored layout: name, id, position, visibility, options, message, attribute count. Changing
  // that order in the writer breaks this test even if writer and loader still agree with each
  // other.
  Tcompilerppufile file(path("plain.zaz"));
  ASSERT_TRUE(file.open_for_reading());
  ASSERT_EQ(file.next_entry(), iblabelsym);
  EXPECT_EQ(file.entry.kind, entry_kind_main);
  EXPECT_EQ(file.read_ansi_string(), "Plain");
  EXPECT_EQ(file.read_int32(), label->sym_id);
  EXPECT_EQ(file.read_file_pos(), position(3, 4));
  EXPECT_EQ(file.read_byte(), vis_protected);
  uint8_t options[2] = {};
  file.read_set_bytes(options, 1);
  EXPECT_EQ(options[0], 1u << sp_hint_platform);
  // The option set takes two bytes, and option number n is bit n modulo 8 of byte n / 8. An option
  // numbered 8 would be bit 0 of the second byte, hence the subtraction of 8.
  EXPECT_EQ(options[1], 1u << (sp_has_deprecated_msg - 8));
  // The message is in the record because sp_has_deprecated_msg is among the options just read. A
  // reader has to look at the options first to know whether a string follows.
  EXPECT_EQ(file.read_short_string(), "why");
  // No attributes: the count 0 ends the record.
  EXPECT_EQ(file.read_int32(), 0);
  EXPECT_TRUE(file.entry_exhausted());
  EXPECT_FALSE(file.error);
}

TEST_F(SymSymTest, LongNamesAreCutTo255) {
  const std::string long_name(300, 'q');
  auto sym = std::unique_ptr<tlabelsym>(clabelsym->create(ctor_sym_create{}, long_name));
  EXPECT_EQ(sym->real_name, long_name.substr(0, 255));

  // A stored name longer than 255 characters is cut when it is loaded.
  {
    // The record is written by hand because the constructor has already cut the name, so no symbol
    // could be used to store 300 characters. The writes follow the layout checked in
    // CommonRecordLayout, ending with the attribute count 0.
    Tcompilerppufile file(path("long.zaz"));
    ASSERT_TRUE(file.create_for_writing());
    file.write_ansi_string(long_name);
    // With the id -1 the symbol claims no slot in the module's list, so nothing has to be
    // registered before loading.
    file.write_int32(-1);
    file.write_file_pos(position(1, 1));
    file.write_byte(vis_public);
    const uint8_t options[2] = {0, 0};
    file.write_set_bytes(options, 1);
    file.write_int32(0);
    file.finish_entry(iblabelsym);
    file.store_header();
    file.finish_and_close();
  }
  auto loaded = load_symbol("long.zaz", iblabelsym);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->real_name, long_name.substr(0, 255));
  EXPECT_EQ(loaded->sym_id, -1);
}

TEST_F(SymSymTest, StoredIdOutsideTheModuleListIsAReadError) {
  tlabelsym* label = make<tlabelsym>(clabelsym, implementation_table, "Gone");
  label->encode_references();
  write_symbol("gone.zaz", label);
  // Index 0 was valid when the record was written. Emptying the list puts it out of range, as the
  // list now has no slot 0 for the loaded symbol to take.
  module->sym_list->release_all();
  Tcompilerppufile file(path("gone.zaz"));
  ASSERT_TRUE(file.open_for_reading());
  ASSERT_EQ(file.next_entry(), iblabelsym);
  // The loader is called directly to show that it just marks the file as bad and returns. The
  // abort comes from check_read_error(), which has to be called afterwards.
  std::unique_ptr<tsym> loaded(sym_entry_loaders[iblabelsym - ibfirstsym](file));
  EXPECT_TRUE(file.error);
  EXPECT_THROW(file.check_read_error(), ECompilerAbort);
}

TEST_F(SymSymTest, ProgramParametersAreNeverStored) {
  auto sym = std::unique_ptr<tprogramparasym>(
      cprogramparasym->create(ctor_sym_create{}, "Output", int32_t{2}));
  EXPECT_EQ(sym->param_index, 2);
  Tcompilerppufile file(path("param.zaz"));
  ASSERT_TRUE(file.create_for_writing());
  // Writing and loading have internal error numbers of their own, so the test tells which of the
  // two refused.
  expect_internal_error(2015050101, [&] { sym->write_to_unit_file(file); });
  expect_internal_error(2015050102,
                        [&] { delete cprogramparasym->create(ctor_sym_load{}, file); });
}

TEST_F(SymSymTest, HintOptionsStayOutOfTheChecksums) {
  // Builds the same symbol anew for every call and applies one change to it, so a difference in
  // the checksums can come from that change alone.
  auto checksums_with = [this](const std::function<void(tstoredsym*)>& change) {
    auto sym = std::unique_ptr<tprocsym>(cprocsym->create(ctor_sym_create{}, "Hinted"));
    // The id is set by hand and not through registration, because registration would hand out a
    // new index each time and the records would no longer be alike.
    sym->sym_id = 4;
    sym->file_pos = position(5, 5);
    // A routine symbol cannot be written before its reference list exists;
    // RoutineReferenceListsMustBePrepared shows the internal error. An empty list is enough here,
    // since the symbol has no overloads.
    sym->overload_refs = new tdereflist;
    change(sym.get());
    return write_symbol("hinted.zaz", sym.get());
  };
  const checksums plain = checksums_with([](tstoredsym*) {});
  // A checksum that stayed 0 would make the comparisons below pass without proving anything.
  EXPECT_NE(plain.crc, 0u);
  struct change_case {
    const char* label;
    std::function<void(tstoredsym*)> change;
  };
  const std::vector<change_case> unchanged = {
      {"deprecated", [](tstoredsym* s) { s->sym_options.include(sp_hint_deprecated); }},
      {"deprecated with message",
       [](tstoredsym* s) {
         s->sym_options.include(sp_hint_deprecated);
         s->sym_options.include(sp_has_deprecated_msg);
         s->deprecation_message = std::make_unique<std::string>("use Other");
       }},
      {"platform", [](tstoredsym* s) { s->sym_options.include(sp_hint_platform); }},
      {"experimental", [](tstoredsym* s) { s->sym_options.include(sp_hint_experimental); }},
      {"library", [](tstoredsym* s) { s->sym_options.include(sp_hint_library); }},
      {"unimplemented", [](tstoredsym* s) { s->sym_options.include(sp_hint_unimplemented); }},
      {"position", [](tstoredsym* s) { s->file_pos.line = 900; }},
  };
  for (const change_case& c : unchanged) {
    const checksums changed = checksums_with(c.change);
    EXPECT_EQ(changed.crc, plain.crc) << c.label;
    EXPECT_EQ(changed.interface_crc, plain.interface_crc) << c.label;
    EXPECT_EQ(changed.indirect_crc, plain.indirect_crc) << c.label;
  }
  // The rest of the record does count.
  EXPECT_NE(checksums_with([](tstoredsym* s) { s->visibility = vis_private; }).crc, plain.crc);
  EXPECT_NE(checksums_with([](tstoredsym* s) { s->real_name = "Other"; }).crc, plain.crc);
}

TEST_F(SymSymTest, InterfaceLabelsAreNotWritten) {
  // The label is the same as in the other tests except for its table: in the interface table it
  // leads to an error message, and the file ends up without any entry.
  tlabelsym* label = make<tlabelsym>(clabelsym, interface_table, "Public");
  label->encode_references();
  write_symbol("label.zaz", label);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].line, "(5016) Illegal label declaration");
  EXPECT_TRUE(entry_numbers("label.zaz").empty());
}

TEST_F(SymSymTest, UnitTableRoundTripResolvesBetweenEntries) {
  tlabelsym* label = make<tlabelsym>(clabelsym, implementation_table, "Again");
  tunitsym* unit = make<tunitsym>(cunitsym, implementation_table, "Net.Http", nullptr);
  tnamespacesym* net = make<tnamespacesym>(cnamespacesym, implementation_table, "Net");
  net->unit_symbol = unit;
  tprocsym* routine_sym = make<tprocsym>(cprocsym, implementation_table, "Send");
  auto* other_table = new tstaticsymtable("OTHER", module->unit_index);
  extra_tables.push_back(other_table);
  // Because its only overload belongs to the other table, the routine symbol is stored with an
  // empty list. That also explains why no definition entry stands between ibstartdefs and
  // ibenddefs in the expected sequence.
  routine(routine_sym, other_table);  // not stored with this table
  // Encoding the whole table gives the symbols their ids and prepares their reference lists. It
  // has to come before writing.
  implementation_table->encode_references();
  {
    Tcompilerppufile file(path("table.zaz"));
    ASSERT_TRUE(file.create_for_writing());
    implementation_table->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
  }
  EXPECT_EQ(entry_numbers("table.zaz"),
            (std::vector<int>{ibsymtableoptions, ibstartdefs, ibenddefs, ibstartsyms, iblabelsym,
                              ibunitsym, ibnamespacesym, ibprocsym, ibendsyms}));

  auto* loaded = new tstaticsymtable("TESTUNIT", module->unit_index);
  extra_tables.push_back(loaded);
  Tcompilerppufile file(path("table.zaz"));
  ASSERT_TRUE(file.open_for_reading());
  loaded->load_from_unit_file(file);
  EXPECT_FALSE(file.error);
  ASSERT_EQ(loaded->sym_list->count(), 4);
  // Lookups use the upper-case name, while the symbols keep the spelling they were declared with.
  auto* loaded_label = dynamic_cast<tlabelsym*>(loaded->find_symbol("AGAIN"));
  auto* loaded_unit = dynamic_cast<tunitsym*>(loaded->find_symbol("NET.HTTP"));
  auto* loaded_net = dynamic_cast<tnamespacesym*>(loaded->find_symbol("NET"));
  auto* loaded_routine = dynamic_cast<tprocsym*>(loaded->find_symbol("SEND"));
  ASSERT_NE(loaded_label, nullptr);
  ASSERT_NE(loaded_unit, nullptr);
  ASSERT_NE(loaded_net, nullptr);
  ASSERT_NE(loaded_routine, nullptr);
  EXPECT_EQ(loaded_label->sym_id, label->sym_id);
  // References between the loaded entries lead to the loaded symbols.
  EXPECT_EQ(loaded_net->unit_symbol, loaded_unit);
  EXPECT_EQ(loaded_routine->overloads.count(), 0);
}

TEST_F(SymSymTest, RoutineReferenceListsMustBePrepared) {
  tprocsym* sym = make<tprocsym>(cprocsym, implementation_table, "Raw");
  // Setting the id by hand makes the symbol look registered while its reference list is still
  // missing, since encode_references() has not run.
  sym->sym_id = 0;
  {
    Tcompilerppufile file(path("raw.zaz"));
    ASSERT_TRUE(file.create_for_writing());
    expect_internal_error(2013121801, [&] { sym->write_to_unit_file(file); });
  }
  expect_internal_error(200611031, [&] { sym->resolve_references(); });
  // The ordinary list is prepared first and the symbol is turned into a placeholder afterwards.
  // The list of generic references is therefore missing on its own, which leads to the two other
  // error numbers.
  sym->encode_references();
  sym->sym_options.include(sp_generic_dummy);
  {
    Tcompilerppufile file(path("raw2.zaz"));
    ASSERT_TRUE(file.create_for_writing());
    expect_internal_error(2021010301, [&] { sym->write_to_unit_file(file); });
  }
  expect_internal_error(2021010302, [&] { sym->resolve_references(); });
}

// ---------------------------------------------------------------------------
// Hint messages

struct record_member_fixture {
  // The owner link from the table to the record is what lets the hint messages find the type's
  // name for a member.
  record_member_fixture() {
    record = new test_record_def("TPoint");
    table = new trecordsymtable("TPOINT", 0, 1);
    table->def_owner = record;
  }
  ~record_member_fixture() {
    // The table goes first because it points to the record as its owner.
    table->release();
    delete record;
  }
  test_record_def* record;
  trecordsymtable* table;
};

TEST_F(SymSymTest, HintMessages) {
  const std::string message = "use Y";
  struct hint_case {
    const char* label;
    tsymoptions options;
    const std::string* deprecation_message;
    std::vector<std::string> expected;
  };
  // The longer text 5066 needs both the option and a message; with one of them missing the plain
  // 5043 is shown. Several hints come in a fixed order: deprecated, experimental, platform,
  // library, unimplemented. The combined case names its options in another order to show that this
  // makes no difference.
  const std::vector<hint_case> cases = {
      {"none", {}, nullptr, {}},
      {"deprecated", {sp_hint_deprecated}, nullptr, {"(5043) Symbol \"Old\" is deprecated"}},
      {"deprecated with message",
       {sp_hint_deprecated, sp_has_deprecated_msg},
       &message,
       {"(5066) Symbol \"Old\" is deprecated: \"use Y\""}},
      {"message flag without message",
       {sp_hint_deprecated, sp_has_deprecated_msg},
       nullptr,
       {"(5043) Symbol \"Old\" is deprecated"}},
      {"message without flag", {sp_hint_deprecated}, &message,
       {"(5043) Symbol \"Old\" is deprecated"}},
      {"experimental", {sp_hint_experimental}, nullptr, {"(5063) Symbol \"Old\" is experimental"}},
      {"platform", {sp_hint_platform}, nullptr, {"(5044) Symbol \"Old\" is not portable"}},
      {"library", {sp_hint_library}, nullptr, {"(5065) Symbol \"Old\" is belongs to a library"}},
      {"unimplemented",
       {sp_hint_unimplemented},
       nullptr,
       {"(5055) Symbol \"Old\" is not implemented"}},
      {"all, in order",
       {sp_hint_unimplemented, sp_hint_library, sp_hint_platform, sp_hint_experimental,
        sp_hint_deprecated},
       nullptr,
       {"(5043) Symbol \"Old\" is deprecated", "(5063) Symbol \"Old\" is experimental",
        "(5044) Symbol \"Old\" is not portable", "(5065) Symbol \"Old\" is belongs to a library",
        "(5055) Symbol \"Old\" is not implemented"}},
      {"other options only", {sp_static, sp_internal, sp_generic_dummy}, nullptr, {}},
  };
  // The options and the message are passed in as arguments, so a single symbol without hint
  // options serves for the whole list.
  tlabelsym* sym = make<tlabelsym>(clabelsym, implementation_table, "Old");
  const tfileposinfo at = position(42, 9);
  for (const hint_case& c : cases) {
    messages.clear();
    report_symbol_hints(sym, c.options, c.deprecation_message, at);
    EXPECT_EQ(message_texts(), c.expected) << c.label;
    for (const trecordedmessage& line : messages) {
      EXPECT_EQ(line.position, at) << c.label;
      EXPECT_NE(line.level & vl_warning, 0) << c.label;
    }
  }
}

TEST_F(SymSymTest, HintsOfRecordMembersNameTheRecordType) {
  record_member_fixture record;
  auto* field = clabelsym->create(ctor_sym_create{}, "X");
  record.table->add_symbol(field, false);
  // This variant takes no position argument and uses the global one. The second message is checked
  // for it too, since both come from one call.
  current_source_position = position(8, 3);
  report_symbol_hints_here(field, {sp_hint_deprecated, sp_hint_platform}, nullptr);
  EXPECT_EQ(message_texts(), (std::vector<std::string>{"(5043) Symbol \"TPoint.X\" is deprecated",
                                                      "(5044) Symbol \"TPoint.X\" is not portable"}));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].position, position(8, 3));
}

TEST_F(SymSymTest, HintsOfNilSymbolAreAnInternalError) {
  expect_internal_error(200602051, [] {
    report_symbol_hints(nullptr, {sp_hint_deprecated}, nullptr, tfileposinfo());
  });
}

// ---------------------------------------------------------------------------
// Labels

TEST_F(SymSymTest, LabelNamesComeFromTheAssemblerData) {
  const std::string data_name = "TESTUNIT";
  TAsmData data(ctor_asmdata_create{}, data_name);
  // Label names are made from the current assembler data, which is a local object here. The
  // pointer is therefore reset before the test ends.
  current_asm_data = &data;
  tlabelsym* local = make<tlabelsym>(clabelsym, implementation_table, "L1");
  tlabelsym* global = make<tlabelsym>(clabelsym, implementation_table, "L2");
  global->is_nonlocal = true;
  const std::string local_name = local->linker_name();
  // The second call has to return the stored name. The dictionary count of 1 confirms that no
  // second assembler symbol was made for the same label.
  EXPECT_EQ(local->linker_name(), local_name);  // made once
  EXPECT_EQ(data.symbol_dictionary.count(), 1);
  const std::string global_name = global->linker_name();
  EXPECT_EQ(data.symbol_dictionary.count(), 2);
  EXPECT_NE(local_name, global_name);
  EXPECT_NE(global_name.find("TESTUNIT"), std::string::npos);
  current_asm_data = nullptr;

  // A label that has no name yet is needed here, because the assembler data is gone and a name can
  // no longer be made. The internal error is the answer to that.
  tlabelsym* orphan = make<tlabelsym>(clabelsym, implementation_table, "L3");
  expect_internal_error(2026031301, [&] { (void)orphan->linker_name(); });
}

// ---------------------------------------------------------------------------
// Routine symbols

TEST_F(SymSymTest, RoutineNamesWithLowerCaseStart) {
  struct name_case {
    const char* given;
    const char* stored;
  };
  // The first letter is lowered, and so are the capitals after it up to the one that begins the
  // next word, which is recognised by the lower-case letter behind it. In "URLDecode" the D is
  // followed by "e" and stays, giving "urlDecode"; in "ABC" no such letter follows, so the result
  // is "abc". A name that starts with a lower-case letter or "$" is left as it is.
  const std::vector<name_case> cases = {
      {"YToX", "yToX"},      {"RC64Encode", "rc64Encode"}, {"Test", "test"},
      {"ABC", "abc"},        {"URLDecode", "urlDecode"},   {"X", "x"},
      {"getValue", "getValue"}, {"$plus", "$plus"},       {"A1", "a1"},
      {"AB_c", "ab_c"},
  };
  // The name is converted when the symbol is created, so the switch has to be set before that. The
  // creation after it is switched off again keeps its capitals.
  active_settings.target_switch_set.include(ts_lowercase_proc_start);
  for (const name_case& c : cases) {
    auto sym = std::unique_ptr<tprocsym>(cprocsym->create(ctor_sym_create{}, c.given));
    EXPECT_EQ(sym->real_name, c.stored) << c.given;
  }
  active_settings.target_switch_set.exclude(ts_lowercase_proc_start);
  auto kept = std::unique_ptr<tprocsym>(cprocsym->create(ctor_sym_create{}, "URLDecode"));
  EXPECT_EQ(kept->real_name, "URLDecode");
  EXPECT_EQ(kept->visibility, vis_public);
}

TEST_F(SymSymTest, OverloadsByKindAndOptions) {
  tprocsym* sym = make<tprocsym>(cprocsym, implementation_table, "Make");
  tprocdef* function = routine(sym, implementation_table, {}, longint_type(), potype_function);
  tprocdef* constructor1 = routine(sym, implementation_table, {}, nullptr, potype_constructor);
  tprocdef* constructor2 = routine(sym, implementation_table, {}, nullptr, potype_constructor);
  constructor2->proc_options.include(po_overload);
  constructor2->proc_options.include(po_virtualmethod);
  function->proc_options.include(po_overload);

  EXPECT_EQ(sym->first_overload_of_kind(potype_constructor), constructor1);
  EXPECT_EQ(sym->first_overload_of_kind(potype_function), function);
  EXPECT_EQ(sym->first_overload_of_kind(potype_destructor), nullptr);
  EXPECT_EQ(sym->first_overload_with_options({po_overload}), function);
  // All the options asked for must be present in one overload. The function has po_overload but is
  // not virtual, so the search goes on to the second constructor; an empty set asks for nothing
  // and is met by the first overload.
  EXPECT_EQ(sym->first_overload_with_options({po_overload, po_virtualmethod}), constructor2);
  EXPECT_EQ(sym->first_overload_with_options({po_virtualmethod, po_abstractmethod}), nullptr);
  EXPECT_EQ(sym->first_overload_with_options({}), function);
}

TEST_F(SymSymTest, OverloadsByParameters) {
  tdef* integer = longint_type();
  tdef* real = floating(s64real);
  tdef* text = short_string(255);
  tdef* character = ordinal(uchar, 0, 255);
  tprocsym* sym = make<tprocsym>(cprocsym, implementation_table, "Put");
  tprocdef* put_integer =
      routine(sym, implementation_table, {integer}, void_type(), potype_procedure);
  tprocdef* put_real = routine(sym, implementation_table, {real}, text, potype_function);

  tparalist wanted;
  // The wanted parameter is const while the routine takes it by value. The two still match, unlike
  // the var parameter at the end of this test.
  tparavarsym integer_para("a", 1, vs_const, integer, tvaroptions());
  wanted.append(&integer_para);
  // A null result type means that the result is not compared.
  EXPECT_EQ(sym->match_overload_by_params(&wanted, nullptr, {}), put_integer);

  tparalist wanted_real;
  tparavarsym real_para("a", 1, vs_value, real, tvaroptions());
  wanted_real.append(&real_para);
  EXPECT_EQ(sym->match_overload_by_params(&wanted_real, text, {}), put_real);
  EXPECT_EQ(sym->match_overload_by_params(&wanted_real, integer, {}), nullptr);
  EXPECT_EQ(sym->match_overload_by_kind_and_params(potype_function, &wanted_real, text, {}),
            put_real);
  EXPECT_EQ(sym->match_overload_by_kind_and_params(potype_procedure, &wanted_real, text, {}),
            nullptr);

  // A convertible parameter or result is accepted only with cpo_allowconvert:
  // a LongInt converts to Double, a Char to ShortString.
  ASSERT_EQ(type_compatibility(integer, real, nothingn), te_convert_l4);
  EXPECT_EQ(sym->match_overload_by_params(&wanted, text, {}), nullptr);
  // The procedure matches the LongInt parameter exactly but its void result is not a string. That
  // leaves the Double function, which fits the result and accepts the LongInt once conversions are
  // allowed.
  EXPECT_EQ(sym->match_overload_by_params(&wanted, text, {cpo_allowconvert}), put_real);
  ASSERT_EQ(type_compatibility(character, text, nothingn), te_convert_l1);
  EXPECT_EQ(sym->match_overload_by_params(&wanted_real, character, {}), nullptr);
  EXPECT_EQ(sym->match_overload_by_params(&wanted_real, character, {cpo_allowconvert}),
            put_real);
  // What converts to neither is refused even so.
  EXPECT_EQ(sym->match_overload_by_params(&wanted_real, integer, {cpo_allowconvert}), nullptr);

  // A var parameter never matches a value parameter.
  tparalist wanted_var;
  tparavarsym var_para("a", 1, vs_var, integer, tvaroptions());
  wanted_var.append(&var_para);
  EXPECT_EQ(sym->match_overload_by_params(&wanted_var, nullptr, {}), nullptr);
}

TEST_F(SymSymTest, ListDeclarationsExceptOne) {
  tprocsym* sym = make<tprocsym>(cprocsym, implementation_table, "Draw");
  tprocdef* a = routine(sym, implementation_table);
  tprocdef* b = routine(sym, implementation_table);
  tprocdef* c = routine(sym, implementation_table);
  a->decl_position = position(10, 1);
  b->decl_position = position(20, 1);
  c->decl_position = position(30, 1);
  sym->list_declarations_except(b);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].line, "(5088) Found declaration: Draw;");
  EXPECT_EQ(messages[0].position, a->decl_position);
  EXPECT_EQ(messages[1].position, c->decl_position);
  EXPECT_NE(messages[0].level & vl_error, 0);
  messages.clear();
  // With null no declaration is left out, so all three are listed.
  sym->list_declarations_except(nullptr);
  EXPECT_EQ(messages.size(), 3u);
}

TEST_F(SymSymTest, GenericOverloadsAndImplicitSpecialisation) {
  tprocsym* plain = make<tprocsym>(cprocsym, implementation_table, "Plain");
  tprocsym* generic = make<tprocsym>(cprocsym, implementation_table, "Gen$1");
  expect_internal_error(2021010601, [&] { plain->append_generic_overload(generic); });

  tprocsym* dummy = make<tprocsym>(cprocsym, implementation_table, "Gen");
  dummy->sym_options.include(sp_generic_dummy);
  struct case_t {
    bool mode_switch;
    bool with_overload;
    bool expected;
  };
  // The cases share one placeholder, and an overload once appended is never taken away. The cases
  // without an overload therefore have to come before those with one; the last case appends the
  // same symbol again, which changes nothing.
  for (const case_t& c : std::vector<case_t>{{false, false, false},
                                             {true, false, false},
                                             {false, true, false},
                                             {true, true, true}}) {
    if (c.with_overload) dummy->append_generic_overload(generic);
    if (c.mode_switch)
      active_settings.mode_switch_set.include(m_implicit_function_specialization);
    else
      active_settings.mode_switch_set.exclude(m_implicit_function_specialization);
    EXPECT_EQ(dummy->may_specialize_implicitly(), c.expected)
        << c.mode_switch << " " << c.with_overload;
  }
  active_settings.mode_switch_set.include(m_implicit_function_specialization);
  // The mode switch alone is not enough: an ordinary routine symbol is refused as well.
  EXPECT_FALSE(plain->may_specialize_implicitly());
}

TEST_F(SymSymTest, UnresolvedForwards) {
  // Mac mode treats open forwards differently, as the next test shows, so it is switched off
  // explicitly.
  active_settings.mode_switch_set.exclude(m_mac);
  tprocsym* sym = make<tprocsym>(cprocsym, implementation_table, "Later");
  tprocdef* forward = routine(sym, implementation_table);
  forward->decl_position = position(12, 5);
  tprocdef* done = routine(sym, implementation_table);
  done->set_forward(false);
  tprocdef* specialisation = routine(sym, implementation_table);
  specialisation->def_options.include(df_specialization);
  auto* other_table = new tstaticsymtable("OTHER", module->unit_index);
  extra_tables.push_back(other_table);
  tprocdef* elsewhere = routine(sym, other_table);
  // Four overloads are looked at and one is reported. The second is no longer a forward, the third
  // is a specialisation, and the fourth belongs to another table; the last two keep their forward
  // flag.
  sym->check_unresolved_forwards();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].line, "(5005) Forward declaration not solved \"Later;\"");
  EXPECT_EQ(messages[0].position, position(12, 5));
  // Reporting clears the flag, which is why the second call below stays silent.
  EXPECT_FALSE(forward->is_forward());
  EXPECT_TRUE(specialisation->is_forward());
  EXPECT_TRUE(elsewhere->is_forward());
  // Reported once.
  messages.clear();
  sym->check_unresolved_forwards();
  EXPECT_TRUE(messages.empty());
}

TEST_F(SymSymTest, UnresolvedForwardsInMacModeBecomeExternal) {
  active_settings.mode_switch_set.include(m_mac);
  struct mac_case {
    bool may_become_external;
    bool interface_only;
    std::vector<std::string> expected;
    bool external;
  };
  const std::vector<mac_case> cases = {
      {true, false, {"(5064) Forward declaration \"Ext;\" not resolved, assumed external"}, true},
      {true, true, {}, true},
      {false, false, {"(5005) Forward declaration not solved \"Ext;\""}, false},
  };
  for (const mac_case& c : cases) {
    messages.clear();
    module->interface_only = c.interface_only;
    // Three symbols of the same name are made, one per case, so they are kept out of the table.
    // The owner is set by hand because the check compares it with the owner of each overload, and
    // it is cleared at the end of the case since the table does not hold the symbol.
    tprocsym* sym = make<tprocsym>(cprocsym, nullptr, "Ext");
    loose_syms.emplace_back(sym);
    sym->owner = implementation_table;
    tprocdef* def = routine(sym, implementation_table);
    def->set_may_become_external(c.may_become_external);
    // A known name beforehand shows whether the routine was renamed. A routine that becomes
    // external gets the C prefix followed by "Ext"; one that stays an error keeps "old_name". For
    // an interface-only module the renaming happens without a warning.
    def->set_assembler_name("old_name");
    sym->check_unresolved_forwards();
    EXPECT_EQ(message_texts(), c.expected);
    EXPECT_FALSE(def->is_forward());
    EXPECT_EQ(def->assembler_name(), c.external ? target_info.c_prefix + "Ext" : "old_name");
    sym->owner = nullptr;
  }
}

// Grades of overloads against a procedure-variable type.  The grading
// never answers te_exact for a routine (an exact signature is te_equal).
TEST_F(SymSymTest, BestOverloadForProcedureVariable) {
  tprocvardef* target = graded().target;
  struct procvar_case {
    const char* label;
    std::vector<tequaltype> grades;
    int expected;  // index of the chosen overload, -1 for none
  };
  // A tie matters just at the best grade reached. In {l1, equal} the better one at index 1 is
  // taken, while in {l1, equal, equal} the two equal ones leave no choice and the result is null,
  // even though l1 occurs once.
  const std::vector<procvar_case> cases = {
      {"single equal", {te_equal}, 0},
      {"two equal", {te_equal, te_equal, te_convert_l1}, -1},
      {"two equal after a worse one", {te_convert_l1, te_equal, te_equal}, -1},
      {"better wins", {te_convert_l1, te_equal}, 1},
      {"a worse one after the best", {te_equal, te_convert_l1}, 0},
      {"l1 over l2", {te_convert_l2, te_convert_l1}, 1},
      {"l2 and below are ignored", {te_convert_l2, te_convert_l5, te_incompatible}, -1},
      {"two l1", {te_convert_l1, te_convert_l1}, -1},
      {"none", {}, -1},
  };
  for (const procvar_case& c : cases) {
    // A new class for every case keeps the overloads of earlier cases out of the search.
    tobjectdef* owner = class_type("TOWNER");
    tprocsym* sym = make<tprocsym>(cprocsym, owner->member_table, "Handler");
    std::vector<tprocdef*> defs;
    for (tequaltype grade : c.grades)
      defs.push_back(graded_routine(sym, owner->member_table, grade));
    tprocdef* best = sym->best_overload_for_procvar(target);
    EXPECT_EQ(best, c.expected < 0 ? nullptr : defs[static_cast<std::size_t>(c.expected)])
        << c.label;
  }
}

// The same name in parent classes is searched while nothing fits equally.
TEST_F(SymSymTest, BestOverloadSearchesParentClasses) {
  tprocvardef* target = graded().target;
  struct parent_case {
    const char* label;
    tequaltype child_grade;
    bool child_overload;
    tequaltype parent_grade;
    const char* expected;  // "child", "parent" or "none"
  };
  // The search climbs to the parent unless the child has an equal match or its best match is
  // marked po_overload. With l1 in the child and equal in the parent the parent wins; with l1 in
  // both, neither is better and the result is null.
  const std::vector<parent_case> cases = {
      {"no match in the child", te_incompatible, false, te_equal, "parent"},
      {"equal in the child stops", te_equal, false, te_equal, "child"},
      {"overload-marked best stops", te_convert_l1, true, te_equal, "child"},
      {"unmarked worse best goes on", te_convert_l1, false, te_equal, "parent"},
      {"equally worse in both is ambiguous", te_convert_l1, false, te_convert_l1, "none"},
      {"nothing anywhere", te_incompatible, false, te_incompatible, "none"},
  };
  for (const parent_case& c : cases) {
    tobjectdef* parent = class_type("TBASE");
    tobjectdef* child = class_type("TCHILD", parent);
    tprocsym* in_parent = make<tprocsym>(cprocsym, parent->member_table, "Run");
    tprocsym* in_child = make<tprocsym>(cprocsym, child->member_table, "Run");
    tprocdef* parent_routine = graded_routine(in_parent, parent->member_table, c.parent_grade);
    tprocdef* child_routine = graded_routine(in_child, child->member_table, c.child_grade);
    if (c.child_overload) child_routine->proc_options.include(po_overload);
    const std::string expected = c.expected;
    EXPECT_EQ(in_child->best_overload_for_procvar(target),
              expected == "child"    ? child_routine
              : expected == "parent" ? parent_routine
                                     : nullptr)
        << c.label;
  }

  // A symbol of another kind in the parent ends the search.
  tobjectdef* parent = class_type("TBASE");
  tobjectdef* child = class_type("TCHILD", parent);
  make<tlabelsym>(clabelsym, parent->member_table, "Stop");
  tprocsym* in_child = make<tprocsym>(cprocsym, child->member_table, "Stop");
  // The child's routine does not fit, so the search has to move on to the parent, where it meets
  // the label of the same name.
  graded_routine(in_child, child->member_table, te_incompatible);
  EXPECT_EQ(in_child->best_overload_for_procvar(target), nullptr);
}

TEST_F(SymSymTest, BestOverloadForFunctionReference) {
  graded_routines& g = graded();
  tprocsym* sym = make<tprocsym>(cprocsym, implementation_table, "Callback");
  tprocdef* first = routine(sym, implementation_table, {g.byte_def}, g.void_def,
                            potype_procedure);
  tprocdef* second = routine(sym, implementation_table, {g.longint_def}, g.void_def,
                             potype_procedure);
  tobjectdef plain_interface;
  // An object type that lacks the function-reference options set further down is refused with an
  // internal error, not with a null result.
  expect_internal_error(2022033001, [&] { sym->best_overload_for_funcref(&plain_interface); });

  // "reference to procedure(a: LongInt)": an interface whose Invoke method
  // has the routine type's signature.
  tobjectdef* invokable = class_type("TPROC");
  invokable->object_kind = odt_interfacecom;
  invokable->object_options.include(oo_is_funcref);
  invokable->object_options.include(oo_is_invokable);
  tprocsym* invoke = make<tprocsym>(cprocsym, invokable->member_table, "Invoke");
  tprocdef* invoke_def = routine(invoke, invokable->member_table, {g.longint_def}, g.void_def,
                                 potype_procedure);
  invoke_def->proc_options.include(po_is_function_ref);
  ASSERT_EQ(routine_fits_function_reference(first, invokable), te_incompatible);
  ASSERT_EQ(routine_fits_function_reference(second, invokable), te_equal);
  EXPECT_EQ(sym->best_overload_for_funcref(invokable), second);
  // Two that fit equally: none is taken.
  first->para_list->item_at(0)->var_type = g.longint_def;
  EXPECT_EQ(sym->best_overload_for_funcref(invokable), nullptr);
}

TEST_F(SymSymTest, BestConversionOperatorWithShortStrings) {
  tdef* source = longint_type();
  tstringdef* string10 = short_string(10);
  tstringdef* string20 = short_string(20);
  tstringdef* string30 = short_string(30);
  tstringdef* string255 = short_string(255);
  tprocsym* op = make<tprocsym>(cprocsym, implementation_table, "$assign");
  routine(op, implementation_table, {source}, string20, potype_operator);
  routine(op, implementation_table, {source}, string30, potype_operator);

  // Two operators to other lengths than 255: no operator at all.
  tequaltype grade = te_exact;
  EXPECT_EQ(op->best_conversion_operator(source, string10, grade, false), nullptr);
  EXPECT_EQ(grade, te_incompatible);

  // The string[255] variant is taken at once.
  tprocdef* to255 = routine(op, implementation_table, {source}, string255, potype_operator);
  // The target is string[10], and none of the three operators returns that length. The 255 variant
  // still ends the ambiguity between 20 and 30.
  EXPECT_EQ(op->best_conversion_operator(source, string10, grade, false), to255);
  EXPECT_EQ(grade, te_exact);

  // An explicit conversion needs the exact result type.
  EXPECT_EQ(op->best_conversion_operator(source, string10, grade, true), nullptr);
  // Asking for string[30] explicitly finds the second operator appended, which is index 1. The 255
  // variant does not take precedence here.
  EXPECT_EQ(op->best_conversion_operator(source, string30, grade, true),
            op->overloads.item_at(1));
  EXPECT_EQ(grade, te_exact);
}

TEST_F(SymSymTest, BestConversionOperatorGrades) {
  tdef* source = longint_type();
  tdef* other_source = floating(s32real);
  tdef* target = floating(s64real);
  tprocsym* op = make<tprocsym>(cprocsym, implementation_table, "$assign");
  // This operator takes exactly the source type, but it has two visible parameters and so is no
  // conversion operator. It is there to show that the worse match below is still preferred.
  tprocdef* two_params =
      routine(op, implementation_table, {source, source}, target, potype_operator);
  tprocdef* convert = routine(op, implementation_table, {other_source}, target, potype_operator);
  // A LongInt converts to Single at level 3.
  tequaltype grade = te_incompatible;
  EXPECT_EQ(op->best_conversion_operator(source, target, grade, false), convert);
  EXPECT_EQ(grade, te_convert_l3);
  EXPECT_NE(two_params, convert);

  // A hidden parameter does not count.
  tparavarsym hidden("result", 0, vs_var, target, tvaroptions{vo_is_hidden_para});
  // The hidden parameter goes in front, so the visible one moves to index 1. That is the index
  // used below to change its type.
  convert->para_list->insert_at(0, &hidden);
  EXPECT_EQ(op->best_conversion_operator(source, target, grade, false), convert);

  // An exact match through a unique type counts as a conversion.  A generic
  // parameter's undefined type matches every type exactly.
  tparavarsym* parameter = convert->para_list->item_at(1);
  auto* generic_parameter = keep_def(new tundefineddef(ctor_def_create{}, false));
  parameter->var_type = generic_parameter;
  generic_parameter->def_options.include(df_unique);
  EXPECT_EQ(op->best_conversion_operator(source, target, grade, false), convert);
  EXPECT_EQ(grade, te_convert_l1);
  generic_parameter->def_options.exclude(df_unique);
  EXPECT_EQ(op->best_conversion_operator(source, target, grade, false), convert);
  EXPECT_EQ(grade, te_exact);
  // Puts the Single parameter back, so that the last check fails because of the result type and
  // not because of the parameter.
  parameter->var_type = other_source;

  // A result type that only converts to the target is no candidate: a
  // Double result for a Single.
  ASSERT_EQ(type_compatibility(target, other_source, nothingn), te_convert_l2);
  EXPECT_EQ(op->best_conversion_operator(source, other_source, grade, false), nullptr);
  EXPECT_EQ(grade, te_incompatible);
}

TEST_F(SymSymTest, OperatorsOfAnotherUnitsImplementationAreSkipped) {
  auto* other = new tmodule(nullptr, "OTHER", "other.pas", true);
  other_modules.push_back(other);
  auto* other_implementation = new tstaticsymtable("OTHER", other->unit_index);
  // An operator in another module's implementation table is invisible here even though it was
  // appended to the symbol. The same signature in that module's interface table is accepted, so
  // the kind of table makes the difference.
  extra_tables.push_back(other_implementation);
  auto* other_interface = new tglobalsymtable("OTHER", other->unit_index);
  extra_tables.push_back(other_interface);
  tdef* source = longint_type();
  tdef* target = floating(s64real);
  tprocsym* op = make<tprocsym>(cprocsym, implementation_table, "$assign");
  routine(op, other_implementation, {source}, target, potype_operator);
  tequaltype grade = te_exact;
  EXPECT_EQ(op->best_conversion_operator(source, target, grade, false), nullptr);
  tprocdef* visible = routine(op, other_interface, {source}, target, potype_operator);
  EXPECT_EQ(op->best_conversion_operator(source, target, grade, false), visible);
}

TEST_F(SymSymTest, BestEnumeratorOperator) {
  tdef* source = longint_type();
  tdef* element = floating(s64real);
  tpropertysym current("Current", element);
  auto* enumerator = new test_record_def("TEnumerator", &current);
  loose_defs.emplace_back(enumerator);
  auto* without_current = new test_record_def("TNothing");
  loose_defs.emplace_back(without_current);
  tprocsym* op = make<tprocsym>(cprocsym, implementation_table, "$enumerator");
  routine(op, implementation_table, {source}, element, potype_operator);  // not a record
  routine(op, implementation_table, {source}, without_current, potype_operator);
  tprocdef* fitting = routine(op, implementation_table, {source}, enumerator, potype_operator);
  tequaltype grade = te_incompatible;
  // The operator is chosen by the type of the record's current element: the Double result is no
  // record, "TNothing" has no current element, and "TEnumerator" yields Double as asked. The exact
  // grade describes the match of the LongInt parameter.
  EXPECT_EQ(op->best_enumerator_operator(source, element, grade), fitting);
  EXPECT_EQ(grade, te_exact);
  // The same enumerator is refused when LongInt elements are wanted, because its current element
  // is a Double, and the grade is set back to te_incompatible.
  EXPECT_EQ(op->best_enumerator_operator(source, source, grade), nullptr);
  EXPECT_EQ(grade, te_incompatible);
}

}  // namespace
