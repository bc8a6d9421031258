#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationToolBar.h"
#include "annotation/AnnotationView.h"
#include "paste/PasterWindow.h"

#include "ExternalTool.h"
#include "PasteFixtures.h"

#include <QAbstractButton>
#include <QGraphicsItem>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

using namespace kv;
using namespace kv::test;

namespace {

Style pasterStyle(QColor colour, int width)
{
    Style s;
    s.color = colour;
    s.width = width;
    return s;
}

} // namespace

// Annotating a pinned image in place: drawing, keys, first-use styling,
// leaving, and what copy hands out meanwhile.
class AnnotationModeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PasterWindow> w_;

    void open(const PasterState& state = PasterState(), const QImage& image = quadrantPicture(400, 200))
    {
        PasterState s = state;
        if (s.pos.isNull())
            s.pos = QPoint(200, 200);
        w_ = std::make_unique<PasterWindow>(QStringLiteral("ANNOT2"), image, s);
        w_->setAttribute(Qt::WA_DeleteOnClose, false);
        w_->setAnnotationStyle(pasterStyle(QColor(0, 255, 0), 5));
        w_->show();
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    }

    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(w_.get(), Qt::Key(k), m); }
    AnnotationEditor* editor() const { return w_->annotation()->editor(); }
    AnnotationToolBar* toolBar() const { return w_->annotation()->toolBar(); }
    void clickBar(AnnotationToolBar::Action action) { toolBar()->actionButton(action)->click(); }

private Q_SLOTS:
    void cleanup() { w_.reset(); }

    // One rectangle is stored while still annotating and painted after a
    // restart without entering annotation mode.
    void drawAndPersist()
    {
        open();
        QSignalSpy reports(w_.get(), &PasterWindow::stateChanged);
        key(Qt::Key_E, Qt::ControlModifier);
        QVERIFY(w_->isAnnotating());
        QCOMPARE(editor()->tool(), ToolKind::Rect);
        QVERIFY(QTest::qWaitForWindowExposed(toolBar()));
        const QPoint origin = w_->mapToGlobal(QPoint(20, 20));
        QVERIFY(xdoDrag(origin, origin + QPoint(60, 40)));
        QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty(), 60000); // only ends a hang
        const PasterState stored = reports.last().at(1).value<PasterState>();
        QCOMPARE(stored.annotations.size(), 1);
        QCOMPARE(stored.annotations.at(0).toObject().value("kind").toString(), QStringLiteral("rect"));
        QVERIFY(w_->isAnnotating());

        key(Qt::Key_Escape);
        QVERIFY(!w_->isAnnotating());
        QVERIFY(toolBar()->isHidden());
        PasterWindow again(QStringLiteral("ANNOT2"), quadrantPicture(400, 200), w_->state());
        QVERIFY(again.hasAnnotations());
        QVERIFY(!again.isAnnotating());
        // The rectangle's outline in the paster colour, green, at its edge.
        QCOMPARE(again.renderedImage().pixelColor(20, 40).green(), 255);
        QCOMPARE(again.renderedImage().pixelColor(20, 40).red(), 0);
    }

    // A picture taken on a scaled screen is annotated in its own logical
    // size: what is drawn lands on the device pixels under the cursor.
    void drawingOnAScaledPicture_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::newRow("ratio 1") << quadrantPicture(400, 200);
        QTest::newRow("ratio 2") << quadrantPicture(400, 200, 2.0);
        QTest::newRow("ratio 1.5") << quadrantPicture(300, 150, 1.5);
    }

    void drawingOnAScaledPicture()
    {
        QFETCH(QImage, image);
        open(PasterState(), image);
        w_->enterAnnotationMode();
        const QPoint origin = w_->mapToGlobal(QPoint(20, 20));
        QVERIFY(xdoDrag(origin, origin + QPoint(60, 40)));
        QTRY_COMPARE(w_->state().annotations.size(), 1);
        key(Qt::Key_Escape);
        const QImage shown = w_->renderedImage();
        QCOMPARE(shown.size(), image.size());
        const double r = image.devicePixelRatio();
        const auto device = [r](int x, int y) { return QPoint(qRound(x * r), qRound(y * r)); };
        // The outline at the left edge in the paster's green, the red
        // picture inside the rectangle.
        const QColor edge = shown.pixelColor(device(20, 40));
        QCOMPARE(edge.green(), 255);
        QCOMPARE(edge.red(), 0);
        QCOMPARE(shown.pixelColor(device(50, 40)), QColor(Qt::red));
    }

    void keysWhileAnnotating_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("annotating");
        QTest::newRow("5 mosaic") << int(Qt::Key_5) << int(Qt::NoModifier) << int(ToolKind::Mosaic) << true;
        QTest::newRow("ctrl+5 nothing") << int(Qt::Key_5) << int(Qt::ControlModifier) << int(ToolKind::Rect) << true;
        QTest::newRow("8 eraser") << int(Qt::Key_8) << int(Qt::NoModifier) << int(ToolKind::Eraser) << true;
        QTest::newRow("3 pen") << int(Qt::Key_3) << int(Qt::NoModifier) << int(ToolKind::Pen) << true;
        QTest::newRow("ctrl+e leaves") << int(Qt::Key_E) << int(Qt::ControlModifier) << int(ToolKind::None) << false;
        QTest::newRow("esc leaves") << int(Qt::Key_Escape) << int(Qt::NoModifier) << int(ToolKind::None) << false;
    }

    void keysWhileAnnotating()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, tool);
        QFETCH(bool, annotating);
        open();
        w_->enterAnnotationMode();
        this->key(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(int(editor()->tool()), tool);
        QCOMPARE(w_->isAnnotating(), annotating);
    }

    // Ctrl+E typed on the pin and a tool key right after it, as the X
    // server delivers them (to the window with the keyboard): the tool bar
    // that Ctrl+E brings up must not take the keyboard from the pin.
    void toolKeysRightAfterCtrlE()
    {
        open();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QVERIFY(xdotool({"key", "--clearmodifiers", "ctrl+e"}));
        QTRY_VERIFY_WITH_TIMEOUT(w_->isAnnotating(), 60000);
        QVERIFY(QTest::qWaitForWindowExposed(toolBar()));
        QVERIFY(xdotool({"key", "3"}));
        QTRY_COMPARE_WITH_TIMEOUT(editor()->tool(), ToolKind::Pen, 60000);
        QVERIFY(xdotool({"key", "6"}));
        QTRY_COMPARE_WITH_TIMEOUT(editor()->tool(), ToolKind::Text, 60000);
    }

    // Keys and the tool bar's buttons each take one step.
    void undoRedoReachTheState()
    {
        PasterState s;
        open(s);
        w_->enterAnnotationMode();
        const QPoint origin = w_->mapToGlobal(QPoint(30, 30));
        QVERIFY(xdoDrag(origin, origin + QPoint(50, 50)));
        QTRY_COMPARE(w_->state().annotations.size(), 1);
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w_->state().annotations.size(), 0);
        key(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(w_->state().annotations.size(), 1);

        QVERIFY(xdoDrag(origin + QPoint(100, 0), origin + QPoint(150, 50)));
        QTRY_COMPARE(w_->state().annotations.size(), 2);
        clickBar(AnnotationToolBar::Undo);
        QCOMPARE(w_->state().annotations.size(), 1);
        clickBar(AnnotationToolBar::Redo);
        QCOMPARE(w_->state().annotations.size(), 2);
    }

    // A paster that only shows its drawings has no view or tool bar; the
    // first time annotating builds one of each, for good.
    void widgetsOnlyOnceAnnotating()
    {
        PasterState s;
        s.annotations = QJsonArray{rectAnnotation(10, 10, 40, 30)};
        open(s);
        QVERIFY(w_->annotation());
        QVERIFY(w_->findChildren<AnnotationView*>().isEmpty());
        QVERIFY(w_->findChildren<AnnotationToolBar*>().isEmpty());
        for (int i = 0; i < 2; ++i) {
            w_->enterAnnotationMode();
            w_->exitAnnotationMode();
        }
        QCOMPARE(w_->findChildren<AnnotationView*>().size(), 1);
        QCOMPARE(w_->findChildren<AnnotationToolBar*>().size(), 1);
    }

    void escapeEndsTextEditFirst()
    {
        open();
        w_->enterAnnotationMode();
        key(Qt::Key_6);
        QCOMPARE(editor()->tool(), ToolKind::Text);
        const QPoint at = w_->mapToGlobal(QPoint(100, 100));
        QVERIFY(xdoClick(at));
        QTRY_VERIFY(editor()->isEditingText());
        key(Qt::Key_Escape);
        QVERIFY(!editor()->isEditingText());
        QVERIFY(w_->isAnnotating());
        key(Qt::Key_Escape);
        QVERIFY(!w_->isAnnotating());
    }

    // Quitting while a text is typed (the manager deletes its windows) still
    // stores the text.
    void textBeingTypedIsStoredOnQuit()
    {
        open();
        w_->enterAnnotationMode();
        key(Qt::Key_6);
        const QPoint at = w_->mapToGlobal(QPoint(160, 60));
        QVERIFY(xdoClick(at));
        QTRY_VERIFY(editor()->isEditingText());
        QTest::keyClicks(w_.get(), QStringLiteral("Hi"));
        QSignalSpy reports(w_.get(), &PasterWindow::stateChanged);
        w_.reset();
        QVERIFY(!reports.isEmpty());
        const QJsonArray stored = reports.last().at(1).value<PasterState>().annotations;
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).toObject().value("text").toString(), QStringLiteral("Hi"));
    }

    // Each tool takes the paster's colour on first use, and the width where
    // the width is a stroke; the user's own changes stay until the settings
    // hand a new style.
    void firstUseStyling()
    {
        open();
        w_->enterAnnotationMode();
        key(Qt::Key_3); // pen
        QCOMPARE(editor()->currentStyle().color, QColor(0, 255, 0));
        QCOMPARE(editor()->currentStyle().width, 5);
        Style wide = editor()->currentStyle();
        wide.width = 9;
        editor()->setStyle(wide);
        key(Qt::Key_1);
        key(Qt::Key_3);
        QCOMPARE(editor()->currentStyle().width, 9);
        key(Qt::Key_5); // mosaic keeps its own brush size
        QCOMPARE(editor()->currentStyle().color, QColor(0, 255, 0));
        QVERIFY(editor()->currentStyle().width != 5);

        key(Qt::Key_3);
        w_->setAnnotationStyle(pasterStyle(QColor(0, 0, 255), 7));
        QCOMPARE(editor()->currentStyle().width, 7);
        key(Qt::Key_1);
        QCOMPARE(editor()->currentStyle().width, 7);
        QCOMPARE(editor()->currentStyle().color, QColor(0, 0, 255));
    }

    // A settings change never restyles what the user has selected.
    void settingsLeaveSelectionAlone()
    {
        PasterState s;
        s.annotations = QJsonArray{rectAnnotation(10, 10, 40, 30)};
        open(s);
        w_->enterAnnotationMode();
        editor()->setTool(ToolKind::Select);
        for (QGraphicsItem* item : w_->annotation()->scene()->annotationItems())
            item->setSelected(true);
        const int steps = editor()->undoStack()->count();
        w_->setAnnotationStyle(pasterStyle(QColor(0, 0, 255), 20));
        QCOMPARE(editor()->undoStack()->count(), steps);
        QCOMPARE(w_->state().annotations, s.annotations);
    }

    void hidingLeavesTheMode()
    {
        open();
        w_->enterAnnotationMode();
        QVERIFY(toolBar()->isVisible());
        w_->setManagedVisible(false);
        QVERIFY(!w_->isAnnotating());
        QVERIFY(toolBar()->isHidden());
    }

    void entryGuards()
    {
        PasterState thumb;
        thumb.scale = 1.5;
        open(thumb);
        w_->setThumbnail(true);
        w_->enterAnnotationMode();
        QVERIFY(!w_->state().thumbnail);
        QCOMPARE(w_->state().scale, 1.5);

        PasterState through;
        through.clickThrough = true;
        open(through);
        w_->enterAnnotationMode();
        QVERIFY(!w_->isAnnotating());
    }

    // Copy from the tool bar hands out the turned image with what was just
    // drawn, and the mode stays on.
    void copyWhileAnnotating()
    {
        PasterState s;
        s.rotation = 180;
        open(s);
        QSignalSpy copies(w_.get(), &PasterWindow::requestCopy);
        w_->enterAnnotationMode();
        const QPoint origin = w_->mapToGlobal(QPoint(20, 20)); // on screen: near the top-left
        QVERIFY(xdoDrag(origin, origin + QPoint(40, 40)));
        QTRY_COMPARE(w_->state().annotations.size(), 1);
        clickBar(AnnotationToolBar::Copy);
        QCOMPARE(copies.count(), 1);
        QVERIFY(w_->isAnnotating());
        const QImage copied = copies.at(0).at(0).value<QImage>();
        // What the user drew at the on-screen top-left is at the copy's top-left.
        QCOMPARE(copied.pixelColor(20, 40).green(), 255);
        QCOMPARE(copied.pixelColor(20, 40).red(), 0);
    }

    // Browsing while annotating: the mode ends and the next drawing is made
    // on the picture shown. The window's own drawings are hidden, never
    // dropped from its state, and what is drawn on another picture is not
    // stored as the window's.
    void browsingHidesTheDrawings()
    {
        PasterState s;
        s.annotations = QJsonArray{rectAnnotation(10, 10, 40, 30)};
        open(s);
        const QJsonArray own = w_->annotation()->scene()->toJson();
        QSignalSpy reports(w_.get(), &PasterWindow::stateChanged);
        w_->enterAnnotationMode();
        w_->setHistoryProvider([](int) { return filled(50, 50, Qt::white); });
        w_->browse(1);
        QVERIFY(!w_->isAnnotating());
        QVERIFY(!w_->showsOwnPicture());
        QVERIFY(!w_->hasAnnotations());
        QCOMPARE(w_->state().annotations, own);
        QCOMPARE(editor()->undoStack()->count(), 0);

        w_->enterAnnotationMode();
        const QPoint origin = w_->mapToGlobal(QPoint(5, 5));
        QVERIFY(xdoDrag(origin, origin + QPoint(30, 30)));
        QTRY_VERIFY(w_->hasAnnotations());
        const QImage shown = w_->renderedImage();
        QCOMPARE(shown.size(), QSize(50, 50));
        QCOMPARE(shown.pixelColor(45, 45), QColor(Qt::white));
        w_->exitAnnotationMode();
        w_->flushSave();
        QCOMPARE(w_->state().annotations, own);
        for (const QList<QVariant>& r : reports)
            QCOMPARE(r.at(1).value<PasterState>().annotations, own);

        w_->showOwnPicture();
        QVERIFY(w_->showsOwnPicture());
        QCOMPARE(w_->annotation()->scene()->toJson(), own);
        QCOMPARE(w_->renderedImage().size(), w_->image().size());
    }
};

QTEST_MAIN(AnnotationModeTest)
#include "test_annotation_mode.moc"
