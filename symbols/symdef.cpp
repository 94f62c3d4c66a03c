/*
 * Holds the behaviour shared by stored type definitions, plus the placeholder kinds for forward,
 * undefined and erroneous types. A definition is either constructed fresh, and then entered in a
 * module list or the current scope, or rebuilt from a unit-file entry straight into its numbered
 * slot. Links to other symbols and definitions travel as reference records: encode_references
 * fills them before write_to_unit_file, and resolve_references turns them back into pointers after
 * loading. The reading constructor and the writer must therefore keep the same field order.
 * Creation through the class-reference variables at the end depends on init_symdef having run, and
 * it lets a target substitute its own subclasses.
 */
#include "symbols/symdef.h"

#include <algorithm>
#include <vector>

#include "base/comphook.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"

namespace {

// The loaded module whose index is the table's module id; nil when none.
tmodule* module_of_table(const TSymtable* table) {
  return table != nullptr ? module_by_id(table->module_id) : nullptr;
}

// The module's definition list; nil while the module has none.
TZEObjectList* definition_list_of(tmodule* module) {
  return module != nullptr ? module->def_list.get() : nullptr;
}

// Stores the low byte first, so 0x0102 goes out as 02 then 01. Bits above 15 do not fit in the two
// bytes; a set that grows past 16 members needs a wider form here and in read_set16 together.
void write_set16(Tcompilerppufile& ppufile, unsigned long long bits) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8)};
  ppufile.write_set_bytes(bytes, 1);
}

// Rebuilds the value from the low byte first, as write_set16 laid it down: bytes 02 and 01 give
// 0x0102. Each byte is widened before the shift, so the result is put together in the return type.
unsigned long long read_set16(Tcompilerppufile& ppufile) {
  uint8_t bytes[2] = {0, 0};
  ppufile.read_set_bytes(bytes, 1);
  return static_cast<unsigned long long>(bytes[0]) |
         (static_cast<unsigned long long>(bytes[1]) << 8);
}

// Frees the records of a list of heap-allocated references and empties it.
void free_reference_records(TZETypedList<tderef>& list) {
  // Each record was made with new by the code that appended it, so it is deleted here before the
  // count drops to zero and the pointers are lost.
  for (int32_t i = 0; i < list.count(); ++i) delete list.item_at(i);
  list.resize_count(0);
}

// A null table answers false, which is what ends the outward walks of the two enclosing-type
// prefixes at a definition that has no owner.
bool is_record_or_object_table(const TSymtable* table) {
  return table != nullptr &&
         (table->symtable_type == recordsymtable || table->symtable_type == ObjectSymtable);
}

}  // namespace

// ---------------------------------------------------------------------------
// tgenericconstraintdata

tgenericconstraintdata::tgenericconstraintdata() = default;

// Frees the reference records alone. The definitions in constraint_interfaces are left untouched,
// because this object merely points at them.
tgenericconstraintdata::~tgenericconstraintdata() {
  free_reference_records(constraint_interface_refs);
}

// Fills the flags and the reference records but leaves constraint_interfaces empty;
// resolve_references adds the definitions once they can be looked up.
void tgenericconstraintdata::load_from_unit_file(Tcompilerppufile& ppufile) {
  constraint_flags = tgenericconstraintflags::from_bits(read_set8(ppufile));
  const int32_t count = ppufile.read_int32();
  // A damaged count ends at the first failed read.
  for (int32_t i = 0; i < count && !ppufile.error; ++i)
    constraint_interface_refs.append(new tderef(ppufile.read_deref()));
}

// Writes the reference records, not the definitions in constraint_interfaces, so encode_references
// has to run first or those interfaces are missing from the entry.
void tgenericconstraintdata::write_to_unit_file(Tcompilerppufile& ppufile) const {
  write_set8(ppufile, constraint_flags.to_bits());
  ppufile.write_int32(constraint_interface_refs.count());
  for (int32_t i = 0; i < constraint_interface_refs.count(); ++i)
    ppufile.write_deref(*constraint_interface_refs.item_at(i));
}

// Reserves the room in one step and never below the present capacity: with capacity 8, three
// records plus two interfaces keep 8, while eight plus four grow it to 12. The new records are
// then appended behind the existing ones in interface order.
void tgenericconstraintdata::encode_references() {
  constraint_interface_refs.resize_storage(
      std::max(constraint_interface_refs.capacity(),
               constraint_interface_refs.count() + constraint_interfaces.count()));
  for (int32_t i = 0; i < constraint_interfaces.count(); ++i) {
    auto* reference = new tderef;
    reference->encode_definition(constraint_interfaces.item_at(i));
    constraint_interface_refs.append(reference);
  }
}

// Appends the resolved definitions in the order of their records. The storage is sized as in
// encode_references: it may grow to the combined count but does not shrink.
void tgenericconstraintdata::resolve_references() {
  constraint_interfaces.resize_storage(
      std::max(constraint_interfaces.capacity(),
               constraint_interfaces.count() + constraint_interface_refs.count()));
  for (int32_t i = 0; i < constraint_interface_refs.count(); ++i)
    constraint_interfaces.append(constraint_interface_refs.item_at(i)->resolve_definition());
}

// ---------------------------------------------------------------------------
// tstoreddef: construction and registration

tstoreddef::tstoreddef(tdeftyp kind, bool do_register) : tdef(kind) {
  // A forward definition stops here even when registration is asked for, so it gets neither a
  // module id nor a table from this constructor. Others made while the module's interface is being
  // handled get an id at once; the rest just join the current scope, and encode_references gives
  // them an id later if they still lack one.
  if (kind == forwarddef || !do_register) return;
  if (current_module != nullptr && current_module->in_interface)
    register_with_module();
  else
    add_to_current_scope();
}

// Reads the common part of an entry in the order write_to_unit_file wrote it. With an empty list
// and 50 definitions in the header, id 49 is accepted and id 50 refused. The slot is claimed last
// in the test, so an id that fails the range checks does not use up a claim. The references read
// here stay unresolved until resolve_references.
tstoreddef::tstoreddef(tdeftyp kind, Tcompilerppufile& ppufile) : tdef(kind) {
  def_id = ppufile.read_int32();
  TZEObjectList* list = definition_list_of(current_module);
  // Only registered definitions are written, and the module's list is
  // sized from the header's count before loading: any other id, or the id
  // of a slot an entry of the same file took, comes from a damaged file and
  // must not size the list.
  if (def_id < 0 || ppufile.error ||
      (list != nullptr && def_id >= list->count() && def_id >= ppufile.header.definition_count) ||
      (list != nullptr && !ppufile.claim_definition_slot(def_id))) {
    // The error flag does not leave the constructor; the fields below are still read, and their
    // loops test the flag so that a damaged count cannot keep them going.
    ppufile.error = true;
    def_id = -2;
  } else if (list != nullptr) {
    // Entries may arrive in any id order, so the list grows to reach this id. Storing the
    // definition at its own index keeps the rule that an id is a position in the module's list.
    if (def_id >= list->count()) list->resize_count(def_id + 1);
    list->store_at(def_id, this);
    registering_module = current_module;
  }
  type_symbol_ref = ppufile.read_deref();
  // The options must be known before anything below, since they decide which optional parts the
  // entry contains. A new optional part needs the same condition in write_to_unit_file, or the
  // fields after it are read from the wrong place.
  def_options = tdefoptions::from_bits(read_set16(ppufile));
  def_states = tdefstates::from_bits(read_set8(ppufile));
  if (def_options.contains(df_unique)) source_def_ref = ppufile.read_deref();
  if (def_options.contains(df_genconstraint)) {
    constraint_data = std::make_unique<tgenericconstraintdata>();
    constraint_data->load_from_unit_file(ppufile);
  }
  if (def_options.contains(df_generic) || def_options.contains(df_specialization)) {
    const int32_t count = ppufile.read_int32();
    // Without parameters both lists stay null, and the writer puts out a zero count for a null
    // list, so the entry has the same form when it is written again.
    if (count > 0) {
      generic_params = std::make_unique<TZETypedHashObjectList<tsym>>(false);
      generic_param_refs = std::make_unique<TZETypedList<tderef>>();
      for (int32_t i = 0; i < count && !ppufile.error; ++i) {
        const std::string name = ppufile.read_short_string();
        // The symbol is filled in by resolve_references.
        generic_params->append(name, nullptr);
        // Names and references are appended in pairs, so index i means the same parameter in both
        // lists. resolve_references relies on this when it stores symbols by index.
        generic_param_refs->append(new tderef(ppufile.read_deref()));
      }
    }
  }
  if (def_options.contains(df_generic)) {
    const int32_t length = ppufile.read_int32();
    // The buffer is made before the length is checked, so a generic read from a file has one even
    // when its token length is zero.
    create_generic_token_buffer();
    // The length is checked against what remains in this entry before any token byte is read, so a
    // negative or oversized value marks the file as damaged instead of driving the copy loop.
    if (length < 0 || length > ppufile.entry_bytes_left()) {
      ppufile.error = true;
    } else {
      uint8_t chunk[generic_token_block_size];
      for (int32_t done = 0; done < length && !ppufile.error;) {
        const int32_t n =
            std::min<int32_t>(length - done, static_cast<int32_t>(generic_token_block_size));
        ppufile.read_data(chunk, n);
        generic_tokens->write_bytes(chunk, n);
        done += n;
      }
    }
  }
  if (def_options.contains(df_specialization)) generic_def_ref = ppufile.read_deref();
  attribute_list = trtti_attribute_list::load(ppufile);
}

tstoreddef::~tstoreddef() {
  // A table has to let go of a definition before it is deleted; otherwise the table would keep a
  // pointer to freed memory. The destructor variant of the error report is used because this runs
  // during destruction.
  if (owner != nullptr) report_internal_error_in_destructor(ie_def_freed_while_owned);
  delete attribute_list;
  free_generic_param_refs();
}

// Empties the list but keeps the list object, which encode_references then fills again.
void tstoreddef::free_generic_param_refs() {
  if (generic_param_refs) free_reference_records(*generic_param_refs);
}

// Gives the definition its id in the module that owns its table, or in the current module when it
// has no owner or the owner's module is not found. A definition that already has an id is left
// alone, so repeated calls do no harm. A mismatch between owner and current module is reported as
// an error, yet registration goes on in the owner's module.
void tstoreddef::register_with_module() {
  if (has_module_id()) return;
  tmodule* module = nullptr;
  tmodule* owner_module = module_of_table(owner);
  if (owner_module != nullptr) {
    module = owner_module;
    if (current_module != nullptr && owner_module != current_module)
      emit_text(vl_error, "Definition " + unit_and_enclosing_prefix(false, true) + " from module " +
                              owner_module->real_module_name + " registered with current module " +
                              current_module->real_module_name);
  } else {
    module = current_module;
  }
  TZEObjectList* list = definition_list_of(module);
  // With no list to enter, the id becomes -1 and the definition is not placed in a scope either.
  if (list == nullptr) {
    def_id = -1;
    return;
  }
  def_options.exclude(df_not_registered_no_free);
  // The contents of the definition's own tables are registered before it takes its own id, so
  // anything newly appended from them gets a lower id than the enclosing definition.
  for (tgetsymtable which : {gs_none, gs_record, gs_local, gs_para})
    if (TSymtable* own = own_symtable(which))
      if (tstoredsymtable* table = own->as_stored_table()) table->register_contents();
  // An id below -2 already carries a list position, encoded as minus the position minus 3: -3
  // becomes 0 and -10 becomes 7. That position is taken over without appending, since a second
  // entry would give one definition two slots.
  if (def_id < -2) {
    def_id = -def_id - 3;
  } else {
    def_id = list->append(this);
    registering_module = module;
  }
  add_to_current_scope();
}

// Walks down from the top of the scope stack past "with" and exception scopes, which do not own
// definitions, and adds to the first other table. A definition that already has an owner is
// skipped so that it cannot end up in two tables.
void tstoreddef::add_to_current_scope() {
  if (symtable_stack == nullptr || owner != nullptr) return;
  TSymtable* table = nullptr;
  for (psymtablestackitem item = symtable_stack->top_item; item != nullptr; item = item->next) {
    const TSymtabletype type = item->symtable->symtable_type;
    if (type != withsymtable && type != exceptsymtable) {
      table = item->symtable;
      break;
    }
  }
  if (table == nullptr) report_internal_error(ie_def_scope_missing);
  if (table->sealed) report_internal_error(ie_def_scope_sealed);
  table->add_def(this);
}

// Finishes a shared definition derived from element_def: records it in the hash entry, gives it to
// the table chosen for shared definitions, and restores the scope stack. The new definition must
// arrive without an owner, which holds if it was created while symtable_stack was null, because
// add_to_current_scope then does nothing. If no table is found it stays unowned.
void tstoreddef::setup_reusable_def(tdef* element_def, tdef* new_def, THashSetItem* item,
                                    TSymtablestack* saved_stack, TSymtabletype faulty) {
  if (new_def->owner != nullptr) report_internal_error(ie_reusable_def_owned);
  TSymtable* table = element_def->table_for_shared_defs(faulty);
  item->data = new_def;
  if (table != nullptr) table->add_def(new_def);
  symtable_stack = saved_stack;
}

bool tstoreddef::in_current_module() const {
  // A definition in no table belongs to no module yet.
  if (owner == nullptr) return false;
  return unit_level_symtable(owner)->belongs_to_current_module();
}

// ---------------------------------------------------------------------------
// tstoreddef: references and unit files

void tstoreddef::encode_references() {
  // write_to_unit_file refuses a negative id, so a definition that was only placed in a scope gets
  // its id here, before it is written.
  if (!has_module_id()) register_with_module();
  type_symbol_ref.encode_symbol(type_symbol);
  source_def_ref.encode_definition(source_def);
  generic_def_ref.encode_definition(generic_def);
  trtti_attribute_list::encode_references(attribute_list);
  if (constraint_data) constraint_data->encode_references();
  if (generic_params) {
    // Old records are freed and the list reused, so encoding twice, or encoding after a load, does
    // not leave two references for one parameter.
    if (generic_param_refs)
      free_generic_param_refs();
    else
      generic_param_refs = std::make_unique<TZETypedList<tderef>>();
    for (int32_t i = 0; i < generic_params->count(); ++i) {
      auto* reference = new tderef;
      reference->encode_symbol(generic_params->item_at(static_cast<uint64_t>(i)));
      generic_param_refs->append(reference);
    }
  }
}

void tstoreddef::encode_implementation_references() {}

// Replaces the references read by the loading constructor with pointers. The source and generic
// definitions are resolved under the same options that made the constructor read them; without the
// option there is no stored reference to follow.
void tstoreddef::resolve_references() {
  type_symbol = type_symbol_ref.resolve_symbol();
  if (def_options.contains(df_unique)) source_def = source_def_ref.resolve_definition();
  if (def_options.contains(df_specialization)) generic_def = generic_def_ref.resolve_definition();
  trtti_attribute_list::resolve_references(attribute_list);
  if (constraint_data) constraint_data->resolve_references();
  if (generic_params) {
    // Parameters and references are matched by index, so a missing list or a different count is an
    // internal error rather than a partial result.
    if (!generic_param_refs) report_internal_error(ie_generic_param_refs_missing);
    if (generic_param_refs->count() != generic_params->count())
      report_internal_error(ie_generic_param_refs_count);
    for (int32_t i = 0; i < generic_params->count(); ++i) {
      tsym* param = generic_param_refs->item_at(i)->resolve_symbol();
      // A generic's parameters are types and constants marked as its
      // parameters (a specialisation's are its arguments); anything else
      // names a symbol of a damaged file.
      const bool from_file = current_module != nullptr && current_module->from_unit_file;
      if (param == nullptr || (param->kind != typesym && param->kind != constsym))
        report_bad_reference_data(ie_generic_param_ref_kind, from_file);
      if (from_file && def_options.contains(df_generic) &&
          !def_options.contains(df_specialization) &&
          !param->sym_options.contains(sp_generic_para))
        report_unreadable_unit_file();
      // Fills the slot that the loading constructor created with a null symbol; the parameter's
      // name and position in the list stay as they were read.
      generic_params->store_at(static_cast<uint64_t>(i), param);
    }
  }
}

void tstoreddef::resolve_implementation_references() {}

// This pair does nothing for generic definitions. A target subclass overrides both, and they must
// write and read the same bytes.
void tstoreddef::write_target_extras(Tcompilerppufile&) {}

void tstoreddef::read_target_extras(Tcompilerppufile&) {}

// Needs encode_references to have run, because it writes the reference records and not the
// pointers. It leaves the entry open: a subclass adds its own fields after this call and then ends
// the entry with close_unit_file_entry.
void tstoreddef::write_to_unit_file(Tcompilerppufile& ppufile) {
  if (def_id < 0) report_internal_error(ie_def_written_without_id);
  ppufile.write_int32(def_id);
  ppufile.write_deref(type_symbol_ref);
  write_set16(ppufile, def_options.to_bits());
  // Neither the states nor the references and names of the generics make
  // dependent units recompile; the tokens of a generic do.
  const bool saved_do_crc = ppufile.do_crc;
  // The id, type symbol and options above follow the caller's checksum setting. From here it is
  // off, and the caller's setting is restored after the tokens, before the specialization's origin
  // and the attributes are written.
  ppufile.do_crc = false;
  write_set8(ppufile, def_states.to_bits());
  if (def_options.contains(df_unique)) ppufile.write_deref(source_def_ref);
  if (def_options.contains(df_genconstraint)) {
    // The reader loads constraint data whenever the option is set, so an empty record is written
    // when there is none; leaving it out would shift the fields that follow.
    if (constraint_data)
      constraint_data->write_to_unit_file(ppufile);
    else
      tgenericconstraintdata().write_to_unit_file(ppufile);
  }
  if (def_options.contains(df_generic) || def_options.contains(df_specialization)) {
    if (!generic_params) {
      ppufile.write_int32(0);
    } else {
      if (!generic_param_refs) report_internal_error(ie_generic_param_refs_unwritten);
      ppufile.write_int32(generic_params->count());
      for (int32_t i = 0; i < generic_params->count(); ++i) {
        ppufile.write_short_string(generic_params->name_of(static_cast<uint64_t>(i)));
        ppufile.write_deref(*generic_param_refs->item_at(i));
      }
    }
  }
  if (def_options.contains(df_generic)) {
    ppufile.do_crc = true;
    const int32_t length = generic_tokens ? static_cast<int32_t>(generic_tokens->byte_size()) : 0;
    ppufile.write_int32(length);
    if (length > 0) {
      uint8_t chunk[generic_token_block_size];
      // Filling the buffer leaves its position behind the last token, so it is rewound before
      // being copied out in blocks.
      generic_tokens->set_position(0);
      for (int32_t done = 0; done < length;) {
        const int32_t n = generic_tokens->read_bytes(chunk, generic_token_block_size);
        if (n <= 0) break;
        ppufile.write_data(chunk, n);
        done += n;
      }
    }
  }
  ppufile.do_crc = saved_do_crc;
  if (def_options.contains(df_specialization)) ppufile.write_deref(generic_def_ref);
  trtti_attribute_list::write(attribute_list, ppufile);
}

// Target extras come last in the entry, after the fields of the generic subclass, which is why the
// entry loaders read them after construction.
void tstoreddef::close_unit_file_entry(Tcompilerppufile& ppufile, uint8_t entry_number) {
  write_target_extras(ppufile);
  ppufile.finish_entry(entry_number);
}

void tstoreddef::load_attribute_arguments(Tcompilerppufile& ppufile) {
  trtti_attribute_list::load_arguments(attribute_list, ppufile);
}

void tstoreddef::write_attribute_arguments(Tcompilerppufile& ppufile) {
  trtti_attribute_list::write_arguments(attribute_list, ppufile);
}

// ---------------------------------------------------------------------------
// tstoreddef: queries

int64_t tstoreddef::byte_size() const { return stored_size; }

// Turns a zero alignment into 1, so callers can round or divide by the result.
int32_t tstoreddef::natural_alignment() const {
  const int32_t alignment = alignment_for_size(stored_size);
  return alignment == 0 ? 1 : alignment;
}

int32_t tstoreddef::variant_type_code() const { return -1; }

tpublishproperty tstoreddef::can_be_published() const { return pp_error; }

bool tstoreddef::needs_init_final() const { return false; }

bool tstoreddef::has_separate_init_info(bool) const { return false; }

bool tstoreddef::has_field_layout() const { return false; }

// Fallback for kinds that cannot be copied: it reports the problem and returns a new error
// definition, so the caller still has a definition to go on with.
tstoreddef* tstoreddef::duplicate() {
  emit_message(msg_sym_cant_create_unique_type_from_this);
  return cerrordef->create(ctor_def_create{});
}

// Asking for a label also marks the matching table as used in def_states, so this is not a pure
// query. Initialisation info gets its own label only for types with a field layout; for others the
// full label serves both requests. Types declared at unit level are named after their symbol,
// while others use their id, such as "def" plus hex digits, because two routines may each declare
// a type of the same name.
std::string tstoreddef::type_info_label(trttitype rtti_kind) {
  std::string label_kind;
  if (rtti_kind != fullrtti && has_field_layout()) {
    label_kind = "INIT";
    def_states.include(ds_init_table_used);
  } else {
    label_kind = "RTTI";
    def_states.include(ds_rtti_table_used);
  }
  if (type_symbol != nullptr && owner != nullptr &&
      (owner->symtable_type == globalsymtable || owner->symtable_type == staticsymtable))
    return build_assembler_name(label_kind, type_symbol->owner, type_symbol->name());
  TSymtable* unit_table = unit_level_symtable(owner);
  return build_assembler_name(label_kind, unit_table, "def" + id_as_hex_text());
}

namespace {

// The name of a record or object type as declared; for one made before it
// has a name, its type symbol's declared name.
std::string struct_declared_name(const tdef* def) {
  const auto* structured = dynamic_cast<const tabstractrecorddef*>(def);
  if (structured != nullptr && !structured->struct_real_name.empty())
    return structured->struct_real_name;
  return def->type_symbol != nullptr ? def->type_symbol->real_name : std::string();
}

// A routine's name with its kind and parameter names (without the
// parameters when they are skipped).
std::string routine_full_name(const tdef* def, bool skip_params) {
  const auto* routine = dynamic_cast<const tprocdef*>(def);
  if (routine == nullptr) return def->display_name();
  tprocnameoptions options;
  options.include(pno_proctypeoption);
  options.include(pno_paranames);
  if (skip_params) options.include(pno_noparams);
  return routine->full_name_with(options);
}

}  // namespace

// Walks outward and puts each name in front: for C declared in B inside A the result is "A.B.",
// without C itself. The walk ends at the first table that belongs to neither a record nor an
// object, so routines and units are left out.
std::string tstoreddef::enclosing_types_prefix() const {
  std::string result;
  for (const tdef* def = this; is_record_or_object_table(def->owner);) {
    def = def->owner->def_owner;
    if (def == nullptr) break;
    result.insert(0, struct_declared_name(def) + ".");
  }
  return result;
}

std::string tstoreddef::enclosing_types_prefix_readable() const {
  std::string result;
  for (const tdef* def = this; is_record_or_object_table(def->owner);) {
    def = def->owner->def_owner;
    if (def == nullptr) break;
    result.insert(0, def->readable_type_name() + ".");
  }
  return result;
}

// Walks out through every owning definition, then adds the outermost table's name: a type local to
// routine P of unit U gives "U.", then P's full name and a dot. Definitions of other kinds add
// nothing, but the walk continues through them. The form without routine parameters is neither
// stored in the cache nor answered from it.
std::string tstoreddef::unit_and_enclosing_prefix(bool skip_routine_params, bool readable) {
  if (!skip_routine_params && !owner_text_cache.empty()) return owner_text_cache;
  std::string result;
  const TSymtable* table = nullptr;
  for (const tdef* def = this;;) {
    table = def->owner;
    if (table == nullptr || table->def_owner == nullptr) break;
    def = table->def_owner;
    switch (def->kind) {
      case recorddef:
      case objectdef:
        result.insert(
            0, (readable ? def->readable_type_name() : struct_declared_name(def)) + ".");
        break;
      case procdef:
        result.insert(0, routine_full_name(def, skip_routine_params) + ".");
        break;
      default:
        break;
    }
  }
  if (table != nullptr && !table->real_name.empty()) result.insert(0, table->real_name + ".");
  if (!skip_routine_params) owner_text_cache = result;
  return result;
}

// ---------------------------------------------------------------------------
// tstoreddef: register fitness

bool tstoreddef::fits_integer_register() const {
  switch (kind) {
    case pointerdef:
    case orddef:
    case enumdef:
    case classrefdef:
      return true;
    case objectdef:
      return is_implicitly_dereferenced_def(this) && !needs_init_final();
    case setdef: {
      const int64_t size = byte_size();
      return size == 1 || size == 2 || size == 4;
    }
    case procvardef: {
      const auto* signature = dynamic_cast<const tabstractprocdef*>(this);
      return signature != nullptr &&
             (signature->is_address_only() || signature->is_method_pointer());
    }
    default:
      return false;
  }
}

bool tstoreddef::fits_fpu_register() const {
  // With floating-point emulation switched on for the module, even float types are kept out of
  // these registers.
  return kind == floatdef && !active_settings.module_switch_set.contains(cs_fp_emulation);
}

bool tstoreddef::is_implicit_pointer_value() const {
  switch (kind) {
    case arraydef:
      return def_is_dynamic_array(this);
    case stringdef:
      return is_counted_string_def(this);
    case objectdef:
      return is_pascal_interface_def(this);
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// tstoreddef: generics

void tstoreddef::create_generic_token_buffer() {
  // A second buffer would discard tokens already recorded, so asking for one is an internal error.
  if (generic_tokens) report_internal_error(ie_generic_tokens_twice);
  generic_tokens = std::make_unique<tdynamicarray>(generic_token_block_size);
}

// True when each parameter is still the definition's own: its symbol lives in a table owned by
// this definition and is not marked as an unnamed type or a generic constant. One parameter that
// fails is enough for false, so a generic with one own and one foreign parameter is not open.
bool tstoreddef::is_open_generic() const {
  if (!generic_params || generic_params->count() == 0 || !def_options.contains(df_generic))
    return false;
  for (int32_t i = 0; i < generic_params->count(); ++i) {
    const tsym* sym = generic_params->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || (sym->kind != typesym && sym->kind != constsym))
      report_internal_error(ie_open_generic_param_kind);
    if (sym->owner == nullptr || sym->owner->def_owner != this) return false;
    if (sym->sym_options.contains(sp_generic_unnamed_type)) return false;
    if (sym->kind == constsym && sym->sym_options.contains(sp_generic_const)) return false;
  }
  return true;
}

// Applies the same tests as is_open_generic the other way round, to specialisations: the first
// parameter that comes from elsewhere or carries one of the marks gives true. A parameter without
// an owner is judged by its marks alone.
bool tstoreddef::has_bound_generic_parameter() const {
  if (!generic_params || generic_params->count() == 0 || !def_options.contains(df_specialization))
    return false;
  for (int32_t i = 0; i < generic_params->count(); ++i) {
    const tsym* sym = generic_params->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || (sym->kind != typesym && sym->kind != constsym))
      report_internal_error(ie_bound_generic_param_kind);
    if (sym->owner != nullptr && sym->owner->def_owner != this) return true;
    if (sym->sym_options.contains(sp_generic_unnamed_type)) return true;
    if (sym->kind == constsym && sym->sym_options.contains(sp_generic_const)) return true;
  }
  return false;
}

bool tstoreddef::generic_param_is_constant(int32_t index) const {
  if (!generic_params) return false;
  const tsym* sym = generic_params->item_at(static_cast<uint64_t>(index));
  return sym != nullptr && sym->kind == constsym;
}

// Returns null for a constant parameter, and also for one whose symbol has not yet been filled in
// by resolve_references, so callers must handle null.
tdef* tstoreddef::generic_param_type(int32_t index) const {
  if (!generic_params) return nullptr;
  const tsym* sym = generic_params->item_at(static_cast<uint64_t>(index));
  if (sym == nullptr || sym->kind != typesym) return nullptr;
  return sym->symbol_type();
}

namespace {

// The search of find_type_use_position; `visited` holds the definitions
// already searched, so that a type declared inside the type it names (or a
// longer cycle of nested declarations) cannot make the search run for ever.
bool find_type_use(tdef* def, tsym* sym, tfileposinfo& position,
                   std::vector<const tdef*>& visited) {
  if (std::find(visited.begin(), visited.end(), def) != visited.end()) return false;
  visited.push_back(def);
  // Searches depth first through the definition's own tables. Parameters and fields match when
  // their type's symbol is the one sought; nested type declarations are entered in turn. Other
  // members, such as local variables, are passed over.
  for (tgetsymtable which : {gs_none, gs_record, gs_local, gs_para}) {
    TSymtable* table = def->own_symtable(which);
    if (table == nullptr) continue;
    for (int32_t i = 0; i < table->sym_list->count(); ++i) {
      tsym* member = table->sym_list->item_at(static_cast<uint64_t>(i));
      if (member == nullptr) continue;
      if (member->kind == paravarsym || member->kind == fieldvarsym) {
        const tdef* type = member->symbol_type();
        if (type != nullptr && type->type_symbol == sym) {
          position = member->file_pos;
          return true;
        }
      } else if (member->kind == typesym) {
        tdef* type = member->symbol_type();
        if (type != nullptr && find_type_use(type, sym, position, visited)) return true;
      }
    }
  }
  return false;
}

}  // namespace

bool tstoreddef::find_type_use_position(tdef* def, tsym* sym, tfileposinfo& position) {
  if (def == nullptr || sym == nullptr || sym->kind != typesym) return false;
  // Each search starts with its own empty visited list. The position is written only on a match,
  // so the caller's value survives a false result.
  std::vector<const tdef*> visited;
  return find_type_use(def, sym, position, visited);
}

// ---------------------------------------------------------------------------
// Placeholder definitions

namespace {
constexpr std::size_t max_forward_name_length = 255;
}  // namespace

// Keeps at most the first 255 characters of the name, so a 300-character name loses its last 45.
// The base constructor is told to register but returns early for this kind.
tforwarddef::tforwarddef(ctor_def_create, std::string_view name, const tfileposinfo& position)
    : tstoreddef(forwarddef, true),
      forward_name(name.substr(0, std::min(name.size(), max_forward_name_length))),
      forward_position(position) {}

std::string tforwarddef::display_name() const { return "unresolved forward to " + forward_name; }

// Creates through the class-reference variable rather than by naming the class, so the copy is of
// whichever subclass the target installed.
tstoreddef* tforwarddef::duplicate() {
  return cforwarddef->create(ctor_def_create{}, std::string_view(forward_name), forward_position);
}

tundefineddef::tundefineddef(ctor_def_create, bool do_register)
    : tstoreddef(undefineddef, do_register) {}

tundefineddef::tundefineddef(ctor_def_load, Tcompilerppufile& ppufile)
    : tstoreddef(undefineddef, ppufile) {}

std::string tundefineddef::display_name() const { return "<undefined type>"; }

void tundefineddef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  close_unit_file_entry(ppufile, ibundefineddef);
}

// A size of one gives code that asks an erroneous type for its size a usable, non-zero answer, so
// compilation can go on after the error.
terrordef::terrordef(ctor_def_create) : tstoreddef(errordef, true) { stored_size = 1; }

std::string terrordef::display_name() const { return "<erroneous type>"; }

std::string terrordef::param_mangle_text() const { return "error"; }

// An error definition exists only to carry on after a reported error, so reaching the writer with
// one is an internal error and not a damaged file.
void terrordef::write_to_unit_file(Tcompilerppufile&) {
  report_internal_error(ie_error_def_written);
}

// ---------------------------------------------------------------------------
// Class-reference variables

const TClassOf<tforwarddef, tforwarddefclass> tforwarddef_class;
const TClassOf<tundefineddef, tundefineddefclass> tundefineddef_class;
const TClassOf<terrordef, terrordefclass> terrordef_class;

// These stay null until start-up, so creating a definition through them before init_symdef has run
// would follow a null pointer.
const tforwarddefclass* cforwarddef = nullptr;
const tundefineddefclass* cundefineddef = nullptr;
const terrordefclass* cerrordef = nullptr;

// ---------------------------------------------------------------------------
// Start-up

namespace {

// The entry loader of entry 58.  The target extras are read here, after
// construction, so that the target's subclass reads its own.
tdef* load_undefineddef_entry(Tcompilerppufile& ppufile) {
  tundefineddef* def = cundefineddef->create(ctor_def_load{}, ppufile);
  // Mirrors close_unit_file_entry: the extras are the last bytes of the entry, so they are read
  // after the constructor has taken the rest.
  def->read_target_extras(ppufile);
  return def;
}

}  // namespace

// Runs its body once. A variable is set only while still null, so a target class installed earlier
// is kept, and a later call cannot put the generic classes back over the target's.
void init_symdef() {
  static bool done = false;
  if (done) return;
  done = true;
  if (cforwarddef == nullptr) cforwarddef = &tforwarddef_class;
  if (cundefineddef == nullptr) cundefineddef = &tundefineddef_class;
  if (cerrordef == nullptr) cerrordef = &terrordef_class;
  // The loader table starts at the first definition entry number, so the entry number is reduced
  // by that base to find its slot.
  def_entry_loaders[ibundefineddef - ibfirstdef] = load_undefineddef_entry;
}

