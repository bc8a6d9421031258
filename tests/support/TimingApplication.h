#pragma once

// A benchmark's application object that names the GUI thread's longest
// stalls: it times each event delivered at the outermost level.
#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

namespace kv::test {

// CPU time of the calling thread.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Times the events the GUI thread delivers at the outermost level while
// asked to, so the longest stall can be named: receiver class (and object
// name, when it has one) and event type.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    struct Slowest {
        double ms = 0;
        double cpuMs = 0;
        QByteArray what;
    };
    void startTiming() { slowest_ = {}, turn_.clear(), timing_ = true; }
    Slowest stopTiming() { return timing_ = false, slowest_; }
    // The events since the last call, summed by receiver and event type,
    // the costliest first: "QListWidget/43 x120 35.2 ms; ...".
    QByteArray takeTurn()
    {
        std::vector<std::pair<QByteArray, Sum>> sums(turn_.begin(), turn_.end());
        turn_.clear();
        std::sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second.ms > b.second.ms; });
        QByteArray text;
        for (const auto& [what, sum] : sums) {
            if (sum.ms >= 0.5)
                text += what + " x" + QByteArray::number(sum.count) + ' ' + QByteArray::number(sum.ms, 'f', 1) + " ms; ";
        }
        return text;
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!timing_ || depth_ > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++depth_;
        // Named before delivery: the receiver may be gone after it.
        const QByteArray name = receiverName(receiver);
        const int type = event->type();
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        const bool done = QApplication::notify(receiver, event);
        --depth_;
        const double ms = t.nsecsElapsed() / 1e6;
        Sum& sum = turn_[name + '/' + QByteArray::number(type)];
        ++sum.count;
        sum.ms += ms;
        if (ms > slowest_.ms)
            slowest_ = {ms, threadCpuMs() - cpu0, name + " event " + QByteArray::number(type)};
        return done;
    }

private:
    static QByteArray receiverName(const QObject* receiver)
    {
        QByteArray name = receiver->metaObject()->className();
        if (!receiver->objectName().isEmpty())
            name += " \"" + receiver->objectName().toUtf8() + '"';
        return name;
    }

    struct Sum {
        int count = 0;
        double ms = 0;
    };
    bool timing_ = false;
    int depth_ = 0;
    Slowest slowest_;
    std::map<QByteArray, Sum> turn_;
};

inline TimingApplication* timingApp()
{
    return static_cast<TimingApplication*>(QCoreApplication::instance());
}

} // namespace kv::test
