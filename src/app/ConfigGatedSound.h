#pragma once

#include "platform/PlatformInterfaces.h"

#include <memory>

namespace kv {

class Config;

// Plays through the real player only while "sound_enabled" is on at the
// moment of the call, so every sound of the program obeys one switch.
class ConfigGatedSound : public ISound {
public:
    ConfigGatedSound(std::unique_ptr<ISound> real, Config* config);
    ~ConfigGatedSound() override;
    void play(int kind) override;

private:
    std::unique_ptr<ISound> real_;
    Config* config_;
};

} // namespace kv
