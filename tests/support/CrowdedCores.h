#pragma once

// A shared CI machine's load on two cores only: this process (and what it
// starts from now on) is held to two of the cores it may use, and busy
// processes share them with it, perCore runnable on each. The loops end with
// the object, with this process, and never later than their limit.

#include <chrono>
#include <csignal>
#include <vector>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {

class CrowdedCores {
public:
    CrowdedCores(int perCore, std::chrono::seconds limit)
    {
        CPU_ZERO(&saved_);
        ::sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t two;
        CPU_ZERO(&two);
        int cores = 0;
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && cores < 2; --cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &two);
                ++cores;
            }
        ::sched_setaffinity(0, sizeof two, &two);
        for (int i = 0; i < perCore * cores; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::alarm(unsigned(limit.count()));
                for (volatile unsigned spin = 0;; spin = spin + 1) {
                }
            }
            if (pid > 0)
                loops_.push_back(pid);
        }
    }
    ~CrowdedCores()
    {
        for (pid_t pid : loops_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::sched_setaffinity(0, sizeof saved_, &saved_);
    }
    CrowdedCores(const CrowdedCores&) = delete;
    CrowdedCores& operator=(const CrowdedCores&) = delete;

private:
    cpu_set_t saved_;
    std::vector<pid_t> loops_;
};

} // namespace kv::test
