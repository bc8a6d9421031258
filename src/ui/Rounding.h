#pragma once

#include <cmath>

namespace kv::ui {

// Half away from zero, the rounding used for every logical/physical
// conversion in the program (std::lround does the same but returns long).
inline int roundAway(double v)
{
    return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
}

} // namespace kv::ui
