#pragma once

#include "core/Result.h"

#include <QFuture>
#include <QLocale>
#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <memory>

namespace kv {

class Config;

// A successful translation: one text per requested paragraph, in order, and
// the source language the service detected (empty when it reported none).
struct Translation {
    QStringList texts;
    QString detectedLanguage;
};

// One client of an online translation service. Every future it hands out
// finishes on the GUI thread with exactly one result, or cancelled without a
// result when the translator is destroyed first: read a result only when
// the future has one.
class ITranslator : public QObject {
    Q_OBJECT
public:
    explicit ITranslator(QObject* parent = nullptr);
    ~ITranslator() override;

    virtual QString name() const = 0;
    virtual bool hasKey() const = 0;
    virtual bool needsKey() const;
    virtual QStringList targetLanguages() const = 0;
    virtual QString defaultTarget(const QLocale& locale) const = 0;
    virtual QFuture<Result<Translation>> translate(const QStringList& paragraphs, const QString& to,
                                                   const QString& from) = 0;
};

// "azure" and "deepl" (exact, case-sensitive) make those clients; anything
// else makes the Google client.
std::unique_ptr<ITranslator> createTranslator(Config* config);
std::unique_ptr<ITranslator> createTranslator(const QString& provider, Config* config);
QStringList targetLanguagesFor(const QString& provider);

// The recognised text cut into paragraphs at blank lines; the lines of one
// paragraph are joined with a space, or directly between two CJK characters.
QStringList splitParagraphs(const QString& text);
// The paragraphs with one blank line between them.
QString joinParagraphs(const QStringList& paragraphs);
void appendLine(QString& paragraph, const QString& line);

} // namespace kv

Q_DECLARE_METATYPE(kv::Translation)
Q_DECLARE_METATYPE(kv::Result<kv::Translation>)
