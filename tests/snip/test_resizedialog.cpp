/*
 * Checks the exact-size dialog from its spin boxes and presets up to the selection it changes. The
 * first tests drive a dialog object directly, then getSize runs it modally, placeExactSize is
 * checked as plain geometry, and askExactSize joins the two on a SelectionModel. A modal call
 * blocks its caller, so whenDialogShows must be called first: its timer fires inside the dialog's
 * own event loop and answers from there. The widgets are found by object name, which ties these
 * tests to the names the dialog gives them.
 */
#include "snip/ResizeDialog.h"
#include "snip/SelectionModel.h"

#include <QApplication>
#include <QPointer>
#include <QComboBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace kv;

namespace {

QStringList itemTexts(const QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Waits for the modal exact-size dialog to be up, then lets act answer it.
// The poll ends with the answer, or with the returned timer's deletion.
QTimer* whenDialogShows(std::function<void(ResizeDialog*)> act)
{
    // The lambda holds act by value, since this function has returned long before the first
    // timeout. The timer is also the connection's context, so deleting it ends the polling.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        // While no modal widget is up this is null, and another kind of dialog fails the cast;
        // both just wait for the next tick.
        auto* dialog = qobject_cast<ResizeDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // The deletion waits for the event loop, so the timer and the captured act outlive the
        // call below, even when act closes the dialog.
        poll->deleteLater();
        act(dialog);
    });
    poll->start(10);
    return poll;
}

// Searches all descendants by object name and gives null when none matches, so the name must be
// exactly the dialog's.
QSpinBox* box(QWidget* d, const char* name)
{
    return d->findChild<QSpinBox*>(QLatin1String(name));
}

} // namespace

class ResizeDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_data();
    void construction();
    void presetSetsBothAndComboReturns();
    void typingReplacesTheWidth();
    void getSizeAcceptAndReject();
    void placeExactSize_data();
    void placeExactSize();
    void askExactSizeAppliesOnlyARealChange_data();
    void askExactSizeAppliesOnlyARealChange();
};

void ResizeDialogTest::construction_data()
{
    QTest::addColumn<QSize>("current");
    QTest::addColumn<QSize>("maximum");
    QTest::addColumn<QSize>("value");
    QTest::addColumn<QSize>("rangeMax");
    QTest::addColumn<QStringList>("items");

    // The placeholder at index 0, then the presets in rising order. Those that do not fit
    // therefore drop off the end, and all.mid(0, n) stands for the placeholder and the first n - 1
    // presets.
    const QStringList all{"Presets",   "100 x 100", "200 x 200",  "320 x 240", "500 x 500",
                          "800 x 600", "1024 x 768", "1280 x 720", "1920 x 1080"};
    QTest::newRow("large desktop has every preset") << QSize(640, 480) << QSize(3840, 2160) << QSize(640, 480)
                                                    << QSize(3840, 2160) << all;
    QTest::newRow("1280x800 drops 1920x1080") << QSize(300, 200) << QSize(1280, 800) << QSize(300, 200)
                                              << QSize(1280, 800) << all.mid(0, 8);
    // Four entries remain: 320 x 240 fits into 1000x250, but 500 x 500 is too high although its
    // width would do.
    QTest::newRow("presets must fit both ways") << QSize(10, 10) << QSize(1000, 250) << QSize(10, 10)
                                                << QSize(1000, 250) << all.mid(0, 4);
    // Each side is limited by itself: the width drops from 5000 to 1920 while the height of 900
    // stays.
    QTest::newRow("current above the maximum starts at it") << QSize(5000, 900) << QSize(1920, 1080)
                                                            << QSize(1920, 900) << QSize(1920, 1080) << all;
    // The maximum is raised to at least 1, so the range is never empty and no preset fits into it.
    QTest::newRow("maximum 0x0 gives 1..1") << QSize(50, 50) << QSize(0, 0) << QSize(1, 1) << QSize(1, 1)
                                            << QStringList{"Presets"};
    QTest::newRow("empty current starts at 1") << QSize(0, -4) << QSize(800, 600) << QSize(1, 1) << QSize(800, 600)
                                               << all.mid(0, 6);
}

void ResizeDialogTest::construction()
{
    QFETCH(QSize, current);
    QFETCH(QSize, maximum);
    QFETCH(QSize, value);
    QFETCH(QSize, rangeMax);
    QFETCH(QStringList, items);

    ResizeDialog d(current, maximum);
    // size() here is the size entered in the spin boxes, not the extent of the dialog on the
    // screen.
    QCOMPARE(d.size(), value);
    QCOMPARE(box(&d, "resizeWidth")->minimum(), 1);
    QCOMPARE(box(&d, "resizeHeight")->minimum(), 1);
    QCOMPARE(QSize(box(&d, "resizeWidth")->maximum(), box(&d, "resizeHeight")->maximum()), rangeMax);
    QCOMPARE(box(&d, "resizeWidth")->suffix(), QStringLiteral(" px"));
    QCOMPARE(itemTexts(d.findChild<QComboBox*>("resizePresets")), items);
    QCOMPARE(d.windowTitle(), QStringLiteral("Resize"));
}

void ResizeDialogTest::presetSetsBothAndComboReturns()
{
    ResizeDialog d(QSize(10, 20), QSize(1920, 1080));
    auto* combo = d.findChild<QComboBox*>("resizePresets");
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is sent by hand.
    combo->setCurrentIndex(5);
    Q_EMIT combo->activated(5); // 800 x 600
    QCOMPARE(d.size(), QSize(800, 600));
    // Back at the placeholder, the combo does not go on naming a preset that the next edit may
    // leave behind.
    QCOMPARE(combo->currentIndex(), 0);

    box(&d, "resizeWidth")->setValue(33);
    Q_EMIT combo->activated(0); // "Presets" itself carries no size
    QCOMPARE(d.size(), QSize(33, 600));
    Q_EMIT combo->activated(5); // the same preset again
    QCOMPARE(d.size(), QSize(800, 600));
}

void ResizeDialogTest::typingReplacesTheWidth()
{
    ResizeDialog d(QSize(640, 480), QSize(1920, 1080));
    d.show();
    d.activateWindow();
    // The keys below go to the application's focus widget, which is there only once the window is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // Nothing is clicked or selected first, so this holds only if the width has the focus and its
    // number is selected on opening. Otherwise the digits would join the 640 instead of replacing
    // it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1024"));
    QCOMPARE(d.size(), QSize(1024, 480));
}

void ResizeDialogTest::getSizeAcceptAndReject()
{
    whenDialogShows([](ResizeDialog* d) {
        box(d, "resizeHeight")->setValue(321);
        QTest::keyClick(d, Qt::Key_Return);
    });
    bool ok = false;
    QCOMPARE(ResizeDialog::getSize(QSize(100, 50), QSize(1000, 1000), nullptr, &ok), QSize(100, 321));
    QVERIFY(ok);

    // The height is edited before Escape, so getting 100x50 back proves that a rejected edit is
    // dropped.
    whenDialogShows([](ResizeDialog* d) {
        box(d, "resizeHeight")->setValue(321);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QCOMPARE(ResizeDialog::getSize(QSize(100, 50), QSize(1000, 1000), nullptr, &ok), QSize(100, 50));
    QVERIFY(!ok);

    whenDialogShows([](ResizeDialog* d) { d->close(); });
    // Set to true again because the previous call left it false; closing the window must count as
    // a rejection.
    ok = true;
    QCOMPARE(ResizeDialog::getSize(QSize(7, 8), QSize(1000, 1000), nullptr, &ok), QSize(7, 8));
    QVERIFY(!ok);

    whenDialogShows([](ResizeDialog* d) { d->accept(); }); // ok may be null
    QCOMPARE(ResizeDialog::getSize(QSize(7, 8), QSize(1000, 1000), nullptr, nullptr), QSize(7, 8));
}

void ResizeDialogTest::placeExactSize_data()
{
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QRect>("expected");

    const QRect hd(0, 0, 1920, 1080);
    QTest::newRow("fits where it is") << QRect(100, 100, 50, 50) << QSize(300, 200) << hd << QRect(100, 100, 300, 200);
    // The right edge would be at 100 + 1900 = 2000, 80 past the bounds, so x goes from 100 to 20.
    QTest::newRow("pushed left, width kept") << QRect(100, 0, 50, 50) << QSize(1900, 50) << hd
                                             << QRect(20, 0, 1900, 50);
    QTest::newRow("pushed up, height kept") << QRect(0, 1000, 50, 50) << QSize(50, 1080) << hd
                                            << QRect(0, 0, 50, 1080);
    const QRect twoScreens(-1920, 0, 3840, 1080);
    // The bounds begin at x = -1920, so a negative x is valid and stays. The bottom would be at
    // 500 + 600 = 1100, which moves y up by 20 to 480.
    QTest::newRow("left screen's edge stays inside") << QRect(-1920, 500, 10, 10) << QSize(800, 600) << twoScreens
                                                     << QRect(-1920, 480, 800, 600);
    QTest::newRow("wider than the bounds is cut") << QRect(-1920, 0, 10, 10) << QSize(4000, 50) << twoScreens
                                                  << QRect(-1920, 0, 3840, 50);
    QTest::newRow("null bounds leave it") << QRect(5000, 5000, 1, 1) << QSize(100, 100) << QRect()
                                          << QRect(5000, 5000, 100, 100);
}

void ResizeDialogTest::placeExactSize()
{
    QFETCH(QRect, selection);
    QFETCH(QSize, size);
    QFETCH(QRect, bounds);
    QFETCH(QRect, expected);
    // The qualifier is needed: inside the class the plain name means the test slot, which hides
    // the free function.
    QCOMPARE(kv::placeExactSize(selection, size, bounds), expected);
}

void ResizeDialogTest::askExactSizeAppliesOnlyARealChange_data()
{
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<bool>("annotating");
    // QSize() is the invalid size, which the answering lambda turns into a reject.
    QTest::addColumn<QSize>("typed"); // invalid: reject the dialog
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("changed");

    const QRect start(100, 0, 200, 100);
    QTest::newRow("new size, pushed inside") << start << false << QSize(1900, 100) << QRect(20, 0, 1900, 100)
                                             << true;
    QTest::newRow("accepted unchanged") << start << false << QSize(200, 100) << start << false;
    QTest::newRow("rejected") << start << false << QSize() << start << false;
    // The dialog still appears and is accepted here; the model just keeps its rectangle.
    QTest::newRow("annotating ignores it") << start << true << QSize(300, 300) << start << false;
    QTest::newRow("no selection, no dialog") << QRect() << false << QSize(300, 300) << QRect() << false;
}

void ResizeDialogTest::askExactSizeAppliesOnlyARealChange()
{
    QFETCH(QRect, selection);
    QFETCH(bool, annotating);
    QFETCH(QSize, typed);
    QFETCH(QRect, expected);
    QFETCH(bool, changed);

    SelectionModel model;
    model.setBounds(QRect(0, 0, 1920, 1080));
    model.setSelection(selection);
    if (annotating)
        model.beginAnnotating();
    // Attached after the model is set up, so it counts only what askExactSize causes.
    QSignalSpy rects(&model, &SelectionModel::rectChanged);
    bool shown = false;
    // After an answer the timer deletes itself and the QPointer turns null, which makes the later
    // delete harmless. In the row without a dialog the timer is still running, and that delete
    // stops it before the captured shown goes out of scope.
    QPointer<QTimer> poll = whenDialogShows([typed, &shown](ResizeDialog* d) {
        shown = true;
        QCOMPARE(box(d, "resizeWidth")->maximum(), 1920); // the bounds are the maximum
        if (!typed.isValid())
            return d->reject();
        box(d, "resizeWidth")->setValue(typed.width());
        box(d, "resizeHeight")->setValue(typed.height());
        d->accept();
    });
    QCOMPARE(askExactSize(model, nullptr), changed);
    delete poll;
    QCOMPARE(shown, !selection.isEmpty());
    QCOMPARE(model.rect(), expected);
    // Position and size may change together, as in the first row, yet must be announced by one
    // signal.
    QCOMPARE(rects.size(), changed ? 1 : 0);
}

QTEST_MAIN(ResizeDialogTest)
#include "test_resizedialog.moc"
