// Starts the built program as a user would and ends it as a session
// logout does, then reads what it left in its data folder.
#include "FixtureWindow.h"
#include "KorvaneProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using kv::test::korvaneProgram;
using kv::test::KorvaneProcess;
using kv::test::runKorvane;
using kv::test::kProgramWaitMs;

namespace {

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsAndEndsCleanly_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void startsAndEndsCleanly()
    {
        QFETCH(int, signalNumber);
        QTemporaryDir data;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(korvaneProgram(), {QStringLiteral("--config"), data.path()});
        QVERIFY(p.waitForStarted());
        const QString log = data.filePath(QStringLiteral("kvlog.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains(QLatin1String("Parsing command arguments")), 15000);

        // The quit waits for a model read-ahead under way, which a loaded machine can stretch to seconds.
        ::kill(pid_t(p.processId()), signalNumber);
        QVERIFY(p.waitForFinished(kv::test::kProgramWaitMs));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        const QString text = readAll(log);
        const QStringList expectedInOrder = {
            QStringLiteral("[I] [app] Korvane 1.0.0 starting, data folder %1").arg(data.path()),
            QStringLiteral("[I] [app] Config directory overridden by --config"),
            QStringLiteral("[I] [app] Translator: google"),
            QStringLiteral("[I] [app] Screen "),
            QStringLiteral("[I] [app] Launch time: "),
            QStringLiteral("[I] [app] Hotkey Snip = F1 (registered)"),
            QStringLiteral("[I] [app] Hotkey Paste = F3 (registered)"),
            QStringLiteral("[I] [app] Super + left drag quick pin: on"),
            QStringLiteral("[I] [app] Parsing command arguments [2]: --config %1").arg(data.path()),
        };
        qsizetype at = 0;
        for (const QString& line : expectedInOrder) {
            const qsizetype found = text.indexOf(line, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("missing or out of order: %1\n%2").arg(line, text)));
            at = found;
        }
        QVERIFY(QRegularExpression(QStringLiteral(R"(Launch time: \d+ ms)")).match(text).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral(R"(Screen \S+: 1920x1080 at \(0, 0\), dpr 1 \[primary\])"))
                    .match(text)
                    .hasMatch());
        // Both hotkeys written back at registration are on disk: the second
        // write falls in the store's 200 ms window and relies on the teardown.
        QSettings written(data.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("Hotkey/snip")).toString(), QStringLiteral("16777264, 0"));
        QCOMPARE(written.value(QStringLiteral("Hotkey/paste")).toString(), QStringLiteral("16777266, 0"));
        QVERIFY(QFileInfo(data.filePath(QStringLiteral("history"))).isDir());
        QVERIFY(QFileInfo(data.filePath(QStringLiteral("crashes"))).isDir());
    }

    // A second start hands its command line to the first; relative paths
    // travel made absolute against the second start's folder. A file it
    // cannot pin makes it end with 1.
    void secondStartForwardsItsCommandLine()
    {
        QTemporaryDir data;
        KorvaneProcess primary(data.path(), {});
        QVERIFY(primary.waitForLog(QStringLiteral("Parsing command arguments")));

        const QString cwd = QDir::currentPath();
        QCOMPARE(runKorvane({QStringLiteral("--config"), data.path(), QStringLiteral("paste"), QStringLiteral("--files"),
                            QStringLiteral("a b.png")}),
                 1);
        const QString expected = QStringLiteral("Parsing command arguments [5]: --config %1 paste --files %2/a b.png")
                                     .arg(data.path(), cwd);
        QVERIFY(primary.log().contains(expected));
        // The forwarding start hands the line over before it loads the
        // program: it writes no log of its own.
        QCOMPARE(primary.log().count(QLatin1String("starting, data folder")), 1);
    }

    // A first instance that is stopped for a moment still gets the command
    // line: the start waits for its answer until it runs again.
    void forwardToAStoppedInstanceIsNotLost()
    {
        QTemporaryDir data;
        KorvaneProcess primary(data.path(), {});
        QVERIFY(primary.waitForLog(QStringLiteral("Parsing command arguments")));
        ::kill(pid_t(primary.process().processId()), SIGSTOP);
        QProcess second;
        second.start(korvaneProgram(), {QStringLiteral("--config"), data.path(), QStringLiteral("snip")});
        QVERIFY(second.waitForStarted(kProgramWaitMs));
        ::kill(pid_t(primary.process().processId()), SIGCONT);
        QVERIFY(second.waitForFinished(kProgramWaitMs));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(primary.log().contains(QStringLiteral("Parsing command arguments [3]: --config %1 snip").arg(data.path())));
    }

    // --crash-test dies after the log and the crash handler are ready and
    // before any component; the next start reports the crash.
    void crashTestLeavesAReport()
    {
        QTemporaryDir data;
        QProcess p;
        p.start(korvaneProgram(), {QStringLiteral("--config"), data.path(), QStringLiteral("--crash-test")});
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QString text = readAll(data.filePath(QStringLiteral("kvlog.txt")));
        QVERIFY(text.contains(QLatin1String("Korvane 1.0.0 starting")));
        QVERIFY(!text.contains(QLatin1String("Launch time")));
        const QStringList reports = QDir(data.filePath(QStringLiteral("crashes"))).entryList({QStringLiteral("*.txt")});
        QCOMPARE(reports.size(), 1);
        // The backtrace names the program's own functions, not only offsets.
        const QStringList dumps = QDir(data.filePath(QStringLiteral("crashes"))).entryList({QStringLiteral("*.dmp")});
        QCOMPARE(dumps.size(), 1);
        const QString dump = readAll(data.filePath(QStringLiteral("crashes/") + dumps.first()));
        QVERIFY2(dump.contains(QLatin1String("raiseDeliberateCrash")), qPrintable(dump.left(4000)));

        KorvaneProcess next(data.path(), {});
        QVERIFY(next.waitForLog(QStringLiteral("Parsing command arguments")));
        text = next.log();
        const qsizetype crashed = text.lastIndexOf(QLatin1String("[W] [app] Korvane crashed last time, dump at "));
        QVERIFY2(crashed >= 0, qPrintable(text));
        QVERIFY(crashed < text.lastIndexOf(QLatin1String("Korvane 1.0.0 starting")));
    }

    // A hotkey another program holds is logged as FAILED at start, with the
    // reason, while the others still register.
    void takenHotkeyIsReported()
    {
        kv::test::FixtureProcess holder(QStringLiteral("input_fixture"),
                                        {QStringLiteral("grabkey"), QStringLiteral("0xffbe"), QStringLiteral("0")}); // F1
        QVERIFY(!holder.waitFor(QStringLiteral("ready")).isEmpty());

        QTemporaryDir data;
        KorvaneProcess primary(data.path(), {});
        QVERIFY(primary.waitForLog(QStringLiteral("Parsing command arguments")));
        const QString text = primary.log();
        QVERIFY2(text.contains(QLatin1String("[W] [app] Hotkey Snip (F1) not registered: ")), qPrintable(text));
        QVERIFY(text.contains(QLatin1String("[I] [app] Hotkey Snip = F1 (FAILED)")));
        QVERIFY(text.contains(QLatin1String("[I] [app] Hotkey Paste = F3 (registered)")));
    }

    // A second instance on the same data folder, reached through another
    // channel (a terminal without XDG_RUNTIME_DIR), writes none of its files.
    void dataFolderInUseIsLeftAlone()
    {
        QTemporaryDir data, otherRuntime;
        KorvaneProcess primary(data.path(), {});
        QVERIFY(primary.waitForLog(QStringLiteral("Parsing command arguments")));
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
        second.setProcessEnvironment(env);
        second.start(korvaneProgram(), {QStringLiteral("--config"), data.path(), QStringLiteral("snip")});
        QVERIFY(second.waitForFinished(kProgramWaitMs));
        QCOMPARE(second.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(second.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("korvane: the data folder %1 is in use by another instance (pid %2)")
                                  .arg(data.path())
                                  .arg(primary.process().processId())),
                 qPrintable(err));
        QCOMPARE(primary.log().count(QLatin1String("starting, data folder")), 1);
    }

    // A data folder that cannot be made is named on stderr, with the reason.
    void unwritableDataFolderIsReported()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString data = dir.filePath(QStringLiteral("file/data"));
        QProcess p;
        p.start(korvaneProgram(), {QStringLiteral("--config"), data});
        QVERIFY(p.waitForStarted());
        QString err;
        QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromLocal8Bit(p.readAllStandardError())).contains(QLatin1String("\n")), 15000);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QVERIFY2(err.contains(QStringLiteral("korvane: cannot write to the data folder %1 (Not a directory)").arg(data)),
                 qPrintable(err));
    }

    void logSwitchedOffByConfiguration()
    {
        QTemporaryDir data;
        const QString ini = data.filePath(QStringLiteral("config.ini"));
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("log_enabled"), false);
        }
        QProcess p;
        p.start(korvaneProgram(), {QStringLiteral("--config"), data.path()});
        QVERIFY(p.waitForStarted());
        // Without log lines, the hotkeys written back say the start is done.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(ini).contains(QLatin1String("16777266")), 15000);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        const QString text = readAll(data.filePath(QStringLiteral("kvlog.txt")));
        QVERIFY(text.contains(QLatin1String("Korvane 1.0.0 starting")));
        QVERIFY(!text.contains(QLatin1String("Config directory overridden")));
        QVERIFY(!text.contains(QLatin1String("Launch time")));
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "test_startup.moc"
