// Opening the preferences dialog: the first time in a program run (cold:
// styles, fonts and icons load then), again (warm), and the rebuild of every
// page on a language change.
#include "core/Config.h"
#include "settings/SettingsDialog.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

using namespace kv;

namespace {

constexpr const char* kColdFlag = "--open-once";
// The same after the program's idle turn: what it reads ahead is in.
constexpr const char* kReadAheadFlag = "--open-after-read-ahead";

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Constructs the dialog as the shell does and waits until it is on screen;
// the elapsed milliseconds.
double openOnce(Config* config)
{
    QElapsedTimer timer;
    timer.start();
    auto dialog = std::make_unique<SettingsDialog>(config, nullptr, nullptr);
    dialog->setOcrEngines({QStringLiteral("rapid")});
    dialog->setOcrLanguages({QStringLiteral("en"), QStringLiteral("de")});
    dialog->showPage(QStringLiteral("general"));
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// The cold cases run in a fresh process each time: this program again,
// with the flag, prints its one figure.
// The child prints "wall cpu": the open's milliseconds and the CPU time
// its process spent meanwhile (all threads), shown as open_cpu_ms.
void openInChild(benchmark::State& state, const char* flag)
{
    double cpuMs = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(flag)});
        const QList<QByteArray> figures = child.waitForFinished(30000) && child.exitCode() == 0
                                              ? child.readAllStandardOutput().trimmed().split(' ')
                                              : QList<QByteArray>();
        if (figures.size() != 2) {
            state.SkipWithError("the child did not open the dialog");
            return;
        }
        state.SetIterationTime(figures.at(0).toDouble() / 1000.0);
        cpuMs += figures.at(1).toDouble();
    }
    state.counters["open_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

// The first dialog of a run whose start-up never had an idle moment.
void BM_OpenCold(benchmark::State& state)
{
    openInChild(state, kColdFlag);
}
BENCHMARK(BM_OpenCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The first dialog of a run that has had its idle turn after start-up (as
// the program reads ahead then); the read-ahead itself is not timed.
void BM_OpenAfterReadAhead(benchmark::State& state)
{
    openInChild(state, kReadAheadFlag);
}
BENCHMARK(BM_OpenAfterReadAhead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenWarm(benchmark::State& state)
{
    QTemporaryDir dir;
    Config config(dir.filePath(QStringLiteral("config.ini")));
    openOnce(&config); // the first one is the cold case
    for (auto _ : state) {
        const double ms = openOnce(&config);
        if (ms < 0) {
            state.SkipWithError("the dialog did not show");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_OpenWarm)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LanguageChangeRebuild(benchmark::State& state)
{
    QTemporaryDir dir;
    Config config(dir.filePath(QStringLiteral("config.ini")));
    SettingsDialog dialog(&config, nullptr, nullptr);
    dialog.setOcrEngines({QStringLiteral("rapid")});
    dialog.setOcrLanguages({QStringLiteral("en"), QStringLiteral("de")});
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) {
        state.SkipWithError("the dialog did not show");
        return;
    }
    for (auto _ : state) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&dialog, &change);
    }
}
BENCHMARK(BM_LanguageChangeRebuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setStyleSheet(theme::currentQss());
    const bool readAhead = argc > 1 && std::strcmp(argv[1], kReadAheadFlag) == 0;
    if (readAhead)
        SettingsDialog::readAhead().waitForFinished();
    if (argc > 1 && (std::strcmp(argv[1], kColdFlag) == 0 || readAhead)) {
        QTemporaryDir dir;
        Config config(dir.filePath(QStringLiteral("config.ini")));
        const double cpu0 = processCpuMs();
        const double ms = openOnce(&config);
        std::printf("%.3f %.3f\n", ms, processCpuMs() - cpu0);
        return ms < 0 ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
