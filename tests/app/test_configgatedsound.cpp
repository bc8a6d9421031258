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
        kv::test::FakeSound* real = fake.get();
        kv::ConfigGatedSound sound(std::move(fake), &config);

        sound.play(kv::SoundKind::Snip); // off by default
        config.setValue("sound_enabled", true);
        sound.play(kv::SoundKind::Paste);
        sound.play(kv::SoundKind::Snip);
        config.setValue("sound_enabled", false);
        sound.play(kv::SoundKind::Paste);
        QCOMPARE(real->played, (QList<int>{kv::SoundKind::Paste, kv::SoundKind::Snip}));
    }

    void withoutPlayerNothingHappens()
    {
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        config.setValue("sound_enabled", true);
        kv::ConfigGatedSound sound(nullptr, &config);
        sound.play(kv::SoundKind::Snip);
    }
};

QTEST_GUILESS_MAIN(ConfigGatedSoundTest)
#include "test_configgatedsound.moc"
