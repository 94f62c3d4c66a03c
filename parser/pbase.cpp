#include "parser/pbase.h"

tblock_type current_block_type = bt_none;
bool in_unit_interface = false;
tabstractrecorddef* structure_being_compiled = nullptr;
