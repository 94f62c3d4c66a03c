#ifndef ZEK_SYMBOLS_SYMCPU_H
#define ZEK_SYMBOLS_SYMCPU_H

// The WebAssembly subclasses of every stored symbol and definition class.
// init_symcpu installs them in the class-reference variables, so every
// symbol and definition the compiler makes is of these classes.  Pointer
// types can be WebAssembly external references; routines and routine
// variables give WebAssembly function signatures and demand exact
// parameter types.

#include <memory>
#include <string>
#include <string_view>

#include "asmlists/cgbase.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"
#include "wasm/wasmtypes.h"

// ---------------------------------------------------------------------------
// Definitions

class tcpufiledef : public tfiledef {
public:
  using tfiledef::tfiledef;
};
class tcpuvariantdef : public tvariantdef {
public:
  using tvariantdef::tvariantdef;
};
class tcpuformaldef : public tformaldef {
public:
  using tformaldef::tformaldef;
};
class tcpuforwarddef : public tforwarddef {
public:
  using tforwarddef::tforwarddef;
};
class tcpuundefineddef : public tundefineddef {
public:
  using tundefineddef::tundefineddef;
};
class tcpuerrordef : public terrordef {
public:
  using terrordef::terrordef;
};

// A pointer type that may be a WebAssembly external reference (an opaque
// host value).  The flag is the last byte of the pointer's unit-file entry.
class tcpupointerdef : public tpointerdef {
public:
  using tpointerdef::tpointerdef;

  // An external reference to `pointed`.
  static tcpupointerdef* create_externref(tdef* pointed);

  // The pointer's name, followed by ";wasmexternref" for an external
  // reference.
  std::string display_name() const override;
  void write_target_extras(Tcompilerppufile& ppufile) override;
  void read_target_extras(Tcompilerppufile& ppufile) override;
  tstoreddef* duplicate() override;
  // Only pointers of the same kind (both or neither external references)
  // can be assigned to each other.
  bool is_compatible_pointer_kind(const tpointerdef* other) const override;

  bool is_wasm_externref = false;
};

class tcpurecorddef : public trecorddef {
public:
  using trecorddef::trecorddef;
};
class tcpuobjectdef : public tobjectdef {
public:
  using tobjectdef::tobjectdef;
};
class tcpuimplementedinterface : public TImplementedInterface {
public:
  using TImplementedInterface::TImplementedInterface;
};
class tcpuclassrefdef : public tclassrefdef {
public:
  using tclassrefdef::tclassrefdef;
};
class tcpuarraydef : public tarraydef {
public:
  using tarraydef::tarraydef;
};
class tcpuorddef : public torddef {
public:
  using torddef::torddef;
};
class tcpufloatdef : public tfloatdef {
public:
  using tfloatdef::tfloatdef;
};

class tcpuprocvardef : public tprocvardef {
public:
  using tprocvardef::tprocvardef;

  // True: arguments must have exactly the parameter types.
  bool requires_exact_param_types() const override;
  // build_wasm_function_type of this type; owned by the caller.
  TWasmFuncType* wasm_function_type();
};

// The object the WebAssembly code generator attaches to a routine; the
// routine releases it when it is destroyed.
class tcpuprocdef_backend_data {
public:
  virtual ~tcpuprocdef_backend_data() = default;
};

class tcpuprocdef : public tprocdef {
public:
  using tprocdef::tprocdef;

  // True: arguments must have exactly the parameter types.
  bool requires_exact_param_types() const override;
  // build_wasm_function_type of this routine; owned by the caller.
  TWasmFuncType* wasm_function_type();

  // The locals that hold the routine's frame pointer and the
  // "__stack_pointer" on entry (its base pointer), set by the routine
  // prologue; a built-in may set the base pointer's earlier.  Never stored.
  treference frame_pointer_reference;
  treference base_pointer_reference;
  std::unique_ptr<tcpuprocdef_backend_data> backend_data;
  // Empty unless the routine is exported as a promising wrapper; at most
  // 255 characters.
  std::string promising_first_export_name;
  std::string promising_last_export_name;
};

class tcpustringdef : public tstringdef {
public:
  using tstringdef::tstringdef;
};
class tcpuenumdef : public tenumdef {
public:
  using tenumdef::tenumdef;
};
class tcpusetdef : public tsetdef {
public:
  using tsetdef::tsetdef;
};

// ---------------------------------------------------------------------------
// Symbols

class tcpulabelsym : public tlabelsym {
public:
  using tlabelsym::tlabelsym;
};
class tcpuunitsym : public tunitsym {
public:
  using tunitsym::tunitsym;
};
class tcpuprogramparasym : public tprogramparasym {
public:
  using tprogramparasym::tprogramparasym;
};
class tcpunamespacesym : public tnamespacesym {
public:
  using tnamespacesym::tnamespacesym;
};
class tcpuprocsym : public tprocsym {
public:
  using tprocsym::tprocsym;
};
class tcputypesym : public ttypesym {
public:
  using ttypesym::ttypesym;
};
class tcpufieldvarsym : public tfieldvarsym {
public:
  using tfieldvarsym::tfieldvarsym;
};
class tcpulocalvarsym : public tlocalvarsym {
public:
  using tlocalvarsym::tlocalvarsym;
};
class tcpuparavarsym : public tparavarsym {
public:
  using tparavarsym::tparavarsym;
};
class tcpustaticvarsym : public tstaticvarsym {
public:
  using tstaticvarsym::tstaticvarsym;
};
class tcpuabsolutevarsym : public tabsolutevarsym {
public:
  using tabsolutevarsym::tabsolutevarsym;
};
class tcpupropertysym : public tpropertysym {
public:
  using tpropertysym::tpropertysym;
};
class tcpuconstsym : public tconstsym {
public:
  using tconstsym::tconstsym;
};
class tcpuenumsym : public tenumsym {
public:
  using tenumsym::tenumsym;
};
class tcpusyssym : public tsyssym {
public:
  using tsyssym::tsyssym;
};

// ---------------------------------------------------------------------------
// Reference types

// A routine-variable type with po_wasm_funcref.
bool def_is_wasm_funcref(const tdef* def);
// A pointer type that is a WebAssembly external reference.
bool def_is_wasm_externref(const tdef* def);
bool def_is_wasm_reference_type(const tdef* def);

// ---------------------------------------------------------------------------
// Function signatures

// The WebAssembly signature of a routine or routine-variable type, owned by
// the caller: a value type per parameter (hidden ones included) from its
// caller-side location, and the result's value type unless the result is
// returned through a hidden parameter.  Internal error 2019093001 for a
// parameter of an operand size that no value type holds.
TWasmFuncType* build_wasm_function_type(tabstractprocdef* def);
// The same signature written into `type`, whose lists are emptied first
// and keep their room: for a caller that only reads it and may use one
// object for many routines.
void fill_wasm_function_type(tabstractprocdef* def, TWasmFuncType& type);

// ---------------------------------------------------------------------------
// Suspending and promising wrappers

// "__zek_wasm_suspending_" + the routine symbol's declared name.
std::string wasm_suspending_import_name(const tprocdef* routine);
// "__zek_wasm_promising_last_" (last) or "__zek_wasm_promising_first_"
// + the routine symbol's declared name.
std::string wasm_promising_export_name(const tprocdef* routine, bool last);
// Marks an exported routine as needing a promising wrapper exported under
// `export_name` (cut to 255 characters): its synthetic kind becomes
// tsk_wasm_promising (internal error 2023061301 when it has another kind,
// or is no WebAssembly routine) and the name is stored as its last or
// first promising export name, each only once (internal errors 2023061601
// and 2023061602).
void set_wasm_promising_export(tprocdef* routine, std::string_view export_name, bool last);

// ---------------------------------------------------------------------------
// WebAssembly globals

// A static variable whose section name is "WEBASSEMBLY.GLOBAL" in any
// letter case: it becomes a WebAssembly global.
bool is_wasm_global_variable(const tstaticvarsym* sym);
// A static variable kept in a WebAssembly global: one of the section
// "WebAssembly.Global", or one of a WebAssembly reference type, which
// linear memory cannot hold.
bool lives_in_wasm_global(const tstaticvarsym* sym);
// The value type of a variable by its type; false when none fits.
bool wasm_value_type_of_variable(const tabstractvarsym* sym, TWasmBasicType& type);
// The same; internal error 2022072501 when there is none.
TWasmBasicType wasm_global_value_type(const tabstractvarsym* sym);

// ---------------------------------------------------------------------------
// Start-up

// Starts the generic symbol and definition units in their order: each
// installs its classes in the class-reference variables and its loaders of
// unit-file entries.  init_symcpu then puts the WebAssembly classes over
// them.  Calling it again installs the same classes and loaders.
void init_symbol_units();

// Installs the WebAssembly classes in all class-reference variables,
// replacing whatever is there.  Calling it again installs the same classes.
void init_symcpu();

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_promising_wrapper_routine_kind = 2023061301;
// The wasa writer raises the same number on purpose (ie_wasa_parameter_size).
inline constexpr int32_t ie_wasm_parameter_location_size = 2019093001;
inline constexpr int32_t ie_promising_last_export_set = 2023061601;
inline constexpr int32_t ie_promising_first_export_set = 2023061602;
inline constexpr int32_t ie_wasm_global_value_type = 2022072501;

#endif
