/*
 * Exercises three kinds of storage: a byte store built from a chain of growing blocks, hash sets
 * with and without a tag, and bit sets kept as byte arrays. The store tests write, seek, pad, read
 * and stream known byte patterns, then compare the content and check the layout of the chain, with
 * an in-memory stream standing at the other end. The hash set tests work through the returned item
 * pointers and use a global count of destroyed objects to show who owns the data. The bit set
 * tests compare raw bytes, so they also fix how long a set becomes after an operation.
 */
#include "base/cstores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/chashlists.h"
#include "base/clists.h"
#include "base/cstreams.h"

namespace {

// A stream over a byte vector.  A chunk limit above 0 makes every read
// return at most that many bytes.
class tvectorstream : public TCStream {
public:
  explicit tvectorstream(std::vector<uint8_t> bytes = {}, int32_t chunk = 0)
      : data(std::move(bytes)), chunk_limit(chunk) {}

  int32_t read_bytes(void* buffer, int32_t count) override {
    int32_t n = std::min<int32_t>(count, static_cast<int32_t>(data.size()) - pos);
    if (chunk_limit > 0) n = std::min(n, chunk_limit);
    std::memcpy(buffer, data.data() + pos, static_cast<size_t>(n));
    pos += n;
    ++reads;
    return n;
  }
  int32_t write_bytes(const void* buffer, int32_t count) override {
    auto* p = static_cast<const uint8_t*>(buffer);
    data.insert(data.end(), p, p + count);
    ++writes;
    return count;
  }
  int32_t reposition(int32_t offset, uint16_t) override { return pos = offset; }

  std::vector<uint8_t> data;
  int32_t chunk_limit;
  int32_t pos = 0;
  int reads = 0;
  int writes = 0;
};

// The step 7 is odd, so values repeat only after 256 bytes, and data shifted by less than that
// cannot compare equal by chance.
std::vector<uint8_t> pattern(size_t n, uint8_t start = 1) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(start + i * 7);
  return bytes;
}

std::vector<uint32_t> capacities(const tdynamicarray& store) {
  std::vector<uint32_t> result;
  for (const tdynamicblock* b = store.first_block(); b; b = b->next) result.push_back(b->size);
  return result;
}

// Checks the chain: consecutive offsets, every block but the last full, and
// the current block holding the position.
void check_chain(const tdynamicarray& store) {
  uint32_t expected_position = 0;
  for (const tdynamicblock* b = store.first_block(); b; b = b->next) {
    EXPECT_EQ(b->position, expected_position);
    if (b->next) {
      EXPECT_EQ(b->used, b->size);
    }
    EXPECT_LE(b->used, b->size);
    expected_position += b->size;
  }
  const tdynamicblock* current = store.current_block();
  ASSERT_NE(current, nullptr);
  EXPECT_LE(current->position, static_cast<uint32_t>(store.position()));
  // The upper bound is inclusive: after ten bytes go into a new store, the position is 10 and so
  // is used in the current block.
  EXPECT_LE(static_cast<uint32_t>(store.position()), current->position + current->used);
}

std::vector<uint8_t> read_all(tdynamicarray& store) {
  // Asking for ten bytes more than are stored makes the read stop by itself, and cutting the
  // vector to the returned count exposes a wrong length. The position is left at the end of the
  // data.
  std::vector<uint8_t> bytes(store.byte_size() + 10);
  store.set_position(0);
  bytes.resize(static_cast<size_t>(store.read_bytes(bytes.data(), static_cast<int32_t>(bytes.size()))));
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// tdynamicarray

TEST(DynamicArray, StartsWithOneEmptyBlockOf64Bytes) {
  tdynamicarray store(4096);
  EXPECT_EQ(store.byte_size(), 0u);
  EXPECT_EQ(store.position(), 0);
  EXPECT_EQ(capacities(store), (std::vector<uint32_t>{64}));
  EXPECT_EQ(store.first_block()->used, 0u);
  EXPECT_EQ(store.current_block(), store.first_block());

  tdynamicarray small(10);  // the maximum is raised to 64
  EXPECT_EQ(small.maximum_block_size(), 64u);
  EXPECT_EQ(capacities(small), (std::vector<uint32_t>{64}));
}

TEST(DynamicArray, BlockCapacitiesFollowTheGrowthAndStopAtTheMaximum) {
  struct tcase {
    uint32_t maximum;
    std::vector<uint32_t> expected;
  };
  const std::vector<tcase> cases = {
      {1u << 20, {64, 128, 192, 256, 384, 544, 736}},
      {64, {64, 64, 64, 64, 64, 64, 64}},
      {256, {64, 128, 192, 256, 256, 256, 256}},
      {300, {64, 128, 192, 256, 304, 304, 304}},  // block size 300, capacity rounded
  };
  for (const tcase& c : cases) {
    tdynamicarray store(c.maximum);
    // Each pass writes exactly the capacity of the current, still empty block; filling it appends
    // the next one, so the loop advances by one block.
    while (capacities(store).size() < c.expected.size()) {
      const std::vector<uint8_t> bytes(store.current_block()->size);
      store.write_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    EXPECT_EQ(capacities(store), c.expected) << "maximum " << c.maximum;
    check_chain(store);
  }
}

TEST(DynamicArray, WriteEndingAtABlockEndMovesIntoAFreshBlock) {
  tdynamicarray store(4096);
  const auto bytes = pattern(64);
  store.write_bytes(bytes.data(), 64);
  EXPECT_EQ(store.position(), 64);
  EXPECT_EQ(store.byte_size(), 64u);
  ASSERT_EQ(capacities(store).size(), 2u);
  EXPECT_EQ(store.current_block(), store.last_block());
  // Position 64 is both the end of the first block and the start of the second; the store settles
  // on the second, so the next write finds room at once.
  EXPECT_EQ(store.last_block()->position, 64u);
  EXPECT_EQ(store.last_block()->used, 0u);
  check_chain(store);

  // One byte short of the end stays in the block.
  tdynamicarray other(4096);
  other.write_bytes(bytes.data(), 63);
  EXPECT_EQ(capacities(other).size(), 1u);
}

TEST(DynamicArray, WritesAcrossBlocksReadBackAndOverwriteInPlace) {
  tdynamicarray store(64);
  const auto bytes = pattern(1000);
  store.write_bytes(bytes.data(), 300);
  store.write_bytes(bytes.data() + 300, 700);
  EXPECT_EQ(store.byte_size(), 1000u);
  check_chain(store);
  EXPECT_EQ(read_all(store), bytes);

  // Overwrite across a block boundary, then read that part back.
  const auto patch = pattern(10, 200);
  // Bytes 60 to 69 straddle the boundary at 64: four go into the first block and six into the
  // second.
  store.set_position(60);
  store.write_bytes(patch.data(), 10);
  EXPECT_EQ(store.position(), 70);
  EXPECT_EQ(store.byte_size(), 1000u);
  std::vector<uint8_t> expected = bytes;
  std::copy(patch.begin(), patch.end(), expected.begin() + 60);
  EXPECT_EQ(read_all(store), expected);

  // Going back to an earlier block and reading forward.
  store.set_position(130);
  uint8_t part[5];
  EXPECT_EQ(store.read_bytes(part, 5), 5);
  EXPECT_EQ(std::vector<uint8_t>(part, part + 5),
            std::vector<uint8_t>(expected.begin() + 130, expected.begin() + 135));
  check_chain(store);
}

TEST(DynamicArray, SetPositionBeyondTheDataExtendsItWithZeros) {
  tdynamicarray store(64);
  store.set_position(1000);
  EXPECT_EQ(store.position(), 1000);
  EXPECT_EQ(store.byte_size(), 1000u);
  check_chain(store);
  EXPECT_EQ(read_all(store), std::vector<uint8_t>(1000, 0));

  // A position exactly at the end of the last block's range adds a block.
  tdynamicarray exact(64);
  exact.set_position(64);
  EXPECT_EQ(capacities(exact).size(), 2u);
  EXPECT_EQ(exact.byte_size(), 64u);
  check_chain(exact);

  // Within the data only the position moves.
  tdynamicarray inner(64);
  const auto bytes = pattern(10);
  inner.write_bytes(bytes.data(), 10);
  inner.set_position(3);
  EXPECT_EQ(inner.byte_size(), 10u);
  inner.set_position(-1);  // ignored
  EXPECT_EQ(inner.position(), 3);
}

TEST(DynamicArray, ReadPastTheEndReturnsTheBytesRead) {
  tdynamicarray store(64);
  const auto bytes = pattern(100);
  store.write_bytes(bytes.data(), 100);
  store.set_position(90);
  uint8_t buffer[50];
  // 50 bytes are asked for at 90 of 100, so ten arrive and the position stops at the end; the next
  // read returns 0.
  EXPECT_EQ(store.read_bytes(buffer, 50), 10);
  EXPECT_EQ(store.position(), 100);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10),
            std::vector<uint8_t>(bytes.begin() + 90, bytes.end()));
  EXPECT_EQ(store.read_bytes(buffer, 50), 0);
  check_chain(store);
}

TEST(DynamicArray, PadsToAMultipleWithZeros) {
  struct tcase {
    int32_t start;  // bytes written first
    int32_t k;
    int32_t position;
    size_t blocks;
  };
  const std::vector<tcase> cases = {
      {60, 16, 64, 1},      // the fill ends exactly at the block end: no block added
      {50, 16, 64, 1},
      {64, 16, 64, 2},      // already aligned (the write moved into block 2)
      {60, 24, 72, 2},      // the fill reaches past the block end
      {0, 8, 0, 1},
      {17, 1, 17, 1},
      {17, 4096, 4096, 65}, // a fill longer than any one block
  };
  for (const tcase& c : cases) {
    tdynamicarray store(64);
    const auto bytes = pattern(static_cast<size_t>(c.start));
    store.write_bytes(bytes.data(), c.start);
    // 60 to 16 needs four zeros and fills the block without adding another, unlike a write of the
    // same bytes; 60 to 24 needs twelve, four before the boundary and eight behind it. 17 to 4096
    // gives 64 full blocks and an empty one.
    store.pad_to_multiple(c.k);
    EXPECT_EQ(store.position(), c.position) << c.start << " to " << c.k;
    EXPECT_EQ(store.byte_size(), static_cast<uint32_t>(c.position)) << c.start << " to " << c.k;
    EXPECT_EQ(capacities(store).size(), c.blocks) << c.start << " to " << c.k;
    // Runs before the extra write because a full last block with the position at its end is a
    // valid state, and the Z must then open a new block.
    check_chain(store);
    // The padding reads back as zeros and writing goes on behind it.
    store.write_bytes("Z", 1);
    std::vector<uint8_t> expected = bytes;
    expected.resize(static_cast<size_t>(c.position), 0);
    expected.push_back('Z');
    EXPECT_EQ(read_all(store), expected) << c.start << " to " << c.k;
  }

  // Padding inside the data moves the position without growing the data.
  tdynamicarray store(64);
  const auto bytes = pattern(40);
  store.write_bytes(bytes.data(), 40);
  store.set_position(5);
  // The position moves from 5 to 8 over existing bytes; they keep their values and are not zeroed,
  // as the last comparison shows.
  store.pad_to_multiple(8);
  EXPECT_EQ(store.position(), 8);
  EXPECT_EQ(store.byte_size(), 40u);
  EXPECT_EQ(read_all(store), bytes);
}

TEST(DynamicArray, ResetKeepsTheBlockGrowth) {
  tdynamicarray store(4096);
  const auto bytes = pattern(200);
  store.write_bytes(bytes.data(), 200);  // blocks of 64, 128, 192
  // The old blocks are given up but the growth goes on: after 64, 128 and 192 the one remaining
  // block has the next size, 256, not 64 again.
  store.reset();
  EXPECT_EQ(store.byte_size(), 0u);
  EXPECT_EQ(store.position(), 0);
  EXPECT_EQ(capacities(store), (std::vector<uint32_t>{256}));
  store.write_bytes(bytes.data(), 10);
  EXPECT_EQ(read_all(store), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
}

TEST(DynamicArray, WritesShortTextWithoutLengthByte) {
  tdynamicarray store(64);
  store.write_short_text("abc");
  store.write_short_text(std::string(300, 'x'));  // a short string holds 255
  EXPECT_EQ(store.byte_size(), 3u + 255u);
  const auto bytes = read_all(store);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "abc");
}

TEST(DynamicArray, FillsFromAStreamAndWritesToAStream) {
  const auto bytes = pattern(700);
  tdynamicarray store(64);
  tvectorstream input(bytes);
  store.read_from_stream(input, 700);
  EXPECT_EQ(store.byte_size(), 700u);
  EXPECT_EQ(store.position(), 0);
  check_chain(store);
  EXPECT_EQ(read_all(store), bytes);

  tvectorstream output;
  // read_all left the position at the end, yet the whole content is expected, so the output does
  // not start from the position.
  store.write_to_stream(output);
  EXPECT_EQ(output.data, bytes);

  // Behind data already held, and only as many bytes as asked.
  tdynamicarray more(4096);
  more.write_bytes(bytes.data(), 10);
  tvectorstream rest(std::vector<uint8_t>(bytes.begin() + 10, bytes.end()));
  // Moving to 0 shows that stream bytes go behind the data and not to the position: the first ten
  // bytes survive and the next 90 follow.
  more.set_position(0);
  more.read_from_stream(rest, 90);
  EXPECT_EQ(more.byte_size(), 100u);
  EXPECT_EQ(more.position(), 0);
  EXPECT_EQ(read_all(more), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
}

TEST(DynamicArray, StopsFillingWhenTheStreamGivesFewerBytes) {
  const auto bytes = pattern(100);
  tdynamicarray store(64);
  tvectorstream input(bytes);
  store.read_from_stream(input, 500);
  EXPECT_EQ(store.byte_size(), 100u);
  EXPECT_EQ(read_all(store), bytes);

  tdynamicarray chunked(64);
  tvectorstream slow(bytes, 10);
  // The stream has 100 bytes but gives ten per call; the first short read counts as the end, so
  // one call is made and ten bytes are stored.
  chunked.read_from_stream(slow, 100);
  EXPECT_EQ(chunked.byte_size(), 10u);
  EXPECT_EQ(slow.reads, 1);
}

TEST(DynamicArray, ComparesBytesAcrossDifferentBlockBoundaries) {
  const auto bytes = pattern(1500);
  // Blocks of 64 bytes against growing ones put the boundaries at different offsets, so the
  // comparison must advance through both chains separately.
  tdynamicarray a(64), b(4096), c(4096);
  a.write_bytes(bytes.data(), 1500);
  b.write_bytes(bytes.data(), 700);
  b.write_bytes(bytes.data() + 700, 800);
  EXPECT_TRUE(a.same_bytes_as(&b));
  EXPECT_TRUE(b.same_bytes_as(&a));
  EXPECT_TRUE(a.same_bytes_as(&a));
  EXPECT_FALSE(a.same_bytes_as(nullptr));

  c.write_bytes(bytes.data(), 1499);
  EXPECT_FALSE(a.same_bytes_as(&c));  // sizes differ
  // The literal's first byte is 0, while pattern gives 1 + 1499 * 7 = 10494, or 254 in a byte, so
  // the sizes match and only the last byte differs.
  c.write_bytes("\x00", 1);
  EXPECT_FALSE(a.same_bytes_as(&c));  // the last byte differs

  tdynamicarray empty1(64), empty2(4096);
  EXPECT_TRUE(empty1.same_bytes_as(&empty2));
  empty1.write_bytes(bytes.data(), 64);  // a trailing empty block on one side only
  tvectorstream input(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64));
  empty2.read_from_stream(input, 64);
  // A write that fills the block appends an empty one, while filling from a stream does not; the
  // same 64 bytes thus lie in two chains of different length that must still compare equal.
  ASSERT_EQ(capacities(empty1).size(), 2u);
  ASSERT_EQ(capacities(empty2).size(), 1u);
  EXPECT_TRUE(empty1.same_bytes_as(&empty2));
  EXPECT_TRUE(empty2.same_bytes_as(&empty1));
}

// ---------------------------------------------------------------------------
// THashSet and TTagHashSet

namespace {
// Shared by the tests below and also raised when a tcounted on the stack goes out of scope, so a
// test sets it to 0 before it counts.
int destroyed_objects = 0;
struct tcounted : TZEObject {
  ~tcounted() override { ++destroyed_objects; }
};
}  // namespace

TEST(HashSet, BucketCountIsAPowerOfTwoOfAtLeast64) {
  struct tcase {
    int32_t initial;
    int32_t buckets;
  };
  // Requests are rounded up, as 65 to 128 and 1000 to 1024; zero and negative ones fall back to
  // the minimum of 64.
  for (const tcase& c : std::vector<tcase>{{0, 64}, {-5, 64}, {64, 64}, {65, 128}, {100, 128}, {1000, 1024}}) {
    THashSet set(c.initial, true, false);
    EXPECT_EQ(set.bucket_count(), c.buckets) << c.initial;
    EXPECT_EQ(set.count(), 0);
  }
}

TEST(HashSet, DoublesWhenAKeyIsAddedWhileCountExceedsTheBuckets) {
  THashSet set(100, true, false);
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back("key" + std::to_string(i));
  auto add = [&](int i) {
    bool found = true;
    set.lookup_or_insert_reporting(keys[i].data(), static_cast<int32_t>(keys[i].size()), found);
    EXPECT_FALSE(found);
  };
  // The count is tested before the new key is added: the 129th key meets 128, which does not
  // exceed 128 buckets; the 130th meets 129 and doubles them.
  for (int i = 0; i < 129; ++i) add(i);
  EXPECT_EQ(set.count(), 129);
  EXPECT_EQ(set.bucket_count(), 128);  // the 129th key came in without growth
  add(129);
  EXPECT_EQ(set.count(), 130);
  EXPECT_EQ(set.bucket_count(), 256);
  for (int i = 130; i < 300; ++i) add(i);
  for (int i = 0; i < 300; ++i) {
    THashSetItem* item = set.lookup(keys[i].data(), static_cast<int32_t>(keys[i].size()));
    ASSERT_NE(item, nullptr) << keys[i];
    EXPECT_EQ(std::string(static_cast<const char*>(item->key), item->key_length), keys[i]);
  }
  // Every item sits in the bucket of its hash.
  int32_t total = 0;
  for (int32_t b = 0; b < set.bucket_count(); ++b)
    for (THashSetItem* item = set.buckets()[b]; item; item = item->next) {
      // A power-of-two bucket count makes count - 1 a mask of the low hash bits, so doubling has
      // to move the items whose next bit is set.
      EXPECT_EQ(static_cast<int32_t>(item->hash & uint32_t(set.bucket_count() - 1)), b);
      ++total;
    }
  EXPECT_EQ(total, 300);
}

TEST(HashSet, LooksUpInsertsAndReportsTheData) {
  // The second argument makes the set copy keys, the third makes it delete the data; object lives
  // on the stack, so the third must be false.
  THashSet set(10, true, false);
  tcounted object;
  EXPECT_EQ(set.lookup("abc", 3), nullptr);
  EXPECT_EQ(set.data_of("abc", 3), nullptr);
  EXPECT_EQ(set.count(), 0);

  bool found = true;
  THashSetItem* item = set.lookup_or_insert_reporting("abc", 3, found);
  EXPECT_FALSE(found);
  EXPECT_EQ(item->data, nullptr);
  item->data = &object;
  EXPECT_EQ(set.lookup_or_insert_reporting("abc", 3, found), item);
  EXPECT_TRUE(found);
  EXPECT_EQ(set.lookup_or_insert("abc", 3), item);
  EXPECT_EQ(set.data_of("abc", 3), &object);

  // Keys that share a prefix, and the empty key, are distinct.
  EXPECT_NE(set.lookup_or_insert("ab", 2), item);
  THashSetItem* empty = set.lookup_or_insert("", 0);
  EXPECT_EQ(set.lookup("", 0), empty);
  EXPECT_EQ(set.count(), 3);
}

TEST(HashSet, OwnedKeysAreCopiesOtherKeysTheCallersBytes) {
  char key[] = "name";
  THashSet borrowed(10, false, false);
  THashSetItem* item = borrowed.lookup_or_insert(key, 4);
  // The item points into the caller's array, so those bytes must outlive the item and stay
  // unchanged.
  EXPECT_EQ(item->key, static_cast<const void*>(key));

  THashSet owned(10, true, false);
  item = owned.lookup_or_insert(key, 4);
  EXPECT_NE(item->key, static_cast<const void*>(key));
  key[0] = 'g';
  EXPECT_EQ(std::memcmp(item->key, "name", 4), 0);
  EXPECT_EQ(owned.lookup("name", 4), item);
}

TEST(HashSet, FreesOwnedObjectsOnRemovalAndDestruction) {
  destroyed_objects = 0;
  {
    THashSet set(10, true, true);
    set.lookup_or_insert("a", 1)->data = new tcounted;
    set.lookup_or_insert("b", 1)->data = new tcounted;
    set.lookup_or_insert("c", 1);  // no data
    EXPECT_TRUE(set.remove_item(set.lookup("a", 1)));
    EXPECT_EQ(destroyed_objects, 1);
    EXPECT_EQ(set.count(), 2);
    EXPECT_EQ(set.lookup("a", 1), nullptr);

    THashSet other(10, true, true);
    // The key b exists in both sets, so removal has to look for this very item and not for an
    // equal key.
    EXPECT_FALSE(set.remove_item(other.lookup_or_insert("b", 1)));  // not in this set
    EXPECT_FALSE(set.remove_item(nullptr));
    EXPECT_EQ(set.count(), 2);
  }
  EXPECT_EQ(destroyed_objects, 2);

  destroyed_objects = 0;
  tcounted kept;
  {
    THashSet set(10, true, false);
    set.lookup_or_insert("a", 1)->data = &kept;
    EXPECT_TRUE(set.remove_item(set.lookup("a", 1)));
    set.lookup_or_insert("b", 1)->data = &kept;
  }
  EXPECT_EQ(destroyed_objects, 0);
}

TEST(TagHashSet, EqualBytesWithDifferentTagsAreDifferentItems) {
  TTagHashSet set(10, true, false);
  EXPECT_EQ(set.bytes_per_item(), sizeof(TTagHashSetItem));
  bool found = true;
  TTagHashSetItem* one = set.lookup_or_insert_reporting("key", 3, 1, found);
  EXPECT_FALSE(found);
  TTagHashSetItem* two = set.lookup_or_insert_reporting("key", 3, 2, found);
  EXPECT_FALSE(found);
  EXPECT_NE(one, two);
  EXPECT_EQ(one->tag, 1u);
  EXPECT_EQ(two->tag, 2u);
  // The tag enters the hash as the third argument, and lookups must pass the same tag: 3 finds
  // nothing although the bytes are present.
  EXPECT_EQ(one->hash, hash_bytes("key", 3, 1));
  EXPECT_EQ(set.lookup("key", 3, 1), one);
  EXPECT_EQ(set.lookup_or_insert("key", 3, 2), two);
  EXPECT_EQ(set.lookup("key", 3, 3), nullptr);
  tcounted object;
  two->data = &object;
  EXPECT_EQ(set.data_of("key", 3, 2), &object);
  EXPECT_EQ(set.data_of("key", 3, 1), nullptr);
  EXPECT_EQ(set.count(), 2);
  // The owned key copy sits right behind the tagged item.
  EXPECT_EQ(static_cast<const void*>(reinterpret_cast<const char*>(one) + sizeof(TTagHashSetItem)),
            one->key);
}

// ---------------------------------------------------------------------------
// tbitset and TDynSet

TEST(BitSet, GrowsAndTestsBits) {
  tbitset set(0);
  EXPECT_EQ(set.byte_count(), 0);
  EXPECT_FALSE(set.bit_is_set(0));
  set.clear_bit(5);  // beyond the array: nothing
  EXPECT_EQ(set.byte_count(), 0);
  set.set_bit(0);
  // Growth goes in steps of 16 bytes, or 128 bits: bit 127 still fits and bit 128 brings the
  // second step.
  EXPECT_EQ(set.byte_count(), 16);
  set.set_bit(127);
  EXPECT_EQ(set.byte_count(), 16);
  set.set_bit(128);
  EXPECT_EQ(set.byte_count(), 32);
  EXPECT_TRUE(set.bit_is_set(0));
  EXPECT_TRUE(set.bit_is_set(127));
  EXPECT_TRUE(set.bit_is_set(128));
  EXPECT_FALSE(set.bit_is_set(1));
  // Bit 127 is bit 7 of byte 15, since 127 = 15 * 8 + 7 and bits count from the lowest.
  EXPECT_EQ(set.data[15], 0x80);
  set.clear_bit(127);
  EXPECT_FALSE(set.bit_is_set(127));
  EXPECT_FALSE(set.bit_is_set(100000));
  set.clear_all();
  EXPECT_EQ(set.byte_count(), 32);
  EXPECT_FALSE(set.bit_is_set(0));

  // The constructor takes a number of bits and rounds up to whole bytes, without the 16-byte step;
  // create_bytes takes bytes.
  EXPECT_EQ(tbitset(9).byte_count(), 2);
  EXPECT_EQ(tbitset(8).byte_count(), 1);
  EXPECT_EQ(tbitset::create_bytes(5).byte_count(), 5);
  tbitset sized = tbitset::create_bytes(2);
  sized.set_bit(3);
  sized.resize_bytes(4);
  EXPECT_EQ(sized.data, (TByteDynArray{0x08, 0, 0, 0}));
  sized.resize_bytes(1);
  EXPECT_EQ(sized.data, (TByteDynArray{0x08}));
}

TEST(BitSet, MergesAndSubtracts) {
  tbitset a = tbitset::create_bytes(1), b = tbitset::create_bytes(3);
  a.data = {0x0F};
  b.data = {0x03, 0x00, 0x81};
  a.merge_set(b);
  EXPECT_EQ(a.data, (TByteDynArray{0x0F, 0x00, 0x81}));
  tbitset c = tbitset::create_bytes(2);
  c.data = {0x05, 0xFF};
  // 0x0F without 0x05 leaves 0x0A; the third byte has no partner in c and stays.
  a.subtract_set(c);
  EXPECT_EQ(a.data, (TByteDynArray{0x0A, 0x00, 0x81}));
  c.subtract_set(a);  // over the bytes both have; c stays 2 bytes
  EXPECT_EQ(c.data, (TByteDynArray{0x05, 0xFF}));
}

TEST(DynSet, IncludesExcludesAndTests) {
  TDynSet set;
  EXPECT_FALSE(dynset_contains(set, 0));
  dynset_exclude(set, 9);
  // Excluding a bit beyond the set does not grow it, and a missing byte reads as bits not set.
  EXPECT_TRUE(set.empty());
  dynset_include(set, 0);
  EXPECT_EQ(set, (TDynSet{0x01}));
  // 17 is bit 1 of byte 2, so the set grows to just three bytes, with no larger step as in
  // tbitset.
  dynset_include(set, 17);
  EXPECT_EQ(set, (TDynSet{0x01, 0x00, 0x02}));
  EXPECT_TRUE(dynset_contains(set, 17));
  EXPECT_FALSE(dynset_contains(set, 16));
  EXPECT_FALSE(dynset_contains(set, 1000));
  dynset_exclude(set, 0);
  EXPECT_EQ(set, (TDynSet{0x00, 0x00, 0x02}));
}

TEST(DynSet, CombinesSets) {
  // With operands of two bytes and one, union takes the longer length, intersection the shorter,
  // and and-not that of its first operand, so 0x3C without 0x0F gives the single byte 0x30.
  const TDynSet a{0x0F, 0xF0}, b{0x3C};
  struct tcase {
    const char* name;
    void (*op)(TDynSet&, const TDynSet&, const TDynSet&);
    TDynSet ab, ba;
  };
  const std::vector<tcase> cases = {
      {"union", dynset_union, {0x3F, 0xF0}, {0x3F, 0xF0}},
      {"intersection", dynset_intersection, {0x0C}, {0x0C}},
      {"and not", dynset_and_not, {0x03, 0xF0}, {0x30}},
  };
  for (const tcase& c : cases) {
    // Starts with four 0xFF bytes, so a result that is not cut to size or keeps an old byte fails.
    TDynSet result{0xFF, 0xFF, 0xFF, 0xFF};
    c.op(result, a, b);
    EXPECT_EQ(result, c.ab) << c.name;
    c.op(result, b, a);
    EXPECT_EQ(result, c.ba) << c.name;
    // The result may be either operand.
    TDynSet x = a, y = b;
    c.op(x, x, y);
    EXPECT_EQ(x, c.ab) << c.name << " into the first";
    x = a;
    c.op(y, x, y);
    EXPECT_EQ(y, c.ab) << c.name << " into the second";
  }

  TDynSet set{0x01};
  dynset_union_into(set, a);
  EXPECT_EQ(set, (TDynSet{0x0F, 0xF0}));
  set = {0xFF};
  dynset_difference_into(set, a);
  EXPECT_EQ(set, (TDynSet{0xF0, 0x00}));  // grown to the other's length
  // A set subtracted from itself ends with zero bytes but keeps its length; it does not become
  // empty.
  dynset_difference_into(set, set);
  EXPECT_EQ(set, (TDynSet{0x00, 0x00}));
}

TEST(DynSet, DiffersIgnoresZeroBytesBeyondTheShorterSet) {
  struct tcase {
    TDynSet a, b;
    bool differs;
  };
  const std::vector<tcase> cases = {
      {{1}, {1, 0, 0}, false},
      {{1}, {1, 4}, true},
      {{1, 4}, {1}, true},
      {{}, {}, false},
      {{}, {0, 0}, false},
      {{2}, {1}, true},
  };
  for (const tcase& c : cases) EXPECT_EQ(dynset_differs(c.a, c.b), c.differs);
}

TEST(DynSet, WritesTheSetBitsSeparatedByCommas) {
  struct tcase {
    std::vector<uint32_t> bits;
    std::string text;
  };
  const std::vector<tcase> cases = {{{1, 5, 9}, "1,5,9"}, {{}, ""}, {{0}, "0"}, {{1000, 7}, "7,1000"}};
  for (const tcase& c : cases) {
    TDynSet set;
    for (uint32_t b : c.bits) dynset_include(set, b);
    // The deleter closes the file at the end of each pass; it is not called for the null pointer
    // that tmpfile returns on failure.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    ASSERT_NE(file, nullptr);
    dynset_write(file.get(), set);
    // C requires a repositioning call between writing and reading the same stream, and the read
    // has to start at the first byte.
    std::rewind(file.get());
    char buffer[64] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file.get());
    EXPECT_EQ(std::string(buffer, n), c.text);
  }
}
