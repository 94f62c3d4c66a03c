#ifndef ZEK_OPTIMIZE_WPO_H
#define ZEK_OPTIMIZE_WPO_H

// Whole-program optimisation: the manager with its feedback files, made at
// compiler start and freed at compiler end.  The manager does not exist
// yet: starting does nothing, stopping clears the feedback file names.

void start_whole_program_optimisation();
void stop_whole_program_optimisation();

#endif
