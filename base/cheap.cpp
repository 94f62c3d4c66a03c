#include "base/cheap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// How much the heap grows by at least when it grows.
constexpr int heap_growth_step = 64 << 20;

bool heap_tuned = false;
// The start of the heap (page-aligned) and its end when
// advise_heap_growth last ran.
uintptr_t heap_start = 0;
uintptr_t advised_end = 0;

// The chunks small objects are carved from, linked through their first
// block so that they stay reachable; the current chunk's free part per
// size class.
constexpr std::size_t chunk_bytes = 64 << 10;

struct tchunk {
  tchunk* next;
  std::size_t size_class;
};
static_assert(sizeof(tchunk) <= 2 * small_object_detail::granule, "the header fits two granules");
constexpr std::size_t chunk_header_bytes = 2 * small_object_detail::granule;
tchunk* chunks = nullptr;
char* carve_next[small_object_detail::size_count] = {};
char* carve_end[small_object_detail::size_count] = {};

}  // namespace

namespace small_object_detail {

tfreeblock* free_blocks[size_count] = {};

void* carve_block(std::size_t size_class) {
  const std::size_t block_bytes = size_class * granule;
  if (carve_next[size_class] == nullptr ||
      static_cast<std::size_t>(carve_end[size_class] - carve_next[size_class]) < block_bytes) {
    // The chunk's first granules link it to the others and name its size.
    auto* chunk = static_cast<tchunk*>(::operator new(chunk_bytes));
    chunk->next = chunks;
    chunk->size_class = size_class;
    chunks = chunk;
    carve_next[size_class] = reinterpret_cast<char*>(chunk) + chunk_header_bytes;
    carve_end[size_class] = reinterpret_cast<char*>(chunk) + chunk_bytes;
  }
  void* block = carve_next[size_class];
  carve_next[size_class] += block_bytes;
  return block;
}

}  // namespace small_object_detail

void release_free_small_object_chunks() {
#ifndef ZEK_SMALL_OBJECTS_FROM_HEAP
  using namespace small_object_detail;
  struct tchunkuse {
    char* start;
    tchunk* chunk;
    std::size_t free_blocks;
  };
  std::vector<tchunkuse> uses;
  for (tchunk* chunk = chunks; chunk != nullptr; chunk = chunk->next)
    uses.push_back({reinterpret_cast<char*>(chunk), chunk, 0});
  if (uses.empty()) return;
  std::sort(uses.begin(), uses.end(),
            [](const tchunkuse& a, const tchunkuse& b) { return a.start < b.start; });
  // The chunk a free block lies in.  Chunks do not overlap, so each
  // chunk-sized page from the lowest chunk on holds at most one chunk's
  // start: the block's chunk starts in its page or in the page before.
  // When the chunks lie too far apart for such a table, a binary search
  // finds the last chunk starting at or below the block.
  const char* base = uses.front().start;
  const std::size_t pages =
      static_cast<std::size_t>(uses.back().start - base) / chunk_bytes + 1;
  std::vector<int32_t> start_in_page;
  if (pages <= 16 * uses.size() + 4096) {
    start_in_page.assign(pages, -1);
    for (std::size_t i = 0; i < uses.size(); ++i)
      start_in_page[static_cast<std::size_t>(uses[i].start - base) / chunk_bytes] =
          static_cast<int32_t>(i);
  }
  auto use_of = [&](const void* block) -> tchunkuse& {
    const char* address = static_cast<const char*>(block);
    if (!start_in_page.empty()) {
      const std::size_t page = static_cast<std::size_t>(address - base) / chunk_bytes;
      const int32_t here = page < pages ? start_in_page[page] : -1;
      if (here >= 0 && uses[static_cast<std::size_t>(here)].start <= address)
        return uses[static_cast<std::size_t>(here)];
      return uses[static_cast<std::size_t>(start_in_page[page - 1])];
    }
    auto after = std::upper_bound(uses.begin(), uses.end(), address,
                                  [](const char* place, const tchunkuse& use) {
                                    return place < use.start;
                                  });
    return *(after - 1);
  };
  for (std::size_t size_class = 1; size_class < size_count; ++size_class)
    for (tfreeblock* block = free_blocks[size_class]; block != nullptr; block = block->next)
      ++use_of(block).free_blocks;
  // A chunk is free when every block carved from it is on the free list;
  // the current chunk of its class has carved only up to carve_next.
  auto releasable = [&](const tchunkuse& use) {
    const std::size_t size_class = use.chunk->size_class;
    const std::size_t block_bytes = size_class * granule;
    const char* carved_end = use.start + chunk_bytes;
    if (carve_end[size_class] == carved_end) carved_end = carve_next[size_class];
    const std::size_t carved =
        static_cast<std::size_t>(carved_end - (use.start + chunk_header_bytes)) / block_bytes;
    return use.free_blocks == carved;
  };
  bool released_in_class[size_count] = {};
  bool released = false;
  for (tchunkuse& use : uses) {
    if (releasable(use)) {
      use.free_blocks = SIZE_MAX;  // marks the chunk released
      released_in_class[use.chunk->size_class] = true;
      released = true;
    }
  }
  if (!released) return;
  // The free lists keep the blocks of the chunks that stay, in their order.
  for (std::size_t size_class = 1; size_class < size_count; ++size_class) {
    if (!released_in_class[size_class]) continue;
    tfreeblock** link = &free_blocks[size_class];
    while (*link != nullptr) {
      if (use_of(*link).free_blocks == SIZE_MAX)
        *link = (*link)->next;
      else
        link = &(*link)->next;
    }
  }
  tchunk** link = &chunks;
  while (*link != nullptr) {
    tchunk* chunk = *link;
    if (use_of(chunk).free_blocks != SIZE_MAX) {
      link = &chunk->next;
      continue;
    }
    *link = chunk->next;
    const std::size_t size_class = chunk->size_class;
    if (carve_end[size_class] == reinterpret_cast<char*>(chunk) + chunk_bytes) {
      carve_next[size_class] = nullptr;
      carve_end[size_class] = nullptr;
    }
    ::operator delete(chunk);
  }
#endif
}

std::size_t small_object_chunk_count() {
  std::size_t count = 0;
  for (const tchunk* chunk = chunks; chunk != nullptr; chunk = chunk->next) ++count;
  return count;
}

void tune_compile_heap() {
  if (heap_tuned) return;
  heap_tuned = true;
  // Each thread would otherwise get an arena of its own, which grows by
  // one page per call.  The heap is never given back while the compile
  // runs: what a routine freed, the next one uses.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TOP_PAD, heap_growth_step);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // No fast bins: a routine frees its trees and code in bulk, and every
  // large block freed or asked for would first sweep the fast bins into
  // the free lists; with the per-thread caches alone the small blocks
  // are merged when freed, at a cost spread evenly.
  mallopt(M_MXFAST, 0);
  void* end = sbrk(0);
  if (end != reinterpret_cast<void*>(-1)) {
    const uintptr_t page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    heap_start = reinterpret_cast<uintptr_t>(end) & ~(page_size - 1);
    advised_end = heap_start;
  }
  advise_heap_growth();
}

void advise_heap_growth() {
  if (!heap_tuned || advised_end == 0) return;
  void* end_pointer = sbrk(0);
  if (end_pointer == reinterpret_cast<void*>(-1)) return;
  const uintptr_t end = reinterpret_cast<uintptr_t>(end_pointer);
  if (end <= advised_end) return;
  // The whole heap again: the advice joins the new mapping to the ones
  // before it, so that huge pages may span the seam.
  madvise(reinterpret_cast<void*>(heap_start), end - heap_start, MADV_HUGEPAGE);
  advised_end = end;
}
