// The Snip page: overlay options, annotation defaults, and the OCR engine and
// language, which the page must never replace with a value nobody picked.
#include "SettingsTestSupport.h"

#include "ocr/TessLanguages.h"
#include "settings/SnipPage.h"
#include "ui/ColorPicker.h"
#include "ui/WidthPicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

using namespace kv;
using namespace kv::test;

namespace {

// Sets a control the way a user would end up with it.
void setControl(QWidget* page, const QByteArray& name, const QVariant& choice)
{
    QWidget* w = page->findChild<QWidget*>(QLatin1String(name));
    QVERIFY2(w, name.constData());
    if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setCurrentIndex(combo->findData(choice));
    else if (auto* box = qobject_cast<QCheckBox*>(w))
        box->setChecked(choice.toBool());
    else if (auto* colour = qobject_cast<ui::ColorPicker*>(w))
        colour->setColor(QColor(choice.toString()));
    else if (auto* width = qobject_cast<ui::WidthPicker*>(w))
        width->setWidth(choice.toInt());
}

QVariant controlValue(QWidget* page, const QByteArray& name)
{
    QWidget* w = page->findChild<QWidget*>(QLatin1String(name));
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentData();
    if (auto* box = qobject_cast<QCheckBox*>(w))
        return box->isChecked();
    if (auto* colour = qobject_cast<ui::ColorPicker*>(w))
        return SnipPage::colorToText(colour->color());
    if (auto* width = qobject_cast<ui::WidthPicker*>(w))
        return width->width();
    return {};
}

bool rowVisible(SnipPage& page, const char* name)
{
    QWidget* field = page.findChild<QWidget*>(QLatin1String(name));
    QWidget* label = page.findChild<QFormLayout*>()->labelForField(field);
    return field->isVisible() && label && label->isVisible();
}

} // namespace

class TestSnipPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlsWriteTheirKeys_data();
    void controlsWriteTheirKeys();
    void storedValuesThatNoControlShows_data();
    void storedValuesThatNoControlShows();
    void engineIsWrittenOnlyWhenPicked();
    void languageHintAndLink();
    void detectControlsFollowsWindowDetection();
    void restoreDefaults();
};

void TestSnipPage::controlsWriteTheirKeys_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QVariant>("choice");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QVariant>("written");
    QTest::newRow("window detection") << QByteArray("autoDetectWindow") << QVariant(false)
                                      << QByteArray("Snip/auto_detect_window") << QVariant(false);
    QTest::newRow("controls") << QByteArray("detectControls") << QVariant(true) << QByteArray("Snip/detect_controls")
                              << QVariant(true);
    QTest::newRow("magnifier") << QByteArray("showMagnifier") << QVariant(false) << QByteArray("Snip/show_magnifier")
                               << QVariant(false);
    QTest::newRow("hints") << QByteArray("showHints") << QVariant(false) << QByteArray("Snip/show_hints")
                           << QVariant(false);
    QTest::newRow("confirm esc") << QByteArray("askConfirmOnEsc") << QVariant(true)
                                 << QByteArray("Snip/ask_for_confirm_on_esc") << QVariant(true);
    QTest::newRow("pin after copy") << QByteArray("copyThenPin") << QVariant(true) << QByteArray("Snip/copy_then_pin")
                                    << QVariant(true);
    QTest::newRow("border colour") << QByteArray("borderColor") << QVariant("#00ff7f") << QByteArray("Snip/border_color")
                                   << QVariant("#00FF7F");
    QTest::newRow("annotation colour") << QByteArray("annotationColor") << QVariant("#123456")
                                       << QByteArray("Annotation/color") << QVariant("#123456");
    QTest::newRow("annotation width") << QByteArray("annotationWidth") << QVariant(7) << QByteArray("Annotation/width")
                                      << QVariant(7);
    QTest::newRow("default tool") << QByteArray("defaultTool") << QVariant(7) << QByteArray("Snip/default_tool")
                                  << QVariant(7);
    QTest::newRow("ocr language") << QByteArray("ocrLanguage") << QVariant("de") << QByteArray("Ocr/language")
                                  << QVariant("de");
    QTest::newRow("ocr engine") << QByteArray("ocrEngine") << QVariant("windows") << QByteArray("Ocr/engine")
                                << QVariant("windows");
}

void TestSnipPage::controlsWriteTheirKeys()
{
    QFETCH(QByteArray, control);
    QFETCH(QVariant, choice);
    QFETCH(QByteArray, key);
    QFETCH(QVariant, written);
    const QStringList engines = {QStringLiteral("rapid"), QStringLiteral("windows")};
    const QStringList tags = {QStringLiteral("en"), QStringLiteral("de")};
    TempConfig c;
    {
        SnipPage page;
        page.setOcrEngines(engines);
        page.setOcrLanguages(tags);
        page.load(c.config.get());
        QSignalSpy spy(c.config.get(), &Config::changed);
        setControl(&page, control, choice);
        QCOMPARE(changedKeys(spy), QStringList(QString::fromLatin1(key)));
        QCOMPARE(spy.at(0).at(1), written);
    }
    c.restart();
    SnipPage again;
    again.setOcrEngines(engines);
    again.setOcrLanguages(tags);
    again.load(c.config.get());
    QCOMPARE(controlValue(&again, control).toString(), written.toString());
}

void TestSnipPage::storedValuesThatNoControlShows_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QVariant>("saved"); // by the page's next save
    QTest::newRow("lower-case colour") << QByteArray("[Snip]\nborder_color=#1e90ff\n") << QByteArray("borderColor")
                                       << QVariant("#1E90FF") << QByteArray("Snip/border_color") << QVariant("#1E90FF");
    QTest::newRow("no colour") << QByteArray("[Annotation]\ncolor=zzz\n") << QByteArray("annotationColor")
                               << QVariant("#FF0000") << QByteArray("Annotation/color") << QVariant("#FF0000");
    QTest::newRow("tool not offered") << QByteArray("[Snip]\ndefault_tool=3\n") << QByteArray("defaultTool")
                                      << QVariant(0) << QByteArray("Snip/default_tool") << QVariant(0);
    QTest::newRow("width the store refuses") << QByteArray("[Annotation]\nwidth=99\n") << QByteArray("annotationWidth")
                                             << QVariant(3) << QByteArray("Annotation/width") << QVariant(3);
    QTest::newRow("width beyond the picker") << QByteArray("[Annotation]\nwidth=40\n") << QByteArray("annotationWidth")
                                             << QVariant(30) << QByteArray("Annotation/width") << QVariant(30);
    QTest::newRow("language not installed") << QByteArray("[Ocr]\nlanguage=fr\n") << QByteArray("ocrLanguage")
                                            << QVariant("fr") << QByteArray("Ocr/language") << QVariant("fr");
}

void TestSnipPage::storedValuesThatNoControlShows()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, control);
    QFETCH(QVariant, shown);
    QFETCH(QByteArray, key);
    QFETCH(QVariant, saved);
    TempConfig c;
    c.writeRaw(ini);
    SnipPage page;
    page.setOcrLanguages({QStringLiteral("en")});
    page.load(c.config.get());
    QCOMPARE(controlValue(&page, control).toString(), shown.toString());
    setControl(&page, "showHints", false); // any change saves the page
    QCOMPARE(c.config->value(key.constData()).toString(), saved.toString());
}

void TestSnipPage::engineIsWrittenOnlyWhenPicked()
{
    TempConfig c;
    c.writeRaw("[Ocr]\nengine=rapid\n");
    SnipPage page;
    page.load(c.config.get());
    page.show();
    setControl(&page, "showHints", false); // no engine list yet
    QCOMPARE(c.config->get<QString>("Ocr/engine"), QStringLiteral("rapid"));

    // The built-in models are missing for a moment: only "windows" can run.
    page.setOcrEngines({QStringLiteral("windows")});
    page.load(c.config.get());
    QVERIFY(!rowVisible(page, "ocrEngine"));
    QCOMPARE(controlValue(&page, "ocrEngine").toString(), QStringLiteral("windows"));
    setControl(&page, "showHints", true);
    setControl(&page, "defaultTool", 5);
    QCOMPARE(c.config->get<QString>("Ocr/engine"), QStringLiteral("rapid"));

    // With a real choice the row shows, and the user's pick is written.
    page.setOcrEngines({QStringLiteral("rapid"), QStringLiteral("windows")});
    page.load(c.config.get());
    QVERIFY(rowVisible(page, "ocrEngine"));
    QCOMPARE(controlValue(&page, "ocrEngine").toString(), QStringLiteral("rapid"));
    setControl(&page, "ocrEngine", QStringLiteral("windows"));
    QCOMPARE(c.config->get<QString>("Ocr/engine"), QStringLiteral("windows"));
}

void TestSnipPage::languageHintAndLink()
{
    FakeXdgOpen xdgOpen;
    TempConfig c;
    SnipPage page;
    page.setOcrEngines({QStringLiteral("rapid"), QStringLiteral("windows")});
    page.load(c.config.get());
    page.show();
    auto* hint = child<QLabel>(&page, "ocrHint");
    QVERIFY(hint->isHidden()); // the built-in engine needs no language data

    setControl(&page, "ocrEngine", QStringLiteral("windows"));
    QVERIFY(hint->isVisible());
    QVERIFY2(hint->text().startsWith(QStringLiteral("No Tesseract language data is installed.<br>")),
             qPrintable(hint->text()));
    page.setOcrLanguages({QStringLiteral("en"), QStringLiteral("de")});
    QVERIFY(hint->text().startsWith(QStringLiteral("Installed OCR languages: en, de<br>")));
    const QString folder = QUrl::fromLocalFile(tess::tessdataFolder()).toString();
    QVERIFY(hint->text().contains(QStringLiteral("href=\"%1\"").arg(folder)));
    Q_EMIT hint->linkActivated(folder);
    QTRY_COMPARE_WITH_TIMEOUT(xdgOpen.opened(), QStringList(folder), 10000);
}

void TestSnipPage::detectControlsFollowsWindowDetection()
{
    TempConfig c;
    c.config->setValue("Snip/detect_controls", true);
    SnipPage page;
    page.load(c.config.get());
    auto* controls = child<QCheckBox>(&page, "detectControls");
    QVERIFY(controls->isEnabled());
    setControl(&page, "autoDetectWindow", false);
    QVERIFY(!controls->isEnabled());
    QVERIFY(controls->isChecked());
    QCOMPARE(c.config->get<bool>("Snip/auto_detect_window"), false);
    QCOMPARE(c.config->get<bool>("Snip/detect_controls"), true);
}

void TestSnipPage::restoreDefaults()
{
    TempConfig c;
    SnipPage page;
    page.setOcrEngines({QStringLiteral("rapid"), QStringLiteral("windows")});
    QSignalSpy spy(c.config.get(), &Config::changed);
    child<QPushButton>(&page, "restoreDefaults")->click(); // before load: nothing
    QCOMPARE(spy.count(), 0);

    c.config->setValue("Snip/show_magnifier", false);
    c.config->setValue("Annotation/color", QStringLiteral("#00FF00"));
    c.config->setValue("Snip/default_tool", 9);
    c.config->setValue("Ocr/engine", QStringLiteral("windows"));
    page.load(c.config.get());
    spy.clear();
    child<QPushButton>(&page, "restoreDefaults")->click();
    QStringList keys = changedKeys(spy);
    keys.sort();
    QCOMPARE(keys, QStringList({"Annotation/color", "Ocr/engine", "Snip/default_tool", "Snip/show_magnifier"}));
    QCOMPARE(controlValue(&page, "annotationColor").toString(), QStringLiteral("#FF0000"));
    QCOMPARE(c.config->get<QString>("Ocr/engine"), QStringLiteral("rapid"));
}

QTEST_MAIN(TestSnipPage)
#include "test_snip_page.moc"
