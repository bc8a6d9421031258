#pragma once

#include <QObject>

class QSocketNotifier;

namespace kv {

// Turns SIGTERM, SIGINT and SIGHUP (a session logout) into a normal end of
// the event loop, so the shutdown path runs exactly as after "Quit". The
// handler only writes one byte to a pipe; everything else happens on the
// GUI thread. When the GUI thread has not taken the signal up within a few
// seconds (held in a long step), the signal ends the program at once, as it
// would without a handler.
class ExitSignals : public QObject {
    Q_OBJECT
public:
    explicit ExitSignals(QObject* parent = nullptr);
    ~ExitSignals() override;

Q_SIGNALS:
    void exitRequested(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
};

// A write past the file size limit (RLIMIT_FSIZE) would end the program by
// SIGXFSZ. Caught and let pass, that write fails with EFBIG like a write to a full disk:
// the old file stays whole and the writer tells the user. Called first thing
// at start, before any file is written.
void ignoreFileSizeSignal();

} // namespace kv
