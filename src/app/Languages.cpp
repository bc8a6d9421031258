/*
 * Picks a translation catalogue for the configured or system language and installs it in the
 * application after Qt's own texts. Each installation first removes the earlier translators, then
 * lists the catalogues in the program's folders, chooses one by name and loads it. The translators
 * are children of the application under one shared object name, which is how a later removal finds
 * them again.
 */
#include "app/Languages.h"

#include "core/Log.h"
#include "core/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kv {
namespace {

const QString kTranslatorName = QStringLiteral("kv.translator");

QTranslator* newTranslator(QCoreApplication* app)
{
    auto* t = new QTranslator(app);
    t->setObjectName(kTranslatorName);
    return t;
}

// Gives "pt" for "pt_BR"; a name without an underscore comes back whole.
QString languagePart(const QString& name)
{
    return name.section(QLatin1Char('_'), 0, 0);
}

} // namespace

QStringList appTranslationDirs()
{
    return {langDir()};
}

QStringList qtTranslationDirs()
{
    return appTranslationDirs() << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QStringList listTranslationCatalogues()
{
    return listTranslationCatalogues(appTranslationDirs());
}

QStringList listTranslationCatalogues(const QStringList& dirs)
{
    QStringList names;
    for (const QString& dir : dirs) {
        const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.qm")}, QDir::Files);
        for (const QFileInfo& f : files) {
            const QString name = f.completeBaseName();
            // A catalogue present in several folders is listed once; installTranslators later
            // takes it from the first folder where it loads.
            if (!name.startsWith(QLatin1String("qt")) && !names.contains(name))
                names << name;
        }
    }
    // The order also settles ties in chooseLanguage: with pt_BR and pt_PT both present, a plain
    // "pt" takes pt_BR.
    names.sort(Qt::CaseSensitive);
    return names;
}

QString chooseLanguage(const QString& configured, const QStringList& catalogues, const QString& systemName)
{
    QString wanted = configured.isEmpty() ? systemName : configured;
    if (wanted.isEmpty() || catalogues.isEmpty())
        return {};
    // Catalogue names are compared with underscores: "pt-PT" becomes pt_PT, and when only de and
    // pt_BR are listed it finds no exact match and falls to pt_BR by its language part.
    wanted.replace(QLatin1Char('-'), QLatin1Char('_'));
    for (const QString& c : catalogues)
        if (c.compare(wanted, Qt::CaseInsensitive) == 0)
            return c;
    const QString language = languagePart(wanted);
    for (const QString& c : catalogues)
        if (languagePart(c).compare(language, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

void removeTranslators(QCoreApplication* app)
{
    // Only direct children with the shared name are taken, so translators other code installed
    // under another name stay.
    const QList<QTranslator*> installed = app->findChildren<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly);
    for (QTranslator* t : installed) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

QString installTranslators(QCoreApplication* app, const QString& configured)
{
    return installTranslators(app, configured, appTranslationDirs(), qtTranslationDirs());
}

QString installTranslators(QCoreApplication* app, const QString& configured, const QStringList& appDirs,
                           const QStringList& qtDirs)
{
    if (!app)
        return {};
    removeTranslators(app);
    const QString systemName = QLocale::system().name();
    const QString chosen = chooseLanguage(configured, listTranslationCatalogues(appDirs), systemName);
    if (chosen.isEmpty()) {
        logInfo("app", QStringLiteral("Translations: using source language (configured '%1', system '%2')")
                           .arg(shownValue(configured), systemName));
        return {};
    }

    // Qt's own texts (dialogs, buttons) in the same language, where Qt has them.
    const QLocale locale(chosen);
    // Qt may lack either catalogue for a language. A translator that loads from no folder is
    // deleted, and the program's own catalogue is still tried.
    for (const char* prefix : {"qt", "qtbase"}) {
        QTranslator* t = newTranslator(app);
        bool loaded = false;
        for (const QString& dir : qtDirs) {
            if (t->load(locale, QLatin1String(prefix), QStringLiteral("_"), dir)) {
                QCoreApplication::installTranslator(t);
                loaded = true;
                break;
            }
        }
        if (!loaded)
            delete t;
    }

    // Installed last, so it is searched first.
    QTranslator* own = newTranslator(app);
    for (const QString& dir : appDirs) {
        if (own->load(chosen, dir)) {
            QCoreApplication::installTranslator(own);
            logInfo("app", QStringLiteral("Translations: loaded %1 from %2").arg(chosen, dir));
            return chosen;
        }
    }
    delete own;
    logWarning("app", QStringLiteral("Translations: no catalogue for %1").arg(chosen));
    return {};
}

} // namespace kv
