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

#include <memory>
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

// Paints the artwork into rect of a transparent canvas.
void paintArtwork(QPixmap& canvas, QSvgRenderer& renderer, const QRectF& rect, const QColor& tint)
{
    QPainter p(&canvas);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&p, rect);
    if (tint.isValid()) {
        // Keep the drawn coverage, replace its colour: one set of artwork
        // serves every theme.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(rect, tint);
    }
}

QPixmap renderAt(QSvgRenderer& renderer, int size, double ratio, const QColor& tint)
{
    QPixmap pm = ui::transparentCanvas(size, ratio);
    paintArtwork(pm, renderer, QRectF(0, 0, size, size), tint);
    return pm;
}

// The resource's path, or empty (after one warning) when it is missing.
QString checkedPath(const QString& name)
{
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    if (!QFile::exists(path)) {
        logWarning("icons", QStringLiteral("missing icon resource: %1").arg(path));
        return {};
    }
    return path;
}

// Renders at each device size when it is first asked for.
class OnDemandSvgEngine : public QIconEngine {
public:
    OnDemandSvgEngine(const QString& path, const QColor& tint)
        : path_(path)
        , tint_(tint)
    {
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return {};
        const quint64 key = (quint64(quint32(size.width())) << 32) | (quint64(quint16(size.height())) << 8) | quint64(mode);
        if (const auto it = rendered_.constFind(key); it != rendered_.constEnd())
            return *it;
        if (!renderer_)
            renderer_ = std::make_shared<QSvgRenderer>(path_);
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        // Square artwork, centred in the asked rectangle.
        const int side = qMin(size.width(), size.height());
        paintArtwork(pm, *renderer_, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side),
                     tint_);
        if (mode == QIcon::Disabled)
            pm = ui::fadedPixmap(pm);
        rendered_.insert(key, pm);
        return pm;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (auto it = rendered_.cbegin(); it != rendered_.cend(); ++it)
            if ((it.key() & 0xff) == quint64(mode))
                sizes << it->size();
        return sizes;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        pm.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, pm);
    }
    QIconEngine* clone() const override { return new OnDemandSvgEngine(*this); }
    QString key() const override { return QStringLiteral("kv-svg-on-demand"); }
    bool isNull() override { return false; }

private:
    QString path_;
    QColor tint_;
    std::shared_ptr<QSvgRenderer> renderer_; // parsed at the first render
    QHash<quint64, QPixmap> rendered_;       // by device size and mode
};

QIcon load(const QString& name, const QColor& tint)
{
    const QString path = checkedPath(name);
    if (path.isEmpty())
        return {};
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

QIcon svgOnDemand(const QString& name, const QColor& tint)
{
    static QHash<CacheKey, QIcon> cache;
    const CacheKey key = cacheKey(name, tint);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QString path = checkedPath(name);
    return *cache.insert(key, path.isEmpty() ? QIcon() : QIcon(new OnDemandSvgEngine(path, tint)));
}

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
