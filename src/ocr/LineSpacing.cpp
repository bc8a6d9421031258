#include "ocr/LineSpacing.h"

#include "ocr/ModelSession.h"
#include "ocr/ScriptScore.h"

#include <algorithm>

namespace kv {
namespace {

int borderMedian(const std::vector<int>& gray, int w, int h)
{
    std::vector<int> border;
    for (int x = 0; x < w; ++x) {
        border.push_back(gray[size_t(x)]);
        border.push_back(gray[size_t(h - 1) * w + x]);
    }
    for (int y = 0; y < h; ++y) {
        border.push_back(gray[size_t(y) * w]);
        border.push_back(gray[size_t(y) * w + w - 1]);
    }
    std::nth_element(border.begin(), border.begin() + border.size() / 2, border.end());
    return border[border.size() / 2];
}

// Ideographic punctuation and full-width forms carry their own blank.
bool isWidePunctuation(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFF65 && !c.isLetterOrNumber()) ||
           (u >= 0x2018 && u <= 0x201F) || u == 0x2026 || u == 0x00B7;
}

bool isCjkLetter(QChar c)
{
    const QString s(c);
    return countHan(s) + countKana(s) + countHangul(s) > 0;
}

// Punctuation that never has a space before it, or after it.
bool closes(QChar c)
{
    return QStringLiteral(".,:;!?)]}%").contains(c);
}

bool opens(QChar c)
{
    return QStringLiteral("([{").contains(c);
}

// How wide a blank between two pieces must be, in ink heights, to be a
// space the model left out; 0 when no blank counts. Next to CJK letters and
// between a number and its unit ("1.2 GB") the recogniser drops spaces
// often; between Latin letters it drops them in capitals and monospace text,
// whose letters stand far apart themselves, so the blank must be wider.
double spaceGapFor(const QString& left, const QString& right)
{
    if (left.isEmpty() || right.isEmpty() || left.back().isSpace() || right.front().isSpace())
        return 0;
    const QChar a = left.back();
    const QChar b = right.front();
    if (isWidePunctuation(a) || isWidePunctuation(b) || closes(b) || opens(a))
        return 0;
    // A currency sign stands apart from its amount as a unit does.
    const auto unit = [](QChar c) { return c.isLetter() || c.category() == QChar::Symbol_Currency; };
    const bool digitAndLetter = (a.isDigit() && unit(b)) || (unit(a) && b.isDigit());
    // An opening bracket hugs what it encloses, not what stands before it.
    const bool beforeBracket = opens(b) && a.isLetterOrNumber();
    if (isCjkLetter(a) || isCjkLetter(b) || digitAndLetter || beforeBracket)
        return kSpaceGapPerHeight;
    return kLatinSpaceGapPerHeight;
}

// The widest run of blank columns in [from, to).
int widestGap(const std::vector<bool>& ink, int from, int to)
{
    int widest = 0, run = 0;
    for (int x = std::max(from, 0); x < std::min<int>(to, int(ink.size())); ++x) {
        run = ink[size_t(x)] ? 0 : run + 1;
        widest = std::max(widest, run);
    }
    return widest;
}

} // namespace

InkColumns inkColumns(const QImage& crop)
{
    InkColumns out;
    const QImage img = opaqueImage(crop);
    const int w = img.width(), h = img.height();
    if (w < 2 || h < 2)
        return out;
    std::vector<int> gray(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            gray[size_t(y) * w + x] = qGray(line[x]);
    }
    const int background = borderMedian(gray, w, h);
    int contrast = 0;
    for (int g : gray)
        contrast = std::max(contrast, std::abs(g - background));
    if (contrast < 40)
        return out;
    out.background = background;
    out.contrast = contrast;
    const int limit = inkLimit(contrast);
    out.ink.assign(size_t(w), false);
    out.top.assign(size_t(w), -1);
    out.bottom.assign(size_t(w), -1);
    int top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
        int inked = 0;
        for (int x = 0; x < w; ++x)
            inked += std::abs(gray[size_t(y) * w + x] - background) > limit;
        if (inked == 0 || inked > w * 9 / 10)
            continue;
        top = std::min(top, y);
        bottom = y;
        for (int x = 0; x < w; ++x) {
            if (std::abs(gray[size_t(y) * w + x] - background) <= limit)
                continue;
            if (!out.ink[size_t(x)])
                out.top[size_t(x)] = y;
            out.ink[size_t(x)] = true;
            out.bottom[size_t(x)] = y;
        }
    }
    out.height = bottom >= top ? bottom - top + 1 : 0;
    return out;
}

QString withGapSpaces(const CtcReading& reading, const InkColumns& columns)
{
    if (columns.ink.empty() || columns.height < 1 || reading.steps < 1)
        return reading.text();
    const double perStep = double(columns.ink.size()) / reading.steps;
    QString out;
    for (size_t i = 0; i < reading.pieces.size(); ++i) {
        const CtcPiece& p = reading.pieces[i];
        if (i > 0) {
            const CtcPiece& prev = reading.pieces[i - 1];
            const double perHeight = spaceGapFor(prev.text, p.text);
            const int minGap = std::max(2, int(columns.height * perHeight + 0.5));
            if (perHeight > 0 &&
                widestGap(columns.ink, int((prev.step + 0.5) * perStep), int((p.step + 0.5) * perStep)) >= minGap)
                out += QLatin1Char(' ');
        }
        out += p.text;
    }
    return out;
}

} // namespace kv
