#pragma once

#include "core/Result.h"
#include "translate/Translator.h"

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The course of one request, shared by the three translation clients: the
// checks before anything is sent, the request's time-out and redirect rule,
// and the reply handler that turns a reply into exactly one result.
namespace kv::translate {

template <typename T>
using SharedPromise = std::shared_ptr<QPromise<Result<T>>>;

template <typename T>
SharedPromise<T> startPromise()
{
    auto promise = std::make_shared<QPromise<Result<T>>>();
    promise->start();
    return promise;
}

// Adds the result unless the future is already cancelled or finished.
template <typename T>
void finishPromise(const SharedPromise<T>& promise, Result<T> result)
{
    const QFuture<Result<T>> future = promise->future();
    if (future.isCanceled() || future.isFinished())
        return;
    promise->addResult(std::move(result));
    promise->finish();
}

template <typename T>
QFuture<Result<T>> finishedFuture(Result<T> result)
{
    auto promise = startPromise<T>();
    finishPromise(promise, std::move(result));
    return promise->future();
}

struct RequestLimits {
    int paragraphs;
    int characters;
    const char* context; // translation context of the client's messages
};

// The refusal message, or "" when the request may be sent.
QString validateRequest(const QStringList& paragraphs, const RequestLimits& limits);

// A key that would break out of its header line (control characters, line
// breaks) is never sent.
bool isSendableKey(const QString& key);

// Requests carry at most 50,000 characters, so no honest reply is near this.
inline constexpr qint64 kMaxReplyBytes = qint64(4) << 20;

// The time-out for silence (restarted by every byte) and the deadline of a
// whole request, which a server sending a byte now and then cannot stretch.
struct Timeouts {
    int transferMs = 15000;
    int deadlineMs = 60000;
};
Timeouts timeouts();
// Tests shorten the waits; the program keeps the defaults.
void setTimeoutsForTesting(const Timeouts& timeouts);

// A request with the transfer time-out that never follows redirects: a key
// header must not be re-sent to whatever host a 3xx names.
QNetworkRequest makeRequest(const QUrl& url);

// What came back: the HTTP status (0 when no whole HTTP answer arrived:
// none at all, one cut short, one past the deadline), the body and the
// network layer's error text. A reply over kMaxReplyBytes is dropped
// unread: tooLarge, status 0, no body.
struct ReplyOutcome {
    int status = 0;
    QByteArray body;
    QString errorString;
    bool tooLarge = false;
};

// Calls done once when the reply finishes, with context as the connection's
// context object (destroying it drops the handler and its captures), and
// schedules the reply's deletion. Enforces the reply cap and the deadline.
void onReplyFinished(QNetworkReply* reply, QObject* context, std::function<void(const ReplyOutcome&)> done);

// "Could not reach the translation service: %1" in the client class's context.
QString unreachableMessage(const char* classContext, const QString& errorString);

// "The service sent an unexpected reply." in a client's context.
QString unexpectedReply(const char* context);

using TranslationParser = std::function<Result<Translation>(int status, const QByteArray& body, int count)>;

struct TranslationCall {
    const char* service;      // "Google", "DeepL", "Azure": the log lines' prefix
    const char* classContext; // "kv::GoogleTranslator", ...
    const char* context;      // "GoogleTranslator", ...: that of unexpectedReply
    TranslationParser parse;
    int paragraphCount = 0;
    // Lets a client adjust a parsed result before it finishes (DeepL's
    // used-up shared key).
    std::function<void(int status, Result<Translation>&)> adjust;
};

// Posts body and finishes the promise from the reply handler.
void postTranslation(QNetworkAccessManager* network, QObject* context, const QNetworkRequest& request,
                     const QByteArray& body, const SharedPromise<Translation>& promise, TranslationCall call);

// The code of a locale's language for a target list: ISO 639-1 where the
// language has one, else the longer code, else fallback.
QString languageCode(const QLocale& locale, const QString& fallback);
// Chinese by script first, territory second.
QString chineseTarget(const QLocale& locale, const QString& traditional, const QString& simplified);
bool isNorwegian(const QLocale& locale);

} // namespace kv::translate
