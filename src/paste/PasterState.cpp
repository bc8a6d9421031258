/*
 * Converts a pinned image's view state to JSON and back, and supplies the number rules that go
 * with it. Reading takes each key separately, so one bad value falls back alone and the rest
 * survive; position, scale and rotation are then brought into range. PasterWindow applies the same
 * scale and rotation helpers to the state it is given, so stored and live values keep the same
 * limits.
 */
#include "paste/PasterState.h"

#include "core/ScreenGeometry.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

namespace {

// An integral number within int range; anything else gives the fallback.
int readInt(const QJsonValue& v, int fallback = 0)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    // Tested before the cast, because converting an out-of-range double to int is undefined.
    if (std::trunc(d) != d || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return fallback;
    return int(d);
}

double readDouble(const QJsonValue& v, double fallback)
{
    return v.isDouble() ? v.toDouble() : fallback;
}

bool readBool(const QJsonValue& v, bool fallback)
{
    return v.isBool() ? v.toBool() : fallback;
}

// Known by name before the first queued stateChanged needs it.
const int registeredType = qRegisterMetaType<PasterState>("kv::PasterState");

} // namespace

double clampPasterScale(double scale)
{
    // std::clamp would hand NaN back, since every comparison with it is false.
    if (std::isnan(scale))
        return kMinPasterScale;
    return std::clamp(scale, kMinPasterScale, kMaxPasterScale);
}

int normalizedRotation(double degrees)
{
    // fmod of an infinity is NaN, which must not reach the int cast below.
    if (!std::isfinite(degrees))
        return 0;
    // Halves go to the even quarter: 45 -> 0, 135 -> 180.
    const double quarters = std::nearbyint(std::fmod(degrees, 360.0) / 90.0);
    // The added turn lifts negatives: -90 gives -1 quarter, then 270. 350 rounds to 4 quarters,
    // and the last % 360 makes that 0.
    return ((int(quarters) * 90) % 360 + 360) % 360;
}

bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1000000000000. <= std::min(std::abs(a), std::abs(b));
}

QJsonObject PasterState::toJson() const
{
    QJsonObject o{
        {QStringLiteral("pos"), QJsonArray{pos.x(), pos.y()}},
        {QStringLiteral("scale"), scale},
        {QStringLiteral("opacity"), opacity},
        {QStringLiteral("rotation"), rotation},
        {QStringLiteral("flipH"), flipH},
        {QStringLiteral("flipV"), flipV},
        {QStringLiteral("clickThrough"), clickThrough},
        {QStringLiteral("thumbnail"), thumbnail},
        {QStringLiteral("group"), group},
        {QStringLiteral("visible"), visible},
    };
    // A missing key reads back as an empty array, so the round trip still compares equal.
    if (!annotations.isEmpty())
        o.insert(QStringLiteral("annotations"), annotations);
    return o;
}

PasterState PasterState::fromJson(const QJsonObject& json)
{
    PasterState s;
    const QJsonValue pos = json.value(QStringLiteral("pos"));
    // Any other shape leaves pos at (0, 0); within a pair, a bad coordinate counts as 0 before
    // clamping and the other is kept.
    if (pos.isArray() && pos.toArray().size() == 2) {
        const QJsonArray a = pos.toArray();
        const auto coordinate = [&a](int i) { return std::clamp(readInt(a.at(i)), kMinDesktopPos, kMaxDesktopPos); };
        s.pos = QPoint(coordinate(0), coordinate(1));
    }
    const QJsonValue scale = json.value(QStringLiteral("scale"));
    s.scale = scale.isDouble() ? clampPasterScale(scale.toDouble()) : 1.0;
    s.opacity = readDouble(json.value(QStringLiteral("opacity")), 1.0);
    // readInt comes first, so 100 becomes 90 but a fractional 90.5 becomes 0.
    s.rotation = normalizedRotation(readInt(json.value(QStringLiteral("rotation"))));
    s.flipH = readBool(json.value(QStringLiteral("flipH")), false);
    s.flipV = readBool(json.value(QStringLiteral("flipV")), false);
    s.clickThrough = readBool(json.value(QStringLiteral("clickThrough")), false);
    s.thumbnail = readBool(json.value(QStringLiteral("thumbnail")), false);
    s.group = readInt(json.value(QStringLiteral("group")));
    s.visible = readBool(json.value(QStringLiteral("visible")), true);
    const QJsonValue annotations = json.value(QStringLiteral("annotations"));
    if (annotations.isArray())
        s.annotations = annotations.toArray();
    return s;
}

bool PasterState::operator==(const PasterState& o) const
{
    // Scale and opacity come from floating-point arithmetic, so they alone are compared with a
    // tolerance.
    return pos == o.pos && rotation == o.rotation && flipH == o.flipH && flipV == o.flipV
        && clickThrough == o.clickThrough && thumbnail == o.thumbnail && group == o.group && visible == o.visible
        && fuzzyEqual(scale, o.scale) && fuzzyEqual(opacity, o.opacity) && annotations == o.annotations;
}

} // namespace kv
