#ifndef ZEK_BASE_CHASHLISTS_H
#define ZEK_BASE_CHASHLISTS_H

// Name-keyed containers and the string hash they share.
//
// TViHashList is an insertion-ordered array of (name, data) items with a
// compact hash index over the names: the bucket table is bit-packed to the
// width needed for the largest item index, and the table and the items share
// one allocation.  TZEHashObjectList holds TZEHashObject items, which know
// their owning list, their name and its hash.  TMemoryRegion is a small
// block arena.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "base/clists.h"

// MurmurHash3, x86 32-bit form; the tag-hash sets pass their tag as seed.
uint32_t hash_bytes(const void* data, int32_t length, uint32_t seed = 0);
inline uint32_t hash_string(const std::string& s) {
  return hash_bytes(s.data(), static_cast<int32_t>(s.size()));
}
// The hash of a short string: of at most its first 255 characters.
uint32_t hash_short_string(std::string_view s);

struct TViHashListItem {
  uint32_t hash;  // hash_bytes of the name
  int32_t next;   // next item of the same bucket chain, -1 at the end
  std::string name;
  void* data;     // nil marks a vacant item
};

enum TViRehashMode {
  vi_Auto,   // capacity raised to all one bits, table kept when possible
  vi_Tight,  // exactly the asked capacity
  vi_Pack,   // sized as vi_Auto, chains always rebuilt
};

class TViHashList {
public:
  TViHashList() = default;
  ~TViHashList();
  TViHashList(const TViHashList&) = delete;
  TViHashList& operator=(const TViHashList&) = delete;

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  // Width in bits of one bucket entry, and the bucket count - 1.
  uint32_t bits() const { return bits_; }
  uint32_t mask() const { return mask_; }

  // Appends without testing for an equal name; returns the new index.
  int32_t append(std::string_view name, void* data);
  void release_all();

  void* data_at(uint64_t index) const {
    check_index(index);
    return items_[index].data;
  }
  // Changes only the data; the item is not relinked.
  void store_data_at(uint64_t index, void* data) {
    check_index(index);
    items_[index].data = data;
  }
  const std::string& name_of(uint64_t index) const {
    check_index(index);
    return items_[index].name;
  }
  uint32_t hash_of(uint64_t index) const {
    check_index(index);
    return items_[index].hash;
  }
  // Not tested: the index must be below the count.
  int32_t next_collision(uint64_t index) const { return items_[index].next; }

  void* lookup(std::string_view name) const {
    return lookup_with_hash(name, hash_bytes(name.data(), static_cast<int32_t>(name.size())));
  }
  void* lookup_with_hash(std::string_view name, uint32_t hash) const {
    int32_t previous;
    int32_t i = locate(hash, name, previous);
    return i >= 0 ? items_[i].data : nullptr;
  }
  int32_t index_of_name(std::string_view name) const {
    int32_t previous;
    return locate(hash_bytes(name.data(), static_cast<int32_t>(name.size())), name, previous);
  }
  // Walks the chain of the hash's bucket: the index of the first item with
  // non-nil data, the hash and the name, and the chain item before it (-1
  // when it is the head); -1 when there is none.
  int32_t locate(uint32_t hash, std::string_view name, int32_t& previous) const;
  // The lowest index whose data is the pointer, -1 when none.
  int32_t index_of_data(const void* data) const;

  void delete_at(uint64_t index);
  // Deletes the first item holding the data; returns the data, nil when absent.
  void* remove_data(void* data);
  // Deletes the first item holding the data; its former index or -1.
  int32_t delete_data(void* data);
  // Gives the item found under the old name the new name; its index, or -1
  // when the old name is absent.
  int32_t change_name(std::string_view old_name, std::string_view new_name);
  // Removes the items with nil data, keeping the order of the others.
  void drop_nils();
  void resize_storage(uint64_t new_capacity);
  void rehash(uint64_t new_capacity, TViRehashMode mode);

  template <class C>
  void call_for_each(std::type_identity_t<C>* self, TListCallback<C> method, void* arg) const {
    for (int32_t i = 0; i < count_; ++i)
      if (void* p = items_[i].data) (self->*method)(p, arg);
  }
  void call_for_each_static(TListStaticCallback proc, void* arg) const;

  // Writes HashSize, HashMean, HashStdDev and ListSize to standard output.
  void show_statistics() const;
  std::string statistics_text() const;

private:
  void check_index(uint64_t index) const {
    if (index >= static_cast<uint64_t>(count_))
      TZEList::raise_list_error(list_index_error_text, static_cast<int64_t>(index));
  }
  void link(int32_t i);
  void relink_all();

  uint64_t* index_ = const_cast<uint64_t*>(&empty_table_word);
  TViHashListItem* items_ = nullptr;
  uint32_t bits_ = 1;
  uint32_t mask_ = 0;
  int32_t count_ = 0;
  int32_t capacity_ = 0;

  // The bucket table of every empty list: one bucket, empty.  Never written.
  static const uint64_t empty_table_word;
};

class TZEHashObject;

template <class C>
using THashObjectListCallback = void (C::*)(TZEHashObject* item, void* arg);
using THashObjectListStaticCallback = void (*)(TZEHashObject* item, void* arg);

class TZEHashObjectList {
public:
  explicit TZEHashObjectList(bool owns_objects) : owns_objects_(owns_objects) {}
  ~TZEHashObjectList();
  TZEHashObjectList(const TZEHashObjectList&) = delete;
  TZEHashObjectList& operator=(const TZEHashObjectList&) = delete;

  bool owns_objects() const { return owns_objects_; }
  TViHashList& hash_list() { return list_; }
  const TViHashList& hash_list() const { return list_; }
  int32_t count() const { return list_.count(); }
  int32_t capacity() const { return list_.capacity(); }

  int32_t append(std::string_view name, TZEHashObject* item);
  TZEHashObject* item_at(uint64_t index) const {
    return static_cast<TZEHashObject*>(list_.data_at(index));
  }
  const std::string& name_of(uint64_t index) const { return list_.name_of(index); }
  uint32_t hash_of(uint64_t index) const { return list_.hash_of(index); }
  int32_t next_collision(uint64_t index) const { return list_.next_collision(index); }
  TZEHashObject* lookup(std::string_view name) const {
    return static_cast<TZEHashObject*>(list_.lookup(name));
  }
  TZEHashObject* lookup_with_hash(std::string_view name, uint32_t hash) const {
    return static_cast<TZEHashObject*>(list_.lookup_with_hash(name, hash));
  }
  int32_t index_of_name(std::string_view name) const { return list_.index_of_name(name); }
  int32_t position_of(const TZEHashObject* item) const;
  // Removes the object without freeing it.
  TZEHashObject* take_out(TZEHashObject* item);
  int32_t change_name(std::string_view old_name, std::string_view new_name) {
    return list_.change_name(old_name, new_name);
  }
  void drop_nils() { list_.drop_nils(); }
  void resize_storage(uint64_t new_capacity) { list_.resize_storage(new_capacity); }
  void show_statistics() const { list_.show_statistics(); }

  // Frees the objects when owning, in index order, then empties the list.
  void release_all();
  // Frees the object at the index first when owning (not when it is the
  // object being stored).
  void store_at(uint64_t index, TZEHashObject* item);
  void delete_at(uint64_t index);
  // Finds the object; frees it when owning and deletes its item.  Returns
  // its former index or -1.
  int32_t remove_first(TZEHashObject* item);

  // As TZEObjectList::find_instance_of over the items' objects.
  template <class C>
  int32_t find_instance_of(bool exact, int32_t start) const;

  template <class C>
  void call_for_each(std::type_identity_t<C>* self, THashObjectListCallback<C> method,
                     void* arg) const {
    for (int32_t i = 0; i < list_.count(); ++i)
      if (void* p = list_.data_at(static_cast<uint64_t>(i)))
        (self->*method)(static_cast<TZEHashObject*>(p), arg);
  }
  void call_for_each_static(THashObjectListStaticCallback proc, void* arg) const;

private:
  bool owns_objects_;
  TViHashList list_;
};

// A named object that registers itself in a TZEHashObjectList.
class TZEHashObject : public TZEObject {
public:
  // create_without_owner: no name, hash FFFFFFFF, no owner.
  TZEHashObject() = default;
  // create: attaches the object to the list under the name.
  TZEHashObject(TZEHashObjectList* owner, std::string_view name) { attach_to_list(owner, name); }

  virtual const std::string& name_string() const { return name_; }
  virtual uint32_t hash_value() const { return hash_; }

  TZEHashObjectList* owner() const { return owner_; }
  const std::string& name() const { return name_; }
  uint32_t hash() const { return hash_; }

  // Appends (name, this) to the list; takes the name and the item's hash.
  // With a nil list the object only keeps the name and stays without owner.
  void attach_to_list(TZEHashObjectList* list, std::string_view name);
  // Attaches under the current name; the entry in the previous owner's list
  // stays (the caller removes it).
  void move_to_list(TZEHashObjectList* list);
  void attach_under_name(TZEHashObjectList* list, std::string_view name) {
    attach_to_list(list, name);
  }
  // Renames the object's item in its owner's list; when the list finds it
  // the object takes the new name and hash, otherwise (and without an
  // owner) nothing changes.
  void change_name(std::string_view new_name);

protected:
  TZEHashObjectList* owner_ = nullptr;
  std::string name_;
  uint32_t hash_ = 0xFFFFFFFFu;
};

template <class C>
int32_t TZEHashObjectList::find_instance_of(bool exact, int32_t start) const {
  for (int32_t i = start; i < list_.count(); ++i) {
    const TZEHashObject* p = item_at(static_cast<uint64_t>(i));
    if (p == nullptr) continue;
    if (exact ? typeid(*p) == typeid(C) : dynamic_cast<const C*>(p) != nullptr) return i;
  }
  return -1;
}

// Typed view over TZEHashObjectList for items of class T (a TZEHashObject).
template <class T>
class TZETypedHashObjectList : public TZEHashObjectList {
public:
  explicit TZETypedHashObjectList(bool owns_objects) : TZEHashObjectList(owns_objects) {}
  int32_t append(std::string_view name, T* item) { return TZEHashObjectList::append(name, item); }
  T* item_at(uint64_t index) const { return static_cast<T*>(TZEHashObjectList::item_at(index)); }
  T* lookup(std::string_view name) const { return static_cast<T*>(TZEHashObjectList::lookup(name)); }
  T* lookup_with_hash(std::string_view name, uint32_t hash) const {
    return static_cast<T*>(TZEHashObjectList::lookup_with_hash(name, hash));
  }
  int32_t position_of(const T* item) const { return TZEHashObjectList::position_of(item); }
  T* take_out(T* item) { return static_cast<T*>(TZEHashObjectList::take_out(item)); }
  void store_at(uint64_t index, T* item) { TZEHashObjectList::store_at(index, item); }
  int32_t remove_first(T* item) { return TZEHashObjectList::remove_first(item); }

  template <class C>
  void call_for_each(std::type_identity_t<C>* self, void (C::*method)(T* item, void* arg),
                     void* arg) const {
    for (int32_t i = 0; i < count(); ++i)
      if (TZEHashObject* p = TZEHashObjectList::item_at(static_cast<uint64_t>(i)))
        (self->*method)(static_cast<T*>(p), arg);
  }
  void call_for_each_static(void (*proc)(T* item, void* arg), void* arg) const {
    for (int32_t i = 0; i < count(); ++i)
      if (TZEHashObject* p = TZEHashObjectList::item_at(static_cast<uint64_t>(i)))
        proc(static_cast<T*>(p), arg);
  }
};

// A chain of data blocks handed out in pieces; freed all at once.
struct TMemoryRegionNode {
  uint32_t used;  // bytes handed out
  uint32_t size;  // bytes of data following the node
  TMemoryRegionNode* next;  // the older node
};
using TMemoryRegion = TMemoryRegionNode*;

// The region becomes empty; a size above 64 makes a first node of that size.
void memory_region_init(TMemoryRegion& region, uint32_t size);
// The next n bytes of the newest node, or of a new node when it has too
// few free.  The bytes are not aligned beyond what the previous pieces leave.
void* memory_region_alloc(TMemoryRegion& region, uint32_t n);
// The bytes handed out over all nodes.
uint64_t memory_region_used(const TMemoryRegion& region);
// Frees every node; the region becomes empty.
void memory_region_done(TMemoryRegion& region);

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_hashlist_capacity_below_count = 2021122605;
inline constexpr int32_t ie_hashlist_bits_range = 2022120701;

#endif
