#include "ocr/GlyphParts.h"

#include "ocr/PieceText.h"

#include <algorithm>

#include <QImage>
#include <QString>

namespace kv {
namespace {

// The column between columns from and to (exclusive) whose ink stands
// lowest; the first such column where `last` is false, the last where it is
// true. -1 where there is none.
int lowestColumn(const InkColumns& columns, int from, int to, bool last)
{
    int cut = -1, lowest = 0;
    for (int x = from + 1; x < to; ++x) {
        const int height = columns.bottom[size_t(x)] - columns.top[size_t(x)] + 1;
        if (cut < 0 || height < lowest || (last && height == lowest)) {
            cut = x;
            lowest = height;
        }
    }
    return cut;
}

// A bracket read before a sign whose ink touches it ("(£5.00" in a
// condensed face) reaches under the amount's baseline, as no currency sign
// does: the glyph starts after its last column that does so, in the
// glyph's left half. `before` and `next` are the pieces about the sign.
std::pair<int, int> withoutBracket(const CtcReading& reading, std::pair<int, int> glyph, std::ptrdiff_t before,
                                   std::ptrdiff_t next, const InkColumns& columns)
{
    const auto& pieces = reading.pieces;
    const auto size = std::ptrdiff_t(pieces.size());
    const QString bracket = before >= 0 ? pieces[size_t(before)].text : QString();
    if (glyph.first < 0 || next >= size || bracket.size() != 1 || !QStringLiteral("([{（［").contains(bracket))
        return glyph;
    const std::ptrdiff_t digitAt = pieces[size_t(next)].text.trimmed().isEmpty() ? next + 1 : next;
    if (digitAt >= size || pieces[size_t(digitAt)].text.isEmpty() || !pieces[size_t(digitAt)].text.front().isDigit())
        return glyph;
    // The sign stands on the baseline with its right half too.
    const int middle = (glyph.first + glyph.second) / 2;
    int baseline = -1;
    for (int x = middle; x <= glyph.second; ++x)
        baseline = std::max(baseline, columns.bottom[size_t(x)]);
    // A foot's end may dip a row under it in a tall glyph, antialiased.
    const auto [top, bottom] = inkRows(columns, glyph.first, glyph.second);
    const int slack = (bottom - top + 1) / 20;
    int last = -1;
    for (int x = glyph.first; x < middle; ++x)
        if (columns.bottom[size_t(x)] > baseline + slack)
            last = x;
    if (last >= 0 && glyph.second - last >= 3)
        glyph.first = last + 1;
    return glyph;
}

// A minus read before a sign whose ink touches it ("-£94" in Nimbus Sans
// 16 px, its bar run into the pound's crossbar) makes the sign look barred
// from its left end, as a euro is: the glyph starts after the minus's
// columns, each a thin run of ink clear of the glyph's top quarter and its
// bottom row (where a pound's foot starts). Two such columns at least: a
// small euro's bars reach out one column left of its side, touching in it.
// A sign narrower than 4 columns is left whole (its shape tells nothing).
// `before` is the piece before.
std::pair<int, int> withoutMinus(const CtcReading& reading, std::pair<int, int> glyph, std::ptrdiff_t before,
                                 const InkColumns& columns)
{
    const bool minus = before >= 0 && before < std::ptrdiff_t(reading.pieces.size()) &&
                       reading.pieces[size_t(before)].text == QLatin1String("-");
    if (glyph.first < 0 || !minus)
        return glyph;
    const auto [top, bottom] = inkRows(columns, glyph.first, glyph.second);
    const int height = bottom - top + 1, thin = std::max(2, height / 6);
    int x = glyph.first;
    while (x <= glyph.second && columns.ink[size_t(x)] &&
           columns.bottom[size_t(x)] - columns.top[size_t(x)] < thin &&
           columns.top[size_t(x)] > top + height / 4 && columns.bottom[size_t(x)] < bottom)
        ++x;
    if (x > glyph.first + 1 && glyph.second - x >= 3)
        glyph.first = x;
    return glyph;
}

} // namespace

// Parted at the column between the places whose ink stands lowest.
std::pair<int, int> ownGlyph(const CtcReading& reading, size_t i, const InkColumns& columns)
{
    std::pair<int, int> glyph = glyphInk(reading, reading.pieces[i].step, columns);
    if (glyph.first < 0)
        return glyph;
    const double perStep = double(columns.ink.size()) / std::max(reading.steps, 1);
    const auto place = [&](size_t j) { return int((reading.pieces[j].step + 0.5) * perStep); };
    const int here = place(i);
    if (i + 1 < reading.pieces.size()) {
        const int next = place(i + 1);
        if (next <= glyph.second && next > here + 1)
            if (const int cut = lowestColumn(columns, std::max(here, glyph.first), next, false); cut >= 0)
                glyph.second = cut - 1;
    }
    // The model's space may sit on the glyph's own ink; a space is no glyph.
    if (i > 0 && !reading.pieces[i - 1].text.trimmed().isEmpty()) {
        const int before = place(i - 1);
        if (before >= glyph.first && before < here - 1)
            if (const int cut = lowestColumn(columns, before, std::min(here, glyph.second), true); cut >= 0)
                glyph.first = cut + 1; // at most glyph.second: the glyph keeps a column
    }
    glyph = withoutMinus(reading, glyph, std::ptrdiff_t(i) - 1, columns);
    return withoutBracket(reading, glyph, std::ptrdiff_t(i) - 1, std::ptrdiff_t(i) + 1, columns);
}

std::ptrdiff_t pieceAfter(const CtcReading& reading, int step)
{
    const auto& pieces = reading.pieces;
    return std::find_if(pieces.begin(), pieces.end(), [&](const CtcPiece& p) { return p.step > step; }) - pieces.begin();
}

std::pair<int, int> heldGlyph(const CtcReading& reading, const HeldBack& h, const InkColumns& columns)
{
    const std::ptrdiff_t at = pieceAfter(reading, h.step);
    return withoutBracket(reading, withoutMinus(reading, glyphInk(reading, h.step, columns), at - 1, columns), at - 1,
                          at, columns);
}

std::pair<int, int> unreadGlyph(const CtcReading& reading, std::pair<int, int> glyph, std::ptrdiff_t next,
                                const InkColumns& columns)
{
    return withoutMinus(reading, glyph, next - 1, columns);
}

int middleCrossings(const QImage& crop, const InkColumns& columns, std::pair<int, int> glyph)
{
    const int width = glyph.second - glyph.first + 1;
    if (glyph.first < 0 || width < 3 || crop.isNull())
        return 0;
    const int limit = inkLimit(columns.contrast);
    int most = 0;
    for (int x = glyph.first + width / 3; x <= glyph.second - width / 3 && x < crop.width(); ++x) {
        int runs = 0;
        bool inInk = false;
        for (int y = 0; y < crop.height(); ++y) {
            const bool ink = std::abs(qGray(crop.pixel(x, y)) - columns.background) >= limit;
            runs += ink && !inInk;
            inInk = ink;
        }
        most = std::max(most, runs);
    }
    return most;
}

bool unmarkedAmongMarked(const CtcReading& reading, const InkColumns& columns, const QImage& crop, size_t i,
                         std::pair<size_t, size_t> word)
{
    const auto crossings = [&](size_t j) {
        return middleCrossings(crop, columns, glyphInk(reading, reading.pieces[j].step, columns));
    };
    const auto [first, last] = word;
    // "0F" is a byte as much as "OF" a word.
    bool hexByte = last == first + 1;
    for (size_t j = first; j <= last; ++j)
        hexByte = hexByte && (j == i || QStringLiteral("ABCDEF").contains(piece_text::single(reading.pieces, j)));
    if (hexByte)
        return false;
    int marked = 0;
    for (size_t j = 0; j < reading.pieces.size(); ++j) {
        if ((j >= first && j <= last) || piece_text::single(reading.pieces, j) != QLatin1Char('0'))
            continue;
        if (crossings(j) < 3)
            return false;
        ++marked;
    }
    return marked > 0 && crossings(i) == 2;
}

} // namespace kv
