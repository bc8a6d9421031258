#pragma once

#include "platform/PlatformInterfaces.h"

// The X input focus, so that a window that takes it for a moment (the snip
// overlay) can hand it back to the window that had it.
namespace kv::win {

// The window that has the keyboard focus; 0 when none, or the root.
NativeWindow inputFocus();
// Gives the focus back to window when it still exists and is viewable; 0 or
// a window that went away changes nothing.
void restoreInputFocus(NativeWindow window);

} // namespace kv::win
