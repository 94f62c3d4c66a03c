/*
 * Provides the basic stores: a byte array in chained blocks, hash sets with and without a tag in
 * the key, and two kinds of growing bit set. The array keeps one position for reading and writing
 * together with the block it falls in, and moves both along as data crosses block ends. Both hash
 * sets pass every search and insertion through find_item, which compares, grows the table and
 * creates items. The bit sets are plain byte vectors with bit b in byte b / 8, where a bit past
 * the end counts as clear. The four stores share no data with each other.
 */
#include "base/cstores.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/chashlists.h"
#include "base/clists.h"
#include "base/cstreams.h"

// ---------------------------------------------------------------------------
// tdynamicarray

// Smallest block, and the step by which the nominal block size grows.
static constexpr uint32_t min_dynamic_block_size = 64;

tdynamicarray::tdynamicarray(uint32_t maximum_block_size)
    : maximum_block_size_(std::max(maximum_block_size, min_dynamic_block_size)) {
  // The first block is made at once because the other methods use current_block_ without testing
  // it for null.
  current_block_ = add_block();
}

tdynamicarray::~tdynamicarray() { free_blocks(); }

void tdynamicarray::free_blocks() {
  // Blocks come from calloc and are released with free, so no destructor runs for them. All three
  // pointers must be cleared, since add_block takes a non-null last_block_ as the place to attach
  // the next block.
  tdynamicblock* block = first_block_;
  while (block) {
    tdynamicblock* following = block->next;
    std::free(block);
    block = following;
  }
  first_block_ = nullptr;
  last_block_ = nullptr;
  current_block_ = nullptr;
}

tdynamicblock* tdynamicarray::add_block() {
  if (block_size_ < maximum_block_size_) {
    // The sum is made in 64 bits so that it cannot wrap before the maximum is applied. From 256 on
    // a quarter is added as well: 256 grows to 256 + 64 + 64 = 384.
    uint64_t grown = uint64_t(block_size_) + min_dynamic_block_size;
    if (block_size_ > 255) grown += block_size_ / 4;
    block_size_ = static_cast<uint32_t>(std::min<uint64_t>(grown, maximum_block_size_));
  }
  // The capacity rounds header and data to the allocator's 16-byte steps:
  // 64, 128, 192, 256, 384, 544, ... for the default growth.
  const uint32_t capacity = static_cast<uint32_t>((uint64_t(block_size_) + 24 + 15) / 16 * 16 - 32);
  // Zeroed memory is a requirement, not a convenience: set_position and pad_to_multiple extend the
  // used part without writing anything and count on finding zeros there.
  void* memory = std::calloc(1, sizeof(tdynamicblock) + capacity);
  if (!memory) throw std::bad_alloc();
  auto* block = new (memory) tdynamicblock{};
  block->size = capacity;
  if (last_block_) {
    // A block starts where the capacity of the one before ends, not where its used bytes end.
    // Callers therefore add a block only once the last one is full, otherwise the data would have
    // gaps.
    block->position = last_block_->position + last_block_->size;
    last_block_->next = block;
  } else {
    first_block_ = block;
  }
  last_block_ = block;
  return block;
}

void tdynamicarray::reset() {
  // The nominal block size is not taken back, so an array that had grown starts again with a
  // larger first block.
  free_blocks();
  position_ = 0;
  current_block_ = add_block();
}

void tdynamicarray::set_position(int32_t offset) {
  // A negative offset is ignored and the position stays as it was.
  if (offset < 0) return;
  const uint32_t p = static_cast<uint32_t>(offset);
  tdynamicblock* block = current_block_;
  if (p < block->position || p >= block->position + block->size) {
    // Blocks are linked forwards only, so a target before the current block means starting from
    // the first. With blocks of 64 and 128 bytes, offset 100 is found in the second one, at 36.
    if (p < block->position) block = first_block_;
    while (block && p >= block->position + block->size) block = block->next;
    if (!block) {
      // Beyond the last block: every block passed over is full of zeros.
      while (p >= last_block_->position + last_block_->size) {
        // Marking the block full before adding the next keeps the bytes contiguous; the skipped
        // part becomes zero bytes of the data.
        last_block_->used = last_block_->size;
        add_block();
      }
      block = last_block_;
    }
    current_block_ = block;
  }
  position_ = offset;
  // Moving forwards counts the bytes before the new position as data, so a seek past the end
  // enlarges the array. Moving back never shrinks it.
  if (block->used < p - block->position) block->used = p - block->position;
}

void tdynamicarray::write_bytes(const void* buffer, int32_t length) {
  if (length <= 0) return;
  auto* source = static_cast<const uint8_t*>(buffer);
  uint32_t remaining = static_cast<uint32_t>(length);
  while (remaining > 0) {
    tdynamicblock* block = current_block_;
    const uint32_t offset = static_cast<uint32_t>(position_) - block->position;
    if (offset + remaining < block->size) {
      std::memcpy(block->data() + offset, source, remaining);
      position_ += static_cast<int32_t>(remaining);
      // The used length is only raised, because a write after seeking back may end in the middle
      // of existing data.
      if (block->used < offset + remaining) block->used = offset + remaining;
      return;
    }
    // Fill the block to its end and go on in the next one; a write that ends
    // exactly at the end of the block also moves on.
    const uint32_t part = block->size - offset;
    std::memcpy(block->data() + offset, source, part);
    source += part;
    remaining -= part;
    position_ += static_cast<int32_t>(part);
    block->used = block->size;
    // An existing next block is reused when older data is being overwritten. Writing 100 bytes at
    // the start of a 64-byte block puts 64 here and 36 in the next.
    current_block_ = block->next ? block->next : add_block();
  }
}

void tdynamicarray::write_short_text(std::string_view text) {
  // Writes the characters alone, without length or terminator, and cuts the text after 255 bytes.
  write_bytes(text.data(), static_cast<int32_t>(std::min<size_t>(text.size(), 255)));
}

int32_t tdynamicarray::read_bytes(void* buffer, int32_t length) {
  if (length <= 0) return 0;
  auto* target = static_cast<uint8_t*>(buffer);
  uint32_t remaining = static_cast<uint32_t>(length);
  uint32_t done = 0;
  while (remaining > 0) {
    tdynamicblock* block = current_block_;
    const uint32_t offset = static_cast<uint32_t>(position_) - block->position;
    const uint32_t available = block->used > offset ? block->used - offset : 0;
    // Strictly less: a read that takes the last available byte goes through the code below, so
    // that the position moves on to the next block if there is one.
    if (remaining < available) {
      std::memcpy(target + done, block->data() + offset, remaining);
      position_ += static_cast<int32_t>(remaining);
      done += remaining;
      break;
    }
    std::memcpy(target + done, block->data() + offset, available);
    position_ += static_cast<int32_t>(available);
    done += available;
    remaining -= available;
    if (!block->next) break;  // end of the data
    current_block_ = block->next;
  }
  // Less than the requested length means that the data ended; the rest of the buffer is untouched.
  return static_cast<int32_t>(done);
}

void tdynamicarray::pad_to_multiple(int32_t k) {
  if (k <= 1) return;
  // For position 13 and k = 8 the remainder is 5, so 3 bytes are skipped and the position becomes
  // 16. An aligned position needs nothing.
  const uint32_t r = static_cast<uint32_t>(position_) % static_cast<uint32_t>(k);
  if (r == 0) return;
  const uint32_t fill = static_cast<uint32_t>(k) - r;
  tdynamicblock* block = current_block_;
  const uint32_t offset = static_cast<uint32_t>(position_) - block->position;
  if (offset + fill <= block->size) {
    // The zero bytes fit in this block (possibly ending exactly at its end).
    position_ += static_cast<int32_t>(fill);
    if (block->used < offset + fill) block->used = offset + fill;
  } else {
    // The fill reaches past the block: continue in the following blocks,
    // adding as many as the fill needs.
    set_position(position_ + static_cast<int32_t>(fill));
  }
}

void tdynamicarray::read_from_stream(TCStream& stream, int32_t length) {
  // Appends behind the used bytes, not at the current position, and works with a local block
  // pointer: position_ and current_block_ stay where they were, so the new bytes can be read from
  // there on.
  tdynamicblock* block = current_block_;
  while (length > 0) {
    if (block->used == block->size) block = block->next ? block->next : add_block();
    const uint32_t wanted = std::min<uint32_t>(block->size - block->used, static_cast<uint32_t>(length));
    const int32_t got = stream.read_bytes(block->data() + block->used, static_cast<int32_t>(wanted));
    if (got <= 0) break;
    block->used += static_cast<uint32_t>(got);
    length -= got;
    // A short read is taken as the end of the stream, so fewer bytes than asked for may arrive
    // without any report.
    if (static_cast<uint32_t>(got) < wanted) break;
  }
}

void tdynamicarray::write_to_stream(TCStream& stream) const {
  // Goes by the used length of each block, so the whole content is written wherever the position
  // stands.
  for (const tdynamicblock* block = first_block_; block; block = block->next)
    if (block->used > 0) stream.write_bytes(block->data(), static_cast<int32_t>(block->used));
}

bool tdynamicarray::same_bytes_as(const tdynamicarray* other) const {
  // The total sizes are compared first; after that the block boundaries may still differ, as they
  // depend on how each array grew, so each side advances through its own blocks.
  if (!other || byte_size() != other->byte_size()) return false;
  const tdynamicblock* a = first_block_;
  const tdynamicblock* b = other->first_block_;
  uint32_t ia = 0, ib = 0;
  for (;;) {
    // Skip exhausted (or empty) blocks on both sides.
    while (a && ia >= a->used) a = a->next, ia = 0;
    while (b && ib >= b->used) b = b->next, ib = 0;
    // Both null means that both ran out together without a difference.
    if (!a || !b) return a == b;
    // Only the stretch that lies within one block on both sides is compared: blocks of 64 and 36
    // bytes against one of 100 give runs of 64 and 36.
    const uint32_t n = std::min(a->used - ia, b->used - ib);
    const uint8_t* pa = a->data() + ia;
    const uint8_t* pb = b->data() + ib;
    if (pa != pb && std::memcmp(pa, pb, n) != 0) return false;
    ia += n;
    ib += n;
  }
}

// ---------------------------------------------------------------------------
// THashSet and TTagHashSet

THashSet::THashSet(int32_t initial_size, bool owns_keys, bool owns_objects)
    : owns_objects_(owns_objects), owns_keys_(owns_keys), bucket_count_(64) {
  while (bucket_count_ < initial_size && bucket_count_ < (1 << 30)) bucket_count_ *= 2;
  // The bucket count is a power of two, at least 64, because buckets are chosen with a mask
  // instead of a division. An initial size of 100 gives 128.
  buckets_.assign(static_cast<size_t>(bucket_count_), nullptr);
}

THashSet::~THashSet() {
  for (THashSetItem* item : buckets_) {
    while (item) {
      // The link is read before the item is released. A copied key needs no release of its own, as
      // it lies in the same allocation as its item.
      THashSetItem* following = item->next;
      if (owns_objects_) delete item->data;
      release_item(item);
      item = following;
    }
  }
}

void THashSet::release_item(THashSetItem* item) const { ::operator delete(item); }

size_t THashSet::bytes_per_item() const { return sizeof(THashSetItem); }

void THashSet::grow() {
  const int32_t new_count = bucket_count_ * 2;
  std::vector<THashSetItem*> table(static_cast<size_t>(new_count), nullptr);
  const uint32_t mask = static_cast<uint32_t>(new_count) - 1;
  for (THashSetItem* item : buckets_) {
    while (item) {
      THashSetItem* following = item->next;
      // The stored hash saves hashing the keys again. Items are relinked and not copied, so
      // pointers to them held by callers stay valid, though the order within a bucket changes.
      THashSetItem*& head = table[item->hash & mask];
      item->next = head;
      head = item;
      item = following;
    }
  }
  buckets_.swap(table);
  bucket_count_ = new_count;
}

// Shared search of both sets. The hash must have been computed from the same key, and the tag
// where there is one, since it picks the bucket. With tagged set the items are cast to
// TTagHashSetItem, so that is allowed only for a set that creates such items.
THashSetItem* THashSet::find_item(const void* key, int32_t length, uint32_t hash, bool tagged,
                                  uint32_t tag, bool add, bool& found) {
  if (length < 0) length = 0;
  for (;;) {
    THashSetItem** link = &buckets_[hash & (static_cast<uint32_t>(bucket_count_) - 1)];
    while (THashSetItem* item = *link) {
      // The cheap comparisons come first, and the key bytes are read only when they all agree. An
      // empty key matches without touching the pointer.
      if (item->hash == hash && item->key_length == length &&
          (!tagged || static_cast<TTagHashSetItem*>(item)->tag == tag) &&
          (length == 0 || std::memcmp(item->key, key, static_cast<size_t>(length)) == 0)) {
        found = true;
        return item;
      }
      link = &item->next;
    }
    found = false;
    if (!add) return nullptr;
    // With 64 buckets the 66th insertion doubles the table. The search must then start over,
    // because link points into the old table.
    if (count_ > bucket_count_) {
      grow();
      continue;
    }
    const size_t item_size = bytes_per_item();
    // One allocation holds the item and, directly behind it, the copy of an owned key.
    void* memory = ::operator new(item_size + (owns_keys_ ? static_cast<size_t>(length) : 0));
    THashSetItem* item;
    if (item_size >= sizeof(TTagHashSetItem)) {
      auto* tag_item = new (memory) TTagHashSetItem{};
      tag_item->tag = tag;
      item = tag_item;
    } else {
      item = new (memory) THashSetItem{};
    }
    item->key_length = length;
    item->hash = hash;
    if (owns_keys_) {
      auto* copy = static_cast<uint8_t*>(memory) + item_size;
      if (length > 0) std::memcpy(copy, key, static_cast<size_t>(length));
      item->key = copy;
    } else {
      // Without ownership just the pointer is stored, so the caller must keep the bytes alive and
      // unchanged as long as the item is in the set.
      item->key = key;
    }
    *link = item;
    ++count_;
    return item;
  }
}

THashSetItem* THashSet::lookup(const void* key, int32_t length) {
  bool found;
  return find_item(key, length, hash_bytes(key, length), false, 0, false, found);
}

THashSetItem* THashSet::lookup_or_insert_reporting(const void* key, int32_t length, bool& found) {
  return find_item(key, length, hash_bytes(key, length), false, 0, true, found);
}

THashSetItem* THashSet::lookup_or_insert(const void* key, int32_t length) {
  bool found;
  return find_item(key, length, hash_bytes(key, length), false, 0, true, found);
}

TZEObject* THashSet::data_of(const void* key, int32_t length) {
  THashSetItem* item = lookup(key, length);
  // A null result can mean that the key is absent or that its item carries null data; use lookup
  // to tell these apart.
  return item ? item->data : nullptr;
}

bool THashSet::remove_item(THashSetItem* item) {
  if (!item) return false;
  // The item is searched by address in its own bucket, so one that belongs to another set gives
  // false. Its hash is read first, so the pointer must refer to a live item.
  THashSetItem** link = &buckets_[item->hash & (static_cast<uint32_t>(bucket_count_) - 1)];
  while (*link && *link != item) link = &(*link)->next;
  if (!*link) return false;
  *link = item->next;
  if (owns_objects_) delete item->data;
  release_item(item);
  --count_;
  return true;
}

size_t TTagHashSet::bytes_per_item() const { return sizeof(TTagHashSetItem); }

// The tag enters both the hash and the comparison, so the same bytes under tags 1 and 2 are two
// separate entries.
TTagHashSetItem* TTagHashSet::lookup(const void* key, int32_t length, uint32_t tag) {
  bool found;
  return static_cast<TTagHashSetItem*>(
      find_item(key, length, hash_bytes(key, length, tag), true, tag, false, found));
}

TTagHashSetItem* TTagHashSet::lookup_or_insert_reporting(const void* key, int32_t length,
                                                         uint32_t tag, bool& found) {
  return static_cast<TTagHashSetItem*>(
      find_item(key, length, hash_bytes(key, length, tag), true, tag, true, found));
}

TTagHashSetItem* TTagHashSet::lookup_or_insert(const void* key, int32_t length, uint32_t tag) {
  bool found;
  return lookup_or_insert_reporting(key, length, tag, found);
}

TZEObject* TTagHashSet::data_of(const void* key, int32_t length, uint32_t tag) {
  TTagHashSetItem* item = lookup(key, length, tag);
  return item ? item->data : nullptr;
}

// ---------------------------------------------------------------------------
// tbitset

tbitset::tbitset(uint32_t bits) : data(static_cast<size_t>((uint64_t(bits) + 7) / 8), 0) {}

tbitset tbitset::create_bytes(int32_t n) {
  // Counts in bytes, unlike the constructor, which takes bits and rounds up; a negative count
  // gives an empty set.
  tbitset set(0);
  set.data.assign(static_cast<size_t>(std::max(n, 0)), 0);
  return set;
}

void tbitset::clear_all() { std::fill(data.begin(), data.end(), uint8_t(0)); }

// Shrinking drops the bits in the removed bytes, and growing adds clear ones.
void tbitset::resize_bytes(int32_t n) { data.resize(static_cast<size_t>(std::max(n, 0)), 0); }

void tbitset::set_bit(uint32_t b) {
  const size_t index = b / 8;
  // Sixteen bytes are reserved beyond what is needed so that rising bit numbers do not resize each
  // time: bit 42 lies in byte 5, and a shorter set grows to 21 bytes. The size therefore says
  // nothing about the highest bit set.
  if (index >= data.size()) data.resize(index + 16, 0);
  data[index] |= uint8_t(1u << (b % 8));
}

void tbitset::clear_bit(uint32_t b) {
  const size_t index = b / 8;
  // A bit past the end is already clear, so the set does not grow.
  if (index < data.size()) data[index] &= uint8_t(~(1u << (b % 8)));
}

bool tbitset::bit_is_set(uint32_t b) const {
  const size_t index = b / 8;
  return index < data.size() && (data[index] & (1u << (b % 8))) != 0;
}

void tbitset::merge_set(const tbitset& other) {
  if (data.size() < other.data.size()) data.resize(other.data.size(), 0);
  for (size_t i = 0; i < other.data.size(); ++i) data[i] |= other.data[i];
}

void tbitset::subtract_set(const tbitset& other) {
  const size_t n = std::min(data.size(), other.data.size());
  for (size_t i = 0; i < n; ++i) data[i] &= uint8_t(~other.data[i]);
}

// ---------------------------------------------------------------------------
// TDynSet

void dynset_include(TDynSet& set, uint32_t b) {
  const size_t index = b / 8;
  // Grows to exactly the byte needed, without the spare room that tbitset::set_bit adds.
  if (index >= set.size()) set.resize(index + 1, 0);
  set[index] |= uint8_t(1u << (b % 8));
}

void dynset_exclude(TDynSet& set, uint32_t b) {
  const size_t index = b / 8;
  if (index < set.size()) set[index] &= uint8_t(~(1u << (b % 8)));
}

bool dynset_contains(const TDynSet& set, uint32_t b) {
  const size_t index = b / 8;
  return index < set.size() && (set[index] & (1u << (b % 8))) != 0;
}

void dynset_union_into(TDynSet& set, const TDynSet& other) {
  if (set.size() < other.size()) set.resize(other.size(), 0);
  for (size_t i = 0; i < other.size(); ++i) set[i] |= other[i];
}

void dynset_difference_into(TDynSet& set, const TDynSet& other) {
  // The growth does not alter the membership, only the length: set ends up at least as long as
  // other.
  if (set.size() < other.size()) set.resize(other.size(), 0);
  for (size_t i = 0; i < other.size(); ++i) set[i] &= uint8_t(~other[i]);
}

void dynset_union(TDynSet& result, const TDynSet& a, const TDynSet& b) {
  // The union is symmetric: arrange that the result is a copy of (or is)
  // the first operand and or the second one in.
  const TDynSet& x = &result == &b ? b : a;
  const TDynSet& y = &result == &b ? a : b;
  if (&result != &x) result = x;
  dynset_union_into(result, y);
}

void dynset_intersection(TDynSet& result, const TDynSet& a, const TDynSet& b) {
  // The operands are swapped when result is b, since copying a into result would destroy b before
  // it is used.
  const TDynSet& x = &result == &b ? b : a;
  const TDynSet& y = &result == &b ? a : b;
  if (&result != &x) result = x;
  const size_t n = std::min(result.size(), y.size());
  // Bytes that only one operand has cannot hold common bits, so the result is cut to the shorter
  // length.
  result.resize(n);
  for (size_t i = 0; i < n; ++i) result[i] &= y[i];
}

void dynset_and_not(TDynSet& result, const TDynSet& a, const TDynSet& b) {
  // A difference cannot swap its operands as the union does, so it is built in a temporary when
  // result is b. The inner call has a fresh result and does not come back here.
  if (&result == &b && &result != &a) {
    TDynSet difference;
    dynset_and_not(difference, a, b);
    result = std::move(difference);
    return;
  }
  if (&result != &a) result = a;
  if (&result == &b) {  // a - a
    std::fill(result.begin(), result.end(), uint8_t(0));
    return;
  }
  const size_t n = std::min(result.size(), b.size());
  // Bytes of a beyond the end of b stay as they are, because b has no bits there to remove.
  for (size_t i = 0; i < n; ++i) result[i] &= uint8_t(~b[i]);
}

bool dynset_differs(const TDynSet& a, const TDynSet& b) {
  const size_t common = std::min(a.size(), b.size());
  if (common > 0 && std::memcmp(a.data(), b.data(), common) != 0) return true;
  // Sets of different length are the same if the extra bytes are all zero, so a set that merely
  // grew does not differ.
  const TDynSet& longer = a.size() > b.size() ? a : b;
  return std::any_of(longer.begin() + static_cast<std::ptrdiff_t>(common), longer.end(),
                     [](uint8_t byte) { return byte != 0; });
}

void dynset_write(std::FILE* file, const TDynSet& set) {
  std::string text;
  char number[16];
  for (size_t index = 0; index < set.size(); ++index) {
    const uint8_t byte = set[index];
    if (byte == 0) continue;
    for (uint32_t bit = 0; bit < 8; ++bit) {
      if (!(byte & (1u << bit))) continue;
      if (!text.empty()) text += ',';
      // The digits come without a terminator, hence the append by range. Bytes 5 and 1 produce
      // "0,2,8", in ascending order; an empty set writes nothing.
      const auto end = std::to_chars(number, number + sizeof number, index * 8 + bit).ptr;
      text.append(number, end);
    }
  }
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
}
