/*
 * Turns a list of paragraphs into one POST to the Azure translation service and its JSON reply
 * into a Translation. The translate method checks the paragraphs, the key and the endpoint in
 * turn, and the first refusal comes back as an already finished future holding a failure. If they
 * pass, azureUrl and azureBody shape the request, and parseAzureReply is handed over with it to
 * read the answer. Settings are read from the Config on each call, so no request state is kept in
 * the object between calls.
 */
#include "translate/AzureTranslator.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/Log.h"
#include "core/ProtectedString.h"
#include "translate/Endpoints.h"
#include "translate/TranslateRequest.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace kv {

namespace {

constexpr const char* kAzureContext = "AzureTranslator";
constexpr const char* kAzureClassContext = "kv::AzureTranslator";
constexpr translate::RequestLimits kAzureLimits{1000, 50000, kAzureContext};

// The subscription key travels in a header: plain http is allowed only to
// this machine (a local test server).
bool isSafeEndpoint(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 || translate::isLoopbackUrl(url);
}

// QT_TRANSLATE_NOOP at the call sites only marks a text for extraction; the lookup happens here,
// at run time. The context given to the macro must stay equal to kAzureClassContext, or the
// translated text is not found.
QString message(const char* text)
{
    return QCoreApplication::translate(kAzureClassContext, text);
}

} // namespace

// The network manager is a child of the translator and is destroyed with it. The config is only
// borrowed, and must stay valid for as long as methods are called.
AzureTranslator::AzureTranslator(Config* config, QObject* parent)
    : ITranslator(parent), config_(config), network_(new QNetworkAccessManager(this))
{
}

QString AzureTranslator::name() const
{
    return QStringLiteral("azure");
}

// The setting holds the key in protected form; it is unprotected anew at each call and not cached
// here.
QString AzureTranslator::subscriptionKey() const
{
    return unprotectString(config_->get<QString>(keys::translateAzureKey));
}

// Tells only that a key is present: translate can still refuse it for characters that cannot be
// sent.
bool AzureTranslator::hasKey() const
{
    return !subscriptionKey().isEmpty();
}

// Built on the first call and kept; callers get implicitly shared copies. The codes that
// defaultTarget spells out itself must also be listed here.
QStringList AzureTranslator::targetTable()
{
    static const QStringList table{
        QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("en"), QStringLiteral("ja"),
        QStringLiteral("ko"),      QStringLiteral("fr"),      QStringLiteral("de"), QStringLiteral("es"),
        QStringLiteral("it"),      QStringLiteral("pt"),      QStringLiteral("pt-pt"), QStringLiteral("ru"),
        QStringLiteral("ar"),      QStringLiteral("cs"),      QStringLiteral("da"), QStringLiteral("nl"),
        QStringLiteral("el"),      QStringLiteral("fi"),      QStringLiteral("he"), QStringLiteral("hi"),
        QStringLiteral("hu"),      QStringLiteral("id"),      QStringLiteral("ms"), QStringLiteral("nb"),
        QStringLiteral("pl"),      QStringLiteral("ro"),      QStringLiteral("sk"), QStringLiteral("sv"),
        QStringLiteral("th"),      QStringLiteral("tr"),      QStringLiteral("uk"), QStringLiteral("vi"),
    };
    return table;
}

QStringList AzureTranslator::targetLanguages() const
{
    return targetTable();
}

QString AzureTranslator::defaultTarget(const QLocale& locale) const
{
    if (locale.language() == QLocale::Chinese)
        return translate::chineseTarget(locale, QStringLiteral("zh-Hant"), QStringLiteral("zh-Hans"));
    // Only Portugal gets the regional code; other Portuguese locales go on to languageCode below.
    if (locale.language() == QLocale::Portuguese && locale.territory() == QLocale::Portugal)
        return QStringLiteral("pt-pt");
    if (translate::isNorwegian(locale))
        return QStringLiteral("nb");
    return translate::languageCode(locale, QStringLiteral("en"));
}

QFuture<Result<Translation>> AzureTranslator::translate(const QStringList& paragraphs, const QString& to,
                                                        const QString& from)
{
    const QString refusal = translate::validateRequest(paragraphs, kAzureLimits);
    if (!refusal.isEmpty())
        return translate::finishedFuture(failureResult<Translation>(refusal));
    const QString key = subscriptionKey();
    if (key.isEmpty())
        return translate::finishedFuture(failureResult<Translation>(
            message(QT_TRANSLATE_NOOP("kv::AzureTranslator", "No subscription key is set for the translation service."))));
    if (!translate::isSendableKey(key))
        return translate::finishedFuture(failureResult<Translation>(
            message(QT_TRANSLATE_NOOP("kv::AzureTranslator", "The API key contains characters that cannot be sent."))));
    // The check runs on the finished URL, after azureEndpoint has filled in a missing scheme, so a
    // bare host name passes as https.
    const QUrl url = azureUrl(config_->get<QString>(keys::translateAzureEndpoint), to, from);
    if (!isSafeEndpoint(url)) {
        // Only the host is logged, which keeps the key and the texts out of the log.
        logWarning("translate", QStringLiteral("Azure endpoint refused: %1 is not https").arg(url.host()));
        return translate::finishedFuture(failureResult<Translation>(
            message(QT_TRANSLATE_NOOP("kv::AzureTranslator", "The translation endpoint must use https."))));
    }

    QNetworkRequest request = translate::makeRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=UTF-8"));
    request.setRawHeader("Ocp-Apim-Subscription-Key", key.toUtf8());
    // The region is optional. One that cannot be sent is left out and the request still goes,
    // whereas such a key ends the call.
    const QString region = config_->get<QString>(keys::translateAzureRegion).trimmed();
    if (!region.isEmpty() && translate::isSendableKey(region))
        request.setRawHeader("Ocp-Apim-Subscription-Region", region.toUtf8());

    auto promise = translate::startPromise<Translation>();
    // The paragraph count goes along so that the reply can be checked against what was sent.
    translate::postTranslation(network_, this, request, azureBody(paragraphs), promise,
                               {"Azure", kAzureClassContext, kAzureContext, parseAzureReply, int(paragraphs.size()), {}});
    return promise->future();
}

QString azureEndpoint(const QString& configured)
{
    QString endpoint = configured.trimmed();
    // The built-in endpoint is returned as it stands, without the clean-up below.
    if (endpoint.isEmpty())
        return translate::endpoints().azure;
    // azureUrl appends a path that starts with a slash, so all trailing ones go first: "host//"
    // becomes "host".
    while (endpoint.endsWith(QLatin1Char('/')))
        endpoint.chop(1);
    if (!endpoint.contains(QLatin1String("://")))
        endpoint.prepend(QLatin1String("https://"));
    return endpoint;
}

QUrl azureUrl(const QString& configured, const QString& to, const QString& from)
{
    QUrl url(azureEndpoint(configured) + QStringLiteral("/translate"), QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("api-version"), QStringLiteral("3.0"));
    query.addQueryItem(QStringLiteral("to"), to);
    // With no source language the parameter is omitted rather than sent empty.
    if (!from.isEmpty())
        query.addQueryItem(QStringLiteral("from"), from);
    url.setQuery(query);
    return url;
}

QByteArray azureBody(const QStringList& paragraphs)
{
    // One object per paragraph, in order: "a", "b" gives [{"Text":"a"},{"Text":"b"}]. Replies are
    // matched by position, so the order must hold.
    QJsonArray body;
    for (const QString& p : paragraphs)
        body.append(QJsonObject{{QStringLiteral("Text"), p}});
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QString azureErrorMessage(int code, const QString& serviceMessage)
{
    // Service codes are the HTTP status followed by three digits, so 400036 / 1000 selects 400. A
    // bare status scaled by parseAzureReply, such as 429000, lands in the same cases.
    switch (code / 1000) {
    case 400:
        if (code == 400036)
            return QCoreApplication::translate("AzureTranslator", "The target language is not supported.");
        return QCoreApplication::translate("AzureTranslator", "The service rejected the request: %1").arg(serviceMessage);
    case 401:
        if (code == 401000)
            return QCoreApplication::translate("AzureTranslator", "The subscription key or the endpoint is wrong.");
        return QCoreApplication::translate("AzureTranslator", "The region does not match the resource: %1")
            .arg(serviceMessage);
    case 403:
        return QCoreApplication::translate("AzureTranslator", "The free quota of the subscription is used up.");
    case 429:
        return QCoreApplication::translate("AzureTranslator", "Too many requests; try again in a moment.");
    case 500:
    case 503:
        return QCoreApplication::translate("AzureTranslator", "The translation service is temporarily unavailable.");
    default:
        break;
    }
    // A message of blanks alone says nothing: the code is shown instead.
    if (!serviceMessage.trimmed().isEmpty())
        return serviceMessage;
    return QCoreApplication::translate("AzureTranslator", "Translation failed (error %1).").arg(code);
}

Result<Translation> parseAzureReply(int status, const QByteArray& body, int paragraphCount)
{
    // A body that is not JSON gives a null document, neither object nor array: an error status
    // then falls back to its own code, and a success status ends as an unexpected reply.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (status < 200 || status > 299) {
        int code = status * 1000;
        QString serviceMessage;
        if (doc.isObject()) {
            const QJsonObject error = doc.object().value(QLatin1String("error")).toObject();
            // A code that is not an integer also falls back to the scaled status, for example
            // 503000 for a 503.
            if (error.contains(QLatin1String("code")))
                code = error.value(QLatin1String("code")).toInt(status * 1000);
            serviceMessage = error.value(QLatin1String("message")).toString();
        }
        return failureResult<Translation>(azureErrorMessage(code, serviceMessage));
    }
    if (!doc.isArray())
        return failureResult<Translation>(translate::unexpectedReply(kAzureContext));

    Translation t;
    for (const QJsonValue& element : doc.array()) {
        const QJsonObject item = element.toObject();
        // The first element that names a language decides it for the whole result.
        if (t.detectedLanguage.isEmpty())
            t.detectedLanguage = item.value(QLatin1String("detectedLanguage")).toObject().value(QLatin1String("language")).toString();
        // Missing fields read as empty values, so a malformed element still adds an empty text and
        // later texts keep their positions. Only the first translation counts, as azureUrl asks
        // for a single target.
        const QJsonArray translations = item.value(QLatin1String("translations")).toArray();
        t.texts.append(translations.at(0).toObject().value(QLatin1String("text")).toString());
    }
    // Fewer or more texts than paragraphs could not be paired by position, so the whole reply is
    // refused.
    if (t.texts.size() != paragraphCount)
        return failureResult<Translation>(translate::unexpectedReply(kAzureContext));
    return successResult(std::move(t));
}

} // namespace kv

#include "moc_AzureTranslator.cpp"
