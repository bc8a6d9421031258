#include "ocr/Lookalikes.h"

#include "ocr/DecodingRules.h"
#include "ocr/DetectionMap.h"
#include "ocr/GlyphParts.h"
#include "ocr/InkShapes.h"
#include "ocr/LineSpacing.h"
#include "ocr/ModelSession.h"
#include "ocr/PieceText.h"

#include "core/Cjk.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include <QRegularExpression>

namespace kv {
namespace {

using namespace piece_text;

// A function key's name whose other digit the model read as the letter it
// resembles ("F1o", "F1l"): "F" and two of 0-9, o, O, l, I. Its digit is
// right; the word is no word of letters.
bool functionKey(const std::vector<CtcPiece>& pieces, size_t first, size_t last)
{
    if (last != first + 2 || single(pieces, first) != QLatin1Char('F'))
        return false;
    for (size_t j = first + 1; j <= last; ++j)
        if (const QChar c = single(pieces, j); !c.isDigit() && !QStringLiteral("oOlI").contains(c))
            return false;
    return true;
}

// The digit a letter is shaped like: "1" for "l" and "I", "0" for "o"
// and "O"; none for others.
QChar digitLookalike(QChar c)
{
    return QStringLiteral("lI").contains(c) ? QLatin1Char('1') : QStringLiteral("oO").contains(c) ? QLatin1Char('0') : QChar();
}

// A measure's unit written right after its number ("1pm", "0px", "2nd";
// "1lpm", a reading of "11pm"): where the unit starts in the word [first,
// last], after a number that opens with a digit and holds digits or
// letters shaped like one; 0 where the word is no such measure. Only units
// no word of letters spells with the digit's look-alike ("0pt" may be
// "opt").
size_t unitStart(const std::vector<CtcPiece>& pieces, size_t first, size_t last)
{
    static const QStringList units{"am",  "pm",  "px",  "em",  "ms",  "min", "hr",  "hrs", "fps", "st", "nd",
                                   "rd",  "th",  "kb",  "mb",  "gb",  "tb",  "kib", "mib", "gib", "hz", "khz",
                                   "mhz", "ghz", "bit", "dpi", "mm",  "cm",  "km",  "kg",  "mg",  "ml", "rem"};
    if (last <= first || !single(pieces, first).isDigit())
        return 0;
    size_t start = first + 1;
    while (start < last && (single(pieces, start).isDigit() || !digitLookalike(single(pieces, start)).isNull()))
        ++start;
    QString unit;
    for (size_t j = start; j <= last; ++j)
        unit += single(pieces, j);
    return units.contains(unit.toLower()) ? start : 0;
}

// Whether the word around piece i is a group of a key or an id joined by
// hyphens to another group that mixes letters and digits
// ("5RGVC-CDCD6-D3338"): its letters and digits are mixed at will.
bool groupOfKey(const std::vector<CtcPiece>& pieces, size_t i)
{
    const auto inToken = [&](std::ptrdiff_t j) {
        return j >= 0 && j < std::ptrdiff_t(pieces.size()) &&
               (isAsciiAlnum(single(pieces, size_t(j))) || single(pieces, size_t(j)) == QLatin1Char('-'));
    };
    auto first = std::ptrdiff_t(i), last = std::ptrdiff_t(i);
    while (inToken(first - 1))
        --first;
    while (inToken(last + 1))
        ++last;
    bool letters = false, digits = false, own = false;
    for (auto j = first; j <= last + 1; ++j) {
        const QChar c = j <= last ? single(pieces, size_t(j)) : QLatin1Char('-');
        if (c != QLatin1Char('-')) {
            letters = letters || c.isLetter();
            digits = digits || c.isDigit();
            own = own || j == std::ptrdiff_t(i);
            continue;
        }
        if (letters && digits && !own)
            return true;
        letters = digits = own = false;
    }
    return false;
}

// A digit inside a word of letters: a letter right beside it and no other
// digit in its word (a hash or a version mixes letters and digits), the word
// ending at spaces and signs.
bool digitInWord(const std::vector<CtcPiece>& pieces, size_t i)
{
    const QChar before = i > 0 ? single(pieces, i - 1) : QChar();
    const QChar after = single(pieces, i + 1);
    if (!isAsciiLetter(before) && !isAsciiLetter(after))
        return false;
    // A digit ending a word numbers it ("sdb1", "eth0", "F1") unless a key
    // follows ("Ctr1+N"); a word of capitals ending in "0" is the capitals'
    // rule's.
    if (isAsciiLetter(before) && !isAsciiAlnum(after) && after != QLatin1Char('+'))
        return false;
    int digits = 0;
    bool hexOnly = true;
    auto first = std::ptrdiff_t(i), last = std::ptrdiff_t(i);
    for (const int dir : {-1, 1})
        for (auto j = std::ptrdiff_t(i) + dir; j >= 0 && j < std::ptrdiff_t(pieces.size()); j += dir) {
            const QChar c = single(pieces, size_t(j));
            if (!isAsciiAlnum(c))
                break;
            digits += c.isDigit();
            hexOnly = hexOnly && (c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c));
            first = std::min(first, j);
            last = std::max(last, j);
        }
    // "0xFF" and a short hash ("3fa9e") are numbers whatever their letters.
    const bool hexLiteral = single(pieces, size_t(first)) == QLatin1Char('0') &&
                            QStringLiteral("xX").contains(single(pieces, size_t(first) + 1));
    const bool shortHash = hexOnly && last - first >= 3;
    // A digit and one letter after a point that follows no letter is a
    // fraction with its format or unit (".1f", ":.2e"); a hidden file's
    // name starts there too (".1ocal").
    const bool fraction = before == QLatin1Char('.') && !isAsciiLetter(i > 1 ? single(pieces, i - 2) : QChar()) &&
                          last == first + 1;
    return digits == 0 && !hexLiteral && !shortHash && !fraction && !functionKey(pieces, size_t(first), size_t(last)) &&
           unitStart(pieces, size_t(first), size_t(last)) == 0 && !groupOfKey(pieces, i);
}

// The word of piece i: the run of one-character ASCII letter and digit
// pieces around it, [first, last].
std::pair<size_t, size_t> wordAround(const std::vector<CtcPiece>& pieces, size_t i)
{
    size_t first = i, last = i;
    while (first > 0 && isAsciiAlnum(single(pieces, first - 1)))
        --first;
    while (isAsciiAlnum(single(pieces, last + 1)))
        ++last;
    return {first, last};
}

// Whether the letter is drawn like the digit in some face ("0" and "O",
// "1" and "l", "5" and "S"): only such a runner-up tells a digit misread.
// "1h" is a number with its unit whatever the model holds second.
bool shapedLike(QChar digit, QChar letter)
{
    static const QStringList shapes{"oqd", "li", "z", "", "", "s", "bg", "", "b", "gq"};
    const int d = digit.digitValue();
    return d >= 0 && d <= 9 && shapes[d].contains(letter.toLower());
}

// A letter shaped like a digit inside a number: a digit right beside it,
// nothing but digits in its word or before the word's unit ("1lpm"), one
// of them another digit than its own ("10:4l:09", "[10o%]"; "0o0" may be a
// word of capitals the model read as zeros) or a unit after them.
bool letterInNumber(const std::vector<CtcPiece>& pieces, size_t i)
{
    const QChar own = digitLookalike(single(pieces, i));
    const QChar before = i > 0 ? single(pieces, i - 1) : QChar();
    const QChar after = single(pieces, i + 1);
    if (own.isNull() || !(before.isDigit() || after.isDigit()))
        return false;
    auto [first, last] = wordAround(pieces, i);
    const size_t unit = unitStart(pieces, first, last);
    if (unit > 0 && i >= unit)
        return false;
    if (unit > 0)
        last = unit - 1;
    bool other = unit > 0;
    for (size_t j = first; j <= last; ++j) {
        const QChar c = single(pieces, j);
        if (j != i && !c.isDigit())
            return false;
        other = other || (j != i && c != own);
    }
    return other;
}

// Lower-case letters whose capital has the same shape, only larger.
bool caseLookalike(QChar c)
{
    return QStringLiteral("cosvwxz").contains(c);
}

// The letter has the case of the word's other letters: a capital among
// capitals, a small letter among small ones.
bool caseFits(const std::vector<CtcPiece>& pieces, size_t i, QChar letter)
{
    int upper = 0, lower = 0;
    for (const int dir : {-1, 1})
        for (auto j = std::ptrdiff_t(i) + dir; j >= 0 && j < std::ptrdiff_t(pieces.size()); j += dir) {
            const QChar c = single(pieces, size_t(j));
            if (!isAsciiAlnum(c))
                break;
            upper += c.isUpper();
            lower += c.isLower();
        }
    return letter.isUpper() ? lower == 0 && upper > 0 : lower > 0;
}

// A piece standing alone as a word: a space or the line's start before it,
// a space, the end or punctuation after ("Line l:" is "Line 1:"; "-l" is an
// option).
bool loneWord(const std::vector<CtcPiece>& pieces, size_t i)
{
    const QChar before = i > 0 ? single(pieces, i - 1) : QChar(' ');
    const QChar after = i + 1 < pieces.size() ? single(pieces, i + 1) : QChar(' ');
    return before.isSpace() && (after.isSpace() || QStringLiteral(":.,;)").contains(after));
}

// A glyph the model reads for a bar, alone between blanks ("src/ I head").
bool barBetweenWords(const std::vector<CtcPiece>& pieces, size_t i)
{
    const QChar c = single(pieces, i);
    const auto blank = [&](std::ptrdiff_t j) {
        return j < 0 || j >= std::ptrdiff_t(pieces.size()) || pieces[size_t(j)].text.trimmed().isEmpty();
    };
    return !c.isNull() && QStringLiteral("Il1\u2193").contains(c) && blank(std::ptrdiff_t(i) - 1) &&
           blank(std::ptrdiff_t(i) + 1);
}

bool greekLetter(QChar c)
{
    return c.unicode() >= 0x0370 && c.unicode() <= 0x03FF && c.isLetter();
}

// A theta the model reads for a dotted or slashed zero: in a line of no
// other Greek letter, in a run of signs holding an ASCII digit ("3:θ:0",
// "list[θ]" beside "1") or opening a hex number ("θx2C").
bool zeroReadAsTheta(const std::vector<CtcPiece>& pieces, size_t i)
{
    const QChar c = single(pieces, i);
    if (c != QChar(0x03B8) && c != QChar(0x0398))
        return false;
    for (const CtcPiece& p : pieces)
        for (const QChar t : p.text)
            if (greekLetter(t) && t != QChar(0x03B8) && t != QChar(0x0398))
                return false;
    if (QStringLiteral("xX").contains(single(pieces, i + 1)) && isAsciiAlnum(single(pieces, i + 2)))
        return true;
    const auto blank = [&](size_t j) { return pieces[j].text.trimmed().isEmpty(); };
    for (size_t j = i; j > 0 && !blank(j - 1); --j)
        if (const QChar t = single(pieces, j - 1); t.unicode() < 0x80 && t.isDigit())
            return true;
    for (size_t j = i + 1; j < pieces.size() && !blank(j); ++j)
        if (const QChar t = single(pieces, j); t.unicode() < 0x80 && t.isDigit())
            return true;
    return false;
}

// The element-of sign the model reads for a euro in monospace and Ming
// faces: before a price ("Paid ∈ 2,861.11", "-∈16.76") it is the euro.
bool euroReadAsElementOf(const std::vector<CtcPiece>& pieces, size_t i)
{
    return single(pieces, i) == QChar(0x2208) && priceFromOverSpace(pieces, i + 1);
}

// A quote placed as in prose: opening after a space, the line's start or a
// CJK letter, closing before one or punctuation. Code puts quotes against
// brackets and signs ("find(\"key\")"), where they stay straight.
// A line of code, a command or data: brackets, signs of code, options
// ("--since") or a quote that opens a key's value or closes a key ("a": 1).
// Quotes there are straight, however they stand.
bool codeLine(const std::vector<CtcPiece>& pieces)
{
    QString text;
    for (const CtcPiece& p : pieces)
        text += p.text;
    static const QRegularExpression code(QStringLiteral("[{}\\[\\]<>=|\\\\;$#]|--|(^|\\s)-\\w|\"\\s*:|:\\s*\""));
    return text.contains(code);
}

bool quotesProse(const std::vector<CtcPiece>& pieces, size_t i)
{
    const auto at = [&](std::ptrdiff_t j) {
        return j < 0 || j >= std::ptrdiff_t(pieces.size()) ? QChar() : pieces[size_t(j)].text.front();
    };
    const QChar before = at(std::ptrdiff_t(i) - 1), after = at(std::ptrdiff_t(i) + 1);
    const auto blank = [](QChar c) { return c.isNull() || c.isSpace(); };
    const auto code = [](QChar c) { return QStringLiteral("()[]{}=,+<>\\/%$").contains(c); };
    if (code(before) || code(after))
        return false;
    if (isCjk(before) || isCjk(after))
        return true;
    return (blank(before) && after.isLetterOrNumber()) ||
           (before.isLetterOrNumber() && (blank(after) || QStringLiteral(".,;:!?").contains(after)));
}

bool curlyQuote(QChar c)
{
    return c == QChar(0x201C) || c == QChar(0x201D);
}

// Whether a quote the model read curly has ink that leans as a curly
// quote's does.
bool curlyMarkLeans(const CtcReading& reading, const QImage& crop, const InkColumns& columns)
{
    for (size_t j = 0; j < reading.pieces.size(); ++j)
        if (curlyQuote(single(reading.pieces, j)) && quoteInkLeans(crop, reading, reading.pieces[j].step, columns))
            return true;
    return false;
}

// Whether the line's two quote marks are a straight pair by their ink: both
// shapes known, and the closing one not drawn as a curly pair's.
bool straightPair(const CtcReading& reading, const QImage& crop, const InkColumns& columns)
{
    std::vector<QuoteShape> marks;
    for (size_t j = 0; j < reading.pieces.size(); ++j)
        if (const QChar c = single(reading.pieces, j); c == QLatin1Char('"') || curlyQuote(c))
            marks.push_back(quoteShape(crop, reading, reading.pieces[j].step, columns));
    return marks.size() == 2 && marks[0].valid && marks[1].valid && !closesCurly(marks[0], marks[1]);
}

// Whether the line's straight double quotes are curly ones: every one of
// them placed as in prose with a curly runner-up (a pair is never mixed:
// "module.txt" kept one straight), and the ink of one at least leaning as a
// curly quote's does. At screen sizes many curly quotes look straight, and
// straight ones are far more common on screens: where the ink cannot tell,
// the model's reading stands (its own curly reading of the other mark tells
// nothing: it reads straight quotes curly as often). Where the ink of that
// curly mark leans too, the pair is curly, and a straight mark whose own
// ink leans is curled whatever its runner-up ("“render\"" at ratio 2).
bool quotesCurl(const CtcReading& reading, const QImage& crop, const InkColumns& columns)
{
    const std::vector<CtcPiece>& pieces = reading.pieces;
    if (!ruleOn(DecodingRule::Lookalikes) || codeLine(pieces) || straightPair(reading, crop, columns))
        return false;
    std::optional<bool> pairLeans; // measured once, where a mark needs it
    bool leans = false;
    for (size_t j = 0; j < pieces.size(); ++j) {
        if (single(pieces, j) != QLatin1Char('"'))
            continue;
        if (!quotesProse(pieces, j))
            return false;
        const bool inkLeans = quoteInkLeans(crop, reading, pieces[j].step, columns);
        if (!runnerUpIs(pieces[j], curlyQuote)) {
            if (!inkLeans)
                return false;
            if (!pairLeans)
                pairLeans = curlyMarkLeans(reading, crop, columns);
            if (!*pairLeans)
                return false;
        }
        leans = leans || inkLeans;
    }
    return leans;
}

// The curly form of the straight quote at i: the line's quote marks
// alternate, opening and closing.
QChar curledQuote(const std::vector<CtcPiece>& pieces, size_t i)
{
    int before = 0;
    for (size_t j = 0; j < i; ++j)
        if (const QChar c = single(pieces, j); c == QLatin1Char('"') || curlyQuote(c))
            ++before;
    return before % 2 == 0 ? QChar(0x201C) : QChar(0x201D);
}

void settleOne(std::vector<CtcPiece>& pieces, size_t i, bool curlQuotes)
{
    CtcPiece& p = pieces[i];
    const QChar c = single(pieces, i);
    if (c.isNull())
        return;
    const auto take = [&p] { std::swap(p.text, p.other); };
    const bool lookalikes = ruleOn(DecodingRule::Lookalikes);
    if (lookalikes && c.unicode() < 0x80 && c.isDigit() && digitInWord(pieces, i) &&
        runnerUpIs(p, [c](QChar o) { return isAsciiLetter(o) && shapedLike(c, o); })) {
        // The runner-up in the word's case: "0K" held "o" for the "O" of OK.
        const QChar o = p.other.front();
        const QChar other = o.isUpper() ? o.toLower() : o.toUpper();
        if (caseFits(pieces, i, o))
            take();
        else if (caseLookalike(o.toLower()) && caseFits(pieces, i, other))
            p.text = QString(other);
    }
    else if (lookalikes && c == QLatin1Char('l') && loneWord(pieces, i) && runnerUpIs(p, [](QChar o) { return o == '1'; }))
        take();
    else if (lookalikes && letterInNumber(pieces, i) && runnerUpIs(p, [c](QChar o) { return o == digitLookalike(c); }))
        take();
    else if (lookalikes && zeroReadAsTheta(pieces, i))
        p.text = QStringLiteral("0");
    else if (lookalikes && euroReadAsElementOf(pieces, i))
        p.text = QString(QChar(0x20AC));
    else if (lookalikes && c == QLatin1Char('"') && curlQuotes) {
        if (runnerUpIs(p, curlyQuote))
            take();
        else
            p.text = QString(curledQuote(pieces, i));
    }
}

// ".." right after a letter, not followed by a third period.
bool ellipsisAt(const std::vector<CtcPiece>& pieces, size_t i)
{
    const QChar dot('.');
    return i > 0 && single(pieces, i) == dot && single(pieces, i + 1) == dot && single(pieces, i + 2) != dot &&
           !pieces[i - 1].text.isEmpty() && pieces[i - 1].text.back().isLetter();
}

// The highest row, in the columns `middle`, of the ink joined (8-connected,
// faint pixels too: a thin stem's join it) to the ink of the columns `span`
// below row `below`; -1 when they hold none there. A neighbour's arm
// reaching over the letter's side ("YoY" kerned) may touch it, but stands
// beside its middle columns, not over them.
int joinedInkTop(const QImage& img, const InkColumns& columns, std::pair<int, int> span, int below,
                 std::pair<int, int> middle)
{
    const int w = img.width(), h = img.height();
    std::vector<float> away(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            away[size_t(y) * size_t(w) + size_t(x)] = float(std::abs(qGray(img.pixel(x, y)) - columns.background));
    std::vector<int> label;
    forEachComponent(away.data(), w, h, float(traceLimit(columns.contrast)), label, [](const Component&) {});
    std::vector<int> joined;
    for (int x = std::max(span.first, 0); x <= std::min(span.second, w - 1); ++x)
        for (int y = std::max(below, 0); y < h; ++y)
            if (const int id = label[size_t(y) * size_t(w) + size_t(x)]; id > 0 && (joined.empty() || joined.back() != id))
                joined.push_back(id);
    for (int y = 0; y < h; ++y)
        for (int x = std::max(middle.first, 0); x <= std::min(middle.second, w - 1); ++x)
            if (std::find(joined.begin(), joined.end(), label[size_t(y) * size_t(w) + size_t(x)]) != joined.end())
                return y;
    return -1;
}

// The ink of the small letter at piece i where the model placed it at the
// end of the letter before ("GHz" at 10 px: the z's step stands by the H's
// right stem): the run there holds that letter's place, and the next run, a
// step or two on, holds no piece's. {-1, -1} where the step is its own.
std::pair<int, int> inkAfterNeighbour(const CtcReading& reading, size_t i, const InkColumns& columns)
{
    const std::pair<int, int> glyph = glyphInk(reading, reading.pieces[i].step, columns);
    const double perStep = double(columns.ink.size()) / std::max(reading.steps, 1);
    // The letter's place at the run's end or past it: inside it, the run
    // may be the letter's ink joined to its neighbour's ("BoM").
    if (glyph.first < 0 || (reading.pieces[i].step + 0.5) * perStep < glyph.second ||
        !pieceInColumns(reading, columns, glyph, i))
        return {-1, -1};
    const int width = int(columns.ink.size());
    int first = glyph.second + 1;
    while (first < width && !columns.ink[size_t(first)])
        ++first;
    if (first >= width || first - glyph.second > 2 * perStep)
        return {-1, -1};
    // A letter after it placed before that run makes the run a kerned
    // pair's ("VoIP": the o's ink joins the V's), and the next run that
    // letter's.
    for (size_t j = i + 1; j < reading.pieces.size(); ++j)
        if ((reading.pieces[j].step + 0.5) * perStep < first)
            return {-1, -1};
    int last = first;
    while (last + 1 < width && columns.ink[size_t(last + 1)])
        ++last;
    if (pieceInColumns(reading, columns, {first, last}, i))
        return {-1, -1};
    return {first, last};
}

// Whether the small letter at piece i stands as high as the word's
// capitals: an "o" or a "z" is the x-height, a capital's top is well above
// it. True when the ink cannot tell.
bool standsAsHighAsCapitals(const CtcReading& reading, const InkColumns& columns, const QImage& crop, size_t i,
                            size_t first, size_t last)
{
    const LineMetrics metrics = lineMetrics(columns);
    if (metrics.baseline < 0)
        return true;
    const auto heightOf = [&](size_t j) {
        const int top = glyphTop(reading, reading.pieces[j].step, columns);
        return top < 0 ? -1 : metrics.baseline - top + 1;
    };
    int capital = 0;
    for (size_t j = first; j <= last; ++j)
        if (j != i && single(reading.pieces, j).isUpper())
            capital = std::max(capital, heightOf(j));
    // The letter's own top: the highest ink within half a step of its place,
    // not its whole run of ink, which a kerned neighbour joins ("YoY"); a
    // column inked in the capitals' upper half only holds the tip of a
    // neighbour's arm reaching over the letter.
    const double perStep = double(columns.ink.size()) / std::max(reading.steps, 1);
    const double middle = (reading.pieces[i].step + 0.5) * perStep;
    const int reach = std::max(1, int(perStep / 2));
    int from = std::max(0, int(middle) - reach);
    int to = std::min(int(columns.ink.size()) - 1, int(middle) + reach);
    const std::pair<int, int> moved = inkAfterNeighbour(reading, i, columns);
    if (moved.first >= 0)
        std::tie(from, to) = moved;
    int top = -1;
    for (int x = from; x <= to; ++x)
        if (columns.ink[size_t(x)] && columns.bottom[size_t(x)] >= metrics.baseline - capital / 2)
            top = top < 0 ? columns.top[size_t(x)] : std::min(top, columns.top[size_t(x)]);
    // Where the crop is at hand, only the ink joined to the letter's lower
    // half counts (the columns were measured on it laid on white); a letter
    // whose top is a bowl or a bar across its middle ("o", "c", "s", "z")
    // has it there, where an "x", a "v" or a "w" has its crossing or its
    // foot.
    std::pair<int, int> topColumns{from, to};
    if (QStringLiteral("cosz").contains(single(reading.pieces, i)))
        if (const auto [first, last] = moved.first >= 0 ? moved : ownGlyph(reading, i, columns); first >= 0)
            topColumns = {(first + last) / 2 - (last - first) / 6, (first + last + 1) / 2 + (last - first) / 6};
    if (top >= 0 && crop.width() == int(columns.ink.size()))
        if (const int joined =
                joinedInkTop(opaqueImage(crop), columns, {from, to}, metrics.baseline - capital / 2, topColumns);
            joined >= 0)
            top = std::max(top, joined);
    // A "w" stands low in its middle columns and reaches its top at its
    // sides: where its run of ink holds no other letter, the run's top is
    // its own ("wARN"). Ink joined to it is no measure: at small sizes a
    // small letter's faint edge joins the capital it is kerned against.
    if (single(reading.pieces, i) == QLatin1Char('w'))
        if (const auto [a, b] = glyphInk(reading, reading.pieces[i].step, columns);
            a >= 0 && !pieceInColumns(reading, columns, {a, b}, i))
            top = std::min(top < 0 ? columns.top[size_t(a)] : top, inkRows(columns, a, b).first);
    const int own = top < 0 ? -1 : metrics.baseline - top + 1;
    // Small capitals stand a pixel or two over the x-height, which hinting
    // may round up ("QoQ" at 11 px: 6 of 7): there the letter must reach
    // the capitals' top.
    const double least = capital < kSmallCapitalPixels ? capital : capital * 0.85;
    return capital <= 0 || own <= 0 || own >= least;
}

// In a word of capitals ("CxX", "TODo", "K0RVANE"), a lower-case letter
// shaped like its capital is the capital, and a zero among at least three
// capitals and no other digit is the letter O, as is one among fewer whose
// ring lacks the mark of the line's other zeros.
void settleCapitalWords(CtcReading& reading, const InkColumns& columns, const QImage& crop)
{
    std::vector<CtcPiece>& pieces = reading.pieces;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QChar c = single(pieces, i);
        if (c.isNull() || (!caseLookalike(c) && c != QLatin1Char('0')))
            continue;
        const auto [first, last] = wordAround(pieces, i);
        if (c == QLatin1Char('s') && i == last && i > first)
            continue; // the plural of an acronym ("URLs")
        int capitals = 0, others = 0;
        for (size_t j = first; j <= last; ++j) {
            const QChar o = single(pieces, j);
            if (j == i || (c != QLatin1Char('0') && caseLookalike(o)))
                continue;
            (o.isUpper() ? capitals : others) += 1;
        }
        const bool letterO = others == 0 && (capitals >= 3 || (capitals >= 1 &&
                                                              unmarkedAmongMarked(reading, columns, crop, i, wordAround(pieces, i))));
        if (c == QLatin1Char('0') ? letterO
                                  : capitals >= 2 && others == 0 &&
                                        standsAsHighAsCapitals(reading, columns, crop, i, first, last))
            pieces[i].text = c == QLatin1Char('0') ? QStringLiteral("O") : QString(c.toUpper());
    }
}

} // namespace

void settleLookalikes(CtcReading& reading, const InkColumns& columns, const QImage& crop)
{
    const bool curlQuotes = quotesCurl(reading, crop, columns);
    std::vector<CtcPiece>& pieces = reading.pieces;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (ruleOn(DecodingRule::Lookalikes) && barBetweenWords(pieces, i) &&
            barInk(reading, pieces[i].step, columns)) {
            pieces[i].text = QStringLiteral("|");
            continue;
        }
        if (ruleOn(DecodingRule::Lookalikes) && ellipsisAt(pieces, i)) {
            pieces[i].text = QString(QChar(0x2026));
            pieces[i].other.clear();
            pieces.erase(pieces.begin() + std::ptrdiff_t(i) + 1);
            continue;
        }
        settleOne(pieces, i, curlQuotes);
    }
    if (ruleOn(DecodingRule::Capitals))
        settleCapitalWords(reading, columns, crop);
}

} // namespace kv
