/*
 * Copies of a reply share one State, which succeed() and fail() answer through; when the last copy
 * goes, its destructor sends the failure unless an answer came first.
 */
#include "core/CommandReply.h"

#include <atomic>

namespace kv {

struct CommandReply::State {
    Sink sink;
    QString unansweredReason;
    std::atomic<bool> answered {false};

    void answer(bool ok, const QString& reason)
    {
        // exchange() returns the old flag, so of two threads answering at once just one calls the
        // sink.
        if (!answered.exchange(true) && sink)
            sink(ok, reason);
    }
    ~State() { answer(false, unansweredReason); }
};

CommandReply::CommandReply(Sink sink, const QString& unansweredReason)
    : state_(std::make_shared<State>())
{
    state_->sink = std::move(sink);
    state_->unansweredReason = unansweredReason;
}

void CommandReply::succeed() const
{
    if (state_)
        state_->answer(true, QString());
}

void CommandReply::fail(const QString& reason) const
{
    if (state_)
        state_->answer(false, reason);
}

bool CommandReply::pending() const
{
    return state_ && !state_->answered.load();
}

} // namespace kv
