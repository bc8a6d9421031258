#pragma once

#include <QImage>

namespace kv {

// An ARGB32 picture (premultiplied or not) whose every pixel is opaque, as
// RGB32: the form it is painted in, and stored in as a PNG without alpha,
// which reads back in that form. Any other picture as it is.
QImage withoutUnusedAlpha(const QImage& image);

// The same form without a copy: an opaque ARGB32 pixel is already an RGB32
// one. A view on image's own pixels, to be used only while image lives (to
// write it); any other picture as it is.
QImage withoutUnusedAlphaView(const QImage& image);

} // namespace kv
