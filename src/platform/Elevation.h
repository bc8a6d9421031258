#pragma once

#include <QStringList>

namespace kv::win {

// X11 has no integrity barrier that running as administrator would cross,
// and a root program on the user's display is a hazard, so the program never
// elevates itself: it only tells whether it already runs as root.

// The effective user is root.
bool isElevated();

// Starts no elevated copy: logs in one line that elevation is not supported
// here, with the effective user the program goes on as, and returns false,
// so start-up goes on unelevated.
bool relaunchElevated(const QStringList& args);

} // namespace kv::win
