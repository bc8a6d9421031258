// The history browser: its read-ahead at start-up, opening it over 1,000
// entries (to the first paint, and until every visible card has its
// picture), and the longest stall of the GUI thread while 100 full-HD
// entries get their first thumbnails.
#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/HistoryManager.h"
#include "ui/HistoryCards.h"
#include "ui/HistoryDialog.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "BenchMain.h"
#include "TimingApplication.h"

#include <benchmark/benchmark.h>

namespace {

using kv::test::timingApp;

struct Store {
    QTemporaryDir dir;
    kv::Config config{dir.filePath(QStringLiteral("config.ini"))};
    std::unique_ptr<kv::HistoryManager> manager;

    // roomForAll: the history keeps every entry (else its limit, 100, holds).
    Store(int count, QSize size, bool roomForAll = false)
    {
        if (roomForAll)
            config.setValue(kv::keys::historyMaxEntries, count);
        open();
        QImage image(size, QImage::Format_RGB32);
        for (int i = 0; i < count; ++i) {
            image.fill(QColor::fromHsv(i % 360, 200, 200));
            manager->add(image, kv::HistoryEntry::Snip, {}, QRect());
        }
        open(); // from disk, as after a restart
    }
    void open()
    {
        manager.reset();
        manager = std::make_unique<kv::HistoryManager>(dir.filePath(QStringLiteral("history")), &config);
        manager->load();
    }
    void dropThumbnails()
    {
        for (const kv::HistoryEntry& e : manager->entries(kv::HistoryEntry::Snip))
            QFile::remove(kv::thumbnailPath(manager->rootDir(), e.id));
    }
};

// The cards the grid shows without scrolling.
int visibleCards(QListWidget* grid)
{
    int n = 0;
    for (int i = 0; i < grid->count(); ++i)
        n += grid->visualItemRect(grid->item(i)).intersects(grid->viewport()->rect());
    return n;
}

bool visibleCardsHavePictures(QListWidget* grid)
{
    for (int i = 0; i < grid->count(); ++i) {
        QListWidgetItem* item = grid->item(i);
        if (grid->visualItemRect(item).intersects(grid->viewport()->rect()) && item->icon().isNull())
            return false;
    }
    return true;
}

bool everyCardHasPicture(QListWidget* grid)
{
    for (int i = 0; i < grid->count(); ++i) {
        if (grid->item(i)->icon().isNull())
            return false;
    }
    return true;
}

void openDialog(benchmark::State& state, bool warm)
{
    static Store store(1000, QSize(320, 200));
    if (warm) {
        kv::HistoryDialog dialog(store.manager.get()); // writes every thumb.png
        dialog.show(); // thumbnails are read once the dialog is on the screen
        const auto grid = dialog.findChild<QListWidget*>(QStringLiteral("historyGrid"));
        if (!QTest::qWaitFor([grid] { return everyCardHasPicture(grid); }, 120000))
            state.SkipWithError("thumbnails never arrived");
        kv::thumbnailPool()->waitForDone();
        QCoreApplication::processEvents();
    }
    double firstPaint = 0;
    double allPictures = 0;
    int visible = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!warm)
            store.dropThumbnails();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        auto* dialog = new kv::HistoryDialog(store.manager.get());
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog))
            state.SkipWithError("dialog not shown");
        firstPaint += clock.nsecsElapsed() / 1e6;
        auto* grid = dialog->findChild<QListWidget*>(QStringLiteral("historyGrid"));
        if (!QTest::qWaitFor([grid] { return visibleCardsHavePictures(grid); }, 60000))
            state.SkipWithError("pictures never arrived");
        allPictures += clock.nsecsElapsed() / 1e6;
        visible = visibleCards(grid);
        state.PauseTiming();
        delete dialog;
        kv::thumbnailPool()->waitForDone();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["entries"] = 1000;
    state.counters["visible_cards"] = visible;
    state.counters["first_paint_ms"] = firstPaint / double(state.iterations());
    state.counters["all_visible_pictures_ms"] = allPictures / double(state.iterations());
}

// The read-ahead's turns on the GUI thread, once per process as in the
// program (after a history of 200 entries is loaded): run this row first
// and alone. `turnN_ms` is each turn, `longest_turn_ms` the longest, with
// its CPU.
void BM_ReadAheadTurns(benchmark::State& state)
{
    static Store store(200, QSize(320, 200), true);
    // The program connects to the session bus on a worker at its start,
    // and puts its theme's style sheet on the application.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
    QThreadPool::globalInstance()->waitForDone();
    kv::theme::setCurrent(kv::theme::Mode::Dark);
    qApp->setStyleSheet(kv::theme::currentQss());
    double longest = 0;
    double longestCpu = 0;
    double total = 0;
    for (auto _ : state) {
        int turn = 0;
        for (const auto& step : kv::HistoryDialog::readAheadSteps()) {
            QElapsedTimer clock;
            clock.start();
            const double cpu = kv::test::threadCpuMs();
            step();
            const double ms = clock.nsecsElapsed() / 1e6;
            state.counters["turn" + std::to_string(++turn) + "_ms"] = ms;
            if (ms > longest)
                longest = ms, longestCpu = kv::test::threadCpuMs() - cpu;
            total += ms;
            QCoreApplication::processEvents();
        }
    }
    state.counters["entries"] = double(store.manager->entries(kv::HistoryEntry::Snip).size());
    state.counters["longest_turn_ms"] = longest;
    state.counters["longest_turn_cpu_ms"] = longestCpu;
    state.counters["all_turns_ms"] = total;
}
BENCHMARK(BM_ReadAheadTurns)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_OpenHistory1000Warm(benchmark::State& state) { openDialog(state, true); }
void BM_OpenHistory1000Cold(benchmark::State& state) { openDialog(state, false); }
BENCHMARK(BM_OpenHistory1000Warm)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_OpenHistory1000Cold)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A 5 ms timer on the GUI thread; the longest gap between its ticks is the
// longest the interface stood still while every thumbnail was made.
void BM_ColdThumbnailStall100FullHd(benchmark::State& state)
{
    static Store store(100, QSize(1920, 1080));
    // The program reads the font database and the browser's icons ahead on
    // its first idle turns; a user opens the browser after that.
    QFontDatabase::families();
    QFontMetrics(QGuiApplication::font()).height();
    for (const auto& step : kv::HistoryDialog::readAheadSteps())
        step();
    double worst = 0;
    double worstCpu = 0;
    double slowestMs = 0;
    double slowestCpuMs = 0;
    // Run alone, the first dialog is the process's first window and pays for
    // what any first window does (style, accessibility bridge, the first
    // backing store's pages); the later ones show the browser's own cost.
    double firstStall = -1;
    double laterStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store.dropThumbnails();
        store.open(); // an empty image cache: every full image is decoded
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        QByteArray longestTurn;
        // The GUI thread's own work in the longest gap, apart from waiting
        // for a core or for the X server.
        double turnCpu = kv::test::threadCpuMs();
        double longestCpu = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const QByteArray turn = timingApp()->takeTurn();
            const double cpu = kv::test::threadCpuMs() - std::exchange(turnCpu, kv::test::threadCpuMs());
            if (now - last > longest)
                longestTurn = turn, longestCpu = cpu;
            longest = std::max(longest, now - last);
            last = now;
        });
        ticker.start(5);
        timingApp()->startTiming();
        auto* dialog = new kv::HistoryDialog(store.manager.get());
        dialog->show();
        auto* grid = dialog->findChild<QListWidget*>(QStringLiteral("historyGrid"));
        if (!QTest::qWaitFor([grid] { return everyCardHasPicture(grid); }, 120000))
            state.SkipWithError("thumbnails never arrived");
        const kv::test::TimingApplication::Slowest slowest = timingApp()->stopTiming();
        if (firstStall < 0)
            firstStall = longest / 1e6;
        else
            laterStall = std::max(laterStall, longest / 1e6);
        if (longest / 1e6 > worst) {
            worst = longest / 1e6;
            worstCpu = longestCpu;
            slowestMs = slowest.ms;
            slowestCpuMs = slowest.cpuMs;
        }
        fprintf(stderr, "longest stall %.1f ms (CPU %.1f ms): %s\n", longest / 1e6, longestCpu, longestTurn.constData());
        fprintf(stderr, "slowest event: %s, %.1f ms (CPU %.1f ms)\n", slowest.what.constData(), slowest.ms, slowest.cpuMs);
        state.PauseTiming();
        delete dialog;
        kv::thumbnailPool()->waitForDone();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = worst;
    state.counters["longest_stall_cpu_ms"] = worstCpu;
    state.counters["first_stall_ms"] = firstStall;
    state.counters["later_stall_ms"] = laterStall;
    state.counters["slowest_event_ms"] = slowestMs;
    state.counters["slowest_event_cpu_ms"] = slowestCpuMs;
}
BENCHMARK(BM_ColdThumbnailStall100FullHd)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

KV_BENCHMARK_MAIN(kv::test::TimingApplication)
