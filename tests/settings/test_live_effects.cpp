// A change on a page takes effect at once through the shell's routes: the
// dialog and the command router wired to one store, as in the program.
#include "SettingsTestSupport.h"

#include "FakeSound.h"

#include "app/CommandRouter.h"
#include "app/ConfigGatedSound.h"
#include "core/Log.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsPage.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

using namespace kv;
using namespace kv::test;

// One body runs for each row: it changes a control in the dialog, the store signals the change,
// the router passes it on, and the row's effect is looked for at the far end.
class TestLiveEffects : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changeTakesEffect_data();
    void changeTakesEffect();
};

// The effect text picks the check in the test body. For the language, engine and translator rows
// it must also equal, letter for letter, the text that the matching lambda adds.
void TestLiveEffects::changeTakesEffect_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QVariant>("choice");
    QTest::addColumn<QString>("effect");
    QTest::newRow("theme") << "general" << QByteArray("theme") << QVariant("light") << "theme light";
    QTest::newRow("language") << "general" << QByteArray("language") << QVariant("de") << "language reloaded";
    QTest::newRow("log file") << "general" << QByteArray("logEnabled") << QVariant(false) << "log off";
    QTest::newRow("sounds") << "general" << QByteArray("soundEnabled") << QVariant(true) << "sound played";
    QTest::newRow("quick pin") << "control" << QByteArray("winDrag") << QVariant(false) << "quick pin off";
    QTest::newRow("ocr engine") << "snip" << QByteArray("ocrEngine") << QVariant("windows") << "engine rebuilt";
    QTest::newRow("translator") << "translate" << QByteArray("translateProvider") << QVariant("deepl")
                                << "translator rebuilt";
}

void TestLiveEffects::changeTakesEffect()
{
    QFETCH(QString, page);
    QFETCH(QByteArray, control);
    QFETCH(QVariant, choice);
    QFETCH(QString, effect);
    TempConfig c;
    // The theme and the log switch outlive a row, so both get a known start. From Dark and on, the
    // rows that ask for light and off are real changes.
    theme::setCurrent(theme::Mode::Dark);
    setLogEnabled(true);
    CommandRouter router(c.config.get());
    // This is the link under test: without it the store would change but the router would hear
    // nothing.
    connect(c.config.get(), &Config::changed, &router, &CommandRouter::onConfigChanged);
    auto fake = std::make_unique<FakeSound>();
    // Ownership moves into the gated sound below. The raw pointer stays valid while that object
    // lives, which is to the end of the function.
    FakeSound* played = fake.get();
    ConfigGatedSound sound(std::move(fake), c.config.get());
    QStringList effects;
    connect(&router, &CommandRouter::languageChangeRequested, this, [&] { effects << "language reloaded"; });
    connect(&router, &CommandRouter::ocrEngineChangeRequested, this, [&] { effects << "engine rebuilt"; });
    connect(&router, &CommandRouter::translatorChangeRequested, this, [&] { effects << "translator rebuilt"; });
    MessageCapture log;

    SettingsDialog dialog(c.config.get(), nullptr, nullptr);
    // The "ocr engine" row picks "windows", so it is offered before the page is searched.
    dialog.setOcrEngines({QStringLiteral("rapid"), QStringLiteral("windows")});
    dialog.showPage(page);
    QWidget* w = dialog.page(page)->findChild<QWidget*>(QLatin1String(control));
    QVERIFY(w);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setCurrentIndex(combo->findData(choice));
    else
        qobject_cast<QCheckBox*>(w)->setChecked(choice.toBool());

    if (effect == QLatin1String("theme light")) {
        // Polled, because the theme may follow a little after the change.
        QTRY_COMPARE(theme::current(), theme::Mode::Light);
        QCOMPARE(qApp->styleSheet(), theme::qssFor(theme::Mode::Light));
    } else if (effect == QLatin1String("log off")) {
        QVERIFY(!isLogEnabled());
    } else if (effect == QLatin1String("sound played")) {
        // The gate reads the same store, so the sound reaches the fake once the box has set the
        // key.
        sound.play(SoundKind::Snip);
        QCOMPARE(played->played, QList<int>({SoundKind::Snip}));
    } else if (effect == QLatin1String("quick pin off")) {
        QVERIFY(log.contains(QStringLiteral("Super + left drag quick pin: off")));
    } else {
        // Comparing the whole list also fails when a second request came along with the expected
        // one.
        QTRY_COMPARE(effects, QStringList(effect));
    }
    // Puts back the log, which the "log file" row switches off.
    setLogEnabled(true);
}

QTEST_MAIN(TestLiveEffects)
#include "test_live_effects.moc"
