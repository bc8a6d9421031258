#pragma once

#include "ocr/LineRecognition.h"

#include <QImage>

// A narrow face's yen at 9-12 pixels reads "$": the model's steps cut its
// arms short or join them to the digit after it; so does a geometric pound,
// its curl joined to the digit. Drawn wider, the model and the ink tell the
// yen, the model drops the pound or reads its letters; a dollar stays.
namespace kv {

// How much wider a line is read again than it is drawn.
inline constexpr double kWiderReadingStretch = 1.6;

// How far from a "$" (in the first reading's steps) the wider reading's
// sign may stand and still be the same glyph.
inline constexpr double kWiderReadingReach = 3.0;

// Whether the reading holds a "$" before or after an amount.
bool holdsDollarAmount(const CtcReading& reading);

// The crop drawn kWiderReadingStretch times as wide.
QImage widerCrop(const QImage& crop);

// Every "$" before or after an amount becomes "¥" where the wider reading's
// nearest sign within reach is a yen, or where it reads "Y" or holds a yen
// second (at kHeldBackProbability at least) there, unless the "$"'s own ink
// in the crop shows a dollar's stem at both ends (stemTipOverTail: a heavy
// slab dollar at 9 px reads as a yen when drawn wider). It becomes "£"
// where the wider reading drops it or reads a pound's letter there
// (nothing a dollar or another sign reads as within reach) and its ink,
// three columns wide at least, stands on a pound's foot with no dollar's
// stem (a small Kai dollar whose ink runs into its digit leaves its glyph
// a sliver).
void takeWiderSigns(CtcReading& reading, const CtcReading& wider, const QImage& crop);

} // namespace kv
