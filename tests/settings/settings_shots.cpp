// Grabs every page of the preferences dialog into PNG files, in both themes:
//   settings_shots <folder>
// writes <folder>/settings-<page>-<dark|light>.png. Run it under
// tests/support/test-env.sh so it has a display and a fresh data folder.
#include "core/Config.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsPage.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace kv;

// Makes one pass per theme: it sets the mode, stores the matching word in a throwaway config,
// applies the style sheet and builds a fresh dialog, then visits its pages and saves a grab of
// each. The exit code is 1 as soon as a window does not show or an image cannot be saved, and
// images written before that stay in the folder.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Korvane"));
    const QString out = app.arguments().value(1, QStringLiteral("."));
    QDir().mkpath(out);
    QTemporaryDir dir;
    Config config(dir.filePath(QStringLiteral("config.ini")));
    for (theme::Mode mode : {theme::Mode::Dark, theme::Mode::Light}) {
        // Set before currentQss() is asked for, which takes no mode of its own.
        theme::setCurrent(mode);
        config.setValue("theme", mode == theme::Mode::Dark ? QStringLiteral("dark") : QStringLiteral("light"));
        app.setStyleSheet(theme::currentQss());
        SettingsDialog dialog(&config, nullptr, nullptr);
        dialog.setOcrEngines({QStringLiteral("windows")});
        dialog.setOcrLanguages({QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr")});
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return 1;
        for (SettingsPage* page : dialog.pages()) {
            dialog.showPage(page->id());
            // Runs the event loop for 100 ms so the page just switched to can paint before the
            // grab.
            QTest::qWait(100);
            const QString name = QStringLiteral("%1/settings-%2-%3.png")
                                     .arg(out, page->id(), mode == theme::Mode::Dark ? QStringLiteral("dark")
                                                                                     : QStringLiteral("light"));
            if (!dialog.grab().save(name))
                return 1;
        }
    }
    return 0;
}
