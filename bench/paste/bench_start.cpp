// The start of a data folder with pinned pictures and a long history: how
// soon the pins are back on screen, and how soon a pin made right after the
// start is on disk, with the store's preload of 30 pictures and without.
// The two should be the same: the preload only warms the cache.

#include "core/Config.h"
#include "core/HistoryManager.h"
#include "paste/PasterManager.h"
#include "paste/PasterWindow.h"

#include "../platform/BenchDisplay.h"
#include "BenchMain.h"
#include "FakeSound.h"
#include "SyntheticImages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kv;

namespace {

constexpr int kPins = 9;
constexpr int kSnips = 40;

// Made once for the whole run: nine pins and forty screen-sized snips.
QString dataFolder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        Config config(dir.filePath(QStringLiteral("k.ini")));
        HistoryManager history(dir.filePath(QStringLiteral("history")), &config);
        history.load();
        for (int i = 0; i < kSnips; ++i)
            history.add(kv::test::noisePicture(2560, 1440, quint32(i)), HistoryEntry::Snip, {}, QRect());
        for (int i = 0; i < kPins; ++i) {
            PasterState s;
            s.pos = QPoint(40 * i, 30 * i);
            s.scale = 0.25;
            history.add(kv::test::noisePicture(1920, 1080, quint32(100 + i)), HistoryEntry::Paste, s.toJson(), QRect());
        }
        return true;
    }();
    Q_UNUSED(made);
    return dir.path();
}

int visiblePins(const PasterManager& manager)
{
    int n = 0;
    for (PasterWindow* w : manager.windows())
        n += w->isVisible() ? 1 : 0;
    return n;
}

void BM_StartWithPreload(benchmark::State& state)
{
    const QString root = dataFolder() + QStringLiteral("/history");
    const QString ini = dataFolder() + QStringLiteral("/k.ini");
    kv::test::FakeSound sound;
    const QImage fresh = kv::test::noisePicture(800, 600, 7);
    for (auto _ : state) {
        Config config(ini);
        config.setValue("History/preload_count", int(state.range(0)));
        QElapsedTimer clock;
        clock.start();
        HistoryManager history(root, &config);
        history.load();
        PasterManager manager(&history, &sound, &config);
        manager.restorePinned();
        // A pin made right after the start, as a user pasting at once.
        PasterWindow* pasted = manager.pasteImage(fresh, QPoint(900, 500));
        const EntryId id = pasted ? pasted->id() : EntryId();
        const QString onDisk = history.entryDir(id) + QStringLiteral("/meta.json");
        qint64 pinsMs = -1;
        qint64 newPinMs = -1;
        while ((pinsMs < 0 || newPinMs < 0) && clock.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (pinsMs < 0 && visiblePins(manager) >= kPins + 1)
                pinsMs = clock.elapsed();
            if (newPinMs < 0 && QFileInfo::exists(onDisk))
                newPinMs = clock.elapsed();
        }
        state.counters["pins_on_screen_ms"] = double(pinsMs);
        state.counters["new_pin_on_disk_ms"] = double(newPinMs);
        // The next round starts from the same folder.
        history.remove(id);
    }
}
// Alternating, so both see the same machine.
BENCHMARK(BM_StartWithPreload)->ArgName("preload")->Arg(30)->Arg(0)->Arg(30)->Arg(0)->Arg(30)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    kv::bench::ensureOwnDisplay(argc, argv, {});
    QApplication app(argc, argv);
    return kv::test::runBenchmarks(argc, argv);
}
