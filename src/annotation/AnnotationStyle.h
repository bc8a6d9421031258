#pragma once

#include <QColor>
#include <QFont>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>

namespace kv {

// What every annotation carries and every tool draws with. Every field is
// stored and written for every kind, whether the kind uses it or not.
struct Style {
    QColor color = Qt::red;
    int width = 3;
    bool filled = false;
    QFont font;
    bool textOutline = false;
    QColor textOutlineColor = Qt::white;
    int mosaicBlock = 8;
    int blurRadius = 10;
    double markerAlpha = 0.5;
    bool squareBrush = false;

    bool operator==(const Style& other) const = default;
};

// Upper bounds of what an item draws. Documents come from disk, so a stored
// width, cell size or radius is only trusted within these limits.
inline constexpr int kMaxStyleWidth = 1000;
inline constexpr int kMaxEffectSize = 1000;
inline constexpr double kMaxFontPointSize = 1000.0;

// The style width as items draw it: at least 1, at most kMaxStyleWidth.
double strokeWidth(const Style& style);
// mosaicBlock limited to at most kMaxEffectSize, blurRadius to
// 0..kMaxEffectSize.
int clampedMosaicBlock(const Style& style);
int clampedBlurRadius(const Style& style);

// The ten-key style object; colours in #aarrggbb form, the font as
// QFont::toString.
QJsonObject styleToJson(const Style& style);
// fallback with the keys of value applied; a key of the wrong type keeps
// the fallback's field, a colour string that does not parse gives an
// invalid colour. A font larger than kMaxFontPointSize is cut to it.
Style styleFromJson(const QJsonValue& value, const Style& fallback);

} // namespace kv

Q_DECLARE_METATYPE(kv::Style)
