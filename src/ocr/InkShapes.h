#pragma once

#include "ocr/LineRecognition.h"
#include "ocr/LineSpacing.h"

#include <QImage>

namespace kv {

// A dash at least this wide, in ems of its line (as emOfLine judges them),
// is an en dash. Measured so on DejaVu Sans, Serif and Sans Mono, Nimbus
// Sans and WenQuanYi Micro Hei at 12-22 px, a hyphen's ink stays at 0.33 em
// or less, an en dash's is 0.36 em or more.
inline constexpr double kEnDashEms = 0.35;

// The ink of a line measured against its letters: its baseline (the row most
// glyph columns end on) and the line's height above it.
struct LineMetrics {
    int baseline = -1;
    int height = 0; // first inked row to the baseline
};
LineMetrics lineMetrics(const InkColumns& columns);

// The line's em in pixels: its height above the baseline is that of CJK
// letters (0.8 em) when the text has any, else of capitals, digits and
// ascenders (0.73 em) when it has any, else the x-height (0.53 em). 0 when
// unknown.
double emOfLine(const QString& text, const LineMetrics& metrics);

// Narrower than this (in ems) a thin run is no dash of its own: the bar of a
// "t" or an "f" reaching out beside its stem.
inline constexpr double kDashLeastEms = 0.15;

// A row of dots at least this wide (in ems), its dots at most
// kEllipsisGapEms apart, is an ellipsis; a period's ink is about 0.15 em.
inline constexpr double kEllipsisEms = 0.4;
inline constexpr double kEllipsisGapEms = 0.3;

// The width of the dash next to the given step in pixels, with the partly
// inked columns at its ends counted by how dark they are: the columns near
// the step's place in the crop whose ink lies in one thin band, as a dash's
// does. 0 when no such run is there.
double dashInkWidth(const QImage& crop, const CtcReading& reading, int step, const InkColumns& columns);

// The blank columns on the narrower side of the dash next to the step (0
// when there is none): a dash standing between spaces has a word gap on
// both sides, one in "-rn", "--help" or "re-run" hugs a glyph.
int dashBlankSides(const CtcReading& reading, int step, const InkColumns& columns);
inline constexpr double kDashSpaceEms = 0.25;

// The inked columns [first, last] of the glyph the step emitted: the run of
// inked columns nearest its place. {-1, -1} when there is none.
std::pair<int, int> glyphInk(const CtcReading& reading, int step, const InkColumns& columns);

// Whether a piece other than `except` has its place in the glyph's columns
// (or at its right edge). Spaces do not count: the model's space class may
// sit on a glyph it dropped.
bool pieceInColumns(const CtcReading& reading, const InkColumns& columns, std::pair<int, int> glyph,
                    size_t except = size_t(-1));

// The first and last inked rows of columns [first, last].
std::pair<int, int> inkRows(const InkColumns& columns, int first, int last);

// The first inked row of the glyph the step emitted (the run of inked
// columns nearest its place), or -1 when there is none.
int glyphTop(const CtcReading& reading, int step, const InkColumns& columns);

// A quote mark leans when the centres of its rows' ink lie this share of
// its height apart or more: a curly quote's comma shape. Straight quotes,
// bars or wedges, stand upright: under 0.08 on 25 families at 9-16 px,
// ratio 1 and 2, grey and subpixel, light and dark, full and slight
// hinting; two curly quotes in three lean 0.1 or more.
inline constexpr double kQuoteLean = 0.1;

// Whether the raised mark the step emitted (its ink ending in the upper
// half of the line) leans as a curly quote does. False where the ink
// cannot tell: no crop, no mark, or ink reaching down (a letter joined).
bool quoteInkLeans(const QImage& crop, const CtcReading& reading, int step, const InkColumns& columns);

// The shape of the raised mark the step emitted, both strokes of a double
// quote: how far its upper half's ink stands right of its lower half's, in
// its heights, and the share of its ink in the upper half. Not valid where
// there is no raised mark.
struct QuoteShape {
    bool valid = false;
    double slant = 0;
    double topShare = 0;
};
QuoteShape quoteShape(const QImage& crop, const CtcReading& reading, int step, const InkColumns& columns);

// Whether a closing quote mark is drawn as a curly pair's is: heavier at
// the top than the opening one by kCurlyTop of its ink or more (a "99"
// after a "66"), or leaning further right by kCurlySlant of its height or
// more (wedges mirrored). A straight pair is one glyph drawn twice, however
// its wedges lean (Inconsolata's): 174 of its 176 leaning pairs at 9-16 px,
// ratio 1 and 2, close otherwise; 17 of 563 leaning curly pairs of 12 other
// families close otherwise too. False where a mark's shape is not known.
inline constexpr double kCurlySlant = 0.05;
inline constexpr double kCurlyTop = 0.03;
bool closesCurly(const QuoteShape& opening, const QuoteShape& closing);

// Whether the glyph the step emitted is a bar that reaches below the
// baseline by kBarDescent of the line's height or more, from the upper
// kBarReach of it, no wider than kBarWidth of it: a "|", which the model
// reads "I", "l" or "1" between the words of a command. Those stand on the
// baseline.
inline constexpr double kBarDescent = 0.1;
inline constexpr double kBarReach = 0.3;
inline constexpr double kBarWidth = 0.35;
bool barInk(const CtcReading& reading, int step, const InkColumns& columns);

// Settles what only the glyph's ink tells:
// - a hyphen as wide as an en dash becomes "–" (the recogniser's character
//   list has no en dash, so it writes "-" for both), but only where an en
//   dash is written: between spaces or between two numbers that run upward
//   ("3–12", not a date or "20210722-4"), never in an option ("-rn",
//   "--help") or a word ("re-run"); between numbers its ink must be wider
//   than a hyphen's there (DashInk.h);
// - a dash the model held back (the blank won over "-") is put in where the
//   crop shows one, hyphen or en dash by its width;
// - a glyph read "E", or dropped while the model held "E" or "∈", whose left
//   corners are round (an "E"'s are square) is "€" (not in the list either);
// - a period whose ink is a row of dots is an ellipsis.
void settleByInk(CtcReading& reading, const QImage& crop, const InkColumns& columns);

} // namespace kv
