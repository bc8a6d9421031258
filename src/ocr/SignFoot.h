#pragma once

#include "ocr/InkShapes.h"

#include <QImage>

#include <utility>

// Where a currency sign's glyph stands on a bar, as a "£" does on its foot,
// or on a round bottom, as a "€" does: the measures of a glyph's bottom rows
// the currency rules share.
namespace kv {

// The rows the glyph's ink spans.
int glyphHeight(const InkColumns& columns, std::pair<int, int> glyph);

// How far the pixel stands off the line's ground.
int inkDepth(const QImage& img, const InkColumns& c, int x, int y);

// Whether the pixel stands off the line's ground by more than `limit`.
bool inkedAt(const QImage& img, const InkColumns& c, int x, int y, int limit);

// Where the first run of ink over `limit` in row y of the glyph starts, and
// how many columns it holds (past the glyph's last column and 0 if none): a
// bar from the glyph's left side starts in its first columns and runs
// across most of it.
std::pair<int, int> firstRun(const QImage& img, const InkColumns& c, std::pair<int, int> glyph, int y, int limit);

// The share of the glyph's columns [first, last] inked in rows [from, to].
double rowsInked(const QImage& img, const InkColumns& c, int first, int last, int from, int to);

// The share of the glyph's columns [first, last] inked in its bottom rows,
// and whether its top-left corner holds ink: a "£" stands on a bar as wide
// as itself and its hook leaves the corner above its stem blank; an "f"
// stands on its stem (or a short serif), an "E" has its corner inked.
struct FootAndCorner {
    double foot = 0;
    int footFirst = -1, footLast = -1; // the inked columns of the bottom rows
    double bar = 0; // the share of the columns one bottom row from the left end inks at most
    double barRun = 0; // the same, of one unbroken run of ink from there
    double faintRun = 0; // the same, from the second column, where the first is faint
    bool corner = false;
};

// The bottom rows are an eighth of the glyph's height, `leastRows` at least.
FootAndCorner footAndCorner(const QImage& img, const InkColumns& c, int first, int last, int leastRows = 1);

// A bar across the glyph's bottom from its left end, as a "£" stands on,
// or one bottom row inked nearly across, whose antialiased ends may read
// blank; a "€" is round at the bottom.
bool footed(std::pair<int, int> glyph, const FootAndCorner& f);
bool footed(const QImage& img, const InkColumns& columns, std::pair<int, int> glyph);

// Whether the glyph may stand on a bar as a "£" does, where a "€" is round
// at the bottom. A glyph read as a euro or dropped must not turn a pound
// into one.
bool mayStandOnBar(const QImage& img, const InkColumns& columns, std::pair<int, int> glyph);

// Whether a small Kai "£"'s brush foot starts at the glyph's left end in
// its two bottom rows (faint ink too) and steps down to its right. A "€"'s
// round bottom leaves its bottom row's first column blank, whatever its
// bowl's side shows over it.
bool footStepsDownFromEnd(const QImage& img, const InkColumns& c, std::pair<int, int> glyph);

// A small Kai "£" (10 px, subpixel, slight hinting) whose brush foot dips
// at both ends: its bottom row holds ink, faint too, in its first column
// and in its right half, blank between, where the model held "E" for it.
// A "€" it held "E" for leaves its first column blank there (none of the
// 6,418 euros the held-sign and the unread-glyph rules put back on eight
// probe sets does); a Kai euro it read "E" at 10 px may not.
bool footDipsAtBothEnds(const QImage& img, const InkColumns& c, std::pair<int, int> glyph);

// A "£" whose crossbar reaches out left of its stem (Courier Prime Sans at
// 13-15 px, URW Gothic): its foot starts no further right than the rows
// over it, from three fifths of its height down, and runs across
// kPoundFootShare of what lies right of that. A "€"'s bottom rounds in from
// its side; from kSideFootLeastHeight rows tall the corner shows. With
// `crossbarOut`, a row between 30 % and 65 % of its height must start left
// of that side and run across kFootBarShare of its width, or a thin bar
// cross its middle (thinMiddleBar): a dollar's tail ends under its lower
// bowl as a foot would, its upper bowl short of that.
bool footUnderSide(const QImage& img, const InkColumns& c, std::pair<int, int> glyph, bool crossbarOut);

// Whether the glyph holds a stem no "£" has: one running out of it at both
// ends (ink, faint too, in the row over its top, or its top row where that
// is no wider than two columns, and in the row under its bottom, in the
// same column or the next: a small dollar's, where a pound's arch and foot
// end its ink), or a column right of its middle inked from its top row to
// its bottom (a digit the model dropped, joined to the sign: "[$15]" read
// "[$5]" in a Kai face at 9 px, the one's foot under both).
bool stemNoPoundHas(const QImage& img, const InkColumns& c, std::pair<int, int> glyph);

// Whether a dollar's stem shows at both ends of the glyph: its tip (as
// stemNoPoundHas takes it), clear of the glyph's first and last columns,
// and its tail (faint ink in the row under its bottom, or its bottom row
// where that is no wider than two columns) share a column. A yen's arms
// reach its sides (one of them where the parting gives the other to the
// digit beside it). A glyph narrower than three columns has neither.
bool stemTipOverTail(const QImage& img, const InkColumns& c, std::pair<int, int> glyph);

// Whether the glyph is a square bracket's shape: its top and bottom rows
// inked from its first column across three quarters of its width in one
// run, and the rows between them only from that column across half of it
// at most (the model's piece for a bracket may sit left of its ink,
// leaving it unread). A pound's top is an arc, or its crossbar reaches
// further right between (a small sans one drawn as an "E" is).
bool squareBracket(const QImage& img, const InkColumns& c, std::pair<int, int> glyph);

} // namespace kv
