#pragma once

#include "ocr/InkShapes.h"

// The currency signs the recogniser's list lacks, told by their ink.
namespace kv {

// A glyph read "f" or "E" (or dropped while the model held one) alone
// before an amount is a "£" when its bottom rows are inked across at least
// this share of its width, end to end, and the corner above its stem is
// blank (an "E" inks it); no wider than kPoundMostEms, and at least
// kPoundLeastPixels wide (narrower, an "E" of a 9-pixel font shows no corner
// either).
inline constexpr double kPoundFootShare = 0.7;
inline constexpr double kPoundMostEms = 0.9;
inline constexpr int kPoundLeastPixels = 5;
// Read "f" before a price, a glyph whose corner is inked is one too where
// its crossbar stands at most this share of its height over its bottom (an
// "f"'s stands at the x-height, 0.55-0.86 of it).
inline constexpr double kPoundBarMostHeight = 0.54;

// A glyph nothing was read for before an amount is a "€" when, besides its
// round left side, its top and bottom rows are inked across this share of
// its width at least (the arcs of its bowl).
inline constexpr double kEuroArcShare = 0.4;
// A glyph read "C" before a price is a "€" where a middle row is inked from
// its left end across this share of its width at least: the euro's bars.
inline constexpr double kEuroBarShare = 0.5;
// A glyph one of whose bottom rows is inked from its left end (a faint
// first column aside) across this share of its width stands on a bar, as a
// "£" does: no "€".
inline constexpr double kFootBarShare = 0.8;
// No glyph is taken for a "€" whose bottom row is inked from its left end
// across this share of its width (a euro's round bottom starts a quarter
// of its width in: none of 333 euros the rules put back on 14 families,
// 9-16 px), nor, from kTwoRowFootHeight pixels tall, one standing on a bar
// over its two bottom rows (a pound's foot antialiased there). Under that
// height, from kTwoRowBarLeastHeight rows tall and 4 pixels wide, either
// of its two bottom rows may be the bar (a 9-pixel Ming pound's foot
// spreads over both; a euro that small has its bars in its middle rows,
// and a narrower glyph's round bottom alone covers most of its width).
inline constexpr double kEuroMostBar = 0.6;
inline constexpr int kTwoRowFootHeight = 10;
inline constexpr int kTwoRowBarLeastHeight = 6;
// A thin crossbar near a pound's middle runs across this share of its
// width at least, the glyph this many pixels wide (a geometric pound read
// "$"; a narrower glyph's bowls run so too).
inline constexpr double kThinBarShare = 0.7;
inline constexpr int kThinBarLeastWidth = 6;
// From this many rows tall a euro's round bottom corner shows beside its
// side; a smaller one's bottom row may start right under it.
inline constexpr int kSideFootLeastHeight = 8;
// A glyph at least this wide for its height whose bottom row holds ink,
// faint too, from its first column across kFaintFootShare of its width
// stands on a brush stroke's foot (a Kai "£"): of the euro glyphs the
// rules weighed on four price sets (7,200, 1,600 of them in Kai faces), no
// one does both.
inline constexpr double kFaintFootShare = 0.85;
inline constexpr double kFaintFootLeastWidth = 0.8;

// A glyph's first column whose ink stays under this share of the line's
// contrast all down, inked over kStemEdgeRows of the glyph's rows at least,
// is the antialiased edge of a stem standing across two pixel columns: the
// corners of an "E" are read beside it too.
inline constexpr double kSolidInkShare = 0.6;
inline constexpr double kStemEdgeRows = 0.75;

// Settles "£" (read "f" or "E", dropped while the model held one, or
// dropped unread), "€" (read "E", dropped while it held "E" or "∈", or
// dropped unread) and "¥" (dropped unread) where the glyph's ink has the
// sign's shape and it stands before an amount.
void settleCurrencySigns(CtcReading& reading, const QImage& img, const InkColumns& columns, double em);

// A "$" before an amount whose ink told no other sign becomes the sign the
// model held second for it (a yen, or a pound by the letters it reads for
// one). Weighed after the line is read again wider: a narrow yen whose arm
// went to the digit after it may be held "F" and still read a yen there.
void settleHeldSigns(CtcReading& reading);

} // namespace kv
