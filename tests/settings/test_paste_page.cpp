// The Paste page: the defaults of pinned images, bounded by their controls.
#include "SettingsTestSupport.h"

#include "settings/PastePage.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

using namespace kv;
using namespace kv::test;

// Two kinds of bad value are kept apart here. One that is already in the file falls back to the
// default; one entered in a control stops at the nearest end of the range.
class TestPastePage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opacityToPercent_data();
    void opacityToPercent();
    void loadThenSave_data();
    void loadThenSave();
    void controlsHoldTheirBounds_data();
    void controlsHoldTheirBounds();
    void controlsWriteTheirKeys();
    void restoreDefaults();
};

// The result is rounded and then held between 10 and 100: 85.3 becomes 85, 85.5 becomes 86, and 5
// becomes 10. NaN needs its own case, since it compares false with both ends; it counts as fully
// opaque.
void TestPastePage::opacityToPercent_data()
{
    QTest::addColumn<double>("opacity");
    QTest::addColumn<int>("percent");
    QTest::newRow("rounds down") << 0.853 << 85;
    QTest::newRow("half away from zero") << 0.855 << 86;
    QTest::newRow("below the floor") << 0.05 << 10;
    QTest::newRow("above one") << 1.7 << 100;
    QTest::newRow("negative") << -0.5 << 10;
    QTest::newRow("not a number") << std::nan("") << 100;
}

// The conversion is static, so no page or store is needed.
void TestPastePage::opacityToPercent()
{
    QFETCH(double, opacity);
    QFETCH(int, percent);
    QCOMPARE(PastePage::opacityToPercent(opacity), percent);
}

// The "ini" text is a single line that loadThenSave() puts under [Paste]. "shown" is in the
// control's unit and "saved" in the store's, which differ for the opacity: 85 on the slider is
// 0.85 in the store.
void TestPastePage::loadThenSave_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QVariant>("saved");
    // The slider has whole percents, so the third decimal is lost on saving: 0.853 is shown as 85
    // and written as 0.85.
    QTest::newRow("opacity") << QByteArray("default_opacity=0.853") << QByteArray("opacity") << QVariant(85)
                             << QByteArray("Paste/default_opacity") << QVariant(0.85);
    // A stored value outside a control's range is refused by the store:
    // the control shows the default, and saving writes it.
    QTest::newRow("no opacity") << QByteArray("default_opacity=0.0") << QByteArray("opacity") << QVariant(100)
                                << QByteArray("Paste/default_opacity") << QVariant(1.0);
    QTest::newRow("opacity above one") << QByteArray("default_opacity=1.7") << QByteArray("opacity") << QVariant(100)
                                       << QByteArray("Paste/default_opacity") << QVariant(1.0);
    QTest::newRow("zoom step") << QByteArray("zoom_step=1.25") << QByteArray("zoomStep") << QVariant(1.25)
                               << QByteArray("Paste/zoom_step") << QVariant(1.25);
    // 1.005 lies just under the lowest step of 1.01, yet the result is the default 1.1 and not
    // 1.01.
    QTest::newRow("zoom step below") << QByteArray("zoom_step=1.005") << QByteArray("zoomStep") << QVariant(1.1)
                                     << QByteArray("Paste/zoom_step") << QVariant(1.1);
    QTest::newRow("thumbnail above") << QByteArray("thumbnail_size=1000") << QByteArray("thumbnailSize") << QVariant(96)
                                     << QByteArray("Paste/thumbnail_size") << QVariant(96);
    QTest::newRow("groups") << QByteArray("max_groups=9") << QByteArray("maxGroups") << QVariant(9)
                            << QByteArray("Paste/max_groups") << QVariant(9);
    QTest::newRow("groups below") << QByteArray("max_groups=0") << QByteArray("maxGroups") << QVariant(5)
                                  << QByteArray("Paste/max_groups") << QVariant(5);
    QTest::newRow("groups above") << QByteArray("max_groups=12") << QByteArray("maxGroups") << QVariant(5)
                                  << QByteArray("Paste/max_groups") << QVariant(5);
    // Text that is no number is treated like a number out of range.
    QTest::newRow("groups not a number") << QByteArray("max_groups=abc") << QByteArray("maxGroups") << QVariant(5)
                                         << QByteArray("Paste/max_groups") << QVariant(5);
}

// What the user can set: each control holds both ends of its range, so
// the page never writes a value the store would refuse.
void TestPastePage::controlsHoldTheirBounds_data()
{
    // "typed" is in the control's unit. A thumbnail size of 1000 set here stops at 256, while the
    // same 1000 in the file gives the default 96 in loadThenSave_data().
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<double>("typed");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<double>("saved");
    // 5 percent stops at the slider's lowest value of 10, which is stored as 0.1.
    QTest::newRow("opacity below") << QByteArray("opacity") << 5.0 << QByteArray("Paste/default_opacity") << 0.1;
    QTest::newRow("opacity above") << QByteArray("opacity") << 120.0 << QByteArray("Paste/default_opacity") << 1.0;
    QTest::newRow("zoom step below") << QByteArray("zoomStep") << 1.0 << QByteArray("Paste/zoom_step") << 1.01;
    QTest::newRow("zoom step above") << QByteArray("zoomStep") << 3.0 << QByteArray("Paste/zoom_step") << 2.0;
    QTest::newRow("thumbnail below") << QByteArray("thumbnailSize") << 8.0 << QByteArray("Paste/thumbnail_size") << 32.0;
    QTest::newRow("thumbnail above") << QByteArray("thumbnailSize") << 1000.0 << QByteArray("Paste/thumbnail_size") << 256.0;
    QTest::newRow("groups below") << QByteArray("maxGroups") << 0.0 << QByteArray("Paste/max_groups") << 1.0;
    QTest::newRow("groups above") << QByteArray("maxGroups") << 12.0 << QByteArray("Paste/max_groups") << 9.0;
}

// Pushes a control past an end of its range and checks what reaches the store.
void TestPastePage::controlsHoldTheirBounds()
{
    QFETCH(QByteArray, control);
    QFETCH(double, typed);
    QFETCH(QByteArray, key);
    QFETCH(double, saved);
    TempConfig c;
    PastePage page;
    page.load(c.config.get());
    QWidget* w = page.findChild<QWidget*>(QLatin1String(control));
    // The casts tell the three kinds of control apart; the slider and the plain spin box take
    // whole numbers, so the typed value is cut to int.
    if (auto* slider = qobject_cast<QSlider*>(w))
        slider->setValue(int(typed));
    else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w))
        dspin->setValue(typed);
    else
        qobject_cast<QSpinBox*>(w)->setValue(int(typed));
    // In the "opacity above" row the slider already stands at 100, so nothing is written and the
    // value read is the default 1.0.
    QCOMPARE(c.config->value(key.constData()).toDouble(), saved);
    // Asks the store's own rule for the key, so the test fails if the range of the control and
    // that of the store drift apart.
    QVERIFY(Config::check(key.constData())->accepts(c.config->value(key.constData())));
}

// Checks a stored line twice: how the control shows it, and what the store holds once the page has
// saved.
void TestPastePage::loadThenSave()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, control);
    QFETCH(QVariant, shown);
    QFETCH(QByteArray, key);
    QFETCH(QVariant, saved);
    TempConfig c;
    // The line must be in the store before load(), which is where the page takes its values.
    c.writeRaw("[Paste]\n" + ini + "\n");
    PastePage page;
    page.load(c.config.get());
    QWidget* w = page.findChild<QWidget*>(QLatin1String(control));
    if (auto* slider = qobject_cast<QSlider*>(w)) {
        QCOMPARE(slider->value(), shown.toInt());
        // The label beside the slider has to agree with it from the start, not just after the
        // first move.
        QCOMPARE(child<QLabel>(&page, "opacityValue")->text(), QStringLiteral("%1%").arg(shown.toInt()));
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w)) {
        QCOMPARE(dspin->value(), shown.toDouble());
    } else {
        QCOMPARE(qobject_cast<QSpinBox*>(w)->value(), shown.toInt());
    }
    // The border is visible by default, so unticking it is a real change, made on a control that
    // no row looks at.
    child<QCheckBox>(&page, "borderVisible")->setChecked(false); // any change saves the page
    // Compared as doubles, which suits the whole-number keys as well, and also a value that comes
    // back as text.
    QCOMPARE(c.config->value(key.constData()).toDouble(), saved.toDouble());
}

// Sets the controls one after another on a single page, then loads a second page after a restart
// to see that the values last.
void TestPastePage::controlsWriteTheirKeys()
{
    TempConfig c;
    {
        PastePage page;
        page.load(c.config.get());
        // Connected after load(), so the list starts with the first step of the drag.
        QSignalSpy spy(c.config.get(), &Config::changed);
        auto* slider = child<QSlider>(&page, "opacity");
        // A drag: every step updates the label and writes the key.
        for (int v : {99, 80, 61})
            slider->setValue(v);
        QCOMPARE(child<QLabel>(&page, "opacityValue")->text(), QStringLiteral("61%"));
        // Three steps give three writes of the one key. The other controls still hold what was
        // loaded, so they add nothing.
        QCOMPARE(changedKeys(spy), QStringList(3, QStringLiteral("Paste/default_opacity")));
        child<QDoubleSpinBox>(&page, "zoomStep")->setValue(1.25);
        child<QCheckBox>(&page, "rememberPosition")->setChecked(false);
        child<QSpinBox>(&page, "thumbnailSize")->setValue(128);
        child<QCheckBox>(&page, "borderVisible")->setChecked(false);
        child<QSpinBox>(&page, "maxGroups")->setValue(9);
        // mid(3) skips the three writes of the drag. What is left has to be one key per control,
        // in the order in which they were set above.
        QCOMPARE(changedKeys(spy).mid(3), QStringList({"Paste/zoom_step", "Paste/remember_position",
                                                       "Paste/thumbnail_size", "Paste/border_visible",
                                                       "Paste/max_groups"}));
    }
    // The first page is gone by now, since its block has ended, so the values below can come from
    // the saved store alone.
    c.restart();
    PastePage again;
    again.load(c.config.get());
    // 61 went out as 0.61 and has to return as 61, so the two conversions must not lose a percent
    // between them.
    QCOMPARE(child<QSlider>(&again, "opacity")->value(), 61);
    QCOMPARE(child<QDoubleSpinBox>(&again, "zoomStep")->value(), 1.25);
    QVERIFY(!child<QCheckBox>(&again, "rememberPosition")->isChecked());
    QCOMPARE(child<QSpinBox>(&again, "thumbnailSize")->value(), 128);
    QVERIFY(!child<QCheckBox>(&again, "borderVisible")->isChecked());
    QCOMPARE(child<QSpinBox>(&again, "maxGroups")->value(), 9);
}

// The reset has to reach the controls, the percent label and the store.
void TestPastePage::restoreDefaults()
{
    TempConfig c;
    // Each value is within its range and differs from its default, so none is refused on loading
    // and none is right before the button is pressed.
    c.writeRaw("[Paste]\ndefault_opacity=0.5\nzoom_step=1.5\nremember_position=false\nthumbnail_size=40\n"
               "border_visible=false\nmax_groups=2\n");
    PastePage page;
    page.load(c.config.get());
    child<QPushButton>(&page, "restoreDefaults")->click();
    // A control left on its old value would write that value again at the next change on the page.
    QCOMPARE(child<QSlider>(&page, "opacity")->value(), 100);
    QCOMPARE(child<QLabel>(&page, "opacityValue")->text(), QStringLiteral("100%"));
    QCOMPARE(child<QDoubleSpinBox>(&page, "zoomStep")->value(), 1.1);
    // From here on the store is read, to show that the reset was saved and not just displayed.
    QCOMPARE(c.config->get<double>("Paste/default_opacity"), 1.0);
    QCOMPARE(c.config->get<double>("Paste/zoom_step"), 1.1);
    QCOMPARE(c.config->get<bool>("Paste/remember_position"), true);
    QCOMPARE(c.config->get<int>("Paste/thumbnail_size"), 96);
    QCOMPARE(c.config->get<bool>("Paste/border_visible"), true);
    QCOMPARE(c.config->get<int>("Paste/max_groups"), 5);
}

QTEST_MAIN(TestPastePage)
#include "test_paste_page.moc"
