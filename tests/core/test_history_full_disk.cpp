// The history store on a disk that fills up and empties again: nothing
// stored before is lost, the user is told once, and the store picks up
// again by itself when space returns.

#include "core/Config.h"
#include "core/DurableFile.h"
#include "core/HistoryManager.h"

#include "FullDisk.h"
#include "SyntheticImages.h"
#include "TestSupport.h"
#include "test_history_fixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

QJsonObject stateAt(int x)
{
    return QJsonObject{{QStringLiteral("x"), x}};
}

int storedX(const QString& metaPath)
{
    return readJsonFile(metaPath).object().value(QLatin1String("state")).toObject().value(QLatin1String("x")).toInt(-1);
}

} // namespace

class HistoryFullDiskTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingStoredIsLostAndWritingResumes()
    {
        QTemporaryDir tmp;
        FullDisk disk(tmp.filePath(QStringLiteral("data")), 8192);
        if (!disk.problem().isEmpty())
            QSKIP(qPrintable(disk.problem()));
        const QString root = disk.folder() + QStringLiteral("/history");
        Config config(tmp.filePath(QStringLiteral("config.ini")));
        EntryId pinned;
        EntryId snip;
        {
            HistoryManager before(root, &config);
            before.load();
            pinned = before.add(tinyImage(), HistoryEntry::Paste, stateAt(1), QRect());
            snip = before.add(tinyImage(Qt::green), HistoryEntry::Snip, {}, QRect(1, 2, 3, 4));
        }
        const QByteArray index = readFile(root + QStringLiteral("/index.json"));
        const QString pinnedMeta = root + QLatin1Char('/') + pinned + QStringLiteral("/meta.json");

        auto store = std::make_unique<HistoryManager>(root, &config);
        store->load();
        QSignalSpy failed(store.get(), &HistoryManager::writeFailed);
        QSignalSpy removed(store.get(), &HistoryManager::entryRemoved);
        MessageCapture log;
        disk.fill();

        // A moved pin and a new snip while the disk is full. The pin's write
        // is the first to fail.
        store->setState(pinned, stateAt(2));
        QTRY_COMPARE(failed.size(), 1);
        const EntryId lost = store->add(noisePicture(400, 300), HistoryEntry::Snip, {}, QRect());
        QTRY_VERIFY(!store->entry(lost));
        // A picture pinned on the full disk stays, moved while it waits.
        const EntryId waiting = store->add(noisePicture(300, 200), HistoryEntry::Paste, stateAt(5), QRect());
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("picture of entry %1 not written").arg(waiting)), 60000);
        store->setState(waiting, stateAt(6));
        QVERIFY(store->entry(waiting));
        QCOMPARE(removed.size(), 1);
        QVERIFY(waitUntilFinished(store->writesDone()));
        QVERIFY(!QFileInfo::exists(root + QLatin1Char('/') + lost));
        QVERIFY(!QFileInfo::exists(root + QLatin1Char('/') + waiting));
        QCOMPARE(storedX(pinnedMeta), 1);
        QCOMPARE(readFile(root + QStringLiteral("/index.json")), index);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), root);
        QCOMPARE(log.lines().filter(QStringLiteral("cannot write")).size(), 1);
        QVERIFY(log.contains(QStringLiteral("entry %1 not recorded: its picture could not be written").arg(lost)));

        // Space returns: the pin's place is written without another change.
        disk.space();
        QTRY_COMPARE_WITH_TIMEOUT(storedX(pinnedMeta), 2, 60000);
        // And the waiting picture with its place, before the next start.
        const QString waitingMeta = root + QLatin1Char('/') + waiting + QStringLiteral("/meta.json");
        QTRY_COMPARE_WITH_TIMEOUT(storedX(waitingMeta), 6, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(readFile(root + QStringLiteral("/index.json")).contains(waiting.toLatin1()), 60000);
        const EntryId later = store->add(tinyImage(Qt::blue), HistoryEntry::Snip, {}, QRect());
        store.reset();
        QCOMPARE(failed.size(), 1);
        QVERIFY(log.contains(QStringLiteral("writing to %1 works again").arg(root)));

        HistoryManager after(root, &config);
        after.load();
        const QStringList ids = listedIds(after);
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()), (QSet<QString>{pinned, snip, later, waiting}));
        QVERIFY(after.entry(waiting)->alive);
        QCOMPARE(after.entry(waiting)->state, stateAt(6));
        const QFuture<QImage> picture = after.loadImage(waiting);
        QVERIFY(waitUntilFinished(picture));
        QCOMPARE(picture.result().size(), QSize(300, 200));
        QCOMPARE(after.entry(pinned)->state, stateAt(2));
        QVERIFY(after.entry(pinned)->alive);
        QCOMPARE(after.entry(snip)->selectionPhys, QRect(1, 2, 3, 4));
    }

    // While the disk stays full a pinned picture is written again every few
    // seconds, each time from the PNG made at the first try: a large
    // picture is never encoded anew.
    void retriesWriteThePictureEncodedOnce()
    {
        QTemporaryDir tmp;
        const QString root = tmp.filePath(QStringLiteral("history"));
        Config config(tmp.filePath(QStringLiteral("config.ini")));
        HistoryManager store(root, &config);
        store.load();
        MessageCapture log;
        const int encodedBefore = durable_test::pngEncodes();
        // The picture's first write, the index's and the picture's second.
        durable_test::failNextSyncs(ENOSPC, 3);
        const EntryId pinned = store.add(noisePicture(300, 200), HistoryEntry::Paste, stateAt(1), QRect());
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("picture of entry %1 written after all").arg(pinned)), 60000);
        QCOMPARE(durable_test::pngEncodes() - encodedBefore, 1);
        QVERIFY(waitUntilFinished(store.writesDone()));
        QCOMPARE(QImage(store.entryDir(pinned) + QStringLiteral("/image.png")).size(), QSize(300, 200));
    }
};

QTEST_GUILESS_MAIN(HistoryFullDiskTest)
#include "test_history_full_disk.moc"
