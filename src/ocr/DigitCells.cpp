/*
 * Measures how a line's digits are spaced, from the ink columns of the glyphs its pieces were read
 * from. Neighbouring digit pairs give centre-to-centre steps, whose median is the line's pitch.
 * For a "1", the blank beside its ink is derived from the median width of the other digits, or
 * from its own height when there are none. Nothing is kept between calls, and zero means no usable
 * measurement.
 */
#include "ocr/DigitCells.h"

#include "ocr/InkShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {
namespace {

bool digitPiece(const CtcPiece& piece)
{
    return piece.text.size() == 1 && piece.text.front().unicode() < 0x80 && piece.text.front().isDigit();
}

// The rows [top, bottom] the ink of columns [first, last] spans.
std::pair<int, int> digitRows(const InkColumns& columns, int first, int last)
{
    int top = std::numeric_limits<int>::max(), bottom = -1;
    for (int x = std::max(first, 0); x <= last && x < int(columns.ink.size()); ++x) {
        if (!columns.ink[size_t(x)])
            continue;
        top = std::min(top, columns.top[size_t(x)]);
        bottom = std::max(bottom, columns.bottom[size_t(x)]);
    }
    return {top, bottom};
}

// The usual ink width of the line's digits but its ones (the median); 0
// where it has none.
double usualDigitWidth(const CtcReading& reading, const InkColumns& columns)
{
    std::vector<int> widths;
    for (const CtcPiece& piece : reading.pieces)
        if (digitPiece(piece) && piece.text.front() != QLatin1Char('1'))
            if (const auto [first, last] = glyphInk(reading, piece.step, columns); first >= 0)
                widths.push_back(last - first + 1);
    if (widths.empty())
        return 0;
    std::nth_element(widths.begin(), widths.begin() + std::ptrdiff_t(widths.size() / 2), widths.end());
    return widths[widths.size() / 2];
}

} // namespace

bool bothDigits(const std::vector<CtcPiece>& pieces, size_t i)
{
    // Needs 1 <= i < pieces.size(), since i - 1 would wrap at 0.
    return digitPiece(pieces[i - 1]) && digitPiece(pieces[i]);
}

double digitStep(const CtcReading& reading, const InkColumns& columns, size_t i)
{
    const auto [a, b] = glyphInk(reading, reading.pieces[i - 1].step, columns);
    const auto [c, d] = glyphInk(reading, reading.pieces[i].step, columns);
    // Requiring c > b rejects a missing glyph and two pieces that share one run of ink. Ink at
    // 10-17 and 20-27 gives (47 - 27) / 2 = 10.
    return a >= 0 && c > b ? (c + d - a - b) / 2.0 : 0;
}

double digitPitch(const CtcReading& reading, const InkColumns& columns)
{
    std::vector<double> steps;
    for (size_t i = 1; i < reading.pieces.size(); ++i)
        if (bothDigits(reading.pieces, i))
            if (const double step = digitStep(reading, columns, i); step > 0)
                steps.push_back(step);
    if (steps.size() < 3)
        return 0;
    // With an even count this picks the upper middle value: the third smallest of four.
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
    return steps[steps.size() / 2];
}

int narrowOneBlank(const CtcReading& reading, const InkColumns& columns, size_t i)
{
    if (reading.pieces[i].text != QStringLiteral("1") || columns.top.size() != columns.ink.size())
        return 0;
    const auto [first, last] = glyphInk(reading, reading.pieces[i].step, columns);
    if (first < 0)
        return 0;
    const auto [top, bottom] = digitRows(columns, first, last);
    const double usual = usualDigitWidth(reading, columns);
    const double width = usual > 0 ? usual : kDigitWidthPerHeight * (bottom - top + 1);
    // Usual width 10 and ink 3 wide give 3.5, rounded up to 4; the tiny subtraction stops
    // floating-point noise from pushing a whole number up by one.
    return int(std::ceil(std::max(0.0, (width - (last - first + 1)) / 2) - 1e-9));
}

} // namespace kv
