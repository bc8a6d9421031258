#pragma once

#include "ocr/LineRecognition.h"
#include "ocr/LineSpacing.h"

namespace kv {

// How sure the recogniser must have been of its runner-up for the context
// to choose it instead.
inline constexpr float kLookalikeProbability = 0.1f;

// Settles the signs the recogniser reads in both widths, before the word
// gaps are judged (a full-width sign brings its own blank):
// - a full-width sign with no CJK text on either side ("OK，SOS", "[1，2]")
//   becomes the ASCII one;
// - a bracket with a glyph on its outer side takes the width its ink
//   shows: a full-width one stands at the inner side of its em-wide cell,
//   leaving a wide blank outside ("价格（含税）"), an ASCII one does not;
// - without that evidence, a full-width bracket around ASCII letters or
//   digits ("（3）") becomes the ASCII one when the model had it as its
//   runner-up, unless the line has CJK text;
// - a closing bracket takes the width of the opening one it closes, or the
//   opening one that of its closing one when only that one's ink told.
void settleWideForms(CtcReading& reading, const InkColumns& columns = {});
// A blank at least this wide (in ems of the line) outside a bracket makes
// it a full-width one.
inline constexpr double kWideBracketBlankEms = 0.3;

// Settles the glyphs the recogniser confuses on screen text, where the
// letters around them tell which one was meant and the model itself had the
// other as its runner-up:
// - a digit inside a word of letters ("HELL0", "Ctr1") becomes the letter,
//   unless the word holds other digits (a hash, a version);
// - an "l" standing alone as a word ("Line l:") is the digit one;
// - a straight double quote placed as in prose becomes the curly one;
// - in a word of capitals, a lower-case letter shaped like its capital
//   ("CxX", "TODo") is the capital where its ink stands as high as the
//   capitals' ("GHz", "YoY" stay), and a zero among three capitals or more
//   and no other digit ("K0RVANE") is the letter O;
// - two periods ending a word ("Open Folder..") are an ellipsis whose dots
//   ran together (two periods are no punctuation of their own).
// Without the line's ink (empty columns) the letters' heights are not
// judged.
void settleLookalikes(CtcReading& reading, const InkColumns& columns = {});

} // namespace kv
