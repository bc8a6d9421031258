#include "app/ConfigGatedSound.h"

#include "core/Config.h"

namespace kv {

ConfigGatedSound::ConfigGatedSound(std::unique_ptr<ISound> real, Config* config)
    : real_(std::move(real)), config_(config)
{
}

ConfigGatedSound::~ConfigGatedSound() = default;

void ConfigGatedSound::play(int kind)
{
    if (real_ && config_ && config_->get<bool>("sound_enabled", false))
        real_->play(kind);
}

} // namespace kv
