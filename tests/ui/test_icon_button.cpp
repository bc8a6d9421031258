// Icon button: which look wins for each state, the focus ring, the theme
// switch and a missing icon. Pixels are read from the parent's grab over a
// known backdrop; runs at scale factors 1 and 1.5.
#include "TestSupport.h"
#include "ui/IconButton.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QtTest>

using kv::ui::IconButton;

namespace {

const QColor kGround(128, 128, 128);

class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kGround); }
};

QColor over(QColor top, int alpha)
{
    const auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha)) / 255; };
    return QColor(mix(top.red(), kGround.red()), mix(top.green(), kGround.green()), mix(top.blue(), kGround.blue()));
}

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

struct Scene {
    Backdrop parent;
    IconButton* button;
    IconButton* other; // takes the focus away from `button`

    explicit Scene(const QString& icon = "rect")
    {
        parent.setWindowFlag(Qt::FramelessWindowHint);
        parent.setGeometry(100, 100, 120, 60);
        button = new IconButton(icon, "Tip", &parent);
        button->move(10, 10);
        other = new IconButton("pen", "Other", &parent);
        other->move(70, 10);
        parent.show();
        parent.activateWindow();
    }

    // Colour at a logical point of the button, as the screen would show it.
    QColor at(QPointF p)
    {
        const QImage img = parent.grab().toImage();
        return img.pixelColor(((p + QPointF(button->pos())) * parent.devicePixelRatio()).toPoint());
    }
};

} // namespace

class IconButtonTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void construction();
    void looks_data();
    void looks();
    void disabledIconIsDrawnDisabled();
    void themeSwitchRecolours();
    void missingIconWarnsOnce();
};

void IconButtonTest::init()
{
    kv::theme::setCurrent(kv::theme::Mode::Dark);
    qApp->setStyleSheet(QString());
    QCursor::setPos(0, 0);
}

void IconButtonTest::construction()
{
    IconButton b("pin", "Pin");
    QCOMPARE(b.iconName(), QString("pin"));
    QCOMPARE(b.toolTip(), QString("Pin"));
    QCOMPARE(b.accessibleName(), QString("Pin"));
    QCOMPARE(b.size(), QSize(30, 30));
    QCOMPARE(b.iconSize(), QSize(20, 20));
    QCOMPARE(b.focusPolicy(), Qt::TabFocus);
    QVERIFY(b.autoRaise());
    QVERIFY(b.testAttribute(Qt::WA_Hover));
    QVERIFY(!b.icon().isNull());
}

void IconButtonTest::looks_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QColor>("fill"); // invalid: the backdrop shows through
    const QColor accent = kv::theme::accent();
    const QColor icon = kv::theme::iconColor();
    QTest::newRow("plain") << false << false << false << true << false << QColor();
    QTest::newRow("hovered") << false << true << false << true << false << over(icon, 45);
    QTest::newRow("checked") << true << false << false << true << false << over(accent, 170);
    QTest::newRow("checked beats hover") << true << true << false << true << false << over(accent, 170);
    QTest::newRow("pressed") << false << true << true << true << false << over(accent, 210);
    QTest::newRow("pressed beats checked") << true << true << true << true << false << over(accent, 210);
    QTest::newRow("disabled under the mouse") << false << true << false << false << false << QColor();
    QTest::newRow("focused only") << false << false << false << true << true << QColor();
}

void IconButtonTest::looks()
{
    QFETCH(bool, checked);
    QFETCH(bool, hovered);
    QFETCH(bool, down);
    QFETCH(bool, enabled);
    QFETCH(bool, focused);
    QFETCH(QColor, fill);

    Scene s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.parent));
    s.button->setCheckable(true);
    s.button->setChecked(checked);
    s.button->setEnabled(enabled);
    if (hovered) {
        // A real pointer, so Qt's own enter and under-mouse state apply.
        QCursor::setPos(s.button->mapToGlobal(QPoint(15, 15)));
        QTRY_VERIFY(s.button->underMouse());
    }
    // The window hands its focus to the first button on activation: place
    // it where the row wants it.
    QVERIFY(QTest::qWaitForWindowActive(&s.parent));
    IconButton* focus = focused ? s.button : s.other;
    focus->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(focus->hasFocus());
    s.button->setDown(down); // after the focus moves, which releases a press

    // Inside the rounded fill, outside the glyph.
    const QColor inside = s.at(QPointF(3, 15));
    QVERIFY2(near(inside, fill.isValid() ? fill : kGround), qPrintable(inside.name()));
    // The one-pixel margin outside the fill shows the ring when focused.
    const QColor edge = s.at(QPointF(0.3, 15));
    const QColor ring = over(kv::theme::accent(), 200);
    QVERIFY2(near(edge, focused ? ring : kGround), qPrintable(edge.name()));
}

void IconButtonTest::disabledIconIsDrawnDisabled()
{
    Scene s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.parent));
    // The brightest glyph pixel: the icon colour when enabled, a faded one
    // (closer to the backdrop) when disabled.
    const auto brightest = [&s] {
        const QImage img = s.parent.grab().toImage();
        const double r = s.parent.devicePixelRatio();
        const QRect area(((QPointF(s.button->pos()) + QPointF(5, 5)) * r).toPoint(), QSize(20 * r, 20 * r));
        int best = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, qGray(img.pixel(x, y)));
        return best;
    };
    QCOMPARE(brightest(), 238);
    s.button->setEnabled(false);
    const int faded = brightest();
    QVERIFY2(faded > kGround.red() && faded < 200, qPrintable(QString::number(faded)));
}

void IconButtonTest::themeSwitchRecolours()
{
    Scene s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.parent));
    const auto glyphHas = [&s](const QColor& c) {
        const QImage img = s.parent.grab().toImage();
        const double r = s.parent.devicePixelRatio();
        const QRect area(((QPointF(s.button->pos()) + QPointF(5, 5)) * r).toPoint(), QSize(20 * r, 20 * r));
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (img.pixelColor(x, y) == c)
                    return true;
        return false;
    };
    QVERIFY(glyphHas(QColor(238, 238, 238)));

    kv::theme::setCurrent(kv::theme::Mode::Light);
    qApp->setStyleSheet(kv::theme::qssFor(kv::theme::Mode::Light));
    QVERIFY(glyphHas(QColor(32, 32, 32)));
    QVERIFY(!glyphHas(QColor(238, 238, 238)));

    QCursor::setPos(s.button->mapToGlobal(QPoint(15, 15)));
    QTRY_VERIFY(s.button->underMouse());
    QVERIFY(near(s.at(QPointF(3, 15)), over(QColor(32, 32, 32), 45)));
}

void IconButtonTest::missingIconWarnsOnce()
{
    kv::test::MessageCapture capture;
    IconButton a("no-such-icon", "A");
    IconButton b("no-such-icon", "B");
    QVERIFY(a.icon().isNull());
    QCOMPARE(capture.lines().filter("missing icon resource: :/icons/no-such-icon.svg").size(), 1);
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a)); // paints without an icon
}

QTEST_MAIN(IconButtonTest)
#include "test_icon_button.moc"
