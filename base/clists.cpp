/*
 * Stores untyped pointers in one malloc'd array and builds on it a list that can own its objects,
 * helpers for lists held in variables, a quote-aware text splitter and a heap-usage probe. The
 * pointer list keeps 0 <= count_ <= capacity_, with slots_ nil while the capacity is 0. Appends
 * and inserts grow it through grow_if_full and resize_storage, which checks the limit. The object
 * list has no storage of its own: it frees objects according to its ownership flag and leaves the
 * slots to the inner list. Index checks come before any change, so a raised EListError leaves the
 * list as it was.
 */
#include "base/clists.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

TZEObject::~TZEObject() = default;

// ---------------------------------------------------------------------------
// TZEList

TZEList::~TZEList() { release_all(); }

void TZEList::raise_list_error(const char* format, int64_t value) {
  std::string text(format);
  std::string::size_type at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
  throw EListError(text);
}

// The lower bound is the current count, so a resize cannot cut off items; it also rejects negative
// values.
void TZEList::resize_storage(int32_t new_capacity) {
  if (new_capacity < count_ || new_capacity > max_list_capacity)
    raise_list_error(list_capacity_error_text, new_capacity);
  if (new_capacity == capacity_) return;
  // Zero is handled apart because realloc with size 0 may return null, which would look like a
  // failed allocation.
  if (new_capacity == 0) {
    std::free(slots_);
    slots_ = nullptr;
  } else {
    // The result goes to a local first: when realloc fails the old block is still valid, and
    // slots_ and capacity_ still describe it.
    void* p = std::realloc(slots_, static_cast<std::size_t>(new_capacity) * sizeof(void*));
    if (p == nullptr) throw std::bad_alloc();
    slots_ = static_cast<void**>(p);
  }
  capacity_ = new_capacity;
}

// Shrinking only lowers the count; the slots behind it keep their old pointers. A later increase
// clears them again, so stale pointers do not reappear as items.
void TZEList::resize_count(int32_t new_count) {
  if (new_count < 0 || new_count > max_list_capacity)
    raise_list_error(list_count_error_text, new_count);
  if (new_count > capacity_) resize_storage(new_count);
  if (new_count > count_)
    std::memset(slots_ + count_, 0, static_cast<std::size_t>(new_count - count_) * sizeof(void*));
  count_ = new_count;
}

void TZEList::grow_if_full() {
  if (count_ < capacity_) return;
  // Steps widen with the size: starting empty, the capacity runs 0, 16, 40, 76, 130, 178. For 40
  // the step is 16 + 40 / 2 = 36.
  int32_t delta = 16;
  if (capacity_ > 127)
    delta += capacity_ / 4;
  else if (capacity_ > 32)
    delta += capacity_ / 2;
  else if (capacity_ >= 8)
    delta += 8;
  resize_storage(capacity_ + delta);
}

void TZEList::release_all() {
  std::free(slots_);
  slots_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

// An index equal to the count is allowed and appends. Growth must come before the move, since it
// can relocate the array and the move needs one free slot at the end.
void TZEList::insert_at(int32_t index, void* item) {
  if (index < 0 || index > count_) raise_list_error(list_index_error_text, index);
  if (count_ == capacity_) grow_if_full();
  if (index < count_)
    std::memmove(slots_ + index + 1, slots_ + index,
                 static_cast<std::size_t>(count_ - index) * sizeof(void*));
  slots_[index] = item;
  ++count_;
}

void TZEList::delete_at(int32_t index) {
  // The unsigned comparison catches both ends at once: -1 becomes 4294967295, which is never below
  // the count.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count_))
    raise_list_error(list_index_error_text, index);
  // With the count already lowered, count_ - index is the number of items behind the gap: deleting
  // index 1 of 5 moves 4 - 1 = 3 pointers.
  --count_;
  if (index < count_)
    std::memmove(slots_ + index, slots_ + index + 1,
                 static_cast<std::size_t>(count_ - index) * sizeof(void*));
  // The only place where the storage shrinks.
  if (capacity_ > 256 && count_ < capacity_ / 4) {
    // Halving at under a quarter full leaves spare room, so alternating appends and deletes do not
    // reallocate each time. With capacity 400, the deletion that brings the count to 99 cuts it to
    // 200.
    int32_t new_capacity = capacity_ / 2;
    void* p = std::realloc(slots_, static_cast<std::size_t>(new_capacity) * sizeof(void*));
    if (p == nullptr) throw std::bad_alloc();
    slots_ = static_cast<void**>(p);
    capacity_ = new_capacity;
  }
}

// A nil argument matches the first nil slot and deletes it, yet the result is nil just as when
// nothing was found.
void* TZEList::take_out(void* item) {
  int32_t i = position_of(item);
  if (i < 0) return nullptr;
  slots_[i] = nullptr;
  delete_at(i);
  return item;
}

int32_t TZEList::remove_first(void* item) {
  int32_t i = position_of(item);
  if (i >= 0) delete_at(i);
  return i;
}

int32_t TZEList::position_of(const void* item) const {
  for (int32_t i = 0; i < count_; ++i)
    if (slots_[i] == item) return i;
  return -1;
}

int32_t TZEList::position_of_in_direction(const void* item, TDirection direction) const {
  if (direction == FromBeginning) return position_of(item);
  for (int32_t i = count_ - 1; i >= 0; --i)
    if (slots_[i] == item) return i;
  return -1;
}

void TZEList::swap_items(int32_t index1, int32_t index2) {
  if (static_cast<uint32_t>(index1) >= static_cast<uint32_t>(count_))
    raise_list_error(list_index_error_text, index1);
  // Both indexes are checked before the first write, so a bad second one leaves the order
  // untouched.
  if (static_cast<uint32_t>(index2) >= static_cast<uint32_t>(count_))
    raise_list_error(list_index_error_text, index2);
  void* t = slots_[index1];
  slots_[index1] = slots_[index2];
  slots_[index2] = t;
}

void TZEList::move_item(int32_t from, int32_t to) {
  if (static_cast<uint32_t>(from) >= static_cast<uint32_t>(count_))
    raise_list_error(list_index_error_text, from);
  // The target is an index of the list after the removal; checking it first
  // keeps the item from being lost when it is out of range.
  if (to < 0 || to > count_ - 1) raise_list_error(list_index_error_text, to);
  // Moving 0 to 2 in A B C D first gives B C D, then B C A D.
  void* item = slots_[from];
  delete_at(from);
  insert_at(to, item);
}

void TZEList::drop_nils() {
  // kept never runs ahead of i, so compacting in place overwrites only slots already read.
  int32_t kept = 0;
  for (int32_t i = 0; i < count_; ++i)
    if (slots_[i] != nullptr) slots_[kept++] = slots_[i];
  count_ = kept;
}

// Quick sort over l..r; the compare function always gets the pivot first.
static void quick_sort(void** items, int32_t l, int32_t r, TListSortCompare compare) {
  // The scans have no bounds checks; they stop at the pivot or at items already swapped, so
  // compare must be consistent and return 0 for an item against itself. Equal items may change
  // their order.
  int32_t i, j;
  do {
    i = l;
    j = r;
    int32_t p = (l + r) / 2;
    do {
      void* pivot = items[p];
      while (compare(pivot, items[i]) > 0) ++i;
      while (compare(pivot, items[j]) < 0) --j;
      // Equality counts too: when both scans meet on one item, i and j must still step past each
      // other or the loop would not end. The pivot is re-read from items[p] on each pass, so p has
      // to follow it when a swap moves it.
      if (i <= j) {
        void* t = items[i];
        items[i] = items[j];
        items[j] = t;
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    // Only the left part recurses; the right part is handled by the outer loop with l moved up to
    // i.
    if (l < j) quick_sort(items, l, j, compare);
    l = i;
  } while (i < r);
}

void TZEList::sort_by(TListSortCompare compare) {
  if (slots_ == nullptr || count_ < 2) return;
  quick_sort(slots_, 0, count_ - 1, compare);
}

// Without the self test the list would release its own items before copying them. Nil items are
// copied as well.
void TZEList::assign_from(const TZEList& other) {
  if (&other == this) return;
  release_all();
  for (int32_t i = 0; i < other.count_; ++i) append(other.slots_[i]);
}

void TZEList::call_for_each_static(TListStaticCallback proc, void* arg) const {
  for (int32_t i = 0; i < count_; ++i)
    if (void* p = slots_[i]) proc(p, arg);
}

// ---------------------------------------------------------------------------
// TZEObjectList

TZEObjectList::~TZEObjectList() { release_all(); }

// Objects go first because their pointers live in the storage that the inner release_all frees. A
// list that does not own them drops just the slots.
void TZEObjectList::release_all() {
  if (owns_objects_) {
    void* const* slots = list_.slots();
    for (int32_t i = 0; i < list_.count(); ++i) delete static_cast<TZEObject*>(slots[i]);
  }
  list_.release_all();
}

void TZEObjectList::store_at(int32_t index, TZEObject* item) {
  TZEObject* old = item_at(index);
  // Storing the object that is already there must not free it.
  if (owns_objects_ && old != item) {
    // The slot is nil while the destructor runs, so code that looks into the list from there does
    // not meet the dying object.
    list_.store_at(index, nullptr);
    delete old;
  }
  list_.store_at(index, item);
}

void TZEObjectList::delete_at(int32_t index) {
  TZEObject* old = item_at(index);
  if (owns_objects_) {
    list_.store_at(index, nullptr);
    delete old;
  }
  list_.delete_at(index);
}

int32_t TZEObjectList::remove_first(TZEObject* item) {
  int32_t i = list_.position_of(item);
  if (i >= 0) {
    if (owns_objects_) {
      list_.store_at(i, nullptr);
      delete item;
    }
    list_.delete_at(i);
  }
  return i;
}

void TZEObjectList::resize_count(int32_t new_count) {
  if (new_count != list_.count()) list_.resize_count(new_count);
}

void TZEObjectList::append_list(const TZEObjectList& other) {
  // The count is taken once, so appending a list to itself ends.
  const int32_t n = other.count();
  // slots() is fetched anew on each round, because appending a list to itself can reallocate the
  // array being read.
  for (int32_t i = 0; i < n; ++i) list_.append(other.list_.slots()[i]);
}

// The ownership flag is not copied. Afterwards both lists point to the same objects, so only one
// of them may own them.
void TZEObjectList::assign_from(const TZEObjectList& other) {
  if (&other == this) return;
  release_all();
  append_list(other);
}

void TZEObjectList::call_for_each_static(TObjectListStaticCallback proc, void* arg) const {
  for (int32_t i = 0; i < list_.count(); ++i)
    if (TZEObject* p = static_cast<TZEObject*>(list_.slots()[i])) proc(p, arg);
}

// ---------------------------------------------------------------------------
// Lists held in variables

void lazy_list_add(TZEList*& list, void* item) {
  if (list == nullptr) list = new TZEList;
  list->append(item);
}

void free_list_of_objects(TZEList*& list) {
  if (list == nullptr) return;
  void* const* slots = list->slots();
  for (int32_t i = 0; i < list->count(); ++i) delete static_cast<TZEObject*>(slots[i]);
  delete list;
  list = nullptr;
}

// Nil slots are skipped, so the deleter is called only with real records.
void free_list_of_records(TZEList*& list, trecorddeleter deleter) {
  if (list == nullptr) return;
  void* const* slots = list->slots();
  for (int32_t i = 0; i < list->count(); ++i)
    if (slots[i] != nullptr) deleter(slots[i]);
  delete list;
  list = nullptr;
}

// ---------------------------------------------------------------------------
// split_at_separators

int32_t split_at_separators(const tcharset& separators, const tcharset& blanks, const char* text,
                            TDynStringArray& tokens, bool keep_empty) {
  // Lookup tables indexed by unsigned char, so bytes from 128 up do not become negative indexes.
  bool is_separator[256];
  bool is_blank[256];
  for (int c = 0; c < 256; ++c) {
    is_separator[c] = separators.contains(static_cast<char>(c));
    is_blank[c] = blanks.contains(static_cast<char>(c));
  }
  // Line ends separate whatever the caller passes, and quotes never do, since they open a run.
  is_separator[static_cast<unsigned char>('\n')] = true;
  is_separator[static_cast<unsigned char>('\r')] = true;
  is_separator[static_cast<unsigned char>('"')] = false;
  is_separator[static_cast<unsigned char>('\'')] = false;

  int32_t added = 0;
  // Longer tokens are cut to the short-string limit.
  auto add = [&](const char* start, const char* stop) {
    std::size_t len = static_cast<std::size_t>(stop - start);
    if (len > short_string_max_length) len = short_string_max_length;
    tokens.emplace_back(start, len);
    ++added;
  };

  const char* p = text;
  while (*p != 0 && is_blank[static_cast<unsigned char>(*p)]) ++p;
  const char* start = p;
  char quote = 0;
  while (*p != 0) {
    const char c = *p;
    if (quote != 0) {
      if (c == quote) {
        // Both quote characters stay in the token, as do the enclosing ones: a,"b,c",d split at
        // commas gives a, "b,c" with its quotes, and d.
        if (p[1] == quote) {
          p += 2;  // a doubled quote stays inside the run
          continue;
        }
        quote = 0;
      }
      ++p;
    } else if (c == '"' || c == '\'') {
      quote = c;
      ++p;
    } else if (is_separator[static_cast<unsigned char>(c)]) {
      // For a,,b this adds an empty middle token only with keep_empty. Blanks are skipped after a
      // separator but not trimmed before one, so "a , b" gives "a " and "b".
      if (p > start || keep_empty) add(start, p);
      ++p;
      while (*p != 0 && is_blank[static_cast<unsigned char>(*p)]) ++p;
      start = p;
    } else {
      ++p;
    }
  }
  // An empty rest is not added even with keep_empty: "a," gives one token. An unclosed quote runs
  // to the end of the text and lands here.
  if (p > start) add(start, p);
  return added;
}

// ---------------------------------------------------------------------------
// tmemdebug

static constexpr std::size_t memdebug_name_max_length = 40;

tmemdebug::tmemdebug(std::string_view name)
    : name_(name.substr(0, memdebug_name_max_length)) {
  // name_ is already built at this point, so its own allocation is not counted.
  start();
}

tmemdebug::~tmemdebug() {
  // Stopping before show keeps the text built for the output out of the total.
  stop();
  show();
}

int64_t tmemdebug::heap_bytes_in_use() {
  struct mallinfo2 info = mallinfo2();
  // Bytes in chunks handed out, plus the separately mapped large blocks.
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

void tmemdebug::start() { start_mark_ = heap_bytes_in_use(); }

void tmemdebug::stop() {
  // A zero mark means no interval is running, so a second stop adds nothing.
  if (start_mark_ == 0) return;
  // Positive means released: a mark of 10240 and 6144 bytes in use now add 4096, shown as 4 Kb
  // released. Intervals add up until show.
  total_ += start_mark_ - heap_bytes_in_use();
  start_mark_ = 0;
}

std::string tmemdebug::show_text() const {
  std::string text = "memory [" + name_ + "] ";
  if (total_ > 0)
    text += group_thousands(static_cast<int32_t>(total_ / 1024)) + " Kb released";
  else
    text += group_thousands(static_cast<int32_t>((-total_) / 1024)) + " Kb allocated";
  return text;
}

void tmemdebug::show() const {
  std::string text = show_text();
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
}
