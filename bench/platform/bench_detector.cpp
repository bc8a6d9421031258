// Window detection under openbox with the accessibility bus: a snapshot of
// 31 and of 500 windows, 10,000 hit tests without controls, and the control look-up
// over AT-SPI on the fixture window (median and p95 per call).
#include "FixtureWindow.h"
#include "BenchDisplay.h"
#include "platform/X11WindowDetector.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<kv::test::FixtureWindow> grid;     // 30 plain windows
std::unique_ptr<kv::test::FixtureWindow> controls; // the window with a button

// A snapshot with the given number of top-level windows on the screen:
// more are shown by another fixture for the length of the benchmark (every
// pinned image is a window, so hundreds are possible).
void BM_Snapshot(benchmark::State& state)
{
    const int fixed = 31; // the grid and the window with controls
    std::unique_ptr<kv::test::FixtureWindow> more;
    if (state.range(0) > fixed) {
        more = std::make_unique<kv::test::FixtureWindow>(QStringList{
            "--plain", "--title", "More", "--rect", "10,10,100,80", "--extra", QString::number(state.range(0) - fixed - 1)});
        if (!more->isReady()) {
            state.SkipWithError("the extra windows did not start");
            return;
        }
    }
    kv::win::X11WindowDetector detector;
    for (auto _ : state)
        detector.snapshot({});
    state.counters["windows"] = double(detector.windows().size());
}
BENCHMARK(BM_Snapshot)->Arg(31)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_WindowAt10000(benchmark::State& state)
{
    kv::win::X11WindowDetector detector;
    detector.snapshot({});
    QList<QPoint> points;
    QRandomGenerator random(7);
    for (int i = 0; i < 10000; ++i)
        points.append(QPoint(random.bounded(1920), random.bounded(1080)));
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
    controls.reset();
    grid.reset();
    return rc;
}
