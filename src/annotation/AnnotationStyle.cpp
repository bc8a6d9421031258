/*
 * Turns a drawing style into a JSON object and back, and limits its numbers for drawing. Reading
 * starts from a fallback style and replaces only the fields whose keys hold usable values, except
 * that a bad colour becomes invalid. Width, cell size and radius are stored as read and limited
 * only when asked for through the clamp functions, while a font's size is cut during reading.
 */
#include "annotation/AnnotationStyle.h"

#include <QtGlobal>

#include <algorithm>

namespace kv {

double strokeWidth(const Style& style)
{
    // A width of 0 gives 1 and 5000 gives 1000; the style itself keeps its number.
    return qBound(1, style.width, kMaxStyleWidth);
}

int clampedMosaicBlock(const Style& style)
{
    // No lower bound: mosaicBlockSize already prefers a third of the brush
    // and keeps cells at least 2 pixels.
    return std::min(style.mosaicBlock, kMaxEffectSize);
}

int clampedBlurRadius(const Style& style)
{
    return qBound(0, style.blurRadius, kMaxEffectSize);
}

QJsonObject styleToJson(const Style& style)
{
    // HexArgb keeps the alpha, which the default name() would drop. The keys must match those in
    // styleFromJson.
    return QJsonObject{
        {QStringLiteral("color"), style.color.name(QColor::HexArgb)},
        {QStringLiteral("width"), style.width},
        {QStringLiteral("filled"), style.filled},
        {QStringLiteral("font"), style.font.toString()},
        {QStringLiteral("textOutline"), style.textOutline},
        {QStringLiteral("textOutlineColor"), style.textOutlineColor.name(QColor::HexArgb)},
        {QStringLiteral("mosaicBlock"), style.mosaicBlock},
        {QStringLiteral("blurRadius"), style.blurRadius},
        {QStringLiteral("markerAlpha"), style.markerAlpha},
        {QStringLiteral("squareBrush"), style.squareBrush},
    };
}

namespace {

// A present key always replaces the colour: a value that is not a
// parseable string gives an invalid colour.
void readColor(const QJsonObject& o, const QString& key, QColor& color)
{
    // Without this test a missing key would read as an empty string and overwrite the fallback
    // colour.
    if (o.contains(key))
        color = QColor(o.value(key).toString());
}

void readFont(const QJsonObject& o, QFont& font)
{
    const QString text = o.value(QStringLiteral("font")).toString();
    if (text.isEmpty())
        return;
    // Parsing into a copy leaves the caller's font untouched when the text is rejected.
    QFont read = font;
    if (!read.fromString(text))
        return;
    // A corrupt size would make every glyph allocate without bound.
    if (read.pointSizeF() > kMaxFontPointSize)
        read.setPointSizeF(kMaxFontPointSize);
    // A QFont is sized in points or in pixels and reports -1 for the other, so at most one of the
    // two cuts applies.
    if (read.pixelSize() > kMaxFontPointSize)
        read.setPixelSize(int(kMaxFontPointSize));
    font = read;
}

} // namespace

Style styleFromJson(const QJsonValue& value, const Style& fallback)
{
    Style s = fallback;
    // A value that is not an object becomes an empty one, so the fallback comes back unchanged.
    const QJsonObject o = value.toObject();
    readColor(o, QStringLiteral("color"), s.color);
    // toInt also refuses fractions: 4.5 keeps the fallback's width.
    s.width = o.value(QStringLiteral("width")).toInt(s.width);
    s.filled = o.value(QStringLiteral("filled")).toBool(s.filled);
    readFont(o, s.font);
    s.textOutline = o.value(QStringLiteral("textOutline")).toBool(s.textOutline);
    readColor(o, QStringLiteral("textOutlineColor"), s.textOutlineColor);
    s.mosaicBlock = o.value(QStringLiteral("mosaicBlock")).toInt(s.mosaicBlock);
    s.blurRadius = o.value(QStringLiteral("blurRadius")).toInt(s.blurRadius);
    s.markerAlpha = o.value(QStringLiteral("markerAlpha")).toDouble(s.markerAlpha);
    s.squareBrush = o.value(QStringLiteral("squareBrush")).toBool(s.squareBrush);
    return s;
}

} // namespace kv
