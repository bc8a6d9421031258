// The running program driven as scripts drive it on a busy machine: the
// history keeps up with forwarded snips and a quit loses none of them, a
// command whose launcher gave up is not carried out later, and a second
// start is not held by what is planted at the channel note.
#include "CrowdedCores.h"
#include "ChannelClients.h"
#include "KorvaneProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv::test;

namespace {

QStringList historyPictures(const QString& dataDir)
{
    QStringList found;
    QDirIterator it(dataDir + QStringLiteral("/history"), {QStringLiteral("image.png")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// A folder only this user can open, as a runtime folder must be.
QString privateFolder(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

class LoadEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The program runs its workers as it does for a user: the test
        // environment would keep their priority.
        qunsetenv("KV_KEEP_WORKER_PRIORITY");
    }

    // Forty snips handed over beside busy loops: each one's picture reaches
    // the history folder promptly (it took minutes when the disk thread ran
    // below the busy loops), and a quit right after ends cleanly with every
    // picture announced on disk.
    void historyKeepsUpBesideBusyLoops()
    {
        CrowdedCores load(7, std::chrono::seconds(300));
        KorvaneProcess korvane;
        QVERIFY(korvane.waitForLog(QStringLiteral("Parsing command arguments")));
        constexpr int kSnips = 40;
        std::vector<Launch> launches(kSnips);
        for (Launch& l : launches)
            startLaunch(l, {QStringLiteral("--config"), korvane.dataDir(), "snip", "--fullscreen"});
        QVERIFY(finishLaunches(launches));
        int announced = 0;
        for (const Launch& l : launches) {
            QVERIFY2(l.exitCode == 0 || l.err.startsWith(QLatin1String("korvane: ")), qPrintable(l.err));
            announced += l.exitCode == 0 ? 1 : 0;
        }
        QVERIFY(announced > 0);
        // A bound the fault missed by far, and a well-kept history keeps by far.
        const bool keptUp = QTest::qWaitFor([&] { return historyPictures(korvane.dataDir()).size() >= announced; }, 30000);
        QVERIFY2(keptUp, qPrintable(QStringLiteral("%1 of %2 pictures on disk after 30 s")
                                        .arg(historyPictures(korvane.dataDir()).size())
                                        .arg(announced)));
        // One more burst, and the quit comes right after its answers.
        std::vector<Launch> more(8);
        for (Launch& l : more)
            startLaunch(l, {QStringLiteral("--config"), korvane.dataDir(), "snip", "--fullscreen"});
        QVERIFY(finishLaunches(more));
        for (const Launch& l : more)
            announced += l.exitCode == 0 ? 1 : 0;
        QCOMPARE(korvane.terminate(), QString());
        QCOMPARE(historyPictures(korvane.dataDir()).size(), announced);
    }

    // The program is stopped while a script waits for a file; the launcher
    // gives up after its bound and the script is told so. Once the program
    // goes on, that file is not written behind the script's back, and the
    // next command is carried out.
    void commandOfALauncherThatGaveUpIsDropped()
    {
        KorvaneProcess korvane;
        QVERIFY(korvane.waitForLog(QStringLiteral("Parsing command arguments")));
        QTemporaryDir out;
        const QString late = out.filePath(QStringLiteral("late.png"));
        const pid_t pid = pid_t(korvane.process().processId());
        ::kill(pid, SIGSTOP);
        const Launch gaveUp = runLaunch({QStringLiteral("--config"), korvane.dataDir(), "snip", "--fullscreen", "--output", late});
        ::kill(pid, SIGCONT);
        QCOMPARE(gaveUp.exitCode, 1);
        QVERIFY2(gaveUp.err.startsWith(QLatin1String("korvane: no answer from the running instance")), qPrintable(gaveUp.err));
        const QString next = out.filePath(QStringLiteral("next.png"));
        const Launch after = runLaunch({QStringLiteral("--config"), korvane.dataDir(), "snip", "--fullscreen", "--output", next});
        QCOMPARE(after.err, QString());
        QCOMPARE(after.exitCode, 0);
        QVERIFY(QFileInfo::exists(next));
        QVERIFY(!QFileInfo::exists(late));
        QVERIFY(korvane.log().contains(QStringLiteral("command dropped: the caller stopped waiting")));
        QCOMPARE(korvane.terminate(), QString());
    }

    // A start that finds the data folder held and nobody on its own channel
    // reads the holder's channel note. What is planted there ends that
    // start within its bound, told why, and nothing of it reaches the
    // terminal.
    void plantedChannelNote_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("told");
        QTest::newRow("fifo") << "fifo" << "it is not a regular file";
        QTest::newRow("link to /dev/zero") << "zero" << "it is a link";
        QTest::newRow("a megabyte") << "huge" << "it holds 1048576 bytes";
        QTest::newRow("escape sequences") << "escapes" << "which listens on ?]0;title?/run/x";
    }
    void plantedChannelNote()
    {
        QFETCH(QString, planted);
        QFETCH(QString, told);
        KorvaneProcess korvane;
        QVERIFY(korvane.waitForLog(QStringLiteral("Parsing command arguments")));
        const QString note = korvane.dataDir() + QStringLiteral("/korvane.channel");
        QVERIFY(QFile::remove(note));
        const QByteArray path = QFile::encodeName(note);
        if (planted == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        else if (planted == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), note));
        else {
            QFile file(note);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(planted == QLatin1String("huge") ? QByteArray(1024 * 1024, '\x1b') : QByteArray("\x1b]0;title\a/run/x"));
        }
        QTemporaryDir runtime;
        Launch second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), privateFolder(runtime, QStringLiteral("elsewhere")));
        second.process->setProcessEnvironment(env);
        // Should a read of /dev/zero come back, it ends in a failed
        // allocation, not in the machine's memory.
        second.process->setChildProcessModifier([] {
            const rlimit limit {3ull << 30, 3ull << 30};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        startLaunch(second, {QStringLiteral("--config"), korvane.dataDir(), "snip", "--fullscreen"});
        std::vector<Launch> one;
        one.push_back(std::move(second));
        QVERIFY2(finishLaunches(one), "the second start hung");
        const Launch& l = one.front();
        QCOMPARE(l.exitCode, 1);
        QVERIFY2(l.err.startsWith(QLatin1String("korvane: the data folder ")) && l.err.contains(told), qPrintable(l.err.left(400)));
        QVERIFY2(!l.err.contains(QLatin1Char('\x1b')) && !l.err.contains(QLatin1Char('\a')) && l.err.size() < 1000,
                 qPrintable(QStringLiteral("%1 characters told").arg(l.err.size())));
        QCOMPARE(korvane.terminate(), QString());
    }
};

QTEST_MAIN(LoadEndToEndTest)
#include "test_load_e2e.moc"
