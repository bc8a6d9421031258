#pragma once

#include "platform/PlatformInterfaces.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QSoundEffect;

namespace kv::win {

// Plays the program's two WAV sounds through Qt Multimedia. Each file gets
// one effect, made and loaded as soon as the event loop runs after the
// player is created (off the start-up path, and before the first snip, so
// that its sound does not wait for the file); play() never blocks, and a new
// play restarts the sound. Without a sound server or an audio output nothing
// plays, nothing waits, and Qt Multimedia is never started (it would complain
// on the terminal): the log says once that sounds are off.
class QtSound : public QObject, public ISound {
public:
    using OutputProbe = std::function<bool()>;

    explicit QtSound(const QString& soundDir, OutputProbe hasOutput = hasAudioOutput);
    ~QtSound() override;

    // A PulseAudio (or PipeWire) server answers and offers an output.
    static bool hasAudioOutput();
    // Where libpulse would look: PULSE_SERVER's entries, else the user's and
    // the system's socket. A network server is not probed: Qt gets to try it.
    static bool soundServerAnswers();

    void play(int kind) override;

    // "snip.wav" for a finished snip, "bubble.wav" for every other kind.
    static QString soundFileFor(int kind);

    // The kind's effect once made; null before, or without its file.
    const QSoundEffect* effect(int kind) const;

private:
    QSoundEffect* effectFor(int kind);

    QString soundDir_;
    OutputProbe hasOutput_;
    bool off_ = false;
    std::array<std::unique_ptr<QSoundEffect>, 2> effects_;
};

} // namespace kv::win
