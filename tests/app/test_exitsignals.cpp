// An exit signal ends the program: through the orderly end when the GUI
// thread takes it up, and at once, as without a handler, when the GUI
// thread is held in a long step and cannot.

#include "app/ExitSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kHangLimitMs = 60000; // ends a test that would hang, measures nothing

// The child's run: the event loop with the signals handled, held in a step
// that never ends when asked. It tells the parent through ready once the
// handler is in place, and leaves with 0 after an orderly end.
[[noreturn]] void childRun(int ready, bool held)
{
    kv::ExitSignals exitSignals;
    QEventLoop loop;
    QObject::connect(&exitSignals, &kv::ExitSignals::exitRequested, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, [ready, held] {
        (void)!::write(ready, "r", 1);
        while (held)
            ::pause(); // a step that never gives the loop back
    });
    loop.exec();
    ::_exit(0);
}

// How the child ended: its exit code, or minus the signal that ended it;
// nothing when it did not end within the hang limit.
std::optional<int> endOf(pid_t child)
{
    const QDeadlineTimer limit(kHangLimitMs);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (limit.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        QTest::qWait(20);
    }
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

class ExitSignalsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signalEndsTheProgram_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<int>("end");
        QTest::newRow("SIGTERM, taken up: the orderly end") << false << SIGTERM << 0;
        QTest::newRow("SIGINT, taken up: the orderly end") << false << SIGINT << 0;
        QTest::newRow("SIGTERM, GUI thread held: ended by the signal") << true << SIGTERM << -SIGTERM;
        QTest::newRow("SIGHUP, GUI thread held: ended by the signal") << true << SIGHUP << -SIGHUP;
    }
    void signalEndsTheProgram()
    {
        QFETCH(bool, held);
        QFETCH(int, signalNumber);
        QFETCH(int, end);
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(ready[0]);
            childRun(ready[1], held);
        }
        ::close(ready[1]);
        char r = 0;
        QCOMPARE(::read(ready[0], &r, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(::kill(child, signalNumber), 0);
        QCOMPARE(endOf(child), std::optional<int>(end));
    }
};

QTEST_GUILESS_MAIN(ExitSignalsTest)
#include "test_exitsignals.moc"
