#ifndef ZEK_BASE_CHEAP_H
#define ZEK_BASE_CHEAP_H

// The compiler's heap.  A compile makes and frees millions of small
// objects, so the process heap is set up to grow in large steps on
// transparent huge pages instead of one page at a time, and the smallest
// and most frequent objects (the items of the code lists and their operand
// records) come from blocks of a few sizes that are reused without the
// heap's work.

#include <cstddef>
#include <new>

#include "base/sanitizer.h"

// Makes every thread allocate from the process heap (one arena, grown
// with brk in steps of many megabytes and never trimmed, without fast
// bins) and marks the heap for huge pages.  Call it once, before the compile thread starts.
void tune_compile_heap();

// Marks the part of the heap grown since the last call for huge pages
// (the kernel makes a new mapping for each step the heap grows by).  It
// costs one system call when the heap has not grown; the code generator
// calls it after each routine.
void advise_heap_growth();

// Small objects made and freed by the million (the items of the code
// lists and their operand records): blocks of a few sizes, each size with
// a list of the blocks freed, which the next object of that size takes.
// Blocks come in chunks from the heap, each chunk of one size, and go back
// to their size's list only, so a routine's items are made and freed
// without the heap's work; a chunk returns to the heap only when
// release_free_small_object_chunks finds all its blocks free.
// Objects above small_object_limit bytes come from the heap.  One thread
// compiles at a time; the lists are not locked.  Under AddressSanitizer
// every object comes from the heap, so that it checks each one.
#ifdef ZEK_ADDRESS_SANITIZER
#define ZEK_SMALL_OBJECTS_FROM_HEAP 1
#endif

namespace small_object_detail {

struct tfreeblock {
  tfreeblock* next;
};

inline constexpr std::size_t granule = 8;
inline constexpr std::size_t size_count = 33;  // sizes up to 32 granules

extern tfreeblock* free_blocks[size_count];

// A block of the size class when its list is empty: carved from the
// current chunk of the class, or from a new chunk.
void* carve_block(std::size_t size_class);

}  // namespace small_object_detail

// Gives every chunk none of whose blocks is in use back to the heap, so
// that what follows the code generation (the object writer, the linker)
// reuses the memory a large routine's items took.  It walks every free
// list, so call it between phases, not per routine.
void release_free_small_object_chunks();
// The number of chunks small objects are carved from (0 when every object
// comes from the heap).
std::size_t small_object_chunk_count();

inline constexpr std::size_t small_object_limit =
    small_object_detail::granule * (small_object_detail::size_count - 1);

inline void* allocate_small_object(std::size_t size) {
#ifdef ZEK_SMALL_OBJECTS_FROM_HEAP
  return ::operator new(size);
#else
  using namespace small_object_detail;
  if (size > small_object_limit) return ::operator new(size);
  const std::size_t size_class = (size + granule - 1) / granule;
  tfreeblock* block = free_blocks[size_class];
  if (block == nullptr) return carve_block(size_class);
  free_blocks[size_class] = block->next;
  return block;
#endif
}

// `size` is the size the object was made with.
inline void free_small_object(void* object, std::size_t size) {
  if (object == nullptr) return;
#ifdef ZEK_SMALL_OBJECTS_FROM_HEAP
  (void)size;
  ::operator delete(object);
#else
  using namespace small_object_detail;
  if (size > small_object_limit) {
    ::operator delete(object);
    return;
  }
  const std::size_t size_class = (size + granule - 1) / granule;
  auto* block = static_cast<tfreeblock*>(object);
  block->next = free_blocks[size_class];
  free_blocks[size_class] = block;
#endif
}

// The class operators that make a class's objects small objects; a class
// with a virtual destructor frees through them with the size of the
// object's own class.
#define ZEK_SMALL_OBJECT_OPERATORS                                                   \
  static void* operator new(std::size_t size) { return allocate_small_object(size); } \
  static void operator delete(void* object, std::size_t size) {                      \
    free_small_object(object, size);                                                 \
  }

#endif
