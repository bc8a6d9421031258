// Process start to the event loop: the "Launch time" the program logs, and
// the wall time from exec until that line is in the log.
#include "TestSupport.h"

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

namespace {

void BM_LaunchTime(benchmark::State& state)
{
    const QString program = kv::test::binDir() + QStringLiteral("/korvane");
    static const QRegularExpression launch(QStringLiteral(R"(Launch time: (\d+) ms)"));
    double logged = 0;
    for (auto _ : state) {
        QTemporaryDir data;
        const QString log = data.filePath(QStringLiteral("kvlog.txt"));
        QElapsedTimer clock;
        clock.start();
        QProcess p;
        p.start(program, {QStringLiteral("--config"), data.path()});
        QRegularExpressionMatch m;
        while (clock.elapsed() < 20000) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly) && (m = launch.match(QString::fromUtf8(f.readAll()))).hasMatch())
                break;
            QThread::usleep(500);
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        logged += m.captured(1).toDouble();
        ::kill(pid_t(p.processId()), SIGTERM);
        p.waitForFinished(10000);
    }
    state.counters["launch_time_ms"] = benchmark::Counter(logged, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LaunchTime)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

KV_BENCHMARK_MAIN(QCoreApplication)
