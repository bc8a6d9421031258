#include "ocr/LineSpacing.h"

#include "ocr/DigitCells.h"
#include "ocr/InkShapes.h"
#include "ocr/PieceText.h"
#include "ocr/ScriptScore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace kv {
namespace {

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

// Whether piece i is a slash parting a path's names after a Chinese one
// ("~/图片/打开"): the name before it follows a slash itself.
bool slashAfterCjkName(const std::vector<CtcPiece>& pieces, size_t i)
{
    if (piece_text::single(pieces, i) != QLatin1Char('/'))
        return false;
    auto j = std::ptrdiff_t(i) - 1;
    bool cjk = false;
    for (; j >= 0; --j) {
        const QChar c = piece_text::single(pieces, size_t(j));
        if (!isCjkLetter(c) && !piece_text::isAsciiAlnum(c) && c != QLatin1Char('_'))
            break;
        cjk = cjk || isCjkLetter(c);
    }
    return cjk && j >= 0 && piece_text::single(pieces, size_t(j)) == QLatin1Char('/');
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
    if (a == QLatin1Char('_') || b == QLatin1Char('_') || slashAfterCjkName(pieces, i))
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

// Where the word or number of ASCII letters and digits beside the
// boundary before piece i ends on its other side (after it where the CJK
// letter comes first): the boundary before that piece, which holds the
// model's space or a CJK letter; 0 where there is none.
size_t otherSideOf(const std::vector<CtcPiece>& pieces, size_t i, bool cjkFirst)
{
    const auto inWord = [&](std::ptrdiff_t j) {
        const QChar c = piece_text::single(pieces, size_t(j));
        return piece_text::isAsciiAlnum(c) || QStringLiteral(".:,-").contains(c);
    };
    const std::ptrdiff_t step = cjkFirst ? 1 : -1;
    auto j = std::ptrdiff_t(cjkFirst ? i : i - 1);
    while (j >= 0 && j < std::ptrdiff_t(pieces.size()) && inWord(j))
        j += step;
    if (j < 0 || j >= std::ptrdiff_t(pieces.size()))
        return 0;
    const QString& t = pieces[size_t(j)].text;
    if (t.isEmpty() || !(t.trimmed().isEmpty() || isCjkLetter(t.front())))
        return 0;
    return size_t(cjkFirst ? j : j + 1);
}

// Whether the boundary before piece i parts a CJK letter from an ASCII
// letter or digit, either way round.
bool cjkBesideAscii(const CtcPiece& before, const CtcPiece& after)
{
    if (before.text.isEmpty() || after.text.isEmpty())
        return false;
    const QChar a = before.text.back(), b = after.text.front();
    return (isCjkLetter(a) && piece_text::isAsciiAlnum(b)) || (piece_text::isAsciiAlnum(a) && isCjkLetter(b));
}
bool cjkBesideAscii(const std::vector<CtcPiece>& pieces, size_t i)
{
    return cjkBesideAscii(pieces[i - 1], pieces[i]);
}

// Whether piece i is the model's space between a CJK letter and an ASCII
// letter or digit, either way round.
bool spaceBesideCjk(const std::vector<CtcPiece>& pieces, size_t i)
{
    return i + 1 < pieces.size() && !pieces[i].text.isEmpty() && pieces[i].text.trimmed().isEmpty() &&
           cjkBesideAscii(pieces[i - 1], pieces[i + 1]);
}

// Whether ink between the glyphs of pieces i - 1 and i holds no piece: a
// glyph the model dropped (a currency sign before its amount, "运费
// €817.34"), which brings blanks of its own. A sign hugs its amount; ink
// nearer the glyph before is a stroke of that glyph standing apart ("时"
// in a Kai face at a small size).
bool unreadInkBetween(const CtcReading& reading, const InkColumns& columns, size_t i)
{
    const int from = glyphInk(reading, reading.pieces[i - 1].step, columns).second + 1;
    const int to = glyphInk(reading, reading.pieces[i].step, columns).first - 1;
    for (int x = std::max(from, 0); x <= to; ++x) {
        if (!columns.ink[size_t(x)])
            continue;
        const int first = x;
        while (x + 1 <= to && columns.ink[size_t(x + 1)])
            ++x;
        if (first - from >= to - x && !pieceInColumns(reading, columns, {first, x}))
            return true;
    }
    return false;
}

bool bothCjkLetters(const std::vector<CtcPiece>& pieces, size_t i)
{
    return !pieces[i - 1].text.isEmpty() && !pieces[i].text.isEmpty() && isCjkLetter(pieces[i - 1].text.back()) &&
           isCjkLetter(pieces[i].text.front());
}

// The usual blank between two neighbouring pieces of the line that pass
// the test (the median), when it has `least` such pairs at least: -1
// otherwise.
int usualGap(const std::vector<CtcPiece>& pieces, const auto& gapBefore, const auto& pairTest, size_t least)
{
    std::vector<int> gaps;
    for (size_t i = 1; i < pieces.size(); ++i)
        if (pairTest(i))
            gaps.push_back(gapBefore(i));
    if (gaps.empty() || gaps.size() < least)
        return -1;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

// The usual blank between two CJK letters of the line, when it has enough
// of them to tell: 0 otherwise. The cells of a terminal or a monospace
// font leave blanks between CJK letters as wide as a space.
int cjkLetterGap(const std::vector<CtcPiece>& pieces, const auto& gapBefore)
{
    return std::max(0, usualGap(pieces, gapBefore, [&](size_t i) { return bothCjkLetters(pieces, i); }, 3));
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

// The usual blank between two neighbouring glyphs of the line (over pairs
// with no space between them), when it has enough of them: 0 otherwise.
int usualGlyphGap(const std::vector<CtcPiece>& pieces, const auto& gapBefore)
{
    const auto glyphs = [&](size_t i) {
        return !pieces[i - 1].text.trimmed().isEmpty() && !pieces[i].text.trimmed().isEmpty();
    };
    return std::max(0, usualGap(pieces, gapBefore, glyphs, 3));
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

} // namespace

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
    const auto inkOf = [&](size_t k) {
        const Blank before = k > 0 ? blankBefore(k) : Blank{lineStart, 0};
        const int right = k + 1 < reading.pieces.size() ? blankBefore(k + 1).start : lineEnd;
        return std::pair{before.start + before.width, right};
    };
    const auto middleOf = [&](size_t k) {
        const auto [left, right] = inkOf(k);
        return (left + right) / 2.0;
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
    // Kai and Ming faces set narrow digits and letters in wide side bearings:
    // beside a CJK letter they leave a blank near a space's without one
    // ("已保存78个日志", "用Chrome打开"). A space there must widen the blank
    // past both glyphs' own bearings: half the line's usual blanks between
    // two CJK letters and between two ASCII glyphs of the same kind, all
    // measured on the strong ink the blank beside the CJK letter is. Where
    // the line has no two CJK letters side by side ("第 9 页"), the letter's
    // bearing is half what its ink leaves of its em-wide cell.
    const auto strongGapBefore = [&](size_t i) {
        return widestBlank(columns.ink, placeOf(i - 1), placeOf(i)).width;
    };
    const auto pairsOf = [&](const auto& test) {
        const auto both = [&](size_t i) {
            return test(piece_text::single(reading.pieces, i - 1)) && test(piece_text::single(reading.pieces, i));
        };
        return usualGap(reading.pieces, strongGapBefore, both, 1);
    };
    const auto asciiLetter = [](QChar c) { return piece_text::isAsciiLetter(c); };
    std::optional<std::array<int, 3>> sideGaps; // CJK letters, digits, letters
    const auto bearingsBlank = [&](size_t i) {
        if (!cjkBesideAscii(reading.pieces, i))
            return 0;
        const QChar a = reading.pieces[i - 1].text.back(), b = reading.pieces[i].text.front();
        const bool cjkFirst = isCjkLetter(a);
        // A letter right before a number may be a currency sign read as one
        // ("金额 E73.83"), its blank a sign's.
        if (cjkFirst && piece_text::isAsciiLetter(b) && piece_text::single(reading.pieces, i + 1).isDigit())
            return 0;
        if (cjkFirst && b.isDigit() && unreadInkBetween(reading, columns, i))
            return 0;
        // So may a price right after a CJK letter ("运费 £29.72" with the
        // sign's ink joined to the amount's).
        if (cjkFirst && piece_text::priceFrom(reading.pieces, i))
            return 0;
        if (!sideGaps)
            sideGaps = {pairsOf(isCjkLetter), pairsOf(asciiDigit), pairsOf(asciiLetter)};
        const double e = em() > 0 ? em() : columns.height;
        const int own = asciiDigit(cjkFirst ? b : a) ? (*sideGaps)[1] : (*sideGaps)[2];
        const double asciiBearing = own >= 0 ? own / 2.0 : kAsciiBearingPerHeight * columns.height;
        const auto [left, right] = inkOf(cjkFirst ? i - 1 : i);
        const double cjkBearing = (*sideGaps)[0] >= 0 ? (*sideGaps)[0] / 2.0 : std::max(0.0, (e - (right - left)) / 2);
        return int(std::ceil(cjkBearing + asciiBearing + kCjkSpaceOverBearingsPerHeight * columns.height));
    };
    // A text that sets its numbers and Latin words apart from CJK letters
    // does so on both sides ("共 18 个"): where the other side holds the
    // model's space or a blank past the bearings, this side's usual gap
    // will do.
    const auto usualMinGap = [&](size_t i) {
        return std::max(2, int(columns.height * spaceGapFor(reading.pieces, i) + 0.5));
    };
    const auto besideCjkBlank = [&](size_t i) {
        if (!cjkBesideAscii(reading.pieces, i))
            return 0;
        const size_t other = otherSideOf(reading.pieces, i, isCjkLetter(reading.pieces[i - 1].text.back()));
        if (other == 0)
            return bearingsBlank(i);
        const auto space = [&](size_t j) { return reading.pieces[j].text.trimmed().isEmpty(); };
        const bool spaced = space(other - 1) || space(other) ||
                            (cjkBesideAscii(reading.pieces, other) &&
                             gapBefore(other) >= std::max(usualMinGap(other), bearingsBlank(other)));
        return spaced ? 0 : bearingsBlank(i);
    };
    // The least blank a space needs before piece i.
    const auto leastGap = [&](size_t i) {
        int least = usualMinGap(i);
        if (mustStandOut(reading.pieces, i))
            least = std::max(least, int(glyphGap * kSpaceOverGlyphGap + 0.5));
        // Before a unit after a one its cell's own blank is no space ("1pm");
        // a word of more letters is no unit ("1 opens").
        const int letters = lettersRun(reading.pieces, i, 1);
        if (letters > 0 && letters <= kUnitMostLetters)
            least += narrowOneBlank(reading, columns, i - 1);
        return std::max(least, besideCjkBlank(i));
    };
    // A line sets its numbers and Latin words apart from CJK letters all one
    // way. Where one of them has no space's blank and none has a clear one
    // or the model's space, a blank that only just reaches a space's is a
    // glyph's bearing ("第69个Korvane设置" in a Kai face).
    bool joinedBesideCjk = false, apartBesideCjk = false;
    for (size_t i = 1; i < reading.pieces.size(); ++i) {
        if (spaceBesideCjk(reading.pieces, i)) {
            apartBesideCjk = true;
        } else if (cjkBesideAscii(reading.pieces, i)) {
            const int margin = gapBefore(i) - leastGap(i);
            joinedBesideCjk = joinedBesideCjk || margin < 0;
            apartBesideCjk = apartBesideCjk || margin >= kCjkSpaceClearMargin;
        }
    }
    const auto bearingOnly = [&](size_t i) {
        return joinedBesideCjk && !apartBesideCjk && cjkBesideAscii(reading.pieces, i) &&
               gapBefore(i) < leastGap(i) + kCjkSpaceClearMargin;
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
        const int least = usualMinGap(i);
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
            // After a hyphen, a slash or a plus that hugs the glyph before it
            // ("linux-image", "d63f-444b", "HTTP/1.1", "Ctrl+Alt") there is no space; one
            // standing apart ("Korvane - Preferences") may have one.
            const bool hugged = joinsWord(reading.pieces, i) && gapBefore(i - 1) < wordGap;
            const bool cjkPair = bothCjkLetters(reading.pieces, i);
            if (perHeight > 0 && !hugged && gapBefore(i) >= leastGap(i) && !bearingOnly(i) && !wideBracketAt(i) &&
                emptyCellBefore(i) && digitsApart(i) && (!cjkPair || (cjkSpaceBlank(i) && cjkApart(i))))
                out.push_back(CtcPiece{QStringLiteral(" "), (reading.pieces[i - 1].step + reading.pieces[i].step) / 2});
        }
        out.push_back(reading.pieces[i]);
    }
    reading.pieces = std::move(out);
}

} // namespace kv
