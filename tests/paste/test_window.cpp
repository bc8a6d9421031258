/*
 * Builds pinned-image windows from a picture and a PasterState, drives them through their public
 * operations, and compares the widget's geometry, state() and the stateChanged reports with what
 * is expected. Reports are held back for a while, so a test that counts them either waits or calls
 * flushSave() first. The slots share no members and can run alone; one with a _data() partner runs
 * once per row. paintableFormat() and the flash test need windows that really reach a screen, and
 * the flash test also needs a display without a compositor.
 */
#include "paste/PasterShadow.h"
#include "paste/PasterWindow.h"

#include "PasteFixtures.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

using namespace kv;
using namespace kv::test;

namespace {

PasterState at(QPoint pos, double scale = 1.0)
{
    PasterState s;
    s.pos = pos;
    s.scale = scale;
    return s;
}

// Paints the widget into a pixmap, whether or not it is on screen. Both sides of a comparison go
// through ARGB32, since QImage counts pictures of different formats as unequal even when their
// colours match.
QImage grabbed(PasterWindow& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage seeThroughPicture()
{
    QImage image = filled(20, 10, Qt::green);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    return image;
}

} // namespace

// One pinned-image window: geometry from its state, the view operations,
// what it paints against what it hands out, and its throttled reports.
class PasterWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // quadrantPicture() measures 200 x 100 here. Its sides are scaled and, for 90 or 270 degrees,
    // swapped: 1.5 gives 300 x 150, which 270 degrees makes 150 x 300. A stored scale outside 0.05
    // to 20 is clamped when the window is built, so 0.001 yields 200 * 0.05 = 10 by 100 * 0.05 =
    // 5.
    void displaySizeFollowsScaleAndRotation_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("size");
        QTest::newRow("plain") << 1.0 << 0 << QSize(200, 100);
        QTest::newRow("quarter turn") << 1.0 << 90 << QSize(100, 200);
        QTest::newRow("half turn") << 1.0 << 180 << QSize(200, 100);
        QTest::newRow("zoomed, turned") << 1.5 << 270 << QSize(150, 300);
        QTest::newRow("tiny stays visible") << 0.001 << 0 << QSize(10, 5); // clamped to 0.05
        QTest::newRow("stored huge") << 1e9 << 0 << QSize(4000, 2000);   // clamped to 20
    }

    void displaySizeFollowsScaleAndRotation()
    {
        QFETCH(double, scale);
        QFETCH(int, rotation);
        QFETCH(QSize, size);
        PasterState s = at(QPoint(10, 10), scale);
        s.rotation = rotation;
        PasterWindow w(QStringLiteral("AAAAAA"), quadrantPicture(), s);
        QCOMPARE(w.displaySize(), size);
        QCOMPARE(w.size(), size);
    }

    void zoomClampsAndKeepsAnchor()
    {
        PasterWindow w(QStringLiteral("AAAAAA"), quadrantPicture(), at(QPoint(100, 100)));
        w.zoomTo(40, w.geometry().topLeft());
        QCOMPARE(w.state().scale, 20.0);
        // NaN compares false with every number, so a plain clamp could let it through into the
        // geometry; it has to end at the lower limit.
        w.zoomTo(std::numeric_limits<double>::quiet_NaN(), w.geometry().topLeft());
        QCOMPARE(w.state().scale, 0.05);
        QCOMPARE(w.geometry().topLeft(), QPoint(100, 100)); // anchored at the top-left

        w.resetZoom();
        const QPoint centre = w.geometry().center();
        w.zoomTo(2.0, centre);
        // The centre of an even-sized QRect is rounded to a whole pixel, so a small difference is
        // allowed.
        QVERIFY((w.geometry().center() - centre).manhattanLength() <= 2);
        QCOMPARE(w.size(), QSize(400, 200));

        // At the limit a further step in changes and reports nothing.
        w.zoomTo(20, centre);
        QSignalSpy reports(&w, &PasterWindow::stateChanged);
        // The zoom to 20 may still be waiting in the throttle. Once it is flushed and cleared, a
        // report counted below can only come from the step to 25, which clamps to the present 20.
        w.flushSave();
        reports.clear();
        const QRect before = w.geometry();
        w.zoomTo(25, centre);
        w.flushSave();
        QCOMPARE(reports.count(), 0);
        QCOMPARE(w.geometry(), before);
    }

    // Rotation wraps at a full turn: 270 goes on to 0, and -90 from 0 gives 270. The start
    // rectangle has to come back exactly, not just closely, because an error of one pixel per
    // round would grow to ten over the 40 turns below.
    void fourQuarterTurnsComeBack()
    {
        PasterWindow w(QStringLiteral("AAAAAA"), quadrantPicture(), at(QPoint(300, 300)));
        const QRect start = w.geometry();
        w.rotateBy(90);
        QCOMPARE(w.size(), QSize(100, 200));
        QVERIFY((w.geometry().center() - start.center()).manhattanLength() <= 2);
        w.rotateBy(90);
        w.rotateBy(90);
        w.rotateBy(90);
        QCOMPARE(w.state().rotation, 0);
        QCOMPARE(w.geometry(), start);
        for (int i = 0; i < 40; ++i) // no drift, however often it turns
            w.rotateBy(90);
        QCOMPARE(w.geometry(), start);
        w.rotateBy(-90);
        QCOMPARE(w.state().rotation, 270);
    }

    // At scale 1 the window shows exactly the pixels it hands out, for
    // every turn and mirror: one transform serves both.
    void showsWhatItHandsOut_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("flipH");
        QTest::addColumn<bool>("flipV");
        // Mirroring both ways equals a half turn, which the 180 row covers.
        for (int r : {0, 90, 180, 270}) {
            QTest::addRow("r%d", r) << r << false << false;
            QTest::addRow("r%d flipH", r) << r << true << false;
            QTest::addRow("r%d flipV", r) << r << false << true;
        }
    }

    void showsWhatItHandsOut()
    {
        QFETCH(int, rotation);
        QFETCH(bool, flipH);
        QFETCH(bool, flipV);
        PasterState s = at(QPoint(50, 50));
        s.rotation = rotation;
        s.flipH = flipH;
        s.flipV = flipV;
        PasterWindow w(QStringLiteral("AAAAAA"), quadrantPicture(), s);
        const QImage handed = w.renderedImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(handed, grabbed(w));
        // Red, the image's top-left quadrant, ends up where the turn puts it.
        const QPoint redAt = QTransform()
                                 .scale(flipH ? -1 : 1, flipV ? -1 : 1)
                                 .rotate(rotation)
                                 .map(QPointF(-50, -25))
                                 .toPoint()
            + QPoint(handed.width() / 2, handed.height() / 2);
        // (-50, -25) is the middle of the red quadrant, measured from the image's centre.
        // QTransform applies the call written last first, so the point is turned and then
        // mirrored. For "r90 flipH" it goes to (25, -50), then to (-25, -50), and adding half of
        // 100 x 200 gives (25, 50).
        QCOMPARE(handed.pixelColor(redAt), QColor(Qt::red));
    }

    // Annotations stay on the content they were drawn on through turns and
    // mirrors, on screen and in what is copied.
    void annotationsFollowRotation()
    {
        PasterState s = at(QPoint(50, 50));
        s.annotations = QJsonArray{rectAnnotation(10, 10, 30, 20)}; // inside red
        PasterWindow w(QStringLiteral("AAAAAA"), quadrantPicture(), s);
        QVERIFY(w.hasAnnotations());
        const QColor magenta(255, 0, 255);
        QCOMPARE(w.renderedImage().pixelColor(25, 20), magenta);
        w.rotateBy(90);
        w.toggleFlipV();
        const QImage handed = w.renderedImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(handed.size(), QSize(100, 200));
        // (25, 20) turned a quarter clockwise in a 200 x 100 image, then
        // mirrored top to bottom: (100 - 1 - 20, 25) -> (79, 200 - 1 - 25).
        QCOMPARE(handed.pixelColor(79, 174), magenta);
        QCOMPARE(handed, grabbed(w));
        // Turning, mirroring and copying must leave the list of annotations as it was, so that a
        // later save neither loses nor doubles one.
        QCOMPARE(w.state().annotations.size(), 1);
    }

    void reportsAreThrottled()
    {
        PasterWindow w(QStringLiteral("AAAAAA"), quadrantPicture(), at(QPoint(10, 10)));
        QSignalSpy reports(&w, &PasterWindow::stateChanged);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 10; ++i)
            w.zoomTo(1.0 + 0.1 * (i + 1), QPoint(10, 10));
        // A slow machine may spread the burst over several intervals, so the
        // bound is one report per interval the burst took, the last one final.
        const auto lastScale = [&] { return reports.constLast().at(1).value<PasterState>().scale; };
        // The state is the signal's second argument. The burst ends at 1.0 + 0.1 * 10 = 2.0, so a
        // last report with that scale means the final state got out.
        QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && lastScale() == 2.0, 10000);
        const qint64 took = clock.elapsed();
        QVERIFY(took >= 190);
        // If the burst took 450 ms, the bound is 1 + 450 / 200 = 3 reports, where reporting each
        // zoom step would give 10.
        QVERIFY(reports.count() <= 1 + took / 200);
        const qsizetype settled = reports.count();
        // The wait is longer than the 200 ms interval, so a timer left running would fire within
        // it.
        QTest::qWait(300); // an absent further report
        QCOMPARE(reports.count(), settled);

        // A pending change is reported at once when the window goes.
        auto* doomed = new PasterWindow(QStringLiteral("BBBBBB"), quadrantPicture(), at(QPoint(10, 10)));
        QSignalSpy last(doomed, &PasterWindow::stateChanged);
        // No event loop runs between this step and the delete, so the throttle's timer has no
        // chance to fire. The spy is still connected while the destructor runs and records what is
        // sent from there.
        doomed->stepOpacity(-1);
        delete doomed;
        QCOMPARE(last.count(), 1);
    }

    void thumbnailRemembersScale()
    {
        PasterWindow w(QStringLiteral("AAAAAA"), filled(960, 480, Qt::gray), at(QPoint(0, 0), 2.5));
        // The longer side takes the thumbnail size: 96 / 960 = 0.1, which leaves 48 for the
        // height. The earlier 2.5 has to be remembered for the way back.
        w.setThumbnailSize(96);
        w.setThumbnail(true);
        QCOMPARE(w.state().scale, 0.1);
        QCOMPARE(w.size(), QSize(96, 48));
        w.setThumbnail(false);
        QCOMPARE(w.state().scale, 2.5);
        w.setThumbnail(true);
        // Zooming a thumbnail ends the thumbnail form and makes 0.5 the scale to remember, so
        // going in and out again returns 0.5 and not the older 2.5.
        w.zoomTo(0.5, QPoint(0, 0));
        QVERIFY(!w.state().thumbnail);
        w.setThumbnail(true);
        w.setThumbnail(false);
        QCOMPARE(w.state().scale, 0.5);
    }

    // Opacity is held between 0.1 and 1.0, both when it comes from a stored state and when it is
    // stepped. The lower end is compared with a tolerance, because repeated steps of a decimal
    // fraction are not exact in binary.
    void opacityStaysInRange()
    {
        PasterState s = at(QPoint(0, 0));
        s.opacity = 0.0;
        PasterWindow w(QStringLiteral("AAAAAA"), quadrantPicture(), s);
        QVERIFY(qAbs(w.windowOpacity() - 0.1) < 0.01); // Qt keeps it in 1/255 steps
        s.opacity = 0.9;
        PasterWindow v(QStringLiteral("BBBBBB"), quadrantPicture(), s);
        for (int i = 0; i < 5; ++i)
            v.stepOpacity(1);
        QCOMPARE(v.state().opacity, 1.0);
        for (int i = 0; i < 40; ++i)
            v.stepOpacity(-1);
        QVERIFY(qAbs(v.state().opacity - 0.1) < 1e-9);
    }

    void imageIdentity()
    {
        const QImage a = quadrantPicture(20, 10, 1.0);
        const QImage b = quadrantPicture(20, 10, 2.0);
        // The hash identifies the pixels: pixel ratio and storage format do not count, but the
        // size does. Red pictures of 2 x 8 and 8 x 2 hold the same 16 pixels, so only their size
        // tells them apart. A null image has an empty hash.
        QCOMPARE(PasterWindow::imageHash(a), PasterWindow::imageHash(b));
        QVERIFY(PasterWindow::imageHash(filled(2, 8, Qt::red)) != PasterWindow::imageHash(filled(8, 2, Qt::red)));
        QCOMPARE(PasterWindow::imageHash(a.convertToFormat(QImage::Format_RGB32)), PasterWindow::imageHash(a));
        QVERIFY(PasterWindow::imageHash(QImage()).isEmpty());
        QVERIFY(PasterWindow::imageHash(a).endsWith("20x10"));
    }

    // Opaque pictures are kept as RGB32 and shown in an opaque window (no
    // translucent backing store to clear and blend); a picture with real
    // transparency keeps its exact values and a translucent window.
    void paintableFormat_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QImage::Format>("kept");
        QTest::addColumn<bool>("translucent");
        QImage seeThrough = quadrantPicture(20, 10, 1.0);
        seeThrough.setPixel(3, 3, qRgba(10, 20, 30, 128));
        QTest::newRow("opaque ARGB32") << quadrantPicture(20, 10, 2.0) << QImage::Format_RGB32 << false;
        QTest::newRow("opaque premultiplied (a snip)")
            << quadrantPicture(20, 10, 2.0).convertToFormat(QImage::Format_ARGB32_Premultiplied) << QImage::Format_RGB32
            << false;
        QTest::newRow("one translucent pixel") << seeThrough << QImage::Format_ARGB32 << true;
        QTest::newRow("RGB32") << filled(8, 8, Qt::red).convertToFormat(QImage::Format_RGB32) << QImage::Format_RGB32 << false;
        QTest::newRow("premultiplied") << seeThrough.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                       << QImage::Format_ARGB32_Premultiplied << true;
        // 16 bits a channel (a photo's PNG) would take twice the memory.
        QTest::newRow("16-bit opaque") << quadrantPicture(20, 10, 2.0).convertToFormat(QImage::Format_RGBX64)
                                       << QImage::Format_RGB32 << false;
        QTest::newRow("16-bit with alpha, opaque") << quadrantPicture(20, 10, 1.0).convertToFormat(QImage::Format_RGBA64)
                                                   << QImage::Format_RGB32 << false;
        QTest::newRow("16-bit translucent") << seeThrough.convertToFormat(QImage::Format_RGBA64)
                                            << QImage::Format_ARGB32 << true;
        QTest::newRow("floating point") << quadrantPicture(20, 10, 1.0).convertToFormat(QImage::Format_RGBA16FPx4)
                                        << QImage::Format_RGB32 << false;
    }

    void paintableFormat()
    {
        QFETCH(QImage, picture);
        QFETCH(QImage::Format, kept);
        QFETCH(bool, translucent);
        const QImage shown = PasterWindow::paintable(picture);
        QCOMPARE(shown.format(), kept);
        QCOMPARE(shown.devicePixelRatio(), picture.devicePixelRatio());
        QCOMPARE(PasterWindow::imageHash(shown), PasterWindow::imageHash(picture));
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32), picture.convertToFormat(QImage::Format_ARGB32));
        PasterWindow w(QStringLiteral("AAAAAA"), picture, at(QPoint(20, 20)));
        QCOMPARE(w.testAttribute(Qt::WA_TranslucentBackground), translucent);
        // Browsing to a picture of the other kind makes the window anew.
        w.setManagedVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The replacement is of the opposite kind to the row's picture. Qt wants the translucent
        // attribute settled before the native window is created, which is why exposure is awaited
        // a second time.
        w.setImage(translucent ? filled(20, 10, Qt::blue) : seeThroughPicture());
        QCOMPARE(w.testAttribute(Qt::WA_TranslucentBackground), !translucent);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

    // F3 on a picture already pinned: without a compositor the glow is not
    // drawn, so the pin comes up from under another window and its edge
    // flashes in the glow's colour.
    void alreadyPinnedFlashesWithoutACompositor()
    {
        // With a compositor the glow would be drawn instead of the edge flash, so the test stops
        // here rather than run into the timeouts below.
        QVERIFY(!kv::compositorPresent());
        const QRect place(200, 150, 160, 100);
        PasterWindow w(QStringLiteral("AAAAAA"), filled(place.width(), place.height(), Qt::red), at(place.topLeft()));
        w.setManagedVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget cover(nullptr, Qt::FramelessWindowHint);
        cover.setStyleSheet(QStringLiteral("background: blue;"));
        // The cover reaches 20 pixels beyond the pin on each side. Blue at the pin's middle, (80,
        // 50), then proves that the pin is underneath before the flash is asked for.
        cover.setGeometry(place.adjusted(-20, -20, 20, 20));
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        QScreen* screen = QGuiApplication::primaryScreen();
        // Grabbing window 0 reads the screen itself, whichever window is on top; w.grab() would
        // show the pin even while it is covered.
        const auto onScreen = [screen, place](QPoint p) {
            return screen->grabWindow(0, place.x() + p.x(), place.y() + p.y(), 1, 1).toImage().pixelColor(0, 0);
        };
        QTRY_COMPARE(onScreen(QPoint(80, 50)), QColor(Qt::blue));

        // A flash lasts a moment: a machine too busy to show it is asked again.
        const QRgb flash = kv::glowColor(1.0).rgb();
        bool seen = false;
        QElapsedTimer clock;
        clock.start();
        while (!seen && clock.elapsed() < 60000) {
            // Each request is watched for about 25 * 20 = 500 ms before the next one. The two
            // probes lie one pixel inside the left and the top edge, and both have to show the
            // flash in the same pass.
            w.showAndPulse();
            for (int i = 0; i < 25 && !seen; ++i) {
                QTest::qWait(20);
                seen = onScreen(QPoint(1, 50)).rgb() == flash && onScreen(QPoint(50, 1)).rgb() == flash;
            }
        }
        QVERIFY(seen);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(QPoint(80, 50)), QColor(Qt::red), 60000);
        // The flash ends with the picture's own edge.
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(QPoint(1, 50)), QColor(Qt::red), 60000);
    }

    // The window shows only when both the state's visible flag and setManagedVisible() ask for it.
    // While the flag is off, showAndPulse() does nothing visible either. unhide() lifts the flag,
    // and hidePaster() clears it in the state, so the choice can be stored.
    void hiddenStateWins()
    {
        PasterState s = at(QPoint(20, 20));
        s.visible = false;
        PasterWindow w(QStringLiteral("AAAAAA"), quadrantPicture(), s);
        w.setManagedVisible(true);
        QVERIFY(w.isHidden());
        w.showAndPulse();
        QVERIFY(w.isHidden());
        w.unhide();
        w.setManagedVisible(true);
        QVERIFY(w.isVisible());
        w.hidePaster();
        QVERIFY(w.isHidden());
        QVERIFY(!w.state().visible);
    }

    void fitToScreenCentres()
    {
        PasterWindow w(QStringLiteral("AAAAAA"), quadrantPicture(), at(QPoint(5, 5)));
        w.show();
        w.fitToScreen();
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        // The picture keeps its proportions, so one side reaching the available area is enough.
        QVERIFY(qAbs(w.width() - a.width()) <= 1 || qAbs(w.height() - a.height()) <= 1);
        QVERIFY((w.geometry().center() - a.center()).manhattanLength() <= 2);
    }

    void setImageTakesNewSize()
    {
        PasterWindow w(QStringLiteral("AAAAAA"), quadrantPicture(), at(QPoint(0, 0), 2.0));
        const QByteArray before = w.hash();
        // A null image is refused and the old picture stays, as the unchanged hash shows. A real
        // one is taken at the present scale of 2, so 30 x 40 becomes 60 x 80.
        w.setImage(QImage());
        QCOMPARE(w.hash(), before);
        w.setImage(filled(30, 40, Qt::blue));
        QCOMPARE(w.size(), QSize(60, 80));
        QVERIFY(w.hash() != before);
    }
};

QTEST_MAIN(PasterWindowTest)
#include "test_window.moc"
