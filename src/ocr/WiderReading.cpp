#include "ocr/WiderReading.h"

#include "ocr/GlyphParts.h"
#include "ocr/PieceText.h"
#include "ocr/SignFoot.h"

#include <cmath>

namespace kv {
namespace {

using piece_text::beforeAmount;
using piece_text::poundLetter;
using piece_text::runnerUpIs;
using piece_text::yenLike;

const QChar kYen(0x00A5);
const QChar kPound(0x00A3);

// After an amount, ending it: "Shipping: 7.270,73 $".
bool afterAmount(const std::vector<CtcPiece>& pieces, size_t i)
{
    if (i == 0)
        return false;
    const auto text = [&](size_t j) { return j < pieces.size() ? pieces[j].text : QString(); };
    const QString b = text(i >= 2 && text(i - 1).trimmed().isEmpty() ? i - 2 : i - 1);
    const QString a = text(i + 1);
    return !b.isEmpty() && b.back().isDigit() && (a.isEmpty() || !a.front().isLetterOrNumber());
}

bool dollarBesideAmount(const std::vector<CtcPiece>& pieces, size_t i)
{
    const auto at = std::ptrdiff_t(i);
    return pieces[i].text == QLatin1String("$") && (beforeAmount(pieces, at - 1, at + 1) || afterAmount(pieces, i));
}

bool isSign(const QString& t)
{
    return t.size() == 1 && QStringLiteral("$£€¥￥￡").contains(t.front());
}

// A yen or a "Y", read or held second: drawn wider, a yen cut short may
// still read "Y", or a digit it was joined to with the yen second.
bool heldYen(const CtcPiece& q)
{
    return (q.text.size() == 1 && yenLike(q.text.front())) || runnerUpIs(q, yenLike, kHeldBackProbability);
}

// The wider reading's sign or yen nearest to where the first reading's step
// stands.
const CtcPiece* signNear(const CtcReading& wider, double step, double reach)
{
    const CtcPiece* best = nullptr;
    for (const CtcPiece& q : wider.pieces) {
        const double d = std::abs(q.step - step);
        if ((isSign(q.text) || heldYen(q)) && d <= reach && (!best || d < std::abs(best->step - step)))
            best = &q;
    }
    return best;
}

// What the model reads for a dollar drawn wider besides "$" itself.
bool dollarLike(QChar c)
{
    return c == QLatin1Char('$') || c == QChar(0xFF04) || c == QLatin1Char('S') || c == QLatin1Char('s') ||
           c == QChar(0x00A7);
}

// How far from the glyph's step (in the wider reading's steps) a "5" is
// the dollar read as a digit, not the amount's first digit.
constexpr double kFiveReach = 2.0;

// Whether the wider reading holds, within reach of the glyph's step, what
// tells a dollar or another sign there: a sign, a "$" or an "S", a "5"
// where the glyph stands ("$613" in Go 9 px reads "5613"), one of them held
// second, or a letter not a pound's at the glyph (letters a step and more
// before it are the word before the amount; a Kai dollar at 9 px reads as
// a Chinese letter). A pound the model reads "$" is dropped there, or read
// as its letters (a geometric one at 9-16 px: 47 of the 66 lines so read
// on 4,000 URW Gothic lines). A "£" read there counts as another sign: a
// serif or a Kai dollar at 9-10 px reads so too.
bool otherSignNear(const CtcReading& wider, double step, double reach)
{
    const auto tells = [](QChar c) { return dollarLike(c) || c == QLatin1Char('5'); };
    for (const CtcPiece& q : wider.pieces) {
        const double d = q.step - step;
        if (std::abs(d) > reach)
            continue;
        const QChar c = q.text.size() == 1 ? q.text.front() : QChar();
        if (dollarLike(c) || isSign(q.text) || runnerUpIs(q, tells, kHeldBackProbability) ||
            (c == QLatin1Char('5') && std::abs(d) <= kFiveReach) || (c.isLetter() && !poundLetter(c) && d >= -1))
            return true;
    }
    return false;
}

} // namespace

bool holdsDollarAmount(const CtcReading& reading)
{
    for (size_t i = 0; i < reading.pieces.size(); ++i)
        if (dollarBesideAmount(reading.pieces, i))
            return true;
    return false;
}

QImage widerCrop(const QImage& crop)
{
    const int width = int(std::lround(crop.width() * kWiderReadingStretch));
    return crop.scaled(width, crop.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void takeWiderSigns(CtcReading& reading, const CtcReading& wider, const QImage& crop)
{
    if (reading.steps < 1 || wider.steps < 1)
        return;
    const double scale = double(wider.steps) / reading.steps;
    const InkColumns columns = inkColumns(crop);
    for (size_t i = 0; i < reading.pieces.size(); ++i) {
        if (!dollarBesideAmount(reading.pieces, i))
            continue;
        const double step = reading.pieces[i].step * scale, reach = kWiderReadingReach * scale;
        const std::pair<int, int> glyph = ownGlyph(reading, i, columns);
        const CtcPiece* sign = signNear(wider, step, reach);
        if (sign && heldYen(*sign) && !stemTipOverTail(crop, columns, glyph))
            reading.pieces[i].text = QString(kYen);
        else if (!otherSignNear(wider, step, reach) && glyph.first >= 0 && glyph.second - glyph.first >= 2 &&
                 mayStandOnBar(crop, columns, glyph) && !stemNoPoundHas(crop, columns, glyph))
            reading.pieces[i].text = QString(kPound);
    }
}

} // namespace kv
