// Screen capture on a 3840x2160 Xvfb screen, beside a plain memcpy of the
// same number of bytes (the capture may cost at most twice the copy), and
// regions of the size a long screenshot repeats every 40 ms.
#include "BenchDisplay.h"
#include "platform/X11ScreenCapture.h"

#include <QGuiApplication>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using Method = kv::win::X11ScreenCapture::Method;
// 3840 * 2160 * 4 = 33,177,600 bytes, four per pixel; both desktop benchmarks report this count,
// so their throughput figures compare directly.
constexpr size_t kDesktopBytes = size_t(3840) * 2160 * 4;

void BM_MemcpyDesktopBytes(benchmark::State& state)
{
    // Filling both buffers touches their pages before the loop, so first-use page faults stay out
    // of the timing.
    std::vector<char> from(kDesktopBytes, 1), to(kDesktopBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kDesktopBytes);
        // Nothing reads the copy, so without these two barriers the compiler could drop it.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(kDesktopBytes));
}
BENCHMARK(BM_MemcpyDesktopBytes)->Unit(benchmark::kMillisecond);

void BM_CaptureVirtualDesktop(benchmark::State& state)
{
    // Benchmark arguments are integers, so the method travels as one and is cast back. Constructed
    // outside the loop, its setup is not timed.
    kv::win::X11ScreenCapture capture(Method(state.range(0)));
    for (auto _ : state) {
        const kv::CaptureResult r = capture.captureVirtualDesktop();
        // Another size would falsify the byte count below. SkipWithError does not leave the
        // function, hence the return.
        if (r.image.size() != QSize(3840, 2160)) {
            state.SkipWithError("the screen is not 3840x2160");
            return;
        }
        benchmark::DoNotOptimize(r.image.constBits());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(kDesktopBytes));
}
BENCHMARK(BM_CaptureVirtualDesktop)
    ->ArgName("method")
    ->Arg(int(Method::Auto))
    ->Arg(int(Method::GetImage))
    ->Arg(int(Method::Composition))
    ->Unit(benchmark::kMillisecond);

void BM_CaptureRegion(benchmark::State& state)
{
    kv::win::X11ScreenCapture capture;
    // The larger region ends at 2020 x 1100, well inside the screen.
    const QRect region(100, 100, int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        const kv::CaptureResult r = capture.captureRegion(region);
        benchmark::DoNotOptimize(r.image.constBits());
    }
}
BENCHMARK(BM_CaptureRegion)->Args({800, 600})->Args({1920, 1000})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede QGuiApplication, which connects to the display named in the environment; the
    // outer process is replaced here.
    kv::bench::ensureOwnDisplay(argc, argv, {{"KV_TEST_SCREEN", "3840x2160x24"}});
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(kv::bench::quietMessages);
    return kv::test::runBenchmarks(argc, argv);
}
