/*
 * Checks that a wrapper passes sounds on to its player while the setting sound_enabled is true,
 * and when that player is made. The wrapper takes either a finished player or a function that
 * makes one, and owns the result. Each test changes the setting through the same Config the
 * wrapper points to, so that object is declared first and outlives it.
 */
#include "app/ConfigGatedSound.h"
#include "core/Config.h"

#include "FakeSound.h"

#include <QTemporaryDir>
#include <QTest>

class ConfigGatedSoundTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The switch is read at every call: toggling it takes effect with the
    // next sound, and the kind is passed on unchanged.
    void followsTheSwitchAtEveryCall()
    {
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        auto fake = std::make_unique<kv::test::FakeSound>();
        // Ownership moves to the wrapper on the next line, so this plain pointer is the way to
        // read the record afterwards.
        kv::test::FakeSound* real = fake.get();
        kv::ConfigGatedSound sound(std::move(fake), &config);

        sound.play(kv::SoundKind::Snip); // off by default
        config.setValue("sound_enabled", true);
        sound.play(kv::SoundKind::Paste);
        sound.play(kv::SoundKind::Snip);
        config.setValue("sound_enabled", false);
        sound.play(kv::SoundKind::Paste);
        // Of four calls, the first and last fall while the switch is off and leave no trace; they
        // are not queued for later.
        QCOMPARE(real->played, (QList<int>{kv::SoundKind::Paste, kv::SoundKind::Snip}));
    }

    // The player is made the first time the switch is on, never before.
    void madeOnlyOnceSoundIsOn_data()
    {
        QTest::addColumn<bool>("onAtStart");
        QTest::newRow("off at start, switched on later") << false;
        QTest::newRow("on at start") << true;
    }
    void madeOnlyOnceSoundIsOn()
    {
        QFETCH(bool, onAtStart);
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        config.setValue("sound_enabled", onAtStart);
        int made = 0;
        kv::test::FakeSound* real = nullptr;
        kv::ConfigGatedSound sound(
            [&]() -> std::unique_ptr<kv::ISound> {
                ++made;
                auto fake = std::make_unique<kv::test::FakeSound>();
                real = fake.get();
                return fake;
            },
            &config);
        // With the switch on at start, construction alone makes the player, before any sound is
        // played.
        QCOMPARE(made, onAtStart ? 1 : 0);
        sound.play(kv::SoundKind::Snip);
        config.setValue("log_enabled", false); // another key changes nothing
        QCOMPARE(made, onAtStart ? 1 : 0);
        config.setValue("sound_enabled", true);
        config.setValue("sound_enabled", false);
        config.setValue("sound_enabled", true);
        // Off and on again reuses the player: the count stays at 1 in both rows.
        QCOMPARE(made, 1);
        sound.play(kv::SoundKind::Paste);
        QVERIFY(real);
        // In the row that starts off, the earlier Snip is lost, so just Paste is recorded.
        QCOMPARE(real->played, onAtStart ? (QList<int>{kv::SoundKind::Snip, kv::SoundKind::Paste})
                                         : QList<int>{kv::SoundKind::Paste});
    }

    void withoutPlayerNothingHappens()
    {
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        config.setValue("sound_enabled", true);
        kv::ConfigGatedSound sound(std::unique_ptr<kv::ISound>(), &config);
        // There is nothing to compare: the test passes if this call returns despite the null
        // player.
        sound.play(kv::SoundKind::Snip);
    }
};

QTEST_GUILESS_MAIN(ConfigGatedSoundTest)
#include "test_configgatedsound.moc"
