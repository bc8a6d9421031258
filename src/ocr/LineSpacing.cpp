#include "ocr/LineSpacing.h"

#include "ocr/InkShapes.h"
#include "ocr/ModelSession.h"
#include "ocr/PieceText.h"
#include "ocr/ScriptScore.h"
#include "ocr/TextDetection.h"

#include <algorithm>
#include <cmath>
#include <optional>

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
    return isHan(c) || isKana(c) || isHangul(c);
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

// The letters of the word that ends (dir -1) or starts (dir 1) at piece
// i, up to the first character that is no ASCII letter.
int lettersRun(const std::vector<CtcPiece>& pieces, size_t i, int dir)
{
    int n = 0;
    for (auto j = std::ptrdiff_t(i); j >= 0 && j < std::ptrdiff_t(pieces.size()); j += dir) {
        const QString& t = pieces[size_t(j)].text;
        if (t.size() != 1 || t.front().unicode() >= 0x80 || !t.front().isLetter())
            break;
        ++n;
    }
    return n;
}

// Where a letter meets a digit: a unit after its number ("1.2 GB", "15
// seconds") stands apart; a single letter ("-j8", "x2") or a hash
// ("a3f9c21") does not, though monospace cells leave a gap there.
// How many times the word around the boundary before piece i turns
// between letters and digits: a number with its unit turns once, a hash
// ("cc8e6cd17") many times.
int letterDigitTurns(const std::vector<CtcPiece>& pieces, size_t i)
{
    const auto alnum = [&](std::ptrdiff_t j) {
        return j >= 0 && j < std::ptrdiff_t(pieces.size()) && pieces[size_t(j)].text.size() == 1 &&
               pieces[size_t(j)].text.front().unicode() < 0x80 && pieces[size_t(j)].text.front().isLetterOrNumber();
    };
    auto first = std::ptrdiff_t(i) - 1, last = std::ptrdiff_t(i);
    while (alnum(first - 1))
        --first;
    while (alnum(last + 1))
        ++last;
    int turns = 0;
    for (auto j = first + 1; j <= last; ++j)
        turns += alnum(j - 1) && alnum(j) &&
                 pieces[size_t(j - 1)].text.front().isDigit() != pieces[size_t(j)].text.front().isDigit();
    return turns;
}

// Whether the word around the boundary before piece i follows a path's
// slash or a name's underscore ("/dev/sdb1", "x_86").
bool inPath(const std::vector<CtcPiece>& pieces, size_t i)
{
    auto j = std::ptrdiff_t(i) - 1;
    while (j >= 0 && pieces[size_t(j)].text.size() == 1 && pieces[size_t(j)].text.front().unicode() < 0x80 &&
           pieces[size_t(j)].text.front().isLetterOrNumber())
        --j;
    return j >= 0 && QStringLiteral("/_\\").contains(pieces[size_t(j)].text);
}

bool unitBesideNumber(const std::vector<CtcPiece>& pieces, size_t i)
{
    const QChar a = pieces[i - 1].text.back();
    const QChar b = pieces[i].text.front();
    if (letterDigitTurns(pieces, i) > 1 || inPath(pieces, i))
        return false;
    const auto currency = [](QChar c) { return c.category() == QChar::Symbol_Currency; };
    // A sign before its amount ("$787.40") stands as close as the font sets
    // it; only a number before its sign ("29.90 €") keeps a dropped space.
    if (a.isDigit() && currency(b))
        return true;
    if (a.isDigit() && b.isLetter())
        return !(b.unicode() < 0x80) || lettersRun(pieces, i, 1) >= 2;
    if (a.isLetter() && b.isDigit())
        return !(a.unicode() < 0x80) || lettersRun(pieces, i - 1, -1) >= 2;
    return false;
}

// Whether the boundary before piece i follows a hyphen, a slash or a plus
// that has a glyph right before it (the space the model may have dropped
// before an option, "install -r", is a boundary before the hyphen; a plus
// joins the keys of a shortcut, "Ctrl+Alt+F6").
bool joinsWord(const std::vector<CtcPiece>& pieces, size_t i)
{
    const auto at = std::ptrdiff_t(i);
    const QString& sign = at >= 2 ? pieces[size_t(at - 1)].text : QString();
    return sign.size() == 1 && QStringLiteral("-/+").contains(sign) && !pieces[size_t(at - 2)].text.trimmed().isEmpty();
}

bool asciiDigit(QChar c)
{
    return c.unicode() < 0x80 && c.isDigit();
}

// Whether the boundary before piece i lies inside "digit sign digit", the
// sign a colon, a hyphen or a period.
bool chainedNumbers(const std::vector<CtcPiece>& pieces, size_t i)
{
    const auto is = [&](std::ptrdiff_t j, const auto& test) {
        return j >= 0 && j < std::ptrdiff_t(pieces.size()) && pieces[size_t(j)].text.size() == 1 &&
               test(pieces[size_t(j)].text.front());
    };
    const auto sign = [](QChar c) { return QStringLiteral(":-.").contains(c); };
    const auto at = std::ptrdiff_t(i);
    return (is(at - 1, asciiDigit) && is(at, sign) && is(at + 1, asciiDigit)) ||
           (is(at - 2, asciiDigit) && is(at - 1, sign) && is(at, asciiDigit));
}

// How wide a blank between pieces i - 1 and i must be, in ink heights, to
// be a space the model left out; 0 when no blank counts. Next to CJK letters
// and between a number and its unit the recogniser drops spaces often;
// between Latin letters it drops them in capitals and monospace text, whose
// letters stand far apart themselves, so the blank must be wider.
double spaceGapFor(const std::vector<CtcPiece>& pieces, size_t i)
{
    const QString& left = pieces[i - 1].text;
    const QString& right = pieces[i].text;
    if (left.isEmpty() || right.isEmpty() || left.back().isSpace() || right.front().isSpace())
        return 0;
    const QChar a = left.back();
    const QChar b = right.front();
    if (isWidePunctuation(a) || isWidePunctuation(b) || closes(b) || opens(a))
        return 0;
    // An underscore joins the words of a name ("Backup_2023", "LC_MESSAGES");
    // its bar leaves a blank above it that is no space.
    if (a == QLatin1Char('_') || b == QLatin1Char('_'))
        return 0;
    // A currency sign stands close to its amount ("$787.40"): a space
    // there needs a word's gap ("€ 3.499,00").
    if (a.category() == QChar::Symbol_Currency && b.isDigit())
        return kLatinSpaceGapPerHeight;
    // Inside a chain of numbers ("23:41", "6.4.2-4", "2024-10-26") a
    // monospace cell leaves a wide blank beside the sign between them; a
    // space there ("sha256: 4e07") is a cell wider still.
    if (chainedNumbers(pieces, i))
        return kChainSpaceGapPerHeight;
    // An opening bracket hugs what it encloses, not what stands before it;
    // in code, though, a monospace cell leaves a wide blank before one
    // ("f()", "error[E0382]"), so only next to CJK text is the narrow gap
    // enough ("版本 2.1.0 (64 位)").
    const bool beforeBracket = opens(b) && a.isLetterOrNumber() && piece_text::lineHolds(pieces, isCjkLetter);
    if (isCjkLetter(a) || isCjkLetter(b) || unitBesideNumber(pieces, i) || beforeBracket)
        return kSpaceGapPerHeight;
    return kLatinSpaceGapPerHeight;
}

// Between an ASCII number and its unit in a Latin line the blank must also
// stand out from the line's own blanks between glyphs: a monospace cell
// leaves a wide one between a letter and a digit ("sha256").
bool mustStandOut(const std::vector<CtcPiece>& pieces, size_t i)
{
    const QChar a = pieces[i - 1].text.back();
    const QChar b = pieces[i].text.front();
    const bool ascii = a.unicode() < 0x80 && b.unicode() < 0x80;
    const bool cjk = piece_text::lineHolds(pieces, isCjkLetter);
    return ascii && !cjk && unitBesideNumber(pieces, i);
}

bool bothCjkLetters(const std::vector<CtcPiece>& pieces, size_t i)
{
    return !pieces[i - 1].text.isEmpty() && !pieces[i].text.isEmpty() && isCjkLetter(pieces[i - 1].text.back()) &&
           isCjkLetter(pieces[i].text.front());
}

// The usual blank between two CJK letters of the line (the median), when
// it has enough of them to tell: 0 otherwise. The cells of a terminal or a
// monospace font leave blanks between CJK letters as wide as a space.
int cjkLetterGap(const std::vector<CtcPiece>& pieces, const auto& gapBefore)
{
    std::vector<int> gaps;
    for (size_t i = 1; i < pieces.size(); ++i)
        if (bothCjkLetters(pieces, i))
            gaps.push_back(gapBefore(i));
    if (gaps.size() < 3)
        return 0;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

// The line's usual step between the middles of two neighbouring CJK letters
// with no space's blank between them (the median), when it has two
// such pairs at least: 0 otherwise.
double cjkLetterPitch(const std::vector<CtcPiece>& pieces, const auto& middleOf, const auto& blankApart)
{
    std::vector<double> steps;
    for (size_t i = 1; i < pieces.size(); ++i)
        if (bothCjkLetters(pieces, i) && !blankApart(i))
            steps.push_back(middleOf(i) - middleOf(i - 1));
    if (steps.size() < 2)
        return 0;
    std::sort(steps.begin(), steps.end());
    return steps[steps.size() / 2];
}

// The usual blank between two neighbouring glyphs of the line (the median
// over pairs with no space between them), when it has enough of them: 0
// otherwise.
int usualGlyphGap(const std::vector<CtcPiece>& pieces, const auto& gapBefore)
{
    std::vector<int> gaps;
    for (size_t i = 1; i < pieces.size(); ++i)
        if (!pieces[i - 1].text.trimmed().isEmpty() && !pieces[i].text.trimmed().isEmpty())
            gaps.push_back(gapBefore(i));
    if (gaps.size() < 3)
        return 0;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

bool bothDigits(const std::vector<CtcPiece>& pieces, size_t i)
{
    return pieces[i - 1].text.size() == 1 && pieces[i].text.size() == 1 && asciiDigit(pieces[i - 1].text.front()) &&
           asciiDigit(pieces[i].text.front());
}

// From the middle of the digit before piece i to the middle of its own, in
// crop columns; 0 where their ink is not two glyphs.
double digitStep(const CtcReading& reading, const InkColumns& columns, size_t i)
{
    const auto [a, b] = glyphInk(reading, reading.pieces[i - 1].step, columns);
    const auto [c, d] = glyphInk(reading, reading.pieces[i].step, columns);
    return a >= 0 && c > b ? (c + d - a - b) / 2.0 : 0;
}

// The line's usual step between neighbouring digits (the median), when it
// has three pairs of them at least: 0 otherwise.
double digitPitch(const CtcReading& reading, const InkColumns& columns)
{
    std::vector<double> steps;
    for (size_t i = 1; i < reading.pieces.size(); ++i)
        if (bothDigits(reading.pieces, i))
            if (const double step = digitStep(reading, columns, i); step > 0)
                steps.push_back(step);
    if (steps.size() < 3)
        return 0;
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
    return steps[steps.size() / 2];
}

// The widest run of blank columns in [from, to): where it starts and how
// wide it is (0 wide at the middle of the span where none is blank).
struct Blank {
    int start = 0;
    int width = 0;
};
Blank widestBlank(const std::vector<bool>& ink, int from, int to)
{
    Blank widest{(from + to) / 2, 0};
    int run = 0;
    for (int x = std::max(from, 0); x < std::min<int>(to, int(ink.size())); ++x) {
        run = ink[size_t(x)] ? 0 : run + 1;
        if (run > widest.width)
            widest = Blank{x - run + 1, run};
    }
    return widest;
}

// The runs of inked columns, one a glyph mostly: their middles and widths.
struct InkRun {
    double middle;
    int width;
};
std::vector<InkRun> inkRuns(const std::vector<bool>& ink)
{
    std::vector<InkRun> runs;
    for (int x = 0, n = int(ink.size()); x < n;) {
        if (!ink[size_t(x)]) {
            ++x;
            continue;
        }
        const int first = x;
        while (x < n && ink[size_t(x)])
            ++x;
        runs.push_back({(first + x - 1) / 2.0, x - first});
    }
    return runs;
}

// How well the runs fall on a grid of the pitch (1: all on it), each
// weighed by its width (the two ticks of a thin quote stand off the
// middle of its cell), and where the grid's first cell has its middle. A
// run as wide as n cells is n glyphs whose ink touches.
std::pair<double, double> onGrid(const std::vector<InkRun>& runs, double pitch)
{
    double re = 0, im = 0, weight = 0;
    for (const InkRun& r : runs) {
        const int n = std::max(1, int(r.width / pitch + 0.5));
        for (int k = 0; k < n; ++k) {
            const double middle = r.middle - r.width / 2.0 + (k + 0.5) * r.width / n;
            const double turn = 2 * M_PI * middle / pitch;
            re += r.width * std::cos(turn) / n;
            im += r.width * std::sin(turn) / n;
        }
        weight += r.width;
    }
    const double phase = std::atan2(im, re) / (2 * M_PI) * pitch;
    return {std::hypot(re, im) / weight, phase < 0 ? phase + pitch : phase};
}

// The grid the runs fit best, and how well (0 when too few to tell).
std::pair<CellGrid, double> bestGrid(const std::vector<InkRun>& runs, int height)
{
    if (int(runs.size()) < kGridLeastGlyphs || height < 1)
        return {};
    const double span = runs.back().middle - runs.front().middle;
    const double least = std::max(3.0, height * kGridLeastPitch), most = height * kGridMostPitch;
    // Steps fine enough that the grid drifts a fortieth of a cell at most
    // over the line.
    std::vector<std::pair<double, double>> fits; // pitch, fit
    for (double p = least; p <= most; p *= 1 + p / (20 * std::max(span, 1.0)))
        fits.emplace_back(p, onGrid(runs, p).first);
    double best = 0;
    for (const auto& f : fits)
        best = std::max(best, f.second);
    if (best < kGridLeastFit)
        return {CellGrid{}, best};
    // A grid also fits at half and a third of its pitch: the cell is the
    // widest pitch that fits about as well, at its own best fit.
    auto k = fits.size();
    while (k > 0 && fits[k - 1].second < std::max(kGridLeastFit, best - 0.05))
        --k;
    while (k > 1 && fits[k - 2].second >= fits[k - 1].second)
        --k;
    const double pitch = fits[k - 1].first;
    return {CellGrid{pitch, onGrid(runs, pitch).second}, best};
}

} // namespace

CellGrid cellGrid(const InkColumns& columns)
{
    // The glyphs of a thin font at a small size fall apart into several
    // runs of ink; their faint ink joins them again (and a bold font's
    // neighbours too, whose ink alone keeps them apart).
    const auto [strong, strongFit] = bestGrid(inkRuns(columns.ink), columns.height);
    const auto [faint, faintFit] = bestGrid(inkRuns(columns.trace), columns.height);
    return faintFit > strongFit ? faint : strong;
}

bool wholeEmptyCell(const CellGrid& grid, const std::vector<bool>& ink, int from, int to)
{
    if (grid.pitch <= 0)
        return true;
    const double margin = grid.pitch * kGridCellMargin;
    for (double middle = grid.phase + std::ceil((from - grid.phase) / grid.pitch) * grid.pitch; middle <= to;
         middle += grid.pitch) {
        const int first = int(std::ceil(middle - grid.pitch / 2 + margin));
        const int last = int(std::floor(middle + grid.pitch / 2 - margin));
        if (first < 0 || last >= int(ink.size()))
            continue;
        bool blank = true;
        for (int x = first; x <= last && blank; ++x)
            blank = !ink[size_t(x)];
        if (blank)
            return true;
    }
    return false;
}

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
    out.trace.assign(size_t(w), false);
    out.top.assign(size_t(w), -1);
    out.bottom.assign(size_t(w), -1);
    std::vector<int> inkedInRow(size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        int inked = 0;
        for (int x = 0; x < w; ++x)
            inked += std::abs(gray[size_t(y) * w + x] - background) > limit;
        inkedInRow[size_t(y)] = inked == 0 || inked > w * 9 / 10 ? 0 : inked;
    }
    const std::vector<bool> rows = ownRows(inkedInRow);
    int top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
        if (!rows[size_t(y)])
            continue;
        top = std::min(top, y);
        bottom = y;
        for (int x = 0; x < w; ++x) {
            const int away = std::abs(gray[size_t(y) * w + x] - background);
            if (away > traceLimit(contrast))
                out.trace[size_t(x)] = true;
            if (away <= limit)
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

void addGapSpaces(CtcReading& reading, const InkColumns& columns)
{
    if (columns.ink.empty() || columns.height < 1 || reading.steps < 1)
        return;
    const double perStep = double(columns.ink.size()) / reading.steps;
    const auto blankBefore = [&](size_t i) {
        const CtcPiece& prev = reading.pieces[i - 1];
        const CtcPiece& p = reading.pieces[i];
        // Between ASCII letters, digits and brackets a faint stem closes the
        // gap ("a4f5" of a hash, a thin monospace "("); CJK letters of a
        // hinted font leave faint ink in theirs.
        const auto ascii = [](QChar c) {
            return c.unicode() < 0x80 && (c.isLetterOrNumber() || QStringLiteral("()[]{}").contains(c));
        };
        const bool latin = ascii(prev.text.back()) && ascii(p.text.front());
        const std::vector<bool>& ink = latin && columns.trace.size() == columns.ink.size() ? columns.trace : columns.ink;
        return widestBlank(ink, int((prev.step + 0.5) * perStep), int((p.step + 0.5) * perStep));
    };
    const auto gapBefore = [&](size_t i) { return blankBefore(i).width; };
    // The middle of piece k's ink: between the blanks that part it from its
    // neighbours (a CJK letter's parts may stand apart themselves), or the
    // line's first or last ink.
    const std::vector<bool>& ink = columns.ink;
    const int lineStart = int(std::find(ink.begin(), ink.end(), true) - ink.begin());
    const int lineEnd = int(std::find(ink.rbegin(), ink.rend(), true).base() - ink.begin());
    const auto middleOf = [&](size_t k) {
        const Blank before = k > 0 ? blankBefore(k) : Blank{lineStart, 0};
        const int right = k + 1 < reading.pieces.size() ? blankBefore(k + 1).start : lineEnd;
        return (before.start + before.width + right) / 2.0;
    };
    const int letterGap = cjkLetterGap(reading.pieces, gapBefore);
    const int glyphGap = usualGlyphGap(reading.pieces, gapBefore);
    const bool cjk = piece_text::lineHolds(reading.pieces, isCjkLetter);
    // A monospace line has a space only where a whole cell is empty: thin
    // strokes leave wide blanks in their own cells ("> >", "14 : 37").
    // Measured only for a line that has a gap to judge.
    const std::vector<bool>& faint = columns.trace.size() == columns.ink.size() ? columns.trace : columns.ink;
    const auto placeOf = [&](size_t i) { return int((reading.pieces[i].step + 0.5) * perStep); };
    std::optional<CellGrid> grid;
    const auto lineGrid = [&]() -> const CellGrid& {
        if (!grid)
            grid = cjk ? CellGrid{} : cellGrid(columns);
        return *grid;
    };
    const auto emptyCellBefore = [&](size_t i) {
        return wholeEmptyCell(lineGrid(), faint, placeOf(i - 1), placeOf(i));
    };
    // An opening bracket after a CJK letter that fills a full-width cell
    // with the blanks around it is a full-width one the model read as ASCII
    // ("成功（15/42）"): it brings its own blank.
    // The line's em, where its columns' rows were measured.
    std::optional<double> lineEm;
    const auto em = [&] {
        if (!lineEm)
            lineEm = columns.bottom.size() == columns.ink.size() ? emOfLine(reading.text(), lineMetrics(columns)) : 0.0;
        return *lineEm;
    };
    const auto wideBracketAt = [&](size_t b) {
        if (!isCjkLetter(reading.pieces[b - 1].text.back()) || !opens(reading.pieces[b].text.front()) ||
            b + 1 >= reading.pieces.size() || em() <= 0)
            return false;
        const auto [first, last] = glyphInk(reading, reading.pieces[b].step, columns);
        return first >= 0 && gapBefore(b) + (last - first + 1) + gapBefore(b + 1) >= kFullWidthCellEms * em();
    };
    // Digits stand in cells of one width and a "1" is narrow in its own: two
    // of them leave a space's blank ("11:26" in Clear Sans). A space between
    // two digits moves the second's middle a space further than the line's
    // usual step. (A monospace line's empty cell has told already.)
    std::optional<double> pitch;
    const auto digitsApart = [&](size_t i) {
        if (!bothDigits(reading.pieces, i) || lineGrid().pitch > 0)
            return true;
        if (!pitch)
            pitch = digitPitch(reading, columns);
        return *pitch <= 0 || digitStep(reading, columns, i) >= *pitch * kDigitSpacePitch;
    };
    const int wordGap = std::max(2, int(columns.height * kLatinSpaceGapPerHeight + 0.5));
    // Between two CJK letters the blank must stand out from the line's own
    // between them; where the line has too few to tell, it must be a word's
    // gap (thin strokes of a small size leave wide blanks: "总计").
    const auto cjkSpaceBlank = [&](size_t i) {
        const int least = std::max(2, int(columns.height * spaceGapFor(reading.pieces, i) + 0.5));
        const int standsOut = letterGap > 0 ? int(letterGap * kCjkSpaceOverLetterGap + 0.5) : wordGap;
        return gapBefore(i) >= std::max({least, standsOut, int(std::ceil(em() * kCjkSpaceLeastEms))});
    };
    // A CJK letter fills a cell of one width whatever its ink: a narrow one
    // ("入", "的" in a Kai face) leaves wide blanks on both sides. A space
    // between two moves the second's middle a space (a quarter of an em or
    // more) further than the line's usual step between two with no such blank.
    std::optional<double> cjkPitch;
    const auto cjkApart = [&](size_t i) {
        if (!cjkPitch)
            cjkPitch = cjkLetterPitch(reading.pieces, middleOf, cjkSpaceBlank);
        return *cjkPitch <= 0 || middleOf(i) - middleOf(i - 1) >= *cjkPitch * kCjkSpacePitch;
    };
    std::vector<CtcPiece> out;
    for (size_t i = 0; i < reading.pieces.size(); ++i) {
        if (i > 0) {
            const double perHeight = spaceGapFor(reading.pieces, i);
            int minGap = std::max(2, int(columns.height * perHeight + 0.5));
            // After a hyphen, a slash or a plus that hugs the glyph before it
            // ("linux-image", "d63f-444b", "HTTP/1.1", "Ctrl+Alt") there is no space; one
            // standing apart ("Korvane - Preferences") may have one.
            const bool hugged = joinsWord(reading.pieces, i) && gapBefore(i - 1) < wordGap;
            if (mustStandOut(reading.pieces, i))
                minGap = std::max(minGap, int(glyphGap * kSpaceOverGlyphGap + 0.5));
            const bool cjkPair = bothCjkLetters(reading.pieces, i);
            if (perHeight > 0 && !hugged && gapBefore(i) >= minGap && !wideBracketAt(i) && emptyCellBefore(i) &&
                digitsApart(i) && (!cjkPair || (cjkSpaceBlank(i) && cjkApart(i))))
                out.push_back(CtcPiece{QStringLiteral(" "), (reading.pieces[i - 1].step + reading.pieces[i].step) / 2});
        }
        out.push_back(reading.pieces[i]);
    }
    reading.pieces = std::move(out);
}

} // namespace kv
