#ifndef ZEK_TESTS_SYMBOLS_SCANNER_IN_USE_H
#define ZEK_TESTS_SYMBOLS_SCANNER_IN_USE_H

// A scanner installed as the one in use for the lifetime of the guard (or
// the fixture that holds it): lookups record the uses of symbols, which
// needs a scanner in use.  At its end no scanner is installed, so the
// active scanner is again the current module's.

#include "scanner/scanner.h"

namespace {

struct tscannerinuse {
  tscannerinuse() { install_active_scanner(&scanner); }
  ~tscannerinuse() { install_active_scanner(nullptr); }
  tscannerinuse(const tscannerinuse&) = delete;
  tscannerinuse& operator=(const tscannerinuse&) = delete;

  tscannerfile scanner;
};

}  // namespace

#endif
