// Annotation drawing at the speed of the screen: full repaints of a view
// by number and kind of annotations (each beside the empty view), one pen
// move on a long stroke with the repaint it causes, and building a stroke
// point by point. The program runs its benchmarks at ratio 1, then once
// more as a child process at QT_SCALE_FACTOR=2 (the counter dpr tells
// them apart).

#include "annotation/AnnotationScene.h"
#include "annotation/ShapeItems.h"
#include "annotation/StrokeItems.h"

#include <QApplication>
#include <QGraphicsView>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>

#include "BenchMain.h"
#include "BenchPictures.h"
#include "SyntheticImages.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace kv;
using kv::test::noisePicture;
using kv::bench::wavyStroke;

namespace {


// The kinds of the mix, in rotation.
enum class Kind { Rect, Ellipse, Arrow, DoubleArrow, Number, Pen, Marker, Mosaic, Blur, Count };

AnnotationItem* makeAnnotation(Kind kind, const QPointF& at, int i)
{
    Style style;
    style.color = QColor::fromHsv(i * 37 % 360, 220, 230);
    style.width = 2 + i % 8;
    AnnotationItem* item = nullptr;
    switch (kind) {
    case Kind::Rect:
    case Kind::Ellipse: {
        auto* r = new RectItem(kind == Kind::Ellipse ? ToolKind::Ellipse : ToolKind::Rect);
        r->setRect(QRectF(at, QSizeF(120 + i % 80, 80 + i % 50)));
        item = r;
        break;
    }
    case Kind::Arrow:
    case Kind::DoubleArrow: {
        auto* l = new LineItem(kind == Kind::DoubleArrow ? ToolKind::DoubleArrow : ToolKind::Arrow);
        l->setLine(QLineF(at, at + QPointF(150, 60)));
        item = l;
        break;
    }
    case Kind::Number: {
        auto* n = new NumberItem(i + 1);
        n->setPos(at);
        item = n;
        break;
    }
    default: {
        const bool effect = kind == Kind::Mosaic || kind == Kind::Blur;
        const ToolKind tool = kind == Kind::Pen  ? ToolKind::Pen
            : kind == Kind::Marker               ? ToolKind::Marker
            : kind == Kind::Mosaic               ? ToolKind::Mosaic
                                                 : ToolKind::Blur;
        PathItem* p = effect ? new PixelateItem(tool) : new PathItem(tool);
        style.width = effect ? 24 : style.width;
        p->setPoints(wavyStroke(at, at + QPointF(200, 40), 60));
        item = p;
        break;
    }
    }
    item->setStyle(style);
    return item;
}

// A full-HD (or given size) view of a capture of the same size at the
// screen's ratio, painting as the annotation view does (the annotation
// layer through IndirectPainting).
struct View {
    AnnotationScene scene;
    QGraphicsView view;
    View(int w, int h)
    {
        const double dpr = qApp->devicePixelRatio();
        QImage picture = noisePicture(int(w * dpr), int(h * dpr));
        picture.setDevicePixelRatio(dpr);
        scene.setBackground(CaptureResult{picture, QRect(QPoint(0, 0), picture.size())}, dpr);
        // KV_BENCH_NO_LAYER_CACHE=1: every repaint paints every annotation
        // it shows, and each mosaic or blur computes its own tiles, as
        // before the view kept its layer and effects shared tiles.
        const bool before = qEnvironmentVariableIsSet("KV_BENCH_NO_LAYER_CACHE");
        scene.setLayerCacheEnabled(!before);
        scene.setEffectTilesShared(!before);
        view.setScene(&scene);
        view.setOptimizationFlag(QGraphicsView::IndirectPainting, true);
        view.setRenderHint(QPainter::Antialiasing);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setTransformationAnchor(QGraphicsView::NoAnchor);
        view.setSceneRect(scene.sceneRect());
        view.resize(w, h);
        view.show();
        QCoreApplication::processEvents();
    }
    // Annotations placed at random wholly inside the picture.
    void add(int count, int kindFilter)
    {
        QRandomGenerator rng(7);
        const QRectF area = scene.sceneRect().adjusted(0, 0, -260, -140);
        for (int i = 0; i < count; ++i) {
            // One draw per line: the order of a call's arguments is the
            // compiler's, and the scene must be the same under each.
            const double x = area.x() + rng.bounded(area.width());
            const double y = area.y() + 10 + rng.bounded(area.height());
            const QPointF at(x, y);
            const Kind kind = kindFilter >= 0 ? Kind(kindFilter) : Kind(i % int(Kind::Count));
            scene.addItem(makeAnnotation(kind, at, i));
        }
    }
    int visible() const
    {
        int n = 0;
        const QRectF shown = view.mapToScene(view.viewport()->rect()).boundingRect();
        for (QGraphicsItem* item : scene.annotationItems())
            n += shown.contains(item->sceneBoundingRect()) ? 1 : 0;
        return n;
    }

    // Effect tiles computed so far, over every mosaic and blur.
    qsizetype tilesComputed() const
    {
        qsizetype n = 0;
        for (QGraphicsItem* item : scene.annotationItems()) {
            if (const auto* p = dynamic_cast<const PixelateItem*>(item))
                n += p->tilesComputed();
        }
        return n;
    }
    // Annotations painted from their kept pixels.
    int kept() const
    {
        int n = 0;
        for (QGraphicsItem* item : scene.annotationItems()) {
            ItemPaintCache* cache = static_cast<AnnotationItem*>(item)->paintCache();
            n += cache && cache->bytes() > 0 ? 1 : 0;
        }
        return n;
    }
};

void setCounters(benchmark::State& state, const View& v)
{
    state.counters["visible"] = v.visible();
    state.counters["dpr"] = v.view.devicePixelRatioF();
    state.counters["layer_cache"] = qEnvironmentVariableIsSet("KV_BENCH_NO_LAYER_CACHE") ? 0 : 1;
}

// Repaints a view as it repaints while the user draws: after two paints,
// which compute the effects and keep every annotation's pixels. Counters:
// the annotations painted from kept pixels, and effect tiles computed again
// per repaint (both tell where the time of a slow row goes).
void measureRepaints(benchmark::State& state, View& v)
{
    v.view.viewport()->repaint();
    v.view.viewport()->repaint();
    const qsizetype tiles = v.tilesComputed();
    for (auto _ : state)
        v.view.viewport()->repaint();
    setCounters(state, v);
    state.counters["kept"] = v.kept();
    state.counters["tiles_per_paint"] = double(v.tilesComputed() - tiles) / double(state.iterations());
}

// Arguments: view width, height, number of annotations of the mix. The
// row with 0 annotations is the baseline.
// Counter per_item: CPU seconds of a repaint per annotation.
void BM_FullRepaint(benchmark::State& state)
{
    View v(int(state.range(0)), int(state.range(1)));
    v.add(int(state.range(2)), -1);
    measureRepaints(state, v);
    if (state.range(2) > 0)
        state.counters["per_item"] = benchmark::Counter(double(state.range(2)),
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullRepaint)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 100})
    ->Args({1920, 1080, 1000})
    ->Args({1920, 1080, 5000})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 100})
    ->Unit(benchmark::kMillisecond);

// One rectangle from the middle of the stack moved by a pixel, back and
// forth, and the repaint the view makes of it, in a full-HD view with
// range(0) annotations of the mix (after two full paints). What is under
// the moved one is painted again: the cost follows how many lie there.
void BM_MoveRepaint(benchmark::State& state)
{
    View v(1920, 1080);
    const int n = int(state.range(0));
    v.add(n, -1);
    v.view.viewport()->repaint();
    v.view.viewport()->repaint();
    // A rectangle (the mix's first kind), about halfway up.
    QGraphicsItem* moved = v.scene.annotationItems().at(n / 2 / int(Kind::Count) * int(Kind::Count));
    const QPointF at = moved->pos();
    // The window's own events first, and one move: what they cost is not
    // the move's.
    QCoreApplication::processEvents();
    moved->setPos(at + QPointF(1, 0));
    QCoreApplication::processEvents();
    int i = 1;
    for (auto _ : state) {
        moved->setPos(at + QPointF(++i % 2, 0));
        QCoreApplication::processEvents();
    }
    setCounters(state, v);
    state.counters["per_item"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate
                                                                   | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MoveRepaint)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The first paint of a full-HD view with range(0) annotations of the mix
// (the view shown empty before they are added). Counter per_item: CPU
// seconds of that paint per annotation.
void BM_FirstPaint(benchmark::State& state)
{
    std::unique_ptr<View> v;
    for (auto _ : state) {
        state.PauseTiming();
        v.reset();
        v = std::make_unique<View>(1920, 1080);
        v->add(int(state.range(0)), -1);
        state.ResumeTiming();
        v->view.viewport()->repaint();
    }
    setCounters(state, *v);
    state.counters["per_item"] = benchmark::Counter(double(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate
                                                        | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FirstPaint)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);

// 100 annotations of one kind (the Kind order: rect, ellipse, arrow,
// double arrow, number, pen, marker, mosaic, blur) in a full-HD view.
void BM_FullRepaintKind(benchmark::State& state)
{
    View v(1920, 1080);
    v.add(100, int(state.range(0)));
    measureRepaints(state, v);
}
BENCHMARK(BM_FullRepaintKind)->DenseRange(0, int(Kind::Count) - 1)->Unit(benchmark::kMillisecond);

// One pen move on a stroke of range(0) points, and the repaint it causes,
// in a full-HD view with the 100-annotation mix.
void BM_PenMove(benchmark::State& state)
{
    View v(1920, 1080);
    v.add(100, -1);
    auto* pen = new PathItem(ToolKind::Pen);
    Style style;
    style.width = 4;
    pen->setStyle(style);
    v.scene.addItem(pen);
    const int n = int(state.range(0));
    // Rows across the view, 2 px apart along each row.
    auto at = [](int i) { return QPointF(40 + (i % 900) * 2.0, 60 + (i / 900) * 9.0 + 3 * std::sin(i / 7.0)); };
    for (int i = 0; i < n; ++i)
        pen->addPoint(at(i));
    QCoreApplication::processEvents();
    const qsizetype built = pen->points().size();
    int i = n;
    for (auto _ : state) {
        pen->addPoint(at(i++));
        QCoreApplication::processEvents();
    }
    state.counters["points_at_start"] = double(built);
    state.counters["dpr"] = v.view.devicePixelRatioF();
    if (built != n)
        state.SkipWithError("the stroke lost points");
}
BENCHMARK(BM_PenMove)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(500);

// A pen stroke of range(0) points, each 1.5 px or more from the last,
// added point by point (as they arrive while drawing).
void BM_AddPoints(benchmark::State& state)
{
    const int n = int(state.range(0));
    QList<QPointF> pts;
    for (int i = 0; i < n; ++i)
        pts.append(QPointF(20 + (i % 2000) * 1.8, 20 + (i / 2000) * 30.0 + 8 * std::sin(i / 9.0)));
    qsizetype kept = 0;
    for (auto _ : state) {
        PathItem item(ToolKind::Pen);
        for (const QPointF& p : pts)
            item.addPoint(p);
        item.finishStroke();
        kept = item.points().size();
        benchmark::DoNotOptimize(item.boundingRect());
    }
    state.counters["points"] = double(kept);
    if (kept != n)
        state.SkipWithError("points were dropped");
}
BENCHMARK(BM_AddPoints)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const bool child = qEnvironmentVariableIsSet("KV_BENCH_SCALED_RUN");
    // Google Benchmark takes its own flags out of argv: the scaled run gets
    // them from this copy.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = kv::test::runBenchmarks(argc, argv);
    }
    if (child || rc != 0)
        return rc;
    // The same benchmarks at ratio 2 (QT_SCALE_FACTOR is read only when
    // the application starts).
    QProcess scaled;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_BENCH_SCALED_RUN"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    scaled.setProcessEnvironment(env);
    scaled.setProcessChannelMode(QProcess::ForwardedChannels);
    scaled.start(QString::fromLocal8Bit(argv[0]), args);
    scaled.waitForFinished(-1);
    return scaled.exitCode();
}
