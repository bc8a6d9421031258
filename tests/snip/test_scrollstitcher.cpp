/*
 * Checks how overlapping frames of a scrolling page are joined into one image, using synthetic
 * pages whose true picture is known. makePage() builds a page, the tests cut frames from it by
 * offset and pass them to addFrame() in order, and the stitched result is compared with the page's
 * own rows between the lowest and highest offset reached. The order of the frames matters, because
 * each one is placed against what was accepted before it. Half-drawn frames take the same path,
 * and a later whole frame has to replace their wrong rows. The tests at the end call the row hash,
 * the band detection, the acceptance rule and the image helpers directly, with inputs small enough
 * to pin their limits.
 */
#include "snip/ScrollStitcher.h"

#include "ScrollPage.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <climits>

using namespace kv;
using kv::test::noisePicture;
using kv::test::Page;
using Steps = QStringList;
using Statuses = QList<int>;

namespace {

// Rows that repeat every `period` rows, like ruled paper.
QImage periodic(int width, int height, int period)
{
    // One tile is drawn again and again, so rows that are `period` apart are identical pixel for
    // pixel. A last tile that does not fit is clipped by the image.
    const QImage one = noisePicture(width, period, 99);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < height; y += period)
        p.drawImage(0, y, one);
    return image;
}

// An unknown kind falls through to noise. The rows, header and footer use different seeds, so a
// bar is not mistaken for page content.
Page makePage(const QString& kind, int width, int frameHeight, bool bars)
{
    Page page;
    page.frameHeight = frameHeight;
    // A frame of 300 rows at offset 0 has the dark line in its first row, while one at offset 50
    // shows rows 50 to 349, all white. The two differ, yet share nothing that tells one offset
    // from another.
    if (kind == QLatin1String("blank")) { // white, with a dark line every 500 rows
        page.rows = QImage(width, 4000, QImage::Format_RGB32);
        page.rows.fill(Qt::white);
        for (int y = 0; y < page.rows.height(); y += 500)
            std::fill_n(reinterpret_cast<quint32*>(page.rows.scanLine(y)), width, 0xFF000000u);
    } else if (kind == QLatin1String("ruled")) {
        // The period of 5 divides 4000, so the page ends on a whole tile.
        page.rows = periodic(width, 4000, 5);
    } else {
        page.rows = noisePicture(width, 4000, 7);
    }
    // The bars take their 70 rows out of the frame: of 300 rows, 230 are left to show the
    // scrolling page.
    if (bars) {
        page.header = noisePicture(width, 40, 11);
        page.footer = noisePicture(width, 30, 13);
    }
    return page;
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot with the same name plus _data first
// to fill the table. QFETCH looks a column up by its name and type, so both have to agree between
// the two functions.
class ScrollStitcherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stitches_data();
    void stitches();
    void randomWalkGivesTheCoveredSpan_data();
    void randomWalkGivesTheCoveredSpan();
    void framesGrabbedMidRedrawAreMended_data();
    void framesGrabbedMidRedrawAreMended();
    void aSplitFrameThatStaysIsTaken();
    void splitsThatStayedDoNotStopTheStitch();
    void resultBottomIsTheEndOfResult();
    void rowHash_data();
    void rowHash();
    void fixedBands_data();
    void fixedBands();
    void acceptsOffset_data();
    void acceptsOffset();
    void imageHelpers();
};

// The statuses are plain enum values: 0 for the first frame, 1 when rows were added, 2 for the
// same frame again, 3 for a frame placed within known rows, 4 for a rejected one. Steps and
// statuses need the same length, since the test reads both with one index.
void ScrollStitcherTest::stitches_data()
{
    QTest::addColumn<QString>("page"); // noise, blank or ruled rows
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<bool>("bars");    // a 40-row header and a 30-row footer
    QTest::addColumn<Steps>("steps");  // page offsets; "resized" and "unrelated" frames
    QTest::addColumn<Statuses>("statuses");
    QTest::addColumn<QString>("message"); // pattern for the last step's message
    QTest::addColumn<QList<int>>("last"); // offset, header, footer of the last step; empty: not checked

    QTest::newRow("first frame is the body") << "noise" << 64 << 300 << false << Steps{"0"} << Statuses{0} << "^$"
                                             << QList<int>{};
    QTest::newRow("same frame twice") << "noise" << 64 << 300 << false << Steps{"0", "0"} << Statuses{0, 2} << "^$"
                                      << QList<int>{};
    QTest::newRow("other size is rejected") << "noise" << 64 << 300 << false << Steps{"0", "resized"}
                                            << Statuses{0, 4} << "^frame size changed$" << QList<int>{};
    // The offset of 100 is measured from the frame at 0. Had the resized frame replaced it as the
    // reference, the third frame would have been refused for its size too.
    QTest::newRow("after another size, the last accepted counts")
        << "noise" << 64 << 300 << false << Steps{"0", "resized", "100"} << Statuses{0, 4, 1} << " \\+100 rows below$"
        << QList<int>{100, 0, 0};
    QTest::newRow("header and footer kept once") << "noise" << 64 << 300 << true << Steps{"0", "100"}
                                                 << Statuses{0, 1} << "^rows 100% votes \\d+ bands 0 \\+100 rows below$"
                                                 << QList<int>{100, 40, 30};
    QTest::newRow("scrolled up goes under the header") << "noise" << 64 << 300 << true << Steps{"100", "50"}
                                                       << Statuses{0, 1} << " \\+50 rows above$"
                                                       << QList<int>{-50, 40, 30};
    QTest::newRow("back over known rows adds nothing") << "noise" << 64 << 300 << true << Steps{"100", "50", "80"}
                                                       << Statuses{0, 1, 3} << "^rows 100%" << QList<int>{30, 40, 30};
    // With 230 scrolling rows the stitch covers page rows 300 to 530, then 200 to 530, and its end
    // moves on to 580 and 730. The frame at 420 lies inside, and the one at 560 adds its last 60
    // rows, up to 790.
    QTest::newRow("up, then down past both ends") << "noise" << 64 << 300 << true
                                                  << Steps{"300", "200", "350", "500", "420", "560"}
                                                  << Statuses{0, 1, 1, 1, 3, 1} << "below$" << QList<int>{};
    // The last step moves 140 rows up from 560, but the stitch already starts at 450, so only 30
    // rows are new. The reported offset is the movement, not the number of rows added.
    QTest::newRow("no header or footer, down and up") << "noise" << 64 << 300 << false
                                                      << Steps{"500", "600", "450", "700", "560", "420"}
                                                      << Statuses{0, 1, 1, 1, 3, 1} << "above$"
                                                      << QList<int>{-140, 0, 0};
    QTest::newRow("blank page") << "blank" << 64 << 300 << false << Steps{"0", "50"} << Statuses{0, 4}
                                << "^no (common rows|overlap)" << QList<int>{};
    // The offset 52 is no multiple of the period, so the frames differ, but shifts of 2, 7, 12 and
    // so on fit equally well. Picking one would be a guess, so the frame has to be rejected.
    QTest::newRow("ruled page is not matched") << "ruled" << 64 << 300 << false << Steps{"0", "52"}
                                               << Statuses{0, 4} << "^no common rows$" << QList<int>{};
    QTest::newRow("frame that does not overlap") << "noise" << 64 << 300 << false << Steps{"0", "unrelated"}
                                                 << Statuses{0, 4} << "^no common rows$" << QList<int>{};
    // At 301 the second frame starts one row below the last row of the first, so the two share
    // nothing.
    QTest::newRow("frame scrolled past the frame") << "noise" << 64 << 300 << false << Steps{"0", "301"}
                                                   << Statuses{0, 4} << "^no common rows$" << QList<int>{};
    // The capture fell behind: a frame further than one view on fits nowhere,
    // and one that comes back is placed among all the stitched rows, also
    // where it shares nothing with the last frame.
    QTest::newRow("jumped past the view, back inside the stitch")
        << "noise" << 64 << 300 << false << Steps{"0", "250", "500", "1100", "100", "150"}
        << Statuses{0, 1, 1, 4, 3, 3} << "^rows 100%" << QList<int>{50, 0, 0};
    // After 400 the stitch ends at page row 630. The frame at 560 overlaps it by 70 rows, but
    // shares none with the last accepted frame, which showed rows 200 to 430. The final offset of
    // 50 shows that 560 then became the reference.
    QTest::newRow("jumped past the view, back to the stitch's end")
        << "noise" << 64 << 300 << true << Steps{"0", "200", "400", "200", "1200", "560", "610"}
        << Statuses{0, 1, 1, 3, 4, 1, 1} << " \\+50 rows below$" << QList<int>{50, 40, 30};
    // The mirrored case: the stitch starts at page row 1100 and the frame at 930 reaches down to
    // 1160, so 60 rows overlap and 170 are added above. The last accepted frame started at 1300
    // and shares none of them.
    QTest::newRow("jumped up past the view, back above the stitch's start")
        << "noise" << 64 << 300 << true << Steps{"1500", "1300", "1100", "1300", "300", "930", "950"}
        << Statuses{0, 1, 1, 3, 4, 1, 3} << "^rows 100%" << QList<int>{20, 40, 30};
    // 100 rows moved by 77 leave 23 in common, one fewer than an offset needs. The next case moves
    // by 76, leaves 24 and passes.
    QTest::newRow("overlap 23 fails") << "noise" << 64 << 100 << false << Steps{"0", "77"} << Statuses{0, 4}
                                      << "^no overlap: best votes 23 at d=77$" << QList<int>{};
    QTest::newRow("overlap 24 passes") << "noise" << 64 << 100 << false << Steps{"0", "76"} << Statuses{0, 1}
                                       << "^rows 100% votes 24 bands 0 \\+76 rows below$" << QList<int>{76, 0, 0};
    // With a single pixel in a row, its hash rests on that pixel alone. The empty pattern matches
    // whatever message comes.
    QTest::newRow("width 1") << "noise" << 1 << 200 << false << Steps{"0", "60", "120", "90"}
                             << Statuses{0, 1, 1, 3} << "" << QList<int>{-30, 0, 0};
    QTest::newRow("width 3840") << "noise" << 3840 << 200 << true << Steps{"0", "60", "20"} << Statuses{0, 1, 3}
                                << "" << QList<int>{-40, 40, 30};
}

void ScrollStitcherTest::stitches()
{
    QFETCH(QString, page);
    QFETCH(int, width);
    QFETCH(int, frameHeight);
    QFETCH(bool, bars);
    QFETCH(Steps, steps);
    QFETCH(Statuses, statuses);
    QFETCH(QString, message);
    QFETCH(QList<int>, last);

    const Page source = makePage(page, width, frameHeight, bars);
    ScrollStitcher stitcher;
    QImage firstFrame;
    StitchResult r;
    // The span starts inverted, so the first accepted offset sets both ends.
    int lo = INT_MAX, hi = INT_MIN;
    for (int i = 0; i < steps.size(); ++i) {
        QImage frame;
        if (steps[i] == QLatin1String("resized"))
            frame = source.frameAt(0).copy(0, 0, width, frameHeight - 10);
        else if (steps[i] == QLatin1String("unrelated"))
            frame = noisePicture(width, frameHeight, 12345);
        else
            frame = source.frameAt(steps[i].toInt());
        // Kept for the blank and ruled pages, where the second frame is rejected and the stitch
        // has to stay as the first frame left it.
        if (i == 0)
            firstFrame = frame;
        r = stitcher.addFrame(frame);
        QVERIFY2(r.status == statuses[i], qPrintable(QStringLiteral("step %1: status %2, %3").arg(i).arg(r.status).arg(r.message)));
        // Rejected frames must not widen the expected span. This also keeps out "resized" and
        // "unrelated", which toInt() would turn into offset 0.
        if (r.status != StitchResult::Rejected) {
            lo = std::min(lo, steps[i].toInt());
            hi = std::max(hi, steps[i].toInt());
        }
    }
    // After the loop `r` holds the last step's result, so only that message and offset are
    // checked. The pattern is searched for anywhere in the text unless it is anchored.
    QVERIFY2(QRegularExpression(message).match(r.message).hasMatch(), qPrintable(r.message));
    if (!last.isEmpty())
        QCOMPARE((QList<int>{r.offset, r.header, r.footer}), last);

    const QImage result = stitcher.result();
    QCOMPARE(result.devicePixelRatio(), 1.0);
    QCOMPARE(result.format(), QImage::Format_RGB32);
    if (page == QLatin1String("noise"))
        QVERIFY(result == source.truth(lo, hi));
    else
        QVERIFY(result == firstFrame);
}

void ScrollStitcherTest::randomWalkGivesTheCoveredSpan_data()
{
    QTest::addColumn<bool>("bars");
    QTest::newRow("plain") << false;
    QTest::newRow("header and footer") << true;
}

// The seed is fixed, so a failing step can be reproduced. The walk turns back over known rows and
// grows the stitch at both ends, which a short list of steps covers less well.
void ScrollStitcherTest::randomWalkGivesTheCoveredSpan()
{
    QFETCH(bool, bars);
    const Page source = makePage(QStringLiteral("noise"), 48, 300, bars);
    // The last offset at which the scrolling part still lies within the page: 3700 without bars,
    // 3770 with them.
    const int maxOffset = source.rows.height() - source.band();
    QRandomGenerator walk(2026);
    ScrollStitcher stitcher;
    int at = 1500, lo = at, hi = at;
    for (int step = 0; step < 300; ++step) {
        // The upper bound is exclusive, so a step is at most 150 rows either way. Even with bars,
        // 80 of the 230 rows stay in common with the frame before, well above the 24 an offset
        // needs, so no step may be rejected.
        if (step > 0)
            at = std::clamp(at + walk.bounded(-150, 151), 0, maxOffset);
        const StitchResult r = stitcher.addFrame(source.frameAt(at));
        QVERIFY2(r.status != StitchResult::Rejected, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(r.message)));
        lo = std::min(lo, at);
        hi = std::max(hi, at);
    }
    QVERIFY(stitcher.result() == source.truth(lo, hi));
}

// A window held up mid-redraw shows a frame whose last rows are stale or
// blank; such a frame may match, but the next whole frame puts those rows
// right, with or without a header and footer, scrolled on or not.
void ScrollStitcherTest::framesGrabbedMidRedrawAreMended_data()
{
    QTest::addColumn<bool>("bars");
    QTest::addColumn<Steps>("steps"); // see Page::frameFor
    QTest::addColumn<int>("last");    // the offset the stitch ends at: truth(0, last)

    for (const bool bars : {false, true}) {
        const QString tag = bars ? QStringLiteral(", bars") : QString();
        // The row counts in the steps are relative to the scrolling part, so that the damage lies
        // at its end both with and without bars.
        const int band = bars ? 230 : 300;
        // Fills the first column itself, so each row below adds only its steps and the final
        // offset.
        const auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(QLatin1String(name) + tag)) << bars; };
        // With bars, the top 210 rows already show offset 100, and the last 20 still show offset
        // 0.
        row("stale rows under a scroll, then the page") << Steps{"0", QStringLiteral("torn 0 100 %1").arg(band - 20), "100"} << 100;
        row("blank rows under a scroll, then the page") << Steps{"0", QStringLiteral("cleared 100 %1").arg(band - 80), "100"} << 100;
        // With bars, 150 rows are drawn and 80 are blank, which spoils page rows 250 to 330. The
        // frame at 160 shows rows 160 to 390 and so covers the damage without ever showing offset
        // 100 whole.
        row("blank rows, scrolled on") << Steps{"0", QStringLiteral("cleared 100 %1").arg(band - 80), "160"} << 160;
        row("stale rows, scrolled on twice")
            << Steps{"0", QStringLiteral("torn 0 100 %1").arg(band - 20), "150", QStringLiteral("torn 150 250 %1").arg(band - 30), "250"}
            << 250;
        row("top rows redrawn, the rest stale, then the page")
            << Steps{"0", QStringLiteral("torn 0 100 60"), "100"} << 100;
        row("top rows redrawn twice, then the page")
            << Steps{"0", QStringLiteral("torn 0 100 40"), QStringLiteral("torn 0 100 90"), "100", QStringLiteral("torn 100 180 50"), "180"} << 180;
        // The 20 stale rows equal those of the first frame at the same place, just as a fixed
        // footer would. With bars, the unchanged rows at the bottom are thus 50 instead of 30, and
        // the later frames have to correct that.
        row("second frame stale, the footer taken too tall")
            << Steps{"0", QStringLiteral("torn 0 100 %1").arg(band - 20), "200", "300"} << 300;
    }
}

// Only the final image counts here. The status of each step goes into the log, because whether a
// damaged frame is taken or put off is left to the stitcher.
void ScrollStitcherTest::framesGrabbedMidRedrawAreMended()
{
    QFETCH(bool, bars);
    QFETCH(Steps, steps);
    QFETCH(int, last);

    const Page source = makePage(QStringLiteral("noise"), 64, 300, bars);
    ScrollStitcher stitcher;
    QStringList log;
    for (const QString& step : steps) {
        const StitchResult r = stitcher.addFrame(source.frameFor(step));
        log << QStringLiteral("%1: %2 %3").arg(step).arg(r.status).arg(r.message);
    }
    const QImage want = source.truth(0, last);
    const QImage got = stitcher.result();
    // The sizes have to agree before the loop, which reads both images by the height and line
    // length of one. Comparing row by row names the first wrong row, and its position shows which
    // frame left it.
    QVERIFY2(got.size() == want.size(), qPrintable(log.join('\n')));
    for (int y = 0; y < want.height(); ++y)
        QVERIFY2(std::equal(got.constScanLine(y), got.constScanLine(y) + got.bytesPerLine(), want.constScanLine(y)),
                 qPrintable(QStringLiteral("row %1 differs\n").arg(y) + log.join('\n')));
}

// A frame whose top moved and whose rest did not waits, unless it stayed on
// the screen: then it is a split view, and it is taken as it shows.
void ScrollStitcherTest::aSplitFrameThatStaysIsTaken()
{
    const Page source = makePage(QStringLiteral("noise"), 64, 300, true);
    ScrollStitcher stitcher;
    stitcher.addFrame(source.frameAt(0));
    const QImage split = source.tornFrame(0, 100, 60);
    // Without the second argument the frame counts as one that may still be changing. It must
    // leave the stitch untouched, or a half-drawn page would get in.
    const StitchResult waiting = stitcher.addFrame(split);
    QCOMPARE(waiting.status, int(StitchResult::Waiting));
    QVERIFY2(waiting.message.startsWith(QLatin1String("looks half drawn: ")), qPrintable(waiting.message));
    QCOMPARE(stitcher.result(), source.frameAt(0));
    // The same frame, now passed as settled. 170 of its 230 scrolling rows have not moved, so it
    // is placed where it was: the top 60 rows are overwritten and the height stays the same.
    const StitchResult taken = stitcher.addFrame(split, true);
    QCOMPARE(taken.status, int(StitchResult::Unchanged));
    QCOMPARE(taken.redrawnRows, 60);
    QCOMPARE(stitcher.result(), split);
}

// A window starved mid-redraw twice, for longer than a frame must stay to
// count as a split view: its top bands at the new offset, the rest at the
// old one. Both splits are taken as shown; the whole page that follows
// shares its rows with the last split at two offsets, neither enough alone,
// and is placed by the rows as first stitched.
void ScrollStitcherTest::splitsThatStayedDoNotStopTheStitch()
{
    Page source = makePage(QStringLiteral("noise"), 64, 500, true); // a band of 430 rows in six bands
    ScrollStitcher stitcher;
    QStringList log;
    StitchResult r;
    // A leading "=" marks a frame to be passed as settled and is cut off before frameFor() reads
    // the step. The splits at 143 and 286 rows fall at about two and four of the six bands.
    for (const QString& step : {QStringLiteral("0"), QStringLiteral("40"), QStringLiteral("=torn 40 80 143"),
                                QStringLiteral("=torn 40 80 286"), QStringLiteral("80"), QStringLiteral("120")}) {
        const bool settled = step.startsWith(QLatin1Char('='));
        // When the frame at 80 arrives, 286 of its 430 rows agree with the last split in place,
        // and 144 others agree at a shift of 40.
        r = stitcher.addFrame(source.frameFor(settled ? step.mid(1) : step), settled);
        log << QStringLiteral("%1: %2 %3").arg(step).arg(r.status).arg(r.message);
    }
    // The last step, from 80 to 120, has to add exactly its 40 new rows, which shows that the
    // frame at 80 was placed at its true offset.
    QVERIFY2(r.status == StitchResult::Added && r.addedRows == 40, qPrintable(log.join('\n')));
    const QImage want = source.truth(0, 120);
    const QImage got = stitcher.result();
    QVERIFY2(got.size() == want.size(), qPrintable(log.join('\n')));
    for (int y = 0; y < want.height(); ++y)
        QVERIFY2(std::equal(got.constScanLine(y), got.constScanLine(y) + got.bytesPerLine(), want.constScanLine(y)),
                 qPrintable(QStringLiteral("row %1 differs\n").arg(y) + log.join('\n')));
}

void ScrollStitcherTest::resultBottomIsTheEndOfResult()
{
    const Page source = makePage(QStringLiteral("noise"), 32, 300, true);
    ScrollStitcher stitcher;
    QVERIFY(stitcher.resultBottom(10).isNull());
    // The order grows the stitch both ways, so its rows did not arrive from top to bottom. It ends
    // up covering page rows 400 to 1230, which makes 900 rows with the bars.
    for (int at : {600, 700, 500, 800, 400, 1000})
        stitcher.addFrame(source.frameAt(at));
    const QImage all = stitcher.result();
    QCOMPARE(stitcher.resultHeight(), all.height());
    // The footer has 30 rows, so 30 stops at its edge and 31 reaches one row into the page. Zero
    // rows give a null image, and asking for more than there are gives the whole result.
    for (int rows : {0, 1, 30, 31, 400, all.height(), all.height() + 5}) {
        const int n = std::min(rows, all.height());
        QVERIFY2(stitcher.resultBottom(rows) == all.copy(0, all.height() - n, all.width(), n),
                 qPrintable(QString::number(rows)));
    }
}

// The hash has to survive small colour differences and still tell rows apart. It ignores the two
// low bits of each channel, the alpha and the odd pixels, while a change to bit 2 or to the order
// of even pixels must show.
void ScrollStitcherTest::rowHash_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("same");

    QTest::newRow("two low bits of every channel") << "lowbits" << true;
    QTest::newRow("odd pixels") << "odd" << true;
    QTest::newRow("alpha") << "alpha" << true;
    QTest::newRow("bit 2 of red in one even pixel") << "red" << false;
    QTest::newRow("bit 2 of blue in the last even pixel") << "blue" << false;
    QTest::newRow("two even pixels swapped") << "swap" << false;
}

void ScrollStitcherTest::rowHash()
{
    QFETCH(QString, change);
    QFETCH(bool, same);

    // The odd width makes pixel 100 both the last pixel and an even one, so the blue case checks
    // that the hash reads to the very end of the row.
    const QImage base = noisePicture(101, 1, 5);
    QImage other = base.copy();
    auto* px = reinterpret_cast<quint32*>(other.scanLine(0));
    for (int x = 0; x < other.width(); ++x) {
        // The multiplication copies x into all three colour bytes and the mask keeps its two low
        // bits. Pixel 5 thus has bit 0 flipped in each channel, and pixel 4 stays as it is.
        if (change == QLatin1String("lowbits"))
            px[x] ^= 0x00030303u & (x * 0x010101u);
        else if (change == QLatin1String("odd") && x % 2 == 1)
            px[x] = ~px[x];
        else if (change == QLatin1String("alpha"))
            px[x] &= 0x00FFFFFFu;
    }
    if (change == QLatin1String("red"))
        px[40] ^= 0x00040000u;
    else if (change == QLatin1String("blue"))
        px[100] ^= 0x00000004u;
    else if (change == QLatin1String("swap"))
        std::swap(px[0], px[2]);

    const auto hash = [](const QImage& i) {
        return ScrollStitcher::rowHash(reinterpret_cast<const uint*>(i.constScanLine(0)), i.width());
    };
    QCOMPARE(hash(base) == hash(other), same);
}

void ScrollStitcherTest::fixedBands_data()
{
    QTest::addColumn<QList<quint64>>("now");
    QTest::addColumn<QList<quint64>>("last");
    QTest::addColumn<int>("header");
    QTest::addColumn<int>("footer");

    const QList<quint64> last{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The header is the run of equal rows from the top and the footer the run from the bottom.
    // Here rows 0 to 2 and rows 10 and 11 agree, and row 9 ends the lower run.
    QTest::newRow("3 + 2 of 12") << QList<quint64>{0, 1, 2, 9, 9, 9, 9, 9, 9, 7, 10, 11} << last << 3 << 2;
    // Row 9 now agrees as well, which makes 3 + 3 = 6 of 12. At half the rows both bands are
    // dropped, not just the longer one.
    QTest::newRow("3 + 3 of 12 is half") << QList<quint64>{0, 1, 2, 9, 9, 9, 9, 9, 9, 9, 10, 11} << last << 0 << 0;
    QTest::newRow("no bands") << QList<quint64>{7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 7} << last << 0 << 0;
    // Row 7 happens to agree too, but row 8 does not, so the run from the bottom stops at 3.
    QTest::newRow("footer only") << QList<quint64>{7, 7, 7, 7, 7, 7, 7, 7, 7, 9, 10, 11} << last << 0 << 3;
    QTest::newRow("a middle match is no band") << QList<quint64>{9, 9, 9, 9, 9, 5, 9, 9, 9, 9, 9, 9} << last << 0 << 0;
}

void ScrollStitcherTest::fixedBands()
{
    QFETCH(QList<quint64>, now);
    QFETCH(QList<quint64>, last);
    QFETCH(int, header);
    QFETCH(int, footer);

    // The namespace is needed, because inside the class the plain name finds the test slot, which
    // takes no arguments.
    const FixedBands b = kv::fixedBands(now, last);
    QCOMPARE(b.header, header);
    QCOMPARE(b.footer, footer);
}

void ScrollStitcherTest::acceptsOffset_data()
{
    QTest::addColumn<QList<int>>("args"); // overlap, compared, matched, votes, best other, bands
    QTest::addColumn<bool>("accepted");

    QTest::newRow("overlap 23, perfect") << QList<int>{23, 23, 23, 23, 0, 0} << false;
    QTest::newRow("overlap 24, 16 of 16") << QList<int>{24, 16, 16, 16, 0, 0} << true;
    QTest::newRow("15 compared") << QList<int>{40, 15, 15, 15, 0, 0} << false;
    // 11 of 20 is a share of 0.55 with no rival and no bands, so this fails on the number of
    // matched rows alone.
    QTest::newRow("11 matched of 20") << QList<int>{40, 20, 11, 11, 0, 0} << false;
    // 16 of 20 is exactly 0.8, which outweighs having 3 votes against 30 and 9 bands.
    QTest::newRow("0.8 passes alone") << QList<int>{40, 20, 16, 3, 30, 9} << true;
    // 12 of 16 is 0.75, so the votes decide: 10 is just twice 5. In the next row the rival has 6,
    // which would take 12.
    QTest::newRow("0.75, 2x votes, 4 bands") << QList<int>{40, 16, 12, 10, 5, 4} << true;
    QTest::newRow("0.75, under 2x votes") << QList<int>{40, 16, 12, 10, 6, 4} << false;
    QTest::newRow("0.75, 5 bands") << QList<int>{40, 16, 12, 10, 5, 5} << false;
    QTest::newRow("exactly 0.5") << QList<int>{40, 24, 12, 10, 0, 1} << true;
    QTest::newRow("under 0.5") << QList<int>{40, 25, 12, 10, 0, 1} << false;
}

void ScrollStitcherTest::acceptsOffset()
{
    QFETCH(QList<int>, args);
    QFETCH(bool, accepted);
    QCOMPARE(kv::acceptsOffset(args[0], args[1], args[2], args[3], args[4], args[5]), accepted);
}

void ScrollStitcherTest::imageHelpers()
{
    const QImage a = noisePicture(8, 5, 1), b = noisePicture(8, 3, 2);
    // A null image counts as no rows yet, so both helpers return the other image unchanged.
    QVERIFY(ScrollStitcher::stackImages(QImage(), b) == b);
    QVERIFY(ScrollStitcher::insertRows(QImage(), 0, b) == b);

    const QImage stacked = ScrollStitcher::stackImages(a, b);
    QVERIFY(stacked.copy(0, 0, 8, 5) == a && stacked.copy(0, 5, 8, 3) == b);
    // Rows 0 and 1 of `a` stay on top, the 3 rows of `b` follow, and rows 2 to 4 of `a` move down
    // to 5.
    const QImage inserted = ScrollStitcher::insertRows(a, 2, b);
    QCOMPARE(inserted.height(), 8);
    QVERIFY(inserted.copy(0, 0, 8, 2) == a.copy(0, 0, 8, 2));
    QVERIFY(inserted.copy(0, 2, 8, 3) == b);
    QVERIFY(inserted.copy(0, 5, 8, 3) == a.copy(0, 2, 8, 3));

    ScrollStitcher s;
    // A null frame is refused with a message and does not start a stitch, so the result stays
    // null.
    QCOMPARE(s.addFrame(QImage()).message, QStringLiteral("null frame"));
    QVERIFY(s.result().isNull());
    s.addFrame(a);
    s.reset();
    QVERIFY(s.result().isNull());
    QCOMPARE(s.addFrame(b).status, int(StitchResult::First)); // a fresh stitch, not "frame size changed"
}

// A core application without a window system is enough, since the tests draw only into images.
QTEST_GUILESS_MAIN(ScrollStitcherTest)
#include "test_scrollstitcher.moc"
