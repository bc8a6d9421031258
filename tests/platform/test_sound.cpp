// The sound player: which file a kind plays, and that nothing fails loudly
// or waits when a file, the folder or an audio device is missing.
#include "platform/QtSound.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QSoundEffect>
#include <QTest>
#include <QUrl>

class TestSound : public QObject {
    Q_OBJECT

private slots:
    void fileForKind_data();
    void fileForKind();
    void missingFilesAreSilent_data();
    void missingFilesAreSilent();
    void shippedSoundsPlayWithoutComplaint();
    void effectsAreLoadedBeforeTheFirstPlay();
    void unplayableFileIsReported();
};

void TestSound::fileForKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("snip") << int(kv::SoundKind::Snip) << "snip.wav";
    QTest::newRow("paste") << int(kv::SoundKind::Paste) << "bubble.wav";
    QTest::newRow("unknown 2") << 2 << "bubble.wav";
    QTest::newRow("unknown -1") << -1 << "bubble.wav";
}

void TestSound::fileForKind()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QCOMPARE(kv::win::QtSound::soundFileFor(kind), file);
}

void TestSound::missingFilesAreSilent_data()
{
    QTest::addColumn<QString>("folder"); // relative to a fresh temporary folder
    QTest::newRow("no folder given") << QString();
    QTest::newRow("missing folder") << "nowhere";
    QTest::newRow("missing files") << ".";
}

void TestSound::missingFilesAreSilent()
{
    QFETCH(QString, folder);
    QTemporaryDir dir;
    kv::test::MessageCapture log;
    auto sound = kv::makeSound(folder.isNull() ? QString() : dir.filePath(folder));
    QVERIFY(sound);
    sound->play(kv::SoundKind::Snip);
    sound->play(kv::SoundKind::Paste);
    QTest::qWait(100);
    QCOMPARE(log.lines(), QStringList());
}

void TestSound::shippedSoundsPlayWithoutComplaint()
{
    // The program's own WAVs load; with or without an audio device nothing is logged.
    const QString sounds = kv::test::sourceDir() + QStringLiteral("/resources/sounds");
    QVERIFY(QFile::exists(sounds + QStringLiteral("/snip.wav")));
    QVERIFY(QFile::exists(sounds + QStringLiteral("/bubble.wav")));
    kv::test::MessageCapture log;
    auto sound = kv::makeSound(sounds);
    for (int i = 0; i < 3; ++i) { // a new play restarts the sound
        sound->play(kv::SoundKind::Snip);
        sound->play(kv::SoundKind::Paste);
    }
    QTest::qWait(300);
    QVERIFY2(!log.contains(QStringLiteral("QSoundEffect failed")), qPrintable(log.lines().join('\n')));
}

// The first snip's sound must not wait for its file to be read: both
// effects are made and loaded once the event loop runs, before any play.
void TestSound::effectsAreLoadedBeforeTheFirstPlay()
{
    const QString sounds = kv::test::sourceDir() + QStringLiteral("/resources/sounds");
    kv::win::QtSound sound(sounds);
    QCOMPARE(sound.effect(kv::SoundKind::Snip), nullptr); // nothing on the start-up path
    for (int kind : {int(kv::SoundKind::Snip), int(kv::SoundKind::Paste)}) {
        QTRY_VERIFY(sound.effect(kind));
        QTRY_COMPARE(sound.effect(kind)->status(), QSoundEffect::Ready);
        QCOMPARE(sound.effect(kind)->source(), QUrl::fromLocalFile(sounds + QLatin1Char('/') + kv::win::QtSound::soundFileFor(kind)));
    }
}

void TestSound::unplayableFileIsReported()
{
    QTemporaryDir dir;
    QFile bad(dir.filePath(QStringLiteral("bubble.wav")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("this is not a wave file");
    bad.close();
    kv::test::MessageCapture log;
    auto sound = kv::makeSound(dir.path());
    sound->play(kv::SoundKind::Paste);
    QTRY_VERIFY(log.contains(QStringLiteral("QSoundEffect failed for %1").arg(bad.fileName())));
}

QTEST_MAIN(TestSound)
#include "test_sound.moc"
