// Log throughput and the cost of one call on the calling thread.
#include "core/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

QTemporaryDir* logDir()
{
    static QTemporaryDir dir;
    return &dir;
}

// Lines per second from 1 and 4 threads, with the p99 cost of one call.
void BM_LogLine(benchmark::State& state)
{
    if (state.thread_index() == 0)
        kv::openLogFile(logDir()->filePath(QStringLiteral("kvlog.txt")), 5 * 1024 * 1024, 3);
    std::vector<qint64> costs;
    costs.reserve(200000);
    QElapsedTimer clock;
    const QString message = QStringLiteral("Captured 3840x2160 at (0, 0) in 14 ms");
    for (auto _ : state) {
        clock.start();
        kv::logMessage(kv::LogLevel::Info, "platform", message);
        costs.push_back(clock.nsecsElapsed());
    }
    std::sort(costs.begin(), costs.end());
    if (!costs.empty())
        state.counters["p99_us"] = double(costs[size_t(double(costs.size() - 1) * 0.99)]) / 1000.0;
    state.counters["lines_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogLine)->Threads(1)->Threads(4)->UseRealTime();

} // namespace

KV_BENCHMARK_MAIN(QCoreApplication)
