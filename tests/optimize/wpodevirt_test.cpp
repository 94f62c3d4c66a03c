// Devirtualisation: the slot states the inheritance tree decides, the
// section written and read back, and the answers of a read section.

#include "optimize/wpodevirt.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "modules/fmodule.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "tests/symbols/record_unit_fixture.h"

namespace {

// The lines a component writes, and a reader that hands them back.
class tlinewriter : public twposectionwriterintf {
public:
  // The header line goes into the same list as the section lines, so it sits at index 0 and the
  // lines of the section start at index 1.
  void start_section(const std::string& name) override { lines.push_back("% " + name); }
  void write_section_line(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Hands back a fixed list of lines. Lines starting with '#' are passed over, but empty lines are
// returned, because in this format an empty line ends a list of targets or of classes.
class tlinereader : public twposectionreaderintf {
public:
  explicit tlinereader(std::vector<std::string> section) : lines(std::move(section)) {}
  bool next_section_line(std::string& line) override {
    while (next < lines.size() && !lines[next].empty() && lines[next][0] == '#') ++next;
    // At the end the caller's string is left untouched and only the result tells. The malformed
    // sections that stop too early depend on this answer.
    if (next >= lines.size()) return false;
    line = lines[next++];
    return true;
  }
  std::vector<std::string> lines;
  std::size_t next = 0;
};

// The lines after the header and the comment block.
std::vector<std::string> section_body(const std::vector<std::string>& lines) {
  // The loop starts at index 1 to leave out the "% " header, and empty lines are kept because they
  // are part of the format.
  std::vector<std::string> body;
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (lines[i].empty() || lines[i][0] != '#') body.push_back(lines[i]);
  return body;
}

// A class of the test: its parent (by name, "" for none), whether the
// program creates it, and its class-table slots with the routine each
// holds ("" inherits the parent's routine of the slot).
struct class_layout {
  std::string name;
  std::string parent;
  bool created;
  // The index in the list is the slot number. A class lists all its slots, the inherited ones
  // included, and "" is allowed only where the class has a parent that holds a routine at the same
  // index.
  std::vector<std::string> slots;
};

// Routine names: "A:name" abstract, "P:name" published.
struct tree_case {
  const char* what;
  std::vector<class_layout> classes;
  std::vector<std::pair<std::string, int32_t>> calls;  // class, slot called through it
  // class -> the state of each slot (255: no state array)
  std::map<std::string, std::vector<uint8_t>> states;
  // class -> the targets written for its slots ("" none)
  std::map<std::string, std::vector<std::string>> targets;
};

// Builds class trees straight from definitions, without parsing source. The classes go into the
// fixture's unit, and the tests read the decisions from the classes and from the component.
class WpoDevirtTest : public RecordUnitTest {
protected:
  void init_more_units() override {
    init_symdef_object();
    init_symdef_proc();
    init_symdef_procdef();
    init_symdef_ptr();
  }

  // The class table is left empty here. A test that needs slots fills vmt_entries itself, as
  // build_and_decide does.
  tobjectdef* new_class(std::string_view name, tobjectdef* parent) {
    tobjectdef* def = cobjectdef->create(ctor_def_create{}, odt_class, name, parent, false);
    unit->add_def(def);
    name_type(unit, name, def);
    def->object_options.include(oo_has_vmt);
    return def;
  }

  // Each routine made here is virtual. The prefix is turned into an option or a visibility and cut
  // off before the assembler name is set, so expected targets are written without it:
  // "P:TBASE_SHOWN" appears as "TBASE_SHOWN".
  tprocdef* new_method(tobjectdef* owner, std::string name, int32_t slot) {
    tprocdef* def = cprocdef->create(ctor_def_create{}, 2, false);
    owner->member_table->add_def(def);
    def->owning_struct = owner;
    def->proc_options.include(po_virtualmethod);
    // With position 0, rfind can match only at the start of the string, so this is a prefix test.
    if (name.rfind("A:", 0) == 0) {
      def->proc_options.include(po_abstractmethod);
      name = name.substr(2);
    } else if (name.rfind("P:", 0) == 0) {
      def->visibility = vis_published;
      name = name.substr(2);
    }
    // The routine carries its own slot number. In AnswersOfAReadSection the class tables stay
    // empty, so this number is all the test sets up to tell the slot.
    def->ext_number = static_cast<uint16_t>(slot);
    def->set_assembler_name(name);
    return def;
  }

  // Makes the classes, decides as the gathering does and records the
  // decisions into the component.
  void build_and_decide(const tree_case& c, tprogdevirtinfo& info) {
    // Parents must come before their children in the layouts, because at() throws for a name that
    // has not been built yet.
    for (const class_layout& layout : c.classes) {
      tobjectdef* parent = layout.parent.empty() ? nullptr : classes.at(layout.parent);
      tobjectdef* klass = new_class(layout.name, parent);
      classes[layout.name] = klass;
      for (std::size_t i = 0; i < layout.slots.size(); ++i) {
        tvmtentry entry;
        if (!layout.slots[i].empty())
          entry.routine = new_method(klass, layout.slots[i], static_cast<int32_t>(i));
        else
          entry.routine = parent->vmt_entries.at(i).routine;
        // One entry is pushed per listed slot, which keeps index and slot number equal. For TB
        // with {"TB_M", ""} under TA, slot 0 gets the new routine TB_M and slot 1 the routine TA_N
        // taken from the parent's entry.
        klass->vmt_entries.push_back(entry);
      }
    }
    // The steps depend on their order: the created classes build the tree, the calls are marked on
    // its nodes, the targets are decided from both, and only then are the nodes recorded. A call
    // marked after the decision would not count.
    tinheritancetree tree;
    for (const class_layout& layout : c.classes)
      if (layout.created) tree.add_instantiated_class(classes.at(layout.name));
    for (const auto& [name, slot] : c.calls) {
      // Each call gets a set of its own with one bit, so several calls through one class add up on
      // its node.
      tbitset bits(0);
      bits.set_bit(static_cast<uint32_t>(slot));
      tree.mark_called_slots(tree.find_node(classes.at(name)), bits);
    }
    tree.decide_static_targets();
    // The callback captures nothing, so the component travels through the untyped pointer and is
    // cast back inside.
    tree.walk_all(
        [](tinheritancetreenode* node, void* self) {
          static_cast<tprogdevirtinfo*>(self)->record_node(node);
        },
        &info);
  }

  std::map<std::string, tobjectdef*> classes;
};

// In the table, state 1 goes with one known routine, 2 with a called slot that several routines
// may fill and that gets no target, 3 with a slot nobody calls, whose target is the abstract-error
// routine, and 0 with the abstract slot that is skipped.
TEST_F(WpoDevirtTest, SlotStatesAndTargets) {
  const std::string abstract_error(abstract_error_routine_name);
  // Take the third case: slot 0 is called through TA, but only TB is created, so both classes get
  // state 1 with TB_M. Slot 1 is called through neither, so both get state 3 with the
  // abstract-error routine, although TA_N exists.
  const std::vector<tree_case> cases = {
      {"only the base is created, called through it",
       {{"TBase", "", true, {"TBASE_M"}}},
       {{"TBase", 0}},
       {{"TBase", {1}}},
       {{"TBase", {"TBASE_M"}}}},
      {"two created classes override, called through their ancestor",
       {{"TBase", "", false, {"TBASE_M"}},
        {"TOne", "TBase", true, {"TONE_M"}},
        {"TTwo", "TBase", true, {"TTWO_M"}}},
       {{"TBase", 0}},
       {{"TBase", {2}}, {"TOne", {1}}, {"TTwo", {1}}},
       {{"TBase", {""}}, {"TOne", {"TONE_M"}}, {"TTwo", {"TTWO_M"}}}},
      {"one created override of a base that is not created",
       {{"TA", "", false, {"TA_M", "TA_N"}}, {"TB", "TA", true, {"TB_M", ""}}},
       {{"TA", 0}},
       {{"TA", {1, 3}}, {"TB", {1, 3}}},
       {{"TA", {"TB_M", abstract_error}}, {"TB", {"TB_M", abstract_error}}}},
      {"a published method counts as called",
       {{"TBase", "", true, {"P:TBASE_SHOWN", "TBASE_HIDDEN"}}},
       {},
       {{"TBase", {1, 3}}},
       {{"TBase", {"TBASE_SHOWN", abstract_error}}}},
      {"an abstract slot of a leaf is skipped",
       {{"TBase", "", true, {"A:TBASE_ABSTRACT", "TBASE_M"}}},
       {{"TBase", 0}, {"TBase", 1}},
       {{"TBase", {0, 1}}},
       {{"TBase", {"", "TBASE_M"}}}},
      {"a call through a derived class leaves the ancestor's slot uncalled",
       {{"TBase", "", true, {"TBASE_M"}}, {"TLeaf", "TBase", true, {"TLEAF_M"}}},
       {{"TLeaf", 0}},
       {{"TBase", {3}}, {"TLeaf", {1}}},
       {{"TBase", {abstract_error}}, {"TLeaf", {"TLEAF_M"}}}},
  };
  for (const tree_case& c : cases) {
    // The cases reuse names such as TBase, so the map is emptied to make each name stand for the
    // definition built in the current case.
    classes.clear();
    // A new component per case keeps records of an equally named class from an earlier case out of
    // the comparison.
    tprogdevirtinfo info{ctor_wpo_component_create{}};
    build_and_decide(c, info);
    for (const auto& [name, states] : c.states) {
      tobjectdef* klass = classes.at(name);
      // The array is dereferenced on the next line, so a class without one has to stop the test
      // here.
      ASSERT_TRUE(klass->vmt_slot_state) << c.what << ": " << name;
      EXPECT_EQ(*klass->vmt_slot_state, states) << c.what << ": " << name;
    }
    for (const auto& [name, targets] : c.targets) {
      std::string unit_name;
      std::string class_name;
      // Records are found by the unit and class names used in the section, which differ from the
      // names in the table, so they are derived with the component's own helper.
      tprogdevirtinfo::unit_and_class_names(classes.at(name), unit_name, class_name);
      const tunitdevirtinfo* unit_record = info.find_unit(unit_name);
      ASSERT_NE(unit_record, nullptr) << c.what;
      const tclassdevirtinfo* record = unit_record->find_class(class_name);
      ASSERT_NE(record, nullptr) << c.what << ": " << name;
      for (std::size_t slot = 0; slot < targets.size(); ++slot) {
        std::string target;
        const bool has = record->get_static_target(static_cast<int32_t>(slot), target);
        // A slot without a target is compared as "", which is how the table writes it.
        EXPECT_EQ(has ? target : "", targets[slot]) << c.what << ": " << name << " slot " << slot;
      }
    }
    // Unit tables are shared between cases; the classes stay in them.
  }
}

// Asks a component filled only from a section, with no tree built. The same routine can get
// different answers for a call and for a class-table slot.
TEST_F(WpoDevirtTest, AnswersOfAReadSection) {
  tobjectdef* base = new_class("TA", nullptr);
  tobjectdef* derived = new_class("TB", base);
  tobjectdef* absent = new_class("TAbsent", nullptr);
  tprocdef* m = new_method(base, "TA_M", 0);
  tprocdef* n = new_method(base, "TA_N", 1);
  tprocdef* shown = new_method(base, "P:TA_SHOWN", 2);
  tprocdef* class_method = new_method(base, "TA_CLASS", 3);
  class_method->proc_options.include(po_classmethod);
  // Each class record is the name with '&', the created flag, "basevmt", pairs of slot and target,
  // and an empty line. TA is not created and TB is. Both give TB_M for slot 0 and the
  // abstract-error routine for slot 1, and neither has an entry for slots 2 and 3.
  tlinereader reader({"MYUNIT^", "TA&", "0", "basevmt", "0", "TB_M", "1", "ZEK_ABSTRACTERROR", "",
                      "TB&", "1", "basevmt", "0", "TB_M", "1", "ZEK_ABSTRACTERROR", ""});
  tprogdevirtinfo info{ctor_wpo_component_create{}};
  info.read_feedback_section(reader);
  // The class reference is not added to the unit, so the test owns it.
  std::unique_ptr<tdef> reference(cclassrefdef->create(ctor_def_create{}, base));

  struct answer_case {
    const char* what;
    // True asks what to put into the class-table slot, false asks what a call can be bound to.
    bool for_slot;
    tdef* definition;
    tprocdef* routine;
    bool result;
    std::string name;
  };
  const std::string abstract_error(abstract_error_routine_name);
  // The routine m shows the difference: a call through TA is bound to TB_M, while TA's own slot
  // gets the abstract-error routine because its created flag is 0. For n the recorded target is
  // the abstract-error routine, yet the call is refused. Published and class-method slots are left
  // alone.
  const std::vector<answer_case> cases = {
      {"call bound through the base", false, base, m, true, "TB_M"},
      {"call through a class reference", false, reference.get(), m, true, "TB_M"},
      {"call of a slot never called stays virtual", false, derived, n, false, ""},
      {"slot of a class not instantiated", true, base, m, true, abstract_error},
      {"slot of an instantiated class", true, derived, m, true, "TB_M"},
      {"published slot stays", true, derived, shown, false, ""},
      {"class method slot of a class not instantiated", true, base, class_method, false, ""},
      {"slot of a class the section does not know", true, absent, m, true, abstract_error},
      {"call through a class the section does not know", false, absent, m, false, ""},
  };
  for (const answer_case& c : cases) {
    std::string name;
    EXPECT_EQ(info.lookup_static_target(c.for_slot, c.definition, c.routine, name), c.result)
        << c.what;
    if (c.result) {
      // The name is compared only for a positive answer. What a refusal leaves in it is not part
      // of the test.
      EXPECT_EQ(name, c.name) << c.what;
    }
  }
}

TEST_F(WpoDevirtTest, SectionRoundTrips) {
  const std::string long_name(300, 'L');
  tprogdevirtinfo written{ctor_wpo_component_create{}};
  tunitdevirtinfo* unit_record = written.get_or_create_unit("MYUNIT");
  unit_record->add_class("TPLAIN", false);
  tclassdevirtinfo* targets = unit_record->add_class("TOUTER.TINNER", true);
  // The slots are set as 7 and then 0, but the expected lines have 0 first: targets are written by
  // slot number, not in the order they were set.
  targets->set_static_target(7, long_name);
  targets->set_static_target(0, "TOUTER_TINNER_M");
  written.get_or_create_unit("P$")->add_class("TPROG", true);
  tlinewriter writer;
  written.write_feedback_section(writer);
  ASSERT_GT(writer.lines.size(), 31u);
  EXPECT_EQ(writer.lines[0], "% contextinsensitive_devirtualization");
  EXPECT_EQ(writer.lines[1], "# section format:");
  EXPECT_EQ(writer.lines[30], "#");
  // Units and classes come out in the order they were added, TPLAIN before TOUTER.TINNER. A class
  // without targets has no "basevmt" line, only its flag and the closing empty line.
  const std::vector<std::string> expected = {
      "MYUNIT^", "TPLAIN&",  "0", "",      "TOUTER.TINNER&", "1", "basevmt", "0",
      "TOUTER_TINNER_M", "7", long_name,   "",      "P$^",   "TPROG&",  "1", ""};
  EXPECT_EQ(section_body(writer.lines), expected);

  // The header is dropped because reading starts after it. The comment block stays in, since the
  // reader passes over it.
  tlinereader reader(std::vector<std::string>(writer.lines.begin() + 1, writer.lines.end()));
  tprogdevirtinfo read{ctor_wpo_component_create{}};
  read.read_feedback_section(reader);
  tlinewriter again;
  read.write_feedback_section(again);
  // Comparing the second output with the first covers the header, the comment block and the order
  // of the records as well as their values.
  EXPECT_EQ(again.lines, writer.lines);
  std::string target;
  ASSERT_TRUE(read.find_unit("MYUNIT")->find_class("TOUTER.TINNER")->get_static_target(7, target));
  EXPECT_EQ(target, long_name);
  EXPECT_FALSE(read.find_unit("MYUNIT")->find_class("TPLAIN")->has_static_targets());

  // Without any unit record only the header is written.
  tprogdevirtinfo empty{ctor_wpo_component_create{}};
  tlinewriter header_only;
  empty.write_feedback_section(header_only);
  EXPECT_EQ(header_only.lines, std::vector<std::string>{"% contextinsensitive_devirtualization"});
}

TEST_F(WpoDevirtTest, MalformedSectionsAreInternalErrors) {
  struct malformed_case {
    std::vector<std::string> lines;
    int32_t code;
  };
  // The slot cases cover both ends of the range: -1 and 65535 are refused, and so is 4294967296,
  // which would become 0 if it were cut to 32 bits before the check. In the case with two empty
  // lines, the first ends TA's record and the second ends the unit's classes, so "TB&" stands
  // where a unit line is expected.
  const std::vector<malformed_case> cases = {
      {{"MYUNIT"}, ie_wpo_expected_unit_line},
      {{"MYUNIT^"}, ie_wpo_unit_without_class},
      {{"MYUNIT^", "TA"}, ie_wpo_expected_class_line},
      {{"MYUNIT^", "TA&"}, ie_wpo_missing_instantiated_line},
      {{"MYUNIT^", "TA&", "1", "intfvmt"}, ie_wpo_expected_basevmt},
      {{"MYUNIT^", "TA&", "1", "basevmt", "70000", "X"}, ie_wpo_bad_slot},
      {{"MYUNIT^", "TA&", "1", "basevmt", "-1", "X"}, ie_wpo_bad_slot},
      {{"MYUNIT^", "TA&", "1", "basevmt", "65535", "X"}, ie_wpo_bad_slot},
      {{"MYUNIT^", "TA&", "1", "basevmt", "4294967296", "X"}, ie_wpo_bad_slot},
      {{"MYUNIT^", "TA&", "1", "basevmt", "1x", "X"}, ie_wpo_bad_slot},
      {{"MYUNIT^", "TA&", "1", "basevmt", "1"}, ie_wpo_missing_target},
      {{"MYUNIT^", "TA&", "1", "basevmt", "1", ""}, ie_wpo_missing_target},
      {{"MYUNIT^", "TA&", "1", "", "", "TB&"}, ie_wpo_expected_unit_line},
      {{"MYUNIT^", "TA&", "1", "", "TA&", "0"}, ie_wpo_duplicate_class_record},
  };
  for (const malformed_case& c : cases) {
    tlinereader reader(c.lines);
    // Each case reads into a new component, so records made before the error cannot show up as
    // duplicates in the next case.
    tprogdevirtinfo info{ctor_wpo_component_create{}};
    expect_internal_error(c.code, [&] { info.read_feedback_section(reader); });
  }
  // The largest slot is accepted and grows the list past it.
  tlinereader reader({"MYUNIT^", "TA&", "1", "basevmt", "65534", "X", ""});
  tprogdevirtinfo info{ctor_wpo_component_create{}};
  info.read_feedback_section(reader);
  const tclassdevirtinfo* record = info.find_unit("MYUNIT")->find_class("TA");
  // The count is the slot plus ten, 65534 + 10 = 65544, so it measures the size of the list and
  // not the number of targets, which is one here.
  EXPECT_EQ(record->static_targets.count(), 65544);
}

TEST_F(WpoDevirtTest, ClassNamesCarryTheirEnclosingTypes) {
  tobjectdef* outer = new_class("TOuter", nullptr);
  // The inner class is created directly, because new_class would put it into the unit instead of
  // the member table of the outer class.
  tobjectdef* inner = cobjectdef->create(ctor_def_create{}, odt_class, "TInner", nullptr, false);
  outer->member_table->add_def(inner);
  std::string unit_name;
  std::string class_name;
  tprogdevirtinfo::unit_and_class_names(inner, unit_name, class_name);
  EXPECT_EQ(unit_name, "MYUNIT");
  // The prefix is the name of the enclosing member table, followed by a dot and the inner name in
  // capitals.
  EXPECT_EQ(class_name, outer->member_table->name + ".TINNER");
}

}  // namespace
