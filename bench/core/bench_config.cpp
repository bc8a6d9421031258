// Reads from the in-memory copy, and the file writes of a burst of changes.
#include "core/Config.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/inotify.h>
#include <unistd.h>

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
// Counts the times the file was replaced on disk (inotify), which must stay
// at two per 200 ms window.
void BM_ConfigSetValueBurst(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const int fd = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(fd, QFile::encodeName(dir.path()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
        int writes = 0;
        {
            kv::Config config(dir.filePath(QStringLiteral("config.ini")));
            QElapsedTimer clock;
            clock.start();
            int i = 0;
            while (clock.elapsed() < 1000) {
                config.setValue("Annotation/width", ++i);
                QCoreApplication::processEvents();
                QThread::msleep(1);
            }
            QCoreApplication::processEvents();
        }
        char buf[64 * 1024];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                if (ev->len && QByteArray(ev->name) == "config.ini")
                    ++writes;
                p += sizeof(inotify_event) + ev->len;
            }
        }
        ::close(fd);
        state.counters["file_writes_per_s"] = writes;
    }
}
BENCHMARK(BM_ConfigSetValueBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
