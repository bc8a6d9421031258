// Width picker: one script of steps, each with the state and the signals
// it must leave behind.
#include "TestSupport.h"
#include "ui/Theme.h"
#include "ui/WidthPicker.h"

#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

using kv::ui::WidthPicker;

namespace {

// Takes direct children only, in child order. The tests index this list and rely on 0, 1 and 2
// being Thin, Medium and Thick.
QList<QToolButton*> presets(const WidthPicker& p)
{
    return p.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList checkedPresets(const WidthPicker& p)
{
    QStringList out;
    for (QToolButton* b : presets(p))
        if (b->isChecked())
            out << b->toolTip();
    return out;
}

// Empties the spy after reading it, so each step sees only the signals it caused itself.
QList<int> emitted(QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).toInt();
    spy.clear();
    return out;
}

} // namespace

class WidthPickerTest : public QObject {
    Q_OBJECT
private slots:
    void script();
    void dotsFollowWidthAndTheme();
};

void WidthPickerTest::script()
{
    WidthPicker p;
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    // Connected after construction, so signals sent while the picker is built are not recorded.
    QSignalSpy spy(&p, &WidthPicker::widthChanged);
    auto* slider = p.findChild<QSlider*>();
    QVERIFY(slider);

    // All steps act on one picker and start from the state the previous one left, so they cannot
    // be reordered freely.
    struct Step {
        const char* what;
        std::function<void()> act;
        int width;
        QStringList checked;
        QList<int> emits;
    };
    // Presets are bounded by the range too. Thin, Medium and Thick are 2, 4 and 8; the reversed
    // range acts as 5 to 10, so the first two both become 5 and are checked together, while 8
    // stays. That step first sets 3, because 8 already lies inside the range and would not move.
    const std::vector<Step> steps = {
        {"construct", [] {}, 3, {}, {}},
        {"set 4", [&] { p.setWidth(4); }, 4, {"Medium"}, {4}},
        {"set 4 again", [&] { p.setWidth(4); }, 4, {"Medium"}, {}},
        {"set 50 bounds to 30", [&] { p.setWidth(50); }, 30, {}, {30}},
        {"set 0 bounds to 1", [&] { p.setWidth(0); }, 1, {}, {1}},
        {"slider to 12 emits once", [&] { slider->setValue(12); }, 12, {}, {12}},
        {"click Thick", [&] { QTest::mouseClick(presets(p)[2], Qt::LeftButton); }, 8, {"Thick"}, {8}},
        {"click checked Thick", [&] { QTest::mouseClick(presets(p)[2], Qt::LeftButton); }, 8, {"Thick"}, {}},
        {"reversed range 10..5 from 8", [&] { p.setWidth(3); spy.clear(); p.setRange(10, 5); }, 5,
         {"Thin", "Medium"}, {5}},
        {"range 0..0", [&] { p.setRange(0, 0); }, 1, {"Thin", "Medium", "Thick"}, {1}},
        {"range 1..30 keeps 1", [&] { p.setRange(1, 30); }, 1, {}, {}},
    };
    for (const Step& s : steps) {
        s.act();
        QVERIFY2(p.width() == s.width, s.what);
        QVERIFY2(slider->value() == s.width, s.what);
        QVERIFY2(checkedPresets(p) == s.checked, qPrintable(QString("%1: %2").arg(s.what, checkedPresets(p).join(','))));
        QVERIFY2(emitted(spy) == s.emits, s.what);
    }
    QCOMPARE(slider->minimum(), 1);
    QCOMPARE(slider->maximum(), 30);
}

void WidthPickerTest::dotsFollowWidthAndTheme()
{
    kv::theme::setCurrent(kv::theme::Mode::Dark);
    WidthPicker p;
    const double r = p.devicePixelRatioF();
    // Rounds to the nearest pixel: a ratio of 1.5 gives 27.
    const int px = int(18 * r + 0.5);
    for (QToolButton* b : presets(p))
        QCOMPARE(b->icon().availableSizes(), QList<QSize>{QSize(px, px)});
    // Samples the middle of the dot, fetching the icon anew each time so that a redraw is seen.
    const auto centre = [&](int i) {
        const QImage img = presets(p)[i]->icon().pixmap(QSize(18, 18), r).toImage();
        return img.pixelColor(QPointF(9 * r, 9 * r).toPoint());
    };
    // The picker starts at 3, which matches no preset, so the dot has the plain icon colour; width
    // 2 then checks Thin and turns it to the accent.
    QCOMPARE(centre(0), kv::theme::iconColor());
    p.setWidth(2);
    QCOMPARE(centre(0), kv::theme::accent());
    // A new style sheet (the theme switch) redraws the dots in the new
    // icon colour.
    kv::theme::setCurrent(kv::theme::Mode::Light);
    // Dot 1 is sampled next because dot 0 is checked, and the accent is the same in both themes.
    p.setStyleSheet("QWidget {}");
    QCOMPARE(centre(1), QColor(32, 32, 32));
    kv::theme::setCurrent(kv::theme::Mode::Dark);
}

QTEST_MAIN(WidthPickerTest)
#include "test_width_picker.moc"
