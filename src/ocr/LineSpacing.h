#pragma once

#include "ocr/InkColumns.h"
#include "ocr/LineRecognition.h"

#include <QString>

#include <vector>

namespace kv {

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
// Between a CJK letter and an ASCII letter or digit the blank must also
// exceed the two glyphs' own side bearings by this many ink heights, a
// good part of the narrowest space; an ASCII glyph's bearing the line
// cannot show is taken as this many.
inline constexpr double kCjkSpaceOverBearingsPerHeight = 0.15;
inline constexpr double kAsciiBearingPerHeight = 0.1;
// A unit after a number ("pm", "GB", "fps", "kWh") has at most this many
// letters.
inline constexpr int kUnitMostLetters = 3;
// A blank beside a CJK letter this many pixels past the least a space needs
// there is clearly a space's.
inline constexpr int kCjkSpaceClearMargin = 2;
// An opening bracket after a CJK letter whose ink with the blanks on both
// sides spans this many ems is a full-width one, whatever the model read.
inline constexpr double kFullWidthCellEms = 0.9;
// Between an ASCII number and its unit the blank must also be this many
// times the line's usual blank between two glyphs.
inline constexpr double kSpaceOverGlyphGap = 2.0;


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
