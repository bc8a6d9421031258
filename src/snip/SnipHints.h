#pragma once

#include <QWidget>

class QGridLayout;

namespace kv {

// The overlay's panel of the shortcuts of the moment: key caps ("snipKey")
// and descriptions ("snipDesc"), three rows without a selection and five
// with one. Never takes the mouse; the overlay shows and places it.
class SnipHints : public QWidget {
    Q_OBJECT

public:
    explicit SnipHints(QWidget* parent = nullptr);

    // Rebuilds the rows only when the content really changes.
    void setSelected(bool selected);

private:
    void rebuild();
    void addRow(int row, const QStringList& keys, const QString& description);

    QGridLayout* grid_ = nullptr;
    bool selected_ = false;
    bool built_ = false;
};

} // namespace kv
