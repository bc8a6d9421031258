#pragma once

#include "annotation/AnnotationTypes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QRectF>

namespace kv {

class AnnotationItem;

// The annotation document is a JSON array of item objects, bottom-most
// first. These helpers write and read the pieces of one object.
QJsonArray pointToJson(const QPointF& point);
QJsonArray pointsToJson(const QList<QPointF>& points);
QJsonArray rectToJson(const QRectF& rect);
// [x, y] (further elements ignored, non-numbers read as 0), else fallback.
QPointF pointFromJson(const QJsonValue& value, const QPointF& fallback);
// A flat [x0, y0, x1, y1, ...]; an odd last element is dropped.
QList<QPointF> pointsFromJson(const QJsonValue& value);
// [x, y, width, height], else fallback.
QRectF rectFromJson(const QJsonValue& value, const QRectF& fallback);

// A new item of kind with default content and style, or null for None,
// Select and values outside the kinds. The caller owns it.
AnnotationItem* createItem(ToolKind kind);
// A new item filled from object, or null when its "kind" is not known.
AnnotationItem* itemFromJson(const QJsonObject& object);

} // namespace kv
