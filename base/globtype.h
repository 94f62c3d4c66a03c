#ifndef ZEK_BASE_GLOBTYPE_H
#define ZEK_BASE_GLOBTYPE_H

// Small types shared by every part of the compiler.

#include <cstdint>

// A source position: line and column (from 1), the number of the input file
// in its module's input-file list, and the index of the module.
struct tfileposinfo {
  int32_t line = 0;
  uint16_t column = 0;
  uint16_t fileindex = 0;
  uint16_t moduleindex = 0;

  bool operator==(const tfileposinfo&) const = default;
};

#endif
