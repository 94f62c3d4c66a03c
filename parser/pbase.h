#ifndef ZEK_PARSER_PBASE_H
#define ZEK_PARSER_PBASE_H

// Globals of the declaration parser that other subsystems read: the kind of
// block being parsed and whether a unit's interface part is being parsed.
// The parser itself is not written yet; these are the values it will keep
// up to date and that the global-state snapshot saves and restores.

#include <cstdint>

// The kind of declaration section or block being parsed.  Nodes record it
// (one byte each), so the order of the values is fixed.
enum tblock_type : uint8_t {
  bt_none,
  bt_general,
  bt_type,
  bt_const,
  bt_const_type,
  bt_var,
  bt_var_type,
  bt_except,
  bt_body
};

// The block being parsed; bt_none outside any.
extern tblock_type current_block_type;

// Set while the interface part of a unit is parsed (routine headings there
// are forward declarations); cleared when the implementation part starts.
extern bool in_unit_interface;

class tabstractrecorddef;

// The record or class whose declaration or method body is being compiled;
// nil outside any.  Overload resolution judges visibility from it.
extern tabstractrecorddef* structure_being_compiled;

#endif
