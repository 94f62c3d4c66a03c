#ifndef ZEK_TESTS_FUZZ_FUZZ_SUPPORT_H
#define ZEK_TESTS_FUZZ_FUZZ_SUPPORT_H

// What the fuzz targets share: the compiler started once with its messages
// kept off the screen, and the input written to a file of a private folder
// (the scanner, the unit-file loader and the option reader all read files).

#include <cstddef>
#include <cstdint>
#include <string>

// Makes the folder the working folder and runs the registrations the
// compiler's main runs (once).
void fuzz_init_units();

// Starts the compiler's services for the target (once); messages are
// formatted but not shown.
void fuzz_start_compiler();

// Writes the bytes to `name` in the target's own folder (made on first
// use) and answers the full path.
std::string fuzz_write_input(const std::string& name, const uint8_t* data, std::size_t size);

// The target's own folder; removed with all in it when the process ends.
const std::string& fuzz_folder();

// An internal-error hook that prints the error and aborts: input read from a
// file must never reach one, so a target installs it while it reads.
bool fuzz_abort_on_internal_error(int32_t number, const std::string& text);

#endif
