#pragma once

#include <QString>
#include <QToolButton>

namespace kv::ui {

// The square tool button of the floating tool bars: a named icon tinted in
// the theme's icon colour, with its own hover, pressed, checked and focus
// looks so it reads the same over any captured image and in both themes.
class IconButton : public QToolButton {
    Q_OBJECT
public:
    IconButton(const QString& iconName, const QString& toolTip, QWidget* parent = nullptr);

    QString iconName() const;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QColor backgroundColor() const;

    QString iconName_;
    bool hovered_ = false;
};

} // namespace kv::ui
