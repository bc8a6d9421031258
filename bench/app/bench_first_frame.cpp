// F1 to the first changed screen pixel, end to end: the built program and a
// bare Qt program that grabs F1 and shows a frameless full-screen widget
// painting a screen grab (the baseline), each started as a user starts it.
// This process is only an X client that presses the key through XTest and
// watches the screen's top-left pixel, which both outline in a new colour.
// cold: the first F1 after the program has started and finished its idle
// read-ahead; warm: the next ones.
// Runs on its own 3840x2160 Xvfb; KV_BENCH_SCREEN=1920x1080 for another.
#include "../platform/BenchDisplay.h"
#include "KorvaneProcess.h"
#include "ProcessCpu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Keys {
    xcb_keycode_t f1 = 0;
    xcb_keycode_t escape = 0;
};

Keys keysOf(xcb_connection_t* c)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    const Keys keys{*xcb_key_symbols_get_keycode(symbols, XK_F1), *xcb_key_symbols_get_keycode(symbols, XK_Escape)};
    xcb_key_symbols_free(symbols);
    return keys;
}

// ---- The baseline program (this binary run with --bare) ----

class BareWidget : public QWidget {
public:
    explicit BareWidget(QPixmap picture)
        : picture_(std::move(picture))
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, picture_);
        p.setPen(QColor(30, 144, 255));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QPixmap picture_;
};

// Grabs F1 and Escape on the root; F1 shows a new widget over a new grab,
// Escape deletes it.
class BareProgram : public QObject {
public:
    BareProgram()
    {
        c_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        keys_ = keysOf(c_);
        for (xcb_keycode_t k : {keys_.f1, keys_.escape})
            xcb_grab_key(c_, 1, root_, 0, k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_flush(c_);
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &BareProgram::readKeys);
    }

private:
    void readKeys()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & 0x7f) == XCB_KEY_PRESS) {
                const auto key = reinterpret_cast<xcb_key_press_event_t*>(e)->detail;
                if (key == keys_.f1 && !widget_) {
                    widget_ = std::make_unique<BareWidget>(QGuiApplication::primaryScreen()->grabWindow(0));
                    widget_->show();
                } else if (key == keys_.escape) {
                    widget_.reset();
                }
            }
            std::free(e);
        }
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    Keys keys_;
    QSocketNotifier* notifier_ = nullptr;
    std::unique_ptr<BareWidget> widget_;
};

int runBare(int argc, char** argv)
{
    QApplication app(argc, argv);
    BareProgram program;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

// ---- The watcher ----

class Watcher {
public:
    Watcher()
    {
        c_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        keys_ = keysOf(c_);
    }
    ~Watcher() { xcb_disconnect(c_); }

    quint32 pixel()
    {
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, 1, 1, ~0u), nullptr);
        quint32 value = 0;
        if (r && xcb_get_image_data_length(r) >= 4)
            std::memcpy(&value, xcb_get_image_data(r), 4);
        std::free(r);
        return value & 0xffffff;
    }

    void press(xcb_keycode_t key)
    {
        xcb_test_fake_input(c_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }

    // Milliseconds from pressing F1 until the pixel differs from before; -1
    // when nothing changed within the limit.
    double f1ToFirstChange()
    {
        const quint32 before = pixel();
        QElapsedTimer clock;
        clock.start();
        press(keys_.f1);
        while (clock.elapsed() < 30000)
            if (pixel() != before)
                return clock.nsecsElapsed() / 1e6;
        return -1;
    }

    // Escape, until the pixel is what it was before F1.
    bool escapeAndRestore(quint32 desktop)
    {
        press(keys_.escape);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            if (pixel() == desktop)
                return true;
            QThread::msleep(5);
        }
        return false;
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    Keys keys_;
};

using kv::bench::processCpuMs;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A user's pause before the first F1 (after the program has done what it
// does once start-up is over), and between snips.
constexpr int kStartPauseMs = 300;
constexpr int kSnipPauseMs = 300;
constexpr int kWarmSnips = 7;

struct Figures {
    std::vector<double> cold, warm, coldCpu, warmCpu;
};

// One program start: the cold F1, then the warm ones.
bool measureOnce(Watcher& w, qint64 pid, Figures& f)
{
    QThread::msleep(kStartPauseMs);
    const quint32 desktop = w.pixel();
    for (int i = 0; i <= kWarmSnips; ++i) {
        const double cpu = processCpuMs(pid);
        const double ms = w.f1ToFirstChange();
        if (ms < 0)
            return false;
        (i == 0 ? f.cold : f.warm).push_back(ms);
        (i == 0 ? f.coldCpu : f.warmCpu).push_back(processCpuMs(pid) - cpu);
        if (!w.escapeAndRestore(desktop))
            return false;
        QThread::msleep(kSnipPauseMs);
    }
    return true;
}

void report(benchmark::State& state, const Figures& f)
{
    state.counters["cold_ms"] = median(f.cold);
    state.counters["cold_cpu_ms"] = median(f.coldCpu);
    state.counters["warm_ms"] = median(f.warm);
    state.counters["warm_cpu_ms"] = median(f.warmCpu);
}

void BM_F1ToFirstPixelBare(benchmark::State& state)
{
    Watcher w;
    Figures f;
    for (auto _ : state) {
        QProcess bare;
        bare.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")});
        if (!bare.waitForReadyRead(60000) || !measureOnce(w, bare.processId(), f)) {
            state.SkipWithError("the bare program showed nothing");
            return;
        }
        bare.terminate();
        bare.waitForFinished(10000);
    }
    report(state, f);
}
BENCHMARK(BM_F1ToFirstPixelBare)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_F1ToFirstPixelKorvane(benchmark::State& state)
{
    Watcher w;
    Figures f;
    for (auto _ : state) {
        kv::test::KorvaneProcess korvane;
        if (!korvane.waitForLog(QStringLiteral("prepare: "))
            || !measureOnce(w, korvane.process().processId(), f)) {
            state.SkipWithError("korvane showed nothing");
            return;
        }
    }
    report(state, f);
}
BENCHMARK(BM_F1ToFirstPixelKorvane)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return runBare(argc, argv);
    const QByteArray screen = qEnvironmentVariable("KV_BENCH_SCREEN", QStringLiteral("3840x2160")).toUtf8() + "x24";
    kv::bench::ensureOwnDisplay(argc, argv, {{"KV_TEST_SCREEN", screen.constData()}});
    QCoreApplication app(argc, argv);
    return kv::test::runBenchmarks(argc, argv);
}
