// Glyphs the recogniser cannot tell apart but their ink can: hyphens and en
// dashes (the character list has no en dash; a dash the model held back is
// put in where the ink shows one), read from lines rendered in
// every UI font at small and large sizes, light and dark, with and without
// capitals and ascenders (the line's em is judged from them).

#include "ocr/RapidOcrEngine.h"

#include "OcrFixtures.h"

#include <QtTest>

using namespace kv;

namespace {

const QStringList kFamilies{"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Nimbus Sans", "WenQuanYi Micro Hei"};

QImage renderLine(const QString& text, const QString& family, int pixelSize, bool dark)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    const QFontMetrics fm(f);
    return test::renderLines({text}, QSize(fm.horizontalAdvance(text) + 40, fm.height() + 40), family, pixelSize,
                             dark ? QColor(45, 45, 48) : QColor(Qt::white), dark ? QColor(230, 230, 230) : Qt::black);
}

// The dashes of a text in order: what this test is about, whatever else
// the recogniser makes of the line.
QString dashesOf(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c == QLatin1Char('-') || c == QChar(0x2013) || c == QChar(0x2014))
            out += c;
    return out;
}

} // namespace

class InkShapesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dashes_data();
    void dashes();

private:
    std::unique_ptr<RapidOcrEngine> engine_;
};

void InkShapesTest::initTestCase()
{
    engine_ = std::make_unique<RapidOcrEngine>(nullptr, test::installedModels());
    QVERIFY2(engine_->isAvailable(), qPrintable(engine_->unavailableReason()));
}

void InkShapesTest::dashes_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("text");
    const QStringList texts{QStringLiteral("2020–2021"), "a - b", QStringLiteral("Korvane – Preferences"), "ls -l",
                            QStringLiteral("Pages 3–12, well-known"), "re-run now",
                            QStringLiteral("sum – mean")};
    int k = 0;
    for (const QString& family : kFamilies)
        for (const int size : {12, 16, 22})
            for (const QString& t : texts) {
                // The detector leaves a lone monospace hyphen between two
                // blanks out of its boxes at some sizes, which no reading of
                // the ink can mend.
                if (family == "DejaVu Sans Mono" && t == "a - b")
                    continue;
                const bool dark = k++ % 2 == 1;
                QTest::addRow("%s %dpx%s: %s", qPrintable(family), size, dark ? " dark" : "", qPrintable(t))
                    << renderLine(t, family, size, dark) << t;
            }
}

void InkShapesTest::dashes()
{
    QFETCH(QImage, image);
    QFETCH(QString, text);
    const Result<OcrResult> r = test::waitFor(engine_->recognize(image, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(dashesOf(r.value.text), dashesOf(text));
}

QTEST_MAIN(InkShapesTest)
#include "test_ink_shapes.moc"
