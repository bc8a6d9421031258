#pragma once

#include <QImage>
#include <QTransform>

namespace kv {

// Writes every pixel of picture into image (Format_ARGB32_Premultiplied)
// at its place under device, a quarter turn or mirror of picture pixels
// moved back to the origin (as QImage::trueMatrix gives it), replacing
// what image held: the pixels a painter drawing the picture without
// filtering onto a transparent image would leave, without its cost.
// False, with image untouched, when device is no such turn, image is not
// the turned size of picture, or picture has a format other than RGB32,
// ARGB32 or ARGB32_Premultiplied.
bool writeTurnedPicture(const QImage& picture, QImage& image, const QTransform& device);

} // namespace kv
