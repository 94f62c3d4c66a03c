#ifndef ZEK_BASE_CLISTS_H
#define ZEK_BASE_CLISTS_H

// Growable pointer lists.  TZEList holds untyped pointers; TZEObjectList
// holds TZEObject pointers and frees them when it owns them.  Both keep
// insertion order and index from 0.  Misuse (an index out of range, a
// capacity or count out of range) raises EListError.  The typed templates at
// the end give call sites the item type without casts.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "base/cutils.h"

// Polymorphic root of every object an owning list may hold: the lists free
// their items through this virtual destructor.
class TZEObject {
public:
  virtual ~TZEObject();
};

// Raised on list misuse; what() holds the formatted message.
class EListError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The largest capacity and count of a list (hexadecimal 7FFFFFF).
inline constexpr int32_t max_list_capacity = 134217727;

// The message formats of EListError; each takes one integer.
inline constexpr const char* list_index_error_text = "List index exceeds bounds (%d)";
inline constexpr const char* list_capacity_error_text = "The maximum list capacity is reached (%d)";
inline constexpr const char* list_count_error_text = "List count too large (%d)";

enum TDirection { FromBeginning, FromEnd };

// Three-way comparison for sort_by: negative, 0 or positive.
using TListSortCompare = int32_t (*)(void* Item1, void* Item2);
// A method called with (item, argument), and the plain-procedure form.
template <class C>
using TListCallback = void (C::*)(void* data, void* arg);
using TListStaticCallback = void (*)(void* data, void* arg);
template <class C>
using TObjectListCallback = void (C::*)(TZEObject* data, void* arg);
using TObjectListStaticCallback = void (*)(TZEObject* data, void* arg);

// Tokens of split_at_separators; each at most 255 characters.
using TDynStringArray = std::vector<std::string>;

class TZEList {
public:
  TZEList() = default;
  ~TZEList();
  TZEList(const TZEList&) = delete;
  TZEList& operator=(const TZEList&) = delete;

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  // The storage: slots 0 .. count - 1 are the items.
  void* const* slots() const { return slots_; }

  void* item_at(int32_t index) const {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count_))
      raise_list_error(list_index_error_text, index);
    return slots_[index];
  }
  void store_at(int32_t index, void* item) {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count_))
      raise_list_error(list_index_error_text, index);
    slots_[index] = item;
  }
  int32_t append(void* item) {
    if (count_ == capacity_) grow_if_full();
    slots_[count_] = item;
    return count_++;
  }
  void insert_at(int32_t index, void* item);
  void delete_at(int32_t index);
  // Removes the first slot holding the item; returns the item, nil when absent.
  void* take_out(void* item);
  // Deletes the first slot holding the item; its former index or -1.
  int32_t remove_first(void* item);
  int32_t position_of(const void* item) const;
  int32_t position_of_in_direction(const void* item, TDirection direction) const;
  void* first_item() const { return count_ > 0 ? slots_[0] : nullptr; }
  void* last_item() const { return count_ > 0 ? slots_[count_ - 1] : nullptr; }
  void swap_items(int32_t index1, int32_t index2);
  // Takes the item out at `from` and inserts it at `to` (an index of the
  // list without the item).  Both are checked before anything moves.
  void move_item(int32_t from, int32_t to);
  // Removes the nil items, keeping the order of the others and the capacity.
  void drop_nils();
  void sort_by(TListSortCompare compare);
  void assign_from(const TZEList& other);

  // Calls the method or procedure with (item, arg) for every non-nil item.
  template <class C>
  void call_for_each(std::type_identity_t<C>* self, TListCallback<C> method, void* arg) const {
    for (int32_t i = 0; i < count_; ++i)
      if (void* p = slots_[i]) (self->*method)(p, arg);
  }
  void call_for_each_static(TListStaticCallback proc, void* arg) const;

  void resize_storage(int32_t new_capacity);
  // New slots are nil; the capacity grows to exactly the count when needed.
  void resize_count(int32_t new_count);
  void grow_if_full();
  // Count and capacity become 0 and the storage is released.
  void release_all();

  // Raises EListError with "%d" in the format replaced by the value.
  [[noreturn]] static void raise_list_error(const char* format, int64_t value);

private:
  void** slots_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

class TZEObjectList {
public:
  // An owning list.
  TZEObjectList() = default;
  // create_owning: owns the objects only when the flag is set.
  explicit TZEObjectList(bool owns_objects) : owns_objects_(owns_objects) {}
  ~TZEObjectList();
  TZEObjectList(const TZEObjectList&) = delete;
  TZEObjectList& operator=(const TZEObjectList&) = delete;

  bool owns_objects() const { return owns_objects_; }
  void set_owns_objects(bool owns) { owns_objects_ = owns; }
  TZEList& list() { return list_; }
  const TZEList& list() const { return list_; }
  int32_t count() const { return list_.count(); }
  int32_t capacity() const { return list_.capacity(); }

  TZEObject* item_at(int32_t index) const { return static_cast<TZEObject*>(list_.item_at(index)); }
  // Frees the object at the index first when owning (not when it is the
  // object being stored).
  void store_at(int32_t index, TZEObject* item);
  int32_t append(TZEObject* item) { return list_.append(item); }
  void insert_at(int32_t index, TZEObject* item) { list_.insert_at(index, item); }
  // Frees the item when owning, then deletes the slot.
  void delete_at(int32_t index);
  // Finds the object; frees it when owning and deletes the slot.  Returns
  // its former index or -1.
  int32_t remove_first(TZEObject* item);
  // Removes the object without freeing it: ownership passes to the caller.
  TZEObject* take_out(TZEObject* item) { return static_cast<TZEObject*>(list_.take_out(item)); }
  int32_t position_of(const TZEObject* item) const { return list_.position_of(item); }
  int32_t position_of_in_direction(const TZEObject* item, TDirection direction) const {
    return list_.position_of_in_direction(item, direction);
  }
  TZEObject* first_item() const { return static_cast<TZEObject*>(list_.first_item()); }
  TZEObject* last_item() const { return static_cast<TZEObject*>(list_.last_item()); }
  void swap_items(int32_t index1, int32_t index2) { list_.swap_items(index1, index2); }
  void move_item(int32_t from, int32_t to) { list_.move_item(from, to); }
  void drop_nils() { list_.drop_nils(); }
  void sort_by(TListSortCompare compare) { list_.sort_by(compare); }
  void grow_if_full() { list_.grow_if_full(); }
  void resize_storage(int32_t new_capacity) { list_.resize_storage(new_capacity); }
  // Changes the count only when it differs; objects cut off are not freed.
  void resize_count(int32_t new_count);
  // Frees every item when owning (in index order), then empties the list.
  void release_all();
  // Appends the items of the other list; the objects are shared.
  void append_list(const TZEObjectList& other);
  void assign_from(const TZEObjectList& other);

  // From `start` upwards, the first item of exactly class C (exact) or of C
  // or a descendant; -1 when none.  Nil items never match.
  template <class C>
  int32_t find_instance_of(bool exact, int32_t start) const {
    for (int32_t i = start; i < list_.count(); ++i) {
      const TZEObject* p = item_at(i);
      if (p == nullptr) continue;
      if (exact ? typeid(*p) == typeid(C) : dynamic_cast<const C*>(p) != nullptr) return i;
    }
    return -1;
  }

  template <class C>
  void call_for_each(std::type_identity_t<C>* self, TObjectListCallback<C> method, void* arg) const {
    for (int32_t i = 0; i < list_.count(); ++i)
      if (TZEObject* p = static_cast<TZEObject*>(list_.slots()[i])) (self->*method)(p, arg);
  }
  void call_for_each_static(TObjectListStaticCallback proc, void* arg) const;

private:
  bool owns_objects_ = true;
  TZEList list_;
};

// ---------------------------------------------------------------------------
// Typed views.  They add no state: every member forwards to the untyped list.

template <class T>
class TZETypedList : public TZEList {
public:
  T* item_at(int32_t index) const { return static_cast<T*>(TZEList::item_at(index)); }
  void store_at(int32_t index, T* item) { TZEList::store_at(index, item); }
  int32_t append(T* item) { return TZEList::append(item); }
  void insert_at(int32_t index, T* item) { TZEList::insert_at(index, item); }
  T* take_out(T* item) { return static_cast<T*>(TZEList::take_out(item)); }
  int32_t remove_first(T* item) { return TZEList::remove_first(item); }
  int32_t position_of(const T* item) const { return TZEList::position_of(item); }
  int32_t position_of_in_direction(const T* item, TDirection direction) const {
    return TZEList::position_of_in_direction(item, direction);
  }
  T* first_item() const { return static_cast<T*>(TZEList::first_item()); }
  T* last_item() const { return static_cast<T*>(TZEList::last_item()); }
  void assign_from(const TZETypedList& other) { TZEList::assign_from(other); }

  // Range-for over the items.
  class iterator {
  public:
    explicit iterator(void* const* p) : p_(p) {}
    T* operator*() const { return static_cast<T*>(*p_); }
    iterator& operator++() { ++p_; return *this; }
    bool operator==(const iterator& o) const { return p_ == o.p_; }

  private:
    void* const* p_;
  };
  iterator begin() const { return iterator(slots()); }
  iterator end() const { return iterator(slots() + count()); }
};

template <class T>
class TZETypedObjectList : public TZEObjectList {
public:
  TZETypedObjectList() = default;
  explicit TZETypedObjectList(bool owns_objects) : TZEObjectList(owns_objects) {}
  T* item_at(int32_t index) const { return static_cast<T*>(TZEObjectList::item_at(index)); }
  void store_at(int32_t index, T* item) { TZEObjectList::store_at(index, item); }
  int32_t append(T* item) { return TZEObjectList::append(item); }
  void insert_at(int32_t index, T* item) { TZEObjectList::insert_at(index, item); }
  int32_t remove_first(T* item) { return TZEObjectList::remove_first(item); }
  T* take_out(T* item) { return static_cast<T*>(TZEObjectList::take_out(item)); }
  int32_t position_of(const T* item) const { return TZEObjectList::position_of(item); }
  int32_t position_of_in_direction(const T* item, TDirection direction) const {
    return TZEObjectList::position_of_in_direction(item, direction);
  }
  T* first_item() const { return static_cast<T*>(TZEObjectList::first_item()); }
  T* last_item() const { return static_cast<T*>(TZEObjectList::last_item()); }
  void append_list(const TZETypedObjectList& other) { TZEObjectList::append_list(other); }
  void assign_from(const TZETypedObjectList& other) { TZEObjectList::assign_from(other); }

  template <class C>
  void call_for_each(std::type_identity_t<C>* self, void (C::*method)(T* item, void* arg),
                     void* arg) const {
    for (int32_t i = 0; i < count(); ++i)
      if (TZEObject* p = static_cast<TZEObject*>(list().slots()[i]))
        (self->*method)(static_cast<T*>(p), arg);
  }
  void call_for_each_static(void (*proc)(T* item, void* arg), void* arg) const {
    for (int32_t i = 0; i < count(); ++i)
      if (TZEObject* p = static_cast<TZEObject*>(list().slots()[i])) proc(static_cast<T*>(p), arg);
  }
};

// ---------------------------------------------------------------------------
// Lists held in variables.

// Creates the list when the variable is nil, then appends.
void lazy_list_add(TZEList*& list, void* item);
template <class T>
void lazy_list_add(TZETypedList<T>*& list, T* item) {
  if (list == nullptr) list = new TZETypedList<T>;
  list->append(item);
}

// Frees every non-nil item as a TZEObject (the items must have been stored
// as TZEObject pointers), then the list; the variable becomes nil.
void free_list_of_objects(TZEList*& list);
template <class T>
void free_list_of_objects(TZETypedList<T>*& list) {
  if (list == nullptr) return;
  for (T* item : *list) delete item;
  delete list;
  list = nullptr;
}

// Finalises and frees one record of a list of records.
using trecorddeleter = void (*)(void* record);

// Frees every non-nil record through the deleter, then the list; the
// variable becomes nil.
void free_list_of_records(TZEList*& list, trecorddeleter deleter);
template <class T>
void free_list_of_records(TZETypedList<T>*& list) {
  if (list == nullptr) return;
  for (T* item : *list) delete item;
  delete list;
  list = nullptr;
}

// Splits the zero-terminated text into tokens at the separators, outside
// single- and double-quoted runs; blanks before a token are skipped.
// Appends to `tokens` and returns the number of tokens appended.
int32_t split_at_separators(const tcharset& separators, const tcharset& blanks, const char* text,
                            TDynStringArray& tokens, bool keep_empty);

// Heap-usage probe: measures heap bytes released minus bytes allocated over
// its intervals and writes the sum when destroyed.
class tmemdebug {
public:
  // Keeps the name (cut to 40 characters) and starts an interval.
  explicit tmemdebug(std::string_view name);
  // Stops the interval and writes the line of show.
  ~tmemdebug();
  tmemdebug(const tmemdebug&) = delete;
  tmemdebug& operator=(const tmemdebug&) = delete;

  void start();
  void stop();
  // "memory [<name>] <n> Kb released" or "... Kb allocated".
  void show() const;
  // The text show writes, without the line end.
  std::string show_text() const;

  int64_t total() const { return total_; }
  const std::string& name() const { return name_; }

  // Heap bytes in use as the allocator reports them.
  static int64_t heap_bytes_in_use();

private:
  int64_t total_ = 0;
  int64_t start_mark_ = 0;
  std::string name_;
};

#endif
