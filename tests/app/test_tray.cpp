// The tray icon as a panel sees it: a StatusNotifierItem on the session
// bus with its menu exported, driven by a fake host in another process.
#include "app/TrayIcon.h"
#include "ui/Theme.h"

#include "TrayHost.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>

using kv::TrayIcon;

// Drives one TrayIcon through its own calls and reads the outcome back as text lines from the host
// process. initTestCase makes one host and one icon for the whole run, so shortcuts and a theme
// set by one test are still in force in the next. Clicks travel the other way: a command to the
// host comes back as a signal of the icon, which a QSignalSpy counts. Since both directions cross
// a process border, an expected signal or line is waited for.
class TestTray : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<kv::test::TrayHost> host_;
    // Declared after host_, so it is destroyed first even when cleanupTestCase has not run.
    std::unique_ptr<TrayIcon> tray_;

private Q_SLOTS:
    void initTestCase()
    {
        // The host must be there before the icon: Qt picks the D-Bus tray once.
        host_ = std::make_unique<kv::test::TrayHost>(QStringLiteral("sni"));
        QVERIFY(host_->ready());
        tray_ = std::make_unique<TrayIcon>();
        // Made, not shown: the program starts so; nothing is drawn yet.
        for (const QAction* a : tray_->menu()->actions())
            QVERIFY2(a->icon().availableSizes().isEmpty(), qPrintable(a->text()));
        tray_->show();
        // A null string means that the line did not come. Availability is asked only after the
        // host has reported the item.
        QVERIFY(!host_->waitFor(QStringLiteral("ITEM ")).isNull());
        QVERIFY(tray_->isAvailable());
    }

    void cleanupTestCase()
    {
        // The icon goes while its host still runs, the reverse of the order in which they were
        // made.
        tray_.reset();
        host_.reset();
    }

    // Seven entries and three separators in their order; the group switch
    // is there but never shown.
    void menuEntries()
    {
        const QStringList expected = {
            QStringLiteral("standard|Snip|visible"),
            QStringLiteral("standard|Paste|visible"),
            QStringLiteral("separator||visible"),
            QStringLiteral("standard|Hide/Show all pasters|visible"),
            QStringLiteral("standard|Switch paster group|hidden"),
            QStringLiteral("separator||visible"),
            QStringLiteral("standard|History...|visible"),
            QStringLiteral("standard|Preferences...|visible"),
            QStringLiteral("separator||visible"),
            QStringLiteral("standard|Quit|visible"),
        };
        // Fields are split at '|': 1 is the kind, 2 the label, 3 the visibility. Fields 4 and 5,
        // the shortcut and the icon colour, are left to the tests below.
        QStringList seen;
        for (const QString& e : host_->menu())
            seen << e.section(QLatin1Char('|'), 1, 3);
        QCOMPARE(seen, expected);
        QCOMPARE(tray_->systemTrayIcon()->toolTip(), QStringLiteral("Korvane"));
    }

    void shortcutLabels_data()
    {
        QTest::addColumn<QKeySequence>("snip");
        QTest::addColumn<QKeySequence>("paste");
        QTest::addColumn<QKeySequence>("toggle");
        QTest::addColumn<QStringList>("labels"); // of Snip, Paste, Hide/Show
        QTest::newRow("all set") << QKeySequence(Qt::Key_F1) << QKeySequence(Qt::Key_F3)
                                 << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)
                                 << QStringList{QStringLiteral("F1"), QStringLiteral("F3"),
                                                QStringLiteral("Control+Shift+H")};
        // An empty sequence must also clear a label set earlier: the row before left F1 on Snip of
        // the same icon, and here it has to read back empty.
        QTest::newRow("snip unregistered") << QKeySequence() << QKeySequence(Qt::Key_F3) << QKeySequence()
                                           << QStringList{QString(), QStringLiteral("F3"), QString()};
    }

    void shortcutLabels()
    {
        QFETCH(QKeySequence, snip);
        QFETCH(QKeySequence, paste);
        QFETCH(QKeySequence, toggle);
        QFETCH(QStringList, labels);
        tray_->setShortcuts(snip, paste, toggle);
        const QStringList menu = host_->menu();
        // Entries are picked by position, and separators count: 0 is Snip, 1 is Paste, 2 a
        // separator, 3 Hide/Show. A new entry above these shifts the numbers.
        const QStringList seen = {menu.value(0).section(QLatin1Char('|'), 4, 4),
                                  menu.value(1).section(QLatin1Char('|'), 4, 4),
                                  menu.value(3).section(QLatin1Char('|'), 4, 4)};
        QCOMPARE(seen, labels);
    }

    // A left click (Activate) snips; the middle click does nothing.
    void activation()
    {
        // One spy counts both clicks and is not cleared between them, so the 1 at the end is the
        // left click alone.
        QSignalSpy snip(tray_.get(), &TrayIcon::snipRequested);
        QVERIFY(!host_->command(QStringLiteral("secondary")).isEmpty());
        QCOMPARE(snip.count(), 0);
        QVERIFY(!host_->command(QStringLiteral("activate")).isEmpty());
        QTRY_COMPARE(snip.count(), 1);
    }

    void entriesEmitTheirSignals_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QByteArray>("signal");
        // SIGNAL() puts a marker character before the signature, and QSignalSpy's string
        // constructor needs it. The test finds its spy by comparing this whole text, so a row must
        // be spelled as in the list there.
        QTest::newRow("Snip") << "Snip" << QByteArray(SIGNAL(snipRequested()));
        QTest::newRow("Paste") << "Paste" << QByteArray(SIGNAL(pasteRequested()));
        QTest::newRow("Hide/Show") << "Hide/Show all pasters" << QByteArray(SIGNAL(toggleRequested()));
        QTest::newRow("History") << "History..." << QByteArray(SIGNAL(historyRequested()));
        QTest::newRow("Preferences") << "Preferences..." << QByteArray(SIGNAL(settingsRequested()));
        QTest::newRow("Quit") << "Quit" << QByteArray(SIGNAL(quitRequested()));
    }

    void entriesEmitTheirSignals()
    {
        QFETCH(QString, label);
        QFETCH(QByteArray, signal);
        // Holds switchGroupRequested too, which has no row because its entry is hidden; it is
        // watched only to stay at 0.
        const QList<QByteArray> all = {SIGNAL(snipRequested()),    SIGNAL(pasteRequested()),
                                       SIGNAL(toggleRequested()),  SIGNAL(switchGroupRequested()),
                                       SIGNAL(historyRequested()), SIGNAL(settingsRequested()),
                                       SIGNAL(quitRequested())};
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const QByteArray& s : all)
            spies.push_back(std::make_unique<QSignalSpy>(tray_.get(), s.constData()));
        // The spies are in place before the click, so no emission can slip by uncounted.
        const int id = host_->entryId(label);
        QVERIFY(id >= 0);
        QVERIFY(!host_->command(QStringLiteral("click %1").arg(id)).isEmpty());
        const int wanted = int(all.indexOf(signal));
        QTRY_COMPARE(spies[size_t(wanted)]->count(), 1);
        // By now the wanted signal has arrived. This pass catches an entry wired to a second
        // signal, or one that fired twice.
        for (size_t i = 0; i < spies.size(); ++i)
            QCOMPARE(spies[i]->count(), int(i) == wanted ? 1 : 0);
    }

    // The icons take the theme's colour when the menu opens next.
    void iconsFollowTheme_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("colour");
        QTest::newRow("light") << int(kv::theme::Mode::Light) << QStringLiteral("32,32,32");
        QTest::newRow("dark") << int(kv::theme::Mode::Dark) << QStringLiteral("238,238,238");
    }

    void iconsFollowTheme()
    {
        QFETCH(int, mode);
        QFETCH(QString, colour);
        // Only the theme changes here; the icon is told nothing. The host's menu request below has
        // to bring the new tint by itself.
        kv::theme::setCurrent(kv::theme::Mode(mode));
        for (const QString& e : host_->menu()) {
            if (e.section(QLatin1Char('|'), 1, 1) == QLatin1String("separator"))
                continue;
            // Antialiased strokes may be a step off the tint.
            const QStringList rgb = e.section(QLatin1Char('|'), 5, 5).split(QLatin1Char(','));
            // Compared channel by channel: for 238 the values 236 to 240 pass and 235 fails.
            const QStringList want = colour.split(QLatin1Char(','));
            QCOMPARE(rgb.size(), 3);
            for (int i = 0; i < 3; ++i)
                QVERIFY2(qAbs(rgb[i].toInt() - want[i].toInt()) <= 2, qPrintable(e));
        }
    }

    // Balloons reach the desktop's notification service as given.
    void balloon()
    {
        // Lines reported so far are skipped, so an earlier notification cannot answer for this
        // one.
        const int from = host_->lines().size();
        tray_->showMessage(QStringLiteral("Nothing to paste"), QStringLiteral("The clipboard holds\nno image"), 3000);
        // The host reports one event per line, so the line break in the body comes back as a
        // backslash and an n. The last field is the timeout in milliseconds.
        QCOMPARE(host_->waitFor(QStringLiteral("NOTIFY "), from),
                 QStringLiteral("NOTIFY Nothing to paste|The clipboard holds\\nno image|3000"));
    }
};

// QMenu and the icons need a full QApplication, which this macro creates when Qt Widgets is in
// use.
QTEST_MAIN(TestTray)
#include "test_tray.moc"
