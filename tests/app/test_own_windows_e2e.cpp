// The built program's own windows among its pinned images, under openbox
// with a real tray, driven with XTest as a user drives them: Preferences
// opens above a pin that covers its place and stays above pins that come
// later, takes the clicks and keys aimed at it, and its hotkey fields take
// every key, one held by another program and our own hotkeys included.
#include "ExternalTool.h"
#include "KorvaneProcess.h"
#include "OtherClient.h"
#include "TrayHost.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

using namespace kv::test;

namespace {

constexpr int kWaitMs = kProgramWaitMs;
const QColor kPinColor(255, 0, 255);

QStringList pinnedWindows()
{
    return xdoSearchVisible(QStringLiteral("^Korvane [A-Za-z0-9]+$"));
}

// How many pixels of the area show the pin's colour.
int pinPixelsIn(const QRect& area)
{
    const QImage shot = primaryScreenPixels(area).convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            count += shot.pixelColor(x, y) == kPinColor;
    return count;
}

} // namespace

class OwnWindowsEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TrayHost> tray_;
    std::unique_ptr<KorvaneProcess> korvane_;
    QString pinFile_;

    // Pins the big picture at the files' place; waits until count are shown.
    void pin(int count)
    {
        QCOMPARE(korvane_->forward({QStringLiteral("paste"), QStringLiteral("--files"), pinFile_}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(pinnedWindows().size(), count, kWaitMs);
    }

    // Preferences from the tray menu; its window once it has the focus.
    QString openPreferences()
    {
        const int entry = tray_->entryId(QStringLiteral("Preferences..."));
        if (entry < 0 || tray_->command(QStringLiteral("click %1").arg(entry)).isEmpty())
            return {};
        if (!waitForFocusedWindow(QStringLiteral("^Preferences$")))
            return {};
        return xdoSearchVisible(QStringLiteral("^Preferences$")).value(0);
    }

    // The dialog's inner part on the screen: xdotool may place a managed
    // window's client some pixels off by its frame.
    static QRect innerArea(const QString& window) { return xdoWindowGeometry(window).adjusted(20, 20, -20, -20); }

private Q_SLOTS:
    void initTestCase()
    {
        QImage big(1500, 850, QImage::Format_RGB32);
        big.fill(kPinColor);
        pinFile_ = dir_.filePath(QStringLiteral("big.png"));
        QVERIFY(big.save(pinFile_));
        tray_ = std::make_unique<TrayHost>(QStringLiteral("sni"));
        QVERIFY(tray_->ready());
        korvane_ = std::make_unique<KorvaneProcess>();
        QVERIFY(!tray_->waitFor(QStringLiteral("ITEM ")).isNull());
        QVERIFY2(korvane_->waitForLog(QStringLiteral("Parsing command arguments")), qPrintable(korvane_->log()));
    }

    void cleanupTestCase()
    {
        korvane_.reset();
        tray_.reset();
    }

    // A pin over the place where Preferences opens, and one pinned while it
    // is open: neither covers it, and a click into it, then Escape, reach
    // it (closing it), not a pin.
    void preferencesStaysAbovePins()
    {
        pin(1);
        const QString window = openPreferences();
        QVERIFY(!window.isEmpty());
        const QRect area = innerArea(window);
        QVERIFY(!area.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(pinPixelsIn(area), 0, kWaitMs);
        pin(2);
        QTRY_COMPARE_WITH_TIMEOUT(pinPixelsIn(area), 0, kWaitMs);

        QVERIFY(xdoClick(QPoint(area.left() + 4, area.center().y()))); // the dialog's own margin
        QVERIFY(waitForFocusedWindow(QStringLiteral("^Preferences$")));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(xdoSearchVisible(QStringLiteral("^Preferences$")).isEmpty(), kWaitMs);
        QCOMPARE(pinnedWindows().size(), 2);
    }

    // From the tab bar (it has the focus) to the Control tab, then Tab to
    // the Snip field, which then holds the keyboard:
    // F5, held by another program, reaches it and is refused; F3, our own
    // Paste hotkey, reaches it too and pastes nothing.
    void hotkeyFieldTakesEveryKey()
    {
        OtherClient other(XK_F5);
        QVERIFY(other.holdsTheKey());
        QVERIFY(!openPreferences().isEmpty());
        const int paused = int(korvane_->log().count(QStringLiteral("hotkeys paused")));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Right"), QStringLiteral("Tab")}));
        QVERIFY2(korvane_->waitForLog(QStringLiteral("hotkeys paused while a shortcut is recorded"), paused + 1),
                 qPrintable(korvane_->log().right(1500)));

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F5")}));
        QVERIFY2(korvane_->waitForLog(QStringLiteral("key grab failed for F5 (Snip)")), qPrintable(korvane_->log().right(1500)));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F3")}));
        QVERIFY2(korvane_->waitForLog(QStringLiteral("key grab failed for F3 (Snip): The key combination is already used")),
                 qPrintable(korvane_->log().right(1500)));
        QVERIFY(!korvane_->log().contains(QStringLiteral("Nothing to paste")));
        QCOMPARE(pinnedWindows().size(), 2);
    }
};

QTEST_MAIN(OwnWindowsEndToEnd)
#include "test_own_windows_e2e.moc"
