#include "core/Config.h"
#include "core/HistoryEntry.h"
#include "core/HistoryManager.h"

#include "TestSupport.h"
#include "test_history_fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kv;
using namespace kv::test;

// index.json in its two forms: as written now, with what the list needs of
// each entry (the store then reads no meta.json at start), and as written
// before, with only id, kind and time (each meta.json completes it).
class HistoryIndexTest : public HistoryFolderTest {
    Q_OBJECT

private:
    void writeIndexText(const QByteArray& elements)
    {
        writeFile(root_ + "/index.json", R"({"entries":[)" + elements + R"(],"version":1})");
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void bothFormsLoad_data();
    void bothFormsLoad();
    void changesKeepTheStateNotReadAtLoad_data();
    void changesKeepTheStateNotReadAtLoad();
    void entryWithoutImageIsDroppedAndItsFolderRemoved_data();
    void entryWithoutImageIsDroppedAndItsFolderRemoved();
};

void HistoryIndexTest::init()
{
    makeFolder();
}

void HistoryIndexTest::cleanup()
{
    dropFolder();
}

namespace {

const QByteArray kOlder = R"({"id":"AAAAAA","kind":"snip","time":"2026-03-14T08:00:00.000Z"})";
const QByteArray kListed =
    R"({"alive":false,"dpr":2,"id":"AAAAAA","kind":"paste","selectionPhys":[1,2,3,4],"time":"2026-03-14T08:00:00.000Z"})";
const QByteArray kListedAlive =
    R"({"alive":true,"dpr":2,"id":"AAAAAA","kind":"paste","selectionPhys":[1,2,3,4],"time":"2026-03-14T08:00:00.000Z"})";
// What the store writes for the entry of each row below.
const QByteArray kRewritten =
    R"({"alive":true,"dpr":1.5,"id":"AAAAAA","kind":"paste","selectionPhys":[5,6,7,8],"time":"2026-03-14T09:00:00.000Z"})";

} // namespace

// One entry; its meta.json differs from its index element where the index
// carries a field, so each check shows which file the field came from.
void HistoryIndexTest::bothFormsLoad_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QByteArray>("meta");
    QTest::addColumn<bool>("alive");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<QJsonObject>("listedState"); // in entries(): alive entries only
    QTest::addColumn<QJsonObject>("state");       // in entry(id)
    QTest::addColumn<QByteArray>("indexAfter");   // index.json after the store is gone; empty: unchanged

    const QByteArray meta = R"({"alive":true,"dpr":1.5,"kind":"paste","selectionPhys":[5,6,7,8],"state":{"x":1},)"
                            R"("time":"2026-03-14T09:00:00.000Z"})";
    const QJsonObject x1{{"x", 1}};
    QTest::newRow("older element: meta.json completes it, the index is written anew")
        << kOlder << meta << true << 1.5 << QRect(5, 6, 7, 8) << x1 << x1 << kRewritten;
    QTest::newRow("older element without meta.json: defaults, written anew")
        << kOlder << QByteArray() << false << 1.0 << QRect() << QJsonObject() << QJsonObject()
        << QByteArray(R"({"alive":false,"dpr":1,"id":"AAAAAA","kind":"snip","selectionPhys":[0,0,0,0],)"
                      R"("time":"2026-03-14T08:00:00.000Z"})");
    QTest::newRow("listed element: meta.json only for the state, when asked")
        << kListed << meta << false << 2.0 << QRect(1, 2, 3, 4) << QJsonObject() << x1 << QByteArray();
    QTest::newRow("listed element without meta.json")
        << kListed << QByteArray() << false << 2.0 << QRect(1, 2, 3, 4) << QJsonObject() << QJsonObject() << QByteArray();
    QTest::newRow("listed element with a broken meta.json")
        << kListed << QByteArray(R"({"state":{"x")") << false << 2.0 << QRect(1, 2, 3, 4) << QJsonObject()
        << QJsonObject() << QByteArray();
    // An open pinned picture's restore needs its state at once; meta.json,
    // the entry's own record, wins as it did before.
    QTest::newRow("listed alive element: meta.json read at load")
        << kListedAlive << meta << true << 1.5 << QRect(5, 6, 7, 8) << x1 << x1 << QByteArray();
    QTest::newRow("listed element with a bad ratio")
        << QByteArray(R"({"alive":false,"dpr":-3,"id":"AAAAAA","kind":"snip","selectionPhys":[1,2,3],"time":"x"})")
        << QByteArray() << false << 1.0 << QRect() << QJsonObject() << QJsonObject() << QByteArray();
}

void HistoryIndexTest::bothFormsLoad()
{
    QFETCH(QByteArray, element);
    QFETCH(QByteArray, meta);
    QFETCH(bool, alive);
    QFETCH(double, dpr);
    QFETCH(QRect, selection);
    QFETCH(QJsonObject, listedState);
    QFETCH(QJsonObject, state);
    QFETCH(QByteArray, indexAfter);

    writeEntryFolder(root_ + "/AAAAAA", meta);
    writeIndexText(element);
    const QByteArray indexBefore = readFile(root_ + "/index.json");
    auto store = loadStore();

    QList<HistoryEntry> listed = store->entries(HistoryEntry::Snip) + store->entries(HistoryEntry::Paste);
    QCOMPARE(listed.size(), 1);
    const HistoryEntry& e = listed.first();
    QCOMPARE(e.id, QStringLiteral("AAAAAA"));
    QCOMPARE(e.alive, alive);
    QCOMPARE(e.dpr, dpr);
    QCOMPARE(e.selectionPhys, selection);
    QCOMPARE(e.imagePath, root_ + "/AAAAAA/image.png");
    QCOMPARE(e.state, listedState);
    QCOMPARE(store->entry("AAAAAA")->state, state);

    store.reset();
    const QByteArray expected = indexAfter.isEmpty() ? indexBefore : R"({"entries":[)" + indexAfter + R"(],"version":1})";
    QCOMPARE(readFile(root_ + "/index.json"), expected);
    // meta.json is never rewritten by a load.
    QCOMPARE(readFile(root_ + "/AAAAAA/meta.json"), meta);
}

// A change writes meta.json whole from memory: the state of an entry loaded
// from a listed index must be read first, or the change would erase it.
void HistoryIndexTest::changesKeepTheStateNotReadAtLoad_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("alive");
    QTest::addColumn<QJsonObject>("state");
    const QJsonObject stored{{"annotations", QJsonArray{1, 2}}, {"scale", 0.5}};
    QTest::newRow("pinned again") << "alive" << true << stored;
    QTest::newRow("same state set") << "same state" << false << stored;
    QTest::newRow("new state set") << "new state" << false << QJsonObject{{"scale", 2}};
}

void HistoryIndexTest::changesKeepTheStateNotReadAtLoad()
{
    QFETCH(QString, change);
    QFETCH(bool, alive);
    QFETCH(QJsonObject, state);
    const QByteArray meta = R"({"alive":false,"dpr":2,"id":"AAAAAA","kind":"paste","selectionPhys":[1,2,3,4],)"
                            R"("state":{"annotations":[1,2],"scale":0.5},"time":"2026-03-14T08:00:00.000Z"})";
    writeEntryFolder(root_ + "/AAAAAA", meta);
    writeIndexText(kListed);
    auto store = loadStore();
    if (change == "alive")
        store->setAlive("AAAAAA", true);
    else if (change == "same state")
        store->setState("AAAAAA", QJsonObject{{"annotations", QJsonArray{1, 2}}, {"scale", 0.5}});
    else
        store->setState("AAAAAA", state);
    store.reset();

    const QJsonObject written = QJsonDocument::fromJson(readFile(root_ + "/AAAAAA/meta.json")).object();
    QCOMPARE(written.value("state").toObject(), state);
    QCOMPARE(written.value("alive").toBool(), alive);
    QCOMPARE(written.value("dpr").toDouble(), 2.0);
    // The index lists the alive flag as well.
    const QJsonArray index = QJsonDocument::fromJson(readFile(root_ + "/index.json")).object().value("entries").toArray();
    QCOMPARE(index.at(0).toObject().value("alive").toBool(), alive);
    if (change == "same state")
        QCOMPARE(readFile(root_ + "/AAAAAA/meta.json"), meta);
}

void HistoryIndexTest::entryWithoutImageIsDroppedAndItsFolderRemoved_data()
{
    QTest::addColumn<bool>("listed");
    QTest::newRow("older index") << false;
    QTest::newRow("listed index") << true;
}

void HistoryIndexTest::entryWithoutImageIsDroppedAndItsFolderRemoved()
{
    QFETCH(bool, listed);
    const auto element = [listed](const char* id) {
        QJsonObject o = indexItem(QLatin1String(id));
        if (listed) {
            o.insert("alive", false);
            o.insert("dpr", 1);
            o.insert("selectionPhys", QJsonArray{0, 0, 0, 0});
        }
        return o;
    };
    writeEntryFolder(root_ + "/AAAAAA");
    QDir().mkpath(root_ + "/BBBBBB");
    writeFile(root_ + "/BBBBBB/meta.json", R"({"kind":"snip"})");
    writeEntryFolder(root_ + "/CCCCCC");
    // Equal times: the index order decides, through the sequence numbers.
    writeIndex(root_, {element("CCCCCC"), element("BBBBBB"), element("AAAAAA")});

    MessageCapture capture;
    auto store = loadStore();
    QCOMPARE(listedIds(*store), (QStringList{"CCCCCC", "AAAAAA"}));
    QCOMPARE(capture.lines().filter("dropping entry").size(), 1);
    QVERIFY(capture.contains("dropping entry BBBBBB: image missing"));
    QVERIFY(capture.contains(QStringLiteral("loaded 2 entries from %1").arg(root_)));
    QVERIFY(capture.contains("removed entry folder BBBBBB: no readable picture"));
    QVERIFY(!QFileInfo::exists(root_ + "/BBBBBB"));
}

QTEST_GUILESS_MAIN(HistoryIndexTest)
#include "test_history_index.moc"
