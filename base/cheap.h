#ifndef ZEK_BASE_CHEAP_H
#define ZEK_BASE_CHEAP_H

// The compiler's heap: a compile makes and frees millions of small
// objects, so the heap is set up to grow in large steps on transparent
// huge pages instead of one page at a time.

// Makes every thread allocate from the process heap (one arena, grown
// with brk in steps of many megabytes and never trimmed, without fast
// bins) and marks the heap for huge pages.  Call it once, before the compile thread starts.
void tune_compile_heap();

// Marks the part of the heap grown since the last call for huge pages
// (the kernel makes a new mapping for each step the heap grows by).  It
// costs one system call when the heap has not grown; the code generator
// calls it after each routine.
void advise_heap_growth();

#endif
