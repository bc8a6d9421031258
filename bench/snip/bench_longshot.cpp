// A long screenshot's work per 40 ms tick besides the grab itself (one
// frame stitched, one preview scaled), and the memory a capture holds when
// it stops at its maximum height.

#include "snip/ScrollCapture.h"

#include "BenchMain.h"
#include "platform/PlatformInterfaces.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>

#include <cstring>

using namespace kv;

namespace {

constexpr int kFrameRows = 1000;
constexpr int kStep = 100; // rows scrolled between two ticks
constexpr int kHeader = 40;
constexpr int kFooter = 30;

// Rows of noise that depend only on their number; the bars never change.
void fillRow(uchar* line, int width, quint64 id)
{
    auto* px = reinterpret_cast<quint32*>(line);
    quint64 s = id * 0x2545F4914F6CDD1DULL + 1;
    for (int x = 0; x < width; ++x) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        px[x] = 0xFF000000u | quint32(s);
    }
}

QImage frameAt(int width, int offset, bool bars = true)
{
    QImage frame(width, kFrameRows, QImage::Format_RGB32);
    for (int y = 0; y < kFrameRows; ++y) {
        const bool fixed = bars && (y < kHeader || y >= kFrameRows - kFooter);
        fillRow(frame.scanLine(y), width, fixed ? quint64(1) << 40 | quint64(y) : quint64(offset + y));
    }
    return frame;
}

// The screen as the benchmark sets it: the next frame is made outside the
// timing, so the grab itself costs nothing here.
class PreparedCapture : public IScreenCapture {
public:
    QList<ScreenInfo> screens() override { return {}; }
    CaptureResult captureVirtualDesktop() override { return {}; }
    CaptureResult captureRegion(const QRect& r) override { return {next, r}; }
    QImage next;
};

// One tick: the frame stitched, then the preview the overlay shows (176
// pixels wide, the rows that fill a 1080-pixel overlay); with and without a
// title bar and a status bar.
void BM_CaptureTick(benchmark::State& state)
{
    const int bodyRows = int(state.range(0));
    const bool bars = state.range(1) != 0;
    constexpr int width = 1920;
    PreparedCapture screen;
    ScrollCapture capture(&screen);
    int offset = 0;
    const auto restart = [&] {
        offset = 0;
        screen.next = frameAt(width, 0, bars);
        capture.start(QRect(0, 0, width, kFrameRows), 0, 3600 * 1000);
        while (capture.stitchedHeight() < bodyRows) {
            offset += kStep;
            screen.next = frameAt(width, offset, bars);
            capture.grabFrame();
        }
    };
    restart();
    for (auto _ : state) {
        state.PauseTiming();
        if (capture.stitchedHeight() > bodyRows + 20 * kStep)
            restart();
        offset += kStep;
        screen.next = frameAt(width, offset, bars);
        state.ResumeTiming();

        capture.grabFrame();
        const QImage preview = capture.preview(176, 1080.0);
        benchmark::DoNotOptimize(preview.constBits());
    }
    state.counters["stitched_rows"] = capture.stitchedHeight();
}
BENCHMARK(BM_CaptureTick)
    ->Args({1000, 1})
    ->Args({5000, 1})
    ->Args({20000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kMillisecond);

qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

// A capture run to its limit: 20,000 rows asked for; at 8,000 wide the
// 512 MiB cap stops it first. Reports the resident memory it added.
void BM_MemoryAtLimit(benchmark::State& state)
{
    const int width = int(state.range(0));
    for (auto _ : state) {
        PreparedCapture screen;
        const qint64 before = residentBytes();
        qint64 peak = 0;
        {
            ScrollCapture capture(&screen);
            int offset = 0;
            screen.next = frameAt(width, 0);
            capture.start(QRect(0, 0, width, kFrameRows), 20000, 3600 * 1000);
            while (capture.isRunning()) {
                offset += kStep;
                screen.next = frameAt(width, offset);
                capture.grabFrame();
            }
            peak = residentBytes() - before;
            state.counters["stitched_rows"] = capture.stitchedHeight();
            state.counters["max_rows"] = capture.maxHeight();
        }
        state.counters["added_rss_mib"] = double(peak) / (1 << 20);
    }
}
BENCHMARK(BM_MemoryAtLimit)->Arg(1920)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

KV_BENCHMARK_MAIN(QCoreApplication)
