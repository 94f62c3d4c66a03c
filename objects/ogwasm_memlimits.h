#ifndef ZEK_OBJECTS_OGWASM_MEMLIMITS_H
#define ZEK_OBJECTS_OGWASM_MEMLIMITS_H

// The initial size of the memory of a linked WebAssembly module: the first
// memory it defines (memory section) or imports (import section, as the
// threads target's shared memory is).  Every count and length read from
// the module is checked against the bytes that hold it.

#include <cstdint>
#include <string>
#include <vector>

// The memory's initial size in 64 KiB pages; false when the module does
// not parse or has no memory.
bool read_wasm_memory_initial_pages(const std::vector<uint8_t>& module, uint64_t& pages);

// The same of a module file; false also when the file cannot be read.
bool read_wasm_memory_initial_pages_of_file(const std::string& file_name, uint64_t& pages);

#endif
