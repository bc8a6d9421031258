// The runner of external tools: what a run reports, and that a tool which
// hangs or is missing fails the test with a message naming it.
#include "ExternalTool.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using kv::test::runTool;
using kv::test::ToolRun;

class ExternalToolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportsExit_data();
    void reportsExit();
    void eventLoopRunsWhileWaiting();
    void hangEndsTheToolAndFails();
    void missingToolFails();
};

void ExternalToolTest::reportsExit_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("described");

    QTest::newRow("success") << "echo ' two words '" << true << 0 << "two words" << "" << "exit 0";
    QTest::newRow("failure keeps both streams apart")
        << "echo partial; echo 'no such window' >&2; exit 3" << false << 3 << "partial" << "no such window"
        << "exit 3: no such window";
    QTest::newRow("killed by a signal") << "kill -9 $$" << false << -1 << "" << "" << "ended by a signal";
}

void ExternalToolTest::reportsExit()
{
    QFETCH(QString, script);
    const ToolRun run = runTool(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    QVERIFY(run.finished);
    QTEST(run.ok(), "ok");
    QTEST(run.exitCode, "exitCode");
    QTEST(run.out, "out");
    QTEST(run.err, "err");
    QFETCH(QString, described);
    QCOMPARE(run.describe(), QStringLiteral("sh -c %1: %2").arg(script, described));
}

// A tool whose input goes to our own windows, or that waits on a grab we
// hold, needs this thread to answer while it runs: here it waits for a file
// only our event loop writes.
void ExternalToolTest::eventLoopRunsWhileWaiting()
{
    QTemporaryDir dir;
    const QString flag = dir.filePath(QStringLiteral("answered"));
    QTimer::singleShot(0, [&] { QFile(flag).open(QIODevice::WriteOnly); });
    const ToolRun run = runTool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while [ ! -e \"$0\" ]; do sleep 0.01; done"), flag});
    QVERIFY2(run.ok(), qPrintable(run.describe()));
}

void ExternalToolTest::hangEndsTheToolAndFails()
{
    QEXPECT_FAIL("", "a tool that hangs fails the test", Continue);
    const ToolRun run = runTool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo stuck >&2; exec sleep 600")}, 500);
    QVERIFY(!run.finished);
    QVERIFY(!run.ok());
    QCOMPARE(run.describe(), QStringLiteral("sh -c echo stuck >&2; exec sleep 600: did not finish: stuck"));
}

void ExternalToolTest::missingToolFails()
{
    QEXPECT_FAIL("", "a missing tool fails the test", Continue);
    const ToolRun run = runTool(QStringLiteral("kv-no-such-tool"), {QStringLiteral("--flag")});
    QVERIFY(!run.started);
    QVERIFY(run.describe().startsWith(QStringLiteral("kv-no-such-tool --flag: could not start")));
    QVERIFY(!kv::test::hasTool(QStringLiteral("kv-no-such-tool")));
    QVERIFY(kv::test::hasTool(QStringLiteral("sh")));
}

QTEST_GUILESS_MAIN(ExternalToolTest)
#include "test_external_tool.moc"
