// The system engine on Tesseract: installed languages from TESSDATA_PREFIX,
// word and line boxes in the caller's units, the size limit, language
// fallbacks, the missing-pack text, and destruction with work queued.

#include "ocr/TessBinding.h"
#include "ocr/TessOcrEngine.h"

#include "OcrFixtures.h"

#include <QFontMetrics>
#include <QtTest>

using namespace kv;

using test::waitFor;

namespace {

const QString kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata";

// A tessdata folder holding links to the given installed languages.
struct Tessdata {
    QTemporaryDir dir;
    explicit Tessdata(const QStringList& codes)
    {
        for (const QString& c : codes)
            QFile::link(kSystemTessdata + "/" + c + ".traineddata", dir.filePath(c + ".traineddata"));
        qputenv("TESSDATA_PREFIX", dir.path().toLocal8Bit());
    }
    ~Tessdata() { qunsetenv("TESSDATA_PREFIX"); }
};


} // namespace

class TessEngineTest : public QObject {
    Q_OBJECT
private slots:
    // First: the library, once loaded, stays for the whole process.
    void libraryWaitsForTheFirstRecognition();
    void languages();
    void boxesInLogicalPixels();
    void downscaledToTheLimit();
    void fallbacks_data();
    void fallbacks();
    void missingPackText_data();
    void missingPackText();
    void destroyedWithWorkQueued();
};

// Making the engine and asking what it offers (the program's start, the
// settings dialog) leave Tesseract's library tree unmapped; the first
// recognition loads it on the worker.
void TessEngineTest::libraryWaitsForTheFirstRecognition()
{
    QVERIFY(!tessapi::libraryLoaded());
    Tessdata eng({"eng"});
    TessOcrEngine engine;
    QVERIFY(engine.isAvailable());
    QCOMPARE(engine.availableLanguages(), QStringList{"en-US"});
    QVERIFY(!tessapi::libraryLoaded());

    const Result<OcrResult> r = waitFor(engine.recognize(test::renderLines({"Invoice 4711"}, QSize(400, 80)), "en-US"));
    QVERIFY(tessapi::libraryLoaded());
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.text, QStringLiteral("Invoice 4711"));
}

void TessEngineTest::languages()
{
    {
        Tessdata none({});
        TessOcrEngine engine;
        QVERIFY(!engine.isAvailable());
        QVERIFY(engine.availableLanguages().isEmpty());
        const auto future = engine.recognize(test::renderLines({"x"}, QSize(100, 60)), "");
        QVERIFY(future.isFinished());
        QVERIFY(TessOcrEngine::isMissingLanguagePackError(future.result().error));
        QVERIFY(future.result().error.contains("tesseract-ocr-"));
    }
    Tessdata some({"eng", "osd"});
    TessOcrEngine engine;
    QCOMPARE(engine.availableLanguages(), QStringList{"en-US"});
}

void TessEngineTest::boxesInLogicalPixels()
{
    Tessdata eng({"eng"});
    TessOcrEngine engine;
    QImage img = test::renderLines({"Hello Korvane 2024"}, QSize(600, 90), "DejaVu Sans", 32);
    img.setDevicePixelRatio(2.0);
    const Result<OcrResult> r = waitFor(engine.recognize(img, "en-US"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.text, QStringLiteral("Hello Korvane 2024"));
    QCOMPARE(r.value.lines.size(), 1);
    const OcrLine& line = r.value.lines[0];
    QCOMPARE(line.words.size(), 3);
    QRectF united;
    for (const OcrWord& w : line.words)
        united = united.isNull() ? w.box : united.united(w.box);
    QCOMPARE(line.box, united);
    // The first word where the painter put it, halved for the ratio of 2.
    QFont f("DejaVu Sans");
    f.setPixelSize(32);
    const QRect drawn = QFontMetrics(f).tightBoundingRect("Hello").translated(20, 52);
    const QRectF expected(drawn.x() / 2.0, drawn.y() / 2.0, drawn.width() / 2.0, drawn.height() / 2.0);
    const QRectF got = line.words[0].box;
    QVERIFY2(qAbs(got.left() - expected.left()) <= 3 && qAbs(got.top() - expected.top()) <= 3 &&
                 qAbs(got.right() - expected.right()) <= 3 && qAbs(got.bottom() - expected.bottom()) <= 3,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
}

void TessEngineTest::downscaledToTheLimit()
{
    Tessdata eng({"eng"});
    TessOcrEngine engine;
    test::MessageCapture log;
    const int width = TessOcrEngine::kMaxDimension + 400;
    QImage img(width, 1000, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        QFont f("DejaVu Sans");
        f.setPixelSize(60);
        p.setFont(f);
        p.drawText(QPoint(width - 900, 900), "Corner text");
    }
    const Result<OcrResult> r = waitFor(engine.recognize(img, "en-US"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QTRY_VERIFY(log.contains(QStringLiteral("Downscaled %1x1000 -> 4096x911 for the 4096 px OCR limit").arg(width)));
    QCOMPARE(r.value.text, QStringLiteral("Corner text"));
    // Boxes in the caller's pixels, not the scaled copy's.
    QVERIFY(r.value.lines[0].box.left() > width - 920);
    QVERIFY(r.value.lines[0].box.bottom() > 880);
}

void TessEngineTest::fallbacks_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("warning");
    QTest::newRow("not installed") << "ja-JP" << "OCR language 'ja-JP' is not installed, falling back";
    QTest::newRow("ill-formed") << "x!" << "Invalid OCR language 'x!' (unknown language tag), falling back";
}

void TessEngineTest::fallbacks()
{
    QFETCH(QString, tag);
    QFETCH(QString, warning);
    Tessdata eng({"eng"});
    TessOcrEngine engine;
    test::MessageCapture log;
    const Result<OcrResult> r = waitFor(engine.recognize(test::renderLines({"Fallback"}, QSize(300, 80)), tag));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.language, QStringLiteral("en-US"));
    QCOMPARE(r.value.text, QStringLiteral("Fallback"));
    QTRY_VERIFY(log.contains("recognize 300x80"));
    int seen = 0;
    for (const QString& line : log.lines())
        seen += line.contains(warning) ? 1 : 0;
    QCOMPARE(seen, 1);
}

void TessEngineTest::missingPackText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("missing");
    QTest::newRow("capitals") << "NO OCR LANGUAGE PACK IS INSTALLED" << true;
    QTest::newRow("Chinese") << QString::fromUtf16(u"未安装语言包") << true;
    QTest::newRow("our own text") << TessOcrEngine::missingLanguagePackText() << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("another failure") << "Text recognition failed (Init failed)." << false;
}

void TessEngineTest::missingPackText()
{
    QFETCH(QString, message);
    QFETCH(bool, missing);
    QCOMPARE(TessOcrEngine::isMissingLanguagePackError(message), missing);
}

void TessEngineTest::destroyedWithWorkQueued()
{
    Tessdata eng({"eng"});
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("Row %1 of a long page of text to read").arg(i + 1);
    const QImage page = test::renderLines(lines, QSize(1920, 1080));
    auto engine = std::make_unique<TessOcrEngine>();
    QVERIFY(engine->isAvailable());
    const auto first = engine->recognize(page, "en-US");
    const auto second = engine->recognize(page, "en-US");
    engine.reset();
    // Every request has its one result when the engine is gone, never a
    // future cancelled without one.
    for (const auto& f : {first, second}) {
        QVERIFY(f.isFinished());
        QCOMPARE(f.resultCount(), 1);
    }
    QVERIFY(!second.result().ok);
    QVERIFY2(second.result().error.contains("closed"), qPrintable(second.result().error));
}

QTEST_MAIN(TessEngineTest)
#include "test_tess_engine.moc"
