/*
 * Supplies the shared behaviour of definitions and symbols: numbering a definition in a module's
 * list, building the type names used in messages, climbing from a definition to the tables around
 * it, and moving entries between tables. The fields def_id and registering_module work as a pair:
 * id_as_hex_text sets both, and the destructor uses both to find the slot to clear. The climbs go
 * from a table to its def_owner and on to that definition's owner. The moves need the old owner,
 * so they leave the old list before owner is overwritten.
 */
#include "symbols/symbase.h"

#include <algorithm>
#include <cstdio>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symppu.h"

namespace {

// Type names are short strings.
constexpr std::size_t max_type_name_length = 255;

// Only shortens: a name of 300 bytes keeps its first 255, and one of 255 or fewer is returned
// unchanged.
std::string cut_type_name(std::string s) {
  if (s.size() > max_type_name_length) s.resize(max_type_name_length);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// tdef

tdef::tdef(tdeftyp kind) : TDefEntry(kind) {}

tdef::~tdef() {
  if (registering_module == nullptr) return;
  // These two ids name no slot, so they contradict a set registering_module. The formula below
  // would turn them into the indexes -2 and -1.
  if (def_id == -1 || def_id == -2) {
    report_internal_error_in_destructor(ie_def_freed_while_registered);
    return;
  }
  // Undoes both id forms: 5 stays 5, and -8 gives 8 - 3 = 5.
  const int32_t index = def_id >= 0 ? def_id : -def_id - 3;
  TZEObjectList* list = registering_module->def_list.get();
  // The module's list does not own its definitions: only the slot is cleared.
  if (list != nullptr && index < list->count() && list->item_at(index) == this)
    list->list().store_at(index, nullptr);
}

void tdef::encode_references() { abstract_method_error("tdef.encode_references"); }
void tdef::encode_implementation_references() {
  abstract_method_error("tdef.encode_implementation_references");
}
void tdef::resolve_references() { abstract_method_error("tdef.resolve_references"); }
void tdef::resolve_implementation_references() {
  abstract_method_error("tdef.resolve_implementation_references");
}

std::string tdef::display_name() const { return "<unknown type>"; }

// Needs a class that overrides enclosing_types_prefix_readable, because the body in this class
// reports the abstract-method error.
std::string tdef::readable_type_name() const {
  std::string result = enclosing_types_prefix_readable();
  if (type_symbol != nullptr)
    result += type_symbol->display_name();
  else
    result += "<no type symbol>";
  return result;
}

std::string tdef::param_mangle_text() const { return "<unknown type>"; }

std::string tdef::type_info_label(trttitype) {
  abstract_method_error("tdef.type_info_label");
}
std::string tdef::enclosing_types_prefix() const {
  abstract_method_error("tdef.enclosing_types_prefix");
}
std::string tdef::enclosing_types_prefix_readable() const {
  abstract_method_error("tdef.enclosing_types_prefix_readable");
}
std::string tdef::unit_and_enclosing_prefix(bool, bool) {
  abstract_method_error("tdef.unit_and_enclosing_prefix");
}
int64_t tdef::byte_size() const { abstract_method_error("tdef.byte_size"); }

// Follows an overridden byte_size by itself: 4 bytes give 32 bits.
int64_t tdef::size_in_bits() const { return byte_size() * 8; }

int32_t tdef::natural_alignment() const { abstract_method_error("tdef.natural_alignment"); }

int32_t tdef::alignment_as_field() const { return natural_alignment(); }

// Recurses through the enclosing definitions, so the result is the largest alignment on the whole
// chain. A definition aligned to 4 inside one aligned to 8 gives 8.
int32_t tdef::alignment_with_enclosing() const {
  // The comparison with this stops a definition that owns its own table from calling itself
  // without end.
  if (owner != nullptr && owner->def_owner != nullptr && owner->def_owner != this) {
    // Alignments are signed 8-bit values.
    const int8_t enclosing = static_cast<int8_t>(owner->def_owner->alignment_with_enclosing());
    const int8_t own = static_cast<int8_t>(alignment_as_field());
    return std::max(enclosing, own);
  }
  return alignment_as_field();
}

int32_t tdef::variant_type_code() const { abstract_method_error("tdef.variant_type_code"); }

tdef* tdef::ancestor_def() const { return nullptr; }

TSymtable* tdef::own_symtable(tgetsymtable) const { return nullptr; }

tpublishproperty tdef::can_be_published() const {
  abstract_method_error("tdef.can_be_published");
}
bool tdef::needs_init_final() const { abstract_method_error("tdef.needs_init_final"); }
bool tdef::has_separate_init_info(bool) const {
  abstract_method_error("tdef.has_separate_init_info");
}
bool tdef::has_field_layout() const { abstract_method_error("tdef.has_field_layout"); }

void tdef::note_class_instantiation() {}

void tdef::register_with_module() { abstract_method_error("tdef.register_with_module"); }

// Maps both listed forms to an index: 7 gives 7, and -3, the first id below the reserved pair,
// gives 0.
int32_t tdef::definition_list_index() const {
  if (def_id >= 0) return def_id;
  if (def_id < -2) return -def_id - 3;
  report_internal_error(ie_def_list_index_unregistered);
}

std::string tdef::id_as_hex_text() {
  // A definition that already has a list entry skips this block, so repeated calls give the same
  // text and add no second entry.
  if (def_id == -2 || def_id == -1) {
    if (current_module == nullptr) report_internal_error(ie_def_id_without_module);
    TZEObjectList* list = current_module->def_list.get();
    if (list == nullptr) report_internal_error(ie_def_id_without_module);
    const int32_t index = list->append(this);
    // Has to be set together with def_id, since the destructor looks for the slot in this module's
    // list.
    registering_module = current_module;
    def_id = -index - 3;
  }
  // An entry appended at index 10 gets id -13, which definition_list_index turns back into 10,
  // giving "0000000A".
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(definition_list_index()));
  return text;
}

namespace {

// The type's own part of a message name: the type symbol's declared name,
// or display_name for an anonymous type, a compiler-made name ("$..."), the
// nameless error symbol of a type that failed to resolve and routine types.
std::string own_type_name(const tdef& def) {
  const tsym* sym = def.type_symbol;
  // The order of the tests matters: the symbol must exist before its name is read, and the name
  // must not be empty before its first character is read.
  if (sym == nullptr || sym->real_name.empty() || sym->real_name[0] == '$' ||
      def.kind == procdef || def.kind == procvardef)
    return def.display_name();
  return sym->declared_name();
}

}  // namespace

// The cut comes after joining, so a long chain of enclosing types can use up the space of the
// type's own name.
std::string tdef::qualified_type_name() const {
  return cut_type_name(enclosing_types_prefix() + own_type_name(*this));
}

std::string tdef::fully_qualified_type_name() {
  return cut_type_name(unit_and_enclosing_prefix(false, false) + own_type_name(*this));
}

// Unlike own_type_name, this keeps the symbol's key for compiler-made and routine types too. Only
// a missing type symbol leads to param_mangle_text.
std::string tdef::mangled_type_name() const {
  std::string result = enclosing_types_prefix();
  if (type_symbol != nullptr)
    result += type_symbol->name();
  else
    result += param_mangle_text();
  return cut_type_name(std::move(result));
}

// For a record declared inside a routine, the climb goes from the record's table to the routine's
// local table, and from there to the table that owns the routine.
TSymtable* tdef::unit_level_symtable(TSymtable* table) {
  for (;;) {
    // Catches a null argument as well as a climb that ended at a table without an owning
    // definition or at a definition without an owner.
    if (table == nullptr) report_internal_error(ie_unit_level_table_missing);
    switch (table->symtable_type) {
      case globalsymtable:
      case staticsymtable:
      case exportedmacrosymtable:
      case localmacrosymtable:
        return table;
      case ObjectSymtable:
      case recordsymtable:
      case localsymtable:
      case parasymtable:
      case exceptsymtable:
      case enumsymtable:
      case arraysymtable:
        table = table->def_owner != nullptr ? table->def_owner->owner : nullptr;
        break;
      // Reached by with tables and abstract tables, from which there is no climb.
      default:
        report_internal_error(ie_unit_level_table_kind);
    }
  }
}

TSymtable* tdef::enclosing_symtable(bool outermost) const {
  TSymtable* table = owner;
  if (table == nullptr) return nullptr;
  if (outermost) {
    // Looks one step ahead before moving, so the result is the last table reached and not null.
    while (table->def_owner != nullptr && table->def_owner->owner != nullptr)
      table = table->def_owner->owner;
    return table;
  }
  // A record or object table is still returned when nothing encloses it, so callers cannot rely on
  // getting another kind.
  while ((table->symtable_type == ObjectSymtable || table->symtable_type == recordsymtable) &&
         table->def_owner != nullptr && table->def_owner->owner != nullptr)
    table = table->def_owner->owner;
  return table;
}

TSymtable* tdef::table_for_shared_defs(TSymtabletype faulty) const {
  for (TSymtable* table = owner; table != nullptr;
       table = table->def_owner != nullptr ? table->def_owner->owner : nullptr) {
    // A local table ends the search before the faulty kind is tested. Shared definitions made
    // inside a routine therefore stay with that routine.
    if (table->symtable_type == localsymtable) return table;
    if (table->symtable_type == globalsymtable || table->symtable_type == staticsymtable) break;
    if (table->symtable_type == faulty) report_internal_error(ie_shared_def_in_faulty_table);
  }
  // Reached when the climb met a unit-level table or ran out of owners. The result comes from the
  // current module, which need not be the module of this definition. Its local_symtable is
  // preferred, and without a current module the result is null.
  if (current_module == nullptr) return nullptr;
  if (TSymtable* implementation = current_module->local_symtable)
    return implementation;
  return current_module->global_symtable;
}

void tdef::move_to_symtable(TSymtable* table) {
  // Leaving an owning list first keeps the definition from being owned by two lists, which would
  // both free it. A list that does not own its objects keeps its entry.
  if (owner != nullptr && owner->def_list->owns_objects()) owner->def_list->take_out(this);
  owner = table;
  table->def_list->append(this);
}

// ---------------------------------------------------------------------------
// tsym

tsym::tsym(tsymtyp kind, std::string_view name) : TSymEntry(kind, name) {
  file_pos = current_source_position;
}

tsym::~tsym() = default;

std::string tsym::linker_name() const { report_internal_error(ie_sym_linker_name); }

// A declared name "list$1" is shown as "list", and a name that starts with "$" gives an empty
// text.
std::string tsym::display_name() const {
  const std::string& declared = declared_name();
  const std::size_t dollar = declared.find('$');
  if (dollar == std::string::npos) return declared;
  return declared.substr(0, dollar);
}

void tsym::encode_references() {}

void tsym::resolve_references() {}

tdef* tsym::symbol_type() const { return nullptr; }

void tsym::register_with_module() { abstract_method_error("tsym.register_with_module"); }

void tsym::count_reference() {
  ++use_count;
  if (active_settings.module_switch_set.contains(cs_browser)) {
    // The list is created at the first recorded use, so symbols cost nothing extra while the
    // browser switch is off.
    if (!use_list) use_list = std::make_unique<TRefLinkedList>();
    use_list->append_item(new TrefItem(current_source_position));
  }
}

// Adds to the count without recording positions, so use_list can hold fewer items than use_count
// says.
void tsym::add_references(int32_t count) { use_count += count; }

namespace {

// A stored table caches options computed from its symbols.
void contents_changed(TSymtable* table) {
  // The cast gives null for a null table or another table class, and then there is nothing to
  // reset.
  if (auto* stored = dynamic_cast<tstoredsymtable*>(table)) stored->options_computed = false;
}

void take_out_of_owner(tsym* sym) {
  TSymtable* old_owner = sym->owner;
  if (old_owner == nullptr) return;
  // When the old list does not own its objects, the symbol stays in it and the cached options of
  // that table remain valid.
  if (old_owner->sym_list->owns_objects()) {
    old_owner->sym_list->take_out(sym);
    contents_changed(old_owner);
  }
}

}  // namespace

// Both tables lose their cached options: the old one because it may have lost the symbol that set
// an option, the new one because it gained a symbol. The table must not be null.
void tsym::move_to_symtable(TSymtable* table) {
  take_out_of_owner(this);
  owner = table;
  move_to_list(table->sym_list);
  contents_changed(table);
}

void tsym::move_to_symtable_renamed(TSymtable* table, std::string_view new_key) {
  // Must come before the assignment to owner, which is the only way to the old list here.
  take_out_of_owner(this);
  owner = table;
  attach_to_list(table->sym_list, new_key);
  contents_changed(table);
}

