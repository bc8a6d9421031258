#pragma once

#include "platform/PlatformInterfaces.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>

class QSoundEffect;

namespace kv::win {

// Plays the program's two WAV sounds through Qt Multimedia. Each file gets
// one effect, made and loaded as soon as the event loop runs after the
// player is created (off the start-up path, and before the first snip, so
// that its sound does not wait for the file); play() never blocks, and a new
// play restarts the sound. Without an audio device nothing plays and
// nothing waits.
class QtSound : public QObject, public ISound {
public:
    explicit QtSound(const QString& soundDir);
    ~QtSound() override;

    void play(int kind) override;

    // "snip.wav" for a finished snip, "bubble.wav" for every other kind.
    static QString soundFileFor(int kind);

    // The kind's effect once made; null before, or without its file.
    const QSoundEffect* effect(int kind) const;

private:
    QSoundEffect* effectFor(int kind);

    QString soundDir_;
    std::array<std::unique_ptr<QSoundEffect>, 2> effects_;
};

} // namespace kv::win
