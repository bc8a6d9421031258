#include "ocr/CurrencyInk.h"

#include "ocr/DecodingRules.h"
#include "ocr/GlyphParts.h"
#include "ocr/PieceText.h"
#include "ocr/SignFoot.h"

#include <algorithm>
#include <cstdlib>

namespace kv {
namespace {

using piece_text::beforeAmount;
using piece_text::priceFrom;
using piece_text::priceFromOverSpace;
using piece_text::runnerUpIs;

// Whether the glyph in columns [first, last] has square corners on its
// left, top and bottom, as an "E" has (its stem meets its arms) and a "€"
// (a round side with bars across it) has not.
bool squareLeftCorners(const QImage& img, const InkColumns& c, int first, int last)
{
    const auto rowRange = inkRows(c, first, last);
    const int top = rowRange.first, bottom = rowRange.second;
    const int limit = inkLimit(c.contrast);
    // Corners of an eighth of the height and a fifth of the width, rounded;
    // two columns wide where the first is a stem's faint edge (a stem
    // standing across two pixel columns, whose arms start faint in the
    // first): inked down most of the height, nowhere solid. A round side's
    // edge is inked only about its middle.
    const auto stemEdge = [&](int x) {
        int inked = 0;
        for (int y = top; y <= bottom; ++y) {
            const int d = inkDepth(img, c, x, y);
            if (d > c.contrast * kSolidInkShare)
                return false;
            inked += d > limit ? 1 : 0;
        }
        return inked >= (bottom - top + 1) * kStemEdgeRows;
    };
    const int rows = std::max(1, (bottom - top + 5) / 8),
              cols = std::max(stemEdge(first) ? 2 : 1, (last - first + 3) / 5);
    const auto inkedIn = [&](int y0) {
        for (int y = y0; y < y0 + rows; ++y)
            for (int x = first; x < first + cols; ++x)
                if (inkedAt(img, c, x, y, limit))
                    return true;
        return false;
    };
    return inkedIn(top) && inkedIn(bottom - rows + 1);
}

bool priceAfter(const std::vector<CtcPiece>& pieces, size_t i)
{
    return priceFrom(pieces, i + 1);
}

// Whether piece i follows a square bracket.
bool afterSquareBracket(const std::vector<CtcPiece>& pieces, size_t i)
{
    return i > 0 && pieces[i - 1].text == QLatin1String("[");
}

// Whether a letter read at piece i may be a sign for what follows it: after
// a square bracket only before a price ("[f408.19]"); a bracketed letter
// and number are a reference or a code ("[f12]", "[E1]").
bool signAfterBracket(const std::vector<CtcPiece>& pieces, size_t i)
{
    return !afterSquareBracket(pieces, i) || priceFromOverSpace(pieces, i + 1);
}

// Whether piece i starts a code rather than an amount: the digits right
// after it begin with a zero and another digit ("E0382"), or end in a
// colon ("E6390: timed out"). No price is written so; an error code is.
bool codeAfter(const std::vector<CtcPiece>& pieces, size_t i)
{
    size_t j = i + 1;
    while (j < pieces.size() && pieces[j].text.size() == 1 && pieces[j].text.front().isDigit())
        ++j;
    if (j == i + 1)
        return false;
    const bool leadingZero = j > i + 2 && pieces[i + 1].text == QLatin1String("0");
    return leadingZero || (j < pieces.size() && pieces[j].text == QLatin1String(":"));
}

// How high the glyph's crossbar stands over its bottom, in its heights: the
// lowest of the rows holding its longest run of ink between a fifth of its
// height from its top and a quarter from its bottom (its arch and its foot
// left out).
double crossbarHeight(const QImage& img, const InkColumns& columns, std::pair<int, int> glyph)
{
    const auto [top, bottom] = inkRows(columns, glyph.first, glyph.second);
    const int limit = inkLimit(columns.contrast);
    int longest = -1, row = bottom;
    for (int y = top + (bottom - top) / 5; y <= bottom - (bottom - top) / 4; ++y) {
        int run = 0, most = 0;
        for (int x = glyph.first; x <= glyph.second; ++x) {
            run = inkedAt(img, columns, x, y, limit) ? run + 1 : 0;
            most = std::max(most, run);
        }
        if (most >= longest) {
            longest = most;
            row = y;
        }
    }
    return double(bottom - row) / std::max(1, bottom - top);
}

// Whether the glyph is as wide as a "£" may be and stands on its foot:
// bottom rows inked from its left end to its right end (an f's serif sits
// under its stem, short of its hook; a euro's bottom is round).
bool poundFoot(std::pair<int, int> glyph, double em, const FootAndCorner& f)
{
    const int width = glyph.second - glyph.first + 1;
    if (glyph.first < 0 || width < kPoundLeastPixels || width > kPoundMostEms * em)
        return false;
    const int reach = std::max(1, width / 6);
    return f.foot >= kPoundFootShare && f.footFirst <= glyph.first + reach - 1 && f.footLast >= glyph.second - reach + 1;
}

// A "£": on its foot, the corner above its stem blank. A serif or narrow
// "£" curls its bowl into the top-left corner an "E" inks: read "f" before
// a price (fBeforePrice), such a glyph is one where its crossbar stands low
// (an "f"'s stands at the x-height).
bool poundShape(const QImage& img, const InkColumns& columns, std::pair<int, int> glyph, double em,
                bool fBeforePrice = false)
{
    if (glyph.first < 0)
        return false;
    const FootAndCorner f = footAndCorner(img, columns, glyph.first, glyph.second);
    if (!poundFoot(glyph, em, f))
        return false;
    return !f.corner || (fBeforePrice && crossbarHeight(img, columns, glyph) <= kPoundBarMostHeight);
}

// A "£" the model read "$" (after a bracket, mostly): it stands on its
// foot, and the right quarter of its rows from its middle down to three
// fifths of its height is blank, where a dollar's lower bowl has turned to
// its right side. A geometric or a serif pound's foot may curl up at its
// right end, no higher than that; a geometric one's crossbar may reach out
// left of its foot.
bool poundReadDollar(const QImage& img, const InkColumns& columns, std::pair<int, int> glyph, double em)
{
    if (glyph.first < 0)
        return false;
    const std::pair<int, int> rows = inkRows(columns, glyph.first, glyph.second);
    const int top = rows.first, bottom = rows.second;
    const int height = bottom - top + 1, footRows = std::max(1, (height + 4) / 8);
    const int width = glyph.second - glyph.first + 1, trace = traceLimit(columns.contrast);
    // A foot whose both ends the antialiasing leaves faint, under a stem
    // standing in from the left: a dollar's tail curls into that column.
    const auto faintEndedFoot = [&] {
        if (width < kPoundLeastPixels || width > kPoundMostEms * em ||
            inkedAt(img, columns, glyph.first, bottom - footRows, trace))
            return false;
        for (int y = bottom - footRows + 1; y <= bottom; ++y)
            if (inkedAt(img, columns, glyph.first, y, trace) && inkedAt(img, columns, glyph.second, y, trace) &&
                rowsInked(img, columns, glyph.first, glyph.second, y, y) >= kPoundFootShare)
                return true;
        return false;
    };
    if (!poundFoot(glyph, em, footAndCorner(img, columns, glyph.first, glyph.second)) && !faintEndedFoot() &&
        !footUnderSide(img, columns, glyph, true))
        return false;
    const int lowest = std::min(bottom - footRows, top + (height * 3 + 4) / 5 - 1);
    const int rightFirst = glyph.second - std::max(1, width / 4) + 1;
    // A crossbar standing at the middle (a serif pound at ratio 2) reaches
    // into the right quarter: the rows are read from under it.
    const int limit = inkLimit(columns.contrast);
    const auto crossbar = [&](int y) {
        const auto [from, run] = firstRun(img, columns, glyph, y, limit);
        return from <= glyph.first + width / 4 && run >= kEuroMostBar * width;
    };
    int from = top + height / 2;
    while (from < lowest && crossbar(from))
        ++from;
    return rowsInked(img, columns, rightFirst, glyph.second, from, lowest) == 0;
}

// A "¥": its arms reach both ends of its top row with blank between them,
// and it stands on its stem, its two bottom rows blank in their outer
// quarters. A dollar's top and bottom are its stem or its arcs, a euro's
// its arcs (the model reads "$" for a yen in Ming and Kai faces and at
// 9-11 px, and drops a serif one). With lowBar (a small yen, read "$" or
// dropped), its lower bar may stand in the row over its bottom: its bottom
// row alone is read then, the blank between its arms must hold no faint ink
// (a small dollar's top arc holds it between two darker ends) and it is
// narrower than it is tall (a dollar and a digit touching it are not).
bool yenShape(const QImage& img, const InkColumns& columns, std::pair<int, int> glyph, bool lowBar = false)
{
    if (glyph.first < 0 || glyph.second - glyph.first < 2)
        return false;
    const auto [top, bottom] = inkRows(columns, glyph.first, glyph.second);
    const int quarter = std::max(1, (glyph.second - glyph.first + 1) / 4), limit = inkLimit(columns.contrast);
    const int gapLimit = lowBar ? traceLimit(columns.contrast) : limit;
    int firstInk = -1, lastInk = -1, inTop = 0;
    for (int x = glyph.first; x <= glyph.second; ++x)
        if (inkedAt(img, columns, x, top, limit)) {
            firstInk = firstInk < 0 ? x : firstInk;
            lastInk = x;
        }
    for (int x = firstInk; firstInk >= 0 && x <= lastInk; ++x)
        inTop += inkedAt(img, columns, x, top, gapLimit) ? 1 : 0;
    const bool arms = firstInk >= 0 && firstInk < glyph.first + quarter && lastInk > glyph.second - quarter &&
                      inTop < lastInk - firstInk + 1;
    const int footFrom = lowBar ? bottom : bottom - 1;
    return arms && bottom - top >= 3 && (!lowBar || glyph.second - glyph.first < bottom - top) &&
           rowsInked(img, columns, glyph.first, glyph.first + quarter - 1, footFrom, bottom) == 0 &&
           rowsInked(img, columns, glyph.second - quarter + 1, glyph.second, footFrom, bottom) == 0;
}

// A yen's ink, its lower bar at its bottom or a row over it. The model
// drops a yen at times (a sans or serif one at 9-16 px, beside a bracket,
// a plus or a Chinese colon): one so shaped is put back, and made no pound
// or euro.
bool yenInk(const QImage& img, const InkColumns& columns, std::pair<int, int> glyph)
{
    return yenShape(img, columns, glyph) || yenShape(img, columns, glyph, true);
}

// Whether the glyph's bottom row holds one run of ink: a yen stands on its
// stem, where a won's "W" stands on two feet apart.
bool oneStemUnder(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const int bottom = inkRows(c, glyph.first, glyph.second).second, limit = inkLimit(c.contrast);
    const auto [from, run] = firstRun(img, c, glyph, bottom, limit);
    for (int x = from + run; x <= glyph.second; ++x)
        if (inkedAt(img, c, x, bottom, limit))
            return false;
    return run > 0;
}

// How many bars cross the glyph from its left end between a fifth and 70 %
// of its height: groups of rows inked from there in one unbroken run across
// kEuroBarShare of its width. A "€" has two, a "£" one crossbar there.
int crossingBars(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const auto [first, last] = glyph;
    const auto [top, bottom] = inkRows(c, first, last);
    const int width = last - first + 1, limit = inkLimit(c.contrast);
    const int barStart = first + std::max(1, (width + 2) / 5) - 1;
    int bars = 0;
    bool inBar = false;
    for (int y = top + (bottom - top + 1) / 5; y <= top + (bottom - top) * 7 / 10; ++y) {
        const auto [from, run] = firstRun(img, c, glyph, y, limit);
        const bool bar = from <= barStart && double(run) / width >= kEuroBarShare;
        bars += bar && !inBar ? 1 : 0;
        inBar = bar;
    }
    return bars;
}

// A "£" read "f" whose crossbar stands low, where an "f"'s stands at the
// x-height: on its foot from its left end to a pixel of its right (a
// serif pound's hook may reach past it). The corner above its stem may be
// inked and its amount whole ("£75" in a serif face). A "€" read "f" has
// two bars across it, or its round bottom leaves the first column blank.
bool lowBarredPound(const QImage& img, const InkColumns& columns, std::pair<int, int> glyph, double em)
{
    const int width = glyph.second - glyph.first + 1;
    if (glyph.first < 0 || width < kPoundLeastPixels || width > kPoundMostEms * em)
        return false;
    const FootAndCorner f = footAndCorner(img, columns, glyph.first, glyph.second);
    return f.foot >= kPoundFootShare && f.footFirst == glyph.first && f.footLast >= glyph.second - 1 &&
           crossbarHeight(img, columns, glyph) <= kPoundBarMostHeight && crossingBars(img, columns, glyph) < 2;
}

// A "£" whose crossbar reaches further left than its foot (a geometric or
// a narrow face at 12-16 px), which the foot tests above miss: from 6
// pixels wide, one of its two bottom rows inked from its first or second
// column across kEuroMostBar of its width, one bar across it, and its
// stem standing in from its left side above the foot, its first two
// columns blank in the third or fourth row from the bottom. There a "€"'s
// bowl turns down to its bottom. An "f" or an "E" with serifs stands so
// too: a glyph read as one must stand before a price.
bool poundOnStem(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const int first = glyph.first, last = glyph.second, width = last - first + 1;
    if (first < 0 || width < 6)
        return false;
    const std::pair<int, int> rows = inkRows(c, first, last);
    const int top = rows.first, bottom = rows.second;
    const int limit = inkLimit(c.contrast);
    const auto inked = [&](int x, int y) { return inkedAt(img, c, x, y, limit); };
    double foot = 0;
    for (int y = bottom - 1; y <= bottom; ++y) {
        const int from = inked(first, y) ? first : first + 1;
        int run = 0;
        while (from + run <= last && inked(from + run, y))
            ++run;
        foot = std::max(foot, double(run) / width);
    }
    const auto stemInside = [&](int y) { return y > top && !inked(first, y) && !inked(first + 1, y); };
    return foot >= kEuroMostBar && (stemInside(bottom - 3) || stemInside(bottom - 2)) &&
           crossingBars(img, c, glyph) < 2;
}

// Whether a glyph read "f" is under half as wide as it is tall: a serif
// "f" on a foot as wide as itself, its hook clear of the corner over its
// stem, has a pound's ink but not its width (a tall "f" at ratio 2
// measures its bar low, too).
bool narrowAsF(const InkColumns& columns, std::pair<int, int> glyph)
{
    return glyph.first >= 0 && 2 * (glyph.second - glyph.first + 1) < glyphHeight(columns, glyph);
}

// "£" is not in the recogniser's list either (its full-width form is, but
// the model never gives it to the narrow glyph): it writes "f" or "E" for
// it, or drops it while holding one of them.
void settlePoundSigns(CtcReading& reading, const QImage& img, const InkColumns& columns, double em)
{
    const QString pound(QChar(0x00A3));
    auto& pieces = reading.pieces;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto at = std::ptrdiff_t(i);
        const bool f = pieces[i].text == QLatin1String("f");
        if ((f || pieces[i].text == QLatin1String("E")) && beforeAmount(pieces, at - 1, at + 1) &&
            !codeAfter(pieces, i) && signAfterBracket(pieces, i)) {
            const std::pair<int, int> glyph = ownGlyph(reading, i, columns);
            if (f && narrowAsF(columns, glyph))
                continue;
            if (poundShape(img, columns, glyph, em, f && priceAfter(pieces, i)) ||
                (f && lowBarredPound(img, columns, glyph, em)) ||
                (priceFromOverSpace(pieces, i + 1) && poundOnStem(img, columns, glyph)))
                pieces[i].text = pound;
        }
    }
    if (!ruleOn(DecodingRule::HeldBack))
        return;
    for (const HeldBack& h : reading.heldBack) {
        if (h.text != QLatin1String("f") && h.text != QLatin1String("E") && h.text != QString(QChar(0x2208)))
            continue;
        const std::pair<int, int> glyph = heldGlyph(reading, h, columns);
        if (pieceInColumns(reading, columns, glyph) || (h.text == QLatin1String("f") && narrowAsF(columns, glyph)))
            continue;
        const std::ptrdiff_t next = pieceAfter(reading, h.step);
        if (beforeAmount(pieces, next - 1, next) &&
            (poundShape(img, columns, glyph, em) ||
             (priceFromOverSpace(pieces, size_t(next)) && poundOnStem(img, columns, glyph))))
            pieces.insert(pieces.begin() + next, CtcPiece{pound, h.step});
    }
}

// Whether the glyph's ink stands from the top to the bottom of the digit
// after it, a pixel off at most: a sign as tall as its amount.
bool levelWithDigit(const InkColumns& c, std::pair<int, int> glyph, std::pair<int, int> digit)
{
    const auto [top, bottom] = inkRows(c, glyph.first, glyph.second);
    const auto [digitTop, digitBottom] = inkRows(c, digit.first, digit.second);
    return std::abs(top - digitTop) <= 1 && std::abs(bottom - digitBottom) <= 1;
}

// Whether a small glyph has faint ink under its bottom row, in its first
// column and another: a Kai pound's foot at 10 px (the glyph 5 by 6
// pixels, its crossbar and foot blurred into a "C"'s arcs) spreads there,
// under the digits' baseline. A euro's round bottom ends in its own rows,
// or spreads under its middle only.
bool smallFootUnder(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const auto [top, bottom] = inkRows(c, glyph.first, glyph.second);
    if (bottom - top + 1 > 7 || bottom + 1 >= img.height())
        return false;
    const int limit = traceLimit(c.contrast);
    int traced = 0;
    for (int x = glyph.first; x <= glyph.second; ++x)
        traced += inkedAt(img, c, x, bottom + 1, limit) ? 1 : 0;
    return traced >= 2 && inkedAt(img, c, glyph.first, bottom + 1, limit);
}

// A glyph as tall as the digit after it and shaped as a "C" is: arcs
// across its top and its bottom (a "¥", a "₩" or a "¢" stands on a stem
// or points there; the arcs are read over an eighth of its height, to the
// nearest row, as an antialiased top row may hold little ink) and its
// right side open at half its height (an "O", a "0", a "©" is closed
// there; a euro's long bars may reach into its right quarter, but not its
// last sixth). Those are the rows two fifths of its height in from its top
// and its bottom, rounded inwards, the middle one at least: a serif
// euro's top terminal reaches down to about there. A bracket the model
// left unread is as round, but narrower than two fifths of its height.
bool euroOutline(const QImage& img, const InkColumns& c, std::pair<int, int> glyph, std::pair<int, int> digit)
{
    const auto [first, last] = glyph;
    const auto [top, bottom] = inkRows(c, first, last);
    const int height = bottom - top + 1, width = last - first + 1;
    if (width < 4 || height < 6 || width * 5 < height * 2 || !levelWithDigit(c, glyph, digit) ||
        smallFootUnder(img, c, glyph))
        return false;
    const int band = std::max(1, (height + 4) / 8);
    const int rightFirst = last - std::max(0, width / 6 - 1);
    const int middle = std::min((height * 2 + 4) / 5, (height - 1) / 2);
    return rowsInked(img, c, first, last, top, top + band - 1) >= kEuroArcShare &&
           rowsInked(img, c, first, last, bottom - band + 1, bottom) >= kEuroArcShare &&
           rowsInked(img, c, rightFirst, last, top + middle, bottom - middle) == 0;
}

// Glyphs the model neither read nor held anything for, alone before an
// amount ("€ 3.499,00", "£18,204.75"), whose ink has the sign's shape
// (shape of the glyph and of the amount's first digit): the sign is put
// there.
void restoreUnreadSigns(CtcReading& reading, const InkColumns& columns, QChar sign, const auto& shape)
{
    const double perStep = double(columns.ink.size()) / reading.steps;
    const int w = int(columns.ink.size());
    for (int x = 0; x < w;) {
        if (!columns.ink[size_t(x)]) {
            ++x;
            continue;
        }
        const int first = x;
        while (x < w && columns.ink[size_t(x)])
            ++x;
        std::pair<int, int> glyph{first, x - 1};
        if (pieceInColumns(reading, columns, glyph))
            continue;
        auto& pieces = reading.pieces;
        const auto at = std::find_if(pieces.begin(), pieces.end(),
                                     [&](const CtcPiece& p) { return (p.step + 0.5) * perStep > glyph.second; });
        const std::ptrdiff_t next = at - pieces.begin();
        glyph = unreadGlyph(reading, glyph, next, columns);
        const std::ptrdiff_t digitAt = next < std::ptrdiff_t(pieces.size()) && pieces[size_t(next)].text.trimmed().isEmpty()
                                           ? next + 1
                                           : next;
        if (!beforeAmount(pieces, next - 1, next) || digitAt >= std::ptrdiff_t(pieces.size()))
            continue;
        const std::pair<int, int> digit = glyphInk(reading, pieces[size_t(digitAt)].step, columns);
        if (digit.first < 0 || digit.first <= glyph.second || !shape(glyph, digit))
            continue;
        pieces.insert(at, CtcPiece{QString(sign), int(glyph.second / perStep)});
    }
}

// A glyph as tall as the digit after it standing on a bar (footed), with
// an arc across its top and a crossbar reaching its left quarter about
// its middle, one only: a "£". A "2" is as tall, arched and footed, but its
// left quarter is blank there; an "E", an "L" or a "Z" the model reads; a
// "€" whose round bottom looks like a bar has two bars.
bool poundOutline(const QImage& img, const InkColumns& c, std::pair<int, int> glyph, std::pair<int, int> digit,
                  double em)
{
    const auto [first, last] = glyph;
    const auto [top, bottom] = inkRows(c, first, last);
    const int height = bottom - top + 1, width = last - first + 1;
    if (width < kPoundLeastPixels || width > kPoundMostEms * em || height < 6 || !levelWithDigit(c, glyph, digit) ||
        !mayStandOnBar(img, c, glyph) || yenInk(img, c, glyph) || squareBracket(img, c, glyph))
        return false;
    const int band = std::max(1, height / 8);
    const int leftLast = first + std::max(0, width / 4 - 1);
    return rowsInked(img, c, first, last, top, top + band - 1) >= kEuroArcShare &&
           rowsInked(img, c, first, leftLast, top + height * 2 / 5, bottom - height / 4) > 0 &&
           crossingBars(img, c, glyph) < 2;
}

// The longest run of ink from the glyph's left end in its middle rows (a
// fifth of its height from its top and bottom left out), in its widths: a
// "€"'s bars cross its bowl's side there, a "C" has only its side.
double leftBarShare(const QImage& img, const InkColumns& c, std::pair<int, int> glyph)
{
    const auto [top, bottom] = inkRows(c, glyph.first, glyph.second);
    const int limit = inkLimit(c.contrast);
    const int width = glyph.second - glyph.first + 1;
    const int leftThird = glyph.first + width / 3;
    int longest = 0;
    for (int y = top + (bottom - top) / 5; y <= bottom - (bottom - top) / 5; ++y) {
        int x = glyph.first;
        while (x <= leftThird && !inkedAt(img, c, x, y, limit))
            ++x;
        int run = 0;
        while (x <= leftThird && x + run <= glyph.second && inkedAt(img, c, x + run, y, limit))
            ++run;
        longest = std::max(longest, run);
    }
    return double(longest) / width;
}

// "€" is not in the recogniser's list; it writes "E" for it, or drops it
// while holding "E" or "∈". A glyph so read whose left corners are round is
// the euro sign.
void settleEuroSigns(CtcReading& reading, const QImage& img, const InkColumns& columns)
{
    const QString euro(QChar(0x20AC));
    // Round on the left and no bar under it: a "£" the pound's rule could
    // not tell (its left side is round too) is no euro, nor a "¥".
    const auto isEuro = [&](const std::pair<int, int>& g) {
        return g.first >= 0 && g.second >= g.first + 2 && !squareLeftCorners(img, columns, g.first, g.second) &&
               !mayStandOnBar(img, columns, g) && !poundOnStem(img, columns, g) && !yenInk(img, columns, g);
    };
    auto& pieces = reading.pieces;
    // An "E" in a word ("SAVE", "$HOME") is a letter whatever its corners
    // look like at a small size or with serifs.
    const auto letterAt = [&](std::ptrdiff_t j) {
        return j >= 0 && j < std::ptrdiff_t(pieces.size()) && !pieces[size_t(j)].text.isEmpty() &&
               pieces[size_t(j)].text.front().isLetter();
    };
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].text == QLatin1String("E") && !letterAt(std::ptrdiff_t(i) - 1) &&
            !letterAt(std::ptrdiff_t(i) + 1) && !codeAfter(pieces, i) && isEuro(ownGlyph(reading, i, columns)))
            pieces[i].text = euro;
    // It reads a "C" for one before a price, too, where the euro's bars
    // cross the glyph's side; so does a small Kai pound's crossbar, but its
    // foot steps down from its left end, or its faint ink spreads under it.
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto at = std::ptrdiff_t(i);
        if (pieces[i].text == QLatin1String("C") && beforeAmount(pieces, at - 1, at + 1) && priceAfter(pieces, i)) {
            const std::pair<int, int> glyph = ownGlyph(reading, i, columns);
            if (glyph.first >= 0 && !footed(img, columns, glyph) && leftBarShare(img, columns, glyph) >= kEuroBarShare &&
                !footStepsDownFromEnd(img, columns, glyph) && !smallFootUnder(img, columns, glyph))
                pieces[i].text = euro;
        }
    }
    for (const HeldBack& h : reading.heldBack) {
        if (!ruleOn(DecodingRule::HeldBack))
            break;
        if (h.text != QLatin1String("E") && h.text != QString(QChar(0x2208)))
            continue;
        const std::pair<int, int> glyph = heldGlyph(reading, h, columns);
        if (!isEuro(glyph) || footDipsAtBothEnds(img, columns, glyph) || pieceInColumns(reading, columns, glyph))
            continue;
        reading.pieces.insert(reading.pieces.begin() + pieceAfter(reading, h.step), CtcPiece{euro, h.step});
    }
    restoreUnreadSigns(reading, columns, QChar(0x20AC), [&](std::pair<int, int> glyph, std::pair<int, int> digit) {
        return isEuro(glyph) && euroOutline(img, columns, glyph, digit);
    });
}

// The sign the model held second for a "$", when it held a yen or what it
// writes for a pound ("f", "E", "F") at a twentieth at least: for a dollar
// it holds the full-width "＄", an "S" or a "5" second, and a yen or a
// pound's letters at a trace only. A yen or a pound the ink is too small
// or too cut to tell ("¥22" in Arimo 9 px, its arms standing in the
// digit's columns) is held so.
QChar signHeldSecond(const CtcPiece& p)
{
    const auto heldSecond = [&p](const auto& accept) { return runnerUpIs(p, accept, kHeldBackProbability); };
    if (heldSecond(piece_text::yenLike))
        return QChar(0x00A5);
    if (heldSecond([](QChar o) { return piece_text::poundLetter(o) || o == QChar(0xFFE1); }))
        return QChar(0x00A3);
    return {};
}

// The model reads "$" for a "£" or a "¥" at times; the ink tells them
// (what it held second is weighed last, by settleHeldSigns).
void settleDollarReadings(CtcReading& reading, const QImage& img, const InkColumns& columns, double em)
{
    auto& pieces = reading.pieces;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto at = std::ptrdiff_t(i);
        if (pieces[i].text != QLatin1String("$") || !beforeAmount(pieces, at - 1, at + 1))
            continue;
        // A small dollar may stand as on a foot, its bottom arc run on by
        // the digit after it ("$8.218,96" in Go 11 px): its stems tell it.
        const std::pair<int, int> glyph = ownGlyph(reading, i, columns);
        if (!stemNoPoundHas(img, columns, glyph) && poundReadDollar(img, columns, glyph, em))
            pieces[i].text = QString(QChar(0x00A3));
        else if (yenShape(img, columns, glyph, true))
            pieces[i].text = QString(QChar(0x00A5));
    }
}

} // namespace

void settleHeldSigns(CtcReading& reading)
{
    if (!ruleOn(DecodingRule::Shapes))
        return;
    auto& pieces = reading.pieces;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto at = std::ptrdiff_t(i);
        if (pieces[i].text != QLatin1String("$") || !beforeAmount(pieces, at - 1, at + 1))
            continue;
        if (const QChar held = signHeldSecond(pieces[i]); !held.isNull())
            pieces[i].text = QString(held);
    }
}

void settleCurrencySigns(CtcReading& reading, const QImage& img, const InkColumns& columns, double em)
{
    settleDollarReadings(reading, img, columns, em);
    // The yen first: no pound or euro is put where one stands.
    restoreUnreadSigns(reading, columns, QChar(0x00A5), [&](std::pair<int, int> glyph, std::pair<int, int> digit) {
        return levelWithDigit(columns, glyph, digit) && yenInk(img, columns, glyph) &&
               oneStemUnder(img, columns, glyph);
    });
    settlePoundSigns(reading, img, columns, em);
    settleEuroSigns(reading, img, columns);
    restoreUnreadSigns(reading, columns, QChar(0x00A3), [&](std::pair<int, int> glyph, std::pair<int, int> digit) {
        return poundOutline(img, columns, glyph, digit, em);
    });
}

} // namespace kv
