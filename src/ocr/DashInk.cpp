#include "ocr/DashInk.h"

#include "ocr/DecodingRules.h"
#include "ocr/GlyphParts.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace kv {
namespace {

// A hyphen, an en dash or an em dash (the model reads the last itself).
bool isDash(const QString& text)
{
    return text == QLatin1String("-") || text == QString(QChar(0x2013)) || text == QString(QChar(0x2014));
}

bool isDigitPiece(const std::vector<CtcPiece>& pieces, std::ptrdiff_t j)
{
    return j >= 0 && j < std::ptrdiff_t(pieces.size()) && pieces[size_t(j)].text.size() == 1 &&
           pieces[size_t(j)].text.front().isDigit();
}

bool blankPiece(const std::vector<CtcPiece>& pieces, std::ptrdiff_t j)
{
    return j >= 0 && j < std::ptrdiff_t(pieces.size()) && pieces[size_t(j)].text.trimmed().isEmpty();
}

enum class DashPlace { None, Spaced, Range };

// The line's monospace cell, measured once a line and only when a dash
// asks for it (the grid search is the costly part of the dash rules).
class LineCell {
public:
    explicit LineCell(const InkColumns& columns) : columns_(columns) {}
    double pitch()
    {
        if (!pitch_)
            pitch_ = cellGrid(columns_).pitch;
        return *pitch_;
    }

private:
    const InkColumns& columns_;
    std::optional<double> pitch_;
};

// The number the digit pieces [first, last] write; -1 past nine digits.
qint64 numberOf(const std::vector<CtcPiece>& pieces, std::pair<std::ptrdiff_t, std::ptrdiff_t> span)
{
    if (span.second - span.first >= 9)
        return -1;
    qint64 n = 0;
    for (std::ptrdiff_t j = span.first; j <= span.second; ++j)
        n = n * 10 + pieces[size_t(j)].text.front().digitValue();
    return n;
}

// A range leads up from its first number to its second ("3–12",
// "1990–2017"), or gives a year's last two digits ("2019–20"). A number
// with a shorter one after it is an id with its suffix ("20210722-4",
// "35414-24").
bool runsUpward(const std::vector<CtcPiece>& pieces, std::pair<std::ptrdiff_t, std::ptrdiff_t> from,
                std::pair<std::ptrdiff_t, std::ptrdiff_t> to)
{
    const qint64 a = numberOf(pieces, from), b = numberOf(pieces, to);
    if (a < 0 || b < 0)
        return false;
    const bool yearAbbreviated = from.second - from.first == 3 && to.second - to.first == 1 && b > a % 100;
    return b > a || yearAbbreviated;
}

// Where an en dash is written: between spaces ("4 – The", read or left
// blank by the model) or alone between two numbers that run upward
// ("3–12"). A hyphen's places are against a letter ("-rn", "well-known"),
// in a run of dashes ("--help"), in a chain of numbers (a date's
// "2024-06-15") and after a number it does not lead up from (a build's
// "20210722-4"). Only where the place is an en dash's does its ink decide
// (enDashInk): many faces draw a hyphen as wide.
DashPlace dashPlace(const CtcReading& reading, size_t i, const InkColumns& columns, LineCell& cell, double em)
{
    const std::vector<CtcPiece>& pieces = reading.pieces;
    const auto at = std::ptrdiff_t(i);
    if (at == 0)
        return DashPlace::None; // a list's bullet or an option ("- key: 1")
    if (blankPiece(pieces, at - 1) && blankPiece(pieces, at + 1))
        return DashPlace::Spaced;
    // An option after a word gap ("ssh -i"): the letter's own side bearing
    // leaves a blank beside the dash in a monospace font.
    if (blankPiece(pieces, at - 1) && at + 1 < std::ptrdiff_t(pieces.size()) &&
        pieces[size_t(at + 1)].text.front().isLetterOrNumber())
        return DashPlace::None;
    // Spaces the model left out: blank on both sides of the dash's ink. Not
    // against a digit: a monospace cell leaves as much blank around the
    // hyphen of a version, a UUID or a port ("90-1", "7d91-592c", "1-2:").
    const auto alnumAt = [&](std::ptrdiff_t j) {
        return j >= 0 && j < std::ptrdiff_t(pieces.size()) && !pieces[size_t(j)].text.isEmpty() &&
               pieces[size_t(j)].text.front().isLetterOrNumber();
    };
    const bool besideDigit = (isDigitPiece(pieces, at - 1) && alnumAt(at + 1)) ||
                             (isDigitPiece(pieces, at + 1) && alnumAt(at - 1));
    // A run of dashes is an option's ("--since"); and on a monospace grid
    // every hyphen has blanks beside it (a UUID's "c5ac-fd8a"): the spaces
    // there are a whole empty cell, which the gap spaces have put in.
    const bool inRun = (at > 0 && isDash(pieces[size_t(at - 1)].text)) ||
                       (at + 1 < std::ptrdiff_t(pieces.size()) && isDash(pieces[size_t(at + 1)].text));
    if (!besideDigit && !inRun && cell.pitch() <= 0 &&
        dashBlankSides(reading, pieces[i].step, columns) >= kDashSpaceEms * em)
        return DashPlace::Spaced;
    if (!isDigitPiece(pieces, at - 1) || !isDigitPiece(pieces, at + 1))
        return DashPlace::None;
    // The numbers on both sides, and what stands beyond them: a range is two
    // whole numbers ("3–12", "pages 3–12,"); a date, a version, a UUID or a
    // port ("usb 1-2:") chains them with other signs or letters.
    std::ptrdiff_t left = at - 1, right = at + 1;
    while (isDigitPiece(pieces, left - 1))
        --left;
    while (isDigitPiece(pieces, right + 1))
        ++right;
    const auto ends = [&](std::ptrdiff_t j) {
        return j < 0 || j >= std::ptrdiff_t(pieces.size()) || blankPiece(pieces, j) ||
               QStringLiteral(",;()").contains(pieces[size_t(j)].text);
    };
    // A number of a range has no leading zero: "2019-0412" is a date whose
    // other hyphen the model dropped.
    const auto leadingZero = [&](std::ptrdiff_t first, std::ptrdiff_t last) {
        return last > first && pieces[size_t(first)].text == QLatin1String("0");
    };
    const bool range = ends(left - 1) && ends(right + 1) && !leadingZero(left, at - 1) &&
                       !leadingZero(at + 1, right) && runsUpward(pieces, {left, at - 1}, {at + 1, right});
    return range ? DashPlace::Range : DashPlace::None;
}

// The median ink width of the line's digits, a "1" left out: about what an
// en dash spans in most faces; 0 when the line has none.
double digitInkWidth(const CtcReading& reading, const InkColumns& columns)
{
    std::vector<int> widths;
    for (size_t j = 0; j < reading.pieces.size(); ++j) {
        if (!isDigitPiece(reading.pieces, std::ptrdiff_t(j)) || reading.pieces[j].text == QLatin1String("1"))
            continue;
        if (const auto [first, last] = ownGlyph(reading, j, columns); first >= 0)
            widths.push_back(last - first + 1);
    }
    if (widths.empty())
        return 0;
    std::nth_element(widths.begin(), widths.begin() + std::ptrdiff_t(widths.size() / 2), widths.end());
    return widths[widths.size() / 2];
}

// Whether the dash's ink is an en dash's for its place. On a monospace
// grid it must reach across the cell: many monospace faces draw a hyphen,
// and a minus between spaces ("qty - 1"), as wide as their en dash. A line
// of digits alone keeps to a grid in any face (figures are one width), so
// only a line with letters on one tells a monospace face. Between numbers
// elsewhere a hyphen stands where an en dash would and many faces draw it
// nearly as wide: there it must be about as wide as the line's digits, in
// a line large enough to tell.
bool enDashInk(DashPlace place, double width, const CtcReading& reading, const InkColumns& columns, LineCell& cell,
               double em)
{
    if (width < kEnDashEms * em)
        return false;
    const bool letters = std::any_of(reading.pieces.begin(), reading.pieces.end(),
                                     [](const CtcPiece& p) { return !p.text.isEmpty() && p.text.front().isLetter(); });
    if (letters && cell.pitch() > 0)
        return width >= kEnDashCells * cell.pitch();
    if (place != DashPlace::Range)
        return true;
    // A glyph's columns count its faint edge whole; the dash's width weighs it.
    const double digits = digitInkWidth(reading, columns) - 1;
    return em >= kRangeDashLeastEm && digits > 0 && width >= kEnDashDigits * digits;
}

// A held-back dash not already written at or beside its step, or on its
// ink (an em dash the model read spans several steps).
bool droppedDash(const CtcReading& reading, const HeldBack& h, const InkColumns& columns)
{
    if (h.text != QLatin1String("-"))
        return false;
    const std::pair<int, int> ink = glyphInk(reading, h.step, columns);
    return std::none_of(reading.pieces.begin(), reading.pieces.end(), [&](const CtcPiece& p) {
        return isDash(p.text) &&
               (std::abs(p.step - h.step) <= 2 || (ink.first >= 0 && glyphInk(reading, p.step, columns) == ink));
    });
}

void restoreDroppedDashes(CtcReading& reading, const QImage& crop, const InkColumns& columns, double em)
{
    for (const HeldBack& h : reading.heldBack) {
        if (!droppedDash(reading, h, columns))
            continue;
        const double width = dashInkWidth(crop, reading, h.step, columns);
        if (width < kDashLeastEms * em)
            continue;
        const auto at = std::find_if(reading.pieces.begin(), reading.pieces.end(),
                                     [&](const CtcPiece& p) { return p.step > h.step; });
        reading.pieces.insert(at, CtcPiece{QStringLiteral("-"), h.step});
    }
}

} // namespace

void settleDashes(CtcReading& reading, const QImage& crop, const InkColumns& columns, double em)
{
    if (ruleOn(DecodingRule::HeldBack))
        restoreDroppedDashes(reading, crop, columns, em);
    if (!ruleOn(DecodingRule::DashWidth))
        return;
    LineCell cell(columns);
    for (size_t i = 0; i < reading.pieces.size(); ++i) {
        if (reading.pieces[i].text != QLatin1String("-"))
            continue;
        const DashPlace place = dashPlace(reading, i, columns, cell, em);
        if (place != DashPlace::None &&
            enDashInk(place, dashInkWidth(crop, reading, reading.pieces[i].step, columns), reading, columns, cell, em))
            reading.pieces[i].text = QString(QChar(0x2013));
    }
}

} // namespace kv
