#pragma once

// The main() of a benchmark program: a Qt application object of the given
// class for the whole run, then Google Benchmark's usual steps.
#include <benchmark/benchmark.h>

namespace kv::test {

inline int runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kv::test

#define KV_BENCHMARK_MAIN(AppClass)                                                                                  \
    int main(int argc, char** argv)                                                                                  \
    {                                                                                                                \
        AppClass app(argc, argv);                                                                                    \
        return kv::test::runBenchmarks(argc, argv);                                                                  \
    }
