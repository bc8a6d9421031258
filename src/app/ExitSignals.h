#pragma once

#include <QObject>

class QSocketNotifier;

namespace kv {

// Turns SIGTERM, SIGINT and SIGHUP (a session logout) into a normal end of
// the event loop, so the shutdown path runs exactly as after "Quit". The
// handler only writes one byte to a pipe; everything else happens on the
// GUI thread.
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

} // namespace kv
