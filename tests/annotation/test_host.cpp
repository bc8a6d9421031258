// The annotation host: the four parts built for a picture at its ratio,
// the result image, and a teardown that holds whichever goes first, the
// host or its window.

#include "SceneFixture.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationHost.h"
#include "annotation/AnnotationToolBar.h"
#include "annotation/AnnotationView.h"
#include "annotation/TextItem.h"

#include <QAbstractButton>
#include <QMetaEnum>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace kv;
using namespace kv::test;

// The tests call the editor's mouse methods directly, with points in logical scene coordinates, so
// most of them never show the window. Only the teardown test does.
class TestHost : public QObject {
    Q_OBJECT
private slots:
    void builtForThePictureAtItsRatio_data();
    void builtForThePictureAtItsRatio();
    void renderImageEndsTheTextEdit();
    void editorSignalsReachTheHost();
    void barActions_data();
    void barActions();
    void teardownInEitherOrder_data();
    void teardownInEitherOrder();
    void widgetsBuiltLater();
    void anotherPictureKeepsTheAnnotations();
};

namespace {

// Draws one rectangle by a full press, move and release, which makes one annotation. It leaves the
// rectangle tool active.
void drawRect(AnnotationEditor* editor, QPointF from, QPointF to)
{
    editor->setTool(ToolKind::Rect);
    editor->mousePress(from, {});
    editor->mouseMove(to, {});
    editor->mouseRelease(to, {});
}

// Limits instead of an exact match leave room for blending at a stroke's edge. White and blue
// still fail, white by its green and blue parts, blue by its missing red.
bool isRed(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}

} // namespace

// The logical size is the picture's 200 x 100 pixels divided by the ratio: at 1.25 that is 160 x
// 80. A ratio of 0 is taken as 1, both for the size and for the result.
void TestHost::builtForThePictureAtItsRatio_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<double>("rendered"); // the result's ratio
    QTest::newRow("1") << 1.0 << QSize(200, 100) << 1.0;
    QTest::newRow("2") << 2.0 << QSize(100, 50) << 2.0;
    QTest::newRow("1.25") << 1.25 << QSize(160, 80) << 1.25;
    QTest::newRow("0 counts as 1") << 0.0 << QSize(200, 100) << 1.0;
}

void TestHost::builtForThePictureAtItsRatio()
{
    QFETCH(double, ratio);
    QFETCH(QSize, logical);
    QFETCH(double, rendered);
    // The window is declared before the host here and in the other tests with a local host. Locals
    // go in reverse order, so the host is destroyed first. The other way round, the window would
    // delete a child that lives on the stack.
    QWidget window;
    // A capture comes at ratio 1 whatever screen it shows on.
    const QImage picture = gradientPicture(200, 100);
    AnnotationHost host(CaptureResult{picture, QRect(30, 40, 200, 100)}, ratio, &window);
    QCOMPARE(host.view()->parentWidget(), &window);
    QCOMPARE(host.toolBar()->parentWidget(), &window);
    QCOMPARE(host.view()->size(), logical);
    // The scene starts at (0, 0) in logical units, wherever the picture was captured.
    QCOMPARE(host.scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(logical)));
    // The capture's own rectangle is kept as given, in position and size, and isn't divided by the
    // ratio.
    QCOMPARE(host.scene()->backgroundRect(), QRect(30, 40, 200, 100));
    QCOMPARE(host.editor()->scene(), host.scene());

    // The result keeps all the picture's pixels and carries the ratio as a property: at ratio 2, a
    // logical 100 x 50 comes out as 200 x 100.
    const QImage image = host.renderImage();
    QCOMPARE(image.size(), QSize(200, 100));
    QCOMPARE(image.devicePixelRatio(), rendered);
    QCOMPARE(pixelAt(image, 150, 70), picture.pixel(150, 70));
}

void TestHost::renderImageEndsTheTextEdit()
{
    QWidget window;
    AnnotationHost host(CaptureResult{solidPicture(200, 100, Qt::white), QRect(0, 0, 200, 100)}, 1.0, &window);
    host.editor()->setTool(ToolKind::Text);
    // A press and release at the same point with the text tool opens an empty text for editing.
    host.editor()->mousePress(QPointF(20, 20), {});
    host.editor()->mouseRelease(QPointF(20, 20), {});
    QVERIFY(host.editor()->isEditingText());
    host.editor()->editingTextItem()->setText(QStringLiteral("Hi"));

    // Nothing closes the edit beforehand, so renderImage() has to do it and still include the text
    // in the picture.
    const QImage image = host.renderImage();
    QVERIFY(!host.editor()->isEditingText());
    // The picture is plain white, so a pixel darker than 200 can only come from the text.
    QVERIFY(countPixels(image, [](QRgb p) { return qGray(p) < 200; }) > 0);
    // The text is one step the host can undo.
    host.undo();
    QCOMPARE(host.scene()->annotationItems().size(), 0);
    host.redo();
    QCOMPARE(host.scene()->annotationItems().size(), 1);
    // Clearing also empties the undo history, so unlike the undo above it can't be taken back.
    host.clear();
    QCOMPARE(host.scene()->annotationItems().size(), 0);
    QVERIFY(!host.editor()->undoStack()->canUndo());
}

void TestHost::editorSignalsReachTheHost()
{
    QWidget window;
    AnnotationHost host(CaptureResult{solidPicture(100, 100, Qt::white), QRect(0, 0, 100, 100)}, 1.0, &window);
    // The spies listen on the host while the changes are made on the editor, so a signal is
    // counted only if the host passes it on.
    QSignalSpy tools(&host, &AnnotationHost::toolChanged);
    QSignalSpy styles(&host, &AnnotationHost::styleChanged);
    QSignalSpy modified(&host, &AnnotationHost::modified);
    host.editor()->setTool(ToolKind::Rect);
    QCOMPARE(tools.size(), 1);
    QCOMPARE(tools.at(0).at(0).value<ToolKind>(), ToolKind::Rect);
    Style style = host.editor()->currentStyle();
    style.width = 9;
    host.editor()->setStyle(style);
    QVERIFY(!styles.isEmpty());
    host.editor()->mousePress(QPointF(10, 10), {});
    host.editor()->mouseMove(QPointF(50, 50), {});
    host.editor()->mouseRelease(QPointF(50, 50), {});
    QVERIFY(!modified.isEmpty());
}

// Each row starts with one drawing shown and one undone. Undo therefore leads to 0 and redo to 2,
// while the reported actions leave the 1 as it is.
void TestHost::barActions_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("reported"); // the window's own to carry out
    QTest::addColumn<int>("drawings");  // after the click; two drawn, one undone
    QTest::newRow("undo") << int(AnnotationToolBar::Undo) << false << 0;
    QTest::newRow("redo") << int(AnnotationToolBar::Redo) << false << 2;
    // The enum's own key serves as the row name, so a failure names the action and not its number.
    for (const auto action : {AnnotationToolBar::Save, AnnotationToolBar::Copy, AnnotationToolBar::Pin,
                              AnnotationToolBar::Ocr, AnnotationToolBar::Cancel, AnnotationToolBar::Scroll})
        QTest::addRow("%s", QMetaEnum::fromType<AnnotationToolBar::Action>().valueToKey(action))
            << int(action) << true << 1;
}

void TestHost::barActions()
{
    // Undo and redo are done once, by the host: a window that also did
    // them on the report would step twice.
    QFETCH(int, action);
    QFETCH(bool, reported);
    QFETCH(int, drawings);
    QWidget window;
    AnnotationHost host(CaptureResult{solidPicture(100, 100, Qt::white), QRect(0, 0, 100, 100)}, 1.0, &window);
    host.editor()->setTool(ToolKind::Rect);
    // Two separate rectangles, from x 10 to 40 and from x 50 to 80, each a step of its own.
    for (const int x : {10, 50}) {
        host.editor()->mousePress(QPointF(x, 10), {});
        host.editor()->mouseMove(QPointF(x + 30, 40), {});
        host.editor()->mouseRelease(QPointF(x + 30, 40), {});
    }
    // One step back leaves something both to undo and to redo.
    host.undo();
    QSignalSpy reports(&host, &AnnotationHost::actionTriggered);

    host.toolBar()->actionButton(AnnotationToolBar::Action(action))->click();
    QCOMPARE(reports.size(), reported ? 1 : 0);
    if (reported)
        QCOMPARE(reports.at(0).at(0).value<AnnotationToolBar::Action>(), AnnotationToolBar::Action(action));
    QCOMPARE(host.scene()->annotationItems().size(), drawings);
}

void TestHost::teardownInEitherOrder_data()
{
    QTest::addColumn<bool>("windowFirst");
    QTest::newRow("host first, window stays") << false;
    QTest::newRow("window first, taking the host along") << true;
}

void TestHost::teardownInEitherOrder()
{
    // Under AddressSanitizer a part used after it is gone, or deleted
    // twice, fails here.
    QFETCH(bool, windowFirst);
    // Both objects are on the heap because the test deletes them by hand in either order.
    auto* window = new QWidget;
    window->resize(300, 300);
    auto* host = new AnnotationHost(CaptureResult{solidPicture(100, 100, Qt::white), QRect(0, 0, 100, 100)}, 1.0, window);
    host->editor()->setTool(ToolKind::Text);
    // A text is left open on purpose, so the teardown happens in the middle of an edit.
    host->editor()->mousePress(QPointF(20, 20), {});
    host->editor()->mouseRelease(QPointF(20, 20), {});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // A QPointer turns null when its object is destroyed, which makes it possible to check
    // afterwards that the parts are gone.
    const QPointer<AnnotationView> view = host->view();
    const QPointer<AnnotationToolBar> bar = host->toolBar();
    const QPointer<AnnotationHost> alive = host;
    if (windowFirst) {
        // The host is a child of the window and is deleted with it, so it must not be deleted
        // again here.
        delete window;
        QVERIFY(!alive);
    } else {
        // The view and the tool bar are children of the window, yet they have to go with the host.
        // Otherwise they would stay in a window that lives on.
        delete host;
        QVERIFY(window->findChildren<AnnotationView*>().isEmpty());
        // update() only schedules a repaint. Processing the events carries it out while the window
        // no longer has its view.
        window->update();
        QCoreApplication::processEvents();
        delete window;
    }
    QVERIFY(!view);
    QVERIFY(!bar);
}

// Until the widgets are asked for, the host edits and renders without them;
// asked for twice, it still builds one of each.
void TestHost::widgetsBuiltLater()
{
    QWidget window;
    AnnotationHost host(CaptureResult{solidPicture(200, 100, Qt::white), QRect(0, 0, 200, 100)}, 2.0, &window,
                        AnnotationHost::Widgets::Later);
    QVERIFY(!host.view());
    QVERIFY(!host.toolBar());
    QVERIFY(window.findChildren<QWidget*>().isEmpty());
    QSignalSpy actions(&host, &AnnotationHost::actionTriggered);
    // The editor works on the scene alone, so drawing needs no view.
    drawRect(host.editor(), QPointF(10, 10), QPointF(60, 40));
    QCOMPARE(host.scene()->annotationItems().size(), 1);
    QVERIFY(!host.renderImage().isNull());

    host.buildWidgets();
    host.buildWidgets();
    QCOMPARE(window.findChildren<AnnotationView*>().size(), 1);
    QCOMPARE(window.findChildren<AnnotationToolBar*>().size(), 1);
    QCOMPARE(host.view()->size(), QSize(100, 50));
    QCOMPARE(host.view()->scene(), host.scene());
    // Emits the bar's signal directly. Exactly one report shows that the second buildWidgets()
    // didn't connect the bar again.
    host.toolBar()->actionTriggered(AnnotationToolBar::Save);
    QCOMPARE(actions.size(), 1);

    // A window that deleted its view gets a new one, not a second bar.
    delete host.view();
    // The host has to notice that its view was deleted from outside and replace just that part,
    // keeping the bar it already has.
    host.buildWidgets();
    QVERIFY(host.view());
    QCOMPARE(window.findChildren<AnnotationToolBar*>().size(), 1);
}

// Another picture, even at another size and ratio, goes under the same
// annotations and undo history.
void TestHost::anotherPictureKeepsTheAnnotations()
{
    QWidget window;
    AnnotationHost host(CaptureResult{solidPicture(200, 100, Qt::white), QRect(0, 0, 200, 100)}, 1.0, &window);
    Style red = host.editor()->currentStyle();
    red.color = Qt::red;
    // The width is in logical units. At the later ratio of 2 the stroke is about 8 device pixels
    // wide, enough for the single pixel checked at the end to fall on it.
    red.width = 4;
    host.editor()->setTool(ToolKind::Rect);
    host.editor()->setStyle(red);
    drawRect(host.editor(), QPointF(10, 10), QPointF(60, 40));

    // The new picture's 400 x 300 pixels at ratio 2 make a logical 200 x 150. The rectangle keeps
    // its logical coordinates and moves only in device pixels.
    host.setPicture(CaptureResult{solidPicture(400, 300, Qt::blue), QRect(5, 6, 400, 300)}, 2.0);
    QCOMPARE(host.scene()->sceneRect(), QRectF(0, 0, 200, 150));
    QCOMPARE(host.scene()->backgroundRect(), QRect(5, 6, 400, 300));
    QCOMPARE(host.scene()->annotationItems().size(), 1);
    QVERIFY(host.editor()->undoStack()->canUndo());
    const QImage image = host.renderImage();
    QCOMPARE(image.size(), QSize(400, 300));
    QCOMPARE(image.devicePixelRatio(), 2.0);
    // Device (300, 250) is logical (150, 125), well outside the rectangle, so the new picture's
    // blue must show there.
    QCOMPARE(pixelAt(image, 300, 250), QColor(Qt::blue).rgb());
    // The rectangle's left edge at logical x 10 is device x 20.
    QVERIFY(isRed(pixelAt(image, 20, 50)));
}

// The generated main creates the application object, which has to exist before a QWidget is made.
QTEST_MAIN(TestHost)
#include "test_host.moc"
