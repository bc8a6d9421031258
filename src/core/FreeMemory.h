#pragma once

namespace kv {

// Hands the free pages of every malloc arena back to the system. The
// allocator keeps freed memory for reuse: after one full-screen picture is
// freed, glibc raises its threshold for separate mappings to that size, so
// the next picture of the same size comes from the heap and stays there
// once freed (tens of MiB at 4K). Cheap enough for a timer, not for a loop.
void giveBackFreeMemory();

} // namespace kv
