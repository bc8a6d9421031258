/*
 * Translates paragraphs through Google's web endpoint, which needs no key. The languages travel in
 * the address and the paragraphs in a form-encoded body, one field for each. The shared request
 * code sends this and passes the reply to parseGoogleReply(), whose result settles the future that
 * translate() returned. The parser matches texts to paragraphs by position, so the order and
 * number of the fields must be kept.
 */
#include "translate/GoogleTranslator.h"

#include "translate/Endpoints.h"
#include "translate/TranslateRequest.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace kv {

namespace {

constexpr const char* kGoogleContext = "GoogleTranslator";
// At most 100 paragraphs and 20000 UTF-16 units in total; a request exactly at a limit still
// passes.
constexpr translate::RequestLimits kGoogleLimits{100, 20000, kGoogleContext};

// The endpoint's answer is the same whatever the browser; this is the one
// browser dictionary extensions send.
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/128.0.0.0 Safari/537.36";

} // namespace

GoogleTranslator::GoogleTranslator(QObject* parent)
    : ITranslator(parent), network_(new QNetworkAccessManager(this))
{
}

QString GoogleTranslator::name() const
{
    return QStringLiteral("google");
}

bool GoogleTranslator::hasKey() const
{
    return true;
}

// Stays false whatever is configured, in step with hasKey(), since translate() never looks for a
// key.
bool GoogleTranslator::needsKey() const
{
    return false;
}

QStringList GoogleTranslator::targetTable()
{
    static const QStringList table{
        QStringLiteral("zh-CN"), QStringLiteral("zh-TW"), QStringLiteral("en"), QStringLiteral("ja"),
        QStringLiteral("ko"),    QStringLiteral("fr"),    QStringLiteral("de"), QStringLiteral("es"),
        QStringLiteral("it"),    QStringLiteral("pt"),    QStringLiteral("ru"), QStringLiteral("ar"),
        QStringLiteral("bg"),    QStringLiteral("cs"),    QStringLiteral("da"), QStringLiteral("nl"),
        QStringLiteral("el"),    QStringLiteral("et"),    QStringLiteral("fi"), QStringLiteral("he"),
        QStringLiteral("hi"),    QStringLiteral("hu"),    QStringLiteral("id"), QStringLiteral("lt"),
        QStringLiteral("lv"),    QStringLiteral("ms"),    QStringLiteral("no"), QStringLiteral("pl"),
        QStringLiteral("ro"),    QStringLiteral("sk"),    QStringLiteral("sl"), QStringLiteral("sr"),
        QStringLiteral("sv"),    QStringLiteral("th"),    QStringLiteral("tr"), QStringLiteral("uk"),
        QStringLiteral("vi"),
    };
    return table;
}

QStringList GoogleTranslator::targetLanguages() const
{
    return targetTable();
}

// Chinese is settled by script or territory because the table has no bare zh. Other languages lose
// their region, so a Brazilian locale gives pt.
QString GoogleTranslator::defaultTarget(const QLocale& locale) const
{
    if (locale.language() == QLocale::Chinese)
        return translate::chineseTarget(locale, QStringLiteral("zh-TW"), QStringLiteral("zh-CN"));
    // This endpoint's table lists Norwegian as no, where Qt's own codes would be nb or nn.
    if (translate::isNorwegian(locale))
        return QStringLiteral("no");
    return translate::languageCode(locale, QStringLiteral("en"));
}

QFuture<Result<Translation>> GoogleTranslator::translate(const QStringList& paragraphs, const QString& to,
                                                         const QString& from)
{
    const QString refusal = translate::validateRequest(paragraphs, kGoogleLimits);
    if (!refusal.isEmpty())
        return translate::finishedFuture(failureResult<Translation>(refusal));

    QNetworkRequest request = translate::makeRequest(googleUrl(to, from));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    request.setRawHeader("User-Agent", kUserAgent);

    auto promise = translate::startPromise<Translation>();
    // The empty last member means no adjust hook: the parser's result goes to the caller as it is.
    translate::postTranslation(network_, this, request, googleBody(paragraphs), promise,
                               {"Google", "kv::GoogleTranslator", kGoogleContext, parseGoogleReply, int(paragraphs.size()), {}});
    return promise->future();
}

QUrl googleUrl(const QString& to, const QString& from)
{
    QUrl url(translate::endpoints().google + QStringLiteral("/translate_a/t"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("dict-chrome-ex"));
    // An empty source asks the endpoint to detect the language, which the reply may then name.
    query.addQueryItem(QStringLiteral("sl"), from.isEmpty() ? QStringLiteral("auto") : from);
    query.addQueryItem(QStringLiteral("tl"), to);
    url.setQuery(query);
    return url;
}

// Repeats the field q for each paragraph, in order: "a b" and "c&d" become q=a%20b&q=c%26d. An
// empty paragraph still adds a bare q=, so the number of texts expected back stays right.
QByteArray googleBody(const QStringList& paragraphs)
{
    QByteArray body;
    for (const QString& p : paragraphs) {
        if (!body.isEmpty())
            body += '&';
        // Only RFC 3986's unreserved characters stay as they are.
        body += "q=" + QUrl::toPercentEncoding(p);
    }
    return body;
}

Result<Translation> parseGoogleReply(int status, const QByteArray& body, int paragraphCount)
{
    // Tested before the general error branch, which would show just the number and not the advice
    // to wait or switch.
    if (status == 429) {
        return failureResult<Translation>(QCoreApplication::translate(
            "GoogleTranslator", "Google has rate-limited this network for the free endpoint. Try again later or "
                                "switch to DeepL in Preferences."));
    }
    if (status < 200 || status > 299)
        return failureResult<Translation>(
            QCoreApplication::translate("GoogleTranslator", "Translation failed (error %1).").arg(status));

    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isArray())
        return failureResult<Translation>(translate::unexpectedReply(kGoogleContext));

    Translation t;
    // An element is either a plain text or an array of text and detected language. For
    // [["Hallo","en"],["Welt","en"]] the texts are Hallo and Welt and the language is en. Plain
    // texts name no language, so detectedLanguage stays empty if there are no arrays.
    for (const QJsonValue& element : doc.array()) {
        if (element.isString()) {
            t.texts.append(element.toString());
        } else if (element.isArray()) {
            const QJsonArray pair = element.toArray();
            // Reading past the end of a QJsonArray yields an undefined value, so a short array
            // gives empty strings here and no crash.
            t.texts.append(pair.at(0).toString());
            if (t.detectedLanguage.isEmpty())
                t.detectedLanguage = pair.at(1).toString();
        } else {
            // Skipping an unknown element would shift the later texts onto the wrong paragraphs,
            // so the whole reply fails.
            return failureResult<Translation>(translate::unexpectedReply(kGoogleContext));
        }
    }
    if (t.texts.size() != paragraphCount)
        return failureResult<Translation>(translate::unexpectedReply(kGoogleContext));
    return successResult(std::move(t));
}

} // namespace kv

#include "moc_GoogleTranslator.cpp"
