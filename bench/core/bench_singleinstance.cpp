// A second start that forwards its command line to a running first instance:
// the wall time of the second process, and the time until the first one has
// the message. The second start is this program run with "--send", which does
// what the application does once it knows it is not the first instance.
#include "core/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

int runSecondStart(const QString& server, const QStringList& args)
{
    kv::SingleInstance instance(server);
    return !instance.isPrimary() && instance.sendToPrimary(args, 1000) ? 0 : 1;
}

void BM_SecondStartForwards(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString server = dir.filePath(QStringLiteral("bench.sock"));
    kv::SingleInstance primary(server);
    if (!primary.isPrimary()) {
        state.SkipWithError("could not become the first instance");
        return;
    }
    QElapsedTimer clock;
    qint64 receivedNs = -1;
    QObject::connect(&primary, &kv::SingleInstance::messageReceived, [&] { receivedNs = clock.nsecsElapsed(); });

    double receivedTotalMs = 0;
    const QStringList args{QStringLiteral("--send"), server, QStringLiteral("snip"), QStringLiteral("--output"),
                           QStringLiteral("/tmp/shot.png")};
    for (auto _ : state) {
        receivedNs = -1;
        QProcess second;
        clock.start();
        second.start(QCoreApplication::applicationFilePath(), args);
        while (receivedNs < 0 || second.state() != QProcess::NotRunning)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        const qint64 wallNs = clock.nsecsElapsed();
        if (second.exitCode() != 0) {
            state.SkipWithError("the second start could not forward");
            return;
        }
        state.SetIterationTime(double(wallNs) / 1e9);
        receivedTotalMs += double(receivedNs) / 1e6;
    }
    state.counters["until_received_ms"] = benchmark::Counter(receivedTotalMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SecondStartForwards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("--send"))
        return runSecondStart(args.at(2), args.mid(3));
    return kv::test::runBenchmarks(argc, argv);
}
