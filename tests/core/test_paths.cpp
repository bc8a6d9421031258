#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class PathsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void overrideMovesEveryDataPath()
    {
        QTemporaryDir dir;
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
        writeFile(dir.filePath(QStringLiteral("history")), "a file where the folder belongs");
        kv::setDataDirOverride(dir.path());
        QVERIFY(!kv::ensureDataDirs());
        QVERIFY(QFileInfo(kv::crashesDir()).isDir()); // created after the failed one
        kv::setDataDirOverride(QString());
    }

    void defaultDataDirIsNamedAfterTheApplication()
    {
        QCOMPARE(kv::dataDir(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                    QLatin1Char('/') + QCoreApplication::applicationName());
    }

    void copyNeverOverwrites()
    {
        QTemporaryDir src, dst;
        writeFile(src.filePath(QStringLiteral("a/b/one.txt")), "new");
        writeFile(src.filePath(QStringLiteral("two.txt")), "new");
        writeFile(dst.filePath(QStringLiteral("two.txt")), "old");
        writeFile(src.filePath(QStringLiteral(".hidden/three.txt")), "hidden");
        writeFile(src.filePath(QStringLiteral(".four.txt")), "hidden");
        QVERIFY(kv::copyDirRecursive(src.path(), dst.path()));
        QVERIFY(!QFile::exists(dst.filePath(QStringLiteral(".hidden"))));
        QVERIFY(!QFile::exists(dst.filePath(QStringLiteral(".four.txt"))));
        QCOMPARE(readFile(dst.filePath(QStringLiteral("a/b/one.txt"))), QByteArray("new"));
        QCOMPARE(readFile(dst.filePath(QStringLiteral("two.txt"))), QByteArray("old"));
        // Nothing left to copy the second time.
        QVERIFY(!kv::copyDirRecursive(src.path(), dst.path()));
        QVERIFY(!kv::copyDirRecursive(src.filePath(QStringLiteral("missing")), dst.path()));
    }

    void migration_data()
    {
        QTest::addColumn<bool>("configInProgram");
        QTest::addColumn<bool>("configInData");
        QTest::addColumn<bool>("trees");
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<bool>("expected");
        QTest::newRow("config only in the program folder") << true << false << true << false << true;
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
        if (configInProgram)
            writeFile(program + QStringLiteral("/config.ini"), "[General]\ntheme=light\n");
        if (configInData && !sameFolder)
            writeFile(data + QStringLiteral("/config.ini"), "[General]\ntheme=dark\n");
        if (trees) {
            writeFile(program + QStringLiteral("/history/index.json"), "[]");
            writeFile(program + QStringLiteral("/history/abc123/image.png"), "png");
            writeFile(program + QStringLiteral("/crashes/report.txt"), "crash");
            if (!sameFolder)
                writeFile(data + QStringLiteral("/history/abc123/image.png"), "kept");
        }

        QCOMPARE(kv::migrateConfiguration(program, data), expected);

        if (sameFolder)
            return;
        if (expected) {
            QCOMPARE(readFile(data + QStringLiteral("/config.ini")), QByteArray("[General]\ntheme=light\n"));
            if (trees) {
                QCOMPARE(readFile(data + QStringLiteral("/history/index.json")), QByteArray("[]"));
                QCOMPARE(readFile(data + QStringLiteral("/history/abc123/image.png")), QByteArray("kept"));
                QCOMPARE(readFile(data + QStringLiteral("/crashes/report.txt")), QByteArray("crash"));
            }
        } else {
            QVERIFY(!QFile::exists(data + QStringLiteral("/history/index.json")));
            if (configInData)
                QCOMPARE(readFile(data + QStringLiteral("/config.ini")), QByteArray("[General]\ntheme=dark\n"));
        }
        // The program folder is never changed.
        if (configInProgram)
            QVERIFY(QFile::exists(program + QStringLiteral("/config.ini")));
    }
};

QTEST_GUILESS_MAIN(PathsTest)
#include "test_paths.moc"
