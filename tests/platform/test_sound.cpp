// The sound player: which file a kind plays, and that nothing fails loudly
// or waits when a file, the folder, the sound server or an audio device is
// missing. The tests run without a sound server; those that load the files
// tell the player there is an output.
#include "platform/QtSound.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QSoundEffect>
#include <QTest>
#include <QUrl>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool anOutput() { return true; }

// A socket file whose server is gone, as a crashed server leaves it.
bool leaveSocketBehind(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return bound && QFile::exists(QFile::decodeName(path));
}

const QString kSoundsOff = QStringLiteral("No sound server or audio output: sounds are off");

} // namespace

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
    void withoutOutputSoundsAreOffQuietly_data();
    void withoutOutputSoundsAreOffQuietly();
    void soundServerIsFoundWhereLibpulseLooks_data();
    void soundServerIsFoundWhereLibpulseLooks();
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
    auto sound = std::make_unique<kv::win::QtSound>(sounds, anOutput);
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
    kv::win::QtSound sound(sounds, anOutput);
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
    kv::win::QtSound sound(dir.path(), anOutput);
    sound.play(kv::SoundKind::Paste);
    QTRY_VERIFY(log.contains(QStringLiteral("QSoundEffect failed for %1").arg(bad.fileName())));
}

// Without an output the player says so once, in the log, and Qt Multimedia
// never gets to print its own complaints on the terminal.
void TestSound::withoutOutputSoundsAreOffQuietly_data()
{
    QTest::addColumn<bool>("realProbe"); // the machine's own answer: no server here
    QTest::newRow("no sound server") << true;
    QTest::newRow("a server without outputs") << false;
}

void TestSound::withoutOutputSoundsAreOffQuietly()
{
    QFETCH(bool, realProbe);
    qunsetenv("PULSE_SERVER");
    int asked = 0;
    kv::win::QtSound::OutputProbe probe = [&asked, realProbe] {
        ++asked;
        return realProbe ? kv::win::QtSound::hasAudioOutput() : false;
    };
    kv::test::MessageCapture log;
    {
        kv::win::QtSound sound(kv::test::sourceDir() + QStringLiteral("/resources/sounds"), probe);
        QTRY_COMPARE(asked, 1);
        for (int i = 0; i < 3; ++i) {
            sound.play(kv::SoundKind::Snip);
            sound.play(kv::SoundKind::Paste);
        }
        QCOMPARE(sound.effect(kv::SoundKind::Snip), nullptr);
        QCOMPARE(sound.effect(kv::SoundKind::Paste), nullptr);
    }
    QCOMPARE(asked, 1);
    QCOMPARE(log.lines().filter(kSoundsOff).size(), 1);
    QCOMPARE(log.lines().size(), 1); // nothing from Qt Multimedia
}

void TestSound::soundServerIsFoundWhereLibpulseLooks_data()
{
    // PULSE_SERVER ("-": unset; %1 the listening socket, %2 a socket file
    // left behind by a server that is gone), whether the runtime folder holds
    // the listening socket, and the answer.
    QTest::addColumn<QString>("pulseServer");
    QTest::addColumn<bool>("inRuntimeDir");
    QTest::addColumn<bool>("answers");
    QTest::newRow("nothing anywhere") << "-" << false << false;
    QTest::newRow("the user's socket") << "-" << true << true;
    QTest::newRow("PULSE_SERVER path") << "%1" << false << true;
    QTest::newRow("PULSE_SERVER unix: path") << "unix:%1" << false << true;
    QTest::newRow("PULSE_SERVER list, second answers") << "unix:%2 %1" << false << true;
    QTest::newRow("PULSE_SERVER left behind") << "%2" << true << false;
    QTest::newRow("PULSE_SERVER missing file") << "/nonexistent/native" << true << false;
    QTest::newRow("PULSE_SERVER over the network") << "tcp:soundhost:4713" << false << true;
}

void TestSound::soundServerIsFoundWhereLibpulseLooks()
{
    QFETCH(QString, pulseServer);
    QFETCH(bool, inRuntimeDir);
    QFETCH(bool, answers);
    // Short paths: a socket's path has room for about 100 bytes.
    QTemporaryDir dir(QStringLiteral("/tmp/kvsnd-XXXXXX"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("run/pulse"))));
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString listening = inRuntimeDir ? dir.filePath(QStringLiteral("run/pulse/native")) : dir.filePath(QStringLiteral("live"));
    QVERIFY(server.listen(listening));
    const QString gone = dir.filePath(QStringLiteral("gone"));
    QVERIFY(leaveSocketBehind(QFile::encodeName(gone)));
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("run"))));
    if (pulseServer == QLatin1String("-"))
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", QString(pulseServer).replace(QLatin1String("%1"), listening).replace(QLatin1String("%2"), gone).toUtf8());

    const bool found = kv::win::QtSound::soundServerAnswers();
    qunsetenv("PULSE_SERVER");
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    QCOMPARE(found, answers);
}

QTEST_MAIN(TestSound)
#include "test_sound.moc"
