#include "ocr/WiderReading.h"

#include "ocr/GlyphParts.h"
#include "ocr/PieceText.h"
#include "ocr/SignFoot.h"

#include <cmath>

namespace kv {
namespace {

using piece_text::beforeAmount;
using piece_text::runnerUpIs;
using piece_text::yenLike;

const QChar kYen(0x00A5);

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

void takeWiderYen(CtcReading& reading, const CtcReading& wider, const QImage& crop)
{
    if (reading.steps < 1 || wider.steps < 1)
        return;
    const double scale = double(wider.steps) / reading.steps;
    const InkColumns columns = inkColumns(crop);
    for (size_t i = 0; i < reading.pieces.size(); ++i) {
        if (!dollarBesideAmount(reading.pieces, i))
            continue;
        const CtcPiece* sign = signNear(wider, reading.pieces[i].step * scale, kWiderReadingReach * scale);
        if (sign && heldYen(*sign) && !stemTipOverTail(crop, columns, ownGlyph(reading, i, columns)))
            reading.pieces[i].text = QString(kYen);
    }
}

} // namespace kv
