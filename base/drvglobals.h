#ifndef ZEK_BASE_DRVGLOBALS_H
#define ZEK_BASE_DRVGLOBALS_H

// The globals the driver sets and the units below it read, beyond the
// settings of base/globals.h: the source named on the command line, the
// program's heap and stack limits and the executable-header values that
// options and directives record, the calling-convention sets fixed at the
// end of option reading, the date and time the compile started, and
// whether message 1026 has been given.

#include <cstdint>
#include <string>

#include "base/globals.h"

// ---------------------------------------------------------------------------
// Values of options and directives

// The source named on the command line (short).
extern std::string source_file_name;

// Heap and stack limits of the program (-Ch, -Cs); 0 means "not set".
extern int64_t heap_size;
extern int64_t max_heap_size;
extern int32_t stack_size;

// Values for executable headers that the source's directives record (the
// WebAssembly targets have no such headers; the directives warn and keep
// the values).  Texts hold at most 255 characters.
struct tpeversion {
  uint16_t major = 0;
  uint16_t minor = 0;
  bool set = false;
};
extern bool description_set;
extern std::string screen_name;
extern std::string thread_name;
extern std::string copyright_text;
extern uint64_t image_base;
extern bool image_base_set;
extern uint32_t min_stack_size;
extern bool min_stack_size_set;
extern uint32_t max_stack_size;
extern bool max_stack_size_set;
extern uint16_t pe_flags;
extern bool pe_flags_set;
extern uint16_t pe_opt_flags;
extern bool pe_opt_flags_set;
extern tpeversion pe_user_version;
extern tpeversion pe_os_version;
extern tpeversion pe_subsystem_version;

// The calling conventions whose caller removes the parameters, and those
// that behave like cdecl; set at the end of option reading.
extern tproccalloptions caller_clears_stack_conventions;
extern tproccalloptions cdecl_like_conventions;

// ---------------------------------------------------------------------------
// The compile run

// Local date and time at the start of run_compile.  day_of_week counts from
// 0 for Sunday.  The scanner's date and time macros read it.
struct tcompiledatetime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t day_of_week = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t millisecond = 0;
};
extern tcompiledatetime compile_start_datetime;
// Message 1026 has been given; the module compiler gives it on its own and
// sets this too.  (compile_start_seconds, the seconds since midnight at
// the start, is in base/comphook.h.)
extern bool internal_exception_reported;

// Profiling timers around a pass of the compile: the peephole optimizer
// brackets its run with ct_aopt.  Nothing is measured.
enum class TCTimer : uint8_t { ct_none, ct_aopt };
void start_profiling_timer(TCTimer timer);
void stop_profiling_timer();

#endif
