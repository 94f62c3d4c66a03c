// The small-object pool: freed blocks are reused by their size, and the
// chunks whose blocks are all free go back to the heap while the chunks
// holding a live block, and their free blocks, stay usable.

#include "base/cheap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

#ifndef ZEK_SMALL_OBJECTS_FROM_HEAP

// Enough blocks of one size to fill several chunks.
std::vector<void*> make_blocks(std::size_t size, std::size_t count) {
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < count; ++i) {
    void* block = allocate_small_object(size);
    std::memset(block, 0x5A, size);
    blocks.push_back(block);
  }
  return blocks;
}

TEST(SmallObjects, FreedBlockIsTakenByTheNextOfItsSize) {
  void* first = allocate_small_object(40);
  free_small_object(first, 40);
  void* again = allocate_small_object(33);  // same class of 40 bytes
  EXPECT_EQ(again, first);
  free_small_object(again, 33);
}

TEST(SmallObjects, FreeChunksGoBackAndUsedOnesStay) {
  release_free_small_object_chunks();
  const std::size_t before = small_object_chunk_count();

  constexpr std::size_t size = 200;
  std::vector<void*> many = make_blocks(size, 2000);  // several chunks
  std::vector<void*> other = make_blocks(24, 100);    // another size class
  const std::size_t grown = small_object_chunk_count();
  ASSERT_GT(grown, before + 3);

  // One block is kept alive: its chunk must stay, the others may go.
  void* kept = many[1000];
  for (void* block : many)
    if (block != kept) free_small_object(block, size);
  release_free_small_object_chunks();
  const std::size_t after = small_object_chunk_count();
  EXPECT_LT(after, grown - 2);
  // The chunk of the live block and the chunk of the other class's live
  // blocks are still there.
  EXPECT_GE(after, before + 1);
  EXPECT_EQ(*static_cast<unsigned char*>(kept), 0x5A);
  for (void* block : other) EXPECT_EQ(*static_cast<unsigned char*>(block), 0x5A);

  // New blocks of the size come from the kept chunk's free blocks or from
  // new chunks, never from a released one twice: all are distinct.
  std::vector<void*> fresh = make_blocks(size, 2000);
  std::set<void*> distinct(fresh.begin(), fresh.end());
  distinct.insert(kept);
  EXPECT_EQ(distinct.size(), fresh.size() + 1);
  EXPECT_EQ(*static_cast<unsigned char*>(kept), 0x5A);

  for (void* block : fresh) free_small_object(block, size);
  free_small_object(kept, size);
  for (void* block : other) free_small_object(block, 24);
  release_free_small_object_chunks();
  EXPECT_LE(small_object_chunk_count(), before);
}

#else

TEST(SmallObjects, EveryObjectComesFromTheHeapUnderTheSanitizer) {
  void* block = allocate_small_object(40);
  free_small_object(block, 40);
  release_free_small_object_chunks();
  EXPECT_EQ(small_object_chunk_count(), 0u);
}

#endif

}  // namespace
