/*
 * Moves symbols to and from compiled-unit files and reports the hints attached to them. The
 * tstoredsym base reads and writes the part of a record that its subclasses share, and each
 * written subclass adds its own fields between that part and close_unit_file_entry. References
 * travel in two steps around the file: encode_references runs before writing, resolve_references
 * after loading, and the constructors only read the raw reference. Symbol ids are slots in a
 * module's sym_list, so loading depends on current_module being the module that is read.
 * init_symsym must run before any entry is loaded, because it fills both the class variables and
 * the loader table that dispatches on entry numbers.
 */
#include "symbols/symsym.h"

#include "asmlists/aasmdata.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symattr.h"

namespace {

// A label's name was asked for while no module's assembler data exists.
constexpr int32_t ie_label_without_asm_data = 2026031301;

// Returns a view into the caller's characters, not a copy, so it is only good while that text
// lives. A 300-character name yields its first 255; a shorter or empty one comes back whole.
std::string_view cut_symbol_name(std::string_view name) {
  return name.substr(0, max_stored_symbol_name_length);
}

// The name of a stored record, cut like a new symbol's.
std::string read_symbol_name(Tcompilerppufile& ppufile) {
  // The whole string is consumed before the cut, so an overlong name still leaves the file
  // positioned at the id that follows.
  std::string name = ppufile.read_ansi_string();
  if (name.size() > max_stored_symbol_name_length) name.resize(max_stored_symbol_name_length);
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stored symbols

tstoredsym::tstoredsym(tsymtyp kind, std::string_view name) : tsym(kind, cut_symbol_name(name)) {}

// The base initialiser already reads the name, so the body starts at the id. The reads must keep
// the order of tstoredsym::write_to_unit_file: name, id, position, visibility, options, optional
// message, attributes.
tstoredsym::tstoredsym(tsymtyp kind, Tcompilerppufile& ppufile)
    : tsym(kind, read_symbol_name(ppufile)) {
  sym_id = ppufile.read_int32();
  // The module's symbol list was sized from the header: the symbol takes
  // its stored slot.  An id beyond the list or of a slot an entry of the same
  // file took is a damaged file; so is a negative id other than -1, the id of a symbol
  // stored without one.
  if (sym_id < -1) {
    // The error is only flagged and reading goes on. Resetting the id to -1 keeps
    // encode_references, which registers ids below -1, from registering this symbol later.
    ppufile.error = true;
    sym_id = -1;
  }
  // The range test comes before the claim, so claim_symbol_slot is never asked about a slot
  // outside the list. With a count of 10, id 9 can be claimed and id 10 flags an error. Store only
  // after a successful claim, or a duplicate id would replace the symbol already in the slot.
  if (sym_id >= 0 && current_module != nullptr) {
    if (TZEObjectList* list = current_module->sym_list.get()) {
      if (sym_id < list->count() && ppufile.claim_symbol_slot(sym_id))
        list->store_at(sym_id, this);
      else
        ppufile.error = true;
    }
  }
  file_pos = ppufile.read_file_pos();
  visibility = ppufile.read_enum(vis_none);
  uint8_t option_bytes[2] = {};
  ppufile.read_set_bytes(option_bytes, 1);
  // The low byte comes first, as the writer splits it: bytes 0x05 and 0x01 give 0x0105.
  sym_options = tsymoptions::from_bits(option_bytes[0] | (unsigned{option_bytes[1]} << 8));
  // The message is in the record only when this option is set, so the options have to be decoded
  // first.
  if (sym_options.contains(sp_has_deprecated_msg))
    deprecation_message = ppufile.read_short_string_copy();
  attribute_list = trtti_attribute_list::load(ppufile);
}

tstoredsym::~tstoredsym() { delete attribute_list; }

// Registration happens here at the latest, so that the id is settled before the record is written.
// An id of -1, left when no list was available, is not tried again.
void tstoredsym::encode_references() {
  tsym::encode_references();
  if (sym_id < -1) register_with_module();
  trtti_attribute_list::encode_references(attribute_list);
}

void tstoredsym::resolve_references() {
  tsym::resolve_references();
  trtti_attribute_list::resolve_references(attribute_list);
}

// Does nothing for a symbol that already has an id, so repeated calls do not append it twice. A
// module mismatch emits an error but does not stop the registration: the symbol still goes into
// the list of its owner's module, not the current one.
void tstoredsym::register_with_module() {
  if (has_module_id()) return;
  tmodule* module = owner != nullptr ? module_by_id(owner->module_id) : nullptr;
  if (module != nullptr && current_module != nullptr && module != current_module)
    emit_text(vl_error, "Symbol " + real_name + " from module " + module->main_source +
                            " registered with current module " + current_module->main_source);
  if (module == nullptr) module = current_module;
  TZEObjectList* list =
      module != nullptr ? module->sym_list.get() : nullptr;
  sym_id = list != nullptr ? list->append(this) : -1;
}

void tstoredsym::write_target_extras(Tcompilerppufile&) {}

void tstoredsym::read_target_extras(Tcompilerppufile&) {}

// Any change of order or width here needs the same change in the loading constructor.
void tstoredsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  ppufile.write_ansi_string(real_name);
  ppufile.write_int32(sym_id);
  ppufile.write_file_pos(file_pos);
  ppufile.write_byte(visibility);
  {
    // Hint directives and their message do not make dependent units
    // recompile.
    tppucrcoff crc_off(ppufile);
    // Sixteen bits are stored, so an option with ordinal 16 or higher would be lost in the cast.
    const auto bits = static_cast<uint16_t>(sym_options.to_bits());
    const uint8_t option_bytes[2] = {static_cast<uint8_t>(bits & 0xFF),
                                     static_cast<uint8_t>(bits >> 8)};
    ppufile.write_set_bytes(option_bytes, 1);
    // With the option set but no message, an empty string is written, because the reader expects a
    // string whenever the option is present.
    if (sym_options.contains(sp_has_deprecated_msg))
      ppufile.write_short_string(deprecation_message ? *deprecation_message : std::string());
  }
  // Stands outside the block above, so the attribute list is not covered by crc_off.
  trtti_attribute_list::write(attribute_list, ppufile);
}

void tstoredsym::load_attribute_arguments(Tcompilerppufile& ppufile) {
  trtti_attribute_list::load_arguments(attribute_list, ppufile);
}

void tstoredsym::write_attribute_arguments(Tcompilerppufile& ppufile) {
  trtti_attribute_list::write_arguments(attribute_list, ppufile);
}

// Call this last in a subclass's writer: anything written afterwards would fall outside the
// finished entry.
void tstoredsym::close_unit_file_entry(Tcompilerppufile& ppufile, uint8_t entry_number) {
  write_target_extras(ppufile);
  ppufile.finish_entry(entry_number);
}

// ---------------------------------------------------------------------------
// Hints of used symbols

void report_symbol_hints(const tsym* sym, const tsymoptions& options,
                         const std::string* deprecation_message, const tfileposinfo& position) {
  if (sym == nullptr) report_internal_error(ie_symbol_hints_without_symbol);
  static const tsymoptions hint_options = {sp_hint_deprecated, sp_hint_platform,
                                           sp_hint_library, sp_hint_unimplemented,
                                           sp_hint_experimental};
  // sp_has_deprecated_msg is not among the hint options, so a message without sp_hint_deprecated
  // reports nothing. Leaving here also spares unhinted symbols the building of the name.
  if (!options.intersects(hint_options)) return;
  // A member of a record or object type is named with its type.
  std::string name;
  const TSymtable* table = sym->owner;
  if (table != nullptr &&
      (table->symtable_type == recordsymtable || table->symtable_type == ObjectSymtable) &&
      table->def_owner != nullptr)
    name = table->def_owner->readable_type_name() + ".";
  name += sym->real_name;

  // The hints are tested independently: a symbol that is both deprecated and platform-specific
  // gets two messages. The deprecation text needs both the option and a non-null message;
  // otherwise the plain form is used.
  if (options.contains(sp_hint_deprecated)) {
    if (options.contains(sp_has_deprecated_msg) && deprecation_message != nullptr)
      emit_message_at_2args(position, msg_sym_symbol_is_deprecated_warning_5066, name,
                            *deprecation_message);
    else
      emit_message_at_1arg(position, msg_sym_symbol_is_deprecated_warning_5043, name);
  }
  if (options.contains(sp_hint_experimental))
    emit_message_at_1arg(position, msg_sym_symbol_is_experimental, name);
  if (options.contains(sp_hint_platform))
    emit_message_at_1arg(position, msg_sym_symbol_is_not_portable, name);
  if (options.contains(sp_hint_library))
    emit_message_at_1arg(position, msg_sym_symbol_is_belongs_to_a_library, name);
  if (options.contains(sp_hint_unimplemented))
    emit_message_at_1arg(position, msg_sym_symbol_is_not_implemented, name);
}

void report_symbol_hints_here(const tsym* sym, const tsymoptions& options,
                              const std::string* deprecation_message) {
  // A copy: the message calls change the global position while they run.
  const tfileposinfo position = current_source_position;
  report_symbol_hints(sym, options, deprecation_message, position);
}

// ---------------------------------------------------------------------------
// The error symbol

terrorsym::terrorsym() : tsym(errorsym, std::string_view()) {}

void terrorsym::register_with_module() { report_internal_error(ie_error_sym_registered); }

// ---------------------------------------------------------------------------
// Labels

tlabelsym::tlabelsym(ctor_sym_create, std::string_view name) : tstoredsym(labelsym, name) {}

// A label read from a file counts as defined, since no label statement for it will be parsed here.
tlabelsym::tlabelsym(ctor_sym_load, Tcompilerppufile& ppufile)
    : tstoredsym(labelsym, ppufile), is_defined(true) {
  // While this constructor runs, the virtual call reaches no override from a class derived from
  // tlabelsym. The other loading constructors behave the same way.
  read_target_extras(ppufile);
}

// Creates the assembler label once and caches it in the mutable asm_label, so later calls return
// the same name. is_nonlocal is consulted only at creation; setting it after the first request no
// longer changes the kind of label.
std::string tlabelsym::linker_name() const {
  if (asm_label == nullptr) {
    if (current_asm_data == nullptr) report_internal_error(ie_label_without_asm_data);
    if (is_nonlocal)
      current_asm_data->new_global_jump_label(asm_label);
    else
      current_asm_data->new_jump_label(asm_label);
  }
  return asm_label->name();
}

void tlabelsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  // Tested before anything is written, so a rejected label leaves no partial record behind.
  if (owner != nullptr && owner->symtable_type == globalsymtable) {
    emit_message(msg_sym_illegal_label_declaration);
    return;
  }
  tstoredsym::write_to_unit_file(ppufile);
  close_unit_file_entry(ppufile, iblabelsym);
}

// ---------------------------------------------------------------------------
// Used units

tunitsym::tunitsym(ctor_sym_create, std::string_view name, tmodule* unit_module)
    : tstoredsym(unitsym, name), module(unit_module) {}

// The module pointer is not part of the record and stays null after this constructor.
tunitsym::tunitsym(ctor_sym_load, Tcompilerppufile& ppufile) : tstoredsym(unitsym, ppufile) {
  read_target_extras(ppufile);
}

void tunitsym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoredsym::write_to_unit_file(ppufile);
  close_unit_file_entry(ppufile, ibunitsym);
}

// ---------------------------------------------------------------------------
// Program parameters

tprogramparasym::tprogramparasym(ctor_sym_create, std::string_view name, int32_t index)
    : tstoredsym(programparasym, name), param_index(index) {}

tprogramparasym::tprogramparasym(ctor_sym_load, Tcompilerppufile&)
    : tstoredsym(programparasym, std::string_view()) {
  // Nothing is read from the file; the base is built with an empty name only so that the error can
  // be raised.
  report_internal_error(ie_program_parameter_loaded);
}

void tprogramparasym::write_to_unit_file(Tcompilerppufile&) {
  report_internal_error(ie_program_parameter_written);
}

// ---------------------------------------------------------------------------
// Namespaces

tnamespacesym::tnamespacesym(ctor_sym_create, std::string_view name)
    : tstoredsym(namespacesym, name) {}

tnamespacesym::tnamespacesym(ctor_sym_load, Tcompilerppufile& ppufile)
    : tstoredsym(namespacesym, ppufile) {
  // Only the reference is available now; unit_symbol stays null until resolve_references runs.
  unit_symbol_ref = ppufile.read_deref();
  read_target_extras(ppufile);
}

void tnamespacesym::encode_references() {
  tstoredsym::encode_references();
  // Has to precede write_to_unit_file, which writes unit_symbol_ref and never looks at unit_symbol
  // itself.
  unit_symbol_ref.encode_symbol(unit_symbol);
}

void tnamespacesym::resolve_references() {
  tstoredsym::resolve_references();
  // The cast gives null when the reference resolves to nothing or to a symbol that is not a
  // tunitsym, so users of unit_symbol must allow for null.
  unit_symbol = dynamic_cast<tunitsym*>(unit_symbol_ref.resolve_symbol());
}

void tnamespacesym::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoredsym::write_to_unit_file(ppufile);
  ppufile.write_deref(unit_symbol_ref);
  close_unit_file_entry(ppufile, ibnamespacesym);
}

// ---------------------------------------------------------------------------
// Class references and start-up

const tlabelsymclass* clabelsym = nullptr;
// Null is a constant initialiser, in place before any dynamic initialisation, so a value installed
// early is not overwritten.
const tunitsymclass* cunitsym = nullptr;
const tprogramparasymclass* cprogramparasym = nullptr;
const tnamespacesymclass* cnamespacesym = nullptr;
const tprocsymclass* cprocsym = nullptr;

const TClassOf<tlabelsym, tlabelsymclass> tlabelsym_class;
const TClassOf<tunitsym, tunitsymclass> tunitsym_class;
const TClassOf<tprogramparasym, tprogramparasymclass> tprogramparasym_class;
const TClassOf<tnamespacesym, tnamespacesymclass> tnamespacesym_class;
const TClassOf<tprocsym, tprocsymclass> tprocsym_class;

namespace {

// The loaders look up the class variable at each call rather than at installation, so a subclass
// installed later is still honoured.
tsym* load_procsym(Tcompilerppufile& ppufile) {
  return cprocsym->create(ctor_sym_load{}, ppufile);
}
tsym* load_unitsym(Tcompilerppufile& ppufile) {
  return cunitsym->create(ctor_sym_load{}, ppufile);
}
tsym* load_labelsym(Tcompilerppufile& ppufile) {
  return clabelsym->create(ctor_sym_load{}, ppufile);
}
tsym* load_namespacesym(Tcompilerppufile& ppufile) {
  return cnamespacesym->create(ctor_sym_load{}, ppufile);
}

}  // namespace

void init_symsym() {
  static bool initialised = false;
  if (initialised) return;
  initialised = true;
  // A target that installed its subclasses first keeps them.
  if (clabelsym == nullptr) clabelsym = &tlabelsym_class;
  if (cunitsym == nullptr) cunitsym = &tunitsym_class;
  if (cprogramparasym == nullptr) cprogramparasym = &tprogramparasym_class;
  if (cnamespacesym == nullptr) cnamespacesym = &tnamespacesym_class;
  if (cprocsym == nullptr) cprocsym = &tprocsym_class;
  // The table is indexed by distance from ibfirstsym, not by the entry number itself. Program
  // parameters get no loader because they are never stored.
  sym_entry_loaders[ibprocsym - ibfirstsym] = load_procsym;
  sym_entry_loaders[ibunitsym - ibfirstsym] = load_unitsym;
  sym_entry_loaders[iblabelsym - ibfirstsym] = load_labelsym;
  sym_entry_loaders[ibnamespacesym - ibfirstsym] = load_namespacesym;
}
