/*
 * A timer samples the cursor callback every 10 ms between start() and stop(), and a position is
 * passed on only when it differs from the last one.
 */
#include "snip/CursorFollower.h"

#include <utility>

namespace kv {

CursorFollower::CursorFollower(std::function<QPoint()> cursor, QObject* parent)
    : QObject(parent)
    , cursor_(std::move(cursor))
{
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, &CursorFollower::poll);
}

void CursorFollower::start(std::optional<QPoint> from, std::function<void(QPoint)> moved)
{
    last_ = from;
    moved_ = std::move(moved);
    timer_.start();
}

void CursorFollower::stop()
{
    timer_.stop();
}

void CursorFollower::poll()
{
    const QPoint at = cursor_();
    // An empty last_ equals no point, which is what makes the first poll report.
    if (at == last_)
        return;
    last_ = at;
    if (moved_)
        moved_(at);
}

} // namespace kv
