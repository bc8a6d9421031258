// The start's read-ahead: nothing while the pinned images are on their way
// back, then one step per turn of the event loop, the program's own events
// served between the steps; the history browser's read-ahead among them.
#include "app/StartupReadAhead.h"
#include "core/Config.h"
#include "core/HistoryManager.h"
#include "ui/HistoryDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kv;

namespace {

// Only ends a hang.
constexpr int kHangMs = 60000;

// Counts the turns of the event loop: a zero timer fires once per turn.
struct TurnCounter {
    TurnCounter()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++turns; });
        timer.start(0);
    }
    QTimer timer;
    int turns = 0;
};

} // namespace

class TestStartupReadAhead : public QObject {
    Q_OBJECT

private slots:
    void stepsWaitForTheRestore();
    void stepsTakeATurnEach_data();
    void stepsTakeATurnEach();
    void historyBrowserAfterItsReadAhead();
};

void TestStartupReadAhead::stepsWaitForTheRestore()
{
    bool restoring = true;
    int ran = 0;
    StartupReadAhead ahead([&restoring] { return restoring; });
    ahead.addStep([&ran] { ++ran; });
    QSignalSpy finished(&ahead, &StartupReadAhead::finished);
    TurnCounter counter;
    ahead.start();
    // Turns go by while the restore runs; the step waits.
    QTRY_VERIFY_WITH_TIMEOUT(counter.turns >= 20, kHangMs);
    QCOMPARE(ran, 0);
    restoring = false;
    QVERIFY(finished.wait(kHangMs));
    QCOMPARE(ran, 1);
}

void TestStartupReadAhead::stepsTakeATurnEach_data()
{
    QTest::addColumn<bool>("history");
    QTest::newRow("plain steps") << false;
    // The browser's read-ahead together held the thread for 10-20 ms.
    QTest::newRow("the history browser's") << true;
}

// Whatever else waits for the GUI thread (a forwarded command, a hotkey)
// gets a turn between any two steps.
void TestStartupReadAhead::stepsTakeATurnEach()
{
    QFETCH(bool, history);
    const QList<std::function<void()>> work =
        history ? HistoryDialog::readAheadSteps() : QList<std::function<void()>>(3, [] {});
    TurnCounter counter;
    QList<int> turnAtStep;
    StartupReadAhead ahead([] { return false; });
    for (const auto& step : work)
        ahead.addStep([&turnAtStep, &counter, step] {
            turnAtStep.append(counter.turns);
            step();
        });
    QSignalSpy finished(&ahead, &StartupReadAhead::finished);
    ahead.start();
    QVERIFY(finished.wait(kHangMs));
    QCOMPARE(turnAtStep.size(), work.size());
    for (qsizetype i = 1; i < turnAtStep.size(); ++i)
        QVERIFY2(turnAtStep[i] > turnAtStep[i - 1], qPrintable(QStringLiteral("steps %1 and %2 in one turn").arg(i).arg(i + 1)));
}

// What was read ahead serves the dialog: every entry shows, every button
// has its icon.
void TestStartupReadAhead::historyBrowserAfterItsReadAhead()
{
    StartupReadAhead ahead([] { return false; });
    for (const auto& step : HistoryDialog::readAheadSteps())
        ahead.addStep(step);
    QSignalSpy finished(&ahead, &StartupReadAhead::finished);
    ahead.start();
    QVERIFY(finished.wait(kHangMs));

    QTemporaryDir dir;
    Config config(dir.filePath(QStringLiteral("config.ini")));
    HistoryManager manager(dir.filePath(QStringLiteral("history")), &config);
    manager.load();
    QImage image(40, 30, QImage::Format_RGB32);
    for (int i = 0; i < 3; ++i) {
        image.fill(QColor::fromHsv(i * 90, 200, 200));
        manager.add(image, HistoryEntry::Snip, {}, QRect());
    }
    HistoryDialog dialog(&manager);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* grid = dialog.findChild<QListWidget*>(QStringLiteral("historyGrid"));
    QVERIFY(grid);
    QCOMPARE(grid->count(), 3);
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    QVERIFY(!buttons.isEmpty());
    for (const QPushButton* button : buttons)
        QVERIFY2(!button->icon().isNull(), qPrintable(button->text()));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestStartupReadAhead test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup_readahead.moc"
