// The system engine on Tesseract: installed languages from TESSDATA_PREFIX,
// word and line boxes in the caller's units, the size limit, language
// fallbacks, the missing-pack text, destruction with work queued, and a
// light menu whose highlighted item does not swallow its neighbours.

#include "ocr/TessBinding.h"
#include "ocr/TessOcrEngine.h"

#include "OcrFixtures.h"

#include <QFontMetrics>
#include <QtTest>
#include <QVBoxLayout>
#include <QStyleFactory>
#include <QMenu>
#include <QFormLayout>
#include <QLineEdit>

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
    void initTestCase();
    // First: the library, once loaded, stays for the whole process.
    void libraryWaitsForTheFirstRecognition();
    void languages();
    void boxesInLogicalPixels();
    void downscaledToTheLimit();
    void smallSubpixelText_data();
    void smallSubpixelText();
    void fallbacks_data();
    void fallbacks();
    void missingPackText_data();
    void missingPackText();
    void destroyedWithWorkQueued();
    void highlightedMenuItem_data();
    void highlightedMenuItem();
    void selectedField_data();
    void selectedField();
};

void TessEngineTest::initTestCase()
{
    KV_REQUIRE_FONTS("DejaVu Sans", "DejaVu Sans Mono", "Nimbus Sans");
}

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

void TessEngineTest::smallSubpixelText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines");
    // Tk labels drawn by Xft with subpixel text on Xvfb. Read at their own
    // size, the dates' hyphens came back as dots ("2026.03.08"), ":" went.
    QTest::newRow("Carlito 11 px on white")
        << "tk-carlito-11-subpixel-dates.png"
        << QStringList{"Updated 2026-03-08 at 14:05", "Due March 8, 2026 (2026-03-08)",
                       "Invoice date: 2025-12-31, paid 2026-01-15"};
    QTest::newRow("Carlito 10 px on a dark ground")
        << "tk-carlito-10-subpixel-dark-dates.png"
        << QStringList{"Updated 2026-03-08 at 14:05", "Due March 8, 2026 (2026-03-08)",
                       "Invoice date: 2025-12-31, paid 2026-01-15", "Meeting moved to 2026-04-22 10:30-11:15"};
}

void TessEngineTest::smallSubpixelText()
{
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    Tessdata eng({"eng"});
    TessOcrEngine engine;
    const QImage img(test::sourceDir() + "/tests/ocr/data/" + file);
    QVERIFY(!img.isNull());
    const Result<OcrResult> r = waitFor(engine.recognize(img, "en-US"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.text, lines.join('\n'));
    // Read larger, boxed in the caller's pixels: each line's box lies on
    // its own label row (8 px from the left, one row per line).
    QCOMPARE(r.value.lines.size(), lines.size());
    const double pitch = double(img.height()) / lines.size();
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF box = r.value.lines[i].box;
        QVERIFY2(qAbs(box.left() - 8) <= 3 && box.top() >= i * pitch - 2 && box.bottom() <= (i + 1) * pitch + 2,
                 qPrintable(QStringLiteral("line %1 at %2,%3 %4x%5")
                                .arg(i).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    }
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

// A light Fusion menu with shortcuts, its second item highlighted as under
// the mouse, drawn at the ratio inside a window-coloured margin.
QImage menuWithHighlight(const QString& family, int pixelSize, qreal ratio,
                         const QList<QPair<QString, QString>>& items)
{
    static QStyle* fusion = QStyleFactory::create("Fusion");
    QWidget window;
    window.setStyle(fusion);
    window.setPalette(fusion->standardPalette());
    QFont f(family);
    f.setPixelSize(pixelSize);
    window.setFont(f);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 8, 10, 8);
    auto* menu = new QMenu;
    for (const auto& [text, keys] : items) {
        QAction* a = menu->addAction(text);
        a->setShortcut(QKeySequence(keys));
        a->setShortcutVisibleInContextMenu(true);
    }
    menu->setActiveAction(menu->actions().at(1));
    layout->addWidget(menu);
    window.adjustSize();
    QImage img((QSizeF(window.size()) * ratio).toSize(), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(window.palette().color(QPalette::Window));
    window.render(&img);
    return img;
}

void TessEngineTest::highlightedMenuItem_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("mono 14 px") << "DejaVu Sans Mono" << 14 << 1.0;
    QTest::newRow("mono 13 px, ratio 1.5") << "DejaVu Sans Mono" << 13 << 1.5;
    QTest::newRow("Nimbus 15 px, ratio 2") << "Nimbus Sans" << 15 << 2.0;
}

// Read with one threshold, the highlighted item was a black bar that took
// the item above it along ("New Window" lost); its own text may still be
// lost, as it is for the tesseract command line.
void TessEngineTest::highlightedMenuItem()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(qreal, ratio);
    Tessdata eng({"eng"});
    TessOcrEngine engine;
    const QList<QPair<QString, QString>> items{
        {"New Window", "Ctrl+N"}, {"Open", "Ctrl+O"}, {"Save", "Ctrl+S"}, {"Quit", "Ctrl+Q"}};
    const Result<OcrResult> r = waitFor(engine.recognize(menuWithHighlight(family, pixelSize, ratio, items), "en-US"));
    QVERIFY2(r.ok, qPrintable(r.error));
    // Each line is there; a letter's case is the recogniser's own matter.
    for (const QString& item : {QStringLiteral("New Window"), QStringLiteral("Save"), QStringLiteral("Quit")})
        QVERIFY2(r.value.text.contains(item, Qt::CaseInsensitive), qPrintable(item + " not in: " + r.value.text));
}

// A light Fusion form whose field has its text selected, as after a double
// click: white text on the highlight, inside the white field.
QImage formWithSelection(const QString& family, int pixelSize, const QString& label, const QString& value)
{
    static QStyle* fusion = QStyleFactory::create("Fusion");
    QWidget window;
    window.setStyle(fusion);
    QPalette palette = fusion->standardPalette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    window.setPalette(palette);
    QFont f(family);
    f.setPixelSize(pixelSize);
    window.setFont(f);
    auto* form = new QFormLayout(&window);
    form->setContentsMargins(10, 8, 10, 8);
    auto* field = new QLineEdit(value);
    field->selectAll();
    form->addRow(label, field);
    window.adjustSize();
    QImage img(window.size(), QImage::Format_RGB32);
    img.fill(window.palette().color(QPalette::Window));
    window.render(&img);
    return img;
}

void TessEngineTest::selectedField_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("DejaVu Sans 14 px") << "DejaVu Sans" << 14;
    QTest::newRow("DejaVu Sans Mono 13 px") << "DejaVu Sans Mono" << 13;
    QTest::newRow("Nimbus Sans 16 px") << "Nimbus Sans" << 16;
}

// Inverting the rows of the highlight as a whole turned the white field
// around it black, and the text went with it.
void TessEngineTest::selectedField()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    Tessdata eng({"eng"});
    TessOcrEngine engine;
    const Result<OcrResult> r =
        waitFor(engine.recognize(formWithSelection(family, pixelSize, "Folder:", "Projects_2024-06"), "en-US"));
    QVERIFY2(r.ok, qPrintable(r.error));
    // Whether the underscore survives is the recogniser's own matter.
    for (const char* part : {"Folder", "Projects", "2024-06"})
        QVERIFY2(r.value.text.contains(part), qPrintable(r.value.text));
}

QTEST_MAIN(TessEngineTest)
#include "test_tess_engine.moc"
