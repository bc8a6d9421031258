#pragma once

#include "platform/PlatformInterfaces.h"

#include <QString>
#include <QStringList>

namespace kv::win {

// Start at login through an XDG autostart entry,
// "$XDG_CONFIG_HOME/autostart/<appName>.desktop" (~/.config without the
// variable). The entry is written through a save-file, and removing it turns
// the switch off. The switch reads as on only when the entry would start
// exePath, so a moved or replaced program shows as off.
class XdgAutoStart : public IAutoStart {
public:
    XdgAutoStart(const QString& appName, const QString& exePath);

    bool isEnabled() override;
    bool setEnabled(bool on) override;

    QString entryPath() const;

    // The Exec value of a desktop entry that runs argv, quoted by the
    // desktop-entry rules (before the file's own string escaping).
    static QString execLine(const QStringList& argv);
    // The reverse: the arguments of an Exec value; empty when it is malformed.
    static QStringList parseExecLine(const QString& exec);

private:
    QString appName_;
    QString exePath_;
};

} // namespace kv::win
