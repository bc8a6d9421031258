#include "ui/DialogStacking.h"

#include <QWidget>

namespace kv::ui {

void keepAboveOwner(QWidget* dialog, const QWidget* owner)
{
    if (!dialog || !owner)
        return;
    const Qt::WindowFlags flags = owner->window()->windowFlags();
    for (Qt::WindowType flag : {Qt::WindowStaysOnTopHint, Qt::BypassWindowManagerHint}) {
        if (flags.testFlag(flag))
            dialog->setWindowFlag(flag);
    }
}

} // namespace kv::ui
