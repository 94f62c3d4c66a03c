/*
 * Defines the storage for values that options and directives record, starting at zero, false or
 * empty; the separate _set flags let an image base, stack size or flag word of 0 that was given
 * count as given, and the timer calls do nothing.
 */
#include "base/drvglobals.h"

std::string source_file_name;

int64_t heap_size = 0;
int64_t max_heap_size = 0;
int32_t stack_size = 0;

bool description_set = false;
std::string screen_name;
std::string thread_name;
std::string copyright_text;
uint64_t image_base = 0;
bool image_base_set = false;
uint32_t min_stack_size = 0;
bool min_stack_size_set = false;
uint32_t max_stack_size = 0;
bool max_stack_size_set = false;
uint16_t pe_flags = 0;
bool pe_flags_set = false;
uint16_t pe_opt_flags = 0;
bool pe_opt_flags_set = false;
tpeversion pe_user_version;
tpeversion pe_os_version;
tpeversion pe_subsystem_version;

tproccalloptions caller_clears_stack_conventions;
tproccalloptions cdecl_like_conventions;

tcompiledatetime compile_start_datetime;
bool internal_exception_reported = false;

void start_profiling_timer(TCTimer /*timer*/) {}
void stop_profiling_timer() {}
