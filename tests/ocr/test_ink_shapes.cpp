// Glyphs the recogniser cannot tell apart but their ink can: hyphens and en
// dashes (the character list has no en dash; a dash the model held back is
// put in where the ink shows one), euro and pound signs, read from lines
// rendered in
// every UI font at small and large sizes, light and dark, with and without
// capitals and ascenders (the line's em is judged from them); curly quotes
// from straight ones by the lean of their ink.

#include "ocr/InkShapes.h"
#include "ocr/RapidOcrEngine.h"

#include "OcrFixtures.h"
#include "ScreenLine.h"

#include <QtTest>

#include <functional>

using namespace kv;
using kv::test::onlyOf;

namespace {

const QStringList kFamilies{"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Nimbus Sans", "WenQuanYi Micro Hei"};

// The looks of the pound sign rows.
const std::pair<const char*, int> kPoundLooks[] = {{"DejaVu Sans", 12}, {"DejaVu Sans", 22}, {"Noto Sans", 12},
                                                   {"Noto Sans", 16},   {"Noto Sans", 22},   {"Cantarell", 12},
                                                   {"Cantarell", 22},   {"Liberation Sans", 12}};

QImage renderLine(const QString& text, const QString& family, int pixelSize, bool dark)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    const QFontMetrics fm(f);
    return test::renderLines({text}, QSize(fm.horizontalAdvance(text) + 40, fm.height() + 40), family, pixelSize,
                             dark ? QColor(45, 45, 48) : QColor(Qt::white), dark ? QColor(230, 230, 230) : Qt::black);
}

// Sans, serif, monospace and CJK faces, for quote marks.
const QStringList kQuoteFamilies{"DejaVu Sans",     "DejaVu Serif", "Liberation Sans", "Noto Sans",
                                 "Cantarell",       "Nimbus Sans",  "DejaVu Sans Mono", "Liberation Mono",
                                 "Noto Sans Mono",  "Hack",         "Fira Code",        "Nimbus Mono PS",
                                 "WenQuanYi Micro Hei"};

// An empty reading of the crop in the model's steps (8 input columns a step
// at its 48-pixel height), and the step over columns [first, last].
CtcReading stepsOver(const QImage& crop)
{
    CtcReading reading;
    reading.steps = std::max(4, crop.width() * 48 / crop.height() / 8);
    return reading;
}

int stepAt(const CtcReading& reading, const QImage& crop, int first, int last)
{
    return int((first + last) / 2.0 * reading.steps / crop.width());
}

// Whether the quote mark between `before` and `after`, drawn so, leans by
// its ink: the step handed over is the quote's, found from the line drawn
// up to it and up to its end.
bool quoteLeans(const QString& before, const QString& quote, const QString& after, const test::ScreenLook& look)
{
    const auto lastOf = [&look](const QString& text) {
        const std::vector<bool> ink = inkColumns(test::screenLine(text, look)).ink;
        return int(ink.rend() - std::find(ink.rbegin(), ink.rend(), true)) - 1;
    };
    const QImage crop = test::screenLine(before + quote + after, look);
    const InkColumns columns = inkColumns(crop);
    const int from = lastOf(before) + 2, to = lastOf(before + quote);
    CtcReading reading = stepsOver(crop);
    const int step = stepAt(reading, crop, from, to);
    reading.pieces.push_back({"\"", step});
    return quoteInkLeans(crop, reading, step, columns);
}

QString dashesOf(const QString& text)
{
    return onlyOf(text, QStringLiteral("-–—"));
}

// Rows of (image, text): each text in every family at 12, 16 and 22 px,
// light and dark in turn.
void addLineRows(const QStringList& texts,
                 const std::function<bool(const QString&, int, const QString&)>& leaveOut = {})
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("text");
    int k = 0;
    for (const QString& family : kFamilies)
        for (const int size : {12, 16, 22})
            for (const QString& t : texts) {
                if (leaveOut && leaveOut(family, size, t))
                    continue;
                const bool dark = k++ % 2 == 1;
                QTest::addRow("%s %dpx%s: %s", qPrintable(family), size, dark ? " dark" : "", qPrintable(t))
                    << renderLine(t, family, size, dark) << t;
            }
}

} // namespace

Q_DECLARE_METATYPE(kv::test::ScreenLook)

class InkShapesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dashes_data();
    void dashes();
    void ellipses_data();
    void ellipses();
    void euroShapes_data();
    void euroShapes();
    void euroSigns_data();
    void euroSigns();
    void poundSigns_data();
    void poundSigns();
    void noPoundSigns_data();
    void noPoundSigns();
    void straightQuotesStandUpright();
    void curlyQuotesLean_data();
    void curlyQuotesLean();

private:
    std::unique_ptr<RapidOcrEngine> engine_;
};

void InkShapesTest::initTestCase()
{
    KV_REQUIRE_FONTS(kFamilies);
    for (const auto& [family, size] : kPoundLooks)
        KV_REQUIRE_FONTS(QString::fromLatin1(family));
    KV_REQUIRE_FONTS("Nimbus Mono PS");
    KV_REQUIRE_FONTS(kQuoteFamilies);
    engine_ = std::make_unique<RapidOcrEngine>(nullptr, test::installedModels());
    QVERIFY2(engine_->isAvailable(), qPrintable(engine_->unavailableReason()));
}

void InkShapesTest::dashes_data()
{
    // The detector leaves a lone monospace hyphen between two blanks out of
    // its boxes at some sizes, and the recogniser reads one dash of a serif
    // "--" at 16 px, which no reading of the ink can mend. DejaVu Serif's
    // letters keep to a cell grid at 12 px, where a range's dash is an en
    // dash only across a whole cell: the range keeps the hyphen read there.
    addLineRows({QStringLiteral("2020–2021"), "a - b", QStringLiteral("Korvane – Preferences"), "ls -l",
                 QStringLiteral("Pages 3–12, well-known"), "re-run now", QStringLiteral("sum – mean"),
                 "grep -rn --help", "report-2024-06-15.pdf", "tar -xzf korvane-2.1.0.tar.gz"},
                [](const QString& family, int size, const QString& t) {
                    return (family == "DejaVu Sans Mono" && t == "a - b") ||
                           (family == "DejaVu Serif" && t.contains("--")) ||
                           (family == "DejaVu Serif" && size == 12 && t.startsWith("Pages"));
                });
    // A monospace font whose hyphen is as wide as an en dash: a date's
    // hyphens stand in a chain of numbers, not alone between two.
    for (const bool dark : {false, true})
        QTest::addRow("Nimbus Mono PS 16px%s: 2024-06-15", dark ? " dark" : "")
            << renderLine("2024-06-15", "Nimbus Mono PS", 16, dark) << QStringLiteral("2024-06-15");
}

void InkShapesTest::dashes()
{
    QFETCH(QImage, image);
    QFETCH(QString, text);
    const Result<OcrResult> r = test::waitFor(engine_->recognize(image, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(dashesOf(r.value.text), dashesOf(text));
}

void InkShapesTest::ellipses_data()
{
    addLineRows({QStringLiteral("Loading… please wait"), QStringLiteral("打开文件夹…"), "Done. Next step.", "v1.2.3"});
}

void InkShapesTest::ellipses()
{
    // Through the whole engine: an ellipsis is not left as one period, and
    // no period becomes one. (What else the model makes of an ellipsis,
    // three periods or nothing, is its own reading.)
    QFETCH(QImage, image);
    QFETCH(QString, text);
    const Result<OcrResult> r = test::waitFor(engine_->recognize(image, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    const auto only = [](const QString& s) { return onlyOf(s, QStringLiteral(".…·")); };
    const QString read = only(r.value.text);
    if (!text.contains(QChar(0x2026)))
        QCOMPARE(read, only(text));
    else
        QVERIFY2(read != only(text).replace(QChar(0x2026), QChar('.')), qPrintable(r.value.text));
}

void InkShapesTest::euroShapes_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<bool>("heldBack");
    for (const QString& family : kFamilies)
        for (const int size : {12, 16, 22})
            for (const QString& glyph : {QStringLiteral("€"), QStringLiteral("E")})
                for (const bool heldBack : {false, true})
                    QTest::addRow("%s %dpx %s %s", qPrintable(family), size, qPrintable(glyph),
                                  heldBack ? "held back" : "read E")
                        << family << size << glyph << heldBack;
}

void InkShapesTest::euroShapes()
{
    // One glyph in a crop, read "E" or held back as "∈" under a space at its
    // place, as the recogniser does with "€": only the round one is "€".
    QFETCH(QString, family);
    QFETCH(int, size);
    QFETCH(QString, glyph);
    QFETCH(bool, heldBack);
    const QImage crop = renderLine(glyph, family, size, /*dark=*/heldBack);
    const InkColumns columns = inkColumns(crop);
    const auto first = std::find(columns.ink.begin(), columns.ink.end(), true) - columns.ink.begin();
    const auto last = columns.ink.rend() - std::find(columns.ink.rbegin(), columns.ink.rend(), true) - 1;
    CtcReading reading = stepsOver(crop);
    const int step = stepAt(reading, crop, int(first), int(last));
    if (heldBack) {
        reading.pieces.push_back({" ", step});
        reading.heldBack.push_back({QStringLiteral("∈"), step, 0.2f});
    } else {
        reading.pieces.push_back({"E", step});
    }
    settleByInk(reading, crop, columns);
    QCOMPARE(reading.text().trimmed(), glyph == "E" && heldBack ? QString() : glyph);
}

void InkShapesTest::euroSigns_data()
{
    addLineRows({QStringLiteral("Pages 3–12 cost € 25"), QStringLiteral("Total: 25 €"), QStringLiteral("prices in €"),
                 "Exit E", "Grade E of 5"});
}

void InkShapesTest::euroSigns()
{
    // Through the whole engine: an "E" stays one in every font, and a "€" is
    // never read as an "E" (where the model gives no sign of it, it is lost).
    QFETCH(QImage, image);
    QFETCH(QString, text);
    const Result<OcrResult> r = test::waitFor(engine_->recognize(image, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    const auto only = [](const QString& s) { return onlyOf(s, QStringLiteral("E€∈")); };
    const QString read = only(r.value.text);
    if (read != only(text))
        QCOMPARE(read, only(text).remove(QChar(0x20AC)));
}

// The recogniser's list has a full-width "￡" only, which it never gives to
// a narrow one: it read "£ 19" as "f 19", "E 19" (then "€ 19") or " 19".
// The ink settles it where the sign's foot and blank corner are clear; in
// Nimbus Sans and in some sizes the reading stays the model's.
void InkShapesTest::poundSigns_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("text");
    for (const auto& [family, size] : kPoundLooks)
        for (const QString& t : {QStringLiteral("Total: £ 120"), QStringLiteral("Only £5 each")})
            QTest::addRow("%s %dpx: %s", family, size, qPrintable(t)) << renderLine(t, family, size, false) << t;
}

void InkShapesTest::poundSigns()
{
    QFETCH(QImage, image);
    QFETCH(QString, text);
    const Result<OcrResult> r = test::waitFor(engine_->recognize(image, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(onlyOf(r.value.text, QStringLiteral("£f€E")), QStringLiteral("£"));
}

void InkShapesTest::noPoundSigns_data()
{
    // An "f" or an "E" before a number, and a euro sign, in every font (a
    // serif f stands on a foot, a euro on a round bottom).
    addLineRows({"tail -f 10 log", "The f 10 key", "Exit E 45 north", QStringLiteral("Price € 19 today"),
                 QStringLiteral("Only €5 each")});
}

void InkShapesTest::noPoundSigns()
{
    QFETCH(QImage, image);
    const Result<OcrResult> r = test::waitFor(engine_->recognize(image, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY2(!r.value.text.contains(QChar(0x00A3)), qPrintable(r.value.text));
}

void InkShapesTest::straightQuotesStandUpright()
{
    // Every look a screen draws these faces in: no straight quote may be
    // taken for a curly one, whatever its taper, alone or against a round
    // letter.
    QStringList leaning;
    for (const QString& family : kQuoteFamilies)
        for (int size = 9; size <= 16; ++size)
            for (int look = 0; look < 16; ++look) {
                const test::ScreenLook l{family, size, look % 2 + 1, bool(look & 2), bool(look & 4), bool(look & 8)};
                const QString where = QStringLiteral("%1 %2px x%3 %4").arg(family).arg(size).arg(l.ratio).arg(look);
                if (quoteLeans("Hx ", "\"", "", l))
                    leaning << where + " alone";
                if (quoteLeans("Hx ", "\"", "Qd\"", l))
                    leaning << where + " opening";
                if (quoteLeans("Hx \"Qd", "\"", "", l))
                    leaning << where + " closing";
            }
    QVERIFY2(leaning.isEmpty(), qPrintable(leaning.join(", ")));
}

void InkShapesTest::curlyQuotesLean_data()
{
    // Two curly quotes of screen text in three lean enough to tell; these
    // do (a line is curled when one of its quotes does).
    QTest::addColumn<QString>("quote");
    QTest::addColumn<test::ScreenLook>("look");
    const QString open = QStringLiteral("“"), close = QStringLiteral("”");
    const std::pair<QString, test::ScreenLook> rows[] = {
        {close, {"DejaVu Sans", 15, 1, false, false, false}}, {open, {"Noto Sans", 15, 1, false, false, true}},
        {open, {"Hack", 14, 1, false, true, false}},          {open, {"Cantarell", 16, 2, false, false, false}},
        {close, {"Cantarell", 16, 2, false, false, false}},   {open, {"DejaVu Serif", 16, 2, false, false, true}},
        {close, {"DejaVu Serif", 16, 2, true, false, true}},  {open, {"WenQuanYi Micro Hei", 16, 1, false, false, false}},
        {open, {"Liberation Sans", 14, 1, false, false, false}}};
    for (const auto& [quote, look] : rows)
        QTest::addRow("%s %dpx x%d %s", qPrintable(look.family), look.pixelSize, look.ratio, qPrintable(quote))
            << quote << look;
}

void InkShapesTest::curlyQuotesLean()
{
    QFETCH(QString, quote);
    QFETCH(test::ScreenLook, look);
    QVERIFY(quoteLeans("Hx ", quote, "", look));
}

QTEST_MAIN(InkShapesTest)
#include "test_ink_shapes.moc"
