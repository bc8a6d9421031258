// Start-up of the program: the wall and CPU time from exec until its event
// loop's first idle turn, beside the "Launch time" it logs; the resident
// memory once it has settled; and a second start that forwards its command
// line against a bare QCoreApplication start measured in the same run, turn
// by turn.
#include "TestSupport.h"
#include "core/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

QString program(const char* name)
{
    return kv::test::binDir() + QLatin1Char('/') + QLatin1String(name);
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The process's user and system time so far, from /proc/<pid>/stat.
double cpuMs(qint64 pid)
{
    const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(pid));
    const QStringList fields = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    if (fields.size() < 13)
        return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// A /proc/<pid>/status field in KiB.
double statusKiB(qint64 pid, const QString& field)
{
    static const QRegularExpression number(QStringLiteral("(\\d+)"));
    for (const QString& line : readText(QStringLiteral("/proc/%1/status").arg(pid)).split(QLatin1Char('\n')))
        if (line.startsWith(field + QLatin1Char(':')))
            return number.match(line).captured(1).toDouble();
    return 0;
}

// The program on a fresh data folder, until its log holds `line`.
struct Started {
    QTemporaryDir data;
    QProcess process;
    QElapsedTimer clock;
    qint64 wallNs = 0;
    double cpuAtLine = 0; // the program's, read just before the log that held the line
    QString log;

    bool start(const QString& line)
    {
        clock.start();
        process.start(program("korvane"), {QStringLiteral("--config"), data.path()});
        return waitFor(line);
    }
    // Polls the log until it holds line: the wall time since exec in wallNs.
    // The program's CPU time is read before each look at the log, so the
    // figure kept is the one from before the line was seen.
    bool waitFor(const QString& line)
    {
        const QString path = data.filePath(QStringLiteral("kvlog.txt"));
        while (clock.elapsed() < 30000) {
            const double cpu = cpuMs(process.processId());
            log = readText(path);
            if (log.contains(line)) {
                cpuAtLine = cpu;
                wallNs = clock.nsecsElapsed();
                return true;
            }
            QThread::usleep(500);
        }
        return false;
    }
    ~Started()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(10000);
    }
};

// From exec until the event loop has taken its first turn: the program
// logs its command line just before it enters the loop, and a SIGTERM sent
// then is read by the loop after the work queued for its first turn (the
// read-aheads), so its "Signal 15 received" line marks the first idle turn.
// `launch_time_ms` is the program's own "Launch time" line, component
// creation alone; `until_launch_line_ms` the wall time until that line.
void BM_LaunchTime(benchmark::State& state)
{
    static const QRegularExpression launch(QStringLiteral(R"(Launch time: (\d+) ms)"));
    double logged = 0, cpu = 0, untilLine = 0;
    for (auto _ : state) {
        Started p;
        if (!p.start(QStringLiteral("Launch time"))) {
            state.SkipWithError("no Launch time line");
            return;
        }
        untilLine += double(p.wallNs) / 1e6;
        logged += launch.match(p.log).captured(1).toDouble();
        if (!p.waitFor(QStringLiteral("Parsing command arguments"))) {
            state.SkipWithError("the program did not reach its event loop");
            return;
        }
        ::kill(pid_t(p.process.processId()), SIGTERM);
        if (!p.waitFor(QStringLiteral("Signal 15 received"))) {
            state.SkipWithError("the event loop did not answer");
            return;
        }
        cpu += p.cpuAtLine; // read before the program went on to end
        state.SetIterationTime(double(p.wallNs) / 1e9);
    }
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["launch_time_ms"] = benchmark::Counter(logged, avg);
    state.counters["until_launch_line_ms"] = benchmark::Counter(untilLine, avg);
    state.counters["cpu_ms_until_idle"] = benchmark::Counter(cpu, avg);
}
BENCHMARK(BM_LaunchTime)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Resident memory after start-up, once the first idle turns have run.
void BM_IdleMemory(benchmark::State& state)
{
    double rss = 0, anon = 0, file = 0;
    for (auto _ : state) {
        Started p;
        if (!p.start(QStringLiteral("Parsing command arguments"))) {
            state.SkipWithError("the program did not start");
            return;
        }
        QThread::sleep(3); // the idle period is what is measured
        const qint64 pid = p.process.processId();
        rss += statusKiB(pid, QStringLiteral("VmRSS")) / 1024;
        anon += statusKiB(pid, QStringLiteral("RssAnon")) / 1024;
        file += statusKiB(pid, QStringLiteral("RssFile")) / 1024;
    }
    state.counters["rss_MiB"] = benchmark::Counter(rss, benchmark::Counter::kAvgIterations);
    state.counters["anon_MiB"] = benchmark::Counter(anon, benchmark::Counter::kAvgIterations);
    state.counters["file_MiB"] = benchmark::Counter(file, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
    int exitCode = -1;
};

// Runs a program to its end: wall time, and its CPU time from wait4.
Run runToEnd(const QString& path, const QStringList& args)
{
    QList<QByteArray> bytes{QFile::encodeName(path)};
    for (const QString& a : args)
        bytes.append(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    Run r;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return r;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    r.wallMs = double(clock.nsecsElapsed()) / 1e6;
    r.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A second start of korvane that hands "snip --fullscreen" to a running
// instance (this process holds the channel), against a bare QCoreApplication
// start, one of each per iteration. Time is the forwarding start's wall time.
void BM_ForwardingStartVsBareQCoreApplication(benchmark::State& state)
{
    kv::SingleInstance primary(kv::SingleInstance::defaultServerName());
    if (!primary.isPrimary()) {
        state.SkipWithError("another instance holds the channel");
        return;
    }
    int received = 0;
    QObject::connect(&primary, &kv::SingleInstance::messageReceived, [&] { ++received; });
    double bareWall = 0, bareCpu = 0, forwardWall = 0, forwardCpu = 0;
    for (auto _ : state) {
        const Run bare = runToEnd(program("app_bare_qcore_start"), {});
        const Run forward = runToEnd(program("korvane"), {QStringLiteral("snip"), QStringLiteral("--fullscreen")});
        if (bare.exitCode != 0 || forward.exitCode != 0) {
            state.SkipWithError("a start failed");
            return;
        }
        bareWall += bare.wallMs;
        bareCpu += bare.cpuMs;
        forwardWall += forward.wallMs;
        forwardCpu += forward.cpuMs;
        state.SetIterationTime(forward.wallMs / 1e3);
    }
    // Every message arrived (the channel reads them on this thread).
    QElapsedTimer clock;
    clock.start();
    while (received < state.iterations() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (received != state.iterations())
        state.SkipWithError("not every forwarded command line arrived");
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["bare_wall_ms"] = benchmark::Counter(bareWall, avg);
    state.counters["bare_cpu_ms"] = benchmark::Counter(bareCpu, avg);
    state.counters["forward_cpu_ms"] = benchmark::Counter(forwardCpu, avg);
    state.counters["wall_ratio"] = forwardWall / bareWall;
    state.counters["cpu_ratio"] = forwardCpu / bareCpu;
}
BENCHMARK(BM_ForwardingStartVsBareQCoreApplication)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

KV_BENCHMARK_MAIN(QCoreApplication)
