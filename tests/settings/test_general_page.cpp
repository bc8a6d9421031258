// The General page: every control writes its key, starting at log-in goes
// through the real XDG autostart entry, and failures turn the box back.
#include "SettingsTestSupport.h"

#include "FakeAutoStart.h"

#include "core/Paths.h"
#include "platform/XdgAutoStart.h"
#include "settings/GeneralPage.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace kv;
using namespace kv::test;

namespace {

// Reads XDG_CONFIG_HOME at the time of the call. The variable has to point at a folder made for
// the tests before init() runs, because init() deletes this path with its contents; unset, the
// path would be "/autostart".
QString autostartFolder()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart");
}

// The name before ".desktop" has to equal the id given to XdgAutoStart in init(). If the two
// differ, the checks on the entry look at a path the page does not touch.
QString entryPath()
{
    return autostartFolder() + QStringLiteral("/korvane-settings-test.desktop");
}

} // namespace

// QtTest runs the slots one by one and calls init() before a test function and before a data row.
// A test makes a TempConfig, loads it into a page, finds controls by object name, drives them, and
// then reads back the store, the entry on disk or the labels.
class TestGeneralPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void controlsWriteTheirKeys_data();
    void controlsWriteTheirKeys();
    void languageList();
    void startAtLoginWritesTheEntry();
    void startAtLoginFailureTurnsTheBoxBack();
    void restoreDefaults();
    void restoreDefaultsLeavesAnUncheckedSwitchAlone();
    void administratorBoxIsExplained();
    void dataFolderLink();
    void dataFolderLinkFollowsTheTheme();

private:
    // Owned here and lent to the pages as a raw pointer. The pages are locals of the tests, so
    // they are gone before the next init() replaces the object.
    std::unique_ptr<win::XdgAutoStart> autoStart_;
};

// Called by QtTest through its name; it gives a test an empty log-in start-up state, whatever the
// test before left behind.
void TestGeneralPage::init()
{
    // The path can be a folder or a plain file, and each of these two calls handles one case. The
    // file is left over when startAtLoginFailureTurnsTheBoxBack() stops at a failed check before
    // it removes it.
    QDir(autostartFolder()).removeRecursively();
    QFile::remove(autostartFolder());
    // The program path passed here is the one startAtLoginWritesTheEntry() looks for in the Exec
    // line.
    autoStart_ = std::make_unique<win::XdgAutoStart>(QStringLiteral("korvane-settings-test"),
                                                     QCoreApplication::applicationFilePath());
}

// A row has to choose something other than the default, or no change is signalled and the
// comparison of keys fails. The theme starts as "dark", so both "light" and "system" count as
// changes; sounds start off, so the row turns them on.
void TestGeneralPage::controlsWriteTheirKeys_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QVariant>("choice"); // item data for a combo, the check state for a box
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QVariant>("written");
    QTest::newRow("theme") << QByteArray("theme") << QVariant("light") << QByteArray("theme") << QVariant("light");
    QTest::newRow("follow the system") << QByteArray("theme") << QVariant("system") << QByteArray("theme")
                                       << QVariant("system");
    QTest::newRow("language") << QByteArray("language") << QVariant("fr") << QByteArray("language") << QVariant("fr");
    QTest::newRow("sounds") << QByteArray("soundEnabled") << QVariant(true) << QByteArray("sound_enabled")
                            << QVariant(true);
    QTest::newRow("log file") << QByteArray("logEnabled") << QVariant(false) << QByteArray("log_enabled")
                              << QVariant(false);
}

// One body serves combos and check boxes: it makes the choice on a first page, checks the signal,
// then restarts the store and checks a second page.
void TestGeneralPage::controlsWriteTheirKeys()
{
    QFETCH(QByteArray, control);
    QFETCH(QVariant, choice);
    QFETCH(QByteArray, key);
    QFETCH(QVariant, written);
    TempConfig c;
    {
        // The inner block destroys the first page before c.restart() runs, so no page is attached
        // to the store during the restart.
        GeneralPage page(autoStart_.get());
        page.load(c.config.get());
        // Connected after load(), so that only what the control causes is counted.
        QSignalSpy spy(c.config.get(), &Config::changed);
        // findChild() matches on type as well as name, so it gives null for a check box. "theme"
        // takes the combo branch, "soundEnabled" the other.
        if (auto* combo = page.findChild<QComboBox*>(QLatin1String(control)))
            combo->setCurrentIndex(combo->findData(choice));
        else
            child<QCheckBox>(&page, control.constData())->setChecked(choice.toBool());
        // Comparing the whole list proves two things: the key was written once, and no other key
        // changed with it.
        QCOMPARE(changedKeys(spy), QStringList(QString::fromLatin1(key)));
        // Argument 1 of the signal is the new value.
        QCOMPARE(spy.at(0).at(1), written);
    }
    // A restart shows what was saved.
    c.restart();
    GeneralPage again(autoStart_.get());
    again.load(c.config.get());
    if (auto* combo = again.findChild<QComboBox*>(QLatin1String(control)))
        QCOMPARE(combo->currentData(), choice);
    else
        QCOMPARE(child<QCheckBox>(&again, control.constData())->isChecked(), choice.toBool());
}

// Checks which codes are offered for a folder of translation files, then how the first entry of
// the combo is stored.
void TestGeneralPage::languageList()
{
    QTemporaryDir lang;
    // Of these six names two add a code. "de" is already in the fixed list, the "qt_" and
    // "qtbase_" files are not offered as languages, and notes.txt has another suffix. "Qt_yy"
    // stays, so the test for the prefix has to respect case.
    for (const char* name : {"de.qm", "qt_de.qm", "qtbase_de.qm", "xx.qm", "Qt_yy.qm", "notes.txt"})
        writeFile(lang.filePath(QLatin1String(name)), "x");
    // A folder whose name ends in .qm must not be taken for a translation.
    QDir(lang.path()).mkdir(QStringLiteral("zz.qm"));
    const QStringList codes = GeneralPage::availableLanguages(lang.path());
    // The twelve fixed codes come first and in this order, whether or not a file for them exists:
    // the folder holds one for "de" alone.
    QCOMPARE(codes.mid(0, 12), QStringList({"en", "zh_CN", "zh_TW", "ja", "ko", "pt_BR", "ru", "de", "fr", "es",
                                            "ar", "it"}));
    // Found codes follow the fixed ones. "Qt_yy" stands before "xx" although its file was made
    // later, so the order is not that of creation.
    QCOMPARE(codes.mid(12), QStringList({"Qt_yy", "xx"}));
    // A folder that does not exist is no error: the fixed codes remain.
    QCOMPARE(GeneralPage::availableLanguages(lang.filePath(QStringLiteral("missing"))).size(), 12);

    // "System default" stores the empty text.
    TempConfig c;
    // Another language is stored first because setCurrentIndex(0) on a combo already at 0 emits
    // nothing, and nothing would be written.
    c.config->setValue("language", QStringLiteral("de"));
    GeneralPage page(nullptr);
    page.load(c.config.get());
    auto* combo = child<QComboBox>(&page, "language");
    QCOMPARE(combo->itemText(0), QStringLiteral("System default"));
    combo->setCurrentIndex(0);
    QCOMPARE(c.config->value("language"), QVariant(QString()));
}

// Follows the switch both ways: ticking it has to create the entry and store true, unticking it
// has to remove the entry and store false.
void TestGeneralPage::startAtLoginWritesTheEntry()
{
    TempConfig c;
    GeneralPage page(autoStart_.get());
    page.load(c.config.get());
    auto* box = child<QCheckBox>(&page, "startOnBoot");
    QCOMPARE(box->text(), QStringLiteral("Start when I log in"));
    // setChecked() emits toggled but not clicked, so the page has to react to the change of state
    // and not to the mouse.
    box->setChecked(true);
    QVERIFY(QFileInfo::exists(entryPath()));
    const QString entry = QString::fromUtf8(readFile(entryPath()));
    // The expected command comes from execLine() and is not spelled out, so the check holds
    // wherever the test program lies.
    QVERIFY2(entry.contains(QStringLiteral("Exec=") + win::XdgAutoStart::execLine({QCoreApplication::applicationFilePath()})),
             qPrintable(entry));
    QCOMPARE(c.config->get<bool>("start_on_boot"), true);
    QVERIFY(child<QLabel>(&page, "errorLabel")->isHidden());

    box->setChecked(false);
    QVERIFY(!QFileInfo::exists(entryPath()));
    QCOMPARE(c.config->get<bool>("start_on_boot"), false);
}

void TestGeneralPage::startAtLoginFailureTurnsTheBoxBack()
{
    // A file where the folder should be: root ignores permissions, not this.
    writeFile(autostartFolder(), "in the way");
    // The store starts with the switch off, so the click below is an attempt to switch it on.
    TempConfig c;
    GeneralPage page(autoStart_.get());
    page.load(c.config.get());
    // isVisible() is true only for widgets in a shown window, so the check on the error label
    // needs the page on screen.
    page.show();
    auto* box = child<QCheckBox>(&page, "startOnBoot");
    // The click itself gives one toggled signal. The page turning the box back must not give a
    // second, or its own handler would run again and ask for the opposite change.
    QSignalSpy toggled(box, &QCheckBox::toggled);
    QSignalSpy changed(c.config.get(), &Config::changed);
    MessageCapture log;
    box->click();
    QCOMPARE(toggled.count(), 1);
    QVERIFY(!box->isChecked());
    // The key must not claim a start-up entry that could not be made.
    QCOMPARE(changed.count(), 0);
    auto* error = child<QLabel>(&page, "errorLabel");
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), QStringLiteral("Could not add the program to the log-in start-up entries."));
    QVERIFY(log.contains(QStringLiteral("Start at log-in could not be switched on")));

    // Removing fails the same way when the entry cannot be reached.
    c.config->setValue("start_on_boot", true);
    // Loading again has to take the new value and also clear the error of the failed attempt.
    page.load(c.config.get());
    QVERIFY(box->isChecked() && error->isHidden());
    // The plain file must go first, since mkpath() cannot make folders below it. Afterwards a
    // folder stands at the path of the entry itself.
    QFile::remove(autostartFolder());
    QDir().mkpath(entryPath()); // a folder cannot be removed as an entry
    box->click();
    QVERIFY(box->isChecked());
    QCOMPARE(error->text(), QStringLiteral("Could not remove the program from the log-in start-up entries."));
    QCOMPARE(c.config->get<bool>("start_on_boot"), true);
}

// Both halves of the reset are checked: the keys go back, and the entry on disk goes with
// start_on_boot.
void TestGeneralPage::restoreDefaults()
{
    TempConfig c;
    c.config->setValue("theme", QStringLiteral("light"));
    c.config->setValue("language", QStringLiteral("de"));
    c.config->setValue("sound_enabled", true);
    c.config->setValue("start_on_boot", true);
    // Without a real entry here, the later check that it is gone would pass on one that was never
    // made.
    QVERIFY(autoStart_->setEnabled(true));
    GeneralPage page(autoStart_.get());
    page.load(c.config.get());
    // Connected after the four setValue() calls, so the list holds what the button wrote and
    // nothing of the setup.
    QSignalSpy spy(c.config.get(), &Config::changed);
    child<QPushButton>(&page, "restoreDefaults")->click();
    QVERIFY(!QFileInfo::exists(entryPath()));
    QStringList keys = changedKeys(spy);
    // The order in which the page writes its keys is left open.
    keys.sort();
    // Only the keys that really differ from their defaults.
    QCOMPARE(keys, QStringList({"language", "sound_enabled", "start_on_boot", "theme"}));
    QCOMPARE(c.config->get<QString>("theme"), QStringLiteral("dark"));
    QCOMPARE(c.config->get<bool>("start_on_boot"), false);
}

// The box is off after load() and off is the default, so a reset has no reason to touch the
// system. The fake records requests, which shows even a needless call to switch off.
void TestGeneralPage::restoreDefaultsLeavesAnUncheckedSwitchAlone()
{
    TempConfig c;
    FakeAutoStart fake;
    GeneralPage page(&fake);
    child<QPushButton>(&page, "restoreDefaults")->click(); // before load: nothing
    page.load(c.config.get());
    child<QPushButton>(&page, "restoreDefaults")->click();
    QCOMPARE(fake.requests, QList<bool>());
}

// The stored value has to be shown although the user cannot change it here, with the reason in the
// tool tip and in a note.
void TestGeneralPage::administratorBoxIsExplained()
{
    TempConfig c;
    c.config->setValue("as_admin", true);
    GeneralPage page(nullptr);
    page.load(c.config.get());
    page.show();
    auto* box = child<QCheckBox>(&page, "asAdmin");
    QVERIFY(!box->isEnabled());
    QVERIFY(box->isChecked()); // the key stays what it was
    QCOMPARE(box->toolTip(), QStringLiteral("Not available on this system"));
    QVERIFY(child<QLabel>(&page, "asAdminNote")->isVisible());
}

// The link has to hold the folder's address and the theme's colour, and opening it has to hand
// over the same address.
void TestGeneralPage::dataFolderLink()
{
    // Set up before the link is activated, so that the opening is recorded.
    FakeXdgOpen xdgOpen;
    TempConfig c;
    GeneralPage page(nullptr);
    page.load(c.config.get());
    auto* label = child<QLabel>(&page, "portable");
    // The one string is used for the href, the signal and the expected opening, so all three agree
    // on how special characters are encoded.
    const QString url = QUrl::fromLocalFile(dataDir()).toString();
    QVERIFY(label->text().contains(QStringLiteral("href=\"%1\"").arg(url)));
    QVERIFY(label->text().contains(theme::iconColor().name()));
    // Emitting the signal avoids aiming a mouse click at the link inside the label.
    Q_EMIT label->linkActivated(url);
    // The opening may be recorded some time after the signal, so this polls for up to 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(xdgOpen.opened(), QStringList(url), 10000);
}

// A theme switched while the page is open recolours the link: the dark
// theme's pale link is unreadable on the light background.
void TestGeneralPage::dataFolderLinkFollowsTheTheme()
{
    TempConfig c;
    GeneralPage page(nullptr);
    page.load(c.config.get());
    page.show(); // the theme combo is on this page: it is in view
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* label = child<QLabel>(&page, "portable");
    // The mode and the style sheet belong to the whole process, so the mode is kept here and put
    // back at the end for the tests that follow.
    const theme::Mode before = theme::current();
    // Trying both modes makes sure of a real switch from either starting mode: from Light, the
    // first round changes nothing but the second does.
    for (theme::Mode mode : {theme::Mode::Light, theme::Mode::Dark}) {
        theme::setCurrent(mode);
        // Read after setCurrent(), so that the sheet belongs to the new mode.
        qApp->setStyleSheet(theme::currentQss());
        QVERIFY2(label->text().contains(theme::iconColor().name()), qPrintable(label->text()));
    }
    theme::setCurrent(before);
    qApp->setStyleSheet(theme::currentQss());
}

// The class with Q_OBJECT stands in a .cpp file, so its moc output has to be included below or the
// program does not link.
QTEST_MAIN(TestGeneralPage)
#include "test_general_page.moc"
