// How many desktop-sized snips a second the history writes, at rest and
// beside busy loops (about eight runnable per core on two cores), and how
// much picture memory it holds meanwhile.

#include "core/Config.h"
#include "core/HistoryManager.h"
#include "core/WorkerPriority.h"

#include "BenchMain.h"
#include "CrowdedCores.h"
#include "SyntheticImages.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include <time.h>
#include <unistd.h>

using namespace kv;

namespace {

constexpr int kSnips = 40;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::atomic<int> livePictures {0};

// A copy whose pixels live until the last copy goes, as a capture's shared
// memory does.
QImage counted(const QImage& source)
{
    const size_t bytes = size_t(source.sizeInBytes());
    auto* data = new uchar[bytes];
    std::memcpy(data, source.constBits(), bytes);
    ++livePictures;
    return QImage(data, source.width(), source.height(), source.bytesPerLine(), source.format(), [](void* p) {
        delete[] static_cast<uchar*>(p);
        --livePictures;
    }, data);
}

double processCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// kSnips pictures added back to back, as a burst of forwarded snips adds
// them; the time runs until the last one is on disk.
void BM_HistoryKeepsUp(benchmark::State& state)
{
    const bool busy = state.range(0) != 0;
    setWorkerPriorityKept(false); // as the program runs
    const QImage desktop = test::screenshotLike(kWidth, kHeight);
    const test::CrowdedCores cores(busy ? 7 : 0, std::chrono::seconds(600));
    int mostHeld = 0;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        QTemporaryDir tmp;
        Config config(tmp.path() + QStringLiteral("/config.ini"));
        config.setValue("History/max_entries", 100000);
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        {
            HistoryManager store(tmp.path() + QStringLiteral("/history"), &config);
            for (int i = 0; i < kSnips; ++i) {
                store.add(counted(desktop), 0, QJsonObject(), QRect(0, 0, kWidth, kHeight));
                mostHeld = std::max(mostHeld, livePictures.load());
            }
        } // waits for every picture
        wall += double(clock.nsecsElapsed()) / 1e9;
        cpu += processCpuSeconds() - cpuBefore;
        QCoreApplication::processEvents();
    }
    const double runs = double(state.iterations());
    state.counters["snips_per_s"] = kSnips * runs / wall;
    state.counters["cpu_s_per_snip"] = cpu / (kSnips * runs);
    state.counters["held_MiB_peak"] = mostHeld * double(desktop.sizeInBytes()) / (1024 * 1024);
    state.SetLabel(busy ? "two cores, 14 busy loops" : "two cores, at rest");
}
BENCHMARK(BM_HistoryKeepsUp)->Arg(0)->Arg(1)->Iterations(2)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace

KV_BENCHMARK_MAIN(QCoreApplication)
