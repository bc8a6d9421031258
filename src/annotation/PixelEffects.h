#pragma once

#include <QImage>

namespace kv {

// The pixel work behind the mosaic and blur strokes, on ARGB32 pixels.

// The mosaic cell in device pixels: never smaller than a third of the
// brush, at least 2.
int mosaicBlockSize(int mosaicBlock, double penWidth, double ratio);
// Each channel of each s x s cell of img (cut at the image's edge) becomes
// the integer average of that channel over the cell.
void averageMosaicCells(QImage& img, int s);
// Three passes of this box blur approximate a Gaussian; linear in the
// pixels, whatever the radius.
QImage boxBlur(const QImage& image, int radius, int passes);
// One box-filtered row or column of ARGB32 pixels; strides in pixels. Each
// output channel is its window's mean rounded to the nearest integer.
void boxBlurLine(const quint32* src, int srcStride, quint32* dst, int dstStride, int count, int radius);
int alignDown(int v, int step);
int alignUp(int v, int step);

} // namespace kv
