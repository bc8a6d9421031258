#include "paste/PasterShadow.h"

#include <QEvent>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace kv;

namespace {

// Counts the geometry and paint events a widget receives.
class EventCounter : public QObject {
public:
    int moves = 0, resizes = 0, paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        moves += e->type() == QEvent::Move;
        resizes += e->type() == QEvent::Resize;
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

ScreenInfo screen(const char* name, QRect physical, bool primary = false)
{
    return ScreenInfo{QString::fromLatin1(name), physical, physical, 1.0, primary};
}

QImage renderShadow(double intensity)
{
    PasterShadow shadow;
    shadow.setTarget(QRect(100, 100, 100, 60));
    shadow.setIntensity(intensity);
    QImage image(shadow.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    shadow.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// The glow window and the screen lookups of the pinned images.
class PasterShadowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void targetGrowsByMarginOnce()
    {
        PasterShadow shadow;
        shadow.setTarget(QRect(10, 20, 100, 50));
        QCOMPARE(shadow.geometry(), QRect(4, 14, 112, 62));
        shadow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shadow));
        EventCounter counter;
        shadow.installEventFilter(&counter);
        shadow.setTarget(QRect(10, 20, 100, 50));
        QCoreApplication::processEvents();
        QCOMPARE(counter.moves + counter.resizes, 0);
        QCOMPARE(shadow.geometry(), QRect(4, 14, 112, 62));
    }

    void intensityIsClamped_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("stored");
        QTest::newRow("above one") << 2.0 << 1.0;
        QTest::newRow("negative") << -1.0 << 0.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        QTest::newRow("half") << 0.5 << 0.5;
    }

    void intensityIsClamped()
    {
        QFETCH(double, level);
        QFETCH(double, stored);
        PasterShadow shadow;
        shadow.setIntensity(0.25);
        shadow.setIntensity(level);
        QCOMPARE(shadow.intensity(), stored);
    }

    void sameIntensityDoesNotRepaint()
    {
        PasterShadow shadow;
        shadow.setTarget(QRect(50, 50, 80, 40));
        shadow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shadow));
        shadow.setIntensity(0.5);
        EventCounter counter;
        shadow.installEventFilter(&counter);
        QTRY_COMPARE_WITH_TIMEOUT(counter.paints, 1, 2000);
        counter.paints = 0;
        shadow.setIntensity(0.5);
        QTest::qWait(50); // nothing to wait for: an absent event
        QCOMPARE(counter.paints, 0);
    }

    void ringPixels_data()
    {
        QTest::addColumn<double>("intensity");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("innerAlpha");
        QTest::addColumn<int>("outerAlpha");
        QTest::newRow("rest") << 0.0 << QColor(30, 144, 255) << 128 << 4;
        QTest::newRow("flash") << 1.0 << QColor(120, 188, 255) << 255 << 7;
    }

    void ringPixels()
    {
        QFETCH(double, intensity);
        QFETCH(QColor, colour);
        QFETCH(int, innerAlpha);
        QFETCH(int, outerAlpha);
        const QImage image = renderShadow(intensity);
        // Ring 1 lies just outside the frame (x = 6..105 is the frame's
        // top edge at y = 6); ring 6 five pixels further out.
        const QColor ring1 = image.pixelColor(56, 5);
        QVERIFY2(qAbs(ring1.alpha() - innerAlpha) <= 3, qPrintable(QString::number(ring1.alpha())));
        // Un-premultiplying a half-transparent pixel may move a channel by one.
        QVERIFY(qAbs(ring1.red() - colour.red()) <= 1 && qAbs(ring1.green() - colour.green()) <= 1
                && ring1.blue() == colour.blue());
        QVERIFY(qAbs(image.pixelColor(56, 0).alpha() - outerAlpha) <= 2);
        QCOMPARE(image.pixelColor(56, 30).alpha(), 0); // inside the frame
    }

    void screenForPoint_data()
    {
        QTest::addColumn<QList<ScreenInfo>>("screens");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("expected");
        const ScreenInfo a = screen("A", QRect(0, 0, 1920, 1080), true);
        const ScreenInfo b = screen("B", QRect(1920, 0, 2560, 1440));
        const ScreenInfo c = screen("C", QRect(-1280, 0, 1280, 1024));
        QTest::newRow("in B") << QList<ScreenInfo>{a, b} << QPoint(2000, 10) << "B";
        QTest::newRow("outside, primary") << QList<ScreenInfo>{b, a} << QPoint(99999, 99999) << "A";
        QTest::newRow("outside, no primary") << QList<ScreenInfo>{c, b} << QPoint(99999, 99999) << "C";
        QTest::newRow("empty") << QList<ScreenInfo>{} << QPoint(0, 0) << "";
    }

    void screenForPoint()
    {
        QFETCH(QList<ScreenInfo>, screens);
        QFETCH(QPoint, point);
        QFETCH(QString, expected);
        const auto found = pasterScreenAt(screens, point);
        QCOMPARE(found ? found->name : QString(), expected);
    }

    void screensKeepNativeTopLeft()
    {
        // Under QT_SCALE_FACTOR the screen is scaled but its top-left is
        // where X has it; the size is the logical size times the ratio.
        const QList<ScreenInfo> screens = pasterScreens();
        QVERIFY(!screens.isEmpty());
        for (const ScreenInfo& s : screens) {
            QCOMPARE(s.physical.topLeft(), s.geometry.topLeft());
            QCOMPARE(s.physical.width(), int(std::lround(s.geometry.width() * s.devicePixelRatio)));
        }
    }
};

QTEST_MAIN(PasterShadowTest)
#include "test_shadow.moc"
