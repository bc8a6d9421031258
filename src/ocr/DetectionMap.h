#pragma once

// The text detector's probability map of a whole image, read in
// overlapping tiles, and the regions found in it.

#include "ocr/ModelSession.h"

#include <QImage>
#include <QRect>

#include <functional>
#include <limits>
#include <vector>

namespace kv {

// The detector reads an image in equal tiles of at most kDetectorTile
// (one tile when it fits), overlapping by at least kDetectorOverlap, at the
// image's own resolution up to kDetectorMaxSide on the longer side: screen
// text of 12-16 px shrunk to fit a small input is lost. The runtime keeps
// buffers in proportion to a tile's area, so the tile (times the tiles read
// at once) bounds the memory a recognition holds.
inline constexpr int kDetectorMaxSide = 4096;
inline constexpr QSize kDetectorTile{640, 640};
inline constexpr int kDetectorOverlap = 96;
// The text probability of the pixels of an image's part from origin, width
// by height; the rest of the image has none.
struct ProbabilityMap {
    std::vector<float> values;
    int width = 0;
    int height = 0;
    QPoint origin;
};

// A connected region (8-neighbourhood) of a map's pixels above a threshold.
struct Component {
    int id = 0;
    QRect box;
    double sum = 0;
    long count = 0;
};

// Walks the regions of the map above threshold in the order their first
// pixel is met, labelling each pixel with its region's id (from 1).
void forEachComponent(const float* map, int width, int height, float threshold, std::vector<int>& label,
                      const std::function<void(const Component&)>& visit);

// Runs the detector over detectionTiles of the image (padded where a tile
// reaches past it), skipping plain ones, up to `workers` tiles at once (each
// run on one thread keeps the cores far busier than one tile spread over
// them); overlapping tiles keep the higher probability. The map covers the
// tiles read: none for a blank image. Throws OrtError.
ProbabilityMap detectionMap(const ModelSession& detector, const QImage& image, int workers = 1);

// The map of an image read with kDetectorMargin of its corner's colour
// around it, for an image that fits one tile so (fitsTileWithMargin). Thin
// faint text near a small image's edge can go unseen but for a few glyphs;
// the margin gives the detector the context it lacks.
inline constexpr int kDetectorMargin = 16;
bool fitsTileWithMargin(QSize size);
ProbabilityMap marginedDetectionMap(const ModelSession& detector, const QImage& image);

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

// The part of the image at `at` (the top left by default) of a width x
// height image, the rest filled with the part's corner colour.
QImage paddedImage(const QImage& image, const QRect& part, int width, int height, QPoint at = {});

// The next multiple of 32, at least 32.
int multipleOf32Above(int x);

// The probability above which a pixel of the detector's map is text.
inline constexpr float kDbThreshold = 0.3f;

// Connected regions (8-neighbourhood) of the probability map above
// threshold, kept when their mean reaches boxThreshold and both sides reach
// minSize, grown by the DB unclip distance and clipped to the map; in the
// order their first pixel is met.
std::vector<QRect> dbPostProcess(const float* map, int width, int height, float threshold, float boxThreshold,
                                 float unclipRatio, int minSize);

// The rows and columns of a tile's map it shares with its neighbours: up to
// topEnd with the tile above, from bottomStart with the one below, up to
// leftEnd and from rightStart with those beside it.
struct TileBands {
    int topEnd = -1;
    int bottomStart = std::numeric_limits<int>::max();
    int leftEnd = -1;
    int rightStart = std::numeric_limits<int>::max();
};

// Clears the regions above threshold of one tile's map (width x height) that
// lie wholly in a band it shares with the tile above or below and nearer
// this tile's edge than the neighbour's (there the neighbour sees them with
// more around them, and this tile may see a line cut across its height), and
// the regions taller than wide that lie so in a band shared with a tile
// beside it (the cut ends of lines stacked at its edge).
void dropCutLines(std::vector<float>& map, int width, int height, const TileBands& bands, float threshold);

} // namespace kv
