#pragma once

// The client half of the single-instance channel, on Qt Core and plain
// sockets alone: a second start uses it before it builds any application
// object, so it loads and maps as little as it can. The server half, and
// the Qt client that start-up falls back to, is kv::SingleInstance.

#include <QByteArray>
#include <QStringList>

namespace kv {

// "$XDG_RUNTIME_DIR/Korvane-<login>", a folder only the user can open;
// without a usable runtime folder "<tmp>/Korvane-<login>-<uid>".
QString instanceServerName();

// One message on the wire: a 32-bit big-endian length, then the arguments
// as a compact JSON array of strings in UTF-8 (a QDataStream byte array).
QByteArray encodeInstanceMessage(const QStringList& args);

// The process at the other end of a connected local socket runs as this
// process's user.
bool socketPeerIsSameUser(int fd);

enum class ForwardResult {
    Sent,       // the running instance has the message
    NoInstance, // nobody listens at the name: this start is the first
    Failed,     // something answers but could not be sent to (another user's socket, a write that failed)
};

// Connects to serverName and hands over args. Never waits longer than
// timeoutMs for a listener that takes its time.
ForwardResult forwardToRunningInstance(const QString& serverName, const QStringList& args, int timeoutMs);

// The command line with the values of "--output" and "--files" made absolute
// against baseDir, so that a forwarded command writes and reads where the
// user asked, not in the primary's working folder.
QStringList withAbsolutePaths(const QStringList& args, const QString& baseDir);

} // namespace kv
