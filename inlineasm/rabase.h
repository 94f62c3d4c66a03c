#ifndef ZEK_INLINEASM_RABASE_H
#define ZEK_INLINEASM_RABASE_H

// The registry of inline-assembler modes: each mode has an id, a name and
// the class of the reader that reads its asm blocks.

#include <array>
#include <memory>
#include <string>

#include "base/classref.h"
#include "base/globals.h"

class TAsmList;

// An inline-assembler reader: reads one asm block from the active scanner.
// The reader of each mode derives from it.
struct ctor_asmreader_create {};
class tbaseasmreader {
public:
  explicit tbaseasmreader(ctor_asmreader_create) {}
  virtual ~tbaseasmreader() = default;
  tbaseasmreader(const tbaseasmreader&) = delete;
  tbaseasmreader& operator=(const tbaseasmreader&) = delete;

  // Reads the block after ASM up to its closing END and returns its items
  // (owned by the caller); ASM is the current token afterwards, so that
  // consuming it reads the token after the block.  Abstract here.
  virtual TAsmList* read_asm_block();
};

// The class reference of the inline-assembler readers.
class tcbaseasmreader
    : public TClassObject<tbaseasmreader, TClassCtor<ctor_asmreader_create, tbaseasmreader>> {};
extern const TClassOf<tbaseasmreader, tcbaseasmreader> tbaseasmreader_class;

struct tasmmodeinfo {
  tasmmode id = asmmode_none;
  std::string name;  // at most 12 characters, upper case
  const tcbaseasmreader* reader_class = nullptr;
};
using pasmmodeinfo = tasmmodeinfo*;

// One slot per mode id; the table owns its records.
extern std::array<std::unique_ptr<tasmmodeinfo>, asmmode_count> asm_mode_table;

// Stores a copy in the slot of the record's id.  A second registration of
// an id prints a warning line on standard output and replaces the record.
void add_asm_mode_record(const tasmmodeinfo& info);
// The upper-cased name ("DEFAULT" stands for "STANDARD") among the
// registered modes; the last matching slot wins.  False, and mode
// unchanged, when none matches.
bool find_asm_mode_by_name(const std::string& name, tasmmode& mode);
// Frees every record (the unit's finalisation).
void release_asm_mode_table();

#endif
