#pragma once

class QWidget;

namespace kv::ui {

// Gives a dialog about to open over `owner` the stacking that keeps it in
// sight: over a window that stays on top it stays on top as well, and over
// one the window manager does not manage (the snip overlay) it is not
// managed either, since a managed window is stacked below such a window
// whatever it asks for, and the owner would look hung behind its own dialog.
void keepAboveOwner(QWidget* dialog, const QWidget* owner);

// Marks a window of ours that the user opens (Preferences, History, a
// dialog), before it is shown: pinned images stay on top of other
// programs, and a window opened under one could be neither seen nor
// clicked. It stays on top as well, and above every pin while it is open.
void keepAbovePins(QWidget* window);

// Raises the marked windows that are open above the pins again; a pin
// calls it whenever it raises itself.
void raiseAbovePins();

} // namespace kv::ui
