#include "optimize/wpo.h"

#include "base/globals.h"

void start_whole_program_optimisation() {}

void stop_whole_program_optimisation() {
  wpo_feedback_input_file.clear();
  wpo_feedback_output_file.clear();
}
