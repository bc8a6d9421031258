#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace kv::test {

// The named child widget; a missing one ends the test program, as every
// later step would fail on it.
template <typename T>
T* child(QWidget* parent, const char* name)
{
    auto* w = parent->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

// Reads and accepts the next modal dialog with the given object name once it
// is up (the call that showed it then returns): the text of its label named
// labelName and the window it was parented to.
class ModalDialogReader {
public:
    ModalDialogReader(const char* dialogName, const char* labelName)
        : dialogName_(QLatin1String(dialogName))
        , labelName_(QLatin1String(labelName))
    {
    }

    void arm()
    {
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != dialogName_)
                return;
            if (auto* label = dialog->findChild<QLabel*>(labelName_))
                text = label->text();
            parent = dialog->parentWidget();
            ++seen;
            dialog->accept();
        });
        timer_->start(10);
    }

    QString text;
    QPointer<QWidget> parent;
    int seen = 0;

private:
    QString dialogName_;
    QString labelName_;
    std::unique_ptr<QTimer> timer_;
};

} // namespace kv::test
