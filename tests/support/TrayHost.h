#pragma once

// Drives tests/support/fixtures/kv_tray_host.cpp: a fake tray and
// notification service on the test's own session bus, or an XEmbed tray.
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>

namespace kv::test {

class TrayHost {
public:
    // mode: "sni", "notify" or "xembed".
    explicit TrayHost(const QString& mode)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        });
        process_.start(binDir() + QStringLiteral("/kv_tray_host"), {mode});
        ready_ = !waitFor(QStringLiteral("READY")).isNull();
    }
    ~TrayHost()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

    bool ready() const { return ready_; }
    QStringList lines() const { return lines_; }

    // The first line from index `from` on that starts with prefix; a null
    // string when none arrives in time. The event loop runs meanwhile, so
    // a tray in this process answers the host's calls.
    QString waitFor(const QString& prefix, int from = 0, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            for (int i = from; i < lines_.size(); ++i)
                if (lines_.at(i).startsWith(prefix))
                    return lines_.at(i);
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0 || process_.state() == QProcess::NotRunning)
                return {};
            QSignalSpy spy(&process_, &QProcess::readyReadStandardOutput);
            spy.wait(int(left));
        }
    }

    // Sends a command and waits for its last line ("OK", "MENU END"); every
    // line it printed, or empty on an error or time-out.
    QStringList command(const QString& cmd, const QString& last = QStringLiteral("OK"))
    {
        const int from = lines_.size();
        process_.write((cmd + QLatin1Char('\n')).toUtf8());
        const QString end = waitFor(last, from);
        const QString error = waitFor(QStringLiteral("ERROR"), from, 0);
        if (end.isNull() || !error.isNull())
            return {};
        return lines_.mid(from);
    }

    // The menu's entries as "id|type|label|visible|shortcut|icon colour".
    QStringList menu()
    {
        QStringList entries;
        for (const QString& line : command(QStringLiteral("menu"), QStringLiteral("MENU END")))
            if (line.startsWith(QLatin1String("MENU ")) && line != QLatin1String("MENU END"))
                entries << line.mid(5);
        return entries;
    }

    // The id of the menu entry with this label, or -1.
    int entryId(const QString& label)
    {
        for (const QString& e : menu())
            if (e.section(QLatin1Char('|'), 2, 2) == label)
                return e.section(QLatin1Char('|'), 0, 0).toInt();
        return -1;
    }

private:
    QProcess process_;
    QStringList lines_;
    bool ready_ = false;
};

} // namespace kv::test
