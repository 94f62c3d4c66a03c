/*
 * Builds text files for outside tools as lists of lines in memory and writes each in one go. The
 * script's queue operations append shell text; saving puts the header in front, writes the lines
 * under a staged name, publishes the file and empties the list. One script is shared through
 * current_asm_script: it has to be made before commands are queued, is written by close_asm_script
 * when it holds lines, and is dropped unwritten by free_asm_script_instance. Module-definition
 * files use the same writer. Whether target or host conventions apply is read from active_settings
 * at each use.
 */
#include "modules/script.h"

#include <sys/stat.h>

#include <cstdio>
#include <string_view>

#include "base/cfileutl.h"
#include "base/cstreams.h"
#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"

TAsmScript* current_asm_script = nullptr;
tdeffile* module_definition_file = nullptr;

namespace {

bool linking_on_target() {
  return active_settings.global_switch_set.contains(cs_link_on_target);
}

// The system whose conventions the script follows.
const tsysteminfo& script_system() { return linking_on_target() ? target_info : source_info; }

// Its script extension and newline; this host's (".sh", a line feed) while
// no description is set.
std::string script_extension() {
  const std::string& ext = script_system().script_ext;
  return ext.empty() && script_system().name.empty() ? std::string(".sh") : ext;
}

std::string script_newline() {
  const std::string& newline = script_system().newline;
  return newline.empty() ? std::string("\n") : newline;
}

// Creates the file and writes the texts, each followed by the newline.  No
// file is left when it cannot be written completely.
bool write_lines_to(const std::string& file_name, const TCmdStrList& lines,
                    const std::string& newline) {
  // Written whole under a staged name, never onto a file the compile reads.
  const std::string staged = staged_output_name(file_name);
  std::FILE* file = std::fopen(staged.c_str(), "wb");
  if (file == nullptr) {
    discard_staged_output(staged, file_name);
    return false;
  }
  bool written = true;
  for (const TLinkedListItem* item = lines.first; item != nullptr && written; item = item->next) {
    const std::string& text = static_cast<const TCmdStrListItem*>(item)->str;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fwrite(newline.data(), 1, newline.size(), file) != newline.size())
      written = false;
  }
  // Buffered bytes may reach the disk only here, so a full disk can show first as a failed close.
  // The close also runs after a failed write, which releases the handle before the staged file is
  // discarded.
  if (std::fclose(file) != 0) written = false;
  if (!written) {
    discard_staged_output(staged, file_name);
    return false;
  }
  return publish_staged_output(staged, file_name) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text files built line by line

TScript::TScript(const std::string& name) : file_name(normalise_file_name(name)) {}

// The extension is settled at construction, while the newline is picked when the file is saved; a
// change of cs_link_on_target in between affects only the latter.
TScript::TScript(ctor_script_create_executable, const std::string& name)
    : file_name(with_extension(normalise_file_name(name), script_extension())),
      executable(true) {}

void TScript::add_line(const std::string& text) { lines.append_string(text); }

void TScript::add_line_first(const std::string& text) { lines.prepend_string(text); }

void TScript::save_to_file() {
  // Raising before the list is emptied keeps the lines, which lets TAsmScriptUnix::save_to_file
  // take its header off again.
  if (!write_lines_to(file_name, lines, script_newline()))
    throw EInOutError(101, file_name + ": " + inout_error_text(101));
  lines.free_all_items();
  if (executable) make_output_executable(file_name);
}

// ---------------------------------------------------------------------------
// The assemble-and-link script

// TAsmScript leaves its queue operations to the variant of the script type.
void TAsmScript::queue_assemble_command(const std::string&, const std::string&,
                                        const std::string&) {
  abstract_method_error("TAsmScript.queue_assemble_command");
}

void TAsmScript::queue_link_command(const std::string&, const std::string&, const std::string&) {
  abstract_method_error("TAsmScript.queue_link_command");
}

void TAsmScript::queue_delete_command(const std::string&) {
  abstract_method_error("TAsmScript.queue_delete_command");
}

void TAsmScript::queue_remove_directory_command(const std::string&) {
  abstract_method_error("TAsmScript.queue_remove_directory_command");
}

void TAsmScript::claim_file() const { claim_compile_output(file_name); }

void TAsmScriptUnix::queue_assemble_command(const std::string& command,
                                            const std::string& options,
                                            const std::string& file_name) {
  claim_file();
  const std::string name = quote_for_script(fix_script_file_name(file_name));
  if (!file_name.empty()) add_line("echo Assembling " + name);
  // Only the command is quoted. The options go in as given, so the caller must already have quoted
  // whatever the shell should not split or expand.
  add_line(quote_for_script(command) + " " + options);
  // $? holds the status of the line just before, so nothing may be queued between the command and
  // this check.
  add_line("if [ $? != 0 ]; then DoExitAsm " + name + "; fi");
}

// The names in these lines are quoted as well: a name holding ";" or "$("
// must not run anything in the shell.
void TAsmScriptUnix::queue_link_command(const std::string& command, const std::string& options,
                                        const std::string& output_name) {
  claim_file();
  const std::string name = quote_for_script(fix_script_file_name(output_name));
  if (!output_name.empty()) add_line("echo Linking " + name);
  add_line("OFS=$IFS");
  // Together the next two lines make one shell assignment, a quoted line feed. Unquoted expansions
  // in the linker command then split at line feeds only, so a name with a space in it stays one
  // word.
  add_line("IFS=\"");
  add_line("\"");
  add_line(quote_for_script(command) + " " + options);
  // The check stands before IFS is restored because that assignment would reset $?.
  add_line("if [ $? != 0 ]; then DoExitLink " + (output_name.empty() ? std::string() : name) +
           "; fi");
  add_line("IFS=$OFS");
}

void TAsmScriptUnix::queue_delete_command(const std::string& file_name) {
  claim_file();
  add_line("rm " + quote_for_script(fix_script_file_name(file_name)));
}

void TAsmScriptUnix::queue_remove_directory_command(const std::string& directory_name) {
  claim_file();
  // rmdir takes only an empty directory, so deletions of its files have to be queued first. As
  // with rm, no status check follows and the script runs on after a failure.
  add_line("rmdir " + quote_for_script(fix_script_file_name(directory_name)));
}

namespace {

// No text here may be empty: add_line_first would drop it, and save_to_file takes off one line per
// entry after a failed write.
constexpr const char* unix_script_header[] = {
    "#!/bin/sh",
    "DoExitAsm ()",
    "{ echo \"An error occurred while assembling $1\"; exit 1; }",
    "DoExitLink ()",
    "{ echo \"An error occurred while linking $1\"; exit 1; }",
};

}  // namespace

void TAsmScriptUnix::save_to_file() {
  // Each text goes in front of the one before, so the array is walked backwards; #!/bin/sh is
  // added last and ends up as the first line.
  for (auto it = std::rbegin(unix_script_header); it != std::rend(unix_script_header); ++it)
    add_line_first(*it);
  try {
    TScript::save_to_file();
  } catch (const EInOutError&) {
    // The queued lines stay as they were, without the header.
    for (std::size_t i = 0; i < std::size(unix_script_header); ++i) lines.take_first_string();
    throw;
  }
}

TAsmScript* create_asm_script(const std::string& name) {
  switch (effective_script_type()) {
    case script_unix:
      return new TAsmScriptUnix(name);
    default:
      report_internal_error(ie_script_type_without_variant);
  }
}

void make_asm_script_instance(const std::string& name) {
  delete current_asm_script;
  // Cleared before the new script is made, so that an error raised in create_asm_script leaves nil
  // and not a freed pointer.
  current_asm_script = nullptr;
  current_asm_script = create_asm_script(name);
  if (startup_settings.global_switch_set.contains(cs_link_nolink)) current_asm_script->claim_file();
}

void free_asm_script_instance() {
  delete current_asm_script;
  current_asm_script = nullptr;
}

void close_asm_script() {
  if (current_asm_script == nullptr || current_asm_script->has_no_lines()) return;
  emit_message_1arg(msg_exec_closing_script, current_asm_script->file_name);
  try {
    current_asm_script->save_to_file();
  } catch (const EInOutError&) {
    // Reported once, by the caller: the script is not tried again.
    current_asm_script->lines.free_all_items();
    throw;
  }
}

std::string fix_script_file_name(const std::string& name) {
  return linking_on_target() ? normalise_target_file_name(name) : normalise_file_name(name);
}

// ---------------------------------------------------------------------------
// The module-definition file

tdeffile::tdeffile(const std::string& name) : file_name(name) {}

tdeffile::~tdeffile() {
  const bool keep = active_settings.global_switch_set.contains(cs_link_nolink) ||
                    active_settings.global_switch_set.contains(cs_link_deffile) ||
                    startup_settings.global_switch_set.contains(cs_link_nolink) ||
                    startup_settings.global_switch_set.contains(cs_link_deffile);
  // written is true only after this object's own successful write, so a file it did not write is
  // left alone.
  if (written && !keep) remove_output_file(file_name);
}

void tdeffile::queue_export_entry(const std::string& line) {
  export_lines.prepend_string(line);
  is_empty = false;
}

void tdeffile::queue_import_entry(const std::string& line) {
  import_lines.prepend_string(line);
  is_empty = false;
}

bool tdeffile::has_no_entries() const { return is_empty || description_set; }

void tdeffile::write_definition_file() {
  if (written) return;
  TCmdStrList text;
  if (!import_lines.is_empty()) {
    // The blank line is appended as an item because append_string leaves out an empty text.
    text.append_item(new TCmdStrListItem(""));
    text.append_string("IMPORTS");
    for (const TLinkedListItem* item = import_lines.first; item != nullptr; item = item->next)
      text.append_item(new TCmdStrListItem("\t" + static_cast<const TCmdStrListItem*>(item)->str));
  }
  if (!export_lines.is_empty()) {
    text.append_item(new TCmdStrListItem(""));
    text.append_string("EXPORTS");
    for (const TLinkedListItem* item = export_lines.first; item != nullptr; item = item->next)
      text.append_item(new TCmdStrListItem("\t" + static_cast<const TCmdStrListItem*>(item)->str));
  }
  // The host's line ending.
  if (!write_lines_to(file_name, text, "\n")) return;
  // On failure the early return above keeps both lists and written as they were, so a later call
  // builds the same text again.
  import_lines.free_all_items();
  export_lines.free_all_items();
  written = true;
}
