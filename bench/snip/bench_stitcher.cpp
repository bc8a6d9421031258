// The frame stitcher's cost per frame of a long screenshot, against bodies
// of growing height, and what copying the whole body per frame would cost.

#include "snip/ScrollStitcher.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace kv;

namespace {

constexpr int kWidth = 1920;
constexpr int kFrameRows = 1000;
constexpr int kStep = 100; // rows scrolled between two frames

quint64 splitmix(quint64& s)
{
    quint64 z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// One row of noise that depends only on its identifier.
void fillRow(uchar* line, quint64 id)
{
    auto* px = reinterpret_cast<quint32*>(line);
    quint64 s = id * 0x2545F4914F6CDD1DULL;
    for (int x = 0; x < kWidth; ++x)
        px[x] = 0xFF000000u | quint32(splitmix(s));
}

// A page of unique rows under a 40-row title bar and over a 30-row status
// bar, seen through a 1920 x 1000 window scrolled to `offset`.
QImage frameAt(int offset)
{
    constexpr int header = 40, footer = 30;
    QImage frame(kWidth, kFrameRows, QImage::Format_RGB32);
    for (int y = 0; y < kFrameRows; ++y) {
        const bool fixed = y < header || y >= kFrameRows - footer;
        fillRow(frame.scanLine(y), fixed ? quint64(1) << 40 | quint64(y) : quint64(offset + y));
    }
    return frame;
}

// A stitch of at least `rows` rows, scrolled down frame by frame.
void growTo(ScrollStitcher& s, int& offset, int rows)
{
    s.reset();
    offset = 0;
    s.addFrame(frameAt(offset));
    while (s.resultHeight() < rows) {
        offset += kStep;
        s.addFrame(frameAt(offset));
    }
}

void BM_AddFrame(benchmark::State& state)
{
    const int bodyRows = int(state.range(0));
    ScrollStitcher stitcher;
    int offset = 0;
    growTo(stitcher, offset, bodyRows);
    for (auto _ : state) {
        state.PauseTiming();
        if (stitcher.resultHeight() > bodyRows + 20 * kStep)
            growTo(stitcher, offset, bodyRows); // keep the body near its size
        offset += kStep;
        const QImage frame = frameAt(offset);
        state.ResumeTiming();

        const StitchResult r = stitcher.addFrame(frame);
        benchmark::DoNotOptimize(r);
        if (r.status != StitchResult::Added || r.addedRows != kStep) {
            state.SkipWithError("frame not stitched");
            break;
        }
    }
}
BENCHMARK(BM_AddFrame)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The 1000 row hashes of one frame alone: the part of addFrame that depends
// on the frame's size only.
void BM_RowHashes(benchmark::State& state)
{
    const QImage frame = frameAt(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScrollStitcher::rowHashes(frame));
}
BENCHMARK(BM_RowHashes)->Unit(benchmark::kMillisecond);

// The baseline: growing the body as one image rebuilt per frame copies all
// of it every 40 ms.
void BM_WholeBodyCopy(benchmark::State& state)
{
    QImage body(kWidth, int(state.range(0)), QImage::Format_RGB32);
    body.fill(Qt::gray);
    const QImage rows = frameAt(0).copy(0, 0, kWidth, kStep);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScrollStitcher::stackImages(body, rows));
}
BENCHMARK(BM_WholeBodyCopy)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

KV_BENCHMARK_MAIN(QCoreApplication)
