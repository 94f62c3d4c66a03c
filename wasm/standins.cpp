// Stand-ins for the WebAssembly units until they are written.

#include "asmlists/aasmdata.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"
#include "wasm/cpupara.h"
#include "wasm/hlcgcpu.h"

