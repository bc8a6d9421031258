#include "core/WorkerPriority.h"

#include <QtGlobal>

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kv {
namespace {
constexpr int kBackgroundNice = 10; // added to the program's own

bool keepPriority()
{
    static const bool keep = qEnvironmentVariableIntValue("KV_KEEP_WORKER_PRIORITY") == 1;
    return keep;
}
} // namespace

void yieldToInteractiveThreads()
{
    if (keepPriority())
        return;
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
