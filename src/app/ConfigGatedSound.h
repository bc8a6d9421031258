#pragma once

#include "platform/PlatformInterfaces.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kv {

class Config;

// Plays through the real player only while "sound_enabled" is on at the
// moment of the call, so every sound of the program obeys one switch.
class ConfigGatedSound : public ISound {
public:
    using Maker = std::function<std::unique_ptr<ISound>()>;

    ConfigGatedSound(std::unique_ptr<ISound> real, Config* config);
    // The player is made only once the switch is on (at once when it is on
    // already): with sounds off, as they are by default, the audio system
    // is never loaded.
    ConfigGatedSound(Maker make, Config* config);
    ~ConfigGatedSound() override;
    void play(int kind) override;

private:
    bool enabled() const;
    void makeWhenEnabled();

    std::unique_ptr<ISound> real_;
    Maker make_;
    Config* config_;
    QObject context_; // for the switch's change signal
};

} // namespace kv
