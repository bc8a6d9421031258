#include "app/OcrReadAhead.h"

#include "paste/PasterWindow.h"
#include "snip/SnipperWindow.h"

#include <QApplication>
#include <QWindow>

namespace kv {

OcrReadAhead::OcrReadAhead(std::function<void()> prepare, QObject* parent)
    : QObject(parent)
    , prepare_(std::move(prepare))
{
    // The window, not the widget: an activated window whose focus was left
    // in another of the program's windows has no focus widget at first.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (window && w->windowHandle() == window && leadsToRecognition(w))
                prepare_();
    });
}

bool OcrReadAhead::leadsToRecognition(const QWidget* widget)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    return qobject_cast<const SnipperWindow*>(window) || qobject_cast<const PasterWindow*>(window);
}

} // namespace kv

#include "moc_OcrReadAhead.cpp"
