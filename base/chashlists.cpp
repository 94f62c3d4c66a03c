/*
 * Implements an insertion-ordered array of named items with a bit-packed hash index, a list of
 * objects that know their owning list, and a block arena. A name is hashed, its low bits pick a
 * bucket, and the bucket leads to a chain of item indices that runs through the items themselves.
 * Because chains hold positions rather than pointers, code that shifts items has to rebuild them.
 * The object list keeps its pointers in such an array and adds freeing, while its objects mirror
 * the name and hash stored in their item. The arena is independent of the rest and releases its
 * blocks all together.
 */
#include "base/chashlists.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/cutils.h"

static inline uint32_t rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// Whole four-byte blocks are mixed first, then the one to three bytes left over, then the length.
// With 7 bytes, one block is mixed and the last three bytes form the tail.
uint32_t hash_bytes(const void* data, int32_t length, uint32_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  const int32_t nblocks = length / 4;
  const uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
  uint32_t h = seed;
  for (int32_t i = 0; i < nblocks; ++i) {
    // The block is read as a little-endian word in one load.
    uint32_t k;
    std::memcpy(&k, p + 4 * i, 4);
    // Swapping on big-endian machines makes the same bytes hash to the same value on either kind
    // of machine.
    if constexpr (std::endian::native == std::endian::big) k = __builtin_bswap32(k);
    k *= c1;
    k = rotl32(k, 15);
    k *= c2;
    h ^= k;
    h = rotl32(h, 13);
    h = h * 5 + 0xe6546b64;
  }
  const unsigned char* tail = p + nblocks * 4;
  uint32_t k = 0;
  switch (length & 3) {
    case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
      k ^= tail[0];
      k *= c1;
      k = rotl32(k, 15);
      k *= c2;
      h ^= k;
  }
  // The length separates inputs that the mixing alone leaves equal: an empty input and a single
  // zero byte both arrive here with h still equal to the seed.
  h ^= uint32_t(length);
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

// Strings that agree in their first short_string_max_length bytes get the same hash, whatever
// follows.
uint32_t hash_short_string(std::string_view s) {
  const std::size_t n = s.size() < short_string_max_length ? s.size() : short_string_max_length;
  return hash_bytes(s.data(), static_cast<int32_t>(n));
}

// ---------------------------------------------------------------------------
// TViHashList
//
// Bucket entry b is a `bits`-wide unsigned number at bit b * bits of the
// table, counted from the least significant bit of the first word; it may
// straddle two words.  0 is an empty bucket, else 1 + the chain's head item.

alignas(8) const uint64_t TViHashList::empty_table_word = 0;

// The items start table_bytes into the block, a multiple of 8, so an item type with stricter
// alignment would be misplaced.
static_assert(alignof(TViHashListItem) <= 8, "items follow a table of 64-bit words");

// With 5-bit entries, bucket 12 starts at bit 60: four bits come from the first word and the fifth
// from the next. The second word is read only when the entry straddles, which keeps the last
// bucket from reading past the table and keeps the shift by 64 - sh below 64.
static inline uint64_t read_entry(const uint64_t* table, uint32_t b, uint32_t bits) {
  const uint64_t pos = uint64_t(b) * bits;
  const std::size_t w = pos >> 6;
  const uint32_t sh = pos & 63;
  uint64_t v = table[w] >> sh;
  if (sh + bits > 64) v |= table[w + 1] << (64 - sh);
  return v & ((uint64_t(1) << bits) - 1);
}

// The value must fit in `bits` bits, since it is not masked here and a larger one would spill into
// the neighbouring entries.
static inline void write_entry(uint64_t* table, uint32_t b, uint32_t bits, uint64_t v) {
  const uint64_t pos = uint64_t(b) * bits;
  const std::size_t w = pos >> 6;
  const uint32_t sh = pos & 63;
  const uint64_t m = (uint64_t(1) << bits) - 1;
  table[w] = (table[w] & ~(m << sh)) | (v << sh);
  if (sh + bits > 64) {
    const uint32_t low = 64 - sh;
    table[w + 1] = (table[w + 1] & ~(m >> low)) | (v >> low);
  }
}

// Rounds up to whole words: 32 buckets of 4 bits take 128 bits, hence 2 words.
static inline std::size_t table_words(uint32_t mask, uint32_t bits) {
  return (std::size_t(mask + 1) * bits + 63) / 64;
}

// floor(log2 v) + 1; 0 for 0.
static inline uint32_t bit_length(uint64_t v) {
  return v == 0 ? 0 : 64 - static_cast<uint32_t>(__builtin_clzll(v));
}

[[noreturn]] static void hashlist_internal_error(int64_t number) {
  internal_error_proc(number);
  // The procedure never returns; should an installed one do so, stop here
  // rather than work on a broken table.
  std::abort();
}

TViHashList::~TViHashList() { release_all(); }

// Puts the item at the head of its chain, so among equal names a lookup finds the one linked last.
// Vacant items stay out of the index. The entry stores i + 1, which fits because i is below the
// capacity and the capacity fits in bits_ bits.
void TViHashList::link(int32_t i) {
  TViHashListItem& item = items_[i];
  if (item.data == nullptr) return;
  const uint32_t b = item.hash & mask_;
  item.next = static_cast<int32_t>(read_entry(index_, b, bits_)) - 1;
  write_entry(index_, b, bits_, uint64_t(i) + 1);
}

// Linking in ascending order leaves later items ahead of earlier ones in a chain, just as
// successive appends do.
void TViHashList::relink_all() {
  std::memset(index_, 0, table_words(mask_, bits_) * 8);
  for (int32_t i = 0; i < count_; ++i) link(i);
}

int32_t TViHashList::append(std::string_view name, void* data) {
  const uint32_t hash = hash_bytes(name.data(), static_cast<int32_t>(name.size()));
  if (count_ == capacity_) {
    // The name is copied before the rehash can move the item it may come
    // from.
    std::string owned(name);
    // Asking for one more slot is enough to grow geometrically, because vi_Auto rounds up: the
    // capacity goes 0, 1, 3, 7, 15 and so on.
    rehash(uint64_t(count_) + 1, vi_Auto);
    new (&items_[count_]) TViHashListItem{hash, -1, std::move(owned), data};
  } else {
    new (&items_[count_]) TViHashListItem{hash, -1, std::string(name), data};
  }
  link(count_);
  return count_++;
}

// Destroys the items but leaves what their data points to alone. Going back to the shared
// one-bucket table lets lookups work on an empty list without a special case; that table is
// static, so the early return also keeps it from being freed.
void TViHashList::release_all() {
  if (items_ == nullptr) return;
  for (int32_t i = 0; i < count_; ++i) items_[i].~TViHashListItem();
  // The table lies at the start of the common allocation, so this frees the items' storage as
  // well.
  std::free(index_);
  index_ = const_cast<uint64_t*>(&empty_table_word);
  items_ = nullptr;
  bits_ = 1;
  mask_ = 0;
  count_ = 0;
  capacity_ = 0;
}

// The stored hash is compared before the name, which spares most string comparisons. An item whose
// data became nil after linking is skipped as a match but still serves as a chain link, so it can
// be the one reported in previous.
int32_t TViHashList::locate(uint32_t hash, std::string_view name, int32_t& previous) const {
  int32_t i = static_cast<int32_t>(read_entry(index_, hash & mask_, bits_)) - 1;
  previous = -1;
  while (i >= 0) {
    const TViHashListItem& item = items_[i];
    if (item.data != nullptr && item.hash == hash && item.name == name) return i;
    previous = i;
    i = item.next;
  }
  return -1;
}

// A linear search, since data is not indexed. A nil argument matches the first vacant item.
int32_t TViHashList::index_of_data(const void* data) const {
  for (int32_t i = 0; i < count_; ++i)
    if (items_[i].data == data) return i;
  return -1;
}

void TViHashList::delete_at(uint64_t index) {
  check_index(index);
  const int32_t at = static_cast<int32_t>(index);
  for (int32_t i = at; i < count_ - 1; ++i) items_[i] = std::move(items_[i + 1]);
  items_[count_ - 1].~TViHashListItem();
  --count_;
  // Each item after the deleted one has moved down by one, so the indices held in buckets and
  // chains are stale until this rebuild.
  relink_all();
  // Shrinking waits until under a quarter is in use and leaves some room. At capacity 127 with 30
  // items left, 37 slots are asked for and rounded up to 63.
  if (capacity_ >= 64 && count_ < capacity_ / 4)
    rehash(uint64_t(count_) + uint64_t(count_ / 4), vi_Auto);
}

void* TViHashList::remove_data(void* data) {
  const int32_t i = index_of_data(data);
  if (i < 0) return nullptr;
  delete_at(static_cast<uint64_t>(i));
  return data;
}

int32_t TViHashList::delete_data(void* data) {
  const int32_t i = index_of_data(data);
  if (i >= 0) delete_at(static_cast<uint64_t>(i));
  return i;
}

// Moves the item to another chain without changing its index. No test is made for an item that
// already has the new name; the renamed one is linked at the head and is found first.
int32_t TViHashList::change_name(std::string_view old_name, std::string_view new_name) {
  int32_t previous;
  const int32_t i =
      locate(hash_bytes(old_name.data(), static_cast<int32_t>(old_name.size())), old_name, previous);
  if (i < 0) return -1;
  // This has to come before the new hash is stored, as the old hash tells which bucket the item
  // hangs in.
  TViHashListItem& item = items_[i];
  // Unlink.
  if (previous < 0)
    write_entry(index_, item.hash & mask_, bits_, uint64_t(int64_t(item.next) + 1));
  else
    items_[previous].next = item.next;
  // Hashed before the assignment below, which would change the characters if new_name views this
  // item's own name.
  item.hash = hash_bytes(new_name.data(), static_cast<int32_t>(new_name.size()));
  item.name.assign(new_name.data(), new_name.size());
  link(i);
  return i;
}

// Compacts in place, then repairs the index through vi_Pack, because the kept items may have new
// positions. If the count still equals the capacity, nothing was removed and the chains are still
// right.
void TViHashList::drop_nils() {
  int32_t kept = 0;
  for (int32_t i = 0; i < count_; ++i) {
    if (items_[i].data == nullptr) continue;
    if (kept != i) items_[kept] = std::move(items_[i]);
    ++kept;
  }
  for (int32_t i = kept; i < count_; ++i) items_[i].~TViHashListItem();
  count_ = kept;
  if (count_ != capacity_) rehash(uint64_t(count_), vi_Pack);
}

void TViHashList::resize_storage(uint64_t new_capacity) {
  if (new_capacity < static_cast<uint64_t>(count_))
    hashlist_internal_error(ie_hashlist_capacity_below_count);
  rehash(new_capacity, vi_Tight);
}

// Moves table and items into one new block. The allocation comes before any change to the list, so
// a failed one leaves it as it was.
void TViHashList::rehash(uint64_t new_capacity, TViRehashMode mode) {
  uint64_t c = new_capacity;
  // Zero empties the list whatever its count; resize_storage tests the count before it gets here.
  if (c == 0) {
    release_all();
    return;
  }
  if (c > uint64_t(max_list_capacity))
    TZEList::raise_list_error(list_capacity_error_text, static_cast<int64_t>(c));
  // Fewer slots than items would lose items: refused as resize_storage does.
  if (c < static_cast<uint64_t>(count_)) hashlist_internal_error(ie_hashlist_capacity_below_count);
  // The largest entry is the last index plus 1, which equals the capacity, so its bit length is
  // the entry width. Outside vi_Tight the capacity then rises to the largest number of that width:
  // 8 needs 4 bits and becomes 15.
  const uint32_t new_bits = bit_length(c);
  if (new_bits < 1 || new_bits > 63) hashlist_internal_error(ie_hashlist_bits_range);
  if (mode != vi_Tight) c = (uint64_t(1) << new_bits) - 1;

  // The smallest power of two >= c (at least 2), doubled while the load
  // would exceed three quarters.
  uint32_t new_mask = (uint32_t(1) << bit_length((c - 1) | 1)) - 1;
  // For a capacity of 15 the mask starts at 15, where three quarters give 9, too few, so it
  // becomes 31. A tight capacity of 9 just fits and keeps 16 buckets.
  if (uint64_t(new_mask >> 2) * 3 < c) new_mask = new_mask * 2 + 1;

  const std::size_t table_bytes = table_words(new_mask, new_bits) * 8;
  void* block = std::malloc(table_bytes + c * sizeof(TViHashListItem));
  if (block == nullptr) throw std::bad_alloc();
  auto* new_index = static_cast<uint64_t*>(block);
  auto* new_items = reinterpret_cast<TViHashListItem*>(static_cast<char*>(block) + table_bytes);

  // With the same mask each item stays in its bucket, so the old chains remain valid as long as
  // the indices do. vi_Pack rules this out because drop_nils has already moved items.
  const bool keep_table = new_mask == mask_ && mode != vi_Pack;
  if (keep_table && new_bits == bits_) {
    std::memcpy(new_index, index_, table_bytes);
  } else {
    std::memset(new_index, 0, table_bytes);
    // The bucket count can stay while the width changes: going from capacity 7 to a tight 8 keeps
    // 16 buckets but widens entries from 3 to 4 bits, so they are copied one by one.
    if (keep_table)
      for (uint32_t b = 0; b <= new_mask; ++b)
        write_entry(new_index, b, new_bits, read_entry(index_, b, bits_));
  }

  for (int32_t i = 0; i < count_; ++i) {
    new (&new_items[i]) TViHashListItem(std::move(items_[i]));
    items_[i].~TViHashListItem();
  }
  // Without items, index_ is the shared static word, which must not be freed.
  if (items_ != nullptr) std::free(index_);
  index_ = new_index;
  items_ = new_items;
  bits_ = new_bits;
  mask_ = new_mask;
  capacity_ = static_cast<int32_t>(c);

  if (!keep_table)
    for (int32_t i = 0; i < count_; ++i) link(i);
}

// The count is read again at each step, so items that proc appends are visited too.
void TViHashList::call_for_each_static(TListStaticCallback proc, void* arg) const {
  for (int32_t i = 0; i < count_; ++i)
    if (void* p = items_[i].data) proc(p, arg);
}

// Measures chain lengths and gives their sample standard deviation. One item in 4 buckets has mean
// 0.25 and deviation sqrt((1 - 0.25) / 3) = 0.5. The single bucket of an empty list is left at 0
// to avoid dividing by zero.
std::string TViHashList::statistics_text() const {
  const uint64_t buckets = uint64_t(mask_) + 1;
  double sum = 0, sum_squares = 0;
  for (uint32_t b = 0; b <= mask_; ++b) {
    double length = 0;
    for (int32_t i = static_cast<int32_t>(read_entry(index_, b, bits_)) - 1; i >= 0;
         i = items_[i].next)
      length += 1;
    sum += length;
    sum_squares += length * length;
  }
  const double mean = sum / double(buckets);
  double deviation = 0;
  if (buckets > 1)
    deviation = std::sqrt((sum_squares - mean * mean * double(buckets)) / double(buckets - 1));
  char text[256];
  std::snprintf(text, sizeof text,
                "HashSize   : %" PRIu64 "\nHashMean   : %.4f\nHashStdDev : %.4f\n"
                "ListSize   : %" PRId32 "/%" PRId32 "\n",
                buckets, mean, deviation, count_, capacity_);
  return text;
}

void TViHashList::show_statistics() const {
  const std::string text = statistics_text();
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// ---------------------------------------------------------------------------
// TZEHashObjectList

TZEHashObjectList::~TZEHashObjectList() { release_all(); }

int32_t TZEHashObjectList::append(std::string_view name, TZEHashObject* item) {
  return list_.append(name, item);
}

int32_t TZEHashObjectList::position_of(const TZEHashObject* item) const {
  return list_.index_of_data(item);
}

// Only the list's item goes away; the object's own owner, name and hash stay as they were.
TZEHashObject* TZEHashObjectList::take_out(TZEHashObject* item) {
  return static_cast<TZEHashObject*>(list_.remove_data(item));
}

void TZEHashObjectList::release_all() {
  if (owns_objects_)
    for (int32_t i = 0; i < list_.count(); ++i) {
      auto* p = static_cast<TZEHashObject*>(list_.data_at(static_cast<uint64_t>(i)));
      if (p == nullptr) continue;
      // The slot is cleared before the delete, so a destructor that searches this list no longer
      // finds the dying object.
      list_.store_data_at(static_cast<uint64_t>(i), nullptr);
      delete p;
    }
  list_.release_all();
}

// The slot keeps the name and hash it was appended with, whatever name the new object carries.
void TZEHashObjectList::store_at(uint64_t index, TZEHashObject* item) {
  TZEHashObject* old = item_at(index);
  // Storing the object that is already there must not free it.
  if (owns_objects_ && old != item) {
    list_.store_data_at(index, nullptr);
    delete old;
  }
  list_.store_data_at(index, item);
}

void TZEHashObjectList::delete_at(uint64_t index) {
  // Reading the item first also checks the index, before anything is freed.
  TZEHashObject* old = item_at(index);
  if (owns_objects_) {
    list_.store_data_at(index, nullptr);
    delete old;
  }
  list_.delete_at(index);
}

int32_t TZEHashObjectList::remove_first(TZEHashObject* item) {
  const int32_t i = list_.index_of_data(item);
  if (i >= 0) {
    if (owns_objects_) {
      list_.store_data_at(static_cast<uint64_t>(i), nullptr);
      delete item;
    }
    list_.delete_at(static_cast<uint64_t>(i));
  }
  return i;
}

void TZEHashObjectList::call_for_each_static(THashObjectListStaticCallback proc, void* arg) const {
  for (int32_t i = 0; i < list_.count(); ++i)
    if (void* p = list_.data_at(static_cast<uint64_t>(i))) proc(static_cast<TZEHashObject*>(p), arg);
}

// ---------------------------------------------------------------------------
// TZEHashObject

void TZEHashObject::attach_to_list(TZEHashObjectList* list, std::string_view name) {
  // Without a list hash_ is not recomputed; a new object keeps FFFFFFFF.
  if (list == nullptr) {
    owner_ = nullptr;
    name_.assign(name.data(), name.size());
    return;
  }
  owner_ = list;
  const int32_t i = list->hash_list().append(name, this);
  // Taken from the new item, since `name` may view this object's own name.
  name_ = list->hash_list().name_of(static_cast<uint64_t>(i));
  hash_ = list->hash_list().hash_of(static_cast<uint64_t>(i));
}

void TZEHashObject::move_to_list(TZEHashObjectList* list) { attach_to_list(list, name_); }

void TZEHashObject::change_name(std::string_view new_name) {
  if (owner_ == nullptr) return;
  TViHashList& list = owner_->hash_list();
  const int32_t i = list.change_name(name_, new_name);
  if (i < 0) return;
  // Copied back from the item so that the object and its list entry agree on name and hash.
  name_ = list.name_of(static_cast<uint64_t>(i));
  hash_ = list.hash_of(static_cast<uint64_t>(i));
}

// ---------------------------------------------------------------------------
// TMemoryRegion

static constexpr uint32_t memory_region_spare = 64;

static TMemoryRegionNode* new_region_node(uint64_t size, TMemoryRegionNode* next) {
  // The node's counters are 32 bits wide, so a larger size could not be recorded.
  if (size > UINT32_MAX) throw std::bad_alloc();
  void* p = std::malloc(sizeof(TMemoryRegionNode) + size);
  if (p == nullptr) throw std::bad_alloc();
  auto* node = static_cast<TMemoryRegionNode*>(p);
  node->used = 0;
  node->size = static_cast<uint32_t>(size);
  node->next = next;
  return node;
}

// The old pointer is overwritten without being freed, so a region in use must go through
// memory_region_done first. For 64 bytes or less no node is made until the first allocation.
void memory_region_init(TMemoryRegion& region, uint32_t size) {
  region = nullptr;
  if (size > memory_region_spare) region = new_region_node(size, nullptr);
}

// A new node takes the request plus 64 spare bytes plus a quarter of what was handed out so far:
// with 1000 bytes used, a request for 100 makes a node of 414. Space left in older nodes is not
// used again. Pieces never move, so their pointers hold until the region is done.
void* memory_region_alloc(TMemoryRegion& region, uint32_t n) {
  TMemoryRegionNode* node = region;
  if (node == nullptr || node->size - node->used < n) {
    node = new_region_node(uint64_t(n) + memory_region_spare + memory_region_used(region) / 4,
                           region);
    region = node;
  }
  void* p = reinterpret_cast<char*>(node + 1) + node->used;
  node->used += n;
  return p;
}

uint64_t memory_region_used(const TMemoryRegion& region) {
  uint64_t used = 0;
  for (const TMemoryRegionNode* node = region; node != nullptr; node = node->next) used += node->used;
  return used;
}

void memory_region_done(TMemoryRegion& region) {
  while (region != nullptr) {
    // The link is read first because it lies in the node about to be freed.
    TMemoryRegionNode* next = region->next;
    std::free(region);
    region = next;
  }
}
