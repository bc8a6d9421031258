#pragma once

#include <QString>
#include <QUrl>

namespace kv::translate {

// The base addresses of the translation services. The environment may point
// a service at a test server (KV_TRANSLATE_GOOGLE_URL, KV_TRANSLATE_DEEPL_FREE_URL,
// KV_TRANSLATE_DEEPL_PAID_URL, KV_TRANSLATE_AZURE_URL), but only on this
// machine's loopback addresses, so no variable can send a key elsewhere.
struct Endpoints {
    QString google = QStringLiteral("https://translate.googleapis.com");
    QString deeplFree = QStringLiteral("https://api-free.deepl.com");
    QString deeplPaid = QStringLiteral("https://api.deepl.com");
    QString azure = QStringLiteral("https://api.cognitive.microsofttranslator.com");
};

// The defaults with the environment's loopback overrides; a refused override
// is logged.
Endpoints endpointsFromEnvironment();

// Read from the environment on first use.
const Endpoints& endpoints();

// 127.0.0.0/8, ::1 or localhost.
bool isLoopbackUrl(const QUrl& url);

} // namespace kv::translate
