// The user-interface languages: which catalogue a setting or the system
// picks, what is installed, and real widgets switching live.
#include "app/Languages.h"
#include "app/TrayIcon.h"

#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// The folder comes from the environment of the test run. Without the variable the path is empty,
// copyFixtures looks for files such as /de.qm, and its check fails.
QString fixtureDir()
{
    return qEnvironmentVariable("KV_LANG_FIXTURE");
}

// Counts only direct children of the application with this object name, so installTranslators must
// keep both the parent and the name for its translators. Others installed on the application do
// not count.
int installedCount()
{
    return int(qApp->findChildren<QTranslator*>(QStringLiteral("kv.translator"), Qt::FindDirectChildrenOnly).size());
}

// translate returns the source text when no installed catalogue has it, so getting "Snip" back
// means the tray is in English.
QString trayText(const char* source)
{
    return QCoreApplication::translate("kv::TrayIcon", source);
}

// A folder holding copies of the fixture catalogues.
void copyFixtures(const QString& to, const QStringList& names)
{
    // Names come without the .qm ending. QFile::copy never overwrites, so a name may be given only
    // once per folder.
    for (const QString& n : names)
        QVERIFY(QFile::copy(fixtureDir() + QLatin1Char('/') + n + QStringLiteral(".qm"),
                            to + QLatin1Char('/') + n + QStringLiteral(".qm")));
}

// Sorted by name, the order the listing must return. It matters for the choice too: pt alone takes
// the first Portuguese entry, pt_BR.
const QStringList kCatalogues = {QStringLiteral("de"), QStringLiteral("pt_BR"), QStringLiteral("pt_PT"),
                                 QStringLiteral("zh_CN"), QStringLiteral("zh_TW")};

} // namespace

// The translators sit on the one application object all tests share, so each test starts without
// any and cleanup takes them off again, also after a failed check. Choice and listing are tested
// as plain functions first, then installation with fixture catalogues, then the shipped catalogue
// on a real tray menu.
class LanguagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { kv::removeTranslators(qApp); }

    void choose_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QStringList>("catalogues");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("hyphen") << "zh-TW" << "de_DE" << kCatalogues << "zh_TW";
        QTest::newRow("case") << "ZH_tw" << "de_DE" << kCatalogues << "zh_TW";
        QTest::newRow("language only: first of it") << "pt" << "de_DE" << kCatalogues << "pt_BR";
        // The exact pt_AO is missing, so the language part pt decides and gives pt_BR, the first
        // of its catalogues.
        QTest::newRow("territory not shipped") << "pt_AO" << "" << kCatalogues << "pt_BR";
        // A configured language without a catalogue does not fall back to the system's: German is
        // available and still not chosen.
        QTest::newRow("none fits") << "fr" << "de_DE" << kCatalogues << "";
        QTest::newRow("follows the system") << "" << "pt_AO" << kCatalogues << "pt_BR";
        QTest::newRow("system without catalogue") << "" << "C" << kCatalogues << "";
        QTest::newRow("nothing wanted") << "" << "" << kCatalogues << "";
        QTest::newRow("no catalogues") << "de" << "de_DE" << QStringList() << "";
    }
    void choose()
    {
        QFETCH(QString, configured);
        QFETCH(QString, system);
        QFETCH(QStringList, catalogues);
        QTEST(kv::chooseLanguage(configured, catalogues, system), "chosen");
    }

    // Only the program's catalogues: Qt's own and folders are left out.
    void listing()
    {
        QTemporaryDir dir;
        // Copied out of order, so the comparison also proves the sorting. qt_de must be dropped by
        // its name and x.qm, made below, because it is a folder.
        copyFixtures(dir.path(), {QStringLiteral("zh_TW"), QStringLiteral("de"), QStringLiteral("qt_de"),
                                  QStringLiteral("pt_PT"), QStringLiteral("zh_CN"), QStringLiteral("pt_BR")});
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("x.qm")));
        QCOMPARE(kv::listTranslationCatalogues({dir.path()}), kCatalogues);
        QVERIFY(kv::listTranslationCatalogues({dir.filePath(QStringLiteral("missing"))}).isEmpty());
    }

    // The program's catalogue and Qt's from the same folder; a second call
    // replaces the first, and a language without catalogue removes them all.
    void installAndReplace()
    {
        QTemporaryDir dir;
        copyFixtures(dir.path(), {QStringLiteral("de"), QStringLiteral("qt_de"), QStringLiteral("pt_BR")});
        kv::test::MessageCapture log;
        QCOMPARE(kv::installTranslators(qApp, QStringLiteral("de"), {dir.path()}, {dir.path()}), QStringLiteral("de"));
        QVERIFY(log.contains(QStringLiteral("Translations: loaded de from %1").arg(dir.path())));
        QCOMPARE(trayText("Snip"), QStringLiteral("Ausschneiden"));
        // This text is in no catalogue but qt_de, so its translation shows that Qt's catalogue was
        // loaded as well.
        QCOMPARE(QCoreApplication::translate("kv::Fixture", "Only in qt_de"), QStringLiteral("Nur in qt_de"));
        const int once = installedCount();
        QCOMPARE(once, 2); // qt_de and de; no qtbase_de in that folder

        kv::installTranslators(qApp, QStringLiteral("de"), {dir.path()}, {dir.path()});
        // Translators piled up by the second call would give 4 here instead of 2.
        QCOMPARE(installedCount(), once);
        QCOMPARE(kv::installTranslators(qApp, QStringLiteral("pt"), {dir.path()}, {dir.path()}),
                 QStringLiteral("pt_BR"));
        QCOMPARE(trayText("Snip"), QStringLiteral("Recortar (Brasil)"));
        // The folder has no Qt catalogue for Portuguese, so the source text must return; German
        // would mean the old qt_de was left installed.
        QCOMPARE(QCoreApplication::translate("kv::Fixture", "Only in qt_de"), QStringLiteral("Only in qt_de"));

        QCOMPARE(kv::installTranslators(qApp, QStringLiteral("fr"), {dir.path()}, {dir.path()}), QString());
        QVERIFY(log.contains(QStringLiteral("Translations: using source language (configured 'fr', system '%1')")
                                 .arg(QLocale::system().name())));
        QCOMPARE(installedCount(), 0);
        QCOMPARE(trayText("Snip"), QStringLiteral("Snip"));
    }

    // A setting of megabytes is quoted cut: whole, two starts would rotate
    // the log away.
    void hugeSettingIsQuotedCut()
    {
        QTemporaryDir dir;
        kv::test::MessageCapture log;
        // 10485760 characters. The message may have fewer than 400, but must still name the full
        // length.
        const QString huge(10 * 1024 * 1024, QLatin1Char('x'));
        QCOMPARE(kv::installTranslators(qApp, huge, {dir.path()}, {dir.path()}), QString());
        const QStringList said = log.lines().filter(QStringLiteral("Translations: using source language"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().size() < 400, qPrintable(QString::number(said.first().size())));
        QVERIFY(said.first().contains(QStringLiteral("(%1 characters)").arg(huge.size())));
    }

    // A damaged catalogue: said, English texts, Qt's catalogue stays.
    void corruptCatalogue()
    {
        QTemporaryDir dir;
        copyFixtures(dir.path(), {QStringLiteral("qt_de")});
        kv::test::writeFile(dir.filePath(QStringLiteral("de.qm")), "not a catalogue");
        kv::test::MessageCapture log;
        // The damaged file is found by its name but cannot be loaded, so the result is null, as
        // for a language that is not there.
        QCOMPARE(kv::installTranslators(qApp, QStringLiteral("de"), {dir.path()}, {dir.path()}), QString());
        QVERIFY(log.contains(QStringLiteral("Translations: no catalogue for de")));
        // The one left is qt_de: Qt's catalogue is kept even though the program's own failed.
        QCOMPARE(installedCount(), 1);
        QCOMPARE(QCoreApplication::translate("kv::Fixture", "Only in qt_de"), QStringLiteral("Nur in qt_de"));
        QCOMPARE(trayText("Snip"), QStringLiteral("Snip"));
    }

    // The shipped catalogue beside the program, on real widgets: the tray
    // menu follows the language both ways, Qt's own buttons too.
    void liveSwitch()
    {
        QVERIFY(kv::listTranslationCatalogues().contains(QStringLiteral("zh_CN")));
        kv::TrayIcon tray;
        // Reads the menu anew at each call, which the retries below rely on. Separators have no
        // text to compare and are left out.
        auto texts = [&tray] {
            QStringList t;
            for (QAction* a : tray.menu()->actions())
                if (!a->isSeparator())
                    t << a->text();
            return t;
        };
        const QStringList english = texts();
        QCOMPARE(english.first(), QStringLiteral("Snip"));

        QCOMPARE(kv::installTranslators(qApp, QStringLiteral("zh_CN")), QStringLiteral("zh_CN"));
        const QStringList chinese = {QStringLiteral("截图"),         QStringLiteral("贴图"),
                                     QStringLiteral("隐藏/显示所有贴图"), QStringLiteral("切换贴图分组"),
                                     QStringLiteral("历史记录..."),  QStringLiteral("首选项..."),
                                     QStringLiteral("退出")};
        // Widgets learn of a new language through events, so the texts are compared again while
        // the event loop runs.
        QTRY_COMPARE(texts(), chinese);
        // This text belongs to Qt and not to the program, so it shows that Qt's own Chinese
        // catalogue was found too.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));

        kv::installTranslators(qApp, QString()); // the system's language has no catalogue here
        QTRY_COMPARE(texts(), english);
    }
};

QTEST_MAIN(LanguagesTest)
#include "test_languages.moc"
