/*
 * Declares the client that works without a key, plus free functions that build its address and
 * form body and read its reply. The client passes these functions to the shared request code and
 * keeps no state between translations apart from its network manager.
 */
#pragma once

#include "translate/Translator.h"

#include <QUrl>

class QNetworkAccessManager;

namespace kv {

// Google's keyless web translation endpoint: the default provider.
class GoogleTranslator : public ITranslator {
    Q_OBJECT
public:
    // Takes no Config, unlike the DeepL and Azure clients, as there is no key to look up.
    explicit GoogleTranslator(QObject* parent = nullptr);

    QString name() const override;
    bool hasKey() const override;
    bool needsKey() const override;
    QStringList targetLanguages() const override;
    QString defaultTarget(const QLocale& locale) const override;
    QFuture<Result<Translation>> translate(const QStringList& paragraphs, const QString& to,
                                           const QString& from) override;

    static QStringList targetTable();

private:
    QNetworkAccessManager* network_;
};

QUrl googleUrl(const QString& to, const QString& from);
QByteArray googleBody(const QStringList& paragraphs);
// paragraphCount is the number of paragraphs sent; a reply with more or fewer texts is a failure.
Result<Translation> parseGoogleReply(int status, const QByteArray& body, int paragraphCount);

} // namespace kv
