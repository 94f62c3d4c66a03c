/*
 * Carries whole-program information between two runs through a feedback file, and answers the
 * compiler's queries from it. At start-up the component classes are registered with the manager,
 * the file names are handed over, and the check step parses the input file. The parser looks up
 * the class for a section by name, creates a component, and stores it in the manager's slot for
 * that kind. Queries about call targets, class table slots and symbol liveness then go to those
 * slots, and get a cautious default answer when the slot is empty or the switch is off. In a
 * gathering run, fresh components collect their data from the program and a writer puts their
 * sections into the output file.
 */
#include "optimize/wpo.h"

#include <filesystem>
#include <system_error>

#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/cstreams.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "optimize/wpodeadcode.h"
#include "optimize/wpodevirt.h"
#include "symbols/symdef_procdef.h"

// The count value, like a number outside the enumeration, gives the empty text.
const char* wpo_type_description(twpotype kind) {
  switch (kind) {
    case wpo_devirtualization_context_insensitive: return "devirtualization";
    case wpo_live_symbol_information: return "symbol liveness";
    case wpo_type_count: break;
  }
  return "";
}

// ---------------------------------------------------------------------------
// Components

void twpocomponentbase::read_feedback_section(twposectionreaderintf&) {
  abstract_method_error("twpocomponentbase.read_feedback_section");
}

void twpocomponentbase::write_feedback_section(twposectionwriterintf&) {
  abstract_method_error("twpocomponentbase.write_feedback_section");
}

void twpocomponentbase::gather_from_program() {
  abstract_method_error("twpocomponentbase.gather_from_program");
}

// This body and those of the other value-returning defaults below have no return statement: they
// rely on abstract_method_error not coming back.
twpotype twpocomponentbaseclass::component_kind() const {
  abstract_method_error("twpocomponentbase.component_kind");
}

twpoptimizerswitches twpocomponentbaseclass::switches_it_collects_for() const {
  abstract_method_error("twpocomponentbase.switches_it_collects_for");
}

twpoptimizerswitches twpocomponentbaseclass::switches_it_serves() const {
  abstract_method_error("twpocomponentbase.switches_it_serves");
}

std::string twpocomponentbaseclass::feedback_section_name() const {
  abstract_method_error("twpocomponentbase.feedback_section_name");
}

bool twpodevirtualisationhandler::direct_routine_for_call(tdef*, tprocdef*, std::string&) {
  abstract_method_error("twpodevirtualisationhandler.direct_routine_for_call");
}

bool twpodevirtualisationhandler::direct_routine_for_vmt_slot(tobjectdef*, tprocdef*,
                                                              std::string&) {
  abstract_method_error("twpodevirtualisationhandler.direct_routine_for_vmt_slot");
}

bool twpodeadcodehandler::is_symbol_live(const std::string&) const {
  abstract_method_error("twpodeadcodehandler.is_symbol_live");
}

namespace {

// Tests the switches one by one up to cs_wpo_count. An empty set meets nothing, so with no
// gathering switch given no class is validated or gathered, and with no using switch every known
// section is skipped.
bool sets_meet(twpoptimizerswitches a, twpoptimizerswitches b) {
  for (int32_t k = 0; k < cs_wpo_count; ++k) {
    const auto value = static_cast<twpoptimizerswitch>(k);
    if (a.contains(value) && b.contains(value)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// The manager

twpoinfomanagerbase::twpoinfomanagerbase() = default;
// Defined here because the reader and writer classes are complete types at this point, which the
// owning pointers to them need for deletion.
twpoinfomanagerbase::~twpoinfomanagerbase() = default;

// Keeps the address of the class object, which must therefore outlive the manager. The order of
// registration is also the order in which gathered sections are written.
void twpoinfomanagerbase::register_component(const twpocomponentbaseclass& component_class) {
  component_classes_.push_back(&component_class);
}

// Compares whole names, case included, and the first registered match wins. Null tells the reader
// to pass over the section.
const twpocomponentbaseclass* twpoinfomanagerbase::component_class_for_section(
    const std::string& name) const {
  for (const twpocomponentbaseclass* component_class : component_classes_)
    if (component_class->feedback_section_name() == name) return component_class;
  return nullptr;
}

int32_t twpoinfomanagerbase::component_class_count() const {
  return static_cast<int32_t>(component_classes_.size());
}

// Tests the name now but leaves opening and parsing to start_and_check. The error-code form of the
// test turns a failed lookup into "not a regular file" instead of an exception, and a directory is
// refused the same way.
void twpoinfomanagerbase::set_feedback_input(const std::string& file_name) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file_name, error)) {
    // Fatal: ends the compile here.
    emit_message_guarded_1arg(msg_wpo_cannot_open_whole_program_optimization_feedback,
                              file_name);
    return;
  }
  feedback_reader_ = std::make_unique<twpofilereader>(file_name, *this);
}

// Records the name; the file itself is created in write_file, after the components have gathered.
void twpoinfomanagerbase::set_feedback_output(const std::string& file_name) {
  feedback_writer_ = std::make_unique<twpofilewriter>(file_name);
}

// Works in three stages: switches and files must match, then the input is parsed, then the parsed
// components must cover the requested optimisations. It stops at the first problem and returns no
// result, so the caller has to look at the error state.
void twpoinfomanagerbase::start_and_check() {
  const twpoptimizerswitches use = startup_settings.wpo_use_set;
  const twpoptimizerswitches gather = startup_settings.wpo_generate_set;
  if (use.empty() && feedback_reader_ != nullptr) {
    emit_message_guarded(msg_wpo_not_performing_any_whole_program_optimizations);
    return;
  }
  if (!use.empty() && feedback_reader_ == nullptr) {
    emit_message_guarded(msg_wpo_the_selected_whole_program_optimizations_require);
    return;
  }
  if (!gather.empty() && feedback_writer_ == nullptr) {
    emit_message_guarded(msg_wpo_specify_a_whole_program_optimization_feedback);
    return;
  }
  if (gather.empty() && feedback_writer_ != nullptr) {
    emit_message_guarded(msg_wpo_not_generating_any_whole_program_optimization);
    return;
  }
  // Parsing fills the component slots, so it has to come before the two tests below. The reader
  // can go afterwards because the manager owns the components it created.
  if (feedback_reader_ != nullptr) {
    feedback_reader_->process_file();
    feedback_reader_.reset();
  }
  // Both switches draw on the same component, so one test covers them. The slot is empty when the
  // file had no section that was accepted for this kind.
  if ((use.contains(cs_wpo_devirtualize_calls) || use.contains(cs_wpo_optimize_vmts)) &&
      active_component(wpo_devirtualization_context_insensitive) == nullptr) {
    emit_message_guarded_1arg(msg_wpo_no_collected_information_necessary_to_perform,
                              wpo_type_description(wpo_devirtualization_context_insensitive));
    return;
  }
  if (use.contains(cs_wpo_symbol_liveness) &&
      active_component(wpo_live_symbol_information) == nullptr) {
    emit_message_guarded_1arg(msg_wpo_no_collected_information_necessary_to_perform,
                              wpo_type_description(wpo_live_symbol_information));
    return;
  }
  for (const twpocomponentbaseclass* component_class : component_classes_)
    if (sets_meet(component_class->switches_it_collects_for(), gather))
      component_class->validate_options();
}

// Creates new components instead of reusing those in the slots, so a run that both uses and
// gathers writes what it found itself, not what it read.
void twpoinfomanagerbase::extract_and_write_feedback() {
  if (feedback_writer_ == nullptr) return;
  const twpoptimizerswitches gather = active_settings.wpo_generate_set;
  for (const twpocomponentbaseclass* component_class : component_classes_) {
    if (!sets_meet(component_class->switches_it_collects_for(), gather)) continue;
    // The local owner frees the component if gathering throws. Once that has succeeded, release
    // passes ownership to the writer.
    std::unique_ptr<twpocomponentbase> component(
        component_class->create(ctor_wpo_component_create{}));
    component->gather_from_program();
    feedback_writer_->add_component(component.release());
  }
  // The writer goes whatever happens: a second call writes nothing.
  std::unique_ptr<twpofilewriter> writer = std::move(feedback_writer_);
  // The result can be dropped because write_file reports its own failures.
  writer->write_file();
}

// Null as long as no section of this kind has been accepted.
twpocomponentbase* twpoinfomanagerbase::active_component(twpotype kind) const {
  return active_components_.at(kind).get();
}

// Takes ownership and frees the component that was in the slot, so pointers obtained earlier for
// this kind become invalid. Passing null empties the slot.
void twpoinfomanagerbase::set_active_component(twpotype kind, twpocomponentbase* component) {
  active_components_.at(kind).reset(component);
}

// The cast is unchecked: a class that reports this kind must create a descendant of
// twpodevirtualisationhandler. The same holds for the liveness kind and twpodeadcodehandler below.
twpodevirtualisationhandler* twpoinfomanagerbase::devirtualisation_component() const {
  return static_cast<twpodevirtualisationhandler*>(
      active_component(wpo_devirtualization_context_insensitive));
}

twpodeadcodehandler* twpoinfomanagerbase::dead_code_component() const {
  return static_cast<twpodeadcodehandler*>(active_component(wpo_live_symbol_information));
}

// Without components nothing is optimised.
bool twpoinfomanagerbase::devirtualised_call_target(tdef*, tprocdef*, std::string& name) const {
  name.clear();
  return false;
}

bool twpoinfomanagerbase::optimised_vmt_entry_target(tobjectdef*, tprocdef*,
                                                     std::string& name) const {
  name.clear();
  return false;
}

bool twpoinfomanagerbase::symbol_survives(const std::string&) const { return true; }

// Answers true when there is no current routine to ask about. Inline routines count as live
// whatever the symbols say, since their calls can be expanded in place without leaving a reference
// to the symbol. For the others one surviving name, main or alias, is enough.
bool twpoinfomanagerbase::current_routine_is_live() const {
  if (current_procinfo == nullptr || current_procinfo->procdef == nullptr) return true;
  tprocdef* routine = current_procinfo->procdef;
  if (routine->proc_options.contains(po_inline)) return true;
  return symbol_survives(routine->assembler_name()) || routine_alias_survives(routine);
}

bool twpoinfomanagerbase::routine_alias_survives(const tprocdef* routine) const {
  for (auto* item = static_cast<const TCmdStrListItem*>(routine->alias_names.first);
       item != nullptr; item = static_cast<const TCmdStrListItem*>(item->next))
    if (symbol_survives(item->str)) return true;
  return false;
}

// Needs both the component and the switch in the active settings. The name is cleared first, so a
// refusal here cannot leave a caller with an old target.
bool twpoinfomanager::devirtualised_call_target(tdef* object_type, tprocdef* routine,
                                                std::string& name) const {
  name.clear();
  twpodevirtualisationhandler* component = devirtualisation_component();
  if (component == nullptr || !active_settings.wpo_use_set.contains(cs_wpo_devirtualize_calls))
    return false;
  return component->direct_routine_for_call(object_type, routine, name);
}

bool twpoinfomanager::optimised_vmt_entry_target(tobjectdef* klass, tprocdef* routine,
                                                 std::string& name) const {
  name.clear();
  twpodevirtualisationhandler* component = devirtualisation_component();
  if (component == nullptr || !active_settings.wpo_use_set.contains(cs_wpo_optimize_vmts))
    return false;
  return component->direct_routine_for_vmt_slot(klass, routine, name);
}

// Without liveness data or its switch the answer is true, because dropping a symbol needs proof
// that it is dead.
bool twpoinfomanager::symbol_survives(const std::string& assembler_name) const {
  twpodeadcodehandler* component = dead_code_component();
  if (component == nullptr || !active_settings.wpo_use_set.contains(cs_wpo_symbol_liveness))
    return true;
  return component->is_symbol_live(assembler_name);
}

// ---------------------------------------------------------------------------
// Reading the feedback file

twpofilereader::twpofilereader(const std::string& file_name, twpoinfomanagerbase& manager)
    : file_name_(file_name), manager_(manager) {}

// A pushed-back line is handed out first. It was counted when it was first read, so line_number_
// stays as it is.
bool twpofilereader::next_line(std::string& line) {
  if (has_pushed_back_line_) {
    line = std::move(pushed_back_line_);
    pushed_back_line_.clear();
    has_pushed_back_line_ = false;
    return true;
  }
  do {
    if (!std::getline(file_, line)) {
      if (file_.bad()) {
        // A failed read is no end of file: say so instead of taking the
        // sections read so far as the whole file.
        emit_message_1arg(msg_wpo_cannot_open_whole_program_optimization_feedback, file_name_);
      }
      line.clear();
      return false;
    }
    // An empty last line is the end of the file, not a line of it.
    if (line.empty() && file_.peek() == std::char_traits<char>::eof()) {
      // With the text "a\n\n" the second read succeeds with an empty line and peek then meets the
      // end, so that line is dropped and not counted. An empty line with more text after it is
      // returned to the caller.
      file_.clear(file_.rdstate() & ~std::ios::failbit);
      return false;
    }
    // A text written on another host may end its lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Counted before the comment test, so the numbers in messages agree with the lines of the
    // file.
    ++line_number_;
  } while (!line.empty() && line[0] == '#');
  return true;
}

// A header belongs to the next section, so it is pushed back for process_file to find. Calling
// again at that point takes the header out and pushes it back once more, so the answer stays
// false.
bool twpofilereader::next_section_line(std::string& line) {
  const bool found = next_line(line);
  if (found && !line.empty() && line[0] == '%') {
    pushed_back_line_ = line;
    has_pushed_back_line_ = true;
    line.clear();
    return false;
  }
  return found;
}

void twpofilereader::skip_section() {
  std::string line;
  while (next_section_line(line)) {
  }
}

// Each pass of the loop handles one section, from its header to the line before the next. Unknown
// and unwanted sections are skipped without ending the parse.
void twpofilereader::process_file() {
  emit_message_guarded_1arg(msg_wpo_processing_whole_program_optimization_information_in,
                            file_name_);
  // Binary mode keeps the bytes the same on every host; next_line removes the carriage returns.
  file_.open(file_name_, std::ios::in | std::ios::binary);
  if (!file_.is_open()) {
    emit_message_guarded_1arg(msg_wpo_cannot_open_whole_program_optimization_feedback,
                              file_name_);
    return;
  }
  line_number_ = 0;
  const twpoptimizerswitches use = startup_settings.wpo_use_set;
  std::string line;
  while (next_line(line)) {
    if (line.empty()) continue;
    // Lines that a component left unread also arrive here, so read_feedback_section must consume
    // its section up to the point where next_section_line answers false.
    if (line[0] != '%') {
      emit_message_guarded_2args(msg_wpo_expected_section_header_but_got_at,
                                 std::to_string(line_number_), line);
      break;
    }
    // The name follows the "%" and any spaces, but starts at the last
    // character at the latest.
    std::size_t start = 1;
    while (start < line.size() && start + 1 < line.size() && line[start] == ' ') ++start;
    // For "%  ab" start moves from 1 to 3 and the name is "ab". For a lone "%" start equals the
    // length, which substr accepts, giving an empty name.
    const std::string name = line.substr(start);
    const twpocomponentbaseclass* component_class = manager_.component_class_for_section(name);
    if (component_class == nullptr) {
      emit_message_guarded_2args(msg_wpo_no_handler_registered_for_whole_program,
                                 std::to_string(line_number_), name);
      skip_section();
      continue;
    }
    const twpotype kind = component_class->component_kind();
    emit_message_guarded_2args(msg_wpo_found_whole_program_optimization_section_with, name,
                               wpo_type_description(kind));
    if (!sets_meet(component_class->switches_it_serves(), use)) {
      emit_message_guarded_1arg(msg_wpo_skipping_whole_program_optimization_section_because,
                                name);
      skip_section();
      continue;
    }
    // A later section of the same kind replaces the earlier one completely; the two are not
    // merged.
    if (manager_.active_component(kind) != nullptr) {
      emit_message_guarded_2args(msg_wpo_overriding_previously_read_information_for_from,
                                 wpo_type_description(kind), name);
      manager_.set_active_component(kind, nullptr);
    }
    // The component goes into its slot before it reads, so the manager already owns it should
    // reading throw.
    twpocomponentbase* component = component_class->create(ctor_wpo_component_create{});
    manager_.set_active_component(kind, component);
    component->read_feedback_section(*this);
  }
  file_.close();
  emit_message_guarded_1arg(msg_wpo_finished_processing_the_whole_program_optimization,
                            file_name_);
}

// ---------------------------------------------------------------------------
// Writing the feedback file

twpofilewriter::twpofilewriter(const std::string& file_name) : file_name_(file_name) {}

void twpofilewriter::add_component(twpocomponentbase* component) {
  components_.append(component);
}

void twpofilewriter::start_section(const std::string& name) { file_ << "% " << name << '\n'; }

// A line beginning with "#" or "%" would be read back as a comment or a header, so components must
// not pass such lines.
void twpofilewriter::write_section_line(const std::string& line) { file_ << line << '\n'; }

// Writes under a staged name and moves the result to the real one at the end, so that a failure
// part-way does not leave a half-written file under the requested name.
bool twpofilewriter::write_file() {
  // Not onto a file the compile reads; written whole or not at all.
  claim_output_file(file_name_);
  const std::string staged = staged_output_name(file_name_);
  file_.open(staged, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file_.is_open()) {
    discard_staged_output(staged, file_name_);
    emit_message_guarded_1arg(msg_wpo_cannot_create_specified_whole_program_optimisation,
                              file_name_);
    return false;
  }
  for (int32_t i = 0; i < components_.count(); ++i)
    static_cast<twpocomponentbase*>(components_.item_at(i))->write_feedback_section(*this);
  // Closing flushes the buffer and can itself fail, so the stream is tested afterwards. That one
  // test also covers the earlier writes, since the fail state persists, and it comes before
  // publishing, so a damaged file is not published.
  file_.close();
  // A file cut short by a failed write would mislead the using run.
  if (file_.fail() || publish_staged_output(staged, file_name_) != 0) {
    if (file_.fail()) discard_staged_output(staged, file_name_);
    emit_message_guarded_1arg(msg_wpo_cannot_create_specified_whole_program_optimisation,
                              file_name_);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Start and stop

void start_whole_program_optimisation() {
  // Frees a manager left by an earlier start that was not stopped; deleting null does nothing.
  delete wpo_manager;
  auto* manager = new twpoinfomanager;
  wpo_manager = manager;
  // The checks below report through the guarded calls: they must not be
  // silenced by a message shown before.
  error_already_shown = false;
  // Snapshot for the test at the end, which notices errors that raise the total as well as those
  // that set the flag.
  const int32_t errors = compile_status.error_total;
  // Registration must precede start_and_check, since the parser looks up section names among the
  // registered classes.
  manager->register_component(tprogdevirtinfo_class);
  manager->register_component(twpodeadcodeinfofromexternallinker_class);
  if (!wpo_feedback_input_file.empty()) manager->set_feedback_input(wpo_feedback_input_file);
  if (!wpo_feedback_output_file.empty()) manager->set_feedback_output(wpo_feedback_output_file);
  manager->start_and_check();
  // Turns the errors reported on the way into an abort. The new manager stays in wpo_manager then,
  // and is freed by the next start or stop.
  if (error_already_shown || compile_status.error_total != errors) throw ECompilerAbort();
}

// The pointer is reset so that a second stop, or a following start, does not delete it twice.
// Emptying the names keeps a later start from opening the files of this compile.
void stop_whole_program_optimisation() {
  delete wpo_manager;
  wpo_manager = nullptr;
  wpo_feedback_input_file.clear();
  wpo_feedback_output_file.clear();
}
