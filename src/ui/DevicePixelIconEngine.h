#pragma once

#include <QHash>
#include <QIconEngine>
#include <QList>
#include <QPixmap>

namespace kv::ui {

// The disabled look of an icon's pixmap.
QPixmap fadedPixmap(const QPixmap& pm);

// Holds an icon's pre-rendered pixmaps and answers every request by device
// pixels: an exact size is used as it is; any other size is scaled down from
// the next larger pixmap. Qt 6.4's own pixmap engine only looks at pixmaps
// of the requested device pixel ratio and scales a smaller one up, which
// blurs icons at ratios such as 1.25.
class DevicePixelIconEngine : public QIconEngine {
public:
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    QPixmap sourceFor(const QSize& deviceSize) const;

    QList<QPixmap> pixmaps_; // in the order they were added
    QHash<quint64, QPixmap> derived_; // scaled or mode-converted, by size and mode
};

} // namespace kv::ui
