// The annotation view: the brush cursor, what input reaches the editor and
// what goes on to the host, and the transparent mode over a host's painting.

#include "AnnotationTestHost.h"

#include "annotation/ShapeItems.h"
#include "annotation/TextItem.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QUndoStack>

#include <cmath>

using kv::ToolKind;
using kv::test::AnnotationTestHost;

namespace {

// Records the keys that reach it.
class KeyRecorder : public QObject {
public:
    QList<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

// A host that paints its own picture: plain green.
class GreenHost : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::green);
    }
};

} // namespace

class ViewTest : public QObject {
    Q_OBJECT
private slots:
    void brushCursor_data();
    void brushCursor();
    void cursorFollowsToolAndStyle_data();
    void cursorFollowsToolAndStyle();
    void wideBrushOutlinedInTheView();
    void rightButtonDrawsNothing();
    void keysReachTheHostUnlessTaken();
    void transparentOverHostPainting();
};

void ViewTest::brushCursor_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<bool>("square");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QPoint>("hotSpot");

    QTest::newRow("pen of 1") << 1 << 1.0 << QColor(Qt::red) << false << 10 << QPoint(5, 5);
    QTest::newRow("marker of 10 at 1.5") << 30 << 1.5 << QColor(Qt::yellow) << false << 51 << QPoint(17, 17);
    QTest::newRow("limited to 200") << 300 << 1.0 << QColor() << false << 204 << QPoint(102, 102);
    QTest::newRow("square eraser of 0") << 0 << 1.0 << QColor() << true << 10 << QPoint(5, 5);
    QTest::newRow("at ratio 2") << 20 << 2.0 << QColor() << false << 48 << QPoint(12, 12);
}

void ViewTest::brushCursor()
{
    QFETCH(int, size);
    QFETCH(double, dpr);
    QFETCH(QColor, fill);
    QFETCH(bool, square);
    QFETCH(int, pixels);
    QFETCH(QPoint, hotSpot);

    const QCursor cursor = kv::makeBrushCursor(size, dpr, fill, 0.5, square);
    const QImage image = cursor.pixmap().toImage();
    QCOMPARE(image.size(), QSize(pixels, pixels));
    QCOMPARE(cursor.hotSpot(), hotSpot);

    const QPoint centre(pixels / 2, pixels / 2);
    if (fill.isValid()) {
        const QColor c = image.pixelColor(centre);
        QCOMPARE(c.rgb() & 0xffffff, fill.rgb() & 0xffffff);
        QVERIFY(std::abs(c.alpha() - 128) <= 2);
    } else {
        QCOMPARE(image.pixelColor(centre).alpha(), 0);
    }
    // The outline's corner: drawn for a square, well outside a circle big
    // enough to tell.
    const int corner = int(2 * dpr + 0.5);
    if (square || size >= 20)
        QCOMPARE(image.pixelColor(corner, corner).alpha() > 100, square);
}

void ViewTest::cursorFollowsToolAndStyle_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("width"); // 0: the seeded width
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("pixels"); // logical side of a brush cursor

    const int bitmap = int(Qt::BitmapCursor);
    QTest::newRow("pen") << int(ToolKind::Pen) << 12 << bitmap << 16;
    QTest::newRow("marker, 3 times its width") << int(ToolKind::Marker) << 0 << bitmap << 22;
    QTest::newRow("eraser") << int(ToolKind::Eraser) << 0 << bitmap << 22;
    QTest::newRow("mosaic") << int(ToolKind::Mosaic) << 0 << bitmap << 28;
    QTest::newRow("blur of 2 is at least 6") << int(ToolKind::Blur) << 2 << bitmap << 10;
    QTest::newRow("pen of 64 keeps its cursor") << int(ToolKind::Pen) << 64 << bitmap << 68;
    // Wider brushes are outlined in the view.
    QTest::newRow("pen of 65") << int(ToolKind::Pen) << 65 << int(Qt::CrossCursor) << 0;
    QTest::newRow("eraser of 22, 3 times") << int(ToolKind::Eraser) << 22 << int(Qt::CrossCursor) << 0;
    QTest::newRow("mosaic of 300") << int(ToolKind::Mosaic) << 300 << int(Qt::CrossCursor) << 0;
    QTest::newRow("text") << int(ToolKind::Text) << 0 << int(Qt::IBeamCursor) << 0;
    QTest::newRow("select") << int(ToolKind::Select) << 0 << int(Qt::ArrowCursor) << 0;
    QTest::newRow("none") << int(ToolKind::None) << 0 << int(Qt::ArrowCursor) << 0;
    QTest::newRow("number") << int(ToolKind::Number) << 0 << int(Qt::CrossCursor) << 0;
    QTest::newRow("double arrow") << int(ToolKind::DoubleArrow) << 0 << int(Qt::CrossCursor) << 0;
}

void ViewTest::cursorFollowsToolAndStyle()
{
    QFETCH(int, tool);
    QFETCH(int, width);
    QFETCH(int, shape);
    QFETCH(int, pixels);

    AnnotationTestHost host;
    host.editor()->setTool(ToolKind(tool));
    if (width) {
        kv::Style style = host.editor()->currentStyle();
        style.width = width;
        host.editor()->setStyle(style);
    }
    // Also run with QT_SCALE_FACTOR=1.5: the cursor is made for the
    // view's own pixel ratio, its hot spot stays in logical pixels.
    const double dpr = host.view()->devicePixelRatioF();
    const QCursor cursor = host.view()->cursor();
    QCOMPARE(int(cursor.shape()), shape);
    if (!pixels)
        return;
    const int side = int(std::lround(pixels * dpr));
    QCOMPARE(cursor.pixmap().size(), QSize(side, side));
    QCOMPARE(cursor.pixmap().devicePixelRatio(), dpr);
    QCOMPARE(cursor.hotSpot(), QPoint(pixels / 2, pixels / 2));
}

namespace {

// What the X server shows of widget: painting that was never flushed, or
// never repainted over, shows here and not in QWidget::grab.
QImage onScreen(QWidget* widget)
{
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Pixels of shot that differ from reference outside allowed.
int changedOutside(const QImage& shot, const QImage& reference, const QRect& allowed)
{
    int changed = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!allowed.contains(x, y) && shot.pixel(x, y) != reference.pixel(x, y))
                ++changed;
    return changed;
}

} // namespace

void ViewTest::wideBrushOutlinedInTheView()
{
    AnnotationTestHost host;
    QVERIFY(host.showActive());
    QWidget* viewport = host.viewport();
    // The real pointer, so that the view sees it come and go; the X server
    // shows its cursor in the pictures taken of the screen.
    const auto pointTo = [](QWidget* widget, QPoint at) { QCursor::setPos(widget->mapToGlobal(at)); };
    const auto cursorAt = [](QPoint p) { return QRect(p - QPoint(20, 20), QSize(40, 40)); };
    pointTo(host.toolBar(), QPoint(5, 5));
    const QImage bare = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QTRY_COMPARE(changedOutside(onScreen(viewport), bare, QRect()), 0);

    host.editor()->setTool(ToolKind::Pen);
    kv::Style style = host.editor()->currentStyle();
    style.width = 100;
    style.color = QColor(0, 0, 255);
    host.editor()->setStyle(style);
    QCOMPARE(host.view()->cursor().shape(), Qt::CrossCursor);

    // The brush's disc, filled with its colour, ringed by the outline, and
    // nothing else changed.
    const auto brushAt = [](QPoint p) { return QRect(p - QPoint(54, 54), QSize(108, 108)); };
    const QPoint first(120, 110);
    pointTo(viewport, first);
    QTRY_COMPARE(onScreen(viewport).pixelColor(first + QPoint(30, 0)), QColor(0, 0, 255));
    QImage shot = onScreen(viewport);
    QCOMPARE(shot.pixelColor(first + QPoint(45, 0)), QColor(0, 0, 255));
    const QColor ring = shot.pixelColor(first - QPoint(50, 0));
    QVERIFY2(ring != QColor(0, 0, 255) && ring.rgb() != bare.pixel(first - QPoint(50, 0)), qPrintable(ring.name()));
    QCOMPARE(shot.pixel(first - QPoint(53, 0)), bare.pixel(first - QPoint(53, 0)));
    QCOMPARE(changedOutside(shot, bare, brushAt(first)), 0);

    // Moved on: no trail where it was.
    const QPoint second(290, 200);
    pointTo(viewport, second);
    QTRY_COMPARE(onScreen(viewport).pixelColor(second + QPoint(30, 0)), QColor(0, 0, 255));
    QTRY_COMPARE(changedOutside(onScreen(viewport), bare, brushAt(second)), 0);

    // Gone when the mouse leaves the view, and for a tool without a brush.
    pointTo(host.toolBar(), QPoint(5, 5));
    QTRY_COMPARE(changedOutside(onScreen(viewport), bare, QRect()), 0);
    pointTo(viewport, first);
    QTRY_COMPARE(onScreen(viewport).pixelColor(first + QPoint(30, 0)), QColor(0, 0, 255));
    host.editor()->setTool(ToolKind::Rect);
    QTRY_COMPARE(changedOutside(onScreen(viewport), bare, cursorAt(first)), 0);
}

void ViewTest::rightButtonDrawsNothing()
{
    AnnotationTestHost host;
    QVERIFY(host.showActive());
    host.editor()->setTool(ToolKind::Rect);
    host.drag({10, 10}, {100, 100}, {}, Qt::RightButton);
    QCOMPARE(host.annotationCount(), 0);
    QCOMPARE(host.editor()->undoStack()->count(), 0);
}

void ViewTest::keysReachTheHostUnlessTaken()
{
    AnnotationTestHost host;
    QVERIFY(host.showActive());
    KeyRecorder recorder;
    host.installEventFilter(&recorder);

    host.key(Qt::Key_Left);
    host.key(Qt::Key_Delete); // nothing selected
    host.key(Qt::Key_Escape);
    host.key(Qt::Key_3); // a tool key
    QCOMPARE(recorder.keys, (QList<int>{Qt::Key_Left, Qt::Key_Delete, Qt::Key_Escape}));
    QCOMPARE(host.editor()->tool(), ToolKind::Pen);

    recorder.keys.clear();
    host.editor()->setTool(ToolKind::Text);
    host.click({50, 50});
    host.type("q3");
    host.key(Qt::Key_Left);
    QVERIFY(recorder.keys.isEmpty());
    QCOMPARE(host.editor()->editingTextItem()->text(), QString("q3"));

    // Focus lost to nothing in particular: the view gives it back first.
    host.scene()->setFocusItem(nullptr);
    host.type("x");
    QCOMPARE(host.editor()->editingTextItem()->text(), QString("qx3"));
}

void ViewTest::transparentOverHostPainting()
{
    GreenHost window;
    window.resize(220, 220);
    kv::AnnotationScene scene;
    const QImage picture = AnnotationTestHost::makePicture({200, 200});
    scene.setBackground(kv::CaptureResult{picture, QRect(0, 0, 200, 200)}, 1.0);
    kv::AnnotationEditor editor(&scene);
    auto* view = new kv::AnnotationView(&scene, &editor, &window);
    view->setGeometry(10, 10, 200, 200);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* rect = new kv::RectItem(ToolKind::Rect);
    kv::Style filled;
    filled.filled = true;
    rect->setStyle(filled);
    rect->setRect(QRectF(50, 50, 40, 40));
    scene.addItem(rect);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    view->setDrawBackground(false);
    QVERIFY(view->viewport()->property("kv_skipBackground").toBool());
    QImage shot = window.grab().toImage();
    QCOMPARE(shot.pixelColor(10 + 20, 10 + 20), QColor(Qt::green));
    QCOMPARE(shot.pixelColor(10 + 70, 10 + 70), QColor(Qt::red));

    view->setDrawBackground(true);
    shot = window.grab().toImage();
    QCOMPARE(shot.pixelColor(10 + 20, 10 + 20).rgb(), picture.pixelColor(20, 20).rgb());
    QCOMPARE(shot.pixelColor(10 + 70, 10 + 70), QColor(Qt::red));
    delete view; // before the editor and the scene
}

QTEST_MAIN(ViewTest)
#include "test_view.moc"
