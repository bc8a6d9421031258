#include "ocr/WideForms.h"

#include "ocr/DecodingRules.h"
#include "ocr/InkShapes.h"
#include "ocr/PieceText.h"

#include "core/Cjk.h"

#include <algorithm>

namespace kv {
namespace {

using namespace piece_text;

// A full-width opening bracket before, or closing one after, an ASCII
// letter or digit.
bool wideBracketAroundAscii(const std::vector<CtcPiece>& pieces, size_t i, QChar c)
{
    if (QStringLiteral("（［｛").contains(c))
        return isAsciiAlnum(single(pieces, i + 1));
    if (QStringLiteral("）］｝").contains(c))
        return i > 0 && isAsciiAlnum(single(pieces, i - 1));
    return false;
}

// The ASCII (or Latin-1) form of a full-width sign, or none.
QChar narrowForm(QChar c)
{
    const ushort u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E && !c.isLetterOrNumber())
        return QChar(u - 0xFEE0);
    if (u == 0xFFE5)
        return QChar(0x00A5); // yen
    if (u == 0xFFE1)
        return QChar(0x00A3); // pound
    if (u == 0x4E28)
        return QChar('|'); // the vertical stroke "丨", a bar read among Latin text
    return {};
}

// The nearest character before (dir -1) or after (dir 1) piece i that is
// not a space; null at the line's end.
QChar neighbour(const std::vector<CtcPiece>& pieces, size_t i, int dir)
{
    for (auto j = std::ptrdiff_t(i) + dir; j >= 0 && j < std::ptrdiff_t(pieces.size()); j += dir) {
        const QString t = pieces[size_t(j)].text.trimmed();
        if (!t.isEmpty())
            return dir < 0 ? t.back() : t.front();
    }
    return {};
}

const QString& openingBrackets()
{
    static const QString open = QStringLiteral("([{（［｛");
    return open;
}

const QString& closingBrackets()
{
    static const QString close = QStringLiteral(")]}）］｝");
    return close;
}

// A full-width sign with no CJK text on either side ("OK，SOS", "[1，2]")
// is the ASCII one: the model reads both forms alike. So is the CJK
// stroke "丨" the model reads for a bar ("2>&1 丨 tail"). A bracket in a
// line with CJK letters takes the width its ink shows ("版本 2.1.0（64 位）").
void narrowWideSigns(std::vector<CtcPiece>& pieces)
{
    const bool cjkLine = lineHolds(pieces, cjkLetter);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QChar c = single(pieces, i);
        const QChar narrow = c.isNull() ? QChar() : narrowForm(c);
        if (narrow.isNull() || (cjkLine && (openingBrackets().contains(c) || closingBrackets().contains(c))))
            continue;
        const QChar before = neighbour(pieces, i, -1), after = neighbour(pieces, i, 1);
        if ((before.isNull() && after.isNull()) || isCjk(before) || isCjk(after))
            continue;
        pieces[i].text = QString(narrow);
    }
}

// The bracket of the same kind in the given width.
QChar bracketOfWidth(QChar c, bool wide)
{
    for (const QString* set : {&openingBrackets(), &closingBrackets()})
        if (const auto k = set->indexOf(c); k >= 0)
            return (*set)[k % 3 + (wide ? 3 : 0)];
    return c;
}

enum class Width { Unknown, Narrow, Wide };

// The widest blank (faint ink counts: a thin bracket's antialiased curve is
// mostly faint) between the places of pieces i and j.
int blankBetween(const CtcReading& reading, size_t i, size_t j, const InkColumns& columns)
{
    const std::vector<bool>& ink = columns.trace.size() == columns.ink.size() ? columns.trace : columns.ink;
    const double perStep = double(ink.size()) / std::max(reading.steps, 1);
    const int a = int((reading.pieces[i].step + 0.5) * perStep), b = int((reading.pieces[j].step + 0.5) * perStep);
    int widest = 0, run = 0;
    for (int x = std::max(0, std::min(a, b)); x <= std::min(int(ink.size()) - 1, std::max(a, b)); ++x) {
        run = ink[size_t(x)] ? 0 : run + 1;
        widest = std::max(widest, run);
    }
    return widest;
}

// The line's usual blank between two neighbouring glyphs (the median), or
// -1 when it has too few of them to tell.
int usualBlank(const CtcReading& reading, const InkColumns& columns)
{
    std::vector<int> gaps;
    for (size_t i = 1; i < reading.pieces.size(); ++i)
        if (!reading.pieces[i - 1].text.trimmed().isEmpty() && !reading.pieces[i].text.trimmed().isEmpty())
            gaps.push_back(blankBetween(reading, i - 1, i, columns));
    if (gaps.size() < 3)
        return -1;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

// What the ink says of the bracket at piece i: the blank between it and the
// glyph it encloses. A full-width bracket stands in the middle of its
// em-wide cell, well apart from what it encloses; an ASCII one hugs it, as
// near as the line's glyphs stand to each other, whatever stands outside it
// (a space: "2.1.0 (64 位)"). Some faces (WenQuanYi Zen Hei, AR PL UMing)
// draw a full-width bracket against what it encloses and leave the rest of
// its cell blank outside, next to the CJK letter; an ASCII one after a space
// the model did not read leaves such a blank too, so there the ink cannot
// tell.
Width widthByInk(const CtcReading& reading, size_t i, const InkColumns& columns, double em, int usual)
{
    const auto& pieces = reading.pieces;
    const bool opening = openingBrackets().contains(pieces[i].text.front());
    const std::ptrdiff_t inside = std::ptrdiff_t(i) + (opening ? 1 : -1);
    if (em <= 0 || reading.steps < 1 || inside < 0 || inside >= std::ptrdiff_t(pieces.size()) ||
        pieces[size_t(inside)].text.trimmed().isEmpty())
        return Width::Unknown;
    const int blank = blankBetween(reading, i, size_t(inside), columns);
    const double least = usual < 0 ? kWideBracketInnerEms * em : std::max(kWideBracketLeastEms * em, usual * kWideBracketOverUsual);
    if (blank >= least)
        return Width::Wide;
    const size_t outside = opening ? i - 1 : i + 1; // past either end single() gives none
    if (cjkLetter(single(pieces, outside)) && blankBetween(reading, i, outside, columns) >= kWideBracketOuterEms * em)
        return Width::Unknown;
    return Width::Narrow;
}

// Whether the pieces between o and i hold CJK letters and nothing else but
// spaces.
bool onlyCjkBetween(const std::vector<CtcPiece>& pieces, size_t o, size_t i)
{
    bool any = false;
    for (size_t j = o + 1; j < i; ++j)
        for (const QChar t : pieces[j].text) {
            if (t.isSpace())
                continue;
            if (!cjkLetter(t))
                return false;
            any = true;
        }
    return any;
}

// Brackets take the width their ink shows, and a pair is never mixed
// ("文件(F）"): the model reads both widths alike.
void settleBracketWidths(CtcReading& reading, const InkColumns& columns)
{
    auto& pieces = reading.pieces;
    const double em = columns.ink.empty() ? 0 : emOfLine(reading.text(), lineMetrics(columns));
    const int usual = columns.ink.empty() ? -1 : usualBlank(reading, columns);
    std::vector<Width> width(pieces.size(), Width::Unknown);
    const bool cjk = lineHolds(pieces, isCjk);
    // Only a line with CJK text has full-width brackets to tell: a monospace
    // Latin font leaves as wide a blank beside an ASCII one ("write(").
    for (size_t i = 0; i < pieces.size() && cjk; ++i) {
        const QChar c = single(pieces, i);
        if (!c.isNull() && (openingBrackets().contains(c) || closingBrackets().contains(c)))
            width[i] = widthByInk(reading, i, columns, em, usual);
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QChar c = single(pieces, i);
        CtcPiece& p = pieces[i];
        if (!c.isNull() && (!cjk || width[i] == Width::Narrow) && wideBracketAroundAscii(pieces, i, c) &&
            runnerUpIs(p, [c](QChar o) { return o.unicode() == c.unicode() - 0xFEE0; }))
            std::swap(p.text, p.other);
    }
    std::vector<size_t> opened;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QChar c = single(pieces, i);
        if (c.isNull())
            continue;
        if (openingBrackets().contains(c)) {
            opened.push_back(i);
        } else if (const auto k = closingBrackets().indexOf(c); k >= 0 && !opened.empty()) {
            const size_t o = opened.back();
            const QChar opener = single(pieces, o);
            opened.pop_back();
            if (openingBrackets().indexOf(opener) % 3 != k % 3) // not the same kind, of either width
                continue;
            // The opening bracket's width, but a pair around CJK letters only
            // is a full-width one ("(含税）" read mixed).
            const bool wide = opener.unicode() >= 0xFF00 || onlyCjkBetween(pieces, o, i);
            pieces[o].text = QString(bracketOfWidth(opener, wide));
            pieces[i].text = QString(bracketOfWidth(c, wide));
        }
    }
}

} // namespace

void settleWideForms(CtcReading& reading, const InkColumns& columns)
{
    std::vector<CtcPiece>& pieces = reading.pieces;
    if (ruleOn(DecodingRule::WidePunctuation))
        narrowWideSigns(pieces);
    if (ruleOn(DecodingRule::Brackets))
        settleBracketWidths(reading, columns);
}

} // namespace kv
