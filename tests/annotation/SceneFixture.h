#pragma once

// Helpers shared by the annotation tests: a scene on a picture (from
// SyntheticImages.h), and pixel counting.

#include "SyntheticImages.h"
#include "annotation/AnnotationItem.h"
#include "annotation/AnnotationScene.h"

#include <QColor>
#include <QImage>
#include <QTest>

#include <functional>
#include <memory>

namespace kv::test {

inline std::unique_ptr<AnnotationScene> sceneOn(const QImage& picture)
{
    auto scene = std::make_unique<AnnotationScene>();
    scene->setBackground(CaptureResult{picture, QRect(QPoint(0, 0), picture.size())}, picture.devicePixelRatio());
    return scene;
}

inline int countPixels(const QImage& image, const std::function<bool(QRgb)>& match)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            n += match(line[x]) ? 1 : 0;
    }
    return n;
}

inline bool near(QRgb p, int r, int g, int b, int tolerance = 2)
{
    return std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance
        && std::abs(qBlue(p) - b) <= tolerance;
}

// The pixel of an image at a device pixel, unpremultiplied.
inline QRgb pixelAt(const QImage& image, int x, int y)
{
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

// One data row per device pixel ratio the tests paint at.
inline void addRatioRows()
{
    QTest::addColumn<double>("dpr");
    for (double dpr : {1.0, 1.5, 2.0})
        QTest::addRow("%g", dpr) << dpr;
}

} // namespace kv::test
