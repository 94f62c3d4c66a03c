/*
 * Implements doubly linked lists whose items carry their own links, with a string list and a
 * source-position item on top. Insertions, whether of one item, a whole moved list or a copy, all
 * end in link_chain, which joins a chain between two neighbours and updates the head, tail and
 * count. Single items leave through unlink_item, and the string list frees an item only after
 * that. Linking transfers ownership to the list, so an item must be in one list at a time.
 */
#include "base/clinkedlists.h"

// ---------------------------------------------------------------------------
// TLinkedListItem

TLinkedListItem* TLinkedListItem::make_copy() const { return new TLinkedListItem(*this); }

// ---------------------------------------------------------------------------
// TLinkedList

TLinkedList::~TLinkedList() {
  if (!items_outlive_list) free_all_items();
}

// The chain must already be linked from f to l, hold exactly n items, and go between adjacent
// neighbours; none of this is checked. A nil neighbour marks an end of the list, so first or last
// moves instead.
void TLinkedList::link_chain(TLinkedListItem* f, TLinkedListItem* l, int32_t n,
                             TLinkedListItem* prev, TLinkedListItem* nxt) {
  f->previous = prev;
  l->next = nxt;
  if (prev)
    prev->next = f;
  else
    first = f;
  if (nxt)
    nxt->previous = l;
  else
    last = l;
  count += n;
}

void TLinkedList::prepend_item(TLinkedListItem* item) { link_chain(item, item, 1, nullptr, first); }

void TLinkedList::append_item(TLinkedListItem* item) { link_chain(item, item, 1, last, nullptr); }

void TLinkedList::insert_item_before(TLinkedListItem* item, TLinkedListItem* location) {
  if (!location) {
    prepend_item(item);
    return;
  }
  link_chain(item, item, 1, location->previous, location);
}

void TLinkedList::insert_item_after(TLinkedListItem* item, TLinkedListItem* location) {
  if (!location) {
    prepend_item(item);
    return;
  }
  link_chain(item, item, 1, location, location->next);
}

// The item must belong to this list: a missing neighbour is taken to mean that it is this list's
// head or tail.
void TLinkedList::unlink_item(TLinkedListItem* item) {
  if (!item) return;
  if (item->previous)
    item->previous->next = item->next;
  else
    first = item->next;
  if (item->next)
    item->next->previous = item->previous;
  else
    last = item->previous;
  item->previous = nullptr;
  item->next = nullptr;
  --count;
}

// On an empty list, unlink_item ignores the nil item and nil is returned. Otherwise the caller
// owns the result.
TLinkedListItem* TLinkedList::take_first() {
  TLinkedListItem* item = first;
  unlink_item(item);
  return item;
}

TLinkedListItem* TLinkedList::take_last() {
  TLinkedListItem* item = last;
  unlink_item(item);
  return item;
}

void TLinkedList::free_all_items() {
  TLinkedListItem* item = first;
  // Empty the list first, so that an item's destructor never sees it half
  // freed.
  first = nullptr;
  last = nullptr;
  count = 0;
  while (item) {
    // Read the link before the delete destroys it.
    TLinkedListItem* following = item->next;
    delete item;
    item = following;
  }
}

void TLinkedList::forget_items() {
  first = nullptr;
  last = nullptr;
  count = 0;
}

void TLinkedList::take_all_from(TLinkedList& other, TLinkedListItem* prev, TLinkedListItem* nxt) {
  // Moving a list into itself would tie its ends into a ring and then clear it. An empty list has
  // no ends for link_chain to write through.
  if (&other == this || !other.first) return;
  link_chain(other.first, other.last, other.count, prev, nxt);
  // The items belong to this list now; keeping them in the other list too would free them twice.
  other.first = nullptr;
  other.last = nullptr;
  other.count = 0;
}

void TLinkedList::prepend_list(TLinkedList& other) { take_all_from(other, nullptr, first); }

void TLinkedList::append_list(TLinkedList& other) { take_all_from(other, last, nullptr); }

void TLinkedList::insert_list_before(TLinkedListItem* location, TLinkedList& other) {
  if (!location)
    prepend_list(other);
  else
    take_all_from(other, location->previous, location);
}

void TLinkedList::insert_list_after(TLinkedListItem* location, TLinkedList& other) {
  if (!location)
    prepend_list(other);
  else
    take_all_from(other, location, location->next);
}

void TLinkedList::prepend_list_copy(const TLinkedList& other) {
  // Walk from the tail and prepend, so that the copies keep their order.  The
  // walk stops at this list's original head, so that copying a list into
  // itself copies each item once.
  TLinkedListItem* head = first;
  for (TLinkedListItem* item = other.last; item;) {
    // Copying A B into itself puts B' before A, so A's previous link now leads to a copy. Stopping
    // at A gives A' B' A B.
    TLinkedListItem* preceding = item == head ? nullptr : item->previous;
    if (TLinkedListItem* copy = item->make_copy()) link_chain(copy, copy, 1, nullptr, first);
    item = preceding;
  }
}

void TLinkedList::append_list_copy(const TLinkedList& other) {
  TLinkedListItem* tail = last;
  for (TLinkedListItem* item = other.first; item;) {
    // The old tail's next link leads to the first copy by now when the list is appended to itself,
    // so the walk ends there.
    TLinkedListItem* following = item == tail ? nullptr : item->next;
    if (TLinkedListItem* copy = item->make_copy()) link_chain(copy, copy, 1, last, nullptr);
    item = following;
  }
}

// ---------------------------------------------------------------------------
// TCmdStrListItem and TCmdStrList

TLinkedListItem* TCmdStrListItem::make_copy() const { return new TCmdStrListItem(*this); }

void TCmdStrList::prepend_string(std::string_view s) {
  // The linear search runs only when duplicates are refused.
  if (s.empty() || (!allow_duplicates && locate_string(s))) return;
  prepend_item(new TCmdStrListItem(std::string(s)));
}

void TCmdStrList::append_string(std::string_view s) {
  if (s.empty() || (!allow_duplicates && locate_string(s))) return;
  append_item(new TCmdStrListItem(std::string(s)));
}

void TCmdStrList::remove_string(std::string_view s) {
  TCmdStrListItem* item = locate_string(s);
  if (!item) return;
  unlink_item(item);
  delete item;
}

std::string TCmdStrList::take_first_string() {
  // The cast relies on the list holding nothing but string items, though the inherited insert
  // methods accept any item.
  auto* item = static_cast<TCmdStrListItem*>(take_first());
  if (!item) return std::string();
  std::string s = std::move(item->str);
  delete item;
  return s;
}

std::string TCmdStrList::take_last_string() {
  auto* item = static_cast<TCmdStrListItem*>(take_last());
  if (!item) return std::string();
  std::string s = std::move(item->str);
  delete item;
  return s;
}

TCmdStrListItem* TCmdStrList::locate_string(std::string_view s) const {
  if (s.empty()) return nullptr;
  for (TLinkedListItem* item = first; item; item = item->next) {
    auto* str_item = static_cast<TCmdStrListItem*>(item);
    if (str_item->str == s) return str_item;
  }
  return nullptr;
}

// Only ASCII letters fold; every other byte must match exactly.
static inline unsigned char ascii_upper(unsigned char c) {
  // For example, 'a' (97) becomes 65, which is 'A'.
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

static bool equal_any_case(std::string_view a, std::string_view b) {
  // Equal lengths also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(static_cast<unsigned char>(a[i])) != ascii_upper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

TCmdStrListItem* TCmdStrList::locate_string_any_case(std::string_view s) const {
  if (s.empty()) return nullptr;
  for (TLinkedListItem* item = first; item; item = item->next) {
    auto* str_item = static_cast<TCmdStrListItem*>(item);
    if (equal_any_case(str_item->str, s)) return str_item;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// TrefItem

TLinkedListItem* TrefItem::make_copy() const { return new TrefItem(*this); }

// Builds from the position alone, so the links start out nil, whereas make_copy carries them over.
TrefItem* TrefItem::duplicate() const { return new TrefItem(position); }
