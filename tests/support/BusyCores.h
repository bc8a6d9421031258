#pragma once

// Load for the tests and benchmarks that must hold under it: a busy loop on
// every core the process may use (pin the process with taskset to keep it
// off the rest of the machine), each loop pinned to its core, stopping when
// the object goes and never later than its limit.

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace kv::test {

class BusyCores {
public:
    explicit BusyCores(std::chrono::seconds limit)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof(allowed), &allowed);
        const auto until = std::chrono::steady_clock::now() + limit;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed))
                continue;
            loops_.emplace_back([this, cpu, until] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
                volatile unsigned spin = 0;
                while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
                    for (int i = 0; i < 100000; ++i)
                        spin = spin + 1;
                }
            });
        }
    }
    ~BusyCores()
    {
        stop_ = true;
        for (std::thread& t : loops_)
            t.join();
    }
    int count() const { return int(loops_.size()); }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> loops_;
};

} // namespace kv::test
