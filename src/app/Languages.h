#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace kv {

// The program's catalogue folders: the "lang" folder beside the program.
QStringList appTranslationDirs();
// Those, then Qt's own translations folder.
QStringList qtTranslationDirs();
// Names of the program's catalogues ("de" for de.qm), sorted; Qt's own
// catalogues ("qt_*.qm") and folders are left out.
QStringList listTranslationCatalogues();
QStringList listTranslationCatalogues(const QStringList& dirs);
// The catalogue for the configured language, else for the system's:
// an exact match ignoring case ("zh-TW" finds zh_TW), else the first one
// of the same language ("pt" finds pt_BR). Empty when none fits.
QString chooseLanguage(const QString& configured, const QStringList& catalogues, const QString& systemName);

// Removes and deletes every translator installTranslators put in.
void removeTranslators(QCoreApplication* app);
// Replaces the installed translators with Qt's and the program's catalogue
// for the chosen language; returns the catalogue in use, or empty text
// when the program shows its English source texts.
QString installTranslators(QCoreApplication* app, const QString& configured);
// The same over the given folders of the program's and of Qt's catalogues.
QString installTranslators(QCoreApplication* app, const QString& configured, const QStringList& appDirs,
                           const QStringList& qtDirs);

} // namespace kv
