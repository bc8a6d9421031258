// Text recognition of blank snips through the built-in engine, warm: the
// CPU time of the whole process per recognition of a full-HD and of a 4K
// snip (premultiplied ARGB, as the overlay hands a snip out), and their
// ratio. A blank snip has no tile to read, so its cost should follow its
// area.

#include "ocr/OcrEngineFactory.h"

#include <QGuiApplication>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <ctime>

using namespace kv;

namespace {

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

QImage blankSnip(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(246, 246, 246));
    return image;
}

// CPU per recognition, whole process, over `runs` recognitions.
double cpuPerRecognition(IOcrEngine& engine, const QImage& snip, int runs)
{
    const double before = processCpuMs();
    for (int i = 0; i < runs; ++i)
        engine.recognize(snip, QStringLiteral("en-US")).waitForFinished();
    return (processCpuMs() - before) / runs;
}

void BM_BlankSnip4KAgainstFullHd(benchmark::State& state)
{
    auto engine = createOcrEngine(QStringLiteral("rapid"), qEnvironmentVariable("KV_BIN_DIR") + "/ocr-models");
    const QImage hd = blankSnip({1920, 1080}), uhd = blankSnip({3840, 2160});
    engine->recognize(hd, QStringLiteral("en-US")).waitForFinished(); // models loaded
    double hdMs = 0, uhdMs = 0;
    for (auto _ : state) {
        hdMs += cpuPerRecognition(*engine, hd, 5);
        uhdMs += cpuPerRecognition(*engine, uhd, 5);
    }
    const double n = double(state.iterations());
    state.counters["full_hd_cpu_ms"] = hdMs / n;
    state.counters["uhd_cpu_ms"] = uhdMs / n;
    state.counters["uhd_x_full_hd"] = uhdMs / hdMs;
}
BENCHMARK(BM_BlankSnip4KAgainstFullHd)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

KV_BENCHMARK_MAIN(QGuiApplication)
