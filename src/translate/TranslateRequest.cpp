/*
 * Holds what the translation clients share: checking a request, sending it, guarding the reply and
 * choosing a default language. A client validates its paragraphs, builds a request with
 * makeRequest() and calls postTranslation(), which posts it and waits through onReplyFinished().
 * There a guard limits the reply's size and total time, and the outcome is boiled down to a
 * status, a body and an error text. A status of 0 means no usable reply came, and both
 * postTranslation() and direct callers of onReplyFinished() rely on that.
 */
#include "translate/TranslateRequest.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kv::translate {

namespace {

// Read anew for each request: makeRequest() takes the transfer time-out and guardReply() the
// deadline, so a change affects only requests made after it.
Timeouts currentTimeouts;

// Failures of the network layer (no connection, a reply cut short, the
// time-out) and of a proxy: whatever body arrived is not the whole reply.
// Content and server errors (HTTP 4xx and 5xx) are answers.
bool isTransferError(QNetworkReply::NetworkError error)
{
    // Qt numbers its network and proxy errors below ContentAccessDenied, so the range covers them,
    // including the OperationCanceledError that abort() causes. ProtocolFailure lies outside that
    // range and is named by itself.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

// Aborts a reply that grows past the cap or outlives the deadline, and
// remembers which of the two it was.
struct ReplyGuard {
    bool tooLarge = false;
    bool late = false;
};

// The guard is shared by the two handlers here and the finished handler in onReplyFinished(), so
// it lives as long as any of them may still run.
std::shared_ptr<ReplyGuard> guardReply(QNetworkReply* reply)
{
    auto guard = std::make_shared<ReplyGuard>();
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, guard](qint64 received, qint64 total) {
        // The total is -1 while the size is unknown, and then only the bytes received count. A
        // declared size over the cap stops the download early.
        if (!guard->tooLarge && (received > kMaxReplyBytes || total > kMaxReplyBytes)) {
            // The flag must be set before abort(), which emits finished() at once; the handler
            // reads the flag during that call.
            guard->tooLarge = true;
            reply->abort();
        }
    });
    // Qt's transfer time-out starts over whenever data arrives, so a reply that trickles in could
    // go on without end. This timer limits the whole reply. As a child of the reply it cannot fire
    // after the reply is gone.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, guard] {
        guard->late = true;
        reply->abort();
    });
    deadline->start(currentTimeouts.deadlineMs);
    return guard;
}

// The texts below are translated in the context of the client that uses
// them; this list is where the catalogue tool finds them in each context.
[[maybe_unused]] constexpr const char* kTextsInClientContexts[] = {
    QT_TRANSLATE_NOOP("GoogleTranslator", "There is nothing to translate."),
    QT_TRANSLATE_NOOP("GoogleTranslator", "Too many paragraphs for one request (%1, at most %2)."),
    QT_TRANSLATE_NOOP("GoogleTranslator", "The text is too long for one request (%1 characters, at most %2)."),
    QT_TRANSLATE_NOOP("GoogleTranslator", "The service sent an unexpected reply."),
    QT_TRANSLATE_NOOP("kv::GoogleTranslator", "Could not reach the translation service: %1"),
    QT_TRANSLATE_NOOP("DeepLTranslator", "There is nothing to translate."),
    QT_TRANSLATE_NOOP("DeepLTranslator", "Too many paragraphs for one request (%1, at most %2)."),
    QT_TRANSLATE_NOOP("DeepLTranslator", "The text is too long for one request (%1 characters, at most %2)."),
    QT_TRANSLATE_NOOP("DeepLTranslator", "The service sent an unexpected reply."),
    QT_TRANSLATE_NOOP("kv::DeepLTranslator", "Could not reach the translation service: %1"),
    QT_TRANSLATE_NOOP("AzureTranslator", "There is nothing to translate."),
    QT_TRANSLATE_NOOP("AzureTranslator", "Too many paragraphs for one request (%1, at most %2)."),
    QT_TRANSLATE_NOOP("AzureTranslator", "The text is too long for one request (%1 characters, at most %2)."),
    QT_TRANSLATE_NOOP("AzureTranslator", "The service sent an unexpected reply."),
    QT_TRANSLATE_NOOP("kv::AzureTranslator", "Could not reach the translation service: %1"),
};

// Counts UTF-16 units, so a character outside the basic plane, such as most emoji, counts as 2.
qsizetype totalLength(const QStringList& paragraphs)
{
    qsizetype n = 0;
    for (const QString& p : paragraphs)
        n += p.size();
    return n;
}

} // namespace

// An empty string means the request may be sent; anything else is the refusal to show. Only an
// empty list counts as nothing to translate: a list of empty strings passes.
QString validateRequest(const QStringList& paragraphs, const RequestLimits& limits)
{
    if (paragraphs.isEmpty())
        return QCoreApplication::translate(limits.context, "There is nothing to translate.");
    if (paragraphs.size() > limits.paragraphs) {
        return QCoreApplication::translate(limits.context, "Too many paragraphs for one request (%1, at most %2).")
            .arg(paragraphs.size())
            .arg(limits.paragraphs);
    }
    const qsizetype chars = totalLength(paragraphs);
    if (chars > limits.characters) {
        return QCoreApplication::translate(limits.context,
                                           "The text is too long for one request (%1 characters, at most %2).")
            .arg(chars)
            .arg(limits.characters);
    }
    return QString();
}

bool isSendableKey(const QString& key)
{
    for (QChar c : key) {
        // The line and paragraph separators have Unicode categories of their own, so the test for
        // control characters does not cover them. An empty key passes, which is why callers test
        // for that first.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

Timeouts timeouts()
{
    return currentTimeouts;
}

void setTimeoutsForTesting(const Timeouts& timeouts)
{
    currentTimeouts = timeouts;
}

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(currentTimeouts.transferMs);
    // Redirects are not followed, so a key in the headers is not carried on to another address. A
    // 302 arrives as a plain status, which the reply parsers treat as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Calls done once the reply has finished, unless context is destroyed before that; then it is not
// called at all.
void onReplyFinished(QNetworkReply* reply, QObject* context, std::function<void(const ReplyOutcome&)> done)
{
    const std::shared_ptr<ReplyGuard> guard = guardReply(reply);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, guard, done = std::move(done)] {
        // The reply is emitting this very signal, so it may only be deleted after control returns
        // to the event loop.
        reply->deleteLater();
        ReplyOutcome outcome;
        outcome.errorString = reply->errorString();
        // The guard is asked before the reply's error, because both kinds of abort look the same
        // there: a cancelled operation.
        if (guard->tooLarge) {
            outcome.tooLarge = true;
        } else if (guard->late) {
            // Dividing by 1000.0 keeps fractions, so a deadline of 1500 ms reads as 1.5 s.
            outcome.errorString = QCoreApplication::translate(
                "kv::translate", "no complete reply within %1 s").arg(currentTimeouts.deadlineMs / 1000.0);
        } else if (!isTransferError(reply->error())) {
            outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A reply that was closed cannot be read; the body then stays empty while the status
            // still counts.
            if (reply->isOpen())
                outcome.body = reply->readAll();
        }
        done(outcome);
    });
}

QString unreachableMessage(const char* classContext, const QString& errorString)
{
    return QCoreApplication::translate(classContext, "Could not reach the translation service: %1").arg(errorString);
}

QString unexpectedReply(const char* context)
{
    return QCoreApplication::translate(context, "The service sent an unexpected reply.");
}

// Each of the three branches fills the result, and the one finishPromise() at the end settles the
// future. The caller's future therefore carries network failures as ordinary failed results.
void postTranslation(QNetworkAccessManager* network, QObject* context, const QNetworkRequest& request,
                     const QByteArray& body, const SharedPromise<Translation>& promise, TranslationCall call)
{
    QNetworkReply* reply = network->post(request, body);
    onReplyFinished(reply, context, [promise, call = std::move(call)](const ReplyOutcome& outcome) {
        Result<Translation> result;
        if (outcome.tooLarge) {
            logWarning("translate", QStringLiteral("%1 reply over %2 bytes dropped")
                                        .arg(QLatin1String(call.service))
                                        .arg(kMaxReplyBytes));
            result = failureResult<Translation>(unexpectedReply(call.context));
        } else if (outcome.status != 0) {
            result = call.parse(outcome.status, outcome.body, call.paragraphCount);
            if (!result.ok) {
                logWarning("translate",
                           QStringLiteral("%1 HTTP %2: %3").arg(QLatin1String(call.service)).arg(outcome.status).arg(result.error));
            }
            // Runs after the parser and after the log line, so the log keeps the parser's message
            // even if the hook replaces the result. It sees successes too, but no oversized or
            // unreachable replies.
            if (call.adjust)
                call.adjust(outcome.status, result);
        } else {
            logWarning("translate", QStringLiteral("%1 request failed: %2")
                                        .arg(QLatin1String(call.service), outcome.errorString));
            result = failureResult<Translation>(unreachableMessage(call.classContext, outcome.errorString));
        }
        finishPromise(promise, std::move(result));
    });
}

QString languageCode(const QLocale& locale, const QString& fallback)
{
    // The C locale (LANG=C, a bare container) names no language: Qt's code
    // for it is "C", which no service takes as a target.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return fallback;
    // Only the language is used, so de_AT gives de; clients that need a region or script handle
    // those languages before calling this.
    const QString code = QLocale::languageToCode(locale.language(), QLocale::AnyLanguageCode);
    return code.isEmpty() ? fallback : code;
}

// A script outranks the territory: simplified script in Hong Kong gives simplified, though the
// territory alone would give traditional. With neither script set, every territory but the three
// listed gives simplified.
QString chineseTarget(const QLocale& locale, const QString& traditional, const QString& simplified)
{
    if (locale.script() == QLocale::TraditionalHanScript)
        return traditional;
    if (locale.script() == QLocale::SimplifiedHanScript)
        return simplified;
    switch (locale.territory()) {
    case QLocale::HongKong:
    case QLocale::Macao:
    case QLocale::Taiwan:
        return traditional;
    default:
        return simplified;
    }
}

// The clients ask this first because Qt has separate codes for the two written forms, nb and nn,
// while their tables hold a single Norwegian entry.
bool isNorwegian(const QLocale& locale)
{
    return locale.language() == QLocale::NorwegianBokmal || locale.language() == QLocale::NorwegianNynorsk;
}

} // namespace kv::translate
