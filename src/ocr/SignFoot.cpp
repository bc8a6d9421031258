#include "ocr/SignFoot.h"

#include "ocr/CurrencyInk.h"

#include <algorithm>
#include <cstdlib>

namespace kv {
namespace {

// A small "£" whose foot's left end the antialiasing leaves faint: its
// bottom row, or its two bottom rows taken together (a wavy foot steps up
// to its right end), faint in the first column at least and inked from
// there or the next column across kEuroMostBar of its width, and the row
// above blank in that first column, where the stem stands in from the
// left. A "€"'s side curves down to its bottom there; its bottom is an
// arc starting further in.
bool footUnderInsetStem(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const int first = glyph.first, last = glyph.second, width = last - first + 1;
    if (first < 0 || width < 4)
        return false;
    const std::pair<int, int> rows = inkRows(c, first, last);
    const int bottom = rows.second;
    if (bottom - rows.first < 4)
        return false;
    const int ink = inkLimit(c.contrast), trace = traceLimit(c.contrast);
    const auto depth = [&](int x, int y) { return inkDepth(img, c, x, y); };
    const auto footOver = [&](int footRows) {
        const auto footDepth = [&](int x) {
            return footRows == 1 ? depth(x, bottom) : std::max(depth(x, bottom), depth(x, bottom - 1));
        };
        if (footDepth(first) <= trace || depth(first, bottom - footRows) > trace)
            return false;
        int x = footDepth(first) > ink ? first : first + 1;
        const int from = x;
        while (x <= last && footDepth(x) > ink)
            ++x;
        return double(x - from) / width >= kEuroMostBar;
    };
    return footOver(1) || footOver(2);
}

// A "£" or an "E" whose stem stands across its first two pixel columns,
// the first faint (over the trace limit, under kSolidInkShare of the
// contrast) from under its top row down to its foot (Hermit's pound at
// 11-12 px, a code's "E" at 9-10 px): its bottom row inked from the second
// column across kEuroMostBar of its width. A "€"'s side is solid in its
// first column about its middle, and its bottom corner round.
bool footUnderFaintStem(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const int first = glyph.first, last = glyph.second, width = last - first + 1;
    if (first < 0 || width < 4)
        return false;
    const auto [top, bottom] = inkRows(c, first, last);
    if (bottom - top < 5)
        return false;
    const int trace = traceLimit(c.contrast);
    for (int y = top + 1; y <= bottom; ++y) {
        const int depth = inkDepth(img, c, first, y);
        if (depth <= trace || depth > c.contrast * kSolidInkShare)
            return false;
    }
    const int ink = inkLimit(c.contrast);
    int x = first + 1;
    while (x <= last && inkedAt(img, c, x, bottom, ink))
        ++x;
    return double(x - first - 1) / width >= kEuroMostBar;
}

// Whether a row between 30 % and 65 % of the glyph's height starts left of
// column `side` and runs across kFootBarShare of its width: a crossbar
// reaching out left of the stem.
bool barOutLeftOf(const QImage& img, const InkColumns& c, std::pair<int, int> glyph, int side)
{
    const auto [top, bottom] = inkRows(c, glyph.first, glyph.second);
    const int height = bottom - top + 1, width = glyph.second - glyph.first + 1;
    for (int y = top + height * 3 / 10; y <= top + height * 13 / 20; ++y)
        if (const auto [start, run] = firstRun(img, c, glyph, y, inkLimit(c.contrast));
            start < side && run >= kFootBarShare * width)
            return true;
    return false;
}

// Whether a thin crossbar crosses the glyph near its middle: a row between
// 40 % and 62 % of its height starting in its first two columns and running
// across kThinBarShare of its width (a geometric pound's bar, URW Gothic at
// 10-16 px, reaching out left of its stem short of kFootBarShare).
bool thinMiddleBar(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const int width = glyph.second - glyph.first + 1;
    if (width < kThinBarLeastWidth)
        return false;
    const auto [top, bottom] = inkRows(c, glyph.first, glyph.second);
    const int span = bottom - top;
    for (int y = top + (span * 2 + 4) / 5; 100 * (y - top) <= 62 * span; ++y) {
        const auto [from, run] = firstRun(img, c, glyph, y, inkLimit(c.contrast));
        if (from <= glyph.first + 1 && run >= kThinBarShare * width)
            return true;
    }
    return false;
}

// A Kai "£" (a brush stroke whose foot thins out faint in its middle): its
// bottom row holds ink, faint too, from its first column across
// kFaintFootShare of its width, the glyph at least kFaintFootLeastWidth
// of its height wide and 5 pixels. A monospace "€" small enough for its
// round bottom to spread so is narrower.
bool faintFootAcross(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const int first = glyph.first, last = glyph.second, width = last - first + 1;
    if (first < 0 || width < 5 || width < kFaintFootLeastWidth * glyphHeight(c, glyph))
        return false;
    const int bottom = inkRows(c, first, last).second;
    const auto [from, run] = firstRun(img, c, glyph, bottom, traceLimit(c.contrast));
    return from == first && double(run) / width >= kFaintFootShare;
}

// A small Kai "£" (9-10 px, subpixel): its brush foot starts at its left
// end in the row over its bottom (its first column faint there at times)
// and steps down to its right, the bottom row inked only right of its
// middle. A "€"'s bottom arc starts in its left half, and over it only its
// side's column is inked.
bool footStepsDown(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const int first = glyph.first, last = glyph.second;
    if (first < 0 || last - first < 2)
        return false;
    const auto [top, bottom] = inkRows(c, first, last);
    if (bottom - top < 2)
        return false;
    const int limit = inkLimit(c.contrast);
    const int from = firstRun(img, c, glyph, bottom, limit).first;
    const bool startsLeft = inkedAt(img, c, first, bottom - 1, limit) ||
                            (inkedAt(img, c, first, bottom - 1, traceLimit(c.contrast)) &&
                             inkedAt(img, c, first, bottom, traceLimit(c.contrast)));
    return startsLeft && inkedAt(img, c, first + 1, bottom - 1, limit) && from <= last &&
           2 * (from - first) > last - first;
}

// Whether the glyph's lowest row holds ink, faint too, in its left quarter:
// a foot spread over two rows reaches the left end in both, where a bold
// euro's round bottom starts a quarter of its width in.
bool lowestRowStartsLeft(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const int bottom = inkRows(c, glyph.first, glyph.second).second, trace = traceLimit(c.contrast);
    const int quarterEnd = glyph.first + (glyph.second - glyph.first + 1) / 4;
    for (int x = glyph.first; x < std::max(quarterEnd, glyph.first + 1); ++x)
        if (inkedAt(img, c, x, bottom, trace))
            return true;
    return false;
}

// Whether a column right of the glyph's middle is inked from its top row
// to its bottom.
bool stemRightOfMiddle(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const auto [top, bottom] = inkRows(c, glyph.first, glyph.second);
    for (int x = glyph.first + (glyph.second - glyph.first + 2) / 2; x <= glyph.second; ++x) {
        int y = top;
        while (y <= bottom && inkedAt(img, c, x, y, inkLimit(c.contrast)))
            ++y;
        if (y > bottom)
            return true;
    }
    return false;
}

// The inked columns (faint ink too) of the row over or under the glyph,
// else of its own top or bottom row where those are no more than two side
// by side: where a stem's tip or tail stands (a heavy face inks a dollar's
// tip as dark as its bowls). The row, or -1 for none, and its first and
// last inked columns.
struct StemEnd {
    int row = -1;
    std::pair<int, int> columns{-1, -1};
};
StemEnd stemEnd(const QImage& img, const InkColumns& c, std::pair<int, int> glyph, bool atTop)
{
    const auto [top, bottom] = inkRows(c, glyph.first, glyph.second);
    const int trace = traceLimit(c.contrast);
    const auto inkIn = [&](int y) {
        std::pair<int, int> ink{-1, -1};
        for (int x = glyph.first; x <= glyph.second; ++x)
            if (inkedAt(img, c, x, y, trace))
                ink = {ink.first < 0 ? x : ink.first, x};
        return ink;
    };
    const int own = atTop ? top : bottom, out = atTop ? top - 1 : bottom + 1;
    if (out >= 0 && out < img.height())
        if (const auto ink = inkIn(out); ink.first >= 0)
            return {out, ink};
    const auto ink = inkIn(own);
    return ink.first >= 0 && ink.second - ink.first < 2 ? StemEnd{own, ink} : StemEnd{};
}

// Whether a stem's tip stands over the glyph and faint ink under its
// bottom row, in the tip's columns or the next: a dollar's stem.
bool stemOutAtBothEnds(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const int bottom = inkRows(c, glyph.first, glyph.second).second;
    const StemEnd tip = stemEnd(img, c, glyph, true);
    if (tip.row < 0 || bottom + 1 >= img.height())
        return false;
    const int trace = traceLimit(c.contrast);
    for (int x = tip.columns.first; x <= tip.columns.second; ++x) {
        if (!inkedAt(img, c, x, tip.row, trace))
            continue;
        for (int under = std::max(glyph.first, x - 1); under <= std::min(glyph.second, x + 1); ++under)
            if (inkedAt(img, c, under, bottom + 1, trace))
                return true;
    }
    return false;
}

} // namespace

int glyphHeight(const InkColumns& columns, std::pair<int, int> glyph)
{
    const auto [top, bottom] = inkRows(columns, glyph.first, glyph.second);
    return bottom - top + 1;
}

int inkDepth(const QImage& img, const InkColumns& c, int x, int y)
{
    return std::abs(qGray(img.pixel(x, y)) - c.background);
}

bool inkedAt(const QImage& img, const InkColumns& c, int x, int y, int limit)
{
    return inkDepth(img, c, x, y) > limit;
}

FootAndCorner footAndCorner(const QImage& img, const InkColumns& c, int first, int last, int leastRows)
{
    const auto [top, bottom] = inkRows(c, first, last);
    const int limit = inkLimit(c.contrast);
    const int rows = std::max(leastRows, (bottom - top + 5) / 8);
    const auto inked = [&](int x, int y) { return inkedAt(img, c, x, y, limit); };
    FootAndCorner out;
    int footed = 0;
    for (int x = first; x <= last; ++x)
        for (int y = bottom - rows + 1; y <= bottom; ++y)
            if (inked(x, y)) {
                ++footed;
                out.footFirst = out.footFirst < 0 ? x : out.footFirst;
                out.footLast = x;
                break;
            }
    out.foot = double(footed) / (last - first + 1);
    // A bar starts at the glyph's left end, give or take a faint column
    // from 8 pixels wide (a "€"'s round bottom starts a quarter of its
    // width in).
    const int barStart = first + std::max(1, (last - first + 3) / 5) - 1;
    for (int y = bottom - rows + 1; y <= bottom; ++y) {
        int inRow = 0, from = -1, run = 0;
        for (int x = first; x <= last; ++x)
            if (inked(x, y)) {
                ++inRow;
                from = from < 0 ? x : from;
                run += x == from + run ? 1 : 0;
            }
        if (from >= 0 && from <= barStart) {
            out.bar = std::max(out.bar, double(inRow) / (last - first + 1));
            out.barRun = std::max(out.barRun, double(run) / (last - first + 1));
        }
        if (from == first + 1 && inkedAt(img, c, first, y, traceLimit(c.contrast)))
            out.faintRun = std::max(out.faintRun, double(run) / (last - first + 1));
    }
    // Any ink, faint too, in the top-left quarter.
    const int faint = traceLimit(c.contrast);
    const int cornerRows = std::max(1, (bottom - top + 1) / 4), cornerCols = std::max(1, (last - first + 1) / 4);
    for (int y = top; y < top + cornerRows && !out.corner; ++y)
        for (int x = first; x < first + cornerCols && !out.corner; ++x)
            out.corner = inkedAt(img, c, x, y, faint);
    return out;
}

double rowsInked(const QImage& img, const InkColumns& c, int first, int last, int from, int to)
{
    const int limit = inkLimit(c.contrast);
    int inked = 0;
    for (int x = first; x <= last; ++x)
        for (int y = std::max(from, 0); y <= std::min(to, img.height() - 1); ++y)
            if (inkedAt(img, c, x, y, limit)) {
                ++inked;
                break;
            }
    return double(inked) / (last - first + 1);
}

bool footed(std::pair<int, int> glyph, const FootAndCorner& f)
{
    const int width = glyph.second - glyph.first + 1;
    return (f.foot >= 0.6 && f.footFirst <= glyph.first + std::max(1, width / 6) - 1) || f.bar >= kFootBarShare;
}

bool footed(const QImage& img, const InkColumns& columns, std::pair<int, int> glyph)
{
    return footed(glyph, footAndCorner(img, columns, glyph.first, glyph.second));
}

std::pair<int, int> firstRun(const QImage& img, const InkColumns& c, std::pair<int, int> glyph, int y, int limit)
{
    int x = glyph.first;
    while (x <= glyph.second && !inkedAt(img, c, x, y, limit))
        ++x;
    int run = 0;
    while (x + run <= glyph.second && inkedAt(img, c, x + run, y, limit))
        ++run;
    return {x, run};
}

bool footUnderSide(const QImage& img, const InkColumns& c, std::pair<int, int> glyph, bool crossbarOut)
{
    const int first = glyph.first, last = glyph.second;
    if (first < 0 || last - first < 3)
        return false;
    const auto [top, bottom] = inkRows(c, first, last);
    if (bottom - top + 1 < kSideFootLeastHeight)
        return false;
    const int ink = inkLimit(c.contrast);
    int side = last + 1;
    for (int y = top + (bottom - top + 1) * 3 / 5; y <= bottom - 2; ++y)
        side = std::min(side, firstRun(img, c, glyph, y, ink).first);
    const auto [from, run] = firstRun(img, c, glyph, bottom, ink);
    if (side > last || from > side ||
        (crossbarOut && !barOutLeftOf(img, c, glyph, side) && !thinMiddleBar(img, c, glyph)))
        return false;
    return double(run) / (last - from + 1) >= kPoundFootShare;
}

bool footDipsAtBothEnds(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const int first = glyph.first, last = glyph.second;
    if (first < 0 || last - first < 3)
        return false;
    const int bottom = inkRows(c, first, last).second, trace = traceLimit(c.contrast);
    if (!inkedAt(img, c, first, bottom, trace))
        return false;
    int right = first + (last - first + 1) / 2;
    while (right <= last && !inkedAt(img, c, right, bottom, trace))
        ++right;
    if (right > last)
        return false;
    for (int x = first + 1; x < right; ++x)
        if (!inkedAt(img, c, x, bottom, trace))
            return true;
    return false;
}

bool footStepsDownFromEnd(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    return footStepsDown(img, c, glyph) &&
           inkedAt(img, c, glyph.first, inkRows(c, glyph.first, glyph.second).second, traceLimit(c.contrast));
}

// Footed, or a bottom row inked from its left end across kEuroMostBar of
// its width (either of the two bottom rows of a small
// glyph, whose foot the antialiasing spreads over both, in one unbroken
// run: a small euro's side and the end of its arc leave a gap), or, from
// kTwoRowFootHeight pixels tall, a foot antialiased over its two bottom
// rows (the lower one faint at its left), or one of them inked from its
// second column on, its first faint (a narrow face's foot at 13-16 px).
// Or a small pound whose stem stands in over a faint foot, or on a faint
// first column; or one whose crossbar reaches out left of its foot; or a
// Kai one on a faint foot, or on a foot stepping down to its right.
bool mayStandOnBar(const QImage& img, const InkColumns& columns, std::pair<int, int> glyph)
{
    const int height = glyphHeight(columns, glyph), width = glyph.second - glyph.first + 1;
    const bool twoRowBar = height >= kTwoRowBarLeastHeight && height < kTwoRowFootHeight && width >= 4 &&
                           lowestRowStartsLeft(img, columns, glyph);
    const FootAndCorner oneRow = footAndCorner(img, columns, glyph.first, glyph.second);
    const FootAndCorner twoRows = footAndCorner(img, columns, glyph.first, glyph.second, 2);
    return footed(glyph, oneRow) || oneRow.bar >= kEuroMostBar || (twoRowBar && twoRows.barRun >= kEuroMostBar) ||
           (height >= kTwoRowFootHeight && (footed(glyph, twoRows) || twoRows.faintRun >= kEuroMostBar)) ||
           footUnderInsetStem(img, columns, glyph) || footUnderFaintStem(img, columns, glyph) ||
           footUnderSide(img, columns, glyph, false) || faintFootAcross(img, columns, glyph) ||
           footStepsDown(img, columns, glyph);
}

bool stemNoPoundHas(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    return glyph.first >= 0 && (stemRightOfMiddle(img, c, glyph) || stemOutAtBothEnds(img, c, glyph));
}

bool stemTipOverTail(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    if (glyph.first < 0 || glyph.second - glyph.first < 2)
        return false;
    const StemEnd tip = stemEnd(img, c, glyph, true), tail = stemEnd(img, c, glyph, false);
    if (tip.row < 0 || tail.row < 0 || tip.columns.first == glyph.first || tip.columns.second == glyph.second)
        return false;
    const int trace = traceLimit(c.contrast);
    for (int x = std::max(tip.columns.first, tail.columns.first); x <= std::min(tip.columns.second, tail.columns.second);
         ++x)
        if (inkedAt(img, c, x, tip.row, trace) && inkedAt(img, c, x, tail.row, trace))
            return true;
    return false;
}

bool squareBracket(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    if (glyph.first < 0)
        return false;
    const auto [top, bottom] = inkRows(c, glyph.first, glyph.second);
    const int limit = inkLimit(c.contrast), width = glyph.second - glyph.first + 1;
    const auto barred = [&](int y) {
        const auto [from, run] = firstRun(img, c, glyph, y, limit);
        return from == glyph.first && run * 4 >= width * 3;
    };
    if (!barred(top) || !barred(bottom))
        return false;
    for (int y = top + 1; y < bottom; ++y) {
        const auto [from, run] = firstRun(img, c, glyph, y, limit);
        if (from != glyph.first || run * 2 > width || rowsInked(img, c, from + run, glyph.second, y, y) > 0)
            return false;
    }
    return true;
}

} // namespace kv
