#pragma once

#include "ocr/LineRecognition.h"

namespace kv {

// How sure the recogniser must have been of its runner-up for the context
// to choose it instead.
inline constexpr float kLookalikeProbability = 0.1f;

// Settles the glyphs the recogniser confuses on screen text, where the
// letters around them tell which one was meant and the model itself had the
// other as its runner-up:
// - a digit inside a word of letters ("HELL0", "Ctr1") becomes the letter;
// - a full-width bracket around ASCII letters or digits ("（3）") becomes
//   the ASCII one;
// - a straight double quote becomes the curly one;
// - two periods ending a word ("Open Folder..") are an ellipsis whose dots
//   ran together (two periods are no punctuation of their own).
void settleLookalikes(CtcReading& reading);

} // namespace kv
