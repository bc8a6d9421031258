#pragma once

namespace kv {

// Background decoders and scalers give way to the GUI thread and the X server
// when cores are short: the calling thread's niceness is raised once (for
// threads of a pool of one's own; the change stays with the thread).
void yieldToInteractiveThreads();
// Lets the calling thread run only when no other wants the processor.
void runOnlyWhenIdle();
// Both do nothing when KV_KEEP_WORKER_PRIORITY=1, as the tests run them:
// on a machine busy with other work (a CI build) a thread below that work's
// priority gets a sliver of a core, and a test waiting for it seems hung.
// A test of the lowering itself turns it back on for a while.
void setWorkerPriorityKept(bool kept);

} // namespace kv
