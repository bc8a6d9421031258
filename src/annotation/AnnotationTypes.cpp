/*
 * Converts annotation kinds to document names and back by searching one shared table, so the two
 * directions cannot drift apart.
 */
#include "annotation/AnnotationTypes.h"

#include <array>
#include <utility>

namespace kv {

namespace {

// Compared in this order; each kind that is an item has exactly one name.
constexpr std::array<std::pair<ToolKind, const char*>, 12> kKindNames{{
    {ToolKind::Rect, "rect"},
    {ToolKind::Ellipse, "ellipse"},
    {ToolKind::Line, "line"},
    {ToolKind::Arrow, "arrow"},
    {ToolKind::DoubleArrow, "doubleArrow"},
    {ToolKind::Pen, "pen"},
    {ToolKind::Marker, "marker"},
    {ToolKind::Mosaic, "mosaic"},
    {ToolKind::Blur, "blur"},
    {ToolKind::Text, "text"},
    {ToolKind::Number, "number"},
    {ToolKind::Eraser, "eraser"},
}};

} // namespace

// Select is not in the table and becomes "none", which kindFromName reads as None, so Select does
// not survive a round trip. The table's twelve kinds do.
QString kindName(ToolKind kind)
{
    for (const auto& [k, name] : kKindNames) {
        if (k == kind)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("none");
}

ToolKind kindFromName(const QString& name)
{
    for (const auto& [k, n] : kKindNames) {
        if (name == QLatin1String(n))
            return k;
    }
    return ToolKind::None;
}

} // namespace kv
