// The per-module whole-program record: the notes and their marks, and its
// unit-file entry written, loaded, skipped and refused when damaged.

#include "optimize/wpobase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "modules/fmodule.h"
#include "symbols/symdef_object.h"
#include "tests/symbols/record_unit_fixture.h"

namespace {

// An entry that follows the record in the test files.
constexpr uint8_t ib_after_record = 90;

// Notes are made on class definitions and collected in the current module's record. The helpers
// write that record to a file in the test folder and load it into a separate object, so both can
// be compared.
class WpoUnitTest : public RecordUnitTest {
protected:
  void init_more_units() override { init_symdef_object(); }

  void SetUp() override {
    RecordUnitTest::SetUp();
    // Each test starts with gathering off and turns it on itself where a load has to read the
    // record.
    startup_settings.wpo_generate_set = twpoptimizerswitches{};
  }

  tobjectdef* new_class(std::string_view name, tobjectdef* parent = nullptr,
                        std::size_t slots = 0) {
    tobjectdef* def = cobjectdef->create(ctor_def_create{}, odt_class, name, parent, false);
    unit->add_def(def);
    name_type(unit, name, def);
    def->object_options.include(oo_has_vmt);
    // The slots are empty entries without routines; only their number is set up here.
    def->vmt_entries.resize(slots);
    return def;
  }

  // Writes the record as entry 83, then one more entry that a load must
  // find next.
  void write_record(tunitwpoinfo& info, const std::string& name) {
    // The contents are registered and both kinds of references prepared before the record is
    // written, because it refers to classes of the unit. The assertions leave only this helper, so
    // a test goes on after a failure here.
    unit->register_contents();
    info.prepare_references();
    info.prepare_vmt_entry_references();
    Tcompilerppufile file(path(name));
    ASSERT_TRUE(file.create_for_writing());
    info.write_to_unit_file(file);
    file.write_byte(42);
    // The entry number is given when the entry is finished, after its contents have been written.
    file.finish_entry(ib_after_record);
    file.store_header();
    file.finish_and_close();
    ASSERT_FALSE(file.error);
  }

  // Writes an entry of that number made by the callback.
  void write_raw(const std::string& name, uint8_t number,
                 const std::function<void(Tcompilerppufile&)>& contents) {
    // Nothing is prepared or checked beforehand, so the callback can write contents that no real
    // record would have.
    Tcompilerppufile file(path(name));
    ASSERT_TRUE(file.create_for_writing());
    contents(file);
    file.finish_entry(number);
    file.store_header();
    file.finish_and_close();
  }

  // Loads the record the way the unit loader does; nil when the load ended
  // the compile (the messages tell why).  `next` gets the number of the
  // entry after the record.
  std::unique_ptr<tunitwpoinfo> load_record(const std::string& name, uint8_t* next = nullptr) {
    Tcompilerppufile file(path(name));
    EXPECT_TRUE(file.open_for_reading());
    try {
      std::unique_ptr<tunitwpoinfo> info(tunitwpoinfo::create_from_unit_file(file));
      // The read error is checked before the references are resolved, and an abort from any step
      // in this block ends in the handler below.
      file.check_read_error();
      info->resolve_references();
      info->resolve_vmt_entry_references();
      // Set only after a complete load. Getting the number of the following entry shows that the
      // load stopped exactly at the end of the record.
      if (next != nullptr) *next = file.next_entry();
      return info;
    } catch (const ECompilerAbort&) {
      return nullptr;
    }
  }

  // The texts of the messages shown.
  std::vector<std::string> message_texts() const {
    std::vector<std::string> texts;
    for (const trecordedmessage& message : messages) texts.push_back(message.text);
    return texts;
  }

  // Initialised when the fixture is constructed, so it takes the old setting before SetUp clears
  // it.
  tsavedglobal<twpoptimizerswitches> saved_gather{startup_settings.wpo_generate_set};
};

// Called between writing and loading: the record is written with the switch off in these tests,
// and the switch decides whether a load reads its contents.
void gather_devirtualisation() {
  startup_settings.wpo_generate_set.include(cs_wpo_devirtualize_calls);
}

TEST_F(WpoUnitTest, MarksKeepRepeatsOutUntilTheModuleEnds) {
  tobjectdef* created = new_class("TCreated");
  tobjectdef* referenced = new_class("TReferenced");
  tobjectdef* maybe = new_class("TMaybe");
  // The second round repeats each note, so a list without the mark check would hold its class
  // twice. Within a round the instantiation of TCreated must come first, because that is what
  // keeps it off the "maybe" list.
  for (int round = 0; round < 2; ++round) {
    created->note_class_instantiation();
    referenced->note_class_ref_created();
    maybe->note_created_via_class_ref();
    created->note_created_via_class_ref();  // created already: not "maybe"
  }
  tunitwpoinfo& info = *module->wpo_info;
  EXPECT_EQ(info.created_classes, std::vector<tobjectdef*>{created});
  EXPECT_EQ(info.classref_instantiated_classes, std::vector<tobjectdef*>{referenced});
  EXPECT_EQ(info.maybe_created_classes, std::vector<tobjectdef*>{maybe});

  // The end of the module clears the marks: a later module notes the
  // classes again in its own record.
  info.clear_registration_marks();
  EXPECT_FALSE(created->created_in_module);
  EXPECT_FALSE(referenced->classref_created_in_module);
  EXPECT_FALSE(maybe->maybe_created_in_module);
  // Released rather than replaced directly, because info still refers to this record. It is
  // deleted by hand at the end, after the new record has been checked.
  tunitwpoinfo* first = module->wpo_info.release();
  module->wpo_info = std::make_unique<tunitwpoinfo>();
  created->note_class_instantiation();
  EXPECT_EQ(module->wpo_info->created_classes, std::vector<tobjectdef*>{created});
  delete first;
}

TEST_F(WpoUnitTest, SlotRecordsGrowBeyondTheClassTable) {
  tobjectdef* empty = new_class("TEmpty");
  tunitwpoinfo& info = *module->wpo_info;
  // TEmpty has no class-table entries at all, yet the use of slot 0 must be recorded.
  empty->note_vmt_entry_use(0);
  const tcalledvmtentries* entries = info.called_entries_of(empty->vmt_label_name());
  ASSERT_NE(entries, nullptr);
  EXPECT_TRUE(entries->called_slots.bit_is_set(0));
  // Slot 40 extends the same record: slot 39 stays clear, and the count remains 1 because uses are
  // collected per class-table label.
  empty->note_vmt_entry_use(40);
  EXPECT_TRUE(info.vmt_slot_called(empty->vmt_label_name(), 40));
  EXPECT_FALSE(info.vmt_slot_called(empty->vmt_label_name(), 39));
  EXPECT_EQ(info.called_vmt_entries.count(), 1);
}

TEST_F(WpoUnitTest, RecordRoundTripsWhenGathering) {
  tobjectdef* base = new_class("TBase", nullptr, 3);
  tobjectdef* derived = new_class("TDerived", base, 12);
  base->note_class_instantiation();
  derived->note_class_instantiation();
  base->note_class_ref_created();
  // TDerived is already noted as created, so this adds nothing and the loaded "maybe" list is
  // expected to be empty.
  derived->note_created_via_class_ref();
  base->note_vmt_entry_use(2);
  derived->note_vmt_entry_use(0);
  // Slot 11 lies past the first eight bits, so the set of TDerived is longer than the one needed
  // for slot 2 of TBase.
  derived->note_vmt_entry_use(11);
  write_record(*module->wpo_info, "record.zaz");

  gather_devirtualisation();
  uint8_t next = 0;
  std::unique_ptr<tunitwpoinfo> loaded = load_record("record.zaz", &next);
  ASSERT_NE(loaded, nullptr) << ::testing::PrintToString(message_texts());
  EXPECT_EQ(next, ib_after_record);
  EXPECT_EQ(loaded->created_classes, (std::vector<tobjectdef*>{base, derived}));
  EXPECT_EQ(loaded->classref_instantiated_classes, std::vector<tobjectdef*>{base});
  EXPECT_EQ(loaded->maybe_created_classes, std::vector<tobjectdef*>{});
  ASSERT_EQ(loaded->called_vmt_entries.count(), 2);
  const tcalledvmtentries* derived_slots = loaded->called_entries_of(derived->vmt_label_name());
  ASSERT_NE(derived_slots, nullptr);
  EXPECT_EQ(derived_slots->objdef, derived);
  EXPECT_EQ(derived_slots->called_slots.data,
            module->wpo_info->called_entries_of(derived->vmt_label_name())->called_slots.data);
  // The loop runs past the three slots of TBase on purpose: a slot beyond the stored set must
  // answer false.
  for (int32_t slot = 0; slot < 16; ++slot)
    EXPECT_EQ(loaded->vmt_slot_called(base->vmt_label_name(), slot), slot == 2) << slot;

  // Resolving the module again keys the same records again.
  loaded->resolve_references();
  EXPECT_EQ(loaded->called_vmt_entries.count(), 2);
  // The pointer must be the same as before, so resolving again neither replaces nor copies the
  // slot records.
  EXPECT_EQ(loaded->called_entries_of(derived->vmt_label_name()), derived_slots);
}

TEST_F(WpoUnitTest, WithoutGatheringTheEntryIsWrittenAndSkipped) {
  tobjectdef* klass = new_class("TKlass", nullptr, 2);
  klass->note_class_instantiation();
  klass->note_vmt_entry_use(1);
  write_record(*module->wpo_info, "plain.zaz");

  uint8_t next = 0;
  std::unique_ptr<tunitwpoinfo> loaded = load_record("plain.zaz", &next);
  ASSERT_NE(loaded, nullptr) << ::testing::PrintToString(message_texts());
  // The lists stay empty although the file holds a class and a slot use, and the next entry is
  // still found, so the unread record was stepped over as a whole.
  EXPECT_EQ(next, ib_after_record);
  EXPECT_TRUE(loaded->created_classes.empty());
  EXPECT_EQ(loaded->called_vmt_entries.count(), 0);
}

TEST_F(WpoUnitTest, MissingOrDamagedEntriesEndTheLoadWithMessage10014) {
  struct damage_case {
    const char* what;
    uint8_t number;
    std::function<void(Tcompilerppufile&)> contents;
  };
  auto counts = [](std::vector<int32_t> values) {
    // The values are captured by copy, because the parameter is gone by the time the callback
    // writes them.
    return [values](Tcompilerppufile& file) {
      for (int32_t value : values) file.write_int32(value);
    };
  };
  // The record starts with the counts of three class lists, followed by the count of slot records.
  // In {3, 0, 0} the first list claims three classes with only two numbers left, and {0, 0} ends
  // before the third count. In the bit-set cases one slot record follows, with a 0 and then the
  // byte count.
  const std::vector<damage_case> cases = {
      {"another entry where the record belongs", ib_after_record, counts({0, 0, 0, 0})},
      {"a huge class count", ibwpoinfo, counts({0x7fffffff})},
      {"a negative class count", ibwpoinfo, counts({-1})},
      {"a class count beyond the entry", ibwpoinfo, counts({3, 0, 0})},
      {"a huge slot-record count", ibwpoinfo, counts({0, 0, 0, 0x10000000})},
      {"a huge bit-set byte count", ibwpoinfo, counts({0, 0, 0, 1, 0, 0x7ffffff0})},
      {"a negative bit-set byte count", ibwpoinfo, counts({0, 0, 0, 1, 0, -5})},
      {"a record cut short", ibwpoinfo, counts({0, 0})},
  };
  // Without gathering the record would be skipped, and the damaged counts would never be read.
  gather_devirtualisation();
  for (const damage_case& c : cases) {
    // Emptied for each case, because exactly one message is expected and earlier ones would still
    // be in the list.
    messages.clear();
    write_raw("damaged.zaz", c.number, c.contents);
    EXPECT_EQ(load_record("damaged.zaz"), nullptr) << c.what;
    EXPECT_EQ(message_texts(), std::vector<std::string>{"Error reading ZAZ-File"}) << c.what;
  }
}

}  // namespace
