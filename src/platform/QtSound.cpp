/*
 * Creates the two sound effects when first needed, and only if an audio output was found. The
 * constructor queues a call that makes both; play() uses the same effectFor(), so a play that
 * comes earlier makes its own effect. The output probe runs at most once per player, and a
 * negative answer holds for the player's lifetime.
 */
#include "platform/QtSound.h"

#include "core/InstanceChannel.h"
#include "core/Log.h"

#include <QAudioDevice>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <unistd.h>

namespace kv::win {
namespace {

// Kinds other than Snip share slot 1, just as they share a file in soundFileFor().
int slotFor(int kind)
{
    return kind == SoundKind::Snip ? 0 : 1;
}

bool socketAnswers(const QByteArray& path)
{
    const int fd = connectLocalSocket(path, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

bool QtSound::soundServerAnswers()
{
    const QByteArray server = qgetenv("PULSE_SERVER");
    QList<QByteArray> sockets;
    if (!server.trimmed().isEmpty()) {
        // simplified() leaves single spaces, so no entry is empty. With "unix:/a tcp:host" the
        // first entry is listed as "/a" and the second returns true before "/a" is probed.
        for (QByteArray entry : server.simplified().split(' ')) {
            if (entry.startsWith("unix:"))
                entry = entry.mid(5);
            if (!entry.startsWith('/'))
                return true;
            sockets << entry;
        }
    } else {
        QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            runtime = "/run/user/" + QByteArray::number(getuid());
        sockets << runtime + "/pulse/native" << "/run/pulse/native" << "/var/run/pulse/native";
    }
    return std::any_of(sockets.cbegin(), sockets.cend(), socketAnswers);
}

QtSound::QtSound(const QString& soundDir, OutputProbe hasOutput)
    : soundDir_(soundDir)
    , hasOutput_(std::move(hasOutput))
{
    QTimer::singleShot(0, this, [this] {
        for (int kind : {int(SoundKind::Snip), int(SoundKind::Paste)})
            effectFor(kind);
    });
}

bool QtSound::hasAudioOutput()
{
    // The server first: asking Qt Multimedia without one prints its errors.
    return soundServerAnswers() && !QMediaDevices::audioOutputs().isEmpty();
}

// Defined here because destroying effects_ needs the complete QSoundEffect, which the header only
// forward-declares.
QtSound::~QtSound() = default;

QString QtSound::soundFileFor(int kind)
{
    return kind == SoundKind::Snip ? QStringLiteral("snip.wav") : QStringLiteral("bubble.wav");
}

const QSoundEffect* QtSound::effect(int kind) const
{
    return effects_[size_t(slotFor(kind))].get();
}

// Made once, only for a file that is there and an output to play it on.
QSoundEffect* QtSound::effectFor(int kind)
{
    std::unique_ptr<QSoundEffect>& effect = effects_[size_t(slotFor(kind))];
    const QString path = QDir(soundDir_).filePath(soundFileFor(kind));
    // A missing file does not use up the probe and is looked for again on the next call.
    if (!effect && !off_ && !soundDir_.isEmpty() && QFileInfo::exists(path)) {
        if (hasOutput_) { // asked once, at the first file there is to play
            off_ = !hasOutput_();
            // An empty function marks the probe as done; passing an empty one to the constructor
            // thus skips the check.
            hasOutput_ = nullptr;
            if (off_) {
                logInfo("platform", QStringLiteral("No sound server or audio output: sounds are off"));
                return nullptr;
            }
        }
        effect = std::make_unique<QSoundEffect>();
        // Connected before setSource() so that an early load error is not missed. The effect is
        // its own context, so the connection ends with it.
        QObject::connect(effect.get(), &QSoundEffect::statusChanged, effect.get(), [e = effect.get(), path] {
            if (e->status() == QSoundEffect::Error)
                logWarning("platform", QStringLiteral("QSoundEffect failed for %1").arg(path));
        });
        effect->setSource(QUrl::fromLocalFile(path));
    }
    return effect.get();
}

void QtSound::play(int kind)
{
    QSoundEffect* effect = effectFor(kind);
    if (!effect)
        return;
    // Like a new PlaySound, a second play starts the sound over.
    effect->stop();
    effect->play();
}

} // namespace kv::win

namespace kv {

std::unique_ptr<ISound> makeSound(const QString& soundDir)
{
    return std::make_unique<win::QtSound>(soundDir);
}

} // namespace kv
