#pragma once

#include "ocr/InkShapes.h"

// Hyphens and en dashes, which the recogniser writes alike: the place and
// the ink of each dash of a reading.
namespace kv {

// On a monospace grid (a line with letters) a dash is an en dash only
// across kEnDashCells of the cell, between spaces too (a minus, "qty - 1").
// Elsewhere, between two numbers, only where its ink is kEnDashDigits of
// its digits' ink in a line whose em is kRangeDashLeastEm pixels or more
// (under it a hyphen and an en dash are one pixel apart, 4 and 5 at 11 px).
// On ranges in 22 proportional and 25 monospace families at 9-16 px, ratio
// 1 and 2, light and dark, grey and subpixel, the em alone (kEnDashEms) took
// 16 % of the proportional hyphens and 60 % of the monospace ones (FreeMono's,
// Go Mono's and Nimbus Mono PS's hyphens are as wide as their digits); these
// take 6 % and 0.2 %, most of them Go's, whose hyphen is wider than its en
// dash, and keep 64 % and 10 % of the en dashes.
inline constexpr double kRangeDashLeastEm = 12;
inline constexpr double kEnDashDigits = 0.9;
inline constexpr double kEnDashCells = 0.95;

// Puts back the dashes the model held back (hyphens, then judged like the
// rest) and makes en dashes of the hyphens whose place and ink are an en
// dash's.
void settleDashes(CtcReading& reading, const QImage& crop, const InkColumns& columns, double em);

} // namespace kv
