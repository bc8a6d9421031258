/*
 * Starts the korvane program on a data folder, watches it through its log and exit status, and
 * ends it. Both constructors launch it at once; the waits then poll the log or the window, or
 * block until the process ends. forward() and startForward() launch further processes on the same
 * folder, and finishedWith() turns a process's end into one number for them and for runKorvane().
 */
#include "KorvaneProcess.h"

#include "ExternalTool.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <csignal>

namespace kv::test {

QString korvaneProgram()
{
    return binDir() + QStringLiteral("/korvane");
}

KorvaneProcess::KorvaneProcess(const QVariantMap& settings, const QStringList& args)
    : ownDir_(std::make_unique<QTemporaryDir>())
    , dataDir_(ownDir_->path())
{
    if (!settings.isEmpty()) {
        // The end of this block destroys config, which writes the file, so the settings are on
        // disk before the program starts.
        QSettings config(dataDir_ + QStringLiteral("/config.ini"), QSettings::IniFormat);
        for (auto it = settings.begin(); it != settings.end(); ++it)
            config.setValue(it.key(), it.value());
    }
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(korvaneProgram(), QStringList{QStringLiteral("--config"), dataDir_} + args);
}

// ownDir_ stays null here, so the folder outlives this object and another one can be started on
// the same data.
KorvaneProcess::KorvaneProcess(const QString& dataDir, const QStringList& args)
    : dataDir_(dataDir)
{
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(korvaneProgram(), QStringList{QStringLiteral("--config"), dataDir_} + args);
}

KorvaneProcess::~KorvaneProcess()
{
    // With no process running processId() is 0, and kill() on 0 would signal the test's own
    // process group. SIGCONT goes first below because a stopped process does not handle SIGTERM
    // until it continues.
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process_.processId()), SIGCONT);
    ::kill(pid_t(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(kProgramWaitMs)) {
        process_.kill();
        process_.waitForFinished();
    }
}

QString KorvaneProcess::log() const
{
    return QString::fromUtf8(readFile(dataDir_ + QStringLiteral("/kvlog.txt")));
}

bool KorvaneProcess::waitForLog(const QString& text, int count) const
{
    // Counts over the whole log, not from this call on: to wait for a second occurrence of a line
    // already there, pass 2.
    return QTest::qWaitFor([&] { return log().count(text) >= count; }, kProgramWaitMs);
}

bool KorvaneProcess::waitForOverlayWindow() const
{
    return waitForWindowCovering(QStringLiteral("^Korvane$"), QGuiApplication::primaryScreen()->geometry());
}

QString KorvaneProcess::terminate()
{
    ::kill(pid_t(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(kProgramWaitMs))
        return QStringLiteral("did not end after SIGTERM");
    // A process killed by the signal itself counts as a crash exit, so passing takes a program
    // that catches SIGTERM and returns 0.
    if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
        return QStringLiteral("ended with %1 after SIGTERM").arg(process_.exitCode());
    return {};
}

int KorvaneProcess::waitForExit()
{
    if (!process_.waitForFinished(kProgramWaitMs) || process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

int KorvaneProcess::forward(const QStringList& args) const
{
    return runKorvane(QStringList{QStringLiteral("--config"), dataDir_} + args);
}

std::unique_ptr<QProcess> KorvaneProcess::startForward(const QStringList& args) const
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(korvaneProgram(), QStringList{QStringLiteral("--config"), dataDir_} + args);
    return p;
}

int finishedWith(QProcess& p, int limitMs)
{
    // The state is checked first because waitForFinished() also returns false for a process that
    // has already ended, which would then be reported as -2.
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int runKorvane(const QStringList& args, int limitMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(korvaneProgram(), args);
    return finishedWith(p, limitMs);
}

} // namespace kv::test
