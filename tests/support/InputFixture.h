#pragma once

#include <QProcess>
#include <QStringList>

// Drives fixtures/input_fixture.cpp, another X client for the input tests:
// a window that records the events it receives, or a holder of a grab.
class InputFixture {
public:
    // Starts the helper with the arguments and waits for its "ready".
    explicit InputFixture(const QStringList& args);
    ~InputFixture();

    bool isReady() const { return ready_; }
    // The event lines received so far ("press 1 <ms>", "key 38 <ms>", ...).
    QStringList events();
    // Events whose line starts with prefix (e.g. "press 1").
    QStringList events(const QString& prefix);
    // Waits up to timeoutMs until an event line starts with prefix.
    bool waitFor(const QString& prefix, int timeoutMs = 3000);
    // The same, but this thread's event loop does not run meanwhile (as if
    // the program were busy).
    bool waitWithoutEventLoop(const QString& prefix, int timeoutMs);
    // The time stamp (CLOCK_MONOTONIC ms) of the first such event, or -1.
    double timeOf(const QString& prefix);
    void clear();

private:
    void readLines();

    QProcess process_;
    QStringList lines_;
    bool ready_ = false;
};

// CLOCK_MONOTONIC in ms, comparable with the fixture's time stamps.
double monotonicMs();
