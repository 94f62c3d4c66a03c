#include "wasm/aasmcpu.h"

void init_instruction_tables() {}

void done_instruction_tables() {}

TLinkedListItem* tai_export_name::make_copy() const { return new tai_export_name(*this); }
