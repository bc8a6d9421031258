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
// Between two CJK letters the blank must also be this many times the
// line's usual blank between them (double-width cells leave wide ones).
inline constexpr double kCjkSpaceOverLetterGap = 1.8;
// Between an ASCII number and its unit the blank must also be this many
// times the line's usual blank between two glyphs.
inline constexpr double kSpaceOverGlyphGap = 2.0;

// Adds a space piece between two pieces where the crop has a word gap
// between them and the model wrote none. None before closing or after
// opening punctuation or next to CJK punctuation (which brings its own
// blank).
void addGapSpaces(CtcReading& reading, const InkColumns& columns);

} // namespace kv
