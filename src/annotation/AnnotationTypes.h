#pragma once

#include <QMetaType>
#include <QString>

namespace kv {

// The kind of an annotation, and the tool the editor has switched to.
// Select and None name tools only; every other value is also an item kind.
enum class ToolKind : int {
    None = 0,
    Select = 1,
    Rect = 2,
    Ellipse = 3,
    Line = 4,
    Arrow = 5,
    DoubleArrow = 6,
    Pen = 7,
    Marker = 8,
    Mosaic = 9,
    Blur = 10,
    Text = 11,
    Number = 12,
    Eraser = 13,
};

// The document name of an item kind: "rect" ... "eraser"; "none" for None,
// Select and any value outside the kinds.
QString kindName(ToolKind kind);
// The kind whose document name is exactly name (case-sensitive); None
// for anything else.
ToolKind kindFromName(const QString& name);

} // namespace kv

Q_DECLARE_METATYPE(kv::ToolKind)
