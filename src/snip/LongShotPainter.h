#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace kv::snip {

// What the long-screenshot panel shows, gathered by the overlay.
struct LongShotPicture {
    QRect selection;             // overlay coordinates
    QSize overlay;               // logical
    const QImage* result = nullptr;  // the finished stitched image, or null
    const QImage* preview = nullptr; // the live preview (its own ratio), or null
    bool scrolling = false;
    QColor border;
    QString notice; // said at the bottom of the preview, where the stitch ends; empty: nothing
};

// A finished long screenshot whole inside the selection on a dark ground;
// while capturing, the bottom of the preview in a white panel beside it,
// with the notice over its last rows.
void paintLongShot(QPainter& painter, const LongShotPicture& picture);

} // namespace kv::snip
