// The built program as scripts and users meet it at start and through the
// channel: a start until every restored pinned picture is on the screen
// (10 of them, on a 3840x2160 desktop), and a forwarded
// `snip --fullscreen --output F`, from starting the launcher until it ends
// with the file written. Both report wall time (the benchmark's own) and
// the CPU time of the program behind it. Runs on its own 3840x2160 Xvfb;
// KV_BENCH_SCREEN=1920x1080 for another.
#include "../platform/BenchDisplay.h"
#include "ExternalTool.h"
#include "KorvaneProcess.h"
#include "ProcessCpu.h"
#include "SyntheticImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <optional>

namespace {

constexpr int kPins = 10;
constexpr int kLimitMs = 120000;

using kv::bench::processCpuMs;

int pinsOnScreen()
{
    return int(kv::test::xdoSearchVisible(QStringLiteral("^Korvane [A-Za-z0-9]+$")).size());
}

bool waitForPins(int count)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kLimitMs) {
        if (pinsOnScreen() == count)
            return true;
        QThread::msleep(5);
    }
    return false;
}

// A data folder whose last run left kPins pictures pinned.
bool pinPictures(const QString& data, const QString& pictures)
{
    QStringList files;
    for (int i = 0; i < kPins; ++i) {
        files << QDir(pictures).filePath(QStringLiteral("%1.png").arg(i));
        if (!kv::test::patternPicture(QSize(1600 + 20 * i, 900)).save(files.last()))
            return false;
    }
    kv::test::KorvaneProcess korvane(data, QStringList{"paste", "--files"} + files);
    return waitForPins(kPins) && korvane.terminate().isEmpty();
}

void BM_StartToRestoredPins(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    if (!QDir().mkpath(dir.filePath(QStringLiteral("pictures"))) || !pinPictures(data, dir.filePath(QStringLiteral("pictures")))) {
        state.SkipWithError("the pictures were not pinned");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::optional<kv::test::KorvaneProcess> korvane(std::in_place, data, QStringList());
        if (!waitForPins(kPins)) {
            state.SkipWithError("the pinned pictures did not come back");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        cpu += processCpuMs(korvane->process().processId());
        korvane.reset();
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToRestoredPins)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ForwardedOutputRoundTrip(benchmark::State& state)
{
    kv::test::KorvaneProcess korvane;
    if (!korvane.waitForLog(QStringLiteral("prepare: "))) {
        state.SkipWithError("the program did not start");
        return;
    }
    QTemporaryDir out;
    const qint64 pid = korvane.process().processId();
    double cpu = 0;
    int n = 0;
    for (auto _ : state) {
        const QString file = out.filePath(QStringLiteral("%1.png").arg(n++));
        const double before = processCpuMs(pid);
        QElapsedTimer clock;
        clock.start();
        const int rc = kv::test::runKorvane({QStringLiteral("--config"), korvane.dataDir(), "snip", "--fullscreen", "--output", file},
                                            kLimitMs);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        cpu += processCpuMs(pid) - before;
        if (rc != 0 || !QFileInfo::exists(file)) {
            state.SkipWithError("the forwarded snip was not written");
            return;
        }
        QFile::remove(file);
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ForwardedOutputRoundTrip)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const QByteArray screen = qEnvironmentVariable("KV_BENCH_SCREEN", QStringLiteral("3840x2160")).toUtf8() + "x24";
    kv::bench::ensureOwnDisplay(argc, argv, {{"KV_TEST_SCREEN", screen.constData()}});
    QCoreApplication app(argc, argv);
    return kv::test::runBenchmarks(argc, argv);
}
