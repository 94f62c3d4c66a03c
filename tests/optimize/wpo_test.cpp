// The whole-program optimisation framework: the feedback file's reader and
// writer, the start-up checks of the options, the queries, and the symbol
// liveness component with its listing columns.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "optimize/wpo.h"
#include "optimize/wpodeadcode.h"
#include "optimize/wpodevirt.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace fs = std::filesystem;

namespace {

// These sets are both the use and the gather arguments of the cases below. Three of them hold a
// single switch, so a case turns on exactly one optimisation and a message can be traced to it.
const twpoptimizerswitches none{};
const twpoptimizerswitches devirt{cs_wpo_devirtualize_calls};
const twpoptimizerswitches vmts{cs_wpo_optimize_vmts};
const twpoptimizerswitches live{cs_wpo_symbol_liveness};

// The saved-global members are constructed before SetUp runs, so they see the settings and the
// error flag as they were before SetUp clears them. A test that changes another global needs a
// saver of its own, as ListerTest has for the folders.
class WpoTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests within one process share the path, so it is emptied before each test and removed again
    // after it.
    dir = fs::temp_directory_path() / ("zek-wpo-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    startup_settings.wpo_use_set = {};
    startup_settings.wpo_generate_set = {};
    // The copy has to follow the two clearings, so that the startup and the active settings both
    // begin with empty sets. Tests then fill just the one they are about.
    active_settings = startup_settings;
    error_already_shown = false;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Replaces an earlier file of the same name and returns the full path as a string, the form that
  // the reader and set_feedback_input are given.
  std::string write(const std::string& name, const std::string& content) {
    write_file(dir / name, content);
    return (dir / name).string();
  }

  // A manager with the compiler's two component classes.
  static void register_classes(twpoinfomanagerbase& manager) {
    // RegisteredClassesAreFoundByTheirExactSectionName expects a count of two after this helper,
    // so a class added here changes that test as well.
    manager.register_component(tprogdevirtinfo_class);
    manager.register_component(twpodeadcodeinfofromexternallinker_class);
  }

  // Reads the file into the manager with the use set given.
  void read_feedback(twpoinfomanager& manager, const std::string& content,
                     twpoptimizerswitches use) {
    // Both sets get the switches: the startup set decides which sections are read, and the active
    // set is the one that queries made afterwards go by.
    startup_settings.wpo_use_set = use;
    active_settings.wpo_use_set = use;
    register_classes(manager);
    // The reader is built directly on the file, without set_feedback_input and start_and_check, so
    // no start-up rule adds messages of its own. It ends with this helper, while what it read
    // stays in the manager for live_names.
    twpofilereader reader(write("fb.txt", content), manager);
    reader.process_file();
  }

  // The result is null when no liveness section was read, and also when the component is of an
  // unrelated class such as trecordingcomponent.
  static const twpodeadcodeinfo* live_component(const twpoinfomanager& manager) {
    return dynamic_cast<const twpodeadcodeinfo*>(manager.dead_code_component());
  }
  // Names come out by index from 0 to count - 1, so comparisons check their order too. Without a
  // component the list is empty, which looks the same as a section that holds no names.
  static std::vector<std::string> live_names(const twpoinfomanager& manager) {
    std::vector<std::string> names;
    if (const twpodeadcodeinfo* component = live_component(manager))
      for (int32_t i = 0; i < component->live_symbols().count(); ++i)
        names.push_back(component->live_symbols().name_of(static_cast<uint64_t>(i)));
    return names;
  }

  tsavedglobal<tsettings> saved_startup{startup_settings};
  tsavedglobal<tsettings> saved_active{active_settings};
  tsavedglobal<bool> saved_shown{error_already_shown};
  // The capture must be declared before messages, because members are initialised in order of
  // declaration and messages is a reference into it.
  tmessagecapture capture{true};
  tmessagerecorder& messages = capture.messages;
  fs::path dir;
};

// ---------------------------------------------------------------------------
// Reading

struct treadcase {
  const char* name;
  std::string content;
  std::vector<int32_t> numbers;        // the errors, warnings and fatal errors
  std::vector<std::string> live;       // the names read into the liveness set
};

// GoogleTest finds this overload by argument lookup and prints the name of a failing case, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const treadcase& c, std::ostream* out) { *out << c.name; }

class FeedbackReadTest : public WpoTest, public ::testing::WithParamInterface<treadcase> {};

TEST_P(FeedbackReadTest, SectionsAndMessagesFollowTheFormat) {
  const treadcase& c = GetParam();
  twpoinfomanager manager;
  read_feedback(manager, c.content, live);
  // Lower levels are left out, so hints and notes do not disturb the comparison. The numbers are
  // compared in the order in which they were shown.
  const std::vector<int32_t> shown = messages.numbers_at_levels(vl_error | vl_warning | vl_fatal);
  EXPECT_EQ(shown, c.numbers) << ::testing::PrintToString(messages.texts());
  EXPECT_EQ(live_names(manager), c.live);
}

// At 300 characters the name is longer than the 255 at which the lister test below cuts one. A
// reader or writer that shortened names to 255 would fail both the format case and the round trip.
const std::string long_name(300, 'q');

// Whether an empty line counts depends on its place. Before a header it is skipped; inside a
// section it is a name, so "a", "", "b" gives three names; as the last line of the file it is
// dropped, so "a", "" gives one. Lines of an unknown section vanish without messages of their own,
// and reading resumes at the next header, whereas content before the first header stops the
// reading and the valid section after it is lost.
INSTANTIATE_TEST_SUITE_P(
    Format, FeedbackReadTest,
    ::testing::Values(
        treadcase{"NoSpace", "%live_symbols\na\nb\n", {}, {"a", "b"}},
        treadcase{"OneSpace", "% live_symbols\na\n", {}, {"a"}},
        treadcase{"SeveralSpaces", "%    live_symbols\na\n", {}, {"a"}},
        treadcase{"SpaceAfterNameIsAnotherSection",
                  "% live_symbols \na\n",
                  {msg_wpo_no_handler_registered_for_whole_program},
                  {}},
        treadcase{"CommentsAndEmptyLinesOnly", "# one\n\n#two\n\n", {}, {}},
        treadcase{"CommentsInsideASectionAreSkipped", "% live_symbols\n#x\na\n# y\nb\n", {},
                  {"a", "b"}},
        treadcase{"EmptyLineInsideASectionIsAName", "% live_symbols\na\n\nb\n", {},
                  {"a", "", "b"}},
        treadcase{"EmptyLastLineIsNone", "% live_symbols\na\n\n", {}, {"a"}},
        treadcase{"UnknownSectionIsSkippedWhole",
                  "% other\nx\ny\n% live_symbols\na\n",
                  {msg_wpo_no_handler_registered_for_whole_program},
                  {"a"}},
        treadcase{"ContentBeforeAnyHeaderEndsTheReading",
                  "# c\n\nx\n% live_symbols\na\n",
                  {msg_wpo_expected_section_header_but_got_at},
                  {}},
        treadcase{"SecondSectionOfAKindWins",
                  "% live_symbols\na\n%live_symbols\nb\n",
                  {msg_wpo_overriding_previously_read_information_for_from},
                  {"b"}},
        treadcase{"LongNamesStayWhole", "% live_symbols\n" + long_name + "\n", {}, {long_name}},
        treadcase{"CarriageReturnsEndLines", "% live_symbols\r\na\r\n", {}, {"a"}},
        treadcase{"LastLineWithoutLineEnd", "% live_symbols\na", {}, {"a"}}));

TEST_F(WpoTest, HeaderErrorNamesTheLineCountingComments) {
  twpoinfomanager manager;
  read_feedback(manager, "# a\n#b\nx\n", live);
  EXPECT_EQ(messages.texts_of(msg_wpo_expected_section_header_but_got_at),
            (std::vector<std::string>{
                "Expected section header, but got \"x\" at line 3 of wpo feedback file"}));
}

TEST_F(WpoTest, UnknownSectionWarningNamesLineAndSection) {
  twpoinfomanager manager;
  read_feedback(manager, "#\n%bogus\n", live);
  EXPECT_EQ(messages.texts_of(msg_wpo_no_handler_registered_for_whole_program),
            (std::vector<std::string>{
                "No handler registered for whole program optimization section "
                "\"bogus\" at line 2 of wpo feedback file, ignoring"}));
}

TEST_F(WpoTest, HeaderNamesStopAtTheLastCharacter) {
  // "%" alone names the empty section, "%" and spaces a single space.
  for (const auto& [header, name] : std::vector<std::pair<std::string, std::string>>{
           {"%", ""}, {"%   ", " "}}) {
    // Each round starts from no messages, a cleared error flag and a new manager, so the count of
    // 1 below belongs to this header alone.
    messages.clear();
    error_already_shown = false;
    twpoinfomanager manager;
    read_feedback(manager, header + "\n", live);
    // This has to be ASSERT: the next statement dereferences the result of first_of, which needs a
    // recorded message to point to.
    ASSERT_EQ(messages.count_of(msg_wpo_no_handler_registered_for_whole_program), 1) << header;
    EXPECT_NE(messages.first_of(msg_wpo_no_handler_registered_for_whole_program)
                  ->text.find("section \"" + name + "\" at"),
              std::string::npos)
        << header;
  }
}

TEST_F(WpoTest, SectionsNotServingTheUseSetAreSkipped) {
  twpoinfomanager manager;
  // The section is well formed and its class is registered, but that class serves liveness while
  // the use set asks for devirtualisation. The section is passed over with a message and no
  // component is created.
  read_feedback(manager, "% live_symbols\na\n", devirt);
  EXPECT_TRUE(messages.contains(msg_wpo_skipping_whole_program_optimization_section_because));
  EXPECT_EQ(manager.dead_code_component(), nullptr);
}

// A component of a section of its own that keeps the lines it is given.
class trecordingcomponent : public twpodeadcodehandler {
public:
  using twpodeadcodehandler::twpodeadcodehandler;
  // The reader decides where the section ends and returns false there, so a component just loops.
  // Comment lines do not reach it, but an empty line within the section does.
  void read_feedback_section(twposectionreaderintf& reader) override {
    std::string line;
    while (reader.next_section_line(line)) lines.push_back(line);
  }
  void write_feedback_section(twposectionwriterintf& writer) override {
    writer.start_section("probe");
    for (const std::string& line : lines) writer.write_section_line(line);
  }
  // The empty string is there for the writing test: it must come out as a line with nothing on it,
  // not be dropped.
  void gather_from_program() override { lines = {"gathered", ""}; }
  bool is_symbol_live(const std::string&) const override { return true; }
  std::vector<std::string> lines;
};

// The kind places the component where dead_code_component finds it, so the tests can fetch it back
// from the manager. Collecting for and serving the same switch lets one class take part in both
// reading and writing under the set named live.
class trecordingcomponentclass : public TClassOf<trecordingcomponent, twpocomponentbaseclass> {
public:
  twpotype component_kind() const override { return wpo_live_symbol_information; }
  twpoptimizerswitches switches_it_collects_for() const override { return live; }
  twpoptimizerswitches switches_it_serves() const override { return live; }
  std::string feedback_section_name() const override { return "probe"; }
};

// component_class_for_section gives back the address of the registered object itself, so a class
// object has to outlive the managers it is registered with. Namespace scope ensures that.
const trecordingcomponentclass recording_class;

TEST_F(WpoTest, ASectionEndsAtTheNextHeaderWhichIsReadAsAHeader) {
  twpoinfomanager manager;
  manager.register_component(recording_class);
  // Just the startup set gets the switch here, and the active set stays empty from SetUp. Reading
  // a section must therefore go by the startup settings.
  startup_settings.wpo_use_set = live;
  twpofilereader reader(write("fb.txt", "# top\n%probe\na\n#c\n\nb\n%probe\nc\n\n"), manager);
  reader.process_file();
  EXPECT_EQ(messages.count_of(msg_wpo_overriding_previously_read_information_for_from), 1);
  auto* component = dynamic_cast<trecordingcomponent*>(manager.dead_code_component());
  ASSERT_NE(component, nullptr);
  // The second section's lines; an empty line that ends the file is none.
  EXPECT_EQ(component->lines, (std::vector<std::string>{"c"}));
  EXPECT_EQ(reader.line_number(), 8);
}

TEST_F(WpoTest, RegisteredClassesAreFoundByTheirExactSectionName) {
  twpoinfomanager manager;
  register_classes(manager);
  EXPECT_EQ(manager.component_class_for_section("live_symbols"),
            &twpodeadcodeinfofromexternallinker_class);
  EXPECT_EQ(manager.component_class_for_section("contextinsensitive_devirtualization"),
            &tprogdevirtinfo_class);
  EXPECT_EQ(manager.component_class_for_section("Live_Symbols"), nullptr);
  EXPECT_EQ(manager.component_class_count(), 2);
}

TEST_F(WpoTest, GatheredComponentsAreWrittenAfterLinking) {
  const std::string path = (dir / "out.txt").string();
  twpoinfomanager manager;
  manager.register_component(recording_class);
  manager.set_feedback_output(path);
  // Writing goes by the active settings, so the startup set can stay empty. The registered class
  // collects for this switch, and that is why it is gathered and written.
  active_settings.wpo_generate_set = live;
  manager.extract_and_write_feedback();
  // The writer puts one space after the percent sign, a form the reader accepts as well. After
  // "gathered" comes the empty line that gather_from_program supplied.
  EXPECT_EQ(read_file(path), "% probe\ngathered\n\n");
  // The writer is gone: a second call writes nothing more.
  fs::remove(path);
  manager.extract_and_write_feedback();
  EXPECT_FALSE(fs::exists(path));
}

// ---------------------------------------------------------------------------
// Start-up checks

struct tstartcase {
  const char* name;
  twpoptimizerswitches use;
  twpoptimizerswitches gather;
  const char* input;  // nullptr: no -Fw; "" the existing file with no content
  bool output;
  int32_t expected;   // 0: no message
};

void PrintTo(const tstartcase& c, std::ostream* out) { *out << c.name; }

class StartCheckTest : public WpoTest, public ::testing::WithParamInterface<tstartcase> {};

TEST_P(StartCheckTest, TheFirstRuleThatAppliesReports) {
  const tstartcase& c = GetParam();
  startup_settings.wpo_use_set = c.use;
  startup_settings.wpo_generate_set = c.gather;
  // Liveness can be gathered only with smart linking, as LivenessOptionsTest shows. With the
  // switch on, the case that gathers liveness can expect no message.
  startup_settings.global_switch_set.include(cs_link_smart);
  twpoinfomanager manager;
  register_classes(manager);
  // A null input leaves the option out, while an empty string still creates a file and names it.
  // InputWithoutUse relies on that difference.
  if (c.input != nullptr) manager.set_feedback_input(write("in.txt", c.input));
  if (c.output) manager.set_feedback_output((dir / "out.txt").string());
  // Some rules may end in a compiler abort and others return normally. Catching the abort lets
  // both kinds reach the same comparison of messages below.
  try {
    manager.start_and_check();
  } catch (const ECompilerAbort&) {
  }
  std::vector<int32_t> expected;
  if (c.expected != 0) expected.push_back(c.expected);
  const std::vector<int32_t> shown = messages.numbers_at_levels(vl_error | vl_warning | vl_fatal);
  EXPECT_EQ(shown, expected) << ::testing::PrintToString(messages.texts());
  // A file that was read is closed and gone.
  if (c.expected == 0 && c.input != nullptr) {
    EXPECT_EQ(manager.feedback_reader(), nullptr);
  }
}


// InputWithoutUseComesFirst breaks two rules, an input with no use switch and gathering with no
// output, and must report just the first. LivenessWithoutItsSection supplies a section of the
// other class, which does not satisfy the liveness switch, so the information still counts as
// missing.
INSTANTIATE_TEST_SUITE_P(
    Rules, StartCheckTest,
    ::testing::Values(
        tstartcase{"InputWithoutUse", none, none, "", false,
                   msg_wpo_not_performing_any_whole_program_optimizations},
        tstartcase{"UseWithoutInput", devirt, none, nullptr, false,
                   msg_wpo_the_selected_whole_program_optimizations_require},
        tstartcase{"GatherWithoutOutput", none, devirt, nullptr, false,
                   msg_wpo_specify_a_whole_program_optimization_feedback},
        tstartcase{"OutputWithoutGather", none, none, nullptr, true,
                   msg_wpo_not_generating_any_whole_program_optimization},
        tstartcase{"InputWithoutUseComesFirst", none, devirt, "", false,
                   msg_wpo_not_performing_any_whole_program_optimizations},
        tstartcase{"NothingAtAll", none, none, nullptr, false, 0},
        tstartcase{"UseWithoutItsSection", vmts, none, "# only comments\n", false,
                   msg_wpo_no_collected_information_necessary_to_perform},
        tstartcase{"LivenessWithoutItsSection", live, none,
                   "% contextinsensitive_devirtualization\n", false,
                   msg_wpo_no_collected_information_necessary_to_perform},
        tstartcase{"LivenessRead", live, none, "% live_symbols\nmain\n", false, 0},
        tstartcase{"GatherLivenessWithSmartLinking", none, live, nullptr, true, 0}));

TEST_F(WpoTest, MissingSectionNamesTheKind) {
  startup_settings.wpo_use_set = devirt;
  twpoinfomanager manager;
  register_classes(manager);
  manager.set_feedback_input(write("in.txt", "# nothing\n"));
  // There is no catch here, so the test also requires that a missing section is reported without
  // aborting.
  manager.start_and_check();
  EXPECT_EQ(messages.texts_of(msg_wpo_no_collected_information_necessary_to_perform),
            (std::vector<std::string>{"No collected information necessary to perform "
                                      "\"devirtualization\" whole program optimization found"}));
}

TEST_F(WpoTest, AMissingOrDirectoryInputIsFatal) {
  // The directory exists, so checking for existence alone would let it through. Both names must
  // abort at once and leave the manager without a reader.
  for (const std::string& name : {(dir / "missing.txt").string(), dir.string()}) {
    messages.clear();
    twpoinfomanager manager;
    EXPECT_THROW(manager.set_feedback_input(name), ECompilerAbort) << name;
    EXPECT_TRUE(messages.contains(msg_wpo_cannot_open_whole_program_optimization_feedback));
    EXPECT_EQ(manager.feedback_reader(), nullptr);
  }
}

struct tlinkcase {
  const char* name;
  std::vector<tglobalswitch> link;
  std::vector<int32_t> expected;
};

void PrintTo(const tlinkcase& c, std::ostream* out) { *out << c.name; }

class LivenessOptionsTest : public WpoTest, public ::testing::WithParamInterface<tlinkcase> {};

TEST_P(LivenessOptionsTest, GatheringNeedsSmartLinkingWithSymbols) {
  const tlinkcase& c = GetParam();
  // The set is emptied first, so the case's own list is exactly what validate_options sees,
  // whatever the startup settings held before.
  startup_settings.global_switch_set = {};
  for (tglobalswitch s : c.link) startup_settings.global_switch_set.include(s);
  twpodeadcodeinfofromexternallinker_class.validate_options();
  EXPECT_EQ(messages.numbers(), c.expected);
}

// When the compiler does not link by itself, that is the one complaint: NotLinking lacks smart
// linking too, yet gets a single message. The checks for smart linking and for stripping are
// independent of each other, so StrippingWithoutSmartLinking gets both, in that order.
INSTANTIATE_TEST_SUITE_P(
    Switches, LivenessOptionsTest,
    ::testing::Values(
        tlinkcase{"SmartLinking", {cs_link_smart}, {}},
        tlinkcase{"NoSmartLinking", {}, {msg_wpo_collection_of_symbol_liveness_information_can}},
        tlinkcase{"NotLinking",
                  {cs_link_nolink},
                  {msg_wpo_cannot_extract_symbol_liveness_information_from_error_12014}},
        tlinkcase{"LinkingOnTarget",
                  {cs_link_on_target, cs_link_smart},
                  {msg_wpo_cannot_extract_symbol_liveness_information_from_error_12014}},
        tlinkcase{"Stripping",
                  {cs_link_smart, cs_link_strip},
                  {msg_wpo_cannot_extract_symbol_liveness_information_from_error_12013}},
        tlinkcase{"StrippingWithoutSmartLinking",
                  {cs_link_strip},
                  {msg_wpo_collection_of_symbol_liveness_information_can,
                   msg_wpo_cannot_extract_symbol_liveness_information_from_error_12013}}));

// ---------------------------------------------------------------------------
// Queries

TEST_F(WpoTest, WithoutUseSwitchesNothingIsOptimised) {
  twpoinfomanager manager;
  // A component read earlier does not answer while its switch is off.
  auto* component = new twpodeadcodeinfo(ctor_wpo_component_create{});
  component->add_live_symbol("kept");
  manager.set_active_component(wpo_live_symbol_information, component);
  active_settings.wpo_use_set = {};
  // The name is an output that is emptied even when the answer is false. Starting from "stale"
  // exposes a query that returns without touching it.
  std::string name = "stale";
  EXPECT_FALSE(manager.devirtualised_call_target(nullptr, nullptr, name));
  EXPECT_EQ(name, "");
  name = "stale";
  EXPECT_FALSE(manager.optimised_vmt_entry_target(nullptr, nullptr, name));
  EXPECT_EQ(name, "");
  // The component does not list "dropped", but with the switch off the answer must be the cautious
  // one, that the symbol stays. The same question gets the opposite answer once the switch is on.
  EXPECT_TRUE(manager.symbol_survives("dropped"));
  EXPECT_TRUE(manager.current_routine_is_live());

  active_settings.wpo_use_set = live;
  EXPECT_TRUE(manager.symbol_survives("kept"));
  EXPECT_FALSE(manager.symbol_survives("dropped"));
  // Names are compared with their case, so callers have to ask with the exact spelling that was
  // stored.
  EXPECT_FALSE(manager.symbol_survives("KEPT"));
  // Outside any routine everything is live.
  EXPECT_TRUE(manager.current_routine_is_live());
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(WpoTest, WrittenLivenessSectionReadsBack) {
  auto* component = new twpodeadcodeinfo(ctor_wpo_component_create{});
  for (const std::string& name : {std::string("main"), long_name, std::string("P$X_$$_Y")})
    component->add_live_symbol(name);
  const std::string path = (dir / "out.txt").string();
  {
    // The inner block ends the writer before the file is read back below.
    twpofilewriter writer(path);
    writer.add_component(component);
    EXPECT_TRUE(writer.write_file());
  }
  // The component writes its format description as comment lines. They begin with "#", so reading
  // the file back skips them and yields just the three names.
  EXPECT_EQ(read_file(path), "% live_symbols\n# section format:\n# symbol1_that_is_live\n"
                        "# symbol2_that_is_live\n# ...\n#\nmain\n" +
                            long_name + "\nP$X_$$_Y\n");
  twpoinfomanager manager;
  read_feedback(manager, read_file(path), live);
  EXPECT_EQ(live_names(manager), (std::vector<std::string>{"main", long_name, "P$X_$$_Y"}));
  EXPECT_TRUE(messages.numbers_at_levels(vl_error | vl_warning | vl_fatal).empty());
}

TEST_F(WpoTest, AnOutputFileThatCannotBeCreatedIsError12019) {
  const std::string path = (dir / "no-such-folder" / "out.txt").string();
  twpoinfomanager manager;
  register_classes(manager);
  manager.set_feedback_output(path);
  active_settings.wpo_generate_set = devirt;
  // The parent folder does not exist, so the file cannot be created. The call reports this and
  // returns instead of throwing, and the writer is dropped just as after a successful write.
  manager.extract_and_write_feedback();
  EXPECT_EQ(messages.texts_of(msg_wpo_cannot_create_specified_whole_program_optimisation),
            (std::vector<std::string>{"Cannot create specified whole program "
                                      "optimisation feedback file \"" +
                                      path + "\""}));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(manager.feedback_writer(), nullptr);
}

TEST_F(WpoTest, OnlyGatheringComponentsAreWrittenInRegistrationOrder) {
  const std::string path = (dir / "out.txt").string();
  twpoinfomanager manager;
  register_classes(manager);
  manager.set_feedback_output(path);
  active_settings.wpo_generate_set = devirt;
  manager.extract_and_write_feedback();
  const std::string text = read_file(path);
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the section header.
  EXPECT_EQ(text.rfind("% contextinsensitive_devirtualization\n", 0), 0u) << text;
  EXPECT_EQ(text.find("% live_symbols"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// The symbol lister's listing

struct tlistingcase {
  const char* name;
  std::string listing;
  bool ok;
  // Both columns count from 1. In "00000000 T main" the address fills columns 1 to 8 and the space
  // is column 9, so the type is at 10 and the name at 12. They stay 0 when there is no first line.
  int32_t type_column;
  int32_t name_column;
  std::vector<std::string> live;
  std::string error_argument;  // of 12016, when not ok
};

void PrintTo(const tlistingcase& c, std::ostream* out) { *out << c.name; }

class ListingTest : public WpoTest, public ::testing::WithParamInterface<tlistingcase> {};

TEST_P(ListingTest, ColumnsComeFromTheFirstLine) {
  const tlistingcase& c = GetParam();
  twpodeadcodeinfofromexternallinker component(ctor_wpo_component_create{});
  std::istringstream listing(c.listing);
  // Nothing is run here: the command text serves only as the argument of the error message.
  EXPECT_EQ(component.read_listing(listing, "/bin/gnm -p "), c.ok);
  EXPECT_EQ(component.type_column(), c.type_column);
  EXPECT_EQ(component.name_column(), c.name_column);
  std::vector<std::string> names;
  for (int32_t i = 0; i < component.live_symbols().count(); ++i)
    names.push_back(component.live_symbols().name_of(static_cast<uint64_t>(i)));
  EXPECT_EQ(names, c.live);
  if (c.ok) {
    EXPECT_FALSE(messages.contains(msg_wpo_error_during_reading_symbol_liveness_information));
  } else {
    EXPECT_EQ(messages.texts_of(msg_wpo_error_during_reading_symbol_liveness_information),
              (std::vector<std::string>{"Error during reading symbol liveness "
                                        "information produced by \"" +
                                        c.error_argument + "\""}));
  }
}

// Types T and t count as live, while D and b do not. Without a space in the first line the type is
// taken from column 1 and the name from column 3. ShortFirstLine has 10 characters, so its columns
// are set to 10 and 12 before the missing name fails it. A bad later line keeps the names read so
// far, and its message says "nm" instead of the command.
INSTANTIATE_TEST_SUITE_P(
    Columns, ListingTest,
    ::testing::Values(
        tlistingcase{"AddressTypeName",
                     "00000000 T main\n00000010 t local\n00000020 D data\n00000030 b bss\n",
                     true, 10, 12, {"main", "local"}, ""},
        tlistingcase{"WideAddresses", "0000000000000000 T a\n0000000000000001 T b c\n", true, 18,
                     20, {"a", "b c"}, ""},
        tlistingcase{"FirstLineWithoutSpace", "T.main\nt.x\n", true, 1, 3, {"main", "x"}, ""},
        tlistingcase{"EmptyListing", "", false, 0, 0, {}, "/bin/gnm -p "},
        tlistingcase{"ShortFirstLine", "00000000 T\n", false, 10, 12, {}, "/bin/gnm -p "},
        tlistingcase{"EmptyLineKeepsTheNamesBefore", "00000000 T a\n\n00000000 T b\n", false, 10,
                     12, {"a"}, "nm"},
        tlistingcase{"RepeatedNamesCountOnce", "1 T a\n2 T a\n", true, 3, 5, {"a"}, ""}));

// ---------------------------------------------------------------------------
// Running the lister

class ListerTest : public WpoTest {
protected:
  void SetUp() override {
    // The base must go first, because it wipes and recreates the folder in which the two
    // subfolders are made.
    WpoTest::SetUp();
    fs::create_directories(dir / "tools");
    fs::create_directories(dir / "out");
  }

  void tool(const std::string& name, const std::string& script) {
    const fs::path path = dir / "tools" / name;
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // and no longer open for writing when it is run. The permissions set next make it executable.
    std::ofstream(path) << "#!/bin/sh\n" << script;
    fs::permissions(path, fs::perms::owner_all);
  }
  // A linked module of one function, named "main" in its "name" section.
  std::string module_file() const {
    // Changing the function's name means changing three lengths. "main" takes 4 bytes; with the
    // count, the index and that length the inner part is 7 bytes; with its own two leading bytes
    // and the 5 for "name" the section is 14, written 0x0E.
    const std::vector<uint8_t> bytes = {
        0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00,  // header
        0x01, 0x04, 0x01, 0x60, 0x00, 0x00,              // type () -> ()
        0x03, 0x02, 0x01, 0x00,                          // one function
        0x0A, 0x04, 0x01, 0x02, 0x00, 0x0B,              // its empty body
        0x00, 0x0E, 0x04, 'n', 'a', 'm', 'e',            // "name"
        0x01, 0x07, 0x01, 0x00, 0x04, 'm', 'a', 'i', 'n'};
    const fs::path path = dir / "prog.wasm";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::vector<std::string> output_folder() const {
    std::vector<std::string> names;
    // The iteration order is unspecified, so comparing the result with a list is sound only while
    // at most one entry is expected.
    for (const auto& entry : fs::directory_iterator(dir / "out"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  tsavedglobal<std::string> saved_utilities{utilities_dir};
  tsavedglobal<std::string> saved_output{exe_unit_output_dir};
  tsavedglobal<std::string> saved_prefix{binutils_prefix, ""};
  tsavedglobal<tmodule*> saved_main{main_module, nullptr};
};

TEST_F(ListerTest, NmIsTakenWhenGnmIsMissing) {
  utilities_dir = (dir / "tools").string() + "/";
  tool("nm", "echo \"00000000 T from_nm\"\n");
  std::string searched;
  std::string found;
  EXPECT_TRUE(twpodeadcodeinfofromexternallinker::find_tool("nm", searched, found));
  EXPECT_EQ(found, (dir / "tools" / "nm").string());
  // The searched name is filled in even when the search fails.
  EXPECT_FALSE(twpodeadcodeinfofromexternallinker::find_tool("zekwpo-no-such-tool", searched,
                                                             found));
  EXPECT_EQ(searched, "zekwpo-no-such-tool");
}

TEST_F(ListerTest, LlvmNmComesFirstAndTheUtilitiesFolderBeforePath) {
  utilities_dir = (dir / "tools").string() + "/";
  std::string first;
  std::string searched;
  std::string found;
  tsavedglobal<std::string> saved_suffix{llvm_utilities_suffix, ""};
  // In the utilities folder: a versioned llvm-nm before gnm and nm, the
  // suffixed name of -XlS before all; each found before one along PATH.
  tool("nm", "");
  EXPECT_TRUE(twpodeadcodeinfofromexternallinker::find_lister(first, searched, found));
  // This is the first choice, not the tool that was found: with just nm in the folder it is still
  // "llvm-nm". The tools are added from the least to the most preferred, so each new one must take
  // over from the one before.
  EXPECT_EQ(first, "llvm-nm");
  EXPECT_EQ(found, (dir / "tools" / "nm").string());
  tool("gnm", "");
  EXPECT_TRUE(twpodeadcodeinfofromexternallinker::find_lister(first, searched, found));
  EXPECT_EQ(found, (dir / "tools" / "gnm").string());
  tool("llvm-nm-14", "");
  EXPECT_TRUE(twpodeadcodeinfofromexternallinker::find_lister(first, searched, found));
  EXPECT_EQ(found, (dir / "tools" / "llvm-nm-14").string());
  tool("llvm-nm", "");
  EXPECT_TRUE(twpodeadcodeinfofromexternallinker::find_lister(first, searched, found));
  EXPECT_EQ(found, (dir / "tools" / "llvm-nm").string());
  // A suffix changes the first choice as well, and the suffixed tool then wins over the plain
  // llvm-nm that is still in the folder.
  llvm_utilities_suffix = "-mine";
  tool("llvm-nm-mine", "");
  EXPECT_TRUE(twpodeadcodeinfofromexternallinker::find_lister(first, searched, found));
  EXPECT_EQ(first, "llvm-nm-mine");
  EXPECT_EQ(found, (dir / "tools" / "llvm-nm-mine").string());
}

TEST_F(ListerTest, ALongNameCountsLiveWhenTheListingCutIt) {
  twpodeadcodeinfofromexternallinker component(ctor_wpo_component_create{});
  const std::string long_name = std::string(250, 'A') + "$LONGINT$$BOOLEAN";
  // The full name has 250 + 17 = 267 characters. Its first 255 end in "$LONG", and that cut form
  // is all the component holds.
  component.add_live_symbol(long_name.substr(0, 255));
  EXPECT_TRUE(component.is_symbol_live(long_name));
  EXPECT_TRUE(component.is_symbol_live(long_name.substr(0, 255)));
  // This is no general prefix match: a name of 254 characters is too short to have been cut at
  // 255, so it needs an exact entry. The last name is long enough, but its first 255 characters
  // are not in the set.
  EXPECT_FALSE(component.is_symbol_live(long_name.substr(0, 254)));
  EXPECT_FALSE(component.is_symbol_live(std::string(251, 'B') + "$LONGINT$$BOOLEAN"));
}

TEST_F(ListerTest, TheListingGoesThroughAFreshFileThatIsDeletedAfterwards) {
  utilities_dir = (dir / "tools").string() + "/";
  exe_unit_output_dir = (dir / "out").string() + "/";
  // A planted link under the old fixed name must stay untouched.
  fs::create_symlink(dir / "victim", dir / "out" / "ZEKWPO.SYM");
  std::ofstream(dir / "victim") << "keep\n";
  // The arguments arrive unsplit and unexpanded: no shell runs between.
  // It lists a copy of the module in the output folder, which carries the
  // symbol table.
  tool("gnm", "[ \"$1\" = \"-p\" ] || exit 3\n"
              "case \"$2\" in " + (dir / "out").string() + "/zekwpo-*.wasm) ;; *) exit 4;; esac\n"
              "grep -q linking \"$2\" || exit 5\n"
              "echo \"00000000 T main\"\necho \"00000004 D data\"\n");
  twpodeadcodeinfofromexternallinker component(ctor_wpo_component_create{});
  // The script exits with 3, 4 or 5 when the option, the path or the content of the module is not
  // as expected, and a nonzero exit code aborts. Getting past this call therefore confirms all
  // three. The original module does not contain the word "linking", so the lister must have been
  // given the extended copy.
  component.gather_from_module(module_file());
  EXPECT_TRUE(component.is_symbol_live("main"));
  EXPECT_FALSE(component.is_symbol_live("data"));
  // The planted entry is the sole one left, so both the listing and the copy of the module have
  // been deleted.
  EXPECT_EQ(output_folder(), (std::vector<std::string>{"ZEKWPO.SYM"}));
  EXPECT_EQ(read_file(dir / "victim"), "keep\n");
  EXPECT_TRUE(messages.numbers_at_levels(vl_error | vl_warning | vl_fatal).empty());
}

TEST_F(ListerTest, AFailingListerIsFatalAndLeavesNoListing) {
  utilities_dir = (dir / "tools").string() + "/";
  exe_unit_output_dir = (dir / "out").string() + "/";
  // The script prints a valid line before it fails, so the exit code has to decide, not the
  // output.
  tool("gnm", "echo \"00000000 T main\"\nexit 2\n");
  twpodeadcodeinfofromexternallinker component(ctor_wpo_component_create{});
  EXPECT_THROW(component.gather_from_module(module_file()), ECompilerAbort);
  EXPECT_EQ(messages.texts_of(msg_wpo_error_executing_exitcode_to_extract_symbol),
            (std::vector<std::string>{"Error executing \"" +
                                      (dir / "tools" / "gnm").string() +
                                      " -p \" (exitcode: 2) to extract symbol information "
                                      "from linked program"}));
  // The abort leaves gather_from_module as an exception, and the temporary files must be gone on
  // that way out too.
  EXPECT_TRUE(output_folder().empty());
}

TEST_F(ListerTest, AShortLineIsError16AndLeavesNoListing) {
  utilities_dir = (dir / "tools").string() + "/";
  exe_unit_output_dir = (dir / "out").string() + "/";
  // The bare echo makes the second line empty, too short to hold a name. Unlike a failing exit
  // code this does not throw: the call returns, "main" from before the bad line is kept, "later"
  // after it is not read, and the temporary files are still removed.
  tool("gnm", "echo \"00000000 T main\"\necho\necho \"00000000 T later\"\n");
  twpodeadcodeinfofromexternallinker component(ctor_wpo_component_create{});
  component.gather_from_module(module_file());
  EXPECT_TRUE(messages.contains(msg_wpo_error_during_reading_symbol_liveness_information));
  EXPECT_TRUE(component.is_symbol_live("main"));
  EXPECT_FALSE(component.is_symbol_live("later"));
  EXPECT_TRUE(output_folder().empty());
}

}  // namespace
