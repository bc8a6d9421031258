// The snip overlay on a 3840x2160 screen: from `start` to its first frame
// on the screen, cold and warm, beside a bare full-screen widget showing the
// same capture (the baseline of the same run); one repaint while dragging
// a selection; the memory of one snip.
#include "../platform/BenchDisplay.h"
#include "FakeSound.h"
#include "core/Config.h"
#include "platform/ShmSegmentPool.h"
#include "platform/X11ScreenCapture.h"
#include "platform/XConnection.h"
#include "snip/SnipperController.h"
#include "snip/SnipperWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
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

void BM_FirstFrameBareWidget(benchmark::State& state)
{
    for (auto _ : state) {
        dropWarmState();
        QElapsedTimer clock;
        clock.start();
        kv::win::X11ScreenCapture capture;
        auto widget = std::make_unique<BareWidget>(capture.captureVirtualDesktop().image);
        widget->show();
        if (!waitForFrame(true)) {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        widget.reset();
        waitForFrame(false);
    }
}
BENCHMARK(BM_FirstFrameBareWidget)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

struct Snipper {
    QTemporaryDir dir;
    kv::Config config{dir.filePath(QStringLiteral("config.ini"))};
    kv::win::X11ScreenCapture capture;
    kv::test::FakeSound sound;
    kv::SnipperController controller{&capture, nullptr, &sound, &config, nullptr};
};

// warm: another snip ended just before, so whatever the program keeps
// for a while after a snip is still there.
void BM_FirstFrameOverlay(benchmark::State& state)
{
    const bool warm = state.range(0) != 0;
    std::unique_ptr<Snipper> s;
    if (warm) {
        s = std::make_unique<Snipper>();
        s->controller.start({});
        waitForFrame(true);
        s->controller.cancel();
        waitForFrame(false);
    }
    for (auto _ : state) {
        if (!warm) {
            s.reset();
            dropWarmState();
            s = std::make_unique<Snipper>();
        }
        QElapsedTimer clock;
        clock.start();
        s->controller.start({});
        if (!waitForFrame(true)) {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        s->controller.cancel();
        waitForFrame(false);
    }
}
BENCHMARK(BM_FirstFrameOverlay)->ArgName("warm")->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(
    benchmark::kMillisecond);

// One mouse move of a drag that resizes the selection, until its repaint
// is done and flushed.
void BM_DragRepaint(benchmark::State& state)
{
    Snipper s;
    s.controller.start({});
    waitForFrame(true);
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
    const double captureBytes = 3840.0 * 2160 * 4;
    const int width = int(state.range(0));
    for (auto _ : state) {
        dropWarmState();
        Snipper s;
        std::ofstream("/proc/self/clear_refs") << "5";
        const qint64 before = statusKiB("VmRSS:");
        s.controller.start({});
        const qint64 started = statusKiB("VmHWM:");
        waitForFrame(true);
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

} // namespace

int main(int argc, char** argv)
{
    kv::bench::ensureOwnDisplay(argc, argv, {{"KV_TEST_SCREEN", "3840x2160x24"}});
    QApplication app(argc, argv);
    qInstallMessageHandler(kv::bench::quietMessages);
    return kv::test::runBenchmarks(argc, argv);
}
