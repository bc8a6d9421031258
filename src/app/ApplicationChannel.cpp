// The application's side of the single-instance channel: handing a
// command to the instance that runs, and taking one from a later start.
#include "app/Application.h"

#include "app/CommandRouter.h"
#include "core/DurableFile.h"
#include "core/Log.h"
#include "core/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The note holds a socket path: a few hundred bytes at most.
constexpr qint64 kMaxNoteBytes = 4096;
// What a message quotes of a name read from the note.
constexpr int kMaxQuotedChars = 200;

// The note is read without following a link and without waiting for a
// writer, and only when it is a short regular file: a FIFO, a device or a
// huge file planted there must not hang or flood the start. problem says
// why a note that is there was not read.
QString readChannelNote(QString* problem)
{
    const int fd = ::open(QFile::encodeName(channelNotePath()).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            *problem = errno == ELOOP ? QStringLiteral("it is a link") : QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        *problem = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(st.st_mode))
        *problem = QStringLiteral("it is not a regular file");
    else if (st.st_size > kMaxNoteBytes)
        *problem = QStringLiteral("it holds %1 bytes").arg(qint64(st.st_size));
    else {
        bytes.resize(kMaxNoteBytes + 1);
        const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.resize(n > 0 ? qsizetype(n) : 0);
        if (n < 0)
            *problem = QString::fromLocal8Bit(std::strerror(errno));
        else if (n > kMaxNoteBytes)
            *problem = QStringLiteral("it holds over %1 bytes").arg(kMaxNoteBytes);
    }
    ::close(fd);
    return problem->isEmpty() ? QFile::decodeName(bytes) : QString();
}

// A name read from a file quoted in a message: control characters (a
// terminal's escape sequences) shown as '?', and cut.
QString printable(const QString& name)
{
    QString out = name.left(kMaxQuotedChars);
    for (QChar& c : out)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return name.size() > kMaxQuotedChars ? out + QStringLiteral("...") : out;
}

} // namespace

void Application::writeChannelNote()
{
    const QString why = replaceFile(channelNotePath(), QFile::encodeName(SingleInstance::defaultServerName()));
    if (!why.isEmpty())
        logWarning("app", QStringLiteral("cannot write %1: %2").arg(channelNotePath(), why));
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
    QString noteProblem;
    bool lockFreed = false;
    // Nobody on our channel: the holder listens where this start cannot
    // reach it (another runtime folder), has not got that far yet, or has
    // ended meanwhile.
    const auto holderMayListenYet = [&] {
        noteProblem.clear();
        elsewhere = readChannelNote(&noteProblem);
        if (!noteProblem.isEmpty() || (!elsewhere.isEmpty() && elsewhere != channel))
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
    if (!noteProblem.isEmpty()) {
        std::fprintf(stderr, "korvane: the data folder %s is in use by another instance (pid %lld); its channel note %s "
                             "was not read: %s\n",
                     qPrintable(dataDir()), static_cast<long long>(lock.holderPid), qPrintable(channelNotePath()),
                     qPrintable(noteProblem));
        return kForwardFailedExitCode;
    }
    if (!elsewhere.isEmpty() && elsewhere != channel) {
        std::fprintf(stderr, "korvane: the data folder %s is in use by another instance (pid %lld), which listens on %s\n",
                     qPrintable(dataDir()), static_cast<long long>(lock.holderPid), qPrintable(printable(elsewhere)));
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
