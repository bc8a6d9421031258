// Text recognition: the detector on a 1920x1080 screen, recognition per line, the
// whole pipeline of both engines on one text-heavy screen, character error
// rates on rendered UI lines, recall on a 4K screen, and resident memory.

#include "EvalSet.h"
#include "ocr/LineRecognition.h"
#include "ocr/OcrEngineFactory.h"
#include "ocr/RapidOcrEngine.h"
#include "ocr/RapidOcrState.h"
#include "ocr/TextDetection.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <vector>

using namespace kv;

namespace {

QString models()
{
    return qEnvironmentVariable("KV_BIN_DIR") + "/ocr-models";
}

// A window full of text: 20 lines of 28 px DejaVu Sans on 1920 x 1080.
QImage textScreen(QSize size = {1920, 1080}, int pixelSize = 28, int lines = 20)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f("DejaVu Sans");
    f.setPixelSize(pixelSize);
    p.setFont(f);
    const int step = size.height() / (lines + 1);
    for (int i = 0; i < lines; ++i)
        p.drawText(QPoint(40, step * (i + 1)),
                   QStringLiteral("Line %1 of the report: 2,480 files were checked and 17 need a review").arg(i + 1));
    return img;
}

Result<OcrResult> recognizeNow(IOcrEngine& engine, const QImage& image, const QString& tag = "en-US")
{
    auto future = engine.recognize(image, tag);
    future.waitForFinished();
    return future.result();
}

// CPU time of every thread of the process (ONNX Runtime's pool included).
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A line of /proc/self/status in KiB ("VmRSS", "RssAnon", "RssFile").
long statusKiB(const QByteArray& field)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}

long residentKiB()
{
    return statusKiB("VmRSS");
}

// Resident KiB of the mappings of files whose path holds name.
long mappedKiB(const QByteArray& name)
{
    QFile f("/proc/self/smaps");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    long total = 0;
    bool inside = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // A mapping's line starts with its address in lower-case hex; its
        // fields ("Rss:") with a capital.
        if (line.isEmpty())
            continue;
        if (std::isdigit(uchar(line.at(0))) || (line.at(0) >= 'a' && line.at(0) <= 'f'))
            inside = line.contains(name);
        else if (inside && line.startsWith("Rss:"))
            total += line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return total;
}

// The detector over a 1920x1080 screen, as detection reads it (one run of
// 1920x1088).
void BM_DetectorScreen(benchmark::State& state)
{
    RapidOcrState s(models());
    const QImage screen = textScreen();
    ModelSession& det = detectorSession(s);
    detectionMap(det, screen, ocrThreadCount()); // the first run of a shape plans its buffers
    const double cpuBefore = processCpuMs();
    for (auto _ : state)
        benchmark::DoNotOptimize(detectionMap(det, screen, ocrThreadCount()));
    state.counters["process_cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_DetectorScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RecognitionPerLine(benchmark::State& state)
{
    RapidOcrState s(models());
    TextRegions regions = detectText(s, textScreen());
    const RecognizerModel& entry = recognizerModelTable().front();
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processCpuMs();
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizeLines(s, regions, entry, 1.0, {}));
    const double lines = double(regions.crops.size());
    const double runs = lines * double(state.iterations());
    state.counters["lines"] = lines;
    state.counters["ms_per_line"] = double(clock.elapsed()) / runs;
    state.counters["process_cpu_ms_per_line"] = (processCpuMs() - cpuBefore) / runs;
}
BENCHMARK(BM_RecognitionPerLine)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole recognition of one text-heavy screen, engine warm: 1920x1080
// of 28 px text (argument 0), 3840x2160 of 40 lines of 14 px (argument 1)
// or 1920x1080 of 40 lines of 12 px (argument 2: the system engine reads
// it at twice its size).
void BM_Pipeline(benchmark::State& state, const char* kind)
{
    auto engine = createOcrEngine(kind, models());
    const QImage screen = state.range(0) == 1   ? textScreen({3840, 2160}, 14, 40)
                          : state.range(0) == 2 ? textScreen({1920, 1080}, 12, 40)
                                                : textScreen();
    recognizeNow(*engine, screen); // loads the models / language data
    int lines = 0;
    const double cpu0 = processCpuMs();
    for (auto _ : state)
        lines = int(recognizeNow(*engine, screen).value.lines.size());
    state.counters["lines"] = lines;
    state.counters["process_cpu_ms"] = (processCpuMs() - cpu0) / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_Pipeline, builtin, "rapid")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Pipeline, tesseract, "windows")->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// UI lines, English and Chinese, drawn in several fonts and sizes, each in
// a light and a dark theme, as a snip of one label would hold them.
struct Sample {
    QString text;
    QString tag;
    QImage image;
};

std::vector<Sample> uiLines()
{
    const QStringList english{"File  Edit  View  Help", "Save changes before closing?", "Cancel",
                              "Connection timed out after 30 seconds", "Download complete: 4.2 MB",
                              "Error 404: page not found", "Settings saved", "Remember me on this computer",
                              "Password must contain at least 8 characters", "Open Recent Files",
                              "Update available (version 2.14.3)", "Are you sure you want to delete 3 items?",
                              "Battery 87% remaining", "Search results for invoices", "Print preview",
                              "Sign in with your account"};
    const QStringList chinese{"文件  编辑  视图  帮助", "是否保存更改", "取消", "连接超时", "下载完成",
                              "页面未找到", "设置已保存", "记住我的密码", "密码至少需要八个字符", "打开最近的文件",
                              "有可用的更新", "确定要删除这些项目吗", "电池剩余电量", "搜索结果"};
    const QStringList latinFonts{"DejaVu Sans", "DejaVu Serif", "Nimbus Sans", "WenQuanYi Micro Hei"};
    const int sizes[] = {14, 16, 20, 24};
    std::vector<Sample> out;
    int i = 0;
    for (const QStringList* set : {&english, &chinese}) {
        for (const QString& text : *set) {
            for (bool dark : {false, true}) {
                QFont f(set == &chinese ? "WenQuanYi Micro Hei" : latinFonts[i % latinFonts.size()]);
                f.setPixelSize(sizes[i % 4]);
                const QFontMetrics fm(f);
                QImage img(fm.horizontalAdvance(text) + 24, fm.height() + 16, QImage::Format_RGB32);
                img.fill(dark ? QColor(32, 33, 36) : QColor(250, 250, 250));
                QPainter p(&img);
                p.setFont(f);
                p.setPen(dark ? QColor(232, 234, 237) : QColor(32, 33, 36));
                p.drawText(QPoint(12, 8 + fm.ascent()), text);
                out.push_back({text, set == &chinese ? "zh-Hans-CN" : "en-US", img});
            }
            ++i;
        }
    }
    return out;
}

// Whitespace is left out on both sides: engines differ in how they space
// Han characters, which is not an error a reader sees.
QString letters(QString s)
{
    s.remove(QRegularExpression("\\s"));
    return s;
}

void BM_CharacterErrorRate(benchmark::State& state, const char* kind)
{
    auto engine = createOcrEngine(kind, models());
    const std::vector<Sample> samples = uiLines();
    double errors = 0, chars = 0, latinErrors = 0, latinChars = 0;
    for (auto _ : state) {
        errors = chars = latinErrors = latinChars = 0;
        for (const Sample& s : samples) {
            const QString want = letters(s.text);
            const QString got = recognizeNow(*engine, s.image, s.tag).value.text;
            const int e = eval::editDistance(letters(got), want);
            if (e > 0)
                fprintf(stderr, "%s: \"%s\" read as \"%s\"\n", kind, qPrintable(s.text), qPrintable(got));
            errors += e;
            chars += want.size();
            if (want.front().unicode() < 0x2E80) {
                latinErrors += e;
                latinChars += want.size();
            }
        }
    }
    state.counters["lines"] = double(samples.size());
    state.counters["CER_pct"] = 100.0 * errors / chars;
    state.counters["CER_latin_pct"] = 100.0 * latinErrors / latinChars;
    state.counters["CER_han_pct"] = 100.0 * (errors - latinErrors) / (chars - latinChars);
}
BENCHMARK_CAPTURE(BM_CharacterErrorRate, builtin, "rapid")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CharacterErrorRate, tesseract, "windows")->Unit(benchmark::kMillisecond)->Iterations(1);

// A full 4K screen of normal-size text: how many of its lines the detector
// finds, and how long detection takes.
void BM_Recall4K(benchmark::State& state)
{
    RapidOcrState s(models());
    const int px = int(state.range(0));
    const QImage screen = textScreen({3840, 2160}, px, 40);
    size_t found = 0;
    for (auto _ : state)
        found = detectText(s, screen).boxes.size();
    state.counters["lines"] = 40;
    state.counters["regions"] = double(found);
}
BENCHMARK(BM_Recall4K)->Arg(14)->Arg(20)->Arg(28)->Unit(benchmark::kMillisecond)->Iterations(1);

// Resident memory before and after an engine's first recognition (each row
// is meant for a process of its own: --benchmark_filter), of a typical snip
// (a 1280x720 window of 10 lines of 20 px text) and of a full 3840x2160
// screen of 14 px text, once the engine has handed its buffers back (it does
// so when idle after a recognition), and what it holds right after the
// recognition, before that; with the time of that recognition.
void BM_ResidentMemory(benchmark::State& state, const char* kind)
{
    const bool screen = state.range(0) != 0;
    const QImage image = screen ? textScreen({3840, 2160}, 14, 40) : textScreen({1280, 720}, 20, 10);
    long before = 0, atOnce = 0, after = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        before = residentKiB();
        const double cpu0 = processCpuMs();
        auto engine = createOcrEngine(kind, models());
        QEventLoop released;
        if (auto* rapid = qobject_cast<RapidOcrEngine*>(engine.get()))
            QObject::connect(rapid, &RapidOcrEngine::memoryReleased, &released, &QEventLoop::quit);
        recognizeNow(*engine, image);
        cpuMs = processCpuMs() - cpu0;
        atOnce = residentKiB();
        // The built-in engine hands its buffers back once idle.
        if (qobject_cast<RapidOcrEngine*>(engine.get()))
            released.exec();
        after = residentKiB();
    }
    state.counters["before_MiB"] = before / 1024.0;
    state.counters["after_MiB"] = after / 1024.0;
    state.counters["added_MiB"] = (after - before) / 1024.0;
    state.counters["added_at_once_MiB"] = (atOnce - before) / 1024.0;
    state.counters["process_cpu_ms"] = cpuMs;
}
BENCHMARK_CAPTURE(BM_ResidentMemory, builtin, "rapid")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ResidentMemory, tesseract, "windows")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// What stays once the built-in engine has handed its models back: resident
// memory before the engine, its peak while the models are loaded, and after
// "OCR models unloaded", anonymous and file-backed (mapped libraries; of
// them the runtime's own library) apart. Argument 0: the models read ahead
// only (as after start-up); 1: a recognition of the 1280x720 snip first.
// Meant for a process of its own (--benchmark_filter): a process that ran
// the runtime before starts with it resident.
void BM_ModelsUnloaded(benchmark::State& state)
{
    const bool recognise = state.range(0) != 0;
    const QImage image = textScreen({1280, 720}, 20, 10);
    // Heap is what malloc has handed out and not had back (all arenas, and
    // the large blocks it maps one by one).
    enum { Anon, File, Runtime, Heap, Kinds };
    long before[Kinds] = {}, peak[Kinds] = {}, after[Kinds] = {};
    const auto now = [](long* into) {
        into[Anon] = statusKiB("RssAnon");
        into[File] = statusKiB("RssFile");
        into[Runtime] = mappedKiB("libonnxruntime");
        const struct mallinfo2 m = mallinfo2();
        into[Heap] = long((m.uordblks + m.hblkhd) / 1024); // small chunks and mapped large ones
    };
    for (auto _ : state) {
        now(before);
        RapidOcrEngine engine(nullptr, models());
        engine.setUnloadAfterIdle(3000);
        QEventLoop unloaded;
        QObject::connect(&engine, &RapidOcrEngine::modelsUnloaded, &unloaded, &QEventLoop::quit,
                         Qt::QueuedConnection);
        // The largest of each while the models are in.
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            long sample[Kinds];
            now(sample);
            for (int i = 0; i < Kinds; ++i)
                peak[i] = std::max(peak[i], sample[i]);
        });
        sampler.start(50);
        if (recognise)
            recognizeNow(engine, image);
        else
            engine.prepare();
        unloaded.exec();
        sampler.stop();
        now(after);
    }
    const char* names[Kinds] = {"anon", "file", "runtime_lib", "malloc_used"};
    for (int i = 0; i < Kinds; ++i) {
        state.counters[std::string(names[i]) + "_before_MiB"] = before[i] / 1024.0;
        state.counters[std::string(names[i]) + "_peak_MiB"] = peak[i] / 1024.0;
        state.counters[std::string(names[i]) + "_after_MiB"] = after[i] / 1024.0;
    }
    state.counters["kept_MiB"] = (after[Anon] + after[File] - before[Anon] - before[File]) / 1024.0;
}
BENCHMARK(BM_ModelsUnloaded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

KV_BENCHMARK_MAIN(QGuiApplication)
