#include "ocr/Lookalikes.h"

namespace kv {
namespace {

bool isAsciiLetter(QChar c)
{
    return c.unicode() < 0x80 && c.isLetter();
}

bool isAsciiAlnum(QChar c)
{
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

// The one character of a piece, or none.
QChar single(const std::vector<CtcPiece>& pieces, size_t i)
{
    if (i >= pieces.size() || pieces[i].text.size() != 1)
        return {};
    return pieces[i].text.front();
}

bool runnerUpIs(const CtcPiece& p, const auto& accept)
{
    return p.otherProbability >= kLookalikeProbability && p.other.size() == 1 && accept(p.other.front());
}

// A digit with a letter beside it and no digit beside it.
bool digitInWord(const std::vector<CtcPiece>& pieces, size_t i)
{
    const QChar before = i > 0 ? single(pieces, i - 1) : QChar();
    const QChar after = single(pieces, i + 1);
    if (before.isDigit() || after.isDigit())
        return false;
    return isAsciiLetter(before) || isAsciiLetter(after);
}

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

void settleOne(std::vector<CtcPiece>& pieces, size_t i)
{
    CtcPiece& p = pieces[i];
    const QChar c = single(pieces, i);
    if (c.isNull())
        return;
    const auto take = [&p] { std::swap(p.text, p.other); };
    if (c.unicode() < 0x80 && c.isDigit() && digitInWord(pieces, i) && runnerUpIs(p, isAsciiLetter))
        take();
    else if (wideBracketAroundAscii(pieces, i, c) &&
             runnerUpIs(p, [c](QChar o) { return o.unicode() == c.unicode() - 0xFEE0; }))
        take();
    else if (c == QLatin1Char('"') && runnerUpIs(p, [](QChar o) { return o == QChar(0x201C) || o == QChar(0x201D); }))
        take();
}

// ".." right after a letter, not followed by a third period.
bool ellipsisAt(const std::vector<CtcPiece>& pieces, size_t i)
{
    const QChar dot('.');
    return i > 0 && single(pieces, i) == dot && single(pieces, i + 1) == dot && single(pieces, i + 2) != dot &&
           !pieces[i - 1].text.isEmpty() && pieces[i - 1].text.back().isLetter();
}

} // namespace

void settleLookalikes(CtcReading& reading)
{
    std::vector<CtcPiece>& pieces = reading.pieces;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (ellipsisAt(pieces, i)) {
            pieces[i].text = QString(QChar(0x2026));
            pieces[i].other.clear();
            pieces.erase(pieces.begin() + std::ptrdiff_t(i) + 1);
            continue;
        }
        settleOne(pieces, i);
    }
}

} // namespace kv
