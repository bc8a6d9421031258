#pragma once

// Runs the fixture programs (tests/support/fixtures) as other programs and
// reads what they report on stdout.

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTest>

namespace kv::test {

// A fixture program from the bin folder whose stdout is read line by line.
class FixtureProcess {
public:
    FixtureProcess(const QString& name, const QStringList& args, const QStringList& environment = {})
    {
        // Qt programs answer AT-SPI only when asked to or told so.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        for (const QString& assignment : environment)
            env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
        process_.setProcessEnvironment(env);
        process_.start(binDir() + QLatin1Char('/') + name, args);
    }
    ~FixtureProcess()
    {
        process_.kill();
        process_.waitForFinished(2000);
    }

    qint64 pid() const { return process_.processId(); }

    // The words of the first line that is prefix or starts with it that arrives within
    // the time-out (lines read earlier are searched first). The default only
    // ends a fixture that hangs: a loaded machine may take long to show it.
    QStringList waitFor(const QString& prefix, int timeoutMs = 60000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (true) {
            for (int i = 0; i < lines_.size(); ++i)
                if (lines_[i] == prefix || lines_[i].startsWith(prefix + QLatin1Char(' ')))
                    return lines_.takeAt(i).split(QLatin1Char(' '));
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return {};
            process_.waitForReadyRead(20);
            while (process_.canReadLine())
                lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
            QCoreApplication::processEvents();
        }
    }

private:
    QProcess process_;
    QStringList lines_;
};

// kv_fixture_window: a Qt window with a button "OK" and a long text.
class FixtureWindow : public FixtureProcess {
public:
    // environment: extra "NAME=value" entries. Rectangles are what the
    // program reports: logical pixels when it runs scaled.
    explicit FixtureWindow(const QStringList& args, const QStringList& environment = {})
        : FixtureProcess(QStringLiteral("kv_fixture_window"), args, environment)
    {
        const QStringList ready = waitFor(QStringLiteral("ready"));
        if (ready.size() == 6) {
            id_ = ready[1].toUInt();
            geometry_ = QRect(ready[2].toInt(), ready[3].toInt(), ready[4].toInt(), ready[5].toInt());
        }
        if (!args.contains(QStringLiteral("--plain"))) {
            const QStringList b = waitFor(QStringLiteral("button"));
            if (b.size() == 5)
                button_ = QRect(b[1].toInt(), b[2].toInt(), b[3].toInt(), b[4].toInt());
        }
    }

    bool isReady() const { return id_ != 0; }
    quint32 id() const { return id_; }
    // The client area in global coordinates, as the fixture itself reported it.
    QRect geometry() const { return geometry_; }
    QRect button() const { return button_; }

private:
    quint32 id_ = 0;
    QRect geometry_;
    QRect button_;
};

} // namespace kv::test
