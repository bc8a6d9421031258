#pragma once

// The client half of the single-instance channel, on Qt Core and plain
// sockets alone: a second start uses it before it builds any application
// object, so it loads and maps as little as it can. The server half, and
// the Qt client that start-up falls back to, is kv::SingleInstance.

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace kv {

// "$XDG_RUNTIME_DIR/Korvane-<login>", a folder only the user can open;
// without a usable runtime folder "<tmp>/Korvane-<login>-<uid>".
QString instanceServerName();

// One message on the wire: a 32-bit big-endian length, then the arguments
// as a compact JSON array of strings in UTF-8 (a QDataStream byte array).
// A sender that waits for the answer says so: the message is then the
// object {"args": [...], "waits": true}, and the instance drops it,
// unread, when the sender has gone before its turn (it gave up).
QByteArray encodeInstanceMessage(const QStringList& args, bool waitsForAnswer = false);

// What a message carried.
struct InstanceMessage {
    QStringList args;
    bool waits = false;
};
InstanceMessage decodeInstanceMessage(const QByteArray& json);

// The process at the other end of a connected local socket runs as this
// process's user.
bool socketPeerIsSameUser(int fd);

// A stream socket connected to the Unix socket at path, made with the extra
// socket() flags given (SOCK_NONBLOCK: a listener whose queue is full fails
// with EAGAIN at once). sendTimeoutMs > 0 bounds the wait for room in that
// queue, and every later send. -1 with errno set when it fails; ENAMETOOLONG
// when the path is empty or does not fit a socket address.
int connectLocalSocket(const QByteArray& path, int socketFlags, int sendTimeoutMs = 0);

// The answer the running instance gives on the same connection, once per
// message: the same framing around a compact JSON object {"ok": bool,
// "reason": text, "retry": bool}; a long reason (a list of files) is cut
// to what a launcher takes. A client that does not wait for it (an
// older launcher) leaves it unread, and the instance lets it go.
QByteArray encodeInstanceAnswer(bool ok, const QString& reason, bool retry = false);

enum class ForwardResult {
    Done,       // the running instance answered that it carried the command out
    Failed,     // it refused, or no answer came: reason says why
    NoInstance, // nobody listens at the name: this start is the first
    Unusable,   // the name cannot be used here (another user's socket, too long a path)
};

struct ForwardOutcome {
    ForwardResult result = ForwardResult::Failed;
    QString reason; // with Failed and Unusable
};

// Connects to serverName, hands over args and waits for the answer. A
// refusal marked as passing (too many connections at once) is tried again,
// and so is finding nobody at the name while waitForInstance (asked each
// time) says an instance may still come. Nothing takes longer than
// timeoutMs all together: a listener whose queue is full is waited on, and
// so is the answer; nobody there by then gives NoInstance.
ForwardOutcome forwardToRunningInstance(const QString& serverName, const QStringList& args, int timeoutMs,
                                        const std::function<bool()>& waitForInstance = {});

// The command line with the values of "--output", "--files" and "--config"
// made absolute against baseDir, so that a forwarded command writes and
// reads where the user asked, not in the primary's working folder.
QStringList withAbsolutePaths(const QStringList& args, const QString& baseDir);

} // namespace kv
