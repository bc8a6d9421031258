// The view's kept annotation layer: after each kind of edit the window
// shows, pixel for pixel, what it shows when every annotation is painted
// afresh. Run at ratio 1 and, as a variant, at ratio 2.

#include "AnnotationTestHost.h"

#include "annotation/AnnotationCommands.h"
#include "annotation/ShapeItems.h"
#include "annotation/StrokeItems.h"
#include "annotation/TextItem.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace kv;
using kv::test::AnnotationTestHost;

namespace {

// A host whose annotations overlap every which way: shapes, strokes, an
// eraser over them, effects, numbers and a text.
struct Fixture {
    AnnotationTestHost host{QSize(400, 300)};
    // Edits reach these by position, in the order build() adds them: 0 rectangle, 1 ellipse, 2
    // pen, 3 marker, 4 eraser, 5 mosaic, 6 blur, 7 arrow, 8 number, 9 text. Entries are only
    // appended, so a removed item keeps its place.
    QList<AnnotationItem*> items; // bottom first

    AnnotationScene* scene() const { return host.scene(); }

    // Returns the caller's own type, so that the geometry can be set in the same statement. By
    // then the item is already in the scene.
    template <typename Item>
    Item* add(Item* item, const QColor& color, int width = 4)
    {
        Style style;
        style.color = color;
        style.width = width;
        style.filled = true;
        style.markerAlpha = 0.5;
        item->setStyle(style);
        scene()->addItem(item);
        items.append(item);
        return item;
    }

    void build()
    {
        add(new RectItem(ToolKind::Rect), QColor(200, 40, 40))->setRect(QRectF(20, 20, 180, 120));
        add(new RectItem(ToolKind::Ellipse), QColor(40, 160, 60, 180))->setRect(QRectF(120, 60, 200, 150));
        add(new PathItem(ToolKind::Pen), QColor(20, 90, 220), 6)->setPoints(wave(QPointF(10, 100), 380, 20));
        add(new PathItem(ToolKind::Marker), QColor(250, 220, 0), 8)->setPoints(wave(QPointF(30, 180), 300, 8));
        add(new PathItem(ToolKind::Eraser), QColor(), 10)->setPoints(wave(QPointF(60, 40), 200, 30));
        add(new PixelateItem(ToolKind::Mosaic), QColor(), 20)->setPoints(wave(QPointF(200, 230), 180, 10));
        add(new PixelateItem(ToolKind::Blur), QColor(), 20)->setPoints(wave(QPointF(40, 250), 150, 6));
        add(new LineItem(ToolKind::Arrow), QColor(120, 20, 160))->setLine(QLineF(50, 280, 350, 30));
        add(new NumberItem(3), QColor(230, 120, 0))->setPos(150, 120);
        auto* text = add(new TextItem, QColor(10, 10, 10));
        text->setText(QStringLiteral("kept"));
        text->setPos(260, 150);
    }

    static QList<QPointF> wave(QPointF from, double length, double amplitude)
    {
        QList<QPointF> points;
        // 61 points, ends included. For wave((10, 100), 380, 20), i = 30 gives x = 10 + 190 = 200
        // and y = 100 + 20 * sin(6), about 94.4.
        for (int i = 0; i <= 60; ++i)
            points.append(from + QPointF(length * i / 60, amplitude * std::sin(i / 5.0)));
        return points;
    }

    // Lets the view repaint what changed, as it does on its own.
    static void settle()
    {
        // Handling one event can post the next, from scene change to widget update to paint, so a
        // single pass may end before the repaint.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // What the window shows on the X server: the repaints as they were
    // flushed.
    QImage shown()
    {
        settle();
        QWidget* viewport = host.viewport();
        // Reads the window's pixels rather than rendering the widget again, which would hide a
        // missed repaint. Format_RGB32 leaves alpha out of the comparison.
        return viewport->screen()->grabWindow(viewport->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

using Edit = std::function<void(Fixture&)>;

} // namespace

// Lets QtTest carry an Edit in a data column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Edit)

class TestViewLayerCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void editsShowAsAFreshPaint_data();
    void editsShowAsAFreshPaint();
};

void TestViewLayerCache::initTestCase()
{
    // A blinking caret would make two pictures of one text edit differ.
    QApplication::setCursorFlashTime(0);
}

namespace {

// Where two pictures of one size differ: the count of pixels and their
// bounds.
QString difference(const QImage& a, const QImage& b)
{
    // Both pictures must have the same size, since b is read at a's coordinates. Differences at
    // (3, 4) and (10, 6) give 2 pixels within (3, 4) 8x3.
    int n = 0;
    QRect where;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++n;
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    return QStringLiteral("%1 pixels differ within (%2, %3) %4x%5")
        .arg(n)
        .arg(where.x())
        .arg(where.y())
        .arg(where.width())
        .arg(where.height());
}

// Each edit runs on a fresh fixture in its own row and also after all those before it in the last
// row, so it must cope with what they leave behind.
QList<QPair<QByteArray, Edit>> edits()
{
    QList<QPair<QByteArray, Edit>> rows;
    const auto newRow = [&rows](const char* name, const Edit& edit) { rows.append({name, edit}); };
    // push() runs the command's redo() at once and takes ownership of it, so pushing a removal
    // performs it.
    const auto undoable = [](Fixture& f, QUndoCommand* command) { f.host.editor()->undoStack()->push(command); };
    newRow("nothing", Edit([](Fixture&) {}));
    newRow("add on top", Edit([](Fixture& f) {
        f.add(new RectItem(ToolKind::Rect), QColor(0, 200, 200))->setRect(QRectF(100, 100, 150, 60));
    }));
    // The ellipse's rectangle goes from (120, 60) to (-17.5, 181.25): off whole pixels, past the
    // left edge and, ending at y = 331.25, past the bottom of the 300 high picture.
    newRow("move one below others", Edit([](Fixture& f) { f.items[1]->setPos(-137.5, 121.25); }));
    newRow("move one out and back", Edit([](Fixture& f) {
        f.items[2]->setPos(0, 60);
        // Gets the pen painted at its interim place. Without this the two moves would cancel out
        // before any repaint.
        Fixture::settle();
        f.items[2]->setPos(0, 0);
    }));
    newRow("remove one under the eraser", Edit([undoable](Fixture& f) {
        // When all edits run in turn, later ones still turn and raise items[0], so the removal
        // must leave the item alive.
        undoable(f, new RemoveItemCommand(f.scene(), f.items[0]));
    }));
    newRow("undo a removal: back on top", Edit([undoable](Fixture& f) {
        undoable(f, new RemoveItemCommand(f.scene(), f.items[1]));
        Fixture::settle();
        f.host.editor()->undo();
    }));
    newRow("undo an addition", Edit([undoable](Fixture& f) {
        auto* added = f.add(new RectItem(ToolKind::Ellipse), QColor(90, 90, 250));
        added->setRect(QRectF(60, 60, 120, 120));
        // The item is already in the scene here, so the command's first redo() meets an item that
        // has been added.
        undoable(f, new AddItemCommand(f.scene(), added));
        Fixture::settle();
        f.host.editor()->undo();
    }));
    newRow("turn and scale one", Edit([](Fixture& f) {
        f.items[0]->setRotation(12);
        Fixture::settle();
        f.items[7]->setScale(0.5);
    }));
    newRow("raise the bottom one", Edit([](Fixture& f) { f.items[0]->setZValue(1); }));
    newRow("restyle a stroke", Edit([](Fixture& f) {
        // Starts from the item's own style so that only colour and width change, the width from 6
        // to 12.
        Style style = f.items[2]->style();
        style.color = QColor(250, 0, 250);
        style.width = 12;
        f.items[2]->setStyle(style);
    }));
    newRow("select, then deselect", Edit([](Fixture& f) {
        f.items[1]->setSelected(true);
        Fixture::settle();
        f.items[3]->setSelected(true);
        Fixture::settle();
        // Item 3 stays selected, so the compared pictures are taken with one selection still in
        // place.
        f.items[1]->setSelected(false);
    }));
    newRow("hide", Edit([](Fixture& f) { f.items[8]->setVisible(false); }));
    newRow("stroke drawn point by point over others", Edit([](Fixture& f) {
        auto* pen = f.add(new PathItem(ToolKind::Pen), QColor(0, 0, 0), 3);
        for (const QPointF& p : Fixture::wave(QPointF(20, 150), 360, 90)) {
            pen->addPoint(p);
            // A repaint after each of the 61 points makes the stroke grow on screen as it would
            // under a moving mouse.
            Fixture::settle();
        }
        pen->finishStroke();
    }));
    newRow("text typed", Edit([](Fixture& f) {
        // The cast holds only while the text is the tenth item build() adds.
        auto* text = static_cast<TextItem*>(f.items[9]);
        text->startEditing();
        f.host.editor()->focusEditedText();
        Fixture::settle();
        f.host.type(QStringLiteral("ab"));
        Fixture::settle();
        // The caret moves and a selection shows: the text stays the same.
        f.host.key(Qt::Key_Left);
        Fixture::settle();
        f.host.key(Qt::Key_Left, Qt::ShiftModifier);
    }));
    newRow("new picture under the effects", Edit([](Fixture& f) {
        // Mirrored left to right. No item is touched, only the background beneath them.
        QImage picture = AnnotationTestHost::makePicture(QSize(400, 300)).mirrored(true, false);
        f.scene()->setBackground(CaptureResult{picture, picture.rect()}, 1.0);
    }));
    // Changes the view's transform and no item. As the last edit, it leaves the others to run
    // unzoomed when all run in turn.
    newRow("view zoomed", Edit([](Fixture& f) { f.host.view()->setTransform(QTransform::fromScale(1.5, 1.5)); }));
    return rows;
}

} // namespace

void TestViewLayerCache::editsShowAsAFreshPaint_data()
{
    QTest::addColumn<Edit>("edit");
    // The combined row below captures this list by value, because its edit runs after this
    // function has returned.
    const QList<QPair<QByteArray, Edit>> rows = edits();
    for (const auto& [name, edit] : rows)
        QTest::newRow(name.constData()) << edit;
    // One after another on the same view, each shown before the next.
    QTest::newRow("every edit in turn") << Edit([rows](Fixture& f) {
        for (const auto& row : rows) {
            row.second(f);
            Fixture::settle();
        }
    });
}

void TestViewLayerCache::editsShowAsAFreshPaint()
{
    QFETCH(Edit, edit);
    Fixture f;
    f.build();
    QVERIFY(f.host.showActive());
    // Twice, so the layer and the strokes' own pixels are kept.
    f.host.viewport()->repaint();
    // repaint() paints at once, whereas two update() calls could merge into a single paint.
    f.host.viewport()->repaint();
    edit(f);
    const QImage kept = f.shown();

    // Must come after the first picture is taken. shown() only processes events, so the fresh
    // picture depends on this call making the view repaint; otherwise the same pixels would be
    // read twice.
    f.scene()->setLayerCacheEnabled(false);
    const QImage fresh = f.shown();
    // Ends the test on a size mismatch, before difference() would read outside the smaller
    // picture.
    QCOMPARE(kept.size(), fresh.size());
    QVERIFY2(kept == fresh, qPrintable(difference(kept, fresh)));
}

QTEST_MAIN(TestViewLayerCache)
#include "test_view_layer_cache.moc"
