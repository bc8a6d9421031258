#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace kv {

// Starts reading the text recognition models when a window from which a
// recognition is one key press away gets the focus: a snip overlay or a
// pinned image. A program that has done nothing holds none of them; the
// engine hands them back itself after a while without recognition.
class OcrReadAhead : public QObject {
    Q_OBJECT
public:
    explicit OcrReadAhead(std::function<void()> prepare, QObject* parent = nullptr);

    // A snip overlay or a pinned image (or a part of one).
    static bool leadsToRecognition(const QWidget* widget);

private:
    std::function<void()> prepare_;
};

} // namespace kv
