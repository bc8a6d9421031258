/*
 * Scans a 32-bit picture for any alpha below 255 and, when there is none, hands it on as RGB32,
 * either converted or as a view wrapping the same pixels.
 */
#include "core/ImageForm.h"

#include <QColorSpace>

namespace kv {
namespace {

bool hasUnusedAlpha(const QImage& image)
{
    // Premultiplying by 255 changes nothing, so one test serves both layouts; a null image has
    // neither format and stops here.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        // Reading through constScanLine keeps a shared image from detaching, which would copy all
        // its pixels.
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
    return hasUnusedAlpha(image) ? image.convertToFormat(QImage::Format_RGB32) : image;
}

QImage withoutUnusedAlphaView(const QImage& image)
{
    if (!hasUnusedAlpha(image))
        return image;
    // What the conversion would give, metadata included, so both are
    // written in the same bytes.
    QImage view(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32);
    view.setDotsPerMeterX(image.dotsPerMeterX());
    view.setDotsPerMeterY(image.dotsPerMeterY());
    view.setDevicePixelRatio(image.devicePixelRatio());
    view.setColorSpace(image.colorSpace());
    for (const QString& key : image.textKeys())
        view.setText(key, image.text(key));
    // Built on a const pointer, the view copies the pixels before any change to them, so image
    // itself stays untouched.
    return view;
}

} // namespace kv
