// The built-in engine on screen text as Qt draws it, read with the request a
// snip sends (automatic language): long lines and buttons stay upright, a
// page that is upside down still reads, spaces next to CJK text and digits
// survive, lookalike glyphs are settled by their neighbours, one terminal
// line stays one line (a dash the detector boxes apart too), lines a font's height apart keep their word gaps,
// normal-size text on a 4K screen is found, and
// detector tiles read at once give the map they give one after another.
// Terminals captured from xterm on Xvfb (tests/ocr/data, made by
// bench/ocr/capture_x.sh) keep their hyphens, capitals, line order and word
// gaps, and CJK in double-width cells gets no spaces.

#include "ocr/RapidOcrEngine.h"
#include "ocr/TextDetection.h"

#include "OcrFixtures.h"
#include "ScreenLine.h"

#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QtTest>

using namespace kv;

namespace {

// A widget in a window-coloured margin, drawn by the Fusion style.
QImage renderWidget(QWidget* content, const QString& family, int pixelSize)
{
    QWidget window;
    QStyle* fusion = QStyleFactory::create("Fusion");
    fusion->setParent(&window);
    window.setStyle(fusion);
    window.setPalette(window.style()->standardPalette());
    QFont f(family);
    f.setPixelSize(pixelSize);
    window.setFont(f);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(content);
    window.adjustSize();
    QImage img(window.size(), QImage::Format_RGB32);
    img.fill(window.palette().color(QPalette::Window));
    window.render(&img);
    return img;
}

// One line of text in a label-sized image, light or in a dark theme.
QImage renderLine(const QString& text, const QString& family, int pixelSize, bool dark = false)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    const QFontMetrics fm(f);
    return test::renderLines({text}, QSize(fm.horizontalAdvance(text) + 40, fm.height() + 40), family, pixelSize,
                             dark ? QColor(53, 53, 53) : QColor(Qt::white), dark ? Qt::white : Qt::black);
}

// One line drawn with full hinting and greyscale antialiasing.
QImage renderHinted(const QString& text, const QString& family, int pixelSize, bool dark = false)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::NoSubpixelAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetrics fm(f);
    QImage img(fm.horizontalAdvance(text) + 24, fm.height() + 16, QImage::Format_RGB32);
    img.fill(dark ? QColor(30, 30, 32) : QColor(Qt::white));
    QPainter p(&img);
    p.setFont(f);
    p.setPen(dark ? QColor(230, 230, 230) : QColor(Qt::black));
    p.drawText(QPoint(12, 8 + fm.ascent()), text);
    return img;
}

// Lines in a light window on a dark desktop, two pixels from its left edge
// as in a terminal: the detector's boxes reach over the edge.
QImage windowOnDesktop(const QStringList& lines, const QString& family, int pixelSize)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    const QFontMetrics fm(f);
    const QRect window(30, 30, test::widestLine(fm, lines) + 20, fm.height() * int(lines.size()) + 4);
    QImage img(window.width() + 60, window.height() + 60, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.fillRect(window, Qt::white);
    p.setFont(f);
    p.setPen(Qt::black);
    for (int i = 0; i < int(lines.size()); ++i)
        p.drawText(QPoint(window.left() + 2, window.top() + 2 + i * fm.height() + fm.ascent()), lines[i]);
    return img;
}

QImage captured(const QString& name)
{
    return QImage(test::sourceDir() + "/tests/ocr/data/" + name);
}

QStringList capturedLines(const QString& name)
{
    QFile f(test::sourceDir() + "/tests/ocr/data/" + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList linesOf(const OcrResult& r)
{
    QStringList out;
    for (const OcrLine& l : r.lines)
        out << l.text;
    return out;
}

} // namespace

class ScreenTextTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reads_data();
    void reads();
    void terminals_data();
    void terminals();
    void closeLinesOfABitmapTerminal();
    void linesAFontHeightApart_data();
    void linesAFontHeightApart();
    void upsideDownPage();
    void fullScreen4K();
    void tilesAtOnce();

private:
    std::unique_ptr<RapidOcrEngine> engine_;
};

void ScreenTextTest::initTestCase()
{
    KV_REQUIRE_FONTS("DejaVu Sans", "DejaVu Sans Mono", "Nimbus Sans", "Noto Sans", "WenQuanYi Micro Hei",
                     "WenQuanYi Micro Hei Mono", "FreeMono");
    engine_ = std::make_unique<RapidOcrEngine>(nullptr, test::installedModels());
    QVERIFY2(engine_->isAvailable(), qPrintable(engine_->unavailableReason()));
}

void ScreenTextTest::reads_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    const QString longLine = "Screenshots are kept for 30 days; older ones are moved to the trash automatically.";
    QTest::newRow("long line stays upright") << renderLine(longLine, "DejaVu Sans", 14) << longLine << 1;
    for (const char* b : {"Edit", "Quit"})
        QTest::addRow("light button \"%s\" stays upright", b)
            << renderWidget(new QPushButton(b), "DejaVu Sans", 13) << QString(b) << 1;
    for (const QString& t : {QStringLiteral("设置 > 快捷键"), QStringLiteral("版本 2.1.0 (64 位)"),
                             QStringLiteral("仅剩 1.2 GB 可用")})
        QTest::addRow("spaces in \"%s\"", qPrintable(t)) << renderLine(t, "WenQuanYi Micro Hei", 16) << t << 1;
    QTest::newRow("terminal line is one line")
        << renderLine("Hello Korvane 2026", "DejaVu Sans Mono", 16) << "Hello Korvane 2026" << 1;
    QTest::newRow("spaces between capitals")
        << renderLine("HELLO KORVANE 2026", "DejaVu Sans", 28) << "HELLO KORVANE 2026" << 1;
    // Glyphs the recogniser confuses, settled by the letters around them.
    QTest::newRow("ellipsis ending a word") << renderLine("Open Folder…", "Nimbus Sans", 18) << "Open Folder…" << 1;
    QTest::newRow("ASCII brackets beside Han, dark")
        << renderLine("版本 2.1.0 (64 位)", "WenQuanYi Micro Hei Mono", 22, true) << "版本 2.1.0 (64 位)" << 1;
    // A hash mixes letters and digits: none of its digits is a letter.
    QTest::newRow("hash in a monospace font")
        << renderHinted("commit 9f2e4b7c1d0a86e3", "DejaVu Sans Mono", 11) << "commit 9f2e4b7c1d0a86e3" << 1;
    QTest::newRow("number after a word")
        << renderHinted("Line 1: quick brown fox", "DejaVu Sans Mono", 10, true) << "Line 1: quick brown fox" << 1;
    QTest::newRow("CJK in monospace cells")
        << renderHinted("中文识别测试：你好，世界", "WenQuanYi Micro Hei Mono", 9) << "中文识别测试：你好，世界" << 1;
    QTest::newRow("a bracket pair of one width")
        << renderHinted("文件(F) 编辑(E) 视图(V)", "WenQuanYi Micro Hei Mono", 14, true) << "文件(F) 编辑(E) 视图(V)" << 1;
    // The detector boxes the dash apart with a sliver of the k: alone it was
    // read "- 1" on a line of its own, or a second time.
    for (const test::ScreenLook& look : {test::ScreenLook{"FreeMono", 15, 1, false, true, false},
                                         test::ScreenLook{"FreeMono", 15, 2, true, true, false}})
        QTest::addRow("a YAML list dash, ratio %d", look.ratio)
            << test::screenLine("  - key: 'thread'", look) << "- key: 'thread'" << 1;
    // Thin faint glyphs of a small snip: the detector boxed a few of them
    // and lost the rest of the line.
    QTest::newRow("a thin dark log line, whole")
        << test::screenLine("2024-12-28 20:29 INFO invoice started in 508 ms", {"FreeMono", 9, 1, true, false, false})
        << "2024-12-28 20:29 INFO invoice started in 508 ms" << 1;
    QTest::newRow("a thin dark log line, subpixel, whole")
        << test::screenLine("2024-11-23 13:12 ERROR update: error code 585", {"FreeMono", 9, 1, true, true, false})
        << "2024-11-23 13:12 ERROR update: error code 585" << 1;
    // The window's edge is no bracket or bar before the text.
    const QStringList log{"Memory summary: keyboard error in library directory", "Keep history for 30 days",
                          "Linking CXX executable korvane"};
    for (int px : {24, 28})
        QTest::addRow("text at a window's edge, %d px", px)
            << windowOnDesktop(log, "DejaVu Sans Mono", px) << log.join('\n') << 3;
}

void ScreenTextTest::terminals_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    // Hack with subpixel antialiasing: every hyphen stays one, "CXX" keeps
    // its capitals.
    const QStringList shell = capturedLines("xterm-shell.txt");
    for (const int i : {0, 3, 4, 5, 6, 8})
        QTest::addRow("xterm Hack line %d", i) << captured("xterm-hack-subpixel-shell.png") << i << shell.value(i);
    const QStringList caps = capturedLines("xterm-caps.txt");
    for (const int i : {0, 2, 5, 8})
        QTest::addRow("xterm Liberation Mono line %d", i)
            << captured("xterm-liberation-mono-caps.png") << i << caps.value(i);
    QTest::newRow("xterm CJK in double-width cells")
        << captured("xterm-cjk-cells.png") << 0 << capturedLines("xterm-cjk.txt").value(0);
}

void ScreenTextTest::terminals()
{
    QFETCH(QImage, image);
    QFETCH(int, line);
    QFETCH(QString, text);
    QVERIFY(!image.isNull());
    const Result<OcrResult> r = test::waitFor(engine_->recognize(image, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(linesOf(r.value).value(line), text);
}

void ScreenTextTest::closeLinesOfABitmapTerminal()
{
    // misc-fixed 6x10: lines 10 pixels apart, whose boxes overlap. Each line
    // comes back in its place, with its word gaps (the neighbours' ink in
    // its crop does not count in the line's height).
    const QImage image = captured("xterm-6x10-shell.png");
    QVERIFY(!image.isNull());
    const QStringList shell = capturedLines("xterm-shell.txt");
    const Result<OcrResult> r = test::waitFor(engine_->recognize(image, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    const QStringList read = linesOf(r.value);
    QCOMPARE(read.size(), shell.size());
    for (int i = 0; i < shell.size(); ++i) {
        QCOMPARE(read[i].front(), shell[i].front());
        QCOMPARE(read[i].split(' ').size(), shell[i].split(' ').size());
    }
}

void ScreenTextTest::linesAFontHeightApart_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("dark");
    // Lines a font's height apart, as a terminal or a dense document sets
    // them: the detector's boxes hug the ink, and a crop the text fills
    // made each of these lose word gaps or the sign ending a line.
    QTest::newRow("DejaVu Sans 19 px, dark") << "DejaVu Sans" << 19 << true;
    QTest::newRow("Noto Sans 15 px") << "Noto Sans" << 15 << false;
    QTest::newRow("Noto Sans 17 px, dark") << "Noto Sans" << 17 << true;
    QTest::newRow("Noto Sans 19 px") << "Noto Sans" << 19 << false;
    QTest::newRow("Noto Sans 19 px, dark") << "Noto Sans" << 19 << true;
}

void ScreenTextTest::linesAFontHeightApart()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(bool, dark);
    const QStringList lines{"Settings saved to the profile folder", "The update will restart in 30 seconds",
                            "error code 404 while loading the page", "Open the file and press the save button",
                            "Your order ships today and costs 42 €", "We could not reach the server at this time"};
    const QImage page = test::denseLines(lines, family, pixelSize, dark);
    const Result<OcrResult> r = test::waitFor(engine_->recognize(page, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(linesOf(r.value), lines);
}

void ScreenTextTest::reads()
{
    QFETCH(QImage, image);
    QFETCH(QString, text);
    QFETCH(int, lines);
    const Result<OcrResult> r = test::waitFor(engine_->recognize(image, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.text, text);
    QCOMPARE(r.value.lines.size(), lines);
}

void ScreenTextTest::upsideDownPage()
{
    const QStringList lines{"Korvane keeps every screenshot in the history until you delete it.",
                            "Press Print Screen to start a snip and drag over the area you want.",
                            "Pinned images stay above other windows until you close them."};
    const QImage page = test::renderLines(lines, QSize(900, 200), "DejaVu Sans", 18).mirrored(true, true);
    const Result<OcrResult> r = test::waitFor(engine_->recognize(page, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QStringList read;
    for (const OcrLine& l : r.value.lines)
        read << l.text;
    // The boxes are where the lines are, so the last line comes first.
    std::reverse(read.begin(), read.end());
    QCOMPARE(read, lines);
}

void ScreenTextTest::fullScreen4K()
{
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("Line %1 of the report: 2,480 files were checked and 17 need a review").arg(i + 1);
    QImage screen(3840, 2160, QImage::Format_RGB32);
    screen.fill(QColor(250, 250, 250));
    {
        QPainter p(&screen);
        QFont f("DejaVu Sans");
        f.setPixelSize(14);
        p.setFont(f);
        // Spread over the whole screen, some across the tiles' seams.
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QPoint(60 + (i % 3) * 1550, 90 + i * 170), lines[i]);
    }
    const Result<OcrResult> r = test::waitFor(engine_->recognize(screen, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QStringList read;
    for (const OcrLine& l : r.value.lines)
        read << l.text;
    QCOMPARE(read, lines);
}

void ScreenTextTest::tilesAtOnce()
{
    // Six overlapping tiles with text across their edges, and a plain stretch.
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("Row %1: the nightly build checked 2,480 files and 17 need a review").arg(i);
    const QImage page = test::renderLines(lines, QSize(1280, 720), "DejaVu Sans", 20);
    QCOMPARE(detectionTiles(page.size(), kDetectorTile, kDetectorOverlap).size(), size_t(6));
    ort::Environment env;
    const ModelSession detector = loadSession(env, test::modelPath(test::kDetector), 1);
    const ProbabilityMap one = detectionMap(detector, page, 1);
    QVERIFY(std::count_if(one.values.begin(), one.values.end(), [](float v) { return v > 0.3f; }) > 10000);
    for (int workers : {2, 4, 8})
        QVERIFY2(detectionMap(detector, page, workers).values == one.values, qPrintable(QString::number(workers)));
    // A model that is not a detector fails from whichever thread ran it.
    const ModelSession notADetector = loadSession(env, test::modelPath(test::kRecognizer), 1);
    QVERIFY_THROWS_EXCEPTION(OrtError, detectionMap(notADetector, page, 4));
}

QTEST_MAIN(ScreenTextTest)
#include "test_screen_text.moc"
