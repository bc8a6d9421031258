#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <optional>

namespace kv {

// Follows the cursor while a mouse button is held out of the overlay's sight
// (the hook took the press, or another window has the pointer), so no move
// events come: polls the cursor's physical position and hands on each change.
class CursorFollower : public QObject {
public:
    explicit CursorFollower(std::function<QPoint()> cursor, QObject* parent = nullptr);

    // from: the position already acted on, so an unmoved cursor reports
    // nothing; without it the first poll reports wherever the cursor is.
    void start(std::optional<QPoint> from, std::function<void(QPoint)> moved);
    void stop();

    static constexpr int kPollMs = 10;

private:
    void poll();

    std::function<QPoint()> cursor_;
    std::function<void(QPoint)> moved_;
    std::optional<QPoint> last_;
    QTimer timer_;
};

} // namespace kv
