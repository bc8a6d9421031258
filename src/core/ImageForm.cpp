#include "core/ImageForm.h"

namespace kv {
namespace {

bool allOpaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

} // namespace

QImage withoutUnusedAlpha(const QImage& image)
{
    const bool alpha = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
    if (!alpha || !allOpaque(image))
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace kv
