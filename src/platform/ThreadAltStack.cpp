// Every thread of the program gets its own alternate signal stack, so that a
// stack overflow on any of them still reaches the crash handler: a handler
// run on the exhausted stack faults again and the process dies without a
// report. The alternate stack is a per-thread setting, and threads are
// started by Qt (its pools, the xcb reader, D-Bus), by the standard library
// and by other libraries, so this file takes the start of every thread:
// pthread_create defined in the program comes before the C library's, wraps
// the thread's function and then calls the C library's.
#include "platform/ThreadAltStack.h"

#include <atomic>
#include <cerrno>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

namespace kv::win::crash {
namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

constexpr size_t kGuardBytes = 4096;
constexpr size_t kStackBytes = 64 * 1024;

CreateFunction libraryCreate()
{
    static const auto create = reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
    return create;
}

// The calling thread's alternate stack for as long as it lives, unless it
// has one already (a sanitizer's runtime sets its own).
class AltStack {
public:
    AltStack()
    {
        stack_t current {};
        if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
            return;
        void* memory = ::mmap(nullptr, kGuardBytes + kStackBytes, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        // A handler that overruns its stack faults on the guard page instead
        // of writing over whatever lies below.
        ::mprotect(memory, kGuardBytes, PROT_NONE);
        stack_t stack {};
        stack.ss_sp = static_cast<char*>(memory) + kGuardBytes;
        stack.ss_size = kStackBytes;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, kGuardBytes + kStackBytes);
            return;
        }
        memory_ = memory;
    }

    ~AltStack()
    {
        if (!memory_)
            return;
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory_, kGuardBytes + kStackBytes);
    }

    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;

private:
    void* memory_ = nullptr;
};

struct Start {
    void* (*function)(void*);
    void* argument;
};

// Runs on the new thread; the stack goes when the function returns or the
// thread exits or is cancelled (both unwind through this frame).
void* startWithAltStack(void* data)
{
    const Start start = *static_cast<Start*>(data);
    delete static_cast<Start*>(data);
    const AltStack stack;
    return start.function(start.argument);
}

} // namespace

bool threadsGetAltStacks()
{
    // Libraries bind to the program's pthread_create only when the program
    // exports it; then the one found first is this one.
    return libraryCreate() != nullptr && ::dlsym(RTLD_DEFAULT, "pthread_create") == reinterpret_cast<void*>(&pthread_create);
}

} // namespace kv::win::crash

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*function)(void*), void* argument)
{
    const kv::win::crash::CreateFunction create = kv::win::crash::libraryCreate();
    if (!create)
        return EAGAIN;
    auto* start = new (std::nothrow) kv::win::crash::Start{function, argument};
    if (!start)
        return create(thread, attributes, function, argument);
    const int result = create(thread, attributes, kv::win::crash::startWithAltStack, start);
    if (result != 0)
        delete start;
    return result;
}
