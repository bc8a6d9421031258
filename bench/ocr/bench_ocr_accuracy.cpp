// Character error rates of both engines on the evaluation set (EvalSet.h),
// by subset, read through the engine interface with the request a snip sends
// (automatic language) and, for the system engine, also with the language of
// each image. Argument 1 adds the full-screen pages (slow).
//
// KV_OCR_EVAL_DUMP=<folder> writes every image with its text and Tesseract
// languages there instead (for cer.py and for looking at them).
//
// BM_WiderSet reads the wider set (EvalSet.h) and, with
// KV_OCR_EVAL_CAPTURES=<folder>, the images bench/ocr/capture_x.sh captured
// from X clients, by kind, tuned and held-out parts apart.
// BM_DensePages reads pages of lines a font's height apart (denseSet).
// KV_OCR_RULES_OFF=dash,gaps,... switches decoding rules off
// (decodingRuleNames()) to measure what each does.

#include "EvalSet.h"

#include "ocr/DecodingRules.h"
#include "ocr/OcrEngineFactory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <map>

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
            l.write(s.tessLang.toUtf8() + '\n' + s.name.toUtf8() + '\n' + s.kind.toUtf8() + '\n' +
                    (s.heldOut ? "held" : "kept") + '\n');
    }
}

// The engine of that kind with the rules of KV_OCR_RULES_OFF switched off;
// none when KV_OCR_EVAL_DUMP asks for the samples to be written out instead.
std::unique_ptr<IOcrEngine> openEngine(benchmark::State& state, const std::vector<Sample>& samples, const char* kind)
{
    switchOffDecodingRules(qEnvironmentVariable("KV_OCR_RULES_OFF"));
    if (!qEnvironmentVariableIsEmpty("KV_OCR_EVAL_DUMP")) {
        dump(samples, qEnvironmentVariable("KV_OCR_EVAL_DUMP"));
        state.SkipWithError("dumped, not measured");
        for (auto _ : state) {
        }
        return nullptr;
    }
    return createOcrEngine(kind, models());
}

// kind: "rapid" or "windows"; byLanguage: each image with its own language.
void BM_EvalSet(benchmark::State& state, const char* kind, bool byLanguage)
{
    const bool screens = state.range(0) != 0;
    const std::vector<Sample> samples = evaluationSet(screens);
    auto engine = openEngine(state, samples, kind);
    if (!engine)
        return;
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

void printError(const char* kind, const Sample& s, const QString& read)
{
    ErrorTally one;
    one.add(s.truth, read);
    if (one.errors > 0)
        fprintf(stderr, "%s %s: %.0f errors\n  want \"%s\"\n  read \"%s\"\n", kind, qPrintable(s.name), one.errors,
                qPrintable(normalizedText(s.truth)), qPrintable(normalizedText(read)));
}

QString dashesOf(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c == '-' || c == QChar(0x2013) || c == QChar(0x2014))
            out += c;
    return out;
}

// Lines (of the expected text) holding an ASCII hyphen, and those of them
// read with the same dashes (each line of a page matched by its place when
// the page came back with as many lines); lines of capital words (two or
// more capitals in a row), and those whose capital words all came back as
// they were.
struct KeptTally {
    int hyphenLines = 0, hyphenKept = 0, capsLines = 0, capsKept = 0;
    void add(const QString& truth, const QString& read)
    {
        static const QRegularExpression caps("\\b[A-Z][A-Z_]+\\b");
        const QStringList want = truth.split('\n'), got = read.split('\n');
        for (int i = 0; i < want.size(); ++i) {
            const QString& line = want[i];
            if (line.contains('-')) {
                ++hyphenLines;
                const QString readLine = got.size() == want.size() ? got[i] : read;
                hyphenKept += got.size() == want.size() ? dashesOf(readLine) == dashesOf(line)
                                                        : !read.contains(QChar(0x2013));
            }
            if (caps.match(line).hasMatch()) {
                ++capsLines;
                bool all = true;
                for (auto it = caps.globalMatch(line); it.hasNext();)
                    if (!read.contains(it.next().captured()))
                        all = false;
                capsKept += all;
            }
        }
    }
};

void BM_WiderSet(benchmark::State& state, const char* kind)
{
    std::vector<Sample> samples = widerSet();
    for (Sample& s : capturedSet(qEnvironmentVariable("KV_OCR_EVAL_CAPTURES")))
        samples.push_back(std::move(s));
    auto engine = openEngine(state, samples, kind);
    if (!engine)
        return;
    engine->recognize(samples.front().image, {}).waitForFinished();
    std::map<QString, ErrorTally> tallies;
    KeptTally kept;
    for (auto _ : state) {
        for (const Sample& s : samples) {
            auto future = engine->recognize(s.image, QString());
            future.waitForFinished();
            const QString read = future.result().value.text;
            printError(kind, s, read);
            const QString part = s.heldOut ? "held" : "tuned";
            for (const QString& key : {QStringLiteral("all_") + part, s.kind + "_" + part})
                tallies[key].add(s.truth, read);
            kept.add(s.truth, read);
        }
    }
    for (const auto& [key, tally] : tallies)
        state.counters[key.toStdString()] = tally.percent();
    state.counters["hyphen_lines_pct"] = 100.0 * kept.hyphenKept / std::max(kept.hyphenLines, 1);
    state.counters["caps_lines_pct"] = 100.0 * kept.capsKept / std::max(kept.capsLines, 1);
    state.counters["images"] = double(samples.size());
}
BENCHMARK_CAPTURE(BM_WiderSet, builtin, "rapid")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WiderSet, tesseract, "windows")->Unit(benchmark::kSecond)->Iterations(1);

// Pages of lines a font's height apart (denseSet), tuned and held-out
// families apart: character errors, and the pages read exactly.
void BM_DensePages(benchmark::State& state, const char* kind)
{
    const std::vector<Sample> samples = denseSet();
    auto engine = openEngine(state, samples, kind);
    if (!engine)
        return;
    engine->recognize(samples.front().image, {}).waitForFinished();
    ErrorTally tuned, held;
    int exactTuned = 0, exactHeld = 0;
    for (auto _ : state) {
        for (const Sample& s : samples) {
            auto future = engine->recognize(s.image, QString());
            future.waitForFinished();
            const QString read = future.result().value.text;
            ErrorTally one;
            one.add(s.truth, read);
            if (one.errors > 0)
                fprintf(stderr, "%s %s: %.0f errors\n", kind, qPrintable(s.name), one.errors);
            (s.heldOut ? held : tuned).add(s.truth, read);
            (s.heldOut ? exactHeld : exactTuned) += one.errors == 0;
        }
    }
    state.counters["tuned_pct"] = tuned.percent();
    state.counters["held_pct"] = held.percent();
    state.counters["exact_tuned"] = exactTuned;
    state.counters["exact_held"] = exactHeld;
    state.counters["images"] = double(samples.size());
}
BENCHMARK_CAPTURE(BM_DensePages, builtin, "rapid")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

KV_BENCHMARK_MAIN(QApplication)
