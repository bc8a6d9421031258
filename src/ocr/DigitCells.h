#pragma once

#include "ocr/InkColumns.h"
#include "ocr/LineRecognition.h"

#include <vector>

namespace kv {

// A digit stands in a cell of one width whatever its ink. Where the line
// has no other digit to show how wide a digit's ink is, it is taken as this
// many of the digit's own ink height: most faces draw their digits 0.5 to
// 0.6 of their height wide.
inline constexpr double kDigitWidthPerHeight = 0.55;

// Whether pieces i - 1 and i are two ASCII digits.
bool bothDigits(const std::vector<CtcPiece>& pieces, size_t i);

// From the middle of the digit before piece i to the middle of its own, in
// crop columns; 0 where their ink is not two glyphs.
double digitStep(const CtcReading& reading, const InkColumns& columns, size_t i);

// The line's usual step between neighbouring digits (the median), when it
// has three pairs of them at least: 0 otherwise.
double digitPitch(const CtcReading& reading, const InkColumns& columns);

// How much wider than a usual digit's the blank after the "1" of piece i
// is, in columns: a one stands narrow in the middle of its cell, half of
// what its ink lacks of a usual digit's on either side. 0 where piece i is
// no "1" or its ink is no narrower. (Other digits fill their cells, or lean
// into them as a "7" does.)
int narrowOneBlank(const CtcReading& reading, const InkColumns& columns, size_t i);

} // namespace kv
