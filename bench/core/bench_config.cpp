// Reads from the in-memory copy, and the file writes of a burst of changes.
#include "core/Config.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

namespace {

void BM_ConfigGetInt(benchmark::State& state)
{
    QTemporaryDir dir;
    kv::Config config(dir.filePath(QStringLiteral("config.ini")));
    config.setValue("Annotation/width", 5);
    for (auto _ : state)
        benchmark::DoNotOptimize(config.get<int>("Annotation/width", 3));
}
BENCHMARK(BM_ConfigGetInt);

// A slider dragged for one second: a changing value every millisecond.
// Counts the times the file was replaced on disk (each sync renames a
// save-file over it, so the inode changes), which must stay at two per
// 200 ms window: about ten a second.
void BM_ConfigSetValueBurst(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("config.ini")));
        int writes = 0;
        ino_t seen = 0;
        auto sample = [&] {
            struct stat st {};
            if (::stat(path.constData(), &st) == 0 && st.st_ino != seen) {
                seen = st.st_ino;
                ++writes;
            }
        };
        {
            kv::Config config(dir.filePath(QStringLiteral("config.ini")));
            QElapsedTimer clock;
            clock.start();
            int i = 0;
            while (clock.elapsed() < 1000) {
                config.setValue("Annotation/width", ++i);
                sample();
                QCoreApplication::processEvents();
                sample();
                QThread::msleep(1);
            }
        }
        state.counters["file_writes_per_s"] = writes;
    }
}
BENCHMARK(BM_ConfigSetValueBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

KV_BENCHMARK_MAIN(QCoreApplication)
