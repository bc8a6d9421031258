#pragma once

#include <Qt>

namespace kv {

// A key that only modifies others: Shift, Control, Alt, AltGr, Meta and
// the Super keys (X reports Super_L/R where Qt's Meta is meant).
constexpr bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

} // namespace kv
