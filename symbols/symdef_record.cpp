/*
 * Implements the shared behaviour of structured types and, on top of it, the record type. A
 * definition's members live in a counted member table, which a copy made by duplicate shares with
 * its original instead of owning. Saving runs encode_references first and then write_to_unit_file;
 * loading runs the reading constructor, the target's extras, the member table and finally
 * resolve_references. A loaded copy has no member table until that last step. The enumerator
 * searches, readable names and field appending work on the same table, and init_symdef_record
 * connects the record class to the unit-file loader.
 */
#include "symbols/symdef_record.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "base/cutils.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "nodes/node.h"
#include "parser/pgenutil.h"
#include "symbols/defutil.h"
#include "symbols/symattr.h"
#include "symbols/symconstsym.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

namespace {

// Names of structured types are short strings.
constexpr std::size_t max_struct_name_length = 255;
// The readable name of a type is at most this long.
constexpr std::size_t max_readable_name_length = 255;

// A 300-character name keeps its first 255 characters; a shorter one, the empty name included,
// passes unchanged.
std::string cut_name(std::string_view name) {
  return std::string(name.substr(0, std::min(name.size(), max_struct_name_length)));
}

// Stores the low 32 bits with the lowest byte first, so 0x0102 becomes 02 01 00 00. Higher bits
// are dropped without notice, so an option numbered 32 or above would be lost here.
void write_set32(Tcompilerppufile& ppufile, unsigned long long bits) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  ppufile.write_set_bytes(bytes, 3);
}

// Counterpart of write_set32; the byte order and the length argument of the two must stay the
// same.
unsigned long long read_set32(Tcompilerppufile& ppufile) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  ppufile.read_set_bytes(bytes, 3);
  // Each byte is widened before it is shifted. Otherwise a top byte of 0x80 or more would reach
  // the sign bit of an int and spread into the upper half of the 64-bit result.
  return static_cast<unsigned long long>(bytes[0]) |
         (static_cast<unsigned long long>(bytes[1]) << 8) |
         (static_cast<unsigned long long>(bytes[2]) << 16) |
         (static_cast<unsigned long long>(bytes[3]) << 24);
}

// Public, published, or no visibility at all.
bool visible_outside(tvisibility visibility) { return visibility > vis_protected; }

// The type an enumerator getter may return.
bool is_enumerator_type(const tdef* def) {
  // The nil test has to come first, because the next test already reads the kind.
  return def != nullptr && (def->kind == recorddef || is_class_def(def) || is_object_def(def) ||
                            is_com_interface_def(def) || is_corba_interface_def(def));
}

// The loaded module whose unit table (reached from the symbol's owner)
// has its id; nil when none.
tmodule* module_of_symbol(const tsym* sym) {
  if (sym == nullptr || sym->owner == nullptr) return nullptr;
  const TSymtable* unit_table = tdef::unit_level_symtable(sym->owner);
  return unit_table != nullptr ? module_by_id(unit_table->module_id) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// tabstractrecorddef: construction

tabstractrecorddef::tabstractrecorddef(std::string_view name, tdeftyp kind, bool do_register)
    : tstoreddef(kind, do_register), struct_real_name(cut_name(name)) {
  // Built from the name after cutting, so both spellings cover the same characters.
  struct_name = upper_short(struct_real_name);
  const std::string* name_space =
      current_module != nullptr ? current_module->default_namespace.get() : nullptr;
  // With a default namespace in the current module, the type starts with a library name made from
  // it, in which dots become slashes: a.b.c gives a/b/c. Without a module or a namespace the
  // library stays nil.
  if (name_space != nullptr) {
    import_lib_name = std::make_unique<std::string>(*name_space);
    std::replace(import_lib_name->begin(), import_lib_name->end(), '.', '/');
  }
}

// Makes an unregistered definition with empty names, which the caller has to fill in.
tabstractrecorddef::tabstractrecorddef(tdeftyp kind) : tstoreddef(kind, false) {}

// Reads the fields in exactly the order in which write_to_unit_file stores them, after the base
// constructor has read the common part. The upper-case name is not stored but derived again. A
// change to one side needs the same change on the other, or all later reads of the entry shift.
tabstractrecorddef::tabstractrecorddef(tdeftyp kind, Tcompilerppufile& ppufile)
    : tstoreddef(kind, ppufile) {
  struct_real_name = ppufile.read_short_string();
  struct_name = upper_short(struct_real_name);
  std::string library = ppufile.read_short_string();
  // An empty string was written for a missing library, so it is turned back into nil here.
  if (!library.empty()) import_lib_name = std::make_unique<std::string>(std::move(library));
  object_options = tobjectoptions::from_bits(read_set32(ppufile));
  rtti_clause = ppufile.read_enum(rtc_explicit);
  for (trtti_visibilities& visibilities : rtti_visibilities)
    visibilities = trtti_visibilities::from_bits(read_set8(ppufile));
}

tabstractrecorddef::~tabstractrecorddef() {
  if (member_table != nullptr) {
    // A copy that still shares the table must not see a freed owner.
    if (member_table->def_owner == this && member_table->ref_count > 1)
      member_table->def_owner = nullptr;
    // Comes after the owner link is cleared, since the table may no longer exist once this share
    // is given up.
    member_table->release();
  }
  delete typed_const_init_code;
}

// ---------------------------------------------------------------------------
// tabstractrecorddef: operations

void tabstractrecorddef::check_unresolved_methods() {
  // A copy shares its original's table, so checking it too would report the same forwards a second
  // time.
  if (def_options.contains(df_copied_def) || member_table == nullptr) return;
  member_table->report_unresolved_forwards();
}

// Returns the first overload of GetEnumerator that is a function, is public or published, and
// returns a record, class, object or interface. Overloads that fail a test are passed over, not
// reported.
tprocdef* tabstractrecorddef::find_enumerator_getter() {
  if (member_table == nullptr) return nullptr;
  // Names are looked up in upper case. The cast also gives nil when the name belongs to something
  // other than a method, for example a field.
  auto* sym = dynamic_cast<tprocsym*>(member_table->find_symbol("GETENUMERATOR"));
  if (sym == nullptr) return nullptr;
  for (int32_t i = 0; i < sym->overloads.count(); ++i) {
    tprocdef* routine = sym->overloads.item_at(i);
    if (routine->proc_type == potype_function && is_enumerator_type(routine->return_def) &&
        visible_outside(routine->visibility))
      return routine;
  }
  return nullptr;
}

// Searches in two passes: first for a marked method anywhere in the table, then for one called
// MoveNext. A marked method is returned as it is, without the checks on result, parameters and
// visibility that the second pass makes.
tprocdef* tabstractrecorddef::find_enumerator_move_next() {
  if (member_table == nullptr) return nullptr;
  // A method marked as the enumerator's MoveNext wins over the name.
  const TSymList* symbols = member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    auto* sym = dynamic_cast<tprocsym*>(symbols->item_at(static_cast<uint64_t>(i)));
    if (sym == nullptr) continue;
    for (int32_t j = 0; j < sym->overloads.count(); ++j)
      if (sym->overloads.item_at(j)->proc_options.contains(po_enumerator_movenext))
        return sym->overloads.item_at(j);
  }
  auto* sym = dynamic_cast<tprocsym*>(member_table->find_symbol("MOVENEXT"));
  if (sym == nullptr) return nullptr;
  for (int32_t i = 0; i < sym->overloads.count(); ++i) {
    tprocdef* routine = sym->overloads.item_at(i);
    // Only required parameters count, so a MoveNext whose parameters all have defaults is still
    // accepted.
    if (routine->proc_type == potype_function && def_is_boolean(routine->return_def) &&
        routine->min_param_count == 0 &&
        visible_outside(routine->visibility))
      return routine;
  }
  return nullptr;
}

// Like the MoveNext search, this takes a marked property without further checks. One found by its
// name must be public or published and must have a read access list.
tpropertysym* tabstractrecorddef::find_enumerator_current() {
  if (member_table == nullptr) return nullptr;
  // A property marked as the enumerator's Current wins over the name.
  const TSymList* symbols = member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    auto* property = dynamic_cast<tpropertysym*>(symbols->item_at(static_cast<uint64_t>(i)));
    if (property != nullptr && property->property_options.contains(ppo_enumerator_current))
      return property;
  }
  auto* property = dynamic_cast<tpropertysym*>(member_table->find_symbol("CURRENT"));
  if (property == nullptr || !visible_outside(property->visibility)) return nullptr;
  // Only receives the list that the lookup hands back; what matters here is whether one was found.
  tpropaccesslist* read_path = nullptr;
  return property->find_access_list(palt_read, read_path) ? property : nullptr;
}

// The clause argument has no effect here: the given visibilities replace the old ones and the
// clause becomes explicit whatever was passed.
void tabstractrecorddef::apply_rtti_directive(trtti_clause,
                                              const trtti_visibility_sets& visibilities) {
  rtti_visibilities = visibilities;
  rtti_clause = rtc_explicit;
}

void tabstractrecorddef::encode_implementation_references() {
  // The shared table belongs to the original, which handles its references; a copy must not
  // process them again. The resolving method below follows the same rule.
  if (!def_options.contains(df_copied_def) && member_table != nullptr)
    member_table->encode_implementation_references();
}

void tabstractrecorddef::resolve_implementation_references() {
  if (!def_options.contains(df_copied_def) && member_table != nullptr)
    member_table->resolve_implementation_references(false);
}

TSymtable* tabstractrecorddef::own_symtable(tgetsymtable which) const {
  return which == gs_record ? member_table : nullptr;
}

// Leaves the entry open, so that the derived type can add its own fields and close it. The loading
// constructor above must read the same sequence.
void tabstractrecorddef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  ppufile.write_short_string(struct_real_name);
  // An empty short string (a single 0 byte) stands for no library.
  ppufile.write_short_string(import_lib_name ? *import_lib_name : std::string());
  write_set32(ppufile, object_options.to_bits());
  ppufile.write_byte(rtti_clause);
  for (const trtti_visibilities& visibilities : rtti_visibilities)
    write_set8(ppufile, visibilities.to_bits());
}

// Changes only the spelled name, cut to the limit; struct_name is not derived again here.
void tabstractrecorddef::set_name(std::string_view name) { struct_real_name = cut_name(name); }

// Goes through the method symbols in table order and returns the first overload of the wanted
// kind, or nil when there is no table or no match.
tprocdef* tabstractrecorddef::find_method_of_kind(tproctypeoption kind) const {
  if (member_table == nullptr) return nullptr;
  const TSymList* symbols = member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    const auto* sym = dynamic_cast<const tprocsym*>(symbols->item_at(static_cast<uint64_t>(i)));
    if (sym == nullptr) continue;
    if (tprocdef* routine = sym->first_overload_of_kind(kind)) return routine;
  }
  return nullptr;
}

bool tabstractrecorddef::is_bit_packed() const {
  return member_table != nullptr && member_table->is_bit_packed();
}

// Looks for a field that fits a floating-point register, going down into nested records. The
// descent ends because a record cannot contain itself by value, and a pointer to a record is not
// followed.
bool tabstractrecorddef::contains_float_field() const {
  if (member_table == nullptr) return false;
  const TSymList* symbols = member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    const tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    // Static fields are skipped because they are not part of an instance's data.
    if (sym == nullptr || sym->kind != fieldvarsym || sym->sym_options.contains(sp_static))
      continue;
    const tdef* type = sym->symbol_type();
    if (const auto* stored = dynamic_cast<const tstoreddef*>(type);
        stored != nullptr && stored->fits_fpu_register())
      return true;
    if (type != nullptr && type->kind == recorddef)
      if (const auto* record = dynamic_cast<const tabstractrecorddef*>(type);
          record != nullptr && record->contains_float_field())
        return true;
  }
  return false;
}

std::string tabstractrecorddef::readable_name() const {
  // An empty cache means that the name has not been built yet. Once filled it is returned
  // unchanged, so later changes to the name or the parameters do not show up here.
  if (!readable_name_cache.empty()) return readable_name_cache;
  std::string result = enclosing_types_prefix_readable();
  std::string base;
  int32_t count = 0;
  if (has_bound_generic_parameter()) {
    // Only the part before the last dollar sign is used to find the base name: for TPair$2$X that
    // is TPair$2.
    const std::size_t last_dollar = struct_real_name.rfind('$');
    if (last_dollar == std::string::npos) report_internal_error(ie_readable_name_without_dollar);
    split_generic_parameter_count(struct_real_name.substr(0, last_dollar), base, count);
    result += base;
    result += '<';
    // Leaves one character for the closing bracket within the limit of 255. After "TPair<", which
    // is 6 long, the room is 248, and 6 + 248 + 1 makes 255. With less than 4 left the brackets
    // stay empty.
    const int32_t room = 254 - static_cast<int32_t>(result.size());
    if (room >= 4) result += readable_parameter_list(room);
    result += '>';
  } else if (is_open_generic()) {
    split_generic_parameter_count(struct_real_name, base, count);
    result += base;
    result += '<';
    // The parameters as written; without them, a comma between each two.
    const int32_t listed = generic_params ? generic_params->count() : 0;
    // With K and V listed for a count of 2, TMap becomes TMap<K,V>; if the list is missing or
    // differs in length, it becomes TMap<,>.
    if (listed == count && count > 0) {
      for (int32_t i = 0; i < count; ++i) {
        if (i > 0) result += ',';
        result += generic_params->item_at(static_cast<uint64_t>(i))->real_name;
      }
    } else {
      // The lower bound of 0 matters: a count of 0 would otherwise give -1, which turns into a
      // huge length when cast to an unsigned type.
      result.append(static_cast<std::size_t>(std::max(count - 1, 0)), ',');
    }
    result += '>';
  } else {
    result += struct_real_name;
  }
  if (result.size() > max_readable_name_length) result.resize(max_readable_name_length);
  readable_name_cache = result;
  return result;
}

// Lists the parameters as module name, dot and type name, in no more than room characters.
// Parameters that do not fit are replaced by dots, which is why at least 3 characters are
// required.
std::string tabstractrecorddef::readable_parameter_list(int32_t room) const {
  if (room < 3) report_internal_error(ie_readable_parameters_room);
  std::string list;
  const int32_t count = generic_params ? generic_params->count() : 0;
  for (int32_t i = 0; i < count; ++i) {
    tsym* sym = generic_params->item_at(static_cast<uint64_t>(i));
    tmodule* module = module_of_symbol(sym);
    if (module == nullptr) report_internal_error(ie_readable_parameter_module);
    if (sym->kind != typesym && sym->kind != constsym)
      report_internal_error(ie_readable_parameter_kind);
    // A constant parameter is shown by its type, not by its value.
    const tdef* type = nullptr;
    if (sym->kind == typesym)
      type = sym->symbol_type();
    else if (const auto* constant = dynamic_cast<const tconstsym*>(sym))
      type = constant->const_type;
    std::string text = module->real_module_name + ".";
    if (const auto* structured = dynamic_cast<const tabstractrecorddef*>(type))
      text += structured->readable_name();
    else if (type != nullptr)
      text += type->qualified_type_name();
    // Length the list would have with this parameter added, including the comma that precedes it
    // unless it is the first.
    const int64_t separator = i > 0 ? 1 : 0;
    const int64_t length = static_cast<int64_t>(list.size()) + separator +
                           static_cast<int64_t>(text.size());
    const bool more_follow = i + 1 < count;
    // A parameter with others after it must leave 4 characters free, so that ",..." always fits
    // later. With a room of 30 and a list of 14, another 14 characters give 14 + 1 + 14 = 29. That
    // is accepted for the last parameter; if more follow, only 1 is left and the dots are written
    // instead.
    if (length > room || (more_follow && room - length < 4)) {
      list += i > 0 ? ",..." : "...";
      break;
    }
    if (i > 0) list += ',';
    list += text;
  }
  return list;
}

// ---------------------------------------------------------------------------
// trecorddef: construction

// Sets the symbol-table stack aside while a compiler-made record is built:
// the record must not land in the current scope.  A temporary of the
// delegating constructor, it lives until the record is built.
struct trecorddef::tstackaside {
  tstackaside() : saved(symtable_stack) { symtable_stack = nullptr; }
  // Also runs when building the record throws, so the caller's stack comes back either way. The
  // body of the delegating constructor runs after this, with the stack in place again.
  ~tstackaside() { symtable_stack = saved; }
  tstackaside(const tstackaside&) = delete;
  tstackaside& operator=(const tstackaside&) = delete;
  TSymtablestack* saved;
};

trecorddef::trecorddef(ctor_def_create, std::string_view name, trecordsymtable* table)
    : tabstractrecorddef(name, recorddef, true) {
  member_table = table;
  // Only a table held by this record alone gets it as owner. A table passed in by duplicate is
  // already shared and keeps pointing to the original, which encode_references relies on.
  if (table != nullptr && table->ref_count == 1) table->def_owner = this;
}

trecorddef::trecorddef(ctor_def_create_compiler_record, std::string_view name, int8_t packing,
                       int8_t min_alignment)
    : trecorddef(ctor_def_create_compiler_record_in{}, name, packing, min_alignment,
                 [] {
                   // Prefers the module's local table and falls back to the global one. Without a
                   // module the result is nil, which ends in an internal error in the constructor
                   // that builds the record.
                   if (current_module == nullptr) return static_cast<TSymtable*>(nullptr);
                   if (current_module->local_symtable != nullptr)
                     return current_module->local_symtable;
                   return current_module->global_symtable;
                 }()) {}

trecorddef::trecorddef(ctor_def_create_compiler_record_in, std::string_view name, int8_t packing,
                       int8_t min_alignment, TSymtable* target)
    : trecorddef(tstackaside(), name, packing, min_alignment, target) {
  // No type information is ever generated for a compiler-made record.
  def_states.include(ds_rtti_table_written);
  def_states.include(ds_init_table_written);
  def_options.include(df_internal);
}

trecorddef::trecorddef(const tstackaside&, std::string_view name, int8_t packing,
                       int8_t min_alignment, TSymtable* target)
    : tabstractrecorddef(name, recorddef, true) {
  auto* table = new trecordsymtable(name, packing, min_alignment);
  table->def_owner = this;
  member_table = table;
  if (target == nullptr) report_internal_error(ie_compiler_record_without_table);
  // Must come before the naming below, because a generated name is built from the place the record
  // gets in this list.
  target->add_def(this);
  if (name.empty()) {
    // The list index makes the name unique in the module.
    const std::string generated = std::string(internal_record_name_prefix) + id_as_hex_text();
    // The table was created with the empty name, so the generated one has to be set in the
    // definition and in the table, in both spellings.
    struct_real_name = generated;
    struct_name = upper_short(generated);
    table->real_name = generated;
    table->name = struct_name;
  } else {
    // A record with a given name also gets a type symbol in the target table, so it can be found
    // there by name. A record with a generated name gets none.
    ttypesym* sym = ctypesym->create(ctor_sym_create{}, name, this);
    sym->sym_options.include(sp_internal);
    sym->count_reference();
    target->add_symbol(sym, true);
  }
}

trecorddef::trecorddef(ctor_def_load, Tcompilerppufile& ppufile)
    : tabstractrecorddef(recorddef, ppufile) {
  if (def_options.contains(df_copied_def)) {
    // A copy stores only a reference to its original. Its member table stays nil until
    // resolve_references, so size and alignment must not be asked for before that.
    copied_from_ref = ppufile.read_deref();
    return;
  }
  // The two zeros are placeholders; the stored layout values read below replace them.
  auto* table = new trecordsymtable(struct_real_name, 0, 0);
  table->def_owner = this;
  member_table = table;
  // These reads match the writes in write_to_unit_file in order and width. The alignments are
  // signed but stored as plain bytes, so -1 is written as 255 and the cast restores it.
  table->field_alignment_limit = static_cast<int8_t>(ppufile.read_byte());
  table->largest_field_alignment = static_cast<int8_t>(ppufile.read_byte());
  table->padding_alignment = static_cast<int8_t>(ppufile.read_byte());
  table->record_alignment = static_cast<int8_t>(ppufile.read_byte());
  table->field_alignment_setting = static_cast<int8_t>(ppufile.read_byte());
  table->min_field_alignment = static_cast<int8_t>(ppufile.read_byte());
  table->data_size = ppufile.read_int32();
  table->padding_size = ppufile.read_word();
  table->declared_operators = tmanagementoperators::from_bits(read_set8(ppufile));
}

// Reads the member entries that follow the record's own entry. A copy has none in the file and
// returns at once.
void trecorddef::load_member_table(Tcompilerppufile& ppufile) {
  if (def_options.contains(df_copied_def) || member_table == nullptr) return;
  member_table->load_from_unit_file(ppufile);
  member_table->def_owner = this;
}

trecordsymtable* trecorddef::record_table() const {
  // The unchecked cast holds because the table is created as a record table, passed in as one, or
  // taken from a source whose table type resolve_references has verified.
  return static_cast<trecordsymtable*>(member_table);
}

// ---------------------------------------------------------------------------
// trecorddef: operations

void trecorddef::encode_references() {
  tstoreddef::encode_references();
  if (def_options.contains(df_copied_def))
    copied_from_ref.encode_definition(member_table != nullptr ? member_table->def_owner : nullptr);
  else
    member_table->encode_references();
}

void trecorddef::resolve_references() {
  tstoreddef::resolve_references();
  if (def_options.contains(df_copied_def)) {
    // The source must already have its table. It does when it is an original, because the loading
    // constructor creates the table at once.
    auto* source = dynamic_cast<tabstractrecorddef*>(copied_from_ref.resolve_definition());
    if (source == nullptr || source->member_table == nullptr ||
        source->member_table->symtable_type != recordsymtable)
      report_internal_error(ie_copied_record_without_source);
    copied_from = source;
    // Skipped when the table is already the source's, so resolving twice does not take a second
    // share. Otherwise the old share is given up before the new one is taken, which keeps the
    // counts balanced for the destructor.
    if (member_table != source->member_table) {
      if (member_table != nullptr) member_table->release();
      member_table = source->member_table;
      member_table->share();
    }
  } else {
    member_table->resolve_references(false);
  }
  // The records of the system unit that the compiler needs by name.
  if (owner != nullptr && owner->name == "SYSTEM") {
    // The comparison ignores case, and the first record found under each name is kept; later ones
    // do not replace it.
    const std::string name = upper_short(qualified_type_name());
    if (name == "TGUID") {
      if (tguid_def == nullptr) tguid_def = this;
    } else if (name == "JMP_BUF") {
      if (jmp_buf_def == nullptr) jmp_buf_def = this;
    } else if (name == "TEXCEPTADDR") {
      if (texceptaddr_def == nullptr) texceptaddr_def = this;
    }
  }
}

std::string trecorddef::display_name() const {
  if (type_symbol == nullptr) return "<record type>";
  return "<record type " + readable_type_name() + ">";
}

// Like the alignment below, this reads the member table without a nil test, so a loaded copy must
// have been resolved first.
int64_t trecorddef::byte_size() const { return member_table->data_size; }

int32_t trecorddef::natural_alignment() const { return member_table->largest_field_alignment; }

bool trecorddef::needs_init_final() const {
  // A record's own management operators are enough, even if none of its fields needs
  // initialisation or finalisation.
  return !record_table()->declared_operators.empty() || member_table->contents_need_init_final();
}

bool trecorddef::has_separate_init_info(bool) const {
  return member_table->contents_need_nontrivial_init();
}

bool trecorddef::has_field_layout() const { return true; }

tstoreddef* trecorddef::duplicate() {
  // The share is taken before the copy is created, so the constructor sees a count above 1 and
  // leaves the original as owner. The copy's destructor gives this share back.
  auto* table = static_cast<trecordsymtable*>(member_table->share());
  trecorddef* copy = crecorddef->create(ctor_def_create{}, struct_real_name, table);
  copy->has_variant_part = has_variant_part;
  copy->def_options.include(df_copied_def);
  // The tree is copied rather than shared because the destructor of each definition deletes its
  // own.
  copy->typed_const_init_code =
      typed_const_init_code != nullptr ? typed_const_init_code->copy_tree() : nullptr;
  // Overwrites the library name that the constructor derived from the current module, also with
  // nil when the original has none.
  copy->import_lib_name = import_lib_name ? std::make_unique<std::string>(*import_lib_name) : nullptr;
  return copy;
}

void trecorddef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tabstractrecorddef::write_to_unit_file(ppufile);
  const bool copied = def_options.contains(df_copied_def);
  if (copied) {
    ppufile.write_deref(copied_from_ref);
  } else {
    const trecordsymtable* table = record_table();
    ppufile.write_byte(static_cast<uint8_t>(table->field_alignment_limit));
    ppufile.write_byte(static_cast<uint8_t>(table->largest_field_alignment));
    ppufile.write_byte(static_cast<uint8_t>(table->padding_alignment));
    ppufile.write_byte(static_cast<uint8_t>(table->record_alignment));
    ppufile.write_byte(static_cast<uint8_t>(table->field_alignment_setting));
    ppufile.write_byte(static_cast<uint8_t>(table->min_field_alignment));
    ppufile.write_int32(table->data_size);
    ppufile.write_word(table->padding_size);
    write_set8(ppufile, table->declared_operators.to_bits());
  }
  // The entry is closed before the member table writes its entries, and loading follows the same
  // order. A copy writes no members, since they are stored with its original.
  close_unit_file_entry(ppufile, ibrecorddef);
  if (!copied) member_table->write_to_unit_file(ppufile);
}

tfieldvarsym* trecorddef::append_field(std::string_view name, tdef* type) {
  trecordsymtable* table = record_table();
  // The count is taken before the field is added, so an unnamed field in a table of two symbols
  // becomes $f2. Named members count too.
  const std::string field_name =
      name.empty() ? "$f" + std::to_string(table->sym_list->count()) : std::string(name);
  tfieldvarsym* field =
      cfieldvarsym->create(ctor_sym_create{}, field_name, vs_value, type, tvaroptions());
  table->add_symbol(field, true);
  table->place_field(field, vis_hidden);
  return field;
}

void trecorddef::append_fields(std::span<tdef* const> types) {
  // The order of the types is the order of the fields: three types appended to an empty record
  // give $f0, $f1 and $f2.
  for (tdef* type : types) append_field(std::string_view(), type);
}

// ---------------------------------------------------------------------------
// Class-reference variable and start-up

const trecorddefclass* crecorddef = nullptr;
const TClassOf<trecorddef, trecorddefclass> trecorddef_class;

namespace {

// The entry loader of entry 45.  The target extras are read after
// construction, so that the target's subclass reads its own; the member
// table's entries follow them.
tdef* load_recorddef_entry(Tcompilerppufile& ppufile) {
  trecorddef* def = crecorddef->create(ctor_def_load{}, ppufile);
  try {
    def->read_target_extras(ppufile);
    def->load_member_table(ppufile);
  } catch (...) {
    // A failure after construction would otherwise leak the definition; the error then goes on to
    // the caller.
    delete def;
    throw;
  }
  return def;
}

}  // namespace

void init_symdef_record() {
  static bool done = false;
  if (done) return;
  // Set before the other units are started, so a call that comes back here during their start-up
  // returns at once.
  done = true;
  // Records create fields and type symbols.
  init_symdef();
  init_symvar();
  // A class already installed by the target is kept. The loader reads this variable at each call,
  // so it creates whatever class is installed at that time.
  if (crecorddef == nullptr) crecorddef = &trecorddef_class;
  // The loader table begins at the first definition entry, so the entry number is reduced by that
  // base.
  def_entry_loaders[ibrecorddef - ibfirstdef] = load_recorddef_entry;
}

