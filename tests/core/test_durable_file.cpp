// The one writer of stored files: a full disk, a planted link or a strict
// umask never costs the old file, and failures are told once per spell.

#include "core/DurableFile.h"
#include "core/HistoryEntry.h"
#include "core/StoreWriter.h"

#include "FullDisk.h"
#include "SyntheticImages.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>

using namespace kv;
using kv::test::FullDisk;
using kv::test::MessageCapture;
using kv::test::readFile;
using kv::test::writeFile;

namespace {

// The ways the store writes a file: JSON (index, meta, last.json), a
// picture, and plain bytes.
using Write = std::function<bool(StoreWriter&, const QString&)>;

// Even the shortest entry takes 10 bytes with its quotes and comma, so the 4000 entries come to at
// least 40 kB, too much to fit into a few spare bytes on a full disk.
Write writeJson()
{
    return [](StoreWriter& w, const QString& path) {
        QJsonArray big;
        for (int i = 0; i < 4000; ++i)
            big.append(QStringLiteral("entry %1").arg(i));
        return writeJsonFile(path, QJsonDocument(QJsonObject{{QStringLiteral("entries"), big}}), &w);
    };
}

Write writePicture()
{
    return [](StoreWriter& w, const QString& path) { return w.writePng(path, kv::test::noisePicture(300, 200)); };
}

// Calls the writer directly, without the JSON or PNG step in front.
Write writeBytes()
{
    return [](StoreWriter& w, const QString& path) { return w.write(path, QByteArray(200000, 'n')); };
}

} // namespace

// Lets a test data column hold the function. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Write)

class DurableFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test. All tests share dir_, so they work under different names in it.
    void init() { QVERIFY(dir_.isValid()); }

    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<Write>("write");
        QTest::newRow("json") << writeJson();
        QTest::newRow("picture") << writePicture();
        QTest::newRow("bytes") << writeBytes();
    }
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(Write, write);
        FullDisk disk(dir_.filePath(QStringLiteral("disk")));
        // Where the small disk cannot be set up, the test is skipped and not failed.
        if (!disk.problem().isEmpty())
            QSKIP(qPrintable(disk.problem()));
        const QString folder = disk.folder() + QStringLiteral("/history/AAAAAA");
        const QString path = folder + QStringLiteral("/meta.json");
        QVERIFY(makePrivateDir(folder).isEmpty());
        writeFile(path, "old and good");
        // The writer is given the root of the store, and that folder, not the file's path, is what
        // the signal and the recovery message name.
        StoreWriter writer(disk.folder(), "history");
        QSignalSpy failed(&writer, &StoreWriter::writeFailed);
        MessageCapture log;

        // Only now, after the old file is in place: it could not be written to a full disk.
        disk.fill();
        QVERIFY(!write(writer, path));
        QVERIFY(!write(writer, path)); // the same spell: told once
        QCOMPARE(readFile(path), QByteArray("old and good"));
        // Hidden files are listed too, so a leftover temporary file with a leading dot would show
        // up here.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("meta.json")});
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), disk.folder());
        QCOMPARE(failed.at(0).at(1).toString(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
        QCOMPARE(log.lines().filter(QStringLiteral("cannot write ") + path).size(), 1);

        // Space returns: the next write works, and a later failure is told again.
        disk.space();
        // This success ends the spell of failures, which is why the next one raises the count to
        // 2.
        QVERIFY(write(writer, path));
        QVERIFY(readFile(path) != QByteArray("old and good"));
        QVERIFY(log.contains(QStringLiteral("writing to %1 works again").arg(disk.folder())));
        disk.fill();
        QVERIFY(!write(writer, path));
        QCOMPARE(failed.size(), 2);
    }

    // The bytes must be on the disk before the rename: a sync that fails
    // (a disk that cannot take them, EIO from a failing device) fails the
    // write, keeps the old file and leaves no temporary file.
    void failedSyncKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("input/output error") << EIO;
        QTest::newRow("no space") << ENOSPC;
    }
    void failedSyncKeepsTheOldFile()
    {
        QFETCH(int, error);
        const QString path = dir_.filePath(QStringLiteral("synced/index.json"));
        writeFile(path, "old and good");
        // Set up just before the call it is meant for. The later write works without any reset.
        durable_test::failNextSyncs(error);
        // replaceFile() returns the reason as text, and an empty string on success.
        QCOMPARE(replaceFile(path, QByteArray("new")), QString::fromLocal8Bit(std::strerror(error)));
        QCOMPARE(readFile(path), QByteArray("old and good"));
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("index.json")});
        // Only the asked-for sync failed.
        QCOMPARE(replaceFile(path, QByteArray("new")), QString());
        QCOMPARE(readFile(path), QByteArray("new"));
    }

    void linkAtTheTargetIsReplaced_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file") << false;
        QTest::newRow("dangling link") << true;
    }
    void linkAtTheTargetIsReplaced()
    {
        QFETCH(bool, dangling);
        // Each row gets its own folder, named after it, so the second does not meet the files of
        // the first.
        const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString outside = folder + QStringLiteral("/outside.txt");
        // For the dangling row the target is never created, so the link points to nothing.
        if (!dangling)
            writeFile(outside, "someone else's");
        const QString path = folder + QStringLiteral("/index.json");
        QVERIFY(QFile::link(outside, path));
        QVERIFY(replaceFile(path, "ours").isEmpty());
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readFile(path), QByteArray("ours"));
        // The link itself is replaced and not followed. Following it would overwrite the outside
        // file in one row and create it in the other.
        QCOMPARE(QFileInfo::exists(outside), !dangling);
        if (!dangling) {
            QCOMPARE(readFile(outside), QByteArray("someone else's"));
            // Asked before the link is made, so the path is missing here; the call after the link
            // is made meets a symbolic link, which is refused as well.
            QVERIFY(!setOwnModeOnly(path + QStringLiteral(".link"), 0600)); // missing
            QVERIFY(QFile::link(outside, path + QStringLiteral(".link")));
            QVERIFY(!setOwnModeOnly(path + QStringLiteral(".link"), 0600));
        }
    }

    // Whatever the umask and whatever the old file's mode.
    void filesAndFoldersArePrivate()
    {
        // With a umask of 0 nothing is taken off the modes asked for, so private modes must come
        // from the code under test. The umask belongs to the whole process: results are kept in
        // bools and verified only after it is restored, since a failing check returns at once.
        const mode_t old = ::umask(0);
        const QString folder = dir_.filePath(QStringLiteral("a/b"));
        const QString path = folder + QStringLiteral("/last.json");
        const bool made = makePrivateDir(folder).isEmpty();
        writeFile(path, "old");
        // Others may read the old file; its replacement must not inherit that.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        const bool written = replaceFile(path, "new").isEmpty();
        ::umask(old);
        QVERIFY(made && written);
        // The parent made on the way is private too, not only the last folder.
        QCOMPARE(kv::test::fileMode(dir_.filePath(QStringLiteral("a"))), 0700u);
        QCOMPARE(kv::test::fileMode(folder), 0700u);
        QCOMPARE(kv::test::fileMode(path), 0600u);
    }

    void folderThatIsAFileIsAnError()
    {
        // A plain file sits where a folder is needed, so nothing can be created below it.
        writeFile(dir_.filePath(QStringLiteral("taken")), "a file");
        QVERIFY(!makePrivateDir(dir_.filePath(QStringLiteral("taken/sub"))).isEmpty());
        QVERIFY(!replaceFile(dir_.filePath(QStringLiteral("taken/x.json")), "x").isEmpty());
        // A failure with a cause other than a full disk is signalled in the same way.
        StoreWriter writer(dir_.path(), "history");
        QSignalSpy failed(&writer, &StoreWriter::writeFailed);
        QVERIFY(!writeJsonFile(dir_.filePath(QStringLiteral("taken/x.json")), QJsonDocument(QJsonObject()), &writer));
        QCOMPARE(failed.size(), 1);
    }

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(DurableFileTest)
#include "test_durable_file.moc"
