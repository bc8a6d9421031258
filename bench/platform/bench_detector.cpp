// Window detection under openbox with the accessibility bus: a snapshot of
// 31 and of 500 windows (while openbox is busy with new windows, and once it
// is idle), 10,000 hit tests without controls, and the control look-up
// over AT-SPI on the fixture window (median and p95 per call).
#include "FixtureWindow.h"
#include "BenchDisplay.h"
#include "platform/AtspiTree.h"
#include "platform/X11WindowDetector.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include "BenchMain.h"
#include "TimingApplication.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<kv::test::FixtureWindow> grid;     // 30 plain windows
std::unique_ptr<kv::test::FixtureWindow> controls; // the window with a button
std::unique_ptr<kv::test::FixtureWindow> settled;  // extra windows kept for the settled case

constexpr int kFixedWindows = 31; // the grid and the window with controls

std::unique_ptr<kv::test::FixtureWindow> showExtraWindows(int total)
{
    return std::make_unique<kv::test::FixtureWindow>(QStringList{
        "--plain", "--title", "More", "--rect", "10,10,100,80", "--extra", QString::number(total - kFixedWindows - 1)});
}

// CPU time (clock ticks) of the window manager on our display, found by
// name and DISPLAY among the processes; -1 when there is none.
qint64 windowManagerTicks()
{
    static const QString pid = [] {
        const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            QFile comm("/proc/" + entry + "/comm");
            QFile environ("/proc/" + entry + "/environ");
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "openbox"
                && environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(display))
                return entry;
        }
        return QString();
    }();
    QFile stat("/proc/" + pid + "/stat");
    if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = stat.readAll().split(')').last().simplified().split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// openbox keeps working for about a minute after several hundred windows
// appear; wait until it has used no CPU for a second (at most five minutes).
bool waitForIdleWindowManager()
{
    QElapsedTimer clock;
    clock.start();
    qint64 before = windowManagerTicks();
    while (before >= 0 && clock.elapsed() < 300000) {
        QTest::qWait(1000);
        const qint64 now = windowManagerTicks();
        if (now - before <= 1)
            return true;
        before = now;
    }
    return before < 0;
}

// A snapshot with the given number of top-level windows on the screen (every
// pinned image is a window, so hundreds are possible). With the second
// argument 0 the extra windows are shown afresh for each run, so the window
// manager is still busy with them; with 1 they stay and the run waits until
// the window manager is idle, as it is when a user starts a snip. The third
// argument 1 keeps window properties between snapshots (as the program does),
// 0 asks for every one each time; `first_ms` is the detector's first snapshot,
// `ahead_ms` the read-ahead's turn on the GUI thread (its CPU in
// `ahead_cpu_ms`), `ahead_done_ms` until its worker is done,
// `ahead_taken_ms` the turn that takes what it read, and
// `first_after_ahead_ms` the snapshot after that.
void BM_Snapshot(benchmark::State& state)
{
    const int total = int(state.range(0));
    const bool settle = state.range(1) != 0;
    const bool keep = state.range(2) != 0;
    std::unique_ptr<kv::test::FixtureWindow> fresh;
    if (total > kFixedWindows) {
        auto& extra = settle ? settled : fresh;
        if (!extra)
            extra = showExtraWindows(total);
        if (!extra->isReady()) {
            state.SkipWithError("the extra windows did not start");
            return;
        }
        if (settle && !waitForIdleWindowManager()) {
            state.SkipWithError("the window manager did not settle");
            return;
        }
    }
    QElapsedTimer clock;
    if (keep) {
        // The program reads ahead once it has started; its first snip then
        // takes a snapshot of what changed since.
        kv::win::X11WindowDetector ahead(std::make_unique<kv::win::AtspiTree>(), keep);
        clock.start();
        const double cpu = kv::test::threadCpuMs();
        ahead.prepare();
        state.counters["ahead_ms"] = double(clock.nsecsElapsed()) / 1e6;
        state.counters["ahead_cpu_ms"] = kv::test::threadCpuMs() - cpu;
        ahead.readAhead().waitForFinished();
        state.counters["ahead_done_ms"] = double(clock.nsecsElapsed()) / 1e6;
        // The turn that takes what the worker read.
        clock.start();
        QCoreApplication::processEvents();
        state.counters["ahead_taken_ms"] = double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        ahead.snapshot({});
        state.counters["first_after_ahead_ms"] = double(clock.nsecsElapsed()) / 1e6;
    }
    kv::win::X11WindowDetector detector(std::make_unique<kv::win::AtspiTree>(), keep);
    clock.start();
    detector.snapshot({});
    state.counters["first_ms"] = double(clock.nsecsElapsed()) / 1e6;
    for (auto _ : state)
        detector.snapshot({});
    state.counters["windows"] = double(detector.windows().size());
}
void BM_WindowAt10000(benchmark::State& state)
{
    kv::win::X11WindowDetector detector;
    detector.snapshot({});
    QList<QPoint> points;
    QRandomGenerator random(7);
    for (int i = 0; i < 10000; ++i) {
        const int x = random.bounded(1920); // x first, whatever order the compiler takes arguments in
        points.append(QPoint(x, random.bounded(1080)));
    }
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QPoint& p : points)
            hits += detector.windowAt(p, false).has_value();
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_WindowAt10000)->Unit(benchmark::kMillisecond);

void BM_WindowAtWithControls(benchmark::State& state)
{
    kv::win::X11WindowDetector detector;
    const QPoint button = controls->button().center();
    QList<double> samples;
    int found = 0;
    for (auto _ : state) {
        // A fresh snapshot each time, so that a slow call cannot switch
        // AT-SPI off for the calls after it.
        state.PauseTiming();
        detector.snapshot({});
        QElapsedTimer clock;
        clock.start();
        state.ResumeTiming();
        const auto hit = detector.windowAt(button, true);
        samples.append(double(clock.nsecsElapsed()) / 1e6);
        found += hit && hit->isControl;
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p95_ms"] = samples[qMin(samples.size() - 1, qsizetype(samples.size() * 0.95))];
    state.counters["controls_found"] = double(found) / double(samples.size());
}
BENCHMARK(BM_WindowAtWithControls)->Iterations(300)->Unit(benchmark::kMillisecond);
// Last: the settled case leaves its windows on the screen.
BENCHMARK(BM_Snapshot)
    ->ArgNames({"windows", "settled", "kept"})
    ->Args({31, 1, 1})
    ->Args({500, 0, 0})
    ->Args({500, 0, 1})
    ->Args({500, 1, 0})
    ->Args({500, 1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    kv::bench::ensureOwnDisplay(argc, argv, {{"KV_TEST_WM", "1"}, {"KV_TEST_ATSPI", "1"}});
    QApplication app(argc, argv);
    qInstallMessageHandler(kv::bench::quietMessages);
    grid = std::make_unique<kv::test::FixtureWindow>(
        QStringList{"--plain", "--title", "Grid", "--rect", "1700,900,200,150", "--extra", "29"});
    controls = std::make_unique<kv::test::FixtureWindow>(QStringList{"--title", "Controls", "--rect", "600,500,400,300"});
    if (!grid->isReady() || !controls->isReady()) {
        std::fputs("fixture windows did not start\n", stderr);
        return 1;
    }
    // AT-SPI learns about the fixture shortly after it shows.
    QTest::qWait(1500);
    const int rc = kv::test::runBenchmarks(argc, argv);
    settled.reset();
    controls.reset();
    grid.reset();
    return rc;
}
