// What an annotation host pays for the editor, its view and its tool bar:
// building them for a new snip, one mouse move of a long pen stroke, the
// item refresh on every press, a brush cursor and typing into a text.

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationHost.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationToolBar.h"
#include "annotation/AnnotationView.h"
#include "annotation/ShapeItems.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTest>
#include <QWidget>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace kv;

namespace {

QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 150));
    return image;
}

// A host window with the annotation host built for a picture, the view
// transparent over the window as in the overlay.
struct Host {
    QWidget window;
    AnnotationHost annotation;
    AnnotationEditor* editor = annotation.editor();
    AnnotationView* view = annotation.view();
    AnnotationToolBar* toolBar = annotation.toolBar();

    explicit Host(const QImage& image)
        : annotation(CaptureResult{image, image.rect()}, 1.0, &window)
    {
        view->setDrawBackground(false);
    }
};

void BM_NewHost(benchmark::State& state)
{
    const QImage image = picture(1920, 1080);
    for (auto _ : state) {
        Host host(image);
        benchmark::DoNotOptimize(host.toolBar->width());
    }
}
BENCHMARK(BM_NewHost)->Unit(benchmark::kMillisecond);

void BM_ToolBarOnly(benchmark::State& state)
{
    AnnotationScene scene;
    AnnotationEditor editor(&scene);
    for (auto _ : state) {
        AnnotationToolBar bar(&editor);
        benchmark::DoNotOptimize(bar.width());
    }
}
BENCHMARK(BM_ToolBarOnly)->Unit(benchmark::kMillisecond);

void sendMove(QWidget* viewport, const QPoint& at)
{
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// One mouse move through the view while a pen stroke of 2,000 points is
// drawn: the editor, the stroke's new point and the repaint request.
void BM_PenMoveAt2000Points(benchmark::State& state)
{
    Host host(picture(1920, 1080));
    host.window.resize(1920, 1080);
    host.window.show();
    (void)QTest::qWaitForWindowExposed(&host.window);
    host.editor->setTool(ToolKind::Pen);
    QWidget* viewport = host.view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 500));
    const auto pointAt = [](int i) {
        return QPoint(100 + (i % 1600), 500 + int(300 * std::sin(i * 0.05)));
    };
    int i = 1;
    for (; i <= 2000; ++i)
        sendMove(viewport, pointAt(i));
    for (auto _ : state) {
        sendMove(viewport, pointAt(i++));
        state.PauseTiming();
        QCoreApplication::processEvents(); // the repaint, outside the move itself
        state.ResumeTiming();
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointAt(i));
}
BENCHMARK(BM_PenMoveAt2000Points)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_RefreshItems1000(benchmark::State& state)
{
    AnnotationScene scene;
    scene.setBackground(CaptureResult{picture(1920, 1080), QRect(0, 0, 1920, 1080)}, 1.0);
    AnnotationEditor editor(&scene);
    for (int i = 0; i < 1000; ++i) {
        auto* rect = new RectItem(ToolKind::Rect);
        rect->setRect(QRectF((i * 17) % 1800, (i * 29) % 1000, 40, 30));
        scene.addItem(rect);
    }
    editor.setTool(ToolKind::Select);
    for (auto _ : state)
        editor.refreshItems();
}
BENCHMARK(BM_RefreshItems1000)->Unit(benchmark::kMicrosecond);

// The colour dialog can restyle many times a second; each time the view
// builds a cursor of a colour it has not seen. Brush sizes in logical
// pixels, at ratio 1.5.
// A new brush of size logical pixels on the view (a pen of that width in
// a changing colour): what a tool or style change costs the view, a cursor
// for a brush up to 64 pixels, the outline drawn in the view above that.
void BM_BrushCursor(benchmark::State& state)
{
    Host host(picture(800, 600));
    host.editor->setTool(ToolKind::Pen);
    Style style = host.editor->currentStyle();
    style.width = int(state.range(0));
    int shade = 0;
    // The tool bar's own answer to a style change is not the view's.
    const QSignalBlocker quiet(host.editor);
    for (auto _ : state) {
        style.color = QColor(255, shade, 0);
        host.editor->setStyle(style);
        host.view->updateCursor();
        shade = (shade + 1) % 256;
    }
    state.counters["dpr"] = host.view->devicePixelRatioF();
}
BENCHMARK(BM_BrushCursor)->Arg(6)->Arg(30)->Arg(64)->Arg(200)->Unit(benchmark::kMicrosecond);

// 200 characters typed into a new text, real key events through the view.
void BM_Type200Characters(benchmark::State& state)
{
    Host host(picture(1200, 800));
    host.window.resize(1200, 900);
    host.window.show();
    host.window.activateWindow();
    (void)QTest::qWaitForWindowActive(&host.window);
    host.editor->setTool(ToolKind::Text);
    const QString line = QString("The quick brown fox ").repeated(10);
    for (auto _ : state) {
        QTest::mouseClick(host.view->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::keyClicks(host.view, line);
        state.PauseTiming();
        host.editor->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Type200Characters)->Unit(benchmark::kMillisecond);

} // namespace

KV_BENCHMARK_MAIN(QApplication)
