#pragma once

#include <optional>

namespace kv::win {

// The desktop's colour-scheme preference as the XDG desktop portal gives it
// (org.freedesktop.appearance "color-scheme": 0 no preference, 1 prefer
// dark, 2 prefer light), or nothing without a session bus, a portal or an
// answer within timeoutMs. Blocks the calling thread up to timeoutMs.
std::optional<unsigned> portalColorScheme(int timeoutMs);

} // namespace kv::win
