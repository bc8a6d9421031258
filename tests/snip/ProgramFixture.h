#pragma once

// The built program run as a user runs it, driven with XTest (xdotool), its
// clipboard read with xclip and its log read back.

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace kv::test {

inline constexpr int kProgramWaitMs = 30000;

inline bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(kProgramWaitMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline QImage clipboardImage()
{
    QProcess p;
    p.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                      QStringLiteral("image/png"), QStringLiteral("-o")});
    return p.waitForFinished(kProgramWaitMs) ? QImage::fromData(p.readAllStandardOutput(), "PNG") : QImage();
}

inline QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// korvane on a data folder of its own, ended by SIGTERM. The settings are
// written into its configuration before it starts.
class Program {
public:
    explicit Program(const QVariantMap& settings = {})
    {
        if (!settings.isEmpty()) {
            QSettings config(data_.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
            for (auto it = settings.begin(); it != settings.end(); ++it)
                config.setValue(it.key(), it.value());
        }
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(binDir() + QStringLiteral("/korvane"), {QStringLiteral("--config"), data_.path()});
    }
    ~Program()
    {
        ::kill(pid_t(process_.processId()), SIGTERM);
        process_.waitForFinished(10000);
    }
    QString log() const { return readAll(data_.filePath(QStringLiteral("kvlog.txt"))); }
    bool waitForLog(const QString& text, int count = 1) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kProgramWaitMs) {
            if (log().count(text) >= count)
                return true;
            QTest::qWait(20);
        }
        return false;
    }
    // A second start: its command line goes to this one.
    bool forward(const QStringList& args) const
    {
        QProcess p;
        p.start(binDir() + QStringLiteral("/korvane"), QStringList{QStringLiteral("--config"), data_.path()} + args);
        return p.waitForFinished(kProgramWaitMs) && p.exitCode() == 0;
    }

private:
    QTemporaryDir data_;
    QProcess process_;
};

} // namespace kv::test
