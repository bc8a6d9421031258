// The preferences dialog: its tabs, the remembered page, the language-change
// rebuild and its width, on real widgets.
#include "SettingsTestSupport.h"

#include "app/Languages.h"

#include "settings/GeneralPage.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsPage.h"
#include "settings/SnipPage.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

using namespace kv;
using namespace kv::test;

namespace {

// A catalogue that makes every tab title long, as some languages do.
class LongTitles : public QTranslator {
public:
    // Lengthens a text only when its context ends in "Page" and it is one of the seven titles, so
    // "General" becomes "General settings of the program".
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        static const QByteArrayList titles = {"General", "Control", "Snip", "Paste", "Output", "Translate", "About"};
        if (QByteArray(context).endsWith("Page") && titles.contains(QByteArray(source)))
            return QString::fromLatin1(source) + QStringLiteral(" settings of the program");
        // A null string makes Qt ask the next translator and finally fall back to the source text.
        return {};
    }
    // No file is loaded, so the base class would answer true, and installTranslator() sends no
    // language change for an empty translator.
    bool isEmpty() const override { return false; }
};

QStringList tabTexts(const SettingsDialog& d)
{
    QStringList texts;
    for (int i = 0; i < d.tabs()->count(); ++i)
        texts << d.tabs()->tabText(i);
    return texts;
}

} // namespace

class TestDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesInTabOrder();
    void constructingWritesNothing_data();
    void constructingWritesNothing();
    void tabChangesAreRemembered();
    void showPageOfUnknownIdWritesNothing();
    void snipPageGetsTheOcrLists();
    void languageChangeRebuildsEveryPage();
    void languageChosenOnTheGeneralPage();
    void keepsItsSizeAcrossLanguages();
    void clearPageKeepsTimers();
    void wrappingLabelsTakeTheHeightOfTheirLines();
    void spinArrowsOnTheirButtons_data();
    void spinArrowsOnTheirButtons();
};

void TestDialog::pagesInTabOrder()
{
    TempConfig c;
    SettingsDialog d(c.config.get(), nullptr, nullptr);
    QStringList ids;
    for (SettingsPage* page : d.pages())
        ids << page->id();
    QCOMPARE(ids, QStringList({"general", "control", "snip", "paste", "output", "translate", "about"}));
    QCOMPARE(tabTexts(d), QStringList({"General", "Control", "Snip", "Paste", "Output", "Translate", "About"}));
    QCOMPARE(d.windowTitle(), QStringLiteral("Preferences"));
    QVERIFY(d.minimumWidth() >= 520);
    // With neither scroll buttons nor shortened titles, the dialog must be wide enough for all its
    // tabs at once.
    QVERIFY(!d.tabs()->usesScrollButtons());
    QCOMPARE(d.tabs()->elideMode(), Qt::ElideNone);
}

void TestDialog::constructingWritesNothing_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing stored") << QByteArray() << "general";
    QTest::newRow("a page") << QByteArray("[Settings]\nlast_page=output\n") << "output";
    // An id that matches no page falls back to the first tab.
    QTest::newRow("no such page") << QByteArray("[Settings]\nlast_page=nope\n") << "general";
    // The quotes keep the leading blank when the file is read. The id still has to match, so
    // blanks and case are ignored: " Paste" opens "paste".
    QTest::newRow("an id in another case") << QByteArray("[Settings]\nlast_page=\" Paste\"\n") << "paste";
}

void TestDialog::constructingWritesNothing()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    TempConfig c;
    c.writeRaw(stored);
    // In place before the dialog is built, so that writes from its constructor count too.
    QSignalSpy spy(c.config.get(), &Config::changed);
    SettingsDialog d(c.config.get(), nullptr, nullptr);
    d.setOcrEngines({QStringLiteral("rapid")});
    d.setOcrLanguages({QStringLiteral("en")});
    // The tab index is used to look up the page, which relies on pages() and the tabs having the
    // same order.
    QCOMPARE(d.pages().at(d.tabs()->currentIndex())->id(), shown);
    // Holds for the unknown id as well: the fallback to General is not written back over "nope".
    QCOMPARE(changedKeys(spy), QStringList());
}

void TestDialog::tabChangesAreRemembered()
{
    TempConfig c;
    {
        // The dialog ends with this scope, before restart() destroys the Config it uses.
        SettingsDialog d(c.config.get(), nullptr, nullptr);
        QSignalSpy spy(c.config.get(), &Config::changed);
        // Tabs count from 0, so 3 is Paste, and 5 further down is Translate.
        d.tabs()->setCurrentIndex(3);
        QCOMPARE(c.config->get<QString>("Settings/last_page"), QStringLiteral("paste"));
        // Asked for while current: written again (a hand edit in between
        // would otherwise survive).
        c.config->setValue("Settings/last_page", QStringLiteral("general"));
        // The tab does not change here, so QTabWidget sends no signal, and showPage() has to store
        // the id by itself.
        d.showPage(QStringLiteral("paste"));
        QCOMPARE(c.config->get<QString>("Settings/last_page"), QStringLiteral("paste"));
        d.showPage(QStringLiteral("translate"));
        QCOMPARE(d.tabs()->currentIndex(), 5);
        // Nothing here called show(); showPage() brings the dialog up as well as picking the tab.
        QVERIFY(d.isVisible());
    }
    c.restart();
    SettingsDialog again(c.config.get(), nullptr, nullptr);
    QCOMPARE(again.tabs()->currentIndex(), 5);
}

void TestDialog::showPageOfUnknownIdWritesNothing()
{
    TempConfig c;
    SettingsDialog d(c.config.get(), nullptr, nullptr);
    d.tabs()->setCurrentIndex(2);
    // Attached after the tab change, which stores last_page and would be counted otherwise.
    QSignalSpy spy(c.config.get(), &Config::changed);
    // An unknown id still shows and activates the dialog, but leaves the tab and the stored page
    // alone.
    d.showPage(QStringLiteral("x"));
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.tabs()->currentIndex(), 2);
    QCOMPARE(spy.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(d.isActiveWindow(), 5000);
}

void TestDialog::snipPageGetsTheOcrLists()
{
    TempConfig c;
    SettingsDialog d(c.config.get(), nullptr, nullptr);
    QWidget* snip = d.page(QStringLiteral("snip"));
    auto* engines = child<QComboBox>(snip, "ocrEngine");
    auto* languages = child<QComboBox>(snip, "ocrLanguage");
    // The combo stays empty until the dialog is given its list; setOcrEngines() passes it on to
    // the page already built.
    QCOMPARE(engines->count(), 0);
    d.setOcrEngines({QStringLiteral("rapid"), QStringLiteral("windows")});
    d.setOcrLanguages({QStringLiteral("en"), QStringLiteral("de")});
    QCOMPARE(engines->count(), 2);
    QCOMPARE(languages->count(), 3); // "Automatic" first
}

void TestDialog::languageChangeRebuildsEveryPage()
{
    TempConfig c;
    // Stored up front so that the rebuilt language combo has a choice other than "Automatic" to
    // bring back.
    c.config->setValue("Ocr/language", QStringLiteral("de"));
    SettingsDialog d(c.config.get(), nullptr, nullptr);
    d.setOcrEngines({QStringLiteral("rapid"), QStringLiteral("windows")});
    d.setOcrLanguages({QStringLiteral("en"), QStringLiteral("de")});
    d.tabs()->setCurrentIndex(4);
    const int widthBefore = d.minimumWidth();
    QList<QPointer<QWidget>> oldChildren;
    // One child widget of each page stands for the rest; its QPointer turns null once the widget
    // is deleted.
    for (SettingsPage* page : d.pages())
        oldChildren << page->findChild<QWidget*>();
    QSignalSpy spy(c.config.get(), &Config::changed);

    LongTitles catalogue;
    QCoreApplication::installTranslator(&catalogue);
    // Qt posts the language change to the top-level windows, so the rebuild happens only when the
    // event loop runs.
    QTRY_COMPARE(d.tabs()->tabText(0), QStringLiteral("General settings of the program"));
    QCOMPARE(d.tabs()->currentIndex(), 4);
    // Every page must have dropped its old widgets, not only the one in view.
    for (const QPointer<QWidget>& old : oldChildren)
        QVERIFY(old.isNull());
    // The new Snip page was handed both lists before it was loaded.
    QWidget* snip = d.page(QStringLiteral("snip"));
    QCOMPARE(child<QComboBox>(snip, "ocrEngine")->count(), 2);
    QCOMPARE(child<QComboBox>(snip, "ocrLanguage")->currentData().toString(), QStringLiteral("de"));
    // The longer titles need more room, so the minimum width is worked out again and covers the
    // whole tab bar.
    QVERIFY(d.minimumWidth() > widthBefore);
    QVERIFY(d.minimumWidth() >= d.tabs()->tabBar()->sizeHint().width());
    // Filling new controls and choosing the tab again must not look like choices by the user.
    QCOMPARE(changedKeys(spy), QStringList());

    QCoreApplication::removeTranslator(&catalogue);
    QTRY_COMPARE(d.tabs()->tabText(0), QStringLiteral("General"));
}

void TestDialog::languageChosenOnTheGeneralPage()
{
    // As the shell does: catalogues change from a zero-time timer, after the
    // combo's own signal has returned, so the rebuild deletes no widget
    // whose handler is still running.
    TempConfig c;
    LongTitles catalogue;
    connect(c.config.get(), &Config::changed, this, [&catalogue](const QString& key) {
        if (key == QLatin1String("language"))
            QTimer::singleShot(0, [&catalogue] { QCoreApplication::installTranslator(&catalogue); });
    });
    SettingsDialog d(c.config.get(), nullptr, nullptr);
    d.show();
    auto* language = child<QComboBox>(d.page(QStringLiteral("general")), "language");
    language->setCurrentIndex(language->findData(QStringLiteral("de")));
    QTRY_COMPARE(d.tabs()->tabText(0), QStringLiteral("General settings of the program"));
    QCOMPARE(c.config->get<QString>("language"), QStringLiteral("de"));
    // The combo is looked up anew, as the rebuild has deleted the one that "language" points to.
    QCOMPARE(child<QComboBox>(d.page(QStringLiteral("general")), "language")->currentData().toString(),
             QStringLiteral("de"));
    QCoreApplication::removeTranslator(&catalogue);
}

// The shipped Chinese catalogue and back: the dialog the user looks at
// does not jump to another size.
void TestDialog::keepsItsSizeAcrossLanguages()
{
    TempConfig c;
    // Fonts and padding from the style sheet affect the sizes, so it is applied before the dialog
    // is built.
    qApp->setStyleSheet(theme::qssFor(theme::Mode::Dark));
    SettingsDialog d(c.config.get(), nullptr, nullptr);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QSize first = d.size();
    const QStringList dirs{binDir() + QStringLiteral("/lang")};
    // The call returns the language it installed, so a catalogue that cannot be found fails here
    // and not in the wait below.
    QCOMPARE(installTranslators(qApp, QStringLiteral("zh_CN"), dirs, dirs), QStringLiteral("zh_CN"));
    // Waits for the rebuild; compared any sooner, the size would be that of the old widgets and
    // prove nothing.
    QTRY_VERIFY(d.tabs()->tabText(0) != QLatin1String("General"));
    QCOMPARE(d.size(), first);
    removeTranslators(qApp);
    QTRY_COMPARE(d.tabs()->tabText(0), QStringLiteral("General"));
    QCOMPARE(d.size(), first);
    // The style sheet belongs to the whole application and would carry over into the next test.
    qApp->setStyleSheet(QString());
}

void TestDialog::clearPageKeepsTimers()
{
    QWidget page;
    auto* timer = new QTimer(&page);
    new QComboBox(&page);
    new QVBoxLayout(&page);
    clearPage(&page);
    // Checked without running the event loop: the widgets are gone when clearPage() returns, not
    // deleted later.
    QCOMPARE(page.findChildren<QWidget*>().size(), 0);
    QVERIFY(!page.layout());
    // A timer is a child object but not a widget, so it outlives the clearing and pointers to it
    // stay good.
    QCOMPARE(page.findChild<QTimer*>(), timer);
}

// A wrapping label is as tall as its lines at the width it gets, on every
// page as shown (a size policy set after word wrap once left one at the
// height of a guessed narrow width: a gap under the About text).
void TestDialog::wrappingLabelsTakeTheHeightOfTheirLines()
{
    TempConfig c;
    SettingsDialog d(c.config.get(), nullptr, nullptr);
    for (SettingsPage* page : d.pages()) {
        d.showPage(page->id());
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Label widths are final only once the page is visible and its layout has been given a
        // size.
        QTRY_VERIFY(page->isVisible() && !page->layout()->geometry().isEmpty());
        for (QLabel* label : page->findChildren<QLabel*>()) {
            // Labels that do not wrap, are hidden or have no text say nothing about wrapped
            // height.
            if (!label->wordWrap() || !label->isVisible() || label->text().isEmpty())
                continue;
            // If the text needs three lines at the width the label got, the label must be three
            // lines tall, with no spare space left from a narrower guess.
            QTRY_COMPARE_WITH_TIMEOUT(label->height(), label->heightForWidth(label->width()), 5000);
        }
    }
}

void TestDialog::spinArrowsOnTheirButtons_data()
{
    QTest::addColumn<bool>("light");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("arrow");
    QTest::addColumn<QColor>("button");
    // Disabling changes only the arrow's colour; the button keeps the same one within a theme.
    QTest::newRow("dark") << false << true << QColor("#EEEEEE") << QColor("#3A3A3A");
    QTest::newRow("dark, disabled") << false << false << QColor("#777777") << QColor("#3A3A3A");
    QTest::newRow("light") << true << true << QColor("#202020") << QColor("#E4E4E4");
    QTest::newRow("light, disabled") << true << false << QColor("#9A9A9A") << QColor("#E4E4E4");
}

// Every spin button on the pages shows its arrow in the theme's colour on
// the button's own colour and nothing else (the arrows once sat on black
// squares).
void TestDialog::spinArrowsOnTheirButtons()
{
    QFETCH(bool, light);
    QFETCH(bool, enabled);
    QFETCH(QColor, arrow);
    QFETCH(QColor, button);
    // The mode comes first, since currentQss() is read on the next line.
    theme::setCurrent(light ? theme::Mode::Light : theme::Mode::Dark);
    qApp->setStyleSheet(theme::currentQss());
    TempConfig c;
    SettingsDialog d(c.config.get(), nullptr, nullptr);
    d.showPage(QStringLiteral("paste"));
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Adds up the differences of the three channels and allows 12: #EAEAEA is 4 off #EEEEEE in
    // each, 12 in all, and passes, while #E9E9E9 makes 15 and does not.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12;
    };
    const auto between = [&](QColor px) { // a blend of the two
        // Smooth arrow edges mix both colours, so 33 steps from button to arrow are tried. In the
        // dark theme a step is under 6 per channel, which keeps a true blend within the tolerance
        // of some step. Black is 58 per channel from the button colour #3A3A3A and fails.
        for (double t = 0; t <= 1.0; t += 1.0 / 32)
            if (near(px, QColor::fromRgbF(button.redF() + t * (arrow.redF() - button.redF()),
                                          button.greenF() + t * (arrow.greenF() - button.greenF()),
                                          button.blueF() + t * (arrow.blueF() - button.blueF()))))
                return true;
        return false;
    };
    const QList<QAbstractSpinBox*> boxes = d.findChildren<QAbstractSpinBox*>();
    QVERIFY(!boxes.isEmpty());
    for (QAbstractSpinBox* box : boxes) {
        // Boxes on the other tabs are hidden, so it is those on the Paste page that get examined.
        if (!box->isVisible())
            continue;
        // Done before the grab, so the picture shows the arrow in the state this row asks for.
        box->setEnabled(enabled);
        const QImage shot = box->grab().toImage();
        QStyleOptionSpinBox option;
        // Takes over the box's size and state, from which the style works out where the two
        // buttons lie.
        option.initFrom(box);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        for (QStyle::SubControl part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            // One pixel is cut from each side to leave out the button's border, so 16 by 10
            // becomes 14 by 8.
            const QRect r = box->style()->subControlRect(QStyle::CC_SpinBox, &option, part, box).adjusted(1, 1, -1, -1);
            QVERIFY(!r.isEmpty());
            int arrowPixels = 0;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor px = shot.pixelColor(x, y);
                    QVERIFY2(between(px), qPrintable(QStringLiteral("%1 %2 at %3,%4")
                                                         .arg(box->objectName(), px.name()).arg(x).arg(y)));
                    // The comparison counts as 1 or 0, so this adds up the pixels in the full
                    // arrow colour.
                    arrowPixels += near(px, arrow);
                }
            }
            // A blank button would pass the blend check, because its plain colour is step 0; this
            // count is what catches a missing arrow.
            QVERIFY2(arrowPixels >= 4, qPrintable(box->objectName())); // the arrow is there
        }
    }
    // Puts back the application-wide style sheet and mode for tests that follow.
    qApp->setStyleSheet(QString());
    theme::setCurrent(theme::Mode::Dark);
}

QTEST_MAIN(TestDialog)
#include "test_dialog.moc"
