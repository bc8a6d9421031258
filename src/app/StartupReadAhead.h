#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QTimer;

namespace kv {

// The start's read-ahead, run after what the user waits for: it begins once
// the pinned images are back (or a minute has passed), then runs one step
// per turn of the event loop, so a forwarded command, a hotkey or a quit
// waits for one step at most. A step that takes long hands its work to a
// worker itself.
class StartupReadAhead : public QObject {
    Q_OBJECT
public:
    // restoring: whether pinned images are still on their way back.
    explicit StartupReadAhead(std::function<bool()> restoring, QObject* parent = nullptr);

    void addStep(std::function<void()> step);
    void start();

    static constexpr int kRestoreWaitMs = 60000;
    static constexpr int kPollMs = 10;

Q_SIGNALS:
    // Every step has run (a worker a step started may still be busy).
    void finished();

private:
    void tick();

    std::function<bool()> restoring_;
    QList<std::function<void()>> steps_;
    QTimer* timer_;
    int waitedMs_ = 0;
    bool restoreDone_ = false;
};

} // namespace kv
