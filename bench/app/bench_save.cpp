// Saving a 4K snip: how long the GUI thread is blocked, with the encode on
// the GUI thread (saveImageToFile) and with the background saver the routes use.

#include "app/ImageOutput.h"
#include "app/ImageSaver.h"
#include "core/Config.h"

#include "BenchMain.h"
#include "SyntheticImages.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

using namespace kv;

namespace {

const QImage& snip4k()
{
    static const QImage image = test::screenshotLike(3840, 2160);
    return image;
}

const char* kSuffixes[] = {"png", "jpg", "webp"};

// The encode on the GUI thread: the whole call blocks it.
void BM_SaveBlocking(benchmark::State& state)
{
    QTemporaryDir dir;
    Config config(dir.filePath(QStringLiteral("config.ini")));
    const QString path = dir.filePath(QStringLiteral("shot.") + QLatin1String(kSuffixes[state.range(0)]));
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(saveImageToFile(snip4k(), path, &config));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}

// The background saver: the time the GUI thread spends in save() and the
// longest gap between turns of its event loop until the file is written.
void BM_SaveInBackground(benchmark::State& state)
{
    QTemporaryDir dir;
    Config config(dir.filePath(QStringLiteral("config.ini")));
    ImageSaver saver(&config);
    const QString path = dir.filePath(QStringLiteral("shot.") + QLatin1String(kSuffixes[state.range(0)]));
    double worstStallMs = 0, totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&saver, &ImageSaver::saved, &loop, &QEventLoop::quit);
        QElapsedTimer total, sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            worstStallMs = std::max(worstStallMs, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        total.start();
        QElapsedTimer call;
        call.start();
        saver.save(snip4k(), path);
        state.SetIterationTime(double(call.nsecsElapsed()) / 1e9);
        sinceTick.start();
        ticker.start();
        loop.exec();
        totalMs += double(total.nsecsElapsed()) / 1e6;
        ++runs;
    }
    state.counters["worst_stall_ms"] = worstStallMs;
    state.counters["until_written_ms"] = totalMs / std::max(runs, 1);
}

} // namespace

BENCHMARK(BM_SaveBlocking)->DenseRange(0, 2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveInBackground)->DenseRange(0, 2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

KV_BENCHMARK_MAIN(QApplication)
