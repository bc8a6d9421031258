// Character error rates of both engines on the evaluation set (EvalSet.h),
// by subset, read through the engine interface with the request a snip sends
// (automatic language) and, for the system engine, also with the language of
// each image. Argument 1 adds the full-screen pages (slow).
//
// KV_OCR_EVAL_DUMP=<folder> writes every image with its text and Tesseract
// languages there instead (for cer.py and for looking at them).

#include "EvalSet.h"

#include "ocr/OcrEngineFactory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace kv;
using namespace kv::eval;

namespace {

QString models()
{
    return qEnvironmentVariable("KV_BIN_DIR") + "/ocr-models";
}

QString tagFor(const Sample& s)
{
    return s.chinese ? "zh-Hans-CN" : "en-US";
}

void dump(const std::vector<Sample>& samples, const QString& folder)
{
    QDir().mkpath(folder);
    int i = 0;
    for (const Sample& s : samples) {
        const QString base = folder + QStringLiteral("/%1").arg(i++, 3, 10, QChar('0'));
        s.image.save(base + ".png");
        QFile t(base + ".txt");
        if (t.open(QIODevice::WriteOnly))
            t.write(s.truth.toUtf8() + '\n');
        QFile l(base + ".lang");
        if (l.open(QIODevice::WriteOnly))
            l.write(s.tessLang.toUtf8() + '\n' + s.name.toUtf8() + '\n');
    }
}

// kind: "rapid" or "windows"; byLanguage: each image with its own language.
void BM_EvalSet(benchmark::State& state, const char* kind, bool byLanguage)
{
    const bool screens = state.range(0) != 0;
    const std::vector<Sample> samples = evaluationSet(screens);
    if (!qEnvironmentVariableIsEmpty("KV_OCR_EVAL_DUMP")) {
        dump(samples, qEnvironmentVariable("KV_OCR_EVAL_DUMP"));
        state.SkipWithError("dumped, not measured");
        for (auto _ : state) {
        }
        return;
    }
    auto engine = createOcrEngine(kind, models());
    engine->recognize(samples.front().image, {}).waitForFinished(); // loads the models
    ErrorTally all, latin, chinese, single, multi, screen;
    double screenMs = 0;
    int screenCount = 0;
    for (auto _ : state) {
        for (const Sample& s : samples) {
            QElapsedTimer clock;
            clock.start();
            auto future = engine->recognize(s.image, byLanguage ? tagFor(s) : QString());
            future.waitForFinished();
            const QString read = future.result().value.text;
            if (s.layout == Layout::FullScreen) {
                screenMs += clock.elapsed();
                ++screenCount;
            }
            ErrorTally one;
            one.add(s.truth, read);
            if (one.errors > 0)
                fprintf(stderr, "%s %s: %.0f errors\n  want \"%s\"\n  read \"%s\"\n", kind, qPrintable(s.name), one.errors,
                        qPrintable(normalizedText(s.truth)), qPrintable(normalizedText(read)));
            for (ErrorTally* t : {&all, s.chinese ? &chinese : &latin,
                                  s.layout == Layout::SingleLine  ? &single
                                  : s.layout == Layout::MultiLine ? &multi
                                                                  : &screen})
                t->add(s.truth, read);
        }
    }
    state.counters["images"] = double(samples.size());
    state.counters["CER_pct"] = all.percent();
    state.counters["latin_pct"] = latin.percent();
    state.counters["chinese_pct"] = chinese.percent();
    state.counters["single_pct"] = single.percent();
    state.counters["multi_pct"] = multi.percent();
    if (screens) {
        state.counters["screen_pct"] = screen.percent();
        state.counters["screen_ms"] = screenMs / std::max(screenCount, 1);
    }
}
BENCHMARK_CAPTURE(BM_EvalSet, builtin, "rapid", false)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_EvalSet, tesseract, "windows", false)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_EvalSet, tesseract_by_language, "windows", true)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

KV_BENCHMARK_MAIN(QApplication)
