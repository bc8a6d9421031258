// The snip overlay on a 3840x2160 screen (KV_BENCH_SCREEN=1920x1080 for
// another): from `start` to its first frame on the screen, cold and warm,
// beside a bare full-screen widget showing the same capture (the baseline
// of the same run); one repaint while dragging a selection; the memory of
// one snip; the end of a snip by Escape, Ctrl+C and Ctrl+S with a busy loop
// on every core.
#include "../platform/BenchDisplay.h"
#include "BusyCores.h"
#include "FakeSound.h"
#include "core/Config.h"
#include "core/HistoryManager.h"
#include "platform/ShmSegmentPool.h"
#include "platform/X11ScreenCapture.h"
#include "platform/XConnection.h"
#include "snip/SnipperController.h"
#include "snip/SnipperWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <ctime>
#include <vector>
#include <fstream>
#include <memory>
#include <utility>
#include <string>

namespace {

const QColor kAccent(30, 144, 255);

// The colour of one root pixel, straight from the server.
QRgb rootPixel(QPoint p)
{
    xcb_connection_t* c = kv::win::x::connection();
    auto reply = kv::win::x::reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, kv::win::x::rootWindow(c), p.x(), p.y(), 1, 1, ~0u),
        nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < 4)
        return 0;
    const uchar* d = xcb_get_image_data(reply.get());
    return qRgb(d[2], d[1], d[0]);
}

// Runs the event loop until the screen's top-left pixel is (or is no
// longer) the accent colour every overlay outlines its screen with.
bool waitForFrame(bool shown)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        if ((rootPixel(QPoint(0, 0)) == kAccent.rgb()) == shown)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return false;
}

// The baseline: a frameless full-screen widget that paints a capture and
// outlines the screen, nothing else.
class BareWidget : public QWidget {
public:
    explicit BareWidget(QImage image)
        : image_(std::move(image))
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, image_.width(), image_.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, image_);
        p.setPen(kAccent);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QImage image_;
};

void dropWarmState()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    kv::win::shm::drain();
}

// CPU time of the whole process (every thread), for the figures beside
// the wall times.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// CPU time of the calling thread: the busy loops run in the process too.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Wall and CPU milliseconds of each first frame, and the baseline's
// medians of this run, by warm (index 1) or cold (0).
struct FirstFrames {
    std::vector<double> wall;
    std::vector<double> cpu;

    std::vector<double> painted;

    void report(benchmark::State& state, double baseline) const
    {
        state.counters["median_ms"] = median(wall);
        state.counters["cpu_ms"] = median(cpu);
        if (!painted.empty())
            state.counters["painted_ms"] = median(painted);
        if (baseline > 0)
            state.counters["x_bare"] = median(wall) / baseline;
    }
};
double bareMedian[2] = {0, 0};

// The first paint of a widget made just now (no event loop has run since):
// wait() returns once it is done and the server has what it flushed.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* widget)
        : widget_(widget)
    {
        widget_->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        seen_ = seen_ || e->type() == QEvent::Paint;
        return false;
    }
    bool wait()
    {
        QElapsedTimer clock;
        clock.start();
        while (!seen_ && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        widget_->removeEventFilter(this);
        rootPixel(QPoint(0, 0));
        return seen_;
    }

private:
    QWidget* widget_;
    bool seen_ = false;
};

// Right after start(): until the overlay's own first paint is on the
// screen. Its first frame shows earlier, from the window's background;
// input and the measures below need the widget's paint.
bool waitForOverlayPainted(kv::SnipperController& c)
{
    return FirstPaint(c.window()).wait() && waitForFrame(true);
}

// From start() until the first frame is on the screen; then until the
// widget's own first paint is on the screen too (painted_ms: for the
// overlay it lands on a frame that already shows). window() gives the
// widget once start() has made it.
template <typename Start, typename Window>
bool timeFirstFrame(benchmark::State& state, FirstFrames& frames, Start start, Window window)
{
    QElapsedTimer clock;
    const double cpu = processCpuMs();
    clock.start();
    start();
    FirstPaint paint(window());
    if (!waitForFrame(true)) {
        state.SkipWithError("no frame");
        return false;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    state.SetIterationTime(seconds);
    frames.wall.push_back(seconds * 1e3);
    frames.cpu.push_back(processCpuMs() - cpu);
    paint.wait();
    frames.painted.push_back(clock.nsecsElapsed() / 1e6);
    return true;
}

// cold: the capture's segments are made anew for every frame; warm: kept
// from the previous one. The widget is always new.
void BM_FirstFrameBareWidget(benchmark::State& state)
{
    const bool warm = state.range(0) != 0;
    FirstFrames frames;
    kv::win::X11ScreenCapture capture;
    for (auto _ : state) {
        if (!warm)
            dropWarmState();
        std::unique_ptr<BareWidget> widget;
        if (!timeFirstFrame(
                state, frames,
                [&] {
                    widget = std::make_unique<BareWidget>(capture.captureVirtualDesktop().image);
                    widget->show();
                },
                [&] { return widget.get(); }))
            return;
        widget.reset();
        waitForFrame(false);
    }
    bareMedian[warm] = median(frames.wall);
    frames.report(state, 0);
}
BENCHMARK(BM_FirstFrameBareWidget)->ArgName("warm")->Arg(0)->Arg(1)->UseManualTime()->Iterations(7)->Unit(
    benchmark::kMillisecond);

struct Snipper {
    QTemporaryDir dir;
    kv::Config config{dir.filePath(QStringLiteral("config.ini"))};
    kv::win::X11ScreenCapture capture;
    kv::test::FakeSound sound;
    kv::SnipperController controller{&capture, nullptr, &sound, &config, nullptr};
};

// cold: a new controller, nothing kept from an earlier snip, after the
// program's first idle turn (its `prepare`); warm: another snip ended
// just before, so whatever is kept for a while after a snip is still there.
void BM_FirstFrameOverlay(benchmark::State& state)
{
    const bool warm = state.range(0) != 0;
    FirstFrames frames;
    std::unique_ptr<Snipper> s;
    if (warm) {
        s = std::make_unique<Snipper>();
        s->controller.start({});
        waitForOverlayPainted(s->controller);
        s->controller.cancel();
        waitForFrame(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (auto _ : state) {
        if (!warm) {
            s.reset();
            dropWarmState();
            s = std::make_unique<Snipper>();
            s->controller.prepare();
        }
        if (!timeFirstFrame(
                state, frames, [&] { s->controller.start({}); }, [&] { return s->controller.window(); }))
            return;
        s->controller.cancel();
        waitForFrame(false);
        // The program's event loop deletes the window soon after; the bare
        // processEvents here would not.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    frames.report(state, bareMedian[warm]);
}
BENCHMARK(BM_FirstFrameOverlay)->ArgName("warm")->Arg(0)->Arg(1)->UseManualTime()->Iterations(7)->Unit(
    benchmark::kMillisecond);

// One mouse move of a drag that resizes the selection, until its repaint
// is done and flushed.
void BM_DragRepaint(benchmark::State& state)
{
    Snipper s;
    s.controller.start({});
    waitForOverlayPainted(s.controller);
    kv::SnipperWindow* w = s.controller.window();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(500, 400));
    int x = 900;
    for (auto _ : state) {
        x = x == 900 ? 940 : 900;
        QMouseEvent move(QEvent::MouseMove, QPointF(x, x - 300), w->mapToGlobal(QPointF(x, x - 300)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(w, &move);
        QCoreApplication::processEvents();
    }
    s.controller.cancel();
    waitForFrame(false);
}
BENCHMARK(BM_DragRepaint)->Unit(benchmark::kMillisecond);

// Watches one pixel of the screen from a thread of its own, on a
// connection of its own, so that the moment it shows the desktop's colour
// again is seen whatever the GUI thread is doing then.
class PixelWatch {
public:
    PixelWatch(QPoint at, QRgb until)
        : until_(until)
    {
        clock_.start();
        thread_ = std::thread([this, at] {
            xcb_connection_t* c = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(c)) {
                failed_ = true;
                xcb_disconnect(c);
                return;
            }
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            while (!stop_ && changedNs_ < 0) {
                auto reply = kv::win::x::reply(xcb_get_image_reply(
                    c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, at.x(), at.y(), 1, 1, ~0u), nullptr));
                if (reply && xcb_get_image_data_length(reply.get()) >= 4) {
                    const uchar* d = xcb_get_image_data(reply.get());
                    if (qRgb(d[2], d[1], d[0]) == until_)
                        changedNs_ = clock_.nsecsElapsed();
                }
            }
            xcb_disconnect(c);
        });
    }
    ~PixelWatch()
    {
        stop_ = true;
        thread_.join();
    }
    void restart() { clock_.restart(); }
    bool failed() const { return failed_; }
    // Milliseconds from restart() to that moment; negative before it.
    double changedMs() const { return changedNs_ / 1e6; }

private:
    QRgb until_;
    QElapsedTimer clock_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<qint64> changedNs_{-1};
    std::thread thread_;
};

// Ending a snip of the whole screen (less a margin) from the key to the
// moment the selection's outline is gone from the screen (its corner shows the
// desktop again), seen from another connection, with the program's history
// recording the snip and a receiver that copies it to the clipboard, while
// a busy loop runs on every core the benchmark may use (pin it with
// taskset). CPU is the GUI thread's from the key to the change. Escape,
// Ctrl+C and Ctrl+S take turns, so the three medians come
// from the same run and the same load.
void BM_FinishToUnmap(benchmark::State& state)
{
    QTemporaryDir dir;
    kv::Config config(dir.filePath(QStringLiteral("config.ini")));
    kv::HistoryManager history(dir.filePath(QStringLiteral("history")), &config);
    history.load();
    kv::win::X11ScreenCapture capture;
    kv::test::FakeSound sound;
    kv::SnipperController controller(&capture, nullptr, &sound, &config, &history);
    QObject::connect(&controller, &kv::SnipperController::finished, [](const kv::SnipResult& r) {
        if (r.dest == int(kv::SnipDestination::Clipboard))
            QGuiApplication::clipboard()->setImage(r.image);
    });
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect snip = screen.adjusted(16, 16, -16, -16);
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"escape", Qt::Key_Escape, {}}, {"copy", Qt::Key_C, Qt::ControlModifier},
                {"save", Qt::Key_S, Qt::ControlModifier}};
    std::vector<double> wall[3], cpu[3];
    const kv::test::BusyCores busy(std::chrono::seconds(600));
    for (auto _ : state) {
        double total = 0;
        for (int k = 0; k < 3; ++k) {
            const QRgb desktop = rootPixel(snip.topLeft());
            controller.start({});
            if (!waitForOverlayPainted(controller)) {
                state.SkipWithError("no overlay");
                return;
            }
            kv::SnipperWindow* w = controller.window();
            w->selectionModel()->setSelection(snip);
            QCoreApplication::processEvents();
            // The selection's outline at its corner, once the server has drawn it.
            if (!QTest::qWaitFor([&] { return rootPixel(snip.topLeft()) != desktop; }, 20000)) {
                state.SkipWithError("no selection outline");
                return;
            }
            PixelWatch watch(snip.topLeft(), desktop);
            const double cpuBefore = threadCpuMs();
            watch.restart();
            QTest::keyClick(w, keys[k].key, keys[k].modifiers);
            if (!QTest::qWaitFor([&] { return watch.changedMs() >= 0; }, 20000)) {
                state.SkipWithError(watch.failed() ? "no second X connection" : "the overlay stayed");
                return;
            }
            const double ms = watch.changedMs();
            wall[k].push_back(ms);
            cpu[k].push_back(threadCpuMs() - cpuBefore);
            total += ms;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        state.SetIterationTime(total / 1e3);
    }
    for (int k = 0; k < 3; ++k) {
        state.counters[std::string(keys[k].name) + "_ms"] = median(wall[k]);
        state.counters[std::string(keys[k].name) + "_cpu_ms"] = median(cpu[k]);
    }
    state.counters["copy_minus_escape_ms"] = median(wall[1]) - median(wall[0]);
    state.counters["save_minus_escape_ms"] = median(wall[2]) - median(wall[0]);
    state.counters["busy_loops"] = busy.count();
}
BENCHMARK(BM_FinishToUnmap)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

qint64 statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::strlen(field)));
    return -1;
}

// The peak resident memory of one snip: capture, overlay, a selection
// finished to an image, as a multiple of the capture's bytes. The argument
// is the selection's width (16:9).
void BM_SnipMemory(benchmark::State& state)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const double captureBytes = 4.0 * screen.width() * screen.height();
    const int width = int(state.range(0));
    for (auto _ : state) {
        dropWarmState();
        Snipper s;
        std::ofstream("/proc/self/clear_refs") << "5";
        const qint64 before = statusKiB("VmRSS:");
        s.controller.start({});
        const qint64 started = statusKiB("VmHWM:");
        waitForOverlayPainted(s.controller);
        const qint64 shown = statusKiB("VmHWM:");
        s.controller.window()->selectionModel()->setSelection(QRect(0, 0, width, width * 9 / 16));
        s.controller.window()->pasteSelection();
        waitForFrame(false);
        const qint64 peak = statusKiB("VmHWM:");
        state.counters["started"] = double(started - before) * 1024 / captureBytes;
        state.counters["shown"] = double(shown - before) * 1024 / captureBytes;
        state.counters["peak_over_capture"] = double(peak - before) * 1024 / captureBytes;
    }
}
BENCHMARK(BM_SnipMemory)->Arg(1280)->Arg(3840)->Iterations(1)->Unit(benchmark::kMillisecond);

// Anonymous memory the process still holds once the keep-warm time after
// a whole-screen snip is over, against before it. The snip ends pinned
// without a paster to take it and goes to the history, which writes it and
// keeps no copy of a snip: nothing of it should stay. The first snip of a
// controller is reported apart from the second.
void BM_AnonAfterRelease(benchmark::State& state)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    for (auto _ : state) {
        dropWarmState();
        Snipper s;
        kv::HistoryManager history(s.dir.filePath(QStringLiteral("history")), &s.config);
        history.load();
        kv::SnipperController controller(&s.capture, nullptr, &s.sound, &s.config, &history);
        // Long enough for the history to write a 4K picture under load, as
        // the real minute is.
        constexpr int kKeepWarmMs = 10000;
        controller.setKeepWarmFor(kKeepWarmMs);
        const auto snipAndRelease = [&](int n) {
            controller.start({});
            waitForOverlayPainted(controller);
            controller.window()->selectionModel()->setSelection(QRect(QPoint(0, 0), screen));
            controller.window()->pasteSelection();
            waitForFrame(false);
            // The program's event loop deletes the window at once.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QElapsedTimer clock;
            clock.start();
            // The history's disk thread writes the picture; then the
            // keep-warm time ends and what was kept is given back.
            while (clock.elapsed() < 20000 && history.entries(0).size() < n)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Written after the picture.
            const QString meta = history.entryDir(history.entries(0).first().id) + QStringLiteral("/meta.json");
            while (clock.elapsed() < 20000 && !QFile::exists(meta))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (!QFile::exists(meta) || clock.elapsed() > kKeepWarmMs)
                state.SkipWithError("the history wrote the picture after the release");
            while (clock.elapsed() < kKeepWarmMs + 500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return std::pair(statusKiB("RssAnon:"), statusKiB("RssShmem:"));
        };
        const auto before = std::pair(statusKiB("RssAnon:"), statusKiB("RssShmem:"));
        const auto first = snipAndRelease(1);
        const auto second = snipAndRelease(2);
        state.counters["first_anon_mib"] = double(first.first - before.first) / 1024;
        state.counters["second_anon_mib"] = double(second.first - first.first) / 1024;
        state.counters["shm_mib"] = double(second.second - before.second) / 1024;
    }
}
BENCHMARK(BM_AnonAfterRelease)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const QByteArray screen = qEnvironmentVariable("KV_BENCH_SCREEN", QStringLiteral("3840x2160")).toUtf8() + "x24";
    kv::bench::ensureOwnDisplay(argc, argv, {{"KV_TEST_SCREEN", screen.constData()}});
    QApplication app(argc, argv);
    qInstallMessageHandler(kv::bench::quietMessages);
    return kv::test::runBenchmarks(argc, argv);
}
