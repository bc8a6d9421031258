// The single-instance channel between real processes: this program runs
// itself as the other start ("--role" stays up as whatever it became and
// prints what it receives, "--send" forwards its arguments and exits,
// "--forward" does the same through the plain client a second start uses).
#include "core/SingleInstance.h"

#include "SingleInstanceChild.h"
#include "TestSupport.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kv::test::kHangMs;
using kv::test::printLine;
using kv::test::runRole;

// Exit codes: 2 this process became the primary itself, 0 the arguments were forwarded, 1 they
// were not. Tests compare these numbers with the exit code of the child process, so they have to
// stay distinct.
int runSend(const QString& server, const QStringList& args, int timeoutMs)
{
    kv::SingleInstance instance(server);
    if (instance.isPrimary())
        return 2;
    if (instance.sendToPrimary(args, timeoutMs))
        return 0;
    // Only a socket that belongs to someone else produces output. anotherUsersSocketIsNeverUsed()
    // compares the child's whole standard output with this text and its newline, so a further line
    // printed here would break that test.
    if (instance.socketOfAnotherUser())
        printLine("owned by another user");
    return 1;
}

// Exit codes: 0 done, 3 nobody listens, 1 not done.
int runForward(const QString& server, const QStringList& args)
{
    // Failed and Unusable share exit code 1. A test that has to tell them apart calls
    // forwardToRunningInstance() directly, as plainClientFindsNoInstance() does.
    switch (kv::forwardToRunningInstance(server, args, kHangMs).result) {
    case kv::ForwardResult::Done:
        return 0;
    case kv::ForwardResult::NoInstance:
        return 3;
    case kv::ForwardResult::Failed:
    case kv::ForwardResult::Unusable:
        break;
    }
    return 1;
}

// The spy stores the arguments of messageReceived as variants: index 0 is the argument list, index
// 1 the reply object. Taking it out of the spy lets a test answer after the signal has been
// delivered. The caller must have seen at least i + 1 messages first.
kv::CommandReply replyOf(const QSignalSpy& spy, qsizetype i)
{
    return spy.at(i).at(1).value<kv::CommandReply>();
}

// Counts the connections a server takes: each is a new child of it.
struct ChildCounter : QObject {
    // Counts from the moment the filter is installed; children the server already had are not
    // included.
    int added = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds 1 for a new child and 0 for other events. Returning false afterwards
        // lets the server handle the event as usual.
        added += event->type() == QEvent::ChildAdded;
        return false;
    }
};

// Builds one message as it goes over the socket: QDataStream writes a byte array as a 32-bit
// big-endian length followed by the bytes. The 9 bytes of ["a","b"] become 13, and cutting the
// result at 2 or 5 lands inside the length or just after the first payload byte.
QByteArray frame(const QByteArray& payload)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << payload;
    return bytes;
}

} // namespace

// The primary under test lives either in this process, where a signal spy sees its messages, or in
// a child started from this same executable. A primary in this process is served only while the
// event loop runs, which decides where the tests may block.
class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // QtTest pairs a slot with the one of the same name plus _data and runs it once per row, with
    // init() and cleanup() around each run.
    void roundTripArguments_data();
    void roundTripArguments();
    void framing_data();
    void framing();
    void sizeCap_data();
    void sizeCap();
    void hostileClients_data();
    void hostileClients();
    void primaryDoesNotSend();
    void endedPrimaryRemovesItsSocket();
    void endingPrimaryWaitsForAStartDecidingItsRole();
    void unreachablePrimaryFails();
    void staleSocketOfKilledPrimary();
    void plainClientFindsNoInstance_data();
    void plainClientFindsNoInstance();
    void simultaneousStartsGiveOnePrimary();
    void anotherUsersSocketIsNeverUsed_data();
    void anotherUsersSocketIsNeverUsed();
    void anotherUsersConnectionIsRefused();
    void defaultServerNameIsPrivate();
    void forwardedPathsBecomeAbsolute_data();
    void forwardedPathsBecomeAbsolute();

private:
    QProcess* startChild(const QStringList& args, const QStringList& prefix = {});
    static QString readLine(QProcess* p, int timeoutMs = kHangMs);
    static bool finished(QProcess* p);
    QStringList asUser(uid_t uid);

    // Holds the socket and its lock file. asUser() may replace it in the middle of a test, which
    // changes server_ too.
    std::unique_ptr<QTemporaryDir> dir_;
    // A full path and not a bare name, so the tests can look at the socket file, change its mode
    // and find the lock beside it.
    QString server_;
    // Owns the processes through pointers, so the raw pointers handed out by startChild() stay
    // valid when the vector grows.
    std::vector<std::unique_ptr<QProcess>> children_;
};

// A fresh folder per test and per data row, so no socket or lock of an earlier run can influence
// who becomes primary.
void TestSingleInstance::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    server_ = dir_->filePath(QStringLiteral("si.sock"));
}

// Also runs after a failed check has left the test early, so children that stay up are ended here.
// They are waited for before the folder goes, because a live one could still be using the socket
// in it.
void TestSingleInstance::cleanup()
{
    for (auto& p : children_) {
        p->kill();
        p->waitForFinished(2000);
    }
    children_.clear();
    dir_.reset();
}

// Starts this executable again in another role. A prefix is a command that runs it: its first
// element is the program, the rest come before our own path. With the list from asUser() the
// result is setpriv --reuid=65534 ... <this program> --role <socket>. The process belongs to
// children_ and the returned pointer is valid until cleanup().
QProcess* TestSingleInstance::startChild(const QStringList& args, const QStringList& prefix)
{
    auto p = std::make_unique<QProcess>();
    // Log output on standard error must not mix with the lines that readLine() and the output
    // checks read.
    p->setProcessChannelMode(QProcess::SeparateChannels);
    const QString self = QCoreApplication::applicationFilePath();
    if (prefix.isEmpty())
        p->start(self, args);
    else
        p->start(prefix.first(), prefix.mid(1) + QStringList{self} + args);
    children_.push_back(std::move(p));
    return children_.back().get();
}

// Waits for a complete line and returns it without surrounding white space. On a time-out or an
// early end of the process it returns what there is, possibly an empty string, so callers compare
// the text. It does not run this process's event loop, so a child that depends on a primary in
// this process must not be waited for here.
QString TestSingleInstance::readLine(QProcess* p, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!p->canReadLine() && clock.elapsed() < timeoutMs) {
        // A false result alone means only that 50 ms passed without output. The loop ends early
        // just when the process is gone as well, since no more can come then.
        if (!p->waitForReadyRead(50) && p->state() == QProcess::NotRunning)
            break;
    }
    return QString::fromUtf8(p->readLine()).trimmed();
}

// Also true when the process ended while the event loop ran.
bool TestSingleInstance::finished(QProcess* p)
{
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first. The wait blocks the event loop; a test whose primary lives in this process has to
    // receive and answer the message before calling this.
    return p->state() == QProcess::NotRunning || p->waitForFinished(kHangMs);
}

// Both clients get the same lists. The awkward one has quotes, a backslash, spaces, non-ASCII
// letters, a blank argument, an empty one and a %1, so splitting, trimming, dropping or
// substituting anywhere on the way shows up as a difference.
void TestSingleInstance::roundTripArguments_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QStringList>("args");
    for (const char* client : {"--send", "--forward"}) {
        QTest::addRow("%s command", client) << client << QStringList{"snip", "--fullscreen"};
        QTest::addRow("%s awkward", client) << client
                                            << QStringList{"snip", "--output", "/tmp/a \"q\" b\\c/Ä漢 .png", " ", "", "--x=%1"};
        QTest::addRow("%s none", client) << client << QStringList{};
    }
}

void TestSingleInstance::roundTripArguments()
{
    QFETCH(QString, client);
    QFETCH(QStringList, args);
    kv::SingleInstance primary(server_);
    QVERIFY(primary.isPrimary());
    QSignalSpy received(&primary, &kv::SingleInstance::messageReceived);

    QProcess* second = startChild(QStringList{client, server_} + args);
    // Waiting for the signal runs the event loop, which the primary needs to accept and read the
    // connection. Waiting for the child first would stall both sides.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kHangMs);
    QCOMPARE(received.at(0).at(0).toStringList(), args);
    // The answer goes out before the child is waited for, because its exit code depends on whether
    // the forwarding succeeded.
    replyOf(received, 0).succeed();
    QVERIFY(finished(second));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
}

// One row per way a stream can be cut. The socket keeps no message borders, so two messages may
// arrive in one read and one message in several.
void TestSingleInstance::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks"); // written 50 ms apart
    QTest::addColumn<QList<QStringList>>("expected");
    const QByteArray one = frame(R"(["a","b"])");
    const QByteArray two = frame(R"(["c"])");
    QTest::newRow("two messages back to back") << QList<QByteArray>{one + two} << QList<QStringList>{{"a", "b"}, {"c"}};
    // Five bytes are the whole length prefix and one byte of the payload.
    QTest::newRow("one message in two halves") << QList<QByteArray>{one.left(5), one.mid(5)} << QList<QStringList>{{"a", "b"}};
    // Two bytes are half of the length prefix, so the length itself cannot be read yet.
    QTest::newRow("length prefix split") << QList<QByteArray>{one.left(2), one.mid(2)} << QList<QStringList>{{"a", "b"}};
    // The framing is right and only the content is not: one message with an empty argument list is
    // expected, not silence.
    QTest::newRow("not json") << QList<QByteArray>{frame("hello")} << QList<QStringList>{{}};
    // Elements that are not strings turn into empty ones, which keeps the position of the
    // arguments around them.
    QTest::newRow("non-string elements") << QList<QByteArray>{frame(R"(["x",1,null])")} << QList<QStringList>{{"x", "", ""}};
    // One byte short of complete when the client leaves, so nothing may be delivered.
    QTest::newRow("incomplete then gone") << QList<QByteArray>{one.left(one.size() - 1)} << QList<QStringList>{};
}

void TestSingleInstance::framing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QStringList>, expected);
    kv::SingleInstance primary(server_);
    QSignalSpy received(&primary, &kv::SingleInstance::messageReceived);

    QLocalSocket client;
    client.connectToServer(server_);
    // Connecting succeeds as soon as the kernel has queued the connection on the listening socket,
    // so this blocking wait works although the primary in this same thread has not accepted it
    // yet.
    QVERIFY(client.waitForConnected(1000));
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (i > 0) {
            QTest::qWait(50);
            QCOMPARE(received.size(), 0); // nothing before the last byte
        }
        client.write(chunks.at(i));
        client.flush();
    }
    client.disconnectFromServer();
    // Gives a wrong extra message time to arrive. For the row that expects none, the comparison
    // below would otherwise hold at once and prove nothing.
    QTest::qWait(100);
    QTRY_COMPARE(received.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(received.at(i).at(0).toStringList(), expected.at(i));
    // The primary lets go of every connection that has ended.
    QTRY_VERIFY(primary.findChildren<QLocalSocket*>().isEmpty());
}

// The cap counts the payload alone, without the 4 bytes of the length prefix. Both sides of the
// border are tried, 1048576 and 1048577 bytes.
void TestSingleInstance::sizeCap_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("exactly the cap") << kv::SingleInstance::kMaxMessageBytes << true;
    QTest::newRow("one byte over") << kv::SingleInstance::kMaxMessageBytes + 1 << false;
}

void TestSingleInstance::sizeCap()
{
    QFETCH(quint32, length);
    QFETCH(bool, delivered);
    kv::SingleInstance primary(server_);
    QSignalSpy received(&primary, &kv::SingleInstance::messageReceived);
    kv::test::MessageCapture log;

    QLocalSocket client;
    client.connectToServer(server_);
    QVERIFY(client.waitForConnected(1000));
    // The bracket and quote at either end add 4 bytes: 1048572 letters give a payload of 1048576.
    const QByteArray argument(qsizetype(length) - 4, 'a'); // ["..."] around it
    client.write(frame("[\"" + argument + "\"]"));
    client.flush();
    if (delivered) {
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QString::fromLatin1(argument)});
        QVERIFY(!log.contains(QStringLiteral("refused")));
        client.disconnectFromServer();
    } else {
        // The client notices the refusal as a closed connection. Waiting for that also makes sure
        // the primary has dealt with the message before the log and the spy are looked at.
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
        // The number is written out, so this text has to follow when kMaxMessageBytes changes.
        QVERIFY(log.contains(QStringLiteral("message over 1048576 bytes refused")));
        QCOMPARE(received.size(), 0);
    }
    QTRY_VERIFY(primary.findChildren<QLocalSocket*>().isEmpty());
}

// Clients that connect and hold on to unfinished messages, or just hold
// connections open: the primary keeps a bounded number of them and a
// bounded amount of their bytes, and lets idle ones go.
void TestSingleInstance::hostileClients_data()
{
    QTest::addColumn<int>("clients");
    // Includes the 4 bytes of the length prefix, so 1000 means the prefix and 996 payload bytes.
    QTest::addColumn<int>("bytesEach"); // of a message announced as 1 MiB
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("logged");
    // The 200 ms pass without the rest of the message, and the only connection is dropped.
    QTest::newRow("idle unfinished message") << 1 << 1000 << 200 << 0
                                             << "command channel: dropped an idle connection holding 1000 bytes";
    // Nine connections hold 8100000 bytes, which fits below 8388608; a tenth would make it
    // 9000000. The idle time of a minute keeps the idle rule from lowering the count during the
    // test.
    QTest::newRow("unfinished messages past the total") << 12 << 900000 << 60000 << 9
                                                        << "over 8388608 bytes of unfinished messages";
    // These clients send nothing, so only their number counts: 32 of the 40 stay.
    QTest::newRow("connections past the limit") << 40 << 0 << 60000 << 32 << "refused a connection: 32 already open";
}

void TestSingleInstance::hostileClients()
{
    QFETCH(int, clients);
    QFETCH(int, bytesEach);
    QFETCH(int, idleMs);
    QFETCH(int, kept);
    QFETCH(QString, logged);
    kv::SingleInstance primary(server_);
    primary.setIdleTimeoutMs(idleMs);
    kv::test::MessageCapture log;
    QByteArray unfinished;
    // The prefix announces a payload of exactly the allowed size, so the message is not refused
    // for its length, and cutting it leaves it incomplete. Without bytes to send the array stays
    // empty and the write below sends nothing.
    if (bytesEach > 0)
        unfinished = frame(QByteArray(kv::SingleInstance::kMaxMessageBytes, 'a')).left(bytesEach);

    // Each connection is taken before the next one comes, so the count at
    // the limit is exact: a limit off by one keeps one connection less.
    auto* server = primary.findChild<QLocalServer*>();
    QVERIFY(server);
    ChildCounter taken;
    // Installed before the first client connects, so the count starts at zero and matches the loop
    // index.
    server->installEventFilter(&taken);
    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    for (int i = 0; i < clients; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(server_);
        QVERIFY(socket->waitForConnected(kHangMs));
        socket->write(unfinished);
        // A refused connection counts as taken as well: the loop reaches 40 although 32 are kept.
        // Waiting here also runs the event loop, which moves the bytes written so far.
        QTRY_COMPARE_WITH_TIMEOUT(taken.added, i + 1, kHangMs);
        sockets.push_back(std::move(socket));
    }
    // The limits are checked from both ends: this counts the clients that still believe they are
    // connected, servedConnections() the sockets the primary holds.
    const auto connected = [&] {
        return std::count_if(sockets.begin(), sockets.end(),
                             [](const auto& s) { return s->state() == QLocalSocket::ConnectedState; });
    };
    // Counts by state and not by the mere existence of the object, since a socket that is closing
    // can still be among the children for a while.
    const auto servedConnections = [&] {
        const QList<QLocalSocket*> served = primary.findChildren<QLocalSocket*>();
        return std::count_if(served.begin(), served.end(),
                             [](const QLocalSocket* s) { return s->state() == QLocalSocket::ConnectedState; });
    };
    // Bytes that have arrived at the primary and wait unread in its sockets, summed over the
    // connections.
    const auto held = [&] {
        qint64 total = 0;
        for (const QLocalSocket* s : primary.findChildren<QLocalSocket*>())
            total += s->bytesAvailable();
        return total;
    };
    QTRY_COMPARE_WITH_TIMEOUT(connected(), kept, kHangMs);
    QCOMPARE(servedConnections(), kept);
    // Retried because the data can arrive later than the connection. For the second row the sum
    // settles at 9 * 900000 = 8100000.
    QTRY_COMPARE(held(), qint64(kept) * bytesEach);
    QVERIFY(held() <= kv::SingleInstance::kMaxBufferedBytes);
    QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
}

void TestSingleInstance::primaryDoesNotSend()
{
    kv::SingleInstance primary(server_);
    QSignalSpy received(&primary, &kv::SingleInstance::messageReceived);
    QVERIFY(!primary.sendToPrimary({"snip"}, 200));
    // A message sent to itself would arrive through the event loop, so it gets the chance to
    // before the count is checked.
    QTest::qWait(50);
    QCOMPARE(received.size(), 0);
}

void TestSingleInstance::endedPrimaryRemovesItsSocket()
{
    auto first = std::make_unique<kv::SingleInstance>(server_);
    QVERIFY(QFileInfo::exists(server_));
    // On Linux connecting to a socket file needs write permission on it, so leaving group and
    // others without it keeps their processes out.
    QCOMPARE(QFileInfo(server_).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFileDevice::Permissions());
    first.reset();
    QVERIFY(!QFileInfo::exists(server_));
    // The name can be used again at once. The temporary ends with this statement.
    QVERIFY(kv::SingleInstance(server_).isPrimary());
}

// A start deciding its role holds the lock beside the socket; a primary that
// ends meanwhile must neither vanish under that decision nor remove a socket
// the start has just created.
void TestSingleInstance::endingPrimaryWaitsForAStartDecidingItsRole()
{
    auto first = std::make_unique<kv::SingleInstance>(server_);
    QVERIFY(first->isPrimary());
    // Opened without O_CREAT, so this also checks that the primary has left the lock file in
    // place.
    const int fd = ::open(QFile::encodeName(server_ + QStringLiteral(".lock")).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // flock() locks belong to the open file, so this one conflicts with the primary's own even
    // inside one process. The call would hang here if a running primary kept the lock, so success
    // shows that it holds it only for moments.
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    std::atomic<bool> vanished {false};
    // The destructor below blocks this thread, so the part of the other start needs a thread of
    // its own. It looks for the socket every 5 ms for 300 ms and then closes the descriptor, which
    // releases the lock.
    std::thread decidingStart([&] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300) {
            if (!QFileInfo::exists(server_))
                vanished = true;
            QThread::msleep(5);
        }
        ::close(fd);
    });
    first.reset(); // waits for the lock
    // Joined before the flag is judged, and before the variables the thread refers to go out of
    // scope.
    decidingStart.join();
    QVERIFY(!vanished);
    QVERIFY(!QFileInfo::exists(server_));
}

void TestSingleInstance::unreachablePrimaryFails()
{
    // A folder that does not exist holds no lock, no listener and nobody
    // to reach: without the lock a start takes neither role.
    const QString server = dir_->filePath(QStringLiteral("missing/si.sock"));
    kv::test::MessageCapture log;
    kv::SingleInstance instance(server);
    QVERIFY(!instance.isPrimary());
    QVERIFY(log.contains(QStringLiteral("the single-instance lock %1.lock cannot be had").arg(server)));

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!instance.sendToPrimary({"snip"}, 200));
    QVERIFY(clock.elapsed() >= 200); // retried for the whole time-out
    QVERIFY(log.contains(QStringLiteral("cannot reach primary: ")));

    // The child waits 200 ms at most. Exit code 1 says it neither forwarded nor became primary,
    // which would be 2.
    QProcess* second = startChild({"--send=200", server, "snip"});
    QVERIFY(finished(second));
    QCOMPARE(second->exitCode(), 1);
}

void TestSingleInstance::staleSocketOfKilledPrimary()
{
    QProcess* first = startChild({"--role", server_});
    // The printed role shows that the child has decided and its socket exists. Killed earlier, it
    // might leave no file behind.
    QCOMPARE(readLine(first), QStringLiteral("primary"));
    // The kill gives the process no chance to run its destructor, unlike the orderly end in
    // endedPrimaryRemovesItsSocket().
    first->kill();
    QVERIFY(first->waitForFinished(2000));
    QVERIFY(QFileInfo::exists(server_)); // left behind

    kv::SingleInstance next(server_);
    QVERIFY(next.isPrimary());
    QSignalSpy received(&next, &kv::SingleInstance::messageReceived);
    // Becoming primary is not enough: a new start must also reach it under the name the stale file
    // had.
    QProcess* second = startChild({"--send", server_, "paste"});
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kHangMs);
    replyOf(received, 0).succeed();
    QVERIFY(finished(second));
    QCOMPARE(second->exitCode(), 0);
}

// The plain client tells "nobody there" from a failure, so a start goes on
// to become the first instance only when nobody listens.
void TestSingleInstance::plainClientFindsNoInstance_data()
{
    QTest::addColumn<bool>("leaveStaleSocket");
    QTest::newRow("no socket") << false;
    QTest::newRow("socket of a killed primary") << true;
}

void TestSingleInstance::plainClientFindsNoInstance()
{
    QFETCH(bool, leaveStaleSocket);
    if (leaveStaleSocket) {
        QProcess* first = startChild({"--role", server_});
        QCOMPARE(readLine(first), QStringLiteral("primary"));
        first->kill();
        QVERIFY(first->waitForFinished(2000));
        QVERIFY(QFileInfo::exists(server_));
    }
    // With a stale file the connection is refused, without one there is nothing to connect to.
    // Both have to give the same answer.
    QCOMPARE(kv::forwardToRunningInstance(server_, {"snip"}, 200).result, kv::ForwardResult::NoInstance);
    // A Unix socket address on Linux holds 108 bytes, so a name of 200 characters cannot be used.
    // That must not look like nobody listening.
    const QString tooLong = dir_->filePath(QString(200, QLatin1Char('x')));
    QCOMPARE(kv::forwardToRunningInstance(tooLong, {"snip"}, 200).result, kv::ForwardResult::Unusable);
}

// The first round starts without a socket file, the later ones with the one a killed primary left,
// so both ways of becoming primary are raced. The children stay up after printing their role, so
// all twenty exist together while they are counted.
void TestSingleInstance::simultaneousStartsGiveOnePrimary()
{
    constexpr int kStarts = 20;
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<QProcess*> starts;
        for (int i = 0; i < kStarts; ++i)
            starts.push_back(startChild({"--role", server_}));
        int primaries = 0;
        for (QProcess* p : starts) {
            const QString role = readLine(p);
            // An empty line, from a child that died or did not answer in time, fails here instead
            // of counting as a secondary.
            QVERIFY2(role == QLatin1String("primary") || role == QLatin1String("secondary"), qPrintable(role));
            primaries += role == QLatin1String("primary");
        }
        QCOMPARE(primaries, 1);
        for (QProcess* p : starts) {
            p->kill(); // the primary leaves a stale socket for the next round
            p->waitForFinished(2000);
        }
    }
}

// As root we can run a start as another user; elsewhere this cannot be set
// up. The socket then lives in a sticky folder every user can write, like /tmp.
QStringList TestSingleInstance::asUser(uid_t uid)
{
    // An empty list tells the caller to skip the test.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::geteuid() != 0 || setpriv.isEmpty())
        return {};
    // The first call moves the test to a new folder and changes server_, so it has to come before
    // anything is started on that path. A later call for another user finds the prefix and keeps
    // the folder, and both users meet at the same socket.
    if (!dir_->path().startsWith(QLatin1String("/tmp/kvsi-"))) {
        // QTemporaryDir creates a folder only its owner can enter, so the mode is widened right
        // after.
        dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/kvsi-XXXXXX"));
        ::chmod(QFile::encodeName(dir_->path()).constData(), 01777);
        server_ = dir_->filePath(QStringLiteral("si.sock"));
    }
    const QString id = QString::number(uid);
    // Supplementary groups are dropped too, or the process would keep the group rights of root.
    return {setpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

void TestSingleInstance::anotherUsersSocketIsNeverUsed_data()
{
    QTest::addColumn<bool>("senderIsRoot");
    QTest::addColumn<int>("senderExit"); // 2: it became primary, 1: it could not forward
    QTest::addColumn<QByteArray>("told"); // what the sender can tell its user
    QTest::newRow("root replaces it") << true << 2 << QByteArray();
    QTest::newRow("a third user refuses it") << false << 1 << QByteArray("owned by another user\n");
}

void TestSingleInstance::anotherUsersSocketIsNeverUsed()
{
    QFETCH(bool, senderIsRoot);
    QFETCH(int, senderExit);
    QFETCH(QByteArray, told);
    const QStringList nobody = asUser(65534);
    // Asked before the first child is started, because asUser() is what sets server_ to the shared
    // folder.
    if (nobody.isEmpty())
        QSKIP("needs root and setpriv to start a process as another user");
    QProcess* foreign = startChild({"--role", server_}, nobody);
    QCOMPARE(readLine(foreign), QStringLiteral("primary"));
    // Open to everyone, as a hostile user would leave it.
    ::chmod(QFile::encodeName(server_).constData(), 0666);

    const QStringList sender = senderIsRoot ? QStringList() : asUser(65533);
    // The plain client of a second start never sends to it: it fails, and
    // the program behind it then decides as below.
    QProcess* plain = startChild({"--forward", server_, "--output", "/secret/path.png"}, sender);
    QVERIFY(finished(plain));
    // Exit code 1 and not 3: somebody does listen, so the caller must not take this for a free
    // name.
    QCOMPARE(plain->exitCode(), 1);
    QProcess* mine = startChild({"--send", server_, "--output", "/secret/path.png"}, sender);
    QVERIFY(finished(mine));
    QCOMPARE(mine->exitCode(), senderExit);
    QCOMPARE(mine->readAllStandardOutput(), told);
    QTest::qWait(100);
    // The "primary" line was read above and a child in that role prints what it receives, so
    // silence means no argument got through.
    QCOMPARE(foreign->readAll(), QByteArray());
}

void TestSingleInstance::anotherUsersConnectionIsRefused()
{
    const QStringList nobody = asUser(65534);
    // The system's Python: one under root's home cannot be run as nobody.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (nobody.isEmpty() || !QFileInfo(python).isExecutable())
        QSKIP("needs root, setpriv and python3 to connect as another user");
    kv::SingleInstance primary(server_);
    QVERIFY(primary.isPrimary());
    QSignalSpy received(&primary, &kv::SingleInstance::messageReceived);
    ::chmod(QFile::encodeName(server_).constData(), 0666);

    // Sent as hex on the command line, because the length prefix contains zero bytes and a process
    // argument cannot.
    const QByteArray message = frame(R"(["snip"])");
    QProcess client;
    const QString script = QStringLiteral(
        "import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\n"
        // The primary may hang up before the message is out: the refusal.
        "try:\n s.sendall(bytes.fromhex(sys.argv[2]))\nexcept OSError:\n pass\ns.close()\n");
    client.start(nobody.first(), nobody.mid(1) + QStringList{python, "-c", script, server_, QString::fromLatin1(message.toHex())});
    // Polls with the event loop running, since the primary that has to accept this client lives in
    // this process.
    while (client.state() != QProcess::NotRunning)
        QTest::qWait(20);
    QCOMPARE(client.exitCode(), 0); // it did connect
    QTest::qWait(200);
    // The file mode let the client in, so what keeps the message out is the primary's own decision
    // about the connection.
    QCOMPARE(received.size(), 0);
}

void TestSingleInstance::defaultServerNameIsPrivate()
{
    const QString name = kv::SingleInstance::defaultServerName();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QVERIFY2(name.startsWith(runtime + QStringLiteral("/Korvane-")), qPrintable(name));

    // A runtime folder others may enter is not used.
    QTemporaryDir open;
    ::chmod(QFile::encodeName(open.path()).constData(), 0755);
    // Put back before the result is checked, as a failed check returns at once and would leave the
    // changed variable to later tests.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
    const QString fallback = kv::SingleInstance::defaultServerName();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QVERIFY2(fallback.startsWith(QDir::tempPath() + QStringLiteral("/Korvane-")), qPrintable(fallback));
    // The temporary folder is shared between users, so the user id in the name keeps their sockets
    // apart.
    QVERIFY(fallback.endsWith(QLatin1Char('-') + QString::number(::geteuid())));
}

void TestSingleInstance::forwardedPathsBecomeAbsolute_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("output") << QStringList{"snip", "--output", "shots/a.png"} << QStringList{"snip", "--output", "/w/shots/a.png"};
    QTest::newRow("absolute kept") << QStringList{"--output", "/x/a.png"} << QStringList{"--output", "/x/a.png"};
    // Paths are taken until the next option, so c.png behind --fullscreen stays as it is. The
    // folder is only put in front: /w/../b.png is not shortened.
    QTest::newRow("files until option") << QStringList{"paste", "--files", "a.png", "../b.png", "--fullscreen", "c.png"}
                                        << QStringList{"paste", "--files", "/w/a.png", "/w/../b.png", "--fullscreen", "c.png"};
    // Nothing follows the option, so there is no value to change and none may be read.
    QTest::newRow("output without value") << QStringList{"snip", "--output"} << QStringList{"snip", "--output"};
    // An empty value must not turn into the folder itself.
    QTest::newRow("empty value kept") << QStringList{"--output", ""} << QStringList{"--output", ""};
    QTest::newRow("config folder") << QStringList{"--config", "data", "snip"} << QStringList{"--config", "/w/data", "snip"};
    // The value of --config is a folder, also when it looks like an option.
    QTest::newRow("config value like an option") << QStringList{"--config", "--output", "snip"}
                                                 << QStringList{"--config", "/w/--output", "snip"};
}

void TestSingleInstance::forwardedPathsBecomeAbsolute()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    // The base folder need not exist; the arguments are worked on as text.
    QCOMPARE(kv::withAbsolutePaths(args, QStringLiteral("/w")), expected);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Argument 1 picks the role, argument 2 is the socket and the rest is forwarded unchanged. The
    // roles are tested before QtTest gets the command line, which would reject these options. In
    // "--send=200" the part behind the equals sign is the time-out; a plain "--send" uses kHangMs.
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("--role"))
        return runRole(args.at(2));
    // "--send=<ms>" waits that long at most.
    if (args.size() >= 3 && args.at(1).startsWith(QLatin1String("--send")))
        return runSend(args.at(2), args.mid(3), args.at(1).contains('=') ? args.at(1).section('=', 1).toInt() : kHangMs);
    if (args.size() >= 3 && args.at(1) == QLatin1String("--forward"))
        return runForward(args.at(2), args.mid(3));
    // No role was asked for, so this is the test run itself.
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_singleinstance.moc"
