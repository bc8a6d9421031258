#pragma once

// What the decoding rules ask of a line's pieces and of single characters.

#include "ocr/LineRecognition.h"

#include "core/Cjk.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace kv::piece_text {

// How sure the recogniser must have been of its runner-up for the context
// to choose it instead.
inline constexpr float kLookalikeProbability = 0.1f;

inline bool isAsciiLetter(QChar c)
{
    return c.unicode() < 0x80 && c.isLetter();
}

inline bool isAsciiAlnum(QChar c)
{
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

// A letter of the CJK blocks, the full-width Latin ones too ("（ＩＤ）"
// is a full-width pair as much as "（含税）").
inline bool cjkLetter(QChar c)
{
    return isCjk(c) && c.isLetter();
}

// Whether a character of the line's pieces passes `test` (a CJK letter: a
// line of CJK text).
inline bool lineHolds(const std::vector<CtcPiece>& pieces, const auto& test)
{
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](const CtcPiece& p) { return std::any_of(p.text.begin(), p.text.end(), test); });
}

// The one character of a piece, or none.
inline QChar single(const std::vector<CtcPiece>& pieces, size_t i)
{
    if (i >= pieces.size() || pieces[i].text.size() != 1)
        return {};
    return pieces[i].text.front();
}

// Whether the model held a character `accept` takes second for the piece,
// with `least` at least.
inline bool runnerUpIs(const CtcPiece& p, const auto& accept, float least = kLookalikeProbability)
{
    return p.otherProbability >= least && p.other.size() == 1 && accept(p.other.front());
}

// A yen, full width too, or the "Y" the model reads for one.
inline bool yenLike(QChar c)
{
    return c == QChar(0x00A5) || c == QChar(0xFFE5) || c == QLatin1Char('Y');
}

// The letters the model writes or holds second for a pound: "f", "E", "F".
inline bool poundLetter(QChar c)
{
    return c == QLatin1Char('f') || c == QLatin1Char('E') || c == QLatin1Char('F');
}

// Where a currency sign stands: alone before its amount ("£ 19", "£5"),
// after a space, a bracket, a sign ("-£42.10") or a colon whose space the
// model left out, or at the line's start. A sign is one where it starts a
// word: the hyphen inside "a4ac-f913" of a UUID is none, nor a square
// bracket inside a word ("make[2]", "x[f0]"), which indexes.
inline bool beforeAmount(const std::vector<CtcPiece>& pieces, std::ptrdiff_t before, std::ptrdiff_t after)
{
    const auto text = [&](std::ptrdiff_t j) {
        return j >= 0 && j < std::ptrdiff_t(pieces.size()) ? pieces[size_t(j)].text : QString();
    };
    const auto startsWord = [&](std::ptrdiff_t j) {
        const QString t = text(j);
        return t.isEmpty() || t.back().isSpace() || QStringLiteral("(:：").contains(t);
    };
    const QString b = text(before);
    if (!startsWord(before) && !(QStringLiteral("-+[").contains(b) && b.size() == 1 && startsWord(before - 1)))
        return false;
    const QString a = text(after).trimmed().isEmpty() && !text(after).isEmpty() ? text(after + 1) : text(after);
    return !a.isEmpty() && a.front().isDigit();
}

// Whether a price starts at piece `start`: digits with two decimals after
// a point or a comma ("797.97", "11,878.94", "3.499,00"), then no letter or
// digit; a sentence's comma or point may end it ("€5.85, tax"). A hash or
// a hex number holding an "f" has none.
inline bool priceFrom(const std::vector<CtcPiece>& pieces, size_t start)
{
    QString amount;
    for (size_t j = start; j < pieces.size() && pieces[j].text.size() == 1; ++j) {
        const QChar c = pieces[j].text.front();
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(','))
            break;
        amount += c;
    }
    size_t next = start + size_t(amount.size());
    const bool blankAfter = next >= pieces.size() || pieces[next].text.trimmed().isEmpty();
    if (amount.size() > 1 && !amount.back().isDigit() && blankAfter) {
        amount.chop(1);
        --next;
    }
    static const QRegularExpression price(QStringLiteral("^\\d{1,3}([.,]\\d{3})*[.,]\\d\\d$|^\\d+[.,]\\d\\d$"));
    const bool ends =
        next >= pieces.size() || pieces[next].text.isEmpty() || !pieces[next].text.front().isLetterOrNumber();
    return ends && price.match(amount).hasMatch();
}

// Whether a price starts at piece `start`, or after a space there.
inline bool priceFromOverSpace(const std::vector<CtcPiece>& pieces, size_t start)
{
    const bool space = start < pieces.size() && !pieces[start].text.isEmpty() && pieces[start].text.trimmed().isEmpty();
    return priceFrom(pieces, space ? start + 1 : start);
}

} // namespace kv::piece_text
