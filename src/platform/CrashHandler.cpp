#include "platform/CrashHandler.h"

#include "platform/CrashText.h"
#include "platform/ThreadAltStack.h"

#include "core/DurableFile.h"
#include "core/Log.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

namespace kv::win {
namespace {

using crash::Text;
using crash::writeAll;
using crash::writeLiteral;
using crash::writeText;

// ---------------------------------------------------------------------------
// Static state. Written at installation, read at crash time.

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);
constexpr size_t kPathBytes = 1024;
constexpr size_t kMaxPrefixBytes = 992; // room for the date, time, pid and extension
constexpr size_t kReportBytes = 4096;
constexpr size_t kLogTailBytes = 8192;
constexpr int kLogTailLines = 50;
constexpr int kBacktraceFrames = 64;

// Our own codes for crashes that come from the C++ run time, not a signal.
constexpr uint32_t kPureCallCode = 0xE0000101u;
constexpr uint32_t kTerminateCode = 0xE0000102u;
constexpr const char* kReportedMarker = ".reported";

struct State {
    bool installed = false;
    char dumpPath[kPathBytes] = {}; // the prefix; the rest of the name is appended at crash time
    size_t prefixLength = 0;
    char dumpDir[kPathBytes] = {}; // the folder of dumpPath
    size_t dumpDirLength = 0;      // dumpPath's name starts after it and a '/'
    char logPath[kPathBytes] = {};
    char version[64] = {};
    char system[256] = {};
    long utcOffsetSeconds = 0;
    struct sigaction previousActions[kSignalCount] = {};
    std::terminate_handler previousTerminate = nullptr;
    stack_t previousAltStack = {};
    QString previousDump;
};

State state;
std::atomic<pid_t> crashingThread{0};
char report[kReportBytes];
char logTail[kLogTailBytes];
void* frames[kBacktraceFrames];
alignas(16) char altStack[64 * 1024];

// What the crash path was entered with.
struct Crash {
    int signal = 0;      // the signal the process ends by
    int signalCode = 0;  // si_code, for a signal
    pid_t sender = 0;    // the process that sent the signal (kill), or 0
    uint32_t code = 0;   // kPureCallCode or kTerminateCode; 0 for a signal
    const char* what = nullptr;
    uintptr_t address = 0;      // the instruction
    uintptr_t faultAddress = 0; // the memory accessed, for SIGSEGV and SIGBUS
    const ucontext_t* context = nullptr;
};

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    }
    return "signal";
}

pid_t currentThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

// ---------------------------------------------------------------------------
// The crash path.

// "-yyyymmdd-hhmmss-<pid>" in local time, from the offset taken at installation.
void appendTimeAndPid(Text& name)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t local = int64_t(now.tv_sec) + state.utcOffsetSeconds;
    int64_t days = local / 86400;
    int64_t seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    name.dec(uint64_t(year), 4).dec(uint64_t(month), 2).dec(uint64_t(day), 2).add("-");
    name.dec(uint64_t(seconds / 3600), 2).dec(uint64_t(seconds / 60 % 60), 2).dec(uint64_t(seconds % 60), 2).add("-");
    name.dec(uint64_t(::getpid()));
}

void addCrashSummary(Text& text, const Crash& crash)
{
    text.add("exception code: ");
    if (crash.code != 0) {
        text.hex(crash.code, 8).add(" (").add(crash.what).add(")\r\n");
    } else {
        text.add(signalName(crash.signal)).add(" (signal ").dec(uint64_t(crash.signal)).add(", code ");
        text.signedDec(crash.signalCode).add(")\r\n");
    }
    text.add("exception address: ").hex(crash.address, 16).add("\r\n");
    if (crash.sender != 0) {
        // Nothing faulted: another process (or this one) sent the signal.
        text.add("signal ").dec(uint64_t(crash.signal)).add(" sent by process ").dec(uint64_t(crash.sender)).add("\r\n");
        return;
    }
    if (crash.signal == SIGSEGV && crash.code == 0 && crash.context) {
#if defined(__x86_64__)
        // Bit 1 of the page-fault error code: the access was a write.
        const bool write = (crash.context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
        text.add("access violation: ").add(write ? "write" : "read").add(" at ").hex(crash.faultAddress, 16).add("\r\n");
#endif
    }
}

void writeRegisters(int fd, const ucontext_t* context)
{
#if defined(__x86_64__)
    static const char* const names[NGREG] = {"r8",  "r9",  "r10", "r11", "r12", "r13",    "r14", "r15",
                                             "rdi", "rsi", "rbp", "rbx", "rdx", "rax",    "rcx", "rsp",
                                             "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
    for (int i = 0; i < NGREG; ++i) {
        Text line(report, sizeof report);
        line.add(names[i]).add(" ").hex(uint64_t(context->uc_mcontext.gregs[i]), 16).add("\n");
        writeText(fd, line);
    }
#else
    (void)context;
    writeLiteral(fd, "(not recorded on this processor)\n");
#endif
}

void copyFile(int fd, const char* path)
{
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    ssize_t n = 0;
    while ((n = ::read(in, logTail, sizeof logTail)) > 0)
        writeAll(fd, logTail, size_t(n));
    ::close(in);
}

// The dump: what can be written safely, never process memory.
void writeDump(int fd, const Crash& crash)
{
    Text head(report, sizeof report);
    head.add("Korvane crash dump\n");
    if (crash.code == 0) {
        head.add("signal: ").dec(uint64_t(crash.signal)).add(" (").add(signalName(crash.signal)).add(")  code: ");
        head.signedDec(crash.signalCode);
        if (crash.sender != 0)
            head.add("  sent by process: ").dec(uint64_t(crash.sender)).add("\n");
        else
            head.add("  fault address: ").hex(crash.faultAddress, 16).add("\n");
    } else {
        head.add("exception code: ").hex(crash.code, 8).add(" (").add(crash.what).add(")\n");
    }
    head.add("instruction: ").hex(crash.address, 16).add("\nregisters:\n");
    writeText(fd, head);
    if (crash.context)
        writeRegisters(fd, crash.context);
    writeLiteral(fd, "backtrace:\n");
    const int count = ::backtrace(frames, kBacktraceFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    writeLiteral(fd, "memory map:\n");
    copyFile(fd, "/proc/self/maps");
}

// The last lines of the log: the bytes after the 51st line feed from the
// end of its last 8192 bytes, or all of them.
void appendLogTail(int fd)
{
    if (state.logPath[0] == '\0')
        return;
    const int in = ::open(state.logPath, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    const off_t size = ::lseek(in, 0, SEEK_END);
    ssize_t got = 0;
    if (size > 0 && ::lseek(in, size > off_t(kLogTailBytes) ? size - off_t(kLogTailBytes) : 0, SEEK_SET) >= 0) {
        ssize_t n = 0;
        while (size_t(got) < kLogTailBytes && (n = ::read(in, logTail + got, kLogTailBytes - size_t(got))) > 0)
            got += n;
    }
    ::close(in);
    if (got <= 0)
        return;
    ssize_t start = 0;
    int feeds = 0;
    for (ssize_t i = got - 1; i >= 0; --i) {
        if (logTail[i] == '\n' && ++feeds == kLogTailLines + 1) {
            start = i + 1;
            break;
        }
    }
    writeLiteral(fd, "\r\n--- last log lines ---\r\n");
    writeAll(fd, logTail + start, size_t(got - start));
}

// A file of the crash folder, opened through the folder itself: a link
// planted at the folder, or at the file, after the start is refused.
int createInDumpDir(int dir, const char* path)
{
    return ::openat(dir, path + state.dumpDirLength + 1, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void writeReport(int dir, const char* path, const Crash& crash)
{
    const int fd = createInDumpDir(dir, path);
    if (fd < 0)
        return;
    Text text(report, sizeof report);
    text.add("Korvane crash report\r\n");
    text.add("version: ").add(state.version).add("\r\n");
    text.add("system: ").add(state.system).add("\r\n");
    text.add("process: ").dec(uint64_t(::getpid())).add("  thread: ").dec(uint64_t(currentThreadId())).add("\r\n");
    addCrashSummary(text, crash);
    writeText(fd, text);
    appendLogTail(fd);
    ::close(fd);
}

// Ends the process by the crash's own signal, so that its parent sees it.
[[noreturn]] void endProcess(int sig)
{
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigemptyset(&defaults.sa_mask);
    ::sigaction(sig, &defaults, nullptr);
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

// Makes this thread the one that handles the crash. A crash inside the
// handler ends at once; a crash on another thread waits, so that the first
// one finishes its files and ends the process.
void claimCrash(int sig)
{
    const pid_t self = currentThreadId();
    pid_t owner = 0;
    if (crashingThread.compare_exchange_strong(owner, self))
        return;
    if (owner == self)
        endProcess(sig);
    for (;;)
        ::pause();
}

// Called by the thread that claimed the crash.
[[noreturn]] void handleCrash(const Crash& crash)
{
    if (state.prefixLength == 0)
        endProcess(crash.signal);

    Text name(state.dumpPath + state.prefixLength, kPathBytes - state.prefixLength);
    appendTimeAndPid(name);
    name.add(".dmp");
    const int dir = ::open(state.dumpDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        endProcess(crash.signal);
    const int fd = createInDumpDir(dir, state.dumpPath);
    if (fd < 0)
        endProcess(crash.signal);
    writeDump(fd, crash);
    ::close(fd);
    std::memcpy(state.dumpPath + state.prefixLength + name.size() - 4, ".txt", 4);
    writeReport(dir, state.dumpPath, crash);
    ::close(dir);
    endProcess(crash.signal);
}

void onSignal(int sig, siginfo_t* info, void* context)
{
    Crash crash;
    crash.signal = sig;
    crash.signalCode = info ? info->si_code : 0;
    // A signal from kill(), sigqueue() or tgkill() (si_code 0 or below)
    // carries the sender's process id where a fault carries its address.
    // abort() signals its own thread: that is no sender to name.
    const bool ownAbort = info && info->si_code == SI_TKILL && info->si_pid == ::getpid();
    if (info && info->si_code <= 0 && !ownAbort)
        crash.sender = info->si_pid;
    else if (info && (sig == SIGSEGV || sig == SIGBUS))
        crash.faultAddress = reinterpret_cast<uintptr_t>(info->si_addr);
    crash.context = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    if (crash.context)
        crash.address = uintptr_t(crash.context->uc_mcontext.gregs[REG_RIP]);
#endif
    claimCrash(sig);
    handleCrash(crash);
}

// The run-time handlers: a crash without a signal, ended by SIGABRT.
[[noreturn]] void onRuntimeFailure(uint32_t code, const char* what, void* returnAddress)
{
    // Claimed before the shared context is filled, so that a second thread
    // failing at the same moment cannot overwrite it.
    claimCrash(SIGABRT);
    static ucontext_t context;
    Crash crash;
    crash.signal = SIGABRT;
    crash.code = code;
    crash.what = what;
    crash.address = reinterpret_cast<uintptr_t>(returnAddress);
    if (::getcontext(&context) == 0)
        crash.context = &context;
    handleCrash(crash);
}

[[noreturn]] void onTerminate()
{
    onRuntimeFailure(kTerminateCode, "std::terminate", __builtin_return_address(0));
}

// ---------------------------------------------------------------------------
// Installation.

bool copyInto(char* buffer, size_t capacity, const QByteArray& bytes)
{
    if (size_t(bytes.size()) >= capacity)
        return false;
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
    return true;
}

QString systemText()
{
    struct utsname u {};
    if (::uname(&u) != 0)
        return QStringLiteral("unknown");
    return QStringLiteral("%1 %2 %3 %4").arg(QString::fromLocal8Bit(u.sysname), QString::fromLocal8Bit(u.release),
                                              QString::fromLocal8Bit(u.version), QString::fromLocal8Bit(u.machine));
}

long utcOffsetNow()
{
    const time_t now = ::time(nullptr);
    struct tm local {};
    return ::localtime_r(&now, &local) ? local.tm_gmtoff : 0;
}

QFileInfoList dumpsNewestFirst(const QString& folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.dmp")}, QDir::Files, QDir::Time);
}

void prune(const QString& folder, int keep)
{
    if (keep <= 0 || folder.isEmpty())
        return;
    const QFileInfoList dumps = dumpsNewestFirst(folder);
    int removed = 0;
    for (qsizetype i = keep; i < dumps.size(); ++i) {
        const QFileInfo& dump = dumps.at(i);
        QFile::remove(dump.dir().filePath(dump.completeBaseName() + QStringLiteral(".txt")));
        if (QFile::remove(dump.absoluteFilePath()))
            ++removed;
    }
    if (removed > 0)
        logInfo("platform", QStringLiteral("Pruned %1 old crash dump(s) from %2").arg(removed).arg(folder));
}

// The newest dump, unless an earlier start reported it already; the marker
// file beside the dumps names the last one reported.
QString unreportedNewestDump(const QString& folder)
{
    const QFileInfoList dumps = dumpsNewestFirst(folder);
    if (dumps.isEmpty())
        return {};
    const QString marker = QDir(folder).filePath(QLatin1String(kReportedMarker));
    const QString newest = dumps.first().fileName();
    QFile read(marker);
    if (read.open(QIODevice::ReadOnly) && QString::fromUtf8(read.readAll()).trimmed() == newest)
        return {};
    const QString why = replaceFile(marker, newest.toUtf8());
    if (!why.isEmpty())
        logWarning("platform", QStringLiteral("cannot write %1: %2").arg(marker, why));
    return dumps.first().absoluteFilePath();
}

void installHandlers()
{
    stack_t stack {};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    ::sigaltstack(&stack, &state.previousAltStack);

    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // While one crash is handled on a thread, a further fatal signal there
    // stays blocked; a fault it raises ends the process by default.
    ::sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        ::sigaddset(&action.sa_mask, sig);
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &state.previousActions[i]);
    state.previousTerminate = std::set_terminate(onTerminate);
}

} // namespace

QString crashVersionTag(const QString& version)
{
    if (version.isEmpty())
        return QStringLiteral("unknown");
    QString tag = version;
    for (QChar& c : tag) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return tag;
}

bool installCrashHandler(const CrashHandlerOptions& options)
{
    if (state.installed) {
        logWarning("platform", QStringLiteral("Crash handler is already installed"));
        return false;
    }
    state.previousDump.clear();
    // Dumps are written and pruned here: a link planted at the folder would
    // take them, and the pruning, elsewhere.
    if (const RemovedLink link = removeLink(options.dumpDir); link.kept()) {
        logWarning("platform", QStringLiteral("Crash handler not installed: crash folder %1 is a link to %2 that cannot be removed: %3")
                                   .arg(options.dumpDir, link.target, link.error));
        return false;
    } else if (link.found()) {
        makePrivateDir(options.dumpDir);
        logWarning("platform", QStringLiteral("Crash folder %1 was a link to %2: replaced by a folder of its own")
                                   .arg(options.dumpDir, link.target));
    }
    if (options.dumpDir.isEmpty() || !QFileInfo(options.dumpDir).isDir()) {
        logWarning("platform", QStringLiteral("Crash handler not installed: dump dir '%1' is missing").arg(options.dumpDir));
        return false;
    }
    const QString folder = QDir(options.dumpDir).absolutePath();
    const QString prefix = folder + QStringLiteral("/Korvane-") + crashVersionTag(options.version) + QLatin1Char('-');
    const QByteArray prefixBytes = QFile::encodeName(prefix);
    if (size_t(prefixBytes.size()) >= kMaxPrefixBytes || !copyInto(state.dumpPath, kPathBytes, prefixBytes) ||
        !copyInto(state.dumpDir, kPathBytes, QFile::encodeName(folder))) {
        logError("platform", QStringLiteral("Crash dump path is too long: %1").arg(prefix));
        return false;
    }
    state.prefixLength = size_t(prefixBytes.size());
    state.dumpDirLength = size_t(QFile::encodeName(folder).size());
    copyInto(state.version, sizeof state.version, options.version.left(int(sizeof state.version) - 1).toLatin1());
    copyInto(state.system, sizeof state.system, systemText().left(int(sizeof state.system) - 1).toLocal8Bit());
    state.utcOffsetSeconds = utcOffsetNow();
    const QString log = logFilePath();
    state.logPath[0] = '\0';
    if (QFileInfo::exists(log))
        copyInto(state.logPath, kPathBytes, QFile::encodeName(log));

    // backtrace() loads its unwinder on first use, which allocates: do it now.
    ::backtrace(frames, kBacktraceFrames);

    // A kill while the marker was written leaves its temporary file.
    for (const QString& name : removeTemporaryFiles(options.dumpDir, QLatin1String(kReportedMarker)))
        logInfo("platform", QStringLiteral("removed the unfinished write %1").arg(name));
    state.previousDump = unreportedNewestDump(options.dumpDir);
    prune(options.dumpDir, options.keep);

    crashingThread.store(0);
    installHandlers();
    if (!crash::threadsGetAltStacks())
        logWarning("platform", QStringLiteral("Threads start without an alternate signal stack: a stack overflow off the main thread leaves no crash report"));
    state.installed = true;
    logInfo("platform", QStringLiteral("Crash handler installed, dumps in %1 (keep %2)").arg(options.dumpDir).arg(options.keep));
    return true;
}

QString previousCrashDump()
{
    return state.previousDump;
}

void uninstallCrashHandler()
{
    if (!state.installed)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &state.previousActions[i], nullptr);
    std::set_terminate(state.previousTerminate);
    ::sigaltstack(&state.previousAltStack, nullptr);
    state.dumpPath[0] = '\0';
    state.prefixLength = 0;
    state.logPath[0] = '\0';
    state.installed = false;
    logInfo("platform", QStringLiteral("Crash handler uninstalled"));
}

void raiseDeliberateCrash()
{
    logWarning("platform", QStringLiteral("--crash-test: raising a deliberate access violation"));
    // Through a volatile pointer, so the compiler cannot turn the write into a trap.
    volatile int* volatile target = nullptr;
    *target = 0;
    ::_exit(0xAD); // 0xDEAD, as far as an exit status holds
}

bool crashInProgress()
{
    return crashingThread.load() != 0;
}

} // namespace kv::win

// A pure virtual call lands here in place of the C++ run time's own handler.
extern "C" [[noreturn]] void __cxa_pure_virtual()
{
    if (kv::win::state.installed)
        kv::win::onRuntimeFailure(kv::win::kPureCallCode, "pure virtual call", __builtin_return_address(0));
    kv::win::writeLiteral(STDERR_FILENO, "pure virtual method called\n");
    std::terminate();
}
