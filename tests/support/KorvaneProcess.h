#pragma once

// The built program run as a user runs it, on a data folder of its own,
// its log read back.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

namespace kv::test {

// A loaded machine starts the program slowly: the limit only ends a hang.
inline constexpr int kProgramWaitMs = 60000;

// korvane --config <data folder> [args], its output going to the test's.
// Ended by SIGTERM when the object goes (and woken first, should the test
// have stopped it).
class KorvaneProcess {
public:
    // On a fresh data folder, the settings written into its configuration
    // before it starts.
    explicit KorvaneProcess(const QVariantMap& settings = {}, const QStringList& args = {});
    // On the given data folder.
    KorvaneProcess(const QString& dataDir, const QStringList& args);
    ~KorvaneProcess();

    QString dataDir() const { return dataDir_; }
    QProcess& process() { return process_; }
    QString log() const;
    // Waits until the log holds text count times.
    bool waitForLog(const QString& text, int count = 1) const;
    // Waits until the snip overlay's window covers the primary screen: its
    // "ready" line comes when it is asked to show, before the server maps it.
    bool waitForOverlayWindow() const;
    // Ends it as a session logout does (SIGTERM): empty when it ended
    // cleanly, else what happened.
    QString terminate();
    // Waits for it to end by itself: its exit code, -1 after a crash or when
    // it did not end.
    int waitForExit();
    // A second start on the same data folder (its command line goes to this
    // one): its exit code, as runKorvane.
    int forward(const QStringList& args) const;
    // The same, left running: it ends once its command is done (a snip's
    // file written), while the test drives the program. finishedWith gives
    // its exit code.
    std::unique_ptr<QProcess> startForward(const QStringList& args) const;

private:
    std::unique_ptr<QTemporaryDir> ownDir_;
    QString dataDir_;
    QProcess process_;
};

// The exit code of a process started by startForward, as runKorvane.
int finishedWith(QProcess& process, int limitMs = kProgramWaitMs);

// The built program's path.
QString korvaneProgram();

// korvane with args run to its end: its exit code, -1 after a crash, -2
// when it did not end within the limit.
int runKorvane(const QStringList& args, int limitMs = kProgramWaitMs);

} // namespace kv::test
