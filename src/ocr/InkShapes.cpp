#include "ocr/InkShapes.h"

#include "ocr/CurrencyInk.h"
#include "ocr/DashInk.h"
#include "ocr/DecodingRules.h"
#include "ocr/ModelSession.h"
#include "ocr/ScriptScore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace kv {
namespace {

// How far the pixel stands off the line's ground, in shares of its contrast.
double inkShare(const QImage& img, const InkColumns& columns, int x, int y)
{
    return std::abs(qGray(img.pixel(x, y)) - columns.background) / double(std::max(columns.contrast, 1));
}

// Columns of one glyph: about a step and a half each way of the step that
// emitted it (the model emits a glyph somewhere inside it).
std::pair<int, int> stepSpan(const CtcReading& reading, int step, const InkColumns& columns)
{
    const double perStep = double(columns.ink.size()) / reading.steps;
    const double middle = (step + 0.5) * perStep;
    const int reach = std::max(1, int(std::ceil(perStep * 1.5)));
    return {std::max(0, int(middle) - reach), std::min(int(columns.ink.size()) - 1, int(middle) + reach)};
}

bool thinColumn(const InkColumns& c, int x, int thickness)
{
    return c.ink[size_t(x)] && c.bottom[size_t(x)] - c.top[size_t(x)] + 1 <= thickness;
}

// Inked only within [top - 1, bottom + 1].
bool insideBand(const InkColumns& c, int x, int top, int bottom)
{
    return c.ink[size_t(x)] && c.top[size_t(x)] >= top - 1 && c.bottom[size_t(x)] <= bottom + 1;
}

// The column nearest the middle of [from, to] that passes, or -1.
int columnNear(int from, int to, const auto& passes)
{
    const int middle = (from + to) / 2;
    for (int d = 0; middle - d >= from || middle + d <= to; ++d) {
        if (middle - d >= from && passes(middle - d))
            return middle - d;
        if (middle + d <= to && passes(middle + d))
            return middle + d;
    }
    return -1;
}

// The column of a dash or a dot nearest the step: inked at most a fifth of
// the line's ink high (two pixels at least). -1 when there is none.
int thinColumnNear(const CtcReading& reading, int step, const InkColumns& columns)
{
    const int thickness = std::max(2, columns.height / 5);
    const auto [from, to] = stepSpan(reading, step, columns);
    return columnNear(from, to, [&](int x) { return thinColumn(columns, x, thickness); });
}

// How dark column x is within rows [top, bottom], 0 (background) to 1.
double coverage(const QImage& img, const InkColumns& c, int x, int top, int bottom)
{
    int darkest = 0;
    for (int y = std::max(top, 0); y <= std::min(bottom, img.height() - 1); ++y)
        darkest = std::max(darkest, std::abs(qGray(img.pixel(x, y)) - c.background));
    return std::min(1.0, double(darkest) / std::max(c.contrast, 1));
}

bool tallGlyph(QChar c)
{
    if (c.isDigit() || c.isUpper())
        return true;
    if (c.isLower())
        return QStringLiteral("bdfhijklt").contains(c) || c.unicode() >= 0x80;
    return c.isLetter(); // CJK and other scripts stand as high as capitals
}

} // namespace

LineMetrics lineMetrics(const InkColumns& columns)
{
    std::map<int, int> bottoms;
    int top = -1;
    for (size_t x = 0; x < columns.ink.size(); ++x) {
        if (!columns.ink[x])
            continue;
        ++bottoms[columns.bottom[x]];
        top = top < 0 ? columns.top[x] : std::min(top, columns.top[x]);
    }
    if (bottoms.empty())
        return {};
    // Ties go to the lower row: a descender is rarer than the baseline, a
    // dash or the bar of a letter is higher.
    const auto most = std::max_element(bottoms.begin(), bottoms.end(),
                                       [](const auto& a, const auto& b) { return a.second <= b.second; });
    return {most->first, most->first - top + 1};
}

double emOfLine(const QString& text, const LineMetrics& metrics)
{
    if (metrics.height < 1)
        return 0;
    // Han, kana and hangul stand higher than capitals.
    if (countHan(text) + countKana(text) + countHangul(text) > 0)
        return metrics.height / 0.8;
    const bool tall = std::any_of(text.begin(), text.end(), tallGlyph);
    return metrics.height / (tall ? 0.73 : 0.53);
}

namespace {

// The columns [left, right] of the dash next to the step: the run of
// columns inked in the thin band of the one nearest the step. {-1, -1}
// when there is none.
std::pair<int, int> dashRun(const CtcReading& reading, int step, const InkColumns& columns)
{
    if (columns.ink.empty() || columns.height < 1 || reading.steps < 1)
        return {-1, -1};
    const int seed = thinColumnNear(reading, step, columns);
    if (seed < 0)
        return {-1, -1};
    const int top = columns.top[size_t(seed)], bottom = columns.bottom[size_t(seed)];
    const int w = int(columns.ink.size());
    int left = seed, right = seed;
    while (left > 0 && insideBand(columns, left - 1, top, bottom))
        --left;
    while (right + 1 < w && insideBand(columns, right + 1, top, bottom))
        ++right;
    return {left, right};
}

} // namespace

int dashBlankSides(const CtcReading& reading, int step, const InkColumns& columns)
{
    const auto [left, right] = dashRun(reading, step, columns);
    if (left < 0)
        return 0;
    const int w = int(columns.ink.size());
    int before = 0, after = 0;
    for (int x = left - 1; x >= 0 && !columns.ink[size_t(x)]; --x)
        ++before;
    for (int x = right + 1; x < w && !columns.ink[size_t(x)]; ++x)
        ++after;
    return std::min(before, after);
}

double dashInkWidth(const QImage& crop, const CtcReading& reading, int step, const InkColumns& columns)
{
    if (crop.width() != int(columns.ink.size()))
        return 0;
    const auto [left, right] = dashRun(reading, step, columns);
    if (left < 0)
        return 0;
    const int top = columns.top[size_t(left)], bottom = columns.bottom[size_t(left)];
    const int w = int(columns.ink.size());
    // The run, then its faint ends up to the next glyph's ink.
    const QImage img = opaqueImage(crop);
    double width = right - left + 1;
    for (const int dir : {-1, 1})
        for (int x = dir < 0 ? left - 1 : right + 1, n = 0; n < 2 && x >= 0 && x < w && !columns.ink[size_t(x)];
             x += dir, ++n)
            width += coverage(img, columns, x, top, bottom);
    return width;
}

namespace {

// The run of inked columns [first, last] that holds the inked column x.
std::pair<int, int> inkRunAt(const InkColumns& columns, int x)
{
    int first = x, last = x;
    while (first > 0 && columns.ink[size_t(first - 1)])
        --first;
    while (last + 1 < int(columns.ink.size()) && columns.ink[size_t(last + 1)])
        ++last;
    return {first, last};
}

// The inked columns [first, last] of the glyph at the step: the run of
// inked columns nearest its place. {-1, -1} when there is none.
std::pair<int, int> glyphColumns(const CtcReading& reading, int step, const InkColumns& columns)
{
    const auto [from, to] = stepSpan(reading, step, columns);
    const int seed = columnNear(from, to, [&](int x) { return bool(columns.ink[size_t(x)]); });
    if (seed < 0)
        return {-1, -1};
    return inkRunAt(columns, seed);
}

} // namespace

std::pair<int, int> glyphInk(const CtcReading& reading, int step, const InkColumns& columns)
{
    if (columns.ink.empty() || reading.steps < 1)
        return {-1, -1};
    return glyphColumns(reading, step, columns);
}

bool pieceInColumns(const CtcReading& reading, const InkColumns& columns, std::pair<int, int> glyph, size_t except)
{
    const double perStep = double(columns.ink.size()) / std::max(reading.steps, 1);
    for (size_t j = 0; j < reading.pieces.size(); ++j) {
        const CtcPiece& p = reading.pieces[j];
        const double x = (p.step + 0.5) * perStep;
        if (j != except && !p.text.trimmed().isEmpty() && x >= glyph.first && x <= glyph.second + 1)
            return true;
    }
    return false;
}

std::pair<int, int> inkRows(const InkColumns& columns, int first, int last)
{
    int top = columns.top[size_t(first)], bottom = columns.bottom[size_t(first)];
    for (int x = first; x <= last; ++x) {
        top = std::min(top, columns.top[size_t(x)]);
        bottom = std::max(bottom, columns.bottom[size_t(x)]);
    }
    return {top, bottom};
}

int glyphTop(const CtcReading& reading, int step, const InkColumns& columns)
{
    if (columns.ink.empty() || reading.steps < 1)
        return -1;
    const auto [first, last] = glyphColumns(reading, step, columns);
    if (first < 0)
        return -1;
    return inkRows(columns, first, last).first;
}

namespace {

// Whether the mark in columns [first, last] is raised (its ink ends in the
// upper half of the line) and leans: the centres of its inked rows (a
// quarter of its darkest row's ink or more: a curly quote's thin tail
// counts) lie kQuoteLean of its height apart or more.
bool markLeans(const QImage& crop, const InkColumns& columns, const LineMetrics& metrics, int first, int last)
{
    const auto [top, bottom] = inkRows(columns, first, last);
    if (metrics.baseline < 0 || bottom > metrics.baseline - metrics.height / 2 || bottom >= crop.height())
        return false;
    // Each row's ink and the centre of it, faint antialiasing left out.
    std::vector<double> mass, centre;
    for (int y = std::max(top, 0); y <= bottom; ++y) {
        double sum = 0, moment = 0;
        for (int x = first; x <= last; ++x) {
            const double d = inkShare(crop, columns, x, y);
            if (d >= 0.1) {
                sum += d;
                moment += d * x;
            }
        }
        mass.push_back(sum);
        centre.push_back(sum > 0 ? moment / sum : 0);
    }
    if (mass.empty())
        return false;
    const double most = *std::max_element(mass.begin(), mass.end());
    double left = last, right = first;
    for (size_t k = 0; k < mass.size(); ++k)
        if (mass[k] >= most / 4) {
            left = std::min(left, centre[k]);
            right = std::max(right, centre[k]);
        }
    return right - left >= kQuoteLean * double(mass.size());
}

// The run of inked columns next to [first, last] on one side (dir -1 or 1)
// when at most `gap` blank columns part them; {-1, -1} otherwise.
std::pair<int, int> nextRun(const InkColumns& columns, int first, int last, int dir, int gap)
{
    const int n = int(columns.ink.size());
    int x = dir < 0 ? first - 1 : last + 1;
    for (int blank = 0; x >= 0 && x < n && !columns.ink[size_t(x)]; x += dir)
        if (++blank > gap)
            return {-1, -1};
    if (x < 0 || x >= n)
        return {-1, -1};
    return inkRunAt(columns, x);
}

} // namespace

bool barInk(const CtcReading& reading, int step, const InkColumns& columns)
{
    const auto [first, last] = glyphInk(reading, step, columns);
    const LineMetrics metrics = lineMetrics(columns);
    if (first < 0 || metrics.baseline < 0 || metrics.height < 4)
        return false;
    const auto [top, bottom] = inkRows(columns, first, last);
    const int lineTop = metrics.baseline - metrics.height + 1;
    return bottom - metrics.baseline >= std::max(1L, std::lround(kBarDescent * metrics.height)) &&
           top - lineTop <= kBarReach * metrics.height &&
           last - first + 1 <= std::max(2.0, kBarWidth * metrics.height);
}

QuoteShape quoteShape(const QImage& crop, const CtcReading& reading, int step, const InkColumns& columns)
{
    auto [first, last] = glyphInk(reading, step, columns);
    if (crop.isNull() || first < 0 || last >= crop.width())
        return {};
    const LineMetrics metrics = lineMetrics(columns);
    const auto raised = [&](int a, int b) {
        return metrics.baseline >= 0 && inkRows(columns, a, b).second <= metrics.baseline - metrics.height / 2;
    };
    if (!raised(first, last))
        return {};
    // A double quote's other stroke, where a blank column parts them.
    const int gap = std::max(2, last - first + 1);
    for (const int dir : {-1, 1})
        if (const auto [a, b] = nextRun(columns, first, last, dir, gap); a >= 0 && raised(a, b)) {
            first = std::min(first, a);
            last = std::max(last, b);
        }
    const QImage img = opaqueImage(crop);
    int top = crop.height(), bottom = -1; // over the inked columns: a blank one between the strokes has none
    for (int x = first; x <= last; ++x)
        if (columns.ink[size_t(x)]) {
            top = std::min(top, columns.top[size_t(x)]);
            bottom = std::max(bottom, columns.bottom[size_t(x)]);
        }
    const double middle = (top + bottom) / 2.0; // the middle row of an odd height counts in neither half
    double mass[2] = {0, 0}, moment[2] = {0, 0};
    for (int y = std::max(top, 0); y <= std::min(bottom, img.height() - 1); ++y) {
        if (y == middle)
            continue;
        const int half = y < middle ? 0 : 1;
        for (int x = first; x <= last; ++x) {
            const double d = inkShare(img, columns, x, y);
            if (d >= 0.1) {
                mass[half] += d;
                moment[half] += d * x;
            }
        }
    }
    if (mass[0] <= 0 || mass[1] <= 0)
        return {};
    const double height = bottom - top + 1;
    return {true, (moment[0] / mass[0] - moment[1] / mass[1]) / height, mass[0] / (mass[0] + mass[1])};
}

bool closesCurly(const QuoteShape& opening, const QuoteShape& closing)
{
    return opening.valid && closing.valid &&
           (closing.slant - opening.slant >= kCurlySlant || closing.topShare - opening.topShare >= kCurlyTop);
}

bool quoteInkLeans(const QImage& crop, const CtcReading& reading, int step, const InkColumns& columns)
{
    const auto [first, last] = glyphInk(reading, step, columns);
    if (crop.isNull() || first < 0 || last >= crop.width())
        return false;
    // The columns were measured on the crop laid on white, as here.
    const QImage img = opaqueImage(crop);
    const LineMetrics metrics = lineMetrics(columns);
    if (markLeans(img, columns, metrics, first, last))
        return true;
    // The quote's other mark, a gap as wide as this one or two columns away.
    const int gap = std::max(2, last - first + 1);
    for (const int dir : {-1, 1})
        if (const auto [a, b] = nextRun(columns, first, last, dir, gap);
            a >= 0 && markLeans(img, columns, metrics, a, b))
            return true;
    return false;
}

namespace {

// The width of the row of dots next to the step: runs of ink in one thin
// band, each with blank columns on both sides (the foot of a "1" or the bar
// of a "2" joins a stem), at most `gap` columns apart. 0 when there is none.
int dotRowWidth(const CtcReading& reading, int step, const InkColumns& c, int gap)
{
    const int w = int(c.ink.size());
    const int seed = thinColumnNear(reading, step, c);
    if (seed < 0)
        return 0;
    const int top = c.top[size_t(seed)], bottom = c.bottom[size_t(seed)];
    const auto blank = [&](int x) { return x < 0 || x >= w || !c.ink[size_t(x)]; };
    // The dot of column x: [first, last], or {-1, -1} when its run touches
    // other ink.
    const auto dotAt = [&](int x) -> std::pair<int, int> {
        int first = x, last = x;
        while (first > 0 && insideBand(c, first - 1, top, bottom))
            --first;
        while (last + 1 < w && insideBand(c, last + 1, top, bottom))
            ++last;
        return blank(first - 1) && blank(last + 1) ? std::pair{first, last} : std::pair{-1, -1};
    };
    const auto [first0, last0] = dotAt(seed);
    if (first0 < 0)
        return 0;
    int left = first0, right = last0;
    for (const int dir : {-1, 1}) {
        for (;;) {
            int x = dir < 0 ? left - 1 : right + 1;
            int blanks = 0;
            while (x >= 0 && x < w && blank(x) && blanks <= gap) {
                x += dir;
                ++blanks;
            }
            if (blanks > gap || x < 0 || x >= w || !insideBand(c, x, top, bottom))
                break;
            const auto [first, last] = dotAt(x);
            if (first < 0)
                break;
            (dir < 0 ? left : right) = dir < 0 ? first : last;
        }
    }
    return right - left + 1;
}

// The model reads an ellipsis whose dots stand close, in monospace and
// CJK fonts, as one period; the ink tells the row of dots.
void settleEllipses(CtcReading& reading, const InkColumns& columns, double em)
{
    const int gap = std::max(1, int(kEllipsisGapEms * em + 0.5));
    auto& pieces = reading.pieces;
    const auto dotAt = [&](size_t j) {
        return j < pieces.size() && (pieces[j].text == QLatin1String(".") || pieces[j].text == QString(QChar(0x2026)) ||
                                     pieces[j].text == QString(QChar(0x00B7)));
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Dots the model read one by one are left as they are.
        if (pieces[i].text != QLatin1String(".") || (i > 0 && dotAt(i - 1)) || dotAt(i + 1))
            continue;
        if (dotRowWidth(reading, pieces[i].step, columns, gap) >= kEllipsisEms * em)
            pieces[i].text = QString(QChar(0x2026));
    }
}

} // namespace

void settleByInk(CtcReading& reading, const QImage& crop, const InkColumns& columns)
{
    const double em = emOfLine(reading.text(), lineMetrics(columns));
    if (em <= 0)
        return;
    settleDashes(reading, crop, columns, em);
    if (!ruleOn(DecodingRule::Shapes))
        return;
    settleEllipses(reading, columns, em);
    if (crop.width() != int(columns.ink.size()))
        return;
    const QImage img = opaqueImage(crop);
    settleCurrencySigns(reading, img, columns, em);
}

} // namespace kv
