// Pinned images: memory per window (shown, hidden, shown again against a
// bare Qt window), idle cost of fifty pasters, wheel zoom on a 4K paster,
// restoring twenty 4K pasters at start, an annotation step among 1,000
// annotations, and the pure pieces (state JSON, glow painting, text cards).
#include "core/Config.h"
#include "core/HistoryManager.h"
#include "annotation/AnnotationEditor.h"
#include "paste/ClipboardImage.h"
#include "paste/PasterManager.h"
#include "paste/PasterShadow.h"
#include "paste/PasterWindow.h"
#include "platform/XConnection.h"

#include "../platform/BenchDisplay.h"
#include "BenchMain.h"
#include "FakeSound.h"
#include "TimingApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace kv;
using kv::test::threadCpuMs;
using kv::test::TimingApplication;
using kv::test::timingApp;

qint64 rssBytes()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// An opaque picture in the format pinned pictures are kept in.
QImage picture(int w, int h, int seed = 0)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x + seed * 7) & 255, (y + seed * 13) & 255, (x ^ y) & 255);
    }
    return image;
}

// Shows the window and lets it paint once.
void showAndSettle(QWidget* w)
{
    w->show();
    (void)QTest::qWaitForWindowExposed(w, 5000);
    w->repaint();
    QCoreApplication::processEvents();
}

// What a plain Qt window costs to show the same picture.
class BareWindow : public QWidget {
public:
    explicit BareWindow(const QImage& image)
        : image_(image)
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        resize(image.size());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(rect(), image_);
    }

private:
    QImage image_;
};

// The glow as it was before its sides became windows of their own: one
// translucent window over the frame grown by the margin, painted clipped to
// the rim. The baseline of the glow's memory and paint time.
class FullSizeGlow : public QWidget {
public:
    explicit FullSizeGlow(const QRect& frame)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                               | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(frame.adjusted(-PasterShadow::kMargin, -PasterShadow::kMargin, PasterShadow::kMargin,
                                   PasterShadow::kMargin));
    }
    double intensity = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int m = PasterShadow::kMargin;
        p.setClipRegion(QRegion(rect()).subtracted(QRegion(rect().adjusted(m, m, -m, -m))));
        PasterShadow::paintRings(p, rect(), intensity);
    }
};

// Memory of full-HD paster windows over their image bytes, made from pictures
// held here (BM_MemoryPerPaster in bench_pin_memory.cpp goes through the
// manager and the history): shown, hidden, shown again, and a bare window
// showing the same picture side by side. The
// second argument 1 gives each paster the one-window glow of the baseline
// (under a compositing manager; without one no paster has a glow).
void BM_MemoryPerPasterWindow(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool oneWindowGlow = state.range(1) == 1;
    QList<QImage> images;
    for (int i = 0; i < count; ++i)
        images << picture(1920, 1080, i);
    const double imageBytes = double(images.first().sizeInBytes()) * count;
    for (auto _ : state) {
        const qint64 base = rssBytes();
        QList<BareWindow*> bare;
        for (const QImage& image : images) {
            bare << new BareWindow(image);
            showAndSettle(bare.last());
        }
        const qint64 bareShown = rssBytes() - base;
        qDeleteAll(bare);
        QCoreApplication::processEvents();

        const qint64 base2 = rssBytes();
        QList<PasterWindow*> pasters;
        QList<FullSizeGlow*> glows;
        // The baseline's glow comes and goes with its paster, as it did.
        const auto showGlows = [&] {
            if (oneWindowGlow && compositorPresent())
                for (PasterWindow* p : pasters)
                    glows << new FullSizeGlow(p->frameGeometry()), showAndSettle(glows.last());
        };
        for (int i = 0; i < count; ++i) {
            PasterState s;
            s.pos = QPoint(10 * i, 10 * i);
            pasters << new PasterWindow(QStringLiteral("BENCH%1").arg(i % 10), images[i], s);
            pasters.last()->setBorderVisible(!oneWindowGlow);
            showAndSettle(pasters.last());
        }
        showGlows();
        const qint64 shown = rssBytes() - base2;
        for (PasterWindow* p : pasters)
            p->setManagedVisible(false);
        qDeleteAll(glows);
        glows.clear();
        QCoreApplication::processEvents();
        const qint64 hidden = rssBytes() - base2;
        for (PasterWindow* p : pasters)
            showAndSettle(p), p->setManagedVisible(true);
        showGlows();
        const qint64 again = rssBytes() - base2;
        qDeleteAll(glows);
        qDeleteAll(pasters);
        QCoreApplication::processEvents();

        state.counters["shown_x_image"] = (imageBytes + shown) / imageBytes;
        state.counters["hidden_MiB"] = hidden / 1048576.0;
        state.counters["shown_MiB"] = shown / 1048576.0;
        state.counters["again_vs_bare"] = double(again) / std::max<qint64>(1, bareShown);
        state.counters["bare_MiB"] = bareShown / 1048576.0;
    }
}
BENCHMARK(BM_MemoryPerPasterWindow)
    ->ArgsProduct({{1, 24}, {0, 1}})
    ->ArgNames({"", "one_window_glow"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Counts the events delivered while it is installed, timers by receiver
// class: what wakes the program while nothing happens.
class WakeCounter : public QObject {
public:
    QHash<QByteArray, int> timersByClass;
    int timers = 0;
    int events = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        ++events;
        if (event->type() == QEvent::Timer) {
            ++timers;
            ++timersByClass[watched->metaObject()->className()];
        }
        return false;
    }
};

// Waits without polling (QTest::qWait wakes every few milliseconds itself).
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Fifty pasters through the manager, then a quiet second: CPU time spent
// while nothing happens, the timer events in it, and the memory of the set.
void BM_FiftyPastersIdle(benchmark::State& state)
{
    QTemporaryDir dir;
    Config config(dir.filePath(QStringLiteral("k.ini")));
    HistoryManager history(dir.filePath(QStringLiteral("history")), &config);
    history.load();
    kv::test::FakeSound sound;
    for (auto _ : state) {
        const qint64 base = rssBytes();
        auto manager = std::make_unique<PasterManager>(&history, &sound, &config);
        for (int i = 0; i < 50; ++i)
            manager->pasteImage(picture(400, 300, i), QPoint(20 * i, 15 * i));
        idleFor(1500); // the pulses end, the states are written
        WakeCounter wakes;
        QCoreApplication::instance()->installEventFilter(&wakes);
        rusage before{}, after{}, guiBefore{}, guiAfter{};
        getrusage(RUSAGE_SELF, &before);
        getrusage(RUSAGE_THREAD, &guiBefore);
        idleFor(1000);
        getrusage(RUSAGE_THREAD, &guiAfter);
        getrusage(RUSAGE_SELF, &after);
        QCoreApplication::instance()->removeEventFilter(&wakes);
        const auto ms = [](const rusage& r) {
            return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
        };
        state.counters["idle_cpu_ms_per_s"] = ms(after) - ms(before);
        state.counters["gui_thread_cpu_ms"] = ms(guiAfter) - ms(guiBefore);
        // The quiet second's own end is one timer event.
        state.counters["timer_events"] = wakes.timers;
        state.counters["events"] = wakes.events;
        for (auto it = wakes.timersByClass.cbegin(); it != wakes.timersByClass.cend(); ++it)
            fprintf(stderr, "timer events for %s: %d\n", it.key().constData(), it.value());
        state.counters["total_MiB"] = (rssBytes() - base) / 1048576.0;
        manager.reset();
    }
}
BENCHMARK(BM_FiftyPastersIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

// One wheel notch on a 4K paster, zoom and repaint included; the counters
// split the GUI thread's CPU time between the step and the repaint.
void BM_WheelZoom4K(benchmark::State& state)
{
    PasterState s;
    s.scale = 0.4;
    PasterWindow w(QStringLiteral("WHEEL1"), picture(3840, 2160), s);
    showAndSettle(&w);
    int direction = 120;
    int steps = 0;
    double stepMs = 0, paintMs = 0, paintWallMs = 0;
    QElapsedTimer wall;
    for (auto _ : state) {
        const QPointF local(w.width() / 2.0, w.height() / 2.0);
        QWheelEvent e(local, w.mapToGlobal(local), QPoint(), QPoint(0, direction), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        const double t0 = threadCpuMs();
        QApplication::sendEvent(&w, &e);
        const double t1 = threadCpuMs();
        wall.start();
        w.repaint();
        paintWallMs += wall.nsecsElapsed() / 1e6;
        stepMs += t1 - t0;
        paintMs += threadCpuMs() - t1;
        if (++steps % 6 == 0)
            direction = -direction;
    }
    state.counters["step_cpu_ms"] = stepMs / steps;
    state.counters["paint_cpu_ms"] = paintMs / steps;
    state.counters["paint_wall_ms"] = paintWallMs / steps;
}
BENCHMARK(BM_WheelZoom4K)->Unit(benchmark::kMillisecond);

// Restoring twenty 4K pasters whose images are not cached: time to the
// first one on screen and to the last, and the longest GUI-thread stall.
// The argument is the store's start preload (30 by default).
void BM_Restore20x4K(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("k.ini"));
    const QString root = dir.filePath(QStringLiteral("history"));
    {
        Config config(ini);
        config.setValue("History/preload_count", int(state.range(0)));
        HistoryManager history(root, &config);
        history.load();
        for (int i = 0; i < 20; ++i) {
            PasterState s;
            s.pos = QPoint(30 * i, 20 * i);
            s.scale = 0.25;
            history.add(picture(3840, 2160, i), HistoryEntry::Paste, s.toJson(), QRect());
        }
    }
    kv::test::FakeSound sound;
    for (auto _ : state) {
        Config config(ini);
        HistoryManager history(root, &config);
        history.load();
        PasterManager manager(&history, &sound, &config);
        QElapsedTimer clock, gap;
        qint64 longest = 0, first = -1;
        QTimer probe;
        probe.setInterval(1);
        QByteArray longestTurn;
        // The GUI thread's own work in a turn, apart from waiting for the
        // X server or for a core on a busy machine.
        double turnCpu = threadCpuMs(), longestCpu = 0, mostCpu = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 g = gap.restart();
            const QByteArray turn = timingApp()->takeTurn();
            const double cpu = threadCpuMs() - std::exchange(turnCpu, threadCpuMs());
            mostCpu = std::max(mostCpu, cpu);
            if (g > longest)
                longestTurn = turn, longestCpu = cpu;
            longest = std::max(longest, g);
            if (first < 0 && !manager.windows().isEmpty() && manager.windows().first()->isVisible())
                first = clock.elapsed();
        });
        clock.start();
        gap.start();
        probe.start();
        timingApp()->startTiming();
        manager.restorePinned();
        const qint64 call = gap.restart();
        longest = std::max(longest, call);
        while (manager.windows().size() < 20 && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.counters["first_ms"] = double(first);
        state.counters["all_ms"] = double(clock.elapsed());
        state.counters["longest_stall_ms"] = double(longest);
        state.counters["longest_stall_cpu_ms"] = longestCpu;
        state.counters["most_turn_cpu_ms"] = mostCpu;
        state.counters["restore_call_ms"] = double(call);
        const TimingApplication::Slowest slowest = timingApp()->stopTiming();
        state.counters["slowest_event_ms"] = slowest.ms;
        state.counters["slowest_event_cpu_ms"] = slowest.cpuMs;
        fprintf(stderr, "longest stall: %s\n", longestTurn.constData());
        fprintf(stderr, "slowest event: %s, %.1f ms (CPU %.1f ms)\n", slowest.what.constData(), slowest.ms, slowest.cpuMs);
    }
}
BENCHMARK(BM_Restore20x4K)->ArgName("preload")->Arg(0)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);

QJsonArray manyAnnotations(int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(QJsonObject{{"kind", "rect"}, {"pos", QJsonArray{i, i}}, {"rect", QJsonArray{0, 0, 20, 10}},
                             {"style", QJsonObject{{"color", "#ffff0000"}, {"width", 3}}}});
    return a;
}

void BM_StateJson1000(benchmark::State& state)
{
    PasterState s;
    s.annotations = manyAnnotations(1000);
    for (auto _ : state) {
        const PasterState back = PasterState::fromJson(s.toJson());
        benchmark::DoNotOptimize(back == s);
    }
}
BENCHMARK(BM_StateJson1000)->Unit(benchmark::kMillisecond);

// One annotation step on a paster holding 1,000 annotations: the window
// writes the scene to JSON and compares it with its state at every step.
// Each iteration is an undo and a redo, two steps.
void BM_AnnotationStep1000(benchmark::State& state)
{
    PasterState s;
    s.annotations = manyAnnotations(1000);
    PasterWindow w(QStringLiteral("STEPS"), picture(1920, 1080), s);
    w.enterAnnotationMode();
    AnnotationHost* host = w.annotation();
    host->editor()->setTool(ToolKind::Rect);
    host->editor()->mousePress(QPointF(10, 10), {});
    host->editor()->mouseMove(QPointF(90, 60), {});
    host->editor()->mouseRelease(QPointF(90, 60), {});
    if (w.state().annotations.size() != 1001)
        state.SkipWithError("the drawn rectangle did not reach the state");
    for (auto _ : state) {
        host->undo();
        host->redo();
    }
    if (w.state().annotations.size() != 1001)
        state.SkipWithError("undo and redo did not reach the state");
}
BENCHMARK(BM_AnnotationStep1000)->Unit(benchmark::kMillisecond);

// Painting the glow of a 4K frame, each window into an image of its size:
// 0 the one window of the baseline, 1 the four sides.
void BM_ShadowPaint(benchmark::State& state)
{
    const QRect frame(6, 6, 3840, 2160);
    QList<QWidget*> windows;
    FullSizeGlow whole(frame);
    PasterShadow shadow;
    shadow.setTarget(frame);
    if (state.range(0) == 0)
        windows << &whole;
    else
        for (PasterShadow::Side side : PasterShadow::kSides)
            windows << shadow.edge(side);
    QList<QImage> targets;
    for (QWidget* w : windows)
        targets << QImage(w->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        for (int i = 0; i < windows.size(); ++i)
            windows[i]->render(&targets[i], QPoint(), QRegion(), QWidget::DrawChildren);
}
BENCHMARK(BM_ShadowPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One step of a pulse on a shown 4K paster's glow: the intensity changes,
// the glow's windows repaint and their pixels reach the X server (a round
// trip waits for it). 0 the baseline's one window, 1 the four sides.
void BM_ShadowPulseStep(benchmark::State& state)
{
    const QRect frame(6, 6, 3820, 2140);
    const bool sides = state.range(0) == 1;
    FullSizeGlow whole(frame);
    PasterShadow shadow;
    shadow.setTarget(frame);
    if (sides)
        shadow.show();
    else
        showAndSettle(&whole);
    for (PasterShadow::Side side : PasterShadow::kSides)
        if (sides)
            (void)QTest::qWaitForWindowExposed(shadow.edge(side), 5000);
    xcb_connection_t* c = win::x::connection();
    int step = 0;
    for (auto _ : state) {
        const double level = (++step % 2) ? 0.7 : 0.3;
        if (sides) {
            shadow.setIntensity(level);
            for (PasterShadow::Side side : PasterShadow::kSides)
                shadow.edge(side)->repaint();
        } else {
            whole.intensity = level;
            whole.repaint();
        }
        if (c)
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}
BENCHMARK(BM_ShadowPulseStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TextCard(benchmark::State& state)
{
    const QString text = QString(QStringLiteral("The quick brown fox jumps over the lazy dog. ")).repeated(int(state.range(0)) / 45);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderTextCard(text, font, 800));
}
BENCHMARK(BM_TextCard)->Arg(50 * 1024)->Arg(1024 * 1024)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RenderedImageAnnotated4K(benchmark::State& state)
{
    PasterState s;
    s.annotations = manyAnnotations(100);
    s.rotation = 90;
    for (auto _ : state) {
        PasterWindow w(QStringLiteral("RENDER"), picture(3840, 2160), s);
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(w.renderedImage());
        state.counters["first_ms"] = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        benchmark::DoNotOptimize(w.renderedImage());
        state.counters["cached_ms"] = double(t.nsecsElapsed()) / 1e6;
    }
}
BENCHMARK(BM_RenderedImageAnnotated4K)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    kv::bench::ensureOwnDisplay(argc, argv, {{"KV_TEST_SCREEN", "3840x2160x24"}});
    TimingApplication app(argc, argv);
    return kv::test::runBenchmarks(argc, argv);
}
