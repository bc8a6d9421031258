/*
 * Sends paragraphs to the DeepL web API and also asks it how much of a key's credit is spent. A
 * translation is first checked without any traffic; then the request goes out and the future
 * returned to the caller is settled when the reply has been parsed. The key in effect decides both
 * the host and the authorization header, so one key must serve for the whole request. An HTTP 456
 * on the shared key sets a flag in Config, which later translations read before they send
 * anything. The free functions at the end build requests and read replies without using a client
 * object.
 */
#include "translate/DeepLTranslator.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/ProtectedString.h"
#include "translate/Endpoints.h"
#include "translate/TranslateRequest.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#ifndef KV_DEEPL_BUILTIN_KEY
// With the empty default there is no shared key: hasBuiltinKey() is false, and a user without a
// key of their own gets noKeyMessage().
#define KV_DEEPL_BUILTIN_KEY ""
#endif

namespace kv {

namespace {

// Qt looks a text up by context and source text together. The texts of this file are split between
// these two contexts, so moving one to the other context loses its translation and shows the
// English source.
constexpr const char* kDeepLContext = "DeepLTranslator";
constexpr const char* kDeepLClassContext = "kv::DeepLTranslator";
// Both limits are inclusive: 50 paragraphs pass and 51 are refused, and the 50000 counts UTF-16
// units over all paragraphs together. The last member is the context in which refusals are
// translated.
constexpr translate::RequestLimits kDeepLLimits{50, 50000, kDeepLContext};

// The function returns a reference to its static, which is how setBuiltinKeyForTesting() replaces
// the key for all clients in the process. The static is filled on the first call.
QString& builtinKey()
{
    static QString key = QString::fromLatin1(KV_DEEPL_BUILTIN_KEY);
    return key;
}

QString noKeyMessage()
{
    return QCoreApplication::translate("kv::DeepLTranslator", "No API key is set for the translation service.");
}

QString sharedCreditMessage()
{
    return QCoreApplication::translate("kv::DeepLTranslator", "The shared trial credit of this build is used up. "
                                                              "Enter your own free DeepL API key in Preferences.");
}

QString badKeyMessage()
{
    return QCoreApplication::translate("kv::DeepLTranslator", "The API key contains characters that cannot be sent.");
}

// A body that is not a JSON object, or has no message string, gives an empty string;
// deeplErrorMessage() then falls back to the status number for codes it does not know.
QString serviceMessage(const QJsonDocument& doc)
{
    return doc.isObject() ? doc.object().value(QLatin1String("message")).toString() : QString();
}

// The same key must go into the address and the header, since deeplUrl() picks the free or paid
// host from the key's ending.
QNetworkRequest keyedRequest(const QString& path, const QString& key)
{
    QNetworkRequest request = translate::makeRequest(deeplUrl(path, key));
    request.setRawHeader("Authorization", authorizationHeader(key));
    request.setRawHeader("User-Agent", "Korvane");
    return request;
}

} // namespace

// The Config is not owned and must outlive this object. Keys and the exhausted flag are read from
// it at each call, so a key stored later counts from the next request on. The network manager is a
// child and goes with the client.
DeepLTranslator::DeepLTranslator(Config* config, QObject* parent)
    : ITranslator(parent), config_(config), network_(new QNetworkAccessManager(this))
{
}

QString DeepLTranslator::name() const
{
    return QStringLiteral("deepl");
}

bool DeepLTranslator::hasBuiltinKey()
{
    return !builtinKey().isEmpty();
}

void DeepLTranslator::setBuiltinKeyForTesting(const QString& key)
{
    builtinKey() = key;
}

// Trimming makes a stored key of blanks alone count as no key, so the shared key is used instead.
QString DeepLTranslator::userKey() const
{
    return unprotectString(config_->get<QString>(keys::translateDeeplKey)).trimmed();
}

// The exhausted flag plays no part here: a spent shared key is still returned, and translate() and
// needsKey() test the flag themselves.
QString DeepLTranslator::effectiveKey() const
{
    const QString own = userKey();
    return own.isEmpty() ? builtinKey() : own;
}

bool DeepLTranslator::builtinExhausted() const
{
    return config_->get<bool>(keys::translateDeeplBuiltinExhausted);
}

bool DeepLTranslator::hasKey() const
{
    return !effectiveKey().isEmpty();
}

// This is not the opposite of hasKey(). With no user key and a spent shared key, hasKey() is still
// true because a key exists, while needsKey() is true because that key no longer translates. A
// user key makes this false whatever the flag says.
bool DeepLTranslator::needsKey() const
{
    return userKey().isEmpty() && (!hasBuiltinKey() || builtinExhausted());
}

// The codes keep their usual mixed case here; deeplBody() turns them into upper case for the
// service, so zh-Hans is sent as ZH-HANS.
QStringList DeepLTranslator::targetTable()
{
    static const QStringList table{
        QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("en-US"), QStringLiteral("en-GB"),
        QStringLiteral("ja"),      QStringLiteral("ko"),      QStringLiteral("fr"),    QStringLiteral("de"),
        QStringLiteral("es"),      QStringLiteral("it"),      QStringLiteral("pt-BR"), QStringLiteral("pt-PT"),
        QStringLiteral("ru"),      QStringLiteral("ar"),      QStringLiteral("bg"),    QStringLiteral("cs"),
        QStringLiteral("da"),      QStringLiteral("nl"),      QStringLiteral("el"),    QStringLiteral("et"),
        QStringLiteral("fi"),      QStringLiteral("hu"),      QStringLiteral("id"),    QStringLiteral("lt"),
        QStringLiteral("lv"),      QStringLiteral("nb"),      QStringLiteral("pl"),    QStringLiteral("ro"),
        QStringLiteral("sk"),      QStringLiteral("sl"),      QStringLiteral("sv"),    QStringLiteral("tr"),
        QStringLiteral("uk"),
    };
    return table;
}

QStringList DeepLTranslator::targetLanguages() const
{
    return targetTable();
}

// English and Portuguese are handled apart because the table holds them only with a region, and a
// bare en or pt would match no entry. British English gives en-GB and any other English en-US;
// Portugal gives pt-PT and any other Portuguese pt-BR.
QString DeepLTranslator::defaultTarget(const QLocale& locale) const
{
    switch (locale.language()) {
    case QLocale::Chinese:
        return translate::chineseTarget(locale, QStringLiteral("zh-Hant"), QStringLiteral("zh-Hans"));
    case QLocale::English:
        return locale.territory() == QLocale::UnitedKingdom ? QStringLiteral("en-GB") : QStringLiteral("en-US");
    case QLocale::Portuguese:
        return locale.territory() == QLocale::Portugal ? QStringLiteral("pt-PT") : QStringLiteral("pt-BR");
    default:
        break;
    }
    // Both written forms of Norwegian map to nb, the only Norwegian entry in the table; without
    // this a Nynorsk locale would yield nn.
    if (translate::isNorwegian(locale))
        return QStringLiteral("nb");
    return translate::languageCode(locale, QStringLiteral("en-US"));
}

// Every refusal comes back as an already finished future holding a failure, so callers handle it
// like a failed reply. The paragraphs are checked first, then whether a key exists, whether the
// shared key is spent, and whether the key can be sent.
QFuture<Result<Translation>> DeepLTranslator::translate(const QStringList& paragraphs, const QString& to,
                                                        const QString& from)
{
    const QString refusal = translate::validateRequest(paragraphs, kDeepLLimits);
    if (!refusal.isEmpty())
        return translate::finishedFuture(failureResult<Translation>(refusal));
    const QString key = effectiveKey();
    if (key.isEmpty())
        return translate::finishedFuture(failureResult<Translation>(noKeyMessage()));
    // Decided before sending and kept for the reply, so a 456 is judged by the key that was used
    // even if the user stores their own key meanwhile.
    const bool usesBuiltin = userKey().isEmpty();
    if (usesBuiltin && builtinExhausted())
        return translate::finishedFuture(failureResult<Translation>(sharedCreditMessage()));
    // The key becomes a header value, where a line break or another control character has no
    // place.
    if (!translate::isSendableKey(key))
        return translate::finishedFuture(failureResult<Translation>(badKeyMessage()));

    QNetworkRequest request = keyedRequest(QStringLiteral("/v2/translate"), key);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    auto promise = translate::startPromise<Translation>();
    // In order: the name for the log, the context for the unreachable text, the context for the
    // other texts, the parser, the number of texts expected back, and an empty adjust hook.
    translate::TranslationCall call{"DeepL", kDeepLClassContext, kDeepLContext, parseDeepLReply, int(paragraphs.size()), {}};
    if (usesBuiltin) {
        // The shared key's credit is gone for good: remember it, and tell the
        // user to bring a key of their own.
        call.adjust = [config = config_](int status, Result<Translation>& result) {
            // The parser has already turned the 456 into a general message about this API key.
            // That result is replaced, because the user never entered the shared key. Other
            // statuses, success included, pass through unchanged.
            if (status != 456)
                return;
            config->setValue(keys::translateDeeplBuiltinExhausted, true);
            result = failureResult<Translation>(sharedCreditMessage());
        };
    }
    translate::postTranslation(network_, this, request, deeplBody(paragraphs, to, from), promise, std::move(call));
    return promise->future();
}

// Unlike translate(), this does not look at the exhausted flag, so the counts of a spent shared
// key can still be asked for. Nothing here sets the flag either.
QFuture<Result<deepl::Usage>> DeepLTranslator::usage()
{
    const QString key = effectiveKey();
    if (key.isEmpty())
        return translate::finishedFuture(failureResult<deepl::Usage>(noKeyMessage()));
    if (!translate::isSendableKey(key))
        return translate::finishedFuture(failureResult<deepl::Usage>(badKeyMessage()));

    auto promise = translate::startPromise<deepl::Usage>();
    QNetworkReply* reply = network_->get(keyedRequest(QStringLiteral("/v2/usage"), key));
    translate::onReplyFinished(reply, this, [promise](const translate::ReplyOutcome& outcome) {
        // This test must come first: an oversized reply also leaves the status at 0 and would
        // otherwise be reported as an unreachable service.
        if (outcome.tooLarge)
            translate::finishPromise(promise, failureResult<deepl::Usage>(translate::unexpectedReply(kDeepLContext)));
        else
            translate::finishPromise(promise, outcome.status != 0
                                                  ? parseUsageReply(outcome.status, outcome.body)
                                                  : failureResult<deepl::Usage>(translate::unreachableMessage(
                                                        kDeepLClassContext, outcome.errorString)));
    });
    return promise->future();
}

// The ending is compared without regard to case or outer blanks, so both "abc:fx" and " abc:FX "
// are free keys and go to the free host.
bool isFreeKey(const QString& key)
{
    return key.trimmed().endsWith(QLatin1String(":fx"), Qt::CaseInsensitive);
}

// The path must begin with a slash, since the base addresses end without one.
QUrl deeplUrl(const QString& path, const QString& key)
{
    const translate::Endpoints& e = translate::endpoints();
    return QUrl((isFreeKey(key) ? e.deeplFree : e.deeplPaid) + path);
}

QByteArray authorizationHeader(const QString& key)
{
    return "DeepL-Auth-Key " + key.trimmed().toUtf8();
}

QByteArray deeplBody(const QStringList& paragraphs, const QString& to, const QString& from)
{
    QJsonObject body;
    // The source is cut to its two-letter language, as DeepL takes no regional variants there:
    // en-US becomes EN and zh-Hans becomes ZH. An empty source leaves the field out, and the
    // service then detects the language.
    if (!from.isEmpty())
        body.insert(QLatin1String("source_lang"), from.left(2).toUpper());
    body.insert(QLatin1String("target_lang"), to.toUpper());
    body.insert(QLatin1String("text"), QJsonArray::fromStringList(paragraphs));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Statuses with a known meaning get a text of their own; only 400 and 404 add the service's words
// to it. Any other status shows the service's message alone, or the number if there is none.
QString deeplErrorMessage(int status, const QString& serviceMessage)
{
    switch (status) {
    case 400:
        return QCoreApplication::translate("DeepLTranslator", "The service rejected the request: %1")
            .arg(serviceMessage);
    case 403:
        return QCoreApplication::translate("DeepLTranslator", "The API key is wrong or does not match the endpoint.");
    case 404:
        return QCoreApplication::translate("DeepLTranslator", "The requested resource was not found: %1")
            .arg(serviceMessage);
    case 413:
        return QCoreApplication::translate("DeepLTranslator", "The text is too long for one request.");
    case 429:
        return QCoreApplication::translate("DeepLTranslator", "Too many requests; try again in a moment.");
    case 456:
        return QCoreApplication::translate("DeepLTranslator", "The character credit of this API key is used up.");
    case 500:
    case 503:
    case 529:
        return QCoreApplication::translate("DeepLTranslator", "The translation service is temporarily unavailable.");
    default:
        break;
    }
    // A message of blanks alone says nothing: the status is shown instead.
    if (!serviceMessage.trimmed().isEmpty())
        return serviceMessage;
    return QCoreApplication::translate("DeepLTranslator", "Translation failed (error %1).").arg(status);
}

// Succeeds only if the service returned as many texts as were sent, because a text belongs to its
// paragraph by position alone. With three paragraphs and two translations the whole reply fails. A
// missing translations array reads as empty and fails the same way.
Result<Translation> parseDeepLReply(int status, const QByteArray& body, int paragraphCount)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (status < 200 || status > 299)
        return failureResult<Translation>(deeplErrorMessage(status, serviceMessage(doc)));
    if (!doc.isObject())
        return failureResult<Translation>(translate::unexpectedReply(kDeepLContext));

    Translation t;
    for (const QJsonValue& element : doc.object().value(QLatin1String("translations")).toArray()) {
        const QJsonObject item = element.toObject();
        // The first language named stands for the whole request, even when later paragraphs were
        // detected as another one.
        if (t.detectedLanguage.isEmpty())
            t.detectedLanguage = item.value(QLatin1String("detected_source_language")).toString().toLower();
        t.texts.append(item.value(QLatin1String("text")).toString());
    }
    if (t.texts.size() != paragraphCount)
        return failureResult<Translation>(translate::unexpectedReply(kDeepLContext));
    return successResult(std::move(t));
}

// character_count must be present for the reply to count as valid, while a missing character_limit
// reads as 0.
Result<deepl::Usage> parseUsageReply(int status, const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (status < 200 || status > 299)
        return failureResult<deepl::Usage>(deeplErrorMessage(status, serviceMessage(doc)));
    const QJsonObject object = doc.object();
    if (!doc.isObject() || !object.contains(QLatin1String("character_count")))
        return failureResult<deepl::Usage>(translate::unexpectedReply(kDeepLContext));
    deepl::Usage usage;
    usage.characterCount = object.value(QLatin1String("character_count")).toInteger();
    usage.characterLimit = object.value(QLatin1String("character_limit")).toInteger();
    return successResult(usage);
}

} // namespace kv

#include "moc_DeepLTranslator.cpp"
