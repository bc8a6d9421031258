/*
 * Settles the base address of each translation service: the built-in default, or an environment
 * variable's value if it points to this machine. endpoints() does this once and keeps the result,
 * so later changes to the variables do not reach its callers.
 */
#include "translate/Endpoints.h"

#include "core/Log.h"

#include <QHostAddress>

namespace kv::translate {

namespace {

void applyOverride(const char* variable, QString& base)
{
    const QString value = qEnvironmentVariable(variable).trimmed();
    if (value.isEmpty())
        return;
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || !isLoopbackUrl(url)) {
        logWarning("translate", QStringLiteral("%1 ignored: only a loopback address may replace a service")
                                    .arg(QLatin1String(variable)));
        return;
    }
    base = value;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
}

} // namespace

bool isLoopbackUrl(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Names are not resolved: a host other than localhost that is no literal IP address gives a
    // null address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

Endpoints endpointsFromEnvironment()
{
    Endpoints e;
    applyOverride("KV_TRANSLATE_GOOGLE_URL", e.google);
    applyOverride("KV_TRANSLATE_DEEPL_FREE_URL", e.deeplFree);
    applyOverride("KV_TRANSLATE_DEEPL_PAID_URL", e.deeplPaid);
    applyOverride("KV_TRANSLATE_AZURE_URL", e.azure);
    return e;
}

const Endpoints& endpoints()
{
    static const Endpoints e = endpointsFromEnvironment();
    return e;
}

} // namespace kv::translate
