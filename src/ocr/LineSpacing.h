#pragma once

#include "ocr/LineRecognition.h"

#include <QImage>
#include <QString>

#include <vector>

namespace kv {

// Which columns of a line crop hold ink (pixels well apart from the
// background), how high the inked rows reach, and the first and last inked
// row of each column (-1 where it has none). Rows inked almost from edge to
// edge (a frame or an underline) are left out. Empty when the crop has no
// contrast.
struct InkColumns {
    std::vector<bool> ink;
    std::vector<bool> trace; // any ink, faint too (a light stem of a small hinted font)
    std::vector<int> top;
    std::vector<int> bottom;
    int height = 0; // first to last inked row
    int background = 0; // grey level of the crop's border
    int contrast = 0;   // largest grey difference from it
};
InkColumns inkColumns(const QImage& crop);

// How far from the background a grey level must be to count as ink.
inline int inkLimit(int contrast)
{
    return contrast * 2 / 5;
}

// How far it must be to close a word gap: a faint stem still parts two words.
inline int traceLimit(int contrast)
{
    return contrast / 5;
}

// A blank column run at least this many ink heights wide is a space next to
// a CJK letter or between a number and a unit or currency sign; between other characters
// (Latin letters of a monospace font stand up to half an ink height apart)
// it must be wider.
inline constexpr double kSpaceGapPerHeight = 0.3;
inline constexpr double kLatinSpaceGapPerHeight = 0.55;
// Inside a chain of numbers ("23:41", "6.4.2-4") the blank must be wider
// still: a monospace cell of its own beside the sign.
inline constexpr double kChainSpaceGapPerHeight = 1.0;
// Between two digits the step from the first's middle to the second's must
// also be this many times the line's usual one: a cell and a space.
inline constexpr double kDigitSpacePitch = 1.3;
// Between two CJK letters the blank must also be this many times the
// line's usual blank between them (double-width cells leave wide ones).
inline constexpr double kCjkSpaceOverLetterGap = 1.8;
// ... and at least this many ems: a space with the letters' own side
// bearings; at 9-11 px the bearings alone leave 2-3 pixels ("浏览", "窗口").
inline constexpr double kCjkSpaceLeastEms = 1.0 / 3;
// ... and the step from the first's middle to the second's this many times
// the line's usual one: a cell and a space.
inline constexpr double kCjkSpacePitch = 1.15;
// An opening bracket after a CJK letter whose ink with the blanks on both
// sides spans this many ems is a full-width one, whatever the model read.
inline constexpr double kFullWidthCellEms = 0.9;
// Between an ASCII number and its unit the blank must also be this many
// times the line's usual blank between two glyphs.
inline constexpr double kSpaceOverGlyphGap = 2.0;

// The cells of a monospace line, in crop columns: their pitch and the
// middle of the first; pitch 0 when the line's glyphs stand on no grid.
// The glyphs' middles (runs of inked columns) must fall on a grid of a
// pitch between kGridLeastPitch and kGridMostPitch ink heights with a fit
// (the mean of their places' unit vectors on a circle of the pitch's
// length) of at least kGridLeastFit; at least kGridLeastGlyphs of them.
struct CellGrid {
    double pitch = 0;
    double phase = 0;
};
inline constexpr int kGridLeastGlyphs = 8;
inline constexpr double kGridLeastPitch = 0.35;
inline constexpr double kGridMostPitch = 1.6;
inline constexpr double kGridLeastFit = 0.85;
CellGrid cellGrid(const InkColumns& columns);
// Whether a cell of the grid whose middle lies in [from, to] is blank in
// ink but for kGridCellMargin of the pitch on either side
// (antialiasing and overhangs of its neighbours); true without a grid.
inline constexpr double kGridCellMargin = 0.15;
bool wholeEmptyCell(const CellGrid& grid, const std::vector<bool>& ink, int from, int to);

// Adds a space piece between two pieces where the crop has a word gap
// between them and the model wrote none. None before closing or after
// opening punctuation or next to CJK punctuation or a full-width bracket
// the model read as ASCII (which bring their own blank); between two CJK
// letters only where the blank stands out and the second letter stands a
// space further than the line's usual step; after a currency sign before
// its amount only with a word's gap, and in a monospace line only where a
// whole cell is empty.
void addGapSpaces(CtcReading& reading, const InkColumns& columns);

} // namespace kv
