#pragma once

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

// The detector reads an image in equal tiles of at most kDetectorTile
// (one tile when it fits), overlapping by at least kDetectorOverlap, at the
// image's own resolution up to kDetectorMaxSide on the longer side: screen
// text of 12-16 px shrunk to fit a small input is lost. The runtime keeps
// buffers in proportion to a tile's area, so the tile (times the tiles read
// at once) bounds the memory a recognition holds.
inline constexpr int kDetectorMaxSide = 4096;
inline constexpr QSize kDetectorTile{640, 640};
inline constexpr int kDetectorOverlap = 96;
// Boxes of one row closer than this many box heights are one line.
inline constexpr double kWordGapPerHeight = 1.0;

// Finds, orders and cuts the regions of an RGB32 image with device pixel
// ratio 1, and loads the classifier when its file is there. Throws OrtError.
TextRegions detectText(RapidOcrState& state, const QImage& image);

// The text probability of the pixels of an image's part from origin, width
// by height; the rest of the image has none.
struct ProbabilityMap {
    std::vector<float> values;
    int width = 0;
    int height = 0;
    QPoint origin;
};

// Runs the detector over detectionTiles of the image (padded where a tile
// reaches past it), skipping plain ones, up to `workers` tiles at once (each
// run on one thread keeps the cores far busier than one tile spread over
// them); overlapping tiles keep the higher probability. The map covers the
// tiles read: none for a blank image. Throws OrtError.
ProbabilityMap detectionMap(const ModelSession& detector, const QImage& image, int workers = 1);

// The image scaled down to kDetectorMaxSide on its longer side, if larger.
QImage detectorView(const QImage& image);

// Whether a part of an RGB32 image is one colour, give or take
// kPlainTolerance per channel (a blank stretch of screen, which the
// detector need not read).
inline constexpr int kPlainTolerance = 12;
bool isPlain(const QImage& image, const QRect& part);

// The fewest equal tiles of at most `most` (each side a multiple of 32)
// that cover the image with at least `overlap` between neighbours, spread
// evenly from its top left to its bottom right edge; a side shorter than
// one tile gets one tile reaching past it.
std::vector<QRect> detectionTiles(QSize size, QSize most, int overlap);

// The part of the image at the top left of a width x height image, the rest
// filled with the part's corner colour.
QImage paddedImage(const QImage& image, const QRect& part, int width, int height);

// The next multiple of 32, at least 32.
int multipleOf32Above(int x);

// Connected regions (8-neighbourhood) of the probability map above
// threshold, kept when their mean reaches boxThreshold and both sides reach
// minSize, grown by the DB unclip distance and clipped to the map; in the
// order their first pixel is met.
std::vector<QRect> dbPostProcess(const float* map, int width, int height, float threshold, float boxThreshold,
                                 float unclipRatio, int minSize);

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

// The crop as the recogniser reads it: the ends of neighbouring lines at
// its top and bottom edges painted over with its ground colour, and where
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
QImage withBlankMargin(const QImage& crop);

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
