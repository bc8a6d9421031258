// Commands handed to the running program by later starts, as scripts hand
// them: each one is carried out, or its launcher exits non-zero and says
// why; none exits 0 for work that was not done, and the running program
// stays reachable.
#include "ChannelClients.h"
#include "KorvaneProcess.h"

#include "core/InstanceChannel.h"

#include <QDataStream>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace kv::test;

namespace {

QStringList snipTo(const KorvaneProcess& korvane, const QString& file)
{
    return {QStringLiteral("--config"), korvane.dataDir(), "snip", "--fullscreen", "--output", file};
}

// Every launcher that exited 0 has its file; every other one said why.
void checkToldOrDone(const std::vector<Launch>& launches, const QStringList& files)
{
    for (size_t i = 0; i < launches.size(); ++i) {
        const Launch& l = launches[i];
        if (l.exitCode == 0)
            QVERIFY2(QFileInfo::exists(files[int(i)]), qPrintable(files[int(i)] + " missing after exit 0"));
        else
            QVERIFY2(l.exitCode > 0 && l.err.startsWith(QLatin1String("korvane: ")),
                     qPrintable(QStringLiteral("exit %1, told: %2").arg(l.exitCode).arg(l.err)));
    }
}

} // namespace

class ChannelEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void burstOfSnipsKeepsTheProgramReachable()
    {
        KorvaneProcess korvane;
        QVERIFY(korvane.waitForLog(QStringLiteral("Parsing command arguments")));
        QTemporaryDir out;
        constexpr int kLaunches = 100;
        std::vector<Launch> launches(kLaunches);
        QStringList files;
        for (int i = 0; i < kLaunches; ++i) {
            files << out.filePath(QStringLiteral("%1.png").arg(i));
            startLaunch(launches[size_t(i)], snipTo(korvane, files.last()));
        }
        QVERIFY(finishLaunches(launches));
        checkToldOrDone(launches, files);
        // Still there, and still taking commands.
        QVERIFY(QFileInfo::exists(kv::instanceServerName()));
        const QString after = out.filePath(QStringLiteral("after.png"));
        const Launch last = runLaunch(snipTo(korvane, after));
        QCOMPARE(last.err, QString());
        QCOMPARE(last.exitCode, 0);
        QVERIFY(QFileInfo::exists(after));
        QCOMPARE(korvane.terminate(), QString());
    }

    // Connections that hold half a message fill the channel: a command
    // behind them is carried out once they are let go, or told it was not.
    void commandBehindHalfMessages()
    {
        KorvaneProcess korvane;
        QVERIFY(korvane.waitForLog(QStringLiteral("Parsing command arguments")));
        const QByteArray half = kv::encodeInstanceMessage({QString(1000, QLatin1Char('x'))}).left(500);
        std::vector<std::unique_ptr<QLocalSocket>> holders;
        for (int i = 0; i < 40; ++i) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(kv::instanceServerName());
            QVERIFY(socket->waitForConnected(kProgramWaitMs));
            socket->write(half);
            QVERIFY(socket->waitForBytesWritten(kProgramWaitMs));
            holders.push_back(std::move(socket));
        }
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("shot.png"));
        std::vector<Launch> one(1);
        one.front() = runLaunch(snipTo(korvane, file));
        checkToldOrDone(one, {file});
        QCOMPARE(korvane.terminate(), QString());
    }

    // The first start is still busy with its own start-up: a command sent
    // right after it, and a second plain start, wait for it.
    void commandRightAfterTheFirstStart()
    {
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("early.png"));
        KorvaneProcess korvane;
        // It holds the data folder from here on, and is not listening yet.
        QVERIFY(korvane.waitForLog(QStringLiteral("starting, data folder")));
        Launch snip = runLaunch(snipTo(korvane, file));
        QCOMPARE(snip.err, QString());
        QCOMPARE(snip.exitCode, 0);
        QVERIFY(QFileInfo::exists(file));
        const Launch second = runLaunch({QStringLiteral("--config"), korvane.dataDir()});
        QCOMPARE(second.err, QString());
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(korvane.terminate(), QString());
    }

    void commandsNotDoneAreTold_data()
    {
        QTest::addColumn<QStringList>("args"); // after --config <the running program's folder>, unless it names its own
        QTest::addColumn<QString>("told");
        QStringList many{"paste", "--files"};
        for (int i = 0; i < 20000; ++i)
            many << QStringLiteral("/nowhere/a-folder-of-pictures/picture-%1-with-a-long-name.png").arg(i);
        QTest::newRow("missing file") << QStringList{"paste", "--files", "/nowhere/missing.png"}
                                      << "korvane: not pinned:\n  /nowhere/missing.png: ";
        QTest::newRow("over a megabyte") << many << "korvane: the command line is over 1048576 bytes\n";
        QTest::newRow("another data folder") << QStringList{"--config", "/nowhere/other", "snip"}
                                             << "korvane: Korvane is running with the data folder ";
    }
    void commandsNotDoneAreTold()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, told);
        KorvaneProcess korvane;
        QVERIFY(korvane.waitForLog(QStringLiteral("Parsing command arguments")));
        const Launch l = runLaunch(QStringList{QStringLiteral("--config"), korvane.dataDir()} + args);
        QCOMPARE(l.exitCode, 1);
        QVERIFY2(l.err.startsWith(told), qPrintable(l.err.left(300)));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/nowhere/other")));
        QCOMPARE(korvane.terminate(), QString());
    }

    // A file asked for while the user has a snip open is not made: the
    // script hears so.
    void outputDuringAnOpenSnipIsTold()
    {
        KorvaneProcess korvane;
        QVERIFY(korvane.waitForLog(QStringLiteral("Parsing command arguments")));
        QCOMPARE(korvane.forward({"snip"}), 0);
        QVERIFY(korvane.waitForOverlayWindow());
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("shot.png"));
        const Launch l = runLaunch(snipTo(korvane, file));
        QCOMPARE(l.exitCode, 1);
        QVERIFY2(l.err.startsWith(QLatin1String("korvane: a snip is open")), qPrintable(l.err));
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(korvane.terminate(), QString());
    }

    // A script waits for a file of an open snip; the program is told to
    // quit meanwhile: the script hears it, it does not end as if done.
    void commandDuringQuitIsTold()
    {
        KorvaneProcess korvane;
        QVERIFY(korvane.waitForLog(QStringLiteral("Parsing command arguments")));
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("shot.png"));
        std::vector<Launch> waiting(1);
        startLaunch(waiting.front(), {QStringLiteral("--config"), korvane.dataDir(), "snip", "--output", file});
        QVERIFY(korvane.waitForOverlayWindow());
        QCOMPARE(korvane.terminate(), QString());
        QVERIFY(finishLaunches(waiting));
        QCOMPARE(waiting.front().exitCode, 1);
        QVERIFY2(waiting.front().err.startsWith(QLatin1String("korvane: Korvane is quitting")), qPrintable(waiting.front().err));
        QVERIFY(!QFileInfo::exists(file));
    }
};

QTEST_MAIN(ChannelEndToEndTest)
#include "test_channel_e2e.moc"
