#pragma once

#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>

namespace kv {

// The answer to one forwarded command, given once: the first succeed() or
// fail() goes to the caller, later ones are ignored. A reply dropped
// unanswered (its last copy gone) answers fail() with the reason it was
// made with, so a caller never waits for a command that was lost. A
// default-made reply answers nobody: the program's own command line.
class CommandReply {
public:
    using Sink = std::function<void(bool ok, const QString& reason)>;

    CommandReply() = default;
    CommandReply(Sink sink, const QString& unansweredReason);

    void succeed() const;
    void fail(const QString& reason) const;
    // Not answered yet, and someone waits for the answer.
    bool pending() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace kv

Q_DECLARE_METATYPE(kv::CommandReply)
