/*
 * Keeps the symbol tables, the stacks they are pushed on, and the saving of tables to unit files
 * and back. Symbols are entered under the key from make_key, so a search has to use a key made the
 * same way. A stored table is written as options, definitions and symbols, and read in that order;
 * references between entries are encoded in a pass of their own and resolved after reading. By
 * default a table owns its entries, but with tables can borrow a record's symbols and
 * specialization tables own nothing.
 */
#include "nodes/node.h"
#include "symbols/symtable.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "base/comphook.h"
#include "base/cutils.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symbase.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"
#include "tables/objcenc.h"

// ---------------------------------------------------------------------------
// Globals

TSymtablestack* symtable_stack = nullptr;
TSymtablestack* macro_symtable_stack = nullptr;
tabstractrecorddef* current_struct_def = nullptr;
tstoreddef* current_generic_def = nullptr;
tstoreddef* current_specialization_def = nullptr;

// Indexed by entry number minus the first number of the range. The slots are nil until they are
// filled elsewhere, which must happen before a table is loaded: load_from_unit_file takes a nil
// slot as an error.
tdefentryloader def_entry_loaders[iblastdef - ibfirstdef + 1] = {};
tsymentryloader sym_entry_loaders[iblastsym - ibfirstsym + 1] = {};

namespace {

// Every definition and symbol of a stored table is a stored one.
tstoreddef* stored_definition(tdef* def) {
  tstoreddef* stored = def->as_stored_def();
  if (stored == nullptr) report_internal_error(ie_unstored_table_entry);
  return stored;
}

tstoredsym* stored_symbol(tsym* sym) {
  auto* stored = dynamic_cast<tstoredsym*>(sym);
  if (stored == nullptr) report_internal_error(ie_unstored_table_entry);
  return stored;
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys and entries

void THashedIDString::assign_name(std::string_view key) {
  // Longer names are cut here, and the hash is taken over the cut bytes, so two names that differ
  // only past the limit share one key. The length is kept in one byte, so the limit must not
  // exceed 255.
  const std::size_t length =
      std::min(key.size(), static_cast<std::size_t>(max_identifier_key_length));
  std::memcpy(id_chars_, key.data(), length);
  id_length_ = static_cast<uint8_t>(length);
  hash = hash_bytes(id_chars_, static_cast<int32_t>(length));
}

// A leading '$' marks a name whose case counts: "$Foo" gives the key Foo, while "Foo" gives FOO. A
// marked name with lower-case letters therefore cannot clash with a plain one. The limit applies
// after the '$' is taken off.
std::string TSymtable::make_key(std::string_view name) {
  if (!name.empty() && name[0] == '$')
    return std::string(name.substr(1, static_cast<std::size_t>(max_identifier_key_length)));
  const std::size_t length =
      std::min(name.size(), static_cast<std::size_t>(max_identifier_key_length));
  std::string key(length, '\0');
  for (std::size_t i = 0; i < length; ++i) key[i] = upper_char(name[i]);
  return key;
}

TSymEntry::TSymEntry(tsymtyp kind, std::string_view name) : real_name(name), kind(kind) {
  // Keyed but not in a list yet: the hash stays unset until the symbol is
  // entered in a table.
  attach_to_list(nullptr, TSymtable::make_key(name));
}

const std::string& TSymEntry::declared_name() const {
  if (real_name.empty()) report_internal_error(ie_sym_entry_without_name);
  return real_name;
}

// Gives a name from which make_key gets the same key again. Real name Foo with key FOO is returned
// as it is; real name foo with key foo needs the mark, since plain foo would become FOO.
std::string TSymEntry::declared_name_or_marked() const {
  if (real_name == name()) return "$" + real_name;
  return real_name;
}

void TSymEntry::set_declared_name(std::string_view new_name) {
  real_name.assign(new_name.data(), new_name.size());
  // A hash of 0xFFFFFFFF means that the symbol is not in a table yet. Its old key may stay,
  // because add_symbol makes the key from real_name.
  if (hash() == 0xFFFFFFFFu) return;
  TZEHashObjectList* list = TZEHashObject::owner();
  if (list == nullptr) return;
  const std::string key = TSymtable::make_key(new_name);
  if (list->lookup_with_hash(name(), hash()) == this) {
    change_name(key);
  } else {
    // A newer symbol shares the key and would be renamed in its place: this
    // one is entered again under its new key instead.
    list->take_out(this);
    attach_to_list(list, key);
  }
}

// ---------------------------------------------------------------------------
// TSymtable

TSymtable::TSymtable(std::string_view table_name)
    : def_list(new TDefList(true)), sym_list(new TSymList(true)) {
  if (!table_name.empty()) {
    real_name.assign(table_name.substr(0, static_cast<std::size_t>(max_symtable_name_length)));
    name = upper_string(real_name);
  }
}

TSymtable::~TSymtable() {
  // Called here, clear is this class's: subclasses that must not free a
  // list detach it in their own destructor first.
  TSymtable::clear();
  free_lists();
}

void TSymtable::free_lists() {
  delete def_list;
  def_list = nullptr;
  delete sym_list;
  sym_list = nullptr;
}

void TSymtable::release() {
  // The count is lowered only while other holders remain; the last release deletes the table, so a
  // caller must not use its pointer afterwards. Each share needs one release.
  if (ref_count > 1) {
    --ref_count;
    return;
  }
  delete this;
}

TSymtable* TSymtable::share() {
  ++ref_count;
  return this;
}

void TSymtable::clear() {
  if (sym_list != nullptr) sym_list->release_all();
  if (def_list != nullptr && def_list->owns_objects()) {
    // The owner is taken away before the definitions are freed, so their destructors do not find a
    // table that is half emptied. A list that does not own its definitions is left alone, and they
    // keep their owner.
    for (int32_t i = 0; i < def_list->count(); ++i)
      if (tdef* def = def_list->item_at(i)) def->owner = nullptr;
    def_list->release_all();
  }
}

bool TSymtable::has_duplicate(THashedIDString& hashed_id, tsym*) {
  return find_by_hashed_name(hashed_id) != nullptr;
}

// A duplicate does not keep the symbol out: has_duplicate only gets the chance to deal with it,
// and the symbol is entered in either case.
void TSymtable::add_symbol(tsym* sym, bool check_duplicate) {
  std::string key = make_key(sym->real_name);
  if (check_duplicate) {
    THashedIDString hashed_id(key);
    // The check may hide the new symbol, which changes its name.
    if (has_duplicate(hashed_id, sym)) key = make_key(sym->real_name);
  }
  sym->attach_to_list(sym_list, key);
  sym->owner = this;
}

void TSymtable::add_new_symbol(tsym* sym) {
  // Holds the symbol while the duplicate check runs, so that it is freed if the check throws. Once
  // add_symbol has returned, the table has it.
  std::unique_ptr<tsym> held(sym);
  add_symbol(sym, true);
  held.release();
}

void TSymtable::remove_symbol(tsym* sym) {
  if (sym->owner != this) report_internal_error(ie_remove_symbol_other_owner);
  if (!sym_list->owns_objects()) sym->owner = nullptr;
  sym_list->remove_first(sym);
}

tsym* TSymtable::find_by_hashed_name(const THashedIDString& hashed_id) const {
  return sym_list->lookup_with_hash(hashed_id.id(), hashed_id.hash);
}

// The key must already have the form make_key gives: it is cut to the limit but not upper-cased,
// so searching for foo does not find the symbol entered as FOO.
tsym* TSymtable::find_symbol(std::string_view key) const {
  return sym_list->lookup(key.substr(0, static_cast<std::size_t>(max_identifier_key_length)));
}

void TSymtable::add_def(tdef* def) {
  def_list->append(def);
  def->owner = this;
}

void TSymtable::remove_def(tdef* def) {
  if (def->owner != this) report_internal_error(ie_remove_def_other_owner);
  def->owner = nullptr;
  def_list->remove_first(def);
}

bool TSymtable::belongs_to_current_module() const { return false; }

// Climbs from a table to the one that holds its owning definition, say from a method's locals to
// the object's table to the unit's. It stops at the first table that already has the option, which
// is right only while the tables above have it too, as they do when the option is set through this
// method.
void TSymtable::include_option_upward(tsymtableoption option) {
  TSymtable* table = this;
  while (table != nullptr && !table->table_options.contains(option)) {
    table->table_options.include(option);
    if (table->def_owner == nullptr) break;
    table = table->def_owner->owner;
  }
}

void TSymtable::disown_entries() {
  def_list->set_owns_objects(false);
  if (!sym_list->owns_objects()) return;
  // A hash-object list cannot give up ownership: the symbols move to a
  // list that does not own them, and the old list is freed empty.
  TSymList* owning = sym_list;
  sym_list = new TSymList(false);
  for (int32_t i = 0; i < owning->count(); ++i) {
    tsym* sym = owning->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr) continue;
    // Attached under its own key; hash() stays the same.
    sym->attach_to_list(sym_list, sym->name());
    owning->hash_list().store_data_at(static_cast<uint64_t>(i), nullptr);
  }
  delete owning;
}

// ---------------------------------------------------------------------------
// TSymtablestack

TSymtablestack::~TSymtablestack() {
  // The tables on the stack are not freed, here or in pop; the stack has only pointers to them and
  // does not touch their reference count. The call moves the items to the spare list, so that list
  // must be freed after it.
  clear();
  while (spare_items_ != nullptr) {
    psymtablestackitem item = spare_items_;
    spare_items_ = item->next;
    delete item;
  }
}

psymtablestackitem TSymtablestack::new_item(TSymtable* table, psymtablestackitem next) {
  psymtablestackitem item = spare_items_;
  if (item == nullptr) return new TSymtablestackitem{table, 0, next};
  spare_items_ = item->next;
  *item = TSymtablestackitem{table, 0, next};
  return item;
}

void TSymtablestack::free_item(psymtablestackitem item) {
  item->next = spare_items_;
  spare_items_ = item;
}

void TSymtablestack::clear() {
  while (top_item != nullptr) {
    psymtablestackitem item = top_item;
    top_item = item->next;
    free_item(item);
  }
}

void TSymtablestack::push(TSymtable* table) { top_item = new_item(table, top_item); }

// Entries run from the top down, so the new item goes after the match: with A, B, C from the top,
// inserting X below B gives A, B, X, C. The topmost entry counts if the table is there twice.
void TSymtablestack::insert_below(TSymtable* table, TSymtable* other) {
  for (psymtablestackitem item = top_item; item != nullptr; item = item->next) {
    if (item->symtable == other) {
      item->next = new_item(table, item->next);
      return;
    }
  }
  report_internal_error(ie_insert_below_missing_table);
}

// Looks before it pops, so that a stack without the table is left as it was. The call of pop can
// lead back here during an exception, but then the table asked for is on top and nothing more is
// discarded.
bool TSymtablestack::discard_entries_above(const TSymtable* table) {
  bool found = false;
  for (psymtablestackitem item = top_item; item != nullptr && !found; item = item->next)
    found = item->symtable == table;
  if (!found) return false;
  while (top_item->symtable != table) pop(top_item->symtable);
  return true;
}

void TSymtablestack::pop(TSymtable* table) {
  // During unwinding the code that would have popped the upper entries may have been skipped, so
  // they are dropped first, and a table that is already gone is ignored. In normal running the
  // table must be on top.
  if (std::uncaught_exceptions() > 0 && !discard_entries_above(table)) return;
  if (top_item == nullptr) {
    report_internal_error_in_cleanup(ie_symtable_stack_pop_empty);
    return;
  }
  if (top_item->symtable != table) {
    report_internal_error_in_cleanup(ie_symtable_stack_pop_other);
    return;
  }
  psymtablestackitem item = top_item;
  top_item = item->next;
  free_item(item);
}

// An empty stack is an internal error, but a table that is missing from a filled stack gives nil,
// which the caller must test.
psymtablestackitem TSymtablestack::find_entry(const TSymtable* table) const {
  if (top_item == nullptr) report_internal_error(ie_symtable_stack_find_empty);
  for (psymtablestackitem item = top_item; item != nullptr; item = item->next)
    if (item->symtable == table) return item;
  return nullptr;
}

void TSymtablestack::remove_all(const TSymtable* table) {
  // The link points at the pointer that leads to the current item, so the top entry needs no case
  // of its own. After a removal it stays put, which catches two matching entries in a row.
  psymtablestackitem* link = &top_item;
  while (*link != nullptr) {
    psymtablestackitem item = *link;
    if (item->symtable == table) {
      *link = item->next;
      free_item(item);
    } else {
      link = &item->next;
    }
  }
}

TSymtable* TSymtablestack::top() const {
  if (top_item == nullptr) report_internal_error(ie_symtable_stack_top_empty);
  return top_item->symtable;
}

// With A, B, C, D from the top and stop C, end becomes 3 and first 2, so D and then C are pushed
// and C is the top of the copy. When stop is nil or not found, end stays 0 and the whole stack is
// copied. The caller owns the copy.
TSymtablestack* TSymtablestack::copy_up_to(const TSymtable* stop) const {
  std::vector<TSymtable*> tables;  // top first
  std::size_t end = 0;             // one past the last entry copied, top first
  for (psymtablestackitem item = top_item; item != nullptr; item = item->next) {
    tables.push_back(item->symtable);
    if (stop != nullptr && item->symtable == stop) end = tables.size();
  }
  // Copied: from the lowest entry holding `stop` (or the top) down to the
  // bottom.
  const std::size_t first = end == 0 ? 0 : end - 1;
  auto* copy = new TSymtablestack;
  for (std::size_t i = tables.size(); i > first; --i) copy->push(tables[i - 1]);
  return copy;
}

// ---------------------------------------------------------------------------
// tstoredsymtable

namespace {

// Sets the unit file's entry kind for a scope and restores it on leaving.
class tentrykindscope {
public:
  // The destructor puts the old kind back on an exception too, and nested scopes restore in
  // reverse order, so a scope inside another leaves the outer kind intact.
  tentrykindscope(Tcompilerppufile& ppufile, uint8_t kind)
      : file_(ppufile), saved_(ppufile.entry_kind) {
    ppufile.entry_kind = kind;
  }
  ~tentrykindscope() { file_.entry_kind = saved_; }
  tentrykindscope(const tentrykindscope&) = delete;
  tentrykindscope& operator=(const tentrykindscope&) = delete;

private:
  Tcompilerppufile& file_;
  uint8_t saved_;
};

[[noreturn]] void damaged_unit_file() {
  report_unreadable_unit_file();
}

// The next entry, which must be `number`.
void expect_entry(Tcompilerppufile& ppufile, uint8_t number) {
  if (ppufile.next_entry() != number) damaged_unit_file();
}

// An entry number that cannot stand where a definition or symbol entry
// is expected.
[[noreturn]] void unexpected_entry(Tcompilerppufile& ppufile, uint8_t number) {
  // A failed read (0 with the error flag) and the end of the file say that
  // the file is damaged, not that it holds an unknown entry.
  if (number == entry_number_end || ppufile.error) damaged_unit_file();
  report_invalid_unit_file_entry(number);
}

bool is_variable_kind(tsymtyp kind) {
  return kind == staticvarsym || kind == localvarsym || kind == paravarsym ||
         kind == fieldvarsym;
}

}  // namespace

tstoredsymtable::tstoredsymtable(std::string_view table_name) : TSymtable(table_name) {
  if (current_module != nullptr)
    module_id = current_module->unit_index;
  else
    emit_text(vl_debug, "Current module not available for module id");
}

void tstoredsymtable::add_symbol(tsym* sym, bool check_duplicate) {
  TSymtable::add_symbol(sym, check_duplicate);
  options_computed = false;
}

void tstoredsymtable::remove_symbol(tsym* sym) {
  TSymtable::remove_symbol(sym);
  options_computed = false;
}

void tstoredsymtable::compute_table_options() {
  // Only these two options are derived from the contents; the others are left as set. Both are
  // cleared first, so that an earlier answer cannot outlive the symbol that caused it.
  table_options.exclude(sto_needs_init_final);
  table_options.exclude(sto_has_non_trivial_init);
  for (int32_t i = 0; i < sym_list->count(); ++i) {
    if (table_options.contains(sto_needs_init_final) &&
        table_options.contains(sto_has_non_trivial_init))
      break;
    tsym* sym = sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->sym_options.contains(sp_static) || !is_variable_kind(sym->kind))
      continue;
    tdef* type = sym->symbol_type();
    if (type == nullptr) continue;
    if (type->needs_init_final()) table_options.include(sto_needs_init_final);
    // A record variable counts for non-trivial initialization when its type declares an initialize
    // operator; needing initialization and finalization alone is not enough.
    if (type->kind == recorddef) {
      auto* record_table = dynamic_cast<trecordsymtable*>(type->own_symtable(gs_record));
      if (record_table != nullptr && record_table->declared_operators.contains(mop_initialize))
        table_options.include(sto_has_non_trivial_init);
    }
  }
  options_computed = true;
}

bool tstoredsymtable::contents_need_init_final() {
  if (!options_computed) compute_table_options();
  return table_options.contains(sto_needs_init_final);
}

bool tstoredsymtable::contents_need_nontrivial_init() {
  if (!options_computed) compute_table_options();
  return table_options.contains(sto_has_non_trivial_init);
}

void tstoredsymtable::write_to_unit_file(Tcompilerppufile& ppufile) {
  // The loader takes the stored options without working them out, so they must be up to date
  // before they are written.
  if (!options_computed) contents_need_init_final();
  const uint8_t options = static_cast<uint8_t>(table_options.to_bits());
  ppufile.write_set_bytes(&options, 0);
  ppufile.finish_entry(ibsymtableoptions);

  // The count and the loop after it use the same test, and must keep doing so: entries without a
  // module id are not stored. The symbols below follow the same pattern.
  int32_t count = 0;
  for (int32_t i = 0; i < def_list->count(); ++i)
    if (tdef* def = def_list->item_at(i); def != nullptr && def->has_module_id()) ++count;
  ppufile.write_int32(count);
  ppufile.finish_entry(ibstartdefs);
  for (int32_t i = 0; i < def_list->count(); ++i) {
    tdef* def = def_list->item_at(i);
    if (def == nullptr || !def->has_module_id()) continue;
    tstoreddef* stored = stored_definition(def);
    stored->write_to_unit_file(ppufile);
    // The loader reads the attribute arguments right after each entry, so the two writes must stay
    // together.
    stored->write_attribute_arguments(ppufile);
  }
  ppufile.finish_entry(ibenddefs);

  count = 0;
  for (int32_t i = 0; i < sym_list->count(); ++i)
    if (tsym* sym = sym_list->item_at(static_cast<uint64_t>(i));
        sym != nullptr && sym->has_module_id())
      ++count;
  ppufile.write_int32(count);
  ppufile.finish_entry(ibstartsyms);
  for (int32_t i = 0; i < sym_list->count(); ++i) {
    tsym* sym = sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || !sym->has_module_id()) continue;
    tstoredsym* stored = stored_symbol(sym);
    stored->write_to_unit_file(ppufile);
    stored->write_attribute_arguments(ppufile);
  }
  ppufile.finish_entry(ibendsyms);
}

void tstoredsymtable::load_from_unit_file(Tcompilerppufile& ppufile) {
  expect_entry(ppufile, ibsymtableoptions);
  uint8_t options = 0;
  ppufile.read_set_bytes(&options, 0);
  table_options = tsymtableoptions::from_bits(options);

  // The count of entry 248 is not needed: the definitions run up to 249.
  expect_entry(ppufile, ibstartdefs);
  for (;;) {
    const uint8_t number = ppufile.next_entry();
    if (number == ibenddefs) break;
    // This check also keeps the index into def_entry_loaders in range, so it must come before the
    // lookup. For a number outside the range unexpected_entry does not return.
    if (number < ibfirstdef || number > iblastdef) unexpected_entry(ppufile, number);
    tdefentryloader loader = def_entry_loaders[number - ibfirstdef];
    if (loader == nullptr) report_internal_error(ie_no_def_entry_loader);
    // Held until the table takes it, so that a damaged entry that ends the
    // load does not leak what was read so far.
    std::unique_ptr<tdef> def(loader(ppufile));
    stored_definition(def.get())->load_attribute_arguments(ppufile);
    add_def(def.release());
  }

  expect_entry(ppufile, ibstartsyms);
  for (;;) {
    const uint8_t number = ppufile.next_entry();
    if (number == ibendsyms) break;
    if (number < ibfirstsym || number > iblastsym) unexpected_entry(ppufile, number);
    tsymentryloader loader = sym_entry_loaders[number - ibfirstsym];
    if (loader == nullptr) {
      // Entry 25 belongs to no class.
      if (number == ibenumsym + 1) unexpected_entry(ppufile, number);
      report_internal_error(ie_no_sym_entry_loader);
    }
    std::unique_ptr<tsym> sym(loader(ppufile));
    stored_symbol(sym.get())->load_attribute_arguments(ppufile);
    // The stored symbols are entered without a duplicate check. Each call clears options_computed,
    // which is why the flag is set only after the loop.
    add_symbol(sym.release(), false);
  }
  // The stored options are trusted.
  options_computed = true;
}

void tstoredsymtable::encode_references() {
  for (int32_t i = 0; i < def_list->count(); ++i)
    if (tdef* def = def_list->item_at(i)) def->encode_references();
  for (int32_t i = 0; i < sym_list->count(); ++i)
    if (tsym* sym = sym_list->item_at(static_cast<uint64_t>(i))) sym->encode_references();
  references_encoded = true;
}

void tstoredsymtable::encode_implementation_references() {
  for (int32_t i = 0; i < def_list->count(); ++i)
    if (tdef* def = def_list->item_at(i)) def->encode_implementation_references();
  implementation_references_encoded = true;
}

// Repeats until a round finds nothing to do. If encoding entry 5 registers entry 2, which this
// round had already passed over for lack of a module id, the next round picks it up. Each entry is
// encoded once, so the loop ends when registration does.
void tstoredsymtable::encode_references_of_registered() {
  auto module_counts = [](int32_t& defs, int32_t& syms) {
    defs = 0;
    syms = 0;
    if (current_module == nullptr) return;
    if (TZEObjectList* list = current_module->def_list.get())
      defs = list->count();
    if (TZEObjectList* list = current_module->sym_list.get())
      syms = list->count();
  };
  // Encoding may register further entries, here too: the marks grow with
  // the lists.
  std::vector<bool> def_done, def_implementation_due, sym_done;
  bool changed;
  do {
    int32_t defs_before, syms_before;
    module_counts(defs_before, syms_before);
    bool encoded = false;
    for (int32_t i = 0; i < def_list->count(); ++i) {
      if (def_done.size() < static_cast<std::size_t>(def_list->count())) {
        def_done.resize(static_cast<std::size_t>(def_list->count()));
        def_implementation_due.resize(def_done.size());
      }
      tdef* def = def_list->item_at(i);
      if (def == nullptr || !def->has_module_id() || def_done[static_cast<std::size_t>(i)])
        continue;
      def->encode_references();
      def_done[static_cast<std::size_t>(i)] = true;
      def_implementation_due[static_cast<std::size_t>(i)] = true;
      encoded = true;
    }
    for (int32_t i = 0; i < sym_list->count(); ++i) {
      if (sym_done.size() < static_cast<std::size_t>(sym_list->count()))
        sym_done.resize(static_cast<std::size_t>(sym_list->count()));
      tsym* sym = sym_list->item_at(static_cast<uint64_t>(i));
      if (sym == nullptr || !sym->has_module_id() || sym_done[static_cast<std::size_t>(i)])
        continue;
      sym->encode_references();
      sym_done[static_cast<std::size_t>(i)] = true;
      encoded = true;
    }
    // The implementation references of a definition follow once the loops above have encoded this
    // round's definitions and symbols. The mark is cleared first, so each definition has one turn.
    for (std::size_t i = 0; i < def_implementation_due.size(); ++i) {
      if (!def_implementation_due[i]) continue;
      def_implementation_due[i] = false;
      if (tdef* def = def_list->item_at(static_cast<int32_t>(i)))
        def->encode_implementation_references();
      encoded = true;
    }
    int32_t defs_after, syms_after;
    module_counts(defs_after, syms_after);
    changed = encoded || defs_after != defs_before || syms_after != syms_before;
  } while (changed);
}

// With only_registered, entries without a module id are skipped in each of the three passes. The
// remaining symbols come last, when the definitions they may refer to have been resolved.
void tstoredsymtable::resolve_references(bool only_registered) {
  // Type symbols first, so that definitions find the symbols of their types.
  for (int32_t i = 0; i < sym_list->count(); ++i) {
    tsym* sym = sym_list->item_at(static_cast<uint64_t>(i));
    if (sym != nullptr && sym->kind == typesym && (!only_registered || sym->has_module_id()))
      sym->resolve_references();
  }
  for (int32_t i = 0; i < def_list->count(); ++i) {
    tdef* def = def_list->item_at(i);
    if (def != nullptr && (!only_registered || def->has_module_id())) def->resolve_references();
  }
  for (int32_t i = 0; i < sym_list->count(); ++i) {
    tsym* sym = sym_list->item_at(static_cast<uint64_t>(i));
    if (sym != nullptr && sym->kind != typesym && (!only_registered || sym->has_module_id()))
      sym->resolve_references();
  }
}

void tstoredsymtable::resolve_implementation_references(bool only_registered) {
  for (int32_t i = 0; i < def_list->count(); ++i) {
    tdef* def = def_list->item_at(i);
    if (def != nullptr && (!only_registered || def->has_module_id()))
      def->resolve_implementation_references();
  }
}

void tstoredsymtable::register_contents() {
  for (int32_t i = 0; i < sym_list->count(); ++i)
    if (tsym* sym = sym_list->item_at(static_cast<uint64_t>(i))) sym->register_with_module();
  for (int32_t i = 0; i < def_list->count(); ++i)
    if (tdef* def = def_list->item_at(i)) def->register_with_module();
}

// ---------------------------------------------------------------------------
// Record and object tables

namespace {

// The values -1, -2 and -3 are modes, not sizes; a plain packing of 4 gives a limit of 4.
int8_t field_alignment_limit_for(int8_t packing) {
  switch (packing) {
    case -3:  // MAC68K
      return 2;
    case -2:  // bit-packed
    case -1:  // C layout
      return 1;
    default:
      return packing;
  }
}

// An enumeration declared inside a record, object or array type belongs to
// the table that holds that type, so that its values are visible outside.
bool add_enumeration_to_enclosing_table(TSymtable* table, tdef* def) {
  // The call goes to the outer table's own add_def, so an enumeration inside a record inside an
  // object can move up more than one level. False tells the caller to keep the definition in this
  // table.
  if (def->kind != enumdef || table->def_owner == nullptr || table->def_owner->owner == nullptr)
    return false;
  table->def_owner->owner->add_def(def);
  return true;
}

}  // namespace

tabstractrecordsymtable::tabstractrecordsymtable(std::string_view table_name, int8_t packing,
                                                 int8_t min_alignment)
    : tstoredsymtable(table_name),
      field_alignment_setting(packing),
      field_alignment_limit(field_alignment_limit_for(packing)),
      min_field_alignment(min_alignment) {}

tabstractrecordsymtable::~tabstractrecordsymtable() {
  for (tmanagementoperator_offset_list*& list : operator_offset_cache)
    free_list_of_records(list);
}

void tabstractrecordsymtable::add_def(tdef* def) {
  if (!add_enumeration_to_enclosing_table(this, def)) TSymtable::add_def(def);
}

bool tabstractrecordsymtable::belongs_to_current_module() const {
  return current_module != nullptr && current_module->unit_index == module_id;
}

void tabstractrecordsymtable::write_to_unit_file(Tcompilerppufile& ppufile) {
  tentrykindscope sub_entries(ppufile, entry_kind_sub);
  // Signed values go out as bytes and are cast back on loading, so -1 is stored as 255. The order
  // of the fields is the file format and must match load_from_unit_file.
  ppufile.write_byte(static_cast<uint8_t>(largest_field_alignment));
  ppufile.write_byte(static_cast<uint8_t>(padding_alignment));
  ppufile.write_byte(static_cast<uint8_t>(field_alignment_setting));
  ppufile.write_byte(static_cast<uint8_t>(min_field_alignment));
  // For C layout the limit is stored as well. The loader makes the same test on the setting it has
  // just read, so the setting must come earlier in the entry.
  if (field_alignment_setting == -1)
    ppufile.write_byte(static_cast<uint8_t>(field_alignment_limit));
  const uint8_t operators = static_cast<uint8_t>(managed_operators.to_bits());
  ppufile.write_set_bytes(&operators, 0);
  ppufile.finish_entry(ibrecsymtableoptions);
  tstoredsymtable::write_to_unit_file(ppufile);
}

void tabstractrecordsymtable::load_from_unit_file(Tcompilerppufile& ppufile) {
  expect_entry(ppufile, ibrecsymtableoptions);
  largest_field_alignment = static_cast<int8_t>(ppufile.read_byte());
  padding_alignment = static_cast<int8_t>(ppufile.read_byte());
  field_alignment_setting = static_cast<int8_t>(ppufile.read_byte());
  min_field_alignment = static_cast<int8_t>(ppufile.read_byte());
  if (field_alignment_setting == -1)
    field_alignment_limit = static_cast<int8_t>(ppufile.read_byte());
  uint8_t operators = 0;
  ppufile.read_set_bytes(&operators, 0);
  managed_operators = tmanagementoperators::from_bits(operators);
  tstoredsymtable::load_from_unit_file(ppufile);
}

trecordsymtable::trecordsymtable(std::string_view table_name, int8_t packing,
                                 int8_t min_alignment)
    : tabstractrecordsymtable(table_name, packing, min_alignment) {
  symtable_type = recordsymtable;
}

tObjectSymtable::tObjectSymtable(tdef* object_def, std::string_view table_name, int8_t packing,
                                 int8_t min_alignment)
    : tabstractrecordsymtable(table_name, packing, min_alignment) {
  symtable_type = ObjectSymtable;
  def_owner = object_def;
}

// ---------------------------------------------------------------------------
// Tables nested in definitions

void tabstractsubsymtable::write_to_unit_file(Tcompilerppufile& ppufile) {
  tentrykindscope sub_entries(ppufile, entry_kind_sub);
  tstoredsymtable::write_to_unit_file(ppufile);
}

// Asks the table that holds the routine, which for a nested routine asks in turn, up to a record
// or unit table. A routine not yet entered in a table counts as not belonging to the module.
bool tabstractlocalsymtable::belongs_to_current_module() const {
  return def_owner != nullptr && def_owner->owner != nullptr &&
         def_owner->owner->belongs_to_current_module();
}

int32_t tabstractlocalsymtable::count_real_variables() const {
  // The result variable is left out of the count, and so is a vo_is_parentfp parameter with a use
  // count of 0; a used one counts.
  const tsym* result = current_routine_result_symbol();
  int32_t count = 0;
  for (int32_t i = 0; i < sym_list->count(); ++i) {
    const tsym* sym = sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || (sym->kind != localvarsym && sym->kind != paravarsym) || sym == result)
      continue;
    if (sym->use_count == 0 && sym->kind == paravarsym &&
        static_cast<const tparavarsym*>(sym)->var_options.contains(vo_is_parentfp))
      continue;
    ++count;
  }
  return count;
}

tlocalsymtable::tlocalsymtable(tdef* routine_def, uint8_t level) {
  symtable_type = localsymtable;
  symtable_level = level;
  def_owner = routine_def;
}

tparasymtable::tparasymtable(tdef* routine_def, uint8_t level) {
  symtable_type = parasymtable;
  symtable_level = level;
  def_owner = routine_def;
}

tenumsymtable::tenumsymtable(tdef* enum_def) {
  symtable_type = enumsymtable;
  def_owner = enum_def;
}

void tenumsymtable::add_symbol(tsym* sym, bool check_duplicate) {
  const bool was_empty = sym_list->count() == 0;
  tabstractsubsymtable::add_symbol(sym, check_duplicate);
  const auto* enum_sym = dynamic_cast<const tenumsym*>(sym);
  auto* enum_def = dynamic_cast<tenumdef*>(def_owner);
  if (enum_sym == nullptr || enum_def == nullptr) return;
  const int64_t value = enum_sym->enum_value;
  if (was_empty) {
    enum_def->set_min_value(static_cast<int32_t>(value));
    enum_def->set_max_value(static_cast<int32_t>(value));
    // An enumeration that starts above 0 counts as having a gap: with a first value of 1 the value
    // 0 is missing.
    if (value > 0) enum_def->has_value_gaps = true;
    return;
  }
  int32_t min_value = enum_def->min_value();
  int32_t max_value = enum_def->max_value();
  // Compared with the old maximum, so this must come before the update. With a maximum of 1, the
  // value 2 is next in line and 5 leaves a gap. The sum is 64-bit, so a maximum of 2147483647 does
  // not overflow.
  if (value > static_cast<int64_t>(max_value) + 1) enum_def->has_value_gaps = true;
  if (value < min_value) min_value = static_cast<int32_t>(value);
  if (value > max_value) max_value = static_cast<int32_t>(value);
  enum_def->set_min_value(min_value);
  enum_def->set_max_value(max_value);
}

tarraysymtable::tarraysymtable(tdef* array_def) {
  symtable_type = arraysymtable;
  def_owner = array_def;
}

void tarraysymtable::add_def(tdef* def) {
  if (!add_enumeration_to_enclosing_table(this, def)) TSymtable::add_def(def);
}

// ---------------------------------------------------------------------------
// Unit tables

namespace {

// A record or object type of the table (not a generic), or a type nested in
// one, with a class constructor or destructor.
bool types_have_class_constructor(const TSymtable* table) {
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    const tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != typesym) continue;
    const tdef* type = sym->symbol_type();
    // An alias is not its type's own type_symbol, so a type is looked at only under its own name.
    // Generics are skipped, and with them the types nested in them.
    if (type == nullptr || (type->kind != recorddef && type->kind != objectdef) ||
        type->def_options.contains(df_generic) || type->type_symbol != sym)
      continue;
    const tobjectoptions options = object_options_of(type);
    if (options.contains(oo_has_class_constructor) || options.contains(oo_has_class_destructor))
      return true;
    if (const TSymtable* members = type->own_symtable(gs_record);
        members != nullptr && types_have_class_constructor(members))
      return true;
  }
  return false;
}

}  // namespace

tabstractuniTSymtable::tabstractuniTSymtable(std::string_view table_name,
                                             uint16_t unit_module_id)
    : tstoredsymtable(table_name) {
  module_id = unit_module_id;
  symtable_level = 1;
}

tsym* tabstractuniTSymtable::find_namespace_symbol(const THashedIDString& key) {
  tsym* sym = find_by_hashed_name(key);
  return sym != nullptr && sym->kind == namespacesym ? sym : nullptr;
}

void tabstractuniTSymtable::add_unit_symbol_with_namespaces(tsym* unit_sym) {
  add_symbol(unit_sym, true);
  // For the unit A.B.C the namespaces A and A.B.
  const std::string unit_name = unit_sym->real_name;
  for (std::size_t dot = unit_name.find('.'); dot != std::string::npos;
       dot = unit_name.find('.', dot + 1)) {
    const std::string_view prefix(unit_name.data(), dot);
    const THashedIDString key(make_key(prefix));
    // After unit A.B.C has been added, unit A.D finds the namespace A here and adds none.
    if (find_namespace_symbol(key) != nullptr) continue;
    add_symbol(cnamespacesym->create(ctor_sym_create{}, prefix), true);
  }
}

bool tabstractuniTSymtable::belongs_to_current_module() const {
  if (current_module == nullptr) return false;
  return this == current_module->global_symtable ||
         this == current_module->local_symtable;
}

bool tabstractuniTSymtable::contents_need_init_final() {
  if (!options_computed) {
    compute_table_options();
    // A unit whose variables need nothing still has work to do at its start or end when a type has
    // a class constructor or destructor, so the option is set for it as well.
    if (!table_options.contains(sto_needs_init_final) && types_have_class_constructor(this))
      table_options.include(sto_needs_init_final);
  }
  return table_options.contains(sto_needs_init_final);
}

tglobalsymtable::tglobalsymtable(std::string_view unit_name, uint16_t unit_module_id)
    : tabstractuniTSymtable(unit_name, unit_module_id) {
  symtable_type = globalsymtable;
}

void tglobalsymtable::load_from_unit_file(Tcompilerppufile& ppufile) {
  tabstractuniTSymtable::load_from_unit_file(ppufile);
  // Resolving waits until the table is read in full, because a reference may point to an entry
  // further down. The record and object tables above do not resolve on loading.
  resolve_references(false);
}

void tglobalsymtable::write_to_unit_file(Tcompilerppufile& ppufile) {
  tabstractuniTSymtable::write_to_unit_file(ppufile);
}

tstaticsymtable::tstaticsymtable(std::string_view unit_name, uint16_t unit_module_id)
    : tabstractuniTSymtable(unit_name, unit_module_id) {
  symtable_type = staticsymtable;
  current_visibility = vis_private;
}

void tstaticsymtable::load_from_unit_file(Tcompilerppufile& ppufile) {
  tabstractuniTSymtable::load_from_unit_file(ppufile);
  resolve_references(false);
}

void tstaticsymtable::write_to_unit_file(Tcompilerppufile& ppufile) {
  tabstractuniTSymtable::write_to_unit_file(ppufile);
}

tsym* tstaticsymtable::find_namespace_symbol(const THashedIDString& key) {
  if (tsym* sym = tabstractuniTSymtable::find_namespace_symbol(key)) return sym;
  // Namespaces of the interface are found from the implementation as well, so they are not added a
  // second time. This goes for the current module's own implementation table; another static table
  // looks no further than itself.
  if (current_module == nullptr ||
      current_module->local_symtable != this)
    return nullptr;
  TSymtable* unit_interface = current_module->global_symtable;
  auto* interface_table = dynamic_cast<tabstractuniTSymtable*>(unit_interface);
  return interface_table != nullptr ? interface_table->find_namespace_symbol(key) : nullptr;
}

tspecializesymtable::tspecializesymtable(std::string_view unit_name, uint16_t unit_module_id)
    : tglobalsymtable(unit_name, unit_module_id) {
  def_list->set_owns_objects(false);
  // The list is still empty, so it can be replaced outright, without moving symbols as
  // disown_entries does. The table then frees neither its definitions nor its symbols.
  delete sym_list;
  sym_list = new TSymList(false);
}

bool tspecializesymtable::belongs_to_current_module() const { return true; }

tmacrosymtable::tmacrosymtable(bool exported) : tstoredsymtable(std::string_view()) {
  symtable_type = exported ? exportedmacrosymtable : localmacrosymtable;
  symtable_level = 1;
}

// ---------------------------------------------------------------------------
// With and exception-handler tables

twithsymtable::twithsymtable(tdef* record_def, TSymList* record_sym_list,
                             tnode* with_expression)
    : TSymtable(std::string_view()), with_node(with_expression) {
  symtable_type = withsymtable;
  def_owner = record_def;
  // A type without members (a generic's parameter type) keeps the empty
  // list of its own, so that every search of the scope finds nothing.
  if (record_sym_list != nullptr) {
    // The list made by the base constructor is freed before the pointer is replaced. The borrowed
    // list must stay alive while this table is in use.
    delete sym_list;
    sym_list = record_sym_list;
    borrows_sym_list_ = true;
  }
}

twithsymtable::~twithsymtable() {
  // The table owns the with expression and frees it here. Below, a borrowed pointer must be nil
  // before the base destructor runs, which empties and deletes sym_list.
  delete with_node;
  with_node = nullptr;
  // A borrowed symbol list is the record's.
  if (borrows_sym_list_) sym_list = nullptr;
}

// Does nothing, since emptying the table would take the members out of the record that lent the
// list.
void twithsymtable::clear() {}

void twithsymtable::add_def(tdef*) { report_internal_error(ie_with_table_add_def); }

tstt_exceptsymtable::tstt_exceptsymtable() : TSymtable(std::string_view()) {
  symtable_type = exceptsymtable;
}
