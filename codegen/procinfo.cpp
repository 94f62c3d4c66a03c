#include "codegen/procinfo.h"

tprocinfo* current_procinfo = nullptr;
