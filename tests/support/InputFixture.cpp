/*
 * Runs the input_fixture helper as a child process and turns its standard output into event lines
 * that tests can query. Nothing is stored as it arrives: readLines() moves finished lines into
 * lines_, and the queries and waits reach it through events(). The two waits poll the same way and
 * differ in whether this thread's event loop runs in between. Lines stay until clear(), so an old
 * match ends a new wait at once.
 */
#include "InputFixture.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <time.h>

InputFixture::InputFixture(const QStringList& args)
{
    process_.start(kv::test::binDir() + QStringLiteral("/input_fixture"), args);
    QDeadlineTimer deadline(60000); // a loaded machine starts it slowly; this only ends a hang
    // Also ends when the helper fails to start or exits early, so isReady() can still be false
    // afterwards.
    while (!ready_ && !deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(100);
        readLines();
    }
}

InputFixture::~InputFixture()
{
    process_.closeWriteChannel();
    if (!process_.waitForFinished(1000)) {
        process_.kill();
        process_.waitForFinished(1000);
    }
}

void InputFixture::readLines()
{
    // Only complete lines are taken; a half-written one stays in the process buffer until its
    // newline comes.
    while (process_.canReadLine()) {
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        if (line == QLatin1String("ready"))
            ready_ = true;
        else
            lines_.append(line);
    }
}

QStringList InputFixture::events()
{
    readLines();
    return lines_;
}

QStringList InputFixture::events(const QString& prefix)
{
    QStringList matching;
    for (const QString& line : events()) {
        // The added space ends the match at a whole field: "press 1" finds "press 1 250" but not
        // "press 10 250".
        if (line.startsWith(prefix + QLatin1Char(' ')))
            matching.append(line);
    }
    return matching;
}

bool InputFixture::waitFor(const QString& prefix, int timeoutMs)
{
    // Our event loop keeps running while we wait: the hook's listeners live
    // on it, and the helper's output wakes it as soon as it comes.
    QDeadlineTimer deadline(timeoutMs);
    while (events(prefix).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool InputFixture::waitWithoutEventLoop(const QString& prefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (events(prefix).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        process_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

double InputFixture::timeOf(const QString& prefix)
{
    const QStringList found = events(prefix);
    // The stamp is the last space-separated field, so "key 38 1250.5" gives 1250.5.
    return found.isEmpty() ? -1.0 : found.first().section(QLatin1Char(' '), -1).toDouble();
}

void InputFixture::clear()
{
    // Pulls in output that has already arrived, so it is dropped too and does not turn up in the
    // next query.
    events();
    lines_.clear();
}

double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}
