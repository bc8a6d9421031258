/*
 * Adjusts window flags and stacking so that dialogs and marked windows are not covered; the mark
 * is a dynamic property that keepAbovePins sets and raiseAbovePins looks for.
 */
#include "ui/DialogStacking.h"

#include <QApplication>
#include <QWidget>

namespace kv::ui {

void keepAboveOwner(QWidget* dialog, const QWidget* owner)
{
    if (!dialog || !owner)
        return;
    // The owner may be a child widget, so the flags come from its top-level window.
    const Qt::WindowFlags flags = owner->window()->windowFlags();
    for (Qt::WindowType flag : {Qt::WindowStaysOnTopHint, Qt::BypassWindowManagerHint}) {
        if (flags.testFlag(flag))
            dialog->setWindowFlag(flag);
    }
}

namespace {

constexpr char kAbovePins[] = "kvAbovePins";

} // namespace

void keepAbovePins(QWidget* window)
{
    if (!window)
        return;
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
    window->setProperty(kAbovePins, true);
}

void raiseAbovePins()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->property(kAbovePins).toBool())
            w->raise();
    }
}

} // namespace kv::ui
