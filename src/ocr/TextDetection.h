#pragma once

#include "ocr/ModelSession.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace kv {

struct RapidOcrState;

// The text regions of one image in reading order, each with its upright crop.
struct TextRegions {
    std::vector<QRect> boxes;
    std::vector<QImage> crops;
};

struct DetectorInput {
    OcrTensor tensor;
    double scaleX = 1; // detector-input pixels to image pixels
    double scaleY = 1;
};

// Finds, orders, cuts and (with the classifier) turns the regions of an
// RGB32 image with device pixel ratio 1. Throws OrtError.
TextRegions detectText(RapidOcrState& state, const QImage& image);

// The longer side scaled to at most limit, each side rounded to a multiple
// of 32, ImageNet-normalised.
DetectorInput detectorInput(const QImage& image, int limit);

// 32 * round(x / 32), halves away from zero, at least 32.
int roundToMultipleOf32(double x);

// Connected regions (8-neighbourhood) of the probability map above
// threshold, kept when their mean reaches boxThreshold and both sides reach
// minSize, grown by the DB unclip distance and clipped to the map; in the
// order their first pixel is met.
std::vector<QRect> dbPostProcess(const float* map, int width, int height, float threshold, float boxThreshold,
                                 float unclipRatio, int minSize);

// Different lines (each centre outside the other's rows) go top to bottom,
// boxes on one line left to right.
bool readingOrderLess(const QRect& a, const QRect& b);

// Sorts with a stable sort: the relation above is not transitive for boxes
// overlapping in chains, which an unstable sort must not be given.
void sortReadingOrder(std::vector<QRect>& boxes);

QImage cropRegion(const QImage& image, const QRect& rect);

// 3 x 48 x 192, the crop scaled to height 48 (width at most 192), zero beyond.
OcrTensor classifierInput(const QImage& crop);

// The classifier's verdict: turned by 180 degrees when p[1] wins above 0.9.
bool isUpsideDown(float upright, float turned);

} // namespace kv
