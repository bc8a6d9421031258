#pragma once

#include "platform/PlatformInterfaces.h"

#include <QString>

#include <array>
#include <memory>

class QSoundEffect;

namespace kv::win {

// Plays the program's two WAV sounds through Qt Multimedia. Each file gets
// one preloaded effect, made at the first play so that creating the player
// costs nothing; play() never blocks, and a new play restarts the sound.
// Without an audio device nothing plays and nothing waits.
class QtSound : public ISound {
public:
    explicit QtSound(const QString& soundDir);
    ~QtSound() override;

    void play(int kind) override;

    // "snip.wav" for a finished snip, "bubble.wav" for every other kind.
    static QString soundFileFor(int kind);

private:
    QSoundEffect* effectFor(int kind);

    QString soundDir_;
    std::array<std::unique_ptr<QSoundEffect>, 2> effects_;
};

} // namespace kv::win
