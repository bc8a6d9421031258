// The annotation host: the four parts built for a picture at its ratio,
// the result image, and a teardown that holds whichever goes first, the
// host or its window.

#include "SceneFixture.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationHost.h"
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
};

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
    QWidget window;
    // A capture comes at ratio 1 whatever screen it shows on.
    const QImage picture = gradientPicture(200, 100);
    AnnotationHost host(CaptureResult{picture, QRect(30, 40, 200, 100)}, ratio, &window);
    QCOMPARE(host.view()->parentWidget(), &window);
    QCOMPARE(host.toolBar()->parentWidget(), &window);
    QCOMPARE(host.view()->size(), logical);
    QCOMPARE(host.scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(logical)));
    QCOMPARE(host.scene()->backgroundRect(), QRect(30, 40, 200, 100));
    QCOMPARE(host.editor()->scene(), host.scene());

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
    host.editor()->mousePress(QPointF(20, 20), {});
    host.editor()->mouseRelease(QPointF(20, 20), {});
    QVERIFY(host.editor()->isEditingText());
    host.editor()->editingTextItem()->setText(QStringLiteral("Hi"));

    const QImage image = host.renderImage();
    QVERIFY(!host.editor()->isEditingText());
    QVERIFY(countPixels(image, [](QRgb p) { return qGray(p) < 200; }) > 0);
    // The text is one step the host can undo.
    host.undo();
    QCOMPARE(host.scene()->annotationItems().size(), 0);
    host.redo();
    QCOMPARE(host.scene()->annotationItems().size(), 1);
    host.clear();
    QCOMPARE(host.scene()->annotationItems().size(), 0);
    QVERIFY(!host.editor()->undoStack()->canUndo());
}

void TestHost::editorSignalsReachTheHost()
{
    QWidget window;
    AnnotationHost host(CaptureResult{solidPicture(100, 100, Qt::white), QRect(0, 0, 100, 100)}, 1.0, &window);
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

void TestHost::barActions_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("reported"); // the window's own to carry out
    QTest::addColumn<int>("drawings");  // after the click; two drawn, one undone
    QTest::newRow("undo") << int(AnnotationToolBar::Undo) << false << 0;
    QTest::newRow("redo") << int(AnnotationToolBar::Redo) << false << 2;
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
    for (const int x : {10, 50}) {
        host.editor()->mousePress(QPointF(x, 10), {});
        host.editor()->mouseMove(QPointF(x + 30, 40), {});
        host.editor()->mouseRelease(QPointF(x + 30, 40), {});
    }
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
    auto* window = new QWidget;
    window->resize(300, 300);
    auto* host = new AnnotationHost(CaptureResult{solidPicture(100, 100, Qt::white), QRect(0, 0, 100, 100)}, 1.0, window);
    host->editor()->setTool(ToolKind::Text);
    host->editor()->mousePress(QPointF(20, 20), {});
    host->editor()->mouseRelease(QPointF(20, 20), {});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QPointer<AnnotationView> view = host->view();
    const QPointer<AnnotationToolBar> bar = host->toolBar();
    const QPointer<AnnotationHost> alive = host;
    if (windowFirst) {
        delete window;
        QVERIFY(!alive);
    } else {
        delete host;
        QVERIFY(window->findChildren<AnnotationView*>().isEmpty());
        window->update();
        QCoreApplication::processEvents();
        delete window;
    }
    QVERIFY(!view);
    QVERIFY(!bar);
}

QTEST_MAIN(TestHost)
#include "test_host.moc"
