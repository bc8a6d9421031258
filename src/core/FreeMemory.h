#pragma once

namespace kv {

// Keeps large blocks (pictures) in mappings of their own, given back to the
// system as soon as they are freed, and keeps the heaps trimmed. glibc
// otherwise raises both thresholds to the size of the first large block
// freed: later pictures then come from the heaps, and a thread's heap keeps
// up to twice that size once they are freed, which malloc_trim does not
// reach (it trims the top of the main heap only). Call it first thing in
// main: the thresholds a free raised before it stay raised otherwise.
void mapLargeBlocksApart();

// Hands the free pages of every malloc arena back to the system (what the
// freed small blocks leave in the middle of a heap). Cheap enough for a
// timer, not for a loop.
void giveBackFreeMemory();

} // namespace kv
