/*
 * Drives a pinned image window through its mouse, wheel, keyboard and context menu and checks how
 * its state, geometry and signals respond. Tests that need a window build it from a PasterState,
 * act on it, then read state() or the signal spies. Input sent through Qt's own event calls has
 * taken effect when the call returns, so it is checked at once. Input made with xdotool goes
 * through the window system, so its results are polled with QTRY macros or given a fixed wait
 * where nothing should happen. The last tests call makeDragMime directly to check the file a drag
 * hands over, including its name and a full disk.
 */
#include "paste/PasterWindow.h"

#include "ExternalTool.h"
#include "FullDisk.h"
#include "PasteFixtures.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace kv;
using namespace kv::test;

namespace {

// Fields other than position and scale keep the defaults of PasterState, so a test that depends on
// another one, such as opacity, sets it on the result.
PasterState at(QPoint pos, double scale = 1.0)
{
    PasterState s;
    s.pos = pos;
    s.scale = scale;
    return s;
}

// A window that takes drops and keeps the URLs of the last one.
class DropTarget : public QWidget {
public:
    DropTarget() { setAcceptDrops(true); }
    QList<QUrl> urls;
    QImage imageData;

protected:
    // Qt sends a widget the later move and drop events only if it accepted the enter event, so
    // this must accept for dropEvent to be reached.
    void dragEnterEvent(QDragEnterEvent* e) override { e->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override
    {
        urls = e->mimeData()->urls();
        imageData = e->mimeData()->imageData().value<QImage>();
        e->acceptProposedAction();
    }
};

// Sends one wheel event at the middle of the widget. The amount goes into the angle delta, in
// eighths of a degree, so 120 is one notch of a classic wheel; the pixel delta stays null.
// sendEvent delivers synchronously, so a caller may compare the state on the next line.
void sendWheel(QWidget* w, int dy, Qt::KeyboardModifiers mods)
{
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, dy), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Triggers the menu entry with the given text once the context menu runs.
void chooseFromMenu(PasterWindow& w, const QString& text)
{
    // Queued before the context menu event is sent, because the menu is expected to hold control
    // in its own event loop until it closes. The zero timer then fires inside that loop, with the
    // menu as the active popup. The text is captured by value.
    QTimer::singleShot(0, &w, [text] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The recursive child search also reaches actions owned by submenus, while the menu's own
        // list adds those that have another parent. An action can therefore appear twice, and the
        // loop stops at the first match so that a toggle isn't triggered twice. The text must
        // match exactly.
        const QList<QAction*> actions = menu->findChildren<QAction*>() + menu->actions();
        for (QAction* a : actions)
            if (a->text() == text) {
                a->trigger();
                break;
            }
        // Closes the menu even when no entry matched; otherwise its loop would keep running and
        // the sendEvent below would not return.
        menu->close();
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), w.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&w, &e);
}

} // namespace

// The pinned window under real input: mouse, wheel, keys, menu and the
// drag-out of its image as a file.
class PasterInputTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PasterWindow> show(const PasterState& state, const QImage& image = quadrantPicture())
    {
        // The id given here is what dragOut later expects as the file name, ABC234.png. The caller
        // owns the window, and gets null if it was not exposed in time, which is why the tests
        // check the pointer first.
        auto w = std::make_unique<PasterWindow>(QStringLiteral("ABC234"), image, state);
        // With delete-on-close left on, a test that closes the window would have Qt delete an
        // object the unique_ptr deletes again.
        w->setAttribute(Qt::WA_DeleteOnClose, false); // the test owns it
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, including the tests that send no xdotool
        // input.
        if (!hasTool(QStringLiteral("xdotool")))
            QSKIP("xdotool is not installed");
    }

    void clickRestoresThumbnailDragMovesIt()
    {
        auto w = show(at(QPoint(300, 300), 2.0));
        QVERIFY(w);
        w->setThumbnail(true);
        QSignalSpy reports(w.get(), &PasterWindow::stateChanged);
        const QPoint c = w->geometry().center();
        // Two relative moves of 25 pixels add up to 50, so the left edge goes from 300 to 350
        // while the top stays at 300. The drag must leave the thumbnail as it is; only a click
        // without movement restores it.
        QVERIFY(xdotool({"mousemove", QString::number(c.x()), QString::number(c.y()), "mousedown", "1", "mousemove_relative",
                         "--", "25", "0", "mousemove_relative", "--", "25", "0", "mouseup", "1"}));
        QTRY_COMPARE(w->geometry().topLeft(), QPoint(350, 300));
        QVERIFY(w->state().thumbnail);
        // The move has to be reported as well as shown. The emptiness check comes first because
        // last() must not be called on an empty list. Argument 1 of stateChanged carries the
        // state.
        QTRY_VERIFY(!reports.isEmpty() && reports.last().at(1).value<PasterState>().pos == QPoint(350, 300));

        // The window has moved, so its centre is taken again before the click.
        const QPoint c2 = w->geometry().center();
        QVERIFY(xdotool({"mousemove", QString::number(c2.x()), QString::number(c2.y()), "click", "1"}));
        QTRY_VERIFY(!w->state().thumbnail);
        // The zoom set before the window became a thumbnail survives the round trip.
        QCOMPARE(w->state().scale, 2.0);
    }

    void doubleClickCloses_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("closes");
        QTest::newRow("quick") << 100 << 1 << true;
        // The delay is derived from the platform's double-click interval: with 400 ms, say, the
        // second click comes after 600 ms and counts as a separate click.
        QTest::newRow("slow") << QApplication::doubleClickInterval() + 200 << 1 << false;
    }

    void doubleClickCloses()
    {
        QFETCH(int, delayMs);
        QFETCH(int, button);
        QFETCH(bool, closes);
        auto w = show(at(QPoint(200, 200)));
        QVERIFY(w);
        QSignalSpy closed(w.get(), &PasterWindow::closed);
        const QPoint c = w->geometry().center();
        QStringList args{"mousemove", QString::number(c.x()), QString::number(c.y()), "click", "--repeat", "2", "--delay",
                         QString::number(delayMs), QString::number(button)};
        QVERIFY(xdotool(args));
        if (closes) {
            QTRY_COMPARE(closed.count(), 1);
            // Argument 1 of closed tells a plain close (false) from the Destroy menu entry (true).
            QCOMPARE(closed.at(0).at(1).toBool(), false);
        } else {
            QTest::qWait(QApplication::doubleClickInterval() + 100); // an absent close
            QCOMPARE(closed.count(), 0);
        }
    }

    void rightDoubleClickKeepsWindow()
    {
        auto w = show(at(QPoint(200, 200)));
        QVERIFY(w);
        QSignalSpy closed(w.get(), &PasterWindow::closed);
        // mouseDClick delivers its events directly, so the count can be checked without waiting.
        QTest::mouseDClick(w.get(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
        QCOMPARE(closed.count(), 0);
    }

    // Plain, Ctrl, Shift and Ctrl+Shift under each configured action.
    void wheelTable_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("configured");
        QTest::addColumn<QString>("changes");
        const QList<QPair<int, QString>> actions{{int(WheelAction::Zoom), "scale"},
                                                 {int(WheelAction::Opacity), "opacity"},
                                                 {int(WheelAction::Rotate), "rotation"},
                                                 {int(WheelAction::None), ""}};
        const QList<QPair<int, const char*>> mods{{int(Qt::NoModifier), "plain"},
                                                  {int(Qt::ControlModifier), "ctrl"},
                                                  {int(Qt::ShiftModifier), "shift"},
                                                  {int(Qt::ControlModifier | Qt::ShiftModifier), "ctrl+shift"}};
        // Four modifier sets times four actions give 16 rows, named like "ctrl+shift opacity".
        for (const auto& m : mods)
            for (const auto& a : actions)
                QTest::addRow("%s %s", m.second, a.second.isEmpty() ? "none" : qPrintable(a.second))
                    << m.first << a.first << a.second;
    }

    void wheelTable()
    {
        QFETCH(int, modifiers);
        QFETCH(int, configured);
        QFETCH(QString, changes);
        PasterState s = at(QPoint(400, 300));
        // Half opacity leaves room for a step in either direction, so a change can't be hidden by
        // a limit.
        s.opacity = 0.5;
        auto w = show(s);
        QVERIFY(w);
        // Only the slot the modifiers pick gets the action under test.
        const auto mods = Qt::KeyboardModifiers(modifiers);
        // The setWheelActions arguments are the plain, Ctrl and Shift slots, in that order. Ctrl
        // is tested first, so the Ctrl+Shift rows expect the Ctrl slot to win; the other two slots
        // do nothing.
        const auto action = WheelAction(configured);
        const WheelAction other = WheelAction::None;
        if (mods & Qt::ControlModifier)
            w->setWheelActions(other, action, other);
        else if (mods & Qt::ShiftModifier)
            w->setWheelActions(other, other, action);
        else
            w->setWheelActions(action, other, other);
        const PasterState before = w->state();
        sendWheel(w.get(), 120, mods);
        const PasterState after = w->state();
        // Each comparison sets "did it change" against "should it change", so a wheel step that
        // also alters one of the other two properties fails too.
        QCOMPARE(!fuzzyEqual(after.scale, before.scale), changes == "scale");
        QCOMPARE(!fuzzyEqual(after.opacity, before.opacity), changes == "opacity");
        QCOMPARE(after.rotation != before.rotation, changes == "rotation");
    }

    void touchpadDeltasMakeWholeSteps()
    {
        auto w = show(at(QPoint(400, 300)));
        QVERIFY(w);
        w->setWheelActions(WheelAction::Rotate, WheelAction::Opacity, WheelAction::Zoom);
        // Seven deltas of 15 make 105, short of the 120 that one step needs, so nothing turns yet.
        // The eighth reaches 120 and rotates by 90. No remainder may be left over, as the
        // following -120 must give exactly one step back to 0.
        for (int i = 0; i < 7; ++i)
            sendWheel(w.get(), 15, Qt::NoModifier);
        QCOMPARE(w->state().rotation, 0);
        sendWheel(w.get(), 15, Qt::NoModifier);
        QCOMPARE(w->state().rotation, 90);
        sendWheel(w.get(), -120, Qt::NoModifier); // a classic notch: one step
        QCOMPARE(w->state().rotation, 0);
    }

    void realWheelZoomsUnderCursor()
    {
        auto w = show(at(QPoint(400, 300)));
        QVERIFY(w);
        // The window's top-left is (400, 300) at scale 1, so the offset (50, 20) is also the image
        // pixel.
        const QPoint cursor(450, 320); // image pixel (50, 20)
        // Button 4 is wheel up under X11.
        QVERIFY(xdotool({"mousemove", QString::number(cursor.x()), QString::number(cursor.y()), "click", "4"}));
        QTRY_VERIFY(w->state().scale > 1.05);
        // The pixel under the cursor stays there: top-left = anchor - 50 x 1.1.
        QVERIFY((w->geometry().topLeft() - QPoint(450 - 55, 320 - 22)).manhattanLength() <= 2);
    }

    void keys()
    {
        auto w = show(at(QPoint(100, 100), 2.0));
        QVERIFY(w);
        QSignalSpy copies(w.get(), &PasterWindow::requestCopy);
        QSignalSpy saves(w.get(), &PasterWindow::requestSave);
        QSignalSpy ocr(w.get(), &PasterWindow::requestOcr);
        QSignalSpy closed(w.get(), &PasterWindow::closed);
        // The picture is 200 x 100, shown at scale 2. The copy must come out as 100 x 200:
        // rotation is applied to it, zoom is not.
        w->rotateBy(90);
        QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(copies.count(), 1);
        QCOMPARE(copies.at(0).at(0).value<QImage>().size(), QSize(100, 200)); // turned, unzoomed
        QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saves.count(), 1);
        QTest::keyClick(w.get(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(ocr.count(), 1);
        QTest::keyClick(w.get(), Qt::Key_1);
        QCOMPARE(w->state().scale, 1.0);
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(1).toBool(), false);
        QTest::keyClick(w.get(), Qt::Key_Escape); // closing is one-way
        QCOMPARE(closed.count(), 1);
    }

    // Each entry acts on the window; an entry that changes the state has it
    // reported once, as the window holds it, so that it is stored.
    void menuEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("stored");
        QTest::newRow("rotate cw") << "Rotate 90 CW" << true;
        QTest::newRow("rotate ccw") << "Rotate 90 CCW" << true;
        QTest::newRow("flip h") << "Flip horizontal" << true;
        QTest::newRow("flip v") << "Flip vertical" << true;
        QTest::newRow("thumbnail") << "Thumbnail" << true;
        QTest::newRow("hide") << "Hide" << true;
        QTest::newRow("shadow") << "Shadow" << false;
        QTest::newRow("100%") << "100%" << true;
        QTest::newRow("close") << "Close" << false;
        QTest::newRow("destroy") << "Destroy" << false;
        QTest::newRow("copy") << "Copy" << false;
    }

    void menuEntries()
    {
        QFETCH(QString, entry);
        QFETCH(bool, stored);
        auto w = show(at(QPoint(100, 100), 1.5));
        QVERIFY(w);
        // Flushing before the spies exist keeps a report still pending from showing the window out
        // of the count.
        w->flushSave(); // only what the entry reports counts
        QSignalSpy closed(w.get(), &PasterWindow::closed);
        QSignalSpy copies(w.get(), &PasterWindow::requestCopy);
        QSignalSpy reports(w.get(), &PasterWindow::stateChanged);
        chooseFromMenu(*w, entry);
        // Brings out a report that is still being held back, so the count below is final without
        // waiting.
        w->flushSave();
        const PasterState s = w->state();
        QCOMPARE(reports.size(), stored ? 1 : 0);
        if (stored)
            QCOMPARE(reports.first().at(1).value<PasterState>(), s);
        if (entry == "Rotate 90 CW")
            QCOMPARE(s.rotation, 90);
        else if (entry == "Rotate 90 CCW")
            QCOMPARE(s.rotation, 270);
        else if (entry == "Flip horizontal")
            QVERIFY(s.flipH);
        else if (entry == "Flip vertical")
            QVERIFY(s.flipV);
        else if (entry == "Thumbnail")
            QVERIFY(s.thumbnail);
        else if (entry == "Hide")
            QVERIFY(!s.visible && w->isHidden());
        else if (entry == "Shadow")
            QVERIFY(!w->borderVisible());
        else if (entry == "100%")
            QCOMPARE(s.scale, 1.0);
        else if (entry == "Close" || entry == "Destroy")
            QCOMPARE(closed.value(0).value(1).toBool(), entry == "Destroy");
        else if (entry == "Copy")
            QCOMPARE(copies.count(), 1);
    }

    // Alt + drag hands the image out as <id>.png; short of the start-drag
    // distance nothing happens, and the window stays where it is.
    void dragOut()
    {
        DropTarget target;
        target.setWindowFlag(Qt::FramelessWindowHint);
        target.setGeometry(900, 100, 300, 300);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        auto w = show(at(QPoint(100, 100)));
        QVERIFY(w);
        const QPoint c = w->geometry().center();
        const QString x = QString::number(c.x()), y = QString::number(c.y());
        // Moves only 2 pixels. Alt is released at the end because a key left down in the window
        // system would affect the input of later tests.
        QVERIFY(xdotool({"mousemove", x, y, "keydown", "alt", "mousedown", "1", "mousemove_relative", "--", "2", "0",
                         "mouseup", "1", "keyup", "alt"}));
        QTest::qWait(200); // an absent drag
        QVERIFY(target.urls.isEmpty());
        QCOMPARE(w->geometry().topLeft(), QPoint(100, 100));

        // What a drop receives: <id>.png holding exactly the handed-out pixels.
        QTemporaryDir folder;
        // makeDragMime hands ownership to the caller.
        std::unique_ptr<QMimeData> mime(PasterWindow::makeDragMime(w->renderedImage(), folder.path(), w->id()));
        QVERIFY(mime);
        const QString file = mime->urls().value(0).toLocalFile();
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("ABC234.png"));
        // QImage equality depends on the format as well, and a PNG may load in another one, so
        // both sides are converted first.
        QCOMPARE(QImage(file).convertToFormat(QImage::Format_ARGB32),
                 w->renderedImage().convertToFormat(QImage::Format_ARGB32));
    }

    void dragFileNameStaysInFolder_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("file");
        QTest::newRow("id") << "ABC234" << "ABC234.png";
        QTest::newRow("blank") << "  " << "korvane.png";
        QTest::newRow("escaping path") << "../../evil" << "evil.png";
        QTest::newRow("dots") << ".." << "korvane.png";
    }

    void dragFileNameStaysInFolder()
    {
        QFETCH(QString, base);
        QFETCH(QString, file);
        QTemporaryDir dir;
        std::unique_ptr<QMimeData> mime(PasterWindow::makeDragMime(quadrantPicture(), dir.path(), base));
        QVERIFY(mime);
        // Comparing the full path proves both the cleaned name and the folder: "../../evil" must
        // end up as evil.png directly inside dir, and names with nothing usable fall back to
        // korvane.png.
        QCOMPARE(mime->urls().value(0).toLocalFile(), dir.filePath(file));
        QVERIFY(QFile::exists(dir.filePath(file)));
        // A null image or a null folder gives no mime data at all.
        QVERIFY(!PasterWindow::makeDragMime(QImage(), dir.path(), base));
        QVERIFY(!PasterWindow::makeDragMime(quadrantPicture(), QString(), base));
    }

    // The dragged picture's file cannot be written whole (a full disk): no
    // drag with a cut-off file, and the reason in the log.
    void dragFileOnAFullDisk()
    {
        QTemporaryDir dir;
        kv::test::FullDisk disk(dir.filePath(QStringLiteral("drag")), 1024);
        // Where the small disk can't be set up, the test is skipped instead of failing.
        if (!disk.problem().isEmpty())
            QSKIP(qPrintable(disk.problem()));
        disk.fill();
        kv::test::MessageCapture capture;
        QVERIFY(!PasterWindow::makeDragMime(quadrantPicture(), disk.folder(), QStringLiteral("ABC234")));
        // The failed write must leave no partial file under the final name, and the capture,
        // started before the call, must hold exactly one line with the system's reason.
        QVERIFY(!QFile::exists(disk.folder() + QStringLiteral("/ABC234.png")));
        QCOMPARE(capture.lines().filter(QStringLiteral("No space left on device")).size(), 1);
        // With room again, the same call with the same name must succeed, so the earlier failure
        // leaves nothing behind that blocks it.
        disk.space();
        std::unique_ptr<QMimeData> mime(PasterWindow::makeDragMime(quadrantPicture(), disk.folder(), QStringLiteral("ABC234")));
        QVERIFY(mime);
        QCOMPARE(QImage(disk.folder() + QStringLiteral("/ABC234.png")).size(), quadrantPicture().size());
    }
};

// The test class is declared in this source file, so its generated moc code has to be included
// after it.
QTEST_MAIN(PasterInputTest)
#include "test_input.moc"
