// A full disk under the running program, driven as a user drives it: pins,
// a drawing, a snip and changed settings stored while there is space; then
// the disk that holds the whole data folder fills, the user snips, pins,
// moves a pin and changes a setting; space returns and the user quits. The
// next start has everything from before the disk filled, and the pin, the
// move and the setting from while it was full.
#include "ExternalTool.h"
#include "FullDisk.h"
#include "KorvaneProcess.h"
#include "PinnedOnScreen.h"
#include "SyntheticImages.h"
#include "TestSupport.h"
#include "TrayHost.h"

#include <algorithm>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/resource.h>

using namespace kv::test;

namespace {

QJsonArray indexEntries(const QString& data)
{
    return QJsonDocument::fromJson(readFile(data + QStringLiteral("/history/index.json"))).object().value("entries").toArray();
}

QStringList snipIds(const QString& data)
{
    QStringList ids;
    for (const QJsonValue& v : indexEntries(data))
        if (v.toObject().value("kind").toString() == QLatin1String("snip"))
            ids.append(v.toObject().value("id").toString());
    return ids;
}

// F1, a drag over the screen, Ctrl+C: a snip to the clipboard and the history.
bool snip(const KorvaneProcess& korvane, QPoint from, QPoint to, int count)
{
    return xdotool({QStringLiteral("key"), QStringLiteral("F1")}) && korvane.waitForOverlayWindow() && overlayDrag(from, to) &&
           xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}) &&
           korvane.waitForLog(QStringLiteral("destination: 0"), count);
}

// Settings changed before the first start, one of each kind of value.
const QVariantMap kChangedSettings = {
    {QStringLiteral("Snip/show_magnifier"), false},
    {QStringLiteral("Snip/border_color"), QStringLiteral("#00AA00")},
    {QStringLiteral("History/max_entries"), 40},
    {QStringLiteral("Paste/zoom_step"), 1.25},
    {QStringLiteral("Output/format"), QStringLiteral("jpg")},
    {QStringLiteral("Hotkey/ocr"), QStringLiteral("16777269, 0")},
};

QVariant storedSetting(const QString& data, const QString& key)
{
    return QSettings(data + QStringLiteral("/config.ini"), QSettings::IniFormat).value(key);
}

// Preferences from the tray menu; on its first page the theme box (after
// the tab bar and the language box) one entry down; then closed.
bool nextTheme(TrayHost& host)
{
    const int preferences = host.entryId(QStringLiteral("Preferences..."));
    return preferences >= 0 && !host.command(QStringLiteral("click %1").arg(preferences)).isEmpty() &&
           waitForFocusedWindow(QStringLiteral("^Preferences$")) &&
           xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down")});
}

bool closePreferences()
{
    return xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

} // namespace

class DurableEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everythingFromBeforeTheDiskFilledComesBack()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        FullDisk disk(data, 16384);
        if (!disk.problem().isEmpty())
            QSKIP(qPrintable(disk.problem()));
        TrayHost tray(QStringLiteral("sni"));
        QVERIFY(tray.ready());
        {
            QSettings config(data + QStringLiteral("/config.ini"), QSettings::IniFormat);
            for (auto it = kChangedSettings.cbegin(); it != kChangedSettings.cend(); ++it)
                config.setValue(it.key(), it.value());
        }
        const QString red = dir.filePath(QStringLiteral("red.png"));
        const QString blue = dir.filePath(QStringLiteral("blue.png"));
        const QString green = dir.filePath(QStringLiteral("green.png"));
        QVERIFY(solidPicture(200, 150, Qt::red).save(red));
        QVERIFY(solidPicture(160, 120, Qt::blue).save(blue));
        QVERIFY(solidPicture(120, 90, Qt::green).save(green));

        // While there is space: two pins, one moved, one drawn on, a snip,
        // and the theme changed in Preferences.
        std::optional<KorvaneProcess> korvane(std::in_place, data, QStringList{"paste", "--files", red, blue});
        QVERIFY(korvane->waitForLog(QStringLiteral("Parsing command arguments")));
        QVERIFY(nextTheme(tray));
        QTRY_COMPARE_WITH_TIMEOUT(storedSetting(data, QStringLiteral("theme")).toString(), QStringLiteral("light"),
                                  kStartLimitMs);
        QVERIFY(closePreferences());
        QList<Pinned> pinned = waitForPlaces({QRect(100, 100, 200, 150), QRect(100, 100, 160, 120)});
        QVERIFY(withSize(pinned, {200, 150}) && withSize(pinned, {160, 120}));
        const Pinned redOne = *withSize(pinned, {200, 150});
        const Pinned blueOne = *withSize(pinned, {160, 120});
        xdotool({"windowmove", redOne.window, "700", "400"});
        QTRY_COMPARE_WITH_TIMEOUT(storedState(data, redOne.id).value("pos").toArray(), (QJsonArray{700, 400}), kStartLimitMs);
        // Drawn in red (the default colour) on the blue one.
        xdotool({"windowactivate", "--sync", blueOne.window});
        xdotool({"key", "--window", blueOne.window, "ctrl+e"});
        xdotool({"mousemove", "130", "130", "mousedown", "1", "mousemove", "180", "170", "mousemove", "220", "200",
                 "mouseup", "1"});
        QTRY_COMPARE_WITH_TIMEOUT(storedState(data, blueOne.id).value("annotations").toArray().size(), 1, kStartLimitMs);
        xdotool({"key", "--window", blueOne.window, "ctrl+e"});
        QVERIFY2(snip(*korvane, QPoint(900, 600), QPoint(1100, 750), 1), qPrintable(korvane->log().right(1500)));
        QTRY_COMPARE_WITH_TIMEOUT(snipIds(data).size(), 1, kStartLimitMs);
        const QString snipId = snipIds(data).first();
        const QString lastJson = data + QStringLiteral("/history/snip/last.json");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lastJson), kStartLimitMs);
        const QByteArray selections = readFile(lastJson);

        // The disk fills (the log, which the test reads, keeps some room):
        // a snip, a new pin, a move and another theme.
        QVERIFY(disk.keepRoomFor(data + QStringLiteral("/kvlog.txt"), 256 * 1024));
        disk.fill();
        QVERIFY2(snip(*korvane, QPoint(300, 600), QPoint(500, 800), 2), qPrintable(korvane->log().right(1500)));
        QVERIFY(korvane->waitForLog(QStringLiteral("Korvane cannot write to %1/history").arg(data)));
        QCOMPARE(korvane->forward({"paste", "--files", green}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(pinnedOnScreen().size(), 3, kStartLimitMs);
        QVERIFY(korvane->waitForLog(QStringLiteral("not recorded: its picture could not be written")));
        QVERIFY(korvane->waitForLog(QStringLiteral("not written: it is tried again until the folder takes it")));
        xdotool({"windowmove", blueOne.window, "500", "600"});
        QTRY_COMPARE_WITH_TIMEOUT(xdoWindowGeometry(blueOne.window).topLeft(), QPoint(500, 600), kStartLimitMs);
        QVERIFY(nextTheme(tray));
        QVERIFY(korvane->waitForLog(QStringLiteral("cannot write settings to %1/config.ini").arg(data)));
        QVERIFY(closePreferences());
        // Space returns: the pin's picture is written before the quit.
        disk.space();
        QVERIFY2(korvane->waitForLog(QStringLiteral("written after all")), qPrintable(korvane->log().right(1500)));
        QCOMPARE(korvane->terminate(), QString());
        // Told once per store, and each message names the folder and the reason.
        const QStringList told = korvane->log().split(QLatin1Char('\n')).filter(QStringLiteral("Notification: Not saving"));
        const QStringList expected = {
            QStringLiteral("Korvane cannot write to %1/history: No space left on device. Pasters "
                           "and history are not being saved.").arg(data),
            QStringLiteral("Korvane cannot write to %1: No space left on device. Settings are not being saved.").arg(data),
        };
        QVERIFY2(told.size() == expected.size(), qPrintable(told.join('\n')));
        for (const QString& text : expected)
            QVERIFY2(std::count_if(told.cbegin(), told.cend(), [&](const QString& line) { return line.endsWith(text); }) == 1,
                     qPrintable(text + QStringLiteral("\n") + told.join('\n')));
        korvane.reset();

        // The next start: the settings, the two pins (the blue one where it
        // was moved on the full disk), with the drawing, the pin pinned on
        // the full disk, and the snip.
        korvane.emplace(data, QStringList());
        pinned = waitForPlaces({QRect(700, 400, 200, 150), QRect(500, 600, 160, 120), QRect(100, 100, 120, 90)});
        QVERIFY(withSize(pinned, {200, 150}) && withSize(pinned, {160, 120}) && withSize(pinned, {120, 90}));
        QCOMPARE(withSize(pinned, {200, 150})->id, redOne.id);
        QCOMPARE(withSize(pinned, {160, 120})->id, blueOne.id);
        QScreen* screen = QGuiApplication::primaryScreen();
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOtherThan(screen->grabWindow(0, 500, 600, 160, 120).toImage(), Qt::blue) > 0,
                                 kStartLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(screen->grabWindow(0, 160, 145, 1, 1).toImage().pixelColor(0, 0), QColor(Qt::green),
                                  kStartLimitMs);
        QCOMPARE(snipIds(data), QStringList{snipId});
        QVERIFY(!QImageReader(data + QStringLiteral("/history/") + snipId + QStringLiteral("/image.png")).read().isNull());
        QCOMPARE(readFile(lastJson), selections);
        QCOMPARE(korvane->terminate(), QString());
        for (auto it = kChangedSettings.cbegin(); it != kChangedSettings.cend(); ++it)
            QCOMPARE(storedSetting(data, it.key()).toString(), it.value().toString());
        QCOMPARE(storedSetting(data, QStringLiteral("theme")).toString(), QStringLiteral("system"));
    }

    // A file size limit (ulimit -f) smaller than a new picture: that write
    // fails as on a full disk, the user is told, and the program goes on
    // (by default the limit's signal, SIGXFSZ, would end it).
    void aFileSizeLimitFailsTheWriteAndNothingMore()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        const QString noisy = dir.filePath(QStringLiteral("noisy.png"));
        QVERIFY(noisePicture(600, 400).save(noisy)); // some 700 KiB as PNG
        KorvaneProcess korvane(data, {});
        QVERIFY(korvane.waitForLog(QStringLiteral("Parsing command arguments")));
        const pid_t pid = pid_t(korvane.process().processId());
        rlimit limit {};
        QCOMPARE(::prlimit(pid, RLIMIT_FSIZE, nullptr, &limit), 0);
        limit.rlim_cur = 256 * 1024;
        QCOMPARE(::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr), 0);

        QCOMPARE(korvane.forward({"paste", "--files", noisy}), 0);
        QVERIFY2(korvane.waitForLog(QStringLiteral("Korvane cannot write to %1/history: File too large").arg(data)),
                 qPrintable(korvane.log().right(1500)));
        QTRY_COMPARE_WITH_TIMEOUT(pinnedOnScreen().size(), 1, kStartLimitMs);
        QCOMPARE(korvane.terminate(), QString());
    }
};

QTEST_MAIN(DurableEndToEndTest)
#include "test_durable_e2e.moc"
