// The built-in engine's decoding rules on lines of the kinds people snip,
// drawn as a screen draws them (full or slight hinting, greyscale or
// subpixel antialiasing, device pixel ratio 1 or 2): each row a line whose
// correct reading a rule once turned wrong (quotes curled in JSON, a digit
// of a device or a hex literal made a letter, "GHz" made "GHZ", en dashes in
// UUIDs and ports, spaces inside hashes and before brackets, a pound sign
// made a euro), read through the whole engine. The row names the part of
// the reading it is about; the rest is the recogniser's own business.

#include "ocr/RapidOcrEngine.h"

#include "OcrFixtures.h"
#include "ScreenLine.h"

#include <QtTest>

using namespace kv;

namespace {

using Look = test::ScreenLook;
using test::screenLine;

const QStringList kFamilies{"Fira Code", "Nimbus Mono PS", "DejaVu Sans Mono", "Noto Sans Mono", "Cantarell",
                            "DejaVu Sans", "Liberation Mono", "Hack", "Noto Sans", "WenQuanYi Micro Hei"};

} // namespace

class DecodingRulesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keepsWhatTheInkShows_data();
    void keepsWhatTheInkShows();

private:
    std::unique_ptr<RapidOcrEngine> engine_;
};

void DecodingRulesTest::initTestCase()
{
    KV_REQUIRE_FONTS(kFamilies);
    engine_ = std::make_unique<RapidOcrEngine>(nullptr, test::installedModels());
    QVERIFY2(engine_->isAvailable(), qPrintable(engine_->unavailableReason()));
}

void DecodingRulesTest::keepsWhatTheInkShows_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("kept");      // must be in the reading
    QTest::addColumn<QString>("forbidden"); // must not be (empty: no such check)
    struct Row {
        const char* name;
        QString text;
        Look look;
        QString kept, forbidden;
    };
    const Row rows[] = {
        {"JSON keys keep straight quotes", "{\"id\": 2122, \"name\": \"upload\", \"ok\": true}",
         {"Fira Code", 12, 1, true, false, true}, "\"name\"", QStringLiteral("“")},
        {"no spaces inside a hash", "sha256: cc8e6cd17e2e687a4f5588f80d5dba5d", {"Nimbus Mono PS", 13, 1, false, true, false},
         "cc8e6cd17e2e687a4f5588f80d5dba5d", ""},
        {"a UUID keeps its hyphens", "id: b4ff7d91-592c-2efc-5d6e-3946ffb35b86", {"Fira Code", 9, 1, true, true, false},
         "", QStringLiteral("–")},
        {"a USB port keeps its hyphen", "usb 3-5: Product: Keyboard", {"Fira Code", 15, 1, true, true, false},
         "3-5:", QStringLiteral("–")},
        {"no space before a call's bracket", "if (cacheData() == 9) {", {"DejaVu Sans Mono", 11, 1, true, false, true},
         "cacheData()", ""},
        {"no space before an index", "assert(configData[1] != nullptr);", {"Noto Sans Mono", 13, 1, false, false, false},
         "configData[1]", ""},
        {"GHz stays", "CPU 3.4 GHz, 16 GB RAM", {"Cantarell", 13, 1, false, false, false}, "GHz", ""},
        {"YoY stays", "Revenue up 12% YoY", {"Liberation Sans", 12, 1, true, false, true}, "YoY", ""},
        {"a mixed-case unit stays", "Sales QoQ +1.9%", {"Cantarell", 13, 2, false, false, false}, "QoQ", ""},
        {"a hex literal keeps its zero", "mask = 0xFF;", {"DejaVu Sans Mono", 11, 1, true, true, true}, "0xFF", ""},
        {"a device name stays one word", "sudo mount /dev/sdb1 /mnt/cache", {"Noto Sans Mono", 11, 1, true, true, false},
         "/dev/sdb1", ""},
        {"OK is no zero", "Status: OK, error code 404", {"DejaVu Sans Mono", 12, 1, true, false, false}, "OK,", ""},
        {"a pound sign before a minus stays", QStringLiteral("-£42.10"), {"DejaVu Sans", 13, 1, false, false, false},
         QStringLiteral("£42.10"), QStringLiteral("€")},
        {"a pound sign in a Chinese line is no euro", QStringLiteral("价格：£4.95（含税）"),
         {"WenQuanYi Micro Hei", 14, 1, false, true, false}, QStringLiteral("（含税）"), QStringLiteral("€")},
        {"a pound sign after a colon at ratio 2", QStringLiteral("Total: £18,204.75"),
         {"DejaVu Sans", 13, 2, false, false, false}, QStringLiteral("£18,204.75"), ""},
    };
    for (const Row& r : rows)
        QTest::newRow(r.name) << screenLine(r.text, r.look) << r.kept << r.forbidden;
}

void DecodingRulesTest::keepsWhatTheInkShows()
{
    QFETCH(QImage, image);
    QFETCH(QString, kept);
    QFETCH(QString, forbidden);
    const Result<OcrResult> r = test::waitFor(engine_->recognize(image, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString read = r.value.text;
    QVERIFY2(read.contains(kept), qPrintable(read));
    if (!forbidden.isEmpty())
        QVERIFY2(!read.contains(forbidden), qPrintable(read));
}

QTEST_MAIN(DecodingRulesTest)
#include "test_decoding_rules.moc"
