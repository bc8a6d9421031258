#pragma once

// The width of the signs the recogniser reads in both widths: full-width
// punctuation and brackets against ASCII ones.

#include "ocr/LineRecognition.h"
#include "ocr/LineSpacing.h"

namespace kv {

// Settles the signs the recogniser reads in both widths, before the word
// gaps are judged (a full-width sign brings its own blank):
// - a full-width sign with no CJK text on either side ("OK，SOS", "[1，2]")
//   becomes the ASCII one;
// - a full-width bracket around ASCII letters or digits ("（3）") becomes
//   the ASCII one when the model had it as its runner-up; in a line with
//   CJK text only where the ink shows it hugging what it encloses (a
//   full-width one stands in the middle of its em-wide cell: "（12/40）")
//   and not far from a CJK letter outside it (some faces draw it against
//   its content: "成功（13/30）");
// - a closing bracket takes the width of the opening one it closes.
void settleWideForms(CtcReading& reading, const InkColumns& columns = {});
// A blank between a bracket and what it encloses this many times the line's
// usual blank between glyphs, and at least kWideBracketLeastEms, makes it a
// full-width one (kWideBracketInnerEms where the line is too short to tell
// its usual blank); a narrower one, an ASCII one.
inline constexpr double kWideBracketOverUsual = 1.8;
inline constexpr double kWideBracketLeastEms = 0.12;
inline constexpr double kWideBracketInnerEms = 0.2;
// A bracket that hugs what it encloses but stands this far (in ems) from a
// CJK letter outside it may be a full-width one drawn against its content:
// the ink cannot tell, and the model's reading stands.
inline constexpr double kWideBracketOuterEms = 0.4;

} // namespace kv
