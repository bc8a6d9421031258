#pragma once

#include <QImage>

namespace kv {

// An ARGB32 picture (premultiplied or not) whose every pixel is opaque, as
// RGB32: the form it is painted in, and stored in as a PNG without alpha,
// which reads back in that form. Any other picture as it is.
QImage withoutUnusedAlpha(const QImage& image);

} // namespace kv
