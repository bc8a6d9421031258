#pragma once

namespace kv {

// Every thread allocates from the one heap malloc_trim can empty. glibc
// gives threads heaps of their own, and malloc_trim returns only the free
// pages inside such a heap, never its free top, which glibc lets grow to
// twice the largest block freed: a thread that decoded a few photos keeps
// tens of MiB. Call it first thing in main: glibc reads the limit once,
// when a second thread first allocates.
void shareOneHeap();

// Hands the free pages of the heaps back to the system. The allocator keeps
// freed memory for reuse: after one full-screen picture is freed, glibc
// raises its threshold for separate mappings to that size, so the next
// picture of the same size comes from the heap and stays there once freed
// (tens of MiB at 4K). Cheap enough for a timer, not for a loop.
void giveBackFreeMemory();

} // namespace kv
