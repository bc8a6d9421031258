#pragma once

// Launchers run as scripts run them, many at once, their exit code and
// standard error kept, for the channel's end-to-end tests.
#include "KorvaneProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <memory>
#include <vector>

namespace kv::test {

struct Launch {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    int exitCode = -2; // -1 after a crash, -2 while it runs
    QString err;
};

inline void startLaunch(Launch& l, const QStringList& args)
{
    l.process->setProcessChannelMode(QProcess::SeparateChannels);
    l.process->start(korvaneProgram(), args);
}

// Waits for every launch to end (a hang ends the wait at limitMs): false
// when one did not.
inline bool finishLaunches(std::vector<Launch>& launches, int limitMs = 2 * kProgramWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    bool all = true;
    for (Launch& l : launches) {
        const int left = int(qMax<qint64>(1, limitMs - clock.elapsed()));
        if (!l.process->waitForFinished(left)) {
            all = false;
            l.process->kill();
            l.process->waitForFinished();
            continue;
        }
        l.exitCode = l.process->exitStatus() == QProcess::NormalExit ? l.process->exitCode() : -1;
        l.err = QString::fromLocal8Bit(l.process->readAllStandardError());
    }
    return all;
}

inline Launch runLaunch(const QStringList& args)
{
    std::vector<Launch> one(1);
    startLaunch(one.front(), args);
    finishLaunches(one);
    return std::move(one.front());
}

} // namespace kv::test
