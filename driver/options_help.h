#ifndef ZEK_DRIVER_OPTIONS_HELP_H
#define ZEK_DRIVER_OPTIONS_HELP_H

// The pieces of the help writer that turn one line of the help text
// (message 11025) into an output line.  The writers themselves are declared
// with the option reader (driver/options.h).

#include <cstdint>
#include <string>

// A help-text line is: two selection characters, the level digit 0 to 3,
// the option without its "-" up to the first "_", then the description.
// False when the line is not meant for this compiler ("*" or "W" in the
// first column, "F" too with driver_lines; "*", "L" or "g" in the second).
// Otherwise output is the line as shown, indented and with the option in
// its column, and level its level.  A level digit out of range is an
// internal error.
bool format_help_line(const std::string& line, bool driver_lines, std::string& output,
                      int32_t& level);

// The screen rows an output line takes on an 80-column terminal: its
// characters div 80, plus 1.
int32_t help_line_rows(const std::string& line);

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_help_option_level = 2013112906;

#endif
