// The model-free parts of the built-in engine: detector tiles, joined word
// gaps, spaces from blank columns, region finding on hand-made maps, the
// blank margin around a crop, reading order, the classifier's verdict, CTC
// decoding, recogniser input, lines read in order on several threads,
// script scores, language lookup and the availability of model folders.

#include "ocr/LineRecognition.h"
#include "ocr/LineSpacing.h"
#include "ocr/RapidOcrEngine.h"
#include "ocr/RapidOcrState.h"
#include "ocr/ScriptScore.h"
#include "ocr/TextDetection.h"

#include "OcrFixtures.h"

#include <QtTest>

#include <chrono>
#include <algorithm>
#include <random>
#include <stdexcept>
#include <thread>

using namespace kv;

using Rects = std::vector<QRect>;
Q_DECLARE_METATYPE(Rects)

class RapidPartsTest : public QObject {
    Q_OBJECT
private slots:
    void detectorTiles_data();
    void detectorTiles();
    void plainParts();
    void wordGaps_data();
    void wordGaps();
    void cropRows_data();
    void cropRows();
    void cropMargin_data();
    void cropMargin();
    void gapSpaces_data();
    void gapSpaces();
    void digitGapSpaces_data();
    void digitGapSpaces();
    void inkOfARenderedLine();
    void recognizerOutputShapes();
    void regions_data();
    void regions();
    void readingOrder();
    void chainedBoxesSortStably();
    void classifierVerdict();
    void ctc_data();
    void ctc();
    void recognizerInputWidth();
    void linesInOrder_data();
    void linesInOrder();
    void scripts();
    void candidates_data();
    void candidates();
    void lookup_data();
    void lookup();
    void availability_data();
    void availability();
};

void RapidPartsTest::detectorTiles_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("tile");
    QTest::addColumn<int>("tiles");
    QTest::newRow("small: one padded tile") << QSize(300, 200) << QSize(320, 224) << 1;
    QTest::newRow("snip: three by two") << QSize(1280, 720) << QSize(512, 416) << 6;
    QTest::newRow("four by two") << QSize(2000, 1100) << QSize(576, 608) << 8;
    QTest::newRow("4K: seven by four") << QSize(3840, 2160) << QSize(640, 640) << 28;
    QTest::newRow("a tall strip") << QSize(300, 5000) << QSize(320, 608) << 10;
}

void RapidPartsTest::detectorTiles()
{
    // Every pixel lies in a tile, away from its edges unless it is near the
    // image's own edge, so no line is read only at a seam.
    QFETCH(QSize, image);
    QFETCH(QSize, tile);
    QFETCH(int, tiles);
    const std::vector<QRect> all = detectionTiles(image, kDetectorTile, kDetectorOverlap);
    QCOMPARE(int(all.size()), tiles);
    const int margin = kDetectorOverlap / 2;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            const bool inside = std::any_of(all.begin(), all.end(), [&](const QRect& t) {
                const QRect core = t.adjusted(t.left() > 0 ? margin : 0, t.top() > 0 ? margin : 0,
                                              t.right() + 1 < image.width() ? -margin : 0,
                                              t.bottom() + 1 < image.height() ? -margin : 0);
                return core.contains(x, y);
            });
            QVERIFY2(inside, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
    // Equal tiles within the bound; only a side shorter than a tile reaches
    // past the image.
    for (const QRect& t : all) {
        QCOMPARE(t.size(), tile);
        QVERIFY(t.x() + t.width() <= std::max(image.width(), tile.width()));
        QVERIFY(t.y() + t.height() <= std::max(image.height(), tile.height()));
    }
}

void RapidPartsTest::plainParts()
{
    // A light background with slight noise on the left and one dark text
    // pixel on the right: only the right half has anything to read.
    QImage img(100, 50, QImage::Format_RGB32);
    img.fill(QColor(240, 240, 240));
    img.setPixel(10, 10, qRgb(250, 230, 240));
    img.setPixel(70, 30, qRgb(40, 40, 40));
    QVERIFY(isPlain(img, QRect(0, 0, 50, 50)));
    QVERIFY(!isPlain(img, QRect(50, 0, 50, 50)));
    QVERIFY(!isPlain(img, QRect(60, 0, 640, 640))); // a tile reaching past the edge
    QVERIFY(isPlain(img, QRect(200, 0, 40, 40)));
    img.setPixel(20, 20, qRgb(240, 240, 226));
    QVERIFY(!isPlain(img, QRect(0, 0, 50, 50)));
}

void RapidPartsTest::wordGaps_data()
{
    QTest::addColumn<Rects>("boxes");
    QTest::addColumn<Rects>("joined");
    const QRect left(10, 100, 200, 30);
    QTest::newRow("word gap") << Rects{left, QRect(235, 102, 60, 28)} << Rects{QRect(10, 100, 285, 30)};
    QTest::newRow("column gap") << Rects{left, QRect(300, 100, 60, 30)} << Rects{left, QRect(300, 100, 60, 30)};
    QTest::newRow("next row") << Rects{left, QRect(10, 140, 60, 30)} << Rects{left, QRect(10, 140, 60, 30)};
    QTest::newRow("heading beside small print")
        << Rects{QRect(10, 100, 200, 60), QRect(220, 115, 60, 30)} << Rects{QRect(10, 100, 200, 60), QRect(220, 115, 60, 30)};
    QTest::newRow("three pieces") << Rects{left, QRect(230, 100, 40, 30), QRect(280, 100, 40, 30)}
                                  << Rects{QRect(10, 100, 310, 30)};
    // Pieces the detector boxed apart within a line's rows, overlapping it.
    QTest::newRow("dash before a word") << Rects{QRect(31, 10, 20, 11), QRect(43, 7, 123, 20)}
                                        << Rects{QRect(31, 7, 135, 20)};
    QTest::newRow("sliver between two words")
        << Rects{QRect(10, 15, 268, 20), QRect(273, 20, 18, 11), QRect(288, 18, 91, 14)} << Rects{QRect(10, 15, 369, 20)};
    QTest::newRow("dash inside a word's box") << Rects{QRect(69, 24, 12, 9), QRect(70, 16, 257, 33)}
                                              << Rects{QRect(69, 16, 258, 33)};
    QTest::newRow("small piece reaching out of the rows")
        << Rects{QRect(10, 100, 200, 30), QRect(205, 120, 20, 16)} << Rects{QRect(10, 100, 200, 30), QRect(205, 120, 20, 16)};
}

void RapidPartsTest::cropRows_data()
{
    QTest::addColumn<Rects>("ink"); // black on a white 60 x 60 image
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QRect>("crop");
    const QRect body(10, 22, 30, 12); // rows 22-33
    const QRect box(5, 20, 50, 16);   // rows 20-35
    QTest::newRow("ink inside") << Rects{body} << box << box;
    QTest::newRow("descender cut: to a blank row past it")
        << Rects{body, QRect(12, 30, 2, 9)} << box << QRect(5, 20, 50, 20);
    QTest::newRow("ascender cut") << Rects{body, QRect(30, 16, 2, 8)} << box << QRect(5, 15, 50, 21);
    QTest::newRow("stroke ending at the edge: a blank row")
        << Rects{body, QRect(12, 30, 2, 6)} << box << QRect(5, 20, 50, 17);
    QTest::newRow("neighbouring line running on") << Rects{body, QRect(12, 30, 2, 30)} << box << box;
    QTest::newRow("image's edge") << Rects{QRect(10, 46, 30, 14)} << QRect(5, 44, 50, 16) << QRect(5, 44, 50, 16);
}

void RapidPartsTest::cropRows()
{
    QFETCH(Rects, ink);
    QFETCH(QRect, box);
    QFETCH(QRect, crop);
    QImage img(60, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        for (const QRect& r : ink)
            p.fillRect(r, Qt::black);
    }
    QCOMPARE(recognitionRect(img, box), crop);
}

namespace {

// Glyph-like stems, 2 pixels wide every 6, filling the area's rows.
Rects stems(const QRect& area)
{
    Rects out;
    for (int x = area.left(); x + 2 <= area.right() + 1; x += 6)
        out.emplace_back(x, area.top(), 2, area.height());
    return out;
}

} // namespace

void RapidPartsTest::cropMargin_data()
{
    // Ink on a plain crop, black on white or light on a dark theme's grey.
    // What comes back: its size, and the rows of it that hold ink; the rows
    // and columns added have the crop's ground colour.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Rects>("ink");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QSize>("grown");
    QTest::addColumn<int>("firstInk");
    QTest::addColumn<int>("lastInk");
    QTest::addColumn<QRect>("border"); // columns inked in the crop and past it
    // 20 rows of ink: tight within 2 rows of an edge, grown to 5 there;
    // columns are added only where the ink also reaches a side.
    QTest::newRow("roomy: as it was") << QSize(100, 28) << stems({20, 4, 60, 20}) << false << QSize(100, 28) << 4
                                      << 23 << QRect();
    QTest::newRow("ink from edge to edge: rows both ways")
        << QSize(100, 20) << stems({20, 0, 60, 20}) << false << QSize(100, 30) << 5 << 24 << QRect();
    QTest::newRow("dark theme: rows of its grey") << QSize(100, 20) << stems({20, 0, 60, 20}) << true
                                                  << QSize(100, 30) << 5 << 24 << QRect();
    QTest::newRow("touching the bottom only")
        << QSize(100, 24) << stems({20, 4, 60, 20}) << false << QSize(100, 29) << 4 << 23 << QRect();
    QTest::newRow("ink to the side edges too: columns as well")
        << QSize(62, 20) << stems({0, 0, 62, 20}) << false << QSize(68, 30) << 5 << 24 << QRect();
    QTest::newRow("one row short of tight: as it was")
        << QSize(100, 24) << stems({20, 2, 60, 20}) << false << QSize(100, 24) << 2 << 21 << QRect();
    // A neighbour's descender cut by the top edge, three blank rows, then
    // the line's own ink down to the bottom edge.
    Rects neighbour = stems({20, 6, 60, 20});
    neighbour.emplace_back(30, 0, 2, 3);
    QTest::newRow("neighbour's end painted over, then grown")
        << QSize(100, 26) << neighbour << false << QSize(100, 31) << 6 << 25 << QRect();
    // The box reaching over a window's edge onto the desktop: solid columns
    // at a side that run on above and below the crop, painted over.
    for (const QRect& border : {QRect(0, 0, 3, 28), QRect(96, 0, 4, 28)})
        QTest::addRow("a panel's border at column %d painted over", border.left())
            << QSize(100, 28) << stems({20, 4, 60, 20}) << false << QSize(100, 28) << 4 << 23 << border;
}

void RapidPartsTest::cropMargin()
{
    QFETCH(QSize, size);
    QFETCH(Rects, ink);
    QFETCH(bool, dark);
    QFETCH(QSize, grown);
    QFETCH(int, firstInk);
    QFETCH(int, lastInk);
    QFETCH(QRect, border);
    const QColor ground = dark ? QColor(40, 40, 44) : QColor(Qt::white);
    const QColor inkColour = dark ? QColor(220, 220, 220) : QColor(Qt::black);
    // The crop's columns reaching 14 rows further up and down: the ink
    // stops with the crop, a border runs on.
    const int reach = 14;
    QImage tall(size.width(), size.height() + 2 * reach, QImage::Format_RGB32);
    tall.fill(ground);
    {
        QPainter p(&tall);
        for (const QRect& r : ink)
            p.fillRect(r.translated(0, reach), inkColour);
        if (!border.isNull())
            p.fillRect(border.left(), 0, border.width(), tall.height(), inkColour);
    }
    const QImage crop = tall.copy(0, reach, size.width(), size.height());
    const QImage out = withBlankMargin(crop, tall);
    QCOMPARE(out.size(), grown);
    QCOMPARE(QColor(out.pixel(0, 0)), ground);
    QCOMPARE(QColor(out.pixel(out.width() - 1, out.height() - 1)), ground);
    std::vector<int> inked;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (std::abs(qGray(out.pixel(x, y)) - qGray(ground.rgb())) > 100) {
                inked.push_back(y);
                break;
            }
    QVERIFY(!inked.empty());
    QCOMPARE(inked.front(), firstInk);
    QCOMPARE(inked.back(), lastInk);
    QCOMPARE(int(inked.size()), lastInk - firstInk + 1);
}

void RapidPartsTest::wordGaps()
{
    QFETCH(Rects, boxes);
    QFETCH(Rects, joined);
    QCOMPARE(joinWordGaps(boxes), joined);
}

void RapidPartsTest::gapSpaces_data()
{
    // Pieces at steps 1, 3, 5 of 8 steps over an 80-column crop (10 columns
    // a step); ink everywhere except the blank columns given; ink 20 high, so
    // a blank run of 6 or more is a space.
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("blankFrom");
    QTest::addColumn<int>("blankTo");
    QTest::addColumn<QString>("text");
    QTest::newRow("Han, digit") << QStringList{"本", "2", "位"} << 18 << 26 << "本 2位";
    QTest::newRow("Han, Han, narrow gap") << QStringList{"设", "置", "键"} << 18 << 22 << "设置键";
    QTest::newRow("Latin letters, narrow gap") << QStringList{"G", "B", "可"} << 18 << 26 << "GB可";
    QTest::newRow("Latin letters, wide gap") << QStringList{"O", "K", "a"} << 18 << 30 << "O Ka";
    QTest::newRow("Latin letter, Han") << QStringList{"B", "可", "用"} << 18 << 26 << "B 可用";
    QTest::newRow("wide punctuation brings its own") << QStringList{"，", "然", "后"} << 18 << 26 << "，然后";
    QTest::newRow("space already read") << QStringList{"本", " ", "2"} << 18 << 26 << "本 2";
    QTest::newRow("amount, currency sign") << QStringList{"5", "€", "x"} << 18 << 26 << "5 €x";
    QTest::newRow("currency sign, amount: a narrow blank") << QStringList{"€", "2", "5"} << 18 << 26 << "€25";
    QTest::newRow("currency sign, amount: a word gap") << QStringList{"€", "2", "5"} << 16 << 28 << "€ 25";
    QTest::newRow("digits of a monospace font") << QStringList{"1", "5", "日"} << 18 << 26 << "15日";
    QTest::newRow("no space before closing punctuation") << QStringList{"版", ".", "d"} << 18 << 26 << "版.d";
    QTest::newRow("word gap before an opening bracket") << QStringList{"0", "(", "6"} << 18 << 30 << "0 (6";
    QTest::newRow("bracket cell of a monospace font") << QStringList{"r", "[", "E"} << 18 << 26 << "r[E";
    QTest::newRow("none inside a call") << QStringList{"f", "(", "x"} << 18 << 22 << "f(x";
    QTest::newRow("none beside an underscore") << QStringList{"p", "_", "2"} << 18 << 30 << "p_2";
    QTest::newRow("none after opening punctuation") << QStringList{"(", "位", ")"} << 18 << 26 << "(位)";
}

void RapidPartsTest::gapSpaces()
{
    QFETCH(QStringList, pieces);
    QFETCH(int, blankFrom);
    QFETCH(int, blankTo);
    QFETCH(QString, text);
    CtcReading reading;
    reading.steps = 8;
    for (int i = 0; i < pieces.size(); ++i)
        reading.pieces.push_back({pieces[i], 1 + 2 * i});
    InkColumns columns;
    columns.height = 20;
    columns.ink.assign(80, true);
    for (int x = blankFrom; x < blankTo; ++x)
        columns.ink[size_t(x)] = false;
    addGapSpaces(reading, columns);
    QCOMPARE(reading.text(), text);
}

void RapidPartsTest::digitGapSpaces_data()
{
    // Glyphs in cells 10 columns wide (tabular figures), ink 12 high, so a
    // word's gap is 7 blank columns: a digit inked over columns 2-7 of its
    // cell, a "1" over 4-5 only, so two 1s leave 8 blank columns between
    // them. `spaceAfter` moves the glyphs after that index half a cell on, as
    // a space the model dropped does.
    QTest::addColumn<QStringList>("glyphs");
    QTest::addColumn<int>("spaceAfter");
    QTest::addColumn<QString>("text");
    QTest::newRow("two 1s of a number") << QStringList{"2", "0", "1", "1", "2", "6"} << -1 << "201126";
    QTest::newRow("a dropped space between 1s") << QStringList{"2", "0", "1", "1", "2", "6"} << 2 << "201 126";
    QTest::newRow("a dropped space after a 4") << QStringList{"4", "0", "4", "1", "2", "0"} << 2 << "404 120";
    QTest::newRow("two digits alone: the blank decides") << QStringList{"1", "1"} << -1 << "1 1";
}

void RapidPartsTest::digitGapSpaces()
{
    QFETCH(QStringList, glyphs);
    QFETCH(int, spaceAfter);
    QFETCH(QString, text);
    InkColumns columns;
    columns.height = 12;
    columns.ink.assign(size_t(10 * glyphs.size() + 10), false);
    CtcReading reading;
    reading.steps = int(columns.ink.size()); // a step a column
    for (int i = 0; i < glyphs.size(); ++i) {
        const int cell = 10 * i + (spaceAfter >= 0 && i > spaceAfter ? 5 : 0);
        const bool one = glyphs[i] == "1";
        for (int x = cell + (one ? 4 : 2); x <= cell + (one ? 5 : 7); ++x)
            columns.ink[size_t(x)] = true;
        reading.pieces.push_back({glyphs[i], cell + 4});
    }
    addGapSpaces(reading, columns);
    QCOMPARE(reading.text(), text);
}

void RapidPartsTest::inkOfARenderedLine()
{
    // Dark and light themes alike: the word gap of a rendered line is blank,
    // its letters are not, and a frame line across the crop is no ink.
    for (const bool dark : {false, true}) {
        QImage img = test::renderLines({"ab  cd"}, QSize(140, 60), "DejaVu Sans", 20, dark ? Qt::black : Qt::white,
                                       dark ? Qt::white : Qt::black);
        QPainter(&img).fillRect(0, 58, 140, 1, dark ? Qt::white : Qt::black);
        const InkColumns c = inkColumns(img);
        QVERIFY(c.height >= 14 && c.height <= 24);
        const QFontMetrics fm([] {
            QFont f("DejaVu Sans");
            f.setPixelSize(20);
            return f;
        }());
        const int gapMiddle = 20 + fm.horizontalAdvance("ab ");
        QVERIFY(!c.ink[size_t(gapMiddle)]);
        QVERIFY(c.ink[size_t(20 + fm.horizontalAdvance("a") / 2)]);
    }
}

void RapidPartsTest::recognizerOutputShapes()
{
    using Dims = std::vector<int64_t>;
    struct Case {
        Dims dims;
        size_t values;
        QString refusal; // empty: accepted
    };
    const int64_t huge = int64_t(1) << 40;
    const Case cases[] = {
        {{1, 40, 6625}, 40 * 6625, {}},
        {{1, 0, 6625}, 0, {}},
        {{0, huge, huge}, 0, "[0, 1099511627776, 1099511627776]"},
        {{1, (int64_t(1) << 32) + 3, 2}, 16, "[1, 4294967299, 2]"},
        {{1, -1, 5}, 5, "[1, -1, 5]"},
        {{1, 10, 5}, 49, "[1, 10, 5] does not fit its 49 values"},
    };
    for (const Case& c : cases) {
        if (c.refusal.isEmpty()) {
            QCOMPARE(recognizerOutputSize(c.dims, c.values), std::make_pair(int(c.dims[1]), int(c.dims[2])));
            continue;
        }
        try {
            recognizerOutputSize(c.dims, c.values);
            QFAIL(qPrintable("accepted " + c.refusal));
        } catch (const OrtError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(c.refusal), e.what());
        }
    }
}

void RapidPartsTest::regions_data()
{
    // A 20 x 12 map; each row of the table paints blocks of a probability.
    QTest::addColumn<QList<QRect>>("blocks");
    QTest::addColumn<float>("value");
    QTest::addColumn<Rects>("expected");
    QTest::newRow("10x4 block grows by 2") << QList<QRect>{QRect(5, 4, 10, 4)} << 0.9f << Rects{QRect(3, 2, 14, 8)};
    QTest::newRow("mean below 0.6 dropped") << QList<QRect>{QRect(5, 4, 10, 4)} << 0.59f << Rects{};
    QTest::newRow("mean 0.6 kept") << QList<QRect>{QRect(5, 4, 10, 4)} << 0.6f << Rects{QRect(3, 2, 14, 8)};
    QTest::newRow("2 rows high dropped") << QList<QRect>{QRect(2, 2, 15, 2)} << 0.9f << Rects{};
    QTest::newRow("cut at the left edge") << QList<QRect>{QRect(0, 4, 10, 4)} << 0.9f << Rects{QRect(0, 2, 12, 8)};
    QTest::newRow("diagonal neighbours are one region")
        << QList<QRect>{QRect(2, 2, 4, 4), QRect(6, 6, 4, 4)} << 0.9f << Rects{QRect(0, 0, 13, 12)};
    QTest::newRow("order of first pixels")
        << QList<QRect>{QRect(12, 1, 4, 3), QRect(1, 6, 4, 3)} << 0.9f << Rects{QRect(11, 0, 6, 5), QRect(0, 5, 6, 5)};
}

void RapidPartsTest::regions()
{
    QFETCH(QList<QRect>, blocks);
    QFETCH(float, value);
    QFETCH(Rects, expected);
    std::vector<float> map(20 * 12, 0.0f);
    for (const QRect& b : blocks)
        for (int y = b.top(); y <= b.bottom(); ++y)
            for (int x = b.left(); x <= b.right(); ++x)
                map[size_t(y * 20 + x)] = value;
    QCOMPARE(dbPostProcess(map.data(), 20, 12, 0.3f, 0.6f, 1.6f, 3), expected);
    QVERIFY(dbPostProcess(nullptr, 20, 12, 0.3f, 0.6f, 1.6f, 3).empty());
}

void RapidPartsTest::readingOrder()
{
    const QRect right(200, 10, 50, 20), left(10, 14, 50, 20);
    QVERIFY(readingOrderLess(left, right)); // one line: by left edge
    QVERIFY(!readingOrderLess(right, left));
    const QRect upper(500, 0, 50, 10), lower(0, 20, 50, 10);
    QVERIFY(readingOrderLess(upper, lower)); // two lines: top first
    QVERIFY(!readingOrderLess(lower, upper));
    // A short line starting left of a tall heading, its box reaching into the
    // heading's rows: the next row, not the heading's (the short box's height
    // decides, not the taller one's).
    const QRect heading(100, 0, 150, 40), below(0, 32, 200, 12);
    std::vector<QRect> boxes{below, heading};
    sortReadingOrder(boxes);
    QCOMPARE(boxes, (std::vector<QRect>{heading, below}));
}

void RapidPartsTest::chainedBoxesSortStably()
{
    // 30 terminal lines 10 pixels apart, three words each, their boxes grown
    // to 14 pixels by the detector so that neighbouring lines overlap, the
    // middle word a pixel lower: line by line, whatever the input order.
    std::vector<QRect> lines;
    for (int line = 0; line < 30; ++line)
        for (int word = 0; word < 3; ++word)
            lines.emplace_back(4 + word * 60, 2 + line * 10 + (word == 1 ? 1 : 0), 50, 14);
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<QRect> boxes = lines;
        std::shuffle(boxes.begin(), boxes.end(), rng);
        sortReadingOrder(boxes);
        QCOMPARE(boxes, lines);
    }
    // Random boxes overlapping in chains: one order for every shuffle.
    std::uniform_int_distribution<int> pos(0, 200), size(5, 60);
    for (int round = 0; round < 200; ++round) {
        std::vector<QRect> boxes;
        for (int i = 0; i < 40; ++i)
            boxes.emplace_back(pos(rng), pos(rng), size(rng), size(rng));
        sortReadingOrder(boxes);
        std::vector<QRect> again = boxes;
        std::shuffle(again.begin(), again.end(), rng);
        sortReadingOrder(again);
        QCOMPARE(again, boxes);
    }
}

void RapidPartsTest::classifierVerdict()
{
    struct Case {
        float upright, turned;
        bool turn;
    };
    for (const Case& c : {Case{0.05f, 0.95f, true}, Case{0.08f, 0.92f, true}, Case{0.4f, 0.6f, false},
                          Case{0.5f, 0.5f, false}, Case{0.95f, 0.05f, false}})
        QCOMPARE(isUpsideDown(c.upright, c.turned), c.turn);
}

void RapidPartsTest::ctc_data()
{
    QTest::addColumn<QList<int>>("best"); // best class per step; -1 = blank/char tie
    QTest::addColumn<int>("classes");
    QTest::addColumn<QStringList>("dictionary");
    QTest::addColumn<QString>("text");
    const QStringList ab{"a", "b"};
    QTest::newRow("repeat merges, blank separates") << QList<int>{1, 1, 0, 1} << 4 << ab << "aa";
    QTest::newRow("space class when N = size + 2") << QList<int>{1, 2, 2, 3} << 4 << ab << "ab ";
    QTest::newRow("tie goes to the blank") << QList<int>{1, -1, 1} << 4 << ab << "aa";
    QTest::newRow("no space class when N = size + 1") << QList<int>{2} << 3 << ab << "b";
    QTest::newRow("class beyond the list is silent") << QList<int>{4, 1} << 5 << ab << "a";
    QTest::newRow("no steps") << QList<int>{} << 4 << ab << "";
    QTest::newRow("multi-character entry whole") << QList<int>{1} << 3 << QStringList{"ab", "c"} << "ab";
}

void RapidPartsTest::ctc()
{
    QFETCH(QList<int>, best);
    QFETCH(int, classes);
    QFETCH(QStringList, dictionary);
    QFETCH(QString, text);
    std::vector<float> values(size_t(best.size()) * classes, 0.0f);
    for (int t = 0; t < best.size(); ++t) {
        float* row = values.data() + size_t(t) * classes;
        if (best[t] < 0)
            row[0] = row[1] = 0.5f;
        else
            row[best[t]] = 1.0f;
    }
    QCOMPARE(ctcGreedyDecode(values.data(), int(best.size()), classes, dictionary), text);
    QCOMPARE(ctcGreedyDecode(values.data(), int(best.size()), 1, dictionary), QString());
}

void RapidPartsTest::recognizerInputWidth()
{
    struct Case {
        QSize crop;
        int width;
    };
    for (const Case& c : {Case{{100, 20}, 240}, Case{{10, 48}, 16}, Case{{2000, 20}, 4800}}) {
        QImage img(c.crop, QImage::Format_RGB32);
        img.fill(Qt::red);
        const OcrTensor t = recognizerInput(img, 48);
        QCOMPARE(t.width, c.width); // no padding to a fixed width
        QCOMPARE(t.height, 48);
        QCOMPARE(t.data[size_t(2 * 48 * c.width)], 1.0f); // red plane
        QCOMPARE(t.data[0], -1.0f);
    }
}

void RapidPartsTest::scripts()
{
    QCOMPARE(countKana(QString(QChar(0x30FA))), 1);
    QCOMPARE(countKana(QString::fromUtf16(u"\u30FB\u30FC\u30FF")), 0);
    QCOMPARE(countLatin(QStringLiteral("a1Z") + QChar(0x3B1) + QChar(0x416)), 5); // Greek, Cyrillic
    QCOMPARE(countHan(QString::fromUcs4(U"\U00020000")), 0);
    QCOMPARE(scriptScore("zh-Hans-CN", QString::fromUtf16(u"中文识别文本ab")), 14);
    QCOMPARE(scriptScore("ja-JP", QString::fromUtf16(u"日本語文ひらがab")), 18);
    QCOMPARE(scriptScore("ja-JP", QString::fromUtf16(u"日本語文ひab")), 10);
    QVERIFY(!isBetterText("ja-JP", "ab", "zh-Hans-CN", "ab")); // a tie keeps the old
}

void RapidPartsTest::candidates_data()
{
    QStringList all;
    for (const RecognizerModel& e : recognizerModelTable())
        all += e.languages;
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Chinese result of Latin text") << "zh-Hans-CN" << "Hello" << all << QStringList{"ja-JP", "ko-KR"};
    QTest::newRow("one Han character in English") << "en-US" << QString::fromUtf16(u"Hello 中") << all << QStringList{};
    QTest::newRow("Han text read as English")
        << "en-US" << QString::fromUtf16(u"中文") << all << QStringList{"zh-Hans-CN", "ja-JP", "ko-KR"};
    QStringList blank{"en-US", "ja-JP", "ko-KR", "fr-FR", "de-DE", "es-ES", "it-IT", "pt-BR",
                      "nl-NL", "pl-PL", "cs-CZ", "tr-TR", "vi-VN", "sv-SE", "fi-FI", "lt-LT"};
    QTest::newRow("blank text: one tag per other language") << "zh-Hans-CN" << "  " << all << blank;
}

void RapidPartsTest::candidates()
{
    QFETCH(QString, current);
    QFETCH(QString, text);
    QFETCH(QStringList, languages);
    QFETCH(QStringList, expected);
    QCOMPARE(languageCandidates(current, text, languages), expected);
}

void RapidPartsTest::lookup_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("entry");
    QTest::newRow("EN-us") << "EN-us" << 0;
    QTest::newRow("ja") << "ja" << 1;
    QTest::newRow("pt_BR") << "pt_BR" << 3;
    QTest::newRow("de-AT") << "de-AT" << 3;
    QTest::newRow("zh-Hant-TW") << "zh-Hant-TW" << 0;
    QTest::newRow("ru-RU") << "ru-RU" << 0;
    QTest::newRow("empty") << "" << 0;
}

void RapidPartsTest::lookup()
{
    QFETCH(QString, tag);
    QFETCH(int, entry);
    QCOMPARE(&findRecognizerModel(tag), &recognizerModelTable()[size_t(entry)]);
    QCOMPARE(primaryLanguage("pt_BR"), QStringLiteral("pt"));
    QCOMPARE(primaryLanguage("zh-Hant-TW"), QStringLiteral("zh"));
    QCOMPARE(primaryLanguage("EN"), QStringLiteral("en"));
}

void RapidPartsTest::availability_data()
{
    const QStringList ja{"japan_PP-OCRv4_rec_mobile.onnx", "japan_dict.txt"};
    const QStringList others = ja + QStringList{"korean_PP-OCRv4_rec_mobile.onnx", "korean_dict.txt",
                                                "latin_PP-OCRv3_rec_mobile.onnx", "latin_dict.txt"};
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("languages");
    QTest::newRow("nothing") << QStringList{} << QStringList{};
    QTest::newRow("detector only") << QStringList{test::kDetector} << QStringList{};
    QTest::newRow("no character list") << QStringList{test::kDetector, test::kRecognizer} + others << QStringList{};
    QTest::newRow("no detector") << QStringList{test::kRecognizer, test::kKeys} + others << QStringList{};
    QTest::newRow("first entry") << QStringList{test::kDetector, test::kRecognizer, test::kKeys}
                                 << QStringList{"zh-Hans-CN", "en-US"};
    QTest::newRow("with Japanese") << QStringList{test::kDetector, test::kRecognizer, test::kKeys} + ja
                                   << QStringList{"zh-Hans-CN", "en-US", "ja-JP"};
}

void RapidPartsTest::availability()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, languages);
    QTemporaryDir dir;
    for (const QString& f : files) {
        QFile file(dir.filePath(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x"); // only presence counts, and a readable character list
    }
    RapidOcrEngine engine(nullptr, dir.path());
    QCOMPARE(engine.isAvailable(), !languages.isEmpty());
    QCOMPARE(engine.availableLanguages(), languages);

    // An empty character list makes the folder unusable.
    QFile keys(dir.filePath(test::kKeys));
    if (!languages.isEmpty()) {
        QVERIFY(keys.resize(0));
        QVERIFY(!engine.isAvailable());
        QVERIFY(engine.unavailableReason().contains("character list"));
    }
}

// Lines read on several threads come back in their own order, an error
// surfaces at its own line (every line before it delivered, none after),
// and a caller that stops at a line gets nothing more.
void RapidPartsTest::linesInOrder_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("failingRead");  // -1: none
    QTest::addColumn<int>("stoppingDone"); // -1: none
    QTest::addColumn<int>("delivered");
    QTest::newRow("no lines") << 0 << 4 << -1 << -1 << 0;
    QTest::newRow("one thread") << 7 << 1 << -1 << -1 << 7;
    QTest::newRow("more threads than lines") << 3 << 8 << -1 << -1 << 3;
    QTest::newRow("four threads") << 40 << 4 << -1 << -1 << 40;
    QTest::newRow("first read fails") << 40 << 4 << 0 << -1 << 0;
    QTest::newRow("a read in the middle fails") << 40 << 4 << 17 << -1 << 17;
    QTest::newRow("last read fails") << 40 << 4 << 39 << -1 << 39;
    QTest::newRow("caller stops at a line") << 40 << 4 << -1 << 9 << 10;
}

void RapidPartsTest::linesInOrder()
{
    QFETCH(int, lines);
    QFETCH(int, workers);
    QFETCH(int, failingRead);
    QFETCH(int, stoppingDone);
    QFETCH(int, delivered);
    // Later lines finish first, so an unordered hand-out would show.
    auto read = [&](int j) -> LineText {
        std::this_thread::sleep_for(std::chrono::microseconds(((lines - j) % 5) * 300));
        if (j == failingRead)
            throw std::runtime_error("line " + std::to_string(j));
        return QString::number(j);
    };
    QStringList got;
    QString error;
    bool onCaller = true;
    try {
        readInOrder(lines, workers, read, [&](int j, const LineText& text) {
            onCaller = onCaller && QThread::currentThread() == thread();
            got.append(text.value_or(QString()));
            if (j == stoppingDone)
                throw std::runtime_error("stopped");
        });
    } catch (const std::runtime_error& e) {
        error = QString::fromLatin1(e.what());
    }
    QStringList expected;
    for (int j = 0; j < delivered; ++j)
        expected.append(QString::number(j));
    QCOMPARE(got, expected);
    QVERIFY(onCaller); // results are handed out on the caller's thread
    if (failingRead >= 0)
        QCOMPARE(error, QStringLiteral("line %1").arg(failingRead));
    else if (stoppingDone >= 0)
        QCOMPARE(error, QStringLiteral("stopped"));
    else
        QVERIFY(error.isEmpty());
}

QTEST_MAIN(RapidPartsTest)
#include "test_rapid_parts.moc"
