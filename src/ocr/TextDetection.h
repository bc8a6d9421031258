#pragma once

#include "ocr/DetectionMap.h"
#include "ocr/ModelSession.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace kv {

struct RapidOcrState;

// The text regions of one image in reading order, each with its crop as cut,
// and the angle classifier (null without its file). Line recognition asks it
// about each crop on the thread that reads the crop, so the first line does
// not wait for every crop to be classified; the recogniser has the last word
// on a turn.
struct TextRegions {
    std::vector<QRect> boxes;
    std::vector<QImage> crops;
    const ModelSession* classifier = nullptr;
    // The classifier's verdict per crop once asked (kUnasked before), kept
    // for the later passes over the same regions. Each entry is written by
    // the one thread that reads its crop.
    static constexpr signed char kUnasked = -1;
    std::vector<signed char> turned;
};

// Boxes of one row closer than this many box heights are one line.
inline constexpr double kWordGapPerHeight = 1.0;
// A box overlapping its neighbour on a row with this share of its rows
// inside the neighbour's is part of the neighbour's line, whatever its
// height.
inline constexpr double kPieceInsideRows = 0.9;

// Finds, orders and cuts the regions of an RGB32 image with device pixel
// ratio 1, and loads the classifier when its file is there. Throws OrtError.
TextRegions detectText(RapidOcrState& state, const QImage& image);

// Of two boxes alone: different lines (each centre outside the other's
// rows) go top to bottom, boxes on one line left to right. Not an order to
// sort by: boxes overlapping in chains make it intransitive.
bool readingOrderLess(const QRect& a, const QRect& b);

// Boxes in reading order with neighbours on one row that a word gap apart
// joined into one.
std::vector<QRect> joinWordGaps(const std::vector<QRect>& sorted);

// Reading order: rows top to bottom, each opened by the box with the
// highest centre and holding the boxes whose centres lie less than half a
// box height below it; a row left to right. The same boxes give the same
// order whatever order they come in.
void sortReadingOrder(std::vector<QRect>& boxes);

QImage cropRegion(const QImage& image, const QRect& rect);

// The part of the image the recogniser reads for a detected box: the box
// grown above and below along the strokes that cross its edge, to one row
// past their end when they end within a quarter of its height (a stroke
// that runs on is the neighbouring line's). The detector's box hugs the ink
// and moves by a pixel with the tile the line lies in; a crop that cuts the
// descenders makes the recogniser drop the line's spaces. detectText takes
// a box that overlaps another as it is; either goes through withBlankMargin.
QRect recognitionRect(const QImage& image, const QRect& box);

// The rows of a crop's own line, from the count of inked pixels in each
// row: every band of inked rows but those cut by the crop's top or bottom
// edge, unless it holds the most ink: those are the ends of neighbouring
// lines of a close pitch.
std::vector<bool> ownRows(const std::vector<int>& inkedInRow);

// The crop as the recogniser reads it: the border of another panel at its
// sides (columns at the edge inked in kWallShare of the rows of `tall`, the
// same columns reaching half the crop's height further up and down) and
// the ends of neighbouring lines at its top and bottom edges painted over
// with its ground colour, and where
// its ink comes within kCropTightEdge of its height of the top or bottom
// edge, rows of that colour added there up to kCropMarginPerHeight of the
// ink's height (kCropLeastMargin rows at least), and columns at the sides
// up to kCropSideMarginPercent of it. The detector's box hugs lines at a
// close pitch (a paragraph, a terminal), and text that fills its crop
// makes the recogniser drop the line's spaces and the sign at its end.
inline constexpr double kCropTightEdge = 0.1;
inline constexpr double kCropMarginPerHeight = 0.25;
inline constexpr int kCropLeastMargin = 2;
inline constexpr int kCropSideMarginPercent = 15;
inline constexpr double kWallShare = 0.9;
QImage withBlankMargin(const QImage& crop, const QImage& tall = {});

// 3 x 48 x 192: the crop scaled to height 48, zero beyond; of a crop longer
// than 4:1 only its first 4:1 part, which the model sees unsqueezed.
OcrTensor classifierInput(const QImage& crop);

// Whether the classifier (when there is one) takes crop j for turned by 180
// degrees; asked once per crop, the verdict is kept in regions.turned.
// Throws OrtError.
bool classifiedUpsideDown(TextRegions& regions, size_t j);

// The classifier's verdict: turned by 180 degrees when p[1] wins above 0.9.
bool isUpsideDown(float upright, float turned);

} // namespace kv
