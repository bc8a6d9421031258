/*
 * Exercises the process-wide log behind kv::openLogFile, logMessage and closeLogFile: line format,
 * fallback to Qt's message handler, rotation by size, and use from several threads and processes.
 * A typical slot opens a log below the shared temporary folder, logs, then reads the files back
 * with fileLines and compares them. The open file and the enabled switch outlive a slot, so
 * cleanup resets both. The folder lives as long as the test object, so slots take separate
 * subfolders. The executable is also its own second process: main becomes a plain log writer when
 * KV_LOG_CHILD is set.
 */
#include "core/Log.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <thread>
#include <vector>

using kv::LogLevel;

namespace {

// Gives the lines without their terminators: "a\nb\n" splits into "a", "b" and "", and the last is
// dropped. A last line without a newline still counts, which lets the rotation slots read back
// fill bytes such as "111". A missing file and an empty one both give an empty list.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The fill byte marks a file, so that a rotation slot can tell by content which file ended up
// under which name.
void writeBytes(const QString& path, qint64 n, char fill = 'x')
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(n, fill));
}

// Anchored at the start, so a fragment torn from the middle of a line fails. Two lines run
// together would still match through the final .*, which is why the thread slot counts lines as
// well.
const QRegularExpression kLine(QStringLiteral(
    R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[[IWE?]\] \[[a-z.]+\] .*$)"));

} // namespace

class LogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(dir_.isValid()); }
    // Runs after a failed slot too. A failed check returns from the slot at once, so
    // disabledLogIsSilent may leave the log switched off and others may leave a file open; the
    // next slot must not inherit either.
    void cleanup()
    {
        kv::closeLogFile();
        kv::setLogEnabled(true);
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expectedTail");
        QTest::newRow("info") << 0 << "hello" << "[I] [history] hello";
        QTest::newRow("warning") << 1 << "careful" << "[W] [history] careful";
        QTest::newRow("error") << 2 << "broken" << "[E] [history] broken";
        // The value 7 is cast to LogLevel without being one of the levels used above; the line
        // must still be written, with ? as its letter.
        QTest::newRow("unknown level") << 7 << "odd" << "[?] [history] odd";
        // Fails if the message is put into the line before a later arg() call, which would then
        // replace its %1.
        QTest::newRow("placeholder stays literal") << 0 << "value %1 %2" << "[I] [history] value %1 %2";
        QTest::newRow("utf-8") << 0 << QStringLiteral("Größe 日本") << QStringLiteral("[I] [history] Größe 日本");
    }
    void lineFormat()
    {
        QFETCH(int, level);
        QFETCH(QString, message);
        QFETCH(QString, expectedTail);
        const QString path = dir_.filePath(QStringLiteral("format/kvlog.txt"));
        // The rows share one path, so without this the lines of earlier rows would add up and the
        // count of 1 below would fail.
        QFile::remove(path);
        // Nothing here creates the "format" folder, so opening the log has to make it.
        kv::openLogFile(path, 0, 0);
        kv::logMessage(static_cast<LogLevel>(level), "history", message);
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(kLine.match(lines.first()).hasMatch(), qPrintable(lines.first()));
        QVERIFY2(lines.first().endsWith(expectedTail), qPrintable(lines.first()));
    }

    // Follows one log through closed, open and closed again. Exactly one of the two outputs gets
    // each line: the handler while no file is open, the file otherwise.
    void withoutFileLinesGoToTheMessageHandler()
    {
        kv::test::MessageCapture capture;
        kv::logMessage(LogLevel::Info, "app", QStringLiteral("before open"));
        QVERIFY(capture.contains(QStringLiteral("[I] [app] before open")));

        const QString path = dir_.filePath(QStringLiteral("handler/kvlog.txt"));
        kv::openLogFile(path, 0, 0);
        capture.clear();
        kv::logMessage(LogLevel::Info, "app", QStringLiteral("while open"));
        QVERIFY(!capture.contains(QStringLiteral("while open")));
        kv::closeLogFile();
        kv::logMessage(LogLevel::Info, "app", QStringLiteral("after close"));
        QVERIFY(capture.contains(QStringLiteral("after close")));

        // One line in the file shows that "before open" was not kept back and written at opening.
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(QLatin1String("while open")));
    }

    // A link planted at the log's name (now, or while it is open) is never
    // written through; the lines go to the message handler instead.
    void linkAtTheLogIsRefused_data()
    {
        QTest::addColumn<bool>("whileOpen");
        QTest::newRow("at opening") << false;
        QTest::newRow("while open") << true;
    }
    void linkAtTheLogIsRefused()
    {
        QFETCH(bool, whileOpen);
        // The row's tag names the folder, so the second row does not meet the link and target left
        // by the first.
        const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/target.txt");
        writeBytes(target, 3);
        // Read permission for others is the marker for the last check: a log that followed the
        // link and made the file private to its owner would clear it, even without writing a byte.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        const QString path = folder + QStringLiteral("/kvlog.txt");
        if (!whileOpen)
            QVERIFY(QFile::link(target, path));
        kv::openLogFile(path, 0, 0);
        if (whileOpen) {
            kv::logMessage(LogLevel::Info, "app", QStringLiteral("before the link"));
            // The log still holds the removed file open while its name now leads to the target. To
            // send the next line to the handler it has to look at the name again, not just at its
            // open handle.
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(target, path));
        }
        kv::test::MessageCapture capture;
        kv::logMessage(LogLevel::Info, "app", QStringLiteral("secret"));
        QVERIFY(capture.contains(QStringLiteral("secret")));
        QCOMPARE(QFileInfo(target).size(), 3);
        QCOMPARE(QFileInfo(target).permissions() & QFile::ReadOther, QFile::ReadOther);
    }

    void disabledLogIsSilent()
    {
        kv::test::MessageCapture capture;
        const QString path = dir_.filePath(QStringLiteral("disabled/kvlog.txt"));
        kv::openLogFile(path, 0, 0);
        // The switch is separate from the file: the first line is dropped with a file open, the
        // second after closing, when it would otherwise reach the handler. Hence both outputs are
        // checked.
        kv::setLogEnabled(false);
        kv::logMessage(LogLevel::Error, "app", QStringLiteral("hidden"));
        kv::closeLogFile();
        kv::logMessage(LogLevel::Error, "app", QStringLiteral("hidden too"));
        QVERIFY(fileLines(path).isEmpty());
        QVERIFY(capture.lines().isEmpty());
        kv::setLogEnabled(true);
        kv::logMessage(LogLevel::Info, "app", QStringLiteral("back"));
        QVERIFY(capture.contains(QStringLiteral("back")));
    }

    // Lines without a file go to Qt's message handler after the log's lock is
    // released: a handler that logs in turn must not deadlock.
    void messageHandlerMayLogItself()
    {
        // Static because QtMessageHandler is a plain function pointer, and only a lambda without
        // captures converts to one. They keep their values between calls, hence the clear().
        static QStringList seen;
        static bool inside = false;
        static bool nestedReturned = false;
        seen.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            seen.append(text);
            // Ends the recursion if the nested warning does reach this handler; without it each
            // call would log again.
            if (inside)
                return;
            inside = true;
            kv::logWarning("app", QStringLiteral("from the handler")); // Qt prints it itself
            nestedReturned = true;
            inside = false;
        });
        kv::logInfo("app", QStringLiteral("outer"));
        // Restored before the checks, since a failing check returns at once and would leave this
        // handler installed for the following slots.
        qInstallMessageHandler(previous);
        // Set only once the nested logWarning has come back; a deadlock would hang the slot before
        // this point.
        QVERIFY(nestedReturned);
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen.at(0).endsWith(QLatin1String("[I] [app] outer")));
    }

    void rotationCascade()
    {
        const QString folder = dir_.filePath(QStringLiteral("rotate"));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/kvlog.txt");
        const qint64 limit = 5 * 1024 * 1024;
        // Ten bytes are left below the limit, and the timestamp alone takes 25, so whatever line
        // comes next cannot fit.
        writeBytes(path, limit - 10, 'c');
        writeBytes(folder + QStringLiteral("/kvlog.1.txt"), 3, '1');
        writeBytes(folder + QStringLiteral("/kvlog.2.txt"), 3, '2');
        writeBytes(folder + QStringLiteral("/kvlog.3.txt"), 3, '3');
        kv::openLogFile(path, limit, 3);
        // Opening never rotates; the first line that does not fit does.
        QCOMPARE(QFileInfo(path).size(), limit - 10);
        kv::logMessage(LogLevel::Info, "app", QStringLiteral("first line of the new file"));

        // Each file moves up one number: the log becomes 1, "111" moves to 2 and "222" to 3. The
        // old "333" is dropped because three files are kept, so no 4 appears.
        QCOMPARE(QFileInfo(folder + QStringLiteral("/kvlog.1.txt")).size(), limit - 10);
        QCOMPARE(fileLines(folder + QStringLiteral("/kvlog.2.txt")), QStringList{QStringLiteral("111")});
        QCOMPARE(fileLines(folder + QStringLiteral("/kvlog.3.txt")), QStringList{QStringLiteral("222")});
        QVERIFY(!QFile::exists(folder + QStringLiteral("/kvlog.4.txt")));
        const QStringList current = fileLines(path);
        QCOMPARE(current.size(), 1);
        QVERIFY(current.first().endsWith(QLatin1String("first line of the new file")));
    }

    void rotationSkipsGapsAndHandlesNamesWithoutSuffix()
    {
        const QString folder = dir_.filePath(QStringLiteral("gaps"));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/log");
        writeBytes(path, 100);
        writeBytes(folder + QStringLiteral("/log.2"), 5, '2');
        kv::openLogFile(path, 120, 3);
        // The file has 100 of 120 bytes and the message alone has 40, so this line rotates. log.2
        // moves to log.3 although there is no log.1, then log becomes log.1.
        kv::logMessage(LogLevel::Info, "app", QStringLiteral("0123456789012345678901234567890123456789"));
        QCOMPARE(QFileInfo(folder + QStringLiteral("/log.1")).size(), 100);
        QCOMPARE(fileLines(folder + QStringLiteral("/log.3")), QStringList{QStringLiteral("22222")});
        QCOMPARE(fileLines(path).size(), 1);
        // The number goes before the last suffix of the file name. The dot in the folder b.c must
        // not count as one, and x.tar.gz is split before gz only.
        QCOMPARE(kv::rotatedLogName(QStringLiteral("/a/b.c/kvlog.txt"), 2), QStringLiteral("/a/b.c/kvlog.2.txt"));
        QCOMPARE(kv::rotatedLogName(QStringLiteral("/a/x.tar.gz"), 1), QStringLiteral("/a/x.tar.1.gz"));
    }

    void keepZeroDeletesTheFile()
    {
        const QString folder = dir_.filePath(QStringLiteral("keep0"));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/kvlog.txt");
        writeBytes(path, 100);
        // With no old files to keep, rotation leaves no numbered file behind, so the folder ends
        // up with a single entry.
        kv::openLogFile(path, 100, 0);
        kv::logMessage(LogLevel::Info, "app", QStringLiteral("fresh"));
        QCOMPARE(fileLines(path).size(), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
    }

    void manyThreadsWriteWholeLines()
    {
        const QString folder = dir_.filePath(QStringLiteral("threads"));
        const QString path = folder + QStringLiteral("/kvlog.txt");
        // Enough old files that none is deleted, so every line is countable.
        kv::openLogFile(path, 64 * 1024, 1000);
        constexpr int kThreads = 8;
        // A line takes 52 to 55 bytes with its newline, so 40000 lines make about 2 MB: over 30
        // files of 64 KiB, well above the 10 checked below and far below the 1000 kept.
        constexpr int kLines = 5000;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    kv::logMessage(LogLevel::Info, "ocr", QStringLiteral("thread %1 line %2").arg(t).arg(i));
            });
        }
        for (auto& th : threads)
            th.join();
        kv::closeLogFile();

        // The pattern finds torn lines and the total finds lost or doubled ones. The order of
        // files and lines is left open, as the threads interleave freely.
        int total = 0;
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QVERIFY(files.size() > 10); // it did rotate
        for (const QString& name : files) {
            for (const QString& line : fileLines(folder + QLatin1Char('/') + name)) {
                QVERIFY2(kLine.match(line).hasMatch(), qPrintable(line));
                ++total;
            }
        }
        QCOMPARE(total, kThreads * kLines);
    }

    // A second process that rotates the shared file must not make this one
    // keep writing into the renamed kvlog.1.txt.
    void followsTheFileAfterAnotherProcessRotatesIt()
    {
        const QString folder = dir_.filePath(QStringLiteral("twoproc"));
        const QString path = folder + QStringLiteral("/kvlog.txt");
        kv::openLogFile(path, 4096, 3);
        kv::logMessage(LogLevel::Info, "app", QStringLiteral("parent before"));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set only in the child's environment; the child runs this same executable and branches on
        // it in main.
        env.insert(QStringLiteral("KV_LOG_CHILD"), path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);

        const QString rotated = folder + QStringLiteral("/kvlog.1.txt");
        QVERIFY(QFile::exists(rotated));
        // The child leaves about 1 KB in the new kvlog.txt, so the parent's next line fits without
        // another rotation. Any growth of the rotated file would therefore come from the parent's
        // old handle.
        const qint64 rotatedSize = QFileInfo(rotated).size();
        kv::logMessage(LogLevel::Info, "app", QStringLiteral("parent after"));
        QCOMPARE(QFileInfo(rotated).size(), rotatedSize);
        QVERIFY(fileLines(path).last().endsWith(QLatin1String("parent after")));
    }

    void scopedTimerLine()
    {
        const QString path = dir_.filePath(QStringLiteral("timer/kvlog.txt"));
        kv::openLogFile(path, 0, 0);
        {
            // The timer writes its line when it is destroyed, so the inner scope has to end before
            // the file is read.
            kv::ScopedTimer timer("platform", QStringLiteral("captureVirtualDesktop"));
            QThread::msleep(12);
            QVERIFY(timer.elapsed() >= 12);
        }
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 1);
        static const QRegularExpression re(QStringLiteral(R"(\[I\] \[platform\] captureVirtualDesktop: (\d+) ms$)"));
        const auto m = re.match(lines.first());
        QVERIFY2(m.hasMatch(), qPrintable(lines.first()));
        QVERIFY(m.captured(1).toInt() >= 12);
    }

private:
    QTemporaryDir dir_;
};

// Written out instead of using a QTEST macro because the child must branch off before the test
// object exists; otherwise it would run the whole suite and start children of its own.
int main(int argc, char** argv)
{
    // Child mode: log past the limit of a file another process holds open.
    const QString childPath = qEnvironmentVariable("KV_LOG_CHILD");
    if (!childPath.isEmpty()) {
        QCoreApplication app(argc, argv);
        kv::openLogFile(childPath, 4096, 3);
        // The lines take 49 or 50 bytes each, about 5000 in all. With the parent's first line that
        // passes 4096 once, so the child rotates exactly one time.
        for (int i = 0; i < 100; ++i)
            kv::logMessage(LogLevel::Info, "app", QStringLiteral("child line %1").arg(i));
        return 0;
    }
    QCoreApplication app(argc, argv);
    LogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_log.moc"
