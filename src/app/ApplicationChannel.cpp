// The application's side of the single-instance channel: handing a
// command to the instance that runs, and taking one from a later start.
#include "app/Application.h"

#include "app/CommandRouter.h"
#include "core/Log.h"
#include "core/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace kv {
namespace {

// A forwarded command is answered when it is done; a start waits this long
// for the answer, and for an instance still starting to take it.
constexpr int kAnswerTimeoutMs = 60000;
// A second start whose command was not carried out says so by its exit
// code and on standard error, so scripts can tell.
constexpr int kForwardFailedExitCode = 1;

// The channel the instance holding the data folder listens on, for a start
// that finds the folder taken but nobody on its own channel.
QString channelNotePath()
{
    return dataDir() + QStringLiteral("/korvane.channel");
}

QString readChannelNote()
{
    QFile note(channelNotePath());
    return note.open(QIODevice::ReadOnly) ? QFile::decodeName(note.readAll()) : QString();
}

} // namespace

void Application::writeChannelNote()
{
    QFile note(channelNotePath());
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
        note.write(QFile::encodeName(SingleInstance::defaultServerName()));
}

void Application::removeChannelNote()
{
    QFile::remove(channelNotePath());
}

// Another instance holds this data folder: the command goes to it, through
// the channel it listens on once its own start has got that far. The exit
// code, or -1 when the holder has ended meanwhile and the lock is ours.
int Application::forwardToDataDirOwner(const QStringList& args, DataDirLock& lock)
{
    const QStringList forwarded = withAbsolutePaths(args, QDir::currentPath());
    const QString channel = SingleInstance::defaultServerName();
    QString elsewhere;
    bool lockFreed = false;
    // Nobody on our channel: the holder listens where this start cannot
    // reach it (another runtime folder), has not got that far yet, or has
    // ended meanwhile.
    const auto holderMayListenYet = [&] {
        elsewhere = readChannelNote();
        if (!elsewhere.isEmpty() && elsewhere != channel)
            return false;
        lock = lockDataDir();
        lockFreed = !lock.heldElsewhere;
        return !lockFreed;
    };
    const ForwardOutcome outcome = forwardToRunningInstance(channel, forwarded, kAnswerTimeoutMs, holderMayListenYet);
    if (outcome.result == ForwardResult::Done)
        return 0;
    if (outcome.result != ForwardResult::NoInstance) {
        std::fprintf(stderr, "korvane: %s\n", qPrintable(outcome.reason));
        return kForwardFailedExitCode;
    }
    if (lockFreed)
        return -1;
    if (!elsewhere.isEmpty() && elsewhere != channel) {
        std::fprintf(stderr, "korvane: the data folder %s is in use by another instance (pid %lld), which listens on %s\n",
                     qPrintable(dataDir()), static_cast<long long>(lock.holderPid), qPrintable(elsewhere));
        return kForwardFailedExitCode;
    }
    std::fprintf(stderr, "korvane: the data folder %s is in use by another instance (pid %lld), which took no command within %d s\n",
                 qPrintable(dataDir()), static_cast<long long>(lock.holderPid), kAnswerTimeoutMs / 1000);
    return kForwardFailedExitCode;
}

int Application::forwardToPrimary(const QStringList& args)
{
    logInfo("app", QStringLiteral("Another instance owns the session, forwarding the command line"));
    if (singleInstance_->sendToPrimary(withAbsolutePaths(args, QDir::currentPath()), kAnswerTimeoutMs))
        return 0;
    if (singleInstance_->socketOfAnotherUser())
        std::fprintf(stderr, "korvane: %s is owned by another user; set XDG_RUNTIME_DIR or remove it\n",
                     qPrintable(SingleInstance::defaultServerName()));
    else
        std::fprintf(stderr, "korvane: %s\n", qPrintable(singleInstance_->sendError()));
    return kForwardFailedExitCode;
}

// One instance runs per login: a command naming another data folder is not
// carried out in this one's.
void Application::takeForwardedCommand(const QStringList& args, const CommandReply& reply)
{
    const QString folder = parseArguments(args).configDir;
    const auto canonical = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    };
    if (!folder.isEmpty() && canonical(folder) != canonical(dataDir())) {
        logWarning("app", QStringLiteral("Refused a command for the data folder %1").arg(folder));
        reply.fail(QStringLiteral("Korvane is running with the data folder %1; one instance runs per login: quit "
                                  "it, then give the command for %2 again")
                       .arg(dataDir(), folder));
        return;
    }
    router_->handleArguments(args, reply);
}

} // namespace kv
