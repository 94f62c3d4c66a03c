// The link steps of the executable output between loading the inputs and
// laying them out: symbol resolution with COMDAT sections, archive members,
// provided and common symbols, settling references; the virtual-table tree;
// section garbage collection, empty exe sections, symbols of removed
// sections; and the memory map.

#include <algorithm>
#include <memory>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "objects/ogbase_exe.h"
#include "objects/ogmap.h"

namespace {

bool link_switch_on(tglobalswitch which) {
  return active_settings.global_switch_set.contains(which);
}

// The part of a virtual-table record's name after its "VT..._" prefix.
std::string vt_record_body(const std::string& name) {
  // Only the first underscore ends the prefix, so later ones stay in the body:
  // "VTENTRY3_MY_TABLE$$2" gives "MY_TABLE$$2". A name without an underscore gives an empty body,
  // which the callers then reject because it holds no "$$".
  const std::size_t underscore = name.find('_');
  return underscore == std::string::npos ? std::string() : name.substr(underscore + 1);
}

// Splits "table$$index" at the last "$$"; false without one or when the
// index is not a decimal number (bad_index tells which).
bool split_vt_slot(const std::string& body, std::string& table, int32_t& index,
                   bool& bad_index) {
  bad_index = false;
  // The last separator is taken because table names may hold "$$" themselves: "A$$B$$12" splits
  // into table "A$$B" and index 12.
  const std::size_t at = body.rfind("$$");
  if (at == std::string::npos) return false;
  table = body.substr(0, at);
  const std::string digits = body.substr(at + 2);
  // Nine digits at most keeps the value at or below 999999999, which fits int32_t, so std::stoi
  // cannot overflow or throw here.
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    bad_index = true;
    return false;
  }
  index = std::stoi(digits);
  return true;
}

// The least power of two not below the size, from 1 to 32.
int32_t alignment_for_size(uint32_t size) {
  // Doubling from 1 gives 8 for a size of 5. A size of 0 stays at 1, and a size of 100 stops at
  // the cap of 32.
  int32_t alignment = 1;
  while (alignment < 32 && static_cast<uint32_t>(alignment) < size) alignment *= 2;
  return alignment;
}

// Relies on the order of the enumeration: the states that still lack a definition come first, up
// to and including symstate_undefweak.
bool is_resolved(TSymbolState state) { return state > symstate_undefweak; }

}  // namespace

// ---------------------------------------------------------------------------
// TExeVTable

TExeVTable::TExeVTable(TExeSymbol* exe_symbol) : ExeSym(exe_symbol) {
  // A table can only be described once its symbol has a definition placed in a section, since
  // add_entry searches that section's relocations. The tree is therefore built after all symbols
  // have been resolved.
  if (exe_symbol->ObjSymbol == nullptr || exe_symbol->ObjSymbol->objsection == nullptr)
    report_internal_error(ie_vt_table_undefined);
}

void TExeVTable::set_size(uint32_t byte_size) {
  // The size has to be set before any slot is entered: entries made earlier by ensure_entry would
  // also trip this check.
  if (!Entries.empty()) report_internal_error(ie_vt_size_twice);
  // Each slot takes 4 bytes, so a table of 40 bytes gets 10 entries.
  EntryCount = static_cast<int32_t>(byte_size / 4);
  Entries.assign(static_cast<std::size_t>(EntryCount), TExeVTableEntry{});
}

void TExeVTable::add_child(TExeVTable* table) { Children.append(table); }

void TExeVTable::ensure_entry(int32_t index) {
  // Slots beyond the declared size grow the table: index 12 in a table of 10 entries raises
  // EntryCount to 13. Resizing may move the entries, so no reference to one may be held across
  // this call.
  if (index >= EntryCount) {
    EntryCount = index + 1;
    Entries.resize(static_cast<std::size_t>(EntryCount), TExeVTableEntry{});
  }
}

// Finds the relocation that fills the slot and neutralises it, saving its type and flags in the
// entry. From then on garbage collection does not reach the method through the table until
// enable_entry restores the relocation. Call it once per slot, because a second call would save
// the neutralised values as the original ones.
void TExeVTable::add_entry(int32_t index) {
  ensure_entry(index);
  TObjSymbol* table = ExeSym->ObjSymbol;
  TObjSection* section = table->objsection;
  // The slot's offset is counted from the start of the section: a table at offset 16 has slot 3 at
  // 16 + 4 * 3 = 28. The sum is made in 64 bits so that it cannot wrap.
  const uint64_t wanted = static_cast<uint64_t>(table->offset) + 4 * static_cast<uint64_t>(index);
  TObjRelocation* found = nullptr;
  if (section != nullptr && section->Relocations != nullptr)
    for (int32_t i = 0; i < section->Relocations->count() && found == nullptr; ++i) {
      TObjRelocation* reloc = section->Relocations->item_at(i);
      if (reloc != nullptr && reloc->DataOffset == wanted) found = reloc;
    }
  if (found == nullptr) report_internal_error(ie_vt_slot_without_reloc);
  TExeVTableEntry& entry = Entries[static_cast<std::size_t>(index)];
  entry.Reloc = found;
  entry.OrgType = found->ftype;
  entry.OrgFlags = found->flags;
  found->ftype = RELOC_ZERO;
  // rf_vtable_slot is the mark that makes follow_relocation ignore this relocation.
  found->flags = static_cast<uint8_t>((found->flags & ~rf_raw) | rf_vtable_slot);
}

// Returns the slot's relocation the first time the slot is used, restored to its original type and
// flags. Later calls return null, as do an index out of range and a slot that never got a
// relocation, so a caller follows each slot at most once.
TObjRelocation* TExeVTable::enable_entry(int32_t index) {
  if (index < 0 || index >= EntryCount) return nullptr;
  TExeVTableEntry& entry = Entries[static_cast<std::size_t>(index)];
  if (entry.Used) return nullptr;
  entry.Used = true;
  if (entry.Reloc != nullptr) {
    entry.Reloc->ftype = entry.OrgType;
    entry.Reloc->flags = entry.OrgFlags;
  }
  return entry.Reloc;
}

// ---------------------------------------------------------------------------
// Resolution

void TExeOutput::pack_unresolved_symbols(const std::string& stage) {
  // Resolved entries are first set to null and squeezed out afterwards, so the indexes stay valid
  // during the loop. Undefined and weak undefined symbols remain in the list.
  for (int32_t i = 0; i < UnresolvedSymbols.count(); ++i) {
    TExeSymbol* symbol = UnresolvedSymbols.item_at(i);
    if (symbol != nullptr && is_resolved(symbol->State)) UnresolvedSymbols.store_at(i, nullptr);
  }
  UnresolvedSymbols.drop_nils();
  emit_text(vl_debug, "Number of unresolved externals " + stage + " " +
                          std::to_string(UnresolvedSymbols.count()));
}

// Enters the symbols of one input into ExeSymbols and sorts them into the lists that
// bind_undefined_symbols and settle_external_references work through later. The result depends on
// the order of inputs: the first strong definition of a name is kept, and the first input to bring
// a COMDAT group supplies it.
void TExeOutput::load_object_symbols(TObjData* data) {
  const bool opt_vtable = link_switch_on(cs_link_opt_vtable);
  TObjSymbolList& symbols = *data->Symbols;
  for (int32_t i = 0; i < symbols.count(); ++i) {
    TObjSymbol* symbol = symbols.item_at(static_cast<uint64_t>(i));
    if (symbol == nullptr) continue;
    const std::string& name = symbol->name_string();
    if (symbol->bind == AB_LOCAL) {
      // Local symbols never enter ExeSymbols, but the virtual-table records are local and have to
      // be picked up here. VTREF records are stored with their section because they count only if
      // that section survives garbage collection; the other two kinds describe the tables and are
      // gathered for the whole link.
      if (opt_vtable && !name.empty() && name[0] == 'V') {
        if (name.rfind("VTREF", 0) == 0) {
          if (symbol->objsection != nullptr) symbol->objsection->VtableRefs.append(symbol);
        } else if (name.rfind("VTENTRY", 0) == 0) {
          vt_entries_.append(symbol);
        } else if (name.rfind("VTINHERIT", 0) == 0) {
          vt_inherits_.append(symbol);
        }
      }
      continue;
    }

    // A COMDAT group that an earlier input brought is not loaded again: its
    // symbols become references.  Every symbol of the group in the input
    // that brought it first stays a definition.
    if (symbol->objsection != nullptr && symbol->objsection->SecGroup != nullptr &&
        symbol->objsection->SecGroup->IsComdat) {
      const std::string& group = symbol->objsection->SecGroup->name_string();
      TSeenComdatGroup* seen = SeenComdatGroups.lookup(group);
      if (seen == nullptr) {
        new TSeenComdatGroup(&SeenComdatGroups, group, data);
      } else if (seen->FirstData != data) {
        if (symbol->bind == AB_GLOBAL) symbol->bind = AB_EXTERNAL;
        symbol->objsection = nullptr;
      }
    }

    TExeSymbol* exe_symbol = ExeSymbols.lookup(name);
    bool created = false;
    if (exe_symbol == nullptr) {
      exe_symbol = new TExeSymbol(&ExeSymbols, name, symbol);
      created = true;
    } else {
      TObjSymbol* kept = exe_symbol->ObjSymbol;
      // Handles two definitions of one name that both lie in COMDAT sections. A discarded symbol
      // loses its section and, if global, becomes external, so the switch on bind below files it
      // as a reference to the definition already kept.
      if (symbol->objsection != nullptr && kept != nullptr && kept->objsection != nullptr &&
          symbol->objsection->Options.contains(oso_comdat) &&
          kept->objsection->Options.contains(oso_comdat)) {
        TObjSection* new_section = symbol->objsection;
        TObjSection* old_section = kept->objsection;
        bool discard = false;
        // Nothing is discarded when the selection modes differ, so a second global definition goes
        // on to be reported as multiply defined as well. The same holds for oscs_none and
        // oscs_associative.
        if (new_section->ComdatSel != old_section->ComdatSel) {
          emit_message_1arg(msg_exec_comdat_selection_mode_for_symbol_differs, name);
        } else {
          switch (new_section->ComdatSel) {
            case oscs_none:
            case oscs_associative:
              break;
            case oscs_any:
              emit_message_1arg(msg_exec_discarding_duplicate_symbol_due_to_comdat, name);
              discard = true;
              break;
            case oscs_same_size:
              // A difference in size is reported, but the first definition is kept either way.
              if (new_section->Size != old_section->Size)
                emit_message_1arg(msg_exec_size_of_duplicate_comdat_symbol_differs, name);
              else
                emit_message_1arg(msg_exec_discarding_duplicate_symbol_with_same_size, name);
              discard = true;
              break;
            case oscs_exact_match: {
              // Two sections that both have no data count as equal when their sizes match; if just
              // one of them has data they differ.
              const bool same = new_section->Size == old_section->Size &&
                                ((new_section->data == nullptr && old_section->data == nullptr) ||
                                 (new_section->data != nullptr && old_section->data != nullptr &&
                                  new_section->data->same_bytes_as(old_section->data.get())));
              if (same)
                emit_message_1arg(msg_exec_discarding_duplicate_symbol_with_same_content, name);
              else
                emit_message_1arg(msg_exec_content_of_duplicate_comdat_symbol_differs, name);
              discard = true;
              break;
            }
            case oscs_largest:
              // Only a strictly larger section replaces the old one: 48 bytes replace 32, while
              // another section of 32 bytes is discarded.
              if (old_section->Size < new_section->Size) {
                emit_message_1arg(msg_exec_replacing_duplicate_symbol_with_smaller_size, name);
                // The new definition takes the old one's place; the old one
                // becomes a reference to it, settled with the others.
                symbol->exesym = exe_symbol;
                exe_symbol->ObjSymbol = symbol;
                if (kept->bind == AB_GLOBAL) kept->bind = AB_EXTERNAL;
                kept->objsection = nullptr;
                ExternalObjSymbols.append(kept);
                // Skips the switch on bind, which would report the new symbol as a second
                // definition because the exe symbol is already resolved.
                continue;
              }
              discard = true;
              break;
          }
        }
        if (discard) {
          if (symbol->bind == AB_GLOBAL) symbol->bind = AB_EXTERNAL;
          symbol->objsection = nullptr;
        }
      }
    }
    symbol->exesym = exe_symbol;

    switch (symbol->bind) {
      case AB_GLOBAL:
      case AB_PRIVATE_EXTERN:
        // A strong definition replaces a weak or common one as well as an undefined state. A
        // second strong one is reported and the first stays in ExeSymbols.
        if (exe_symbol->State != symstate_defined) {
          exe_symbol->ObjSymbol = symbol;
          exe_symbol->State = symstate_defined;
        } else {
          emit_message_1arg(msg_exec_multiple_defined_symbol, name);
        }
        // Done only after the symbol has been entered, so other inputs can still bind to it by
        // name. As a local symbol it is afterwards used directly by follow_relocation and not
        // through its exe symbol.
        if (symbol->bind == AB_PRIVATE_EXTERN) symbol->bind = AB_LOCAL;
        break;
      case AB_EXTERNAL:
        ExternalObjSymbols.append(symbol);
        // Only the reference that creates the exe symbol adds it, which keeps each name from being
        // listed twice.
        if (created) UnresolvedSymbols.append(exe_symbol);
        // One strong reference is enough to make a weakly wanted name required: archives are then
        // searched for it, and it is reported if it stays undefined.
        if (exe_symbol->State == symstate_undefweak) {
          exe_symbol->State = symstate_undefined;
          exe_symbol->ObjSymbol = symbol;
        }
        break;
      case AB_COMMON:
        // Among common symbols the largest wins: 16 bytes after 4 replace it, 4 after 16 do not. A
        // common symbol also displaces a weak definition but never a strong one.
        if (exe_symbol->State == symstate_undefined || exe_symbol->State == symstate_undefweak ||
            exe_symbol->State == symstate_defweak ||
            (exe_symbol->State == symstate_common && exe_symbol->ObjSymbol->size < symbol->size)) {
          exe_symbol->ObjSymbol = symbol;
          exe_symbol->State = symstate_common;
        }
        // Common symbols in a section of InternalData are the provided ones. They get no space in
        // the common section; bind_undefined_symbols turns them into definitions when no input
        // defines the name.
        if (symbol->objsection != nullptr && symbol->objsection->OwnerData == InternalData)
          ProvidedObjSymbols.append(symbol);
        else
          CommonObjSymbols.append(symbol);
        break;
      case AB_WEAK_EXTERNAL:
        // Without a section this is a weak reference, with one it is a weak definition. A name
        // known only by weak references is in state undefweak, which load_library passes over, so
        // it does not pull in archive members.
        if (symbol->objsection == nullptr) {
          ExternalObjSymbols.append(symbol);
          if (created) {
            UnresolvedSymbols.append(exe_symbol);
            exe_symbol->State = symstate_undefweak;
          }
        } else if (exe_symbol->State == symstate_undefined ||
                   exe_symbol->State == symstate_undefweak) {
          // A weak definition only fills a name that has none yet, so the first of several weak
          // definitions is kept and strong or common ones are left alone.
          exe_symbol->ObjSymbol = symbol;
          exe_symbol->State = symstate_defweak;
        }
        break;
      default:
        report_internal_error(ie_link_bad_bind);
    }
  }
}

void TExeOutput::load_library(TStaticLibrary* library) {
  switch (library->Kind) {
    case lkArchive: {
      tobjectreader* reader = library->archive_source();
      // The count is read again on every round because load_object_symbols appends the names that
      // a new member needs. They are thus looked up in this archive during the same pass, while
      // names a member has just defined are skipped by their state.
      for (int32_t i = 0; i < UnresolvedSymbols.count(); ++i) {
        TExeSymbol* exe_symbol = UnresolvedSymbols.item_at(i);
        if (exe_symbol == nullptr || exe_symbol->State != symstate_undefined) continue;
        const std::string name = exe_symbol->name_string();
        if (!reader->open_whole_file(name)) continue;
        if (current_link_map != nullptr) {
          if (!archive_heading_written_) {
            current_link_map->put_line("");
            current_link_map->put_line("Archive member included because of file (symbol)");
            current_link_map->put_line("");
            archive_heading_written_ = true;
          }
          current_link_map->put_line(reader->source_file_name() + " - (" + name + ")");
        }
        std::unique_ptr<TObjInput> input(library->ObjInputClass->create(ctor_objinput_create{}));
        TObjData* member = nullptr;
        const bool read = input->read_object_file(reader, member);
        // The member is fully read by now; the reader must let go of it before the next name can
        // open another one.
        reader->release_file();
        if (!read) {
          // The reader reported what was wrong; a member read only in part
          // is not linked.
          delete member;
          continue;
        }
        if (member == nullptr) continue;
        // The member joins the inputs before its symbols are entered, since ExeSymbols and the
        // symbol lists will point into it. Until this call a failed read has to delete it here.
        take_object_data(member);
        load_object_symbols(member);
      }
      break;
    }
    case lkObject:
      library_object_hook(library->object_item(), library->AsNeeded);
      break;
    case lkGroup: {
      TZETypedObjectList<TStaticLibrary>* members = library->member_libraries();
      int32_t before;
      do {
        // Members of a group may need each other, so they are searched in turn until a pass adds
        // no name. If A needs f from B, and f needs g from A, the first pass adds names and the
        // second finds g. Resolved names stay listed until pack_unresolved_symbols runs after the
        // libraries, so archives can only raise this count.
        before = UnresolvedSymbols.count();
        for (int32_t i = 0; i < members->count(); ++i)
          if (TStaticLibrary* member = members->item_at(i)) load_library(member);
      } while (UnresolvedSymbols.count() != before);
      break;
    }
  }
}

void TExeOutput::load_archive_members(TStaticLibrary* library) { load_library(library); }

// Resolves symbols in a fixed order: objects, libraries, provided symbols, common symbols, then
// the entry symbol and the table tree. Each step sees only what the earlier ones left open, so a
// definition from an input or archive takes precedence over a provided one, and common space is
// allotted last.
void TExeOutput::bind_undefined_symbols(TZETypedObjectList<TStaticLibrary>* libraries) {
  vt_inherits_.release_all();
  vt_entries_.release_all();
  // By index: archive members join the inputs while they are loaded.
  for (std::size_t i = 0; i < ObjDatas.size(); ++i) load_object_symbols(ObjDatas[i].get());
  pack_unresolved_symbols("in objects");

  if (libraries != nullptr)
    for (int32_t i = 0; i < libraries->count(); ++i)
      if (TStaticLibrary* library = libraries->item_at(i)) load_archive_members(library);
  pack_unresolved_symbols("after static libraries");

  for (TObjSymbol* symbol : ProvidedObjSymbols) {
    TExeSymbol* exe_symbol = symbol->exesym;
    // A strong definition from an input wins over the provided one; a common or weak one gives way
    // to it.
    if (exe_symbol == nullptr || exe_symbol->State == symstate_defined) continue;
    exe_symbol->ObjSymbol = symbol;
    symbol->bind = AB_GLOBAL;
    exe_symbol->State = symstate_defined;
  }
  pack_unresolved_symbols("after defining symbols provided by link script");

  bool heading_written = false;
  for (TObjSymbol* symbol : CommonObjSymbols) {
    TExeSymbol* exe_symbol = symbol->exesym;
    if (exe_symbol == nullptr) continue;
    // Either an input defined the name or an earlier common symbol of the same name already got
    // its space in this loop. Only a difference in size is noted; no second space is reserved.
    if (exe_symbol->State == symstate_defined) {
      if (exe_symbol->ObjSymbol->size != symbol->size)
        emit_text(vl_debug, "Size of common symbol " + symbol->name_string() +
                                " is different, expected " + std::to_string(symbol->size) +
                                " got " + std::to_string(exe_symbol->ObjSymbol->size));
      continue;
    }
    if (current_link_map != nullptr && !heading_written) {
      current_link_map->put_common_heading();
      heading_written = true;
    }
    // The exe symbol holds the largest common symbol seen, which need not be the one this loop is
    // at. With sizes 4 and 16, the first of them reserves 16 bytes.
    TObjSymbol* largest = exe_symbol->ObjSymbol;
    const uint32_t size = largest->size;
    InternalData->set_current_section(CommonSection);
    // Aligning comes before defining so that the symbol's offset is the aligned one, and reserving
    // comes after so that the symbol starts at its own space. The alignment is limited to the
    // section's own: 20 bytes ask for 32, but get 16 in a section aligned to 16.
    InternalData->align_current_section(std::min(alignment_for_size(size), CommonSection->SecAlign));
    TObjSymbol* defined = InternalData->define_symbol(symbol->name_string(), AB_GLOBAL, AT_DATA);
    defined->size = size;
    InternalData->reserve(size);
    if (current_link_map != nullptr) current_link_map->put_common_symbol(largest);
    defined->exesym = exe_symbol;
    exe_symbol->ObjSymbol = defined;
    exe_symbol->State = symstate_defined;
  }
  pack_unresolved_symbols("after defining COMMON symbols");

  if (!EntryName.empty()) {
    if (TExeSymbol* entry = ExeSymbols.lookup(EntryName)) {
      // Taken after all definitions are settled. The name may be known yet still undefined; the
      // symbol then has no section, which drop_unreachable_sections checks for.
      EntrySymbol = entry->ObjSymbol;
      if (current_link_map != nullptr) {
        current_link_map->put_line("");
        current_link_map->put_line("Entry symbol " + EntryName);
      }
    } else {
      emit_text(vl_error, "Entrypoint " + EntryName + " not defined");
    }
  }

  if (link_switch_on(cs_link_opt_vtable)) build_vtable_tree(vt_inherits_, vt_entries_);
}

void TExeOutput::build_vtable_tree(TZETypedList<TObjSymbol>& inherits,
                                   TZETypedList<TObjSymbol>& entries) {
  auto table_of = [this](TExeSymbol* exe_symbol) {
    // Tables are made on demand because a record may name a parent before the parent's own record
    // is reached. The exe symbol owns the table; ExeVTables and the child lists only point to it.
    if (exe_symbol->VTable == nullptr) {
      exe_symbol->VTable = std::make_unique<TExeVTable>(exe_symbol);
      ExeVTables.append(exe_symbol->VTable.get());
    }
    return exe_symbol->VTable.get();
  };
  for (TObjSymbol* symbol : inherits) {
    const std::string body = vt_record_body(symbol->name_string());
    // Table names hold "$$" themselves: the split is the first one at which
    // both halves name known symbols.
    std::size_t at = body.find("$$");
    if (at == std::string::npos) report_internal_error(ie_vt_inherit_no_separator);
    TExeSymbol* child = nullptr;
    TExeSymbol* parent = nullptr;
    // For "A$$B$$C" this tries child "A" with parent "B$$C" first, then "A$$B" with "C".
    for (std::size_t probe = at; probe != std::string::npos; probe = body.find("$$", probe + 1)) {
      child = ExeSymbols.lookup(std::string_view(body).substr(0, probe));
      parent = ExeSymbols.lookup(std::string_view(body).substr(probe + 2));
      if (child != nullptr && parent != nullptr) break;
    }
    if (child == nullptr || parent == nullptr) report_internal_error(ie_vt_inherit_unknown_table);
    TExeVTable* child_table = table_of(child);
    TExeVTable* parent_table = table_of(parent);
    child_table->set_size(child->ObjSymbol->size);
    // A root table names itself as parent. It must not become its own child, or
    // mark_vtable_entry_used would recurse without end.
    if (child_table != parent_table) parent_table->add_child(child_table);
  }
  // Runs after all inherit records, because set_size requires a table that has no entries yet.
  for (TObjSymbol* symbol : entries) {
    const std::string body = vt_record_body(symbol->name_string());
    std::string table_name;
    int32_t index = 0;
    bool bad_index = false;
    if (!split_vt_slot(body, table_name, index, bad_index))
      report_internal_error(bad_index ? ie_vt_entry_bad_index : ie_vt_entry_no_separator);
    TExeSymbol* table = ExeSymbols.lookup(table_name);
    if (table == nullptr) report_internal_error(ie_vt_entry_unknown_table);
    if (table->VTable == nullptr) report_internal_error(ie_vt_entry_table_undescribed);
    table->VTable->add_entry(index);
  }
}

void TExeOutput::copy_definition(TObjSymbol* symbol) {
  const TObjSymbol* definition = symbol->exesym->ObjSymbol;
  // The symbol that is itself the definition has nothing to copy.
  if (definition == symbol) return;
  symbol->bind = definition->bind;
  symbol->offset = definition->offset;
  symbol->size = definition->size;
  symbol->typ = definition->typ;
  symbol->objsection = definition->objsection;
  symbol->format_ref2 = definition->format_ref2;
}

void TExeOutput::settle_external_references() {
  // Only strongly wanted names are reported; weak references may stay undefined. The input named
  // in the message is that of the reference the exe symbol holds.
  if (!AllowUndefined)
    for (TExeSymbol* exe_symbol : UnresolvedSymbols) {
      if (exe_symbol == nullptr || exe_symbol->State != symstate_undefined) continue;
      const TObjData* owner =
          exe_symbol->ObjSymbol != nullptr ? exe_symbol->ObjSymbol->owner_data() : nullptr;
      if (owner != nullptr)
        emit_message_2args(msg_exec_undefined_symbol_first_seen_in, exe_symbol->name_string(),
                           owner->Name);
      else
        emit_message_1arg(msg_exec_undefined_symbol, exe_symbol->name_string());
    }

  for (TObjSymbol* symbol : CommonObjSymbols) {
    if (symbol->bind != AB_COMMON) report_internal_error(ie_link_common_not_common);
    // Common symbols take the place of the definition but keep their bind, so follow_relocation
    // still goes through the exe symbol for them.
    const TObjSymbol* definition = symbol->exesym->ObjSymbol;
    symbol->objsection = definition->objsection;
    symbol->offset = definition->offset;
    symbol->typ = definition->typ;
  }

  for (int32_t i = 0; i < ExternalObjSymbols.count(); ++i) {
    TObjSymbol* symbol = ExternalObjSymbols.item_at(i);
    // Has to be checked before copy_definition, which overwrites the bind with that of the
    // definition.
    if (symbol->bind != AB_EXTERNAL && symbol->bind != AB_WEAK_EXTERNAL)
      report_internal_error(ie_link_external_not_external);
    copy_definition(symbol);
    // Indirect functions are gathered in IndirectObjSymbols and also stay in the external list.
    // Other references leave it once they have a section, so what remains besides is undefined.
    if (symbol->typ == AT_GNU_IFUNC)
      IndirectObjSymbols.append(symbol);
    else if (symbol->objsection != nullptr)
      ExternalObjSymbols.store_at(i, nullptr);
  }
  CommonObjSymbols.release_all();
  ExternalObjSymbols.drop_nils();
}

// ---------------------------------------------------------------------------
// Section garbage collection

void TExeOutput::add_to_gc_work_list(TObjSection* section) {
  // Marked when queued and not when processed, so a section reached again while it waits is not
  // queued twice, and sections that refer to each other in a circle do not loop.
  section->Used = true;
  gc_work_list_.append(section);
}

// Marks from the roots, which are the kept sections and the entry symbol's section, and then
// removes what was not reached. Needs resolved symbols and filled exe sections. The Used flags
// stay behind and are read by drop_symbols_of_removed_sections.
void TExeOutput::drop_unreachable_sections() {
  if (current_link_map != nullptr) current_link_map->put_heading("Removing unreferenced sections");
  gc_work_list_.release_all();
  for (const std::unique_ptr<TObjData>& data : ObjDatas) {
    TZETypedHashObjectList<TObjSection>& sections = *data->Sections;
    for (int32_t i = 0; i < sections.count(); ++i) {
      TObjSection* section = sections.item_at(static_cast<uint64_t>(i));
      if (section == nullptr) continue;
      section->Used = false;
      if (section->Options.contains(oso_debug)) {
        // Debug sections stay but are not queued, so that their references do not hold code or
        // data in the output.
        section->Used = true;
      } else if (section->Options.contains(oso_keep)) {
        add_to_gc_work_list(section);
        // Its references are followed, but it stays only when something
        // refers to it.
        if (section->name_string() == ".zek.n_links") section->Used = false;
      }
    }
  }
  if (EntrySymbol != nullptr && EntrySymbol->objsection != nullptr)
    add_to_gc_work_list(EntrySymbol->objsection);
  do {
    process_gc_work_list();
    // May queue further sections, whose own references must be followed in turn; the loop ends
    // when it adds none.
    keep_extra_sections(gc_work_list_);
  } while (gc_work_list_.count() > 0);

  for (int32_t i = 0; i < ExeSections.count(); ++i) {
    TExeSection* exe_section = ExeSections.item_at(static_cast<uint64_t>(i));
    if (exe_section == nullptr) continue;
    for (int32_t j = 0; j < exe_section->ObjSections.count(); ++j) {
      TObjSection* section = exe_section->ObjSections.item_at(j);
      if (section->Used) continue;
      if (current_link_map != nullptr) current_link_map->put_line("Removing " + section->full_name());
      section->release_data();
      // Set to null and dropped after the loop, since removing entries here would shift the
      // indexes.
      exe_section->ObjSections.store_at(j, nullptr);
    }
    exe_section->ObjSections.drop_nils();
  }
}

void TExeOutput::process_gc_work_list() {
  const bool opt_vtable = link_switch_on(cs_link_opt_vtable);
  while (gc_work_list_.count() > 0) {
    // Taking sections from the end of a list replaces recursion along the references, so long
    // chains do not use up the stack.
    TObjSection* section = gc_work_list_.last_item();
    gc_work_list_.delete_at(gc_work_list_.count() - 1);
    // A section of an input that no statement of the link script takes
    // (a foreign or damaged object's own section name) cannot be laid out.
    if (section->OwnerExeSection == nullptr) {
      emit_message_1arg(msg_exec_section_not_placed_by_link_script, section->full_name());
      continue;
    }
    const int32_t reloc_count = section->Relocations != nullptr ? section->Relocations->count() : 0;
    if (current_link_map != nullptr)
      current_link_map->put_line("Keeping " + section->full_name() + " " +
                                 std::to_string(reloc_count) + " references");
    for (int32_t i = 0; i < reloc_count; ++i)
      if (TObjRelocation* reloc = section->Relocations->item_at(i)) follow_relocation(reloc);
    if (!opt_vtable) continue;
    // A kept section that calls through a table slot makes that slot used. This is what brings
    // back the relocations that add_entry neutralised.
    for (TObjSymbol* ref : section->VtableRefs) {
      std::string table_name;
      int32_t index = 0;
      bool bad_index = false;
      if (!split_vt_slot(vt_record_body(ref->name_string()), table_name, index, bad_index))
        report_internal_error(bad_index ? ie_vt_ref_bad_index : ie_vt_ref_no_separator);
      TExeSymbol* table = ExeSymbols.lookup(table_name);
      if (table == nullptr) report_internal_error(ie_vt_ref_unknown_table);
      if (table->VTable == nullptr) report_internal_error(ie_vt_ref_undescribed_table);
      mark_vtable_entry_used(table->VTable.get(), index);
    }
  }
}

void TExeOutput::follow_relocation(TObjRelocation* reloc) {
  // A slot nobody has used yet must not keep its method.
  if ((reloc->flags & rf_vtable_slot) != 0) return;
  TObjSection* target = nullptr;
  TObjSymbol* symbol = reloc->symbol;
  if (symbol != nullptr) {
    if (symbol->bind != AB_LOCAL) {
      if (symbol->exesym == nullptr) report_internal_error(ie_gc_symbol_not_entered);
      symbol->exesym->Used = true;
      // The exe symbol leads to the definition that won, which may lie in another input than the
      // symbol the relocation names.
      symbol = symbol->exesym->ObjSymbol;
    }
    // An undefined symbol or one without a section has nothing to keep.
    if (symbol->objsection == nullptr) return;
    target = symbol->objsection;
  } else {
    target = reloc->objsection;
  }
  // Only a relocation to a group or a type index may do without a target section.
  if (target == nullptr && reloc->group == nullptr && reloc->ftype != RELOC_TYPE_INDEX_LEB)
    report_internal_error(ie_gc_reloc_without_target);
  if (current_link_map != nullptr) {
    if (symbol != nullptr && symbol->typ != AT_SECTION)
      current_link_map->put_line("  References  " + symbol->name_string() + " in " +
                                 target->full_name());
    else if (target != nullptr)
      current_link_map->put_line("  References " + target->full_name());
    else if (reloc->group != nullptr)
      current_link_map->put_line("  References " + reloc->group->name_string());
    else if (reloc->ftype != RELOC_TYPE_INDEX_LEB)
      report_internal_error(ie_gc_map_reloc_without_target);
  }
  if (target != nullptr && !target->Used) add_to_gc_work_list(target);
}

// A call through a table may reach the override in any descendant, so the slot is enabled in the
// whole subtree, even where the parent's slot was enabled before.
void TExeOutput::mark_vtable_entry_used(TExeVTable* table, int32_t index) {
  TObjRelocation* reloc = table->enable_entry(index);
  if (reloc != nullptr) {
    const TObjSymbol* definition = table->ExeSym->ObjSymbol;
    // If the table's section is not kept yet, nothing is followed now. The relocation has its old
    // flags back, so it is followed like others if that section is processed later.
    if (definition->objsection != nullptr && definition->objsection->Used)
      follow_relocation(reloc);
  }
  for (TExeVTable* child : table->Children) mark_vtable_entry_used(child, index);
}

void TExeOutput::disable_empty_sections() {
  // Debug sections are disabled when stripping, unless they go to a separate file and are still
  // needed for it.
  const bool stripping = link_switch_on(cs_link_strip) && !link_switch_on(cs_link_separate_dbg_file);
  for (int32_t i = 0; i < ExeSections.count(); ++i) {
    TExeSection* section = ExeSections.item_at(static_cast<uint64_t>(i));
    if (section == nullptr) continue;
    bool disable;
    if (!section->Options.contains(oso_keep) &&
        (section->ObjSections.count() == 0 ||
         (section->Options.contains(oso_debug) && stripping))) {
      disable = true;
    } else {
      // A section is empty when all its object sections have size 0. This is also tested for
      // sections with oso_keep, which are spared only the test above.
      disable = true;
      for (TObjSection* object_section : section->ObjSections)
        if (object_section->Size != 0) {
          disable = false;
          break;
        }
    }
    if (!disable) continue;
    emit_text(vl_debug, "Disabling empty section " + section->name_string());
    section->Disabled = true;
  }
}

// Must run after drop_unreachable_sections, whose Used flags decide what goes. All pointers to the
// dropped exe symbols are cleared first and the symbols are removed last.
void TExeOutput::drop_symbols_of_removed_sections() {
  std::vector<TExeSymbol*> dropped;
  for (int32_t i = 0; i < ExeSymbols.count(); ++i) {
    TExeSymbol* exe_symbol = ExeSymbols.item_at(static_cast<uint64_t>(i));
    if (exe_symbol == nullptr || exe_symbol->ObjSymbol == nullptr) continue;
    const TObjSection* section = exe_symbol->ObjSymbol->objsection;
    if (section != nullptr && !section->Used) dropped.push_back(exe_symbol);
  }
  if (dropped.empty()) return;
  // Nothing may keep pointing at a freed exe symbol or its table.
  std::sort(dropped.begin(), dropped.end());
  auto is_dropped = [&](const TExeSymbol* s) {
    return s != nullptr && std::binary_search(dropped.begin(), dropped.end(), s);
  };
  for (const std::unique_ptr<TObjData>& data : ObjDatas) {
    TObjSymbolList& symbols = *data->Symbols;
    for (int32_t i = 0; i < symbols.count(); ++i) {
      TObjSymbol* symbol = symbols.item_at(static_cast<uint64_t>(i));
      if (symbol != nullptr && is_dropped(symbol->exesym)) symbol->exesym = nullptr;
    }
  }
  for (int32_t i = 0; i < UnresolvedSymbols.count(); ++i)
    if (is_dropped(UnresolvedSymbols.item_at(i))) UnresolvedSymbols.store_at(i, nullptr);
  UnresolvedSymbols.drop_nils();
  for (TExeSymbol* exe_symbol : dropped) {
    if (exe_symbol->VTable != nullptr) {
      TExeVTable* table = exe_symbol->VTable.get();
      ExeVTables.remove_first(table);
      // Parents may still list the table as a child. It is unlinked while it exists, because it
      // goes away together with the exe symbol that owns it.
      for (TExeVTable* other : ExeVTables) other->Children.remove_first(table);
    }
    ExeSymbols.remove_first(exe_symbol);
  }
}

// ---------------------------------------------------------------------------
// The memory map

int TExeOutput::compare_symbol_addresses(const TObjSymbol* a, const TObjSymbol* b) {
  const uint64_t first = a->address();
  const uint64_t second = b->address();
  // The 64-bit addresses are compared and not subtracted, as a difference could lose its sign when
  // narrowed to int.
  if (first > second) return 1;
  if (first < second) return -1;
  return 0;
}

// Walks the sections and the symbols sorted by address side by side with one position that never
// goes back. This relies on addresses having been assigned and on sections coming in ascending
// order.
void TExeOutput::list_memory_layout() {
  texemap* map = current_link_map;
  if (map == nullptr) return;
  std::vector<TObjSymbol*> symbols;
  for (int32_t i = 0; i < ExeSymbols.count(); ++i) {
    TExeSymbol* exe_symbol = ExeSymbols.item_at(static_cast<uint64_t>(i));
    if (exe_symbol != nullptr && exe_symbol->ObjSymbol != nullptr)
      symbols.push_back(exe_symbol->ObjSymbol);
  }
  std::sort(symbols.begin(), symbols.end(), [](const TObjSymbol* a, const TObjSymbol* b) {
    return compare_symbol_addresses(a, b) < 0;
  });
  map->put_memory_map_heading(ImageBase);
  std::size_t position = 0;
  for (int32_t i = 0; i < ExeSections.count(); ++i) {
    TExeSection* exe_section = ExeSections.item_at(static_cast<uint64_t>(i));
    if (exe_section == nullptr) continue;
    map->put_exe_section(exe_section);
    for (TObjSection* section : exe_section->ObjSections) {
      map->put_object_section(section);
      while (position < symbols.size() && symbols[position]->address() < section->MemPos)
        ++position;
      while (position < symbols.size()) {
        TObjSymbol* symbol = symbols[position];
        const uint64_t address = symbol->address();
        // The end address itself is included, so a symbol that marks the end of its section is
        // listed there: with MemPos 4096 and Size 32, address 4128 still qualifies.
        if (address > section->MemPos + section->Size) break;
        if (symbol->objsection == section) {
          map->put_symbol(symbol);
          ++position;
          continue;
        }
        // At a border, symbols of two sections can share an address in either order. One that
        // belongs to this section is swapped forward and printed; if there is none, the position
        // stays put for the next section.
        std::size_t other = position + 1;
        while (other < symbols.size() && symbols[other]->address() == address &&
               symbols[other]->objsection != section)
          ++other;
        if (other >= symbols.size() || symbols[other]->address() != address) break;
        std::swap(symbols[position], symbols[other]);
        map->put_symbol(symbols[position]);
        ++position;
      }
    }
  }
}
