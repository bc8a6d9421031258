#pragma once

#include "ocr/LineRecognition.h"
#include "ocr/LineSpacing.h"

#include <QImage>

namespace kv {

// Capitals shorter than this (in pixels) leave no room between them and a
// small letter's x-height: a small letter read among them is a capital only
// where its ink reaches as high as theirs.
inline constexpr int kSmallCapitalPixels = 12;

// Settles the glyphs the recogniser confuses on screen text, where the
// letters around them tell which one was meant and the model itself had the
// other as its runner-up:
// - a digit inside a word of letters ("HELL0", "Ctr1") becomes the letter,
//   unless the word holds other digits (a hash, a version) or names a
//   function key ("F1o" is F10 with its zero read as a letter);
// - an "l" standing alone as a word ("Line l:") is the digit one, and a
//   letter shaped like a digit inside a number ("10:4l:09", "10o%") is
//   the digit;
// - a straight double quote placed as in prose becomes the curly one where
//   the crop's ink shows a curly quote's lean (quoteInkLeans), and so does
//   one whose own ink leans where the model read the other mark curly and
//   its ink leans too (a pair is never mixed); a pair whose closing mark
//   is drawn as its opening one is straight, however its wedges lean
//   (closesCurly);
// - a theta in a line of no other Greek letter, among digits or opening a
//   hex number ("3:θ:0", "θx2C"), is a dotted or slashed zero;
// - an "I", "l", "1" or arrow standing alone between blanks is a "|" where
//   its ink is a thin bar reaching below the baseline (barInk);
// - in a word of capitals, a lower-case letter shaped like its capital
//   ("CxX", "TODo") is the capital where its ink stands as high as the
//   capitals' ("GHz", "YoY" stay), and a zero among three capitals or more
//   and no other digit ("K0RVANE") is the letter O;
// - two periods ending a word ("Open Folder..") are an ellipsis whose dots
//   ran together (two periods are no punctuation of their own).
// Without the line's ink (empty columns) the letters' heights are not
// judged; without its crop no quote is curled.
void settleLookalikes(CtcReading& reading, const InkColumns& columns = {}, const QImage& crop = {});

} // namespace kv
