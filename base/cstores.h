#ifndef ZEK_BASE_CSTORES_H
#define ZEK_BASE_CSTORES_H

// Low-level stores: the chained byte store tdynamicarray, the byte-keyed hash
// sets THashSet and TTagHashSet, and the growable bit sets tbitset and
// TDynSet.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

class TCStream;
class TZEObject;

// ---------------------------------------------------------------------------
// Chained byte store.

// Element type of a block's data bytes.
using tdynamicblockdata = uint8_t;

// One block of a tdynamicarray.  The data bytes follow the header in the same
// allocation.
struct tdynamicblock {
  uint32_t position;    // offset of the block's first byte in the whole store
  uint32_t size;        // data capacity
  uint32_t used;        // bytes of the block that hold data
  tdynamicblock* next;  // next block, nil for the last

  tdynamicblockdata* data() { return reinterpret_cast<tdynamicblockdata*>(this + 1); }
  const tdynamicblockdata* data() const {
    return reinterpret_cast<const tdynamicblockdata*>(this + 1);
  }
};

// A growable store of bytes made of a chain of zero-filled blocks, with one
// read/write position.  Written data never moves.  Blocks grow from 64 data
// bytes (64, 128, 192, 256, 384, 544, ...) up to the maximum block size.
class tdynamicarray {
public:
  // The maximum block size is raised to 64 when below; the first block is
  // added at once.
  explicit tdynamicarray(uint32_t maximum_block_size);
  ~tdynamicarray();
  tdynamicarray(const tdynamicarray&) = delete;
  tdynamicarray& operator=(const tdynamicarray&) = delete;

  // Number of bytes held: the end of the used bytes of the last block.
  uint32_t byte_size() const { return last_block_ ? last_block_->position + last_block_->used : 0; }
  // Frees every block and starts over with one new block at position 0.  The
  // growth of the block size continues where it was.
  void reset();
  // Moves the position; moving beyond the data extends it with zero bytes.
  // A negative offset is ignored.
  void set_position(int32_t offset);
  // Writes at the position (overwriting what is there) and advances it.
  void write_bytes(const void* buffer, int32_t length);
  // Writes the characters of a short string (at most 255), no length byte.
  void write_short_text(std::string_view text);
  // Reads from the position and advances it; returns the number of bytes
  // read, fewer than asked at the end of the data.
  int32_t read_bytes(void* buffer, int32_t length);
  // Advances the position to the next multiple of k with zero bytes.
  void pad_to_multiple(int32_t k);
  // Appends up to length bytes read from the stream behind the used bytes of
  // the current block and the blocks after it; stops early when the stream
  // gives fewer bytes than asked.  The position does not change.
  void read_from_stream(TCStream& stream, int32_t length);
  // Writes the used bytes of every block, first to last.
  void write_to_stream(TCStream& stream) const;
  // Whether the other store holds the same bytes (false for nil).
  bool same_bytes_as(const tdynamicarray* other) const;

  int32_t position() const { return position_; }
  tdynamicblock* current_block() const { return current_block_; }
  uint32_t block_size() const { return block_size_; }
  uint32_t maximum_block_size() const { return maximum_block_size_; }
  tdynamicblock* first_block() const { return first_block_; }
  tdynamicblock* last_block() const { return last_block_; }

private:
  // Adds a zero-filled block after the last one and returns it; the current
  // block is not changed.
  tdynamicblock* add_block();
  void free_blocks();

  int32_t position_ = 0;
  tdynamicblock* current_block_ = nullptr;
  uint32_t block_size_ = 0;
  uint32_t maximum_block_size_;
  tdynamicblock* first_block_ = nullptr;
  tdynamicblock* last_block_ = nullptr;
};

// ---------------------------------------------------------------------------
// Hash sets of byte-string keys.

struct THashSetItem {
  THashSetItem* next;  // next item in the same bucket
  const void* key;     // the key bytes (the item's own copy when keys are owned)
  int32_t key_length;
  uint32_t hash;
  TZEObject* data;     // filled and read by the caller
};
using PHashSetItem = THashSetItem*;

struct TTagHashSetItem : THashSetItem {
  uint32_t tag;
};
using PTagHashSetItem = TTagHashSetItem*;

class THashSet {
public:
  // The bucket count is 64, doubled while below the initial size.  With
  // owns_keys every item keeps its own copy of the key, stored behind the
  // item; otherwise the item points at the caller's key, which must stay
  // alive.  With owns_objects the items' data objects are freed with them.
  THashSet(int32_t initial_size, bool owns_keys, bool owns_objects);
  virtual ~THashSet();
  THashSet(const THashSet&) = delete;
  THashSet& operator=(const THashSet&) = delete;

  // Frees an item's memory, key copy included.
  virtual void release_item(THashSetItem* item) const;
  // Size of the item record of this class.
  virtual size_t bytes_per_item() const;

  // The item with that key, nil when absent.
  virtual THashSetItem* lookup(const void* key, int32_t length);
  // The item with that key, added (data nil) when absent; found tells
  // whether it existed.
  virtual THashSetItem* lookup_or_insert_reporting(const void* key, int32_t length, bool& found);
  virtual THashSetItem* lookup_or_insert(const void* key, int32_t length);
  // The data of the item with that key, nil when absent.
  virtual TZEObject* data_of(const void* key, int32_t length);
  // Unlinks the item, frees its data when objects are owned and releases
  // it; false when the item is not in its bucket.
  bool remove_item(THashSetItem* item);

  int32_t count() const { return count_; }
  int32_t bucket_count() const { return bucket_count_; }
  bool owns_keys() const { return owns_keys_; }
  bool owns_objects() const { return owns_objects_; }
  // The bucket table: bucket_count() chains linked by THashSetItem::next.
  THashSetItem* const* buckets() const { return buckets_.data(); }

protected:
  // The lookup of every form.  When tagged, the tag must match as well and
  // new items are TTagHashSetItem records carrying it.
  THashSetItem* find_item(const void* key, int32_t length, uint32_t hash, bool tagged, uint32_t tag,
                          bool add, bool& found);

private:
  void grow();

  int32_t count_ = 0;
  bool owns_objects_;
  bool owns_keys_;
  std::vector<THashSetItem*> buckets_;
  int32_t bucket_count_;
};

// A hash set whose keys carry a 32-bit tag besides their bytes: equal bytes
// with different tags are different keys.
class TTagHashSet : public THashSet {
public:
  using THashSet::THashSet;
  // The untagged forms stay visible beside the tagged ones below, as the
  // inherited members they are; the keys of a tagged set are found by the
  // tagged forms.
  using THashSet::data_of;
  using THashSet::lookup;
  using THashSet::lookup_or_insert;
  using THashSet::lookup_or_insert_reporting;

  size_t bytes_per_item() const override;

  TTagHashSetItem* lookup(const void* key, int32_t length, uint32_t tag);
  TTagHashSetItem* lookup_or_insert_reporting(const void* key, int32_t length, uint32_t tag,
                                              bool& found);
  TTagHashSetItem* lookup_or_insert(const void* key, int32_t length, uint32_t tag);
  TZEObject* data_of(const void* key, int32_t length, uint32_t tag);
};

// ---------------------------------------------------------------------------
// Bit sets.  Bit b is the bit of value 2^(b mod 8) in byte b div 8; bits
// beyond the array are clear.

using TByteDynArray = std::vector<uint8_t>;

class tbitset {
public:
  // Room for the given number of bits, all clear.
  explicit tbitset(uint32_t bits);
  // A set of n bytes, all clear.
  static tbitset create_bytes(int32_t n);

  int32_t byte_count() const { return static_cast<int32_t>(data.size()); }
  void clear_all();
  // Sets the length in bytes; new bytes are clear.
  void resize_bytes(int32_t n);
  // Grows the array to b div 8 + 16 bytes when the bit lies beyond it.
  void set_bit(uint32_t b);
  void clear_bit(uint32_t b);
  bool bit_is_set(uint32_t b) const;
  // Adds every bit of the other set (growing to its length when shorter).
  void merge_set(const tbitset& other);
  // Clears every bit that is set in the other, over the bytes both have.
  void subtract_set(const tbitset& other);

  TByteDynArray data;
};

// A bit set held as a plain byte array of the caller; an empty array is the
// empty set.
using TDynSet = std::vector<uint8_t>;

// Grows the array to exactly b div 8 + 1 bytes when shorter, then sets bit b.
void dynset_include(TDynSet& set, uint32_t b);
void dynset_exclude(TDynSet& set, uint32_t b);
bool dynset_contains(const TDynSet& set, uint32_t b);
// set := set + other; set := set - other.  Both grow the set to the other's
// length when it is shorter.
void dynset_union_into(TDynSet& set, const TDynSet& other);
void dynset_difference_into(TDynSet& set, const TDynSet& other);
// result := a + b (the longer's length), a * b (the shorter's length),
// a - b (a's length).  The result may be one of the operands.
void dynset_union(TDynSet& result, const TDynSet& a, const TDynSet& b);
void dynset_intersection(TDynSet& result, const TDynSet& a, const TDynSet& b);
void dynset_and_not(TDynSet& result, const TDynSet& a, const TDynSet& b);
// Whether the sets hold different bits (zero bytes beyond the shorter set do
// not count).
bool dynset_differs(const TDynSet& a, const TDynSet& b);
// Writes the numbers of the set bits in ascending order, separated by ","
// (no spaces, no line end).
void dynset_write(std::FILE* file, const TDynSet& set);

#endif
