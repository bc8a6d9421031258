// Every command reaches its component: hotkeys, tray, the quick drag,
// command lines, finished snips and configuration changes.
#include "app/CommandRouter.h"
#include "app/ImageSaver.h"
#include "app/RouteTargets.h"
#include "core/Config.h"
#include "core/HistoryManager.h"
#include "input/Hotkeys.h"
#include "snip/SnipTypes.h"
#include "ui/HistoryDialog.h"
#include "ui/Theme.h"

#include "SyntheticImages.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stands in for the snip controller. It keeps the requests in the order they came and counts the
// other calls, so a test can read afterwards what the router passed on. From a recorded snip it
// keeps only the selection rectangle, and that is what the tests compare.
struct FakeSnipper : kv::ISnipTarget {
    QList<kv::SnipRequest> started;
    // Set by a test to play a running snip; start() leaves it alone, so starting a snip here does
    // not make one count as running.
    bool active = false;
    int pastedSelections = 0;
    int quickDragsFinished = 0;
    QList<QRect> recorded;
    void start(const kv::SnipRequest& r) override { started << r; }
    void recordSnip(const kv::SnipResult& r) override { recorded << r.selectionPhys; }
    bool isActive() const override { return active; }
    void pasteSelection() override { ++pastedSelections; }
    void finishQuickDrag() override { ++quickDragsFinished; }
};

struct FakePasters : kv::IPasteTarget {
    // Of the image only the size is kept, so a test tells pinned pictures apart by giving them
    // different sizes.
    struct Pin {
        QSize size;
        QPoint pos;
        int group;
    };
    QList<Pin> pinned;
    int clipboardPastes = 0;
    int toggles = 0;
    int groupSwitches = 0;
    void pasteImage(const QImage& image, const QPoint& pos, int group) override { pinned << Pin{image.size(), pos, group}; }
    QString pasteFromClipboard() override
    {
        ++clipboardPastes;
        return {};
    }
    void toggleAllVisible() override { ++toggles; }
    void nextGroup() override { ++groupSwitches; }
};

// Builds a finished snip whose picture is exactly as large as the selection, so its size can be
// followed to the clipboard, a pin or a file. In these tests dest 0 ends on the clipboard, 1 in a
// file, 2 as a pin and 3 at text recognition. With no path given, outputPath stays empty, which is
// the case where the user is asked.
kv::SnipResult result(int dest, const QRect& sel, const QString& path = {})
{
    kv::SnipResult r;
    r.image = kv::test::solidPicture(sel.width(), sel.height(), Qt::darkCyan);
    r.rect = r.selectionPhys = sel;
    r.dest = dest;
    r.outputPath = path;
    return r;
}

} // namespace

// The router is driven directly through its public methods, and the results are read from the two
// fakes, the clipboard, the saver's signals and the log. The temporary folder is shared by all
// tests of the class, so each test that writes files picks names of its own.
class RouterTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Members are destroyed in reverse order, so the router goes first, while the fakes, the saver
    // and the configuration it was given still exist. Keep router_ last.
    std::unique_ptr<kv::Config> config_;
    std::unique_ptr<kv::ImageSaver> saver_;
    FakeSnipper snipper_;
    FakePasters pasters_;
    std::unique_ptr<kv::CommandRouter> router_;

private Q_SLOTS:
    // Runs before each test function and each data row, so counters and lists never carry over
    // from one row to the next.
    void init()
    {
        config_ = std::make_unique<kv::Config>(dir_.filePath(QStringLiteral("config.ini")));
        saver_ = std::make_unique<kv::ImageSaver>(config_.get());
        // The fakes are assigned in place: they keep their addresses and only their contents start
        // afresh.
        snipper_ = {};
        pasters_ = {};
        router_ = std::make_unique<kv::CommandRouter>(config_.get());
        router_->setSnipTarget(&snipper_);
        router_->setPasteTarget(&pasters_);
        router_->setImageSaver(saver_.get());
    }

    // Hotkey action -> the request the snip controller gets.
    void hotkeyStartsItsSnip_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("dest");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<bool>("finishOnRelease");
        QTest::newRow("Snip") << int(kv::HotkeyAction::Snip) << 0 << false << false;
        // Goes to the same destination as a plain snip; the only difference is that it finishes
        // when the mouse button is released.
        QTest::newRow("Snip and copy") << int(kv::HotkeyAction::SnipAndCopy) << 0 << false << true;
        QTest::newRow("Snip to file") << int(kv::HotkeyAction::SnipToFile) << 1 << false << false;
        QTest::newRow("Snip full screen") << int(kv::HotkeyAction::SnipFullscreen) << 0 << true << false;
        QTest::newRow("Recognize text") << int(kv::HotkeyAction::Ocr) << 3 << false << false;
    }
    void hotkeyStartsItsSnip()
    {
        QFETCH(int, action);
        router_->onHotkey(kv::HotkeyAction(action));
        QCOMPARE(snipper_.started.size(), 1);
        const kv::SnipRequest& r = snipper_.started.first();
        // QTEST compares with the column of that name in the current data row.
        QTEST(r.dest, "dest");
        QTEST(r.fullscreen, "fullscreen");
        QTEST(r.finishOnRelease, "finishOnRelease");
        QVERIFY(r.outputPath.isEmpty());
        // No start point at all, which is not the same as a start at (0, 0): a hotkey snip must
        // not look like a quick drag already under way.
        QVERIFY(!r.dragStart);
        // The counters only go up from zero, so a sum of 0 proves that none of the three was
        // called.
        QCOMPARE(pasters_.clipboardPastes + pasters_.toggles + pasters_.groupSwitches, 0);
    }

    void hotkeysForPinnedImages()
    {
        router_->onHotkey(kv::HotkeyAction::TogglePasters);
        router_->onHotkey(kv::HotkeyAction::SwitchGroup);
        // Numbers that must not be taken for another action: after them the toggle and group
        // counts are still 1 each and no snip has started.
        router_->onHotkey(kv::HotkeyAction(8));
        router_->onHotkey(kv::HotkeyAction(-1));
        QCOMPARE(pasters_.toggles, 1);
        QCOMPARE(pasters_.groupSwitches, 1);
        QVERIFY(snipper_.started.isEmpty());
    }

    // The Paste hotkey pins a running snip's selection; the tray never does.
    void pasteDuringASnip()
    {
        // No snip is running yet, so the hotkey pastes the clipboard. Once active is set, the same
        // hotkey goes to the snip and the clipboard count stays at 1. The tray entry, used with
        // the snip still running, raises that count to 2 and leaves the snip's count at 1.
        router_->onHotkey(kv::HotkeyAction::Paste);
        QCOMPARE(pasters_.clipboardPastes, 1);
        snipper_.active = true;
        router_->onHotkey(kv::HotkeyAction::Paste);
        QCOMPARE(snipper_.pastedSelections, 1);
        QCOMPARE(pasters_.clipboardPastes, 1);
        router_->pasteFromTray();
        QCOMPARE(pasters_.clipboardPastes, 2);
        QCOMPARE(snipper_.pastedSelections, 1);
    }

    void quickDragPinsFromWhereItStarted()
    {
        router_->onQuickDrag(QPoint(0, 0)); // the origin is a drag start like any other
        // QPoint(0, 0) counts as null in Qt, so a check with isNull() would lose this start point;
        // the optional keeps "no start" and "start at the origin" apart. takeFirst() also empties
        // the list for the size check below.
        QCOMPARE(snipper_.started.takeFirst().dragStart, std::optional<QPoint>(QPoint(0, 0)));
        router_->onQuickDrag(QPoint(300, 200));
        router_->onQuickDragReleased();
        QCOMPARE(snipper_.started.size(), 1);
        QCOMPARE(snipper_.started.first().dest, 2);
        QCOMPARE(snipper_.started.first().dragStart, std::optional<QPoint>(QPoint(300, 200)));
        // The release ends the drag already begun; it adds no request of its own, as the list size
        // of 1 shows.
        QCOMPARE(snipper_.quickDragsFinished, 1);
    }

    // Without its component a route says so and does nothing else.
    void missingComponentsAreLogged()
    {
        // Given a configuration but no snip target, paste target, saver or history, so each route
        // below meets its missing component.
        kv::CommandRouter bare(config_.get());
        kv::test::MessageCapture log;
        bare.onHotkey(kv::HotkeyAction::Snip);
        bare.onHotkey(kv::HotkeyAction::Paste);
        bare.onSnipFinished(result(3, QRect(0, 0, 4, 4)));
        bare.showHistory();
        QVERIFY(log.contains(QStringLiteral("History: the history store is not available")));
        QVERIFY(log.contains(QStringLiteral("Snip: the snip controller is not available")));
        QVERIFY(log.contains(QStringLiteral("Paste: the pinned-image manager is not available")));
        QVERIFY(log.contains(QStringLiteral("Recognize text: the OCR engine is not available")));
    }

    void registrationFailureIsToldOnce()
    {
        // A spy records only what is emitted after it was made, so it has to come before the call.
        QSignalSpy notify(router_.get(), &kv::CommandRouter::notify);
        kv::test::MessageCapture log;
        router_->onHotkeyRegistrationFailed(kv::HotkeyAction::Paste, QKeySequence(Qt::Key_F3), QStringLiteral("taken"));
        QVERIFY(log.contains(QStringLiteral("Hotkey Paste (F3) not registered: taken")));
        QCOMPARE(notify.size(), 1);
        QCOMPARE(notify.at(0).at(0).toString(), QStringLiteral("Hotkey unavailable"));
        QCOMPARE(notify.at(0).at(1).toString(), QStringLiteral("Paste (F3): taken"));
    }

    void clipboardSnip()
    {
        router_->onSnipFinished(result(0, QRect(10, 20, 30, 40)));
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(30, 40));
        QVERIFY(pasters_.pinned.isEmpty());

        // Switched on between two snips of the same router, so the setting has to take effect
        // without building a new one. The second snip has another size, 50 x 60 instead of 30 x
        // 40, so the clipboard check cannot pass on the first picture.
        config_->setValue("Snip/copy_then_pin", true);
        router_->onSnipFinished(result(0, QRect(10, 20, 50, 60)));
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(50, 60));
        QCOMPARE(pasters_.pinned.size(), 1);
        // The pin opens at the selection's top left corner, so it lies over what was snipped.
        QCOMPARE(pasters_.pinned.first().pos, QPoint(10, 20));
        QCOMPARE(pasters_.pinned.first().group, -1);
    }

    // A failed copy never wipes what the user had copied.
    void nullImageKeepsTheClipboard()
    {
        // A known text acts as a marker: any write to the clipboard, even of an empty image, would
        // replace it.
        QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
        router_->copyImage(QImage());
        // The selection is a valid 1 x 1 rectangle and only the image is null, so a check of the
        // selection alone would let this through.
        kv::SnipResult empty = result(0, QRect(0, 0, 1, 1));
        empty.image = QImage();
        router_->onSnipFinished(empty);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
    }

    void pinSnipOpensAtTheSelection()
    {
        kv::test::MessageCapture log;
        // A screen to the left of the primary one has negative coordinates; x = -1920 must reach
        // the pin and the log unchanged, not clamped to 0.
        router_->onSnipFinished(result(2, QRect(-1920, 5, 30, 40)));
        QCOMPARE(pasters_.pinned.size(), 1);
        QCOMPARE(pasters_.pinned.first().pos, QPoint(-1920, 5));
        QCOMPARE(pasters_.pinned.first().size, QSize(30, 40));
        QVERIFY(log.contains(QStringLiteral("Screenshot (-1920, 5, 30 x 40) destination: 2")));
    }

    void fileSnipWithAPathSavesWithoutAsking()
    {
        QSignalSpy saved(saver_.get(), &kv::ImageSaver::saved);
        // No test creates the cli folder, so saving has to make it first.
        const QString path = dir_.filePath(QStringLiteral("cli/shot.png"));
        router_->onSnipFinished(result(1, QRect(0, 0, 30, 40), path));
        // The save is reported by signal, so the test lets the event loop run until it comes. The
        // snip must already be recorded when it does, as the check of the list does not wait.
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 20000);
        QCOMPARE(QImage(path).size(), QSize(30, 40));
        QCOMPARE(snipper_.recorded, QList<QRect>{QRect(0, 0, 30, 40)});
    }

    // A snip whose file cannot be written is told, and never recorded as
    // taken: no history entry, no sound.
    void failedFileSnipIsNotRecorded()
    {
        QSignalSpy failed(saver_.get(), &kv::ImageSaver::failed);
        // No folder can be made under /proc, not even by root, so the save fails whatever rights
        // the test runs with.
        router_->onSnipFinished(result(1, QRect(0, 0, 30, 40), QStringLiteral("/proc/korvane/shot.png")));
        // Waiting for the failure first gives the next check its meaning: before it, an empty list
        // could just mean that the save had not ended.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QVERIFY(snipper_.recorded.isEmpty());
    }

    void fileSnipWithoutAPathAsks()
    {
        QSignalSpy saved(saver_.get(), &kv::ImageSaver::saved);
        const QString path = dir_.filePath(QStringLiteral("asked.png"));
        // Set before the snip is handed over, because a modal dialog may hold up that call until
        // it is closed. The timer then fires in the dialog's own event loop, fills in the name and
        // accepts.
        QTimer::singleShot(0, [path] {
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // This object name belongs to the file name field of Qt's own dialog; a native file
            // dialog has no such child widget.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        router_->onSnipFinished(result(1, QRect(0, 0, 30, 40)));
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 20000);
        QCOMPARE(saved.at(0).at(0).toString(), path);
        QCOMPARE(snipper_.recorded.size(), 1);
    }

    // One history browser at a time; its pin, copy and save reach their
    // routes, null images are ignored, and a closed browser is made anew.
    void historyBrowser()
    {
        kv::HistoryManager history(dir_.filePath(QStringLiteral("history")), config_.get());
        history.load();
        router_->setHistory(&history);
        // Counts only visible dialogs, so a browser that is closed but not yet deleted is left
        // out.
        auto browsers = [] {
            QList<kv::HistoryDialog*> found;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<kv::HistoryDialog*>(w); d && d->isVisible())
                    found << d;
            return found;
        };
        router_->showHistory();
        router_->showHistory();
        QCOMPARE(browsers().size(), 1);
        // Becomes null when the dialog is deleted, which lets the test see the deletion without
        // touching a dangling pointer.
        QPointer<kv::HistoryDialog> browser = browsers().first();
        QVERIFY(browser->testAttribute(Qt::WA_DeleteOnClose));

        // The null image goes first; a list of exactly one pin after both signals shows that it
        // was dropped.
        Q_EMIT browser->pinRequested(QImage());
        Q_EMIT browser->pinRequested(kv::test::solidPicture(30, 40, Qt::darkCyan));
        QCOMPARE(pasters_.pinned.size(), 1);
        // A picture from the history has no selection to open at, so it gets the same fixed place
        // as pasted files.
        QCOMPARE(pasters_.pinned.first().pos, QPoint(100, 100));
        QCOMPARE(pasters_.pinned.first().group, -1);

        QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
        Q_EMIT browser->copyRequested(QImage());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
        Q_EMIT browser->copyRequested(kv::test::solidPicture(7, 9, Qt::darkCyan));
        QTRY_COMPARE(QGuiApplication::clipboard()->image().size(), QSize(7, 9));

        // The save dialog belongs to the browser.
        QSignalSpy saved(saver_.get(), &kv::ImageSaver::saved);
        const QString path = dir_.filePath(QStringLiteral("from-history.png"));
        // Filled in by the timer's lambda through a reference, which is valid because the function
        // is still waiting for the save when the timer fires. It is compared only after that wait.
        QWidget* parentSeen = nullptr;
        QTimer::singleShot(0, [path, &parentSeen] {
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            parentSeen = dialog->parentWidget();
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        Q_EMIT browser->saveRequested(kv::test::solidPicture(5, 6, Qt::darkCyan));
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 20000);
        QCOMPARE(parentSeen, browser.data());
        QCOMPARE(QImage(path).size(), QSize(5, 6));

        browser->close();
        // A dialog with WA_DeleteOnClose is deleted later, from the event loop, so the pointer is
        // not yet null right after close().
        QTRY_VERIFY(browser.isNull());
        // The router has to notice that its earlier browser is gone and must not try to raise it
        // again.
        router_->showHistory();
        QCOMPARE(browsers().size(), 1);
        router_.reset(); // takes its browser along, before the store goes
        QVERIFY(browsers().isEmpty());
    }

    // Command lines: what the snip controller or the pinned images get.
    void commandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("snips");
        QTest::addColumn<int>("dest");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<int>("clipboardPastes");
        QTest::newRow("nothing") << QStringList{} << 0 << 0 << "" << false << 0;
        QTest::newRow("snip") << QStringList{"snip"} << 1 << 0 << "" << false << 0;
        // Giving an output path is what turns the destination from 0 into 1.
        QTest::newRow("snip to a file") << QStringList{"snip", "--output", "/t/shot.png"} << 1 << 1 << "/t/shot.png"
                                        << false << 0;
        QTest::newRow("full-screen snip to a file")
            << QStringList{"snip", "--fullscreen", "--output", "/t/a.png"} << 1 << 1 << "/t/a.png" << true << 0;
        QTest::newRow("paste alone pins the clipboard") << QStringList{"paste"} << 0 << 0 << "" << false << 1;
        // The snip is dropped, and naming paste twice still pastes once.
        QTest::newRow("later command wins") << QStringList{"snip", "paste", "paste"} << 0 << 0 << "" << false << 1;
        // The long word is no known option: it is passed over, and the clipboard is pasted as with
        // paste alone.
        QTest::newRow("a megabyte of arguments") << QStringList{"paste", QString(1 << 20, QLatin1Char('x'))} << 0 << 0
                                                 << "" << false << 1;
    }
    void commandLines()
    {
        QFETCH(QStringList, args);
        kv::test::MessageCapture log;
        router_->handleArguments(args);
        // The log line shows the command line's head only.
        const QString line = args.join(' ');
        // For the megabyte row the line has 5 + 1 + 1,048,576 = 1,048,582 characters. Its head is
        // "paste ", 294 times x and then "... (1048582 characters)", while the argument count in
        // the log is still 2.
        const QString head = line.size() > 300 ? line.left(300) + QStringLiteral("... (%1 characters)").arg(line.size()) : line;
        QVERIFY(log.contains(QStringLiteral("Parsing command arguments [%1]: %2").arg(args.size()).arg(head)));
        // Holds for every line logged, so no other message may repeat the long argument in full
        // either.
        for (const QString& l : log.lines())
            QVERIFY(l.size() < 1000);
        QTEST(int(snipper_.started.size()), "snips");
        // In rows that start no snip the dest, output and fullscreen columns are fillers and are
        // not compared.
        if (!snipper_.started.isEmpty()) {
            QTEST(snipper_.started.first().dest, "dest");
            QTEST(snipper_.started.first().outputPath, "output");
            QTEST(snipper_.started.first().fullscreen, "fullscreen");
            QVERIFY(!snipper_.started.first().finishOnRelease);
        }
        QTEST(pasters_.clipboardPastes, "clipboardPastes");
    }

    // Good files are pinned at (100, 100); the others are logged each and
    // told to the user once. Files are read off the GUI thread, and only
    // regular ones: a FIFO nobody writes to must not stop the program.
    void pastedFiles()
    {
        const QString good = dir_.filePath(QStringLiteral("good.png"));
        const QString broken = dir_.filePath(QStringLiteral("broken.png"));
        const QString missing = dir_.filePath(QStringLiteral("missing.png"));
        const QString fifo = dir_.filePath(QStringLiteral("fifo.png"));
        const QString folder = dir_.filePath(QStringLiteral("folder.png"));
        const QString huge = dir_.filePath(QStringLiteral("huge.png"));
        QVERIFY(kv::test::solidPicture(7, 9, Qt::darkCyan).save(good));
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        // Opening a FIFO for reading blocks until someone opens it for writing, so its type has to
        // be checked before it is opened.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QDir().mkpath(folder));
        QFile big(huge); // sparse: takes no room on the disk
        // 257 MB, or 269,484,416 bytes, is just past the 256 MB limit. Its size alone must get it
        // refused.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(257) << 20));
        big.close();
        // Should the FIFO be opened after all, a writer lets the reader go
        // again, so that the fault shows as a failure and not as a hang.
        std::atomic<bool> done{false};
        // With O_NONBLOCK, opening a FIFO for writing fails while nobody reads it, so the loop
        // tries again every 200 ms. If a reader does appear, the open succeeds and the close gives
        // that reader an end of file.
        std::thread writer([&] {
            while (!done) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    return;
                }
                QThread::msleep(200);
            }
        });
        QSignalSpy notify(router_.get(), &kv::CommandRouter::notify);
        kv::test::MessageCapture log;
        router_->handleArguments({QStringLiteral("paste"), QStringLiteral("--files"), good, broken, missing, fifo,
                                  folder, huge, QStringLiteral("--fullscreen")});
        // The notice names all the files that failed, so it is the thing to wait for; the good
        // picture must be pinned by then as well.
        QTRY_COMPARE_WITH_TIMEOUT(notify.size(), 1, 10000);
        // Must come before join(): if the FIFO is never opened, this flag is the only thing that
        // ends the writer's loop.
        done = true;
        writer.join();
        QCOMPARE(pasters_.pinned.size(), 1);
        QCOMPARE(pasters_.pinned.first().size, QSize(7, 9));
        QCOMPARE(pasters_.pinned.first().pos, QPoint(100, 100));
        QCOMPARE(pasters_.pinned.first().group, -1);
        // Only the start of the message is compared, as the reason that follows is not fixed here.
        for (const QString& path : {broken, missing})
            QVERIFY(log.contains(QStringLiteral("Cannot pin %1: ").arg(path)));
        for (const QString& path : {fifo, folder})
            QVERIFY(log.contains(QStringLiteral("Cannot pin %1: not a regular file").arg(path)));
        QVERIFY(log.contains(QStringLiteral("Cannot pin %1: the file is larger than 256 MB").arg(huge)));
        QCOMPARE(notify.size(), 1);
        for (const QString& path : {broken, missing, fifo, folder, huge})
            QVERIFY(notify.at(0).at(1).toString().contains(path));
        // The option after the files must not turn the command line into a full-screen snip.
        QVERIFY(snipper_.started.isEmpty());
    }

    // Rebuilds wait for the event loop; the quick-pin switch acts at once.
    void configChanges()
    {
        // init() does not connect the configuration to the router, so without this line the
        // changes below would go unnoticed.
        QObject::connect(config_.get(), &kv::Config::changed, router_.get(), &kv::CommandRouter::onConfigChanged);
        QSignalSpy language(router_.get(), &kv::CommandRouter::languageChangeRequested);
        QSignalSpy engine(router_.get(), &kv::CommandRouter::ocrEngineChangeRequested);
        QSignalSpy translator(router_.get(), &kv::CommandRouter::translatorChangeRequested);
        kv::test::MessageCapture log;

        const kv::theme::Mode before = kv::theme::current();
        // Picks the opposite of the mode in use, so that the theme really has to change whatever
        // it was at the start.
        config_->setValue("theme", before == kv::theme::Mode::Dark ? QStringLiteral("light") : QStringLiteral("dark"));
        config_->setValue("language", QStringLiteral("zh_CN"));
        config_->setValue("Ocr/engine", QStringLiteral("tesseract"));
        config_->setValue("Translate/provider", QStringLiteral("deepl"));
        config_->setValue("Hotkey/win_click_snip", false);
        QVERIFY(log.contains(QStringLiteral("Super + left drag quick pin: off")));
        // No event loop has run since the settings were changed, so the theme is still the old one
        // and no request has been sent.
        QCOMPARE(kv::theme::current(), before);
        QCOMPARE(language.size() + engine.size() + translator.size(), 0);

        // Waiting here runs the event loop. The engine, translator and theme are then checked
        // without a wait, so they have to be done by the time the language request is seen.
        QTRY_COMPARE(language.size(), 1);
        QCOMPARE(engine.size(), 1);
        QCOMPARE(translator.size(), 1);
        QVERIFY(kv::theme::current() != before);
    }
};

// The tests open real dialogs, so the main function made here must create a QApplication, which it
// does when Qt Widgets is in use. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(RouterTest)
#include "test_router.moc"
