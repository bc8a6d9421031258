/*
 * One repeating timer drives two phases: tick() polls restoring_ until it says no or the wait runs
 * out, then runs the queued steps. Once the list is empty the timer stops, so a step added later
 * needs another start().
 */
#include "app/StartupReadAhead.h"

#include "core/Log.h"

#include <QTimer>

namespace kv {

StartupReadAhead::StartupReadAhead(std::function<bool()> restoring, QObject* parent)
    : QObject(parent)
    , restoring_(std::move(restoring))
    , timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, &StartupReadAhead::tick);
}

void StartupReadAhead::addStep(std::function<void()> step)
{
    steps_.append(std::move(step));
}

void StartupReadAhead::start()
{
    timer_->start(0);
}

void StartupReadAhead::tick()
{
    // waitedMs_ sums nominal intervals, not clock time: 60000 / 10 allows 6000 polls.
    if (!restoreDone_) {
        if (restoring_ && restoring_() && waitedMs_ < kRestoreWaitMs) {
            // Polled: the restore opens its windows one per turn.
            waitedMs_ += kPollMs;
            timer_->start(kPollMs);
            return;
        }
        restoreDone_ = true;
        logInfo("app", QStringLiteral("Start-up read-ahead begins"));
        timer_->start(0);
    }
    if (steps_.isEmpty()) {
        timer_->stop();
        emit finished();
        return;
    }
    // Taken off the list before it runs, so a step may itself call addStep().
    steps_.takeFirst()();
}

} // namespace kv

#include "moc_StartupReadAhead.cpp"
