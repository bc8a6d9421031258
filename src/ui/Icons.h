#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace kv::icons {

// The icon ":/icons/<name>.svg" rendered at 16/20/24/32 logical pixels for
// device pixel ratios 1, 1.5 and 2, painted in `tint` when it is valid and
// in the file's own colours otherwise. Every (name, tint) pair is rendered
// once per process; a missing or broken file logs one warning and gives an
// empty icon. GUI thread only.
QIcon svg(const QString& name, const QColor& tint);

// The same artwork rendered only when a pixmap is asked for, at exactly the
// device pixels asked (the disabled look faded as above); availableSizes()
// lists what has been asked so far. For icons that may never be shown, or
// only at sizes the desktop chooses: the tray's. Cached per (name, tint)
// like svg(). GUI thread only.
QIcon svgOnDemand(const QString& name, const QColor& tint);

} // namespace kv::icons
