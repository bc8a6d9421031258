// Memory of pinned full-HD pictures as the program makes them.
//
// BM_MemoryPerPasterFromOutside: pictures pinned from files (as `paste
// --files` reads them) and from another program's clipboard (F3), screen-like
// and photo-like; what each pin after the first adds.
//
// BM_MemoryPerPaster: each snip is
// recorded in the history as the snip controller records it, then pinned
// through the manager, which keeps its own Paste entry; measured once the
// store has written everything, and again after a restart that reopens the
// pins from disk. The second argument is the store's start preload of the
// newest pictures that are not pinned (30 by default), 0 to see the pins
// alone. Here every such picture is a snip a pin was made from, stored in
// the pin's own bytes: the preload leaves them out rather than read a second
// copy of what the pins show.
#include "core/Config.h"
#include "core/FreeMemory.h"
#include "core/HistoryManager.h"
#include "paste/ImageFile.h"
#include "paste/PasterManager.h"
#include "paste/PasterWindow.h"

#include "../platform/BenchDisplay.h"
#include "BenchMain.h"
#include "FakeSound.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <malloc.h>
#include <unistd.h>

namespace {

using namespace kv;

qint64 residentBytes()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// A snip as the overlay hands it out: premultiplied ARGB, opaque.
QImage snipPicture(QSize size, int seed)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + seed * 7) & 255, (y + seed * 13) & 255, (x ^ y) & 255);
    }
    return image;
}

void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// Every window painted, every state and picture written.
void settle(PasterManager& manager, HistoryManager& history)
{
    for (PasterWindow* w : manager.windows()) {
        (void)QTest::qWaitForWindowExposed(w, 5000);
        w->repaint();
    }
    QEventLoop idle;
    QTimer::singleShot(1500, &idle, &QEventLoop::quit); // pulses end, states are flushed
    idle.exec();
    const QFuture<void> written = history.writesDone();
    waitFor([&] { return written.isFinished(); });
}

struct Store {
    QTemporaryDir dir;
    QString ini() const { return dir.filePath(QStringLiteral("k.ini")); }
    QString root() const { return dir.filePath(QStringLiteral("history")); }
};

struct Resident {
    qint64 pinned = 0;
    qint64 restored = 0;
};

// The program's pieces that pinned pictures go through, on a store folder.
struct Pinning {
    Config config;
    HistoryManager history;
    PasterManager manager;
    Pinning(const Store& store, int preload, ISound* sound)
        : config(store.ini())
        , history(store.root(), &config)
        , manager(&history, sound, &config)
    {
        config.setValue("History/preload_count", preload);
        history.load();
    }
};

// Pins `count` snips of the given size, then starts again and restores them:
// what each phase added to the resident memory.
Resident pinAndRestore(int count, QSize size, int preload)
{
    kv::test::FakeSound sound;
    Store store;
    Resident out;
    const qint64 base = residentBytes();
    {
        Pinning p(store, preload, &sound);
        for (int i = 0; i < count; ++i) {
            const QImage snip = snipPicture(size, i);
            p.history.add(snip, HistoryEntry::Snip, {}, QRect());
            p.manager.pasteImage(snip, QPoint(20 * (i % 40), 20 * (i % 40)));
            QCoreApplication::processEvents();
        }
        settle(p.manager, p.history);
        out.pinned = residentBytes() - base;
    }
    QCoreApplication::processEvents();
    const qint64 base2 = residentBytes();
    {
        Pinning p(store, preload, &sound);
        p.manager.restorePinned();
        waitFor([&] { return p.manager.windows().size() == count; });
        settle(p.manager, p.history);
        out.restored = residentBytes() - base2;
    }
    QCoreApplication::processEvents();
    return out;
}

void BM_MemoryPerPaster(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int preload = int(state.range(1));
    const double pictureBytes = 1920.0 * 1080 * 4 * count;
    // What the process sets up once (threads, encoders, the first windows)
    // is not a pin's.
    static const bool warm = (pinAndRestore(2, QSize(64, 36), 30), true);
    (void)warm;
    for (auto _ : state) {
        const Resident r = pinAndRestore(count, QSize(1920, 1080), preload);
        state.counters["pinned_x_picture"] = double(r.pinned) / pictureBytes;
        state.counters["restored_x_picture"] = double(r.restored) / pictureBytes;
        state.counters["pinned_MiB"] = r.pinned / 1048576.0;
        state.counters["restored_MiB"] = r.restored / 1048576.0;
    }
}
BENCHMARK(BM_MemoryPerPaster)
    ->ArgsProduct({{1, 10, 50}, {30, 0}})
    ->ArgNames({"", "preload"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Pictures as they come from outside: files written by other programs.
// A photo-like one is fractal noise at 16 bits a channel, as
// `convert plasma:fractal` writes it (a PNG larger than its 32-bit
// pixels); a screen-like one is a snip's pattern, a small PNG.
enum Kind { ScreenLike, PhotoLike, Photo8Bit };
enum Source { FilesCommand, Clipboard };

QString writePicture(const QString& path, QSize size, Kind kind, int seed)
{
    if (kind == ScreenLike) {
        snipPicture(size, seed).save(path);
        return path;
    }
    quint64 state = 0x9E3779B97F4A7C15ull * quint64(seed + 1);
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    QImage image(size, kind == PhotoLike ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Smooth colour over the picture, noise in every bit below it.
            const quint64 r = next();
            const int base = ((x * 3 + y * 2 + seed * 97) & 511);
            const auto channel = [&](int shift) { return std::clamp(base * 96 + int((r >> shift) & 0x7FFF), 0, 65535); };
            const QRgba64 c = QRgba64::fromRgba64(quint16(channel(0)), quint16(channel(16)), quint16(channel(32)), 65535);
            if (kind == PhotoLike)
                reinterpret_cast<QRgba64*>(image.scanLine(y))[x] = c;
            else
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] = c.toArgb32();
        }
    }
    image.save(path);
    return path;
}

// The clipboard as another program holds it: xclip serves the file's PNG
// until the next picture takes the clipboard over.
class ForeignClipboard {
public:
    ~ForeignClipboard() { stop(); }
    bool offer(const QString& png)
    {
        stop();
        process_ = std::make_unique<QProcess>();
        process_->start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                  QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                  QStringLiteral("image/png"), QStringLiteral("-i"), png});
        if (!process_->waitForStarted())
            return false;
        // Offered once the clipboard names the picture's type.
        QClipboard* clipboard = QGuiApplication::clipboard();
        waitFor([clipboard] {
            const QMimeData* data = clipboard->mimeData();
            return data && !clipboard->ownsClipboard() && data->hasFormat(QStringLiteral("image/png"));
        });
        return true;
    }
    void stop()
    {
        if (!process_)
            return;
        process_->kill();
        process_->waitForFinished();
        process_.reset();
    }

private:
    std::unique_ptr<QProcess> process_;
};

// Pins the pictures as `paste --files` does: read off the GUI thread, all
// of them, then pinned at one place.
void pinFiles(PasterManager& manager, const QStringList& files)
{
    QFuture<QList<ImageFileRead>> reads = QtConcurrent::run([files] {
        QList<ImageFileRead> out;
        for (const QString& path : files)
            out.append(readPinnableImageFile(path));
        return out;
    });
    waitFor([&reads] { return reads.isFinished(); });
    for (const ImageFileRead& read : reads.result())
        manager.pasteImage(read.image, QPoint(100, 100));
}

// What the first pin and each one after it add, from one source.
struct PerPin {
    qint64 first = 0;
    qint64 later = 0; // all the later pins together
};

PerPin pinFromOutside(Source source, Kind kind, int count, QSize size)
{
    kv::test::FakeSound sound;
    Store store;
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << writePicture(store.dir.filePath(QStringLiteral("p%1.png").arg(i)), size, kind, i);
    ForeignClipboard clipboard;
    PerPin out;
    const qint64 base = residentBytes();
    {
        Pinning p(store, 30, &sound);
        const auto pin = [&](const QStringList& some) {
            if (source == FilesCommand) {
                pinFiles(p.manager, some);
                return;
            }
            for (const QString& file : some) {
                clipboard.offer(file);
                p.manager.pasteFromClipboard();
                QCoreApplication::processEvents();
            }
        };
        pin(files.mid(0, 1));
        settle(p.manager, p.history);
        out.first = residentBytes() - base;
        pin(files.mid(1));
        settle(p.manager, p.history);
        out.later = residentBytes() - base - out.first;
        clipboard.stop();
    }
    QCoreApplication::processEvents();
    return out;
}

// Pictures from files and from another program's clipboard, screen-like
// and photo-like: what a pin after the first adds, against its pixels.
void BM_MemoryPerPasterFromOutside(benchmark::State& state)
{
    const auto source = Source(state.range(0));
    const auto kind = Kind(state.range(1));
    const int count = 10;
    const QSize size(1920, 1080);
    const double pictureBytes = size.width() * size.height() * 4.0;
    static const bool warm = (pinFromOutside(source, ScreenLike, 2, QSize(64, 36)), true);
    (void)warm;
    for (auto _ : state) {
        const PerPin r = pinFromOutside(source, kind, count, size);
        state.counters["first_x_picture"] = double(r.first) / pictureBytes;
        state.counters["later_x_picture"] = double(r.later) / (pictureBytes * (count - 1));
        state.counters["later_MiB"] = r.later / 1048576.0;
    }
}
BENCHMARK(BM_MemoryPerPasterFromOutside)
    ->ArgsProduct({{FilesCommand, Clipboard}, {ScreenLike, PhotoLike, Photo8Bit}})
    ->ArgNames({"clipboard", "kind"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    kv::shareOneHeap(); // as the program's start does
    // A 4K screen shows a full-HD pin at its own size; KV_TEST_SCREEN picks another.
    const QByteArray screen = qEnvironmentVariableIsSet("KV_TEST_SCREEN") ? qgetenv("KV_TEST_SCREEN") : "3840x2160x24";
    kv::bench::ensureOwnDisplay(argc, argv, {{"KV_TEST_SCREEN", screen.constData()}});
    QApplication app(argc, argv);
    qInstallMessageHandler(kv::bench::quietMessages);
    return kv::test::runBenchmarks(argc, argv);
}
