#pragma once

#include "DialogHelpers.h"
#include "TestSupport.h"

#include "core/Config.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace kv::test {

// A fresh store on a temporary INI file.
struct TempConfig {
    QTemporaryDir dir;
    std::unique_ptr<Config> config = std::make_unique<Config>(dir.filePath(QStringLiteral("config.ini")));

    // Writes the file as a user would by hand, then opens it anew.
    void writeRaw(const QByteArray& ini)
    {
        config.reset();
        writeFile(dir.filePath(QStringLiteral("config.ini")), ini);
        config = std::make_unique<Config>(dir.filePath(QStringLiteral("config.ini")));
    }
    // The store as the next start of the program reads it.
    void restart()
    {
        config.reset();
        config = std::make_unique<Config>(dir.filePath(QStringLiteral("config.ini")));
    }
};

// The keys of a spy on Config::changed, in order.
inline QStringList changedKeys(const QSignalSpy& spy)
{
    QStringList keys;
    for (const QList<QVariant>& args : spy)
        keys << args.at(0).toString();
    return keys;
}

// An xdg-open on PATH that appends its arguments to a file, so links and
// folders opened through the desktop services can be checked.
class FakeXdgOpen {
public:
    FakeXdgOpen()
    {
        const QString script = dir_.filePath(QStringLiteral("xdg-open"));
        writeFile(script, QByteArray("#!/bin/sh\necho \"$@\" >> \"") + QFile::encodeName(log()) + "\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + qgetenv("PATH"));
    }
    QString log() const { return dir_.filePath(QStringLiteral("opened.txt")); }
    QStringList opened() const
    {
        return QString::fromUtf8(readFile(log())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
};

} // namespace kv::test
