// The colour and width pickers draw their swatches and dots for the screen
// they are on: a window that opens on, or moves to, a screen of another
// device pixel ratio gets icons at that screen's pixels. Runs on the X.Org
// dummy server with a monitor at 1.5 and one at 1 (see CMakeLists.txt).
#include "TestSupport.h"
#include "ui/ColorPicker.h"
#include "ui/WidthPicker.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

using kv::ui::ColorPicker;
using kv::ui::WidthPicker;

namespace {

QScreen* screenWithRatio(double ratio)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->devicePixelRatio() == ratio)
            return s;
    return nullptr;
}

// The device-pixel side of every preset and swatch icon of the window.
QList<int> iconSides(const QWidget& window)
{
    QList<int> sides;
    for (const auto* b : window.findChildren<QToolButton*>()) {
        if (b->isCheckable())
            sides << b->icon().availableSizes().value(0).width();
    }
    return sides;
}

} // namespace

class PickersMixedRatioTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void iconsFollowTheScreen_data();
    void iconsFollowTheScreen();

private:
    QScreen* ratio15_ = nullptr;
    QScreen* ratio1_ = nullptr;
};

void PickersMixedRatioTest::initTestCase()
{
    ratio15_ = screenWithRatio(1.5);
    ratio1_ = screenWithRatio(1.0);
    QVERIFY2(ratio15_ && ratio1_, "needs a monitor at 1.5 and one at 1");
}

void PickersMixedRatioTest::iconsFollowTheScreen_data()
{
    QTest::addColumn<bool>("startOnScaled");
    QTest::newRow("opens on 1, moves to 1.5") << false;
    QTest::newRow("opens on 1.5, moves to 1") << true;
}

void PickersMixedRatioTest::iconsFollowTheScreen()
{
    QFETCH(bool, startOnScaled);
    QScreen* first = startOnScaled ? ratio15_ : ratio1_;
    QScreen* second = startOnScaled ? ratio1_ : ratio15_;
    // Swatches are 14 logical pixels, dots 18: 3 dots, then 12 swatches.
    const auto expected = [](double r) {
        const int dot = qRound(18 * r), swatch = qRound(14 * r);
        return QList<int>(3, dot) + QList<int>(12, swatch);
    };

    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    auto* row = new QHBoxLayout(&window);
    row->addWidget(new WidthPicker);
    row->addWidget(new ColorPicker);
    window.move(first->geometry().topLeft() + QPoint(50, 50));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.screen(), first);
    QCOMPARE(iconSides(window), expected(first->devicePixelRatio()));

    window.move(second->geometry().topLeft() + QPoint(50, 50));
    QTRY_COMPARE(window.screen(), second);
    QCOMPARE(iconSides(window), expected(second->devicePixelRatio()));
}

QTEST_MAIN(PickersMixedRatioTest)
#include "test_pickers_mixed_ratio.moc"
