#include "paste/CardHtml.h"
#include "paste/ClipboardImage.h"
#include "paste/ImageFile.h"

#include "PasteFixtures.h"

#include <QFontDatabase>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace kv;

namespace {

QFont cardFont()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// A line in the largest type a card lays out (144 pt or 192 px), with room
// for the font's own spacing.
double tallestCappedLine()
{
    QFont points = cardFont();
    points.setPointSizeF(144);
    QFont pixels = cardFont();
    pixels.setPixelSize(192);
    return 1.5 * std::max(QFontMetricsF(points).height(), QFontMetricsF(pixels).height());
}

// Type taller than a card lays out, or a picture declared wider or taller
// than a card; says which.
bool exceedsCardCaps(const QTextCharFormat& format, double tallestLine)
{
    if (format.isImageFormat()) {
        const QTextImageFormat image = format.toImageFormat();
        for (const double side : {image.width(), image.height()}) {
            if (!(side <= kMaxCardWidth)) {
                qWarning("picture declared %g px", side);
                return true;
            }
        }
        return false;
    }
    const double height = QFontMetricsF(format.font()).height();
    if (height <= tallestLine)
        return false;
    qWarning("%g px type", height);
    return true;
}

// The tables, lists and pictures Qt lays out, each within what a card
// shows; says which is not. The layout's cost grows with a table's columns,
// twice with each level of tables inside tables, and with the square of a
// list's items.
bool exceedsCardStructure(const QTextDocument& document)
{
    std::function<bool(const QTextFrame&, int)> frames = [&](const QTextFrame& parent, int depth) {
        for (const QTextFrame* frame : parent.childFrames()) {
            const auto* table = qobject_cast<const QTextTable*>(frame);
            const int inside = depth + (table ? 1 : 0);
            if (table && (table->columns() > kMaxCardTableColumns || inside > kMaxCardTableDepth)) {
                qWarning("a table of %d columns, %d deep", table->columns(), inside);
                return true;
            }
            if (frames(*frame, inside))
                return true;
        }
        return false;
    };
    if (frames(*document.rootFrame(), 0))
        return true;
    int pictures = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textList() && block.textList()->count() > kMaxCardListItems) {
            qWarning("a list of %d items", block.textList()->count());
            return true;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it)
            pictures += it.fragment().charFormat().isImageFormat() ? it.fragment().length() : 0;
    }
    if (pictures <= kMaxCardHtmlPictures)
        return false;
    qWarning("%d pictures", pictures);
    return true;
}

// Text Qt's line breaker scans to its end on every line it fills: a run
// with no place to break, marks stacked on one letter, a line never
// wrapped. Says which is longer than a card needs.
bool hasOverlongRuns(const QTextDocument& document)
{
    constexpr int kLongest = 4096, kMostMarks = 64, kWidestLine = 8192;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const bool wraps = !block.blockFormat().nonBreakableLines();
        int run = 0, marks = 0, line = 0;
        for (const QChar c : text) {
            const bool breaks = (c.isSpace() && c != QChar::Nbsp) || c.unicode() == 0x200B;
            run = breaks ? 0 : run + 1;
            marks = c.isMark() ? marks + 1 : 0;
            line = c == QChar::LineSeparator ? 0 : line + 1;
            if ((wraps && run > kLongest) || marks > kMostMarks || (!wraps && line > kWidestLine)) {
                qWarning("a run of %d, %d marks, a line of %d", run, marks, line);
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Clipboard content to one image: the order of sources, colour values and
// the cards drawn for colours, HTML and text.
class ClipboardImageTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString png_;
    QString notImage_;
    QString fifo_;
    QString hugePng_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        png_ = dir_.filePath(QStringLiteral("t.png"));
        QVERIFY(kv::test::filled(20, 10, Qt::green).save(png_));
        notImage_ = dir_.filePath(QStringLiteral("notes.txt"));
        QFile f(notImage_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("just text, not a picture");
        f.close();
        fifo_ = dir_.filePath(QStringLiteral("pipe.png"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo_).constData(), 0600), 0);
        // Wider than anything pinned, yet a few hundred bytes on disk.
        hugePng_ = dir_.filePath(QStringLiteral("wide.png"));
        QVERIFY(QImage(kMaxPinnedSide + 1, 1, QImage::Format_Mono).save(hugePng_));
    }

    // What can be pinned, checked without allocating anything.
    void pinnableSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("pinnable");
        QTest::newRow("small") << QSize(640, 480) << true;
        QTest::newRow("widest side") << QSize(kMaxPinnedSide, 1) << true;
        QTest::newRow("one too wide") << QSize(kMaxPinnedSide + 1, 1) << false;
        QTest::newRow("one too tall") << QSize(1, kMaxPinnedSide + 1) << false;
        QTest::newRow("exactly 1 GiB of pixels") << QSize(16384, 16384) << true;
        QTest::newRow("past 1 GiB of pixels") << QSize(16384, 16385) << false;
        QTest::newRow("largest sides, too many pixels") << QSize(kMaxPinnedSide, kMaxPinnedSide) << false;
    }

    void pinnableSizes()
    {
        QFETCH(QSize, size);
        QTEST(isPinnableSize(size), "pinnable");
    }

    void parsesColorText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("#FFF") << "#FFF" << true << QColor(255, 255, 255, 255);
        QTest::newRow("padded hex") << " #1e90ff " << true << QColor(30, 144, 255, 255);
        QTest::newRow("rgb") << "rgb(30, 144, 255)" << true << QColor(30, 144, 255, 255);
        QTest::newRow("RGBA half") << "RGBA(0,0,0,0.5)" << true << QColor(0, 0, 0, 128);
        QTest::newRow("rgba one") << "rgba(0,0,0,1)" << true << QColor(0, 0, 0, 255);
        QTest::newRow("rgba 1.5") << "rgba(0,0,0,1.5)" << true << QColor(0, 0, 0, 2);
        QTest::newRow("rgba 300") << "rgba(0,0,0,300)" << false << QColor();
        QTest::newRow("rgba 255.4 rounds down") << "rgba(0,0,0,255.4)" << true << QColor(0, 0, 0, 255);
        QTest::newRow("rgba 255.5 rounds past 255") << "rgba(0,0,0,255.5)" << false << QColor();
        QTest::newRow("alpha beyond int") << "rgba(1,2,3,99999999999)" << false << QColor();
        QTest::newRow("#FFFF") << "#FFFF" << false << QColor();
        QTest::newRow("rgb 256") << "rgb(256,0,0)" << false << QColor();
        QTest::newRow("trailing comma") << "rgb(1,2,3,)" << false << QColor();
        QTest::newRow("bad digit") << "#12345g" << false << QColor();
        QTest::newRow("named") << "red" << false << QColor();
        QTest::newRow("hex inside text") << "colour #fff here" << false << QColor();
    }

    void parsesColorText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QColor, colour);
        const auto c = parseColorText(text);
        QCOMPARE(c.has_value(), valid);
        if (valid)
            QCOMPARE(c->rgba(), colour.rgba());
    }

    void picksFirstUsableSource_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("source");
        QTest::newRow("image before text") << "image+text" << "image";
        QTest::newRow("remote url skipped") << "urls" << "file:";
        QTest::newRow("non-image file skipped") << "textfile" << "text";
        QTest::newRow("blank html skipped") << "blankhtml" << "text";
        QTest::newRow("html") << "html" << "html";
        QTest::newRow("colour") << "colour" << "color:#1e90ff";
        QTest::newRow("nothing usable") << "nothing" << "";
        QTest::newRow("fifo url skipped, not waited on") << "fifo" << "text";
        QTest::newRow("picture too large to pin") << "huge image" << "image";
        QTest::newRow("picture file too large to pin") << "huge file" << "file:";
    }

    void picksFirstUsableSource()
    {
        QFETCH(QString, case_);
        QFETCH(QString, source);
        QMimeData data;
        if (case_ == "image+text") {
            data.setImageData(kv::test::filled(4, 4, Qt::red));
            data.setText(QStringLiteral("hello"));
        } else if (case_ == "urls") {
            data.setUrls({QUrl(QStringLiteral("http://x/a.png")), QUrl::fromLocalFile(png_)});
        } else if (case_ == "textfile") {
            data.setUrls({QUrl::fromLocalFile(notImage_)});
            data.setText(QStringLiteral("hello"));
        } else if (case_ == "blankhtml") {
            data.setHtml(QStringLiteral("   "));
            data.setText(QStringLiteral("hi"));
        } else if (case_ == "html") {
            data.setHtml(QStringLiteral("<b>bold</b> words"));
        } else if (case_ == "fifo") {
            data.setUrls({QUrl::fromLocalFile(fifo_)});
            data.setText(QStringLiteral("hello"));
        } else if (case_ == "huge image") {
            data.setImageData(QImage(kMaxPinnedSide + 1, 1, QImage::Format_ARGB32));
            data.setText(QStringLiteral("hello"));
        } else if (case_ == "huge file") {
            data.setUrls({QUrl::fromLocalFile(hugePng_)});
            data.setText(QStringLiteral("hello"));
        } else if (case_ == "colour") {
            data.setText(QStringLiteral("#1e90ff"));
        } else {
            data.setText(QStringLiteral("   \n"));
        }
        const auto got = readClipboardImage(&data, cardFont(), 800);
        if (source.isEmpty()) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        const bool huge = case_.startsWith("huge");
        QCOMPARE(got->image.isNull(), huge);
        QCOMPARE(got->tooLarge.isValid(), huge);
        if (source == "file:")
            QCOMPARE(got->source, "file:" + (huge ? hugePng_ : png_));
        else
            QCOMPARE(got->source, source);
        QVERIFY(!readClipboardImage(nullptr, cardFont(), 800));
    }

    void colorCard()
    {
        const QFont font = cardFont();
        const QImage card = renderColorCard(QColor(30, 144, 255), font);
        const QFontMetrics fm(font);
        const double dpr = card.devicePixelRatio();
        const QSize logical(std::lround(card.width() / dpr), std::lround(card.height() / dpr));
        QCOMPARE(logical.width(), std::max(fm.horizontalAdvance(QStringLiteral("#1E90FF")) + 24, 96));
        QCOMPARE(logical.height(), fm.height() + 108);
        const int midX = int(logical.width() / 2 * dpr);
        QCOMPARE(card.pixelColor(midX, int(48 * dpr)).rgb(), QColor(30, 144, 255).rgb());
        QCOMPARE(card.pixelColor(int(1 * dpr), int(97 * dpr)).rgb(), QColor(30, 30, 30).rgb());
        QCOMPARE(card.format(), QImage::Format_ARGB32_Premultiplied);

        // A translucent swatch is blended over the card's background.
        const QImage half = renderColorCard(QColor(255, 255, 255, 128), font);
        const QColor blended = half.pixelColor(int(half.width() / 2), int(48 * dpr));
        QVERIFY(qAbs(blended.red() - 143) <= 2);
        QCOMPARE(blended.alpha(), 255);
    }

    void textCardWidth()
    {
        const QFont font = cardFont();
        const QImage word = renderTextCard(QStringLiteral("word"), font, 800);
        const double dpr = word.devicePixelRatio();
        QVERIFY(word.width() / dpr < 200);
        QVERIFY(renderTextCard(QString(), font, 800).isNull());

        // Wrapped at 776 pixels of text: the card is at most 800 wide and
        // loses less than one character to the wrap.
        const QImage line = renderTextCard(QString(2000, QLatin1Char('x')), font, 800);
        const long width = std::lround(line.width() / line.devicePixelRatio());
        QVERIFY(width <= 800 && width > 800 - QFontMetrics(font).horizontalAdvance(QLatin1Char('x')));
        QVERIFY(line.height() / line.devicePixelRatio() > 3 * QFontMetrics(font).height());
    }

    void hugeTextIsBounded()
    {
        // A megabyte of text: cut before layout, the card's height capped.
        const QString text = QString(QStringLiteral("line of text\n")).repeated(80000);
        const QImage card = renderTextCard(text, cardFont(), 800);
        QVERIFY(!card.isNull());
        QVERIFY(card.height() / card.devicePixelRatio() <= kMaxCardHeight);
    }

    // HTML that cannot wrap (a declared picture size, a wide table, words in
    // a huge font) or is very tall still gives a card within both caps, at
    // once: such HTML had frozen the program for minutes.
    void hostileHtmlIsBounded_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("30-byte picture") << "<img width=30000 height=16000>";
        QTest::newRow("huge picture") << "<img width=90000 height=90000>";
        QTest::newRow("picture past int") << "<img width=9999999999 height=9999999999>";
        QTest::newRow("1000pt word") << "<span style=\"font-size:1000pt\">" + QString(3000, QLatin1Char('W')) + "</span>";
        QTest::newRow("1000pt words")
            << "<span style=\"font-size:1000pt\">" + QStringLiteral("W ").repeated(50000) + "</span>";
        QTest::newRow("5000px words") << "<span style=\"font-size:5000px\">" + QStringLiteral("W ").repeated(50000) + "</span>";
        QTest::newRow("huge margins") << "<p style=\"margin-left:99999px; text-indent:99999px\">"
                                             + QStringLiteral("w ").repeated(100000) + "</p>";
        QTest::newRow("wide table") << "<table width=60000 cellpadding=5000><tr><td>x</td><td>y</td></tr></table>";
        QTest::newRow("tall paragraphs") << QStringLiteral("<p style=\"font-size:400pt\">x</p>").repeated(5000);
        // Capping a run gives it its neighbour's format, and Qt merges the
        // two under the walk (the last row had it walk in circles).
        QTest::newRow("neighbouring runs over the cap")
            << "<span style=\"font-size:500pt\">a</span><span style=\"font-size:600pt\">b</span>";
        QTest::newRow("heading with a larger word")
            << "<h1 style=\"font-size:250px\">Big <span style=\"font-size:300px\">title</span></h1>";
        QTest::newRow("runs over the cap between plain ones")
            << "x<span style=\"font-size:300px\">a</span><span style=\"font-size:400px\">b</span>y"
               "<span style=\"font-size:500px\">c</span><span style=\"font-size:200pt\">d</span>";
        // A picture's declared size, beside text the layout has to break.
        QTest::newRow("text beside a 5e6 px picture") << "<p>two<img width=501e4></p>";
        QTest::newRow("text beside a 5e6 px tall picture") << "<p>two<img height=501e4></p>";
        // A block's own format: an empty line's height, a list item's number.
        QTest::newRow("empty paragraph in huge type") << "<p style=\"font-size:16000px\"></p>";
        QTest::newRow("list number in huge type") << "<ol><li style=\"font-size:300px\">two</li></ol>";
        // Past about 8.4 million pixels down, Qt's layout makes no progress.
        QTest::newRow("line height of 1e7 px") << "<p style=\"line-height:1e7px\">two</p><p>x</p>";
        QTest::newRow("margins of 1e7 px") << "<p style=\"margin-top:1e7px\">a</p><p style=\"margin-bottom:1e7px\">b</p>x";
        QTest::newRow("many paragraphs with wide margins")
            << "<style>p { margin: 1000px }</style>" + QStringLiteral("<p>a</p>").repeated(10000);
        QTest::newRow("many lines in the largest type")
            << "<p style=\"font-size:192px\">" + QStringLiteral("a<br>").repeated(40000) + "</p>";
        // A hundred bytes of table: Qt's parser and layout take every column
        // and every level of tables inside tables (twice each level).
        QTest::newRow("cell spanning 10,000 columns") << "<table><tr><td colspan=10000>x</td></tr></table>";
        QTest::newRow("cells spanning a million columns")
            << "<table><tr>" + QStringLiteral("<td colspan=10000>x</td>").repeated(100) + "</tr></table>";
        QTest::newRow("cells spanning rows and columns")
            << "<table>" + QStringLiteral("<tr><td rowspan=5000 colspan=64>x</td></tr>").repeated(300) + "</table>";
        QTest::newRow("5,000 cells in a row") << "<table><tr>" + QStringLiteral("<td>x</td>").repeated(5000) + "</tr></table>";
        QTest::newRow("tables nested 30 deep")
            << QStringLiteral("<table><tr><td>").repeated(30) + "x" + QStringLiteral("</td></tr></table>").repeated(30);
        QTest::newRow("table spacing past the layout")
            << "<table border=1e7 cellpadding=10000000 cellspacing=10000000 style=\"margin:10000000px\">"
               "<tr><td style=\"padding:10000000px\" width=10000000>x</td></tr></table>";
        // The parser's work grows with the square of the nesting depth, of a
        // list's items and of the pictures in a paragraph.
        QTest::newRow("spans nested 50,000 deep") << QStringLiteral("<span>").repeated(50000) + "x";
        QTest::newRow("unclosed font tags")
            << "<p>" + QStringLiteral("<font size=7>a").repeated(100000) + "</p>";
        QTest::newRow("a list of 150,000 items") << "<ul>" + QStringLiteral("<li>a").repeated(150000) + "</ul>";
        QTest::newRow("150,000 pictures") << "<p>" + QStringLiteral("<img>").repeated(150000) + "</p>";
        // One paragraph the line breaker scans to its end on every line.
        QTest::newRow("400,000 letters without a break") << "<p>" + QString(400000, QLatin1Char('x')) + "</p>";
        QTest::newRow("words joined by no-break spaces") << "<p>" + QStringLiteral("a&nbsp;").repeated(130000) + "</p>";
        QTest::newRow("390,000 marks on one letter") << "<p>a" + QString(390000, QChar(0x0301)) + "</p>";
        QTest::newRow("a preformatted line of 700,000 characters")
            << "<p style=\"white-space:pre\">" + QStringLiteral("a\t").repeated(350000) + "</p>";
    }

    void hostileHtmlIsBounded()
    {
        QFETCH(QString, html);
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<QTextDocument> document = htmlCardDocument(html, cardFont());
        // The layout's cost grows with the type size: no text is laid out
        // in type larger than a card can show.
        const double tallest = tallestCappedLine();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            QVERIFY(!exceedsCardCaps(block.charFormat(), tallest));
            for (auto it = block.begin(); !it.atEnd(); ++it)
                QVERIFY(!exceedsCardCaps(it.fragment().charFormat(), tallest));
        }
        QVERIFY(!exceedsCardStructure(*document));
        QVERIFY(!hasOverlongRuns(*document));
        QVERIFY(document->characterCount() <= kMaxCardTextLength * 4 + 1);
        const QImage card = renderTextDocument(*document, 800);
        QVERIFY(!card.isNull());
        // Far below the 8.4 million pixels past which Qt's layout makes no progress.
        QVERIFY2(document->size().height() > 0 && document->size().height() < 1e6,
                 qPrintable(QStringLiteral("%1 px laid out").arg(document->size().height())));
        const double dpr = card.devicePixelRatio();
        QVERIFY2(card.width() <= std::ceil(800 * dpr) && card.height() <= std::ceil(kMaxCardHeight * dpr),
                 qPrintable(QStringLiteral("%1 x %2").arg(card.width()).arg(card.height())));
        QVERIFY(card.sizeInBytes() <= qint64(std::ceil(800 * dpr)) * std::ceil(kMaxCardHeight * dpr) * 4);
        // Only against a hang: the work is bounded above, not the clock.
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    }

    // What a browser or an office suite puts on the clipboard reaches Qt's
    // parser as it stands: the bounds are far past it.
    void ordinaryHtmlIsParsedAsItStands_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("article") << "<html><body><h1>Title</h1><p>Some <b>bold</b>, <a href=\"x?a=1&b=2\">a link</a>."
                                    "</p><!-- <table><table> --></body></html>";
        QTest::newRow("table with spans")
            << "<table border=1><tr><th colspan=3>Head</th></tr><tr><td rowspan=2>a</td><td>b</td><td>c</td></tr>"
               "<tr><td colspan=\"2\">d</td></tr></table>";
        QTest::newRow("tables three deep")
            << QStringLiteral("<table><tr><td>").repeated(3) + "x" + QStringLiteral("</td></tr></table>").repeated(3);
        QTest::newRow("nested lists") << "<ul><li>a<ul><li>b<ol><li>c</li></ol></li></ul></li></ul>";
        QTest::newRow("style, quoted '>' and a '<' in the text")
            << "<style>p > b { color: red }</style><p title=\"a > b\">x &lt; y, 3<4 and a < b</p>";
        QTest::newRow("a row of 64 columns") << "<table><tr>" + QStringLiteral("<td>x</td>").repeated(64) + "</tr></table>";
        QTest::newRow("spreadsheet")
            << "<table>" + ("<tr>" + QStringLiteral("<td>1.5</td>").repeated(12) + "</tr>\n").repeated(400) + "</table>";
        QTest::newRow("paragraphs with their bold left open") << QStringLiteral("<p><b>bold <i>text").repeated(300);
        QTest::newRow("long paragraph") << "<p>" + QStringLiteral("word ").repeated(20000) + "</p>";
        QTest::newRow("a list of 2,000 items") << "<ol>" + QStringLiteral("<li>item</li>\n").repeated(2000) + "</ol>";
    }

    void ordinaryHtmlIsParsedAsItStands()
    {
        QFETCH(QString, html);
        QCOMPARE(boundCardHtml(html), html);
    }

    // Past the bounds, the start of the text still reaches the parser.
    void boundedHtmlKeepsItsStart_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("start");
        QTest::newRow("400,000 preformatted lines")
            << "<pre>" + QStringLiteral("line\n").repeated(400000) + "</pre>" << "<pre>" + QStringLiteral("line\n").repeated(100);
        QTest::newRow("text inside 50,000 spans") << QStringLiteral("<span>").repeated(50000) + "visible" << "visible";
        QTest::newRow("text in tables nested 30 deep")
            << QStringLiteral("<table><tr><td>").repeated(30) + "visible" + QStringLiteral("</td></tr></table>").repeated(30)
            << "visible";
        // A quote inside a word opens no value: the tags after it count.
        QTest::newRow("a quote inside a word")
            << "<p title=it's>" + QStringLiteral("<span>").repeated(50000) + "visible" << "visible";
        // Cells outside a table make one of their own in Qt's parser.
        QTest::newRow("a cell outside a table") << "<td colspan=10000>visible" << "colspan=64>visible";
        QTest::newRow("a quoted value running past '<' and '>'")
            << "<p title=\"a<b>c\" x=it's>" + QStringLiteral("<td colspan=10000>").repeated(3) + "visible"
            << "colspan=64>  visible"; // the cells past the last column join the first
        QTest::newRow("cells past the last column")
            << "<table><tr>" + QStringLiteral("<td>x</td>").repeated(100) + "<td>visible</td></tr></table>" << "visible";
    }

    void boundedHtmlKeepsItsStart()
    {
        QFETCH(QString, html);
        QFETCH(QString, start);
        const QString bounded = boundCardHtml(html);
        QVERIFY(bounded.contains(start));
        QVERIFY(bounded.count(QLatin1Char('\n')) <= kMaxCardHtmlLines);
        QVERIFY(bounded.count(QLatin1Char('<')) <= kMaxCardHtmlTags);
    }

    void longHtmlStillFillsTheCard_data()
    {
        QTest::addColumn<QString>("html");
        const QString article = QStringLiteral("<p>%1</p>").arg(QStringLiteral("word ").repeated(20)).repeated(5000);
        QTest::newRow("paragraphs") << article;
        // A page or a mail laid out in tables: the cut inside a table must
        // not take the table with it.
        QTest::newRow("paragraphs in a table cell")
            << "<table><tr><td>" + article + "</td><td>side</td></tr><tr><td>below</td></tr></table>after";
        QTest::newRow("paragraphs in tables three deep")
            << QStringLiteral("<table><tr><td>").repeated(3) + article + QStringLiteral("</td></tr></table>").repeated(3);
    }

    void longHtmlStillFillsTheCard()
    {
        // Text past a few cards' height is left out unlaid: never any that
        // the card shows.
        QFETCH(QString, html);
        const QImage card = renderHtmlCard(html, cardFont(), 800);
        QCOMPARE(qRound(card.height() / card.devicePixelRatio()), kMaxCardHeight);
    }

    void htmlReadsNoLocalFiles()
    {
        // A picture named by clipboard HTML is not loaded from disk.
        const QString big = dir_.filePath(QStringLiteral("big.png"));
        QVERIFY(kv::test::filled(300, 300, Qt::yellow).save(big));
        const QString html = QStringLiteral("<img src=\"%1\">x").arg(QUrl::fromLocalFile(big).toString());
        const QImage card = renderHtmlCard(html, cardFont(), 800);
        QVERIFY(!card.isNull());
        QVERIFY(card.width() / card.devicePixelRatio() < 300);
        for (int y = 0; y < card.height(); y += 3)
            for (int x = 0; x < card.width(); x += 3)
                QVERIFY(card.pixelColor(x, y) != QColor(Qt::yellow));
    }
};

QTEST_MAIN(ClipboardImageTest)
#include "test_clipboard.moc"
