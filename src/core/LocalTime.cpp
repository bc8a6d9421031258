/*
 * Points TZ at /etc/localtime process-wide; a TZ set to empty also counts as set.
 */
#include "core/LocalTime.h"

#include <QFileInfo>
#include <QtGlobal>

namespace kv {

void readLocalTimeZoneOnce()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
}

} // namespace kv
