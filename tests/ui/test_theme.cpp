// Themes: name parsing, the desktop portal's colour scheme, the derived
// light sheet, the sheets parsing cleanly and pixel alignment.
#include "TestSupport.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>

using namespace kv::theme;

namespace {

// org.freedesktop.portal.Settings on the test's private session bus, served
// from its own thread so the GUI thread can block on the call.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The test thread sets the answer and the scheme while Read runs on the portal's own thread,
    // hence the atomics below.
    enum Answer { Scheme, SchemeWrappedOnce, Error, Hang };
    std::atomic<int> answer{Scheme};
    std::atomic<uint> scheme{0};

public slots:
    // QtDBus does not count the trailing QDBusMessage as a D-Bus argument, so callers see Read
    // taking two strings and returning a variant. The message is needed to answer by hand or not
    // at all.
    QDBusVariant Read(const QString& ns, const QString& key, const QDBusMessage& msg)
    {
        if (ns != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")
            || answer == Error) {
            // A delayed reply stops QtDBus from sending the return value, so the error is the only
            // answer the caller gets. Asking for "fake-portal" again returns the connection
            // already open under that name, the one this object is registered on.
            msg.setDelayedReply(true);
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal")
                .send(msg.createErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found"));
            return {};
        }
        if (answer == Hang) {
            msg.setDelayedReply(true); // never answered
            return {};
        }
        // The value travels as an unsigned integer, and the stored type must stay uint for that.
        const QVariant value = QVariant::fromValue(scheme.load());
        if (answer == SchemeWrappedOnce)
            return QDBusVariant(value);
        // What xdg-desktop-portal's Read sends: a variant in a variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }
};

// Builds one of each common control for the sheets to style. The layout makes them children of the
// returned widget, which has no parent and belongs to the caller.
QWidget* styledWidgets()
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->addWidget(new QPushButton("b"));
    l->addWidget(new QLineEdit("e"));
    l->addWidget(new QComboBox);
    l->addWidget(new QSpinBox);
    l->addWidget(new QCheckBox("c"));
    l->addWidget(new QSlider(Qt::Horizontal));
    auto* tabs = new QTabWidget;
    tabs->addTab(new QListWidget, "t");
    l->addWidget(tabs);
    return w;
}

} // namespace

// Qt Test runs the slots in the order declared, and that order matters: the first tests need a bus
// without a portal, systemThemeFromPortal starts one, and the hung-portal test reuses it.
class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void parseThemeNames_data();
    void parseThemeNames();
    void systemThemeWithoutPortal();
    void systemThemeFromPortal_data();
    void systemThemeFromPortal();
    void systemThemeGivesUpOnHungPortal();
    void lightSheetFromResource();
    void lightDerivationIsOnePassAndCaseBlind_data();
    void lightDerivationIsOnePassAndCaseBlind();
    void sheetsAreDerivedOnce();
    void bothSheetsParse();
    void coloursFollowCurrentTheme();
    void cleanupTestCase();

private:
    // Created by the first row of systemThemeFromPortal and kept until cleanupTestCase; lives in
    // portalThread_.
    FakePortal* portal_ = nullptr;
    QThread portalThread_;
};

void ThemeTest::parseThemeNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::newRow("light with blanks, upper") << " LIGHT " << int(Mode::Light);
    QTest::newRow("light") << "light" << int(Mode::Light);
    QTest::newRow("dark") << "dark" << int(Mode::Dark);
    QTest::newRow("empty") << "" << int(Mode::Dark);
    QTest::newRow("unknown") << "blue" << int(Mode::Dark);
    QTest::newRow("light inside a word") << "lightish" << int(Mode::Dark);
    // No portal is running yet, so "system" follows the dark default.
    QTest::newRow("System") << "System" << int(Mode::Dark);
}

void ThemeTest::parseThemeNames()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QCOMPARE(int(parseTheme(text)), mode);
}

void ThemeTest::systemThemeWithoutPortal()
{
    // With the bus known to be up, the dark result below comes from the absent portal and not from
    // a failed connection.
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QCOMPARE(systemTheme(), Mode::Dark);
}

void ThemeTest::systemThemeFromPortal_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<uint>("scheme");
    QTest::addColumn<int>("mode");
    QTest::newRow("prefer light") << int(FakePortal::Scheme) << 2u << int(Mode::Light);
    QTest::newRow("prefer light, wrapped once") << int(FakePortal::SchemeWrappedOnce) << 2u << int(Mode::Light);
    QTest::newRow("prefer dark") << int(FakePortal::Scheme) << 1u << int(Mode::Dark);
    QTest::newRow("no preference") << int(FakePortal::Scheme) << 0u << int(Mode::Dark);
    // The scheme is 2 here so that a value slipping through in place of the error would show up as
    // Light.
    QTest::newRow("setting not found") << int(FakePortal::Error) << 2u << int(Mode::Dark);
}

void ThemeTest::systemThemeFromPortal()
{
    QFETCH(int, answer);
    QFETCH(uint, scheme);
    QFETCH(int, mode);
    // The function runs once per row, but the object and the service name can be registered only
    // once.
    if (!portal_) {
        portal_ = new FakePortal;
        // The object moves before it is registered, so its slot runs in portalThread_ and can
        // answer while this thread waits in systemTheme().
        portal_->moveToThread(&portalThread_);
        portalThread_.start();
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
        QVERIFY(bus.registerObject("/org/freedesktop/portal/desktop", portal_, QDBusConnection::ExportAllSlots));
        // The name is claimed last, so whoever finds the service also finds the object behind it.
        QVERIFY(bus.registerService("org.freedesktop.portal.Desktop"));
    }
    portal_->answer = answer;
    portal_->scheme = scheme;
    QCOMPARE(int(systemTheme()), mode);
    QCOMPARE(int(parseTheme(" system ")), mode);
}

void ThemeTest::systemThemeGivesUpOnHungPortal()
{
    // Needs the portal from the previous test, so this one cannot run on its own. After a full run
    // the scheme still holds 2, so Dark cannot be the stored value.
    QVERIFY(portal_);
    portal_->answer = FakePortal::Hang;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(systemTheme(), Mode::Dark);
    // D-Bus's own default would wait 25 s; the bound leaves a loaded
    // machine ample room over the 250 ms time-out.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

void ThemeTest::lightSheetFromResource()
{
    const QString dark = qssFor(Mode::Dark);
    const QString light = qssFor(Mode::Light);
    // An empty sheet would pass the "does not contain" checks below, so first make sure that a
    // real one was loaded.
    QVERIFY(dark.size() > 5000);
    QCOMPARE(dark, baseQss());
    QVERIFY(!light.contains("#2B2B2B", Qt::CaseInsensitive));
    QVERIFY(!light.contains("chevron-down.svg"));
    // "chevron-down.svg" is not part of "chevron-down-dark.svg", so this check and the one above
    // can both hold.
    QVERIFY(light.contains("chevron-down-dark.svg"));
    QCOMPARE(light.count("#1E90FF", Qt::CaseInsensitive), dark.count("#1E90FF", Qt::CaseInsensitive));
    // Without at least one #232323 the count below would prove nothing. Each one turns into
    // #FFFFFF and existing whites stay: 4 and 2 in the dark sheet must give 6 in the light one.
    QVERIFY(dark.count("#232323", Qt::CaseInsensitive) > 0);
    QCOMPARE(light.count("#FFFFFF", Qt::CaseInsensitive),
             dark.count("#232323", Qt::CaseInsensitive) + dark.count("#FFFFFF", Qt::CaseInsensitive));
    // Every neutral of the dark palette is gone.
    for (const char* neutral : {"#EEEEEE", "#323232", "#3A3A3A", "#444444", "#4A4A4A", "#5A5A5A", "#454545",
                                "#242424", "#282828", "#313131", "#3C3C3C", "#777777", "#BBBBBB"})
        QVERIFY2(!light.contains(neutral, Qt::CaseInsensitive), neutral);
}

void ThemeTest::lightDerivationIsOnePassAndCaseBlind_data()
{
    QTest::addColumn<QString>("dark");
    QTest::addColumn<QString>("light");
    QTest::newRow("lower-case colour") << "a{color:#2b2b2b}" << "a{color:#F5F5F5}";
    QTest::newRow("replacement not rescanned") << "#232323 #FFFFFF" << "#FFFFFF #FFFFFF";
    QTest::newRow("dark chevron untouched") << "url(:/icons/chevron-down-dark.svg)"
                                            << "url(:/icons/chevron-down-dark.svg)";
    QTest::newRow("chevron any case") << "url(:/icons/Chevron-Down.svg)" << "url(:/icons/chevron-down-dark.svg)";
    QTest::newRow("accent kept") << "#1E90FF;#1e90ff" << "#1E90FF;#1e90ff";
    // Two matches with nothing between them: the scan must go on right at the end of the first.
    QTest::newRow("adjacent matches") << "#BBBBBB#777777" << "#555555#9A9A9A";
    QTest::newRow("empty") << "" << "";
}

void ThemeTest::lightDerivationIsOnePassAndCaseBlind()
{
    QFETCH(QString, dark);
    QFETCH(QString, light);
    QCOMPARE(deriveLightSheet(dark), light);
}

void ThemeTest::sheetsAreDerivedOnce()
{
    const QString a = qssFor(Mode::Light);
    const QString b = qssFor(Mode::Light);
    // Equal data pointers mean both strings share one buffer, so the second call did not build a
    // new sheet. As a is still alive, its memory cannot have been reused for b.
    QCOMPARE(a.constData(), b.constData());
    QCOMPARE(qssFor(Mode(7)), a); // any value but Dark is the light sheet
}

void ThemeTest::bothSheetsParse()
{
    std::unique_ptr<QWidget> w(styledWidgets());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (Mode m : {Mode::Dark, Mode::Light}) {
        // A fresh capture for each mode, so a warning from one sheet is not blamed on the other.
        // Qt reports a sheet it cannot parse only as a logged warning.
        kv::test::MessageCapture capture;
        setCurrent(m);
        qApp->setStyleSheet(currentQss());
        // Painting makes the widgets use their style rules, so messages from that stage land in
        // the capture as well.
        w->repaint();
        QCoreApplication::processEvents();
        QVERIFY2(capture.lines().filter("Could not parse").isEmpty(), qPrintable(capture.lines().join('\n')));
        // Shows that the sheet took effect and did not merely parse. findChild prefers direct
        // children, so this is the plain line edit and not the one inside the spin box.
        QCOMPARE(w->findChild<QLineEdit*>()->palette().color(QPalette::Base),
                 m == Mode::Light ? QColor("#FFFFFF") : QColor("#232323"));
    }
    // The application sheet and the current mode are shared by the whole process; put both back
    // for the tests that follow.
    qApp->setStyleSheet(QString());
    setCurrent(Mode::Dark);
}

void ThemeTest::coloursFollowCurrentTheme()
{
    setCurrent(Mode::Dark);
    QCOMPARE(iconColor(), QColor(238, 238, 238));
    // 43 is hex 2B and 245 is hex F5, the same pair that the light derivation swaps (#2B2B2B to
    // #F5F5F5). The alpha differs as well: 235 in dark, 240 in light.
    QCOMPARE(toolBarBackground(), QColor(43, 43, 43, 235));
    setCurrent(Mode::Light);
    QCOMPARE(current(), Mode::Light);
    QCOMPARE(iconColor(), QColor(32, 32, 32));
    QCOMPARE(toolBarBackground(), QColor(245, 245, 245, 240));
    QCOMPARE(currentQss(), qssFor(Mode::Light));
    // Shared by both themes.
    QCOMPARE(accent(), QColor(30, 144, 255));
    QCOMPARE(maskColor(), QColor(0, 0, 0, 110));
    setCurrent(Mode::Dark);
}

void ThemeTest::cleanupTestCase()
{
    // The portal lives in this thread, so the thread must have ended before the object is deleted
    // from here. If no portal was ever made, the thread never started and all three calls do
    // nothing.
    portalThread_.quit();
    portalThread_.wait();
    delete portal_;
}

QTEST_MAIN(ThemeTest)
#include "test_theme.moc"
