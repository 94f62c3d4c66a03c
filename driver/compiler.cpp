#include "driver/compiler.h"

#include <cxxabi.h>
#include <fenv.h>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>
#include <typeinfo>

#include "asmlists/cgbase.h"
#include "base/cfileutl.h"
#include "base/cheap.h"
#include "base/clinkedlists.h"
#include "base/comphook.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "codegen/paramgr.h"
#include "driver/options.h"
#include "driver/options_target.h"
#include "driver/systems.h"
#include "link/link.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "modules/fpackage.h"
#include "modules/fppu.h"
#include "modules/globstat.h"
#include "symbols/symcpu.h"
#include "msgidx.h"
#include "optimize/wpo.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symglobals.h"
#include "tables/ncgrtti.h"
#include "tables/objcgutl.h"
#include "wasm/aasmcpu.h"
#include "wasm/aasmdef.h"
#include "wasm/cpupara.h"
#include "wasm/cpupi.h"
#include "wasm/hlcgcpu.h"
#include "wasm/tgcpu.h"
#include "wasm/nwasmclasses.h"
#include "wasm/nwasmutil.h"

bool compiler_initialised = false;
bool compiler_subsystems_ready = false;
int32_t pending_run_time_error = 0;

namespace {

// The code page of plain ASCII, used when the locale names no other.
constexpr uint16_t ascii_code_page = 20127;
// Code size "all bits set": no size was computed.
constexpr uint64_t size_unknown = ~uint64_t(0);

// The base services' internal-error routine until the message catalogue
// is set up: the report, then the end of the process through run-time
// error 255, so that the exit handler names the position.
[[noreturn]] void internal_error_run_time_exit(int64_t number) {
  std::printf("Internal error %" PRId64 "\n", number);
  run_time_error(255);
}

}  // namespace

// ---------------------------------------------------------------------------
// Unit start-up and finalisation

void init_units() {
  // cutils: case tables and the internal-error routine used before the
  // message catalogue exists.
  cutils_init();
  internal_error_proc = internal_error_run_time_exit;
  // systems: no current target or host description yet.
  init_systems();
  // globals: the compiler's own code generator, not LLVM.
  current_cg_backend = cg_zek;
  // cgbase: the constant vector shuffles.
  init_cgbase();
  // dbgbase, ogwasm, link, t_wasi, t_embed, agwasa, agbinaryen, agllvmmc,
  // rawasmtext, dbgdwarf, i_bsd: every description registration, in that
  // order.
  init_target_registrations();
  // globstat: the hook through which a freed scanner leaves saved states.
  init_globstat();
  // fpackage: the package list, made and freed with the global defaults.
  init_packages();
  // symdef ... symvar, then symcpu: the definition and symbol classes and
  // their unit-file loaders, with the WebAssembly classes installed over
  // the generic ones.
  init_symbol_units();
  init_symcpu();
  // cpupara: the WebAssembly parameter manager.
  init_cpupara();
  // hlcgcpu: the WebAssembly high-level and low-level code generators,
  // made per routine through the creator hook.
  create_code_generators_hook = create_wasm_code_generators;
  // cpupi: the WebAssembly routine record with its post-processing; the
  // validator of finished routines stays off (the tests switch it on).
  init_cpupi();
  // tgcpu: temporaries as WebAssembly locals.
  init_tgcpu();
  // aasmcpu: the WebAssembly instruction and alignment items.
  init_aasmcpu();
  // aasmdef: the WebAssembly assembler data with its "$indirect" companions.
  init_aasmdef();
  // nwasmutil: the module-level declarations of the WebAssembly targets.
  init_nwasmutil();
  // ncgrtti: the writer of run-time type information.
  init_ncgrtti();
  // objcgutl: the class references of the Objective-C metadata.
  init_objcgutl();
  // nwasmclasses: the node classes that generate code, in their node class
  // variables: the WebAssembly ones, else the generic ones, from one table.
  init_nwasmclasses();
  // catch: the interrupt handler.
  install_interrupt_handler();
}

void done_units() {
  // verbose
  close_message_files();
  // options: the option object, if one is left.
  delete current_option;
  current_option = nullptr;
  // globstat
  done_globstat();
  // paramgr: the parameter manager.
  done_paramgr();
  // cgbase
  done_cgbase();
  // globals
  release_init_done_registry();
  // systems
  done_systems();
}

// ---------------------------------------------------------------------------
// The default code page

uint16_t code_page_of_locale_name(const std::string& locale) {
  if (locale.empty() || locale == "C" || locale == "POSIX") return ascii_code_page;
  const std::size_t dot = locale.find('.');
  if (dot == std::string::npos) return ascii_code_page;
  const std::size_t at = locale.find('@', dot);
  const std::string charset =
      locale.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
  if (charset.empty()) return ascii_code_page;
  const uint16_t code_page = codepage_of_name(charset);
  return code_page != 0 ? code_page : ascii_code_page;
}

uint16_t locale_default_code_page() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return code_page_of_locale_name(value);
  }
  return ascii_code_page;
}

// ---------------------------------------------------------------------------
// Start and stop

void start_compiler(const std::string& command) {
  if (compiler_initialised) stop_compiler();
  default_system_code_page = locale_default_code_page();
  default_target(system_wasm32_wasip1);
  init_file_utils();
  set_global_defaults();
  setup_messages();
  init_keyword_index();
  create_symtable_globals();
  init_symbol_info_hook();
  compiler_initialised = true;
  make_module_current(nullptr);
  read_arguments(command);
  start_parser_globals();
  make_import_library_instance();
  make_export_library_instance();
  make_linker_instance();
  init_instruction_tables();
  start_whole_program_optimisation();
  create_task_handler();
  compiler_subsystems_ready = true;
}

void stop_compiler() {
  if (!compiler_initialised) return;
  if (compiler_subsystems_ready) {
    compiler_subsystems_ready = false;
    end_parser_globals();
    free_import_library_instance();
    free_export_library_instance();
    free_linker_instance();
    done_instruction_tables();
    stop_whole_program_optimisation();
  }
  compiler_initialised = false;
  done_symbol_info_hook();
  free_symtable_globals();
  release_globals();
  done_file_utils();
  done_keyword_index();
  free_task_handler();
}

void show_path_list(int32_t number, const TCmdStrList& list) {
  for (const TLinkedListItem* item = list.first; item != nullptr; item = item->next)
    emit_message_1arg(number, static_cast<const TCmdStrListItem*>(item)->str);
}

// ---------------------------------------------------------------------------
// The timing line

double elapsed_compile_seconds(double start_seconds, double now_seconds) {
  double elapsed = now_seconds - start_seconds;
  if (elapsed < 0) elapsed += 86400;
  return elapsed;
}

std::string compile_seconds_text(double elapsed) {
  double whole = std::trunc(elapsed);
  // Round to nearest uses the even neighbour for halves.
  double tenths = std::nearbyint((elapsed - whole) * 10);
  if (tenths >= 10) {
    whole += 1;
    tenths = 0;
  }
  std::string text = std::to_string(static_cast<int64_t>(whole)) + "." +
                     std::to_string(static_cast<int32_t>(tenths));
  if (text.size() > 20) text.resize(20);
  return text;
}

std::string compile_size_text(uint64_t code_size, uint64_t data_size) {
  if (code_size == size_unknown) return std::string();
  std::string text = ", " + std::to_string(code_size) + " " +
                     message_text(msg_general_bytes_code) + ", " + std::to_string(data_size) +
                     " " + message_text(msg_general_bytes_data);
  if (text.size() > 64) text.resize(64);
  return text;
}

void emit_timing_line(double elapsed) {
  const TCompilerStatus& st = compile_status;
  emit_message_3args(msg_general_lines_compiled_sec, decimal_text(st.lines_compiled),
                     compile_seconds_text(elapsed),
                     compile_size_text(st.generated_code_size, st.generated_data_size));
}

// ---------------------------------------------------------------------------
// One compile

namespace {

void take_compile_start_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  tcompiledatetime& d = compile_start_datetime;
  d.year = static_cast<uint16_t>(local.tm_year + 1900);
  d.month = static_cast<uint16_t>(local.tm_mon + 1);
  d.day = static_cast<uint16_t>(local.tm_mday);
  d.day_of_week = static_cast<uint16_t>(local.tm_wday);
  d.hour = static_cast<uint16_t>(local.tm_hour);
  d.minute = static_cast<uint16_t>(local.tm_min);
  d.second = static_cast<uint16_t>(local.tm_sec);
  d.millisecond = static_cast<uint16_t>(now.tv_nsec / 1000000);
  compile_start_seconds = time_to_seconds(d.hour, d.minute, d.second, d.millisecond);
}

void show_start_up_messages() {
  emit_message_1arg(msg_general_compiler, normalise_file_name(program_argument0));
  emit_message_1arg(msg_general_compiler_os, source_info.name);
  emit_message_1arg(msg_general_target_os, target_info.name);
  emit_message_1arg(msg_general_using_executable_path, compiler_exe_path);
  show_path_list(msg_general_using_unit_path, *unit_search_path);
  show_path_list(msg_general_using_include_path, *include_search_path);
  show_path_list(msg_general_using_library_path, *library_search_path);
  show_path_list(msg_general_using_object_path, *object_search_path);
  show_path_list(msg_general_using_unit_scope, *unit_scope_list);
}

// Creates the main module, hands it to the task handler and runs the
// handler's main loop.
void compile_main_module(bool& main_module_created) {
  tmodule* module = new tppumodule(nullptr, "", main_source_dir + main_source_name, false);
  module->state = ms_compile;
  module->is_main_module = true;
  add_to_loaded_modules(module);
  main_module = module;
  main_module_created = true;
  // The names again, now that the module is the main one: -o names only
  // the main module's output.
  module->derive_file_names(module->main_source, true);
  // Before anything is written: no output of the compile may be its source
  // (-osame.pas) or the object the module is linked from (-osame.o).
  note_compile_input(module->main_source, module);
  claim_module_outputs(*module);
  current_task_handler->enqueue_module(module);
  current_task_handler->task_main_loop();
}

void show_end_messages() {
  const TCompilerStatus& st = compile_status;
  emit_timing_line(elapsed_compile_seconds(compile_start_seconds, now_seconds()));
  if ((st.verbosity_mask & vl_warning) != 0 && st.warning_total != 0)
    emit_message_1arg(msg_general_warning_s_issued, decimal_text(st.warning_total));
  if ((st.verbosity_mask & vl_hint) != 0 && st.hint_total != 0)
    emit_message_1arg(msg_general_hint_s_issued, decimal_text(st.hint_total));
  if ((st.verbosity_mask & vl_note) != 0 && st.note_total != 0)
    emit_message_1arg(msg_general_note_s_issued, decimal_text(st.note_total));
}

// The final message of an abort.  A fatal message raises ECompilerAbort,
// which ends here; any other exception it raises is passed on.  An abort
// always counts as an error, also when no catalogue text could be shown.
void give_final_message(int32_t number) {
  try {
    emit_message(number);
  } catch (const ECompilerAbort&) {
  }
  if (counted_errors() == 0) count_error();
}

void give_final_message_1arg(int32_t number, const std::string& arg) {
  try {
    emit_message_1arg(number, arg);
  } catch (const ECompilerAbort&) {
  }
  if (counted_errors() == 0) count_error();
}

int32_t compile_result() { return counted_errors() != 0 ? 1 : 0; }

// After "Can't find unit system": one line with the folders searched, in
// order, and where the runtime library is looked for: below the library
// folder, or, when no library folder exists, the folders that could have
// been it.  The system unit is missing when its module found neither a
// usable unit file nor a source (a release unit, as the runtime library's
// are, counts its sources as not available, so the unit file decides).
// With -n the library folder is not searched, and the line has nothing
// to tell.
void explain_missing_system_unit() {
  if (loaded_units == nullptr || no_default_config) return;
  const tmodule* system = nullptr;
  for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
    const auto* module = static_cast<const tmodule*>(item);
    if (module->module_name == "SYSTEM") {
      system = module;
      break;
    }
  }
  if (system == nullptr || system->state == ms_compiled || system->sources_available ||
      system->from_unit_file)
    return;
  // The unit file is looked for in the current folder and the unit output
  // folder first, then both files along the unit search path.
  std::vector<std::string> searched{cached_current_dir()};
  const auto add_folder = [&searched](const std::string& folder) {
    if (!folder.empty() && std::find(searched.begin(), searched.end(), folder) == searched.end())
      searched.push_back(folder);
  };
  add_folder(system->output_path);
  if (main_module != nullptr) add_folder(main_module->file_path);
  if (unit_search_path != nullptr)
    for (TLinkedListItem* item = unit_search_path->first; item != nullptr; item = item->next)
      add_folder(static_cast<TCmdStrListItem*>(item)->str);
  std::string folders;
  for (const std::string& folder : searched) folders += (folders.empty() ? "" : ", ") + folder;
  // The fatal message has stopped the compile; the line must not set off
  // the error-limit stop.
  compile_status.stopped = true;
  try {
    if (dir_present(compiler_lib_dir, false)) {
      emit_message_3args(msg_unit_units_searched_in, folders, runtime_library_unit_dir,
                         compiler_lib_dir);
    } else {
      std::string candidates;
      for (const std::string& candidate : library_dir_candidates())
        candidates += (candidates.empty() ? "" : ", ") + candidate;
      emit_message_2args(msg_unit_no_library_folder, folders, candidates);
    }
  } catch (const ECompilerAbort&) {
  }
}

// The floating-point exceptions: all masked while a compile runs, then
// the traps of before.
class tfpmask {
public:
  tfpmask() : saved_traps_(fegetexcept()) { fedisableexcept(FE_ALL_EXCEPT); }
  void restore() const {
    fedisableexcept(FE_ALL_EXCEPT);
    if (saved_traps_ > 0) feenableexcept(saved_traps_);
  }

private:
  int saved_traps_;
};

}  // namespace

int32_t run_compile(const std::string& command) {
  const tfpmask fp_mask;
  take_compile_start_time();
  bool main_module_created = false;
  // Runs in every case, also when an exception passes.
  auto finish = [&fp_mask] {
    stop_compiler();
    fp_mask.restore();
  };

  try {
    start_compiler(command);
    apply_pending_switches();
    // The states of the chain have just been applied.
    free_message_state_list(active_settings.message_states);
    show_start_up_messages();
    compile_main_module(main_module_created);
    if (counted_errors() == 0) show_end_messages();
  } catch (const EControlCAbort&) {
    finish();
    give_final_message(main_module_created ? msg_general_compilation_aborted
                                           : msg_general_compiler_stopped);
    release_messages();
    return compile_result();
  } catch (const ECompilerAbort&) {
    explain_missing_system_unit();
    finish();
    give_final_message(msg_general_compilation_aborted);
    release_messages();
    return compile_result();
  } catch (const ECompilerAbortSilent&) {
    // The reason was reported already, or the options asked only for help
    // or information.
    finish();
    release_messages();
    return compile_result();
  } catch (const std::bad_alloc&) {
    finish();
    give_final_message(msg_general_no_memory_left);
    release_messages();
    return compile_result();
  } catch (const EInOutError& e) {
    finish();
    give_final_message_1arg(msg_general_i_o_error, e.what());
    release_messages();
    return compile_result();
  } catch (const std::system_error& e) {
    finish();
    give_final_message_1arg(msg_general_operating_system_error, e.what());
    release_messages();
    return compile_result();
  } catch (const std::exception&) {
    finish();
    if (internal_exception_reported) {
      give_final_message(msg_general_compilation_aborted);
    } else {
      internal_exception_reported = true;
      try {
        emit_message(msg_general_compilation_raised_exception_internally);
      } catch (const ECompilerAbort&) {
      }
    }
    release_messages();
    throw;
  } catch (...) {
    finish();
    throw;
  }
  finish();
  release_messages();
  return compile_result();
}

int32_t run_compile_process(const std::string& command) {
  try {
    return run_compile(command);
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    std::string type_name = "unknown exception";
    if (type != nullptr) {
      int status = 0;
      char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
      type_name = status == 0 && demangled != nullptr ? demangled : type->name();
      std::free(demangled);
    }
    std::string what;
    try {
      throw;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::fflush(stdout);
    std::fprintf(stderr, "An unhandled exception occurred: %s%s%s\n", type_name.c_str(),
                 what.empty() ? "" : ": ", what.c_str());
    std::fflush(stderr);
  }
  return 217;
}

namespace {

struct tcompile_thread_data {
  const std::string* command;
  int32_t result;
};

// Installs the compile thread's signal stack and gives back the one it
// replaced, which the thread puts back before it ends (a sanitizer's thread
// clean-up frees the signal stack in place as its own).
stack_t install_signal_stack_of_thread();

void* compile_thread_main(void* arg) {
  auto* data = static_cast<tcompile_thread_data*>(arg);
  const stack_t previous = install_signal_stack_of_thread();
  data->result = run_compile_process(*data->command);
  sigaltstack(&previous, nullptr);
  return nullptr;
}

}  // namespace

int32_t run_compile_process_on_compile_stack(const std::string& command) {
  tcompile_thread_data data{&command, 0};
  // Before the thread's first allocation: it is to use the process heap.
  tune_compile_heap();
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return run_compile_process(command);
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, compile_stack_size) == 0 &&
                       pthread_create(&thread, &attributes, compile_thread_main, &data) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return run_compile_process(command);
  pthread_join(thread, nullptr);
  return data.result;
}


// ---------------------------------------------------------------------------
// Process end and run-time errors

namespace {

bool exit_handler_installed = false;

// The text that replaces the run-time report of the error; nil for codes
// whose report stays.
const char* run_time_error_text(int32_t code) {
  switch (code) {
    case 100:
      return "Error while reading file";
    case 101:
      return "Error while writing file";
    case 202:
      return "Error: Stack Overflow";
    case 203:
      return "Error: Out of memory";
    default:
      return nullptr;
  }
}

// The run-time report of an error that no exit handler took over.  It is
// installed first, so it runs after abort_exit_handler.
void report_run_time_error() {
  if (pending_run_time_error == 0) return;
  std::fflush(stdout);
  std::fprintf(stderr, "Runtime error %" PRId32 "\n", pending_run_time_error);
  std::fflush(stderr);
}

// --- Fatal signals ---------------------------------------------------------
// The handler runs on its own stack (the compiler's may be exhausted) and
// uses only write and _exit, apart from flushing standard output when its
// lock is free, so that the messages written before come first.

alignas(16) char signal_stack[65536];
// The signal stack of the compile thread (each thread needs its own).
alignas(16) char compile_thread_signal_stack[65536];

void write_text(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

void write_text(int fd, const char* text) { write_text(fd, text, std::strlen(text)); }

// Decimal text of the number into buffer (at least 12 characters).
const char* decimal_into(int32_t value, char* buffer, std::size_t size) {
  char* p = buffer + size - 1;
  *p = '\0';
  const bool negative = value < 0;
  int64_t v = negative ? -static_cast<int64_t>(value) : value;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) *--p = '-';
  return p;
}

// Whether the fault lies near the stack pointer of the interrupted code:
// the stack ran into its guard area.
bool fault_near_stack_pointer(const void* fault_address, const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  const auto sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  const auto sp = static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
  (void)uc;
  (void)fault_address;
  return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
  const auto address = reinterpret_cast<uintptr_t>(fault_address);
  constexpr uintptr_t reach = 65536;
  return address + reach >= sp && address <= sp + reach;
#endif
}

void fatal_signal_handler(int signal_number, siginfo_t* info, void* context) {
  const int32_t code =
      signal_number == SIGSEGV && fault_near_stack_pointer(info->si_addr, context) ? 202 : 216;
  if (ftrylockfile(stdout) == 0) {
    fflush_unlocked(stdout);
    funlockfile(stdout);
  }
  // The lines held for the message files until the end of the compile are
  // not lost: nothing was written through their streams, so the lines go
  // to the files' descriptors directly.
  const TCompilerStatus& st = compile_status;
  if (st.redirect_open && st.redirect_held)
    write_text(fileno(st.redirect_file), st.redirect_lines.data(), st.redirect_lines.size());
  if (st.bug_report_open && st.bug_report_held)
    write_text(fileno(st.bug_report_file), st.bug_report_lines.data(),
               st.bug_report_lines.size());
  if (const char* text = run_time_error_text(code)) {
    write_text(STDOUT_FILENO, text);
    write_text(STDOUT_FILENO, "\n");
  }
  char number[16];
  write_text(STDOUT_FILENO, "Compilation aborted ");
  const std::size_t name_length = current_source_file_name.size();
  write_text(STDOUT_FILENO, current_source_file_name.data(), name_length > 255 ? 255 : name_length);
  write_text(STDOUT_FILENO, ":");
  write_text(STDOUT_FILENO, decimal_into(current_source_position.line, number, sizeof number));
  write_text(STDOUT_FILENO, "\n");
  if (run_time_error_text(code) == nullptr) {
    write_text(STDERR_FILENO, "Runtime error ");
    write_text(STDERR_FILENO, decimal_into(code, number, sizeof number));
    write_text(STDERR_FILENO, "\n");
  }
  _exit(code);
}

stack_t install_signal_stack_of_thread() {
  stack_t stack{};
  stack.ss_sp = compile_thread_signal_stack;
  stack.ss_size = sizeof compile_thread_signal_stack;
  stack_t previous{};
  previous.ss_flags = SS_DISABLE;
  if (sigaltstack(&stack, &previous) != 0) {
    previous = stack_t{};
    previous.ss_flags = SS_DISABLE;
  }
  return previous;
}

void install_fatal_signal_handlers() {
  stack_t stack{};
  stack.ss_sp = signal_stack;
  stack.ss_size = sizeof signal_stack;
  if (sigaltstack(&stack, nullptr) != 0) return;
  struct sigaction action {};
  action.sa_sigaction = fatal_signal_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

[[noreturn]] void run_time_error(int32_t code) {
  pending_run_time_error = code;
  std::exit(code);
}

void abort_exit_handler() {
  // The handlers installed before this one run after it returns.
  if (pending_run_time_error == 0) return;
  if (const char* text = run_time_error_text(pending_run_time_error)) {
    std::puts(text);
    pending_run_time_error = 0;
  }
  std::printf("Compilation aborted %s:%" PRId32 "\n", current_source_file_name.c_str(),
              current_source_position.line);
  std::fflush(stdout);
}

void install_abort_exit_handler() {
  if (exit_handler_installed) return;
  exit_handler_installed = true;
  std::atexit(report_run_time_error);
  std::atexit(abort_exit_handler);
  install_fatal_signal_handlers();
}
