#pragma once

class QWidget;

namespace kv::ui {

// Gives a dialog about to open over `owner` the stacking that keeps it in
// sight: over a window that stays on top it stays on top as well, and over
// one the window manager does not manage (the snip overlay) it is not
// managed either, since a managed window is stacked below such a window
// whatever it asks for, and the owner would look hung behind its own dialog.
void keepAboveOwner(QWidget* dialog, const QWidget* owner);

} // namespace kv::ui
