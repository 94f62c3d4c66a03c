/*
 * Gives the compiler's type and symbol classes their WebAssembly behaviour and installs the
 * target's subclasses in the class-reference variables, so that later creation through those
 * variables yields them. Externref pointers are ordinary pointer definitions carrying one extra
 * flag, which must survive saving, loading and duplication; funcrefs are routine variables with a
 * routine option. Both are recognised by shared predicates that the signature builder and the
 * classification of variables consult before looking at sizes. Signatures are built from the
 * parameter locations on the caller's side, with results returned through hidden parameters left
 * out of the result list. The rest names and marks the wrappers for suspending and promising
 * routines.
 */
#include "symbols/symcpu.h"

#include "base/cutils.h"
#include "base/verbose.h"
#include "symbols/defutil.h"
#include "symbols/entfile.h"
#include "symbols/ppu.h"

// ---------------------------------------------------------------------------
// Pointers

tcpupointerdef* tcpupointerdef::create_externref(tdef* pointed) {
  // Created directly rather than through cpointerdef, so the result has the flag field whichever
  // class that variable holds at the moment.
  auto* def = new tcpupointerdef(ctor_def_create{}, pointed);
  def->is_wasm_externref = true;
  return def;
}

// The suffix keeps the name of an externref pointer distinct from that of an ordinary pointer to
// the same type.
std::string tcpupointerdef::display_name() const {
  std::string name = tpointerdef::display_name();
  if (is_wasm_externref) name += ";wasmexternref";
  return name;
}

// The flag byte follows whatever the base class writes. read_target_extras has to take both in
// this same order, or everything read after them would be shifted.
void tcpupointerdef::write_target_extras(Tcompilerppufile& ppufile) {
  tpointerdef::write_target_extras(ppufile);
  ppufile.write_byte(is_wasm_externref ? 1 : 0);
}

void tcpupointerdef::read_target_extras(Tcompilerppufile& ppufile) {
  tpointerdef::read_target_extras(ppufile);
  is_wasm_externref = ppufile.read_byte() != 0;
}

tstoreddef* tcpupointerdef::duplicate() {
  // The inherited duplicate knows nothing of the flag, so it is carried over below. Without that
  // step the copy of an externref would turn into a plain 32-bit pointer in signatures.
  tstoreddef* copy = tpointerdef::duplicate();
  // The copy is made through cpointerdef, which holds this class once the
  // WebAssembly classes are installed.
  if (auto* cpu_copy = dynamic_cast<tcpupointerdef*>(copy)) {
    cpu_copy->is_wasm_externref = is_wasm_externref;
  }
  return copy;
}

// Compatible only when both pointers are externrefs or neither is. A null `other`, or a pointer of
// another class, counts as not being an externref.
bool tcpupointerdef::is_compatible_pointer_kind(const tpointerdef* other) const {
  return is_wasm_externref == def_is_wasm_externref(other);
}

// ---------------------------------------------------------------------------
// Routines and routine variables

bool tcpuprocvardef::requires_exact_param_types() const { return true; }

// Each call builds a new signature object, which the caller owns.
TWasmFuncType* tcpuprocvardef::wasm_function_type() { return build_wasm_function_type(this); }

bool tcpuprocdef::requires_exact_param_types() const { return true; }

TWasmFuncType* tcpuprocdef::wasm_function_type() { return build_wasm_function_type(this); }

// ---------------------------------------------------------------------------
// Reference types

bool def_is_wasm_funcref(const tdef* def) {
  // The kind test comes first because it is what makes the static cast below valid.
  if (def == nullptr || def->kind != procvardef) return false;
  return static_cast<const tprocvardef*>(def)->proc_options.contains(po_wasm_funcref);
}

bool def_is_wasm_externref(const tdef* def) {
  if (def == nullptr || def->kind != pointerdef) return false;
  // The kind alone does not prove the class: a pointer definition made before the target's classes
  // were installed has no flag, and the cast then gives null, meaning no externref.
  const auto* cpu = dynamic_cast<const tcpupointerdef*>(def);
  return cpu != nullptr && cpu->is_wasm_externref;
}

bool def_is_wasm_reference_type(const tdef* def) {
  return def_is_wasm_funcref(def) || def_is_wasm_externref(def);
}

// ---------------------------------------------------------------------------
// Function signatures

namespace {

// The operand size of a parameter on the caller's side.  When the parameter
// manager assigned no location, the size follows from how the parameter is
// passed: by address for var, out and constref parameters, otherwise by the
// size class of its type.
TCgSize caller_operand_size(const tparavarsym* para) {
  const TCGPara& location = para->caller_location;
  // Either a size or a first location counts as assigned. A location that is present but has size
  // OS_NO is returned as it is, and value_type_of_size then rejects it.
  if (location.cg_size != OS_NO || location.first_location != nullptr) return location.cg_size;
  switch (para->var_kind) {
    case vs_var:
    case vs_out:
    case vs_constref:
      // An address is a 32-bit operand whatever the type behind it: a var parameter of a 64-bit
      // integer gives OS_32, hence i32, while the same type passed by value is sized by its type.
      return OS_32;
    default:
      return size_class_of_def(para->var_type);
  }
}

// WebAssembly has no value type below 32 bits, so OS_8 and OS_S16 both widen to i32. On false
// `type` is left untouched, so callers must check the answer.
bool value_type_of_size(TCgSize size, TWasmBasicType& type) {
  switch (size) {
    case OS_8:
    case OS_16:
    case OS_32:
    case OS_S8:
    case OS_S16:
    case OS_S32:
      type = wbt_i32;
      return true;
    case OS_64:
    case OS_S64:
      type = wbt_i64;
      return true;
    case OS_F32:
      type = wbt_f32;
      return true;
    case OS_F64:
      type = wbt_f64;
      return true;
    default:
      return false;
  }
}

// Whether the result comes back through a hidden parameter pointing to the
// caller's storage: the signature then holds a function-result parameter, or,
// for the constructor of a record (or of a helper's non-object type), the
// self parameter, which points to the storage being built.
bool result_via_hidden_parameter(const tabstractprocdef* def) {
  // A constructor returning an objectdef skips this block and is judged by its parameters alone.
  // For other return types, a record is enough by itself; anything else needs the constructor to
  // belong to a helper.
  if (def->proc_type == potype_constructor && def->return_def != nullptr &&
      def->return_def->kind != objectdef) {
    if (def->return_def->kind == recorddef) return true;
    const TSymtable* owner = def->owner;
    if (owner != nullptr && owner->symtable_type == ObjectSymtable &&
        is_helper_def(owner->def_owner))
      return true;
  }
  if (def->para_list == nullptr) return false;
  for (tparavarsym* para : *def->para_list) {
    if (para->var_options.contains(vo_is_funcret)) return true;
  }
  return false;
}

}  // namespace

void fill_wasm_function_type(tabstractprocdef* def, TWasmFuncType& type) {
  // Must precede the loop, since caller_operand_size reads the locations this computes. The lists
  // are then cleared so that a signature object can be filled again without keeping old entries.
  def->compute_param_locations(callerside);
  type.params.clear();
  type.results.clear();
  if (def->para_list != nullptr) {
    type.params.reserve(static_cast<size_t>(def->para_list->count()));
    for (tparavarsym* para : *def->para_list) {
      // Reference types are tested before sizes because an externref is also a pointer definition
      // and would otherwise be typed by its operand size, as a number instead of a reference.
      if (def_is_wasm_funcref(para->var_type)) {
        type.append_param_type(wbt_funcref);
      } else if (def_is_wasm_externref(para->var_type)) {
        type.append_param_type(wbt_externref);
      } else {
        TWasmBasicType value_type = wbt_Unknown;
        if (!value_type_of_size(caller_operand_size(para), value_type))
          report_internal_error(ie_wasm_parameter_location_size);
        type.append_param_type(value_type);
      }
    }
  }
  // No result is listed for a missing return type, a type of size zero, or a value delivered
  // through a hidden parameter. In the last case the pointer is already among the parameters, so
  // listing a result too would describe the value twice.
  if (def->return_def != nullptr && def->return_def->byte_size() > 0 &&
      !result_via_hidden_parameter(def)) {
    TWasmBasicType result = wbt_i32;
    // A return type with no direct mapping is given as i32; the assignment is repeated in case the
    // failed call changed `result`.
    if (!wasm_type_of_def(def->return_def, result)) result = wbt_i32;
    type.append_result_type(result);
  }
}

TWasmFuncType* build_wasm_function_type(tabstractprocdef* def) {
  // The unique_ptr frees the object should filling it end in an exception; release then hands
  // ownership to the caller.
  auto type = std::make_unique<TWasmFuncType>(TWasmResultType{}, TWasmResultType{});
  fill_wasm_function_type(def, *type);
  return type.release();
}

// ---------------------------------------------------------------------------
// Suspending and promising wrappers

std::string wasm_suspending_import_name(const tprocdef* routine) {
  // The routine must have a symbol. One declared as Foo gives __zek_wasm_suspending_Foo.
  return "__zek_wasm_suspending_" + routine->proc_sym->declared_name();
}

std::string wasm_promising_export_name(const tprocdef* routine, bool last) {
  return (last ? "__zek_wasm_promising_last_" : "__zek_wasm_promising_first_") +
         routine->proc_sym->declared_name();
}

void set_wasm_promising_export(tprocdef* routine, std::string_view export_name, bool last) {
  auto* wasm_routine = dynamic_cast<tcpuprocdef*>(routine);
  // A routine may be marked twice, once for each slot, which is why one already of kind
  // tsk_wasm_promising is accepted. Any other synthetic kind, or a routine of another class, is an
  // internal error.
  if (wasm_routine == nullptr ||
      (routine->synthetic_kind != tsk_none && routine->synthetic_kind != tsk_wasm_promising))
    report_internal_error(ie_promising_wrapper_routine_kind);
  routine->synthetic_kind = tsk_wasm_promising;
  std::string& slot =
      last ? wasm_routine->promising_last_export_name : wasm_routine->promising_first_export_name;
  // Each slot can be filled only once; a second name for the same slot is an internal error rather
  // than an overwrite.
  if (!slot.empty())
    report_internal_error(last ? ie_promising_last_export_set : ie_promising_first_export_set);
  // The name is copied, so the caller's text need not outlive the call, and cut to 255 characters.
  slot.assign(export_name.substr(0, 255));
}

// ---------------------------------------------------------------------------
// WebAssembly globals

bool is_wasm_global_variable(const tstaticvarsym* sym) {
  return upper_short(sym->section_name) == "WEBASSEMBLY.GLOBAL";
}

bool lives_in_wasm_global(const tstaticvarsym* sym) {
  // Reference values cannot be stored in linear memory, so variables of these types go into
  // globals even without the section name.
  return is_wasm_global_variable(sym) || def_is_wasm_reference_type(sym->var_type);
}

bool wasm_value_type_of_variable(const tabstractvarsym* sym, TWasmBasicType& type) {
  const tdef* def = sym->var_type;
  if (def == nullptr) return false;
  // The reference tests must stay ahead of the pointer branch, which would report an externref as
  // i32. Unlike parameters, small ordinals are not widened here: a 4-byte ordinal gives i32 and an
  // 8-byte one i64, but a 2-byte one gives false. `type` is then unchanged.
  if (def_is_wasm_externref(def)) {
    type = wbt_externref;
  } else if (def_is_wasm_funcref(def)) {
    type = wbt_funcref;
  } else if (def->kind == orddef && def->byte_size() == 8) {
    type = wbt_i64;
  } else if (def->kind == pointerdef || (def->kind == orddef && def->byte_size() == 4)) {
    type = wbt_i32;
  } else if (def->kind == floatdef &&
             static_cast<const tfloatdef*>(def)->float_kind == s32real) {
    type = wbt_f32;
  } else if (def->kind == floatdef &&
             static_cast<const tfloatdef*>(def)->float_kind == s64real) {
    type = wbt_f64;
  } else {
    return false;
  }
  return true;
}

// For variables already known to have a WebAssembly value type; any other is an internal error
// instead of a false answer.
TWasmBasicType wasm_global_value_type(const tabstractvarsym* sym) {
  TWasmBasicType type = wbt_Unknown;
  if (!wasm_value_type_of_variable(sym, type)) report_internal_error(ie_wasm_global_value_type);
  return type;
}

// ---------------------------------------------------------------------------
// Class objects and start-up

namespace {

// The class-reference variables hold the addresses of these objects, so they need to exist for the
// whole run. Each is typed by the class object of its general class, which lets code that creates
// through the variable receive the target's subclass unawares.
const TClassOf<tcpufiledef, tfiledefclass> tcpufiledef_class;
const TClassOf<tcpuvariantdef, tvariantdefclass> tcpuvariantdef_class;
const TClassOf<tcpuformaldef, tformaldefclass> tcpuformaldef_class;
const TClassOf<tcpuforwarddef, tforwarddefclass> tcpuforwarddef_class;
const TClassOf<tcpuundefineddef, tundefineddefclass> tcpuundefineddef_class;
const TClassOf<tcpuerrordef, terrordefclass> tcpuerrordef_class;
const TClassOf<tcpupointerdef, tpointerdefclass> tcpupointerdef_class;
const TClassOf<tcpurecorddef, trecorddefclass> tcpurecorddef_class;
const TClassOf<tcpuobjectdef, tobjectdefclass> tcpuobjectdef_class;
const TClassOf<tcpuimplementedinterface, timplementedinterfaceclass>
    tcpuimplementedinterface_class;
const TClassOf<tcpuclassrefdef, tclassrefdefclass> tcpuclassrefdef_class;
const TClassOf<tcpuarraydef, tarraydefclass> tcpuarraydef_class;
const TClassOf<tcpuorddef, torddefclass> tcpuorddef_class;
const TClassOf<tcpufloatdef, tfloatdefclass> tcpufloatdef_class;
const TClassOf<tcpuprocvardef, tprocvardefclass> tcpuprocvardef_class;
const TClassOf<tcpuprocdef, tprocdefclass> tcpuprocdef_class;
const TClassOf<tcpustringdef, tstringdefclass> tcpustringdef_class;
const TClassOf<tcpuenumdef, tenumdefclass> tcpuenumdef_class;
const TClassOf<tcpusetdef, tsetdefclass> tcpusetdef_class;

const TClassOf<tcpulabelsym, tlabelsymclass> tcpulabelsym_class;
const TClassOf<tcpuunitsym, tunitsymclass> tcpuunitsym_class;
const TClassOf<tcpuprogramparasym, tprogramparasymclass> tcpuprogramparasym_class;
const TClassOf<tcpunamespacesym, tnamespacesymclass> tcpunamespacesym_class;
const TClassOf<tcpuprocsym, tprocsymclass> tcpuprocsym_class;
const TClassOf<tcputypesym, ttypesymclass> tcputypesym_class;
const TClassOf<tcpufieldvarsym, tfieldvarsymclass> tcpufieldvarsym_class;
const TClassOf<tcpulocalvarsym, tlocalvarsymclass> tcpulocalvarsym_class;
const TClassOf<tcpuparavarsym, tparavarsymclass> tcpuparavarsym_class;
const TClassOf<tcpustaticvarsym, tstaticvarsymclass> tcpustaticvarsym_class;
const TClassOf<tcpuabsolutevarsym, tabsolutevarsymclass> tcpuabsolutevarsym_class;
const TClassOf<tcpupropertysym, tpropertysymclass> tcpupropertysym_class;
const TClassOf<tcpuconstsym, tconstsymclass> tcpuconstsym_class;
const TClassOf<tcpuenumsym, tenumsymclass> tcpuenumsym_class;
const TClassOf<tcpusyssym, tsyssymclass> tcpusyssym_class;

}  // namespace

// Constants, enumeration values, type names and intrinsics have no call of their own here, because
// init_symvar runs init_symconstsym.
void init_symbol_units() {
  init_symdef();
  init_symdef_ord();
  init_symdef_ptr();
  init_symdef_record();
  init_symdef_array();
  init_symdef_proc();
  init_symdef_procdef();
  init_symdef_object();
  init_symsym();
  init_symvar();
}

// Overwrites the variables unconditionally, whereas init_symconstsym fills only empty ones, so the
// target's classes stay installed whichever runs first. It must still run before definitions are
// created through the variables: existing objects keep their class, and a pointer made earlier
// could not carry the externref flag.
void init_symcpu() {
  // Assigning the same class objects again changes nothing, so repeated
  // calls are harmless.
  cfiledef = &tcpufiledef_class;
  cvariantdef = &tcpuvariantdef_class;
  cformaldef = &tcpuformaldef_class;
  cforwarddef = &tcpuforwarddef_class;
  cundefineddef = &tcpuundefineddef_class;
  cerrordef = &tcpuerrordef_class;
  cpointerdef = &tcpupointerdef_class;
  crecorddef = &tcpurecorddef_class;
  cobjectdef = &tcpuobjectdef_class;
  cimplementedinterface = &tcpuimplementedinterface_class;
  cclassrefdef = &tcpuclassrefdef_class;
  carraydef = &tcpuarraydef_class;
  corddef = &tcpuorddef_class;
  cfloatdef = &tcpufloatdef_class;
  cprocvardef = &tcpuprocvardef_class;
  cprocdef = &tcpuprocdef_class;
  cstringdef = &tcpustringdef_class;
  cenumdef = &tcpuenumdef_class;
  csetdef = &tcpusetdef_class;

  clabelsym = &tcpulabelsym_class;
  cunitsym = &tcpuunitsym_class;
  cprogramparasym = &tcpuprogramparasym_class;
  cnamespacesym = &tcpunamespacesym_class;
  cprocsym = &tcpuprocsym_class;
  ctypesym = &tcputypesym_class;
  cfieldvarsym = &tcpufieldvarsym_class;
  clocalvarsym = &tcpulocalvarsym_class;
  cparavarsym = &tcpuparavarsym_class;
  cstaticvarsym = &tcpustaticvarsym_class;
  cabsolutevarsym = &tcpuabsolutevarsym_class;
  cpropertysym = &tcpupropertysym_class;
  cconstsym = &tcpuconstsym_class;
  cenumsym = &tcpuenumsym_class;
  csyssym = &tcpusyssym_class;
}
