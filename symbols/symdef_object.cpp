/*
 * Models the compiler's object-like types (classes, objects, interfaces, helpers and their
 * Objective-C and Java relatives) and answers questions about their size, parent, class table and
 * implemented interfaces. A definition is built from source, loaded from a unit file, or
 * duplicated from another one whose member table it then shares. For storage, encode_references
 * turns pointers into references before write_to_unit_file stores them; on the way back the
 * loading constructor and load_member_table run first, and resolve_references restores the
 * pointers. New objects go through cobjectdef and cimplementedinterface, so init_symdef_object
 * must have run before those pointers are used.
 */
#include "symbols/symdef_object.h"

#include <algorithm>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/node.h"
#include "symbols/defcmp.h"
#include "symbols/symasm.h"
#include "symbols/symattr.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Maps a kind to one bit of a 32-bit mask, so the kind with value 3 gives 8. Kinds must stay below
// 32 for the shift to be defined, and the masks below depend on the numeric order of the
// enumeration: inserting a kind in the middle means recomputing them.
constexpr uint32_t kind_bit(tobjecttyp kind) { return uint32_t{1} << kind; }

// {class, COM, CORBA, dispinterface, objcclass, objcprotocol, helper,
// javaclass, interfacejava}
constexpr uint32_t reference_kinds = 0x774A;
// {COM, CORBA, dispinterface, objcclass, objcprotocol, javaclass,
// interfacejava}
constexpr uint32_t kinds_without_vmt_field = 0x6748;
// {COM, CORBA, dispinterface, objcprotocol, interfacejava}
constexpr uint32_t interface_kinds = 0x4548;

bool kind_in(tobjecttyp kind, uint32_t mask) { return (kind_bit(kind) & mask) != 0; }

// The kinds that keep a list of implemented interfaces.
bool kind_has_interface_list(tobjecttyp kind) {
  switch (kind) {
    case odt_class:
    case odt_objcclass:
    case odt_objcprotocol:
    case odt_objccategory:
    case odt_javaclass:
    case odt_interfacejava:
      return true;
    default:
      return false;
  }
}

// The size of the untyped pointer and of the code pointer; the target's
// address size (wasm32) while the standard types are not set up.
int32_t pointer_size(const tdef* def) {
  return def != nullptr ? static_cast<int32_t>(def->byte_size()) : 4;
}

std::unique_ptr<std::vector<std::unique_ptr<TImplementedInterface>>> make_interface_list() {
  return std::make_unique<std::vector<std::unique_ptr<TImplementedInterface>>>();
}

tabstractrecordsymtable* new_object_table(tobjectdef* def, std::string_view name, int8_t packing,
                                          int8_t min_alignment) {
  return new tObjectSymtable(def, name, packing, min_alignment);
}

}  // namespace

bool object_kind_is_reference(tobjecttyp kind) { return kind_in(kind, reference_kinds); }
bool object_kind_has_no_vmt_field(tobjecttyp kind) {
  return kind_in(kind, kinds_without_vmt_field);
}
bool object_kind_has_guid(tobjecttyp kind) {
  return kind == odt_interfacecom || kind == odt_interfacecorba || kind == odt_dispinterface;
}

// ---------------------------------------------------------------------------
// TImplementedInterface

TImplementedInterface::TImplementedInterface(ctor_intf_create, tobjectdef* interface)
    : interface_def(interface) {}

// Used while loading: only the references are known here, and interface_def and getter_sym are
// filled in later by tobjectdef::resolve_references.
TImplementedInterface::TImplementedInterface(ctor_intf_create_from_references,
                                             const tderef& interface_ref, const tderef& getter_ref)
    : interface_def_ref(interface_ref), getter_sym_ref(getter_ref) {}

// An offset stored in the entry wins; -1 means none is stored. For the two field kinds the answer
// then comes from the implementing field, so it follows that field's current position. Entries
// that have neither still yield -1.
int32_t TImplementedInterface::instance_offset_of() const {
  if (instance_offset != -1) return instance_offset;
  if ((entry_kind == etFieldValue || entry_kind == etFieldValueClass) &&
      implementing_field != nullptr)
    return implementing_field->field_offset;
  return -1;
}

void TImplementedInterface::map_method_name(std::string_view interface_name,
                                            std::string_view implementing_name) {
  name_mappings.emplace_back(std::string(interface_name), std::string(implementing_name));
}

// The first matching pair wins, so mapping the same interface method twice leaves the earlier
// mapping in force. An empty result means that no mapping exists.
std::string TImplementedInterface::mapped_method_name(std::string_view interface_name) const {
  for (const auto& [from, to] : name_mappings)
    if (from == interface_name) return to;
  return {};
}

void TImplementedInterface::append_implementing_routine(tprocdef* routine) {
  if (!implementing_routines) implementing_routines = std::make_unique<std::vector<tprocdef*>>();
  implementing_routines->push_back(routine);
}

// Tells whether this entry's routines are a prefix of the other's, so that the other's table can
// serve both. With [A, B] here and [A, B, C] there the answer is true and count is 2; asked the
// other way round it is false and count stays 0. An entry whose routine list was never created
// cannot share, whereas a list that exists but is empty can, with count 0.
bool TImplementedInterface::can_share_table_with(const TImplementedInterface& other,
                                                 int32_t& count) const {
  count = 0;
  if (entry_kind != etStandard || other.entry_kind != etStandard || !implementing_routines ||
      !other.implementing_routines)
    return false;
  const std::vector<tprocdef*>& mine = *implementing_routines;
  const std::vector<tprocdef*>& theirs = *other.implementing_routines;
  if (mine.empty()) return true;
  // This size check must come before std::equal, which reads as many elements from the second
  // range as the first one has.
  if (theirs.size() < mine.size()) return false;
  if (!std::equal(mine.begin(), mine.end(), theirs.begin())) return false;
  count = static_cast<int32_t>(mine.size());
  return true;
}

// Creates the new entry through cimplementedinterface, so a subclass installed by the target is
// used for copies too. The implementing routines are duplicated rather than shared. The two stored
// references are left out: encode_references computes them from the pointers before the copy is
// written.
std::unique_ptr<TImplementedInterface> TImplementedInterface::copy() const {
  std::unique_ptr<TImplementedInterface> result(
      cimplementedinterface->create(ctor_intf_create{}, interface_def));
  result->instance_offset = instance_offset;
  result->entry_kind = entry_kind;
  result->shared_table_entry = shared_table_entry;
  result->getter_sym = getter_sym;
  result->implementing_field = implementing_field;
  result->name_mappings = name_mappings;
  if (implementing_routines) {
    result->implementing_routines = std::make_unique<std::vector<tprocdef*>>();
    result->implementing_routines->reserve(implementing_routines->size());
    for (tprocdef* routine : *implementing_routines)
      result->implementing_routines->push_back(static_cast<tprocdef*>(routine->duplicate()));
  }
  return result;
}

// ---------------------------------------------------------------------------
// tobjectdef: creation and destruction

tobjectdef::tobjectdef() : tabstractrecorddef(objectdef), borrowed_table_(true) {}

// The member table has to exist before attach_parent runs, because that method leaves the layout
// untouched when there is no table and the parent's size would then not be counted. A helper also
// marks its owner, so that the presence of helpers can be seen from the enclosing tables.
tobjectdef::tobjectdef(ctor_def_create, tobjecttyp kind, std::string_view name,
                       tobjectdef* new_parent, bool do_register)
    : tabstractrecorddef(name, objectdef, do_register), object_kind(kind) {
  if (kind == odt_helper && owner != nullptr) owner->include_option_upward(sto_has_helper);
  member_table =
      new_object_table(this, struct_real_name, active_settings.record_pack_size,
                       static_cast<int8_t>(active_settings.align_info.record_align_min));
  attach_parent(new_parent);
  if (object_kind_has_guid(kind)) prepare_interface_guid();
  if (kind_has_interface_list(kind))
    implemented_interfaces = make_interface_list();
}

// Reads the fields in exactly the order in which write_to_unit_file writes them, including the
// parts that depend on the kind; a change to one needs the same change in the other. Definitions
// and symbols arrive only as references here, so parent_def, vmt_field and the routines in the VMT
// entries are not usable until they are resolved.
tobjectdef::tobjectdef(ctor_def_load, Tcompilerppufile& ppufile)
    : tabstractrecorddef(objectdef, ppufile) {
  object_kind = ppufile.read_enum(odt_interfacejava);
  helper_kind = ppufile.read_enum(ht_type);
  std::string name = ppufile.read_short_string();
  // The writer stores an absent external name as an empty string, so an empty string is turned
  // back into no name at all.
  if (!name.empty()) external_name = std::make_unique<std::string>(std::move(name));
  auto* table = new_object_table(this, struct_real_name, 0, 0);
  member_table = table;
  table->data_size = ppufile.read_int32();
  table->padding_size = ppufile.read_word();
  table->field_alignment_limit = static_cast<int8_t>(ppufile.read_byte());
  table->largest_field_alignment = static_cast<int8_t>(ppufile.read_byte());
  table->min_field_alignment = static_cast<int8_t>(ppufile.read_byte());
  vmt_field_ref = ppufile.read_deref();
  parent_def_ref = ppufile.read_deref();
  if (object_kind_has_guid(object_kind)) {
    interface_guid = std::make_unique<tguid>(ppufile.read_guid());
    interface_guid_text = std::make_unique<std::string>(ppufile.read_short_string());
  }
  abstract_method_count = ppufile.read_int32();
  if (object_kind == odt_helper) extended_def_ref = ppufile.read_deref();
  int32_t entry_count = ppufile.read_int32();
  // Every entry is stored in the rest of this entry: a larger count comes
  // from a damaged file and reserves nothing.
  if (entry_count < 0 || entry_count > ppufile.entry_bytes_left()) {
    ppufile.error = true;
    entry_count = 0;
  }
  vmt_entries.reserve(static_cast<std::size_t>(entry_count));
  for (int32_t i = 0; i < entry_count && !ppufile.error; ++i) {
    tvmtentry entry;
    entry.routine_ref = ppufile.read_deref();
    entry.visibility = ppufile.read_enum(vis_none);
    vmt_entries.push_back(entry);
  }
  if (kind_has_interface_list(object_kind)) {
    implemented_interfaces = make_interface_list();
    const int32_t count = ppufile.read_int32();
    for (int32_t i = 0; i < count && !ppufile.error; ++i) {
      const tderef interface_ref = ppufile.read_deref();
      const tderef getter_ref = ppufile.read_deref();
      std::unique_ptr<TImplementedInterface> entry(cimplementedinterface->create(
          ctor_intf_create_from_references{}, interface_ref, getter_ref));
      // The writer stores the result of instance_offset_of, so for an entry delegated to a field
      // this is already the field's offset. The implementing field itself is not stored and stays
      // unset after loading.
      entry->instance_offset = ppufile.read_int32();
      entry->entry_kind = ppufile.read_enum(etFieldValueClass);
      implemented_interfaces->push_back(std::move(entry));
    }
  }
  if (object_kind == odt_interfacecom || object_kind == odt_interfacecorba)
    thunk_class_def_ref = ppufile.read_deref();
  if (def_options.contains(df_copied_def)) {
    copied_from_ref = ppufile.read_deref();
    // A copy shares the table of its original once the references are
    // resolved; the layout read above is not needed.
    member_table->release();
    member_table = nullptr;
  }
}

tobjectdef::~tobjectdef() {
  // A table handed to the table-less constructor belongs to its maker.
  if (borrowed_table_) member_table = nullptr;
}

// Second loading step, run after the constructor has consumed the object's own entry, because the
// members are stored behind it. A copy has no members stored in the file and must not try to read
// any, or it would consume entries that belong to something else.
void tobjectdef::load_member_table(Tcompilerppufile& ppufile) {
  if (def_options.contains(df_copied_def) || member_table == nullptr) return;
  member_table->load_from_unit_file(ppufile);
  member_table->def_owner = this;
}

// ---------------------------------------------------------------------------
// tobjectdef: parent and interfaces

void tobjectdef::attach_parent(tobjectdef* new_parent) {
  // The first parent given stays. A null parent leaves parent_def unset, so a definition created
  // without a parent can still receive one in a later call.
  if (parent_def != nullptr) return;
  parent_def = new_parent;
  if (new_parent == nullptr) return;
  for (tobjectoption option :
       {oo_has_virtual, oo_has_private, oo_has_protected, oo_has_strictprivate,
        oo_has_strictprotected, oo_has_constructor, oo_has_destructor, oo_can_have_published,
        oo_inherits_not_specialized})
    if (new_parent->object_options.contains(option)) object_options.include(option);
  // A parent that is itself a generic parameter marks this definition as not specialized; the loop
  // above then hands the mark on to further descendants.
  if (new_parent->type_symbol != nullptr &&
      new_parent->type_symbol->sym_options.contains(sp_generic_para))
    object_options.include(oo_inherits_not_specialized);
  // Starts from the parent's count and overwrites whatever was there, so the parent has to be
  // attached before this type's own abstract methods are counted.
  abstract_method_count = new_parent->abstract_method_count;
  const bool continues_parent = object_kind == odt_class || object_kind == odt_object ||
                                object_kind == odt_objcclass || object_kind == odt_javaclass;
  // Only these kinds lay out their fields behind those of the parent. Interfaces, helpers and the
  // rest take over the options and the abstract method count but keep their own table sizes.
  if (!continues_parent || member_table == nullptr || new_parent->member_table == nullptr) return;
  tabstractrecordsymtable* table = member_table;
  const tabstractrecordsymtable* parent_table = new_parent->member_table;
  table->data_size += parent_table->data_size;
  table->largest_field_alignment = parent_table->largest_field_alignment;
  // The parent's limit is taken over only if both tables hold -1 as their setting; any other value
  // on either side keeps the limit this table already has.
  if (table->field_alignment_setting == -1 && parent_table->field_alignment_setting == -1)
    table->field_alignment_limit = parent_table->field_alignment_limit;
  // Gives the parent's trailing padding back, so fields of the subclass can start inside it: a
  // parent of 16 bytes with 3 bytes of padding contributes 13.
  if (object_kind == odt_objcclass) table->data_size -= parent_table->padding_size;
  // When both sides already have a VMT pointer, the sum counts it twice, so one is taken off. With
  // 4-byte pointers, a parent of 12 bytes and a child of 8 bytes, each including the pointer, give
  // 12 + 8 - 4 = 16.
  if (object_options.contains(oo_has_vmt) && new_parent->object_options.contains(oo_has_vmt))
    table->data_size -= pointer_size(void_pointer);
  // The child reuses the parent's VMT field instead of getting a second one. From here on
  // insert_vmt_pointer_field reports an internal error for it, since oo_has_vmt is set. A class
  // gets the option even if its parent lacks it, while other kinds only follow the parent.
  if (new_parent->object_options.contains(oo_has_vmt) || object_kind == odt_class) {
    vmt_field = new_parent->vmt_field;
    object_options.include(oo_has_vmt);
  }
}

void tobjectdef::prepare_interface_guid() {
  if (!interface_guid) interface_guid = std::make_unique<tguid>();
  if (!interface_guid_text) interface_guid_text = std::make_unique<std::string>();
}

bool tobjectdef::has_interfaces() const {
  for (const tobjectdef* def = this; def != nullptr;
       def = static_cast<const tobjectdef*>(def->ancestor_def()))
    if (def->implemented_interfaces && !def->implemented_interfaces->empty()) return true;
  return false;
}

// Appends without looking for an existing entry for the same interface, so callers have to avoid
// duplicates. The returned entry belongs to this definition; its address stays valid when further
// entries are added, because the list holds pointers to entries and not the entries themselves.
TImplementedInterface* tobjectdef::add_implemented_interface(tobjectdef* interface,
                                                             bool prepare_guid) {
  if (prepare_guid) prepare_interface_guid();
  if (!implemented_interfaces)
    implemented_interfaces = make_interface_list();
  implemented_interfaces->emplace_back(
      cimplementedinterface->create(ctor_intf_create{}, interface));
  return implemented_interfaces->back().get();
}

// Increments before returning, so the counter always holds the last id handed out.
int32_t tobjectdef::next_dispatch_id() { return ++dispatch_id_counter; }

// The first test looks only at this type's own members; ancestors count only through
// has_separate_init_info, which answers false for kinds other than class and object.
bool tobjectdef::needs_instance_init() const {
  return (member_table != nullptr && member_table->contents_need_init_final()) ||
         has_separate_init_info(true);
}

// A unique alias has no layout record of its own and passes the question to its parent, repeatedly
// if that is an alias too. Otherwise the record is the type of the VMTDEF symbol in the member
// table; a missing symbol or a type that is not a record is reported as a bad table.
tdef* tobjectdef::vmt_layout_record() const {
  if (is_unique_alias() && parent_def != nullptr) return parent_def->vmt_layout_record();
  tsym* sym = member_table != nullptr ? member_table->find_symbol("VMTDEF") : nullptr;
  tdef* layout = sym != nullptr ? sym->symbol_type() : nullptr;
  if (layout == nullptr || layout->kind != recorddef)
    report_bad_loaded_table(ie_no_vmt_layout_record,
                            member_table != nullptr ? member_table : owner);
  return layout;
}

tfieldvarsym* tobjectdef::vmt_slot_field(int32_t index) const {
  return vmt_slot_field_at(static_cast<const tabstractrecorddef*>(vmt_layout_record()),
                           vmt_slot_offset(index));
}

// Finds the slot by byte offset, not by name or index, so the offsets from vmt_slot_offset have to
// agree with the field offsets in the layout record. The void pointer's size stands in while the
// code pointer type is not set up.
tfieldvarsym* vmt_slot_field_at(const tabstractrecorddef* layout, int32_t offset) {
  auto* field = dynamic_cast<tfieldvarsym*>(layout->member_table->first_field_from_offset(offset));
  const int32_t code_size = pointer_size(code_pointer != nullptr ? code_pointer : void_pointer);
  // A slot is a code address; a field of another size would be loaded with
  // an access the target has no instruction for.
  if (field == nullptr || field->var_type == nullptr || field->var_type->byte_size() != code_size)
    report_bad_loaded_table(ie_no_vmt_slot_field, layout->member_table);
  return field;
}

namespace {

// The whole-program information of the module being compiled; nil when no
// module is.
tunitwpoinfobase* module_wpo_info() {
  return current_module != nullptr ? current_module->wpo_info.get() : nullptr;
}

bool declared_in_routine(const tdef* def) {
  return def->owner != nullptr && def->owner->symtable_type == localsymtable;
}

}  // namespace

void tobjectdef::note_class_ref_created() {
  if (classref_created_in_module) return;
  // The flag is set before the test for local types, so a type declared inside a routine is marked
  // as well but never passed on to the whole-program information.
  classref_created_in_module = true;
  if (declared_in_routine(this)) return;
  if (tunitwpoinfobase* info = module_wpo_info()) info->note_class_reference_instantiated(this);
}

void tobjectdef::note_class_instantiation() {
  if (created_in_module) return;
  created_in_module = true;
  if (declared_in_routine(this)) return;
  if (tunitwpoinfobase* info = module_wpo_info()) info->note_class_instantiated(this);
}

// Records only a possible creation, which adds nothing once a certain one is known. The reverse
// does not hold: note_class_instantiation ignores maybe_created_in_module, so a certain creation
// is still recorded after a possible one.
void tobjectdef::note_created_via_class_ref() {
  if (created_in_module || maybe_created_in_module) return;
  maybe_created_in_module = true;
  if (tunitwpoinfobase* info = module_wpo_info()) info->note_class_maybe_instantiated(this);
}

// Keeps no flag, unlike the methods above: each call for a class or object is passed on, because
// the slot index can differ from call to call.
void tobjectdef::note_vmt_entry_use(int32_t index) {
  if (object_kind != odt_class && object_kind != odt_object) return;
  if (tunitwpoinfobase* info = module_wpo_info()) info->note_vmt_slot_called(this, index);
}

bool tobjectdef::is_interface_kind() const { return kind_in(object_kind, interface_kinds); }

// A type counts as derived from itself. Definitions are compared by address, so an equal but
// separate definition does not match, and a null argument gives false.
bool tobjectdef::derives_from(const tobjectdef* other) const {
  for (const tobjectdef* def = this; def != nullptr;
       def = static_cast<const tobjectdef*>(def->ancestor_def()))
    if (def == other) return true;
  return false;
}

// ---------------------------------------------------------------------------
// tobjectdef: the class table

int32_t tobjectdef::vmt_pointer_offset() const {
  if (object_kind_has_no_vmt_field(object_kind) || vmt_field == nullptr) return 0;
  const int32_t offset = vmt_field->field_offset;
  // Field offsets in a bit-packed layout count bits, so an offset of 64 becomes byte 8.
  return is_bit_packed() ? offset / 8 : offset;
}

// Offset of a slot from the start of the table. With 4-byte code and data pointers, slot 2 lies at
// 2 * 4 + 10 * 4 + 8 = 56 for a class, at 2 * 4 = 8 for an interface and at 2 * 4 + 4 + 8 = 20 for
// a plain object. Objective-C kinds and helpers yield 0 and Java kinds -1 whatever the index, so
// callers must not treat those as slot positions.
int32_t tobjectdef::vmt_slot_offset(int32_t index) const {
  const int32_t code_size = pointer_size(code_pointer != nullptr ? code_pointer : void_pointer);
  const int32_t data_size = pointer_size(void_pointer);
  switch (object_kind) {
    case odt_class:
      return index * code_size + 10 * data_size + 8;
    case odt_interfacecom:
    case odt_interfacecorba:
    case odt_dispinterface:
      return index * code_size;
    case odt_objcclass:
    case odt_objcprotocol:
    case odt_helper:
      return 0;
    case odt_javaclass:
    case odt_interfacejava:
      return -1;
    default:
      return index * code_size + data_size + 8;
  }
}

// An alias of this sort uses its parent's class table: vmt_layout_record and vmt_label_name both
// forward to the parent when this is true.
bool tobjectdef::is_unique_alias() const {
  return def_options.contains(df_unique) &&
         (object_kind == odt_class || object_kind_has_guid(object_kind));
}

// Copies the entries, but both definitions then point to the same routines. The target list must
// still be empty, since assigning would silently drop entries already collected.
void tobjectdef::take_vmt_entries_from(const tobjectdef& other) {
  if (!vmt_entries.empty()) report_internal_error(ie_vmt_entries_not_empty);
  vmt_entries = other.vmt_entries;
}

tprocdef* tobjectdef::nearest_destructor() const {
  for (const tobjectdef* def = this; def != nullptr;
       def = static_cast<const tobjectdef*>(def->ancestor_def()))
    if (tprocdef* destructor = def->find_method_of_kind(potype_destructor)) return destructor;
  return nullptr;
}

// Places a hidden pointer field at the current end of the table, so it has to run at the point in
// the declaration where that field belongs. It may run once per type, and not at all when the VMT
// field was already inherited through attach_parent.
void tobjectdef::insert_vmt_pointer_field() {
  if (object_kind_has_no_vmt_field(object_kind)) return;
  if (object_options.contains(oo_has_vmt)) report_internal_error(ie_second_vmt_field);
  tabstractrecordsymtable* table = member_table;
  // A limit of zero or less would make the rounding below divide by zero or go wrong, so 1,
  // meaning no rounding, is the minimum.
  const int32_t limit = std::max<int32_t>(table->field_alignment_limit, 1);
  // Rounds the size up to a multiple of the limit: size 5 with limit 2 becomes 6. On targets that
  // require proper alignment the next step then raises 6 to 8, so the pointer starts on a 4-byte
  // boundary even in a packed layout.
  table->data_size = (table->data_size + limit - 1) / limit * limit;
  if (target_info.flags.contains(tf_requires_proper_alignment)) {
    table->data_size = (table->data_size + 3) / 4 * 4;
    table->largest_field_alignment = std::max<int8_t>(table->largest_field_alignment, 4);
  }
  tfieldvarsym* field = cfieldvarsym->create(ctor_sym_create{}, "_vptr$" + struct_name, vs_value,
                                             void_pointer, tvaroptions());
  hide_symbol(field);
  table->add_symbol(field, true);
  table->place_field(field, vis_hidden);
  object_options.include(oo_has_vmt);
  vmt_field = field;
}

std::string tobjectdef::vmt_label_name() const {
  if (!object_options.contains(oo_has_vmt))
    emit_message_1arg(msg_parser_the_object_has_no_vmt, struct_real_name);
  // An alias has to refer to the label of its parent, because it gets no class table under its own
  // name.
  if (is_unique_alias() && parent_def != nullptr) return parent_def->vmt_label_name();
  return build_assembler_name("VMT", owner, struct_name);
}

// ---------------------------------------------------------------------------
// tobjectdef: type-level answers

std::string tobjectdef::display_name() const {
  if (type_symbol == nullptr) return "<Currently Parsed Class>";
  return readable_name();
}

// For reference kinds this is the size of a variable, not of the instance: a class with 24 bytes
// of fields still answers 4 when pointers have 4 bytes. The instance size is the data_size of the
// member table.
int64_t tobjectdef::byte_size() const {
  if (object_kind_is_reference(object_kind)) return pointer_size(void_pointer);
  return member_table != nullptr ? member_table->data_size : 0;
}

int32_t tobjectdef::natural_alignment() const {
  if (object_kind_is_reference(object_kind)) {
    return void_pointer != nullptr ? void_pointer->natural_alignment() : pointer_size(nullptr);
  }
  return member_table != nullptr ? member_table->largest_field_alignment : 1;
}

// Despite being const, this fills in parent_def on first use, so that walks up the ancestors
// already work during loading, before resolve_references has reached this definition.
tdef* tobjectdef::ancestor_def() const {
  // A stored reference is read through its own module's data: only while
  // that module is being loaded.  Writing a unit file fills the reference of
  // a class without ancestor too, which must not be read through another
  // module once the unit is done.
  if (parent_def == nullptr && parent_def_ref.data_index != -1 &&
      registering_module == current_module)
    const_cast<tobjectdef*>(this)->parent_def =
        static_cast<tobjectdef*>(parent_def_ref.resolve_definition());
  return parent_def;
}

tpublishproperty tobjectdef::can_be_published() const {
  return object_kind == odt_class || object_kind_has_guid(object_kind) ? pp_publish : pp_error;
}

// A plain object needs it if its own members or those of an ancestor do. A CORBA interface needs
// it only when it descends from the known IUNKNOWN, and thus not while iunknown_def is still
// unset. Kinds missing from the switch end in an internal error, so a new kind has to be placed
// here deliberately.
bool tobjectdef::needs_init_final() const {
  switch (object_kind) {
    case odt_object:
      if (member_table != nullptr && member_table->contents_need_init_final()) return true;
      return parent_def != nullptr && parent_def->needs_init_final();
    case odt_interfacecom:
    case odt_dispinterface:
      return true;
    case odt_interfacecorba:
      return iunknown_def != nullptr && derives_from(static_cast<tobjectdef*>(iunknown_def));
    case odt_class:
    case odt_cppclass:
    case odt_objcclass:
    case odt_objcprotocol:
    case odt_helper:
    case odt_javaclass:
    case odt_interfacejava:
      return false;
    default:
      report_internal_error(ie_init_final_for_kind);
  }
}

// With check_parent false only this type's own members count. Once the search moves to the parent
// it goes all the way up, because the recursive call passes true.
bool tobjectdef::has_separate_init_info(bool check_parent) const {
  if (object_kind != odt_class && object_kind != odt_object) return false;
  if (member_table != nullptr && member_table->contents_need_nontrivial_init()) return true;
  return check_parent && parent_def != nullptr && parent_def->has_separate_init_info(true);
}

bool tobjectdef::has_field_layout() const { return !object_kind_has_guid(object_kind); }

// Interface kinds skip the inherited check because their methods have no bodies of their own to
// wait for. The forward mark is removed after the message, so a second call does not report the
// same type again.
void tobjectdef::check_unresolved_methods() {
  if (!is_interface_kind()) tabstractrecorddef::check_unresolved_methods();
  if (object_options.contains(oo_is_forward)) {
    emit_message_1arg(msg_sym_forward_class_definition_not_resolved, struct_real_name);
    object_options.exclude(oo_is_forward);
  }
}

void tobjectdef::apply_rtti_directive(trtti_clause clause,
                                      const trtti_visibility_sets& visibilities) {
  rtti_clause = clause;
  rtti_visibilities = visibilities;
  // Adds the parent's sets one by one. Only the direct parent is consulted, because its sets
  // already contain what it inherited when its own directive was applied; the parent must
  // therefore be attached and have its directive applied first. A parent with rtc_none contributes
  // nothing.
  if (clause == rtc_inherit && parent_def != nullptr && parent_def->rtti_clause != rtc_none)
    for (std::size_t i = 0; i < rtti_visibilities.size(); ++i)
      rtti_visibilities[i] += parent_def->rtti_visibilities[i];
}

// The type's own method takes precedence, and only if there is none is the parent asked, which
// repeats the same steps. The two finders below work alike.
tprocdef* tobjectdef::find_enumerator_getter() {
  tprocdef* found = tabstractrecorddef::find_enumerator_getter();
  return found == nullptr && parent_def != nullptr ? parent_def->find_enumerator_getter() : found;
}

tprocdef* tobjectdef::find_enumerator_move_next() {
  tprocdef* found = tabstractrecorddef::find_enumerator_move_next();
  return found == nullptr && parent_def != nullptr ? parent_def->find_enumerator_move_next()
                                                   : found;
}

tpropertysym* tobjectdef::find_enumerator_current() {
  tpropertysym* found = tabstractrecorddef::find_enumerator_current();
  return found == nullptr && parent_def != nullptr ? parent_def->find_enumerator_current() : found;
}

// Makes a second definition that shares the member table but owns its strings, GUID, interface
// entries and initialisation tree. The member table must be present, so a copy loaded from a unit
// file can be duplicated only after its references are resolved.
tstoreddef* tobjectdef::duplicate() {
  tobjectdef* copy =
      cobjectdef->create(ctor_def_create{}, object_kind, struct_real_name, parent_def, true);
  // The constructor built a fresh table for the copy; it is released before the shared one takes
  // its place, or it would be lost.
  if (copy->member_table != nullptr) copy->member_table->release();
  copy->member_table = static_cast<tabstractrecordsymtable*>(member_table->share());
  copy->copied_from = this;
  if (external_name) copy->external_name = std::make_unique<std::string>(*external_name);
  if (import_lib_name) copy->import_lib_name = std::make_unique<std::string>(*import_lib_name);
  // Replaces the options that the constructor derived from the parent, so the copy has exactly
  // those of its source, including any set after the parent was attached.
  copy->object_options = object_options;
  copy->def_options.include(df_copied_def);
  copy->extended_def = extended_def;
  copy->helper_kind = helper_kind;
  copy->vmt_field = vmt_field;
  copy->abstract_method_count = abstract_method_count;
  copy->typed_const_init_code =
      typed_const_init_code != nullptr ? typed_const_init_code->copy_tree() : nullptr;
  if (interface_guid) copy->interface_guid = std::make_unique<tguid>(*interface_guid);
  if (interface_guid_text)
    copy->interface_guid_text = std::make_unique<std::string>(*interface_guid_text);
  if (implemented_interfaces) {
    if (!copy->implemented_interfaces)
      copy->implemented_interfaces = make_interface_list();
    for (const auto& entry : *implemented_interfaces)
      copy->implemented_interfaces->push_back(entry->copy());
  }
  copy->take_vmt_entries_from(*this);
  return copy;
}

// ---------------------------------------------------------------------------
// tobjectdef: references and entry 48

void tobjectdef::encode_references() {
  tstoreddef::encode_references();
  vmt_field_ref.encode_symbol(vmt_field);
  parent_def_ref.encode_definition(parent_def);
  if (object_kind == odt_interfacecom || object_kind == odt_interfacecorba)
    thunk_class_def_ref.encode_definition(thunk_class_def);
  // Refers to the owner of the shared table and not to copied_from, so a copy of a copy leads
  // straight to the definition that has the table. The members are encoded by that owner, not once
  // more by each copy.
  if (def_options.contains(df_copied_def))
    copied_from_ref.encode_definition(member_table != nullptr ? member_table->def_owner : nullptr);
  else if (member_table != nullptr)
    member_table->encode_references();
  if (object_kind == odt_helper) extended_def_ref.encode_definition(extended_def);
  for (tvmtentry& entry : vmt_entries) entry.routine_ref.encode_definition(entry.routine);
  if (implemented_interfaces) {
    for (const auto& entry : *implemented_interfaces) {
      entry->interface_def_ref.encode_definition(entry->interface_def);
      entry->getter_sym_ref.encode_symbol(entry->getter_sym);
    }
  }
}

void tobjectdef::resolve_references() {
  tstoreddef::resolve_references();
  vmt_field = static_cast<tfieldvarsym*>(vmt_field_ref.resolve_symbol());
  parent_def = static_cast<tobjectdef*>(parent_def_ref.resolve_definition());
  // Resolved once: a type without parent must not read the reference
  // again later, when another module's reference data is in force.
  if (parent_def == nullptr) parent_def_ref.data_index = -1;
  if (object_kind == odt_interfacecom || object_kind == odt_interfacecorba)
    thunk_class_def = static_cast<tobjectdef*>(thunk_class_def_ref.resolve_definition());
  if (def_options.contains(df_copied_def)) {
    auto* source = dynamic_cast<tobjectdef*>(copied_from_ref.resolve_definition());
    // The source must already have a table. This holds for the table's owner, which keeps its
    // table from loading on, but not for another copy that is still unresolved.
    if (source == nullptr || source->member_table == nullptr)
      report_internal_error(ie_copied_object_without_source);
    copied_from = source;
    // Does nothing if the table is already the shared one, so resolving again does not take a
    // second share. Otherwise the copy takes its own share, to match the release it gives up
    // later.
    if (member_table != source->member_table) {
      if (member_table != nullptr) member_table->release();
      member_table = source->member_table;
      member_table->share();
    }
  } else if (member_table != nullptr) {
    member_table->resolve_references(false);
  }
  if (object_kind == odt_helper) extended_def = extended_def_ref.resolve_definition();
  for (tvmtentry& entry : vmt_entries)
    entry.routine = static_cast<tprocdef*>(entry.routine_ref.resolve_definition());
  if (implemented_interfaces) {
    for (const auto& entry : *implemented_interfaces) {
      entry->interface_def =
          static_cast<tobjectdef*>(entry->interface_def_ref.resolve_definition());
      entry->getter_sym = entry->getter_sym_ref.resolve_symbol();
    }
  }
  // Comes last because the tests inside rely on parent_def being resolved: before that, each
  // loaded type would look like one without a parent.
  remember_standard_type();
}

// Fills the global pointers through which the compiler reaches its standard types. The Objective-C
// PROTOCOL class is accepted from any unit, while the others must be owned by the table named
// SYSTEM. Names are compared exactly, in upper case.
void tobjectdef::remember_standard_type() {
  if (parent_def == nullptr && object_kind == odt_objcclass && struct_name == "PROTOCOL") {
    objc_protocol_def = this;
    return;
  }
  if (owner == nullptr || owner->name != "SYSTEM") return;
  if (parent_def == nullptr && (object_kind == odt_class || object_kind == odt_javaclass) &&
      struct_name == "TOBJECT") {
    tobject_def = this;
  } else if (parent_def == nullptr && object_kind == odt_interfacecom) {
    if (struct_name == "IUNKNOWN") iunknown_def = this;
    if (struct_name == "IDISPATCH") idispatch_def = this;
  } else if (object_kind == odt_javaclass && !object_options.contains(oo_is_formal)) {
    static const std::pair<const char*, tdef**> java_types[] = {
        {"JLOBJECT", &java_jlobject_def},
        {"JLTHROWABLE", &java_jlthrowable_def},
        {"ZEKBASERECORDTYPE", &java_base_record_def},
        {"JLSTRING", &java_jlstring_def},
        {"ANSISTRINGCLASS", &java_ansistring_class_def},
        {"SHORTSTRINGCLASS", &java_shortstring_class_def},
        {"JLENUM", &java_jlenum_def},
        {"JUENUMSET", &java_juenumset_def},
        {"ZEKBITSET", &java_bitset_def},
        {"ZEKBASEPROCVARTYPE", &java_base_procvar_def},
    };
    for (const auto& [name, slot] : java_types)
      if (struct_name == name) *slot = this;
  }
}

// Mirrors the loading constructor field by field. The indirect CRC is switched on for the object's
// own entry and set back to its former state before the members are written.
void tobjectdef::write_to_unit_file(Tcompilerppufile& ppufile) {
  const bool saved_indirect_crc = ppufile.do_indirect_crc;
  ppufile.do_indirect_crc = true;
  tabstractrecorddef::write_to_unit_file(ppufile);
  ppufile.write_byte(object_kind);
  ppufile.write_byte(helper_kind);
  ppufile.write_short_string(external_name ? *external_name : std::string());
  // Without a table, zeros are written in place of the layout values, so the entry keeps the same
  // shape and the loader needs no extra flag.
  const tabstractrecordsymtable* table = member_table;
  ppufile.write_int32(table != nullptr ? table->data_size : 0);
  ppufile.write_word(table != nullptr ? table->padding_size : 0);
  ppufile.write_byte(static_cast<uint8_t>(table != nullptr ? table->field_alignment_limit : 0));
  ppufile.write_byte(static_cast<uint8_t>(table != nullptr ? table->largest_field_alignment : 0));
  ppufile.write_byte(static_cast<uint8_t>(table != nullptr ? table->min_field_alignment : 0));
  ppufile.write_deref(vmt_field_ref);
  ppufile.write_deref(parent_def_ref);
  if (object_kind_has_guid(object_kind)) {
    ppufile.write_guid(interface_guid ? *interface_guid : tguid{});
    ppufile.write_short_string(interface_guid_text ? *interface_guid_text : std::string());
  }
  ppufile.write_int32(abstract_method_count);
  if (object_kind == odt_helper) ppufile.write_deref(extended_def_ref);
  ppufile.write_int32(static_cast<int32_t>(vmt_entries.size()));
  for (const tvmtentry& entry : vmt_entries) {
    ppufile.write_deref(entry.routine_ref);
    ppufile.write_byte(entry.visibility);
  }
  // The loader decides by kind whether to read this block, since nothing in the file marks its
  // presence. The list must therefore exist for exactly the kinds that kind_has_interface_list
  // accepts.
  if (implemented_interfaces) {
    ppufile.write_int32(static_cast<int32_t>(implemented_interfaces->size()));
    for (const auto& entry : *implemented_interfaces) {
      ppufile.write_deref(entry->interface_def_ref);
      ppufile.write_deref(entry->getter_sym_ref);
      ppufile.write_int32(entry->instance_offset_of());
      ppufile.write_byte(entry->entry_kind);
    }
  }
  if (object_kind == odt_interfacecom || object_kind == odt_interfacecorba)
    ppufile.write_deref(thunk_class_def_ref);
  const bool copied = def_options.contains(df_copied_def);
  if (copied) ppufile.write_deref(copied_from_ref);
  close_unit_file_entry(ppufile, ibobjectdef);
  ppufile.do_indirect_crc = saved_indirect_crc;
  // The members follow as separate entries after the object's entry is closed, where
  // load_member_table expects them. A copy writes none, since its source already stores them.
  if (!copied && member_table != nullptr) member_table->write_to_unit_file(ppufile);
}

// ---------------------------------------------------------------------------
// Class-reference variables

const TClassOf<TImplementedInterface, timplementedinterfaceclass> timplementedinterface_class;
const timplementedinterfaceclass* cimplementedinterface = nullptr;
const TClassOf<tobjectdef, tobjectdefclass> tobjectdef_class;
const tobjectdefclass* cobjectdef = nullptr;

// ---------------------------------------------------------------------------
// Start-up

namespace {

// Runs the loading steps in file order: the object's entry with the target's extras, then the
// members. If a later step throws, the half-loaded definition is deleted here, because no caller
// has received it yet.
tdef* load_objectdef_entry(Tcompilerppufile& ppufile) {
  tobjectdef* def = cobjectdef->create(ctor_def_load{}, ppufile);
  try {
    def->read_target_extras(ppufile);
    def->load_member_table(ppufile);
  } catch (...) {
    delete def;
    throw;
  }
  return def;
}

}  // namespace

// May be called repeatedly; only the first call has an effect. A target has to install its
// subclasses before that call or replace the pointers itself afterwards.
void init_symdef_object() {
  static bool initialised = false;
  if (initialised) return;
  initialised = true;
  init_symdef_record();
  // A target that installed its subclass first keeps it.
  if (cobjectdef == nullptr) cobjectdef = &tobjectdef_class;
  if (cimplementedinterface == nullptr) cimplementedinterface = &timplementedinterface_class;
  def_entry_loaders[ibobjectdef - ibfirstdef] = load_objectdef_entry;
}

// Searches the class itself before its ancestors, so an interface implemented again in a subclass
// yields the subclass's entry. Interfaces are matched with types_are_equal rather than by address.
// The result is null if nothing matches or if class_def is null or no object type; otherwise the
// entry still belongs to the class that lists it.
const TImplementedInterface* implementing_entry(tdef* class_def, tdef* interface_def) {
  for (auto* c = dynamic_cast<tobjectdef*>(class_def); c != nullptr; c = c->parent_def) {
    if (c->implemented_interfaces == nullptr) continue;
    for (const auto& entry : *c->implemented_interfaces)
      if (types_are_equal(entry->interface_def, interface_def)) return entry.get();
  }
  return nullptr;
}
