// Memory of pinned full-HD pictures as the program makes them: each snip is
// recorded in the history as the snip controller records it, then pinned
// through the manager, which keeps its own Paste entry; measured once the
// store has written everything, and again after a restart that reopens the
// pins from disk. The second argument is the store's start preload of the
// newest pictures that are not pinned (30 by default), 0 to see the pins
// alone. Here every such picture is a snip a pin was made from, stored in
// the pin's own bytes: the preload leaves them out rather than read a second
// copy of what the pins show.
#include "core/Config.h"
#include "core/HistoryManager.h"
#include "paste/PasterManager.h"
#include "paste/PasterWindow.h"

#include "../platform/BenchDisplay.h"
#include "BenchMain.h"
#include "FakeSound.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

namespace {

using namespace kv;

qint64 residentBytes()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// A snip as the overlay hands it out: premultiplied ARGB, opaque.
QImage snipPicture(QSize size, int seed)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + seed * 7) & 255, (y + seed * 13) & 255, (x ^ y) & 255);
    }
    return image;
}

void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// Every window painted, every state and picture written.
void settle(PasterManager& manager, HistoryManager& history)
{
    for (PasterWindow* w : manager.windows()) {
        (void)QTest::qWaitForWindowExposed(w, 5000);
        w->repaint();
    }
    QEventLoop idle;
    QTimer::singleShot(1500, &idle, &QEventLoop::quit); // pulses end, states are flushed
    idle.exec();
    const QFuture<void> written = history.writesDone();
    waitFor([&] { return written.isFinished(); });
}

struct Store {
    QTemporaryDir dir;
    QString ini() const { return dir.filePath(QStringLiteral("k.ini")); }
    QString root() const { return dir.filePath(QStringLiteral("history")); }
};

struct Resident {
    qint64 pinned = 0;
    qint64 restored = 0;
};

// The program's pieces that pinned pictures go through, on a store folder.
struct Pinning {
    Config config;
    HistoryManager history;
    PasterManager manager;
    Pinning(const Store& store, int preload, ISound* sound)
        : config(store.ini())
        , history(store.root(), &config)
        , manager(&history, sound, &config)
    {
        config.setValue("History/preload_count", preload);
        history.load();
    }
};

// Pins `count` snips of the given size, then starts again and restores them:
// what each phase added to the resident memory.
Resident pinAndRestore(int count, QSize size, int preload)
{
    kv::test::FakeSound sound;
    Store store;
    Resident out;
    const qint64 base = residentBytes();
    {
        Pinning p(store, preload, &sound);
        for (int i = 0; i < count; ++i) {
            const QImage snip = snipPicture(size, i);
            p.history.add(snip, HistoryEntry::Snip, {}, QRect());
            p.manager.pasteImage(snip, QPoint(20 * (i % 40), 20 * (i % 40)));
            QCoreApplication::processEvents();
        }
        settle(p.manager, p.history);
        out.pinned = residentBytes() - base;
    }
    QCoreApplication::processEvents();
    const qint64 base2 = residentBytes();
    {
        Pinning p(store, preload, &sound);
        p.manager.restorePinned();
        waitFor([&] { return p.manager.windows().size() == count; });
        settle(p.manager, p.history);
        out.restored = residentBytes() - base2;
    }
    QCoreApplication::processEvents();
    return out;
}

void BM_MemoryPerPaster(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int preload = int(state.range(1));
    const double pictureBytes = 1920.0 * 1080 * 4 * count;
    // What the process sets up once (threads, encoders, the first windows)
    // is not a pin's.
    static const bool warm = (pinAndRestore(2, QSize(64, 36), 30), true);
    (void)warm;
    for (auto _ : state) {
        const Resident r = pinAndRestore(count, QSize(1920, 1080), preload);
        state.counters["pinned_x_picture"] = double(r.pinned) / pictureBytes;
        state.counters["restored_x_picture"] = double(r.restored) / pictureBytes;
        state.counters["pinned_MiB"] = r.pinned / 1048576.0;
        state.counters["restored_MiB"] = r.restored / 1048576.0;
    }
}
BENCHMARK(BM_MemoryPerPaster)
    ->ArgsProduct({{1, 10, 50}, {30, 0}})
    ->ArgNames({"", "preload"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A 4K screen shows a full-HD pin at its own size; KV_TEST_SCREEN picks another.
    const QByteArray screen = qEnvironmentVariableIsSet("KV_TEST_SCREEN") ? qgetenv("KV_TEST_SCREEN") : "3840x2160x24";
    kv::bench::ensureOwnDisplay(argc, argv, {{"KV_TEST_SCREEN", screen.constData()}});
    QApplication app(argc, argv);
    qInstallMessageHandler(kv::bench::quietMessages);
    return kv::test::runBenchmarks(argc, argv);
}
