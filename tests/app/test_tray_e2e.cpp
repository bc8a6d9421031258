// The built program on the desktops our users run: a StatusNotifierItem
// panel, an XEmbed tray, and a desktop with no tray at all.
#include "ExternalTool.h"
#include "FixtureWindow.h"
#include "KorvaneProcess.h"
#include "TrayHost.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using kv::test::KorvaneProcess;
using kv::test::overlayDrag;
using kv::test::waitForFocusedWindow;
using kv::test::xdotool;

namespace {

const QString kFirstRun =
    QStringLiteral("NOTIFY Korvane is running|Press F1 to snip, F3 to paste. The tray icon holds every command.|3000");

} // namespace

class TrayEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First start: the greeting and "first_run" written false; the icon
    // snips on a left click and Quit ends the program cleanly. The second
    // start greets no more.
    void statusNotifierPanel()
    {
        kv::test::TrayHost host(QStringLiteral("sni"));
        QVERIFY(host.ready());
        QTemporaryDir data;
        {
            KorvaneProcess k(data.path(), {});
            QVERIFY(!host.waitFor(QStringLiteral("ITEM ")).isNull());
            QCOMPARE(host.waitFor(QStringLiteral("NOTIFY ")), kFirstRun);
            QVERIFY(k.waitForLog(QStringLiteral("Notification: Korvane is running: Press F1")));

            QVERIFY(!host.command(QStringLiteral("activate")).isEmpty());
            QVERIFY(k.waitForLog(QStringLiteral("Snip request: dest=0")));

            const int historyId = host.entryId(QStringLiteral("History..."));
            QVERIFY(historyId >= 0);
            QVERIFY(!host.command(QStringLiteral("click %1").arg(historyId)).isEmpty());
            QVERIFY(xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                             QStringLiteral("^History$")}));

            const int quitId = host.entryId(QStringLiteral("Quit"));
            QVERIFY(!host.command(QStringLiteral("click %1").arg(quitId)).isEmpty());
            QCOMPARE(k.waitForExit(), 0);
        }
        QSettings written(data.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("first_run")).toString(), QStringLiteral("false"));

        const int from = int(host.lines().size());
        KorvaneProcess again(data.path(), {});
        QVERIFY(!host.waitFor(QStringLiteral("ITEM "), from).isNull());
        QVERIFY(again.waitForLog(QStringLiteral("Parsing command arguments")));
        // The greeting would be sent before the menu's answer, on the same path.
        QVERIFY2(!host.menu().isEmpty(), qPrintable(host.lines().mid(from).join(QLatin1Char('\n'))));
        QVERIFY(host.waitFor(QStringLiteral("NOTIFY "), from, 0).isNull());
    }

    // From the tray to a file: a left click on the icon, a drag, Ctrl+S and
    // Enter in the save dialog write the snip under the naming template.
    void trayToFile()
    {
        kv::test::TrayHost host(QStringLiteral("sni"));
        QVERIFY(host.ready());
        QTemporaryDir data;
        KorvaneProcess k(data.path(), {});
        QVERIFY(k.waitForLog(QStringLiteral("Parsing command arguments")));
        QVERIFY(!host.command(QStringLiteral("activate")).isEmpty());
        QVERIFY(k.waitForLog(QStringLiteral("ready: ")));
        QVERIFY(k.waitForOverlayWindow());
        QVERIFY(overlayDrag(QPoint(100, 120), QPoint(500, 420)));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
        QVERIFY(k.waitForLog(QStringLiteral("destination: 1")));
        QVERIFY(waitForFocusedWindow(QStringLiteral("^Save image$")));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY2(k.waitForLog(QStringLiteral("Saved ")), qPrintable(k.log()));

        const QRegularExpressionMatch saved =
            QRegularExpression(QStringLiteral(R"(Saved (\S+/Pictures/Korvane/Korvane_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.png)\n)"))
                .match(k.log());
        QVERIFY2(saved.hasMatch(), qPrintable(k.log().right(300)));
        QCOMPARE(QImage(saved.captured(1)).size(), QSize(400, 300));
    }

    // A hotkey another program holds: told once, and its entry has no
    // shortcut label while the others keep theirs.
    void takenHotkey()
    {
        kv::test::FixtureProcess holder(QStringLiteral("input_fixture"),
                                        {QStringLiteral("grabkey"), QStringLiteral("0xffc0"), QStringLiteral("0")}); // F3
        QVERIFY(!holder.waitFor(QStringLiteral("ready")).isEmpty());
        kv::test::TrayHost host(QStringLiteral("sni"));
        QVERIFY(host.ready());
        QTemporaryDir data;
        KorvaneProcess k(data.path(), {});
        const QString told = host.waitFor(QStringLiteral("NOTIFY Hotkey unavailable|"));
        QVERIFY2(told.startsWith(QLatin1String("NOTIFY Hotkey unavailable|Paste (F3): ")), qPrintable(told));
        QVERIFY(k.waitForLog(QStringLiteral("Parsing command arguments")));
        const QStringList menu = host.menu();
        QCOMPARE(menu.value(0).section(QLatin1Char('|'), 2, 4), QStringLiteral("Snip|visible|F1"));
        QCOMPARE(menu.value(1).section(QLatin1Char('|'), 2, 4), QStringLiteral("Paste|visible|"));
        int notices = 0;
        for (const QString& line : host.lines())
            notices += line.startsWith(QLatin1String("NOTIFY Hotkey unavailable|")) ? 1 : 0;
        QCOMPARE(notices, 1);
    }

    // The configured language is there from the start: menu and greeting.
    void startsInTheConfiguredLanguage()
    {
        kv::test::TrayHost host(QStringLiteral("sni"));
        QVERIFY(host.ready());
        QTemporaryDir data;
        QSettings(data.filePath(QStringLiteral("config.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("language"), QStringLiteral("zh_CN"));
        KorvaneProcess k(data.path(), {});
        QCOMPARE(host.waitFor(QStringLiteral("NOTIFY ")),
                 QStringLiteral("NOTIFY Korvane 正在运行|按 F1 截图，按 F3 贴图。托盘图标里有全部命令。|3000"));
        QVERIFY(k.waitForLog(QStringLiteral("Translations: loaded zh_CN from ")));
        QVERIFY(host.entryId(QStringLiteral("历史记录...")) >= 0);
        QVERIFY(host.entryId(QStringLiteral("退出")) >= 0);
    }

    // XFCE, LXDE, MATE: the icon docks in the XEmbed tray and a left click snips.
    void xembedTray()
    {
        kv::test::TrayHost host(QStringLiteral("xembed"));
        QVERIFY(host.ready());
        QTemporaryDir data;
        KorvaneProcess k(data.path(), {});
        const QString dock = host.waitFor(QStringLiteral("DOCK "));
        QVERIFY(!dock.isNull());
        QVERIFY(k.waitForLog(QStringLiteral("Tray icon shown")));
        QVERIFY(k.waitForLog(QStringLiteral("Parsing command arguments")));
        const QStringList at = dock.split(QLatin1Char(' '));
        // The icon maps a moment after docking: click until it takes the press.
        QTRY_VERIFY_WITH_TIMEOUT(xdotool({QStringLiteral("mousemove"), at.value(2), at.value(3), QStringLiteral("click"),
                                          QStringLiteral("1")})
                                     && k.log().contains(QLatin1String("Snip request: dest=0")),
                                 20000);
    }

    // The panel starts after the program (an autostart race): the icon
    // appears in it then; a panel that restarts gets it again.
    void trayStartedLater_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("iconLine");
        QTest::newRow("StatusNotifierItem") << "sni" << "ITEM ";
        QTest::newRow("XEmbed") << "xembed" << "DOCK ";
    }
    void trayStartedLater()
    {
        QFETCH(QString, mode);
        QFETCH(QString, iconLine);
        QTemporaryDir data;
        KorvaneProcess k(data.path(), {});
        QVERIFY(k.waitForLog(QStringLiteral("[W] [app] No system tray")));
        QVERIFY(k.waitForLog(QStringLiteral("Parsing command arguments")));
        for (int start = 0; start < 2; ++start) {
            kv::test::TrayHost host(mode);
            QVERIFY(host.ready());
            QVERIFY2(!host.waitFor(iconLine).isNull(), qPrintable(k.log().right(500)));
        }
        QVERIFY(k.waitForLog(QStringLiteral("Tray icon shown")));
        QCOMPARE(k.log().count(QLatin1String("Tray icon shown")), 1);
    }

    // No tray anywhere: said once, by the log and a desktop notification,
    // and the program keeps running for its hotkeys. The greeting points to
    // the hotkeys and the command line, not to an icon there is not, and
    // names the program by its path unless the PATH leads to it.
    void noTray_data()
    {
        QTest::addColumn<bool>("onPath");
        QTest::newRow("korvane on the PATH") << true;
        QTest::newRow("not on the PATH") << false;
    }
    void noTray()
    {
        QFETCH(bool, onPath);
        const QString program = QFileInfo(kv::test::korvaneProgram()).canonicalFilePath();
        QTemporaryDir linkDir;
        QVERIFY(QFile::link(program, linkDir.filePath(QStringLiteral("korvane"))));
        const QByteArray path = qgetenv("PATH");
        QStringList dirs;
        for (const QString& dir : QString::fromLocal8Bit(path).split(QLatin1Char(':'))) {
            if (QFileInfo(dir + QStringLiteral("/korvane")).canonicalFilePath() != program)
                dirs << dir;
        }
        if (onPath)
            dirs.prepend(linkDir.path());
        qputenv("PATH", dirs.join(QLatin1Char(':')).toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        const QString command = onPath ? QStringLiteral("korvane") : program;

        kv::test::TrayHost host(QStringLiteral("notify"));
        QVERIFY(host.ready());
        QTemporaryDir data;
        KorvaneProcess k(data.path(), {});
        QCOMPARE(host.waitFor(QStringLiteral("NOTIFY No tray icon|")),
                 QStringLiteral("NOTIFY No tray icon|This desktop shows no tray icons. Korvane keeps running: use its "
                                "hotkeys, or \"%1 snip\" in a terminal.|3000")
                     .arg(command));
        QCOMPARE(host.waitFor(QStringLiteral("NOTIFY Korvane")),
                 QStringLiteral("NOTIFY Korvane is running|Press F1 to snip, F3 to paste, or run \"%1 snip\" in "
                                "a terminal.|3000")
                     .arg(command));
        QVERIFY(k.waitForLog(QStringLiteral("[W] [app] No system tray")));
        QVERIFY(k.waitForLog(QStringLiteral("Hotkey Snip = F1 (registered)")));
        QCOMPARE(k.log().count(QLatin1String("No system tray")), 1);
    }
};

QTEST_MAIN(TrayEndToEnd)
#include "test_tray_e2e.moc"
