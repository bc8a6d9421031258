#pragma once

#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

namespace kv {

// How the pixels a stroke draws join the layer below them.
enum class TileBlend {
    Over,        // drawn straight onto the layer
    Translucent, // drawn opaque, then laid over the layer at an opacity
    Erase,       // drawn opaque, then cleared out of the layer
};

// Draws what reaches rect (item coordinates) of a stroke; the painter is
// set up for the item's coordinates.
using TileDraw = std::function<void(QPainter* painter, const QRectF& rect)>;

// Paints area (item coordinates) of a stroke in tiles of device pixels,
// each tile given only the pieces near it: Qt's rasterizer spends time
// that grows with the square of the cells in a row of pixels, so a long or
// piled stroke costs far more drawn whole than in tiles. Translucent and
// erasing strokes are drawn opaque into a scratch tile and then combined
// with the layer, since Qt hands every translucent or clearing fill to its
// thread pool, which costs about a tenth of a millisecond a fill. Each
// tile's pixels are what one paint of the whole stroke gives there.
// The tiles are laid from anchor (item coordinates, the item's top-left).
void paintTiled(QPainter* painter, const QRectF& area, const QPointF& anchor, TileBlend blend, double opacity,
                const TileDraw& draw);

// The side of a tile in device pixels.
constexpr int kPaintTile = 256;

} // namespace kv
