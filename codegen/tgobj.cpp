/*
 * Hands out and takes back stack space for temporaries within one routine's frame. Each piece is
 * an item in temp_list, which owns it and runs from the highest position to the lowest; free_list
 * threads through the same items for reuse. The reserve functions settle the alignment and end in
 * claim_frame_space, which reuses or splits a free item or extends the area at last_temp. The
 * give-back functions differ in which kinds they release and end in return_frame_space, which
 * merges neighbours. Both append notes to the code list. References carry the temp's position,
 * which is the key for each later lookup.
 */
#include "codegen/tgobj.h"

#include <cstdlib>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "symbols/symbase.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"

// Indexed by ttemptype, so the entries must keep the enum's order. tt_none marks a kind that
// cannot be requested; the others give the kind a temp takes on release, which is also the kind a
// new request searches for.
const ttemptype temp_free_kind[tt_freeregallocator + 1] = {
    tt_none,  // tt_none
    tt_none,  // tt_free
    tt_free,  // tt_normal
    tt_free,  // tt_persistent
    tt_freenoreuse,       // tt_noreuse
    tt_none,              // tt_freenoreuse
    tt_freeregallocator,  // tt_regallocator
    tt_none,              // tt_freeregallocator
};

const TClassOf<ttgobj, ttgobjclass> ttgobj_class;
const ttgobjclass* temp_generator_class = &ttgobj_class;
// Must be set before release_location_temp meets a reference location, since it is used there
// without a null check.
ttgobj* current_temp_generator = nullptr;

namespace {

bool is_aligned(int32_t value, int32_t alignment) {
  return align_int32(value, alignment) == value;
}

uint32_t magnitude(int64_t value) { return static_cast<uint32_t>(std::llabs(value)); }

bool is_free_kind(ttemptype kind) {
  return kind == tt_free || kind == tt_freenoreuse || kind == tt_freeregallocator;
}

}  // namespace

ttgobj::ttgobj(ctor_tg_create) {}

ttgobj::~ttgobj() { reset_temps(); }

// Also finds items that are free, so callers that need a live temp check the kind themselves.
ttempitem* ttgobj::temp_at(int32_t position) const {
  for (ttempitem* item = temp_list; item != nullptr; item = item->next)
    if (item->position == position) return item;
  return nullptr;
}

void ttgobj::claim_frame_space(TAsmList* list, int32_t size, int32_t alignment, ttemptype kind,
                               tdef* def, bool keeps_def, treference& reference) {
  // Done for reused temps too, as the frame must honour the strictest alignment requested.
  current_procinfo->raise_max_alignment(alignment);
  if (size == 0) size = 4;
  const ttemptype free_kind = temp_free_kind[kind];
  if (free_kind == tt_none) report_internal_error(ie_temp_kind_not_requestable);
  if (size > max_temp_area_end) {
    emit_message_guarded(msg_cg_local_variables_size_exceeds_supported_limit);
    size = 0;
  }
  size = align_int32(size, alignment);
  const uint32_t limit = static_cast<uint32_t>(active_settings.align_info.local_align_max);

  // The best free temp: an exact fit at once, else the candidate whose
  // remaining piece leaves the better-aligned position.
  ttempitem* best = nullptr;
  ttempitem* best_previous = nullptr;
  bool best_from_end = false;
  // A tt_noreuse request skips the search and gets fresh space. Once released it becomes
  // tt_freenoreuse, which no request looks for, so its space is not shared in either direction.
  if (free_list != nullptr && kind != tt_noreuse) {
    ttempitem* previous = nullptr;
    for (ttempitem* h = free_list; h != nullptr; previous = h, h = h->next_free) {
      // A temp that keeps its def is reused only for the same def, and typed and untyped temps
      // never swap places.
      if (h->kind != free_kind || h->keeps_def != keeps_def || (keeps_def && h->def != def) ||
          h->size < size)
        continue;
      // Alignment is judged on the biased position. The request can sit at either end of the free
      // temp: with bias 0, position 16 and size 24, a request for 8 could start at p = 16 or at e
      // = 16 + 24 - 8 = 32.
      const int32_t p = h->position + alignment_bias;
      const int64_t e = static_cast<int64_t>(p) + h->size - size;
      bool from_start = is_aligned(p, alignment);
      bool from_end = is_aligned(static_cast<int32_t>(e), alignment);
      if (!from_start && !from_end) continue;
      if (h->size == size) {
        best = h;
        best_previous = previous;
        best_from_end = false;
        break;
      }
      const int64_t start_end = static_cast<int64_t>(p) + size;
      if (best != nullptr) {
        from_end = from_end && best_from_end &&
                   low_bits_less(magnitude(static_cast<int64_t>(best->position) + h->size - size),
                                 magnitude(e), limit);
        from_start = from_start &&
                     low_bits_less(magnitude(start_end),
                                   magnitude(static_cast<int64_t>(best->position) + size), limit);
      }
      // When both ends would do, only one flag may survive, because best_from_end alone decides
      // how the split is done.
      if (from_end && from_start) {
        if (low_bits_less(magnitude(e), magnitude(start_end), limit))
          from_start = false;
        else
          from_end = false;
      }
      if (from_end || from_start) {
        best = h;
        best_previous = previous;
        best_from_end = from_end;
      }
    }
  }

  ttempitem* temp = nullptr;
  if (best != nullptr) {
    if (best->size == size) {
      (best_previous != nullptr ? best_previous->next_free : free_list) = best->next_free;
      temp = best;
    } else {
      // The copy also takes over next_free, which lets it replace best in the free list below. It
      // goes after best in temp_list, so it must always be the part at the lower position.
      auto* piece = new ttempitem(*best);
      piece->next = best->next;
      best->next = piece;
      ttempitem* rest = nullptr;
      // Taking 8 bytes from the start of a temp at 16 with size 24 gives the request 16 and leaves
      // best, still in the free list, at 24 with size 16.
      if (!best_from_end) {
        temp = piece;
        rest = best;
        best->position += size;
      } else {
        // Taking them from the end moves best up to 16 + 24 - 8 = 32 for the request; the piece
        // stays at 16 with size 16 and takes best's link in the free list.
        temp = best;
        rest = piece;
        best->position += best->size - size;
        (best_previous != nullptr ? best_previous->next_free : free_list) = piece;
      }
      temp->keeps_def = keeps_def;
      temp->size = size;
      temp->next_free = nullptr;
      rest->size -= size;
    }
    temp->kind = kind;
    temp->def = def;
    temp->alignment = static_cast<int8_t>(alignment);
    temp->next_free = nullptr;
  } else {
    temp = new ttempitem;
    temp->kind = kind;
    temp->def = def;
    temp->keeps_def = keeps_def;
    temp->alignment = static_cast<int8_t>(alignment);
    // The biased position is what gets aligned. With last_temp 20, bias 8 and alignment 16, 28
    // rounds up to 32 and the temp starts at 24.
    temp->position = align_int32(last_temp + alignment_bias, alignment) - alignment_bias;
    if (static_cast<int64_t>(temp->position) + size > max_temp_area_end) {
      emit_message_guarded(msg_cg_local_variables_size_exceeds_supported_limit);
      size = 0;
    }
    last_temp = temp->position + size;
    temp->size = size;
    // New temps lie above the older ones, so adding at the head keeps the descending order that
    // merging depends on.
    temp->next = temp_list;
    temp_list = temp;
  }
  list->append_item(tai_tempalloc::create_allocation_note(temp->position, temp->size));
  temp_item_reference(temp, reference);
}

// Does nothing for an unknown position, a temp already free or a kind outside `kinds`. The callers
// rely on this to leave longer-lived temps alone.
void ttgobj::return_frame_space(TAsmList* list, int32_t position, const ttemptypeset& kinds) {
  ttempitem* previous = nullptr;
  ttempitem* last_free = nullptr;
  ttempitem* t = temp_list;
  for (; t != nullptr; previous = t, t = t->next) {
    if (t->position == position) break;
    // The nearest tt_free item before t; linking t behind it keeps the free list in the order of
    // temp_list.
    if (t->kind == tt_free) last_free = t;
  }
  if (t == nullptr || is_free_kind(t->kind) || !kinds.contains(t->kind)) return;
  // Must come before the merging, which changes position and size; the note has to match the one
  // from the allocation.
  emit_temp_release_note(list, t);
  t->kind = temp_free_kind[t->kind];

  // Only plain free temps without a def are joined; one with a def stays separate.
  const auto mergeable = [](const ttempitem* a, const ttempitem* b) {
    return a->kind == tt_free && b->kind == tt_free && a->def == nullptr && b->def == nullptr;
  };
  if (last_free == nullptr) {
    t->next_free = free_list;
    free_list = t;
  } else if (previous != nullptr && mergeable(t, previous)) {
    // previous lies above t, so the joined item starts at t: 16..24 and 8..16 become position 8,
    // size 16. t is not in the free list yet, so only temp_list needs relinking.
    previous->size += t->size;
    previous->position = t->position;
    previous->next = t->next;
    delete t;
    // Lets the next step join the lower neighbour as well, so freeing a temp between two free ones
    // leaves a single item.
    t = previous;
  } else {
    t->next_free = last_free->next_free;
    last_free->next_free = t;
  }

  ttempitem* n = t->next;
  if (n != nullptr && mergeable(t, n)) {
    t->size += n->size;
    t->position = n->position;
    // n follows t in the free list as a rule; otherwise it is unlinked
    // where it is, so that no free entry is left pointing at it.
    if (t->next_free == n) {
      t->next_free = n->next_free;
    } else {
      ttempitem** link = &free_list;
      while (*link != nullptr && *link != n) link = &(*link)->next_free;
      if (*link == n) *link = n->next_free;
    }
    t->next = n->next;
    delete n;
  }
}

void ttgobj::emit_temp_release_note(TAsmList* list, const ttempitem* item) {
  list->append_item(tai_tempalloc::create_release_note(item->position, item->size));
}

// The position must lie on the side `direction` points to, and an odd one moves one further that
// way: with direction 1, 5 becomes 6. Existing items are untouched; reset_temps drops those.
void ttgobj::start_temps_at(int32_t position) {
  if (direction * position < 0) report_internal_error(ie_temps_start_negative);
  if ((position & 1) != 0) position += direction;
  first_temp = position;
  last_temp = position;
}

void ttgobj::set_alignment_bias(int8_t bias) { alignment_bias = direction * bias; }

// Takes only the alignment from def and does not record it, so the freed temp can be merged.
void ttgobj::reserve_temp(TAsmList* list, tdef* def, int32_t size, ttemptype kind,
                          treference& reference) {
  reserve_temp_of_size(list, size, def->natural_alignment(), kind, reference);
}

void ttgobj::reserve_typed_temp(TAsmList* list, tdef* def, ttemptype kind,
                                treference& reference) {
  reserve_aligned_temp(list, static_cast<int32_t>(def->byte_size()), def->natural_alignment(),
                       kind, def, true, reference);
}

void ttgobj::give_back_temp(TAsmList* list, const treference& reference) {
  return_frame_space(list, reference.temp_position.position,
                     ttemptypeset{tt_normal, tt_persistent, tt_noreuse, tt_regallocator});
}

// The position is stored twice: as the offset from the frame pointer and as temp_position, which
// the lookups use.
void ttgobj::temp_item_reference(const ttempitem* item, treference& reference) {
  clear_reference_to_base(reference, current_procinfo->frame_pointer, item->position,
                          treftemppos{item->position}, item->alignment, tvolatilityset{});
}

bool ttgobj::reference_is_temp(const treference& reference) {
  return reference.temp_position.position != no_temp_position;
}

// Releases only tt_normal temps, so it may be called for references to variables or persistent
// temps without ending their life.
void ttgobj::give_back_if_temp(TAsmList* list, const treference& reference) {
  if (reference_is_temp(reference))
    return_frame_space(list, reference.temp_position.position, ttemptypeset{tt_normal});
}

void ttgobj::reserve_local_variable_temp(TAsmList* list, int32_t size,
                                         int32_t requested_alignment,
                                         int32_t directive_alignment, tdef* def, tsym* sym,
                                         treference& reference) {
  const talignmentinfo& align = active_settings.align_info;
  // The directive only selects the message and does not raise the alignment. With a maximum of 16
  // and both requests at 32, the temp gets 16 and the warning is given.
  const int32_t alignment =
      clamp_alignment(requested_alignment, align.local_align_min, align.local_align_max);
  if (directive_alignment > alignment || requested_alignment > alignment) {
    const std::string name = sym != nullptr ? sym->name_string() : def->qualified_type_name();
    if (directive_alignment > alignment)
      emit_message_guarded_1arg(msg_scan_local_variable_has_align_directive_larger_warning, name);
    else if (align.local_align_max > 1)
      emit_message_guarded_1arg(msg_scan_local_variable_has_align_directive_larger_note, name);
  }
  // def is recorded but not kept, so the space can later serve another variable of a different
  // type.
  claim_frame_space(list, size, alignment, tt_persistent, def, false, reference);
}

void ttgobj::reset_temps() {
  while (temp_list != nullptr) {
    ttempitem* next = temp_list->next;
    delete temp_list;
    temp_list = next;
  }
  free_list = nullptr;
  first_temp = 0;
  last_temp = 0;
  alignment_bias = 0;
}

void ttgobj::reserve_temp_of_size(TAsmList* list, int32_t size, int32_t alignment,
                                  ttemptype kind, treference& reference) {
  reserve_aligned_temp(list, size, alignment, kind, nullptr, false, reference);
}

void ttgobj::reserve_aligned_temp(TAsmList* list, int32_t size, int32_t alignment,
                                  ttemptype kind, tdef* def, bool keeps_def,
                                  treference& reference) {
  const talignmentinfo& align = active_settings.align_info;
  alignment = clamp_alignment(alignment, align.local_align_min, align.local_align_max);
  claim_frame_space(list, size, alignment, kind, def, keeps_def, reference);
}

void ttgobj::reserve_local_variable_temp_for_def(TAsmList* list, int32_t size, tdef* def,
                                                 treference& reference) {
  // Stays 0 for anything but a record with a member table, and 0 cannot trigger the directive
  // warning.
  int32_t directive_alignment = 0;
  if (def->kind == recorddef) {
    const auto* record = static_cast<const tabstractrecorddef*>(def);
    if (record->member_table != nullptr)
      directive_alignment = static_cast<uint8_t>(record->member_table->padding_alignment);
  }
  reserve_local_variable_temp(list, size, def->natural_alignment(), directive_alignment, def,
                              nullptr, reference);
}

void ttgobj::give_back_local_variable_temp(TAsmList* list, const treference& reference) {
  return_frame_space(list, reference.temp_position.position, ttemptypeset{tt_persistent});
}

// The items stay in temp_list, so lookups by position still find them, but the next request finds
// nothing to reuse and extends the area.
void ttgobj::forget_free_temps() { free_list = nullptr; }

int32_t ttgobj::size_of_temp(TAsmList*, const treference& reference) {
  const ttempitem* item = temp_at(reference.temp_position.position);
  return item != nullptr ? item->size : -1;
}

// The kind decides who may release the temp: after a change from tt_normal to tt_persistent,
// give_back_if_temp leaves it alone.
bool ttgobj::change_temp_kind(TAsmList*, const treference& reference, ttemptype new_kind) {
  ttempitem* item = temp_at(reference.temp_position.position);
  if (item == nullptr || item->kind == tt_free) return false;
  item->kind = new_kind;
  return true;
}

// tt_none means that no temp starts at that position; asking about a tt_free one is an internal
// error.
ttemptype ttgobj::kind_of_temp(const treference& reference) {
  const ttempitem* item = temp_at(reference.temp_position.position);
  if (item == nullptr) return tt_none;
  if (item->kind == tt_free) report_internal_error(ie_kind_of_free_temp);
  return item->kind;
}

bool ttgobj::is_exact_temp_reference(const treference& reference) {
  if (reference.temp_position.position == no_temp_position) return false;
  const ttempitem* item = temp_at(reference.temp_position.position);
  if (item == nullptr || item->kind == tt_free) return false;
  // A matching temp_position is not enough: the reference is rebuilt from the item and compared as
  // a whole.
  treference own;
  temp_item_reference(item, own);
  return references_equal(own, reference);
}

void release_location_temp(TAsmList* list, const tlocation& location) {
  if (location.kind == LOC_CREFERENCE || location.kind == LOC_REFERENCE)
    current_temp_generator->give_back_if_temp(list, location.mem_ref);
}
