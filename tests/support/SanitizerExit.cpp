// Linked into every sanitized test: the leak check at exit comes after the
// program's other threads have ended.
//
// Qt's threads are detached: a QThreadPool deletes its threads once they
// said they finished, and each ends for real a moment later. LeakSanitizer
// cannot stop a thread that is ending to read its stack and thread-local
// data, so what only that thread still points to (its QThreadData) is
// reported as leaked when the check comes in that moment. The check is the
// first exit handler the runtime registers, so it runs last; this one,
// registered before main, runs before it, once Qt's own globals are gone.

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

int runningThreads()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 1;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(tasks);
    return count;
}

void waitForOtherThreadsToEnd()
{
    constexpr int kBoundMs = 60 * 1000; // a thread that never ends costs a minute, not the check
    for (int waited = 0; waited < kBoundMs; ++waited) {
        if (runningThreads() <= 1)
            return;
        const timespec oneMs{0, 1000 * 1000};
        ::nanosleep(&oneMs, nullptr);
    }
    std::fprintf(stderr, "sanitizer exit: %d threads still running a minute after main returned\n",
                 runningThreads());
}

[[maybe_unused]] const bool registered = std::atexit(waitForOtherThreadsToEnd) == 0;

} // namespace
