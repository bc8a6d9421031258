// The history store's costs on the GUI thread and to the disk.

#include "core/Config.h"
#include "core/HistoryManager.h"
#include "core/Ids.h"
#include "core/LocalTime.h"
#include "core/Log.h"

#include "BenchMain.h"
#include "SyntheticImages.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <map>
#include <memory>

using namespace kv;

namespace {


// A store in a fresh temporary folder that keeps every entry.
struct Sandbox {
    QTemporaryDir tmp;
    Config config{tmp.path() + QStringLiteral("/config.ini")};
    QString root = tmp.path() + QStringLiteral("/history");
    Sandbox() { config.setValue("History/max_entries", 100000); } // the highest it takes
};

void BM_AddGuiThread(benchmark::State& state)
{
    const QImage image = test::screenshotLike(3840, 2160);
    const int kind = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto box = std::make_unique<Sandbox>();
        auto store = std::make_unique<HistoryManager>(box->root, &box->config);
        state.ResumeTiming();
        benchmark::DoNotOptimize(store->add(image, kind, QJsonObject(), QRect(0, 0, 3840, 2160)));
        state.PauseTiming();
        store.reset();  // waits for the PNG on the disk thread
        box.reset();
        state.ResumeTiming();
    }
    state.SetLabel(kind == HistoryEntry::Paste ? "paste 3840x2160" : "snip 3840x2160");
}
BENCHMARK(BM_AddGuiThread)->Arg(HistoryEntry::Snip)->Arg(HistoryEntry::Paste)->Iterations(3)->Unit(benchmark::kMicrosecond);

// The i-th id in base 32 over the id alphabet, so the ids are distinct.
QString numberedId(int i)
{
    const QString alphabet = idAlphabet();
    QString id;
    for (int digit = 0; digit < 6; ++digit)
        id.prepend(alphabet.at((i >> (5 * digit)) & 31));
    return id;
}

// A history folder of n entries, built once per size, and its index in the
// two forms: as written now (what the list needs of each entry) and as
// written before (id, kind and time, the rest in each meta.json).
struct HistoryFolder {
    std::unique_ptr<QTemporaryDir> dir;
    QString root;
    QByteArray listedIndex;
    QByteArray olderIndex;

    void useIndex(bool listed) const
    {
        QFile f(root + QStringLiteral("/index.json"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(listed ? listedIndex : olderIndex);
    }
};

QByteArray indexText(const QJsonArray& items)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("entries"), items}, {QStringLiteral("version"), 1}})
        .toJson(QJsonDocument::Compact);
}

const HistoryFolder& historyOf(int n)
{
    static std::map<int, HistoryFolder> made;
    if (!made.count(n)) {
        HistoryFolder folder;
        folder.dir = std::make_unique<QTemporaryDir>();
        folder.root = folder.dir->path() + QStringLiteral("/history");
        QImage thumb(64, 36, QImage::Format_RGB32);
        thumb.fill(Qt::darkCyan);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            thumb.save(&buffer, "PNG");
        }
        HistoryEntry e;
        e.dpr = 1.25;
        e.selectionPhys = QRect(10, 20, 64, 36);
        e.state = QJsonObject{{QStringLiteral("scale"), 1.5}, {QStringLiteral("opacity"), 0.8}};
        QJsonArray listed;
        QJsonArray older;
        const QDateTime start = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < n; ++i) {
            e.id = numberedId(i);
            e.time = start.addSecs(-i);
            e.kind = i % 3 ? HistoryEntry::Snip : HistoryEntry::Paste;
            const QString entryDir = folder.root + QLatin1Char('/') + e.id;
            QDir().mkpath(entryDir);
            QFile f(entryDir + QStringLiteral("/image.png"));
            f.open(QIODevice::WriteOnly);
            f.write(png);
            f.close();
            writeJsonFile(entryDir + QStringLiteral("/meta.json"), QJsonDocument(entryMetaJson(e)));
            listed.append(entryIndexJson(e));
            older.append(QJsonObject{{QStringLiteral("id"), e.id},
                                     {QStringLiteral("kind"), historyKindName(e.kind)},
                                     {QStringLiteral("time"), historyTimeToJson(e.time)}});
        }
        folder.listedIndex = indexText(listed);
        folder.olderIndex = indexText(older);
        folder.useIndex(true);
        made[n] = std::move(folder);
    }
    return made[n];
}

// The second argument: 1 for an index as written now, 0 for one written
// before it described the entries (each meta.json is read; the store then
// writes the index anew, which the next iteration undoes).
void BM_LoadGuiThread(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool listed = state.range(1) != 0;
    const HistoryFolder& folder = historyOf(n);
    QTemporaryDir tmp;
    Config config(tmp.path() + QStringLiteral("/config.ini"));
    config.setValue("History/max_entries", 100000);
    std::size_t loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        folder.useIndex(listed);
        auto store = std::make_unique<HistoryManager>(folder.root, &config);
        state.ResumeTiming();
        store->load();
        state.PauseTiming();
        loaded = std::size_t(store->entries(HistoryEntry::Snip).size() + store->entries(HistoryEntry::Paste).size());
        store.reset();  // waits for the preload
        state.ResumeTiming();
    }
    if (loaded != std::size_t(n))
        state.SkipWithError("not every entry was loaded");
}
BENCHMARK(BM_LoadGuiThread)->ArgNames({"", "listed"})->ArgsProduct({{1000, 10000}, {1, 0}})->Unit(benchmark::kMillisecond);

// The GUI thread's share of adding to a large history: the add itself and
// the coalesced write of index.json that follows it.
void BM_AddToLargeHistory(benchmark::State& state)
{
    const int n = int(state.range(0));
    Sandbox box; // for its configuration; the store is the shared folder of n
    const HistoryFolder& folder = historyOf(n);
    folder.useIndex(true);
    HistoryManager store(folder.root, &box.config);
    store.load();
    const QImage image = test::screenshotLike(64, 36);
    const auto waitForFlushTimer = [] { QThread::msleep(230); };
    for (auto _ : state) {
        const EntryId id = store.add(image, HistoryEntry::Snip, QJsonObject(), QRect());
        state.PauseTiming();
        waitForFlushTimer();
        state.ResumeTiming();
        QCoreApplication::processEvents(); // the flush: index.json is written
        state.PauseTiming();
        store.remove(id); // the shared folder keeps its n entries
        waitForFlushTimer();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(QStringLiteral("%1 entries").arg(n).toStdString());
}
BENCHMARK(BM_AddToLargeHistory)->Arg(100)->Arg(10000)->Iterations(10)->Unit(benchmark::kMillisecond);

// From add until image.png, meta.json and index.json are all on disk.
void BM_AddUntilOnDisk(benchmark::State& state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const QImage image = test::screenshotLike(w, h);
    for (auto _ : state) {
        auto box = std::make_unique<Sandbox>();
        auto store = std::make_unique<HistoryManager>(box->root, &box->config);
        QElapsedTimer clock;
        clock.start();
        const EntryId id = store->add(image, HistoryEntry::Snip, QJsonObject(), QRect());
        const QString dir = store->entryDir(id);
        const QStringList files{dir + QStringLiteral("/image.png"), dir + QStringLiteral("/meta.json"),
                                box->root + QStringLiteral("/index.json")};
        auto allThere = [&] { return std::all_of(files.begin(), files.end(), [](const QString& f) { return QFile::exists(f); }); };
        while (!allThere()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(200);
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        store.reset();
    }
    state.SetLabel(QStringLiteral("%1x%2").arg(w).arg(h).toStdString());
}
BENCHMARK(BM_AddUntilOnDisk)->Args({1920, 1080})->Args({3840, 2160})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    readLocalTimeZoneOnce(); // as the program does
    QCoreApplication app(argc, argv);
    setLogEnabled(false);  // one "loaded ... entries" line per iteration would drown the table
    return kv::test::runBenchmarks(argc, argv);
}
