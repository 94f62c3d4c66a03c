#ifndef ZEK_OBJECTS_OGWASM_SYMTAB_H
#define ZEK_OBJECTS_OGWASM_SYMTAB_H

// A symbol table for a linked module, for the symbol listers.
//
// A linked module names its functions only in its "name" section, which
// the LLVM symbol lister reads only from LLVM 17 on; every version reads
// the symbol table of a "linking" section.  The listing copy is the module
// with such a section appended: one function symbol for each defined
// function the "name" section names, of global binding when the module
// exports the function and of local binding otherwise (a lister shows
// "T" or "t"), placed where the format orders it: after the standard
// sections, before "name", "producers" and "target_features".  Nothing of the module itself changes, so the copy is no
// module to run; it only serves the lister.  A module that has a "linking"
// section already is copied as it is.
//
// Every count, length and index read from the module is checked against
// the bytes that hold it before it sizes anything.

#include <cstdint>
#include <string>
#include <vector>

// The copy of the module in memory; false, with the reason, when the
// module does not parse.  `symbols` is the number of function symbols of
// the appended table (0 when the module's own section was kept).
bool wasm_module_with_symbol_table(std::vector<uint8_t> module, std::vector<uint8_t>& copy,
                                   uint32_t& symbols, std::string& reason);

// The same for a module file, which must be a regular file of at most
// 2 GiB - 1 bytes.
bool wasm_module_file_with_symbol_table(const std::string& file_name, std::vector<uint8_t>& copy,
                                        uint32_t& symbols, std::string& reason);

#endif
