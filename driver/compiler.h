#ifndef ZEK_DRIVER_COMPILER_H
#define ZEK_DRIVER_COMPILER_H

// The compile driver: the units' start-up order, bringing the subsystems up
// and down, one compile from options to final message, the timing line, and
// the process exit handler with its run-time error reports.

#include <cstdint>
#include <string>

#include "base/drvglobals.h"
#include "base/sanitizer.h"

class TCmdStrList;

// ---------------------------------------------------------------------------
// Driver globals

// Set by start_compiler once the base services are up; stop_compiler does
// nothing while it is false.
extern bool compiler_initialised;
// Set as the last step of start_compiler; stop_compiler tears the later
// subsystems down only while it is set.
extern bool compiler_subsystems_ready;

// ---------------------------------------------------------------------------
// Start-up and compile

// Initialises the units of the compiler in their fixed order (the main
// program's first step), and finalises them in the reverse order.
void init_units();
void done_units();

// Runs one compile.  An empty command means the process arguments
// (program_argc, program_argv); otherwise the text is read as a command
// line.  0 when no error was counted, else 1.  Every abort ends in one
// final message; an unexpected exception is passed on after message 1026.
int32_t run_compile(const std::string& command);
// run_compile as the main program runs it: an exception that passes
// run_compile is reported like an unhandled exception on standard error
// and gives 217.
int32_t run_compile_process(const std::string& command);
// The stack of the thread that runs a compile: deep but ordinary nesting
// (expressions, statements, types) is read by recursion, and the readers
// stop with an error well before this is used up.  AddressSanitizer's
// frames, with their red zones, are several times larger.
#ifdef ZEK_ADDRESS_SANITIZER
constexpr size_t compile_stack_size = size_t(1) << 30;
#else
constexpr size_t compile_stack_size = size_t(256) << 20;
#endif
// run_compile_process on a thread with compile_stack_size bytes of stack,
// waiting for its end; on the calling thread when no such thread can be
// started.
int32_t run_compile_process_on_compile_stack(const std::string& command);

// Brings the subsystems up and reads the options (stopping first when
// already started); tears them down again.
void start_compiler(const std::string& command);
void stop_compiler();

// Gives the message once per entry of the list, the entry as $1.
void show_path_list(int32_t number, const TCmdStrList& list);

// ---------------------------------------------------------------------------
// The timing line

// Seconds from start to now, both seconds since local midnight; a run over
// midnight gets 86400 added.
double elapsed_compile_seconds(double start_seconds, double now_seconds);
// The elapsed time with one decimal, the tenths rounded half to even:
// 2.96 gives "3.0", 0.04 gives "0.0".
std::string compile_seconds_text(double elapsed);
// ", <code> bytes code, <data> bytes data" (texts of 1019 and 1020), cut
// to 64 characters; empty when the code size is all bits set (unknown).
std::string compile_size_text(uint64_t code_size, uint64_t data_size);
// Message 1008 with the line count and sizes of compile_status.
void emit_timing_line(double elapsed);

// ---------------------------------------------------------------------------
// The default code page of the host

// The code page of a locale name such as "en_US.UTF-8" (65001) or
// "de_DE.ISO-8859-1" (28591); "C", "POSIX", an empty name, a name without
// a character set and an unknown character set give 20127.
uint16_t code_page_of_locale_name(const std::string& locale);
// The code page of the first of "LC_ALL", "LC_CTYPE" and "LANG" that is
// set and not empty; 20127 when none is.
uint16_t locale_default_code_page();


// ---------------------------------------------------------------------------
// Process end and run-time errors

// The run-time error that ends the process; 0 while none is pending.
extern int32_t pending_run_time_error;

// Ends the process with a run-time error: the exit handler reports it.
[[noreturn]] void run_time_error(int32_t code);

// The process exit handler.  Without a pending run-time error it prints
// nothing.  For 100, 101, 202 and 203 it prints "Error while reading file",
// "Error while writing file", "Error: Stack Overflow" or "Error: Out of
// memory" and takes over the report of the error; other codes keep the
// run-time report ("Runtime error <code>" on standard error).  Then it
// prints "Compilation aborted <current_source_file_name>:<line>".
void abort_exit_handler();
// Installs abort_exit_handler in front of the run-time report, and turns a
// fatal signal into run-time error 202 (stack overflow) or 216 (any other
// access fault).  A second call does nothing.
void install_abort_exit_handler();

#endif
