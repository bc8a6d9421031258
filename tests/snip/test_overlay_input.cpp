// The overlay's mouse, annotation mode, quick drag and results.
#include "OverlayFixture.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QTimer>

using namespace kv;
using kv::test::answerNextQuestion;
using kv::test::drawRectangle;
using kv::test::OverlayFixture;

namespace {

// Covers x 100 to 299 and y 100 to 249, well away from (1000, 800), where the tests press to hit
// bare overlay.
const QRect kSelection(100, 100, 200, 150);

} // namespace

// Drives a real overlay window with synthetic keys and mouse events, then reads the outcome from
// the model, the editor and the finished and cancelled counts. Each test builds its own fixture,
// so settings, selection and counts start afresh.
class OverlayInputTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Ctrl+C and Ctrl+S take the overlay away before the picture is made,
    // which on a loaded machine takes a while for a large snip.
    void finishingHidesBeforeThePicture_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("dest");
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(SnipDestination::Clipboard);
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(SnipDestination::File);
    }
    // Both keys are sent with a selection in place, and the result must carry its rectangle and
    // the key's destination.
    void finishingHidesBeforeThePicture()
    {
        QFETCH(int, key);
        QFETCH(int, dest);
        OverlayFixture f;
        QVERIFY(f.show());
        f.select(kSelection);
        // Starts false, so a result that never arrives fails the last check as well.
        bool hiddenAtResult = false;
        // Visibility is read while the signal is being emitted; looking after the key click could
        // not tell which came first.
        connect(f.window.get(), &SnipperWindow::finished, this, [&] { hiddenAtResult = !f.window->isVisible(); });
        QTest::keyClick(f.window.get(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(f.finished->count(), 1);
        QCOMPARE(f.lastResult().dest, dest);
        QCOMPARE(f.lastResult().rect, kSelection);
        QVERIFY(hiddenAtResult);
    }
    // A right click undoes one level: it clears a selection if there is one and cancels the
    // overlay if not. An answer of 0 means no question is expected.
    void rightClick_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("draw");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("cancels");
        QTest::addColumn<QRect>("selectionAfter");
        QTest::addColumn<int>("drawingsAfter");
        QTest::newRow("nothing selected: cancels") << false << false << 0 << true << QRect() << 0;
        QTest::newRow("selected: clears only") << true << false << 0 << false << QRect() << 0;
        // No has to leave everything as it was, the selection as well as the drawing.
        QTest::newRow("drawings, answered No: all kept") << true << true << int(QMessageBox::No) << false
                                                          << kSelection << 1;
        QTest::newRow("drawings, answered Yes: all gone") << true << true << int(QMessageBox::Yes) << false
                                                           << QRect() << 0;
    }
    void rightClick()
    {
        QFETCH(bool, select);
        QFETCH(bool, draw);
        QFETCH(int, answer);
        QFETCH(bool, cancels);
        QFETCH(QRect, selectionAfter);
        QFETCH(int, drawingsAfter);
        OverlayFixture f;
        QVERIFY(f.show());
        if (select)
            f.select(kSelection);
        if (draw) {
            drawRectangle(f);
            QCOMPARE(f.window->scene()->annotationItems().size(), qsizetype(1));
        }
        // The answer is armed before the press, because the press is what brings the question up.
        QString question;
        if (answer)
            answerNextQuestion(QMessageBox::StandardButton(answer), &question);
        // Lands outside the selection.
        f.press(QPoint(1000, 800), Qt::RightButton);
        QCOMPARE(f.cancelled->count(), cancels ? 1 : 0);
        QCOMPARE(f.finished->count(), 0);
        QCOMPARE(f.model()->rect(), selectionAfter);
        QCOMPARE(f.window->scene()->annotationItems().size(), qsizetype(drawingsAfter));
        if (answer)
            QCOMPARE(question, QStringLiteral("Discard the current annotations and start a new selection?"));
    }

    // With the setting on, Escape asks if there are drawings and cancels at once if there is only
    // a selection.
    void escapeAsksOnlyWhenDrawingsWouldBeLost()
    {
        OverlayFixture f({{QStringLiteral("Snip/ask_for_confirm_on_esc"), true}});
        QVERIFY(f.show());
        f.select(kSelection);
        drawRectangle(f);
        QString question;
        answerNextQuestion(QMessageBox::No, &question);
        QTest::keyClick(f.window.get(), Qt::Key_Escape);
        QCOMPARE(question, QStringLiteral("Discard this snip?"));
        // Answered No, so the overlay goes on.
        QCOMPARE(f.cancelled->count(), 0);

        // A second overlay with the same setting but nothing drawn. No answer is armed, since no
        // question may come up.
        OverlayFixture clean({{QStringLiteral("Snip/ask_for_confirm_on_esc"), true}});
        QVERIFY(clean.show());
        clean.select(kSelection);
        QTest::keyClick(clean.window.get(), Qt::Key_Escape);
        QCOMPARE(clean.cancelled->count(), 1);
    }

    // The result is the picture under the selection pixel for pixel, opaque,
    // with the drawings in it.
    void resultIsTheSelectedPixels_data()
    {
        QTest::addColumn<QRect>("selection");
        // A null rectangle skips select(), so Return is pressed with nothing selected.
        QTest::newRow("nothing selected: the whole desktop") << QRect();
        // Odd positions and sizes do not divide evenly by a screen ratio, so a rounding slip on
        // the way to scene units and back would shift or resize the picture.
        QTest::newRow("odd rectangle") << QRect(333, 77, 101, 57);
        QTest::newRow("one pixel on the top edge") << QRect(1, 0, 1, 1);
    }
    void resultIsTheSelectedPixels()
    {
        QFETCH(QRect, selection);
        OverlayFixture f;
        QVERIFY(f.show());
        if (!selection.isNull())
            f.select(selection);
        QTest::keyClick(f.window.get(), Qt::Key_Return);
        QCOMPARE(f.finished->count(), 1);
        const SnipResult result = f.lastResult();
        const QRect expected = selection.isNull() ? f.capture.rect : selection;
        QCOMPARE(result.rect, expected);
        QCOMPARE(result.selectionPhys, expected);
        QCOMPARE(result.image.size(), expected.size());
        // The size is in physical pixels, and the ratio travels with the image as a separate
        // property.
        QCOMPARE(result.image.devicePixelRatio(), f.window->sceneRatio());
        // copy() takes image coordinates while expected is a desktop rectangle, so this relies on
        // the capture starting at the origin.
        const QImage want = f.capture.image.copy(expected);
        // A format with alpha makes a translucent pixel show up as a difference.
        const QImage got = result.image.convertToFormat(QImage::Format_ARGB32);
        // Compared one by one so that a failure names the first differing pixel and both values in
        // hexadecimal.
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                if (got.pixel(x, y) != want.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 != %4")
                                         .arg(x).arg(y).arg(got.pixel(x, y), 8, 16).arg(want.pixel(x, y), 8, 16)));
    }

    void drawingsArePartOfTheResult()
    {
        OverlayFixture f;
        QVERIFY(f.show());
        f.select(kSelection);
        drawRectangle(f);
        QTest::keyClick(f.window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(f.finished->count(), 1);
        const QImage got = f.lastResult().image;
        // Converted to the result's format first: images in different formats compare as unequal
        // whatever they show, and the check would then prove nothing.
        QVERIFY(got != f.capture.image.copy(kSelection).convertToFormat(got.format()));
    }

    void toolBarActions_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("drawings"); // of two drawn
        QTest::addColumn<int>("dest");     // the finished result's; -1: none, -2: cancelled
        using B = AnnotationToolBar;
        // Undo and redo step once each: done twice, they would show here.
        QTest::newRow("undo") << QList<int>{B::Undo} << 1 << -1;
        // Two drawings go to 1, to 0 and back to 1; a redo that ran twice would end at 2.
        QTest::newRow("redo") << QList<int>{B::Undo, B::Undo, B::Redo} << 1 << -1;
        QTest::newRow("save") << QList<int>{B::Save} << 2 << int(SnipDestination::File);
        QTest::newRow("copy") << QList<int>{B::Copy} << 2 << int(SnipDestination::Clipboard);
        QTest::newRow("pin") << QList<int>{B::Pin} << 2 << int(SnipDestination::Pin);
        QTest::newRow("ocr") << QList<int>{B::Ocr} << 2 << int(SnipDestination::Ocr);
        QTest::newRow("cancel") << QList<int>{B::Cancel} << 2 << -2;
    }

    // Clicks the real buttons, so the path from button to editor or result is covered along with
    // the action.
    void toolBarActions()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(int, drawings);
        QFETCH(int, dest);
        OverlayFixture f;
        QVERIFY(f.show());
        f.select(kSelection);
        drawRectangle(f);
        drawRectangle(f);
        QCOMPARE(f.window->scene()->annotationItems().size(), qsizetype(2));
        for (const int action : clicks)
            f.window->toolBar()->actionButton(AnnotationToolBar::Action(action))->click();
        QCOMPARE(f.window->scene()->annotationItems().size(), qsizetype(drawings));
        // The dest column also encodes the signals: -2 wants one cancel and no result, -1 neither,
        // and 0 or more exactly one result.
        QCOMPARE(f.cancelled->count(), dest == -2 ? 1 : 0);
        QCOMPARE(f.finished->count(), dest >= 0 ? 1 : 0);
        if (dest >= 0)
            QCOMPARE(f.lastResult().dest, dest);
    }

    // The overlay finishes by itself on the release that completes a selection, with the
    // destination given in the request.
    void finishOnReleaseEndsAtTheFirstSelection()
    {
        SnipRequest request;
        request.finishOnRelease = true;
        request.dest = int(SnipDestination::Ocr);
        OverlayFixture f({}, request);
        QVERIFY(f.show());
        bool barShown = false;
        // Checked on every state change and kept once true, because a bar shown for a moment would
        // be gone by the end.
        connect(f.model(), &SelectionModel::stateChanged, this, [&] { barShown |= f.window->toolBar()->isVisible(); });
        f.press(QPoint(50, 50));
        f.release(QPoint(50, 50)); // a click on nothing: empty, goes on
        // The empty click must not use up the one chance to finish.
        QCOMPARE(f.finished->count(), 0);
        f.select(kSelection);
        QCOMPARE(f.finished->count(), 1);
        QCOMPARE(f.lastResult().dest, int(SnipDestination::Ocr));
        QCOMPARE(f.lastResult().rect, kSelection);
        QVERIFY(!barShown);
        QVERIFY(!f.window->toolBar()->isVisible());
    }

    void doubleClicks()
    {
        OverlayFixture f;
        QVERIFY(f.show());
        f.select(kSelection);
        QWidget* bar = f.window->toolBar();
        QVERIFY(bar->isVisible());
        // The bar's own background, between its buttons: nothing happens.
        QWidget* under = nullptr;
        // In the coordinates of the widget found, as the mouse events go to that widget directly.
        QPoint background;
        // Walks along a line a quarter of the way down the bar until it meets a child that is
        // neither a button nor able to take focus, so the test needs no fixed layout.
        for (int x = 1; x < bar->width() && !under; ++x) {
            QWidget* child = bar->childAt(x, bar->height() / 4);
            if (!qobject_cast<QAbstractButton*>(child) && child && !child->focusPolicy()) {
                under = child;
                background = child->mapFrom(bar, QPoint(x, bar->height() / 4));
            }
        }
        // Stops here if no such spot exists, before the pointer is used.
        QVERIFY(under);
        // A mouse event that a widget ignores climbs to its parent, so clicks on the background
        // could reach the overlay and finish the snip or start a new selection. The checks below
        // show that neither happens.
        QTest::mouseDClick(under, Qt::LeftButton, {}, background);
        QTest::mousePress(under, Qt::LeftButton, {}, background);
        QCOMPARE(f.finished->count(), 0);
        QCOMPARE(f.model()->state(), SelectionModel::Selected);
        QCOMPARE(f.model()->rect(), kSelection);
        // On the overlay: finishes to the clipboard.
        QTest::mouseDClick(f.window.get(), Qt::LeftButton, {}, f.overlayPos(QPoint(150, 150)));
        // A double click inside the selection needs no key or button to finish.
        QCOMPARE(f.finished->count(), 1);
        QCOMPARE(f.lastResult().dest, int(SnipDestination::Clipboard));
    }

    // The default tool starts annotation for the first selection alone; once it has been put away,
    // a later selection in the same overlay stays plain.
    void defaultToolOpensAnnotationOnce()
    {
        OverlayFixture f({{QStringLiteral("Snip/default_tool"), 2}});
        QVERIFY(f.show());
        f.select(kSelection);
        QCOMPARE(int(f.window->editor()->tool()), 2);
        QCOMPARE(f.model()->state(), SelectionModel::Annotating);
        QVERIFY(f.window->annotationView()->isVisible());
        // Dropping the tool leaves annotation mode but keeps the selection.
        f.window->editor()->setTool(ToolKind::None);
        QCOMPARE(f.model()->state(), SelectionModel::Selected);
        // Nothing is drawn, so this clears the selection without a question and makes room for the
        // next.
        f.press(QPoint(1000, 800), Qt::RightButton);
        f.select(QRect(400, 400, 50, 50));
        QCOMPARE(int(f.window->editor()->tool()), 0);
        QCOMPARE(f.model()->state(), SelectionModel::Selected);
    }

    // 13 is accepted as it is; the values just outside on either side, 14 and -1, fall back to 0,
    // no tool.
    void defaultToolSetting_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("tool");
        QTest::newRow("13") << 13 << 13;
        QTest::newRow("14") << 14 << 0;
        QTest::newRow("-1") << -1 << 0;
    }
    void defaultToolSetting()
    {
        QFETCH(int, setting);
        QFETCH(int, tool);
        // The window is not shown: the setting can be read as soon as it is built.
        OverlayFixture f({{QStringLiteral("Snip/default_tool"), setting}});
        QCOMPARE(f.window->defaultTool(), tool);
    }

    void styleIsRememberedPerKind()
    {
        OverlayFixture f({{QStringLiteral("Annotation/color"), QStringLiteral("#00ff00")},
                          {QStringLiteral("Annotation/width"), 7}});
        QVERIFY(f.show());
        f.select(kSelection);
        AnnotationEditor* editor = f.window->editor();
        editor->setTool(ToolKind::Rect);
        // The stored colour and width are what the first tool starts with.
        QCOMPARE(editor->currentStyle().color, QColor(0, 255, 0));
        QCOMPARE(editor->currentStyle().width, 7);

        Style style = editor->currentStyle();
        style.color = QColor(0x12, 0xab, 0xcd);
        style.width = 5;
        editor->setStyle(style);
        // Written as soon as the style is set, and in upper case although the setting was read in
        // lower case.
        QCOMPARE(f.config.value("Annotation/color").toString(), QStringLiteral("#12ABCD"));
        QCOMPARE(f.config.value("Annotation/width").toInt(), 5);

        // These kinds share the stored colour but not the stored width: their 40 must not replace
        // the 5 that belongs to the other tools.
        for (ToolKind kind : {ToolKind::Marker, ToolKind::Mosaic, ToolKind::Blur}) {
            editor->setTool(kind);
            Style s = editor->currentStyle();
            s.width = 40;
            s.color = QColor(1, 2, 3);
            editor->setStyle(s);
            QCOMPARE(f.config.value("Annotation/width").toInt(), 5);
            QCOMPARE(f.config.value("Annotation/color").toString(), QStringLiteral("#010203"));
        }
    }

    // A resize while annotating that would collapse the selection keeps one
    // pixel: annotation mode, its view and its history stay consistent.
    void collapsingResizeKeepsAnnotationMode()
    {
        OverlayFixture f;
        QVERIFY(f.show());
        f.select(kSelection);
        drawRectangle(f);
        QCOMPARE(f.model()->state(), SelectionModel::Annotating);
        // Half way down the left edge, (100, 174), away from the corners so that only the left
        // side moves.
        const QPoint left(kSelection.left(), kSelection.center().y());
        // x = 300, one past the last selected column 299, so the width would come to 0.
        const QPoint pastRight(kSelection.left() + kSelection.width(), left.y());
        f.press(left);
        QCOMPARE(f.model()->state(), SelectionModel::Resizing);
        // The button is passed along because a move without it is no drag.
        f.move(pastRight, Qt::LeftButton);
        f.release(pastRight);
        QCOMPARE(f.model()->state(), SelectionModel::Annotating);
        QCOMPARE(f.model()->rect().width(), 1);
        QCOMPARE(int(f.window->editor()->tool()), int(ToolKind::Rect));
        QVERIFY(f.window->annotationView()->isVisible());
        // Height 150 less one pixel at each end is 148; a width of 1 would shrink to -1 and is
        // held at 1.
        QCOMPARE(f.window->annotationView()->geometry().size(), QSize(1, 148));
        // The drawing is still the one entry; the resize adds none of its own.
        QCOMPARE(f.window->editor()->undoStack()->count(), 1);
    }

    void quickDrag_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<bool>("pins");
        QTest::newRow("200x160 pins") << QPoint(100, 100) << QPoint(300, 260) << true;
        // One short side is enough to cancel, even with a height of 160.
        QTest::newRow("7 px wide cancels") << QPoint(100, 100) << QPoint(107, 260) << false;
        QTest::newRow("from the origin") << QPoint(0, 0) << QPoint(200, 160) << true;
    }
    void quickDrag()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(bool, pins);
        QCursor::setPos(from);
        // The pointer may arrive late, and the drag must begin with it at its starting point.
        QTRY_COMPARE(QCursor::pos(), from);
        SnipRequest request;
        // Giving a start point puts the overlay into a drag that is already under way, so no
        // button press is sent.
        request.dragStart = from;
        OverlayFixture f({}, request);
        QVERIFY(f.show());
        QSignalSpy rects(f.model(), &SelectionModel::rectChanged);
        // Moving the pointer is all it takes; the selection has to follow its position.
        QCursor::setPos(to);
        // QRect's two corners are inclusive and the drag's end is not: from (100, 100) to (300,
        // 260) covers up to (299, 259), which is 200 x 160.
        QTRY_COMPARE_WITH_TIMEOUT(f.model()->rect(), QRect(from, QPoint(to.x() - 1, to.y() - 1)), 5000);
        QVERIFY(!f.window->toolBar()->isVisible());
        f.window->finishQuickDrag();
        // The second call must do nothing, so the counts below stay at one.
        f.window->finishQuickDrag();
        QCOMPARE(f.finished->count(), pins ? 1 : 0);
        QCOMPARE(f.cancelled->count(), pins ? 0 : 1);
        if (pins) {
            // A quick drag goes to a pin without the request naming a destination.
            QCOMPARE(f.lastResult().dest, int(SnipDestination::Pin));
            QCOMPARE(f.lastResult().rect, QRect(from, to - QPoint(1, 1)));
        }
    }
};

QTEST_MAIN(OverlayInputTest)
#include "test_overlay_input.moc"
