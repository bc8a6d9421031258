/*
 * Checks a history of rectangles that keeps the newest first, hands them out through a cursor and
 * stores them as JSON in snip/last.json below a given folder. The data-driven tests feed file
 * contents or a series of adds and read the list back with drain(); the others cover cursor steps,
 * the exact bytes and modes on disk, and saves that fail. One temporary folder serves the whole
 * run and is emptied before each test, so no row sees the files of another.
 */
#include "snip/SelectionHistory.h"

#include "core/StoreWriter.h"

#include "FullDisk.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>


using namespace kv;
using kv::test::MessageCapture;

using Rects = QList<QRect>;

using kv::test::readFile;
using kv::test::writeFile;

namespace {

// Every rectangle from the newest on, as older() hands them out.
Rects drain(SelectionHistory& h)
{
    Rects out;
    // A null rectangle marks the end of the list. The cursor then rests on the oldest entry, so a
    // second drain() straight after would come back empty.
    for (QRect r = h.older(); !r.isNull(); r = h.older())
        out << r;
    return out;
}

QStringList snipperLines(const MessageCapture& c)
{
    QStringList out;
    for (const QString& line : c.lines()) {
        // Messages from elsewhere must not count, since the callers compare the exact number of
        // lines.
        if (line.contains(QLatin1String("snipper")))
            out << line;
    }
    return out;
}

} // namespace

class SelectionHistoryTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString file() const { return dir_.path() + QStringLiteral("/snip/last.json"); }

private Q_SLOTS:
    void init();

    void load_data();
    void load();
    void add_data();
    void add();
    void cursorStepsBothWays();
    void saveWritesCompactAndLoadsBack();
    void corruptFileIsReplacedByTheNextSave();
    void blockedSaveWarnsAndKeepsWhatIsThere();
    void savedFileIsPrivateAndNoLinkIsFollowed();
    void fullDiskKeepsTheOldFileAndTellsTheStore();
};

void SelectionHistoryTest::init()
{
    // Qt Test calls init() before every data row too. removeRecursively() deletes the folder
    // itself along with its contents, hence the mkpath() after it.
    QDir(dir_.path()).removeRecursively();
    QDir().mkpath(dir_.path());
}

void SelectionHistoryTest::load_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<int>("capacity");
    QTest::addColumn<Rects>("expected");
    QTest::addColumn<QString>("warning"); // empty: nothing logged

    QTest::newRow("no file") << QByteArray() << 10 << Rects{} << QString();
    // Three numbers, five numbers, a string and a rectangle of width 0 are each skipped without a
    // warning; only damage to the whole document logs one.
    QTest::newRow("bad entries skipped, order kept")
        << QByteArray(R"({"selections":[[1,2,3],[1,2,3,4,5],"x",[0,0,0,5],[10,20,30,40],[1,1,2,2]]})") << 10
        << Rects{{10, 20, 30, 40}, {1, 1, 2, 2}} << QString();
    QTest::newRow("only the first capacity load")
        << QByteArray(R"({"selections":[[1,1,1,1],[2,2,2,2],[3,3,3,3]]})") << 2 << Rects{{1, 1, 1, 1}, {2, 2, 2, 2}}
        << QString();
    QTest::newRow("duplicates dropped, any formatting")
        << QByteArray("{ \"selections\" : [ [5,5,5,5],\n [6,6,6,6], [5,5,5,5] ] }\n") << 10
        << Rects{{5, 5, 5, 5}, {6, 6, 6, 6}} << QString();
    QTest::newRow("a duplicate takes no place of the capacity")
        << QByteArray(R"({"selections":[[1,1,1,1],[1,1,1,1],[2,2,2,2]]})") << 2 << Rects{{1, 1, 1, 1}, {2, 2, 2, 2}}
        << QString();
    // Duplicates are found after clamping: 40000 and 99999 both become 32767 and so equal the
    // second entry.
    QTest::newRow("entries that clamp to one rectangle load once")
        << QByteArray(R"({"selections":[[40000,0,9,9],[32767,0,9,9],[99999,0,9,9]]})") << 10 << Rects{{32767, 0, 9, 9}}
        << QString();
    // Positions are held to -32768..32767 and sizes to 65535, each number by itself: x 32767 with
    // width 2000 stays, though the sum goes past the limit.
    QTest::newRow("huge coordinates are clamped")
        << QByteArray(R"({"selections":[[2147483000,0,2000,10],[-9e20,-40000,1e12,3]]})") << 10
        << Rects{{32767, 0, 2000, 10}, {-32768, -32768, 65535, 3}} << QString();
    // Only x is lost in the first entry, so it still has an area and loads as 0,2,3,4. The second,
    // with a string for its width, does not load.
    QTest::newRow("a fraction reads as 0") << QByteArray(R"({"selections":[[1.5,2,3,4],[1,2,"3",4]]})") << 10
                                           << Rects{{0, 2, 3, 4}} << QString();
    QTest::newRow("no selections member") << QByteArray(R"({"other":1})") << 10 << Rects{} << QString();
    QTest::newRow("not JSON") << QByteArray("{\"selections\":[[1,2,3,4]") << 10 << Rects{} << QString("invalid %1: ");
    QTest::newRow("top-level array") << QByteArray("[[1,2,3,4]]") << 10 << Rects{} << QString("invalid %1: ");
    // The length is given because the content starts with a zero byte, where a plain C string
    // would end.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe garbage", 12) << 10 << Rects{}
                                    << QString("invalid %1: ");
}

void SelectionHistoryTest::load()
{
    QFETCH(QByteArray, content);
    QFETCH(int, capacity);
    QFETCH(Rects, expected);
    QFETCH(QString, warning);

    // Null, not merely empty, content means that no file is written, which leaves the path missing
    // for the "no file" row.
    if (!content.isNull())
        writeFile(file(), content);
    SelectionHistory h(dir_.path(), capacity);
    h.add(QRect(7, 7, 7, 7)); // load replaces what was there
    // Capturing starts after add(), so the lines checked below come from load() and drain() alone.
    MessageCapture capture;
    h.load();
    QCOMPARE(drain(h), expected);
    const QStringList lines = snipperLines(capture);
    if (warning.isEmpty()) {
        QCOMPARE(lines, QStringList());
    } else {
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(warning.arg(file())), qPrintable(lines.first()));
    }
}

void SelectionHistoryTest::add_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<Rects>("added"); // in order, oldest first
    QTest::addColumn<Rects>("expected");

    const QRect r1(1, 1, 10, 10), r2(2, 2, 10, 10), r3(3, 3, 10, 10);
    // Before the last add the list is r1, r2, r3. Adding r3 again moves it to the front instead of
    // storing it twice, giving r3, r1, r2.
    QTest::newRow("equal to the third moves to the front") << 10 << Rects{r3, r2, r1, r3} << Rects{r3, r1, r2};
    Rects eleven, lastTen;
    for (int i = 0; i < 11; ++i)
        eleven << QRect(i, 0, 5, 5);
    // Counts down from 10 to 1 because the newest comes out first; the rectangle at x 0, added
    // first, is the one pushed out.
    for (int i = 10; i > 0; --i)
        lastTen << QRect(i, 0, 5, 5);
    QTest::newRow("the eleventh drops the oldest") << 10 << eleven << lastTen;
    QTest::newRow("capacity 0 keeps one") << 0 << Rects{r1, r2} << Rects{r2};
    QTest::newRow("capacity 1 keeps one") << 1 << Rects{r1, r2} << Rects{r2};
    QTest::newRow("capacity 2") << 2 << Rects{r1, r2, r3} << Rects{r3, r2};
    QTest::newRow("empty rectangles change nothing") << 10 << Rects{r1, QRect(5, 5, 0, 4), QRect(), QRect(1, 1, -3, 2)}
                                                     << Rects{r1};
}

void SelectionHistoryTest::add()
{
    QFETCH(int, capacity);
    QFETCH(Rects, added);
    QFETCH(Rects, expected);

    SelectionHistory h(dir_.path(), capacity);
    for (const QRect& r : added)
        h.add(r);
    QCOMPARE(drain(h), expected);
}

void SelectionHistoryTest::cursorStepsBothWays()
{
    const QRect r1(1, 1, 10, 10), r2(2, 2, 10, 10), r3(3, 3, 10, 10);
    SelectionHistory h(dir_.path(), 10);
    QCOMPARE(h.older(), QRect());
    QCOMPARE(h.newer(), QRect());
    h.add(r3);
    h.add(r2);
    h.add(r1);

    // A braced list evaluates its calls from left to right, which this walk relies on. Stepping
    // past the oldest leaves the cursor on r3, so newer() gives r2; stepping past the newest puts
    // it in front of r1, so older() gives r1 again.
    const Rects walk{h.older(), h.older(), h.older(), h.older(), h.newer(), h.newer(), h.newer(), h.older()};
    QCOMPARE(walk, (Rects{r1, r2, r3, QRect(), r2, r1, QRect(), r1}));

    // Moves the cursor on to r2 first, so that the check below shows add() sending it back to the
    // front.
    h.older();
    const QRect r4(4, 4, 10, 10);
    h.add(r4);
    QCOMPARE(h.older(), r4);
}

void SelectionHistoryTest::saveWritesCompactAndLoadsBack()
{
    SelectionHistory h(dir_.path(), 10);
    h.add(QRect(0, 0, 1920, 1080));
    h.add(QRect(-120, 80, 640, 480));
    MessageCapture capture;
    h.save();
    // Compares whole bytes: no spaces, newest first, and a negative x kept as it is. The snip
    // folder did not exist before, so save() has to create it.
    QCOMPARE(readFile(file()), QByteArray(R"({"selections":[[-120,80,640,480],[0,0,1920,1080]]})"));
    QCOMPARE(snipperLines(capture), QStringList());

    SelectionHistory again(dir_.path(), 10);
    again.load();
    QCOMPARE(drain(again), (Rects{{-120, 80, 640, 480}, {0, 0, 1920, 1080}}));
}

void SelectionHistoryTest::corruptFileIsReplacedByTheNextSave()
{
    writeFile(file(), "\x7f\x45\x4c\x46 not json at all");
    SelectionHistory writer(dir_.path(), 10);
    writer.load();
    writer.add(QRect(1, 2, 3, 4));
    writer.save();

    SelectionHistory reader(dir_.path(), 10);
    // Created after the writer has loaded the broken file, so that warning is not counted and the
    // reader's own load must be silent.
    MessageCapture capture;
    reader.load();
    QCOMPARE(drain(reader), Rects{QRect(1, 2, 3, 4)});
    QCOMPARE(snipperLines(capture), QStringList());
}

void SelectionHistoryTest::blockedSaveWarnsAndKeepsWhatIsThere()
{
    // A regular file where the folder should be: the save-file cannot open
    // (this also works as root, where permissions would not stop it).
    writeFile(dir_.path() + QStringLiteral("/snip"), "in the way");
    SelectionHistory h(dir_.path(), 10);
    h.add(QRect(1, 2, 3, 4));
    MessageCapture capture;
    h.save();
    const QStringList lines = snipperLines(capture);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("cannot write %1").arg(file())), qPrintable(lines.first()));
    QCOMPARE(readFile(dir_.path() + QStringLiteral("/snip")), QByteArray("in the way"));
    QCOMPARE(h.older(), QRect(1, 2, 3, 4)); // the list in memory is intact
}

void SelectionHistoryTest::savedFileIsPrivateAndNoLinkIsFollowed()
{
    const QString outside = dir_.path() + QStringLiteral("/outside.json");
    writeFile(outside, "someone else's");
    QVERIFY(QDir().mkpath(dir_.path() + QStringLiteral("/snip")));
    // Qt's permission flags use one hex digit each for owner, user, group and other, so this is
    // mode 0755 on disk.
    QFile::setPermissions(dir_.path() + QStringLiteral("/snip"), QFile::Permissions(0x7755)); // an older version's
    QVERIFY(QFile::link(outside, file()));
    SelectionHistory h(dir_.path(), 10);
    h.add(QRect(1, 2, 3, 4));
    h.save();
    // The link sits at the save path itself. Writing through it would change the outside file, so
    // save() has to put a new regular file in its place.
    QCOMPARE(readFile(outside), QByteArray("someone else's"));
    QVERIFY(!QFileInfo(file()).isSymLink());
    QCOMPARE(kv::test::fileMode(file()), 0600u);

    // With the folder gone, save() must create it again, and only then is its mode checked. The
    // list has not changed since the last save, yet it is written anew.
    QVERIFY(QDir(dir_.path() + QStringLiteral("/snip")).removeRecursively());
    h.save();
    QCOMPARE(kv::test::fileMode(dir_.path() + QStringLiteral("/snip")), 0700u);
}

void SelectionHistoryTest::fullDiskKeepsTheOldFileAndTellsTheStore()
{
    kv::test::FullDisk disk(dir_.path() + QStringLiteral("/disk"));
    if (!disk.problem().isEmpty())
        QSKIP(qPrintable(disk.problem()));
    // Declared before the history, which holds a pointer to it, so that it is destroyed after it.
    StoreWriter writer(disk.folder(), "history");
    QSignalSpy failed(&writer, &StoreWriter::writeFailed);
    SelectionHistory h(disk.folder(), 10, &writer);
    h.add(QRect(1, 2, 3, 4));
    h.save();
    // The first save succeeds and gives the content that the failed one must leave untouched.
    const QByteArray before = readFile(disk.folder() + QStringLiteral("/snip/last.json"));
    disk.fill();
    h.add(QRect(5, 6, 7, 8));
    h.save();
    QCOMPARE(readFile(disk.folder() + QStringLiteral("/snip/last.json")), before);
    QCOMPARE(failed.size(), 1);
    disk.space();
    // Nothing is added again: the rectangle from the failed save is still in memory and reaches
    // the disk with this call.
    h.save();
    SelectionHistory reader(disk.folder(), 10);
    reader.load();
    QCOMPARE(drain(reader), (Rects{{5, 6, 7, 8}, {1, 2, 3, 4}}));
}

QTEST_GUILESS_MAIN(SelectionHistoryTest)
#include "test_selectionhistory.moc"
