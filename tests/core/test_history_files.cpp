/*
 * Checks the history code from the outside: how single values are turned to and from JSON, and
 * what a store makes of a folder that was written by hand before it starts. A store test writes
 * entry folders and mostly an index.json under root_, sets limits through config_, calls
 * loadStore, and then compares the store, the log and the disk. The order matters: the files, and
 * a MessageCapture where the log is checked, must be in place before loadStore. Where a test reads
 * back files the store rewrites at its end, it first destroys the store with reset. Functions
 * ending in _data supply the rows for the test of the same name.
 */
#include "core/Config.h"
#include "core/HistoryEntry.h"
#include "core/HistoryManager.h"

#include "TestSupport.h"
#include "test_history_fixtures.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace kv;
using namespace kv::test;

// QtTest keeps column values by their meta type, and rects_data has a QJsonValue column.
Q_DECLARE_METATYPE(QJsonValue)

// Records, the two JSON files, and loading a history folder left on disk.
class HistoryFilesTest : public HistoryFolderTest {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init and cleanup around every data row, not once per function, so the folder is
    // set up anew for each row.
    void init();
    void cleanup();

    // QtTest pairs a test with its rows by the _data suffix alone. Renaming one of the two without
    // the other leaves the test without rows, and its QFETCH calls fail.
    void kindNames_data();
    void kindNames();
    void times_data();
    void times();
    void rects_data();
    void rects();

    void metaFields_data();
    void metaFields();
    void metaObjectRoundTrip();

    void equalTimesListLaterAddedFirst();
    void badIndexLoadsEmptyStore_data();
    void badIndexLoadsEmptyStore();
    void entriesMissingFromTheIndexAreRecovered_data();
    void entriesMissingFromTheIndexAreRecovered();
    void orphanFoldersAreAdoptedOrRemoved_data();
    void orphanFoldersAreAdoptedOrRemoved();
    void craftedIdsNeverReachTheDisk_data();
    void craftedIdsNeverReachTheDisk();
    void linkedEntryFolderIsNeverTouched();
    void unfinishedWritesAreRemovedAtStart();
    void preloadFillsCacheWithNewestOnly();
    void preloadHoldsBackNoReadOrWrite();
    void preloadSkipsPicturesThatPinsShow();
    void picturesAreStoredWithoutUnusedAlpha_data();
    void picturesAreStoredWithoutUnusedAlpha();

    void jsonWritesAreCompactAndRepeatable();
    void failedJsonWriteKeepsOldFile_data();
    void failedJsonWriteKeepsOldFile();
};

void HistoryFilesTest::init()
{
    makeFolder();
}

void HistoryFilesTest::cleanup()
{
    dropFolder();
}

// Only the exact lower-case word gives a paste. Unknown text falls back to a snip instead of being
// an error.
void HistoryFilesTest::kindNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("paste") << "paste" << int(HistoryEntry::Paste);
    QTest::newRow("snip") << "snip" << int(HistoryEntry::Snip);
    QTest::newRow("capitals are a snip") << "PASTE" << int(HistoryEntry::Snip);
    QTest::newRow("empty is a snip") << "" << int(HistoryEntry::Snip);
}

void HistoryFilesTest::kindNames()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QCOMPARE(historyKindFromName(name), kind);
    // The kind is compared after the round trip, not the text: "PASTE" reads as a snip and is
    // written under the snip's name, so the text would not survive.
    QCOMPARE(historyKindFromName(historyKindName(kind)), kind);
}

void HistoryFilesTest::times_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("utc");
    const QDateTime t(QDate(2026, 3, 14), QTime(8, 26, 53, 589), Qt::UTC);
    QTest::newRow("utc with ms") << "2026-03-14T08:26:53.589Z" << t;
    QTest::newRow("no zone is utc") << "2026-03-14T08:26:53.589" << t;
    // 10:26:53.589 at two hours ahead of UTC is 08:26:53.589 UTC, the same instant as the rows
    // above.
    QTest::newRow("offset") << "2026-03-14T10:26:53.589+02:00" << t;
    // 02:30 on this day does not exist in central Europe; as UTC it does.
    QTest::newRow("no zone in a local DST gap") << "2026-03-29T02:30:00"
                                                << QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC);
    // A default QDateTime is invalid, which is how a row says that the text must be refused.
    QTest::newRow("garbage") << "yesterday" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void HistoryFilesTest::times()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, utc);
    // The local zone must differ from UTC, or a text without a zone would pass even if it were
    // read as local time. On 14 March Berlin is one hour ahead, so that mistake would give 07:26
    // UTC instead of 08:26.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // A failing QCOMPARE returns from the function at once, so the zone is put back by a guard and
    // not by a last statement.
    const auto restoreTz = qScopeGuard([&] { qputenv("TZ", oldTz); });
    const QDateTime read = historyTimeFromJson(text);
    QCOMPARE(read.isValid(), utc.isValid());
    if (!utc.isValid())
        return;
    // The instant is kept, but it is held as local time: 02:30 UTC on 29 March becomes 04:30
    // Berlin summer time.
    QCOMPARE(read.timeSpec(), Qt::LocalTime);
    QCOMPARE(read.toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
    // Writing uses UTC with milliseconds whatever the input looked like, so the offset row comes
    // back as 2026-03-14T08:26:53.589Z.
    QCOMPARE(historyTimeToJson(read), utc.toString(Qt::ISODateWithMs));
}

void HistoryFilesTest::rects_data()
{
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("four numbers") << QJsonValue(QJsonArray{-1920, 10, 300, 200}) << QRect(-1920, 10, 300, 200);
    // A list of the wrong length is refused as a whole; the numbers that are there are not used.
    QTest::newRow("three numbers") << QJsonValue(QJsonArray{1, 2, 3}) << QRect();
    QTest::newRow("five numbers") << QJsonValue(QJsonArray{1, 2, 3, 4, 5}) << QRect();
    QTest::newRow("object") << QJsonValue(QJsonObject{{"x", 1}}) << QRect();
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QRect();
    // Here the length is right, so each element is judged alone: 1.5 is no integer, "7" is a
    // string and 1e12 does not fit an int. Those three become 0, and 40 stays.
    QTest::newRow("non-integers read as 0") << QJsonValue(QJsonArray{1.5, "7", 1e12, 40}) << QRect(0, 0, 0, 40);
    // The far edge x + w - 1 must stay within int: each number is bounded.
    constexpr int kLimit = 1 << 30;
    // 2147483647 is cut to 1073741823, so with width 2 the right edge is 1073741823 + 2 - 1 =
    // 1073741824, well within int.
    QTest::newRow("right edge past INT_MAX") << QJsonValue(QJsonArray{2147483647, 0, 2, 1}) << QRect(kLimit - 1, 0, 2, 1);
    QTest::newRow("bottom edge past INT_MAX") << QJsonValue(QJsonArray{0, 5, 1, 2147483647}) << QRect(0, 5, 1, kLimit - 1);
    // The value is -2147483648, built as a double because the int literal 2147483648 does not
    // exist. It is cut to -1073741824, and the width of -3 puts the right edge at -1073741828.
    QTest::newRow("left edge below INT_MIN") << QJsonValue(QJsonArray{-2147483647.0 - 1, 0, -3, 1}) << QRect(-kLimit, 0, -3, 1);
    // The worst case the bounds allow: 1073741823 + 1073741823 - 1 = 2147483645, two below
    // INT_MAX.
    QTest::newRow("largest bounded") << QJsonValue(QJsonArray{kLimit - 1, -kLimit, kLimit - 1, kLimit - 1})
                                     << QRect(kLimit - 1, -kLimit, kLimit - 1, kLimit - 1);
}

// The edges are summed in 64 bits so that the check itself cannot overflow. The round trip starts
// from the expected rectangle, and an empty QRect passes it because it has position 0,0 and size 0
// by 0.
void HistoryFilesTest::rects()
{
    QFETCH(QJsonValue, json);
    QFETCH(QRect, rect);
    const QRect read = rectFromJson(json);
    QCOMPARE(read, rect);
    QCOMPARE(rectFromJson(rectToJson(rect)), rect);
    // The edges are where position and size put them, without wrapping.
    QCOMPARE(qint64(read.right()), qint64(read.x()) + read.width() - 1);
    QCOMPARE(qint64(read.bottom()), qint64(read.y()) + read.height() - 1);
}

// Each row: one entry on disk with the given meta.json, indexed as a snip
// at 08:00 UTC.
void HistoryFilesTest::metaFields_data()
{
    QTest::addColumn<QByteArray>("meta");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("alive");
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<QJsonObject>("state");
    // The time the index gives the entry. A row expects it back when its meta.json has no usable
    // time.
    const QString indexTime = QStringLiteral("2026-03-14T08:00:00.000Z");
    QTest::newRow("full meta") << QByteArray(R"({"alive":true,"dpr":1.25,"kind":"paste","selectionPhys":[5,6,70,80],"state":{"x":3},"time":"2026-03-14T09:00:00.000Z"})")
                               << int(HistoryEntry::Paste) << "2026-03-14T09:00:00.000Z" << true << QRect(5, 6, 70, 80) << 1.25
                               << QJsonObject{{"x", 3}};
    QTest::newRow("no meta.json") << QByteArray() << int(HistoryEntry::Snip) << indexTime << false << QRect() << 1.0 << QJsonObject();
    // The text starts to say that the entry is alive, yet alive is expected false: nothing is
    // taken from a document that does not parse.
    QTest::newRow("broken meta.json") << QByteArray("{\"alive\":tr") << int(HistoryEntry::Snip) << indexTime << false << QRect() << 1.0
                                      << QJsonObject();
    QTest::newRow("no dpr") << QByteArray(R"({"kind":"snip"})") << int(HistoryEntry::Snip) << indexTime << false << QRect() << 1.0
                            << QJsonObject();
    QTest::newRow("dpr not a number") << QByteArray(R"({"dpr":"2"})") << int(HistoryEntry::Snip) << indexTime << false << QRect() << 1.0
                                      << QJsonObject();
    // A ratio has to be a positive number. Zero, negative and non-numeric values give 1.0 and do
    // not cost the entry.
    QTest::newRow("negative dpr") << QByteArray(R"({"dpr":-2})") << int(HistoryEntry::Snip) << indexTime << false << QRect() << 1.0
                                  << QJsonObject();
    QTest::newRow("zero dpr") << QByteArray(R"({"dpr":0})") << int(HistoryEntry::Snip) << indexTime << false << QRect() << 1.0
                              << QJsonObject();
    // 1e999 is beyond the largest double, about 1.8e308. The entry must still load, with a ratio
    // of 1.0.
    QTest::newRow("dpr beyond double") << QByteArray(R"({"dpr":1e999})") << int(HistoryEntry::Snip) << indexTime << false << QRect() << 1.0
                                       << QJsonObject();
    QTest::newRow("three-number selection") << QByteArray(R"({"selectionPhys":[1,2,3]})") << int(HistoryEntry::Snip) << indexTime << false
                                            << QRect() << 1.0 << QJsonObject();
    QTest::newRow("PASTE in capitals") << QByteArray(R"({"kind":"PASTE"})") << int(HistoryEntry::Snip) << indexTime << false << QRect()
                                       << 1.0 << QJsonObject();
    // Fields are independent of each other: the missing kind takes its default while alive is
    // still read.
    QTest::newRow("meta without kind is a snip") << QByteArray(R"({"alive":true})") << int(HistoryEntry::Snip) << indexTime << true
                                                 << QRect() << 1.0 << QJsonObject();
    QTest::newRow("time without zone") << QByteArray(R"({"time":"2026-03-14T09:30:00"})") << int(HistoryEntry::Snip)
                                       << "2026-03-14T09:30:00.000Z" << false << QRect() << 1.0 << QJsonObject();
    QTest::newRow("bad meta time keeps index time") << QByteArray(R"({"time":"soon"})") << int(HistoryEntry::Snip) << indexTime << false
                                                    << QRect() << 1.0 << QJsonObject();
}

// Shows which source wins. The index says snip at 08:00, and a valid field in meta.json overrides
// it, so the first row ends as a paste at 09:00. Where meta.json is missing or unusable, the entry
// keeps the index values or the defaults.
void HistoryFilesTest::metaFields()
{
    QFETCH(QByteArray, meta);
    QFETCH(int, kind);
    QFETCH(QString, time);
    QFETCH(bool, alive);
    QFETCH(QRect, selection);
    QFETCH(double, dpr);
    QFETCH(QJsonObject, state);

    writeEntryFolder(root_ + "/AAAAAA", meta);
    writeIndex(root_, {indexItem("AAAAAA")});
    auto store = loadStore();
    const std::optional<HistoryEntry> e = store->entry("AAAAAA");
    QVERIFY(e.has_value());
    QCOMPARE(e->kind, kind);
    QCOMPARE(historyTimeToJson(e->time), time);
    QCOMPARE(e->time.timeSpec(), Qt::LocalTime);
    QCOMPARE(e->alive, alive);
    QCOMPARE(e->selectionPhys, selection);
    QCOMPARE(e->dpr, dpr);
    QCOMPARE(e->state, state);
    // The picture path is derived from the folder and the id, since neither the index nor
    // meta.json holds it.
    QCOMPARE(e->imagePath, root_ + "/AAAAAA/image.png");
}

void HistoryFilesTest::metaObjectRoundTrip()
{
    HistoryEntry e;
    e.id = "QRST23";
    e.kind = HistoryEntry::Paste;
    // Entries hold local time while the JSON holds UTC, so the text expected below shows 08:26
    // whatever zone the machine is in.
    e.time = QDateTime(QDate(2026, 3, 14), QTime(8, 26, 53, 589), Qt::UTC).toLocalTime();
    e.selectionPhys = QRect(-10, 20, 300, 400);
    e.state = QJsonObject{{"opacity", 0.5}, {"annotations", QJsonArray{1, 2}}};
    e.alive = true;
    e.dpr = 1.25;
    const QJsonObject meta = entryMetaJson(e);
    // A QJsonObject keeps its keys sorted, so the text is predictable and can be compared byte for
    // byte. That is also why "annotations" comes before "opacity" although it was added second.
    QCOMPARE(QJsonDocument(meta).toJson(QJsonDocument::Compact),
             QByteArray(R"({"alive":true,"dpr":1.25,"id":"QRST23","kind":"paste","selectionPhys":[-10,20,300,400],)"
                        R"("state":{"annotations":[1,2],"opacity":0.5},"time":"2026-03-14T08:26:53.589Z"})"));
    // The target starts with default values, so each field compared below must have come out of
    // the JSON. The id is written but not compared.
    HistoryEntry back;
    applyEntryMeta(back, meta);
    QCOMPARE(back.kind, e.kind);
    QCOMPARE(back.time, e.time);
    QCOMPARE(back.selectionPhys, e.selectionPhys);
    QCOMPARE(back.state, e.state);
    QCOMPARE(back.alive, e.alive);
    QCOMPARE(back.dpr, e.dpr);
}

void HistoryFilesTest::equalTimesListLaterAddedFirst()
{
    // Ids in reverse alphabetical order, so a listing by id would fail.
    for (const char* id : {"ZZZZZZ", "MMMMMM", "AAAAAA"})
        writeEntryFolder(root_ + "/" + id);
    // AAAAAA and MMMMMM share 08:00 and keep the order the index gives them. ZZZZZZ is listed
    // between them but dates from 07:00, so it must move to the end.
    writeIndex(root_, {indexItem("AAAAAA"), indexItem("ZZZZZZ", "snip", "2026-03-14T07:00:00.000Z"), indexItem("MMMMMM")});
    auto store = loadStore();
    QCOMPARE(listedIds(*store), (QStringList{"AAAAAA", "MMMMMM", "ZZZZZZ"}));

    // A new entry is newer than all; the rewritten index keeps the order.
    const EntryId added = store->add(tinyImage(), HistoryEntry::Snip, {}, QRect());
    // Destroying the store has to leave the finished index on disk, as it is read right after.
    store.reset();
    QCOMPARE(indexIds(root_), (QStringList{added, "AAAAAA", "MMMMMM", "ZZZZZZ"}));
}

void HistoryFilesTest::badIndexLoadsEmptyStore_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<QString>("warning");
    // A null array means that no index.json is written at all. An empty expected warning means
    // that the log is not checked for one, not that it must stay silent.
    QTest::newRow("missing") << QByteArray() << "";
    QTest::newRow("not json") << QByteArray("{\"entries\":[") << "bad json";
    QTest::newRow("array at top") << QByteArray("[]") << "";
    QTest::newRow("entries not an array") << QByteArray(R"({"entries":{"id":"AAAAAA"}})") << "";
    // Three elements that cannot name an entry: no id, an empty id, and a number in place of an
    // object. None of them may stop the load.
    QTest::newRow("element without id") << QByteArray(R"({"entries":[{"kind":"snip"},{"id":""},7]})") << "";
}

void HistoryFilesTest::badIndexLoadsEmptyStore()
{
    QFETCH(QByteArray, index);
    QFETCH(QString, warning);
    writeEntryFolder(root_ + "/AAAAAA");
    if (!index.isNull())
        writeFile(root_ + "/index.json", index);
    MessageCapture capture;
    auto store = loadStore();
    // The entry folder is found without the index.
    QCOMPARE(listedIds(*store), QStringList{"AAAAAA"});
    if (!warning.isEmpty())
        QVERIFY(capture.contains(warning));
    // Elements without an id are passed over silently. The "dropping" message belongs to entries
    // that do have an id and are refused.
    QVERIFY(capture.lines().filter("dropping").isEmpty());
    store.reset();
    QVERIFY(QFile::exists(root_ + "/AAAAAA/image.png"));
}

void HistoryFilesTest::entriesMissingFromTheIndexAreRecovered_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<bool>("damaged"); // kept as index.json.bad
    // The text breaks off inside the key "time", as a write cut short would leave it.
    QTest::newRow("truncated") << QByteArray(R"({"entries":[{"id":"AAAAAA","kind":"snip","ti)") << true;
    // An empty array is not null, so this row writes a file of zero length, while the "missing"
    // row writes none. Only a file that exists can be kept as damaged.
    QTest::newRow("empty file") << QByteArray("") << true;
    // This parses as JSON but has no object at the top, and counts as damaged just like text that
    // does not parse.
    QTest::newRow("not an index") << QByteArray("[]") << true;
    QTest::newRow("missing") << QByteArray() << false;
    // A crash between writing an entry and writing the index.
    QTest::newRow("names only the first") << QByteArray(R"({"entries":[{"id":"AAAAAA","kind":"snip","time":"2026-03-14T08:00:00.000Z"}]})")
                                          << false;
}

void HistoryFilesTest::entriesMissingFromTheIndexAreRecovered()
{
    QFETCH(QByteArray, index);
    QFETCH(bool, damaged);
    // Each meta.json carries its own time, because recovery has no index entry to take one from.
    // The three times differ so that the order can be checked.
    writeEntryFolder(root_ + "/AAAAAA", R"({"kind":"snip","time":"2026-03-14T08:00:00.000Z"})");
    writeEntryFolder(root_ + "/BBBBBB", R"({"kind":"paste","alive":true,"time":"2026-03-14T09:00:00.000Z"})");
    writeEntryFolder(root_ + "/CCCCCC", R"({"kind":"snip","time":"2026-03-14T10:00:00.000Z"})");
    if (!index.isNull())
        writeFile(root_ + "/index.json", index);

    MessageCapture capture;
    auto store = loadStore();
    // BBBBBB is an open pin and is listed after the others although its time, 09:00, lies between
    // theirs. The index written at the end goes by time alone, which puts it back in the middle.
    QCOMPARE(listedIds(*store), (QStringList{"CCCCCC", "AAAAAA", "BBBBBB"}));
    QVERIFY(store->entry("BBBBBB")->alive);
    QCOMPARE(QFile::exists(root_ + "/index.json.bad"), damaged);
    // The damaged index is kept byte for byte, not as a cleaned-up copy.
    if (damaged)
        QCOMPARE(readFile(root_ + "/index.json.bad"), index);
    QVERIFY2(capture.contains("recovered"), qPrintable(capture.lines().join('\n')));

    // The next index names every entry again.
    store.reset();
    QCOMPARE(indexIds(root_), (QStringList{"CCCCCC", "BBBBBB", "AAAAAA"}));
}

// An id read from index.json is outside input: one that is not of our
// form names a folder we do not own, which trimming would delete.
void HistoryFilesTest::orphanFoldersAreAdoptedOrRemoved_data()
{
    QTest::addColumn<QByteArray>("image"); // null: none
    QTest::addColumn<QByteArray>("meta");  // null: none
    QTest::addColumn<QString>("kind");     // empty: removed
    QTest::addColumn<QString>("logged");
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The picture is encoded in memory so that a row can take the whole file, half of it or
        // nothing.
        noisePicture(64, 48).save(&buffer, "PNG");
    }
    const QByteArray pinned = R"({"kind":"paste","alive":true,"time":"2026-03-14T09:00:00.000Z"})";
    QTest::newRow("meta intact") << png << pinned << "paste" << "adopted entry folder QQQQQQ";
    QTest::newRow("no meta.json") << png << QByteArray() << "snip" << "adopted entry folder QQQQQQ, its meta.json recreated";
    // The text breaks off inside the word "paste", and the kind is not guessed from it: the entry
    // is adopted as a snip.
    QTest::newRow("damaged meta.json") << png << QByteArray("{\"kind\":\"pa") << "snip" << "its meta.json recreated";
    QTest::newRow("empty meta.json") << png << QByteArray("") << "snip" << "its meta.json recreated";
    // A good record does not save a folder without a picture, while a good picture saves a folder
    // without a record.
    QTest::newRow("no picture") << QByteArray() << pinned << "" << "removed entry folder QQQQQQ: no readable picture";
    QTest::newRow("empty picture") << QByteArray("") << QByteArray() << "" << "removed entry folder QQQQQQ";
    // The first half still has an intact PNG header, so the store has to decode the picture and
    // not just look at its start to turn this one down.
    QTest::newRow("picture cut short") << png.left(png.size() / 2) << QByteArray() << "" << "removed entry folder QQQQQQ";
    QTest::newRow("nothing at all") << QByteArray() << QByteArray() << "" << "removed entry folder QQQQQQ";
}

// A kill between making an entry folder and writing its files leaves a
// folder no index names.
void HistoryFilesTest::orphanFoldersAreAdoptedOrRemoved()
{
    QFETCH(QByteArray, image);
    QFETCH(QByteArray, meta);
    QFETCH(QString, kind);
    QFETCH(QString, logged);
    // One entry is properly indexed, so the index is valid and the extra folder has to be noticed
    // next to it.
    writeEntryFolder(root_ + "/AAAAAA", R"({"kind":"snip","time":"2026-03-14T08:00:00.000Z"})");
    writeIndex(root_, {indexItem("AAAAAA")});
    const QString orphan = root_ + "/QQQQQQ";
    QDir().mkpath(orphan);
    // Null and empty differ here too: null leaves the file out, empty creates one with no bytes.
    if (!image.isNull())
        writeFile(orphan + "/image.png", image);
    if (!meta.isNull())
        writeFile(orphan + "/meta.json", meta);

    MessageCapture capture;
    auto store = loadStore();
    QVERIFY2(capture.contains(logged), qPrintable(capture.lines().join('\n')));
    QVERIFY(store->entry("AAAAAA"));
    const auto adopted = store->entry("QQQQQQ");
    // An empty kind stands for a folder that must be gone from the store and from the disk.
    if (kind.isEmpty()) {
        QVERIFY(!adopted);
        QVERIFY(!QFileInfo::exists(orphan));
        return;
    }
    QVERIFY(adopted);
    QCOMPARE(historyKindName(adopted->kind), kind);
    // A time is needed even when there was no meta.json to give one, because the list is sorted by
    // it.
    QVERIFY(adopted->time.isValid());
    // The record is on disk again, and the next index names the entry.
    QCOMPARE(readJsonFile(orphan + "/meta.json").object().value("kind").toString(), kind);
    store.reset();
    QVERIFY(indexIds(root_).contains("QQQQQQ"));
}

void HistoryFilesTest::craftedIdsNeverReachTheDisk_data()
{
    QTest::addColumn<QString>("crafted");
    QTest::newRow("parent folder") << "../victim";
    // A placeholder: the absolute path is not known until the temporary folder exists, so the test
    // replaces an id that starts with a slash by the victim's real path.
    QTest::newRow("absolute path") << "/VICTIM";
    QTest::newRow("nested") << "AAAAAA/../../victim";
}

void HistoryFilesTest::craftedIdsNeverReachTheDisk()
{
    QFETCH(QString, crafted);
    // Works out the folder the id would reach if it were simply joined to root_. For the nested
    // row, AAAAAA/.. cancels out and the second .. leaves root_, which ends at "victim" beside it.
    const QString victim = QDir::cleanPath(crafted.startsWith('/') ? tmp_->path() + "/victim" : root_ + "/" + crafted);
    writeEntryFolder(victim);
    const QString id = crafted.startsWith('/') ? victim : crafted;
    writeEntryFolder(root_ + "/AAAAAA");
    // Being alive exempts this entry from trimming, so it shows that valid entries after the bad
    // one were still loaded.
    writeEntryFolder(root_ + "/BBBBBB", R"({"alive":true})");
    writeIndex(root_, {indexItem("AAAAAA"), indexItem(id), indexItem("BBBBBB")});
    // With a limit of 0 each entry that is not alive is deleted, so an accepted id would cost the
    // victim its folder.
    config_->setValue("History/max_entries", 0);

    MessageCapture capture;
    auto store = loadStore();
    // Gives trimming and other queued work time to run while the store is alive. A deletion must
    // have had its chance before the victim is checked.
    QTest::qWait(300);
    store.reset();

    QVERIFY(QFile::exists(victim + "/image.png"));
    QVERIFY(capture.contains(QStringLiteral("dropping entry \"%1\": invalid id").arg(id)));
    // Start-up went on: the valid entries were loaded and trimmed as usual.
    QVERIFY(!QFile::exists(root_ + "/AAAAAA"));
    QVERIFY(QFile::exists(root_ + "/BBBBBB/image.png"));
    QCOMPARE(indexIds(root_), QStringList{"BBBBBB"});
}

// An entry folder replaced by a link to a folder of the user's.
// A kill leaves the temporary files of the writes under way: in the history
// folder, in entry folders (meta.json, thumbnails) and in "snip". The start
// removes them all, and nothing else; a link's folder is not looked into.
void HistoryFilesTest::unfinishedWritesAreRemovedAtStart()
{
    writeEntryFolder(root_ + "/AAAAAA", R"({"kind":"snip"})");
    writeIndex(root_, {indexItem("AAAAAA")});
    const QString outside = tmp_->path() + "/outside";
    // The names share one form: a dot, the name of the final file, ".kvtmp-" and six characters.
    // The four cover the history folder, an entry folder twice and "snip".
    const QStringList left = {"/.index.json.kvtmp-a1B2c3", "/AAAAAA/.meta.json.kvtmp-d4E5f6",
                              "/AAAAAA/.thumb.png.kvtmp-g7H8i9", "/snip/.last.json.kvtmp-j0K1l2"};
    for (const QString& name : left)
        writeFile(root_ + name, "cut short");
    // A finished file beside a temporary one, to show that the folder is not simply emptied.
    writeFile(root_ + "/snip/last.json", "{}");
    writeFile(outside + "/.meta.json.kvtmp-m3N4o5", "not ours");
    QVERIFY(QFile::link(outside, root_ + "/BBBBBB"));

    MessageCapture capture;
    auto store = loadStore();
    QCOMPARE(listedIds(*store), QStringList{"AAAAAA"});
    for (const QString& name : left) {
        QVERIFY2(!QFile::exists(root_ + name), qPrintable(name));
        // The log gives the path relative to the history folder, so mid(1) takes off the leading
        // slash: "snip/.last.json.kvtmp-j0K1l2".
        QVERIFY2(capture.contains("removed the unfinished write " + name.mid(1)), qPrintable(name));
    }
    QVERIFY(QFile::exists(root_ + "/AAAAAA/meta.json"));
    QVERIFY(QFile::exists(root_ + "/AAAAAA/image.png"));
    QVERIFY(QFile::exists(root_ + "/snip/last.json"));
    QVERIFY(QFile::exists(outside + "/.meta.json.kvtmp-m3N4o5"));
}

// Covers a link at two moments: already there at the start, where the entry is dropped, and put in
// place of a saved entry's folder later, where the removal is refused. In both cases the folder it
// points to keeps its picture and its record.
void HistoryFilesTest::linkedEntryFolderIsNeverTouched()
{
    const QString outside = tmp_->path() + "/Pictures";
    writeEntryFolder(outside, R"({"kind":"snip"})");
    const QByteArray outsideMeta = readFile(outside + "/meta.json");
    // The entry was written outside, so root_ may not exist yet, and QFile::link does not create
    // parent folders.
    QDir().mkpath(root_);
    QVERIFY(QFile::link(outside, root_ + "/AAAAAA"));
    writeIndex(root_, {indexItem("AAAAAA")});
    // With a limit of 0 the linked entry would be due for trimming if it were accepted.
    config_->setValue("History/max_entries", 0);

    MessageCapture capture;
    auto store = loadStore();
    QVERIFY(listedIds(*store).isEmpty());
    QVERIFY(capture.contains("dropping entry AAAAAA: its folder is a link"));

    // Swapped in after the entry was saved: the delete refuses the link.
    config_->setValue("History/max_entries", 10);
    const EntryId id = store->add(tinyImage(), HistoryEntry::Snip, {}, QRect());
    // The swap below must not meet a write or a read still under way in this folder, so the test
    // waits for the record and for a load to finish first.
    QTRY_VERIFY(QFile::exists(root_ + "/" + id + "/meta.json"));
    QVERIFY(waitUntilFinished(store->loadImage(id)));
    // The real folder has to go before a link can take its name.
    QVERIFY(QDir(root_ + "/" + id).removeRecursively());
    QVERIFY(QFile::link(outside, root_ + "/" + id));
    store->remove(id);
    // Destroying the store lets the removal run its course, so the folder and the log are checked
    // after it.
    store.reset();

    QVERIFY(QFile::exists(outside + "/image.png"));
    QCOMPARE(readFile(outside + "/meta.json"), outsideMeta);
    QVERIFY(capture.contains("refusing to remove " + root_ + "/" + id));
    QVERIFY(capture.contains("cannot remove history directory " + root_ + "/" + id));
}

void HistoryFilesTest::preloadFillsCacheWithNewestOnly()
{
    // The newest, an open pinned picture, is read by its restore instead.
    writeEntryFolder(root_ + "/PPPPPP", R"({"kind":"paste","alive":true})", Qt::blue);
    // The ratio in meta.json must reach the preloaded picture too; it is checked below on the
    // cached image.
    writeEntryFolder(root_ + "/AAAAAA", R"({"dpr":2})", Qt::green);
    writeEntryFolder(root_ + "/BBBBBB");
    writeEntryFolder(root_ + "/CCCCCC");
    writeIndex(root_, {indexItem("PPPPPP", "paste"), indexItem("AAAAAA"), indexItem("BBBBBB"), indexItem("CCCCCC")});
    // The pin does not use up one of the two places, so AAAAAA and BBBBBB are read and CCCCCC
    // stays out.
    config_->setValue("History/preload_count", 2);
    auto store = loadStore();

    // The preload runs only on an idle processor: a loaded machine delays it.
    QTRY_VERIFY_WITH_TIMEOUT(store->isCached("AAAAAA") && store->isCached("BBBBBB"), 60000);
    QFuture<QImage> newest = store->loadImage("AAAAAA");
    // A cached picture comes back as a future that is already finished, so the caller need not
    // wait for the disk.
    QVERIFY(newest.isFinished());
    QCOMPARE(newest.result().devicePixelRatio(), 2.0);
    QCOMPARE(newest.result().pixelColor(1, 1), QColor(Qt::green));
    QVERIFY(!store->isCached("CCCCCC"));
    QVERIFY(!store->isCached("PPPPPP"));
}

// A snip that was pinned is stored twice, as the snip and as the pin, in
// the same bytes; the preload does not read a second copy of what a pinned
// window shows, and preloads the next picture in its place.
void HistoryFilesTest::preloadSkipsPicturesThatPinsShow()
{
    writeEntryFolder(root_ + "/PPPPPP", R"({"kind":"paste","alive":true})", Qt::blue);
    // The same colour as the pin, so both folders hold the same picture. The other two differ so
    // that they cannot be taken for twins.
    writeEntryFolder(root_ + "/TTTTTT", R"({})", Qt::blue);
    writeEntryFolder(root_ + "/AAAAAA", R"({})", Qt::green);
    writeEntryFolder(root_ + "/BBBBBB", R"({})", Qt::yellow);
    writeIndex(root_, {indexItem("PPPPPP", "paste"), indexItem("TTTTTT"), indexItem("AAAAAA"), indexItem("BBBBBB")});
    // With one place to fill, passing over TTTTTT must not use it up: AAAAAA gets it and BBBBBB is
    // not read.
    config_->setValue("History/preload_count", 1);
    auto store = loadStore();

    // One at a time, newest first: once the older one is in, the twin was passed.
    QTRY_VERIFY_WITH_TIMEOUT(store->isCached("AAAAAA"), 60000);
    QVERIFY(!store->isCached("TTTTTT"));
    QVERIFY(!store->isCached("BBBBBB"));
    // Being passed over affects the preload alone. The picture is still read when someone asks for
    // it.
    const QFuture<QImage> twin = store->loadImage("TTTTTT");
    QVERIFY(waitUntilFinished(twin));
    QCOMPARE(twin.result().pixelColor(1, 1), QColor(Qt::blue));
}

// The store keeps an opaque picture without its unused alpha, as a pin
// keeps it: the snip a pin was made from is stored in the pin's very bytes.
// A see-through picture keeps its alpha.
void HistoryFilesTest::picturesAreStoredWithoutUnusedAlpha_data()
{
    QTest::addColumn<QImage>("snip");
    QTest::addColumn<bool>("twins");
    const QImage opaque = noisePicture(64, 48);
    QImage seeThrough = opaque.convertToFormat(QImage::Format_ARGB32);
    // One pixel with alpha 4 is enough: the alpha channel then carries information and has to be
    // kept.
    seeThrough.setPixel(3, 3, qRgba(1, 2, 3, 4));
    QTest::newRow("opaque, premultiplied ARGB") << opaque.convertToFormat(QImage::Format_ARGB32_Premultiplied) << true;
    QTest::newRow("opaque ARGB") << opaque.convertToFormat(QImage::Format_ARGB32) << true;
    QTest::newRow("see-through ARGB") << seeThrough << false;
}
void HistoryFilesTest::picturesAreStoredWithoutUnusedAlpha()
{
    QFETCH(QImage, snip);
    QFETCH(bool, twins);
    auto store = loadStore();
    const EntryId asSnip = store->add(snip, HistoryEntry::Snip, {}, QRect());
    // RGB32 has no alpha, so this stands for the picture as a pin holds it. For the see-through
    // row the conversion changes the picture, and the two files must differ.
    const EntryId asPin = store->add(snip.convertToFormat(QImage::Format_RGB32), HistoryEntry::Paste, {}, QRect());
    QVERIFY(waitUntilFinished(store->writesDone()));
    const QByteArray stored = readFile(store->entryDir(asSnip) + "/image.png");
    QCOMPARE(stored == readFile(store->entryDir(asPin) + "/image.png"), twins);
    const QImage back = QImage::fromData(stored, "PNG");
    QCOMPARE(back.hasAlphaChannel(), !twins);
    // QImage treats pictures of different formats as unequal, so both sides are brought to one
    // format before the pixels are compared.
    QCOMPARE(back.convertToFormat(QImage::Format_ARGB32), snip.convertToFormat(QImage::Format_ARGB32));
}

// A restore's read and a new entry's save come before the start's preload
// of many large pictures, not after it.
void HistoryFilesTest::preloadHoldsBackNoReadOrWrite()
{
    constexpr int kPreloaded = 30;
    // Noise compresses badly, which makes the files large and the preload long enough to be
    // overtaken.
    const QImage noise = noisePicture(1200, 900);
    QList<QJsonObject> items{indexItem("PPPPPP", "paste")};
    writeEntryFolder(root_ + "/PPPPPP", R"({"kind":"paste","alive":true})", Qt::blue);
    QStringList ids;
    for (int i = 0; i < kPreloaded; ++i) {
        // The last character of each id comes from this string of 31, so kPreloaded must not grow
        // beyond that or at() runs past the end.
        const QString id = QStringLiteral("AAAAA") + QStringLiteral("BCDEFGHJKLMNPQRSTUVWXYZ23456789").at(i);
        QDir().mkpath(root_ + "/" + id);
        QVERIFY(noise.save(root_ + "/" + id + "/image.png", "PNG"));
        items.append(indexItem(id));
        ids.append(id);
    }
    writeIndex(root_, items);
    auto store = loadStore();

    // The read and the save are asked for right after the start, while the preload still has most
    // of its work ahead.
    const QFuture<QImage> restored = store->loadImage("PPPPPP");
    const EntryId added = store->add(tinyImage(), HistoryEntry::Paste, {}, QRect());
    QVERIFY(waitUntilFinished(restored));
    QCOMPARE(restored.result().pixelColor(1, 1), QColor(Qt::blue));
    QTRY_VERIFY(QFile::exists(root_ + "/" + added + "/image.png"));
    // Counted once the read and the save are both through. Had they queued behind all 30 pictures,
    // the count would be 30 here and the check would fail.
    const auto cached = std::count_if(ids.cbegin(), ids.cend(), [&](const QString& id) { return store->isCached(id); });
    QVERIFY2(cached < kPreloaded, qPrintable(QStringLiteral("%1 of %2 preloaded first").arg(cached).arg(kPreloaded)));
}

void HistoryFilesTest::jsonWritesAreCompactAndRepeatable()
{
    writeEntryFolder(root_ + "/AAAAAA", R"({"kind":"paste","state":{"b":1,"a":[2,3]}})");
    writeEntryFolder(root_ + "/BBBBBB");
    writeIndex(root_, {indexItem("AAAAAA", "paste"), indexItem("BBBBBB")});
    QByteArray first;
    // The second round loads what the first one wrote and makes the same changes, so any drift
    // from reading and writing again would show up as a difference.
    for (int round = 0; round < 2; ++round) {
        auto store = loadStore();
        // Two states in quick succession: the later one must be what ends up on disk. Its keys are
        // given as b, a and are stored sorted as a, b.
        store->setState("AAAAAA", QJsonObject{{"z", 1}, {"a", 2}});
        store->setState("AAAAAA", QJsonObject{{"b", 1}, {"a", QJsonArray{2, 3}}});
        config_->setValue("History/max_entries", 50 + round);  // marks the index
        store.reset();
        const QByteArray now = readFile(root_ + "/index.json") + readFile(root_ + "/AAAAAA/meta.json");
        if (round == 0)
            first = now;
        QCOMPARE(now, first);
    }
    // The index leaves out the state, which is kept in the entry's meta.json and checked there.
    QCOMPARE(readFile(root_ + "/index.json"),
             QByteArray(R"({"entries":[{"alive":false,"dpr":1,"id":"AAAAAA","kind":"paste","selectionPhys":[0,0,0,0],)"
                        R"("time":"2026-03-14T08:00:00.000Z"},{"alive":false,"dpr":1,"id":"BBBBBB","kind":"snip",)"
                        R"("selectionPhys":[0,0,0,0],"time":"2026-03-14T08:00:00.000Z"}],"version":1})"));
    QVERIFY(readFile(root_ + "/AAAAAA/meta.json").contains(R"("state":{"a":[2,3],"b":1})"));
}

void HistoryFilesTest::failedJsonWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error");
    QTest::newRow("read-only folder") << "readonly" << "cannot write";
    QTest::newRow("folder is a file") << "blocked" << "cannot write";
    QTest::newRow("disk refuses the bytes") << "fsize" << "cannot write";
}

void HistoryFilesTest::failedJsonWriteKeepsOldFile()
{
    QFETCH(QString, how);
    QFETCH(QString, error);
    const QString dir = tmp_->path() + "/out";
    QString path = dir + "/index.json";
    writeFile(path, "old");
    // The document comes to well over 20,000 bytes, far above the 1024 the size limit below lets
    // through.
    QJsonArray big;
    for (int i = 0; i < 2000; ++i)
        big.append(QStringLiteral("entry %1").arg(i));
    const QJsonDocument doc(QJsonObject{{"entries", big}});

    MessageCapture capture;
    bool ok = true;
    if (how == "readonly") {
        // Root ignores folder permissions, so the write would succeed and the row would prove
        // nothing.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        // The folder can still be entered and listed, but no file can be created or renamed in it.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        ok = writeJsonFile(path, doc);
        // Made writable again before any check, since a failing check returns at once and cleanup
        // could not empty the folder.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else if (how == "blocked") {
        // Treats index.json, which is a file, as a folder. The path is then set back, because the
        // old file is what must be unchanged.
        path = dir + "/index.json/meta.json";
        ok = writeJsonFile(path, doc);
        path = dir + "/index.json";
    } else {
        // A file size limit makes the write fail as a full disk would, even for root.
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards.
        struct rlimit small = old;
        small.rlim_cur = 1024;
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write returns an error instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The limit holds for the whole process, so it covers just this one call and is lifted
        // before the signal handler is put back.
        ok = writeJsonFile(path, doc);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    QVERIFY(!ok);
    QVERIFY2(capture.contains(error), qPrintable(capture.lines().join('\n')));
    QCOMPARE(readFile(path), QByteArray("old"));
    // Temporary files start with a dot, so hidden files are listed too: a failed write must not
    // leave one behind.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"index.json"});
}

// A QCoreApplication is enough, since QImage needs no display, so the tests also run without one.
// The .moc include is needed because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(HistoryFilesTest)
#include "test_history_files.moc"
