/*
 * Renders a widget into an image and scans it row by row, stopping at the first clearly red pixel.
 */
#include "RemoteText.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace kv::test {

bool drawsRed(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // White has high red too, but fails on green and blue.
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 80 && c.blue() < 80)
                return true;
        }
    return false;
}

} // namespace kv::test
