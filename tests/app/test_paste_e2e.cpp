// Pinned images across a restart, with the built program driven as a user
// drives it: `korvane paste --files` of two pictures, one dragged and drawn
// on with xdotool, the other moved by a script (as the window manager's own
// Alt + drag moves it), the program ended by SIGTERM and started again.
#include "ExternalTool.h"
#include "KorvaneProcess.h"
#include "PinnedOnScreen.h"
#include "SyntheticImages.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace kv::test;

class PasteEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pinnedImagesComeBackAfterSigterm()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        const QString red = dir.filePath(QStringLiteral("red.png"));
        const QString blue = dir.filePath(QStringLiteral("blue.png"));
        QVERIFY(kv::test::solidPicture(200, 150, Qt::red).save(red));
        QVERIFY(kv::test::solidPicture(160, 120, Qt::blue).save(blue));

        std::optional<KorvaneProcess> korvane(std::in_place, data, QStringList{"paste", "--files", red, blue});
        // Both pinned at the physical point (100, 100).
        QList<Pinned> pinned = waitForPlaces({QRect(100, 100, 200, 150), QRect(100, 100, 160, 120)});
        QVERIFY(withSize(pinned, {200, 150}) && withSize(pinned, {160, 120}));
        const Pinned redOne = *withSize(pinned, {200, 150});
        const Pinned blueOne = *withSize(pinned, {160, 120});

        // The blue one, on top, is dragged away and a rectangle drawn in it.
        xdotool({"mousemove", "150", "150", "mousedown", "1", "mousemove", "400", "300", "mousemove", "650", "450",
                 "mousemove", "750", "450", "mouseup", "1"});
        QTRY_COMPARE_WITH_TIMEOUT(storedState(data, blueOne.id).value("pos").toArray(), (QJsonArray{700, 400}), kStartLimitMs);
        xdotool({"windowactivate", "--sync", blueOne.window});
        xdotool({"key", "--window", blueOne.window, "ctrl+e"});
        xdotool({"mousemove", "730", "430", "mousedown", "1", "mousemove", "780", "460", "mousemove", "820", "490",
                 "mouseup", "1"});
        QTRY_COMPARE_WITH_TIMEOUT(storedState(data, blueOne.id).value("annotations").toArray().size(), 1, kStartLimitMs);
        xdotool({"key", "--window", blueOne.window, "ctrl+e"});
        // Moved from outside: the window manager reports the new place.
        xdotool({"windowmove", redOne.window, "300", "500"});
        QTRY_COMPARE_WITH_TIMEOUT(storedState(data, redOne.id).value("pos").toArray(), (QJsonArray{300, 500}), kStartLimitMs);
        QCOMPARE(korvane->terminate(), QString());
        korvane.reset();

        // A start with no command comes back with both, where they were left.
        korvane.emplace(data, QStringList());
        pinned = waitForPlaces({QRect(300, 500, 200, 150), QRect(700, 400, 160, 120)});
        const Pinned* redAgain = withSize(pinned, {200, 150});
        const Pinned* blueAgain = withSize(pinned, {160, 120});
        QVERIFY(redAgain && blueAgain);
        QCOMPARE(redAgain->id, redOne.id);
        QCOMPARE(blueAgain->id, blueOne.id);
        QCOMPARE(redAgain->geometry.topLeft(), QPoint(300, 500));
        QCOMPARE(blueAgain->geometry.topLeft(), QPoint(700, 400));
        // The drawing is shown without entering annotation mode; the other
        // picture is untouched.
        QScreen* screen = QGuiApplication::primaryScreen();
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOtherThan(screen->grabWindow(0, 700, 400, 160, 120).toImage(), Qt::blue) > 0,
                                 kStartLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(pixelsOtherThan(screen->grabWindow(0, 300, 500, 200, 150).toImage(), Qt::red), 0,
                                  kStartLimitMs);
        // The window manager's placement of the restored windows is not
        // taken for a move: SIGTERM writes what is pending, and the stored
        // places are still the ones left.
        QCOMPARE(korvane->terminate(), QString());
        QCOMPARE(storedState(data, redOne.id).value("pos").toArray(), (QJsonArray{300, 500}));
        QCOMPARE(storedState(data, blueOne.id).value("pos").toArray(), (QJsonArray{700, 400}));
    }

    // A picture pinned while a snip is open shows beside the overlay, which
    // keeps the keyboard: Escape ends the snip, and the pin stays.
    void aPinWhileSnippingLeavesTheKeyboardToTheSnip()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        const QString red = dir.filePath(QStringLiteral("red.png"));
        QVERIFY(kv::test::solidPicture(200, 150, Qt::red).save(red));
        KorvaneProcess korvane(data, QStringList());
        QVERIFY(korvane.waitForLog(QStringLiteral("Parsing command arguments")));
        const auto snip = korvane.startForward({"snip"});
        QVERIFY(korvane.waitForOverlayWindow());
        QCOMPARE(korvane.forward({"paste", "--files", red}), 0);
        const QList<Pinned> pinned = waitForPlaces({QRect(100, 100, 200, 150)});
        QCOMPARE(pinned.size(), 1);

        QVERIFY(xdotool({"key", "Escape"}));
        // The overlay goes; the pin stays.
        QTRY_VERIFY_WITH_TIMEOUT(xdoSearchVisible(QStringLiteral("^Korvane$")).isEmpty(), kStartLimitMs);
        QCOMPARE(pinnedOnScreen().size(), 1);
        QCOMPARE(kv::test::finishedWith(*snip), 0);
        QCOMPARE(korvane.terminate(), QString());
    }

    // HTML that any web page can put on the clipboard, bytes that once asked
    // for two gigabytes, froze the program for minutes or ended it: the
    // paste hotkey or command pins a bounded card at once, and the program
    // goes on answering a forwarded command.
    void hostileClipboardHtmlKeepsTheProgramAnswering_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("byCommand");
        QTest::newRow("30-byte picture") << QStringLiteral("<img width=30000 height=16000>") << false;
        const QString heading = QStringLiteral("<h1 style=\"font-size:250px\">Big <span style=\"font-size:300px\">title</span></h1>");
        QTest::newRow("heading over the type cap, F3") << heading << false;
        QTest::newRow("heading over the type cap, korvane paste") << heading << true;
        QTest::newRow("text beside a 5e6 px picture") << QStringLiteral("<p>two<img width=501e4></p>") << false;
        QTest::newRow("cell spanning 10,000 columns")
            << QStringLiteral("<table><tr><td colspan=10000>x</td></tr></table>") << false;
        QTest::newRow("tables nested 30 deep")
            << QStringLiteral("<table><tr><td>").repeated(30) + "x" + QStringLiteral("</td></tr></table>").repeated(30)
            << false;
    }

    void hostileClipboardHtmlKeepsTheProgramAnswering()
    {
        QFETCH(QString, html);
        QFETCH(bool, byCommand);
        auto* mime = new QMimeData;
        mime->setHtml(html);
        QGuiApplication::clipboard()->setMimeData(mime);
        KorvaneProcess korvane;
        QVERIFY2(korvane.waitForLog(QStringLiteral("Hotkey Paste = F3 (registered)")), qPrintable(korvane.log()));
        if (byCommand) {
            // Left running: the clipboard is read from this process while it waits.
            const std::unique_ptr<QProcess> paste = korvane.startForward({"paste"});
            QTRY_COMPARE_WITH_TIMEOUT(paste->state(), QProcess::NotRunning, kStartLimitMs);
            QCOMPARE(finishedWith(*paste), 0);
        } else {
            QVERIFY(xdotool({"key", "F3"}));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(korvane.log().contains(QStringLiteral("clipboard source: html")),
                                  qPrintable(korvane.log().right(900)), 10000);
        QList<Pinned> card;
        QTRY_COMPARE_WITH_TIMEOUT((card = pinnedOnScreen()).size(), 1, kStartLimitMs);
        QVERIFY(card.first().geometry.width() <= 800);
        QTemporaryDir dir;
        const QString shot = dir.filePath(QStringLiteral("shot.png"));
        QCOMPARE(korvane.forward({"snip", "--fullscreen", "--output", shot}), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(shot), qPrintable(korvane.log().right(900)), kStartLimitMs);
        QCOMPARE(korvane.terminate(), QString());
    }
};

QTEST_MAIN(PasteEndToEndTest)
#include "test_paste_e2e.moc"
