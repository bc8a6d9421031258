#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QPoint>

namespace kv {

// The view state of one pinned image: where its window stands, how it is
// zoomed, faded, turned and mirrored, and what was drawn on it. Stored as
// the `state` object of the pinned image's history entry.
struct PasterState {
    QPoint pos;           // top-left of the window, physical desktop pixels
    double scale = 1.0;   // window size = logical image size x scale
    double opacity = 1.0;
    int rotation = 0;     // clockwise degrees, a multiple of 90 in 0..270
    bool flipH = false;
    bool flipV = false;
    bool clickThrough = false;
    bool thumbnail = false;
    int group = 0;
    bool visible = true;  // false once the user hid this window
    QJsonArray annotations;

    // Ten keys always, "annotations" only when there are some.
    QJsonObject toJson() const;
    // Tolerant of missing and mistyped keys. The file is outside input, so
    // scale is bounded to 0.05..20 and rotation rounded to a quarter turn.
    static PasterState fromJson(const QJsonObject& json);

    bool operator==(const PasterState& other) const;
    bool operator!=(const PasterState& other) const { return !(*this == other); }
};

inline constexpr double kMinPasterScale = 0.05;
inline constexpr double kMaxPasterScale = 20.0;

// The scale limits of every zoom; not a number gives the minimum.
double clampPasterScale(double scale);
// degrees rounded to a quarter turn, taken into 0..270.
int normalizedRotation(double degrees);
// |a - b| x 10^12 <= min(|a|, |b|): Qt's fuzzy comparison, which never
// calls anything but exactly 0.0 equal to 0.0.
bool fuzzyEqual(double a, double b);

} // namespace kv

Q_DECLARE_METATYPE(kv::PasterState)
