// The korvane command with lines a user gets wrong, or asks for help with:
// it answers on its own and neither starts nor hands anything to a running
// instance.
#include "KorvaneProcess.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using kv::test::korvaneProgram;
using kv::test::KorvaneProcess;

namespace {

struct Outcome {
    int exitCode = -2;
    QString out;
    QString err;
};

Outcome run(const QStringList& args)
{
    QProcess p;
    p.start(korvaneProgram(), args);
    Outcome o;
    if (!p.waitForFinished(kv::test::kProgramWaitMs)) {
        p.kill(); // it started as the resident program
        p.waitForFinished();
        return o;
    }
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    o.err = QString::fromLocal8Bit(p.readAllStandardError());
    return o;
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace

class CommandLineE2eTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersOnItsOwn_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("instanceRunning");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // the start of standard output
        QTest::addColumn<QString>("err"); // the start of standard error
        const QString usage = QStringLiteral("Usage: korvane [snip | paste] [options]\n");
        struct Row {
            const char* name;
            QStringList args;
            int exitCode;
            QString out;
            QString err;
        };
        const Row rows[] = {
            {"help", {"--help"}, 0, usage, ""},
            {"help with a command", {"snip", "--help"}, 0, usage, ""},
            {"version", {"--version"}, 0, "Korvane 1.0.0\n", ""},
            {"unknown option", {"--bogus"}, 2, "", "korvane: unknown option --bogus\n\n" + usage},
            {"unknown command", {"snap"}, 2, "", "korvane: unknown command snap\n\n" + usage},
            {"output without a file", {"snip", "--output"}, 2, "", "korvane: --output needs a value\n\n" + usage},
            {"files without paste", {"--files", "x.png"}, 2, "",
             "korvane: --files is used only with the command paste\n\n" + usage},
        };
        for (const Row& r : rows) {
            for (bool running : {false, true}) {
                QTest::addRow("%s, %s", r.name, running ? "instance running" : "no instance")
                    << r.args << running << r.exitCode << r.out << r.err;
            }
        }
    }
    void answersOnItsOwn()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, instanceRunning);
        std::unique_ptr<KorvaneProcess> primary;
        if (instanceRunning) {
            primary = std::make_unique<KorvaneProcess>();
            QVERIFY(primary->waitForLog(QStringLiteral("Parsing command arguments")));
        }
        // Its own data folder stays empty: nothing was started.
        QTemporaryDir data;
        const Outcome o = run(QStringList{QStringLiteral("--config"), data.path()} + args);
        QTEST(o.exitCode, "exitCode");
        QFETCH(QString, out);
        QFETCH(QString, err);
        QVERIFY2(out.isEmpty() ? o.out.isEmpty() : o.out.startsWith(out), qPrintable(o.out));
        QVERIFY2(err.isEmpty() ? o.err.isEmpty() : o.err.startsWith(err), qPrintable(o.err));
        QCOMPARE(entries(data.path()), QStringList());
        if (!primary)
            return;
        // Nothing was forwarded: a good line sent after it is the first the
        // instance receives after its own.
        QCOMPARE(primary->forward({}), 0);
        QVERIFY(primary->waitForLog(QStringLiteral("Parsing command arguments"), 2));
        QCOMPARE(primary->log().count(QLatin1String("Parsing command arguments")), 2);
        QVERIFY(primary->log().contains(QLatin1String("Parsing command arguments [2]: --config ")));
    }
};

QTEST_GUILESS_MAIN(CommandLineE2eTest)
#include "test_commandline_e2e.moc"
