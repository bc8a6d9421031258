// A program built without the style sheet resource runs with Qt's default
// look: one warning, empty sheets in both themes.
#include "TestSupport.h"
#include "ui/Theme.h"

#include <QFile>
#include <QGuiApplication>
#include <QtTest>

class ThemeMissingTest : public QObject {
    Q_OBJECT
private slots:
    void missingSheetWarnsOnceAndGivesEmptySheets()
    {
        Q_CLEANUP_RESOURCE(kv_resources);
        QVERIFY(!QFile::exists(":/qss/default.qss"));
        kv::test::MessageCapture capture;
        QVERIFY(kv::theme::qssFor(kv::theme::Mode::Dark).isEmpty());
        QVERIFY(kv::theme::qssFor(kv::theme::Mode::Light).isEmpty());
        QVERIFY(kv::theme::currentQss().isEmpty());
        QCOMPARE(capture.lines().filter("stylesheet :/qss/default.qss not found").size(), 1);
    }
};

QTEST_GUILESS_MAIN(ThemeMissingTest)
#include "test_theme_missing.moc"
