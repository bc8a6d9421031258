// Starts the built program as a user would and ends it as a session
// logout does, then reads what it left in its data folder.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString korvane()
{
    return kv::test::binDir() + QStringLiteral("/korvane");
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
        p.start(korvane(), {QStringLiteral("--config"), data.path()});
        QVERIFY(p.waitForStarted());
        const QString log = data.filePath(QStringLiteral("kvlog.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains(QLatin1String("Parsing command arguments")), 15000);

        ::kill(pid_t(p.processId()), signalNumber);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        const QString text = readAll(log);
        const QStringList expectedInOrder = {
            QStringLiteral("[I] [app] Korvane 1.0.0 starting, data folder %1").arg(data.path()),
            QStringLiteral("[I] [app] Config directory overridden by --config"),
            QStringLiteral("[I] [app] Screen "),
            QStringLiteral("[I] [app] Launch time: "),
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
        QVERIFY(QFileInfo(data.filePath(QStringLiteral("history"))).isDir());
        QVERIFY(QFileInfo(data.filePath(QStringLiteral("crashes"))).isDir());
    }

    void logSwitchedOffByConfiguration()
    {
        QTemporaryDir data;
        {
            QSettings s(data.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
            s.setValue(QStringLiteral("log_enabled"), false);
        }
        QProcess p;
        p.start(korvane(), {QStringLiteral("--config"), data.path()});
        QVERIFY(p.waitForStarted());
        QTest::qWait(1500);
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
