/*
 * Tells whether the effective uid is 0, and turns a request for elevation into a log line and a
 * false result.
 */
#include "platform/Elevation.h"

#include "core/Log.h"

#include <pwd.h>
#include <unistd.h>

namespace kv::win {
namespace {

QString effectiveUser()
{
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[1024];
    const uid_t uid = ::geteuid();
    // For a uid without an account entry the call returns 0 but leaves found null, hence both
    // tests.
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found)
        return QStringLiteral("%1 (uid %2)").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
    return QStringLiteral("uid %1").arg(uid);
}

} // namespace

bool isElevated()
{
    return ::geteuid() == 0;
}

bool relaunchElevated(const QStringList& args)
{
    Q_UNUSED(args);
    logInfo("platform", QStringLiteral("elevation is not supported on X11, running as %1").arg(effectiveUser()));
    return false;
}

} // namespace kv::win
