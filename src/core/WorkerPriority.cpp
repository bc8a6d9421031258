/*
 * Lets a worker thread lower its own scheduling priority, by niceness or by the idle policy. Both
 * functions act on the calling thread and do nothing while the process-wide flag is set.
 */
#include "core/WorkerPriority.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kv {
namespace {
constexpr int kBackgroundNice = 10; // added to the program's own

std::atomic<bool>& keptFlag()
{
    // The environment is read once, at first use; later only the setter changes the flag.
    static std::atomic<bool> kept {qEnvironmentVariableIntValue("KV_KEEP_WORKER_PRIORITY") == 1};
    return kept;
}

bool keepPriority()
{
    return keptFlag().load(std::memory_order_relaxed);
}
} // namespace

void setWorkerPriorityKept(bool kept)
{
    keptFlag().store(kept, std::memory_order_relaxed);
}

void yieldToInteractiveThreads()
{
    if (keepPriority())
        return;
    // Initialised once per thread, so repeated calls don't add 10 again. Niceness 15 would give 25
    // and is capped at 19.
    static thread_local const bool lowered = [] {
        const id_t thread = id_t(gettid());
        const int nice = std::min(19, getpriority(PRIO_PROCESS, thread) + kBackgroundNice);
        return setpriority(PRIO_PROCESS, thread, nice) == 0;
    }();
    Q_UNUSED(lowered);
}

void runOnlyWhenIdle()
{
    if (keepPriority())
        return;
    static thread_local const bool idle = [] {
        sched_param param {};
        return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
    }();
    Q_UNUSED(idle);
}

} // namespace kv
