#pragma once

#include "translate/Translator.h"

#include <QUrl>

class QNetworkAccessManager;

namespace kv {

namespace deepl {
// Characters used and allowed for a DeepL key.
struct Usage {
    qint64 characterCount = 0;
    qint64 characterLimit = 0;
};
} // namespace deepl

// The DeepL API client. It uses the user's own key when one is stored, else
// the build's shared key (empty unless the build sets KV_DEEPL_BUILTIN_KEY)
// until the service reports that key's credit used up.
class DeepLTranslator : public ITranslator {
    Q_OBJECT
public:
    DeepLTranslator(Config* config, QObject* parent = nullptr);

    QString name() const override;
    bool hasKey() const override;
    bool needsKey() const override;
    QStringList targetLanguages() const override;
    QString defaultTarget(const QLocale& locale) const override;
    QFuture<Result<Translation>> translate(const QStringList& paragraphs, const QString& to,
                                           const QString& from) override;

    QFuture<Result<deepl::Usage>> usage();

    static bool hasBuiltinKey();
    static QStringList targetTable();
    // Replaces the build's shared key; for tests.
    static void setBuiltinKeyForTesting(const QString& key);

    QString userKey() const;
    QString effectiveKey() const;
    bool builtinExhausted() const;

private:
    Config* config_;
    QNetworkAccessManager* network_;
};

bool isFreeKey(const QString& key);
QUrl deeplUrl(const QString& path, const QString& key);
QByteArray authorizationHeader(const QString& key);
QByteArray deeplBody(const QStringList& paragraphs, const QString& to, const QString& from);
Result<Translation> parseDeepLReply(int status, const QByteArray& body, int paragraphCount);
QString deeplErrorMessage(int status, const QString& serviceMessage);
Result<deepl::Usage> parseUsageReply(int status, const QByteArray& body);

} // namespace kv

Q_DECLARE_METATYPE(kv::deepl::Usage)
Q_DECLARE_METATYPE(kv::Result<kv::deepl::Usage>)
