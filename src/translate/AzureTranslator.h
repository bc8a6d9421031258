/*
 * Declares a translation client behind the ITranslator interface, with its Config and network
 * manager held as plain pointers. The free functions below the class take what they need as
 * arguments, such as the configured endpoint, the paragraphs, or the status and body of a reply,
 * so they can be called without a client object.
 */
#pragma once

#include "translate/Translator.h"

#include <QUrl>

class QNetworkAccessManager;

namespace kv {

// The Azure Translator (version 3) client; its endpoint, region and key are
// set in the configuration file.
class AzureTranslator : public ITranslator {
    Q_OBJECT
public:
    AzureTranslator(Config* config, QObject* parent = nullptr);

    QString name() const override;
    // needsKey() is not overridden here, unlike in the DeepL and Google clients, so the answer of
    // ITranslator holds.
    bool hasKey() const override;
    QStringList targetLanguages() const override;
    QString defaultTarget(const QLocale& locale) const override;
    QFuture<Result<Translation>> translate(const QStringList& paragraphs, const QString& to,
                                           const QString& from) override;

    static QStringList targetTable();
    QString subscriptionKey() const;

private:
    Config* config_;
    QNetworkAccessManager* network_;
};

QString azureEndpoint(const QString& configured);
QUrl azureUrl(const QString& configured, const QString& to, const QString& from);
QByteArray azureBody(const QStringList& paragraphs);
Result<Translation> parseAzureReply(int status, const QByteArray& body, int paragraphCount);
QString azureErrorMessage(int code, const QString& serviceMessage);

} // namespace kv
