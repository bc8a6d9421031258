// What the overlay paints, read back pixel by pixel: the frozen desktop one
// device pixel per physical pixel at any ratio, the dim mask, the border
// outside the selection, the handles and the hover highlight.
#include "OverlayFixture.h"
#include "platform/XConnection.h"
#include "snip/OverlayPainter.h"

#include <QPainter>

using namespace kv;
using namespace kv::snip;
using kv::test::OverlayFixture;
using kv::test::patternPicture;

namespace {

const QColor kBorder(30, 144, 255);

// One screen of the given physical size at ratio r, painted into an image
// of its device pixels.
struct Canvas {
    Canvas(QSize physical, double r)
        : screens{{QStringLiteral("s"), QRect(QPoint(0, 0), (QSizeF(physical) / r).toSize()),
                   QRect(QPoint(0, 0), physical), r, true}}
        , mapping(screens, QPoint(0, 0), QRect(QPoint(0, 0), physical), r)
        , desktop(patternPicture(physical))
        , ratio(r)
    {
        dimmed = desktop.copy();
        QPainter(&dimmed).fillRect(dimmed.rect(), QColor(0, 0, 0, 110));
    }

    QImage paint(const QRect& selection, const QRect& hover = {}, bool quickDrag = false) const
    {
        QImage out(desktop.size(), QImage::Format_RGB32);
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::magenta);
        QPainter painter(&out);
        paintOverlay(painter, picture(selection, hover, quickDrag));
        return out;
    }

    OverlayPicture picture(const QRect& selection, const QRect& hover = {}, bool quickDrag = false) const
    {
        OverlayPicture picture;
        picture.image = &desktop;
        picture.mapping = &mapping;
        picture.size = screens.first().geometry.size();
        picture.ratio = ratio;
        picture.selection = selection;
        picture.hover = hover;
        picture.hovering = !hover.isNull();
        picture.border = kBorder;
        picture.quickDrag = quickDrag;
        return picture;
    }

    QList<ScreenInfo> screens;
    OverlayMapping mapping;
    QImage desktop;
    QImage dimmed;
    double ratio;
};

QString at(QPoint p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

QString firstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return at({x, y});
    return {};
}

// What the root window shows in r, read back from the X server.
QImage rootPixels(const QRect& r)
{
    xcb_connection_t* c = win::x::connection();
    auto reply = win::x::reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, win::x::rootWindow(c), qint16(r.x()), qint16(r.y()),
                      quint16(r.width()), quint16(r.height()), ~0u),
        nullptr));
    if (!reply)
        return {};
    const QImage view(xcb_get_image_data(reply.get()), r.width(), r.height(), r.width() * 4, QImage::Format_RGB32);
    return view.copy();
}

} // namespace

class OverlayPaintTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Exactly the selected device pixels are clear; the border lies all
    // outside them; beyond it everything is dimmed; handles scale.
    void selectionAtRatio_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("border");
        QTest::addColumn<int>("handleRadius");
        QTest::addColumn<bool>("solidRing"); // the white pen covers a whole pixel
        QTest::newRow("1") << 1.0 << 2 << 6 << false;
        QTest::newRow("2") << 2.0 << 4 << 12 << true;
    }
    void selectionAtRatio()
    {
        QFETCH(double, ratio);
        QFETCH(int, border);
        QFETCH(int, handleRadius);
        QFETCH(bool, solidRing);
        const Canvas canvas(QSize(800, 600), ratio);
        const QRect selection(200, 200, 100, 100);
        const QImage out = canvas.paint(selection);

        const int reach = handleRadius + 4;
        const QRect handleFree = selection.adjusted(reach, reach, -reach, -reach);
        for (int y = handleFree.top(); y <= handleFree.bottom(); ++y)
            for (int x = handleFree.left(); x <= handleFree.right(); ++x)
                QVERIFY2(out.pixel(x, y) == canvas.desktop.pixel(x, y), qPrintable(at({x, y})));
        // A quarter of the way down the left edge: border, then the mask.
        const int y = selection.top() + selection.height() / 4;
        for (int x = selection.left() - border; x < selection.left(); ++x)
            QVERIFY2(QColor(out.pixel(x, y)) == kBorder, qPrintable(at({x, y})));
        QCOMPARE(out.pixel(selection.left(), y), canvas.desktop.pixel(selection.left(), y));
        for (int x = 0; x < selection.left() - border; ++x)
            QVERIFY2(out.pixel(x, y) == canvas.dimmed.pixel(x, y), qPrintable(at({x, y})));
        // The top-left handle: filled centre, white ring at the radius, nothing past it.
        const QPoint c = selection.topLeft();
        QCOMPARE(QColor(out.pixel(c)), kBorder);
        if (solidRing)
            QCOMPARE(QColor(out.pixel(c + QPoint(handleRadius, 0))), QColor(Qt::white));
        const QPoint beyond = c + QPoint(handleRadius + 3, handleRadius + 3);
        QCOMPARE(out.pixel(beyond), canvas.desktop.pixel(beyond));
    }

    // At 1.5 no pixel is resampled: with nothing selected every device
    // pixel away from the screen outline is exactly the dimmed desktop.
    void backgroundIsPixelExactAtOnePointFive()
    {
        const Canvas canvas(QSize(600, 450), 1.5);
        const QImage out = canvas.paint({});
        for (int y = 3; y < out.height() - 3; ++y)
            for (int x = 3; x < out.width() - 3; ++x)
                if (out.pixel(x, y) != canvas.dimmed.pixel(x, y))
                    QFAIL(qPrintable(at({x, y})));
        // Each screen is outlined over the mask.
        QCOMPARE(QColor(out.pixel(0, 200)), kBorder);
    }

    void hoveredWindowIsTintedOutlinedAndDimmed()
    {
        const Canvas canvas(QSize(400, 300), 1.0);
        const QRect hover(50, 60, 100, 80);
        const QImage out = canvas.paint({}, hover);
        QImage expected = canvas.desktop.copy();
        {
            QPainter p(&expected);
            QColor tint = kBorder;
            tint.setAlpha(40);
            p.fillRect(hover, tint);
            p.fillRect(expected.rect(), QColor(0, 0, 0, 110));
        }
        const QPoint inside(100, 100);
        QCOMPARE(out.pixel(inside), expected.pixel(inside));
        QVERIFY(out.pixel(inside) != canvas.dimmed.pixel(inside));
        const QPoint outside(200, 200);
        QCOMPARE(out.pixel(outside), canvas.dimmed.pixel(outside));
        // The outline is dimmed with the rest, so it is the border colour dimmed.
        QVERIFY(out.pixel(hover.left(), 100) != expected.pixel(hover.left(), 100));
    }

    void quickDragPaintsNoMaskAndNoHandles()
    {
        const Canvas canvas(QSize(400, 300), 1.0);
        const QRect selection(100, 100, 50, 50);
        const QImage out = canvas.paint(selection, {}, true);
        QCOMPARE(out.pixel(20, 20), canvas.desktop.pixel(20, 20));
        QCOMPARE(out.pixel(selection.topLeft()), canvas.desktop.pixel(selection.topLeft()));
        QCOMPARE(QColor(out.pixel(selection.left() - 1, 120)), kBorder);
    }

    void borderColourSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("red") << QStringLiteral("#FF0000") << QColor(255, 0, 0);
        QTest::newRow("empty") << QString() << kBorder;
        QTest::newRow("nonsense") << QStringLiteral("nonsense") << kBorder;
    }
    void borderColourSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QColor, colour);
        OverlayFixture f({{QStringLiteral("Snip/border_color"), setting}});
        QCOMPARE(f.window->borderColor(), colour);
    }

    // The first frame is painted in bands on several threads before the
    // window is mapped; the widget's own paint then lands on it and must
    // change no pixel, at any ratio, across band edges, with antialiased
    // handles cut by them.
    void bandsPaintWhatTheWidgetPaints_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QRect>("hover");
        QTest::newRow("idle at 1") << 1.0 << QRect() << QRect();
        QTest::newRow("hover at 1") << 1.0 << QRect() << QRect(50, 60, 300, 200);
        QTest::newRow("selection at 1") << 1.0 << QRect(100, 63, 400, 250) << QRect();
        QTest::newRow("idle at 1.5") << 1.5 << QRect() << QRect();
        QTest::newRow("selection at 1.5") << 1.5 << QRect(101, 61, 333, 301) << QRect();
        QTest::newRow("selection at 1.25") << 1.25 << QRect(7, 127, 250, 130) << QRect();
        QTest::newRow("selection at 2") << 2.0 << QRect(64, 62, 200, 260) << QRect();
    }
    void bandsPaintWhatTheWidgetPaints()
    {
        QFETCH(double, ratio);
        QFETCH(QRect, selection);
        QFETCH(QRect, hover);
        const Canvas canvas(QSize(800, 600), ratio);
        QImage bands(canvas.desktop.size(), QImage::Format_RGB32);
        bands.fill(Qt::magenta);
        paintOverlayInBands(bands, canvas.picture(selection, hover));
        const QImage whole = canvas.paint(selection, hover);
        const QString difference = firstDifference(bands, whole);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The window carries its first frame as its X background: wherever the
    // server repaints the background, the idle picture (the desktop dimmed,
    // the screen outlined) appears, also inside a selection that the
    // widget has since painted clear.
    void windowBackgroundIsTheFirstFrame()
    {
        OverlayFixture f;
        QVERIFY(f.show());
        const QRect selection(300, 200, 150, 120);
        f.select(selection);
        const QPoint inside = selection.center();
        QTRY_COMPARE(rootPixels(QRect(inside, QSize(1, 1))).pixel(0, 0), f.capture.image.pixel(inside));

        xcb_connection_t* c = win::x::connection();
        // Ordered before the read below on the same connection.
        xcb_clear_area(c, 0, xcb_window_t(f.window->winId()), 0, 0, 0, 0);
        const QRect area = f.window->geometry();
        const QImage shown = rootPixels(area);
        QImage dimmed = f.capture.image.copy();
        QPainter(&dimmed).fillRect(dimmed.rect(), QColor(0, 0, 0, 110));
        const QRect inner = QRect(QPoint(0, 0), area.size()).adjusted(1, 1, -1, -1);
        for (int y = inner.top(); y <= inner.bottom(); ++y)
            for (int x = inner.left(); x <= inner.right(); ++x)
                if (shown.pixel(x, y) != dimmed.pixel(x, y))
                    QFAIL(qPrintable(at({x, y})));
        for (const QPoint& edge : {QPoint(0, 0), QPoint(0, 500), QPoint(area.width() - 1, 300)})
            QCOMPARE(QColor(shown.pixel(edge)), kBorder);
    }

    // The widget itself, on the screen: a selection and its surroundings.
    void overlayOnScreen()
    {
        OverlayFixture f;
        QVERIFY(f.show());
        const QRect selection(300, 200, 150, 120);
        f.select(selection);
        const QImage shot = f.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint inside(selection.center());
        QCOMPARE(shot.pixel(inside), f.capture.image.pixel(inside));
        QCOMPARE(QColor(shot.pixel(selection.left() - 1, selection.top() + 30)), kBorder);
        QVERIFY(shot.pixel(50, 50) != f.capture.image.pixel(50, 50));
    }
};

QTEST_MAIN(OverlayPaintTest)
#include "test_overlay_paint.moc"
