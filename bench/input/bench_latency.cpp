// Global input latencies under Xvfb, with input synthesised through XTest:
// - from a key press to the hotkey manager's `activated`;
// - from a left click to its arrival in another client's window, with no
//   listener on the mouse hook and with one that passes every click (the
//   click then waits for the GUI thread's answer before it is replayed).
// Each iteration is one press; the counters give the median and the maximum.
#include "InputFixture.h"

#include "core/Config.h"
#include "input/HotkeyManager.h"
#include "input/MouseHook.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <X11/keysym.h>
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A second X client that plays the user through XTest.
class FakeUser {
public:
    FakeUser()
        : conn_(xcb_connect(nullptr, nullptr))
    {
        xcb_key_symbols_t* syms = xcb_key_symbols_alloc(conn_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, XK_F1);
        f1_ = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(syms);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    }
    ~FakeUser() { xcb_disconnect(conn_); }

    void tapF1() { send(XCB_KEY_PRESS, XCB_KEY_RELEASE, f1_); }
    void clickAt(int x, int y)
    {
        xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(x), int16_t(y), 0);
        send(XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE, 1);
    }

private:
    void send(uint8_t down, uint8_t up, uint8_t detail)
    {
        xcb_test_fake_input(conn_, down, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn_, up, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }

    xcb_connection_t* conn_;
    xcb_window_t root_ = 0;
    xcb_keycode_t f1_ = 0;
};

void reportMedian(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}

void BM_HotkeyPressToActivated(benchmark::State& state)
{
    QTemporaryDir dir;
    kv::Config config(dir.filePath(QStringLiteral("config.ini")));
    kv::HotkeyManager manager(&config);
    if (!manager.setHotkey(kv::HotkeyAction::Snip, QKeySequence(Qt::Key_F1))) {
        state.SkipWithError("F1 cannot be registered");
        return;
    }
    int activations = 0;
    QObject::connect(&manager, &kv::HotkeyManager::activated, [&activations] { ++activations; });
    FakeUser user;
    std::vector<double> latencies;
    for (auto _ : state) {
        const int before = activations;
        const double start = monotonicMs();
        user.tapF1();
        QDeadlineTimer deadline(2000);
        while (activations == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (activations == before) {
            state.SkipWithError("no activation");
            return;
        }
        const double ms = monotonicMs() - start;
        latencies.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    reportMedian(state, latencies);
}
BENCHMARK(BM_HotkeyPressToActivated)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// range(0): 0 without a listener, 1 with a listener that passes the click.
void BM_ClickToOtherWindow(benchmark::State& state)
{
    InputFixture window({QStringLiteral("window"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("400"),
                         QStringLiteral("300")});
    if (!window.isReady()) {
        state.SkipWithError("the fixture window did not start");
        return;
    }
    kv::MouseHook hook;
    if (state.range(0) == 1)
        hook.addListener([](const kv::MouseHookEvent&) { return false; });
    FakeUser user;
    std::vector<double> latencies;
    for (auto _ : state) {
        window.clear();
        const double start = monotonicMs();
        user.clickAt(200, 150);
        if (!window.waitFor(QStringLiteral("press 1"), 2000)) {
            state.SkipWithError("the click did not arrive");
            return;
        }
        const double ms = window.timeOf(QStringLiteral("press 1")) - start;
        latencies.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    reportMedian(state, latencies);
}
BENCHMARK(BM_ClickToOtherWindow)->Arg(0)->Arg(1)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

KV_BENCHMARK_MAIN(QApplication)
