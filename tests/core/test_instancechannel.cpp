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
    Launcher(const QString& server, const QStringList& args, int timeoutMs = kHangMs)
        : thread_([this, server, args, timeoutMs] {
            outcome_ = kv::forwardToRunningInstance(server, args, timeoutMs);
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

enum class Primary { Answers, AnswersLater, Refuses, KeepsNothing, Quitting, DropsWhileQuitting };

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
        QTest::newRow("dropped while quitting") << Primary::DropsWhileQuitting << snip << failed << "Korvane is quitting";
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
            else if (primary == Primary::DropsWhileQuitting) // taken, then the quit drops it
                QTimer::singleShot(0, this, [&instance, reply] { instance.refuseFromNowOn(QStringLiteral("Korvane is quitting")); });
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

    // A launcher that waits for its answer and has gone before its command
    // was read gave up (its time ran out, or the program was stopped): the
    // command is not carried out. One that never waits is served.
    void senderThatLeftBeforeItsTurn_data()
    {
        QTest::addColumn<bool>("waits");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<int>("served");
        QTest::newRow("waiting, gone") << true << false << 0;
        QTest::newRow("waiting, there") << true << true << 1;
        QTest::newRow("not waiting, gone") << false << false << 1;
    }
    void senderThatLeftBeforeItsTurn()
    {
        QFETCH(bool, waits);
        QFETCH(bool, stays);
        kv::SingleInstance instance(server_);
        QSignalSpy received(&instance, &kv::SingleInstance::messageReceived);
        kv::test::MessageCapture log;
        // Sent, and maybe closed, before the primary's event loop runs.
        const int fd = kv::connectLocalSocket(QFile::encodeName(server_), 0);
        QVERIFY(fd >= 0);
        const QByteArray message = kv::encodeInstanceMessage({"snip"}, waits);
        QCOMPARE(::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL), ssize_t(message.size()));
        if (!stays)
            ::close(fd);
        QFETCH(int, served);
        const QString dropped = QStringLiteral("command dropped: the caller stopped waiting");
        QVERIFY(QTest::qWaitFor([&] { return received.size() > 0 || log.contains(dropped); }, kHangMs));
        QCOMPARE(received.size(), served);
        QCOMPARE(log.contains(dropped), served == 0);
        if (stays)
            ::close(fd);
    }

    // Connections whose commands wait for their answers cost nothing more
    // than their socket: they do not fill the channel for the next one.
    void commandsWaitingForAnswersLeaveRoom()
    {
        kv::SingleInstance instance(server_);
        std::vector<kv::CommandReply> kept;
        connect(&instance, &kv::SingleInstance::messageReceived, this, [&](const QStringList& args, const kv::CommandReply& reply) {
            if (args == QStringList{"wait"})
                kept.push_back(reply);
            else
                reply.succeed();
        });
        std::vector<std::unique_ptr<QLocalSocket>> waiting;
        for (int i = 0; i < kv::SingleInstance::kMaxConnections + 8; ++i) {
            waiting.push_back(std::make_unique<QLocalSocket>());
            waiting.back()->connectToServer(server_);
            QVERIFY(waiting.back()->waitForConnected(kHangMs));
            waiting.back()->write(kv::encodeInstanceMessage({"wait"}, true));
            QVERIFY(waiting.back()->waitForBytesWritten(kHangMs));
            QTRY_COMPARE_WITH_TIMEOUT(kept.size(), size_t(i + 1), kHangMs);
        }
        Launcher launcher(server_, {"snip"});
        const kv::ForwardOutcome outcome = launcher.outcome();
        QCOMPARE(outcome.reason, QString());
        QCOMPARE(outcome.result, kv::ForwardResult::Done);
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

    // A refusal that quotes a long list (every missing file of a paste)
    // reaches the launcher cut, its beginning intact.
    void longRefusalIsCut()
    {
        kv::SingleInstance instance(server_);
        QString list;
        for (int i = 0; list.size() < 1024 * 1024; ++i)
            list += QStringLiteral("\n  /nowhere/picture-%1.png: no such file").arg(i);
        connect(&instance, &kv::SingleInstance::messageReceived, this,
                [&](const QStringList&, const kv::CommandReply& reply) { reply.fail(QStringLiteral("not pinned:") + list); });
        Launcher launcher(server_, {"paste"});
        const kv::ForwardOutcome outcome = launcher.outcome();
        QCOMPARE(outcome.result, kv::ForwardResult::Failed);
        QVERIFY2(outcome.reason.startsWith(QStringLiteral("not pinned:") + list.left(1000)), qPrintable(outcome.reason.left(200)));
        QVERIFY(outcome.reason.size() < 64 * 1024);
    }

    // Connections that trickle a byte now and then never go idle: a
    // launcher that is refused until its time is up says why, not only
    // that no answer came.
    void launcherRefusedToTheEndSaysWhy()
    {
        kv::SingleInstance instance(server_);
        instance.setIdleTimeoutMs(kHangMs);
        std::vector<std::unique_ptr<QLocalSocket>> holders;
        for (int i = 0; i < kv::SingleInstance::kMaxConnections; ++i) {
            holders.push_back(std::make_unique<QLocalSocket>());
            holders.back()->connectToServer(server_);
            QVERIFY(holders.back()->waitForConnected(kHangMs));
            holders.back()->write("\0", 1);
            QVERIFY(holders.back()->waitForBytesWritten(kHangMs));
        }
        Launcher launcher(server_, {"snip"}, 1500);
        const kv::ForwardOutcome outcome = launcher.outcome();
        QCOMPARE(outcome.result, kv::ForwardResult::Failed);
        QVERIFY2(outcome.reason.contains(QLatin1String("the running instance has 32 connections open")), qPrintable(outcome.reason));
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
