/*
 * Shows a language code under its own native name as QLocale knows it, with fixed names put over
 * it for three languages and the territory added for codes with a separator, so "pt_BR" gives
 * "Português (Brasil)".
 */
#include "core/LanguageNames.h"

#include <QLocale>

namespace kv {
namespace {

QString fixedName(QLocale::Language language)
{
    switch (language) {
    case QLocale::English: return QStringLiteral("English");
    case QLocale::Portuguese: return QStringLiteral("Português");
    case QLocale::Spanish: return QStringLiteral("Español");
    default: return QString();
    }
}

} // namespace

QString languageDisplayName(const QString& code)
{
    const QLocale locale(code);
    QString name = locale.nativeLanguageName();
    // An unknown code makes QLocale fall back to C; returning here also keeps name[0] below from
    // indexing an empty string.
    if (name.isEmpty() || locale.language() == QLocale::C)
        return code;
    const QString fixed = fixedName(locale.language());
    if (!fixed.isEmpty())
        name = fixed;
    name[0] = name.at(0).toUpper();

    if (code.contains(QLatin1Char('_')) || code.contains(QLatin1Char('-'))) {
        const QString territory = locale.nativeTerritoryName();
        if (!territory.isEmpty())
            return QStringLiteral("%1 (%2)").arg(name, territory);
    }
    return name;
}

} // namespace kv
