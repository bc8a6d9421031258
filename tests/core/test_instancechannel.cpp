// The channel's answers: every forwarded command is answered once on its
// connection, the launcher waits for that answer, and a live primary's
// socket is never taken for a stale one.
#include "core/InstanceChannel.h"
#include "core/SingleInstance.h"

#include "SingleInstanceChild.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using kv::test::kHangMs;

namespace {

// forwardToRunningInstance on a thread of its own, while this one runs the
// primary's event loop.
class Launcher {
public:
    Launcher(const QString& server, const QStringList& args)
        : thread_([this, server, args] {
            outcome_ = kv::forwardToRunningInstance(server, args, kHangMs);
            done_ = true;
        })
    {
    }
    ~Launcher() { thread_.join(); }
    // Waits for the answer while the event loop runs.
    kv::ForwardOutcome outcome()
    {
        if (!QTest::qWaitFor([this] { return done_.load(); }, 2 * kHangMs))
            return {kv::ForwardResult::Failed, QStringLiteral("the launcher hung")};
        return outcome_;
    }

private:
    kv::ForwardOutcome outcome_;
    std::atomic<bool> done_ {false};
    std::thread thread_;
};

// Plain connections that end in the listener's queue without being taken.
std::vector<int> fillQueue(const QString& server)
{
    std::vector<int> fds;
    for (int fd; (fd = kv::connectLocalSocket(QFile::encodeName(server), SOCK_NONBLOCK)) >= 0;)
        fds.push_back(fd);
    return fds;
}

ino_t inode(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

enum class Primary { Answers, AnswersLater, Refuses, KeepsNothing, Quitting };

} // namespace

Q_DECLARE_METATYPE(Primary)
Q_DECLARE_METATYPE(kv::ForwardResult)

class TestInstanceChannel : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        server_ = dir_->filePath(QStringLiteral("si.sock"));
    }
    void cleanup()
    {
        for (auto& p : children_) {
            ::kill(pid_t(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished(kHangMs);
        }
        children_.clear();
        dir_.reset();
    }

    void everyCommandIsAnswered_data()
    {
        QTest::addColumn<Primary>("primary");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<kv::ForwardResult>("result");
        QTest::addColumn<QString>("reason");
        const QStringList snip{"snip", "--fullscreen"};
        const kv::ForwardResult done = kv::ForwardResult::Done;
        const kv::ForwardResult failed = kv::ForwardResult::Failed;
        QTest::newRow("done") << Primary::Answers << snip << done << "";
        QTest::newRow("done later") << Primary::AnswersLater << snip << done << "";
        QTest::newRow("refused") << Primary::Refuses << snip << failed << "a snip is open";
        QTest::newRow("dropped") << Primary::KeepsNothing << snip << failed << "the running instance dropped the command";
        QTest::newRow("quitting") << Primary::Quitting << snip << failed << "Korvane is quitting";
        QTest::newRow("too long") << Primary::Answers << QStringList{QString(int(kv::SingleInstance::kMaxMessageBytes), 'x')}
                                  << failed << "the command line is over 1048576 bytes";
    }
    void everyCommandIsAnswered()
    {
        QFETCH(Primary, primary);
        QFETCH(QStringList, args);
        kv::SingleInstance instance(server_);
        QVERIFY(instance.isPrimary());
        if (primary == Primary::Quitting)
            instance.refuseFromNowOn(QStringLiteral("Korvane is quitting"));
        int received = 0;
        connect(&instance, &kv::SingleInstance::messageReceived, this, [&](const QStringList&, const kv::CommandReply& reply) {
            ++received;
            if (primary == Primary::Answers)
                reply.succeed();
            else if (primary == Primary::Refuses)
                reply.fail(QStringLiteral("a snip is open"));
            else if (primary == Primary::AnswersLater)
                QTimer::singleShot(200, this, [reply] { reply.succeed(); });
        });
        Launcher launcher(server_, args);
        const kv::ForwardOutcome outcome = launcher.outcome();
        QTEST(outcome.result, "result");
        QTEST(outcome.reason, "reason");
        QCOMPARE(received, primary == Primary::Quitting || args.size() == 1 ? 0 : 1);
    }

    // A launcher from before the answers writes its message and goes: it is
    // served as ever, and the answer nobody reads harms nothing.
    void launcherThatDoesNotWaitIsServed()
    {
        kv::SingleInstance instance(server_);
        QSignalSpy received(&instance, &kv::SingleInstance::messageReceived);
        {
            QLocalSocket old;
            old.connectToServer(server_);
            QVERIFY(old.waitForConnected(kHangMs));
            old.write(kv::encodeInstanceMessage({"paste"}));
            QVERIFY(old.waitForBytesWritten(kHangMs));
        }
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kHangMs);
        QCOMPARE(received.at(0).at(0).toStringList(), QStringList{"paste"});
        received.at(0).at(1).value<kv::CommandReply>().succeed();
        connect(&instance, &kv::SingleInstance::messageReceived, this,
                [](const QStringList&, const kv::CommandReply& reply) { reply.succeed(); });
        Launcher next(server_, {"snip"});
        QCOMPARE(next.outcome().result, kv::ForwardResult::Done);
    }

    // Connections that send nothing fill the channel: a launcher behind them
    // is told to come back, and does, until they are let go.
    void launcherWaitsBehindIdleConnections()
    {
        kv::SingleInstance instance(server_); // idle ones go after the usual time
        connect(&instance, &kv::SingleInstance::messageReceived, this,
                [](const QStringList&, const kv::CommandReply& reply) { reply.succeed(); });
        kv::test::MessageCapture log;
        std::vector<std::unique_ptr<QLocalSocket>> idle;
        for (int i = 0; i <= kv::SingleInstance::kMaxConnections; ++i) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(server_);
            QVERIFY(idle.back()->waitForConnected(kHangMs));
        }
        Launcher launcher(server_, {"snip"});
        QCOMPARE(launcher.outcome().result, kv::ForwardResult::Done);
        QVERIFY2(log.contains(QStringLiteral("refused a connection: 32 already open")), qPrintable(log.lines().join('\n')));
    }

    // A primary too busy to take connections (here: stopped) has a full
    // queue; a start meanwhile neither removes its socket nor listens
    // itself, and the primary takes commands again once it goes on.
    void busyPrimaryKeepsItsSocket()
    {
        QProcess* primary = startChild({"--role", server_});
        QCOMPARE(readLine(primary), QStringLiteral("primary"));
        const ino_t socket = inode(server_);
        ::kill(pid_t(primary->processId()), SIGSTOP);
        std::vector<int> queued = fillQueue(server_);
        QVERIFY(!queued.empty());
        {
            kv::SingleInstance start(server_);
            QVERIFY(!start.isPrimary());
        }
        QCOMPARE(inode(server_), socket);
        for (int fd : queued)
            ::close(fd);
        ::kill(pid_t(primary->processId()), SIGCONT);
        Launcher launcher(server_, {"paste"});
        QCOMPARE(launcher.outcome().result, kv::ForwardResult::Done);
        QCOMPARE(readLine(primary), QStringLiteral("[\"paste\"]"));
    }

private:
    QProcess* startChild(const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        p->start(QCoreApplication::applicationFilePath(), args);
        children_.push_back(std::move(p));
        return children_.back().get();
    }
    static QString readLine(QProcess* p)
    {
        const auto lineOrEnd = [p] { return p->canReadLine() || (!p->waitForReadyRead(50) && p->state() == QProcess::NotRunning); };
        return QTest::qWaitFor(lineOrEnd, kHangMs) ? QString::fromUtf8(p->readLine()).trimmed() : QString();
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString server_;
    std::vector<std::unique_ptr<QProcess>> children_;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("--role"))
        return kv::test::runRole(args.at(2));
    TestInstanceChannel test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_instancechannel.moc"
