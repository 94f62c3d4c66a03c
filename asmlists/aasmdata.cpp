/*
 * Keeps the section count of assembler lists correct while items move between them, and creates
 * the symbols and labels of one module. The list methods let TLinkedList do the linking and then
 * adjust section_count to match. In TAsmData, declaring and referencing meet in symbol_dictionary:
 * a name is looked up first, and a symbol is created only when the lookup fails. Labels take their
 * numbers from a counter per label type. Replaceable class objects decide which call-frame class a
 * new TAsmData gets.
 */
#include "asmlists/aasmdata.h"

#include <type_traits>
#include <typeinfo>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"

// ---------------------------------------------------------------------------
// Assembler lists

namespace {

// The other list as an assembler list, nil for any other list.  Nearly every
// list moved is a plain assembler list: its exact class is compared first.
template <typename TList>
auto* as_asm_list(TList& other) {
  using tresult = std::conditional_t<std::is_const_v<TList>, const TAsmList, TAsmList>;
  if (typeid(other) == typeid(TAsmList)) return static_cast<tresult*>(&other);
  return dynamic_cast<tresult*>(&other);
}

}  // namespace

void TAsmList::prepend_list(TLinkedList& other) {
  // Moving a list into itself must stop here: with 3 sections the code below would add 3 to reach
  // 6 and then zero the same field, leaving 0.
  if (&other == this) return;
  auto* list = as_asm_list(other);
  TLinkedList::prepend_list(other);
  if (list != nullptr) {
    // The items have changed owner, so their count moves too: 2 sections here and 3 in the other
    // list become 5 and 0. A list that is no TAsmList has no count to hand over, and section_count
    // then stays as it was.
    section_count += list->section_count;
    list->section_count = 0;
  }
}

void TAsmList::insert_list_before(TLinkedListItem* location, TLinkedList& other) {
  if (&other == this) return;
  auto* list = as_asm_list(other);
  TLinkedList::insert_list_before(location, other);
  if (list != nullptr) {
    section_count += list->section_count;
    list->section_count = 0;
  }
}

void TAsmList::insert_list_after(TLinkedListItem* location, TLinkedList& other) {
  if (&other == this) return;
  auto* list = as_asm_list(other);
  TLinkedList::insert_list_after(location, other);
  if (list != nullptr) {
    section_count += list->section_count;
    list->section_count = 0;
  }
}

void TAsmList::append_list(TLinkedList& other) {
  if (&other == this) return;
  auto* list = as_asm_list(other);
  TLinkedList::append_list(other);
  if (list != nullptr) {
    section_count += list->section_count;
    list->section_count = 0;
  }
}

void TAsmList::prepend_list_copy(const TLinkedList& other) {
  const auto* list = as_asm_list(other);
  // Read before the copy, so it is the source's count as it stood then, even if the source is this
  // list. The source keeps its items, hence nothing is reset in it as the moving methods do.
  const int32_t added = list != nullptr ? list->section_count : 0;
  TLinkedList::prepend_list_copy(other);
  section_count += added;
}

void TAsmList::append_list_copy(const TLinkedList& other) {
  const auto* list = as_asm_list(other);
  const int32_t added = list != nullptr ? list->section_count : 0;
  TLinkedList::append_list_copy(other);
  section_count += added;
}

void TAsmList::forget_items() {
  TLinkedList::forget_items();
  // Without items there are no sections; a count left over would be added to the next list this
  // one is moved into.
  section_count = 0;
}

namespace {

// The kinds whose items carry no code position of their own.
bool skipped_for_line_info(taitype kind) {
  switch (kind) {
    case ait_align:
    case ait_section:
    case ait_comment:
    case ait_symbol:
    case ait_directive:
    case ait_label:
    case ait_const:
    case ait_realconst:
    case ait_stab:
      return true;
    default:
      // A range test that depends on the order of taitype: a kind inserted between these two is
      // skipped as well.
      return kind >= ait_function_name && kind <= ait_attribute;
  }
}

}  // namespace

// Walks backwards from the end and returns the position of the first item that is a tailineinfo
// and not of a skipped kind. The static_cast is unchecked, so the list may hold only tai items.
// The result is empty when nothing qualifies, as with an empty list.
std::optional<tfileposinfo> TAsmList::last_line_info_position() const {
  for (TLinkedListItem* item = last; item != nullptr; item = item->previous) {
    const auto* entry = static_cast<const tai*>(item);
    if (skipped_for_line_info(entry->kind)) continue;
    if (const auto* positioned = dynamic_cast<const tailineinfo*>(entry))
      return positioned->source_position;
  }
  return std::nullopt;
}

// Not the mirror image of the backward search: kinds are not filtered here, so a tailineinfo of a
// skipped kind does supply the position.
std::optional<tfileposinfo> TAsmList::first_line_info_position() const {
  for (TLinkedListItem* item = first; item != nullptr; item = item->next)
    if (const auto* positioned = dynamic_cast<const tailineinfo*>(item))
      return positioned->source_position;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Call-frame information

void TAsmCFI::emit_frame_information(TAsmList&) {}
// The base class adds nothing to the list it is given.
void TAsmCFI::begin_routine_frame(TAsmList&) {}
void TAsmCFI::end_routine_frame(TAsmList&) {}
void TAsmCFI::mark_outermost_frame(TAsmList&) {}

namespace {
const TClassOf<TAsmCFI, TAsmCFIClass> asm_cfi_class_object;
const TClassOf<TAsmData, TAsmDataClass> asm_data_class_object;
}  // namespace

const TAsmCFIClass& asm_cfi_base_class = asm_cfi_class_object;
// A pointer that can be redirected to another class object, while the reference above stays bound
// to the base one. The TAsmData constructor creates cfi through it, so redirecting affects only
// objects built afterwards.
const TAsmCFIClass* asm_cfi_class = &asm_cfi_class_object;
const TAsmDataClass& asm_data_base_class = asm_data_class_object;
const TAsmDataClass* asm_data_class = &asm_data_class_object;

// ---------------------------------------------------------------------------
// A module's assembler data

TAsmData* current_asm_data = nullptr;

// Only the address of module_name is kept, and the global label methods read through it later. The
// string must therefore outlive this object; a temporary would leave name_part dangling.
TAsmData::TAsmData(ctor_asmdata_create, const std::string& module_name)
    : cfi(asm_cfi_class->create(ctor_asmcfi_create{})),
      name_part(&module_name),
      current_list(std::make_unique<TAsmList>()),
      wide_string_inits(std::make_unique<TAsmList>()),
      resourcestring_inits(std::make_unique<TAsmList>()) {
  // The first label of each type gets number 1.
  label_counters.fill(1);
  for (std::unique_ptr<TAsmList>& list : lists) list = std::make_unique<TAsmList>();
}

TAsmData::~TAsmData() = default;

// Builds a pool on its first request and returns the same set from then on. The set still belongs
// to this object, so callers must not delete it.
THashSet* TAsmData::constant_pool(TConstPoolType pool) {
  std::unique_ptr<THashSet>& set = constant_pools[pool];
  if (set == nullptr) {
    if (pool == sp_ansistr)
      set = std::make_unique<TTagHashSet>(64, true, false);
    else
      set = std::make_unique<THashSet>(64, true, false);
  }
  return set.get();
}

namespace {

// Keeps a symbol and its indirect form apart in the dictionary: foo and foo$indirect are two
// entries.
const std::string indirect_suffix = "$indirect";

}  // namespace

TAsmSymbol* TAsmData::declare_symbol_of_class_ex(const TAsmSymbolClass& symbol_class,
                                                 std::string_view name, TAsmsymbind bind,
                                                 TAsmsymtype typ, tdef*, bool& was_defined) {
  // Both variants are stored as plain AT_DATA, so they count as the same type in the comparison
  // below.
  if (typ == AT_DATA_FORCEINDIRECT || typ == AT_DATA_NOINDIRECT) typ = AT_DATA;
  std::string full_name(name);
  if (bind == AB_INDIRECT || bind == AB_EXTERNAL_INDIRECT) full_name += indirect_suffix;
  if (TAsmSymbol* known = symbol_dictionary.lookup(full_name)) {
    was_defined = known->bind != AB_EXTERNAL && known->bind != AB_WEAK_EXTERNAL;
    // An error needs both binding and type to differ. A known AB_LOCAL function declared again as
    // AB_GLOBAL with the same type passes and becomes global.
    if (was_defined && known->bind != bind && known->typ != typ)
      report_internal_error(ie_asm_symbol_redeclared);
    // The known symbol is changed in place, so pointers handed out by earlier references now see
    // the declaration. It also keeps the class it was created with; symbol_class counts only for
    // new symbols.
    known->typ = typ;
    known->bind = bind;
    return known;
  }
  was_defined = false;
  return symbol_class.create(ctor_asmsym_create{}, &symbol_dictionary, std::string_view(full_name),
                             bind, typ);
}

TAsmSymbol* TAsmData::declare_symbol_of_class(const TAsmSymbolClass& symbol_class,
                                              std::string_view name, TAsmsymbind bind,
                                              TAsmsymtype typ, tdef* def) {
  bool was_defined = false;
  return declare_symbol_of_class_ex(symbol_class, name, bind, typ, def, was_defined);
}

TAsmSymbol* TAsmData::declare_symbol(std::string_view name, TAsmsymbind bind, TAsmsymtype typ,
                                     tdef* def) {
  return declare_symbol_of_class(asm_symbol_class, name, bind, typ, def);
}

TAsmSymbol* TAsmData::declare_routine_symbol(tdef* def, std::string_view name, bool make_global) {
  TAsmsymbind bind = AB_LOCAL;
  // Order matters: a request for a global symbol, or the profile switch, wins over hidden
  // visibility, and AB_LOCAL remains only where the target lacks hidden symbols.
  if (make_global || active_settings.module_switch_set.contains(cs_profile))
    bind = AB_GLOBAL;
  else if (target_info.flags.contains(tf_supports_hidden_symbols))
    bind = AB_PRIVATE_EXTERN;
  return declare_symbol(name, bind, AT_FUNCTION, def);
}

TAsmSymbol* TAsmData::reference_symbol_of_class(const TAsmSymbolClass& symbol_class,
                                                std::string_view name, TAsmsymtype typ,
                                                bool indirect) {
  std::string full_name(name);
  TAsmsymbind bind = AB_EXTERNAL;
  if (indirect) {
    full_name += indirect_suffix;
    bind = AB_EXTERNAL_INDIRECT;
  }
  if (TAsmSymbol* known = symbol_dictionary.lookup(full_name)) {
    // One strong reference is enough to turn a weak symbol strong. Any other known symbol is
    // returned untouched, and typ is then ignored, so a reference never undoes a declaration.
    if (known->bind == AB_WEAK_EXTERNAL) known->bind = bind;
    return known;
  }
  return symbol_class.create(ctor_asmsym_create{}, &symbol_dictionary, std::string_view(full_name),
                             bind, typ);
}

TAsmSymbol* TAsmData::reference_symbol(std::string_view name, TAsmsymtype typ, bool indirect) {
  return reference_symbol_of_class(asm_symbol_class, name, typ, indirect);
}

TAsmSymbol* TAsmData::weak_reference_symbol_of_class(const TAsmSymbolClass& symbol_class,
                                                     std::string_view name, TAsmsymtype typ) {
  // A known symbol keeps its binding: a weak reference after a strong one does not weaken it.
  if (TAsmSymbol* known = symbol_dictionary.lookup(name)) return known;
  return symbol_class.create(ctor_asmsym_create{}, &symbol_dictionary, name, AB_WEAK_EXTERNAL,
                             typ);
}

TAsmSymbol* TAsmData::weak_reference_symbol(std::string_view name, TAsmsymtype typ) {
  return weak_reference_symbol_of_class(asm_symbol_class, name, typ);
}

// The name is used as given, so an indirect symbol is found only with its suffix included.
TAsmSymbol* TAsmData::find_symbol(std::string_view name) const {
  return symbol_dictionary.lookup(name);
}

void TAsmData::make_alternative_symbol(TAsmSymbol* symbol) {
  // Repeated calls within one block keep the first alternative, and the symbol enters the list
  // only once.
  if (symbol->alternative != nullptr) return;
  symbol->alternative = symbol->create_alternative(&symbol_dictionary, alternative_number);
  alternative_symbols.append(symbol);
}

void TAsmData::clear_alternative_symbols() {
  // Must run before the list is emptied, since the list tells which symbols have an alternative to
  // reset. A pointer left set would make make_alternative_symbol return early in the next block.
  for (int32_t i = 0; i < alternative_symbols.count(); ++i)
    alternative_symbols.item_at(i)->alternative = nullptr;
  alternative_symbols.release_all();
  // The next copied block names its alternatives with the next number, so
  // that they do not meet the names of this block's.
  ++alternative_number;
}

void TAsmData::new_label_of_type(TAsmLabel*& label, TAsmLabelType type) {
  // The label takes the current number and the counter then moves on, so two calls for one type on
  // a fresh object give 1 and 2. Whatever pointer label held before is overwritten.
  label = new TAsmLabel(ctor_asmlabel_create{}, &symbol_dictionary, label_counters[type], type);
  ++label_counters[type];
}

void TAsmData::new_fixed_prefix_data_label(TAsmLabel*& label) {
  label = new TAsmLabel(ctor_asmlabel_create_with_fixed_prefix{}, &symbol_dictionary,
                        label_counters[alt_data], alt_data);
  // Shares the alt_data counter with the other data labels: if this label took 5, the next global
  // data label takes 6.
  ++label_counters[alt_data];
}

void TAsmData::new_global_jump_label(TAsmLabel*& label) {
  label = new TAsmLabel(ctor_asmlabel_create_with_global_name{}, &symbol_dictionary, *name_part,
                        label_counters[alt_jump], alt_jump);
  ++label_counters[alt_jump];
}

void TAsmData::new_global_data_label(TAsmLabel*& label) {
  label = new TAsmLabel(ctor_asmlabel_create_with_global_name{}, &symbol_dictionary, *name_part,
                        label_counters[alt_data], alt_data);
  ++label_counters[alt_data];
}

void TAsmData::new_data_label_for_smartlinking(TAsmLabel*& label) {
  // With smartlinking by library the label's name is built from the module name, so the string
  // passed to the constructor must still exist at this point.
  if (smartlink_by_library())
    new_global_data_label(label);
  else
    new_data_label(label);
}
