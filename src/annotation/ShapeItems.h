#pragma once

#include "annotation/AnnotationItem.h"

#include <QLineF>
#include <QRectF>

class QGraphicsScene;

namespace kv {

// A rectangle or an ellipse, outlined or filled.
class RectItem : public AnnotationItem {
public:
    // Ellipse stays Ellipse; any other kind makes a rectangle.
    explicit RectItem(ToolKind kind);

    ToolKind kind() const override { return kind_; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& object) override;
    void setStyle(const Style& style) override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    ItemPaintCache* paintCache() override { return &paintCache_; }
    // Filled, or outlined by more than a device pixel; not selected.
    bool paintsInOneStep(double scale) const override;

    // Stores r normalised.
    void setRect(const QRectF& r);
    QRectF rect() const { return rect_; }
    QPainterPath outlinePath() const;

private:
    void storeRect(const QRectF& r);

    ToolKind kind_;
    QRectF rect_;
    ItemPaintCache paintCache_;
};

// A line, an arrow (head at p2) or a double arrow (heads at both ends).
class LineItem : public AnnotationItem {
public:
    // Line, Arrow and DoubleArrow are kept; anything else makes an Arrow.
    explicit LineItem(ToolKind kind);

    ToolKind kind() const override { return kind_; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& object) override;
    void setStyle(const Style& style) override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void setLine(const QLineF& line);
    QLineF line() const { return line_; }

    double headLength() const;
    // The drawn shaft: it stops inside each head so the round cap never
    // shows in front of a tip.
    QLineF shaftLine() const;
    void addArrowHead(QPainterPath& path, const QPointF& tip, const QPointF& from) const;
    QPainterPath outlinePath() const;

private:
    double baseHeadLength() const;
    QPainterPath headsPath() const;

    ToolKind kind_;
    QLineF line_;
};

// A numbered disc centred on the item's position.
class NumberItem : public AnnotationItem {
public:
    // Numbers below 1 become 1.
    explicit NumberItem(int number = 1);

    ToolKind kind() const override { return ToolKind::Number; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& object) override;
    void setStyle(const Style& style) override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    int number() const { return number_; }
    double radius() const;

private:
    int number_;
};

// One more than the largest number annotation on scene, 1 when there is none.
int nextNumber(QGraphicsScene* scene);

} // namespace kv
