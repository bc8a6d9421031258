// The overlay's small painters, run on every mouse move.

#include "snip/Magnifier.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

using namespace kv;

namespace {

// One magnifier paint at the ratio (in percent) over a 4K capture.
void BM_MagnifierPaint(benchmark::State& state)
{
    const qreal ratio = state.range(0) / 100.0;
    QImage capture(3840, 2160, QImage::Format_RGB32);
    capture.fill(QColor(30, 144, 255));
    QImage target((QSizeF(kMagnifierSize) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    int x = 0;
    for (auto _ : state) {
        QPainter p(&target);
        paintMagnifier(p, capture, capture.rect(), QPoint(1000 + (x++ % 200), 1000), true, ratio);
    }
}
BENCHMARK(BM_MagnifierPaint)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

KV_BENCHMARK_MAIN(QGuiApplication)
