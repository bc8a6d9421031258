#include "app/ConfigGatedSound.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"

namespace kv {

ConfigGatedSound::ConfigGatedSound(std::unique_ptr<ISound> real, Config* config)
    : real_(std::move(real)), config_(config)
{
}

ConfigGatedSound::~ConfigGatedSound() = default;

void ConfigGatedSound::play(int kind)
{
    if (real_ && config_ && config_->get<bool>(keys::soundEnabled))
        real_->play(kind);
}

} // namespace kv
