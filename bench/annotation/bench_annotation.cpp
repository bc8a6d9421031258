// Speed and memory of the annotation model on 4K captures: whole renders,
// mosaic and blur strokes as they are drawn, hit-test shapes, repaints of a
// region, the box blur, stroke smoothing and the document round trip.

#include "annotation/AnnotationDocument.h"
#include "annotation/AnnotationScene.h"
#include "annotation/DocumentLimits.h"
#include "annotation/LargeImage.h"
#include "annotation/PictureTurn.h"
#include "annotation/ShapeItems.h"
#include "annotation/StrokeItems.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>

#include "BenchMain.h"
#include "BenchPictures.h"
#include "SyntheticImages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/mman.h>
#include <cmath>
#include <memory>

using namespace kv;
using kv::bench::craftedDocument;
using kv::test::noisePicture;
using kv::bench::userDocument;
using kv::bench::wavyStroke;

namespace {

const QImage& picture4k()
{
    static const QImage img = noisePicture(3840, 2160);
    return img;
}

std::unique_ptr<AnnotationScene> scene4k()
{
    auto scene = std::make_unique<AnnotationScene>();
    scene->setBackground(CaptureResult{picture4k(), QRect(0, 0, 3840, 2160)}, 1.0);
    return scene;
}


// Rectangles, ellipses, arrows, numbers, pen and marker strokes, mosaic and
// blur strokes and erasers spread over the picture, in rotation.
void addMixedAnnotations(AnnotationScene* scene, int count)
{
    QRandomGenerator rng(7);
    for (int i = 0; i < count; ++i) {
        const int x = rng.bounded(3600); // x first, whatever order the compiler takes arguments in
        const int y = rng.bounded(1950);
        const QPointF at(x, y);
        Style style;
        style.color = QColor::fromHsv(i * 37 % 360, 220, 230);
        style.width = 2 + i % 8;
        AnnotationItem* item = nullptr;
        switch (i % 9) {
        case 0:
        case 1: {
            auto* r = new RectItem(i % 2 ? ToolKind::Ellipse : ToolKind::Rect);
            r->setRect(QRectF(at, QSizeF(120 + i % 80, 80 + i % 50)));
            item = r;
            break;
        }
        case 2:
        case 3: {
            auto* l = new LineItem(i % 2 ? ToolKind::DoubleArrow : ToolKind::Arrow);
            l->setLine(QLineF(at, at + QPointF(150, 60)));
            item = l;
            break;
        }
        case 4: {
            auto* n = new NumberItem(i);
            n->setPos(at);
            item = n;
            break;
        }
        default: {
            static const ToolKind strokes[] = {ToolKind::Pen, ToolKind::Marker, ToolKind::Mosaic, ToolKind::Blur};
            const ToolKind kind = strokes[i % 4];
            PathItem* p = kind == ToolKind::Mosaic || kind == ToolKind::Blur ? new PixelateItem(kind)
                                                                               : new PathItem(kind);
            style.width = kind == ToolKind::Mosaic || kind == ToolKind::Blur ? 24 : style.width;
            p->setPoints(wavyStroke(at, at + QPointF(200, 40), 60));
            item = p;
            break;
        }
        }
        item->setStyle(style);
        scene->addItem(item);
    }
}

void BM_RenderImage4k200(benchmark::State& state)
{
    auto scene = scene4k();
    addMixedAnnotations(scene.get(), 200);
    scene->renderImage(); // effects computed once, as after the first paint
    for (auto _ : state)
        benchmark::DoNotOptimize(scene->renderImage());
}
BENCHMARK(BM_RenderImage4k200)->Unit(benchmark::kMillisecond);

// renderImage of a scene just given its picture (no annotations): the
// cost every copy, save, pin and recognition of a snip pays. Arguments:
// picture width and height in pixels, the picture's ratio.
void BM_RenderFreshScene(benchmark::State& state)
{
    const double ratio = double(state.range(2));
    QImage picture = noisePicture(int(state.range(0)), int(state.range(1)));
    picture.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<AnnotationScene>();
        scene->setBackground(CaptureResult{picture, picture.rect()}, ratio);
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene->renderImage());
    }
}
BENCHMARK(BM_RenderFreshScene)
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 2})
    ->Unit(benchmark::kMillisecond);

// renderImage of a 4K picture with one stored stroke at the point cap,
// loaded as a document is, 1 px from point to point, back and forth in
// rows 200 px apart (a longer one at the cap is left out as too slow to
// paint: see itemWork).
void renderStrokeAtCap(benchmark::State& state, const char* kind, bool square)
{
    auto scene = scene4k();
    QJsonArray points;
    for (qsizetype i = 0; i < kMaxStoredStrokePoints; ++i) {
        const qsizetype row = i / 2000;
        points.append(double(row % 2 ? 2000 - i % 2000 : i % 2000) + 900);
        points.append(double(row * 200 + 100));
    }
    QJsonObject style{{"width", 6}, {"squareBrush", square}};
    scene->fromJson(QJsonArray{QJsonObject{{"kind", kind}, {"style", style}, {"points", points}}});
    const auto* stroke = static_cast<const PathItem*>(scene->annotationItems().value(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (auto* pixelate = dynamic_cast<PixelateItem*>(scene->annotationItems().value(0)))
            pixelate->invalidateCache(); // each render computes the effect anew, as at a start
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene->renderImage());
    }
    state.counters["points"] = stroke ? double(stroke->points().size()) : 0;
    state.counters["work"] = stroke ? double(itemWork(stroke)) : 0;
}
void BM_RenderStrokeAtCap_Pen(benchmark::State& state) { renderStrokeAtCap(state, "pen", false); }
void BM_RenderStrokeAtCap_Marker(benchmark::State& state) { renderStrokeAtCap(state, "marker", false); }
void BM_RenderStrokeAtCap_Eraser(benchmark::State& state) { renderStrokeAtCap(state, "eraser", false); }
void BM_RenderStrokeAtCap_SquareEraser(benchmark::State& state) { renderStrokeAtCap(state, "eraser", true); }
void BM_RenderStrokeAtCap_Mosaic(benchmark::State& state) { renderStrokeAtCap(state, "mosaic", false); }
void BM_RenderStrokeAtCap_Blur(benchmark::State& state) { renderStrokeAtCap(state, "blur", false); }
BENCHMARK(BM_RenderStrokeAtCap_Pen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderStrokeAtCap_Marker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderStrokeAtCap_Eraser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderStrokeAtCap_SquareEraser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderStrokeAtCap_Mosaic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderStrokeAtCap_Blur)->Unit(benchmark::kMillisecond);

// renderImage of a 4K picture with document loaded on it (what the load
// keeps: counters items and their work).
void renderLoaded(benchmark::State& state, const QJsonArray& document)
{
    auto scene = scene4k();
    scene->fromJson(document);
    qsizetype work = 0;
    for (QGraphicsItem* item : scene->annotationItems())
        work += itemWork(static_cast<AnnotationItem*>(item));
    for (auto _ : state)
        benchmark::DoNotOptimize(scene->renderImage());
    state.counters["items"] = double(scene->annotationItems().size());
    state.counters["work"] = double(work);
}

// renderImage of a 4K picture with a document at the work bound, of
// strokes repeated until the budget leaves the rest out. range(0): 0
// square erasers sweeping back and forth over the same rows, 1 pens
// zigzagging up and down over the same rows, 2 pens snaking in rows
// (many points, nothing piled).
void BM_RenderDocumentAtWorkBound(benchmark::State& state)
{
    QJsonArray document;
    for (int i = 0; i < 2000; ++i) {
        QJsonArray points;
        const double x = (i * 97) % 3000;
        const double y = (i * 53) % 2000;
        for (int j = 0; j < 60; ++j) {
            const bool odd = j % 2;
            switch (state.range(0)) {
            case 0: points.append(x + (odd ? 200 : 0)); points.append(y + j * 2); break;
            case 1: points.append(x + j * 6); points.append(y + (odd ? 150 : 0)); break;
            default: points.append(x + j * 12); points.append(y + (odd ? 3 : 0)); break;
            }
        }
        const QString kind = state.range(0) == 0 ? QStringLiteral("eraser") : QStringLiteral("pen");
        document.append(QJsonObject{
            {"kind", kind}, {"style", QJsonObject{{"squareBrush", state.range(0) == 0}}}, {"points", points}});
    }
    renderLoaded(state, document);
}
BENCHMARK(BM_RenderDocumentAtWorkBound)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// renderImage of a 4K picture holding range(0) strokes as a user draws
// them (userDocument), every one of them painted: counters say how many a
// load keeps and what the document's work comes to.
void BM_RenderUserDocument(benchmark::State& state)
{
    const QJsonArray document = userDocument(int(state.range(0)), QSizeF(3840, 2160));
    auto scene = scene4k();
    scene->fromJson(document);
    const double loaded = double(scene->annotationItems().size());
    scene = scene4k();
    qsizetype work = 0;
    for (const QJsonValue& value : document) {
        AnnotationItem* item = itemFromJson(value.toObject());
        work += itemWork(item);
        scene->addItem(item);
    }
    scene->renderImage(); // effects computed once, as after the first paint
    for (auto _ : state)
        benchmark::DoNotOptimize(scene->renderImage());
    state.counters["loaded"] = loaded;
    state.counters["work"] = double(work);
}
BENCHMARK(BM_RenderUserDocument)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// renderImage of a 4K picture holding a crafted document (craftedDocument)
// repeated ten times, as a load keeps it.
void BM_RenderCraftedDocument(benchmark::State& state)
{
    QJsonArray document;
    for (int i = 0; i < 10; ++i) {
        for (const QJsonValue& value : craftedDocument(int(state.range(0))))
            document.append(value);
    }
    renderLoaded(state, document);
}
BENCHMARK(BM_RenderCraftedDocument)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_RepaintRegion800x600(benchmark::State& state)
{
    auto scene = scene4k();
    addMixedAnnotations(scene.get(), 200);
    scene->renderImage();
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        scene->render(&p, QRectF(0, 0, 800, 600), QRectF(1500, 800, 800, 600));
    }
}
BENCHMARK(BM_RepaintRegion800x600)->Unit(benchmark::kMillisecond);

// A stroke drawn across the picture point by point, each point followed by
// the repaint of the area it changed, as the view does while drawing.
void strokeAcross(benchmark::State& state, ToolKind kind)
{
    double worst = 0;
    double total = 0;
    qsizetype bytes = 0;
    const int points = 400;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = scene4k();
        auto* item = kind == ToolKind::Mosaic || kind == ToolKind::Blur ? new PixelateItem(kind) : new PathItem(kind);
        Style style;
        style.width = 30;
        item->setStyle(style);
        scene->addItem(item);
        QImage target(512, 512, QImage::Format_ARGB32_Premultiplied);
        state.ResumeTiming();
        for (int i = 0; i < points; ++i) {
            const QPointF p(i * 3840.0 / points, i * 2160.0 / points);
            const auto start = std::chrono::steady_clock::now();
            item->addPoint(p);
            QPainter painter(&target);
            scene->render(&painter, QRectF(0, 0, 512, 512), QRectF(p - QPointF(256, 256), QSizeF(512, 512)));
            painter.end();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            worst = std::max(worst, ms);
            total += ms;
        }
        if (auto* pixelate = dynamic_cast<PixelateItem*>(item))
            bytes = pixelate->effectBytes();
    }
    state.counters["per_point_ms"] = total / (double(points) * double(state.iterations()));
    state.counters["worst_paint_ms"] = worst;
    state.counters["kept_MB"] = double(bytes) / (1024.0 * 1024.0);
}

void BM_StrokeAcross4k_Mosaic(benchmark::State& state) { strokeAcross(state, ToolKind::Mosaic); }
void BM_StrokeAcross4k_Blur(benchmark::State& state) { strokeAcross(state, ToolKind::Blur); }
void BM_StrokeAcross4k_Pen(benchmark::State& state) { strokeAcross(state, ToolKind::Pen); }
BENCHMARK(BM_StrokeAcross4k_Mosaic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StrokeAcross4k_Blur)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StrokeAcross4k_Pen)->Unit(benchmark::kMillisecond)->Iterations(3);

// The view's hover handling asks shape() of the strokes under the pointer.
void BM_HoverOver50Strokes(benchmark::State& state)
{
    AnnotationScene scene;
    scene.setBackground(CaptureResult{noisePicture(1920, 1080), QRect(0, 0, 1920, 1080)}, 1.0);
    for (int i = 0; i < 50; ++i) {
        auto* item = new PathItem(ToolKind::Pen);
        item->setPoints(wavyStroke(QPointF(100, 20 * i), QPointF(1800, 20 * i + 100), 400));
        scene.addItem(item);
    }
    for (auto _ : state) {
        for (int m = 0; m < 60; ++m)
            benchmark::DoNotOptimize(scene.items(QPointF(100 + m * 28, 500), Qt::IntersectsItemShape));
    }
}
BENCHMARK(BM_HoverOver50Strokes)->Unit(benchmark::kMillisecond);

void BM_Shape2000Cached(benchmark::State& state)
{
    PathItem item(ToolKind::Pen);
    item.setPoints(wavyStroke(QPointF(0, 0), QPointF(3000, 500), 2000));
    item.shape();
    for (auto _ : state)
        benchmark::DoNotOptimize(item.shape());
}
BENCHMARK(BM_Shape2000Cached)->Unit(benchmark::kMicrosecond);

void BM_Shape2000Uncached(benchmark::State& state)
{
    PathItem item(ToolKind::Pen);
    const QList<QPointF> pts = wavyStroke(QPointF(0, 0), QPointF(3000, 500), 2000);
    item.setPoints(pts);
    for (auto _ : state) {
        item.setStyle(item.style()); // drops the cached shape
        benchmark::DoNotOptimize(item.shape());
    }
}
BENCHMARK(BM_Shape2000Uncached)->Unit(benchmark::kMillisecond);

// The area of the default square eraser (3 x width 3) along a wavy
// 500-point stroke across the picture, made anew after every change of the
// stroke.
void BM_SquareEraserArea500(benchmark::State& state)
{
    const QPainterPath path = smoothPath(wavyStroke(QPointF(0, 1000), QPointF(3800, 1200), 500));
    for (auto _ : state)
        benchmark::DoNotOptimize(squareBrushPath(path, 9));
}
BENCHMARK(BM_SquareEraserArea500)->Unit(benchmark::kMillisecond);

void BM_BoxBlur4k(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(boxBlur(picture4k(), int(state.range(0)), 3));
}
BENCHMARK(BM_BoxBlur4k)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_DocumentRoundTrip500x200(benchmark::State& state)
{
    AnnotationScene scene;
    scene.setBackground(CaptureResult{QImage(100, 100, QImage::Format_RGB32), QRect(0, 0, 100, 100)}, 1.0);
    for (int i = 0; i < 500; ++i) {
        auto* item = new PathItem(ToolKind::Pen);
        item->setPoints(wavyStroke(QPointF(i, 0), QPointF(i + 300, 400), 200));
        scene.addItem(item);
    }
    for (auto _ : state) {
        AnnotationScene other;
        other.fromJson(scene.toJson());
        benchmark::DoNotOptimize(other.annotationItems().size());
    }
}
BENCHMARK(BM_DocumentRoundTrip500x200)->Unit(benchmark::kMillisecond);

// A 3840x2160 picture turned a quarter into a new image, as a turned
// render writes it: straight (method 0) or drawn by a painter without
// filtering onto a transparent image (method 1, the way it was before).
// Each image is new memory, as a program's first render has: pages of
// 4 KiB as the allocator maps them (large 0), or newLargeImage's (large 1).
void BM_TurnPicture4K(benchmark::State& state)
{
    const QImage picture = noisePicture(3840, 2160).convertToFormat(QImage::Format_RGB32);
    const QTransform turn = QImage::trueMatrix(QTransform().rotate(90), picture.width(), picture.height());
    const QSize turned(picture.height(), picture.width());
    const size_t bytes = size_t(picture.sizeInBytes());
    for (auto _ : state) {
        void* memory = nullptr;
        QImage image;
        if (state.range(1) == 1) {
            image = newLargeImage(turned, QImage::Format_ARGB32_Premultiplied);
        } else {
            memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            image = QImage(static_cast<uchar*>(memory), turned.width(), turned.height(), turned.width() * 4,
                           QImage::Format_ARGB32_Premultiplied);
        }
        if (state.range(0) == 0) {
            benchmark::DoNotOptimize(writeTurnedPicture(picture, image, turn));
        } else {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setTransform(turn);
            painter.drawImage(QPointF(0, 0), picture);
        }
        benchmark::DoNotOptimize(image.constBits());
        image = QImage();
        if (memory)
            munmap(memory, bytes);
    }
}
BENCHMARK(BM_TurnPicture4K)->ArgNames({"method", "large"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

KV_BENCHMARK_MAIN(QApplication)
