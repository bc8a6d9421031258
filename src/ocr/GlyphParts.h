#pragma once

#include "ocr/InkShapes.h"

#include <cstddef>
#include <utility>

// The ink a character of a reading stands for, as the shape rules measure
// it: its glyph's columns, parted from the ink of the characters beside it
// where theirs touches.
namespace kv {

// The glyph of piece i, parted from its neighbours' where their ink touches
// (the foot of a "£" kerned against its amount's first digit, a minus sign or
// a bracket against it). {-1, -1} where there is none.
std::pair<int, int> ownGlyph(const CtcReading& reading, size_t i, const InkColumns& columns);

// The index of the first piece after the model's step `step`: where a
// character it held back there goes.
std::ptrdiff_t pieceAfter(const CtcReading& reading, int step);

// The glyph the model held h for, parted from a bracket or a minus before it.
std::pair<int, int> heldGlyph(const CtcReading& reading, const HeldBack& h, const InkColumns& columns);

// The glyph of columns [first, last] no piece was read for, before piece
// `next`, parted from a minus read before it.
std::pair<int, int> unreadGlyph(const CtcReading& reading, std::pair<int, int> glyph, std::ptrdiff_t next,
                                const InkColumns& columns);

// How many times the ink of the glyph in columns [first, last] of the crop
// crosses its middle columns from top to bottom, at most: a ring crosses
// twice, a zero marked with a dot or a slash inside it three times.
int middleCrossings(const QImage& crop, const InkColumns& columns, std::pair<int, int> glyph);

// Whether the zero of piece i, in the word of pieces [first, last], lacks
// the dot or slash every other zero of the line carries ("HTTP/2 200 0K"
// in a monospace face whose zeros are marked): the ring is a letter O. Not
// in a hex byte.
bool unmarkedAmongMarked(const CtcReading& reading, const InkColumns& columns, const QImage& crop, size_t i,
                         std::pair<size_t, size_t> word);

} // namespace kv
