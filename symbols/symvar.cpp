/*
 * Implements the symbols for variables, fields, parameters, absolute variables and properties,
 * with their register choice, linker names and storage in unit files. Before writing,
 * encode_references prepares the stored references; the load constructors read data back in the
 * order in which write_to_unit_file put it, and resolve_references later turns references into
 * pointers. Each class lets its base class handle its share first, and the concrete class closes
 * the entry. Loading goes through class references such as cparavarsym, which init_symvar must
 * have set, so a target can supply its own subclasses.
 */
#include "symbols/symvar.h"

#include <bit>
#include <string>

#include "base/cutils.h"
#include "base/drvglobals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"

namespace {

// Adds a parameter symbol to the parameter table of an accessor template.
void add_template_parameter(tprocdef* accessor_template, tparavarsym* para) {
  TSymtable* table =
      accessor_template != nullptr ? accessor_template->own_symtable(gs_para) : nullptr;
  // Nobody else holds the new parameter yet, so it is deleted before the error is reported. On
  // success it is handed to the table.
  if (table == nullptr) {
    delete para;
    report_internal_error(ie_template_without_parameter_table);
  }
  table->add_symbol(para, false);
}

// A static array whose high bound is below its low bound.
bool is_empty_static_array(const tdef* def) {
  if (def->kind != arraydef) return false;
  const auto* array = dynamic_cast<const tarraydef*>(def);
  // Bounds such as 0..-1 describe an array without elements. storage_size() uses this to give such
  // a variable no room at all.
  return array != nullptr && def_is_static_array(def) && array->high_range < array->low_range;
}

// The routine information flags of the routine being compiled.
bool current_routine_has(tprocinfoflag flag) {
  // Outside a routine current_procinfo is nil and every flag reads as not set.
  return current_procinfo != nullptr && current_procinfo->flags.contains(flag);
}

}  // namespace

namespace {

// Internal errors of variable and property symbols.
constexpr int32_t ie_bit_size_of_non_ordinal = 2006082010;
constexpr int32_t ie_external_field_name = 2014033001;
constexpr int32_t ie_absolute_at_variable_name = 200411062;
constexpr int32_t ie_static_field_without_storage = 2007012501;
constexpr int32_t ie_field_accessor_without_type = 200310071;

// Sets of up to 32 elements as their stored bytes: byte k holds elements
// 8k to 8k+7.
void write_set32(Tcompilerppufile& ppufile, uint32_t bits, int32_t byte_count) {
  // The buffer has four bytes, so byte_count must be from 1 to 4. Shifting fixes the byte order
  // whatever the host uses: element 9 ends up in byte 1 as bit 1. The last argument is the index
  // of the last byte, not the count.
  uint8_t bytes[4];
  for (int32_t k = 0; k < byte_count; ++k) bytes[k] = static_cast<uint8_t>(bits >> (8 * k));
  ppufile.write_set_bytes(bytes, byte_count - 1);
}

uint32_t read_set32(Tcompilerppufile& ppufile, int32_t byte_count) {
  // Reverses write_set32 and must be given the same byte count. Each byte is widened before its
  // shift, so byte 3 can move up by 24 without touching a sign bit; elements beyond the bytes read
  // stay clear.
  uint8_t bytes[4] = {};
  ppufile.read_set_bytes(bytes, byte_count - 1);
  uint32_t bits = 0;
  for (int32_t k = 0; k < byte_count; ++k) bits |= static_cast<uint32_t>(bytes[k]) << (8 * k);
  return bits;
}

// Whether a parameter read from a unit file has a role and number the
// compiler gives: a hidden parameter has exactly one of the roles below and
// a declared one none; the number places it among the parameters.
bool role_and_number_fit(const tparavarsym& param) {
  const tvaroptions& options = param.var_options;
  // Counting instead of stopping at the first role also catches a hidden parameter with two roles,
  // which would make the number checks below ambiguous.
  int32_t roles = 0;
  for (tvaroption role : {vo_is_funcret, vo_is_self, vo_is_vmt, vo_is_parentfp, vo_is_high_para,
                          vo_is_typinfo_para, vo_is_msgsel, vo_is_range_check,
                          vo_is_overflow_check})
    if (options.contains(role)) ++roles;
  if (roles != (is_hidden(&param) ? 1 : 0)) return false;
  const uint16_t number = param.param_number;
  if (options.contains(vo_is_funcret)) return number == pos_result || number == pos_result_managed;
  if (options.contains(vo_is_self)) return number == pos_self || number == pos_objc_self;
  if (options.contains(vo_is_vmt)) return number == pos_vmt;
  if (options.contains(vo_is_msgsel)) return number == pos_objc_cmd;
  if (options.contains(vo_is_parentfp))
    return number == pos_block_literal || number == pos_parentfp || number == pos_parentfp_last;
  // Companions end in 1 and written parameters are multiples of ten: 20 fits a written one, 21 a
  // high bound or type information parameter, and 25 neither.
  if (options.contains(vo_is_high_para) || options.contains(vo_is_typinfo_para))
    return number % 10 == 1;
  // Written parameters, also those an operator takes as its checks.
  return number > 0 && number % 10 == 0;
}

// An empty access list, written where a list is missing.
const tpropaccesslist& empty_access_list() {
  // A function-local static is built on first use and lives until the program ends, so the
  // returned reference stays valid.
  static const tpropaccesslist empty;
  return empty;
}

}  // namespace

// ---------------------------------------------------------------------------
// Variables

tabstractvarsym::tabstractvarsym(tsymtyp kind, std::string_view name, tvarspez spez, tdef* type,
                                 const tvaroptions& options)
    : tstoredsym(kind, name) {
  // The register class comes from the type alone: kind and options are
  // still zero here.
  assign_type(type);
  // These must follow assign_type: with vo_volatile already present it would return before
  // choosing a register class.
  var_kind = spez;
  var_state = vs_declared;
  var_options = options;
}

tabstractvarsym::tabstractvarsym(tsymtyp kind, Tcompilerppufile& ppufile)
    : tstoredsym(kind, ppufile) {
  var_kind = ppufile.read_enum(vs_final);
  register_class = ppufile.read_enum(vr_addr);
  access_flags = tvarsymaccessflags::from_bits(read_set32(ppufile, 1));
  // Just a reference is read here. var_type is not usable until resolve_references has run, since
  // the type may come later in the file.
  var_type_ref = ppufile.read_deref();
  var_options = tvaroptions::from_bits(read_set32(ppufile, 4));
  // The state of a plain variable is not stored, so a loaded one counts as read and written. A
  // parameter replaces this with its stored state.
  var_state = vs_readwritten;
}

void tabstractvarsym::encode_references() {
  tstoredsym::encode_references();
  var_type_ref.encode_definition(var_type);
}

void tabstractvarsym::resolve_references() {
  tstoredsym::resolve_references();
  var_type = var_type_ref.resolve_definition();
  // Every variable, field and parameter is stored with its type; a stored
  // one without it comes from a damaged file.
  if (var_type == nullptr && current_module != nullptr && current_module->from_unit_file)
    report_unreadable_unit_file();
}

void tabstractvarsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoredsym::write_to_unit_file(ppufile);
  ppufile.write_byte(var_kind);
  {
    // What the code generator may decide differently next time does not
    // make dependent units recompile.
    tppucrcoff crc_off(ppufile);
    ppufile.write_byte(register_class);
    write_set32(ppufile, static_cast<uint32_t>(access_flags.to_bits()), 1);
  }
  ppufile.write_deref(var_type_ref);
  write_set32(ppufile, static_cast<uint32_t>(var_options.to_bits()), 4);
}

// Sets the type and picks a register class that suits it. Volatile variables, and those in tables
// whose variables may not live in registers, keep the class they had, as does a variable whose
// type matches none of the cases. A symbol without an owner is judged by its type alone, which is
// the situation during construction.
void tabstractvarsym::assign_type(tdef* type) {
  var_type = type;
  if (var_options.contains(vo_volatile)) return;
  if (owner != nullptr) {
    const TSymtabletype table_type = owner->symtable_type;
    const bool may_use_registers =
        table_type == localsymtable || table_type == parasymtable ||
        (table_type == staticsymtable &&
         !active_settings.module_switch_set.contains(cs_create_pic));
    if (!may_use_registers) return;
  }
  const tstoreddef* stored = type != nullptr ? type->as_stored_def() : nullptr;
  if (stored == nullptr) return;
  // Keeps a record variable of more than 8 bytes, say 16, out of integer registers even if its
  // type would fit. Parameters and function results are exempt.
  const bool large_record = is_record_def(type) && type->byte_size() > 8 &&
                            kind != paravarsym && !var_options.contains(vo_is_funcret);
  // The second case is a const parameter passed by hidden pointer: what has to be held is the
  // address, and that fits an integer register.
  if ((stored->fits_integer_register() && !large_record) ||
      (stored->is_implicit_pointer_value() && kind == paravarsym && var_kind == vs_const))
    register_class = vr_intreg;
  else if (stored->fits_fpu_register())
    register_class = float_in_vector_registers(type) ? vr_mmreg : vr_fpureg;
  // Vector arrays in vector registers do not exist on this target.
}

int64_t tabstractvarsym::storage_size() const {
  // The layout code relies on this zero: an empty array as a field does not advance the record's
  // size.
  if (var_type == nullptr || is_empty_static_array(var_type)) return 0;
  return var_type->byte_size();
}

int64_t tabstractvarsym::packed_bit_size() const {
  // Only ordinal types have a size in bits here, so callers have to check the type first, as the
  // bit-packed layout does.
  if (var_type == nullptr || !def_is_ordinal(var_type))
    report_internal_error(ie_bit_size_of_non_ordinal);
  return var_type->size_in_bits();
}

// Whether the variable may be kept in a register in the routine being compiled. The answer depends
// on current_procinfo and the active switches as well as the symbol, so it can differ between
// routines. An assembler block, exceptions or labels reached from other routines rule out every
// variable of the routine.
bool tabstractvarsym::is_register_candidate(bool for_reference_parameter) const {
  if (!active_settings.optimizer_switch_set.contains(cs_opt_regvar)) return false;
  if (current_routine_has(pi_has_assembler_block) || current_routine_has(pi_uses_exceptions) ||
      current_routine_has(pi_has_interproclabel))
    return false;
  if (register_class == vr_none) return false;
  // vr_addr means that the address is what would be held, so it is accepted only if the caller
  // asks on behalf of a reference parameter.
  if (!for_reference_parameter && register_class == vr_addr) return false;
  // A record that is written to qualifies only if it boils down to one value, as single_field_type
  // decides. A record around one integer may stay, while one with two fields is refused once its
  // state is vs_written or vs_readwritten.
  if (var_type != nullptr && is_record_def(var_type) && register_class != vr_addr) {
    const auto* fields =
        dynamic_cast<const tabstractrecordsymtable*>(var_type->own_symtable(gs_record));
    tdef* single_type = nullptr;
    const bool single_field = fields != nullptr && fields->single_field_type(single_type);
    if (!single_field && (var_state == vs_written || var_state == vs_readwritten)) return false;
  }
  return true;
}

tsym* tabstractvarsym::find_high_companion() const {
  if (owner == nullptr) return nullptr;
  // The companion is tied to its parameter by name alone: for a parameter named arr the same table
  // is searched for higharr.
  return owner->find_symbol("high" + name());
}

void tabstractvarsym::set_address_taken(bool value) {
  if (value)
    access_flags.include(vsa_addr_taken);
  else
    access_flags.exclude(vsa_addr_taken);
}

void tabstractvarsym::set_accessed_from_other_scope(bool value) {
  if (value)
    access_flags.include(vsa_different_scope);
  else
    access_flags.exclude(vsa_different_scope);
}

// --- Fields

tfieldvarsym::tfieldvarsym(ctor_sym_create, std::string_view name, tvarspez spez, tdef* type,
                           tvaroptions options)
    : tabstractvarsym(fieldvarsym, name, spez, type, options) {}

tfieldvarsym::tfieldvarsym(ctor_sym_load, Tcompilerppufile& ppufile)
    : tabstractvarsym(fieldvarsym, ppufile) {
  field_offset = ppufile.read_int32();
  // The base constructor has already read var_options, so the flag tells whether a name follows.
  // The writer makes the same test; if the two differed, everything after this point would be
  // misread.
  if (var_options.contains(vo_has_mangledname)) external_name = ppufile.read_short_string();
  read_target_extras(ppufile);
}

void tfieldvarsym::set_external_name(const std::string&) {
  // A field does not accept an external name by this route, so reaching it is an internal error.
  report_internal_error(ie_external_field_name);
}

std::string tfieldvarsym::static_storage_name() const {
  // Joins the owner's name in lower case and the field's own name: table TList and field name
  // COUNT give tlist_COUNT. linker_name() searches for the storage symbol under this name, so both
  // sides have to build it the same way.
  return (owner != nullptr ? lower_string(owner->name) : std::string()) + "_" + name();
}

std::string tfieldvarsym::linker_name() const {
  const tdef* owning_type = owner != nullptr ? owner->def_owner : nullptr;
  if (is_objc_class_def(owning_type)) {
    // Built on the first request and kept. With prefix "_", a class known externally as Foo and a
    // field bar, the result is _OBJC_IVAR_$_Foo.bar.
    if (objc_ivar_name.empty())
      objc_ivar_name = target_info.c_prefix + "OBJC_IVAR_$_" +
                       def_external_name(owning_type) + "." + real_name;
    return objc_ivar_name;
  }
  if (sym_options.contains(sp_static)) {
    // The storage symbol made by create_for_field with
    // static_storage_name(): its key is "_static_" + that name.
    const std::string key = "_static_" + static_storage_name();
    tsym* storage = nullptr;
    TSymtable* table = nullptr;
    // The general lookup comes first, then the unit of the current module. If neither finds the
    // storage symbol, the static field has nowhere to live and an internal error is raised.
    if (!lookup_symbol(key, storage, table) &&
        !lookup_symbol_in_unit(current_module, key, storage, table))
      report_internal_error(ie_static_field_without_storage);
    if (storage == nullptr) report_internal_error(ie_static_field_without_storage);
    // A static field has no linker name of its own; it takes that of its storage, so both refer to
    // the same memory.
    return storage->linker_name();
  }
  return tsym::linker_name();
}

void tfieldvarsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tabstractvarsym::write_to_unit_file(ppufile);
  ppufile.write_int32(field_offset);
  if (var_options.contains(vo_has_mangledname)) ppufile.write_short_string(external_name);
  close_unit_file_entry(ppufile, ibfieldvarsym);
}

// --- Local, static and parameter variables

tabstractnormalvarsym::tabstractnormalvarsym(tsymtyp kind, std::string_view name, tvarspez spez,
                                             tdef* type, const tvaroptions& options)
    : tabstractvarsym(kind, name, spez, type, options) {}

tabstractnormalvarsym::tabstractnormalvarsym(tsymtyp kind, Tcompilerppufile& ppufile)
    : tabstractvarsym(kind, ppufile) {
  default_value_ref = ppufile.read_deref();
}

void tabstractnormalvarsym::encode_references() {
  tabstractvarsym::encode_references();
  default_value_ref.encode_symbol(default_value);
}

void tabstractnormalvarsym::resolve_references() {
  tabstractvarsym::resolve_references();
  default_value = default_value_ref.resolve_symbol();
}

void tabstractnormalvarsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tabstractvarsym::write_to_unit_file(ppufile);
  ppufile.write_deref(default_value_ref);
}

// Any one of the conditions is enough. Several look at the module and routine being compiled, so
// the result belongs to the current place in the program and not to the variable alone.
bool tabstractnormalvarsym::needs_global_symbol() const {
  if (owner != nullptr && owner->symtable_type == globalsymtable) return true;
  // Smart linking into a library without one section per symbol: every
  // symbol is its own object file, so the variable must be reachable from
  // the others.
  if (active_settings.module_switch_set.contains(cs_create_smart) &&
      target_info.flags.contains(tf_smartlink_library) &&
      !target_info.flags.contains(tf_smartlink_sections))
    return true;
  if (current_module != nullptr && current_module->is_library) return true;
  const tprocdef* routine = current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
  // The body of an inline routine can be expanded in another module, which then has to reach the
  // variable. With automatic inlining on, this goes for each routine not marked noinline.
  if (routine != nullptr &&
      (routine->proc_options.contains(po_inline) ||
       (!routine->proc_options.contains(po_noinline) &&
        active_settings.optimizer_switch_set.contains(cs_opt_autoinline))))
    return true;
  return var_options.contains(vo_is_public);
}

// --- Static variables

tstaticvarsym::tstaticvarsym(ctor_sym_create, std::string_view name, tvarspez spez, tdef* type,
                             tvaroptions options)
    : tabstractnormalvarsym(staticvarsym, name, spez, type, options) {}

tstaticvarsym::tstaticvarsym(ctor_sym_create_dll_var, std::string_view name, tvarspez spez,
                             tdef* type)
    : tabstractnormalvarsym(staticvarsym, name, spez, type, tvaroptions{vo_is_dll_var}) {}

tstaticvarsym::tstaticvarsym(ctor_sym_create_with_assembler_name, std::string_view name,
                             std::string_view assembler_name, tvarspez spez, tdef* type)
    : tabstractnormalvarsym(staticvarsym, name, spez, type, tvaroptions()) {
  // The call names its class because a virtual call in a constructor would not reach a subclass
  // anyway. It comes after the base constructor, which sets the options and would otherwise wipe
  // out vo_has_mangledname.
  tstaticvarsym::set_assembler_name(std::string(assembler_name));
}

// Creates the storage of a static field with the field's kind and type. The name is expected to be
// the field's static_storage_name(), because tfieldvarsym::linker_name() searches for the symbol
// under it. A nil field gives a value variable without a type.
tstaticvarsym::tstaticvarsym(ctor_sym_create_for_field, std::string_view name,
                             tfieldvarsym* field)
    : tabstractnormalvarsym(staticvarsym, "$_static_" + std::string(name),
                            field != nullptr ? field->var_kind : vs_value,
                            field != nullptr ? field->var_type : nullptr, tvaroptions()),
      field_symbol(field) {}

tstaticvarsym::tstaticvarsym(ctor_sym_load, Tcompilerppufile& ppufile)
    : tabstractnormalvarsym(staticvarsym, ppufile) {
  // Both strings are optional, and the flags the base constructor read say which are there. They
  // have to be read in the order in which they were written, name before section.
  if (var_options.contains(vo_has_mangledname)) assembler_name = ppufile.read_ansi_string();
  if (var_options.contains(vo_has_section)) section_name = ppufile.read_ansi_string();
  field_symbol_ref = ppufile.read_deref();
  read_target_extras(ppufile);
}

void tstaticvarsym::set_assembler_name(const std::string& name) {
  assembler_name = name;
  var_options.include(vo_has_mangledname);
}

void tstaticvarsym::set_assembler_base_name(const std::string& name) {
  assembler_base_name = name;
  // linker_name() returns a stored name as it is, so the old one must go for the new base name to
  // take effect.
  assembler_name.clear();
  var_options.include(vo_has_mangledname);
}

std::string tstaticvarsym::linker_name() const {
  // The name is built on the first call and then kept, so the owner and the vo_is_typed_const
  // option should be final by then. A base name, if given, replaces the symbol's name within the
  // built one.
  if (assembler_name.empty())
    assembler_name = build_assembler_name(
        var_options.contains(vo_is_typed_const) ? "TC" : "U", owner,
        assembler_base_name.empty() ? name() : assembler_base_name);
  return assembler_name;
}

void tstaticvarsym::encode_references() {
  tabstractnormalvarsym::encode_references();
  field_symbol_ref.encode_symbol(field_symbol);
}

void tstaticvarsym::resolve_references() {
  tabstractnormalvarsym::resolve_references();
  // The cast gives nil both for a variable that is not the storage of a field and for a reference
  // to some other kind of symbol.
  field_symbol = dynamic_cast<tfieldvarsym*>(field_symbol_ref.resolve_symbol());
}

void tstaticvarsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tabstractnormalvarsym::write_to_unit_file(ppufile);
  // Asks linker_name() instead of writing the member: when just a base name was set,
  // assembler_name is still empty and has to be built now, so that importing units see the
  // complete name.
  if (var_options.contains(vo_has_mangledname)) ppufile.write_ansi_string(linker_name());
  if (var_options.contains(vo_has_section)) ppufile.write_ansi_string(section_name);
  ppufile.write_deref(field_symbol_ref);
  close_unit_file_entry(ppufile, ibstaticvarsym);
}

// --- Local variables

tlocalvarsym::tlocalvarsym(ctor_sym_create, std::string_view name, tvarspez spez, tdef* type,
                           tvaroptions options)
    : tabstractnormalvarsym(localvarsym, name, spez, type, options) {}

tlocalvarsym::tlocalvarsym(ctor_sym_load, Tcompilerppufile& ppufile)
    : tabstractnormalvarsym(localvarsym, ppufile) {
  read_target_extras(ppufile);
}

void tlocalvarsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tabstractnormalvarsym::write_to_unit_file(ppufile);
  close_unit_file_entry(ppufile, iblocalvarsym);
}

// --- Parameters

tparavarsym::tparavarsym(ctor_sym_create, std::string_view name, uint16_t number, tvarspez spez,
                         tdef* type, tvaroptions options)
    : tabstractnormalvarsym(paravarsym, name, spez, type, options), param_number(number) {
  // These parameters arrive with a value from the caller. The function result may be passed in the
  // same way but holds nothing yet, so it stays at vs_declared.
  if ((spez == vs_value || spez == vs_const || spez == vs_var || spez == vs_constref) &&
      !options.contains(vo_is_funcret))
    var_state = vs_initialised;
}

tparavarsym::tparavarsym(std::string_view name, uint16_t number, tvarspez spez, tdef* type,
                         const tvaroptions& options)
    : tparavarsym(ctor_sym_create{}, name, number, spez, type, options) {}

tparavarsym::tparavarsym(ctor_sym_load, Tcompilerppufile& ppufile)
    : tabstractnormalvarsym(paravarsym, ppufile) {
  param_number = ppufile.read_word();
  is_univ = ppufile.read_bool();
  // Overrides the vs_readwritten that the base constructor gave, so a loaded parameter keeps the
  // state its unit found.
  var_state = ppufile.read_enum(vs_readwritten);
  use_count = ppufile.read_byte();
  if (var_options.contains(vo_has_explicit_paraloc)) caller_location.read_from_unit_file(ppufile);
  read_target_extras(ppufile);
  // A role that does not match its number marks the file as damaged. The object is still complete,
  // and it is up to the reader of the entry to act on the flag.
  if (!role_and_number_fit(*this)) ppufile.error = true;
}

void tparavarsym::encode_references() {
  tabstractnormalvarsym::encode_references();
  // An explicit location carries a definition reference of its own, so it goes through the same
  // encoding and resolving stages as the symbol's type.
  if (var_options.contains(vo_has_explicit_paraloc)) caller_location.store_def_reference();
}

void tparavarsym::resolve_references() {
  tabstractnormalvarsym::resolve_references();
  if (var_options.contains(vo_has_explicit_paraloc)) caller_location.resolve_def_reference();
}

void tparavarsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tabstractnormalvarsym::write_to_unit_file(ppufile);
  ppufile.write_word(param_number);
  ppufile.write_bool(is_univ);
  {
    // The state and whether the parameter is used only tune warnings of
    // inlined calls.
    tppucrcoff crc_off(ppufile);
    ppufile.write_byte(var_state);
    // Just the fact of use is kept: a count of 7 is stored as 1.
    ppufile.write_byte(use_count > 0 ? 1 : static_cast<uint8_t>(use_count));
  }
  if (var_options.contains(vo_has_explicit_paraloc)) {
    caller_location.require_single_location();
    caller_location.write_to_unit_file(ppufile);
  }
  close_unit_file_entry(ppufile, ibparavarsym);
}

// Whether the called routine has work to do for a value parameter. Types that need initialising
// and finalising qualify whatever the calling convention. Open arrays and arrays of const qualify
// only if the convention is not cdecl-like and outgoing parameters are not pushed.
bool tparavarsym::needs_callee_handling() const {
  if (var_kind != vs_value || var_type == nullptr) return false;
  if (var_type->needs_init_final()) return true;
  if (!def_is_open_array(var_type) && !def_is_array_of_const(var_type)) return false;
  const auto* routine =
      dynamic_cast<const tabstractprocdef*>(owner != nullptr ? owner->def_owner : nullptr);
  const tproccalloption convention = routine != nullptr ? routine->calling_convention : pocall_none;
  return !cdecl_like_conventions.contains(convention) &&
         !parameter_manager->outgoing_parameters_pushed();
}

bool tparavarsym::counts_as_used() const {
  // A hidden frame pointer starts out as vs_initialised, so it counts as used only after its state
  // has risen above that. The comparison depends on the order of the states in their enumeration.
  return !(var_options.contains(vo_is_parentfp) && var_state <= vs_initialised);
}

// --- Absolute variables

tabsolutevarsym::tabsolutevarsym(ctor_sym_create, std::string_view name, tdef* type)
    : tabstractvarsym(absolutevarsym, name, vs_value, type, tvaroptions()) {}

tabsolutevarsym::tabsolutevarsym(ctor_sym_create_overlaying, std::string_view name, tdef* type,
                                 std::unique_ptr<tpropaccesslist> access_path)
    : tabstractvarsym(absolutevarsym, name, vs_value, type, tvaroptions()),
      absolute_ref(std::move(access_path)) {}

tabsolutevarsym::tabsolutevarsym(ctor_sym_load, Tcompilerppufile& ppufile)
    : tabstractvarsym(absolutevarsym, ppufile) {
  // The kind byte decides what follows: an access path, a name or an address. It has to be read
  // first, just as write_to_unit_file puts it first.
  absolute_kind = static_cast<absolutetyp>(ppufile.read_byte());
  switch (absolute_kind) {
    case tovar:
      absolute_ref = ppufile.read_prop_access_list();
      break;
    case toasm:
      absolute_asm_name = ppufile.read_short_string();
      break;
    case toaddr:
      absolute_address = ppufile.read_uint32();
      break;
    default:
      // Not a placement this compiler writes: a damaged entry.
      ppufile.error = true;
      break;
  }
  read_target_extras(ppufile);
}

std::string tabsolutevarsym::linker_name() const {
  switch (absolute_kind) {
    case toasm:
      return absolute_asm_name;
    case toaddr:
      // A fixed address is given in decimal behind a dollar sign: address 4096 becomes "$4096".
      return "$" + std::to_string(absolute_address);
    default:
      // A variable laid over another has no name of its own. Callers have to follow the access
      // path to the overlaid variable and ask that one.
      report_internal_error(ie_absolute_at_variable_name);
  }
}

void tabsolutevarsym::encode_references() {
  tabstractvarsym::encode_references();
  // An assembler name or a fixed address contains no references, so just the access path takes
  // part in encoding and resolving.
  if (absolute_kind == tovar && absolute_ref) absolute_ref->encode_refs();
}

void tabsolutevarsym::resolve_references() {
  tabstractvarsym::resolve_references();
  if (absolute_kind == tovar && absolute_ref) absolute_ref->resolve_refs();
}

void tabsolutevarsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tabstractvarsym::write_to_unit_file(ppufile);
  ppufile.write_byte(absolute_kind);
  switch (absolute_kind) {
    case tovar:
      ppufile.write_prop_access_list(absolute_ref ? *absolute_ref : empty_access_list());
      break;
    case toasm:
      ppufile.write_short_string(absolute_asm_name);
      break;
    case toaddr:
      ppufile.write_uint32(absolute_address);
      break;
  }
  close_unit_file_entry(ppufile, ibabsolutevarsym);
}

// Two variables in the same place must be kept in the same kind of storage. If an integer overlays
// a floating-point variable their classes differ, and a value written through one would not be
// seen through the other, so both are sent to memory. Equal classes are left as they are.
void tabsolutevarsym::align_register_class() {
  if (absolute_kind != tovar || !absolute_ref) return;
  const tpropaccesslistitem* first = absolute_ref->first_step;
  // Only a path that begins by loading a symbol names an overlaid variable; others have no
  // register class to compare.
  if (first == nullptr || first->kind != sl_load) return;
  auto* overlaid = dynamic_cast<tabstractvarsym*>(first->sym);
  if (overlaid == nullptr || overlaid->register_class == register_class) return;
  overlaid->register_class = vr_none;
  register_class = vr_none;
}

tsymtyp tabsolutevarsym::overlaid_symbol_kind() const {
  // Looks through to the overlaid symbol only if the path is that symbol and nothing more. A path
  // with further steps, such as into a field, gives this symbol's own kind.
  if (absolute_kind == tovar && absolute_ref) {
    const tpropaccesslistitem* first = absolute_ref->first_step;
    if (first != nullptr && first->next == nullptr && first->kind == sl_load &&
        first->sym != nullptr)
      return first->sym->kind;
  }
  return kind;
}

// ---------------------------------------------------------------------------
// Properties

bool routine_is_class_level(const tabstractprocdef* routine) {
  // Operators and class constructors and destructors are included although they carry neither
  // option, as they too run without an instance. set_accessor compares the result with whether the
  // property is static.
  if (routine == nullptr) return false;
  return routine->proc_options.contains(po_classmethod) ||
         routine->proc_options.contains(po_staticmethod) ||
         routine->proc_type == potype_operator || routine->proc_type == potype_class_constructor ||
         routine->proc_type == potype_class_destructor;
}

tpropertysym::tpropertysym(ctor_sym_create, std::string_view name)
    : tstoredsym(propertysym, name) {
  // No entry of access_lists may stay nil, because the other methods use the lists without
  // checking them. The load constructor keeps the same rule by replacing a missing list with an
  // empty one.
  for (auto& list : access_lists) list = std::make_unique<tpropaccesslist>();
}

tpropertysym::tpropertysym(std::string_view name, tdef* type)
    : tpropertysym(ctor_sym_create{}, name) {
  property_type = type;
}

tpropertysym::tpropertysym(ctor_sym_load, Tcompilerppufile& ppufile)
    : tstoredsym(propertysym, ppufile) {
  property_options = tpropertyoptions::from_bits(read_set32(ppufile, 2));
  if (property_options.contains(ppo_overrides)) overridden_property_ref = ppufile.read_deref();
  property_type_ref = ppufile.read_deref();
  index_value = ppufile.read_int32();
  // The options read above say which form the default value has. All forms end up in the same 32
  // bits: a single as its bit pattern, a set as four bytes, anything else as a plain integer.
  if (property_options.contains(ppo_default_is_single))
    set_default_value_single(static_cast<float>(ppufile.read_double()));
  else if (property_options.contains(ppo_default_is_set))
    default_value = static_cast<int32_t>(read_set32(ppufile, 4));
  else
    default_value = ppufile.read_int32();
  index_type_ref = ppufile.read_deref();
  for (auto& list : access_lists) {
    list = ppufile.read_prop_access_list();
    if (!list) list = std::make_unique<tpropaccesslist>();
  }
  read_target_extras(ppufile);
  // An overriding property has no table of its own in the file; resolve_references lets it share
  // the one of the property it overrides.
  if (property_options.contains(ppo_hasparameters) &&
      !property_options.contains(ppo_overrides)) {
    // A damaged entry stops the load inside the table: the constructor then
    // never finishes, so no destructor gives the table back.
    auto* table = new tparasymtable(nullptr, 0);
    try {
      table->load_from_unit_file(ppufile);
    } catch (...) {
      table->release();
      throw;
    }
    // Kept only after a complete load, so a failed one leaves the release to the handler above and
    // happens once.
    param_table = table;
  }
}

tpropertysym::~tpropertysym() {
  // The table may be shared with overriding properties, so this gives up one reference instead of
  // deleting it.
  if (param_table != nullptr) param_table->release();
}

// Called by set_accessor once a symbol has passed its checks; this class has nothing to add.
void tpropertysym::on_accessor_accepted(tpropaccesslisttypes, tsym*, tdef*, tprocdef*) {}

void tpropertysym::on_accessor_parsed(tpropaccesslisttypes) {}

float tpropertysym::default_value_as_single() const { return std::bit_cast<float>(default_value); }

void tpropertysym::set_default_value_single(float value) {
  // Stores the bits and not the number: 1.0 is kept as 1065353216. Reading default_value as an
  // integer is therefore wrong while ppo_default_is_single is set.
  default_value = std::bit_cast<int32_t>(value);
}

void tpropertysym::encode_references() {
  tstoredsym::encode_references();
  property_type_ref.encode_definition(property_type);
  index_type_ref.encode_definition(index_type);
  for (auto& list : access_lists) list->encode_refs();
  // For an overriding property the link to the overridden one stands in for the parameter table,
  // which is then encoded by the property that introduced it.
  if (property_options.contains(ppo_overrides))
    overridden_property_ref.encode_symbol(overridden_property);
  else if (property_options.contains(ppo_hasparameters) && param_table != nullptr)
    param_table->encode_references();
}

void tpropertysym::resolve_references() {
  tstoredsym::resolve_references();
  index_type = index_type_ref.resolve_definition();
  property_type = property_type_ref.resolve_definition();
  for (auto& list : access_lists) list->resolve_refs();
  if (property_options.contains(ppo_overrides)) {
    overridden_property = dynamic_cast<tpropertysym*>(overridden_property_ref.resolve_symbol());
    if (property_options.contains(ppo_hasparameters)) {
      // A table held from before is released first, otherwise its reference would be lost when the
      // pointer is replaced. If the overridden property is missing or has no table, this one ends
      // up without parameters.
      if (param_table != nullptr) param_table->release();
      param_table = nullptr;
      if (overridden_property != nullptr && overridden_property->param_table != nullptr)
        param_table = static_cast<tparasymtable*>(overridden_property->param_table->share());
    }
  } else if (property_options.contains(ppo_hasparameters) && param_table != nullptr) {
    param_table->resolve_references(false);
  }
}

void tpropertysym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoredsym::write_to_unit_file(ppufile);
  write_set32(ppufile, static_cast<uint32_t>(property_options.to_bits()), 2);
  if (property_options.contains(ppo_overrides)) ppufile.write_deref(overridden_property_ref);
  ppufile.write_deref(property_type_ref);
  ppufile.write_int32(index_value);
  if (property_options.contains(ppo_default_is_single))
    ppufile.write_double(default_value_as_single());
  else if (property_options.contains(ppo_default_is_set))
    write_set32(ppufile, static_cast<uint32_t>(default_value), 4);
  else
    ppufile.write_int32(default_value);
  ppufile.write_deref(index_type_ref);
  for (const auto& list : access_lists) ppufile.write_prop_access_list(*list);
  close_unit_file_entry(ppufile, ibpropertysym);
  // The table follows behind the closed property entry, and the load constructor expects it there.
  // The condition matches the one used for loading, as nothing in the file itself announces the
  // table.
  if (property_options.contains(ppo_hasparameters) &&
      !property_options.contains(ppo_overrides) && param_table != nullptr)
    param_table->write_to_unit_file(ppufile);
}

// Climbs from this property through those it overrides and takes the first list that is not empty.
// A property that redefines just its write access thus still finds the inherited read access. The
// list stays owned by the property that holds it.
bool tpropertysym::find_access_list(tpropaccesslisttypes kind, tpropaccesslist*& list) const {
  for (const tpropertysym* property = this; property != nullptr;
       property = property->overridden_property) {
    if (!property->access_lists[kind]->is_empty()) {
      list = property->access_lists[kind].get();
      return true;
    }
  }
  list = nullptr;
  return false;
}

// Checks a symbol named as an accessor. A field or variable is judged by its type, a routine by
// matching its overloads against accessor_template. An accepted symbol goes to
// on_accessor_accepted; each other way out emits a message and leaves the property in use, so
// parsing can continue.
void tpropertysym::set_accessor(tpropaccesslisttypes kind, tsym* sym, tdef* type,
                                tprocdef* accessor_template) {
  // A field, or the global variable of a property outside a structure.
  if (sym != nullptr && (sym->kind == fieldvarsym || sym->kind == staticvarsym)) {
    const tsym* field = sym;
    if (type == nullptr) report_internal_error(ie_field_accessor_without_type);
    // Being assignable is not enough: the types must match at least as te_equal, since a field is
    // accessed directly with no conversion in between.
    if (type_compatibility(type, property_type, nothingn) < te_equal) {
      complain_type_mismatch(type, property_type);
      return;
    }
    // A field cannot take parameters, and a static property has no instance from which an ordinary
    // field could be read, so both sides must agree on being static.
    if (property_options.contains(ppo_hasparameters) ||
        sym_options.contains(sp_static) != field->sym_options.contains(sp_static)) {
      emit_message(msg_parser_illegal_symbol_for_property_access);
      return;
    }
    on_accessor_accepted(kind, sym, type, accessor_template);
    return;
  }
  if (auto* routines = dynamic_cast<tprocsym*>(sym)) {
    // The template lists just the parameters the property calls for, so hidden ones of the routine
    // are left out of the comparison. For a setter, cs_varpropsetter also lifts the need for the
    // same way of passing.
    tcompare_paras_options options{cpo_allowdefaults, cpo_ignorehidden};
    if (kind == palt_write && active_settings.local_switch_set.contains(cs_varpropsetter))
      options.include(cpo_ignorevarspez);
    tprocdef* routine =
        accessor_template != nullptr
            ? routines->match_overload_by_params(accessor_template->para_list,
                                                 accessor_template->return_def, options)
            : nullptr;
    // Stored before the static check, so the list holds the match even if that check fails, and
    // nil if no overload fits or no template was given.
    access_lists[kind]->routine_def = routine;
    if (routine != nullptr && routine_is_class_level(routine) == sym_options.contains(sp_static))
      on_accessor_accepted(kind, sym, type, accessor_template);
    else
      emit_message(msg_parser_illegal_symbol_for_property_access);
    return;
  }
  emit_message(msg_parser_illegal_symbol_for_property_access);
}

void tpropertysym::set_overridden_property(tpropertysym* property) {
  overridden_property = property;
  // Saving, loading and resolving go by this option and not by the pointer, so the two have to be
  // set together.
  property_options.include(ppo_overrides);
}

uint16_t tpropertysym::copy_from_overridden(tpropertysym* overridden, tprocdef* read_template,
                                            tprocdef* write_template) {
  index_type = overridden->index_type;
  property_type = overridden->property_type;
  index_value = overridden->index_value;
  default_value = overridden->default_value;
  // Replaces the options as a whole, ppo_overrides included. set_overridden_property therefore has
  // to come after this copy, or its mark would be lost.
  property_options = overridden->property_options;
  uint16_t count = 0;
  if (property_options.contains(ppo_hasparameters) && overridden->param_table != nullptr) {
    if (param_table != nullptr) param_table->release();
    param_table = static_cast<tparasymtable*>(overridden->param_table->share());
    extend_accessor_params(read_template, write_template);
    // Counts the shared parameters; the index, if there is one, is added below. Two parameters on
    // an indexed property give 3, and an indexed property without parameters gives 1.
    count = static_cast<uint16_t>(param_table->sym_list->count());
  }
  if (property_options.contains(ppo_indexed))
    extend_accessor_params_with_index(count, read_template, write_template);
  return count;
}

void tpropertysym::extend_accessor_params(tprocdef* read_template, tprocdef* write_template) {
  if (param_table == nullptr) return;
  const TSymList& params = *param_table->sym_list;
  for (int32_t i = 0; i < params.count(); ++i) {
    const auto* para = dynamic_cast<const tparavarsym*>(params.item_at(static_cast<uint64_t>(i)));
    if (para == nullptr) continue;
    // Each template needs a copy of its own, because its parameter table takes over the symbol it
    // is given. Number, kind and type are carried over, the options are not. Either template may
    // be nil if there is no such accessor.
    for (tprocdef* accessor_template : {read_template, write_template}) {
      if (accessor_template == nullptr) continue;
      tparavarsym* copy = cparavarsym->create(ctor_sym_create{}, para->real_name,
                                              para->param_number, para->var_kind,
                                              para->var_type, tvaroptions());
      add_template_parameter(accessor_template, copy);
    }
  }
}

void tpropertysym::extend_accessor_params_with_index(uint16_t& number, tprocdef* read_template,
                                                     tprocdef* write_template) {
  // The index comes after the declared parameters: with two of them it is numbered as the third,
  // and the same number serves both templates. The caller's count grows by one even if both
  // templates are nil.
  const uint16_t index_number = declared_parameter_number(number + 1);
  ++number;
  for (tprocdef* accessor_template : {read_template, write_template}) {
    if (accessor_template == nullptr) continue;
    tparavarsym* index = cparavarsym->create(ctor_sym_create{}, "$index", index_number, vs_value,
                                             index_type, tvaroptions());
    add_template_parameter(accessor_template, index);
  }
}

// ---------------------------------------------------------------------------
// Class references and start-up

const tfieldvarsymclass* cfieldvarsym = nullptr;
const tstaticvarsymclass* cstaticvarsym = nullptr;
const tlocalvarsymclass* clocalvarsym = nullptr;
const tparavarsymclass* cparavarsym = nullptr;
const tabsolutevarsymclass* cabsolutevarsym = nullptr;
const tpropertysymclass* cpropertysym = nullptr;

const TClassOf<tfieldvarsym, tfieldvarsymclass> tfieldvarsym_class;
const TClassOf<tstaticvarsym, tstaticvarsymclass> tstaticvarsym_class;
const TClassOf<tlocalvarsym, tlocalvarsymclass> tlocalvarsym_class;
const TClassOf<tparavarsym, tparavarsymclass> tparavarsym_class;
const TClassOf<tabsolutevarsym, tabsolutevarsymclass> tabsolutevarsym_class;
const TClassOf<tpropertysym, tpropertysymclass> tpropertysym_class;

namespace {

// These loaders read the class reference when they are called, not when they are installed, so a
// subclass set by the target is what gets created.
tsym* load_staticvarsym(Tcompilerppufile& ppufile) {
  return cstaticvarsym->create(ctor_sym_load{}, ppufile);
}
tsym* load_absolutevarsym(Tcompilerppufile& ppufile) {
  return cabsolutevarsym->create(ctor_sym_load{}, ppufile);
}
tsym* load_propertysym(Tcompilerppufile& ppufile) {
  return cpropertysym->create(ctor_sym_load{}, ppufile);
}
tsym* load_fieldvarsym(Tcompilerppufile& ppufile) {
  return cfieldvarsym->create(ctor_sym_load{}, ppufile);
}
tsym* load_localvarsym(Tcompilerppufile& ppufile) {
  return clocalvarsym->create(ctor_sym_load{}, ppufile);
}
tsym* load_paravarsym(Tcompilerppufile& ppufile) {
  return cparavarsym->create(ctor_sym_load{}, ppufile);
}

}  // namespace

void init_symvar() {
  static bool initialised = false;
  // Repeated calls do nothing, so other start-up code may call this without knowing whether it has
  // run already.
  if (initialised) return;
  initialised = true;
  init_symconstsym();
  // A target that installed its subclasses first keeps them.
  if (cfieldvarsym == nullptr) cfieldvarsym = &tfieldvarsym_class;
  if (cstaticvarsym == nullptr) cstaticvarsym = &tstaticvarsym_class;
  if (clocalvarsym == nullptr) clocalvarsym = &tlocalvarsym_class;
  if (cparavarsym == nullptr) cparavarsym = &tparavarsym_class;
  if (cabsolutevarsym == nullptr) cabsolutevarsym = &tabsolutevarsym_class;
  if (cpropertysym == nullptr) cpropertysym = &tpropertysym_class;
  // The slot of a loader is its entry number minus ibfirstsym, so each kind of symbol entry has to
  // keep its own number within the table.
  sym_entry_loaders[ibstaticvarsym - ibfirstsym] = load_staticvarsym;
  sym_entry_loaders[ibabsolutevarsym - ibfirstsym] = load_absolutevarsym;
  sym_entry_loaders[ibpropertysym - ibfirstsym] = load_propertysym;
  sym_entry_loaders[ibfieldvarsym - ibfirstsym] = load_fieldvarsym;
  sym_entry_loaders[iblocalvarsym - ibfirstsym] = load_localvarsym;
  sym_entry_loaders[ibparavarsym - ibfirstsym] = load_paravarsym;
}
