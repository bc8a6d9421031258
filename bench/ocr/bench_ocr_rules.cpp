// What each decoding rule of the built-in engine does on the generated set
// (EvalSet.h, generatedSet): every image is read with every rule on, with
// every rule off, and with each rule off alone; an image a rule makes
// better reads with fewer errors with it on than with it off, one it makes
// worse with more. "breaks" counts the images whose digits, currency signs,
// quotes and brackets read worse with the rule than without it. Figures by
// part (tuned / held out), by family and by kind.
//
// Argument: 0 the tuned part, 1 the held-out part (whole font families the
// rules were never tuned on; looked at since, so development data now), 2
// the second held-out group (read once; development data since), 3 and 4
// the third and fourth (each read once as well), 5 the fifth, chosen
// before the rules changed again and read once, at the end.
// KV_OCR_GEN_PER_KIND
// sets the lines of each kind (default 60). The fonts come from
// scripts/install-deps.sh.

#include "EvalSet.h"

#include "ocr/DecodingRules.h"
#include "ocr/RapidOcrEngine.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>

using namespace kv;
using namespace kv::eval;
using kv::test::onlyOf;

namespace {

// The characters whose change the rules must never make: digits, currency
// signs, quotes and brackets of both widths.
const QString& guarded()
{
    static const QString set = QStringLiteral("0123456789£€$¥￥￡\"'“”‘’()[]{}（）［］｛｝");
    return set;
}

int errorsOf(const QString& truth, const QString& read)
{
    return editDistance(normalizedText(truth), normalizedText(read));
}

struct RuleTally {
    int better = 0, worse = 0, breaks = 0;
};

struct GroupTally {
    int images = 0;
    ErrorTally on, off;
    std::map<QString, RuleTally> rules;
};

void BM_RuleEffects(benchmark::State& state)
{
    const auto part = GeneratedPart(state.range(0));
    for (const QString& family : generatedFamilies(part))
        if (const QString drawn = missingFamily(family); !drawn.isEmpty()) {
            const QString why = QStringLiteral("font %1 is not installed (scripts/install-deps.sh); drawn with %2")
                                    .arg(family, drawn);
            state.SkipWithError(qPrintable(why));
            for (auto _ : state) {
            }
            return;
        }
    const int perKind = qEnvironmentVariableIsSet("KV_OCR_GEN_PER_KIND")
                            ? qEnvironmentVariableIntValue("KV_OCR_GEN_PER_KIND")
                            : 60;
    const std::vector<Sample> samples = generatedSet(perKind, part);
    const QStringList rules = decodingRuleNames().split(',');
    // The built-in engine itself: the factory would fall back to the system one.
    auto engine = std::make_unique<RapidOcrEngine>(nullptr, qEnvironmentVariable("KV_BIN_DIR") + "/ocr-models");
    if (!engine->isAvailable()) {
        state.SkipWithError(qPrintable(engine->unavailableReason()));
        for (auto _ : state) {
        }
        return;
    }
    engine->recognize(samples.front().image, {}).waitForFinished(); // loads the models
    // readings[config][image]: config 0 every rule on, 1 every rule off,
    // then each rule off alone.
    std::vector<std::vector<QString>> readings;
    for (auto _ : state) {
        QStringList configs{QString(), rules.join(',')};
        configs += rules;
        // KV_OCR_RULES_ALL_ON_ONLY: the error rates with every rule on only
        // (another build's rules, to compare with), no rule tallies.
        if (qEnvironmentVariableIsSet("KV_OCR_RULES_ALL_ON_ONLY"))
            configs = QStringList{QString()};
        for (const QString& off : configs) {
            switchOffDecodingRules(off);
            std::vector<QString> read;
            for (const Sample& s : samples) {
                auto future = engine->recognize(s.image, QString());
                future.waitForFinished();
                read.push_back(future.result().value.text);
            }
            readings.push_back(std::move(read));
        }
        switchOffDecodingRules({});
        while (readings.size() < size_t(rules.size()) + 2)
            readings.push_back(readings.front());
    }
    std::map<QString, GroupTally> groups; // "all", "family:X", "kind:Y"
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        const QString& on = readings[0][i];
        const int errorsOn = errorsOf(s.truth, on);
        for (const QString& key : {QStringLiteral("all"), "family:" + s.family, "kind:" + s.kind}) {
            GroupTally& g = groups[key];
            ++g.images;
            g.on.add(s.truth, on);
            g.off.add(s.truth, readings[1][i]);
        }
        for (int r = 0; r < rules.size(); ++r) {
            const QString& off = readings[size_t(r) + 2][i];
            const int errorsOff = errorsOf(s.truth, off);
            // Its digits, signs, quotes and brackets read worse with the rule
            // than without: one it turned wrong, even where another was wrong
            // already (a mixed pair of brackets made one width).
            const QString want = onlyOf(s.truth, guarded());
            const bool breaks = editDistance(onlyOf(on, guarded()), want) > editDistance(onlyOf(off, guarded()), want);
            for (const QString& key : {QStringLiteral("all"), "family:" + s.family, "kind:" + s.kind}) {
                RuleTally& t = groups[key].rules[rules[r]];
                t.better += errorsOn < errorsOff;
                t.worse += errorsOn > errorsOff;
                t.breaks += breaks;
            }
            if (errorsOn > errorsOff || breaks)
                fprintf(stderr, "%s worse with %s (%d vs %d)%s\n  want \"%s\"\n  on   \"%s\"\n  off  \"%s\"\n",
                        qPrintable(s.name), qPrintable(rules[r]), errorsOn, errorsOff, breaks ? " BREAKS" : "",
                        qPrintable(normalizedText(s.truth)), qPrintable(normalizedText(on)),
                        qPrintable(normalizedText(off)));
        }
    }
    // One table: group, images, CER on / off, then better/worse/breaks per rule.
    QString header = QStringLiteral("| group | images | CER on | CER off |");
    for (const QString& r : rules)
        header += QStringLiteral(" %1 |").arg(r);
    printf("%s\n", qPrintable(header));
    for (const auto& [key, g] : groups) {
        QString row = QStringLiteral("| %1 | %2 | %3 | %4 |")
                          .arg(key)
                          .arg(g.images)
                          .arg(g.on.percent(), 0, 'f', 2)
                          .arg(g.off.percent(), 0, 'f', 2);
        for (const QString& r : rules) {
            const RuleTally& t = g.rules.at(r);
            row += QStringLiteral(" +%1 -%2%3 |").arg(t.better).arg(t.worse).arg(t.breaks ? QStringLiteral(" !%1").arg(t.breaks) : QString());
        }
        printf("%s\n", qPrintable(row));
    }
    fflush(stdout);
    const GroupTally& all = groups["all"];
    state.counters["images"] = all.images;
    state.counters["CER_on_pct"] = all.on.percent();
    state.counters["CER_off_pct"] = all.off.percent();
    for (const QString& r : rules) {
        const RuleTally& t = all.rules.at(r);
        state.counters[(r + "_better").toStdString()] = t.better;
        state.counters[(r + "_worse").toStdString()] = t.worse;
        state.counters[(r + "_breaks").toStdString()] = t.breaks;
    }
}
BENCHMARK(BM_RuleEffects)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kSecond)->Iterations(1);

// KV_OCR_READ="text|family|px|ratio|dark|subpixel|slight" reads one line
// drawn so, with every rule on and with every rule off.
void BM_ReadOne(benchmark::State& state)
{
    const QStringList f = qEnvironmentVariable("KV_OCR_READ").split('|');
    if (f.size() < 7) {
        state.SkipWithError("KV_OCR_READ not set");
        for (auto _ : state) {
        }
        return;
    }
    const GeneratedLook look{f[1], f[2].toInt(), f[3].toInt(), f[4] == "1", f[5] == "1", f[6] == "1"};
    const QImage image = generatedLine(f[0], look);
    RapidOcrEngine engine(nullptr, qEnvironmentVariable("KV_BIN_DIR") + "/ocr-models");
    for (auto _ : state)
        for (const QString& off : {QString(), decodingRuleNames()}) {
            switchOffDecodingRules(off);
            auto future = engine.recognize(image, QString());
            future.waitForFinished();
            printf("%s: \"%s\"\n", off.isEmpty() ? "on " : "off", qPrintable(future.result().value.text));
        }
    switchOffDecodingRules({});
}
BENCHMARK(BM_ReadOne)->Iterations(1);

// KV_OCR_GEN_DUMP=<folder> writes the tuned part's images there to look at.
void BM_DumpGenerated(benchmark::State& state)
{
    const QString folder = qEnvironmentVariable("KV_OCR_GEN_DUMP");
    if (folder.isEmpty()) {
        state.SkipWithError("KV_OCR_GEN_DUMP not set");
        for (auto _ : state) {
        }
        return;
    }
    QDir().mkpath(folder);
    int i = 0;
    for (auto _ : state)
        for (const Sample& s : generatedSet(3, GeneratedPart::Tuned))
            s.image.save(folder + QStringLiteral("/%1-%2.png").arg(i++, 3, 10, QChar('0')).arg(s.name));
}
BENCHMARK(BM_DumpGenerated)->Iterations(1);

} // namespace

KV_BENCHMARK_MAIN(QApplication)
