#pragma once

#include <QString>

namespace kv {

// What the mouse wheel does over a pinned image; stored as "none", "zoom",
// "opacity" or "rotate".
enum class WheelAction : int { None = 0, Zoom = 1, Opacity = 2, Rotate = 3 };

// Trimmed and lower-cased; any other text gives the fallback.
WheelAction parseWheelAction(const QString& text, WheelAction fallback);

} // namespace kv
