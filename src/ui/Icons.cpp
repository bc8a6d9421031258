#include "ui/Icons.h"

#include "core/Log.h"
#include "ui/DevicePixelIconEngine.h"
#include "ui/PaintHelpers.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>

#include <utility>

namespace kv::icons {

namespace {

constexpr int kLogicalSizes[] = {16, 20, 24, 32};
constexpr double kPixelRatios[] = {1.0, 1.5, 2.0};

// The name and the tint as 8-bit ARGB (what "#AARRGGBB" spells), or a
// value no colour has for "untinted": one entry per (name, tint) pair.
using CacheKey = std::pair<QString, quint64>;

CacheKey cacheKey(const QString& name, const QColor& tint)
{
    constexpr quint64 kUntinted = quint64(1) << 32;
    return {name, tint.isValid() ? quint64(tint.rgba()) : kUntinted};
}

QPixmap renderAt(QSvgRenderer& renderer, int size, double ratio, const QColor& tint)
{
    QPixmap pm = ui::transparentCanvas(size, ratio);
    QPainter p(&pm);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF rect(0, 0, size, size);
    renderer.render(&p, rect);
    if (tint.isValid()) {
        // Keep the drawn coverage, replace its colour: one set of artwork
        // serves every theme.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(rect, tint);
    }
    p.end();
    return pm;
}

QIcon load(const QString& name, const QColor& tint)
{
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    if (!QFile::exists(path)) {
        logWarning("icons", QStringLiteral("missing icon resource: %1").arg(path));
        return {};
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        logWarning("icons", QStringLiteral("invalid SVG icon: %1").arg(path));
        return {};
    }
    auto* engine = new ui::DevicePixelIconEngine;
    QSet<int> rendered; // pixel sizes two (size, ratio) pairs share render once
    for (int size : kLogicalSizes) {
        for (double ratio : kPixelRatios) {
            const int pixels = roundHalfAwayFromZero(size * ratio);
            if (rendered.contains(pixels))
                continue;
            rendered.insert(pixels);
            engine->addPixmap(renderAt(renderer, size, ratio, tint), QIcon::Normal, QIcon::Off);
        }
    }
    return QIcon(engine);
}

} // namespace

QIcon svg(const QString& name, const QColor& tint)
{
    static QHash<CacheKey, QIcon> cache;
    const CacheKey key = cacheKey(name, tint);
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    // Failures are cached too, so a missing file warns once per key.
    return *cache.insert(key, load(name, tint));
}

} // namespace kv::icons
