// The About page: the version and build lines, the notices of the open source
// parts in their own modal dialog, and the links it opens.
#include "SettingsTestSupport.h"

#include "core/Paths.h"
#include "settings/AboutPage.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

using namespace kv;
using namespace kv::test;

// Drives a real AboutPage through child widgets found by object name, and calls its static text
// functions directly. The licences test works from inside the nested event loop of a modal dialog,
// by way of a timer. The folder test puts a script in place of xdg-open and reads back what it was
// asked to open.
class TestAboutPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void header();
    void licenceText();
    void licencesDialogClosesAlone();
    void openConfigFolder();
};

void TestAboutPage::header()
{
    // An empty window icon forces the fallback that the appIcon check below is about.
    QApplication::setWindowIcon(QIcon());
    AboutPage page;
    QCOMPARE(page.id(), QStringLiteral("about"));
    QCOMPARE(child<QLabel>(&page, "version")->text(), QStringLiteral("Version 1.0.0"));
    const QString build = child<QLabel>(&page, "build")->text();
    // __DATE__ pads a one-digit day with a space ("Sep  2 2026").
    QVERIFY2(QRegularExpression(QStringLiteral("^Built with Qt 6\\.4\\.\\d+ on [A-Z][a-z]{2} [ 1-3]\\d \\d{4}$"))
                 .match(build)
                 .hasMatch(),
             qPrintable(build));
    // Without a window icon the tray icon stands in.
    QVERIFY(!child<QLabel>(&page, "appIcon")->pixmap().isNull());
    QVERIFY(child<QLabel>(&page, "description")->text().endsWith(QStringLiteral("for Linux (X11).")));
}

void TestAboutPage::licenceText()
{
    const QString notices = AboutPage::readResourceText(QStringLiteral(":/THIRD_PARTY_NOTICES.md"));
    const QString licences = AboutPage::readResourceText(QStringLiteral(":/LICENSES.md"));
    QVERIFY(notices.contains(QStringLiteral("libsodium")));
    QVERIFY(licences.contains(QStringLiteral("MIT")));
    // The two texts are joined in this order by a line of 40 dashes with an empty line on either
    // side.
    QCOMPARE(AboutPage::licenceText(), notices + QStringLiteral("\n\n") + QString(40, QLatin1Char('-'))
                                           + QStringLiteral("\n\n") + licences);
    // A resource that cannot be found gives a sentence naming its path, not an empty text.
    QCOMPARE(AboutPage::readResourceText(QStringLiteral(":/MISSING.md")),
             QStringLiteral(":/MISSING.md is not bundled with this build."));
}

void TestAboutPage::licencesDialogClosesAlone()
{
    QWidget window;
    auto* page = new AboutPage(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool checked = false;
    QTimer poll;
    // The click below blocks while the dialog is open, so the checks have to run from a timer
    // started before it. Results go into a flag because QVERIFY in here would only leave the
    // lambda, not the test.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Not open yet, or not the expected dialog: the next tick, 20 ms later, looks again.
        if (!dialog || dialog->objectName() != QLatin1String("ossLicensesDialog") || !dialog->isVisible())
            return;
        poll.stop();
        auto* text = child<QPlainTextEdit>(dialog, "ossLicensesText");
        checked = text->isReadOnly() && text->lineWrapMode() == QPlainTextEdit::NoWrap
               && text->font().family() == QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
               && text->toPlainText() == AboutPage::licenceText() && dialog->size() == QSize(560, 460);
        // Escape closes the dialog, which lets the blocked click() return.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    poll.start(20);
    child<QPushButton>(page, "ossLicenses")->click(); // returns once the dialog is closed
    QVERIFY(checked);
    QVERIFY(window.isVisible());
    // Closing must also delete the dialog, not just hide it under the page.
    QVERIFY(!page->findChild<QDialog*>());
}

void TestAboutPage::openConfigFolder()
{
    // Created before the click, because its constructor is what puts the script first on PATH.
    FakeXdgOpen xdgOpen;
    AboutPage page;
    child<QPushButton>(&page, "openConfigFolder")->click();
    // The script runs as a process of its own, so its log is polled for up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(xdgOpen.opened(), QStringList(QUrl::fromLocalFile(dataDir()).toString()), 10000);
    auto* feedback = child<QLabel>(&page, "feedback");
    QVERIFY(feedback->text().contains(QStringLiteral("https://")));
}

QTEST_MAIN(TestAboutPage)
#include "test_about_page.moc"
