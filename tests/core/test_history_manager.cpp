#include "core/Config.h"
#include "core/HistoryManager.h"
#include "core/WorkerPriority.h"

#include "TestSupport.h"
#include "test_history_fixtures.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace kv;
using namespace kv::test;

namespace {

// The inode changes each time a save-file replaces the file.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QImage gradient(int w, int h, double dpr = 1.0)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 40, y * 40, 128, 255));
    image.setDevicePixelRatio(dpr);
    return image;
}

} // namespace

// The operations of the store and its disk thread.
class HistoryManagerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<Config> config_;
    std::unique_ptr<HistoryManager> store_;
    QString root_;

    // Waits until every task queued so far has run.
    // (It logs "cannot load" for the id that has no image.)
    void drain()
    {
        QVERIFY(waitUntilFinished(store_->writesDone()));
    }
    QSet<QString> allIds() const
    {
        const QStringList ids = listedIds(*store_);
        return QSet<QString>(ids.begin(), ids.end());
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void destroyRightAfterAddLeavesEverythingOnDisk();
    void addListsNewestFirstPerKind();
    void loadImageSources();
    void hugeImageIsReturnedButNotCached();
    void removeDeletesEntryAndFolder();
    void removeOrChangeOfUnknownIdDoesNothing();
    void removalDuringItsReadKeepsNothing();
    void trimKeepsAliveEntries_data();
    void trimKeepsAliveEntries();
    void stateChangesAreCoalesced();
    void picturesAreWrittenAtTheProgramsPriority();
    void aBurstHoldsBoundedPictures();
};

void HistoryManagerTest::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    root_ = tmp_->path() + "/data/history";
    config_ = std::make_unique<Config>(tmp_->path() + "/config.ini");
    store_ = std::make_unique<HistoryManager>(root_, config_.get());
    store_->load();
}

void HistoryManagerTest::cleanup()
{
    store_.reset();
    config_.reset();
    tmp_.reset();
}

void HistoryManagerTest::destroyRightAfterAddLeavesEverythingOnDisk()
{
    QVERIFY(QFileInfo(root_).isDir());
    // Signals carry the record across threads under this name.
    QCOMPARE(QMetaType::fromName("kv::HistoryEntry"), QMetaType::fromType<HistoryEntry>());
    QSignalSpy added(store_.get(), &HistoryManager::entryAdded);
    const QImage image = gradient(5, 4, 1.5);
    const EntryId id = store_->add(image, HistoryEntry::Paste, QJsonObject{{"scale", 2}}, QRect(-100, 50, 5, 4));
    QCOMPARE(added.size(), 1);
    const HistoryEntry e = added.at(0).at(0).value<HistoryEntry>();
    QCOMPARE(e.id, id);
    QVERIFY(e.alive);
    QCOMPARE(e.dpr, 1.5);
    QCOMPARE(e.imagePath, root_ + "/" + id + "/image.png");
    QVERIFY(qAbs(e.time.msecsTo(QDateTime::currentDateTime())) < 5000);

    store_.reset();

    QImage saved(root_ + "/" + id + "/image.png");
    saved.setDevicePixelRatio(1.5);  // kept in meta.json, not in the PNG
    QCOMPARE(saved.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(readFile(root_ + "/" + id + "/meta.json"), QJsonDocument(entryMetaJson(e)).toJson(QJsonDocument::Compact));
    QCOMPARE(indexIds(root_), QStringList{id});

    // And a new store reads back what the first one wrote.
    HistoryManager again(root_, config_.get());
    again.load();
    const std::optional<HistoryEntry> back = again.entry(id);
    QVERIFY(back.has_value());
    QCOMPARE(back->state, e.state);
    QCOMPARE(back->selectionPhys, e.selectionPhys);
    QCOMPARE(back->kind, int(HistoryEntry::Paste));
    QCOMPARE(back->time, e.time);
    QCOMPARE(again.loadImage(id).result().devicePixelRatio(), 1.5);
}

void HistoryManagerTest::addListsNewestFirstPerKind()
{
    QStringList snips;
    QStringList pastes;
    for (int i = 0; i < 6; ++i) {
        const int kind = i % 2 ? HistoryEntry::Paste : HistoryEntry::Snip;
        const EntryId id = store_->add(tinyImage(), kind, {}, QRect());
        (kind == HistoryEntry::Paste ? pastes : snips).prepend(id);
    }
    QCOMPARE(QSet<QString>(snips.begin(), snips.end()).size() + QSet<QString>(pastes.begin(), pastes.end()).size(), 6);
    QStringList listed;
    for (const HistoryEntry& e : store_->entries(HistoryEntry::Snip))
        listed.append(e.id);
    QCOMPARE(listed, snips);
    listed.clear();
    for (const HistoryEntry& e : store_->entries(HistoryEntry::Paste))
        listed.append(e.id);
    QCOMPARE(listed, pastes);
    QVERIFY(!store_->entry("ZZZZZZ").has_value());
    QCOMPARE(store_->entryDir("ZZZZZZ"), root_ + "/ZZZZZZ");
    QCOMPARE(store_->rootDir(), root_);
}

void HistoryManagerTest::loadImageSources()
{
    // Copies of one image share its cacheKey; an image read from disk has its own.
    const QImage image = gradient(3, 3, 2.0);
    const EntryId paste = store_->add(image, HistoryEntry::Paste, {}, QRect());
    QFuture<QImage> fromCache = store_->loadImage(paste);
    QVERIFY(fromCache.isFinished());
    QCOMPARE(fromCache.result().cacheKey(), image.cacheKey());

    const EntryId snip = store_->add(image, HistoryEntry::Snip, {}, QRect());
    QFuture<QImage> pending = store_->loadImage(snip);
    QVERIFY(pending.isFinished());
    QCOMPARE(pending.result().cacheKey(), image.cacheKey());

    // Once the save is done the pending copy is gone and the image comes from disk.
    QImage fromDisk;
    QTRY_VERIFY([&] {
        const QFuture<QImage> f = store_->loadImage(snip);
        return waitUntilFinished(f) && (fromDisk = f.result()).cacheKey() != image.cacheKey();
    }());
    QCOMPARE(fromDisk.devicePixelRatio(), 2.0);
    QCOMPARE(fromDisk.pixel(2, 1), image.pixel(2, 1));
    QFuture<QImage> again = store_->loadImage(snip);
    QVERIFY(again.isFinished());  // cached by that load
    QCOMPARE(again.result().cacheKey(), fromDisk.cacheKey());

    MessageCapture capture;
    QFuture<QImage> unknown = store_->loadImage("QQQQQQ");
    QVERIFY(waitUntilFinished(unknown));
    QVERIFY(unknown.result().isNull());
    QVERIFY(capture.contains("cannot load " + root_ + "/QQQQQQ/image.png"));

    writeEntryFolder(tmp_->path() + "/data/secret");
    QFuture<QImage> outside = store_->loadImage("../secret");
    QVERIFY(outside.isFinished());
    QVERIFY(outside.result().isNull());
    QVERIFY(capture.contains("cannot load " + root_ + "/../secret/image.png"));
}

void HistoryManagerTest::hugeImageIsReturnedButNotCached()
{
    // 8000 x 7000 x 4 bytes is about 214 MiB, over the 200 MiB budget. The
    // store reads a picture by its content, so the test writes a BMP, the
    // cheapest to write and to decode: on a loaded machine each pass over
    // these bytes counts.
    QImage huge(8000, 7000, QImage::Format_ARGB32);
    huge.fill(Qt::blue);
    QDir().mkpath(root_ + "/HHHHHH");
    QVERIFY(huge.save(root_ + "/HHHHHH/image.png", "BMP"));
    huge = QImage();

    QFuture<QImage> first = store_->loadImage("HHHHHH");
    QVERIFY2(waitUntilFinished(first), "the 214 MiB image was not decoded");
    QCOMPARE(first.result().size(), QSize(8000, 7000));
    QVERIFY(first.result().sizeInBytes() > qint64(200) << 20);
    QVERIFY(!store_->isCached("HHHHHH"));
}

void HistoryManagerTest::removeDeletesEntryAndFolder()
{
    const EntryId keep = store_->add(tinyImage(), HistoryEntry::Snip, {}, QRect());
    const EntryId gone = store_->add(tinyImage(), HistoryEntry::Paste, {}, QRect());
    QSignalSpy removed(store_.get(), &HistoryManager::entryRemoved);
    store_->remove(gone);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).toString(), gone);
    QVERIFY(!store_->entry(gone).has_value());
    // Neither the cached nor the pending copy survives, and the load runs
    // after the delete.
    QFuture<QImage> load = store_->loadImage(gone);
    QVERIFY(waitUntilFinished(load));
    QVERIFY(load.result().isNull());
    store_.reset();
    QVERIFY(!QFile::exists(root_ + "/" + gone));
    QVERIFY(QFile::exists(root_ + "/" + keep + "/image.png"));
    QCOMPARE(indexIds(root_), QStringList{keep});
}

// Reads are decoded beside the disk work: one still running when its entry
// is removed (and its folder deleted) must not put the picture back into
// the cache, where a later load would find it.
void HistoryManagerTest::removalDuringItsReadKeepsNothing()
{
    const EntryId id = store_->add(noisePicture(1600, 1200), HistoryEntry::Snip, {}, QRect());
    config_->setValue("History/preload_count", 0);
    store_.reset(); // written; nothing cached or pending after the restart
    store_ = std::make_unique<HistoryManager>(root_, config_.get());
    store_->load();

    QFuture<QImage> reading = store_->loadImage(id);
    store_->remove(id);
    QVERIFY(waitUntilFinished(reading));
    QFuture<QImage> after = store_->loadImage(id);
    QVERIFY(waitUntilFinished(after));
    QVERIFY(after.result().isNull());
}

void HistoryManagerTest::removeOrChangeOfUnknownIdDoesNothing()
{
    const EntryId id = store_->add(tinyImage(), HistoryEntry::Snip, {}, QRect());
    QTRY_VERIFY(QFile::exists(root_ + "/index.json"));
    drain();
    const ino_t index = inodeOf(root_ + "/index.json");
    const ino_t meta = inodeOf(root_ + "/" + id + "/meta.json");

    QSignalSpy removed(store_.get(), &HistoryManager::entryRemoved);
    store_->remove("QQQQQQ");
    store_->setAlive("QQQQQQ", true);
    store_->setState("QQQQQQ", QJsonObject{{"x", 1}});
    store_->setAlive(id, false);  // already false
    store_->setState(id, QJsonObject());  // already empty
    QTest::qWait(300);
    drain();
    QCOMPARE(removed.size(), 0);
    QCOMPARE(inodeOf(root_ + "/index.json"), index);
    QCOMPARE(inodeOf(root_ + "/" + id + "/meta.json"), meta);
}

void HistoryManagerTest::trimKeepsAliveEntries_data()
{
    QTest::addColumn<QVariant>("maxEntries"); // as config.ini may hold it
    QTest::addColumn<QList<int>>("kept");  // positions, oldest = 0
    QTest::addColumn<bool>("warned");      // refused by the store, logged once
    QTest::newRow("max 2, oldest alive") << QVariant(2) << QList<int>{0, 2, 3} << false;
    QTest::newRow("max 0 keeps only alive") << QVariant(0) << QList<int>{0} << false;
    QTest::newRow("max -1 is refused") << QVariant(-1) << QList<int>{0, 1, 2, 3} << true;
    QTest::newRow("max 4 keeps all") << QVariant(4) << QList<int>{0, 1, 2, 3} << false;
    QTest::newRow("number as text") << QVariant("2") << QList<int>{0, 2, 3} << false;
    QTest::newRow("spaces around the number") << QVariant(" 2 ") << QList<int>{0, 2, 3} << false;
    // A refused value gives the default (100), which keeps all; never 0,
    // which would delete the history.
    QTest::newRow("comment after the number") << QVariant("2 # two") << QList<int>{0, 1, 2, 3} << true;
    QTest::newRow("words") << QVariant("many") << QList<int>{0, 1, 2, 3} << true;
}

void HistoryManagerTest::trimKeepsAliveEntries()
{
    QFETCH(QVariant, maxEntries);
    QFETCH(QList<int>, kept);
    QFETCH(bool, warned);
    MessageCapture log;
    QStringList ids;
    for (int i = 0; i < 4; ++i)
        ids.append(store_->add(tinyImage(), i == 0 ? HistoryEntry::Paste : HistoryEntry::Snip, {}, QRect()));
    QTest::qWait(250);

    config_->setValue("History/max_entries", maxEntries);
    QStringList expected;
    for (int i : kept)
        expected.prepend(ids.at(i));
    QTRY_COMPARE(allIds(), QSet<QString>(expected.begin(), expected.end()));
    drain();
    for (int i = 0; i < 4; ++i)
        QCOMPARE(QFile::exists(root_ + "/" + ids.at(i)), kept.contains(i));
    // Written by the flush that follows the change, or by the adds' own
    // when nothing was trimmed.
    QTRY_COMPARE(indexIds(root_), expected);
    QTRY_COMPARE(log.lines().filter("History/max_entries").filter("using 100").size(), warned ? 1 : 0);
}

void HistoryManagerTest::stateChangesAreCoalesced()
{
    const EntryId id = store_->add(tinyImage(), HistoryEntry::Paste, {}, QRect());
    const QString meta = root_ + "/" + id + "/meta.json";
    QTest::qWait(250);
    drain();
    const ino_t before = inodeOf(meta);
    QVERIFY(before != 0);

    QElapsedTimer clock;
    clock.start();
    store_->setState(id, QJsonObject{{"x", 1}});
    QTest::qWait(50);
    store_->setAlive(id, false);
    QTest::qWait(100);
    if (clock.elapsed() < 190)  // a slow machine may already be past the flush
        QCOMPARE(inodeOf(meta), before);

    // Changes keep coming every 50 ms. They do not restart the timer, so the
    // burst is still written 200 ms after its first change (the bound only
    // ends a hang: a loaded machine runs the timer late).
    int x = 1;
    while (inodeOf(meta) == before && clock.elapsed() < 60000) {
        store_->setState(id, QJsonObject{{"x", ++x}});
        QTest::qWait(50);
    }
    QVERIFY(inodeOf(meta) != before);

    // The changes after that write go out with the next flush, and then nothing more.
    QTRY_COMPARE_WITH_TIMEOUT(QJsonDocument::fromJson(readFile(meta)).object().value("state").toObject(),
                              (QJsonObject{{"x", x}}), 60000);
    QCOMPARE(QJsonDocument::fromJson(readFile(meta)).object().value("alive").toBool(true), false);
    QTest::qWait(250);
    drain();
    const ino_t written = inodeOf(meta);
    QTest::qWait(400);
    drain();
    QCOMPARE(inodeOf(meta), written);
}

// Under load a disk thread below the rest got so little of a core that
// pictures reached the disk minutes late: the writes keep the program's
// priority (the GUI thread goes first by other means).
void HistoryManagerTest::picturesAreWrittenAtTheProgramsPriority()
{
    const auto niceOf = [](const QString& task) {
        // The fields after the command's closing parenthesis; nice is the 19th field of the line.
        const QByteArray stat = readFile(task + QStringLiteral("/stat"));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 16 ? fields.at(16).toInt() : 0;
    };
    const int own = getpriority(PRIO_PROCESS, 0);
    // The test programs keep their workers' priority (a loaded machine would
    // starve them); this row is about what the store does itself.
    kv::setWorkerPriorityKept(false);
    for (int i = 0; i < 3; ++i)
        store_->add(gradient(64, 64, 1.0), HistoryEntry::Snip, {}, QRect());
    drain();
    kv::setWorkerPriorityKept(true);
    QStringList lowered;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (niceOf(tasks.filePath(task)) > own)
            lowered << task;
    QCOMPARE(lowered, QStringList());
}

namespace {
std::atomic<int> livePictures {0};

// A picture whose pixels, like a capture's shared memory, live until its
// last copy goes.
QImage countedPicture(int side, int seed)
{
    auto* data = new uchar[size_t(side) * size_t(side) * 4];
    for (int i = 0; i < side * side * 4; ++i)
        data[i] = uchar((i * 2654435761u + unsigned(seed)) >> 13);
    ++livePictures;
    return QImage(data, side, side, side * 4, QImage::Format_RGB32, [](void* p) {
        delete[] static_cast<uchar*>(p);
        --livePictures;
    }, data);
}
} // namespace

// A burst of snips faster than the disk thread holds a bounded number of
// pictures in memory (each may be a desktop's shared memory), and every
// one of them reaches the disk.
void HistoryManagerTest::aBurstHoldsBoundedPictures()
{
    constexpr int kBurst = 30;
    int most = 0;
    QStringList ids;
    for (int i = 0; i < kBurst; ++i) {
        ids << store_->add(countedPicture(300, i), HistoryEntry::Snip, {}, QRect());
        most = std::max(most, livePictures.load());
    }
    QVERIFY2(most <= 10, qPrintable(QStringLiteral("%1 pictures held at once").arg(most)));
    drain();
    for (const QString& id : ids)
        QVERIFY2(QFileInfo::exists(store_->entryDir(id) + QStringLiteral("/image.png")), qPrintable(id));
    QTRY_COMPARE_WITH_TIMEOUT(livePictures.load(), 0, 60000);
}

QTEST_GUILESS_MAIN(HistoryManagerTest)
#include "test_history_manager.moc"
