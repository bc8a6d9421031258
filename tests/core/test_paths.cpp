/*
 * Checks where the program keeps its data and who may read it: the data folder and its override,
 * its creation with owner-only permissions, the lock that admits one instance, and the migration
 * of a configuration left in the program folder. Most slots build a small tree in a temporary
 * folder, call the kv functions and inspect the result on disk. The override is process-wide
 * state, so a slot that sets it ends by setting an empty one, which brings back the default. The
 * migration slots need no override because they pass both folders themselves.
 */
#include "core/Config.h"
#include "core/HistoryEntry.h"
#include "core/HistoryManager.h"
#include "core/Log.h"
#include "core/Paths.h"

#include "FullDisk.h"
#include "SyntheticImages.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using kv::test::readFile;
using kv::test::writeFile;

namespace {

// Returns the permission bits together with setuid, setgid and sticky. A file that cannot be
// examined gives 0, so comparing with 0600 or 0700 also fails when the file is missing.
unsigned modeOf(const QString& path)
{
    // The keyword struct is required, since stat names both the type and the function called
    // below.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// A configuration left in a program folder: config.ini, a history entry
// and a crash report, written as any program writes them (0644).
void leaveConfiguration(const QString& program, const QByteArray& picture = "png")
{
    writeFile(program + QStringLiteral("/config.ini"), "[General]\ntheme=light\n");
    writeFile(program + QStringLiteral("/history/index.json"), "[]");
    // The picture is a parameter so that the full-disk slot can pass one too large for the room it
    // leaves.
    writeFile(program + QStringLiteral("/history/abc123/image.png"), picture);
    writeFile(program + QStringLiteral("/crashes/report.txt"), "crash");
}

} // namespace

class PathsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void overrideMovesEveryDataPath()
    {
        QTemporaryDir dir;
        // Read before the override is set, to show below that it does not move them: translations
        // and sounds belong to the program's folder, not to the user's data.
        const QString lang = kv::langDir();
        const QString sound = kv::soundDir();
        kv::setDataDirOverride(dir.path());
        QCOMPARE(kv::dataDir(), dir.path());
        for (const QString& p : {kv::configFilePath(), kv::historyDir(), kv::crashesDir(), kv::logDir(), kv::logFilePath()})
            QVERIFY2(p.startsWith(dir.path()), qPrintable(p));
        QCOMPARE(kv::logFilePath(), dir.path() + QStringLiteral("/kvlog.txt"));
        QCOMPARE(kv::langDir(), lang);
        QCOMPARE(kv::soundDir(), sound);
        QCOMPARE(kv::langDir(), kv::appDir() + QStringLiteral("/lang"));

        QVERIFY(kv::ensureDataDirs());
        QVERIFY(QFileInfo(kv::historyDir()).isDir());
        QVERIFY(QFileInfo(kv::crashesDir()).isDir());
        kv::setDataDirOverride(QString());
    }

    void ensureDataDirsTriesEveryFolder()
    {
        QTemporaryDir dir;
        // A plain file takes the name of the history folder, so that folder cannot be made. The
        // result must be false, yet the crashes folder must still be created.
        writeFile(dir.filePath(QStringLiteral("history")), "a file where the folder belongs");
        kv::setDataDirOverride(dir.path());
        QVERIFY(!kv::ensureDataDirs());
        QVERIFY(QFileInfo(kv::crashesDir()).isDir()); // created after the failed one
        kv::setDataDirOverride(QString());
    }

    // Screenshots, the log and the settings: nobody else may list or read them.
    void dataFoldersAreTheUsersAlone()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        // Qt's flags use one hex digit each for owner, user, group and others, so this is mode
        // 0755 on disk. The folder already exists, so ensureDataDirs has to tighten it; creating
        // new folders privately would not be enough.
        QFile::setPermissions(data, QFile::Permissions(0x7755)); // left by an earlier version
        kv::setDataDirOverride(data);
        QVERIFY(kv::ensureDataDirs());
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        for (const QString& folder : {kv::dataDir(), kv::historyDir(), kv::crashesDir()}) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
            // Compared with all twelve mode bits, so a leftover setgid or sticky bit fails as
            // well. The message prints the mode in octal.
            QVERIFY2((st.st_mode & 07777) == 0700, qPrintable(QStringLiteral("%1: %2").arg(folder).arg(st.st_mode & 07777, 0, 8)));
            QCOMPARE(QFileInfo(folder).permissions() & ownerOnly, ownerOnly);
        }
        // And the files the program writes there.
        {
            // The scope ends the Config before the mode of its file is read below.
            kv::Config config(kv::configFilePath());
            config.setValue("theme", QStringLiteral("light"));
        }
        kv::openLogFile(kv::logFilePath(), 0, 0);
        kv::logInfo("test", QStringLiteral("a line"));
        kv::closeLogFile();
        QVERIFY(kv::writeJsonFile(kv::historyDir() + QStringLiteral("/index.json"), QJsonDocument(QJsonObject())));
        // Held until the slot returns, so the lock is still taken when the loop below examines
        // korvane.lock.
        const kv::DataDirLock lock = kv::lockDataDir();
        QVERIFY(lock.lock);
        // An entry's folder and files, made under the usual umask; the
        // store's end waits for its disk work.
        QString entry;
        {
            kv::HistoryManager store(kv::historyDir(), nullptr);
            // add() returns the id of the new entry and entryDir() turns it into the folder, which
            // is kept for the checks after the store is gone.
            entry = store.entryDir(store.add(QImage(4, 4, QImage::Format_RGB32), kv::HistoryEntry::Snip, {}, QRect()));
        }
        struct stat folderStat {};
        QCOMPARE(::stat(QFile::encodeName(entry).constData(), &folderStat), 0);
        QCOMPARE(folderStat.st_mode & 07777, 0700u);
        // One file from each writer used above: the settings, the log, the JSON helper, the lock
        // and the history store. Each has to set 0600 itself, as the usual umask would leave 0644.
        for (const QString& file : {kv::configFilePath(), kv::logFilePath(), kv::historyDir() + QStringLiteral("/index.json"),
                                    kv::dataDir() + QStringLiteral("/korvane.lock"), entry + QStringLiteral("/image.png"),
                                    entry + QStringLiteral("/meta.json")}) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
            QVERIFY2((st.st_mode & 0777) == 0600, qPrintable(QStringLiteral("%1: %2").arg(file).arg(st.st_mode & 0777, 0, 8)));
        }
        kv::setDataDirOverride(QString());
    }

    void dataDirProblemNamesTheReason_data()
    {
        QTest::addColumn<QString>("below"); // the data folder, below a fresh temporary folder
        QTest::addColumn<QString>("problem");
        QTest::newRow("writable") << "data" << "";
        // A folder cannot be made below a plain file, which the system reports as ENOTDIR. The
        // expected text comes from strerror itself, so the check does not depend on the wording or
        // language of the platform.
        QTest::newRow("below a file") << "file/data" << QString::fromLocal8Bit(std::strerror(ENOTDIR));
    }
    void dataDirProblemNamesTheReason()
    {
        QFETCH(QString, below);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("file")), "not a folder");
        kv::setDataDirOverride(dir.filePath(below));
        // This call comes first because it tries to make the folder; dataDirProblem then has to
        // give the matching reason. An empty reason and a true result go together.
        QCOMPARE(kv::ensureDataDirs(), problem.isEmpty());
        QCOMPARE(kv::dataDirProblem(), problem);
        kv::setDataDirOverride(QString());
    }

    void folderProblemBeforeAnythingIsMade_data()
    {
        QTest::addColumn<QString>("folder"); // below a fresh temporary folder
        QTest::addColumn<QString>("problem");
        const QString notDir = QString::fromLocal8Bit(std::strerror(ENOTDIR));
        // An empty name stands for the temporary folder itself.
        QTest::newRow("exists") << "" << "";
        // Neither a nor a/b exists, so the answer has to come from the nearest folder above that
        // does. That one is writable, hence no problem.
        QTest::newRow("two levels still to make") << "a/b" << "";
        QTest::newRow("a file") << "file" << notDir;
        // The file is two levels up: the search must not stop at the missing Korvane folder and
        // report nothing.
        QTest::newRow("below a file") << "file/Korvane/x" << notDir;
    }
    void folderProblemBeforeAnythingIsMade()
    {
        QFETCH(QString, folder);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("file")), "not a folder");
        // Listing the top level is enough: making a/b would first make a, which would show up
        // here.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(kv::folderProblem(dir.filePath(folder)), problem);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // The data folder is taken by one instance at a time.
    void dataDirLockIsExclusive()
    {
        QTemporaryDir dir;
        kv::setDataDirOverride(dir.path());
        kv::DataDirLock first = kv::lockDataDir();
        QVERIFY(first.lock);
        QVERIFY(!first.heldElsewhere);
        // The second attempt comes from the same process and is still refused, so the lock does
        // not nest. It names this process as the holder.
        kv::DataDirLock second = kv::lockDataDir();
        QVERIFY(!second.lock);
        QVERIFY(second.heldElsewhere);
        QCOMPARE(second.holderPid, qint64(QCoreApplication::applicationPid()));
        // Gives the folder back. The lock taken on the next line is a temporary and is released at
        // the end of that statement.
        first.lock.reset();
        QVERIFY(kv::lockDataDir().lock);
        kv::setDataDirOverride(QString());
    }

    void defaultDataDirIsNamedAfterTheApplication()
    {
        // Holds only while no override is set, so it relies on the slots before it having cleared
        // theirs.
        QCOMPARE(kv::dataDir(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                    QLatin1Char('/') + QCoreApplication::applicationName());
    }

    void copyNeverOverwrites()
    {
        QTemporaryDir src, dst;
        // Of the five files written here and the two links below, a/b/one.txt alone is copied:
        // two.txt exists in the target, .hidden/ and .four.txt are hidden, and links are passed
        // over. That gives the count of 1.
        writeFile(src.filePath(QStringLiteral("a/b/one.txt")), "new");
        writeFile(src.filePath(QStringLiteral("two.txt")), "new");
        writeFile(dst.filePath(QStringLiteral("two.txt")), "old");
        writeFile(src.filePath(QStringLiteral(".hidden/three.txt")), "hidden");
        writeFile(src.filePath(QStringLiteral(".four.txt")), "hidden");
        // Links are skipped: a loop would copy the tree into itself.
        QVERIFY(QFile::link(src.path(), src.filePath(QStringLiteral("a/loop"))));
        QVERIFY(QFile::link(src.filePath(QStringLiteral("two.txt")), src.filePath(QStringLiteral("linked.txt"))));
        QCOMPARE(kv::copyDirRecursive(src.path(), dst.path()).copied, 1);
        QVERIFY(!QFileInfo::exists(dst.filePath(QStringLiteral("a/loop"))));
        QVERIFY(!QFileInfo::exists(dst.filePath(QStringLiteral("linked.txt"))));
        QVERIFY(!QFile::exists(dst.filePath(QStringLiteral(".hidden"))));
        QVERIFY(!QFile::exists(dst.filePath(QStringLiteral(".four.txt"))));
        QCOMPARE(readFile(dst.filePath(QStringLiteral("a/b/one.txt"))), QByteArray("new"));
        QCOMPARE(readFile(dst.filePath(QStringLiteral("two.txt"))), QByteArray("old"));
        // Nothing left to copy the second time.
        QCOMPARE(kv::copyDirRecursive(src.path(), dst.path()).copied, 0);
        // A source that does not exist copies nothing and is not an error to the caller.
        QCOMPARE(kv::copyDirRecursive(src.filePath(QStringLiteral("missing")), dst.path()).copied, 0);
    }

    void migration_data()
    {
        QTest::addColumn<bool>("configInProgram");
        QTest::addColumn<bool>("configInData");
        QTest::addColumn<bool>("trees");
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<bool>("expected");
        QTest::newRow("config only in the program folder") << true << false << true << false << true;
        // A config.ini in the data folder means it is already in use, so the trees are left alone
        // as well.
        QTest::newRow("config in both: nothing copied") << true << true << true << false << false;
        QTest::newRow("no config: trees alone never migrate") << false << false << true << false << false;
        QTest::newRow("no trees: the config alone") << true << false << false << false << true;
        QTest::newRow("data folder is the program folder") << true << false << true << true << false;
    }
    void migration()
    {
        QFETCH(bool, configInProgram);
        QFETCH(bool, configInData);
        QFETCH(bool, trees);
        QFETCH(bool, sameFolder);
        QFETCH(bool, expected);
        QTemporaryDir root;
        const QString program = root.filePath(QStringLiteral("program"));
        const QString data = sameFolder ? program : root.filePath(QStringLiteral("data"));
        QDir().mkpath(program);
        // This writes config.ini along with the trees, so the row without a configuration removes
        // it again below.
        if (trees)
            leaveConfiguration(program);
        else if (configInProgram)
            writeFile(program + QStringLiteral("/config.ini"), "[General]\ntheme=light\n");
        if (trees && !configInProgram)
            QFile::remove(program + QStringLiteral("/config.ini"));
        if (configInData && !sameFolder)
            writeFile(data + QStringLiteral("/config.ini"), "[General]\ntheme=dark\n");
        if (trees) {
            // An entry already present under the same name as one in the program folder: the
            // migration has to fill in the missing files around it and leave this picture as it
            // is.
            if (!sameFolder)
                writeFile(data + QStringLiteral("/history/abc123/image.png"), "kept");
        }

        QCOMPARE(kv::migrateConfiguration(program, data), expected);

        // Source and target are one folder here, so the result is all there is to check; the
        // comparisons below assume two.
        if (sameFolder)
            return;
        if (expected) {
            QCOMPARE(readFile(data + QStringLiteral("/config.ini")), QByteArray("[General]\ntheme=light\n"));
            if (trees) {
                QCOMPARE(readFile(data + QStringLiteral("/history/index.json")), QByteArray("[]"));
                QCOMPARE(readFile(data + QStringLiteral("/history/abc123/image.png")), QByteArray("kept"));
                QCOMPARE(readFile(data + QStringLiteral("/crashes/report.txt")), QByteArray("crash"));
            }
            // The copies are the user's alone, as everything the program makes.
            for (const char* file : {"config.ini", "history/index.json", "crashes/report.txt"})
                if (QFileInfo::exists(data + QLatin1Char('/') + QLatin1String(file)))
                    QCOMPARE(modeOf(data + QLatin1Char('/') + QLatin1String(file)), 0600u);
            if (trees) // (history/ was there already)
                QCOMPARE(modeOf(data + QStringLiteral("/crashes")), 0700u);
        } else {
            // index.json is the telltale, since this slot puts it in the program folder only; the
            // picture in the data folder was there from the start.
            QVERIFY(!QFile::exists(data + QStringLiteral("/history/index.json")));
            if (configInData)
                QCOMPARE(readFile(data + QStringLiteral("/config.ini")), QByteArray("[General]\ntheme=dark\n"));
        }
        // The program folder is never changed.
        if (configInProgram)
            QVERIFY(QFile::exists(program + QStringLiteral("/config.ini")));
    }

    // The data folder's disk has room for config.ini but not for a picture
    // of the history: nothing is taken as moved, no copy is left cut short,
    // and once there is room the next start moves everything.
    void migrationCutShortByAFullDiskIsTakenUpAgain()
    {
        QTemporaryDir root;
        const QString program = root.filePath(QStringLiteral("program"));
        const QString data = root.filePath(QStringLiteral("data"));
        QByteArray picture;
        QBuffer buffer(&picture);
        // The picture must take more than the 16 KiB handed back below, or the copy would succeed.
        // Noise hardly compresses, so the PNG stays large.
        QVERIFY(buffer.open(QIODevice::WriteOnly) && kv::test::noisePicture(300, 300).save(&buffer, "PNG"));
        leaveConfiguration(program, picture);
        kv::test::FullDisk disk(data, 1024);
        // Where such a disk cannot be set up, the slot is skipped with the reason, not failed.
        if (!disk.problem().isEmpty())
            QSKIP(qPrintable(disk.problem()));
        disk.fill();
        // Enough for the 22 bytes of config.ini but not for the picture, so the migration fails
        // partway through the history.
        disk.giveBack(16 * 1024);

        kv::test::MessageCapture capture;
        QVERIFY(!kv::migrateConfiguration(program, data));
        // This absence is what allows the second attempt: a config.ini in the data folder makes
        // migrateConfiguration return false, so a copy left behind now would strand the history
        // for good.
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/config.ini")));
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/history/abc123/image.png")));
        QCOMPARE(capture.lines().filter(QStringLiteral("the next start tries again")).size(), 1);

        disk.space();
        QVERIFY(kv::migrateConfiguration(program, data));
        // Compared byte for byte with the source, since existing files are never overwritten and a
        // shortened copy from the first attempt would have stayed.
        QCOMPARE(readFile(data + QStringLiteral("/history/abc123/image.png")), picture);
        QCOMPARE(readFile(data + QStringLiteral("/config.ini")), QByteArray("[General]\ntheme=light\n"));
    }
};

// The guiless variant creates a QCoreApplication, so no display is needed; QImage works without a
// GUI application.
QTEST_GUILESS_MAIN(PathsTest)
#include "test_paths.moc"
