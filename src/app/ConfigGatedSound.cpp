/*
 * Gates a sound player behind a config switch that is read again at each play, and can put off
 * making the player until the switch is on.
 */
#include "app/ConfigGatedSound.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"

#include <utility>

namespace kv {

ConfigGatedSound::ConfigGatedSound(std::unique_ptr<ISound> real, Config* config)
    : real_(std::move(real)), config_(config)
{
}

ConfigGatedSound::ConfigGatedSound(Maker make, Config* config)
    : make_(std::move(make)), config_(config)
{
    makeWhenEnabled();
    // A maker still held means no player was made yet; otherwise no change needs watching.
    if (make_ && config_) {
        QObject::connect(config_, &Config::changed, &context_, [this](const QString& key) {
            if (key == QLatin1String(keys::soundEnabled))
                makeWhenEnabled();
        });
    }
}

ConfigGatedSound::~ConfigGatedSound() = default;

bool ConfigGatedSound::enabled() const
{
    return config_ && config_->get<bool>(keys::soundEnabled);
}

void ConfigGatedSound::makeWhenEnabled()
{
    // The exchange empties make_ before the maker runs, so it runs at most once.
    if (make_ && enabled())
        real_ = std::exchange(make_, nullptr)();
}

void ConfigGatedSound::play(int kind)
{
    if (real_ && enabled())
        real_->play(kind);
}

} // namespace kv
